/*
 * Steers the camera through its processing switch: frame work happens only while processing is on,
 * and the enabled flag, tree entry and the editor test together decide that. The target is kept as
 * a path and looked up again on each processed frame, so nothing here holds a pointer to it
 * between frames.
 */
#include "scene/3d/interpolated_camera.h"

#include "core/method_bind.h"
#include "core/object_type_db.h"
#include "scene/main/scene_main_loop.h"

void InterpolatedCamera::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_ENTER_TREE: {
			// Enabling before tree entry, as when a scene loads, has already switched processing
			// on, because the editor test needs a tree. This switches it off again so that the
			// camera stays still while being edited.
			if (get_tree()->is_editor_hint() && enabled) {
				set_process(false);
			}
		} break;
		case NOTIFICATION_PROCESS: {
			// A path that leads nowhere just skips the frame; following resumes once a node is
			// there again.
			if (!enabled || !has_node(target)) {
				break;
			}
			Spatial *node = get_node(target)->cast_to<Spatial>();
			if (!node) {
				break;
			}
			// A fraction of the remaining gap, not a time: speed 5 and a 0.02 s frame give 0.1, so
			// a gap of 10 shrinks to 9, then to 8.1.
			const float delta = speed * get_process_delta_time();
			set_global_transform(get_global_transform().interpolate_with(node->get_global_transform(), delta));

			Camera *cam = node->cast_to<Camera>();
			// With differing projections there is no common quantity to blend, fov against size,
			// so only the transform follows.
			if (cam && cam->get_projection() == get_projection()) {
				const float new_near = get_znear() + (cam->get_znear() - get_znear()) * delta;
				const float new_far = get_zfar() + (cam->get_zfar() - get_zfar()) * delta;
				if (cam->get_projection() == PROJECTION_ORTHOGONAL) {
					set_orthogonal(get_size() + (cam->get_size() - get_size()) * delta, new_near, new_far);
				} else {
					set_perspective(get_fov() + (cam->get_fov() - get_fov()) * delta, new_near, new_far);
				}
			}
		} break;
	}
}

void InterpolatedCamera::set_target(const Spatial *p_target) {
	CHECK_NULL(p_target);
	target = get_path_to(p_target);
}

// Script entry point: an object that is not a Spatial casts to null, which set_target then
// rejects.
void InterpolatedCamera::_set_target(const Object *p_target) {
	CHECK_NULL(p_target);
	set_target(p_target->cast_to<Spatial>());
}

void InterpolatedCamera::set_interpolation_enabled(bool p_enable) {
	if (enabled == p_enable) {
		return;
	}
	enabled = p_enable;
	if (!p_enable) {
		set_process(false);
		return;
	}
	// In the editor the flag is stored but processing stays off.
	if (is_inside_tree() && get_tree()->is_editor_hint()) {
		return;
	}
	set_process(true);
}

void InterpolatedCamera::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_target_path", "target_path"), &InterpolatedCamera::set_target_path);
	ObjectTypeDB::bind_method(_MD("get_target_path"), &InterpolatedCamera::get_target_path);
	ObjectTypeDB::bind_method(_MD("set_target", "target:Camera"), &InterpolatedCamera::_set_target);
	ObjectTypeDB::bind_method(_MD("set_speed", "speed"), &InterpolatedCamera::set_speed);
	ObjectTypeDB::bind_method(_MD("get_speed"), &InterpolatedCamera::get_speed);
	ObjectTypeDB::bind_method(_MD("set_interpolation_enabled", "enabled"), &InterpolatedCamera::set_interpolation_enabled);
	ObjectTypeDB::bind_method(_MD("is_interpolation_enabled"), &InterpolatedCamera::is_interpolation_enabled);

	const StringName cls = get_type_static();
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::NODE_PATH, "target"), "set_target_path", "get_target_path");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::REAL, "speed"), "set_speed", "get_speed");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::BOOL, "enabled"), "set_interpolation_enabled", "is_interpolation_enabled");
}
