// CollisionShape2D and CollisionPolygon2D: the entries of their parent that
// they forward to at run time, the rebuilds under the editor hint, the
// polygon's shapes and stored ranges.

#include "scene/2d/collision_polygon_2d.h"
#include "scene/2d/collision_shape_2d.h"

#include "core/math/geometry.h"
#include "tests/scene/2d/physics_2d_nodes_test.h"

namespace {

typedef Physics2DNodesTest CollisionShape2DTest;

TEST_F(CollisionShape2DTest, ForwardModeSendsChangesToItsOneEntry) {
	StaticBody2D *body = add<StaticBody2D>(root(), "body");
	Ref<Shape2D> stored[3] = { box(), box(), box() };
	for (const Ref<Shape2D> &s : stored) {
		body->add_shape(s); // as restored from a scene
	}
	CollisionShape2D *node = memnew(CollisionShape2D);
	// Set before the node enters the tree. Index 2 of three entries makes a change sent to the
	// wrong entry visible in the other two.
	node->_set_update_shape_index(2);
	body->add_child(node);
	// Drops the calls made during setup, so that the log holds just what set_pos() sends.
	rec->calls.clear();

	node->set_pos(Vector2(7, 8));
	EXPECT_EQ(rec->filtered("body_set_shape_transform"), PhysLog({ "body_set_shape_transform(2,[(1,0)(0,1)(7,8)])" }));
	Ref<Shape2D> other = box();
	node->set_shape(other);
	node->set_trigger(true);
	// Shape, position and mark all landed in entry 2, and the first two entries are untouched.
	EXPECT_EQ(server_shapes(body, false), PhysLog({ sid(stored[0]) + "@(0,0)", sid(stored[1]) + "@(0,0)", sid(other) + "@(7,8)T" }));

	// Without an index nothing is forwarded.
	rec->calls.clear();
	// A negative index means the node has no entry.
	node->_set_update_shape_index(-1);
	node->set_pos(Vector2(1, 1));
	node->set_trigger(false);
	EXPECT_TRUE(rec->calls.empty());
}

TEST_F(CollisionShape2DTest, AChangedShapeRebuildsTheParentFromAllItsChildren) {
	StaticBody2D *body = add<StaticBody2D>(root(), "body");
	Ref<CircleShape2D> circle = memnew(CircleShape2D);
	Ref<Shape2D> square = box();
	CollisionShape2D *a = add<CollisionShape2D>(body, "a");
	CollisionShape2D *b = add<CollisionShape2D>(body, "b", Vector2(5, 0));
	a->set_shape(circle);
	b->set_shape(square);
	EXPECT_TRUE(server_shapes(body, false).empty()); // forward mode adds nothing

	// The rebuild goes over all children, so the square is added as well although it did not
	// change, and both nodes learn their index.
	circle->set_radius(3); // "changed"
	EXPECT_EQ(server_shapes(body, false), PhysLog({ sid(circle) + "@(0,0)", sid(square) + "@(5,0)" }));
	EXPECT_EQ(a->get_collision_object_shape_index(), 0);
	EXPECT_EQ(b->get_collision_object_shape_index(), 1);

	// The old shape no longer reaches the node.
	a->set_shape(box());
	// Emptied first, so that a rebuild still triggered by the old circle would show up as new
	// entries.
	body->clear_shapes();
	circle->set_radius(4);
	EXPECT_TRUE(server_shapes(body, false).empty());
}

TEST_F(CollisionShape2DTest, UnderTheEditorHintEveryChangeRebuilds) {
	// Switched on before any node is added, so every change below takes the rebuild path.
	tree->set_editor_hint(true);
	Area2D *area = add<Area2D>(root(), "area");
	CollisionShape2D *a = add<CollisionShape2D>(area, "a");
	Ref<Shape2D> s = box();
	a->set_shape(s);
	EXPECT_EQ(server_shapes(area, true), PhysLog({ sid(s) + "@(0,0)" }));
	// Still one entry afterwards: the rebuild replaces the list instead of appending to it.
	a->set_pos(Vector2(3, 4));
	EXPECT_EQ(server_shapes(area, true), PhysLog({ sid(s) + "@(3,4)" }));
	a->set_trigger(true);
	EXPECT_TRUE(area->is_shape_set_as_trigger(0));

	ErrorCapture errors;
	// The node passes itself as the parent. It is no collision object, so the cast gives null and
	// the call reports it.
	a->_add_to_collision_object(a);
	EXPECT_EQ(errors.texts(), PhysLog({ "Condition ' !co ' is true." }));
}

TEST_F(CollisionShape2DTest, DrawingFollowsTheShapeOnlyUnderADebugHint) {
	CollisionShape2D *node = add<CollisionShape2D>(root(), "node");
	Ref<RectangleShape2D> s = box(5);
	node->set_shape(s);
	frame();
	// With no hint the shape is not drawn and the default rectangle remains.
	EXPECT_EQ(node->get_item_rect(), Rect2(-10, -10, 20, 20));
	tree->set_debug_collisions_hint(true);
	// A changed hint is picked up on the next draw, so a redraw is requested and a frame run.
	node->update();
	frame();
	// The shape's rectangle (-5, -5, 10, 10) grown by 3.
	EXPECT_EQ(node->get_item_rect(), Rect2(-8, -8, 16, 16));
}

typedef Physics2DNodesTest CollisionPolygon2DTest;

Vector<Vector2> polygon_of(std::initializer_list<Vector2> p_points) {
	Vector<Vector2> out;
	for (const Vector2 &p : p_points) {
		out.push_back(p);
	}
	return out;
}

TEST_F(CollisionPolygon2DTest, SegmentsModeAddsOneClosedConcaveShape) {
	tree->set_editor_hint(true);
	StaticBody2D *body = add<StaticBody2D>(root(), "body");
	CollisionPolygon2D *poly = add<CollisionPolygon2D>(body, "poly");
	poly->set_build_mode(CollisionPolygon2D::BUILD_SEGMENTS);
	poly->set_polygon(polygon_of({ Vector2(0, 0), Vector2(10, 0), Vector2(10, 10), Vector2(0, 10) }));
	ASSERT_EQ(body->get_shape_count(), 1);
	Ref<ConcavePolygonShape2D> shape = body->get_shape(0);
	ASSERT_TRUE(shape.is_valid());
	const DVector<Vector2> seg = shape->get_segments();
	// Each pair is one segment: four points give four segments, eight ends, and the last pair
	// leads back to the first point.
	const Vector2 expected[] = { Vector2(0, 0), Vector2(10, 0), Vector2(10, 0), Vector2(10, 10), Vector2(10, 10), Vector2(0, 10), Vector2(0, 10), Vector2(0, 0) };
	ASSERT_EQ(seg.size(), 8);
	for (int i = 0; i < 8; i++) {
		EXPECT_EQ(seg[i], expected[i]) << i;
	}
	// The range holds the first and last index, both included, so a single shape at index 0 is (0,
	// 0).
	EXPECT_EQ(poly->_get_shape_range(), Vector2(0, 0));
	// The points span 0 to 10 on both axes; grown by 3 on each side that is -3 with size 16.
	EXPECT_EQ(poly->get_item_rect(), Rect2(-3, -3, 16, 16));

	// An empty polygon has no first point: the default rectangle.
	poly->set_polygon(Vector<Vector2>());
	EXPECT_EQ(poly->get_item_rect(), Rect2(-10, -10, 20, 20));
	EXPECT_EQ(body->get_shape_count(), 0);
}

TEST_F(CollisionPolygon2DTest, SolidsModeUsesTheDecompositionHook) {
	tree->set_editor_hint(true);
	StaticBody2D *body = add<StaticBody2D>(root(), "body");
	CollisionPolygon2D *poly = add<CollisionPolygon2D>(body, "poly");
	poly->set_polygon(polygon_of({ Vector2(0, 0), Vector2(10, 0), Vector2(10, 10) }));
	// With no hook set the polygon yields no pieces, hence no shapes, and (-1, -1) stands for an
	// empty range.
	EXPECT_EQ(body->get_shape_count(), 0);
	EXPECT_EQ(poly->_get_shape_range(), Vector2(-1, -1));

	// Returns the polygon twice, so a count of 2 proves one shape per piece. The hook is static
	// and shared by all tests, so it has to be reset before this one ends.
	Geometry::_decompose_func = [](const Vector<Vector2> &p_polygon) {
		Vector<Vector<Vector2>> pieces;
		pieces.push_back(p_polygon);
		pieces.push_back(p_polygon);
		return pieces;
	};
	body->add_shape(box());
	// Under the hint a trigger change is enough to rebuild, and it marks the shapes of both
	// pieces.
	poly->set_trigger(true);
	Geometry::_decompose_func = nullptr;
	EXPECT_EQ(body->get_shape_count(), 2); // the rebuild dropped the shape of no child
	EXPECT_EQ(poly->_get_shape_range(), Vector2(0, 1));
	EXPECT_TRUE(body->is_shape_set_as_trigger(1));

	ErrorCapture errors;
	poly->set_build_mode(2);
	poly->set_build_mode(-1);
	EXPECT_EQ(errors.texts(), PhysLog({ "Index p_mode out of size (2).", "Index p_mode out of size (2)." }));
	EXPECT_EQ(poly->get_build_mode(), 0);
}

TEST_F(CollisionPolygon2DTest, StoredRangesAreForwardedWithinTheParentsList) {
	StaticBody2D *body = add<StaticBody2D>(root(), "body");
	for (int i = 0; i < 5; i++) {
		body->add_shape(box());
	}
	CollisionPolygon2D *poly = memnew(CollisionPolygon2D);
	// Both ends count: 2 to 4 covers three of the five entries.
	poly->_set_shape_range(Vector2(2, 4));
	body->add_child(poly);
	rec->calls.clear();
	poly->set_pos(Vector2(1, 0));
	poly->set_trigger(true);
	EXPECT_EQ(rec->filtered("body_set_shape_transform").size(), 3u);
	EXPECT_EQ(rec->filtered("body_set_shape_as_trigger"), PhysLog({ "body_set_shape_as_trigger(2,true)", "body_set_shape_as_trigger(3,true)", "body_set_shape_as_trigger(4,true)" }));
	// At run time the polygon only redraws.
	poly->set_polygon(polygon_of({ Vector2(0, 0) }));
	EXPECT_EQ(body->get_shape_count(), 5);

	poly->_set_shape_range(Vector2(2.9, -1.5));
	// The parts are cut toward zero: 2.9 becomes 2 and -1.5 becomes -1, where rounding down would
	// give -2. The last index is then below the first, so nothing is forwarded.
	EXPECT_EQ(poly->_get_shape_range(), Vector2(2, -1));
	rec->calls.clear();
	poly->set_pos(Vector2(2, 0));
	EXPECT_TRUE(rec->calls.empty());

	// A stored range of two billion entries costs what the parent has, and
	// non-finite ranges are refused.
	ErrorCapture errors;
	// 2e9 still fits a 32-bit int and is exact as a float, so it can be compared after the round
	// trip.
	poly->_set_shape_range(Vector2(0, 2e9));
	poly->set_pos(Vector2(3, 0));
	EXPECT_EQ(rec->filtered("body_set_shape_transform").size(), 5u);
	// Entries 0 to 4 are sent and a single error follows, not one for each index past the end.
	EXPECT_EQ(errors.texts(), PhysLog({ "Index p_shape_idx out of size (shapes.size())." }));
	errors.clear();
	// Converting NaN or infinity to an int is undefined in C++, so the refusal has to come before
	// the conversion. The earlier range stays stored.
	poly->_set_shape_range(Vector2(NAN, 1));
	poly->_set_shape_range(Vector2(0, INFINITY));
	EXPECT_EQ(errors.count(), 2u);
	EXPECT_EQ(poly->_get_shape_range(), Vector2(0, 2e9));
}

} // namespace
