/*
 * Limits the swing and twist between two bodies in two stages that share fields. Setup measures
 * both angles from the current transforms and stores an axis, an error and an inverse denominator
 * for each limit that engages. Solve turns these into equal and opposite torque impulses, so setup
 * has to run first in each step.
 */
#include "servers/physics/joints/cone_twist_joint_sw.h"

#include "core/math/quat.h"

// Zero, negative, infinite and NaN denominators give 0, which setup takes as a limit that cannot
// be solved.
static inline real_t _cone3d_inv(real_t p_v) {
	return (p_v > JacobianEntrySW::DIAG_EPSILON && std::isfinite(p_v)) ? 1.0f / p_v : 0;
}

static inline Vector3 _cone3d_normalized(const Vector3 &p_v) {
	real_t l = Math::sqrt(p_v.length_squared());
	return l > 0 ? p_v / l : Vector3();
}

ConeTwistJointSW::ConeTwistJointSW(BodySW *rbA, BodySW *rbB, const Transform &rbAFrame, const Transform &rbBFrame)
    : JointSW(rbA, rbB), frame_a(rbAFrame), frame_b(rbBFrame) {
	_register();
}

bool ConeTwistJointSW::setup(float p_step) {
	_setup_begin();
	// The axes, factors and twist_error may stay old, since solve reads them only behind the
	// active flags.
	swing_error = 0;
	twist_limit_sign = 0;
	twist_limit_active = false;
	swing_limit_active = false;
	twist_impulse_sum = 0;
	swing_impulse_sum = 0;

	rows.setup(A, B, frame_a.origin, frame_b.origin);

	Vector3 b1Axis1, b1Axis2, b1Axis3;
	Vector3 b2Axis1;

	b1Axis1 = A->get_transform().basis.xform(frame_a.basis.get_axis(0));
	b2Axis1 = B->get_transform().basis.xform(frame_b.basis.get_axis(0));

	real_t swing1 = 0, swing2 = 0;
	real_t swx = 0, swy = 0;
	real_t thresh = 10;
	real_t fact;

	// The swing, measured towards frame A's y and z.
	if (swing_span_1 >= real_t(0.05f)) {
		b1Axis2 = A->get_transform().basis.xform(frame_a.basis.get_axis(1));
		swx = b2Axis1.dot(b1Axis1);
		swy = b2Axis1.dot(b1Axis2);
		swing1 = _joint3d_atan2fast(swy, swx);
		// The weight fades the angle out as B's axis turns away from this plane: a projection of
		// length 1 gives 100 / 101, length 0.1 gives 0.5, length 0 gives 0.
		fact = (swy * swy + swx * swx) * thresh * thresh;
		fact = fact / (fact + real_t(1.0));
		swing1 *= fact;
	}
	if (swing_span_2 >= real_t(0.05f)) {
		b1Axis3 = A->get_transform().basis.xform(frame_a.basis.get_axis(2));
		swx = b2Axis1.dot(b1Axis1);
		swy = b2Axis1.dot(b1Axis3);
		swing2 = _joint3d_atan2fast(swy, swx);
		fact = (swy * swy + swx * swx) * thresh * thresh;
		fact = fact / (fact + real_t(1.0));
		swing2 *= fact;
	}

	real_t RMaxAngle1Sq = 1.0f / (swing_span_1 * swing_span_1);
	real_t RMaxAngle2Sq = 1.0f / (swing_span_2 * swing_span_2);
	// Two swings can break the limit together: 0.6 and 0.6 against spans of 0.785 give about 1.17,
	// so the error is 0.17, a ratio and not an angle.
	real_t EllipseAngle = Math::abs(swing1 * swing1) * RMaxAngle1Sq + Math::abs(swing2 * swing2) * RMaxAngle2Sq;

	if (EllipseAngle > 1.0f) {
		swing_error = EllipseAngle - 1.0f;
		// This is A's x axis crossed with B's, scaled by their dot product. The sign below cancels
		// a negative dot product: B's x at (0.6, 0.8, 0) or (-0.6, 0.8, 0) in frame A gives +z
		// both times.
		swing_axis = _cone3d_normalized(b2Axis1.cross(b1Axis2 * b2Axis1.dot(b1Axis2) + b1Axis3 * b2Axis1.dot(b1Axis3)));
		real_t swingAxisSign = (b2Axis1.dot(b1Axis1) >= 0.0f) ? 1.0f : -1.0f;
		swing_axis *= swingAxisSign;
		swing_factor = _cone3d_inv(_joint3d_angular_denominator(A, B, swing_axis));
		// A zero axis (or nothing that can turn) leaves the limit off.
		swing_limit_active = swing_axis != Vector3() && swing_factor > 0;
	}

	// The twist.
	if (twist_span >= real_t(0.)) {
		Vector3 b2Axis22 = B->get_transform().basis.xform(frame_b.basis.get_axis(1));
		Quat rotationArc;
		real_t d = b2Axis1.dot(b1Axis1);
		if (d < -1.0 + 0.00001) {
			rotationArc = Quat(0, 1, 0, 0);
		} else {
			Vector3 c = b2Axis1.cross(b1Axis1);
			// s is twice the cosine of half the swing: perpendicular axes give d = 0, s = 1.41 and
			// w = 0.71. Opposite axes would make s zero, hence the branch above.
			real_t s = Math::sqrt((1.0f + d) * 2.0f);
			real_t rs = 1.0f / s;
			rotationArc = Quat(c.x * rs, c.y * rs, c.z * rs, s * 0.5f);
		}
		Vector3 TwistRef = Matrix3(rotationArc).xform(b2Axis22);
		real_t twist = _joint3d_atan2fast(TwistRef.dot(b1Axis3), TwistRef.dot(b1Axis2));

		// The limit engages early: span 1 and softness 0.8 engage it at twist 0.8 with error -0.2,
		// and a negative error still lets a slow twist go on. Spans up to 0.05 engage at once.
		real_t lockedFreeFactor = (twist_span > real_t(0.05f)) ? softness : real_t(0.);
		if (twist <= -twist_span * lockedFreeFactor) {
			twist_error = -(twist + twist_span);
			twist_axis = -_cone3d_normalized((b2Axis1 + b1Axis1) * 0.5f);
			twist_limit_active = true;
		} else if (twist > twist_span * lockedFreeFactor) {
			twist_error = (twist - twist_span);
			twist_axis = _cone3d_normalized((b2Axis1 + b1Axis1) * 0.5f);
			twist_limit_active = true;
		}
		if (twist_limit_active) {
			twist_factor = _cone3d_inv(_joint3d_angular_denominator(A, B, twist_axis));
			twist_limit_active = twist_axis != Vector3() && twist_factor > 0;
		}
	}
	return true;
}

void ConeTwistJointSW::solve(float p_step) {
	const Pass before = _pass_begin();
	rows.solve(A, B, 0.3f, p_step);

	// Read after the pivot rows so that their impulses count. Both limits use this one reading, so
	// the twist row does not see the swing impulse.
	const Vector3 angVelA = A->get_angular_velocity();
	const Vector3 angVelB = B->get_angular_velocity();

	if (swing_limit_active) {
		real_t amplitude = ((angVelB - angVelA).dot(swing_axis) * relaxation * relaxation + swing_error * (1.0f / p_step) * bias);
		real_t impulseMag = amplitude * swing_factor;
		real_t temp = swing_impulse_sum;
		// The sum is clamped, not the single impulse, so a later pass can take back an earlier
		// push: sum 2 and impulse -3 leave 0 and apply -2.
		swing_impulse_sum = MAX(swing_impulse_sum + impulseMag, real_t(0.0));
		impulseMag = swing_impulse_sum - temp;
		Vector3 impulse = swing_axis * impulseMag;
		A->apply_torque_impulse(impulse);
		B->apply_torque_impulse(-impulse);
	}

	if (twist_limit_active) {
		real_t amplitude = ((angVelB - angVelA).dot(twist_axis) * relaxation * relaxation + twist_error * (1.0f / p_step) * bias);
		real_t impulseMag = amplitude * twist_factor;
		real_t temp = twist_impulse_sum;
		twist_impulse_sum = MAX(twist_impulse_sum + impulseMag, real_t(0.0));
		impulseMag = twist_impulse_sum - temp;
		Vector3 impulse = twist_axis * impulseMag;
		A->apply_torque_impulse(impulse);
		B->apply_torque_impulse(-impulse);
	}
	_pass_end(before);
}

void ConeTwistJointSW::set_param(PhysicsServer::ConeTwistJointParam p_param, real_t p_value) {
	switch (p_param) {
		// One parameter sets both spans, so the cone becomes circular and get_param can answer
		// with the first.
		case PhysicsServer::CONE_TWIST_JOINT_SWING_SPAN:
			swing_span_1 = p_value;
			swing_span_2 = p_value;
			break;
		case PhysicsServer::CONE_TWIST_JOINT_TWIST_SPAN:
			twist_span = p_value;
			break;
		case PhysicsServer::CONE_TWIST_JOINT_BIAS:
			bias = p_value;
			break;
		case PhysicsServer::CONE_TWIST_JOINT_SOFTNESS:
			softness = p_value;
			break;
		case PhysicsServer::CONE_TWIST_JOINT_RELAXATION:
			relaxation = p_value;
			break;
	}
}

real_t ConeTwistJointSW::get_param(PhysicsServer::ConeTwistJointParam p_param) const {
	switch (p_param) {
		case PhysicsServer::CONE_TWIST_JOINT_SWING_SPAN:
			return swing_span_1;
		case PhysicsServer::CONE_TWIST_JOINT_TWIST_SPAN:
			return twist_span;
		case PhysicsServer::CONE_TWIST_JOINT_BIAS:
			return bias;
		case PhysicsServer::CONE_TWIST_JOINT_SOFTNESS:
			return softness;
		case PhysicsServer::CONE_TWIST_JOINT_RELAXATION:
			return relaxation;
	}
	return 0;
}
