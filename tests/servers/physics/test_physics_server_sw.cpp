// The 3D physics engine as a whole, through the server: analytic motion
// (free fall against the exact semi-implicit sums, damping, point gravity,
// kinematic targets, sleeping after the exact number of steps), contact (a
// box resting on a plane at the right height, a stack that settles and
// sleeps, a fast body through a thin wall), areas (COMBINE and REPLACE),
// the space queries, the handle rules and the decided mends (a step of 0,
// NaN values, island walks of 10^5 bodies, callbacks that free what they
// are told about, a body state kept by a script).

#include <gtest/gtest.h>

#include "core/math/math_funcs.h"
#include "servers/physics/broad_phase_octree.h"
#include "servers/physics/joints/pin_joint_sw.h"
#include "tests/servers/physics/physics_3d_world.h"
#include "tests/support/object_test_support.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <cstdlib>
#include <vector>

namespace {

using PS3 = PhysicsServer;

class Physics3DAnalytic : public ObjectTest {};
class Physics3DContact : public ObjectTest {};
class Physics3DAreas : public ObjectTest {};
class Physics3DQueries : public ObjectTest {};
class Physics3DMends : public ObjectTest {};

bool finite3(const Vector3 &p_v) {
	return std::isfinite(p_v.x) && std::isfinite(p_v.y) && std::isfinite(p_v.z);
}

TEST_F(Physics3DAnalytic, FreeFallFollowsTheSemiImplicitSums) {
	// v <- v (1 - dt d) + g dt, then y <- y + v dt, computed beside the
	// engine in the same float order.
	struct Case {
		float damp;
		float dt;
	} cases[] = { { 0.0f, 1.0f / 60 }, { 0.1f, 1.0f / 60 }, { 1.0f, 1.0f / 30 } };
	for (const Case &c : cases) {
		Physics3DWorld w(9.80665f, c.damp, 0);
		RID b = w.body(PS3::BODY_MODE_RIGID, w.sphere(0.5f), Vector3(1, 100, -2));
		float v = 0, y = 100;
		for (int n = 1; n <= 120; n++) {
			w.step(c.dt);
			v = v * (1.0f - c.dt * c.damp) + -9.80665f * c.dt;
			y = y + v * c.dt;
			ASSERT_NEAR(w.vel(b).y, v, 1e-5 * (1 + std::fabs(v))) << c.damp << " " << n;
			ASSERT_NEAR(w.pos(b).y, y, 1e-5 * (1 + std::fabs(y))) << c.damp << " " << n;
			ASSERT_EQ(w.pos(b).x, 1.0f);
			ASSERT_EQ(w.pos(b).z, -2.0f);
		}
	}
}

TEST_F(Physics3DAnalytic, DampingScalesBothVelocitiesByOneMinusDampTimesStep) {
	struct Case {
		float linear, angular, dt;
	} cases[] = { { 0.5f, 2.0f, 1.0f / 60 }, { 2.0f, 0.25f, 0.1f }, { 100.0f, 120.0f, 0.05f } }; // the last clamps to 0
	for (const Case &c : cases) {
		Physics3DWorld w(0, c.linear, c.angular);
		RID b = w.body(PS3::BODY_MODE_RIGID, w.sphere(1), Vector3());
		w.ps->body_set_state(b, PS3::BODY_STATE_LINEAR_VELOCITY, Vector3(10, 0, 0));
		w.ps->body_set_state(b, PS3::BODY_STATE_ANGULAR_VELOCITY, Vector3(0, 3, 0));
		for (int n = 1; n <= 20; n++) {
			w.step(c.dt);
			double lin = 10.0 * std::pow(std::max(0.0, 1.0 - double(c.linear) * c.dt), n);
			double ang = 3.0 * std::pow(std::max(0.0, 1.0 - double(c.angular) * c.dt), n);
			ASSERT_NEAR(w.vel(b).x, lin, 1e-4 * 10) << c.linear << " " << n;
			ASSERT_NEAR(w.ang(b).y, ang, 1e-4 * 3) << c.angular << " " << n;
		}
	}
}

TEST_F(Physics3DAnalytic, SpinTurnsTheBasisByOmegaTimesStepAboutItsAxis) {
	Physics3DWorld w(0);
	RID b = w.body(PS3::BODY_MODE_RIGID, w.box(Vector3(1, 1, 1)), Vector3());
	w.ps->body_set_state(b, PS3::BODY_STATE_ANGULAR_VELOCITY, Vector3(0, 0, Math_PI / 2)); // a quarter turn a second
	w.steps(60);
	// Right-handed about +Z: the body's x axis now points along +Y.
	Vector3 x = w.xform(b).basis.get_axis(0);
	EXPECT_NEAR(x.x, 0, 1e-3);
	EXPECT_NEAR(x.y, 1, 1e-3);
}

TEST_F(Physics3DAnalytic, PointGravityPullsTowardsTheAreaPoint) {
	// Scale 0: full magnitude at any distance; scale 1 at distance 1: a quarter.
	for (float scale : { 0.0f, 1.0f }) {
		Physics3DWorld w(0);
		RID a = w.ps->area_create();
		w.ps->area_add_shape(a, w.sphere(50), Transform());
		w.ps->area_set_param(a, PS3::AREA_PARAM_GRAVITY_IS_POINT, true);
		w.ps->area_set_param(a, PS3::AREA_PARAM_GRAVITY_VECTOR, Vector3(0, 0, 0));
		w.ps->area_set_param(a, PS3::AREA_PARAM_GRAVITY, 8.0f);
		w.ps->area_set_param(a, PS3::AREA_PARAM_GRAVITY_DISTANCE_SCALE, scale);
		w.ps->area_set_space_override_mode(a, PS3::AREA_SPACE_OVERRIDE_REPLACE);
		w.ps->area_set_space(a, w.space);
		RID b = w.body(PS3::BODY_MODE_RIGID, w.sphere(0.1f), Vector3(1, 0, 0));
		w.step(); // the area pair is made and its overlap found
		w.step();
		float expect = scale == 0 ? 8.0f : 2.0f;
		EXPECT_NEAR(w.vel(b).x, -expect / 60, 1e-3) << scale;
		EXPECT_NEAR(w.vel(b).y, 0, 1e-6);
	}
}

TEST_F(Physics3DAnalytic, KinematicTargetsGiveTheVelocitiesOfTheirMotion) {
	Physics3DWorld w(0);
	RID k = w.body(PS3::BODY_MODE_KINEMATIC, w.box(Vector3(1, 1, 1)), Vector3());
	EXPECT_EQ(w.pos(k), Vector3()); // the first transform applies at once
	w.ps->body_set_state(k, PS3::BODY_STATE_TRANSFORM, Transform(Matrix3(), Vector3(1, 0, 0)));
	EXPECT_EQ(w.pos(k), Vector3()); // later ones are targets
	w.step(1.0f / 60);
	EXPECT_NEAR(w.pos(k).x, 1, 1e-6);
	EXPECT_NEAR(w.vel(k).x, 60, 1e-3);
}

TEST_F(Physics3DAnalytic, SleepComesAfterTheExactNumberOfStillSteps) {
	// still_time grows by dt each still step and must exceed 0.5 s.
	Physics3DWorld w(0);
	RID b = w.sleeper(w.sphere(1), Vector3());
	const float dt = 1.0f / 60;
	float still = 0;
	int expected = 0;
	while (!(still > 0.5f)) {
		still += dt;
		expected++;
	}
	int n = 0;
	while (!w.sleeping(b) && n < 200) {
		w.step(dt);
		n++;
	}
	EXPECT_EQ(n, expected);
	// One fast step wakes it and resets the count.
	w.ps->body_set_state(b, PS3::BODY_STATE_LINEAR_VELOCITY, Vector3(1, 0, 0));
	EXPECT_FALSE(w.sleeping(b));
}

TEST_F(Physics3DAnalytic, AppliedForceActsForOneStepAndAxisLockHoldsItsAxis) {
	Physics3DWorld w(0);
	RID b = w.body(PS3::BODY_MODE_RIGID, w.sphere(1), Vector3());
	w.ps->body_set_param(b, PS3::BODY_PARAM_MASS, 2);
	w.ps->body_set_applied_force(b, Vector3(120, 0, 0));
	w.step(1.0f / 60);
	EXPECT_NEAR(w.vel(b).x, 1.0f, 1e-5); // F / m dt
	w.step(1.0f / 60);
	EXPECT_NEAR(w.vel(b).x, 1.0f, 1e-5);
	EXPECT_EQ(w.ps->body_get_applied_force(b), Vector3());

	w.ps->body_set_axis_lock(b, PS3::BODY_AXIS_LOCK_Z);
	w.ps->body_set_state(b, PS3::BODY_STATE_LINEAR_VELOCITY, Vector3(1, 2, 3));
	w.ps->body_set_state(b, PS3::BODY_STATE_ANGULAR_VELOCITY, Vector3(1, 2, 3));
	w.step();
	EXPECT_EQ(w.vel(b).z, 0);
	EXPECT_EQ(w.ang(b).x, 0);
	EXPECT_EQ(w.ang(b).y, 0);
	EXPECT_EQ(w.ang(b).z, 3);
}

TEST_F(Physics3DContact, ABoxRestsOnAFloorAtItsHalfHeight) {
	// On a plane, on a static box and on a triangle-mesh floor.
	for (int floor = 0; floor < 3; floor++) {
		Physics3DWorld w(9.80665f, 0.1f, 1.0f);
		if (floor == 0) {
			w.body(PS3::BODY_MODE_STATIC, w.plane(), Vector3());
		} else if (floor == 1) {
			w.body(PS3::BODY_MODE_STATIC, w.box(Vector3(10, 1, 10)), Vector3(0, -1, 0));
		} else {
			RID m = w.ps->shape_create(PS3::SHAPE_CONCAVE_POLYGON);
			DVector<Vector3> f;
			f.push_back(Vector3(-10, 0, -10));
			f.push_back(Vector3(10, 0, -10));
			f.push_back(Vector3(10, 0, 10));
			f.push_back(Vector3(-10, 0, -10));
			f.push_back(Vector3(10, 0, 10));
			f.push_back(Vector3(-10, 0, 10));
			w.ps->shape_set_data(m, f);
			w.body(PS3::BODY_MODE_STATIC, m, Vector3());
		}
		RID b = w.sleeper(w.box(Vector3(0.5f, 0.5f, 0.5f)), Vector3(0, 2, 0));
		w.steps(240);
		// Within the penetration the solver allows.
		EXPECT_NEAR(w.pos(b).y, 0.5f, 0.02f) << floor;
		EXPECT_NEAR(w.pos(b).x, 0, 1e-3) << floor;
		EXPECT_TRUE(w.sleeping(b)) << floor;
		EXPECT_TRUE(w.ps->check_invariants());
	}
}

// Shapes given one at a time to a static body already in the space, and a
// transform changed afterwards, are each filed in the broad phase with
// their own box: a sphere dropped over each comes to rest on that shape's
// top, whether the shape was the last added or one moved later.
TEST_F(Physics3DContact, ShapesAddedOrMovedOnABodyInTheSpaceEachHoldABall) {
	struct Case {
		float half_height; // of the box shape
		float raise;       // set_shape_transform lifts the shape by this after all were added
	};
	const Case cases[] = { { 0.5f, 0 }, { 1.0f, 0 }, { 0.75f, 1.5f }, { 0.5f, 0 }, { 1.25f, -0.5f } };
	const int n = int(sizeof(cases) / sizeof(cases[0]));
	Physics3DWorld w(9.80665f, 0.1f, 1.0f);
	RID ground = w.body(PS3::BODY_MODE_STATIC, RID(), Vector3());
	for (int i = 0; i < n; i++)
		w.ps->body_add_shape(ground, w.box(Vector3(0.5f, cases[i].half_height, 0.5f)), Transform(Matrix3(), Vector3(3.0f * i, 0, 0)));
	for (int i = 0; i < n; i++) {
		if (cases[i].raise != 0)
			w.ps->body_set_shape_transform(ground, i, Transform(Matrix3(), Vector3(3.0f * i, cases[i].raise, 0)));
	}
	std::vector<RID> balls;
	for (int i = 0; i < n; i++)
		balls.push_back(w.sleeper(w.sphere(0.5f), Vector3(3.0f * i, 4, 0)));
	w.steps(240);
	for (int i = 0; i < n; i++) {
		Vector3 p = w.pos(balls[i]);
		EXPECT_NEAR(p.y, cases[i].raise + cases[i].half_height + 0.5f, 0.02f) << i;
		EXPECT_NEAR(p.x, 3.0f * i, 1e-3) << i;
	}
	EXPECT_TRUE(w.ps->check_invariants());
}

TEST_F(Physics3DContact, AStackOfBoxesSettlesAndSleeps) {
	// With the eight iterations of a step the sequential solver holds short
	// stacks; taller ones (the benchmark's stack10) sway.
	const int height = 4;
	Physics3DWorld w(9.80665f, 0.1f, 1.0f);
	w.body(PS3::BODY_MODE_STATIC, w.box(Vector3(20, 0.5f, 20)), Vector3(0, -0.5f, 0));
	RID cube = w.box(Vector3(0.5f, 0.5f, 0.5f));
	std::vector<RID> boxes;
	for (int i = 0; i < height; i++)
		boxes.push_back(w.sleeper(cube, Vector3(0, 0.5f + i * 1.0f, 0)));
	int slept_at = -1;
	for (int n = 1; n <= 600 && slept_at < 0; n++) {
		w.step();
		bool all = true;
		for (RID b : boxes)
			all = all && w.sleeping(b);
		if (all)
			slept_at = n;
	}
	EXPECT_GT(slept_at, 0);
	EXPECT_NEAR(w.pos(boxes.back()).y, height - 0.5f, 0.01f * height + 0.01f);
	for (RID b : boxes) {
		EXPECT_NEAR(w.pos(b).x, 0, 0.05f);
		EXPECT_NEAR(w.pos(b).z, 0, 0.05f);
	}
	EXPECT_GE(w.ps->get_process_info(PS3::INFO_COLLISION_PAIRS), height);
	EXPECT_TRUE(w.ps->check_invariants());
}

TEST_F(Physics3DContact, BouncingSpheresNeverGainEnergy) {
	Physics3DWorld w(9.80665f);
	w.body(PS3::BODY_MODE_STATIC, w.plane(), Vector3());
	RID s = w.sphere(0.5f);
	std::vector<RID> balls;
	for (int i = 0; i < 5; i++) {
		RID b = w.body(PS3::BODY_MODE_RIGID, s, Vector3(i * 2.0f, 3 + i, 0));
		w.ps->body_set_param(b, PS3::BODY_PARAM_BOUNCE, 0.2f * i);
		balls.push_back(b);
	}
	auto energy = [&](RID b) { return 0.5 * w.vel(b).length_squared() + 9.80665 * (w.pos(b).y - 0.5); };
	std::vector<double> start;
	for (RID b : balls)
		start.push_back(energy(b));
	for (int n = 0; n < 600; n++) {
		w.step();
		for (size_t i = 0; i < balls.size(); i++)
			ASSERT_LE(energy(balls[i]), start[i] * 1.02 + 0.05) << i << " " << n;
	}
}

TEST_F(Physics3DContact, AFastBodyWithContinuousDetectionStopsAtAThinWall) {
	// A sphere, and a box turned a quarter about Z (the support along the
	// motion is found through the turned basis: taken the wrong way round
	// it is the trailing face, and the cast falls short of the wall).
	for (int kind = 0; kind < 2; kind++) {
		for (bool ccd : { false, true }) {
			Physics3DWorld w(0);
			w.body(PS3::BODY_MODE_STATIC, w.box(Vector3(0.05f, 5, 5)), Vector3(10, 0, 0));
			RID b = kind == 0 ? w.body(PS3::BODY_MODE_RIGID, w.sphere(0.2f), Vector3())
			                  : w.body(PS3::BODY_MODE_RIGID, w.box(Vector3(0.1f, 0.5f, 0.1f)), Vector3(), Matrix3(Vector3(0, 0, 1), Math_PI / 2));
			w.ps->body_set_enable_continuous_collision_detection(b, ccd);
			w.ps->body_set_state(b, PS3::BODY_STATE_LINEAR_VELOCITY, Vector3(600, 0, 0)); // 10 a step
			w.steps(5);
			if (ccd)
				EXPECT_LT(w.pos(b).x, 10.0f) << kind;
			else
				EXPECT_GT(w.pos(b).x, 10.0f) << kind; // tunnels without it
		}
	}
}

TEST_F(Physics3DContact, FlatShapesGiveAFiniteInertia) {
	// A flat box and a plane have no volume: the mass is shared equally and
	// only moments above zero are inverted.
	Physics3DWorld w(0);
	RID flat = w.box(Vector3(1, 0, 1));
	RID b = w.body(PS3::BODY_MODE_RIGID, flat, Vector3());
	w.ps->body_add_shape(b, w.plane(), Transform(Matrix3(), Vector3(0, 3, 0)));
	w.ps->body_apply_impulse(b, Vector3(1, 0, 0), Vector3(0, 1, 0));
	w.steps(3);
	EXPECT_TRUE(finite3(w.ang(b)));
	EXPECT_TRUE(finite3(w.pos(b)));
	EXPECT_TRUE(w.ps->check_invariants());
}

struct ContactReader3D : public Object {
	OV_CLASS(ContactReader3D, Object);

public:
	int count = 0;
	uint32_t collider = 0;
	Vector3 normal;
	void _integrate(Object *p_state) {
		PhysicsDirectBodyState *s = p_state->cast_to<PhysicsDirectBodyState>();
		count = s->get_contact_count();
		if (count) {
			collider = s->get_contact_collider_id(0);
			normal = s->get_contact_local_normal(0);
		}
	}
	static void _bind_methods() {
		ObjectTypeDB::bind_method(_MD("_integrate"), &ContactReader3D::_integrate);
	}
};

TEST_F(Physics3DContact, ReportedContactsNameTheCollider) {
	ObjectTypeDB::register_type<ContactReader3D>();
	Physics3DWorld w(9.80665f);
	RID floor = w.body(PS3::BODY_MODE_STATIC, w.plane(), Vector3());
	w.ps->body_attach_object_instance_ID(floor, 77);
	RID b = w.body(PS3::BODY_MODE_RIGID, w.sphere(0.5f), Vector3(0, 0.45f, 0));
	w.ps->body_set_max_contacts_reported(b, 4);
	ContactReader3D *r = memnew(ContactReader3D);
	w.ps->body_set_force_integration_callback(b, r, "_integrate", Variant());
	w.steps(3);
	EXPECT_GE(r->count, 1);
	EXPECT_EQ(r->collider, 77u);
	EXPECT_NEAR(r->normal.y, 1, 1e-3); // pointing away from the floor
	memdelete(r);
}

TEST_F(Physics3DAreas, CombineAddsToTheSpaceAndReplaceStopsTheWalk) {
	struct Case {
		PS3::AreaSpaceOverrideMode mode_a;
		int priority_a;
		PS3::AreaSpaceOverrideMode mode_b;
		int priority_b;
		float expect; // downward speed gained in one step, times 60
	} cases[] = {
		{ PS3::AREA_SPACE_OVERRIDE_COMBINE, 1, PS3::AREA_SPACE_OVERRIDE_DISABLED, 0, 10 + 2 },
		{ PS3::AREA_SPACE_OVERRIDE_REPLACE, 1, PS3::AREA_SPACE_OVERRIDE_DISABLED, 0, 2 },
		{ PS3::AREA_SPACE_OVERRIDE_REPLACE, 2, PS3::AREA_SPACE_OVERRIDE_COMBINE, 1, 2 },     // the higher replaces: only its own
		{ PS3::AREA_SPACE_OVERRIDE_REPLACE, 1, PS3::AREA_SPACE_OVERRIDE_COMBINE, 2, 2 + 3 }, // the combining one first, then the walk stops
		{ PS3::AREA_SPACE_OVERRIDE_DISABLED, 1, PS3::AREA_SPACE_OVERRIDE_DISABLED, 2, 10 },
	};
	for (const Case &c : cases) {
		Physics3DWorld w(10);
		auto area = [&](PS3::AreaSpaceOverrideMode p_mode, int p_priority, float p_gravity) {
			RID a = w.ps->area_create();
			w.ps->area_add_shape(a, w.box(Vector3(5, 5, 5)), Transform());
			w.ps->area_set_param(a, PS3::AREA_PARAM_GRAVITY, p_gravity);
			w.ps->area_set_param(a, PS3::AREA_PARAM_PRIORITY, p_priority);
			w.ps->area_set_param(a, PS3::AREA_PARAM_LINEAR_DAMP, 0.0f); // the damping area is the highest one
			w.ps->area_set_space_override_mode(a, p_mode);
			w.ps->area_set_space(a, w.space);
			return a;
		};
		area(c.mode_a, c.priority_a, 2);
		area(c.mode_b, c.priority_b, 3);
		RID b = w.body(PS3::BODY_MODE_RIGID, w.sphere(0.5f), Vector3());
		w.step(); // pairs made, overlaps found
		Vector3 v0 = w.vel(b);
		w.step(1.0f / 60);
		EXPECT_NEAR((v0.y - w.vel(b).y) * 60, c.expect, 1e-3) << c.mode_a << " " << c.priority_a << " " << c.mode_b << " " << c.priority_b;
	}
}

struct Monitor3D : public Object {
	OV_CLASS(Monitor3D, Object);

public:
	std::vector<int> events;
	PhysicsServer *server = nullptr;
	RID free_on_call;
	void _body_inout(int p_status, RID, int, int, int) {
		events.push_back(p_status);
		if (free_on_call.is_valid()) {
			server->free(free_on_call);
			free_on_call = RID();
		}
	}
	static void _bind_methods() {
		ObjectTypeDB::bind_method(_MD("_body_inout"), &Monitor3D::_body_inout);
	}
};

TEST_F(Physics3DAreas, MonitorsReportEntryAndExitOnceEach) {
	ObjectTypeDB::register_type<Monitor3D>();
	Physics3DWorld w(0);
	Monitor3D *m = memnew(Monitor3D);
	RID a = w.ps->area_create();
	w.ps->area_add_shape(a, w.box(Vector3(1, 1, 1)), Transform());
	w.ps->area_set_monitor_callback(a, m, "_body_inout");
	w.ps->area_set_space(a, w.space);
	RID b = w.body(PS3::BODY_MODE_RIGID, w.sphere(0.5f), Vector3(0, 0, 0));
	w.steps(3);
	ASSERT_EQ(m->events, std::vector<int>({ PS3::AREA_BODY_ADDED }));
	w.ps->body_set_state(b, PS3::BODY_STATE_TRANSFORM, Transform(Matrix3(), Vector3(5, 0, 0)));
	w.steps(3);
	EXPECT_EQ(m->events, std::vector<int>({ PS3::AREA_BODY_ADDED, PS3::AREA_BODY_REMOVED }));
	memdelete(m);
}

TEST_F(Physics3DQueries, RaysHitTheNearestShapeAndSkipWhatTheFiltersExclude) {
	Physics3DWorld w(0);
	RID near = w.body(PS3::BODY_MODE_STATIC, w.box(Vector3(1, 1, 1)), Vector3(0, 0, 0));
	RID far = w.body(PS3::BODY_MODE_RIGID, w.sphere(1), Vector3(0, -5, 0));
	RID area = w.ps->area_create();
	w.ps->area_add_shape(area, w.box(Vector3(1, 1, 1)), Transform(Matrix3(), Vector3(0, 3, 0)));
	w.ps->area_set_space(area, w.space);
	w.step();
	PhysicsDirectSpaceState *s = w.state();
	ASSERT_TRUE(s);
	PhysicsDirectSpaceState::RayResult r;
	ASSERT_TRUE(s->intersect_ray(Vector3(0, 10, 0), Vector3(0, -10, 0), r, Set<RID>(), 0x7FFFFFFF, PhysicsDirectSpaceState::TYPE_MASK_COLLISION | PhysicsDirectSpaceState::TYPE_MASK_AREA));
	EXPECT_EQ(r.rid, near); // the area is not ray pickable
	EXPECT_NEAR(r.position.y, 1, 1e-4);
	EXPECT_NEAR(r.normal.y, 1, 1e-4);
	Set<RID> ex;
	ex.insert(near);
	ASSERT_TRUE(s->intersect_ray(Vector3(0, 10, 0), Vector3(0, -10, 0), r, ex, 0x7FFFFFFF, PhysicsDirectSpaceState::TYPE_MASK_COLLISION));
	EXPECT_EQ(r.rid, far);
	EXPECT_FALSE(s->intersect_ray(Vector3(0, 10, 0), Vector3(0, -10, 0), r, ex, 0x7FFFFFFF, PhysicsDirectSpaceState::TYPE_MASK_STATIC_BODY));
	w.ps->area_set_ray_pickable(area, true);
	ASSERT_TRUE(s->intersect_ray(Vector3(0, 10, 0), Vector3(0, -10, 0), r, Set<RID>(), 0x7FFFFFFF, PhysicsDirectSpaceState::TYPE_MASK_AREA));
	EXPECT_EQ(r.rid, area);
	// After the step the state refuses.
	w.ps->step(1.0f / 60);
	{
		ErrorCapture errors;
		EXPECT_FALSE(s->intersect_ray(Vector3(0, 10, 0), Vector3(0, -10, 0), r, Set<RID>(), 0x7FFFFFFF, PhysicsDirectSpaceState::TYPE_MASK_COLLISION));
		EXPECT_EQ(w.ps->space_get_direct_state(w.space), nullptr);
		EXPECT_EQ(errors.count(), 2u);
	}
}

// The triangle tests take a hit very near a ray's start for the start
// itself, seen through rounding. That zone once grew with the ray's length
// (1e-5 of it), so that a ground check or a pick ray 1e6 long cast from one
// unit above a mesh, a height map or a hull floor missed it while a box
// floor was hit. A ray from the floor's surface still does not hit it.
TEST_F(Physics3DQueries, LongRaysHitAFloorJustBelowTheirStart) {
	enum Floor { BOX, MESH, HEIGHT_MAP, HULL };
	const char *names[] = { "box", "mesh", "height map", "hull" };
	// Each floor's top is y = 0 over x, z in [c - 20, c + 20].
	auto make_floor = [](Physics3DWorld &w, Floor p_floor, float p_c) {
		RID s;
		Vector3 at(p_c, 0, p_c);
		if (p_floor == BOX) {
			s = w.box(Vector3(20, 1, 20));
			at.y = -1;
		} else if (p_floor == MESH) {
			s = w.ps->shape_create(PS3::SHAPE_CONCAVE_POLYGON);
			DVector<Vector3> f;
			for (const Vector3 &v : { Vector3(-20, 0, -20), Vector3(20, 0, -20), Vector3(20, 0, 20), Vector3(-20, 0, -20), Vector3(20, 0, 20), Vector3(-20, 0, 20) })
				f.push_back(v);
			w.ps->shape_set_data(s, f);
		} else if (p_floor == HEIGHT_MAP) {
			s = w.ps->shape_create(PS3::SHAPE_HEIGHTMAP);
			DVector<real_t> h;
			for (int i = 0; i < 9; i++)
				h.push_back(0);
			Dictionary d;
			d["width"] = 3;
			d["depth"] = 3;
			d["cell_size"] = 20.0f;
			d["heights"] = h;
			w.ps->shape_set_data(s, d);
			at += Vector3(-20, 0, -20); // the grid runs from its origin
		} else {
			s = w.ps->shape_create(PS3::SHAPE_CONVEX_POLYGON);
			Vector<Vector3> pts;
			for (int i = 0; i < 8; i++)
				pts.push_back(Vector3(i & 1 ? 20 : -20, i & 2 ? 0 : -2, i & 4 ? 20 : -20));
			w.ps->shape_set_data(s, pts);
		}
		w.body(PS3::BODY_MODE_STATIC, s, at);
	};
	struct Ray {
		float centre; // of the floor, on x and z
		Vector3 from, dir; // dir a unit vector, scaled by each length
		bool hits_triangles; // whether a mesh, height map or hull floor is hit
	};
	const Ray rays[] = {
		{ 0, Vector3(0.3f, 1, 0.7f), Vector3(0, -1, 0), true },
		{ 0, Vector3(0.3f, 1, 0.7f), Vector3(0.6f, -0.8f, 0), true },
		{ 1000, Vector3(1000.3f, 1, 1000.7f), Vector3(0, -1, 0), true },
		// From the surface, into the floor, out of it and along a slant.
		{ 0, Vector3(0.3f, 0, 0.7f), Vector3(0, -1, 0), false },
		{ 0, Vector3(0.3f, 0, 0.7f), Vector3(0, 1, 0), false },
		{ 0, Vector3(0.3f, 0, 0.7f), Vector3(0.6f, -0.8f, 0), false },
		{ 1000, Vector3(1000.3f, 0, 1000.7f), Vector3(0, -1, 0), false },
	};
	const float lengths[] = { 1.25f, 10, 1e3f, 1e5f, 1e6f };
	for (Floor floor : { BOX, MESH, HEIGHT_MAP, HULL }) {
		for (const Ray &ray : rays) {
			Physics3DWorld w(0);
			make_floor(w, floor, ray.centre);
			w.step();
			PhysicsDirectSpaceState *s = w.state();
			ASSERT_TRUE(s);
			for (float length : lengths) {
				SCOPED_TRACE(std::string(names[floor]) + " floor, ray from " + String(ray.from).utf8().get_data() + " along " +
						String(ray.dir).utf8().get_data() + " by " + std::to_string(length));
				PhysicsDirectSpaceState::RayResult r;
				const bool hit = s->intersect_ray(ray.from, ray.from + ray.dir * length, r, Set<RID>(), 0x7FFFFFFF, PhysicsDirectSpaceState::TYPE_MASK_COLLISION);
				if (floor == BOX) {
					// The box's slab clip takes a start on its surface as a hit.
					EXPECT_TRUE(hit);
					continue;
				}
				EXPECT_EQ(hit, ray.hits_triangles);
				if (hit && ray.hits_triangles) {
					EXPECT_NEAR(r.position.y, 0, 1e-4);
					EXPECT_NEAR(r.normal.y, 1, 1e-4);
					EXPECT_NEAR(r.position.x, ray.from.x + ray.dir.x / -ray.dir.y, 1e-3);
				}
			}
		}
	}
}

TEST_F(Physics3DQueries, ShapeQueriesCastsAndRestInfo) {
	Physics3DWorld w(0);
	RID box = w.body(PS3::BODY_MODE_STATIC, w.box(Vector3(1, 1, 1)), Vector3(5, 0, 0));
	w.body(PS3::BODY_MODE_STATIC, w.box(Vector3(1, 1, 1)), Vector3(5, 10, 0));
	RID ball = w.sphere(1);
	w.step();
	PhysicsDirectSpaceState *s = w.state();
	ASSERT_TRUE(s);

	// The cast of a sphere of radius 1 by 10 along x stops at 3 of the 10.
	float safe = -1, unsafe = -1;
	PhysicsDirectSpaceState::ShapeRestInfo info;
	ASSERT_TRUE(s->cast_motion(ball, Transform(), Vector3(10, 0, 0), 0, safe, unsafe, Set<RID>(), 0x7FFFFFFF, PhysicsDirectSpaceState::TYPE_MASK_COLLISION, &info));
	EXPECT_NEAR(safe, 0.3f, 1.0f / 256 + 1e-4);
	EXPECT_NEAR(unsafe, 0.3f, 1.0f / 256 + 1e-4);
	EXPECT_LE(safe, unsafe);
	EXPECT_EQ(info.rid, box);
	// Already touching at the start: false, fractions as they were.
	safe = unsafe = -1;
	EXPECT_FALSE(s->cast_motion(ball, Transform(Matrix3(), Vector3(4, 0, 0)), Vector3(1, 0, 0), 0, safe, unsafe, Set<RID>(), 0x7FFFFFFF, PhysicsDirectSpaceState::TYPE_MASK_COLLISION));
	EXPECT_EQ(safe, -1);
	// A free path: 1 and 1.
	ASSERT_TRUE(s->cast_motion(ball, Transform(Matrix3(), Vector3(0, -5, 0)), Vector3(10, 0, 0), 0, safe, unsafe, Set<RID>(), 0x7FFFFFFF, PhysicsDirectSpaceState::TYPE_MASK_COLLISION));
	EXPECT_EQ(safe, 1);
	EXPECT_EQ(unsafe, 1);

	PhysicsDirectSpaceState::ShapeResult results[4];
	EXPECT_EQ(s->intersect_shape(ball, Transform(Matrix3(), Vector3(3.5f, 0, 0)), 0, results, 4, Set<RID>(), 0x7FFFFFFF, PhysicsDirectSpaceState::TYPE_MASK_COLLISION), 1);
	EXPECT_EQ(results[0].rid, box);
	EXPECT_EQ(s->intersect_shape(ball, Transform(Matrix3(), Vector3(3, 0, 0)), 0, results, 4, Set<RID>(), 0x7FFFFFFF, PhysicsDirectSpaceState::TYPE_MASK_AREA), 0);

	Vector3 pairs[8];
	int count = -1;
	EXPECT_TRUE(s->collide_shape(ball, Transform(Matrix3(), Vector3(3.5f, 0, 0)), 0, pairs, 4, count, Set<RID>(), 0x7FFFFFFF, PhysicsDirectSpaceState::TYPE_MASK_COLLISION));
	EXPECT_GE(count, 1);
	for (int i = 0; i < count * 2; i++)
		EXPECT_TRUE(finite3(pairs[i]));

	ASSERT_TRUE(s->rest_info(ball, Transform(Matrix3(), Vector3(3.5f, 0, 0)), 0, &info, Set<RID>(), 0x7FFFFFFF, PhysicsDirectSpaceState::TYPE_MASK_COLLISION));
	EXPECT_EQ(info.rid, box);
	EXPECT_NEAR(info.normal.x, -1, 1e-3); // from the query shape's deepest point back to the box's face
	EXPECT_EQ(info.linear_velocity, Vector3());
}

TEST_F(Physics3DQueries, IntersectShapeFindsObjectsWithinTheMargin) {
	// The candidate box grows with the margin the test uses: a thin post
	// (its own broad-phase box hardly grows) 0.05 from a unit sphere.
	Physics3DWorld w(0);
	w.body(PS3::BODY_MODE_STATIC, w.box(Vector3(0.01f, 0.01f, 5)), Vector3(1.06f, 0, 0));
	w.step();
	PhysicsDirectSpaceState *s = w.state();
	PhysicsDirectSpaceState::ShapeResult results[2];
	EXPECT_EQ(s->intersect_shape(w.sphere(1), Transform(), 0, results, 2, Set<RID>(), 0x7FFFFFFF, PhysicsDirectSpaceState::TYPE_MASK_COLLISION), 0);
	EXPECT_EQ(s->intersect_shape(w.sphere(1), Transform(), 0.1f, results, 2, Set<RID>(), 0x7FFFFFFF, PhysicsDirectSpaceState::TYPE_MASK_COLLISION), 1);
}

// A step too short for the rates over it (as a time scale faded towards 0
// gives) does nothing, as a step of 0 does: over 1e-40 s a kinematic
// body's motion and a joint's error were infinite rates, and made NaN of
// the kinematic body and of every body joined to them.
TEST_F(Physics3DMends, AStepThatIsNotPositiveFiniteAndLongEnoughDoesNothing) {
	Physics3DWorld w(9.8f);
	RID b = w.body(PS3::BODY_MODE_RIGID, w.sphere(1), Vector3(0, 5, 0));
	w.body(PS3::BODY_MODE_STATIC, w.plane(), Vector3());
	RID j = w.ps->joint_create_pin(b, Vector3(), RID(), Vector3(0, 5, 0));
	ASSERT_TRUE(j.is_valid());
	// A kinematic body with a target 100 away, pinned to a box 10 past the pin.
	RID k = w.body(PS3::BODY_MODE_KINEMATIC, w.box(Vector3(1, 1, 1)), Vector3(0, 20, 0));
	RID held = w.body(PS3::BODY_MODE_RIGID, w.box(Vector3(1, 1, 1)), Vector3(-15, 20, 0));
	ASSERT_TRUE(w.ps->joint_create_pin(k, Vector3(-2.5f, 0, 0), held, Vector3(2.5f, 0, 0)).is_valid());
	w.ps->body_set_state(k, PS3::BODY_STATE_TRANSFORM, Transform(Matrix3(), Vector3(100, 20, 0)));
	for (float dt : { 0.0f, -1.0f / 60, NAN, INFINITY, 1e-45f, 1e-40f, 3e-39f, 1e-38f, 9.9e-31f }) {
		w.step(dt);
		EXPECT_EQ(w.pos(b), Vector3(0, 5, 0)) << dt;
		EXPECT_EQ(w.pos(k), Vector3(0, 20, 0)) << dt;
		for (RID body : { b, k, held }) {
			EXPECT_TRUE(finite3(w.vel(body))) << dt;
			EXPECT_TRUE(finite3(w.ang(body))) << dt;
		}
	}
	EXPECT_EQ(w.ps->get_step_count(), 0u);
	// The shortest step taken: the rates are past any speed a game has, but
	// finite.
	w.step(1e-30f);
	EXPECT_EQ(w.ps->get_step_count(), 1u);
	EXPECT_EQ(w.pos(k), Vector3(100, 20, 0));
	for (RID body : { b, k, held }) {
		EXPECT_TRUE(finite3(w.vel(body)));
		EXPECT_TRUE(finite3(w.ang(body)));
	}
}

TEST_F(Physics3DMends, NonFiniteValuesAreRefusedAtTheDoor) {
	Physics3DWorld w(0);
	RID b = w.body(PS3::BODY_MODE_RIGID, w.sphere(1), Vector3(1, 2, 3));
	{
		ErrorCapture errors;
		w.ps->body_set_param(b, PS3::BODY_PARAM_MASS, 0); // the wording the mass refusal has
		EXPECT_EQ(errors.texts(), std::vector<std::string>{ "Condition ' p_value<=0 ' is true." });
		errors.clear();
		w.ps->body_set_param(b, PS3::BODY_PARAM_MASS, NAN);
		w.ps->body_set_param(b, PS3::BODY_PARAM_MASS, 1e-45f); // its inverse is infinite
		w.ps->body_set_param(b, PS3::BODY_PARAM_FRICTION, NAN);
		w.ps->body_set_state(b, PS3::BODY_STATE_TRANSFORM, Transform(Matrix3(), Vector3(NAN, 0, 0)));
		w.ps->body_set_state(b, PS3::BODY_STATE_TRANSFORM, Transform(Matrix3(), Vector3(2e7f, 0, 0)));
		w.ps->body_set_state(b, PS3::BODY_STATE_LINEAR_VELOCITY, Vector3(INFINITY, 0, 0));
		w.ps->body_set_applied_force(b, Vector3(0, NAN, 0));
		w.ps->body_apply_impulse(b, Vector3(), Vector3(NAN, 0, 0));
		w.ps->area_set_transform(w.ps->area_create(), Transform(Matrix3(), Vector3(0, 0, NAN)));
		EXPECT_EQ(errors.count(), 9u);
	}
	EXPECT_EQ(w.ps->body_get_param(b, PS3::BODY_PARAM_MASS), 1);
	EXPECT_EQ(w.ps->body_get_param(b, PS3::BODY_PARAM_FRICTION), 1);
	{
		ErrorCapture errors;
		EXPECT_EQ(w.ps->space_get_direct_state(RID()), nullptr);
		EXPECT_EQ(errors.texts().back(), "Condition ' !space ' is true. returned: __null");
	}
	w.steps(3);
	EXPECT_EQ(w.pos(b), Vector3(1, 2, 3));
	EXPECT_TRUE(w.ps->check_invariants());
}

// A shape placed by a transform that is not finite, on a body or an area,
// added or moved there, is kept out of the broad phase, said once, and
// filed again once placed by a finite one. Left where the broad phase had
// it, a box moved off to infinity went on pairing there with a plane of no
// normal (whose box holds every point), and the contacts of the two made
// both bodies' velocities not numbers.
TEST_F(Physics3DMends, ShapesPlacedByTransformsThatAreNotFiniteCollideWithNothing) {
	const Transform placed(Matrix3(), Vector3(0.25f, 0, 0));
	struct Case {
		const char *name;
		Transform xform;
	};
	const Case cases[] = {
		{ "origin infinite", Transform(Matrix3(), Vector3(INFINITY, 0, 0)) },
		{ "origin not a number", Transform(Matrix3(), Vector3(0, NAN, 0)) },
		{ "basis infinite", Transform(Matrix3(Vector3(1, 0, 0), Vector3(0, -INFINITY, 0), Vector3(0, 0, 1)), Vector3()) },
		{ "basis not a number", Transform(Matrix3(Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(0, 0, NAN)), Vector3(0, 0.5f, 0)) },
	};
	const std::string unplaced = "A shape's box is not finite (its placement holds infinities or values that are not numbers): it collides with nothing until placed again.";
	for (const Case &c : cases) {
		Physics3DWorld w(0);
		RID box = w.box(Vector3(0.5f, 0.5f, 0.5f));
		RID plane = w.body(PS3::BODY_MODE_RIGID, w.plane(Plane(Vector3(), 0)), Vector3());
		RID b = w.body(PS3::BODY_MODE_RIGID, box, Vector3());
		RID area = w.ps->area_create();
		w.ps->area_set_space(area, w.space);
		w.ps->area_add_shape(area, box, placed);
		w.ps->body_set_shape_transform(b, 0, placed);
		w.step();
		ErrorCapture errors;
		w.ps->body_set_shape_transform(b, 0, c.xform);
		w.ps->area_set_shape_transform(area, 0, c.xform);
		w.ps->body_add_shape(b, box, c.xform);
		w.ps->area_add_shape(area, box, c.xform);
		w.steps(5);
		// Once for each shape (a singular basis has no inverse, which is
		// said besides).
		const std::vector<std::string> said = errors.texts();
		EXPECT_EQ(std::count(said.begin(), said.end(), unplaced), 4) << c.name;
		for (RID body : { b, plane }) {
			EXPECT_TRUE(finite3(w.vel(body))) << c.name;
			EXPECT_TRUE(finite3(w.ang(body))) << c.name;
		}
		EXPECT_TRUE(w.ps->check_invariants()) << c.name;

		// Placed again, the box is found where it is.
		w.ps->body_remove_shape(b, 1);
		w.ps->body_set_shape_transform(b, 0, placed);
		PhysicsDirectSpaceState::RayResult hit;
		EXPECT_TRUE(w.state()->intersect_ray(Vector3(0.25f, 10, 0), Vector3(0.25f, -10, 0), hit, Set<RID>(), 0x7FFFFFFF, PhysicsDirectSpaceState::TYPE_MASK_RIGID_BODY)) << c.name;
		EXPECT_EQ(hit.rid, b) << c.name;
		EXPECT_EQ(errors.count(), said.size()) << c.name;
	}
}

// A handle its table does not hold (freed, or of another kind) is reported
// by the table first, then by the operation with its own condition and
// neutral value; a space handle redirected to its default area, and free,
// test membership without a report.
TEST_F(Physics3DMends, UnknownHandlesAreReportedByTheTableThenTheOperation) {
	Physics3DWorld w(0);
	RID shape = w.sphere(1);
	RID body = w.body(PS3::BODY_MODE_RIGID, shape, Vector3());
	RID gone = w.ps->body_create(PS3::BODY_MODE_RIGID, false);
	w.ps->free(gone);
	const std::string unknown = "Condition ' !elem ' is true. returned: __null";
	struct Case {
		std::function<void()> call;
		const char *text;
	};
	const Case cases[] = {
		{ [&] { w.ps->body_set_param(gone, PS3::BODY_PARAM_MASS, 2); }, "Condition ' !body ' is true." },
		{ [&] { EXPECT_EQ(w.ps->body_get_space(shape), RID()); }, "Condition ' !body ' is true. returned: RID()" },
		{ [&] { EXPECT_EQ(w.ps->shape_get_type(body), PS3::SHAPE_CUSTOM); }, "Condition ' !shape ' is true. returned: SHAPE_CUSTOM" },
		{ [&] { EXPECT_EQ(w.ps->space_get_param(body, PS3::SPACE_PARAM_CONTACT_RECYCLE_RADIUS), 0); }, "Condition ' !space ' is true. returned: 0" },
		{ [&] { w.ps->area_set_space_override_mode(w.space, PS3::AREA_SPACE_OVERRIDE_COMBINE); }, "Condition ' !area ' is true." },
		{ [&] { EXPECT_EQ(w.ps->area_get_param(body, PS3::AREA_PARAM_GRAVITY), Variant()); }, "Condition ' !area ' is true. returned: Variant()" },
		{ [&] { EXPECT_EQ(w.ps->joint_get_type(RID()), PS3::JOINT_PIN); }, "Condition ' !joint ' is true. returned: JOINT_PIN" },
		{ [&] { w.ps->body_set_space(body, gone); }, "Condition ' !space ' is true." },
	};
	for (const Case &c : cases) {
		ErrorCapture errors;
		c.call();
		EXPECT_EQ(errors.texts(), std::vector<std::string>({ unknown, c.text }));
	}
	ErrorCapture errors;
	w.ps->area_set_param(w.space, PS3::AREA_PARAM_GRAVITY, 3.0f);
	EXPECT_EQ(float(w.ps->area_get_param(w.space, PS3::AREA_PARAM_GRAVITY)), 3.0f);
	w.ps->free(gone);
	EXPECT_EQ(errors.texts(), std::vector<std::string>({ "Invalid ID" }));
}

// A box of extents 1e30 is more than the broad phase takes: its refusal is
// reported once per shape that has it, not at every step of every body (two
// lines a step, 120 a second); the shape made small again is filed and
// collides, and grown again it is reported once more.
TEST_F(Physics3DMends, AHugeBoxIsReportedOnceNotEveryStep) {
	Physics3DWorld w;
	RID huge = w.box(Vector3(1e30f, 1e30f, 1e30f));
	RID floor_shape = w.box(Vector3(10, 0.5f, 10));
	ErrorCapture errors;
	RID falling = w.body(PS3::BODY_MODE_RIGID, huge, Vector3(0, 2, 0));
	w.body(PS3::BODY_MODE_RIGID, huge, Vector3(5, 2, 0));
	w.body(PS3::BODY_MODE_STATIC, floor_shape, Vector3(0, -0.5f, 0));
	w.steps(120);
	const std::vector<std::string> first = errors.texts();
	ASSERT_EQ(first.size(), 2u);
	EXPECT_EQ(first[0], first[1]);
	EXPECT_NE(first[0].find("1e15"), std::string::npos) << first[0];

	errors.clear();
	w.ps->shape_set_data(huge, Vector3(0.5f, 0.5f, 0.5f));
	w.ps->body_set_state(falling, PS3::BODY_STATE_TRANSFORM, Transform(Matrix3(), Vector3(0, 2, 0)));
	w.ps->body_set_state(falling, PS3::BODY_STATE_LINEAR_VELOCITY, Vector3());
	w.steps(120);
	EXPECT_TRUE(errors.texts().empty());
	EXPECT_NEAR(w.pos(falling).y, 0.5f, 0.05f); // on the floor

	w.ps->shape_set_data(huge, Vector3(1e30f, 1e30f, 1e30f));
	w.steps(60);
	EXPECT_EQ(errors.texts(), first);
}

// An area's or a space's parameter that is not finite would reach every
// body inside; each is refused and the stored value kept, through the
// area's handle and through the space's (its own area).
TEST_F(Physics3DMends, AreaAndSpaceParametersThatAreNotFiniteAreRefused) {
	Physics3DWorld w(10);
	RID area = w.ps->area_create();
	w.ps->area_add_shape(area, w.box(Vector3(5, 5, 5)), Transform());
	w.ps->area_set_param(area, PS3::AREA_PARAM_GRAVITY, 2.0f);
	w.ps->area_set_param(area, PS3::AREA_PARAM_LINEAR_DAMP, 0.0f);
	w.ps->area_set_space_override_mode(area, PS3::AREA_SPACE_OVERRIDE_COMBINE);
	w.ps->area_set_space(area, w.space);
	RID inside = w.body(PS3::BODY_MODE_RIGID, w.sphere(0.5f), Vector3());
	RID outside = w.body(PS3::BODY_MODE_RIGID, w.sphere(0.5f), Vector3(20, 0, 0));
	const PS3::AreaParameter params[] = { PS3::AREA_PARAM_GRAVITY, PS3::AREA_PARAM_GRAVITY_VECTOR, PS3::AREA_PARAM_GRAVITY_DISTANCE_SCALE,
		                              PS3::AREA_PARAM_GRAVITY_POINT_ATTENUATION, PS3::AREA_PARAM_LINEAR_DAMP, PS3::AREA_PARAM_ANGULAR_DAMP, PS3::AREA_PARAM_PRIORITY };
	for (RID target : { area, w.space }) {
		for (PS3::AreaParameter param : params) {
			Variant before = w.ps->area_get_param(target, param);
			std::vector<Variant> bad = { NAN, INFINITY, -INFINITY };
			if (param == PS3::AREA_PARAM_GRAVITY_VECTOR)
				bad = { Vector3(NAN, 0, 0), Vector3(0, INFINITY, 0), Vector3(0, 0, -INFINITY) };
			for (const Variant &v : bad) {
				ErrorCapture errors;
				w.ps->area_set_param(target, param, v);
				EXPECT_EQ(errors.count(), 1u) << param;
				EXPECT_TRUE(w.ps->area_get_param(target, param) == before) << param;
			}
		}
	}
	const PS3::SpaceParameter space_params[] = { PS3::SPACE_PARAM_CONTACT_RECYCLE_RADIUS, PS3::SPACE_PARAM_CONTACT_MAX_SEPARATION,
		                                     PS3::SPACE_PARAM_CONTACT_MAX_ALLOWED_PENETRATION, PS3::SPACE_PARAM_BODY_LINEAR_VELOCITY_SLEEP_THRESHOLD,
		                                     PS3::SPACE_PARAM_BODY_ANGULAR_VELOCITY_SLEEP_THRESHOLD, PS3::SPACE_PARAM_BODY_TIME_TO_SLEEP,
		                                     PS3::SPACE_PARAM_RESERVED, PS3::SPACE_PARAM_CONSTRAINT_DEFAULT_BIAS };
	for (PS3::SpaceParameter param : space_params) {
		float before = w.ps->space_get_param(w.space, param);
		ErrorCapture errors;
		w.ps->space_set_param(w.space, param, NAN);
		w.ps->space_set_param(w.space, param, INFINITY);
		EXPECT_EQ(errors.count(), 2u) << param;
		EXPECT_EQ(w.ps->space_get_param(w.space, param), before) << param;
	}
	// Both bodies still fall: the one inside the combining area faster.
	w.step();
	Vector3 v0_in = w.vel(inside), v0_out = w.vel(outside);
	w.step();
	EXPECT_NEAR((v0_in.y - w.vel(inside).y) * 60, 12, 1e-3);
	EXPECT_NEAR((v0_out.y - w.vel(outside).y) * 60, 10, 1e-3);
}

TEST_F(Physics3DMends, IslandsOfAHundredThousandBodiesAreWalkedWithoutRecursion) {
	// A chain of pins, all awake: one island, walked with an explicit stack.
	Physics3DWorld w(0);
	const int n = 100000;
	std::vector<RID> bodies;
	bodies.reserve(n);
	for (int i = 0; i < n; i++)
		bodies.push_back(w.body(PS3::BODY_MODE_RIGID, RID(), Vector3(float(i), 0, 0)));
	for (int i = 1; i < n; i++)
		w.ps->joint_create_pin(bodies[i - 1], Vector3(0.5f, 0, 0), bodies[i], Vector3(-0.5f, 0, 0));
	w.step();
	EXPECT_EQ(w.ps->get_process_info(PS3::INFO_ISLAND_COUNT), 1);
	EXPECT_EQ(w.ps->get_process_info(PS3::INFO_ACTIVE_OBJECTS), n);
}

// Friction squares the sliding speed at a contact: past about 1.8e19 the
// square overflowed, the impulse came out NaN, and both bodies kept NaN
// velocities from then on (and passed them to whatever they touched).
TEST_F(Physics3DMends, ContactsSlidingPastTheSquareOfTheFloatRangeKeepFiniteVelocities) {
	struct {
		const char *name;
		Vector3 linear, angular; // of the box
	} cases[] = {
		{ "a box spinning at 1e20 about y", Vector3(), Vector3(0, 1e20f, 0) },
		{ "a box spinning at 1e30 about y", Vector3(), Vector3(0, 1e30f, 0) },
		{ "a box sliding at 1e20 along z", Vector3(0, 0, 1e20f), Vector3() },
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		Physics3DWorld w(0);
		// The sphere touches the box's side; the box can only turn or slide
		// in place, since a move that far is refused.
		RID ball = w.body(PS3::BODY_MODE_RIGID, w.sphere(1), Vector3(1.9f, 0, 0));
		RID box = w.body(PS3::BODY_MODE_RIGID, w.box(Vector3(1, 1, 1)), Vector3());
		w.ps->body_set_state(box, PS3::BODY_STATE_LINEAR_VELOCITY, c.linear);
		w.ps->body_set_state(box, PS3::BODY_STATE_ANGULAR_VELOCITY, c.angular);
		ErrorCapture errors; // the moves refused
		w.steps(3);
		for (RID b : { ball, box }) {
			EXPECT_TRUE(finite3(w.vel(b)));
			EXPECT_TRUE(finite3(w.ang(b)));
		}
		EXPECT_TRUE(w.ps->check_invariants());
	}
	// Eight boxes spinning on a floor, their pairs solved side by side.
	Physics3DWorld w(9.8f);
	w.body(PS3::BODY_MODE_STATIC, w.box(Vector3(50, 1, 50)), Vector3(0, -1, 0));
	std::vector<RID> boxes;
	for (int i = 0; i < 8; i++) {
		boxes.push_back(w.body(PS3::BODY_MODE_RIGID, w.box(Vector3(1, 1, 1)), Vector3(i * 3.0f, 0.99f, 0)));
		w.ps->body_set_state(boxes.back(), PS3::BODY_STATE_ANGULAR_VELOCITY, Vector3(0, i < 4 ? 1e20f : 1e30f, 0));
	}
	ErrorCapture errors;
	w.steps(3);
	for (RID b : boxes) {
		EXPECT_TRUE(finite3(w.vel(b)));
		EXPECT_TRUE(finite3(w.ang(b)));
	}
}

// An impulse is a momentum: a body of 1e30 kg met at 1e10 m/s asks for one
// past the float range, and the bodies' velocities went NaN for good (the
// static floor's too, so everything else on it followed). Gravity times a
// mass near the float range overflowed as a force in the same way.
TEST_F(Physics3DMends, MomentaPastTheFloatRangeKeepFiniteVelocities) {
	struct {
		const char *name;
		float mass;
		Vector3 velocity;
		int boxes;       // side by side on the floor
		bool heavy_base; // a rigid box of the same mass under them instead of a static one
	} cases[] = {
		{ "1e30 kg driven down at 1e10 m/s", 1e30f, Vector3(0, -1e10f, 0), 1, false },
		{ "1e35 kg driven down at 1e6 m/s", 1e35f, Vector3(0, -1e6f, 0), 1, false },
		{ "1e30 kg sliding at 1e10 m/s", 1e30f, Vector3(1e10f, 0, 0), 1, false },
		{ "1e38 kg at rest", 1e38f, Vector3(), 1, false },
		{ "1e30 kg driven down at 1e10 m/s onto a rigid box of 1e30 kg", 1e30f, Vector3(0, -1e10f, 0), 1, true },
		{ "eight of 1e30 kg driven down at 1e10 m/s", 1e30f, Vector3(0, -1e10f, 0), 8, false },
		{ "eight of 1e30 kg sliding at 1e10 m/s", 1e30f, Vector3(1e10f, 0, 0), 8, false },
		// Lighter pairs, past the float range by their speed.
		{ "1e14 kg driven down at 1e26 m/s", 1e14f, Vector3(0, -1e26f, 0), 1, false },
		{ "0.001 kg driven down at 3e38 m/s", 1e-3f, Vector3(0, -3e38f, 0), 1, false },
		{ "1e14 kg driven down at 1e26 m/s onto a rigid box of 1e14 kg", 1e14f, Vector3(0, -1e26f, 0), 1, true },
		{ "eight of 1e14 kg driven down at 1e26 m/s", 1e14f, Vector3(0, -1e26f, 0), 8, false },
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		Physics3DWorld w(9.8f);
		RID base = w.body(c.heavy_base ? PS3::BODY_MODE_RIGID : PS3::BODY_MODE_STATIC, w.box(Vector3(50, 1, 50)), Vector3(0, -1, 0));
		if (c.heavy_base)
			w.ps->body_set_param(base, PS3::BODY_PARAM_MASS, c.mass);
		std::vector<RID> bodies = { base };
		for (int i = 0; i < c.boxes; i++) {
			bodies.push_back(w.body(PS3::BODY_MODE_RIGID, w.box(Vector3(1, 1, 1)), Vector3(i * 3.0f, 0.99f, 0)));
			w.ps->body_set_param(bodies.back(), PS3::BODY_PARAM_MASS, c.mass);
			w.ps->body_set_state(bodies.back(), PS3::BODY_STATE_LINEAR_VELOCITY, c.velocity);
		}
		ErrorCapture errors; // moves too far are refused
		w.steps(30);
		for (RID b : bodies) {
			EXPECT_TRUE(finite3(w.vel(b)));
			EXPECT_TRUE(finite3(w.ang(b)));
			EXPECT_TRUE(finite3(w.pos(b)));
		}
		if (!c.heavy_base) {
			EXPECT_EQ(w.vel(base), Vector3());
		}
		EXPECT_TRUE(w.ps->check_invariants());
	}
	// The heaviest box the door takes still rests on a floor, as a light one
	// does.
	Physics3DWorld w(9.8f);
	w.body(PS3::BODY_MODE_STATIC, w.box(Vector3(50, 1, 50)), Vector3(0, -1, 0));
	RID box = w.body(PS3::BODY_MODE_RIGID, w.box(Vector3(1, 1, 1)), Vector3(0, 1, 0));
	w.ps->body_set_param(box, PS3::BODY_PARAM_MASS, 3e38f);
	w.steps(120);
	EXPECT_NEAR(w.pos(box).y, 1, 0.02f);
	EXPECT_LT(w.vel(box).length(), 0.1f);
}

// Gravity times a mass past the float range is taken as the pull it is;
// a force or an impulse that would take a sum past the range is refused,
// and the body keeps what it had.
TEST_F(Physics3DMends, ForcesPastTheFloatRangeLeaveFiniteVelocities) {
	struct {
		const char *name;
		float gravity, mass, scale;
		bool floor;
	} cases[] = {
		{ "1e9 m/s2 on 1e30 kg", 1e9f, 1e30f, 1, false },
		{ "1e20 m/s2 on 1e20 kg", 1e20f, 1e20f, 1, false },
		{ "9.8 m/s2 scaled by 1e30 on 1e10 kg", 9.8f, 1e10f, 1e30f, false },
		{ "1e9 m/s2 on 1e30 kg resting on a floor", 1e9f, 1e30f, 1, true },
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		Physics3DWorld w(c.gravity);
		if (c.floor)
			w.body(PS3::BODY_MODE_STATIC, w.box(Vector3(50, 1, 50)), Vector3(0, -1, 0));
		RID b = w.body(PS3::BODY_MODE_RIGID, w.box(Vector3(1, 1, 1)), Vector3(0, 1, 0));
		w.ps->body_set_param(b, PS3::BODY_PARAM_MASS, c.mass);
		w.ps->body_set_param(b, PS3::BODY_PARAM_GRAVITY_SCALE, c.scale);
		ErrorCapture errors; // moves too far are refused
		w.step();
		if (!c.floor) {
			EXPECT_FLOAT_EQ(w.vel(b).y, -c.gravity * c.scale / 60);
		}
		w.steps(10);
		EXPECT_TRUE(finite3(w.vel(b)));
		EXPECT_TRUE(finite3(w.ang(b)));
		EXPECT_TRUE(finite3(w.pos(b)));
		EXPECT_TRUE(w.ps->check_invariants());
	}

	Physics3DWorld w(0);
	RID b = w.body(PS3::BODY_MODE_RIGID, w.box(Vector3(1, 1, 1)), Vector3());
	w.ps->body_set_param(b, PS3::BODY_PARAM_MASS, 1e-3f);
	w.step(); // the mass is taken at the step
	{
		ErrorCapture errors;
		w.ps->body_apply_impulse(b, Vector3(), Vector3(0, 0, 1e36f)); // the velocity it gives
		w.ps->body_apply_impulse(b, Vector3(0, 1e20f, 0), Vector3(1e20f, 0, 0)); // the turn
		EXPECT_EQ(errors.count(), 2u);
	}
	EXPECT_EQ(w.vel(b), Vector3());
	EXPECT_EQ(w.ang(b), Vector3());
	w.ps->body_apply_impulse(b, Vector3(), Vector3(0, 0, 1e30f)); // within the range: taken
	EXPECT_FLOAT_EQ(w.vel(b).z, 1e33f);

	// A force is added through the body's state in its callback.
	BodySW body;
	body.set_applied_force(Vector3(3e38f, 0, 0));
	{
		ErrorCapture errors;
		body.add_force(Vector3(3e38f, 0, 0), Vector3()); // the force's sum
		body.add_force(Vector3(0, 1e30f, 0), Vector3(1e10f, 0, 0)); // its moment
		EXPECT_EQ(errors.count(), 2u);
	}
	EXPECT_EQ(body.get_applied_force(), Vector3(3e38f, 0, 0));
	EXPECT_EQ(body.get_applied_torque(), Vector3());
	body.add_force(Vector3(-3e38f, 0, 0), Vector3());
	body.add_force(Vector3(0, 1, 0), Vector3(0, 0, 2));
	EXPECT_EQ(body.get_applied_force(), Vector3(0, 1, 0));
	EXPECT_EQ(body.get_applied_torque(), Vector3(-2, 0, 0));
}

// A pull or a torque that a float cannot hold as a velocity (areas' gravity
// times a body's scale, a script's force at a far point on a small light
// body) is dropped for the step, and the damping alone applies. The
// velocity it gave was infinite, and the NaN it turned into at the first
// contact or joint reached every body joined to it.
TEST_F(Physics3DMends, PullsAndTorquesPastTheFloatRangeAreDroppedForTheStep) {
	struct {
		const char *name;
		float gravity;
		Vector3 direction;
		float scale;
		Vector3 torque;
		bool each_step;
		Vector3 lone_linear, lone_angular; // after the first step, for a body alone
	} cases[] = {
		{ "gravity of 1e30 scaled by 1e10", 1e30f, Vector3(0, -1, 0), 1e10f, Vector3(), false, Vector3(), Vector3() },
		{ "gravity of 1e20 along a vector of 1e20", 1e20f, Vector3(0, -1e20f, 0), 1, Vector3(), false, Vector3(), Vector3() },
		{ "a torque of 1e38 about y", 9.8f, Vector3(0, -1, 0), 1, Vector3(0, 1e38f, 0), false, Vector3(0, -9.8f / 60, 0), Vector3() },
		{ "a torque of 1e38 about x", 9.8f, Vector3(0, -1, 0), 1, Vector3(1e38f, 0, 0), false, Vector3(0, -9.8f / 60, 0), Vector3() },
		{ "a torque of 1e32 about y every step", 0, Vector3(0, -1, 0), 1, Vector3(0, 1e32f, 0), true, Vector3(), Vector3(NAN, 0, 0) },
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		Physics3DWorld w(9.8f);
		w.body(PS3::BODY_MODE_STATIC, w.box(Vector3(50, 1, 50)), Vector3(0, -1, 0));
		// The body (0.01 kg, 2 cm wide: its inverse inertia is 1.5e6) on the
		// floor, a box beside it and one pinned to it; the same body alone.
		const Vector3 half(0.01f, 0.01f, 0.01f);
		RID body = w.body(PS3::BODY_MODE_RIGID, w.box(half), Vector3(0, 0.0099f, 0));
		RID beside = w.body(PS3::BODY_MODE_RIGID, w.box(Vector3(1, 1, 1)), Vector3(1.0f, 0.99f, 0));
		RID pinned = w.body(PS3::BODY_MODE_RIGID, w.box(Vector3(1, 1, 1)), Vector3(0, 10, 0));
		ASSERT_TRUE(w.ps->joint_create_pin(body, Vector3(0, 5, 0), pinned, Vector3(0, -5, 0)).is_valid());
		RID lone = w.body(PS3::BODY_MODE_RIGID, w.box(half), Vector3(30, 20, 0));
		for (RID b : { body, lone }) {
			w.ps->body_set_param(b, PS3::BODY_PARAM_MASS, 0.01f);
			w.ps->body_set_param(b, PS3::BODY_PARAM_GRAVITY_SCALE, c.scale);
		}
		w.ps->area_set_param(w.space, PS3::AREA_PARAM_GRAVITY, c.gravity);
		w.ps->area_set_param(w.space, PS3::AREA_PARAM_GRAVITY_VECTOR, c.direction);
		w.ps->area_set_param(w.space, PS3::AREA_PARAM_LINEAR_DAMP, 0.0f);
		w.ps->area_set_param(w.space, PS3::AREA_PARAM_ANGULAR_DAMP, 0.0f);
		ErrorCapture errors; // moves too far are refused
		for (int n = 0; n < (c.each_step ? 200 : 10); n++) {
			if (n == 0 || c.each_step) {
				w.ps->body_set_applied_torque(body, c.torque);
				w.ps->body_set_applied_torque(lone, c.torque);
			}
			w.step();
			if (n == 0 && !std::isnan(c.lone_angular.x)) {
				EXPECT_LT((w.vel(lone) - c.lone_linear).length(), 1e-6f);
				EXPECT_EQ(w.ang(lone), c.lone_angular);
			}
		}
		for (RID b : { body, beside, pinned, lone }) {
			EXPECT_TRUE(finite3(w.vel(b)));
			EXPECT_TRUE(finite3(w.ang(b)));
			EXPECT_TRUE(finite3(w.pos(b)));
		}
		EXPECT_TRUE(w.ps->check_invariants());
	}
}

TEST_F(Physics3DMends, SolverPrioritiesAreClamped) {
	Physics3DWorld w(0);
	RID b = w.body(PS3::BODY_MODE_RIGID, w.sphere(1), Vector3());
	RID j = w.ps->joint_create_pin(b, Vector3(), RID(), Vector3());
	w.ps->joint_set_solver_priority(j, 2000000000);
	EXPECT_EQ(w.ps->joint_get_solver_priority(j), ConstraintSW::MAX_PRIORITY);
	w.ps->joint_set_solver_priority(j, -5);
	EXPECT_EQ(w.ps->joint_get_solver_priority(j), 1);
	w.step();
}

TEST_F(Physics3DMends, JointsOfImmovableBodiesSpreadNoInfinity) {
	// Rows no body can answer are skipped: a kinematic body pinned to the
	// static body, a character hinged to a static one.
	Physics3DWorld w(9.8f);
	RID k = w.body(PS3::BODY_MODE_KINEMATIC, w.box(Vector3(1, 1, 1)), Vector3());
	RID c = w.body(PS3::BODY_MODE_CHARACTER, w.box(Vector3(1, 1, 1)), Vector3(5, 0, 0));
	RID s = w.body(PS3::BODY_MODE_STATIC, w.box(Vector3(1, 1, 1)), Vector3(10, 0, 0));
	w.ps->joint_create_pin(k, Vector3(1, 0, 0), RID(), Vector3(2, 0, 0));
	w.ps->joint_create_hinge(c, Transform(), s, Transform());
	w.ps->joint_create_cone_twist(c, Transform(Matrix3(Vector3(0, 0, 1), 1.2f), Vector3()), s, Transform());
	w.ps->joint_create_generic_6dof(k, Transform(), s, Transform());
	w.ps->body_set_state(k, PS3::BODY_STATE_TRANSFORM, Transform(Matrix3(), Vector3(0, 1, 0)));
	w.steps(10);
	EXPECT_TRUE(finite3(w.pos(c)));
	EXPECT_TRUE(finite3(w.vel(c)));
	EXPECT_TRUE(finite3(w.ang(c)));
	EXPECT_TRUE(finite3(w.vel(k)));
}

// A joint's frames, pivots, axes and parameters reach every velocity it
// touches: one that is not finite is refused at the door. A body outside
// every space (no inertia taken yet) may still be joined to one inside.
TEST_F(Physics3DMends, JointsKeepTheirBodiesVelocitiesFinite) {
	const Transform bad_frame(Matrix3(), Vector3(INFINITY, 0, 0));
	const Vector3 bad(0, NAN, 0);
	Physics3DWorld w(9.8f);
	RID a = w.body(PS3::BODY_MODE_RIGID, w.box(Vector3(1, 1, 1)), Vector3(0, 0, 0));
	RID b = w.body(PS3::BODY_MODE_RIGID, w.box(Vector3(1, 1, 1)), Vector3(3, 0, 0));
	{
		ErrorCapture errors;
		EXPECT_FALSE(w.ps->joint_create_pin(a, bad, b, Vector3()).is_valid());
		EXPECT_FALSE(w.ps->joint_create_hinge(a, bad_frame, b, Transform()).is_valid());
		EXPECT_FALSE(w.ps->joint_create_hinge_simple(a, Vector3(), Vector3(0, 1, 0), b, Vector3(), bad).is_valid());
		EXPECT_FALSE(w.ps->joint_create_slider(a, Transform(), b, bad_frame).is_valid());
		EXPECT_FALSE(w.ps->joint_create_cone_twist(a, bad_frame, b, Transform()).is_valid());
		EXPECT_FALSE(w.ps->joint_create_generic_6dof(a, Transform(), b, bad_frame).is_valid());
		EXPECT_EQ(errors.count(), 6u);
	}
	RID pin = w.ps->joint_create_pin(a, Vector3(1.5f, 0, 0), b, Vector3(-1.5f, 0, 0));
	RID hinge = w.ps->joint_create_hinge(a, Transform(), b, Transform());
	RID slider = w.ps->joint_create_slider(a, Transform(), b, Transform());
	RID cone = w.ps->joint_create_cone_twist(a, Transform(), b, Transform());
	RID dof = w.ps->joint_create_generic_6dof(a, Transform(), b, Transform());
	{
		ErrorCapture errors;
		w.ps->pin_joint_set_param(pin, PS3::PIN_JOINT_BIAS, NAN);
		w.ps->pin_joint_set_local_A(pin, bad);
		w.ps->hinge_joint_set_param(hinge, PS3::HINGE_JOINT_BIAS, INFINITY);
		w.ps->slider_joint_set_param(slider, PS3::SLIDER_JOINT_LINEAR_LIMIT_UPPER, NAN);
		w.ps->cone_twist_joint_set_param(cone, PS3::CONE_TWIST_JOINT_SWING_SPAN, -INFINITY);
		w.ps->generic_6dof_joint_set_param(dof, Vector3::AXIS_X, PS3::G6DOF_JOINT_LINEAR_LOWER_LIMIT, NAN);
		EXPECT_EQ(errors.count(), 6u);
	}
	w.steps(10);
	for (RID body : { a, b }) {
		EXPECT_TRUE(finite3(w.vel(body)));
		EXPECT_TRUE(finite3(w.ang(body)));
	}

	Physics3DWorld w2(9.80665f, 0.1f, 1);
	RID outside = w2.ps->body_create(PS3::BODY_MODE_KINEMATIC, false);
	w2.ps->body_set_space(outside, RID());
	RID inside = w2.body(PS3::BODY_MODE_RIGID, RID(), Vector3(1, 1, 1), Matrix3(Vector3(-0.5f, 0.5f, 1).normalized(), 6.05f));
	RID flat = w2.body(PS3::BODY_MODE_RIGID, RID(), Vector3(), Matrix3(Vector3(-0.5f, 1.5f, 1).normalized(), 3.85f));
	const Transform singular(Vector3(), Vector3(-16, 0, 0), Vector3(), Vector3());
	{
		ErrorCapture errors; // a frame without three axes is refused
		EXPECT_FALSE(w2.ps->joint_create_slider(flat, singular, RID(), Transform()).is_valid());
		EXPECT_FALSE(w2.ps->joint_create_hinge(flat, Transform(), RID(), singular).is_valid());
	}
	RID free_dof = w2.ps->joint_create_generic_6dof(outside, Transform(), inside, Transform());
	ASSERT_TRUE(free_dof.is_valid());
	w2.ps->generic_6dof_joint_set_param(free_dof, Vector3::AXIS_X, PS3::G6DOF_JOINT_LINEAR_LOWER_LIMIT, 0);
	w2.ps->generic_6dof_joint_set_flag(free_dof, Vector3::AXIS_X, PS3::G6DOF_JOINT_FLAG_ENABLE_LINEAR_LIMIT, false);
	w2.steps(8);
	for (RID body : { outside, inside, flat }) {
		EXPECT_TRUE(finite3(w2.vel(body)));
		EXPECT_TRUE(finite3(w2.ang(body)));
	}
}

// A joint's impulse is a rate times an effective mass: over the shortest
// step taken a joint's error of metres on bodies of about 1e8 kg, or a
// velocity near the float range, asks for one past the range. Applied, it
// made NaN of both bodies, of a static partner (zero times infinity) and,
// through the space's static body, of every body joined to it. Such a pass
// is dropped: the bodies keep their velocities, and the joint pulls again
// once the step is an ordinary one.
TEST_F(Physics3DMends, JointPassesPastTheFloatRangeAreDropped) {
	enum Partner { LIGHT, HEAVY, STATIC, WORLD };
	struct {
		const char *name;
		PS3::JointType kind;
		Partner partner;
		float mass, dt;
		Vector3 velocity; // of the body, and its opposite of a rigid partner
	} cases[] = {
		{ "a pin of 1e9 kg to a static body, over 1e-30 s", PS3::JOINT_PIN, STATIC, 1e9f, 1e-30f, Vector3() },
		{ "a hinge of 1e9 kg to the space's static body, over 1e-30 s", PS3::JOINT_HINGE, WORLD, 1e9f, 1e-30f, Vector3() },
		{ "a slider between two of 1e8 kg, over 1e-30 s", PS3::JOINT_SLIDER, HEAVY, 1e8f, 1e-30f, Vector3() },
		{ "a cone twist of 1e9 kg to a static body, over 1e-30 s", PS3::JOINT_CONE_TWIST, STATIC, 1e9f, 1e-30f, Vector3() },
		{ "a pin of 1e9 kg at 1e30 m/s to the space's static body", PS3::JOINT_PIN, WORLD, 1e9f, 1.0f / 60, Vector3(1e30f, 0, 0) },
		{ "a 6DOF joint between two of 1 kg at 3e38 m/s, opposite", PS3::JOINT_6DOF, LIGHT, 1, 1.0f / 60, Vector3(0, 3e38f, 0) },
		{ "a hinge between two of 1 kg at 3e38 m/s, opposite", PS3::JOINT_HINGE, LIGHT, 1, 1.0f / 60, Vector3(0, 0, -3e38f) },
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		Physics3DWorld w(0);
		RID body = w.body(PS3::BODY_MODE_RIGID, w.box(Vector3(1, 1, 1)), Vector3());
		w.ps->body_set_param(body, PS3::BODY_PARAM_MASS, c.mass);
		// The partner 10 m above and turned: every row of every kind has an error.
		const Transform there(Matrix3(Vector3(0, 0, 1), 1.0f), Vector3(0, 10, 3));
		RID partner;
		if (c.partner != WORLD) {
			partner = w.body(c.partner == STATIC ? PS3::BODY_MODE_STATIC : PS3::BODY_MODE_RIGID, w.box(Vector3(1, 1, 1)), there.origin, there.basis);
			if (c.partner == HEAVY)
				w.ps->body_set_param(partner, PS3::BODY_PARAM_MASS, c.mass);
		}
		const Transform frame_b = c.partner == WORLD ? there : Transform();
		RID j;
		switch (c.kind) {
			case PS3::JOINT_PIN: j = w.ps->joint_create_pin(body, Vector3(), partner, frame_b.origin); break;
			case PS3::JOINT_HINGE: j = w.ps->joint_create_hinge(body, Transform(), partner, frame_b); break;
			case PS3::JOINT_SLIDER: j = w.ps->joint_create_slider(body, Transform(), partner, frame_b); break;
			case PS3::JOINT_CONE_TWIST: j = w.ps->joint_create_cone_twist(body, Transform(), partner, frame_b); break;
			default: j = w.ps->joint_create_generic_6dof(body, Transform(), partner, frame_b); break;
		}
		ASSERT_TRUE(j.is_valid());
		// Another body hangs from the space's static body.
		RID hanging = w.body(PS3::BODY_MODE_RIGID, w.box(Vector3(1, 1, 1)), Vector3(-20, 5, 0));
		ASSERT_TRUE(w.ps->joint_create_pin(hanging, Vector3(), RID(), Vector3(-20, 6, 0)).is_valid());
		w.ps->body_set_state(body, PS3::BODY_STATE_LINEAR_VELOCITY, c.velocity);
		if (c.partner == LIGHT)
			w.ps->body_set_state(partner, PS3::BODY_STATE_LINEAR_VELOCITY, -c.velocity);

		ErrorCapture errors; // moves too far are refused
		w.step(c.dt);
		// Nothing else acts on the body: with the joint's pass dropped it
		// keeps its velocity.
		EXPECT_EQ(w.vel(body), c.velocity);
		EXPECT_EQ(w.ang(body), Vector3());
		w.steps(2, c.dt);
		std::vector<RID> bodies = { body, hanging };
		if (partner.is_valid())
			bodies.push_back(partner);
		for (RID b : bodies) {
			EXPECT_TRUE(finite3(w.vel(b)));
			EXPECT_TRUE(finite3(w.ang(b)));
			EXPECT_TRUE(finite3(w.pos(b)));
		}
		if (c.partner == STATIC) {
			EXPECT_EQ(w.vel(partner), Vector3());
			EXPECT_EQ(w.ang(partner), Vector3());
		}
		if (c.velocity == Vector3()) {
			// Ordinary steps: the joint takes part again, and moves the body
			// (nothing else does).
			EXPECT_EQ(w.pos(body), Vector3());
			w.steps(60);
			EXPECT_GT(w.pos(body).length(), 1.0f);
			for (RID b : bodies) {
				EXPECT_TRUE(finite3(w.vel(b)));
				EXPECT_TRUE(finite3(w.ang(b)));
			}
		}
		EXPECT_TRUE(w.ps->check_invariants());
	}
}

struct Freer3D : public Object {
	OV_CLASS(Freer3D, Object);

public:
	PhysicsServer *server = nullptr;
	std::vector<RID> to_free;
	Object *kept_state = nullptr;
	int calls = 0;
	void _integrate(Object *p_state) {
		calls++;
		kept_state = p_state;
		for (RID r : to_free)
			server->free(r);
		to_free.clear();
	}
	static void _bind_methods() {
		ObjectTypeDB::bind_method(_MD("_integrate"), &Freer3D::_integrate);
	}
};

TEST_F(Physics3DMends, CallbacksMayFreeTheirOwnBodyOtherBodiesAndTheSpace) {
	ObjectTypeDB::register_type<Freer3D>();
	struct Case {
		int what; // 0: its own body, 1: the other body, 2: the space, 3: a joint and its bodies
	} cases[] = { { 0 }, { 1 }, { 2 }, { 3 } };
	for (const Case &c : cases) {
		Physics3DWorld w(9.8f);
		Freer3D *f1 = memnew(Freer3D);
		Freer3D *f2 = memnew(Freer3D);
		f1->server = f2->server = w.ps;
		RID shape = w.sphere(1);
		RID b1 = w.body(PS3::BODY_MODE_RIGID, shape, Vector3(0, 0, 0));
		RID b2 = w.body(PS3::BODY_MODE_RIGID, shape, Vector3(1, 0, 0)); // overlapping: a contact pair
		RID j = w.ps->joint_create_pin(b1, Vector3(), b2, Vector3());
		w.ps->body_set_force_integration_callback(b1, f1, "_integrate", Variant());
		w.ps->body_set_force_integration_callback(b2, f2, "_integrate", Variant());
		if (c.what == 0)
			f1->to_free = { b1 };
		else if (c.what == 1)
			f1->to_free = { b2 };
		else if (c.what == 2)
			f1->to_free = { w.space };
		else
			f1->to_free = { j, b1, b2, shape };
		w.ps->step(1.0f / 60);
		w.ps->flush_queries();
		// Both callbacks ran: the frees wait for the flush to end.
		EXPECT_EQ(f1->calls, 1) << c.what;
		EXPECT_EQ(f2->calls, 1) << c.what;
		w.steps(3);
		EXPECT_TRUE(w.ps->check_invariants()) << c.what;
		// A state kept past its callback answers neutral values.
		PhysicsDirectBodyState *kept = f1->kept_state->cast_to<PhysicsDirectBodyState>();
		ASSERT_TRUE(kept);
		{
			ErrorCapture errors;
			EXPECT_EQ(kept->get_transform(), Transform());
			EXPECT_EQ(kept->get_contact_count(), 0);
			EXPECT_EQ(errors.count(), 2u);
		}
		memdelete(f1);
		memdelete(f2);
	}
}

TEST_F(Physics3DMends, ARayFootedBodyStandsOnAPlane) {
	Physics3DWorld w(9.8f);
	w.body(PS3::BODY_MODE_STATIC, w.plane(), Vector3());
	RID ray = w.ps->shape_create(PS3::SHAPE_RAY);
	w.ps->shape_set_data(ray, 1.0f);
	// The ray points down the body's -Z turned to -Y.
	RID b = w.body(PS3::BODY_MODE_CHARACTER, ray, Vector3(0, 2, 0), Matrix3(Vector3(1, 0, 0), -Math_PI / 2));
	w.steps(120);
	EXPECT_GT(w.pos(b).y, 0.5f);
}

TEST_F(Physics3DMends, FreeingASpaceLeavesItsObjectsAndDropsItsOwnOnes) {
	Physics3DWorld w(0);
	RID b = w.body(PS3::BODY_MODE_RIGID, w.sphere(1), Vector3());
	RID other = w.ps->space_create();
	w.ps->free(other);
	w.ps->free(w.space);
	EXPECT_EQ(w.ps->body_get_space(b), RID());
	{
		ErrorCapture errors;
		w.ps->free(w.space);
		EXPECT_EQ(errors.count(), 1u); // "Invalid ID"
	}
	RID s2 = w.ps->space_create();
	w.ps->body_set_space(b, s2);
	EXPECT_EQ(w.ps->body_get_space(b), s2);
	w.space = s2;
}

TEST_F(Physics3DMends, BroadPhasePairsMatchABruteForceOverlapScan) {
	Physics3DWorld w(0);
	uint32_t seed = 12345;
	auto rnd = [&]() {
		seed = seed * 1664525u + 1013904223u;
		return float(seed >> 8) / float(1 << 24);
	};
	std::vector<RID> bodies;
	RID ball = w.sphere(0.5f);
	for (int i = 0; i < 200; i++) {
		RID b = w.body(i % 3 == 0 ? PS3::BODY_MODE_STATIC : PS3::BODY_MODE_RIGID, ball, Vector3(rnd() * 10, rnd() * 10, rnd() * 10));
		bodies.push_back(b);
	}
	w.step();
	EXPECT_TRUE(w.ps->check_invariants());
	// Moving and freeing keep the records in step.
	for (int i = 0; i < 50; i++)
		w.ps->body_set_state(bodies[i], PS3::BODY_STATE_TRANSFORM, Transform(Matrix3(), Vector3(rnd() * 10, rnd() * 10, rnd() * 10)));
	for (int i = 50; i < 100; i++)
		w.ps->free(bodies[i]);
	w.step();
	EXPECT_TRUE(w.ps->check_invariants());
}

} // namespace
