// Timer driven by a real scene tree: countdown in idle frames or fixed steps,
// a period ends only below zero, one step ends at most one period, one-shot
// stops, autostart on ready, mode switches keep the time left.

#include "scene/main/timer.h"

#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"
#include "tests/support/scene_test_support.h"

namespace {

// Counts "timeout" emissions.
class TimeoutCounter : public Object {
	OV_CLASS(TimeoutCounter, Object);

public:
	int count = 0;
	void on_timeout() { count++; }

protected:
	static void _bind_methods() {
		// The signal connection in SetUp names its handler by string, so the method must be
		// registered under exactly that name for a timeout to reach the counter.
		ObjectTypeDB::bind_method(_MD("on_timeout"), &TimeoutCounter::on_timeout);
	}
};

class TimerTest : public SceneTest {
protected:
	SceneTree *tree = nullptr;
	Timer *timer = nullptr;
	TimeoutCounter *counter = nullptr;

	void SetUp() override {
		SceneTest::SetUp();
		ObjectTypeDB::register_type<Timer>();
		tree = memnew(SceneTree);
		tree->init();
		timer = memnew(Timer);
		counter = memnew(TimeoutCounter);
		timer->connect("timeout", counter, "on_timeout");
	}
	void TearDown() override {
		// Once enter() has run, the tree owns the timer and frees it. The counter goes after the
		// tree, so the signal's target outlives its sender.
		tree->finish();
		memdelete(tree);
		memdelete(counter);
		SceneTest::TearDown();
	}
	void enter() { tree->get_root()->add_child(timer); }
};

TEST_F(TimerTest, ANewTimerIsStoppedWithItsDefaults) {
	EXPECT_FLOAT_EQ(timer->get_wait_time(), 1.0f);
	EXPECT_FALSE(timer->is_one_shot());
	EXPECT_FALSE(timer->has_autostart());
	EXPECT_EQ(timer->get_timer_process_mode(), Timer::TIMER_PROCESS_IDLE);
	EXPECT_EQ(timer->get_time_left(), 0.0f);
	// This test never calls enter(), so no tree owns the timer and it must be freed here.
	memdelete(timer);
}

TEST_F(TimerTest, RepeatingTimerEndsAPeriodOnlyBelowZeroAndDropsTheOvershoot) {
	enter();
	timer->start();
	const float expected[] = { 0.7f, 0.4f, 0.1f };
	for (float left : expected) {
		tree->idle(0.3f);
		// 0.3 has no exact binary form and the rounding adds up over the steps, hence the
		// tolerance.
		EXPECT_NEAR(timer->get_time_left(), left, 1e-6);
	}
	EXPECT_EQ(counter->count, 0);
	// 0.1 - 0.3 = -0.2 ends the period. The next one starts at the full 1.0, not at 0.8.
	tree->idle(0.3f);
	EXPECT_EQ(counter->count, 1);
	EXPECT_FLOAT_EQ(timer->get_time_left(), 1.0f);

	tree->idle(2.5f); // one step, one period
	EXPECT_EQ(counter->count, 2);
	EXPECT_FLOAT_EQ(timer->get_time_left(), 1.0f);

	timer->set_wait_time(0.5f);
	// A new wait time leaves the running period alone, so start() is needed to load 0.5. That
	// value is exact in binary, which lets the next step land on 0 precisely.
	timer->start();
	tree->idle(0.5f); // lands on exactly 0: not yet
	EXPECT_EQ(counter->count, 2);
	tree->idle(0.5f);
	EXPECT_EQ(counter->count, 3);
	EXPECT_FLOAT_EQ(timer->get_time_left(), 0.5f);
	EXPECT_TRUE(timer->is_processing());
}

TEST_F(TimerTest, OneShotStopsAfterItsTimeout) {
	enter();
	timer->set_one_shot(true);
	timer->set_autostart(true);
	timer->start();
	tree->idle(1.5f);
	EXPECT_EQ(counter->count, 1);
	// The step took 1.0 to -0.5, yet a stopped timer reports 0, not the negative rest.
	EXPECT_EQ(timer->get_time_left(), 0.0f);
	EXPECT_FALSE(timer->is_processing());
	EXPECT_FALSE(timer->has_autostart());
	// Another step longer than the period would raise the count if the timer were still
	// processing.
	tree->idle(1.5f);
	EXPECT_EQ(counter->count, 1);
}

TEST_F(TimerTest, EachModeCountsOnlyItsOwnStepsAndASwitchKeepsTheTimeLeft) {
	enter();
	timer->start();
	tree->iteration(0.25f); // fixed steps do not count in idle mode
	EXPECT_FLOAT_EQ(timer->get_time_left(), 1.0f);
	tree->idle(0.25f);
	EXPECT_FLOAT_EQ(timer->get_time_left(), 0.75f);

	timer->set_timer_process_mode(Timer::TIMER_PROCESS_FIXED);
	EXPECT_FALSE(timer->is_processing());
	EXPECT_TRUE(timer->is_fixed_processing());
	EXPECT_FLOAT_EQ(timer->get_time_left(), 0.75f);
	tree->idle(0.25f);
	EXPECT_FLOAT_EQ(timer->get_time_left(), 0.75f);
	tree->iteration(0.25f);
	EXPECT_FLOAT_EQ(timer->get_time_left(), 0.5f);

	// A stopped timer stays stopped across a switch.
	timer->stop();
	timer->set_timer_process_mode(Timer::TIMER_PROCESS_IDLE);
	EXPECT_FALSE(timer->is_processing());
	EXPECT_FALSE(timer->is_fixed_processing());
}

TEST_F(TimerTest, RestartAutostartAndRefusedWaitTimes) {
	timer->set_autostart(true);
	enter(); // ready starts it
	EXPECT_TRUE(timer->is_processing());
	tree->idle(0.5f);
	timer->set_wait_time(3.0f); // the running period keeps its time left
	EXPECT_FLOAT_EQ(timer->get_time_left(), 0.5f);
	timer->start();
	EXPECT_FLOAT_EQ(timer->get_time_left(), 3.0f);

	ErrorCapture errors;
	timer->set_wait_time(0);
	// The property path must meet the same check as the direct setter, which gives the second
	// error.
	timer->set("wait_time", -1.0);
	EXPECT_FLOAT_EQ(timer->get_wait_time(), 3.0f);
	// An ASSERT, because the lines below index the first error and must not run on an empty list.
	ASSERT_EQ(errors.count(), 2u);
	EXPECT_EQ(errors.get()[0].error, "Condition ' p_time<=0 ' is true.");
	EXPECT_EQ(errors.get()[0].detail, "time should be greater than zero.");
	EXPECT_EQ(errors.get()[0].function, "set_wait_time");
}

TEST_F(TimerTest, AHandlerMayRestartTheTimer) {
	enter();
	timer->set_one_shot(true);
	counter->count = 0;
	// The handler restarts the timer while the signal is being emitted. A one-shot must therefore
	// stop before it emits; stopping afterwards would cancel this restart, and the checks for
	// processing and 1.0 left would fail.
	timer->connect("timeout", timer, "start");
	timer->start();
	tree->idle(1.5f);
	EXPECT_EQ(counter->count, 1);
	EXPECT_TRUE(timer->is_processing());
	EXPECT_FLOAT_EQ(timer->get_time_left(), 1.0f);
}

} // namespace
