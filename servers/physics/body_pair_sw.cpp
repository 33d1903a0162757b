#include "servers/physics/body_pair_sw.h"

#include "servers/physics/collision_solver_sat.h"
#include "servers/physics/collision_solver_sw.h"
#include "servers/physics/lanes_sw.h"
#include "servers/physics/space_sw.h"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <type_traits>
#if defined(__SSE__)
#include <xmmintrin.h>
#endif

// The functions marked with this (the pair's setup, contact matching and
// solves) are also built with the three-operand (AVX) encoding of the same
// operations: no register copies before each operation that would
// overwrite an operand still needed.
#define BP3D_WIDE_CLONES _TARGET_CLONES_("avx")

// Thresholds of the contact solver.
static constexpr float BP3D_MIN_VELOCITY = 0.0001f;
static constexpr float BP3D_MAX_BIAS_ROTATION = 0.00001f;
// Friction takes the square of the tangential speed: past about 1.8e19 it
// overflows, and the impulse came out NaN (inf / inf), which every velocity
// it touched kept. Such a contact slides without friction. A pair solved
// alone tests the impulse's square in the clamp's branch, which a NaN or
// an infinite square takes (so a finite impulse pays nothing for it); a
// batch tests the speed's square with the others of its row.
static constexpr float BP3D_FLOAT_MAX = 3.4028234663852886e38f;
// An impulse is a momentum: a contact mass of 1e30 (a body that heavy on a
// floor) met at 1e10 m/s asks for one past the float range, and the
// infinite impulse made NaN of both bodies' velocities (and of the floor's,
// and so of everything else on it). A contact's mass is no more than the
// inverse of the pair's summed inverse masses; below this sum the pair is
// guarded: solved alone, with its impulses kept to the float range. Above
// it an impulse passes the range only past 3.4e23 m/s.
static constexpr float BP3D_GUARDED_INV_MASS = 1e-15f;
// The other half of that bound: a lighter pair is guarded when its bodies
// move so fast that the relative velocity at a contact could pass it. The
// magnitudes of the relative velocity and of the two angular velocities,
// summed component by component, bound that velocity over lever arms up to
// the world's size (1e7); with a contact mass up to 1e15, 1e16 leaves a
// margin of 1e7 below the range.
static constexpr float BP3D_GUARDED_SPEED = 1e16f;

// Whether any component of p_speeds passes BP3D_GUARDED_SPEED (a NaN does
// not).
static _FORCE_INLINE_ bool _bp3d_past_guarded_speed(BodyPairSW::SolverLane p_speeds) {
	const BodyPairSW::SolverLane bound{ BP3D_GUARDED_SPEED, BP3D_GUARDED_SPEED, BP3D_GUARDED_SPEED, BP3D_GUARDED_SPEED };
#if defined(__SSE__)
	return _mm_movemask_ps(_mm_cmpgt_ps(reinterpret_cast<__m128>(p_speeds), reinterpret_cast<__m128>(bound))) != 0;
#else
	return p_speeds[0] > bound[0] || p_speeds[1] > bound[1] || p_speeds[2] > bound[2];
#endif
}

// Matrix3::xform, the same three dot products, made inline in the pair's
// per-contact loops.
static _FORCE_INLINE_ Vector3 _bp3d_basis_xform(const Matrix3 &p_m, const Vector3 &p_v) {
	return Vector3(p_m[0].dot(p_v), p_m[1].dot(p_v), p_m[2].dot(p_v));
}

void BodyPairSW::_contact_added_callback(const Vector3 &p_point_A, const Vector3 &p_point_B, void *p_userdata) {
	static_cast<BodyPairSW *>(p_userdata)->contact_added_callback(p_point_A, p_point_B);
}

BP3D_WIDE_CLONES void BodyPairSW::contact_added_callback(const Vector3 &p_point_A, const Vector3 &p_point_B) {
	// Both points relative to A's origin; stored in the bodies' local frames.
	int new_index = contact_count;
	CHECK_COND(new_index >= (MAX_CONTACTS + 1));

	Vector3 local_A = _bp3d_basis_xform(A->get_inv_transform().basis, p_point_A);
	Vector3 local_B = _bp3d_basis_xform(B->get_inv_transform().basis, p_point_B - offset_B);

	Contact contact;
	Vector3 n = p_point_A - p_point_B;
	// The length's float root: the double one rounded, as length() makes it.
	real_t nl = _sw3d_sqrt(n.length_squared());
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
			known_points &= ~(1u << i);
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
		// not move meanwhile), so each is worked out once. Those of the
		// contacts whose points are known came with them (validate_contacts
		// keeps its depths, the same sums as here).
		for (int i = 0; i < contact_count; i++) {
			if (!((known_depths | known_points) & (1u << i))) {
				const Contact &c = contacts[i];
				Vector3 global_A, global_B;
				_stored_points(i, global_A, global_B);
				stored_depths[i] = c.normal.dot(global_A - global_B);
				known_depths |= 1u << i;
			}
			float depth = stored_depths[i];
			if (depth < min_depth) {
				min_depth = depth;
				least_deep = i;
			}
		}
		if (least_deep == -1) {
			// No stored depth below the search's start: shapes of 1e10 and
			// more, or depths that are not numbers. The same points come
			// back every step for as long as the pair lasts, so the pair
			// says so once.
			if (!least_deep_reported) {
				least_deep_reported = true;
				_err_print_error(__FUNCTION__, __FILE__, __LINE__, "Condition ' least_deep==-1 ' is true.");
			}
			return;
		}
		Vector3 global_A = _bp3d_basis_xform(A->get_transform().basis, contact.local_A);
		Vector3 global_B = _bp3d_basis_xform(B->get_transform().basis, contact.local_B) + offset_B;
		float new_depth = contact.normal.dot(global_A - global_B);
		float keep_margin = min_depth > 0 ? space->get_contact_max_allowed_penetration() * 0.5f : 0.0f;
		if (new_depth >= min_depth + keep_margin) {
			contact.rA = global_A;
			contact.rB = global_B;
			contacts[least_deep] = contact;
			stored_depths[least_deep] = new_depth;
			known_points |= 1u << least_deep;
		}
		return;
	}

	contacts[new_index] = contact;
	known_depths &= ~(1u << new_index);
	contact_count++;
}

// Contact p_index's world points, A's and B's from A's origin: those
// validate_contacts kept, or worked out from its local points.
_FORCE_INLINE_ void BodyPairSW::_stored_points(int p_index, Vector3 &r_global_A, Vector3 &r_global_B) const {
	const Contact &c = contacts[p_index];
	if (known_points & (1u << p_index)) {
		r_global_A = c.rA;
		r_global_B = c.rB;
		return;
	}
	r_global_A = _bp3d_basis_xform(A->get_transform().basis, c.local_A);
	r_global_B = _bp3d_basis_xform(B->get_transform().basis, c.local_B) + offset_B;
}

// *p_to = *p_from, four floats at a time (a contact is floats only): the
// compiler made the plain copy a string move, whose start-up cost more
// than the copy itself.
template <class C>
static _FORCE_INLINE_ void _bp3d_copy_contact(C *p_to, const C *p_from) {
	typedef BodyPairSW::SolverLane Chunk;
	static_assert(sizeof(C) % sizeof(Chunk) == 0 && std::is_trivially_copyable<C>::value, "a contact is whole chunks of plain floats");
	Chunk *to = reinterpret_cast<Chunk *>(p_to);
	const Chunk *from = reinterpret_cast<const Chunk *>(p_from);
#pragma GCC unroll 32
	for (size_t k = 0; k < sizeof(C) / sizeof(Chunk); k++)
		to[k] = from[k];
}

// The contact's three floats at p_v as a lane, read with the float after
// them (a point that more of the contact follows) and that lane cleared.
static _FORCE_INLINE_ BodyPairSW::SolverLane _bp3d_point_lane(const Vector3 &p_v) {
	typedef int32_t Bits __attribute__((vector_size(16)));
	Bits l;
	memcpy(&l, &p_v.x, sizeof(Bits));
	return reinterpret_cast<BodyPairSW::SolverLane>(l & Bits{ -1, -1, -1, 0 });
}

BP3D_WIDE_CLONES void BodyPairSW::validate_contacts() {
	// Drops contacts that drifted apart along or across the normal.
	if (contact_count == 0) {
		known_points = 0;
		return;
	}
	real_t max_separation = space->get_contact_max_separation();
	real_t max_separation2 = max_separation * max_separation;
	// Both bases by columns, read once (through the bodies' fields every
	// store to a contact could have changed them): lane i of
	// (c0 x + c1 y) + c2 z is row i's dot product with (x, y, z), the sums
	// of Matrix3::xform in their order.
	typedef SolverLane Lane;
	const Matrix3 &basis_A = A->get_transform().basis;
	const Matrix3 &basis_B = B->get_transform().basis;
	const Lane a0{ basis_A[0][0], basis_A[1][0], basis_A[2][0], 0 };
	const Lane a1{ basis_A[0][1], basis_A[1][1], basis_A[2][1], 0 };
	const Lane a2{ basis_A[0][2], basis_A[1][2], basis_A[2][2], 0 };
	const Lane b0{ basis_B[0][0], basis_B[1][0], basis_B[2][0], 0 };
	const Lane b1{ basis_B[0][1], basis_B[1][1], basis_B[2][1], 0 };
	const Lane b2{ basis_B[0][2], basis_B[1][2], basis_B[2][2], 0 };
	const Lane offset{ offset_B.x, offset_B.y, offset_B.z, 0 };
	static_assert(offsetof(Contact, local_A) == offsetof(Contact, normal) + sizeof(Vector3) && offsetof(Contact, local_B) == offsetof(Contact, local_A) + sizeof(Vector3) &&
	                      offsetof(Contact, rA) == offsetof(Contact, local_B) + sizeof(Vector3) && offsetof(Contact, rB) == offsetof(Contact, rA) + sizeof(Vector3) &&
	                      offsetof(Contact, acc_normal_impulse) == offsetof(Contact, rB) + sizeof(Vector3),
	        "a contact's points follow each other, and more of it follows them");
	int count = contact_count;
	uint16_t known = 0;
	for (int i = 0; i < count; i++) {
		Contact &c = contacts[i];
		const Lane n = _bp3d_point_lane(c.normal);
		const Lane global_A = a0 * c.local_A.x + a1 * c.local_A.y + a2 * c.local_A.z;
		const Lane global_B = (b0 * c.local_B.x + b1 * c.local_B.y + b2 * c.local_B.z) + offset;
		const Lane m = (global_A - global_B) * n;
		const float depth = (m[0] + m[1]) + m[2];
		const Lane across = (global_B + n * depth) - global_A;
		const Lane across2 = across * across;
		if (depth < -max_separation || (across2[0] + across2[1]) + across2[2] > max_separation2) {
			if (i < count - 1)
				_bp3d_copy_contact(&contacts[i], &contacts[count - 1]);
			count--;
			i--;
			continue;
		}
		// rA whole (its fourth float lands on rB.x, written next), then rB
		// float by float: the impulses follow it.
		memcpy(reinterpret_cast<char *>(&c) + offsetof(Contact, rA), &global_A, sizeof(Lane));
		c.rB.x = global_B[0];
		c.rB.y = global_B[1];
		c.rB.z = global_B[2];
		stored_depths[i] = depth; // for a full set's search for its least deep
		known |= uint16_t(1u << i);
	}
	contact_count = count;
	known_points = known;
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

static _FORCE_INLINE_ BP3DLane _bp3d_abs(BP3DLane p_v) {
	typedef int32_t Bits __attribute__((vector_size(16)));
	return reinterpret_cast<BP3DLane>(reinterpret_cast<Bits>(p_v) & Bits{ 0x7fffffff, 0x7fffffff, 0x7fffffff, 0x7fffffff });
}

static inline BP3DLane _bp3d_load(const Vector3 &p_v) {
	return BP3DLane{ p_v.x, p_v.y, p_v.z, 0 };
}

static inline void _bp3d_store(Vector3 &r_v, BP3DLane p_l) {
	r_v.x = p_l[0];
	r_v.y = p_l[1];
	r_v.z = p_l[2];
}

// The Vector3 at p_v as a lane, read with the float after it (then
// cleared, by a mask: one load and one operation): for a Vector3 that
// more of the same object follows.
static _FORCE_INLINE_ BP3DLane _bp3d_load_followed(const Vector3 &p_v) {
	typedef int32_t Bits __attribute__((vector_size(16)));
	Bits l;
	memcpy(&l, &p_v.x, sizeof(Bits));
	return reinterpret_cast<BP3DLane>(l & Bits{ -1, -1, -1, 0 });
}

// p_xform == Transform(), with the common case (the very bits of the
// identity) settled by comparing the bytes.
static _FORCE_INLINE_ bool _bp3d_is_identity(const Transform &p_xform) {
	static const Transform identity;
	return memcmp(&p_xform, &identity, sizeof(Transform)) == 0 || p_xform == identity;
}

static inline bool _bp3d_static_or_kinematic(const BodySW *p_body) {
	return p_body->get_mode() <= PhysicsServer::BODY_MODE_KINEMATIC;
}

bool BodyPairSW::setup(float p_step) {
	return _setup(p_step);
}

// Not virtual, so that it can be built twice (see BP3D_WIDE_CLONES).
BP3D_WIDE_CLONES bool BodyPairSW::_setup(float p_step) {
	solve_idle = true; // until the shapes are found touching
	if (!(A->get_layer_mask() & B->get_layer_mask()) || A->has_exception(B->get_self()) || B->has_exception(A->get_self()) ||
	    (_bp3d_static_or_kinematic(A) && _bp3d_static_or_kinematic(B) && !A->can_report_contacts() && !B->can_report_contacts())) {
		collided = false;
		return false;
	}

	offset_B = B->get_transform().origin - A->get_transform().origin;
	validate_contacts();

	// Each body's shape entry, read before anything is stored, so that
	// its index is checked once for the transform, the shape and the
	// trigger flag.
	const Transform &shape_xform_A = A->get_shape_transform(shape_A);
	ShapeSW *shape_A_ptr = A->get_shape(shape_A);
	const bool trigger_A = A->is_shape_set_as_trigger(shape_A);
	const Transform &shape_xform_B = B->get_shape_transform(shape_B);
	ShapeSW *shape_B_ptr = B->get_shape(shape_B);
	const bool trigger_B = B->is_shape_set_as_trigger(shape_B);

	Vector3 offset_A = A->get_transform().origin;
	Transform xform_Au = Transform(A->get_transform().basis, Vector3());
	// A shape placed at its body's origin, unturned (the common case),
	// takes the body's transform as it is. The product with the identity
	// gives the same numbers, but for the sign of a zero.
	Transform xform_A = _bp3d_is_identity(shape_xform_A) ? xform_Au : xform_Au * shape_xform_A;
	Transform xform_Bu = B->get_transform();
	xform_Bu.origin -= offset_A;
	Transform xform_B = _bp3d_is_identity(shape_xform_B) ? xform_Bu : xform_Bu * shape_xform_B;

	known_depths = 0;
	// Without margins: a pile's commonest pairs go straight to their tests.
	const SatPairTest pile_test = sat_pile_pair_test(shape_A_ptr->get_type(), shape_B_ptr->get_type());
	collided = pile_test ? pile_test(shape_A_ptr, xform_A, shape_B_ptr, xform_B, _contact_added_callback, this, &sep_axis, &reference_face)
	                     : CollisionSolverSW::solve_static(shape_A_ptr, xform_A, shape_B_ptr, xform_B, _contact_added_callback, this, &sep_axis, 0, 0, &reference_face, walk_starts);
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
	bool trigger = trigger_A || trigger_B;
	const Matrix3 &IA = A->get_inv_inertia_tensor();
	const Matrix3 &IB = B->get_inv_inertia_tensor();
	const BP3DLane inertia_A[3] = { _bp3d_column(IA, 0), _bp3d_column(IA, 1), _bp3d_column(IA, 2) };
	const BP3DLane inertia_B[3] = { _bp3d_column(IB, 0), _bp3d_column(IB, 1), _bp3d_column(IB, 2) };

	// What the loop reads of the bodies and the space, read once: nothing
	// in it changes them but the warm start, which works on the
	// velocities held here in lanes and written back after the last
	// contact. (Through the bodies' fields, every store to a contact could
	// have been to them, so each contact read them all again.)
	const bool debugging = space->is_debugging_contacts();
	const bool report_A = A->can_report_contacts();
	const bool report_B = B->can_report_contacts();
	const real_t inv_masses = A->get_inv_mass() + B->get_inv_mass();
	const BP3DLane inv_mass_A = _bp3d_splat(A->_inv_mass);
	const BP3DLane inv_mass_B = _bp3d_splat(B->_inv_mass);
	const real_t bounce = MAX(A->get_bounce(), B->get_bounce());
	BP3DLane v_A = _bp3d_load(A->linear_velocity), w_A = _bp3d_load(A->angular_velocity);
	BP3DLane v_B = _bp3d_load(B->linear_velocity), w_B = _bp3d_load(B->angular_velocity);
	const bool fast = _bp3d_past_guarded_speed(_bp3d_abs(v_B - v_A) + _bp3d_abs(w_A) + _bp3d_abs(w_B));

	const BP3DLane offset_B_lane = _bp3d_lane(offset_B);
	solving = 0;
	lever_terms = false;
	for (int i = 0; i < contact_count; i++) {
		Contact &c = contacts[i];

		// The points as lanes, A's and B's from A's origin: those
		// validate_contacts kept (rA is followed by rB, and rB by the
		// impulses), or worked out from the local points. xform_Bu.origin
		// is offset_B, made by the same difference.
		BP3DLane global_A, global_B;
		if (known_points & (1u << i)) {
			global_A = _bp3d_load_followed(c.rA);
			global_B = _bp3d_load_followed(c.rB);
		} else {
			Vector3 point_A, point_B;
			_stored_points(i, point_A, point_B);
			global_A = _bp3d_lane(point_A);
			global_B = _bp3d_lane(point_B);
		}
		// The normal is followed by the local points.
		const BP3DLane n = _bp3d_load_followed(c.normal);

		real_t depth = _bp3d_dot(n, global_A - global_B);
		if (depth <= 0)
			continue;

		const BP3DLane rA = global_A;
		const BP3DLane rB = global_B - offset_B_lane;
		_bp3d_store(c.rA, rA);
		_bp3d_store(c.rB, rB);

		if (debugging || report_A || report_B) {
			const Vector3 point_A(global_A[0], global_A[1], global_A[2]);
			const Vector3 point_B(global_B[0], global_B[1], global_B[2]);
			if (debugging) {
				space->add_debug_contact(point_A + offset_A);
				space->add_debug_contact(point_B + offset_A);
			}
			if (report_A) {
				Vector3 crB = Vector3(w_B[0], w_B[1], w_B[2]).cross(c.rB) + Vector3(v_B[0], v_B[1], v_B[2]);
				A->add_contact(point_A, -c.normal, depth, shape_A, point_B, shape_B, B->get_instance_id(), B->get_self(), crB);
			}
			if (report_B) {
				Vector3 crA = Vector3(w_A[0], w_A[1], w_A[2]).cross(c.rA) + Vector3(v_A[0], v_A[1], v_A[2]);
				B->add_contact(point_B, c.normal, depth, shape_B, point_A, shape_A, A->get_instance_id(), A->get_self(), crA);
			}
		}

		if (trigger || both_fixed)
			continue;

		solving |= 1u << i;

		// Effective mass; 0 rather than infinity when nothing can move
		// along the normal (two bodies without inverse mass). Made in
		// lanes straight into the solve's terms: the lane cross product,
		// matrix product and dot product take the same products and sums,
		// in the same order, as Vector3's and Matrix3's.
		Contact::Terms &t = c.terms;
		t.normal = n;
		t.rA_x_n = _bp3d_cross(rA, n);
		t.rB_x_n = _bp3d_cross(rB, n);
		t.turn_A = _bp3d_xform(inertia_A, t.rA_x_n);
		t.turn_B = _bp3d_xform(inertia_B, t.rB_x_n);
		real_t kNormal = inv_masses;
		kNormal += _bp3d_dot(n, _bp3d_cross(t.turn_A, rA)) + _bp3d_dot(n, _bp3d_cross(t.turn_B, rB));
		c.mass_normal = kNormal > 0 ? 1.0f / kNormal : 0;

		c.bias = -bias * inv_dt * MIN(0.0f, -depth + max_penetration);

		// Warm start: BodySW::apply_impulse on each body, in lanes, with
		// the inverse inertia already at hand.
		BP3DLane j_vec = n * _bp3d_splat(c.acc_normal_impulse) + c.acc_tangent_impulse;
		BP3DLane j_vec_A = -j_vec;
		v_A = v_A + j_vec_A * inv_mass_A;
		w_A = w_A + _bp3d_xform(inertia_A, _bp3d_cross(rA, j_vec_A));
		v_B = v_B + j_vec * inv_mass_B;
		w_B = w_B + _bp3d_xform(inertia_B, _bp3d_cross(rB, j_vec));
		c.acc_bias_impulse = 0;

		c.bounce = bounce;
		if (c.bounce) {
			Vector3 crA = Vector3(w_A[0], w_A[1], w_A[2]).cross(c.rA);
			Vector3 crB = Vector3(w_B[0], w_B[1], w_B[2]).cross(c.rB);
			Vector3 dv = Vector3(v_B[0], v_B[1], v_B[2]) + crB - Vector3(v_A[0], v_A[1], v_A[2]) - crA;
			c.bounce = c.bounce * dv.dot(c.normal);
		}
	}
	const bool was_guarded = guarded;
	guarded = inv_masses < BP3D_GUARDED_INV_MASS || fast;
	if (solving) {
		// The warm start of a guarded pair may overflow through the lever
		// arms (a normal impulse kept at the float range), and so may that
		// of a pair guarded on the step before, which slowed down since and
		// starts from the impulse it kept then: then the pair starts this
		// step from no impulse, and the bodies keep their velocities.
		if (guarded || was_guarded) {
			const BP3DLane zero = (v_A - v_A) + (w_A - w_A) + (v_B - v_B) + (w_B - w_B);
			if (!(zero[0] == 0 && zero[1] == 0 && zero[2] == 0)) {
				for (int i = 0; i < contact_count; i++) {
					contacts[i].acc_normal_impulse = 0;
					contacts[i].acc_tangent_impulse = BP3DLane{ 0, 0, 0, 0 };
					contacts[i].bounce = 0;
				}
				return true;
			}
		}
		_bp3d_store(A->linear_velocity, v_A);
		_bp3d_store(A->angular_velocity, w_A);
		_bp3d_store(B->linear_velocity, v_B);
		_bp3d_store(B->angular_velocity, w_B);
	}
	return true;
}

BP3D_WIDE_CLONES void BodyPairSW::_make_lever_terms() {
	lever_terms = true;
	const Matrix3 &IA = A->get_inv_inertia_tensor();
	const Matrix3 &IB = B->get_inv_inertia_tensor();
	const BP3DLane inertia_A[3] = { _bp3d_column(IA, 0), _bp3d_column(IA, 1), _bp3d_column(IA, 2) };
	const BP3DLane inertia_B[3] = { _bp3d_column(IB, 0), _bp3d_column(IB, 1), _bp3d_column(IB, 2) };
	const real_t inv_masses = A->get_inv_mass() + B->get_inv_mass();
	for (int i = 0; i < contact_count; i++) {
		if (!(solving & (1u << i)))
			continue;
		Contact &c = contacts[i];
		Contact::Terms &t = c.terms;
		const BP3DLane rA = _bp3d_lane(c.rA);
		const BP3DLane rB = _bp3d_lane(c.rB);
		t.rA_yzx = __builtin_shufflevector(rA, rA, 1, 2, 0, 3);
		t.rA_zxy = __builtin_shufflevector(rA, rA, 2, 0, 1, 3);
		t.rB_yzx = __builtin_shufflevector(rB, rB, 1, 2, 0, 3);
		t.rB_zxy = __builtin_shufflevector(rB, rB, 2, 0, 1, 3);
		BP3DLane tangent_k[3] = { BP3DLane{ inv_masses, 0, 0, 0 }, BP3DLane{ 0, inv_masses, 0, 0 }, BP3DLane{ 0, 0, inv_masses, 0 } };
		_bp3d_lever_terms(tangent_k, t.turn_matrix_A, rA, inertia_A);
		_bp3d_lever_terms(tangent_k, t.turn_matrix_B, rB, inertia_B);
		for (int j = 0; j < 3; j++)
			t.tangent_k[j] = tangent_k[j];
	}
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

// A body's velocity at p_first and the one after it (the velocities and
// angular velocities, or the biased ones), six floats one after the other,
// read and written as the batches read and write them: the first four,
// then the last two. A body's velocities pass from pairs solved alone to
// batches and back all through a pass; a load that took its floats from
// two stores, or from part of one, would wait until they had reached the
// cache, where one that matches the store before it takes its floats
// straight from it.
static _FORCE_INLINE_ void _bp3d_load_velocities(const Vector3 &p_first, BP3DLane &r_first, BP3DLane &r_second) {
	const float *f = &p_first.x;
#if defined(__SSE__)
	typedef int32_t Bits __attribute__((vector_size(16)));
	Bits l;
	memcpy(&l, f, sizeof(Bits));
	const BP3DLane h = reinterpret_cast<BP3DLane>(_mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64 *>(f + 4)));
	r_first = reinterpret_cast<BP3DLane>(l & Bits{ -1, -1, -1, 0 });
	r_second = __builtin_shufflevector(reinterpret_cast<BP3DLane>(l), h, 3, 4, 5, 6);
#else
	r_first = BP3DLane{ f[0], f[1], f[2], 0 };
	r_second = BP3DLane{ f[3], f[4], f[5], 0 };
#endif
}

static _FORCE_INLINE_ void _bp3d_store_velocities(Vector3 &r_first, BP3DLane p_first, BP3DLane p_second) {
	float *f = &r_first.x;
#if defined(__SSE__)
	const BP3DLane l = __builtin_shufflevector(p_first, p_second, 0, 1, 2, 4);
	memcpy(f, &l, sizeof(BP3DLane));
	_mm_storel_pi(reinterpret_cast<__m64 *>(f + 4), reinterpret_cast<__m128>(__builtin_shufflevector(p_second, p_second, 1, 2, 3, 3)));
#else
	for (int c = 0; c < 3; c++) {
		f[c] = p_first[c];
		f[3 + c] = p_second[c];
	}
#endif
}

_FORCE_INLINE_ void BodyPairSW::_load_bodies(SolverBody &r_a, SolverBody &r_b) const {
	_bp3d_load_velocities(A->linear_velocity, r_a.v, r_a.w);
	_bp3d_load_velocities(A->biased_linear_velocity, r_a.bv, r_a.bw);
	r_a.inv_mass = _bp3d_splat(A->_inv_mass);
	_bp3d_load_velocities(B->linear_velocity, r_b.v, r_b.w);
	_bp3d_load_velocities(B->biased_linear_velocity, r_b.bv, r_b.bw);
	r_b.inv_mass = _bp3d_splat(B->_inv_mass);
}

_FORCE_INLINE_ void BodyPairSW::_store_bodies(const SolverBody &p_a, const SolverBody &p_b) {
	_bp3d_store_velocities(A->linear_velocity, p_a.v, p_a.w);
	_bp3d_store_velocities(A->biased_linear_velocity, p_a.bv, p_a.bw);
	_bp3d_store_velocities(B->linear_velocity, p_b.v, p_b.w);
	_bp3d_store_velocities(B->biased_linear_velocity, p_b.bv, p_b.bw);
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
template <bool p_guarded>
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
	if constexpr (p_guarded)
		c.acc_bias_impulse = MIN(c.acc_bias_impulse, BP3D_FLOAT_MAX);
	BP3DLane d = _bp3d_splat(c.acc_bias_impulse - jbnOld);
	a.bv -= t.normal * (d * a.inv_mass);
	a.bw -= t.turn_A * d;
	b.bv += t.normal * (d * b.inv_mass);
	b.bw += t.turn_B * d;
	r_needed |= p_bit;
}

// The normal and friction rows of one contact; p_bit joins r_needed when
// either needed an impulse.
template <bool p_guarded>
_FORCE_INLINE_ void BodyPairSW::_solve_velocity(Contact &c, SolverBody &a, SolverBody &b, real_t friction, unsigned &r_needed, unsigned p_bit) {
	const Contact::Terms &t = c.terms;
	real_t vn = _bp3d_dot(t.normal, b.v - a.v) + _bp3d_dot(b.w, t.rB_x_n) - _bp3d_dot(a.w, t.rA_x_n);
	if (std::fabs(vn) > BP3D_MIN_VELOCITY) {
		real_t jn = -(c.bounce + vn) * c.mass_normal;
		real_t jnOld = c.acc_normal_impulse;
		c.acc_normal_impulse = MAX(jnOld + jn, 0.0f);
		if constexpr (p_guarded)
			c.acc_normal_impulse = MIN(c.acc_normal_impulse, BP3D_FLOAT_MAX);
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
			if (!(fi2 <= limit * limit))
				acc = fi2 <= BP3D_FLOAT_MAX ? acc * _bp3d_splat(jtMax / __builtin_sqrtf(fi2)) : jtOld;
			// An infinite impulse also passes an infinite limit.
			if constexpr (p_guarded) {
				if (!(std::isfinite(acc[0]) && std::isfinite(acc[1]) && std::isfinite(acc[2])))
					acc = jtOld;
			}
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
	_solve();
}

// Not virtual, so that it can be built twice (see BP3D_WIDE_CLONES).
BP3D_WIDE_CLONES void BodyPairSW::_solve() {
	if (!collided)
		return;
	if (!lever_terms) {
		if (guarded) {
			_solve_guarded();
			return;
		}
		_make_lever_terms();
	}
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

// As _solve, with the rows kept finite. A pass whose impulses would still
// leave a velocity that is not finite (through the lever arms) is dropped:
// the bodies keep their velocities, and the pair leaves the step with its
// impulses cleared.
void BodyPairSW::_solve_guarded() {
	_make_lever_terms();
	lever_terms = false;
	const unsigned todo = solving;
	unsigned needed = first_pass ? todo : 0;
	SolverBody a, b;
	_load_bodies(a, b);
	const real_t friction = A->get_friction() * B->get_friction();
	Contact *c = contacts;
	for (unsigned bit = 1; bit <= todo; bit <<= 1, c++) {
		if (todo & bit) {
			_solve_bias<true>(*c, a, b, needed, bit);
			_solve_velocity<true>(*c, a, b, friction, needed, bit);
		}
	}
	const BP3DLane zero = (a.v - a.v) + (a.w - a.w) + (a.bv - a.bv) + (a.bw - a.bw) + (b.v - b.v) + (b.w - b.w) + (b.bv - b.bv) + (b.bw - b.bw);
	if (!(zero[0] == 0 && zero[1] == 0 && zero[2] == 0 && zero[3] == 0)) {
		for (int i = 0; i < contact_count; i++) {
			contacts[i].acc_normal_impulse = 0;
			contacts[i].acc_bias_impulse = 0;
			contacts[i].acc_tangent_impulse = BP3DLane{ 0, 0, 0, 0 };
		}
		first_pass = false;
		solving = 0;
		solve_idle = true;
		return;
	}
	_end_solve(needed, a, b);
}

BP3D_WIDE_CLONES void BodyPairSW::solve_two(BodyPairSW &p_a, BodyPairSW &p_b) {
	if (!p_a.lever_terms || !p_b.lever_terms) {
		// A guarded pair is solved alone: the two share no moving body, so
		// one after the other is the same as side by side.
		if (p_a.guarded || p_b.guarded) {
			p_a._solve();
			p_b._solve();
			return;
		}
		if (!p_a.lever_terms)
			p_a._make_lever_terms();
		if (!p_b.lever_terms)
			p_b._make_lever_terms();
	}
	const unsigned todo_a = p_a.solving, todo_b = p_b.solving;
	unsigned needed_a = p_a.first_pass ? todo_a : 0, needed_b = p_b.first_pass ? todo_b : 0;
	SolverBody aa, ab, ba, bb;
	p_a._load_bodies(aa, ab);
	p_b._load_bodies(ba, bb);
	const real_t friction_a = p_a.A->get_friction() * p_a.B->get_friction();
	const real_t friction_b = p_b.A->get_friction() * p_b.B->get_friction();
	Contact *ca = p_a.contacts, *cb = p_b.contacts;
	const unsigned todo = todo_a | todo_b;
	for (unsigned bit = 1; bit <= todo; bit <<= 1, ca++, cb++) {
		if (todo_a & bit)
			_solve_bias(*ca, aa, ab, needed_a, bit);
		if (todo_b & bit)
			_solve_bias(*cb, ba, bb, needed_b, bit);
		if (todo_a & bit)
			_solve_velocity(*ca, aa, ab, friction_a, needed_a, bit);
		if (todo_b & bit)
			_solve_velocity(*cb, ba, bb, friction_b, needed_b, bit);
	}
	p_a._end_solve(needed_a, aa, ab);
	p_b._end_solve(needed_b, ba, bb);
}

// Whether nibble m of p_counts holds the bits set in m, for every m.
static constexpr bool _bp3d_counts_bits(uint64_t p_counts) {
	for (unsigned m = 0; m < 16; m++) {
		if (((p_counts >> (m * 4)) & 15u) != unsigned(__builtin_popcount(m)))
			return false;
	}
	return true;
}

BodyPairSW::BodyPairSW(BodySW *p_A, int p_shape_A, BodySW *p_B, int p_shape_B)
    : ConstraintSW(_arr, 2) {
	static_assert(_bp3d_counts_bits(SOLVING_COUNTS), "the table of contact counts");
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
	static_assert(sizeof(void *) != 8 || (offsetof(Contact, terms.rA_yzx) == 176 && offsetof(BodyPairSW, contacts) == 140),
			"a pair's own state and its first contact's set-up and batch fields fill five cache lines");
#pragma GCC diagnostic pop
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

// The batched solve. Every term is a lane per pair; the sums are those of
// the lane functions above, component by component in their order (a dot
// product (x + y) + z, a cross product's two products and difference, a
// matrix product's columns in order). A row applies to the lanes of its
// mask: their velocities lose the row's change, the others lose +0, which
// leaves any number as it was (a body's gain is taken as the loss of the
// negated change, to the bit the same sum).
typedef BodyPairSW::BatchLanes<8>::Lane BP3DOctet;
// The helpers below take and give eight lanes by value, which a call
// passes one way built with AVX and another way without. All are forced
// inline, so no call passes them, and the compilers' note about it is
// off (clang's, like GCC's); a lambda (a call of its own when not inlined,
// built without AVX) must take them by reference.
#if defined(__GNUC__)
#pragma GCC diagnostic ignored "-Wpsabi"
#endif
// Four of a batch's lanes (half of them), as the processor's 128-bit
// operations take them.
typedef float BP3DQuad __attribute__((vector_size(16)));
typedef int32_t BP3DQuadMask __attribute__((vector_size(16)));

// The helpers from here on take either width, N lanes. (Deduced from an
// argument, a lane type loses its alignment of four floats.)
template <int N>
using BP3DW = typename BodyPairSW::BatchLanes<N>::Lane;
template <int N>
using BP3DWM = typename BodyPairSW::BatchLanes<N>::Mask;

template <int N>
static _FORCE_INLINE_ BP3DW<N> _bp3d_wide_splat(float p_v) {
	BP3DW<N> r;
	for (size_t i = 0; i < sizeof(BP3DW<N>) / sizeof(float); i++)
		r[i] = p_v;
	return r;
}

template <class V>
static _FORCE_INLINE_ auto _bp3d_low(V p_v) {
	return __builtin_shufflevector(p_v, p_v, 0, 1, 2, 3);
}

template <class V>
static _FORCE_INLINE_ auto _bp3d_high(V p_v) {
	return __builtin_shufflevector(p_v, p_v, 4, 5, 6, 7);
}

static _FORCE_INLINE_ BP3DOctet _bp3d_join(BP3DQuad p_low, BP3DQuad p_high) {
	return __builtin_shufflevector(p_low, p_high, 0, 1, 2, 3, 4, 5, 6, 7);
}

template <int N>
static _FORCE_INLINE_ BP3DW<N> _bp3d_wide_and(BP3DWM<N> p_m, BP3DW<N> p_v) {
	return reinterpret_cast<BP3DW<N>>(p_m & reinterpret_cast<BP3DWM<N>>(p_v));
}

template <int N>
static _FORCE_INLINE_ BP3DW<N> _bp3d_wide_neg(BP3DW<N> p_v) {
	return reinterpret_cast<BP3DW<N>>(reinterpret_cast<BP3DWM<N>>(p_v) ^ (BP3DWM<N>{} + INT32_MIN));
}

// |v|, by clearing the sign bit.
template <int N>
static _FORCE_INLINE_ BP3DW<N> _bp3d_wide_abs(BP3DW<N> p_v) {
	return reinterpret_cast<BP3DW<N>>(reinterpret_cast<BP3DWM<N>>(p_v) & (BP3DWM<N>{} + 0x7FFFFFFF));
}

// a > b ? a : b, lane by lane (what the processor's maximum gives).
template <int N>
static _FORCE_INLINE_ BP3DW<N> _bp3d_wide_max(BP3DW<N> p_a, BP3DW<N> p_b) {
	return p_a > p_b ? p_a : p_b;
}

// m ? a : b, lane by lane.
template <int N>
static _FORCE_INLINE_ BP3DW<N> _bp3d_wide_select(BP3DWM<N> p_m, BP3DW<N> p_a, BP3DW<N> p_b) {
	return reinterpret_cast<BP3DW<N>>((reinterpret_cast<BP3DWM<N>>(p_a) & p_m) | (reinterpret_cast<BP3DWM<N>>(p_b) & ~p_m));
}

#if defined(__SSE__)
static _FORCE_INLINE_ BP3DQuad _bp3d_quad_sqrt(BP3DQuad p_v) {
	return reinterpret_cast<BP3DQuad>(_mm_sqrt_ps(reinterpret_cast<__m128>(p_v)));
}
#endif

// sqrt(v), correctly rounded as the scalar root is.
template <int N>
static _FORCE_INLINE_ BP3DW<N> _bp3d_wide_sqrt(BP3DW<N> p_v) {
#if defined(__SSE__)
	if constexpr (sizeof(BP3DW<N>) == sizeof(BP3DQuad))
		return _bp3d_quad_sqrt(p_v);
	else
		return _bp3d_join(_bp3d_quad_sqrt(_bp3d_low(p_v)), _bp3d_quad_sqrt(_bp3d_high(p_v)));
#else
	BP3DW<N> r;
	for (size_t i = 0; i < sizeof(BP3DW<N>) / sizeof(float); i++)
		r[i] = _sw3d_sqrt(p_v[i]);
	return r;
#endif
}

#if defined(__SSE__)
static _FORCE_INLINE_ int _bp3d_quad_bits(BP3DQuadMask p_m) {
	return _mm_movemask_ps(reinterpret_cast<__m128>(p_m));
}
#endif

// Bit i for lane i whose mask is set.
template <int N>
static _FORCE_INLINE_ int _bp3d_wide_bits(BP3DWM<N> p_m) {
#if defined(__SSE__)
	if constexpr (sizeof(BP3DWM<N>) == sizeof(BP3DQuadMask))
		return _bp3d_quad_bits(p_m);
	else
		return _bp3d_quad_bits(_bp3d_low(p_m)) | (_bp3d_quad_bits(_bp3d_high(p_m)) << 4);
#else
	int bits = 0;
	for (size_t i = 0; i < sizeof(BP3DWM<N>) / sizeof(int32_t); i++)
		bits |= (p_m[i] != 0) << i;
	return bits;
#endif
}

template <int N>
static _FORCE_INLINE_ bool _bp3d_wide_any(BP3DWM<N> p_m) {
	return _bp3d_wide_bits<N>(p_m) != 0;
}

template <int N>
static _FORCE_INLINE_ BP3DW<N> _bp3d_wide_dot(const BP3DW<N> *p_a, const BP3DW<N> *p_b) {
	return (p_a[0] * p_b[0] + p_a[1] * p_b[1]) + p_a[2] * p_b[2];
}

// What a lane outside p_on loses: +0, or (p_masked false, when every lane
// with a pair is in p_on) the change itself, which only a lane without a
// pair sees.
template <bool p_masked, int N>
static _FORCE_INLINE_ BP3DW<N> _bp3d_wide_part(BP3DWM<N> p_on, BP3DW<N> p_v) {
	return p_masked ? _bp3d_wide_and<N>(p_on, p_v) : p_v;
}

// An impulse p_j along the normal, A losing it and B gaining it.
template <bool p_masked, int N>
static _FORCE_INLINE_ void _bp3d_wide_push(BP3DWM<N> p_on, const BP3DW<N> *p_n, const BP3DW<N> *p_turn_A, const BP3DW<N> *p_turn_B, BP3DW<N> p_j,
		BP3DW<N> p_inv_mass_A, BP3DW<N> p_inv_mass_B, BP3DW<N> *r_vA, BP3DW<N> *r_wA, BP3DW<N> *r_vB, BP3DW<N> *r_wB) {
	const BP3DW<N> nj = _bp3d_wide_neg<N>(p_j);
	const BP3DW<N> jA = p_j * p_inv_mass_A, njB = nj * p_inv_mass_B;
	for (int i = 0; i < 3; i++) {
		r_vA[i] -= _bp3d_wide_part<p_masked, N>(p_on, p_n[i] * jA);
		r_wA[i] -= _bp3d_wide_part<p_masked, N>(p_on, p_turn_A[i] * p_j);
		r_vB[i] -= _bp3d_wide_part<p_masked, N>(p_on, p_n[i] * njB);
		r_wB[i] -= _bp3d_wide_part<p_masked, N>(p_on, p_turn_B[i] * nj);
	}
}

// A friction impulse p_jt (x, y, z), A losing it and B gaining it.
template <bool p_masked, int N>
static _FORCE_INLINE_ void _bp3d_wide_push_tangent(BP3DWM<N> p_on, const BP3DW<N> *p_jt, const BP3DW<N> (*p_turn_matrix_A)[3], const BP3DW<N> (*p_turn_matrix_B)[3],
		BP3DW<N> p_inv_mass_A, BP3DW<N> p_inv_mass_B, BP3DW<N> *r_vA, BP3DW<N> *r_wA, BP3DW<N> *r_vB, BP3DW<N> *r_wB) {
	const BP3DW<N> njt[3] = { _bp3d_wide_neg<N>(p_jt[0]), _bp3d_wide_neg<N>(p_jt[1]), _bp3d_wide_neg<N>(p_jt[2]) };
	for (int i = 0; i < 3; i++) {
		r_vA[i] -= _bp3d_wide_part<p_masked, N>(p_on, p_jt[i] * p_inv_mass_A);
		r_wA[i] -= _bp3d_wide_part<p_masked, N>(p_on, (p_turn_matrix_A[0][i] * p_jt[0] + p_turn_matrix_A[1][i] * p_jt[1]) + p_turn_matrix_A[2][i] * p_jt[2]);
		r_vB[i] -= _bp3d_wide_part<p_masked, N>(p_on, njt[i] * p_inv_mass_B);
		r_wB[i] -= _bp3d_wide_part<p_masked, N>(p_on, (p_turn_matrix_B[0][i] * njt[0] + p_turn_matrix_B[1][i] * njt[1]) + p_turn_matrix_B[2][i] * njt[2]);
	}
}

static _FORCE_INLINE_ BP3DQuad _bp3d_quad_load(const float *p_f) {
	BP3DQuad l;
	memcpy(&l, p_f, sizeof(BP3DQuad));
	return l;
}

// The first p_rows floats (three or four) of each of four lanes, by
// component: r[c] holds the floats c.
static _FORCE_INLINE_ void _bp3d_quad_transpose(BP3DQuad p_l0, BP3DQuad p_l1, BP3DQuad p_l2, BP3DQuad p_l3, BP3DQuad *r, int p_rows = 3) {
	const BP3DQuad t0 = __builtin_shufflevector(p_l0, p_l1, 0, 4, 1, 5), t1 = __builtin_shufflevector(p_l2, p_l3, 0, 4, 1, 5);
	const BP3DQuad t2 = __builtin_shufflevector(p_l0, p_l1, 2, 6, 3, 7), t3 = __builtin_shufflevector(p_l2, p_l3, 2, 6, 3, 7);
	r[0] = __builtin_shufflevector(t0, t1, 0, 1, 4, 5);
	r[1] = __builtin_shufflevector(t0, t1, 2, 3, 6, 7);
	r[2] = __builtin_shufflevector(t2, t3, 0, 1, 4, 5);
	if (p_rows == 4)
		r[3] = __builtin_shufflevector(t2, t3, 2, 3, 6, 7);
}

// Four floats at p_low, then four at p_high, as eight lanes.
static _FORCE_INLINE_ BP3DOctet _bp3d_octet_load(const float *p_low, const float *p_high) {
	return _bp3d_join(_bp3d_quad_load(p_low), _bp3d_quad_load(p_high));
}

// The shuffles of _bp3d_quad_transpose, made in each half of eight lanes
// at once: with AVX each is one operation that keeps to the halves, so
// eight places come in as four loads of two places each and one
// transpose, not two transposes of four and a join of their halves.
static _FORCE_INLINE_ BP3DOctet _bp3d_octet_unpack_low(BP3DOctet p_a, BP3DOctet p_b) {
	return __builtin_shufflevector(p_a, p_b, 0, 8, 1, 9, 4, 12, 5, 13);
}
static _FORCE_INLINE_ BP3DOctet _bp3d_octet_unpack_high(BP3DOctet p_a, BP3DOctet p_b) {
	return __builtin_shufflevector(p_a, p_b, 2, 10, 3, 11, 6, 14, 7, 15);
}
static _FORCE_INLINE_ BP3DOctet _bp3d_octet_first_halves(BP3DOctet p_a, BP3DOctet p_b) {
	return __builtin_shufflevector(p_a, p_b, 0, 1, 8, 9, 4, 5, 12, 13);
}
static _FORCE_INLINE_ BP3DOctet _bp3d_octet_second_halves(BP3DOctet p_a, BP3DOctet p_b) {
	return __builtin_shufflevector(p_a, p_b, 2, 3, 10, 11, 6, 7, 14, 15);
}

// _bp3d_quad_transpose of the low halves of p_l0 to p_l3 into the low
// halves of r, and of the high halves into the high halves.
static _FORCE_INLINE_ void _bp3d_octet_transpose(BP3DOctet p_l0, BP3DOctet p_l1, BP3DOctet p_l2, BP3DOctet p_l3, BP3DOctet *r, int p_rows = 3) {
	const BP3DOctet t0 = _bp3d_octet_unpack_low(p_l0, p_l1), t1 = _bp3d_octet_unpack_low(p_l2, p_l3);
	const BP3DOctet t2 = _bp3d_octet_unpack_high(p_l0, p_l1), t3 = _bp3d_octet_unpack_high(p_l2, p_l3);
	r[0] = _bp3d_octet_first_halves(t0, t1);
	r[1] = _bp3d_octet_second_halves(t0, t1);
	r[2] = _bp3d_octet_first_halves(t2, t3);
	if (p_rows == 4)
		r[3] = _bp3d_octet_second_halves(t2, t3);
}

// The first p_rows (three or four) of four floats at each of four or
// eight places (as many as BP3DW<N> has lanes), by component.
template <int N, int p_rows = 3>
static _FORCE_INLINE_ void _bp3d_wide_transpose(const float *const *p_f, BP3DW<N> *r) {
	if constexpr (sizeof(BP3DW<N>) == sizeof(BP3DQuad)) {
		_bp3d_quad_transpose(_bp3d_quad_load(p_f[0]), _bp3d_quad_load(p_f[1]), _bp3d_quad_load(p_f[2]), _bp3d_quad_load(p_f[3]), r, p_rows);
	} else {
		_bp3d_octet_transpose(_bp3d_octet_load(p_f[0], p_f[4]), _bp3d_octet_load(p_f[1], p_f[5]), _bp3d_octet_load(p_f[2], p_f[6]), _bp3d_octet_load(p_f[3], p_f[7]), r, p_rows);
	}
}

// A batch reads and writes a body's velocities two at a time: the
// velocities and angular velocities (field 0), or the biased ones (field
// 2), six floats one after the other, as a load (and a store) of the first
// four and one of the last two. The pieces a pass stores are the very
// pieces the next pass, or the next batch that takes the body, loads, so
// each load takes its floats from the store before it while that store is
// still on its way to the cache; a load that overlapped two stores, or a
// store and the other pair of velocities, would wait until they had
// reached it.
static _FORCE_INLINE_ float *_bp3d_velocity_floats(Vector3 *const *p_velocities, int p_body, int p_field) {
	return &p_velocities[p_body][p_field].x;
}

#if defined(__SSE__)
static _FORCE_INLINE_ BP3DQuad _bp3d_quad_load_two(const float *p_f) {
	return reinterpret_cast<BP3DQuad>(_mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64 *>(p_f)));
}
#endif

// The six floats of velocity p_field and the one after it of four bodies,
// by component: r_first the first velocity's x, y and z, r_second the
// second's.
static _FORCE_INLINE_ void _bp3d_quad_gather(Vector3 *const *p_velocities, int p_field, BP3DQuad *r_first, BP3DQuad *r_second) {
#if defined(__SSE__)
	const float *f[4];
	for (int i = 0; i < 4; i++)
		f[i] = _bp3d_velocity_floats(p_velocities, i, p_field);
	const BP3DQuad a0 = _bp3d_quad_load(f[0]), a1 = _bp3d_quad_load(f[1]), a2 = _bp3d_quad_load(f[2]), a3 = _bp3d_quad_load(f[3]);
	const BP3DQuad b0 = _bp3d_quad_load_two(f[0] + 4), b1 = _bp3d_quad_load_two(f[1] + 4), b2 = _bp3d_quad_load_two(f[2] + 4), b3 = _bp3d_quad_load_two(f[3] + 4);
	const BP3DQuad t0 = __builtin_shufflevector(a0, a1, 0, 4, 1, 5), t1 = __builtin_shufflevector(a2, a3, 0, 4, 1, 5);
	const BP3DQuad t2 = __builtin_shufflevector(a0, a1, 2, 6, 3, 7), t3 = __builtin_shufflevector(a2, a3, 2, 6, 3, 7);
	r_first[0] = __builtin_shufflevector(t0, t1, 0, 1, 4, 5);
	r_first[1] = __builtin_shufflevector(t0, t1, 2, 3, 6, 7);
	r_first[2] = __builtin_shufflevector(t2, t3, 0, 1, 4, 5);
	r_second[0] = __builtin_shufflevector(t2, t3, 2, 3, 6, 7);
	const BP3DQuad u0 = __builtin_shufflevector(b0, b1, 0, 4, 1, 5), u1 = __builtin_shufflevector(b2, b3, 0, 4, 1, 5);
	r_second[1] = __builtin_shufflevector(u0, u1, 0, 1, 4, 5);
	r_second[2] = __builtin_shufflevector(u0, u1, 2, 3, 6, 7);
#else
	for (int i = 0; i < 4; i++) {
		const float *f = _bp3d_velocity_floats(p_velocities, i, p_field);
		for (int c = 0; c < 3; c++) {
			r_first[c][i] = f[c];
			r_second[c][i] = f[3 + c];
		}
	}
#endif
}

// The same of as many bodies as BP3DW<N> has lanes.
template <int N>
static _FORCE_INLINE_ void _bp3d_wide_gather(Vector3 *const *p_velocities, int p_field, BP3DW<N> *r_first, BP3DW<N> *r_second) {
	if constexpr (sizeof(BP3DW<N>) == sizeof(BP3DQuad)) {
		_bp3d_quad_gather(p_velocities, p_field, r_first, r_second);
	} else {
#if defined(__SSE__)
		// Bodies i and i + 4 side by side, both halves transposed at once.
		const float *f[8];
		for (int i = 0; i < 8; i++)
			f[i] = _bp3d_velocity_floats(p_velocities, i, p_field);
		BP3DOctet a[4], b[4];
		for (int i = 0; i < 4; i++) {
			a[i] = _bp3d_octet_load(f[i], f[i + 4]);
			b[i] = _bp3d_join(_bp3d_quad_load_two(f[i] + 4), _bp3d_quad_load_two(f[i + 4] + 4));
		}
		BP3DOctet first[4];
		_bp3d_octet_transpose(a[0], a[1], a[2], a[3], first, 4);
		for (int c = 0; c < 3; c++)
			r_first[c] = first[c];
		r_second[0] = first[3];
		const BP3DOctet u0 = _bp3d_octet_unpack_low(b[0], b[1]), u1 = _bp3d_octet_unpack_low(b[2], b[3]);
		r_second[1] = _bp3d_octet_first_halves(u0, u1);
		r_second[2] = _bp3d_octet_second_halves(u0, u1);
#else
		BP3DQuad low[2][3], high[2][3];
		_bp3d_quad_gather(p_velocities, p_field, low[0], low[1]);
		_bp3d_quad_gather(p_velocities + 4, p_field, high[0], high[1]);
		for (int c = 0; c < 3; c++) {
			r_first[c] = _bp3d_join(low[0][c], high[0][c]);
			r_second[c] = _bp3d_join(low[1][c], high[1][c]);
		}
#endif
	}
}

// Back to four of the places, lane 0 first, as the gather reads them.
static _FORCE_INLINE_ void _bp3d_quad_scatter(Vector3 *const *p_velocities, int p_field, const BP3DQuad *p_first, const BP3DQuad *p_second) {
#if defined(__SSE__)
	const BP3DQuad t0 = __builtin_shufflevector(p_first[0], p_first[1], 0, 4, 1, 5), t1 = __builtin_shufflevector(p_first[2], p_second[0], 0, 4, 1, 5);
	const BP3DQuad t2 = __builtin_shufflevector(p_first[0], p_first[1], 2, 6, 3, 7), t3 = __builtin_shufflevector(p_first[2], p_second[0], 2, 6, 3, 7);
	const BP3DQuad a[4] = { __builtin_shufflevector(t0, t1, 0, 1, 4, 5), __builtin_shufflevector(t0, t1, 2, 3, 6, 7),
		__builtin_shufflevector(t2, t3, 0, 1, 4, 5), __builtin_shufflevector(t2, t3, 2, 3, 6, 7) };
	const __m128 u0 = _mm_unpacklo_ps(reinterpret_cast<__m128>(p_second[1]), reinterpret_cast<__m128>(p_second[2]));
	const __m128 u1 = _mm_unpackhi_ps(reinterpret_cast<__m128>(p_second[1]), reinterpret_cast<__m128>(p_second[2]));
	for (int i = 0; i < 4; i++) {
		float *f = _bp3d_velocity_floats(p_velocities, i, p_field);
		memcpy(f, &a[i], sizeof(BP3DQuad));
		if (i == 0)
			_mm_storel_pi(reinterpret_cast<__m64 *>(f + 4), u0);
		else if (i == 1)
			_mm_storeh_pi(reinterpret_cast<__m64 *>(f + 4), u0);
		else if (i == 2)
			_mm_storel_pi(reinterpret_cast<__m64 *>(f + 4), u1);
		else
			_mm_storeh_pi(reinterpret_cast<__m64 *>(f + 4), u1);
	}
#else
	for (int i = 0; i < 4; i++) {
		p_velocities[i][p_field] = Vector3(p_first[0][i], p_first[1][i], p_first[2][i]);
		p_velocities[i][p_field + 1] = Vector3(p_second[0][i], p_second[1][i], p_second[2][i]);
	}
#endif
}

// Back, lane 0 first.
template <int N>
static _FORCE_INLINE_ void _bp3d_wide_scatter(Vector3 *const *p_velocities, int p_field, const BP3DW<N> *p_first, const BP3DW<N> *p_second) {
	if constexpr (sizeof(BP3DW<N>) == sizeof(BP3DQuad)) {
		_bp3d_quad_scatter(p_velocities, p_field, p_first, p_second);
	} else {
#if defined(__SSE__)
		// The gather's operations backwards: bodies i and i + 4 side by
		// side, lanes 0 to 3 stored first, as two scatters of four store
		// them.
		const BP3DOctet t0 = _bp3d_octet_unpack_low(p_first[0], p_first[1]), t1 = _bp3d_octet_unpack_low(p_first[2], p_second[0]);
		const BP3DOctet t2 = _bp3d_octet_unpack_high(p_first[0], p_first[1]), t3 = _bp3d_octet_unpack_high(p_first[2], p_second[0]);
		const BP3DOctet a[4] = { _bp3d_octet_first_halves(t0, t1), _bp3d_octet_second_halves(t0, t1),
			_bp3d_octet_first_halves(t2, t3), _bp3d_octet_second_halves(t2, t3) };
		const BP3DOctet u[2] = { _bp3d_octet_unpack_low(p_second[1], p_second[2]), _bp3d_octet_unpack_high(p_second[1], p_second[2]) };
		for (int h = 0; h < 2; h++) {
			for (int i = 0; i < 4; i++) {
				float *f = _bp3d_velocity_floats(p_velocities, 4 * h + i, p_field);
				const BP3DQuad q = h ? _bp3d_high(a[i]) : _bp3d_low(a[i]);
				memcpy(f, &q, sizeof(BP3DQuad));
				const __m128 two = reinterpret_cast<__m128>(h ? _bp3d_high(u[i >> 1]) : _bp3d_low(u[i >> 1]));
				if (i & 1)
					_mm_storeh_pi(reinterpret_cast<__m64 *>(f + 4), two);
				else
					_mm_storel_pi(reinterpret_cast<__m64 *>(f + 4), two);
			}
		}
#else
		const BP3DQuad low[2][3] = { { _bp3d_low(p_first[0]), _bp3d_low(p_first[1]), _bp3d_low(p_first[2]) },
			{ _bp3d_low(p_second[0]), _bp3d_low(p_second[1]), _bp3d_low(p_second[2]) } };
		const BP3DQuad high[2][3] = { { _bp3d_high(p_first[0]), _bp3d_high(p_first[1]), _bp3d_high(p_first[2]) },
			{ _bp3d_high(p_second[0]), _bp3d_high(p_second[1]), _bp3d_high(p_second[2]) } };
		_bp3d_quad_scatter(p_velocities, p_field, low[0], low[1]);
		_bp3d_quad_scatter(p_velocities + 4, p_field, high[0], high[1]);
#endif
	}
}

// _bp3d_lever_terms in lanes, p_inertia[m][j] being row m, column j of
// the inverse inertia: the same products and differences, component by
// component.
template <int N>
static _FORCE_INLINE_ void _bp3d_wide_lever_terms(BP3DW<N> (*r_k)[3], BP3DW<N> (*r_turn)[3], const BP3DW<N> *p_r, const BP3DW<N> (*p_inertia)[3]) {
	const BP3DW<N> rx = p_r[0], ry = p_r[1], rz = p_r[2];
	for (int m = 0; m < 3; m++) {
		r_turn[0][m] = p_inertia[m][1] * rz - p_inertia[m][2] * ry;
		r_turn[1][m] = p_inertia[m][2] * rx - p_inertia[m][0] * rz;
		r_turn[2][m] = p_inertia[m][0] * ry - p_inertia[m][1] * rx;
	}
	for (int j = 0; j < 3; j++) {
		const BP3DW<N> *t = r_turn[j];
		r_k[j][0] -= ry * t[2] - rz * t[1];
		r_k[j][1] -= rz * t[0] - rx * t[2];
		r_k[j][2] -= rx * t[1] - ry * t[0];
	}
}

template <int N>
_FORCE_INLINE_ void BodyPairSW::_batch_begin(BatchOf<N> &r_batch, BodyPairSW *const *p_pairs, int p_count, BatchSpare &r_spare) {
	typedef typename BatchLanes<N>::Lane W;
	// A body's four velocities, one after the other, as Batch::velocity
	// reads them.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
	static_assert(offsetof(BodySW, angular_velocity) == offsetof(BodySW, linear_velocity) + sizeof(Vector3) &&
					offsetof(BodySW, biased_linear_velocity) == offsetof(BodySW, linear_velocity) + 2 * sizeof(Vector3) &&
					offsetof(BodySW, biased_angular_velocity) == offsetof(BodySW, linear_velocity) + 3 * sizeof(Vector3),
			"a body's velocities follow each other");
	static_assert(offsetof(Contact, acc_normal_impulse) == offsetof(Contact, rB) + sizeof(Vector3) &&
					offsetof(Contact, mass_normal) == offsetof(Contact, acc_bias_impulse) + sizeof(float) &&
					offsetof(Contact, bias) == offsetof(Contact, mass_normal) + sizeof(float) &&
					offsetof(Contact, bounce) == offsetof(Contact, bias) + sizeof(float),
			"a contact's normal impulse follows rB, and its mass, bias and bounce its bias impulse");
#pragma GCC diagnostic pop
	r_batch.count = p_count;
	r_batch.first_pass = true;
	r_batch.slots = 0;
	for (int i = 0; i < N; i++) {
		BodyPairSW *p = i < p_count ? p_pairs[i] : nullptr;
		r_batch.pairs[i] = p;
		if (p) {
			BodySW *bodies[2] = { p->A, p->B };
			for (int s = 0; s < 2; s++)
				r_batch.velocity[s][i] = &bodies[s]->linear_velocity;
			r_batch.inv_mass_A[i] = p->A->_inv_mass;
			r_batch.inv_mass_B[i] = p->B->_inv_mass;
			r_batch.friction[i] = p->A->get_friction() * p->B->get_friction();
			r_batch.slots = MAX(r_batch.slots, p->get_solving_count());
		} else {
			for (int s = 0; s < 2; s++)
				r_batch.velocity[s][i] = reinterpret_cast<Vector3 *>(r_spare.f);
			r_batch.inv_mass_A[i] = r_batch.inv_mass_B[i] = r_batch.friction[i] = 0;
		}
	}
	for (float &f : r_spare.f)
		f = 0;
	// Row m, column j of each lane's world inverse inertia (zeros for a
	// lane without a pair), transposed from the rows as they lie: rows 0
	// and 1 read with the float after them, row 2 with the float before
	// it, so that no read leaves the matrix.
	static_assert(sizeof(Matrix3) == 9 * sizeof(float), "a matrix's rows follow each other");
	static const float no_inertia[9] = {};
	W inertia_A[3][3], inertia_B[3][3];
	for (int s = 0; s < 2; s++) {
		W(*inertia)[3] = s == 0 ? inertia_A : inertia_B;
		const float *matrix[N];
		for (int i = 0; i < N; i++) {
			const BodyPairSW *p = r_batch.pairs[i];
			matrix[i] = p ? &(s == 0 ? p->A : p->B)->get_inv_inertia_tensor()[0][0] : no_inertia;
		}
		const float *f[N];
		for (int m = 0; m < 2; m++) {
			for (int i = 0; i < N; i++)
				f[i] = matrix[i] + 3 * m;
			_bp3d_wide_transpose<N>(f, inertia[m]);
		}
		for (int i = 0; i < N; i++)
			f[i] = matrix[i] + 5;
		W last[4];
		_bp3d_wide_transpose<N, 4>(f, last);
		for (int j = 0; j < 3; j++)
			inertia[2][j] = last[j + 1];
	}
	// What a lane without a contact taking part reads: zeros, which keep
	// its sums finite (nothing of it is applied). Every lane reads a
	// contact, so the gathers below take no branch.
	static const Contact no_contact = Contact();
	// Slot k of a lane holds its pair's k-th contact taking part: the
	// contacts keep their order, and one that sits out this step takes no
	// slot. What each lane has still to place:
	unsigned left[N];
	for (int i = 0; i < N; i++)
		left[i] = r_batch.placed[i] = r_batch.pairs[i] ? r_batch.pairs[i]->solving : 0;
	for (int k = 0; k < r_batch.slots; k++) {
		BatchContactOf<N> &w = r_batch.contacts[k];
		// The lanes' contacts.
		const Contact *src[N];
		for (int i = 0; i < N; i++) {
			const bool on = left[i] != 0;
			r_batch.solving[k][i] = on ? -1 : 0;
			src[i] = on ? &r_batch.pairs[i]->contacts[__builtin_ctz(left[i])] : &no_contact;
			left[i] &= left[i] - 1;
		}
		// Three floats at each lane's p_member, or four: where the contact
		// goes on with the next member.
		auto wide = [&](auto p_member, W *r_lanes, auto p_rows) {
			const float *f[N];
			for (int i = 0; i < N; i++)
				f[i] = reinterpret_cast<const float *>(&p_member(*src[i]));
			_bp3d_wide_transpose<N, decltype(p_rows)::value>(f, r_lanes);
		};
		const std::integral_constant<int, 3> three;
		const std::integral_constant<int, 4> four;
		wide([](const Contact &c) -> const SolverLane & { return c.terms.normal; }, w.normal, three);
		wide([](const Contact &c) -> const SolverLane & { return c.terms.rA_x_n; }, w.rA_x_n, three);
		wide([](const Contact &c) -> const SolverLane & { return c.terms.rB_x_n; }, w.rB_x_n, three);
		wide([](const Contact &c) -> const SolverLane & { return c.terms.turn_A; }, w.turn_A, three);
		wide([](const Contact &c) -> const SolverLane & { return c.terms.turn_B; }, w.turn_B, three);
		wide([](const Contact &c) -> const SolverLane & { return c.acc_tangent_impulse; }, w.acc_tangent, three);
		// rA is followed by rB, rB by the normal impulse, and the bias
		// impulse by the mass, the bias and the bounce.
		wide([](const Contact &c) -> const Vector3 & { return c.rA; }, w.rA, three);
		W rB_then[4];
		wide([](const Contact &c) -> const Vector3 & { return c.rB; }, rB_then, four);
		for (int j = 0; j < 3; j++)
			w.rB[j] = rB_then[j];
		w.acc_normal = rB_then[3];
		W scalars[4];
		wide([](const Contact &c) -> const float & { return c.acc_bias_impulse; }, scalars, four);
		w.acc_bias = scalars[0];
		w.mass_normal = scalars[1];
		w.bias = scalars[2];
		w.bounce = scalars[3];
		// The lever terms, as _make_lever_terms makes them.
		const W inv_masses = r_batch.inv_mass_A + r_batch.inv_mass_B;
		for (int j = 0; j < 3; j++) {
			for (int m = 0; m < 3; m++)
				w.tangent_k[j][m] = j == m ? inv_masses : _bp3d_wide_splat<N>(0);
		}
		_bp3d_wide_lever_terms<N>(w.tangent_k, w.turn_matrix_A, w.rA, inertia_A);
		_bp3d_wide_lever_terms<N>(w.tangent_k, w.turn_matrix_B, w.rB, inertia_B);
	}
}

// Each slot takes its position correction, then its normal and friction
// rows, as solve takes a contact's. The two share nothing (the first reads
// and writes only the biased velocities and the bias impulses), so each
// keeps its own order whichever comes first; side by side, the short chain
// of dependent operations of the correction runs while the long one of
// the friction row waits, where one part after the other left the
// processor mostly waiting on one chain at a time. A part that applied
// nothing leaves the bodies as they were.
template <int N>
_FORCE_INLINE_ bool BodyPairSW::_batch_solve(BatchOf<N> &p_batch) {
	typedef typename BatchLanes<N>::Lane W;
	typedef typename BatchLanes<N>::Mask WM;
	const W zero = _bp3d_wide_splat<N>(0);
	const W min_velocity = _bp3d_wide_splat<N>(BP3D_MIN_VELOCITY);
	const W min_velocity_2 = _bp3d_wide_splat<N>(BP3D_MIN_VELOCITY * BP3D_MIN_VELOCITY);
	const W float_max = _bp3d_wide_splat<N>(BP3D_FLOAT_MAX);
	const W max_bias_rotation = _bp3d_wide_splat<N>(BP3D_MAX_BIAS_ROTATION);
	const W inv_mass_A = p_batch.inv_mass_A, inv_mass_B = p_batch.inv_mass_B;
	const int slots = p_batch.slots;
	const int lanes = (1 << p_batch.count) - 1; // the lanes with a pair
	// Every slot, used or not, so that this is four stores and not a call.
	WM needed[MAX_CONTACTS];
	for (int k = 0; k < MAX_CONTACTS; k++)
		needed[k] = p_batch.first_pass && k < slots ? p_batch.solving[k] : WM{};

	W bvA[3], bwA[3], bvB[3], bwB[3];
	_bp3d_wide_gather<N>(p_batch.velocity[0], 2, bvA, bwA);
	_bp3d_wide_gather<N>(p_batch.velocity[1], 2, bvB, bwB);
	W vA[3], wA[3], vB[3], wB[3];
	_bp3d_wide_gather<N>(p_batch.velocity[0], 0, vA, wA);
	_bp3d_wide_gather<N>(p_batch.velocity[1], 0, vB, wB);
	bool moved_bias = false, moved = false;
	for (int k = 0; k < slots; k++) {
		const WM solving = p_batch.solving[k];
		if (!_bp3d_wide_any<N>(solving))
			continue;
		BatchContactOf<N> &c = p_batch.contacts[k];
		{
			const W d[3] = { bvB[0] - bvA[0], bvB[1] - bvA[1], bvB[2] - bvA[2] };
			const W vbn = (_bp3d_wide_dot<N>(c.normal, d) + _bp3d_wide_dot<N>(bwB, c.rB_x_n)) - _bp3d_wide_dot<N>(bwA, c.rA_x_n);
			const W target = c.bias - vbn;
			const WM on = solving & (_bp3d_wide_abs<N>(target) > min_velocity);
			if (_bp3d_wide_any<N>(on)) {
				const W old = c.acc_bias;
				const W acc = _bp3d_wide_max<N>(old + target * c.mass_normal, zero);
				c.acc_bias = _bp3d_wide_select<N>(on, acc, old);
				if (_bp3d_wide_bits<N>(on) == lanes)
					_bp3d_wide_push<false, N>(on, c.normal, c.turn_A, c.turn_B, acc - old, inv_mass_A, inv_mass_B, bvA, bwA, bvB, bwB);
				else
					_bp3d_wide_push<true, N>(on, c.normal, c.turn_A, c.turn_B, acc - old, inv_mass_A, inv_mass_B, bvA, bwA, bvB, bwB);
				needed[k] |= on;
				moved_bias = true;
			}
		}
		{
			const W d[3] = { vB[0] - vA[0], vB[1] - vA[1], vB[2] - vA[2] };
			const W vn = (_bp3d_wide_dot<N>(c.normal, d) + _bp3d_wide_dot<N>(wB, c.rB_x_n)) - _bp3d_wide_dot<N>(wA, c.rA_x_n);
			const WM on = solving & (_bp3d_wide_abs<N>(vn) > min_velocity);
			if (_bp3d_wide_any<N>(on)) {
				const W old = c.acc_normal;
				const W acc = _bp3d_wide_max<N>(old + _bp3d_wide_neg<N>(c.bounce + vn) * c.mass_normal, zero);
				c.acc_normal = _bp3d_wide_select<N>(on, acc, old);
				if (_bp3d_wide_bits<N>(on) == lanes)
					_bp3d_wide_push<false, N>(on, c.normal, c.turn_A, c.turn_B, acc - old, inv_mass_A, inv_mass_B, vA, wA, vB, wB);
				else
					_bp3d_wide_push<true, N>(on, c.normal, c.turn_A, c.turn_B, acc - old, inv_mass_A, inv_mass_B, vA, wA, vB, wB);
				needed[k] |= on;
				moved = true;
			}
		}

		// Friction, as _solve_velocity has it.
		const W crA[3] = { wA[1] * c.rA[2] - wA[2] * c.rA[1], wA[2] * c.rA[0] - wA[0] * c.rA[2], wA[0] * c.rA[1] - wA[1] * c.rA[0] };
		const W crB[3] = { wB[1] * c.rB[2] - wB[2] * c.rB[1], wB[2] * c.rB[0] - wB[0] * c.rB[2], wB[0] * c.rB[1] - wB[1] * c.rB[0] };
		W dv[3];
		for (int i = 0; i < 3; i++)
			dv[i] = ((vB[i] + crB[i]) - vA[i]) - crA[i];
		const W along = _bp3d_wide_dot<N>(c.normal, dv);
		const W tv[3] = { dv[0] - c.normal[0] * along, dv[1] - c.normal[1] * along, dv[2] - c.normal[2] * along };
		const W tv2 = _bp3d_wide_dot<N>(tv, tv);
		WM on = solving & (tv2 > min_velocity_2) & (tv2 <= float_max);
		if (!_bp3d_wide_any<N>(on))
			continue;
		W ktv[3];
		for (int i = 0; i < 3; i++)
			ktv[i] = (c.tangent_k[0][i] * tv[0] + c.tangent_k[1][i] * tv[1]) + c.tangent_k[2][i] * tv[2];
		const W k_t = _bp3d_wide_dot<N>(tv, ktv);
		on &= k_t > zero;
		if (!_bp3d_wide_any<N>(on))
			continue;
		const W q = tv2 / k_t;
		W acc[3] = { c.acc_tangent[0] - tv[0] * q, c.acc_tangent[1] - tv[1] * q, c.acc_tangent[2] - tv[2] * q };
		const W fi2 = _bp3d_wide_dot<N>(acc, acc);
		const W jt_max = c.acc_normal * p_batch.friction;
		const W limit = _bp3d_wide_max<N>(max_bias_rotation, jt_max);
		const WM clamp = on & (fi2 > limit * limit);
		if (_bp3d_wide_any<N>(clamp)) {
			const W scale = jt_max / _bp3d_wide_sqrt<N>(fi2);
			for (int i = 0; i < 3; i++)
				acc[i] = _bp3d_wide_select<N>(clamp, acc[i] * scale, acc[i]);
		}
		W jt[3];
		for (int i = 0; i < 3; i++) {
			jt[i] = acc[i] - c.acc_tangent[i];
			c.acc_tangent[i] = _bp3d_wide_select<N>(on, acc[i], c.acc_tangent[i]);
		}
		if (_bp3d_wide_bits<N>(on) == lanes)
			_bp3d_wide_push_tangent<false, N>(on, jt, c.turn_matrix_A, c.turn_matrix_B, inv_mass_A, inv_mass_B, vA, wA, vB, wB);
		else
			_bp3d_wide_push_tangent<true, N>(on, jt, c.turn_matrix_A, c.turn_matrix_B, inv_mass_A, inv_mass_B, vA, wA, vB, wB);
		needed[k] |= on;
		moved = true;
	}
	if (moved_bias) {
		_bp3d_wide_scatter<N>(p_batch.velocity[0], 2, bvA, bwA);
		_bp3d_wide_scatter<N>(p_batch.velocity[1], 2, bvB, bwB);
	}
	if (moved) {
		_bp3d_wide_scatter<N>(p_batch.velocity[0], 0, vA, wA);
		_bp3d_wide_scatter<N>(p_batch.velocity[1], 0, vB, wB);
	}

	p_batch.first_pass = false;
	WM live = WM{};
	for (int k = 0; k < slots; k++) {
		p_batch.solving[k] = needed[k];
		live |= needed[k];
	}
	return _bp3d_wide_any<N>(live);
}

template <int N>
_FORCE_INLINE_ void BodyPairSW::_batch_end(const BatchOf<N> &p_batch) {
	for (int i = 0; i < p_batch.count; i++) {
		BodyPairSW *p = p_batch.pairs[i];
		unsigned solving = 0;
		int slot = 0;
		for (unsigned left = p_batch.placed[i]; left; left &= left - 1, slot++) {
			const int k = __builtin_ctz(left);
			if (p_batch.solving[slot][i])
				solving |= 1u << k;
			Contact &c = p->contacts[k];
			const BatchContactOf<N> &w = p_batch.contacts[slot];
			c.acc_normal_impulse = w.acc_normal[i];
			c.acc_bias_impulse = w.acc_bias[i];
			c.acc_tangent_impulse = SolverLane{ w.acc_tangent[0][i], w.acc_tangent[1][i], w.acc_tangent[2][i], 0 };
		}
		if (!p_batch.first_pass) {
			p->first_pass = false;
			p->solving = solving;
			p->solve_idle = !solving;
		}
	}
}

BP3D_WIDE_CLONES void BodyPairSW::batch_begin(Batch &r_batch, BodyPairSW *const *p_pairs, int p_count, BatchSpare &r_spare) {
	_batch_begin(r_batch, p_pairs, p_count, r_spare);
}

BP3D_WIDE_CLONES void BodyPairSW::batch_begin(NarrowBatch &r_batch, BodyPairSW *const *p_pairs, int p_count, BatchSpare &r_spare) {
	_batch_begin(r_batch, p_pairs, p_count, r_spare);
}

BP3D_WIDE_CLONES bool BodyPairSW::batch_solve(Batch &p_batch) {
	return _batch_solve(p_batch);
}

BP3D_WIDE_CLONES bool BodyPairSW::batch_solve(NarrowBatch &p_batch) {
	return _batch_solve(p_batch);
}

void BodyPairSW::batch_end(const Batch &p_batch) {
	_batch_end(p_batch);
}

void BodyPairSW::batch_end(const NarrowBatch &p_batch) {
	_batch_end(p_batch);
}
