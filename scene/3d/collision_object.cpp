#include "scene/3d/collision_object.h"

#include "core/method_bind.h"
#include "core/script_language.h"
#include "scene/scene_string_names.h"

void CollisionObject::_input_event(Node *p_camera, const InputEvent &p_input_event, const Vector3 &p_pos, const Vector3 &p_normal, int p_shape) {
	if (get_script_instance()) {
		Variant camera = p_camera, ev = p_input_event, pos = p_pos, normal = p_normal, shape = p_shape;
		const Variant *args[5] = { &camera, &ev, &pos, &normal, &shape };
		Variant::CallError ce;
		get_script_instance()->call(SceneStringNames::get_singleton()->_input_event, args, 5, ce);
	}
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

void CollisionObject::add_shape(const Ref<Shape> &p_shape, const Transform &p_transform) {
	ShapeData sd;
	sd.shape = p_shape;
	sd.xform = p_transform;
	shapes.push_back(sd);
}

void CollisionObject::set_shape(int p_shape_idx, const Ref<Shape> &p_shape) {
	CHECK_INDEX(p_shape_idx, shapes.size());
	shapes[p_shape_idx].shape = p_shape;
}

Ref<Shape> CollisionObject::get_shape(int p_shape_idx) const {
	CHECK_INDEX_V(p_shape_idx, shapes.size(), Ref<Shape>());
	return shapes[p_shape_idx].shape;
}

Transform CollisionObject::get_shape_transform(int p_shape_idx) const {
	CHECK_INDEX_V(p_shape_idx, shapes.size(), Transform());
	return shapes[p_shape_idx].xform;
}

void CollisionObject::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("add_shape", "shape:Shape", "transform"), &CollisionObject::add_shape, DEFVAL(Transform()));
	ObjectTypeDB::bind_method(_MD("get_shape_count"), &CollisionObject::get_shape_count);
	ObjectTypeDB::bind_method(_MD("set_shape", "shape_idx", "shape:Shape"), &CollisionObject::set_shape);
	ObjectTypeDB::bind_method(_MD("get_shape:Shape", "shape_idx"), &CollisionObject::get_shape);
	ObjectTypeDB::bind_method(_MD("get_shape_transform", "shape_idx"), &CollisionObject::get_shape_transform);
	ObjectTypeDB::bind_method(_MD("set_capture_input_on_drag", "enable"), &CollisionObject::set_capture_input_on_drag);
	ObjectTypeDB::bind_method(_MD("get_capture_input_on_drag"), &CollisionObject::get_capture_input_on_drag);
	ObjectTypeDB::add_property("CollisionObject", PropertyInfo(Variant::BOOL, "input/capture_on_drag"), "set_capture_input_on_drag", "get_capture_input_on_drag");
	ObjectTypeDB::add_signal("CollisionObject", MethodInfo("input_event", PropertyInfo(Variant::OBJECT, "camera"), PropertyInfo(Variant::INPUT_EVENT, "event"), PropertyInfo(Variant::VECTOR3, "click_pos"), PropertyInfo(Variant::VECTOR3, "click_normal"), PropertyInfo(Variant::INT, "shape_idx")));
	ObjectTypeDB::add_signal("CollisionObject", MethodInfo("mouse_enter"));
	ObjectTypeDB::add_signal("CollisionObject", MethodInfo("mouse_exit"));
}
