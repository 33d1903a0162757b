// The outside references of the command queue benchmarks
// (bench_visual_server_wrap_mt.cpp), each the twin of one engine benchmark:
// - BM_MoodycamelEnqueue (1 and 4 producers, a consumer thread draining
//   with try_dequeue and running each call) beside BM_CommandQueuePush,
//   and BM_MoodycamelBoundedEnqueue, the same with the queue's memory
//   bounded as the engine's ring is;
// - BM_MoodycamelEnqueueDequeuePer1k (one thread, drained every 1,024
//   pushes) beside BM_CommandQueuePushFlushPer1k;
// - BM_StdPromiseFutureRoundTrip beside BM_CommandQueuePushAndRet, and
//   BM_RoundTripFloor under both: a turn handed back and forth between two
//   threads that sleep while they wait, on POSIX semaphores or on bare
//   futex words, none of a queue's work;
// - BM_ReservationFloor, the cost of a reservation alone, shared or not;
// - BM_LaneDrainFloor, rings of each producer's own drained by one consumer
//   running the records one by one, with and without order stamps.
// Each queue row checks once, after its run, that the consumer took every
// record (the sum of the records' `a`, 1 each, is the push count), as the
// engine's side does.
//
// This file includes no engine header and is compiled alone, outside the
// unity batches (bench/servers/CMakeLists.txt): see bench_queue_records.h.

#include "bench/servers/visual/bench_queue_records.h"

#include <concurrentqueue/concurrentqueue.h>

#include <benchmark/benchmark.h>

#include <linux/futex.h>
#include <semaphore.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>

namespace {

void check_drained(benchmark::State &p_state, uint64_t p_sum, uint64_t p_pushed) {
	if (p_sum != p_pushed)
		p_state.SkipWithError(("drained " + std::to_string(p_sum) + " of " + std::to_string(p_pushed) + " records").c_str());
}

// One thread, drained every 1,024 pushes, each call run: the queue's own
// cost, no thread hand-over. The queue and its token live for one run.
void run_take(const CallRecord64 &p_call);
struct ReferenceSink {
	uint64_t sum = 0;
};
void BM_MoodycamelEnqueueDequeuePer1k(benchmark::State &state) {
	moodycamel::ConcurrentQueue<CallRecord64> queue;
	moodycamel::ProducerToken token(queue);
	ReferenceSink sink;
	const CallRecord64 call = { &run_take, &sink, { 0, 0 }, BENCH_RECORD };
	CallRecord64 out;
	int n = 0;
	for (auto _ : state) {
		queue.enqueue(token, call);
		if (++n % 1024 == 0) {
			while (queue.try_dequeue_from_producer(token, out))
				out.run(out);
		}
	}
	while (queue.try_dequeue_from_producer(token, out))
		out.run(out);
	check_drained(state, sink.sum, state.iterations());
	state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MoodycamelEnqueueDequeuePer1k);

// Producers into one queue that a consumer thread drains as they push, of
// the engine's records' size (CallRecord64), each run through its function
// by the consumer. The queue lives as long as the process: producer tokens
// of one run are recycled by the next. Unbounded, the queue lets producers
// run ahead of a consumer that cannot keep up; each producer's timed loop
// ends once the consumer has run its records (ReachedMark), so the row
// times the consumer's work as the engine's does. Bounded (256 KB of these
// records, the engine ring's size; try_enqueue never allocates), producers
// wait for the consumer as the engine's do; its consumer takes up to 64
// records a call with a consumer token, as the engine's consumer runs up to
// 64 a call. A bounded queue's blocks stay with the producer that took them
// (and with its token's next user), so each thread count has a queue of its
// own: a run of more producers than the last would find the blocks all
// taken.
void run_take(const CallRecord64 &p_call) {
	static_cast<ReferenceSink *>(p_call.target)->sum += p_call.rec.a;
}
void run_reach(const CallRecord64 &p_call) {
	static_cast<ReachedMark *>(p_call.target)->reach();
}
struct MoodycamelBench {
	moodycamel::ConcurrentQueue<CallRecord64> *queue;
	bool bulk = false;
	MoodycamelBench()
	    : queue(new moodycamel::ConcurrentQueue<CallRecord64>()) {}
	explicit MoodycamelBench(size_t p_capacity)
	    : queue(new moodycamel::ConcurrentQueue<CallRecord64>(p_capacity)), bulk(true) {}
	std::atomic<bool> stop{ false };
	// The consumer's; read after it is joined. On a cache line of its own:
	// the producers read the queue's pointer beside it at every push.
	alignas(64) ReferenceSink sink;
	ReachedMark marks[BENCH_MAX_PRODUCERS];
	std::thread consumer;

	CallRecord64 call() { return CallRecord64{ &run_take, &sink, { 0, 0 }, BENCH_RECORD }; }
	CallRecord64 mark(int p_producer) { return CallRecord64{ &run_reach, &marks[p_producer % BENCH_MAX_PRODUCERS], { 0, 0 }, {} }; }

	void start() {
		stop = false;
		sink = ReferenceSink();
		for (ReachedMark &m : marks)
			m.reached.store(false, std::memory_order_relaxed);
		consumer = std::thread([this] {
			// try_dequeue may miss records of a producer it did not look
			// at: once the producers have stopped, the queue is drained
			// until it holds none.
			if (bulk) {
				moodycamel::ConsumerToken token(*queue);
				CallRecord64 recs[64];
				while (true) {
					if (size_t n = queue->try_dequeue_bulk(token, recs, 64)) {
						for (size_t i = 0; i < n; i++)
							recs[i].run(recs[i]);
					} else if (stop.load() && queue->size_approx() == 0) {
						break;
					}
				}
				return;
			}
			CallRecord64 rec;
			while (true) {
				if (queue->try_dequeue(rec))
					rec.run(rec);
				else if (stop.load() && queue->size_approx() == 0)
					break;
			}
		});
	}
	void end() {
		stop = true;
		consumer.join();
	}
};
MoodycamelBench moodycamel_bench;
MoodycamelBench moodycamel_bounded_bench[2] = { MoodycamelBench(256 * 1024 / sizeof(CallRecord64)), MoodycamelBench(256 * 1024 / sizeof(CallRecord64)) };

void BM_MoodycamelEnqueue(benchmark::State &state) {
	if (state.thread_index() == 0)
		moodycamel_bench.start();
	moodycamel::ProducerToken token(*moodycamel_bench.queue);
	const CallRecord64 call = moodycamel_bench.call();
	LastIteration last(state.max_iterations);
	for (auto _ : state) {
		moodycamel_bench.queue->enqueue(token, call);
		if (last.next()) {
			moodycamel_bench.queue->enqueue(token, moodycamel_bench.mark(state.thread_index()));
			moodycamel_bench.marks[state.thread_index() % BENCH_MAX_PRODUCERS].wait();
		}
	}
	// Every producer has left the loop (its end is a barrier).
	if (state.thread_index() == 0) {
		moodycamel_bench.end();
		check_drained(state, moodycamel_bench.sink.sum, uint64_t(state.iterations()) * state.threads());
	}
	state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MoodycamelEnqueue)->Threads(1)->Threads(4)->UseRealTime();

void BM_MoodycamelBoundedEnqueue(benchmark::State &state) {
	MoodycamelBench &bench = moodycamel_bounded_bench[state.threads() > 1];
	if (state.thread_index() == 0)
		bench.start();
	moodycamel::ProducerToken token(*bench.queue);
	const CallRecord64 call = bench.call();
	LastIteration last(state.max_iterations);
	for (auto _ : state) {
		while (!bench.queue->try_enqueue(token, call))
			std::this_thread::yield();
		if (last.next()) {
			while (!bench.queue->try_enqueue(token, bench.mark(state.thread_index())))
				std::this_thread::yield();
			bench.marks[state.thread_index() % BENCH_MAX_PRODUCERS].wait();
		}
	}
	if (state.thread_index() == 0) {
		bench.end();
		check_drained(state, bench.sink.sum, uint64_t(state.iterations()) * state.threads());
	}
	state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MoodycamelBoundedEnqueue)->Threads(1)->Threads(4)->UseRealTime();

// The floors under a push, without a queue: what the producers' side of a
// reservation costs by itself, 1 and 4 threads, nothing written. Shared:
// one 64-bit cursor all threads reserve from, as by a load and a
// compare-and-swap (the engine's reservation) or a fetch-and-add. Own: a
// cursor per thread moved by a release store, as a producer with a queue
// of its own does (moodycamel's token enqueue).
enum CursorFloorKind {
	CURSOR_SHARED_CAS,
	CURSOR_SHARED_FETCH_ADD,
	CURSOR_OWN_STORE,
};
struct alignas(64) FloorCursor {
	std::atomic<uint64_t> value{ 0 };
};
FloorCursor floor_shared_cursor;
FloorCursor floor_own_cursors[4];

void BM_ReservationFloor(benchmark::State &state) {
	const CursorFloorKind kind = CursorFloorKind(state.range(0));
	std::atomic<uint64_t> &own = floor_own_cursors[state.thread_index() % 4].value;
	for (auto _ : state) {
		if (kind == CURSOR_SHARED_CAS) {
			uint64_t c = floor_shared_cursor.value.load(std::memory_order_relaxed);
			while (!floor_shared_cursor.value.compare_exchange_weak(c, c + 64, std::memory_order_acq_rel, std::memory_order_relaxed)) {
			}
		} else if (kind == CURSOR_SHARED_FETCH_ADD) {
			floor_shared_cursor.value.fetch_add(64, std::memory_order_acq_rel);
		} else {
			own.store(own.load(std::memory_order_relaxed) + 64, std::memory_order_release);
		}
	}
	state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ReservationFloor)->ArgName("kind")->Arg(CURSOR_SHARED_CAS)->Arg(CURSOR_SHARED_FETCH_ADD)->Arg(CURSOR_OWN_STORE)->Threads(1)->Threads(4)->UseRealTime();

// The floors under a queue of rings of each producer's own, at the engine's
// record size for BM_CommandQueuePush (a run-function word and a 56-byte
// command): each producer thread writes its records into a 256 KB ring of
// its own, publishing each by a release store of its function word (the
// word behind it zeroed first, so the consumer stops there), and yields
// while its ring has no room; one consumer thread runs the records
// one by one through their function words, reading ahead, giving the room
// back every 4 KB and when a ring is empty, and pausing a little after a
// turn that found none. Three kinds:
// - unordered: no order kept between producers; the consumer runs every
//   published record of a ring before it takes the next ring. What running
//   records one at a time costs when their lines come from other cores.
// - stamped: each record carries an order stamp after its function word (a
//   time-stamp counter read once earlier loads are done, 72 bytes a record)
//   and the consumer runs the least stamp among the rings' first records,
//   after looking again at each ring it had found empty before the chosen
//   record was read. What keeping the order of pushes costs on top, with
//   the order resting on the cores' counters agreeing.
// - ticketed: the stamp is a ticket taken by a fetch-and-add on one counter
//   all producers share (once the record has room), and the consumer runs
//   the tickets in their order, waiting for the next one to be published.
//   The order of the tickets is that of the pushes, on any machine.
// (x86-64 only: elsewhere the stamped kind reads a counter of the producer's
// own, which keeps no order; the row is a measure, not a queue.)
enum LaneFloorKind {
	LANE_FLOOR_UNORDERED,
	LANE_FLOOR_STAMPED,
	LANE_FLOOR_TICKETED,
};
struct FloorSink {
	uint64_t sum = 0;
};
// Runs the command after a record's function word and answers the record's
// size.
typedef uint32_t (*FloorRunFunc)(const uint8_t *p_record);
enum : uint32_t {
	FLOOR_RING_SIZE = 256 * 1024,
	FLOOR_COMMAND_SIZE = 56,
	FLOOR_PUBLISH_BYTES = 4096,
	FLOOR_READ_AHEAD = 1024,
	FLOOR_LANES = 4,
};
static const int FLOOR_CAUGHT_UP_PAUSES = 128;
static const int FLOOR_TICKET_PAUSES = 16;
static const uint64_t FLOOR_PAD = 1; // the record goes on at the next lap's start
inline void floor_relax() {
#if defined(__x86_64__) || defined(__i386__)
	__builtin_ia32_pause();
#endif
}
inline uint64_t floor_stamp(uint64_t p_own) {
#if defined(__x86_64__)
	__builtin_ia32_lfence();
	return __builtin_ia32_rdtsc();
#else
	return p_own;
#endif
}
// The command: the target, a member function's 16 bytes, the record (as
// the engine's command for RecordSink::take), after the function word and,
// stamped, the stamp.
template <uint32_t HEADER>
uint32_t floor_run_take(const uint8_t *p_record) {
	FloorSink *sink;
	Record32 rec;
	memcpy(&sink, p_record + HEADER, sizeof(sink));
	memcpy(&rec, p_record + HEADER + 24, sizeof(rec));
	sink->sum += rec.a;
	return HEADER + FLOOR_COMMAND_SIZE;
}
struct FloorLane {
	// The consumer's: the end of the room it gave back.
	alignas(64) std::atomic<uint64_t> read_pos{ 0 };
	// The producer's own.
	alignas(64) uint64_t write_pos = 0;
	uint64_t seen_read_pos = 0;
	uint64_t own_stamp = 0;
	alignas(64) uint8_t ring[FLOOR_RING_SIZE];

	uint8_t *at(uint64_t p_pos) { return ring + (p_pos & (FLOOR_RING_SIZE - 1)); }
	std::atomic<uint64_t> &word(uint64_t p_pos) { return *reinterpret_cast<std::atomic<uint64_t> *>(at(p_pos)); }
	static uint64_t next_lap(uint64_t p_pos) { return p_pos + (FLOOR_RING_SIZE - (p_pos & (FLOOR_RING_SIZE - 1))); }
};
static_assert(std::atomic<uint64_t>::is_always_lock_free, "the function words are plain words");
struct LaneFloorBench {
	FloorLane lanes[FLOOR_LANES];
	FloorSink sink;
	int lane_count = 0;
	alignas(64) std::atomic<uint64_t> tickets{ 0 };
	alignas(64) std::atomic<bool> stop{ false };
	std::thread consumer;

	void start(int p_lanes, LaneFloorKind p_kind) {
		for (FloorLane &lane : lanes) {
			memset(lane.ring, 0, sizeof(lane.ring));
			lane.read_pos.store(0, std::memory_order_relaxed);
			lane.write_pos = 0;
			lane.seen_read_pos = 0;
			lane.own_stamp = 0;
		}
		sink = FloorSink();
		lane_count = p_lanes;
		tickets.store(0, std::memory_order_relaxed);
		stop = false;
		if (p_kind == LANE_FLOOR_UNORDERED)
			consumer = std::thread([this] { run_unordered(); });
		else if (p_kind == LANE_FLOOR_STAMPED)
			consumer = std::thread([this] { run_stamped(); });
		else
			consumer = std::thread([this] { run_ticketed(); });
	}
	// The word at p_pos, past a pad word (its lane's run position moved).
	static uint64_t next_word(FloorLane &p_lane, uint64_t &r_pos) {
		uint64_t word = p_lane.word(r_pos).load(std::memory_order_acquire);
		if (word == FLOOR_PAD) {
			r_pos = FloorLane::next_lap(r_pos);
			word = p_lane.word(r_pos).load(std::memory_order_acquire);
		}
		return word;
	}
	static uint64_t run_one(FloorLane &p_lane, uint64_t p_pos, uint64_t p_word) {
		__builtin_prefetch(p_lane.at(p_pos + FLOOR_READ_AHEAD));
		const uint64_t end = p_pos + reinterpret_cast<FloorRunFunc>(uintptr_t(p_word))(p_lane.at(p_pos));
		if (end - p_lane.read_pos.load(std::memory_order_relaxed) >= FLOOR_PUBLISH_BYTES)
			p_lane.read_pos.store(end, std::memory_order_release);
		return end;
	}
	static void give_back(FloorLane &p_lane, uint64_t p_pos) {
		if (p_pos != p_lane.read_pos.load(std::memory_order_relaxed))
			p_lane.read_pos.store(p_pos, std::memory_order_release);
	}
	// Once the producers have stopped, a turn that finds nothing after the
	// turn that saw them stop ends the run. Caught up, a look at once would
	// take the line a producer is writing away from it, record by record: a
	// pause lets records gather.
	bool idle_turn(bool p_ran, bool &r_last) {
		if (r_last && !p_ran)
			return true;
		r_last = r_last || stop.load(std::memory_order_acquire);
		if (!p_ran) {
			for (int k = 0; k < FLOOR_CAUGHT_UP_PAUSES; k++)
				floor_relax();
		}
		return false;
	}
	void run_unordered() {
		uint64_t run_pos[FLOOR_LANES] = {};
		for (bool last = false;;) {
			bool ran = false;
			for (int i = 0; i < lane_count; i++) {
				FloorLane &lane = lanes[i];
				uint64_t r = run_pos[i];
				while (const uint64_t word = next_word(lane, r)) {
					r = run_one(lane, r, word);
					ran = true;
				}
				give_back(lane, r);
				run_pos[i] = r;
			}
			if (idle_turn(ran, last))
				return;
		}
	}
	void run_stamped() {
		uint64_t run_pos[FLOOR_LANES] = {};
		uint64_t head_word[FLOOR_LANES] = {};
		uint64_t head_stamp[FLOOR_LANES] = {};
		// Heads are numbered as they are read; a lane found empty keeps the
		// count of heads read before that look.
		uint64_t head_number[FLOOR_LANES] = {};
		uint64_t empty_at[FLOOR_LANES] = {};
		uint64_t heads_read = 0;
		auto look = [&](int p_lane) {
			FloorLane &lane = lanes[p_lane];
			const uint64_t word = next_word(lane, run_pos[p_lane]);
			if (!word) {
				empty_at[p_lane] = heads_read;
				return false;
			}
			head_word[p_lane] = word;
			memcpy(&head_stamp[p_lane], lane.at(run_pos[p_lane]) + 8, sizeof(uint64_t));
			head_number[p_lane] = ++heads_read;
			return true;
		};
		for (bool last = false;;) {
			for (int i = 0; i < lane_count; i++) {
				if (!head_word[i])
					look(i);
			}
			int best = -1;
			for (int i = 0; i < lane_count; i++) {
				if (head_word[i] && (best < 0 || head_stamp[i] < head_stamp[best]))
					best = i;
			}
			if (best < 0) {
				for (int i = 0; i < lane_count; i++)
					give_back(lanes[i], run_pos[i]);
				if (idle_turn(false, last))
					return;
				continue;
			}
			// A record that happens before the chosen one was published
			// before it: a lane found empty before that one was read may
			// hold it now.
			bool found = false;
			for (int i = 0; i < lane_count; i++) {
				if (!head_word[i] && empty_at[i] < head_number[best])
					found = look(i) || found;
			}
			if (found)
				continue;
			run_pos[best] = run_one(lanes[best], run_pos[best], head_word[best]);
			head_word[best] = 0;
		}
	}
	void run_ticketed() {
		uint64_t run_pos[FLOOR_LANES] = {};
		uint64_t head_word[FLOOR_LANES] = {};
		uint64_t head_ticket[FLOOR_LANES] = {};
		uint64_t next = 0;
		for (bool last = false;;) {
			int at = -1;
			bool any = false;
			for (int i = 0; i < lane_count; i++) {
				if (!head_word[i]) {
					FloorLane &lane = lanes[i];
					head_word[i] = next_word(lane, run_pos[i]);
					if (head_word[i])
						memcpy(&head_ticket[i], lane.at(run_pos[i]) + 8, sizeof(uint64_t));
				}
				any = any || head_word[i];
				at = head_word[i] && head_ticket[i] == next ? i : at;
			}
			if (at < 0) {
				// With a record waiting, the next ticket is taken and its
				// record not published yet: its producer is writing it, and
				// a look at once would take the line away from it.
				if (any) {
					for (int k = 0; k < FLOOR_TICKET_PAUSES; k++)
						floor_relax();
					continue;
				}
				for (int i = 0; i < lane_count; i++)
					give_back(lanes[i], run_pos[i]);
				if (idle_turn(false, last))
					return;
				continue;
			}
			run_pos[at] = run_one(lanes[at], run_pos[at], head_word[at]);
			head_word[at] = 0;
			next++;
		}
	}
	void push(FloorLane &p_lane, LaneFloorKind p_kind) {
		const uint32_t header = p_kind == LANE_FLOOR_UNORDERED ? 8 : 16;
		const uint64_t w = p_lane.write_pos;
		// The record and the word behind it lie within one lap.
		const uint32_t offset = uint32_t(w & (FLOOR_RING_SIZE - 1));
		const uint64_t start = offset + header + FLOOR_COMMAND_SIZE + 8 > FLOOR_RING_SIZE ? FloorLane::next_lap(w) : w;
		const uint64_t end = start + header + FLOOR_COMMAND_SIZE;
		while (end + 8 > p_lane.seen_read_pos + FLOOR_RING_SIZE) {
			p_lane.seen_read_pos = p_lane.read_pos.load(std::memory_order_acquire);
			if (end + 8 > p_lane.seen_read_pos + FLOOR_RING_SIZE)
				std::this_thread::yield();
		}
		uint8_t *at = p_lane.at(start);
		FloorSink *target = &sink;
		const uint64_t method[2] = { 0, 0 };
		if (p_kind != LANE_FLOOR_UNORDERED) {
			const uint64_t stamp = p_kind == LANE_FLOOR_STAMPED ? floor_stamp(++p_lane.own_stamp) : tickets.fetch_add(1, std::memory_order_acq_rel);
			memcpy(at + 8, &stamp, sizeof(stamp));
		}
		memcpy(at + header, &target, sizeof(target));
		memcpy(at + header + 8, method, sizeof(method));
		memcpy(at + header + 24, &BENCH_RECORD, sizeof(BENCH_RECORD));
		p_lane.word(end).store(0, std::memory_order_relaxed);
		p_lane.word(start).store(uint64_t(uintptr_t(header == 16 ? &floor_run_take<16> : &floor_run_take<8>)), std::memory_order_release);
		// The pad after the record it leads to: a consumer that reads the
		// pad finds the record.
		if (start != w)
			p_lane.word(w).store(FLOOR_PAD, std::memory_order_release);
		p_lane.write_pos = end;
	}
	void end() {
		stop = true;
		consumer.join();
	}
};
LaneFloorBench lane_floor_bench;

void BM_LaneDrainFloor(benchmark::State &state) {
	const LaneFloorKind kind = LaneFloorKind(state.range(0));
	if (state.thread_index() == 0)
		lane_floor_bench.start(state.threads(), kind);
	FloorLane &lane = lane_floor_bench.lanes[state.thread_index() % FLOOR_LANES];
	for (auto _ : state)
		lane_floor_bench.push(lane, kind);
	if (state.thread_index() == 0) {
		lane_floor_bench.end();
		check_drained(state, lane_floor_bench.sink.sum, uint64_t(state.iterations()) * state.threads());
	}
	state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LaneDrainFloor)->ArgName("kind")->Arg(LANE_FLOOR_UNORDERED)->Arg(LANE_FLOOR_STAMPED)->Arg(LANE_FLOOR_TICKETED)->Threads(1)->Threads(4)->UseRealTime();

// A round trip to a server thread: a std::function handed over a
// mutex-guarded deque, answered through a std::promise.
void BM_StdPromiseFutureRoundTrip(benchmark::State &state) {
	std::mutex mutex;
	std::condition_variable cv;
	std::deque<std::function<void()>> work;
	bool stop = false;
	std::thread server([&] {
		std::unique_lock<std::mutex> lock(mutex);
		while (true) {
			cv.wait(lock, [&] { return stop || !work.empty(); });
			if (work.empty())
				break;
			std::function<void()> f = std::move(work.front());
			work.pop_front();
			lock.unlock();
			f();
			lock.lock();
		}
	});
	int value = 0;
	for (auto _ : state) {
		std::promise<int> promise;
		std::future<int> future = promise.get_future();
		{
			std::lock_guard<std::mutex> lock(mutex);
			work.push_back([&promise, value] { promise.set_value(value + 1); });
		}
		cv.notify_one();
		value = future.get();
	}
	{
		std::lock_guard<std::mutex> lock(mutex);
		stop = true;
	}
	cv.notify_one();
	server.join();
	check_drained(state, uint64_t(value), state.iterations());
}
BENCHMARK(BM_StdPromiseFutureRoundTrip);

// The floor under a round trip where both sides sleep: the caller hands the
// server thread a turn and sleeps until it is handed back, the server
// sleeps until a turn comes and hands it back; two sleeps and two wake-ups,
// nothing else. On two POSIX semaphores (a post, then a wait, on each
// side), or on two bare futex words holding the turn and a bit a sleeper
// sets before it sleeps, which the hand-over reads to wake it: a wake-up
// system call only for a thread that sleeps. With both threads on one core
// this is the least any round trip costs that gives the core up while it
// waits.
enum RoundTripFloorKind {
	ROUND_TRIP_SEMAPHORES,
	ROUND_TRIP_FUTEXES,
};

struct alignas(64) TurnWord {
	// The turn (upward from 1) times two, plus 1 while a thread sleeps
	// waiting for the next one.
	std::atomic<uint32_t> word{ 0 };

	void hand(uint32_t p_turn) {
		if (word.exchange(p_turn << 1, std::memory_order_acq_rel) & 1)
			syscall(SYS_futex, &word, FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
	}
	void wait_for(uint32_t p_turn) {
		uint32_t w = word.load(std::memory_order_acquire);
		while ((w >> 1) != p_turn) {
			if (!(w & 1) && !word.compare_exchange_weak(w, w | 1, std::memory_order_acquire))
				continue;
			syscall(SYS_futex, &word, FUTEX_WAIT_PRIVATE, w | 1, nullptr, nullptr, 0);
			w = word.load(std::memory_order_acquire);
		}
	}
};

void BM_RoundTripFloor(benchmark::State &state) {
	const RoundTripFloorKind kind = RoundTripFloorKind(state.range(0));
	sem_t to_server, to_caller;
	sem_init(&to_server, 0, 0);
	sem_init(&to_caller, 0, 0);
	TurnWord request, answer;
	// Read by the server once its turn has come (the hand-over orders it).
	std::atomic<bool> stop{ false };
	std::thread server([&] {
		for (uint32_t turn = 1;; turn++) {
			if (kind == ROUND_TRIP_SEMAPHORES) {
				while (sem_wait(&to_server) != 0) {
				}
			} else {
				request.wait_for(turn);
			}
			if (stop.load(std::memory_order_relaxed))
				break;
			if (kind == ROUND_TRIP_SEMAPHORES)
				sem_post(&to_caller);
			else
				answer.hand(turn);
		}
	});
	uint32_t turn = 0;
	for (auto _ : state) {
		turn++;
		if (kind == ROUND_TRIP_SEMAPHORES) {
			sem_post(&to_server);
			while (sem_wait(&to_caller) != 0) {
			}
		} else {
			request.hand(turn);
			answer.wait_for(turn);
		}
	}
	stop.store(true, std::memory_order_relaxed);
	if (kind == ROUND_TRIP_SEMAPHORES)
		sem_post(&to_server);
	else
		request.hand(turn + 1);
	server.join();
	sem_destroy(&to_server);
	sem_destroy(&to_caller);
}
BENCHMARK(BM_RoundTripFloor)->ArgName("kind")->Arg(ROUND_TRIP_SEMAPHORES)->Arg(ROUND_TRIP_FUTEXES);

} // namespace
