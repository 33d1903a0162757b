#include "servers/physics/joints/generic_6dof_joint_sw.h"

#include <cmath>

static inline real_t _g6dof_inv(const JacobianEntrySW &p_row) {
	return p_row.is_active() ? 1.0f / p_row.getDiagonal() : 0;
}

int G6DOFRotationalLimitMotorSW::testLimitValue(real_t test_value) {
	if (m_loLimit > m_hiLimit) {
		m_currentLimit = 0; // free from violation
		return 0;
	}
	if (test_value < m_loLimit) {
		m_currentLimit = 1; // low limit violation
		m_currentLimitError = test_value - m_loLimit;
		return 1;
	} else if (test_value > m_hiLimit) {
		m_currentLimit = 2; // high limit violation
		m_currentLimitError = test_value - m_hiLimit;
		return 2;
	}
	m_currentLimit = 0;
	return 0;
}

real_t G6DOFRotationalLimitMotorSW::solveAngularLimits(real_t timeStep, Vector3 &axis, real_t jacDiagABInv, BodySW *body0, BodySW *body1) {
	if (!needApplyTorques())
		return 0.0f;

	real_t target_velocity = m_targetVelocity;
	real_t maxMotorForce = m_maxMotorForce;

	// Limit takes over the motor.
	if (m_currentLimit != 0) {
		target_velocity = -m_ERP * m_currentLimitError / (timeStep);
		maxMotorForce = m_maxLimitForce;
	}
	maxMotorForce *= timeStep;

	Vector3 vel_diff = body0->get_angular_velocity() - body1->get_angular_velocity();
	real_t rel_vel = axis.dot(vel_diff);

	real_t motor_relvel = m_limitSoftness * (target_velocity - m_damping * rel_vel);
	if (motor_relvel < 0.00001 && motor_relvel > -0.00001)
		return 0.0f; // no need to apply corrections

	real_t unclippedMotorImpulse = (1 + m_bounce) * motor_relvel * jacDiagABInv;
	real_t clippedMotorImpulse;
	if (unclippedMotorImpulse > 0.0f)
		clippedMotorImpulse = unclippedMotorImpulse > maxMotorForce ? maxMotorForce : unclippedMotorImpulse;
	else
		clippedMotorImpulse = unclippedMotorImpulse < -maxMotorForce ? -maxMotorForce : unclippedMotorImpulse;

	real_t lo = real_t(-1e30);
	real_t hi = real_t(1e30);
	real_t oldaccumImpulse = m_accumulatedImpulse;
	real_t sum = oldaccumImpulse + clippedMotorImpulse;
	m_accumulatedImpulse = sum > hi ? real_t(0.) : sum < lo ? real_t(0.) : sum;
	clippedMotorImpulse = m_accumulatedImpulse - oldaccumImpulse;

	Vector3 motorImp = clippedMotorImpulse * axis;
	body0->apply_torque_impulse(motorImp);
	body1->apply_torque_impulse(-motorImp);
	return clippedMotorImpulse;
}

real_t G6DOFTranslationalLimitMotorSW::solveLinearAxis(real_t timeStep, real_t jacDiagABInv, BodySW *body1, const Vector3 &pointInA, BodySW *body2, const Vector3 &pointInB, int limit_index, const Vector3 &axis_normal_on_a, const Vector3 &anchorPos) {
	Vector3 rel_pos1 = anchorPos - body1->get_transform().origin;
	Vector3 rel_pos2 = anchorPos - body2->get_transform().origin;

	Vector3 vel1 = _joint3d_velocity(body1, rel_pos1);
	Vector3 vel2 = _joint3d_velocity(body2, rel_pos2);
	Vector3 vel = vel1 - vel2;
	real_t rel_vel = axis_normal_on_a.dot(vel);

	real_t depth = -(pointInA - pointInB).dot(axis_normal_on_a);
	real_t lo = real_t(-1e30);
	real_t hi = real_t(1e30);

	real_t minLimit = m_lowerLimit[limit_index];
	real_t maxLimit = m_upperLimit[limit_index];

	if (minLimit < maxLimit) {
		if (depth > maxLimit) {
			depth -= maxLimit;
			lo = real_t(0.);
		} else {
			if (depth < minLimit) {
				depth -= minLimit;
				hi = real_t(0.);
			} else {
				return 0.0f;
			}
		}
	}

	real_t normalImpulse = m_limitSoftness[limit_index] * (m_restitution[limit_index] * depth / timeStep - m_damping[limit_index] * rel_vel) * jacDiagABInv;

	real_t oldNormalImpulse = m_accumulatedImpulse[limit_index];
	real_t sum = oldNormalImpulse + normalImpulse;
	m_accumulatedImpulse[limit_index] = sum > hi ? real_t(0.) : sum < lo ? real_t(0.) : sum;
	normalImpulse = m_accumulatedImpulse[limit_index] - oldNormalImpulse;

	Vector3 impulse_vector = axis_normal_on_a * normalImpulse;
	body1->apply_impulse(rel_pos1, impulse_vector);
	body2->apply_impulse(rel_pos2, -impulse_vector);
	return normalImpulse;
}

real_t btGetMatrixElem(const Matrix3 &p_m, int p_index) {
	int i = p_index % 3;
	int j = p_index / 3;
	return p_m[i][j];
}

bool matrixToEulerXYZ(const Matrix3 &mat, Vector3 &xyz) {
	// Written for a basis whose elements are finite; a NaN element falls
	// to the last branch and gives NaN angles, which the joint's rows skip.
	if (btGetMatrixElem(mat, 2) < real_t(1.0)) {
		if (btGetMatrixElem(mat, 2) > real_t(-1.0)) {
			xyz[0] = Math::atan2(-btGetMatrixElem(mat, 5), btGetMatrixElem(mat, 8));
			xyz[1] = Math::asin(btGetMatrixElem(mat, 2));
			xyz[2] = Math::atan2(-btGetMatrixElem(mat, 1), btGetMatrixElem(mat, 0));
			return true;
		} else {
			xyz[0] = -Math::atan2(btGetMatrixElem(mat, 3), btGetMatrixElem(mat, 4));
			xyz[1] = -Math_PI * 0.5;
			xyz[2] = real_t(0.0);
			return false;
		}
	} else {
		xyz[0] = Math::atan2(btGetMatrixElem(mat, 3), btGetMatrixElem(mat, 4));
		xyz[1] = Math_PI * 0.5;
		xyz[2] = 0.0;
	}
	return false;
}

Generic6DOFJointSW::Generic6DOFJointSW(BodySW *rbA, BodySW *rbB, const Transform &frameInA, const Transform &frameInB, bool useLinearReferenceFrameA)
    : JointSW(rbA, rbB), m_frameInA(frameInA), m_frameInB(frameInB), m_useLinearReferenceFrameA(useLinearReferenceFrameA) {
	_register();
}

void Generic6DOFJointSW::calculateAngleInfo() {
	Matrix3 relative_frame = m_calculatedTransformA.basis.inverse() * m_calculatedTransformB.basis;
	matrixToEulerXYZ(relative_frame, m_calculatedAxisAngleDiff);

	// Rotation axes of the X-Y-Z Euler angles, in world space.
	Vector3 axis0 = m_calculatedTransformB.basis.get_axis(0);
	Vector3 axis2 = m_calculatedTransformA.basis.get_axis(2);
	m_calculatedAxis[1] = axis2.cross(axis0);
	m_calculatedAxis[0] = m_calculatedAxis[1].cross(axis2);
	m_calculatedAxis[2] = axis0.cross(m_calculatedAxis[1]);
}

void Generic6DOFJointSW::calculateTransforms() {
	m_calculatedTransformA = A->get_transform() * m_frameInA;
	m_calculatedTransformB = B->get_transform() * m_frameInB;
	calculateAngleInfo();
}

void Generic6DOFJointSW::buildLinearJacobian(JacobianEntrySW &jacLinear, const Vector3 &normalWorld, const Vector3 &pivotAInW, const Vector3 &pivotBInW) {
	jacLinear = JacobianEntrySW(A->get_transform().basis.transposed(), B->get_transform().basis.transposed(),
	                            pivotAInW - A->get_transform().origin, pivotBInW - B->get_transform().origin, normalWorld,
	                            A->get_inv_inertia(), A->get_inv_mass(), B->get_inv_inertia(), B->get_inv_mass());
}

void Generic6DOFJointSW::buildAngularJacobian(JacobianEntrySW &jacAngular, const Vector3 &jointAxisW) {
	jacAngular = JacobianEntrySW(jointAxisW, A->get_transform().basis.transposed(), B->get_transform().basis.transposed(), A->get_inv_inertia(), B->get_inv_inertia());
}

bool Generic6DOFJointSW::testAngularLimitMotor(int axis_index) {
	real_t angle = m_calculatedAxisAngleDiff[axis_index];
	m_angularLimits[axis_index].testLimitValue(angle);
	return m_angularLimits[axis_index].needApplyTorques();
}

void Generic6DOFJointSW::calcAnchorPos() {
	real_t imA = A->get_inv_mass();
	real_t imB = B->get_inv_mass();
	real_t weight;
	if (imB == real_t(0.0))
		weight = real_t(1.0);
	else
		weight = imA / (imA + imB);
	const Vector3 &pA = m_calculatedTransformA.origin;
	const Vector3 &pB = m_calculatedTransformB.origin;
	m_AnchorPos = pA * weight + pB * (real_t(1.0) - weight);
}

bool Generic6DOFJointSW::setup(float p_step) {
	m_linearLimits.m_accumulatedImpulse = Vector3();
	for (int i = 0; i < 3; i++)
		m_angularLimits[i].m_accumulatedImpulse = real_t(0.);

	calculateTransforms();
	calcAnchorPos();

	Vector3 pivotAInW = m_AnchorPos;
	Vector3 pivotBInW = m_AnchorPos;
	for (int i = 0; i < 3; i++) {
		if (m_linearLimits.is_limited(i)) {
			Vector3 normalWorld = m_useLinearReferenceFrameA ? m_calculatedTransformA.basis.get_axis(i) : m_calculatedTransformB.basis.get_axis(i);
			buildLinearJacobian(m_jacLinear[i], normalWorld, pivotAInW, pivotBInW);
		}
	}
	for (int i = 0; i < 3; i++) {
		if (m_angularLimits[i].m_enableLimit && testAngularLimitMotor(i))
			buildAngularJacobian(m_jacAng[i], m_calculatedAxis[i]);
	}
	return true;
}

void Generic6DOFJointSW::solve(float p_step) {
	m_timeStep = p_step;

	int i;
	Vector3 pointInA = m_calculatedTransformA.origin;
	Vector3 pointInB = m_calculatedTransformB.origin;
	real_t jacDiagABInv;
	Vector3 linear_axis;
	for (i = 0; i < 3; i++) {
		if (m_linearLimits.is_limited(i)) {
			if (!m_jacLinear[i].is_active())
				continue;
			jacDiagABInv = _g6dof_inv(m_jacLinear[i]);
			linear_axis = m_useLinearReferenceFrameA ? m_calculatedTransformA.basis.get_axis(i) : m_calculatedTransformB.basis.get_axis(i);
			m_linearLimits.solveLinearAxis(m_timeStep, jacDiagABInv, A, pointInA, B, pointInB, i, linear_axis, m_AnchorPos);
		}
	}

	Vector3 angular_axis;
	real_t angularJacDiagABInv;
	for (i = 0; i < 3; i++) {
		if (m_angularLimits[i].m_enableLimit && m_angularLimits[i].needApplyTorques()) {
			if (!m_jacAng[i].is_active() || !std::isfinite(m_calculatedAxisAngleDiff[i]))
				continue;
			angular_axis = getAxis(i);
			angularJacDiagABInv = _g6dof_inv(m_jacAng[i]);
			m_angularLimits[i].solveAngularLimits(m_timeStep, angular_axis, angularJacDiagABInv, A, B);
		}
	}
}

void Generic6DOFJointSW::set_param(Vector3::Axis p_axis, PhysicsServer::G6DOFJointAxisParam p_param, real_t p_value) {
	CHECK_INDEX(p_axis, 3);
	switch (p_param) {
		case PhysicsServer::G6DOF_JOINT_LINEAR_LOWER_LIMIT: m_linearLimits.m_lowerLimit[p_axis] = p_value; break;
		case PhysicsServer::G6DOF_JOINT_LINEAR_UPPER_LIMIT: m_linearLimits.m_upperLimit[p_axis] = p_value; break;
		case PhysicsServer::G6DOF_JOINT_LINEAR_LIMIT_SOFTNESS: m_linearLimits.m_limitSoftness[p_axis] = p_value; break;
		case PhysicsServer::G6DOF_JOINT_LINEAR_RESTITUTION: m_linearLimits.m_restitution[p_axis] = p_value; break;
		case PhysicsServer::G6DOF_JOINT_LINEAR_DAMPING: m_linearLimits.m_damping[p_axis] = p_value; break;
		case PhysicsServer::G6DOF_JOINT_ANGULAR_LOWER_LIMIT: m_angularLimits[p_axis].m_loLimit = p_value; break;
		case PhysicsServer::G6DOF_JOINT_ANGULAR_UPPER_LIMIT: m_angularLimits[p_axis].m_hiLimit = p_value; break;
		case PhysicsServer::G6DOF_JOINT_ANGULAR_LIMIT_SOFTNESS: m_angularLimits[p_axis].m_limitSoftness = p_value; break;
		case PhysicsServer::G6DOF_JOINT_ANGULAR_DAMPING: m_angularLimits[p_axis].m_damping = p_value; break;
		case PhysicsServer::G6DOF_JOINT_ANGULAR_RESTITUTION: m_angularLimits[p_axis].m_bounce = p_value; break;
		case PhysicsServer::G6DOF_JOINT_ANGULAR_FORCE_LIMIT: m_angularLimits[p_axis].m_maxLimitForce = p_value; break;
		case PhysicsServer::G6DOF_JOINT_ANGULAR_ERP: m_angularLimits[p_axis].m_ERP = p_value; break;
		case PhysicsServer::G6DOF_JOINT_ANGULAR_MOTOR_TARGET_VELOCITY: m_angularLimits[p_axis].m_targetVelocity = p_value; break;
		case PhysicsServer::G6DOF_JOINT_ANGULAR_MOTOR_FORCE_LIMIT: m_angularLimits[p_axis].m_maxLimitForce = p_value; break;
	}
}

real_t Generic6DOFJointSW::get_param(Vector3::Axis p_axis, PhysicsServer::G6DOFJointAxisParam p_param) const {
	CHECK_INDEX_V(p_axis, 3, 0);
	switch (p_param) {
		case PhysicsServer::G6DOF_JOINT_LINEAR_LOWER_LIMIT: return m_linearLimits.m_lowerLimit[p_axis];
		case PhysicsServer::G6DOF_JOINT_LINEAR_UPPER_LIMIT: return m_linearLimits.m_upperLimit[p_axis];
		case PhysicsServer::G6DOF_JOINT_LINEAR_LIMIT_SOFTNESS: return m_linearLimits.m_limitSoftness[p_axis];
		case PhysicsServer::G6DOF_JOINT_LINEAR_RESTITUTION: return m_linearLimits.m_restitution[p_axis];
		case PhysicsServer::G6DOF_JOINT_LINEAR_DAMPING: return m_linearLimits.m_damping[p_axis];
		case PhysicsServer::G6DOF_JOINT_ANGULAR_LOWER_LIMIT: return m_angularLimits[p_axis].m_loLimit;
		case PhysicsServer::G6DOF_JOINT_ANGULAR_UPPER_LIMIT: return m_angularLimits[p_axis].m_hiLimit;
		case PhysicsServer::G6DOF_JOINT_ANGULAR_LIMIT_SOFTNESS: return m_angularLimits[p_axis].m_limitSoftness;
		case PhysicsServer::G6DOF_JOINT_ANGULAR_DAMPING: return m_angularLimits[p_axis].m_damping;
		case PhysicsServer::G6DOF_JOINT_ANGULAR_RESTITUTION: return m_angularLimits[p_axis].m_bounce;
		case PhysicsServer::G6DOF_JOINT_ANGULAR_FORCE_LIMIT: return m_angularLimits[p_axis].m_maxLimitForce;
		case PhysicsServer::G6DOF_JOINT_ANGULAR_ERP: return m_angularLimits[p_axis].m_ERP;
		case PhysicsServer::G6DOF_JOINT_ANGULAR_MOTOR_TARGET_VELOCITY: return m_angularLimits[p_axis].m_targetVelocity;
		case PhysicsServer::G6DOF_JOINT_ANGULAR_MOTOR_FORCE_LIMIT: return m_angularLimits[p_axis].m_maxLimitForce;
	}
	return 0;
}

void Generic6DOFJointSW::set_flag(Vector3::Axis p_axis, PhysicsServer::G6DOFJointAxisFlag p_flag, bool p_value) {
	CHECK_INDEX(p_axis, 3);
	switch (p_flag) {
		case PhysicsServer::G6DOF_JOINT_FLAG_ENABLE_LINEAR_LIMIT:
			m_linearLimits.enable_limit[p_axis] = p_value;
			break;
		case PhysicsServer::G6DOF_JOINT_FLAG_ENABLE_ANGULAR_LIMIT:
			m_angularLimits[p_axis].m_enableLimit = p_value;
			break;
		case PhysicsServer::G6DOF_JOINT_FLAG_ENABLE_MOTOR:
			m_angularLimits[p_axis].m_enableMotor = p_value;
			break;
	}
}

bool Generic6DOFJointSW::get_flag(Vector3::Axis p_axis, PhysicsServer::G6DOFJointAxisFlag p_flag) const {
	CHECK_INDEX_V(p_axis, 3, false);
	switch (p_flag) {
		case PhysicsServer::G6DOF_JOINT_FLAG_ENABLE_LINEAR_LIMIT:
			return m_linearLimits.enable_limit[p_axis];
		case PhysicsServer::G6DOF_JOINT_FLAG_ENABLE_ANGULAR_LIMIT:
			return m_angularLimits[p_axis].m_enableLimit;
		case PhysicsServer::G6DOF_JOINT_FLAG_ENABLE_MOTOR:
			return m_angularLimits[p_axis].m_enableMotor;
	}
	return false;
}
