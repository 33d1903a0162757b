/*
 * Keeps a node's shape, trigger flag and transform in step with one entry of its parent's shape
 * list. In the editor a change goes through _update_body to the parent, whose rebuild comes back
 * to _add_to_collision_object, where the node appends its entry and notes the new index. At run
 * time only local transform changes are written, straight into the entry with the stored index.
 * That index is therefore the link the direct writes rely on.
 */
#include "scene/3d/body_shape.h"

#include "core/method_bind.h"
#include "core/object_type_db.h"
#include "scene/3d/collision_object.h"
#include "scene/3d/mesh_instance.h"
#include "scene/main/scene_main_loop.h"

CollisionShape::~CollisionShape() {
	if (shape.is_valid()) {
		// The shape was given a plain pointer to this node, which must not outlive it.
		shape->unregister_owner(this);
	}
}

CollisionObject *CollisionShape::_parent_object() const {
	Node *parent = get_parent();
	return parent ? parent->cast_to<CollisionObject>() : nullptr;
}

void CollisionShape::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_ENTER_TREE: {
			leaving_parent = false;
			// The mode is taken first because the next two steps depend on it: local transform
			// notices are wanted only outside the editor, and _check_listed returns early inside
			// it.
			editor_mode = get_tree()->is_editor_hint();
			set_notify_local_transform(!editor_mode);
			_check_listed();
			if (get_tree()->is_debugging_collisions_hint()) {
				_create_debug_shape();
			}
		} break;
		case NOTIFICATION_EXIT_TREE: {
			editor_mode = false;
			set_notify_local_transform(false);
			_free_debug_shape();
		} break;
		case NOTIFICATION_UNPARENTED: {
			// Set before the rebuild below, so that _add_to_collision_object returns early and
			// adds no entry for a departing node.
			leaving_parent = true;
			if (editor_mode && updating_body) {
				_update_body();
			}
		} break;
		case NOTIFICATION_PARENTED:
		case NOTIFICATION_TRANSFORM_CHANGED: {
			if (editor_mode && updating_body) {
				_update_body();
			}
		} break;
		case NOTIFICATION_LOCAL_TRANSFORM_CHANGED: {
			// In the editor the rebuild carries the transform, and an index of -1 means there is
			// no entry to write.
			if (editor_mode || update_shape_index < 0) {
				break;
			}
			if (CollisionObject *co = _parent_object()) {
				co->set_shape_transform(update_shape_index, get_transform());
			}
		} break;
	}
}

void CollisionShape::resource_changed(const Ref<Resource> &p_res) {
}

void CollisionShape::_add_to_collision_object(Object *p_obj) {
	if (leaving_parent) {
		return;
	}
	CollisionObject *co = p_obj ? p_obj->cast_to<CollisionObject>() : nullptr;
	CHECK_COND(!co);
	if (shape.is_null()) {
		// Without a shape no entry is appended, and -1 stops later writes from reaching another
		// child's entry.
		update_shape_index = -1;
		return;
	}
	// The count before appending is the index of the new entry. With two entries present it is 2;
	// the count then becomes 3, and the trigger flag goes to 3 - 1 = 2.
	update_shape_index = co->get_shape_count();
	co->add_shape(shape, get_transform());
	if (trigger) {
		co->set_shape_as_trigger(co->get_shape_count() - 1, true);
	}
}

void CollisionShape::set_shape(const Ref<Shape> &p_shape) {
	// The old shape is released and the new one registered around the assignment, so registrations
	// stay balanced even when the same shape is set again.
	if (shape.is_valid()) {
		shape->unregister_owner(this);
	}
	shape = p_shape;
	if (shape.is_valid()) {
		shape->register_owner(this);
	}
	update_gizmo();
	// With updating_body set, the whole list is rebuilt, and _update_body itself returns early
	// outside the editor. With it clear, the editor rewrites just this node's entry, and only if
	// it has one.
	if (updating_body) {
		_update_body();
	} else if (editor_mode && update_shape_index >= 0 && is_inside_tree()) {
		if (CollisionObject *co = _parent_object()) {
			co->set_shape(update_shape_index, shape);
		}
	}
	_check_listed();
}

void CollisionShape::_check_listed() {
	if (!is_inside_tree() || editor_mode || shape.is_null()) {
		return;
	}
	if (CollisionObject *co = _parent_object()) {
		co->_check_shape_child(this, update_shape_index, shape);
	}
}

// Follows the same two paths as set_shape, but a trigger change needs no call to _check_listed.
void CollisionShape::set_trigger(bool p_trigger) {
	trigger = p_trigger;
	update_gizmo();
	if (updating_body) {
		_update_body();
	} else if (editor_mode && update_shape_index >= 0 && is_inside_tree()) {
		if (CollisionObject *co = _parent_object()) {
			co->set_shape_as_trigger(update_shape_index, p_trigger);
		}
	}
}

void CollisionShape::_update_body() {
	// The tree test comes first because get_tree is used after it. The hint is read again as well,
	// since editor_mode only holds its value from when the node entered the tree.
	if (!is_inside_tree() || !editor_mode || !get_tree()->is_editor_hint()) {
		return;
	}
	if (CollisionObject *co = _parent_object()) {
		co->_update_shapes_from_children();
	}
}

void CollisionShape::make_convex_from_brothers() {
	Node *parent = get_parent();
	if (!parent) {
		return;
	}
	// set_shape may reach the parent's rebuild, which calls out to the
	// children: walk a snapshot of instance IDs.
	Vector<uint32_t> siblings;
	for (int i = 0; i < parent->get_child_count(); i++) {
		siblings.push_back(parent->get_child(i)->get_instance_ID());
	}
	// Taken before the loop, because set_shape may end up freeing this node and only locals can be
	// used after that.
	const uint32_t self = get_instance_ID();
	for (int i = 0; i < siblings.size(); i++) {
		// A sibling freed since the snapshot is no longer found by its ID and is passed over.
		Object *o = ObjectDB::get_instance(siblings[i]);
		MeshInstance *mi = o ? o->cast_to<MeshInstance>() : nullptr;
		if (!mi) {
			continue;
		}
		const Ref<Mesh> mesh = mi->get_mesh();
		if (mesh.is_valid()) {
			// Runs for each sibling with a mesh, in child order, each hull replacing the one
			// before.
			set_shape(mesh->create_convex_shape());
			if (!ObjectDB::get_instance(self)) {
				return;
			}
		}
	}
}

// The debug child has already left the tree when this node hears of its own
// exit, so a deferred deletion could not reach it: it is removed and freed at
// once, here and before a new one is made.
void CollisionShape::_free_debug_shape() {
	Object *o = debug_mesh_node ? ObjectDB::get_instance(debug_mesh_node) : nullptr;
	// Cleared before the checks, so each way out leaves no child recorded, even if a script has
	// already freed it.
	debug_mesh_node = 0;
	Node *debug = o ? o->cast_to<Node>() : nullptr;
	if (!debug) {
		return;
	}
	if (debug->get_parent()) {
		debug->get_parent()->remove_child(debug);
	}
	memdelete(debug);
}

void CollisionShape::_create_debug_shape() {
	// Makes repeated calls safe to count on for a single child, and leaves none when there is no
	// shape.
	_free_debug_shape();
	if (shape.is_null()) {
		return;
	}
	MeshInstance *mi = memnew(MeshInstance);
	mi->set_mesh(shape->get_debug_mesh());
	add_child(mi);
	debug_mesh_node = mi->get_instance_ID();
}

void CollisionShape::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("resource_changed"), &CollisionShape::resource_changed);
	ObjectTypeDB::bind_method(_MD("set_shape", "shape"), &CollisionShape::set_shape);
	ObjectTypeDB::bind_method(_MD("get_shape"), &CollisionShape::get_shape);
	ObjectTypeDB::bind_method(_MD("_add_to_collision_object"), &CollisionShape::_add_to_collision_object);
	ObjectTypeDB::bind_method(_MD("set_trigger", "enable"), &CollisionShape::set_trigger);
	ObjectTypeDB::bind_method(_MD("is_trigger"), &CollisionShape::is_trigger);
	ObjectTypeDB::bind_method(_MD("make_convex_from_brothers"), &CollisionShape::make_convex_from_brothers);
	ObjectTypeDB::set_method_flags(get_type_static(), "make_convex_from_brothers", METHOD_FLAGS_DEFAULT | METHOD_FLAG_EDIT_ACTION);
	ObjectTypeDB::bind_method(_MD("_set_update_shape_index", "index"), &CollisionShape::_set_update_shape_index);
	ObjectTypeDB::bind_method(_MD("_get_update_shape_index"), &CollisionShape::_get_update_shape_index);
	ObjectTypeDB::bind_method(_MD("get_collision_object_shape_index"), &CollisionShape::get_collision_object_shape_index);

	const StringName cls = get_type_static();
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::OBJECT, "shape", PROPERTY_HINT_RESOURCE_TYPE, "Shape"), "set_shape", "get_shape");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::BOOL, "trigger"), "set_trigger", "is_trigger");
	// Saved with the scene but not flagged for the editor. At run time the node adds no entry
	// itself, so this stored index is what ties it to the parent's restored list.
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::INT, "_update_shape_index", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_STORAGE | PROPERTY_USAGE_NETWORK), "_set_update_shape_index", "_get_update_shape_index");
}
