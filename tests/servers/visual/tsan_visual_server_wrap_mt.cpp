// The visual server's thread wrapper under ThreadSanitizer, in front of the
// recording server of the unit tests (tests/support/recording_visual_server.h):
// the ctest entry "tsan:visual_server_wrap_mt" of the "Thread" configuration
// (`make test-tsan`; tests/servers/CMakeLists.txt), everything instrumented.
// Runs, each in thread models 1 and 2 where it applies:
//   - 8 producers x 10,000 pushes with per-thread sequence numbers, checked
//     in order on the server thread;
//   - 16 callers waiting for answers at once (twice the sync slots);
//   - pool takers on 4 threads;
//   - the base bodies' caches asked for from two threads;
//   - the main thread waiting for a loader that waits for it (model 1);
//   - draws queued while the render thread lags;
//   - 100 init/finish cycles with calls still queued.
// A watchdog ends the process with 2 when a run stalls (a deadlock); a
// wrong result exits 1; a race report makes ThreadSanitizer exit with 66.

#include "core/os/mutex.h"
#include "core/os/thread.h"
#include "core/rid.h"
#include "core/string_db.h"
#include "drivers/unix/os_unix.h"
#include "servers/visual/visual_server_wrap_mt.h"
#include "tests/support/recording_visual_server.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <thread>
#include <vector>

namespace {

std::atomic<int> tsan_failures{ 0 };
std::atomic<long> tsan_progress{ 0 };

void tsan_check(bool p_ok, const char *p_what) {
	if (!p_ok) {
		fprintf(stderr, "FAILED: %s\n", p_what);
		tsan_failures++;
	}
}

struct TsanRun {
	RecordingVisualServer *fake;
	VisualServerWrapMT *wrap;
	bool render_thread;

	explicit TsanRun(bool p_render_thread) :
			render_thread(p_render_thread) {
		fake = memnew(RecordingVisualServer);
		wrap = memnew(VisualServerWrapMT(fake, p_render_thread));
		wrap->init();
	}
	~TsanRun() {
		wrap->finish();
		memdelete(wrap);
	}
	// Runs p_threads on threads of their own while this one plays the main
	// loop: sync() and draw() each round.
	void drive(std::vector<std::thread> &p_threads, std::atomic<int> &p_done) {
		while (p_done.load() < (int)p_threads.size()) {
			wrap->sync();
			wrap->draw();
			tsan_progress++;
			std::this_thread::yield();
		}
		for (std::thread &t : p_threads)
			t.join();
		wrap->sync();
		if (render_thread)
			wrap->has_changed();
	}
};

void tsan_producers(bool p_render_thread) {
	TsanRun run(p_render_thread);
	const int producers = 8, pushes = 10000;
	std::vector<std::thread> threads;
	std::atomic<int> done{ 0 };
	for (int p = 0; p < producers; p++) {
		threads.emplace_back([&, p] {
			RID item = vsw_sample<RID>(p);
			for (int i = 0; i < pushes; i++) {
				run.wrap->canvas_item_set_z(item, i);
				tsan_progress++;
			}
			done++;
		});
	}
	run.drive(threads, done);
	std::vector<int> next(producers, 0);
	for (const RecordingVisualServer::Call &c : run.fake->calls()) {
		if (c.name != "canvas_item_set_z")
			continue;
		unsigned id = 0;
		int z = -1;
		sscanf(c.args.c_str(), "#%u, %d", &id, &z);
		int p = int(id) - 1000;
		if (p >= 0 && p < producers) {
			tsan_check(z == next[p], "a producer's pushes arrive in its order");
			next[p]++;
		}
		tsan_check(c.thread == run.wrap->get_server_thread_id(), "pushes run on the server thread");
	}
	for (int p = 0; p < producers; p++)
		tsan_check(next[p] == pushes, "every push arrives");
}

void tsan_waiters(bool p_render_thread) {
	TsanRun run(p_render_thread);
	std::vector<std::thread> threads;
	std::atomic<int> done{ 0 };
	const RID answer = vsw_sample<RID>(vsw_seed("canvas_item_get_parent"));
	for (int w = 0; w < 16; w++) {
		threads.emplace_back([&] {
			for (int i = 0; i < 200; i++) {
				tsan_check(run.wrap->canvas_item_get_parent(vsw_sample<RID>(1)) == answer, "a waiting call gets the server's answer");
				tsan_check(run.wrap->shader_get_default_texture_param(vsw_sample<RID>(1), StringName("t")) == vsw_sample<RID>(vsw_seed("shader_get_default_texture_param")), "two-argument answer");
				tsan_progress++;
			}
			done++;
		});
	}
	run.drive(threads, done);
}

void tsan_pools(bool p_render_thread) {
	TsanRun run(p_render_thread);
	std::vector<std::thread> threads;
	std::atomic<int> done{ 0 };
	std::mutex got_mutex;
	std::set<uint32_t> got;
	for (int t = 0; t < 4; t++) {
		threads.emplace_back([&] {
			for (int i = 0; i < 60; i++) {
				RID a = run.wrap->texture_create();
				RID b = run.wrap->mesh_create();
				run.wrap->texture_allocate(a, 4, 4, Image::FORMAT_RGB, 0);
				std::lock_guard<std::mutex> lock(got_mutex);
				tsan_check(got.insert(a.get_id()).second && got.insert(b.get_id()).second, "a pooled handle is handed out once");
				tsan_progress++;
			}
			done++;
		});
	}
	run.drive(threads, done);
}

void tsan_lagging_draws() {
	TsanRun run(true);
	for (int frame = 0; frame < 300; frame++) {
		for (int i = 0; i < 20; i++)
			run.wrap->canvas_item_add_rect(vsw_sample<RID>(1), Rect2(i, frame, 1, 1), Color());
		run.wrap->draw();
		tsan_progress++;
	}
	run.wrap->has_changed();
	int draws = run.fake->count("draw");
	tsan_check(draws >= 1 && draws <= 300, "piled-up draws give at most one frame each");
}

void tsan_cycles() {
	for (int cycle = 0; cycle < 100; cycle++) {
		RecordingVisualServer *fake = memnew(RecordingVisualServer);
		VisualServerWrapMT *wrap = memnew(VisualServerWrapMT(fake, true));
		std::thread side([wrap] {
			for (int i = 0; i < 50; i++)
				wrap->canvas_item_set_z(vsw_sample<RID>(2), i);
		});
		wrap->canvas_item_set_z(vsw_sample<RID>(1), cycle); // before init
		wrap->init();
		side.join();
		for (int i = 0; i < 100; i++)
			wrap->canvas_item_set_z(vsw_sample<RID>(1), i);
		wrap->finish(); // with calls still queued
		tsan_check(fake->count("canvas_item_set_z") == 151, "calls queued before finish run");
		memdelete(wrap);
		tsan_progress++;
	}
}

// The base bodies' caches, asked for from two threads at once: without a
// render thread the main thread runs the queue while it waits for the
// loader, which waits for pooled handles.
void tsan_base_caches(bool p_render_thread) {
	for (int i = 0; i < 20; i++) {
		TsanRun run(p_render_thread);
		RID white;
		std::thread loader([&] { white = run.wrap->get_white_texture(); });
		RID material = run.wrap->material_2d_get(i % 2 == 0, false, false, false);
		loader.join();
		run.wrap->sync();
		tsan_check(white.is_valid() && material.is_valid(), "cached base resources are made");
		tsan_progress++;
	}
}

// Without a render thread the main thread waits for a loader that waits
// for it (a pooled mesh): the wait serves the queue, and the loader's end
// wakes it.
void tsan_serving_waits() {
	for (int i = 0; i < 50; i++) {
		TsanRun run(false);
		std::atomic<bool> done{ false };
		RID mesh;
		std::thread loader([&] {
			mesh = run.wrap->mesh_create();
			run.wrap->mesh_set_morph_target_count(mesh, i);
			done = true;
			Thread::wake_serving_waits();
		});
		tsan_check(Thread::serving_here(), "the main thread serves without a render thread");
		{
			Thread::ServingWait serving;
			while (!done.load() && serving.serve()) {
			}
		}
		loader.join();
		tsan_check(done.load() && mesh.is_valid(), "a loader waited for by the main thread gets its mesh");
		tsan_progress++;
	}
}

} // namespace

int main() {
	OS_Unix *os = new OS_Unix; // lives for the whole process
	os->initialize_core();
	_global_mutex = Mutex::create(true);
	Thread::_main_thread_id = Thread::get_caller_ID();
	StringName::setup();
	RID_OwnerBase::init_rid();
	_print_line_enabled = false; // "post" and "wait" of every one-argument answer

	// The watchdog: no progress for 60 s is a deadlock.
	std::thread([] {
		long last = -1;
		while (true) {
			std::this_thread::sleep_for(std::chrono::seconds(60));
			long now = tsan_progress.load();
			if (now == last) {
				fprintf(stderr, "FAILED: no progress for 60 s (deadlock)\n");
				_Exit(2);
			}
			last = now;
		}
	}).detach();

	for (bool render_thread : { false, true }) {
		tsan_producers(render_thread);
		tsan_waiters(render_thread);
		tsan_pools(render_thread);
		tsan_base_caches(render_thread);
	}
	tsan_serving_waits();
	tsan_lagging_draws();
	tsan_cycles();

	if (tsan_failures.load()) {
		fprintf(stderr, "%d checks failed\n", tsan_failures.load());
		return 1;
	}
	printf("visual server wrapper: every check passed in thread models 1 and 2\n");
	return 0;
}
