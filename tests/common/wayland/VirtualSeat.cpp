// pictra-virtual-seat: gives a headless wlroots compositor's seat a pointer and a keyboard for as
// long as it runs, so that clients see a seat with both and bind them from their start.
//
// A compositor on its headless backend has no input devices, and a seat without a pointer or a
// keyboard offers neither to its clients; a tool that makes a device only while it sends one event
// (wtype) races with the client, which binds the device only once the seat announces it. Held
// here, the devices stay; wtype's keys and the compositor's own seat commands (swaymsg seat …
// cursor) then reach clients that are already listening.
//
// It prints "ready" once the compositor has both devices, then runs until it is signalled or the
// compositor goes. Exits 1, with a message, when the compositor lacks the protocols.
//
// The pointer also takes commands, one a line on standard input, each answered with "ok" once
// the compositor has had it (a round trip):
//   move X Y W H    the pointer to (X, Y) of a layout W x H (the screen)
//   press B         button B (1 the left one, 2 the middle one, 3 the right one) goes down
//   release B       and up
// The compositor's own "seat … cursor" commands move the cursor without telling the client
// under a held button (sway sends no motion then), so drags need a device of their own.
//
// The two protocols are wlroots' virtual pointer and virtual keyboard (unstable, version 1);
// only their first requests are used, so their interfaces are declared here, not generated.
#include <poll.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

namespace
{

// zwlr_virtual_pointer_v1 and zwp_virtual_keyboard_v1; of their requests only the pointer's
// absolute motion, button and frame and the keyboard's keymap are sent.
const wl_message kPointerRequests[] = {
    {"motion", "uff", nullptr},   {"motion_absolute", "uuuuu", nullptr},
    {"button", "uuu", nullptr},   {"axis", "uuf", nullptr},
    {"frame", "", nullptr},       {"axis_source", "u", nullptr},
    {"axis_stop", "uu", nullptr}, {"axis_discrete", "uufi", nullptr},
    {"destroy", "", nullptr},
};
const wl_interface kPointerInterface = {"zwlr_virtual_pointer_v1", 1, 9,
                                        kPointerRequests,          0, nullptr};

const wl_message kKeyboardRequests[] = {
    {"keymap", "uhu", nullptr},
    {"key", "uuu", nullptr},
    {"modifiers", "uuuu", nullptr},
    {"destroy", "", nullptr},
};
const wl_interface kKeyboardInterface = {"zwp_virtual_keyboard_v1", 1, 4,
                                         kKeyboardRequests,         0, nullptr};

const wl_interface* kCreatePointerTypes[] = {&wl_seat_interface, &kPointerInterface};
const wl_message kPointerManagerRequests[] = {
    {"create_virtual_pointer", "?on", kCreatePointerTypes},
    {"destroy", "", nullptr},
};
const wl_interface kPointerManagerInterface = {"zwlr_virtual_pointer_manager_v1", 1, 2,
                                               kPointerManagerRequests,           0, nullptr};

const wl_interface* kCreateKeyboardTypes[] = {&wl_seat_interface, &kKeyboardInterface};
const wl_message kKeyboardManagerRequests[] = {
    {"create_virtual_keyboard", "on", kCreateKeyboardTypes},
};
const wl_interface kKeyboardManagerInterface = {"zwp_virtual_keyboard_manager_v1", 1, 1,
                                                kKeyboardManagerRequests,          0, nullptr};

constexpr uint32_t kKeymapFormatXkbV1 = 1;
constexpr uint32_t kMotionAbsolute = 1, kButton = 2, kFrame = 4; // pointer request opcodes
constexpr uint32_t kBtnLeft = 0x110, kBtnRight = 0x111, kBtnMiddle = 0x112;

struct Globals {
	wl_seat* seat = nullptr;
	wl_proxy* pointerManager = nullptr;
	wl_proxy* keyboardManager = nullptr;
};

void Global(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t)
{
	auto* globals = static_cast<Globals*>(data);
	if (strcmp(interface, wl_seat_interface.name) == 0 && globals->seat == nullptr)
		globals->seat =
		    static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
	else if (strcmp(interface, kPointerManagerInterface.name) == 0)
		globals->pointerManager =
		    static_cast<wl_proxy*>(wl_registry_bind(registry, name, &kPointerManagerInterface, 1));
	else if (strcmp(interface, kKeyboardManagerInterface.name) == 0)
		globals->keyboardManager =
		    static_cast<wl_proxy*>(wl_registry_bind(registry, name, &kKeyboardManagerInterface, 1));
}

void GlobalRemove(void*, wl_registry*, uint32_t) {}

const wl_registry_listener kRegistryListener = {Global, GlobalRemove};

// The keymap of a US keyboard, as a file the compositor maps: a sealed memory file.
int KeymapFile(size_t* size)
{
	xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
	if (context == nullptr)
		return -1;
	xkb_rule_names names = {"evdev", "pc105", "us", "", ""};
	xkb_keymap* keymap = xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
	char* text =
	    keymap != nullptr ? xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1) : nullptr;
	int fd = -1;
	if (text != nullptr) {
		*size = strlen(text) + 1;
		fd = memfd_create("keymap", MFD_CLOEXEC);
		size_t done = 0;
		while (fd >= 0 && done < *size) {
			ssize_t n = write(fd, text + done, *size - done);
			if (n < 0 && errno == EINTR)
				continue;
			if (n <= 0) {
				close(fd);
				fd = -1;
				break;
			}
			done += size_t(n);
		}
	}
	free(text);
	xkb_keymap_unref(keymap);
	xkb_context_unref(context);
	return fd;
}

uint32_t NowMs()
{
	timespec now{};
	clock_gettime(CLOCK_MONOTONIC, &now);
	return uint32_t(now.tv_sec * 1000 + now.tv_nsec / 1000000);
}

// Sends one command line to the pointer; false when it is none.
bool Command(wl_proxy* pointer, const std::string& line)
{
	char verb[16] = "";
	unsigned x = 0, y = 0, width = 0, height = 0, button = 0;
	if (sscanf(line.c_str(), "move %u %u %u %u", &x, &y, &width, &height) == 4 && width > 0 &&
	    height > 0) {
		wl_proxy_marshal(pointer, kMotionAbsolute, NowMs(), x, y, width, height);
	} else if (sscanf(line.c_str(), "%15s %u", verb, &button) == 2 && button >= 1 && button <= 3 &&
	           (strcmp(verb, "press") == 0 || strcmp(verb, "release") == 0)) {
		const uint32_t codes[] = {kBtnLeft, kBtnMiddle, kBtnRight};
		wl_proxy_marshal(pointer, kButton, NowMs(), codes[button - 1],
		                 uint32_t(strcmp(verb, "press") == 0 ? 1 : 0));
	} else {
		return false;
	}
	wl_proxy_marshal(pointer, kFrame);
	return true;
}

int Fail(const char* what)
{
	fprintf(stderr, "pictra-virtual-seat: %s\n", what);
	return 1;
}

} // namespace

int main()
{
	wl_display* display = wl_display_connect(nullptr);
	if (display == nullptr)
		return Fail("cannot connect to the compositor (WAYLAND_DISPLAY)");
	Globals globals;
	wl_registry* registry = wl_display_get_registry(display);
	wl_registry_add_listener(registry, &kRegistryListener, &globals);
	if (wl_display_roundtrip(display) < 0)
		return Fail("the compositor closed the connection");
	if (globals.seat == nullptr)
		return Fail("the compositor has no seat");
	if (globals.pointerManager == nullptr)
		return Fail("the compositor has no virtual pointers (zwlr_virtual_pointer_manager_v1)");
	if (globals.keyboardManager == nullptr)
		return Fail("the compositor has no virtual keyboards (zwp_virtual_keyboard_manager_v1)");

	wl_proxy* pointer = wl_proxy_marshal_constructor(globals.pointerManager, 0, &kPointerInterface,
	                                                 globals.seat, nullptr);
	wl_proxy* keyboard = wl_proxy_marshal_constructor(globals.keyboardManager, 0,
	                                                  &kKeyboardInterface, globals.seat, nullptr);
	size_t keymapSize = 0;
	int keymap = KeymapFile(&keymapSize);
	if (keymap < 0)
		return Fail("cannot make a keymap");
	wl_proxy_marshal(keyboard, 0, kKeymapFormatXkbV1, keymap, uint32_t(keymapSize));
	close(keymap);
	if (wl_display_roundtrip(display) < 0)
		return Fail("the compositor refused the devices");
	printf("ready\n");
	fflush(stdout);

	// Until the compositor goes or a signal ends it; the compositor drops the devices with the
	// connection. Commands are taken while standard input is open.
	std::string pending;
	bool input = true;
	for (;;) {
		if (wl_display_flush(display) < 0)
			break;
		pollfd fds[2] = {{wl_display_get_fd(display), POLLIN, 0}, {0, POLLIN, 0}};
		if (poll(fds, input ? 2 : 1, -1) < 0) {
			if (errno == EINTR)
				continue;
			break;
		}
		if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0 &&
		    wl_display_dispatch(display) < 0)
			break;
		if (!input || fds[1].revents == 0)
			continue;
		char buffer[512];
		ssize_t n = read(0, buffer, sizeof buffer);
		if (n < 0 && errno == EINTR)
			continue;
		if (n <= 0) {
			input = false;
			continue;
		}
		pending.append(buffer, size_t(n));
		for (size_t end; (end = pending.find('\n')) != std::string::npos;) {
			std::string line = pending.substr(0, end);
			pending.erase(0, end + 1);
			if (!Command(pointer, line)) {
				printf("unknown command: %s\n", line.c_str());
			} else {
				if (wl_display_roundtrip(display) < 0)
					break;
				printf("ok\n");
			}
			fflush(stdout);
		}
	}
	wl_display_disconnect(display);
	return 0;
}
