#ifndef ORVANE_SCENE_RESOURCES_CONVEX_POLYGON_SHAPE_H
#define ORVANE_SCENE_RESOURCES_CONVEX_POLYGON_SHAPE_H

// ConvexPolygonShape: the convex hull of a point cloud, kept here and sent
// on every set (which also emits "changed" and tells the owners). Its
// outline is the hull's edges; fewer than four points have none.

#include "scene/resources/shape.h"

class ConvexPolygonShape : public Shape {
	OV_CLASS(ConvexPolygonShape, Shape);

	DVector<Vector3> points;

protected:
	static void _bind_methods();

public:
	void set_points(const DVector<Vector3> &p_points);
	DVector<Vector3> get_points() const { return points; }

	Vector<Vector3> _gen_debug_mesh_lines() override;
	virtual void _update_shape();

	ConvexPolygonShape();
};

#endif // ORVANE_SCENE_RESOURCES_CONVEX_POLYGON_SHAPE_H
