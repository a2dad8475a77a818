// The save panel with a type: the name it suggests carries the type's extension, the dialog starts
// in the panel's folder, lists the type's files and adds the type's extension to a name typed
// without one, and asks about replacing a file by the name with that extension.
#include <gtest/gtest.h>

#include <QtWidgets/QApplication>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "../interface/Recording.h"
#include "AppDefs.h"
#include "FilePanel.h"
#include "HeadlessApp.h"
#include "Message.h"
#include "QtProbe.h"
#include "QtRun.h"
#include "TestUtil.h"

using pictra_test::HeadlessApp;

namespace
{

// What the panel hands the display for a suggested name saved as a type.
struct Suggestion {
	const char* name;
	const char* type;
	const char* shown;  // the name the dialog starts with
	const char* suffix; // the extension a typed name without one gets
};

} // namespace

TEST(SaveDialog, TheSuggestedNameCarriesTheTypesExtension)
{
	const Suggestion cases[] = {
	    {"photo.png", "image/jpeg", "photo.jpg", "jpg"},          // another type's extension goes
	    {"photo.JPEG", "image/jpeg", "photo.JPEG", "jpg"},        // one of the type's stays
	    {"photo", "image/png", "photo.png", "png"},               // none: the type's is added
	    {"notes.2024", "image/png", "notes.2024.png", "png"},     // not an extension of any type
	    {"backup.tar.gz", "image/tiff", "backup.tif", "tif"},     // a compound one goes whole
	    {"photo.png", "image/x-unknown-to-all", "photo.png", ""}, // a type nobody knows
	    {"photo.png", "", "photo.png", ""},                       // no type
	    {"", "image/png", "", "png"},                             // no name: nothing to suggest
	};
	auto app = std::make_unique<HeadlessApp>();
	for (const Suggestion& c : cases) {
		SCOPED_TRACE(std::string(c.name) + " as " + c.type);
		size_t before = app->Driver().Panels().size();
		BFilePanel panel(B_SAVE_PANEL);
		panel.SetPanelDirectory("/tmp/pictures");
		panel.SetSaveText(c.name);
		panel.SetSaveType(c.type);
		panel.Show();
		ASSERT_TRUE(
		    HeadlessDriver::WaitFor([&] { return app->Driver().Panels().size() > before; }));
		const kit::PanelParams params = app->Driver().Panels().back().params;
		EXPECT_EQ(params.directory, "/tmp/pictures");
		EXPECT_EQ(params.saveName, c.shown);
		EXPECT_EQ(params.defaultSuffix, c.suffix);
		EXPECT_EQ(params.saveType, c.type);
		kit::PanelResult cancelled;
		app->Driver().AnswerPanel(cancelled);
	}
	app.reset();
	// The headless display's Qt application goes too: the Qt display makes its own.
	HeadlessServer::ReleaseGuiApplication();
}

namespace
{

// The save dialog the display shows, as the user sees it.
struct Shown {
	bool found = false;
	std::string directory;
	std::string selected;
	std::string nameFilter; // the one selected
	int filters = 0;
	std::string suffix;
};

QFileDialog* OpenDialog()
{
	for (QWidget* widget : QApplication::topLevelWidgets())
		if (auto* dialog = qobject_cast<QFileDialog*>(widget);
		    dialog != nullptr && dialog->isVisible())
			return dialog;
	return nullptr;
}

Shown Look()
{
	Shown shown;
	kit::qt_probe::OnMain([&shown] {
		QFileDialog* dialog = OpenDialog();
		if (dialog == nullptr)
			return;
		shown.found = true;
		shown.directory = dialog->directory().absolutePath().toStdString();
		if (!dialog->selectedFiles().isEmpty())
			shown.selected = dialog->selectedFiles().first().toStdString();
		shown.nameFilter = dialog->selectedNameFilter().toStdString();
		shown.filters = int(dialog->nameFilters().size());
		shown.suffix = dialog->defaultSuffix().toStdString();
	});
	return shown;
}

// Types `name` into the open dialog's name field and presses its Save button, as the user does
// (on the loop's next turn: the dialog may ask a question of its own, modal, first).
bool TypeAndSave(const std::string& name)
{
	bool typed = false;
	kit::qt_probe::OnMain([&] {
		QFileDialog* dialog = OpenDialog();
		auto* field = dialog != nullptr ? dialog->findChild<QLineEdit*>("fileNameEdit") : nullptr;
		if (field == nullptr)
			return;
		field->setText(QString::fromStdString(name));
		typed = true;
		QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
	});
	return typed;
}

// The question the dialog asks before replacing a file: its text, and the answer Yes.
std::string AnswerReplaceQuestion()
{
	std::string text;
	kit::qt_probe::OnMain([&text] {
		for (QWidget* widget : QApplication::topLevelWidgets()) {
			auto* box = qobject_cast<QMessageBox*>(widget);
			if (box == nullptr || !box->isVisible())
				continue;
			text = box->text().toStdString();
			if (QAbstractButton* yes = box->button(QMessageBox::Yes))
				yes->click();
		}
	});
	return text;
}

} // namespace

TEST(SaveDialog, StartsInTheFolderWithTheNameAndAddsTheExtensionBeforeAskingToReplace)
{
	SKIP_QT_PAINTING_UNDER_TSAN();
	namespace fs = std::filesystem;
	const fs::path folder = pictra_test::MakeScratchDir("save-dialog");
	std::ofstream(folder / "out2.jpg") << "an older file";
	pictra_test::RunOnQt([&](BApplication*, DisplayServer*) {
		Record record;
		auto* target = new RecordingLooper(&record);
		target->Run();
		BFilePanel panel(B_SAVE_PANEL, new BMessenger(target), nullptr, 0, false,
		                 new BMessage('mFSP'));
		panel.SetPanelDirectory(folder.c_str());
		panel.SetSaveText("plasma.png");
		panel.SetSaveType("image/jpeg");
		panel.Show();
		ASSERT_TRUE(pictra_test::Eventually([] { return Look().found; }));
		Shown shown = Look();
		EXPECT_EQ(shown.directory, folder.string());
		EXPECT_EQ(shown.selected, (folder / "plasma.jpg").string());
		// The type's files, by its extensions, and every file.
		EXPECT_NE(shown.nameFilter.find("*.jpg"), std::string::npos) << shown.nameFilter;
		EXPECT_NE(shown.nameFilter.find("*.jpeg"), std::string::npos) << shown.nameFilter;
		EXPECT_EQ(shown.filters, 2);
		EXPECT_EQ(shown.suffix, "jpg");

		// A name without an extension is saved with the type's.
		ASSERT_TRUE(TypeAndSave("out1"));
		ASSERT_TRUE(record.WaitFor(2));
		BMessage saved = record.At(0);
		const char* name = nullptr;
		ASSERT_EQ(saved.FindString("name", &name), B_OK);
		EXPECT_STREQ(name, "out1.jpg");
		EXPECT_EQ(record.At(1).what, uint32(B_CANCEL));

		// The question about replacing a file is about the name with the extension.
		panel.Show();
		ASSERT_TRUE(pictra_test::Eventually([] { return Look().found; }));
		ASSERT_TRUE(TypeAndSave("out2"));
		std::string question;
		ASSERT_TRUE(pictra_test::Eventually([&] {
			question = AnswerReplaceQuestion();
			return !question.empty();
		}));
		EXPECT_NE(question.find("out2.jpg"), std::string::npos) << question;
		ASSERT_TRUE(record.WaitFor(4));
		saved = record.At(2);
		ASSERT_EQ(saved.FindString("name", &name), B_OK);
		EXPECT_STREQ(name, "out2.jpg");
		target->Lock();
		target->Quit();
	});
}
