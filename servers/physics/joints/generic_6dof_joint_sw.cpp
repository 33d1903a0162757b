/*
 * Limits and drives the relative motion of two bodies along three sliding and three turning axes.
 * Setup places both frames in the world, derives the angles, their axes and a common anchor, and
 * builds rows for the axes that need them. Solve reuses that geometry with fresh velocities and
 * applies equal and opposite impulses, whose sums the limit objects keep, so setup must come first
 * in each step.
 */
#include "servers/physics/joints/generic_6dof_joint_sw.h"

#include <cmath>

static inline real_t _g6dof_inv(const JacobianEntrySW &p_row) {
	return p_row.is_active() ? 1.0f / p_row.getDiagonal() : 0;
}

// Stores the limit state that solveAngularLimits reads later. Bounds in reverse order free the
// axis. The error is signed: with bounds -0.5 and 0.5, an angle of 0.7 gives state 2 and error
// 0.2, and -0.6 gives state 1 and error -0.1. Inside the bounds limit_error stays old and is not
// used.
int G6DOFRotationalLimitMotorSW::testLimitValue(real_t test_value) {
	if (lower_limit > upper_limit) {
		current_limit = 0; // free from violation
		return 0;
	}
	if (test_value < lower_limit) {
		current_limit = 1; // low limit violation
		limit_error = test_value - lower_limit;
		return 1;
	} else if (test_value > upper_limit) {
		current_limit = 2; // high limit violation
		limit_error = test_value - upper_limit;
		return 2;
	}
	current_limit = 0;
	return 0;
}

// Drives the relative spin about the axis towards a target speed and returns the impulse put on
// body0. Motor and limit share this path and differ only in target and force cap.
real_t G6DOFRotationalLimitMotorSW::solveAngularLimits(real_t timeStep, Vector3 &axis, real_t jacDiagABInv, BodySW *body0, BodySW *body1) {
	if (!needApplyTorques())
		return 0.0f;

	real_t target = target_velocity;
	real_t maxMotorForce = max_motor_force;

	// Limit takes over the motor.
	if (current_limit != 0) {
		// The target opposes the error so that the bodies turn back: error 0.2, erp 0.5 and a step
		// of 1 / 60 give -6.
		target = -erp * limit_error / (timeStep);
		maxMotorForce = max_limit_force;
	}
	// Torque times step gives the largest impulse that one call may apply; the sum over several
	// calls is not held to it.
	maxMotorForce *= timeStep;

	Vector3 vel_diff = body0->get_angular_velocity() - body1->get_angular_velocity();
	real_t rel_vel = axis.dot(vel_diff);

	real_t motor_relvel = limit_softness * (target - damping * rel_vel);
	if (motor_relvel < 0.00001 && motor_relvel > -0.00001)
		return 0.0f; // no need to apply corrections

	real_t unclippedMotorImpulse = (1 + bounce) * motor_relvel * jacDiagABInv;
	real_t clippedMotorImpulse;
	if (unclippedMotorImpulse > 0.0f)
		clippedMotorImpulse = unclippedMotorImpulse > maxMotorForce ? maxMotorForce : unclippedMotorImpulse;
	else
		clippedMotorImpulse = unclippedMotorImpulse < -maxMotorForce ? -maxMotorForce : unclippedMotorImpulse;

	real_t lo = real_t(-1e30);
	real_t hi = real_t(1e30);
	real_t oldaccumImpulse = impulse_sum;
	real_t sum = oldaccumImpulse + clippedMotorImpulse;
	// A sum beyond 1e30 either way drops to 0 rather than to the bound, and the difference then
	// takes back the whole earlier impulse.
	impulse_sum = sum > hi ? real_t(0.) : sum < lo ? real_t(0.) : sum;
	clippedMotorImpulse = impulse_sum - oldaccumImpulse;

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

	// Depth is how far B's pivot lies beyond A's along the axis. With bounds 0 and 2, a depth of
	// 2.5 becomes 0.5 and lo = 0 keeps the summed impulse on A from going negative; a depth of
	// -0.5 stays so and hi = 0 keeps the sum from going positive.
	real_t depth = -(pointInA - pointInB).dot(axis_normal_on_a);
	real_t lo = real_t(-1e30);
	real_t hi = real_t(1e30);

	real_t minLimit = lower_bound[limit_index];
	real_t maxLimit = upper_bound[limit_index];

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

	// The position error becomes a speed, less the damped speed already there. With softness 0.7,
	// restitution 0.5, depth 0.5, a step of 1 / 60 and bodies at rest this is 0.7 * 15 = 10.5
	// times the inverse diagonal.
	real_t normalImpulse = limit_softness[limit_index] * (limit_restitution[limit_index] * depth / timeStep - limit_damping[limit_index] * rel_vel) * jacDiagABInv;

	real_t oldNormalImpulse = impulse_sum[limit_index];
	real_t sum = oldNormalImpulse + normalImpulse;
	impulse_sum[limit_index] = sum > hi ? real_t(0.) : sum < lo ? real_t(0.) : sum;
	normalImpulse = impulse_sum[limit_index] - oldNormalImpulse;

	Vector3 impulse_vector = axis_normal_on_a * normalImpulse;
	body1->apply_impulse(rel_pos1, impulse_vector);
	body2->apply_impulse(rel_pos2, -impulse_vector);
	return normalImpulse;
}

// The index runs down the columns: 1 is p_m[1][0], 2 is p_m[2][0] and 5 is p_m[2][1].
real_t btGetMatrixElem(const Matrix3 &p_m, int p_index) {
	int i = p_index % 3;
	int j = p_index / 3;
	return p_m[i][j];
}

// The middle angle is the arcsine of element 2, so 0.5 gives about 0.52. The result is false when
// that angle reaches a quarter turn either way, where the split is not unique; the angles are
// written all the same.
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
			// The outer two angles turn about one line here, so the third is set to 0 and the
			// first carries the whole turn.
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
    : JointSW(rbA, rbB), frame_a(frameInA), frame_b(frameInB), use_frame_a(useLinearReferenceFrameA) {
	_register();
}

void Generic6DOFJointSW::calculateAngleInfo() {
	Matrix3 relative_frame = world_frame_a.basis.inverse() * world_frame_b.basis;
	matrixToEulerXYZ(relative_frame, angle_diff);

	// Rotation axes of the X-Y-Z Euler angles, in world space.
	Vector3 axis0 = world_frame_b.basis.get_axis(0);
	Vector3 axis2 = world_frame_a.basis.get_axis(2);
	// The middle axis is perpendicular to A's z and B's x, and the outer two are built from it, so
	// it comes first. Aligned frames give z cross x = y, then y cross z = x and x cross y = z.
	axes[1] = axis2.cross(axis0);
	axes[0] = axes[1].cross(axis2);
	axes[2] = axis0.cross(axes[1]);
	// Unit axes: a row about an axis of length cos(angle) would measure the
	// turn that much too slowly, and a motor would spin 1 / cos(angle) too
	// fast. At the Euler angles' lock the axis is zero and stays so.
	for (int i = 0; i < 3; i++) {
		const real_t length = axes[i].length();
		if (length > CMP_EPSILON)
			axes[i] /= length;
	}
}

// The world frames are set before the angles because calculateAngleInfo reads them.
void Generic6DOFJointSW::calculateTransforms() {
	world_frame_a = A->get_transform() * frame_a;
	world_frame_b = B->get_transform() * frame_b;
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

// Renews the limit state for the step before asking whether torque is needed. A NaN angle fails
// both comparisons and counts as inside the bounds, so solve tests the angle again.
bool Generic6DOFJointSW::testAngularLimitMotor(int axis_index) {
	real_t angle = angle_diff[axis_index];
	angular_limits[axis_index].testLimitValue(angle);
	return angular_limits[axis_index].needApplyTorques();
}

// The anchor lies nearer the pivot of the lighter body: inverse masses 1 and 3 weight A's pivot
// 0.25 and B's 0.75. The zero test puts it on A's pivot and avoids 0 / 0 when both inverse masses
// are zero.
void Generic6DOFJointSW::calcAnchorPos() {
	real_t imA = A->get_inv_mass();
	real_t imB = B->get_inv_mass();
	real_t weight;
	if (imB == real_t(0.0))
		weight = real_t(1.0);
	else
		weight = imA / (imA + imB);
	const Vector3 &pA = world_frame_a.origin;
	const Vector3 &pB = world_frame_b.origin;
	anchor = pA * weight + pB * (real_t(1.0) - weight);
}

bool Generic6DOFJointSW::setup(float p_step) {
	_setup_begin();
	// The sums start from zero in each step, so no impulse carries over from the step before.
	linear_limits.impulse_sum = Vector3();
	for (int i = 0; i < 3; i++)
		angular_limits[i].impulse_sum = real_t(0.);

	calculateTransforms();
	calcAnchorPos();

	Vector3 pivotAInW = anchor;
	Vector3 pivotBInW = anchor;
	for (int i = 0; i < 3; i++) {
		if (linear_limits.is_limited(i)) {
			Vector3 normalWorld = use_frame_a ? world_frame_a.basis.get_axis(i) : world_frame_b.basis.get_axis(i);
			buildLinearJacobian(linear_rows[i], normalWorld, pivotAInW, pivotBInW);
		}
	}
	for (int i = 0; i < 3; i++) {
		// With limit_enabled off, setup and solve both pass over the axis, even when motor_enabled
		// is set.
		if (angular_limits[i].limit_enabled && testAngularLimitMotor(i))
			buildAngularJacobian(angular_rows[i], axes[i]);
	}
	return true;
}

void Generic6DOFJointSW::solve(float p_step) {
	const Pass before = _pass_begin();
	time_step = p_step;

	int i;
	// Pivots and anchor stay as setup left them, so the depths do not change over repeated calls
	// while the velocities do.
	Vector3 pointInA = world_frame_a.origin;
	Vector3 pointInB = world_frame_b.origin;
	real_t jacDiagABInv;
	Vector3 linear_axis;
	for (i = 0; i < 3; i++) {
		if (linear_limits.is_limited(i)) {
			if (!linear_rows[i].is_active())
				continue;
			jacDiagABInv = _g6dof_inv(linear_rows[i]);
			linear_axis = use_frame_a ? world_frame_a.basis.get_axis(i) : world_frame_b.basis.get_axis(i);
			linear_limits.solveLinearAxis(time_step, jacDiagABInv, A, pointInA, B, pointInB, i, linear_axis, anchor);
		}
	}

	Vector3 angular_axis;
	real_t angularJacDiagABInv;
	for (i = 0; i < 3; i++) {
		if (angular_limits[i].limit_enabled && angular_limits[i].needApplyTorques()) {
			// A NaN or infinite angle would spread through the limit error into the body
			// velocities, so such an axis is left out.
			if (!angular_rows[i].is_active() || !std::isfinite(angle_diff[i]))
				continue;
			angular_axis = getAxis(i);
			angularJacDiagABInv = _g6dof_inv(angular_rows[i]);
			angular_limits[i].solveAngularLimits(time_step, angular_axis, angularJacDiagABInv, A, B);
		}
	}
	_pass_end(before);
}

// Linear values go into one object indexed by axis, angular ones into an object per axis. Only the
// axis is checked, not the value. New linear bounds act from the next solve; new angular bounds
// wait for setup to test them.
void Generic6DOFJointSW::set_param(Vector3::Axis p_axis, PhysicsServer::G6DOFJointAxisParam p_param, real_t p_value) {
	CHECK_INDEX(p_axis, 3);
	switch (p_param) {
		case PhysicsServer::G6DOF_JOINT_LINEAR_LOWER_LIMIT: linear_limits.lower_bound[p_axis] = p_value; break;
		case PhysicsServer::G6DOF_JOINT_LINEAR_UPPER_LIMIT: linear_limits.upper_bound[p_axis] = p_value; break;
		case PhysicsServer::G6DOF_JOINT_LINEAR_LIMIT_SOFTNESS: linear_limits.limit_softness[p_axis] = p_value; break;
		case PhysicsServer::G6DOF_JOINT_LINEAR_RESTITUTION: linear_limits.limit_restitution[p_axis] = p_value; break;
		case PhysicsServer::G6DOF_JOINT_LINEAR_DAMPING: linear_limits.limit_damping[p_axis] = p_value; break;
		case PhysicsServer::G6DOF_JOINT_ANGULAR_LOWER_LIMIT: angular_limits[p_axis].lower_limit = p_value; break;
		case PhysicsServer::G6DOF_JOINT_ANGULAR_UPPER_LIMIT: angular_limits[p_axis].upper_limit = p_value; break;
		case PhysicsServer::G6DOF_JOINT_ANGULAR_LIMIT_SOFTNESS: angular_limits[p_axis].limit_softness = p_value; break;
		case PhysicsServer::G6DOF_JOINT_ANGULAR_DAMPING: angular_limits[p_axis].damping = p_value; break;
		case PhysicsServer::G6DOF_JOINT_ANGULAR_RESTITUTION: angular_limits[p_axis].bounce = p_value; break;
		case PhysicsServer::G6DOF_JOINT_ANGULAR_FORCE_LIMIT: angular_limits[p_axis].max_limit_force = p_value; break;
		case PhysicsServer::G6DOF_JOINT_ANGULAR_ERP: angular_limits[p_axis].erp = p_value; break;
		case PhysicsServer::G6DOF_JOINT_ANGULAR_MOTOR_TARGET_VELOCITY: angular_limits[p_axis].target_velocity = p_value; break;
		case PhysicsServer::G6DOF_JOINT_ANGULAR_MOTOR_FORCE_LIMIT: angular_limits[p_axis].max_limit_force = p_value; break;
	}
}

real_t Generic6DOFJointSW::get_param(Vector3::Axis p_axis, PhysicsServer::G6DOFJointAxisParam p_param) const {
	CHECK_INDEX_V(p_axis, 3, 0);
	switch (p_param) {
		case PhysicsServer::G6DOF_JOINT_LINEAR_LOWER_LIMIT: return linear_limits.lower_bound[p_axis];
		case PhysicsServer::G6DOF_JOINT_LINEAR_UPPER_LIMIT: return linear_limits.upper_bound[p_axis];
		case PhysicsServer::G6DOF_JOINT_LINEAR_LIMIT_SOFTNESS: return linear_limits.limit_softness[p_axis];
		case PhysicsServer::G6DOF_JOINT_LINEAR_RESTITUTION: return linear_limits.limit_restitution[p_axis];
		case PhysicsServer::G6DOF_JOINT_LINEAR_DAMPING: return linear_limits.limit_damping[p_axis];
		case PhysicsServer::G6DOF_JOINT_ANGULAR_LOWER_LIMIT: return angular_limits[p_axis].lower_limit;
		case PhysicsServer::G6DOF_JOINT_ANGULAR_UPPER_LIMIT: return angular_limits[p_axis].upper_limit;
		case PhysicsServer::G6DOF_JOINT_ANGULAR_LIMIT_SOFTNESS: return angular_limits[p_axis].limit_softness;
		case PhysicsServer::G6DOF_JOINT_ANGULAR_DAMPING: return angular_limits[p_axis].damping;
		case PhysicsServer::G6DOF_JOINT_ANGULAR_RESTITUTION: return angular_limits[p_axis].bounce;
		case PhysicsServer::G6DOF_JOINT_ANGULAR_FORCE_LIMIT: return angular_limits[p_axis].max_limit_force;
		case PhysicsServer::G6DOF_JOINT_ANGULAR_ERP: return angular_limits[p_axis].erp;
		case PhysicsServer::G6DOF_JOINT_ANGULAR_MOTOR_TARGET_VELOCITY: return angular_limits[p_axis].target_velocity;
		case PhysicsServer::G6DOF_JOINT_ANGULAR_MOTOR_FORCE_LIMIT: return angular_limits[p_axis].max_limit_force;
	}
	return 0;
}

void Generic6DOFJointSW::set_flag(Vector3::Axis p_axis, PhysicsServer::G6DOFJointAxisFlag p_flag, bool p_value) {
	CHECK_INDEX(p_axis, 3);
	switch (p_flag) {
		case PhysicsServer::G6DOF_JOINT_FLAG_ENABLE_LINEAR_LIMIT:
			linear_limits.limit_enabled[p_axis] = p_value;
			break;
		case PhysicsServer::G6DOF_JOINT_FLAG_ENABLE_ANGULAR_LIMIT:
			angular_limits[p_axis].limit_enabled = p_value;
			break;
		case PhysicsServer::G6DOF_JOINT_FLAG_ENABLE_MOTOR:
			angular_limits[p_axis].motor_enabled = p_value;
			break;
	}
}

// A bad axis or an unknown flag reads as false, just like a flag that is off.
bool Generic6DOFJointSW::get_flag(Vector3::Axis p_axis, PhysicsServer::G6DOFJointAxisFlag p_flag) const {
	CHECK_INDEX_V(p_axis, 3, false);
	switch (p_flag) {
		case PhysicsServer::G6DOF_JOINT_FLAG_ENABLE_LINEAR_LIMIT:
			return linear_limits.limit_enabled[p_axis];
		case PhysicsServer::G6DOF_JOINT_FLAG_ENABLE_ANGULAR_LIMIT:
			return angular_limits[p_axis].limit_enabled;
		case PhysicsServer::G6DOF_JOINT_FLAG_ENABLE_MOTOR:
			return angular_limits[p_axis].motor_enabled;
	}
	return false;
}
