// AtomicFile: a file is replaced whole or not at all, stays the same file to its owner and its
// links, and leaves no temporary file behind for long.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <grp.h>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "AtomicFile.h"
#include "TestUtil.h"
#include "XattrSupport.h"

namespace fs = std::filesystem;
using pictra_test::MakeScratchDir;
using pictra_test::ReadFileBytes;
using pictra_test::WriteFileBytes;

namespace
{

std::string Contents(const fs::path& path)
{
	std::vector<uint8_t> bytes = ReadFileBytes(path);
	return std::string(bytes.begin(), bytes.end());
}

std::set<std::string> Names(const fs::path& dir)
{
	std::set<std::string> names;
	for (const fs::directory_entry& item : fs::directory_iterator(dir))
		names.insert(item.path().filename().string());
	return names;
}

// Named or unnamed temporary files for the scope of the object.
struct UnnamedTemporaries {
	explicit UnnamedTemporaries(bool allowed)
	{
		AtomicFile::SetUnnamedTemporariesForTesting(allowed);
	}
	~UnnamedTemporaries() { AtomicFile::SetUnnamedTemporariesForTesting(true); }
};

// Whether the file system of `dir` makes unnamed files (O_TMPFILE).
bool HasUnnamedFiles(const fs::path& dir)
{
	const int fd = open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
	if (fd < 0)
		return false;
	close(fd);
	return true;
}

// The names of `dir` that are temporary files of this process.
std::set<std::string> Temporaries(const fs::path& dir)
{
	const std::regex mine("\\..*\\." + std::to_string(getpid()) + "-[0-9]+\\.pictra-tmp");
	std::set<std::string> found;
	for (const std::string& name : Names(dir))
		if (std::regex_match(name, mine))
			found.insert(name);
	return found;
}

} // namespace

TEST(AtomicFile, TheTargetChangesOnlyAtCommit)
{
	// Both kinds of temporary file: unnamed where the file system has them (nothing in the
	// folder while it is written), and named, as elsewhere (a hidden, locked file beside it).
	for (bool unnamed : {true, false}) {
		SCOPED_TRACE(unnamed ? "unnamed temporary" : "named temporary");
		UnnamedTemporaries use(unnamed);
		fs::path dir = MakeScratchDir("atomic");
		fs::path target = dir / "settings";
		WriteFileBytes(target, {'o', 'l', 'd'});
		AtomicFile file(target.c_str());
		ASSERT_EQ(file.InitCheck(), B_OK);
		ASSERT_EQ(file.Write("new contents", 12), 12);
		EXPECT_EQ(Contents(target), "old");
		const std::set<std::string> temporaries = Temporaries(dir);
		EXPECT_EQ(Names(dir).size(), 1 + temporaries.size());
		if (unnamed && HasUnnamedFiles(dir)) {
			EXPECT_TRUE(temporaries.empty());
		} else {
			ASSERT_EQ(temporaries.size(), 1u);
			EXPECT_EQ(temporaries.begin()->rfind(".settings.", 0), 0u);
		}
		char buffer[3];
		EXPECT_EQ(file.ReadAt(4, buffer, 3), 3);
		EXPECT_EQ(std::string(buffer, 3), "con");
		ASSERT_EQ(file.Commit(), B_OK);
		EXPECT_EQ(Contents(target), "new contents");
		EXPECT_EQ(Names(dir), std::set<std::string>{"settings"});
		EXPECT_EQ(file.InitCheck(), B_NO_INIT);
		EXPECT_EQ(file.Write("x", 1), B_NO_INIT);
		EXPECT_EQ(file.Commit(), B_NO_INIT);
	}
}

TEST(AtomicFile, CancelOrDestructionLeavesTheTargetAndNoTemporaryFile)
{
	fs::path dir = MakeScratchDir("cancel");
	fs::path target = dir / "settings";
	WriteFileBytes(target, {'o', 'l', 'd'});
	{
		AtomicFile file(target.c_str());
		ASSERT_EQ(file.Write("half", 4), 4);
	}
	AtomicFile cancelled(target.c_str());
	ASSERT_EQ(cancelled.Write("half", 4), 4);
	cancelled.Cancel();
	EXPECT_EQ(Contents(target), "old");
	EXPECT_EQ(Names(dir), std::set<std::string>{"settings"});

	// A new file appears only at commit.
	AtomicFile fresh((dir / "new").c_str());
	ASSERT_EQ(fresh.Write("n", 1), 1);
	EXPECT_FALSE(fs::exists(dir / "new"));
	ASSERT_EQ(fresh.Commit(), B_OK);
	EXPECT_EQ(Contents(dir / "new"), "n");
}

TEST(AtomicFile, KeepsPermissionsAndWritesThroughLinks)
{
	fs::path dir = MakeScratchDir("perm");
	fs::path target = dir / "real";
	WriteFileBytes(target, {'o'});
	ASSERT_EQ(chmod(target.c_str(), 0640), 0);
	fs::create_symlink("real", dir / "link");
	AtomicFile file((dir / "link").c_str());
	ASSERT_EQ(file.Write("via link", 8), 8);
	ASSERT_EQ(file.Commit(), B_OK);
	EXPECT_TRUE(fs::is_symlink(dir / "link"));
	EXPECT_EQ(Contents(target), "via link");
	struct stat st;
	ASSERT_EQ(stat(target.c_str(), &st), 0);
	EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST(AtomicFile, TargetsThatCannotBeReplaced)
{
	fs::path dir = MakeScratchDir("refuse");
	fs::create_directory(dir / "folder");
	EXPECT_EQ(AtomicFile((dir / "folder").c_str()).InitCheck(), B_IS_A_DIRECTORY);
	EXPECT_EQ(AtomicFile((dir / "missing" / "x").c_str()).InitCheck(), B_ENTRY_NOT_FOUND);
	EXPECT_EQ(AtomicFile("/").InitCheck(), B_IS_A_DIRECTORY);
	EXPECT_EQ(AtomicFile(nullptr).InitCheck(), B_BAD_VALUE);
	EXPECT_EQ(Names(dir), std::set<std::string>{"folder"});

	// The target turns into a folder between the start and the commit: the rename fails, the
	// temporary file goes, the folder stays.
	AtomicFile late((dir / "late").c_str());
	ASSERT_EQ(late.Write("x", 1), 1);
	fs::create_directory(dir / "late");
	EXPECT_NE(late.Commit(), B_OK);
	EXPECT_TRUE(fs::is_directory(dir / "late"));
	EXPECT_EQ(Names(dir), (std::set<std::string>{"folder", "late"}));
}

namespace
{

// A listening Unix socket at `path`, closed again at once: the entry stays behind.
bool MakeSocket(const fs::path& path)
{
	int fd = socket(AF_UNIX, SOCK_STREAM, 0);
	if (fd < 0)
		return false;
	sockaddr_un address{};
	address.sun_family = AF_UNIX;
	std::snprintf(address.sun_path, sizeof(address.sun_path), "%s", path.c_str());
	const bool made = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
	close(fd);
	return made;
}

// What an entry is, without following links: "fifo", "socket", "folder", "file", "link to X".
std::string Kind(const fs::path& path)
{
	const fs::file_status status = fs::symlink_status(path);
	switch (status.type()) {
	case fs::file_type::fifo:
		return "fifo";
	case fs::file_type::socket:
		return "socket";
	case fs::file_type::directory:
		return "folder";
	case fs::file_type::regular:
		return "file " + Contents(path);
	case fs::file_type::symlink:
		return "link to " + fs::read_symlink(path).string();
	case fs::file_type::not_found:
		return "missing";
	default:
		return "other";
	}
}

} // namespace

// Writing through a link is allowed only into a regular file (or a new one): a FIFO, socket or
// folder behind the link, or a link that leads nowhere, gets nothing written and a message.
TEST(AtomicFile, LinksToAnythingButARegularFileAreRefused)
{
	struct Case {
		const char* name;
		const char* link;        // the path written to, a link in the folder
		status_t status;         // of SetTo
		const char* destination; // where the link leads
		const char* kind;        // what stays there
	};
	const Case cases[] = {
	    {"fifo", "to-fifo", B_NOT_ALLOWED, "fifo", "fifo"},
	    {"socket", "to-socket", B_NOT_ALLOWED, "socket", "socket"},
	    {"folder", "to-folder", B_IS_A_DIRECTORY, "folder", "folder"},
	    {"link to a link to a fifo", "to-to-fifo", B_NOT_ALLOWED, "fifo", "fifo"},
	    {"loop", "loop-a", B_LINK_LIMIT, "loop-b", "link to loop-a"},
	    {"missing folder", "to-nowhere", B_ENTRY_NOT_FOUND, "gone", "missing"},
	};
	fs::path dir = MakeScratchDir("links");
	ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
	ASSERT_TRUE(MakeSocket(dir / "socket"));
	fs::create_directory(dir / "folder");
	fs::create_symlink("fifo", dir / "to-fifo");
	fs::create_symlink("socket", dir / "to-socket");
	fs::create_symlink("folder", dir / "to-folder");
	fs::create_symlink("to-fifo", dir / "to-to-fifo");
	fs::create_symlink("loop-b", dir / "loop-a");
	fs::create_symlink("loop-a", dir / "loop-b");
	fs::create_symlink("gone/settings", dir / "to-nowhere");
	const std::set<std::string> before = Names(dir);

	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		const fs::path link = dir / c.link;
		const std::string linkBefore = Kind(link);
		testing::internal::CaptureStderr();
		AtomicFile file(link.c_str());
		const std::string message = testing::internal::GetCapturedStderr();
		EXPECT_EQ(file.InitCheck(), c.status);
		EXPECT_EQ(file.Write("x", 1), c.status);
		EXPECT_EQ(file.Commit(), c.status);
		EXPECT_NE(message.find(link.string()), std::string::npos) << message;
		EXPECT_EQ(Kind(link), linkBefore);
		EXPECT_EQ(Kind(dir / c.destination), c.kind);
	}
	EXPECT_EQ(Names(dir), before); // no temporary file anywhere

	// The same rule without a link: the entry itself must be a regular file.
	testing::internal::CaptureStderr();
	EXPECT_EQ(AtomicFile((dir / "fifo").c_str()).InitCheck(), B_NOT_ALLOWED);
	EXPECT_NE(testing::internal::GetCapturedStderr().find("not a regular file"), std::string::npos);
	EXPECT_EQ(Kind(dir / "fifo"), "fifo");

	// A link whose destination does not exist yet, in a folder that does, creates it.
	fs::create_symlink("fresh", dir / "to-fresh");
	AtomicFile fresh((dir / "to-fresh").c_str());
	ASSERT_EQ(fresh.Write("new", 3), 3);
	ASSERT_EQ(fresh.Commit(), B_OK);
	EXPECT_EQ(Kind(dir / "to-fresh"), "link to fresh");
	EXPECT_EQ(Kind(dir / "fresh"), "file new");
}

// The destination changes between SetTo and Commit: a FIFO put in place of the file is left
// alone, and so is the old file behind a link that now points at a FIFO.
TEST(AtomicFile, TargetsSwappedBeforeTheCommitAreNotReplaced)
{
	fs::path dir = MakeScratchDir("swap");
	WriteFileBytes(dir / "settings", {'o', 'l', 'd'});
	AtomicFile file((dir / "settings").c_str());
	ASSERT_EQ(file.Write("new", 3), 3);
	fs::rename(dir / "settings", dir / "kept");
	ASSERT_EQ(mkfifo((dir / "settings").c_str(), 0600), 0);
	testing::internal::CaptureStderr();
	EXPECT_EQ(file.Commit(), B_NOT_ALLOWED);
	EXPECT_NE(testing::internal::GetCapturedStderr().find("settings"), std::string::npos);
	EXPECT_EQ(Kind(dir / "settings"), "fifo");
	EXPECT_EQ(Kind(dir / "kept"), "file old");
	EXPECT_EQ(Names(dir), (std::set<std::string>{"kept", "settings"}));
}

namespace
{

// Every extended attribute of `path` the process can read, name to value.
std::map<std::string, std::string> Xattrs(const fs::path& path)
{
	std::map<std::string, std::string> values;
	char names[65536];
	const ssize_t length = llistxattr(path.c_str(), names, sizeof(names));
	for (ssize_t at = 0; at < length; at += ssize_t(std::strlen(names + at)) + 1) {
		char value[65536];
		const ssize_t size = lgetxattr(path.c_str(), names + at, value, sizeof(value));
		if (size >= 0)
			values[names + at] = std::string(value, size_t(size));
	}
	return values;
}

// A POSIX access ACL in the kernel's extended attribute form (version 2, then tag, permissions
// and id per entry, in tag order): the owner rw, user `user` r, the group r, mask r, others none.
std::string AclGivingUserRead(uint32 user)
{
	struct Entry {
		uint16 tag;
		uint16 permissions;
		uint32 id;
	};
	constexpr uint32 kNoId = 0xffffffff;
	const Entry entries[] = {
	    {0x01, 6, kNoId}, {0x02, 4, user}, {0x04, 4, kNoId}, {0x10, 4, kNoId}, {0x20, 0, kNoId}};
	std::string acl(4, '\0');
	const uint32 version = 2;
	std::memcpy(acl.data(), &version, 4);
	for (const Entry& entry : entries)
		acl.append(reinterpret_cast<const char*>(&entry), sizeof(entry));
	return acl;
}

constexpr char kAclAttribute[] = "system.posix_acl_access";
constexpr char kOrientation[] = "user.Pictra:orientation";

// Writes `contents` through an AtomicFile over `target`, dropping the orientation attribute.
status_t Replace(const fs::path& target, const std::string& contents)
{
	AtomicFile file(target.c_str());
	if (file.InitCheck() != B_OK)
		return file.InitCheck();
	file.DropAttribute("Pictra:orientation");
	const ssize_t written = file.Write(contents.data(), contents.size());
	if (written != ssize_t(contents.size()))
		return written < 0 ? status_t(written) : B_IO_ERROR;
	return file.Commit();
}

struct stat StatOf(const fs::path& path)
{
	struct stat st {
	};
	stat(path.c_str(), &st);
	return st;
}

// A process id that no process has now: a child's, once it has been reaped.
pid_t DeadPid()
{
	const pid_t child = fork();
	if (child == 0)
		_exit(0);
	waitpid(child, nullptr, 0);
	return child;
}

} // namespace

// The new file takes the old one's place with everything that made it that file: its extended
// attributes (every namespace the process may write, the ACL included), its permission bits and,
// as root, its owner and group. Only the attribute the writer drops is gone.
TEST(AtomicFile, TheReplacementKeepsTheOldFilesIdentity)
{
	fs::path dir = MakeScratchDir("identity");
	SKIP_WITHOUT_XATTRS(dir);
	const fs::path target = dir / "photo.png";
	WriteFileBytes(target, {'o', 'l', 'd'});
	ASSERT_EQ(chmod(target.c_str(), 0640), 0);
	const std::pair<const char*, std::string> attributes[] = {
	    {"user.xdg.comment", "the lake"},
	    {"user.binary", std::string("\0\1\2\xff", 4)},
	    {"user.empty", ""},
	    {kOrientation, std::string("\1\0\0\0", 4)},
	};
	for (const auto& [name, value] : attributes)
		ASSERT_EQ(setxattr(target.c_str(), name, value.data(), value.size(), 0), 0) << name;
	const bool root = geteuid() == 0;
	if (root) {
		// Namespaces only the privileged may write, and another owner.
		ASSERT_EQ(setxattr(target.c_str(), "trusted.pictra-test", "t", 1, 0), 0);
		ASSERT_EQ(chown(target.c_str(), 65534, 65534), 0);
	}
	const std::string acl = AclGivingUserRead(4242);
	const bool acls = setxattr(target.c_str(), kAclAttribute, acl.data(), acl.size(), 0) == 0;
	std::map<std::string, std::string> expected = Xattrs(target);
	expected.erase(kOrientation);

	for (bool unnamed : {true, false}) {
		SCOPED_TRACE(unnamed ? "unnamed temporary" : "named temporary");
		UnnamedTemporaries use(unnamed);
		const std::string contents = unnamed ? "new" : "newer";
		// Held open, the old file's inode cannot be given to the new one.
		const int old = open(target.c_str(), O_RDONLY | O_CLOEXEC);
		ASSERT_GE(old, 0);
		struct stat replaced;
		ASSERT_EQ(fstat(old, &replaced), 0);
		ASSERT_EQ(Replace(target, contents), B_OK);
		EXPECT_EQ(Contents(target), contents);
		EXPECT_EQ(Xattrs(target), expected);
		const struct stat after = StatOf(target);
		EXPECT_NE(after.st_ino, replaced.st_ino); // a new file, put in place at once
		close(old);
		EXPECT_EQ(after.st_mode & 07777, 0640u);
		if (root) {
			EXPECT_EQ(after.st_uid, 65534u);
			EXPECT_EQ(after.st_gid, 65534u);
		}
		EXPECT_EQ(Names(dir), std::set<std::string>{"photo.png"});
	}
	if (!acls)
		GTEST_SKIP() << "this file system keeps no access control lists; the rest was checked";
	EXPECT_EQ(Xattrs(target)[kAclAttribute], acl);
	if (!root)
		GTEST_SKIP() << "giving a file to another owner needs root; the rest was checked";
}

// Where the process may not keep the owner (it is not root), the file still takes the new
// contents, the permission bits and the attributes: owned by the one who wrote it.
TEST(AtomicFile, AnOwnerThatCannotBeKeptDoesNotStopTheReplacement)
{
	if (geteuid() != 0)
		GTEST_SKIP() << "needs root, to make a file of another user and to write as a third";
	fs::path dir = MakeScratchDir("owner");
	SKIP_WITHOUT_XATTRS(dir);
	ASSERT_EQ(chmod(dir.c_str(), 0777), 0);
	const fs::path target = dir / "shared.png";
	WriteFileBytes(target, {'o', 'l', 'd'});
	ASSERT_EQ(chmod(target.c_str(), 0666), 0);
	ASSERT_EQ(setxattr(target.c_str(), "user.kept", "k", 1, 0), 0);
	ASSERT_EQ(chown(target.c_str(), 4243, 4243), 0);
	// Written by the user nobody, in a child that gives up root for good.
	const pid_t child = fork();
	if (child == 0) {
		if (setgroups(0, nullptr) != 0 || setresgid(65534, 65534, 65534) != 0 ||
		    setresuid(65534, 65534, 65534) != 0)
			_exit(2);
		_exit(Replace(target, "new") == B_OK ? 0 : 1);
	}
	int status = 0;
	ASSERT_EQ(waitpid(child, &status, 0), child);
	ASSERT_TRUE(WIFEXITED(status));
	ASSERT_EQ(WEXITSTATUS(status), 0);
	EXPECT_EQ(Contents(target), "new");
	const struct stat after = StatOf(target);
	EXPECT_EQ(after.st_uid, 65534u);
	EXPECT_EQ(after.st_gid, 65534u);
	EXPECT_EQ(after.st_mode & 07777, 0666u);
	EXPECT_EQ(Xattrs(target)["user.kept"], "k");
}

// A file with more than one link is rewritten in its own inode, so that every link sees the new
// contents (longer or shorter than the old), with its attributes but the dropped one.
TEST(AtomicFile, AHardLinkedFileIsRewrittenInItsOwnInode)
{
	fs::path dir = MakeScratchDir("links");
	SKIP_WITHOUT_XATTRS(dir);
	const fs::path target = dir / "a.png";
	const fs::path other = dir / "b.png";
	WriteFileBytes(target, {'o', 'l', 'd', ' ', 'f', 'i', 'l', 'e'});
	ASSERT_EQ(chmod(target.c_str(), 0604), 0);
	fs::create_hard_link(target, other);
	ASSERT_EQ(setxattr(target.c_str(), "user.kept", "k", 1, 0), 0);
	ASSERT_EQ(setxattr(target.c_str(), kOrientation, "\2\0\0\0", 4, 0), 0);
	const struct stat before = StatOf(target);

	const std::string longer(100000, 'L');
	for (const std::string& contents : {longer, std::string("short")}) {
		SCOPED_TRACE(contents.size());
		ASSERT_EQ(Replace(target, contents), B_OK);
		EXPECT_EQ(Contents(other), contents);
		const struct stat after = StatOf(other);
		EXPECT_EQ(after.st_ino, before.st_ino);
		EXPECT_EQ(after.st_nlink, 2u);
		EXPECT_EQ(after.st_mode & 07777, 0604u);
		EXPECT_EQ(Xattrs(other), (std::map<std::string, std::string>{{"user.kept", "k"}}));
		EXPECT_EQ(Names(dir), (std::set<std::string>{"a.png", "b.png"}));
	}
}

// When the copy into a hard-linked file cannot be made — here the file size limit, as a full
// disk would — it fails before a byte of the old file changes: both links keep the old contents
// and attributes, and no temporary stays.
TEST(AtomicFile, AFailingCopyIntoAHardLinkedFileLeavesItsOldContents)
{
	fs::path dir = MakeScratchDir("copyback");
	const fs::path target = dir / "a.png";
	WriteFileBytes(target, {'o', 'l', 'd'});
	fs::create_hard_link(target, dir / "b.png");
	const bool xattrs = setxattr(target.c_str(), kOrientation, "\2\0\0\0", 4, 0) == 0;
	for (bool unnamed : {true, false}) {
		SCOPED_TRACE(unnamed ? "unnamed temporary" : "named temporary");
		UnnamedTemporaries use(unnamed);
		AtomicFile file(target.c_str());
		file.DropAttribute("Pictra:orientation");
		const std::string contents(65536, 'n');
		ASSERT_EQ(file.Write(contents.data(), contents.size()), ssize_t(contents.size()));
		// Written whole; then the limit falls below its size before the copy.
		struct rlimit old;
		getrlimit(RLIMIT_FSIZE, &old);
		signal(SIGXFSZ, SIG_IGN);
		struct rlimit limit = {16384, old.rlim_max};
		ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
		const status_t status = file.Commit();
		setrlimit(RLIMIT_FSIZE, &old);
		signal(SIGXFSZ, SIG_DFL);
		EXPECT_NE(status, B_OK);
		EXPECT_EQ(Contents(target), "old");
		EXPECT_EQ(Contents(dir / "b.png"), "old");
		if (xattrs) {
			EXPECT_EQ(Xattrs(target)[kOrientation], std::string("\2\0\0\0", 4));
		}
		EXPECT_EQ(Names(dir), (std::set<std::string>{"a.png", "b.png"}));
	}
}

// The next save into a folder removes the temporaries of this naming whose writer is gone —
// whatever process id their name gives, once nobody holds their lock — and nothing else.
TEST(AtomicFile, TheNextSaveRemovesTemporariesWhoseWriterIsGone)
{
	fs::path dir = MakeScratchDir("stale");
	// A save of this process under way, in a named temporary.
	UnnamedTemporaries use(false);
	AtomicFile running((dir / "running.png").c_str());
	ASSERT_EQ(running.InitCheck(), B_OK);
	const std::set<std::string> runningTemporary = Temporaries(dir);
	ASSERT_EQ(runningTemporary.size(), 1u);

	const std::string dead = std::to_string(DeadPid());
	const std::string self = std::to_string(getpid());
	const char* kept[] = {
	    "settings",
	    "settings.tmp-1-0",         // another program's naming
	    ".settings.1-0.other",      // not quite ours
	    ".settings.x-0.pictra-tmp", // no process id
	};
	for (const char* name : kept)
		WriteFileBytes(dir / name, {'k'});
	// A killed save's leftover, and one whose process id is in use by someone else (after a
	// reboot, say): nobody holds either's lock.
	const std::string stale[] = {".settings." + dead + "-0.pictra-tmp",
	                             ".photo.png." + self + "-99999.pictra-tmp"};
	for (const std::string& name : stale)
		WriteFileBytes(dir / name, {'s'});
	// A writer at work under a process id this process cannot see (in another namespace): it
	// holds the lock.
	const std::string held = ".other.png." + dead + "-1.pictra-tmp";
	WriteFileBytes(dir / held, {'h'});
	const int holder = open((dir / held).c_str(), O_RDONLY | O_CLOEXEC);
	ASSERT_GE(holder, 0);
	ASSERT_EQ(flock(holder, LOCK_EX), 0);

	ASSERT_EQ(Replace(dir / "settings", "new"), B_OK);
	std::set<std::string> expected(std::begin(kept), std::end(kept));
	expected.insert(held);
	expected.insert(*runningTemporary.begin());
	EXPECT_EQ(Names(dir), expected);
	EXPECT_EQ(Contents(dir / "settings"), "new");
	close(holder);
	ASSERT_EQ(running.Write("r", 1), 1);
	EXPECT_EQ(running.Commit(), B_OK);
	EXPECT_EQ(Contents(dir / "running.png"), "r");
}

// A save killed half way leaves no file behind for long: an unnamed temporary goes with the
// process, a named one with the next save into the folder.
TEST(AtomicFile, AKilledSaveLeavesNothingBehindForLong)
{
	for (bool unnamed : {true, false}) {
		SCOPED_TRACE(unnamed ? "unnamed temporary" : "named temporary");
		fs::path dir = MakeScratchDir("killed");
		WriteFileBytes(dir / "photo.png", {'o', 'l', 'd'});
		const pid_t child = fork();
		if (child == 0) {
			AtomicFile::SetUnnamedTemporariesForTesting(unnamed);
			AtomicFile file((dir / "photo.png").c_str());
			const std::string half(100000, 'h');
			if (file.Write(half.data(), half.size()) == ssize_t(half.size()))
				raise(SIGKILL);
			_exit(1);
		}
		int status = 0;
		ASSERT_EQ(waitpid(child, &status, 0), child);
		ASSERT_TRUE(WIFSIGNALED(status));
		EXPECT_EQ(Contents(dir / "photo.png"), "old");
		if (unnamed && HasUnnamedFiles(dir)) {
			EXPECT_EQ(Names(dir), std::set<std::string>{"photo.png"});
		} else {
			EXPECT_EQ(Names(dir).size(), 2u);
		}
		ASSERT_EQ(Replace(dir / "other.png", "x"), B_OK);
		EXPECT_EQ(Names(dir), (std::set<std::string>{"other.png", "photo.png"}));
	}
}

// After a write fails, every later one fails at once with the same error, and so does the
// commit, which leaves the target as it was.
TEST(AtomicFile, TheFirstFailedWriteFailsEveryLaterOne)
{
	fs::path dir = MakeScratchDir("latch");
	WriteFileBytes(dir / "settings", {'o', 'l', 'd'});
	AtomicFile file((dir / "settings").c_str());
	struct rlimit old;
	getrlimit(RLIMIT_FSIZE, &old);
	signal(SIGXFSZ, SIG_IGN);
	struct rlimit limit = {4096, old.rlim_max};
	ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
	const std::string block(8192, 'b');
	const ssize_t first = file.Write(block.data(), block.size());
	const ssize_t second = file.WriteAt(0, "x", 1);
	setrlimit(RLIMIT_FSIZE, &old);
	signal(SIGXFSZ, SIG_DFL);
	EXPECT_LT(first, ssize_t(block.size()));
	EXPECT_LT(second, 0);
	// Below the limit again, still refused.
	EXPECT_EQ(file.WriteAt(0, "y", 1), second);
	EXPECT_EQ(file.Commit(), status_t(second));
	EXPECT_EQ(Contents(dir / "settings"), "old");
	EXPECT_EQ(Names(dir), std::set<std::string>{"settings"});
}
