#ifndef ORVANE_SCENE_RESOURCES_SHAPE_LINE_2D_H
#define ORVANE_SCENE_RESOURCES_SHAPE_LINE_2D_H

// LineShape2D: an infinite line through normal * d, perpendicular to the
// normal (used as given, not normalised). It sends [normal, d]; unlike the
// other simple kinds it emits no "changed".

#include "scene/resources/shape_2d.h"

class LineShape2D : public Shape2D {
	OV_CLASS(LineShape2D, Shape2D);

	Vector2 normal = Vector2(0, -1);
	float d = 0;

	void _update_shape();

protected:
	static void _bind_methods();

public:
	void set_normal(const Vector2 &p_normal);
	Vector2 get_normal() const { return normal; }
	void set_d(float p_d);
	float get_d() const { return d; }

	void draw(const RID &p_to_rid, const Color &p_color) override;
	Rect2 get_rect() const override;

	LineShape2D();
};

#endif // ORVANE_SCENE_RESOURCES_SHAPE_LINE_2D_H
