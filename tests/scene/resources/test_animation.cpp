/*
 * Pins down how an Animation stores, edits, interpolates, serialises and thins out its keys. Each
 * test builds fresh animations, changes them through the typed methods, the "tracks/N/field"
 * properties or script-style calls, and reads the result back. Two observers add what return
 * values don't show: ErrorCapture collects the error texts raised while it lives, and
 * ChangeCounter counts "changed" signals. Several tests reset these observers between steps, so
 * the order of the statements is part of what is checked. Tests that set no length rely on the
 * default of 1.
 */
#include "scene/resources/animation.h"

#include "core/dictionary.h"
#include "tests/scene/resources/scene_resource_test_util.h"
#include "tests/support/core_test_support.h"

#include <cmath>

namespace {

using AnimationTest = SceneResourceTest<Animation>;

Ref<Animation> make_anim() {
	return Ref<Animation>(memnew(Animation));
}

// Reads by index and does not sort, so the result shows the stored order. That lets one test see
// sorted keys and another see { 2, 1 } kept as given.
std::vector<float> key_times(const Ref<Animation> &p_anim, int p_track) {
	std::vector<float> times;
	for (int i = 0; i < p_anim->track_get_key_count(p_track); i++)
		times.push_back(p_anim->track_get_key_time(p_track, i));
	return times;
}

// Builds the form a method track demands: "method" as a string and "args" as an array. p_args is a
// Variant so that a test can also pass something that is no array and see it refused.
Dictionary method_key(const char *p_method, const Variant &p_args) {
	Dictionary d;
	d["method"] = p_method;
	d["args"] = p_args;
	return d;
}

// Callers name T, because a mixed list such as { 0.5f, 1 } offers no single type to deduce.
template <class T>
DVector<T> dv(std::initializer_list<T> p_items) {
	DVector<T> a;
	for (const T &v : p_items)
		a.push_back(v);
	return a;
}

// The property hooks as the loaders and scripts reach them.
bool set_prop(Ref<Animation> p_anim, const char *p_name, const Variant &p_value) {
	// Starts false, so a set that never writes the flag counts as refused.
	bool valid = false;
	p_anim->set(p_name, p_value, &valid);
	return valid;
}

// r_value is overwritten even when the property is refused, so look at the returned flag before
// using it.
bool get_prop(const Ref<Animation> &p_anim, const char *p_name, Variant &r_value) {
	bool valid = false;
	r_value = p_anim->get(p_name, &valid);
	return valid;
}

// Script-form calls return a Variant, which converts to IntArray on the way in. The std::vector on
// the way out can be compared with, and printed next to, an expected list.
std::vector<int> to_std(const IntArray &p_a) {
	std::vector<int> v;
	for (int i = 0; i < p_a.size(); i++)
		v.push_back(p_a[i]);
	return v;
}

// The keys go in as 2, 0.5, 1 to show that insertion sorts. A second key at time 1 then replaces
// value and transition together, and the count stays 3.
TEST_F(AnimationTest, KeysStaySortedAndAKeyAtAnExistingTimeIsReplaced) {
	Ref<Animation> a = make_anim();
	int t = a->add_track(Animation::TYPE_VALUE);
	a->track_insert_key(t, 2, "c");
	a->track_insert_key(t, 0.5f, "a");
	a->track_insert_key(t, 1, "b");
	EXPECT_EQ(key_times(a, t), (std::vector<float>{ 0.5f, 1, 2 }));
	a->track_insert_key(t, 1, "B", 0.5f);
	EXPECT_EQ(a->track_get_key_count(t), 3);
	EXPECT_EQ(a->track_get_key_value(t, 1), Variant("B"));
	EXPECT_FLOAT_EQ(a->track_get_key_transition(t, 1), 0.5f);

	// With keys at 0.5, 1 and 2, an inexact search gives the last key at or before the time: 1.5
	// finds index 1, 7 finds index 2, and 0.2 lies before them all and gives -1. An exact search
	// needs a key at that very time.
	const struct {
		float time;
		bool exact;
		int expected;
	} finds[] = {
		{ 0.2f, false, -1 },
		{ 1.5f, false, 1 },
		{ 2, false, 2 },
		{ 7, false, 2 },
		{ 1.5f, true, -1 },
		{ 1, true, 1 },
	};
	for (const auto &f : finds) {
		SCOPED_TRACE(testing::Message() << f.time << (f.exact ? " exact" : ""));
		EXPECT_EQ(a->track_find_key(t, f.time, f.exact), f.expected);
	}
	int empty = a->add_track(Animation::TYPE_METHOD);
	EXPECT_EQ(a->track_find_key(empty, 1), -1);

	ErrorCapture errors;
	// Removal by position looks for an exact match. An inexact one would find index 1 for 1.5 and
	// delete the key at time 1.
	a->track_remove_key_at_pos(t, 1.5f);
	EXPECT_EQ(errors.texts(), std::vector<std::string>{ "Condition ' idx < 0 ' is true." });
	EXPECT_EQ(a->track_get_key_count(t), 3);
	a->track_remove_key_at_pos(t, 0.5f);
	EXPECT_EQ(key_times(a, t), (std::vector<float>{ 1, 2 }));
}

TEST_F(AnimationTest, TrackEditingAndChangedSignals) {
	Ref<Animation> a = make_anim();
	ChangeCounter changes(a.ptr());
	a->add_track(Animation::TYPE_VALUE);
	a->add_track(Animation::TYPE_TRANSFORM);
	// A position outside the list, above or below, appends: 100 gives index 2 and -5 gives index
	// 3. Position 0 inserts in front and shifts the rest, so the first value track is now at index
	// 1.
	EXPECT_EQ(a->add_track(Animation::TYPE_VALUE, 100), 2);
	EXPECT_EQ(a->add_track(Animation::TYPE_METHOD, -5), 3);
	EXPECT_EQ(a->add_track(Animation::TYPE_METHOD, 0), 0);
	EXPECT_EQ(a->track_get_type(1), Animation::TYPE_VALUE);
	EXPECT_EQ(changes.count, 5);

	a->track_set_path(1, NodePath("a:b"));
	a->track_set_path(2, NodePath("c"));
	EXPECT_EQ(a->find_track(NodePath("c")), 2);
	EXPECT_EQ(a->find_track(NodePath("zz")), -1);
	// Up means toward the higher index: "a:b" goes from 1 to 2, and track_move_down brings it
	// back.
	a->track_move_up(1);
	EXPECT_EQ(a->find_track(NodePath("a:b")), 2);
	a->track_move_down(2);
	EXPECT_EQ(a->find_track(NodePath("a:b")), 1);
	changes.count = 0;
	{
		ErrorCapture errors;
		// Moving the first track down or the last one up has nowhere to go. It raises no error,
		// yet each call still signals "changed".
		a->track_move_down(0);
		a->track_move_up(4);
		EXPECT_EQ(errors.count(), 0u);
		EXPECT_EQ(changes.count, 2);
		// An index out of range still returns a valid-looking type, TYPE_TRANSFORM, so the error
		// text is the one sign of the bad index.
		EXPECT_EQ(a->track_get_type(99), Animation::TYPE_TRANSFORM);
		a->track_set_interpolation_type(0, Animation::InterpolationType(7));
		a->track_set_interpolation_type(0, Animation::InterpolationType(-1));
		a->set_length(-1);
		EXPECT_EQ(errors.texts(), (std::vector<std::string>{
										  "Index p_track out of size (tracks.size()).",
										  "Index p_interp out of size (3).",
										  "Index p_interp out of size (3).",
										  "Condition ' p_length < 0 ' is true.",
								  }));
		EXPECT_EQ(a->track_get_interpolation_type(0), Animation::INTERPOLATION_LINEAR);
		EXPECT_FLOAT_EQ(a->get_length(), 1);
		// NaN compares false with everything, so a check for p_length < 0 does not catch it. The
		// length must stay 1 all the same, and no signal may go out.
		a->set_length(std::numeric_limits<float>::quiet_NaN());
		EXPECT_FLOAT_EQ(a->get_length(), 1);
		EXPECT_EQ(changes.count, 2);
		errors.clear();
		// An unknown type adds no track, but the call still signals, which takes the count from 2
		// to 3.
		a->add_track(Animation::TrackType(5));
		EXPECT_EQ(errors.texts(), std::vector<std::string>{ "Unknown track type" });
		EXPECT_EQ(a->get_track_count(), 5);
		EXPECT_EQ(changes.count, 3);
	}
	// Zero is a legal length; the refusal above starts below it.
	a->set_length(0);
	EXPECT_FLOAT_EQ(a->get_length(), 0);

	// Quiet edits.
	changes.count = 0;
	a->value_track_set_continuous(1, false);
	EXPECT_FALSE(a->value_track_is_continuous(1));
	a->track_insert_key(1, 0, 1.0f);
	// Reset again so that the insertion just made is not counted with the four edits that follow.
	// Those four give two signals in total.
	changes.count = 0;
	a->track_set_key_transition(1, 0, 3);
	a->track_set_key_value(1, 0, 2.0f);
	a->set_step(0.5f);
	a->set_loop(true);
	EXPECT_EQ(changes.count, 2);
	changes.count = 0;
	// Clearing is silent. It drops the tracks and puts length and loop back to 1 and off, but the
	// step of 0.5 survives.
	a->clear();
	EXPECT_EQ(changes.count, 0);
	EXPECT_EQ(a->get_track_count(), 0);
	EXPECT_FLOAT_EQ(a->get_step(), 0.5f);
	EXPECT_FLOAT_EQ(a->get_length(), 1);
	EXPECT_FALSE(a->has_loop());
}

TEST_F(AnimationTest, TransformAndMethodKeysAsDictionaries) {
	Ref<Animation> a = make_anim();
	int tt = a->add_track(Animation::TYPE_TRANSFORM);
	a->track_insert_key(tt, 0.5f, Dictionary(), 2);
	// The outputs start with values that no default has, so the checks below prove that the getter
	// wrote all three.
	Vector3 loc(9, 9, 9), scale(9, 9, 9);
	Quat rot(1, 1, 1, 1);
	ASSERT_EQ(a->transform_track_get_key(tt, 0, &loc, &rot, &scale), OK);
	// Parts absent from the dictionary become default-constructed values, which makes the missing
	// scale zero and not one.
	EXPECT_EQ(loc, Vector3());
	EXPECT_EQ(rot, Quat());
	EXPECT_EQ(scale, Vector3());
	EXPECT_FLOAT_EQ(a->track_get_key_transition(tt, 0), 2);

	Dictionary only_rot;
	only_rot["rot"] = Quat(0, 1, 0, 0);
	// A dictionary with "rot" alone changes the rotation and leaves the location. The plain 5 that
	// follows is ignored, since the rotation is still there afterwards.
	a->track_set_key_value(tt, 0, only_rot);
	a->track_set_key_value(tt, 0, 5);
	Dictionary kv = a->track_get_key_value(tt, 0);
	EXPECT_EQ(Vector3(kv["loc"]), Vector3());
	EXPECT_EQ(Quat(kv["rot"]), Quat(0, 1, 0, 0));

	int mt = a->add_track(Animation::TYPE_METHOD);
	{
		ErrorCapture errors;
		// Each of the four inserts breaks one rule: no dictionary, no "args", "args" that is no
		// array, and no "method". A refused key must leave the track empty.
		a->track_insert_key(mt, 0, 5);
		Dictionary no_args;
		no_args["method"] = "go";
		a->track_insert_key(mt, 0, no_args);
		a->track_insert_key(mt, 0, method_key("go", 3));
		Dictionary no_method;
		no_method["args"] = Array();
		a->track_insert_key(mt, 0, no_method);
		EXPECT_EQ(errors.texts(), (std::vector<std::string>{
										  "Condition ' p_value.get_type() != Variant::DICTIONARY ' is true.",
										  "Condition ' !d.has(\"args\") || !d[\"args\"].is_array() ' is true.",
										  "Condition ' !d.has(\"args\") || !d[\"args\"].is_array() ' is true.",
										  "Condition ' !d.has(\"method\") || d[\"method\"].get_type()!=Variant::STRING ' is true.",
								  }));
		EXPECT_EQ(a->track_get_key_count(mt), 0);
		// Using the wrong kind of track gives a neutral result, -1 for the insertion and an empty
		// name for the query.
		EXPECT_EQ(a->transform_track_insert_key(mt, 0, Vector3()), -1);
		EXPECT_EQ(a->method_track_get_name(tt, 0), StringName());
	}
	// A typed int array passes as "args" too, but the key hands it back as a generic ARRAY.
	a->track_insert_key(mt, 1, method_key("go", dv<int>({ 4, 5 })));
	EXPECT_EQ(a->method_track_get_name(mt, 0), StringName("go"));
	Vector<Variant> params = a->method_track_get_params(mt, 0);
	ASSERT_EQ(params.size(), 2);
	EXPECT_EQ(params[1], Variant(5));
	Dictionary mk = a->track_get_key_value(mt, 0);
	EXPECT_EQ(mk["method"].get_type(), Variant::STRING);
	EXPECT_EQ(mk["args"].get_type(), Variant::ARRAY);
}

// One lookup between a key of value 0 at time 0 and a key of value 10 at time 1. first_transition
// belongs to the earlier key, which shapes the curve toward the next one.
struct InterpCase {
	Animation::InterpolationType interp;
	float first_transition;
	float time;
	float expected;
};

TEST_F(AnimationTest, ValueTrackInterpolatesBetweenKeys) {
	// Times outside the keys clamp to the nearer end, so -1 gives 0 and 5 gives 10. The transition
	// is an exponent on the weight: 2 at time 0.5 gives 0.25 and so 2.5, while 0 holds the first
	// value. For cubic at 0.25 the four points are 0, 0, 10, 10, and half of 2.5 + 1.875 - 0.3125
	// is 2.03125.
	const InterpCase cases[] = {
		{ Animation::INTERPOLATION_LINEAR, 1, 0.25f, 2.5f },
		{ Animation::INTERPOLATION_LINEAR, 1, -1, 0 },
		{ Animation::INTERPOLATION_LINEAR, 1, 1, 10 },
		{ Animation::INTERPOLATION_LINEAR, 1, 5, 10 },
		{ Animation::INTERPOLATION_LINEAR, 0, 0.5f, 0 },
		{ Animation::INTERPOLATION_LINEAR, 2, 0.5f, 2.5f },
		{ Animation::INTERPOLATION_NEAREST, 1, 0.9f, 0 },
		// The end keys are their own neighbours.
		{ Animation::INTERPOLATION_CUBIC, 1, 0.5f, 5 },
		{ Animation::INTERPOLATION_CUBIC, 1, 0.25f, 2.03125f },
	};
	for (const InterpCase &c : cases) {
		SCOPED_TRACE(testing::Message() << "interp " << c.interp << " transition " << c.first_transition << " time " << c.time);
		Ref<Animation> a = make_anim();
		int t = a->add_track(Animation::TYPE_VALUE);
		a->track_set_interpolation_type(t, c.interp);
		a->track_insert_key(t, 0, 0.0f, c.first_transition);
		a->track_insert_key(t, 1, 10.0f);
		Variant v = a->value_track_interpolate(t, c.time);
		// Checked apart from the number, because the conversion to float below would hide a change
		// of type.
		EXPECT_EQ(v.get_type(), Variant::REAL);
		EXPECT_NEAR(float(v), c.expected, 1e-5);
	}
}

TEST_F(AnimationTest, LoopingPairsWrapThroughTheEnd) {
	Ref<Animation> a = make_anim();
	a->set_loop(true);
	int t = a->add_track(Animation::TYPE_VALUE);
	a->track_insert_key(t, 0.25f, Vector2(0, 0));
	a->track_insert_key(t, 0.75f, Vector2(10, 0));
	// From B (10) toward A (0): weight 0.7 at 0.1, 0.3 at 0.9.
	EXPECT_NEAR(Vector2(a->value_track_interpolate(t, 0.1f)).x, 3, 1e-4);
	// The gap through the end is 0.25 + 0.25 = 0.5 long. At 0.9 the time since the key at 0.75 is
	// 0.15, so the weight is 0.15 / 0.5 = 0.3 and x falls from 10 to 7.
	EXPECT_NEAR(Vector2(a->value_track_interpolate(t, 0.9f)).x, 7, 1e-4);
	EXPECT_NEAR(Vector2(a->value_track_interpolate(t, 0.5f)).x, 5, 1e-4);
}

// Covers tracks with too little to interpolate: one key, no key, or a first key beyond the length
// of 1. They must give the same answers with and without looping.
TEST_F(AnimationTest, DegenerateTracksAndMixedCubicTypes) {
	Ref<Animation> a = make_anim();
	int single = a->add_track(Animation::TYPE_VALUE);
	a->track_insert_key(single, 0.3f, "only");
	int late = a->add_track(Animation::TYPE_VALUE);
	a->track_insert_key(late, 2, 1);
	int empty = a->add_track(Animation::TYPE_VALUE);
	int late_xform = a->add_track(Animation::TYPE_TRANSFORM);
	a->transform_track_insert_key(late_xform, 3, Vector3(1, 1, 1));
	for (bool loop : { false, true }) {
		a->set_loop(loop);
		EXPECT_EQ(a->value_track_interpolate(single, -4), Variant("only"));
		EXPECT_EQ(a->value_track_interpolate(single, 0.9f), Variant("only"));
		// The key at 2 lies past the end of the animation and does not count, so the track answers
		// like an empty one.
		EXPECT_EQ(a->value_track_interpolate(late, 0.5f).get_type(), Variant::NIL);
		EXPECT_EQ(a->value_track_interpolate(empty, 0.5f).get_type(), Variant::NIL);
		Vector3 loc(5, 5, 5);
		// With no usable key the call reports ERR_UNAVAILABLE and leaves loc alone, so a caller
		// must check the result before reading it.
		EXPECT_EQ(a->transform_track_interpolate(late_xform, 0.5f, &loc), ERR_UNAVAILABLE);
		EXPECT_EQ(loc, Vector3(5, 5, 5));
	}
	a->set_loop(false);

	int mixed = a->add_track(Animation::TYPE_VALUE);
	a->track_set_interpolation_type(mixed, Animation::INTERPOLATION_CUBIC);
	a->track_insert_key(mixed, 0, 0);
	a->track_insert_key(mixed, 1, 10.0f);
	// An int key and a real key mix into a real.
	EXPECT_EQ(a->value_track_interpolate(mixed, 0.5f).get_type(), Variant::REAL);
	a->track_set_key_value(mixed, 0, Vector2(1, 2));
	a->track_set_key_value(mixed, 1, Vector3(1, 2, 3));
	// Vector2 and Vector3 cannot be blended, so the earlier key's value is returned unchanged.
	EXPECT_EQ(a->value_track_interpolate(mixed, 0.5f), Variant(Vector2(1, 2)));

	ErrorCapture errors;
	// A bad index and the two mismatched track types raise one error each, hence three. The bad
	// index gives a zero, the mismatch a NIL.
	EXPECT_EQ(a->value_track_interpolate(99, 0), Variant(0));
	EXPECT_EQ(a->value_track_interpolate(late_xform, 0).get_type(), Variant::NIL);
	EXPECT_EQ(a->transform_track_interpolate(single, 0, nullptr), ERR_INVALID_PARAMETER);
	EXPECT_EQ(errors.count(), 3u);
}

TEST_F(AnimationTest, TransformTrackSlerpsBetweenKeys) {
	Ref<Animation> a = make_anim();
	int t = a->add_track(Animation::TYPE_TRANSFORM);
	a->transform_track_insert_key(t, 0, Vector3(0, 0, 0), Quat(), Vector3(1, 1, 1));
	a->transform_track_insert_key(t, 1, Vector3(4, 0, -2), Quat(Vector3(0, 1, 0), Math_PI / 2), Vector3(3, 1, 1));
	Vector3 loc, scale;
	Quat rot;
	ASSERT_EQ(a->transform_track_interpolate(t, 0.5f, &loc, &rot, &scale), OK);
	EXPECT_NEAR(loc.x, 2, 1e-5);
	EXPECT_NEAR(loc.z, -1, 1e-5);
	EXPECT_NEAR(scale.x, 2, 1e-5);
	// Half of the quarter turn about Y, which is where a slerp at weight 0.5 must arrive.
	Quat half(Vector3(0, 1, 0), Math_PI / 4);
	EXPECT_NEAR(rot.y, half.y, 1e-5);
	EXPECT_NEAR(rot.w, half.w, 1e-5);
	// Scripts have no output pointers, so the bound form returns location, rotation and scale in
	// one array, location first.
	Array script_form = a->call("transform_track_interpolate", t, 0.5f);
	ASSERT_EQ(script_form.size(), 3);
	EXPECT_NEAR(Vector3(script_form[0]).x, 2, 1e-5);
}

// time is where the step ends and delta how far it came, so the step starts at time - delta. The
// keys sit at 0, 0.5 and 1 and have the indices 0, 1 and 2.
struct RangeCase {
	bool loop;
	float time;
	float delta;
	std::vector<int> expected;
};

TEST_F(AnimationTest, KeyRangesPassedByAStep) {
	// The start of a step counts and its end does not: from 0 to 0.5 passes key 0 alone. The end
	// of the animation is the exception, so 0.5 to 1 passes 1 and 2. A negative delta covers the
	// same span backwards. When looping, 0.2 with delta 0.4 starts at -0.2, wraps to 0.8, and
	// passes key 2 before key 0.
	const RangeCase cases[] = {
		{ false, 0.5f, 0.5f, { 0 } },
		{ false, 1, 0.5f, { 1, 2 } },
		{ false, 0.5f, -0.5f, { 1, 2 } },
		{ false, 0.5f, 0, {} },
		{ true, 0.2f, 0.4f, { 2, 0 } },
		{ true, 1, 0.25f, { 2 } },
	};
	for (const RangeCase &c : cases) {
		SCOPED_TRACE(testing::Message() << (c.loop ? "loop " : "") << c.time << " delta " << c.delta);
		Ref<Animation> a = make_anim();
		a->set_loop(c.loop);
		int vt = a->add_track(Animation::TYPE_VALUE);
		int mt = a->add_track(Animation::TYPE_METHOD);
		// Both tracks get keys at the same times, so one expected list serves the value and the
		// method query.
		for (float time : { 0.0f, 0.5f, 1.0f }) {
			a->track_insert_key(vt, time, time);
			a->track_insert_key(mt, time, method_key("m", Array()));
		}
		EXPECT_EQ(to_std(a->call("value_track_get_key_indices", vt, c.time, c.delta)), c.expected);
		EXPECT_EQ(to_std(a->call("method_track_get_key_indices", mt, c.time, c.delta)), c.expected);
	}

	// A looping animation of length 0 has nothing to wrap into.
	Ref<Animation> a = make_anim();
	a->set_loop(true);
	a->set_length(0);
	int vt = a->add_track(Animation::TYPE_VALUE);
	a->track_insert_key(vt, 0, 1);
	List<int> indices;
	a->value_track_get_key_indices(vt, 0.5f, 0.25f, &indices);
	EXPECT_EQ(indices.size(), 0);
	// A step wholly before the first key passes nothing.
	a->set_loop(false);
	a->set_length(1);
	a->track_remove_key(vt, 0);
	a->track_insert_key(vt, 0.5f, 1);
	// The step runs from 0.1 to 0.2 and the key is at 0.5. The list can be reused because the
	// previous query left it empty.
	a->value_track_get_key_indices(vt, 0.2f, 0.1f, &indices);
	EXPECT_EQ(indices.size(), 0);
}

// Loaders rebuild an animation by setting properties one by one. Setting "type" on the index just
// past the last track is what creates a track, so it must come before the other fields of that
// track.
TEST_F(AnimationTest, PropertyFormBuildsTracksInOrder) {
	Ref<Animation> a = make_anim();
	ErrorCapture errors;
	EXPECT_FALSE(set_prop(a, "tracks/0/path", NodePath("x")));
	EXPECT_FALSE(set_prop(a, "tracks/1/type", "value"));
	EXPECT_EQ(errors.texts(), (std::vector<std::string>{ "Index track out of size (tracks.size()).", "Index track out of size (tracks.size())." }));
	errors.clear();
	// An unknown type name is refused without an error text, unlike an index out of range.
	EXPECT_FALSE(set_prop(a, "tracks/0/type", "bezier"));
	EXPECT_EQ(a->get_track_count(), 0);
	EXPECT_TRUE(set_prop(a, "tracks/0/type", "transform"));
	// The type of an existing track is fixed: the set fails and the track stays a transform track.
	EXPECT_FALSE(set_prop(a, "tracks/0/type", "method"));
	EXPECT_EQ(a->track_get_type(0), Animation::TYPE_TRANSFORM);
	EXPECT_FALSE(set_prop(a, "tracks/0", 1));
	Variant out;
	EXPECT_FALSE(get_prop(a, "tracks/0", out));
	EXPECT_EQ(errors.count(), 0u);

	// Transform keys: 12 reals each.
	RealArray reals = dv<real_t>({ 0.5f, 1, 1, 2, 3, 0, 0, 0, 1, 1, 1, 1 });
	EXPECT_TRUE(set_prop(a, "tracks/0/keys", reals));
	ASSERT_TRUE(get_prop(a, "tracks/0/keys", out));
	RealArray back = out;
	ASSERT_EQ(back.size(), 12);
	for (int i = 0; i < 12; i++)
		EXPECT_EQ(back[i], reals[i]) << i;
	RealArray thirteen = reals;
	thirteen.push_back(0);
	// 13 % 12 is 1, so the list is refused before the key already stored is touched.
	EXPECT_FALSE(set_prop(a, "tracks/0/keys", thirteen));
	EXPECT_EQ(errors.texts(), std::vector<std::string>{ "Condition ' vcount%12 ' is true. returned: false" });
	EXPECT_EQ(a->track_get_key_count(0), 1);
	// "key_values" can be set but not read. An empty list passes the length check, since 0 % 12 is
	// 0, and empties the track.
	EXPECT_TRUE(set_prop(a, "tracks/0/key_values", RealArray()));
	EXPECT_EQ(a->track_get_key_count(0), 0);
	EXPECT_FALSE(get_prop(a, "tracks/0/key_values", out));
	// The set reports success although 7 names no interpolation, and the track stays linear.
	EXPECT_TRUE(set_prop(a, "tracks/0/interp", 7));
	EXPECT_EQ(a->track_get_interpolation_type(0), Animation::INTERPOLATION_LINEAR);

	// Value keys: taken in the order given.
	EXPECT_TRUE(set_prop(a, "tracks/1/type", "value"));
	Dictionary vk;
	vk["times"] = dv<real_t>({ 2, 1 });
	vk["values"] = Array();
	vk["cont"] = false;
	errors.clear();
	EXPECT_FALSE(set_prop(a, "tracks/1/keys", vk));
	EXPECT_EQ(errors.texts(), std::vector<std::string>{ "Condition ' times.size()!=values.size() ' is true. returned: false" });
	// "cont" takes effect even though the keys in the same dictionary were refused for having two
	// times and no values.
	EXPECT_FALSE(a->value_track_is_continuous(1));
	Array values;
	values.push_back("x");
	values.push_back("y");
	vk["values"] = values;
	EXPECT_TRUE(set_prop(a, "tracks/1/keys", vk));
	EXPECT_EQ(key_times(a, 1), (std::vector<float>{ 2, 1 }));
	vk["times"] = RealArray();
	vk["values"] = Array();
	// Empty lists are accepted but leave the two value keys in place, whereas an empty list
	// emptied the transform track above.
	EXPECT_TRUE(set_prop(a, "tracks/1/keys", vk));
	EXPECT_EQ(a->track_get_key_count(1), 2);

	// Method keys: inserted by time, emptied first.
	EXPECT_TRUE(set_prop(a, "tracks/2/type", "method"));
	a->track_insert_key(2, 5, method_key("old", Array()));
	Dictionary mk;
	mk["times"] = dv<real_t>({ 1, 0 });
	Array calls;
	calls.push_back(method_key("late", Array()));
	calls.push_back(method_key("early", Array()));
	mk["values"] = calls;
	// Transitions go to keys by position after sorting. Index 0 is "early" at time 0 and gets
	// 0.25, the first entry of this list.
	mk["transitions"] = dv<real_t>({ 0.25f, 4 });
	EXPECT_TRUE(set_prop(a, "tracks/2/keys", mk));
	EXPECT_EQ(a->method_track_get_name(2, 0), StringName("early"));
	EXPECT_EQ(a->method_track_get_name(2, 1), StringName("late"));
	EXPECT_FLOAT_EQ(a->track_get_key_transition(2, 0), 0.25f);
	Dictionary no_values;
	no_values["times"] = RealArray();
	errors.clear();
	EXPECT_FALSE(set_prop(a, "tracks/2/keys", no_values));
	EXPECT_EQ(errors.texts(), std::vector<std::string>{ "Condition ' !d.has(\"values\") ' is true. returned: false" });
	// The track is emptied before "values" is looked for, so a refused dictionary still costs the
	// old keys.
	EXPECT_EQ(a->track_get_key_count(2), 0);

	List<PropertyInfo> props;
	a->get_property_list(&props);
	std::vector<std::string> names;
	bool after_heading = false;
	for (const List<PropertyInfo>::Element *E = props.front(); E; E = E->next()) {
		if (after_heading)
			names.push_back(String(E->get().name).utf8().get_data());
		// Tested after the push above, so the heading itself stays out of the list and collection
		// starts with the property behind it.
		if (E->get().name == "Animation" && E->get().usage == PROPERTY_USAGE_SECTION)
			after_heading = true;
	}
	// Then the script of the object.
	ASSERT_GE(names.size(), 3u + 12u);
	// Three settings, four fields of track 0 and the first field of track 1 make eight. The size
	// check above comes first because resize would pad a shorter list with empty names.
	names.resize(8);
	EXPECT_EQ(names, (std::vector<std::string>{ "length", "loop", "step", "tracks/0/type", "tracks/0/path", "tracks/0/interp", "tracks/0/keys", "tracks/1/type" }));
}

// Stored method keys in falling order (and with NaN times) load sorted in one
// pass with one "changed": a key at the time of an earlier one replaces it,
// NaN times and bad keys are refused one by one.
TEST_F(AnimationTest, StoredMethodKeysInAnyOrderLoadSortedAtOnce) {
	Ref<Animation> a = make_anim();
	const int mt = a->add_track(Animation::TYPE_METHOD);
	// With falling times each key belongs in front of all earlier ones, so inserting them singly
	// into an array would move about 200 million entries.
	const int n = 20000;
	RealArray times;
	Array calls;
	for (int i = 0; i < n; i++) {
		times.push_back(float(n - i)); // falling
		calls.push_back(method_key(i == 3 ? "again" : "m", Array()));
	}
	times.set(3, float(n - 1)); // the same time as key 1: the later one stays
	times.push_back(NAN);
	calls.push_back(method_key("nan", Array()));
	times.push_back(0.5f);
	calls.push_back(7); // no dictionary
	Dictionary mk;
	mk["times"] = times;
	mk["values"] = calls;
	ChangeCounter changes(a.ptr());
	ErrorCapture errors;
	EXPECT_TRUE(set_prop(a, "tracks/0/keys", mk));
	EXPECT_EQ(changes.count, 1);
	EXPECT_EQ(errors.texts(), (std::vector<std::string>{ "Method key " + std::to_string(n) + " has no time (NaN): refused.",
	                                  "Condition ' p_value.get_type() != Variant::DICTIONARY ' is true." }));
	// Of n + 2 entries three are lost: the NaN time, the entry that is no dictionary, and key 1,
	// which the later key at the same time replaces.
	ASSERT_EQ(a->track_get_key_count(mt), n - 1);
	for (int i = 0; i < n - 1; i++) {
		// Strictly rising times prove both order and the absence of duplicates. The last key has
		// no successor and is compared with 1e9 instead.
		ASSERT_LT(a->track_get_key_time(mt, i), i + 1 < n - 1 ? a->track_get_key_time(mt, i + 1) : 1e9f) << i;
	}
	EXPECT_EQ(a->track_get_key_time(mt, 0), 1.0f);
	EXPECT_EQ(a->track_get_key_time(mt, n - 2), float(n));
	// The last index, n - 2, holds time n, so n - 3 holds time n - 1, where "again" must have
	// replaced the "m" of key 1.
	EXPECT_EQ(a->method_track_get_name(mt, n - 3), StringName("again"));
}

TEST_F(AnimationTest, SavedAndLoadedThroughBothFormats) {
	Ref<Animation> a = make_anim();
	// Length and loop get values other than the defaults, since a loader that lost them would
	// otherwise pass unnoticed.
	a->set_length(2.5f);
	a->set_loop(true);
	a->set_step(0.05f);
	int vt = a->add_track(Animation::TYPE_VALUE);
	a->track_set_path(vt, NodePath("Sprite:modulate"));
	a->track_set_interpolation_type(vt, Animation::INTERPOLATION_CUBIC);
	a->value_track_set_continuous(vt, false);
	a->track_insert_key(vt, 0, Color(1, 0, 0), 0.5f);
	a->track_insert_key(vt, 1.25f, Color(0, 1, 0));
	int tt = a->add_track(Animation::TYPE_TRANSFORM);
	a->track_set_path(tt, NodePath("Skeleton:hip"));
	a->transform_track_insert_key(tt, 0.5f, Vector3(1, 2, 3), Quat(0, 0, 0, 1), Vector3(1, 1, 1));
	a->transform_track_insert_key(tt, 2, Vector3(-1, 0, 4), Quat(0, 1, 0, 0), Vector3(2, 2, 2));
	a->track_set_key_transition(tt, 1, 3);
	int mt = a->add_track(Animation::TYPE_METHOD);
	a->track_set_path(mt, NodePath("."));
	a->track_set_interpolation_type(mt, Animation::INTERPOLATION_NEAREST);
	Array args;
	args.push_back(1);
	args.push_back("two");
	a->track_insert_key(mt, 1, method_key("fire", args), 2);

	for (const char *ext : { "res", "xml" }) {
		SCOPED_TRACE(ext);
		// The buffer behind get_data belongs to a temporary that lives until the end of this full
		// expression, long enough for the call but not for a stored pointer.
		Ref<Animation> l = save_and_load(a, (String("anim.") + ext).utf8().get_data());
		ASSERT_TRUE(l.is_valid());
		EXPECT_FLOAT_EQ(l->get_length(), 2.5f);
		EXPECT_TRUE(l->has_loop());
		EXPECT_FLOAT_EQ(l->get_step(), 0.05f);
		ASSERT_EQ(l->get_track_count(), 3);
		for (int t = 0; t < 3; t++) {
			EXPECT_EQ(l->track_get_type(t), a->track_get_type(t));
			EXPECT_EQ(String(l->track_get_path(t)), String(a->track_get_path(t)));
			EXPECT_EQ(l->track_get_interpolation_type(t), a->track_get_interpolation_type(t));
			// An ASSERT, because the loop below indexes the loaded keys by the count of the
			// original.
			ASSERT_EQ(l->track_get_key_count(t), a->track_get_key_count(t));
			for (int k = 0; k < a->track_get_key_count(t); k++) {
				EXPECT_EQ(l->track_get_key_time(t, k), a->track_get_key_time(t, k));
				EXPECT_EQ(l->track_get_key_transition(t, k), a->track_get_key_transition(t, k));
				// Dictionaries compare by identity: compare their texts.
				EXPECT_EQ(String(l->track_get_key_value(t, k)), String(a->track_get_key_value(t, k))) << "track " << t << " key " << k;
			}
		}
		EXPECT_FALSE(l->value_track_is_continuous(vt));
	}
}

} // namespace

namespace {

// times and locs run in parallel and must have the same length, as must rot_degrees unless it is
// empty. max_angle is in radians.
struct OptimizeCase {
	const char *name;
	std::vector<float> times;
	std::vector<Vector3> locs;
	std::vector<float> rot_degrees; // about Y; empty: all identity
	float max_angle;
	std::vector<float> kept_times;
};

TEST_F(AnimationTest, OptimizerDropsKeysThatInterpolationReproduces) {
	const Vector3 X(1, 0, 0);
	// A middle key goes when its neighbours already produce it. "off pace" lies on the line, but
	// at 1.5 of 2 interpolation gives 1.5 and not 1, so it stays. "turning too far" allows 0.39
	// radians, about 22 degrees, against steps of 45. At 72 of 90 degrees the turn is 0.8 done
	// while the move is 0.5 done, so no single weight fits both.
	const OptimizeCase cases[] = {
		{ "straight", { 0, 1, 2 }, { Vector3(), X, X * 2 }, {}, 1.6f, { 0, 2 } },
		{ "off pace", { 0, 1.5f, 2 }, { Vector3(), X, X * 2 }, {}, 1.6f, { 0, 1.5f, 2 } },
		{ "off segment", { 0, 1, 2 }, { Vector3(), Vector3(1, 0.2f, 0), X * 2 }, {}, 1.6f, { 0, 1, 2 } },
		{ "still", { 0, 1, 2, 3, 4 }, { X, X, X, X, X }, {}, 1.6f, { 0, 4 } },
		{ "turning", { 0, 1, 2 }, { X, X, X }, { 0, 45, 90 }, 1.6f, { 0, 2 } },
		{ "turning too far", { 0, 1, 2 }, { X, X, X }, { 0, 45, 90 }, 0.39f, { 0, 1, 2 } },
		{ "turning back", { 0, 1, 2 }, { X, X, X }, { 0, 45, -90 }, 1.6f, { 0, 1, 2 } },
		{ "moving and turning at other paces", { 0, 1, 2 }, { Vector3(), X, X * 2 }, { 0, 72, 90 }, 1.6f, { 0, 1, 2 } },
		{ "run then corner", { 0, 1, 2, 3, 4 }, { Vector3(), X, X * 2, X * 3, Vector3(3, 3, 0) }, {}, 1.6f, { 0, 3, 4 } },
	};
	for (const OptimizeCase &c : cases) {
		SCOPED_TRACE(c.name);
		Ref<Animation> a = make_anim();
		// Longer than any case, so that keys up to time 4 lie inside the animation.
		a->set_length(10);
		int t = a->add_track(Animation::TYPE_TRANSFORM);
		int v = a->add_track(Animation::TYPE_VALUE);
		for (size_t k = 0; k < c.times.size(); k++) {
			Quat rot = c.rot_degrees.empty() ? Quat() : Quat(Vector3(0, 1, 0), Math::deg2rad(c.rot_degrees[k]));
			a->transform_track_insert_key(t, c.times[k], c.locs[k], rot, Vector3(1, 1, 1));
			// The value track repeats one constant, which would be easy to thin out, to show that
			// optimize leaves tracks of this type alone.
			a->track_insert_key(v, c.times[k], 1);
		}
		// Connected after the keys are in, so that it counts the signals of optimize and nothing
		// else. None are expected, even when keys are dropped.
		ChangeCounter changes(a.ptr());
		a->optimize(0.05f, 0.01f, c.max_angle);
		EXPECT_EQ(key_times(a, t), c.kept_times);
		EXPECT_EQ(a->track_get_key_count(v), int(c.times.size()));
		EXPECT_EQ(changes.count, 0);
	}
}

} // namespace
