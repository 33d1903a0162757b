#pragma once

// CollisionShape2D: one shape of its parent collision object, placed at the
// node's own transform. Two modes, chosen each time the node enters the
// tree:
// - rebuild (editor hint on): every change makes the parent rebuild its
//   whole shape list from its children;
// - forward (the normal run-time case): the parent's list already holds the
//   shape, restored from its stored shape properties, and the node sends
//   its changes to its one entry, `update_shape_index`.
// In both modes a change of the shape resource itself, and the node's
// removal from its parent, rebuild the parent's list.

#include "scene/2d/node_2d.h"
#include "scene/resources/shape_2d.h"

class CollisionShape2D : public Node2D {
	OV_CLASS(CollisionShape2D, Node2D);

	Ref<Shape2D> shape;
	Rect2 rect = Rect2(-Point2(10, 10), Size2(20, 20));
	bool trigger = false;
	bool unparenting = false; // so that the node does not add itself while its parent rebuilds on its removal
	bool can_update_body = false; // rebuild mode
	int update_shape_index = -1; // the entry in the parent's list; -1: none

	void _update_parent();

protected:
	void _notification(int p_what);
	static void _bind_methods();

public:
	void _shape_changed();
	void _add_to_collision_object(Object *p_obj);

	void set_shape(const Ref<Shape2D> &p_shape);
	Ref<Shape2D> get_shape() const { return shape; }
	void set_trigger(bool p_trigger);
	bool is_trigger() const { return trigger; }
	void _set_update_shape_index(int p_index) { update_shape_index = p_index; }
	int _get_update_shape_index() const { return update_shape_index; }
	int get_collision_object_shape_index() const { return update_shape_index; }

	Rect2 get_item_rect() const override { return rect; }

	CollisionShape2D();
};
