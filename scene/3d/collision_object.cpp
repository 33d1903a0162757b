/*
 * Mirrors a list of shapes, a transform and a pickable flag onto one physics server object, an
 * area or a body as chosen at construction. Changing a shape or its transform rebuilds the
 * server's shapes from the list, while a trigger flag is sent on its own. Entries without a shape
 * stay in the list but are not sent, so positions in the list and in the server can differ, and
 * two methods translate between them. World notifications set the space and transform, and pointer
 * events go to the script and then out as signals.
 */
#include "scene/3d/collision_object.h"

#include "core/method_bind.h"
#include "core/object_type_db.h"
#include "core/script_language.h"
#include "scene/scene_string_names.h"
#include "servers/physics_server.h"

// Takes over p_rid, which the destructor frees. p_area must match the kind of server object behind
// it, since it selects the area or body calls from here on. The attached instance ID leads from
// the server object back to this node.
CollisionObject::CollisionObject(RID p_rid, bool p_area) :
		area(p_area),
		rid(p_rid) {
	PhysicsServer *ps = PhysicsServer::get_singleton();
	if (area) {
		ps->area_attach_object_instance_ID(rid, get_instance_ID());
	} else {
		ps->body_attach_object_instance_ID(rid, get_instance_ID());
	}
}

CollisionObject::CollisionObject() {
}

CollisionObject::~CollisionObject() {
	// A default-made object has nothing to free; the server would only
	// complain about the empty handle.
	if (rid.is_valid()) {
		PhysicsServer::get_singleton()->free(rid);
	}
}

void CollisionObject::_update_transform() {
	PhysicsServer *ps = PhysicsServer::get_singleton();
	const Transform xform = get_global_transform();
	if (area) {
		ps->area_set_transform(rid, xform);
	} else {
		ps->body_set_state(rid, PhysicsServer::BODY_STATE_TRANSFORM, xform);
	}
}

void CollisionObject::_set_space(RID p_space) {
	if (area) {
		PhysicsServer::get_singleton()->area_set_space(rid, p_space);
	} else {
		PhysicsServer::get_singleton()->body_set_space(rid, p_space);
	}
}

void CollisionObject::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_ENTER_WORLD: {
			// The transform goes out before the space, so the object does not turn up in the new
			// space at its former place.
			_update_transform();
			const Ref<World> world = get_world();
			_set_space(world.is_valid() ? world->get_space() : RID());
			_update_pickable();
		} break;
		case NOTIFICATION_TRANSFORM_CHANGED: {
			_update_transform();
		} break;
		case NOTIFICATION_EXIT_WORLD: {
			// An empty RID takes the object out of its space. The server object itself stays,
			// ready for the next world.
			_set_space(RID());
		} break;
		case NOTIFICATION_VISIBILITY_CHANGED: {
			_update_pickable();
		} break;
	}
}

void CollisionObject::_check_shape_child(const Node *p_child, int p_index, const Ref<Shape> &p_shape) {
	// Warns at most once per object, however many children are affected. An index inside the list
	// is taken as proof that the child's shape is present.
	if (shape_child_reported || (p_index >= 0 && p_index < shapes.size())) {
		return;
	}
	// A child without a usable index is still in order if its shape resource is in the list. An
	// empty shape matches nothing and leads to the warning.
	for (int i = 0; p_shape.is_valid() && i < shapes.size(); i++) {
		if (shapes[i].shape == p_shape) {
			return;
		}
	}
	shape_child_reported = true;
	const String text = String(area ? "Area" : "Body") + " '" + String(get_path()) + "' has a " + p_child->get_type() + " child ('" + String(p_child->get_name()) +
	                    "') whose shape is not on it: such children add no shape at run time; the shapes must be listed on the " + (area ? "area" : "body") + " itself.";
	PRINT_WARNING(text.utf8().get_data());
}

int CollisionObject::get_server_shape_index(int p_shape_idx) const {
	CHECK_INDEX_V(p_shape_idx, shapes.size(), -1);
	if (shapes[p_shape_idx].shape.is_null()) {
		return -1;
	}
	// Counts the filled entries before this one, which is the order _update_shapes adds them in.
	// For a list of A, empty, B, index 2 gives 1, and index 1 gives -1 because the server has no
	// such shape.
	int index = 0;
	for (int i = 0; i < p_shape_idx; i++) {
		if (shapes[i].shape.is_valid()) {
			index++;
		}
	}
	return index;
}

int CollisionObject::get_list_shape_index(int p_server_idx) const {
	if (p_server_idx < 0) {
		return -1;
	}
	// The reverse walk of get_server_shape_index. For a list of A, empty, B, server index 1 gives
	// 2, and server index 2 runs off the end and gives -1.
	int index = 0;
	for (int i = 0; i < shapes.size(); i++) {
		if (shapes[i].shape.is_null()) {
			continue;
		}
		if (index == p_server_idx) {
			return i;
		}
		index++;
	}
	return -1;
}

// Clears the server's shapes and adds them again in list order, so the server's indices stay in
// step with the two translating methods. Without a server object the list is still kept, but
// nothing is sent.
void CollisionObject::_update_shapes() {
	if (!rid.is_valid()) {
		return;
	}
	PhysicsServer *ps = PhysicsServer::get_singleton();
	if (area) {
		ps->area_clear_shapes(rid);
	} else {
		ps->body_clear_shapes(rid);
	}
	// Counts the shapes really added, because the trigger call expects the server's index. With an
	// empty entry first and a trigger second, the flag goes to server index 0, not 1.
	int server_index = 0;
	for (int i = 0; i < shapes.size(); i++) {
		const ShapeData &sd = shapes[i];
		if (sd.shape.is_null()) {
			continue;
		}
		if (area) {
			ps->area_add_shape(rid, sd.shape->get_rid(), sd.transform);
		} else {
			ps->body_add_shape(rid, sd.shape->get_rid(), sd.transform);
			if (sd.trigger) {
				ps->body_set_shape_as_trigger(rid, server_index, true);
			}
		}
		server_index++;
	}
}

void CollisionObject::_update_shapes_from_children() {
	// Starts from an empty list, since the children are asked to add their shapes again and would
	// otherwise double them.
	clear_shapes();
	// A child may free itself, its siblings or this object from its method:
	// walk a snapshot of instance IDs.
	Vector<uint32_t> children;
	for (int i = 0; i < get_child_count(); i++) {
		children.push_back(get_child(i)->get_instance_ID());
	}
	// Taken before the loop, because the object may no longer exist when the ID is needed.
	const uint32_t self = get_instance_ID();
	for (int i = 0; i < children.size(); i++) {
		Object *child = ObjectDB::get_instance(children[i]);
		if (child) {
			child->call("_add_to_collision_object", this);
		}
		// If a child freed this object, no member may be touched any more, so the method leaves
		// without further work.
		if (!ObjectDB::get_instance(self)) {
			return;
		}
	}
}

// An object can be picked when its own flag is set and it is visible. Outside the tree nothing is
// sent; entering a world calls this again and sends the flag stored meanwhile.
void CollisionObject::_update_pickable() {
	if (!is_inside_tree()) {
		return;
	}
	const bool pickable = ray_pickable && is_visible();
	if (area) {
		PhysicsServer::get_singleton()->area_set_ray_pickable(rid, pickable);
	} else {
		PhysicsServer::get_singleton()->body_set_ray_pickable(rid, pickable);
	}
}

void CollisionObject::set_ray_pickable(bool p_ray_pickable) {
	ray_pickable = p_ray_pickable;
	_update_pickable();
}

void CollisionObject::_input_event(Node *p_camera, const InputEvent &p_input_event, const Vector3 &p_pos, const Vector3 &p_normal, int p_shape) {
	if (get_script_instance()) {
		// The script call takes pointers to its arguments, so each value needs a named Variant
		// that lives until the call returns.
		const Variant camera = p_camera, ev = p_input_event, pos = p_pos, normal = p_normal, shape = p_shape;
		const Variant *args[5] = { &camera, &ev, &pos, &normal, &shape };
		Variant::CallError ce;
		get_script_instance()->call(SceneStringNames::get_singleton()->_input_event, args, 5, ce);
	}
	// Emitted whether or not there is a script, and after the script has had the event.
	emit_signal(SceneStringNames::get_singleton()->input_event, p_camera, p_input_event, p_pos, p_normal, p_shape);
}

void CollisionObject::_mouse_enter() {
	if (get_script_instance()) {
		get_script_instance()->call(SceneStringNames::get_singleton()->_mouse_enter);
	}
	emit_signal(SceneStringNames::get_singleton()->mouse_enter);
}

void CollisionObject::_mouse_exit() {
	if (get_script_instance()) {
		get_script_instance()->call(SceneStringNames::get_singleton()->_mouse_exit);
	}
	emit_signal(SceneStringNames::get_singleton()->mouse_exit);
}

// An empty shape is accepted: it holds a place in the list, with its transform, until set_shape
// fills it.
void CollisionObject::add_shape(const Ref<Shape> &p_shape, const Transform &p_transform) {
	ShapeData sd;
	sd.shape = p_shape;
	sd.transform = p_transform;
	shapes.push_back(sd);
	_update_shapes();
}

void CollisionObject::set_shape(int p_shape_idx, const Ref<Shape> &p_shape) {
	CHECK_INDEX(p_shape_idx, shapes.size());
	shapes[p_shape_idx].shape = p_shape;
	_update_shapes();
}

void CollisionObject::set_shape_transform(int p_shape_idx, const Transform &p_transform) {
	CHECK_INDEX(p_shape_idx, shapes.size());
	shapes[p_shape_idx].transform = p_transform;
	_update_shapes();
}

void CollisionObject::set_shape_as_trigger(int p_shape_idx, bool p_trigger) {
	CHECK_INDEX(p_shape_idx, shapes.size());
	// Stored before the early return, so an area or an object without a server handle still
	// remembers the flag and answers it in is_shape_set_as_trigger.
	shapes[p_shape_idx].trigger = p_trigger;
	if (area || !rid.is_valid()) {
		return;
	}
	// An entry without a shape is not in the server; its flag goes with the
	// shape once it has one.
	const int server_index = get_server_shape_index(p_shape_idx);
	if (server_index >= 0) {
		PhysicsServer::get_singleton()->body_set_shape_as_trigger(rid, server_index, p_trigger);
	}
}

// An index outside the list answers an empty reference, the same as an entry without a shape;
// compare with get_shape_count to tell them apart.
Ref<Shape> CollisionObject::get_shape(int p_shape_idx) const {
	CHECK_INDEX_V(p_shape_idx, shapes.size(), Ref<Shape>());
	return shapes[p_shape_idx].shape;
}

Transform CollisionObject::get_shape_transform(int p_shape_idx) const {
	CHECK_INDEX_V(p_shape_idx, shapes.size(), Transform());
	return shapes[p_shape_idx].transform;
}

bool CollisionObject::is_shape_set_as_trigger(int p_shape_idx) const {
	CHECK_INDEX_V(p_shape_idx, shapes.size(), false);
	return shapes[p_shape_idx].trigger;
}

void CollisionObject::remove_shape(int p_shape_idx) {
	CHECK_INDEX(p_shape_idx, shapes.size());
	// Later entries move down by one, so an index held for any of them has to be lowered too.
	shapes.remove(p_shape_idx);
	_update_shapes();
}

void CollisionObject::clear_shapes() {
	shapes.clear();
	_update_shapes();
}

// The entry index of "shapes/<i>/<field>"; false, with an error, when the
// middle part is not a decimal integer (the name is still claimed).
static bool collision_object_entry_index(const String &p_name, int &r_idx) {
	const String index = p_name.get_slice("/", 1);
	CHECK_COND_V(!index.is_valid_integer(), false);
	// The range is not checked here; the setter or getter that receives the index does that.
	r_idx = index.to_int();
	return true;
}

bool CollisionObject::_set(const StringName &p_name, const Variant &p_value) {
	const String name = p_name;
	if (name == "shape_count") {
		const int count = p_value;
		// A count above the limit is reported and leaves the list at its old length, so a bad
		// stored number cannot ask for a huge allocation.
		if (count > MAX_STORED_SHAPES) {
			_err_print_error(__FUNCTION__, __FILE__, __LINE__, "Condition ' count>MAX_STORED_SHAPES ' is true.");
		} else {
			shapes.resize(count); // refuses a negative count itself
		}
		_update_shapes();
		return true;
	}
	if (!name.begins_with("shapes/")) {
		return false;
	}
	const String what = name.get_slice("/", 2);
	// Any name under "shapes/" is claimed, even with an unknown last part, which is then ignored
	// without a report.
	if (what != "shape" && what != "transform" && what != "trigger") {
		return true;
	}
	int idx = 0;
	if (!collision_object_entry_index(name, idx)) {
		return true;
	}
	// The public setters check the index and pass the change to the server at once. They do not
	// grow the list, so "shape_count" has to be set before the entries.
	if (what == "shape") {
		const Ref<Shape> shape = p_value;
		set_shape(idx, shape);
	} else if (what == "transform") {
		set_shape_transform(idx, p_value);
	} else {
		set_shape_as_trigger(idx, p_value);
	}
	return true;
}

bool CollisionObject::_get(const StringName &p_name, Variant &r_ret) const {
	const String name = p_name;
	if (name == "shape_count") {
		r_ret = shapes.size();
		return true;
	}
	if (!name.begins_with("shapes/")) {
		return false;
	}
	const String what = name.get_slice("/", 2);
	// Claims the same names as _set. For an unknown last part r_ret is left untouched.
	if (what != "shape" && what != "transform" && what != "trigger") {
		return true;
	}
	int idx = 0;
	if (!collision_object_entry_index(name, idx)) {
		return true;
	}
	if (what == "shape") {
		r_ret = get_shape(idx);
	} else if (what == "transform") {
		r_ret = get_shape_transform(idx);
	} else {
		r_ret = is_shape_set_as_trigger(idx);
	}
	return true;
}

void CollisionObject::_get_property_list(List<PropertyInfo> *p_list) const {
	// Stored, never shown, and kept out of an instance's state.
	const uint32_t usage = PROPERTY_USAGE_STORAGE | PROPERTY_USAGE_NETWORK | PROPERTY_USAGE_NO_INSTANCE_STATE;
	// The count must come first in the list: restoring it makes room for the entries that follow.
	p_list->push_back(PropertyInfo(Variant::INT, "shape_count", PROPERTY_HINT_RANGE, "0,256,1", usage));
	for (int i = 0; i < shapes.size(); i++) {
		const String path = "shapes/" + itos(i) + "/";
		p_list->push_back(PropertyInfo(Variant::OBJECT, path + "shape", PROPERTY_HINT_RESOURCE_TYPE, "Shape", usage));
		p_list->push_back(PropertyInfo(Variant::TRANSFORM, path + "transform", PROPERTY_HINT_NONE, "", usage));
		p_list->push_back(PropertyInfo(Variant::BOOL, path + "trigger", PROPERTY_HINT_NONE, "", usage));
	}
}

void CollisionObject::_bind_methods() {
	// Scripts may leave out the transform, which places the shape at the object's own origin.
	ObjectTypeDB::bind_method(_MD("add_shape", "shape:Shape", "transform"), &CollisionObject::add_shape, DEFVAL(Transform()));
	ObjectTypeDB::bind_method(_MD("get_shape_count"), &CollisionObject::get_shape_count);
	ObjectTypeDB::bind_method(_MD("set_shape", "shape_idx", "shape:Shape"), &CollisionObject::set_shape);
	ObjectTypeDB::bind_method(_MD("set_shape_transform", "shape_idx", "transform"), &CollisionObject::set_shape_transform);
	ObjectTypeDB::bind_method(_MD("set_shape_as_trigger", "shape_idx", "enable"), &CollisionObject::set_shape_as_trigger);
	ObjectTypeDB::bind_method(_MD("is_shape_set_as_trigger", "shape_idx"), &CollisionObject::is_shape_set_as_trigger);
	ObjectTypeDB::bind_method(_MD("get_shape:Shape", "shape_idx"), &CollisionObject::get_shape);
	ObjectTypeDB::bind_method(_MD("get_shape_transform", "shape_idx"), &CollisionObject::get_shape_transform);
	ObjectTypeDB::bind_method(_MD("remove_shape", "shape_idx"), &CollisionObject::remove_shape);
	ObjectTypeDB::bind_method(_MD("clear_shapes"), &CollisionObject::clear_shapes);
	ObjectTypeDB::bind_method(_MD("set_ray_pickable", "ray_pickable"), &CollisionObject::set_ray_pickable);
	ObjectTypeDB::bind_method(_MD("is_ray_pickable"), &CollisionObject::is_ray_pickable);
	ObjectTypeDB::bind_method(_MD("set_capture_input_on_drag", "enable"), &CollisionObject::set_capture_input_on_drag);
	ObjectTypeDB::bind_method(_MD("get_capture_input_on_drag"), &CollisionObject::get_capture_input_on_drag);
	ObjectTypeDB::bind_method(_MD("get_rid"), &CollisionObject::get_rid);

	const StringName cls = get_type_static();
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::BOOL, "input/ray_pickable"), "set_ray_pickable", "is_ray_pickable");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::BOOL, "input/capture_on_drag"), "set_capture_input_on_drag", "get_capture_input_on_drag");

	// The arguments are listed in the order _input_event emits them; a change to one needs the
	// same change in the other.
	ObjectTypeDB::add_signal(cls, MethodInfo("input_event", PropertyInfo(Variant::OBJECT, "camera"), PropertyInfo(Variant::INPUT_EVENT, "event"), PropertyInfo(Variant::VECTOR3, "click_pos"), PropertyInfo(Variant::VECTOR3, "click_normal"), PropertyInfo(Variant::INT, "shape_idx")));
	ObjectTypeDB::add_signal(cls, MethodInfo("mouse_enter"));
	ObjectTypeDB::add_signal(cls, MethodInfo("mouse_exit"));
}
