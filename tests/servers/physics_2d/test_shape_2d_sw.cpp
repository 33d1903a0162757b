// The 2D collision shapes: data in and out with the refusals, owners, the
// polygon's winding, and the concave polygon's tree against brute force.

#include "core/math/geometry.h"
#include "tests/servers/physics_2d/shape_2d_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <set>
#include <string>

namespace {

typedef Physics2DServer PS;

// Counts the notices a shape sends to its owner. Because remove_shape does nothing here, a test
// that registers one of these has to take it off the shape itself; a shape destroyed with an owner
// still on it reports an error.
struct CountingOwner : public ShapeOwner2DSW {
	int changes = 0;
	void _shape_changed() override { changes++; }
	void remove_shape(Shape2DSW *) override {}
};

} // namespace

// Each row sets valid data on a new shape with one owner, then checks that nothing was reported,
// that the owner heard of one change, and that bounds and data read back as listed.
TEST(Shape2D, DataRoundTripsAndBounds) {
	struct {
		const char *name;
		PS::ShapeType type;
		Variant data;
		// Kept apart from data because some shapes give back another form: the circle's 2 returns
		// as 2.0, the capsule's array as a vector, and the concave polygon drops its zero-length
		// pair (2, 2), (2, 2), which therefore does not stretch the bounds either.
		Variant expected_data;
		// Compared exactly. The line's box is 20000 on a side around normal times distance: (0,
		// -1) * 10 = (0, -10), so y runs from -10010 to 9990. The ray and the flat segment get
		// 0.001 of thickness in the axis where they have none.
		Rect2 aabb;
	} cases[] = {
		{ "line: bounds around its own point", PS::SHAPE_LINE, line_data(Vector2(0, -1), 10), line_data(Vector2(0, -1), 10), Rect2(-10000, -10010, 20000, 20000) },
		{ "ray", PS::SHAPE_RAY, 5, 5.0f, Rect2(0, 0, 0.001f, 5) },
		{ "segment of zero height", PS::SHAPE_SEGMENT, Rect2(0, 0, 10, 0), Rect2(0, 0, 10, 0), Rect2(0, 0, 10, 0.001f) },
		{ "circle from an integer", PS::SHAPE_CIRCLE, 2, 2.0f, Rect2(-2, -2, 4, 4) },
		{ "rectangle", PS::SHAPE_RECTANGLE, Vector2(1, 2), Vector2(1, 2), Rect2(-1, -2, 2, 4) },
		{ "capsule from a vector", PS::SHAPE_CAPSULE, Vector2(10, 20), Vector2(10, 20), Rect2(-10, -20, 20, 40) },
		{ "capsule from [height, radius]", PS::SHAPE_CAPSULE, line_data(Vector2(), 0), Vector2(), Rect2() },
		{ "convex polygon", PS::SHAPE_CONVEX_POLYGON, vec2_array({ Vector2(0, 0), Vector2(1, 0), Vector2(1, 1), Vector2(0, 1) }), vec2_array({ Vector2(0, 0), Vector2(1, 0), Vector2(1, 1), Vector2(0, 1) }), Rect2(0, 0, 1, 1) },
		{ "concave polygon", PS::SHAPE_CONCAVE_POLYGON, vec2_array({ Vector2(0, 0), Vector2(1, 0), Vector2(1, 0), Vector2(1, 1), Vector2(2, 2), Vector2(2, 2) }), vec2_array({ Vector2(0, 0), Vector2(1, 0), Vector2(1, 0), Vector2(1, 1) }), Rect2(0, 0, 1, 1) },
	};
	// [20, 10] is height 20 and radius 10.
	Array capsule_arr;
	capsule_arr.resize(2);
	capsule_arr[0] = 20;
	capsule_arr[1] = 10;
	// Index 6 is the "capsule from [height, radius]" row, whose values in the table are
	// placeholders. A row inserted above it shifts the index, and these three lines must follow.
	cases[6].data = capsule_arr;
	// The vector form puts the radius first, the reverse of the array's order.
	cases[6].expected_data = Vector2(10, 20);
	// Half the height plus the radius is 10 + 10 = 20, so y runs from -20 to 20.
	cases[6].aabb = Rect2(-10, -20, 20, 40);

	for (auto &c : cases) {
		SCOPED_TRACE(c.name);
		// Declared before the shape, so it is destroyed after it and the shape's pointer to it
		// stays valid throughout.
		CountingOwner owner;
		std::unique_ptr<Shape2DSW> s = make_shape_2d(c.type);
		s->add_owner(&owner);
		ErrorCapture errors;
		s->set_data(c.data);
		EXPECT_EQ(errors.count(), 0u);
		EXPECT_TRUE(s->is_configured());
		EXPECT_EQ(owner.changes, 1);
		EXPECT_EQ(s->get_aabb(), c.aabb) << String(s->get_aabb()).utf8().get_data();
		EXPECT_TRUE(s->get_data() == c.expected_data);
		// Needed before the shape goes out of scope, or its destructor would report an owner left
		// over.
		s->remove_owner(&owner);
	}
}

// Bad data has to leave the shape as it was: one error with the exact text, the same data and
// bounds as before, and no notice to the owner.
TEST(Shape2D, BadDataIsRefusedAndChangesNothing) {
	// The elements are left unset, since the count alone has to refuse the array. The line and the
	// capsule rows share it.
	Array three;
	three.resize(3);
	struct {
		const char *name;
		PS::ShapeType type;
		Variant good, bad;
		// Compared whole. Rows that begin with "Condition" carry the text of the failing check, so
		// an edit to that check needs the same edit here.
		const char *message;
	} cases[] = {
		{ "line, not an array", PS::SHAPE_LINE, line_data(Vector2(0, 1), 1), Vector2(0, 1), "Condition ' p_data.get_type()!=Variant::ARRAY ' is true." },
		{ "line, three elements", PS::SHAPE_LINE, line_data(Vector2(0, 1), 1), three, "Condition ' arr.size()!=2 ' is true." },
		{ "line, infinite distance", PS::SHAPE_LINE, line_data(Vector2(0, 1), 1), line_data(Vector2(0, 1), INFINITY), "A line's normal and distance must be finite." },
		{ "ray, negative length", PS::SHAPE_RAY, 2, -1, "A ray's length must be finite and not negative." },
		{ "segment, not a Rect2", PS::SHAPE_SEGMENT, Rect2(0, 0, 1, 1), 3, "Condition ' p_data.get_type()!=Variant::RECT2 ' is true." },
		{ "segment, NaN end", PS::SHAPE_SEGMENT, Rect2(0, 0, 1, 1), Rect2(0, 0, NAN, 1), "A segment's end points must be finite." },
		{ "circle, a vector", PS::SHAPE_CIRCLE, 1, Vector2(1, 1), "Condition ' !p_data.is_num() ' is true." },
		{ "circle, negative radius", PS::SHAPE_CIRCLE, 1, -2, "A circle's radius must be finite and not negative." },
		{ "rectangle, a number", PS::SHAPE_RECTANGLE, Vector2(1, 1), 1, "Condition ' p_data.get_type()!=Variant::VECTOR2 ' is true." },
		{ "rectangle, negative extents", PS::SHAPE_RECTANGLE, Vector2(1, 1), Vector2(-1, 1), "A rectangle's extents must be finite and not negative." },
		{ "capsule, a number", PS::SHAPE_CAPSULE, Vector2(1, 1), 1, "Condition ' p_data.get_type()!=Variant::ARRAY && p_data.get_type()!=Variant::VECTOR2 ' is true." },
		{ "capsule, three elements", PS::SHAPE_CAPSULE, Vector2(1, 1), three, "Condition ' arr.size()!=2 ' is true." },
		{ "capsule, infinite height", PS::SHAPE_CAPSULE, Vector2(1, 1), Vector2(1, INFINITY), "A capsule's radius and height must be finite and not negative." },
		{ "convex polygon, a number", PS::SHAPE_CONVEX_POLYGON, vec2_array({ Vector2(0, 0), Vector2(1, 0), Vector2(0, 1) }), 1, "Condition ' p_data.get_type()!=Variant::VECTOR2_ARRAY && p_data.get_type()!=Variant::REAL_ARRAY ' is true." },
		{ "convex polygon, empty", PS::SHAPE_CONVEX_POLYGON, vec2_array({ Vector2(0, 0), Vector2(1, 0), Vector2(0, 1) }), DVector<Vector2>(), "Condition ' arr.size()==0 ' is true." },
		{ "convex polygon, short real array", PS::SHAPE_CONVEX_POLYGON, vec2_array({ Vector2(0, 0), Vector2(1, 0), Vector2(0, 1) }), DVector<real_t>(), "Condition ' point_count==0 ' is true." },
		{ "convex polygon, NaN point", PS::SHAPE_CONVEX_POLYGON, vec2_array({ Vector2(0, 0), Vector2(1, 0), Vector2(0, 1) }), vec2_array({ Vector2(0, 0), Vector2(NAN, 0), Vector2(0, 1) }), "A convex polygon's points must be finite." },
		{ "concave polygon, a number", PS::SHAPE_CONCAVE_POLYGON, vec2_array({ Vector2(0, 0), Vector2(1, 0) }), 1, "Condition ' p_data.get_type()!=Variant::VECTOR2_ARRAY && p_data.get_type()!=Variant::REAL_ARRAY ' is true." },
		{ "concave polygon, odd count", PS::SHAPE_CONCAVE_POLYGON, vec2_array({ Vector2(0, 0), Vector2(1, 0) }), vec2_array({ Vector2(0, 0), Vector2(1, 0), Vector2(2, 0) }), "Condition ' len%2 ' is true." },
		{ "concave polygon, infinite point", PS::SHAPE_CONCAVE_POLYGON, vec2_array({ Vector2(0, 0), Vector2(1, 0) }), vec2_array({ Vector2(0, 0), Vector2(INFINITY, 0) }), "A concave polygon's points must be finite." },
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.name);
		CountingOwner owner;
		// The good data goes in before the owner is added, so the owner's count starts at 0 and
		// shows just what the bad data causes.
		std::unique_ptr<Shape2DSW> s = make_shape_2d(c.type, c.good);
		s->add_owner(&owner);
		// Read from the shape instead of taken from c.good, because a shape may hand its data back
		// in another form than it was given.
		Variant before = s->get_data();
		Rect2 aabb = s->get_aabb();
		ErrorCapture errors;
		s->set_data(c.bad);
		// An ASSERT, because the next line reads the first error and must not run when there is
		// none.
		ASSERT_EQ(errors.count(), 1u);
		EXPECT_EQ(errors.get()[0].error, c.message);
		EXPECT_TRUE(s->get_data() == before);
		EXPECT_EQ(s->get_aabb(), aabb);
		EXPECT_EQ(owner.changes, 0);
		s->remove_owner(&owner);
	}
}

// An owner that uses a shape in two slots adds itself twice and stays an owner until it has
// removed itself twice. Notices go out per owner, whatever its number of slots.
TEST(Shape2D, OwnersAreCountedPerSlot) {
	CountingOwner a, b;
	std::unique_ptr<Shape2DSW> s = make_shape_2d(PS::SHAPE_CIRCLE);
	s->add_owner(&a);
	s->add_owner(&a);
	s->add_owner(&b);
	s->set_data(1);
	EXPECT_EQ(a.changes, 1); // once per owner, not per slot
	EXPECT_EQ(b.changes, 1);
	s->remove_owner(&a);
	// Two adds less one removal leave one slot, so a still counts as an owner.
	EXPECT_TRUE(s->is_owner(&a));
	s->remove_owner(&a);
	EXPECT_FALSE(s->is_owner(&a));
	{
		// A third removal has no slot left to match and is reported.
		ErrorCapture errors;
		s->remove_owner(&a);
		ASSERT_EQ(errors.count(), 1u);
		EXPECT_EQ(errors.get()[0].error, "Condition ' !E ' is true.");
	}
	{
		// b was not removed, so the shape is destroyed with one owner left and its destructor
		// reports that.
		ErrorCapture errors;
		s.reset();
		ASSERT_EQ(errors.count(), 1u);
		EXPECT_EQ(errors.get()[0].error, "Condition ' owners.size() ' is true.");
	}
}

// get_supports gives the point farthest along a direction, or both ends of an edge that lies
// square to it, or nothing for a line. The segment queries and contains_point are then checked on
// the same shapes.
TEST(Shape2D, SupportsAndQueries) {
	std::unique_ptr<Shape2DSW> seg = make_shape_2d(PS::SHAPE_SEGMENT, Rect2(0, 0, 10, 0));
	std::unique_ptr<Shape2DSW> rect = make_shape_2d(PS::SHAPE_RECTANGLE, Vector2(2, 1));
	// Radius 1 and height 4: the straight sides run from y = -2 to 2 and the caps reach 2 + 1 = 3,
	// which gives the side supports (1, 2), (1, -2) and the cap support (0, 3).
	std::unique_ptr<Shape2DSW> capsule = make_shape_2d(PS::SHAPE_CAPSULE, Vector2(1, 4));
	// One degree away from the lower edge's normal the cosine is about 0.99985, too far off for
	// the edge to count, so the support is the single vertex (1, 0).
	std::unique_ptr<Shape2DSW> square = make_shape_2d(PS::SHAPE_CONVEX_POLYGON, vec2_array({ Vector2(0, 0), Vector2(1, 0), Vector2(1, 1), Vector2(0, 1) }));
	std::unique_ptr<Shape2DSW> line = make_shape_2d(PS::SHAPE_LINE, line_data(Vector2(0, 1), 0));
	struct {
		const char *name;
		const Shape2DSW *shape;
		Vector2 dir;
		// The order matters, because the points are compared index by index.
		std::vector<Vector2> expected;
	} cases[] = {
		{ "segment edge", seg.get(), Vector2(0, 1), { Vector2(0, 0), Vector2(10, 0) } },
		{ "segment end", seg.get(), Vector2(1, 0.1f).normalized(), { Vector2(10, 0) } },
		{ "rectangle right edge", rect.get(), Vector2(1, 0), { Vector2(2, 1), Vector2(2, -1) } },
		{ "rectangle bottom edge", rect.get(), Vector2(0, -1), { Vector2(2, -1), Vector2(-2, -1) } },
		{ "rectangle corner", rect.get(), Vector2(0.6f, 0.8f), { Vector2(2, 1) } },
		{ "capsule side", capsule.get(), Vector2(1, 0), { Vector2(1, 2), Vector2(1, -2) } },
		{ "capsule cap", capsule.get(), Vector2(0, 1), { Vector2(0, 3) } },
		{ "polygon edge", square.get(), Vector2(0, -1), { Vector2(0, 0), Vector2(1, 0) } },
		{ "polygon vertex one degree off", square.get(), Vector2(Math::sin(0.01745f), -Math::cos(0.01745f)), { Vector2(1, 0) } },
		{ "line: none", line.get(), Vector2(0, -1), {} },
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.name);
		Vector2 pts[2];
		// Starts at a value no shape may return, so a shape that fails to write the count is
		// caught, the line with its expected 0 included.
		int count = -1;
		c.shape->get_supports(c.dir, pts, count);
		// Stops the test on a mismatch, since the loop below would otherwise index past the end of
		// expected.
		ASSERT_EQ(count, (int)c.expected.size());
		for (int i = 0; i < count; i++) {
			EXPECT_NEAR(pts[i].x, c.expected[i].x, 1e-5);
			EXPECT_NEAR(pts[i].y, c.expected[i].y, 1e-5);
		}
	}
	EXPECT_EQ(line->get_support(Vector2(0, -1)), Vector2());

	// Segment queries: hit point and the normal facing the traveller.
	Vector2 p, n;
	// The segment starts inside the square and leaves through the side y = 1. The normal is (0,
	// -1), against the travel, although that side's outward normal is (0, 1).
	ASSERT_TRUE(square->intersect_segment(Vector2(0.5f, 0.5f), Vector2(0.5f, 2), p, n));
	EXPECT_EQ(p, Vector2(0.5f, 1));
	EXPECT_EQ(n, Vector2(0, -1));
	ASSERT_TRUE(seg->intersect_segment(Vector2(5, 5), Vector2(5, -5), p, n));
	EXPECT_EQ(p, Vector2(5, 0));
	EXPECT_EQ(n, Vector2(0, 1));
	// Unlike the polygon above, a circle is not hit by a segment that starts within it.
	std::unique_ptr<Shape2DSW> circle = make_shape_2d(PS::SHAPE_CIRCLE, 1);
	EXPECT_FALSE(circle->intersect_segment(Vector2(0, 0.5f), Vector2(0, 0.5f), p, n)); // zero length
	EXPECT_FALSE(circle->intersect_segment(Vector2(0, 0), Vector2(0, 5), p, n)); // starts inside
	// Coming down the axis, the segment meets the upper cap at its tip, y = 2 + 1 = 3.
	ASSERT_TRUE(capsule->intersect_segment(Vector2(0, 10), Vector2(0, 0), p, n));
	EXPECT_EQ(p, Vector2(0, 3));

	// contains_point is strict.
	EXPECT_FALSE(rect->contains_point(Vector2(2, 0)));
	EXPECT_TRUE(rect->contains_point(Vector2(1.9f, 0.9f)));
	// (0, 3) is the tip of the cap, exactly on the outline, and so counts as outside; so does (2,
	// 0) on the rectangle's side.
	EXPECT_FALSE(capsule->contains_point(Vector2(0, 3)));
	EXPECT_TRUE(capsule->contains_point(Vector2(0, 2.9f)));
}

// A circle far down a segment, and a capsule's cap: the segment's start lies
// thousands of radii away, or the segment runs on far past the shape, and
// the entering point must still come out on the outline (the quadratic's
// b² and 4ac then agree to more digits than a float holds). The circle is
// also met square to the segment's line and by segments longer than 1e19,
// whose squared length no float holds.
TEST(Shape2D, RoundShapesAreHitFarAlongLongSegments) {
	std::unique_ptr<Shape2DSW> dot = make_shape_2d(PS::SHAPE_CIRCLE, 0.5f);
	std::unique_ptr<Shape2DSW> circle = make_shape_2d(PS::SHAPE_CIRCLE, 5);
	std::unique_ptr<Shape2DSW> disc = make_shape_2d(PS::SHAPE_CIRCLE, 16);
	std::unique_ptr<Shape2DSW> capsule = make_shape_2d(PS::SHAPE_CAPSULE, Vector2(5, 40)); // caps' centres at y = +-20
	// Of unit length (0.36 + 0.64 = 1), so d * -5 lies on the outline of the circle of radius 5.
	const Vector2 d = Vector2(0.6f, 0.8f);
	struct {
		const char *name;
		const Shape2DSW *shape;
		Vector2 from, to;
		// Where the segment enters. Grazing 10 off the centre of radius 16 gives x = -sqrt(256 -
		// 100) = -12.489996. At x = 3 the upper cap of radius 5 stands sqrt(25 - 9) = 4 above its
		// centre at 20, so y = 24.
		Vector2 point;
	} cases[] = {
		{ "radius 0.5, 10,000 away", dot.get(), Vector2(-10000, 0), Vector2(1e6f, 0), Vector2(-0.5f, 0) },
		{ "radius 5, 20,000 away, ending just past", circle.get(), Vector2(-20000, 0), Vector2(100, 0), Vector2(-5, 0) },
		{ "radius 5, 100,000 away on a slant", circle.get(), d * -100000, d * 1e6f, d * -5 },
		{ "radius 16, 300,000 away", disc.get(), Vector2(0, 300000), Vector2(0, -1e8f), Vector2(0, 16) },
		{ "radius 16, grazed 10 off its centre", disc.get(), Vector2(-50000, 10), Vector2(1e6f, 10), Vector2(-12.489996f, 10) },
		{ "radius 5, a segment of 1e20", circle.get(), Vector2(-100, 0), Vector2(1e20f, 0), Vector2(-5, 0) },
		{ "capsule's lower cap, 50,000 away", capsule.get(), Vector2(0, -50000), Vector2(0, 1e6f), Vector2(0, -25) },
		{ "capsule's upper cap, 50,000 away off its axis", capsule.get(), Vector2(3, 50000), Vector2(3, -1e6f), Vector2(3, 24) },
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.name);
		Vector2 p, n;
		bool hit = c.shape->intersect_segment(c.from, c.to, p, n);
		EXPECT_TRUE(hit);
		// After a miss p and n hold no result, so the checks on them are skipped.
		if (!hit) {
			continue;
		}
		EXPECT_NEAR(p.x, c.point.x, 0.02f);
		EXPECT_NEAR(p.y, c.point.y, 0.02f);
		// Must hold for the segment of 1e20 too, where dividing by a plainly computed length would
		// fail: its square, 1e40, is beyond a float's range of about 3.4e38.
		EXPECT_NEAR(n.length(), 1, 1e-5f);
		EXPECT_LT(n.dot(c.to - c.from), 0); // facing the traveller
	}
	// Misses stay misses from far away: passing 0.01 beside the circle, and
	// ending 1 short of it (beyond the 1e-5 of the length a segment may
	// fall short by).
	Vector2 p, n;
	EXPECT_FALSE(circle->intersect_segment(Vector2(-20000, 5.01f), Vector2(1e6f, 5.01f), p, n));
	// This segment is 19994 long, so the allowance comes to about 0.2, while the outline at x = -5
	// is a full 1 beyond the end.
	EXPECT_FALSE(circle->intersect_segment(Vector2(-20000, 0), Vector2(-6, 0), p, n));
}

namespace {

// Stricter than ==, as memcmp tells 0 from -0. The second half lets one NaN match another whatever
// its bits, since a NaN is the one value that differs from itself.
bool same_bits(real_t p_a, real_t p_b) {
	return memcmp(&p_a, &p_b, sizeof(real_t)) == 0 || (p_a != p_a && p_b != p_b);
}

// The one-axis range of p_shape (a convex class), for the lanes' check.
template <class S>
void check_ranges4(const S *p_shape, const Matrix32 &p_xform, _sw2d_lane p_x, _sw2d_lane p_y, int &r_failures) {
	// Lane k holds the axis (p_x[k], p_y[k]), so one call to project_range4 has to agree with four
	// calls to project_range. Mismatches are added to r_failures, which lets the calling loop stop
	// early.
	_sw2d_lane min4, max4;
	p_shape->project_range4(p_x, p_y, p_xform, min4, max4);
	for (int k = 0; k < 4; k++) {
		real_t mn, mx;
		p_shape->project_range(Vector2(p_x[k], p_y[k]), p_xform, mn, mx);
		if (!same_bits(mn, min4[k]) || !same_bits(mx, max4[k])) {
			ADD_FAILURE() << "lane " << k << ": [" << min4[k] << ", " << max4[k] << "] against [" << mn << ", " << mx << "]";
			r_failures++;
		}
	}
}

} // namespace

// The four-axis forms the separating-axis test uses must give, lane by lane,
// the very bits of the one-axis forms: ranges (overflow, NaN and the
// polygon's filled last block included), edge axes, placed points, and the
// polygon's supports against a plain scan.
TEST(Shape2D, FourAxisFormsMatchTheOneAxisForms) {
	// A fixed seed, so a failing round comes up again when the test is rerun.
	std::mt19937 rng(7);
	std::uniform_real_distribution<float> u(-3, 3);
	auto number = [&](int p_mode) -> float {
		static const float specials[] = { 0, 1e30f, -1e30f, 3e38f, NAN, INFINITY };
		return p_mode < 8 ? u(rng) : specials[p_mode % 6];
	};
	// About eight draws in ten pick an ordinary number from -3 to 3; the others pick one so large
	// that products with it can overflow.
	auto mode = [&]() { return (int)(rng() % 10); };
	ErrorCapture errors; // the random polygons need not be convex
	int failures = 0;
	// Ends after five range mismatches to keep a broken build's output short. The EXPECT checks
	// further down do not add to this count.
	for (int round = 0; round < 400 && failures < 5; round++) {
		SegmentShape2DSW seg;
		seg.set_data(Rect2(u(rng), u(rng), u(rng), u(rng)));
		CircleShape2DSW circle;
		// Made positive, because a negative radius or extent would be refused and leave the shape
		// without data.
		circle.set_data(std::fabs(u(rng)));
		RectangleShape2DSW rect;
		rect.set_data(Vector2(std::fabs(u(rng)), std::fabs(u(rng))));
		CapsuleShape2DSW capsule;
		capsule.set_data(Vector2(std::fabs(u(rng)), std::fabs(u(rng))));
		ConvexPolygonShape2DSW polygon;
		int n = 1 + round % 11; // one to three blocks, full and filled
		DVector<Vector2> pts;
		pts.resize(n);
		for (int i = 0; i < n; i++) {
			float a = 6.2831853f * i / n;
			// Two rounds in three make a regular polygon of radius 1 to 5; every third takes
			// random points, which may cross over or dent.
			pts.set(i, round % 3 ? Vector2(std::cos(a), std::sin(a)) * (1 + round % 5) : Vector2(u(rng), u(rng)));
		}
		polygon.set_data(pts);

		// Odd rounds turn and move the shape; even rounds use arbitrary columns, so scaling,
		// skewing and mirroring are covered as well.
		Matrix32 xf = round % 2 ? Matrix32(u(rng), Vector2(u(rng), u(rng))) : Matrix32(Vector2(u(rng), u(rng)), Vector2(u(rng), u(rng)), Vector2(u(rng), u(rng)));
		if (round % 7 == 0) {
			// The huge entry changes place from round to round: round 0 sets cols[0][0], round 7
			// sets cols[1][1] and round 14 sets cols[2][0], the translation.
			xf.cols[round % 3][round % 2] = 1e30f;
		}
		_sw2d_lane x, y;
		for (int k = 0; k < 4; k++) {
			int m = mode();
			x[k] = number(m);
			y[k] = number(m == 9 ? 0 : mode());
		}
		check_ranges4(&seg, xf, x, y, failures);
		check_ranges4(&circle, xf, x, y, failures);
		check_ranges4(&rect, xf, x, y, failures);
		check_ranges4(&capsule, xf, x, y, failures);
		check_ranges4(&polygon, xf, x, y, failures);

		for (int first = 0; first < n; first += 4) {
			for (bool rotation : { false, true }) {
				// The rotation form may be asked for only when the matrix is one; the general form
				// is checked for every matrix.
				if (rotation && !_sw2d_is_rotation(xf)) {
					continue;
				}
				_sw2d_lane ax, ay;
				polygon.get_xformed_segment_normals4(xf, rotation, first, ax, ay);
				// The last block can be partly filled: with n = 5 the block at first = 4 holds one
				// real edge in lane 0, and the other three lanes are not compared.
				for (int k = 0; k < 4 && first + k < n; k++) {
					Vector2 axis = polygon.get_xformed_segment_normal(xf, rotation, first + k);
					EXPECT_TRUE(same_bits(axis.x, ax[k]) && same_bits(axis.y, ay[k])) << "edge " << first + k;
				}
			}
			_sw2d_lane px, py;
			polygon.get_xformed_points4(xf, first, px, py);
			for (int k = 0; k < 4 && first + k < n; k++) {
				Vector2 v = xf.xform(polygon.get_point(first + k));
				EXPECT_TRUE(same_bits(v.x, px[k]) && same_bits(v.y, py[k])) << "point " << first + k;
			}
		}

		// Supports: the first edge within 0.99998, else the first farthest
		// point beyond -1e10.
		Vector2 dir = round % 4 ? Vector2(u(rng), u(rng)).normalized() : polygon.get_points()[round % n].normal;
		int expected_count = 0;
		Vector2 expected[2];
		// The comparison below is strict, so the first of several equally far points is kept, and
		// a polygon with no point beyond this value gives no support at all.
		real_t best = -1e10f;
		for (int i = 0; i < n; i++) {
			if (dir.dot(polygon.get_point(i)) > best) {
				best = dir.dot(polygon.get_point(i));
				expected[0] = polygon.get_point(i);
				expected_count = 1;
			}
			// 0.99998 is the cosine of about 0.36 degrees. Random directions seldom come that
			// close to a normal, so every fourth round takes dir from one of the polygon's own
			// normals to reach this case.
			if (polygon.get_points()[i].normal.dot(dir) > 0.99998) {
				expected[0] = polygon.get_point(i);
				// Wraps around, as the last edge runs back to point 0.
				expected[1] = polygon.get_point((i + 1) % n);
				expected_count = 2;
				// The first edge that fits wins and replaces any single point found so far.
				break;
			}
		}
		Vector2 got[2];
		int count = -1;
		polygon.get_supports_inline(dir, got, count);
		ASSERT_EQ(count, expected_count) << "round " << round;
		for (int i = 0; i < count; i++) {
			EXPECT_EQ(got[i], expected[i]) << "round " << round;
		}
	}
}

// A polygon past SEARCH_MIN_POINTS takes its ranges from a search of its
// hull: the same extremes as a pass over every point (to the last bit where
// the hull vertex is the point the pass finds; a rounding apart where a
// run of points lies within a rounding of the hull), whatever the input:
// round, random clouds (not convex), duplicate and collinear points, either
// winding, under rotations, scales and mirrors; and the four-axis form
// keeps giving the one-axis form's bits.
TEST(Shape2D, LargePolygonRangesComeFromTheirHull) {
	std::mt19937 rng(11);
	std::uniform_real_distribution<float> u(-1, 1);
	ErrorCapture errors; // the clouds are not convex
	int failures = 0;
	for (int round = 0; round < 60 && failures < 5; round++) {
		// Past the threshold in every round: from SEARCH_MIN_POINTS + 1 points up, 37 more each
		// time.
		int n = ConvexPolygonShape2DSW::SEARCH_MIN_POINTS + 1 + round * 37;
		DVector<Vector2> pts;
		pts.resize(n);
		for (int i = 0; i < n; i++) {
			float a = 6.2831853f * i / n * (round % 4 == 1 ? -1 : 1);
			switch (round % 4) {
				case 0:
				case 1: // round, either winding
					pts.set(i, Vector2(std::cos(a), std::sin(a)) * 40);
					break;
				case 2: // a cloud
					pts.set(i, Vector2(u(rng), u(rng)) * 40);
					break;
				default: // a square drawn with many points along its sides, some twice
					// Points 0 and 1 are (-40, -40) and (40, -40), on two opposite sides; points 2
					// and 3 are one step further along and turned a quarter onto the other two
					// sides. The order jumps about, so the hull cannot be read off from
					// neighbouring points.
					pts.set(i, Vector2(i % 2 ? 40 : -40, (i / 2) * 80.0f / (n / 2) - 40).rotated(i % 4 < 2 ? 0 : Math_PI / 2));
					break;
			}
		}
		ConvexPolygonShape2DSW polygon;
		polygon.set_data(pts);
		Matrix32 xf = round % 3 == 0 ? Matrix32(u(rng) * 3, Vector2(u(rng), u(rng)) * 100) : Matrix32(Vector2(u(rng), u(rng)) * 2, Vector2(u(rng), u(rng)) * 2, Vector2(u(rng), u(rng)) * 100);
		for (int k = 0; k < 16; k++) {
			Vector2 axis = Vector2(u(rng), u(rng)).normalized();
			real_t mn, mx;
			polygon.project_range(axis, xf, mn, mx);
			// The pass over every point, in double.
			double lo = 1e300, hi = -1e300, scale = 0;
			for (int i = 0; i < n; i++) {
				// Scans the points as they were given, not the polygon's hull, so a hull that lost
				// an extreme point shows up here. The placing is still in float; the projection is
				// in double.
				Vector2 p = xf.xform(pts[i]);
				double d = double(axis.x) * p.x + double(axis.y) * p.y;
				lo = MIN(lo, d);
				hi = MAX(hi, d);
				// The largest |x| + |y| among the placed points. The tolerance grows with it: at
				// 100 the two ends may differ by 0.001.
				scale = MAX(scale, std::fabs(double(p.x)) + std::fabs(double(p.y)));
			}
			if (std::fabs(mn - lo) > scale * 1e-5 || std::fabs(mx - hi) > scale * 1e-5) {
				ADD_FAILURE() << "round " << round << ": [" << mn << ", " << mx << "] against [" << lo << ", " << hi << "]";
				failures++;
			}
		}
		_sw2d_lane x, y;
		for (int k = 0; k < 4; k++) {
			x[k] = u(rng);
			y[k] = u(rng);
		}
		// Between the two forms no tolerance applies: they must agree to the bit. These axes are
		// not made unit length.
		check_ranges4(&polygon, xf, x, y, failures);
	}
}

TEST(Shape2D, ConvexPolygonNormalsPointOutwardWhateverTheWinding) {
	std::unique_ptr<Shape2DSW> ccw = make_shape_2d(PS::SHAPE_CONVEX_POLYGON, vec2_array({ Vector2(0, 0), Vector2(1, 0), Vector2(1, 1), Vector2(0, 1) }));
	std::unique_ptr<Shape2DSW> cw = make_shape_2d(PS::SHAPE_CONVEX_POLYGON, vec2_array({ Vector2(0, 0), Vector2(0, 1), Vector2(1, 1), Vector2(1, 0) }));
	const ConvexPolygonShape2DSW *c = static_cast<const ConvexPolygonShape2DSW *>(ccw.get());
	const ConvexPolygonShape2DSW *w = static_cast<const ConvexPolygonShape2DSW *>(cw.get());
	// The normal stored with point i belongs to the edge from point i to the next one: here (0, 0)
	// to (1, 0), the lower side.
	EXPECT_EQ(c->get_points()[0].normal, Vector2(0, -1));
	EXPECT_EQ(c->get_points()[1].normal, Vector2(1, 0));
	// The points keep the order they were given in, so the first edge is now (0, 0) to (0, 1), the
	// left side, and its outward normal is (-1, 0).
	EXPECT_EQ(w->get_points()[0].normal, Vector2(-1, 0));
	EXPECT_EQ(w->get_points()[1].normal, Vector2(0, 1));

	// The hit side is the same for both windings.
	Vector2 p1, n1, p2, n2;
	ASSERT_TRUE(ccw->intersect_segment(Vector2(0.5f, -1), Vector2(0.5f, 2), p1, n1));
	ASSERT_TRUE(cw->intersect_segment(Vector2(0.5f, -1), Vector2(0.5f, 2), p2, n2));
	EXPECT_EQ(p1, Vector2(0.5f, 0));
	EXPECT_EQ(p2, p1);
	EXPECT_EQ(n2, n1);

	// A packed real array's normals are made unit length.
	DVector<real_t> packed;
	// Four numbers to a point: x, y, then the normal's x and y. The first point is (0, 0) with the
	// normal (0, -5), which must come back as (0, -1).
	const real_t values[] = { 0, 0, 0, -5, 1, 0, 3, 0, 0, 1, -2, 0 };
	packed.resize(12);
	for (int i = 0; i < 12; i++) {
		packed.set(i, values[i]);
	}
	std::unique_ptr<Shape2DSW> tri = make_shape_2d(PS::SHAPE_CONVEX_POLYGON, packed);
	EXPECT_EQ(static_cast<const ConvexPolygonShape2DSW *>(tri.get())->get_points()[0].normal, Vector2(0, -1));

	// The point (1, 0.5) dents the right side inward, and setting such data is reported once.
	ErrorCapture errors;
	make_shape_2d(PS::SHAPE_CONVEX_POLYGON, vec2_array({ Vector2(0, 0), Vector2(2, 0), Vector2(1, 0.5f), Vector2(2, 2), Vector2(0, 2) }));
	ASSERT_EQ(errors.count(), 1u);
	EXPECT_EQ(errors.get()[0].error, "Convex polygon shape data is not convex: collisions with it will be wrong.");
}

// Only points that go once around a strictly convex outline, with the
// normals made from them, let a circle's contacts come from the closest
// feature; every other outline takes the axes in turn.
TEST(Shape2D, ConvexOutlinesAreToldFromOtherPointSets) {
	DVector<real_t> packed;
	// The points alone form a proper triangle, but the normals are supplied: the edge from (1, 0)
	// to (0, 1) carries (1, 0) instead of the slanted normal its points would give. That is enough
	// to make the answer false.
	const real_t values[] = { 0, 0, 0, -1, 1, 0, 1, 0, 0, 1, -1, 0 };
	packed.resize(12);
	for (int i = 0; i < 12; i++) {
		packed.set(i, values[i]);
	}
	struct Case {
		const char *name;
		Variant data;
		// The star shows why the direction of the turns is not enough: all of them go one way, yet
		// the outline runs around twice. A point in line with its neighbours makes no turn and so
		// fails the strict test.
		bool convex;
	};
	const std::vector<Case> cases = {
		{ "counter-clockwise square", vec2_array({ Vector2(0, 0), Vector2(1, 0), Vector2(1, 1), Vector2(0, 1) }), true },
		{ "clockwise square", vec2_array({ Vector2(0, 0), Vector2(0, 1), Vector2(1, 1), Vector2(1, 0) }), true },
		{ "triangle", vec2_array({ Vector2(0, 0), Vector2(2, 0), Vector2(1, 1) }), true },
		{ "a point in line with its neighbours", vec2_array({ Vector2(0, 0), Vector2(1, 0), Vector2(2, 0), Vector2(2, 2), Vector2(0, 2) }), false },
		{ "a repeated point", vec2_array({ Vector2(0, 0), Vector2(1, 0), Vector2(1, 0), Vector2(1, 1) }), false },
		{ "a dent", vec2_array({ Vector2(0, 0), Vector2(2, 0), Vector2(1, 0.5f), Vector2(2, 2), Vector2(0, 2) }), false },
		{ "a five-point star, every turn to one side", vec2_array({ Vector2(0, 1), Vector2(0.588f, -0.809f), Vector2(-0.951f, 0.309f), Vector2(0.951f, 0.309f), Vector2(-0.588f, -0.809f) }), false },
		{ "two points", vec2_array({ Vector2(0, 0), Vector2(1, 0) }), false },
		{ "points with normals of their own", packed, false },
	};
	ErrorCapture errors; // the dent, the line and the star are reported
	for (const Case &c : cases) {
		std::unique_ptr<Shape2DSW> polygon = make_shape_2d(PS::SHAPE_CONVEX_POLYGON, c.data);
		EXPECT_EQ(static_cast<const ConvexPolygonShape2DSW *>(polygon.get())->is_convex_outline(), c.convex) << c.name;
	}
}

// Six end points are stored as three shared points, and the segments hold indices into them.
TEST(Shape2D, ConcavePolygonSharesPointsAndBuildsItsTree) {
	std::unique_ptr<Shape2DSW> s = make_shape_2d(PS::SHAPE_CONCAVE_POLYGON, vec2_array({ Vector2(0, 0), Vector2(1, 0), Vector2(1, 0), Vector2(1, 1), Vector2(1, 1), Vector2(0, 0) }));
	const ConcavePolygonShape2DSW *c = static_cast<const ConcavePolygonShape2DSW *>(s.get());
	ASSERT_EQ(c->get_points().size(), 3);
	EXPECT_EQ(c->get_points()[0], Vector2(0, 0));
	EXPECT_EQ(c->get_points()[1], Vector2(1, 0));
	EXPECT_EQ(c->get_points()[2], Vector2(1, 1));
	ASSERT_EQ(c->get_segments().size(), 3);
	// The last segment, (1, 1) to (0, 0), reuses points 2 and 0 instead of adding a fourth.
	EXPECT_EQ(c->get_segments()[2].points[0], 2);
	EXPECT_EQ(c->get_segments()[2].points[1], 0);
	// Three segments: five nodes, three levels, the root split along y (a
	// square outline); its left child is the leaf lowest along y.
	ASSERT_EQ(c->get_bvh().size(), 5);
	EXPECT_EQ(c->get_bvh_depth(), 3);
	// A left of -1 marks a leaf, and right then holds the index of its segment: 0, the one along y
	// = 0.
	EXPECT_EQ(c->get_bvh()[1].left, -1);
	EXPECT_EQ(c->get_bvh()[1].right, 0);

	Vector2 pts[2];
	int count = -1;
	s->get_supports(Vector2(1, 0.1f).normalized(), pts, count);
	EXPECT_EQ(count, 1);
	// (1, 1) beats (1, 0) because 1 + 0.1 is more than 1 along the direction before scaling, so
	// one vertex is the answer.
	EXPECT_EQ(pts[0], Vector2(1, 1));

	// A packed real array empties the shape; walks then visit nothing.
	s->set_data(DVector<real_t>());
	EXPECT_EQ(c->get_segments().size(), 0);
	EXPECT_EQ(s->get_aabb(), Rect2());
	s->get_supports(Vector2(1, 0), pts, count);
	EXPECT_EQ(count, 0);
	// Counted through the user pointer, as a lambda passed as a plain function pointer cannot
	// capture anything.
	int visits = 0;
	c->cull(Rect2(-10, -10, 20, 20), [](void *p_ud, Shape2DSW *) { (*static_cast<int *>(p_ud))++; }, &visits);
	EXPECT_EQ(visits, 0);
	Vector2 p, n;
	EXPECT_FALSE(s->intersect_segment(Vector2(-5, 0.5f), Vector2(5, 0.5f), p, n));
}

// Random outlines, axis-aligned segments and shared end points included:
// cull reports exactly the segments whose boxes overlap the query box, and
// the segment query finds the nearest crossing a scan over all segments
// finds.
TEST(Shape2D, ConcaveTreeAgreesWithBruteForce) {
	std::mt19937 rng(1234);
	std::uniform_real_distribution<float> coord(-50, 50);
	std::uniform_real_distribution<float> len(0.1f, 8);
	for (int round = 0; round < 20; round++) {
		int segment_count = 1 + (int)(rng() % 300);
		DVector<Vector2> data;
		data.resize(segment_count * 2);
		Vector2 prev(coord(rng), coord(rng));
		for (int i = 0; i < segment_count; i++) {
			// One segment in three starts where the previous one ended, giving shared points.
			// Rounding x to whole numbers makes starts at equal x likely.
			Vector2 a = (rng() % 3 == 0) ? prev : Vector2(std::round(coord(rng)), coord(rng));
			// b lies at least 0.1 to the right of a, so no segment has zero length. One that had
			// would be dropped, and the segment count checked below would not match.
			Vector2 b = a + Vector2(len(rng), len(rng) - 4);
			if (rng() % 5 == 0) {
				b.y = a.y; // axis-aligned: a box of zero thickness
			}
			data.set(i * 2, a);
			data.set(i * 2 + 1, b);
			prev = b;
		}
		std::unique_ptr<Shape2DSW> s = make_shape_2d(PS::SHAPE_CONCAVE_POLYGON, data);
		const ConcavePolygonShape2DSW *c = static_cast<const ConcavePolygonShape2DSW *>(s.get());
		ASSERT_EQ(c->get_segments().size(), segment_count);
		int depth = 1;
		// Finds the smallest depth whose bottom level has room for every segment: 3 segments need
		// 3 levels (4 places), 300 need 10 (512 places).
		while ((1 << (depth - 1)) < segment_count) {
			depth++;
		}
		EXPECT_EQ(c->get_bvh_depth(), depth);

		for (int q = 0; q < 50; q++) {
			Rect2 box(coord(rng), coord(rng), len(rng) * 3, len(rng) * 3);
			// A segment is known by the sums of its ends' coordinates, which do not depend on
			// which end comes first. A multiset keeps repeats, so a segment reported twice is
			// caught as well as one left out.
			std::multiset<std::pair<float, float>> expected, got;
			for (int i = 0; i < segment_count; i++) {
				Vector2 a = data.get(i * 2), b = data.get(i * 2 + 1);
				Rect2 sb(a, Vector2());
				sb.expand_to(b);
				// The boxes decide, not the segments: a slanted segment that misses the query box
				// while its own box touches it is still expected.
				if (sb.intersects(box)) {
					expected.insert({ a.x + b.x, a.y + b.y });
				}
			}
			c->cull(box, [](void *p_ud, Shape2DSW *p_part) {
				const SegmentShape2DSW *seg = static_cast<const SegmentShape2DSW *>(p_part);
				static_cast<std::multiset<std::pair<float, float>> *>(p_ud)->insert({ seg->get_a().x + seg->get_b().x, seg->get_a().y + seg->get_b().y });
			},
			        &got);
			EXPECT_EQ(got, expected);

			Vector2 from(coord(rng), coord(rng)), to(coord(rng), coord(rng));
			Vector2 dir = (to - from).normalized();
			real_t best = 1e10f;
			bool brute_hit = false;
			Vector2 brute_point;
			for (int i = 0; i < segment_count; i++) {
				Vector2 r;
				// dir.dot(r) grows along the travel, so the smallest value marks the crossing
				// nearest to from, whatever the order of the segments.
				if (Geometry::segment_intersects_segment_2d(from, to, data.get(i * 2), data.get(i * 2 + 1), &r) && dir.dot(r) < best) {
					best = dir.dot(r);
					brute_point = r;
					brute_hit = true;
				}
			}
			Vector2 p, n;
			bool hit = s->intersect_segment(from, to, p, n);
			ASSERT_EQ(hit, brute_hit);
			if (hit) {
				// Compares the distance along the travel exactly, so a tie between two segments
				// that meet at a shared point is no failure.
				EXPECT_EQ(dir.dot(p), best);
				EXPECT_LE(dir.dot(n), 0);
			}
		}
	}
}
