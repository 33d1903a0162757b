#ifndef ORVANE_SCENE_RESOURCES_CAPSULE_SHAPE_2D_H
#define ORVANE_SCENE_RESOURCES_CAPSULE_SHAPE_2D_H

// CapsuleShape2D: two half circles of radius centred on (0, -height / 2)
// and (0, height / 2), joined by straight sides. It sends the Vector2
// (radius, height), radius first; each set emits "changed".

#include "scene/resources/shape_2d.h"

class CapsuleShape2D : public Shape2D {
	OV_CLASS(CapsuleShape2D, Shape2D);

	float height = 20;
	float radius = 10;

	void _update_shape();

protected:
	static void _bind_methods();

public:
	void set_radius(float p_radius);
	float get_radius() const { return radius; }
	void set_height(float p_height);
	float get_height() const { return height; }

	// A filled polygon of 26 points, from (0, radius + height / 2) round the
	// lower half circle first.
	void draw(const RID &p_to_rid, const Color &p_color) override;
	Rect2 get_rect() const override;

	CapsuleShape2D();
};

#endif // ORVANE_SCENE_RESOURCES_CAPSULE_SHAPE_2D_H
