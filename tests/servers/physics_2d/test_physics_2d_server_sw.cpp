// The 2D physics engine as a whole, through the server: analytic motion
// (free fall against the exact semi-implicit sums, damping, point gravity,
// kinematic targets, sleeping after the exact number of steps, a pendulum's
// period, a spring's rest length), contact (a box resting on a floor, a
// stack that settles and sleeps), the handle rules and the decided mends
// (a step of 0, NaN masses, a shape removed from a static body, callbacks
// that free what they are told about).

#include <gtest/gtest.h>

#include "core/globals.h"
#include "core/math/math_funcs.h"
#include "core/os/thread.h"
#include "servers/physics_2d/broad_phase_2d_hash_grid.h"
#include "tests/servers/physics_2d/physics_2d_world.h"
#include "tests/support/object_test_support.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <pthread.h>
#include <string>
#include <utility>
#include <vector>

namespace {

using PS = Physics2DServer;

class Physics2DAnalytic : public ObjectTest {};
class Physics2DContact : public ObjectTest {};
class Physics2DMends : public ObjectTest {};

bool finite(const Vector2 &p_v) {
	return std::isfinite(p_v.x) && std::isfinite(p_v.y);
}

TEST_F(Physics2DAnalytic, FreeFallFollowsTheSemiImplicitSums) {
	Physics2DWorld w(98);
	RID b = w.body(PS::BODY_MODE_RIGID, w.circle(4), Vector2(0, 0));
	const float dt = 1.0f / 60;
	for (int n = 1; n <= 120; n++) {
		w.step(dt);
		double v = n * 98.0 * dt;
		double y = 98.0 * dt * dt * n * (n + 1) / 2.0;
		ASSERT_NEAR(w.vel(b).y, v, 1e-4 * v) << n;
		ASSERT_NEAR(w.pos(b).y, y, 1e-4 * y + 1e-5) << n;
		ASSERT_EQ(w.pos(b).x, 0.0f);
	}
}

// A body that does not turn keeps, to the bit, the basis that its rotation
// made into a basis again gives, step after step; a transform set between
// steps (another turn, or the same turn with the sign of zero flipped) is
// the one the next steps keep, and a spin set afterwards turns it.
TEST_F(Physics2DAnalytic, BodyWithoutSpinKeepsItsTurnToTheBit) {
	auto same_basis = [](const Matrix32 &p_a, const Matrix32 &p_b) { return memcmp(&p_a.cols[0], &p_b.cols[0], 4 * sizeof(float)) == 0; };
	auto turned_by_zero = [](const Matrix32 &p_t) { return Matrix32(p_t.get_rotation(), Vector2()); };
	const float turns[] = { 0.0f, -0.0f, 0.7f, -2.5f, 0.7f, 0.0f };
	Physics2DWorld w(98);
	RID b = w.body(PS::BODY_MODE_RIGID, w.circle(4), Vector2(), turns[0]);
	for (float turn : turns) {
		w.ps->body_set_state(b, PS::BODY_STATE_TRANSFORM, Matrix32(turn, w.pos(b)));
		for (int n = 0; n < 4; n++) {
			Matrix32 before = w.xform(b);
			w.step();
			ASSERT_TRUE(same_basis(w.xform(b), turned_by_zero(before))) << turn << " step " << n;
		}
		EXPECT_NEAR(w.xform(b).get_rotation(), turn, 1e-6f);
	}
	w.ps->body_set_state(b, PS::BODY_STATE_ANGULAR_VELOCITY, 1.0f);
	float angle = w.xform(b).get_rotation();
	w.step();
	EXPECT_NEAR(w.xform(b).get_rotation(), angle - 1.0f / 60, 1e-6f);
}

TEST_F(Physics2DAnalytic, DampingScalesVelocityByOneMinusDampTimesStep) {
	struct Case {
		float damp;
		float dt;
	} cases[] = { { 0.5f, 1.0f / 60 }, { 2.0f, 0.1f }, { 100.0f, 0.05f } }; // the last clamps the factor to 0
	for (const Case &c : cases) {
		Physics2DWorld w(0, c.damp, 0);
		RID b = w.body(PS::BODY_MODE_RIGID, w.circle(4), Vector2());
		w.ps->body_set_state(b, PS::BODY_STATE_LINEAR_VELOCITY, Vector2(100, 0));
		for (int n = 1; n <= 20; n++) {
			w.step(c.dt);
			double expect = 100.0 * std::pow(std::max(0.0, 1.0 - double(c.damp) * c.dt), n);
			ASSERT_NEAR(w.vel(b).x, expect, 1e-4 * 100) << c.damp << " " << n;
		}
	}
}

TEST_F(Physics2DAnalytic, PointGravityPullsTowardsTheCentre) {
	// Distance scale 0: full strength along the unit vector; 1: divided by (d + 1)^2.
	struct Case {
		float scale;
		Vector2 expect;
	} cases[] = { { 0, Vector2(-6, -8) }, { 1, Vector2(-0.6f, -0.8f) * (10.0f / 36.0f) } };
	for (const Case &c : cases) {
		Physics2DWorld w(0);
		RID area = w.ps->area_create();
		w.ps->area_add_shape(area, w.circle(100), Matrix32());
		w.ps->area_set_space_override_mode(area, PS::AREA_SPACE_OVERRIDE_REPLACE);
		w.ps->area_set_param(area, PS::AREA_PARAM_GRAVITY, 10);
		w.ps->area_set_param(area, PS::AREA_PARAM_GRAVITY_IS_POINT, true);
		w.ps->area_set_param(area, PS::AREA_PARAM_GRAVITY_VECTOR, Vector2());
		w.ps->area_set_param(area, PS::AREA_PARAM_GRAVITY_DISTANCE_SCALE, c.scale);
		w.ps->area_set_space(area, w.space);
		RID b = w.body(PS::BODY_MODE_RIGID, w.circle(1), Vector2(3, 4));
		w.step(1); // the pair is set up: the body takes the area from the next step on
		Vector2 v0 = w.vel(b);
		w.ps->body_set_state(b, PS::BODY_STATE_TRANSFORM, Matrix32(0, Vector2(3, 4)));
		w.ps->body_set_state(b, PS::BODY_STATE_LINEAR_VELOCITY, Vector2());
		w.step(1);
		EXPECT_NEAR(w.vel(b).x, c.expect.x, 1e-4) << c.scale << " first " << v0.x;
		EXPECT_NEAR(w.vel(b).y, c.expect.y, 1e-4) << c.scale;
	}
}

TEST_F(Physics2DAnalytic, KinematicBodyReachesItsTargetWithTheVelocityThatTakesItThere) {
	Physics2DWorld w(98);
	RID k = w.body(PS::BODY_MODE_KINEMATIC, w.rect(Vector2(5, 5)), Vector2(0, 0));
	EXPECT_EQ(w.pos(k), Vector2(0, 0)); // the first transform teleports
	w.ps->body_set_state(k, PS::BODY_STATE_TRANSFORM, Matrix32(0.1f, Vector2(10, 0)));
	EXPECT_EQ(w.pos(k), Vector2(0, 0)); // later ones are targets
	w.step(0.5f);
	EXPECT_EQ(w.pos(k), Vector2(10, 0));
	EXPECT_NEAR(w.vel(k).x, 20, 1e-4);
	EXPECT_NEAR(float(w.ps->body_get_state(k, PS::BODY_STATE_ANGULAR_VELOCITY)), -0.2f, 1e-4);
}

TEST_F(Physics2DAnalytic, BodySleepsAfterTheExactNumberOfStillSteps) {
	Physics2DWorld w(0);
	RID b = w.body(PS::BODY_MODE_RIGID, w.circle(4), Vector2());
	w.steps(5, 0.25f);
	EXPECT_FALSE(w.sleeping(b)); // can_sleep is off for a new body
	w.ps->body_set_state(b, PS::BODY_STATE_CAN_SLEEP, true);
	w.step(0.25f); // still 0.25
	w.step(0.25f); // 0.5, not above the 0.5 threshold
	EXPECT_FALSE(w.sleeping(b));
	w.step(0.25f); // 0.75
	EXPECT_TRUE(w.sleeping(b));
	EXPECT_EQ(w.ps->get_process_info(PS::INFO_ACTIVE_OBJECTS), 1);
	w.step(0.25f);
	EXPECT_EQ(w.ps->get_process_info(PS::INFO_ACTIVE_OBJECTS), 0);
	w.ps->body_apply_impulse(b, Vector2(), Vector2(1, 0));
	EXPECT_FALSE(w.sleeping(b));
}

TEST_F(Physics2DAnalytic, PendulumPeriodWithinTwoPercent) {
	const float g = 98, L = 100;
	Physics2DWorld w(g);
	RID bob = w.body(PS::BODY_MODE_RIGID, w.circle(0.5f), Vector2(L * std::sin(0.1f), L * std::cos(0.1f)));
	RID pin = w.ps->pin_joint_create(Vector2(0, 0), bob, RID());
	ASSERT_TRUE(pin.is_valid());
	const float dt = 1.0f / 240;
	float prev_x = w.pos(bob).x;
	std::vector<float> crossings;
	for (int i = 1; i < 240 * 20 && crossings.size() < 5; i++) {
		w.step(dt);
		float x = w.pos(bob).x;
		if (prev_x > 0 && x <= 0)
			crossings.push_back(i * dt - dt * x / (x - prev_x));
		prev_x = x;
	}
	ASSERT_GE(crossings.size(), 3u);
	float period = (crossings.back() - crossings.front()) / (crossings.size() - 1);
	float expect = 2 * Math_PI * std::sqrt(L / g);
	EXPECT_NEAR(period, expect, expect * 0.02f);
	EXPECT_NEAR(w.pos(bob).length(), L, L * 0.01f); // the pin holds the length
}

TEST_F(Physics2DAnalytic, DampedSpringSettlesAtItsRestLength) {
	Physics2DWorld w(0);
	RID a = w.body(PS::BODY_MODE_STATIC, w.circle(2), Vector2(0, 0));
	RID b = w.body(PS::BODY_MODE_RIGID, w.circle(2), Vector2(50, 0));
	RID j = w.ps->damped_spring_joint_create(Vector2(0, 0), Vector2(50, 0), a, b);
	EXPECT_FLOAT_EQ(w.ps->damped_string_joint_get_param(j, PS::DAMPED_STRING_REST_LENGTH), 50);
	w.ps->damped_string_joint_set_param(j, PS::DAMPED_STRING_REST_LENGTH, 80);
	w.steps(60 * 30);
	EXPECT_NEAR(w.pos(b).x, 80, 0.8f);
	EXPECT_NEAR(w.vel(b).length(), 0, 0.5f);
}

TEST_F(Physics2DContact, BoxFallsOntoTheFloorAndRests) {
	Physics2DWorld w(98);
	RID floor = w.body(PS::BODY_MODE_STATIC, w.rect(Vector2(500, 10)), Vector2(0, 100));
	RID box = w.body(PS::BODY_MODE_RIGID, w.rect(Vector2(10, 10)), Vector2(0, 0));
	w.ps->body_set_state(box, PS::BODY_STATE_CAN_SLEEP, true);
	w.steps(60 * 4);
	EXPECT_NEAR(w.pos(box).y, 80, 0.5f); // floor top at 90, box half height 10
	EXPECT_NEAR(w.pos(box).x, 0, 0.01f);
	EXPECT_NEAR(w.xform(box).get_rotation(), 0, 0.001f);
	EXPECT_TRUE(w.sleeping(box));
	EXPECT_EQ(w.pos(floor), Vector2(0, 100));
	EXPECT_TRUE(w.ps->check_invariants());
}

// A collision exception listed by either body of a pair lets them pass
// through each other; an exception for some other body changes nothing.
TEST_F(Physics2DContact, ExceptionOnEitherSideLetsABoxFallThrough) {
	enum Lister { NOBODY, BOX, FLOOR, BOX_OF_A_THIRD };
	const struct {
		Lister lister;
		bool falls_through;
	} cases[] = { { NOBODY, false }, { BOX, true }, { FLOOR, true }, { BOX_OF_A_THIRD, false } };
	for (const auto &c : cases) {
		Physics2DWorld w(98);
		RID floor = w.body(PS::BODY_MODE_STATIC, w.rect(Vector2(500, 10)), Vector2(0, 100));
		RID box = w.body(PS::BODY_MODE_RIGID, w.rect(Vector2(10, 10)), Vector2(0, 0));
		RID third = w.body(PS::BODY_MODE_STATIC, w.rect(Vector2(10, 10)), Vector2(300, -200));
		if (c.lister == BOX)
			w.ps->body_add_collision_exception(box, floor);
		else if (c.lister == FLOOR)
			w.ps->body_add_collision_exception(floor, box);
		else if (c.lister == BOX_OF_A_THIRD)
			w.ps->body_add_collision_exception(box, third);
		w.steps(120);
		if (c.falls_through)
			EXPECT_GT(w.pos(box).y, 150) << c.lister; // past the floor's bottom at 110
		else
			EXPECT_NEAR(w.pos(box).y, 80, 0.5f) << c.lister; // resting on the floor's top at 90
		EXPECT_TRUE(w.ps->check_invariants()) << c.lister;
	}
}

TEST_F(Physics2DContact, StackOfBoxesSettlesAndSleeps) {
	Physics2DWorld w(98);
	w.use_scene_profile();
	w.body(PS::BODY_MODE_STATIC, w.rect(Vector2(500, 10)), Vector2(0, 100));
	RID shape = w.rect(Vector2(10, 10));
	std::vector<RID> boxes;
	for (int i = 0; i < 6; i++) {
		boxes.push_back(w.body(PS::BODY_MODE_RIGID, shape, Vector2(0, 79 - i * 20.5f)));
		w.ps->body_set_state(boxes.back(), PS::BODY_STATE_CAN_SLEEP, true);
	}
	w.steps(60 * 8);
	for (int i = 0; i < 6; i++) {
		EXPECT_NEAR(w.pos(boxes[i]).x, 0, 0.5f) << i;
		EXPECT_NEAR(w.pos(boxes[i]).y, 80 - i * 20, 1.5f) << i;
		EXPECT_TRUE(w.sleeping(boxes[i])) << i;
	}
	EXPECT_EQ(w.ps->get_process_info(PS::INFO_ACTIVE_OBJECTS), 0);
	EXPECT_TRUE(w.ps->check_invariants());
}

// Friction between two bodies is the product of theirs: a box sliding on a
// floor (frictions 0.5 and 0.4) loses 0.2 g of speed a second, where the
// smaller of the two would take 0.4 g and the larger 0.5 g.
TEST_F(Physics2DContact, FrictionIsTheProductOfTheBodies) {
	Physics2DWorld w(98);
	RID floor = w.body(PS::BODY_MODE_STATIC, w.rect(Vector2(5000, 10)), Vector2(0, 100));
	RID box = w.body(PS::BODY_MODE_RIGID, w.rect(Vector2(10, 10)), Vector2(0, 80));
	w.ps->body_set_param(floor, PS::BODY_PARAM_FRICTION, 0.4f);
	w.ps->body_set_param(box, PS::BODY_PARAM_FRICTION, 0.5f);
	w.steps(30);
	w.ps->body_set_state(box, PS::BODY_STATE_LINEAR_VELOCITY, Vector2(100, 0));
	w.steps(30);
	EXPECT_NEAR(w.vel(box).x, 100 - 0.2f * 98 * 0.5f, 1.0f);
}

// The position correction of a contact takes the shapes' custom biases:
// their mean when both are set, the one that is set, else 0.3. With no
// gravity a box sunk 5 into a floor (0.01 allowed) rises by bias x 4.99 in
// the first step.
TEST_F(Physics2DContact, CustomBiasesAreAveraged) {
	struct Case {
		float box, floor, bias;
	} cases[] = { { 0, 0, 0.3f }, { 0.6f, 0, 0.6f }, { 0, 0.6f, 0.6f }, { 0.2f, 0.8f, 0.5f }, { 0.8f, 0.2f, 0.5f } };
	for (const Case &c : cases) {
		SCOPED_TRACE(testing::Message() << c.box << " " << c.floor);
		Physics2DWorld w(0);
		RID floor_shape = w.rect(Vector2(500, 10));
		RID box_shape = w.rect(Vector2(10, 10));
		w.ps->shape_set_custom_solver_bias(floor_shape, c.floor);
		w.ps->shape_set_custom_solver_bias(box_shape, c.box);
		w.body(PS::BODY_MODE_STATIC, floor_shape, Vector2(0, 100));
		RID box = w.body(PS::BODY_MODE_RIGID, box_shape, Vector2(0, 85));
		w.step();
		EXPECT_NEAR(85 - w.pos(box).y, c.bias * 4.99f, 0.1f);
	}
}

// A new contact point takes a kept one's slot and impulses only when it
// lies strictly closer than the recycle radius, in both bodies' frames. A
// box held level and slid along a floor by exactly the radius (1) each step,
// with gravity: its two new corner points are exactly 1 from the kept ones,
// so they are new contacts; the first takes the first slot and the second
// then replaces it, leaving one contact at one corner, and the box starts
// to turn. Were they recycled, both corners would hold it level.
TEST_F(Physics2DContact, ContactsAtTheRecycleRadiusAreNew) {
	Physics2DWorld w(98);
	w.use_scene_profile();
	w.ps->space_set_param(w.space, PS::SPACE_PARAM_CONTACT_MAX_ALLOWED_PENETRATION, 5); // no position correction
	w.body(PS::BODY_MODE_STATIC, w.rect(Vector2(500, 10)), Vector2(0, 100));
	RID box = w.body(PS::BODY_MODE_RIGID, w.rect(Vector2(10, 10)), Vector2(0, 81)); // 1 deep
	auto hold = [&](float p_x) {
		w.ps->body_set_state(box, PS::BODY_STATE_TRANSFORM, Matrix32(0, Vector2(p_x, 81)));
		w.ps->body_set_state(box, PS::BODY_STATE_LINEAR_VELOCITY, Vector2());
		w.ps->body_set_state(box, PS::BODY_STATE_ANGULAR_VELOCITY, 0.0f);
	};
	for (int i = 0; i < 10; i++) { // kept contacts with their impulses
		hold(0);
		w.step();
	}
	EXPECT_NEAR(float(w.ps->body_get_state(box, PS::BODY_STATE_ANGULAR_VELOCITY)), 0, 1e-3f);
	float turn = 0;
	for (int i = 1; i <= 3; i++) {
		hold(float(i));
		w.step();
		turn = MAX(turn, std::fabs(float(w.ps->body_get_state(box, PS::BODY_STATE_ANGULAR_VELOCITY))));
	}
	EXPECT_GT(turn, 0.05f);
	// Slid by less than the radius, the corners keep their slots. The box is
	// first lifted clear for a step, so that it keeps no contact of the
	// slide above (kept contacts stay while within the maximum separation).
	w.ps->body_set_state(box, PS::BODY_STATE_TRANSFORM, Matrix32(0, Vector2(3, 0)));
	w.step();
	hold(3);
	w.steps(10);
	turn = 0;
	for (int i = 1; i <= 3; i++) {
		hold(3 + i * 0.75f);
		w.step();
		turn = MAX(turn, std::fabs(float(w.ps->body_get_state(box, PS::BODY_STATE_ANGULAR_VELOCITY))));
	}
	EXPECT_LT(turn, 1e-3f);
}

TEST_F(Physics2DContact, CollisionPairsAndIslandsAreCounted) {
	Physics2DWorld w(0);
	w.body(PS::BODY_MODE_STATIC, w.rect(Vector2(500, 10)), Vector2(0, 100));
	RID a = w.body(PS::BODY_MODE_RIGID, w.rect(Vector2(10, 10)), Vector2(-100, 80));
	RID b = w.body(PS::BODY_MODE_RIGID, w.rect(Vector2(10, 10)), Vector2(100, 80));
	w.step();
	// Each box touches the floor but not the other: two pairs, two islands.
	EXPECT_EQ(w.ps->get_process_info(PS::INFO_COLLISION_PAIRS), 2);
	EXPECT_EQ(w.ps->get_process_info(PS::INFO_ISLAND_COUNT), 2);
	EXPECT_EQ(w.ps->get_process_info(PS::INFO_ACTIVE_OBJECTS), 2);
	// 3 names no counter but still fits the enumeration's bits.
	EXPECT_EQ(w.ps->get_process_info(PS::ProcessInfo(3)), 0);
	(void)a;
	(void)b;
}

// Two boxes side by side, their bounds overlapping but their faces 0.3
// apart, left alone for a while, then brought into touch in one of the ways
// a pair's placement or shapes can change between steps: the next step
// finds the contact. A pair whose boxes were found apart may skip the
// narrow phase while they have not moved enough to touch; every change
// here must count as enough.
TEST_F(Physics2DContact, BoxesLeftApartTouchTheStepTheyAreBroughtTogether) {
	struct Case {
		const char *name;
		std::function<void(Physics2DWorld &, RID, RID, RID)> change; // world, still box, moving box, its shape
	} cases[] = {
		{ "moved", [](Physics2DWorld &w, RID, RID b, RID) { w.ps->body_set_state(b, PS::BODY_STATE_TRANSFORM, Matrix32(0, Vector2(15.3f, 0))); } },
		{ "turned in place", [](Physics2DWorld &w, RID, RID b, RID) { w.ps->body_set_state(b, PS::BODY_STATE_TRANSFORM, Matrix32(0.3f, Vector2(16.3f, 0))); } },
		{ "shape grown", [](Physics2DWorld &w, RID, RID, RID s) { w.ps->shape_set_data(s, Vector2(9, 8)); } },
		{ "shape replaced", [](Physics2DWorld &w, RID, RID b, RID) { w.ps->body_set_shape(b, 0, w.rect(Vector2(9, 8))); } },
		{ "shape moved on its body", [](Physics2DWorld &w, RID, RID b, RID) { w.ps->body_set_shape_transform(b, 0, Matrix32(0, Vector2(-1, 0))); } },
		{ "the other body moved", [](Physics2DWorld &w, RID a, RID, RID) { w.ps->body_set_state(a, PS::BODY_STATE_TRANSFORM, Matrix32(0, Vector2(1, 0))); } },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		Physics2DWorld w(0);
		w.ps->space_set_debug_contacts(w.space, 16);
		RID still = w.body(PS::BODY_MODE_STATIC, w.rect(Vector2(8, 8)), Vector2());
		RID shape = w.rect(Vector2(8, 8));
		RID box = w.body(PS::BODY_MODE_RIGID, shape, Vector2(16.3f, 0));
		w.ps->body_set_state(box, PS::BODY_STATE_CAN_SLEEP, false);
		for (int i = 0; i < 10; i++) {
			w.step();
			ASSERT_EQ(w.ps->space_get_contact_count(w.space), 0) << "step " << i;
		}
		c.change(w, still, box, shape);
		w.step();
		EXPECT_GT(w.ps->space_get_contact_count(w.space), 0);
	}
}

// A box creeping towards a wall, 0.07 a step from 0.5 away: each step finds
// a contact exactly when the boxes overlapped where the step began.
TEST_F(Physics2DContact, BoxCreepingTowardsAWallTouchesTheStepItOverlaps) {
	Physics2DWorld w(0);
	w.ps->space_set_debug_contacts(w.space, 16);
	w.body(PS::BODY_MODE_STATIC, w.rect(Vector2(8, 8)), Vector2());
	RID box = w.body(PS::BODY_MODE_RIGID, w.rect(Vector2(8, 8)), Vector2(16.5f, 0));
	w.ps->body_set_state(box, PS::BODY_STATE_CAN_SLEEP, false);
	w.ps->body_set_state(box, PS::BODY_STATE_LINEAR_VELOCITY, Vector2(-0.07f * 60, 0));
	int touched = -1;
	for (int i = 0; i < 20 && touched < 0; i++) {
		const bool overlapping = w.pos(box).x < 16;
		w.step();
		const bool contact = w.ps->space_get_contact_count(w.space) > 0;
		ASSERT_EQ(contact, overlapping) << "step " << i << " from x " << w.pos(box).x;
		if (contact)
			touched = i;
	}
	EXPECT_EQ(touched, 8); // 16.5 - 8 x 0.07 = 15.94
}

// A step of 0 (a time scale of 0), a negative or a NaN one would divide by
// zero in the contact bias and the kinematic velocities: nothing happens.
TEST_F(Physics2DMends, StepOfZeroNegativeOrNaNDoesNothing) {
	Physics2DWorld w(98);
	w.body(PS::BODY_MODE_STATIC, w.rect(Vector2(500, 10)), Vector2(0, 100));
	RID box = w.body(PS::BODY_MODE_RIGID, w.rect(Vector2(10, 10)), Vector2(0, 85));
	RID k = w.body(PS::BODY_MODE_KINEMATIC, w.rect(Vector2(5, 5)), Vector2(200, 0));
	w.ps->body_set_state(k, PS::BODY_STATE_TRANSFORM, Matrix32(0, Vector2(210, 0)));
	w.steps(3);
	Matrix32 before = w.xform(box);
	uint64_t steps = w.ps->get_step_count();
	for (float dt : { 0.0f, -1.0f, float(NAN), float(INFINITY) })
		w.step(dt);
	EXPECT_EQ(w.ps->get_step_count(), steps);
	EXPECT_EQ(w.xform(box), before);
	EXPECT_TRUE(finite(w.vel(k)));
}

TEST_F(Physics2DMends, NonFiniteMassIsRefused) {
	Physics2DWorld w(98);
	RID b = w.body(PS::BODY_MODE_RIGID, w.circle(4), Vector2());
	// 1e-40: its inverse is infinite.
	for (float m : { 0.0f, -1.0f, float(NAN), float(INFINITY), 1e-40f }) {
		ErrorCapture errors;
		w.ps->body_set_param(b, PS::BODY_PARAM_MASS, m);
		EXPECT_EQ(errors.count(), 1u) << m;
		if (!(m > 0) && !std::isnan(m)) {
			EXPECT_EQ(errors.texts(), std::vector<std::string>{ "Condition ' p_value<=0 ' is true." }) << m;
		}
	}
	EXPECT_EQ(w.ps->body_get_param(b, PS::BODY_PARAM_MASS), 1.0f);
	w.steps(2);
	EXPECT_TRUE(finite(w.vel(b)));
}

// Momenta and forces past the float range: a heavy box's contact impulse
// (mass times speed, or times the speed its spin gives its corners), or
// gravity times a heavy mass or a huge gravity times an ordinary one. Each
// row's bodies keep finite velocities and places, whether their pairs are
// solved alone, in quads, in batches or beside a joint, and the static
// floor never moves.
TEST_F(Physics2DMends, MomentaPastTheFloatRangeKeepFiniteVelocities) {
	struct {
		const char *name;
		float mass;
		Vector2 velocity;
		float spin;
		int boxes;       // side by side on the floor
		bool heavy_base; // a rigid box of the same mass under the first instead of the floor alone
		bool pinned;     // a light box pinned to the first, which takes the joints' road
		float gravity;
	} cases[] = {
		{ "1e30 kg driven down at 1e10 px/s", 1e30f, Vector2(0, 1e10f), 0, 1, false, false, 98 },
		{ "1e35 kg driven down at 1e6 px/s", 1e35f, Vector2(0, 1e6f), 0, 1, false, false, 98 },
		{ "1e38 kg at rest", 1e38f, Vector2(), 0, 1, false, false, 98 },
		{ "1e30 kg spinning at 1e20 rad/s", 1e30f, Vector2(), 1e20f, 1, false, false, 98 },
		{ "1e10 kg driven down at 1e30 px/s", 1e10f, Vector2(0, 1e30f), 0, 1, false, false, 98 },
		{ "1 kg spinning at 3e38 rad/s", 1, Vector2(), 3e38f, 1, false, false, 98 },
		{ "1 kg under a gravity of 3e38, pinned to a box of 10 kg", 1, Vector2(), 0, 1, false, true, 3e38f },
		{ "1e30 kg onto a rigid box of 1e30 kg", 1e30f, Vector2(0, 1e10f), 0, 1, true, false, 98 },
		{ "three of 1e30 kg driven down at 1e10 px/s", 1e30f, Vector2(0, 1e10f), 0, 3, false, false, 98 },
		{ "eight of 1e30 kg driven down at 1e10 px/s", 1e30f, Vector2(0, 1e10f), 0, 8, false, false, 98 },
		{ "1e30 kg driven down at 1e10 px/s, pinned to a light box", 1e30f, Vector2(0, 1e10f), 0, 1, false, true, 98 },
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		Physics2DWorld w(c.gravity);
		RID floor = w.body(PS::BODY_MODE_STATIC, w.rect(Vector2(1000, 10)), Vector2(0, 10));
		std::vector<RID> bodies;
		if (c.heavy_base) {
			bodies.push_back(w.body(PS::BODY_MODE_RIGID, w.rect(Vector2(10, 10)), Vector2(0, -9.9f)));
			w.ps->body_set_param(bodies.back(), PS::BODY_PARAM_MASS, c.mass);
		}
		for (int i = 0; i < c.boxes; i++) {
			// Each box 0.5 px into what is under it.
			bodies.push_back(w.body(PS::BODY_MODE_RIGID, w.rect(Vector2(10, 10)), Vector2(i * 30.0f, c.heavy_base ? -29.5f : -9.5f)));
			w.ps->body_set_param(bodies.back(), PS::BODY_PARAM_MASS, c.mass);
			w.ps->body_set_state(bodies.back(), PS::BODY_STATE_LINEAR_VELOCITY, c.velocity);
			w.ps->body_set_state(bodies.back(), PS::BODY_STATE_ANGULAR_VELOCITY, c.spin);
		}
		if (c.pinned) {
			RID light = w.body(PS::BODY_MODE_RIGID, w.rect(Vector2(10, 10)), Vector2(0, -29.5f));
			w.ps->body_set_param(light, PS::BODY_PARAM_MASS, 10);
			w.ps->pin_joint_create(Vector2(0, -20), bodies[0], light);
			bodies.push_back(light);
		}
		ErrorCapture errors; // what the broad phase refuses to place
		w.steps(30);
		for (RID b : bodies) {
			const Matrix32 x = w.xform(b);
			EXPECT_TRUE(finite(w.vel(b)));
			EXPECT_TRUE(std::isfinite(float(w.ps->body_get_state(b, PS::BODY_STATE_ANGULAR_VELOCITY))));
			EXPECT_TRUE(finite(x.cols[0]) && finite(x.cols[1]) && finite(x.cols[2]));
		}
		EXPECT_EQ(w.vel(floor), Vector2());
		EXPECT_EQ(float(w.ps->body_get_state(floor, PS::BODY_STATE_ANGULAR_VELOCITY)), 0.0f);
		EXPECT_TRUE(w.ps->check_invariants());
	}
	// The heaviest boxes still rest on a floor, as a light one does.
	for (float mass : { 1e38f, 3e38f }) {
		SCOPED_TRACE(mass);
		Physics2DWorld w(98);
		w.body(PS::BODY_MODE_STATIC, w.rect(Vector2(1000, 10)), Vector2(0, 10));
		RID box = w.body(PS::BODY_MODE_RIGID, w.rect(Vector2(10, 10)), Vector2(0, -10));
		w.ps->body_set_param(box, PS::BODY_PARAM_MASS, mass);
		w.steps(120);
		EXPECT_NEAR(w.pos(box).y, -10, 0.1f);
		EXPECT_LT(w.vel(box).length(), 1.0f);
	}
}

namespace {

// A box on a static floor with a light box pinned to it, and a box hung
// from a static anchor by a pin and a spring: the bodies a value reaching
// one body or joint would spread to.
struct Physics2DJointedScene {
	Physics2DWorld w{ 98 };
	RID floor, box, partner, anchor, hung, pin, spring;

	Physics2DJointedScene() {
		floor = w.body(PS::BODY_MODE_STATIC, w.rect(Vector2(1000, 10)), Vector2(0, 10));
		box = w.body(PS::BODY_MODE_RIGID, w.rect(Vector2(10, 10)), Vector2(0, -9.5f));
		partner = w.body(PS::BODY_MODE_RIGID, w.rect(Vector2(10, 10)), Vector2(0, -29.5f));
		w.ps->pin_joint_create(Vector2(0, -20), box, partner);
		anchor = w.body(PS::BODY_MODE_STATIC, w.rect(Vector2(5, 5)), Vector2(300, -300));
		hung = w.body(PS::BODY_MODE_RIGID, w.rect(Vector2(5, 5)), Vector2(300, -280));
		pin = w.ps->pin_joint_create(Vector2(300, -290), hung, anchor);
		spring = w.ps->damped_spring_joint_create(Vector2(300, -300), Vector2(300, -280), anchor, hung);
		w.steps(2);
	}
	float spin(RID p_body) const { return w.ps->body_get_state(p_body, PS::BODY_STATE_ANGULAR_VELOCITY); }
	bool sound(RID p_body) const {
		const Matrix32 x = w.xform(p_body);
		return finite(w.vel(p_body)) && std::isfinite(spin(p_body)) && finite(x.cols[0]) && finite(x.cols[1]) && finite(x.cols[2]);
	}
	// Every body but p_except keeps finite velocities and places, and the
	// static ones stay at rest.
	void expect_sound(RID p_except = RID()) const {
		for (RID b : { floor, box, partner, anchor, hung }) {
			if (b != p_except) {
				EXPECT_TRUE(sound(b)) << "body " << b.get_id();
			}
		}
		for (RID b : { floor, anchor }) {
			EXPECT_EQ(w.vel(b), Vector2());
			EXPECT_EQ(spin(b), 0.0f);
		}
		EXPECT_TRUE(w.ps->check_invariants());
	}
	// What a refused call must leave as it was.
	std::vector<Variant> stored(RID p_body) const {
		std::vector<Variant> v = { w.xform(p_body), w.vel(p_body), spin(p_body), w.ps->body_get_applied_force(p_body), w.ps->body_get_applied_torque(p_body) };
		for (int p = PS::BODY_PARAM_BOUNCE; p <= PS::BODY_PARAM_ANGULAR_DAMP; p++)
			v.push_back(w.ps->body_get_param(p_body, PS::BodyParameter(p)));
		for (int p = PS::JOINT_PARAM_BIAS; p <= PS::JOINT_PARAM_MAX_FORCE; p++)
			v.push_back(w.ps->joint_get_param(pin, PS::JointParam(p)));
		for (int p = PS::DAMPED_STRING_REST_LENGTH; p <= PS::DAMPED_STRING_DAMPING; p++)
			v.push_back(w.ps->damped_string_joint_get_param(spring, PS::DampedStringParam(p)));
		return v;
	}
};

// Runs a function on the direct state of each body it is the callback of.
class Physics2DStateCall : public Object {
public:
	std::function<void(Physics2DDirectBodyState *)> fn;
	using Object::call;
	Variant call(const StringName &, const Variant **p_args, int, Variant::CallError &r_error) override {
		r_error.error = Variant::CallError::CALL_OK;
		Object *o = *p_args[0];
		fn(o->cast_to<Physics2DDirectBodyState>());
		return Variant();
	}
};

} // namespace

// A value that is not finite set on a body or a joint (a velocity, a
// transform, a parameter, a force, an impulse, an anchor), or an impulse
// that would take a velocity past the float range, is refused with its
// condition and the stored values kept: the step spread such a value
// through the body's joint to its partner, and from a joint on a static
// body to that body's velocity.
TEST_F(Physics2DMends, NonFiniteBodyAndJointValuesAreRefused) {
	using S = Physics2DJointedScene;
	static const float nan = NAN, inf = INFINITY;
	const char *velocity_door = "Condition ' !_sw2d_finite(velocity) || !std::isfinite(angular) ' is true.";
	const char *impulse_door = "Condition ' !_sw2d_finite(p_pos) || !_sw2d_finite(p_impulse) ' is true.";
	const char *param_door = "Condition ' !std::isfinite(p_value) ' is true.";
	const struct {
		const char *name;
		std::function<void(S &)> prepare; // before the stored values are taken
		std::function<void(S &)> call;
		const char *error;
	} cases[] = {
		{ "linear velocity NaN", nullptr, [](S &s) { s.w.ps->body_set_state(s.box, PS::BODY_STATE_LINEAR_VELOCITY, Vector2(nan, 0)); }, "Condition ' !_sw2d_finite(v) ' is true." },
		{ "linear velocity infinite", nullptr, [](S &s) { s.w.ps->body_set_state(s.box, PS::BODY_STATE_LINEAR_VELOCITY, Vector2(0, inf)); }, "Condition ' !_sw2d_finite(v) ' is true." },
		{ "angular velocity NaN", nullptr, [](S &s) { s.w.ps->body_set_state(s.box, PS::BODY_STATE_ANGULAR_VELOCITY, nan); }, "Condition ' !std::isfinite(w) ' is true." },
		{ "transform at NaN", nullptr, [](S &s) { s.w.ps->body_set_state(s.box, PS::BODY_STATE_TRANSFORM, Matrix32(0, Vector2(nan, 0))); }, "Condition ' !_sw2d_finite(value) ' is true." },
		{ "transform turned by infinity", nullptr, [](S &s) { s.w.ps->body_set_state(s.box, PS::BODY_STATE_TRANSFORM, Matrix32(inf, Vector2())); }, "Condition ' !_sw2d_finite(value) ' is true." },
		{ "static anchor moved to infinity", nullptr, [](S &s) { s.w.ps->body_set_state(s.anchor, PS::BODY_STATE_TRANSFORM, Matrix32(0, Vector2(inf, 0))); }, "Condition ' !_sw2d_finite(value) ' is true." },
		{ "friction NaN", nullptr, [](S &s) { s.w.ps->body_set_param(s.box, PS::BODY_PARAM_FRICTION, nan); }, param_door },
		{ "bounce infinite", nullptr, [](S &s) { s.w.ps->body_set_param(s.box, PS::BODY_PARAM_BOUNCE, inf); }, param_door },
		{ "gravity scale infinite", nullptr, [](S &s) { s.w.ps->body_set_param(s.box, PS::BODY_PARAM_GRAVITY_SCALE, -inf); }, param_door },
		{ "linear damping NaN", nullptr, [](S &s) { s.w.ps->body_set_param(s.box, PS::BODY_PARAM_LINEAR_DAMP, nan); }, param_door },
		{ "angular damping infinite", nullptr, [](S &s) { s.w.ps->body_set_param(s.box, PS::BODY_PARAM_ANGULAR_DAMP, inf); }, param_door },
		{ "applied force NaN", nullptr, [](S &s) { s.w.ps->body_set_applied_force(s.box, Vector2(nan, 0)); }, "Condition ' !_sw2d_finite(p_force) ' is true." },
		{ "applied torque infinite", nullptr, [](S &s) { s.w.ps->body_set_applied_torque(s.box, inf); }, "Condition ' !std::isfinite(p_torque) ' is true." },
		{ "impulse NaN", nullptr, [](S &s) { s.w.ps->body_apply_impulse(s.box, Vector2(), Vector2(0, nan)); }, impulse_door },
		{ "impulse at an infinite arm", nullptr, [](S &s) { s.w.ps->body_apply_impulse(s.box, Vector2(inf, 0), Vector2(1, 0)); }, impulse_door },
		{ "impulses of 1e38 summing past the float range",
		        [](S &s) {
			        for (int i = 0; i < 3; i++)
				        s.w.ps->body_apply_impulse(s.box, Vector2(), Vector2(1e38f, 0));
		        },
		        [](S &s) { s.w.ps->body_apply_impulse(s.box, Vector2(), Vector2(1e38f, 0)); }, velocity_door },
		{ "impulse of 1e20 at an arm of 1e20", nullptr, [](S &s) { s.w.ps->body_apply_impulse(s.box, Vector2(1e20f, 0), Vector2(0, 1e20f)); }, velocity_door },
		{ "axis velocity NaN", nullptr, [](S &s) { s.w.ps->body_set_axis_velocity(s.box, Vector2(nan, 0)); }, "Condition ' !_sw2d_finite(p_axis_velocity) ' is true." },
		{ "axis velocity past the float range",
		        [](S &s) { s.w.ps->body_set_state(s.box, PS::BODY_STATE_LINEAR_VELOCITY, Vector2(3e38f, -3e38f)); },
		        [](S &s) { s.w.ps->body_set_axis_velocity(s.box, Vector2(1e38f, 1e38f)); }, "Condition ' !_sw2d_finite(v) ' is true." },
		{ "pin bias NaN", nullptr, [](S &s) { s.w.ps->joint_set_param(s.pin, PS::JOINT_PARAM_BIAS, nan); }, param_door },
		{ "pin max bias infinite", nullptr, [](S &s) { s.w.ps->joint_set_param(s.pin, PS::JOINT_PARAM_MAX_BIAS, inf); }, param_door },
		{ "pin max force infinite", nullptr, [](S &s) { s.w.ps->joint_set_param(s.pin, PS::JOINT_PARAM_MAX_FORCE, -inf); }, param_door },
		{ "spring rest length NaN", nullptr, [](S &s) { s.w.ps->damped_string_joint_set_param(s.spring, PS::DAMPED_STRING_REST_LENGTH, nan); }, param_door },
		{ "spring stiffness infinite", nullptr, [](S &s) { s.w.ps->damped_string_joint_set_param(s.spring, PS::DAMPED_STRING_STIFFNESS, inf); }, param_door },
		{ "spring damping infinite", nullptr, [](S &s) { s.w.ps->damped_string_joint_set_param(s.spring, PS::DAMPED_STRING_DAMPING, -inf); }, param_door },
		{ "pin anchored at NaN", nullptr, [](S &s) { EXPECT_EQ(s.w.ps->pin_joint_create(Vector2(nan, 0), s.box, s.floor), RID()); }, "Condition ' !_sw2d_finite(p_pos) ' is true. returned: RID()" },
		{ "groove anchored at infinity", nullptr, [](S &s) { EXPECT_EQ(s.w.ps->groove_joint_create(Vector2(), Vector2(0, 10), Vector2(inf, 0), s.floor, s.box), RID()); },
		        "Condition ' !_sw2d_finite(p_a_groove1) || !_sw2d_finite(p_a_groove2) || !_sw2d_finite(p_b_anchor) ' is true. returned: RID()" },
		{ "spring anchored at NaN", nullptr, [](S &s) { EXPECT_EQ(s.w.ps->damped_spring_joint_create(Vector2(nan, 0), Vector2(), s.box, s.floor), RID()); },
		        "Condition ' !_sw2d_finite(p_anchor_a) || !_sw2d_finite(p_anchor_b) ' is true. returned: RID()" },
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		S s;
		if (c.prepare)
			c.prepare(s);
		const RID target = std::string(c.name).find("anchor moved") != std::string::npos ? s.anchor : s.box;
		const std::vector<Variant> before = s.stored(target);
		{
			ErrorCapture errors;
			c.call(s);
			EXPECT_EQ(errors.texts(), std::vector<std::string>{ c.error });
		}
		EXPECT_TRUE(s.stored(target) == before);
		s.w.steps(10);
		s.expect_sound();
	}
	// The same through the direct state a force-integration callback gets.
	const struct {
		const char *name;
		std::function<void(Physics2DDirectBodyState *)> call;
		const char *error;
	} direct[] = {
		{ "linear velocity NaN", [](Physics2DDirectBodyState *d) { d->set_linear_velocity(Vector2(nan, 1)); }, "Condition ' !_sw2d_finite(p_velocity) ' is true." },
		{ "angular velocity infinite", [](Physics2DDirectBodyState *d) { d->set_angular_velocity(-inf); }, "Condition ' !std::isfinite(p_velocity) ' is true." },
		{ "transform at NaN", [](Physics2DDirectBodyState *d) { d->set_transform(Matrix32(0, Vector2(0, nan))); }, "Condition ' !_sw2d_finite(value) ' is true." },
	};
	for (const auto &c : direct) {
		SCOPED_TRACE(c.name);
		S s;
		Physics2DStateCall *receiver = memnew(Physics2DStateCall);
		int calls = 0;
		receiver->fn = [&](Physics2DDirectBodyState *d) {
			if (calls++)
				return;
			const Matrix32 x = d->get_transform();
			const Vector2 v = d->get_linear_velocity();
			const float w = d->get_angular_velocity();
			ErrorCapture errors;
			c.call(d);
			EXPECT_EQ(errors.texts(), std::vector<std::string>{ c.error });
			EXPECT_EQ(d->get_transform(), x);
			EXPECT_EQ(d->get_linear_velocity(), v);
			EXPECT_EQ(d->get_angular_velocity(), w);
		};
		s.w.ps->body_set_force_integration_callback(s.box, receiver, "_integrate", Variant());
		s.w.steps(10);
		EXPECT_GT(calls, 0);
		s.expect_sound();
		s.w.ps->body_set_force_integration_callback(s.box, nullptr, StringName(), Variant());
		memdelete(receiver);
	}
}

// Finite values whose joint impulse is not finite: a gain huge enough, or a
// body whose own velocity, spin or place is at the float range. The joint
// then leaves both bodies as they were for that pass, so that only the body
// itself may be past the range; on main the joint made its partner's and a
// static anchor's velocity NaN.
TEST_F(Physics2DMends, JointImpulsesThatAreNotFiniteAreDropped) {
	using S = Physics2DJointedScene;
	const struct {
		const char *name;
		std::function<void(S &, RID)> call;
	} cases[] = {
		{ "a pin to the floor with a bias of 1e38", [](S &s, RID b) { s.w.ps->joint_set_param(s.w.ps->pin_joint_create(s.w.pos(b), b, s.floor), PS::JOINT_PARAM_BIAS, 1e38f); } },
		{ "a spring to the floor of stiffness 1e38", [](S &s, RID b) { s.w.ps->damped_string_joint_set_param(s.w.ps->damped_spring_joint_create(s.w.pos(b), Vector2(0, 50), b, s.floor), PS::DAMPED_STRING_STIFFNESS, 1e38f); } },
		{ "a groove on the floor, the body at 3e38 px/s",
		        [](S &s, RID b) {
			        s.w.ps->groove_joint_create(Vector2(-100, 0), Vector2(100, 0), s.w.pos(b), s.floor, b);
			        s.w.ps->body_set_state(b, PS::BODY_STATE_LINEAR_VELOCITY, Vector2(0, -3e38f));
		        } },
		{ "moving at 3e38 px/s", [](S &s, RID b) { s.w.ps->body_set_state(b, PS::BODY_STATE_LINEAR_VELOCITY, Vector2(3e38f, 0)); } },
		{ "spinning at 3e38 rad/s", [](S &s, RID b) { s.w.ps->body_set_state(b, PS::BODY_STATE_ANGULAR_VELOCITY, 3e38f); } },
		{ "placed at 3e38 px", [](S &s, RID b) { s.w.ps->body_set_state(b, PS::BODY_STATE_TRANSFORM, Matrix32(0, Vector2(3e38f, 0))); } },
		{ "a force of 3e38 on 1e-30 kg",
		        [](S &s, RID b) {
			        s.w.ps->body_set_param(b, PS::BODY_PARAM_MASS, 1e-30f);
			        s.w.ps->body_set_applied_force(b, Vector2(3e38f, 0));
		        } },
		{ "a torque of 3e38 on 1e-30 kg", [](S &s, RID b) {
			 s.w.ps->body_set_param(b, PS::BODY_PARAM_MASS, 1e-30f);
			 s.w.ps->body_set_applied_torque(b, 3e38f);
		 } },
		{ "a gravity scale of 3e38", [](S &s, RID b) { s.w.ps->body_set_param(b, PS::BODY_PARAM_GRAVITY_SCALE, 3e38f); } },
	};
	for (const auto &c : cases) {
		for (RID S::*target : { &S::box, &S::hung }) {
			SCOPED_TRACE(std::string(c.name) + (target == &S::box ? ", the box pinned to a light one" : ", the box hung from a static anchor"));
			S s;
			ErrorCapture errors; // what the broad phase refuses to place
			c.call(s, s.*target);
			s.w.steps(10);
			s.expect_sound(s.*target);
		}
	}
}

// An area's or a space's parameter that is not finite would reach every
// body inside (a NaN gravity leaves each of them hanging with a NaN
// velocity): each is refused and the stored value kept, through the area's
// handle and through the space's (its own area).
TEST_F(Physics2DMends, AreaAndSpaceParametersThatAreNotFiniteAreRefused) {
	Physics2DWorld w(98);
	RID area = w.ps->area_create();
	w.ps->area_add_shape(area, w.rect(Vector2(50, 50)), Matrix32());
	w.ps->area_set_param(area, PS::AREA_PARAM_GRAVITY, 196.0f);
	w.ps->area_set_param(area, PS::AREA_PARAM_GRAVITY_VECTOR, Vector2(0, 1));
	w.ps->area_set_param(area, PS::AREA_PARAM_LINEAR_DAMP, 0.0f);
	w.ps->area_set_space_override_mode(area, PS::AREA_SPACE_OVERRIDE_COMBINE);
	w.ps->area_set_space(area, w.space);
	RID inside = w.body(PS::BODY_MODE_RIGID, w.circle(4), Vector2());
	RID outside = w.body(PS::BODY_MODE_RIGID, w.circle(4), Vector2(500, 0));
	const PS::AreaParameter params[] = { PS::AREA_PARAM_GRAVITY, PS::AREA_PARAM_GRAVITY_VECTOR, PS::AREA_PARAM_GRAVITY_DISTANCE_SCALE,
		                                 PS::AREA_PARAM_GRAVITY_POINT_ATTENUATION, PS::AREA_PARAM_LINEAR_DAMP, PS::AREA_PARAM_ANGULAR_DAMP, PS::AREA_PARAM_PRIORITY };
	for (RID target : { area, w.space }) {
		for (PS::AreaParameter param : params) {
			Variant before = w.ps->area_get_param(target, param);
			std::vector<Variant> bad = { NAN, INFINITY, -INFINITY };
			if (param == PS::AREA_PARAM_GRAVITY_VECTOR)
				bad = { Vector2(NAN, 0), Vector2(0, INFINITY), Vector2(-INFINITY, 1) };
			for (const Variant &v : bad) {
				ErrorCapture errors;
				w.ps->area_set_param(target, param, v);
				EXPECT_EQ(errors.count(), 1u) << param;
				EXPECT_TRUE(w.ps->area_get_param(target, param) == before) << param;
			}
		}
	}
	{
		ErrorCapture errors;
		w.ps->area_set_param(area, PS::AREA_PARAM_GRAVITY, NAN);
		w.ps->area_set_param(w.space, PS::AREA_PARAM_GRAVITY_VECTOR, Vector2(0, NAN));
		EXPECT_EQ(errors.texts(), std::vector<std::string>({ "Condition ' !std::isfinite(real_t(p_value)) ' is true.", "Condition ' !_sw2d_finite(Vector2(p_value)) ' is true." }));
	}
	const PS::SpaceParameter space_params[] = { PS::SPACE_PARAM_CONTACT_RECYCLE_RADIUS, PS::SPACE_PARAM_CONTACT_MAX_SEPARATION,
		                                        PS::SPACE_PARAM_CONTACT_MAX_ALLOWED_PENETRATION, PS::SPACE_PARAM_BODY_LINEAR_VELOCITY_SLEEP_THRESHOLD,
		                                        PS::SPACE_PARAM_BODY_ANGULAR_VELOCITY_SLEEP_THRESHOLD, PS::SPACE_PARAM_BODY_TIME_TO_SLEEP,
		                                        PS::SPACE_PARAM_CONSTRAINT_DEFAULT_BIAS };
	for (PS::SpaceParameter param : space_params) {
		float before = w.ps->space_get_param(w.space, param);
		ErrorCapture errors;
		w.ps->space_set_param(w.space, param, NAN);
		w.ps->space_set_param(w.space, param, -INFINITY);
		EXPECT_EQ(errors.count(), 2u) << param;
		EXPECT_EQ(w.ps->space_get_param(w.space, param), before) << param;
	}
	// Both bodies still fall (v after n steps of dt: g n dt): the one inside
	// the combining area at 98 + 196 px/s^2 from the second step (the first
	// step's pass makes the area pair), the other at 98.
	w.steps(6);
	EXPECT_NEAR(w.vel(inside).y, (98.0f * 6 + 196.0f * 5) / 60, 1e-3f);
	EXPECT_NEAR(w.vel(outside).y, 98.0f * 6 / 60, 1e-3f);
}

// A spring between two bodies without inverse mass has k = 0: its mass is
// 0, not infinity times 0 (NaN velocities that contacts would spread).
TEST_F(Physics2DMends, SpringBetweenBodiesWithoutInverseMassStaysFinite) {
	Physics2DWorld w(0);
	RID a = w.body(PS::BODY_MODE_KINEMATIC, w.circle(4), Vector2(0, 0));
	RID b = w.body(PS::BODY_MODE_KINEMATIC, w.circle(4), Vector2(50, 0));
	w.ps->body_set_state(b, PS::BODY_STATE_TRANSFORM, Matrix32(0, Vector2(60, 0)));
	RID c = w.body(PS::BODY_MODE_RIGID, w.circle(4), Vector2(66, 0)); // touches b
	w.ps->damped_spring_joint_create(Vector2(0, 0), Vector2(50, 0), a, b);
	w.steps(3);
	EXPECT_TRUE(finite(w.vel(a)));
	EXPECT_TRUE(finite(w.vel(b)));
	EXPECT_TRUE(finite(w.vel(c)));
	EXPECT_TRUE(finite(w.pos(c)));
}

// A groove whose two ends coincide has no axis (0/0): it holds the anchor
// at that point, as a pin would.
TEST_F(Physics2DMends, GrooveOfZeroLengthActsAsAPin) {
	Physics2DWorld w(98);
	RID a = w.body(PS::BODY_MODE_STATIC, w.circle(4), Vector2(0, 0));
	RID b = w.body(PS::BODY_MODE_RIGID, w.circle(4), Vector2(0, 20));
	w.ps->groove_joint_create(Vector2(0, 20), Vector2(0, 20), Vector2(0, 20), a, b);
	w.steps(120);
	EXPECT_TRUE(finite(w.pos(b)));
	EXPECT_NEAR(w.pos(b).y, 20, 2.0f); // would fall freely without the hold (about 700 px)
}

// Removing a static body's first shape used to leave the later ones out of
// the broad phase until the body moved again: a box resting on the second
// shape fell through it.
TEST_F(Physics2DMends, RemovingAShapeKeepsTheLaterOnesColliding) {
	Physics2DWorld w(98);
	w.use_scene_profile();
	RID floor = w.body(PS::BODY_MODE_STATIC, w.circle(5), Vector2(0, 100));
	w.ps->body_set_shape_transform(floor, 0, Matrix32(0, Vector2(-400, 0)));
	w.ps->body_add_shape(floor, w.rect(Vector2(500, 10)), Matrix32());
	RID box = w.body(PS::BODY_MODE_RIGID, w.rect(Vector2(10, 10)), Vector2(0, 79));
	w.steps(30);
	w.ps->body_remove_shape(floor, 0);
	w.steps(120);
	EXPECT_NEAR(w.pos(box).y, 80, 1.0f);
}

// The hash grid, counting the elements made, moved and removed.
class CountingBroadPhase2D : public BroadPhase2DHashGrid {
public:
	static int creates, moves, removes;
	static void reset() { creates = moves = removes = 0; }
	static CountingBroadPhase2D *last;
	static BroadPhase2DSW *make() { return last = memnew(CountingBroadPhase2D); }

	ID create(CollisionObject2DSW *p_object, int p_subindex) override {
		creates++;
		return BroadPhase2DHashGrid::create(p_object, p_subindex);
	}
	void move(ID p_id, const Rect2 &p_aabb) override {
		if (!removing) // the grid empties an element's cells on removal
			moves++;
		BroadPhase2DHashGrid::move(p_id, p_aabb);
	}
	void remove(ID p_id) override {
		removes++;
		removing = true;
		BroadPhase2DHashGrid::remove(p_id);
		removing = false;
	}

private:
	bool removing = false;
};
int CountingBroadPhase2D::creates = 0;
int CountingBroadPhase2D::moves = 0;
int CountingBroadPhase2D::removes = 0;
CountingBroadPhase2D *CountingBroadPhase2D::last = nullptr;

// Clearing, freeing or dropping a shape from an object with many entries
// takes each element out once: nothing is re-registered or moved on the way,
// no pair is left, and the shapes forget the object.
TEST_F(Physics2DMends, ClearingManyShapesRemovesEachElementOnce) {
	constexpr int N = 1000;
	Physics2DWorld w(0);
	BroadPhase2DSW::CreateFunction saved = BroadPhase2DSW::create_func;
	BroadPhase2DSW::create_func = CountingBroadPhase2D::make;
	RID space = w.ps->space_create();
	BroadPhase2DSW::create_func = saved;
	CountingBroadPhase2D *grid = CountingBroadPhase2D::last;
	ASSERT_NE(grid, nullptr);

	RID circle = w.circle(4);
	RID other = w.circle(2);
	RID sensor = w.ps->area_create();
	w.ps->area_add_shape(sensor, w.rect(Vector2(50, 50)), Matrix32());
	w.ps->area_set_monitorable(sensor, true);
	w.ps->area_set_space(sensor, space);
	auto filled = [&](RID p_object, bool p_area) {
		// Filled outside the space: each addition updates every entry.
		if (p_area)
			w.ps->area_set_space(p_object, RID());
		else
			w.ps->body_set_space(p_object, RID());
		for (int i = 0; i < N; i++) {
			RID s = i % 2 ? circle : other;
			Matrix32 at(0, Vector2(i % 10, i / 100));
			if (p_area)
				w.ps->area_add_shape(p_object, s, at);
			else
				w.ps->body_add_shape(p_object, s, at);
		}
		if (p_area)
			w.ps->area_set_space(p_object, space);
		else
			w.ps->body_set_space(p_object, space);
		EXPECT_EQ(grid->get_pair_count(), N); // each entry meets the sensor
		CountingBroadPhase2D::reset();
		return p_object;
	};
	auto expect_only_removes = [&](const char *p_what) {
		SCOPED_TRACE(p_what);
		EXPECT_EQ(CountingBroadPhase2D::creates, 0);
		EXPECT_EQ(CountingBroadPhase2D::moves, 0);
		EXPECT_EQ(CountingBroadPhase2D::removes, N);
		EXPECT_EQ(grid->get_pair_count(), 0);
		EXPECT_TRUE(grid->check_invariants());
	};

	RID body = filled(w.ps->body_create(PS::BODY_MODE_RIGID, false), false);
	w.ps->body_clear_shapes(body);
	expect_only_removes("body_clear_shapes");
	EXPECT_EQ(w.ps->body_get_shape_count(body), 0);

	RID area = filled(w.ps->area_create(), true);
	w.ps->area_clear_shapes(area);
	expect_only_removes("area_clear_shapes");
	EXPECT_EQ(w.ps->area_get_shape_count(area), 0);

	// Freeing takes the elements out on leaving the space, then the entries.
	w.ps->free(filled(body, false));
	expect_only_removes("free body");
	w.ps->free(filled(area, true));
	expect_only_removes("free area");

	// Freeing a shape drops its half of the entries in one pass; the rest
	// close up and come back once each under their new indices.
	body = filled(w.ps->body_create(PS::BODY_MODE_RIGID, false), false);
	w.ps->free(other);
	EXPECT_EQ(CountingBroadPhase2D::removes, N);
	EXPECT_EQ(CountingBroadPhase2D::creates, N / 2);
	EXPECT_EQ(CountingBroadPhase2D::moves, N / 2);
	ASSERT_EQ(w.ps->body_get_shape_count(body), N / 2);
	for (int i = 0; i < N / 2; i++)
		EXPECT_EQ(w.ps->body_get_shape_transform(body, i).get_origin(), Vector2((2 * i + 1) % 10, (2 * i + 1) / 100)) << i;
	w.ps->free(body);

	// No object holds the shapes any more: freeing them touches nothing.
	w.ps->free(circle);
	w.ps->free(sensor);
	w.ps->free(space);
}

// A state kept past its callback answers neutral values with an error
// instead of reading a body that may be gone.
TEST_F(Physics2DMends, DirectStateKeptPastItsCallbackIsNeutral) {
	class Keeper : public Object {
	public:
		Physics2DDirectBodyState *kept = nullptr;
		Vector2 seen;
		using Object::call;
		Variant call(const StringName &, const Variant **p_args, int, Variant::CallError &r_error) override {
			r_error.error = Variant::CallError::CALL_OK;
			Object *o = *p_args[0];
			kept = o->cast_to<Physics2DDirectBodyState>();
			seen = kept->get_linear_velocity();
			kept->set_linear_velocity(Vector2(5, 0)); // no wake, takes effect
			return Variant();
		}
	};
	Physics2DWorld w(98);
	Keeper *keeper = memnew(Keeper);
	RID b = w.body(PS::BODY_MODE_RIGID, w.circle(4), Vector2());
	w.ps->body_set_force_integration_callback(b, keeper, "_integrate", Variant());
	w.steps(2);
	ASSERT_NE(keeper->kept, nullptr);
	EXPECT_NEAR(keeper->seen.y, 98.0f / 60, 1e-4);
	EXPECT_FLOAT_EQ(w.vel(b).x, 5);
	w.ps->free(b);
	{
		ErrorCapture errors;
		EXPECT_EQ(keeper->kept->get_linear_velocity(), Vector2());
		EXPECT_EQ(keeper->kept->get_contact_count(), 0);
		EXPECT_EQ(errors.count(), 2u);
	}
	memdelete(keeper);
}

// An island of a few thousand bodies on a thread with the physics thread's
// 256 KiB stack: building islands by recursion would overflow it.
TEST_F(Physics2DMends, LongIslandsNeedNoDeepStack) {
	struct Run {
		static void *go(void *p_world) {
			static_cast<Physics2DWorld *>(p_world)->steps(2);
			return nullptr;
		}
	};
	Physics2DWorld w(0);
	RID shape = w.circle(2);
	RID prev = w.body(PS::BODY_MODE_RIGID, shape, Vector2());
	for (int i = 1; i < 4000; i++) {
		RID b = w.body(PS::BODY_MODE_RIGID, shape, Vector2(i * 10.0f, 0));
		w.ps->pin_joint_create(Vector2(i * 10.0f - 5, 0), prev, b);
		prev = b;
	}
	pthread_attr_t attr;
	pthread_attr_init(&attr);
	pthread_attr_setstacksize(&attr, 262144);
	pthread_t thread;
	ASSERT_EQ(pthread_create(&thread, &attr, Run::go, &w), 0);
	pthread_join(thread, nullptr);
	pthread_attr_destroy(&attr);
	EXPECT_EQ(w.ps->get_process_info(PS::INFO_ISLAND_COUNT), 1);
	EXPECT_EQ(w.ps->get_process_info(PS::INFO_ACTIVE_OBJECTS), 4000);
}

// Any thread model other than 0 and 1 runs the server on a thread of its
// own, so its direct state answers only between sync and end_sync; with
// the server on the main thread it answers between steps. In every model a
// state kept past its window refuses each query as space_get_direct_state
// refuses to hand it out, and nothing answers while the space is stepped.
TEST_F(Physics2DMends, EveryThreadedModelGuardsTheDirectState) {
	Physics2DScopedGlobals globals;
	for (int model : { 0, 1, 2, 3, -1 }) {
		SCOPED_TRACE(model);
		Globals::get_singleton()->set("physics_2d/thread_model", model);
		const bool threaded = model != 0 && model != 1;
		Physics2DWorld w(0);
		EXPECT_EQ(w.ps->is_threaded(), threaded);
		RID box = w.body(PS::BODY_MODE_STATIC, w.rect(Vector2(10, 10)), Vector2());
		RID query_shape = w.circle(1);

		// Each query through the state, and whether it met the box.
		auto queries = [&](Physics2DDirectSpaceStateSW *p_state) {
			std::vector<bool> met;
			Physics2DDirectSpaceState::ShapeResult shapes[4];
			met.push_back(p_state->intersect_point(Vector2(1, 1), shapes, 4) == 1);
			Physics2DDirectSpaceState::RayResult ray;
			met.push_back(p_state->intersect_ray(Vector2(-50, 0), Vector2(50, 0), ray));
			met.push_back(p_state->intersect_shape(query_shape, Matrix32(), Vector2(), 0, shapes, 4) == 1);
			float safe = 1, unsafe = 1;
			met.push_back(p_state->cast_motion(query_shape, Matrix32(0, Vector2(-50, 0)), Vector2(100, 0), 0, safe, unsafe) && safe < 1);
			Vector2 points[8];
			int count = 0;
			met.push_back(p_state->collide_shape(query_shape, Matrix32(), Vector2(), 0, points, 4, count));
			Physics2DDirectSpaceState::ShapeRestInfo rest;
			met.push_back(p_state->rest_info(query_shape, Matrix32(0, Vector2(10.5f, 0)), Vector2(), 0, &rest));
			return met;
		};
		const std::vector<bool> all(6, true), none(6, false);

		w.ps->sync();
		Physics2DDirectSpaceStateSW *state = w.ps->space_get_direct_state(w.space)->cast_to<Physics2DDirectSpaceStateSW>();
		ASSERT_NE(state, nullptr);
		EXPECT_EQ(queries(state), all);
		w.ps->end_sync();
		{
			ErrorCapture errors;
			EXPECT_EQ(w.ps->space_get_direct_state(w.space) == nullptr, threaded);
			EXPECT_EQ(queries(state), threaded ? none : all); // the state kept past the window
			EXPECT_EQ(errors.count(), threaded ? 7u : 0u);
		}
		w.ps->step(1.0f / 60);
		w.ps->sync();
		EXPECT_EQ(queries(state), all);
		Space2DSW *space = state->space;
		space->lock(); // as the step holds it
		{
			ErrorCapture errors;
			EXPECT_EQ(w.ps->space_get_direct_state(w.space), nullptr);
			EXPECT_EQ(queries(state), none);
			ASSERT_EQ(errors.count(), 7u);
			EXPECT_EQ(errors.texts()[2], "Condition ' space->locked ' is true. returned: false");
		}
		space->unlock();
		w.ps->end_sync();
		(void)box;
	}
	Globals::get_singleton()->set("physics_2d/thread_model", 1);
}

TEST_F(Physics2DMends, HugeCountsAreCapped) {
	Physics2DWorld w(98);
	RID b = w.body(PS::BODY_MODE_RIGID, w.circle(4), Vector2());
	{
		ErrorCapture errors;
		w.ps->body_set_max_contacts_reported(b, 1 << 30);
		w.ps->space_set_debug_contacts(w.space, 1 << 30);
		EXPECT_EQ(errors.count(), 2u);
	}
	EXPECT_EQ(w.ps->body_get_max_contacts_reported(b), 0);
	EXPECT_EQ(w.ps->space_get_contacts(w.space).size(), Space2DSW::MAX_DEBUG_CONTACTS);
}

TEST_F(Physics2DContact, KinematicPusherMovesABoxAlongTheFloor) {
	Physics2DWorld w(98, 0.1f, 1);
	w.use_scene_profile();
	w.body(PS::BODY_MODE_STATIC, w.rect(Vector2(1000, 10)), Vector2(0, 100));
	RID box = w.body(PS::BODY_MODE_RIGID, w.rect(Vector2(10, 10)), Vector2(0, 80));
	RID pusher = w.body(PS::BODY_MODE_KINEMATIC, w.rect(Vector2(5, 20)), Vector2(-40, 70));
	w.steps(30);
	for (int i = 1; i <= 120; i++) {
		w.ps->body_set_state(pusher, PS::BODY_STATE_TRANSFORM, Matrix32(0, Vector2(-40 + i * 1.0f, 70)));
		w.step();
	}
	// The pusher's face ends at x = 85; the box (half width 10) stays ahead of it.
	EXPECT_GT(w.pos(box).x, 85 + 10 - 1.0f);
	EXPECT_NEAR(w.pos(box).y, 80, 1.0f);
	EXPECT_NEAR(w.vel(pusher).x, 60, 1e-3); // 1 px per step of 1/60 s
	EXPECT_TRUE(w.ps->check_invariants());
}

class Physics2DOperations : public ObjectTest {};

TEST_F(Physics2DOperations, BodyOperationsWakeAndStore) {
	Physics2DWorld w(0);
	RID b = w.body(PS::BODY_MODE_RIGID, w.circle(4), Vector2());
	w.ps->body_set_param(b, PS::BODY_PARAM_MASS, 2);
	w.step(); // mass properties are brought up to date at the start of a step
	w.ps->body_set_state(b, PS::BODY_STATE_SLEEPING, true);
	w.ps->body_apply_impulse(b, Vector2(), Vector2(2, 0));
	EXPECT_EQ(w.vel(b), Vector2(1, 0));
	EXPECT_FALSE(w.sleeping(b));
	w.ps->body_set_state(b, PS::BODY_STATE_LINEAR_VELOCITY, Vector2(3, -2));
	w.ps->body_set_axis_velocity(b, Vector2(0, 5));
	EXPECT_EQ(w.vel(b), Vector2(3, 5));
	// Axes whose squared length is past the float range, or below it,
	// replace the velocity along them all the same.
	const struct {
		Vector2 velocity, axis, expected;
	} axes[] = {
		{ Vector2(3, -4e19f), Vector2(0, 2e19f), Vector2(3, 2e19f) },
		{ Vector2(-5e19f, 7), Vector2(2e19f, 0), Vector2(2e19f, 7) },
		{ Vector2(3, -2), Vector2(0, 1e-23f), Vector2(3, 1e-23f) },
	};
	for (const auto &c : axes) {
		w.ps->body_set_state(b, PS::BODY_STATE_LINEAR_VELOCITY, c.velocity);
		w.ps->body_set_axis_velocity(b, c.axis);
		EXPECT_EQ(w.vel(b), c.expected) << c.axis.x << ", " << c.axis.y;
	}
	RID other = w.ps->body_create(PS::BODY_MODE_RIGID, false);
	w.ps->body_add_collision_exception(b, other);
	w.ps->body_add_collision_exception(b, other);
	List<RID> exceptions;
	w.ps->body_get_collision_exceptions(b, &exceptions);
	EXPECT_EQ(exceptions.size(), 1);
	w.ps->body_set_contacts_reported_depth_treshold(b, 5);
	EXPECT_EQ(w.ps->body_get_contacts_reported_depth_treshold(b), 0);
	w.ps->body_set_one_way_collision_direction(b, Vector2(0, 1));
	EXPECT_EQ(w.ps->body_get_one_way_collision_direction(b), Vector2(0, 1));
	// A static body does not wake; a body in no space stores the force only.
	RID s = w.body(PS::BODY_MODE_STATIC, w.circle(4), Vector2(100, 0));
	w.ps->body_apply_impulse(s, Vector2(), Vector2(1, 0));
	EXPECT_EQ(w.vel(s), Vector2());
	w.ps->body_set_applied_force(other, Vector2(1, 1));
	EXPECT_EQ(w.ps->body_get_applied_force(other), Vector2(1, 1));
	// A kinematic body that reports contacts is stepped.
	RID k = w.body(PS::BODY_MODE_KINEMATIC, w.circle(4), Vector2(200, 0));
	w.ps->body_set_max_contacts_reported(k, 4);
	EXPECT_EQ(w.ps->body_get_max_contacts_reported(k), 4);
	EXPECT_FALSE(w.sleeping(k));
	{
		ErrorCapture errors;
		EXPECT_EQ(w.ps->body_get_shape(b, 1), RID());
		EXPECT_EQ(w.ps->body_get_shape_count(RID()), -1);
		EXPECT_EQ(w.ps->body_get_mode(w.space), PS::BODY_MODE_STATIC); // a space is not a body
		EXPECT_EQ(errors.count(), 3u);
	}
	w.ps->free(other);
}

TEST_F(Physics2DOperations, JointsAndTheirParameters) {
	Physics2DWorld w(0);
	RID a = w.body(PS::BODY_MODE_RIGID, w.circle(4), Vector2());
	RID b = w.body(PS::BODY_MODE_RIGID, w.circle(4), Vector2(100, 0));
	RID pin = w.ps->pin_joint_create(Vector2(50, 0), a, RID());
	RID groove = w.ps->groove_joint_create(Vector2(0, 0), Vector2(0, 50), Vector2(100, 0), a, b);
	RID spring = w.ps->damped_spring_joint_create(Vector2(0, 0), Vector2(100, 0), a, b);
	EXPECT_EQ(w.ps->joint_get_type(pin), PS::JOINT_PIN);
	EXPECT_EQ(w.ps->joint_get_type(groove), PS::JOINT_GROOVE);
	EXPECT_EQ(w.ps->joint_get_type(spring), PS::JOINT_DAMPED_SPRING);
	EXPECT_FLOAT_EQ(w.ps->damped_string_joint_get_param(spring, PS::DAMPED_STRING_REST_LENGTH), 100);
	EXPECT_FLOAT_EQ(w.ps->damped_string_joint_get_param(spring, PS::DAMPED_STRING_STIFFNESS), 20);
	EXPECT_FLOAT_EQ(w.ps->damped_string_joint_get_param(spring, PS::DAMPED_STRING_DAMPING), 1.5f);
	EXPECT_FLOAT_EQ(w.ps->joint_get_param(pin, PS::JOINT_PARAM_MAX_FORCE), 3.40282e+38f);
	w.ps->joint_set_param(pin, PS::JOINT_PARAM_BIAS, 0.5f);
	EXPECT_FLOAT_EQ(w.ps->joint_get_param(pin, PS::JOINT_PARAM_BIAS), 0.5f);
	EXPECT_EQ(w.ps->joint_get_param(pin, PS::JointParam(3)), 0);
	{
		ErrorCapture errors;
		w.ps->damped_string_joint_set_param(pin, PS::DAMPED_STRING_STIFFNESS, 1);
		EXPECT_EQ(w.ps->damped_string_joint_get_param(groove, PS::DAMPED_STRING_STIFFNESS), 0);
		EXPECT_EQ(errors.texts(), std::vector<std::string>({ "Condition ' j->get_type()!=JOINT_DAMPED_SPRING ' is true.", "Condition ' j->get_type()!=JOINT_DAMPED_SPRING ' is true. returned: 0" }));
		errors.clear();
		EXPECT_EQ(w.ps->groove_joint_create(Vector2(), Vector2(), Vector2(), a, RID()), RID());
		EXPECT_EQ(errors.count(), 1u);
	}
	w.steps(10);
	w.ps->free(pin);
	w.ps->free(spring);
	// A freed joint: the table's lookup failure, then the operation's own
	// report, ending with the value returned.
	const std::pair<std::function<void()>, const char *> gone[] = {
		{ [&] { EXPECT_EQ(w.ps->joint_get_param(pin, PS::JOINT_PARAM_BIAS), -1); }, "Condition ' !joint ' is true. returned: -1" },
		{ [&] { w.ps->joint_set_param(pin, PS::JOINT_PARAM_BIAS, 1); }, "Condition ' !joint ' is true." },
		{ [&] { EXPECT_EQ(w.ps->damped_string_joint_get_param(spring, PS::DAMPED_STRING_DAMPING), 0); }, "Condition ' !j ' is true. returned: 0" },
		{ [&] { w.ps->damped_string_joint_set_param(spring, PS::DAMPED_STRING_DAMPING, 1); }, "Condition ' !j ' is true." },
		{ [&] { EXPECT_EQ(w.ps->joint_get_type(pin), PS::JOINT_PIN); }, "Condition ' !joint ' is true. returned: JOINT_PIN" },
	};
	for (const auto &g : gone) {
		ErrorCapture errors;
		g.first();
		ASSERT_FALSE(errors.texts().empty());
		EXPECT_EQ(errors.texts().back(), g.second);
	}
}

TEST_F(Physics2DOperations, SpacesAreasAndShapesByHandle) {
	Physics2DWorld w(0);
	EXPECT_EQ(w.ps->space_get_param(w.space, PS::SPACE_PARAM_BODY_ANGULAR_VELOCITY_SLEEP_THRESHOLD), 0.13962634f);
	EXPECT_EQ(w.ps->space_get_param(w.space, PS::SpaceParameter(7)), 0);
	EXPECT_EQ(int(w.ps->area_get_param(w.space, PS::AREA_PARAM_PRIORITY)), -1);
	w.ps->space_set_active(w.space, true);
	w.ps->space_set_active(w.space, false);
	EXPECT_FALSE(w.ps->space_is_active(w.space));
	w.ps->space_set_active(w.space, true);
	RID area = w.ps->area_create();
	RID unset = w.ps->shape_create(PS::SHAPE_CIRCLE);
	w.ps->area_add_shape(area, unset, Matrix32()); // accepted without data
	{
		ErrorCapture errors;
		w.ps->area_set_shape(area, 0, unset);          // refused: no data
		w.ps->area_set_transform(w.space, Matrix32()); // only four calls take a space
		EXPECT_EQ(w.ps->shape_create(PS::SHAPE_CUSTOM), RID());
		EXPECT_EQ(w.ps->shape_get_data(unset), Variant());
		w.ps->free(RID());
		EXPECT_EQ(errors.count(), 5u);
	}
	w.ps->area_clear_shapes(area);
	EXPECT_EQ(w.ps->area_get_shape_count(area), 0);
	w.ps->space_set_debug_contacts(w.space, 8);
	RID box = w.rect(Vector2(10, 10));
	w.body(PS::BODY_MODE_STATIC, box, Vector2(0, 15));
	w.body(PS::BODY_MODE_RIGID, box, Vector2(0, -4));
	w.step();
	EXPECT_EQ(w.ps->space_get_contacts(w.space).size(), 8);
	EXPECT_GE(w.ps->space_get_contact_count(w.space), 2);
	Vector2 pts[32];
	int count = -1;
	EXPECT_TRUE(w.ps->shape_collide(box, Matrix32(), Vector2(), box, Matrix32(0, Vector2(5, 0)), Vector2(), pts, 0, count));
	EXPECT_EQ(count, -1); // max 0: not written
	EXPECT_TRUE(w.ps->shape_collide(box, Matrix32(), Vector2(), box, Matrix32(0, Vector2(5, 0)), Vector2(), pts, 16, count));
	EXPECT_GE(count, 1);
	// Freeing the space takes everything out; they stay usable.
	w.ps->free(w.space);
	EXPECT_EQ(w.ps->area_get_space(area), RID());
	w.space = w.ps->space_create();
	w.ps->free(area);
}

} // namespace
