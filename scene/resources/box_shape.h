#ifndef ORVANE_SCENE_RESOURCES_BOX_SHAPE_H
#define ORVANE_SCENE_RESOURCES_BOX_SHAPE_H

// BoxShape: a box centred on the origin; extents are its half sizes.
// Each set sends the data and tells the resource's owners.

#include "scene/resources/shape.h"

class BoxShape : public Shape {
	OV_CLASS(BoxShape, Shape);

	Vector3 extents = Vector3(1, 1, 1);

protected:
	static void _bind_methods();

public:
	void set_extents(const Vector3 &p_extents);
	Vector3 get_extents() const { return extents; }

	Vector<Vector3> _gen_debug_mesh_lines() override;
	virtual void _update_shape();

	BoxShape();
};

#endif // ORVANE_SCENE_RESOURCES_BOX_SHAPE_H
