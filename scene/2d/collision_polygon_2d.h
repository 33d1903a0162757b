#pragma once

// CollisionPolygon2D: collision shapes of its parent made from a polygon in
// the node's own coordinates: convex pieces (solids) or one shape of
// segments, the closing edge included. The shapes take a contiguous range
// of the parent's shape indices, [shape_from, shape_to], stored as
// "shape_range".
//
// Like CollisionShape2D it works in rebuild mode under the editor hint (it
// then adds its shapes when the parent rebuilds its list) and in forward
// mode otherwise: it never adds shapes, and forwards its transform and
// trigger flag to the entries of its range, as far as the parent has them.

#include "scene/2d/node_2d.h"

class CollisionPolygon2D : public Node2D {
	OV_CLASS(CollisionPolygon2D, Node2D);

public:
	enum BuildMode {
		BUILD_SOLIDS,
		BUILD_SEGMENTS,
	};

private:
	Rect2 aabb = Rect2(-Point2(10, 10), Size2(20, 20));
	BuildMode build_mode = BUILD_SOLIDS;
	Vector<Point2> polygon;
	bool trigger = false;
	bool unparenting = false;
	bool can_update_body = false; // rebuild mode
	int shape_from = -1; // first index in the parent's list; -1: none
	int shape_to = -1; // last index, inclusive

	void _update_parent();
	// The parent, when it is a collision object and the range names entries
	// of it: r_to is clamped to the parent's last shape.
	class CollisionObject2D *_range_target(int &r_to) const;

protected:
	void _notification(int p_what);
	static void _bind_methods();

public:
	void _add_to_collision_object(Object *p_obj);

	void set_polygon(const Vector<Point2> &p_polygon);
	Vector<Point2> get_polygon() const { return polygon; }
	void set_build_mode(int p_mode);
	int get_build_mode() const { return build_mode; }
	void set_trigger(bool p_trigger);
	bool is_trigger() const { return trigger; }

	// Non-finite parts are refused; others are truncated toward zero.
	void _set_shape_range(const Vector2 &p_range);
	Vector2 _get_shape_range() const { return Vector2(shape_from, shape_to); }
	int get_collision_object_first_shape() const { return shape_from; }
	int get_collision_object_last_shape() const { return shape_to; }

	Rect2 get_item_rect() const override { return aabb; }

	CollisionPolygon2D();
};
