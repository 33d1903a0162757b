#pragma once

// VehicleBody: a ray-cast vehicle. The physics server simulates the chassis
// as an ordinary rigid body; the wheels are not server objects. Once per
// physics step the server calls `_direct_state_changed` with the chassis'
// direct state, and the node runs its own model over its VehicleWheel
// children: one ray per wheel finds the ground, a spring-damper per wheel
// pushes the chassis up, tyre friction pushes it forwards and sideways, and
// the wheel nodes are moved to show suspension travel, steering and spin.
// Every effect on the chassis is an impulse applied through the direct
// state; the node never writes a velocity or a transform back.
//
// Invariant: a wheel is in its body's `wheels` list exactly while it is
// inside the tree as a direct child of that body (it adds itself on entering
// the tree and removes itself on leaving). The list holds plain pointers, in
// order of entry, and the step walks it in that order. A wheel's mount
// (connection point, direction, axle) is captured from its local transform
// when it joins; afterwards the step overwrites that local transform every
// step, so a wheel that re-enters is anchored at the pose last shown.
//
// Units: lengths in the chassis' length unit, the step h in seconds, angles
// in radians; `max_suspension_travel_cm` holds hundredths of the length unit.
//
// The side friction takes 0.4 of each wheel's sliding speed per step
// against the chassis mass alone, not its inertia. Each wheel at a distance
// z from the centre along the car therefore changes the yaw rate by a share
// 0.4 m z^2 / I of itself per step (I the yaw moment of inertia): when the
// shares of all wheels add up to more than 2 the car wobbles in yaw from
// step to step. Four wheels at half a wheelbase b from the centre need
// I > 0.8 m b^2; a box chassis of half width a and half length c has
// I = m (a^2 + c^2) / 3, so one twice as long as the wheelbase is enough.
//
// Degenerate wheels: a radius of 0 or less (or NaN) gives no spin from the
// ground; a wheel whose ray has no length (a zero wheel direction, or rest
// length + radius of 0 or less) counts as out of contact. Neither divides by
// zero. A chassis mass of 0 or less, or not finite, is refused as the server
// refuses it, so the node's mass and the server's never disagree.

#include "core/set.h"
#include "core/vector.h"
#include "scene/3d/physics_body.h"
#include "servers/physics_server.h"

class VehicleBody;

class VehicleWheel : public Spatial {
	OV_CLASS(VehicleWheel, Spatial);
	friend class VehicleBody;

public:
	// The wheel ray's result of the last step, all in world space.
	struct RaycastInfo {
		Vector3 contact_normal_ws; // ground normal, or -wheel_direction_ws when nothing is hit
		Vector3 contact_point_ws; // hit point, or the ray's far end when nothing is hit
		real_t suspension_length = 0.15f; // the rest length until the first cast
		Vector3 hard_point_ws; // chassis_connection_point in world space
		Vector3 wheel_direction_ws; // normalised
		Vector3 wheel_axle_ws; // normalised
		bool is_in_contact = false;
		PhysicsBody *ground_object = nullptr; // the hit body of this step, not owned; null off the ground
		uint32_t ground_object_id = 0; // its instance ID, to find it again after calling out
	};

private:
	// Settings: changed only through the setters, stored without checks.
	bool use_as_traction = false; // reported only: every wheel in contact is driven
	bool use_as_steering = false;
	real_t suspension_rest_length = 0.15f;
	real_t max_suspension_travel_cm = 500; // hundredths of the length unit
	real_t radius = 0.5f;
	real_t suspension_stiffness = 5.88f; // scaled by the chassis mass
	real_t damping_compression = 0.83f;
	real_t damping_relaxation = 0.88f;
	real_t friction_slip = 10.5f; // grip: impulse limit = suspension force * friction_slip * h
	real_t suspension_max_force = 6000;

protected:
	void _notification(int p_what);
	static void _bind_methods();

public:
	// The mount, in body space, captured when the wheel joins a body.
	Vector3 chassis_connection_point; // the suspension's upper end: the node's local origin
	Vector3 wheel_direction; // the suspension's extension: the node's local -Y, normalised
	Vector3 wheel_axle; // the node's local +X, normalised

	// Per-step state, written by the body's step; read it, do not write it.
	Transform world_transform; // the wheel's pose in world space
	real_t rotation = 0; // spin about the axle, radians
	real_t delta_rotation = 0; // spin of the last step
	real_t roll_influence = 0.1f; // share of the side impulse's arm along the chassis up axis that remains
	real_t clipped_inv_contact_dot_suspension = 1.0f;
	real_t suspension_relative_velocity = 0;
	real_t suspension_force = 0; // uncapped
	real_t skid_info = 1; // 1 while the tyre grips, below 1 while it slides
	RaycastInfo raycast_info;

	void set_radius(real_t p_radius);
	real_t get_radius() const { return radius; }
	void set_suspension_rest_length(real_t p_length);
	real_t get_suspension_rest_length() const { return suspension_rest_length; }
	void set_suspension_travel(real_t p_length) { max_suspension_travel_cm = p_length * 100; }
	real_t get_suspension_travel() const { return max_suspension_travel_cm * 0.01; }
	void set_suspension_stiffness(real_t p_value) { suspension_stiffness = p_value; }
	real_t get_suspension_stiffness() const { return suspension_stiffness; }
	void set_suspension_max_force(real_t p_value) { suspension_max_force = p_value; }
	real_t get_suspension_max_force() const { return suspension_max_force; }
	void set_damping_compression(real_t p_value) { damping_compression = p_value; }
	real_t get_damping_compression() const { return damping_compression; }
	void set_damping_relaxation(real_t p_value) { damping_relaxation = p_value; }
	real_t get_damping_relaxation() const { return damping_relaxation; }
	void set_use_as_traction(bool p_enable) { use_as_traction = p_enable; }
	bool is_used_as_traction() const { return use_as_traction; }
	void set_use_as_steering(bool p_enable) { use_as_steering = p_enable; }
	bool is_used_as_steering() const { return use_as_steering; }
	void set_friction_slip(real_t p_value) { friction_slip = p_value; }
	real_t get_friction_slip() const { return friction_slip; }

	VehicleWheel() {}
};

class VehicleBody : public PhysicsBody {
	OV_CLASS(VehicleBody, PhysicsBody);
	friend class VehicleWheel;

	real_t mass = 40; // also the server body's mass; the suspension and side friction use it directly
	real_t friction = 1;
	real_t engine_force = 0;
	real_t brake = 0; // the rolling friction's impulse limit while no engine force acts
	real_t steering = 0; // radians, for wheels that steer

	Set<RID> exclude; // what the wheel rays pass through: the body itself

	// Per-wheel scratch of the friction pass, indexed like `wheels`.
	Vector<Vector3> forward_ws;
	Vector<Vector3> axle;
	Vector<real_t> forward_impulse;
	Vector<real_t> side_impulse;

	Vector<VehicleWheel *> wheels; // not owned; maintained by VehicleWheel

	// One wheel's contact for the rolling friction.
	struct btVehicleWheelContactPoint {
		PhysicsDirectBodyState *state;
		PhysicsBody *ground_body;
		Vector3 friction_position;
		Vector3 friction_direction;
		real_t jac_diag_inv;
		real_t max_impulse;

		btVehicleWheelContactPoint(PhysicsDirectBodyState *p_state, PhysicsBody *p_body1, const Vector3 &p_friction_pos, const Vector3 &p_friction_dir, real_t p_max_impulse);
	};

	void _update_wheel_transform(VehicleWheel &p_wheel, PhysicsDirectBodyState *p_state);
	void _update_wheel(int p_idx, PhysicsDirectBodyState *p_state);
	real_t _ray_cast(int p_idx, PhysicsDirectBodyState *p_state);
	void _update_suspension(PhysicsDirectBodyState *p_state);
	void _update_friction(PhysicsDirectBodyState *p_state);
	void _resolve_single_bilateral(PhysicsDirectBodyState *p_state, const Vector3 &p_pos1, PhysicsBody *p_body2, const Vector3 &p_pos2, const Vector3 &p_normal, real_t &r_impulse);
	real_t _calc_rolling_friction(btVehicleWheelContactPoint &p_contact);

protected:
	static void _bind_methods();

public:
	// The physics step; the server calls it with the chassis' direct state.
	void _direct_state_changed(Object *p_state);

	// Named p_value as in the server, which reports a refused mass with the
	// same text.
	void set_mass(real_t p_value);
	real_t get_mass() const { return mass; }
	void set_friction(real_t p_friction);
	real_t get_friction() const { return friction; }
	void set_engine_force(real_t p_engine_force) { engine_force = p_engine_force; }
	real_t get_engine_force() const { return engine_force; }
	void set_brake(real_t p_brake) { brake = p_brake; }
	real_t get_brake() const { return brake; }
	void set_steering(real_t p_steering) { steering = p_steering; }
	real_t get_steering() const { return steering; }

	// The attached wheels, in stepping order.
	int get_wheel_count() const { return wheels.size(); }
	VehicleWheel *get_wheel(int p_idx) const;

	VehicleBody();
};
