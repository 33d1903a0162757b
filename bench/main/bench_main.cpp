// The frame loop and the input state on their hot paths, each beside an
// outside reference:
//   Main::iteration with null servers  vs  a direct loop calling the same
//     main-loop virtuals (the loop's own overhead: clock reads, server
//     calls, statistics);
//   InputDefault::parse_input_event for key and motion events  vs  a direct
//     std::unordered_map update of the same held state.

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

#include <benchmark/benchmark.h>

#include <unordered_map>

namespace {

class NullRasterizer : public Rasterizer {
public:
	void init() override {}
	void finish() override {}
	void begin_frame(const Color &p_clear_color) override {}
	void end_frame() override {}
};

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

struct BenchMainSetup {
	OS_Unix *os;
	BenchMainSetup() {
		os = new OS_Unix;
		os->initialize_core();
		_global_mutex = Mutex::create(true);
		StringName::setup();
		ObjectTypeDB::init();
		memnew(PhysicsServerSW);
		memnew(Physics2DServerSW);
		memnew(VisualServerRaster(new NullRasterizer));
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

void BM_InputDefault_ParseKey(benchmark::State &state) {
	setup();
	InputDefault *input = memnew(InputDefault);
	InputEvent events[64];
	for (int i = 0; i < 64; i++)
		events[i] = key('A' + (i % 26), (i / 26) % 2 == 0);
	int i = 0;
	for (auto _ : state) {
		input->parse_input_event(events[i++ & 63]);
	}
	benchmark::DoNotOptimize(input->is_key_pressed('A'));
	memdelete(input);
}
BENCHMARK(BM_InputDefault_ParseKey);

void BM_StdUnorderedMap_HeldKeys(benchmark::State &state) {
	std::unordered_map<int, bool> held;
	InputEvent events[64];
	for (int i = 0; i < 64; i++)
		events[i] = key('A' + (i % 26), (i / 26) % 2 == 0);
	int i = 0;
	for (auto _ : state) {
		const InputEvent &ev = events[i++ & 63];
		if (!ev.key.echo && ev.key.scancode != 0) {
			if (ev.key.pressed)
				held[(int)ev.key.scancode] = true;
			else
				held.erase((int)ev.key.scancode);
		}
		benchmark::ClobberMemory();
	}
	benchmark::DoNotOptimize(held.size());
}
BENCHMARK(BM_StdUnorderedMap_HeldKeys);

void BM_InputDefault_ParseMotion(benchmark::State &state) {
	setup();
	InputDefault *input = memnew(InputDefault);
	InputEvent ev;
	ev.type = InputEvent::MOUSE_MOTION;
	int x = 0;
	for (auto _ : state) {
		ev.mouse_motion.x = x++ & 1023;
		input->set_mouse_pos(Point2((float)ev.mouse_motion.x, 0));
		input->parse_input_event(ev);
	}
	benchmark::DoNotOptimize(input->get_mouse_speed());
	memdelete(input);
}
BENCHMARK(BM_InputDefault_ParseMotion);

// The reference keeps the pointer position in a map keyed by device.
void BM_StdUnorderedMap_MotionPosition(benchmark::State &state) {
	std::unordered_map<int, std::pair<int, int>> positions;
	InputEvent ev;
	ev.type = InputEvent::MOUSE_MOTION;
	int x = 0;
	for (auto _ : state) {
		ev.mouse_motion.x = x++ & 1023;
		positions[ev.device] = { ev.mouse_motion.x, ev.mouse_motion.y };
		benchmark::ClobberMemory();
	}
	benchmark::DoNotOptimize(positions.size());
}
BENCHMARK(BM_StdUnorderedMap_MotionPosition);

} // namespace
