// The 2D shape resources: what each sends to its server shape, their
// "changed" signals, bounding rectangles, drawing (read back from the raster
// server's canvas item) and a round trip through both resource formats.

#include "scene/resources/capsule_shape_2d.h"
#include "scene/resources/circle_shape_2d.h"
#include "scene/resources/concave_polygon_shape_2d.h"
#include "scene/resources/convex_polygon_shape_2d.h"
#include "scene/resources/rectangle_shape_2d.h"
#include "scene/resources/segment_shape_2d.h"
#include "scene/resources/shape_line_2d.h"
#include "servers/physics_2d/physics_2d_server_sw.h"
#include "tests/scene/resources/resource_fixture.h"
#include "tests/scene/resources/scene_resource_test_util.h"

namespace {

// Adds a 2D physics server, a canvas item and a temporary folder to the rendering fixture. A test
// changes a shape, then looks at what arrived on the other side: sent() for the physics data,
// commands() for the drawing, save_and_load() for the files.
class Shape2DTest : public RenderResourceTest {
protected:
	TempDir dir{ "orvane_shape2d" };
	Physics2DServerSW *ps = nullptr;
	RID item;

	void SetUp() override {
		RenderResourceTest::SetUp();
		BinTestResource::setup(true);
		// Registration is for the whole process while SetUp runs before each test, so the flag
		// lets it happen once.
		static bool registered = false;
		if (!registered) {
			registered = true;
			// Another fixture in the same test program may have registered the counter already, so
			// it is looked up first.
			if (!ObjectTypeDB::type_exists("ChangeCounter"))
				ObjectTypeDB::register_type<ChangeCounter>();
			ObjectTypeDB::register_virtual_type<Shape2D>();
			ObjectTypeDB::register_type<LineShape2D>();
			ObjectTypeDB::register_type<SegmentShape2D>();
			ObjectTypeDB::register_type<RayShape2D>();
			ObjectTypeDB::register_type<CircleShape2D>();
			ObjectTypeDB::register_type<RectangleShape2D>();
			ObjectTypeDB::register_type<CapsuleShape2D>();
			ObjectTypeDB::register_type<ConvexPolygonShape2D>();
			ObjectTypeDB::register_type<ConcavePolygonShape2D>();
		}
		ps = memnew(Physics2DServerSW);
		// One item serves all drawing in a test. Draws add to its command list, so a test has to
		// clear it before it indexes the next shape's commands from 0.
		item = vs->canvas_item_create();
	}
	void TearDown() override {
		// The item belongs to the visual server, so it is freed before the base fixture's
		// TearDown.
		vs->free(item);
		memdelete(ps);
		BinTestResource::teardown();
		RenderResourceTest::TearDown();
	}

	// Captures no errors itself, so a caller that expects some must hold its own capture.
	Variant sent(const Ref<Shape2D> &p_shape) { return ps->shape_get_data(p_shape->get_rid()); }

	const Rasterizer::CanvasItem::CommandList &commands() { return vs->get_canvas_item(item)->commands; }
	// Fetches one recorded command as its concrete type. The function returns a value, which rules
	// out the fatal ASSERT macros, so the index is tested a second time to return null instead of
	// reading past the end. Callers dereference the result directly and therefore assert the
	// command count first.
	template <class T>
	const T *command(int p_idx, Rasterizer::CanvasItem::Command::Type p_type) {
		EXPECT_LT(p_idx, commands().size());
		if (p_idx >= commands().size())
			return nullptr;
		EXPECT_EQ(commands()[p_idx]->type, p_type);
		return static_cast<const T *>(commands()[p_idx]);
	}
	const Rasterizer::CanvasItem::CommandLine *line(int p_idx) {
		return command<Rasterizer::CanvasItem::CommandLine>(p_idx, Rasterizer::CanvasItem::Command::TYPE_LINE);
	}
	const Rasterizer::CanvasItem::CommandPolygon *polygon(int p_idx) {
		return command<Rasterizer::CanvasItem::CommandPolygon>(p_idx, Rasterizer::CanvasItem::Command::TYPE_POLYGON);
	}

	RES save_and_load(const RES &p_res, const char *p_name) {
		String path = dir.spath(p_name);
		EXPECT_EQ(ResourceSaver::save(path, p_res), OK);
		// Starts as a failure, so a load that never writes the code does not pass for a success.
		Error err = FAILED;
		RES loaded = ResourceLoader::load(path, "", true, &err);
		EXPECT_EQ(err, OK);
		return loaded;
	}
};

void expect_rect(const Rect2 &p_got, const Rect2 &p_want) {
	EXPECT_NEAR(p_got.pos.x, p_want.pos.x, 1e-4);
	EXPECT_NEAR(p_got.pos.y, p_want.pos.y, 1e-4);
	EXPECT_NEAR(p_got.size.x, p_want.size.x, 1e-4);
	EXPECT_NEAR(p_got.size.y, p_want.size.y, 1e-4);
}

// What each kind sends at construction, and its rectangle.
TEST_F(Shape2DTest, NewShapesSendTheirDefaults) {
	// A data value of NIL means that the sent data is not compared in the loop; the convex polygon
	// uses this, and its points are checked afterwards with a tolerance.
	struct Case {
		Ref<Shape2D> shape;
		Physics2DServer::ShapeType type;
		Variant data;
		Rect2 rect;
	};
	// A line is sent as an array of two: the normal, then the distance d.
	Array line;
	line.push_back(Vector2(0, -1));
	line.push_back(0.0);
	// The ray's rectangle widens by 2.828 on all sides, so its height is 20 + 2 * 2.828 = 25.656.
	// The figure is meant to the digit: the square root of 8, 2.828427, would miss the 1e-4
	// tolerance. The convex polygon stays last because back() fetches it below.
	std::vector<Case> cases = {
		{ memnew(LineShape2D), Physics2DServer::SHAPE_LINE, line, Rect2(-100, -30, 200, 30) },
		{ memnew(RayShape2D), Physics2DServer::SHAPE_RAY, 20.0, Rect2(-2.828, -2.828, 5.656, 25.656) },
		{ memnew(SegmentShape2D), Physics2DServer::SHAPE_SEGMENT, Rect2(0, 0, 0, 10), Rect2(0, 0, 0, 10) },
		{ memnew(CircleShape2D), Physics2DServer::SHAPE_CIRCLE, 10.0, Rect2(-10, -10, 20, 20) },
		{ memnew(RectangleShape2D), Physics2DServer::SHAPE_RECTANGLE, Vector2(10, 10), Rect2(-10, -10, 20, 20) },
		{ memnew(CapsuleShape2D), Physics2DServer::SHAPE_CAPSULE, Vector2(10, 20), Rect2(-10, -20, 20, 40) },
		{ memnew(ConvexPolygonShape2D), Physics2DServer::SHAPE_CONVEX_POLYGON, Variant(),
		  Rect2(-8.660254, -10, 17.320507, 15) },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.shape->get_type().utf8().get_data());
		EXPECT_EQ(ps->shape_get_type(c.shape->get_rid()), c.type);
		if (c.data.get_type() != Variant::NIL) {
			EXPECT_EQ(sent(c.shape).get_type(), c.data.get_type());
			// Two arrays with the same contents may not compare equal as variants, so for arrays
			// equal text is accepted as well.
			EXPECT_TRUE(sent(c.shape) == c.data || (c.data.get_type() == Variant::ARRAY && String(sent(c.shape)) == String(c.data)));
		}
		expect_rect(c.shape->get_rect(), c.rect);
		EXPECT_EQ(c.shape->get_save_type(), "Shape2D");
		EXPECT_FLOAT_EQ(c.shape->get_custom_solver_bias(), 0);
	}
	// The default polygon is an equilateral triangle with its corners 10 from the origin. Its
	// second corner is (10 * cos 30°, 10 * sin 30°) = (8.660254, 5), which also gives the
	// rectangle its width of 17.320507 and its height of 10 + 5 = 15.
	DVector<Vector2> tri = sent(cases.back().shape);
	ASSERT_EQ(tri.size(), 3);
	EXPECT_NEAR(tri[1].x, 8.660254, 1e-5);
	EXPECT_NEAR(tri[1].y, 5, 1e-5);

	// The concave shape starts empty: the server has no data for it.
	Ref<ConcavePolygonShape2D> concave = memnew(ConcavePolygonShape2D);
	ErrorCapture errors;
	EXPECT_EQ(concave->get_segments().size(), 0);
	expect_rect(concave->get_rect(), Rect2());
	// With no segments to read, the draw leaves the canvas item without any command.
	concave->draw(item, Color(1, 1, 1));
	EXPECT_EQ(commands().size(), 0);
	EXPECT_EQ(errors.count(), 3u); // one "not configured" per read
}

// Every set sends and (but for the line and the polygons) emits "changed",
// also for an equal value.
TEST_F(Shape2DTest, SettersSendAndSignal) {
	struct Case {
		Ref<Shape2D> shape;
		const char *property;
		Variant value;
		int changed;
	};
	DVector<Vector2> pts;
	pts.push_back(Vector2(1, 2));
	// A copy that grows on its own: pts keeps its single point for the convex row, while segs gets
	// the second point that makes one whole segment.
	DVector<Vector2> segs = pts;
	segs.push_back(Vector2(3, 4));
	// The ray's length and the segment's end are set to the values they already have, which covers
	// the equal-value case. Later checks use the rows by index: 0 the line, 3 the circle, 5 the
	// capsule, 6 the convex polygon.
	std::vector<Case> cases = {
		{ memnew(LineShape2D), "d", 4.0, 0 },
		{ memnew(RayShape2D), "length", 20.0, 1 },
		{ memnew(SegmentShape2D), "b", Vector2(0, 10), 1 },
		{ memnew(CircleShape2D), "radius", -3.0, 1 },
		{ memnew(RectangleShape2D), "extents", Vector2(1, 2), 1 },
		{ memnew(CapsuleShape2D), "height", 8.0, 1 },
		{ memnew(ConvexPolygonShape2D), "points", pts, 0 },
		{ memnew(ConcavePolygonShape2D), "segments", segs, 0 },
	};
	for (Case &c : cases) {
		SCOPED_TRACE(c.property);
		ChangeCounter counter(c.shape.ptr());
		c.shape->set(c.property, c.value);
		EXPECT_EQ(counter.count, c.changed);
		// Reads the value back through the property, so the circle must return -3 here although
		// the server does not take it.
		EXPECT_TRUE(c.shape->get(c.property) == c.value);
	}
	EXPECT_EQ(Array(sent(cases[0].shape)).get(1).operator double(), 4.0);
	EXPECT_EQ(Vector2(sent(cases[5].shape)), Vector2(10, 8)); // radius first
	// Not clamped: the resource keeps -3 and sends it; the engine refuses it
	// and keeps the radius it had.
	EXPECT_EQ(sent(cases[3].shape).get_type(), Variant::REAL);
	EXPECT_NE(double(sent(cases[3].shape)), -3.0);
	// The rectangle is (-r, -r, 2r, 2r) with no regard to sign, so r = -3 gives the position (3,
	// 3) and the size (-6, -6).
	expect_rect(cases[3].shape->get_rect(), Rect2(3, 3, -6, -6));

	// set_point_cloud changes nothing.
	Ref<ConvexPolygonShape2D> convex = cases[6].shape;
	convex->set_point_cloud(Vector<Vector2>());
	EXPECT_EQ(convex->get_points().size(), 1);
	// One point gives a rectangle of no size at that point; the origin is not merged in.
	expect_rect(convex->get_rect(), Rect2(1, 2, 0, 0));

	cases[0].shape->set_custom_solver_bias(0.5);
	// Asked of the server, to show that the setter passes the bias on.
	EXPECT_FLOAT_EQ(ps->shape_get_custom_solver_bias(cases[0].shape->get_rid()), 0.5f);
}

TEST_F(Shape2DTest, DrawRecordsTheOutline) {
	const Color c(1, 0, 0);
	Ref<LineShape2D> l = memnew(LineShape2D);
	l->draw(item, c);
	ASSERT_EQ(commands().size(), 2);
	// The normal is (0, -1) and d is 0, so the line crosses the origin and runs 100 each way at
	// right angles to the normal. The second command shows the normal itself, 30 long.
	EXPECT_EQ(line(0)->from, Vector2(100, 0));
	EXPECT_EQ(line(0)->to, Vector2(-100, 0));
	EXPECT_EQ(line(0)->width, 3.0f);
	EXPECT_EQ(line(1)->from, Vector2(0, 0));
	EXPECT_EQ(line(1)->to, Vector2(0, -30));
	vs->canvas_item_clear(item);

	Ref<CircleShape2D> circle = memnew(CircleShape2D);
	circle->draw(item, c);
	ASSERT_EQ(commands().size(), 1);
	// 24 points are 15 degrees apart, so point 6 stands at 90 degrees, which is (0, 10).
	ASSERT_EQ(polygon(0)->points.size(), 24);
	EXPECT_EQ(polygon(0)->points[0], Vector2(10, 0));
	EXPECT_NEAR(polygon(0)->points[6].y, 10, 1e-5); // towards +y
	vs->canvas_item_clear(item);

	Ref<CapsuleShape2D> capsule = memnew(CapsuleShape2D);
	capsule->draw(item, c);
	ASSERT_EQ(commands().size(), 1);
	// Refers into the recorded command, so it must not be used after the item is cleared.
	const Vector<Point2> &cp = polygon(0)->points;
	// 24 steps of 15 degrees, plus one repeated angle at each of the two joins between the round
	// ends. Point 0 is half the height plus the radius, 10 + 10 = 20, along y. Points 6 and 7
	// share the angle of 90 degrees but belong to opposite ends, which makes the straight side.
	ASSERT_EQ(cp.size(), 26);
	EXPECT_EQ(cp[0], Vector2(0, 20));
	// The right side runs from (radius, height / 2) to (radius, -height / 2).
	EXPECT_NEAR(cp[6].x, 10, 1e-5);
	EXPECT_NEAR(cp[6].y, 10, 1e-5);
	EXPECT_NEAR(cp[7].x, 10, 1e-5);
	EXPECT_NEAR(cp[7].y, -10, 1e-5);
	vs->canvas_item_clear(item);

	Ref<RayShape2D> ray = memnew(RayShape2D);
	ray->draw(item, c);
	ASSERT_EQ(commands().size(), 2);
	EXPECT_EQ(line(0)->to, Vector2(0, 20));
	auto *head = command<Rasterizer::CanvasItem::CommandPrimitive>(1, Rasterizer::CanvasItem::Command::TYPE_PRIMITIVE);
	ASSERT_EQ(head->points.size(), 3);
	// The tip of the head lies 4 beyond the end of the ray: 20 + 4 = 24.
	EXPECT_EQ(head->points[0], Vector2(0, 24));
	EXPECT_EQ(head->width, 1.0f);
	vs->canvas_item_clear(item);

	// The test server records plain rects itself instead of passing them on.
	Ref<RectangleShape2D> rect = memnew(RectangleShape2D);
	// This is the test server's own record, not the item's list behind commands(). It is emptied
	// so that entries from the earlier draws are not counted.
	vs->commands.clear();
	rect->draw(item, c);
	ASSERT_EQ(vs->commands.size(), 1u);
	EXPECT_EQ(vs->commands[0].what, "rect");
	EXPECT_EQ(vs->commands[0].item, item);
	EXPECT_EQ(vs->commands[0].rect, rect->get_rect());
	vs->canvas_item_clear(item);

	// Two segments, two lines of width 2.
	Ref<ConcavePolygonShape2D> concave = memnew(ConcavePolygonShape2D);
	DVector<Vector2> segs;
	// The points are read in pairs, so the corner (10, 0) has to appear twice: as the end of the
	// first segment and the start of the second.
	for (Vector2 p : { Vector2(0, 0), Vector2(10, 0), Vector2(10, 0), Vector2(10, 10) })
		segs.push_back(p);
	concave->set_segments(segs);
	concave->draw(item, c);
	ASSERT_EQ(commands().size(), 2);
	EXPECT_EQ(line(1)->from, Vector2(10, 0));
	EXPECT_EQ(line(1)->to, Vector2(10, 10));
	EXPECT_EQ(line(1)->width, 2.0f);
	expect_rect(concave->get_rect(), Rect2(0, 0, 10, 10));
	EXPECT_EQ(concave->get_segments().size(), 4);
}

TEST_F(Shape2DTest, ShapesRoundTripThroughBothFormats) {
	for (const char *ext : { "res", "xml" }) {
		SCOPED_TRACE(ext);
		Ref<CapsuleShape2D> capsule = memnew(CapsuleShape2D);
		capsule->set_radius(3);
		capsule->set_height(7);
		capsule->set_custom_solver_bias(0.25);
		Ref<CapsuleShape2D> c2 = save_and_load(capsule, (String("capsule.") + ext).utf8().get_data());
		ASSERT_TRUE(c2.is_valid());
		EXPECT_FLOAT_EQ(c2->get_radius(), 3);
		EXPECT_FLOAT_EQ(c2->get_height(), 7);
		EXPECT_FLOAT_EQ(c2->get_custom_solver_bias(), 0.25f);
		// The loaded shape must have sent both values to its own server shape, radius first.
		EXPECT_EQ(Vector2(sent(c2)), Vector2(3, 7));

		Ref<LineShape2D> line = memnew(LineShape2D);
		line->set_normal(Vector2(1, 0));
		line->set_d(-2);
		Ref<LineShape2D> l2 = save_and_load(line, (String("line.") + ext).utf8().get_data());
		ASSERT_TRUE(l2.is_valid());
		EXPECT_EQ(l2->get_normal(), Vector2(1, 0));
		EXPECT_FLOAT_EQ(l2->get_d(), -2);

		Ref<ConvexPolygonShape2D> convex = memnew(ConvexPolygonShape2D);
		Vector<Vector2> pts;
		pts.push_back(Vector2(1, 1));
		pts.push_back(Vector2(5, 1));
		pts.push_back(Vector2(3, 4));
		convex->set_points(pts);
		Ref<ConvexPolygonShape2D> cv2 = save_and_load(convex, (String("convex.") + ext).utf8().get_data());
		ASSERT_TRUE(cv2.is_valid());
		EXPECT_EQ(cv2->get_points().size(), 3);
		EXPECT_EQ(cv2->get_points()[2], Vector2(3, 4));

		// The segments live in the server shape and reach the file from there.
		Ref<ConcavePolygonShape2D> concave = memnew(ConcavePolygonShape2D);
		DVector<Vector2> segs;
		segs.push_back(Vector2(0, 0));
		segs.push_back(Vector2(0, 8));
		concave->set_segments(segs);
		Ref<ConcavePolygonShape2D> cc2 = save_and_load(concave, (String("concave.") + ext).utf8().get_data());
		ASSERT_TRUE(cc2.is_valid());
		ASSERT_EQ(cc2->get_segments().size(), 2);
		EXPECT_EQ(cc2->get_segments()[1], Vector2(0, 8));
		// Different handles prove that the load built a second shape; getting the saved one back
		// would satisfy the checks above without reading the file.
		EXPECT_NE(cc2->get_rid(), concave->get_rid());
	}
}

// With no 2D physics server a shape has no server shape, and nothing is
// sent; drawing and rectangles still work from the fields.
TEST_F(Shape2DTest, ShapesOutliveOrPrecedeTheServer) {
	Ref<CircleShape2D> circle = memnew(CircleShape2D);
	RID rid = circle->get_rid();
	// The circle is still alive here, so its release below happens with no server to turn to.
	memdelete(ps);
	ps = nullptr;
	circle.unref(); // the server is gone: nothing to free
	{
		// Opened before the shape is made, because the one expected error comes from its
		// construction. Neither set_extents nor get_rect may add another.
		ErrorCapture errors;
		Ref<RectangleShape2D> rect = memnew(RectangleShape2D);
		EXPECT_EQ(rect->get_rid(), RID());
		rect->set_extents(Vector2(2, 3));
		expect_rect(rect->get_rect(), Rect2(-2, -3, 4, 6));
		EXPECT_EQ(errors.count(), 1u); // no server to make the shape
	}
	// TearDown deletes ps, so a server is put back for it.
	ps = memnew(Physics2DServerSW);
	(void)rid;
}

// The collision tests go to the server's shape_collide: two circles at one
// place touch, and the contact forms answer the point pairs.
TEST_F(Shape2DTest, CollisionTestsNeedAnotherShape) {
	Ref<CircleShape2D> a = memnew(CircleShape2D);
	Ref<CircleShape2D> b = memnew(CircleShape2D);
	EXPECT_TRUE(a->collide(Matrix32(), b, Matrix32()));
	EXPECT_FALSE(a->collide(Matrix32(), b, Matrix32(0, Vector2(1000, 0))));
	// Both circles have the default radius of 10, so at a distance of 15 they overlap by 5. The
	// points come in pairs, so one contact means at least two entries.
	Variant contacts = a->collide_and_get_contacts(Matrix32(), b, Matrix32(0, Vector2(15, 0)));
	ASSERT_EQ(contacts.get_type(), Variant::ARRAY);
	EXPECT_GE(Array(contacts).size(), 2);
	// Opened after the valid calls. Each of the two calls with a null shape reports one error and
	// returns its empty result, false or NIL.
	ErrorCapture errors;
	EXPECT_FALSE(a->collide(Matrix32(), Ref<Shape2D>(), Matrix32()));
	EXPECT_EQ(a->collide_with_motion_and_get_contacts(Matrix32(), Vector2(), Ref<Shape2D>(), Matrix32(), Vector2()).get_type(),
	          Variant::NIL);
	EXPECT_EQ(errors.count(), 2u);
}

// Scripts hand a shape resource where a server handle is expected: its own
// RID is taken, by the server binds and by the query parameters.
TEST_F(Shape2DTest, ShapeResourcesStandForTheirHandles) {
	Ref<CircleShape2D> circle = memnew(CircleShape2D);
	RID body = ps->body_create(Physics2DServer::BODY_MODE_RIGID, false);
	// This variant holds a second reference to the circle, which matters when the shape is
	// released below.
	Variant vbody = body, vshape = circle;
	const Variant *args[2] = { &vbody, &vshape };
	Variant::CallError err;
	// Called by name so that the arguments pass through the bind, where the shape object is turned
	// into its RID. Only two are given; the transform falls back to its default, checked below as
	// the identity.
	ps->call("body_add_shape", args, 2, err);
	EXPECT_EQ(err.error, Variant::CallError::CALL_OK);
	ASSERT_EQ(ps->body_get_shape_count(body), 1);
	EXPECT_EQ(ps->body_get_shape(body, 0), circle->get_rid());
	EXPECT_EQ(ps->body_get_shape_transform(body, 0), Matrix32());

	Ref<Physics2DShapeQueryParameters> q = memnew(Physics2DShapeQueryParameters);
	q->set_shape(circle);
	EXPECT_EQ(q->get_shape_rid(), circle->get_rid());

	// Freeing the resource frees its server shape, which leaves the body.
	circle.unref();
	// The server shape goes only when the last reference does, so the variant has to be emptied as
	// well. The query parameters are still alive at this point and do not hold the shape back.
	vshape = Variant();
	EXPECT_EQ(ps->body_get_shape_count(body), 0);
}

} // namespace
