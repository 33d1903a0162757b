#pragma once

// Body B slides along frame A's x axis and, within limits, turns about it.
// Three linear rows along frame A's world axes (the slider axis first), an
// orthogonal angular correction that keeps the two x axes together, and
// one angular row about the slider axis. Each row takes its softness,
// restitution and damping from one of six sets. A lower limit above the
// upper one means no limit; the default angular limits (0, 0) lock the turn.

#include "servers/physics/joints/joint_sw.h"

class SliderJointSW : public JointSW {
	Transform frame_a;
	Transform frame_b;

	real_t lower_linear_limit = 1;
	real_t upper_linear_limit = -1;
	real_t lower_angular_limit = 0;
	real_t upper_angular_limit = 0;

	real_t linear_motion_softness, linear_motion_restitution, linear_motion_damping;
	real_t angular_motion_softness, angular_motion_restitution, angular_motion_damping;
	real_t linear_limit_softness, linear_limit_restitution, linear_limit_damping;
	real_t angular_limit_softness, angular_limit_restitution, angular_limit_damping;
	real_t linear_orthogonal_softness, linear_orthogonal_restitution, linear_orthogonal_damping;
	real_t angular_orthogonal_softness, angular_orthogonal_restitution, angular_orthogonal_damping;

	bool linear_limit_active = false;
	bool angular_limit_active = false;

	JacobianEntrySW linear_rows[3];
	real_t linear_inv_diag[3] = {};

	Transform world_frame_a;
	Transform world_frame_b;

	Vector3 slider_axis;
	Vector3 pivot_a_w;
	Vector3 pivot_b_w;
	Vector3 projected_pivot;
	Vector3 delta;
	Vector3 depth;
	Vector3 rel_pos_a;
	Vector3 rel_pos_b;

	real_t angular_depth = 0;
	real_t angular_factor = 0;

	void initParams();

public:
	PhysicsServer::JointType get_type() const override { return PhysicsServer::JOINT_SLIDER; }

	bool setup(float p_step) override;
	void solve(float p_step) override;

	void calculateTransforms();
	void testLinLimits();
	void testAngLimits();
	Vector3 getAncorInA();
	Vector3 getAncorInB() const { return frame_b.origin; }
	bool is_linear_limit_active() const { return linear_limit_active; }
	bool is_angular_limit_active() const { return angular_limit_active; }
	real_t get_linear_depth() const { return depth[0]; }
	real_t get_angular_depth() const { return angular_depth; }

	void set_param(PhysicsServer::SliderJointParam p_param, real_t p_value);
	real_t get_param(PhysicsServer::SliderJointParam p_param) const;

	SliderJointSW(BodySW *rbA, BodySW *rbB, const Transform &frameInA, const Transform &frameInB);
};
