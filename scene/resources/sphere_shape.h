#ifndef ORVANE_SCENE_RESOURCES_SPHERE_SHAPE_H
#define ORVANE_SCENE_RESOURCES_SPHERE_SHAPE_H

// SphereShape: a sphere centred on the origin.
// Each set sends the data and tells the resource's owners.

#include "scene/resources/shape.h"

class SphereShape : public Shape {
	OV_CLASS(SphereShape, Shape);

	float radius = 1.0;

protected:
	static void _bind_methods();

public:
	void set_radius(float p_radius);
	float get_radius() const { return radius; }

	Vector<Vector3> _gen_debug_mesh_lines() override;
	virtual void _update_shape();

	SphereShape();
};

#endif // ORVANE_SCENE_RESOURCES_SPHERE_SHAPE_H
