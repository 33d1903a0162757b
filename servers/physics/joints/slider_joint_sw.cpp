#include "servers/physics/joints/slider_joint_sw.h"

static inline real_t _slider3d_inv(real_t p_v) {
	return (p_v > JacobianEntrySW::DIAG_EPSILON && std::isfinite(p_v)) ? 1.0f / p_v : 0;
}

void SliderJointSW::initParams() {
	m_lowerLinLimit = 1;
	m_upperLinLimit = -1;
	m_lowerAngLimit = 0;
	m_upperAngLimit = 0;
	m_softnessDirLin = 1;
	m_restitutionDirLin = 0.7f;
	m_dampingDirLin = 0;
	m_softnessDirAng = 1;
	m_restitutionDirAng = 0.7f;
	m_dampingDirAng = 0;
	m_softnessOrthoLin = 1;
	m_restitutionOrthoLin = 0.7f;
	m_dampingOrthoLin = 1;
	m_softnessOrthoAng = 1;
	m_restitutionOrthoAng = 0.7f;
	m_dampingOrthoAng = 1;
	m_softnessLimLin = 1;
	m_restitutionLimLin = 0.7f;
	m_dampingLimLin = 1;
	m_softnessLimAng = 1;
	m_restitutionLimAng = 0.7f;
	m_dampingLimAng = 1;
}

SliderJointSW::SliderJointSW(BodySW *rbA, BodySW *rbB, const Transform &frameInA, const Transform &frameInB)
    : JointSW(rbA, rbB), m_frameInA(frameInA), m_frameInB(frameInB) {
	_register();
	initParams();
}

bool SliderJointSW::setup(float p_step) {
	calculateTransforms();
	m_relPosA = m_projPivotInW - A->get_transform().origin;
	m_relPosB = m_realPivotBInW - B->get_transform().origin;
	for (int i = 0; i < 3; i++) {
		Vector3 normalWorld = m_calculatedTransformA.basis.get_axis(i);
		m_jacLin[i] = JacobianEntrySW(A->get_transform().basis.transposed(), B->get_transform().basis.transposed(), m_relPosA, m_relPosB,
		                              normalWorld, A->get_inv_inertia(), A->get_inv_mass(), B->get_inv_inertia(), B->get_inv_mass());
		m_jacLinDiagABInv[i] = m_jacLin[i].is_active() ? 1.0f / m_jacLin[i].getDiagonal() : 0;
		m_depth[i] = m_delta.dot(normalWorld);
	}
	testLinLimits();
	testAngLimits();
	Vector3 axisA = m_calculatedTransformA.basis.get_axis(0);
	m_kAngle = _slider3d_inv(_joint3d_angular_denominator(A, B, axisA));
	return true;
}

void SliderJointSW::solve(float p_step) {
	int i;
	// Linear rows.
	Vector3 velA = _joint3d_velocity(A, m_relPosA);
	Vector3 velB = _joint3d_velocity(B, m_relPosB);
	Vector3 vel = velA - velB;
	for (i = 0; i < 3; i++) {
		const Vector3 &normal = m_jacLin[i].m_linearAxis;
		real_t rel_vel = normal.dot(vel);
		real_t depth = m_depth[i];
		real_t softness = (i) ? m_softnessOrthoLin : (m_solveLinLim ? m_softnessLimLin : m_softnessDirLin);
		real_t restitution = (i) ? m_restitutionOrthoLin : (m_solveLinLim ? m_restitutionLimLin : m_restitutionDirLin);
		real_t damping = (i) ? m_dampingOrthoLin : (m_solveLinLim ? m_dampingLimLin : m_dampingDirLin);
		real_t normalImpulse = softness * (restitution * depth / p_step - damping * rel_vel) * m_jacLinDiagABInv[i];
		Vector3 impulse_vector = normal * normalImpulse;
		A->apply_impulse(m_relPosA, impulse_vector);
		B->apply_impulse(m_relPosB, -impulse_vector);
	}

	// Angular part.
	Vector3 axisA = m_calculatedTransformA.basis.get_axis(0);
	Vector3 axisB = m_calculatedTransformB.basis.get_axis(0);

	const Vector3 angVelA = A->get_angular_velocity();
	const Vector3 angVelB = B->get_angular_velocity();

	Vector3 angVelAroundAxisA = axisA * axisA.dot(angVelA);
	Vector3 angVelAroundAxisB = axisB * axisB.dot(angVelB);

	Vector3 angAorthog = angVelA - angVelAroundAxisA;
	Vector3 angBorthog = angVelB - angVelAroundAxisB;
	Vector3 velrelOrthog = angAorthog - angBorthog;
	real_t len = Math::sqrt(velrelOrthog.length_squared());
	if (len > 0.00001f) {
		Vector3 normal = velrelOrthog / len;
		real_t denom = _joint3d_angular_denominator(A, B, normal);
		velrelOrthog *= _slider3d_inv(denom) * m_dampingOrthoAng * m_softnessOrthoAng;
	}
	Vector3 angularError = axisA.cross(axisB);
	angularError *= (real_t(1.) / p_step);
	real_t len2 = Math::sqrt(angularError.length_squared());
	if (len2 > 0.00001f) {
		Vector3 normal2 = angularError / len2;
		real_t denom2 = _joint3d_angular_denominator(A, B, normal2);
		angularError *= _slider3d_inv(denom2) * m_restitutionOrthoAng * m_softnessOrthoAng;
	}
	A->apply_torque_impulse(-velrelOrthog + angularError);
	B->apply_torque_impulse(velrelOrthog - angularError);

	// The turn about the slider axis: its limit, or free motion.
	real_t rel_vel = (angVelB - angVelA).dot(axisA);
	real_t impulseMag;
	if (m_solveAngLim)
		impulseMag = (rel_vel * m_dampingLimAng + m_angDepth * m_restitutionLimAng / p_step) * m_kAngle * m_softnessLimAng;
	else
		impulseMag = (rel_vel * m_dampingDirAng + m_angDepth * m_restitutionDirAng / p_step) * m_kAngle * m_softnessDirAng;
	Vector3 impulse = axisA * impulseMag;
	A->apply_torque_impulse(impulse);
	B->apply_torque_impulse(-impulse);
}

void SliderJointSW::calculateTransforms() {
	m_calculatedTransformA = A->get_transform() * m_frameInA;
	m_calculatedTransformB = B->get_transform() * m_frameInB;
	m_realPivotAInW = m_calculatedTransformA.origin;
	m_realPivotBInW = m_calculatedTransformB.origin;
	m_sliderAxis = m_calculatedTransformA.basis.get_axis(0);
	m_delta = m_realPivotBInW - m_realPivotAInW;
	m_projPivotInW = m_realPivotAInW + m_sliderAxis.dot(m_delta) * m_sliderAxis;
	for (int i = 0; i < 3; i++) {
		Vector3 normalWorld = m_calculatedTransformA.basis.get_axis(i);
		m_depth[i] = m_delta.dot(normalWorld);
	}
}

void SliderJointSW::testLinLimits() {
	m_solveLinLim = false;
	if (m_lowerLinLimit <= m_upperLinLimit) {
		if (m_depth[0] > m_upperLinLimit) {
			m_depth[0] -= m_upperLinLimit;
			m_solveLinLim = true;
		} else if (m_depth[0] < m_lowerLinLimit) {
			m_depth[0] -= m_lowerLinLimit;
			m_solveLinLim = true;
		} else {
			m_depth[0] = 0;
		}
	} else {
		m_depth[0] = 0;
	}
}

void SliderJointSW::testAngLimits() {
	m_angDepth = 0;
	m_solveAngLim = false;
	if (m_lowerAngLimit <= m_upperAngLimit) {
		const Vector3 axisA0 = m_calculatedTransformA.basis.get_axis(1);
		const Vector3 axisA1 = m_calculatedTransformA.basis.get_axis(2);
		const Vector3 axisB0 = m_calculatedTransformB.basis.get_axis(1);
		real_t rot = _joint3d_atan2fast(axisB0.dot(axisA1), axisB0.dot(axisA0));
		if (rot < m_lowerAngLimit) {
			m_angDepth = rot - m_lowerAngLimit;
			m_solveAngLim = true;
		} else if (rot > m_upperAngLimit) {
			m_angDepth = rot - m_upperAngLimit;
			m_solveAngLim = true;
		}
	}
}

Vector3 SliderJointSW::getAncorInA() {
	Vector3 ancorInA = m_realPivotAInW + (m_lowerLinLimit + m_upperLinLimit) * real_t(0.5) * m_sliderAxis;
	return A->get_transform().inverse().xform(ancorInA);
}

void SliderJointSW::set_param(PhysicsServer::SliderJointParam p_param, real_t p_value) {
	switch (p_param) {
		case PhysicsServer::SLIDER_JOINT_LINEAR_LIMIT_UPPER: m_upperLinLimit = p_value; break;
		case PhysicsServer::SLIDER_JOINT_LINEAR_LIMIT_LOWER: m_lowerLinLimit = p_value; break;
		case PhysicsServer::SLIDER_JOINT_LINEAR_LIMIT_SOFTNESS: m_softnessLimLin = p_value; break;
		case PhysicsServer::SLIDER_JOINT_LINEAR_LIMIT_RESTITUTION: m_restitutionLimLin = p_value; break;
		case PhysicsServer::SLIDER_JOINT_LINEAR_LIMIT_DAMPING: m_dampingLimLin = p_value; break;
		case PhysicsServer::SLIDER_JOINT_LINEAR_MOTION_SOFTNESS: m_softnessDirLin = p_value; break;
		case PhysicsServer::SLIDER_JOINT_LINEAR_MOTION_RESTITUTION: m_restitutionDirLin = p_value; break;
		case PhysicsServer::SLIDER_JOINT_LINEAR_MOTION_DAMPING: m_dampingDirLin = p_value; break;
		case PhysicsServer::SLIDER_JOINT_LINEAR_ORTHOGONAL_SOFTNESS: m_softnessOrthoLin = p_value; break;
		case PhysicsServer::SLIDER_JOINT_LINEAR_ORTHOGONAL_RESTITUTION: m_restitutionOrthoLin = p_value; break;
		case PhysicsServer::SLIDER_JOINT_LINEAR_ORTHOGONAL_DAMPING: m_dampingOrthoLin = p_value; break;
		case PhysicsServer::SLIDER_JOINT_ANGULAR_LIMIT_UPPER: m_upperAngLimit = p_value; break;
		case PhysicsServer::SLIDER_JOINT_ANGULAR_LIMIT_LOWER: m_lowerAngLimit = p_value; break;
		case PhysicsServer::SLIDER_JOINT_ANGULAR_LIMIT_SOFTNESS: m_softnessLimAng = p_value; break;
		case PhysicsServer::SLIDER_JOINT_ANGULAR_LIMIT_RESTITUTION: m_restitutionLimAng = p_value; break;
		case PhysicsServer::SLIDER_JOINT_ANGULAR_LIMIT_DAMPING: m_dampingLimAng = p_value; break;
		case PhysicsServer::SLIDER_JOINT_ANGULAR_MOTION_SOFTNESS: m_softnessDirAng = p_value; break;
		case PhysicsServer::SLIDER_JOINT_ANGULAR_MOTION_RESTITUTION: m_restitutionDirAng = p_value; break;
		case PhysicsServer::SLIDER_JOINT_ANGULAR_MOTION_DAMPING: m_dampingDirAng = p_value; break;
		case PhysicsServer::SLIDER_JOINT_ANGULAR_ORTHOGONAL_SOFTNESS: m_softnessOrthoAng = p_value; break;
		case PhysicsServer::SLIDER_JOINT_ANGULAR_ORTHOGONAL_RESTITUTION: m_restitutionOrthoAng = p_value; break;
		case PhysicsServer::SLIDER_JOINT_ANGULAR_ORTHOGONAL_DAMPING: m_dampingOrthoAng = p_value; break;
		case PhysicsServer::SLIDER_JOINT_MAX: break;
	}
}

real_t SliderJointSW::get_param(PhysicsServer::SliderJointParam p_param) const {
	switch (p_param) {
		case PhysicsServer::SLIDER_JOINT_LINEAR_LIMIT_UPPER: return m_upperLinLimit;
		case PhysicsServer::SLIDER_JOINT_LINEAR_LIMIT_LOWER: return m_lowerLinLimit;
		case PhysicsServer::SLIDER_JOINT_LINEAR_LIMIT_SOFTNESS: return m_softnessLimLin;
		case PhysicsServer::SLIDER_JOINT_LINEAR_LIMIT_RESTITUTION: return m_restitutionLimLin;
		case PhysicsServer::SLIDER_JOINT_LINEAR_LIMIT_DAMPING: return m_dampingLimLin;
		case PhysicsServer::SLIDER_JOINT_LINEAR_MOTION_SOFTNESS: return m_softnessDirLin;
		case PhysicsServer::SLIDER_JOINT_LINEAR_MOTION_RESTITUTION: return m_restitutionDirLin;
		case PhysicsServer::SLIDER_JOINT_LINEAR_MOTION_DAMPING: return m_dampingDirLin;
		case PhysicsServer::SLIDER_JOINT_LINEAR_ORTHOGONAL_SOFTNESS: return m_softnessOrthoLin;
		case PhysicsServer::SLIDER_JOINT_LINEAR_ORTHOGONAL_RESTITUTION: return m_restitutionOrthoLin;
		case PhysicsServer::SLIDER_JOINT_LINEAR_ORTHOGONAL_DAMPING: return m_dampingOrthoLin;
		case PhysicsServer::SLIDER_JOINT_ANGULAR_LIMIT_UPPER: return m_upperAngLimit;
		case PhysicsServer::SLIDER_JOINT_ANGULAR_LIMIT_LOWER: return m_lowerAngLimit;
		case PhysicsServer::SLIDER_JOINT_ANGULAR_LIMIT_SOFTNESS: return m_softnessLimAng;
		case PhysicsServer::SLIDER_JOINT_ANGULAR_LIMIT_RESTITUTION: return m_restitutionLimAng;
		case PhysicsServer::SLIDER_JOINT_ANGULAR_LIMIT_DAMPING: return m_dampingLimAng;
		case PhysicsServer::SLIDER_JOINT_ANGULAR_MOTION_SOFTNESS: return m_softnessDirAng;
		case PhysicsServer::SLIDER_JOINT_ANGULAR_MOTION_RESTITUTION: return m_restitutionDirAng;
		case PhysicsServer::SLIDER_JOINT_ANGULAR_MOTION_DAMPING: return m_dampingDirAng;
		case PhysicsServer::SLIDER_JOINT_ANGULAR_ORTHOGONAL_SOFTNESS: return m_softnessOrthoAng;
		case PhysicsServer::SLIDER_JOINT_ANGULAR_ORTHOGONAL_RESTITUTION: return m_restitutionOrthoAng;
		case PhysicsServer::SLIDER_JOINT_ANGULAR_ORTHOGONAL_DAMPING: return m_dampingOrthoAng;
		case PhysicsServer::SLIDER_JOINT_MAX: break;
	}
	return 0;
}
