#pragma once

// Two bodies turning about one shared axis through a shared pivot: frame
// A's z axis (in A's own space) is the hinge; frame B's z is stored
// reversed. The pivot rows keep the pivots together, the other two turns
// are cancelled, and the hinge angle may be limited and driven by a
// velocity motor. The default limits (lower pi, upper -pi) never engage.

#include "servers/physics/joints/joint_sw.h"

class HingeJointSW : public JointSW {
	JointPivotRowsSW rows;

	Transform frame_a; // pivot and hinge axis in A's space
	Transform frame_b;

	real_t motor_target_velocity = 0;
	real_t motor_max_impulse = 0;

	real_t limit_softness = 0.9f;
	real_t limit_bias = 0.3f;
	real_t relaxation = 1.0f;

	real_t lower_limit = Math_PI;
	real_t upper_limit = -Math_PI;

	real_t hinge_factor = 0;
	real_t limit_direction = 0;
	real_t limit_error = 0;
	real_t limit_impulse_sum = 0;

	real_t bias = 0.3f;

	// What the set-up finds for the step's solves (the bodies keep their
	// poses and inertias until the solves end): the hinge axis by A's and
	// by B's pose, and the turn that brings them back together.
	Vector3 axis_a, axis_b;
	Vector3 angular_error;

	bool use_limit = false;
	bool motor_enabled = false;
	bool limit_active = false;

	void _init_defaults();

public:
	PhysicsServer::JointType get_type() const override { return PhysicsServer::JOINT_HINGE; }

	bool setup(float p_step) override;
	void solve(float p_step) override;

	real_t get_hinge_angle() const;
	bool is_limit_active() const { return limit_active; }

	void set_param(PhysicsServer::HingeJointParam p_param, real_t p_value);
	real_t get_param(PhysicsServer::HingeJointParam p_param) const;

	void set_flag(PhysicsServer::HingeJointFlag p_flag, bool p_value);
	bool get_flag(PhysicsServer::HingeJointFlag p_flag) const;

	HingeJointSW(BodySW *rbA, BodySW *rbB, const Transform &frameA, const Transform &frameB);
	HingeJointSW(BodySW *rbA, BodySW *rbB, const Vector3 &pivotInA, const Vector3 &pivotInB, const Vector3 &axisInA, const Vector3 &axisInB);
};
