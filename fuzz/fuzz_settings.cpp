// Fuzzes the settings store's reading of its file: whatever the file holds, building the store
// must not crash or hang, the getters must return values or defaults, and the file written at
// exit must be a valid flattened message.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

#include "Message.h"
#include "PictraSettings.h"

namespace
{

// The folder that XDG_CONFIG_HOME names for the run, removed with everything in it when the
// process exits (by the destructor of the static that holds it, which runs after the last use).
class Folder
{
public:
	Folder()
	{
		// On a memory file system when there is one: every input ends in a settings save,
		// whose flushes to a disk would dominate the run.
		std::error_code error;
		const std::filesystem::path shm = "/dev/shm";
		const std::filesystem::path root =
		    std::filesystem::is_directory(shm, error) && access(shm.c_str(), W_OK) == 0
		        ? shm
		        : std::filesystem::temp_directory_path();
		std::string pattern = root / "pictra-fuzz-XXXXXX";
		std::vector<char> buffer(pattern.begin(), pattern.end());
		buffer.push_back('\0');
		if (mkdtemp(buffer.data()) == nullptr)
			std::abort();
		fPath = buffer.data();
		setenv("XDG_CONFIG_HOME", fPath.c_str(), 1);
	}
	~Folder()
	{
		std::error_code ignored;
		std::filesystem::remove_all(fPath, ignored);
	}
	const std::filesystem::path& Path() const { return fPath; }

private:
	std::filesystem::path fPath;
};

const std::filesystem::path& SettingsFolder()
{
	static const Folder folder;
	return folder.Path();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	std::filesystem::path file = SettingsFolder() / "Pictra_settings";
	{
		std::ofstream out(file, std::ios::binary | std::ios::trunc);
		out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
	}
	{
		PictraSettings settings;
		if (settings.Lock()) {
			volatile bool dither = settings.GetBool("Dither", false);
			volatile int32 delay = settings.GetInt32("SlideShowDelay", 30);
			volatile float dpi = settings.GetFloat("PO:DPI", 300.0f);
			const char* name = settings.GetString("Name", "");
			volatile size_t length = name != nullptr ? std::string(name).size() : 0;
			BRect frame = settings.GetRect("Frame", BRect());
			volatile float width = frame.Width();
			(void)dither, (void)delay, (void)dpi, (void)length, (void)width;
			settings.SetBool("ShowCaption", true);
			settings.Unlock();
		}
	}
	std::ifstream in(file, std::ios::binary);
	std::vector<char> written((std::istreambuf_iterator<char>(in)), {});
	BMessage check;
	if (check.Unflatten(written.data(), written.size()) != B_OK || !check.HasBool("ShowCaption"))
		std::abort();
	return 0;
}
