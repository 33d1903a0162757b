// The visual server's thread wrapper and its command queue, beside outside
// references:
// - forwarding on the server thread (canvas_item_add_rect,
//   instance_set_transform) through the wrapper vs calling the server
//   directly: the thread test and one more virtual call;
// - push throughput with 1 and 4 producers into a queue drained by a
//   consumer thread, and with one thread draining every 1,024 pushes, calls
//   carrying a 32-byte record (64-byte records on both sides),
//   CommandQueueMT vs moodycamel::ConcurrentQueue;
// - a waiting call's round trip to the server thread, push_and_ret vs a
//   std::promise/std::future handed over a mutex-guarded deque, and the
//   floor under both (BM_RoundTripFloor: two threads that only hand a turn
//   back and forth, sleeping while they wait);
// (the outside references in bench_queue_reference.cpp, a translation unit
// of their own);
// - main-thread time of a draw-heavy frame (1,000 rects and a 2 ms draw)
//   with the render thread (model 2) vs without (model 1).

#include "bench/servers/visual/bench_queue_records.h"
#include "core/command_queue_mt.h"
#include "core/error_macros.h"
#include "servers/visual/visual_server_wrap_mt.h"
#include "tests/support/recording_visual_server.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace {

// A server whose calls cost next to nothing, and whose draw costs 2 ms.
class BenchVisualServer : public RecordingVisualServer {
public:
	std::atomic<int> rects{ 0 };
	bool slow_draw = false;
	void canvas_item_add_rect(RID, const Rect2 &, const Color &) override { rects.fetch_add(1, std::memory_order_relaxed); }
	void instance_set_transform(RID, const Transform &) override { rects.fetch_add(1, std::memory_order_relaxed); }
	void draw() override {
		if (!slow_draw)
			return;
		auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(2);
		while (std::chrono::steady_clock::now() < until) {
		}
	}
	bool has_changed() const override { return false; }
};

void BM_DirectCanvasItemAddRect(benchmark::State &state) {
	BenchVisualServer *vs = memnew(BenchVisualServer);
	RID item = vsw_sample<RID>(1);
	for (auto _ : state)
		static_cast<VisualServer *>(vs)->canvas_item_add_rect(item, Rect2(1, 2, 3, 4), Color(1, 1, 1));
	memdelete(vs);
}
BENCHMARK(BM_DirectCanvasItemAddRect);

void BM_WrapCanvasItemAddRect(benchmark::State &state) {
	VisualServerWrapMT *wrap = memnew(VisualServerWrapMT(memnew(BenchVisualServer), false));
	RID item = vsw_sample<RID>(1);
	for (auto _ : state)
		static_cast<VisualServer *>(wrap)->canvas_item_add_rect(item, Rect2(1, 2, 3, 4), Color(1, 1, 1));
	memdelete(wrap);
}
BENCHMARK(BM_WrapCanvasItemAddRect);

void BM_DirectInstanceSetTransform(benchmark::State &state) {
	BenchVisualServer *vs = memnew(BenchVisualServer);
	RID instance = vsw_sample<RID>(1);
	for (auto _ : state)
		static_cast<VisualServer *>(vs)->instance_set_transform(instance, Transform());
	memdelete(vs);
}
BENCHMARK(BM_DirectInstanceSetTransform);

void BM_WrapInstanceSetTransform(benchmark::State &state) {
	VisualServerWrapMT *wrap = memnew(VisualServerWrapMT(memnew(BenchVisualServer), false));
	RID instance = vsw_sample<RID>(1);
	for (auto _ : state)
		static_cast<VisualServer *>(wrap)->instance_set_transform(instance, Transform());
	memdelete(wrap);
}
BENCHMARK(BM_WrapInstanceSetTransform);

// ---------------------------------------------------------------------------
// Push throughput: producers push calls carrying a 32-byte record, one
// consumer runs them. The outside references are in
// bench_queue_reference.cpp; both sides check that the consumer took every
// record.

void check_drained(benchmark::State &p_state, uint64_t p_sum, uint64_t p_pushed) {
	if (p_sum != p_pushed)
		p_state.SkipWithError(("drained " + std::to_string(p_sum) + " of " + std::to_string(p_pushed) + " records").c_str());
}

struct RecordSink {
	// The consumer's; read once it has stopped. On a cache line of its own:
	// the producers read the queue's pointer beside it at every push.
	alignas(64) uint64_t sum = 0;
	bool stop = false; // consumer thread only
	void take(Record32 p_rec) { sum += p_rec.a; }
	void reach(ReachedMark *p_mark) { p_mark->reach(); }
	void finish() { stop = true; }
	int answer(int p_value) { return p_value + 1; }
	int answer2(int p_value, int p_more) { return p_value + p_more; }
};

// A queue with a consumer thread that runs commands as they come, as the
// render thread does.
struct QueueBench {
	CommandQueueMT *queue = nullptr;
	RecordSink sink;
	ReachedMark marks[BENCH_MAX_PRODUCERS];
	std::thread consumer;

	void start() {
		queue = new CommandQueueMT(true);
		sink = RecordSink();
		for (ReachedMark &m : marks)
			m.reached.store(false, std::memory_order_relaxed);
		consumer = std::thread([this] {
			while (!sink.stop)
				queue->wait_and_run_unlocked(64);
		});
	}
	void stop() {
		queue->push(&sink, &RecordSink::finish);
		consumer.join();
		delete queue;
		queue = nullptr;
	}
};
QueueBench queue_bench;

void BM_CommandQueuePush(benchmark::State &state) {
	if (state.thread_index() == 0)
		queue_bench.start();
	// The other producers start once the loop starts (its start is a
	// barrier), so none pushes into a queue not yet made. The last
	// iteration waits for the consumer to run what this producer pushed,
	// as the outside reference's does.
	LastIteration last(state.max_iterations);
	for (auto _ : state) {
		queue_bench.queue->push(&queue_bench.sink, &RecordSink::take, BENCH_RECORD);
		if (last.next()) {
			ReachedMark *mark = &queue_bench.marks[state.thread_index() % BENCH_MAX_PRODUCERS];
			queue_bench.queue->push(&queue_bench.sink, &RecordSink::reach, mark);
			mark->wait();
		}
	}
	// Every producer has left the loop (its end is a barrier).
	if (state.thread_index() == 0) {
		queue_bench.stop();
		check_drained(state, queue_bench.sink.sum, uint64_t(state.iterations()) * state.threads());
	}
	state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CommandQueuePush)->Threads(1)->Threads(4)->UseRealTime();

// Thread model 1's arrangement: no consumer thread, the pushing thread runs
// the queue itself every 1,024 pushes (the ring's own cost, no hand-over).
void BM_CommandQueuePushFlushPer1k(benchmark::State &state) {
	CommandQueueMT queue(false);
	RecordSink sink;
	int n = 0;
	for (auto _ : state) {
		queue.push(&sink, &RecordSink::take, BENCH_RECORD);
		if (++n % 1024 == 0)
			queue.run_queued_unlocked();
	}
	queue.run_queued_unlocked();
	check_drained(state, sink.sum, state.iterations());
	state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CommandQueuePushFlushPer1k);

// ---------------------------------------------------------------------------
// Round trips to the consumer thread (beside BM_StdPromiseFutureRoundTrip).

void BM_CommandQueuePushAndRet(benchmark::State &state) {
	_print_line_enabled = false; // one-argument answers print "post"/"wait"
	queue_bench.start();
	int value = 0;
	for (auto _ : state) {
		int ret = 0;
		if (state.range(0) == 1)
			queue_bench.queue->push_and_ret(&queue_bench.sink, &RecordSink::answer, value, &ret);
		else
			queue_bench.queue->push_and_ret(&queue_bench.sink, &RecordSink::answer2, value, 1, &ret);
		value = ret;
	}
	queue_bench.stop();
	_print_line_enabled = true;
	check_drained(state, uint64_t(value), state.iterations());
}
BENCHMARK(BM_CommandQueuePushAndRet)->Arg(1)->Arg(2);

// ---------------------------------------------------------------------------
// Main-thread time of a frame: 1,000 rects, then sync and draw as the main
// loop does. Without a render thread the main thread runs the 2 ms draw
// itself; with one it queues, and waits for the frame before when that is
// not drawn yet (never more than one frame ahead).

void BM_DrawHeavyFrameMainThread(benchmark::State &state) {
	_print_line_enabled = false;
	bool render_thread = state.range(0) == 2;
	BenchVisualServer *vs = memnew(BenchVisualServer);
	vs->slow_draw = true;
	VisualServerWrapMT *wrap = memnew(VisualServerWrapMT(vs, render_thread));
	wrap->init();
	RID item = vsw_sample<RID>(1);
	for (auto _ : state) {
		for (int i = 0; i < 1000; i++)
			wrap->canvas_item_add_rect(item, Rect2(i, 0, 1, 1), Color(1, 1, 1));
		wrap->sync();
		wrap->draw();
	}
	wrap->finish();
	memdelete(wrap);
	_print_line_enabled = true;
}
BENCHMARK(BM_DrawHeavyFrameMainThread)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

} // namespace
