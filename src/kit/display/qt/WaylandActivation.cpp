/*
 * Looks up the compositor's activation global and sends it a single request through
 * libwayland-client functions resolved at run time. Library fills the function table once and
 * completes the hand-written protocol tables, which tell libwayland how to encode the arguments.
 * ActivateWithToken then opens a registry on a private queue, and one roundtrip lets OnGlobal
 * record the global's name in a Globals on the caller's stack. Only after that can it bind,
 * activate and clean up, with the registry destroyed before its queue.
 */
#include "WaylandActivation.h"

#include <QGuiApplication>
#include <QWindow>
#include <cstring>
#include <dlfcn.h>
#include <qpa/qplatformnativeinterface.h>
#include <type_traits>
#include <wayland-client-core.h>

namespace kit
{

namespace
{

// The calls of libwayland-client this needs, from the copy Qt's plugin loaded (the types from its
// header; nothing of it is linked).
struct Wayland {
	decltype(&wl_display_create_queue) createQueue = nullptr;
	decltype(&wl_event_queue_destroy) destroyQueue = nullptr;
	decltype(&wl_proxy_create_wrapper) createWrapper = nullptr;
	decltype(&wl_proxy_wrapper_destroy) destroyWrapper = nullptr;
	decltype(&wl_proxy_set_queue) setQueue = nullptr;
	decltype(&wl_proxy_get_version) version = nullptr;
	decltype(&wl_proxy_marshal_flags) marshal = nullptr;
	decltype(&wl_proxy_add_listener) addListener = nullptr;
	decltype(&wl_proxy_destroy) destroy = nullptr;
	decltype(&wl_display_roundtrip_queue) roundtrip = nullptr;
	decltype(&wl_display_flush) flush = nullptr;
	const wl_interface* registryInterface = nullptr;
	const wl_interface* surfaceInterface = nullptr;
};

// xdg-activation-v1 (wayland-protocols, staging), version 1: the global's requests in their
// order (destroy, get_activation_token, activate); it has no events. Tokens are never asked for.
const wl_interface kTokenInterface = {"xdg_activation_token_v1", 1, 0, nullptr, 0, nullptr};
const wl_interface* gTokenTypes[] = {&kTokenInterface};
const wl_interface* gActivateTypes[] = {nullptr, nullptr}; // the token, the surface (set on load)
// A request's index is its opcode, so the unused get_activation_token has to stay to keep activate
// at 2. The types array has one entry per argument: for "so", null for the string and the surface
// interface for the object.
const wl_message kActivationRequests[] = {
    {"destroy", "", nullptr},
    {"get_activation_token", "n", gTokenTypes},
    {"activate", "so", gActivateTypes},
};
const wl_interface kActivationInterface = {"xdg_activation_v1", 1, 3,
                                           kActivationRequests, 0, nullptr};
constexpr uint32_t kGetRegistry = 1; // wl_display.get_registry
constexpr uint32_t kBind = 0;        // wl_registry.bind
constexpr uint32_t kActivate = 2;    // xdg_activation_v1.activate
constexpr uint32_t kDestroy = 0;     // xdg_activation_v1.destroy

const Wayland* Library()
{
	// A null result is kept too, so the first call must come after Qt has loaded its Wayland
	// plugin; ActivateWithToken checks the platform name before it calls.
	static const Wayland* loaded = []() -> const Wayland* {
		// RTLD_NOLOAD yields a handle only if the library is already in the process. The reference
		// it takes is not given back, which keeps the function pointers valid.
		void* library = dlopen("libwayland-client.so.0", RTLD_NOW | RTLD_NOLOAD);
		if (library == nullptr)
			return nullptr;
		static Wayland wl;
		bool all = true;
		auto take = [&](auto* slot, const char* name) {
			*slot = reinterpret_cast<std::remove_pointer_t<decltype(slot)>>(dlsym(library, name));
			all = all && *slot != nullptr;
		};
		take(&wl.createQueue, "wl_display_create_queue");
		take(&wl.destroyQueue, "wl_event_queue_destroy");
		take(&wl.createWrapper, "wl_proxy_create_wrapper");
		take(&wl.destroyWrapper, "wl_proxy_wrapper_destroy");
		take(&wl.setQueue, "wl_proxy_set_queue");
		take(&wl.version, "wl_proxy_get_version");
		take(&wl.marshal, "wl_proxy_marshal_flags");
		take(&wl.addListener, "wl_proxy_add_listener");
		take(&wl.destroy, "wl_proxy_destroy");
		take(&wl.roundtrip, "wl_display_roundtrip_queue");
		take(&wl.flush, "wl_display_flush");
		wl.registryInterface =
		    static_cast<const wl_interface*>(dlsym(library, "wl_registry_interface"));
		wl.surfaceInterface =
		    static_cast<const wl_interface*>(dlsym(library, "wl_surface_interface"));
		// All or nothing: a library that lacks even one symbol, such as wl_proxy_marshal_flags,
		// counts as absent, so callers need not test single pointers.
		if (!all || wl.registryInterface == nullptr || wl.surfaceInterface == nullptr)
			return nullptr;
		gActivateTypes[1] = wl.surfaceInterface;
		return &wl;
	}();
	return loaded;
}

// The registry's globals: the name of xdg_activation_v1, when the compositor has it.
struct Globals {
	bool found = false;
	uint32_t name = 0;
};

void OnGlobal(void* data, wl_proxy*, uint32_t name, const char* interface, uint32_t)
{
	// Runs once per announced global, during the roundtrip. The offered version can be ignored
	// because version 1 is what gets bound.
	if (std::strcmp(interface, kActivationInterface.name) != 0)
		return;
	auto* globals = static_cast<Globals*>(data);
	globals->found = true;
	globals->name = name;
}

// Has to exist although it does nothing: libwayland aborts when an event arrives for a null
// listener entry.
void OnGlobalRemove(void*, wl_proxy*, uint32_t) {}

// libwayland picks the entry by event opcode, so the order must be that of wl_registry's events:
// global, then global_remove.
struct RegistryListener {
	void (*global)(void*, wl_proxy*, uint32_t, const char*, uint32_t);
	void (*globalRemove)(void*, wl_proxy*, uint32_t);
};
const RegistryListener kRegistryListener = {OnGlobal, OnGlobalRemove};

} // namespace

bool ActivateWithToken(QWindow* window, const QString& token)
{
	if (window == nullptr || token.isEmpty() ||
	    !QGuiApplication::platformName().startsWith("wayland"))
		return false;
	QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
	const Wayland* wl = Library();
	if (native == nullptr || wl == nullptr)
		return false;
	auto* display = static_cast<wl_display*>(native->nativeResourceForIntegration("wl_display"));
	auto* surface = static_cast<wl_proxy*>(native->nativeResourceForWindow("surface", window));
	if (display == nullptr || surface == nullptr)
		return false;
	// A registry of its own on a queue of its own: Qt's event thread dispatches the others.
	wl_event_queue* queue = wl->createQueue(display);
	// The queue is set on a wrapper, since setting it on the display itself would redirect Qt's
	// events. The registry inherits the queue at creation, so no other thread can dispatch its
	// events before the listener is added.
	auto* wrapper = static_cast<wl_proxy*>(wl->createWrapper(display));
	wl->setQueue(wrapper, queue);
	wl_proxy* registry =
	    wl->marshal(wrapper, kGetRegistry, wl->registryInterface, wl->version(wrapper), 0, nullptr);
	wl->destroyWrapper(wrapper);
	Globals globals;
	wl->addListener(
	    registry,
	    reinterpret_cast<void (**)(void)>(const_cast<RegistryListener*>(&kRegistryListener)),
	    &globals);
	// The compositor announces its globals before it answers the roundtrip, so `found` is final
	// once this returns.
	wl->roundtrip(display, queue);
	if (globals.found) {
		// The new id in bind has no fixed type, so the interface name and version travel with it:
		// global name, interface name, version, then null for the id libwayland fills in.
		wl_proxy* activation = wl->marshal(registry, kBind, &kActivationInterface, 1, 0,
		                                   globals.name, kActivationInterface.name, 1u, nullptr);
		const QByteArray utf8 = token.toUtf8();
		wl->marshal(activation, kActivate, nullptr, 1, 0, utf8.constData(), surface);
		// The flag frees the client's proxy together with the request, so no separate destroy call
		// follows.
		wl->marshal(activation, kDestroy, nullptr, 1, WL_MARSHAL_FLAG_DESTROY);
	}
	// The listener's data points to `globals` on this stack, so the registry must not outlive the
	// call. The flush sends what is still buffered without waiting for the compositor.
	wl->destroy(registry);
	wl->flush(display);
	wl->destroyQueue(queue);
	return globals.found;
}

} // namespace kit
