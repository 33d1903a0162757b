#pragma once

// CollisionObject: the base of 3D physics nodes. The viewport's pointer
// picking calls its three hooks on the object its camera ray hits; each
// calls the script's method of the same name first, then emits the signal.
// With capture on drag, a left-button press on the object sends it every
// pointer event until the release.
//
// The shape list holds each shape with its local transform, for now only
// as a list (the mesh instance's collision builders fill it).
//
// FIXME: only the picking hooks, the capture flag and a plain shape list so
// far; the server object, the shapes' trip to the physics server and ray
// pickability join with the 3D physics nodes.

#include "core/vector.h"
#include "scene/3d/spatial.h"
#include "scene/resources/shape.h"

class CollisionObject : public Spatial {
	OV_CLASS(CollisionObject, Spatial);

	bool capture_input_on_drag = false;

	struct ShapeData {
		Ref<Shape> shape;
		Transform xform;
	};
	Vector<ShapeData> shapes;

protected:
	static void _bind_methods();

public:
	virtual void _input_event(Node *p_camera, const InputEvent &p_input_event, const Vector3 &p_pos, const Vector3 &p_normal, int p_shape);
	virtual void _mouse_enter();
	virtual void _mouse_exit();

	void add_shape(const Ref<Shape> &p_shape, const Transform &p_transform = Transform());
	int get_shape_count() const { return shapes.size(); }
	void set_shape(int p_shape_idx, const Ref<Shape> &p_shape);
	Ref<Shape> get_shape(int p_shape_idx) const;
	Transform get_shape_transform(int p_shape_idx) const;

	void set_capture_input_on_drag(bool p_capture) { capture_input_on_drag = p_capture; }
	bool get_capture_input_on_drag() const { return capture_input_on_drag; }

	CollisionObject() {}
};
