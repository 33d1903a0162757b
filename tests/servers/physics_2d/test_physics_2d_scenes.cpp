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

#include <algorithm>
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

// Islands made only of contact pairs are solved on dense copies of their
// bodies and contacts, runs of them together, with pairs that share no
// moving body in batches of eight lanes; solved constraint by constraint
// instead, each scene must give the same poses and velocities bit for bit
// after every step.
// - mixed: islands that share static floors, a kinematic pusher (its
//   velocity goes into the solve of the box it pushes) and a box hung from
//   a pin with another dropped on it (an island with a joint, solved
//   constraint by constraint either way, between runs of the others).
// - scattered: many islands of a box or two, tilted, landing with their
//   own friction and bounce, some on a kinematic ledge: batches of pairs
//   from different islands, with one and two contacts, fixed on either
//   side, each lane with its pair's friction and bounce.
struct DenseScene {
	const char *name;
	void (*build)(SceneBuilder &s, Physics2DServer *p_ps, std::vector<RID> &r_moved);
	int steps;
};

void build_mixed_scene(SceneBuilder &s, Physics2DServer *p_ps, std::vector<RID> &r_moved) {
	build_pyramid(s, 4);
	build_container(s, 20);
	RID small = s.shape(PS::SHAPE_RECTANGLE, Vector2(8, 8));
	s.body(PS::BODY_MODE_RIGID, small, Vector2(-250, -8));
	r_moved.push_back(s.body(PS::BODY_MODE_KINEMATIC, s.shape(PS::SHAPE_RECTANGLE, Vector2(8, 16)), Vector2(-300, -17)));
	RID hung = s.body(PS::BODY_MODE_RIGID, small, Vector2(300, -100));
	s.rids.push_back(p_ps->pin_joint_create(Vector2(292, -108), hung, RID()));
	s.body(PS::BODY_MODE_RIGID, small, Vector2(302, -140));
}

void build_scattered_scene(SceneBuilder &s, Physics2DServer *p_ps, std::vector<RID> &r_moved) {
	RID floor = s.shape(PS::SHAPE_RECTANGLE, Vector2(600, 16));
	s.body(PS::BODY_MODE_STATIC, floor, Vector2(0, 16));
	r_moved.push_back(s.body(PS::BODY_MODE_KINEMATIC, s.shape(PS::SHAPE_RECTANGLE, Vector2(60, 4)), Vector2(-300, -17)));
	RID box = s.shape(PS::SHAPE_RECTANGLE, Vector2(8, 8));
	RID wide = s.shape(PS::SHAPE_RECTANGLE, Vector2(14, 5));
	for (int i = 0; i < 48; i++) {
		float x = -560 + i * 23.5f;
		RID b = s.body(PS::BODY_MODE_RIGID, i % 3 == 0 ? wide : box, Vector2(x, -10 - (i % 5) * 6.0f));
		p_ps->body_set_state(b, PS::BODY_STATE_TRANSFORM, Matrix32(0.05f * (i % 7 - 3), Vector2(x, -10 - (i % 5) * 6.0f - (x > -360 && x < -240 ? 25 : 0))));
		p_ps->body_set_param(b, PS::BODY_PARAM_FRICTION, 0.2f + 0.1f * (i % 8));
		p_ps->body_set_param(b, PS::BODY_PARAM_BOUNCE, i % 4 == 1 ? 0.4f : 0.0f);
		if (i % 2 == 0) // a second box on every other one: a pair that moves both sides
			s.body(PS::BODY_MODE_RIGID, box, Vector2(x + 3, -40 - (i % 3) * 5.0f));
	}
}

TEST_F(Physics2DScenes, DenseIslandSolveMatchesTheConstraintByConstraintSolve) {
	const DenseScene scenes[] = {
		{ "mixed", build_mixed_scene, 150 },
		{ "scattered", build_scattered_scene, 150 },
	};
	for (const DenseScene &scene : scenes) {
		auto run = [&](bool p_dense) {
			Physics2DWorld w(0);
			w.ps->get_stepper()->set_dense_islands(p_dense);
			std::vector<uint64_t> hashes;
			SceneBuilder s(w.ps);
			std::vector<RID> moved; // kinematic bodies, moved along x each step
			scene.build(s, w.ps, moved);
			std::vector<Vector2> start;
			for (RID k : moved) {
				Matrix32 t = w.ps->body_get_state(k, PS::BODY_STATE_TRANSFORM);
				start.push_back(t.get_origin());
			}
			for (int i = 1; i <= scene.steps; i++) {
				for (size_t k = 0; k < moved.size(); k++)
					w.ps->body_set_state(moved[k], PS::BODY_STATE_TRANSFORM, Matrix32(0, start[k] + Vector2(2.0f * i, 0)));
				s.step(1.0f / 60);
				hashes.push_back(s.hash());
			}
			return hashes;
		};
		std::vector<uint64_t> dense = run(true), plain = run(false);
		ASSERT_EQ(dense.size(), plain.size()) << scene.name;
		size_t same = 0; // steps that agree before the first that does not
		while (same < dense.size() && dense[same] == plain[same])
			same++;
		EXPECT_EQ(same, dense.size()) << scene.name << ": first difference after step " << same + 1;
	}
}

// Small scenes of the joints, one-way collision, areas, kinematic bodies and
// continuous collision, stored as poses and velocities after their steps
// (tests/data/physics_2d/*_states.inc). Each also checks a few numbers
// worked out by hand, so a wrong golden still fails.
struct BodyState {
	float x, y, rot, vx, vy, w;
};

BodyState body_state(Physics2DServer *p_ps, RID p_body) {
	Matrix32 t = p_ps->body_get_state(p_body, PS::BODY_STATE_TRANSFORM);
	Vector2 v = p_ps->body_get_state(p_body, PS::BODY_STATE_LINEAR_VELOCITY);
	float w = p_ps->body_get_state(p_body, PS::BODY_STATE_ANGULAR_VELOCITY);
	return BodyState{ t.get_origin().x, t.get_origin().y, t.get_rotation(), v.x, v.y, w };
}

// Poses within 0.05 px (rotations 0.05/32 rad), velocities within 0.05 px/s
// (0.05/32 rad/s).
void check_states(Physics2DServer *p_ps, const std::vector<RID> &p_bodies, const char *p_name, const std::vector<BodyState> &p_golden) {
	if (getenv("ORVANE_PRINT_GOLDENS")) {
		printf("%s:\n", p_name);
		for (RID b : p_bodies) {
			BodyState st = body_state(p_ps, b);
			printf("\t{ %.4ff, %.4ff, %.5ff, %.4ff, %.4ff, %.5ff },\n", st.x, st.y, st.rot, st.vx, st.vy, st.w);
		}
	}
	ASSERT_EQ(p_bodies.size(), p_golden.size()) << p_name;
	const float tol = 0.05f;
	for (size_t i = 0; i < p_golden.size(); i++) {
		BodyState st = body_state(p_ps, p_bodies[i]);
		const BodyState &g = p_golden[i];
		EXPECT_NEAR(st.x, g.x, tol) << p_name << " " << i;
		EXPECT_NEAR(st.y, g.y, tol) << p_name << " " << i;
		EXPECT_NEAR(st.rot, g.rot, tol / 32) << p_name << " " << i;
		EXPECT_NEAR(st.vx, g.vx, tol) << p_name << " " << i;
		EXPECT_NEAR(st.vy, g.vy, tol) << p_name << " " << i;
		EXPECT_NEAR(st.w, g.w, tol / 32) << p_name << " " << i;
	}
}

const std::vector<BodyState> chain_golden = {
#include "tests/data/physics_2d/chain_6_states.inc"
};
const std::vector<BodyState> one_way_golden = {
#include "tests/data/physics_2d/one_way_states.inc"
};
const std::vector<BodyState> areas_golden = {
#include "tests/data/physics_2d/areas_states.inc"
};
const std::vector<BodyState> pusher_golden = {
#include "tests/data/physics_2d/pusher_states.inc"
};
const std::vector<BodyState> bullet_golden = {
#include "tests/data/physics_2d/bullet_states.inc"
};

// Six 16 x 4 links on pin joints, the first pinned to the world at (0, 0),
// let fall from the horizontal under the scene damping; 600 steps. Joined
// links do not collide.
TEST_F(Physics2DScenes, ChainHangsFromItsPin) {
	Physics2DWorld w(0);
	SceneBuilder s(w.ps);
	RID link = s.shape(PS::SHAPE_RECTANGLE, Vector2(8, 2));
	RID prev;
	for (int i = 0; i < 6; i++) {
		RID b = s.body(PS::BODY_MODE_RIGID, link, Vector2(8 + i * 16.0f, 0));
		s.rids.push_back(w.ps->pin_joint_create(Vector2(i * 16.0f, 0), b, prev));
		if (prev.is_valid()) {
			w.ps->body_add_collision_exception(b, prev);
			w.ps->body_add_collision_exception(prev, b);
		}
		prev = b;
	}
	for (int i = 0; i < 600; i++)
		s.step(1.0f / 60);
	check_states(w.ps, s.bodies, "chain", chain_golden);
	// By hand: still swinging after 10 s, but every pin holds its two ends
	// together (the first one at the world point (0, 0)), so consecutive
	// centres stay a link apart.
	for (int i = 0; i < 6; i++) {
		Matrix32 t = w.ps->body_get_state(s.bodies[i], PS::BODY_STATE_TRANSFORM);
		Vector2 top = t.xform(Vector2(-8, 0));
		Vector2 above = i == 0 ? Vector2() : Matrix32(w.ps->body_get_state(s.bodies[i - 1], PS::BODY_STATE_TRANSFORM)).xform(Vector2(8, 0));
		EXPECT_LT(top.distance_to(above), 0.5f) << i;
		Vector2 prev_centre = i == 0 ? Vector2() : Matrix32(w.ps->body_get_state(s.bodies[i - 1], PS::BODY_STATE_TRANSFORM)).get_origin();
		EXPECT_NEAR(t.get_origin().distance_to(prev_centre), i == 0 ? 8 : 16, 0.5f) << i;
	}
}

// A platform (200 x 8, top at y = -4) that only stops bodies moving down
// through it: one box dropped onto it, one thrown up through it from below
// (200 px/s: it rises to about y = -118 and falls back onto it); 300 steps.
TEST_F(Physics2DScenes, OneWayPlatformStopsOnlyFromAbove) {
	Physics2DWorld w(0);
	SceneBuilder s(w.ps);
	RID platform = s.body(PS::BODY_MODE_STATIC, s.shape(PS::SHAPE_RECTANGLE, Vector2(100, 4)), Vector2(0, 0));
	w.ps->body_set_one_way_collision_direction(platform, Vector2(0, 1));
	RID box = s.shape(PS::SHAPE_RECTANGLE, Vector2(8, 8));
	RID dropped = s.body(PS::BODY_MODE_RIGID, box, Vector2(-40, -100));
	RID thrown = s.body(PS::BODY_MODE_RIGID, box, Vector2(40, 60));
	w.ps->body_set_state(thrown, PS::BODY_STATE_LINEAR_VELOCITY, Vector2(0, -200));
	float highest = 1e9f;
	for (int i = 0; i < 300; i++) {
		s.step(1.0f / 60);
		highest = std::min(highest, s.pose(thrown).y);
	}
	check_states(w.ps, s.bodies, "one_way", one_way_golden);
	// By hand: both rest on the platform's top (y = -4 - 8, less the 0.3 px
	// of allowed penetration); the thrown box went up through it, to at most
	// 60 - 200^2 / (2 * 98) = -144 (less with the damping of 0.1).
	EXPECT_NEAR(s.pose(dropped).y, -11.7f, 0.05f);
	EXPECT_NEAR(s.pose(thrown).y, -11.7f, 0.05f);
	EXPECT_LT(highest, -100);
	EXPECT_GT(highest, -144);
}

// Two areas over the space's downward gravity 98: on the left a COMBINE
// area adds 49 to the right, on the right a REPLACE area pulls 49 up in its
// place. No damping anywhere; 60 steps.
TEST_F(Physics2DScenes, AreasCombineAndReplaceGravity) {
	Physics2DWorld w(98);
	struct AreaDef {
		Vector2 pos, dir;
		PS::AreaSpaceOverrideMode mode;
	} defs[] = {
		{ Vector2(-300, 0), Vector2(1, 0), PS::AREA_SPACE_OVERRIDE_COMBINE },
		{ Vector2(300, 0), Vector2(0, -1), PS::AREA_SPACE_OVERRIDE_REPLACE },
	};
	std::vector<RID> rids;
	RID region = w.rect(Vector2(250, 250));
	for (const AreaDef &d : defs) {
		RID a = w.ps->area_create();
		w.ps->area_add_shape(a, region, Matrix32());
		w.ps->area_set_transform(a, Matrix32(0, d.pos));
		w.ps->area_set_param(a, PS::AREA_PARAM_GRAVITY, 49);
		w.ps->area_set_param(a, PS::AREA_PARAM_GRAVITY_VECTOR, d.dir);
		w.ps->area_set_param(a, PS::AREA_PARAM_LINEAR_DAMP, 0);
		w.ps->area_set_param(a, PS::AREA_PARAM_ANGULAR_DAMP, 0);
		w.ps->area_set_space_override_mode(a, d.mode);
		w.ps->area_set_space(a, w.space);
		rids.push_back(a);
	}
	std::vector<RID> bodies = {
		w.body(PS::BODY_MODE_RIGID, w.circle(4), Vector2(-300, 0)),
		w.body(PS::BODY_MODE_RIGID, w.circle(4), Vector2(300, 0)),
		w.body(PS::BODY_MODE_RIGID, w.circle(4), Vector2(0, -400)), // outside both
	};
	w.steps(60);
	check_states(w.ps, bodies, "areas", areas_golden);
	// By hand (semi-implicit steps; the areas act from the second step, once
	// the pairs exist): v = 59 steps of the area's sum plus one of 98 down.
	const float dt = 1.0f / 60;
	BodyState left = body_state(w.ps, bodies[0]), right = body_state(w.ps, bodies[1]), free = body_state(w.ps, bodies[2]);
	EXPECT_NEAR(left.vx, 59 * dt * 49, 1e-2);
	EXPECT_NEAR(left.vy, 60 * dt * 98, 1e-2);
	EXPECT_NEAR(right.vx, 0, 1e-4);
	EXPECT_NEAR(right.vy, dt * 98 - 59 * dt * 49, 1e-2);
	EXPECT_NEAR(free.vy, 98, 1e-2);
	EXPECT_NEAR(free.y, -400 + 98 * dt * dt * 60 * 61 / 2, 1e-2);
	for (RID a : rids)
		w.ps->free(a);
}

// A kinematic body (16 x 32) moved 2 px a step to the right pushes a box
// along a floor; 120 steps.
TEST_F(Physics2DScenes, KinematicBodyPushesABox) {
	Physics2DWorld w(98, 0.1f, 1);
	w.use_scene_profile();
	SceneBuilder s(w.ps);
	s.body(PS::BODY_MODE_STATIC, s.shape(PS::SHAPE_RECTANGLE, Vector2(400, 10)), Vector2(0, 10));
	RID box = s.body(PS::BODY_MODE_RIGID, s.shape(PS::SHAPE_RECTANGLE, Vector2(8, 8)), Vector2(0, -8));
	RID pusher = s.body(PS::BODY_MODE_KINEMATIC, s.shape(PS::SHAPE_RECTANGLE, Vector2(8, 16)), Vector2(-40, -17));
	for (int i = 1; i <= 120; i++) {
		w.ps->body_set_state(pusher, PS::BODY_STATE_TRANSFORM, Matrix32(0, Vector2(-40 + 2.0f * i, -17)));
		s.step(1.0f / 60);
	}
	check_states(w.ps, s.bodies, "pusher", pusher_golden);
	// By hand: the pusher is where it was sent, at 120 px/s; the box is just
	// ahead of it (half widths 8 + 8), on the floor.
	BodyState k = body_state(w.ps, pusher), b = body_state(w.ps, box);
	EXPECT_FLOAT_EQ(k.x, 200);
	EXPECT_NEAR(k.vx, 120, 1e-3);
	EXPECT_NEAR(b.x, k.x + 16, 1.5f);
	EXPECT_NEAR(b.y, -8, 0.5f);
}

// Three circles (r 4) at 3000 px/s (50 px a step) toward three thin walls
// turned 45 degrees (200 x 2, centred at x = 100), one circle per
// continuous-detection mode; 30 steps. A wall's bounds are wide, so each
// circle is paired with its wall a step before it would cross it (from x =
// 80 to 130). Only the ray cast uses that step's motion: a rigid body's own
// motion is zero once its step is taken, so the shape cast sees none and
// its circle, like the one without detection, jumps the wall.
TEST_F(Physics2DScenes, BulletStoppedByTheRayCastOnly) {
	Physics2DWorld w(0);
	SceneBuilder s(w.ps);
	RID wall = s.shape(PS::SHAPE_RECTANGLE, Vector2(100, 1));
	RID ball = s.shape(PS::SHAPE_CIRCLE, 4);
	const PS::CCDMode modes[3] = { PS::CCD_MODE_CAST_RAY, PS::CCD_MODE_CAST_SHAPE, PS::CCD_MODE_DISABLED };
	const float lane_y[3] = { -300, 0, 300 };
	std::vector<RID> balls;
	for (int i = 0; i < 3; i++) {
		RID wb = s.body(PS::BODY_MODE_STATIC, wall, Vector2(100, lane_y[i]));
		w.ps->body_set_state(wb, PS::BODY_STATE_TRANSFORM, Matrix32(Math_PI / 4, Vector2(100, lane_y[i])));
		RID b = s.body(PS::BODY_MODE_RIGID, ball, Vector2(-20, lane_y[i]));
		w.ps->body_set_continuous_collision_detection_mode(b, modes[i]);
		w.ps->body_set_state(b, PS::BODY_STATE_LINEAR_VELOCITY, Vector2(3000, 0));
		balls.push_back(b);
	}
	for (int i = 0; i < 30; i++)
		s.step(1.0f / 60);
	check_states(w.ps, s.bodies, "bullet", bullet_golden);
	// By hand: the ray-cast circle was stopped short of its wall (whose
	// line crosses its lane at x = 100) and has no speed along it left; the
	// other two flew on, 30 steps of about 48 px (damping 0.1) from -20.
	EXPECT_LT(s.pose(balls[0]).x, 100);
	EXPECT_NEAR(float(Vector2(w.ps->body_get_state(balls[0], PS::BODY_STATE_LINEAR_VELOCITY)).x), 0, 1e-3);
	EXPECT_GT(s.pose(balls[1]).x, 1300);
	EXPECT_GT(s.pose(balls[2]).x, 1300);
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
