// The outside references of the command queue benchmarks
// (bench_visual_server_wrap_mt.cpp), each the twin of one engine benchmark:
// - BM_MoodycamelEnqueue (1 and 4 producers, a consumer thread draining
//   with try_dequeue) beside BM_CommandQueuePush;
// - BM_MoodycamelEnqueueDequeuePer1k (one thread, drained every 1,024
//   pushes) beside BM_CommandQueuePushFlushPer1k;
// - BM_StdPromiseFutureRoundTrip beside BM_CommandQueuePushAndRet.
// Each checks once, after its run, that the consumer took every record
// (the sum of the records' `a`, 1 each, is the push count), as the engine's
// side does.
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
// recycled by the next.
struct MoodycamelBench {
	moodycamel::ConcurrentQueue<Record32> *queue = new moodycamel::ConcurrentQueue<Record32>();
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
