#include "servers/physics_2d/body_pair_2d_sw.h"

#include "servers/physics_2d/collision_solver_2d_sw.h"
#include "servers/physics_2d/space_2d_sw.h"

#include <cfloat>
#include <cmath>
#include <cstddef>

void BodyPair2DSW::_add_contact(const Vector2 &p_point_A, const Vector2 &p_point_B, void *p_self) {
	BodyPair2DSW *self = static_cast<BodyPair2DSW *>(p_self);
	self->_contact_added_callback(p_point_A, p_point_B);
}

void BodyPair2DSW::_contact_added_callback(const Vector2 &p_point_A, const Vector2 &p_point_B) {
	// Both points relative to A's origin; stored in the bodies' local frames.
	Vector2 local_A = A->get_inv_transform().basis_xform(p_point_A);
	Vector2 local_B = B->get_inv_transform().basis_xform(p_point_B - offset_B);

	int new_index = contact_count;
	// clang-format off
	CHECK_COND(new_index >= (MAX_CONTACTS+1));
	// clang-format on

	// Vector2::normalized's operations, inline (a squared length of 1 is
	// kept as it is, as the root and the divisions would leave it).
	const Vector2 normal = _sw2d_normalized(p_point_A - p_point_B);

	// A point close to a stored one takes its slot and its impulses.
	real_t recycle_radius_2 = space->get_contact_recycle_radius() * space->get_contact_recycle_radius();
	int recycled = -1;
	for (int i = 0; i < contact_count; i++) {
		Contact &c = contacts[i];
		if (c.local_A.distance_squared_to(local_A) < recycle_radius_2 && c.local_B.distance_squared_to(local_B) < recycle_radius_2) {
			recycled = i;
			break;
		}
	}

	if (recycled < 0 && new_index == MAX_CONTACTS) {
		// Full: the least deep of the two stored and the new one goes.
		Contact contact;
		contact.normal = normal;
		contact.local_A = local_A;
		contact.local_B = local_B;
		contact.reused = true;
		int least_deep = -1;
		float min_depth = 1e10f;
		for (int i = 0; i <= contact_count; i++) {
			Contact &c = (i == contact_count) ? contact : contacts[i];
			Vector2 global_A = A->get_transform().basis_xform(c.local_A);
			Vector2 global_B = B->get_transform().basis_xform(c.local_B) + offset_B;
			float depth = c.normal.dot(global_A - global_B);
			if (depth < min_depth) {
				min_depth = depth;
				least_deep = i;
			}
		}
		// clang-format off
		CHECK_COND(least_deep==-1);
		// clang-format on
		if (least_deep < contact_count)
			contacts[least_deep] = contact;
		return;
	}

	// Written in its slot: a recycled contact keeps its impulses, a new one
	// starts from none. Either is inactive until setup's pass over the
	// contacts, which writes the rest of the record (arms, masses, bias,
	// bounce) before the solver reads it; a one-way pair rejected earlier
	// skips that pass and solves only the contacts it kept.
	Contact &c = contacts[recycled >= 0 ? recycled : new_index];
	c.normal = normal;
	c.local_A = local_A;
	c.local_B = local_B;
	c.reused = true;
	c.active = false;
	if (recycled < 0) {
		c.acc_normal_impulse = 0;
		c.acc_tangent_impulse = 0;
		c.acc_bias_impulse = 0;
		contact_count++;
	}
}

void BodyPair2DSW::_validate_contacts() {
	// Drops contacts that drifted apart along or across the normal. A
	// contact the narrow phase did not find again stays, with its impulses:
	// a box resting on a face touches it at two corners, and the narrow
	// phase reports only the corners that are in, so as the box rocks the
	// corners come and go by turns. Dropped at once, each would come back
	// as a new contact without its impulse; in a pile nine contacts in ten
	// were new every step, and a pile 50 boxes tall sank into its floor.
	real_t max_separation = space->get_contact_max_separation();
	real_t max_separation2 = max_separation * max_separation;
	for (int i = 0; i < contact_count; i++) {
		Contact &c = contacts[i];
		c.reused = false;
		Vector2 global_A = A->get_transform().basis_xform(c.local_A);
		Vector2 global_B = B->get_transform().basis_xform(c.local_B) + offset_B;
		Vector2 axis = global_A - global_B;
		float depth = axis.dot(c.normal);
		bool erase = depth < -max_separation || (global_B + c.normal * depth - global_A).length_squared() > max_separation2;
		if (erase) {
			if (i < contact_count - 1)
				contacts[i] = contacts[contact_count - 1];
			contact_count--;
			i--;
		}
	}
}

bool BodyPair2DSW::_test_ccd(float p_step, Body2DSW *p_A, int p_shape_A, const Matrix32 &p_xform_A, Body2DSW *p_B, int p_shape_B, const Matrix32 &p_xform_B, bool p_swap_result) {
	Vector2 motion = p_A->get_linear_velocity() * p_step;
	real_t mlen = motion.length();
	if (mlen < 0.00001f)
		return false;
	Vector2 mnormal = motion / mlen;

	real_t min, max;
	p_A->get_shape(p_shape_A)->project_rangev(mnormal, p_xform_A, min, max);
	if (mlen <= (max - min) * 0.3f)
		return false; // moves less than 30% of its extent: no need

	// A ray from the support point along the motion, against B's shape.
	Vector2 supports[2];
	int amount = 0;
	p_A->get_shape(p_shape_A)->get_supports(p_xform_A.basis_xform(mnormal).normalized(), supports, amount);
	Vector2 s = amount ? supports[0] : Vector2();
	Vector2 from = p_xform_A.xform(s);
	Vector2 to = from + motion;

	Matrix32 from_inv = p_xform_B.affine_inverse();
	Vector2 local_from = from_inv.xform(from - mnormal * mlen * 0.1f);
	Vector2 local_to = from_inv.xform(to);

	Vector2 rpos, rnorm;
	if (!p_B->get_shape(p_shape_B)->intersect_segment(local_from, local_to, rpos, rnorm))
		return false;

	Vector2 contact_B = p_xform_B.xform(rpos);
	if (p_swap_result)
		_contact_added_callback(contact_B, to);
	else
		_contact_added_callback(to, contact_B);
	return true;
}

// The velocity of a body's material at a point given relative to its origin.
static inline Vector2 _bp2d_point_velocity(const Vector2 &p_v, float p_w, const Vector2 &p_r) {
	return p_v + Vector2(-p_w * p_r.y, p_w * p_r.x);
}

bool BodyPair2DSW::_plain_boxes(const Shape2DSW *p_shape_A, const Shape2DSW *p_shape_B) const {
	return p_shape_A->get_type() == Physics2DServer::SHAPE_RECTANGLE && p_shape_B->get_type() == Physics2DServer::SHAPE_RECTANGLE &&
	       A->get_continuous_collision_detection_mode() == Physics2DServer::CCD_MODE_DISABLED &&
	       B->get_continuous_collision_detection_mode() == Physics2DServer::CCD_MODE_DISABLED &&
	       A->is_shape_transform_identity(shape_A) && B->is_shape_transform_identity(shape_B);
}

void BodyPair2DSW::_keep_apart(const Shape2DSW *p_shape_A, const Shape2DSW *p_shape_B, const Matrix32 &p_xform_A, const Matrix32 &p_xform_B) {
	// The narrow phase's test of a cached axis takes a tiny one as (0, 1)
	// and writes that back: such an axis is not kept.
	if (contact_count != 0 || !_plain_boxes(p_shape_A, p_shape_B) || (std::fabs(sep_axis.x) < 0.00001f && std::fabs(sep_axis.y) < 0.00001f))
		return;
	const RectangleShape2DSW *box_A = static_cast<const RectangleShape2DSW *>(p_shape_A);
	const RectangleShape2DSW *box_B = static_cast<const RectangleShape2DSW *>(p_shape_B);
	real_t min_A, max_A, min_B, max_B;
	box_A->project_range(sep_axis, p_xform_A, min_A, max_A);
	box_B->project_range(sep_axis, p_xform_B, min_B, max_B);
	const real_t gap = MAX(min_B - max_A, min_A - max_B);
	KeptApart kept;
	kept.shapes_A = A->get_shapes_version();
	kept.shapes_B = B->get_shapes_version();
	const real_t ux = std::fabs(sep_axis.x), uy = std::fabs(sep_axis.y);
	const real_t hxA = std::fabs(box_A->get_extents().x), hyA = std::fabs(box_A->get_extents().y);
	const real_t hxB = std::fabs(box_B->get_extents().x), hyB = std::fabs(box_B->get_extents().y);
	kept.weight[0] = _sw2d_lane{ ux * hxA, uy * hxA, ux * hyA, uy * hyA };
	kept.weight[1] = _sw2d_lane{ ux * hxB, uy * hxB, ux * hyB, uy * hyB };
	kept.weight[2] = _sw2d_lane{ ux, uy, 0, 0 };
	_bp2d_placed(A->get_transform(), B->get_transform(), kept.placed);
	kept.scale = _bp2d_weighed(kept.weight, _sw2d_abs_lane(kept.placed[0]), _sw2d_abs_lane(kept.placed[1]), _sw2d_abs_lane(kept.placed[2]));
	kept.gap = gap - BP2D_ROUNDING * kept.scale;
	if (kept.gap > 0)
		apart = kept;
}

bool BodyPair2DSW::_excepted() const {
	return A->has_exception(B->get_self()) || B->has_exception(A->get_self());
}

bool BodyPair2DSW::_setup_contacts(float p_step) {
	// Each shape with its placement and its trigger flag, read together
	// from its entry.
	Vector2 offset_A = A->get_transform().get_origin();
	Matrix32 xform_Au = A->get_transform();
	xform_Au.cols[2] = Vector2();
	Matrix32 xform_A;
	bool trigger_A;
	Shape2DSW *shape_A_ptr = A->get_shape_placed(shape_A, xform_Au, xform_A, trigger_A);
	Matrix32 xform_Bu = B->get_transform();
	xform_Bu.cols[2] -= offset_A;
	Matrix32 xform_B;
	bool trigger_B;
	Shape2DSW *shape_B_ptr = B->get_shape_placed(shape_B, xform_Bu, xform_B, trigger_B);

	offset_B = B->get_transform().get_origin() - A->get_transform().get_origin();
	_validate_contacts();

	Vector2 motion_A, motion_B;
	if (A->get_continuous_collision_detection_mode() == Physics2DServer::CCD_MODE_CAST_SHAPE)
		motion_A = A->get_motion();
	if (B->get_continuous_collision_detection_mode() == Physics2DServer::CCD_MODE_CAST_SHAPE)
		motion_B = B->get_motion();

	collided = CollisionSolver2DSW::solve(shape_A_ptr, xform_A, motion_A, shape_B_ptr, xform_B, motion_B, _add_contact, this, &sep_axis);
	if (!collided) {
		// Rigid bodies never sweep their bounds ahead, so the ray test only
		// helps pairs that already exist.
		if (A->get_continuous_collision_detection_mode() == Physics2DServer::CCD_MODE_CAST_RAY && A->get_mode() > Physics2DServer::BODY_MODE_KINEMATIC) {
			if (_test_ccd(p_step, A, shape_A, xform_A, B, shape_B, xform_B))
				collided = true;
		}
		if (B->get_continuous_collision_detection_mode() == Physics2DServer::CCD_MODE_CAST_RAY && B->get_mode() > Physics2DServer::BODY_MODE_KINEMATIC) {
			if (_test_ccd(p_step, B, shape_B, xform_B, A, shape_A, xform_A, true))
				collided = true;
		}
		if (!collided) {
			oneway_disabled = false;
			_keep_apart(shape_A_ptr, shape_B_ptr, xform_A, xform_B);
			return false;
		}
	}

	// A rejected one-way pair still solves the contacts it kept.
	if (oneway_disabled)
		return true;

	// One-way bodies accept contacts from their direction only, and only
	// from a partner moving along it; a rejection lasts until they separate.
	for (int side = 0; side < 2; side++) {
		Body2DSW *one_way = side == 0 ? A : B;
		Body2DSW *other = side == 0 ? B : A;
		if (!one_way->is_using_one_way_collision())
			continue;
		Vector2 direction = one_way->get_one_way_collision_direction();
		bool valid = false;
		if (other->get_linear_velocity().dot(direction) >= 0) {
			for (int i = 0; i < contact_count; i++) {
				Contact &c = contacts[i];
				if (!c.reused)
					continue;
				if (c.normal.dot(direction) < 0)
					continue;
				valid = true;
				break;
			}
		}
		if (!valid) {
			collided = false;
			oneway_disabled = true;
			return false;
		}
	}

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

	const real_t inv_dt = 1.0f / p_step;
	const real_t bias_rate = -bias * inv_dt;
	const bool both_fixed = _bp2d_static_or_kinematic(A) && _bp2d_static_or_kinematic(B);
	const bool trigger = trigger_A || trigger_B;
	const bool debugging = space->is_debugging_contacts();
	const bool report_A = A->can_report_contacts(), report_B = B->can_report_contacts();
	// What the contacts read of the bodies, read once: the warm starts move
	// the local velocities, in the contacts' order, and they go back to the
	// bodies after the last.
	const real_t inv_mass_A = A->get_inv_mass(), inv_mass_B = B->get_inv_mass();
	const real_t inv_inertia_A = A->get_inv_inertia(), inv_inertia_B = B->get_inv_inertia();
	const real_t inv_mass_sum = inv_mass_A + inv_mass_B;
	const real_t pair_bounce = MAX(A->get_bounce(), B->get_bounce());
	Vector2 v_A = A->get_linear_velocity(), v_B = B->get_linear_velocity();
	real_t w_A = A->get_angular_velocity(), w_B = B->get_angular_velocity();
	bool warmed = false;

	for (int i = 0; i < contact_count; i++) {
		Contact &c = contacts[i];

		const Vector2 global_A = xform_Au.basis_xform(c.local_A);
		const Vector2 global_B = xform_Bu.xform(c.local_B);

		// A kept contact that still touches by its stored points acts too.
		real_t depth = c.normal.dot(global_A - global_B);
		if (depth <= 0) {
			c.active = false;
			continue;
		}
		c.active = true;

		if (_ERR_UNLIKELY(debugging)) {
			space->add_debug_contact(global_A + offset_A);
			space->add_debug_contact(global_B + offset_A);
		}

		c.rA = global_A;
		c.rB = global_B - offset_B;

		if (_ERR_UNLIKELY(report_A)) {
			Vector2 crB = _bp2d_point_velocity(v_B, w_B, c.rB);
			A->add_contact(global_A + offset_A, -c.normal, depth, shape_A, global_B + offset_A, shape_B, B->get_instance_id(), B->get_self(), crB);
		}
		if (_ERR_UNLIKELY(report_B)) {
			Vector2 crA = _bp2d_point_velocity(v_A, w_A, c.rA);
			B->add_contact(global_B + offset_A, c.normal, depth, shape_B, global_A + offset_A, shape_A, A->get_instance_id(), A->get_self(), crA);
		}

		if (trigger || both_fixed) {
			c.active = false;
			collided = false;
			continue;
		}

		// Effective masses; a body pair whose k is 0 (two bodies without
		// inverse mass, say an infinite mass against a static body) gets a
		// mass of 0 rather than infinity.
		// An arm's square less its square along the normal is its cross
		// product's square (and likewise along the tangent).
		Vector2 tangent = c.normal.tangent();
		c.rnA = c.rA.cross(c.normal);
		c.rnB = c.rB.cross(c.normal);
		c.rtA = c.rA.cross(tangent);
		c.rtB = c.rB.cross(tangent);
		const real_t kNormal = inv_mass_sum + (inv_inertia_A * c.rnA * c.rnA + inv_inertia_B * c.rnB * c.rnB);
		c.mass_normal = kNormal > 0 ? 1.0f / kNormal : 0;
		const real_t kTangent = inv_mass_sum + (inv_inertia_A * c.rtA * c.rtA + inv_inertia_B * c.rtB * c.rtB);
		c.mass_tangent = kTangent > 0 ? 1.0f / kTangent : 0;

		c.bias = bias_rate * MIN(0.0f, -depth + max_penetration);
		c.depth = depth;

		// Warm start, as apply_impulse would: -P on A, P on B.
		const Vector2 P = c.normal * c.acc_normal_impulse + tangent * c.acc_tangent_impulse;
		v_A += -P * inv_mass_A;
		w_A += inv_inertia_A * c.rA.cross(-P);
		v_B += P * inv_mass_B;
		w_B += inv_inertia_B * c.rB.cross(P);
		warmed = true;

		c.bounce = pair_bounce;
		if (_ERR_UNLIKELY(pair_bounce != 0)) {
			Vector2 crA = _bp2d_point_velocity(v_A, w_A, c.rA);
			Vector2 crB = _bp2d_point_velocity(v_B, w_B, c.rB);
			Vector2 dv = crB - crA;
			c.bounce = pair_bounce * dv.dot(c.normal);
		}
	}
	if (warmed) {
		A->set_linear_velocity(v_A);
		A->set_angular_velocity(w_A);
		B->set_linear_velocity(v_B);
		B->set_angular_velocity(w_B);
	}
	return collided; // solve does nothing once a trigger or two fixed bodies cleared it
}

void BodyPair2DSW::_solver_body(Body2DSW *p_body, SolverBody &r_solver) {
	Vector2 v = p_body->get_linear_velocity();
	Vector2 bv = p_body->get_biased_linear_velocity();
	float m = p_body->get_inv_mass();
	r_solver.velocity = _sw2d_lane{ v.x, v.y, 0, p_body->get_angular_velocity() };
	r_solver.biased_velocity = _sw2d_lane{ bv.x, bv.y, 0, p_body->get_biased_angular_velocity() };
	r_solver.inv_mass = _sw2d_lane{ m, m, 0, p_body->get_inv_inertia() };
	r_solver.body = p_body;
}

void BodyPair2DSW::_store(const SolverBody &p_solver, Body2DSW *p_body) {
	p_body->set_linear_velocity(Vector2(p_solver.velocity[0], p_solver.velocity[1]));
	p_body->set_angular_velocity(p_solver.velocity[3]);
	p_body->set_biased_linear_velocity(Vector2(p_solver.biased_velocity[0], p_solver.biased_velocity[1]));
	p_body->set_biased_angular_velocity(p_solver.biased_velocity[3]);
}

void BodyPair2DSW::_solver_contact(int p_index, SolverContact &r_sc) const {
	const Contact &c = contacts[p_index];
	const float nx = c.normal.x, ny = c.normal.y;
	r_sc.normal_A = _sw2d_lane{ nx, ny, nx, c.rnA };
	r_sc.tangent_A = _sw2d_lane{ ny, -nx, ny, c.rtA };
	r_sc.normal_B = _sw2d_lane{ nx, ny, nx, c.rnB };
	r_sc.tangent_B = _sw2d_lane{ ny, -nx, ny, c.rtB };
	r_sc.arms_A = _sw2d_lane{ c.rnA, c.rtA, c.rnA, 0 };
	r_sc.arms_B = _sw2d_lane{ c.rnB, c.rtB, c.rnB, 0 };
	r_sc.acc = _sw2d_lane{ c.acc_normal_impulse, c.acc_tangent_impulse, c.acc_bias_impulse, 0 };
	r_sc.shift = _sw2d_lane{ c.bounce, -0.0f, -c.bias, 0 };
	r_sc.mass = _sw2d_lane{ c.mass_normal, c.mass_tangent, c.mass_normal, 0 };
	r_sc.index = p_index;
}

// p_v with NaN lanes as 0 and the others kept within +-FLT_MAX.
static inline _sw2d_lane _bp2d_in_range(_sw2d_lane p_v) {
	const _sw2d_lane kept = p_v == p_v ? p_v : _sw2d_splat(0);
	return _sw2d_min_lane(_sw2d_max_lane(kept, _sw2d_splat(-FLT_MAX)), _sw2d_splat(FLT_MAX));
}

static inline bool _bp2d_finite_lane(_sw2d_lane p_v) {
	const _sw2d_lane z = p_v - p_v; // 0 where finite, NaN elsewhere
	return z[0] == 0 && z[1] == 0 && z[2] == 0 && z[3] == 0;
}

static inline bool _bp2d_finite_body(const BodyPair2DSW::SolverBody &p_body) {
	return _bp2d_finite_lane(p_body.velocity) && _bp2d_finite_lane(p_body.biased_velocity);
}

// One contact's pass: the bias impulse, then the normal and friction
// impulses, each accumulated and clamped.
// The relative velocity along a direction d at the contact is
// (vB - vA).d + wB (rB x d) - wA (rA x d), and an impulse j turns a body by
// its inverse inertia times r x j, which for j = n jn + t jt is
// jn (r x n) + jt (r x t): so the arms enter only through their four cross
// products, kept per contact. The velocities along n and t and the biased
// one along n are independent of each other's impulses, so they are worked
// out together in three lanes, and so are the three impulses:
// jn = -(bounce + vn) mn, jt = -vt mt and jbn = (bias - vbn) mn, each the
// same bits as alone (vt + -0 is vt, and the sign of a zero jbn is lost in
// the accumulated impulse, which is never -0).
// MOVE_A, MOVE_B: whether the impulses reach A and B; a body with neither
// inverse mass nor inverse inertia takes them as exact zeros, so leaving
// it out changes no velocity.
// GUARDED: each impulse and each accumulated sum is kept to the float range
// (a NaN impulse is taken as none), for the guarded road.
template <bool MOVE_A = true, bool MOVE_B = true, bool GUARDED = false>
static _FORCE_INLINE_ void _bp2d_solve_contact(BodyPair2DSW::SolverContact &c, BodyPair2DSW::SolverBody *A, BodyPair2DSW::SolverBody *B, real_t p_friction) {
	typedef int ilane __attribute__((vector_size(16)));
	const _sw2d_lane va = A->velocity, vb = B->velocity;
	const _sw2d_lane ba = A->biased_velocity, bb = B->biased_velocity;
	const _sw2d_lane dv = vb - va, dbv = bb - ba;
	// { dv.x, dv.x, dbv.x }, { dv.y, dv.y, dbv.y } and each body's
	// { w, w, biased w }.
	const _sw2d_lane x = __builtin_shufflevector(dv, dbv, 0, 0, 4, 4);
	const _sw2d_lane y = __builtin_shufflevector(dv, dbv, 1, 1, 5, 5);
	const _sw2d_lane wb = __builtin_shufflevector(vb, bb, 3, 3, 7, 7);
	const _sw2d_lane wa = __builtin_shufflevector(va, ba, 3, 3, 7, 7);
	// { vn, vt, vbn }
	const _sw2d_lane vel = (x * c.normal_B + y * c.tangent_B) + (wb * c.arms_B - wa * c.arms_A);
	_sw2d_lane j = -((vel + c.shift) * c.mass);
	if constexpr (GUARDED)
		j = _bp2d_in_range(j);

	const _sw2d_lane old = c.acc;
	_sw2d_lane sum = old + j;
	if constexpr (GUARDED)
		sum = _bp2d_in_range(sum);
	// Pn and Pnb stay at or above 0, Pt within friction times Pn either
	// way: sum < -max ? -max : (sum > max ? max : sum).
	const _sw2d_lane kept = _sw2d_max_lane(sum, _sw2d_lane{ 0, 0, 0, 0 });
	const _sw2d_lane limit = _sw2d_splat(p_friction * kept[0]);
	const _sw2d_lane capped = _sw2d_min_lane(limit, sum);
	const _sw2d_lane low = -limit;
	// Bit blends: lane 1 of below ? low : capped, the other lanes kept.
	ilane kept_bits, capped_bits, low_bits;
	memcpy(&kept_bits, &kept, sizeof(kept_bits));
	memcpy(&capped_bits, &capped, sizeof(capped_bits));
	memcpy(&low_bits, &low, sizeof(low_bits));
	const ilane below = sum < low;
	const ilane clamped_bits = capped_bits ^ ((capped_bits ^ low_bits) & below);
	const ilane acc_bits = kept_bits ^ ((kept_bits ^ clamped_bits) & ilane{ 0, -1, 0, 0 });
	_sw2d_lane acc;
	memcpy(&acc, &acc_bits, sizeof(acc));
	c.acc = acc;
	const _sw2d_lane d = acc - old; // { dn, dt, dbn }

	const _sw2d_lane dn = __builtin_shufflevector(d, d, 0, 0, 0, 0);
	const _sw2d_lane dt = __builtin_shufflevector(d, d, 1, 1, 1, 1);
	const _sw2d_lane dbn = __builtin_shufflevector(d, d, 2, 2, 2, 2);
	if constexpr (GUARDED) {
		// The inverse masses first: an impulse near the float range moves a
		// heavy body by a finite amount, which its lever arms would not
		// leave finite the other way round.
		if (MOVE_A) {
			A->biased_velocity = ba - (A->inv_mass * dbn) * c.normal_A;
			A->velocity = va - ((A->inv_mass * dn) * c.normal_A + (A->inv_mass * dt) * c.tangent_A);
		}
		if (MOVE_B) {
			B->biased_velocity = bb + (B->inv_mass * dbn) * c.normal_B;
			B->velocity = vb + ((B->inv_mass * dn) * c.normal_B + (B->inv_mass * dt) * c.tangent_B);
		}
		return;
	}
	if (MOVE_A) {
		A->biased_velocity = ba - A->inv_mass * (dbn * c.normal_A);
		A->velocity = va - A->inv_mass * (dn * c.normal_A + dt * c.tangent_A);
	}
	if (MOVE_B) {
		B->biased_velocity = bb + B->inv_mass * (dbn * c.normal_B);
		B->velocity = vb + B->inv_mass * (dn * c.normal_B + dt * c.tangent_B);
	}
}

// A pair's contacts in one pass of the iterations, its bodies' velocities
// held in registers from the first contact to the last.
template <bool MOVE_A, bool MOVE_B>
static _FORCE_INLINE_ void _bp2d_solve_pair(BodyPair2DSW::SolverContact *p_contacts, int p_count, BodyPair2DSW::SolverBody *A, BodyPair2DSW::SolverBody *B, real_t p_friction) {
	BodyPair2DSW::SolverBody a = *A, b = *B;
	for (int i = 0; i < p_count; i++)
		_bp2d_solve_contact<MOVE_A, MOVE_B>(p_contacts[i], &a, &b, p_friction);
	if (MOVE_A) {
		A->velocity = a.velocity;
		A->biased_velocity = a.biased_velocity;
	}
	if (MOVE_B) {
		B->velocity = b.velocity;
		B->biased_velocity = b.biased_velocity;
	}
}

// A contact's pass on the guarded road, by which of its sides it moves
// (fixed as in SolverPair): kept only if it leaves the velocities and the
// impulses finite; else the bodies keep theirs and the contact starts again
// from no impulse.
template <bool MOVE_A, bool MOVE_B>
static void _bp2d_solve_guarded_as(BodyPair2DSW::SolverContact &c, BodyPair2DSW::SolverBody *A, BodyPair2DSW::SolverBody *B, real_t p_friction) {
	BodyPair2DSW::SolverContact trial = c;
	BodyPair2DSW::SolverBody a = *A, b = *B;
	_bp2d_solve_contact<MOVE_A, MOVE_B, true>(trial, &a, &b, p_friction);
	if (_bp2d_finite_body(a) && _bp2d_finite_body(b) && _bp2d_finite_lane(trial.acc)) {
		c.acc = trial.acc;
		*A = a;
		*B = b;
	} else {
		c.acc = _sw2d_splat(0);
	}
}

static void _bp2d_solve_guarded(BodyPair2DSW::SolverContact &c, BodyPair2DSW::SolverBody *A, BodyPair2DSW::SolverBody *B, real_t p_friction, int p_fixed) {
	switch (p_fixed) {
		case 0:
			_bp2d_solve_guarded_as<true, true>(c, A, B, p_friction);
			break;
		case 1:
			_bp2d_solve_guarded_as<false, true>(c, A, B, p_friction);
			break;
		case 2:
			_bp2d_solve_guarded_as<true, false>(c, A, B, p_friction);
			break;
		default:
			break;
	}
}

static _FORCE_INLINE_ bool _bp2d_fixed(const BodyPair2DSW::SolverBody &p_body);

void BodyPair2DSW::solve(float p_step) {
	if (!collided)
		return;
	real_t friction = A->get_friction() * B->get_friction();
	SolverBody a, b;
	_solver_body(A, a);
	_solver_body(B, b);
	SolverContact sc[MAX_CONTACTS];
	for (int i = 0; i < contact_count; i++) {
		if (!contacts[i].active)
			continue;
		_solver_contact(i, sc[i]);
		_bp2d_solve_contact(sc[i], &a, &b, friction);
	}
	if (_ERR_UNLIKELY(!_bp2d_finite_body(a) || !_bp2d_finite_body(b))) {
		_solve_alone_guarded(friction);
		return;
	}
	for (int i = 0; i < contact_count; i++) {
		Contact &c = contacts[i];
		if (!c.active)
			continue;
		c.acc_normal_impulse = sc[i].acc[0];
		c.acc_tangent_impulse = sc[i].acc[1];
		c.acc_bias_impulse = sc[i].acc[2];
	}
	_store(a, A);
	_store(b, B);
}

void BodyPair2DSW::_solve_alone_guarded(real_t p_friction) {
	SolverBody a, b;
	_solver_body(A, a);
	_solver_body(B, b);
	const int fixed = (_bp2d_fixed(a) ? 1 : 0) | (_bp2d_fixed(b) ? 2 : 0);
	for (int i = 0; i < contact_count; i++) {
		Contact &c = contacts[i];
		if (!c.active)
			continue;
		SolverContact sc;
		_solver_contact(i, sc);
		_bp2d_solve_guarded(sc, &a, &b, p_friction, fixed);
		c.acc_normal_impulse = sc.acc[0];
		c.acc_tangent_impulse = sc.acc[1];
		c.acc_bias_impulse = sc.acc[2];
		_bound_warm_start(c);
	}
	if (!(fixed & 1))
		_store(a, A);
	if (!(fixed & 2))
		_store(b, B);
}

void BodyPair2DSW::_bound_warm_start(Contact &r_c) const {
	// The warm start forms the impulse n Pn + t Pt, at most |Pn| + |Pt|
	// long, moves each body by its inverse mass times it, and turns it by its
	// inverse inertia times the arm's cross product with it (a static side
	// too, by zero times that product): each of those in float. The arms
	// keep their lengths while the bodies turn. A quarter of the float range
	// leaves room for the sums.
	const double impulse = std::fabs(double(r_c.acc_normal_impulse)) + std::fabs(double(r_c.acc_tangent_impulse));
	const double arm = MAX(std::fabs(double(r_c.rA.x)) + std::fabs(double(r_c.rA.y)), std::fabs(double(r_c.rB.x)) + std::fabs(double(r_c.rB.y)));
	const double inverse = MAX(MAX(double(A->get_inv_mass()), double(B->get_inv_mass())), MAX(double(A->get_inv_inertia()), double(B->get_inv_inertia())) * MAX(arm, 1.0));
	const double room = FLT_MAX / 4.0;
	if (!(impulse <= room && arm * impulse <= room && inverse * impulse <= room))
		r_c.acc_normal_impulse = r_c.acc_tangent_impulse = r_c.acc_bias_impulse = 0;
}

// The next record of a scratch array that only grows, to be written in
// place. It grows one record at a time past the most any island used,
// which the vector's capacity answers geometrically, as push_back would:
// a step in steady state allocates nothing.
template <class T>
static _FORCE_INLINE_ T &_bp2d_next(std::vector<T> &r_array, size_t &r_used) {
	if (_ERR_UNLIKELY(r_used == r_array.size()))
		r_array.resize(r_used + 1);
	return r_array[r_used++];
}

static _FORCE_INLINE_ bool _bp2d_fixed(const BodyPair2DSW::SolverBody &p_body) {
	return p_body.inv_mass[0] == 0 && p_body.inv_mass[3] == 0;
}

// The island solve is also built with the three-operand (AVX) encoding: a
// batch's eight lanes are then one operation where the plain build takes
// two.
#define BP2D_WIDE_CLONES _TARGET_CLONES_("avx")

// The helpers below take and give eight lanes by value, which a call passes
// one way built with AVX and another way without. All are forced inline,
// so no call passes them, and the compilers' note about it is off.
#if defined(__GNUC__)
#pragma GCC diagnostic ignored "-Wpsabi"
#endif

typedef BodyPair2DSW::BatchLane BP2DLane;
static_assert(BodyPair2DSW::BATCH_LANES == 8, "a batch side is eight rows of eight floats");

// One side's bodies of a batch: their velocities or their biased
// velocities, by lane.
struct BP2DSide {
	BP2DLane x, y, w;
};

// A body's record holds its velocities and its biased velocities side by
// side, { vx, vy, 0, w, bvx, bvy, 0, bw }: one eight-float row a body, so
// that a batch's eight bodies of one side are an eight by eight transpose
// away from their lanes.
static_assert(offsetof(BodyPair2DSW::SolverBody, biased_velocity) == offsetof(BodyPair2DSW::SolverBody, velocity) + sizeof(_sw2d_lane), "the biased velocities follow the velocities");
static_assert(sizeof(BP2DLane) == 2 * sizeof(_sw2d_lane), "a row is both velocities");

// Row i's float k becomes row k's float i: the unpacks pair the rows'
// floats, the shuffles gather four rows' floats in each half, and the last
// step joins the halves of rows 0-3 and 4-7.
static _FORCE_INLINE_ void _bp2d_transpose(BP2DLane *r_rows) {
	BP2DLane t[8], u[8];
	for (int i = 0; i < 8; i += 2) {
		t[i] = __builtin_shufflevector(r_rows[i], r_rows[i + 1], 0, 8, 1, 9, 4, 12, 5, 13);
		t[i + 1] = __builtin_shufflevector(r_rows[i], r_rows[i + 1], 2, 10, 3, 11, 6, 14, 7, 15);
	}
	for (int h = 0; h < 8; h += 4) {
		u[h] = __builtin_shufflevector(t[h], t[h + 2], 0, 1, 8, 9, 4, 5, 12, 13);
		u[h + 1] = __builtin_shufflevector(t[h], t[h + 2], 2, 3, 10, 11, 6, 7, 14, 15);
		u[h + 2] = __builtin_shufflevector(t[h + 1], t[h + 3], 0, 1, 8, 9, 4, 5, 12, 13);
		u[h + 3] = __builtin_shufflevector(t[h + 1], t[h + 3], 2, 3, 10, 11, 6, 7, 14, 15);
	}
	for (int k = 0; k < 4; k++) {
		r_rows[k] = __builtin_shufflevector(u[k], u[k + 4], 0, 1, 2, 3, 8, 9, 10, 11);
		r_rows[k + 4] = __builtin_shufflevector(u[k], u[k + 4], 4, 5, 6, 7, 12, 13, 14, 15);
	}
}

// A body's row in place: its record is aligned as four floats, and the
// row may be read and written as one.
typedef float BP2DRow __attribute__((vector_size(4 * BodyPair2DSW::BATCH_LANES), aligned(16), may_alias));
static_assert(sizeof(BP2DRow) == sizeof(BP2DLane), "a row is a batch lane");

static _FORCE_INLINE_ BP2DRow *_bp2d_row(BodyPair2DSW::SolverBody *p_body) {
	return reinterpret_cast<BP2DRow *>(&p_body->velocity);
}

static _FORCE_INLINE_ void _bp2d_gather(BodyPair2DSW::SolverBody *const *p_bodies, BP2DSide &r_side, BP2DSide &r_biased) {
	BP2DLane rows[8];
#pragma GCC unroll 8
	for (int i = 0; i < 8; i++)
		rows[i] = *_bp2d_row(p_bodies[i]);
	_bp2d_transpose(rows);
	r_side = BP2DSide{ rows[0], rows[1], rows[3] };
	r_biased = BP2DSide{ rows[4], rows[5], rows[7] };
}

// The other way, with the rows' zeros written back as zeros.
static _FORCE_INLINE_ void _bp2d_scatter(const BP2DSide &p_side, const BP2DSide &p_biased, BodyPair2DSW::SolverBody *const *p_bodies) {
	const BP2DLane zero = BP2DLane{ 0, 0, 0, 0, 0, 0, 0, 0 };
	BP2DLane rows[8] = { p_side.x, p_side.y, zero, p_side.w, p_biased.x, p_biased.y, zero, p_biased.w };
	_bp2d_transpose(rows);
#pragma GCC unroll 8
	for (int i = 0; i < 8; i++)
		*_bp2d_row(p_bodies[i]) = rows[i];
}

// A slot's normal and friction rows in lanes, for batches and quads alike:
// (p_tx, p_ty) its tangent, p_shift what the normal's relative velocity is
// shifted by.
// Every lane moves both its bodies, with no mask: a lane whose pair has no
// contact in the slot (or no pair) holds zeros there, so its impulses come
// out 0 and its moves add +0 (x - +0 is x, every bit, -0 included), and a
// side the pair never moves has no inverse mass nor inertia, so a finite
// impulse moves it by +0 too (and it is written to the sink). A lane whose
// impulses are not finite leaves a velocity that is not finite whether
// masked or not, and the island is solved again on the guarded road.
template <class Slot, class Unit>
static _FORCE_INLINE_ void _bp2d_solve_rows(Slot &c, const Unit &p_unit, BP2DLane p_tx, BP2DLane p_ty, BP2DLane p_shift, BP2DSide &a, BP2DSide &b) {
	const BP2DLane zero = BP2DLane{ 0, 0, 0, 0, 0, 0, 0, 0 };
	const BP2DLane dvx = b.x - a.x, dvy = b.y - a.y;
	const BP2DLane vn = (dvx * c.nx + dvy * c.ny) + (b.w * c.rnB - a.w * c.rnA);
	const BP2DLane vt = (dvx * p_tx + dvy * p_ty) + (b.w * c.rtB - a.w * c.rtA);
	const BP2DLane jn = -((vn + p_shift) * c.mass_normal);
	const BP2DLane jt = -(vt * c.mass_tangent);
	const BP2DLane old_n = c.acc_normal, old_t = c.acc_tangent;
	const BP2DLane sum_n = old_n + jn, sum_t = old_t + jt;
	// As maxps and minps: the second operand where the comparison is false.
	const BP2DLane kept_n = sum_n > zero ? sum_n : zero;
	const BP2DLane limit = p_unit.friction * kept_n;
	const BP2DLane capped = limit < sum_t ? limit : sum_t;
	const BP2DLane low = -limit;
	const BP2DLane kept_t = sum_t < low ? low : capped;
	c.acc_normal = kept_n;
	c.acc_tangent = kept_t;
	const BP2DLane dn = kept_n - old_n, dt = kept_t - old_t;
	a.x = a.x - p_unit.inv_mass_A * (dn * c.nx + dt * p_tx);
	a.y = a.y - p_unit.inv_mass_A * (dn * c.ny + dt * p_ty);
	a.w = a.w - p_unit.inv_inertia_A * (dn * c.rnA + dt * c.rtA);
	b.x = b.x + p_unit.inv_mass_B * (dn * c.nx + dt * p_tx);
	b.y = b.y + p_unit.inv_mass_B * (dn * c.ny + dt * p_ty);
	b.w = b.w + p_unit.inv_inertia_B * (dn * c.rnB + dt * c.rtB);
}

// One pass over a batch: each lane as _bp2d_solve_contact's lanes 0 (the
// normal), 1 (the tangent) and 2 (the biased normal), term for term.
static _FORCE_INLINE_ void _bp2d_solve_batch(BodyPair2DSW::SolverBatch &r_batch) {
	const BP2DLane zero = BP2DLane{ 0, 0, 0, 0, 0, 0, 0, 0 };
	const int slots = r_batch.slots;
	BP2DSide a, b, ab, bb;
	_bp2d_gather(r_batch.load_A, a, ab);
	_bp2d_gather(r_batch.load_B, b, bb);
	for (int s = 0; s < slots; s++) {
		BodyPair2DSW::BatchSlot &c = r_batch.slot[s];
		{
			const BP2DLane dbx = bb.x - ab.x, dby = bb.y - ab.y;
			const BP2DLane vbn = (dbx * c.nx + dby * c.ny) + (bb.w * c.rnB - ab.w * c.rnA);
			const BP2DLane jb = -((vbn + c.neg_bias) * c.mass_normal);
			const BP2DLane old_b = c.acc_bias;
			const BP2DLane sum_b = old_b + jb;
			// As the four-float form's maxps: the second operand where the
			// comparison is false.
			const BP2DLane kept_b = sum_b > zero ? sum_b : zero;
			c.acc_bias = kept_b;
			const BP2DLane db = kept_b - old_b;
			ab.x = ab.x - r_batch.inv_mass_A * (db * c.nx);
			ab.y = ab.y - r_batch.inv_mass_A * (db * c.ny);
			ab.w = ab.w - r_batch.inv_inertia_A * (db * c.rnA);
			bb.x = bb.x + r_batch.inv_mass_B * (db * c.nx);
			bb.y = bb.y + r_batch.inv_mass_B * (db * c.ny);
			bb.w = bb.w + r_batch.inv_inertia_B * (db * c.rnB);
		}
		// The slot's tangent is (ny, -nx), kept as ny and tny; vt + -0 is vt.
		_bp2d_solve_rows(c, r_batch, c.ny, c.tny, c.bounce, a, b);
	}
	_bp2d_scatter(a, ab, r_batch.store_A);
	_bp2d_scatter(b, bb, r_batch.store_B);
}

// A quad's four bodies of one side: row i's float k of each half becomes
// lane i of that half of row k (velocities in lanes 0-3, biased velocities
// in lanes 4-7). The unpacks pair the rows' floats, the shuffles gather
// the four rows'.
static _FORCE_INLINE_ void _bp2d_gather_quad(BodyPair2DSW::SolverBody *const *p_bodies, BP2DSide &r_side) {
	const BP2DLane r0 = *_bp2d_row(p_bodies[0]), r1 = *_bp2d_row(p_bodies[1]);
	const BP2DLane r2 = *_bp2d_row(p_bodies[2]), r3 = *_bp2d_row(p_bodies[3]);
	const BP2DLane t0 = __builtin_shufflevector(r0, r1, 0, 8, 1, 9, 4, 12, 5, 13);
	const BP2DLane t1 = __builtin_shufflevector(r0, r1, 2, 10, 3, 11, 6, 14, 7, 15);
	const BP2DLane t2 = __builtin_shufflevector(r2, r3, 0, 8, 1, 9, 4, 12, 5, 13);
	const BP2DLane t3 = __builtin_shufflevector(r2, r3, 2, 10, 3, 11, 6, 14, 7, 15);
	r_side.x = __builtin_shufflevector(t0, t2, 0, 1, 8, 9, 4, 5, 12, 13);
	r_side.y = __builtin_shufflevector(t0, t2, 2, 3, 10, 11, 6, 7, 14, 15);
	r_side.w = __builtin_shufflevector(t1, t3, 2, 3, 10, 11, 6, 7, 14, 15);
}

// The other way, with the rows' zeros written back as zeros.
static _FORCE_INLINE_ void _bp2d_scatter_quad(const BP2DSide &p_side, BodyPair2DSW::SolverBody *const *p_bodies) {
	const BP2DLane zero = BP2DLane{ 0, 0, 0, 0, 0, 0, 0, 0 };
	const BP2DLane u0 = __builtin_shufflevector(p_side.x, p_side.y, 0, 8, 1, 9, 4, 12, 5, 13);
	const BP2DLane u1 = __builtin_shufflevector(p_side.x, p_side.y, 2, 10, 3, 11, 6, 14, 7, 15);
	const BP2DLane v0 = __builtin_shufflevector(zero, p_side.w, 0, 8, 1, 9, 4, 12, 5, 13);
	const BP2DLane v1 = __builtin_shufflevector(zero, p_side.w, 2, 10, 3, 11, 6, 14, 7, 15);
	*_bp2d_row(p_bodies[0]) = __builtin_shufflevector(u0, v0, 0, 1, 8, 9, 4, 5, 12, 13);
	*_bp2d_row(p_bodies[1]) = __builtin_shufflevector(u0, v0, 2, 3, 10, 11, 6, 7, 14, 15);
	*_bp2d_row(p_bodies[2]) = __builtin_shufflevector(u1, v1, 0, 1, 8, 9, 4, 5, 12, 13);
	*_bp2d_row(p_bodies[3]) = __builtin_shufflevector(u1, v1, 2, 3, 10, 11, 6, 7, 14, 15);
}

// One pass over a quad: each velocity lane as _bp2d_solve_contact's lanes
// 0 (the normal) and 1 (the tangent), each biased lane as its lane 2 (the
// biased normal), term for term. In a biased lane the tangent's impulse
// comes out +0 (no mass, no friction, nothing accumulated), and +0 times
// the tangent's -1 is -0: x + -0 is x, every bit, so its moves are the
// biased normal's alone.
static _FORCE_INLINE_ void _bp2d_solve_quad(BodyPair2DSW::SolverQuad &r_quad) {
	const int slots = r_quad.slots;
	BP2DSide a, b;
	_bp2d_gather_quad(r_quad.load_A, a);
	_bp2d_gather_quad(r_quad.load_B, b);
	for (int s = 0; s < slots; s++) {
		BodyPair2DSW::QuadSlot &c = r_quad.slot[s];
		_bp2d_solve_rows(c, r_quad, c.tx, c.ty, c.shift, a, b);
	}
	_bp2d_scatter_quad(a, r_quad.store_A);
	_bp2d_scatter_quad(b, r_quad.store_B);
}

// A pair solved alone, by which of its sides it moves.
static _FORCE_INLINE_ void _bp2d_solve_alone(const BodyPair2DSW::SolverPair &p_pair, BodyPair2DSW::SolverContact *p_contacts, BodyPair2DSW::SolverBody *p_body) {
	BodyPair2DSW::SolverBody *a = p_body + p_pair.a;
	BodyPair2DSW::SolverBody *b = p_body + p_pair.b;
	BodyPair2DSW::SolverContact *c = p_contacts + p_pair.first_contact;
	switch (p_pair.fixed) {
		case 0:
			_bp2d_solve_pair<true, true>(c, p_pair.contact_count, a, b, p_pair.friction);
			break;
		case 1:
			_bp2d_solve_pair<false, true>(c, p_pair.contact_count, a, b, p_pair.friction);
			break;
		case 2:
			_bp2d_solve_pair<true, false>(c, p_pair.contact_count, a, b, p_pair.friction);
			break;
		default:
			_bp2d_solve_pair<false, false>(c, p_pair.contact_count, a, b, p_pair.friction);
			break;
	}
}

template <class T>
static _FORCE_INLINE_ T *_bp2d_room(std::vector<T> &r_array, size_t p_count) {
	if (_ERR_UNLIKELY(r_array.size() < p_count))
		r_array.resize(p_count);
	return r_array.data();
}

// Lane p_i of p_lanes, written as one float, not the whole lane.
static _FORCE_INLINE_ float &_bp2d_at(BP2DLane &p_lanes, int p_i) {
	return reinterpret_cast<float *>(&p_lanes)[p_i];
}

// A quad of p_count pairs (lanes past them read the body at rest and
// write to the sink): each pair's velocity lane i and its biased lane
// QUAD_PAIRS + i.
void BodyPair2DSW::_make_quad(SolverQuad &r_quad, const int *p_pairs, int p_count, const SolverPair *p_pair, SolverBody *p_bodies, SolverBody *p_spare, SolverBody *p_sink) {
	typedef BodyPair2DSW B;
	r_quad.count = p_count;
	r_quad.slots = 0;
	for (B::QuadSlot &qs : r_quad.slot) {
		qs.nx = qs.ny = qs.tx = qs.ty = qs.rnA = qs.rnB = qs.rtA = qs.rtB = BP2DLane{};
		qs.mass_normal = qs.mass_tangent = qs.shift = BP2DLane{};
		qs.acc_normal = qs.acc_tangent = BP2DLane{};
	}
	r_quad.inv_mass_A = r_quad.inv_inertia_A = r_quad.inv_mass_B = r_quad.inv_inertia_B = r_quad.friction = BP2DLane{};
	for (int i = 0; i < B::QUAD_PAIRS; i++) {
		if (i >= p_count) {
			r_quad.load_A[i] = r_quad.load_B[i] = p_spare;
			r_quad.store_A[i] = r_quad.store_B[i] = p_sink;
			r_quad.pair[i] = -1;
			continue;
		}
		const int k = p_pairs[i];
		const B::SolverPair &sp = p_pair[k];
		const bool move_a = !(sp.fixed & 1), move_b = !(sp.fixed & 2);
		const int j = i + B::QUAD_PAIRS; // the pair's biased lane
		r_quad.pair[i] = k;
		r_quad.load_A[i] = p_bodies + sp.a;
		r_quad.load_B[i] = p_bodies + sp.b;
		r_quad.store_A[i] = move_a ? p_bodies + sp.a : p_sink;
		r_quad.store_B[i] = move_b ? p_bodies + sp.b : p_sink;
		_bp2d_at(r_quad.inv_mass_A, i) = _bp2d_at(r_quad.inv_mass_A, j) = p_bodies[sp.a].inv_mass[0];
		_bp2d_at(r_quad.inv_inertia_A, i) = _bp2d_at(r_quad.inv_inertia_A, j) = p_bodies[sp.a].inv_mass[3];
		_bp2d_at(r_quad.inv_mass_B, i) = _bp2d_at(r_quad.inv_mass_B, j) = p_bodies[sp.b].inv_mass[0];
		_bp2d_at(r_quad.inv_inertia_B, i) = _bp2d_at(r_quad.inv_inertia_B, j) = p_bodies[sp.b].inv_mass[3];
		_bp2d_at(r_quad.friction, i) = sp.friction;
		r_quad.slots = MAX(r_quad.slots, sp.contact_count);
		for (int s = 0; s < sp.contact_count; s++) {
			const Contact &c = sp.pair->contacts[sp.contact_index[s]];
			B::QuadSlot &qs = r_quad.slot[s];
			_bp2d_at(qs.nx, i) = _bp2d_at(qs.nx, j) = c.normal.x;
			_bp2d_at(qs.ny, i) = _bp2d_at(qs.ny, j) = c.normal.y;
			_bp2d_at(qs.tx, i) = c.normal.y;
			_bp2d_at(qs.ty, i) = -c.normal.x;
			_bp2d_at(qs.rnA, i) = _bp2d_at(qs.rnA, j) = c.rnA;
			_bp2d_at(qs.rnB, i) = _bp2d_at(qs.rnB, j) = c.rnB;
			_bp2d_at(qs.rtA, i) = c.rtA;
			_bp2d_at(qs.rtB, i) = c.rtB;
			_bp2d_at(qs.tx, j) = _bp2d_at(qs.ty, j) = _bp2d_at(qs.rtA, j) = _bp2d_at(qs.rtB, j) = -1;
			_bp2d_at(qs.mass_normal, i) = _bp2d_at(qs.mass_normal, j) = c.mass_normal;
			_bp2d_at(qs.mass_tangent, i) = c.mass_tangent;
			_bp2d_at(qs.shift, i) = c.bounce;
			_bp2d_at(qs.shift, j) = -c.bias;
			_bp2d_at(qs.acc_normal, i) = c.acc_normal_impulse;
			_bp2d_at(qs.acc_tangent, i) = c.acc_tangent_impulse;
			_bp2d_at(qs.acc_normal, j) = c.acc_bias_impulse;
		}
	}
}

// The pairs in groups that share no moving body, each pair in the first
// group after every group holding a pair it shares a moving body with
// that has room: each body still takes its pairs' impulses in the
// island's order, and the pairs of a group are solved as one batch.
// Gives the number of units.
size_t BodyPair2DSW::_make_units(SolverScratch &r_scratch, size_t p_pair_count, size_t p_body_count, SolverBody *p_spare, SolverBody *p_sink) {
	typedef BodyPair2DSW B;
	B::SolverPair *pairs = r_scratch.pairs.data();
	size_t contact_total = 0;
	B::SolverBody *bodies = r_scratch.bodies.data();
	uint32_t *wave = _bp2d_room(r_scratch.wave, p_body_count);
	uint32_t *group_of = _bp2d_room(r_scratch.group_of, p_pair_count);
	uint32_t *fill = _bp2d_room(r_scratch.fill, p_pair_count + 1);
	int *ordered = _bp2d_room(r_scratch.ordered, p_pair_count);
	// For a full group, a later one that may have room (a shortcut along
	// the run of full groups).
	uint32_t *next = _bp2d_room(r_scratch.next, p_pair_count);
	for (size_t i = 0; i < p_body_count; i++)
		wave[i] = 0;
	const uint32_t lanes = B::BATCH_LANES;
	uint32_t groups = 0;
	for (size_t k = 0; k < p_pair_count; k++) {
		const B::SolverPair &sp = pairs[k];
		const bool move_a = !(sp.fixed & 1), move_b = !(sp.fixed & 2);
		uint32_t earliest = 0;
		if (move_a)
			earliest = wave[sp.a];
		if (move_b)
			earliest = MAX(earliest, wave[sp.b]);
		uint32_t g = earliest;
		while (g < groups && fill[g] == lanes)
			g = next[g];
		for (uint32_t h = earliest; h < groups && fill[h] == lanes && next[h] != g;) {
			const uint32_t after = next[h];
			next[h] = g;
			h = after;
		}
		if (g == groups)
			fill[groups++] = 0;
		if (++fill[g] == lanes)
			next[g] = g + 1;
		group_of[k] = g;
		if (move_a)
			wave[sp.a] = g + 1;
		if (move_b)
			wave[sp.b] = g + 1;
	}
	uint32_t at = 0;
	for (uint32_t g = 0; g < groups; g++) {
		const uint32_t n = fill[g];
		fill[g] = at;
		at += n;
	}
	fill[groups] = at;
	for (size_t k = 0; k < p_pair_count; k++)
		ordered[fill[group_of[k]]++] = int(k);
	// fill[g] is now where group g + 1 begins.

	B::SolverUnit *units = _bp2d_room(r_scratch.units, groups);
	size_t batch_count = 0, quad_count = 0;
	size_t from = 0;
	for (uint32_t g = 0; g < groups; g++) {
		const size_t to = fill[g];
		const int count = int(to - from);
		if (count == 1) {
			const int k = ordered[from];
			units[g] = B::SolverUnit{ B::SolverUnit::ALONE, k };
			B::SolverPair &sp = pairs[k];
			sp.first_contact = int(contact_total);
			for (int s = 0; s < sp.contact_count; s++)
				sp.pair->_solver_contact(sp.contact_index[s], _bp2d_next(r_scratch.contacts, contact_total));
			from = to;
			continue;
		}
		if (count <= B::QUAD_PAIRS) {
			B::SolverQuad &q = _bp2d_room(r_scratch.quads, quad_count + 1)[quad_count];
			units[g] = B::SolverUnit{ B::SolverUnit::QUAD, int(quad_count) };
			quad_count++;
			_make_quad(q, ordered + from, count, pairs, bodies, p_spare, p_sink);
			from = to;
			continue;
		}
		B::SolverBatch &bt = _bp2d_room(r_scratch.batches, batch_count + 1)[batch_count];
		units[g] = B::SolverUnit{ B::SolverUnit::BATCH, int(batch_count) };
		batch_count++;
		bt.count = count;
		bt.slots = 0;
		for (B::BatchSlot &bs : bt.slot) {
			bs.nx = bs.ny = bs.tny = bs.rnA = bs.rtA = bs.rnB = bs.rtB = BP2DLane{};
			bs.mass_normal = bs.mass_tangent = bs.bounce = bs.neg_bias = BP2DLane{};
			bs.acc_normal = bs.acc_tangent = bs.acc_bias = BP2DLane{};
		}
		bt.inv_mass_A = bt.inv_inertia_A = bt.inv_mass_B = bt.inv_inertia_B = bt.friction = BP2DLane{};
		for (int i = 0; i < B::BATCH_LANES; i++) {
			if (i >= count) {
				bt.load_A[i] = bt.load_B[i] = p_spare;
				bt.store_A[i] = bt.store_B[i] = p_sink;
				bt.pair[i] = -1;
				continue;
			}
			const int k = ordered[from + i];
			const B::SolverPair &sp = pairs[k];
			const bool move_a = !(sp.fixed & 1), move_b = !(sp.fixed & 2);
			bt.pair[i] = k;
			bt.load_A[i] = bodies + sp.a;
			bt.load_B[i] = bodies + sp.b;
			bt.store_A[i] = move_a ? bodies + sp.a : p_sink;
			bt.store_B[i] = move_b ? bodies + sp.b : p_sink;
			_bp2d_at(bt.inv_mass_A, i) = bodies[sp.a].inv_mass[0];
			_bp2d_at(bt.inv_inertia_A, i) = bodies[sp.a].inv_mass[3];
			_bp2d_at(bt.inv_mass_B, i) = bodies[sp.b].inv_mass[0];
			_bp2d_at(bt.inv_inertia_B, i) = bodies[sp.b].inv_mass[3];
			_bp2d_at(bt.friction, i) = sp.friction;
			bt.slots = MAX(bt.slots, sp.contact_count);
			for (int s = 0; s < sp.contact_count; s++) {
				const Contact &c = sp.pair->contacts[sp.contact_index[s]];
				B::BatchSlot &bs = bt.slot[s];
				_bp2d_at(bs.nx, i) = c.normal.x;
				_bp2d_at(bs.ny, i) = c.normal.y;
				_bp2d_at(bs.tny, i) = -c.normal.x;
				_bp2d_at(bs.rnA, i) = c.rnA;
				_bp2d_at(bs.rtA, i) = c.rtA;
				_bp2d_at(bs.rnB, i) = c.rnB;
				_bp2d_at(bs.rtB, i) = c.rtB;
				_bp2d_at(bs.mass_normal, i) = c.mass_normal;
				_bp2d_at(bs.mass_tangent, i) = c.mass_tangent;
				_bp2d_at(bs.bounce, i) = c.bounce;
				_bp2d_at(bs.neg_bias, i) = -c.bias;
				_bp2d_at(bs.acc_normal, i) = c.acc_normal_impulse;
				_bp2d_at(bs.acc_tangent, i) = c.acc_tangent_impulse;
				_bp2d_at(bs.acc_bias, i) = c.acc_bias_impulse;
			}
		}
		from = to;
	}
	return groups;
}

// Whether every body's velocities and biased velocities are finite: one
// row a body, each lane summed with its difference from itself (0 where
// finite, NaN elsewhere).
static _FORCE_INLINE_ bool _bp2d_rows_finite(BodyPair2DSW::SolverBody *p_bodies, size_t p_count) {
	BP2DLane sum = BP2DLane{ 0, 0, 0, 0, 0, 0, 0, 0 };
#pragma GCC unroll 4
	for (size_t k = 0; k < p_count; k++) {
		const BP2DLane row = *_bp2d_row(p_bodies + k);
		sum += row - row;
	}
	const BP2DLane half = sum + __builtin_shufflevector(sum, sum, 4, 5, 6, 7, 0, 1, 2, 3);
	const BP2DLane quarter = half + __builtin_shufflevector(half, half, 2, 3, 0, 1, 2, 3, 0, 1);
	return quarter[0] + quarter[1] == 0;
}

void BodyPair2DSW::_solve_guarded(SolverScratch &r_scratch, size_t p_pair_count, size_t p_body_count, int p_iterations) {
	SolverBody *body = r_scratch.bodies.data();
	for (size_t k = 0; k < p_body_count; k++)
		_solver_body(body[k].body, body[k]);
	const SolverPair *pairs = r_scratch.pairs.data();
	for (int it = 0; it < p_iterations; it++) {
		for (size_t k = 0; k < p_pair_count; k++) {
			const SolverPair &sp = pairs[k];
			for (int s = 0; s < sp.contact_count; s++) {
				Contact &c = sp.pair->contacts[sp.contact_index[s]];
				SolverContact sc;
				sp.pair->_solver_contact(sp.contact_index[s], sc);
				_bp2d_solve_guarded(sc, body + sp.a, body + sp.b, sp.friction, sp.fixed);
				c.acc_normal_impulse = sc.acc[0];
				c.acc_tangent_impulse = sc.acc[1];
				c.acc_bias_impulse = sc.acc[2];
			}
		}
	}
	for (size_t k = 0; k < p_pair_count; k++) {
		const SolverPair &sp = pairs[k];
		for (int s = 0; s < sp.contact_count; s++)
			sp.pair->_bound_warm_start(sp.pair->contacts[sp.contact_index[s]]);
	}
	for (size_t k = 0; k < p_body_count; k++)
		_store(body[k], body[k].body);
}

BP2D_WIDE_CLONES void BodyPair2DSW::solve_island(Constraint2DSW *const *p_pairs, size_t p_count, int p_iterations, SolverScratch &r_scratch) {
	if (p_iterations <= 0)
		return;
	// The scratch arrays only grow: each record is written in place, where
	// the solve reads it, and the counts say how many are this island's.
	std::vector<SolverBody> &bodies = r_scratch.bodies;
	std::vector<SolverPair> &pairs = r_scratch.pairs;
	size_t body_count = 0, pair_count = 0;
	uint64_t stamp = ++r_scratch.stamp;
	auto slot = [&](Body2DSW *b) {
		if (b->get_solver_stamp() == stamp)
			return b->get_solver_slot();
		int s = int(body_count);
		b->set_solver_slot(stamp, s);
		_solver_body(b, _bp2d_next(bodies, body_count));
		return s;
	};
	for (size_t k = 0; k < p_count; k++) {
		BodyPair2DSW *bp = static_cast<BodyPair2DSW *>(p_pairs[k]);
		if (!bp->collided)
			continue;
		// The same order of first use as solve(): A, then B.
		int a = slot(bp->A);
		int b = slot(bp->B);
		int active[MAX_CONTACTS];
		int active_count = 0;
		for (int i = 0; i < bp->contact_count; i++) {
			if (bp->contacts[i].active)
				active[active_count++] = i;
		}
		if (active_count == 0)
			continue;
		SolverPair &sp = _bp2d_next(pairs, pair_count);
		sp.pair = bp;
		sp.a = a;
		sp.b = b;
		// A side without inverse mass or inertia (a static floor, say) is
		// read but never written.
		sp.fixed = (_bp2d_fixed(bodies[a]) ? 1 : 0) | (_bp2d_fixed(bodies[b]) ? 2 : 0);
		sp.friction = bp->A->get_friction() * bp->B->get_friction();
		sp.contact_count = active_count;
		for (int i = 0; i < active_count; i++)
			sp.contact_index[i] = active[i];
	}
	if (pair_count == 0)
		return;

	// Two records past the island's bodies: one at rest without mass that
	// a batch's empty lanes read, and one that takes what must not be
	// written.
	const size_t island_bodies = body_count;
	for (int i = 0; i < 2; i++) {
		SolverBody &s = _bp2d_next(bodies, body_count);
		s.velocity = s.biased_velocity = s.inv_mass = _sw2d_splat(0);
		s.body = nullptr;
	}
	SolverBody *spare = bodies.data() + island_bodies, *sink = spare + 1;
	const size_t unit_count = _make_units(r_scratch, pair_count, island_bodies, spare, sink);

	SolverBody *body = bodies.data();
	SolverContact *contact = r_scratch.contacts.data();
	const SolverPair *pair = pairs.data();
	const SolverUnit *units = r_scratch.units.data();
	SolverBatch *batches = r_scratch.batches.data();
	SolverQuad *quads = r_scratch.quads.data();
	for (int it = 0; it < p_iterations; it++) {
		for (size_t u = 0; u < unit_count; u++) {
			const SolverUnit &unit = units[u];
			if (unit.kind == SolverUnit::ALONE)
				_bp2d_solve_alone(pair[unit.index], contact, body);
			else if (unit.kind == SolverUnit::QUAD)
				_bp2d_solve_quad(quads[unit.index]);
			else
				_bp2d_solve_batch(batches[unit.index]);
		}
	}

	if (_ERR_UNLIKELY(!_bp2d_rows_finite(body, island_bodies))) {
		_solve_guarded(r_scratch, pair_count, island_bodies, p_iterations);
		return;
	}

	// The impulses back to the pairs' contacts: a quad's and a batch's from
	// their slots, a lone pair's from its records.
	for (size_t u = 0; u < unit_count; u++) {
		const SolverUnit &unit = units[u];
		if (unit.kind == SolverUnit::QUAD) {
			const SolverQuad &q = quads[unit.index];
			for (int i = 0; i < q.count; i++) {
				const SolverPair &sp = pair[q.pair[i]];
				for (int s = 0; s < sp.contact_count; s++) {
					Contact &c = sp.pair->contacts[sp.contact_index[s]];
					c.acc_normal_impulse = q.slot[s].acc_normal[i];
					c.acc_tangent_impulse = q.slot[s].acc_tangent[i];
					c.acc_bias_impulse = q.slot[s].acc_normal[i + QUAD_PAIRS];
				}
			}
		} else if (unit.kind == SolverUnit::BATCH) {
			const SolverBatch &bt = batches[unit.index];
			for (int i = 0; i < bt.count; i++) {
				const SolverPair &sp = pair[bt.pair[i]];
				for (int s = 0; s < sp.contact_count; s++) {
					Contact &c = sp.pair->contacts[sp.contact_index[s]];
					c.acc_normal_impulse = bt.slot[s].acc_normal[i];
					c.acc_tangent_impulse = bt.slot[s].acc_tangent[i];
					c.acc_bias_impulse = bt.slot[s].acc_bias[i];
				}
			}
		} else {
			const SolverPair &sp = pair[unit.index];
			for (int s = 0; s < sp.contact_count; s++) {
				const SolverContact &sc = contact[sp.first_contact + s];
				Contact &c = sp.pair->contacts[sc.index];
				c.acc_normal_impulse = sc.acc[0];
				c.acc_tangent_impulse = sc.acc[1];
				c.acc_bias_impulse = sc.acc[2];
			}
		}
	}
	for (size_t k = 0; k < island_bodies; k++)
		_store(body[k], body[k].body);
}

BodyPair2DSW::BodyPair2DSW(Body2DSW *p_A, int p_shape_A, Body2DSW *p_B, int p_shape_B)
    : Constraint2DSW(_arr, 2) {
	_set_body_pair();
	A = _arr[0] = p_A;
	B = _arr[1] = p_B;
	shape_A = p_shape_A;
	shape_B = p_shape_B;
	space = A->get_space();
	A->add_constraint(this, 0);
	B->add_constraint(this, 1);
}

BodyPair2DSW::~BodyPair2DSW() {
	A->remove_constraint(this);
	B->remove_constraint(this);
}
