// CollisionPolygon under a StaticBody on the recording software server: the
// run time's range forwarding, the editor's build through the decomposition
// hook (a test routine stands in for one), and the bounds.

#include "core/math/geometry.h"
#include "scene/3d/body_shape.h"
#include "scene/3d/collision_polygon.h"
#include "scene/resources/convex_polygon_shape.h"
#include "tests/scene/3d/physics_3d_nodes_test.h"
#include "tests/support/core_test_support.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

namespace {

// Two pieces: the polygon itself and its first two points with the last.
Vector<Vector<Vector2>> two_pieces(const Vector<Vector2> &p_polygon) {
	// Needs at least two points, since it reads the first two and the last without a check. The
	// unit square gives itself and (0,0), (1,0), (0,1). A triangle gives the same three points
	// twice, so both of its pieces are valid polygons.
	Vector<Vector<Vector2>> out;
	out.push_back(p_polygon);
	Vector<Vector2> tri;
	tri.push_back(p_polygon[0]);
	tri.push_back(p_polygon[1]);
	tri.push_back(p_polygon[p_polygon.size() - 1]);
	out.push_back(tri);
	return out;
}

class CollisionPolygonTest : public Physics3DNodesTest {
protected:
	// The decomposition hook is a static of Geometry, shared by every test in the process. The
	// value found at SetUp is kept here so that a test can install its own routine or null.
	Vector<Vector<Vector2>> (*saved_decompose)(const Vector<Vector2> &) = nullptr;

	// The base fixture comes first. The hook is saved before the test body can replace it, which
	// is what makes the restore in TearDown correct.
	void SetUp() override {
		Physics3DNodesTest::SetUp();
		phys3d_register_once<CollisionShape>();
		phys3d_register_once<CollisionPolygon>();
		saved_decompose = Geometry::_decompose_func;
	}
	void TearDown() override {
		Geometry::_decompose_func = saved_decompose;
		Physics3DNodesTest::TearDown();
	}
	// The basis stays identity, so two of these transforms differ only in their origin and can be
	// compared exactly.
	static Transform at(float p_x, float p_y = 0, float p_z = 0) { return Transform(Matrix3(), Vector3(p_x, p_y, p_z)); }
	static Vector<Vector2> poly(std::initializer_list<Vector2> p_points) {
		Vector<Vector2> v;
		for (const Vector2 &p : p_points) {
			v.push_back(p);
		}
		return v;
	}
	static Vector<Vector2> unit_square() { return poly({ Vector2(0, 0), Vector2(1, 0), Vector2(1, 1), Vector2(0, 1) }); }
	// A shape of another type leaves the convex reference null and the result empty, so a wrong
	// shape fails the caller's comparison instead of crashing. The copy into a std::vector lets
	// the expectations compare whole lists.
	static std::vector<Vector3> points_of(const Ref<Shape> &p_shape) {
		const Ref<ConvexPolygonShape> convex = p_shape;
		std::vector<Vector3> out;
		if (convex.is_valid()) {
			const DVector<Vector3> p = convex->get_points();
			for (int i = 0; i < p.size(); i++) {
				out.push_back(p[i]);
			}
		}
		return out;
	}
};

TEST_F(CollisionPolygonTest, AtRunTimeTheNodeStoresItsValuesAndBuildsNothing) {
	// A working routine is installed although nothing should be built: the missing shapes then
	// prove that the editor hint decides, not a missing hook.
	Geometry::_decompose_func = two_pieces;
	StaticBody *body = add<StaticBody>(root(), "Body");
	CollisionPolygon *cp = add<CollisionPolygon>(body, "Poly");
	cp->set_polygon(unit_square());
	cp->set_depth(3);
	cp->set_build_mode(CollisionPolygon::BUILD_TRIANGLES);
	cp->_add_to_collision_object(nullptr); // not building: silent
	cp->_add_to_collision_object(body);
	EXPECT_EQ(body->get_shape_count(), 0);
	// With no build the box is still the default one, from -1 to 1 on each axis, and does not
	// follow the unit square.
	EXPECT_EQ(cp->get_item_rect(), AABB(Vector3(-1, -1, -1), Vector3(2, 2, 2)));
	EXPECT_EQ(cp->get_polygon().size(), 4);
	EXPECT_EQ(cp->get_depth(), 3.0f);
	EXPECT_EQ(cp->get_build_mode(), CollisionPolygon::BUILD_TRIANGLES);
	EXPECT_EQ(cp->_get_shape_range(), Vector2(-1, -1));

	ErrorCapture errors;
	// The two valid modes are 0 and 1, so -1 and 2 are the nearest values outside on each side.
	// Both are refused with an error and the stored mode survives.
	cp->set_build_mode(-1);
	cp->set_build_mode(2);
	EXPECT_EQ(errors.texts(), (std::vector<std::string>{ "Index p_mode out of size (2).", "Index p_mode out of size (2)." }));
	EXPECT_EQ(cp->get_build_mode(), CollisionPolygon::BUILD_TRIANGLES);
}

TEST_F(CollisionPolygonTest, TheShapeRangeTruncatesTowardZero) {
	CollisionPolygon *cp = memnew(CollisionPolygon);
	const float inf = INFINITY;
	// Fractions are dropped toward zero: 2.9 becomes 2, -3.7 becomes -3 and -0.5 becomes 0, which
	// turns a negative start into a valid one. Values beyond the int range are clamped to its
	// ends. The rows share one node, so their order matters: the NaN and infinity rows expect what
	// the 1e30 row left behind.
	const struct {
		Vector2 in;
		int first, last;
	} cases[] = {
		{ Vector2(2.9f, 4.9f), 2, 4 },
		{ Vector2(-0.5f, 0.5f), 0, 0 }, // an active range
		{ Vector2(-3.7f, -1), -3, -1 },
		{ Vector2(1e30f, -1e30f), INT_MAX, INT_MIN },
		{ Vector2(std::nanf(""), 1), INT_MAX, INT_MIN }, // refused: unchanged
		{ Vector2(0, inf), INT_MAX, INT_MIN },
	};
	for (const auto &c : cases) {
		// Setting by name takes the route of a loaded scene or a script, not the direct setter.
		cp->set("shape_range", c.in);
		EXPECT_EQ(cp->get_collision_object_first_shape(), c.first) << c.in.x << "," << c.in.y;
		EXPECT_EQ(cp->get_collision_object_last_shape(), c.last) << c.in.x << "," << c.in.y;
	}
	memdelete(cp);
}

TEST_F(CollisionPolygonTest, MovingTheNodeMovesTheEntriesOfItsRange) {
	StaticBody *body = add<StaticBody>(root(), "Body");
	for (int i = 0; i < 4; i++) {
		body->add_shape(box(), at(i));
	}
	CollisionPolygon *cp = add<CollisionPolygon>(body, "Poly");
	// Both ends of a range are included: (1, 2) moves entries 1 and 2 to x = 9 and leaves 0 and 3.
	// A negative first index, or a first index above the last, moves nothing and reports nothing.
	// For (3, 5) entry 3 moves, 4 reports and 5 is never reached.
	const struct {
		Vector2 range;
		std::vector<Transform> transforms;
		size_t errors;
	} cases[] = {
		{ Vector2(1, 2), { at(0), at(9), at(9), at(3) }, 0 },
		// Past the parent's list: the first index beyond it reports, the rest
		// are not tried (a stored range of a billion entries stays cheap).
		{ Vector2(3, 5), { at(0), at(1), at(2), at(9) }, 1 },
		{ Vector2(0, 2000000000), { at(9), at(9), at(9), at(9) }, 1 },
		{ Vector2(-1, -1), { at(0), at(1), at(2), at(3) }, 0 },
		{ Vector2(3, 1), { at(0), at(1), at(2), at(3) }, 0 },
		{ Vector2(-1, 2), { at(0), at(1), at(2), at(3) }, 0 },
	};
	for (const auto &c : cases) {
		// The range is switched off before the node returns to the origin, otherwise that move
		// would write into the entries of the previous row. The four transforms are then put back
		// by hand.
		cp->_set_shape_range(Vector2(-1, -1));
		cp->set_translation(Vector3());
		for (int i = 0; i < 4; i++) {
			body->set_shape_transform(i, at(i));
		}
		cp->_set_shape_range(c.range);
		// Capturing starts after the range is stored, so the count covers the move alone.
		ErrorCapture errors;
		cp->set_translation(Vector3(9, 0, 0));
		EXPECT_EQ(errors.count(), c.errors) << c.range.x << "," << c.range.y;
		if (c.errors) {
			EXPECT_EQ(errors.texts()[0], "Index p_shape_idx out of size (shapes.size()).");
		}
		for (int i = 0; i < 4; i++) {
			EXPECT_EQ(body->get_shape_transform(i), c.transforms[i]) << c.range.x << "," << c.range.y << " shape " << i;
		}
	}
}

TEST_F(CollisionPolygonTest, InTheEditorEachPieceBecomesAPrismAfterTheSiblingsBefore) {
	// The hint is set before any node is added, so the nodes enter a tree that already counts as
	// an editor.
	tree->set_editor_hint(true);
	StaticBody *body = add<StaticBody>(root(), "Body");
	CollisionShape *before = add<CollisionShape>(body, "Before");
	// This sibling stands earlier in the child list and takes index 0, which puts the two pieces
	// at 1 and 2.
	before->set_shape(box());
	CollisionPolygon *cp = add<CollisionPolygon>(body, "Poly", Vector3(0, 0, 5));

	// No routine: nothing added, the range as it was.
	Geometry::_decompose_func = nullptr;
	// An arbitrary range that no build here could produce, so finding it again shows that the
	// failed build did not write it.
	cp->_set_shape_range(Vector2(7, 8));
	cp->set_polygon(unit_square());
	EXPECT_EQ(body->get_shape_count(), 1);
	EXPECT_EQ(cp->_get_shape_range(), Vector2(7, 8));

	Geometry::_decompose_func = two_pieces;
	const Vector<Vector2> tri = poly({ Vector2(0, 0), Vector2(2, 0), Vector2(0, 3) });
	// Each polygon point becomes two, at plus and minus half the depth. Depth 1 gives z 0.5 and
	// -0.5, depth 0 a flat prism whose pairs coincide, and depth -4 gives -2 first and then 2.
	const struct {
		float depth;
		float top; // the z of each pair's first point
	} cases[] = { { 1, 0.5f }, { 0, 0 }, { -4, -2 } };
	for (const auto &c : cases) {
		cp->set_depth(c.depth);
		cp->set_polygon(tri);
		// The count is one sibling plus two pieces in every round, so a rebuild replaces the
		// earlier pieces and does not append to them.
		ASSERT_EQ(body->get_shape_count(), 3) << c.depth;
		EXPECT_EQ(cp->_get_shape_range(), Vector2(1, 2)) << c.depth;
		EXPECT_EQ(body->get_shape_transform(1), at(0, 0, 5));
		EXPECT_FALSE(body->is_shape_set_as_trigger(1));
		EXPECT_EQ(points_of(body->get_shape(1)), (std::vector<Vector3>{ Vector3(0, 0, c.top), Vector3(0, 0, -c.top), Vector3(2, 0, c.top),
		                                                               Vector3(2, 0, -c.top), Vector3(0, 3, c.top), Vector3(0, 3, -c.top) }))
		        << c.depth;
		EXPECT_EQ(points_of(body->get_shape(2)).size(), 6u);
	}
	EXPECT_EQ(server_shapes(body).size(), 3u);

	// The polygon emptied: the build adds nothing and the range stays.
	cp->set_polygon(Vector<Vector2>());
	// Only the sibling is left, while the node still reports the range (1, 2) of its last
	// successful build.
	EXPECT_EQ(body->get_shape_count(), 1);
	EXPECT_EQ(cp->_get_shape_range(), Vector2(1, 2));

	// Not a collision object.
	ErrorCapture errors;
	// While building, a null parent is an error; at run time the same call returns quietly.
	cp->_add_to_collision_object(nullptr);
	EXPECT_EQ(errors.texts(), std::vector<std::string>{ "Condition ' !co ' is true." });
}

TEST_F(CollisionPolygonTest, TheBoundsHoldThePrismWithAMargin) {
	tree->set_editor_hint(true);
	CollisionPolygon *cp = add<CollisionPolygon>(root(), "Poly");
	// The margin is 0.3 of the size on each side. The square at depth 1 spans z -0.5 to 0.5, so it
	// starts at -0.8 with size 1.6. A single point at depth 0 has no extent and gets the default
	// box. The last row needs the one before it: -0.3 - 1.6 * 0.3 = -0.78, and the size is 1.6 *
	// 1.6 = 2.56.
	const struct {
		Vector<Vector2> polygon;
		float depth;
		AABB bounds;
	} cases[] = {
		{ poly({ Vector2(0, 0) }), 0, AABB(Vector3(-1, -1, -1), Vector3(2, 2, 2)) },
		{ unit_square(), 1, AABB(Vector3(-0.3f, -0.3f, -0.8f), Vector3(1.6f, 1.6f, 1.6f)) },
		// Empty: the previous box takes the margin again.
		{ Vector<Vector2>(), 1, AABB(Vector3(-0.3f, -0.3f, -0.8f) - Vector3(1.6f, 1.6f, 1.6f) * 0.3f, Vector3(1.6f, 1.6f, 1.6f) * 1.6f) },
	};
	for (const auto &c : cases) {
		cp->set_depth(c.depth); // not recomputed by the depth
		cp->set_polygon(c.polygon);
		const AABB got = cp->get_item_rect();
		for (int a = 0; a < 3; a++) {
			EXPECT_FLOAT_EQ(got.pos[a], c.bounds.pos[a]) << c.polygon.size() << " axis " << a;
			EXPECT_FLOAT_EQ(got.size[a], c.bounds.size[a]) << c.polygon.size() << " axis " << a;
		}
	}
}

} // namespace
