#pragma once

// RayCast: while enabled and in the tree, casts one ray per fixed step from
// the node's global origin to `cast_to` (local coordinates, carried by the
// global transform) through the direct state of its world's space, and
// keeps the nearest body hit; areas are never hit, bodies on every layer
// are. A miss, or a step in which the cast could not run, clears only
// `has_hit`: the other hit fields keep the last hit. The object hit is kept
// by instance ID, so one freed since reads as null.

#include "core/set.h"
#include "scene/3d/spatial.h"

class RayCast : public Spatial {
	OV_CLASS(RayCast, Spatial);

	bool enabled = false;
	bool has_hit = false;
	uint32_t collider_id = 0; // 0: nothing hit yet
	int hit_shape = 0;
	Vector3 hit_point; // global
	Vector3 hit_normal; // global
	Vector3 cast_to = Vector3(0, -1, 0);
	Set<RID> exceptions; // ordered by the RID's id

protected:
	void _notification(int p_what);
	static void _bind_methods();

public:
	void set_enabled(bool p_enabled);
	bool is_enabled() const { return enabled; }
	// Non-finite points are refused.
	void set_cast_to(const Vector3 &p_point);
	Vector3 get_cast_to() const { return cast_to; }

	bool is_colliding() const { return has_hit; }
	Object *get_collider() const;
	int get_collider_shape() const { return hit_shape; }
	Vector3 get_collision_point() const { return hit_point; }
	Vector3 get_collision_normal() const { return hit_normal; }

	void add_exception_rid(const RID &p_rid) { exceptions.insert(p_rid); }
	// A collision object's RID; other objects are ignored.
	void add_exception(const Object *p_object);
	void remove_exception_rid(const RID &p_rid) { exceptions.erase(p_rid); }
	void remove_exception(const Object *p_object);
	void clear_exceptions() { exceptions.clear(); }
};
