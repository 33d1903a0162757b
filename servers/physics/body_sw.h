#pragma once

// A body of a 3D space: static, kinematic, rigid or character, with its
// shapes (through the collision object), velocities, mass properties,
// damping, applied forces, sleeping, the overriding areas it overlaps, the
// constraints it takes part in, the contacts it reports and its collision
// exceptions.
//
// Units: positions in world units, velocities per second, angular
// velocities in radians per second about their axis (right-handed). The
// biased ("correction") velocities only move the body in the step's
// velocity integration; every force integration clears them, and the
// applied force and torque with them, so a force set once acts for one step.
//
// Static and kinematic bodies have inverse mass and inertia 0 in the
// solver and are never pulled into an island by a neighbour. A character
// body has a zero inverse inertia: impulses never turn it.
//
// The setters take only finite values (a NaN compares false with every
// limit and would spread through every body it touches): a non-finite
// velocity, force, torque, impulse or parameter is refused with an error.

#include "core/map.h"
#include "core/self_list.h"
#include "core/string_db.h"
#include "servers/physics/area_sw.h"
#include "servers/physics/collision_object_sw.h"

class ConstraintSW;
class PhysicsDirectBodyStateSW;

class BodySW : public CollisionObjectSW {
public:
	struct Contact {
		Vector3 local_pos;
		Vector3 local_normal;
		float depth = 0;
		int local_shape = 0;
		Vector3 collider_pos;
		int collider_shape = 0;
		uint32_t collider_instance_id = 0;
		RID collider;
		Vector3 collider_velocity_at_pos;
	};

	// The most contacts a body keeps for its reports: a script's 2^30 would
	// be an allocation of gigabytes.
	static constexpr int MAX_CONTACTS_REPORTED = 1 << 16;

private:
	struct AreaCMP {
		AreaSW *area = nullptr;
		AreaCMP() {}
		AreaCMP(AreaSW *p_area)
		    : area(p_area) {}
	};

	struct ForceIntegrationCallback {
		uint32_t id = 0;
		StringName method;
		Variant udata;
	};

	// What the step reads of every body comes first and together, after
	// the object's transforms: the island walk's mode and stamp, what a
	// contact pair's set-up asks besides (the continuous-detection flag,
	// whether there are exceptions or contacts to report), then the
	// contact solver's velocities and mass terms, so that a pile's set-up
	// reads the body's first 300 bytes (five or six cache lines, as the
	// body falls) and its solve and walk two or three lines; then what the
	// force and velocity integration and the sleep test read besides
	// (damping, forces, flags, the overriding areas, the callback, the
	// active list's link); last the constraints the island walk follows,
	// whose first entries a moving body keeps right after them (see
	// MovingBodySW).
	PhysicsServer::BodyMode mode = PhysicsServer::BODY_MODE_RIGID;
	// Scratch of the step's solving order, beside the fields that order
	// reads anyway: the wave of the last constraint seen to move the body.
	uint32_t solve_wave = 0;
	bool continuous_cd = false;
	bool active = true;
	bool can_sleep = false;
	bool omit_force_integration = false;

	uint64_t island_step = 0;

	Vector<RID> exceptions; // sorted by id
	Vector<Contact> contacts; // its size is the most contacts reported

	Vector3 linear_velocity;
	Vector3 angular_velocity;

	Vector3 biased_linear_velocity;
	Vector3 biased_angular_velocity;

	float _inv_mass = 1;
	float friction = 1;
	Matrix3 _inv_inertia_tensor;

	float linear_damp = -1; // below 0: the area's
	float angular_damp = -1;
	float gravity_scale = 1;

	float mass = 1;
	float bounce = 0;

	Vector3 _inv_inertia;

	Vector3 gravity;
	float area_linear_damp = 0;
	float area_angular_damp = 0;

	float still_time = 0;

	Vector3 applied_force;
	Vector3 applied_torque;

	PhysicsServer::BodyAxisLock axis_lock = PhysicsServer::BODY_AXIS_LOCK_DISABLED;

	bool first_time_kinematic = false;
	int contact_count = 0;
	Vector<AreaCMP> areas;
	ForceIntegrationCallback *fi_callback = nullptr;

	SelfList<BodySW> active_list;

	SelfList<BodySW> inertia_update_list;
	SelfList<BodySW> direct_state_query_list;
	Transform new_transform;
	float contacts_depth_threshold = 0;

	ConstraintList constraint_map; // the last field: a moving body's room follows

	void _update_inertia();
	void _update_inertia_tensor();
	bool _has_exception(const RID &p_exception) const;
	void _shapes_changed() override;
	Vector3 _area_gravity(const AreaSW *p_area) const;

	friend class PhysicsDirectBodyStateSW;
	friend class BodyPairSW; // its solve holds a pair's velocities in locals
	friend class JointSW; // a joint's pass that is dropped puts the velocities back

public:
	void set_force_integration_callback(uint32_t p_id, const StringName &p_method, const Variant &p_udata = Variant());
	_FORCE_INLINE_ bool has_force_integration_callback() const { return fi_callback != nullptr; }

	_FORCE_INLINE_ void add_area(AreaSW *p_area) {
		// After every entry of equal or lower priority.
		int i = 0;
		while (i < areas.size() && areas[i].area->get_priority() <= p_area->get_priority())
			i++;
		areas.insert(i, AreaCMP(p_area));
	}
	_FORCE_INLINE_ void remove_area(AreaSW *p_area) {
		for (int i = 0; i < areas.size(); i++) {
			if (areas[i].area == p_area) {
				areas.remove(i);
				return;
			}
		}
	}
	_FORCE_INLINE_ int get_area_count() const { return areas.size(); }

	void set_max_contacts_reported(int p_size);
	_FORCE_INLINE_ int get_max_contacts_reported() const { return contacts.size(); }
	_FORCE_INLINE_ bool can_report_contacts() const { return !contacts.empty(); }
	_FORCE_INLINE_ void add_contact(const Vector3 &p_local_pos, const Vector3 &p_local_normal, float p_depth, int p_local_shape, const Vector3 &p_collider_pos, int p_collider_shape, uint32_t p_collider_instance_id, const RID &p_collider, const Vector3 &p_collider_velocity_at_pos);
	_FORCE_INLINE_ int get_contact_count() const { return contact_count; }
	_FORCE_INLINE_ const Contact &get_contact(int p_idx) const { return contacts[p_idx]; }
	void set_contacts_depth_threshold(float p_threshold) { contacts_depth_threshold = p_threshold; }
	float get_contacts_depth_threshold() const { return contacts_depth_threshold; }

	void add_exception(const RID &p_exception);
	void remove_exception(const RID &p_exception);
	// Asked of both bodies by every contact pair's set-up each step; most
	// bodies have no exceptions.
	_FORCE_INLINE_ bool has_exception(const RID &p_exception) const { return !exceptions.empty() && _has_exception(p_exception); }
	_FORCE_INLINE_ const Vector<RID> &get_exceptions() const { return exceptions; }

	// Starts loading the fields the step's loops read (the mode and island
	// stamp, the velocities and mass terms).
	_FORCE_INLINE_ void prefetch_step_fields() const {
		__builtin_prefetch(&mode);
		__builtin_prefetch(&_inv_inertia_tensor);
	}

	// Starts loading what the force and velocity integration and the
	// sleep test read: the object's transforms, space and shape list, and
	// the body's fields up to its active list's link.
	_FORCE_INLINE_ void prefetch_integration_fields() const {
		const char *p = reinterpret_cast<const char *>(this);
		const char *last = reinterpret_cast<const char *>(&active_list + 1) - 1;
		for (; p < last; p += 64)
			__builtin_prefetch(p);
		__builtin_prefetch(last);
	}
	// What a contact pair's set-up reads: the object's masks, transforms
	// and shape list, and the body's mode, flags, exceptions, reported
	// contacts, velocities and mass terms.
	_FORCE_INLINE_ void prefetch_setup_fields() const {
		const char *p = reinterpret_cast<const char *>(this);
		const char *last = reinterpret_cast<const char *>(&_inv_inertia_tensor + 1) - 1;
		for (; p < last; p += 64)
			__builtin_prefetch(p);
		__builtin_prefetch(last);
	}
	// What the sleep test reads: the space, mode, velocities, still time
	// and flags.
	_FORCE_INLINE_ void prefetch_sleep_fields() const {
		prefetch_space();
		__builtin_prefetch(&mode);
		__builtin_prefetch(&angular_velocity);
		__builtin_prefetch(&still_time);
		__builtin_prefetch(&active);
	}
	// What the island walk reads of a body it reaches: its space, mode and
	// stamp, and its constraint list up to the seventh entry (a sphere in a
	// heap keeps about six).
	_FORCE_INLINE_ void prefetch_island_fields() const {
		prefetch_space();
		__builtin_prefetch(&mode);
		const char *list = reinterpret_cast<const char *>(&constraint_map);
		for (int line = 0; line < 4; line++)
			__builtin_prefetch(list + 64 * line);
	}

	_FORCE_INLINE_ uint64_t get_island_step() const { return island_step; }
	_FORCE_INLINE_ void set_island_step(uint64_t p_step) { island_step = p_step; }
	_FORCE_INLINE_ uint32_t get_solve_wave() const { return solve_wave; }
	_FORCE_INLINE_ void set_solve_wave(uint32_t p_wave) { solve_wave = p_wave; }

	// False, reported, when the heap refuses the list a larger array: the
	// body's list is then as it was, and the caller undoes whatever else
	// it registered the constraint with.
	_FORCE_INLINE_ bool add_constraint(ConstraintSW *p_constraint, int p_pos) {
		CHECK_COND_V(!constraint_map.set(p_constraint, p_pos), false);
		return true;
	}
	_FORCE_INLINE_ void remove_constraint(ConstraintSW *p_constraint) { constraint_map.erase(p_constraint); }
	_FORCE_INLINE_ const ConstraintList &get_constraint_map() const { return constraint_map; }

	_FORCE_INLINE_ void set_omit_force_integration(bool p_omit) { omit_force_integration = p_omit; }
	_FORCE_INLINE_ bool get_omit_force_integration() const { return omit_force_integration; }

	void set_linear_velocity(const Vector3 &p_velocity);
	_FORCE_INLINE_ Vector3 get_linear_velocity() const { return linear_velocity; }
	void set_angular_velocity(const Vector3 &p_velocity);
	_FORCE_INLINE_ Vector3 get_angular_velocity() const { return angular_velocity; }

	_FORCE_INLINE_ const Vector3 &get_biased_linear_velocity() const { return biased_linear_velocity; }
	_FORCE_INLINE_ const Vector3 &get_biased_angular_velocity() const { return biased_angular_velocity; }

	// p_pos is relative to the body's origin, in world orientation.
	_FORCE_INLINE_ void apply_impulse(const Vector3 &p_pos, const Vector3 &p_j) {
		linear_velocity += p_j * _inv_mass;
		angular_velocity += _inv_inertia_tensor.xform(p_pos.cross(p_j));
	}
	_FORCE_INLINE_ void apply_bias_impulse(const Vector3 &p_pos, const Vector3 &p_j) {
		biased_linear_velocity += p_j * _inv_mass;
		biased_angular_velocity += _inv_inertia_tensor.xform(p_pos.cross(p_j));
	}
	_FORCE_INLINE_ void apply_torque_impulse(const Vector3 &p_j) {
		angular_velocity += _inv_inertia_tensor.xform(p_j);
	}
	_FORCE_INLINE_ void apply_bias_torque_impulse(const Vector3 &p_j) {
		biased_angular_velocity += _inv_inertia_tensor.xform(p_j);
	}
	// A checked impulse from outside (server, direct state): non-finite is refused.
	void apply_external_impulse(const Vector3 &p_pos, const Vector3 &p_j);

	void set_active(bool p_active);
	_FORCE_INLINE_ bool is_active() const { return active; }
	_FORCE_INLINE_ void wakeup() {
		if ((!get_space()) || mode == PhysicsServer::BODY_MODE_STATIC || mode == PhysicsServer::BODY_MODE_KINEMATIC)
			return;
		set_active(true);
	}

	void set_param(PhysicsServer::BodyParameter p_param, float p_value);
	float get_param(PhysicsServer::BodyParameter p_param) const;

	void set_mode(PhysicsServer::BodyMode p_mode);
	PhysicsServer::BodyMode get_mode() const { return mode; }

	void set_state(PhysicsServer::BodyState p_state, const Variant &p_variant);
	Variant get_state(PhysicsServer::BodyState p_state) const;

	void set_applied_force(const Vector3 &p_force);
	_FORCE_INLINE_ Vector3 get_applied_force() const { return applied_force; }
	void set_applied_torque(const Vector3 &p_torque);
	_FORCE_INLINE_ Vector3 get_applied_torque() const { return applied_torque; }
	// Adds to the applied force, and its moment about the origin to the torque.
	void add_force(const Vector3 &p_force, const Vector3 &p_pos);

	_FORCE_INLINE_ void set_continuous_collision_detection(bool p_enable) { continuous_cd = p_enable; }
	_FORCE_INLINE_ bool is_continuous_collision_detection_enabled() const { return continuous_cd; }

	void set_axis_lock(PhysicsServer::BodyAxisLock p_lock) { axis_lock = p_lock; }
	PhysicsServer::BodyAxisLock get_axis_lock() const { return axis_lock; }

	void set_space(SpaceSW *p_space) override;

	void update_inertias();

	_FORCE_INLINE_ float get_inv_mass() const { return _inv_mass; }
	_FORCE_INLINE_ Vector3 get_inv_inertia() const { return _inv_inertia; }
	_FORCE_INLINE_ const Matrix3 &get_inv_inertia_tensor() const { return _inv_inertia_tensor; }
	_FORCE_INLINE_ float get_friction() const { return friction; }
	_FORCE_INLINE_ Vector3 get_gravity() const { return gravity; }
	_FORCE_INLINE_ float get_bounce() const { return bounce; }
	_FORCE_INLINE_ float get_linear_damp() const { return area_linear_damp; }
	_FORCE_INLINE_ float get_angular_damp() const { return area_angular_damp; }

	void integrate_forces(float p_step);
	__attribute__((noinline)) void _integrate_heavy_force(float p_damp, float p_angular_damp, float p_step);
	void integrate_velocities(float p_step);

	// The velocity of the body's material at a world point.
	_FORCE_INLINE_ Vector3 get_velocity_in_local_point(const Vector3 &p_rel) const {
		return linear_velocity + angular_velocity.cross(p_rel);
	}
	_FORCE_INLINE_ Vector3 get_velocity_at(const Vector3 &p_world_point) const {
		return get_velocity_in_local_point(p_world_point - get_transform().origin);
	}

	void call_queries();
	void wakeup_neighbours();

	bool sleep_test(float p_step);

	float get_still_time() const { return still_time; }

	SelfList<BodySW> &get_active_link() { return active_list; }
	SelfList<BodySW> &get_inertia_update_link() { return inertia_update_list; }
	SelfList<BodySW> &get_direct_state_query_link() { return direct_state_query_list; }

	// A body without room for constraints of its own (a static one: see
	// ConstraintList).
	BodySW();
	~BodySW() override;

protected:
	// p_room: p_capacity entries of the body's record, after this part.
	BodySW(ConstraintList::Entry *p_room, int p_capacity);
};

// A body made in a moving mode: the first constraints it takes part in live
// in its record, right after the list (the island walk reads them in a row
// with it). A static body is a BodySW alone, 384 bytes less; either works
// in every mode, a list past its room taking an array from the shared store.
class MovingBodySW final : public BodySW {
	ConstraintList::Entry room[ConstraintList::ROOM];

public:
	MovingBodySW()
	    : BodySW(room, ConstraintList::ROOM) {}
};

void BodySW::add_contact(const Vector3 &p_local_pos, const Vector3 &p_local_normal, float p_depth, int p_local_shape, const Vector3 &p_collider_pos, int p_collider_shape, uint32_t p_collider_instance_id, const RID &p_collider, const Vector3 &p_collider_velocity_at_pos) {
	int c_max = contacts.size();
	if (c_max == 0)
		return;
	Contact *c = contacts.ptr();
	int idx = -1;
	if (contact_count < c_max) {
		idx = contact_count++;
	} else {
		float least_depth = 1e20f;
		int least_deep = -1;
		for (int i = 0; i < c_max; i++) {
			if (i == 0 || c[i].depth < least_depth) {
				least_deep = i;
				least_depth = c[i].depth;
			}
		}
		if (least_deep >= 0 && least_depth < p_depth)
			idx = least_deep;
		if (idx == -1)
			return;
	}
	c[idx].local_pos = p_local_pos;
	c[idx].local_normal = p_local_normal;
	c[idx].depth = p_depth;
	c[idx].local_shape = p_local_shape;
	c[idx].collider_pos = p_collider_pos;
	c[idx].collider_shape = p_collider_shape;
	c[idx].collider_instance_id = p_collider_instance_id;
	c[idx].collider = p_collider;
	c[idx].collider_velocity_at_pos = p_collider_velocity_at_pos;
}

// The view of one body that its force-integration callback receives. The
// body pointer is set for the callback and cleared after it, so a state
// kept by a script answers neutral values (with an error) instead of
// reading a body that may be gone.
class PhysicsDirectBodyStateSW : public PhysicsDirectBodyState {
	OV_CLASS(PhysicsDirectBodyStateSW, PhysicsDirectBodyState);

public:
	static PhysicsDirectBodyStateSW *singleton;
	BodySW *body = nullptr;
	float step = 0;

	Vector3 get_total_gravity() const override;
	float get_total_angular_damp() const override;
	float get_total_linear_damp() const override;
	float get_inverse_mass() const override;
	Vector3 get_inverse_inertia() const override;
	Matrix3 get_inverse_inertia_tensor() const override;
	void set_linear_velocity(const Vector3 &p_velocity) override;
	Vector3 get_linear_velocity() const override;
	void set_angular_velocity(const Vector3 &p_velocity) override;
	Vector3 get_angular_velocity() const override;
	void set_transform(const Transform &p_transform) override;
	Transform get_transform() const override;
	void add_force(const Vector3 &p_force, const Vector3 &p_pos) override;
	void apply_impulse(const Vector3 &p_pos, const Vector3 &p_j) override;
	void set_sleep_state(bool p_enable) override;
	bool is_sleeping() const override;

	int get_contact_count() const override;
	Vector3 get_contact_local_pos(int p_contact_idx) const override;
	Vector3 get_contact_local_normal(int p_contact_idx) const override;
	int get_contact_local_shape(int p_contact_idx) const override;
	RID get_contact_collider(int p_contact_idx) const override;
	Vector3 get_contact_collider_pos(int p_contact_idx) const override;
	uint32_t get_contact_collider_id(int p_contact_idx) const override;
	int get_contact_collider_shape(int p_contact_idx) const override;
	Vector3 get_contact_collider_velocity_at_pos(int p_contact_idx) const override;

	PhysicsDirectSpaceState *get_space_state() override;
	float get_step() const override { return step; }

	PhysicsDirectBodyStateSW();
	~PhysicsDirectBodyStateSW();
};
