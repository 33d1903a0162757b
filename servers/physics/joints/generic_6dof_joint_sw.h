#pragma once

// Six separately constrained motions between two bodies: along each axis
// of the reference frame the translation is free or held between bounds;
// about each of three constraint axes the rotation is free, held within
// angle bounds, or driven by a velocity motor (which acts only while the
// axis's angular limit flag is on). Translations are measured at an anchor
// between the frame origins; rotations are the X-Y-Z Euler angles of the
// frames' relative orientation.

#include "servers/physics/joints/joint_sw.h"

class G6DOFRotationalLimitMotorSW {
public:
	real_t lower_limit = -1e30f;
	real_t upper_limit = 1e30f;
	real_t target_velocity = 0;
	real_t max_motor_force = 0.1f;
	real_t max_limit_force = 300.0f;
	real_t damping = 1.0f;
	real_t limit_softness = 0.5f;
	real_t erp = 0.5f;
	real_t bounce = 0;
	bool motor_enabled = false;
	bool limit_enabled = false;

	real_t limit_error = 0;
	int current_limit = 0;
	real_t impulse_sum = 0;

	bool needApplyTorques() const { return current_limit != 0 || motor_enabled; }
	int testLimitValue(real_t test_value);
	real_t solveAngularLimits(real_t timeStep, Vector3 &axis, real_t jacDiagABInv, BodySW *body0, BodySW *body1);
};

class G6DOFTranslationalLimitMotorSW {
public:
	Vector3 lower_bound;
	Vector3 upper_bound;
	Vector3 impulse_sum;
	Vector3 limit_softness = Vector3(0.7f, 0.7f, 0.7f);
	Vector3 limit_damping = Vector3(1.0f, 1.0f, 1.0f);
	Vector3 limit_restitution = Vector3(0.5f, 0.5f, 0.5f);
	bool limit_enabled[3] = { true, true, true };

	bool is_limited(int limitIndex) const { return limit_enabled[limitIndex] && upper_bound[limitIndex] >= lower_bound[limitIndex]; }
	real_t solveLinearAxis(real_t timeStep, real_t jacDiagABInv, BodySW *body1, const Vector3 &pointInA, BodySW *body2, const Vector3 &pointInB, int limit_index, const Vector3 &axis_normal_on_a, const Vector3 &anchorPos);
};

// The element of m in row p_index mod 3 and column p_index div 3.
real_t btGetMatrixElem(const Matrix3 &p_m, int p_index);
// The X-Y-Z Euler angles of m (each reads as minus the turn about its
// axis); false in the two gimbal-lock branches.
bool matrixToEulerXYZ(const Matrix3 &p_m, Vector3 &r_xyz);

class Generic6DOFJointSW : public JointSW {
protected:
	Transform frame_a;
	Transform frame_b;

	JacobianEntrySW linear_rows[3];
	JacobianEntrySW angular_rows[3];

	G6DOFTranslationalLimitMotorSW linear_limits;
	G6DOFRotationalLimitMotorSW angular_limits[3];

	real_t time_step = 0;
	Transform world_frame_a;
	Transform world_frame_b;
	Vector3 angle_diff;
	Vector3 axes[3];
	Vector3 anchor;
	bool use_frame_a;

	void buildLinearJacobian(JacobianEntrySW &jacLinear, const Vector3 &normalWorld, const Vector3 &pivotAInW, const Vector3 &pivotBInW);
	void buildAngularJacobian(JacobianEntrySW &jacAngular, const Vector3 &jointAxisW);
	void calculateAngleInfo();

public:
	PhysicsServer::JointType get_type() const override { return PhysicsServer::JOINT_6DOF; }
	virtual void calcAnchorPos();

	bool setup(float p_step) override;
	void solve(float p_step) override;

	void calculateTransforms();
	bool testAngularLimitMotor(int axis_index);
	void updateRHS(real_t) {}

	Vector3 getAxis(int axis_index) const { return axes[axis_index]; }
	real_t getAngle(int axis_index) const { return angle_diff[axis_index]; }

	void set_param(Vector3::Axis p_axis, PhysicsServer::G6DOFJointAxisParam p_param, real_t p_value);
	real_t get_param(Vector3::Axis p_axis, PhysicsServer::G6DOFJointAxisParam p_param) const;
	void set_flag(Vector3::Axis p_axis, PhysicsServer::G6DOFJointAxisFlag p_flag, bool p_value);
	bool get_flag(Vector3::Axis p_axis, PhysicsServer::G6DOFJointAxisFlag p_flag) const;

	Generic6DOFJointSW(BodySW *rbA, BodySW *rbB, const Transform &frameInA, const Transform &frameInB, bool useLinearReferenceFrameA);
};
