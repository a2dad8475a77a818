#include "SyscallFilter.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <initializer_list>
#include <linux/sched.h>
#include <seccomp.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <ucontext.h>
#include <unistd.h>

#include "DecoderProtocol.h"

namespace decoder
{

namespace
{

#if defined(__x86_64__) || defined(__aarch64__)
constexpr bool kCanAnswerTraps = true;
#else
constexpr bool kCanAnswerTraps = false;
#endif

constexpr int kMaxCall = 4096;
std::atomic<uint64> sRefused[kMaxCall / 64];

// SIGSYS from the filter's SECCOMP_RET_TRAP: the call did not run; record it and make it return
// -EPERM, as if the kernel had refused it.
void OnRefused(int, siginfo_t* info, void* context)
{
	const int call = info->si_syscall;
	if (call >= 0 && call < kMaxCall)
		sRefused[call / 64].fetch_or(uint64(1) << (call % 64), std::memory_order_relaxed);
	auto* machine = static_cast<ucontext_t*>(context);
#if defined(__x86_64__)
	machine->uc_mcontext.gregs[REG_RAX] = -EPERM;
#elif defined(__aarch64__)
	machine->uc_mcontext.regs[0] = uint64(-EPERM);
#else
	(void)machine;
#endif
}

class Rules
{
public:
	explicit Rules(uint32 defaultAction) : fContext(seccomp_init(defaultAction)) {}
	~Rules()
	{
		if (fContext != nullptr)
			seccomp_release(fContext);
	}
	Rules(const Rules&) = delete;
	Rules& operator=(const Rules&) = delete;

	void Add(uint32 action, int call, std::initializer_list<scmp_arg_cmp> conditions = {})
	{
		if (fContext == nullptr || fError != 0)
			return;
		const int error = seccomp_rule_add_array(fContext, action, call,
		                                         unsigned(conditions.size()), conditions.begin());
		// A call this architecture does not have is no error.
		if (error != 0 && error != -EDOM)
			fError = error;
	}
	void Allow(int call, std::initializer_list<scmp_arg_cmp> conditions = {})
	{
		Add(SCMP_ACT_ALLOW, call, conditions);
	}
	void Kill(std::initializer_list<int> calls)
	{
		for (int call : calls)
			Add(SCMP_ACT_KILL_PROCESS, call);
	}

	int Load()
	{
		if (fContext == nullptr)
			return -ENOMEM;
		if (fError != 0)
			return fError;
		return seccomp_load(fContext);
	}

private:
	scmp_filter_ctx fContext;
	int fError = 0;
};

} // namespace

status_t InstallSyscallFilter()
{
	if (kCanAnswerTraps) {
		struct sigaction action {
		};
		action.sa_sigaction = OnRefused;
		action.sa_flags = SA_SIGINFO;
		sigemptyset(&action.sa_mask);
		if (sigaction(SIGSYS, &action, nullptr) != 0)
			return kit_status_from_errno(errno);
	}
	Rules rules(kCanAnswerTraps ? SCMP_ACT_TRAP : SCMP_ACT_ERRNO(EPERM));
	const auto fd = [](int fd) { return SCMP_A0(SCMP_CMP_EQ, scmp_datum_t(fd)); };
	constexpr scmp_datum_t kNoExec = PROT_EXEC;

	// Memory.
	rules.Allow(SCMP_SYS(mmap), {SCMP_A2(SCMP_CMP_MASKED_EQ, kNoExec, 0)});
	rules.Allow(SCMP_SYS(mprotect), {SCMP_A2(SCMP_CMP_MASKED_EQ, kNoExec, 0)});
	for (int call : {SCMP_SYS(munmap), SCMP_SYS(mremap), SCMP_SYS(madvise), SCMP_SYS(brk)})
		rules.Allow(call);

	// Threads: clone makes a thread of this process and nothing else.
	constexpr scmp_datum_t kThreadFlags = CLONE_THREAD | CLONE_NEWNS | CLONE_NEWCGROUP |
	                                      CLONE_NEWUTS | CLONE_NEWIPC | CLONE_NEWUSER |
	                                      CLONE_NEWPID | CLONE_NEWNET;
	rules.Allow(SCMP_SYS(clone), {SCMP_A0(SCMP_CMP_MASKED_EQ, kThreadFlags, CLONE_THREAD)});
	rules.Add(SCMP_ACT_KILL_PROCESS, SCMP_SYS(clone),
	          {SCMP_A0(SCMP_CMP_MASKED_EQ, CLONE_THREAD, 0)});
	rules.Add(SCMP_ACT_ERRNO(ENOSYS), SCMP_SYS(clone3));
	for (int call : {SCMP_SYS(futex), SCMP_SYS(set_robust_list), SCMP_SYS(rseq),
	                 SCMP_SYS(sched_yield), SCMP_SYS(sched_getaffinity), SCMP_SYS(gettid),
	                 SCMP_SYS(getpid), SCMP_SYS(exit), SCMP_SYS(exit_group)})
		rules.Allow(call);
	rules.Allow(SCMP_SYS(prctl), {SCMP_A0(SCMP_CMP_EQ, PR_SET_NAME)});
	rules.Allow(SCMP_SYS(prctl), {SCMP_A0(SCMP_CMP_EQ, PR_GET_NAME)});
	// Limits may be read, never changed.
	rules.Allow(SCMP_SYS(prlimit64), {SCMP_A2(SCMP_CMP_EQ, 0)});

	// Signals, to itself only (abort and pthread_kill use tgkill).
	for (int call : {SCMP_SYS(rt_sigaction), SCMP_SYS(rt_sigprocmask), SCMP_SYS(rt_sigreturn),
	                 SCMP_SYS(sigaltstack)})
		rules.Allow(call);
	rules.Allow(SCMP_SYS(tgkill), {SCMP_A0(SCMP_CMP_EQ, scmp_datum_t(getpid()))});

	// Time.
	for (int call : {SCMP_SYS(clock_gettime), SCMP_SYS(clock_getres), SCMP_SYS(gettimeofday),
	                 SCMP_SYS(clock_nanosleep), SCMP_SYS(nanosleep)})
		rules.Allow(call);
	rules.Allow(SCMP_SYS(getrandom));
	// Memory figures (glibc's qsort asks how much memory there is before sorting a large array).
	rules.Allow(SCMP_SYS(sysinfo));

	// Its descriptors: read any of them; write and talk on the socket only; write the pixel
	// buffer; look at them; move a received one to its place.
	for (int call : {SCMP_SYS(read), SCMP_SYS(pread64), SCMP_SYS(readv), SCMP_SYS(fstat),
	                 SCMP_SYS(fgetxattr), SCMP_SYS(close)})
		rules.Allow(call);
	rules.Allow(SCMP_SYS(newfstatat), {SCMP_A3(SCMP_CMP_MASKED_EQ, AT_EMPTY_PATH, AT_EMPTY_PATH)});
	for (int call : {SCMP_SYS(write), SCMP_SYS(writev), SCMP_SYS(sendmsg), SCMP_SYS(sendto),
	                 SCMP_SYS(recvmsg), SCMP_SYS(recvfrom)})
		rules.Allow(call, {fd(kSocketDescriptor)});
#ifdef PICTRA_SANITIZED
	// The sanitizers report on standard error, and tell readable memory from unreadable by
	// writing it into a pipe of their own.
	for (int call : {SCMP_SYS(write), SCMP_SYS(writev), SCMP_SYS(pipe), SCMP_SYS(pipe2)})
		rules.Allow(call);
#endif
	rules.Allow(SCMP_SYS(pwrite64), {fd(kBufferDescriptor)});
	rules.Allow(SCMP_SYS(dup3), {SCMP_A1(SCMP_CMP_EQ, kImageDescriptor)});
	rules.Allow(SCMP_SYS(dup3), {SCMP_A1(SCMP_CMP_EQ, kBufferDescriptor)});

	// Files cannot be opened (Landlock refuses them too); libraries that try get EPERM.
	for (int call : {SCMP_SYS(open), SCMP_SYS(openat), SCMP_SYS(openat2), SCMP_SYS(creat)})
		rules.Add(SCMP_ACT_ERRNO(EPERM), call);

	// What only an attack asks for ends the process.
	rules.Kill({SCMP_SYS(execve),
	            SCMP_SYS(execveat),
	            SCMP_SYS(fork),
	            SCMP_SYS(vfork),
	            SCMP_SYS(ptrace),
	            SCMP_SYS(process_vm_readv),
	            SCMP_SYS(process_vm_writev),
	            SCMP_SYS(socket),
	            SCMP_SYS(socketpair),
	            SCMP_SYS(connect),
	            SCMP_SYS(bind),
	            SCMP_SYS(listen),
	            SCMP_SYS(accept),
	            SCMP_SYS(accept4),
	            SCMP_SYS(kill),
	            SCMP_SYS(tkill),
	            SCMP_SYS(setns),
	            SCMP_SYS(unshare),
	            SCMP_SYS(mount),
	            SCMP_SYS(umount2),
	            SCMP_SYS(pivot_root),
	            SCMP_SYS(chroot),
	            SCMP_SYS(bpf),
	            SCMP_SYS(perf_event_open),
	            SCMP_SYS(userfaultfd),
	            SCMP_SYS(io_uring_setup),
	            SCMP_SYS(io_uring_enter),
	            SCMP_SYS(io_uring_register),
	            SCMP_SYS(keyctl),
	            SCMP_SYS(add_key),
	            SCMP_SYS(request_key),
	            SCMP_SYS(init_module),
	            SCMP_SYS(finit_module),
	            SCMP_SYS(delete_module),
	            SCMP_SYS(kexec_load),
	            SCMP_SYS(kexec_file_load),
	            SCMP_SYS(reboot),
	            SCMP_SYS(pidfd_open),
	            SCMP_SYS(pidfd_getfd),
	            SCMP_SYS(pidfd_send_signal),
	            SCMP_SYS(seccomp)});

	const int error = rules.Load();
	return error == 0 ? B_OK : kit_status_from_errno(-error);
}

size_t RefusedCalls(uint32* numbers, size_t capacity)
{
	size_t count = 0;
	for (int call = 0; call < kMaxCall && count < capacity; call++)
		if ((sRefused[call / 64].load(std::memory_order_relaxed) >> (call % 64)) & 1)
			numbers[count++] = uint32(call);
	return count;
}

} // namespace decoder
