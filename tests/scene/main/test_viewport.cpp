// Viewports: the visible rectangle and size override, the stretch transform,
// input made local (rectangle, stretch, render-target window area) and
// dispatched through nested viewports in the _input -> _gui_input ->
// _unhandled_input order with the handled flag, picking's event queue, and
// the scene tree's screen stretch table; worlds attached to the server
// viewport and a root 2D node's drawing reaching the renderer; the render
// target texture through the raster server; physics picking against
// recording space states; the current camera.

#include "core/message_queue.h"
#include "core/os/memory.h"
#include "scene/2d/collision_object_2d.h"
#include "scene/2d/node_2d.h"
#include "scene/2d/sprite.h"
#include "scene/3d/camera.h"
#include "scene/3d/collision_object.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"
#include "servers/physics/physics_server_sw.h"
#include "servers/physics_2d/physics_2d_server_sw.h"
#include "servers/spatial_sound/spatial_sound_server_sw.h"
#include "servers/spatial_sound_2d/spatial_sound_2d_server_sw.h"
#include "servers/visual/visual_server_raster.h"
#include "tests/support/recording_rasterizer.h"
#include "tests/support/scene_test_support.h"

#include <map>

namespace {

typedef std::vector<std::string> Log;

class ViewportTest : public SceneTest {
protected:
	SceneTree *tree = nullptr;

	void SetUp() override {
		SceneTest::SetUp();
		tree = memnew(SceneTree);
		tree->init();
		scene_log().clear();
	}
	void TearDown() override {
		tree->finish();
		memdelete(tree);
		TestOS::get()->video_mode = OS::VideoMode();
		SceneTest::TearDown();
	}
	Viewport *root() { return tree->get_root(); }
};

InputEvent mouse_button(int p_x, int p_y) {
	InputEvent ev;
	ev.ID = 0;
	ev.type = InputEvent::MOUSE_BUTTON;
	ev.device = 0;
	ev.mouse_button = InputEventMouseButton();
	ev.mouse_button.x = p_x;
	ev.mouse_button.y = p_y;
	ev.mouse_button.global_x = p_x;
	ev.mouse_button.global_y = p_y;
	ev.mouse_button.button_index = 1;
	ev.mouse_button.pressed = true;
	return ev;
}

InputEvent mouse_motion(int p_x, int p_y, int p_rx, int p_ry) {
	InputEvent ev;
	ev.ID = 0;
	ev.type = InputEvent::MOUSE_MOTION;
	ev.device = 0;
	ev.mouse_motion = InputEventMouseMotion();
	ev.mouse_motion.x = p_x;
	ev.mouse_motion.y = p_y;
	ev.mouse_motion.global_x = p_x;
	ev.mouse_motion.global_y = p_y;
	ev.mouse_motion.relative_x = p_rx;
	ev.mouse_motion.relative_y = p_ry;
	ev.mouse_motion.speed_x = p_rx;
	ev.mouse_motion.speed_y = p_ry;
	return ev;
}

} // namespace

TEST_F(ViewportTest, VisibleRectAndSizeOverride) {
	Viewport *vp = memnew(Viewport);
	// An all-zero rect sees the window.
	TestOS::get()->video_mode.width = 800;
	TestOS::get()->video_mode.height = 600;
	EXPECT_EQ(vp->get_visible_rect(), Rect2(0, 0, 800, 600));
	// A rect of its own is seen where it lies; an override changes the size.
	vp->set_rect(Rect2(5, 5, 20, 10));
	EXPECT_EQ(vp->get_visible_rect(), Rect2(5, 5, 20, 10));
	vp->set_size_override(true, Size2(320, 200));
	EXPECT_EQ(vp->get_visible_rect(), Rect2(5, 5, 320, 200));
	vp->set_size_override(false, Size2(320, 200));
	vp->set_rect(Rect2());
	vp->set_size_override(true, Size2(320, 200));
	EXPECT_EQ(vp->get_visible_rect(), Rect2(0, 0, 320, 200));
	// (-1, -1) keeps the size, the margin is stored.
	vp->set_size_override(false, Size2(-1, -1), Vector2(3, 3));
	vp->set_size_override(true, Size2(-1, -1), Vector2(4, 4));
	EXPECT_EQ(vp->get_size_override(), Size2(320, 200));
	vp->set_size_override(true, Size2(5, -1));
	EXPECT_EQ(vp->get_size_override(), Size2(5, -1));

	// Stretch: (800, 600) over (400, 300) scales by 2; a margin of 10 scales
	// by 800/420, 600/320 and moves by the scaled margin.
	vp->set_rect(Rect2(0, 0, 800, 600));
	vp->set_size_override_stretch(true);
	vp->set_size_override(true, Size2(400, 300));
	Matrix32 st = vp->get_stretch_transform();
	EXPECT_FLOAT_EQ(st.get_scale().x, 2);
	EXPECT_FLOAT_EQ(st.get_scale().y, 2);
	EXPECT_EQ(st.cols[2], Vector2());
	vp->set_size_override(true, Size2(400, 300), Vector2(10, 10));
	vp->set_size_override(false, Size2(400, 300), Vector2(10, 10));
	vp->set_size_override(true, Size2(400, 300), Vector2(10, 10));
	st = vp->get_stretch_transform();
	EXPECT_FLOAT_EQ(st.get_scale().x, 800.0f / 420.0f);
	EXPECT_FLOAT_EQ(st.get_scale().y, 600.0f / 320.0f);
	EXPECT_FLOAT_EQ(st.cols[2].x, 10 * 800.0f / 420.0f);

	// An override without area cannot be stretched to: identity, no NaN.
	vp->set_size_override(true, Size2(0, 0));
	st = vp->get_stretch_transform();
	EXPECT_EQ(st.cols[0], Vector2(1, 0));
	EXPECT_EQ(st.cols[1], Vector2(0, 1));
	memdelete(vp);
}

TEST_F(ViewportTest, InputLocalisation) {
	struct Case {
		const char *label;
		Rect2 rect;
		Size2 override_size; // stretch on when not zero
		Rect2 to_screen;     // render target when not zero
		InputEvent ev;
		int x, y, rx, ry;
	} cases[] = {
		{ "rect offset", Rect2(100, 50, 400, 300), Size2(), Rect2(), mouse_button(110, 60), 10, 10, 0, 0 },
		{ "offset keeps relative", Rect2(100, 50, 400, 300), Size2(), Rect2(), mouse_motion(110, 60, 4, 4), 10, 10, 4, 4 },
		{ "stretch by 2", Rect2(0, 0, 800, 600), Size2(400, 300), Rect2(), mouse_motion(200, 100, 4, 4), 100, 50, 2, 2 },
		{ "stretch truncates", Rect2(0, 0, 800, 600), Size2(400, 300), Rect2(), mouse_motion(200, 100, 1, 1), 100, 50, 0, 0 },
		{ "render target area", Rect2(0, 0, 400, 200), Size2(), Rect2(10, 10, 200, 100), mouse_button(110, 60), 200, 100, 0, 0 },
		// A vast override makes a tiny canvas scale: positions past the int
		// range saturate at its ends.
		{ "past the int range", Rect2(0, 0, 800, 600), Size2(1e12, 1e12), Rect2(), mouse_motion(200, 100, -4, 4), INT32_MAX, INT32_MAX, INT32_MIN, INT32_MAX },
	};
	for (const Case &c : cases) {
		Viewport *vp = memnew(Viewport);
		vp->set_rect(c.rect);
		if (c.override_size != Size2()) {
			vp->set_size_override_stretch(true);
			vp->set_size_override(true, c.override_size);
		}
		if (c.to_screen != Rect2()) {
			vp->set_as_render_target(true);
			vp->set_render_target_to_screen_rect(c.to_screen);
		}
		InputEvent ev = c.ev;
		vp->_make_input_local(ev);
		if (ev.type == InputEvent::MOUSE_BUTTON) {
			EXPECT_EQ(ev.mouse_button.x, c.x) << c.label;
			EXPECT_EQ(ev.mouse_button.y, c.y) << c.label;
			EXPECT_EQ(ev.mouse_button.global_x, c.x) << c.label;
		} else {
			EXPECT_EQ(ev.mouse_motion.x, c.x) << c.label;
			EXPECT_EQ(ev.mouse_motion.y, c.y) << c.label;
			EXPECT_EQ(ev.mouse_motion.relative_x, c.rx) << c.label;
			EXPECT_EQ(ev.mouse_motion.relative_y, c.ry) << c.label;
		}
		memdelete(vp);
	}
	// A render target whose window area has no width: reported, identity.
	Viewport *vp = memnew(Viewport);
	vp->set_as_render_target(true);
	vp->set_render_target_to_screen_rect(Rect2(5, 5, 0, 10));
	ErrorCapture ec;
	InputEvent ev = mouse_button(7, 8);
	vp->_make_input_local(ev);
	EXPECT_EQ(ev.mouse_button.x, 7);
	EXPECT_EQ(ec.count(), 1u);
	memdelete(vp);
}

TEST_F(ViewportTest, NestedViewportsOrderAndHandledFlags) {
	LogNode *a = memnew(LogNode("A"));
	Viewport *inner = memnew(Viewport);
	inner->set_name("Inner");
	inner->set_rect(Rect2(100, 50, 200, 200));
	LogNode *b = memnew(LogNode("B"));
	root()->add_child(a);
	root()->add_child(inner);
	inner->add_child(b);
	EXPECT_EQ(b->get_viewport(), inner);
	std::vector<std::string> positions;
	for (LogNode *n : { a, b }) {
		n->set_process_input(true);
		n->set_process_unhandled_input(true);
		n->on_input = [&positions](LogNode *p_self, const InputEvent &p_ev) {
			positions.push_back(String(p_self->get_name()).utf8().get_data() + std::string(" ") +
			                    std::to_string(p_ev.mouse_button.x) + "," + std::to_string(p_ev.mouse_button.y));
		};
	}
	// B stands for a top-level control of the inner viewport.
	b->add_to_group(inner->get_gui_input_group());
	scene_log().clear();
	tree->input_event(mouse_button(110, 60));
	EXPECT_EQ(positions, (std::vector<std::string>{ "A 110,60", "B 10,10" }));
	EXPECT_EQ(scene_log(), (Log{ "input A", "input B", "gui B", "unhandled A", "unhandled B" }));

	// Handled by A: the inner viewport's nodes get nothing more, and there
	// is no unhandled pass.
	a->on_input = [&](LogNode *, const InputEvent &) { tree->set_input_as_handled(); };
	scene_log().clear();
	tree->input_event(mouse_button(110, 60));
	EXPECT_EQ(scene_log(), (Log{ "input A", "gui B" }));

	// A render target shown nowhere gets no input.
	a->on_input = nullptr;
	inner->set_as_render_target(true);
	scene_log().clear();
	tree->input_event(mouse_button(110, 60));
	EXPECT_EQ(scene_log(), (Log{ "input A", "unhandled A" }));
}

TEST_F(ViewportTest, PickingQueueOnlyWhilePickingCanRun) {
	ASSERT_TRUE(root()->get_physics_object_picking()); // the project default
	EXPECT_TRUE(root()->is_fixed_processing());
	tree->input_event(mouse_motion(5, 5, 1, 1));
	EXPECT_EQ(root()->get_picking_event_count(), 1);
	tree->iteration(0.1f); // the pass drains the queue
	EXPECT_EQ(root()->get_picking_event_count(), 0);

	// Paused: no fixed processing of the root, so nothing is queued.
	tree->set_pause(true);
	for (int i = 0; i < 100; i++) {
		tree->input_event(mouse_motion(5, 5, 1, 1));
	}
	EXPECT_EQ(root()->get_picking_event_count(), 0);
	tree->set_pause(false);

	// Keys are never queued; switching picking off drops the queue.
	InputEvent key;
	key.ID = 0;
	key.type = InputEvent::KEY;
	key.device = 0;
	key.key = InputEventKey();
	tree->input_event(key);
	EXPECT_EQ(root()->get_picking_event_count(), 0);
	tree->input_event(mouse_motion(5, 5, 1, 1));
	root()->set_physics_object_picking(false);
	EXPECT_EQ(root()->get_picking_event_count(), 0);
	EXPECT_FALSE(root()->is_fixed_processing());
}

TEST_F(ViewportTest, ScreenStretchTable) {
	struct Case {
		int ww, wh;
		float mw, mh;
		SceneTree::StretchAspect aspect;
		Size2 v, s;
		Point2 margin;
	} cases[] = {
		{ 1280, 720, 1024, 600, SceneTree::STRETCH_ASPECT_KEEP, Size2(1024, 600), Size2(1228, 720), Point2(26, 0) },
		{ 1281, 720, 1024, 600, SceneTree::STRETCH_ASPECT_KEEP, Size2(1024, 600), Size2(1228, 720), Point2(27, 0) },
		{ 1280, 720, 1024, 600, SceneTree::STRETCH_ASPECT_KEEP_HEIGHT, Size2(1066, 600), Size2(1280, 720), Point2(0, 0) },
		{ 800, 600, 1024, 600, SceneTree::STRETCH_ASPECT_KEEP, Size2(1024, 600), Size2(800, 468), Point2(0, 66) },
		{ 800, 600, 1024, 600, SceneTree::STRETCH_ASPECT_KEEP_WIDTH, Size2(1024, 768), Size2(800, 600), Point2(0, 0) },
		{ 1024, 600, 1024, 600, SceneTree::STRETCH_ASPECT_KEEP, Size2(1024, 600), Size2(1024, 600), Point2(0, 0) },
		{ 1024, 600, 1023.9f, 600.7f, SceneTree::STRETCH_ASPECT_IGNORE, Size2(1023, 600), Size2(1024, 600), Point2(0, 0) },
	};
	for (const Case &c : cases) {
		TestOS::get()->video_mode.width = c.ww;
		TestOS::get()->video_mode.height = c.wh;
		tree->set_screen_stretch(SceneTree::STRETCH_MODE_2D, c.aspect, Size2(c.mw, c.mh));
		EXPECT_EQ(root()->get_rect(), Rect2(c.margin, c.s)) << c.ww << "x" << c.wh << " aspect " << c.aspect;
		EXPECT_TRUE(root()->is_size_override_enabled());
		EXPECT_EQ(root()->get_size_override(), c.v) << c.ww << "x" << c.wh;
		EXPECT_FALSE(root()->is_set_as_render_target());

		tree->set_screen_stretch(SceneTree::STRETCH_MODE_VIEWPORT, c.aspect, Size2(c.mw, c.mh));
		EXPECT_EQ(root()->get_rect(), Rect2(Point2(), c.v));
		EXPECT_FALSE(root()->is_size_override_enabled());
		EXPECT_TRUE(root()->is_set_as_render_target());
		EXPECT_EQ(root()->get_render_target_update_mode(), Viewport::RENDER_TARGET_UPDATE_ALWAYS);
		EXPECT_EQ(root()->get_render_target_to_screen_rect(), Rect2(c.margin, c.s));
	}
	// A minimum size without area falls back to no stretch: the root takes
	// the window, and nothing divides by zero.
	TestOS::get()->video_mode.width = 640;
	TestOS::get()->video_mode.height = 480;
	tree->set_screen_stretch(SceneTree::STRETCH_MODE_DISABLED, SceneTree::STRETCH_ASPECT_IGNORE, Size2());
	tree->idle(0.1f); // picks up the window size
	tree->set_screen_stretch(SceneTree::STRETCH_MODE_2D, SceneTree::STRETCH_ASPECT_KEEP, Size2(0, 600));
	EXPECT_EQ(root()->get_rect(), Rect2(0, 0, 640, 480));
}

TEST_F(ViewportTest, ScriptInterface) {
	List<String> constants;
	ObjectTypeDB::get_integer_constant_list("Viewport", &constants, true);
	EXPECT_EQ(constants.size(), 4);
	Variant r = root()->get("render_target/update_mode");
	EXPECT_EQ((int)r, (int)Viewport::RENDER_TARGET_UPDATE_WHEN_VISIBLE);
	// One argument: the size stays, the margin becomes (0, 0).
	root()->set_size_override(true, Size2(10, 20), Vector2(3, 3));
	root()->call("set_size_override", false);
	EXPECT_EQ(root()->get_size_override(), Size2(10, 20));
	EXPECT_FALSE(root()->is_size_override_enabled());
	root()->set_render_target_filter(true);
	EXPECT_TRUE(root()->get_render_target_filter());

	// 55 methods of its own, names and argument counts in registration
	// order; the internal camera and projection helpers are not among them.
	EXPECT_EQ(registered_methods("Viewport"), (Log{
	                                              "set_rect/1", "get_rect/0", "find_world_2d/0", "set_world/1", "get_world/0", "find_world/0",
	                                              "set_canvas_transform/1", "get_canvas_transform/0", "set_global_canvas_transform/1",
	                                              "get_global_canvas_transform/0", "get_final_transform/0", "get_visible_rect/0",
	                                              "set_transparent_background/1", "has_transparent_background/0", "_parent_visibility_changed/0",
	                                              "_parent_resized/0", "_vp_input/1", "_vp_unhandled_input/1", "set_size_override/3",
	                                              "get_size_override/0", "is_size_override_enabled/0", "set_size_override_stretch/1",
	                                              "is_size_override_stretch_enabled/0", "queue_screen_capture/0", "get_screen_capture/0",
	                                              "set_as_render_target/1", "is_set_as_render_target/0", "set_render_target_vflip/1",
	                                              "get_render_target_vflip/0", "set_render_target_clear_on_new_frame/1",
	                                              "get_render_target_clear_on_new_frame/0", "render_target_clear/0", "set_render_target_filter/1",
	                                              "get_render_target_filter/0", "set_render_target_gen_mipmaps/1", "get_render_target_gen_mipmaps/0",
	                                              "set_render_target_update_mode/1", "get_render_target_update_mode/0", "get_render_target_texture/0",
	                                              "set_physics_object_picking/1", "get_physics_object_picking/0", "get_viewport/0", "input/1",
	                                              "unhandled_input/1", "update_worlds/0", "set_use_own_world/1", "is_using_own_world/0",
	                                              "get_camera/0", "set_as_audio_listener/1", "is_audio_listener/0", "set_as_audio_listener_2d/1",
	                                              "is_audio_listener_2d/0", "set_render_target_to_screen_rect/1", "get_mouse_pos/0", "warp_mouse/1",
	                                          }));
	std::vector<std::string> props;
	List<PropertyInfo> plist;
	ObjectTypeDB::get_property_list("Viewport", &plist, true);
	for (const List<PropertyInfo>::Element *E = plist.front(); E; E = E->next()) {
		props.push_back(E->get().name.utf8().get_data());
	}
	EXPECT_EQ(props, (Log{ "rect", "own_world", "world", "transparent_bg", "render_target/enabled", "render_target/v_flip",
	                       "render_target/clear_on_new_frame", "render_target/filter", "render_target/gen_mipmaps",
	                       "render_target/update_mode", "audio_listener/enable_2d", "audio_listener/enable_3d",
	                       "physics/object_picking" }));
}

// --- Worlds on the real raster server ----------------------------------------

namespace {

class RectNode2D : public Node2D {
	OV_CLASS(RectNode2D, Node2D);

protected:
	void _notification(int p_what) {
		if (p_what == NOTIFICATION_DRAW) {
			draw_rect(Rect2(10, 20, 30, 40), Color(1, 0, 0));
		}
	}
};

class ViewportWorldTest : public SceneTest {
protected:
	RecordingRasterizer rasterizer;
	VisualServerRaster *vs = nullptr;
	PhysicsServerSW *ps = nullptr;
	Physics2DServerSW *ps2 = nullptr;
	SpatialSoundServerSW *ss = nullptr;
	SpatialSound2DServerSW *ss2 = nullptr;
	SceneTree *tree = nullptr;

	void SetUp() override {
		SceneTest::SetUp();
		vs = memnew(VisualServerRaster(&rasterizer));
		vs->init();
		ps = memnew(PhysicsServerSW);
		ps2 = memnew(Physics2DServerSW);
		ss = memnew(SpatialSoundServerSW);
		ss2 = memnew(SpatialSound2DServerSW);
		ObjectTypeDB::register_type<World>();
		ObjectTypeDB::register_type<World2D>();
		ObjectTypeDB::register_type<Node2D>();
		ObjectTypeDB::register_type<RectNode2D>();
		TestOS::get()->video_mode = OS::VideoMode(320, 240);
		tree = memnew(SceneTree);
		tree->init();
	}
	void TearDown() override {
		tree->finish();
		memdelete(tree);
		memdelete(ss2);
		memdelete(ss);
		memdelete(ps2);
		memdelete(ps);
		vs->finish();
		memdelete(vs);
		TestOS::get()->video_mode = OS::VideoMode();
		SceneTest::TearDown();
	}
};

TEST_F(ViewportWorldTest, WorldsAttachWhileInTheTreeAndCanvasTransformReachesTheServer) {
	Viewport *root = tree->get_root();
	Ref<World2D> w2 = root->find_world_2d();
	ASSERT_TRUE(w2.is_valid());
	ASSERT_TRUE(w2->get_canvas().is_valid());
	ASSERT_TRUE(root->find_world().is_valid());
	EXPECT_EQ(root->find_world(), root->get_world());

	// The server knows the canvas only while it is attached: the lookup
	// below reports an error for a canvas the viewport does not hold.
	Matrix32 t(0.0f, Vector2(5, 7));
	t.scale(Size2(2, 2));
	root->set_canvas_transform(t);
	{
		ErrorCapture errors;
		EXPECT_EQ(vs->viewport_get_canvas_transform(root->get_viewport(), w2->get_canvas()), t);
		EXPECT_EQ(errors.count(), 0u);
	}

	// A nested viewport has its own 2D world and finds the root's 3D world
	// until it gets a private one; detached, its canvas is let go.
	Viewport *sub = memnew(Viewport);
	root->add_child(sub);
	EXPECT_NE(sub->find_world_2d(), w2);
	EXPECT_EQ(sub->find_world(), root->find_world());
	sub->set_use_own_world(true);
	EXPECT_TRUE(sub->is_using_own_world());
	EXPECT_NE(sub->find_world(), root->find_world());
	RID sub_vp = sub->get_viewport();
	RID sub_canvas = sub->find_world_2d()->get_canvas();
	root->remove_child(sub);
	{
		ErrorCapture errors;
		vs->viewport_get_canvas_transform(sub_vp, sub_canvas);
		EXPECT_NE(errors.count(), 0u);
	}
	memdelete(sub);
}

TEST_F(ViewportWorldTest, RootNode2DDrawsOnTheRootCanvas) {
	RectNode2D *n = memnew(RectNode2D);
	tree->get_root()->add_child(n);
	EXPECT_EQ(n->get_canvas(), tree->get_root()->find_world_2d()->get_canvas());
	EXPECT_EQ(n->get_world_2d(), tree->get_root()->find_world_2d());
	EXPECT_EQ(n->get_viewport_rid(), tree->get_root()->get_viewport());

	MessageQueue::get_singleton()->flush(); // runs the deferred redraw, as the main loop does
	rasterizer.clear_frame();
	vs->draw();
	bool found = false;
	for (const RecordingRasterizer::CanvasBatch &b : rasterizer.canvas_batches) {
		for (Rasterizer::CanvasItem *ci : b.items) {
			for (int i = 0; i < ci->commands.size(); i++) {
				if (ci->commands[i]->type != Rasterizer::CanvasItem::Command::TYPE_RECT) {
					continue;
				}
				const Rasterizer::CanvasItem::CommandRect *r = static_cast<const Rasterizer::CanvasItem::CommandRect *>(ci->commands[i]);
				found = found || (r->rect == Rect2(10, 20, 30, 40) && r->modulate == Color(1, 0, 0));
			}
		}
	}
	EXPECT_TRUE(found);
}

TEST_F(ViewportWorldTest, RenderTargetTextureFollowsTheViewportAndReachesViewportSprite) {
	ObjectTypeDB::register_type<ViewportSprite>();
	Viewport *root = tree->get_root();
	Viewport *sub = memnew(Viewport);
	sub->set_name("Sub");
	sub->set_rect(Rect2(0, 0, 64, 32));
	LogNode *watcher = memnew(LogNode("W"));
	root->add_child(watcher);
	Ref<RenderTargetTexture> tex = sub->get_render_target_texture();
	tex->connect("changed", watcher, "ping");

	// Not yet a render target: no handle, the viewport's size.
	EXPECT_FALSE(tex->get_rid().is_valid());
	EXPECT_EQ(tex->get_size(), Size2(64, 32));
	EXPECT_EQ(tex->get_width(), 64);
	EXPECT_FALSE(tex->has_alpha());
	scene_log().clear();
	root->add_child(sub); // the rect update on entering
	EXPECT_EQ(scene_log_filter("ping"), (Log{ "ping W nil nil nil" }));

	scene_log().clear();
	sub->set_as_render_target(true);
	ASSERT_TRUE(tex->get_rid().is_valid());
	EXPECT_EQ(tex->get_rid(), vs->viewport_get_render_target_texture(sub->get_viewport()));
	EXPECT_EQ(scene_log_filter("ping").size(), 1u);

	// Only the filter flag is kept, and it reaches the server's texture.
	int set_flags_before = rasterizer.count("texture_set_flags");
	tex->set_flags(Texture::FLAG_MIPMAPS | Texture::FLAG_REPEAT | Texture::FLAG_FILTER);
	EXPECT_EQ(tex->get_flags(), (uint32_t)Texture::FLAG_FILTER);
	EXPECT_TRUE(sub->get_render_target_filter());
	EXPECT_EQ(rasterizer.count("texture_set_flags"), set_flags_before + 1);
	sub->set_render_target_filter(false);
	EXPECT_EQ(tex->get_flags(), 0u);

	// A sprite shows the texture at the viewport's size, and follows it.
	ViewportSprite *sprite = memnew(ViewportSprite);
	sprite->set_viewport_path(NodePath("../Sub"));
	root->add_child(sprite);
	EXPECT_EQ(sprite->get_item_rect(), Rect2(-32, -16, 64, 32));
	sub->set_rect(Rect2(5, 5, 20, 10));
	EXPECT_EQ(sprite->get_item_rect(), Rect2(-10, -5, 20, 10));
	EXPECT_EQ(tex->get_size(), Size2(20, 10));
	MessageQueue::get_singleton()->flush();
	rasterizer.clear_frame();
	vs->draw();
	bool drawn = false;
	for (const RecordingRasterizer::CanvasBatch &b : rasterizer.canvas_batches) {
		for (Rasterizer::CanvasItem *ci : b.items) {
			for (int i = 0; i < ci->commands.size(); i++) {
				if (ci->commands[i]->type == Rasterizer::CanvasItem::Command::TYPE_RECT) {
					const Rasterizer::CanvasItem::CommandRect *r = static_cast<const Rasterizer::CanvasItem::CommandRect *>(ci->commands[i]);
					drawn = drawn || (r->texture == tex->get_rid() && r->rect == Rect2(-10, -5, 20, 10));
				}
			}
		}
	}
	EXPECT_TRUE(drawn);

	// Off again: no handle, and users hear of it.
	scene_log().clear();
	sub->set_as_render_target(false);
	EXPECT_FALSE(tex->get_rid().is_valid());
	EXPECT_EQ(scene_log_filter("ping").size(), 1u);

	// The viewport goes, the sprite still holds the texture: it reports and
	// answers empty.
	root->remove_child(sub);
	memdelete(sub);
	{
		ErrorCapture errors;
		EXPECT_EQ(tex->get_width(), 0);
		EXPECT_EQ(tex->get_height(), 0);
		EXPECT_EQ(tex->get_size(), Size2());
		EXPECT_FALSE(tex->get_rid().is_valid());
		EXPECT_EQ(errors.count(), 4u);
	}
}

// --- Physics picking against recording space states --------------------------

// The direct space states answer with what a test gives them and note each
// query; the servers around them are the null software ones.
class RecordingSpace2DState : public Physics2DDirectSpaceStateSW {
	OV_CLASS(RecordingSpace2DState, Physics2DDirectSpaceStateSW);

public:
	std::vector<uint32_t> hits; // collider IDs under every point
	std::vector<Vector2> points;
	int intersect_point(const Vector2 &p_point, ShapeResult *r_results, int p_result_max, const Set<RID> &p_exclude,
	                    uint32_t p_layer_mask, uint32_t p_object_type_mask) override {
		points.push_back(p_point);
		int n = 0;
		for (uint32_t id : hits) {
			if (n == p_result_max) {
				break;
			}
			r_results[n].collider_id = id;
			r_results[n].collider = ObjectDB::get_instance(id);
			r_results[n].shape = n;
			n++;
		}
		return n;
	}
};

class RecordingSpaceState : public PhysicsDirectSpaceStateSW {
	OV_CLASS(RecordingSpaceState, PhysicsDirectSpaceStateSW);

public:
	uint32_t hit = 0; // the collider every ray meets, 0 for none
	int rays = 0;
	bool intersect_ray(const Vector3 &p_from, const Vector3 &p_to, RayResult &r_result, const Set<RID> &p_exclude,
	                   uint32_t p_layer_mask, uint32_t p_object_type_mask) override {
		rays++;
		if (!hit) {
			return false;
		}
		r_result.collider_id = hit;
		r_result.position = Vector3(1, 2, 3);
		r_result.normal = Vector3(0, 0, 1);
		r_result.shape = 2;
		return true;
	}
};

class PickingPhysics2D : public Physics2DServerSW {
public:
	RecordingSpace2DState state;
	bool refuse = false;
	Physics2DDirectSpaceState *space_get_direct_state(RID p_space) override { return refuse ? nullptr : &state; }
};

class PickingPhysics : public PhysicsServerSW {
public:
	RecordingSpaceState state;
	PhysicsDirectSpaceState *space_get_direct_state(RID p_space) override { return &state; }
};

// Sound servers that hand out handles for spaces and listeners and keep the
// space each listener is attached to.
template <class BASE>
class ListenerRecorder : public BASE {
public:
	RID_Owner<int> owner;
	std::map<uint32_t, RID> listener_space;
	RID space_create() override { return owner.make_rid(nullptr); }
	RID listener_create() override { return owner.make_rid(nullptr); }
	void listener_set_space(RID p_listener, RID p_space) override { listener_space[p_listener.get_id()] = p_space; }
	void free(RID p_rid) override {
		if (owner.owns(p_rid)) {
			owner.free(p_rid);
		}
	}
};
typedef ListenerRecorder<SpatialSoundServerSW> ListenerSound;
typedef ListenerRecorder<SpatialSound2DServerSW> ListenerSound2D;

// Collision objects that log their hooks; a hook may run a test's action.
class PickBody2D : public CollisionObject2D {
	OV_CLASS(PickBody2D, CollisionObject2D);

public:
	PickBody2D() :
			CollisionObject2D(Physics2DServer::get_singleton()->area_create(), true) {}
	std::function<void()> on_enter;
	void _input_event(Node *p_viewport, const InputEvent &p_event, int p_shape) override {
		scene_log().push_back("input " + std::string(String(get_name()).utf8().get_data()) + " shape " + std::to_string(p_shape));
	}
	void _mouse_enter() override {
		scene_log().push_back("enter " + std::string(String(get_name()).utf8().get_data()));
		if (on_enter) {
			on_enter();
		}
	}
	void _mouse_exit() override { scene_log().push_back("exit " + std::string(String(get_name()).utf8().get_data())); }
};

class PickBody : public CollisionObject {
	OV_CLASS(PickBody, CollisionObject);

public:
	std::function<void()> on_input;
	void _input_event(Node *p_camera, const InputEvent &p_event, const Vector3 &p_pos, const Vector3 &p_normal, int p_shape) override {
		scene_log().push_back("input3d " + std::string(String(get_name()).utf8().get_data()) + " at " + std::to_string((int)p_pos.z) +
		                      " shape " + std::to_string(p_shape));
		if (on_input) {
			on_input();
		}
	}
	void _mouse_enter() override { scene_log().push_back("enter3d " + std::string(String(get_name()).utf8().get_data())); }
	void _mouse_exit() override { scene_log().push_back("exit3d " + std::string(String(get_name()).utf8().get_data())); }
};

class LogCamera : public Camera {
	OV_CLASS(LogCamera, Camera);

protected:
	void _notification(int p_what) {
		if (p_what == NOTIFICATION_CURRENT_GAINED || p_what == NOTIFICATION_CURRENT_LOST) {
			scene_log().push_back(std::string(p_what == NOTIFICATION_CURRENT_GAINED ? "gained " : "lost ") + String(get_name()).utf8().get_data());
		}
	}
};

class ViewportPickingCameraTest : public SceneTest {
protected:
	RecordingRasterizer rasterizer;
	VisualServerRaster *vs = nullptr;
	PickingPhysics *ps = nullptr;
	PickingPhysics2D *ps2 = nullptr;
	ListenerSound *ss = nullptr;
	ListenerSound2D *ss2 = nullptr;
	SceneTree *tree = nullptr;

	void SetUp() override {
		SceneTest::SetUp();
		vs = memnew(VisualServerRaster(&rasterizer));
		vs->init();
		ps = memnew(PickingPhysics);
		ps2 = memnew(PickingPhysics2D);
		ss = memnew(ListenerSound);
		ss2 = memnew(ListenerSound2D);
		ObjectTypeDB::register_type<World>();
		ObjectTypeDB::register_type<World2D>();
		ObjectTypeDB::register_type<Node2D>();
		ObjectTypeDB::register_virtual_type<CollisionObject2D>();
		ObjectTypeDB::register_type<PickBody2D>();
		ObjectTypeDB::register_type<Spatial>();
		ObjectTypeDB::register_virtual_type<CollisionObject>();
		ObjectTypeDB::register_type<PickBody>();
		ObjectTypeDB::register_type<Camera>();
		ObjectTypeDB::register_type<LogCamera>();
		TestOS::get()->video_mode = OS::VideoMode(320, 240);
		tree = memnew(SceneTree);
		tree->init();
		ASSERT_TRUE(tree->get_root()->get_physics_object_picking());
		scene_log().clear();
	}
	void TearDown() override {
		tree->finish();
		memdelete(tree);
		memdelete(ss2);
		memdelete(ss);
		memdelete(ps2);
		memdelete(ps);
		vs->finish();
		memdelete(vs);
		TestOS::get()->video_mode = OS::VideoMode();
		SceneTest::TearDown();
	}
	Viewport *root() { return tree->get_root(); }
	template <class T>
	T *add(const char *p_name) {
		T *n = memnew(T);
		n->set_name(p_name);
		root()->add_child(n);
		return n;
	}
	void pointer(const InputEvent &p_ev) {
		tree->input_event(p_ev);
	}
};

InputEvent button(int p_x, int p_y, bool p_pressed) {
	InputEvent ev = mouse_button(p_x, p_y);
	ev.mouse_button.pressed = p_pressed;
	return ev;
}

} // namespace

TEST_F(ViewportPickingCameraTest, TwoDimensionalHoverAndACallbackThatFreesAnotherHitObject) {
	PickBody2D *a = add<PickBody2D>("A");
	PickBody2D *b = add<PickBody2D>("B");
	ps2->state.hits = { a->get_instance_ID(), b->get_instance_ID() };
	// Entering A frees B, which the same query also hit.
	a->on_enter = [b]() { memdelete(b); };
	Matrix32 ct;
	ct.cols[2] = Vector2(100, 0);
	root()->set_canvas_transform(ct);
	pointer(mouse_motion(110, 20, 1, 1));
	tree->iteration(0.1f);
	EXPECT_EQ(scene_log(), (Log{ "enter A", "input A shape 0" }));
	ASSERT_EQ(ps2->state.points.size(), 1u);
	EXPECT_EQ(ps2->state.points[0], Vector2(10, 20)); // world coordinates

	// Still hit: no second enter. A pass without events changes nothing.
	scene_log().clear();
	pointer(mouse_motion(111, 20, 1, 1));
	tree->iteration(0.1f);
	tree->iteration(0.1f);
	EXPECT_EQ(scene_log(), (Log{ "input A shape 0" }));

	// No longer hit: exit in the next pass with events.
	scene_log().clear();
	ps2->state.hits.clear();
	tree->iteration(0.1f);
	EXPECT_TRUE(scene_log().empty());
	pointer(mouse_motion(300, 20, 1, 1));
	tree->iteration(0.1f);
	EXPECT_EQ(scene_log(), (Log{ "exit A" }));

	// A refused space state skips the world.
	scene_log().clear();
	ps2->refuse = true;
	ps2->state.hits = { a->get_instance_ID() };
	pointer(mouse_motion(110, 20, 1, 1));
	tree->iteration(0.1f);
	EXPECT_TRUE(scene_log().empty());
}

TEST_F(ViewportPickingCameraTest, ThreeDimensionalCaptureHoverAndAnObjectFreedByItsOwnCallback) {
	PickBody *body = add<PickBody>("C");
	body->set_capture_input_on_drag(true);
	ps->state.hit = body->get_instance_ID();

	// No camera: no ray.
	pointer(mouse_motion(10, 10, 1, 1));
	tree->iteration(0.1f);
	EXPECT_EQ(ps->state.rays, 0);

	Camera *cam = add<Camera>("Cam");
	cam->make_current();
	ASSERT_EQ(root()->get_camera(), cam);
	scene_log().clear();
	pointer(mouse_motion(10, 10, 1, 1));
	pointer(button(10, 10, true));         // same position: no new ray, and the capture starts
	pointer(mouse_motion(200, 100, 1, 1)); // captured: no ray
	pointer(button(200, 100, false));      // the release ends the capture
	tree->iteration(0.1f);
	EXPECT_EQ(scene_log(), (Log{ "input3d C at 3 shape 2", "enter3d C", "input3d C at 3 shape 2", "input3d C at 0 shape 0",
	                             "input3d C at 0 shape 0" }));
	EXPECT_EQ(ps->state.rays, 1);

	// A still pointer over an object that moves away: exit on the re-cast.
	scene_log().clear();
	ps->state.hit = 0;
	tree->iteration(0.1f);
	EXPECT_EQ(scene_log(), (Log{ "exit3d C" }));

	// An object that frees itself in its callback is not called again.
	scene_log().clear();
	ps->state.hit = body->get_instance_ID();
	body->on_input = [body]() { memdelete(body); };
	pointer(button(50, 50, true));
	pointer(button(50, 50, false));
	tree->iteration(0.1f);
	EXPECT_EQ(scene_log(), (Log{ "input3d C at 3 shape 2" }));
}

TEST_F(ViewportPickingCameraTest, CurrentCameraChoiceWorldChangeAndExit) {
	// The first camera in tree order becomes current on the viewport's
	// READY.
	Viewport *sub = memnew(Viewport);
	LogCamera *b = memnew(LogCamera);
	b->set_name("B");
	LogCamera *a = memnew(LogCamera);
	a->set_name("A");
	sub->add_child(a);
	sub->add_child(b);
	root()->add_child(sub);
	EXPECT_EQ(sub->get_camera(), a);
	EXPECT_TRUE(a->is_current());
	EXPECT_FALSE(b->is_current());
	EXPECT_EQ(scene_log_filter("gained"), (Log{ "gained A" }));

	// The current camera leaves: the next one takes over.
	scene_log().clear();
	sub->remove_child(a);
	EXPECT_EQ(sub->get_camera(), b);
	EXPECT_EQ(scene_log(), (Log{ "lost A", "gained B" }));
	memdelete(a);

	// A world change tells the current camera it left, then that it is back
	// (leaving and entering the world itself, and again from the viewport).
	scene_log().clear();
	sub->set_use_own_world(true);
	ASSERT_FALSE(scene_log().empty());
	EXPECT_EQ(scene_log().front(), "lost B");
	EXPECT_EQ(scene_log().back(), "gained B");
	EXPECT_EQ(sub->get_camera(), b);

	// The last camera leaving leaves no camera behind, not even a dangling
	// one once it is freed.
	sub->remove_child(b);
	EXPECT_EQ(sub->get_camera(), nullptr);
	memdelete(b);
	EXPECT_EQ(sub->get_camera(), nullptr);
}

TEST_F(ViewportPickingCameraTest, ListenersFollowTheCurrentCameraAndTheirSwitches) {
	Viewport *vp = root();
	RID l3 = vp->get_listener_3d();
	RID l2 = vp->get_listener_2d();
	RID space3 = vp->find_world()->get_sound_space();
	RID space2 = vp->find_world_2d()->get_sound_space();
	ASSERT_TRUE(space3.is_valid());
	ASSERT_TRUE(space2.is_valid());
	// The root is both listeners; the 3D one waits for a camera.
	EXPECT_EQ(ss->listener_space[l3.get_id()], RID());
	EXPECT_EQ(ss2->listener_space[l2.get_id()], space2);

	Camera *cam = add<Camera>("Cam");
	cam->make_current();
	EXPECT_EQ(ss->listener_space[l3.get_id()], space3);
	vp->set_as_audio_listener(false);
	EXPECT_EQ(ss->listener_space[l3.get_id()], RID());
	vp->set_as_audio_listener(true);
	EXPECT_EQ(ss->listener_space[l3.get_id()], space3);

	// The 2D switch is independent of the 3D one.
	vp->set_as_audio_listener_2d(false);
	EXPECT_EQ(ss2->listener_space[l2.get_id()], RID());
	EXPECT_EQ(ss->listener_space[l3.get_id()], space3);
	vp->set_as_audio_listener_2d(true);
	EXPECT_EQ(ss2->listener_space[l2.get_id()], space2);

	// The camera leaves: the 3D listener goes quiet.
	vp->remove_child(cam);
	EXPECT_EQ(ss->listener_space[l3.get_id()], RID());
	memdelete(cam);

	// A viewport under a plain node is never shown, so never a listener.
	Node *holder = add<Node>("Holder");
	Viewport *sub = memnew(Viewport);
	sub->set_as_audio_listener_2d(true);
	holder->add_child(sub);
	EXPECT_EQ(ss2->listener_space[sub->get_listener_2d().get_id()], RID());
}
