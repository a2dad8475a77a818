// bench_first_map: when a program's first window appears on the X server, without polling.
//   bench_first_map [--wait-line FILE PREFIX] COMMAND [ARG…]
// Watches the root window of $DISPLAY for windows mapped on it (a window manager's frame around
// the program's window, or the window itself without one), starts COMMAND, and once a window is
// mapped (and, with --wait-line, FILE has a line starting with PREFIX: a program's own log of
// its first frame) prints three lines and ends COMMAND:
//   start REALTIME_NS     just before COMMAND was started
//   mapped REALTIME_NS    when the X server reported the first window mapped
//   vmhwm KIB             COMMAND's peak memory (VmHWM) at the end
// Exits 1 when no window is mapped within 30 seconds or COMMAND ends first.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <poll.h>
#include <signal.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

namespace
{

long long RealtimeNs()
{
	timespec now;
	clock_gettime(CLOCK_REALTIME, &now);
	return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

bool HasLine(const char* path, const std::string& prefix)
{
	std::ifstream file(path);
	for (std::string line; std::getline(file, line);)
		if (line.rfind(prefix, 0) == 0)
			return true;
	return false;
}

long long PeakKib(pid_t pid)
{
	std::ifstream status("/proc/" + std::to_string(pid) + "/status");
	for (std::string line; std::getline(status, line);)
		if (line.rfind("VmHWM:", 0) == 0)
			return std::atoll(line.c_str() + 6);
	return 0;
}

} // namespace

int main(int argc, char** argv)
{
	const char* waitFile = nullptr;
	std::string waitPrefix;
	if (argc > 3 && std::string(argv[1]) == "--wait-line") {
		waitFile = argv[2];
		waitPrefix = argv[3];
		argv += 3;
		argc -= 3;
	}
	if (argc < 2) {
		std::fprintf(stderr, "usage: bench_first_map [--wait-line FILE PREFIX] COMMAND [ARG...]\n");
		return 2;
	}
	xcb_connection_t* x = xcb_connect(nullptr, nullptr);
	if (xcb_connection_has_error(x) != 0) {
		std::fprintf(stderr, "bench_first_map: no X server at $DISPLAY\n");
		return 2;
	}
	xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(x)).data;
	const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
	// Another client (the window manager) selects substructure redirection, not notification,
	// so this selection succeeds beside it.
	xcb_void_cookie_t cookie =
	    xcb_change_window_attributes_checked(x, screen->root, XCB_CW_EVENT_MASK, &mask);
	if (xcb_generic_error_t* error = xcb_request_check(x, cookie)) {
		std::free(error);
		std::fprintf(stderr, "bench_first_map: cannot watch the root window\n");
		return 2;
	}
	const long long start = RealtimeNs();
	const pid_t child = fork();
	if (child == 0) {
		close(xcb_get_file_descriptor(x));
		execvp(argv[1], argv + 1);
		_exit(127);
	}
	if (child < 0)
		return 2;
	long long mapped = 0;
	const long long deadline = start + 30000000000LL;
	pollfd watch = {xcb_get_file_descriptor(x), POLLIN, 0};
	while (mapped == 0 && RealtimeNs() < deadline) {
		while (xcb_generic_event_t* event = xcb_poll_for_event(x)) {
			if ((event->response_type & 0x7f) == XCB_MAP_NOTIFY &&
			    !reinterpret_cast<xcb_map_notify_event_t*>(event)->override_redirect && mapped == 0)
				mapped = RealtimeNs();
			std::free(event);
		}
		if (mapped != 0 || xcb_connection_has_error(x) != 0)
			break;
		int status = 0;
		if (waitpid(child, &status, WNOHANG) == child)
			break;
		poll(&watch, 1, 5);
	}
	while (mapped != 0 && waitFile != nullptr && !HasLine(waitFile, waitPrefix) &&
	       RealtimeNs() < deadline && waitpid(child, nullptr, WNOHANG) == 0)
		poll(nullptr, 0, 2);
	const long long peak = PeakKib(child);
	// Asked to end, then made to: a program that ignores the request does not hold the run.
	kill(child, SIGTERM);
	const long long grace = RealtimeNs() + 2000000000LL;
	while (waitpid(child, nullptr, WNOHANG) == 0) {
		if (RealtimeNs() > grace) {
			kill(child, SIGKILL);
			waitpid(child, nullptr, 0);
			break;
		}
		poll(nullptr, 0, 5);
	}
	xcb_disconnect(x);
	if (mapped == 0) {
		std::fprintf(stderr, "bench_first_map: %s mapped no window\n", argv[1]);
		return 1;
	}
	std::printf("start %lld\nmapped %lld\nvmhwm %lld\n", start, mapped, peak);
	return 0;
}
