#pragma once

// Two bodies turning about one shared axis through a shared pivot: frame
// A's z axis (in A's own space) is the hinge; frame B's z is stored
// reversed. The pivot rows keep the pivots together, the other two turns
// are cancelled, and the hinge angle may be limited and driven by a
// velocity motor. The default limits (lower pi, upper -pi) never engage.

#include "servers/physics/joints/joint_sw.h"

class HingeJointSW : public JointSW {
	JointPivotRowsSW m_pivot;

	Transform m_rbAFrame; // pivot and hinge axis in A's space
	Transform m_rbBFrame;

	real_t m_motorTargetVelocity = 0;
	real_t m_maxMotorImpulse = 0;

	real_t m_limitSoftness = 0.9f;
	real_t m_biasFactor = 0.3f;
	real_t m_relaxationFactor = 1.0f;

	real_t m_lowerLimit = Math_PI;
	real_t m_upperLimit = -Math_PI;

	real_t m_kHinge = 0;
	real_t m_limitSign = 0;
	real_t m_correction = 0;
	real_t m_accLimitImpulse = 0;

	real_t tau = 0.3f;

	bool m_useLimit = false;
	bool m_enableAngularMotor = false;
	bool m_solveLimit = false;

	void _init_defaults();

public:
	PhysicsServer::JointType get_type() const override { return PhysicsServer::JOINT_HINGE; }

	bool setup(float p_step) override;
	void solve(float p_step) override;

	real_t get_hinge_angle() const;
	bool is_limit_active() const { return m_solveLimit; }

	void set_param(PhysicsServer::HingeJointParam p_param, real_t p_value);
	real_t get_param(PhysicsServer::HingeJointParam p_param) const;

	void set_flag(PhysicsServer::HingeJointFlag p_flag, bool p_value);
	bool get_flag(PhysicsServer::HingeJointFlag p_flag) const;

	HingeJointSW(BodySW *rbA, BodySW *rbB, const Transform &frameA, const Transform &frameB);
	HingeJointSW(BodySW *rbA, BodySW *rbB, const Vector3 &pivotInA, const Vector3 &pivotInB, const Vector3 &axisInA, const Vector3 &axisInB);
};
