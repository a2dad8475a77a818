// The system clipboard: on the headless display watchers hear every change, made here or by
// another application; data round-trips through the display's flattened copy; garbage put there
// by others reads as an empty clipboard; a watcher that stopped hears nothing more. Without a
// display it lives in this process. The content is read only when it is looked at, and whether it
// holds a bitmap is told without reading it.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "AppDefs.h"
#include "Clipboard.h"
#include "ClipboardBackend.h"
#include "HeadlessApp.h"
#include "Message.h"
#include "Recorder.h"

using pictra_test::HeadlessApp;

TEST(Clipboard, WatchersHearEveryChangeAndDataRoundTrips)
{
	HeadlessApp app;
	auto* looper = new RecordingLooper;
	looper->Run();
	BMessenger watcher(looper);
	ASSERT_EQ(be_clipboard->StartWatching(watcher), B_OK);
	EXPECT_EQ(be_clipboard->Data(), nullptr); // not locked

	ASSERT_TRUE(be_clipboard->Lock());
	be_clipboard->Clear();
	BMessage* data = be_clipboard->Data();
	ASSERT_NE(data, nullptr);
	data->AddString("class", "BBitmap");
	data->AddPoint("be:location", BPoint(3, 4));
	EXPECT_EQ(be_clipboard->Commit(), B_OK);
	be_clipboard->Unlock();
	ASSERT_TRUE(looper->WaitFor(1));
	EXPECT_EQ(looper->Received()[0].what, uint32(B_CLIPBOARD_CHANGED));

	ASSERT_TRUE(be_clipboard->Lock());
	const char* cls = nullptr;
	EXPECT_EQ(be_clipboard->Data()->FindString("class", &cls), B_OK);
	EXPECT_STREQ(cls, "BBitmap");
	be_clipboard->Unlock();

	// Another application changes it.
	BMessage outside;
	outside.AddString("text", "hello");
	std::string bytes(size_t(outside.FlattenedSize()), '\0');
	ASSERT_EQ(outside.Flatten(bytes.data(), ssize_t(bytes.size())), B_OK);
	app.Driver().SetClipboardFromOutside(bytes);
	ASSERT_TRUE(looper->WaitFor(2));
	ASSERT_TRUE(be_clipboard->Lock());
	EXPECT_EQ(be_clipboard->Data()->FindString("class", &cls), B_NAME_NOT_FOUND);
	be_clipboard->Unlock();

	// Garbage from outside reads as an empty clipboard.
	app.Driver().SetClipboardFromOutside("not a message");
	ASSERT_TRUE(looper->WaitFor(3));
	ASSERT_TRUE(be_clipboard->Lock());
	EXPECT_TRUE(be_clipboard->Data()->IsEmpty());
	be_clipboard->Unlock();

	ASSERT_EQ(be_clipboard->StopWatching(watcher), B_OK);
	app.Driver().SetClipboardFromOutside(bytes);
	BMessage sync;
	watcher.SendMessage('sync', &sync);
	EXPECT_EQ(looper->Received().size(), 4u); // three changes and the sync
	QuitLooper(looper);
}

// Once the display is uninstalled (and gone), the clipboard keeps its content in this process:
// nothing reaches the old server, and watchers still hear every commit.
TEST(Clipboard, WithoutADisplayItLivesInThisProcess)
{
	{
		HeadlessApp app;
		ASSERT_TRUE(be_clipboard->Lock());
		be_clipboard->Clear();
		be_clipboard->Data()->AddString("text", "on the display");
		EXPECT_EQ(be_clipboard->Commit(), B_OK);
		be_clipboard->Unlock();
	}
	auto* looper = new RecordingLooper;
	looper->Run();
	BMessenger watcher(looper);
	ASSERT_EQ(be_clipboard->StartWatching(watcher), B_OK);

	ASSERT_TRUE(be_clipboard->Lock());
	be_clipboard->Clear();
	be_clipboard->Data()->AddString("text", "local");
	EXPECT_EQ(be_clipboard->Commit(), B_OK);
	be_clipboard->Unlock();
	ASSERT_TRUE(looper->WaitFor(1));
	EXPECT_EQ(looper->Received()[0].what, uint32(B_CLIPBOARD_CHANGED));

	ASSERT_TRUE(be_clipboard->Lock());
	const char* text = nullptr;
	EXPECT_EQ(be_clipboard->Data()->FindString("text", &text), B_OK);
	EXPECT_STREQ(text, "local");
	be_clipboard->Unlock();

	ASSERT_EQ(be_clipboard->StopWatching(watcher), B_OK);
	QuitLooper(looper);
}

// The content is read from the display when it is first looked at under a lock: a writer that
// clears the clipboard first never reads what was there (a large image, maybe), and a lock taken
// again reads anew.
TEST(Clipboard, ContentIsReadOnlyWhenLookedAt)
{
	struct CountingBackend : kit::ClipboardBackend {
		status_t ReadClipboard(std::string* flattened) override
		{
			reads++;
			*flattened = content;
			return B_OK;
		}
		status_t WriteClipboard(const std::string& flattened) override
		{
			content = flattened;
			return B_OK;
		}
		int reads = 0;
		std::string content;
	} backend;
	BMessage held;
	held.AddString("text", "held");
	backend.content.assign(size_t(held.FlattenedSize()), '\0');
	held.Flatten(backend.content.data(), ssize_t(backend.content.size()));
	kit::ClipboardBackend::Install(&backend);

	struct Case {
		const char* name;
		std::function<void()> use;
		int reads;
	};
	const char* text = nullptr;
	const Case cases[] = {
	    {"cleared, filled, committed",
	     [&] {
		     be_clipboard->Clear();
		     be_clipboard->Data()->AddString("text", "new");
		     be_clipboard->Commit();
	     },
	     0},
	    {"looked at twice, and under a nested lock",
	     [&] {
		     be_clipboard->Data()->FindString("text", &text);
		     be_clipboard->Lock();
		     be_clipboard->Data()->FindString("text", &text);
		     be_clipboard->Unlock();
	     },
	     1},
	    {"reverted",
	     [&] {
		     be_clipboard->Data();
		     be_clipboard->Revert();
		     be_clipboard->Data();
	     },
	     2},
	    {"committed as it is", [&] { be_clipboard->Commit(); }, 1},
	    {"locked only", [] {}, 0},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		backend.reads = 0;
		ASSERT_TRUE(be_clipboard->Lock());
		c.use();
		be_clipboard->Unlock();
		EXPECT_EQ(backend.reads, c.reads);
	}
	// What was committed is what the next lock reads.
	ASSERT_TRUE(be_clipboard->Lock());
	EXPECT_EQ(be_clipboard->Data()->FindString("text", &text), B_OK);
	EXPECT_STREQ(text, "new");
	be_clipboard->Unlock();
	kit::ClipboardBackend::Install(nullptr);
}

// Whether the clipboard holds a bitmap comes from the class of the archive alone, and only under
// the lock; content of the kit's own is never another program's to fetch. Without a display, and
// on one that keeps the content in memory (the headless display).
TEST(Clipboard, WhetherItHoldsABitmapIsToldWithoutReadingIt)
{
	auto flatten = [](const BMessage& message) {
		std::string bytes(size_t(message.FlattenedSize()), '\0');
		message.Flatten(bytes.data(), ssize_t(bytes.size()));
		return bytes;
	};
	BMessage bitmap;
	bitmap.AddString("class", "BBitmap");
	BMessage view;
	view.AddString("class", "BView");
	BMessage text;
	text.AddString("text", "BBitmap");
	struct Case {
		const char* name;
		std::string content;
		bool holds;
	};
	const Case cases[] = {
	    {"an archived bitmap", flatten(bitmap), true},
	    {"another class", flatten(view), false},
	    {"text", flatten(text), false},
	    {"garbage", "not a message", false},
	};
	for (bool display : {false, true}) {
		std::unique_ptr<HeadlessApp> app;
		if (display)
			app = std::make_unique<HeadlessApp>();
		for (const Case& c : cases) {
			SCOPED_TRACE(std::string(c.name) + (display ? " on the display" : " in the process"));
			if (display) {
				app->Driver().SetClipboardFromOutside(c.content);
			} else {
				// Without a display only messages are committed: the garbage case is left out.
				BMessage data;
				if (data.Unflatten(c.content.data(), c.content.size()) != B_OK)
					continue;
				ASSERT_TRUE(be_clipboard->Lock());
				be_clipboard->Clear();
				*be_clipboard->Data() = data;
				be_clipboard->Commit();
				be_clipboard->Unlock();
			}
			EXPECT_FALSE(be_clipboard->HoldsBitmap()) << "not locked";
			ASSERT_TRUE(be_clipboard->Lock());
			EXPECT_EQ(be_clipboard->HoldsBitmap(), c.holds);
			EXPECT_FALSE(be_clipboard->IsRemote());
			be_clipboard->Unlock();
		}
	}
}
