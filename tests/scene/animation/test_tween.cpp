/*
 * Runs a Tween against a probe object and compares the exact order of its signals and property
 * writes. A test queues records on the tween, advances time through the tree or by seek, and reads
 * the probe's log, where signal handlers and the setter append to one list. The probe's two hooks
 * let a test call back into the tween, or free it, in the middle of a step. The fixture puts both
 * objects under the root and connects them before the test body runs.
 */
#include "scene/animation/tween.h"

#include "scene/2d/node_2d.h"
#include "tests/scene/2d/tree_2d_test.h"
#include "tests/support/core_test_support.h"

#include <limits>

namespace {

// A tweened object that logs every write and every tween signal it hears.
class TweenProbe : public Node {
	OV_CLASS(TweenProbe, Node);

public:
	std::vector<std::string> log;
	float value = 0;
	std::function<void()> on_step;
	std::function<void()> on_write;

	// %g drops trailing zeros, so 10.0f logs as "10" and 2.5f as "2.5", the forms used in the
	// expected logs.
	static std::string num(float p_value) {
		char buf[32];
		snprintf(buf, sizeof(buf), "%g", p_value);
		return buf;
	}
	void set_value(float p_value) {
		value = p_value;
		// The entry is logged before the hook runs, so a write whose hook frees the tween still
		// shows in the log.
		log.push_back("write " + num(p_value));
		if (on_write)
			on_write();
	}
	float get_value() const { return value; }
	float get_target() const { return 10; }
	void _on_start(Object *p_object, const String &p_key) { log.push_back("start " + std::string(p_key.utf8().get_data())); }
	void _on_step(Object *p_object, const String &p_key, float p_elapsed, const Variant &p_value) {
		log.push_back("step " + num(p_elapsed) + " " + num(p_value));
		if (on_step)
			on_step();
	}
	void _on_complete(Object *p_object, const String &p_key) { log.push_back("complete"); }
	// A nil argument becomes an empty string, which leaves two spaces in a row, as in "ping  5".
	void ping(const Variant &p_a, const Variant &p_b) { log.push_back("ping " + std::string(String(p_a).utf8().get_data()) + " " + std::string(String(p_b).utf8().get_data())); }

	void listen(Tween *p_tween) {
		// Handlers are connected by name, so these names must match the ones bound in
		// _bind_methods.
		p_tween->connect("tween_start", this, "_on_start");
		p_tween->connect("tween_step", this, "_on_step");
		p_tween->connect("tween_complete", this, "_on_complete");
	}

	static void _bind_methods() {
		ObjectTypeDB::bind_method(_MD("set_value", "value"), &TweenProbe::set_value);
		ObjectTypeDB::bind_method(_MD("get_value"), &TweenProbe::get_value);
		ObjectTypeDB::bind_method(_MD("get_target"), &TweenProbe::get_target);
		ObjectTypeDB::bind_method(_MD("_on_start"), &TweenProbe::_on_start);
		ObjectTypeDB::bind_method(_MD("_on_step"), &TweenProbe::_on_step);
		ObjectTypeDB::bind_method(_MD("_on_complete"), &TweenProbe::_on_complete);
		ObjectTypeDB::bind_method(_MD("ping", "a", "b"), &TweenProbe::ping);
		ObjectTypeDB::add_property(get_type_static(), PropertyInfo(Variant::REAL, "value"), "set_value", "get_value");
	}
};

class TweenTest : public Tree2DTest {
protected:
	Tween *tween = nullptr;
	TweenProbe *probe = nullptr;

	void SetUp() override {
		Tree2DTest::SetUp();
		// Type registration outlives a single test while SetUp runs before each one, so a type is
		// registered just the first time.
		if (!ObjectTypeDB::type_exists("Tween"))
			ObjectTypeDB::register_type<Tween>();
		if (!ObjectTypeDB::type_exists("TweenProbe"))
			ObjectTypeDB::register_type<TweenProbe>();
		tween = memnew(Tween);
		root()->add_child(tween);
		probe = memnew(TweenProbe);
		root()->add_child(probe);
		probe->listen(tween);
	}

	// One idle step of p_delta seconds, then the deferred calls.
	void idle(float p_delta) {
		// Finished records are removed by a deferred call, so a count read after this helper
		// already reflects the removal.
		tree->idle(p_delta);
		MessageQueue::get_singleton()->flush();
	}
};

TEST_F(TweenTest, DelayedRecordStepsThroughItsSignalsAndWrites) {
	ASSERT_TRUE(tween->interpolate_property(probe, "value", 0, 10.0f, 1, Tween::TRANS_LINEAR, Tween::EASE_IN, 0.5f));
	EXPECT_FLOAT_EQ(tween->get_runtime(), 1.5f);
	tween->start();
	std::vector<std::vector<std::string>> steps;
	for (int i = 0; i < 7; i++) {
		probe->log.clear();
		idle(0.25f);
		steps.push_back(probe->log);
	}
	// One row per 0.25 s step. The first is still inside the 0.5 s delay; the second reaches it
	// and writes the start value twice, once on starting and once for the step. At 0.75 the value
	// is (0.75 - 0.5) / 1 * 10 = 2.5. Reaching 1.5 does not complete the record: the next step
	// does, with the time held at 1.5.
	const std::vector<std::vector<std::string>> expected = {
		{},
		{ "start value", "write 0", "step 0.5 0", "write 0" },
		{ "step 0.75 2.5", "write 2.5" },
		{ "step 1 5", "write 5" },
		{ "step 1.25 7.5", "write 7.5" },
		{ "step 1.5 10", "write 10" },
		{ "step 1.5 10", "write 10", "complete" },
	};
	EXPECT_EQ(steps, expected);
	// The finished record went with the deferred removal.
	EXPECT_EQ(tween->get_interpolation_count(), 0);
	EXPECT_FLOAT_EQ(tween->tell(), 0);
}

TEST_F(TweenTest, Node2DPositionMovesInTheModeItIsSteppedIn) {
	for (Tween::TweenProcessMode mode : { Tween::TWEEN_PROCESS_FIXED, Tween::TWEEN_PROCESS_IDLE }) {
		SCOPED_TRACE(mode == Tween::TWEEN_PROCESS_FIXED ? "fixed" : "idle");
		Node2D *node = add<Node2D>(root(), "Moved");
		tween->set_tween_process_mode(mode);
		ASSERT_TRUE(tween->interpolate_property(node, "transform/pos", Vector2(0, 0), Vector2(60, 30), 1, Tween::TRANS_LINEAR, Tween::EASE_IN));
		tween->start();
		// The other kind of step leaves it alone.
		if (mode == Tween::TWEEN_PROCESS_FIXED)
			tree->idle(0.5f);
		else
			tree->iteration(0.5f);
		EXPECT_EQ(node->get_pos(), Vector2(0, 0));
		for (int i = 0; i < 30; i++)
			frame();
		// Thirty frames cover half of the one second duration, so x is half of 60. The 40 further
		// frames run past the end, which leaves room for the completing step and the removal.
		EXPECT_NEAR(node->get_pos().x, 30, 1e-3);
		EXPECT_NEAR(node->get_pos().y, 15, 1e-3);
		for (int i = 0; i < 40; i++)
			frame();
		EXPECT_EQ(node->get_pos(), Vector2(60, 30));
		EXPECT_EQ(tween->get_interpolation_count(), 0);
		tween->stop_all();
		memdelete(node);
	}
}

TEST_F(TweenTest, CommandsFromHandlersWaitForTheNextStep) {
	ASSERT_TRUE(tween->interpolate_property(probe, "value", 0.0f, 1.0f, 1, Tween::TRANS_LINEAR, Tween::EASE_IN));
	bool queued = false;
	probe->on_step = [&]() {
		// The hook runs on the second step too, and without this guard it would queue both
		// commands again.
		if (queued)
			return;
		queued = true;
		EXPECT_TRUE(tween->interpolate_callback(probe, 0, "ping", Variant(), 5));
		// A true result here means queued, not added: the count still shows the first record
		// alone.
		EXPECT_EQ(tween->get_interpolation_count(), 1);
		// Refused only when it runs.
		EXPECT_TRUE(tween->interpolate_property(probe, "value", 0.0f, 1.0f, -1, Tween::TRANS_LINEAR, Tween::EASE_IN));
	};
	tween->start();
	idle(0.25f);
	// Flushing the message queue does not run the waiting commands; the tween's next step does.
	EXPECT_EQ(tween->get_interpolation_count(), 1);
	probe->log.clear();
	{
		ErrorCapture errors;
		idle(0.25f);
		EXPECT_EQ(errors.texts(), std::vector<std::string>{ "Condition ' p_times_in_sec <= 0 ' is true. returned: false" });
	}
	// The property record and the callback. The callback still counts although it has already run,
	// and the one with duration -1 was refused.
	EXPECT_EQ(tween->get_interpolation_count(), 2);
	// The callback of time 0 runs in its first step, after its start, with
	// the nil before the last given argument kept.
	EXPECT_EQ(probe->log, (std::vector<std::string>{ "step 0.5 0.5", "write 0.5", "start ping", "ping  5" }));
}

// A node cannot be freed inside its own process callback; out of the tree a
// setter reached by a walk may free it.
TEST_F(TweenTest, AWriteMayFreeTheTween) {
	root()->remove_child(tween);
	ASSERT_TRUE(tween->interpolate_property(probe, "value", 0.0f, 1.0f, 1, Tween::TRANS_LINEAR, Tween::EASE_IN));
	// Without the free, the seek would go on to this record and write 5.5.
	ASSERT_TRUE(tween->interpolate_property(probe, "value", 5.0f, 6.0f, 1, Tween::TRANS_LINEAR, Tween::EASE_IN));
	probe->on_write = [&]() {
		// The member is cleared before the free, so the fixture keeps no pointer to the dead
		// tween.
		Tween *t = tween;
		tween = nullptr;
		memdelete(t);
	};
	tween->seek(0.5f);
	probe->on_write = nullptr;
	// Nothing of the freed tween ran after the write.
	EXPECT_EQ(probe->log, (std::vector<std::string>{ "write 0.5" }));
}

TEST_F(TweenTest, NonFiniteTimesAndBadEasingsAreRefused) {
	const float nan = std::numeric_limits<float>::quiet_NaN();
	const float inf = std::numeric_limits<float>::infinity();
	ErrorCapture errors;
	EXPECT_FALSE(tween->interpolate_property(probe, "value", 0.0f, 1.0f, nan, Tween::TRANS_LINEAR, Tween::EASE_IN));
	EXPECT_FALSE(tween->interpolate_property(probe, "value", 0.0f, 1.0f, 1, Tween::TRANS_LINEAR, Tween::EASE_IN, nan));
	EXPECT_FALSE(tween->interpolate_method(probe, "set_value", 0.0f, 1.0f, inf, Tween::TRANS_LINEAR, Tween::EASE_IN));
	EXPECT_FALSE(tween->interpolate_callback(probe, nan, "ping"));
	EXPECT_FALSE(tween->follow_property(probe, "value", 0.0f, probe, "value", 1, Tween::TRANS_LINEAR, Tween::EASE_IN, -inf));
	// A zero duration is refused for a property, while a callback with time 0 is accepted further
	// down.
	EXPECT_FALSE(tween->interpolate_property(probe, "value", 0.0f, 1.0f, 0, Tween::TRANS_LINEAR, Tween::EASE_IN));
	EXPECT_FALSE(tween->interpolate_property(probe, "value", 0.0f, 1.0f, 1, Tween::TransitionType(11), Tween::EASE_IN));
	EXPECT_FALSE(tween->interpolate_property(probe, "value", 0.0f, 1.0f, 1, Tween::TRANS_LINEAR, Tween::EaseType(-1)));
	EXPECT_FALSE(tween->interpolate_property(probe, "value", "a", "b", 1, Tween::TRANS_LINEAR, Tween::EASE_IN));
	EXPECT_FALSE(tween->interpolate_property(probe, "missing", 0.0f, 1.0f, 1, Tween::TRANS_LINEAR, Tween::EASE_IN));
	EXPECT_EQ(tween->get_interpolation_count(), 0);
	EXPECT_TRUE(tween->interpolate_callback(probe, 0, "ping"));

	tween->set_speed(2);
	tween->set_speed(nan);
	EXPECT_FLOAT_EQ(tween->get_speed(), 2);
	EXPECT_FALSE(tween->seek(nan));
	// Ten refused records, then the speed and the seek. Errors are kept in call order, so index 8
	// is the string values and index 9 the missing property.
	EXPECT_EQ(errors.count(), 12u);
	EXPECT_EQ(errors.texts()[9], "Condition ' !prop_valid ' is true. returned: false");
	EXPECT_EQ(errors.get()[9].detail, "The TweenProbe has no property 'missing'.");
	EXPECT_EQ(errors.texts()[8], "Invalid param type, except(int/real/vector2/vector/matrix/matrix32/quat/aabb/transform/color)");
}

TEST_F(TweenTest, FollowingAFreedTargetHoldsTheStart) {
	TweenProbe *target = memnew(TweenProbe);
	ASSERT_TRUE(tween->follow_property(probe, "value", 2.0f, target, "value", 1, Tween::TRANS_LINEAR, Tween::EASE_IN));
	tween->start();
	// Changed after the record was made, to show that the target is read at each step: halfway
	// from 2 to 4 is 3, while the earlier value 0 would give 1.
	target->value = 4;
	idle(0.5f);
	EXPECT_FLOAT_EQ(probe->value, 3);
	memdelete(target);
	ErrorCapture errors;
	idle(0.25f);
	// With the target gone the end value falls back to the start, so the change is zero and the
	// result is 2 at any time.
	EXPECT_FLOAT_EQ(probe->value, 2);
	EXPECT_EQ(errors.texts(), std::vector<std::string>{ "Condition ' target == __null ' is true. returned: p_data.initial_val" });
}

TEST_F(TweenTest, StoredPropertiesAndNoOthers) {
	bool valid = false;
	tween->set("speed", 3, &valid);
	EXPECT_TRUE(valid);
	// The short name is accepted for writing, but the value reads back just under its full path.
	EXPECT_EQ(tween->get("playback/speed"), Variant(3.0f));
	tween->get("speed", &valid);
	EXPECT_FALSE(valid);
	tween->set("playback/repeat", true, &valid);
	EXPECT_TRUE(tween->is_repeat());
	tween->set("spede", 1, &valid);
	EXPECT_FALSE(valid);
	EXPECT_FLOAT_EQ(tween->get_speed(), 3);
}

TEST_F(TweenTest, SeekWritesWithoutSignalsAndEndsRecords) {
	ASSERT_TRUE(tween->interpolate_property(probe, "value", 0.0f, 8.0f, 2, Tween::TRANS_QUAD, Tween::EASE_IN, 1));
	ASSERT_TRUE(tween->interpolate_callback(probe, 0.5f, "ping", 1, 2));
	probe->log.clear();
	tween->seek(0.5f);
	EXPECT_TRUE(probe->log.empty());
	tween->seek(2);
	// One second past the delay is half of the duration, and quad in gives 8 * 0.5^2 = 2. The
	// callback due at 0.5 has been passed without a ping.
	EXPECT_EQ(probe->log, std::vector<std::string>{ "write 2" });
	tween->seek(10);
	EXPECT_EQ(probe->log.back(), "write 8");
	// The time is held at delay plus duration, 1 + 2, not at the 10 asked for.
	EXPECT_FLOAT_EQ(tween->tell(), 3);
	// Finished by the seek: later steps skip it.
	tween->start();
	probe->log.clear();
	idle(0.25f);
	EXPECT_TRUE(probe->log.empty());
}

} // namespace

namespace {

TEST_F(TweenTest, RepeatRestartsOnceEveryRecordFinished) {
	tween->set_repeat(true);
	ASSERT_TRUE(tween->interpolate_property(probe, "value", 0.0f, 4.0f, 0.5f, Tween::TRANS_LINEAR, Tween::EASE_IN));
	tween->start();
	std::vector<std::vector<std::string>> steps;
	for (int i = 0; i < 4; i++) {
		probe->log.clear();
		idle(0.25f);
		steps.push_back(probe->log);
	}
	// The record completes in the third step and restarts in the fourth, so the end value is held
	// for one step more.
	const std::vector<std::vector<std::string>> expected = {
		{ "start value", "write 0", "step 0.25 2", "write 2" },
		{ "step 0.5 4", "write 4" },
		{ "step 0.5 4", "write 4", "complete" },
		// Restarted: the start value at once, then the step's own value.
		{ "write 0", "start value", "write 0", "step 0.25 2", "write 2" },
	};
	EXPECT_EQ(steps, expected);
	// With repeat on, the completed record is kept for the next round, not removed.
	EXPECT_EQ(tween->get_interpolation_count(), 1);
}

} // namespace
