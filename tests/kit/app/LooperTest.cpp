// Loopers and messengers: delivery order, synchronous replies, quitting, locks, dead targets.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <ostream>
#include <thread>
#include <vector>

#include "AppDefs.h"
#include "Handler.h"
#include "HeadlessDriver.h"
#include "Looper.h"
#include "Message.h"
#include "Messenger.h"
#include "MessengerAccess.h"
#include "OS.h"
#include "Recorder.h"
#include "ThreadEndLooper.h"

namespace
{

int32 ValueOf(const BMessage& m, const char* name = "n")
{
	int32 value = -1;
	m.FindInt32(name, &value);
	return value;
}

} // namespace

TEST(Looper, DeliversInOrderPerSender)
{
	auto* looper = new RecordingLooper();
	// Queued before the thread runs: delivered once it starts, in order.
	BMessenger messenger(looper);
	for (int32 i = 0; i < 10; i++) {
		BMessage m('ordr');
		m.AddInt32("n", i);
		ASSERT_EQ(messenger.SendMessage(&m), B_OK);
	}
	looper->Run();
	constexpr int kSenders = 4, kEach = 250;
	std::vector<std::thread> senders;
	for (int s = 0; s < kSenders; s++) {
		senders.emplace_back([&, s] {
			for (int32 i = 0; i < kEach; i++) {
				BMessage m('ordr');
				m.AddInt32("n", i);
				m.AddInt32("sender", s);
				messenger.SendMessage(&m);
			}
		});
	}
	for (auto& t : senders)
		t.join();
	ASSERT_TRUE(looper->WaitFor(10 + kSenders * kEach));
	auto received = looper->Received();
	for (int32 i = 0; i < 10; i++)
		EXPECT_EQ(ValueOf(received[size_t(i)]), i);
	std::vector<int32> next(kSenders, 0);
	for (size_t i = 10; i < received.size(); i++) {
		int32 s = ValueOf(received[i], "sender");
		ASSERT_GE(s, 0);
		EXPECT_EQ(ValueOf(received[i]), next[size_t(s)]++) << "sender " << s;
	}
	QuitLooper(looper);
}

TEST(Looper, DispatchesWithTheLooperLockedOnItsThread)
{
	auto* looper = new RecordingLooper();
	std::atomic<bool> locked{false};
	std::atomic<thread_id> thread{-1};
	looper->onMessage = [&](BMessage*) {
		locked = looper->IsLocked();
		thread = find_thread(nullptr);
	};
	thread_id id = looper->Run();
	looper->PostMessage('lock');
	ASSERT_TRUE(looper->WaitFor(1));
	EXPECT_TRUE(locked.load());
	EXPECT_EQ(thread.load(), id);
	EXPECT_EQ(BLooper::LooperForThread(id), looper);
	QuitLooper(looper);
}

// How the receiver answers a synchronous send.
enum class Answer {
	kAtOnce,
	kAfterAWhile,          // 20 ms later: the sender waits for it
	kAfterTheSenderGaveUp, // once the sender's send has returned
	kNever,                // the message kept unanswered
	kDeleted,              // the message deleted unanswered
};

struct ReplyCase {
	const char* what;
	Answer answer;
	bigtime_t timeout; // the sender's, for the reply
	status_t expected;
	uint32 expectedReply;
};

void PrintTo(const ReplyCase& c, std::ostream* out)
{
	*out << c.what;
}

class SyncReply : public testing::TestWithParam<ReplyCase>
{
};

TEST_P(SyncReply, Outcome)
{
	const ReplyCase& c = GetParam();
	auto* looper = new RecordingLooper();
	BMessage* kept = nullptr;
	sem_id gaveUp = create_sem(0, "gave up");
	looper->onMessage = [&](BMessage* message) {
		switch (c.answer) {
		case Answer::kNever:
			kept = looper->DetachCurrentMessage();
			return;
		case Answer::kDeleted:
			return;
		case Answer::kAfterAWhile:
			snooze(20000);
			break;
		case Answer::kAfterTheSenderGaveUp:
			EXPECT_EQ(acquire_sem_etc(gaveUp, 1, B_RELATIVE_TIMEOUT, 30000000), B_OK);
			break;
		case Answer::kAtOnce:
			break;
		}
		BMessage reply('rply');
		reply.AddInt32("n", 42);
		message->SendReply(&reply);
	};
	looper->Run();
	BMessenger messenger(looper);
	BMessage question('qstn');
	BMessage reply;
	status_t result = messenger.SendMessage(&question, &reply, B_INFINITE_TIMEOUT, c.timeout);
	release_sem(gaveUp);
	EXPECT_EQ(result, c.expected) << c.what;
	if (result == B_OK) {
		EXPECT_EQ(reply.what, c.expectedReply) << c.what;
		EXPECT_TRUE(reply.IsReply());
		if (reply.what == 'rply') {
			EXPECT_EQ(ValueOf(reply), 42);
		}
	}
	ASSERT_TRUE(looper->WaitFor(1));
	if (looper->Lock()) {
		delete kept; // an abandoned sender is not answered again
		looper->Quit();
	}
	delete_sem(gaveUp);
}

// The timeouts that the reply comes within are bounds that only end a run that fails.
INSTANTIATE_TEST_SUITE_P(
    Messenger, SyncReply,
    testing::Values(
        ReplyCase{"answered at once", Answer::kAtOnce, B_INFINITE_TIMEOUT, B_OK, 'rply'},
        ReplyCase{"answered within the timeout", Answer::kAfterAWhile, 30000000, B_OK, 'rply'},
        ReplyCase{"answered too late", Answer::kAfterTheSenderGaveUp, 50000, B_TIMED_OUT, 0},
        ReplyCase{"never answered", Answer::kNever, 50000, B_TIMED_OUT, 0},
        ReplyCase{"deleted unanswered", Answer::kDeleted, B_INFINITE_TIMEOUT, B_OK, B_NO_REPLY}),
    [](const testing::TestParamInfo<ReplyCase>& info) {
	    std::string name = info.param.what;
	    for (char& c : name)
		    if (!isalnum(uint8(c)))
			    c = '_';
	    return name;
    });

TEST(Messenger, ReplyRulesOnTheReceivingSide)
{
	auto* looper = new RecordingLooper();
	std::atomic<status_t> first{B_ERROR}, second{B_ERROR};
	std::atomic<bool> waitingBefore{false}, waitingAfter{true};
	looper->onMessage = [&](BMessage* message) {
		if (message->what != 'qstn')
			return;
		waitingBefore = message->IsSourceWaiting();
		first = message->SendReply('one');
		waitingAfter = message->IsSourceWaiting();
		second = message->SendReply('two');
	};
	looper->Run();
	BMessenger messenger(looper);
	BMessage question('qstn'), reply;
	ASSERT_EQ(messenger.SendMessage(&question, &reply), B_OK);
	EXPECT_EQ(reply.what, uint32('one'));
	ASSERT_TRUE(looper->WaitFor(1));
	EXPECT_TRUE(waitingBefore.load());
	EXPECT_EQ(first.load(), B_OK);
	EXPECT_FALSE(waitingAfter.load());
	EXPECT_EQ(second.load(), B_DUPLICATE_REPLY);

	// An asynchronous message with no reply target cannot be answered; one with a reply handler
	// is answered there.
	auto* replies = new RecordingLooper("replies");
	std::atomic<bool> arrivedAsReply{false};
	replies->onMessage = [&](BMessage* message) { arrivedAsReply = message->IsReply(); };
	replies->Run();
	std::atomic<status_t> asyncNoTarget{B_OK};
	looper->onMessage = [&](BMessage* message) {
		if (message->what == 'asnc')
			message->SendReply('back');
		else if (message->what == 'none')
			asyncNoTarget = message->SendReply('back');
	};
	BMessage async('asnc');
	ASSERT_EQ(messenger.SendMessage(&async, replies), B_OK);
	ASSERT_TRUE(replies->WaitFor(1));
	EXPECT_EQ(replies->Received()[0].what, uint32('back'));
	EXPECT_TRUE(arrivedAsReply.load());
	looper->PostMessage('none');
	ASSERT_TRUE(looper->WaitFor(3));
	EXPECT_EQ(asyncNoTarget.load(), B_BAD_REPLY);
	QuitLooper(looper);
	QuitLooper(replies);
}

TEST(Messenger, SynchronousSendToOwnLooperIsRefused)
{
	auto* looper = new RecordingLooper();
	std::atomic<status_t> result{B_OK};
	looper->onMessage = [&](BMessage* message) {
		if (message->what != 'self')
			return;
		BMessage question('qstn'), reply;
		result = BMessenger(looper).SendMessage(&question, &reply);
	};
	looper->Run();
	looper->PostMessage('self');
	ASSERT_TRUE(looper->WaitFor(1));
	EXPECT_EQ(result.load(), B_MESSAGE_TO_SELF);
	QuitLooper(looper);
}

TEST(Looper, QuitWithMessagesStillQueued)
{
	auto* looper = new RecordingLooper();
	std::atomic<bool> busy{false}, release{false};
	std::atomic<int> handledAfterQuit{0};
	looper->onMessage = [&](BMessage* message) {
		if (message->what != 'slow') {
			handledAfterQuit++;
			return;
		}
		busy = true;
		while (!release)
			snooze(1000);
		// From inside the looper: the loop ends after this message, whatever is queued behind it.
		looper->Quit();
	};
	looper->Run();
	thread_id thread = looper->Thread();
	BMessenger messenger(looper);
	messenger.SendMessage('slow');
	while (!busy)
		snooze(1000);
	// The looper is inside 'slow', so its queue is empty until the synchronous send below lands
	// in it. That sender gets B_NO_REPLY when the looper quits with its message still queued.
	std::atomic<status_t> syncResult{B_ERROR};
	std::atomic<uint32> syncReply{0};
	std::thread waiter([&] {
		BMessage question('qstn'), reply;
		syncResult = messenger.SendMessage(&question, &reply);
		syncReply = reply.what;
	});
	while (!looper->IsMessageWaiting())
		snooze(1000);
	for (int i = 0; i < 20; i++)
		messenger.SendMessage('late');
	release = true;
	waiter.join();
	// B_OK, or B_BAD_THREAD_ID when it has already gone: either way its thread has ended.
	status_t waited = wait_for_thread(thread, nullptr);
	EXPECT_TRUE(waited == B_OK || waited == B_BAD_THREAD_ID) << waited;
	EXPECT_EQ(syncResult.load(), B_OK);
	EXPECT_EQ(syncReply.load(), uint32(B_NO_REPLY));
	EXPECT_EQ(handledAfterQuit.load(), 0) << "the queued messages were dropped unhandled";
	// The looper is gone: its messenger says so and sending fails cleanly.
	EXPECT_FALSE(messenger.IsValid());
	EXPECT_EQ(messenger.SendMessage('gone'), B_BAD_PORT_ID);
	BMessage question('qstn'), reply;
	EXPECT_EQ(messenger.SendMessage(&question, &reply), B_BAD_PORT_ID);
	EXPECT_FALSE(messenger.LockTarget());
}

TEST(Looper, QuitFromItsOwnThreadAndNeverRun)
{
	// Never ran: Quit deletes it at once.
	auto* idle = new BLooper("idle");
	BMessenger idleMessenger(idle);
	EXPECT_TRUE(idleMessenger.IsValid());
	idle->Lock();
	idle->Quit();
	EXPECT_FALSE(idleMessenger.IsValid());

	// B_QUIT_REQUESTED: QuitRequested agrees, the loop ends and the looper deletes itself.
	auto* looper = new RecordingLooper();
	BMessenger messenger(looper);
	looper->Run();
	ASSERT_EQ(messenger.SendMessage(B_QUIT_REQUESTED), B_OK);
	EXPECT_TRUE(HeadlessDriver::WaitFor([&] { return !messenger.IsValid(); }, 30000000));
}

class Refusing : public RecordingLooper
{
public:
	bool QuitRequested() override { return false; }
};

// Quit() from another thread returns once the looper's thread has ended, its thread-local
// objects destroyed; a looper that quits on its own thread is joined by the next Run().
TEST(Looper, QuitFromAnotherThreadReturnsAfterTheThreadHasEnded)
{
	int ended = 0;
	auto* looper = new ThreadEndLooper(&ended);
	looper->Run();
	BMessage reply;
	ASSERT_EQ(BMessenger(looper).SendMessage('note', &reply), B_OK);
	ASSERT_TRUE(looper->Lock());
	looper->Quit();
	EXPECT_EQ(ended, 1);
}

TEST(Looper, QuitRequestedRefusalKeepsItRunningAndAnswers)
{
	auto* looper = new Refusing();
	looper->Run();
	BMessenger messenger(looper);
	BMessage request(B_QUIT_REQUESTED), reply;
	ASSERT_EQ(messenger.SendMessage(&request, &reply), B_OK);
	bool result = true;
	EXPECT_EQ(reply.FindBool("result", &result), B_OK);
	EXPECT_FALSE(result);
	EXPECT_TRUE(messenger.IsValid());
	EXPECT_EQ(messenger.SendMessage('stil'), B_OK);
	EXPECT_TRUE(looper->WaitFor(1));
	QuitLooper(looper);
}

TEST(Looper, LockReentrancyAndTimeouts)
{
	auto* looper = new RecordingLooper();
	ASSERT_TRUE(looper->Lock());
	ASSERT_TRUE(looper->Lock());
	EXPECT_EQ(looper->CountLocks(), 2);
	EXPECT_EQ(looper->LockingThread(), find_thread(nullptr));
	std::atomic<status_t> other{B_OK};
	std::thread([&] { other = looper->LockWithTimeout(20000); }).join();
	EXPECT_EQ(other.load(), B_TIMED_OUT);
	looper->Unlock();
	std::thread([&] { other = looper->LockWithTimeout(20000); }).join();
	EXPECT_EQ(other.load(), B_TIMED_OUT) << "one Unlock of two keeps it held";
	looper->Unlock();
	EXPECT_FALSE(looper->IsLocked());
	std::thread([&] {
		other = looper->LockWithTimeout(20000);
		if (other == B_OK)
			looper->Unlock();
	}).join();
	EXPECT_EQ(other.load(), B_OK);
	// Unlocking a lock this thread does not hold changes nothing.
	looper->Unlock();
	EXPECT_EQ(looper->CountLocks(), 0);
	looper->Lock();
	looper->Quit();
}

TEST(Messenger, HandlersTokensAndDeadTargets)
{
	auto* looper = new RecordingLooper();
	struct Counting : BHandler {
		std::atomic<int> count{0};
		void MessageReceived(BMessage*) override { count++; }
	};
	auto* handler = new Counting();
	looper->Lock();
	looper->AddHandler(handler);
	looper->Unlock();
	looper->Run();

	BMessenger toHandler(handler);
	status_t err = B_ERROR;
	BMessenger viaLooper(handler, looper, &err);
	EXPECT_EQ(err, B_OK);
	EXPECT_EQ(toHandler, viaLooper);
	BMessenger rebuilt =
	    kit::MessengerAccess::FromTokens(kit::MessengerAccess::LooperToken(toHandler),
	                                     kit::MessengerAccess::HandlerToken(toHandler));
	EXPECT_TRUE(rebuilt.IsValid());
	ASSERT_EQ(rebuilt.SendMessage('hndl'), B_OK);
	EXPECT_TRUE(HeadlessDriver::WaitFor([&] { return handler->count > 0; }, 30000000));
	EXPECT_EQ(handler->count.load(), 1);
	EXPECT_EQ(looper->Received().size(), 0u) << "the handler, not the looper, got it";

	// A handler outside any looper cannot be addressed.
	Counting loose;
	BMessenger toLoose(&loose, nullptr, &err);
	EXPECT_EQ(err, B_BAD_HANDLER);
	EXPECT_FALSE(toLoose.IsValid());
	EXPECT_EQ(toLoose.SendMessage('x'), B_BAD_PORT_ID);

	// Once removed from its looper the handler is gone for its messengers.
	looper->Lock();
	looper->RemoveHandler(handler);
	looper->Unlock();
	EXPECT_FALSE(toHandler.IsValid());
	EXPECT_EQ(toHandler.SendMessage('hndl'), B_BAD_HANDLER);
	delete handler;
	QuitLooper(looper);
	EXPECT_FALSE(kit::MessengerAccess::FromTokens(kit::MessengerAccess::LooperToken(viaLooper), -1)
	                 .IsValid());
}

TEST(Looper, PulsesAtTheSetInterval)
{
	struct Pulsing : RecordingLooper {
		void Start(bigtime_t interval) { SetPulseInterval(interval); }
	};
	auto* looper = new Pulsing();
	looper->Run();
	bigtime_t start = system_time();
	looper->Start(20000);
	ASSERT_TRUE(looper->WaitFor(5));
	looper->Lock();
	size_t pulses = 0;
	for (auto& m : looper->Received())
		pulses += m.what == B_PULSE;
	bigtime_t elapsed = system_time() - start;
	looper->Unlock();
	// A loaded machine delays pulses but never bunches them: they come at most once an interval.
	EXPECT_GE(pulses, 5u);
	EXPECT_LE(pulses, size_t(elapsed / 20000)) << "pulses in " << elapsed << " us";
	QuitLooper(looper);
}

TEST(Looper, PulsesKeepTheirRateWhileTheQueueIsNeverEmpty)
{
	// Every 'busy' queues the next one before it returns, so the queue is never empty.
	struct Busy : BLooper {
		void Start(bigtime_t interval) { SetPulseInterval(interval); }
		void MessageReceived(BMessage* message) override
		{
			if (message->what == 'busy') {
				handled++;
				if (keepBusy)
					PostMessage('busy');
				return;
			}
			if (message->what == B_PULSE) {
				std::lock_guard<std::mutex> l(lock);
				handledAtPulse.push_back(handled);
				changed.notify_all();
				return;
			}
			BLooper::MessageReceived(message);
		}
		std::atomic<bool> keepBusy{true};
		int handled = 0; // the looper's thread only
		std::mutex lock;
		std::condition_variable changed;
		std::vector<int> handledAtPulse;
	};
	auto* looper = new Busy();
	looper->Run();
	looper->PostMessage('busy');
	looper->Lock();
	looper->Start(10000);
	looper->Unlock();
	bool pulsed;
	std::vector<int> handledAtPulse;
	{
		std::unique_lock<std::mutex> l(looper->lock);
		// Three pulses or more, with work between the first and the last: a thread held up for
		// longer than the interval sees two pulses due one after the other, so on a loaded
		// machine this may take more than three; pulses that starve the queue never get there.
		pulsed = looper->changed.wait_for(l, std::chrono::seconds(30), [&] {
			const std::vector<int>& at = looper->handledAtPulse;
			return at.size() >= 3 && at.back() > at.front();
		});
		handledAtPulse = looper->handledAtPulse;
	}
	looper->keepBusy = false;
	QuitLooper(looper);
	EXPECT_TRUE(pulsed) << "no pulses while the queue was full, or no work between them";
	// The work went on meanwhile (two pulses may follow each other when the thread was held up
	// longer than the interval, but not all of them).
	if (handledAtPulse.size() >= 3) {
		EXPECT_GT(handledAtPulse.back(), handledAtPulse.front());
	}
}
