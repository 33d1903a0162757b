// Camera2D over a real scene tree and visual server: the view placement it
// gives the viewport (anchor, drag margins, fixed offsets, smoothing over
// fixed steps, zoom, limits), choosing the current camera among several
// through the viewport's camera group, the "_camera_moved" announcements
// parallax backgrounds rely on, and leaving the tree.

#include "scene/2d/camera_2d.h"

#include "scene/main/canvas_layer.h"

#include "tests/scene/2d/tree_2d_test.h"

#include <cmath>

namespace {

// A member of the camera group that records what the current camera
// announces, as a parallax background would.
class MoveListener : public Node {
	OV_CLASS(MoveListener, Node);

public:
	std::vector<Matrix32> moves;
	void _camera_moved(const Matrix32 &p_xform) { moves.push_back(p_xform); }
	static void _bind_methods() { ObjectTypeDB::bind_method(_MD("_camera_moved"), &MoveListener::_camera_moved); }
};

bool near(const Vector2 &a, const Vector2 &b) {
	return std::fabs(a.x - b.x) < 1e-3f && std::fabs(a.y - b.y) < 1e-3f;
}

class Camera2DTest : public Tree2DTest {
protected:
	void SetUp() override {
		record_canvas = false;
		screen_size = OS::VideoMode(1000, 600);
		Tree2DTest::SetUp();
		ObjectTypeDB::register_type<Node2D>();
		ObjectTypeDB::register_type<Camera2D>();
		ObjectTypeDB::register_type<MoveListener>();
	}

	Camera2D *add_camera(const Vector2 &p_pos, bool p_current = true) {
		Camera2D *cam = memnew(Camera2D);
		cam->set_pos(p_pos);
		if (p_current) {
			cam->make_current();
		}
		tree->get_root()->add_child(cam);
		return cam;
	}
	Matrix32 canvas_xform() { return tree->get_root()->get_canvas_transform(); }
	// Where the viewport shows the world point p_world.
	Vector2 on_screen(const Vector2 &p_world) { return canvas_xform().xform(p_world); }
	void step() { tree->iteration(1.0f / 60.0f); }
};

TEST_F(Camera2DTest, EntersCentredAtOnceThenSmoothsOverFixedSteps) {
	Camera2D *cam = memnew(Camera2D);
	cam->set_pos(Vector2(2000, 1000));
	cam->set_follow_smoothing(5);
	EXPECT_TRUE(cam->is_fixed_processing());
	cam->make_current();
	tree->get_root()->add_child(cam);
	EXPECT_TRUE(cam->is_current());
	EXPECT_TRUE(near(on_screen(Vector2(2000, 1000)), Vector2(500, 300)));

	// The first computation after entering snaps again, even with smoothing.
	cam->set_pos(Vector2(2100, 1000));
	step();
	EXPECT_TRUE(near(on_screen(Vector2(2100, 1000)), Vector2(500, 300)));

	// 5 per second at 60 steps: a twelfth of the way per step.
	cam->set_pos(Vector2(2220, 1000));
	step();
	EXPECT_TRUE(near(cam->get_camera_screen_center(), Vector2(2110, 1000)));
	step();
	EXPECT_TRUE(near(cam->get_camera_screen_center(), Vector2(2110 + 110.0f / 12, 1000)));

	// Faster than the step rate overshoots (no clamp).
	cam->set_follow_smoothing(120);
	const float before = cam->get_camera_screen_center().x;
	step();
	EXPECT_NEAR(cam->get_camera_screen_center().x, before + 2 * (2220 - before), 1e-2f);

	cam->set_follow_smoothing(0);
	EXPECT_FALSE(cam->is_fixed_processing());
}

TEST_F(Camera2DTest, DragMarginsAndFixedOffsetsPlaceTheCamera) {
	struct Case {
		const char *name;
		std::function<void(Camera2D *)> setup;
		Vector2 move;
		Vector2 camera_from_node; // camera position minus node position after the move
	} cases[] = {
		{ "inside the default margins", [](Camera2D *) {}, Vector2(100, -60), Vector2(-100, 60) },
		{ "past the right margin", [](Camera2D *) {}, Vector2(150, 0), Vector2(-100, 0) },
		{ "past the top margin", [](Camera2D *) {}, Vector2(0, -100), Vector2(0, 60) },
		{ "h offset -1 scales by the right margin",
		  [](Camera2D *c) { c->set_h_drag_enabled(false); c->set_h_offset(-1); c->set_drag_margin(MARGIN_RIGHT, 0.5f); },
		  Vector2(10, 0), Vector2(-250, 0) },
		{ "h offset +1 scales by the left margin",
		  [](Camera2D *c) { c->set_h_drag_enabled(false); c->set_h_offset(1); c->set_drag_margin(MARGIN_LEFT, 0.5f); },
		  Vector2(10, 0), Vector2(250, 0) },
		{ "v offset -1 scales by the top margin",
		  [](Camera2D *c) { c->set_v_drag_enabled(false); c->set_v_offset(-1); c->set_drag_margin(MARGIN_TOP, 0.5f); },
		  Vector2(0, 10), Vector2(0, -150) },
		{ "fixed top left follows exactly", [](Camera2D *c) { c->set_anchor_mode(Camera2D::ANCHOR_MODE_FIXED_TOP_LEFT); }, Vector2(150, 0), Vector2() },
		{ "an unknown anchor mode freezes the camera", [](Camera2D *c) { c->set_anchor_mode(Camera2D::AnchorMode(7)); }, Vector2(150, 0), Vector2(-150, 0) },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		Camera2D *cam = add_camera(Vector2(1000, 1000));
		cam->force_update_scroll(); // the snap after entering
		c.setup(cam);
		cam->set_pos(cam->get_pos() + c.move);
		cam->force_update_scroll();
		EXPECT_TRUE(near(cam->get_camera_pos() - cam->get_pos(), c.camera_from_node)) << cam->get_camera_pos().x << "," << cam->get_camera_pos().y;
		tree->get_root()->remove_child(cam);
		memdelete(cam);
	}
}

TEST_F(Camera2DTest, TransformChangesUpdateTheViewAtTheFlush) {
	Camera2D *cam = add_camera(Vector2(1000, 1000));
	cam->set_anchor_mode(Camera2D::ANCHOR_MODE_FIXED_TOP_LEFT);
	cam->set_pos(Vector2(40, 50));
	step();
	EXPECT_TRUE(near(on_screen(Vector2(40, 50)), Vector2()));
}

TEST_F(Camera2DTest, ZoomAndLimits) {
	// Zoom 2 shows the world from R - S to R + S.
	Camera2D *cam = add_camera(Vector2(1000, 1000));
	cam->set_zoom(Vector2(2, 2));
	EXPECT_TRUE(near(on_screen(Vector2(0, 400)), Vector2(0, 0)));
	EXPECT_TRUE(near(on_screen(Vector2(2000, 1600)), Vector2(1000, 600)));
	// Limits work on the unzoomed size from R - S: right 1500 moves the
	// rectangle [0, 1000] not at all, right 900 moves it to start at -100.
	cam->set_limit(MARGIN_RIGHT, 900);
	cam->force_update_scroll();
	EXPECT_TRUE(near(on_screen(Vector2(-100, 400)), Vector2(0, 0)));
	cam->set_zoom(Vector2(1, 1));

	struct Case {
		const char *name;
		int limits[4]; // left, top, right, bottom
		Vector2 offset;
		Vector2 node;
		Vector2 top_left; // the world point at the screen's top left
	} cases[] = {
		{ "inside the limits", { -10000, -10000, 10000, 10000 }, Vector2(), Vector2(1000, 1000), Vector2(500, 700) },
		{ "right and bottom", { -10000, -10000, 1200, 1100 }, Vector2(), Vector2(1000, 1000), Vector2(200, 500) },
		{ "left and top", { 800, 900, 10000, 10000 }, Vector2(), Vector2(1000, 1000), Vector2(800, 900) },
		{ "narrower than the screen: left wins", { 0, -10000, 500, 10000 }, Vector2(), Vector2(1000, 1000), Vector2(0, 700) },
		{ "an offset stays within the limits", { -10000, -10000, 1600, 10000 }, Vector2(300, 20), Vector2(1000, 1000), Vector2(600, 720) },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		for (int m = 0; m < 4; m++) {
			cam->set_limit(m, c.limits[m]);
		}
		cam->set_offset(c.offset); // updates
		cam->set_pos(c.node);
		cam->force_update_scroll();
		EXPECT_TRUE(near(on_screen(c.top_left), Vector2()));
		EXPECT_TRUE(near(cam->get_camera_screen_center(), c.top_left + Vector2(500, 300)));
	}
}

TEST_F(Camera2DTest, OneCurrentCameraPerViewportAndLeavingResetsTheView) {
	MoveListener *listener = memnew(MoveListener);
	tree->get_root()->add_child(listener);
	Camera2D *a = add_camera(Vector2(1000, 1000), false);
	Camera2D *b = add_camera(Vector2(3000, 3000), false);
	listener->add_to_group("__cameras_" + itos(tree->get_root()->get_viewport().get_id()));
	EXPECT_FALSE(a->is_current());
	EXPECT_EQ(canvas_xform(), Matrix32());

	a->make_current();
	EXPECT_TRUE(a->is_current());
	EXPECT_FALSE(b->is_current());
	EXPECT_TRUE(near(on_screen(Vector2(1000, 1000)), Vector2(500, 300)));
	ASSERT_EQ(listener->moves.size(), 1u);
	EXPECT_EQ(listener->moves[0], canvas_xform());

	b->make_current();
	EXPECT_FALSE(a->is_current());
	EXPECT_TRUE(b->is_current());
	EXPECT_TRUE(near(on_screen(Vector2(3000, 3000)), Vector2(500, 300)));

	// Clearing leaves the view where it was; only the current camera moves it.
	const Matrix32 kept = canvas_xform();
	b->clear_current();
	EXPECT_FALSE(a->is_current());
	EXPECT_FALSE(b->is_current());
	b->set_pos(Vector2(0, 0));
	step();
	EXPECT_EQ(canvas_xform(), kept);

	// The "current" property.
	a->set("current", true);
	EXPECT_TRUE(a->is_current());
	EXPECT_FALSE(b->is_current());
	EXPECT_TRUE(near(on_screen(Vector2(1000, 1000)), Vector2(500, 300)));
	a->set("current", false);
	EXPECT_FALSE(a->is_current());
	EXPECT_TRUE(near(on_screen(Vector2(1000, 1000)), Vector2(500, 300)));

	// Leaving resets the view; the camera stays current and takes the view
	// again when it comes back.
	a->make_current();
	tree->get_root()->remove_child(a);
	EXPECT_EQ(canvas_xform(), Matrix32());
	EXPECT_TRUE(a->is_current());
	tree->get_root()->add_child(a);
	EXPECT_TRUE(near(on_screen(Vector2(1000, 1000)), Vector2(500, 300)));
	// Leaving while not current leaves the view alone.
	b->set_pos(Vector2(3000, 3000));
	tree->get_root()->remove_child(b);
	EXPECT_TRUE(near(on_screen(Vector2(1000, 1000)), Vector2(500, 300)));
	memdelete(b);
}

TEST_F(Camera2DTest, RotatingTurnsTheViewWithTheNode) {
	Camera2D *cam = add_camera(Vector2(1000, 1000));
	cam->set_rot(Math_PI / 2);
	cam->force_update_scroll();
	// Not rotating: the node's angle does not matter.
	EXPECT_TRUE(near(on_screen(Vector2(1000, 1000)), Vector2(500, 300)));
	EXPECT_TRUE(near(on_screen(Vector2(1010, 1000)), Vector2(510, 300)));
	cam->set_rotating(true);
	// The node stays at the centre; the world turns by the opposite angle.
	EXPECT_TRUE(near(on_screen(Vector2(1000, 1000)), Vector2(500, 300)));
	const Vector2 dir = on_screen(Vector2(1010, 1000)) - Vector2(500, 300);
	EXPECT_TRUE(near(dir, Matrix32(Math_PI / 2, Vector2()).affine_inverse().basis_xform(Vector2(10, 0))));
}

TEST_F(Camera2DTest, PropertiesAndGroups) {
	Camera2D *cam = memnew(Camera2D);
	cam->set("limit/left", -5);
	cam->set("limit/bottom", 700);
	cam->set("drag_margin/right", 0.75f);
	cam->set("drag_margin/h_enabled", false);
	cam->set("anchor_mode", Camera2D::ANCHOR_MODE_FIXED_TOP_LEFT);
	cam->set("smoothing", 3.0f);
	cam->set("zoom", Vector2(2, 3));
	cam->set("current", true);
	EXPECT_EQ(cam->get_limit(MARGIN_LEFT), -5);
	EXPECT_EQ(int(cam->get("limit/bottom")), 700);
	EXPECT_EQ(cam->get_drag_margin(MARGIN_RIGHT), 0.75f);
	EXPECT_FALSE(cam->is_h_drag_enabled());
	EXPECT_EQ(cam->get_anchor_mode(), Camera2D::ANCHOR_MODE_FIXED_TOP_LEFT);
	EXPECT_TRUE(cam->is_fixed_processing());
	EXPECT_EQ(cam->get_zoom(), Vector2(2, 3));
	EXPECT_TRUE(cam->is_current());
	EXPECT_EQ(ObjectTypeDB::get_integer_constant("Camera2D", "ANCHOR_MODE_DRAG_CENTER"), 1);

	// The camera groups: the viewport's, and the canvas it is drawn into (a
	// layer's own canvas under a CanvasLayer).
	ObjectTypeDB::register_type<CanvasLayer>();
	CanvasLayer *layer = memnew(CanvasLayer);
	layer->add_child(cam);
	tree->get_root()->add_child(layer);
	EXPECT_TRUE(cam->is_in_group("__cameras_" + itos(tree->get_root()->get_viewport().get_id())));
	EXPECT_TRUE(cam->is_in_group("__cameras_c" + itos(layer->get_world_2d()->get_canvas().get_id())));
	layer->remove_child(cam);
	EXPECT_FALSE(cam->is_in_group("__cameras_" + itos(tree->get_root()->get_viewport().get_id())));
	memdelete(cam);
}

TEST_F(Camera2DTest, BadSidesZeroZoomAndOutsideTheTreeReport) {
	Camera2D *cam = memnew(Camera2D);
	{
		ErrorCapture errors;
		EXPECT_EQ(cam->get_limit(4), 0);
		cam->set_limit(-1, 5);
		cam->set_drag_margin(4, 0.5f);
		EXPECT_EQ(cam->get_drag_margin(-1), 0.0f);
		ASSERT_EQ(errors.count(), 4u);
		EXPECT_EQ(errors.texts()[0], "Index p_margin out of size (4).");
	}
	for (int m = 0; m < 4; m++) {
		EXPECT_EQ(cam->get_drag_margin(m), 0.2f);
	}
	EXPECT_EQ(cam->get_limit(MARGIN_LEFT), -10000000);
	EXPECT_EQ(cam->get_limit(MARGIN_BOTTOM), 10000000);
	{
		ErrorCapture errors;
		EXPECT_EQ(cam->get_camera_transform(), Matrix32());
		EXPECT_EQ(errors.count(), 1u);
	}
	memdelete(cam);

	cam = add_camera(Vector2(100, 100));
	{
		ErrorCapture errors;
		cam->set_zoom(Vector2(0, 1));
		// The viewport inverts the singular transform again for its own use.
		ASSERT_GE(errors.count(), 1u);
		EXPECT_EQ(errors.texts()[0], "Condition ' det==0 ' is true.");
	}
}

} // namespace
