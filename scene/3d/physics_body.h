#pragma once

// The 3D body nodes, each over one server body created in its own mode at
// construction (the body exists from the node's construction to its
// destruction; CollisionObject owns and frees it):
// - PhysicsBody: the layer mask and collision exceptions with other bodies,
//   and three questions about the body's motion that the vehicle and the
//   joints ask of any body (zero here; a rigid body answers its own).
// - StaticBody: never moves by simulation; a constant linear and angular
//   velocity that contacts see, friction and bounce. Each is sent when set;
//   until then the server body keeps the server's defaults.
// - RigidBody: simulated by the server; copies the simulated state back
//   and turns reported contacts into signals.
// - KinematicBody: moved by code through `move`.

#include "core/map.h"
#include "scene/3d/collision_object.h"
#include "servers/physics_server.h"

class PhysicsBody : public CollisionObject {
	OV_CLASS(PhysicsBody, CollisionObject);

	uint32_t layer_mask = 1;

protected:
	explicit PhysicsBody(PhysicsServer::BodyMode p_mode);
	static void _bind_methods();

public:
	virtual Vector3 get_linear_velocity() const;
	virtual Vector3 get_angular_velocity() const;
	virtual float get_inverse_mass() const;

	void set_layer_mask(uint32_t p_mask);
	uint32_t get_layer_mask() const { return layer_mask; }

	// The exception is held by this body's server body only.
	void add_collision_exception_with(Node *p_node);
	void remove_collision_exception_with(Node *p_node);
};

class StaticBody : public PhysicsBody {
	OV_CLASS(StaticBody, PhysicsBody);

	Vector3 constant_linear_velocity;
	Vector3 constant_angular_velocity;
	float bounce = 0; // restitution, 0 to 1
	float friction = 1; // 0 to 1

protected:
	static void _bind_methods();

public:
	void set_constant_linear_velocity(const Vector3 &p_vel);
	Vector3 get_constant_linear_velocity() const { return constant_linear_velocity; }
	void set_constant_angular_velocity(const Vector3 &p_vel);
	Vector3 get_constant_angular_velocity() const { return constant_angular_velocity; }
	void set_friction(float p_friction);
	float get_friction() const { return friction; }
	void set_bounce(float p_bounce);
	float get_bounce() const { return bounce; }

	StaticBody();
};

// ---------------------------------------------------------------------------
// RigidBody: a body the server simulates. The node keeps a copy of every
// value it sends and answers its getters from that copy. Once per step in
// which the server reports the body, "_direct_state_changed" hands it the
// body's direct state: the node then turns the reported contacts into
// enter and exit signals (when contact monitoring is on), copies transform,
// velocities and sleep back, and lets a script's "_integrate_forces" act
// on the state. Only during that call do the velocity setters reach the
// direct state; otherwise they go to the server body.
//
// Contact records: one per touching object, by instance ID (ascending),
// each with the sorted pairs (other body's shape, this body's shape) in
// contact. A record is created by the first pair that starts touching and
// deleted with its last pair; while its object is a node, the record is
// connected to that node's "enter_tree" and "exit_tree", and signals are
// emitted only while the node is in the tree. The pairs of an object that
// was freed leave with the next step's contacts, silently.
//
// Handlers of the four signals run inside the contact pass and may free
// anything, this node included: after every emission the pass looks
// objects and records up again by instance ID, and stops when this node is
// gone. Monitoring switched inside the pass takes effect when it is over.

class RigidBody : public PhysicsBody {
	OV_CLASS(RigidBody, PhysicsBody);

public:
	// Fixed 32-bit: a script may store a value outside the four and read it
	// back (nothing is sent for it).
	enum Mode : int32_t {
		MODE_RIGID,
		MODE_STATIC,
		MODE_CHARACTER,
		MODE_KINEMATIC,
	};

	enum AxisLock : int32_t {
		AXIS_LOCK_DISABLED,
		AXIS_LOCK_X,
		AXIS_LOCK_Y,
		AXIS_LOCK_Z,
	};

private:
	// Ordered by body_shape, then local_shape; `tagged` is scratch of the
	// contact pass and takes no part in the order.
	struct ShapePair {
		int body_shape = 0;
		int local_shape = 0;
		bool tagged = false;
		bool operator<(const ShapePair &p_sp) const {
			return body_shape == p_sp.body_shape ? local_shape < p_sp.local_shape : body_shape < p_sp.body_shape;
		}
	};
	struct BodyState {
		bool in_tree = false; // the other node is in the tree, as its tree signals told
		Vector<ShapePair> shapes; // sorted, no duplicates
	};
	struct ContactMonitor {
		Map<uint32_t, BodyState> body_map;
	};

	// Scratch of the contact pass, kept between steps so that a steady pile
	// allocates nothing.
	struct AddedContact {
		uint32_t id;
		int body_shape;
		int local_shape;
	};
	struct RemovedContact {
		uint32_t id;
		ShapePair pair;
	};

	bool can_sleep = true;
	PhysicsDirectBodyState *state = nullptr; // set only inside _direct_state_changed
	Mode mode = MODE_RIGID;
	float bounce = 0;
	float mass = 1; // above 0, with a finite inverse
	float friction = 1;
	Vector3 linear_velocity;
	Vector3 angular_velocity;
	float gravity_scale = 1;
	float linear_damp = -1; // -1: no override, the space's and areas' damping
	float angular_damp = -1;
	bool sleeping = false;
	bool ccd = false;
	AxisLock axis_lock = AXIS_LOCK_DISABLED;
	int max_contacts_reported = 0;
	bool custom_integrator = false;
	ContactMonitor *contact_monitor = nullptr; // owned; present while monitoring is on

	bool in_contact_pass = false;
	bool monitor_wanted = false;
	bool monitor_reset_pending = false;

	Vector<AddedContact> added_scratch;
	Vector<RemovedContact> removed_scratch;

	// The first pair not below p_sp; the index of p_sp, or -1.
	static int _pair_lower_bound(const Vector<ShapePair> &p_pairs, const ShapePair &p_sp);
	static int _pair_find(const Vector<ShapePair> &p_pairs, const ShapePair &p_sp);
	void _discard_contact_monitor();
	// False when a handler freed this node.
	bool _contact_pass();
	bool _body_tree_change(uint32_t p_id, bool p_entered);

protected:
	static void _bind_methods();

public:
	// Status 1: the pair starts touching; anything else: it stops. False
	// when a handler freed this node.
	bool _body_inout(int p_status, uint32_t p_instance, int p_body_shape, int p_local_shape);
	void _direct_state_changed(Object *p_state);
	void _body_enter_tree(uint32_t p_id);
	void _body_exit_tree(uint32_t p_id);

	void set_mode(Mode p_mode);
	Mode get_mode() const { return mode; }
	void set_mass(float p_mass);
	float get_mass() const { return mass; }
	void set_weight(float p_weight);
	float get_weight() const { return float(mass * 9.8); }
	void set_friction(float p_friction);
	float get_friction() const { return friction; }
	void set_bounce(float p_bounce);
	float get_bounce() const { return bounce; }
	void set_gravity_scale(float p_gravity_scale);
	float get_gravity_scale() const { return gravity_scale; }
	void set_linear_damp(float p_linear_damp);
	float get_linear_damp() const { return linear_damp; }
	void set_angular_damp(float p_angular_damp);
	float get_angular_damp() const { return angular_damp; }

	void set_linear_velocity(const Vector3 &p_velocity);
	Vector3 get_linear_velocity() const override { return linear_velocity; }
	void set_angular_velocity(const Vector3 &p_velocity);
	Vector3 get_angular_velocity() const override { return angular_velocity; }
	float get_inverse_mass() const override { return 1.0f / mass; }
	void set_axis_velocity(const Vector3 &p_axis);
	void apply_impulse(const Vector3 &p_pos, const Vector3 &p_impulse);

	void set_sleeping(bool p_sleeping);
	bool is_sleeping() const { return sleeping; }
	void set_can_sleep(bool p_can_sleep);
	bool is_able_to_sleep() const { return can_sleep; }
	void set_use_continuous_collision_detection(bool p_enable);
	bool is_using_continuous_collision_detection() const { return ccd; }
	void set_axis_lock(AxisLock p_lock);
	AxisLock get_axis_lock() const { return axis_lock; }
	void set_max_contacts_reported(int p_amount);
	int get_max_contacts_reported() const { return max_contacts_reported; }
	void set_use_custom_integrator(bool p_enable);
	bool is_using_custom_integrator() const { return custom_integrator; }
	void set_contact_monitor(bool p_enabled);
	bool is_contact_monitor_enabled() const { return monitor_wanted; }

	Array get_colliding_bodies() const;

	RigidBody();
	~RigidBody();
};

// ---------------------------------------------------------------------------
// KinematicBody: a body that code moves. `move` pushes the body out of what
// it overlaps (at most 4 attempts), sweeps its shapes along the motion,
// advances the node a little short of the first contact and records what it
// ran into; it returns the part of the motion not made. Every query goes
// through the direct space state of the node's world (available from the
// server's query flush to its step, which covers the fixed process), with
// the body's own RID excluded, its layer mask, and a type mask made of the
// four collide flags (areas never block). Only non-trigger entries with a
// shape take part.

class KinematicBody : public PhysicsBody {
	OV_CLASS(KinematicBody, PhysicsBody);

	float collision_margin = 0.001f; // world units; depenetration and rest queries
	bool collide_static = true;
	bool collide_rigid = true;
	bool collide_kinematic = true;
	bool collide_character = true;

	// Written by move only; `colliding` is cleared at the start of each.
	bool colliding = false;
	Vector3 collision_pos;
	Vector3 collision_normal;
	Vector3 collider_vel;
	uint32_t collider_id = 0;
	int collider_shape = 0;

	uint32_t _type_mask() const;
	// The entries that take part in the queries.
	bool _shape_takes_part(int p_idx) const;
	Variant _get_collider() const;

protected:
	static void _bind_methods();

public:
	Vector3 move(const Vector3 &p_motion);
	Vector3 move_to(const Vector3 &p_position);
	// p_discrete has no effect.
	bool can_move_to(const Vector3 &p_position, bool p_discrete);

	bool is_colliding() const;
	Vector3 get_collision_pos() const;
	Vector3 get_collision_normal() const;
	Vector3 get_collider_velocity() const { return collider_vel; }
	uint32_t get_collider() const; // instance ID
	int get_collider_shape() const;

	void set_collide_with_static_bodies(bool p_enable) { collide_static = p_enable; }
	bool can_collide_with_static_bodies() const { return collide_static; }
	void set_collide_with_rigid_bodies(bool p_enable) { collide_rigid = p_enable; }
	bool can_collide_with_rigid_bodies() const { return collide_rigid; }
	void set_collide_with_kinematic_bodies(bool p_enable) { collide_kinematic = p_enable; }
	bool can_collide_with_kinematic_bodies() const { return collide_kinematic; }
	void set_collide_with_character_bodies(bool p_enable) { collide_character = p_enable; }
	bool can_collide_with_character_bodies() const { return collide_character; }

	void set_collision_margin(float p_margin);
	float get_collision_margin() const { return collision_margin; }

	KinematicBody();
};
