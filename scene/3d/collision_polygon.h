#pragma once

// CollisionPolygon: collision shapes of its parent collision object made from
// a polygon in the node's local XY plane, extruded along local Z by `depth`
// and centred on Z = 0: one convex prism per convex piece of the polygon.
// The shapes take a contiguous range of the parent's shape indices,
// [shape_range_first, shape_range_last] (-1, -1 for none), stored as
// "shape_range".
//
// Under the editor hint the node builds: every change of polygon, depth,
// build mode or transform makes the parent rebuild its list from its
// children, and this node adds its prisms then. At run time it builds
// nothing (the parent's stored list already holds the prisms) and only
// keeps the transforms of the entries in its range equal to its own local
// transform.
//
// The pieces come from Geometry's decomposition hook; with no routine
// installed there the build adds nothing and the range stays as it was.

#include "core/math/aabb.h"
#include "scene/3d/spatial.h"

class CollisionObject;

class CollisionPolygon : public Spatial {
	OV_CLASS(CollisionPolygon, Spatial);

public:
	enum BuildMode {
		BUILD_SOLIDS,
		BUILD_TRIANGLES, // builds the same convex pieces as BUILD_SOLIDS
	};

private:
	float depth = 1.0f;
	AABB bounds = AABB(Vector3(-1, -1, -1), Vector3(2, 2, 2)); // the extruded polygon with a 30% margin per side
	BuildMode build_mode = BUILD_SOLIDS;
	Vector<Vector2> polygon;
	bool builds_shapes = false; // inside a tree under the editor hint
	int shape_range_first = -1;
	int shape_range_last = -1; // inclusive; below the first: no shape

	void _update_parent();
	// Warns the parent collision object when the polygon is not tied to
	// its list (outside an editor the node adds no shape).
	void _check_listed();
	void _update_bounds();

protected:
	void _notification(int p_what);
	static void _bind_methods();

public:
	void _add_to_collision_object(Object *p_obj);

	void set_build_mode(int p_mode);
	int get_build_mode() const { return build_mode; }
	void set_depth(float p_depth);
	float get_depth() const { return depth; }
	void set_polygon(const Vector<Vector2> &p_polygon);
	Vector<Vector2> get_polygon() const { return polygon; }

	// Each part truncated toward zero; non-finite parts are refused.
	void _set_shape_range(const Vector2 &p_range);
	Vector2 _get_shape_range() const { return Vector2(shape_range_first, shape_range_last); }
	int get_collision_object_first_shape() const { return shape_range_first; }
	int get_collision_object_last_shape() const { return shape_range_last; }

	virtual AABB get_item_rect() const { return bounds; }

	CollisionPolygon() {}
};
