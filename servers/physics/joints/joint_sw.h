#pragma once

// The base of the five 3D joints, and what they share: the two bodies in
// a two-element array (A first) handed to the constraint, registration
// with both bodies, the pivot rows of the hinge and the cone-twist joint,
// and two geometric helpers.
//
// Joints write only the bodies' velocities, directly. A static or
// kinematic body has zero inverse mass and inertia, so no impulse moves it;
// a row that neither body can answer is skipped (see JacobianEntrySW), so a
// joint between two immovable bodies does nothing instead of spreading
// infinities.
//
// A joint's impulse is a rate times an effective mass: a joint's error over
// the shortest step taken, or a velocity at the float range, on bodies of
// about 1e8 kg asks for one past the range, and the infinite impulse made
// NaN of both bodies (of a static one too: zero times infinity), and from
// the space's shared static body of every body joined to it. So each solve
// pass keeps the velocities it starts from and tests the ones it leaves
// (one sum, tested against itself); a pass that leaves one that is not
// finite is dropped, as a contact pair's is: both bodies keep what they
// had, and the joint leaves the step's later passes (its impulse sums
// start from none at the next set-up).

#include "servers/physics/body_sw.h"
#include "servers/physics/constraint_sw.h"
#include "servers/physics/joints/jacobian_entry_sw.h"
#include "servers/physics/shape_sw.h"

class JointSW : public ConstraintSW {
protected:
	BodySW *A;
	BodySW *B;
	BodySW *_arr[2]; // the constraint's body array: A, B

	JointSW(BodySW *p_A, BodySW *p_B)
	    : ConstraintSW(_arr, 2), A(p_A), B(p_B) {
		_arr[0] = p_A;
		_arr[1] = p_B;
	}
	bool registered = false;
	RID self;

	// The velocities a solve pass starts from.
	struct Pass {
		Vector3 linear_a, angular_a, linear_b, angular_b;
	};
	_FORCE_INLINE_ Pass _pass_begin() const {
		return Pass{ A->linear_velocity, A->angular_velocity, B->linear_velocity, B->angular_velocity };
	}
	// The end of a solve pass that started from p_before.
	_FORCE_INLINE_ void _pass_end(const Pass &p_before) {
		const Vector3 sum = (A->linear_velocity + A->angular_velocity) + (B->linear_velocity + B->angular_velocity);
		const real_t s = (sum.x + sum.y) + sum.z;
		// The sum less itself is 0 when the sum is finite, and then every
		// term is; else (a term not finite, or finite ones summing past the
		// range) each is looked at.
		if (_ERR_UNLIKELY(!(s - s == 0)))
			_pass_check(p_before);
	}
	__attribute__((noinline)) void _pass_check(const Pass &p_before) {
		if (_sw3d_finite(A->linear_velocity) && _sw3d_finite(A->angular_velocity) && _sw3d_finite(B->linear_velocity) && _sw3d_finite(B->angular_velocity))
			return;
		A->linear_velocity = p_before.linear_a;
		A->angular_velocity = p_before.angular_a;
		B->linear_velocity = p_before.linear_b;
		B->angular_velocity = p_before.angular_b;
		solve_idle = true;
	}
	// Called first by every joint's set-up: a joint whose pass was dropped
	// takes part again.
	_FORCE_INLINE_ void _setup_begin() { solve_idle = false; }

	// Called at the end of every joint's constructor. Freeing a body frees
	// the joints its list holds, so a joint must be in both lists or in
	// neither: when one cannot take it (reported), it leaves the other.
	void _register() {
		registered = A->add_constraint(this, 0);
		if (registered && !B->add_constraint(this, 1)) {
			A->remove_constraint(this);
			registered = false;
		}
	}

public:
	_FORCE_INLINE_ void set_self(const RID &p_self) { self = p_self; }
	_FORCE_INLINE_ RID get_self() const { return self; }
	virtual PhysicsServer::JointType get_type() const = 0;
	BodySW *get_body_a() const { return A; }
	BodySW *get_body_b() const { return B; }
	// In both bodies' lists (false: a list could not take it).
	bool is_registered() const { return registered; }
	// Takes the joint out of both bodies' maps (the server, before deleting it).
	void unregister() {
		A->remove_constraint(this);
		B->remove_constraint(this);
	}
};

// Completes the unit vector n to a right-handed orthonormal basis (n, p, q).
_FORCE_INLINE_ void _joint3d_plane_space(const Vector3 &n, Vector3 &p, Vector3 &q) {
	if (Math::abs(n.z) > 0.7071067811865476) {
		real_t a = n.y * n.y + n.z * n.z;
		real_t k = 1.0 / Math::sqrt(a);
		p = Vector3(0, -n.z * k, n.y * k);
		q = Vector3(a * k, -n.x * p.z, n.x * p.y);
	} else {
		real_t a = n.x * n.x + n.y * n.y;
		real_t k = 1.0 / Math::sqrt(a);
		p = Vector3(-n.y * k, n.x * k, 0);
		q = Vector3(-n.z * p.y, n.z * p.x, a * k);
	}
}

// The angle of (x, y) in [-pi, pi], exact at multiples of pi/4; 0 for (0, 0).
_FORCE_INLINE_ real_t _joint3d_atan2fast(real_t y, real_t x) {
	real_t coeff_1 = 0.7853982f;
	real_t coeff_2 = 2.3561945f;
	real_t abs_y = Math::abs(y);
	if (x == 0 && abs_y == 0)
		return 0;
	real_t angle;
	if (x >= 0) {
		real_t r = (x - abs_y) / (x + abs_y);
		angle = coeff_1 - coeff_1 * r;
	} else {
		real_t r = (x + abs_y) / (abs_y - x);
		angle = coeff_2 - coeff_1 * r;
	}
	return (y < 0) ? -angle : angle;
}

// The point velocity of a body at a world offset from its origin.
_FORCE_INLINE_ Vector3 _joint3d_velocity(const BodySW *p_body, const Vector3 &p_rel) {
	return p_body->get_linear_velocity() + p_body->get_angular_velocity().cross(p_rel);
}

// The angular denominator of axis n for both bodies.
_FORCE_INLINE_ real_t _joint3d_angular_denominator(const BodySW *p_A, const BodySW *p_B, const Vector3 &p_axis) {
	return p_axis.dot(p_A->get_inv_inertia_tensor().xform(p_axis)) + p_axis.dot(p_B->get_inv_inertia_tensor().xform(p_axis));
}

// The three pivot rows of the hinge and the cone-twist joint. The bodies
// keep their poses from the set-up to the end of the step's solves, so
// the set-up keeps the pivots' offsets from the bodies' origins and each
// row's depth, which every solve of the step reads.
struct JointPivotRowsSW {
	JacobianEntrySW rows[3];
	Vector3 r_a, r_b; // the pivots less the bodies' origins, world axes
	real_t depth[3] = {}; // by row, how far the pivots are apart along it

	void setup(const BodySW *A, const BodySW *B, const Vector3 &p_pivot_A, const Vector3 &p_pivot_B) {
		Vector3 pivot_a_w = A->get_transform().xform(p_pivot_A);
		Vector3 pivot_b_w = B->get_transform().xform(p_pivot_B);
		Vector3 rel = pivot_b_w - pivot_a_w;
		Vector3 normal[3];
		if (rel.length_squared() > 0.00001)
			normal[0] = rel.normalized();
		else
			normal[0] = Vector3(1, 0, 0);
		_joint3d_plane_space(normal[0], normal[1], normal[2]);
		r_a = pivot_a_w - A->get_transform().origin;
		r_b = pivot_b_w - B->get_transform().origin;
		const Matrix3 world_to_A = A->get_transform().basis.transposed();
		const Matrix3 world_to_B = B->get_transform().basis.transposed();
		for (int i = 0; i < 3; i++) {
			rows[i] = JacobianEntrySW(world_to_A, world_to_B,
			                          r_a, r_b, normal[i],
			                          A->get_inv_inertia(), A->get_inv_mass(), B->get_inv_inertia(), B->get_inv_mass());
			depth[i] = -(pivot_a_w - pivot_b_w).dot(normal[i]);
		}
	}

	void solve(BodySW *A, BodySW *B, real_t p_bias, real_t p_step) {
		Vector3 vel = _joint3d_velocity(A, r_a) - _joint3d_velocity(B, r_b);
		real_t tau = p_bias / p_step;
		for (int i = 0; i < 3; i++) {
			if (!rows[i].is_active())
				continue;
			const Vector3 &n = rows[i].m_linearAxis;
			real_t rel_vel = n.dot(vel);
			real_t impulse = (depth[i] * tau - rel_vel) / rows[i].getDiagonal();
			Vector3 impulse_vector = n * impulse;
			A->apply_impulse(r_a, impulse_vector);
			B->apply_impulse(r_b, -impulse_vector);
		}
	}
};
