/*
 * Keeps each wheel attached to its parent body and, once per physics step, turns wheel contacts
 * into impulses on the chassis. The step is a chain of passes sharing per-wheel state: pose the
 * wheels, cast their rays, compute suspension forces, push the chassis up, add tyre friction, then
 * advance the spin. The order matters, because each cast fills `raycast_info`, the suspension
 * turns that into `suspension_force`, and friction uses that force as its grip limit. Index i
 * means the same wheel in the list and in the friction scratch arrays. The rest is settings and
 * their registration for scripts and the editor.
 */
#include "scene/3d/vehicle_body.h"

#include "core/method_bind.h"
#include "core/object_type_db.h"

#include <cmath>

// Shorter rays than this count as no ray: the hit distance divides by the
// ray's length.
static constexpr real_t VEHICLE_MIN_RAY_LENGTH = 1e-6f;

// The kinds of object a wheel ray may stand on: every kind of body, no areas.
static constexpr uint32_t VEHICLE_RAY_TYPE_MASK = PhysicsDirectSpaceState::TYPE_MASK_COLLISION;

// VehicleWheel

void VehicleWheel::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_ENTER_TREE: {
			// Only a direct parent counts: a wheel below some other node inside the vehicle finds
			// no body and joins no list.
			VehicleBody *body = get_parent() ? get_parent()->cast_to<VehicleBody>() : nullptr;
			if (!body) {
				return; // stays inert
			}
			body->wheels.push_back(this);
			// The mount is frozen here in chassis space, because the step later overwrites this
			// same local transform with the animated pose. An unrotated wheel gets direction (0,
			// -1, 0) and axle (1, 0, 0).
			const Transform t = get_transform();
			chassis_connection_point = t.origin;
			wheel_direction = -t.basis.get_axis(1).normalized();
			wheel_axle = t.basis.get_axis(0).normalized();
			// A freshly attached wheel is drawn at rest until its first cast.
			raycast_info.suspension_length = suspension_rest_length;
		} break;
		case NOTIFICATION_EXIT_TREE: {
			VehicleBody *body = get_parent() ? get_parent()->cast_to<VehicleBody>() : nullptr;
			if (!body) {
				return;
			}
			// A search that finds nothing gives a negative index, so leaving without being listed
			// changes nothing. A removal moves later wheels down one place, so an index is not a
			// lasting name for a wheel.
			int idx = body->wheels.find(this);
			if (idx >= 0) {
				body->wheels.remove(idx);
			}
		} break;
	}
}

// The value is used from the next ray cast on; only the gizmo is refreshed at once.
void VehicleWheel::set_radius(real_t p_radius) {
	radius = p_radius;
	update_gizmo();
}

// `raycast_info.suspension_length` keeps its old value until the next cast, so a change here does
// not move the wheel by itself.
void VehicleWheel::set_suspension_rest_length(real_t p_length) {
	suspension_rest_length = p_length;
	update_gizmo();
}

void VehicleWheel::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_radius", "length"), &VehicleWheel::set_radius);
	ObjectTypeDB::bind_method(_MD("get_radius"), &VehicleWheel::get_radius);
	ObjectTypeDB::bind_method(_MD("set_suspension_rest_length", "length"), &VehicleWheel::set_suspension_rest_length);
	ObjectTypeDB::bind_method(_MD("get_suspension_rest_length"), &VehicleWheel::get_suspension_rest_length);
	ObjectTypeDB::bind_method(_MD("set_suspension_travel", "length"), &VehicleWheel::set_suspension_travel);
	ObjectTypeDB::bind_method(_MD("get_suspension_travel"), &VehicleWheel::get_suspension_travel);
	ObjectTypeDB::bind_method(_MD("set_suspension_stiffness", "length"), &VehicleWheel::set_suspension_stiffness);
	ObjectTypeDB::bind_method(_MD("get_suspension_stiffness"), &VehicleWheel::get_suspension_stiffness);
	ObjectTypeDB::bind_method(_MD("set_suspension_max_force", "length"), &VehicleWheel::set_suspension_max_force);
	ObjectTypeDB::bind_method(_MD("get_suspension_max_force"), &VehicleWheel::get_suspension_max_force);
	ObjectTypeDB::bind_method(_MD("set_damping_compression", "length"), &VehicleWheel::set_damping_compression);
	ObjectTypeDB::bind_method(_MD("get_damping_compression"), &VehicleWheel::get_damping_compression);
	ObjectTypeDB::bind_method(_MD("set_damping_relaxation", "length"), &VehicleWheel::set_damping_relaxation);
	ObjectTypeDB::bind_method(_MD("get_damping_relaxation"), &VehicleWheel::get_damping_relaxation);
	ObjectTypeDB::bind_method(_MD("set_use_as_traction", "enable"), &VehicleWheel::set_use_as_traction);
	ObjectTypeDB::bind_method(_MD("is_used_as_traction"), &VehicleWheel::is_used_as_traction);
	ObjectTypeDB::bind_method(_MD("set_use_as_steering", "enable"), &VehicleWheel::set_use_as_steering);
	ObjectTypeDB::bind_method(_MD("is_used_as_steering"), &VehicleWheel::is_used_as_steering);
	ObjectTypeDB::bind_method(_MD("set_friction_slip", "length"), &VehicleWheel::set_friction_slip);
	ObjectTypeDB::bind_method(_MD("get_friction_slip"), &VehicleWheel::get_friction_slip);

	// The setter and getter are given by name, so each row has to match a method bound above;
	// renaming one means changing both places.
	static const struct {
		Variant::Type type;
		const char *name, *setter, *getter;
	} properties[] = {
		{ Variant::BOOL, "type/traction", "set_use_as_traction", "is_used_as_traction" },
		{ Variant::BOOL, "type/steering", "set_use_as_steering", "is_used_as_steering" },
		{ Variant::REAL, "wheel/radius", "set_radius", "get_radius" },
		{ Variant::REAL, "wheel/rest_length", "set_suspension_rest_length", "get_suspension_rest_length" },
		{ Variant::REAL, "wheel/friction_slip", "set_friction_slip", "get_friction_slip" },
		{ Variant::REAL, "suspension/travel", "set_suspension_travel", "get_suspension_travel" },
		{ Variant::REAL, "suspension/stiffness", "set_suspension_stiffness", "get_suspension_stiffness" },
		{ Variant::REAL, "suspension/max_force", "set_suspension_max_force", "get_suspension_max_force" },
		{ Variant::REAL, "damping/compression", "set_damping_compression", "get_damping_compression" },
		{ Variant::REAL, "damping/relaxation", "set_damping_relaxation", "get_damping_relaxation" },
	};
	for (const auto &p : properties) {
		ObjectTypeDB::add_property("VehicleWheel", PropertyInfo(p.type, p.name), p.setter, p.getter);
	}
}

// VehicleBody: the step

VehicleWheel *VehicleBody::get_wheel(int p_idx) const {
	// A bad index gives null, so callers that do not check the range themselves must test the
	// result.
	CHECK_INDEX_V(p_idx, wheels.size(), nullptr);
	return wheels[p_idx];
}

// Takes the mount to world space with the pose in the direct state. Directions go through the
// basis alone and are normalised again, so a scaled basis does not stretch the ray. Contact is
// cleared here, and only a hit in `_ray_cast` sets it again.
void VehicleBody::_update_wheel_transform(VehicleWheel &p_wheel, PhysicsDirectBodyState *p_state) {
	VehicleWheel::RaycastInfo &ri = p_wheel.raycast_info;
	ri.is_in_contact = false;
	const Transform chassis = p_state->get_transform();
	ri.hard_point_ws = chassis.basis.xform(p_wheel.chassis_connection_point) + chassis.origin;
	ri.wheel_direction_ws = chassis.basis.xform(p_wheel.wheel_direction).normalized();
	ri.wheel_axle_ws = chassis.basis.xform(p_wheel.wheel_axle).normalized();
}

// Runs before this step's cast, so the pose uses the suspension length the previous cast left
// behind. Besides being shown, the resulting basis gives `_update_friction` its axle direction.
void VehicleBody::_update_wheel(int p_idx, PhysicsDirectBodyState *p_state) {
	VehicleWheel &wheel = *wheels[p_idx];
	_update_wheel_transform(wheel, p_state);
	const VehicleWheel::RaycastInfo &ri = wheel.raycast_info;

	const Vector3 up = -ri.wheel_direction_ws;
	const Vector3 right = ri.wheel_axle_ws;
	const Vector3 forward = up.cross(right).normalized();
	const real_t steer = wheel.use_as_steering ? steering : 0;

	// Read the product from right to left: the rest pose is spun about its axle, then the spun
	// wheel is steered about the suspension axis. In the other order a steered wheel would spin
	// about its unsteered axle. Spin leaves the axle column alone, so column 0 is the steered
	// axle.
	const Matrix3 steering_mat(up, steer);
	const Matrix3 rotating_mat(right, -wheel.rotation);
	const Matrix3 rest(right, up, forward); // columns
	wheel.world_transform.basis = steering_mat * rotating_mat * rest;
	wheel.world_transform.origin = ri.hard_point_ws + ri.wheel_direction_ws * ri.suspension_length;
}

// Casts from one radius behind the mount to rest length plus radius beyond it, so ground that has
// come slightly past the mount is still found. With the defaults (rest 0.15, radius 0.5) the cast
// is 1.15 long and `ray_len` is 0.65.
real_t VehicleBody::_ray_cast(int p_idx, PhysicsDirectBodyState *p_state) {
	VehicleWheel &wheel = *wheels[p_idx];
	_update_wheel_transform(wheel, p_state);
	VehicleWheel::RaycastInfo &ri = wheel.raycast_info;

	const real_t ray_len = wheel.suspension_rest_length + wheel.radius;
	const Vector3 far_end = ri.hard_point_ws + ri.wheel_direction_ws * ray_len;
	ri.contact_point_ws = far_end;
	const Vector3 start = ri.hard_point_ws - ri.wheel_direction_ws * wheel.radius;
	ri.ground_object = nullptr;
	ri.ground_object_id = 0;

	// The hit distance is scaled by the ray's length: a ray without length
	// (or a negative or NaN one) finds nothing.
	const real_t cast_len = (far_end - start).length();
	bool hit = false;
	PhysicsDirectSpaceState::RayResult rr;
	// Both comparisons are false for NaN, so broken settings end in the no-hit branch and never
	// reach the division by `cast_len`. A missing space state counts as no hit too.
	if (ray_len > 0 && cast_len >= VEHICLE_MIN_RAY_LENGTH) {
		PhysicsDirectSpaceState *space = p_state->get_space_state();
		hit = space && space->intersect_ray(start, far_end, rr, exclude, 0xFFFFFFFFu, VEHICLE_RAY_TYPE_MASK);
	}

	// Neutral values for a wheel in the air: suspension at rest length, no damping speed, factor
	// 1. `contact_point_ws` keeps the far end set above.
	if (!hit) {
		ri.suspension_length = wheel.suspension_rest_length;
		wheel.suspension_relative_velocity = 0;
		wheel.clipped_inv_contact_dot_suspension = 1;
		ri.contact_normal_ws = -ri.wheel_direction_ws;
		return -1;
	}

	// The hit's fraction of the whole cast, applied to `ray_len`. A hit at the very end gives 0.65
	// with the defaults, and so a suspension length of 0.65 - 0.5 = 0.15, exactly at rest.
	const real_t distance = ((rr.position - start).length() / cast_len) * ray_len;
	ri.is_in_contact = true;
	ri.contact_normal_ws = rr.normal;
	// The pointer in the result may be stale; the ID is not.
	Object *collider = ObjectDB::get_instance(rr.collider_id);
	// A collider that is gone or is not a `PhysicsBody` leaves this null while contact stays true;
	// the friction code then treats the ground as immovable.
	ri.ground_object = collider ? collider->cast_to<PhysicsBody>() : nullptr;
	ri.ground_object_id = ri.ground_object ? rr.collider_id : 0;

	// A travel of 0.1 is stored as 10 and becomes 0.1 again here; with rest length 0.15 the
	// suspension then cannot get shorter than 0.05.
	const real_t travel = wheel.max_suspension_travel_cm * 0.01f;
	ri.suspension_length = distance - wheel.radius;
	if (ri.suspension_length < wheel.suspension_rest_length - travel) {
		ri.suspension_length = wheel.suspension_rest_length - travel;
	}
	if (ri.suspension_length > wheel.suspension_rest_length + travel) {
		ri.suspension_length = wheel.suspension_rest_length + travel;
	}
	ri.contact_point_ws = rr.position;

	const Transform chassis = p_state->get_transform();
	const Vector3 rel_pos = ri.contact_point_ws - chassis.origin;
	// -1 when the ray meets the ground head on, nearing 0 as the surface turns parallel to the
	// ray.
	const real_t denominator = ri.contact_normal_ws.dot(ri.wheel_direction_ws);
	const Vector3 chassis_velocity_at_contact = p_state->get_linear_velocity() + p_state->get_angular_velocity().cross(rel_pos);
	const real_t proj_vel = ri.contact_normal_ws.dot(chassis_velocity_at_contact);
	// The inverse grows without bound as the ray grazes the surface, so from -0.1 upwards it is
	// held at 10 and damping is dropped. Below that, a slope with denominator -0.5 gives 2, and a
	// contact speed of -1 along the normal becomes a suspension speed of -2. Negative means the
	// chassis is closing on the ground.
	if (denominator >= -0.1f) {
		wheel.suspension_relative_velocity = 0;
		wheel.clipped_inv_contact_dot_suspension = 1.0f / 0.1f;
	} else {
		const real_t inv = -1.0f / denominator;
		wheel.suspension_relative_velocity = proj_vel * inv;
		wheel.clipped_inv_contact_dot_suspension = inv;
	}
	return distance;
}

// Needs this step's casts, and must run before both the upward push and the friction pass, which
// read `suspension_force`.
void VehicleBody::_update_suspension(PhysicsDirectBodyState *p_state) {
	(void)p_state;
	for (int i = 0; i < wheels.size(); i++) {
		VehicleWheel &wheel = *wheels[i];
		if (!wheel.raycast_info.is_in_contact) {
			wheel.suspension_force = 0;
			continue;
		}
		const real_t length_diff = wheel.suspension_rest_length - wheel.raycast_info.suspension_length;
		const real_t spring = wheel.clipped_inv_contact_dot_suspension * wheel.suspension_stiffness * length_diff;
		const real_t damping = wheel.suspension_relative_velocity < 0 ? wheel.damping_compression : wheel.damping_relaxation;
		// Scaling by mass lets the same stiffness and damping suit light and heavy chassis. With
		// default settings, factor 1, 0.1 of compression and speed -0.5: spring 0.588, damping
		// term +0.415, so 1.003 * 40 = 40.12.
		wheel.suspension_force = (spring - damping * wheel.suspension_relative_velocity) * mass;
		// While the chassis rises fast, damping can outweigh the spring; without this floor the
		// wheel would pull the chassis down to the ground.
		if (wheel.suspension_force < 0) {
			wheel.suspension_force = 0;
		}
	}
}

// The side impulse that removes 40 % of the sliding speed along p_normal
// at the contact, against the chassis' mass alone (not its inertia).
void VehicleBody::_resolve_single_bilateral(PhysicsDirectBodyState *p_state, const Vector3 &p_pos1, PhysicsBody *p_body2, const Vector3 &p_pos2, const Vector3 &p_normal, real_t &r_impulse) {
	// The formula takes p_normal as a unit vector, so a clearly longer one gives no impulse
	// instead of an oversized one. A zero vector passes and ends up as 0.
	if (p_normal.length_squared() > 1.1f) {
		r_impulse = 0;
		return;
	}
	const Vector3 rel_pos1 = p_pos1 - p_state->get_transform().origin;
	const Vector3 rel_pos2 = p_body2 ? p_pos2 - p_body2->get_global_transform().origin : Vector3();
	const Vector3 vel1 = p_state->get_linear_velocity() + p_state->get_angular_velocity().cross(rel_pos1);
	const Vector3 vel2 = p_body2 ? p_body2->get_linear_velocity() + p_body2->get_angular_velocity().cross(rel_pos2) : Vector3();
	const real_t rel_vel = p_normal.dot(vel1 - vel2);
	// Zero inverse mass stands for immovable ground. Sliding at speed 1 with mass 40 then gives
	// -0.4 * 40 = -16; on a body that also weighs 40 it gives -8.
	const real_t body2_inv_mass = p_body2 ? p_body2->get_inverse_mass() : 0;
	r_impulse = -0.4f * rel_vel * (1.0f / (1.0f / mass + body2_inv_mass));
}

// Works out the effective mass the chassis shows at the contact along the friction direction,
// counting both its linear inertia and its resistance to turning. For a contact at the body's
// origin the turning part vanishes and a mass of 40 gives `jac_diag_inv` 40. The ground body's
// mass does not enter.
VehicleBody::btVehicleWheelContactPoint::btVehicleWheelContactPoint(PhysicsDirectBodyState *p_state, PhysicsBody *p_body1, const Vector3 &p_friction_pos, const Vector3 &p_friction_dir, real_t p_max_impulse)
    : state(p_state), ground_body(p_body1), friction_position(p_friction_pos), friction_direction(p_friction_dir), jac_diag_inv(0), max_impulse(p_max_impulse) {
	const Vector3 r = p_friction_pos - p_state->get_transform().origin;
	const Vector3 c = r.cross(p_friction_dir);
	const Matrix3 inv_inertia = p_state->get_inverse_inertia_tensor();
	const Vector3 t(inv_inertia.tdotx(c), inv_inertia.tdoty(c), inv_inertia.tdotz(c));
	const real_t denominator = p_state->get_inverse_mass() + p_friction_dir.dot(t.cross(r));
	// Nothing to push against (no inverse mass, no direction): no friction.
	jac_diag_inv = denominator > 0 ? 1.0f / denominator : 0;
}

// The impulse that would cancel the relative speed along the friction direction, clamped to the
// limit on both sides. With `jac_diag_inv` 40, speed 2 and limit 1, the wanted -80 becomes -1.
// Being tied to the speed, braking fades out as the car stops and does not push it backwards.
real_t VehicleBody::_calc_rolling_friction(btVehicleWheelContactPoint &p_contact) {
	PhysicsDirectBodyState *state = p_contact.state;
	const Vector3 &pos = p_contact.friction_position;
	const Vector3 rel_pos1 = pos - state->get_transform().origin;
	const Vector3 rel_pos2 = p_contact.ground_body ? pos - p_contact.ground_body->get_global_transform().origin : Vector3();
	const Vector3 vel1 = state->get_linear_velocity() + state->get_angular_velocity().cross(rel_pos1);
	const Vector3 vel2 = p_contact.ground_body ? p_contact.ground_body->get_linear_velocity() + p_contact.ground_body->get_angular_velocity().cross(rel_pos2) : Vector3();
	const real_t j = -(p_contact.friction_direction.dot(vel1 - vel2)) * p_contact.jac_diag_inv;
	if (j < -p_contact.max_impulse) {
		return -p_contact.max_impulse;
	}
	if (j <= p_contact.max_impulse) {
		return j;
	}
	return p_contact.max_impulse;
}

// Works out the impulses of every wheel first and applies them only at the end, so no wheel's
// friction depends on what another wheel has just applied.
void VehicleBody::_update_friction(PhysicsDirectBodyState *p_state) {
	const int count = wheels.size();
	if (count == 0) {
		return;
	}
	forward_ws.resize(count);
	axle.resize(count);
	forward_impulse.resize(count);
	side_impulse.resize(count);
	// Wheels in the air are skipped below, and the final loop applies whatever is not zero, so
	// values from an earlier step must not survive here.
	for (int i = 0; i < count; i++) {
		side_impulse[i] = 0;
		forward_impulse[i] = 0;
	}

	for (int i = 0; i < count; i++) {
		const VehicleWheel &wheel = *wheels[i];
		const VehicleWheel::RaycastInfo &ri = wheel.raycast_info;
		if (!ri.is_in_contact) {
			continue; // keeps the directions of its last contact
		}
		const Vector3 &n = ri.contact_normal_ws;
		Vector3 a = wheel.world_transform.basis.get_axis(0);
		// Takes out the part of the axle along the ground normal, so the side push runs along the
		// surface even when the wheel leans.
		a = (a - n * a.dot(n)).normalized();
		axle[i] = a;
		// With normal (0, 1, 0) and axle (1, 0, 0) this is (0, 0, -1), against the chassis' +Z.
		// That is why the engine force is negated below: a positive one drives towards +Z.
		forward_ws[i] = n.cross(a).normalized();
		real_t impulse = 0;
		_resolve_single_bilateral(p_state, ri.contact_point_ws, ri.ground_object, ri.contact_point_ws, a, impulse);
		side_impulse[i] = impulse;
	}

	const real_t h = p_state->get_step();
	bool sliding = false;
	for (int i = 0; i < count; i++) {
		VehicleWheel &wheel = *wheels[i];
		const VehicleWheel::RaycastInfo &ri = wheel.raycast_info;
		real_t rolling = 0;
		if (ri.is_in_contact) {
			// Any engine force, even a small one, replaces braking. Each wheel in contact gets the
			// full force, not a share: 100 on four wheels pushes with 400 in total.
			if (engine_force != 0) {
				rolling = -engine_force * h;
			} else {
				// The brake value is used directly as an impulse, without h. A negative or NaN
				// brake becomes 0, which lets the wheel roll freely.
				const real_t limit = brake > 0 ? brake : 0;
				btVehicleWheelContactPoint contact(p_state, ri.ground_object, ri.contact_point_ws, forward_ws[i], limit);
				rolling = _calc_rolling_friction(contact);
			}
		}
		forward_impulse[i] = 0;
		wheel.skid_info = 1;
		if (ri.is_in_contact) {
			// Grip comes from the uncapped suspension force. Force 100, friction slip 10.5 and h
			// 0.02 allow 21; a forward impulse of 30 counts as 15, which with a side impulse of 20
			// makes 25, so `skid_info` becomes 21 / 25 = 0.84.
			const real_t max_impulse = wheel.suspension_force * wheel.friction_slip * h;
			forward_impulse[i] = rolling;
			// The forward share counts half in the grip test.
			const real_t x = forward_impulse[i] * 0.5f;
			const real_t y = side_impulse[i];
			const real_t impulse_sq = y * y + x * x;
			if (impulse_sq > max_impulse * max_impulse) {
				sliding = true;
				wheel.skid_info *= max_impulse / std::sqrt(impulse_sq);
			}
		}
	}

	// Trims both impulses by the same factor; in the example above 30 and 20 become 25.2 and 16.8.
	// A wheel without side impulse keeps its forward impulse, even when its `skid_info` is below
	// 1.
	if (sliding) {
		for (int i = 0; i < count; i++) {
			const real_t skid = wheels[i]->skid_info;
			if (side_impulse[i] != 0 && skid < 1) {
				forward_impulse[i] *= skid;
				side_impulse[i] *= skid;
			}
		}
	}

	const Transform chassis = p_state->get_transform();
	for (int i = 0; i < count; i++) {
		const VehicleWheel &wheel = *wheels[i];
		const Vector3 rel_pos = wheel.raycast_info.contact_point_ws - chassis.origin;
		// Impulse positions are offsets from the chassis' origin in world axes. The push acts on
		// the chassis only; the ground gets no counter-impulse.
		if (forward_impulse[i] != 0) {
			p_state->apply_impulse(rel_pos, forward_ws[i] * forward_impulse[i]);
		}
		if (side_impulse[i] != 0) {
			// The arm is moved towards the chassis' centre height, which
			// keeps the body from rolling over in turns.
			const Vector3 up = chassis.basis.get_axis(1);
			// `roll_influence` is the share of the height offset that stays: at 0.1, a contact 0.5
			// below the origin acts as if it were 0.05 below.
			const Vector3 arm = rel_pos - up * (up.dot(rel_pos) * (1 - wheel.roll_influence));
			p_state->apply_impulse(arm, axle[i] * side_impulse[i]);
		}
	}
}

void VehicleBody::_direct_state_changed(Object *p_state) {
	// Scripts can call this too, with anything.
	PhysicsDirectBodyState *state = p_state ? p_state->cast_to<PhysicsDirectBodyState>() : nullptr;
	CHECK_COND(!state);

	// The node only copies the pose the server already has, so its own transform notification is
	// held back for this one call and must be switched on again for later moves.
	set_ignore_transform_notification(true);
	set_global_transform(state->get_transform());
	set_ignore_transform_notification(false);

	const real_t h = state->get_step();

	// Poses every wheel before anything else: moving the nodes and the friction pass both read
	// `world_transform`.
	for (int i = 0; i < wheels.size(); i++) {
		_update_wheel(i, state);
	}

	const Transform chassis = state->get_transform();
	// Wheel poses are computed in world space, while the nodes are children of the chassis, so
	// each needs this inverse to become a local transform.
	const Transform chassis_inv = chassis.inverse();
	// Moving a wheel notifies it, and a handler may free another wheel (the
	// loops walk the current list) or the ground a wheel found (looked up
	// again below).
	for (int i = 0; i < wheels.size(); i++) {
		_ray_cast(i, state);
		wheels[i]->set_transform(chassis_inv * wheels[i]->world_transform);
	}
	// A separate loop, because moving a later wheel may free the ground found by an earlier one.
	// Contact stays set, and the wheel goes on as if standing on immovable ground.
	for (int i = 0; i < wheels.size(); i++) {
		VehicleWheel::RaycastInfo &ri = wheels[i]->raycast_info;
		if (ri.ground_object && !ObjectDB::get_instance(ri.ground_object_id)) {
			ri.ground_object = nullptr; // freed since its ray found it
		}
	}

	_update_suspension(state);

	for (int i = 0; i < wheels.size(); i++) {
		const VehicleWheel &wheel = *wheels[i];
		real_t force = wheel.suspension_force;
		if (force >= wheel.suspension_max_force) {
			force = wheel.suspension_max_force; // applied capped, kept uncapped
		}
		// Wheels in the air have force 0 and so add nothing. A force of 9000 with the default cap
		// of 6000 and h 0.02 gives an impulse of 120 along the ground normal.
		const Vector3 impulse = wheel.raycast_info.contact_normal_ws * force * h;
		state->apply_impulse(wheel.raycast_info.contact_point_ws - chassis.origin, impulse);
	}

	_update_friction(state);

	for (int i = 0; i < wheels.size(); i++) {
		VehicleWheel &wheel = *wheels[i];
		const VehicleWheel::RaycastInfo &ri = wheel.raycast_info;
		// Without contact the wheel keeps turning with what the last step stored.
		real_t delta = wheel.delta_rotation;
		if (ri.is_in_contact) {
			// Spin follows the chassis' +Z axis on the ground plane.
			const Vector3 rel_pos = ri.hard_point_ws - chassis.origin;
			const Vector3 vel = state->get_linear_velocity() + state->get_angular_velocity().cross(rel_pos);
			// The speed along the ground divided by the radius gives the turn: speed 10, h 0.02
			// and radius 0.5 make 0.4 radians.
			Vector3 fwd = chassis.basis.get_axis(2);
			fwd -= ri.contact_normal_ws * fwd.dot(ri.contact_normal_ws);
			// A wheel without a positive radius does not roll.
			delta = wheel.radius > 0 ? fwd.dot(vel) * h / wheel.radius : 0;
		}
		wheel.rotation += delta;
		// The decay shows only in the air, as contact recomputes the spin. After a step of 0.4 the
		// wheel coasts by 0.396, then about 0.392, and so on.
		wheel.delta_rotation = delta * 0.99f;
	}
}

// VehicleBody: settings

void VehicleBody::set_mass(real_t p_value) {
	// The server's own checks, in its order: a mass it refuses would leave
	// the two disagreeing, and 0 or less breaks the suspension and reverses
	// the side friction.
	CHECK_COND(!std::isfinite(p_value));
	// clang-format off
	CHECK_COND(p_value<=0);
	// clang-format on
	CHECK_COND(!std::isfinite(1.0f / p_value));
	// Reached only when the checks pass, so a refused value leaves both node and server as they
	// were. The last check catches a positive mass whose inverse overflows, such as 1e-40 in
	// single precision.
	mass = p_value;
	PhysicsServer::get_singleton()->body_set_param(get_rid(), PhysicsServer::BODY_PARAM_MASS, mass);
}

// Affects only the chassis body's own contacts in the server. Wheel grip comes from each wheel's
// `friction_slip`.
void VehicleBody::set_friction(real_t p_friction) {
	friction = p_friction;
	PhysicsServer::get_singleton()->body_set_param(get_rid(), PhysicsServer::BODY_PARAM_FRICTION, friction);
}

void VehicleBody::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_mass", "mass"), &VehicleBody::set_mass);
	ObjectTypeDB::bind_method(_MD("get_mass"), &VehicleBody::get_mass);
	ObjectTypeDB::bind_method(_MD("set_friction", "friction"), &VehicleBody::set_friction);
	ObjectTypeDB::bind_method(_MD("get_friction"), &VehicleBody::get_friction);
	ObjectTypeDB::bind_method(_MD("set_engine_force", "engine_force"), &VehicleBody::set_engine_force);
	ObjectTypeDB::bind_method(_MD("get_engine_force"), &VehicleBody::get_engine_force);
	ObjectTypeDB::bind_method(_MD("set_brake", "brake"), &VehicleBody::set_brake);
	ObjectTypeDB::bind_method(_MD("get_brake"), &VehicleBody::get_brake);
	ObjectTypeDB::bind_method(_MD("set_steering", "steering"), &VehicleBody::set_steering);
	ObjectTypeDB::bind_method(_MD("get_steering"), &VehicleBody::get_steering);
	// Has to stay bound under exactly this name, since the constructor registers the callback by
	// string.
	ObjectTypeDB::bind_method(_MD("_direct_state_changed"), &VehicleBody::_direct_state_changed);

	// Each hint is a minimum, maximum and step for the editor. The setters do not clamp to it, so
	// a script can set a negative engine force to drive towards -Z.
	static const struct {
		const char *name, *hint, *setter, *getter;
	} properties[] = {
		{ "motion/engine_force", "0.00,1024.0,0.01", "set_engine_force", "get_engine_force" },
		{ "motion/brake", "0.0,1.0,0.01", "set_brake", "get_brake" },
		{ "motion/steering", "-180,180.0,0.01", "set_steering", "get_steering" },
		{ "body/mass", "0.01,65536,0.01", "set_mass", "get_mass" },
		{ "body/friction", "0.01,1,0.01", "set_friction", "get_friction" },
	};
	for (const auto &p : properties) {
		ObjectTypeDB::add_property("VehicleBody", PropertyInfo(Variant::REAL, p.name, PROPERTY_HINT_RANGE, p.hint), p.setter, p.getter);
	}
}

VehicleBody::VehicleBody()
    : PhysicsBody(PhysicsServer::BODY_MODE_RIGID) {
	// The rays start close to or inside the chassis, so without this a wheel could find its own
	// vehicle as ground.
	exclude.insert(get_rid());
	PhysicsServer::get_singleton()->body_set_force_integration_callback(get_rid(), this, "_direct_state_changed", Variant());
	// The member's default alone would not reach the server; going through the setter gives both
	// sides the same 40.
	set_mass(40);
}
