// The 2D physics nodes on the software 2D physics engine, stepped in the
// main loop's order: a packed scene (floor, monitored box, area, kinematic
// mover and ray) run for 120 fixed steps against a golden signal log,
// KinematicBody2D::move sliding along a slope and stopping at a wall, and a
// tile map whose collision tiles stop a falling body.

#include "scene/resources/packed_scene.h"
#include "scene/resources/texture.h"
#include "scene/resources/tile_set.h"
#include "scene/2d/tile_map.h"
#include "tests/scene/2d/physics_2d_nodes_test.h"
#include "tests/support/scene_test_support.h"

#include <cmath>

namespace {

class Physics2DSceneTest : public Physics2DNodesTest {
protected:
	// The engine steps only once started, as the main loop starts it.
	void SetUp() override {
		Physics2DNodesTest::SetUp();
		rec->init();
		rec->set_active(true);
	}
	void TearDown() override {
		rec->finish();
		Physics2DNodesTest::TearDown();
	}
	template <class T>
	T *body_with_box(Node *p_parent, const char *p_name, const Vector2 &p_pos, const Vector2 &p_extents) {
		T *body = add<T>(p_parent, p_name, p_pos);
		Ref<RectangleShape2D> shape = memnew(RectangleShape2D);
		shape->set_extents(p_extents);
		// What the editor stores: the body's list and the child's index.
		body->add_shape(shape);
		CollisionShape2D *child = add<CollisionShape2D>(body, "shape");
		child->set_shape(shape);
		child->_set_update_shape_index(0);
		return body;
	}
	static void own(Node *p_owner, Node *p_node) {
		for (int i = 0; i < p_node->get_child_count(); i++) {
			p_node->get_child(i)->set_owner(p_owner);
			own(p_owner, p_node->get_child(i));
		}
	}
};

TEST_F(Physics2DSceneTest, APackedSceneRunsAgainstItsGoldenSignalLog) {
	// Built outside the tree, packed, and instanced: the shapes come back
	// from the stored "shapes/..." properties, the children forward to
	// their stored indices.
	Node2D *scene = memnew(Node2D);
	scene->set_name("scene");
	body_with_box<StaticBody2D>(scene, "floor", Vector2(0, 200), Vector2(300, 10));
	RigidBody2D *box = body_with_box<RigidBody2D>(scene, "box", Vector2(0, 100), Vector2(10, 10));
	box->set_contact_monitor(true);
	box->set_max_contacts_reported(4);
	body_with_box<Area2D>(scene, "zone", Vector2(0, 150), Vector2(50, 10));
	body_with_box<KinematicBody2D>(scene, "mover", Vector2(-100, 180), Vector2(10, 10));
	RayCast2D *ray = add<RayCast2D>(scene, "ray", Vector2(0, 0));
	ray->set_cast_to(Vector2(0, 300));
	ray->set_enabled(true);
	own(scene, scene);
	Ref<PackedScene> packed = memnew(PackedScene);
	ASSERT_EQ(packed->pack(scene), OK);
	memdelete(scene);

	Node *instance = packed->instance();
	ASSERT_NE(instance, nullptr);
	RigidBody2D *rbox = instance->get_node(NodePath("box"))->cast_to<RigidBody2D>();
	Area2D *zone = instance->get_node(NodePath("zone"))->cast_to<Area2D>();
	KinematicBody2D *mover = instance->get_node(NodePath("mover"))->cast_to<KinematicBody2D>();
	RayCast2D *rray = instance->get_node(NodePath("ray"))->cast_to<RayCast2D>();
	ASSERT_TRUE(rbox && zone && mover && rray);
	EXPECT_EQ(rbox->get_shape_count(), 1);
	EXPECT_TRUE(rbox->is_contact_monitor_enabled());
	signals->watch(rbox, "box");
	signals->watch(zone, "zone", true);
	root()->add_child(instance);

	// The mover walks right two units a fixed step, from its own fixed
	// process.
	LogNode *driver = memnew(LogNode("driver"));
	root()->add_child(driver);
	driver->on_fixed_process = [mover](LogNode *) { mover->move(Vector2(2, 0)); };
	driver->set_fixed_process(true);

	PhysLog log;
	for (int step = 1; step <= 120; step++) {
		frame();
		for (const std::string &e : signals->take()) {
			log.push_back(std::to_string(step) + " " + e);
		}
		if (step == 30 || step == 60 || step == 120) {
			log.push_back(std::to_string(step) + " ray " + (rray->is_colliding() ? phys_text(rray->get_collider()) : std::string("miss")));
		}
	}
	// The box rests on the floor's top (190) with its half size (10).
	EXPECT_NEAR(rbox->get_global_pos().y, 180, 0.5);
	EXPECT_NEAR(rbox->get_global_pos().x, 0, 0.5);
	// g = 98: the box (half size 10, from y = 100) reaches the zone's top
	// (140) after 47 steps, leaves its bottom (160) after 72 and lands on
	// the floor (190) after 77; each report comes at a later step's flush.
	// The ray from the origin meets the box all along.
	EXPECT_EQ(log, PhysLog({ "30 ray box", "50 zone body_enter box", "50 zone body_enter_shape box 0 0", "60 ray box",
	                         "75 zone body_exit box", "75 zone body_exit_shape box 0 0", "80 box body_enter floor",
	                         "80 box body_enter_shape floor 0 0", "120 ray box" }));
}

// A box of half size 10 moved right by 100 into a 45-degree slope whose
// surface is x + y = 400: its lower right corner (x + 10, 290) meets the
// surface, held off by the margin m along the normal, at x + 10 = 110 - m√2.
// The rest of the motion slid along the surface goes up and right by half
// of itself on each axis.
TEST_F(Physics2DSceneTest, KinematicMoveSlidesAlongASlopeAndStopsAtAWall) {
	StaticBody2D *slope = add<StaticBody2D>(root(), "slope", Vector2(100, 300));
	Ref<ConvexPolygonShape2D> triangle = memnew(ConvexPolygonShape2D);
	Vector<Vector2> points;
	points.push_back(Vector2(0, 0));
	points.push_back(Vector2(200, -200));
	points.push_back(Vector2(200, 0));
	triangle->set_points(points);
	slope->add_shape(triangle);
	KinematicBody2D *mover = body_with_box<KinematicBody2D>(root(), "mover", Vector2(50, 280), Vector2(10, 10));
	frame();

	// The safe part is found by halving the motion: it lies before the
	// contact, by less than 1/256 of the motion.
	const float m = mover->get_collision_margin();
	const float step = 100 / 256.0f;
	const Vector2 rest = mover->move(Vector2(100, 0));
	ASSERT_TRUE(mover->is_colliding());
	const float stop = 100 - m * std::sqrt(2.0f); // the centre's x at the contact
	const Vector2 first = mover->get_global_pos();
	EXPECT_LE(first.x, stop);
	EXPECT_GE(first.x, stop - step);
	EXPECT_EQ(first.y, 280);
	EXPECT_NEAR(rest.x, 150 - first.x, 1e-3);
	EXPECT_NEAR(mover->get_collision_normal().x, -std::sqrt(0.5f), 1e-3);
	EXPECT_NEAR(mover->get_collision_normal().y, -std::sqrt(0.5f), 1e-3);
	EXPECT_EQ(mover->call("get_collider").operator Object *(), (Object *)slope);

	frame(); // the server learns the new position
	const Vector2 slide = mover->get_collision_normal().slide(rest);
	EXPECT_NEAR(slide.x, rest.x / 2, 0.01);
	EXPECT_NEAR(slide.y, -rest.x / 2, 0.01);
	mover->move(slide);
	EXPECT_FALSE(mover->is_colliding());
	EXPECT_NEAR(mover->get_global_pos().x, first.x + slide.x, 0.01);
	EXPECT_NEAR(mover->get_global_pos().y, first.y + slide.y, 0.01);

	// A wall whose left face is at x = 400 stops a box at 400 - 10 - m.
	StaticBody2D *wall = body_with_box<StaticBody2D>(root(), "wall", Vector2(410, 0), Vector2(10, 400));
	KinematicBody2D *walker = body_with_box<KinematicBody2D>(root(), "walker", Vector2(340, 0), Vector2(10, 10));
	frame();
	const Vector2 left = walker->move(Vector2(100, 0));
	EXPECT_TRUE(walker->is_colliding());
	EXPECT_LE(walker->get_global_pos().x, 390 - m);
	EXPECT_GE(walker->get_global_pos().x, 390 - m - step);
	EXPECT_NEAR(left.x, 440 - walker->get_global_pos().x, 1e-3);
	EXPECT_EQ(walker->call("get_collider").operator Object *(), (Object *)wall);
}

// A body made by the node may sleep, as the node says: a pile of boxes
// dropped on a floor comes to rest and falls asleep, box by box on the
// server, and the server counts no active object once it has.
TEST_F(Physics2DSceneTest, ARestingPileOfRigidBodiesFallsAsleep) {
	body_with_box<StaticBody2D>(root(), "floor", Vector2(0, 200), Vector2(300, 10));
	std::vector<RigidBody2D *> pile;
	for (int column = 0; column < 4; column++) {
		for (int row = 0; row < 5; row++) {
			std::string name = "box" + std::to_string(column) + "_" + std::to_string(row);
			pile.push_back(body_with_box<RigidBody2D>(root(), name.c_str(), Vector2(column * 40 - 60, 180 - row * 21), Vector2(10, 10)));
		}
	}
	for (RigidBody2D *box : pile) {
		EXPECT_TRUE(box->is_able_to_sleep());
		EXPECT_TRUE(bool(rec->body_get_state(box->get_rid(), Physics2DServer::BODY_STATE_CAN_SLEEP)));
	}
	for (int i = 0; i < 600; i++) {
		frame();
	}
	for (RigidBody2D *box : pile) {
		EXPECT_TRUE(box->is_sleeping()) << String(box->get_name()).utf8().get_data();
		EXPECT_TRUE(bool(rec->body_get_state(box->get_rid(), Physics2DServer::BODY_STATE_SLEEPING)));
	}
	EXPECT_EQ(rec->get_process_info(Physics2DServer::INFO_ACTIVE_OBJECTS), 0);

	// A box told it may not sleep keeps its island (its column) awake.
	pile[0]->set_can_sleep(false);
	for (int i = 0; i < 60; i++) {
		frame();
	}
	EXPECT_FALSE(pile[0]->is_sleeping());
	EXPECT_FALSE(pile[4]->is_sleeping());
	EXPECT_TRUE(pile[5]->is_sleeping());
}

// Tiles of 16 x 16 whose shape fills the cell, in the row of cells y = 10
// (from 160 to 176); a box of half size 5 dropped above cell 0 comes to
// rest on the row, its centre at 155.
TEST_F(Physics2DSceneTest, ATileMapsCollisionTilesStopAFallingBody) {
	phys_register_once<TileSet>();
	phys_register_once<TileMap>();
	Ref<ImageTexture> tex = memnew(ImageTexture);
	tex->create(16, 16, Image::FORMAT_RGBA);
	Ref<TileSet> tiles = memnew(TileSet);
	tiles->create_tile(0);
	tiles->tile_set_texture(0, tex); // cells without a texture are skipped
	Ref<RectangleShape2D> cell = memnew(RectangleShape2D);
	cell->set_extents(Vector2(8, 8));
	tiles->tile_set_shape(0, cell);
	tiles->tile_set_shape_offset(0, Vector2(8, 8));
	TileMap *map = memnew(TileMap);
	map->set_tileset(tiles);
	map->set_cell_size(Vector2(16, 16));
	for (int x = -5; x <= 5; x++) {
		map->set_cell(x, 10, 0);
	}
	root()->add_child(map);
	RigidBody2D *box = body_with_box<RigidBody2D>(root(), "box", Vector2(8, 100), Vector2(5, 5));
	for (int i = 0; i < 180; i++) {
		frame();
	}
	EXPECT_NEAR(box->get_global_pos().y, 155, 0.5);
	EXPECT_NEAR(box->get_global_pos().x, 8, 0.5);
	EXPECT_NEAR(box->get_linear_velocity().y, 0, 1);
}

// A platform whose top is at y = 196, told only its one-way direction
// (0, 1): the direction bodies are stopped along, here down the screen.
// Boxes of half size 10 falling onto it at 1 to 64 px a fixed step (60 to
// 3,840 px/s) by their own moves come to rest on its top (centre at 186,
// less the margin); one moving up through it passes. A depth set by hand
// is sent as it is, even 0, which then lets every fall through.
TEST_F(Physics2DSceneTest, AOneWayPlatformHoldsFallsAtAGamesSpeeds) {
	StaticBody2D *platform = body_with_box<StaticBody2D>(root(), "platform", Vector2(0, 200), Vector2(300, 4));
	platform->set_one_way_collision_direction(Vector2(0, 1));
	EXPECT_GT(platform->get_one_way_collision_max_depth(), 0.0f);
	EXPECT_EQ(float(rec->body_get_one_way_collision_max_depth(platform->get_rid())), platform->get_one_way_collision_max_depth());
	const float speeds[] = { 1, 3, 12, 30, 64 };
	std::vector<KinematicBody2D *> fallers;
	for (size_t i = 0; i < sizeof(speeds) / sizeof(speeds[0]); i++) {
		std::string name = "faller" + std::to_string(i);
		fallers.push_back(body_with_box<KinematicBody2D>(root(), name.c_str(), Vector2(-250 + 100.0f * i, 100 - speeds[i] * 0.37f), Vector2(10, 10)));
	}
	KinematicBody2D *riser = body_with_box<KinematicBody2D>(root(), "riser", Vector2(260, 240), Vector2(10, 10));
	frame();
	for (int step = 0; step < 120; step++) {
		for (size_t i = 0; i < fallers.size(); i++)
			fallers[i]->move(Vector2(0, speeds[i]));
		riser->move(Vector2(0, -3));
		frame();
	}
	for (size_t i = 0; i < fallers.size(); i++) {
		SCOPED_TRACE("falling " + std::to_string(speeds[i]) + " px a step");
		EXPECT_LE(fallers[i]->get_global_pos().y, 186);
		EXPECT_GT(fallers[i]->get_global_pos().y, 186 - 2 * fallers[i]->get_collision_margin() - 0.5f);
	}
	EXPECT_LT(riser->get_global_pos().y, 240 - 3 * 100);

	platform->set_one_way_collision_max_depth(0);
	EXPECT_EQ(float(rec->body_get_one_way_collision_max_depth(platform->get_rid())), 0.0f);
	KinematicBody2D *late = body_with_box<KinematicBody2D>(root(), "late", Vector2(0, 100), Vector2(10, 10));
	frame();
	for (int step = 0; step < 60; step++) {
		late->move(Vector2(0, 12));
		frame();
	}
	EXPECT_GT(late->get_global_pos().y, 400);

	// Both depths come back from a stored scene: the default and 0.
	Node2D *scene = memnew(Node2D);
	add<StaticBody2D>(scene, "by_default", Vector2());
	StaticBody2D *by_hand = add<StaticBody2D>(scene, "by_hand", Vector2());
	by_hand->set_one_way_collision_max_depth(0);
	own(scene, scene);
	Ref<PackedScene> packed = memnew(PackedScene);
	ASSERT_EQ(packed->pack(scene), OK);
	memdelete(scene);
	Node *copy = packed->instance();
	ASSERT_NE(copy, nullptr);
	EXPECT_EQ(copy->get_node(NodePath("by_default"))->cast_to<StaticBody2D>()->get_one_way_collision_max_depth(), PhysicsBody2D::DEFAULT_ONE_WAY_MAX_DEPTH);
	EXPECT_EQ(copy->get_node(NodePath("by_hand"))->cast_to<StaticBody2D>()->get_one_way_collision_max_depth(), 0.0f);
	memdelete(copy);
}

// The same platform, its left edge at x = -300. Boxes of half size 8 coming
// down on it with only 1 to 8 px of their width over the edge, at 6 to 64 px
// a step, are held on its top (centre at 188, less the margin) as the ones
// over its middle are; one rising through the edge still passes, and so do
// boxes moving into the side of a one-way block 200 px tall (top at 400,
// left side at -100), level or on the way down, deeper than the default max
// depth below its top. Each box has a layer of its own, so that only the
// platforms meet it.
TEST_F(Physics2DSceneTest, AOneWayPlatformHoldsBodiesLandingNearItsEdge) {
	StaticBody2D *platform = body_with_box<StaticBody2D>(root(), "platform", Vector2(0, 200), Vector2(300, 4));
	platform->set_one_way_collision_direction(Vector2(0, 1));
	StaticBody2D *block = body_with_box<StaticBody2D>(root(), "block", Vector2(0, 500), Vector2(100, 100));
	block->set_one_way_collision_direction(Vector2(0, 1));
	struct Case {
		const char *what;
		float x, y;   // start
		Vector2 step; // motion each fixed step
		bool held;
	};
	const float edge = -300 - 8; // a box's centre just clear of the edge
	const Case cases[] = {
		{ "1 px over, 12 px a step", edge + 1, 100, Vector2(0, 12), true },
		{ "2 px over, 12 px a step", edge + 2, 101, Vector2(0, 12), true },
		{ "2 px over, 30 px a step", edge + 2, 102, Vector2(0, 30), true },
		{ "4 px over, 20 px a step", edge + 4, 100, Vector2(0, 20), true },
		{ "4 px over, 64 px a step", edge + 4, 101, Vector2(0, 64), true },
		{ "8 px over, 30 px a step", edge + 8, 102, Vector2(0, 30), true },
		{ "8 px over, 6 px a step", edge + 8, 100, Vector2(0, 6), true },
		{ "2 px over, coming down on a slant", edge + 2 - 4, 100, Vector2(0.5f, 12), true },
		{ "rising through the edge", edge + 4, 240, Vector2(0, -12), false },
		{ "into the block's side", -140, 470, Vector2(6, 0), false },
		{ "into the block's side going down", -140, 460, Vector2(6, 1), false },
	};
	const int count = int(sizeof(cases) / sizeof(cases[0]));
	std::vector<KinematicBody2D *> boxes;
	for (int i = 0; i < count; i++) {
		std::string name = "box" + std::to_string(i);
		KinematicBody2D *box = body_with_box<KinematicBody2D>(root(), name.c_str(), Vector2(cases[i].x, cases[i].y), Vector2(8, 8));
		box->set_layer_mask(1u << (1 + i));
		box->set_collision_mask(1);
		boxes.push_back(box);
	}
	frame();
	for (int step = 0; step < 60; step++) {
		for (int i = 0; i < count; i++)
			boxes[i]->move(cases[i].step);
		frame();
	}
	for (int i = 0; i < count; i++) {
		SCOPED_TRACE(cases[i].what);
		Vector2 at = boxes[i]->get_global_pos();
		if (cases[i].held) {
			EXPECT_LE(at.y, 188);
			EXPECT_GT(at.y, 188 - 2 * boxes[i]->get_collision_margin() - 0.5f);
		} else {
			// It made every step it was given.
			Vector2 end = Vector2(cases[i].x, cases[i].y) + cases[i].step * 60;
			EXPECT_NEAR(at.x, end.x, 0.01f);
			EXPECT_NEAR(at.y, end.y, 0.01f);
		}
	}
}

} // namespace
