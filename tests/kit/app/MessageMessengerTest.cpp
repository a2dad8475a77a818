// Messengers inside messages: stored by their tokens, they still reach their target after a trip
// through the flattened form, and turn invalid once the target is gone.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "Handler.h"
#include "Looper.h"
#include "Message.h"
#include "Messenger.h"

namespace
{

// Runs a looper that records the code of each message it receives, and uses it as the target of
// messengers that travel inside a BMessage. The looper's thread appends codes under a mutex while
// the test thread waits on the condition variable for at most five seconds. The test stores
// messengers, copies the message through its flattened bytes, sends through a found messenger, and
// last of all takes the target away.
class CountingLooper : public BLooper
{
public:
	CountingLooper() : BLooper("message test") {}
	void MessageReceived(BMessage* message) override
	{
		std::lock_guard<std::mutex> lock(fLock);
		fCodes.push_back(message->what);
		fChanged.notify_all();
	}
	// The predicate searches every code received so far, so a message that arrived before this
	// call counts too; a timeout gives false.
	bool WaitFor(uint32 code)
	{
		std::unique_lock<std::mutex> lock(fLock);
		return fChanged.wait_for(lock, std::chrono::seconds(5), [&] {
			for (uint32 c : fCodes)
				if (c == code)
					return true;
			return false;
		});
	}

private:
	std::mutex fLock;
	std::condition_variable fChanged;
	std::vector<uint32> fCodes;
};

BMessage ThroughFlattenedForm(const BMessage& message)
{
	std::vector<char> buffer(size_t(message.FlattenedSize()));
	// EXPECT rather than ASSERT, because a fatal assertion needs a function that returns void.
	EXPECT_EQ(message.Flatten(buffer.data(), ssize_t(buffer.size())), B_OK);
	BMessage copy;
	EXPECT_EQ(copy.Unflatten(buffer.data(), buffer.size()), B_OK);
	return copy;
}

} // namespace

TEST(MessageMessenger, SurvivesFlatteningAndStillReachesItsTarget)
{
	auto* looper = new CountingLooper();
	auto* handler = new BHandler("second");
	looper->AddHandler(handler);
	looper->Run();
	const BMessenger toLooper(looper);
	const BMessenger toHandler(handler, looper);
	ASSERT_TRUE(toLooper.IsValid());
	ASSERT_TRUE(toHandler.IsValid());

	BMessage m('addr');
	ASSERT_EQ(m.AddMessenger("to", toLooper), B_OK);
	// The empty messenger only makes an entry at index 1 for the next line to overwrite; with two
	// entries, index 2 is out of range.
	ASSERT_EQ(m.AddMessenger("to", BMessenger()), B_OK);
	ASSERT_EQ(m.ReplaceMessenger("to", 1, toHandler), B_OK);
	EXPECT_EQ(m.ReplaceMessenger("to", 2, toHandler), B_BAD_INDEX);
	EXPECT_EQ(m.AddInt32("to", 1), B_BAD_TYPE);
	EXPECT_TRUE(m.HasMessenger("to", 1));
	EXPECT_FALSE(m.HasMessenger("to", 2));

	const BMessage copy = ThroughFlattenedForm(m);
	BMessenger found0, found1;
	ASSERT_EQ(copy.FindMessenger("to", &found0), B_OK);
	ASSERT_EQ(copy.FindMessenger("to", 1, &found1), B_OK);
	EXPECT_EQ(found0, toLooper);
	EXPECT_EQ(found1, toHandler);
	EXPECT_TRUE(found0.IsValid());
	EXPECT_TRUE(found1.IsValid());
	EXPECT_EQ(found0.SendMessage('ping'), B_OK);
	EXPECT_TRUE(looper->WaitFor('ping'));

	// An empty messenger stays empty.
	BMessage empty;
	empty.AddMessenger("none", BMessenger());
	BMessenger none = toLooper;
	ASSERT_EQ(ThroughFlattenedForm(empty).FindMessenger("none", &none), B_OK);
	EXPECT_FALSE(none.IsValid());
	EXPECT_EQ(none, BMessenger());

	// Once the looper is gone, the stored address no longer leads anywhere.
	// A looper does not own its handlers.
	ASSERT_TRUE(looper->Lock());
	looper->RemoveHandler(handler);
	delete handler;
	// Quit must be called with the looper locked and deletes it, so the pointer is not used
	// afterwards.
	looper->Quit();
	BMessenger stale;
	ASSERT_EQ(copy.FindMessenger("to", &stale), B_OK);
	EXPECT_FALSE(stale.IsValid());
	EXPECT_NE(stale.SendMessage('late'), B_OK);
}
