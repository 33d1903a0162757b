// One frame of the engine: fixed steps from the elapsed time (capped at
// eight), the idle step, drawing and pacing, on the test OS's injectable
// clock (delays advance the clock instead of sleeping).

#include "main/main.h"
#include "core/os/main_loop.h"
#include "servers/visual/visual_server_wrap_mt.h"
#include "tests/support/object_test_support.h"
#include "tests/support/recording_visual_server.h"

#include <chrono>
#include <thread>
#include <vector>

namespace {

class CountingLoop : public MainLoop {
	OV_CLASS(CountingLoop, MainLoop);

public:
	std::vector<float> steps; // times given to iteration
	std::vector<float> idles; // times given to idle
	int quit_at_step = -1; // iteration returns true on this call (0-based)
	bool quit_on_idle = false;
	bool iteration(float p_time) override {
		steps.push_back(p_time);
		return (int)steps.size() - 1 == quit_at_step;
	}
	bool idle(float p_time) override {
		idles.push_back(p_time);
		return quit_on_idle;
	}
};

class MainIterationTest : public ObjectTest {
protected:
	TestOS *os = TestOS::get();
	CountingLoop *loop = nullptr;

	// The pacing values at their defaults; the clock fake or real.
	void reset_os(bool p_fake_clock) {
		os->use_fake_clock = p_fake_clock;
		os->fake_ticks_usec = 0;
		os->set_iterations_per_second(60);
		os->set_time_scale(1.0f);
		os->set_target_fps(0);
		os->set_frame_delay(0);
		os->set_low_processor_usage_mode(false);
		os->drawable = true;
	}
	void SetUp() override {
		ObjectTest::SetUp();
		reset_os(true);
		Main::_reset_frame_state();
		loop = memnew(CountingLoop);
		os->set_main_loop(loop);
	}
	void TearDown() override {
		os->delete_main_loop();
		reset_os(false);
		ObjectTest::TearDown();
	}

	// Advances the clock by p_usec and runs one iteration; the number of
	// fixed steps it ran.
	int run(uint64_t p_usec, bool *r_quit = nullptr) {
		size_t before = loop->steps.size();
		os->fake_ticks_usec += p_usec;
		bool quit = Main::iteration();
		if (r_quit)
			*r_quit = quit;
		return (int)(loop->steps.size() - before);
	}
};

} // namespace

TEST_F(MainIterationTest, FixedStepsFollowElapsedTimeWithACapOfEight) {
	const float slice = 1.0f / 60.0f;
	// Elapsed times fed one after the other, and the fixed steps each runs.
	struct Case {
		uint64_t elapsed_usec;
		int min_steps;
		int max_steps;
	} cases[] = {
		{ 1000000, 7, 8 }, // a one-second stall adds only 8/60 s
		{ 0, 0, 1 }, // the remainder carried over is at most one slice
		{ 10000000, 7, 8 }, // ten seconds: still at most eight
		{ 8000, 0, 1 }, // half a slice
		{ 8000, 0, 1 },
		{ 16667 * 3, 2, 4 },
	};
	for (const Case &c : cases) {
		int steps = run(c.elapsed_usec);
		EXPECT_GE(steps, c.min_steps) << c.elapsed_usec;
		EXPECT_LE(steps, c.max_steps) << c.elapsed_usec;
	}
	// Over the whole run the steps never exceed the capped time.
	EXPECT_LE(loop->steps.size(), 8u + 1 + 8 + 1 + 1 + 4);
	for (float t : loop->steps)
		EXPECT_EQ(t, slice);
	ASSERT_EQ(loop->idles.size(), sizeof(cases) / sizeof(cases[0])); // one idle per frame
	EXPECT_FLOAT_EQ(loop->idles[0], 8 * slice); // the idle step is the capped time
	EXPECT_FLOAT_EQ(loop->idles[3], 0.008f);
}

TEST_F(MainIterationTest, AccumulatorEqualToOneSliceRunsNoStep) {
	// A rate whose slice is exact in binary: 1/64 s = 15625 us.
	os->set_iterations_per_second(64);
	EXPECT_EQ(run(15625), 0); // equal: no step
	EXPECT_EQ(run(15625), 1); // two slices: one step, one slice left
	EXPECT_EQ(run(0), 0);
}

TEST_F(MainIterationTest, TimeScaleScalesTimesNotStepCount) {
	os->set_time_scale(2.0f);
	int steps = run(1000000);
	EXPECT_GE(steps, 7);
	EXPECT_LE(steps, 8);
	EXPECT_FLOAT_EQ(loop->steps[0], 2.0f / 60.0f);
	EXPECT_FLOAT_EQ(loop->idles[0], 2.0f * 8.0f / 60.0f);
}

TEST_F(MainIterationTest, QuitOnAFixedStepStillFinishesTheFrame) {
	loop->quit_at_step = 0;
	uint64_t drawn = os->get_frames_drawn();
	bool quit = false;
	EXPECT_EQ(run(1000000, &quit), 1); // the remaining steps are skipped
	EXPECT_TRUE(quit);
	EXPECT_EQ(loop->idles.size(), 1u);
	EXPECT_EQ(os->get_frames_drawn(), drawn + 1);

	// The quitting step consumed no time: the next frame still has it.
	loop->quit_at_step = -1;
	int steps = run(0, &quit);
	EXPECT_GE(steps, 7);
	EXPECT_LE(steps, 8);
	EXPECT_FALSE(quit);
}

TEST_F(MainIterationTest, QuitFromIdleEndsTheLoopAfterTheFrame) {
	loop->quit_on_idle = true;
	uint64_t drawn = os->get_frames_drawn();
	bool quit = false;
	EXPECT_GE(run(1000000, &quit), 7); // the fixed steps all ran
	EXPECT_TRUE(quit);
	EXPECT_EQ(loop->idles.size(), 1u);
	EXPECT_EQ(os->get_frames_drawn(), drawn + 1);

	loop->quit_on_idle = false;
	run(20000, &quit);
	EXPECT_FALSE(quit);
}

TEST_F(MainIterationTest, NonPositiveRateCannotSpin) {
	// Not reachable from the settings (clamped at start-up), guarded anyway.
	for (int ips : { 0, -5 }) {
		os->set_iterations_per_second(ips);
		Main::_reset_frame_state();
		loop->steps.clear();
		int steps = run(10000000);
		EXPECT_GE(steps, 7) << ips; // slices of one second
		EXPECT_LE(steps, 8) << ips;
		EXPECT_EQ(loop->steps.back(), 1.0f);
	}
}

TEST_F(MainIterationTest, DrawingAndSleeping) {
	struct Case {
		bool low_processor;
		bool drawable;
		bool force_redraw;
		uint32_t frame_delay_msec;
		int drawn; // frames drawn by the iteration
		uint64_t slept_usec; // clock advance by delays
	} cases[] = {
		{ false, true, false, 0, 1, 0 },
		{ false, true, false, 7, 1, 7000 },
		{ true, true, false, 7, 0, 25000 }, // nothing changed: no frame
		{ true, true, true, 0, 1, 25000 }, // a forced redraw draws once
		{ false, false, false, 7, 0, 25000 }, // undrawable: whatever -fdelay says
	};
	for (const Case &c : cases) {
		os->set_low_processor_usage_mode(c.low_processor);
		os->drawable = c.drawable;
		os->set_frame_delay(c.frame_delay_msec);
		if (c.force_redraw)
			Main::force_redraw();
		uint64_t drawn = os->get_frames_drawn();
		os->fake_ticks_usec += 1000;
		uint64_t before = os->fake_ticks_usec;
		Main::iteration();
		EXPECT_EQ(os->get_frames_drawn() - drawn, (uint64_t)c.drawn) << c.low_processor << c.drawable << c.force_redraw;
		EXPECT_EQ(os->fake_ticks_usec - before, c.slept_usec) << c.low_processor << c.drawable << c.force_redraw;
	}
}

TEST_F(MainIterationTest, TargetFrameRatePacesAndNeverRacesToCatchUp) {
	os->set_target_fps(30); // 33333 us per frame
	os->fake_ticks_usec = 0;
	uint64_t before = os->fake_ticks_usec;
	Main::iteration();
	EXPECT_EQ(os->fake_ticks_usec - before, 33333u); // waits out the frame

	// A long stall: the target is pulled to one frame behind the clock, so
	// one frame catches up without waiting and then the pace is back to a
	// whole frame each: no race of many quick frames.
	os->fake_ticks_usec += 5000000;
	const uint64_t waits[] = { 0, 0, 33333, 33333 };
	for (uint64_t wait : waits) {
		before = os->fake_ticks_usec;
		Main::iteration();
		EXPECT_EQ(os->fake_ticks_usec - before, wait);
	}
}

// With a render thread ("-rthread separate") the loop is held to the frames
// the render thread draws: it is never more than one frame ahead, and the
// frame rate it reports for a second counts frames that were drawn, however
// much faster than the render thread the rest of the frame is (here a fake
// clock, and a render thread whose draws take real time).
TEST_F(MainIterationTest, WithARenderThreadTheLoopCountsDrawnFrames) {
	RecordingVisualServer *fake = memnew(RecordingVisualServer);
	fake->on_call = [](const char *p_name) {
		if (std::string(p_name) == "draw")
			std::this_thread::sleep_for(std::chrono::microseconds(200));
	};
	VisualServerWrapMT *wrap = memnew(VisualServerWrapMT(fake, true));
	os->begin_capture(); // the render thread's start-up lines
	wrap->init();
	os->end_capture();
	ASSERT_TRUE(wrap->has_render_thread());
	// (Waiting for the render thread to start advanced the fake clock.)
	os->fake_ticks_usec = 0;
	Main::_reset_frame_state();
	const int frames = 90; // one and a half seconds at 60
	for (int i = 1; i <= frames; i++) {
		os->fake_ticks_usec += 16667;
		Main::iteration();
		EXPECT_GE(fake->count("draw"), i - 1) << i;
		if (i == 60) {
			// The second ended in this frame: its count is stored.
			EXPECT_EQ(os->get_frames_per_second(), 60.0f);
			EXPECT_GE(fake->count("draw"), 59);
		}
	}
	wrap->has_changed(); // a round trip: every frame queued has been drawn
	EXPECT_EQ(fake->count("draw"), frames);
	wrap->finish();
	memdelete(wrap);
}
