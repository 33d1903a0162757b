/*
 * Ties a part of the node tree to a rendering surface: it picks the 2D and 3D worlds shown, keeps
 * the server-side viewport, canvas and sound listeners in step with the node, and turns window
 * input into viewport coordinates. Entering the tree finds the parent viewport, attaches the world
 * and joins the group "_viewports". Input arrives in _vp_input() and _vp_unhandled_input(), is
 * made local, and goes to groups named after this viewport; pointer events nobody handled are
 * queued and tested against physics objects in the next fixed step. Rectangle, override and canvas
 * setters end in shared update methods that push the result to the servers. Objects that callbacks
 * may free, such as cameras and picked bodies, are held by instance ID and looked up before each
 * use.
 */
#include "scene/main/viewport.h"

#include "scene/gui/control.h"

#include "core/image.h"
#include "core/method_bind.h"
#include "core/os/input.h"
#include "core/os/os.h"
#include "core/real_to_int.h"
#include "scene/2d/collision_object_2d.h"
#include "scene/3d/camera.h"
#include "scene/3d/collision_object.h"
#include "scene/main/scene_main_loop.h"
#include "scene/scene_string_names.h"
#include "servers/physics_2d_server.h"
#include "servers/physics_server.h"
#include "servers/spatial_sound_2d_server.h"
#include "servers/spatial_sound_server.h"
#include "servers/visual_server.h"

#include <cmath>

// Null when no visual server exists, as in tools or tests, so each use here tests the result
// first.
static VisualServer *_viewport_vs() {
	return VisualServer::get_singleton();
}

// A size component that can be divided by: finite and not zero.
static bool _viewport_divisible(real_t p_v) {
	return std::isfinite(p_v) && p_v != 0;
}

// ---------------------------------------------------------------------------
// [SECTION] Tree notifications, embedding and listeners
// ---------------------------------------------------------------------------

void Viewport::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_ENTER_TREE: {
			// A render target is drawn through its texture, so it is attached neither to the
			// screen nor to a parent control.
			if (!render_target_enabled) {
				_vp_enter_tree();
			}
			// The nearest viewport among the ancestors, or null for the root. It has to be known
			// before the find_world() call below, which falls back on it.
			parent_viewport = nullptr;
			for (Node *p = get_parent(); p; p = p->get_parent()) {
				parent_viewport = p->cast_to<Viewport>();
				if (parent_viewport) {
					break;
				}
			}
			// Remembered so that leaving the tree removes the very canvas attached here.
			world_canvas = find_world_2d().is_valid() ? find_world_2d()->get_canvas() : RID();
			if (_viewport_vs()) {
				Ref<World> w = find_world();
				_viewport_vs()->viewport_set_scenario(viewport_rid, w.is_valid() ? w->get_scenario() : RID());
				// A world made without the servers (tools, tests) has no canvas.
				if (world_canvas.is_valid()) {
					_viewport_vs()->viewport_attach_canvas(viewport_rid, world_canvas);
				}
			}
			_update_listener();
			_update_listener_2d();
			_update_rect();
			// The real rectangle follows at the next world update.
			if (world_2d.is_valid()) {
				world_2d->_register_viewport(this, Rect2());
			}
			add_to_group("_viewports");
		} break;
		case NOTIFICATION_EXIT_TREE: {
			if (world_2d.is_valid()) {
				world_2d->_remove_viewport(this);
			}
			if (!render_target_enabled) {
				_vp_exit_tree();
			}
			if (_viewport_vs()) {
				_viewport_vs()->viewport_set_scenario(viewport_rid, RID());
			}
			SpatialSoundServer *ss = SpatialSoundServer::get_singleton();
			if (ss && listener_3d_rid.is_valid()) {
				ss->listener_set_space(listener_3d_rid, RID());
			}
			if (_viewport_vs() && world_canvas.is_valid()) {
				_viewport_vs()->viewport_remove_canvas(viewport_rid, world_canvas);
			}
			world_canvas = RID();
			remove_from_group("_viewports");
			parent_viewport = nullptr;
		} break;
		case NOTIFICATION_READY: {
			// Cameras have registered but none was made current, so one is chosen. The set is not
			// kept in tree order, hence the scan over all entries.
			if (known_cameras.size() && !_current_camera()) {
				// The first camera in tree order.
				Camera *first = nullptr;
				for (Set<Camera *>::Element *E = known_cameras.front(); E; E = E->next()) {
					if (!first || first->is_greater_than(E->get())) {
						first = E->get();
					}
				}
				first->make_current();
			}
		} break;
		case NOTIFICATION_FIXED_PROCESS: {
			// The picking pass runs in fixed steps, where set_physics_object_picking() turns this
			// notification on.
			if (picking_enabled) {
				_process_picking();
			}
		} break;
	}
}

// Looks at the direct parent alone: a Control further up does not embed the viewport.
Control *Viewport::_parent_control() const {
	return get_parent() ? get_parent()->cast_to<Control>() : nullptr;
}

// Under a Control parent the viewport is drawn by a canvas item of the
// control's, hidden until the control's next "visibility_changed".
void Viewport::_vp_enter_tree() {
	// Without a parent this is the root viewport, which draws straight to screen 0.
	if (!get_parent()) {
		if (_viewport_vs()) {
			_viewport_vs()->viewport_attach_to_screen(viewport_rid, 0);
		}
		return;
	}
	Control *parent = _parent_control();
	// Under a parent that is not a Control the viewport gets no place to be drawn.
	if (!parent) {
		return;
	}
	const RID parent_ci = parent->get_canvas_item();
	CHECK_COND(!parent_ci.is_valid());
	if (_viewport_vs()) {
		embed_canvas_item = _viewport_vs()->canvas_item_create();
		_viewport_vs()->canvas_item_set_parent(embed_canvas_item, parent_ci);
		_viewport_vs()->canvas_item_set_visible(embed_canvas_item, false);
		_viewport_vs()->canvas_item_attach_viewport(embed_canvas_item, viewport_rid);
	}
	// Signals reach their handlers by method name, so both handlers must stay bound in
	// _bind_methods().
	parent->connect("resized", this, "_parent_resized");
	parent->connect("visibility_changed", this, "_parent_visibility_changed");
}

// Undoes _vp_enter_tree(). It runs on leaving the tree and also when the viewport becomes a render
// target while inside it, so it relies on the parent still being set.
void Viewport::_vp_exit_tree() {
	if (Control *parent = _parent_control()) {
		parent->disconnect("resized", this, "_parent_resized");
		parent->disconnect("visibility_changed", this, "_parent_visibility_changed");
	}
	if (embed_canvas_item.is_valid() && _viewport_vs()) {
		_viewport_vs()->free(embed_canvas_item);
		// Cleared so that _update_rect() and a second exit do not touch a freed item.
		embed_canvas_item = RID();
	}
	if (!get_parent() && _viewport_vs()) {
		_viewport_vs()->viewport_detach(viewport_rid);
	}
}

void Viewport::_parent_resized() {
	_update_rect();
}

void Viewport::_parent_visibility_changed() {
	Control *parent = _parent_control();
	if (!parent) {
		return;
	}
	if (embed_canvas_item.is_valid() && _viewport_vs()) {
		_viewport_vs()->canvas_item_set_visible(embed_canvas_item, parent->is_visible());
	}
	// Whether the viewport may listen depends on _is_shown(), which follows the parent's
	// visibility.
	_update_listener();
	_update_listener_2d();
}

// The root counts as shown, and so does a viewport directly under a visible Control; under any
// other kind of parent the answer is false, which also keeps its sound listeners disconnected.
bool Viewport::_is_shown() const {
	if (!is_inside_tree()) {
		return false;
	}
	if (!get_parent()) {
		return true;
	}
	Control *parent = _parent_control();
	return parent && parent->is_visible();
}

void Viewport::_update_listener() {
	SpatialSoundServer *ss = SpatialSoundServer::get_singleton();
	if (!ss || !listener_3d_rid.is_valid()) {
		return;
	}
	Ref<World> w = find_world();
	// The 3D listener needs a current camera as well, since its transform comes from there. If one
	// condition fails, an empty space disconnects the listener rather than leaving it in the old
	// world.
	if (_is_shown() && audio_listener && _current_camera() && w.is_valid()) {
		ss->listener_set_space(listener_3d_rid, w->get_sound_space());
	} else {
		ss->listener_set_space(listener_3d_rid, RID());
	}
}

void Viewport::_update_listener_2d() {
	SpatialSound2DServer *ss2d = SpatialSound2DServer::get_singleton();
	if (!ss2d || !listener_2d_rid.is_valid()) {
		return;
	}
	// No camera is needed here: the 2D listener's position comes from the canvas transforms.
	if (_is_shown() && audio_listener_2d) {
		ss2d->listener_set_space(listener_2d_rid, world_2d->get_sound_space());
	} else {
		ss2d->listener_set_space(listener_2d_rid, RID());
	}
}

// ---------------------------------------------------------------------------
// [SECTION] Cameras
// ---------------------------------------------------------------------------

Camera *Viewport::_current_camera() const {
	// The camera is kept as an instance ID, so one that has been freed reads as null instead of as
	// a dangling pointer. ID 0 means no camera was set.
	if (!current_camera_id) {
		return nullptr;
	}
	Object *o = ObjectDB::get_instance(current_camera_id);
	return o ? o->cast_to<Camera>() : nullptr;
}

void Viewport::_set_camera(Camera *p_camera) {
	Camera *old = _current_camera();
	if (old == p_camera) {
		return;
	}
	// The old camera is told before the ID changes and the new one after it, so each sees itself
	// as current during its notification. Without a world neither is sent.
	if (old && find_world().is_valid()) {
		old->notification(Camera::NOTIFICATION_CURRENT_LOST);
	}
	current_camera_id = p_camera ? p_camera->get_instance_ID() : 0;
	if (_viewport_vs()) {
		_viewport_vs()->viewport_attach_camera(viewport_rid, p_camera ? p_camera->get_camera() : RID());
	}
	if (p_camera && find_world().is_valid()) {
		p_camera->notification(Camera::NOTIFICATION_CURRENT_GAINED);
	}
	// Gaining or losing a camera can switch the 3D listener on or off, and the new camera's
	// transform has to reach the sound server without waiting for the camera to move.
	_update_listener();
	_camera_transform_changed_notify();
}

// Copies the current camera's transform to the 3D listener; without a camera the listener keeps
// its last one.
void Viewport::_camera_transform_changed_notify() {
	Camera *cam = _current_camera();
	SpatialSoundServer *ss = SpatialSoundServer::get_singleton();
	if (cam && ss && listener_3d_rid.is_valid()) {
		ss->listener_set_transform(listener_3d_rid, cam->get_camera_transform());
	}
}

void Viewport::set_as_audio_listener(bool p_enable) {
	if (p_enable == audio_listener) {
		return;
	}
	audio_listener = p_enable;
	_update_listener();
}

void Viewport::set_as_audio_listener_2d(bool p_enable) {
	if (p_enable == audio_listener_2d) {
		return;
	}
	audio_listener_2d = p_enable;
	_update_listener_2d();
}

// ---------------------------------------------------------------------------
// [SECTION] Rectangle, size override and transforms
// ---------------------------------------------------------------------------

void Viewport::_update_rect() {
	// Outside the tree the rectangle is just stored; entering the tree calls this again and sends
	// it.
	if (!is_inside_tree()) {
		return;
	}
	if (!render_target_enabled) {
		// An embedded viewport takes its size from the control and sits at the origin, so a
		// rectangle given to set_rect() is replaced here. A 320 by 240 parent gives (0, 0, 320,
		// 240).
		if (Control *parent = _parent_control()) {
			rect = Rect2(Point2(), parent->get_size());
		}
	}
	if (_viewport_vs()) {
		VisualServer::ViewportRect vr;
		// A render target's own surface starts at 0, whatever position the rectangle has. The
		// casts drop fractions: a width of 100.7 is sent as 100.
		vr.x = render_target_enabled ? 0 : (int)rect.pos.x;
		vr.y = render_target_enabled ? 0 : (int)rect.pos.y;
		vr.width = (int)rect.size.x;
		vr.height = (int)rect.size.y;
		_viewport_vs()->viewport_set_rect(viewport_rid, vr);
		if (embed_canvas_item.is_valid()) {
			_viewport_vs()->canvas_item_set_custom_rect(embed_canvas_item, true, rect);
		}
	}
	last_server_rect = rect;
	emit_signal("size_changed");
	// The texture reports the viewport's size as its own, so its users must hear of the change.
	render_target_texture->emit_changed();
}

void Viewport::set_rect(const Rect2 &p_rect) {
	if (rect == p_rect) {
		return;
	}
	rect = p_rect;
	// This comes before the stretch update because it may replace the rectangle with the parent
	// control's size, and the stretch scale is computed from that size.
	_update_rect();
	_update_stretch_transform();
}

Rect2 Viewport::get_visible_rect() const {
	Rect2 r;
	// A rectangle that is zero in position and size means none was set, and the window's video
	// mode is used. An active override then replaces the size but leaves the position.
	if (rect.pos == Vector2() && rect.size == Size2()) {
		OS::VideoMode vm = OS::get_singleton()->get_video_mode();
		r = Rect2(Point2(), Size2(vm.width, vm.height));
	} else {
		r = rect;
	}
	if (size_override_enabled) {
		r.size = size_override_size;
	}
	return r;
}

void Viewport::set_size_override(bool p_enable, const Size2 &p_size, const Vector2 &p_margin) {
	if (size_override_enabled == p_enable && p_size == size_override_size) {
		return;
	}
	size_override_enabled = p_enable;
	// The default size of (-1, -1) fails this test, so a call that just switches the override off
	// keeps the size stored before.
	if (p_size.x >= 0 || p_size.y >= 0) {
		size_override_size = p_size;
	}
	size_override_margin = p_margin;
	_update_rect();
	_update_stretch_transform();
}

void Viewport::set_size_override_stretch(bool p_enable) {
	if (p_enable == size_override_stretch_enabled) {
		return;
	}
	size_override_stretch_enabled = p_enable;
	if (size_override_enabled) {
		_update_rect();
	}
	_update_stretch_transform();
}

// Fits the override size plus a margin on both sides into the rectangle. With a rectangle of 800
// by 600, an override of 320 by 240 and a margin of (40, 30), the divisor is 400 by 300, the scale
// 2 and the origin (80, 60); the override's far corner (320, 240) then lands on (720, 540),
// leaving the same margin there.
void Viewport::_update_stretch_transform() {
	stretch_transform = Matrix32();
	if (size_override_stretch_enabled && size_override_enabled) {
		Size2 denom = size_override_size + size_override_margin * 2;
		// An override without area cannot be stretched to: identity.
		if (_viewport_divisible(denom.x) && _viewport_divisible(denom.y)) {
			Size2 scale = rect.size / denom;
			stretch_transform.scale(scale);
			stretch_transform.cols[2] = size_override_margin * scale;
		}
	}
	// Runs in the identity case too, so that turning the stretch off reaches the server.
	_update_global_transform();
}

// p_xf leads from the viewport back to canvas coordinates. The listener is put at the centre of
// the view, and its pan range is the longer side of the view in canvas units. For a view of 800 by
// 600 at double zoom without offset, the centre is (200, 150) and the range 400. The view's
// rotation and scale are not passed on in the listener's transform.
void Viewport::_update_listener_2d_transform(const Matrix32 &p_xf) {
	SpatialSound2DServer *ss2d = SpatialSound2DServer::get_singleton();
	if (!ss2d || !listener_2d_rid.is_valid()) {
		return;
	}
	Size2 ss = get_visible_rect().size;
	Matrix32 lxf;
	lxf.cols[2] = p_xf.xform(ss * 0.5);
	ss2d->listener_set_transform(listener_2d_rid, lxf);
	Size2 s2 = ss * p_xf.get_scale();
	ss2d->listener_set_param(listener_2d_rid, SpatialSound2DServer::LISTENER_PARAM_PAN_RANGE, MAX(s2.x, s2.y));
}

void Viewport::_update_global_transform() {
	// Read from right to left: the global canvas transform applies first, then the stretch. The
	// canvas transform is sent to the server separately by set_canvas_transform(), so it joins in
	// just for the listener below.
	Matrix32 sxf = stretch_transform * global_canvas_transform;
	if (_viewport_vs()) {
		_viewport_vs()->viewport_set_global_canvas_transform(viewport_rid, sxf);
	}
	_update_listener_2d_transform((sxf * canvas_transform).affine_inverse());
}

void Viewport::set_canvas_transform(const Matrix32 &p_transform) {
	canvas_transform = p_transform;
	// The server stores this transform for the pair of viewport and canvas, so both handles have
	// to exist.
	if (_viewport_vs() && world_2d.is_valid() && world_2d->get_canvas().is_valid()) {
		_viewport_vs()->viewport_set_canvas_transform(viewport_rid, world_2d->get_canvas(), canvas_transform);
	}
	_update_listener_2d_transform((global_canvas_transform * canvas_transform).affine_inverse());
}

void Viewport::set_global_canvas_transform(const Matrix32 &p_transform) {
	global_canvas_transform = p_transform;
	_update_global_transform();
}

void Viewport::update_worlds() {
	if (!is_inside_tree()) {
		return;
	}
	if (world_2d.is_valid()) {
		// The visible rectangle is taken back through the canvas transforms, giving the area of
		// the 2D world in view. It is handed over before the world's own update, which can then
		// work with this frame's area.
		const Rect2 r = (global_canvas_transform * canvas_transform).affine_inverse().xform(get_visible_rect());
		world_2d->_update_viewport(this, r);
		world_2d->_update();
	}
	// Viewports may share a 3D world, which is then updated once from each of them, with the same
	// frame number.
	Ref<World> w3 = find_world();
	if (w3.is_valid()) {
		w3->_update(get_tree()->get_frame());
	}
}

Ref<World> Viewport::find_world() const {
	// A private world wins over an assigned one, and that over the parent's. The assigned world
	// stays stored while a private one is in use and takes effect again when that is dropped.
	if (own_world.is_valid()) {
		return own_world;
	}
	if (world.is_valid()) {
		return world;
	}
	return parent_viewport ? parent_viewport->find_world() : Ref<World>();
}

// Walks the branch below this viewport and sends p_what to each Spatial in the tree. This viewport
// itself is not notified, just its children.
void Viewport::_propagate_world(Node *p_node, int p_what) {
	if (p_node != this) {
		if (!p_node->is_inside_tree()) {
			return;
		}
		if (p_node->cast_to<Spatial>()) {
			p_node->notification(p_what);
		} else {
			// A viewport with a world of its own keeps it; one that only
			// uses a private world does not stop the walk.
			Viewport *vp = p_node->cast_to<Viewport>();
			if (vp && vp->world.is_valid()) {
				return;
			}
		}
	}
	for (int i = 0; i < p_node->get_child_count(); i++) {
		_propagate_world(p_node->get_child(i), p_what);
	}
}

// Shared by the assigned and the private world. The order matters: nodes and camera get their exit
// notifications while find_world() still returns the old world, then the member changes, then they
// get the enter notifications with the new world in place. Swapping the steps would make nodes
// leave a world they were never in.
void Viewport::_change_world(const Ref<World> &p_world, bool p_own) {
	if (is_inside_tree()) {
		_propagate_world(this, Spatial::NOTIFICATION_EXIT_WORLD);
	}
	Camera *cam = _current_camera();
	if (cam && find_world().is_valid()) {
		cam->notification(Camera::NOTIFICATION_CURRENT_LOST);
	}
	if (p_own) {
		own_world = p_world;
	} else {
		world = p_world;
	}
	if (is_inside_tree()) {
		_propagate_world(this, Spatial::NOTIFICATION_ENTER_WORLD);
	}
	// Looked up again, because the notifications above may have freed the camera or changed which
	// one is current.
	cam = _current_camera();
	if (cam && find_world().is_valid()) {
		cam->notification(Camera::NOTIFICATION_CURRENT_GAINED);
	}
	// Outside the tree the scenario is left alone; entering the tree sets it.
	if (is_inside_tree() && _viewport_vs()) {
		Ref<World> w = find_world();
		_viewport_vs()->viewport_set_scenario(viewport_rid, w.is_valid() ? w->get_scenario() : RID());
	}
	_update_listener();
}

void Viewport::set_world(const Ref<World> &p_world) {
	if (world == p_world) {
		return;
	}
	_change_world(p_world, false);
}

void Viewport::set_use_own_world(bool p_enable) {
	if (p_enable == own_world.is_valid()) {
		return;
	}
	// Each switch to a private world makes a new one; switching it off drops this viewport's
	// reference to it.
	_change_world(p_enable ? Ref<World>(memnew(World)) : Ref<World>(), true);
}

void Viewport::set_transparent_background(bool p_enable) {
	transparent_bg = p_enable;
	if (_viewport_vs()) {
		_viewport_vs()->viewport_set_transparent_background(viewport_rid, p_enable);
	}
}

// ---------------------------------------------------------------------------
// [SECTION] Render targets
// ---------------------------------------------------------------------------

void Viewport::set_as_render_target(bool p_enable) {
	if (render_target_enabled == p_enable) {
		return;
	}
	render_target_enabled = p_enable;
	if (_viewport_vs()) {
		_viewport_vs()->viewport_set_as_render_target(viewport_rid, p_enable);
	}
	if (is_inside_tree()) {
		// A target gives up its place on the screen or in its parent control, and gets it back
		// when it stops being one. Outside the tree there is nothing to move, since entering it
		// makes the same choice.
		if (p_enable) {
			_vp_exit_tree();
		} else {
			_vp_enter_tree();
		}
	}
	// The handle exists just while the viewport is a target; otherwise the texture hands out an
	// empty one.
	render_target_texture_rid = p_enable && _viewport_vs() ? _viewport_vs()->viewport_get_render_target_texture(viewport_rid) : RID();
	// The new handle gets the filter setting; users redraw with it.
	render_target_texture->set_flags(render_target_texture->flags);
	render_target_texture->emit_changed();
}

void Viewport::set_render_target_update_mode(RenderTargetUpdateMode p_mode) {
	render_target_update_mode = p_mode;
	if (_viewport_vs()) {
		// The value is cast directly, so this enum and the server's must keep the same numbering.
		_viewport_vs()->viewport_set_render_target_update_mode(viewport_rid, (VisualServer::RenderTargetUpdateMode)p_mode);
	}
}

void Viewport::set_render_target_vflip(bool p_enable) {
	render_target_v_flip = p_enable;
	if (_viewport_vs()) {
		_viewport_vs()->viewport_set_render_target_vflip(viewport_rid, p_enable);
	}
}

void Viewport::set_render_target_clear_on_new_frame(bool p_enable) {
	render_target_clear_on_new_frame = p_enable;
	if (_viewport_vs()) {
		_viewport_vs()->viewport_set_render_target_clear_on_new_frame(viewport_rid, p_enable);
	}
}

void Viewport::render_target_clear() {
	if (_viewport_vs()) {
		_viewport_vs()->viewport_render_target_clear(viewport_rid);
	}
}

void Viewport::set_render_target_filter(bool p_enable) {
	// The texture object holds the filter setting, so it outlasts turning the render target off
	// and on.
	render_target_texture->set_flags(p_enable ? Texture::FLAG_FILTER : 0);
}

bool Viewport::get_render_target_filter() const {
	return render_target_texture->get_flags() & Texture::FLAG_FILTER;
}

void Viewport::set_render_target_to_screen_rect(const Rect2 &p_rect) {
	// Says where on the screen the target's picture appears. It is used to map input back into the
	// target, and an all-zero rectangle shuts input off.
	to_screen_rect = p_rect;
	if (_viewport_vs()) {
		_viewport_vs()->viewport_set_render_target_to_screen_rect(viewport_rid, p_rect);
	}
}

// Just places the request with the server; the image is fetched separately through
// get_screen_capture().
void Viewport::queue_screen_capture() {
	if (_viewport_vs()) {
		_viewport_vs()->viewport_queue_screen_capture(viewport_rid);
	}
}

Image Viewport::get_screen_capture() const {
	return _viewport_vs() ? _viewport_vs()->viewport_get_screen_capture(viewport_rid) : Image();
}

// ---------------------------------------------------------------------------
// [SECTION] Input
// ---------------------------------------------------------------------------

Matrix32 Viewport::_get_input_pre_xform() const {
	// Maps window positions to the viewport's own pixels. For a target the offset is set before
	// scaling, so that it is scaled too: shown at (100, 50) with size 200 by 100 and rendered at
	// 400 by 200, the window point (150, 75) becomes (50, 25) and then (100, 50).
	Matrix32 pre_xf;
	if (render_target_enabled) {
		// A zero side cannot be divided by; the identity is returned in that case.
		CHECK_COND_V(to_screen_rect.size.x == 0, pre_xf);
		CHECK_COND_V(to_screen_rect.size.y == 0, pre_xf);
		pre_xf.cols[2] = -to_screen_rect.pos;
		pre_xf.scale(rect.size / to_screen_rect.size);
	} else {
		pre_xf.cols[2] = -rect.pos;
	}
	return pre_xf;
}

void Viewport::_make_input_local(InputEvent &r_event) const {
	// First the window offset is removed, then the final transform is undone. With a rectangle at
	// (10, 20) and a final scale of 2, a pointer at (110, 70) becomes (100, 50) and then (50, 25).
	Matrix32 ai = get_final_transform().affine_inverse() * _get_input_pre_xform();
	switch (r_event.type) {
		case InputEvent::MOUSE_BUTTON: {
			Vector2 g = ai.xform(Vector2(r_event.mouse_button.global_x, r_event.mouse_button.global_y));
			Vector2 l = ai.xform(Vector2(r_event.mouse_button.x, r_event.mouse_button.y));
			r_event.mouse_button.x = real_to_int32(l.x);
			r_event.mouse_button.y = real_to_int32(l.y);
			r_event.mouse_button.global_x = real_to_int32(g.x);
			r_event.mouse_button.global_y = real_to_int32(g.y);
		} break;
		case InputEvent::MOUSE_MOTION: {
			Vector2 g = ai.xform(Vector2(r_event.mouse_motion.global_x, r_event.mouse_motion.global_y));
			Vector2 l = ai.xform(Vector2(r_event.mouse_motion.x, r_event.mouse_motion.y));
			// Relative motion and speed are differences, so they take the scale and rotation but
			// not the offset: in the same setting a motion of (8, 4) becomes (4, 2). Speeds are
			// stored without the integer conversion.
			Vector2 r = ai.basis_xform(Vector2(r_event.mouse_motion.relative_x, r_event.mouse_motion.relative_y));
			Vector2 s = ai.basis_xform(Vector2(r_event.mouse_motion.speed_x, r_event.mouse_motion.speed_y));
			r_event.mouse_motion.x = real_to_int32(l.x);
			r_event.mouse_motion.y = real_to_int32(l.y);
			r_event.mouse_motion.global_x = real_to_int32(g.x);
			r_event.mouse_motion.global_y = real_to_int32(g.y);
			r_event.mouse_motion.relative_x = real_to_int32(r.x);
			r_event.mouse_motion.relative_y = real_to_int32(r.y);
			r_event.mouse_motion.speed_x = s.x;
			r_event.mouse_motion.speed_y = s.y;
		} break;
		case InputEvent::SCREEN_TOUCH: {
			Vector2 t = ai.xform(Vector2(r_event.screen_touch.x, r_event.screen_touch.y));
			r_event.screen_touch.x = real_to_int32(t.x);
			r_event.screen_touch.y = real_to_int32(t.y);
		} break;
		case InputEvent::SCREEN_DRAG: {
			Vector2 t = ai.xform(Vector2(r_event.screen_drag.x, r_event.screen_drag.y));
			Vector2 r = ai.basis_xform(Vector2(r_event.screen_drag.relative_x, r_event.screen_drag.relative_y));
			Vector2 s = ai.basis_xform(Vector2(r_event.screen_drag.speed_x, r_event.screen_drag.speed_y));
			r_event.screen_drag.x = real_to_int32(t.x);
			r_event.screen_drag.y = real_to_int32(t.y);
			r_event.screen_drag.relative_x = real_to_int32(r.x);
			r_event.screen_drag.relative_y = real_to_int32(r.y);
			r_event.screen_drag.speed_x = s.x;
			r_event.screen_drag.speed_y = s.y;
		} break;
		// Events without a position, such as keys, pass unchanged.
		default:
			break;
	}
}

void Viewport::_vp_input(const InputEvent &p_ev) {
	// Leaving here also keeps an unset rectangle from failing the size checks in
	// _get_input_pre_xform().
	if (render_target_enabled && to_screen_rect == Rect2()) {
		return; // a render target shown nowhere gets no input
	}
	// The event is converted in a copy, since the caller's event is constant and each viewport
	// needs it in its own coordinates.
	InputEvent ev = p_ev;
	_make_input_local(ev);
	input(ev);
}

void Viewport::_vp_unhandled_input(const InputEvent &p_ev) {
	if (render_target_enabled && to_screen_rect == Rect2()) {
		return;
	}
	InputEvent ev = p_ev;
	_make_input_local(ev);
	unhandled_input(ev);
}

void Viewport::input(const InputEvent &p_event) {
	// The event must already be in viewport coordinates: _vp_input() converts it first, and a
	// direct caller has to do the same.
	CHECK_COND(!is_inside_tree());
	SceneTree *tree = get_tree();
	tree->_call_input_pause(input_group, SceneStringNames::get_singleton()->_input, p_event);
	// The GUI sees every event that reached the nodes, handled or not.
	tree->call_group(SceneTree::GROUP_CALL_REVERSE | SceneTree::GROUP_CALL_REALTIME | SceneTree::GROUP_CALL_MULTILEVEL,
	                 gui_input_group, SceneStringNames::get_singleton()->_gui_input, p_event);
}

void Viewport::unhandled_input(const InputEvent &p_event) {
	CHECK_COND(!is_inside_tree());
	SceneTree *tree = get_tree();
	// The order gives nodes the first chance, then key handlers, then physics picking. Each later
	// stage checks the handled flag again, because the stage before it may have set it.
	tree->_call_input_pause(unhandled_input_group, SceneStringNames::get_singleton()->_unhandled_input, p_event);
	if (!tree->is_input_handled() && p_event.type == InputEvent::KEY) {
		tree->_call_input_pause(unhandled_key_input_group, SceneStringNames::get_singleton()->_unhandled_key_input, p_event);
	}
	// Queued for the next picking pass only while that pass can run: a paused
	// viewport gets no fixed-process notification, and the queue would grow
	// without bound.
	if (picking_enabled && !tree->is_input_handled() && can_process() &&
	    (p_event.type == InputEvent::MOUSE_MOTION || p_event.type == InputEvent::MOUSE_BUTTON ||
	     p_event.type == InputEvent::SCREEN_TOUCH || p_event.type == InputEvent::SCREEN_DRAG)) {
		picking_events.push_back(p_event);
	}
}

Vector2 Viewport::get_mouse_pos() const {
	Input *in = Input::get_singleton();
	Vector2 p = in ? in->get_mouse_pos() : Vector2();
	// The same mapping as for events, so a polled position agrees with the one nodes receive.
	return (get_final_transform().affine_inverse() * _get_input_pre_xform()).xform(p);
}

void Viewport::warp_mouse(const Vector2 &p_pos) {
	Matrix32 xform = get_final_transform().affine_inverse() * _get_input_pre_xform();
	// The inverse of the mapping in get_mouse_pos(), from viewport back to window coordinates.
	Vector2 gpos = xform.affine_inverse().xform(p_pos);
	if (Input::get_singleton()) {
		Input::get_singleton()->warp_mouse_pos(gpos);
	}
}

// ---------------------------------------------------------------------------
// [SECTION] Physics picking
// ---------------------------------------------------------------------------

void Viewport::set_physics_object_picking(bool p_enable) {
	picking_enabled = p_enable;
	// Picking is driven by the fixed-process notification, so the two are switched together.
	set_fixed_process(picking_enabled);
	if (!picking_enabled) {
		// Emptying the queue and resetting the index also ends a pass in progress, when a callback
		// turns picking off: its loop condition then compares 0 with 0.
		picking_events.clear();
		picking_head = 0;
	}
}

// The object an ID names, when it is still alive and of class T. Picking
// never keeps pointers between calls: any call into a script may free any
// hit object, its own included.
template <class T>
static T *_picking_lookup(uint32_t p_id) {
	if (!p_id) {
		return nullptr;
	}
	Object *o = ObjectDB::get_instance(p_id);
	return o ? o->cast_to<T>() : nullptr;
}

// Used for both the layer and the type mask, so no object is filtered out by its bits.
static const uint32_t PICKING_ALL_BITS = 0xFFFFFFFF;
// Objects beyond this many under one point are not reported for that event.
static const int PICKING_MAX_2D_RESULTS = 64;
// In world units; a 3D object farther along the ray is not picked.
static const real_t PICKING_RAY_LENGTH = 10000;

// Moves the 3D hover to the object p_id, where 0 means nothing. The old object hears its exit
// before the new one its enter, and the new one is looked up after the exit callback, which may
// have freed it.
void Viewport::_test_new_mouseover(uint32_t p_id) {
	if (p_id == picking_hover_id) {
		return;
	}
	if (CollisionObject *old = _picking_lookup<CollisionObject>(picking_hover_id)) {
		old->_mouse_exit();
	}
	if (CollisionObject *co = _picking_lookup<CollisionObject>(p_id)) {
		co->_mouse_enter();
	}
	picking_hover_id = p_id;
}

// Works through the queued pointer events. Each is offered to the 2D objects under it, then to a
// 3D captor if there is one, and otherwise to the 3D object hit by a camera ray. Consecutive
// events at one position share a ray.
void Viewport::_process_picking() {
	// A position no real event has, so the first event to get this far casts its own ray.
	Vector2 last_pos(1e20, 1e20);
	uint32_t last_id = 0;
	PhysicsDirectSpaceState::RayResult last_result;
	bool motion_seen = false;

	// Asked only when there is something to test: a pass without events
	// needs no space state.
	Physics2DServer *ps2d = Physics2DServer::get_singleton();
	Physics2DDirectSpaceState *ss2d = nullptr;
	if (picking_head < picking_events.size() && ps2d && world_2d->get_space().is_valid()) {
		ss2d = ps2d->space_get_direct_state(world_2d->get_space());
	}

	// A callback may queue more events (they are handled in this pass) or
	// turn picking off (which empties the queue).
	while (picking_head < picking_events.size()) {
		// Copied, not referenced: a callback may queue events, which can move the storage, or
		// clear the queue. The index advances first, so an event is handled once even when the
		// loop body leaves early.
		const InputEvent ev = picking_events[picking_head++];

		Vector2 pos;
		switch (ev.type) {
			case InputEvent::MOUSE_MOTION:
				pos = Vector2(ev.mouse_motion.x, ev.mouse_motion.y);
				motion_seen = true;
				// Kept across passes for the still-pointer test at the end; buttons and touches do
				// not change it.
				picking_last_mouse_pos = pos;
				break;
			case InputEvent::MOUSE_BUTTON:
				pos = Vector2(ev.mouse_button.x, ev.mouse_button.y);
				break;
			case InputEvent::SCREEN_TOUCH:
				pos = Vector2(ev.screen_touch.x, ev.screen_touch.y);
				break;
			case InputEvent::SCREEN_DRAG:
				pos = Vector2(ev.screen_drag.x, ev.screen_drag.y);
				break;
			default:
				break;
		}
		const bool left_button = ev.type == InputEvent::MOUSE_BUTTON && ev.mouse_button.button_index == 1;

		// 2D: a point query in world coordinates.
		if (ss2d) {
			// The frame number serves as a stamp: each object under the point gets the current
			// one, and entries with another stamp have been left. An object last stamped 120 and
			// not hit by an event in frame 121 gets its exit then.
			uint64_t frame = get_tree()->get_frame();
			Vector2 point = canvas_transform.affine_inverse().xform(pos);
			Physics2DDirectSpaceState::ShapeResult res[PICKING_MAX_2D_RESULTS];
			int rc = ss2d->intersect_point(point, res, PICKING_MAX_2D_RESULTS, Set<RID>(), PICKING_ALL_BITS, PICKING_ALL_BITS);
			for (int i = 0; i < rc; i++) {
				uint32_t id = res[i].collider_id;
				if (!_picking_lookup<CollisionObject2D>(id)) {
					continue;
				}
				Map<uint32_t, uint64_t>::Element *F = picking_hover_2d.find(id);
				if (F) {
					F->get() = frame;
				} else {
					// Recorded before the callback runs, so the object already counts as hovered
					// during its enter call.
					picking_hover_2d[id] = frame;
					_picking_lookup<CollisionObject2D>(id)->_mouse_enter();
				}
				// The enter callback may have freed it.
				if (CollisionObject2D *co = _picking_lookup<CollisionObject2D>(id)) {
					co->_input_event(this, ev, res[i].shape);
				}
			}
			// The IDs are collected first because exit callbacks run scripts and the map must not
			// change while it is walked. Erasing is a separate step that also removes objects
			// freed meanwhile, for which there is no exit call.
			std::vector<uint32_t> gone;
			for (Map<uint32_t, uint64_t>::Element *E = picking_hover_2d.front(); E; E = E->next()) {
				if (E->get() != frame) {
					gone.push_back(E->key());
				}
			}
			for (uint32_t id : gone) {
				if (CollisionObject2D *co = _picking_lookup<CollisionObject2D>(id)) {
					co->_mouse_exit();
				}
			}
			for (uint32_t id : gone) {
				picking_hover_2d.erase(id);
			}
		}

		// 3D, a capture first: every pointer event goes to the captor until
		// a left-button release.
		if (picking_capture_id) {
			if (CollisionObject *co = _picking_lookup<CollisionObject>(picking_capture_id)) {
				// No ray is cast for a captor, so the position, normal and shape are passed as
				// zeros.
				co->_input_event(_current_camera(), ev, Vector3(), Vector3(), 0);
				// Checked after delivery, so the captor still receives the release that ends its
				// capture.
				if (left_button && !ev.mouse_button.pressed) {
					picking_capture_id = 0;
				}
				continue;
			}
			// The captor has been freed; the capture ends and this event goes on to the ordinary
			// ray test.
			picking_capture_id = 0;
		}

		// 3D, the same position as the last ray: no new ray.
		if (pos == last_pos) {
			// If a motion at (200, 150) hit an object, a click that follows at (200, 150) goes to
			// it with the stored position, normal and shape.
			if (CollisionObject *co = _picking_lookup<CollisionObject>(last_id)) {
				co->_input_event(_current_camera(), ev, last_result.position, last_result.normal, last_result.shape);
				// Looked up again, since the input callback may have freed the object. A capture
				// begins just on a left press, and just for objects that ask for it.
				co = _picking_lookup<CollisionObject>(last_id);
				if (co && co->get_capture_input_on_drag() && left_button && ev.mouse_button.pressed) {
					picking_capture_id = last_id;
				}
			}
			continue;
		}

		// 3D, a ray from the current camera.
		Camera *cam = _current_camera();
		if (!cam) {
			continue;
		}
		Vector3 from = cam->project_ray_origin(pos);
		Vector3 dir = cam->project_ray_normal(pos);
		PhysicsServer *ps = PhysicsServer::get_singleton();
		Ref<World> w = find_world();
		// Null without a physics server or a 3D world; the event then reaches no 3D object.
		PhysicsDirectSpaceState *ss = ps && w.is_valid() ? ps->space_get_direct_state(w->get_space()) : nullptr;
		if (ss) {
			PhysicsDirectSpaceState::RayResult result;
			bool hit = ss->intersect_ray(from, from + dir * PICKING_RAY_LENGTH, result, Set<RID>(), PICKING_ALL_BITS, PICKING_ALL_BITS);
			// A collider that is gone or is not a CollisionObject counts as a miss.
			CollisionObject *co = hit ? _picking_lookup<CollisionObject>(result.collider_id) : nullptr;
			if (co) {
				co->_input_event(_current_camera(), ev, result.position, result.normal, result.shape);
				// Stored for later events at the same position, which reuse it instead of casting
				// again.
				last_result = result;
				last_id = result.collider_id;
				co = _picking_lookup<CollisionObject>(last_id);
				if (co && co->get_capture_input_on_drag() && ev.type == InputEvent::MOUSE_BUTTON) {
					if (left_button && ev.mouse_button.pressed) {
						picking_capture_id = last_id;
					}
				} else if (ev.type == InputEvent::MOUSE_MOTION) {
					_test_new_mouseover(last_id);
				}
			} else if (ev.type == InputEvent::MOUSE_MOTION) {
				// A motion over empty space ends the hover; a button event there leaves it as it
				// is.
				_test_new_mouseover(0);
			}
		}
		last_pos = pos;
	}

	// Events are consumed by moving the index, and the storage is emptied in one go once the loop
	// has reached its end.
	picking_events.clear();
	picking_head = 0;

	// A still pointer: the hover follows objects that move under it.
	Camera *cam = _current_camera();
	// Skipped when a motion in this pass already updated the hover, or when no motion has ever set
	// the position, which the value 1e20 marks.
	if (!motion_seen && cam && picking_last_mouse_pos != Vector2(1e20, 1e20)) {
		Vector3 from = cam->project_ray_origin(picking_last_mouse_pos);
		Vector3 dir = cam->project_ray_normal(picking_last_mouse_pos);
		PhysicsServer *ps = PhysicsServer::get_singleton();
		Ref<World> w = find_world();
		PhysicsDirectSpaceState *ss = ps && w.is_valid() ? ps->space_get_direct_state(w->get_space()) : nullptr;
		if (ss) {
			PhysicsDirectSpaceState::RayResult result;
			bool hit = ss->intersect_ray(from, from + dir * PICKING_RAY_LENGTH, result, Set<RID>(), PICKING_ALL_BITS, PICKING_ALL_BITS);
			// The hover changes just when the object under the pointer does, so casting this ray
			// in every step causes no repeated enter calls.
			_test_new_mouseover(hit && _picking_lookup<CollisionObject>(result.collider_id) ? result.collider_id : 0);
		}
	}
}

// ---------------------------------------------------------------------------
// [SECTION] Script interface, construction
// ---------------------------------------------------------------------------

void Viewport::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_rect", "rect"), &Viewport::set_rect);
	ObjectTypeDB::bind_method(_MD("get_rect"), &Viewport::get_rect);
	ObjectTypeDB::bind_method(_MD("find_world_2d:World2D"), &Viewport::find_world_2d);
	ObjectTypeDB::bind_method(_MD("set_world", "world:World"), &Viewport::set_world);
	ObjectTypeDB::bind_method(_MD("get_world:World"), &Viewport::get_world);
	ObjectTypeDB::bind_method(_MD("find_world:World"), &Viewport::find_world);
	ObjectTypeDB::bind_method(_MD("set_canvas_transform", "xform"), &Viewport::set_canvas_transform);
	ObjectTypeDB::bind_method(_MD("get_canvas_transform"), &Viewport::get_canvas_transform);
	ObjectTypeDB::bind_method(_MD("set_global_canvas_transform", "xform"), &Viewport::set_global_canvas_transform);
	ObjectTypeDB::bind_method(_MD("get_global_canvas_transform"), &Viewport::get_global_canvas_transform);
	ObjectTypeDB::bind_method(_MD("get_final_transform"), &Viewport::get_final_transform);
	ObjectTypeDB::bind_method(_MD("get_visible_rect"), &Viewport::get_visible_rect);
	ObjectTypeDB::bind_method(_MD("set_transparent_background", "enable"), &Viewport::set_transparent_background);
	ObjectTypeDB::bind_method(_MD("has_transparent_background"), &Viewport::has_transparent_background);
	// The handlers with a leading underscore are bound because signals and group calls find
	// methods by name; removing a binding would break the connection without a compile error.
	ObjectTypeDB::bind_method(_MD("_parent_visibility_changed"), &Viewport::_parent_visibility_changed);
	ObjectTypeDB::bind_method(_MD("_parent_resized"), &Viewport::_parent_resized);
	ObjectTypeDB::bind_method(_MD("_vp_input"), &Viewport::_vp_input);
	ObjectTypeDB::bind_method(_MD("_vp_unhandled_input"), &Viewport::_vp_unhandled_input);
	// The default size of (-1, -1) means "keep the stored size", so scripts can switch the
	// override with one argument.
	ObjectTypeDB::bind_method(_MD("set_size_override", "enable", "size", "margin"), &Viewport::set_size_override, DEFVAL(Size2(-1, -1)), DEFVAL(Size2(0, 0)));
	ObjectTypeDB::bind_method(_MD("get_size_override"), &Viewport::get_size_override);
	ObjectTypeDB::bind_method(_MD("is_size_override_enabled"), &Viewport::is_size_override_enabled);
	ObjectTypeDB::bind_method(_MD("set_size_override_stretch", "enabled"), &Viewport::set_size_override_stretch);
	ObjectTypeDB::bind_method(_MD("is_size_override_stretch_enabled"), &Viewport::is_size_override_stretch_enabled);
	ObjectTypeDB::bind_method(_MD("queue_screen_capture"), &Viewport::queue_screen_capture);
	ObjectTypeDB::bind_method(_MD("get_screen_capture"), &Viewport::get_screen_capture);
	ObjectTypeDB::bind_method(_MD("set_as_render_target", "enable"), &Viewport::set_as_render_target);
	ObjectTypeDB::bind_method(_MD("is_set_as_render_target"), &Viewport::is_set_as_render_target);
	ObjectTypeDB::bind_method(_MD("set_render_target_vflip", "enable"), &Viewport::set_render_target_vflip);
	ObjectTypeDB::bind_method(_MD("get_render_target_vflip"), &Viewport::get_render_target_vflip);
	ObjectTypeDB::bind_method(_MD("set_render_target_clear_on_new_frame", "enable"), &Viewport::set_render_target_clear_on_new_frame);
	ObjectTypeDB::bind_method(_MD("get_render_target_clear_on_new_frame"), &Viewport::get_render_target_clear_on_new_frame);
	ObjectTypeDB::bind_method(_MD("render_target_clear"), &Viewport::render_target_clear);
	ObjectTypeDB::bind_method(_MD("set_render_target_filter", "enable"), &Viewport::set_render_target_filter);
	ObjectTypeDB::bind_method(_MD("get_render_target_filter"), &Viewport::get_render_target_filter);
	ObjectTypeDB::bind_method(_MD("set_render_target_gen_mipmaps", "enable"), &Viewport::set_render_target_gen_mipmaps);
	ObjectTypeDB::bind_method(_MD("get_render_target_gen_mipmaps"), &Viewport::get_render_target_gen_mipmaps);
	ObjectTypeDB::bind_method(_MD("set_render_target_update_mode", "mode"), &Viewport::set_render_target_update_mode);
	ObjectTypeDB::bind_method(_MD("get_render_target_update_mode"), &Viewport::get_render_target_update_mode);
	ObjectTypeDB::bind_method(_MD("get_render_target_texture:RenderTargetTexture"), &Viewport::get_render_target_texture);
	ObjectTypeDB::bind_method(_MD("set_physics_object_picking", "enable"), &Viewport::set_physics_object_picking);
	ObjectTypeDB::bind_method(_MD("get_physics_object_picking"), &Viewport::get_physics_object_picking);
	ObjectTypeDB::bind_method(_MD("get_viewport"), &Viewport::get_viewport);
	ObjectTypeDB::bind_method(_MD("input", "local_event"), &Viewport::input);
	ObjectTypeDB::bind_method(_MD("unhandled_input", "local_event"), &Viewport::unhandled_input);
	ObjectTypeDB::bind_method(_MD("update_worlds"), &Viewport::update_worlds);
	ObjectTypeDB::bind_method(_MD("set_use_own_world", "enable"), &Viewport::set_use_own_world);
	ObjectTypeDB::bind_method(_MD("is_using_own_world"), &Viewport::is_using_own_world);
	ObjectTypeDB::bind_method(_MD("get_camera:Camera"), &Viewport::get_camera);
	ObjectTypeDB::bind_method(_MD("set_as_audio_listener", "enable"), &Viewport::set_as_audio_listener);
	ObjectTypeDB::bind_method(_MD("is_audio_listener"), &Viewport::is_audio_listener);
	ObjectTypeDB::bind_method(_MD("set_as_audio_listener_2d", "enable"), &Viewport::set_as_audio_listener_2d);
	ObjectTypeDB::bind_method(_MD("is_audio_listener_2d"), &Viewport::is_audio_listener_2d);
	ObjectTypeDB::bind_method(_MD("set_render_target_to_screen_rect"), &Viewport::set_render_target_to_screen_rect);
	ObjectTypeDB::bind_method(_MD("get_mouse_pos"), &Viewport::get_mouse_pos);
	ObjectTypeDB::bind_method(_MD("warp_mouse", "to_pos"), &Viewport::warp_mouse);

	ObjectTypeDB::add_property("Viewport", PropertyInfo(Variant::RECT2, "rect"), "set_rect", "get_rect");
	ObjectTypeDB::add_property("Viewport", PropertyInfo(Variant::BOOL, "own_world"), "set_use_own_world", "is_using_own_world");
	ObjectTypeDB::add_property("Viewport", PropertyInfo(Variant::OBJECT, "world", PROPERTY_HINT_RESOURCE_TYPE, "World"), "set_world", "get_world");
	ObjectTypeDB::add_property("Viewport", PropertyInfo(Variant::BOOL, "transparent_bg"), "set_transparent_background", "has_transparent_background");
	ObjectTypeDB::add_property("Viewport", PropertyInfo(Variant::BOOL, "render_target/enabled"), "set_as_render_target", "is_set_as_render_target");
	ObjectTypeDB::add_property("Viewport", PropertyInfo(Variant::BOOL, "render_target/v_flip"), "set_render_target_vflip", "get_render_target_vflip");
	ObjectTypeDB::add_property("Viewport", PropertyInfo(Variant::BOOL, "render_target/clear_on_new_frame"), "set_render_target_clear_on_new_frame", "get_render_target_clear_on_new_frame");
	ObjectTypeDB::add_property("Viewport", PropertyInfo(Variant::BOOL, "render_target/filter"), "set_render_target_filter", "get_render_target_filter");
	ObjectTypeDB::add_property("Viewport", PropertyInfo(Variant::BOOL, "render_target/gen_mipmaps"), "set_render_target_gen_mipmaps", "get_render_target_gen_mipmaps");
	// The editor turns an entry's position in this list into its value, so the order must follow
	// the enum's.
	ObjectTypeDB::add_property("Viewport", PropertyInfo(Variant::INT, "render_target/update_mode", PROPERTY_HINT_ENUM, "Disabled,Once,When Visible,Always"), "set_render_target_update_mode", "get_render_target_update_mode");
	ObjectTypeDB::add_property("Viewport", PropertyInfo(Variant::BOOL, "audio_listener/enable_2d"), "set_as_audio_listener_2d", "is_audio_listener_2d");
	ObjectTypeDB::add_property("Viewport", PropertyInfo(Variant::BOOL, "audio_listener/enable_3d"), "set_as_audio_listener", "is_audio_listener");
	ObjectTypeDB::add_property("Viewport", PropertyInfo(Variant::BOOL, "physics/object_picking"), "set_physics_object_picking", "get_physics_object_picking");

	ObjectTypeDB::add_signal("Viewport", MethodInfo("size_changed"));

	BIND_CONSTANT(RENDER_TARGET_UPDATE_DISABLED);
	BIND_CONSTANT(RENDER_TARGET_UPDATE_ONCE);
	BIND_CONSTANT(RENDER_TARGET_UPDATE_WHEN_VISIBLE);
	BIND_CONSTANT(RENDER_TARGET_UPDATE_ALWAYS);
}

Viewport::Viewport() {
	// Made here without condition, so the 2D listener and picking code can use world_2d without
	// testing it.
	world_2d = Ref<World2D>(memnew(World2D));
	// Each server handle is created just if its server exists; otherwise it stays empty, and the
	// methods above skip the calls that need it.
	if (_viewport_vs()) {
		viewport_rid = _viewport_vs()->viewport_create();
	}
	if (SpatialSoundServer::get_singleton()) {
		listener_3d_rid = SpatialSoundServer::get_singleton()->listener_create();
	}
	if (SpatialSound2DServer::get_singleton()) {
		listener_2d_rid = SpatialSound2DServer::get_singleton()->listener_create();
	}
	// The instance ID makes the group names unique, so an input call reaches this viewport's nodes
	// and not those of another. For ID 57 the first group is "_vp_input57".
	String id = itos(get_instance_ID());
	input_group = "_vp_input" + id;
	gui_input_group = "_vp_gui_input" + id;
	unhandled_input_group = "_vp_unhandled_input" + id;
	unhandled_key_input_group = "_vp_unhandled_key_input" + id;
	// The texture points back to the viewport without owning it; the destructor clears that
	// pointer.
	render_target_texture = Ref<RenderTargetTexture>(memnew(RenderTargetTexture(this)));
}

Viewport::~Viewport() {
	// A server may have been shut down before the viewport, so its presence is tested again before
	// freeing.
	if (_viewport_vs() && viewport_rid.is_valid()) {
		_viewport_vs()->free(viewport_rid);
	}
	if (SpatialSoundServer::get_singleton() && listener_3d_rid.is_valid()) {
		SpatialSoundServer::get_singleton()->free(listener_3d_rid);
	}
	if (SpatialSound2DServer::get_singleton() && listener_2d_rid.is_valid()) {
		SpatialSound2DServer::get_singleton()->free(listener_2d_rid);
	}
	// A texture held elsewhere outlives the viewport and reports that.
	render_target_texture->vp = nullptr;
}

// ---------------------------------------------------------------------------
// [SECTION] RenderTargetTexture
// ---------------------------------------------------------------------------

RenderTargetTexture::RenderTargetTexture(Viewport *p_vp)
    : vp(p_vp) {
}

RID RenderTargetTexture::get_rid() const {
	// The pointer is null once the viewport is destroyed; this and the size getters then report an
	// error and return an empty value.
	CHECK_COND_V(!vp, RID());
	return vp->get_render_target_texture_rid();
}

int RenderTargetTexture::get_width() const {
	CHECK_COND_V(!vp, 0);
	// The size is read from the viewport at each call, not stored. Width and height drop
	// fractions, while get_size() keeps them.
	return (int)vp->get_rect().size.x;
}

int RenderTargetTexture::get_height() const {
	CHECK_COND_V(!vp, 0);
	return (int)vp->get_rect().size.y;
}

Size2 RenderTargetTexture::get_size() const {
	CHECK_COND_V(!vp, Size2());
	return vp->get_rect().size;
}

void RenderTargetTexture::set_flags(uint32_t p_flags) {
	CHECK_COND(!vp);
	// Flags other than the filter are dropped. The value is stored even without a handle, and
	// set_as_render_target() applies it once there is one.
	flags = p_flags & FLAG_FILTER;
	// Before the viewport renders to a target there is no handle to set.
	VisualServer *vs = VisualServer::get_singleton();
	if (vs && vp->get_render_target_texture_rid().is_valid()) {
		vs->texture_set_flags(vp->get_render_target_texture_rid(), flags);
	}
}
