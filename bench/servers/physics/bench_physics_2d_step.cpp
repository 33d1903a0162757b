// Whole steps of the 2D physics engine on named scenes, each beside Box2D 2.4
// (metres, 32 px = 1 m, Step(dt, 8, 3)) and Chipmunk 7 (pixels, 8
// iterations, collision slop 0.3, sleep after 0.5 s; once with its default
// index and once with its spatial hash of 128-px cells and 6151 buckets,
// which matches our grid) running the same scene:
//   P20    a pyramid of 20 layers of 32-px boxes (210 boxes) on a floor
//   R1000  1000 circles of radius 8 px dropped into a U of three segments
//   C50    a chain of 50 links (16 x 4 px) on pin joints, hung from one end
//          and let fall from the horizontal
//   S10    10 boxes, each on a vertical groove and hung from a damped spring
//          (rest length 64 px, stiffness 20, damping 1.5)
//   B1     a circle of radius 4 px at 12,000 px/s (200 px a step) into a wall
//          of 10 x 10 boxes of 16 px, with continuous collision (ours: shape
//          casts; Box2D: a bullet; Chipmunk has none)
//   Z2000  2000 boxes that start asleep on a floor (the idle cost)
//   N100, N500, N2000, N5000  piles of 100 to 5000 boxes of 16 px, dropped
//          in rows of 40 (a little apart, every other row shifted by a
//          quarter box) into a pit between two walls: how a step grows with
//          the bodies in contact
//   Q10k   10,000 rays across R1000 at rest (time per ray)
// Ours runs in the scene profile (pixels, the tunables the scene's 2D worlds
// set, 8 iterations). Gravity 98 px/s^2, steps of 1/60 s. Every dynamic body
// has a mass of 1 in all three engines (so the spring's rest offset is
// m g / k = 4.9 px); friction is ours 1, Box2D 0.2 and Chipmunk 0.7 (each
// engine's usual value); Debian's Chipmunk is built with its debug checks on.
//
// One iteration is N steps of a freshly built scene (building not timed);
// each step is timed alone: median_us and p95_us are over all steps of all
// iterations. The piles also give the mean CPU time of a step (the thread's
// own clock) over their box count: active_ns_per_body_step over the first
// 120 steps, while the boxes fall and land, run_ns_per_body_step over the
// whole run. The resting state after N steps is reported beside it: awake
// bodies, bodies that left the scene, and per scene: the top box's drift in
// boxes (P20), the deepest overlap of two circles or a circle and the floor
// in px (R1000), the widest gap at a pin in px and the kinetic energy left
// as a share of the potential energy released (C50), the worst distance of
// a box from its analytic rest in px (S10), 1 when the bullet ended past the
// wall (B1). The piles also give their touching contact points a
// body-step, over the same two spans (active_contacts_per_body_step,
// run_contacts_per_body_step; ours and Box2D, the contacts of awake bodies,
// from a run of their own): the contact work the scene holds at each size.
// allocs_per_step counts heap allocations of our engine over the second
// half of a run (steady state), counted by the malloc wrapper of the
// narrow-phase benchmark. pose_hash (ours only) is an FNV-1a hash of every
// dynamic body's final transform bits, split in two halves of 24 bits
// (exact in a counter's double), so that a change meant to keep results
// bit for bit can be checked on the whole scene. P20 is checked once to stand alike in ours and
// Box2D.

#include <benchmark/benchmark.h>
#include <box2d/box2d.h>
#include <chipmunk/chipmunk.h>

#include "core/os/memory.h"
#include "servers/physics_2d/physics_2d_server_sw.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <time.h>
#include <vector>

// Heap allocations of the whole process so far (bench_collision_solver_2d.cpp;
// 0 in sanitized builds, which keep the sanitizer's allocator).
size_t bench_physics2d_alloc_count();

namespace {

using PS = Physics2DServer;

const float bench_p2d_dt = 1.0f / 60;
const float bench_p2d_gravity = 98;
const float bench_p2d_ppm = 32; // pixels per metre for Box2D

// Ours. Bodies are numbered in creation order (statics too).
struct P2DOurScene {
	Physics2DServerSW *ps;
	RID space;
	std::vector<RID> all;
	std::vector<int> dynamic; // indices into all
	std::vector<RID> shapes;

	P2DOurScene() {
		ps = memnew(Physics2DServerSW);
		ps->init();
		space = ps->space_create();
		ps->space_set_active(space, true);
		ps->area_set_param(space, PS::AREA_PARAM_GRAVITY, bench_p2d_gravity);
		ps->area_set_param(space, PS::AREA_PARAM_GRAVITY_VECTOR, Vector2(0, 1));
		ps->area_set_param(space, PS::AREA_PARAM_LINEAR_DAMP, 0.1f);
		ps->area_set_param(space, PS::AREA_PARAM_ANGULAR_DAMP, 1.0f);
		ps->space_set_param(space, PS::SPACE_PARAM_CONTACT_RECYCLE_RADIUS, 1.0f);
		ps->space_set_param(space, PS::SPACE_PARAM_CONTACT_MAX_SEPARATION, 1.5f);
		ps->space_set_param(space, PS::SPACE_PARAM_CONTACT_MAX_ALLOWED_PENETRATION, 0.3f);
		ps->space_set_param(space, PS::SPACE_PARAM_BODY_LINEAR_VELOCITY_SLEEP_THRESHOLD, 2.0f);
		ps->space_set_param(space, PS::SPACE_PARAM_CONSTRAINT_DEFAULT_BIAS, 0.2f);
	}
	~P2DOurScene() {
		ps->finish();
		memdelete(ps); // frees what is left
	}
	RID shape(PS::ShapeType p_type, const Variant &p_data) {
		RID s = ps->shape_create(p_type);
		ps->shape_set_data(s, p_data);
		shapes.push_back(s);
		return s;
	}
	int body(bool p_dynamic, RID p_shape, const Vector2 &p_pos) {
		RID b = ps->body_create(p_dynamic ? PS::BODY_MODE_RIGID : PS::BODY_MODE_STATIC, false);
		if (p_shape.is_valid())
			ps->body_add_shape(b, p_shape, Matrix32());
		ps->body_set_state(b, PS::BODY_STATE_TRANSFORM, Matrix32(0, p_pos));
		ps->body_set_state(b, PS::BODY_STATE_CAN_SLEEP, true);
		ps->body_set_space(b, space);
		all.push_back(b);
		if (p_dynamic)
			dynamic.push_back(int(all.size()) - 1);
		return int(all.size()) - 1;
	}
	int box(bool p_dynamic, float p_hx, float p_hy, const Vector2 &p_pos, int = 0) {
		return body(p_dynamic, shape(PS::SHAPE_RECTANGLE, Vector2(p_hx, p_hy)), p_pos);
	}
	int circle(float p_r, const Vector2 &p_pos) { return body(true, shape(PS::SHAPE_CIRCLE, p_r), p_pos); }
	void segment(const Vector2 &p_a, const Vector2 &p_b) { body(false, shape(PS::SHAPE_SEGMENT, Rect2(p_a, p_b)), Vector2()); }
	int anchor(const Vector2 &p_pos) { return body(false, RID(), p_pos); }
	// The two bodies stop colliding, as the joint nodes make them by default
	// (the other engines' joints do the same).
	void pin(int p_a, int p_b, const Vector2 &p_anchor) {
		ps->pin_joint_create(p_anchor, all[p_a], p_b < 0 ? RID() : all[p_b]);
		if (p_b >= 0) {
			ps->body_add_collision_exception(all[p_a], all[p_b]);
			ps->body_add_collision_exception(all[p_b], all[p_a]);
		}
	}
	void groove_spring(int p_static, int p_body, const Vector2 &p_g1, const Vector2 &p_g2, float p_rest, float p_k, float p_damp) {
		Vector2 at = pos(p_body);
		ps->groove_joint_create(p_g1, p_g2, at, all[p_static], all[p_body]);
		RID j = ps->damped_spring_joint_create(p_g1, at, all[p_static], all[p_body]);
		ps->damped_string_joint_set_param(j, PS::DAMPED_STRING_REST_LENGTH, p_rest);
		ps->damped_string_joint_set_param(j, PS::DAMPED_STRING_STIFFNESS, p_k);
		ps->damped_string_joint_set_param(j, PS::DAMPED_STRING_DAMPING, p_damp);
	}
	void bullet(int p_body, const Vector2 &p_velocity) {
		ps->body_set_continuous_collision_detection_mode(all[p_body], PS::CCD_MODE_CAST_SHAPE);
		ps->body_set_state(all[p_body], PS::BODY_STATE_LINEAR_VELOCITY, p_velocity);
	}
	void sleep(int p_body) { ps->body_set_state(all[p_body], PS::BODY_STATE_SLEEPING, true); }
	void step() {
		ps->sync();
		ps->flush_queries();
		ps->end_sync();
		ps->step(bench_p2d_dt);
	}
	Matrix32 xform(int p_body) const { return ps->body_get_state(all[p_body], PS::BODY_STATE_TRANSFORM); }
	Vector2 pos(int p_body) const { return xform(p_body).get_origin(); }
	Vector2 at(int p_body, const Vector2 &p_local) const { return xform(p_body).xform(p_local); }
	Vector2 vel(int p_body) const { return ps->body_get_state(all[p_body], PS::BODY_STATE_LINEAR_VELOCITY); }
	float spin(int p_body) const { return ps->body_get_state(all[p_body], PS::BODY_STATE_ANGULAR_VELOCITY); }
	bool awake(int p_body) const { return !bool(ps->body_get_state(all[p_body], PS::BODY_STATE_SLEEPING)); }
	// Touching contact points after each step, from the space's debug
	// record (two points a contact); recording costs a little, so only the
	// counting run turns it on.
	static constexpr bool counts_contacts = true;
	void record_contacts() { ps->space_set_debug_contacts(space, 1 << 16); }
	int contact_points() const { return ps->space_get_contact_count(space) / 2; }
	bool ray(const Vector2 &p_from, const Vector2 &p_to) {
		Physics2DDirectSpaceState::RayResult r;
		return ps->space_get_direct_state(space)->intersect_ray(p_from, p_to, r, Set<RID>(), 0xFFFFFFFF, Physics2DDirectSpaceState::TYPE_MASK_COLLISION);
	}
};

// Box2D.
struct P2DBox2DScene {
	b2World world{ b2Vec2(0, bench_p2d_gravity / bench_p2d_ppm) };
	b2Body *ground = nullptr;
	std::vector<b2Body *> all;
	std::vector<int> dynamic;

	P2DBox2DScene() {
		b2BodyDef bd;
		ground = world.CreateBody(&bd);
	}
	static b2Vec2 m(const Vector2 &p_v) { return b2Vec2(p_v.x / bench_p2d_ppm, p_v.y / bench_p2d_ppm); }
	int body(bool p_dynamic, const b2Shape *p_shape, const Vector2 &p_pos) {
		b2BodyDef bd;
		bd.type = p_dynamic ? b2_dynamicBody : b2_staticBody;
		bd.position = m(p_pos);
		b2Body *b = world.CreateBody(&bd);
		if (p_shape)
			b->CreateFixture(p_shape, 1.0f);
		if (p_dynamic) {
			// A mass of 1, as in the other engines; the inertia scaled along.
			b2MassData md;
			b->GetMassData(&md);
			md.I /= md.mass;
			md.mass = 1;
			b->SetMassData(&md);
			dynamic.push_back(int(all.size()));
		}
		all.push_back(b);
		return int(all.size()) - 1;
	}
	int box(bool p_dynamic, float p_hx, float p_hy, const Vector2 &p_pos, int = 0) {
		b2PolygonShape s;
		s.SetAsBox(p_hx / bench_p2d_ppm, p_hy / bench_p2d_ppm);
		return body(p_dynamic, &s, p_pos);
	}
	int circle(float p_r, const Vector2 &p_pos) {
		b2CircleShape s;
		s.m_radius = p_r / bench_p2d_ppm;
		return body(true, &s, p_pos);
	}
	void segment(const Vector2 &p_a, const Vector2 &p_b) {
		b2EdgeShape s;
		s.SetTwoSided(m(p_a), m(p_b));
		ground->CreateFixture(&s, 0.0f);
	}
	int anchor(const Vector2 &p_pos) { return body(false, nullptr, p_pos); }
	void pin(int p_a, int p_b, const Vector2 &p_anchor) {
		b2RevoluteJointDef jd;
		jd.Initialize(all[p_a], p_b < 0 ? ground : all[p_b], m(p_anchor));
		world.CreateJoint(&jd);
	}
	void groove_spring(int p_static, int p_body, const Vector2 &p_g1, const Vector2 &p_g2, float p_rest, float p_k, float p_damp) {
		Vector2 at = pos(p_body);
		Vector2 axis = (p_g2 - p_g1).normalized();
		b2PrismaticJointDef pd;
		pd.Initialize(all[p_static], all[p_body], m(at), b2Vec2(axis.x, axis.y));
		pd.enableLimit = true;
		pd.lowerTranslation = (p_g1 - at).dot(axis) / bench_p2d_ppm;
		pd.upperTranslation = (p_g2 - at).dot(axis) / bench_p2d_ppm;
		world.CreateJoint(&pd);
		b2DistanceJointDef dd;
		dd.Initialize(all[p_static], all[p_body], m(p_g1), m(at));
		dd.length = p_rest / bench_p2d_ppm;
		dd.minLength = 0;
		dd.maxLength = 1000;
		dd.stiffness = p_k;
		dd.damping = p_damp;
		world.CreateJoint(&dd);
	}
	void bullet(int p_body, const Vector2 &p_velocity) {
		all[p_body]->SetBullet(true);
		all[p_body]->SetLinearVelocity(m(p_velocity));
	}
	void sleep(int p_body) { all[p_body]->SetAwake(false); }
	void step() { world.Step(bench_p2d_dt, 8, 3); }
	Vector2 pos(int p_body) const { return at(p_body, Vector2()); }
	Vector2 at(int p_body, const Vector2 &p_local) const {
		b2Vec2 p = all[p_body]->GetWorldPoint(m(p_local));
		return Vector2(p.x * bench_p2d_ppm, p.y * bench_p2d_ppm);
	}
	Vector2 vel(int p_body) const { return Vector2(all[p_body]->GetLinearVelocity().x, all[p_body]->GetLinearVelocity().y) * bench_p2d_ppm; }
	float spin(int p_body) const { return all[p_body]->GetAngularVelocity(); }
	bool awake(int p_body) const { return all[p_body]->IsAwake(); }
	// Those it solved: a contact of sleeping bodies stays in the list.
	static constexpr bool counts_contacts = true;
	static bool awake_dynamic(const b2Body *p_body) { return p_body->GetType() == b2_dynamicBody && p_body->IsAwake(); }
	void record_contacts() {}
	int contact_points() const {
		int points = 0;
		for (const b2Contact *c = world.GetContactList(); c; c = c->GetNext())
			points += c->IsTouching() && c->IsEnabled() && (awake_dynamic(c->GetFixtureA()->GetBody()) || awake_dynamic(c->GetFixtureB()->GetBody())) ? c->GetManifold()->pointCount : 0;
		return points;
	}
	struct Closest : public b2RayCastCallback {
		bool hit = false;
		float ReportFixture(b2Fixture *, const b2Vec2 &, const b2Vec2 &, float p_fraction) override {
			hit = true;
			return p_fraction;
		}
	};
	bool ray(const Vector2 &p_from, const Vector2 &p_to) {
		Closest cb;
		world.RayCast(&cb, m(p_from), m(p_to));
		return cb.hit;
	}
};

// Chipmunk; p_hash picks its spatial hash over its default index.
template <bool p_hash>
struct P2DChipmunkScene {
	cpSpace *space;
	std::vector<cpBody *> all;
	std::vector<int> dynamic;
	std::vector<cpShape *> shapes;
	std::vector<cpConstraint *> joints;
	std::vector<cpBody *> owned; // bodies to free (not the space's own static one)

	P2DChipmunkScene() {
		space = cpSpaceNew();
		cpSpaceSetGravity(space, cpv(0, bench_p2d_gravity));
		cpSpaceSetIterations(space, 8);
		cpSpaceSetCollisionSlop(space, 0.3);
		cpSpaceSetSleepTimeThreshold(space, 0.5);
		if (p_hash)
			cpSpaceUseSpatialHash(space, 128, 6151);
	}
	~P2DChipmunkScene() {
		for (cpConstraint *j : joints) {
			cpSpaceRemoveConstraint(space, j);
			cpConstraintFree(j);
		}
		for (cpShape *s : shapes) {
			cpSpaceRemoveShape(space, s);
			cpShapeFree(s);
		}
		for (cpBody *b : owned) {
			cpSpaceRemoveBody(space, b);
			cpBodyFree(b);
		}
		cpSpaceFree(space);
	}
	int body(bool p_dynamic, cpFloat p_moment, const Vector2 &p_pos) {
		cpBody *b = p_dynamic ? cpBodyNew(1, p_moment) : cpBodyNewStatic();
		cpBodySetPosition(b, cpv(p_pos.x, p_pos.y));
		cpSpaceAddBody(space, b);
		owned.push_back(b);
		if (p_dynamic)
			dynamic.push_back(int(all.size()));
		all.push_back(b);
		return int(all.size()) - 1;
	}
	void add_shape(cpShape *p_shape, int p_group = 0) {
		cpShapeSetFriction(p_shape, 0.7);
		if (p_group)
			cpShapeSetFilter(p_shape, cpShapeFilterNew(cpGroup(p_group), CP_ALL_CATEGORIES, CP_ALL_CATEGORIES));
		cpSpaceAddShape(space, p_shape);
		shapes.push_back(p_shape);
	}
	// p_group: shapes of one group do not collide (the chain's links, which
	// a Chipmunk joint does not keep apart).
	int box(bool p_dynamic, float p_hx, float p_hy, const Vector2 &p_pos, int p_group = 0) {
		int i = body(p_dynamic, cpMomentForBox(1, p_hx * 2, p_hy * 2), p_pos);
		add_shape(cpBoxShapeNew(all[i], p_hx * 2, p_hy * 2, 0), p_group);
		return i;
	}
	int circle(float p_r, const Vector2 &p_pos) {
		int i = body(true, cpMomentForCircle(1, 0, p_r, cpvzero), p_pos);
		add_shape(cpCircleShapeNew(all[i], p_r, cpvzero));
		return i;
	}
	void segment(const Vector2 &p_a, const Vector2 &p_b) { add_shape(cpSegmentShapeNew(cpSpaceGetStaticBody(space), cpv(p_a.x, p_a.y), cpv(p_b.x, p_b.y), 0)); }
	int anchor(const Vector2 &p_pos) { return body(false, 0, p_pos); }
	void add_joint(cpConstraint *p_joint) {
		cpSpaceAddConstraint(space, p_joint);
		joints.push_back(p_joint);
	}
	void pin(int p_a, int p_b, const Vector2 &p_anchor) { add_joint(cpPivotJointNew(all[p_a], p_b < 0 ? cpSpaceGetStaticBody(space) : all[p_b], cpv(p_anchor.x, p_anchor.y))); }
	void groove_spring(int p_static, int p_body, const Vector2 &p_g1, const Vector2 &p_g2, float p_rest, float p_k, float p_damp) {
		Vector2 base = pos(p_static);
		cpVect g1 = cpv(p_g1.x - base.x, p_g1.y - base.y), g2 = cpv(p_g2.x - base.x, p_g2.y - base.y);
		add_joint(cpGrooveJointNew(all[p_static], all[p_body], g1, g2, cpvzero));
		add_joint(cpDampedSpringNew(all[p_static], all[p_body], g1, cpvzero, p_rest, p_k, p_damp));
	}
	void bullet(int p_body, const Vector2 &p_velocity) { cpBodySetVelocity(all[p_body], cpv(p_velocity.x, p_velocity.y)); }
	void sleep(int p_body) { cpBodySleep(all[p_body]); }
	void step() { cpSpaceStep(space, bench_p2d_dt); }
	Vector2 pos(int p_body) const { return at(p_body, Vector2()); }
	Vector2 at(int p_body, const Vector2 &p_local) const {
		cpVect p = cpBodyLocalToWorld(all[p_body], cpv(p_local.x, p_local.y));
		return Vector2(p.x, p.y);
	}
	Vector2 vel(int p_body) const { return Vector2(cpBodyGetVelocity(all[p_body]).x, cpBodyGetVelocity(all[p_body]).y); }
	float spin(int p_body) const { return cpBodyGetAngularVelocity(all[p_body]); }
	bool awake(int p_body) const { return !cpBodyIsSleeping(all[p_body]); }
	static constexpr bool counts_contacts = false;
	void record_contacts() {}
	int contact_points() const { return 0; }
	bool ray(const Vector2 &p_from, const Vector2 &p_to) {
		cpSegmentQueryInfo info;
		return cpSpaceSegmentQueryFirst(space, cpv(p_from.x, p_from.y), cpv(p_to.x, p_to.y), 0, CP_SHAPE_FILTER_ALL, &info) != nullptr;
	}
};

// The scenes, written once for the three engines. Each builder returns what
// its resting measure needs in P2DSceneInfo.
struct P2DSceneInfo {
	Rect2 inside; // a dynamic body outside it escaped
	int first = 0; // the first body of interest (top box, first link, bullet...)
	int count = 0;
	int stride = 1; // between bodies of interest
};

const int bench_p20_layers = 20;
Vector2 bench_p20_box(int p_layer, int p_i) {
	int n = bench_p20_layers - p_layer;
	return Vector2((p_i - (n - 1) * 0.5f) * 33.0f, -16.5f - p_layer * 33.0f);
}
template <class S>
P2DSceneInfo build_p20(S &s) {
	s.box(false, 800, 16, Vector2(0, 16));
	int last = 0;
	for (int l = 0; l < bench_p20_layers; l++)
		for (int i = 0; i < bench_p20_layers - l; i++)
			last = s.box(true, 16, 16, bench_p20_box(l, i));
	return { Rect2(Vector2(-800, -1000), Vector2(1600, 1000)), last, 1 };
}

Vector2 bench_r1000_circle(int p_i) {
	return Vector2(-280 + (p_i % 30) * 19.0f + (p_i / 30 % 2) * 4, -20 - (p_i / 30) * 19.0f);
}
template <class S>
P2DSceneInfo build_r1000(S &s) {
	s.segment(Vector2(-300, 0), Vector2(300, 0));
	s.segment(Vector2(-300, -2000), Vector2(-300, 0));
	s.segment(Vector2(300, 0), Vector2(300, -2000));
	int first = -1;
	for (int i = 0; i < 1000; i++) {
		int b = s.circle(8, bench_r1000_circle(i));
		first = first < 0 ? b : first;
	}
	return { Rect2(Vector2(-300, -2000), Vector2(600, 2000)), first, 1000 };
}

const int bench_c50_links = 50;
template <class S>
P2DSceneInfo build_c50(S &s) {
	int first = -1, prev = -1;
	for (int i = 0; i < bench_c50_links; i++) {
		int b = s.box(true, 8, 2, Vector2(8 + i * 16.0f, 0), 1);
		s.pin(b, prev, Vector2(i * 16.0f, 0));
		first = first < 0 ? b : first;
		prev = b;
	}
	return { Rect2(Vector2(-1000, -1000), Vector2(2000, 2000)), first, bench_c50_links };
}

const float bench_s10_rest = 64, bench_s10_k = 20, bench_s10_damping = 1.5f;
template <class S>
P2DSceneInfo build_s10(S &s) {
	int first = -1;
	for (int i = 0; i < 10; i++) {
		float x = i * 64.0f;
		int base = s.anchor(Vector2(x, 0));
		int b = s.box(true, 8, 8, Vector2(x, bench_s10_rest + 20 + i * 4));
		s.groove_spring(base, b, Vector2(x, 0), Vector2(x, 400), bench_s10_rest, bench_s10_k, bench_s10_damping);
		first = first < 0 ? b : first;
	}
	return { Rect2(Vector2(-100, -100), Vector2(800, 600)), first, 10, 2 };
}

const float bench_b1_wall_x = 200; // the wall's near face
template <class S>
P2DSceneInfo build_b1(S &s) {
	s.box(false, 400, 16, Vector2(200, 16));
	for (int r = 0; r < 10; r++)
		for (int c = 0; c < 10; c++)
			s.box(true, 8, 8, Vector2(bench_b1_wall_x + 8 + c * 16.0f, -8 - r * 16.0f));
	// 200 px a step from x = -220: at 180 the ball is short of the wall, one
	// step later (380) past it, so a step without a cast goes through.
	int b = s.circle(4, Vector2(-220, -80));
	s.bullet(b, Vector2(12000, 0));
	return { Rect2(Vector2(-1000, -1000), Vector2(2000, 1000)), b, 1 };
}

Vector2 bench_z2000_box(int p_i) {
	return Vector2(-1600 + (p_i % 100) * 33.0f, -16.5f - (p_i / 100) * 33.0f);
}
template <class S>
P2DSceneInfo build_z2000(S &s) {
	s.box(false, 2000, 16, Vector2(0, 16));
	for (int i = 0; i < 2000; i++)
		s.sleep(s.box(true, 16, 16, bench_z2000_box(i)));
	return { Rect2(Vector2(-1e6f, -1e6f), Vector2(2e6f, 2e6f)), 0, 0 };
}

const int bench_pile_columns = 40;
Vector2 bench_pile_box(int p_i) {
	int row = p_i / bench_pile_columns;
	return Vector2(-bench_pile_columns * 17.0f + 17 + (p_i % bench_pile_columns) * 34.0f + (row % 2) * 8.0f, -18 - row * 34.0f);
}
template <class S>
P2DSceneInfo build_pile(S &s, int p_count) {
	const float half = bench_pile_columns * 17.0f + 40;
	s.box(false, half + 32, 16, Vector2(0, 16));
	s.box(false, 16, 2000, Vector2(-half - 16, -2000));
	s.box(false, 16, 2000, Vector2(half + 16, -2000));
	int first = -1;
	for (int i = 0; i < p_count; i++) {
		int b = s.box(true, 8, 8, bench_pile_box(i));
		first = first < 0 ? b : first;
	}
	return { Rect2(Vector2(-half, -4000), Vector2(half * 2, 4000)), first, p_count };
}

enum P2DSceneId {
	P2D_P20,
	P2D_R1000,
	P2D_C50,
	P2D_S10,
	P2D_B1,
	P2D_Z2000,
	P2D_N100,
	P2D_N500,
	P2D_N2000,
	P2D_N5000,
	P2D_SCENES,
};

template <class S>
P2DSceneInfo build_scene(S &s, P2DSceneId p_id) {
	switch (p_id) {
		case P2D_P20:
			return build_p20(s);
		case P2D_R1000:
			return build_r1000(s);
		case P2D_C50:
			return build_c50(s);
		case P2D_S10:
			return build_s10(s);
		case P2D_B1:
			return build_b1(s);
		case P2D_Z2000:
			return build_z2000(s);
		case P2D_N100:
			return build_pile(s, 100);
		case P2D_N500:
			return build_pile(s, 500);
		case P2D_N2000:
			return build_pile(s, 2000);
		case P2D_N5000:
			return build_pile(s, 5000);
		case P2D_SCENES:
			break;
	}
	return P2DSceneInfo();
}

// The scene's own resting measure, by name and value.
template <class S>
void rest_measure(benchmark::State &state, S &s, P2DSceneId p_id, const P2DSceneInfo &p_info) {
	switch (p_id) {
		case P2D_P20: {
			Vector2 top = s.pos(p_info.first);
			state.counters["top_drift_boxes"] = std::fabs(top.x - bench_p20_box(bench_p20_layers - 1, 0).x) / 32;
		} break;
		case P2D_R1000: {
			// Deepest overlap: pairs of circles (r 8) and circles under the floor.
			std::vector<Vector2> c(p_info.count);
			for (int i = 0; i < p_info.count; i++)
				c[i] = s.pos(p_info.first + i);
			std::sort(c.begin(), c.end(), [](const Vector2 &a, const Vector2 &b) { return a.x < b.x; });
			float worst = 0;
			for (int i = 0; i < p_info.count; i++) {
				worst = std::max(worst, c[i].y + 8); // the floor is y = 0
				for (int j = i + 1; j < p_info.count && c[j].x - c[i].x < 16; j++)
					worst = std::max(worst, 16 - c[i].distance_to(c[j]));
			}
			state.counters["max_overlap_px"] = worst;
		} break;
		case P2D_C50: {
			float gap = s.at(p_info.first, Vector2(-8, 0)).distance_to(Vector2()); // the world pin at (0, 0)
			double ke = 0, released = 0;
			for (int i = 0; i < p_info.count; i++) {
				int b = p_info.first + i;
				if (i > 0)
					gap = std::max(gap, s.at(b - 1, Vector2(8, 0)).distance_to(s.at(b, Vector2(-8, 0))));
				Vector2 v = s.vel(b);
				float w = s.spin(b);
				ke += 0.5 * v.length_squared() + 0.5 * (16 * 16 + 4 * 4) / 12.0 * w * w;
				released += bench_p2d_gravity * s.pos(b).y;
			}
			state.counters["max_pin_gap_px"] = gap;
			state.counters["energy_left"] = released > 0 ? ke / released : 0;
		} break;
		case P2D_S10: {
			float worst = 0;
			for (int i = 0; i < p_info.count; i++) {
				float expected = bench_s10_rest + bench_p2d_gravity / bench_s10_k; // m = 1
				worst = std::max(worst, std::fabs(s.pos(p_info.first + i * p_info.stride).y - expected));
			}
			state.counters["rest_error_px"] = worst;
		} break;
		case P2D_B1:
			state.counters["tunnelled"] = s.pos(p_info.first).x > bench_b1_wall_x + 160 ? 1 : 0;
			break;
		case P2D_Z2000:
		case P2D_N100:
		case P2D_N500:
		case P2D_N2000:
		case P2D_N5000:
		case P2D_SCENES:
			break;
	}
}

const int bench_scene_steps[P2D_SCENES] = { 600, 1200, 600, 600, 300, 300, 600, 600, 600, 600 };
// The steps of a pile's active phase: its boxes fall and land.
const int bench_pile_active_steps = 120;

double bench_p2d_thread_cpu_seconds() {
	timespec t;
	clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
	return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Heap allocations per step of an engine in steady state (second half);
// counted for ours only (the other engines allocate through their own
// pools).
template <class S>
double bench_allocs_per_step(P2DSceneId p_id, int p_steps) {
	S s;
	build_scene(s, p_id);
	for (int i = 0; i < p_steps / 2; i++)
		s.step();
	size_t before = bench_physics2d_alloc_count();
	for (int i = p_steps / 2; i < p_steps; i++)
		s.step();
	return double(bench_physics2d_alloc_count() - before) / (p_steps - p_steps / 2);
}

// Touching contact points a body-step, over a pile's active phase and its
// whole run, from a run of its own (ours records them only there).
template <class S>
void bench_contacts_per_body_step(P2DSceneId p_id, int p_steps, double &r_active, double &r_run) {
	S s;
	build_scene(s, p_id);
	s.record_contacts();
	double active = 0, run = 0;
	for (int i = 0; i < p_steps; i++) {
		s.step();
		int points = s.contact_points();
		run += points;
		if (i < bench_pile_active_steps)
			active += points;
	}
	double bodies = double(s.dynamic.size());
	r_active = active / (std::min(p_steps, bench_pile_active_steps) * bodies);
	r_run = run / (p_steps * bodies);
}

// P20 stands alike in ours and Box2D, once per process.
void bench_check_once() {
	static bool done = false;
	if (done)
		return;
	done = true;
	P2DOurScene ours;
	P2DSceneInfo info = build_p20(ours);
	P2DBox2DScene ref;
	build_p20(ref);
	for (int i = 0; i < 600; i++) {
		ours.step();
		ref.step();
	}
	Vector2 top = ours.pos(info.first);
	Vector2 ref_top = ref.pos(info.first);
	if (std::fabs(top.x) > 16 || std::fabs(ref_top.x) > 16 || std::fabs(top.y - ref_top.y) > 16) {
		fprintf(stderr, "P20: the pyramids do not stand alike: ours (%g, %g), Box2D (%g, %g)\n", top.x, top.y, ref_top.x, ref_top.y);
		abort();
	}
}

template <class S>
uint64_t bench_pose_hash(S &s) {
	uint64_t h = 1469598103934665603ull;
	auto mix = [&h](float p_v) {
		uint32_t bits;
		memcpy(&bits, &p_v, sizeof(bits));
		for (int k = 0; k < 4; k++) {
			h ^= (bits >> (k * 8)) & 0xFF;
			h *= 1099511628211ull;
		}
	};
	for (int b : s.dynamic) {
		Vector2 p = s.pos(b);
		Vector2 x = s.at(b, Vector2(1, 0)) - p;
		mix(p.x);
		mix(p.y);
		mix(x.x);
		mix(x.y);
	}
	return h;
}

template <class S>
void BM_Scene(benchmark::State &state, P2DSceneId p_id, bool p_ours) {
	if (p_id == P2D_P20)
		bench_check_once();
	int steps = bench_scene_steps[p_id];
	std::vector<double> times;
	times.reserve(size_t(steps) * 4);
	int awake = 0, escaped = 0, bodies = 0;
	double cpu_active = 0, cpu_run = 0;
	int active_steps = 0, run_steps = 0;
	uint64_t pose_hash = 0;
	for (auto _ : state) {
		state.PauseTiming();
		S *s = new S;
		P2DSceneInfo info = build_scene(*s, p_id);
		bodies = int(s->dynamic.size());
		if (p_id == P2D_Z2000)
			s->step(); // the first step after creation is not idle
		state.ResumeTiming();
		for (int i = 0; i < steps; i++) {
			double cpu_start = bench_p2d_thread_cpu_seconds();
			auto start = std::chrono::steady_clock::now();
			s->step();
			times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
			double cpu = bench_p2d_thread_cpu_seconds() - cpu_start;
			cpu_run += cpu;
			run_steps++;
			if (i < bench_pile_active_steps) {
				cpu_active += cpu;
				active_steps++;
			}
		}
		state.PauseTiming();
		awake = escaped = 0;
		for (int b : s->dynamic) {
			awake += s->awake(b);
			escaped += !info.inside.has_point(s->pos(b));
		}
		rest_measure(state, *s, p_id, info);
		pose_hash = bench_pose_hash(*s);
		delete s;
		state.ResumeTiming();
	}
	std::sort(times.begin(), times.end());
	state.counters["median_us"] = times.empty() ? 0 : times[times.size() / 2] * 1e6;
	state.counters["p95_us"] = times.empty() ? 0 : times[std::min(times.size() - 1, times.size() * 95 / 100)] * 1e6;
	state.counters["awake"] = awake;
	state.counters["escaped"] = escaped;
	if (p_id >= P2D_N100 && p_id <= P2D_N5000 && bodies > 0) {
		state.counters["active_ns_per_body_step"] = active_steps ? cpu_active / active_steps * 1e9 / bodies : 0;
		state.counters["run_ns_per_body_step"] = run_steps ? cpu_run / run_steps * 1e9 / bodies : 0;
		if (S::counts_contacts) {
			double active = 0, run = 0;
			bench_contacts_per_body_step<S>(p_id, steps, active, run);
			state.counters["active_contacts_per_body_step"] = active;
			state.counters["run_contacts_per_body_step"] = run;
		}
	}
	if (p_ours) {
		state.counters["allocs_per_step"] = bench_allocs_per_step<S>(p_id, steps);
		state.counters["pose_hash_hi"] = double(pose_hash >> 40);
		state.counters["pose_hash_lo"] = double((pose_hash >> 16) & 0xFFFFFF);
	}
}

// Q10k: 10,000 rays across R1000 at rest (after 1200 steps); time per ray.
Vector2 bench_q10k_from(int p_i) {
	return Vector2(-400, -5 - (p_i % 200) * 2.5f);
}
template <class S>
void BM_Q10k(benchmark::State &state) {
	S s;
	build_r1000(s);
	for (int i = 0; i < 1200; i++)
		s.step();
	int hits = 0;
	for (auto _ : state) {
		hits = 0;
		for (int i = 0; i < 10000; i++) {
			Vector2 from = bench_q10k_from(i);
			hits += s.ray(from, from + Vector2(800, 0));
		}
	}
	state.counters["hits"] = hits;
	state.counters["us_per_ray"] = benchmark::Counter(double(state.iterations()) * 10000 * 1e-6, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

int register_scenes() {
	const char *names[P2D_SCENES] = { "P20", "R1000", "C50", "S10", "B1", "Z2000", "N100", "N500", "N2000", "N5000" };
	for (int i = 0; i < P2D_SCENES; i++) {
		P2DSceneId id = P2DSceneId(i);
		// Two runs of the short scenes, one of the long.
		int iterations = id == P2D_R1000 || id == P2D_N2000 || id == P2D_N5000 ? 1 : 2;
		std::string n = names[i];
		benchmark::RegisterBenchmark(("BM_Physics2D_" + n).c_str(), BM_Scene<P2DOurScene>, id, true)->Unit(benchmark::kMillisecond)->Iterations(iterations);
		benchmark::RegisterBenchmark(("BM_Box2D_" + n).c_str(), BM_Scene<P2DBox2DScene>, id, false)->Unit(benchmark::kMillisecond)->Iterations(iterations);
		benchmark::RegisterBenchmark(("BM_Chipmunk_" + n).c_str(), BM_Scene<P2DChipmunkScene<false>>, id, false)->Unit(benchmark::kMillisecond)->Iterations(iterations);
		benchmark::RegisterBenchmark(("BM_ChipmunkHash_" + n).c_str(), BM_Scene<P2DChipmunkScene<true>>, id, false)->Unit(benchmark::kMillisecond)->Iterations(iterations);
	}
	benchmark::RegisterBenchmark("BM_Physics2D_Q10k", BM_Q10k<P2DOurScene>)->Unit(benchmark::kMillisecond)->Iterations(3);
	benchmark::RegisterBenchmark("BM_Box2D_Q10k", BM_Q10k<P2DBox2DScene>)->Unit(benchmark::kMillisecond)->Iterations(3);
	benchmark::RegisterBenchmark("BM_Chipmunk_Q10k", BM_Q10k<P2DChipmunkScene<false>>)->Unit(benchmark::kMillisecond)->Iterations(3);
	benchmark::RegisterBenchmark("BM_ChipmunkHash_Q10k", BM_Q10k<P2DChipmunkScene<true>>)->Unit(benchmark::kMillisecond)->Iterations(3);
	return 0;
}

const int bench_scenes_registered = register_scenes();

} // namespace
