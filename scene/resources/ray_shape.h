#ifndef ORVANE_SCENE_RESOURCES_RAY_SHAPE_H
#define ORVANE_SCENE_RESOURCES_RAY_SHAPE_H

// RayShape: a ray from the origin to (0, 0, length). Its setter also emits
// "changed".
// Each set sends the data and tells the resource's owners.

#include "scene/resources/shape.h"

class RayShape : public Shape {
	OV_CLASS(RayShape, Shape);

	float length = 1.0;

protected:
	static void _bind_methods();

public:
	void set_length(float p_length);
	float get_length() const { return length; }

	Vector<Vector3> _gen_debug_mesh_lines() override;
	virtual void _update_shape();

	RayShape();
};

#endif // ORVANE_SCENE_RESOURCES_RAY_SHAPE_H
