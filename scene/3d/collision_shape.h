#pragma once

// CollisionShape: a node that holds one Shape for its parent collision
// object. Set while it is the child of one that has shapes, the shape
// replaces the parent's first shape (the one the mesh instance's collision
// builders make).
//
// FIXME: the shape and its hand-over to the parent only; the node's own
// shape registration, transform and debug mesh come with the 3D physics
// nodes.

#include "scene/3d/collision_object.h"

class CollisionShape : public Spatial {
	OV_CLASS(CollisionShape, Spatial);

	Ref<Shape> shape;

protected:
	static void _bind_methods();

public:
	void set_shape(const Ref<Shape> &p_shape);
	Ref<Shape> get_shape() const { return shape; }

	CollisionShape() {}
};
