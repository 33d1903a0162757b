#ifndef ORVANE_SCENE_RESOURCES_SEGMENT_SHAPE_2D_H
#define ORVANE_SCENE_RESOURCES_SEGMENT_SHAPE_2D_H

// SegmentShape2D (the segment from a to b, sent as a Rect2 whose position is
// a and whose size is b) and RayShape2D (a ray from the origin to
// (0, length)). Each set sends the data and emits "changed".

#include "scene/resources/shape_2d.h"

class SegmentShape2D : public Shape2D {
	OV_CLASS(SegmentShape2D, Shape2D);

	Vector2 a;
	Vector2 b = Vector2(0, 10);

	void _update_shape();

protected:
	static void _bind_methods();

public:
	void set_a(const Vector2 &p_a);
	Vector2 get_a() const { return a; }
	void set_b(const Vector2 &p_b);
	Vector2 get_b() const { return b; }

	void draw(const RID &p_to_rid, const Color &p_color) override;
	Rect2 get_rect() const override;

	SegmentShape2D();
};

class RayShape2D : public Shape2D {
	OV_CLASS(RayShape2D, Shape2D);

	float length = 20;

	void _update_shape();

protected:
	static void _bind_methods();

public:
	void set_length(float p_length);
	float get_length() const { return length; }

	void draw(const RID &p_to_rid, const Color &p_color) override;
	Rect2 get_rect() const override;

	RayShape2D();
};

#endif // ORVANE_SCENE_RESOURCES_SEGMENT_SHAPE_2D_H
