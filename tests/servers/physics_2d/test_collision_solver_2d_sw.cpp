// The 2D narrow phase end to end: every pair kind through
// CollisionSolver2DSW::solve with its verdict, contacts and cached axis; the
// routing of pairs that never collide; each of the eight collision tables by
// a hit only its flags can find; the contact generators and swept supports.

#include "servers/physics_2d/collision_solver_2d_sat.h"
#include "tests/servers/physics_2d/box2d_distance_2d.h"
#include "tests/servers/physics_2d/shape_2d_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

typedef Physics2DServer PS;

struct ShapeSpec {
	PS::ShapeType type;
	Variant data;
};

struct PairCase {
	std::string name;
	ShapeSpec a;
	Matrix32 xform_a;
	ShapeSpec b;
	Matrix32 xform_b;
	bool expected;
	std::vector<ContactPair2D> contacts; // in report order
	Vector2 cached_after; // the cached axis, starting from (0, 0)
	Vector2 motion_a = Vector2();
	Vector2 motion_b = Vector2();
	real_t margin_a = 0;
	real_t margin_b = 0;
};

const real_t TOL = 1e-4f;

bool near(const Vector2 &p_a, const Vector2 &p_b, real_t p_tol = TOL) {
	return Math::abs(p_a.x - p_b.x) <= p_tol && Math::abs(p_a.y - p_b.y) <= p_tol;
}

std::string str(const Vector2 &p_v) {
	return "(" + std::to_string(p_v.x) + ", " + std::to_string(p_v.y) + ")";
}

std::string str(const std::vector<ContactPair2D> &p_c) {
	std::string s;
	for (const ContactPair2D &c : p_c) {
		s += "[" + str(c.a) + " " + str(c.b) + "] ";
	}
	return s;
}

// Whether p_point lies in p_box, give or take TOL.
bool within(const Vector2 &p_point, const Rect2 &p_box) {
	return p_point.x >= p_box.pos.x - TOL && p_point.x <= p_box.pos.x + p_box.size.x + TOL && p_point.y >= p_box.pos.y - TOL && p_point.y <= p_box.pos.y + p_box.size.y + TOL;
}

// A and B collide in both orders, with contacts, each point in its own
// shape's box.
void expect_contacts_within(const Shape2DSW *p_a, const Matrix32 &p_xform_a, const Rect2 &p_box_a, const Shape2DSW *p_b, const Matrix32 &p_xform_b, const Rect2 &p_box_b) {
	ContactRecorder2D rec, swapped;
	EXPECT_TRUE(CollisionSolver2DSW::solve(p_a, p_xform_a, Vector2(), p_b, p_xform_b, Vector2(), ContactRecorder2D::callback, &rec));
	EXPECT_TRUE(CollisionSolver2DSW::solve(p_b, p_xform_b, Vector2(), p_a, p_xform_a, Vector2(), ContactRecorder2D::callback, &swapped));
	EXPECT_FALSE(rec.contacts.empty());
	EXPECT_FALSE(swapped.contacts.empty());
	for (const ContactPair2D &p : rec.contacts) {
		EXPECT_TRUE(within(p.a, p_box_a) && within(p.b, p_box_b)) << str(rec.contacts);
	}
	for (const ContactPair2D &p : swapped.contacts) {
		EXPECT_TRUE(within(p.a, p_box_b) && within(p.b, p_box_a)) << str(swapped.contacts);
	}
}

DVector<Vector2> square_ccw() {
	return vec2_array({ Vector2(-1, -1), Vector2(1, -1), Vector2(1, 1), Vector2(-1, 1) });
}

Rect2 segment_data(const Vector2 &p_a, const Vector2 &p_b) {
	return Rect2(p_a, p_b);
}

const real_t S2 = 0.70710678f;

} // namespace

TEST(CollisionSolver2D, EveryPairKindGivesItsVerdictContactsAndCachedAxis) {
	const Matrix32 I;
	std::vector<PairCase> cases = {
		{ "circle/circle overlapping", { PS::SHAPE_CIRCLE, 1 }, I, { PS::SHAPE_CIRCLE, 1 }, at(1.5, 0), true, { { Vector2(1, 0), Vector2(0.5, 0) } }, Vector2() },
		{ "circle/circle apart", { PS::SHAPE_CIRCLE, 1 }, I, { PS::SHAPE_CIRCLE, 1 }, at(3, 0), false, {}, Vector2(-1, 0) },
		{ "circle/circle same centre: the vanishing axis is tested as (0, 1)", { PS::SHAPE_CIRCLE, 1 }, I, { PS::SHAPE_CIRCLE, 1 }, I, true, { { Vector2(0, 1), Vector2(0, -1) } }, Vector2() },
		{ "rectangle/circle off the corner", { PS::SHAPE_RECTANGLE, Vector2(1, 1) }, I, { PS::SHAPE_CIRCLE, 1 }, at(1.8, 1.8), false, {}, Vector2(-S2, -S2) },
		{ "circle/rectangle overlapping a face", { PS::SHAPE_CIRCLE, 1 }, at(1.5, 0), { PS::SHAPE_RECTANGLE, Vector2(1, 1) }, I, true, { { Vector2(0.5, 0), Vector2(1, 0) } }, Vector2() },
		{ "segment/circle off the end", { PS::SHAPE_SEGMENT, segment_data(Vector2(2, 2), Vector2(3, 3)) }, I, { PS::SHAPE_CIRCLE, 1 }, I, false, {}, Vector2(S2, S2) },
		{ "segment/segment crossing", { PS::SHAPE_SEGMENT, segment_data(Vector2(0, 0), Vector2(4, 0)) }, I, { PS::SHAPE_SEGMENT, segment_data(Vector2(2, -1), Vector2(2, 1)) }, I, true, { { Vector2(2, 0), Vector2(2, 1) } }, Vector2() },
		{ "segment/segment collinear and apart", { PS::SHAPE_SEGMENT, segment_data(Vector2(0, 0), Vector2(1, 0)) }, I, { PS::SHAPE_SEGMENT, segment_data(Vector2(3, 0), Vector2(4, 0)) }, I, false, {}, Vector2(1, 0) },
		{ "segment/segment collinear with margins", { PS::SHAPE_SEGMENT, segment_data(Vector2(0, 0), Vector2(1, 0)) }, I, { PS::SHAPE_SEGMENT, segment_data(Vector2(3, 0), Vector2(4, 0)) }, I, false, {}, Vector2(-1, 0), Vector2(), Vector2(), 0.5, 0.5 },
		{ "rectangle/rectangle overhanging: contacts inside the overlap", { PS::SHAPE_RECTANGLE, Vector2(1, 1) }, at(0, 1.9), { PS::SHAPE_RECTANGLE, Vector2(1, 1) }, at(1, 0), true, { { Vector2(0, 0.9), Vector2(0, 1) }, { Vector2(1, 0.9), Vector2(1, 1) } }, Vector2() },
		{ "rectangle/segment off the corner with margins", { PS::SHAPE_RECTANGLE, Vector2(1, 1) }, I, { PS::SHAPE_SEGMENT, segment_data(Vector2(1.15, 1.15), Vector2(3, 3)) }, I, false, {}, Vector2(-S2, -S2), Vector2(), Vector2(), 0.1, 0.1 },
		{ "segment/rectangle across the top", { PS::SHAPE_SEGMENT, segment_data(Vector2(-2, 0.5), Vector2(2, 0.5)) }, I, { PS::SHAPE_RECTANGLE, Vector2(1, 1) }, I, true, { { Vector2(1, 0.5), Vector2(1, 1) }, { Vector2(-1, 0.5), Vector2(-1, 1) } }, Vector2() },
		{ "turned segment/turned rectangle: the corner's contact on the segment's line", { PS::SHAPE_SEGMENT, segment_data(Vector2(-2, 0), Vector2(2, 0)) }, Matrix32(Math_PI / 2, Vector2()), { PS::SHAPE_RECTANGLE, Vector2(1, 1) }, Matrix32(Math_PI / 4, Vector2(1.3, 0)), true, { { Vector2(0, 0), Vector2(-0.114214, 0) } }, Vector2() },
		{ "segment/turned rectangle: the inner end's contact on the face", { PS::SHAPE_SEGMENT, segment_data(Vector2(0.7794229, 0.45), Vector2(2.3614737, 1.7098076)) }, I, { PS::SHAPE_RECTANGLE, Vector2(1, 1) }, Matrix32(Vector2(0.8660254, 0.5), Vector2(-0.5, 0.8660254), Vector2()), true, { { Vector2(0.7794229, 0.45), Vector2(0.8660254, 0.5) } }, Vector2() },
		{ "turned segment/turned convex polygon: the corner's contact on the segment's line", { PS::SHAPE_SEGMENT, segment_data(Vector2(-2, 0), Vector2(2, 0)) }, Matrix32(Math_PI / 2, Vector2()), { PS::SHAPE_CONVEX_POLYGON, square_ccw() }, Matrix32(Math_PI / 4, Vector2(1.3, 0)), true, { { Vector2(0, 0), Vector2(-0.114214, 0) } }, Vector2() },
		{ "segment/turned convex polygon: the inner end's contact on the face", { PS::SHAPE_SEGMENT, segment_data(Vector2(0.7794229, 0.45), Vector2(2.3614737, 1.7098076)) }, I, { PS::SHAPE_CONVEX_POLYGON, square_ccw() }, Matrix32(Vector2(0.8660254, 0.5), Vector2(-0.5, 0.8660254), Vector2()), true, { { Vector2(0.7794229, 0.45), Vector2(0.8660254, 0.5) } }, Vector2() },
		{ "capsule/segment above the cap", { PS::SHAPE_CAPSULE, Vector2(1, 4) }, I, { PS::SHAPE_SEGMENT, segment_data(Vector2(0.95, 2.9), Vector2(5, 2.9)) }, I, false, {}, Vector2(0.95f, 0.9f).normalized() },
		{ "segment/capsule across", { PS::SHAPE_SEGMENT, segment_data(Vector2(-2, 0.25), Vector2(2, 0.25)) }, I, { PS::SHAPE_CAPSULE, Vector2(0.5, 2) }, I, true, { { Vector2(0, 0.25), Vector2(0, 1.5) } }, Vector2() },
		{ "segment/convex polygon across the top", { PS::SHAPE_SEGMENT, segment_data(Vector2(-2, 0.5), Vector2(2, 0.5)) }, I, { PS::SHAPE_CONVEX_POLYGON, square_ccw() }, I, true, { { Vector2(1, 0.5), Vector2(1, 1) }, { Vector2(-1, 0.5), Vector2(-1, 1) } }, Vector2() },
		{ "circle/capsule above the cap", { PS::SHAPE_CIRCLE, 0.5 }, at(0.8, 1.8), { PS::SHAPE_CAPSULE, Vector2(0.5, 2) }, I, false, {}, Vector2(S2, S2) },
		{ "circle/capsule beside", { PS::SHAPE_CIRCLE, 0.5 }, at(0.75, 0), { PS::SHAPE_CAPSULE, Vector2(0.5, 2) }, I, true, { { Vector2(0.25, 0), Vector2(0.5, 0) } }, Vector2() },
		{ "circle/convex polygon off the corner", { PS::SHAPE_CIRCLE, 1 }, at(1.8, 1.8), { PS::SHAPE_CONVEX_POLYGON, square_ccw() }, I, false, {}, Vector2(S2, S2) },
		{ "circle/convex polygon at a face", { PS::SHAPE_CIRCLE, 1 }, at(1.5, 0), { PS::SHAPE_CONVEX_POLYGON, square_ccw() }, I, true, { { Vector2(0.5, 0), Vector2(1, 0) } }, Vector2() },
		{ "rectangle/capsule beside", { PS::SHAPE_RECTANGLE, Vector2(1, 1) }, I, { PS::SHAPE_CAPSULE, Vector2(0.5, 2) }, at(1.25, 0), true, { { Vector2(1, -1), Vector2(0.75, -1) }, { Vector2(1, 1), Vector2(0.75, 1) } }, Vector2() },
		{ "rectangle/convex polygon overhanging", { PS::SHAPE_RECTANGLE, Vector2(1, 1) }, at(1.5, 0.5), { PS::SHAPE_CONVEX_POLYGON, square_ccw() }, I, true, { { Vector2(0.5, 1), Vector2(1, 1) }, { Vector2(0.5, -0.5), Vector2(1, -0.5) } }, Vector2() },
		// The square's right side runs straight through (1, 0): of its two
		// edges there, the first, below the rectangle, alone made the
		// contacts, one at (0.75, 0) on the line of the rectangle's side,
		// below the rectangle.
		{ "rectangle/convex polygon beside a side made of two edges", { PS::SHAPE_RECTANGLE, Vector2(1, 0.25) }, at(1.75, 0.5), { PS::SHAPE_CONVEX_POLYGON, vec2_array({ Vector2(-1, -1), Vector2(1, -1), Vector2(1, 0), Vector2(1, 1), Vector2(-1, 1) }) }, I, true, { { Vector2(0.75, 0.75), Vector2(1, 0.75) }, { Vector2(0.75, 0.25), Vector2(1, 0.25) } }, Vector2() },
		{ "capsule/capsule beside", { PS::SHAPE_CAPSULE, Vector2(0.5, 2) }, I, { PS::SHAPE_CAPSULE, Vector2(0.5, 2) }, at(0.75, 0), true, { { Vector2(0.5, -1), Vector2(0.25, -1) }, { Vector2(0.5, 1), Vector2(0.25, 1) } }, Vector2() },
		// Of no height, a capsule takes two supports at one place beside
		// it: they paired each point with itself, at no depth, and the two
		// collided without a contact.
		{ "capsule/capsule of no height beside", { PS::SHAPE_CAPSULE, Vector2(1, 0) }, I, { PS::SHAPE_CAPSULE, Vector2(1, 0) }, at(1.5, 0), true, { { Vector2(1, 0), Vector2(0.5, 0) }, { Vector2(1, 0), Vector2(0.5, 0) } }, Vector2() },
		{ "capsule/convex polygon beside", { PS::SHAPE_CAPSULE, Vector2(0.5, 2) }, at(1.25, 0), { PS::SHAPE_CONVEX_POLYGON, square_ccw() }, I, true, { { Vector2(0.75, 1), Vector2(1, 1) }, { Vector2(0.75, -1), Vector2(1, -1) } }, Vector2() },
		{ "convex polygon/convex polygon overhanging", { PS::SHAPE_CONVEX_POLYGON, square_ccw() }, I, { PS::SHAPE_CONVEX_POLYGON, square_ccw() }, at(1.5, 0.5), true, { { Vector2(1, -0.5), Vector2(0.5, -0.5) }, { Vector2(1, 1), Vector2(0.5, 1) } }, Vector2() },
		{ "turned convex polygon/turned convex polygon: the second's corner on the first's face", { PS::SHAPE_CONVEX_POLYGON, square_ccw() }, Matrix32(Vector2(0.8660254, 0.5), Vector2(-0.5, 0.8660254), Vector2()), { PS::SHAPE_CONVEX_POLYGON, square_ccw() }, Matrix32(Vector2(0.2588190, 0.9659258), Vector2(-0.9659258, 0.2588190), Vector2(2.0041677, 1.1571068)), true, { { Vector2(0.8660254, 0.5), Vector2(0.7794229, 0.45) } }, Vector2() },
		{ "turned convex polygon/turned convex polygon: the first's corner on the second's face", { PS::SHAPE_CONVEX_POLYGON, square_ccw() }, Matrix32(Vector2(0.2588190, 0.9659258), Vector2(-0.9659258, 0.2588190), Vector2(2.0041677, 1.1571068)), { PS::SHAPE_CONVEX_POLYGON, square_ccw() }, Matrix32(Vector2(0.8660254, 0.5), Vector2(-0.5, 0.8660254), Vector2()), true, { { Vector2(0.7794229, 0.45), Vector2(0.8660254, 0.5) } }, Vector2() },
		{ "clockwise square/rectangle below: the same contacts as counter-clockwise", { PS::SHAPE_CONVEX_POLYGON, vec2_array({ Vector2(-1, -1), Vector2(-1, 1), Vector2(1, 1), Vector2(1, -1) }) }, I, { PS::SHAPE_RECTANGLE, Vector2(1, 0.5) }, at(0, -1.25), true, { { Vector2(1, -1), Vector2(1, -0.75) }, { Vector2(-1, -1), Vector2(-1, -0.75) } }, Vector2() },
		{ "counter-clockwise square/rectangle below", { PS::SHAPE_CONVEX_POLYGON, square_ccw() }, I, { PS::SHAPE_RECTANGLE, Vector2(1, 0.5) }, at(0, -1.25), true, { { Vector2(1, -1), Vector2(1, -0.75) }, { Vector2(-1, -1), Vector2(-1, -0.75) } }, Vector2() },
		{ "circle/concave polygon on its segment", { PS::SHAPE_CIRCLE, 1 }, at(0, 0.5), { PS::SHAPE_CONCAVE_POLYGON, vec2_array({ Vector2(-5, 0), Vector2(5, 0) }) }, I, true, { { Vector2(0, -0.5), Vector2(0, 0) } }, Vector2() },
		{ "line/rectangle sunk into it", { PS::SHAPE_LINE, line_data(Vector2(0, 1), 0) }, I, { PS::SHAPE_RECTANGLE, Vector2(1, 0.5) }, at(0, 0.25), true, { { Vector2(1, 0), Vector2(1, -0.25) }, { Vector2(-1, 0), Vector2(-1, -0.25) } }, Vector2() },
		{ "circle/line: the line given second", { PS::SHAPE_CIRCLE, 1 }, at(0, 0.5), { PS::SHAPE_LINE, line_data(Vector2(0, 1), 0) }, I, true, { { Vector2(0, -0.5), Vector2(0, 0) } }, Vector2() },
		{ "line/circle resting on it: touching is no contact", { PS::SHAPE_LINE, line_data(Vector2(0, 1), 0) }, I, { PS::SHAPE_CIRCLE, 1 }, at(0, 1), false, {}, Vector2() },
		{ "line with a long normal is placed at d / |normal|", { PS::SHAPE_LINE, line_data(Vector2(0, 2), 2) }, I, { PS::SHAPE_CIRCLE, 0.5 }, at(0, 2), false, {}, Vector2() },
		{ "line with a long normal, circle below it", { PS::SHAPE_LINE, line_data(Vector2(0, 2), 2) }, I, { PS::SHAPE_CIRCLE, 0.5 }, at(0, 1.25), true, { { Vector2(0, 1), Vector2(0, 0.75) } }, Vector2() },
		{ "ray/rectangle hit: (far end, hit point)", { PS::SHAPE_RAY, 5 }, I, { PS::SHAPE_RECTANGLE, Vector2(1, 1) }, at(0, 4), true, { { Vector2(0, 5), Vector2(0, 3) } }, Vector2() },
		{ "ray/circle miss stores the ray's direction", { PS::SHAPE_RAY, 5 }, Matrix32(Vector2(0, 2), Vector2(-2, 0), Vector2()), { PS::SHAPE_CIRCLE, 1 }, at(0, 4), false, {}, Vector2(-1, 0) },
		{ "ray of length 0 inside a circle: no hit", { PS::SHAPE_RAY, 0 }, I, { PS::SHAPE_CIRCLE, 1 }, at(0, 0.5), false, {}, Vector2(0, 1) },
		{ "circle swept through a rectangle", { PS::SHAPE_CIRCLE, 0.5 }, I, { PS::SHAPE_RECTANGLE, Vector2(1, 1) }, at(5, 0), true, { { Vector2(6, -0.5), Vector2(6, 1) }, { Vector2(4, -0.5), Vector2(4, 1) } }, Vector2(), Vector2(10, 0) },
		{ "rectangle swept past a concave wall it starts far from", { PS::SHAPE_RECTANGLE, Vector2(1, 1) }, I, { PS::SHAPE_CONCAVE_POLYGON, vec2_array({ Vector2(10, -5), Vector2(10, 5) }) }, I, true, { { Vector2(10, 1), Vector2(10, -5) } }, Vector2(), Vector2(20, 0) },
	};

	for (const PairCase &c : cases) {
		SCOPED_TRACE(c.name);
		std::unique_ptr<Shape2DSW> a = make_shape_2d(c.a.type, c.a.data);
		std::unique_ptr<Shape2DSW> b = make_shape_2d(c.b.type, c.b.data);

		ContactRecorder2D rec;
		Vector2 cached;
		bool result = CollisionSolver2DSW::solve(a.get(), c.xform_a, c.motion_a, b.get(), c.xform_b, c.motion_b, ContactRecorder2D::callback, &rec, &cached, c.margin_a, c.margin_b);
		EXPECT_EQ(result, c.expected);
		EXPECT_TRUE(near(cached, c.cached_after)) << str(cached);
		ASSERT_EQ(rec.contacts.size(), c.contacts.size()) << str(rec.contacts);
		for (size_t i = 0; i < c.contacts.size(); i++) {
			EXPECT_TRUE(near(rec.contacts[i].a, c.contacts[i].a) && near(rec.contacts[i].b, c.contacts[i].b)) << "got " << str(rec.contacts);
		}

		// The verdict without a callback is the same, and leaves a cached
		// axis it did not use as it was.
		Vector2 untouched(0.6f, 0.8f);
		bool quiet = CollisionSolver2DSW::solve(a.get(), c.xform_a, c.motion_a, b.get(), c.xform_b, c.motion_b, nullptr, nullptr, c.expected ? &untouched : nullptr, c.margin_a, c.margin_b);
		EXPECT_EQ(quiet, c.expected);
		if (c.expected) {
			EXPECT_EQ(untouched, Vector2(0.6f, 0.8f));
		}

		// The caller's order does not change the verdict; contacts come back
		// exchanged (two shapes of one kind may pick another axis on a tie).
		ContactRecorder2D swapped;
		bool reversed = CollisionSolver2DSW::solve(b.get(), c.xform_b, c.motion_b, a.get(), c.xform_a, c.motion_a, ContactRecorder2D::callback, &swapped, nullptr, c.margin_b, c.margin_a);
		EXPECT_EQ(reversed, c.expected);
		if (c.a.type != c.b.type) {
			ASSERT_EQ(swapped.contacts.size(), c.contacts.size());
			for (size_t i = 0; i < c.contacts.size(); i++) {
				EXPECT_TRUE(near(swapped.contacts[i].a, c.contacts[i].b) && near(swapped.contacts[i].b, c.contacts[i].a)) << "got " << str(swapped.contacts);
			}
		}
	}
}

// Shapes without area (points, segments, and rectangles and polygons that a
// placement flattens onto a line or a point) have normals that only look
// across their line, so two of them on one line overlap along every normal
// a routine takes, however far apart: a point 674 px from a flattened
// rectangle collided with it. Each row is apart in every direction but
// along the line (false with and without contacts, in both orders), or
// overlaps and gives contacts that lie on both shapes: a contact point
// within each one's box (worked out by hand).
TEST(CollisionSolver2D, ShapesWithoutAreaAreToldApartAlongTheirLine) {
	const Matrix32 I;
	const Matrix32 zero_basis(Vector2(0, 0), Vector2(0, 0), Vector2(0, 0));
	const Matrix32 no_x(Vector2(0, 0), Vector2(0, 1), Vector2(0, 0));
	const Matrix32 onto_x(Vector2(1, 0), Vector2(0, 0), Vector2(0, 0));
	const DVector<Vector2> far_point = vec2_array({ Vector2(674.25, 0) });
	const DVector<Vector2> triangle = vec2_array({ Vector2(-1, -1), Vector2(1, -1), Vector2(0, 1) });
	// Points on one line (one of them twice), placed by a nearly singular
	// basis onto a line through the origin: a segment from about
	// (142.8, 73.6) to (2427, 1251). Its edges' sides of a point on that
	// line are rounding alone.
	const DVector<Vector2> on_a_line = vec2_array({ Vector2(1, 17), Vector2(1, 17), Vector2(1, 1) });
	const Matrix32 nearly_singular(Vector2(0x1.7c52fcp-48f, -0x1.711d52p-47f), Vector2(0x1.1d944ap+7f, 0x1.264082p+6f), Vector2());
	// A triangle 721 px long and 1e-43 wide: every edge's normal rounds to
	// (+-1, 0), so its edges give one axis between them, as a segment's
	// would. Swapped, it lies along x from 528 to 1249.
	const DVector<Vector2> sliver = vec2_array({ Vector2(0, 754.875), Vector2(0x1.38p-143f, 528), Vector2(0, 1249) });
	const Matrix32 swapped(Vector2(0, 1), Vector2(1, 0), Vector2());
	struct Case {
		const char *name;
		ShapeSpec a;
		Matrix32 xform_a;
		ShapeSpec b;
		Matrix32 xform_b;
		bool expected;
		Rect2 box_a, box_b; // where the overlapping rows' contact points lie
	};
	const Case cases[] = {
		{ "a point and a rectangle of no extents placed by a zero basis", { PS::SHAPE_CONVEX_POLYGON, far_point }, I, { PS::SHAPE_RECTANGLE, Vector2(0, 0) }, zero_basis, false, Rect2(), Rect2() },
		{ "a point and a rectangle of no extents whose x column is zero", { PS::SHAPE_CONVEX_POLYGON, far_point }, I, { PS::SHAPE_RECTANGLE, Vector2(0, 0) }, no_x, false, Rect2(), Rect2() },
		{ "two points", { PS::SHAPE_CONVEX_POLYGON, far_point }, I, { PS::SHAPE_CONVEX_POLYGON, vec2_array({ Vector2(0, 0) }) }, I, false, Rect2(), Rect2() },
		{ "a segment of no length and a rectangle placed by a zero basis", { PS::SHAPE_SEGMENT, segment_data(Vector2(0, 0), Vector2(0, 0)) }, at(12.625, 0), { PS::SHAPE_RECTANGLE, Vector2(0, 0) }, zero_basis, false, Rect2(), Rect2() },
		{ "a point beyond the end of a triangle flattened onto its line", { PS::SHAPE_CONVEX_POLYGON, far_point }, I, { PS::SHAPE_CONVEX_POLYGON, triangle }, onto_x, false, Rect2(), Rect2() },
		{ "two flattened rectangles on one line", { PS::SHAPE_RECTANGLE, Vector2(5, 1) }, onto_x, { PS::SHAPE_RECTANGLE, Vector2(5, 1) }, Matrix32(Vector2(1, 0), Vector2(0, 0), Vector2(20, 0)), false, Rect2(), Rect2() },
		{ "a segment and a flattened rectangle on one line", { PS::SHAPE_SEGMENT, segment_data(Vector2(6, 0), Vector2(9, 0)) }, I, { PS::SHAPE_RECTANGLE, Vector2(5, 1) }, onto_x, false, Rect2(), Rect2() },
		{ "a point on a flattened rectangle", { PS::SHAPE_CONVEX_POLYGON, vec2_array({ Vector2(3, 0) }) }, I, { PS::SHAPE_RECTANGLE, Vector2(5, 1) }, onto_x, true, Rect2(3, 0, 0, 0), Rect2(-5, 0, 10, 0) },
		{ "a rectangle flattened across a box", { PS::SHAPE_RECTANGLE, Vector2(1, 1) }, Matrix32(Vector2(-13.75, 0), Vector2(0, 1), Vector2()), { PS::SHAPE_RECTANGLE, Vector2(0, 48) }, Matrix32(Vector2(0, 0), Vector2(1, 0), Vector2()), true, Rect2(-13.75, -1, 27.5, 2), Rect2(-48, 0, 96, 0) },
		// The line rises 2e-8 over its length, less than a float tells
		// apart in the box's depth: the box's own axis ties with the line's
		// normal, and along it the line's far end alone was the deepest,
		// 49 px beyond the box.
		{ "a box sunk into a rectangle flattened onto a line tilted by a hair", { PS::SHAPE_RECTANGLE, Vector2(100, 1) }, Matrix32(Vector2(1, 1e-10f), Vector2(0, 0), Vector2()), { PS::SHAPE_RECTANGLE, Vector2(1, 1) }, at(50, 0.5), true, Rect2(-100, -1e-8f, 200, 2e-8f), Rect2(49, -0.5, 2, 2) },
		// The rectangle's column squares past a float's range: normalised in
		// float it left neither column an axis, the world's two axes stood
		// in for the rectangle's, and along both the point, 12 px beside the
		// 2,000 px line, lies within it.
		{ "a point beside a rectangle flattened by a column too long to square in float", { PS::SHAPE_RECTANGLE, Vector2(1e-26f, 1e-26f) }, Matrix32(Vector2(-6e28f, -8e28f), Vector2(0, 0), Vector2()), { PS::SHAPE_RECTANGLE, Vector2(0, 0) }, at(15, 0), false, Rect2(), Rect2() },
		// The circle's centre lies on the line 160 px short of its segment.
		// Without contacts every edge was found to have it on one side, so
		// inside, and the pair collided.
		{ "a circle on the line of a polygon flattened by a nearly singular basis", { PS::SHAPE_CIRCLE, 5 }, I, { PS::SHAPE_CONVEX_POLYGON, on_a_line }, nearly_singular, false, Rect2(), Rect2() },
		{ "a capsule on the line of a polygon flattened by a nearly singular basis", { PS::SHAPE_CAPSULE, Vector2(5, 0) }, I, { PS::SHAPE_CONVEX_POLYGON, on_a_line }, nearly_singular, false, Rect2(), Rect2() },
		// Along the one axis the sliver's edges give, the point 528 px
		// short of it overlapped it, and the pair collided at no depth.
		{ "a point beyond the end of a sliver whose normals are all one, swapped", { PS::SHAPE_CONVEX_POLYGON, sliver }, swapped, { PS::SHAPE_CONVEX_POLYGON, vec2_array({ Vector2(0, 0) }) }, I, false, Rect2(), Rect2() },
		{ "a point beyond the end of a sliver whose normals are all one", { PS::SHAPE_CONVEX_POLYGON, sliver }, I, { PS::SHAPE_CONVEX_POLYGON, vec2_array({ Vector2(0, 0) }) }, I, false, Rect2(), Rect2() },
		{ "a segment of no length placed by a zero basis beyond the end of a sliver", { PS::SHAPE_CONVEX_POLYGON, sliver }, swapped, { PS::SHAPE_SEGMENT, segment_data(Vector2(0, 0), Vector2(0, 0)) }, zero_basis, false, Rect2(), Rect2() },
		{ "a point beyond the end of a turned sliver whose normals are all one", { PS::SHAPE_CONVEX_POLYGON, sliver }, Matrix32(0.5f, Vector2()), { PS::SHAPE_CONVEX_POLYGON, vec2_array({ Vector2(0, 0) }) }, I, false, Rect2(), Rect2() },
		{ "a segment on the line of a sliver whose normals are all one, beyond its end", { PS::SHAPE_CONVEX_POLYGON, sliver }, I, { PS::SHAPE_SEGMENT, segment_data(Vector2(0, 0), Vector2(0, 100)) }, I, false, Rect2(), Rect2() },
		{ "the same, both swapped", { PS::SHAPE_CONVEX_POLYGON, sliver }, swapped, { PS::SHAPE_SEGMENT, segment_data(Vector2(0, 0), Vector2(0, 100)) }, swapped, false, Rect2(), Rect2() },
		{ "a point on a sliver whose normals are all one", { PS::SHAPE_CONVEX_POLYGON, sliver }, swapped, { PS::SHAPE_CONVEX_POLYGON, far_point }, I, true, Rect2(528, 0, 721, 1e-42f), Rect2(674.25, 0, 0, 0) },
	};
	ErrorCapture errors; // the singular placements' inverses report
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		std::unique_ptr<Shape2DSW> a = make_shape_2d(c.a.type, c.a.data);
		std::unique_ptr<Shape2DSW> b = make_shape_2d(c.b.type, c.b.data);
		ContactRecorder2D rec, swapped;
		EXPECT_EQ(CollisionSolver2DSW::solve(a.get(), c.xform_a, Vector2(), b.get(), c.xform_b, Vector2(), ContactRecorder2D::callback, &rec), c.expected) << str(rec.contacts);
		EXPECT_EQ(CollisionSolver2DSW::solve(a.get(), c.xform_a, Vector2(), b.get(), c.xform_b, Vector2(), nullptr, nullptr), c.expected);
		EXPECT_EQ(CollisionSolver2DSW::solve(b.get(), c.xform_b, Vector2(), a.get(), c.xform_a, Vector2(), ContactRecorder2D::callback, &swapped), c.expected);
		EXPECT_EQ(CollisionSolver2DSW::solve(b.get(), c.xform_b, Vector2(), a.get(), c.xform_a, Vector2(), nullptr, nullptr), c.expected);
		EXPECT_EQ(rec.contacts.empty(), !c.expected);
		for (const ContactPair2D &p : rec.contacts) {
			EXPECT_TRUE(within(p.a, c.box_a) && within(p.b, c.box_b)) << str(rec.contacts);
		}
		for (const ContactPair2D &p : swapped.contacts) {
			EXPECT_TRUE(within(p.a, c.box_b) && within(p.b, c.box_a)) << str(swapped.contacts);
		}
	}
}

// A polygon placed by a scale of 1e-25 (a node shrunk away by halves): its
// edges, some 1e-23 long in the world, square to less than the smallest
// float. Normalised in float they stayed that short, every edge axis was
// taken for no axis and tested as (0, 1), and along it a point and a floor
// segment level with the speck, 200 px and more beside it, overlapped it:
// the pair collided. So did the same speck under the fuzzer's skewed
// placement of one column 1e12 times shorter than the other. False with
// and without contacts, in both orders.
TEST(CollisionSolver2D, AShapePlacedTooSmallToSquareKeepsItsEdgeAxes) {
	const DVector<Vector2> triangle = vec2_array({ Vector2(0, 0), Vector2(100, 0), Vector2(0, 100) });
	const Matrix32 shrunk(Vector2(1e-25f, 0), Vector2(0, 1e-25f), Vector2());
	const Matrix32 skewed(Vector2(7.47605021e-27f, 7.47605021e-27f), Vector2(1.84469032e-39f, 0), Vector2());
	const struct {
		const char *name;
		Matrix32 placement;
		ShapeSpec other;
	} cases[] = {
		{ "a point 256 px beside the speck", shrunk, { PS::SHAPE_CONVEX_POLYGON, vec2_array({ Vector2(256, 0) }) } },
		{ "a floor segment 200 px beside it", shrunk, { PS::SHAPE_SEGMENT, segment_data(Vector2(200, 0), Vector2(300, 0)) } },
		{ "a point beside a speck placed by a skew", skewed, { PS::SHAPE_CONVEX_POLYGON, vec2_array({ Vector2(256, 0) }) } },
	};
	std::unique_ptr<Shape2DSW> speck = make_shape_2d(PS::SHAPE_CONVEX_POLYGON, triangle);
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		std::unique_ptr<Shape2DSW> other = make_shape_2d(c.other.type, c.other.data);
		ContactRecorder2D rec, swapped;
		EXPECT_FALSE(CollisionSolver2DSW::solve(speck.get(), c.placement, Vector2(), other.get(), Matrix32(), Vector2(), ContactRecorder2D::callback, &rec)) << str(rec.contacts);
		EXPECT_FALSE(CollisionSolver2DSW::solve(speck.get(), c.placement, Vector2(), other.get(), Matrix32(), Vector2(), nullptr, nullptr));
		EXPECT_FALSE(CollisionSolver2DSW::solve(other.get(), Matrix32(), Vector2(), speck.get(), c.placement, Vector2(), ContactRecorder2D::callback, &swapped)) << str(swapped.contacts);
		EXPECT_FALSE(CollisionSolver2DSW::solve(other.get(), Matrix32(), Vector2(), speck.get(), c.placement, Vector2(), nullptr, nullptr));
	}
}

// A slab placed by a scale 1e8 times larger along one column than the
// other, its long faces level in the world to 1e-10 (less than a float
// tells apart in the box's depth): its face is a corner in its own space,
// the box's axis ties with the slab's normal, and the slab's far corner
// alone made a contact 149 px beyond the box. Contacts lie on both shapes,
// in both orders.
TEST(CollisionSolver2D, AScaledSlabLevelInTheWorldGivesItsFace) {
	const Matrix32 slab(Vector2(100, -1e-8f), Vector2(0, 1e-6f), Vector2());
	const ShapeSpec slabs[] = { { PS::SHAPE_RECTANGLE, Vector2(1, 1) }, { PS::SHAPE_CONVEX_POLYGON, square_ccw() } };
	const Rect2 slab_box(-100, -2e-6f, 200, 4e-6f), box_box(49, -0.5, 2, 2);
	for (const ShapeSpec &spec : slabs) {
		SCOPED_TRACE(spec.type);
		std::unique_ptr<Shape2DSW> a = make_shape_2d(spec.type, spec.data);
		std::unique_ptr<Shape2DSW> b = make_shape_2d(PS::SHAPE_RECTANGLE, Vector2(1, 1));
		expect_contacts_within(a.get(), slab, slab_box, b.get(), at(50, 0.5), box_box);
	}
}

// The other way round: a face square to the axis in the shape's own space
// that a skew (259 times more along one column than the other) lays along
// the axis in the world. The face's line made the contact, at the circle's
// point on it: 3 px beyond the end of a sliver, and beside a box whose
// corner reaches 1 px into the circle a contact of no depth. The face's
// deeper end is the support. Contacts lie on both shapes, in both orders.
TEST(CollisionSolver2D, AFaceASkewLaysAlongTheAxisGivesItsDeeperEnd) {
	const Matrix32 skewed(Vector2(259.0625f, 256), Vector2(1, 0), Vector2());
	const struct {
		const char *name;
		ShapeSpec skewed_shape;
		Vector2 circle_at;
		Rect2 circle_box, shape_box;
	} cases[] = {
		// The sliver's end runs from (1, 0) to (2, 0).
		{ "sliver", { PS::SHAPE_CONVEX_POLYGON, vec2_array({ Vector2(0, 1), Vector2(0, 2), Vector2(1.0625f, 1) }) }, Vector2(), Rect2(-5, -5, 10, 10), Rect2(1, 0, 1, 1) },
		// The box's corner at (-130.03, -128) reaches into the circle.
		{ "box", { PS::SHAPE_RECTANGLE, Vector2(0.5f, 0.5f) }, Vector2(-134, -128), Rect2(-139, -133, 10, 10), Rect2(-130.04f, -128, 1, 1) },
	};
	std::unique_ptr<Shape2DSW> circle = make_shape_2d(PS::SHAPE_CIRCLE, 5);
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		std::unique_ptr<Shape2DSW> shape = make_shape_2d(c.skewed_shape.type, c.skewed_shape.data);
		expect_contacts_within(circle.get(), at(c.circle_at.x, c.circle_at.y), c.circle_box, shape.get(), skewed, c.shape_box);
	}
}

// A long rectangle of no width in the world, lying 0.001 rad off level
// across the top of a box, under a placement whose width column is 1e38
// times shorter than its length column: turned back into the rectangle's
// own space, the box's normal points at one of its short ends, by the
// rounding of the other column alone, and the placement puts that face's
// two corners on one point. That point, the end 100 px beside the box, made
// the contact, on the line of the box's top. The rectangle's level face in
// the world is its long side. Contacts lie on both shapes, in both orders.
TEST(CollisionSolver2D, AFaceAPlacementPutsOnOnePointIsNoFace) {
	const Matrix32 thin(Vector2(-1e-41f, 1e-38f), Vector2(1, 0.001f), Vector2(0, 4.95f));
	const struct {
		const char *name;
		Vector2 extents;
	} cases[] = {
		{ "no width", Vector2(0, 100) },
		{ "a width the placement rounds away", Vector2(1e-8f, 100) },
	};
	std::unique_ptr<Shape2DSW> box = make_shape_2d(PS::SHAPE_RECTANGLE, Vector2(5, 5));
	const Rect2 box_box(-5, -5, 10, 10), thin_box(-100, 4.85f, 200, 0.2f);
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		std::unique_ptr<Shape2DSW> rect = make_shape_2d(PS::SHAPE_RECTANGLE, c.extents);
		expect_contacts_within(rect.get(), thin, thin_box, box.get(), Matrix32(), box_box);
		EXPECT_TRUE(CollisionSolver2DSW::solve(rect.get(), thin, Vector2(), box.get(), Matrix32(), Vector2(), nullptr, nullptr));
		EXPECT_TRUE(CollisionSolver2DSW::solve(box.get(), Matrix32(), Vector2(), rect.get(), thin, Vector2(), nullptr, nullptr));
	}
}

// A slender polygon with two edges within the angle that makes an edge a
// support face, one of them crossing the box along the shallowest axis,
// the other beyond the box; the first of them made the contacts, on the
// line of the box's side far from the box:
// - a corner at (240, 1000) joins its left edge (vertical, from y 1,000 up)
//   and the one from (256, -7,000) that crosses the box, 0.002 rad apart; a
//   contact lay at (256, 1000), 983 px above the box;
// - a short edge on top at x -238.996 and the long one from (-240, -8,192)
//   up to it are 2.3e-4 rad apart, near enough for both cosines with the
//   long edge's normal to round to 1; the contacts lay on the short edge,
//   254 px below the box.
// Contacts lie on both shapes, in both orders.
TEST(CollisionSolver2D, OfTwoNearlyLevelEdgesThePolygonGivesTheOneSquareToTheAxis) {
	const struct {
		const char *name;
		DVector<Vector2> sliver;
		Vector2 box_at;
		Rect2 box_box, sliver_box; // the sliver's: the crossing edge beside the box
	} cases[] = {
		{ "0.002 rad apart", vec2_array({ Vector2(240, 1000), Vector2(240, 9000), Vector2(272, 1500), Vector2(256, -7000) }), Vector2(0, 1), Rect2(-256, -15, 512, 32), Rect2(241.5, -16, 1, 34) },
		{ "2.3e-4 rad apart", vec2_array({ Vector2(-238.996094f, 526), Vector2(-238.996094f, 528), Vector2(-240, 0), Vector2(-240, -8192) }), Vector2(0, 256), Rect2(-256, 240, 512, 32), Rect2(-239.04f, 239.99f, 0.02f, 32.02f) },
	};
	std::unique_ptr<Shape2DSW> box = make_shape_2d(PS::SHAPE_RECTANGLE, Vector2(256, 16));
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		std::unique_ptr<Shape2DSW> sliver = make_shape_2d(PS::SHAPE_CONVEX_POLYGON, c.sliver);
		expect_contacts_within(box.get(), at(c.box_at.x, c.box_at.y), c.box_box, sliver.get(), Matrix32(), c.sliver_box);
	}
}

// A slender polygon placed upright whose left side passes through a point
// that lies on its line only to rounding (4e-39 off it, before the
// placement): the two edges' normals differ in their last bits. The face
// along the box's side is both of them; the first alone reached from
// y 1,312 up, away from the box, and made a contact on the line of the box's
// side 1,040 px above it. Contacts lie on both shapes, in both orders, with
// and without a margin.
TEST(CollisionSolver2D, AFaceThroughAPointOnItsLineToRoundingIsOneFace) {
	std::unique_ptr<Shape2DSW> box = make_shape_2d(PS::SHAPE_RECTANGLE, Vector2(1, 1));
	std::unique_ptr<Shape2DSW> sliver = make_shape_2d(PS::SHAPE_CONVEX_POLYGON, vec2_array({ Vector2(15.9375f, 0.0625f), Vector2(256, 0x1.600008p-128f), Vector2(1, 0), Vector2(-256, 0) }));
	const Matrix32 box_at(Vector2(-256, 0), Vector2(0, 16), Vector2(0x1.00001p-129f, 256));
	const Matrix32 sliver_at(Vector2(0, 32), Vector2(16.0625f, 256), Vector2(256, 1280));
	for (real_t margin : { 0.0f, 3.9375f }) {
		SCOPED_TRACE(margin);
		const Rect2 box_box(-256 - margin, 240 - margin, 512 + 2 * margin, 32 + 2 * margin), side(255.5f, 240 - margin, 1, 32 + 2 * margin);
		for (bool box_first : { true, false }) {
			ContactRecorder2D rec;
			Vector2 cached;
			const bool hit = box_first ? CollisionSolver2DSW::solve(box.get(), box_at, Vector2(), sliver.get(), sliver_at, Vector2(), ContactRecorder2D::callback, &rec, &cached, margin, 0)
			                           : CollisionSolver2DSW::solve(sliver.get(), sliver_at, Vector2(), box.get(), box_at, Vector2(), ContactRecorder2D::callback, &rec, &cached, 0, margin);
			EXPECT_TRUE(hit);
			EXPECT_FALSE(rec.contacts.empty());
			for (const ContactPair2D &p : rec.contacts) {
				const Vector2 on_box = box_first ? p.a : p.b, on_sliver = box_first ? p.b : p.a;
				EXPECT_TRUE(within(on_box, box_box) && within(on_sliver, side)) << (box_first ? "box first " : "sliver first ") << str(rec.contacts);
			}
		}
	}
}

TEST(CollisionSolver2D, PairsThatCannotCollideReturnFalseAndCallNothing) {
	std::unique_ptr<Shape2DSW> line = make_shape_2d(PS::SHAPE_LINE, line_data(Vector2(0, 1), 0));
	std::unique_ptr<Shape2DSW> ray = make_shape_2d(PS::SHAPE_RAY, 5);
	std::unique_ptr<Shape2DSW> concave = make_shape_2d(PS::SHAPE_CONCAVE_POLYGON, vec2_array({ Vector2(-5, 0), Vector2(5, 0) }));
	const Shape2DSW *pairs[][2] = { { line.get(), line.get() }, { line.get(), ray.get() }, { ray.get(), line.get() }, { ray.get(), ray.get() }, { concave.get(), concave.get() } };
	for (auto &p : pairs) {
		ContactRecorder2D rec;
		Vector2 cached(0.6f, 0.8f);
		EXPECT_FALSE(CollisionSolver2DSW::solve(p[0], Matrix32(), Vector2(), p[1], Matrix32(), Vector2(), ContactRecorder2D::callback, &rec, &cached));
		EXPECT_TRUE(rec.contacts.empty());
		EXPECT_EQ(cached, Vector2(0.6f, 0.8f));
	}
}

TEST(CollisionSolver2D, SeparatingAxisEntryRefusesLinesAndConcaveShapes) {
	std::unique_ptr<Shape2DSW> line = make_shape_2d(PS::SHAPE_LINE, line_data(Vector2(0, 1), 0));
	std::unique_ptr<Shape2DSW> concave = make_shape_2d(PS::SHAPE_CONCAVE_POLYGON, vec2_array({ Vector2(-5, 0), Vector2(5, 0) }));
	std::unique_ptr<Shape2DSW> circle = make_shape_2d(PS::SHAPE_CIRCLE, 1);
	struct {
		const Shape2DSW *a;
		const Shape2DSW *b;
		const char *message;
	} cases[] = {
		{ line.get(), circle.get(), "Condition ' type_A==Physics2DServer::SHAPE_LINE ' is true. returned: false" },
		{ concave.get(), circle.get(), "Condition ' p_shape_A->is_concave() ' is true. returned: false" },
		{ circle.get(), line.get(), "Condition ' type_B==Physics2DServer::SHAPE_LINE ' is true. returned: false" },
		{ circle.get(), concave.get(), "Condition ' p_shape_B->is_concave() ' is true. returned: false" },
	};
	for (auto &c : cases) {
		ErrorCapture errors;
		EXPECT_FALSE(sat_2d_calculate_penetration(c.a, Matrix32(), Vector2(), c.b, Matrix32(), Vector2(), nullptr, nullptr, false, nullptr, 0, 0));
		ASSERT_EQ(errors.count(), 1u);
		EXPECT_EQ(errors.get()[0].error, c.message);
	}
}

// One table holds a routine per pair, each reading its flags from its
// arguments. What can go wrong: a routine filed under another pair (it would
// treat the shapes as kinds they are not), or one that drops or confuses a
// flag (A's motion applied to B, one margin ignored). So every pair is
// placed around B at eight angles and three distances, where the verdict
// follows from the true shapes (Box2D's distance of the placed points, the
// round shapes with their radii) and differs between kinds; then, 0.5 apart
// along x (the segment is thin), the margins together or one alone, A's
// motion, B's motion or both bring them together, and motions away do not.
TEST(CollisionSolver2D, EveryTableHoldsEveryConvexPair) {
	const PS::ShapeType types[] = { PS::SHAPE_SEGMENT, PS::SHAPE_CIRCLE, PS::SHAPE_RECTANGLE, PS::SHAPE_CAPSULE, PS::SHAPE_CONVEX_POLYGON };
	auto make = [](PS::ShapeType t) {
		switch (t) {
			case PS::SHAPE_SEGMENT:
				return make_shape_2d(t, Rect2(Vector2(0, -1), Vector2(0, 1)));
			case PS::SHAPE_CIRCLE:
				return make_shape_2d(t, 1);
			case PS::SHAPE_RECTANGLE:
				return make_shape_2d(t, Vector2(1, 1));
			case PS::SHAPE_CAPSULE:
				return make_shape_2d(t, Vector2(1, 2));
			default:
				return make_shape_2d(t, square_ccw());
		}
	};
	auto half_width = [](PS::ShapeType t) { return t == PS::SHAPE_SEGMENT ? 0.0f : 1.0f; };
	// The shape as Box2D's distance sees it: core points and a radius.
	struct Core {
		std::vector<b2Vec2> points;
		float radius = 0;
	};
	auto core = [](PS::ShapeType t, const Matrix32 &p_xf) {
		Core c;
		std::vector<Vector2> local;
		switch (t) {
			case PS::SHAPE_SEGMENT:
				local = { Vector2(0, -1), Vector2(0, 1) };
				break;
			case PS::SHAPE_CIRCLE:
				local = { Vector2() };
				c.radius = 1;
				break;
			case PS::SHAPE_CAPSULE:
				local = { Vector2(0, -1), Vector2(0, 1) };
				c.radius = 1;
				break;
			default:
				local = { Vector2(-1, -1), Vector2(1, -1), Vector2(1, 1), Vector2(-1, 1) };
				break;
		}
		for (const Vector2 &p : local) {
			Vector2 w = p_xf.xform(p);
			c.points.push_back(b2Vec2(w.x, w.y));
		}
		return c;
	};
	auto distance = [](const Core &p_a, const Core &p_b) { return box2d_distance_2d(p_a.points, p_a.radius, p_b.points, p_b.radius); };

	for (PS::ShapeType ta : types) {
		for (PS::ShapeType tb : types) {
			SCOPED_TRACE(std::to_string(ta) + " against " + std::to_string(tb));
			std::unique_ptr<Shape2DSW> a = make(ta);
			std::unique_ptr<Shape2DSW> b = make(tb);
			int placements = 0;
			for (int k = 0; k < 8; k++) {
				for (real_t d : { 1.8f, 2.3f, 2.8f }) {
					real_t angle = k * Math_PI / 8;
					Matrix32 xa(0.3f * k, Vector2(std::cos(angle), std::sin(angle)) * d);
					Matrix32 xb(-0.2f * k, Vector2());
					float gap = distance(core(ta, xa), core(tb, xb));
					bool apart = gap > 0.01f;
					if (!apart && !(distance(core(ta, xa.translated(Vector2(0.02f, 0))), core(tb, xb)) == 0 && distance(core(ta, xa.translated(Vector2(-0.02f, 0))), core(tb, xb)) == 0 &&
					                  distance(core(ta, xa.translated(Vector2(0, 0.02f))), core(tb, xb)) == 0 && distance(core(ta, xa.translated(Vector2(0, -0.02f))), core(tb, xb)) == 0)) {
						continue; // too close to touching to call
					}
					placements++;
					EXPECT_EQ(CollisionSolver2DSW::solve(a.get(), xa, Vector2(), b.get(), xb, Vector2(), nullptr, nullptr, nullptr, 0, 0), !apart) << "angle " << k << " distance " << d;
				}
			}
			EXPECT_GE(placements, 16);
			Matrix32 xa;
			Matrix32 xb = at(half_width(ta) + half_width(tb) + 0.5f, 0);
			struct {
				const char *what;
				Vector2 motion_a, motion_b;
				real_t margin_a, margin_b;
				bool expected;
			} flags[] = {
				{ "none", Vector2(), Vector2(), 0, 0, false },
				{ "margin", Vector2(), Vector2(), 0.3f, 0.3f, true },
				{ "margin of A only", Vector2(), Vector2(), 0.6f, 0, true },
				{ "margin of B only", Vector2(), Vector2(), 0, 0.6f, true },
				{ "castA", Vector2(1, 0), Vector2(), 0, 0, true },
				{ "castB", Vector2(), Vector2(-1, 0), 0, 0, true },
				{ "castA castB", Vector2(0.3f, 0), Vector2(-0.3f, 0), 0, 0, true },
				{ "castA margin", Vector2(0.35f, 0), Vector2(), 0.1f, 0.1f, true },
				{ "castB margin", Vector2(), Vector2(-0.35f, 0), 0.1f, 0.1f, true },
				{ "castA castB margin", Vector2(0.2f, 0), Vector2(-0.2f, 0), 0.1f, 0.1f, true },
				{ "castA away", Vector2(-5, 0), Vector2(), 0, 0, false },
				{ "castB away", Vector2(), Vector2(5, 0), 0, 0, false },
				{ "both away", Vector2(-0.3f, 0), Vector2(0.3f, 0), 0, 0, false },
			};
			for (auto &f : flags) {
				SCOPED_TRACE(f.what);
				ContactRecorder2D rec;
				EXPECT_EQ(CollisionSolver2DSW::solve(a.get(), xa, f.motion_a, b.get(), xb, f.motion_b, ContactRecorder2D::callback, &rec, nullptr, f.margin_a, f.margin_b), f.expected);
				EXPECT_EQ(!rec.contacts.empty(), f.expected);
			}
		}
	}
}

// A polygon of many points against every other kind, at rest and swept,
// with and without margins and contacts: each query tests O(n) axes, so a
// range that walked every point made it O(n^2) (100,000 points: seconds a
// query); from the hull's search it is O(n log n). Each verdict is the
// plain geometric one: the round polygon (radius 50) meets a shape reaching
// to within 49 of its centre and misses one held 55 away.
TEST(CollisionSolver2D, PolygonsOfManyPointsStayNearLinear) {
	const int n = 100000;
	DVector<Vector2> round;
	round.resize(n);
	for (int i = 0; i < n; i++) {
		float a = 6.2831853f * i / n;
		round.set(i, Vector2(std::cos(a), std::sin(a)) * 50);
	}
	std::unique_ptr<Shape2DSW> big = make_shape_2d(PS::SHAPE_CONVEX_POLYGON, round);
	std::unique_ptr<Shape2DSW> big2 = make_shape_2d(PS::SHAPE_CONVEX_POLYGON, round);
	struct Other {
		const char *name;
		std::unique_ptr<Shape2DSW> shape;
		real_t reach; // from its placed centre toward the polygon
	};
	Other others[] = {
		{ "segment", make_shape_2d(PS::SHAPE_SEGMENT, segment_data(Vector2(-2, 0), Vector2(2, 0))), 2 },
		{ "circle", make_shape_2d(PS::SHAPE_CIRCLE, 2), 2 },
		{ "rectangle", make_shape_2d(PS::SHAPE_RECTANGLE, Vector2(2, 2)), 2 },
		{ "capsule", make_shape_2d(PS::SHAPE_CAPSULE, Vector2(1, 2)), 1 },
		{ "square", make_shape_2d(PS::SHAPE_CONVEX_POLYGON, vec2_array({ Vector2(-2, -2), Vector2(2, -2), Vector2(2, 2), Vector2(-2, 2) })), 2 },
		{ "round polygon", std::move(big2), 50 },
	};
	for (Other &o : others) {
		for (real_t gap : { -1.0f, 5.0f }) {
			for (int flags = 0; flags < 3; flags++) { // plain, margins, a cast that ends short of the other
				SCOPED_TRACE(std::string(o.name) + " gap " + std::to_string(gap) + " flags " + std::to_string(flags));
				Matrix32 xo = at(50 + o.reach + gap, 0);
				real_t margin = flags == 1 ? 0.5f : 0;
				Vector2 motion = flags == 2 ? Vector2(-0.5f, 0) : Vector2();
				ContactRecorder2D rec;
				bool hit = CollisionSolver2DSW::solve(big.get(), Matrix32(), Vector2(), o.shape.get(), xo, motion, ContactRecorder2D::callback, &rec, nullptr, margin, margin);
				EXPECT_EQ(hit, gap < 0);
				EXPECT_LE(rec.contacts.size(), 2u);
				EXPECT_EQ(CollisionSolver2DSW::solve(o.shape.get(), xo, motion, big.get(), Matrix32(), Vector2(), nullptr, nullptr, nullptr, margin, margin), gap < 0);
			}
		}
	}
}

// Widened by margins, two polygons have rounded corners: corner to corner
// across a diagonal gap of 1 with margins of 0.4 each they stay apart,
// which only the axis through the closest corners can tell (the widened
// squares' own axes overlap to 0.4 * 2 * sqrt(2)). Small polygons try every
// pair of corners; large ones (a square drawn with 4,000 points along its
// sides) walk their hulls; both find the same pair. 0.6 each meets.
TEST(CollisionSolver2D, MarginsRoundThePolygonsCorners) {
	DVector<Vector2> many;
	const int per_side = 1000;
	many.resize(per_side * 4);
	for (int i = 0; i < per_side; i++) {
		float t = -1 + 2.0f * i / per_side;
		many.set(i, Vector2(t, -1));
		many.set(per_side + i, Vector2(1, t));
		many.set(per_side * 2 + i, Vector2(-t, 1));
		many.set(per_side * 3 + i, Vector2(-1, -t));
	}
	std::unique_ptr<Shape2DSW> small_a = make_shape_2d(PS::SHAPE_CONVEX_POLYGON, square_ccw());
	std::unique_ptr<Shape2DSW> small_b = make_shape_2d(PS::SHAPE_CONVEX_POLYGON, square_ccw());
	std::unique_ptr<Shape2DSW> large_a = make_shape_2d(PS::SHAPE_CONVEX_POLYGON, many);
	std::unique_ptr<Shape2DSW> large_b = make_shape_2d(PS::SHAPE_CONVEX_POLYGON, many);
	const real_t d = 2 + 1 / std::sqrt(2.0f); // each axis: 2, plus the gap's share
	for (bool large : { false, true }) {
		SCOPED_TRACE(large ? "large" : "small");
		const Shape2DSW *a = large ? large_a.get() : small_a.get();
		const Shape2DSW *b = large ? large_b.get() : small_b.get();
		for (Matrix32 xb : { at(d, d), Matrix32(Vector2(-1, 0), Vector2(0, 1), Vector2(d, d)) }) { // the second mirrored
			EXPECT_FALSE(CollisionSolver2DSW::solve(a, Matrix32(), Vector2(), b, xb, Vector2(), nullptr, nullptr, nullptr, 0.4f, 0.4f));
			Vector2 cached;
			ContactRecorder2D rec;
			EXPECT_TRUE(CollisionSolver2DSW::solve(a, Matrix32(), Vector2(), b, xb, Vector2(), ContactRecorder2D::callback, &rec, &cached, 0.6f, 0.6f));
			ASSERT_EQ(rec.contacts.size(), 1u);
			EXPECT_TRUE(near(rec.contacts[0].a, Vector2(1, 1) * (1 + 0.6f / std::sqrt(2.0f)), 1e-3f)) << str(rec.contacts);
		}
	}
}

// The static line finds a scaled shape's deepest point through the
// transposed basis: a circle of radius 1 stretched to 3 along a direction
// turned 30 degrees is an ellipse reaching sqrt(3) below its centre; held
// 0.05 into the line it touches with that point. The inverse basis would
// take a point 1.13 below the centre, clear of the line.
TEST(CollisionSolver2D, TheStaticLineMeetsAScaledShapesDeepestPoint) {
	std::unique_ptr<Shape2DSW> line = make_shape_2d(PS::SHAPE_LINE, line_data(Vector2(0, 1), 0));
	std::unique_ptr<Shape2DSW> circle = make_shape_2d(PS::SHAPE_CIRCLE, 1);
	Matrix32 xf(Math_PI / 6, Vector2());
	xf.cols[0] *= 3;
	real_t reach = Vector2(xf.cols[0].y, xf.cols[1].y).length();
	EXPECT_NEAR(reach, std::sqrt(3.0f), 1e-5f);
	xf.cols[2] = Vector2(7, reach - 0.05f);
	ContactRecorder2D rec;
	ASSERT_TRUE(CollisionSolver2DSW::solve(line.get(), Matrix32(), Vector2(), circle.get(), xf, Vector2(), ContactRecorder2D::callback, &rec, nullptr));
	ASSERT_EQ(rec.contacts.size(), 1u);
	EXPECT_NEAR(rec.contacts[0].b.y, -0.05f, 1e-4f);
	EXPECT_NEAR(rec.contacts[0].a.y, 0, 1e-4f);
	EXPECT_NEAR(rec.contacts[0].a.x, rec.contacts[0].b.x, 1e-4f);
}

// Two segments with an end near 1e38 under a degenerate placement and a
// cached axis of length 1e30 (a case the fuzz target found): one projected
// range keeps a NaN end, at its lower end in one caller order and at its
// upper end in the other. Such an axis gives no verdict, so both orders
// agree.
TEST(CollisionSolver2D, OverflowedRangesGiveTheSameVerdictInBothOrders) {
	SegmentShape2DSW a, b;
	a.set_data(Rect2(Vector2(0x0p+0f, 0x1.8p-2f), Vector2(-0x1.e9fp+9f, -0x1.e9fp+9f)));
	b.set_data(Rect2(Vector2(-0x1.e9fp+9f, -0x1.e9fp+9f), Vector2(0x1.84p+3f, 0x1.fcp+125f)));
	Matrix32 xa(Vector2(0, 0), Vector2(0x1.18p+9f, 0), Vector2(0x1p+2f, 0x1.aaf8p+10f));
	Matrix32 xb(Vector2(0x1.7978p+10f, -0x1.1e88p+10f), Vector2(-0x1.1d2p+10f, -0x1.1d2p+10f), Vector2(-0x1.1eep+10f, -0x1.1d2p+10f));
	Vector2 mb(-0x1.1d2p+10f, -0x1.1d2p+10f);
	const Vector2 cached(0x1.f978p+10f, 0x1.93e594p+99f);
	Vector2 axis1 = cached, axis2 = cached;
	bool forward = CollisionSolver2DSW::solve(&a, xa, Vector2(), &b, xb, mb, nullptr, nullptr, &axis1, 0, -0x1.1d2p+10f);
	bool reversed = CollisionSolver2DSW::solve(&b, xb, mb, &a, xa, Vector2(), nullptr, nullptr, &axis2, -0x1.1d2p+10f, 0);
	EXPECT_EQ(forward, reversed);
}

TEST(CollisionSolver2D, CachedAxisIsTestedFirstAndClearedAfterContacts) {
	std::unique_ptr<Shape2DSW> a = make_shape_2d(PS::SHAPE_RECTANGLE, Vector2(1, 1));
	std::unique_ptr<Shape2DSW> b = make_shape_2d(PS::SHAPE_RECTANGLE, Vector2(1, 1));

	// Overlapping, but a cached axis that separates nothing is not enough:
	// contacts are generated and the cache is cleared.
	Vector2 cached(0, 1);
	ContactRecorder2D rec;
	EXPECT_TRUE(CollisionSolver2DSW::solve(a.get(), Matrix32(), Vector2(), b.get(), at(1.5, 0), Vector2(), ContactRecorder2D::callback, &rec, &cached));
	EXPECT_EQ(cached, Vector2());
	EXPECT_EQ(rec.contacts.size(), 2u);

	// Apart: the separating axis is written back, and the next query of the
	// pair stops at it.
	EXPECT_FALSE(CollisionSolver2DSW::solve(a.get(), Matrix32(), Vector2(), b.get(), at(3, 0), Vector2(), ContactRecorder2D::callback, &rec, &cached));
	EXPECT_EQ(cached, Vector2(1, 0));
	EXPECT_FALSE(CollisionSolver2DSW::solve(a.get(), Matrix32(), Vector2(), b.get(), at(3, 0), Vector2(), ContactRecorder2D::callback, &rec, &cached));
	EXPECT_EQ(cached, Vector2(1, 0));

	// A stale cached axis does not change the verdict of an overlap.
	Vector2 stale(S2, S2);
	EXPECT_TRUE(CollisionSolver2DSW::solve(a.get(), Matrix32(), Vector2(), b.get(), at(1.5, 1.5), Vector2(), nullptr, nullptr, &stale));
	EXPECT_EQ(stale, Vector2(S2, S2)); // no callback: left as it was

	// An axis that parts the boxes where they stand does not part them
	// swept or widened, and one too short to point anywhere is (0, 1).
	struct KeptAxis {
		const char *name;
		Vector2 cached, at_b, motion_b;
		real_t margin;
		bool expected;
		Vector2 cached_after;
	};
	const KeptAxis kept[] = {
		{ "swept into the first", Vector2(1, 0), Vector2(3, 0), Vector2(-3, 0), 0, true, Vector2() },
		{ "widened into the first", Vector2(1, 0), Vector2(2.4f, 0), Vector2(), 0.3f, true, Vector2() },
		{ "a vanishing axis, apart along y", Vector2(1e-6f, 0), Vector2(0, 3), Vector2(), 0, false, Vector2(0, 1) },
	};
	for (const KeptAxis &k : kept) {
		SCOPED_TRACE(k.name);
		Vector2 axis = k.cached;
		EXPECT_EQ(CollisionSolver2DSW::solve(a.get(), Matrix32(), Vector2(), b.get(), at(k.at_b.x, k.at_b.y), k.motion_b, ContactRecorder2D::callback, &rec, &axis, k.margin, k.margin), k.expected);
		EXPECT_EQ(axis, k.cached_after);
	}
}

// Two unswept boxes take solve's road for still boxes; the separating-axis
// entry takes the box pair routine with its casts and margins. Both give
// the same verdict, contacts and cached axis to the bit, whichever axis
// the query starts from, for motions and margins of minus zero too.
TEST(CollisionSolver2D, StillBoxesGiveTheRoutinesAnswerToTheBit) {
	std::unique_ptr<Shape2DSW> a = make_shape_2d(PS::SHAPE_RECTANGLE, Vector2(1, 0.5f));
	std::unique_ptr<Shape2DSW> b = make_shape_2d(PS::SHAPE_RECTANGLE, Vector2(0.75f, 1));
	Matrix32 turned(0.4f, Vector2(1.2f, 0.9f));
	Matrix32 scaled(Vector2(1.5f, 0.2f), Vector2(-0.1f, 0.8f), Vector2(1.1f, 0.3f));
	Matrix32 flattened(Vector2(1, 0), Vector2(0, 0), Vector2(0.5f, 0.2f));
	struct Case {
		std::string name;
		Matrix32 xform_a, xform_b;
	};
	std::vector<Case> cases = {
		{ "face on face", Matrix32(), at(1.5f, 0.25f) },
		{ "corner into a face", Matrix32(), turned },
		{ "both turned", Matrix32(-0.3f, Vector2(0.1f, -0.2f)), turned },
		{ "a scaled basis", scaled, Matrix32(0.2f, Vector2(2.0f, 0.5f)) },
		{ "a basis squeezed flat", flattened, at(0.6f, 0.9f) },
		{ "apart", Matrix32(), at(2.5f, 0.1f) },
		{ "apart and turned", Matrix32(0.7f, Vector2()), Matrix32(-0.2f, Vector2(0.3f, 2.4f)) },
	};
	// The second box turned and placed all round the first, just in: the
	// face of least depth is then either box's, along either of its axes
	// and from either side, and the contacts come from a face against a
	// corner, a face against a face, and faces nearly square to each other.
	const real_t turns_a[] = { 0, 0.5f, -2.9f };
	const real_t turns_b[] = { 0, 0.3f, 1.5707964f, -1.1f, 2.0f, 0.00001f };
	for (real_t turn_a : turns_a) {
		for (real_t turn_b : turns_b) {
			for (int k = 0; k < 16; k++) {
				const real_t phi = k * 0.3926991f;
				const Vector2 to(std::cos(phi), std::sin(phi));
				cases.push_back({ "around, turned " + std::to_string(turn_a) + " and " + std::to_string(turn_b) + ", toward " + str(to),
						Matrix32(turn_a, Vector2(0.2f, -0.1f)), Matrix32(turn_b, Vector2(0.2f, -0.1f) + to * 1.3f) });
			}
		}
	}
	const Vector2 axes[] = { Vector2(), Vector2(1, 0), Vector2(S2, S2), Vector2(1e-6f, 0) };
	for (const Case &c : cases) {
		for (const Vector2 &start : axes) {
			for (real_t zero : { 0.0f, -0.0f }) {
				SCOPED_TRACE(c.name + " from " + str(start) + (std::signbit(zero) ? ", minus zero" : ""));
				const Vector2 still(zero, zero);
				ContactRecorder2D road, routine;
				Vector2 road_axis = start, routine_axis = start;
				bool by_road = CollisionSolver2DSW::solve(a.get(), c.xform_a, still, b.get(), c.xform_b, still, ContactRecorder2D::callback, &road, &road_axis, zero, zero);
				bool by_routine = sat_2d_calculate_penetration(a.get(), c.xform_a, still, b.get(), c.xform_b, still, ContactRecorder2D::callback, &routine, false, &routine_axis, zero, zero);
				EXPECT_EQ(by_road, by_routine);
				EXPECT_EQ(memcmp(&road_axis, &routine_axis, sizeof(Vector2)), 0) << str(road_axis) << " against " << str(routine_axis);
				ASSERT_EQ(road.contacts.size(), routine.contacts.size());
				for (size_t i = 0; i < road.contacts.size(); i++) {
					EXPECT_EQ(memcmp(&road.contacts[i], &routine.contacts[i], sizeof(ContactPair2D)), 0) << i << ": " << str(road.contacts) << "against " << str(routine.contacts);
				}
			}
		}
	}
}

TEST(CollisionSolver2D, ConcaveShapeWithoutCallbackStopsAtTheFirstCollidingPart) {
	// Two parts under a circle: both report contacts with a callback.
	std::unique_ptr<Shape2DSW> concave = make_shape_2d(PS::SHAPE_CONCAVE_POLYGON, vec2_array({ Vector2(-2, 0), Vector2(0, 0), Vector2(0, 0), Vector2(2, 0) }));
	std::unique_ptr<Shape2DSW> circle = make_shape_2d(PS::SHAPE_CIRCLE, 1);
	ContactRecorder2D rec;
	EXPECT_TRUE(CollisionSolver2DSW::solve(concave.get(), Matrix32(), Vector2(), circle.get(), at(0, 0.5), Vector2(), ContactRecorder2D::callback, &rec));
	ASSERT_EQ(rec.contacts.size(), 2u);
	for (const ContactPair2D &c : rec.contacts) {
		EXPECT_TRUE(near(c.a, Vector2(0, 0))) << str(c.a); // on the concave shape, the caller's first
		EXPECT_TRUE(near(c.b, Vector2(0, -0.5))) << str(c.b);
	}
	EXPECT_TRUE(CollisionSolver2DSW::solve(concave.get(), Matrix32(), Vector2(), circle.get(), at(0, 0.5), Vector2(), nullptr, nullptr));

	// A margin reaches a part the shape itself does not touch.
	EXPECT_FALSE(CollisionSolver2DSW::solve(circle.get(), at(0, 1.2f), Vector2(), concave.get(), Matrix32(), Vector2(), nullptr, nullptr));
	EXPECT_TRUE(CollisionSolver2DSW::solve(circle.get(), at(0, 1.2f), Vector2(), concave.get(), Matrix32(), Vector2(), nullptr, nullptr, nullptr, 0.3f, 0));

	// A flattened concave shape has no frame to cull in.
	EXPECT_FALSE(CollisionSolver2DSW::solve(circle.get(), at(0, 0.5), Vector2(), concave.get(), Matrix32(Vector2(), Vector2(0, 1), Vector2()), Vector2(), nullptr, nullptr));
}

TEST(CollisionSolver2D, NonFiniteOrEmptyInputCollidesWithNothing) {
	std::unique_ptr<Shape2DSW> circle = make_shape_2d(PS::SHAPE_CIRCLE, 1);
	std::unique_ptr<Shape2DSW> empty_polygon = make_shape_2d(PS::SHAPE_CONVEX_POLYGON);
	std::unique_ptr<Shape2DSW> empty_concave = make_shape_2d(PS::SHAPE_CONCAVE_POLYGON);
	std::unique_ptr<Shape2DSW> line = make_shape_2d(PS::SHAPE_LINE, line_data(Vector2(0, 1), 10));
	const real_t nan = NAN;
	const real_t inf = INFINITY;

	EXPECT_FALSE(CollisionSolver2DSW::solve(circle.get(), at(nan, 0), Vector2(), circle.get(), Matrix32(), Vector2(), nullptr, nullptr));
	EXPECT_FALSE(CollisionSolver2DSW::solve(circle.get(), Matrix32(), Vector2(inf, 0), circle.get(), Matrix32(), Vector2(), nullptr, nullptr));
	EXPECT_FALSE(CollisionSolver2DSW::solve(circle.get(), Matrix32(), Vector2(), circle.get(), Matrix32(), Vector2(), nullptr, nullptr, nullptr, nan, 0));
	EXPECT_FALSE(CollisionSolver2DSW::solve(circle.get(), Matrix32(), Vector2(), empty_polygon.get(), Matrix32(), Vector2(), nullptr, nullptr));
	// An empty concave shape has no support that a line could meet.
	EXPECT_FALSE(CollisionSolver2DSW::solve(line.get(), Matrix32(), Vector2(), empty_concave.get(), Matrix32(), Vector2(), nullptr, nullptr));
	EXPECT_FALSE(CollisionSolver2DSW::solve(circle.get(), Matrix32(), Vector2(), empty_concave.get(), Matrix32(), Vector2(), nullptr, nullptr));

	// With contacts wanted the pairs with a circle try their closest
	// feature before anything else is checked: it must turn these down too,
	// in both caller orders, and report nothing.
	std::unique_ptr<Shape2DSW> others[] = {
		make_shape_2d(PS::SHAPE_CIRCLE, 1),
		make_shape_2d(PS::SHAPE_SEGMENT, segment_data(Vector2(-1, 0), Vector2(1, 0))),
		make_shape_2d(PS::SHAPE_RECTANGLE, Vector2(1, 1)),
		make_shape_2d(PS::SHAPE_CONVEX_POLYGON, vec2_array({ Vector2(-1, -1), Vector2(1, -1), Vector2(0, 1) })),
		std::move(empty_polygon),
	};
	const Matrix32 placements[] = {
		at(nan, 0),
		at(0, inf),
		Matrix32(Vector2(nan, 0), Vector2(0, 1), Vector2()),
		Matrix32(Vector2(1, 0), Vector2(0, inf), Vector2()),
	};
	for (const std::unique_ptr<Shape2DSW> &other : others) {
		for (const Matrix32 &bad : placements) {
			for (bool bad_circle : { true, false }) {
				const Matrix32 &xc = bad_circle ? bad : Matrix32();
				const Matrix32 &xo = bad_circle ? Matrix32() : bad;
				ContactRecorder2D rec;
				Vector2 axis;
				SCOPED_TRACE(std::string("type ") + std::to_string(other->get_type()) + (bad_circle ? ", the circle's placement" : ", the other's placement"));
				EXPECT_FALSE(CollisionSolver2DSW::solve(circle.get(), xc, Vector2(), other.get(), xo, Vector2(), ContactRecorder2D::callback, &rec, &axis));
				EXPECT_FALSE(CollisionSolver2DSW::solve(other.get(), xo, Vector2(), circle.get(), xc, Vector2(), ContactRecorder2D::callback, &rec));
				EXPECT_TRUE(rec.contacts.empty());
			}
		}
		ContactRecorder2D rec;
		EXPECT_EQ(other->get_type() != PS::SHAPE_CONVEX_POLYGON || static_cast<ConvexPolygonShape2DSW *>(other.get())->get_point_count() > 0,
		          CollisionSolver2DSW::solve(circle.get(), Matrix32(), Vector2(), other.get(), Matrix32(), Vector2(), ContactRecorder2D::callback, &rec));
	}
}

// The generators on hand-made support sets; the collector's normal points
// from the second set's shape toward the first's.
TEST(CollisionSolver2D, ContactGeneratorsPairSupportPoints) {
	struct Case {
		const char *name;
		std::vector<Vector2> a, b;
		Vector2 normal;
		std::vector<ContactPair2D> expected;
	} cases[] = {
		{ "point/point", { Vector2(1, 1) }, { Vector2(2, 2) }, Vector2(0, 1), { { Vector2(1, 1), Vector2(2, 2) } } },
		{ "point/edge: the foot is not clamped to the edge", { Vector2(5, 0) }, { Vector2(0, 1), Vector2(1, 1) }, Vector2(0, -1), { { Vector2(5, 0), Vector2(5, 1) } } },
		{ "edge/point is exchanged and reported in the caller's order", { Vector2(0, 1), Vector2(1, 1) }, { Vector2(0.5, 0) }, Vector2(0, 1), { { Vector2(0.5, 1), Vector2(0.5, 0) } } },
		{ "edge/edge, B inside A: B's ends in list order", { Vector2(-2, 0), Vector2(2, 0) }, { Vector2(1, 0.5), Vector2(-1, 0.5) }, Vector2(0, 1), { { Vector2(1, 0), Vector2(1, 0.5) }, { Vector2(-1, 0), Vector2(-1, 0.5) } } },
		{ "edge/edge, overlapping spans: both ends inside the overlap whatever the winding", { Vector2(1, 0), Vector2(-1, 0) }, { Vector2(2, 0.5), Vector2(0, 0.5) }, Vector2(0, 1), { { Vector2(0, 0), Vector2(0, 0.5) }, { Vector2(1, 0), Vector2(1, 0.5) } } },
		{ "edge/edge, A inside B: A's ends in list order", { Vector2(1, 0), Vector2(-1, 0) }, { Vector2(-2, 0.5), Vector2(2, 0.5) }, Vector2(0, 1), { { Vector2(1, 0), Vector2(1, 0.5) }, { Vector2(-1, 0), Vector2(-1, 0.5) } } },
		{ "edge/edge, overlapping spans the other way: A's lower end, then B's upper end", { Vector2(0, 0), Vector2(2, 0) }, { Vector2(1, 0.5), Vector2(-1, 0.5) }, Vector2(0, 1), { { Vector2(0, 0), Vector2(0, 0.5) }, { Vector2(1, 0), Vector2(1, 0.5) } } },
		{ "edge/edge touching: nothing reported", { Vector2(-1, 0), Vector2(1, 0) }, { Vector2(-1, 0), Vector2(1, 0) }, Vector2(0, 1), {} },
		// Two capsules of no height side by side give two supports each at
		// one place.
		{ "edge/edge, both edges one point: the two points", { Vector2(1, 0), Vector2(1, 0) }, { Vector2(0.5, 0), Vector2(0.5, 0) }, Vector2(-1, 0), { { Vector2(1, 0), Vector2(0.5, 0) }, { Vector2(1, 0), Vector2(0.5, 0) } } },
		{ "edge/edge, an edge too short to have a direction is its point", { Vector2(1.1875, 3.5e-28), Vector2(1.1875, -3.5e-28) }, { Vector2(768.5, 0), Vector2(768.5, 0) }, Vector2(1, 0), { { Vector2(1.1875, 0), Vector2(768.5, 0) }, { Vector2(1.1875, 0), Vector2(768.5, 0) } } },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		ContactRecorder2D rec;
		_CollectorCallback2D collector;
		collector.contact_callback = ContactRecorder2D::callback;
		collector.user_data = &rec;
		collector.collision_normal = c.normal;
		_generate_contacts_from_supports(c.a.data(), (int)c.a.size(), c.b.data(), (int)c.b.size(), &collector);
		ASSERT_EQ(rec.contacts.size(), c.expected.size()) << str(rec.contacts);
		for (size_t i = 0; i < c.expected.size(); i++) {
			EXPECT_TRUE(near(rec.contacts[i].a, c.expected[i].a) && near(rec.contacts[i].b, c.expected[i].b)) << str(rec.contacts);
		}
	}

	ErrorCapture errors;
	_CollectorCallback2D collector;
	collector.contact_callback = ContactRecorder2D::callback;
	Vector2 none[2];
	_generate_contacts_from_supports(none, 0, none, 1, &collector);
	ASSERT_EQ(errors.count(), 1u);
	EXPECT_EQ(errors.get()[0].error, "Condition ' p_point_count_A < 1 ' is true.");
}

TEST(CollisionSolver2D, SweptSupportsFollowTheCast) {
	std::unique_ptr<Shape2DSW> circle = make_shape_2d(PS::SHAPE_CIRCLE, 1);
	std::unique_ptr<Shape2DSW> rect = make_shape_2d(PS::SHAPE_RECTANGLE, Vector2(1, 1));
	struct {
		const char *name;
		const Shape2DSW *shape;
		Vector2 cast, normal;
		std::vector<Vector2> expected;
	} cases[] = {
		{ "a point moved by a cast along the normal", circle.get(), Vector2(3, 0), Vector2(1, 0), { Vector2(4, 0) } },
		{ "a point left by a cast against the normal", circle.get(), Vector2(-3, 0), Vector2(1, 0), { Vector2(1, 0) } },
		{ "a point swept square to the normal becomes an edge", circle.get(), Vector2(0, 2), Vector2(1, 0), { Vector2(1, 0), Vector2(1, 2) } },
		{ "a zero cast counts as square", circle.get(), Vector2(), Vector2(1, 0), { Vector2(1, 0), Vector2(1, 0) } },
		{ "an edge lengthened at the end ahead", rect.get(), Vector2(0, 2), Vector2(1, 0), { Vector2(1, 3), Vector2(1, -1) } },
		{ "an edge lengthened at its first end", rect.get(), Vector2(0, -2), Vector2(1, 0), { Vector2(1, 1), Vector2(1, -3) } },
		{ "an edge moved along the normal", rect.get(), Vector2(2, 0), Vector2(1, 0), { Vector2(3, 1), Vector2(3, -1) } },
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.name);
		Vector2 pts[2];
		int count = 0;
		c.shape->get_supports_transformed_cast(c.cast, c.normal, Matrix32(), pts, count);
		ASSERT_EQ(count, (int)c.expected.size());
		for (int i = 0; i < count; i++) {
			EXPECT_TRUE(near(pts[i], c.expected[i])) << str(pts[i]);
		}
	}
}

// Sweeps p_mover (turned by p_mover_angle) along 16 rays out of p_other's
// origin, finds the last hit of each by halving, and compares at a few float
// steps around it, at three depths inside it and at three places beyond
// it, the verdict-only query (with
// an empty cached axis, and with none) against the query that reports
// contacts, in both caller orders: a verdict-only answer taken from a sure
// bound must be the routine's, and write back the same separating axis.
static void expect_verdicts_match_contact_queries(const std::string &p_name, const Shape2DSW *p_mover, real_t p_mover_angle, const Shape2DSW *p_other, const Matrix32 &p_other_xform, real_t p_margin = 0) {
	for (int ray = 0; ray < 16; ray++) {
		float angle = ray * 0.3927f + 0.1f;
		Vector2 dir(std::cos(angle), std::sin(angle));
		Matrix32 xm(p_mover_angle, Vector2());
		auto place = [&](float p_t) {
			xm.cols[2] = p_other_xform.cols[2] + dir * p_t;
		};
		float lo = 0, hi = 8;
		for (int i = 0; i < 40; i++) {
			float mid = (lo + hi) * 0.5f;
			place(mid);
			ContactRecorder2D rec;
			(CollisionSolver2DSW::solve(p_mover, xm, Vector2(), p_other, p_other_xform, Vector2(), ContactRecorder2D::callback, &rec, nullptr, p_margin, p_margin) ? lo : hi) = mid;
		}
		std::vector<float> places = { lo * 0.25f, lo * 0.5f, lo * 0.75f, lo + 0.05f, lo * 1.5f + 0.2f, lo * 2 + 1 };
		float t = lo;
		for (int i = 0; i < 4; i++) {
			t = std::nextafter(t, 0.0f);
		}
		for (int step = 0; step < 9; step++, t = std::nextafter(t, 100.0f)) {
			places.push_back(t);
		}
		for (size_t at = 0; at < places.size(); at++) {
			place(places[at]);
			for (bool swap : { false, true }) {
				const Shape2DSW *a = swap ? p_other : p_mover;
				const Shape2DSW *b = swap ? p_mover : p_other;
				const Matrix32 &xa = swap ? p_other_xform : xm;
				const Matrix32 &xb = swap ? xm : p_other_xform;
				ContactRecorder2D rec;
				Vector2 axis_full, axis_verdict;
				bool full = CollisionSolver2DSW::solve(a, xa, Vector2(), b, xb, Vector2(), ContactRecorder2D::callback, &rec, &axis_full, p_margin, p_margin);
				bool verdict = CollisionSolver2DSW::solve(a, xa, Vector2(), b, xb, Vector2(), nullptr, nullptr, &axis_verdict, p_margin, p_margin);
				bool bare = CollisionSolver2DSW::solve(a, xa, Vector2(), b, xb, Vector2(), nullptr, nullptr, nullptr, p_margin, p_margin);
				SCOPED_TRACE(p_name + " ray " + std::to_string(ray) + " place " + std::to_string(at) + (swap ? " swapped" : ""));
				EXPECT_EQ(full, verdict);
				EXPECT_EQ(full, bare);
				if (!full) {
					EXPECT_EQ(axis_full, axis_verdict);
				}
			}
		}
	}
}

// A query without a contact callback may answer a circle pair from the
// distance alone when the answer is sure; near touching it must still give the
// verdict, and the separating axis written back, of the routine that reports
// contacts.
TEST(CollisionSolver2D, VerdictOnlyCircleQueriesAgreeWithContactQueriesAtTouching) {
	struct Case {
		const char *name;
		PS::ShapeType type;
		Variant data;
		Matrix32 xform;
		real_t circle_angle;
	};
	const std::vector<Case> cases = {
		{ "circle", PS::SHAPE_CIRCLE, 0.75f, Matrix32(0.4f, Vector2(0.3f, -0.2f)), 0.0f },
		{ "scaled circle", PS::SHAPE_CIRCLE, 0.75f, Matrix32(Vector2(1.5f, 0), Vector2(0, 0.5f), Vector2()), 1.1f },
		{ "segment", PS::SHAPE_SEGMENT, segment_data(Vector2(-1, 0.2f), Vector2(0.8f, -0.4f)), Matrix32(0.7f, Vector2(1, 2)), 0.0f },
		{ "rectangle", PS::SHAPE_RECTANGLE, Vector2(1, 0.5f), Matrix32(0.3f, Vector2(-2, 1)), 2.0f },
		{ "skewed rectangle", PS::SHAPE_RECTANGLE, Vector2(1, 0.5f), Matrix32(Vector2(1, 0.3f), Vector2(0.2f, 1), Vector2()), 0.0f },
		{ "capsule", PS::SHAPE_CAPSULE, Vector2(0.4f, 1.5f), Matrix32(-0.9f, Vector2(0.5f, 0.5f)), 0.5f },
		{ "polygon", PS::SHAPE_CONVEX_POLYGON, square_ccw(), Matrix32(0.2f, Vector2(3, -1)), 0.0f },
		{ "scaled polygon", PS::SHAPE_CONVEX_POLYGON, square_ccw(), Matrix32(Vector2(2, 0), Vector2(0, 0.5f), Vector2()), 0.3f },
	};
	std::unique_ptr<Shape2DSW> circle = make_shape_2d(PS::SHAPE_CIRCLE, 0.5f);
	for (const Case &c : cases) {
		std::unique_ptr<Shape2DSW> other = make_shape_2d(c.type, c.data);
		expect_verdicts_match_contact_queries(c.name, circle.get(), c.circle_angle, other.get(), c.xform);
	}
}

// A query without a contact callback may answer a capsule pair from the
// distance between the capsule's core and the other shape against the radii
// and margins; near touching, and where the routine's first axes separate
// the shapes (whose axis is then written back), it must give the routine's
// verdict and axis. The capsule is turned so that its ends, its sides and
// the other shape's corners and edges all meet along the rays.
TEST(CollisionSolver2D, VerdictOnlyCapsuleQueriesAgreeWithContactQueries) {
	struct Case {
		const char *name;
		ShapeSpec other;
		Matrix32 xform;
		real_t capsule_angle;
		Variant capsule; // radius, height
		real_t margin;
	};
	const Matrix32 skewed(Vector2(1, 0.3f), Vector2(0.2f, 1), Vector2(0.5f, -0.5f));
	const Matrix32 scaled(Vector2(1.5f, 0), Vector2(0, 0.6f), Vector2(-1, 0));
	const Vector2 capsule(0.4f, 1.2f);
	const std::vector<Case> cases = {
		{ "segment", { PS::SHAPE_SEGMENT, segment_data(Vector2(-1, 0.2f), Vector2(0.8f, -0.4f)) }, Matrix32(0.7f, Vector2(1, 2)), 0.3f, capsule, 0 },
		{ "segment with margins", { PS::SHAPE_SEGMENT, segment_data(Vector2(-1, 0.2f), Vector2(0.8f, -0.4f)) }, Matrix32(0.7f, Vector2(1, 2)), 1.9f, capsule, 0.15f },
		{ "a point of a segment", { PS::SHAPE_SEGMENT, segment_data(Vector2(0.3f, 0.3f), Vector2(0.3f, 0.3f)) }, Matrix32(), 0.6f, capsule, 0 },
		{ "rectangle", { PS::SHAPE_RECTANGLE, Vector2(1, 0.5f) }, Matrix32(0.3f, Vector2(-2, 1)), 2.0f, capsule, 0 },
		{ "rectangle with margins", { PS::SHAPE_RECTANGLE, Vector2(1, 0.5f) }, Matrix32(-0.5f, Vector2()), 0.8f, capsule, 0.2f },
		// Off a corner, across the diagonal: the box's axes overlap and the
		// capsule's normal parts them.
		{ "capsule across a square's corner", { PS::SHAPE_RECTANGLE, Vector2(1, 1) }, Matrix32(), -0.7853982f, Vector2(0.5f, 1), 0 },
		{ "skewed rectangle", { PS::SHAPE_RECTANGLE, Vector2(1, 0.5f) }, skewed, 0.4f, capsule, 0 },
		{ "capsule", { PS::SHAPE_CAPSULE, Vector2(0.3f, 0.9f) }, Matrix32(-0.9f, Vector2(0.5f, 0.5f)), 0.5f, capsule, 0 },
		{ "capsules of no height", { PS::SHAPE_CAPSULE, Vector2(0.3f, 0) }, Matrix32(1.3f, Vector2()), 0.2f, Vector2(0.5f, 0), 0 },
		{ "capsule with margins", { PS::SHAPE_CAPSULE, Vector2(0.3f, 0.9f) }, Matrix32(2.5f, Vector2(0.5f, 0.5f)), 1.1f, capsule, 0.1f },
		{ "scaled capsule", { PS::SHAPE_CAPSULE, Vector2(0.3f, 0.9f) }, scaled, 0.5f, capsule, 0 },
		{ "polygon", { PS::SHAPE_CONVEX_POLYGON, square_ccw() }, Matrix32(0.2f, Vector2(3, -1)), 0.9f, capsule, 0 },
		{ "clockwise polygon with margins", { PS::SHAPE_CONVEX_POLYGON, vec2_array({ Vector2(-1, 1), Vector2(1, 1), Vector2(1.2f, -0.3f), Vector2(0, -1) }) }, Matrix32(-1.2f, Vector2(0.5f, 0)), 2.4f, capsule, 0.25f },
		{ "scaled polygon", { PS::SHAPE_CONVEX_POLYGON, square_ccw() }, scaled, 0.3f, capsule, 0 },
		{ "star-ordered polygon", { PS::SHAPE_CONVEX_POLYGON, vec2_array({ Vector2(1, 0), Vector2(-0.81f, 0.59f), Vector2(0.31f, -0.95f), Vector2(0.31f, 0.95f), Vector2(-0.81f, -0.59f) }) }, Matrix32(0.4f, Vector2()), 1.5f, capsule, 0 },
		{ "polygon and a capsule of no height", { PS::SHAPE_CONVEX_POLYGON, square_ccw() }, Matrix32(0.6f, Vector2()), 0.0f, Vector2(0.5f, 0), 0 },
	};
	for (const Case &c : cases) {
		std::unique_ptr<Shape2DSW> mover = make_shape_2d(PS::SHAPE_CAPSULE, c.capsule);
		std::unique_ptr<Shape2DSW> other = make_shape_2d(c.other.type, c.other.data);
		expect_verdicts_match_contact_queries(c.name, mover.get(), c.capsule_angle, other.get(), c.xform, c.margin);
	}
}

// Two polygons, or a segment and a polygon, without a contact callback may be
// answered as colliding from a vertex or an end of one lying deep inside the
// other's hull. The points need not be in convex order: star-ordered outlines
// (whose edges cross inside the hull) must give the routine's verdict too.
TEST(CollisionSolver2D, VerdictOnlyPolygonQueriesAgreeWithContactQueries) {
	auto ring = [](int p_count, int p_step, real_t p_radius, const Vector2 &p_offset) {
		DVector<Vector2> pts;
		pts.resize(p_count);
		for (int i = 0; i < p_count; i++) {
			float a = 6.2831853f * float((i * p_step) % p_count) / p_count + 0.3f;
			pts.set(i, p_offset + Vector2(std::cos(a), std::sin(a)) * p_radius);
		}
		return pts;
	};
	struct Case {
		const char *name;
		ShapeSpec mover;
		real_t mover_angle;
		Variant other;
		Matrix32 xform;
	};
	const std::vector<Case> cases = {
		{ "octagons", { PS::SHAPE_CONVEX_POLYGON, ring(8, 1, 1, Vector2()) }, 0.3f, ring(8, 1, 0.7f, Vector2()), Matrix32(0.1f, Vector2(1, -2)) },
		{ "octagon into an eight-point star", { PS::SHAPE_CONVEX_POLYGON, ring(8, 1, 0.5f, Vector2(0.2f, 0)) }, 1.0f, ring(8, 3, 1.2f, Vector2()), Matrix32(-0.4f, Vector2(0.5f, 0.5f)) },
		{ "five-point star into a hexagon", { PS::SHAPE_CONVEX_POLYGON, ring(5, 2, 1, Vector2(0, 0.3f)) }, 0.0f, ring(6, 1, 1, Vector2()), Matrix32(0.7f, Vector2()) },
		{ "skewed octagons", { PS::SHAPE_CONVEX_POLYGON, ring(8, 1, 1, Vector2()) }, 2.0f, ring(9, 1, 0.6f, Vector2(0.1f, 0)), Matrix32(Vector2(1.5f, 0.3f), Vector2(-0.2f, 0.6f), Vector2(-1, 0)) },
		{ "clockwise twelve-gon and a long sliver", { PS::SHAPE_CONVEX_POLYGON, ring(12, 11, 0.8f, Vector2()) }, 0.5f, vec2_array({ Vector2(-2, -0.05f), Vector2(2, -0.05f), Vector2(2, 0.05f), Vector2(-2, 0.05f), Vector2(0, 0.05f) }), Matrix32(0.2f, Vector2()) },
		// Still a rotation to the solver (its squared length 1 + 7e-7): a
		// vertex is judged in the stored points' frame, where distances
		// differ from the placed ones by that much.
		{ "octagons under a rotation a little long", { PS::SHAPE_CONVEX_POLYGON, ring(8, 1, 1, Vector2()) }, 0.3f, ring(8, 1, 0.7f, Vector2()), Matrix32(Vector2(0.995004177f, 0.0998334214f) * 1.0000004f, Vector2(-0.0998334214f, 0.995004177f) * 1.0000004f, Vector2(1, -2)) },
		// A segment end inside the polygon; under a skewed placement the
		// routine alone answers.
		{ "segment into an octagon", { PS::SHAPE_SEGMENT, segment_data(Vector2(-0.4f, 0.1f), Vector2(0.9f, -0.3f)) }, 0.6f, ring(8, 1, 0.9f, Vector2()), Matrix32(-0.3f, Vector2(0.2f, 0.4f)) },
		{ "segment into an eight-point star", { PS::SHAPE_SEGMENT, segment_data(Vector2(0, 0), Vector2(1.1f, 0.2f)) }, 2.2f, ring(8, 3, 1.2f, Vector2()), Matrix32(0.5f, Vector2()) },
		{ "segment into a skewed octagon", { PS::SHAPE_SEGMENT, segment_data(Vector2(-0.4f, 0.1f), Vector2(0.9f, -0.3f)) }, 0.6f, ring(8, 1, 0.9f, Vector2()), Matrix32(Vector2(1.5f, 0.3f), Vector2(-0.2f, 0.6f), Vector2(-1, 0)) },
	};
	for (const Case &c : cases) {
		std::unique_ptr<Shape2DSW> mover = make_shape_2d(c.mover.type, c.mover.data);
		std::unique_ptr<Shape2DSW> other = make_shape_2d(PS::SHAPE_CONVEX_POLYGON, c.other);
		expect_verdicts_match_contact_queries(c.name, mover.get(), c.mover_angle, other.get(), c.xform);
	}
}

// A concave polygon's parts are segments made for the query. The
// verdict-only roads take the bounds of a shape as the reach of its numbers
// and give up where rounding could decide; a part must carry its segment's
// bounds, or one whose ends lie beyond every float square (normalising its
// normal overflows to zero, which the routine tests as (0, 1)) is answered
// from exact arithmetic the routine does not follow. Each convex shape lies far
// from the line of such a part (about 832 units above it); a capsule, a
// circle and a polygon take the three kinds of verdict-only road.
TEST(CollisionSolver2D, VerdictOnlyQueriesOnConcavePartsAgreeWithContactQueries) {
	struct Case {
		const char *name;
		ShapeSpec shape;
		real_t margin;
	};
	const std::vector<Case> cases = {
		{ "capsule with a margin", { PS::SHAPE_CAPSULE, Vector2(0.5625f, 14) }, 16 },
		{ "circle", { PS::SHAPE_CIRCLE, 8 }, 0 },
		{ "polygon", { PS::SHAPE_CONVEX_POLYGON, square_ccw() }, 0 },
	};
	std::unique_ptr<Shape2DSW> concave = make_shape_2d(PS::SHAPE_CONCAVE_POLYGON, vec2_array({ Vector2(1595, 4), Vector2(-3.3778808e22f, -1265.75f) }));
	// A placement of determinant -1 that stretches x: the part runs along
	// (256, 1) and passes through (0, -0.02).
	const Matrix32 xform_concave(Vector2(256, 1), Vector2(1, 0), Vector2());
	for (const Case &c : cases) {
		std::unique_ptr<Shape2DSW> shape = make_shape_2d(c.shape.type, c.shape.data);
		for (bool swap : { false, true }) {
			const Shape2DSW *a = swap ? concave.get() : shape.get();
			const Shape2DSW *b = swap ? shape.get() : concave.get();
			const Matrix32 &xa = swap ? xform_concave : at(0, 832.0625f);
			const Matrix32 &xb = swap ? at(0, 832.0625f) : xform_concave;
			SCOPED_TRACE(std::string(c.name) + (swap ? " swapped" : ""));
			ContactRecorder2D rec;
			Vector2 axis_full, axis_verdict;
			bool full = CollisionSolver2DSW::solve(a, xa, Vector2(), b, xb, Vector2(), ContactRecorder2D::callback, &rec, &axis_full, c.margin, c.margin);
			bool verdict = CollisionSolver2DSW::solve(a, xa, Vector2(), b, xb, Vector2(), nullptr, nullptr, &axis_verdict, c.margin, c.margin);
			bool bare = CollisionSolver2DSW::solve(a, xa, Vector2(), b, xb, Vector2(), nullptr, nullptr, nullptr, c.margin, c.margin);
			EXPECT_EQ(full, verdict);
			EXPECT_EQ(full, bare);
			if (!full) {
				EXPECT_EQ(axis_full, axis_verdict);
			}
		}
	}
}

// Contacts with a circle come from the feature of the other shape closest to
// its centre when nothing asks for the axes in turn; a cached axis that does
// not separate the shapes sends the same query through every axis. Where the
// axes include the one of least depth (a circle and a shape placed by a
// rotation) both must give the same verdict, the same separating axis
// written back and the same contacts on each side of every region border
// (an edge's normal, a corner's or an end's axis, a centre inside), in both
// caller orders; at a border the two may take either side's axis, which
// moves the points by far less than 1e-3. A scaled circle (an ellipse) keeps
// its contact point on its own outline.
// A placement with a zero column squeezes a shape into a line: this segment
// is laid along x = 0 from y = 15.9375 to 36.9375. Its two ends, an edge
// facing the circle in the segment's own space, then lie along the
// contact's normal, and the circle's contact on it must still be a point
// of what is left of it, not the foot on the line through both ends.
TEST(CollisionSolver2D, ACircleTouchesASegmentSqueezedIntoALineOnIt) {
	std::unique_ptr<Shape2DSW> circle = make_shape_2d(PS::SHAPE_CIRCLE, 64);
	std::unique_ptr<Shape2DSW> segment = make_shape_2d(PS::SHAPE_SEGMENT, segment_data(Vector2(0, 0.1875f), Vector2(1248, 0)));
	Matrix32 squeezed;
	squeezed.cols[0] = Vector2(0, 0);
	squeezed.cols[1] = Vector2(0, 112);
	squeezed.cols[2] = Vector2(0, 15.9375f);
	expect_contacts_within(circle.get(), Matrix32(0, Vector2(1.5f, 0.0625f)), Rect2(-62.5f, -63.9375f, 128, 128), segment.get(), squeezed, Rect2(0, 15.9375f, 0, 21));
}

// A centre beyond a corner by less than a float's square can hold (here
// 1.5e-33 px) gives no axis toward the corner: the offset does not
// normalise. The contact search by the closest feature took the vertical
// in its place, saw a depth of 1 along it and reported a contact at the
// sliver's far corner, while the same query without contacts found the
// gap. Both now leave such a pair to the axes.
// Slivers beside a circle at the origin, apart from it: the contacts by the
// closest feature must leave them to the axes, which find the gap.
TEST(CollisionSolver2D, ACircleBesideASliverIsLeftToTheAxes) {
	const struct {
		const char *name;
		real_t radius;
		Vector2 points[3];
		Vector2 at;
	} cases[] = {
		// A centre beyond a corner by less than a float's square: the
		// offset toward the corner does not normalise.
		{ "beyond a corner by less than a float's square", 0, { Vector2(0, 0), Vector2(0x1.bffffep-31f, -0x1.d61p+10f), Vector2(0, 1) }, Vector2(0x1.8p-110f, 0) },
		// Two edges at an angle the rounding cannot tell apart: the edge of
		// greatest separation is the one whose end the centre has passed,
		// while the outline runs on beside the centre.
		{ "beside two edges the rounding cannot tell apart", 0, { Vector2(0, -0x1p+11f), Vector2(0x1.38p-143f, 0x1.08p+9f), Vector2(0, 1) }, Vector2(0x1.3c4p-6f, 0) },
		{ "the same, a round circle", 0.01f, { Vector2(0, -0x1p+11f), Vector2(0x1.38p-143f, 0x1.08p+9f), Vector2(0, 1) }, Vector2(0x1.3c4p-6f, 0) },
	};
	for (const auto &c : cases) {
		std::unique_ptr<Shape2DSW> circle = make_shape_2d(PS::SHAPE_CIRCLE, c.radius);
		std::unique_ptr<Shape2DSW> sliver = make_shape_2d(PS::SHAPE_CONVEX_POLYGON, vec2_array({ c.points[0], c.points[1], c.points[2] }));
		const Matrix32 sliver_at(0, c.at);
		for (bool sliver_first : { true, false }) {
			SCOPED_TRACE(std::string(c.name) + (sliver_first ? ", sliver first" : ", circle first"));
			const Shape2DSW *a = sliver_first ? sliver.get() : circle.get();
			const Shape2DSW *b = sliver_first ? circle.get() : sliver.get();
			const Matrix32 xa = sliver_first ? sliver_at : Matrix32();
			const Matrix32 xb = sliver_first ? Matrix32() : sliver_at;
			ContactRecorder2D rec;
			Vector2 cached;
			bool with_contacts = CollisionSolver2DSW::solve(a, xa, Vector2(), b, xb, Vector2(), ContactRecorder2D::callback, &rec, &cached);
			Vector2 quiet_cached;
			bool quiet = CollisionSolver2DSW::solve(a, xa, Vector2(), b, xb, Vector2(), nullptr, nullptr, &quiet_cached);
			EXPECT_FALSE(quiet);
			EXPECT_EQ(with_contacts, quiet) << str(rec.contacts);
		}
	}
}

TEST(CollisionSolver2D, CircleContactsByTheClosestFeatureMatchTheAxes) {
	auto ring = [](int p_count, int p_step, real_t p_radius) {
		DVector<Vector2> pts;
		pts.resize(p_count);
		for (int i = 0; i < p_count; i++) {
			float a = 6.2831853f * float((i * p_step) % p_count) / p_count + 0.3f;
			pts.set(i, Vector2(std::cos(a), std::sin(a)) * p_radius);
		}
		return pts;
	};
	struct Case {
		const char *name;
		ShapeSpec other;
		bool scaled_circle;
	};
	const std::vector<Case> cases = {
		{ "circle", { PS::SHAPE_CIRCLE, 0.7f }, false },
		{ "segment", { PS::SHAPE_SEGMENT, segment_data(Vector2(-1.2f, 0.3f), Vector2(0.9f, -0.5f)) }, false },
		{ "rectangle", { PS::SHAPE_RECTANGLE, Vector2(1, 0.4f) }, false },
		{ "capsule", { PS::SHAPE_CAPSULE, Vector2(0.4f, 1.3f) }, false },
		// Both ends' axes nearly the same: either may be the least deep.
		{ "capsule shorter than its radius", { PS::SHAPE_CAPSULE, Vector2(0.5f, 0.02f) }, false },
		{ "octagon", { PS::SHAPE_CONVEX_POLYGON, ring(8, 1, 1) }, false },
		{ "triangle", { PS::SHAPE_CONVEX_POLYGON, ring(3, 1, 1.2f) }, false },
		{ "clockwise hexagon", { PS::SHAPE_CONVEX_POLYGON, ring(6, 5, 1.1f) }, false },
		// The point behind an edge is far along the outline from it.
		{ "thin quadrilateral", { PS::SHAPE_CONVEX_POLYGON, vec2_array({ Vector2(-1.5f, -0.1f), Vector2(1.5f, -0.15f), Vector2(1.6f, 0.05f), Vector2(-1.4f, 0.12f) }) }, false },
		// Two neighbouring normals 0.005 rad apart: both pass the support
		// edge test along either, and the first one is the support.
		{ "nearly parallel neighbours", { PS::SHAPE_CONVEX_POLYGON, vec2_array({ Vector2(-1, -1), Vector2(0, -1), Vector2(1, -0.995f), Vector2(1, 1), Vector2(-1, 1) }) }, false },
		{ "scaled circle against a rectangle", { PS::SHAPE_RECTANGLE, Vector2(1, 0.4f) }, true },
		{ "scaled circle against an octagon", { PS::SHAPE_CONVEX_POLYGON, ring(8, 1, 1) }, true },
		{ "scaled circle against a capsule", { PS::SHAPE_CAPSULE, Vector2(0.4f, 1.3f) }, true },
	};
	std::mt19937 rng(2024);
	std::uniform_real_distribution<float> unit(-1, 1);
	for (const Case &c : cases) {
		std::unique_ptr<Shape2DSW> other = make_shape_2d(c.other.type, c.other.data);
		int overlaps = 0, apart = 0;
		for (int i = 0; i < 1500; i++) {
			real_t radius = 0.6f + unit(rng) * 0.4f;
			std::unique_ptr<Shape2DSW> circle = make_shape_2d(PS::SHAPE_CIRCLE, radius);
			Matrix32 xc(unit(rng) * 3.1f, Vector2(unit(rng) * 2, unit(rng) * 2));
			if (c.scaled_circle) {
				xc.cols[0] *= 1.6f;
			}
			Matrix32 xo(unit(rng) * 3.1f, Vector2(unit(rng), unit(rng)) * 0.5f);
			for (bool circle_first : { true, false }) {
				const Shape2DSW *a = circle_first ? circle.get() : other.get();
				const Shape2DSW *b = circle_first ? other.get() : circle.get();
				const Matrix32 &xa = circle_first ? xc : xo;
				const Matrix32 &xb = circle_first ? xo : xc;
				SCOPED_TRACE(std::string(c.name) + " placement " + std::to_string(i) + (circle_first ? "" : " swapped"));
				ContactRecorder2D by_feature, by_axes;
				Vector2 none, overlapping(0.6f, 0.8f);
				bool feature = CollisionSolver2DSW::solve(a, xa, Vector2(), b, xb, Vector2(), ContactRecorder2D::callback, &by_feature, &none);
				ASSERT_EQ(feature, CollisionSolver2DSW::solve(a, xa, Vector2(), b, xb, Vector2(), nullptr, nullptr));
				overlaps += feature;
				apart += !feature;
				if (c.scaled_circle) {
					Matrix32 inv = xc.affine_inverse();
					for (const ContactPair2D &p : by_feature.contacts) {
						Vector2 on_circle = circle_first ? p.a : p.b;
						EXPECT_NEAR(inv.xform(on_circle).length(), radius, 1e-4f);
					}
					continue;
				}
				bool axes = CollisionSolver2DSW::solve(a, xa, Vector2(), b, xb, Vector2(), ContactRecorder2D::callback, &by_axes, &overlapping);
				if (!axes && overlapping == Vector2(0.6f, 0.8f)) {
					continue; // the cached axis itself separates them: nothing to compare
				}
				ASSERT_EQ(feature, axes);
				ASSERT_EQ(by_feature.contacts.size(), by_axes.contacts.size()) << str(by_feature.contacts) << " / " << str(by_axes.contacts);
				for (size_t k = 0; k < by_axes.contacts.size(); k++) {
					EXPECT_TRUE(near(by_feature.contacts[k].a, by_axes.contacts[k].a, 1e-3f) && near(by_feature.contacts[k].b, by_axes.contacts[k].b, 1e-3f)) << str(by_feature.contacts) << " / " << str(by_axes.contacts);
				}
				EXPECT_EQ(none, feature ? Vector2() : overlapping) << "the separating axis written back";
			}
		}
		// Both verdicts occur often enough to reach every region.
		EXPECT_GT(overlaps, 600) << c.name;
		EXPECT_GT(apart, 600) << c.name;
	}
}
