#pragma once

// RayCast2D: while enabled and in the tree, casts one ray per fixed step
// from the node's global origin to `cast_to` (local coordinates, carried by
// the global transform) and keeps the nearest body hit. A miss clears only
// `collided`: the other hit fields keep the last hit.

#include "core/set.h"
#include "scene/2d/node_2d.h"

class RayCast2D : public Node2D {
	OV_CLASS(RayCast2D, Node2D);

	bool enabled = false;
	bool collided = false;
	uint32_t against = 0; // instance ID of the last hit
	int against_shape = 0;
	Vector2 collision_point; // global
	Vector2 collision_normal;
	Set<RID> exclude; // ordered by RID id
	uint32_t layer_mask = 1;
	Vector2 cast_to = Vector2(0, 50);

	void _cast();

protected:
	void _notification(int p_what);
	static void _bind_methods();

public:
	void set_enabled(bool p_enabled);
	bool is_enabled() const { return enabled; }
	// Non-finite points are refused.
	void set_cast_to(const Vector2 &p_point);
	Vector2 get_cast_to() const { return cast_to; }
	void set_layer_mask(uint32_t p_mask) { layer_mask = p_mask; }
	uint32_t get_layer_mask() const { return layer_mask; }

	bool is_colliding() const { return collided; }
	Object *get_collider() const;
	int get_collider_shape() const { return against_shape; }
	Vector2 get_collision_point() const { return collision_point; }
	Vector2 get_collision_normal() const { return collision_normal; }

	void add_exception_rid(const RID &p_rid) { exclude.insert(p_rid); }
	void add_exception(const Object *p_object);
	void remove_exception_rid(const RID &p_rid) { exclude.erase(p_rid); }
	void remove_exception(const Object *p_object);
	void clear_exceptions() { exclude.clear(); }
};
