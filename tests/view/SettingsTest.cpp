// The view inside Pictra's own application: the settings it reads when it is made and the ones
// its switches store, and its pop-up menu in a document window.
#include "Application.h"
#include "MenuItem.h"
#include "PictraApp.h"
#include "PictraMessages.h"
#include "PictraSettings.h"
#include "PictraWindow.h"
#include "TestUtil.h"
#include "TranslatorFormats.h"
#include "ViewTestSupport.h"

using namespace view_test;

namespace
{

// Unlike ViewTest, this fixture runs the real application, and the host's view gets that
// application's loader and preferences. Tests call Start first; until then the pointers are null.
class SettingsTest : public testing::Test
{
protected:
	// The application is ended here rather than by its member's destructor: recorder is declared
	// after app and would be destroyed before it, while the host window still points to it.
	void TearDown() override { app.reset(); }

	// Writes the settings file the application reads at start, then starts it.
	void Start(const std::function<void(PictraSettings*)>& fill)
	{
		// A file left by an earlier test would mix with the values fill sets. XDG_CONFIG_HOME must
		// be set, since a path cannot be built from a null pointer.
		fs::remove(fs::path(getenv("XDG_CONFIG_HOME")) / "Pictra_settings");
		{
			PictraSettings settings; // saved when it goes
			settings.Lock();
			if (fill)
				fill(&settings);
			settings.Unlock();
		}
		// Made after the block above has closed, because the file is written only when settings is
		// destroyed.
		pictra = new PictraApp();
		app = std::make_unique<pictra_test::HeadlessApp>(pictra);
		dir = pictra_test::MakeScratchDir("settings");
		host = new ViewHost(BRect(100, 100, 316, 266), BRect(1, 1, 200, 150), &recorder,
		                    pictra->Loader(), pictra->Prefs());
		host->Show();
		pictra_test::HeadlessApp::Settle(host);
	}
	PictraSettings* Store() { return pictra->Settings(); }
	HeadlessDriver& Driver() { return app->Driver(); }

	PictraApp* pictra = nullptr;
	std::unique_ptr<pictra_test::HeadlessApp> app;
	ViewHost* host = nullptr;
	Recorder recorder;
	fs::path dir;
};

struct Options {
	bool dither, shrink, zoom, bilinear;
	int32 delay;
};

Options Read(ViewHost* host)
{
	Options o{};
	host->Do([&] {
		PictraView* v = host->View();
		o = Options{v->GetDither(), v->GetShrinkToBounds(), v->GetZoomToBounds(),
		            v->GetScaleBilinear(), v->GetSlideShowDelay()};
	});
	return o;
}

} // namespace

TEST_F(SettingsTest, WithoutASettingsFileTheViewStartsWithItsDefaults)
{
	fs::remove(fs::path(getenv("XDG_CONFIG_HOME")) / "Pictra_settings");
	pictra = new PictraApp();
	app = std::make_unique<pictra_test::HeadlessApp>(pictra);
	host = new ViewHost(BRect(100, 100, 316, 266), BRect(1, 1, 200, 150), &recorder,
	                    pictra->Loader(), pictra->Prefs());
	host->Show();
	Options o = Read(host);
	EXPECT_FALSE(o.dither);
	EXPECT_FALSE(o.shrink);
	EXPECT_FALSE(o.zoom);
	EXPECT_FALSE(o.bilinear);
	EXPECT_EQ(o.delay, 30);
}

TEST_F(SettingsTest, TheViewReadsItsSettings)
{
	Start([](PictraSettings* s) {
		s->SetBool("Dither", true);
		s->SetBool("ShrinkToBounds", true);
		s->SetBool("ZoomToBounds", true);
		s->SetBool("ScaleBilinear", true);
		s->SetInt32("SlideShowDelay", 55);
	});
	Options o = Read(host);
	EXPECT_TRUE(o.dither);
	EXPECT_TRUE(o.shrink);
	EXPECT_TRUE(o.zoom);
	EXPECT_TRUE(o.bilinear);
	EXPECT_EQ(o.delay, 55);
}

// Two entries have the wrong type and fall back, Dither to false and the delay to 30;
// ScaleBilinear shows that the rest of the file is still read.
TEST_F(SettingsTest, AValueOfAnotherTypeGivesTheDefaultAndIsNotReplaced)
{
	Start([](PictraSettings* s) {
		s->SetInt32("Dither", 1);
		s->SetFloat("SlideShowDelay", 5.0f);
		s->SetBool("ScaleBilinear", true);
	});
	Options o = Read(host);
	EXPECT_FALSE(o.dither);
	EXPECT_EQ(o.delay, 30);
	EXPECT_TRUE(o.bilinear);
	// The stored entry should stay the integer 1 although the view's switch is now on. The
	// fallback of -1 tells a kept entry from a missing one, and GetBool would give true had a
	// boolean replaced it.
	host->Do([&] { host->View()->SetDither(true); });
	ASSERT_TRUE(Store()->Lock());
	EXPECT_EQ(Store()->GetInt32("Dither", -1), 1);
	EXPECT_FALSE(Store()->GetBool("Dither", false));
	Store()->Unlock();
}

TEST_F(SettingsTest, TheViewsSwitchesAreStored)
{
	Start(nullptr);
	host->Do([&] {
		PictraView* v = host->View();
		v->SetDither(true);
		v->SetScaleBilinear(true);
		v->SetShrinkToBounds(true);
		v->SetZoomToBounds(true);
		// Expected in the store as 29: 2.99 times ten is 29.9, and the fraction is dropped.
		// Rounding would give 30, which is also the default.
		v->SetSlideShowDelay(2.99f);
	});
	// Each fallback differs from the expected value, false here and true in the second round, so a
	// missing entry cannot pass for a stored one.
	ASSERT_TRUE(Store()->Lock());
	EXPECT_TRUE(Store()->GetBool("Dither", false));
	EXPECT_TRUE(Store()->GetBool("ScaleBilinear", false));
	EXPECT_TRUE(Store()->GetBool("ShrinkToBounds", false));
	EXPECT_TRUE(Store()->GetBool("ZoomToBounds", false));
	EXPECT_EQ(Store()->GetInt32("SlideShowDelay", 0), 29);
	Store()->Unlock();

	host->Do([&] {
		host->View()->SetShrinkToBounds(false);
		host->View()->SetDither(false);
	});
	ASSERT_TRUE(Store()->Lock());
	EXPECT_FALSE(Store()->GetBool("ShrinkToBounds", true));
	EXPECT_FALSE(Store()->GetBool("Dither", true));
	Store()->Unlock();
}

// In a document window the pop-up menu holds the window's View menu; its commands reach the
// window as if chosen from the menu bar.
TEST_F(SettingsTest, ThePopUpMenuOfADocumentWindowHoldsItsViewMenu)
{
	Start(nullptr);
	const fs::path path = dir / "picture.png";
	ASSERT_TRUE(WriteImage(path, B_PNG_FORMAT, 300, 200));
	BMessage refs(B_REFS_RECEIVED);
	entry_ref ref = RefFor(path);
	refs.AddRef("refs", &ref);
	// The message is only queued, so the window appears some time later; WaitFor polls until the
	// display finds it under the file's path.
	BMessenger(pictra).SendMessage(&refs);
	ASSERT_TRUE(WaitFor([&] { return Driver().FindWindow(path.c_str()) >= 0; }));
	const int32 id = Driver().FindWindow(path.c_str());

	PictraWindow* window = nullptr;
	// The host made by Start is a window of the same application, so the cast picks out the
	// document window.
	for (int32 i = 0; window == nullptr && i < be_app->CountWindows(); i++)
		window = dynamic_cast<PictraWindow*>(be_app->WindowAt(i));
	ASSERT_NE(window, nullptr);
	pictra_test::HeadlessApp::Settle(window);

	Driver().MouseDown(id, BPoint(60, 80), B_SECONDARY_MOUSE_BUTTON);
	pictra_test::HeadlessApp::Settle(window);
	Driver().MouseUp(id, BPoint(60, 80));
	pictra_test::HeadlessApp::Settle(window);
	ASSERT_EQ(Driver().CountPopUps(), 1);
	kit::MenuState menu;
	ASSERT_TRUE(Driver().PopUpAt(0, &menu, nullptr));
	// Has to stop the test when it fails, since the separator check below indexes size() - 2.
	ASSERT_GE(menu.items.size(), 4u);
	EXPECT_EQ(menu.items.front().label, "Slide Show");
	EXPECT_TRUE(menu.items[menu.items.size() - 2].separator);
	EXPECT_EQ(menu.items.back().label, "Cancel");

	ASSERT_TRUE(Driver().ChoosePopUpItem(kMsgZoomIn));
	pictra_test::HeadlessApp::Settle(window);
	float zoom = 0;
	window->Lock();
	zoom = window->ImageView()->GetZoom();
	window->Unlock();
	EXPECT_FLOAT_EQ(zoom, 1.25f);
}
