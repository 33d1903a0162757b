#include "servers/physics/joints/cone_twist_joint_sw.h"

#include "core/math/quat.h"

static inline real_t _cone3d_inv(real_t p_v) {
	return (p_v > JacobianEntrySW::DIAG_EPSILON && std::isfinite(p_v)) ? 1.0f / p_v : 0;
}

static inline Vector3 _cone3d_normalized(const Vector3 &p_v) {
	real_t l = Math::sqrt(p_v.length_squared());
	return l > 0 ? p_v / l : Vector3();
}

ConeTwistJointSW::ConeTwistJointSW(BodySW *rbA, BodySW *rbB, const Transform &rbAFrame, const Transform &rbBFrame)
    : JointSW(rbA, rbB), m_rbAFrame(rbAFrame), m_rbBFrame(rbBFrame) {
	_register();
}

bool ConeTwistJointSW::setup(float p_step) {
	m_swingCorrection = 0;
	m_twistLimitSign = 0;
	m_solveTwistLimit = false;
	m_solveSwingLimit = false;
	m_accTwistLimitImpulse = 0;
	m_accSwingLimitImpulse = 0;

	m_pivot.setup(A, B, m_rbAFrame.origin, m_rbBFrame.origin);

	Vector3 b1Axis1, b1Axis2, b1Axis3;
	Vector3 b2Axis1;

	b1Axis1 = A->get_transform().basis.xform(m_rbAFrame.basis.get_axis(0));
	b2Axis1 = B->get_transform().basis.xform(m_rbBFrame.basis.get_axis(0));

	real_t swing1 = 0, swing2 = 0;
	real_t swx = 0, swy = 0;
	real_t thresh = 10;
	real_t fact;

	// The swing, measured towards frame A's y and z.
	if (m_swingSpan1 >= real_t(0.05f)) {
		b1Axis2 = A->get_transform().basis.xform(m_rbAFrame.basis.get_axis(1));
		swx = b2Axis1.dot(b1Axis1);
		swy = b2Axis1.dot(b1Axis2);
		swing1 = _joint3d_atan2fast(swy, swx);
		fact = (swy * swy + swx * swx) * thresh * thresh;
		fact = fact / (fact + real_t(1.0));
		swing1 *= fact;
	}
	if (m_swingSpan2 >= real_t(0.05f)) {
		b1Axis3 = A->get_transform().basis.xform(m_rbAFrame.basis.get_axis(2));
		swx = b2Axis1.dot(b1Axis1);
		swy = b2Axis1.dot(b1Axis3);
		swing2 = _joint3d_atan2fast(swy, swx);
		fact = (swy * swy + swx * swx) * thresh * thresh;
		fact = fact / (fact + real_t(1.0));
		swing2 *= fact;
	}

	real_t RMaxAngle1Sq = 1.0f / (m_swingSpan1 * m_swingSpan1);
	real_t RMaxAngle2Sq = 1.0f / (m_swingSpan2 * m_swingSpan2);
	real_t EllipseAngle = Math::abs(swing1 * swing1) * RMaxAngle1Sq + Math::abs(swing2 * swing2) * RMaxAngle2Sq;

	if (EllipseAngle > 1.0f) {
		m_swingCorrection = EllipseAngle - 1.0f;
		m_swingAxis = _cone3d_normalized(b2Axis1.cross(b1Axis2 * b2Axis1.dot(b1Axis2) + b1Axis3 * b2Axis1.dot(b1Axis3)));
		real_t swingAxisSign = (b2Axis1.dot(b1Axis1) >= 0.0f) ? 1.0f : -1.0f;
		m_swingAxis *= swingAxisSign;
		m_kSwing = _cone3d_inv(_joint3d_angular_denominator(A, B, m_swingAxis));
		// A zero axis (or nothing that can turn) leaves the limit off.
		m_solveSwingLimit = m_swingAxis != Vector3() && m_kSwing > 0;
	}

	// The twist.
	if (m_twistSpan >= real_t(0.)) {
		Vector3 b2Axis22 = B->get_transform().basis.xform(m_rbBFrame.basis.get_axis(1));
		Quat rotationArc;
		real_t d = b2Axis1.dot(b1Axis1);
		if (d < -1.0 + 0.00001) {
			rotationArc = Quat(0, 1, 0, 0);
		} else {
			Vector3 c = b2Axis1.cross(b1Axis1);
			real_t s = Math::sqrt((1.0f + d) * 2.0f);
			real_t rs = 1.0f / s;
			rotationArc = Quat(c.x * rs, c.y * rs, c.z * rs, s * 0.5f);
		}
		Vector3 TwistRef = Matrix3(rotationArc).xform(b2Axis22);
		real_t twist = _joint3d_atan2fast(TwistRef.dot(b1Axis3), TwistRef.dot(b1Axis2));

		real_t lockedFreeFactor = (m_twistSpan > real_t(0.05f)) ? m_limitSoftness : real_t(0.);
		if (twist <= -m_twistSpan * lockedFreeFactor) {
			m_twistCorrection = -(twist + m_twistSpan);
			m_twistAxis = -_cone3d_normalized((b2Axis1 + b1Axis1) * 0.5f);
			m_solveTwistLimit = true;
		} else if (twist > m_twistSpan * lockedFreeFactor) {
			m_twistCorrection = (twist - m_twistSpan);
			m_twistAxis = _cone3d_normalized((b2Axis1 + b1Axis1) * 0.5f);
			m_solveTwistLimit = true;
		}
		if (m_solveTwistLimit) {
			m_kTwist = _cone3d_inv(_joint3d_angular_denominator(A, B, m_twistAxis));
			m_solveTwistLimit = m_twistAxis != Vector3() && m_kTwist > 0;
		}
	}
	return true;
}

void ConeTwistJointSW::solve(float p_step) {
	m_pivot.solve(A, B, m_rbAFrame.origin, m_rbBFrame.origin, 0.3f, p_step);

	const Vector3 angVelA = A->get_angular_velocity();
	const Vector3 angVelB = B->get_angular_velocity();

	if (m_solveSwingLimit) {
		real_t amplitude = ((angVelB - angVelA).dot(m_swingAxis) * m_relaxationFactor * m_relaxationFactor + m_swingCorrection * (1.0f / p_step) * m_biasFactor);
		real_t impulseMag = amplitude * m_kSwing;
		real_t temp = m_accSwingLimitImpulse;
		m_accSwingLimitImpulse = MAX(m_accSwingLimitImpulse + impulseMag, real_t(0.0));
		impulseMag = m_accSwingLimitImpulse - temp;
		Vector3 impulse = m_swingAxis * impulseMag;
		A->apply_torque_impulse(impulse);
		B->apply_torque_impulse(-impulse);
	}

	if (m_solveTwistLimit) {
		real_t amplitude = ((angVelB - angVelA).dot(m_twistAxis) * m_relaxationFactor * m_relaxationFactor + m_twistCorrection * (1.0f / p_step) * m_biasFactor);
		real_t impulseMag = amplitude * m_kTwist;
		real_t temp = m_accTwistLimitImpulse;
		m_accTwistLimitImpulse = MAX(m_accTwistLimitImpulse + impulseMag, real_t(0.0));
		impulseMag = m_accTwistLimitImpulse - temp;
		Vector3 impulse = m_twistAxis * impulseMag;
		A->apply_torque_impulse(impulse);
		B->apply_torque_impulse(-impulse);
	}
}

void ConeTwistJointSW::set_param(PhysicsServer::ConeTwistJointParam p_param, real_t p_value) {
	switch (p_param) {
		case PhysicsServer::CONE_TWIST_JOINT_SWING_SPAN:
			m_swingSpan1 = p_value;
			m_swingSpan2 = p_value;
			break;
		case PhysicsServer::CONE_TWIST_JOINT_TWIST_SPAN:
			m_twistSpan = p_value;
			break;
		case PhysicsServer::CONE_TWIST_JOINT_BIAS:
			m_biasFactor = p_value;
			break;
		case PhysicsServer::CONE_TWIST_JOINT_SOFTNESS:
			m_limitSoftness = p_value;
			break;
		case PhysicsServer::CONE_TWIST_JOINT_RELAXATION:
			m_relaxationFactor = p_value;
			break;
	}
}

real_t ConeTwistJointSW::get_param(PhysicsServer::ConeTwistJointParam p_param) const {
	switch (p_param) {
		case PhysicsServer::CONE_TWIST_JOINT_SWING_SPAN:
			return m_swingSpan1;
		case PhysicsServer::CONE_TWIST_JOINT_TWIST_SPAN:
			return m_twistSpan;
		case PhysicsServer::CONE_TWIST_JOINT_BIAS:
			return m_biasFactor;
		case PhysicsServer::CONE_TWIST_JOINT_SOFTNESS:
			return m_limitSoftness;
		case PhysicsServer::CONE_TWIST_JOINT_RELAXATION:
			return m_relaxationFactor;
	}
	return 0;
}
