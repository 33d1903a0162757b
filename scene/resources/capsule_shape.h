#ifndef ORVANE_SCENE_RESOURCES_CAPSULE_SHAPE_H
#define ORVANE_SCENE_RESOURCES_CAPSULE_SHAPE_H

// CapsuleShape: a capsule along z, its straight part from -height / 2 to
// height / 2, capped by half spheres of radius. It sends {"radius",
// "height"}; each set sends and tells the resource's owners.

#include "scene/resources/shape.h"

class CapsuleShape : public Shape {
	OV_CLASS(CapsuleShape, Shape);

	float radius = 1;
	float height = 1;

protected:
	static void _bind_methods();

public:
	void set_radius(float p_radius);
	float get_radius() const { return radius; }
	void set_height(float p_height);
	float get_height() const { return height; }

	Vector<Vector3> _gen_debug_mesh_lines() override;
	virtual void _update_shape();

	CapsuleShape();
};

#endif // ORVANE_SCENE_RESOURCES_CAPSULE_SHAPE_H
