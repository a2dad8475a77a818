// A small program on the kit and the Qt display, for the end-to-end tests: one window with a menu
// bar and a view. "File/Fill Red" (Ctrl+R) draws a red rectangle; "File/Copy Bitmap" (Ctrl+C)
// puts a 16 x 12 green bitmap on the clipboard; every clipboard change that holds a bitmap is
// reported. "File/Move" (Ctrl+M) moves the window by (40, 30), "File/Grow" (Ctrl+G) makes it 40
// wider and 20 higher, "File/Full Screen" (Ctrl+F) makes its frame cover the screen and, chosen
// again, gives it back its frame; after each the window's frame is reported, and so is every
// move and resize, whoever made it. "File/Page Setup…" (Ctrl+U) runs the page setup dialog and
// "File/Print…" (Ctrl+P) the print dialog, then prints the view's (0, 0, 199, 99) at twice its
// size at the printable area's corner. "File/Checker" (Ctrl+K) draws a checker of single pixels,
// 64 x 48, one bitmap pixel per device pixel at whatever device pixel ratio the window has, and
// reports where its left-top pixel lies in the content's device pixels ("checker device X,Y
// 64x48 ratio R"); every change of the ratio is reported too. "File/Save…" (Ctrl+S) opens a save
// panel for a PNG image named "demo.png" in the folder PICTRA_DEMO_FOLDER names and reports the
// name confirmed ("saved NAME"). What happens is appended to the file
// named by PICTRA_DEMO_LOG, one line per event, including what the test waits for on the display
// side: a menu or a dialog shown (its title, then its buttons' labels), a menu hidden, and the red
// rectangle painted and on the X server.
#include <QDialog>
#include <QEvent>
#include <QGuiApplication>
#include <QImage>
#include <QMenu>
#include <QPaintEvent>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QRegion>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "AppDefs.h"
#include "Application.h"
#include "Bitmap.h"
#include "Clipboard.h"
#include "DisplayServer.h"
#include "FilePanel.h"
#include "InterfaceDefs.h"
#include "Menu.h"
#include "MenuBar.h"
#include "MenuItem.h"
#include "Message.h"
#include "OS.h"
#include "Painter.h"
#include "PrintJob.h"
#include "QtDisplay.h"
#include "QtDisplayServer.h"
#include "Screen.h"
#include "View.h"
#include "Window.h"

namespace
{

constexpr uint32 kMsgFillRed = 'fred';
constexpr uint32 kMsgMove = 'move';
constexpr uint32 kMsgGrow = 'grow';
constexpr uint32 kMsgFullScreen = 'full';
constexpr uint32 kMsgPageSetup = 'psup';
constexpr uint32 kMsgPrint = 'prnt';
constexpr uint32 kMsgChecker = 'chek';
constexpr uint32 kMsgSave = 'save';
constexpr uint32 kMsgSaveTo = 'savt';

void Log(const char* format, ...) __attribute__((format(printf, 1, 2)));

void Log(const char* format, ...)
{
	const char* path = getenv("PICTRA_DEMO_LOG");
	FILE* file = path != nullptr ? fopen(path, "a") : stdout;
	if (file == nullptr)
		return;
	va_list args;
	va_start(args, format);
	vfprintf(file, format, args);
	va_end(args);
	fputc('\n', file);
	if (file != stdout)
		fclose(file);
	else
		fflush(file);
}

// The point of the window (its content starts under the menu bar) where the test looks for red.
const QPoint kRedPoint(100, 95);

// Main thread: logs the display events the test synchronises on. "menu-shown" is written once a
// menu's popup is up, so that keys sent after it reach the menu. "painted red" is written once
// the X server holds red at kRedPoint: after every paint of the demo window over that point, the
// pixel is read back with a one-pixel grab, a round trip on Qt's own connection that the server
// answers after every request before it, the backing store's flush included. (On X11 only: a
// Wayland client cannot read the screen back, and the scripts look at the screen themselves.)
class DisplayWatch : public QObject
{
public:
	// Owned by the application, which it watches.
	static void Install() { qApp->installEventFilter(new DisplayWatch(qApp)); }

protected:
	bool eventFilter(QObject* watched, QEvent* event) override
	{
		if (qobject_cast<QMenu*>(watched) != nullptr && !event->spontaneous()) {
			if (event->type() == QEvent::Show)
				QTimer::singleShot(0, this, [] { Log("menu-shown"); });
			else if (event->type() == QEvent::Hide)
				Log("menu-hidden");
		} else if (qobject_cast<QDialog*>(watched) != nullptr && event->type() == QEvent::Show &&
		           !event->spontaneous()) {
			QString title = static_cast<QWidget*>(watched)->windowTitle();
			QStringList buttons;
			for (QPushButton* button : watched->findChildren<QPushButton*>())
				if (button->isVisible())
					buttons << button->text();
			QTimer::singleShot(0, this, [title, buttons] {
				Log("dialog-shown %s", qPrintable(title));
				Log("dialog-buttons %s", qPrintable(buttons.join('|')));
			});
		} else if (event->type() == QEvent::Paint && !fSawRed && !fCheckPending) {
			auto* widget = qobject_cast<QWidget*>(watched);
			QWidget* window = widget != nullptr ? widget->window() : nullptr;
			if (window != nullptr && window->windowTitle() == "Kit Demo" &&
			    static_cast<QPaintEvent*>(event)->region().contains(
			        widget->mapFrom(window, kRedPoint))) {
				// Checked after this event, when the paint and its flush are done.
				fCheckPending = true;
				QPointer<QWidget> target = window;
				QTimer::singleShot(0, this, [this, target] { Check(target); });
			}
		}
		return false;
	}

private:
	explicit DisplayWatch(QObject* parent) : QObject(parent) {}

	void Check(const QPointer<QWidget>& window)
	{
		fCheckPending = false;
		if (window == nullptr || window->screen() == nullptr)
			return;
		QImage grab = window->screen()
		                  ->grabWindow(window->winId(), kRedPoint.x(), kRedPoint.y(), 1, 1)
		                  .toImage();
		if (!grab.isNull() && grab.pixelColor(0, 0) == QColor(255, 0, 0)) {
			fSawRed = true;
			Log("painted red");
		}
	}

	bool fSawRed = false;
	bool fCheckPending = false;
};

class DemoView : public BView
{
public:
	static constexpr int32 kCheckerWidth = 64, kCheckerHeight = 48;

	explicit DemoView(BRect frame)
	    : BView(frame, "demo", B_FOLLOW_ALL, B_WILL_DRAW),
	      fChecker(BRect(0, 0, kCheckerWidth - 1, kCheckerHeight - 1), B_RGB32)
	{
		SetViewColor(B_TRANSPARENT_COLOR);
		for (int32 y = 0; y < kCheckerHeight; y++)
			for (int32 x = 0; x < kCheckerWidth; x++) {
				uint8* p =
				    static_cast<uint8*>(fChecker.Bits()) + y * fChecker.BytesPerRow() + x * 4;
				p[0] = p[1] = p[2] = (x + y) % 2 == 0 ? 0 : 255;
				p[3] = 255;
			}
	}
	void Draw(BRect) override
	{
		SetHighColor(0, 128, 255);
		FillRect(Bounds());
		if (red) {
			SetHighColor(255, 0, 0);
			FillRect(BRect(50, 50, 149, 99));
		}
		if (checker) {
			// At the view's unit (20, 30), its size in device pixels divided by the ratio.
			const float ratio = Window()->DevicePixelRatio();
			DrawBitmap(
			    &fChecker, fChecker.Bounds(),
			    BRect(20, 30, 20 + kCheckerWidth / ratio - 1, 30 + kCheckerHeight / ratio - 1));
			BPoint corner = ConvertToWindow(BPoint(20, 30));
			clipping_rect device = kit::Painter::DeviceRect(
			    {int32(corner.x), int32(corner.y), int32(corner.x), int32(corner.y)}, ratio);
			Log("checker device %d,%d %dx%d ratio %g", int(device.left), int(device.top),
			    int(kCheckerWidth), int(kCheckerHeight), double(ratio));
		}
	}
	bool red = false;
	bool checker = false;

private:
	BBitmap fChecker;
};

class DemoWindow : public BWindow
{
public:
	DemoWindow() : BWindow(BRect(100, 100, 419, 339), "Kit Demo", B_DOCUMENT_WINDOW, 0)
	{
		auto* bar = new BMenuBar(BRect(0, 0, Bounds().right, 20), "menu_bar");
		auto* file = new BMenu("File");
		file->AddItem(new BMenuItem("Fill Red", new BMessage(kMsgFillRed), 'R'));
		file->AddItem(new BMenuItem("Copy Bitmap", new BMessage(B_COPY), 'C'));
		file->AddItem(new BMenuItem("Move", new BMessage(kMsgMove), 'M'));
		file->AddItem(new BMenuItem("Grow", new BMessage(kMsgGrow), 'G'));
		file->AddItem(new BMenuItem("Full Screen", new BMessage(kMsgFullScreen), 'F'));
		file->AddItem(new BMenuItem("Checker", new BMessage(kMsgChecker), 'K'));
		file->AddItem(new BMenuItem("Save\xE2\x80\xA6", new BMessage(kMsgSave), 'S'));
		file->AddSeparatorItem();
		file->AddItem(new BMenuItem("Page Setup\xE2\x80\xA6", new BMessage(kMsgPageSetup), 'U'));
		file->AddItem(new BMenuItem("Print\xE2\x80\xA6", new BMessage(kMsgPrint), 'P'));
		file->AddSeparatorItem();
		auto* quit = new BMenuItem("Quit", new BMessage(B_QUIT_REQUESTED), 'Q');
		quit->SetTarget(be_app);
		file->AddItem(quit);
		bar->AddItem(file);
		AddChild(bar);
		fView = new DemoView(BRect(0, 21, Bounds().right, Bounds().bottom));
		AddChild(fView);
	}
	void MessageReceived(BMessage* message) override
	{
		switch (message->what) {
		case kMsgFillRed:
			fView->red = true;
			fView->Invalidate();
			Log("fill-red on-window-thread=%d", Thread() == find_thread(nullptr) ? 1 : 0);
			break;
		case B_COPY:
			Copy();
			break;
		case kMsgChecker:
			fView->checker = true;
			fView->Invalidate();
			break;
		case kMsgMove:
			MoveBy(40, 30);
			LogFrame();
			break;
		case kMsgGrow:
			ResizeBy(40, 20);
			LogFrame();
			break;
		case kMsgFullScreen:
			ToggleFullScreen();
			LogFrame();
			break;
		case B_CLIPBOARD_CHANGED:
			Pasted();
			break;
		case kMsgPageSetup:
			PageSetup();
			break;
		case kMsgSave:
			Save();
			break;
		case kMsgSaveTo: {
			const char* name = "";
			message->FindString("name", &name);
			Log("saved %s", name);
			break;
		}
		case B_CANCEL:
			fSavePanel.reset();
			break;
		case kMsgPrint:
			Print();
			break;
		default:
			BWindow::MessageReceived(message);
		}
	}
	bool QuitRequested() override
	{
		be_app->PostMessage(B_QUIT_REQUESTED);
		return true;
	}
	void FrameMoved(BPoint where) override { Log("moved %g,%g", where.x, where.y); }
	void FrameResized(float width, float height) override { Log("resized %g,%g", width, height); }
	void DevicePixelRatioChanged(float ratio) override { Log("ratio %g", double(ratio)); }

private:
	void LogFrame()
	{
		BRect f = Frame();
		Log("frame %g,%g,%g,%g full=%d", f.left, f.top, f.right, f.bottom, fFull ? 1 : 0);
	}
	// Full screen the kit's way: a frame that covers the screen. Going back, the size comes first,
	// so that the window is never screen-sized off the full-screen state.
	void ToggleFullScreen()
	{
		if (!fFull) {
			fSaved = Frame();
			BRect screen = BScreen(this).Frame();
			MoveTo(screen.LeftTop());
			ResizeTo(screen.Width(), screen.Height());
		} else {
			ResizeTo(fSaved.Width(), fSaved.Height());
			MoveTo(fSaved.LeftTop());
		}
		fFull = !fFull;
	}

	void Copy()
	{
		BBitmap bitmap(BRect(0, 0, 15, 11), B_RGB32);
		auto* bits = static_cast<uint8*>(bitmap.Bits());
		for (int32 y = 0; y < bitmap.Height(); y++)
			for (int32 x = 0; x < bitmap.Width(); x++) {
				uint8* p = bits + y * bitmap.BytesPerRow() + x * 4;
				p[0] = 0;
				p[1] = 200;
				p[2] = 0;
				p[3] = 255;
			}
		if (!be_clipboard->Lock())
			return;
		be_clipboard->Clear();
		status_t result = bitmap.Archive(be_clipboard->Data(), true);
		if (result == B_OK)
			result = be_clipboard->Commit();
		be_clipboard->Unlock();
		Log("copied status=%d", int(result));
	}
	void Pasted()
	{
		if (!be_clipboard->Lock())
			return;
		BMessage* data = be_clipboard->Data();
		const char* cls = nullptr;
		if (data != nullptr && data->FindString("class", &cls) == B_OK &&
		    strcmp(cls, "BBitmap") == 0) {
			BBitmap bitmap(data);
			if (bitmap.IsValid()) {
				const uint8* p = static_cast<const uint8*>(bitmap.Bits());
				Log("clipboard bitmap %dx%d first=%d,%d,%d", int(bitmap.Width()),
				    int(bitmap.Height()), p[2], p[1], p[0]);
			}
		}
		be_clipboard->Unlock();
	}

	void Save()
	{
		if (fSavePanel)
			return;
		fSavePanel = std::make_unique<BFilePanel>(B_SAVE_PANEL, new BMessenger(this), nullptr, 0,
		                                          false, new BMessage(kMsgSaveTo));
		if (const char* folder = getenv("PICTRA_DEMO_FOLDER"))
			fSavePanel->SetPanelDirectory(folder);
		fSavePanel->SetSaveText("demo.png");
		fSavePanel->SetSaveType("image/png");
		fSavePanel->Show();
	}
	void PageSetup()
	{
		BPrintJob job("Kit Demo");
		if (fPrintSettings)
			job.SetSettings(new BMessage(*fPrintSettings));
		status_t status = job.ConfigPage();
		if (status == B_OK)
			fPrintSettings.reset(job.Settings());
		BRect paper = job.PaperRect();
		Log("page-setup status=%d paper=%gx%g", int(status), paper.Width() + 1, paper.Height() + 1);
	}
	void Print()
	{
		BPrintJob job("Kit Demo");
		if (fPrintSettings)
			job.SetSettings(new BMessage(*fPrintSettings));
		status_t status = job.ConfigJob();
		Log("print-dialog status=%d", int(status));
		if (status != B_OK)
			return;
		BRect printable = job.PrintableRect();
		job.BeginJob();
		fView->SetScale(2);
		job.DrawView(fView, BRect(0, 0, 199, 99), printable.LeftTop());
		fView->SetScale(1);
		job.SpoolPage();
		job.CommitJob();
		Log("printed ok=%d at=%g,%g", job.CanContinue() ? 1 : 0, printable.left, printable.top);
	}

	DemoView* fView;
	BRect fSaved;
	bool fFull = false;
	std::unique_ptr<BMessage> fPrintSettings;
	std::unique_ptr<BFilePanel> fSavePanel;
};

class DemoApp : public BApplication
{
public:
	DemoApp() : BApplication("application/x-vnd.pictra-kit-demo") {}
	void ReadyToRun() override
	{
		kit::QtDisplayServer::Instance()->Post([] { DisplayWatch::Install(); });
		auto* window = new DemoWindow();
		be_clipboard->StartWatching(BMessenger(window));
		window->Show();
		Log("ready");
	}
};

} // namespace

int main(int argc, char** argv)
{
	kit::SetDesktopEntry("org.pictra.KitDemo");
	DisplayServer::Install(kit::QtDisplay());
	DemoApp app;
	app.SetArgs(argc, argv);
	app.Run();
	Log("quit");
	return 0;
}
