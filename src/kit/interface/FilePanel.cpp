/*
 * Shows an open or save panel through the display server and turns the outcome into messages to a
 * target. The settings live in a PanelCore shared by the panel, its hidden window and the server's
 * callback. Show copies them into parameters, and the callback ends in Finished, which sends the
 * confirmed choice and then B_CANCEL. Each Show raises a generation number, by which a result from
 * an earlier showing is recognised and dropped. The core's mutex is released before calls to the
 * server, the window or the target.
 */
#include "FilePanel.h"

#include <QMimeDatabase>
#include <mutex>

#include "AppDefs.h"
#include "Application.h"
#include "Catalog.h"
#include "DisplayServer.h"
#include "Message.h"
#include "Window.h"

namespace kit
{

// What the panel and the display's callback share; the callback may outlive the panel.
struct PanelCore {
	std::mutex mutex; // leaf
	file_panel_mode mode = B_OPEN_PANEL;
	bool allowMultiple = true;
	bool directoriesOnly = false;
	BMessenger target;
	// Null means the default command for the mode, which Finished fills in.
	std::unique_ptr<BMessage> message;
	std::string directory;
	std::string saveName;
	std::string saveType;
	bool showing = false;
	// Stays -1 until ShowPanel has returned, and Finished resets it; Hide asks the server only
	// when it is not negative.
	int32 serverId = -1;
	int32 generation = 0;
	// Not owned: the window clears this itself when it is destroyed.
	BWindow* window = nullptr;
};

} // namespace kit

namespace
{

const char* PanelTitle(bool save)
{
	return save ? kit::Translate("Save") : kit::Translate("Open");
}

// The name a save panel suggests for `name` saved as `type`: an extension of the type stays, an
// extension of another type gives way to the type's preferred one, and a name without a known
// extension gets it. *suffix is the preferred extension ("" for a type the database does not
// know, which leaves the name as it is).
std::string SuggestedName(const std::string& name, const std::string& type, std::string* suffix)
{
	suffix->clear();
	if (type.empty())
		return name;
	QMimeDatabase database;
	const QMimeType known = database.mimeTypeForName(QString::fromStdString(type));
	if (!known.isValid() || known.preferredSuffix().isEmpty())
		return name;
	*suffix = known.preferredSuffix().toStdString();
	// The suffix is already set here, so an empty name stays empty but the panel still learns the
	// default extension.
	if (name.empty())
		return name;
	QString suggested = QString::fromStdString(name);
	const QString own = database.suffixForFileName(suggested);
	if (!own.isEmpty() && known.suffixes().contains(own, Qt::CaseInsensitive))
		return name;
	// The + 1 takes the dot as well: "photo.jpg" saved as image/png loses 4 characters and becomes
	// "photo.png".
	if (!own.isEmpty())
		suggested.chop(own.size() + 1);
	return (suggested + '.' + known.preferredSuffix()).toStdString();
}

// The panel's own window: hidden, running so that messages to every window reach it, and it
// tells the panel when the application closes it.
class PanelWindow : public BWindow
{
public:
	explicit PanelWindow(std::shared_ptr<kit::PanelCore> core, bool save)
	    : BWindow(BRect(100, 100, 600, 450), PanelTitle(save), B_TITLED_WINDOW_LOOK,
	              B_NORMAL_WINDOW_FEEL, 0, NoPeer{}),
	      fCore(std::move(core))
	{
	}
	// Takes the core's mutex, which is not recursive, so nobody may destroy the window while
	// holding it.
	~PanelWindow() override
	{
		std::lock_guard<std::mutex> lock(fCore->mutex);
		if (fCore->window == this)
			fCore->window = nullptr;
	}
	void MessageReceived(BMessage* message) override {}

private:
	std::shared_ptr<kit::PanelCore> fCore;
};

void Finished(const std::shared_ptr<kit::PanelCore>& core, int32 generation,
              const kit::PanelResult& result)
{
	BMessenger target;
	BMessage message;
	file_panel_mode mode;
	{
		std::lock_guard<std::mutex> lock(core->mutex);
		// After a Show, a Hide and another Show, a late result of the first carries generation 1
		// while the core is at 2, and is ignored. Clearing showing below also means that one
		// showing is reported at most once.
		if (!core->showing || core->generation != generation)
			return;
		core->showing = false;
		core->serverId = -1;
		target = core->target;
		mode = core->mode;
		// Works on a copy, so the stored message does not gather refs from one showing to the
		// next.
		if (core->message)
			message = *core->message;
		else
			message.what =
			    mode == B_OPEN_PANEL ? uint32(B_REFS_RECEIVED) : uint32(B_SAVE_REQUESTED);
		if (result.confirmed && mode == B_SAVE_PANEL && !result.directory.empty())
			core->directory = result.directory;
	}
	uint32 what = message.what;
	if (result.confirmed) {
		if (mode == B_OPEN_PANEL) {
			for (const entry_ref& ref : result.refs)
				message.AddRef("refs", &ref);
			// A confirmed open panel without refs sends no refs message, only the B_CANCEL below.
			if (!result.refs.empty())
				target.SendMessage(&message);
		} else {
			entry_ref directory(result.directory.c_str(), nullptr);
			std::string path = result.directory;
			// The ref names the folder as an entry in its parent: "/home/docs" becomes "/home"
			// plus "docs", and "/docs" becomes "/" plus "docs". A lone "/" or a path without a
			// slash gives the root.
			size_t slash = path.find_last_of('/');
			if (slash != std::string::npos && path.size() > 1)
				directory = entry_ref(slash == 0 ? "/" : path.substr(0, slash).c_str(),
				                      path.substr(slash + 1).c_str());
			else
				directory = entry_ref("/", nullptr);
			message.AddRef("directory", &directory);
			message.AddString("name", result.name.c_str());
			target.SendMessage(&message);
		}
	}
	// Goes out after a confirmed choice too, behind its message; old_what carries the command the
	// panel was set up with.
	BMessage cancel(B_CANCEL);
	cancel.AddInt32("old_what", int32(what));
	target.SendMessage(&cancel);
}

} // namespace

BFilePanel::BFilePanel(file_panel_mode mode, BMessenger* target, const entry_ref* directory,
                       uint32 nodeFlavors, bool allowMultipleSelection, BMessage* message,
                       BRefFilter* filter, bool modal, bool hideWhenDone)
    : fCore(std::make_shared<kit::PanelCore>())
{
	fCore->mode = mode;
	fCore->allowMultiple = allowMultipleSelection;
	// Only this exact flavor limits the panel to folders; combined with others it does not.
	fCore->directoriesOnly = nodeFlavors == B_DIRECTORY_NODE;
	// Both are the panel's from here on.
	std::unique_ptr<BMessenger> givenTarget(target);
	fCore->target = givenTarget != nullptr ? *givenTarget : be_app_messenger;
	fCore->message.reset(message);
	if (directory != nullptr)
		fCore->directory = directory->path();
	auto* window = new PanelWindow(fCore, mode == B_SAVE_PANEL);
	// Must be set before Run: once running, the window may be closed, and its destructor can clear
	// only a pointer that is already there.
	fCore->window = window;
	window->Run();
}

BFilePanel::~BFilePanel()
{
	Hide();
	BWindow* window;
	{
		// The pointer is copied and the mutex released first, because quitting the window leads to
		// its destructor, which takes the same mutex.
		std::lock_guard<std::mutex> lock(fCore->mutex);
		window = fCore->window;
	}
	if (window != nullptr && window->Lock())
		window->Quit();
}

void BFilePanel::Show()
{
	DisplayServer* server = DisplayServer::Current();
	if (server == nullptr)
		return;
	kit::PanelParams params;
	int32 generation;
	{
		std::lock_guard<std::mutex> lock(fCore->mutex);
		if (fCore->showing)
			return;
		// Set before the server is called, so that a result arriving before ShowPanel returns is
		// still accepted by Finished.
		fCore->showing = true;
		generation = ++fCore->generation;
		params.mode = fCore->mode == B_SAVE_PANEL ? kit::kSavePanel : kit::kOpenPanel;
		params.allowMultiple = fCore->allowMultiple;
		params.directoriesOnly = fCore->directoriesOnly;
		params.directory = fCore->directory;
		params.saveType = fCore->saveType;
		params.saveName = fCore->saveName;
	}
	// Outside the leaf lock: the catalogue and the type database have locks of their own.
	params.title = PanelTitle(params.mode == kit::kSavePanel);
	params.saveName = SuggestedName(params.saveName, params.saveType, &params.defaultSuffix);
	// The callback holds the core, not the panel, so it stays valid if the panel is deleted first.
	std::shared_ptr<kit::PanelCore> core = fCore;
	int32 id = server->ShowPanel(params, [core, generation](const kit::PanelResult& result) {
		Finished(core, generation, result);
	});
	std::lock_guard<std::mutex> lock(fCore->mutex);
	// The panel may already have finished, or been shown again, by now; storing the id then would
	// tie the core to the wrong showing.
	if (fCore->showing && fCore->generation == generation)
		fCore->serverId = id;
}

void BFilePanel::Hide()
{
	int32 id;
	{
		std::lock_guard<std::mutex> lock(fCore->mutex);
		if (!fCore->showing)
			return;
		id = fCore->serverId;
	}
	if (DisplayServer* server = DisplayServer::Current(); server != nullptr && id >= 0)
		server->HidePanel(id);
	WasHidden();
}

bool BFilePanel::IsShowing() const
{
	std::lock_guard<std::mutex> lock(fCore->mutex);
	return fCore->showing;
}

BWindow* BFilePanel::Window() const
{
	std::lock_guard<std::mutex> lock(fCore->mutex);
	return fCore->window;
}

// Finished reads the target when the result arrives, so a change also applies to a panel already
// on screen.
void BFilePanel::SetTarget(const BMessenger& target)
{
	std::lock_guard<std::mutex> lock(fCore->mutex);
	fCore->target = target;
}

BMessenger BFilePanel::Messenger() const
{
	std::lock_guard<std::mutex> lock(fCore->mutex);
	return fCore->target;
}

// Takes ownership of the message and deletes the previous one; null brings back the default
// command.
void BFilePanel::SetMessage(BMessage* message)
{
	std::unique_ptr<BMessage> given(message);
	std::lock_guard<std::mutex> lock(fCore->mutex);
	fCore->message = std::move(given);
}

// Read at the next Show; a panel already on screen is not told.
void BFilePanel::SetPanelDirectory(const entry_ref* directory)
{
	if (directory == nullptr)
		return;
	std::lock_guard<std::mutex> lock(fCore->mutex);
	fCore->directory = directory->path();
}

void BFilePanel::SetPanelDirectory(const char* path)
{
	if (path == nullptr)
		return;
	std::lock_guard<std::mutex> lock(fCore->mutex);
	fCore->directory = path;
}

void BFilePanel::GetPanelDirectory(entry_ref* directory) const
{
	if (directory == nullptr)
		return;
	std::lock_guard<std::mutex> lock(fCore->mutex);
	const std::string& path = fCore->directory;
	// Same split as in Finished: "/home/docs" gives "/home" plus "docs".
	size_t slash = path.find_last_of('/');
	if (slash == std::string::npos || path.size() <= 1)
		*directory = entry_ref("/", nullptr);
	else
		*directory = entry_ref(slash == 0 ? "/" : path.substr(0, slash).c_str(),
		                       path.substr(slash + 1).c_str());
}

// Kept as given. Show fits the extension to the type, so this and SetSaveType may be called in
// either order.
void BFilePanel::SetSaveText(const char* text)
{
	std::lock_guard<std::mutex> lock(fCore->mutex);
	fCore->saveName = text != nullptr ? text : "";
}

void BFilePanel::SetSaveType(const char* mimeType)
{
	std::lock_guard<std::mutex> lock(fCore->mutex);
	fCore->saveType = mimeType != nullptr ? mimeType : "";
}

file_panel_mode BFilePanel::PanelMode() const
{
	std::lock_guard<std::mutex> lock(fCore->mutex);
	return fCore->mode;
}
