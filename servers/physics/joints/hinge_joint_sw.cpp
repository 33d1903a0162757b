/*
 * Holds two bodies on a common pivot and axis by changing their velocities with impulses. Both
 * constructors reduce their arguments to one frame per body. From these frames, setup derives the
 * step's world axes, limit state, effective mass and alignment impulse. Each solve pass then reads
 * those values and handles the pivot rows, the two unwanted turns, the limit and the motor in that
 * order, so setup must run before the step's first solve.
 */
#include "servers/physics/joints/hinge_joint_sw.h"

#include "core/math/quat.h"
#include "core/print_string.h"

// Returns the direction and hands back the length through r_len. A zero vector gives zero instead
// of a division by zero, and callers test the length before they use the direction.
static inline Vector3 _hinge3d_unit_or_zero(const Vector3 &p_v, real_t &r_len) {
	r_len = Math::sqrt(p_v.length_squared());
	return r_len > 0 ? p_v / r_len : Vector3();
}

// Shared by both constructors. The lower limit starts above the upper one, so switching on
// use_limit alone limits nothing: setup needs lower_limit <= upper_limit.
void HingeJointSW::_init_defaults() {
	lower_limit = Math_PI;
	upper_limit = -Math_PI;
	use_limit = false;
	limit_bias = 0.3f;
	relaxation = 1.0f;
	limit_softness = 0.9f;
	limit_active = false;
	bias = 0.3f;
	motor_enabled = false;
}

// Takes frames whose z columns are the hinge axis in each body's space. Negating B's column gives
// the same stored form as the pivot-and-axis constructor, which the sign of angular_error in setup
// relies on.
HingeJointSW::HingeJointSW(BodySW *rbA, BodySW *rbB, const Transform &frameA, const Transform &frameB)
    : JointSW(rbA, rbB) {
	frame_a = frameA;
	frame_b = frameB;
	// B's hinge axis points the other way.
	frame_b.basis[0][2] *= real_t(-1.);
	frame_b.basis[1][2] *= real_t(-1.);
	frame_b.basis[2][2] *= real_t(-1.);
	_init_defaults();
	_register();
}

HingeJointSW::HingeJointSW(BodySW *rbA, BodySW *rbB, const Vector3 &pivotInA, const Vector3 &pivotInB, const Vector3 &axisInA, const Vector3 &axisInB)
    : JointSW(rbA, rbB) {
	frame_a.origin = pivotInA;

	// Any perpendicular pair of axes will do, but it takes the body's own x
	// when it can, which gives the most intuitive angles.
	Vector3 rbAxisA1 = rbA->get_transform().basis.get_axis(0);
	Vector3 rbAxisA2;
	real_t projection = axisInA.dot(rbAxisA1);
	// With the hinge axis along x the cross products below would vanish, so z and y serve instead.
	// The sign of z differs between the two parallel cases so that first cross second still gives
	// the hinge axis.
	if (projection >= 1.0f - 0.00001) {
		rbAxisA1 = -rbA->get_transform().basis.get_axis(2);
		rbAxisA2 = rbA->get_transform().basis.get_axis(1);
	} else if (projection <= -1.0f + 0.00001) {
		rbAxisA1 = rbA->get_transform().basis.get_axis(2);
		rbAxisA2 = rbA->get_transform().basis.get_axis(1);
	} else {
		rbAxisA2 = axisInA.cross(rbAxisA1);
		rbAxisA1 = rbAxisA2.cross(axisInA);
	}

	frame_a.basis = Matrix3(rbAxisA1.x, rbAxisA2.x, axisInA.x,
	                           rbAxisA1.y, rbAxisA2.y, axisInA.y,
	                           rbAxisA1.z, rbAxisA2.z, axisInA.z);

	// The shortest arc from axis A to axis B.
	Quat rotationArc;
	real_t d = axisInA.dot(axisInB);
	// For opposite axes s goes to zero and the general formula would divide by it, so a half turn
	// about y is used.
	if (d < -1.0 + 0.00001) {
		rotationArc = Quat(0, 1, 0, 0);
	} else {
		Vector3 c = axisInA.cross(axisInB);
		// Builds the quaternion without trigonometry. For perpendicular axes d is 0, s is 1.414
		// and w is 0.707, which is a quarter turn.
		real_t s = Math::sqrt((1.0f + d) * 2.0f);
		real_t rs = 1.0f / s;
		rotationArc = Quat(c.x * rs, c.y * rs, c.z * rs, s * 0.5f);
	}
	Vector3 rbAxisB1 = Matrix3(rotationArc).xform(rbAxisA1);
	Vector3 rbAxisB2 = axisInB.cross(rbAxisB1);

	frame_b.origin = pivotInB;
	frame_b.basis = Matrix3(rbAxisB1.x, rbAxisB2.x, -axisInB.x,
	                           rbAxisB1.y, rbAxisB2.y, -axisInB.y,
	                           rbAxisB1.z, rbAxisB2.z, -axisInB.z);
	_init_defaults();
	_register();
}

bool HingeJointSW::setup(float p_step) {
	_setup_begin();
	rows.setup(A, B, frame_a.origin, frame_b.origin);

	// Compute the limit state.
	real_t hingeAngle = get_hinge_angle();
	limit_error = 0;
	limit_direction = 0;
	limit_active = false;
	// The sum covers one step only; the passes of that step add to it.
	limit_impulse_sum = 0;

	if (use_limit && lower_limit <= upper_limit) {
		// Direction times error is never negative here. With a lower limit of 0.5 and an angle of
		// 0.3 the error is 0.2 and the direction 1; with an upper limit of 1.0 and an angle of 1.2
		// they are -0.2 and -1.
		if (hingeAngle <= lower_limit) {
			limit_error = (lower_limit - hingeAngle);
			limit_direction = 1.0f;
			limit_active = true;
		} else if (hingeAngle >= upper_limit) {
			limit_error = upper_limit - hingeAngle;
			limit_direction = -1.0f;
			limit_active = true;
		}
	}

	Vector3 axisA = A->get_transform().basis.xform(frame_a.basis.get_axis(2));
	real_t den = _joint3d_angular_denominator(A, B, axisA);
	// The effective mass about the hinge, used by both limit and motor. It is 0 when neither body
	// can turn about the axis, which makes their impulses 0 too.
	hinge_factor = (den > JacobianEntrySW::DIAG_EPSILON && std::isfinite(den)) ? 1.0f / den : 0;

	// The axes drifting apart.
	axis_a = axisA;
	axis_b = B->get_transform().basis.xform(frame_b.basis.get_axis(2));
	// The turn rate that would close the gap within one step: axes 0.01 rad apart at a step of
	// 1/60 s give about 0.6 rad/s. Above the small threshold below, dividing by the angular
	// denominator turns it into an impulse, so solve can apply it directly.
	angular_error = -axis_a.cross(axis_b) * (1.0f / p_step);
	real_t len2 = 0;
	Vector3 normal2 = _hinge3d_unit_or_zero(angular_error, len2);
	if (len2 > 0.00001f) {
		real_t denom2 = _joint3d_angular_denominator(A, B, normal2);
		angular_error = (denom2 > JacobianEntrySW::DIAG_EPSILON) ? angular_error * (1.0f / denom2) : Vector3();
	}
	return true;
}

void HingeJointSW::solve(float p_step) {
	// Taken before the pivot rows act, so that dropping the pass also undoes their impulses.
	const Pass before = _pass_begin();
	rows.solve(A, B, bias, p_step);

	// Angular part: the two turns other than the hinge are cancelled.
	const Vector3 &axisA = axis_a;
	const Vector3 &axisB = axis_b;

	// Copies made after the pivot rows have acted. The limit and the motor below work from these
	// values, not from velocities changed by the torque impulses in between.
	const Vector3 angVelA = A->get_angular_velocity();
	const Vector3 angVelB = B->get_angular_velocity();

	Vector3 angVelAroundHingeAxisA = axisA * axisA.dot(angVelA);
	Vector3 angVelAroundHingeAxisB = axisB * axisB.dot(angVelB);

	Vector3 angAorthog = angVelA - angVelAroundHingeAxisA;
	Vector3 angBorthog = angVelB - angVelAroundHingeAxisB;
	Vector3 velrelOrthog = angAorthog - angBorthog;
	{
		// Solved in one go, relaxed by the relaxation factor.
		real_t len = 0;
		Vector3 normal = _hinge3d_unit_or_zero(velrelOrthog, len);
		if (len > 0.00001f) {
			real_t denom = _joint3d_angular_denominator(A, B, normal);
			velrelOrthog = (denom > JacobianEntrySW::DIAG_EPSILON) ? velrelOrthog * (relaxation / denom) : Vector3();
		}

		const Vector3 &angularError = angular_error;
		A->apply_torque_impulse(-velrelOrthog + angularError);
		B->apply_torque_impulse(velrelOrthog - angularError);

		// The limit.
		if (limit_active) {
			// Positive when the bodies must be pushed back inside the range, for either limit,
			// because limit_direction flips the sign at the upper one.
			real_t amplitude = ((angVelB - angVelA).dot(axisA) * relaxation + limit_error * (1.0f / p_step) * limit_bias) * limit_direction;
			real_t impulseMag = amplitude * hinge_factor;
			real_t temp = limit_impulse_sum;
			// Clamping the running sum, not the single impulse, lets a later pass take back an
			// earlier push but never pull towards the limit. With a sum of 2 and a new impulse of
			// -3, the sum becomes 0 and -2 is applied.
			limit_impulse_sum = MAX(limit_impulse_sum + impulseMag, real_t(0));
			impulseMag = limit_impulse_sum - temp;
			Vector3 impulse = axisA * impulseMag * limit_direction;
			A->apply_torque_impulse(impulse);
			B->apply_torque_impulse(-impulse);
		}
	}

	// The motor.
	if (motor_enabled) {
		Vector3 angularLimit;
		Vector3 velrel = angVelAroundHingeAxisA - angVelAroundHingeAxisB;
		real_t projRelVel = velrel.dot(axisA);
		real_t desiredMotorVel = motor_target_velocity;
		real_t motor_relvel = desiredMotorVel - projRelVel;
		real_t unclippedMotorImpulse = hinge_factor * motor_relvel;
		// The clamp holds for each pass separately. A target of 2, a current speed of 0.5 and a
		// factor of 4 ask for 6; a maximum of 1 cuts that to 1. The initial maximum of 0 gives no
		// drive even with the motor enabled.
		real_t clippedMotorImpulse = unclippedMotorImpulse > motor_max_impulse ? motor_max_impulse : unclippedMotorImpulse;
		clippedMotorImpulse = clippedMotorImpulse < -motor_max_impulse ? -motor_max_impulse : clippedMotorImpulse;
		Vector3 motorImp = axisA * clippedMotorImpulse;
		A->apply_torque_impulse(motorImp + angularLimit);
		B->apply_torque_impulse(-motorImp - angularLimit);
	}
	_pass_end(before);
}

// Measures B's second axis against A's first two. The angle is 0 when it lies along A's second
// axis and pi/2 along A's first, so it grows as A turns positively about the hinge relative to B.
// The result is approximate between multiples of pi/4 and wraps at pi.
real_t HingeJointSW::get_hinge_angle() const {
	const Vector3 refAxis0 = A->get_transform().basis.xform(frame_a.basis.get_axis(0));
	const Vector3 refAxis1 = A->get_transform().basis.xform(frame_a.basis.get_axis(1));
	const Vector3 swingAxis = B->get_transform().basis.xform(frame_b.basis.get_axis(1));
	return _joint3d_atan2fast(swingAxis.dot(refAxis0), swingAxis.dot(refAxis1));
}

// Values are stored unchecked. New angle limits count from the next setup, while the biases,
// relaxation and motor values are read by solve itself.
void HingeJointSW::set_param(PhysicsServer::HingeJointParam p_param, real_t p_value) {
	switch (p_param) {
		case PhysicsServer::HINGE_JOINT_BIAS:
			bias = p_value;
			break;
		case PhysicsServer::HINGE_JOINT_LIMIT_UPPER:
			upper_limit = p_value;
			break;
		case PhysicsServer::HINGE_JOINT_LIMIT_LOWER:
			lower_limit = p_value;
			break;
		case PhysicsServer::HINGE_JOINT_LIMIT_BIAS:
			limit_bias = p_value;
			break;
		case PhysicsServer::HINGE_JOINT_LIMIT_SOFTNESS:
			limit_softness = p_value;
			break;
		case PhysicsServer::HINGE_JOINT_LIMIT_RELAXATION:
			relaxation = p_value;
			break;
		case PhysicsServer::HINGE_JOINT_MOTOR_TARGET_VELOCITY:
			motor_target_velocity = p_value;
			break;
		case PhysicsServer::HINGE_JOINT_MOTOR_MAX_IMPULSE:
			motor_max_impulse = p_value;
			break;
	}
}

real_t HingeJointSW::get_param(PhysicsServer::HingeJointParam p_param) const {
	switch (p_param) {
		case PhysicsServer::HINGE_JOINT_BIAS:
			return bias;
		case PhysicsServer::HINGE_JOINT_LIMIT_UPPER:
			return upper_limit;
		case PhysicsServer::HINGE_JOINT_LIMIT_LOWER:
			return lower_limit;
		case PhysicsServer::HINGE_JOINT_LIMIT_BIAS:
			return limit_bias;
		case PhysicsServer::HINGE_JOINT_LIMIT_SOFTNESS:
			return limit_softness;
		case PhysicsServer::HINGE_JOINT_LIMIT_RELAXATION:
			return relaxation;
		case PhysicsServer::HINGE_JOINT_MOTOR_TARGET_VELOCITY:
			return motor_target_velocity;
		case PhysicsServer::HINGE_JOINT_MOTOR_MAX_IMPULSE:
			return motor_max_impulse;
	}
	return 0;
}

// The limit flag takes effect at the next setup, which decides limit_active; the motor flag is
// read in each solve pass.
void HingeJointSW::set_flag(PhysicsServer::HingeJointFlag p_flag, bool p_value) {
	print_line(itos(p_flag) + ": " + itos(p_value));
	switch (p_flag) {
		case PhysicsServer::HINGE_JOINT_FLAG_USE_LIMIT:
			use_limit = p_value;
			break;
		case PhysicsServer::HINGE_JOINT_FLAG_ENABLE_MOTOR:
			motor_enabled = p_value;
			break;
	}
}

bool HingeJointSW::get_flag(PhysicsServer::HingeJointFlag p_flag) const {
	switch (p_flag) {
		case PhysicsServer::HINGE_JOINT_FLAG_USE_LIMIT:
			return use_limit;
		case PhysicsServer::HINGE_JOINT_FLAG_ENABLE_MOTOR:
			return motor_enabled;
	}
	return false;
}
