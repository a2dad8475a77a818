// Printing on the Qt display server ("offscreen" platform, no print queue): the page setup and
// print dialogs are native dialogs modal to the window that asked, their choices come back as
// settings, a cancelled dialog changes nothing, and a job printed into a PDF file from the print
// dialog holds one page of the chosen paper with the view's drawing on it.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "../interface/Recording.h"
#include "Application.h"
#include "DisplayServer.h"
#include "HeadlessApp.h"
#include "Message.h"
#include "PrintJob.h"
#include "QtDisplay.h"
#include "QtProbe.h"
#include "QtRun.h"
#include "TestUtil.h"
#include "View.h"

namespace probe = kit::qt_probe;
using pictra_test::Eventually;
using pictra_test::HeadlessApp;

namespace
{

// Ten cells of one unit, green, in a row.
class RowView : public BView
{
public:
	RowView() : BView(BRect(0, 0, 49, 49), "row", B_FOLLOW_NONE, B_WILL_DRAW) {}
	void Draw(BRect) override
	{
		SetHighColor(0, 160, 0);
		FillRect(BRect(0, 0, 9, 0));
	}
};

std::string ReadAll(const std::filesystem::path& path)
{
	std::ifstream in(path, std::ios::binary);
	std::ostringstream bytes;
	bytes << in.rdbuf();
	return bytes.str();
}

size_t Count(const std::string& text, const std::regex& pattern)
{
	return size_t(std::distance(std::sregex_iterator(text.begin(), text.end(), pattern),
	                            std::sregex_iterator()));
}

} // namespace

TEST(QtServer, PrintsThroughItsDialogsIntoAPdfFile)
{
	SKIP_QT_PAINTING_UNDER_TSAN();
	pictra_test::QtRun qt;
	std::filesystem::path folder = pictra_test::MakeScratchDir("qt-print");
	std::filesystem::path pdf = folder / "grid.pdf";
	Record record;
	BRect paper, printable; // from the page setup
	qt.Run([&] {
		auto* window = new RecordingWindow(&record, BRect(40, 40, 239, 139));
		window->SetTitle("Print Test");
		auto* view = new RowView();
		window->AddChild(view);
		std::unique_ptr<BMessage> settings;
		std::atomic<status_t> setup{1}, chosen{1};
		std::atomic<bool> printed{false};
		window->hook = [&](BMessage* message) {
			if (message->what != 'setp' && message->what != 'prnt')
				return false;
			BPrintJob job("grid");
			if (settings)
				job.SetSettings(new BMessage(*settings));
			switch (message->what) {
			case 'setp':
				setup = job.ConfigPage();
				settings.reset(job.Settings());
				paper = job.PaperRect();
				printable = job.PrintableRect();
				return true;
			case 'prnt':
				chosen = job.ConfigJob();
				if (chosen != B_OK)
					return true;
				job.BeginJob();
				view->SetScale(4);
				job.DrawView(view, BRect(0, 0, 9, 0), job.PrintableRect().LeftTop());
				view->SetScale(1);
				job.SpoolPage();
				job.CommitJob();
				printed = job.CanContinue();
				return true;
			}
			return true;
		};
		window->Show();
		HeadlessApp::Settle(window);

		// Page setup: cancelled first, which leaves the job without settings, then Letter across.
		BMessenger(window).SendMessage('setp');
		probe::PrintDialog dialog;
		EXPECT_TRUE(Eventually([&] { return (dialog = probe::FindPrintDialog()).found; }));
		EXPECT_TRUE(dialog.pageSetup);
		EXPECT_TRUE(dialog.windowModal);
		ASSERT_TRUE(probe::RejectPrintDialog());
		EXPECT_TRUE(Eventually([&] { return setup.load() == B_CANCELED; }));
		HeadlessApp::Settle(window);
		EXPECT_EQ(settings, nullptr);
		BMessenger(window).SendMessage('setp');
		EXPECT_TRUE(Eventually([] { return probe::AcceptPageSetup("Letter", true); }));
		EXPECT_TRUE(Eventually([&] { return setup.load() == B_OK; }));
		HeadlessApp::Settle(window);
		EXPECT_EQ(paper, BRect(0, 0, 791, 611));
		EXPECT_TRUE(printable.IsValid());
		EXPECT_GE(printable.left, 0);
		EXPECT_LT(printable.right, 792);

		// The print dialog, cancelled: nothing printed.
		BMessenger(window).SendMessage('prnt');
		EXPECT_TRUE(Eventually([&] { return (dialog = probe::FindPrintDialog()).found; }));
		EXPECT_FALSE(dialog.pageSetup);
		EXPECT_TRUE(dialog.windowModal);
		ASSERT_TRUE(probe::RejectPrintDialog());
		EXPECT_TRUE(Eventually([&] { return chosen.load() == B_CANCELED; }));
		HeadlessApp::Settle(window);
		EXPECT_FALSE(std::filesystem::exists(pdf));

		// Into a PDF file, chosen in the print dialog.
		chosen = 1;
		BMessenger(window).SendMessage('prnt');
		std::string path = pdf.string();
		EXPECT_TRUE(Eventually([&] { return probe::AcceptPrintDialog(path.c_str()); }));
		EXPECT_TRUE(Eventually([&] { return chosen.load() == B_OK; }));
		HeadlessApp::Settle(window);
		EXPECT_TRUE(printed.load());
		window->Lock();
		window->Quit();
	});

	ASSERT_TRUE(std::filesystem::exists(pdf));
	std::string bytes = ReadAll(pdf);
	EXPECT_EQ(bytes.rfind("%PDF-", 0), 0u);
	// One page, Letter lying across.
	EXPECT_EQ(Count(bytes, std::regex("/Type\\s*/Page[^s]")), 1u);
	EXPECT_EQ(
	    Count(bytes, std::regex("/MediaBox\\s*\\[\\s*0\\s+0\\s+792(\\.0*)?\\s+612(\\.0*)?\\s*\\]")),
	    1u);
	// The row as one image of 40 x 4 points at the printable area's corner, at 300 dpi: the
	// device pixels those points touch.
	auto pixels = [](float from, float points) {
		return int(std::ceil((from + points) * 300 / 72) - std::floor(from * 300 / 72));
	};
	std::smatch size;
	ASSERT_TRUE(std::regex_search(bytes, size, std::regex("/Width\\s+(\\d+)\\s*/Height\\s+(\\d+)")))
	    << "no image in the PDF";
	EXPECT_EQ(std::stoi(size[1]), pixels(printable.left, 40));
	EXPECT_EQ(std::stoi(size[2]), pixels(printable.top, 4));
}
