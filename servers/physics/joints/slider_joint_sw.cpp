/*
 * Keeps body B on a line fixed in body A by applying impulses to both, and limits how far it
 * slides and turns. setup works out the world frames, lever arms, inverse row diagonals and limit
 * overshoots; solve reads these stored values and changes only the bodies' velocities. The order
 * inside setup matters, because the limit tests overwrite or depend on values computed just before
 * them. A limit flag decides which set of softness, restitution and damping solve uses for the
 * slide and for the turn.
 */
#include "servers/physics/joints/slider_joint_sw.h"

// Inverts a denominator, giving 0 when it is tiny, negative, infinite or NaN (a NaN fails the
// comparison). The impulse scaled by the result then vanishes instead of growing without bound.
static inline real_t _slider3d_inv(real_t p_v) {
	return (p_v > JacobianEntrySW::DIAG_EPSILON && std::isfinite(p_v)) ? 1.0f / p_v : 0;
}

void SliderJointSW::initParams() {
	lower_linear_limit = 1;
	upper_linear_limit = -1;
	lower_angular_limit = 0;
	upper_angular_limit = 0;
	linear_motion_softness = 1;
	linear_motion_restitution = 0.7f;
	// The two motion sets have damping 0 while the limit and orthogonal sets have 1, so by default
	// free sliding and turning are not slowed but sideways drift and overshoot are.
	linear_motion_damping = 0;
	angular_motion_softness = 1;
	angular_motion_restitution = 0.7f;
	angular_motion_damping = 0;
	linear_orthogonal_softness = 1;
	linear_orthogonal_restitution = 0.7f;
	linear_orthogonal_damping = 1;
	angular_orthogonal_softness = 1;
	angular_orthogonal_restitution = 0.7f;
	angular_orthogonal_damping = 1;
	linear_limit_softness = 1;
	linear_limit_restitution = 0.7f;
	linear_limit_damping = 1;
	angular_limit_softness = 1;
	angular_limit_restitution = 0.7f;
	angular_limit_damping = 1;
}

SliderJointSW::SliderJointSW(BodySW *rbA, BodySW *rbB, const Transform &frameInA, const Transform &frameInB)
    : JointSW(rbA, rbB), frame_a(frameInA), frame_b(frameInB) {
	_register();
	// The softness, restitution and damping fields have no initialisers in the class, so they hold
	// no usable value until this runs.
	initParams();
}

bool SliderJointSW::setup(float p_step) {
	_setup_begin();
	calculateTransforms();
	// A's lever arm ends at B's pivot projected onto the slider axis, not at A's own pivot, so the
	// impulses on A act level with B however far it has slid.
	rel_pos_a = projected_pivot - A->get_transform().origin;
	rel_pos_b = pivot_b_w - B->get_transform().origin;
	for (int i = 0; i < 3; i++) {
		Vector3 normalWorld = world_frame_a.basis.get_axis(i);
		linear_rows[i] = JacobianEntrySW(A->get_transform().basis.transposed(), B->get_transform().basis.transposed(), rel_pos_a, rel_pos_b,
		                              normalWorld, A->get_inv_inertia(), A->get_inv_mass(), B->get_inv_inertia(), B->get_inv_mass());
		// An inactive row gets an inverse of 0, which makes its impulse in solve 0 without a
		// separate test there.
		linear_inv_diag[i] = linear_rows[i].is_active() ? 1.0f / linear_rows[i].getDiagonal() : 0;
		depth[i] = delta.dot(normalWorld);
	}
	// Needs the raw offsets in depth: it turns depth[0] from a position along the slider into an
	// overshoot.
	testLinLimits();
	testAngLimits();
	Vector3 axisA = world_frame_a.basis.get_axis(0);
	// The inverse resistance of both bodies to turning about the slider axis, used by the last row
	// of solve.
	angular_factor = _slider3d_inv(_joint3d_angular_denominator(A, B, axisA));
	return true;
}

void SliderJointSW::solve(float p_step) {
	const Pass before = _pass_begin();
	int i;
	// Linear rows.
	Vector3 velA = _joint3d_velocity(A, rel_pos_a);
	Vector3 velB = _joint3d_velocity(B, rel_pos_b);
	// Taken once before the loop, so the three rows work from the same relative velocity and do
	// not see each other's impulses.
	Vector3 vel = velA - velB;
	for (i = 0; i < 3; i++) {
		const Vector3 &normal = linear_rows[i].m_linearAxis;
		real_t rel_vel = normal.dot(vel);
		// Row 0 is the slider axis and takes the limit set only while the limit is exceeded; rows
		// 1 and 2 take the orthogonal set.
		real_t softness = (i) ? linear_orthogonal_softness : (linear_limit_active ? linear_limit_softness : linear_motion_softness);
		real_t restitution = (i) ? linear_orthogonal_restitution : (linear_limit_active ? linear_limit_restitution : linear_motion_restitution);
		real_t damping = (i) ? linear_orthogonal_damping : (linear_limit_active ? linear_limit_damping : linear_motion_damping);
		// For row 1 with the default values, an offset of 0.1 and a step of 1/60 s, the correction
		// is 0.7 * 0.1 * 60 = 4.2 units of speed, less the present relative speed. A positive
		// depth has B ahead along the axis, so A is pushed forward and B back.
		real_t normalImpulse = softness * (restitution * depth[i] / p_step - damping * rel_vel) * linear_inv_diag[i];
		Vector3 impulse_vector = normal * normalImpulse;
		A->apply_impulse(rel_pos_a, impulse_vector);
		B->apply_impulse(rel_pos_b, -impulse_vector);
	}

	// Angular part.
	Vector3 axisA = world_frame_a.basis.get_axis(0);
	Vector3 axisB = world_frame_b.basis.get_axis(0);

	// Read after the linear impulses, so the spin they caused is counted. The turn row at the end
	// uses these same values.
	const Vector3 angVelA = A->get_angular_velocity();
	const Vector3 angVelB = B->get_angular_velocity();

	Vector3 angVelAroundAxisA = axisA * axisA.dot(angVelA);
	Vector3 angVelAroundAxisB = axisB * axisB.dot(angVelB);

	// Taking out each body's spin about its own slider axis leaves the tilting part, so this
	// correction does not brake the turn.
	Vector3 angAorthog = angVelA - angVelAroundAxisA;
	Vector3 angBorthog = angVelB - angVelAroundAxisB;
	Vector3 velrelOrthog = angAorthog - angBorthog;
	real_t len = Math::sqrt(velrelOrthog.length_squared());
	// Guards the division by the length when the two bodies hardly tilt against each other.
	if (len > 0.00001f) {
		Vector3 normal = velrelOrthog / len;
		real_t denom = _joint3d_angular_denominator(A, B, normal);
		velrelOrthog *= _slider3d_inv(denom) * angular_orthogonal_damping * angular_orthogonal_softness;
	}
	// For unit axes the length is the sine of the angle between them, and the direction is the one
	// A must turn in to meet B's axis. A tilt of 0.1 rad at 1/60 s gives about 6 rad/s, of which
	// restitution 0.7 keeps about 4.2.
	Vector3 angularError = axisA.cross(axisB);
	angularError *= (real_t(1.) / p_step);
	real_t len2 = Math::sqrt(angularError.length_squared());
	if (len2 > 0.00001f) {
		Vector3 normal2 = angularError / len2;
		real_t denom2 = _joint3d_angular_denominator(A, B, normal2);
		angularError *= _slider3d_inv(denom2) * angular_orthogonal_restitution * angular_orthogonal_softness;
	}
	// The two torques are equal and opposite, so the pair's total angular momentum is unchanged.
	A->apply_torque_impulse(-velrelOrthog + angularError);
	B->apply_torque_impulse(velrelOrthog - angularError);

	// The turn about the slider axis: its limit, or free motion.
	real_t rel_vel = (angVelB - angVelA).dot(axisA);
	real_t impulseMag;
	// When no limit is exceeded angular_depth is 0, so only the damping term is left, and with the
	// default motion damping of 0 the impulse is 0.
	if (angular_limit_active)
		impulseMag = (rel_vel * angular_limit_damping + angular_depth * angular_limit_restitution / p_step) * angular_factor * angular_limit_softness;
	else
		impulseMag = (rel_vel * angular_motion_damping + angular_depth * angular_motion_restitution / p_step) * angular_factor * angular_motion_softness;
	Vector3 impulse = axisA * impulseMag;
	A->apply_torque_impulse(impulse);
	B->apply_torque_impulse(-impulse);
	_pass_end(before);
}

// Must run before the limit tests and getAncorInA, which read the world frames, pivots and offsets
// stored here. They go stale once a body moves.
void SliderJointSW::calculateTransforms() {
	world_frame_a = A->get_transform() * frame_a;
	world_frame_b = B->get_transform() * frame_b;
	pivot_a_w = world_frame_a.origin;
	pivot_b_w = world_frame_b.origin;
	slider_axis = world_frame_a.basis.get_axis(0);
	delta = pivot_b_w - pivot_a_w;
	// The point of the slider line level with B's pivot. With the axis along x and delta (3, 1, 0)
	// it lies 3 along the axis, and the sideways 1 is left for the orthogonal rows.
	projected_pivot = pivot_a_w + slider_axis.dot(delta) * slider_axis;
	for (int i = 0; i < 3; i++) {
		Vector3 normalWorld = world_frame_a.basis.get_axis(i);
		depth[i] = delta.dot(normalWorld);
	}
}

// With limits -1 and 2, a position of 2.5 leaves depth[0] = 0.5, -1.25 leaves -0.25, and anything
// between leaves 0. It overwrites its own input, so depth must be refilled before another call.
void SliderJointSW::testLinLimits() {
	linear_limit_active = false;
	if (lower_linear_limit <= upper_linear_limit) {
		if (depth[0] > upper_linear_limit) {
			depth[0] -= upper_linear_limit;
			linear_limit_active = true;
		} else if (depth[0] < lower_linear_limit) {
			depth[0] -= lower_linear_limit;
			linear_limit_active = true;
		} else {
			depth[0] = 0;
		}
	} else {
		depth[0] = 0;
	}
}

// Keeps the overshoot with its sign: with limits (0, 0) a turn of 0.2 gives a depth of 0.2, which
// drives A after B. An exact 0 leaves the limit inactive.
void SliderJointSW::testAngLimits() {
	angular_depth = 0;
	angular_limit_active = false;
	if (lower_angular_limit <= upper_angular_limit) {
		const Vector3 axisA0 = world_frame_a.basis.get_axis(1);
		const Vector3 axisA1 = world_frame_a.basis.get_axis(2);
		const Vector3 axisB0 = world_frame_b.basis.get_axis(1);
		// The angle of B's y axis within A's y-z plane: 0 when it lies on A's y axis, about pi/2
		// when it lies on A's z axis.
		real_t rot = _joint3d_atan2fast(axisB0.dot(axisA1), axisB0.dot(axisA0));
		if (rot < lower_angular_limit) {
			angular_depth = rot - lower_angular_limit;
			angular_limit_active = true;
		} else if (rot > upper_angular_limit) {
			angular_depth = rot - upper_angular_limit;
			angular_limit_active = true;
		}
	}
}

// The middle of the linear limits as a point in A's space. The default limits 1 and -1 cancel out,
// which gives A's pivot itself.
Vector3 SliderJointSW::getAncorInA() {
	Vector3 ancorInA = pivot_a_w + (lower_linear_limit + upper_linear_limit) * real_t(0.5) * slider_axis;
	return A->get_transform().inverse().xform(ancorInA);
}

// New limits take effect at the next setup, which tests them; softness, restitution and damping
// are read directly by solve.
void SliderJointSW::set_param(PhysicsServer::SliderJointParam p_param, real_t p_value) {
	switch (p_param) {
		case PhysicsServer::SLIDER_JOINT_LINEAR_LIMIT_UPPER: upper_linear_limit = p_value; break;
		case PhysicsServer::SLIDER_JOINT_LINEAR_LIMIT_LOWER: lower_linear_limit = p_value; break;
		case PhysicsServer::SLIDER_JOINT_LINEAR_LIMIT_SOFTNESS: linear_limit_softness = p_value; break;
		case PhysicsServer::SLIDER_JOINT_LINEAR_LIMIT_RESTITUTION: linear_limit_restitution = p_value; break;
		case PhysicsServer::SLIDER_JOINT_LINEAR_LIMIT_DAMPING: linear_limit_damping = p_value; break;
		case PhysicsServer::SLIDER_JOINT_LINEAR_MOTION_SOFTNESS: linear_motion_softness = p_value; break;
		case PhysicsServer::SLIDER_JOINT_LINEAR_MOTION_RESTITUTION: linear_motion_restitution = p_value; break;
		case PhysicsServer::SLIDER_JOINT_LINEAR_MOTION_DAMPING: linear_motion_damping = p_value; break;
		case PhysicsServer::SLIDER_JOINT_LINEAR_ORTHOGONAL_SOFTNESS: linear_orthogonal_softness = p_value; break;
		case PhysicsServer::SLIDER_JOINT_LINEAR_ORTHOGONAL_RESTITUTION: linear_orthogonal_restitution = p_value; break;
		case PhysicsServer::SLIDER_JOINT_LINEAR_ORTHOGONAL_DAMPING: linear_orthogonal_damping = p_value; break;
		case PhysicsServer::SLIDER_JOINT_ANGULAR_LIMIT_UPPER: upper_angular_limit = p_value; break;
		case PhysicsServer::SLIDER_JOINT_ANGULAR_LIMIT_LOWER: lower_angular_limit = p_value; break;
		case PhysicsServer::SLIDER_JOINT_ANGULAR_LIMIT_SOFTNESS: angular_limit_softness = p_value; break;
		case PhysicsServer::SLIDER_JOINT_ANGULAR_LIMIT_RESTITUTION: angular_limit_restitution = p_value; break;
		case PhysicsServer::SLIDER_JOINT_ANGULAR_LIMIT_DAMPING: angular_limit_damping = p_value; break;
		case PhysicsServer::SLIDER_JOINT_ANGULAR_MOTION_SOFTNESS: angular_motion_softness = p_value; break;
		case PhysicsServer::SLIDER_JOINT_ANGULAR_MOTION_RESTITUTION: angular_motion_restitution = p_value; break;
		case PhysicsServer::SLIDER_JOINT_ANGULAR_MOTION_DAMPING: angular_motion_damping = p_value; break;
		case PhysicsServer::SLIDER_JOINT_ANGULAR_ORTHOGONAL_SOFTNESS: angular_orthogonal_softness = p_value; break;
		case PhysicsServer::SLIDER_JOINT_ANGULAR_ORTHOGONAL_RESTITUTION: angular_orthogonal_restitution = p_value; break;
		case PhysicsServer::SLIDER_JOINT_ANGULAR_ORTHOGONAL_DAMPING: angular_orthogonal_damping = p_value; break;
		case PhysicsServer::SLIDER_JOINT_MAX: break;
	}
}

real_t SliderJointSW::get_param(PhysicsServer::SliderJointParam p_param) const {
	switch (p_param) {
		case PhysicsServer::SLIDER_JOINT_LINEAR_LIMIT_UPPER: return upper_linear_limit;
		case PhysicsServer::SLIDER_JOINT_LINEAR_LIMIT_LOWER: return lower_linear_limit;
		case PhysicsServer::SLIDER_JOINT_LINEAR_LIMIT_SOFTNESS: return linear_limit_softness;
		case PhysicsServer::SLIDER_JOINT_LINEAR_LIMIT_RESTITUTION: return linear_limit_restitution;
		case PhysicsServer::SLIDER_JOINT_LINEAR_LIMIT_DAMPING: return linear_limit_damping;
		case PhysicsServer::SLIDER_JOINT_LINEAR_MOTION_SOFTNESS: return linear_motion_softness;
		case PhysicsServer::SLIDER_JOINT_LINEAR_MOTION_RESTITUTION: return linear_motion_restitution;
		case PhysicsServer::SLIDER_JOINT_LINEAR_MOTION_DAMPING: return linear_motion_damping;
		case PhysicsServer::SLIDER_JOINT_LINEAR_ORTHOGONAL_SOFTNESS: return linear_orthogonal_softness;
		case PhysicsServer::SLIDER_JOINT_LINEAR_ORTHOGONAL_RESTITUTION: return linear_orthogonal_restitution;
		case PhysicsServer::SLIDER_JOINT_LINEAR_ORTHOGONAL_DAMPING: return linear_orthogonal_damping;
		case PhysicsServer::SLIDER_JOINT_ANGULAR_LIMIT_UPPER: return upper_angular_limit;
		case PhysicsServer::SLIDER_JOINT_ANGULAR_LIMIT_LOWER: return lower_angular_limit;
		case PhysicsServer::SLIDER_JOINT_ANGULAR_LIMIT_SOFTNESS: return angular_limit_softness;
		case PhysicsServer::SLIDER_JOINT_ANGULAR_LIMIT_RESTITUTION: return angular_limit_restitution;
		case PhysicsServer::SLIDER_JOINT_ANGULAR_LIMIT_DAMPING: return angular_limit_damping;
		case PhysicsServer::SLIDER_JOINT_ANGULAR_MOTION_SOFTNESS: return angular_motion_softness;
		case PhysicsServer::SLIDER_JOINT_ANGULAR_MOTION_RESTITUTION: return angular_motion_restitution;
		case PhysicsServer::SLIDER_JOINT_ANGULAR_MOTION_DAMPING: return angular_motion_damping;
		case PhysicsServer::SLIDER_JOINT_ANGULAR_ORTHOGONAL_SOFTNESS: return angular_orthogonal_softness;
		case PhysicsServer::SLIDER_JOINT_ANGULAR_ORTHOGONAL_RESTITUTION: return angular_orthogonal_restitution;
		case PhysicsServer::SLIDER_JOINT_ANGULAR_ORTHOGONAL_DAMPING: return angular_orthogonal_damping;
		case PhysicsServer::SLIDER_JOINT_MAX: break;
	}
	return 0;
}
