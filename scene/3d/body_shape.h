#pragma once

// CollisionShape: one shape of its parent collision object, placed at the
// node's own local transform, linked to one entry of the parent's shape
// list (`update_shape_index`, -1 for none; stored as "_update_shape_index").
// Two modes, chosen each time the node enters the tree from the tree's
// editor hint:
// - forward (the normal run-time case): the parent's list, restored from
//   the parent's own stored properties, is the truth. A change of the
//   node's local transform is written into its entry; a change of its shape
//   or trigger flag stays with the node.
// - rebuild (editor hint on): while `updating_body` is set, every change of
//   shape, trigger or transform makes the parent rebuild its whole list from
//   its children, each collision-shape child appending its own entry.
//
// With the tree's debug-collisions hint on, the node shows its shape through
// a MeshInstance child that it makes on entering the tree and frees on
// leaving it, so each stay in the tree has exactly one.

#include "scene/3d/spatial.h"
#include "scene/resources/shape.h"

class CollisionObject;

class CollisionShape : public Spatial {
	OV_CLASS(CollisionShape, Spatial);

	Ref<Shape> shape;
	// The debug child, by instance ID (0 for none): a script may free it
	// behind this node's back.
	uint32_t debug_mesh_node = 0;
	bool updating_body = true;
	bool leaving_parent = false; // set on unparenting: the parent's rebuild must not find this node
	bool trigger = false;
	bool editor_mode = false; // the editor hint taken on entering the tree
	int update_shape_index = -1;

	void _free_debug_shape();
	// The parent as a collision object, or null.
	CollisionObject *_parent_object() const;
	// Warns the parent collision object when the shape is not tied to its
	// list (outside an editor the node adds no shape).
	void _check_listed();

protected:
	void _notification(int p_what);
	static void _bind_methods();

public:
	void resource_changed(const Ref<Resource> &p_res);

	void set_shape(const Ref<Shape> &p_shape);
	Ref<Shape> get_shape() const { return shape; }
	void set_trigger(bool p_trigger);
	bool is_trigger() const { return trigger; }

	void set_updating_body(bool p_update) { updating_body = p_update; }
	bool is_updating_body() const { return updating_body; }

	void _add_to_collision_object(Object *p_obj);
	void _update_body();
	void _create_debug_shape();
	// The convex hull of the last MeshInstance sibling with a mesh becomes the
	// shape; without one the shape stays.
	void make_convex_from_brothers();

	void _set_update_shape_index(int p_index) { update_shape_index = p_index; }
	int _get_update_shape_index() const { return update_shape_index; }
	int get_collision_object_shape_index() const { return update_shape_index; }

	CollisionShape() {}
	~CollisionShape();
};
