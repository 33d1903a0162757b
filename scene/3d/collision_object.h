#pragma once

// CollisionObject: the base of 3D physics nodes. The viewport's pointer
// picking calls its three hooks on the object its camera ray hits; each
// calls the script's method of the same name first, then emits the signal.
// With capture on drag, a left-button press on the object sends it every
// pointer event until the release.
//
// FIXME: only the picking hooks and the capture flag so far; the server
// object, the shape list and ray pickability join with the 3D physics nodes.

#include "scene/3d/spatial.h"

class CollisionObject : public Spatial {
	OV_CLASS(CollisionObject, Spatial);

	bool capture_input_on_drag = false;

protected:
	static void _bind_methods();

public:
	virtual void _input_event(Node *p_camera, const InputEvent &p_input_event, const Vector3 &p_pos, const Vector3 &p_normal, int p_shape);
	virtual void _mouse_enter();
	virtual void _mouse_exit();

	void set_capture_input_on_drag(bool p_capture) { capture_input_on_drag = p_capture; }
	bool get_capture_input_on_drag() const { return capture_input_on_drag; }

	CollisionObject() {}
};
