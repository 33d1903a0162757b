/*
 * Keeps one server camera in step with the node's fields and converts between screen points and
 * space. Projection changes made by method are checked, stored and then pushed by set_perspective
 * or set_orthogonal; values set by name are written to the fields first and pushed by
 * _update_camera_mode. The notifications for entering and leaving a world and for gaining and
 * losing the viewport decide who is current and which World holds the camera. The queries ask the
 * viewport for its size and rebuild their matrix from the fields, so they never read anything back
 * from the server.
 */
#include "scene/3d/camera.h"

#include "core/math/camera_matrix.h"
#include "core/method_bind.h"
#include "core/object_type_db.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"
#include "servers/visual_server.h"

#include <cmath>

// ---------------------------------------------------------------------------
// [SECTION] Projection push
// ---------------------------------------------------------------------------

// The part both projection setters share: unless a push is forced, values
// already in force change nothing; otherwise they are stored and the
// caller sends them.
static bool _store_projection(bool p_force, Camera::Projection &r_projection, float &r_value, float &r_near, float &r_far, Camera::Projection p_projection, float p_value, float p_near, float p_far) {
	// Values are compared exactly, with no tolerance. r_value is the fov or the size, whichever
	// the calling setter passes, and a change of kind counts as a change even if all three numbers
	// are equal.
	if (!p_force && r_projection == p_projection && r_value == p_value && r_near == p_near && r_far == p_far) {
		return false;
	}
	r_value = p_value;
	r_near = p_near;
	r_far = p_far;
	r_projection = p_projection;
	return true;
}

// Why a projection makes no view volume (every query would answer NaN or
// divide by zero), or null when it is sound. Its arguments are finite.
static const char *camera_projection_fault(Camera::Projection p_projection, float p_value, float p_near, float p_far) {
	// The ends of the ranges are refused too: a fov of 0 or 180, or a far equal to the near. Only
	// a perspective needs a near above 0; an orthogonal projection with size 5, near -10 and far
	// 10 passes.
	if (p_projection == Camera::PROJECTION_PERSPECTIVE) {
		if (p_value <= 0 || p_value >= 180) {
			return "Condition ' fov <= 0 || fov >= 180 ' is true.";
		}
		if (p_near <= 0) {
			return "Condition ' z_near <= 0 ' is true.";
		}
	} else if (p_value <= 0) {
		return "Condition ' size <= 0 ' is true.";
	}
	if (p_far <= p_near) {
		return "Condition ' z_far <= z_near ' is true.";
	}
	return nullptr;
}

bool Camera::_refuse_projection(Projection p_projection, float p_value, float p_near, float p_far, const char *p_function) const {
	const char *fault = camera_projection_fault(p_projection, p_value, p_near, p_far);
	if (fault) {
		_err_print_error(p_function, __FILE__, __LINE__, fault);
	}
	return fault != nullptr;
}

void Camera::set_perspective(float p_fovy_degrees, float p_z_near, float p_z_far) {
	// NaN has to be stopped here. It fails every ordered comparison, so the range tests that
	// follow would find nothing wrong with it.
	CHECK_COND(!std::isfinite(p_fovy_degrees) || !std::isfinite(p_z_near) || !std::isfinite(p_z_far));
	if (_refuse_projection(PROJECTION_PERSPECTIVE, p_fovy_degrees, p_z_near, p_z_far, __FUNCTION__)) {
		return;
	}
	// Replaces fov, near and far but leaves size alone, so the orthogonal size is still there if
	// the projection is switched back.
	if (!_store_projection(force_server_update, projection, fov, near, far, PROJECTION_PERSPECTIVE, p_fovy_degrees, p_z_near, p_z_far)) {
		return;
	}
	VisualServer::get_singleton()->camera_set_perspective(camera_rid, fov, near, far);
	update_gizmo();
	// The flag covers a single push. Left set, it would make later calls with unchanged values go
	// out again.
	force_server_update = false;
}

// Works as set_perspective does, with size in the place of fov; near may be zero or negative here.
// The fov field is kept for a later return to perspective.
void Camera::set_orthogonal(float p_size, float p_z_near, float p_z_far) {
	CHECK_COND(!std::isfinite(p_size) || !std::isfinite(p_z_near) || !std::isfinite(p_z_far));
	if (_refuse_projection(PROJECTION_ORTHOGONAL, p_size, p_z_near, p_z_far, __FUNCTION__)) {
		return;
	}
	if (!_store_projection(force_server_update, projection, size, near, far, PROJECTION_ORTHOGONAL, p_size, p_z_near, p_z_far)) {
		return;
	}
	VisualServer::get_singleton()->camera_set_orthogonal(camera_rid, size, near, far);
	update_gizmo();
	force_server_update = false;
}

// Pushes what _set has written to the fields. With near 0.1 and far 100 in force, setting near to
// 200 by name stops at the test below and the server stays at 0.1 to 100; setting far to 500 then
// sends 200 to 500 in one push.
void Camera::_update_camera_mode() {
	if (camera_projection_fault(projection, projection == PROJECTION_PERSPECTIVE ? fov : size, near, far)) {
		return; // a stored near that waits for its far; the server keeps the last sound projection
	}
	// The setters are about to receive the very values already stored, which they would take for
	// no change; the flag makes them send anyway.
	force_server_update = true;
	if (projection == PROJECTION_PERSPECTIVE) {
		set_perspective(fov, near, far);
	} else {
		set_orthogonal(size, near, far);
	}
}

// ---------------------------------------------------------------------------
// [SECTION] Transform update and the current-camera protocol
// ---------------------------------------------------------------------------

Transform Camera::get_camera_transform() const {
	// Drops scale and shear inherited from parent nodes, so they stretch neither the view nor the
	// rays built from this transform.
	return get_global_transform().orthonormalized();
}

void Camera::_update_camera() {
	Transform t = get_camera_transform();
	// The offsets move the origin along the camera's own up and right axes. An unrotated camera at
	// (0, 0, 0) with h_offset 2 is sent as (2, 0, 0), while get_camera_transform still answers (0,
	// 0, 0).
	t.origin += t.basis.get_axis(1) * v_offset + t.basis.get_axis(0) * h_offset;
	VisualServer::get_singleton()->camera_set_transform(camera_rid, t);
	// Inside the tree the viewport says who is current; outside it there is no viewport to ask, so
	// the stored wish decides.
	if (is_inside_tree()) {
		if (is_current() && viewport_node) {
			viewport_node->_camera_transform_changed_notify();
		}
		if (!is_current()) {
			return;
		}
	} else if (!current) {
		return;
	}
	// Tells the World the camera registered with, which need not be the one the node is in at this
	// moment.
	if (registered_world.is_valid()) {
		registered_world->_update_camera(this);
	}
}

void Camera::_register_with_world() {
	// Outside a world the target is an empty reference, so the call then does no more than leave
	// the old registration.
	Ref<World> world = is_inside_world() ? get_world() : Ref<World>();
	if (world == registered_world) {
		return; // told twice: the viewport's world change repeats the gain
	}
	// The old World is left before the new one is joined, so the camera is never registered with
	// two at once.
	_leave_registered_world();
	if (world.is_valid()) {
		world->_register_camera(this);
		registered_world = world;
	}
}

void Camera::_leave_registered_world() {
	if (registered_world.is_valid()) {
		// The local reference keeps the World alive during the call. The member is emptied first,
		// so if the removal leads back here, the second call finds nothing to leave.
		Ref<World> world = registered_world;
		registered_world = Ref<World>();
		world->_remove_camera(this);
	}
}

// Outside the tree this records the wish and nothing more; NOTIFICATION_ENTER_WORLD carries it out
// once there is a viewport.
void Camera::make_current() {
	current = true;
	if (is_inside_tree() && viewport_node) {
		viewport_node->_set_camera(this);
	}
}

void Camera::clear_current() {
	current = false;
	// If another camera holds the viewport, giving up the wish is all there is to do: the viewport
	// keeps its camera and nobody is asked to take over.
	if (!is_inside_tree() || !viewport_node || viewport_node->get_camera() != this) {
		return;
	}
	// The place must be emptied before the group is asked, because _camera_make_next_current
	// declines while the viewport has a camera. The first camera that accepts fills the place
	// again, and the ones asked after it decline for the same reason.
	viewport_node->_set_camera(nullptr);
	get_tree()->call_group(SceneTree::GROUP_CALL_REALTIME, camera_group, "_camera_make_next_current", this);
}

// The flag alone is not the answer inside the tree: it stays true on a camera whose viewport has
// since been given to another one.
bool Camera::is_current() const {
	if (is_inside_tree()) {
		return viewport_node && viewport_node->get_camera() == this;
	}
	return current;
}

void Camera::_camera_make_next_current(Node *p_exclude) {
	// The camera giving up is still in the group when the call goes round, so it has to be
	// excluded by identity or it could take the role straight back.
	if (p_exclude == this || !is_inside_tree() || (get_viewport() && get_viewport()->get_camera())) {
		return;
	}
	make_current();
}

void Camera::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_ENTER_WORLD: {
			viewport_node = get_viewport(); // the nearest Viewport ancestor
			// The viewport's instance ID in the name gives each viewport a group of its own, so
			// handing on the role does not reach cameras of another viewport. Without a viewport
			// the ID part is 0.
			camera_group = "_vp_cameras" + itos(get_viewport() ? get_viewport()->get_instance_ID() : 0);
			add_to_group(camera_group);
			if (viewport_node) {
				viewport_node->_add_known_camera(this);
				// Carries out a make_current called before the node entered, or the wish kept from
				// the last time it left.
				if (current) {
					viewport_node->_set_camera(this);
				}
			}
		} break;
		case NOTIFICATION_TRANSFORM_CHANGED: {
			// The request is virtual, so a subclass can replace or postpone the push that this
			// class does at once.
			_request_camera_update();
		} break;
		case NOTIFICATION_EXIT_WORLD: {
			// Must run while viewport_node and the group are still in place, since clear_current
			// uses both to find a successor. A camera that is not current on leaving loses its
			// wish instead, so an old make_current does not seize the viewport when the node comes
			// back.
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
			// Covers a camera that was not told it lost the role. If it was told, the registration
			// is already empty and this does nothing.
			_leave_registered_world();
		} break;
		case NOTIFICATION_CURRENT_GAINED: {
			_register_with_world();
		} break;
		case NOTIFICATION_CURRENT_LOST: {
			_leave_registered_world();
		} break;
	}
}

// ---------------------------------------------------------------------------
// [SECTION] Projection queries
// ---------------------------------------------------------------------------

void Camera::_make_projection(CameraMatrix &r_matrix, float p_aspect) const {
	// The last argument says which side fov or size measures: the width with KEEP_WIDTH, otherwise
	// the height. The other side follows from p_aspect.
	if (projection == PROJECTION_ORTHOGONAL) {
		r_matrix.set_orthogonal(size, p_aspect, near, far, keep_aspect == KEEP_WIDTH);
	} else {
		r_matrix.set_perspective(fov, p_aspect, near, far, keep_aspect == KEEP_WIDTH);
	}
}

bool Camera::_visible_size(Vector2 &r_size, const char *p_function) const {
	if (!_projection_sound(p_function)) {
		return false;
	}
	// Without a viewport the size becomes zero and falls into the same report as an empty rect, so
	// callers have one failure to handle. They divide by both sides, hence the test of each.
	r_size = viewport_node ? viewport_node->get_visible_rect().size : Vector2();
	if (r_size.x == 0 || r_size.y == 0) {
		_err_print_error(p_function, __FILE__, __LINE__, "Condition ' viewport_size.x == 0 || viewport_size.y == 0 ' is true.");
		return false;
	}
	return true;
}

bool Camera::_projection_sound(const char *p_function) const {
	return !_refuse_projection(projection, projection == PROJECTION_PERSPECTIVE ? fov : size, near, far, p_function);
}

// The same check as the rays', for a zero-size rect.
#define CHECK_RECT_V(m_size, m_retval)                                                                                      \
	if (m_size.x == 0 || m_size.y == 0) {                                                                                   \
		_err_print_error(__FUNCTION__, __FILE__, __LINE__, "Condition ' viewport_size.x == 0 || viewport_size.y == 0 ' is true."); \
		return m_retval;                                                                                                     \
	}

Vector3 Camera::project_local_ray_normal(const Point2 &p_pos) const {
	if (!is_inside_tree()) {
		EXPLAIN("Camera is not inside scene.");
		_err_print_error(__FUNCTION__, __FILE__, __LINE__, "Condition ' !is_inside_tree() ' is true. returned: Vector3()");
		return Vector3();
	}
	if (!viewport_node) {
		return Vector3();
	}
	const Size2 viewport_size = viewport_node->get_camera_rect_size();
	const Vector2 cpos = viewport_node->get_camera_coords(p_pos);
	// Orthogonal rays are parallel and run down the local -Z axis, so neither the point nor the
	// rect matters and the checks below can be skipped.
	if (projection == PROJECTION_ORTHOGONAL) {
		return Vector3(0, 0, -1);
	}
	if (!_projection_sound(__FUNCTION__)) {
		return Vector3();
	}
	CHECK_RECT_V(viewport_size, Vector3());
	CameraMatrix cm;
	_make_projection(cm, viewport_size.x / viewport_size.y);
	real_t hw, hh;
	cm.get_viewport_size(hw, hh);
	// Builds the point on the near plane under the pixel. The range 0 to width becomes -hw to hw,
	// and y is flipped because it grows downwards on screen. In a 200 by 100 rect the point (150,
	// 25) gives (0.5 * hw, 0.5 * hh, -near).
	const Vector3 ray((cpos.x / viewport_size.x * 2 - 1) * hw, ((1 - cpos.y / viewport_size.y) * 2 - 1) * hh, -near);
	return ray.normalized();
}

Vector3 Camera::project_ray_normal(const Point2 &p_pos) const {
	const Vector3 ray = project_local_ray_normal(p_pos);
	// Uses the basis without the origin, because a direction must turn with the camera but not
	// move with it.
	return get_camera_transform().basis.xform(ray).normalized();
}

Vector3 Camera::project_ray_origin(const Point2 &p_pos) const {
	if (!is_inside_tree()) {
		EXPLAIN("Camera is not inside scene.");
		_err_print_error(__FUNCTION__, __FILE__, __LINE__, "Condition ' !is_inside_tree() ' is true. returned: Vector3()");
		return Vector3();
	}
	if (!viewport_node) {
		return Vector3();
	}
	const Size2 viewport_size = viewport_node->get_camera_rect_size();
	const Vector2 cpos = viewport_node->get_camera_coords(p_pos);
	CHECK_COND_V(viewport_size.y == 0, Vector3());
	// Perspective rays all start at the eye, so the answer is the camera's position whatever the
	// point. The code below serves the orthogonal case, where each point has its own origin.
	if (projection == PROJECTION_PERSPECTIVE) {
		return get_camera_transform().origin;
	}
	CHECK_RECT_V(viewport_size, Vector3());
	if (!_projection_sound(__FUNCTION__)) {
		return Vector3();
	}
	const Vector2 pos = cpos / viewport_size;
	const float aspect = viewport_size.x / viewport_size.y;
	float vsize, hsize;
	// Works out the size of the view in world units. With size 10 and a 200 by 100 rect the aspect
	// is 2: KEEP_WIDTH gives 10 wide by 5 high, KEEP_HEIGHT gives 20 wide by 10 high.
	if (keep_aspect == KEEP_WIDTH) {
		hsize = size;
		vsize = size / aspect;
	} else {
		vsize = size;
		hsize = size * aspect;
	}
	// Measures from the centre of the view, with y flipped. For a vsize of 10 the top edge, pos.y
	// 0, lands at 10 - 5 = 5 and the bottom edge, pos.y 1, at 0 - 5 = -5.
	const Vector3 local((pos.x - 0.5f) * hsize, (1.0f - pos.y) * vsize - vsize * 0.5f, -near);
	return get_camera_transform().xform(local);
}

Point2 Camera::unproject_position(const Vector3 &p_pos) const {
	if (!is_inside_tree()) {
		EXPLAIN("Camera is not inside scene.");
		_err_print_error(__FUNCTION__, __FILE__, __LINE__, "Condition ' !is_inside_tree() ' is true. returned: Vector2()");
		return Vector2();
	}
	Vector2 viewport_size;
	if (!_visible_size(viewport_size, __FUNCTION__)) {
		return Vector2();
	}
	CameraMatrix cm;
	_make_projection(cm, viewport_size.x / viewport_size.y);
	const Vector3 local = get_camera_transform().xform_inv(p_pos);
	// Plane serves here as a vector of four numbers, with x, y and z in the normal and w in d.
	// Dividing by d gives -1 to 1 across the view: a quotient of 0.5 in x on a viewport 200 wide
	// becomes 1.5 * 200 * 0.5 = 150.
	const Plane p = cm.xform4(Plane(local, 1.0f));
	// A point in the camera's own plane (d = 0) has no place on screen:
	// answered as non-finite values, as a caller testing for them expects.
	return Point2((p.normal.x / p.d + 1.0f) * viewport_size.x * 0.5f, (1.0f - p.normal.y / p.d) * viewport_size.y * 0.5f);
}

// Compares depths along the view direction, and the limit is the near plane rather than the eye:
// with near 0.1, a point 0.05 in front of the camera counts as behind. No viewport or projection
// check is involved.
bool Camera::is_position_behind(const Vector3 &p_pos) const {
	const Transform t = get_global_transform();
	const Vector3 eyedir = -t.basis.get_axis(2).normalized();
	return eyedir.dot(p_pos) < eyedir.dot(t.origin) + near;
}

Vector3 Camera::project_position(const Point2 &p_point) const {
	if (!is_inside_tree()) {
		EXPLAIN("Camera is not inside scene.");
		_err_print_error(__FUNCTION__, __FILE__, __LINE__, "Condition ' !is_inside_tree() ' is true. returned: Vector3()");
		return Vector3();
	}
	Vector2 viewport_size;
	if (!_visible_size(viewport_size, __FUNCTION__)) {
		return Vector3();
	}
	CameraMatrix cm;
	_make_projection(cm, viewport_size.x / viewport_size.y);
	real_t hw, hh;
	cm.get_viewport_size(hw, hh);
	const Vector2 q((p_point.x / viewport_size.x * 2 - 1) * hw, ((1 - p_point.y / viewport_size.y) * 2 - 1) * hh);
	// The depth is fixed at near, so the answer is the place on the near plane that lies under the
	// pixel, not a point on any object in the scene.
	return get_camera_transform().xform(Vector3(q.x, q.y, -near));
}

Vector<Plane> Camera::get_frustum() const {
	CHECK_COND_V(!is_inside_world(), Vector<Plane>());
	Vector2 viewport_size;
	if (!_visible_size(viewport_size, __FUNCTION__)) {
		return Vector<Plane>();
	}
	CameraMatrix cm;
	_make_projection(cm, viewport_size.x / viewport_size.y);
	// Handing over the camera's transform gives the planes in world space, where they can be
	// compared with global positions.
	Vector<Plane> planes = cm.get_projection_planes(get_camera_transform());
	// Settings that make no volume (a NaN field, a degenerate basis) give
	// planes that cull nothing sensibly: none is answered instead.
	for (int i = 0; i < planes.size(); i++) {
		const Plane &p = planes[i];
		if (!std::isfinite(p.normal.x) || !std::isfinite(p.normal.y) || !std::isfinite(p.normal.z) || !std::isfinite(p.d)) {
			_err_print_error(__FUNCTION__, __FILE__, __LINE__, "Condition ' !frustum_is_finite ' is true. returned: Vector<Plane>()");
			return Vector<Plane>();
		}
	}
	return planes;
}

// ---------------------------------------------------------------------------
// [SECTION] Settings
// ---------------------------------------------------------------------------

void Camera::set_visible_layers(uint32_t p_layers) {
	visible_layers = p_layers;
	VisualServer::get_singleton()->camera_set_visible_layers(camera_rid, visible_layers);
}

void Camera::set_environment(const Ref<Environment> &p_environment) {
	environment = p_environment;
	// An empty reference is sent as an empty RID, so clearing the environment also reaches the
	// server.
	VisualServer::get_singleton()->camera_set_environment(camera_rid, environment.is_valid() ? environment->get_rid() : RID());
}

void Camera::set_keep_aspect_mode(KeepAspect p_aspect) {
	keep_aspect = p_aspect;
	// The server flag is true for KEEP_WIDTH, the same reading _make_projection uses. The two must
	// stay equal, or the picture and the projection queries would disagree.
	VisualServer::get_singleton()->camera_set_use_vertical_aspect(camera_rid, p_aspect == KEEP_WIDTH);
}

void Camera::set_h_offset(float p_offset) {
	h_offset = p_offset;
	_update_camera();
}

void Camera::set_v_offset(float p_offset) {
	v_offset = p_offset;
	_update_camera();
}

// ---------------------------------------------------------------------------
// [SECTION] Saved form
// ---------------------------------------------------------------------------

bool Camera::_set(const StringName &p_name, const Variant &p_value) {
	const String name = p_name;
	if (name == "projection") {
		const int proj = p_value;
		// A number that is neither kind leaves the projection as it was, and the name still counts
		// as handled.
		if (proj == PROJECTION_PERSPECTIVE) {
			projection = PROJECTION_PERSPECTIVE;
		} else if (proj == PROJECTION_ORTHOGONAL) {
			projection = PROJECTION_ORTHOGONAL;
		}
	} else if (name == "fov" || name == "fovy" || name == "fovx" || name == "size" || name == "sizex" || name == "sizey" || name == "near" || name == "far") {
		// Each value is refused when it alone spoils the projection. A near
		// at or past the far is kept: the stored form gives the far next.
		const float v = p_value;
		// A refused value still answers true, because the name belongs to this class even when its
		// value is not taken.
		if (!std::isfinite(v)) {
			_err_print_error(__FUNCTION__, __FILE__, __LINE__, "Condition ' !std::isfinite(value) ' is true.");
			return true;
		}
		const bool is_fov = name.begins_with("fov"), is_size = name.begins_with("size"), is_near = name == "near";
		// A fov is judged as a perspective and a size as an orthogonal value, whatever the current
		// projection, so both can be set before or after the projection itself.
		const Projection kind = is_fov ? PROJECTION_PERSPECTIVE : (is_size ? PROJECTION_ORTHOGONAL : projection);
		// Fills the other numbers with ones that pass, so the new value is judged on its own. A
		// fov of 200 is tested with near 1 and far 2 and refused for the fov; a near of 500 is
		// tested against infinity and kept even if far is 100. A far is tested against the stored
		// near.
		const float value = is_fov || is_size ? v : 1;
		const float z_near = is_near ? v : (is_fov || is_size ? 1 : near);
		const float z_far = is_near ? INFINITY : (is_fov || is_size ? 2 : v);
		if (_refuse_projection(kind, value, z_near, z_far, __FUNCTION__)) {
			return true;
		}
		(is_fov ? fov : (is_size ? size : (is_near ? near : far))) = v;
	} else if (name == "keep_aspect") {
		const int keep = p_value;
		CHECK_COND_V(keep < KEEP_WIDTH || keep > KEEP_HEIGHT, false);
		set_keep_aspect_mode(KeepAspect(keep));
	} else if (name == "vaspect") {
		// Takes the same setting as a boolean, true meaning KEEP_WIDTH.
		set_keep_aspect_mode(p_value ? KEEP_WIDTH : KEEP_HEIGHT);
	} else if (name == "h_offset") {
		h_offset = p_value;
	} else if (name == "v_offset") {
		v_offset = p_value;
	} else if (name == "current") {
		if (p_value) {
			make_current();
		} else {
			clear_current();
		}
	} else if (name == "visible_layers") {
		set_visible_layers(p_value);
	} else if (name == "environment") {
		set_environment(p_value);
	} else {
		return false;
	}
	// Reached by each handled name that did not return above, so the projection is sent again even
	// if the name was not part of it.
	_update_camera_mode();
	return true;
}

bool Camera::_get(const StringName &p_name, Variant &r_ret) const {
	const String name = p_name;
	if (name == "projection") {
		r_ret = int(projection);
	} else if (name == "fov" || name == "fovy" || name == "fovx") {
		r_ret = fov;
	} else if (name == "size" || name == "sizex" || name == "sizey") {
		r_ret = size;
	} else if (name == "near") {
		r_ret = near;
	} else if (name == "far") {
		r_ret = far;
	} else if (name == "keep_aspect") {
		r_ret = int(keep_aspect);
	} else if (name == "current") {
		// In a running game this is what the viewport shows. In the editor or outside the tree it
		// is the wish, so the property reads back as it was set.
		r_ret = (is_inside_tree() && !get_tree()->is_editor_hint()) ? is_current() : current;
	} else if (name == "visible_layers") {
		r_ret = visible_layers;
	} else if (name == "h_offset") {
		r_ret = h_offset;
	} else if (name == "v_offset") {
		r_ret = v_offset;
	} else if (name == "environment") {
		r_ret = environment;
	} else {
		return false;
	}
	return true;
}

void Camera::_get_property_list(List<PropertyInfo> *p_list) const {
	const uint32_t stored = PROPERTY_USAGE_STORAGE | PROPERTY_USAGE_NETWORK;
	// The names must stay in the order of the enum, since the value stored is the position in this
	// list.
	p_list->push_back(PropertyInfo(Variant::INT, "projection", PROPERTY_HINT_ENUM, "Perspective,Orthogonal"));
	if (projection == PROJECTION_PERSPECTIVE) {
		// One field appears under two names: "fov" is stored but not shown, while "fovx" or "fovy"
		// is shown but not stored. The label can thus follow keep_aspect without changing the
		// saved name. The size below is split the same way.
		p_list->push_back(PropertyInfo(Variant::REAL, "fov", PROPERTY_HINT_RANGE, "1,179,0.1", stored));
		p_list->push_back(PropertyInfo(Variant::REAL, keep_aspect == KEEP_WIDTH ? "fovx" : "fovy", PROPERTY_HINT_RANGE, "1,179,0.1", PROPERTY_USAGE_EDITOR));
	} else if (projection == PROJECTION_ORTHOGONAL) {
		p_list->push_back(PropertyInfo(Variant::REAL, "size", PROPERTY_HINT_RANGE, "1,16384,0.01", stored));
		p_list->push_back(PropertyInfo(Variant::REAL, keep_aspect == KEEP_WIDTH ? "sizex" : "sizey", PROPERTY_HINT_RANGE, "0.1,16384,0.01", PROPERTY_USAGE_EDITOR));
	}
	// Near must stay listed ahead of far. _set takes a near without looking at the far, but checks
	// a far against the near stored by then.
	p_list->push_back(PropertyInfo(Variant::REAL, "near", PROPERTY_HINT_EXP_RANGE, "0.01,4096.0,0.01"));
	p_list->push_back(PropertyInfo(Variant::REAL, "far", PROPERTY_HINT_EXP_RANGE, "0.01,4096.0,0.01"));
	p_list->push_back(PropertyInfo(Variant::INT, "keep_aspect", PROPERTY_HINT_ENUM, "Keep Width,Keep Height"));
	p_list->push_back(PropertyInfo(Variant::BOOL, "current"));
	p_list->push_back(PropertyInfo(Variant::INT, "visible_layers", PROPERTY_HINT_ALL_FLAGS));
	p_list->push_back(PropertyInfo(Variant::OBJECT, "environment", PROPERTY_HINT_RESOURCE_TYPE, "Environment"));
	p_list->push_back(PropertyInfo(Variant::REAL, "h_offset"));
	p_list->push_back(PropertyInfo(Variant::REAL, "v_offset"));
}

void Camera::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("project_ray_normal", "screen_point"), &Camera::project_ray_normal);
	ObjectTypeDB::bind_method(_MD("project_local_ray_normal", "screen_point"), &Camera::project_local_ray_normal);
	ObjectTypeDB::bind_method(_MD("project_ray_origin", "screen_point"), &Camera::project_ray_origin);
	ObjectTypeDB::bind_method(_MD("unproject_position", "world_point"), &Camera::unproject_position);
	ObjectTypeDB::bind_method(_MD("is_position_behind", "world_point"), &Camera::is_position_behind);
	ObjectTypeDB::bind_method(_MD("project_position", "screen_point"), &Camera::project_position);
	ObjectTypeDB::bind_method(_MD("set_perspective", "fov", "z_near", "z_far"), &Camera::set_perspective);
	ObjectTypeDB::bind_method(_MD("set_orthogonal", "size", "z_near", "z_far"), &Camera::set_orthogonal);
	ObjectTypeDB::bind_method(_MD("make_current"), &Camera::make_current);
	ObjectTypeDB::bind_method(_MD("clear_current"), &Camera::clear_current);
	ObjectTypeDB::bind_method(_MD("is_current"), &Camera::is_current);
	ObjectTypeDB::bind_method(_MD("get_camera_transform"), &Camera::get_camera_transform);
	ObjectTypeDB::bind_method(_MD("get_fov"), &Camera::get_fov);
	ObjectTypeDB::bind_method(_MD("get_size"), &Camera::get_size);
	ObjectTypeDB::bind_method(_MD("get_zfar"), &Camera::get_zfar);
	ObjectTypeDB::bind_method(_MD("get_znear"), &Camera::get_znear);
	ObjectTypeDB::bind_method(_MD("get_projection"), &Camera::get_projection);
	ObjectTypeDB::bind_method(_MD("set_visible_layers", "mask"), &Camera::set_visible_layers);
	ObjectTypeDB::bind_method(_MD("get_visible_layers"), &Camera::get_visible_layers);
	ObjectTypeDB::bind_method(_MD("set_environment", "env:Environment"), &Camera::set_environment);
	ObjectTypeDB::bind_method(_MD("get_environment:Environment"), &Camera::get_environment);
	ObjectTypeDB::bind_method(_MD("set_keep_aspect_mode", "mode"), &Camera::set_keep_aspect_mode);
	ObjectTypeDB::bind_method(_MD("get_keep_aspect_mode"), &Camera::get_keep_aspect_mode);
	// Bound although it is internal, because clear_current reaches it by name through the group
	// call.
	ObjectTypeDB::bind_method(_MD("_camera_make_next_current"), &Camera::_camera_make_next_current);

	BIND_CONSTANT(PROJECTION_PERSPECTIVE);
	BIND_CONSTANT(PROJECTION_ORTHOGONAL);
	BIND_CONSTANT(KEEP_WIDTH);
	BIND_CONSTANT(KEEP_HEIGHT);
}

Camera::Camera() {
	// Comes first because the pushes below need the handle.
	camera_rid = VisualServer::get_singleton()->camera_create();
	// fov, near and far start at 0, so this always reaches the server.
	set_perspective(60, 0.1f, 100);
	// The field starts with its default without passing through the setter, so the value is sent
	// by hand once.
	VisualServer::get_singleton()->camera_set_visible_layers(camera_rid, visible_layers);
}

Camera::~Camera() {
	// The World was handed this object's pointer, so it must drop it before the object goes away.
	_leave_registered_world();
	VisualServer::get_singleton()->free(camera_rid);
}
