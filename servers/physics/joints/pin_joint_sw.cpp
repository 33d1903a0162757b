/*
 * Pulls a point of body A and a point of body B together by impulses along the world axes. setup
 * must run first: it builds the rows whose diagonals solve divides by, while solve itself works
 * out the pivots afresh from the bodies' transforms and the local points.
 */
#include "servers/physics/joints/pin_joint_sw.h"

bool PinJointSW::setup(float p_step) {
	_setup_begin();
	for (int i = 0; i < 3; i++) {
		Vector3 normal;
		normal[i] = 1;
		rows[i] = JacobianEntrySW(A->get_transform().basis.transposed(), B->get_transform().basis.transposed(),
		                           A->get_transform().basis.xform(local_a), B->get_transform().basis.xform(local_b), normal,
		                           A->get_inv_inertia(), A->get_inv_mass(), B->get_inv_inertia(), B->get_inv_mass());
	}
	return true;
}

void PinJointSW::solve(float p_step) {
	const Pass before = _pass_begin();
	Vector3 pivotAInW = A->get_transform().xform(local_a);
	Vector3 pivotBInW = B->get_transform().xform(local_b);
	real_t k = 1.0f / p_step;
	for (int i = 0; i < 3; i++) {
		// An inactive row is skipped before its diagonal is used as a divisor below.
		if (!rows[i].is_active())
			continue;
		Vector3 normal;
		normal[i] = 1;
		Vector3 rel_pos1 = pivotAInW - A->get_transform().origin;
		Vector3 rel_pos2 = pivotBInW - B->get_transform().origin;
		// Read again for each row, so it includes what the earlier rows' impulses changed.
		Vector3 vel = _joint3d_velocity(A, rel_pos1) - _joint3d_velocity(B, rel_pos2);
		real_t rel_vel = normal.dot(vel);
		real_t depth = -(pivotAInW - pivotBInW).dot(normal);
		// With bias 0.3, a step of 1/60 s and B's pivot 0.1 ahead, the gap asks for 0.1 * 60 * 0.3
		// = 1.8 units of speed; damping 1 takes off the whole present relative speed.
		real_t impulse = (depth * (k * bias) - damping * rel_vel) / rows[i].getDiagonal();
		// A clamp of 0, the default, means no limit.
		if (impulse_clamp > 0)
			impulse = CLAMP(impulse, -impulse_clamp, impulse_clamp);
		Vector3 impulse_vector = normal * impulse;
		A->apply_impulse(rel_pos1, impulse_vector);
		B->apply_impulse(rel_pos2, -impulse_vector);
	}
	_pass_end(before);
}

void PinJointSW::set_param(PhysicsServer::PinJointParam p_param, real_t p_value) {
	switch (p_param) {
		case PhysicsServer::PIN_JOINT_BIAS:
			bias = p_value;
			break;
		case PhysicsServer::PIN_JOINT_DAMPING:
			damping = p_value;
			break;
		case PhysicsServer::PIN_JOINT_IMPULSE_CLAMP:
			impulse_clamp = p_value;
			break;
	}
}

real_t PinJointSW::get_param(PhysicsServer::PinJointParam p_param) const {
	switch (p_param) {
		case PhysicsServer::PIN_JOINT_BIAS:
			return bias;
		case PhysicsServer::PIN_JOINT_DAMPING:
			return damping;
		case PhysicsServer::PIN_JOINT_IMPULSE_CLAMP:
			return impulse_clamp;
	}
	return 0;
}

PinJointSW::PinJointSW(BodySW *p_body_a, const Vector3 &p_pos_a, BodySW *p_body_b, const Vector3 &p_pos_b)
    : JointSW(p_body_a, p_body_b) {
	local_a = p_pos_a;
	local_b = p_pos_b;
	_register();
}
