#include "servers/physics/joints/hinge_joint_sw.h"

#include "core/math/quat.h"
#include "core/print_string.h"

static inline Vector3 _hinge3d_unit_or_zero(const Vector3 &p_v, real_t &r_len) {
	r_len = Math::sqrt(p_v.length_squared());
	return r_len > 0 ? p_v / r_len : Vector3();
}

void HingeJointSW::_init_defaults() {
	m_lowerLimit = Math_PI;
	m_upperLimit = -Math_PI;
	m_useLimit = false;
	m_biasFactor = 0.3f;
	m_relaxationFactor = 1.0f;
	m_limitSoftness = 0.9f;
	m_solveLimit = false;
	tau = 0.3f;
	m_enableAngularMotor = false;
}

HingeJointSW::HingeJointSW(BodySW *rbA, BodySW *rbB, const Transform &frameA, const Transform &frameB)
    : JointSW(rbA, rbB) {
	m_rbAFrame = frameA;
	m_rbBFrame = frameB;
	// B's hinge axis points the other way.
	m_rbBFrame.basis[0][2] *= real_t(-1.);
	m_rbBFrame.basis[1][2] *= real_t(-1.);
	m_rbBFrame.basis[2][2] *= real_t(-1.);
	_init_defaults();
	_register();
}

HingeJointSW::HingeJointSW(BodySW *rbA, BodySW *rbB, const Vector3 &pivotInA, const Vector3 &pivotInB, const Vector3 &axisInA, const Vector3 &axisInB)
    : JointSW(rbA, rbB) {
	m_rbAFrame.origin = pivotInA;

	// Any perpendicular pair of axes will do, but it takes the body's own x
	// when it can, which gives the most intuitive angles.
	Vector3 rbAxisA1 = rbA->get_transform().basis.get_axis(0);
	Vector3 rbAxisA2;
	real_t projection = axisInA.dot(rbAxisA1);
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

	m_rbAFrame.basis = Matrix3(rbAxisA1.x, rbAxisA2.x, axisInA.x,
	                           rbAxisA1.y, rbAxisA2.y, axisInA.y,
	                           rbAxisA1.z, rbAxisA2.z, axisInA.z);

	// The shortest arc from axis A to axis B.
	Quat rotationArc;
	real_t d = axisInA.dot(axisInB);
	if (d < -1.0 + 0.00001) {
		rotationArc = Quat(0, 1, 0, 0);
	} else {
		Vector3 c = axisInA.cross(axisInB);
		real_t s = Math::sqrt((1.0f + d) * 2.0f);
		real_t rs = 1.0f / s;
		rotationArc = Quat(c.x * rs, c.y * rs, c.z * rs, s * 0.5f);
	}
	Vector3 rbAxisB1 = Matrix3(rotationArc).xform(rbAxisA1);
	Vector3 rbAxisB2 = axisInB.cross(rbAxisB1);

	m_rbBFrame.origin = pivotInB;
	m_rbBFrame.basis = Matrix3(rbAxisB1.x, rbAxisB2.x, -axisInB.x,
	                           rbAxisB1.y, rbAxisB2.y, -axisInB.y,
	                           rbAxisB1.z, rbAxisB2.z, -axisInB.z);
	_init_defaults();
	_register();
}

bool HingeJointSW::setup(float p_step) {
	m_pivot.setup(A, B, m_rbAFrame.origin, m_rbBFrame.origin);

	// Compute the limit state.
	real_t hingeAngle = get_hinge_angle();
	m_correction = 0;
	m_limitSign = 0;
	m_solveLimit = false;
	m_accLimitImpulse = 0;

	if (m_useLimit && m_lowerLimit <= m_upperLimit) {
		if (hingeAngle <= m_lowerLimit) {
			m_correction = (m_lowerLimit - hingeAngle);
			m_limitSign = 1.0f;
			m_solveLimit = true;
		} else if (hingeAngle >= m_upperLimit) {
			m_correction = m_upperLimit - hingeAngle;
			m_limitSign = -1.0f;
			m_solveLimit = true;
		}
	}

	Vector3 axisA = A->get_transform().basis.xform(m_rbAFrame.basis.get_axis(2));
	real_t den = _joint3d_angular_denominator(A, B, axisA);
	m_kHinge = (den > JacobianEntrySW::DIAG_EPSILON && std::isfinite(den)) ? 1.0f / den : 0;
	return true;
}

void HingeJointSW::solve(float p_step) {
	m_pivot.solve(A, B, m_rbAFrame.origin, m_rbBFrame.origin, tau, p_step);

	// Angular part: the two turns other than the hinge are cancelled.
	Vector3 axisA = A->get_transform().basis.xform(m_rbAFrame.basis.get_axis(2));
	Vector3 axisB = B->get_transform().basis.xform(m_rbBFrame.basis.get_axis(2));

	const Vector3 angVelA = A->get_angular_velocity();
	const Vector3 angVelB = B->get_angular_velocity();

	Vector3 angVelAroundHingeAxisA = axisA * axisA.dot(angVelA);
	Vector3 angVelAroundHingeAxisB = axisB * axisB.dot(angVelB);

	Vector3 angAorthog = angVelA - angVelAroundHingeAxisA;
	Vector3 angBorthog = angVelB - angVelAroundHingeAxisB;
	Vector3 velrelOrthog = angAorthog - angBorthog;
	{
		// Solved in one go, relaxed by the relaxation factor.
		real_t relaxation = m_relaxationFactor;
		real_t len = 0;
		Vector3 normal = _hinge3d_unit_or_zero(velrelOrthog, len);
		if (len > 0.00001f) {
			real_t denom = _joint3d_angular_denominator(A, B, normal);
			velrelOrthog = (denom > JacobianEntrySW::DIAG_EPSILON) ? velrelOrthog * (relaxation / denom) : Vector3();
		}

		// The axes drifting apart.
		Vector3 angularError = -axisA.cross(axisB) * (1.0f / p_step);
		real_t len2 = 0;
		Vector3 normal2 = _hinge3d_unit_or_zero(angularError, len2);
		if (len2 > 0.00001f) {
			real_t denom2 = _joint3d_angular_denominator(A, B, normal2);
			angularError = (denom2 > JacobianEntrySW::DIAG_EPSILON) ? angularError * (1.0f / denom2) : Vector3();
		}

		A->apply_torque_impulse(-velrelOrthog + angularError);
		B->apply_torque_impulse(velrelOrthog - angularError);

		// The limit.
		if (m_solveLimit) {
			real_t amplitude = ((angVelB - angVelA).dot(axisA) * m_relaxationFactor + m_correction * (1.0f / p_step) * m_biasFactor) * m_limitSign;
			real_t impulseMag = amplitude * m_kHinge;
			real_t temp = m_accLimitImpulse;
			m_accLimitImpulse = MAX(m_accLimitImpulse + impulseMag, real_t(0));
			impulseMag = m_accLimitImpulse - temp;
			Vector3 impulse = axisA * impulseMag * m_limitSign;
			A->apply_torque_impulse(impulse);
			B->apply_torque_impulse(-impulse);
		}
	}

	// The motor.
	if (m_enableAngularMotor) {
		Vector3 angularLimit;
		Vector3 velrel = angVelAroundHingeAxisA - angVelAroundHingeAxisB;
		real_t projRelVel = velrel.dot(axisA);
		real_t desiredMotorVel = m_motorTargetVelocity;
		real_t motor_relvel = desiredMotorVel - projRelVel;
		real_t unclippedMotorImpulse = m_kHinge * motor_relvel;
		real_t clippedMotorImpulse = unclippedMotorImpulse > m_maxMotorImpulse ? m_maxMotorImpulse : unclippedMotorImpulse;
		clippedMotorImpulse = clippedMotorImpulse < -m_maxMotorImpulse ? -m_maxMotorImpulse : clippedMotorImpulse;
		Vector3 motorImp = axisA * clippedMotorImpulse;
		A->apply_torque_impulse(motorImp + angularLimit);
		B->apply_torque_impulse(-motorImp - angularLimit);
	}
}

real_t HingeJointSW::get_hinge_angle() const {
	const Vector3 refAxis0 = A->get_transform().basis.xform(m_rbAFrame.basis.get_axis(0));
	const Vector3 refAxis1 = A->get_transform().basis.xform(m_rbAFrame.basis.get_axis(1));
	const Vector3 swingAxis = B->get_transform().basis.xform(m_rbBFrame.basis.get_axis(1));
	return _joint3d_atan2fast(swingAxis.dot(refAxis0), swingAxis.dot(refAxis1));
}

void HingeJointSW::set_param(PhysicsServer::HingeJointParam p_param, real_t p_value) {
	switch (p_param) {
		case PhysicsServer::HINGE_JOINT_BIAS:
			tau = p_value;
			break;
		case PhysicsServer::HINGE_JOINT_LIMIT_UPPER:
			m_upperLimit = p_value;
			break;
		case PhysicsServer::HINGE_JOINT_LIMIT_LOWER:
			m_lowerLimit = p_value;
			break;
		case PhysicsServer::HINGE_JOINT_LIMIT_BIAS:
			m_biasFactor = p_value;
			break;
		case PhysicsServer::HINGE_JOINT_LIMIT_SOFTNESS:
			m_limitSoftness = p_value;
			break;
		case PhysicsServer::HINGE_JOINT_LIMIT_RELAXATION:
			m_relaxationFactor = p_value;
			break;
		case PhysicsServer::HINGE_JOINT_MOTOR_TARGET_VELOCITY:
			m_motorTargetVelocity = p_value;
			break;
		case PhysicsServer::HINGE_JOINT_MOTOR_MAX_IMPULSE:
			m_maxMotorImpulse = p_value;
			break;
	}
}

real_t HingeJointSW::get_param(PhysicsServer::HingeJointParam p_param) const {
	switch (p_param) {
		case PhysicsServer::HINGE_JOINT_BIAS:
			return tau;
		case PhysicsServer::HINGE_JOINT_LIMIT_UPPER:
			return m_upperLimit;
		case PhysicsServer::HINGE_JOINT_LIMIT_LOWER:
			return m_lowerLimit;
		case PhysicsServer::HINGE_JOINT_LIMIT_BIAS:
			return m_biasFactor;
		case PhysicsServer::HINGE_JOINT_LIMIT_SOFTNESS:
			return m_limitSoftness;
		case PhysicsServer::HINGE_JOINT_LIMIT_RELAXATION:
			return m_relaxationFactor;
		case PhysicsServer::HINGE_JOINT_MOTOR_TARGET_VELOCITY:
			return m_motorTargetVelocity;
		case PhysicsServer::HINGE_JOINT_MOTOR_MAX_IMPULSE:
			return m_maxMotorImpulse;
	}
	return 0;
}

void HingeJointSW::set_flag(PhysicsServer::HingeJointFlag p_flag, bool p_value) {
	print_line(itos(p_flag) + ": " + itos(p_value));
	switch (p_flag) {
		case PhysicsServer::HINGE_JOINT_FLAG_USE_LIMIT:
			m_useLimit = p_value;
			break;
		case PhysicsServer::HINGE_JOINT_FLAG_ENABLE_MOTOR:
			m_enableAngularMotor = p_value;
			break;
	}
}

bool HingeJointSW::get_flag(PhysicsServer::HingeJointFlag p_flag) const {
	switch (p_flag) {
		case PhysicsServer::HINGE_JOINT_FLAG_USE_LIMIT:
			return m_useLimit;
		case PhysicsServer::HINGE_JOINT_FLAG_ENABLE_MOTOR:
			return m_enableAngularMotor;
	}
	return false;
}
