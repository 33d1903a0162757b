// The five 3D joints through the server: a pin pendulum's period against
// the physical-pendulum formula, a hinge motor's speed and limit, the
// locked axes of the slider and of the six-degrees-of-freedom joint, the
// cone-twist's swing limit, and the joint handle rules (the space's static
// body as the missing second body, kinds checked by every parameter call,
// freeing a body frees its joints).

#include <gtest/gtest.h>

#include "core/math/math_funcs.h"
#include "tests/servers/physics/physics_3d_world.h"
#include "tests/support/object_test_support.h"

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

using PS3 = PhysicsServer;

class Physics3DJoints : public ObjectTest {};

TEST_F(Physics3DJoints, APinPendulumSwingsWithThePhysicalPendulumPeriod) {
	// A small ball 1 below the pivot, let go 0.1 rad out; no damping. The
	// pivot is fixed in the ball, so it turns as it swings:
	// T = 2 pi sqrt(I_pivot / (m g L)) (1 + theta^2 / 16).
	const float g = 9.80665f, L = 1, r = 0.05f, theta = 0.1f;
	Physics3DWorld w(g);
	RID ball = w.body(PS3::BODY_MODE_RIGID, w.sphere(r), Vector3(L * std::sin(theta), -L * std::cos(theta), 0));
	Vector3 to_pivot = -w.pos(ball);
	ASSERT_TRUE(w.ps->joint_create_pin(ball, to_pivot, RID(), Vector3()).is_valid());
	const float dt = 1.0f / 240;
	// The engine's moment of a sphere is the box approximation m/3 (2 r^2);
	// the broad-phase margin widens it a little, which the tolerance covers.
	double i_pivot = 2.0 / 3.0 * r * r + L * L;
	double expected = 2 * Math_PI * std::sqrt(i_pivot / (g * L)) * (1 + theta * theta / 16);
	// Time between the first and the fourth downward crossing of x = 0.
	std::vector<double> crossings;
	float prev = w.pos(ball).x;
	for (int n = 1; n <= 240 * 12 && crossings.size() < 4; n++) {
		w.step(dt);
		float x = w.pos(ball).x;
		if (prev > 0 && x <= 0)
			crossings.push_back((n - 1 + prev / (prev - x)) * dt);
		prev = x;
	}
	ASSERT_EQ(crossings.size(), 4u);
	double period = (crossings[3] - crossings[0]) / 3;
	EXPECT_NEAR(period, expected, 0.02 * expected);
	// The pivot holds.
	Transform t = w.xform(ball);
	EXPECT_LT(t.xform(to_pivot).length(), 0.01f);
}

TEST_F(Physics3DJoints, AHingeMotorReachesItsSpeedAndALimitHolds) {
	Physics3DWorld w(0);
	// A bar along +X hinged at its end about Z.
	RID bar = w.body(PS3::BODY_MODE_RIGID, w.box(Vector3(0.5f, 0.05f, 0.05f)), Vector3(0.5f, 0, 0));
	RID j = w.ps->joint_create_hinge(bar, Transform(Matrix3(), Vector3(-0.5f, 0, 0)), RID(), Transform());
	ASSERT_TRUE(j.is_valid());
	w.ps->hinge_joint_set_param(j, PS3::HINGE_JOINT_MOTOR_TARGET_VELOCITY, 2);
	w.ps->hinge_joint_set_param(j, PS3::HINGE_JOINT_MOTOR_MAX_IMPULSE, 10);
	w.ps->hinge_joint_set_flag(j, PS3::HINGE_JOINT_FLAG_ENABLE_MOTOR, true);
	w.steps(60);
	Vector3 ang = w.ang(bar);
	EXPECT_NEAR(std::fabs(ang.z), 2, 0.1);
	EXPECT_NEAR(ang.x, 0, 1e-3);
	EXPECT_NEAR(ang.y, 0, 1e-3);

	// Under gravity, limited to +-0.3 rad: the bar hangs at the limit.
	Physics3DWorld w2(9.80665f);
	RID bar2 = w2.body(PS3::BODY_MODE_RIGID, w2.box(Vector3(0.5f, 0.05f, 0.05f)), Vector3(0.5f, 0, 0));
	RID j2 = w2.ps->joint_create_hinge(bar2, Transform(Matrix3(), Vector3(-0.5f, 0, 0)), RID(), Transform());
	w2.ps->hinge_joint_set_param(j2, PS3::HINGE_JOINT_LIMIT_LOWER, -0.3f);
	w2.ps->hinge_joint_set_param(j2, PS3::HINGE_JOINT_LIMIT_UPPER, 0.3f);
	w2.ps->hinge_joint_set_flag(j2, PS3::HINGE_JOINT_FLAG_USE_LIMIT, true);
	float worst = 0;
	for (int n = 0; n < 300; n++) {
		w2.step();
		Vector3 dir = w2.xform(bar2).basis.get_axis(0);
		worst = std::max(worst, std::fabs(std::atan2(dir.y, dir.x)));
	}
	EXPECT_LT(worst, 0.3f + 0.05f);
	EXPECT_GT(worst, 0.25f); // it did fall to the limit
	// The pivot stays at the origin.
	EXPECT_LT(w2.xform(bar2).xform(Vector3(-0.5f, 0, 0)).length(), 0.01f);
}

TEST_F(Physics3DJoints, LockedAxesOfTheSliderAndTheSixDegreeJointDoNotDrift) {
	// Slider: its axis (frame x) pointing down, so that the body slides
	// freely under gravity; a sideways kick and a spin about the axis are
	// taken out by the perpendicular rows and the locked turn.
	Transform down(Matrix3(Vector3(0, -1, 0), Vector3(1, 0, 0), Vector3(0, 0, 1)), Vector3());
	Physics3DWorld w(9.80665f);
	RID s = w.body(PS3::BODY_MODE_RIGID, w.box(Vector3(0.2f, 0.2f, 0.2f)), Vector3());
	RID j = w.ps->joint_create_slider(s, down, RID(), down);
	ASSERT_TRUE(j.is_valid());
	w.ps->body_set_state(s, PS3::BODY_STATE_LINEAR_VELOCITY, Vector3(0.5f, 0, 0));
	w.ps->body_set_state(s, PS3::BODY_STATE_ANGULAR_VELOCITY, Vector3(0, 2, 0));
	float drift = 0, turn = 0;
	for (int n = 0; n < 600; n++) {
		w.step();
		Vector3 p = w.pos(s);
		if (n >= 60) // after the kick is taken out
			drift = std::max(drift, Vector3(p.x, 0, p.z).length());
		turn = std::max(turn, std::fabs(w.xform(s).basis.get_axis(0).z));
	}
	EXPECT_LT(drift, 2e-2);
	EXPECT_LT(turn, 5e-2);
	EXPECT_LT(w.pos(s).y, -10); // it slid

	// 6DOF with its defaults: every translation locked, rotations free.
	Physics3DWorld w6(9.80665f);
	RID b = w6.body(PS3::BODY_MODE_RIGID, w6.box(Vector3(0.2f, 0.2f, 0.2f)), Vector3(0, 1, 0));
	RID j6 = w6.ps->joint_create_generic_6dof(b, Transform(), RID(), Transform(Matrix3(), Vector3(0, 1, 0)));
	ASSERT_TRUE(j6.is_valid());
	w6.ps->body_set_state(b, PS3::BODY_STATE_ANGULAR_VELOCITY, Vector3(0, 0, 3));
	float drift6 = 0;
	for (int n = 0; n < 600; n++) {
		w6.step();
		drift6 = std::max(drift6, w6.pos(b).distance_to(Vector3(0, 1, 0)));
	}
	EXPECT_LT(drift6, 1e-2);
	EXPECT_GT(std::fabs(w6.ang(b).z), 0.1f); // still turning: rotation is free
}

TEST_F(Physics3DJoints, TheConeTwistSwingStaysWithinItsSpan) {
	// A capsule hanging below its pivot, kicked sideways (5 rad/s about the pivot).
	Physics3DWorld w(9.80665f);
	Matrix3 down(Vector3(1, 0, 0), Math_PI / 2); // capsule Z along world -Y
	RID c = w.body(PS3::BODY_MODE_RIGID, w.capsule(0.1f, 0.6f), Vector3(0, -0.5f, 0), down);
	// Frames whose x axes both point down the capsule.
	Transform frame_world(Matrix3(Vector3(0, -1, 0), Vector3(1, 0, 0), Vector3(0, 0, 1)), Vector3());
	Transform fa = w.xform(c).affine_inverse() * frame_world;
	RID j = w.ps->joint_create_cone_twist(c, fa, RID(), frame_world);
	ASSERT_TRUE(j.is_valid());
	const float span = Math_PI / 4;
	w.ps->cone_twist_joint_set_param(j, PS3::CONE_TWIST_JOINT_SWING_SPAN, span);
	w.ps->cone_twist_joint_set_param(j, PS3::CONE_TWIST_JOINT_TWIST_SPAN, Math_PI / 2);
	w.ps->cone_twist_joint_set_param(j, PS3::CONE_TWIST_JOINT_SOFTNESS, 1);
	w.ps->body_set_state(c, PS3::BODY_STATE_LINEAR_VELOCITY, Vector3(2.5f, 0, 0));
	float worst = 0;
	for (int n = 0; n < 300; n++) {
		w.step();
		Vector3 axis = w.xform(c).xform(fa.origin + fa.basis.get_axis(0)) - w.xform(c).xform(fa.origin);
		float swing = std::acos(CLAMP(axis.normalized().dot(Vector3(0, -1, 0)), -1.0f, 1.0f));
		worst = std::max(worst, swing);
	}
	EXPECT_LT(worst, span + 0.05f);
	EXPECT_GT(worst, span * 0.8f); // the kick reached the limit
}

TEST_F(Physics3DJoints, HandleRules) {
	Physics3DWorld w(0);
	RID a = w.body(PS3::BODY_MODE_RIGID, w.sphere(1), Vector3());
	RID b = w.body(PS3::BODY_MODE_RIGID, w.sphere(1), Vector3(3, 0, 0));
	RID loose = w.ps->body_create(PS3::BODY_MODE_RIGID, false);
	{
		ErrorCapture errors;
		EXPECT_EQ(w.ps->joint_create_hinge(a, Transform(), a, Transform()), RID());
		EXPECT_EQ(w.ps->joint_create_slider(loose, Transform(), RID(), Transform()), RID()); // no space, no static body
		EXPECT_EQ(w.ps->joint_create_pin(RID(), Vector3(), b, Vector3()), RID());
		EXPECT_EQ(w.ps->joint_create_pin(a, Vector3(), w.ps->shape_create(PS3::SHAPE_SPHERE), Vector3()), RID());
		// The creators' own reports, after the tables' lookup failures.
		std::vector<std::string> own;
		for (const std::string &t : errors.texts())
			if (t.rfind("Condition ' !elem", 0) != 0)
				own.push_back(t);
		EXPECT_EQ(own, std::vector<std::string>({
				"Condition ' body_A==body_B ' is true. returned: RID()",
				"Condition ' !body_A->get_space() ' is true. returned: RID()",
				"Condition ' !body_A ' is true. returned: RID()",
				"Condition ' !body_B ' is true. returned: RID()",
		}));
	}
	RID pin = w.ps->joint_create_pin(a, Vector3(1, 2, 3), b, Vector3(4, 5, 6));
	RID cone = w.ps->joint_create_cone_twist(a, Transform(), RID(), Transform());
	RID six = w.ps->joint_create_generic_6dof(a, Transform(), b, Transform());
	EXPECT_EQ(w.ps->joint_get_type(pin), PS3::JOINT_PIN);
	EXPECT_EQ(w.ps->pin_joint_get_local_A(pin), Vector3(1, 2, 3));
	EXPECT_EQ(w.ps->pin_joint_get_local_B(pin), Vector3(4, 5, 6));
	w.ps->cone_twist_joint_set_param(cone, PS3::CONE_TWIST_JOINT_SWING_SPAN, 0.5f);
	EXPECT_FLOAT_EQ(w.ps->cone_twist_joint_get_param(cone, PS3::CONE_TWIST_JOINT_SWING_SPAN), 0.5f);
	// A joint of the wrong kind: each operation's report names the kind it
	// wants, and one with a result ends with the value it returns.
	struct Refusal {
		std::function<void()> call;
		const char *text;
	};
	const Refusal refusals[] = {
		{ [&] { w.ps->pin_joint_set_param(cone, PS3::PIN_JOINT_BIAS, 1); }, "Condition ' joint->get_type()!=JOINT_PIN ' is true." },
		{ [&] { EXPECT_EQ(w.ps->pin_joint_get_param(cone, PS3::PIN_JOINT_BIAS), 0); }, "Condition ' joint->get_type()!=JOINT_PIN ' is true. returned: 0" },
		{ [&] { w.ps->pin_joint_set_local_A(cone, Vector3(1, 1, 1)); }, "Condition ' joint->get_type()!=JOINT_PIN ' is true." },
		{ [&] { EXPECT_EQ(w.ps->pin_joint_get_local_A(cone), Vector3()); }, "Condition ' joint->get_type()!=JOINT_PIN ' is true. returned: Vector3()" },
		{ [&] { EXPECT_EQ(w.ps->pin_joint_get_local_B(cone), Vector3()); }, "Condition ' joint->get_type()!=JOINT_PIN ' is true. returned: Vector3()" },
		{ [&] { w.ps->hinge_joint_set_param(pin, PS3::HINGE_JOINT_BIAS, 1); }, "Condition ' joint->get_type()!=JOINT_HINGE ' is true." },
		{ [&] { EXPECT_EQ(w.ps->hinge_joint_get_param(pin, PS3::HINGE_JOINT_BIAS), 0); }, "Condition ' joint->get_type()!=JOINT_HINGE ' is true. returned: 0" },
		{ [&] { EXPECT_FALSE(w.ps->hinge_joint_get_flag(pin, PS3::HINGE_JOINT_FLAG_USE_LIMIT)); }, "Condition ' joint->get_type()!=JOINT_HINGE ' is true. returned: false" },
		{ [&] { EXPECT_EQ(w.ps->slider_joint_get_param(cone, PS3::SLIDER_JOINT_LINEAR_LIMIT_UPPER), 0); }, "Condition ' joint->get_type()!=JOINT_SLIDER ' is true. returned: 0" },
		{ [&] { EXPECT_EQ(w.ps->cone_twist_joint_get_param(pin, PS3::CONE_TWIST_JOINT_SWING_SPAN), 0); }, "Condition ' joint->get_type()!=JOINT_CONE_TWIST ' is true. returned: 0" },
		{ [&] { w.ps->generic_6dof_joint_set_param(cone, Vector3::AXIS_X, PS3::G6DOF_JOINT_LINEAR_LOWER_LIMIT, 1); }, "Condition ' joint->get_type()!=JOINT_6DOF ' is true." },
		{ [&] { EXPECT_EQ(w.ps->generic_6dof_joint_get_param(cone, Vector3::AXIS_X, PS3::G6DOF_JOINT_LINEAR_LOWER_LIMIT), 0); }, "Condition ' joint->get_type()!=JOINT_6DOF ' is true. returned: 0" },
		{ [&] { EXPECT_FALSE(w.ps->generic_6dof_joint_get_flag(cone, Vector3::AXIS_X, PS3::G6DOF_JOINT_FLAG_ENABLE_LINEAR_LIMIT)); }, "Condition ' joint->get_type()!=JOINT_6DOF ' is true. returned: false" },
		// An axis past z, on a joint of the right kind.
		{ [&] { w.ps->generic_6dof_joint_set_param(six, Vector3::Axis(3), PS3::G6DOF_JOINT_LINEAR_LOWER_LIMIT, 1); }, "Index p_axis out of size (3)." },
		{ [&] { EXPECT_EQ(w.ps->generic_6dof_joint_get_param(six, Vector3::Axis(3), PS3::G6DOF_JOINT_LINEAR_LOWER_LIMIT), 0); }, "Index p_axis out of size (3)." },
		{ [&] { w.ps->generic_6dof_joint_set_flag(six, Vector3::Axis(3), PS3::G6DOF_JOINT_FLAG_ENABLE_MOTOR, true); }, "Index p_axis out of size (3)." },
		{ [&] { EXPECT_FALSE(w.ps->generic_6dof_joint_get_flag(six, Vector3::Axis(-1), PS3::G6DOF_JOINT_FLAG_ENABLE_MOTOR)); }, "Index p_axis out of size (3)." },
	};
	for (const Refusal &r : refusals) {
		ErrorCapture errors;
		r.call();
		EXPECT_EQ(errors.texts(), std::vector<std::string>{ r.text });
	}
	EXPECT_EQ(w.ps->pin_joint_get_local_A(pin), Vector3(1, 2, 3));
	// Freeing a body frees its joints; the other body no longer lists them.
	w.ps->free(a);
	{
		ErrorCapture errors;
		EXPECT_EQ(w.ps->joint_get_type(pin), PS3::JOINT_PIN);
		EXPECT_EQ(w.ps->joint_get_type(cone), PS3::JOINT_PIN);
		const std::string unknown = "Condition ' !elem ' is true. returned: __null";
		const std::string own = "Condition ' !joint ' is true. returned: JOINT_PIN";
		EXPECT_EQ(errors.texts(), std::vector<std::string>({ unknown, own, unknown, own }));
	}
	// A freed joint: the table's lookup failure, then the joint's own.
	const Refusal gone[] = {
		{ [&] { w.ps->hinge_joint_set_flag(pin, PS3::HINGE_JOINT_FLAG_USE_LIMIT, true); }, "Condition ' !joint ' is true." },
		{ [&] { EXPECT_EQ(w.ps->pin_joint_get_local_B(pin), Vector3()); }, "Condition ' !joint ' is true. returned: Vector3()" },
		{ [&] { EXPECT_EQ(w.ps->slider_joint_get_param(pin, PS3::SLIDER_JOINT_LINEAR_LIMIT_UPPER), 0); }, "Condition ' !joint ' is true. returned: 0" },
		{ [&] { EXPECT_FALSE(w.ps->generic_6dof_joint_get_flag(pin, Vector3::AXIS_Y, PS3::G6DOF_JOINT_FLAG_ENABLE_MOTOR)); }, "Condition ' !joint ' is true. returned: false" },
	};
	for (const Refusal &r : gone) {
		ErrorCapture errors;
		r.call();
		EXPECT_EQ(errors.texts(), std::vector<std::string>({ "Condition ' !elem ' is true. returned: __null", r.text }));
	}
	w.steps(2);
	EXPECT_TRUE(w.ps->check_invariants());
	w.ps->free(loose);
}

// A joint keeps a body that leaves the space (its node left the tree): the
// steps go on without it, and the body lies still until it comes back.
TEST_F(Physics3DJoints, AJointToABodyOutsideTheSpaceLeavesItOut) {
	Physics3DWorld w(9.8f);
	RID a = w.sleeper(w.sphere(0.5f), Vector3(0, 0, 0));
	RID b = w.sleeper(w.sphere(0.5f), Vector3(2, 0, 0));
	ASSERT_TRUE(w.ps->joint_create_pin(a, Vector3(1, 0, 0), b, Vector3(-1, 0, 0)).is_valid());
	w.steps(2);
	w.ps->body_set_space(b, RID());
	const Vector3 left_at = w.pos(b);
	w.steps(30);
	EXPECT_EQ(w.pos(b), left_at);
	EXPECT_LT(w.pos(a).y, -0.1f); // still falls
	w.ps->body_set_space(b, w.space);
	w.steps(30);
	EXPECT_LT(w.pos(b).y, left_at.y);
}

// The six-degree joint's motor about Y turns at its target speed whatever
// the angle already turned: the rows use unit axes.
TEST_F(Physics3DJoints, TheSixDegreeMotorKeepsItsSpeedAsTheAngleGrows) {
	Physics3DWorld w(0);
	RID b = w.body(PS3::BODY_MODE_RIGID, w.box(Vector3(0.5f, 0.5f, 0.5f)), Vector3());
	RID j = w.ps->joint_create_generic_6dof(b, Transform(), RID(), Transform());
	ASSERT_TRUE(j.is_valid());
	const float target = 2;
	// The motor acts through the axis' limit row: enabled, with no bounds
	// (a lower bound above the upper one leaves the axis free).
	w.ps->generic_6dof_joint_set_flag(j, Vector3::AXIS_Y, PS3::G6DOF_JOINT_FLAG_ENABLE_ANGULAR_LIMIT, true);
	w.ps->generic_6dof_joint_set_param(j, Vector3::AXIS_Y, PS3::G6DOF_JOINT_ANGULAR_LOWER_LIMIT, 1);
	w.ps->generic_6dof_joint_set_param(j, Vector3::AXIS_Y, PS3::G6DOF_JOINT_ANGULAR_UPPER_LIMIT, -1);
	w.ps->generic_6dof_joint_set_flag(j, Vector3::AXIS_Y, PS3::G6DOF_JOINT_FLAG_ENABLE_MOTOR, true);
	w.ps->generic_6dof_joint_set_param(j, Vector3::AXIS_Y, PS3::G6DOF_JOINT_ANGULAR_MOTOR_TARGET_VELOCITY, target);
	w.ps->generic_6dof_joint_set_param(j, Vector3::AXIS_Y, PS3::G6DOF_JOINT_ANGULAR_MOTOR_FORCE_LIMIT, 1000);
	const float dt = 1.0f / 240;
	int sampled = 0;
	// The motor's impulse limit brings it to speed in about 100 steps (23
	// degrees turned); then on up to about 73 degrees (the Euler angles
	// lock at 90).
	for (int n = 0; n <= 200; n++) {
		w.step(dt);
		if (n >= 110 && n % 15 == 5) {
			SCOPED_TRACE(n);
			EXPECT_NEAR(std::fabs(w.ang(b).y), target, 0.05f * target);
			sampled++;
		}
	}
	EXPECT_EQ(sampled, 7);
}

} // namespace
