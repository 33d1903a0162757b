#pragma once

// CollisionObject2D: the base of 2D physics nodes. The viewport's pointer
// picking calls its three hooks when the pointer hits the object; each calls
// the script's method of the same name first, then emits the signal.
//
// FIXME: only the picking hooks so far; the server object, the shape list
// and the pickable state join with the 2D physics nodes.

#include "scene/2d/node_2d.h"

class CollisionObject2D : public Node2D {
	OV_CLASS(CollisionObject2D, Node2D);

protected:
	static void _bind_methods();

public:
	virtual void _input_event(Node *p_viewport, const InputEvent &p_input_event, int p_shape);
	virtual void _mouse_enter();
	virtual void _mouse_exit();

	CollisionObject2D() {}
};
