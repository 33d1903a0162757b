// Random sequences of visual server calls from two threads at once, through
// the thread wrapper with a render thread (thread model 2), in front of the
// recording server of the tests: any of the forwarded calls with sample
// arguments the input chooses, pooled texture and mesh creations, draws,
// waiting calls and direct feature queries, interleaved as the threads race.
//
// Oracle: every input ends (a watchdog aborts the process when one stalls
// for 20 s: a deadlock), with no sanitizer report, and every call the two
// threads made has reached the recording server once finish() returns, each
// on the render thread.
//
// Input: split in two halves, one per thread; in each, per call, a byte
// choosing the operation (then two more for a forwarded call: which one and
// its sample set).

#include "fuzz/fuzz_core_setup.h"

#include "core/core_string_names.h"
#include "core/globals.h"
#include "core/object_type_db.h"

#include "core/os/thread.h"
#include "core/rid.h"
#include "servers/visual/visual_server_wrap_mt.h"
#include "tests/support/recording_visual_server.h"
#include "tests/support/visual_server_call_table.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

std::atomic<int64_t> fz_deadline_ms{ 0 }; // 0: no input running

int64_t fz_now_ms() {
	return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void fz_watchdog() {
	while (true) {
		std::this_thread::sleep_for(std::chrono::milliseconds(500));
		int64_t deadline = fz_deadline_ms.load();
		if (deadline && fz_now_ms() > deadline) {
			fprintf(stderr, "visual server wrapper: an input stalled for 20 s (deadlock)\n");
			abort();
		}
	}
}

const int FZ_MAX_CALLS = 4000; // per thread

// Runs one thread's half; answers how many calls it made that the
// recording server logs.
int fz_run(VisualServerWrapMT *p_wrap, FuzzReader &p_r) {
	const std::vector<VswEntry> &entries = VswTable::entries();
	int logged = 0;
	for (int n = 0; n < FZ_MAX_CALLS && p_r.remaining(); n++) {
		uint8_t op = p_r.u8();
		switch (op % 8) {
			case 0:
				p_wrap->draw(); // logged when it draws: not counted
				break;
			case 1:
				p_wrap->has_changed();
				logged++;
				break;
			case 2:
				p_wrap->texture_create(); // a refill logs a batch: not counted
				break;
			case 3:
				p_wrap->mesh_create();
				break;
			case 4:
				p_wrap->has_feature(VisualServer::Features(p_r.u8() % 3));
				logged++;
				break;
			default: {
				const VswEntry &e = entries[p_r.u16() % entries.size()];
				e.call(p_wrap, p_r.u8());
				logged++;
			}
		}
	}
	return logged;
}

// The class database (the servers register their methods on first use) and
// the settings the wrapper reads, made once, freed at exit.
void fz_setup() {
	static bool done = false;
	if (done)
		return;
	done = true;
	fuzz_core_setup();
	ObjectTypeDB::init();
	RID_OwnerBase::init_rid();
	CoreStringNames::create();
	ObjectTypeDB::register_type<Object>();
	memnew(Globals);
	std::thread(fz_watchdog).detach();
	atexit([]() {
		memdelete(Globals::get_singleton());
		ObjectTypeDB::cleanup();
		CoreStringNames::free();
	});
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	fz_setup();
	fz_deadline_ms = fz_now_ms() + 20000;

	RecordingVisualServer *fake = memnew(RecordingVisualServer);
	VisualServerWrapMT *wrap = memnew(VisualServerWrapMT(fake, true));
	wrap->init();

	size_t half = p_size / 2;
	FuzzReader first(p_data, half), second(p_data + half, p_size - half);
	int logged_other = 0;
	std::thread other([&] { logged_other = fz_run(wrap, first); });
	int logged_main = fz_run(wrap, second);
	other.join();
	wrap->finish();

	// Everything reached the server, each call on the render thread (its ID
	// stays recorded after it ended); has_feature alone is answered on the
	// calling thread. Draws, init, finish and the pools' batches are not
	// counted; pooled handles never handed out are freed at finish, "free"
	// calls beyond those the input made.
	const Thread::ID server = wrap->get_server_thread_id();
	int expected = logged_main + logged_other;
	int got = 0, frees = 0;
	for (const RecordingVisualServer::Call &c : fake->calls()) {
		if (c.name == "draw" || c.name == "texture_create" || c.name == "mesh_create" || c.name == "init" || c.name == "finish")
			continue;
		if (c.name != "has_feature" && c.thread != server) {
			fprintf(stderr, "visual server wrapper: %s ran off the render thread\n", c.name.c_str());
			abort();
		}
		frees += c.name == "free";
		got++;
	}
	if (got < expected || got > expected + frees) {
		fprintf(stderr, "visual server wrapper: %d calls made, %d reached the server\n", expected, got);
		abort();
	}
	memdelete(wrap);
	fz_deadline_ms = 0;
	return 0;
}
