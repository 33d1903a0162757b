// The frame loop and the input state on their hot paths, each beside an
// outside reference:
//   Main::iteration with null servers  vs  a direct loop calling the same
//     main-loop virtuals (the loop's own overhead: clock reads, server
//     calls, statistics);
//   InputDefault::parse_input_event for key events, and set_mouse_pos with
//     parse_input_event for motion  vs  the same work in std types: a
//     recursive lock per event, the echo and code-0 filter, an ordered set
//     of held codes; the pointer position with the same speed smoothing
//     (0.1 s steps over a 0.3 s window) on a clock reading per move.
// Each reference is run once beside the engine on the same events, with a
// clock that steps 1 ms per reading on both sides, and must give the same
// held keys, position and speed before anything is timed.

#include "core/object_type_db.h"
#include "core/os/main_loop.h"
#include "core/os/mutex.h"
#include "core/string_db.h"
#include "drivers/unix/os_unix.h"
#include "main/input_default.h"
#include "main/main.h"
#include "servers/physics/physics_server_sw.h"
#include "servers/physics_2d/physics_2d_server_sw.h"
#include "servers/visual/rasterizer.h"
#include "servers/visual/visual_server_raster.h"
#include "tests/support/recording_rasterizer.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <set>

namespace {

// A renderer that draws nothing and, for a loop that runs for millions of
// frames, keeps no record of the calls either.
Rasterizer *_null_rasterizer() {
	RecordingRasterizer *r = new RecordingRasterizer;
	r->recording = false;
	return r;
}

class SpinLoop : public MainLoop {
	OV_CLASS(SpinLoop, MainLoop);

public:
	uint64_t calls = 0;
	bool iteration(float p_time) override {
		calls++;
		return false;
	}
	bool idle(float p_time) override {
		calls++;
		return false;
	}
};

// OS_Unix with a clock that can be made to step: while step_usec is not 0,
// every reading is step_usec later than the one before.
class BenchOS : public OS_Unix {
	mutable uint64_t stepped_usec = 0;

public:
	uint64_t step_usec = 0;
	uint64_t get_ticks_usec() const override {
		if (!step_usec)
			return OS_Unix::get_ticks_usec();
		stepped_usec += step_usec;
		return stepped_usec;
	}
	void start_stepping(uint64_t p_step_usec) {
		stepped_usec = 0;
		step_usec = p_step_usec;
	}
};

struct BenchMainSetup {
	BenchOS *os;
	BenchMainSetup() {
		os = new BenchOS;
		os->initialize_core();
		_global_mutex = Mutex::create(true);
		StringName::setup();
		ObjectTypeDB::init();
		memnew(PhysicsServerSW);
		memnew(Physics2DServerSW);
		memnew(VisualServerRaster(_null_rasterizer()));
	}
};

BenchMainSetup &setup() {
	static BenchMainSetup s;
	return s;
}

void BM_MainIteration_NullServers(benchmark::State &state) {
	OS *os = setup().os;
	SpinLoop *loop = memnew(SpinLoop);
	os->set_main_loop(loop);
	for (auto _ : state) {
		benchmark::DoNotOptimize(Main::iteration());
	}
	benchmark::DoNotOptimize(loop->calls);
	os->delete_main_loop();
}
BENCHMARK(BM_MainIteration_NullServers);

// The reference: the same virtuals of the same main loop, called by a plain
// loop that reads the clock once per frame.
void BM_DirectLoop_SameVirtuals(benchmark::State &state) {
	OS *os = setup().os;
	SpinLoop *loop = memnew(SpinLoop);
	MainLoop *ml = loop;
	uint64_t last = os->get_ticks_usec();
	float accum = 0;
	const float slice = 1.0f / 60.0f;
	for (auto _ : state) {
		uint64_t now = os->get_ticks_usec();
		float step = (now - last) * 0.000001f;
		last = now;
		accum += step;
		while (accum > slice) {
			ml->iteration(slice);
			accum -= slice;
		}
		benchmark::DoNotOptimize(ml->idle(step));
	}
	benchmark::DoNotOptimize(loop->calls);
	memdelete(loop);
}
BENCHMARK(BM_DirectLoop_SameVirtuals);

InputEvent key(uint32_t p_code, bool p_pressed) {
	InputEvent ev;
	ev.type = InputEvent::KEY;
	ev.key.scancode = p_code;
	ev.key.pressed = p_pressed;
	return ev;
}

// The reference's held keys: what the input singleton keeps for key events.
struct StdHeldKeys {
	std::recursive_mutex lock;
	std::set<int> held;

	void parse(const InputEvent &p_event) {
		std::lock_guard<std::recursive_mutex> guard(lock);
		if (p_event.type != InputEvent::KEY || p_event.key.echo || p_event.key.scancode == 0)
			return;
		if (p_event.key.pressed)
			held.insert((int)p_event.key.scancode);
		else
			held.erase((int)p_event.key.scancode);
	}
};

// The reference's pointer: position and smoothed speed, the smoothing in the
// same steps as the input singleton's, on the clock it is given.
template <class Clock>
struct StdPointer {
	std::recursive_mutex lock;
	Clock clock;
	float x = 0, y = 0;
	float speed_x = 0, speed_y = 0; // pixels per second
	float pending_x = 0, pending_y = 0; // pixels not yet turned into speed
	float pending_time = 0; // seconds
	uint64_t last_tick;
	const float step_time = 0.1f;
	const float window_time = 0.3f;

	explicit StdPointer(Clock p_clock) :
			clock(p_clock), last_tick(clock()) {}

	void move_to(float p_x, float p_y) {
		uint64_t tick = clock();
		uint32_t tdiff = (uint32_t)tick - (uint32_t)last_tick;
		last_tick = tick;
		pending_x += p_x - x;
		pending_y += p_y - y;
		pending_time += tdiff / 1000000.0f;
		if (pending_time > window_time * 10.0f)
			pending_time = window_time * 10.0f;
		while (pending_time >= step_time) {
			float share = step_time / pending_time;
			float slice_x = pending_x * share;
			float slice_y = pending_y * share;
			pending_x -= slice_x;
			pending_y -= slice_y;
			pending_time -= step_time;
			float sample_x = slice_x / step_time;
			float sample_y = slice_y / step_time;
			speed_x = sample_x + (speed_x - sample_x) * (step_time / window_time);
			speed_y = sample_y + (speed_y - sample_y) * (step_time / window_time);
		}
		x = p_x;
		y = p_y;
	}

	// A motion event changes nothing more without a main loop to pass it to.
	void parse(const InputEvent &p_event) {
		std::lock_guard<std::recursive_mutex> guard(lock);
		benchmark::DoNotOptimize(p_event.type);
	}
};

uint64_t steady_usec() {
	return (uint64_t)std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void key_events(InputEvent (&r_events)[64]) {
	for (int i = 0; i < 64; i++) {
		r_events[i] = key('A' + (i % 26), (i / 26) % 2 == 0);
		r_events[i].key.echo = i % 13 == 5; // echoes change nothing
	}
}

// Both sides over the same events: the same keys held.
bool held_keys_agree() {
	setup();
	InputDefault *input = memnew(InputDefault);
	StdHeldKeys reference;
	InputEvent events[64];
	key_events(events);
	bool same = true;
	for (int round = 0; round < 3; round++) {
		for (int i = 0; i < 64; i++) {
			input->parse_input_event(events[(i * 7 + round) & 63]);
			reference.parse(events[(i * 7 + round) & 63]);
			for (int code = 'A'; code <= 'Z'; code++)
				same = same && input->is_key_pressed(code) == (reference.held.count(code) == 1);
		}
	}
	memdelete(input);
	return same;
}

void motion_to(InputEvent &r_event, int p_i) {
	r_event.mouse_motion.x = (p_i * 37) & 1023;
	r_event.mouse_motion.y = (p_i * 11) & 511;
}

// Both sides over the same moves, each clock stepping 1 ms per reading: the
// same position and speed after every move.
bool pointers_agree() {
	BenchOS *os = setup().os;
	os->start_stepping(1000);
	InputDefault *input = memnew(InputDefault);
	uint64_t reference_ticks = 0;
	StdPointer<std::function<uint64_t()>> reference([&reference_ticks] { return reference_ticks += 1000; });
	InputEvent ev;
	ev.type = InputEvent::MOUSE_MOTION;
	bool same = true;
	for (int i = 0; i < 1000 && same; i++) {
		motion_to(ev, i);
		input->set_mouse_pos(Point2((float)ev.mouse_motion.x, (float)ev.mouse_motion.y));
		input->parse_input_event(ev);
		reference.move_to((float)ev.mouse_motion.x, (float)ev.mouse_motion.y);
		reference.parse(ev);
		Point2 pos = input->get_mouse_pos();
		Point2 speed = input->get_mouse_speed();
		same = pos.x == reference.x && pos.y == reference.y && speed.x == reference.speed_x && speed.y == reference.speed_y;
	}
	memdelete(input);
	os->step_usec = 0;
	return same;
}

void BM_InputDefault_ParseKey(benchmark::State &state) {
	if (!held_keys_agree()) {
		state.SkipWithError("the reference holds other keys");
		return;
	}
	InputDefault *input = memnew(InputDefault);
	InputEvent events[64];
	key_events(events);
	int i = 0;
	for (auto _ : state) {
		input->parse_input_event(events[i++ & 63]);
	}
	benchmark::DoNotOptimize(input->is_key_pressed('A'));
	memdelete(input);
}
BENCHMARK(BM_InputDefault_ParseKey);

void BM_StdSet_HeldKeys(benchmark::State &state) {
	if (!held_keys_agree()) {
		state.SkipWithError("the reference holds other keys");
		return;
	}
	StdHeldKeys reference;
	InputEvent events[64];
	key_events(events);
	int i = 0;
	for (auto _ : state) {
		reference.parse(events[i++ & 63]);
		benchmark::ClobberMemory();
	}
	benchmark::DoNotOptimize(reference.held.size());
}
BENCHMARK(BM_StdSet_HeldKeys);

void BM_InputDefault_ParseMotion(benchmark::State &state) {
	if (!pointers_agree()) {
		state.SkipWithError("the reference's position or speed differs");
		return;
	}
	InputDefault *input = memnew(InputDefault);
	InputEvent ev;
	ev.type = InputEvent::MOUSE_MOTION;
	int i = 0;
	for (auto _ : state) {
		motion_to(ev, i++);
		input->set_mouse_pos(Point2((float)ev.mouse_motion.x, (float)ev.mouse_motion.y));
		input->parse_input_event(ev);
	}
	benchmark::DoNotOptimize(input->get_mouse_speed());
	memdelete(input);
}
BENCHMARK(BM_InputDefault_ParseMotion);

void BM_Std_PointerWithSpeed(benchmark::State &state) {
	if (!pointers_agree()) {
		state.SkipWithError("the reference's position or speed differs");
		return;
	}
	StdPointer<uint64_t (*)()> reference(&steady_usec);
	InputEvent ev;
	ev.type = InputEvent::MOUSE_MOTION;
	int i = 0;
	for (auto _ : state) {
		motion_to(ev, i++);
		reference.move_to((float)ev.mouse_motion.x, (float)ev.mouse_motion.y);
		reference.parse(ev);
		benchmark::ClobberMemory();
	}
	benchmark::DoNotOptimize(reference.speed_x);
}
BENCHMARK(BM_Std_PointerWithSpeed);

} // namespace
