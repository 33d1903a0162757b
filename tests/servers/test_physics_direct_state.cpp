// The direct states' own code: the query wrappers scripts call, against
// space states that record what reached them and answer what a test sets;
// the query parameter objects; the default force integration; and the null
// servers' query window.

#include <gtest/gtest.h>

#include <algorithm>

#include "core/globals.h"
#include "core/object_type_db.h"
#include "servers/physics/physics_server_sw.h"
#include "servers/physics_2d/physics_2d_server_sw.h"
#include "tests/support/object_test_support.h"

namespace {

// What one query received.
struct QueryRecord {
	// The starting values of the counts and the margin are ones the tests never expect from a
	// query, so a field that was not recorded stands out. calls is what proves that a wrapper did
	// not reach the engine at all.
	int calls = 0;
	RID shape;
	int result_max = -2;
	int exclude_count = -1;
	uint32_t layer_mask = 0;
	uint32_t type_mask = 0;
	float margin = -1;
};

// Answers every query with `hits` records (as many as fit), the contact
// pairs `pairs`, and true when `answer` is set.
class RecordingSpace2D : public Physics2DDirectSpaceState {
	OV_CLASS(RecordingSpace2D, Physics2DDirectSpaceState);

	template <class T>
	void _note(const T &p_shape, int p_max, const Set<RID> &p_exclude, uint32_t p_layer, uint32_t p_type, float p_margin) {
		// Recorded before the query decides on its answer, so a miss leaves its arguments here
		// too.
		rec.calls++;
		rec.shape = p_shape;
		rec.result_max = p_max;
		rec.exclude_count = p_exclude.size();
		rec.layer_mask = p_layer;
		rec.type_mask = p_type;
		rec.margin = p_margin;
	}
	// Writes the smaller of hits and p_max records and returns how many. With hits at 3 and room
	// for 1, one record with collider ID 100 comes back. The values differ by index, so a mixed-up
	// record would show.
	int _fill(ShapeResult *r_results, int p_max) {
		int n = MIN(hits, p_max);
		for (int i = 0; i < n; i++) {
			r_results[i].rid = RID();
			r_results[i].collider_id = 100 + i;
			r_results[i].shape = i;
			r_results[i].metadata = i * 10;
		}
		return n;
	}

public:
	QueryRecord rec;
	int hits = 0;
	int pairs = 0;
	// Decides the ray, motion, collide and rest queries. The point and shape queries go by hits
	// alone.
	bool answer = false;

	bool intersect_ray(const Vector2 &p_from, const Vector2 &p_to, RayResult &r_result, const Set<RID> &p_exclude,
	                   uint32_t p_layer_mask, uint32_t p_type_mask) override {
		// A ray has no shape, result count or margin, so an empty RID and zeros are recorded for
		// them.
		_note(RID(), 0, p_exclude, p_layer_mask, p_type_mask, 0);
		if (!answer)
			return false;
		// The hit is placed at the end of the ray, so a test can tell from the result that the
		// wrapper passed the end point through.
		r_result.position = p_to;
		r_result.normal = Vector2(0, -1);
		r_result.collider_id = 9;
		r_result.shape = 2;
		r_result.metadata = "meta";
		return true;
	}
	int intersect_point(const Vector2 &, ShapeResult *r_results, int p_result_max, const Set<RID> &p_exclude,
	                    uint32_t p_layer_mask, uint32_t p_type_mask) override {
		_note(RID(), p_result_max, p_exclude, p_layer_mask, p_type_mask, 0);
		return _fill(r_results, p_result_max);
	}
	int intersect_shape(const RID &p_shape, const Matrix32 &, const Vector2 &, float p_margin, ShapeResult *r_results,
	                    int p_result_max, const Set<RID> &p_exclude, uint32_t p_layer_mask, uint32_t p_type_mask) override {
		_note(p_shape, p_result_max, p_exclude, p_layer_mask, p_type_mask, p_margin);
		return _fill(r_results, p_result_max);
	}
	bool cast_motion(const RID &p_shape, const Matrix32 &, const Vector2 &, float p_margin, float &r_safe, float &r_unsafe,
	                 const Set<RID> &p_exclude, uint32_t p_layer_mask, uint32_t p_type_mask) override {
		_note(p_shape, 0, p_exclude, p_layer_mask, p_type_mask, p_margin);
		// The fractions are written even when the answer is false. A wrapper that ignored the
		// return value would hand them to the script, and the empty array expected for a miss
		// would catch it.
		r_safe = 0.25f;
		r_unsafe = 0.5f;
		return answer;
	}
	bool collide_shape(RID p_shape, const Matrix32 &, const Vector2 &, float p_margin, Vector2 *r_results, int p_result_max,
	                   int &r_result_count, const Set<RID> &p_exclude, uint32_t p_layer_mask, uint32_t p_type_mask) override {
		_note(p_shape, p_result_max, p_exclude, p_layer_mask, p_type_mask, p_margin);
		// The limit counts pairs, while the buffer holds two points for each: 3 pairs fill
		// r_results[0] to r_results[5]. The points are (i, -i), so their order can be checked as
		// well.
		r_result_count = MIN(pairs, p_result_max);
		for (int i = 0; i < r_result_count * 2; i++)
			r_results[i] = Vector2(i, -i);
		return answer;
	}
	bool rest_info(RID p_shape, const Matrix32 &, const Vector2 &, float p_margin, ShapeRestInfo *r_info,
	               const Set<RID> &p_exclude, uint32_t p_layer_mask, uint32_t p_type_mask) override {
		_note(p_shape, 0, p_exclude, p_layer_mask, p_type_mask, p_margin);
		// On a miss r_info is left untouched, so the wrapper has to go by the return value.
		if (!answer)
			return false;
		r_info->point = Vector2(1, 2);
		r_info->collider_id = 5;
		return true;
	}
};

// The 3D counterpart records less: shape and margin keep their starting values, and some queries
// note just the call or the result count. A new test that reads another field must have it
// recorded here first.
class RecordingSpace3D : public PhysicsDirectSpaceState {
	OV_CLASS(RecordingSpace3D, PhysicsDirectSpaceState);

public:
	QueryRecord rec;
	int hits = 0;
	int pairs = 0;
	bool answer = false;

	bool intersect_ray(const Vector3 &, const Vector3 &p_to, RayResult &r_result, const Set<RID> &p_exclude,
	                   uint32_t p_layer_mask, uint32_t p_type_mask) override {
		rec.calls++;
		rec.exclude_count = p_exclude.size();
		rec.layer_mask = p_layer_mask;
		rec.type_mask = p_type_mask;
		if (!answer)
			return false;
		r_result.position = p_to;
		r_result.collider_id = 9;
		return true;
	}
	int intersect_shape(const RID &p_shape, const Transform &, float p_margin, ShapeResult *r_results, int p_result_max,
	                    const Set<RID> &p_exclude, uint32_t, uint32_t) override {
		rec.calls++;
		rec.result_max = p_result_max;
		rec.exclude_count = p_exclude.size();
		int n = MIN(hits, p_result_max);
		// Only the shape index is set. The other fields keep what the wrapper's buffer held, so
		// the 3D tests check the number of results and not their contents.
		for (int i = 0; i < n; i++)
			r_results[i].shape = i;
		return n;
	}
	bool cast_motion(const RID &, const Transform &, const Vector3 &, float, float &r_safe, float &r_unsafe,
	                 const Set<RID> &, uint32_t, uint32_t, ShapeRestInfo *r_rest) override {
		rec.calls++;
		// The script wrapper has no use for rest information from a cast and must pass null for
		// it. This is checked inside the query because nothing in the wrapper's result would show
		// it.
		EXPECT_EQ(r_rest, nullptr);
		r_safe = 1;
		r_unsafe = 1;
		return answer;
	}
	bool collide_shape(RID, const Transform &, float, Vector3 *r_results, int p_result_max, int &r_result_count,
	                   const Set<RID> &, uint32_t, uint32_t) override {
		rec.calls++;
		rec.result_max = p_result_max;
		// Like the 2D version, this limits pairs and writes two points for each.
		r_result_count = MIN(pairs, p_result_max);
		for (int i = 0; i < r_result_count * 2; i++)
			r_results[i] = Vector3(i, 0, 0);
		return answer;
	}
	bool rest_info(RID, const Transform &, float, ShapeRestInfo *r_info, const Set<RID> &, uint32_t, uint32_t) override {
		rec.calls++;
		if (answer)
			r_info->point = Vector3(1, 2, 3);
		return answer;
	}
};

class DirectStateTest : public ObjectTest {
protected:
	RecordingSpace2D *space2 = nullptr;
	RecordingSpace3D *space3 = nullptr;

	void SetUp() override {
		ObjectTest::SetUp();
		// Type registration lasts for the whole process while SetUp runs for each test, so the
		// flag keeps it to one time.
		static bool registered = false;
		if (!registered) {
			registered = true;
			ObjectTypeDB::register_type<Physics2DShapeQueryParameters>();
			ObjectTypeDB::register_type<PhysicsShapeQueryParameters>();
			ObjectTypeDB::register_type<Physics2DTestMotionResult>();
		}
		space2 = memnew(RecordingSpace2D);
		space3 = memnew(RecordingSpace3D);
	}
	void TearDown() override {
		memdelete(space2);
		memdelete(space3);
		ObjectTest::TearDown();
	}

	// Calls a method by name, as a script would, so the bound names, the default arguments and the
	// Variant conversions are tested along with the wrapper. A failed call is reported with the
	// method's name, and the test goes on with whatever was returned.
	static Variant call_script(Object *p_obj, const char *p_method, std::vector<Variant> p_args) {
		// The pointers refer to the elements of p_args, which is this function's own copy and does
		// not grow any more, so they stay valid through the call.
		std::vector<const Variant *> ptrs;
		for (const Variant &v : p_args)
			ptrs.push_back(&v);
		Variant::CallError err;
		Variant ret = p_obj->call(p_method, ptrs.data(), (int)ptrs.size(), err);
		EXPECT_EQ(err.error, Variant::CallError::CALL_OK) << p_method;
		return ret;
	}
	// The keys are sorted so that a test can compare the whole list whatever order the dictionary
	// gives. A key too many fails the comparison just like a missing one.
	static std::vector<std::string> keys(const Dictionary &p_d) {
		std::vector<std::string> out;
		List<Variant> k;
		p_d.get_key_list(&k);
		for (List<Variant>::Element *E = k.front(); E; E = E->next())
			out.push_back(String(E->get()).utf8().get_data());
		std::sort(out.begin(), out.end());
		return out;
	}
};

TEST_F(DirectStateTest, RayWrapperAnswersAnEmptyDictionaryOrTheSevenKeys) {
	Variant miss = call_script(space2, "intersect_ray", { Vector2(), Vector2(5, 0) });
	// The type is checked first because converting a nil to a Dictionary could also give an empty
	// one and hide a wrong return value.
	ASSERT_EQ(miss.get_type(), Variant::DICTIONARY);
	EXPECT_EQ(Dictionary(miss).size(), 0);
	// Two arguments: no exclusions, layer 0x7FFFFFFF, bodies only.
	EXPECT_EQ(space2->rec.exclude_count, 0);
	EXPECT_EQ(space2->rec.layer_mask, 0x7FFFFFFFu);
	EXPECT_EQ(space2->rec.type_mask, 15u);

	space2->answer = true;
	Array exclude;
	exclude.push_back(RID());
	exclude.push_back(RID());
	// The last two arguments replace the default layer mask and type mask.
	Dictionary hit = call_script(space2, "intersect_ray", { Vector2(), Vector2(5, 0), exclude, -1, 16 });
	EXPECT_EQ(keys(hit), (std::vector<std::string>{ "collider", "collider_id", "metadata", "normal", "position", "rid", "shape" }));
	EXPECT_EQ(Vector2(hit["position"]), Vector2(5, 0));
	EXPECT_EQ(int(hit["collider_id"]), 9);
	EXPECT_EQ(hit["collider"].operator Object *(), nullptr); // no object has that ID
	EXPECT_EQ(String(hit["metadata"]), "meta");
	EXPECT_EQ(space2->rec.exclude_count, 1); // duplicates collapse
	EXPECT_EQ(space2->rec.layer_mask, 0xFFFFFFFFu); // -1 becomes all bits
	EXPECT_EQ(space2->rec.type_mask, 16u);

	EXPECT_EQ(Dictionary(call_script(space3, "intersect_ray", { Vector3(), Vector3(1, 0, 0) })).size(), 0);
	space3->answer = true;
	Dictionary hit3 = call_script(space3, "intersect_ray", { Vector3(), Vector3(1, 0, 0) });
	// The 3D ray result has no metadata key, so it has six keys where 2D has seven.
	EXPECT_EQ(keys(hit3), (std::vector<std::string>{ "collider", "collider_id", "normal", "position", "rid", "shape" }));
}

// max_results as the engine gets it: the script's count, 0 for a negative
// one (an error), at most the cap.
TEST_F(DirectStateTest, ResultCountsAreCheckedAndCapped) {
	// Neither object is given a shape. The recording spaces answer without one, so only the
	// handling of the counts is tested.
	Ref<Physics2DShapeQueryParameters> q = memnew(Physics2DShapeQueryParameters);
	Ref<PhysicsShapeQueryParameters> q3 = memnew(PhysicsShapeQueryParameters);
	space2->hits = 3;
	space3->hits = 3;
	struct Case {
		int max_results;
		// engine_max is the count that must arrive at the space, and size is the smaller of that
		// and the 3 hits set above. errors is for one wrapper call.
		int engine_max;
		int size;
		size_t errors;
	};
	const Case cases[] = {
		{ 32, 32, 3, 0 },
		{ 1, 1, 1, 0 },
		{ 0, 0, 0, 0 },
		{ -1, 0, 0, 1 },
		{ 0x7FFFFFFF, Physics2DDirectSpaceState::SCRIPT_MAX_RESULTS, 3, 0 },
	};
	for (const Case &c : cases) {
		// A new capture for each case keeps the errors of one count out of the next.
		ErrorCapture errors;
		Array points = call_script(space2, "intersect_point", { Vector2(), c.max_results });
		EXPECT_EQ(space2->rec.result_max, c.engine_max) << c.max_results;
		EXPECT_EQ(points.size(), c.size) << c.max_results;
		Array shapes = call_script(space2, "intersect_shape", { q, c.max_results });
		EXPECT_EQ(space2->rec.result_max, c.engine_max) << c.max_results;
		EXPECT_EQ(shapes.size(), c.size) << c.max_results;
		Array shapes3 = call_script(space3, "intersect_shape", { q3, c.max_results });
		EXPECT_EQ(space3->rec.result_max, c.engine_max) << c.max_results;
		EXPECT_EQ(shapes3.size(), c.size) << c.max_results;
		// Three wrappers are called with each count, so -1 must give 1 * 3 = 3 errors, one from
		// each.
		EXPECT_EQ(errors.count(), c.errors * 3) << c.max_results;
	}
	Array one = call_script(space2, "intersect_point", { Vector2(), 1 });
	ASSERT_EQ(one.size(), 1);
	Dictionary d = one[0];
	EXPECT_EQ(keys(d), (std::vector<std::string>{ "collider", "collider_id", "metadata", "rid", "shape" }));
	// The first record of _fill has the ID 100 + 0, so the single result is the first hit.
	EXPECT_EQ(int(d["collider_id"]), 100);

	// Pairs: a huge count asks for the cap, and never more pairs than the
	// buffer holds come back.
	space2->answer = true;
	space2->pairs = 3;
	// The 3 pairs come back as one flat array of 6 points, and the last one has i = 5, hence (5,
	// -5).
	Array pairs = call_script(space2, "collide_shape", { q, 0x7FFFFFFF });
	EXPECT_EQ(space2->rec.result_max, Physics2DDirectSpaceState::SCRIPT_MAX_RESULTS);
	ASSERT_EQ(pairs.size(), 6);
	EXPECT_EQ(Vector2(pairs[5]), Vector2(5, -5));
	{
		ErrorCapture errors;
		EXPECT_EQ(Array(call_script(space2, "collide_shape", { q, -5 })).size(), 0);
		// The previous query left the cap in result_max, so a 0 here shows that a negative count
		// still reaches the engine, as a request for nothing.
		EXPECT_EQ(space2->rec.result_max, 0);
		EXPECT_EQ(errors.count(), 1u);
	}
	space3->answer = true;
	space3->pairs = 3;
	// There are 3 pairs but room for 1, so the script gets that pair's 2 points.
	EXPECT_EQ(Array(call_script(space3, "collide_shape", { q3, 1 })).size(), 2);
	EXPECT_EQ(Array(call_script(space3, "collide_shape", { q3, 0 })).size(), 0);
}

TEST_F(DirectStateTest, ShapeWrappersPassTheParametersAndShapeTheirAnswers) {
	Ref<Physics2DShapeQueryParameters> q = memnew(Physics2DShapeQueryParameters);
	// The owner is used just to get two different valid RIDs. What they point to plays no part in
	// the test.
	RID_Owner<int> owner;
	int dummy = 0;
	RID a = owner.make_rid(&dummy), b = owner.make_rid(&dummy);
	Array excl;
	// b goes in twice and before a, so this one list shows both that duplicates are dropped and
	// that the order of insertion is lost.
	excl.push_back(b);
	excl.push_back(a);
	excl.push_back(b);
	call_script(q.ptr(), "set_exclude", { excl });
	call_script(q.ptr(), "set_shape_rid", { a });
	call_script(q.ptr(), "set_margin", { 0.5 });
	call_script(q.ptr(), "set_layer_mask", { 3 });
	Array got = call_script(q.ptr(), "get_exclude", {});
	ASSERT_EQ(got.size(), 2);
	// The exclusions are kept in a set, so they come back in ascending RID order. Which of the two
	// is smaller is not assumed.
	EXPECT_EQ(RID(got[0]), a < b ? a : b);
	EXPECT_EQ(RID(got[1]), a < b ? b : a);

	// The space answers false here but has still filled in 0.25 and 0.5. The empty array shows
	// that the wrapper drops fractions that come with a miss.
	Array none = call_script(space2, "cast_motion", { q });
	EXPECT_EQ(none.size(), 0);
	EXPECT_EQ(space2->rec.shape, a);
	EXPECT_EQ(space2->rec.exclude_count, 2);
	EXPECT_EQ(space2->rec.layer_mask, 3u);
	EXPECT_FLOAT_EQ(space2->rec.margin, 0.5f);
	EXPECT_EQ(space2->rec.type_mask, 15u);

	space2->answer = true;
	Array fractions = call_script(space2, "cast_motion", { q });
	ASSERT_EQ(fractions.size(), 2);
	EXPECT_FLOAT_EQ(float(fractions[0]), 0.25f);
	EXPECT_FLOAT_EQ(float(fractions[1]), 0.5f);

	Dictionary rest = call_script(space2, "get_rest_info", { q });
	// Rest information carries the collider's ID and its velocity, but no collider object, unlike
	// the ray and shape results.
	EXPECT_EQ(keys(rest), (std::vector<std::string>{ "collider_id", "linear_velocity", "metadata", "normal", "point", "rid", "shape" }));
	space2->answer = false;
	Variant no_rest = call_script(space2, "get_rest_info", { q });
	// A miss must be an empty dictionary and not nil, so that a script can ask for its size or
	// keys without checking the type first.
	EXPECT_EQ(no_rest.get_type(), Variant::DICTIONARY);
	EXPECT_EQ(Dictionary(no_rest).size(), 0);

	Ref<PhysicsShapeQueryParameters> q3 = memnew(PhysicsShapeQueryParameters);
	space3->answer = true;
	// In 3D the motion is an argument of the call, while the 2D wrapper takes it from the
	// parameters object.
	Array fractions3 = call_script(space3, "cast_motion", { q3, Vector3(1, 0, 0) });
	EXPECT_EQ(fractions3.size(), 2);
	Dictionary rest3 = call_script(space3, "get_rest_info", { q3 });
	EXPECT_EQ(keys(rest3), (std::vector<std::string>{ "collider_id", "linear_velocity", "normal", "point", "rid", "shape" }));
}

// Without a parameters object every wrapper reports it and misses; the
// engine is not asked.
TEST_F(DirectStateTest, NullParametersAreAnErrorAndAMiss) {
	// One capture spans all eight calls, four in 2D and four in 3D, so the total of 8 stands for
	// one error from each.
	ErrorCapture errors;
	Variant nil;
	EXPECT_EQ(Array(call_script(space2, "intersect_shape", { nil })).size(), 0);
	EXPECT_EQ(Array(call_script(space2, "cast_motion", { nil })).size(), 0);
	EXPECT_EQ(Array(call_script(space2, "collide_shape", { nil })).size(), 0);
	EXPECT_EQ(Dictionary(call_script(space2, "get_rest_info", { nil })).size(), 0);
	EXPECT_EQ(Array(call_script(space3, "intersect_shape", { nil })).size(), 0);
	EXPECT_EQ(Array(call_script(space3, "cast_motion", { nil, Vector3() })).size(), 0);
	EXPECT_EQ(Array(call_script(space3, "collide_shape", { nil })).size(), 0);
	EXPECT_EQ(Dictionary(call_script(space3, "get_rest_info", { nil })).size(), 0);
	EXPECT_EQ(errors.count(), 8u);
	// The recording spaces count every query at its start, so 0 proves that the wrappers stopped
	// before asking.
	EXPECT_EQ(space2->rec.calls, 0);
	EXPECT_EQ(space3->rec.calls, 0);
}

TEST_F(DirectStateTest, NewQueryParametersAndResults) {
	Ref<Physics2DShapeQueryParameters> q = memnew(Physics2DShapeQueryParameters);
	// This is 0x7FFFFFFF, and with the type mask of 15 it matches what the ray wrapper uses when a
	// script leaves both masks out.
	EXPECT_EQ(q->get_layer_mask(), 2147483647);
	EXPECT_EQ(q->get_object_type_mask(), 15);
	EXPECT_EQ(q->get_margin(), 0);
	EXPECT_EQ(q->get_motion(), Vector2());
	EXPECT_EQ(q->get_transform(), Matrix32());
	EXPECT_EQ(q->get_shape_rid(), RID());
	EXPECT_EQ(q->get_exclude().size(), 0);
	Ref<PhysicsShapeQueryParameters> q3 = memnew(PhysicsShapeQueryParameters);
	EXPECT_EQ(q3->get_layer_mask(), 2147483647);
	EXPECT_EQ(q3->get_object_type_mask(), 15);
	EXPECT_EQ(q3->get_transform(), Transform());
	{
		ErrorCapture errors;
		// Three calls but two errors: an empty RID is accepted quietly, while a null resource is
		// reported by set_shape in 2D and in 3D.
		q->set_shape_rid(RID());
		q->set_shape(Ref<Resource>());
		q3->set_shape(Ref<Resource>());
		EXPECT_EQ(errors.count(), 2u);
	}
	// Any resource is taken: one that is not a shape gives an empty handle.
	Ref<Resource> plain = memnew(Resource);
	q->set_shape(plain);
	EXPECT_EQ(q->get_shape_rid(), RID());

	Physics2DShapeQueryResult *r = memnew(Physics2DShapeQueryResult);
	// The reference owns the result and frees it at the end of the test. The raw pointer is used
	// for the calls and must not be deleted by hand.
	Ref<Physics2DShapeQueryResult> keep = r;
	EXPECT_EQ(r->get_result_count(), 0);
	ErrorCapture errors;
	// With no results even index 0 is out of range, which gives null and one error.
	EXPECT_EQ(r->get_result_object(0), nullptr);
	EXPECT_EQ(errors.count(), 1u);
}

// A body state whose readings a test sets.
template <class BASE, class V, class A>
class FakeBodyState : public BASE {
public:
	// The members shared by the 2D and 3D fakes. V is the vector type and A the angular one, a
	// plain float in 2D and a Vector3 in 3D.
	V gravity, lv;
	// The braces matter in 2D, where A is a float and would otherwise start with an undefined
	// value.
	A av{};
	float linear_damp = 0, angular_damp = 0, step = 0;
	uint32_t collider = 0;

	V get_total_gravity() const override { return gravity; }
	float get_total_linear_damp() const override { return linear_damp; }
	float get_total_angular_damp() const override { return angular_damp; }
	// Writes the field that get_linear_velocity reads, so a test sets lv, runs the integration and
	// finds the result in the same place.
	void set_linear_velocity(const V &p_v) override { lv = p_v; }
	V get_linear_velocity() const override { return lv; }
	A get_angular_velocity() const override { return av; }
	float get_step() const override { return step; }
	// The contact index is ignored: the one contact the fakes report has whatever ID the test has
	// set.
	uint32_t get_contact_collider_id(int) const override { return collider; }
};

class FakeBodyState2D : public FakeBodyState<Physics2DDirectBodyState, Vector2, float> {
public:
	// The base class needs all of these to be defined before it can be instantiated. They give
	// fixed or empty answers, and what the tests vary lives in the shared template.
	float get_inverse_mass() const override { return 1; }
	float get_inverse_inertia() const override { return 1; }
	void set_angular_velocity(float p_v) override { av = p_v; }
	// Transforms are dropped, so nothing moves: the tests look at velocities alone.
	void set_transform(const Matrix32 &) override {}
	Matrix32 get_transform() const override { return Matrix32(); }
	void set_sleep_state(bool) override {}
	bool is_sleeping() const override { return false; }
	int get_contact_count() const override { return 1; }
	Vector2 get_contact_local_pos(int) const override { return Vector2(); }
	Vector2 get_contact_local_normal(int) const override { return Vector2(); }
	int get_contact_local_shape(int) const override { return 0; }
	RID get_contact_collider(int) const override { return RID(); }
	Vector2 get_contact_collider_pos(int) const override { return Vector2(); }
	int get_contact_collider_shape(int) const override { return 0; }
	Variant get_contact_collider_shape_metadata(int) const override { return Variant(); }
	Vector2 get_contact_collider_velocity_at_pos(int) const override { return Vector2(); }
	Physics2DDirectSpaceState *get_space_state() override { return nullptr; }
};

class FakeBodyState3D : public FakeBodyState<PhysicsDirectBodyState, Vector3, Vector3> {
public:
	// The same fixed answers for 3D. A test that depends on mass, inertia or forces would need
	// real fields here.
	float get_inverse_mass() const override { return 1; }
	Vector3 get_inverse_inertia() const override { return Vector3(); }
	Matrix3 get_inverse_inertia_tensor() const override { return Matrix3(); }
	void set_angular_velocity(const Vector3 &p_v) override { av = p_v; }
	void set_transform(const Transform &) override {}
	Transform get_transform() const override { return Transform(); }
	void add_force(const Vector3 &, const Vector3 &) override {}
	void apply_impulse(const Vector3 &, const Vector3 &) override {}
	void set_sleep_state(bool) override {}
	bool is_sleeping() const override { return false; }
	int get_contact_count() const override { return 1; }
	Vector3 get_contact_local_pos(int) const override { return Vector3(); }
	Vector3 get_contact_local_normal(int) const override { return Vector3(); }
	int get_contact_local_shape(int) const override { return 0; }
	RID get_contact_collider(int) const override { return RID(); }
	Vector3 get_contact_collider_pos(int) const override { return Vector3(); }
	int get_contact_collider_shape(int) const override { return 0; }
	Vector3 get_contact_collider_velocity_at_pos(int) const override { return Vector3(); }
	PhysicsDirectSpaceState *get_space_state() override { return nullptr; }
};

// Gravity is added before damping, and a damping factor below 0 is 0.
TEST_F(DirectStateTest, DefaultIntegrationAddsGravityThenDamps) {
	struct Case {
		float step, gravity, linear_damp, angular_damp;
		float v, w; // before
		float v_after, w_after; // along the gravity axis, and the spin
	};
	// The expected speed is (v + gravity * step) * max(0, 1 - step * linear_damp), and the spin is
	// scaled the same way without gravity. In the first row that is (0 - 5) * 1 = -5 and 4 * (1 -
	// 0.5) = 2. The last row fixes the order: damping first would give 2 * 0.5 + 2 = 3 instead of
	// 2.
	const Case cases[] = {
		{ 0.5f, -10, 0, 1, 0, 4, -5, 2 },
		{ 0.5f, -10, 4, 0, 3, 4, 0, 4 }, // 1 - 2 clamps to 0, gravity included
		{ 0.5f, -10, 0, 4, 0, 4, -5, 0 },
		{ 0, -10, 3, 3, 7, 4, 7, 4 }, // no time passes
		{ 0.25f, 8, 2, 0, 2, 1, 2, 1 }, // (2 + 2) * 0.5
	};
	for (const Case &c : cases) {
		FakeBodyState2D *s2 = memnew(FakeBodyState2D);
		s2->step = c.step;
		s2->gravity = Vector2(0, c.gravity);
		s2->linear_damp = c.linear_damp;
		s2->angular_damp = c.angular_damp;
		s2->lv = Vector2(0, c.v);
		s2->av = c.w;
		// The method under test belongs to the base class. It works through the virtual getters
		// and setters, which is why the fake can stand in for a real body.
		s2->integrate_forces();
		EXPECT_FLOAT_EQ(s2->lv.y, c.v_after) << c.step << " " << c.linear_damp;
		EXPECT_FLOAT_EQ(s2->av, c.w_after) << c.step << " " << c.angular_damp;
		memdelete(s2);

		// The same row is run in 3D with the gravity, the speed and the spin all on the y axis, so
		// both dimensions must agree on every number.
		FakeBodyState3D *s3 = memnew(FakeBodyState3D);
		s3->step = c.step;
		s3->gravity = Vector3(0, c.gravity, 0);
		s3->linear_damp = c.linear_damp;
		s3->angular_damp = c.angular_damp;
		s3->lv = Vector3(0, c.v, 0);
		s3->av = Vector3(0, c.w, 0);
		s3->integrate_forces();
		EXPECT_FLOAT_EQ(s3->lv.y, c.v_after);
		EXPECT_FLOAT_EQ(s3->av.y, c.w_after);
		memdelete(s3);
	}
	// A damping that is not a number stops the body in 3D.
	FakeBodyState3D *s3 = memnew(FakeBodyState3D);
	s3->step = 1;
	s3->linear_damp = NAN;
	s3->lv = Vector3(1, 0, 0);
	s3->integrate_forces();
	// 1 - step * NAN is not a number either, and multiplying by it would spread into the velocity.
	// Since such a value equals nothing, not even itself, this comparison would then fail.
	EXPECT_EQ(s3->lv, Vector3());
	memdelete(s3);
}

TEST_F(DirectStateTest, ContactColliderObjectIsLookedUpByID) {
	FakeBodyState2D *s = memnew(FakeBodyState2D);
	Object *collider = memnew(Object);
	// The state holds the ID and not a pointer. That is why the lookup after the object's deletion
	// can answer null instead of returning a dangling pointer.
	s->collider = collider->get_instance_ID();
	EXPECT_EQ(s->get_contact_collider_object(0), collider);
	memdelete(collider);
	EXPECT_EQ(s->get_contact_collider_object(0), nullptr);
	// An ID of 0 stands for no collider and must give null as well.
	s->collider = 0;
	EXPECT_EQ(s->get_contact_collider_object(0), nullptr);
	memdelete(s);
}

// The 2D engine hands a space's state out between steps; when it runs on a
// physics thread of its own, only between sync and end_sync. The 3D null
// server hands it out from init to the next step, and a state kept past
// that answers with an error and a miss.
TEST_F(DirectStateTest, StatesAnswerOnlyInsideTheQueryWindow) {
	// A Globals object is made only when the process has none, and only that one is deleted at the
	// end. One that was there before belongs to somebody else.
	Globals *own_globals = Globals::get_singleton() ? nullptr : memnew(Globals);
	for (int model : { 1, 2 }) {
		// The thread model has to be in place before the server is created and initialised, so
		// each round sets it first and builds a new server.
		Globals::get_singleton()->set("physics_2d/thread_model", model);
		Physics2DServerSW *ps2 = memnew(Physics2DServerSW);
		ps2->init();
		RID space = ps2->space_create();
		// With model 2 the window is still closed after init, so the request fails with one error
		// until sync opens it. With model 1 the state is available straight away.
		if (model == 2) {
			ErrorCapture errors;
			EXPECT_EQ(ps2->space_get_direct_state(space), nullptr);
			EXPECT_EQ(errors.count(), 1u);
			ps2->sync();
		}
		Physics2DDirectSpaceState *state = ps2->space_get_direct_state(space);
		ASSERT_NE(state, nullptr) << model;
		// Asking twice inside the window gives the same state object, not a new one.
		EXPECT_EQ(ps2->space_get_direct_state(space), state);
		ps2->end_sync();
		// end_sync closes the window for model 2 and changes nothing for model 1.
		EXPECT_EQ(ps2->space_get_direct_state(space) != nullptr, model == 1);
		ps2->free(space);
		ps2->finish();
		memdelete(ps2);
	}
	// An existing Globals object outlives this test, so model 2 must not stay behind for servers
	// created later.
	Globals::get_singleton()->set("physics_2d/thread_model", 1);
	if (own_globals)
		memdelete(own_globals);

	// 3D: init opens the window.
	PhysicsServerSW *ps = memnew(PhysicsServerSW);
	ps->init();
	RID space3 = ps->space_create();
	EXPECT_NE(ps->space_get_direct_state(space3), nullptr);
	// The step closes the window that init opened, and the next request gives null and one error.
	ps->step(1.0f / 60);
	{
		ErrorCapture errors;
		EXPECT_EQ(ps->space_get_direct_state(space3), nullptr);
		EXPECT_EQ(errors.count(), 1u);
	}
	ps->finish();
	memdelete(ps);
}

} // namespace
