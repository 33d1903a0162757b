#ifndef ORVANE_SCENE_RESOURCES_CIRCLE_SHAPE_2D_H
#define ORVANE_SCENE_RESOURCES_CIRCLE_SHAPE_2D_H

// CircleShape2D: a circle centred on the origin. Each set sends the radius
// and emits "changed".

#include "scene/resources/shape_2d.h"

class CircleShape2D : public Shape2D {
	OV_CLASS(CircleShape2D, Shape2D);

	float radius = 10;

	void _update_shape();

protected:
	static void _bind_methods();

public:
	void set_radius(float p_radius);
	float get_radius() const { return radius; }

	// A filled polygon of 24 points, from (radius, 0) towards +y.
	void draw(const RID &p_to_rid, const Color &p_color) override;
	Rect2 get_rect() const override;

	CircleShape2D();
};

#endif // ORVANE_SCENE_RESOURCES_CIRCLE_SHAPE_2D_H
