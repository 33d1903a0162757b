// Small scenes of the 2D engine against stored end states (our own
// goldens: poses after 300 steps, made by this engine and checked by eye
// once: the pyramid stands, the circles rest in the container), a
// determinism hash equal across fresh servers and across the thread
// wrapper (on the main thread and on a physics thread), and energy bounds.
// Set ORVANE_PRINT_GOLDENS=1 to print the tables after a deliberate change
// of the solver.

#include <gtest/gtest.h>

#include "servers/physics_2d/physics_2d_server_wrap_mt.h"
#include "tests/servers/physics_2d/physics_2d_world.h"
#include "tests/support/object_test_support.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using PS = Physics2DServer;

struct Pose {
	float x, y, rot;
};

// Builds a scene on any server (the engine or the wrapper around it).
struct SceneBuilder {
	Physics2DServer *ps;
	RID space;
	std::vector<RID> bodies; // the moving ones, in creation order
	std::vector<RID> rids;   // everything made, freed in reverse

	explicit SceneBuilder(Physics2DServer *p_ps)
	    : ps(p_ps) {
		space = ps->space_create();
		rids.push_back(space);
		ps->space_set_active(space, true);
		ps->area_set_param(space, PS::AREA_PARAM_GRAVITY, 98);
		ps->area_set_param(space, PS::AREA_PARAM_GRAVITY_VECTOR, Vector2(0, 1));
		ps->area_set_param(space, PS::AREA_PARAM_LINEAR_DAMP, 0.1f);
		ps->area_set_param(space, PS::AREA_PARAM_ANGULAR_DAMP, 1.0f);
		ps->space_set_param(space, PS::SPACE_PARAM_CONTACT_RECYCLE_RADIUS, 1.0f);
		ps->space_set_param(space, PS::SPACE_PARAM_CONTACT_MAX_SEPARATION, 1.5f);
		ps->space_set_param(space, PS::SPACE_PARAM_CONTACT_MAX_ALLOWED_PENETRATION, 0.3f);
		ps->space_set_param(space, PS::SPACE_PARAM_BODY_LINEAR_VELOCITY_SLEEP_THRESHOLD, 2.0f);
		ps->space_set_param(space, PS::SPACE_PARAM_CONSTRAINT_DEFAULT_BIAS, 0.2f);
	}
	~SceneBuilder() {
		for (size_t i = rids.size(); i-- > 0;)
			ps->free(rids[i]);
	}
	RID shape(PS::ShapeType p_type, const Variant &p_data) {
		RID s = ps->shape_create(p_type);
		ps->shape_set_data(s, p_data);
		rids.insert(rids.begin(), s); // shapes go last
		return s;
	}
	RID body(PS::BodyMode p_mode, RID p_shape, const Vector2 &p_pos) {
		RID b = ps->body_create(p_mode, false);
		ps->body_add_shape(b, p_shape, Matrix32());
		ps->body_set_state(b, PS::BODY_STATE_TRANSFORM, Matrix32(0, p_pos));
		ps->body_set_state(b, PS::BODY_STATE_CAN_SLEEP, true);
		ps->body_set_space(b, space);
		rids.push_back(b);
		if (p_mode != PS::BODY_MODE_STATIC)
			bodies.push_back(b);
		return b;
	}
	void step(float p_dt) {
		ps->sync();
		ps->flush_queries();
		ps->end_sync();
		ps->step(p_dt);
	}
	Pose pose(RID p_body) const {
		Matrix32 t = ps->body_get_state(p_body, PS::BODY_STATE_TRANSFORM);
		return Pose{ t.get_origin().x, t.get_origin().y, t.get_rotation() };
	}
	uint64_t hash() const {
		uint64_t h = 1469598103934665603ULL;
		for (RID b : bodies) {
			Matrix32 t = ps->body_get_state(b, PS::BODY_STATE_TRANSFORM);
			Vector2 v = ps->body_get_state(b, PS::BODY_STATE_LINEAR_VELOCITY);
			float w = ps->body_get_state(b, PS::BODY_STATE_ANGULAR_VELOCITY);
			h = physics_2d_fnv1a(h, &t, sizeof(t));
			h = physics_2d_fnv1a(h, &v, sizeof(v));
			h = physics_2d_fnv1a(h, &w, sizeof(w));
		}
		return h;
	}
};

// A pyramid of p_layers layers of 32-pixel boxes on a floor.
void build_pyramid(SceneBuilder &s, int p_layers) {
	RID floor = s.shape(PS::SHAPE_RECTANGLE, Vector2(400, 16));
	s.body(PS::BODY_MODE_STATIC, floor, Vector2(0, 16));
	RID box = s.shape(PS::SHAPE_RECTANGLE, Vector2(16, 16));
	for (int layer = 0; layer < p_layers; layer++) {
		int n = p_layers - layer;
		for (int i = 0; i < n; i++)
			s.body(PS::BODY_MODE_RIGID, box, Vector2((i - (n - 1) * 0.5f) * 33.0f, -16.5f - layer * 33.0f));
	}
}

// p_count circles of radius 8 dropped into a U of three static segments.
void build_container(SceneBuilder &s, int p_count) {
	Variant seg_data[3] = { Rect2(Vector2(-150, 0), Vector2(150, 0)), Rect2(Vector2(-150, -300), Vector2(-150, 0)), Rect2(Vector2(150, 0), Vector2(150, -300)) };
	for (const Variant &d : seg_data)
		s.body(PS::BODY_MODE_STATIC, s.shape(PS::SHAPE_SEGMENT, d), Vector2());
	RID circle = s.shape(PS::SHAPE_CIRCLE, 8);
	for (int i = 0; i < p_count; i++)
		s.body(PS::BODY_MODE_RIGID, circle, Vector2(-120 + (i % 14) * 18.5f + (i / 14 % 2) * 4, -20 - (i / 14) * 18.5f));
}

void check_golden(SceneBuilder &s, const char *p_name, const std::vector<Pose> &p_golden, float p_tolerance) {
	if (getenv("ORVANE_PRINT_GOLDENS")) {
		printf("%s:\n", p_name);
		for (RID b : s.bodies) {
			Pose p = s.pose(b);
			printf("\t{ %.4ff, %.4ff, %.5ff },\n", p.x, p.y, p.rot);
		}
	}
	ASSERT_EQ(s.bodies.size(), p_golden.size());
	for (size_t i = 0; i < p_golden.size(); i++) {
		Pose p = s.pose(s.bodies[i]);
		EXPECT_NEAR(p.x, p_golden[i].x, p_tolerance) << p_name << " " << i;
		EXPECT_NEAR(p.y, p_golden[i].y, p_tolerance) << p_name << " " << i;
		EXPECT_NEAR(p.rot, p_golden[i].rot, p_tolerance / 32) << p_name << " " << i;
	}
}

class Physics2DScenes : public ObjectTest {};

const std::vector<Pose> pyramid_golden = {
#include "tests/data/physics_2d/pyramid_5_poses.inc"
};

const std::vector<Pose> container_golden = {
#include "tests/data/physics_2d/container_60_poses.inc"
};

TEST_F(Physics2DScenes, PyramidStandsAndSleeps) {
	Physics2DWorld w(0);
	SceneBuilder s(w.ps);
	build_pyramid(s, 5);
	for (int i = 0; i < 300; i++)
		s.step(1.0f / 60);
	// Every box is within a few pixels of where it was stacked, and all sleep.
	for (RID b : s.bodies)
		EXPECT_TRUE(bool(w.ps->body_get_state(b, PS::BODY_STATE_SLEEPING)));
	Pose top = s.pose(s.bodies.back());
	EXPECT_NEAR(top.x, 0, 16 * 0.5f);
	check_golden(s, "pyramid", pyramid_golden, 0.05f);
	EXPECT_TRUE(w.ps->check_invariants());
}

TEST_F(Physics2DScenes, CirclesRestInTheContainer) {
	Physics2DWorld w(0);
	SceneBuilder s(w.ps);
	build_container(s, 60);
	for (int i = 0; i < 300; i++)
		s.step(1.0f / 60);
	for (RID b : s.bodies) {
		Pose p = s.pose(b);
		EXPECT_TRUE(p.x > -150 && p.x < 150 && p.y < 0) << p.x << " " << p.y; // none escaped
	}
	check_golden(s, "container", container_golden, 0.05f);
	EXPECT_TRUE(w.ps->check_invariants());
}

// FNV-1a over every pose and velocity after each step: equal for two fresh
// servers and for the engine behind the thread wrapper, on the main thread
// and on a physics thread of its own.
TEST_F(Physics2DScenes, DeterminismHashIsEqualAcrossServersAndTheWrapper) {
	auto run = [](Physics2DServer *p_ps) {
		uint64_t h = 0;
		{
			SceneBuilder s(p_ps);
			build_pyramid(s, 4);
			build_container(s, 20);
			for (int i = 0; i < 120; i++) {
				s.step(1.0f / 60);
				h ^= s.hash() + 0x9e3779b97f4a7c15ULL + (h << 6);
			}
		}
		return h;
	};
	uint64_t first, second, wrapped, threaded;
	{
		Physics2DWorld w(0);
		first = run(w.ps);
	}
	{
		Physics2DWorld w(0);
		second = run(w.ps);
	}
	{
		Physics2DServerSW *inner = memnew(Physics2DServerSW);
		Physics2DServerWrapMT *wrap = memnew(Physics2DServerWrapMT(inner, false));
		wrap->init();
		wrapped = run(wrap);
		wrap->finish();
		memdelete(wrap);
	}
	{
		// Thread model 2: every call and step runs on the physics thread.
		Physics2DServerSW *inner = memnew(Physics2DServerSW);
		Physics2DServerWrapMT *wrap = memnew(Physics2DServerWrapMT(inner, true));
		wrap->init();
		EXPECT_NE(wrap->get_owner_thread(), Thread::get_caller_ID());
		threaded = run(wrap);
		wrap->finish();
		memdelete(wrap);
	}
	EXPECT_EQ(first, second);
	EXPECT_EQ(first, wrapped);
	EXPECT_EQ(first, threaded);
}

TEST_F(Physics2DScenes, BouncingBallGainsNoHeight) {
	Physics2DWorld w(98, 0.1f, 1); // the scene's default damping
	w.use_scene_profile();
	RID floor = w.body(PS::BODY_MODE_STATIC, w.rect(Vector2(500, 10)), Vector2(0, 10));
	w.ps->body_set_param(floor, PS::BODY_PARAM_BOUNCE, 1);
	RID ball = w.body(PS::BODY_MODE_RIGID, w.circle(8), Vector2(0, -200));
	w.ps->body_set_param(ball, PS::BODY_PARAM_BOUNCE, 1);
	float highest_after_bounce = 1e9f;
	bool bounced = false;
	for (int i = 0; i < 600; i++) {
		w.step();
		if (w.vel(ball).y < 0)
			bounced = true;
		if (bounced)
			highest_after_bounce = std::min(highest_after_bounce, w.pos(ball).y);
	}
	EXPECT_TRUE(bounced);
	// Heights grow downwards: the ball never rises above its start (+0.5%).
	EXPECT_GE(highest_after_bounce, -200 - 200 * 0.005f);
}

} // namespace
