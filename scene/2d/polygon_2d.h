#ifndef ORVANE_SCENE_2D_POLYGON_2D_H
#define ORVANE_SCENE_2D_POLYGON_2D_H

// Polygon2D: a Node2D filling a polygon (points in local units, shifted by
// the offset) in one colour or textured. Texture coordinates come from the
// uv array when it has exactly as many entries as the drawn outline,
// otherwise from the points themselves, both through the texture transform
// (rotation, offset, then a scale that scales the offset too) and divided by
// the texture size. Inverted, it fills the polygon's bounds grown by the
// border, with the polygon cut out: the rectangle and the hole are one
// outline joined by a slit of zero width below the lowest vertex. Every
// redraw triangulates the outline and sends one triangle-array command.
//
// The item rectangle (the points' bounds grown by 20) is cached; only the
// polygon and the offset make it stale.

#include "scene/2d/node_2d.h"
#include "scene/resources/texture.h"

class Polygon2D : public Node2D {
	OV_CLASS(Polygon2D, Node2D);

	DVector<Vector2> polygon;
	DVector<Vector2> uv;
	Color color = Color(1, 1, 1);
	Ref<Texture> texture;
	Size2 tex_scale = Size2(1, 1);
	Vector2 tex_ofs;
	float tex_rot = 0;
	bool invert = false;
	float invert_border = 100;
	Vector2 offset;
	mutable bool rect_cache_dirty = true;
	mutable Rect2 item_rect;

	void _set_texture_rotationd(float p_rot);
	float _get_texture_rotationd() const;

protected:
	void _notification(int p_what);
	static void _bind_methods();

public:
	// The outline with the rectangle around it, as drawing sends it; false
	// (and nothing drawn) when no point lies above -1e20 in y, which NaN
	// and huge coordinates cause.
	static bool make_inverted(Vector<Vector2> &r_points, float p_border);

	void edit_set_pivot(const Point2 &p_pivot) override;
	Point2 edit_get_pivot() const override;
	bool edit_has_pivot() const override;

	void set_polygon(const DVector<Vector2> &p_polygon);
	DVector<Vector2> get_polygon() const { return polygon; }
	void set_uv(const DVector<Vector2> &p_uv);
	DVector<Vector2> get_uv() const { return uv; }
	void set_color(const Color &p_color);
	Color get_color() const { return color; }
	void set_texture(const Ref<Texture> &p_texture);
	Ref<Texture> get_texture() const { return texture; }
	void set_texture_offset(const Vector2 &p_offset);
	Vector2 get_texture_offset() const { return tex_ofs; }
	void set_texture_rotation(float p_rot);
	float get_texture_rotation() const { return tex_rot; }
	void set_texture_scale(const Size2 &p_scale);
	Size2 get_texture_scale() const { return tex_scale; }
	void set_invert(bool p_invert);
	bool get_invert() const { return invert; }
	void set_invert_border(float p_border);
	float get_invert_border() const { return invert_border; }
	void set_offset(const Vector2 &p_offset);
	Vector2 get_offset() const { return offset; }

	Rect2 get_item_rect() const override;

	Polygon2D() {}
};

#endif // ORVANE_SCENE_2D_POLYGON_2D_H
