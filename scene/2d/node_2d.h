#ifndef ORVANE_SCENE_2D_NODE_2D_H
#define ORVANE_SCENE_2D_NODE_2D_H

// Node2D: a canvas item with a place of its own: position, rotation angle
// (radians, never wrapped), scale and z order.
//
// The local transform is always current and is what the visual server has.
// Normally it is rebuilt from the three values after each change of one of
// them. A transform set directly is stored as given and marks the three
// values stale; they are read back from it (origin, rotation in [-pi, pi],
// non-negative axis lengths) the first time one of them is read or changed.

#include "scene/2d/canvas_item.h"

class Node2D : public CanvasItem {
	OV_CLASS(Node2D, CanvasItem);

	// First: what a move or turn reads and writes, beside the transform
	// fields that end CanvasItem.
	Point2 pos;
	float angle = 0;
	Size2 _scale = Size2(1, 1);

	Matrix32 _mat;
	bool _xform_dirty = false;
	// The angle and scale the axes of _mat were last built from (bit for
	// bit); a move of a node whose angle and scale did not change keeps the
	// axes instead of computing a cosine and a sine again. Cleared when
	// _mat is set directly.
	bool _axes_built = false;
	bool z_relative = true;
	float _axes_angle = 0;
	Size2 _axes_scale;

	int z = 0;

	void _update_transform();
	void _update_xform_values();

	void _set_rotd(float p_angle);
	float _get_rotd() const;

protected:
	void _notification(int p_what) {}
	static void _bind_methods();

public:
	Variant edit_get_state() const override;
	void edit_set_state(const Variant &p_state) override;
	void edit_set_rect(const Rect2 &p_edit_rect) override;
	void edit_rotate(float p_rot) override;
	virtual void edit_set_pivot(const Point2 &p_pivot) {}
	virtual Point2 edit_get_pivot() const { return Point2(); }
	virtual bool edit_has_pivot() const { return false; }

	void set_pos(const Point2 &p_pos);
	void set_rot(float p_angle);
	void set_scale(const Size2 &p_scale);

	void rotate(float p_radians);
	void move_x(float p_delta, bool p_scaled = false);
	void move_y(float p_delta, bool p_scaled = false);
	void translate(const Vector2 &p_amount);
	void global_translate(const Vector2 &p_amount);
	void scale(const Size2 &p_amount);

	Point2 get_pos() const;
	float get_rot() const;
	Size2 get_scale() const;

	Point2 get_global_pos() const;
	Rect2 get_item_rect() const override;

	void set_transform(const Matrix32 &p_transform);
	void set_global_transform(const Matrix32 &p_transform);
	void set_global_pos(const Point2 &p_pos);

	void set_z(int p_z);
	int get_z() const { return z; }
	void set_z_as_relative(bool p_enabled);
	bool is_z_relative() const { return z_relative; }

	Matrix32 get_relative_transform(const Node *p_parent) const;

	void look_at(const Vector2 &p_pos);
	float get_angle_to(const Vector2 &p_pos) const;

	Matrix32 get_transform() const override { return _mat; }

	Node2D() {}
};

#endif // ORVANE_SCENE_2D_NODE_2D_H
