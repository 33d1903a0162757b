#pragma once

// A ball-and-socket joint whose B x axis (the twisting axis) may swing only
// inside an elliptic cone about frame A's x axis, and twist about itself
// only within a span. The pivot rows keep the pivots together; a violated
// limit gets one push-only angular row for the step. A limit whose axis
// comes out zero, or that no body can answer, stays off for the step.

#include "servers/physics/joints/joint_sw.h"

class ConeTwistJointSW : public JointSW {
	JointPivotRowsSW rows;

	Transform frame_a;
	Transform frame_b;

	real_t softness = 0.8f;
	real_t bias = 0.3f;
	real_t relaxation = 1.0f;

	real_t swing_span_1 = Math_PI / 4.0;
	real_t swing_span_2 = Math_PI / 4.0;
	real_t twist_span = Math_PI * 2.0;

	Vector3 swing_axis;
	Vector3 twist_axis;

	real_t swing_factor = 0;
	real_t twist_factor = 0;

	real_t twist_limit_sign = 0;
	real_t swing_error = 0;
	real_t twist_error = 0;

	real_t swing_impulse_sum = 0;
	real_t twist_impulse_sum = 0;

	bool twist_limit_active = false;
	bool swing_limit_active = false;

public:
	PhysicsServer::JointType get_type() const override { return PhysicsServer::JOINT_CONE_TWIST; }

	bool setup(float p_step) override;
	void solve(float p_step) override;

	bool is_swing_limit_active() const { return swing_limit_active; }
	bool is_twist_limit_active() const { return twist_limit_active; }

	void set_param(PhysicsServer::ConeTwistJointParam p_param, real_t p_value);
	real_t get_param(PhysicsServer::ConeTwistJointParam p_param) const;

	ConeTwistJointSW(BodySW *rbA, BodySW *rbB, const Transform &rbAFrame, const Transform &rbBFrame);
};
