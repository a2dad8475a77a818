#include "QtProbe.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <functional>
#include <future>

#include "KitWindowWidget.h"
#include "QtDisplayServer.h"
#include "QtWindowPeer.h"

namespace kit::qt_probe
{

namespace
{

// Runs `work` on the main thread and waits for it (at most a second).
bool OnMain(std::function<void()> work)
{
	QtDisplayServer* server = QtDisplayServer::Instance();
	if (server == nullptr)
		return false;
	auto done = std::make_shared<std::promise<void>>();
	std::future<void> finished = done->get_future();
	server->Post([work, done] {
		work();
		done->set_value();
	});
	return finished.wait_for(std::chrono::seconds(1)) == std::future_status::ready;
}

KitWindowWidget* Find(const char* title)
{
	for (QWidget* widget : QApplication::topLevelWidgets()) {
		auto* window = dynamic_cast<KitWindowWidget*>(widget);
		if (window != nullptr && window->windowTitle() == QString::fromUtf8(title))
			return window;
	}
	return nullptr;
}

void Collect(QMenu* menu, const std::string& prefix, QWidget* window, std::vector<Action>* out)
{
	for (QAction* action : menu->actions()) {
		if (action->isSeparator())
			continue;
		std::string label = action->text().remove('&').toStdString();
		std::string path = prefix + "/" + label;
		if (action->menu() != nullptr) {
			Collect(action->menu(), path, window, out);
			continue;
		}
		Action a;
		a.path = path;
		a.shortcut = action->shortcut().toString(QKeySequence::PortableText).toStdString();
		a.enabled = action->isEnabled();
		a.checked = action->isChecked();
		a.inWindow = window->actions().contains(action);
		out->push_back(a);
	}
}

QAction* FindAction(QMenu* menu, const std::string& prefix, const std::string& path)
{
	for (QAction* action : menu->actions()) {
		std::string here = prefix + "/" + action->text().remove('&').toStdString();
		if (action->menu() != nullptr) {
			if (QAction* found = FindAction(action->menu(), here, path))
				return found;
		} else if (here == path) {
			return action;
		}
	}
	return nullptr;
}

} // namespace

Window Query(const char* title, int32 pixelX, int32 pixelY)
{
	Window result;
	OnMain([&] {
		KitWindowWidget* window = Find(title);
		if (window == nullptr)
			return;
		result.found = true;
		result.visible = window->isVisible();
		result.fullScreen = (window->windowState() & Qt::WindowFullScreen) != 0;
		for (QMenuBar* bar : window->findChildren<QMenuBar*>())
			for (QAction* top : bar->actions())
				if (top->menu() != nullptr)
					Collect(top->menu(), top->text().remove('&').toStdString(), window,
					        &result.actions);
		for (QScrollBar* bar : window->findChildren<QScrollBar*>())
			result.scrollBarValues.push_back(bar->value());
		for (QLineEdit* edit : window->findChildren<QLineEdit*>())
			result.texts.push_back(edit->text().toStdString());
		for (QRadioButton* radio : window->findChildren<QRadioButton*>())
			result.radioChecked.push_back(radio->isChecked());
		std::shared_ptr<WindowShared> shared = window->Shared();
		std::lock_guard<std::mutex> l(shared->lock);
		result.width = shared->front.width();
		result.height = shared->front.height();
		if (pixelX >= 0 && pixelY >= 0 && pixelX < result.width && pixelY < result.height)
			result.pixel = shared->front.pixel(pixelX, pixelY);
	});
	return result;
}

bool Trigger(const char* title, const char* path)
{
	bool done = false;
	OnMain([&] {
		KitWindowWidget* window = Find(title);
		if (window == nullptr)
			return;
		for (QMenuBar* bar : window->findChildren<QMenuBar*>())
			for (QAction* top : bar->actions())
				if (top->menu() != nullptr) {
					QAction* action =
					    FindAction(top->menu(), top->text().remove('&').toStdString(), path);
					if (action != nullptr && action->isEnabled()) {
						action->trigger();
						done = true;
						return;
					}
				}
	});
	return done;
}

bool SetScrollBar(const char* title, int32 index, int32 value)
{
	bool done = false;
	OnMain([&] {
		KitWindowWidget* window = Find(title);
		if (window == nullptr)
			return;
		QList<QScrollBar*> bars = window->findChildren<QScrollBar*>();
		if (index < 0 || index >= bars.size())
			return;
		bars[index]->setValue(value);
		done = true;
	});
	return done;
}

bool Type(const char* title, int32 index, const char* text)
{
	bool done = false;
	OnMain([&] {
		KitWindowWidget* window = Find(title);
		if (window == nullptr)
			return;
		QList<QLineEdit*> edits = window->findChildren<QLineEdit*>();
		if (index < 0 || index >= edits.size())
			return;
		for (QChar c : QString::fromUtf8(text)) {
			QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
			QCoreApplication::sendEvent(edits[index], &press);
		}
		done = true;
	});
	return done;
}

bool Close(const char* title)
{
	bool done = false;
	OnMain([&] {
		KitWindowWidget* window = Find(title);
		if (window == nullptr)
			return;
		window->close();
		done = true;
	});
	return done;
}

Alert FindAlert()
{
	Alert result;
	OnMain([&] {
		for (QWidget* widget : QApplication::topLevelWidgets()) {
			auto* box = qobject_cast<QMessageBox*>(widget);
			if (box == nullptr || !box->isVisible())
				continue;
			result.found = true;
			result.title = box->windowTitle().toStdString();
			result.text = box->text().toStdString();
			for (QAbstractButton* button : box->buttons())
				result.buttons.push_back(button->text().toStdString());
			result.windowModal = box->windowModality() == Qt::WindowModal;
			return;
		}
	});
	return result;
}

bool PressAlertButton(int32 index)
{
	bool done = false;
	OnMain([&] {
		for (QWidget* widget : QApplication::topLevelWidgets()) {
			auto* box = qobject_cast<QMessageBox*>(widget);
			if (box == nullptr || !box->isVisible())
				continue;
			QList<QAbstractButton*> buttons = box->buttons();
			if (index < 0 || index >= buttons.size())
				return;
			buttons[index]->click();
			done = true;
			return;
		}
	});
	return done;
}

bool AnswerFileDialog(const char* path, bool* saveDialog)
{
	bool done = false;
	OnMain([&] {
		for (QWidget* widget : QApplication::topLevelWidgets()) {
			auto* dialog = qobject_cast<QFileDialog*>(widget);
			if (dialog == nullptr || !dialog->isVisible())
				continue;
			if (saveDialog != nullptr)
				*saveDialog = dialog->acceptMode() == QFileDialog::AcceptSave;
			if (path == nullptr) {
				dialog->reject();
			} else {
				QFileInfo info(QString::fromUtf8(path));
				dialog->setDirectory(info.absolutePath());
				dialog->selectFile(info.fileName());
				static_cast<QDialog*>(dialog)->accept(); // as the dialog's own button would
			}
			done = true;
			return;
		}
	});
	return done;
}

namespace
{

QDialog* OpenPrintDialog(bool* pageSetup)
{
	for (QWidget* widget : QApplication::topLevelWidgets()) {
		auto* dialog = qobject_cast<QDialog*>(widget);
		if (dialog == nullptr || !dialog->isVisible())
			continue;
		bool setup = dialog->inherits("QPageSetupDialog") ||
		             dialog->objectName() == QLatin1String("pdf_page_setup");
		if (setup || dialog->inherits("QPrintDialog")) {
			if (pageSetup != nullptr)
				*pageSetup = setup;
			return dialog;
		}
	}
	return nullptr;
}

} // namespace

PrintDialog FindPrintDialog()
{
	PrintDialog result;
	OnMain([&] {
		QDialog* dialog = OpenPrintDialog(&result.pageSetup);
		if (dialog == nullptr)
			return;
		result.found = true;
		result.windowModal = dialog->windowModality() == Qt::WindowModal;
	});
	return result;
}

bool AcceptPageSetup(const char* paper, bool landscape)
{
	bool done = false;
	OnMain([&] {
		bool setup = false;
		QDialog* dialog = OpenPrintDialog(&setup);
		if (dialog == nullptr || !setup)
			return;
		// Qt's dialog names its paper list "pageSizeCombo", the kit's "paper".
		auto* sizes = dialog->findChild<QComboBox*>("pageSizeCombo");
		if (sizes == nullptr)
			sizes = dialog->findChild<QComboBox*>("paper");
		if (paper != nullptr) {
			int index = sizes != nullptr
			                ? sizes->findText(QString::fromUtf8(paper), Qt::MatchStartsWith)
			                : -1;
			if (index < 0)
				return;
			sizes->setCurrentIndex(index);
		}
		auto* orientation = dialog->findChild<QRadioButton*>(landscape ? "landscape" : "portrait");
		if (orientation == nullptr)
			return;
		orientation->setChecked(true);
		dialog->accept();
		done = true;
	});
	return done;
}

bool AcceptPrintDialog(const char* pdfPath)
{
	bool done = false;
	OnMain([&] {
		bool setup = true;
		QDialog* dialog = OpenPrintDialog(&setup);
		if (dialog == nullptr || setup)
			return;
		if (pdfPath != nullptr) {
			auto* printers = dialog->findChild<QComboBox*>("printers");
			auto* file = dialog->findChild<QLineEdit*>("filename");
			if (printers == nullptr || file == nullptr)
				return;
			// Qt lists the PDF file as the last choice.
			printers->setCurrentIndex(printers->count() - 1);
			file->setText(QString::fromUtf8(pdfPath));
		}
		dialog->accept();
		done = true;
	});
	return done;
}

bool RejectPrintDialog()
{
	bool done = false;
	OnMain([&] {
		QDialog* dialog = OpenPrintDialog(nullptr);
		if (dialog == nullptr)
			return;
		dialog->reject();
		done = true;
	});
	return done;
}

} // namespace kit::qt_probe
