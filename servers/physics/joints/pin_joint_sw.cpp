#include "servers/physics/joints/pin_joint_sw.h"

bool PinJointSW::setup(float p_step) {
	for (int i = 0; i < 3; i++) {
		Vector3 normal;
		normal[i] = 1;
		m_jac[i] = JacobianEntrySW(A->get_transform().basis.transposed(), B->get_transform().basis.transposed(),
		                           A->get_transform().basis.xform(m_pivotInA), B->get_transform().basis.xform(m_pivotInB), normal,
		                           A->get_inv_inertia(), A->get_inv_mass(), B->get_inv_inertia(), B->get_inv_mass());
	}
	return true;
}

void PinJointSW::solve(float p_step) {
	Vector3 pivotAInW = A->get_transform().xform(m_pivotInA);
	Vector3 pivotBInW = B->get_transform().xform(m_pivotInB);
	real_t k = 1.0f / p_step;
	for (int i = 0; i < 3; i++) {
		if (!m_jac[i].is_active())
			continue;
		Vector3 normal;
		normal[i] = 1;
		Vector3 rel_pos1 = pivotAInW - A->get_transform().origin;
		Vector3 rel_pos2 = pivotBInW - B->get_transform().origin;
		Vector3 vel = _joint3d_velocity(A, rel_pos1) - _joint3d_velocity(B, rel_pos2);
		real_t rel_vel = normal.dot(vel);
		real_t depth = -(pivotAInW - pivotBInW).dot(normal);
		real_t impulse = (depth * (k * m_tau) - m_damping * rel_vel) / m_jac[i].getDiagonal();
		if (m_impulseClamp > 0)
			impulse = CLAMP(impulse, -m_impulseClamp, m_impulseClamp);
		Vector3 impulse_vector = normal * impulse;
		A->apply_impulse(rel_pos1, impulse_vector);
		B->apply_impulse(rel_pos2, -impulse_vector);
	}
}

void PinJointSW::set_param(PhysicsServer::PinJointParam p_param, real_t p_value) {
	switch (p_param) {
		case PhysicsServer::PIN_JOINT_BIAS:
			m_tau = p_value;
			break;
		case PhysicsServer::PIN_JOINT_DAMPING:
			m_damping = p_value;
			break;
		case PhysicsServer::PIN_JOINT_IMPULSE_CLAMP:
			m_impulseClamp = p_value;
			break;
	}
}

real_t PinJointSW::get_param(PhysicsServer::PinJointParam p_param) const {
	switch (p_param) {
		case PhysicsServer::PIN_JOINT_BIAS:
			return m_tau;
		case PhysicsServer::PIN_JOINT_DAMPING:
			return m_damping;
		case PhysicsServer::PIN_JOINT_IMPULSE_CLAMP:
			return m_impulseClamp;
	}
	return 0;
}

PinJointSW::PinJointSW(BodySW *p_body_a, const Vector3 &p_pos_a, BodySW *p_body_b, const Vector3 &p_pos_b)
    : JointSW(p_body_a, p_body_b) {
	m_pivotInA = p_pos_a;
	m_pivotInB = p_pos_b;
	_register();
}
