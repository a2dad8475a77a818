/*
 * Copies a window's front buffer and painted content, or lends its content widget to a test's
 * callback. Both calls go through one helper that posts a task to the main thread, looks the
 * widget up there and waits with a time limit. Results live in shared storage, so a task that runs
 * after its caller gave up still writes to memory that exists.
 */
#include "DeviceProbe.h"

#include <QPixmap>
#include <QWidget>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>

#include "KitWindowWidget.h"
#include "QtDisplayServer.h"
#include "QtWindowPeer.h"

namespace kit::qt_probe
{

namespace
{

constexpr auto kWait = std::chrono::seconds(10);

// Calls `use` on the main thread with the window's widget (NULL when it has none); false when
// the main thread did not get to it in time.
bool OnWidget(const BMessenger& window, const std::function<void(KitWindowWidget*)>& use)
{
	QtDisplayServer* server = QtDisplayServer::Instance();
	if (server == nullptr)
		return false;
	// A packaged_task can't be copied; the shared_ptr lets the posted closure be copied and keeps
	// the task alive until it has run.
	auto task = std::make_shared<std::packaged_task<void()>>(
	    [server, window, use] { use(dynamic_cast<KitWindowWidget*>(server->WidgetFor(window))); });
	std::future<void> done = task->get_future();
	server->Post([task] { (*task)(); });
	return done.wait_for(kWait) == std::future_status::ready;
}

} // namespace

DeviceContent Content(const BMessenger& window)
{
	auto result = std::make_shared<DeviceContent>();
	bool answered = OnWidget(window, [result](KitWindowWidget* widget) {
		if (widget == nullptr)
			return;
		result->found = true;
		{
			// The lock covers just the deep copy and its ratio, and is released before grab()
			// below runs the widget's painting.
			std::shared_ptr<WindowShared> shared = widget->Shared();
			std::lock_guard<std::mutex> l(shared->lock);
			result->front = shared->front.copy();
			result->frontRatio = shared->frontRatio;
		}
		result->ratio = float(widget->Content()->devicePixelRatioF());
		result->painted = widget->Content()->grab().toImage();
	});
	return answered ? *result : DeviceContent();
}

bool WithContent(const BMessenger& window,
                 const std::function<void(QObject* content, QPointF globalOrigin)>& send)
{
	auto found = std::make_shared<bool>(false);
	bool answered = OnWidget(window, [found, send](KitWindowWidget* widget) {
		if (widget == nullptr)
			return;
		*found = true;
		send(widget->Content(), widget->Content()->mapToGlobal(QPointF(0, 0)));
	});
	return answered && *found;
}

} // namespace kit::qt_probe
