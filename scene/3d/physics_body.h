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
// FIXME: a stand-in RigidBody with the least the visibility enabler needs
// (the mode, whether the body may fall asleep by itself, and its sleeping
// flag); the real RigidBody and KinematicBody replace it.

class RigidBody : public CollisionObject {
	OV_CLASS(RigidBody, CollisionObject);

public:
	enum Mode {
		MODE_RIGID,
		MODE_STATIC,
		MODE_CHARACTER,
		MODE_KINEMATIC,
	};

private:
	Mode mode = MODE_RIGID;
	bool can_sleep = true;
	bool sleeping = false;

public:
	void set_mode(Mode p_mode) { mode = p_mode; }
	Mode get_mode() const { return mode; }
	void set_can_sleep(bool p_can_sleep) { can_sleep = p_can_sleep; }
	bool is_able_to_sleep() const { return can_sleep; }
	void set_sleeping(bool p_sleeping) { sleeping = p_sleeping; }
	bool is_sleeping() const { return sleeping; }

	RigidBody() :
			CollisionObject(PhysicsServer::get_singleton()->body_create(PhysicsServer::BODY_MODE_RIGID, false), false) {}
};
