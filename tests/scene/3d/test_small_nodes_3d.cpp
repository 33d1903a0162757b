#include "scene/3d/path.h"
#include "scene/3d/proximity_group.h"
#include "scene/3d/scenario_fx.h"
#include "tests/scene/3d/test_geometry.h"
#include "tests/scene/3d/tree_3d_test.h"

#include <cmath>

namespace {

class SmallNodes3DTest : public Tree3DTest {
protected:
	void SetUp() override {
		Tree3DTest::SetUp();
		register_3d_test_types();
	}
	// A straight path of length 10 along +X, baked finely.
	Path *straight_path() {
		Path *path = add<Path>(root(), "Path");
		path->get_curve()->set_bake_interval(0.05f);
		path->get_curve()->add_point(Vector3(0, 0, 0));
		path->get_curve()->add_point(Vector3(10, 0, 0));
		return path;
	}
	// The x of the point p_distance along a straight path: baked points
	// i and i + 1 around p_distance / interval (in doubles), mixed linearly
	// (the last interval is the shorter rest of the baked length); the ends
	// outside.
	static double along(Path *p_path, double p_distance) {
		Vector3Array b = p_path->get_curve()->get_baked_points();
		const double interval = p_path->get_curve()->get_bake_interval();
		const double length = p_path->get_curve()->get_baked_length();
		if (p_distance <= 0)
			return b[0].x;
		if (p_distance >= length)
			return b[b.size() - 1].x;
		const int i = (int)std::floor(p_distance / interval);
		const double span = i == b.size() - 2 ? length - i * interval : interval;
		return b[i].x + (b[i + 1].x - b[i].x) * (p_distance - i * interval) / span;
	}
};

TEST_F(SmallNodes3DTest, PathFollowOffsetsAndLooping) {
	PathFollow *f = memnew(PathFollow);
	EXPECT_EQ(f->get_offset(), 0);
	EXPECT_FLOAT_EQ(f->get_lookahead(), 0.1f);
	EXPECT_TRUE(f->get_cubic_interpolation());
	EXPECT_TRUE(f->has_loop());
	EXPECT_EQ(f->get_rotation_mode(), PathFollow::ROTATION_XYZ);
	List<PropertyInfo> props;
	f->get_property_list(&props);
	bool found = false;
	for (List<PropertyInfo>::Element *E = props.front(); E; E = E->next())
		if (E->get().name == "offset") {
			EXPECT_EQ(E->get().hint_string, "0,10000,0.01");
			found = true;
		}
	EXPECT_TRUE(f->get_unit_offset() == 0);
	f->set_unit_offset(0.5f); // no path: dropped
	EXPECT_EQ(f->get_offset(), 0);

	Path *path = straight_path();
	f->set_cubic_interpolation(false);
	path->add_child(f);
	EXPECT_TRUE(found);
	const float length = path->get_curve()->get_baked_length();
	ASSERT_GT(length, 9.9f);
	// Offsets against the distance along the curve they land on.
	struct Case {
		float offset;
		bool loop;
		float distance;
	};
	const Case cases[] = {
		{ length + 2, true, 2 }, { -3, true, length - 3 }, { -length, true, length }, { 2 * length, true, 0 }, { 4, true, 4 },
		{ -3, false, 0 }, { length + 2, false, length },
	};
	// The point at distance d lies d / interval baked points along, each
	// baked point counting one interval (they sit a little closer than that,
	// so the baked length is 10.04); offsets 2 and 4 are whole multiples of
	// the interval, where a lookup one interval off lands 0.05 further.
	for (const Case &c : cases) {
		f->set_loop(c.loop);
		f->set_offset(c.offset);
		EXPECT_NEAR(f->get_translation().x, along(path, c.distance), 1e-4) << c.offset << " loop " << c.loop;
	}
	// At the default interval (0.2) too, and the node faces along the path
	// there (-Z toward +X), not back toward a point it has passed.
	path->get_curve()->set_bake_interval(0.2f);
	f->set_loop(false);
	f->set_rotation_mode(PathFollow::ROTATION_XYZ);
	for (float o : { 1.0f, 2.0f, 5.0f, 6.0f }) {
		f->set_offset(o);
		EXPECT_NEAR(f->get_translation().x, along(path, o), 1e-4) << o;
		EXPECT_NEAR((f->get_transform().basis.get_axis(2) - Vector3(-1, 0, 0)).length(), 0, 1e-4) << o;
	}
	path->get_curve()->set_bake_interval(0.05f);
	f->set_loop(true);
	f->set_unit_offset(0.5f);
	EXPECT_NEAR(f->get_offset(), length * 0.5f, 1e-4);
	EXPECT_NEAR(f->get_unit_offset(), 0.5f, 1e-6);
}

TEST_F(SmallNodes3DTest, PathFollowRotationModes) {
	Path *path = straight_path();
	PathFollow *f = memnew(PathFollow);
	f->set_cubic_interpolation(false);
	path->add_child(f);
	// Looking along +X: the node's -Z axis faces +X, Y stays up.
	f->set_offset(3);
	Transform t = f->get_transform();
	EXPECT_NEAR((t.basis.get_axis(2) - Vector3(-1, 0, 0)).length(), 0, 1e-5);
	EXPECT_NEAR((t.basis.get_axis(1) - Vector3(0, 1, 0)).length(), 0, 1e-5);

	// The h and v offsets move along the node's own X and Y.
	f->set_h_offset(1);
	f->set_v_offset(2);
	t = f->get_transform();
	const Vector3 at3 = path->get_curve()->interpolate_baked(3);
	EXPECT_NEAR((t.origin - (at3 + Vector3(0, 2, 1))).length(), 0, 1e-4);

	// ROTATION_NONE keeps rotation and scale; the offsets follow them.
	f->set_h_offset(0);
	f->set_v_offset(0);
	f->set_transform(Transform(Matrix3().scaled(Vector3(2, 2, 2)), Vector3()));
	f->set_rotation_mode(PathFollow::ROTATION_NONE);
	f->set_v_offset(1);
	t = f->get_transform();
	EXPECT_EQ(t.basis.get_scale(), Vector3(2, 2, 2));
	EXPECT_NEAR((t.origin - (at3 + Vector3(0, 2, 0))).length(), 0, 1e-4);

	// XY and XYZ agree while the tilts are 0.
	f->set_v_offset(0);
	f->set_rotation_mode(PathFollow::ROTATION_XY);
	const Transform xy = f->get_transform();
	f->set_rotation_mode(PathFollow::ROTATION_XYZ);
	EXPECT_TRUE(f->get_transform().basis == xy.basis);

	// A stored mode that names none is refused before it becomes the enum.
	ErrorCapture errors;
	for (int mode : { -1, 4, 99 }) {
		bool valid = true;
		f->set("rotation_mode", mode, &valid);
		EXPECT_FALSE(valid) << mode;
	}
	EXPECT_EQ(f->get_rotation_mode(), PathFollow::ROTATION_XYZ);
	EXPECT_EQ(errors.texts(), std::vector<std::string>(3, "Condition ' mode < ROTATION_NONE || mode > ROTATION_XYZ ' is true. returned: false"));
}

TEST_F(SmallNodes3DTest, PathFollowKeepsItsBasisOnVerticalCurves) {
	Path *path = add<Path>(root(), "Path");
	path->get_curve()->set_bake_interval(0.05f);
	path->get_curve()->add_point(Vector3(0, 0, 0));
	path->get_curve()->add_point(Vector3(0, 10, 0));
	PathFollow *f = memnew(PathFollow);
	f->set_cubic_interpolation(false);
	Spatial *child = memnew(Spatial);
	child->set_translation(Vector3(0, 0, 1));
	f->add_child(child);
	path->add_child(f);
	const PathFollow::RotationMode modes[] = { PathFollow::ROTATION_XY, PathFollow::ROTATION_XYZ, PathFollow::ROTATION_Y };
	for (PathFollow::RotationMode mode : modes) {
		f->set_rotation_mode(mode);
		f->set_offset(4);
		const Transform t = f->get_transform();
		EXPECT_NEAR(t.origin.y, path->get_curve()->interpolate_baked(4).y, 1e-3);
		// A proper rotation: no zero axis, the subtree keeps its size.
		EXPECT_NEAR(t.basis.determinant(), 1, 1e-4) << mode;
		EXPECT_NEAR((child->get_global_transform().origin - t.origin).length(), 1, 1e-4) << mode;
		if (mode != PathFollow::ROTATION_Y) {
			// Going up: -Z faces +Y; the side axis is the one the node had.
			EXPECT_NEAR((t.basis.get_axis(2) - Vector3(0, -1, 0)).length(), 0, 1e-4);
			EXPECT_NEAR((t.basis.get_axis(0) - Vector3(1, 0, 0)).length(), 0, 1e-4);
		}
	}
}

TEST_F(SmallNodes3DTest, ProximityGroupsJoinTheBoxOfCells) {
	ProximityGroup *g = memnew(ProximityGroup);
	g->set_group_name("a");
	g->set_grid_radius(Vector3(0, 0, 0));
	root()->add_child(g);
	flush();
	EXPECT_EQ(g->get_joined_groups().size(), 0);
	EXPECT_EQ(g->get_group_version(), 0u);

	g->set_grid_radius(Vector3(1, 1, 1));
	g->translate(Vector3(0.4f, -0.4f, 0));
	flush();
	EXPECT_EQ(g->get_joined_groups().size(), 27);
	EXPECT_TRUE(g->is_in_group("a|-1|-1|-1"));
	EXPECT_TRUE(g->is_in_group("a|1|1|1"));

	// One cell along x: nine left, nine joined.
	g->set_translation(Vector3(1, 0, 0));
	flush();
	EXPECT_EQ(g->get_joined_groups().size(), 27);
	EXPECT_FALSE(g->is_in_group("a|-1|0|0"));
	EXPECT_TRUE(g->is_in_group("a|2|0|0"));

	// A zero radius on y: the empty slot and the node's own coordinate.
	g->set_grid_radius(Vector3(1, 0, 1));
	g->set_translation(Vector3(0, 0, 0));
	flush();
	EXPECT_EQ(g->get_joined_groups().size(), 18);
	EXPECT_TRUE(g->is_in_group("a|0||0"));
	EXPECT_TRUE(g->is_in_group("a|-1|0|1"));

	// Halves go away from zero; a fractional radius is cut.
	g->set_grid_radius(Vector3(1.5f, 0.5f, 0.5f));
	g->set_translation(Vector3(2.5f, -2.5f, 0));
	flush();
	EXPECT_TRUE(g->is_in_group("a|3|-3|0"));
	EXPECT_TRUE(g->is_in_group("a|1|-3|0"));
	EXPECT_TRUE(g->is_in_group("a|4|-3|0"));
	EXPECT_FALSE(g->is_in_group("a|5|-3|0"));

	// Bad input: a huge radius is capped, a non-finite one joins nothing new,
	// a bad cell size is refused.
	g->set_grid_radius(Vector3(1e30f, 0.5f, 0.5f));
	g->set_translation(Vector3(0, 0, 0));
	flush();
	EXPECT_EQ(g->get_joined_groups().size(), 2 * ProximityGroup::MAX_RADIUS + 1);
	g->set_grid_radius(Vector3(NAN, 1, 1));
	g->translate(Vector3(1, 0, 0));
	flush();
	EXPECT_EQ(g->get_joined_groups().size(), 0);
	ErrorCapture errors;
	g->set_cell_size(0);
	g->set_cell_size(NAN);
	EXPECT_EQ(errors.count(), 2u);
	EXPECT_EQ(g->get_cell_size(), 1);

	// Leaving the tree leaves every group.
	g->set_grid_radius(Vector3(1, 1, 1));
	g->translate(Vector3(1, 0, 0));
	flush();
	EXPECT_EQ(g->get_joined_groups().size(), 27);
	root()->remove_child(g);
	EXPECT_EQ(g->get_joined_groups().size(), 0);
	memdelete(g);
}

TEST_F(SmallNodes3DTest, ProximityBroadcastsReachNeighboursAtTheNextFlush) {
	LogNode *pa = memnew(LogNode("PA"));
	LogNode *pb = memnew(LogNode("PB"));
	root()->add_child(pa);
	root()->add_child(pb);
	ProximityGroup *a = memnew(ProximityGroup);
	ProximityGroup *b = memnew(ProximityGroup);
	pa->add_child(a);
	pb->add_child(b);
	b->set_translation(Vector3(1, 0, 0)); // neighbouring cells: 18 shared groups
	flush();
	scene_log().clear();
	a->broadcast("ping", 7);
	EXPECT_TRUE(scene_log_filter("ping").empty());
	MessageQueue::get_singleton()->flush();
	EXPECT_EQ(scene_log_filter("ping PA").size(), 27u);
	EXPECT_EQ(scene_log_filter("ping PB").size(), 18u);

	b->set_translation(Vector3(3, 0, 0));
	flush();
	scene_log().clear();
	a->broadcast("ping", 7);
	MessageQueue::get_singleton()->flush();
	EXPECT_EQ(scene_log_filter("ping PB").size(), 0u);
}

TEST_F(SmallNodes3DTest, WorldEnvironmentOverridesAndClears) {
	Ref<World> world = root()->find_world();
	Ref<Environment> e1 = memnew(Environment);
	Ref<Environment> e2 = memnew(Environment);
	WorldEnvironment *w1 = memnew(WorldEnvironment);
	w1->set_environment(e1);
	WorldEnvironment *w2 = memnew(WorldEnvironment);
	w2->set_environment(e2);
	WorldEnvironment *none = add<WorldEnvironment>(root(), "None");
	EXPECT_TRUE(world->get_environment().is_null());

	ErrorCapture errors;
	root()->add_child(w1);
	EXPECT_EQ(world->get_environment(), e1);
	EXPECT_EQ(static_cast<VisualServer *>(vs)->scenario_get_environment(world->get_scenario()), e1->get_rid());
	root()->add_child(w2);
	EXPECT_EQ(world->get_environment(), e2);
	ASSERT_EQ(errors.count(), 1u);
	EXPECT_EQ(errors.get()[0].error, "World already has an environment (Another WorldEnvironment?), overriding.");
	EXPECT_EQ(errors.get()[0].type, HANDLER_TYPE_WARNING);

	root()->remove_child(w2);
	EXPECT_TRUE(world->get_environment().is_null());
	root()->remove_child(w1); // not its environment any more: left alone
	EXPECT_TRUE(world->get_environment().is_null());

	// Replacing inside the world moves the world along without a warning.
	root()->add_child(w1);
	errors.clear();
	w1->set_environment(e2);
	EXPECT_EQ(world->get_environment(), e2);
	w1->set_environment(Ref<Environment>());
	EXPECT_TRUE(world->get_environment().is_null());
	EXPECT_EQ(errors.count(), 0u);
	root()->remove_child(none);
	memdelete(none);
	memdelete(w2);
}

} // namespace
