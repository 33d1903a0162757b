/*
 * Plays short hand-built animations on an AnimationPlayer inside a small scene tree and compares
 * what reaches the sibling nodes with values worked out by hand. The fixture makes the player, a
 * Node2D that the tracks move, and a target that records signals and can run a hook in the middle
 * of a pass. Time moves in two ways: most tests step the player directly with advance, while the
 * processing test sends frames through the tree. Expected positions are exact because the steps
 * are fractions such as 0.25 and 0.5. Refused calls are checked by counting or reading the reports
 * that ErrorCapture collects.
 */
#include "scene/animation/animation_player.h"

#include "scene/2d/node_2d.h"
#include "scene/3d/spatial.h"
#include "tests/scene/2d/tree_2d_test.h"
#include "tests/support/core_test_support.h"

#include <limits>

namespace {

// A node whose "value" setter can run a hook, and that logs the player's
// signals.
class KeyTarget : public Node {
	OV_CLASS(KeyTarget, Node);

public:
	float value = 0;
	// Called from inside the setter, so the hook runs while the player is still applying a pass.
	// That lets a test change the tree at that exact moment.
	std::function<void()> on_set;
	std::vector<std::string> signals;

	void set_value(float p_value) {
		// Stored before the hook runs, so the value stays readable afterwards even if the hook
		// ends the pass.
		value = p_value;
		// Calling an empty std::function throws, and tests that don't need a hook leave it empty.
		if (on_set)
			on_set();
	}
	float get_value() const { return value; }
	void _finished() { signals.push_back("finished"); }
	// Both names go into one string, old name first, so a change from a to b is logged as "changed
	// a b" and its order among the "finished" entries can be checked too.
	void _changed(const String &p_old, const String &p_new) { signals.push_back("changed " + std::string(p_old.utf8().get_data()) + " " + std::string(p_new.utf8().get_data())); }

	static void _bind_methods() {
		ObjectTypeDB::bind_method(_MD("set_value", "value"), &KeyTarget::set_value);
		ObjectTypeDB::bind_method(_MD("get_value"), &KeyTarget::get_value);
		ObjectTypeDB::bind_method(_MD("_finished"), &KeyTarget::_finished);
		ObjectTypeDB::bind_method(_MD("_changed"), &KeyTarget::_changed);
		ObjectTypeDB::add_property(get_type_static(), PropertyInfo(Variant::REAL, "value"), "set_value", "get_value");
	}
};

// Player, "Moved" and "Target" are siblings under the root, and track paths such as
// "Moved:transform/pos" find them by these names. Renaming a node here means changing the paths in
// the tests.
class AnimationPlayerTest : public Tree2DTest {
protected:
	AnimationPlayer *player = nullptr;
	Node2D *moved = nullptr;
	KeyTarget *target = nullptr;

	void SetUp() override {
		Tree2DTest::SetUp();
		// SetUp runs before each test, so a type that is already registered must be skipped.
		// Registration also binds the methods by name, which the signal connections and the
		// "Target:value" track rely on.
		if (!ObjectTypeDB::type_exists("AnimationPlayer"))
			ObjectTypeDB::register_type<AnimationPlayer>();
		if (!ObjectTypeDB::type_exists("KeyTarget"))
			ObjectTypeDB::register_type<KeyTarget>();
		if (!ObjectTypeDB::type_exists("Spatial"))
			ObjectTypeDB::register_type<Spatial>();
		if (!ObjectTypeDB::type_exists("LogNode"))
			ObjectTypeDB::register_type<LogNode>();
		if (!ObjectTypeDB::type_exists("Animation"))
			ObjectTypeDB::register_type<Animation>();
		player = memnew(AnimationPlayer);
		player->set_name("player");
		root()->add_child(player);
		moved = add<Node2D>(root(), "Moved");
		target = memnew(KeyTarget);
		target->set_name("Target");
		root()->add_child(target);
		player->connect("finished", target, "_finished");
		player->connect("animation_changed", target, "_changed");
	}

	// An animation of length 1 moving "Moved" from p_from to p_to.
	static Ref<Animation> move(const Vector2 &p_from, const Vector2 &p_to) {
		Ref<Animation> a = memnew(Animation);
		int t = a->add_track(Animation::TYPE_VALUE);
		a->track_set_path(t, NodePath("Moved:transform/pos"));
		// Keys at 0 and 1 make the time equal to the share of the way covered: from (0, 0) to (10,
		// 0), time 0.25 gives (2.5, 0).
		a->track_insert_key(t, 0, p_from);
		a->track_insert_key(t, 1, p_to);
		return a;
	}

	// Positions after each pass of p_delta.
	std::vector<Vector2> passes(int p_count, float p_delta) {
		std::vector<Vector2> out;
		for (int i = 0; i < p_count; i++) {
			// The position is read right after the step with no message queue flush, so value
			// tracks have to write during advance itself.
			player->advance(p_delta);
			out.push_back(moved->get_pos());
		}
		return out;
	}
};

// One animation stored under two names shares a single "changed" connection. It must last until
// the last name using it goes, and renaming must carry over blend times and autoplay.
TEST_F(AnimationPlayerTest, LibraryCountsUsesAndRenamesBlendKeys) {
	Ref<Animation> a = move(Vector2(), Vector2(10, 0));
	Ref<Animation> b = move(Vector2(), Vector2(0, 10));
	EXPECT_EQ(player->add_animation("walk", a), OK);
	EXPECT_EQ(player->add_animation("run", a), OK);
	EXPECT_TRUE(a->is_connected("changed", player, "_animation_changed"));
	// "walk" still uses a, so the connection has to survive this.
	player->remove_animation("run");
	EXPECT_TRUE(a->is_connected("changed", player, "_animation_changed"));
	// Adding under a name in use replaces its animation. That was the last use of a, so its
	// connection goes.
	player->add_animation("walk", b);
	EXPECT_FALSE(a->is_connected("changed", player, "_animation_changed"));
	EXPECT_EQ(player->find_animation(b), StringName("walk"));
	{
		ErrorCapture errors;
		EXPECT_EQ(player->add_animation("a,b", a), ERR_INVALID_PARAMETER);
		EXPECT_EQ(player->add_animation("a[", a), ERR_INVALID_PARAMETER);
		EXPECT_EQ(player->add_animation("ok", Ref<Animation>()), ERR_INVALID_PARAMETER);
		player->set_blend_time("walk", "x", -1);
		// An infinite or NaN blend would fade for good with a NaN weight.
		player->set_blend_time("walk", "x", std::numeric_limits<float>::quiet_NaN());
		player->set_default_blend_time(std::numeric_limits<float>::infinity());
		// Three refused adds, two refused pair times and one refused default make six. The refused
		// times leave the stored ones at 0.
		EXPECT_EQ(errors.count(), 6u);
		EXPECT_FLOAT_EQ(player->get_blend_time("walk", "x"), 0);
		EXPECT_FLOAT_EQ(player->get_default_blend_time(), 0);
	}

	// The four pairs put "walk" first, second, on both sides and behind the "*" entry, so a rename
	// that updates just one side of the key is caught.
	player->set_blend_time("walk", "x", 0.2f);
	player->set_blend_time("x", "walk", 0.3f);
	player->set_blend_time("walk", "walk", 0.4f);
	player->set_blend_time("*", "walk", 0.5f);
	player->set_autoplay("walk");
	player->rename_animation("walk", "stroll,slow");
	EXPECT_FLOAT_EQ(player->get_blend_time("stroll,slow", "x"), 0.2f);
	EXPECT_FLOAT_EQ(player->get_blend_time("x", "stroll,slow"), 0.3f);
	EXPECT_FLOAT_EQ(player->get_blend_time("stroll,slow", "stroll,slow"), 0.4f);
	EXPECT_FLOAT_EQ(player->get_blend_time("*", "stroll,slow"), 0.5f);
	EXPECT_FLOAT_EQ(player->get_blend_time("walk", "x"), 0);
	EXPECT_EQ(player->get_autoplay(), "stroll,slow");
	player->set_blend_time("x", "stroll,slow", 0);
	EXPECT_FLOAT_EQ(player->get_blend_time("x", "stroll,slow"), 0);

	for (const char *name : { "idle", "Jump", "Idle" })
		player->add_animation(name, a);
	List<StringName> names;
	player->get_animation_list(&names);
	std::vector<std::string> listed;
	for (const List<StringName>::Element *E = names.front(); E; E = E->next())
		listed.push_back(String(E->get()).utf8().get_data());
	// Names come back sorted by character code, capitals before small letters, and not in the
	// order they were added.
	EXPECT_EQ(listed, (std::vector<std::string>{ "Idle", "Jump", "idle", "stroll,slow" }));
}

TEST_F(AnimationPlayerTest, PlaysToTheEndOnceAndFinishes) {
	player->add_animation("a", move(Vector2(), Vector2(10, 0)));
	player->play("a");
	// The fourth step reaches time 1, the end. The fifth shows that the node stays at the last
	// key.
	EXPECT_EQ(passes(5, 0.25f), (std::vector<Vector2>{ Vector2(2.5f, 0), Vector2(5, 0), Vector2(7.5f, 0), Vector2(10, 0), Vector2(10, 0) }));
	EXPECT_EQ(target->signals, std::vector<std::string>{ "finished" });
	EXPECT_FALSE(player->is_playing());
	EXPECT_FLOAT_EQ(player->get_current_animation_pos(), 1);

	// Playing backwards starts from the end: the first step of 0.5 gives x = 5, the second gives
	// 0, and the remaining steps hold it there.
	player->play_backwards("a");
	EXPECT_EQ(passes(4, 0.5f), (std::vector<Vector2>{ Vector2(5, 0), Vector2(0, 0), Vector2(0, 0), Vector2(0, 0) }));
	EXPECT_EQ(target->signals, (std::vector<std::string>{ "finished", "finished" }));
}

TEST_F(AnimationPlayerTest, CrossFadeMovesTowardTheNewAnimationByTheTimePassed) {
	player->add_animation("a", move(Vector2(), Vector2(10, 0)));
	player->add_animation("b", move(Vector2(0, 100), Vector2(0, 100)));
	player->set_blend_time("a", "b", 0.5f);
	player->play("a");
	player->advance(0.5f);
	// At this point a stands at 0.5. First pass: a reaches 0.75 and writes (7.5, 0), and b has
	// weight 1 - 0.5 / 0.5 = 0. Second: a writes (10, 0) and b has weight 1 - 0.25 / 0.5 = 0.5,
	// giving (5, 50). Third: nothing is left of the fade, b has weight 1 and gives (0, 100).
	player->play("b");
	// a writes first with weight 1; b moves the value by 1 - left / time,
	// with the time left from before the pass; the fade goes once its time
	// left is below 0.
	EXPECT_EQ(passes(4, 0.25f), (std::vector<Vector2>{ Vector2(7.5f, 0), Vector2(5, 50), Vector2(0, 100), Vector2(0, 100) }));

	// Non-finite times and speeds are refused: the position stays usable.
	{
		const float nan = std::numeric_limits<float>::quiet_NaN();
		ErrorCapture errors;
		player->advance(nan);
		player->seek(nan);
		player->set_speed(std::numeric_limits<float>::infinity());
		player->play("a", -1, nan);
		EXPECT_EQ(errors.count(), 4u);
		EXPECT_FLOAT_EQ(player->get_speed(), 1);
		// This is b's position after four steps of 0.25, which none of the refused calls moved.
		EXPECT_FLOAT_EQ(player->get_current_animation_pos(), 1);
	}

	// A custom blend of 0 never fades.
	player->play("a", 0);
	EXPECT_EQ(passes(1, 0.25f), std::vector<Vector2>{ Vector2(2.5f, 0) });
}

TEST_F(AnimationPlayerTest, NextAnimationsQueueAndChangeAtTheEnd) {
	player->add_animation("a", move(Vector2(), Vector2(10, 0)));
	player->add_animation("b", move(Vector2(0, 10), Vector2(0, 20)));
	player->add_animation("c", move(Vector2(0, 30), Vector2(0, 40)));
	// b is set as the follower of a before play, and c is queued after it, so b comes first and c
	// waits for b to end.
	player->animation_set_next("a", "b");
	player->play("a");
	player->queue("c");
	passes(2, 0.5f);
	EXPECT_EQ(target->signals, std::vector<std::string>{ "changed a b" });
	EXPECT_EQ(player->get_current_animation(), "b");
	// b started from its own beginning, so half a second in it stands midway between 10 and 20.
	EXPECT_EQ(passes(1, 0.5f), std::vector<Vector2>{ Vector2(0, 15) });
	passes(1, 0.5f);
	EXPECT_EQ(player->get_current_animation(), "c");
	passes(2, 0.5f);
	// Each handover sends "changed". "finished" comes once, when c ends with nothing left to play.
	EXPECT_EQ(target->signals, (std::vector<std::string>{ "changed a b", "changed b c", "finished" }));
}

TEST_F(AnimationPlayerTest, TransformAndMethodTracksReachTheirNodes) {
	Spatial *spatial = memnew(Spatial);
	spatial->set_name("S");
	root()->add_child(spatial);
	LogNode *log = memnew(LogNode("Log"));
	root()->add_child(log);
	Ref<Animation> a = memnew(Animation);
	int t = a->add_track(Animation::TYPE_TRANSFORM);
	a->track_set_path(t, NodePath("S"));
	a->transform_track_insert_key(t, 0, Vector3(2, 0, 0), Quat(), Vector3(1, 1, 1));
	// Halfway between the keys the x origin is 3 and the x scale is 2, which are the values
	// checked after two steps of 0.25.
	a->transform_track_insert_key(t, 1, Vector3(4, 0, 0), Quat(), Vector3(3, 1, 1));
	int m = a->add_track(Animation::TYPE_METHOD);
	a->track_set_path(m, NodePath("Log"));
	Dictionary call;
	call["method"] = "ping";
	Array args;
	args.push_back(7);
	call["args"] = args;
	// Time 0.4 lies between the two steps: the first stops at 0.25 and must not call, the second
	// passes the key on its way to 0.5.
	a->track_insert_key(m, 0.4f, call);
	player->add_animation("a", a);
	player->play("a");
	scene_log().clear();
	player->advance(0.25f);
	MessageQueue::get_singleton()->flush();
	EXPECT_TRUE(scene_log_filter("ping").empty());
	player->advance(0.25f);
	EXPECT_EQ(spatial->get_transform().origin, Vector3(3, 0, 0));
	EXPECT_NEAR(spatial->get_transform().basis.get_axis(0).x, 2, 1e-5);
	EXPECT_TRUE(scene_log_filter("ping").empty()); // deferred
	MessageQueue::get_singleton()->flush();
	// The key supplies one argument, and the other two are logged as nil.
	EXPECT_EQ(scene_log_filter("ping"), std::vector<std::string>{ "ping Log 7 nil nil" });

	// A seek applies values but calls nothing.
	player->seek(0.75f, true);
	// Flushed first, because a deferred call would otherwise go unnoticed and the count of 1 would
	// prove nothing.
	MessageQueue::get_singleton()->flush();
	EXPECT_EQ(scene_log_filter("ping").size(), 1u);
	EXPECT_NEAR(spatial->get_transform().origin.x, 3.5f, 1e-5);
}

// A discrete key whose setter takes an animated node out of the tree drops
// the records the pass holds: the pass stops using them.
TEST_F(AnimationPlayerTest, DiscreteKeyDroppingTheCachesEndsThePass) {
	Ref<Animation> a = move(Vector2(), Vector2(10, 0));
	int d = a->add_track(Animation::TYPE_VALUE);
	a->track_set_path(d, NodePath("Target:value"));
	// A discrete track sets its keys as they are passed instead of interpolating, so one step of
	// 0.5 would set 5 and then 6.
	a->value_track_set_continuous(d, false);
	a->track_insert_key(d, 0.1f, 5.0f);
	a->track_insert_key(d, 0.2f, 6.0f);
	// Added last so that it comes after the track that removes "Moved". An unchanged scale shows
	// that the pass did not carry on to it.
	int late = a->add_track(Animation::TYPE_VALUE);
	a->track_set_path(late, NodePath("Moved:transform/scale"));
	a->track_insert_key(late, 0, Vector2(2, 2));
	player->add_animation("a", a);
	target->on_set = [&]() {
		target->on_set = nullptr;
		root()->remove_child(moved);
	};
	player->play("a");
	player->advance(0.5f);
	// Still 5 and not 6: the second key of the same track was dropped along with the rest of the
	// pass.
	EXPECT_FLOAT_EQ(target->value, 5);
	EXPECT_EQ(moved->get_scale(), Vector2(1, 1));
	// The next pass resolves again: Moved is gone from the tree.
	{
		ErrorCapture errors;
		player->advance(0.1f);
		EXPECT_GE(errors.count(), 1u);
	}
	// Once removed from the root, the node is no longer freed with the tree, so the test has to
	// delete it.
	memdelete(moved);
	moved = nullptr;
}

TEST_F(AnimationPlayerTest, StoredPropertiesRebuildThePlayer) {
	Ref<Animation> walk = move(Vector2(), Vector2(1, 0));
	Ref<Animation> run = move(Vector2(), Vector2(2, 0));
	player->add_animation("walk", walk);
	player->add_animation("run", run);
	player->animation_set_next("walk", "run");
	player->set_blend_time("walk", "run", 0.3f);
	player->set_autoplay("walk");
	Array bt = player->get("blend_times");
	// A pair is stored flat as three entries, with the first name at index 0 and the time at index
	// 2.
	ASSERT_EQ(bt.size(), 3);
	EXPECT_EQ(String(bt[0]), "walk");
	EXPECT_FLOAT_EQ(float(bt[2]), 0.3f);
	EXPECT_EQ(player->get("playback/play"), Variant("[stop]"));

	// Not added to the tree, so the test owns it and frees it at the end.
	AnimationPlayer *copy = memnew(AnimationPlayer);
	List<PropertyInfo> props;
	player->get_property_list(&props);
	for (const List<PropertyInfo>::Element *E = props.front(); E; E = E->next()) {
		// Just the properties marked for storage are copied, so anything the player needs but does
		// not store would be missing from the copy.
		if (E->get().usage & PROPERTY_USAGE_STORAGE)
			copy->set(E->get().name, player->get(E->get().name));
	}
	// The copy refers to the same Animation object, not to a duplicate.
	EXPECT_EQ(copy->get_animation("walk"), walk);
	EXPECT_EQ(copy->animation_get_next("walk"), StringName("run"));
	EXPECT_FLOAT_EQ(copy->get_blend_time("walk", "run"), 0.3f);
	EXPECT_EQ(copy->get_autoplay(), "walk");

	ErrorCapture errors;
	Array five;
	for (int i = 0; i < 5; i++)
		five.push_back(1);
	bool valid = true;
	// Five entries leave a remainder of 2 when split into threes, so the list is refused and valid
	// turns false.
	copy->set("blend_times", five, &valid);
	EXPECT_FALSE(valid);
	EXPECT_EQ(errors.texts(), std::vector<std::string>{ "Condition ' len%3 ' is true. returned: false" });
	// "speed" and "playback/speed" reach the same value.
	copy->set("speed", 2);
	EXPECT_EQ(copy->get("playback/speed"), Variant(2.0f));
	memdelete(copy);
}

} // namespace

namespace {

TEST_F(AnimationPlayerTest, ProcessingFollowsActivityModeAndTheTree) {
	Ref<Animation> loop = move(Vector2(), Vector2(10, 0));
	loop->set_loop(true);
	player->add_animation("loop", loop);
	player->play("loop");
	EXPECT_TRUE(player->is_processing());
	tree->idle(0.25f);
	EXPECT_EQ(moved->get_pos(), Vector2(2.5f, 0));

	// Deactivating stops the processing but keeps the animation and its position, so it later goes
	// on from 0.25.
	player->set_active(false);
	EXPECT_FALSE(player->is_processing());
	EXPECT_TRUE(player->is_playing());
	tree->idle(0.25f);
	EXPECT_EQ(moved->get_pos(), Vector2(2.5f, 0));
	player->set_active(true);

	player->set_animation_process_mode(AnimationPlayer::ANIMATION_PROCESS_FIXED);
	EXPECT_FALSE(player->is_processing());
	EXPECT_TRUE(player->is_fixed_processing());
	// The fixed step now drives the player: 0.25 + 0.5 = 0.75, so x is 7.5. Another 0.5 makes
	// 1.25, which wraps to 0.25 and x = 2.5.
	tree->iteration(0.5f);
	EXPECT_EQ(moved->get_pos(), Vector2(7.5f, 0));
	// Looping wraps and never finishes.
	tree->iteration(0.5f);
	EXPECT_EQ(moved->get_pos(), Vector2(2.5f, 0));
	EXPECT_TRUE(target->signals.empty());

	// A queued name missing from the library: reported at the end, dropped,
	// and the change names the old animation twice.
	player->add_animation("once", move(Vector2(), Vector2(4, 0)));
	player->play("once");
	player->queue("missing");
	ErrorCapture errors;
	// One step well past the length of 1, so the end and the attempt to start the queued name fall
	// in the same pass.
	player->advance(2);
	EXPECT_EQ(target->signals, std::vector<std::string>{ "changed once once" });
	EXPECT_TRUE(player->is_playing());
	EXPECT_EQ(errors.count(), 1u);
}

TEST_F(AnimationPlayerTest, StoppedWithoutResetFadesFromWhereItStood) {
	player->add_animation("a", move(Vector2(), Vector2(10, 0)));
	player->add_animation("b", move(Vector2(0, 100), Vector2(0, 100)));
	// Used for pairs without a blend time of their own, as with a and b here.
	player->set_default_blend_time(0.5f);
	player->play("a");
	player->advance(0.5f);
	// Stopping without a reset leaves a at 0.5 as the start of the next fade. a even keeps moving
	// during it: it writes 7.5 and then 10, and the second is mixed half and half with b into (5,
	// 50).
	player->stop(false);
	player->play("b");
	EXPECT_EQ(passes(2, 0.25f), (std::vector<Vector2>{ Vector2(7.5f, 0), Vector2(5, 50) }));
	// A stop with reset leaves nothing to fade from, so a writes its own 2.5 at full weight
	// despite the default blend time.
	player->stop();
	player->play("a");
	EXPECT_EQ(passes(1, 0.25f), std::vector<Vector2>{ Vector2(2.5f, 0) });
}

} // namespace
