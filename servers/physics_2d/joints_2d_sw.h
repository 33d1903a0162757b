#pragma once

// The three 2D joints the step solves beside the contact pairs: a pin
// holds a point of A on a point of B (or on a fixed world point), a groove
// keeps B's anchor on a segment fixed in A, a damped spring pulls two
// anchors towards a rest length. Anchors are kept in the bodies' own
// coordinates; setup measures the current geometry and warm-starts with
// the impulse kept from the last step.

#include "servers/physics_2d/body_2d_sw.h"
#include "servers/physics_2d/constraint_2d_sw.h"

class Joint2DSW : public Constraint2DSW {
	float max_force = 3.40282e+38f;
	float bias = 0;
	float max_bias = 3.40282e+38f;

protected:
	Body2DSW *_arr[2] = { nullptr, nullptr };

	// Registers with the bodies (index 0 on A, 1 on B).
	void _link();
	void _unlink();

public:
	_FORCE_INLINE_ void set_max_force(float p_force) { max_force = p_force; }
	_FORCE_INLINE_ float get_max_force() const { return max_force; }
	_FORCE_INLINE_ void set_bias(float p_bias) { bias = p_bias; }
	_FORCE_INLINE_ float get_bias() const { return bias; }
	_FORCE_INLINE_ void set_max_bias(float p_bias) { max_bias = p_bias; }
	_FORCE_INLINE_ float get_max_bias() const { return max_bias; }

	virtual Physics2DServer::JointType get_type() const = 0;

	Joint2DSW(int p_body_count)
	    : Constraint2DSW(_arr, p_body_count) {}
	~Joint2DSW() override { _unlink(); }
};

class PinJoint2DSW : public Joint2DSW {
	Matrix32 M;
	Vector2 rA, rB;
	Vector2 anchor_A;
	Vector2 anchor_B;
	Vector2 bias;
	Vector2 P;

public:
	Physics2DServer::JointType get_type() const override { return Physics2DServer::JOINT_PIN; }
	bool setup(float p_step) override;
	void solve(float p_step) override;

	PinJoint2DSW(const Vector2 &p_pos, Body2DSW *p_body_a, Body2DSW *p_body_b = nullptr);
};

class GrooveJoint2DSW : public Joint2DSW {
	Vector2 A_groove_1;
	Vector2 A_groove_2;
	Vector2 B_anchor;
	Vector2 jn_acc;
	Vector2 gbias;
	float jn_max = 0;
	float clamp = 0;
	Vector2 xf_normal;
	Vector2 rA, rB;
	Vector2 k1, k2;

public:
	Physics2DServer::JointType get_type() const override { return Physics2DServer::JOINT_GROOVE; }
	bool setup(float p_step) override;
	void solve(float p_step) override;

	GrooveJoint2DSW(const Vector2 &p_a_groove1, const Vector2 &p_a_groove2, const Vector2 &p_b_anchor, Body2DSW *p_body_a, Body2DSW *p_body_b);
};

class DampedSpringJoint2DSW : public Joint2DSW {
	Vector2 anchor_A;
	Vector2 anchor_B;
	float rest_length;
	float damping = 1.5f;
	float stiffness = 20;
	Vector2 rA, rB;
	Vector2 n;
	float n_mass = 0;
	float target_vrn = 0;
	float v_coef = 0;

public:
	Physics2DServer::JointType get_type() const override { return Physics2DServer::JOINT_DAMPED_SPRING; }
	bool setup(float p_step) override;
	void solve(float p_step) override;

	void set_param(Physics2DServer::DampedStringParam p_param, float p_value);
	float get_param(Physics2DServer::DampedStringParam p_param) const;

	DampedSpringJoint2DSW(const Vector2 &p_anchor_a, const Vector2 &p_anchor_b, Body2DSW *p_body_a, Body2DSW *p_body_b);
};
