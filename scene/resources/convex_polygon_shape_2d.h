#ifndef ORVANE_SCENE_RESOURCES_CONVEX_POLYGON_SHAPE_2D_H
#define ORVANE_SCENE_RESOURCES_CONVEX_POLYGON_SHAPE_2D_H

// ConvexPolygonShape2D: a polygon given by its corners in order, kept here
// and sent on every set (unchecked: the server computes the edge normals).
// It emits no "changed".

#include "scene/resources/shape_2d.h"

class ConvexPolygonShape2D : public Shape2D {
	OV_CLASS(ConvexPolygonShape2D, Shape2D);

	Vector<Vector2> points;

	void _update_shape();

protected:
	static void _bind_methods();

public:
	// Accepted and ignored.
	void set_point_cloud(const Vector<Vector2> &p_points) {}
	void set_points(const Vector<Vector2> &p_points);
	Vector<Vector2> get_points() const { return points; }

	void draw(const RID &p_to_rid, const Color &p_color) override;
	Rect2 get_rect() const override;

	ConvexPolygonShape2D();
};

// The bounding rectangle of points: the first point with size zero, grown
// by each further point; no points give the zero rectangle.
Rect2 shape_2d_points_rect(const Vector2 *p_points, int p_count);

#endif // ORVANE_SCENE_RESOURCES_CONVEX_POLYGON_SHAPE_2D_H
