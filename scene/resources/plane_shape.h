#ifndef ORVANE_SCENE_RESOURCES_PLANE_SHAPE_H
#define ORVANE_SCENE_RESOURCES_PLANE_SHAPE_H

// PlaneShape: the infinite plane of the points p with normal . p = d.
// Each set sends the data and tells the resource's owners.

#include "scene/resources/shape.h"

class PlaneShape : public Shape {
	OV_CLASS(PlaneShape, Shape);

	Plane plane = Plane(0, 1, 0, 0);

protected:
	static void _bind_methods();

public:
	void set_plane(Plane p_plane);
	Plane get_plane() const { return plane; }

	Vector<Vector3> _gen_debug_mesh_lines() override;
	virtual void _update_shape();

	PlaneShape();
};

#endif // ORVANE_SCENE_RESOURCES_PLANE_SHAPE_H
