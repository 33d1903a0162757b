#ifndef ORVANE_SCENE_RESOURCES_RECTANGLE_SHAPE_2D_H
#define ORVANE_SCENE_RESOURCES_RECTANGLE_SHAPE_2D_H

// RectangleShape2D: a rectangle centred on the origin; extents are its half
// sizes. Each set sends the extents and emits "changed".

#include "scene/resources/shape_2d.h"

class RectangleShape2D : public Shape2D {
	OV_CLASS(RectangleShape2D, Shape2D);

	Vector2 extents = Vector2(10, 10);

	void _update_shape();

protected:
	static void _bind_methods();

public:
	void set_extents(const Vector2 &p_extents);
	Vector2 get_extents() const { return extents; }

	void draw(const RID &p_to_rid, const Color &p_color) override;
	Rect2 get_rect() const override;

	RectangleShape2D();
};

#endif // ORVANE_SCENE_RESOURCES_RECTANGLE_SHAPE_2D_H
