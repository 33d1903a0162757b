#pragma once

// A body of a 2D space: static, kinematic, rigid or character, with its
// shapes (through the collision object), velocities, mass properties,
// damping, applied forces, sleeping, the overriding areas it overlaps, the
// constraints it takes part in, the contacts it reports and its collision
// exceptions.
//
// Units: positions in world units, velocities per second, angular
// velocities in radians per second with the sign convention
// new angle = angle - angular_velocity * step. The biased ("correction")
// velocities only move the body in the step's velocity integration; every
// force integration clears them.
//
// Static and kinematic bodies have inverse mass and inertia 0 in the
// solver and are never pulled into an island by a neighbour.

#include "core/map.h"
#include "core/self_list.h"
#include "core/string_db.h"
#include "servers/physics_2d/area_2d_sw.h"
#include "servers/physics_2d/collision_object_2d_sw.h"
#include "servers/physics_2d/constraint_2d_sw.h"

#include <algorithm>
#include <vector>

class Physics2DDirectBodyStateSW;

// The constraints a body takes part in, each with the body's index in the
// constraint's body array, in creation order (by serial, never by address).
// A sorted array rather than a tree: the island walk reads it every step,
// and a pile makes and drops a few pairs per body and step, which a tree
// paid with a node allocation each. New constraints have the highest
// serial, so an insertion is nearly always an append; the array keeps its
// capacity, so a body whose contacts come and go allocates nothing.
class Body2DConstraintList {
public:
	struct Entry {
		uint64_t serial;
		Constraint2DSW *constraint;
		int index; // the body's index in the constraint's body array
	};

private:
	std::vector<Entry> entries;
	size_t _lower_bound(uint64_t p_serial) const {
		auto less = [](const Entry &p_entry, uint64_t p_key) { return p_entry.serial < p_key; };
		return std::lower_bound(entries.begin(), entries.end(), p_serial, less) - entries.begin();
	}

public:
	// Adds the constraint, or gives one already there the new index.
	// Room for the contacts of a box in a pile from the start, so that a
	// body landing allocates nothing in the step.
	Body2DConstraintList() { entries.reserve(16); }
	void insert(Constraint2DSW *p_constraint, int p_index) {
		uint64_t serial = p_constraint->get_serial();
		if (entries.size() == entries.capacity() && entries.size() >= 64) {
			// A floor's or a wall's list, which grows for as long as a pile
			// forms: four times the room, so it reaches its size early.
			entries.reserve(entries.size() * 4);
		}
		if (entries.empty() || entries.back().serial < serial) {
			entries.push_back(Entry{ serial, p_constraint, p_index });
			return;
		}
		size_t i = _lower_bound(serial);
		if (i < entries.size() && entries[i].constraint == p_constraint)
			entries[i].index = p_index;
		else
			entries.insert(entries.begin() + i, Entry{ serial, p_constraint, p_index });
	}
	// Does nothing for a constraint that is not there.
	void erase(const Constraint2DSW *p_constraint) {
		size_t i = _lower_bound(p_constraint->get_serial());
		if (i < entries.size() && entries[i].constraint == p_constraint)
			entries.erase(entries.begin() + i);
	}
	_FORCE_INLINE_ int size() const { return int(entries.size()); }
	_FORCE_INLINE_ bool empty() const { return entries.empty(); }
	_FORCE_INLINE_ const Entry &operator[](int p_index) const { return entries[p_index]; }
	_FORCE_INLINE_ const Entry *begin() const { return entries.data(); }
	_FORCE_INLINE_ const Entry *end() const { return entries.data() + entries.size(); }
};

class Body2DSW : public CollisionObject2DSW {
	Physics2DServer::BodyMode mode = Physics2DServer::BODY_MODE_RIGID;

	Vector2 biased_linear_velocity;
	float biased_angular_velocity = 0;

	Vector2 linear_velocity;
	float angular_velocity = 0;

	float linear_damp = -1; // below 0: the area's
	float angular_damp = -1;
	float gravity_scale = 1;

	float mass = 1;
	float bounce = 0;
	float friction = 1;

	float _inv_mass = 1;
	float _inv_inertia = 0;

	Vector2 gravity;
	float area_linear_damp = 0;
	float area_angular_damp = 0;

	float still_time = 0;

	Vector2 applied_force;
	float applied_torque = 0;

	Vector2 one_way_collision_direction;
	float one_way_collision_max_depth = 0.1f;

	SelfList<Body2DSW> active_list;
	SelfList<Body2DSW> inertia_update_list;
	SelfList<Body2DSW> direct_state_query_list;

	Vector<RID> exceptions; // sorted by id
	Physics2DServer::CCDMode continuous_cd_mode = Physics2DServer::CCD_MODE_DISABLED;
	bool omit_force_integration = false;
	bool active = true;
	bool can_sleep = false;
	bool first_time_kinematic = false;
	bool using_one_way_cache = false;
	Matrix32 new_transform;
	// The bits of a basis that a step's turn by a zero angle gives back
	// unchanged (the rotation read from it, less the zero, made into a
	// basis again), and the sign bit of that zero (0 - -0 is +0, so a basis
	// of rotation -0 is kept only by a turn of +0). A body that does not
	// turn, such as a box falling, keeps its basis without the arc tangent,
	// sine and cosine, with the same bits. No basis has these bits, so none
	// matches until a step finds one.
	uint32_t unturned_basis[4] = { 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu };
	uint32_t unturned_sign = 0;

	Body2DConstraintList constraints;

	struct AreaCMP {
		Area2DSW *area = nullptr;
		_FORCE_INLINE_ bool operator==(const AreaCMP &p_cmp) const { return area->get_self() == p_cmp.area->get_self(); }
		_FORCE_INLINE_ bool operator<(const AreaCMP &p_cmp) const { return area->get_priority() < p_cmp.area->get_priority(); }
		AreaCMP() {}
		AreaCMP(Area2DSW *p_area)
		    : area(p_area) {}
	};

	Vector<AreaCMP> areas;

public:
	struct Contact {
		Vector2 local_pos;
		Vector2 local_normal;
		float depth = 0;
		int local_shape = 0;
		Vector2 collider_pos;
		int collider_shape = 0;
		uint32_t collider_instance_id = 0;
		RID collider;
		Vector2 collider_velocity_at_pos;
	};

private:
	Vector<Contact> contacts; // its size is the most contacts reported
	int contact_count = 0;

	struct ForceIntegrationCallback {
		uint32_t id = 0;
		StringName method;
		Variant udata;
	};

	ForceIntegrationCallback *fi_callback = nullptr;

	uint64_t island_step = 0;
	Body2DSW *island_next = nullptr;
	Body2DSW *island_list_next = nullptr;
	uint64_t solver_stamp = 0; // the dense solve that gave solver_slot
	int solver_slot = 0;

	void _update_inertia();
	void _shapes_changed() override;
	Vector2 _area_gravity(const Area2DSW *p_area) const;
	__attribute__((noinline)) void _integrate_heavy_force(float p_step);

	friend class Physics2DDirectBodyStateSW;

public:
	void set_force_integration_callback(uint32_t p_id, const StringName &p_method, const Variant &p_udata = Variant());
	_FORCE_INLINE_ bool has_force_integration_callback() const { return fi_callback != nullptr; }

	_FORCE_INLINE_ void add_area(Area2DSW *p_area) {
		// After every entry of equal or lower priority.
		int i = 0;
		while (i < areas.size() && areas[i].area->get_priority() <= p_area->get_priority())
			i++;
		areas.insert(i, AreaCMP(p_area));
	}
	_FORCE_INLINE_ void remove_area(Area2DSW *p_area) {
		for (int i = 0; i < areas.size(); i++) {
			if (areas[i].area->get_self() == p_area->get_self()) {
				areas.remove(i);
				return;
			}
		}
	}
	_FORCE_INLINE_ int get_area_count() const { return areas.size(); }

	void set_max_contacts_reported(int p_size);
	_FORCE_INLINE_ int get_max_contacts_reported() const { return contacts.size(); }
	_FORCE_INLINE_ bool can_report_contacts() const { return !contacts.empty(); }
	_FORCE_INLINE_ void add_contact(const Vector2 &p_local_pos, const Vector2 &p_local_normal, float p_depth, int p_local_shape, const Vector2 &p_collider_pos, int p_collider_shape, uint32_t p_collider_instance_id, const RID &p_collider, const Vector2 &p_collider_velocity_at_pos);
	_FORCE_INLINE_ int get_contact_count() const { return contact_count; }
	_FORCE_INLINE_ const Contact &get_contact(int p_idx) const { return contacts[p_idx]; }

	void add_exception(const RID &p_exception);
	void remove_exception(const RID &p_exception);
	// Most bodies have no exceptions, and a contact pair asks both of its
	// bodies every step.
	_FORCE_INLINE_ bool has_exception(const RID &p_exception) const { return !exceptions.empty() && _listed_exception(p_exception); }
	bool _listed_exception(const RID &p_exception) const;
	_FORCE_INLINE_ const Vector<RID> &get_exceptions() const { return exceptions; }

	_FORCE_INLINE_ uint64_t get_island_step() const { return island_step; }
	_FORCE_INLINE_ void set_island_step(uint64_t p_step) { island_step = p_step; }
	_FORCE_INLINE_ Body2DSW *get_island_next() const { return island_next; }
	_FORCE_INLINE_ void set_island_next(Body2DSW *p_next) { island_next = p_next; }
	_FORCE_INLINE_ Body2DSW *get_island_list_next() const { return island_list_next; }
	_FORCE_INLINE_ void set_island_list_next(Body2DSW *p_next) { island_list_next = p_next; }
	_FORCE_INLINE_ uint64_t get_solver_stamp() const { return solver_stamp; }
	_FORCE_INLINE_ int get_solver_slot() const { return solver_slot; }
	_FORCE_INLINE_ void set_solver_slot(uint64_t p_stamp, int p_slot) {
		solver_stamp = p_stamp;
		solver_slot = p_slot;
	}

	_FORCE_INLINE_ void add_constraint(Constraint2DSW *p_constraint, int p_pos) { constraints.insert(p_constraint, p_pos); }
	_FORCE_INLINE_ void remove_constraint(Constraint2DSW *p_constraint) { constraints.erase(p_constraint); }
	_FORCE_INLINE_ const Body2DConstraintList &get_constraint_map() const { return constraints; }

	_FORCE_INLINE_ void set_omit_force_integration(bool p_omit) { omit_force_integration = p_omit; }
	_FORCE_INLINE_ bool get_omit_force_integration() const { return omit_force_integration; }

	_FORCE_INLINE_ void set_linear_velocity(const Vector2 &p_velocity) { linear_velocity = p_velocity; }
	_FORCE_INLINE_ Vector2 get_linear_velocity() const { return linear_velocity; }
	_FORCE_INLINE_ void set_angular_velocity(float p_velocity) { angular_velocity = p_velocity; }
	_FORCE_INLINE_ float get_angular_velocity() const { return angular_velocity; }

	_FORCE_INLINE_ void set_biased_linear_velocity(const Vector2 &p_velocity) { biased_linear_velocity = p_velocity; }
	_FORCE_INLINE_ Vector2 get_biased_linear_velocity() const { return biased_linear_velocity; }
	_FORCE_INLINE_ void set_biased_angular_velocity(float p_velocity) { biased_angular_velocity = p_velocity; }
	_FORCE_INLINE_ float get_biased_angular_velocity() const { return biased_angular_velocity; }

	// p_pos is relative to the body's origin, in world orientation.
	_FORCE_INLINE_ void apply_impulse(const Vector2 &p_pos, const Vector2 &p_j) {
		linear_velocity += p_j * _inv_mass;
		angular_velocity += _inv_inertia * p_pos.cross(p_j);
	}
	// The same, given the arm's cross product with the impulse (p_pos.cross(p_j)).
	_FORCE_INLINE_ void apply_arm_impulse(const Vector2 &p_j, float p_arm_cross_j) {
		linear_velocity += p_j * _inv_mass;
		angular_velocity += _inv_inertia * p_arm_cross_j;
	}
	_FORCE_INLINE_ void apply_arm_bias_impulse(const Vector2 &p_j, float p_arm_cross_j) {
		biased_linear_velocity += p_j * _inv_mass;
		biased_angular_velocity += _inv_inertia * p_arm_cross_j;
	}

	void set_active(bool p_active);
	_FORCE_INLINE_ bool is_active() const { return active; }
	_FORCE_INLINE_ void wakeup() {
		if ((!get_space()) || mode == Physics2DServer::BODY_MODE_STATIC || mode == Physics2DServer::BODY_MODE_KINEMATIC)
			return;
		set_active(true);
	}

	void set_param(Physics2DServer::BodyParameter p_param, float p_value);
	float get_param(Physics2DServer::BodyParameter p_param) const;

	void set_mode(Physics2DServer::BodyMode p_mode);
	Physics2DServer::BodyMode get_mode() const { return mode; }

	void set_state(Physics2DServer::BodyState p_state, const Variant &p_variant);
	Variant get_state(Physics2DServer::BodyState p_state) const;

	_FORCE_INLINE_ void set_applied_force(const Vector2 &p_force) { applied_force = p_force; }
	_FORCE_INLINE_ Vector2 get_applied_force() const { return applied_force; }
	_FORCE_INLINE_ void set_applied_torque(float p_torque) { applied_torque = p_torque; }
	_FORCE_INLINE_ float get_applied_torque() const { return applied_torque; }

	_FORCE_INLINE_ void set_continuous_collision_detection_mode(Physics2DServer::CCDMode p_mode) { continuous_cd_mode = p_mode; }
	_FORCE_INLINE_ Physics2DServer::CCDMode get_continuous_collision_detection_mode() const { return continuous_cd_mode; }

	void set_space(Space2DSW *p_space) override;

	void update_inertias();

	_FORCE_INLINE_ float get_inv_mass() const { return _inv_mass; }
	_FORCE_INLINE_ float get_inv_inertia() const { return _inv_inertia; }
	_FORCE_INLINE_ float get_friction() const { return friction; }
	_FORCE_INLINE_ Vector2 get_gravity() const { return gravity; }
	_FORCE_INLINE_ float get_bounce() const { return bounce; }
	_FORCE_INLINE_ float get_linear_damp() const { return area_linear_damp; }
	_FORCE_INLINE_ float get_angular_damp() const { return area_angular_damp; }

	void integrate_forces(float p_step);
	void integrate_velocities(float p_step);

	_FORCE_INLINE_ Vector2 get_motion() const {
		if (mode > Physics2DServer::BODY_MODE_KINEMATIC)
			return new_transform.get_origin() - get_transform().get_origin();
		else if (mode == Physics2DServer::BODY_MODE_KINEMATIC)
			return get_transform().get_origin() - new_transform.get_origin();
		return Vector2();
	}

	// The velocity of the body's material at a world point.
	_FORCE_INLINE_ Vector2 get_velocity_at(const Vector2 &p_world_point) const {
		Vector2 r = p_world_point - get_transform().get_origin();
		return linear_velocity + Vector2(-angular_velocity * r.y, angular_velocity * r.x);
	}

	void call_queries();
	void wakeup_neighbours();

	bool sleep_test(float p_step);

	void set_one_way_collision_direction(const Vector2 &p_dir) {
		one_way_collision_direction = p_dir;
		using_one_way_cache = one_way_collision_direction != Vector2();
	}
	Vector2 get_one_way_collision_direction() const { return one_way_collision_direction; }
	void set_one_way_collision_max_depth(float p_depth) { one_way_collision_max_depth = p_depth; }
	float get_one_way_collision_max_depth() const { return one_way_collision_max_depth; }
	_FORCE_INLINE_ bool is_using_one_way_collision() const { return using_one_way_cache; }

	float get_still_time() const { return still_time; }

	SelfList<Body2DSW> &get_active_link() { return active_list; }
	SelfList<Body2DSW> &get_inertia_update_link() { return inertia_update_list; }
	SelfList<Body2DSW> &get_direct_state_query_link() { return direct_state_query_list; }

	Body2DSW();
	~Body2DSW();
};

void Body2DSW::add_contact(const Vector2 &p_local_pos, const Vector2 &p_local_normal, float p_depth, int p_local_shape, const Vector2 &p_collider_pos, int p_collider_shape, uint32_t p_collider_instance_id, const RID &p_collider, const Vector2 &p_collider_velocity_at_pos) {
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
class Physics2DDirectBodyStateSW : public Physics2DDirectBodyState {
	OV_CLASS(Physics2DDirectBodyStateSW, Physics2DDirectBodyState);

public:
	static Physics2DDirectBodyStateSW *singleton;
	Body2DSW *body = nullptr;
	float step = 0;

	Vector2 get_total_gravity() const override;
	float get_total_angular_damp() const override;
	float get_total_linear_damp() const override;
	float get_inverse_mass() const override;
	float get_inverse_inertia() const override;
	void set_linear_velocity(const Vector2 &p_velocity) override;
	Vector2 get_linear_velocity() const override;
	void set_angular_velocity(float p_velocity) override;
	float get_angular_velocity() const override;
	void set_transform(const Matrix32 &p_transform) override;
	Matrix32 get_transform() const override;
	void set_sleep_state(bool p_enable) override;
	bool is_sleeping() const override;

	int get_contact_count() const override;
	Vector2 get_contact_local_pos(int p_contact_idx) const override;
	Vector2 get_contact_local_normal(int p_contact_idx) const override;
	int get_contact_local_shape(int p_contact_idx) const override;
	RID get_contact_collider(int p_contact_idx) const override;
	Vector2 get_contact_collider_pos(int p_contact_idx) const override;
	uint32_t get_contact_collider_id(int p_contact_idx) const override;
	int get_contact_collider_shape(int p_contact_idx) const override;
	Variant get_contact_collider_shape_metadata(int p_contact_idx) const override;
	Vector2 get_contact_collider_velocity_at_pos(int p_contact_idx) const override;

	Physics2DDirectSpaceState *get_space_state() override;
	float get_step() const override { return step; }

	Physics2DDirectBodyStateSW() {}
};
