#ifndef ORVANE_SCENE_2D_PHYSICS_BODY_2D_H
#define ORVANE_SCENE_2D_PHYSICS_BODY_2D_H

// RigidBody2D: a body moved by the 2D physics server.
// FIXME: stand-in until the 2D physics nodes land. It keeps the body mode,
// whether it may sleep and its sleeping state, and counts the sleeping
// changes, which is what visibility enablers use of it; no server body
// exists yet.

#include "scene/2d/node_2d.h"

class RigidBody2D : public Node2D {
	OV_CLASS(RigidBody2D, Node2D);

public:
	enum Mode : int {
		MODE_RIGID,
		MODE_STATIC,
		MODE_CHARACTER,
		MODE_KINEMATIC,
	};

private:
	Mode mode = MODE_RIGID;
	bool can_sleep = true;
	bool sleeping = false;
	int sleeping_changes = 0;

protected:
	static void _bind_methods();

public:
	void set_mode(Mode p_mode);
	Mode get_mode() const { return mode; }
	void set_can_sleep(bool p_enable) { can_sleep = p_enable; }
	bool is_able_to_sleep() const { return can_sleep; }
	void set_sleeping(bool p_sleeping);
	bool is_sleeping() const { return sleeping; }

	// For tests: how often set_sleeping was called.
	int get_sleeping_changes() const { return sleeping_changes; }

	RigidBody2D() {}
};

#endif // ORVANE_SCENE_2D_PHYSICS_BODY_2D_H
