#pragma once

// A ball-and-socket joint whose B x axis (the twisting axis) may swing only
// inside an elliptic cone about frame A's x axis, and twist about itself
// only within a span. The pivot rows keep the pivots together; a violated
// limit gets one push-only angular row for the step. A limit whose axis
// comes out zero, or that no body can answer, stays off for the step.

#include "servers/physics/joints/joint_sw.h"

class ConeTwistJointSW : public JointSW {
	JointPivotRowsSW m_pivot;

	Transform m_rbAFrame;
	Transform m_rbBFrame;

	real_t m_limitSoftness = 0.8f;
	real_t m_biasFactor = 0.3f;
	real_t m_relaxationFactor = 1.0f;

	real_t m_swingSpan1 = Math_PI / 4.0;
	real_t m_swingSpan2 = Math_PI / 4.0;
	real_t m_twistSpan = Math_PI * 2.0;

	Vector3 m_swingAxis;
	Vector3 m_twistAxis;

	real_t m_kSwing = 0;
	real_t m_kTwist = 0;

	real_t m_twistLimitSign = 0;
	real_t m_swingCorrection = 0;
	real_t m_twistCorrection = 0;

	real_t m_accSwingLimitImpulse = 0;
	real_t m_accTwistLimitImpulse = 0;

	bool m_solveTwistLimit = false;
	bool m_solveSwingLimit = false;

public:
	PhysicsServer::JointType get_type() const override { return PhysicsServer::JOINT_CONE_TWIST; }

	bool setup(float p_step) override;
	void solve(float p_step) override;

	bool is_swing_limit_active() const { return m_solveSwingLimit; }
	bool is_twist_limit_active() const { return m_solveTwistLimit; }

	void set_param(PhysicsServer::ConeTwistJointParam p_param, real_t p_value);
	real_t get_param(PhysicsServer::ConeTwistJointParam p_param) const;

	ConeTwistJointSW(BodySW *rbA, BodySW *rbB, const Transform &rbAFrame, const Transform &rbBFrame);
};
