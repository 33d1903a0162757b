#include "scene/3d/camera.h"

#include "core/math/camera_matrix.h"
#include "core/method_bind.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"
#include "servers/visual_server.h"

void Camera::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_ENTER_WORLD: {
			viewport_node = nullptr;
			for (Node *p = get_parent(); p && !viewport_node; p = p->get_parent()) {
				viewport_node = p->cast_to<Viewport>();
			}
			camera_group = "_vp_cameras" + itos(get_viewport() ? get_viewport()->get_instance_ID() : 0);
			add_to_group(camera_group);
			if (viewport_node) {
				viewport_node->_add_known_camera(this);
				if (current) {
					viewport_node->_set_camera(this);
				}
			}
		} break;
		case NOTIFICATION_EXIT_WORLD: {
			if (is_current()) {
				// Hands the role on, and takes it back on entering again.
				clear_current();
				current = true;
			} else {
				current = false;
			}
			if (viewport_node) {
				viewport_node->_remove_known_camera(this);
			}
			viewport_node = nullptr;
			remove_from_group(camera_group);
		} break;
		case NOTIFICATION_CURRENT_GAINED:
		case NOTIFICATION_CURRENT_LOST:
			// FIXME: the current camera registers with its world's visibility
			// indexer, once the World's indexer is part of the build.
			break;
	}
}

void Camera::make_current() {
	current = true;
	if (is_inside_tree() && viewport_node) {
		viewport_node->_set_camera(this);
	}
}

void Camera::clear_current() {
	current = false;
	if (!is_inside_tree() || !viewport_node || viewport_node->get_camera() != this) {
		return;
	}
	viewport_node->_set_camera(nullptr);
	get_tree()->call_group(SceneTree::GROUP_CALL_REALTIME, camera_group, "_camera_make_next_current", this);
}

bool Camera::is_current() const {
	if (is_inside_tree()) {
		return viewport_node && viewport_node->get_camera() == this;
	}
	return current;
}

void Camera::_camera_make_next_current(Node *p_exclude) {
	if (p_exclude == this || !is_inside_tree() || (get_viewport() && get_viewport()->get_camera())) {
		return;
	}
	make_current();
}

Transform Camera::get_camera_transform() const {
	return get_global_transform().orthonormalized();
}

void Camera::set_perspective(float p_fov, float p_z_near, float p_z_far) {
	fov = p_fov;
	near = p_z_near;
	far = p_z_far;
	if (VisualServer::get_singleton()) {
		VisualServer::get_singleton()->camera_set_perspective(camera_rid, fov, near, far);
	}
}

Vector3 Camera::project_local_ray_normal(const Point2 &p_pos) const {
	CHECK_COND_V(!is_inside_tree() || !viewport_node, Vector3());
	Size2 r = viewport_node->get_camera_rect_size();
	CHECK_COND_V(r.x == 0 || r.y == 0, Vector3());
	Point2 c = viewport_node->get_camera_coords(p_pos);
	CameraMatrix cm;
	cm.set_perspective(fov, r.x / r.y, near, far, false);
	real_t hw, hh;
	cm.get_viewport_size(hw, hh);
	Vector3 ray((c.x / r.x * 2 - 1) * hw, ((1 - c.y / r.y) * 2 - 1) * hh, -near);
	return ray.length() > 0 ? ray.normalized() : ray;
}

Vector3 Camera::project_ray_normal(const Point2 &p_pos) const {
	Vector3 ray = get_camera_transform().basis.xform(project_local_ray_normal(p_pos));
	return ray.length() > 0 ? ray.normalized() : ray;
}

Vector3 Camera::project_ray_origin(const Point2 &p_pos) const {
	CHECK_COND_V(!is_inside_tree() || !viewport_node, Vector3());
	return get_camera_transform().origin;
}

void Camera::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("project_ray_normal", "screen_point"), &Camera::project_ray_normal);
	ObjectTypeDB::bind_method(_MD("project_local_ray_normal", "screen_point"), &Camera::project_local_ray_normal);
	ObjectTypeDB::bind_method(_MD("project_ray_origin", "screen_point"), &Camera::project_ray_origin);
	ObjectTypeDB::bind_method(_MD("set_perspective", "fov", "z_near", "z_far"), &Camera::set_perspective);
	ObjectTypeDB::bind_method(_MD("make_current"), &Camera::make_current);
	ObjectTypeDB::bind_method(_MD("clear_current"), &Camera::clear_current);
	ObjectTypeDB::bind_method(_MD("is_current"), &Camera::is_current);
	ObjectTypeDB::bind_method(_MD("get_camera_transform"), &Camera::get_camera_transform);
	ObjectTypeDB::bind_method(_MD("_camera_make_next_current"), &Camera::_camera_make_next_current);
}

Camera::Camera() {
	if (VisualServer::get_singleton()) {
		camera_rid = VisualServer::get_singleton()->camera_create();
	}
}

Camera::~Camera() {
	if (VisualServer::get_singleton() && camera_rid.is_valid()) {
		VisualServer::get_singleton()->free(camera_rid);
	}
}
