#pragma once

// RigidBody: the 3D physics body node. StaticBody: a body that never moves;
// a new one has no shapes.
//
// FIXME: the least the visibility enabler needs (the mode, whether the body
// may fall asleep by itself, and its sleeping flag); the body's server
// object, forces, contacts and scripting interface come with the 3D physics
// nodes. StaticBody is only its class and the shape list of CollisionObject
// so far, for the mesh instance's collision builders.

#include "scene/3d/collision_object.h"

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

	RigidBody() {}
};

class StaticBody : public CollisionObject {
	OV_CLASS(StaticBody, CollisionObject);

public:
	StaticBody() {}
};
