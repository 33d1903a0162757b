// The small 2D nodes: RemoteTransform2D, Position2D, YSort, Path2D and
// PathFollow2D, in a running scene tree on the recording visual server.

#include "scene/2d/back_buffer_copy.h"
#include "scene/2d/canvas_modulate.h"
#include "scene/2d/path_2d.h"
#include "scene/2d/position_2d.h"
#include "scene/2d/remote_transform_2d.h"
#include "scene/2d/y_sort.h"

#include "core/message_queue.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"
#include "servers/physics_2d/physics_2d_server_sw.h"
#include "servers/spatial_sound_2d/spatial_sound_2d_server_sw.h"
#include "tests/scene/2d/canvas_recording_server.h"
#include "tests/support/scene_test_support.h"

namespace {

typedef std::vector<std::string> Log;

class SmallNodes2DTest : public SceneTest {
protected:
	RecordingRasterizer rasterizer;
	CanvasRecordingServer *vs = nullptr;
	// With the 2D servers the root's world has a canvas of its own.
	Physics2DServerSW *ps2 = nullptr;
	SpatialSound2DServerSW *ss2 = nullptr;
	SceneTree *tree = nullptr;

	void SetUp() override {
		SceneTest::SetUp();
		static bool registered = false;
		if (!registered) {
			registered = true;
			if (!ObjectTypeDB::type_exists("CanvasItem"))
				ObjectTypeDB::register_virtual_type<CanvasItem>();
			if (!ObjectTypeDB::type_exists("Node2D"))
				ObjectTypeDB::register_type<Node2D>();
			if (!ObjectTypeDB::type_exists("Curve2D"))
				ObjectTypeDB::register_type<Curve2D>();
			ObjectTypeDB::register_type<RemoteTransform2D>();
			ObjectTypeDB::register_type<Position2D>();
			ObjectTypeDB::register_type<YSort>();
			ObjectTypeDB::register_type<Path2D>();
			ObjectTypeDB::register_type<PathFollow2D>();
			ObjectTypeDB::register_type<BackBufferCopy>();
			ObjectTypeDB::register_type<CanvasModulate>();
		}
		vs = memnew(CanvasRecordingServer(&rasterizer));
		ps2 = memnew(Physics2DServerSW);
		ss2 = memnew(SpatialSound2DServerSW);
		tree = memnew(SceneTree);
		tree->init();
	}
	void TearDown() override {
		tree->finish();
		memdelete(tree);
		MessageQueue::get_singleton()->flush();
		memdelete(ss2);
		memdelete(ps2);
		memdelete(vs);
		SceneTest::TearDown();
	}
	void frame() {
		tree->iteration(1 / 60.0f);
		MessageQueue::get_singleton()->flush();
		tree->idle(1 / 60.0f);
	}
	Node *root() { return tree->get_root(); }
};

TEST_F(SmallNodes2DTest, RemoteTransformDrivesItsRemoteAtTheNextFlush) {
	Node2D *target = memnew(Node2D);
	target->set_name("T");
	RemoteTransform2D *rt = memnew(RemoteTransform2D);
	rt->set_remote_node(NodePath("../T"));
	root()->add_child(target);
	root()->add_child(rt);
	frame();
	rt->set_pos(Vector2(5, 6));
	rt->set_rot(0.25);
	EXPECT_EQ(target->get_pos(), Vector2()); // not yet
	frame();
	EXPECT_EQ(target->get_global_pos(), Vector2(5, 6));
	EXPECT_NEAR(target->get_rot(), 0.25, 1e-6);

	// Freed remote: nothing happens, nothing is reported.
	memdelete(target);
	ErrorCapture errors;
	rt->set_pos(Vector2(1, 1));
	frame();
	EXPECT_EQ(errors.count(), 0u);
}

TEST_F(SmallNodes2DTest, RemoteTransformRefusesItselfAndItsLine) {
	Node2D *parent = memnew(Node2D);
	RemoteTransform2D *rt = memnew(RemoteTransform2D);
	Node2D *child = memnew(Node2D);
	child->set_name("C");
	parent->add_child(rt);
	rt->add_child(child);
	root()->add_child(parent);
	frame();
	for (const char *path : { "..", "C", "" }) {
		rt->set_remote_node(NodePath(path));
		rt->set_pos(rt->get_pos() + Vector2(1, 0));
		frame();
		EXPECT_EQ(parent->get_pos(), Vector2()) << path;
		EXPECT_EQ(child->get_pos(), Vector2()) << path;
	}
}

TEST_F(SmallNodes2DTest, TwoRemoteTransformsDrivingEachOtherEndTheFlush) {
	// A drives B's parent, B drives A's parent: each push queues the other.
	Node2D *pa = memnew(Node2D);
	Node2D *pb = memnew(Node2D);
	pa->set_name("PA");
	pb->set_name("PB");
	RemoteTransform2D *a = memnew(RemoteTransform2D);
	RemoteTransform2D *b = memnew(RemoteTransform2D);
	pa->add_child(a);
	pb->add_child(b);
	root()->add_child(pa);
	root()->add_child(pb);
	a->set_remote_node(NodePath("../../PB"));
	b->set_remote_node(NodePath("../../PA"));
	pa->set_pos(Vector2(3, 0));
	for (int i = 0; i < 4; i++)
		frame(); // returns: each pushes at most once per flush
	EXPECT_EQ(pb->get_global_pos(), pa->get_global_pos());
}

TEST_F(SmallNodes2DTest, PositionCrossOnlyUnderTheEditorHint) {
	Position2D *p = memnew(Position2D);
	p->set_scale(Vector2(3, 3));
	EXPECT_EQ(p->get_item_rect(), Rect2(-10, -10, 20, 20));
	root()->add_child(p);
	frame();
	EXPECT_EQ(vs->count("canvas_item_add_line"), 0);
	tree->set_editor_hint(true);
	p->update();
	frame();
	std::string i = std::to_string(p->get_canvas_item().get_id());
	EXPECT_EQ(vs->filtered("canvas_item_add_line"), (Log{ "canvas_item_add_line(" + i + ",(-10,0)(10,0),1)", "canvas_item_add_line(" + i + ",(0,-10)(0,10),1)" }));
	tree->set_editor_hint(false);
}

TEST_F(SmallNodes2DTest, YSortTellsTheServerFromConstruction) {
	vs->calls.clear();
	YSort *y = memnew(YSort);
	std::string i = std::to_string(y->get_canvas_item().get_id());
	y->set_sort_enabled(false);
	y->set_sort_enabled(false);
	EXPECT_EQ(vs->filtered("canvas_item_set_sort"), (Log{ "canvas_item_set_sort_children_by_y(" + i + ",true)", "canvas_item_set_sort_children_by_y(" + i + ",false)", "canvas_item_set_sort_children_by_y(" + i + ",false)" }));
	memdelete(y);
}

TEST_F(SmallNodes2DTest, FollowerPlacesItselfAlongTheBakedCurve) {
	Path2D *path = memnew(Path2D);
	path->get_curve()->add_point(Vector2(0, 0));
	path->get_curve()->add_point(Vector2(0, 100));
	path->get_curve()->set_bake_interval(1);
	PathFollow2D *f = memnew(PathFollow2D);
	f->set_unit_offset(0.5); // detached: dropped
	path->add_child(f);
	root()->add_child(path);
	float len = path->get_curve()->get_baked_length();
	ASSERT_NEAR(len, 100, 0.5); // chords of the bisection's precision
	EXPECT_EQ(f->get_offset(), 0);

	f->set_offset(25);
	EXPECT_NEAR(f->get_pos().y, 25, 0.05);
	EXPECT_NEAR(f->get_rot(), -Math_PI / 2, 1e-3); // travelling towards +y
	f->set_h_offset(2);                            // along travel
	f->set_v_offset(3);                            // across: n = (-t.y, t.x) = (-1, 0)
	EXPECT_NEAR(f->get_pos().x, -3, 0.01);
	EXPECT_NEAR(f->get_pos().y, 27, 0.05);

	f->set_h_offset(0);
	f->set_v_offset(0);
	f->set_offset(len * 1.25f); // loop: a quarter in
	EXPECT_NEAR(f->get_pos().y, 25, 0.1);
	f->set_offset(-len); // an exact negative lap: the end, no direction
	EXPECT_NEAR(f->get_pos().y, 100, 0.1);
	EXPECT_EQ(f->get_rot(), 0);

	f->set_unit_offset(2);
	EXPECT_NEAR(f->get_offset(), 2 * len, 1e-3);
	EXPECT_NEAR(f->get_unit_offset(), 2, 1e-5);
	f->set_loop(false);
	f->set_offset(len * 2);
	EXPECT_NEAR(f->get_pos().y, 100, 0.01);

	// The property list of a detached follower.
	PathFollow2D *lone = memnew(PathFollow2D);
	List<PropertyInfo> props;
	lone->get_property_list(&props);
	bool found = false;
	for (List<PropertyInfo>::Element *E = props.front(); E; E = E->next())
		if (E->get().name == "offset") {
			found = true;
			EXPECT_EQ(E->get().hint_string, "0,10000,0.01");
		}
	EXPECT_TRUE(found);
	memdelete(lone);
}

TEST_F(SmallNodes2DTest, FollowerOnAnEmptyCurveAndAZeroLengthLoop) {
	Path2D *path = memnew(Path2D);
	PathFollow2D *f = memnew(PathFollow2D);
	path->add_child(f);
	ErrorCapture errors;
	root()->add_child(path);
	EXPECT_EQ(f->get_pos(), Vector2());
	EXPECT_EQ(f->get_rot(), 0);
	EXPECT_GE(errors.count(), 1u); // the curve's own report
	errors.clear();
	path->get_curve()->add_point(Vector2(4, 4));
	f->set_offset(7); // loop over a curve of no length
	EXPECT_EQ(f->get_pos(), Vector2(4, 4));
}

TEST_F(SmallNodes2DTest, BackBufferCopyRequestsFollowModeAndRect) {
	vs->calls.clear();
	BackBufferCopy *b = memnew(BackBufferCopy);
	std::string i = std::to_string(b->get_canvas_item().get_id());
	b->set_copy_mode(BackBufferCopy::COPY_MODE_VIEWPORT);
	b->set_rect(Rect2(1, 2, 3, 4));                // still the whole viewport
	b->set_copy_mode(BackBufferCopy::CopyMode(7)); // stored, nothing sent
	b->set_copy_mode(BackBufferCopy::COPY_MODE_RECT);
	b->set_copy_mode(BackBufferCopy::COPY_MODE_DISABLED);
	EXPECT_EQ(vs->filtered("canvas_item_set_copy"), (Log{
	                                                    "canvas_item_set_copy_to_backbuffer(" + i + ",true[(-100,-100)(200,200)])",
	                                                    "canvas_item_set_copy_to_backbuffer(" + i + ",true[(0,0)(0,0)])",
	                                                    "canvas_item_set_copy_to_backbuffer(" + i + ",true[(0,0)(0,0)])",
	                                                    "canvas_item_set_copy_to_backbuffer(" + i + ",true[(1,2)(3,4)])",
	                                                    "canvas_item_set_copy_to_backbuffer(" + i + ",false[(0,0)(0,0)])",
	                                                }));
	EXPECT_EQ(b->get_item_rect(), Rect2(1, 2, 3, 4));
	memdelete(b);
}

TEST_F(SmallNodes2DTest, CanvasModulateTintsWhileOnTheCanvas) {
	CanvasModulate *a = memnew(CanvasModulate);
	CanvasModulate *b = memnew(CanvasModulate);
	a->set_color(Color(0.5, 0.5, 0.5, 1)); // outside: stored only
	b->set_color(Color(1, 0, 0, 1));
	vs->calls.clear();
	root()->add_child(a);
	root()->add_child(b);
	a->hide(); // visibility plays no part
	root()->remove_child(a);
	// The calls name the root's canvas (a real handle, never 0).
	const std::string canvas = std::to_string(tree->get_root()->find_world_2d()->get_canvas().get_id());
	EXPECT_NE(canvas, "0");
	EXPECT_EQ(vs->filtered("canvas_set_modulate"), (Log{ "canvas_set_modulate(" + canvas + ",0.5,0.5,0.5,1)", "canvas_set_modulate(" + canvas + ",1,0,0,1)", "canvas_set_modulate(" + canvas + ",1,1,1,1)" }));
	memdelete(a);
}

} // namespace
