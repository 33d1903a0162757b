#ifndef ORVANE_SCENE_2D_PHYSICS_BODY_2D_H
#define ORVANE_SCENE_2D_PHYSICS_BODY_2D_H

// The 2D body nodes, each over one server body created in its own mode at
// construction:
// - PhysicsBody2D: layer and collision masks, one-way collision, collision
//   exceptions. The node keeps a copy of every value it sends and answers
//   its getters from that copy; exceptions live in the server only.
// - StaticBody2D: never moves; constant velocities that contacts and motion
//   tests see, friction, bounce.
// - KinematicBody2D: moved by scripts through motion tests ("move").
// - RigidBody2D: simulated; the server hands it its direct state once per
//   step in which it was awake, and the node copies transform, velocities
//   and sleep back, then turns the reported contacts into enter and exit
//   signals when contact monitoring is on.
//
// Handlers of the signals can free anything, this node included: every
// step after an emission looks objects up again by instance ID, and a node
// that freed itself returns at once.

#include "core/map.h"
#include "scene/2d/collision_object_2d.h"
#include "servers/physics_2d_server.h"

class PhysicsBody2D : public CollisionObject2D {
	OV_CLASS(PhysicsBody2D, CollisionObject2D);

public:
	static constexpr float DEFAULT_ONE_WAY_MAX_DEPTH = 32;

private:
	uint32_t layer_mask = 1;
	uint32_t collision_mask = 1;
	// One-way collision: (0, 0) collides from every side; any other
	// direction is the way of motion the body stops, so (0, 1) (down the
	// screen) makes a platform that holds what falls onto it and lets
	// through what rises into it.
	Vector2 one_way_collision_direction;
	// How deep a contact with the one-way body may be and still hold, in
	// pixels. A moving body's contact is found part of its step's motion
	// deep: 32 holds falls of 64 px a fixed step (3,840 px/s at 60 steps a
	// second); a depth of 0 held none.
	float one_way_collision_max_depth = DEFAULT_ONE_WAY_MAX_DEPTH;

	void _set_layers(uint32_t p_mask);
	uint32_t _get_layers() const { return layer_mask; }

protected:
	explicit PhysicsBody2D(Physics2DServer::BodyMode p_mode);
	static void _bind_methods();

public:
	void set_layer_mask(uint32_t p_mask);
	uint32_t get_layer_mask() const { return layer_mask; }
	void set_collision_mask(uint32_t p_mask);
	uint32_t get_collision_mask() const { return collision_mask; }
	// Bits 0 to 31; any other index is an error and changes nothing.
	void set_collision_mask_bit(int p_bit, bool p_value);
	bool get_collision_mask_bit(int p_bit) const;
	void set_layer_mask_bit(int p_bit, bool p_value);
	bool get_layer_mask_bit(int p_bit) const;

	void set_one_way_collision_direction(const Vector2 &p_dir);
	Vector2 get_one_way_collision_direction() const { return one_way_collision_direction; }
	void set_one_way_collision_max_depth(float p_depth);
	float get_one_way_collision_max_depth() const { return one_way_collision_max_depth; }

	void add_collision_exception_with(Node *p_node);
	void remove_collision_exception_with(Node *p_node);
};

class StaticBody2D : public PhysicsBody2D {
	OV_CLASS(StaticBody2D, PhysicsBody2D);

	Vector2 constant_linear_velocity;
	float constant_angular_velocity = 0;
	float friction = 1;
	float bounce = 0;

protected:
	static void _bind_methods();

public:
	void set_constant_linear_velocity(const Vector2 &p_vel);
	Vector2 get_constant_linear_velocity() const { return constant_linear_velocity; }
	void set_constant_angular_velocity(float p_vel);
	float get_constant_angular_velocity() const { return constant_angular_velocity; }
	void set_friction(float p_friction);
	float get_friction() const { return friction; }
	void set_bounce(float p_bounce);
	float get_bounce() const { return bounce; }

	StaticBody2D();
};

class KinematicBody2D : public PhysicsBody2D {
	OV_CLASS(KinematicBody2D, PhysicsBody2D);

	float margin = 0.08f; // pixels; the motion tests grow the shapes by it
	bool colliding = false;
	Vector2 collision_pos; // global
	Vector2 collision_normal;
	Vector2 collider_vel;
	uint32_t collider = 0; // instance ID
	int collider_shape = 0;
	Variant collider_metadata;
	Vector2 travel; // what the last move made

	Variant _get_collider() const;

protected:
	static void _bind_methods();

public:
	// Moves by at most p_motion; returns the part not made.
	Vector2 move(const Vector2 &p_motion);
	Vector2 move_to(const Vector2 &p_position);
	bool test_move(const Vector2 &p_motion);
	Vector2 get_travel() const { return travel; }
	void revert_motion();

	bool is_colliding() const { return colliding; }
	Vector2 get_collision_pos() const;
	Vector2 get_collision_normal() const;
	Vector2 get_collider_velocity() const { return collider_vel; }
	uint32_t get_collider() const; // instance ID
	int get_collider_shape() const;
	Variant get_collider_metadata() const;

	void set_collision_margin(float p_margin);
	float get_collision_margin() const { return margin; }

	KinematicBody2D();
};

class RigidBody2D : public PhysicsBody2D {
	OV_CLASS(RigidBody2D, PhysicsBody2D);

public:
	enum Mode : int {
		MODE_RIGID,
		MODE_STATIC,
		MODE_CHARACTER,
		MODE_KINEMATIC,
	};

	enum CCDMode : int {
		CCD_MODE_DISABLED,
		CCD_MODE_CAST_RAY,
		CCD_MODE_CAST_SHAPE,
	};

private:
	// One pair of touching shapes: the other body's shape, this body's
	// shape. Ordered by body_shape, then local_shape; `tagged` is scratch of
	// the contact pass and takes no part in the order.
	struct ShapePair {
		int body_shape = 0;
		int local_shape = 0;
		bool tagged = false;
		bool operator<(const ShapePair &p_sp) const {
			return body_shape == p_sp.body_shape ? local_shape < p_sp.local_shape : body_shape < p_sp.body_shape;
		}
	};
	struct BodyState {
		bool in_scene = false; // the other node is in the tree, as its tree signals told
		Vector<ShapePair> shapes; // sorted, no duplicates
	};
	// Every object touching this body, by instance ID (ascending). An entry
	// whose object is a node is connected to that node's "enter_tree" and
	// "exit_tree" while it exists.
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
	Physics2DDirectBodyState *state = nullptr; // set only inside the force-integration callback
	Mode mode = MODE_RIGID;
	float bounce = 0;
	float mass = 1;
	float friction = 1;
	float gravity_scale = 1;
	float linear_damp = -1; // -1: the space's and areas' damping
	float angular_damp = -1;
	Vector2 linear_velocity;
	float angular_velocity = 0;
	bool sleeping = false;
	int max_contacts_reported = 0;
	bool custom_integrator = false;
	CCDMode ccd_mode = CCD_MODE_DISABLED;
	ContactMonitor *contact_monitor = nullptr; // owned; present while monitoring is on

	// A handler may switch monitoring during the contact pass: the monitor
	// in use is then replaced once the pass is over, never under it.
	bool in_contact_pass = false;
	bool monitor_wanted = false;
	bool monitor_reset_pending = false;

	Vector<AddedContact> added_scratch;
	Vector<RemovedContact> removed_scratch;

	void _discard_contact_monitor();
	// Status 1: the pair entered; 0: it left. False when this node was freed
	// by a handler.
	bool _body_inout(int p_status, uint32_t p_instance, int p_body_shape, int p_local_shape);
	bool _contact_pass();
	bool _test_motion(const Vector2 &p_motion, float p_margin = 0.08,
	                  const Ref<Physics2DTestMotionResult> &p_result = Ref<Physics2DTestMotionResult>());

protected:
	static void _bind_methods();

public:
	void _direct_state_changed(Object *p_state);
	void _body_enter_tree(uint32_t p_id);
	void _body_exit_tree(uint32_t p_id);

	void set_mode(Mode p_mode);
	Mode get_mode() const { return mode; }
	void set_mass(float p_mass);
	float get_mass() const { return mass; }
	void set_weight(float p_weight);
	float get_weight() const { return mass * 9.8f; }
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
	void set_linear_velocity(const Vector2 &p_velocity);
	Vector2 get_linear_velocity() const { return linear_velocity; }
	void set_angular_velocity(float p_velocity);
	float get_angular_velocity() const { return angular_velocity; }
	void set_axis_velocity(const Vector2 &p_axis);
	void set_sleeping(bool p_sleeping);
	bool is_sleeping() const { return sleeping; }
	void set_can_sleep(bool p_active);
	bool is_able_to_sleep() const { return can_sleep; }
	void set_max_contacts_reported(int p_amount);
	int get_max_contacts_reported() const { return max_contacts_reported; }
	void set_use_custom_integrator(bool p_enable);
	bool is_using_custom_integrator() const { return custom_integrator; }
	void set_continuous_collision_detection_mode(CCDMode p_mode);
	CCDMode get_continuous_collision_detection_mode() const { return ccd_mode; }
	void set_contact_monitor(bool p_enabled);
	bool is_contact_monitor_enabled() const { return monitor_wanted; }

	void apply_impulse(const Vector2 &p_pos, const Vector2 &p_impulse);
	void set_applied_force(const Vector2 &p_force);
	Vector2 get_applied_force() const;

	Array get_colliding_bodies() const;

	RigidBody2D();
	~RigidBody2D();
};


#endif // ORVANE_SCENE_2D_PHYSICS_BODY_2D_H
