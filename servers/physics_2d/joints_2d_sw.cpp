#include "servers/physics_2d/joints_2d_sw.h"

#include "core/math/math_funcs.h"
#include "servers/physics_2d/space_2d_sw.h"

#include <cmath>

// The velocity of X's material at offset r (world orientation) from its origin.
static inline Vector2 _j2d_vel(const Body2DSW *p_body, const Vector2 &p_r) {
	float w = p_body->get_angular_velocity();
	return p_body->get_linear_velocity() + Vector2(-w * p_r.y, w * p_r.x);
}

static inline bool _j2d_finite(const Body2DSW *p_body) {
	const Vector2 v = p_body->get_linear_velocity();
	return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(p_body->get_angular_velocity());
}

// Applies -j at rA to A and j at rB to B (when there is one), as every
// joint's impulse is applied, unless a velocity it leaves is not finite:
// then both bodies keep what they had, and the answer is false. A body
// past the float range (its own or its input's doing), an anchor or a gain
// huge enough, gives an impulse that is not finite; applied, it made the
// other body's velocity NaN, and a static one's (0 times infinity).
static inline bool _j2d_apply(Body2DSW *p_A, Body2DSW *p_B, const Vector2 &p_rA, const Vector2 &p_rB, const Vector2 &p_j) {
	const Vector2 vA = p_A->get_linear_velocity();
	const float wA = p_A->get_angular_velocity();
	const Vector2 vB = p_B ? p_B->get_linear_velocity() : Vector2();
	const float wB = p_B ? p_B->get_angular_velocity() : 0.0f;
	p_A->apply_impulse(p_rA, -p_j);
	float sum = p_A->get_linear_velocity().x + p_A->get_linear_velocity().y + p_A->get_angular_velocity();
	if (p_B) {
		p_B->apply_impulse(p_rB, p_j);
		sum += p_B->get_linear_velocity().x + p_B->get_linear_velocity().y + p_B->get_angular_velocity();
	}
	// The sum less itself is 0 when the sum is finite, and then every term
	// is; else (terms not finite, or finite ones summing past the range)
	// each is looked at.
	if (_ERR_UNLIKELY(!(sum - sum == 0)) && !(_j2d_finite(p_A) && (!p_B || _j2d_finite(p_B)))) {
		if (p_B) {
			p_B->set_linear_velocity(vB);
			p_B->set_angular_velocity(wB);
		}
		p_A->set_linear_velocity(vA);
		p_A->set_angular_velocity(wA);
		return false;
	}
	return true;
}

void Joint2DSW::_link() {
	for (int i = 0; i < get_body_count(); i++)
		_arr[i]->add_constraint(this, i);
}

void Joint2DSW::_unlink() {
	for (int i = 0; i < get_body_count(); i++)
		_arr[i]->remove_constraint(this);
}

// Pin

bool PinJoint2DSW::setup(float p_step) {
	Body2DSW *A = _arr[0];
	Body2DSW *B = get_body_count() > 1 ? _arr[1] : nullptr;
	Space2DSW *space = A->get_space();
	CHECK_COND_V(!space, false);
	rA = A->get_transform().basis_xform(anchor_A);
	rB = B ? B->get_transform().basis_xform(anchor_B) : anchor_B;

	real_t B_inv_mass = B ? B->get_inv_mass() : 0.0f;
	Matrix32 K1;
	K1.cols[0].x = A->get_inv_mass() + B_inv_mass;
	K1.cols[1].x = 0.0f;
	K1.cols[0].y = 0.0f;
	K1.cols[1].y = A->get_inv_mass() + B_inv_mass;

	Matrix32 K2;
	K2.cols[0].x = A->get_inv_inertia() * rA.y * rA.y;
	K2.cols[1].x = -A->get_inv_inertia() * rA.x * rA.y;
	K2.cols[0].y = -A->get_inv_inertia() * rA.x * rA.y;
	K2.cols[1].y = A->get_inv_inertia() * rA.x * rA.x;

	Matrix32 K;
	K.cols[0] = K1.cols[0] + K2.cols[0];
	K.cols[1] = K1.cols[1] + K2.cols[1];

	if (B) {
		Matrix32 K3;
		K3.cols[0].x = B->get_inv_inertia() * rB.y * rB.y;
		K3.cols[1].x = -B->get_inv_inertia() * rB.x * rB.y;
		K3.cols[0].y = -B->get_inv_inertia() * rB.x * rB.y;
		K3.cols[1].y = B->get_inv_inertia() * rB.x * rB.x;
		K.cols[0] += K3.cols[0];
		K.cols[1] += K3.cols[1];
	}

	// A singular K (two bodies without inverse mass) would be inverted into
	// infinities: such a pin applies nothing.
	if (K.basis_determinant() == 0) {
		M = Matrix32(Vector2(0, 0), Vector2(0, 0), Vector2());
	} else {
		M = K.affine_inverse();
		M.cols[2] = Vector2();
	}

	Vector2 gA = rA + A->get_transform().get_origin();
	Vector2 gB = B ? rB + B->get_transform().get_origin() : rB;
	Vector2 delta = gB - gA;

	float c = get_bias() == 0 ? space->get_constraint_bias() : get_bias();
	bias = delta * -c * (1.0f / p_step);

	// A warm start that would leave a velocity not finite starts from none.
	if (!_j2d_apply(A, B, rA, rB, P))
		P = Vector2();
	return true;
}

void PinJoint2DSW::solve(float p_step) {
	Body2DSW *A = _arr[0];
	Body2DSW *B = get_body_count() > 1 ? _arr[1] : nullptr;
	Vector2 rel_vel = B ? _j2d_vel(B, rB) - _j2d_vel(A, rA) : -_j2d_vel(A, rA);
	Vector2 impulse = M.basis_xform(bias - rel_vel);
	if (_j2d_apply(A, B, rA, rB, impulse))
		P += impulse;
}

PinJoint2DSW::PinJoint2DSW(const Vector2 &p_pos, Body2DSW *p_body_a, Body2DSW *p_body_b)
    : Joint2DSW(p_body_b ? 2 : 1) {
	_arr[0] = p_body_a;
	_arr[1] = p_body_b;
	anchor_A = p_body_a->get_inv_transform().xform(p_pos);
	anchor_B = p_body_b ? p_body_b->get_inv_transform().xform(p_pos) : p_pos;
	_link();
}

// Groove

bool GrooveJoint2DSW::setup(float p_step) {
	Body2DSW *A = _arr[0];
	Body2DSW *B = _arr[1];

	Vector2 ta = A->get_transform().xform(A_groove_1);
	Vector2 tb = A->get_transform().xform(A_groove_2);
	Vector2 n = -(tb - ta).tangent().normalized();
	real_t d = ta.dot(n);

	xf_normal = n;
	rB = B->get_transform().basis_xform(B_anchor);

	real_t td = (B->get_transform().get_origin() + rB).cross(n);
	if (n == Vector2()) {
		// A groove of zero length is a point: hold the anchor there, as a pin does.
		clamp = 0;
		rA = ta - A->get_transform().get_origin();
	} else if (td <= ta.cross(n)) {
		clamp = 1.0f;
		rA = ta - A->get_transform().get_origin();
	} else if (td >= tb.cross(n)) {
		clamp = -1.0f;
		rA = tb - A->get_transform().get_origin();
	} else {
		clamp = 0.0f;
		rA = ((-n.tangent() * -td) + n * d) - A->get_transform().get_origin();
	}

	// The inverse of the effective mass matrix.
	real_t m_sum = A->get_inv_mass() + B->get_inv_mass();
	real_t k11 = m_sum + A->get_inv_inertia() * rA.y * rA.y + B->get_inv_inertia() * rB.y * rB.y;
	real_t k12 = -A->get_inv_inertia() * rA.x * rA.y - B->get_inv_inertia() * rB.x * rB.y;
	real_t k21 = k12;
	real_t k22 = m_sum + A->get_inv_inertia() * rA.x * rA.x + B->get_inv_inertia() * rB.x * rB.x;
	real_t determinant = k11 * k22 - k12 * k21;
	if (determinant == 0.0f) {
		PRINT_ERROR("Condition ' determinant== 0.0 ' is true.");
	} else {
		real_t det_inv = 1.0f / determinant;
		k1 = Vector2(k22 * det_inv, -k12 * det_inv);
		k2 = Vector2(-k21 * det_inv, k11 * det_inv);
	}

	jn_max = get_max_force() * p_step;

	Vector2 delta = (B->get_transform().get_origin() + rB) - (A->get_transform().get_origin() + rA);
	gbias = (delta * -0.001f * (1.0f / p_step)).clamped(get_max_bias());

	if (!_j2d_apply(A, B, rA, rB, jn_acc))
		jn_acc = Vector2();
	return true;
}

void GrooveJoint2DSW::solve(float p_step) {
	Body2DSW *A = _arr[0];
	Body2DSW *B = _arr[1];
	Vector2 vr = _j2d_vel(B, rB) - _j2d_vel(A, rA);
	Vector2 u = gbias - vr;
	Vector2 j = Vector2(u.dot(k1), u.dot(k2)) + jn_acc;
	Vector2 jOld = jn_acc;
	if (xf_normal == Vector2())
		jn_acc = j; // a point groove holds in every direction
	else
		jn_acc = ((clamp * j.cross(xf_normal)) > 0) ? j : xf_normal.project(j);
	jn_acc = jn_acc.clamped(jn_max);
	j = jn_acc - jOld;
	if (!_j2d_apply(A, B, rA, rB, j))
		jn_acc = jOld;
}

GrooveJoint2DSW::GrooveJoint2DSW(const Vector2 &p_a_groove1, const Vector2 &p_a_groove2, const Vector2 &p_b_anchor, Body2DSW *p_body_a, Body2DSW *p_body_b)
    : Joint2DSW(2) {
	_arr[0] = p_body_a;
	_arr[1] = p_body_b;
	A_groove_1 = p_body_a->get_inv_transform().xform(p_a_groove1);
	A_groove_2 = p_body_a->get_inv_transform().xform(p_a_groove2);
	B_anchor = p_body_b->get_inv_transform().xform(p_b_anchor);
	_link();
}

// Damped spring

bool DampedSpringJoint2DSW::setup(float p_step) {
	Body2DSW *A = _arr[0];
	Body2DSW *B = _arr[1];
	rA = A->get_transform().basis_xform(anchor_A);
	rB = B->get_transform().basis_xform(anchor_B);

	Vector2 delta = (B->get_transform().get_origin() + rB) - (A->get_transform().get_origin() + rA);
	real_t dist = delta.length();
	n = dist ? delta / dist : Vector2();

	real_t k = A->get_inv_mass() + A->get_inv_inertia() * rA.cross(n) * rA.cross(n) + B->get_inv_mass() + B->get_inv_inertia() * rB.cross(n) * rB.cross(n);
	// Two bodies without inverse mass (say a kinematic pair) give k = 0: no
	// damping rather than an infinite mass times 0.
	n_mass = k > 0 ? 1.0f / k : 0;
	target_vrn = 0.0f;
	v_coef = 1.0f - Math::exp(-damping * p_step * k);

	real_t f_spring = (rest_length - dist) * stiffness;
	Vector2 j = n * f_spring * p_step;
	_j2d_apply(A, B, rA, rB, j);
	return true;
}

void DampedSpringJoint2DSW::solve(float p_step) {
	Body2DSW *A = _arr[0];
	Body2DSW *B = _arr[1];
	real_t vrn = n.dot(_j2d_vel(B, rB) - _j2d_vel(A, rA)) - target_vrn;
	real_t v_damp = -vrn * v_coef;
	Vector2 j = n * v_damp * n_mass;
	if (_j2d_apply(A, B, rA, rB, j))
		target_vrn = vrn + v_damp;
}

void DampedSpringJoint2DSW::set_param(Physics2DServer::DampedStringParam p_param, float p_value) {
	switch (p_param) {
		case Physics2DServer::DAMPED_STRING_REST_LENGTH:
			rest_length = p_value;
			break;
		case Physics2DServer::DAMPED_STRING_DAMPING:
			damping = p_value;
			break;
		case Physics2DServer::DAMPED_STRING_STIFFNESS:
			stiffness = p_value;
			break;
	}
}

float DampedSpringJoint2DSW::get_param(Physics2DServer::DampedStringParam p_param) const {
	switch (p_param) {
		case Physics2DServer::DAMPED_STRING_REST_LENGTH:
			return rest_length;
		case Physics2DServer::DAMPED_STRING_DAMPING:
			return damping;
		case Physics2DServer::DAMPED_STRING_STIFFNESS:
			return stiffness;
	}
	FAIL_NOW_V(0);
}

DampedSpringJoint2DSW::DampedSpringJoint2DSW(const Vector2 &p_anchor_a, const Vector2 &p_anchor_b, Body2DSW *p_body_a, Body2DSW *p_body_b)
    : Joint2DSW(2) {
	_arr[0] = p_body_a;
	_arr[1] = p_body_b;
	anchor_A = p_body_a->get_inv_transform().xform(p_anchor_a);
	anchor_B = p_body_b->get_inv_transform().xform(p_anchor_b);
	rest_length = p_anchor_a.distance_to(p_anchor_b);
	_link();
}
