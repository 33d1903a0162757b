#pragma once

// The ball-and-socket joint: a point fixed in A and one fixed in B are
// kept together, rotation stays free. Three rows along the world axes,
// solved x, y, z in turn, each seeing the velocities the previous left.

#include "servers/physics/joints/joint_sw.h"

class PinJointSW : public JointSW {
	real_t bias = 0.3f; // PIN_JOINT_BIAS
	real_t damping = 1;
	real_t impulse_clamp = 0;
	JacobianEntrySW rows[3];
	Vector3 local_a;
	Vector3 local_b;

public:
	PhysicsServer::JointType get_type() const override { return PhysicsServer::JOINT_PIN; }

	bool setup(float p_step) override;
	void solve(float p_step) override;

	void set_param(PhysicsServer::PinJointParam p_param, real_t p_value);
	real_t get_param(PhysicsServer::PinJointParam p_param) const;

	void set_pos_A(const Vector3 &p_pos) { local_a = p_pos; }
	void set_pos_B(const Vector3 &p_pos) { local_b = p_pos; }
	Vector3 get_pos_A() const { return local_a; }
	Vector3 get_pos_B() const { return local_b; }

	PinJointSW(BodySW *p_body_a, const Vector3 &p_pos_a, BodySW *p_body_b, const Vector3 &p_pos_b);
};
