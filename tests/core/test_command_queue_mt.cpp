// The cross-thread command queue.

#include "core/command_queue_mt.h"
#include "tests/support/core_test_support.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// An argument that notes when a copy of it is made inside [from, from + size),
// the bytes of one queue object.
struct QueuedMark {
	static inline std::atomic<const uint8_t *> from{ nullptr };
	static inline size_t size = 0;
	static inline std::atomic<bool> in_queue{ false };

	static void reset(const void *p_queue, size_t p_size) {
		from = (const uint8_t *)p_queue;
		size = p_size;
		in_queue = false;
	}
	void note() {
		const uint8_t *at = (const uint8_t *)this;
		if (at >= from.load() && at < from.load() + size)
			in_queue = true;
	}
	QueuedMark() {}
	QueuedMark(const QueuedMark &) { note(); }
	QueuedMark(QueuedMark &&) { note(); }
};

struct CqTarget {
	std::vector<int> seen;
	std::atomic<int> count{ 0 };
	CommandQueueMT *queue = nullptr;

	void add(int p_v) {
		seen.push_back(p_v);
		count++;
	}
	void add7(int a, int b, int c, int d, int e, int f, int g) { seen.push_back(a + b + c + d + e + f + g); }
	int twice(int p_v) { return p_v * 2; }
	int sum(int a, int b, int c) { return a + b + c; }
	int zero() { return 7; }
	int marked(QueuedMark) { return 1; }
	void pair(int a, int b) { seen.push_back(a * 10 + b); }
	// A command that itself waits for a result from its own queue.
	void nested() {
		int r = 0;
		queue->push_and_ret(this, &CqTarget::sum, 1, 2, 3, &r);
		seen.push_back(r);
	}
	// Ends a consumer loop over `while (!stopped)` (the consumer's own flag).
	bool stopped = false;
	void stop_consuming() { stopped = true; }
	// Big payload to fill the ring quickly.
	void big(std::array<char, 4000> p_data) { seen.push_back(p_data[0]); }
};

class CommandQueueTest : public ::testing::Test {};

} // namespace

TEST_F(CommandQueueTest, EmptyQueue) {
	CommandQueueMT q(false);
	q.lock();
	EXPECT_FALSE(q.flush_next());
	q.unlock();
	q.flush_all();
}

TEST_F(CommandQueueTest, PushRunsInOrderOnFlush) {
	CommandQueueMT q(false);
	CqTarget t;
	for (int i = 0; i < 5; i++)
		q.push(&t, &CqTarget::add, i);
	q.push(&t, &CqTarget::add7, 1, 1, 1, 1, 1, 1, 1);
	EXPECT_TRUE(t.seen.empty());
	q.flush_all();
	EXPECT_EQ(t.seen, (std::vector<int>{ 0, 1, 2, 3, 4, 7 }));
}

TEST_F(CommandQueueTest, RingWrapsBehindAMarker) {
	CommandQueueMT q(false);
	CqTarget t;
	std::array<char, 4000> data;
	data.fill(1);
	// Many more bytes than the ring holds, flushed as we go: every push
	// finds room after a flush, and commands crossing the end wrap.
	int pushed = 0;
	for (int round = 0; round < 10; round++) {
		for (int i = 0; i < 50; i++) {
			q.push(&t, &CqTarget::big, data);
			pushed++;
		}
		q.flush_all();
	}
	EXPECT_EQ((int)t.seen.size(), pushed);
}

TEST_F(CommandQueueTest, ProducerWaitsForRoomWhileConsumerRuns) {
	CommandQueueMT q(false);
	CqTarget t;
	std::array<char, 4000> data;
	data.fill(2);
	std::atomic<bool> done{ false };
	std::thread producer([&]() {
		for (int i = 0; i < 300; i++) // about 4 ring sizes
			q.push(&t, &CqTarget::big, data);
		done = true;
	});
	while (!done)
		q.flush_all();
	producer.join();
	q.flush_all();
	EXPECT_EQ(t.seen.size(), 300u);
}

TEST_F(CommandQueueTest, ResultsAndWaitsAcrossThreads) {
	CommandQueueMT q(true);
	CqTarget t;
	std::atomic<bool> stop{ false };
	std::thread consumer([&]() {
		while (!stop)
			q.wait_and_flush_one();
	});

	int r0 = 0, r3 = 0;
	q.push_and_ret(&t, &CqTarget::zero, &r0);
	EXPECT_EQ(r0, 7);
	q.push_and_ret(&t, &CqTarget::sum, 1, 2, 3, &r3);
	EXPECT_EQ(r3, 6);
	q.push_and_wait(&t, &CqTarget::pair, 4, 2);
	EXPECT_EQ(t.seen.back(), 42);

	// Nine producers at once: eight slots, the ninth waits for one.
	std::vector<std::thread> producers;
	std::atomic<int> good{ 0 };
	for (int i = 0; i < 9; i++) {
		producers.emplace_back([&, i]() {
			int r = 0;
			q.push_and_ret(&t, &CqTarget::sum, i, i, i, &r);
			if (r == 3 * i)
				good++;
		});
	}
	for (std::thread &p : producers)
		p.join();
	EXPECT_EQ(good.load(), 9);

	stop = true;
	q.push(&t, &CqTarget::add, 0); // wakes the consumer one last time
	consumer.join();
}

TEST_F(CommandQueueTest, OneArgumentResultPrintsPostAndWait) {
	CommandQueueMT q(true);
	CqTarget t;
	std::thread consumer([&]() { q.wait_and_flush_one(); });
	TestOS::get()->begin_capture();
	int r = 0;
	q.push_and_ret(&t, &CqTarget::twice, 21, &r);
	consumer.join();
	std::string out = TestOS::get()->end_capture();
	EXPECT_EQ(r, 42);
	EXPECT_TRUE(out == "post\nwait\n" || out == "wait\npost\n") << out;
}

TEST_F(CommandQueueTest, BlockingPushFromTheConsumerRunsInline) {
	CommandQueueMT q(false);
	CqTarget t;
	t.queue = &q;
	q.push(&t, &CqTarget::add, 1);
	q.push(&t, &CqTarget::nested);
	q.flush_all(); // would wait for itself forever without the inline path
	EXPECT_EQ(t.seen, (std::vector<int>{ 1, 6 }));

	// The consumer thread outside any command: what is queued runs first.
	q.push(&t, &CqTarget::add, 5);
	int r = 0;
	q.push_and_ret(&t, &CqTarget::sum, 1, 1, 1, &r);
	EXPECT_EQ(r, 3);
	EXPECT_EQ(t.seen.back(), 5);
}

TEST_F(CommandQueueTest, WrongFlushKindIsRefused) {
	ErrorCapture ec;
	CommandQueueMT with_sem(true);
	CqTarget t;
	with_sem.push(&t, &CqTarget::add, 1);
	with_sem.flush_all();
	EXPECT_EQ(ec.texts().back(), "Condition ' sync ' is true.");
	EXPECT_TRUE(t.seen.empty());
	CommandQueueMT without(false);
	without.wait_and_flush_one();
	EXPECT_EQ(ec.texts().back(), "Condition ' !sync ' is true.");
	with_sem.wait_and_flush_one();
	EXPECT_EQ(t.seen, (std::vector<int>{ 1 }));
}

TEST_F(CommandQueueTest, DestructorDestroysPendingCommandsAndReleasesWaiters) {
	std::shared_ptr<int> token = std::make_shared<int>(1);
	CqTarget t;
	{
		CommandQueueMT q(false);
		struct Holder {
			void take(std::shared_ptr<int>) {}
		} h;
		q.push(&h, &Holder::take, token);
		EXPECT_EQ(token.use_count(), 2);
	}
	EXPECT_EQ(token.use_count(), 1);

	// A producer waiting for a result is released when the queue goes. The
	// queue may go only once the command is queued (a push still on its way
	// in would touch freed memory), so the test waits for that: the ring lies
	// inside the queue object, and the argument copied there is the queued
	// command's.
	CommandQueueMT *q = new CommandQueueMT(false);
	std::atomic<bool> released{ false };
	int r = -1;
	QueuedMark::reset(q, sizeof(*q));
	std::thread producer([&]() {
		q->push_and_ret(&t, &CqTarget::marked, QueuedMark(), &r);
		released = true;
	});
	while (!QueuedMark::in_queue.load())
		std::this_thread::yield();
	delete q;
	producer.join();
	EXPECT_TRUE(released.load());
	EXPECT_EQ(r, -1); // never ran
}

namespace {

// A command that runs until another thread has queued something behind it.
struct CqUnlockedTarget {
	CommandQueueMT *queue = nullptr;
	std::atomic<bool> other_pushed{ false };
	std::vector<int> seen;

	void wait_for_push() {
		for (int i = 0; i < 20000 && !other_pushed.load(); i++)
			std::this_thread::sleep_for(std::chrono::microseconds(100));
		seen.push_back(other_pushed.load() ? 1 : 0);
	}
	void add(int p_v) { seen.push_back(p_v); }
	void add_and_queue(int p_v) {
		seen.push_back(p_v);
		queue->push(this, &CqUnlockedTarget::add, p_v + 1);
	}
};

} // namespace

// Run unlocked, a command leaves the queue open to producers while it runs
// (run under the lock, the producer below would wait for it to end, and the
// command would time out first).
TEST_F(CommandQueueTest, UnlockedRunsLetProducersQueueMeanwhile) {
	CommandQueueMT q(true);
	CqUnlockedTarget t;
	t.queue = &q;
	q.push(&t, &CqUnlockedTarget::wait_for_push);
	std::thread producer([&] {
		q.push(&t, &CqUnlockedTarget::add, 5);
		t.other_pushed = true;
	});
	q.wait_and_run_one_unlocked();
	producer.join();
	q.wait_and_run_one_unlocked();
	EXPECT_EQ(t.seen, (std::vector<int>{ 1, 5 }));
	EXPECT_FALSE(q.run_next_unlocked());
}

// run_queued_unlocked runs what was queued before it, not what the commands
// queue while it runs; across the ring's wrap as well.
TEST_F(CommandQueueTest, RunQueuedStopsAtWhatWasQueuedBeforeIt) {
	CommandQueueMT q(false);
	CqUnlockedTarget t;
	t.queue = &q;
	for (int round = 0; round < 3000; round++) {
		t.seen.clear();
		q.push(&t, &CqUnlockedTarget::add_and_queue, 10);
		q.push(&t, &CqUnlockedTarget::add_and_queue, 20);
		q.run_queued_unlocked();
		ASSERT_EQ(t.seen, (std::vector<int>{ 10, 20 })) << round;
		q.run_queued_unlocked();
		ASSERT_EQ(t.seen, (std::vector<int>{ 10, 20, 11, 21 })) << round;
	}
	EXPECT_FALSE(q.run_next_unlocked());
}

namespace {

// The platform's mutex and semaphore factories, swapped for ones whose
// objects count their calls and forward them to the platform's.
struct CountedSync {
	static inline std::atomic<int> locks{ 0 }, posts{ 0 }, waits{ 0 };

	struct Lock : public Mutex {
		Mutex *inner = nullptr;
		void lock() override {
			locks++;
			inner->lock();
		}
		void unlock() override { inner->unlock(); }
		Error try_lock() override {
			locks++;
			return inner->try_lock();
		}
		~Lock() { memdelete(inner); }
	};
	struct Sem : public Semaphore {
		Semaphore *inner = nullptr;
		Error wait() override {
			waits++;
			return inner->wait();
		}
		Error try_wait() override { return inner->try_wait(); }
		Error post() override {
			posts++;
			return inner->post();
		}
		int get() const override { return inner->get(); }
		~Sem() { memdelete(inner); }
	};
	// Swaps B's factory for one making C, which wraps what the saved one
	// makes (never made itself: it derives from B only to reach the factory).
	template <class B, class C, class... P>
	struct Factory : public B {
		static inline B *(*saved)(P...) = nullptr;
		static B *make(P... p_args) {
			C *c = memnew(C);
			c->inner = saved(p_args...);
			return c;
		}
		static void swap(bool p_on) {
			if (p_on) {
				saved = B::create_func;
				B::create_func = make;
			} else {
				B::create_func = saved;
			}
		}
	};
	using LockFactory = Factory<Mutex, Lock, bool>;
	using SemFactory = Factory<Semaphore, Sem>;

	CountedSync() {
		locks = posts = waits = 0;
		LockFactory::swap(true);
		SemFactory::swap(true);
	}
	~CountedSync() {
		LockFactory::swap(false);
		SemFactory::swap(false);
	}
};

template <class F>
void cq_until(F p_done) {
	while (!p_done())
		std::this_thread::yield();
}

// A command that holds the consumer until opened.
struct CqGate {
	std::atomic<bool> entered{ false }, open{ false };
	void hold() {
		entered = true;
		cq_until([&] { return open.load(); });
	}
};

} // namespace

// Producers take no lock, and post the wake semaphore only for a consumer
// that sleeps on it: none while it is awake (here held inside a command),
// one per sleep otherwise.
TEST_F(CommandQueueTest, PushesTakeNoLockAndWakeOnlyASleepingConsumer) {
	CountedSync counted;
	CommandQueueMT q(true);
	CqTarget t;
	CqGate gate;
	std::thread consumer([&] {
		while (!t.stopped)
			q.wait_and_run_one_unlocked();
	});
	cq_until([] { return CountedSync::waits.load() == 1; }); // asleep
	q.push(&t, &CqTarget::add, 0);
	cq_until([&] { return t.count.load() == 1; });
	EXPECT_EQ(CountedSync::posts.load(), 1);

	cq_until([] { return CountedSync::waits.load() == 2; }); // asleep again
	q.push(&gate, &CqGate::hold);
	cq_until([&] { return gate.entered.load(); });
	for (int i = 1; i <= 1000; i++)
		q.push(&t, &CqTarget::add, i);
	EXPECT_EQ(CountedSync::posts.load(), 2); // the gate's, none for the thousand
	gate.open = true;
	cq_until([&] { return t.count.load() == 1001; });

	int r = 0;
	q.push_and_ret(&t, &CqTarget::sum, 1, 2, 3, &r);
	EXPECT_EQ(r, 6);
	q.push(&t, &CqTarget::stop_consuming);
	consumer.join();
	EXPECT_EQ(CountedSync::locks.load(), 0);
	std::vector<int> expected;
	for (int i = 0; i <= 1000; i++)
		expected.push_back(i);
	EXPECT_EQ(t.seen, expected);
}

namespace {

// Calls handed on from thread to thread: each thread pushes its call, then
// passes the turn to the next. The calls run in the order of the turns.
struct CqRelay {
	std::vector<int> ran; // the consumer's
	void note(int p_turn) { ran.push_back(p_turn); }
};

} // namespace

// The order of the calls follows happens-before across threads, and no
// wake-up is lost while the consumer goes to sleep between calls: a lost
// one leaves a waiting call waiting for ever.
TEST_F(CommandQueueTest, CallsRunInTheOrderTheyWereMadeAcrossThreads) {
	CommandQueueMT q(true);
	CqRelay relay;
	CqTarget t;
	std::thread consumer([&] {
		while (!t.stopped)
			q.wait_and_run_one_unlocked();
	});
	const int threads = 4, turns = 4000;
	std::atomic<int> turn{ 0 };
	std::vector<std::thread> relays;
	for (int k = 0; k < threads; k++) {
		relays.emplace_back([&, k] {
			for (int mine = k; mine < turns; mine += threads) {
				cq_until([&] { return turn.load() == mine; });
				q.push(&relay, &CqRelay::note, mine);
				if (mine % 64 == k) {
					int r = 0; // now and then a waiting call, the consumer likely asleep
					q.push_and_ret(&t, &CqTarget::sum, mine, mine, 0, &r);
					EXPECT_EQ(r, 2 * mine);
				}
				turn = mine + 1;
			}
		});
	}
	for (std::thread &r : relays)
		r.join();
	int r = 0;
	q.push_and_ret(&t, &CqTarget::zero, &r); // everything before it has run
	q.push(&t, &CqTarget::stop_consuming);
	consumer.join();
	ASSERT_EQ((int)relay.ran.size(), turns);
	for (int i = 0; i < turns; i++)
		ASSERT_EQ(relay.ran[i], i);
}

namespace {

// Records of several sizes from several producers: each producer's records
// must run in its order, every record once, and the ring wraps and fills
// many times over (the consumer frees room in steps, not record by record).
struct CqStress {
	static const int PRODUCERS = 4;
	std::array<int, PRODUCERS> next{}; // the consumer's
	std::atomic<int> out_of_order{ 0 };
	std::atomic<uint64_t> ran{ 0 };
	void note(int p_producer, int p_seq) {
		if (next[p_producer] != p_seq)
			out_of_order++;
		next[p_producer] = p_seq + 1;
		ran.fetch_add(1, std::memory_order_relaxed);
	}
	void note_big(int p_producer, int p_seq, std::array<char, 600> p_data) {
		if (p_data[0] != char(p_seq) || p_data[599] != char(p_producer))
			out_of_order++;
		note(p_producer, p_seq);
	}
	int answer(int p_producer, int p_seq) {
		note(p_producer, p_seq);
		return p_seq + 1;
	}
};

} // namespace

// Four producers against a consumer taking batches, the ring full most of
// the time, now and then a producer waiting for an answer (the consumer
// likely asleep or deep in a batch); under ThreadSanitizer in CI.
TEST_F(CommandQueueTest, ProducersOfMixedRecordsAgainstABatchingConsumer) {
	CommandQueueMT q(true);
	CqStress stress;
	CqTarget t;
	std::thread consumer([&] {
		while (!t.stopped)
			q.wait_and_run_unlocked(64);
	});
	const int per_producer = 20000;
	std::vector<std::thread> producers;
	std::atomic<int> wrong_answers{ 0 };
	for (int p = 0; p < CqStress::PRODUCERS; p++) {
		producers.emplace_back([&, p] {
			for (int seq = 0; seq < per_producer; seq++) {
				if (seq % 997 == 0) {
					int r = 0;
					q.push_and_ret(&stress, &CqStress::answer, p, seq, &r);
					if (r != seq + 1)
						wrong_answers++;
				} else if (seq % 7 == 0) {
					std::array<char, 600> data{};
					data[0] = char(seq);
					data[599] = char(p);
					q.push(&stress, &CqStress::note_big, p, seq, data);
				} else {
					q.push(&stress, &CqStress::note, p, seq);
				}
			}
		});
	}
	for (std::thread &p : producers)
		p.join();
	int r = 0;
	q.push_and_ret(&t, &CqTarget::zero, &r); // everything before it has run
	q.push(&t, &CqTarget::stop_consuming);
	consumer.join();
	EXPECT_EQ(stress.ran.load(), uint64_t(CqStress::PRODUCERS) * per_producer);
	EXPECT_EQ(stress.out_of_order.load(), 0);
	EXPECT_EQ(wrong_answers.load(), 0);
	for (int p = 0; p < CqStress::PRODUCERS; p++)
		EXPECT_EQ(stress.next[p], per_producer) << p;
}

// Producers facing a full ring while the consumer is held inside a command
// fall asleep (the ring stays full for as long as the command runs), and
// the consumer's freeing of room wakes every one of them: a lost wake-up
// leaves a producer asleep for ever. Their records run once each, in order.
TEST_F(CommandQueueTest, ProducersAsleepOnAFullRingWakeAsRoomIsFreed) {
	CountedSync counted;
	CommandQueueMT q(true);
	CqStress stress;
	CqTarget t;
	CqGate gate;
	std::thread consumer([&] {
		while (!t.stopped)
			q.wait_and_run_unlocked(64);
	});
	cq_until([] { return CountedSync::waits.load() == 1; }); // the consumer asleep
	q.push(&gate, &CqGate::hold);
	cq_until([&] { return gate.entered.load(); });
	const int producers = 3, per_producer = 2000; // some four rings' worth each
	std::vector<std::thread> threads;
	for (int p = 0; p < producers; p++) {
		threads.emplace_back([&, p] {
			std::array<char, 600> data{};
			for (int seq = 0; seq < per_producer; seq++) {
				data[0] = char(seq);
				data[599] = char(p);
				q.push(&stress, &CqStress::note_big, p, seq, data);
			}
		});
	}
	// Each producer asleep for room (and not spinning or yielding while the
	// consumer cannot free any).
	cq_until([&] { return CountedSync::waits.load() >= 1 + producers; });
	gate.open = true;
	for (std::thread &p : threads)
		p.join();
	int r = 0;
	q.push_and_ret(&t, &CqTarget::zero, &r);
	q.push(&t, &CqTarget::stop_consuming);
	consumer.join();
	EXPECT_EQ(stress.ran.load(), uint64_t(producers) * per_producer);
	EXPECT_EQ(stress.out_of_order.load(), 0);
	for (int p = 0; p < producers; p++)
		EXPECT_EQ(stress.next[p], per_producer) << p;
}
