// The outside references of the command queue benchmarks
// (bench_visual_server_wrap_mt.cpp), each the twin of one engine benchmark:
// - BM_MoodycamelEnqueue (1 and 4 producers, a consumer thread draining
//   with try_dequeue) beside BM_CommandQueuePush, and
//   BM_MoodycamelBoundedEnqueue, the same with the queue's memory bounded
//   as the engine's ring is;
// - BM_MoodycamelEnqueueDequeuePer1k (one thread, drained every 1,024
//   pushes) beside BM_CommandQueuePushFlushPer1k;
// - BM_StdPromiseFutureRoundTrip beside BM_CommandQueuePushAndRet;
// - BM_ReservationFloor, the cost of a reservation alone, shared or not.
// Each queue row checks once, after its run, that the consumer took every
// record (the sum of the records' `a`, 1 each, is the push count), as the
// engine's side does.
//
// This file includes no engine header and is compiled alone, outside the
// unity batches (bench/servers/CMakeLists.txt): see bench_queue_records.h.

#include "bench/servers/visual/bench_queue_records.h"

#include <concurrentqueue/concurrentqueue.h>

#include <benchmark/benchmark.h>

#include <atomic>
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

// One thread, drained every 1,024 pushes: the queue's own cost, no thread
// hand-over. The queue and its token live for one run.
void BM_MoodycamelEnqueueDequeuePer1k(benchmark::State &state) {
	moodycamel::ConcurrentQueue<Record32> queue;
	moodycamel::ProducerToken token(queue);
	Record32 out;
	uint64_t sum = 0;
	int n = 0;
	for (auto _ : state) {
		queue.enqueue(token, BENCH_RECORD);
		if (++n % 1024 == 0) {
			while (queue.try_dequeue_from_producer(token, out))
				sum += out.a;
		}
	}
	while (queue.try_dequeue_from_producer(token, out))
		sum += out.a;
	check_drained(state, sum, state.iterations());
	state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MoodycamelEnqueueDequeuePer1k);

// Producers into one queue that a consumer thread drains as they push. The
// queue lives as long as the process: producer tokens of one run are
// recycled by the next. Unbounded, the queue lets producers run ahead of a
// consumer that has less than a core (four producers and the consumer on
// two cores): what the consumer has not taken when the producers stop is
// drained after the timed loop. Bounded (256 KB of these records, the
// engine ring's size; try_enqueue never allocates), producers wait for the
// consumer as the engine's do, and the timed loop holds the consumer's
// work too; its consumer takes up to 64 records a call with a consumer
// token, as the engine's consumer runs up to 64 a call. A bounded queue's
// blocks stay with the producer that took them (and with its token's next
// user), so each thread count has a queue of its own: a run of more
// producers than the last would find the blocks all taken.
struct MoodycamelBench {
	moodycamel::ConcurrentQueue<Record32> *queue;
	bool bulk = false;
	MoodycamelBench()
	    : queue(new moodycamel::ConcurrentQueue<Record32>()) {}
	explicit MoodycamelBench(size_t p_capacity)
	    : queue(new moodycamel::ConcurrentQueue<Record32>(p_capacity)), bulk(true) {}
	std::atomic<bool> stop{ false };
	// The consumer's; read after it is joined. On a cache line of its own:
	// the producers read the queue's pointer beside it at every push.
	alignas(64) uint64_t sum = 0;
	std::thread consumer;

	void start() {
		stop = false;
		sum = 0;
		consumer = std::thread([this] {
			// try_dequeue may miss records of a producer it did not look
			// at: once the producers have stopped, the queue is drained
			// until it holds none.
			if (bulk) {
				moodycamel::ConsumerToken token(*queue);
				Record32 recs[64];
				while (true) {
					if (size_t n = queue->try_dequeue_bulk(token, recs, 64)) {
						for (size_t i = 0; i < n; i++)
							sum += recs[i].a;
					} else if (stop.load() && queue->size_approx() == 0) {
						break;
					}
				}
				return;
			}
			Record32 rec;
			while (true) {
				if (queue->try_dequeue(rec))
					sum += rec.a;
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
MoodycamelBench moodycamel_bounded_bench[2] = { MoodycamelBench(256 * 1024 / sizeof(Record32)), MoodycamelBench(256 * 1024 / sizeof(Record32)) };

void BM_MoodycamelEnqueue(benchmark::State &state) {
	if (state.thread_index() == 0)
		moodycamel_bench.start();
	moodycamel::ProducerToken token(*moodycamel_bench.queue);
	for (auto _ : state)
		moodycamel_bench.queue->enqueue(token, BENCH_RECORD);
	// Every producer has left the loop (its end is a barrier).
	if (state.thread_index() == 0) {
		moodycamel_bench.end();
		check_drained(state, moodycamel_bench.sum, uint64_t(state.iterations()) * state.threads());
	}
	state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MoodycamelEnqueue)->Threads(1)->Threads(4)->UseRealTime();

void BM_MoodycamelBoundedEnqueue(benchmark::State &state) {
	MoodycamelBench &bench = moodycamel_bounded_bench[state.threads() > 1];
	if (state.thread_index() == 0)
		bench.start();
	moodycamel::ProducerToken token(*bench.queue);
	for (auto _ : state) {
		while (!bench.queue->try_enqueue(token, BENCH_RECORD))
			std::this_thread::yield();
	}
	if (state.thread_index() == 0) {
		bench.end();
		check_drained(state, bench.sum, uint64_t(state.iterations()) * state.threads());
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

} // namespace
