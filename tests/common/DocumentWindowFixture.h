// A Pictra run on the headless display for the document window's scenarios (tests/window,
// tests/print): image files written into a scratch folder, Pictra started on them, the window
// the test works on reached through its messenger (never its pointer, so a window that went
// away is no crash), menu choices, keys, messages and answers settled before the test looks,
// and what the window shows read under its lock.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "ImageLoader.h"
#include "Message.h"
#include "Messenger.h"
#include "PictraApp.h"
#include "PictraHarness.h"
#include "PictraWindow.h"

namespace pictra_test
{

class DocumentWindowFixture : public testing::Test
{
protected:
	void SetUp() override
	{
		harness = std::make_unique<PictraHarness>(
		    ::testing::UnitTest::GetInstance()->current_test_info()->test_suite_name());
		folder = harness->Folder() / "images";
		std::filesystem::create_directories(folder);
	}
	std::filesystem::path Image(const char* name, int32 width = 40, int32 height = 30,
	                            rgb_color colour = {40, 80, 120, 255})
	{
		WritePlainImage(folder / name, width, height, colour);
		return folder / name;
	}
	// Starts Pictra on the files and waits for their windows; the first becomes `window`. With
	// `shown`, also until every decode ended: a window whose first image took long shows without
	// it, and gets it then.
	void Open(const std::vector<std::filesystem::path>& files, bool shown = true)
	{
		Start(files, nullptr);
		if (shown && !HasFatalFailure())
			SettleLoads();
	}
	// The same, shown, with an application of the test's own making.
	void OpenWithApp(const std::vector<std::filesystem::path>& files,
	                 const std::function<PictraApp*()>& make)
	{
		Start(files, make);
		if (!HasFatalFailure())
			SettleLoads();
	}
	void Use(PictraWindow* which)
	{
		window = which;
		id = harness->IdOf(window);
		messenger = BMessenger(window);
		Settle();
	}
	HeadlessDriver& Driver() { return harness->Driver(); }
	// Returns once the window has handled what was sent to it and shown the result; at once
	// when it has gone away (it is reached through its messenger, never its pointer).
	void Settle() { Settle(messenger); }
	// The same for any looper (a dialog the window opened).
	static void Settle(const BMessenger& target)
	{
		for (int i = 0; i < 2; i++) {
			BMessage reply;
			target.SendMessage('stlp', &reply);
		}
	}
	// Settle, and then until no decode runs: the files the window's steps decode (and the
	// neighbours it preloads) shown or cached. A decode that ended before the round trips has
	// posted its message ahead of them; one that ends after them is waited for, and its message
	// settled, on the next turn.
	void SettleLoads()
	{
		for (;;) {
			const bool idle = harness->App()->Loader().Idle();
			Settle();
			if (idle && harness->App()->Loader().Idle())
				return;
			harness->App()->Loader().WaitUntilIdle();
		}
	}
	bool Choose(const char* path)
	{
		bool chosen = Driver().ChooseMenuItem(id, path);
		Settle();
		return chosen;
	}
	// The menu item with this command; what it starts decoding is shown before this returns.
	bool Choose(uint32 command)
	{
		bool chosen = Driver().ChooseMenuItem(id, command);
		SettleLoads();
		return chosen;
	}
	// A key pressed on the window (its focus view unless a shortcut takes it), and what it
	// starts decoding shown. A shortcut posts its command, and that command's change posts the
	// view's report: one round trip each, before the loads.
	void Key(const char* bytes, uint32 modifiers = 0)
	{
		Driver().KeyDown(id, bytes, modifiers);
		Settle();
		SettleLoads();
	}
	void Post(const BMessage& message)
	{
		BMessage copy(message);
		messenger.SendMessage(&copy);
		Settle();
	}
	bool WindowAlive() { return messenger.IsValid(); }
	template <typename T> T Read(const std::function<T(PictraWindow*)>& read)
	{
		T value{};
		WithLock(window, [&] { value = read(window); });
		return value;
	}
	std::string Title()
	{
		return Read<std::string>([](PictraWindow* w) { return std::string(w->Title()); });
	}
	BRect Frame()
	{
		return Read<BRect>([](PictraWindow* w) { return w->Frame(); });
	}
	// The window's menu item with this command, or at this path ("File/Open").
	kit::MenuState::Item Item(uint32 code)
	{
		kit::MenuState::Item item;
		EXPECT_TRUE(Driver().FindMenuItem(id, code, &item)) << "no item " << code;
		return item;
	}
	kit::MenuState::Item Item(const char* path)
	{
		kit::MenuState::Item item;
		EXPECT_TRUE(Driver().FindMenuItem(id, path, &item)) << "no item " << path;
		return item;
	}
	std::vector<HeadlessServer::AlertInfo> Alerts() { return Driver().Alerts(); }
	size_t OpenAlerts()
	{
		size_t open = 0;
		for (const auto& alert : Alerts())
			open += alert.open ? 1 : 0;
		return open;
	}
	std::vector<HeadlessServer::PanelInfo> OpenPanels()
	{
		std::vector<HeadlessServer::PanelInfo> open;
		for (const auto& panel : Driver().Panels())
			if (panel.open)
				open.push_back(panel);
		return open;
	}
	// The names in a folder.
	static std::set<std::string> Listing(const std::filesystem::path& where)
	{
		std::set<std::string> names;
		for (const auto& entry : std::filesystem::directory_iterator(where))
			names.insert(entry.path().filename().string());
		return names;
	}
	static std::string Bytes(const std::filesystem::path& file)
	{
		std::ifstream in(file, std::ios::binary);
		return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
	}

private:
	void Start(const std::vector<std::filesystem::path>& files,
	           const std::function<PictraApp*()>& make)
	{
		std::vector<std::string> args;
		for (const auto& file : files)
			args.push_back(file.string());
		harness->Start(args, make);
		ASSERT_TRUE(harness->WaitForWindows(files.size()));
		Use(harness->Windows()[0]);
	}

protected:
	std::unique_ptr<PictraHarness> harness;
	std::filesystem::path folder; // the images, in the harness's folder
	PictraWindow* window = nullptr;
	int32 id = -1;
	BMessenger messenger;
};

} // namespace pictra_test
