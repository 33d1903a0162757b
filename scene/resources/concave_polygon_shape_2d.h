#ifndef ORVANE_SCENE_RESOURCES_CONCAVE_POLYGON_SHAPE_2D_H
#define ORVANE_SCENE_RESOURCES_CONCAVE_POLYGON_SHAPE_2D_H

// ConcavePolygonShape2D: free segments, two points each. The segments live
// only in the server shape: every read (get_segments, draw, get_rect) copies
// them out of the server. A new shape holds none. It emits no "changed".

#include "scene/resources/shape_2d.h"

class ConcavePolygonShape2D : public Shape2D {
	OV_CLASS(ConcavePolygonShape2D, Shape2D);

protected:
	static void _bind_methods();

public:
	void set_segments(const DVector<Vector2> &p_segments);
	DVector<Vector2> get_segments() const;

	void draw(const RID &p_to_rid, const Color &p_color) override;
	Rect2 get_rect() const override;

	ConcavePolygonShape2D();
};

#endif // ORVANE_SCENE_RESOURCES_CONCAVE_POLYGON_SHAPE_2D_H
