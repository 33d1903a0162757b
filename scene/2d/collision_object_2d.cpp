/*
 * Mirrors one node into one physics server object, choosing the area or the body call by a flag
 * set at construction. Adding or editing a shape changes the local list and the server in the same
 * call, while removing and clearing change the list first and then rebuild the server's list from
 * it. Tree, transform and visibility notifications drive the space, the transform and the picking
 * state. Child nodes can supply the shapes: a rebuild empties the list and calls
 * "_add_to_collision_object" on the children in order, so shape indices follow child order.
 */
#include "scene/2d/collision_object_2d.h"

#include "core/object_type_db.h"
#include "core/script_language.h"
#include "scene/scene_string_names.h"

CollisionObject2D::CollisionObject2D(RID p_rid, bool p_area) :
		area(p_area),
		rid(p_rid) {
	Physics2DServer *ps = Physics2DServer::get_singleton();
	if (area) {
		// The server gets an instance ID, not a pointer, so a lookup through ObjectDB can tell
		// when the node is gone.
		ps->area_attach_object_instance_ID(rid, get_instance_ID());
	} else {
		ps->body_attach_object_instance_ID(rid, get_instance_ID());
	}
}

CollisionObject2D::~CollisionObject2D() {
	// A subclass must not free the RID it passed in, or it would be freed twice.
	Physics2DServer::get_singleton()->free(rid);
}

void CollisionObject2D::_update_transform() {
	Physics2DServer *ps = Physics2DServer::get_singleton();
	const Matrix32 xform = get_global_transform();
	if (area) {
		ps->area_set_transform(rid, xform);
	} else {
		ps->body_set_state(rid, Physics2DServer::BODY_STATE_TRANSFORM, xform);
	}
}

void CollisionObject2D::_notification(int p_what) {
	Physics2DServer *ps = Physics2DServer::get_singleton();
	switch (p_what) {
		case NOTIFICATION_ENTER_TREE: {
			// The transform goes first, so the object already stands at its global position when
			// it joins the space.
			_update_transform();
			Ref<World2D> world = get_world_2d();
			// With no world the space is an empty RID, the same value that NOTIFICATION_EXIT_TREE
			// sends to take the object out of its space.
			const RID space = world.is_valid() ? world->get_space() : RID();
			if (area) {
				ps->area_set_space(rid, space);
			} else {
				ps->body_set_space(rid, space);
			}
			// _update_pickable does nothing outside the tree, so a set_pickable made before
			// entering reaches the server here.
			_update_pickable();
		} break;
		case NOTIFICATION_EXIT_TREE: {
			if (area) {
				ps->area_set_space(rid, RID());
			} else {
				ps->body_set_space(rid, RID());
			}
		} break;
		case NOTIFICATION_TRANSFORM_CHANGED: {
			_update_transform();
		} break;
		case NOTIFICATION_VISIBILITY_CHANGED: {
			_update_pickable();
		} break;
		case NOTIFICATION_PREDELETE: {
			// Runs before the node leaves its parent and deletes its
			// children; a refused free leaves it in its parent, where the
			// flag does nothing.
			freeing = true;
		} break;
		case NOTIFICATION_PARENTED: {
			// Clears a flag left by a refused free, so that after this parenting the node can
			// rebuild its shapes even at a time when it has no parent.
			freeing = false;
		} break;
	}
}

// Dereferences the shape, so it must not be null; add_shape and set_shape keep null out of the
// list. The trigger mark is not sent here and has to be set by index afterwards.
void CollisionObject2D::_server_add_shape(const ShapeData &p_data) {
	if (area) {
		Physics2DServer::get_singleton()->area_add_shape(rid, p_data.shape->get_rid(), p_data.transform);
	} else {
		Physics2DServer::get_singleton()->body_add_shape(rid, p_data.shape->get_rid(), p_data.transform);
	}
}

void CollisionObject2D::_server_clear_shapes() {
	if (area) {
		Physics2DServer::get_singleton()->area_clear_shapes(rid);
	} else {
		Physics2DServer::get_singleton()->body_clear_shapes(rid);
	}
}

// Replaces the server's shapes with the local list. They are added in list order after a clear,
// which makes index i mean the same shape on both sides again.
void CollisionObject2D::_update_shapes() {
	if (!rid.is_valid()) {
		return;
	}
	_server_clear_shapes();
	for (int i = 0; i < shapes.size(); i++) {
		_server_add_shape(shapes[i]);
		// The add above carries no trigger mark, so a body's marks are set again here, once index
		// i exists on the server.
		if (!area && shapes[i].trigger) {
			Physics2DServer::get_singleton()->body_set_shape_as_trigger(rid, i, true);
		}
	}
}

// Drops all current shapes, including those added directly through add_shape, then lets the
// children append theirs through the dynamic call. Children without shapes to offer leave the list
// as it is.
void CollisionObject2D::_update_shapes_from_children() {
	if (freeing && !get_parent()) {
		return;
	}
	clear_shapes();
	// A child may free itself or its siblings from its method: walk a
	// snapshot of instance IDs.
	Vector<uint32_t> children;
	for (int i = 0; i < get_child_count(); i++) {
		children.push_back(get_child(i)->get_instance_ID());
	}
	// A child's method may free this node too. The ID is kept in a local and looked up after each
	// call, so the loop stops before it touches a member of a deleted object.
	const uint32_t self = get_instance_ID();
	for (int i = 0; i < children.size(); i++) {
		// A child freed by an earlier call in this loop looks up as null and is skipped.
		Object *child = ObjectDB::get_instance(children[i]);
		if (child) {
			child->call("_add_to_collision_object", this);
		}
		if (!ObjectDB::get_instance(self)) {
			return;
		}
	}
}

// The server receives the stored setting combined with visibility: a pickable node that is hidden
// sends false, and showing it sends true through NOTIFICATION_VISIBILITY_CHANGED, without changing
// `pickable` itself.
void CollisionObject2D::_update_pickable() {
	if (!is_inside_tree()) {
		return;
	}
	const bool value = pickable && is_visible();
	if (area) {
		Physics2DServer::get_singleton()->area_set_pickable(rid, value);
	} else {
		Physics2DServer::get_singleton()->body_set_pickable(rid, value);
	}
}

void CollisionObject2D::set_pickable(bool p_enabled) {
	if (pickable == p_enabled) {
		return;
	}
	pickable = p_enabled;
	_update_pickable();
}

void CollisionObject2D::_input_event(Node *p_viewport, const InputEvent &p_input_event, int p_shape) {
	if (get_script_instance()) {
		get_script_instance()->call(SceneStringNames::get_singleton()->_input_event, p_viewport, p_input_event, p_shape);
	}
	emit_signal(SceneStringNames::get_singleton()->input_event, p_viewport, p_input_event, p_shape);
}

void CollisionObject2D::_mouse_enter() {
	if (get_script_instance()) {
		get_script_instance()->call(SceneStringNames::get_singleton()->_mouse_enter);
	}
	emit_signal(SceneStringNames::get_singleton()->mouse_enter);
}

void CollisionObject2D::_mouse_exit() {
	if (get_script_instance()) {
		get_script_instance()->call(SceneStringNames::get_singleton()->_mouse_exit);
	}
	emit_signal(SceneStringNames::get_singleton()->mouse_exit);
}

void CollisionObject2D::add_shape(const Ref<Shape2D> &p_shape, const Matrix32 &p_transform) {
	// A null shape is refused before either list changes. On success both lists append, so the new
	// shape's index is the count before the call.
	CHECK_COND(p_shape.is_null());
	ShapeData sd;
	sd.shape = p_shape;
	sd.transform = p_transform;
	_server_add_shape(sd);
	shapes.push_back(sd);
}

// Swaps only the shape resource; the entry keeps its index, and its stored transform and trigger
// mark stay as they were.
void CollisionObject2D::set_shape(int p_shape_idx, const Ref<Shape2D> &p_shape) {
	CHECK_INDEX(p_shape_idx, shapes.size());
	CHECK_COND(p_shape.is_null());
	shapes[p_shape_idx].shape = p_shape;
	if (area) {
		Physics2DServer::get_singleton()->area_set_shape(rid, p_shape_idx, p_shape->get_rid());
	} else {
		Physics2DServer::get_singleton()->body_set_shape(rid, p_shape_idx, p_shape->get_rid());
	}
}

void CollisionObject2D::set_shape_transform(int p_shape_idx, const Matrix32 &p_transform) {
	CHECK_INDEX(p_shape_idx, shapes.size());
	shapes[p_shape_idx].transform = p_transform;
	if (area) {
		Physics2DServer::get_singleton()->area_set_shape_transform(rid, p_shape_idx, p_transform);
	} else {
		Physics2DServer::get_singleton()->body_set_shape_transform(rid, p_shape_idx, p_transform);
	}
}

void CollisionObject2D::set_shape_as_trigger(int p_shape_idx, bool p_trigger) {
	CHECK_INDEX(p_shape_idx, shapes.size());
	shapes[p_shape_idx].trigger = p_trigger;
	if (!area && rid.is_valid()) {
		Physics2DServer::get_singleton()->body_set_shape_as_trigger(rid, p_shape_idx, p_trigger);
	}
}

// The three getters read the local list and do not ask the server. An index out of range yields a
// null Ref, a Matrix32() or false.
Ref<Shape2D> CollisionObject2D::get_shape(int p_shape_idx) const {
	CHECK_INDEX_V(p_shape_idx, shapes.size(), Ref<Shape2D>());
	return shapes[p_shape_idx].shape;
}

Matrix32 CollisionObject2D::get_shape_transform(int p_shape_idx) const {
	CHECK_INDEX_V(p_shape_idx, shapes.size(), Matrix32());
	return shapes[p_shape_idx].transform;
}

bool CollisionObject2D::is_shape_set_as_trigger(int p_shape_idx) const {
	CHECK_INDEX_V(p_shape_idx, shapes.size(), false);
	return shapes[p_shape_idx].trigger;
}

// The server's list is rebuilt whole. With shapes A, B, C, remove_shape(1) leaves A, C, and the
// rebuild gives C index 1 on both sides, with its trigger mark. Indices held elsewhere above the
// removed one are then out of date.
void CollisionObject2D::remove_shape(int p_shape_idx) {
	CHECK_INDEX(p_shape_idx, shapes.size());
	shapes.remove(p_shape_idx);
	_update_shapes();
}

void CollisionObject2D::clear_shapes() {
	shapes.clear();
	_update_shapes();
}

// "shapes/<index>/<field>": every name under "shapes/" is claimed, whatever
// follows.
bool CollisionObject2D::_set(const StringName &p_name, const Variant &p_value) {
	const String name = p_name;
	if (!name.begins_with("shapes/")) {
		return false;
	}
	const int idx = name.get_slice("/", 1).to_int();
	const String what = name.get_slice("/", 2);
	if (what == "shape") {
		const Ref<Shape2D> shape = p_value;
		// An index at or past the end appends, whatever its number: with two shapes,
		// "shapes/5/shape" creates index 2. This lets a scene rebuild the list from nothing. A
		// negative index goes to set_shape and fails its index check.
		if (idx < shapes.size()) {
			set_shape(idx, shape);
		} else {
			add_shape(shape);
		}
	} else if (what == "transform") {
		// Unlike "shape", this field and "trigger" create no entry, so the shape of the same index
		// must have been set before them.
		set_shape_transform(idx, p_value);
	} else if (what == "trigger") {
		set_shape_as_trigger(idx, p_value);
	}
	return true;
}

bool CollisionObject2D::_get(const StringName &p_name, Variant &r_ret) const {
	const String name = p_name;
	if (!name.begins_with("shapes/")) {
		return false;
	}
	const int idx = name.get_slice("/", 1).to_int();
	const String what = name.get_slice("/", 2);
	if (what == "shape") {
		r_ret = get_shape(idx);
	} else if (what == "transform") {
		r_ret = get_shape_transform(idx);
	} else if (what == "trigger") {
		r_ret = is_shape_set_as_trigger(idx);
	}
	// As in _set, an unknown field under "shapes/" is still claimed; r_ret then keeps the value it
	// came with.
	return true;
}

void CollisionObject2D::_get_property_list(List<PropertyInfo> *p_list) const {
	// Stored even on the root of an instanced scene, not edited.
	const uint32_t usage = PROPERTY_USAGE_STORAGE | PROPERTY_USAGE_NETWORK | PROPERTY_USAGE_NO_INSTANCE_STATE;
	for (int i = 0; i < shapes.size(); i++) {
		const String path = "shapes/" + itos(i) + "/";
		// Keep "shape" first in each group and the indices ascending: restored in this order, each
		// "shape" appends the entry that the "transform" and "trigger" after it address.
		p_list->push_back(PropertyInfo(Variant::OBJECT, path + "shape", PROPERTY_HINT_RESOURCE_TYPE, "Shape2D", usage));
		p_list->push_back(PropertyInfo(Variant::MATRIX32, path + "transform", PROPERTY_HINT_NONE, "", usage));
		p_list->push_back(PropertyInfo(Variant::BOOL, path + "trigger", PROPERTY_HINT_NONE, "", usage));
	}
}

void CollisionObject2D::_bind_methods() {
	// The default transform is repeated here because a method pointer does not carry C++ default
	// arguments.
	ObjectTypeDB::bind_method(_MD("add_shape", "shape:Shape2D", "transform"), &CollisionObject2D::add_shape, DEFVAL(Matrix32()));
	ObjectTypeDB::bind_method(_MD("get_shape_count"), &CollisionObject2D::get_shape_count);
	ObjectTypeDB::bind_method(_MD("set_shape", "shape_idx", "shape:Shape"), &CollisionObject2D::set_shape);
	ObjectTypeDB::bind_method(_MD("set_shape_transform", "shape_idx", "transform"), &CollisionObject2D::set_shape_transform);
	ObjectTypeDB::bind_method(_MD("set_shape_as_trigger", "shape_idx", "enable"), &CollisionObject2D::set_shape_as_trigger);
	ObjectTypeDB::bind_method(_MD("get_shape:Shape2D", "shape_idx"), &CollisionObject2D::get_shape);
	ObjectTypeDB::bind_method(_MD("get_shape_transform", "shape_idx"), &CollisionObject2D::get_shape_transform);
	ObjectTypeDB::bind_method(_MD("is_shape_set_as_trigger", "shape_idx"), &CollisionObject2D::is_shape_set_as_trigger);
	ObjectTypeDB::bind_method(_MD("remove_shape", "shape_idx"), &CollisionObject2D::remove_shape);
	ObjectTypeDB::bind_method(_MD("clear_shapes"), &CollisionObject2D::clear_shapes);
	ObjectTypeDB::bind_method(_MD("get_rid"), &CollisionObject2D::get_rid);
	ObjectTypeDB::bind_method(_MD("set_pickable", "enabled"), &CollisionObject2D::set_pickable);
	ObjectTypeDB::bind_method(_MD("is_pickable"), &CollisionObject2D::is_pickable);

	// The arguments must keep the order in which _input_event emits them: viewport, event, shape
	// index.
	ObjectTypeDB::add_signal(get_type_static(), MethodInfo("input_event", PropertyInfo(Variant::OBJECT, "viewport"), PropertyInfo(Variant::INPUT_EVENT, "event"), PropertyInfo(Variant::INT, "shape_idx")));
	ObjectTypeDB::add_signal(get_type_static(), MethodInfo("mouse_enter"));
	ObjectTypeDB::add_signal(get_type_static(), MethodInfo("mouse_exit"));

	ObjectTypeDB::add_property(get_type_static(), PropertyInfo(Variant::BOOL, "input/pickable"), "set_pickable", "is_pickable");
}
