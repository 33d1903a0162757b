#include "servers/physics/body_pair_sw.h"

#include "servers/physics/collision_solver_sw.h"
#include "servers/physics/space_sw.h"

#include <cmath>
#if defined(__SSE__)
#include <xmmintrin.h>
#endif

// Thresholds of the contact solver.
static constexpr float BP3D_MIN_VELOCITY = 0.0001f;
static constexpr float BP3D_MAX_BIAS_ROTATION = 0.00001f;

// Matrix3::xform, the same three dot products, made inline in the pair's
// per-contact loops.
static _FORCE_INLINE_ Vector3 _bp3d_basis_xform(const Matrix3 &p_m, const Vector3 &p_v) {
	return Vector3(p_m[0].dot(p_v), p_m[1].dot(p_v), p_m[2].dot(p_v));
}

void BodyPairSW::_contact_added_callback(const Vector3 &p_point_A, const Vector3 &p_point_B, void *p_userdata) {
	static_cast<BodyPairSW *>(p_userdata)->contact_added_callback(p_point_A, p_point_B);
}

void BodyPairSW::contact_added_callback(const Vector3 &p_point_A, const Vector3 &p_point_B) {
	// Both points relative to A's origin; stored in the bodies' local frames.
	int new_index = contact_count;
	CHECK_COND(new_index >= (MAX_CONTACTS + 1));

	Vector3 local_A = _bp3d_basis_xform(A->get_inv_transform().basis, p_point_A);
	Vector3 local_B = _bp3d_basis_xform(B->get_inv_transform().basis, p_point_B - offset_B);

	Contact contact;
	Vector3 n = p_point_A - p_point_B;
	real_t nl = n.length();
	contact.normal = nl > 0 ? n / nl : Vector3();
	contact.local_A = local_A;
	contact.local_B = local_B;

	// A point close to a stored one takes its slot and its impulses.
	real_t recycle_radius_2 = space->get_contact_recycle_radius() * space->get_contact_recycle_radius();
	for (int i = 0; i < contact_count; i++) {
		Contact &c = contacts[i];
		if (c.local_A.distance_squared_to(local_A) < recycle_radius_2 && c.local_B.distance_squared_to(local_B) < recycle_radius_2) {
			contact.acc_normal_impulse = c.acc_normal_impulse;
			contact.acc_tangent_impulse = c.acc_tangent_impulse;
			contact.acc_bias_impulse = c.acc_bias_impulse;
			c = contact;
			known_depths &= ~(1u << i);
			return;
		}
	}

	if (new_index == MAX_CONTACTS) {
		// Full: the least deep of the four stored and the new one goes (the
		// stored one on equal depths). A stored contact that still touches
		// keeps its slot unless the new point is deeper by half the
		// penetration allowance. Two faces lying flat on each other clip to
		// up to eight points of nearly equal depth (the corners, and the
		// crossings of nearly parallel edges, which wander along the edges
		// from step to step); without the margin they took turns in the four
		// slots, each turn dropping an accumulated impulse, and a stack of
		// boxes lost its warm start and fell over. Depths within the
		// allowance get no position bias, so the solver does not tell them
		// apart anyway.
		int least_deep = -1;
		float min_depth = 1e10f;
		// The stored depths hold while the narrow phase runs (the bodies do
		// not move meanwhile), so each is worked out once.
		for (int i = 0; i < contact_count; i++) {
			if (!(known_depths & (1u << i))) {
				const Contact &c = contacts[i];
				Vector3 global_A = _bp3d_basis_xform(A->get_transform().basis, c.local_A);
				Vector3 global_B = _bp3d_basis_xform(B->get_transform().basis, c.local_B) + offset_B;
				stored_depths[i] = c.normal.dot(global_A - global_B);
				known_depths |= 1u << i;
			}
			float depth = stored_depths[i];
			if (depth < min_depth) {
				min_depth = depth;
				least_deep = i;
			}
		}
		CHECK_COND(least_deep == -1);
		Vector3 global_A = _bp3d_basis_xform(A->get_transform().basis, contact.local_A);
		Vector3 global_B = _bp3d_basis_xform(B->get_transform().basis, contact.local_B) + offset_B;
		float new_depth = contact.normal.dot(global_A - global_B);
		float keep_margin = min_depth > 0 ? space->get_contact_max_allowed_penetration() * 0.5f : 0.0f;
		if (new_depth >= min_depth + keep_margin) {
			contacts[least_deep] = contact;
			stored_depths[least_deep] = new_depth;
		}
		return;
	}

	contacts[new_index] = contact;
	known_depths &= ~(1u << new_index);
	contact_count++;
}

void BodyPairSW::validate_contacts() {
	// Drops contacts that drifted apart along or across the normal.
	real_t max_separation = space->get_contact_max_separation();
	real_t max_separation2 = max_separation * max_separation;
	for (int i = 0; i < contact_count; i++) {
		Contact &c = contacts[i];
		Vector3 global_A = _bp3d_basis_xform(A->get_transform().basis, c.local_A);
		Vector3 global_B = _bp3d_basis_xform(B->get_transform().basis, c.local_B) + offset_B;
		Vector3 axis = global_A - global_B;
		float depth = axis.dot(c.normal);
		if (depth < -max_separation || (global_B + c.normal * depth - global_A).length_squared() > max_separation2) {
			if (i < contact_count - 1)
				contacts[i] = contacts[contact_count - 1];
			contact_count--;
			i--;
		}
	}
}

bool BodyPairSW::_test_ccd(float p_step, BodySW *p_A, int p_shape_A, const Transform &p_xform_A, BodySW *p_B, int p_shape_B, const Transform &p_xform_B) {
	Vector3 motion = p_A->get_linear_velocity() * p_step;
	real_t mlen = motion.length();
	if (mlen < 0.00001f)
		return false;
	Vector3 mnormal = motion / mlen;

	real_t min = 0, max = 0;
	p_A->get_shape(p_shape_A)->project_range(mnormal, p_xform_A, min, max);
	if (mlen <= (max - min) * 0.3f)
		return false; // moves less than 30% of its extent: no need

	// The support point along the motion, found in the shape's own frame:
	// the world direction goes in through the inverse (transposed) basis.
	Vector3 dir = p_xform_A.basis.xform_inv(mnormal);
	real_t dl = dir.length();
	dir = dl > 0 ? dir / dl : Vector3();
	Vector3 s = p_A->get_shape(p_shape_A)->get_support(dir);
	Vector3 from = p_xform_A.xform(s);
	Vector3 to = from + motion;

	Transform from_inv = p_xform_B.affine_inverse();
	Vector3 local_from = from_inv.xform(from - mnormal * mlen * 0.1f);
	Vector3 local_to = from_inv.xform(to);

	Vector3 rpos, rnorm;
	if (!p_B->get_shape(p_shape_B)->intersect_segment(local_from, local_to, rpos, rnorm))
		return false;

	// Travel only forward, and stop short of the hit; a hit behind the
	// support point gives no travel instead of a reversed velocity.
	Vector3 hitpos = p_xform_B.xform(rpos);
	real_t newlen = (hitpos - from).dot(mnormal) - (max - min) * 0.01f;
	if (newlen < 0)
		newlen = 0;
	p_A->set_linear_velocity(mnormal * (newlen / p_step));
	return true;
}

typedef BodyPairSW::SolverLane BP3DLane;

static inline BP3DLane _bp3d_lane(const Vector3 &p_v) {
	return BP3DLane{ p_v.x, p_v.y, p_v.z, 0 };
}

static inline BP3DLane _bp3d_column(const Matrix3 &p_m, int p_j) {
	return BP3DLane{ p_m[0][p_j], p_m[1][p_j], p_m[2][p_j], 0 };
}

static inline BP3DLane _bp3d_splat(real_t p_s) {
	return BP3DLane{ p_s, p_s, p_s, p_s };
}

// The same sums, in the same order, as Vector3::dot: (x + y) + z.
static inline real_t _bp3d_dot(BP3DLane p_a, BP3DLane p_b) {
	BP3DLane m = p_a * p_b;
	return m[0] + m[1] + m[2];
}

// Vector3::cross, component by component: a.yzx b.zxy - a.zxy b.yzx.
static inline BP3DLane _bp3d_cross(BP3DLane p_a, BP3DLane p_b) {
	BP3DLane a_yzx = __builtin_shufflevector(p_a, p_a, 1, 2, 0, 3);
	BP3DLane a_zxy = __builtin_shufflevector(p_a, p_a, 2, 0, 1, 3);
	BP3DLane b_yzx = __builtin_shufflevector(p_b, p_b, 1, 2, 0, 3);
	BP3DLane b_zxy = __builtin_shufflevector(p_b, p_b, 2, 0, 1, 3);
	return a_yzx * b_zxy - a_zxy * b_yzx;
}

// _bp3d_cross(p_a, r) with r's two turned copies r.yzx and r.zxy made
// beforehand.
static inline BP3DLane _bp3d_cross_by(BP3DLane p_a, BP3DLane p_b_yzx, BP3DLane p_b_zxy) {
	BP3DLane a_yzx = __builtin_shufflevector(p_a, p_a, 1, 2, 0, 3);
	BP3DLane a_zxy = __builtin_shufflevector(p_a, p_a, 2, 0, 1, 3);
	return a_yzx * p_b_zxy - a_zxy * p_b_yzx;
}

// Matrix3::xform from the matrix's columns: row i's dot product with v,
// (m_i0 x + m_i1 y) + m_i2 z, for the three rows at once.
static inline BP3DLane _bp3d_xform(const BP3DLane *p_columns, BP3DLane p_v) {
	return p_columns[0] * _bp3d_splat(p_v[0]) + p_columns[1] * _bp3d_splat(p_v[1]) + p_columns[2] * _bp3d_splat(p_v[2]);
}

// The lever-arm terms of one body with lever arm r and world inverse inertia
// I, for S the cross-product matrix of r (S v = r x v), column by column
// (the layout the solve reads): r_turn = I S, the turn an impulse gives the
// body (I (r x j)), and r_k gains S^T I S, the matrix with
// t . (S^T I S t) = t . ((I (r x t)) x r) for every t, the body's part of
// the tangential effective mass. p_inertia holds I's columns. Each entry
// is the same two products and difference as written out entry by entry:
// column j of I S is I (r x e_j), and S^T (I S) = -S (I S), so column j of
// k loses r x (column j of I S).
static _FORCE_INLINE_ void _bp3d_lever_terms(BP3DLane *r_k, BP3DLane *r_turn, BP3DLane p_r, const BP3DLane *p_inertia) {
	const BP3DLane rx = _bp3d_splat(p_r[0]), ry = _bp3d_splat(p_r[1]), rz = _bp3d_splat(p_r[2]);
	r_turn[0] = p_inertia[1] * rz - p_inertia[2] * ry;
	r_turn[1] = p_inertia[2] * rx - p_inertia[0] * rz;
	r_turn[2] = p_inertia[0] * ry - p_inertia[1] * rx;
	for (int j = 0; j < 3; j++)
		r_k[j] -= _bp3d_cross(p_r, r_turn[j]);
}

static inline BP3DLane _bp3d_load(const Vector3 &p_v) {
	return BP3DLane{ p_v.x, p_v.y, p_v.z, 0 };
}

static inline void _bp3d_store(Vector3 &r_v, BP3DLane p_l) {
	r_v.x = p_l[0];
	r_v.y = p_l[1];
	r_v.z = p_l[2];
}

static inline bool _bp3d_static_or_kinematic(const BodySW *p_body) {
	return p_body->get_mode() <= PhysicsServer::BODY_MODE_KINEMATIC;
}

bool BodyPairSW::setup(float p_step) {
	solve_idle = true; // until the shapes are found touching
	if (!(A->get_layer_mask() & B->get_layer_mask()) || A->has_exception(B->get_self()) || B->has_exception(A->get_self()) ||
	    (_bp3d_static_or_kinematic(A) && _bp3d_static_or_kinematic(B) && !A->can_report_contacts() && !B->can_report_contacts())) {
		collided = false;
		return false;
	}

	offset_B = B->get_transform().origin - A->get_transform().origin;
	validate_contacts();

	Vector3 offset_A = A->get_transform().origin;
	Transform xform_Au = Transform(A->get_transform().basis, Vector3());
	// A shape placed at its body's origin, unturned (the common case),
	// takes the body's transform as it is. The product with the identity
	// gives the same numbers, but for the sign of a zero.
	const Transform &shape_xform_A = A->get_shape_transform(shape_A);
	const Transform &shape_xform_B = B->get_shape_transform(shape_B);
	static const Transform identity;
	Transform xform_A = shape_xform_A == identity ? xform_Au : xform_Au * shape_xform_A;
	Transform xform_Bu = B->get_transform();
	xform_Bu.origin -= offset_A;
	Transform xform_B = shape_xform_B == identity ? xform_Bu : xform_Bu * shape_xform_B;

	ShapeSW *shape_A_ptr = A->get_shape(shape_A);
	ShapeSW *shape_B_ptr = B->get_shape(shape_B);

	known_depths = 0;
	collided = CollisionSolverSW::solve_static(shape_A_ptr, xform_A, shape_B_ptr, xform_B, _contact_added_callback, this, &sep_axis, 0, 0, &reference_face);
	if (!collided) {
		if (A->is_continuous_collision_detection_enabled() && A->get_mode() > PhysicsServer::BODY_MODE_KINEMATIC && _bp3d_static_or_kinematic(B))
			_test_ccd(p_step, A, shape_A, xform_A, B, shape_B, xform_B);
		if (B->is_continuous_collision_detection_enabled() && B->get_mode() > PhysicsServer::BODY_MODE_KINEMATIC && _bp3d_static_or_kinematic(A))
			_test_ccd(p_step, B, shape_B, xform_B, A, shape_A, xform_A);
		return false;
	}

	solve_idle = false;
	first_pass = true;
	real_t max_penetration = space->get_contact_max_allowed_penetration();

	float bias = 0.3f;
	if (shape_A_ptr->get_custom_bias() || shape_B_ptr->get_custom_bias()) {
		if (shape_A_ptr->get_custom_bias() == 0)
			bias = shape_B_ptr->get_custom_bias();
		else if (shape_B_ptr->get_custom_bias() == 0)
			bias = shape_A_ptr->get_custom_bias();
		else
			bias = (shape_B_ptr->get_custom_bias() + shape_A_ptr->get_custom_bias()) * 0.5f;
	}

	real_t inv_dt = 1.0f / p_step;
	bool both_fixed = _bp3d_static_or_kinematic(A) && _bp3d_static_or_kinematic(B);
	bool trigger = A->is_shape_set_as_trigger(shape_A) || B->is_shape_set_as_trigger(shape_B);
	const Matrix3 &IA = A->get_inv_inertia_tensor();
	const Matrix3 &IB = B->get_inv_inertia_tensor();
	const BP3DLane inertia_A[3] = { _bp3d_column(IA, 0), _bp3d_column(IA, 1), _bp3d_column(IA, 2) };
	const BP3DLane inertia_B[3] = { _bp3d_column(IB, 0), _bp3d_column(IB, 1), _bp3d_column(IB, 2) };

	solving = 0;
	for (int i = 0; i < contact_count; i++) {
		Contact &c = contacts[i];
		c.active = false;

		Vector3 global_A = _bp3d_basis_xform(xform_Au.basis, c.local_A);
		Vector3 global_B = _bp3d_basis_xform(xform_Bu.basis, c.local_B) + xform_Bu.origin;

		real_t depth = c.normal.dot(global_A - global_B);
		if (depth <= 0)
			continue;

		if (space->is_debugging_contacts()) {
			space->add_debug_contact(global_A + offset_A);
			space->add_debug_contact(global_B + offset_A);
		}

		c.rA = global_A;
		c.rB = global_B - offset_B;

		if (A->can_report_contacts()) {
			Vector3 crB = B->get_angular_velocity().cross(c.rB) + B->get_linear_velocity();
			A->add_contact(global_A, -c.normal, depth, shape_A, global_B, shape_B, B->get_instance_id(), B->get_self(), crB);
		}
		if (B->can_report_contacts()) {
			Vector3 crA = A->get_angular_velocity().cross(c.rA) + A->get_linear_velocity();
			B->add_contact(global_B, c.normal, depth, shape_B, global_A, shape_A, A->get_instance_id(), A->get_self(), crA);
		}

		if (trigger || both_fixed)
			continue;

		c.active = true;
		solving |= 1u << i;

		// Effective mass; 0 rather than infinity when nothing can move
		// along the normal (two bodies without inverse mass). Made in
		// lanes straight into the solve's terms: the lane cross product,
		// matrix product and dot product take the same products and sums,
		// in the same order, as Vector3's and Matrix3's.
		Contact::Terms &t = c.terms;
		const BP3DLane n = _bp3d_lane(c.normal);
		const BP3DLane rA = _bp3d_lane(c.rA);
		const BP3DLane rB = _bp3d_lane(c.rB);
		t.normal = n;
		t.rA_x_n = _bp3d_cross(rA, n);
		t.rB_x_n = _bp3d_cross(rB, n);
		t.turn_A = _bp3d_xform(inertia_A, t.rA_x_n);
		t.turn_B = _bp3d_xform(inertia_B, t.rB_x_n);
		real_t kNormal = A->get_inv_mass() + B->get_inv_mass();
		kNormal += _bp3d_dot(n, _bp3d_cross(t.turn_A, rA)) + _bp3d_dot(n, _bp3d_cross(t.turn_B, rB));
		c.mass_normal = kNormal > 0 ? 1.0f / kNormal : 0;

		real_t inv_masses = A->get_inv_mass() + B->get_inv_mass();
		t.rA_yzx = __builtin_shufflevector(rA, rA, 1, 2, 0, 3);
		t.rA_zxy = __builtin_shufflevector(rA, rA, 2, 0, 1, 3);
		t.rB_yzx = __builtin_shufflevector(rB, rB, 1, 2, 0, 3);
		t.rB_zxy = __builtin_shufflevector(rB, rB, 2, 0, 1, 3);
		BP3DLane tangent_k[3] = { BP3DLane{ inv_masses, 0, 0, 0 }, BP3DLane{ 0, inv_masses, 0, 0 }, BP3DLane{ 0, 0, inv_masses, 0 } };
		_bp3d_lever_terms(tangent_k, t.turn_matrix_A, rA, inertia_A);
		_bp3d_lever_terms(tangent_k, t.turn_matrix_B, rB, inertia_B);
		for (int j = 0; j < 3; j++)
			t.tangent_k[j] = tangent_k[j];

		c.bias = -bias * inv_dt * MIN(0.0f, -depth + max_penetration);
		c.depth = depth;

		// Warm start: BodySW::apply_impulse on each body, in lanes, with
		// the inverse inertia already at hand.
		BP3DLane j_vec = n * _bp3d_splat(c.acc_normal_impulse) + c.acc_tangent_impulse;
		BP3DLane j_vec_A = -j_vec;
		_bp3d_store(A->linear_velocity, _bp3d_load(A->linear_velocity) + j_vec_A * _bp3d_splat(A->_inv_mass));
		_bp3d_store(A->angular_velocity, _bp3d_load(A->angular_velocity) + _bp3d_xform(inertia_A, _bp3d_cross(rA, j_vec_A)));
		_bp3d_store(B->linear_velocity, _bp3d_load(B->linear_velocity) + j_vec * _bp3d_splat(B->_inv_mass));
		_bp3d_store(B->angular_velocity, _bp3d_load(B->angular_velocity) + _bp3d_xform(inertia_B, _bp3d_cross(rB, j_vec)));
		c.acc_bias_impulse = 0;

		c.bounce = MAX(A->get_bounce(), B->get_bounce());
		if (c.bounce) {
			Vector3 crA = A->get_angular_velocity().cross(c.rA);
			Vector3 crB = B->get_angular_velocity().cross(c.rB);
			Vector3 dv = B->get_linear_velocity() + crB - A->get_linear_velocity() - crA;
			c.bounce = c.bounce * dv.dot(c.normal);
		}
	}
	return true;
}

// One body's velocities and inverse mass, held in lanes for the length of a
// pair's solve: the two bodies of a pair are distinct, so nothing else
// reads or writes them meanwhile, and keeping them out of memory lets the
// compiler keep the sums in registers.
struct BodyPairSW::SolverBody {
	BP3DLane v, w;   // linear and angular velocity
	BP3DLane bv, bw; // the biased ones
	BP3DLane inv_mass;
};

_FORCE_INLINE_ void BodyPairSW::_load_bodies(SolverBody &r_a, SolverBody &r_b) const {
	r_a = SolverBody{ _bp3d_load(A->linear_velocity), _bp3d_load(A->angular_velocity), _bp3d_load(A->biased_linear_velocity), _bp3d_load(A->biased_angular_velocity), _bp3d_splat(A->_inv_mass) };
	r_b = SolverBody{ _bp3d_load(B->linear_velocity), _bp3d_load(B->angular_velocity), _bp3d_load(B->biased_linear_velocity), _bp3d_load(B->biased_angular_velocity), _bp3d_splat(B->_inv_mass) };
}

_FORCE_INLINE_ void BodyPairSW::_store_bodies(const SolverBody &p_a, const SolverBody &p_b) {
	_bp3d_store(A->linear_velocity, p_a.v);
	_bp3d_store(A->angular_velocity, p_a.w);
	_bp3d_store(A->biased_linear_velocity, p_a.bv);
	_bp3d_store(A->biased_angular_velocity, p_a.bw);
	_bp3d_store(B->linear_velocity, p_b.v);
	_bp3d_store(B->angular_velocity, p_b.w);
	_bp3d_store(B->biased_linear_velocity, p_b.bv);
	_bp3d_store(B->biased_angular_velocity, p_b.bw);
}

// MAX(p_a, 0.0f) without a branch, for the accumulated bias impulse, which
// goes to zero and back unpredictably (on a settling pile a simulated
// branch predictor guessed a quarter of these clamps wrong). The normal
// impulse keeps the branch: it is nearly always above zero, and a branch
// guessed right adds nothing to the chain of dependent operations. SSE's
// maximum returns its second operand unless the first is greater, exactly
// as the macro does (NaN and -0 give +0).
static _FORCE_INLINE_ float _bp3d_max0(float p_a) {
#if defined(__SSE__) && defined(__GNUC__)
	// As an instruction of its own: the intrinsic's scalar set-up costs
	// more than the maximum.
	float zero = 0.0f;
	__asm__("maxss %1, %0"
			: "+x"(p_a)
			: "x"(zero));
	return p_a;
#elif defined(__SSE__)
	return _mm_cvtss_f32(_mm_max_ss(_mm_set_ss(p_a), _mm_setzero_ps()));
#else
	return MAX(p_a, 0.0f);
#endif
}

// A contact's three rows fall in two parts that share nothing: the position
// correction reads and writes only the biased velocities and the bias
// impulse, the normal and friction rows only the velocities and their
// impulses. Taking them one after the other in each contact keeps both
// chains of dependent operations in flight at once. (Taking every
// contact's position correction first gives the same results with fewer
// lanes held, but measured slower: the two chains no longer overlap.)

// The position correction of one contact; p_bit joins r_needed when it
// needed an impulse.
_FORCE_INLINE_ void BodyPairSW::_solve_bias(Contact &c, SolverBody &a, SolverBody &b, unsigned &r_needed, unsigned p_bit) {
	const Contact::Terms &t = c.terms;
	// The relative velocity along the normal read as
	// n . (vB - vA) + wB . (rB x n) - wA . (rA x n), which is
	// n . (vB + wB x rB - vA - wA x rA) with the lever arms made once.
	real_t vbn = _bp3d_dot(t.normal, b.bv - a.bv) + _bp3d_dot(b.bw, t.rB_x_n) - _bp3d_dot(a.bw, t.rA_x_n);
	if (!(std::fabs(-vbn + c.bias) > BP3D_MIN_VELOCITY))
		return;
	real_t jbn = (-vbn + c.bias) * c.mass_normal;
	real_t jbnOld = c.acc_bias_impulse;
	c.acc_bias_impulse = _bp3d_max0(jbnOld + jbn);
	BP3DLane d = _bp3d_splat(c.acc_bias_impulse - jbnOld);
	a.bv -= t.normal * (d * a.inv_mass);
	a.bw -= t.turn_A * d;
	b.bv += t.normal * (d * b.inv_mass);
	b.bw += t.turn_B * d;
	r_needed |= p_bit;
}

// The normal and friction rows of one contact; p_bit joins r_needed when
// either needed an impulse.
_FORCE_INLINE_ void BodyPairSW::_solve_velocity(Contact &c, SolverBody &a, SolverBody &b, real_t friction, unsigned &r_needed, unsigned p_bit) {
	const Contact::Terms &t = c.terms;
	real_t vn = _bp3d_dot(t.normal, b.v - a.v) + _bp3d_dot(b.w, t.rB_x_n) - _bp3d_dot(a.w, t.rA_x_n);
	if (std::fabs(vn) > BP3D_MIN_VELOCITY) {
		real_t jn = -(c.bounce + vn) * c.mass_normal;
		real_t jnOld = c.acc_normal_impulse;
		c.acc_normal_impulse = MAX(jnOld + jn, 0.0f);
		BP3DLane d = _bp3d_splat(c.acc_normal_impulse - jnOld);
		a.v -= t.normal * (d * a.inv_mass);
		a.w -= t.turn_A * d;
		b.v += t.normal * (d * b.inv_mass);
		b.w += t.turn_B * d;
		r_needed |= p_bit;
	}

	// Friction, with the velocities after the normal impulse: an
	// impulse along the tangential velocity tv that stops it, clamped to
	// the friction cone. With K the tangential mass matrix, the impulse
	// -(|tv| / (u . K u)) u along u = tv / |tv| is
	// -tv |tv|^2 / (tv . K tv), which needs no root; the cone's clamp
	// compares squares, and takes the root only when it clamps.
	BP3DLane crA = _bp3d_cross_by(a.w, t.rA_yzx, t.rA_zxy);
	BP3DLane crB = _bp3d_cross_by(b.w, t.rB_yzx, t.rB_zxy);
	BP3DLane dv = b.v + crB - a.v - crA;
	BP3DLane tv = dv - t.normal * _bp3d_splat(_bp3d_dot(t.normal, dv));
	real_t tv2 = _bp3d_dot(tv, tv);
	if (tv2 > BP3D_MIN_VELOCITY * BP3D_MIN_VELOCITY) {
		real_t k = _bp3d_dot(tv, _bp3d_xform(t.tangent_k, tv));
		if (k > 0) {
			BP3DLane jtOld = c.acc_tangent_impulse;
			BP3DLane acc = jtOld - tv * _bp3d_splat(tv2 / k);
			real_t fi2 = _bp3d_dot(acc, acc);
			real_t jtMax = c.acc_normal_impulse * friction;
			real_t limit = MAX(BP3D_MAX_BIAS_ROTATION, jtMax);
			if (fi2 > limit * limit)
				acc *= _bp3d_splat(jtMax / __builtin_sqrtf(fi2));
			c.acc_tangent_impulse = acc;
			BP3DLane jt = acc - jtOld;
			a.v -= jt * a.inv_mass;
			a.w -= _bp3d_xform(t.turn_matrix_A, jt);
			b.v += jt * b.inv_mass;
			b.w += _bp3d_xform(t.turn_matrix_B, jt);
			r_needed |= p_bit;
		}
	}
}

// The end of a pass, in which the contacts of the bits p_needed needed an
// impulse (all that took part, in the step's first pass); only they take
// part in the next pass. So a contact that needs none leaves the step's
// later passes, but not in the first pass: then only the warm start has
// acted, and the constraints solved after it in the same pass may still
// drive its bodies together. Left out from the first pass on, a contact
// under a pile whose neighbours were solved after it ended the step
// approaching, so piles sank past the penetration allowance and crept
// sideways.
_FORCE_INLINE_ void BodyPairSW::_end_solve(unsigned p_needed, const SolverBody &p_a, const SolverBody &p_b) {
	first_pass = false;
	solving = p_needed;
	if (!p_needed) {
		// No impulse: the bodies are as they were, and with every contact
		// out the later passes of this step would do nothing either.
		solve_idle = true;
		return;
	}
	_store_bodies(p_a, p_b);
}

void BodyPairSW::solve(float p_step) {
	if (!collided)
		return;
	const unsigned todo = solving;
	unsigned needed = first_pass ? todo : 0;
	SolverBody a, b;
	_load_bodies(a, b);
	const real_t friction = A->get_friction() * B->get_friction();
	Contact *c = contacts;
	for (unsigned bit = 1; bit <= todo; bit <<= 1, c++) {
		if (todo & bit) {
			_solve_bias(*c, a, b, needed, bit);
			_solve_velocity(*c, a, b, friction, needed, bit);
		}
	}
	_end_solve(needed, a, b);
}

void BodyPairSW::solve_two(BodyPairSW *p_p, BodyPairSW *p_q, float p_step) {
	if (!p_p->collided || !p_q->collided) {
		p_p->solve(p_step);
		p_q->solve(p_step);
		return;
	}
	const unsigned p_todo = p_p->solving;
	const unsigned q_todo = p_q->solving;
	unsigned p_needed = p_p->first_pass ? p_todo : 0;
	unsigned q_needed = p_q->first_pass ? q_todo : 0;
	SolverBody pa, pb, qa, qb;
	p_p->_load_bodies(pa, pb);
	p_q->_load_bodies(qa, qb);
	const unsigned todo = p_todo | q_todo;
	const real_t p_friction = p_p->A->get_friction() * p_p->B->get_friction();
	const real_t q_friction = p_q->A->get_friction() * p_q->B->get_friction();
	for (unsigned bit = 1, i = 0; bit <= todo; bit <<= 1, i++) {
		if (p_todo & bit) {
			_solve_bias(p_p->contacts[i], pa, pb, p_needed, bit);
			_solve_velocity(p_p->contacts[i], pa, pb, p_friction, p_needed, bit);
		}
		if (q_todo & bit) {
			_solve_bias(p_q->contacts[i], qa, qb, q_needed, bit);
			_solve_velocity(p_q->contacts[i], qa, qb, q_friction, q_needed, bit);
		}
	}
	// In this order, as the two solves one after the other write them: a
	// static or kinematic body the two share keeps its velocities anyway.
	p_p->_end_solve(p_needed, pa, pb);
	p_q->_end_solve(q_needed, qa, qb);
}

BodyPairSW::BodyPairSW(BodySW *p_A, int p_shape_A, BodySW *p_B, int p_shape_B)
    : ConstraintSW(_arr, 2) {
	body_pair = true;
	A = _arr[0] = p_A;
	B = _arr[1] = p_B;
	shape_A = p_shape_A;
	shape_B = p_shape_B;
	space = A->get_space();
	// A pair only one body knows would be walked from that body alone: it
	// belongs to both or, when a list cannot take it (reported), to neither,
	// and is then never set up or solved until the broad phase ends it.
	if (A->add_constraint(this, 0) && !B->add_constraint(this, 1))
		A->remove_constraint(this);
}

BodyPairSW::~BodyPairSW() {
	A->remove_constraint(this);
	B->remove_constraint(this);
}
