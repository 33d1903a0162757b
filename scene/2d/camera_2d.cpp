/*
 * Turns the node's position into a canvas transform and hands it to the viewport. Tree
 * notifications, several setters and being made current all lead to _update_scroll, which does
 * nothing unless the camera is current, and then calls get_camera_transform. That method carries
 * state from one call to the next: the dragged position, the smoothed position and the flag that
 * makes it snap. Entering the tree finds the viewport and builds the group names, which must exist
 * before a group call is made. Which camera is current is settled by a call to the whole group,
 * with each member comparing itself to the chosen one.
 */
#include "scene/2d/camera_2d.h"

#include "core/object_type_db.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"

void Camera2D::_update_scroll() {
	// The tree test comes first because the next one dereferences get_tree(). Under the editor
	// hint the viewport's transform is left alone.
	if (!is_inside_tree() || get_tree()->is_editor_hint() || !current) {
		return;
	}
	Matrix32 xform = get_camera_transform();
	if (viewport) {
		viewport->set_canvas_transform(xform);
	}
	get_tree()->call_group(SceneTree::GROUP_CALL_REALTIME, group_name, "_camera_moved", xform);
}

// Works in stages: follow the node, smooth, find the view's top left corner, limit it, then invert
// the placement. Outside a tree it returns the identity and leaves all state as it was.
Matrix32 Camera2D::get_camera_transform() {
	if (!get_tree()) {
		return Matrix32();
	}
	const Size2 screen_size = get_viewport_rect().size;
	const Point2 new_camera_pos = get_global_transform().get_origin();
	Point2 ret_camera_pos;

	// Snapping skips drag margins, h/v offsets and smoothing, so the view starts on the node
	// instead of gliding in from an old position.
	if (first) {
		first = false;
		camera_pos = new_camera_pos;
		smoothed_camera_pos = camera_pos;
		ret_camera_pos = camera_pos;
	} else {
		if (anchor_mode == ANCHOR_MODE_DRAG_CENTER) {
			// The camera moves only as far as needed to keep the node within the margins. With a
			// screen 1000 wide and margins of 0.2, the slack is 500 * 0.2 = 100: if the camera is
			// at 0 and the node goes to 150, the camera moves to 50. If the node then returns to
			// 0, the camera stays at 50.
			if (h_drag_enabled) {
				camera_pos.x = MIN(camera_pos.x, new_camera_pos.x + screen_size.x * 0.5f * drag_margin[MARGIN_RIGHT]);
				camera_pos.x = MAX(camera_pos.x, new_camera_pos.x - screen_size.x * 0.5f * drag_margin[MARGIN_LEFT]);
			} else {
				// A negative offset scales by the right margin, a positive one
				// by the left: the sides are crossed on purpose for scenes
				// made with this rule.
				const float m = h_ofs < 0 ? drag_margin[MARGIN_RIGHT] : drag_margin[MARGIN_LEFT];
				// Without dragging, the camera sits at a set distance from the node: for a width
				// of 1000, h_ofs 0.5 and margin 0.2, that is 500 * 0.5 * 0.2 = 50.
				camera_pos.x = new_camera_pos.x + screen_size.x * 0.5f * h_ofs * m;
			}
			if (v_drag_enabled) {
				camera_pos.y = MIN(camera_pos.y, new_camera_pos.y + screen_size.y * 0.5f * drag_margin[MARGIN_BOTTOM]);
				camera_pos.y = MAX(camera_pos.y, new_camera_pos.y - screen_size.y * 0.5f * drag_margin[MARGIN_TOP]);
			} else {
				const float m = v_ofs < 0 ? drag_margin[MARGIN_TOP] : drag_margin[MARGIN_BOTTOM];
				camera_pos.y = new_camera_pos.y + screen_size.y * 0.5f * v_ofs * m;
			}
		} else if (anchor_mode == ANCHOR_MODE_FIXED_TOP_LEFT) {
			camera_pos = new_camera_pos;
		}

		if (smoothing > 0) {
			// Chases the node itself, not the drag-limited position; no
			// clamp, so a speed above the step rate overshoots.
			const float c = smoothing * get_tree()->get_fixed_process_time();
			// Each call covers a fraction of the remaining distance. At speed 5 and 60 steps a
			// second c is 1/12, so a gap of 120 shrinks by 10. Extra calls, such as from
			// force_update_scroll, advance the smoothing too.
			smoothed_camera_pos = ((new_camera_pos - smoothed_camera_pos) * c) + smoothed_camera_pos;
			ret_camera_pos = smoothed_camera_pos;
		} else {
			// The smoothed position is kept up to date here as well, so that smoothing switched on
			// later starts from the present view and not from a stale point.
			ret_camera_pos = smoothed_camera_pos = camera_pos;
		}
	}

	// Distance from the view's top left corner to the camera position, in world units. At zoom 2 a
	// screen 1000 wide spans 2000 units, so the corner lies 1000 to the left. In fixed mode the
	// position is itself the corner.
	Point2 screen_offset = anchor_mode == ANCHOR_MODE_DRAG_CENTER ? screen_size * 0.5f * zoom : Point2();
	const float angle = get_global_transform().get_rotation();
	if (rotating) {
		// The corner has to turn with the view, or the camera position would drift from the middle
		// of the screen as the node rotates.
		screen_offset = screen_offset.rotated(angle);
	}

	// Limits and the screen centre work with the unzoomed size.
	Rect2 screen_rect(-screen_offset + ret_camera_pos, screen_size);
	auto apply_limits = [&]() {
		// With a right limit of 1000 and a width of 400, a left edge at 700 would end at 1100, so
		// it is moved back to 600.
		if (screen_rect.pos.x + screen_rect.size.x > limit[MARGIN_RIGHT]) {
			screen_rect.pos.x = limit[MARGIN_RIGHT] - screen_rect.size.x;
		}
		if (screen_rect.pos.y + screen_rect.size.y > limit[MARGIN_BOTTOM]) {
			screen_rect.pos.y = limit[MARGIN_BOTTOM] - screen_rect.size.y;
		}
		// Left and top last: they win when the limits enclose less than
		// the screen.
		if (screen_rect.pos.x < limit[MARGIN_LEFT]) {
			screen_rect.pos.x = limit[MARGIN_LEFT];
		}
		if (screen_rect.pos.y < limit[MARGIN_TOP]) {
			screen_rect.pos.y = limit[MARGIN_TOP];
		}
	};
	apply_limits();
	// The offset is added to an already limited view, then limited again. If the limits hold the
	// left edge at 600 where following alone would give 900, an offset of -50 shows at once as
	// 550. With a single pass at the end, 850 would be pulled back to 600 and the offset would be
	// lost.
	if (offset != Vector2()) {
		screen_rect.pos += offset;
		apply_limits();
	}

	camera_screen_center = screen_rect.pos + screen_rect.size * 0.5f;

	Matrix32 xform;
	if (rotating) {
		xform.set_rotation(angle);
	}
	xform.scale_basis(zoom);
	xform.set_origin(screen_rect.pos);
	// The matrix so far maps screen to world, and the viewport needs the opposite. With the corner
	// at (100, 50), zoom 2 and no rotation, world point (130, 70) lands on screen at (15, 10).
	return xform.affine_inverse();
}

void Camera2D::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_TRANSFORM_CHANGED: {
			// While fixed processing is on, the fixed step does the update. Updating here too
			// would advance the smoothing once more for every move of the node.
			if (!is_fixed_processing()) {
				_update_scroll();
			}
		} break;
		case NOTIFICATION_FIXED_PROCESS: {
			_update_scroll();
		} break;
		case NOTIFICATION_ENTER_TREE: {
			viewport = nullptr;
			// The search starts at the node itself and stops at the nearest Viewport. If there is
			// none, the group name is built from an empty RID.
			for (Node *n = this; n && !viewport; n = n->get_parent()) {
				viewport = n->cast_to<Viewport>();
			}
			canvas = get_canvas();
			RID vp = viewport ? viewport->get_viewport() : RID();
			group_name = "__cameras_" + itos(vp.get_id());
			canvas_group_name = "__cameras_c" + itos(canvas.get_id());
			add_to_group(group_name);
			add_to_group(canvas_group_name);
			_update_scroll();
			// Set after the update, which clears the flag if the camera is current. The next
			// computation therefore snaps again, to wherever the node is by then.
			first = true;
		} break;
		case NOTIFICATION_EXIT_TREE: {
			// The current flag stays: a current camera that comes back is
			// current again.
			if (is_current() && viewport) {
				viewport->set_canvas_transform(Matrix32());
			}
			remove_from_group(group_name);
			remove_from_group(canvas_group_name);
			viewport = nullptr;
		} break;
	}
}

void Camera2D::set_offset(const Vector2 &p_offset) {
	offset = p_offset;
	_update_scroll();
}

void Camera2D::set_anchor_mode(AnchorMode p_anchor_mode) {
	anchor_mode = p_anchor_mode;
	_update_scroll();
}

void Camera2D::set_rotating(bool p_rotating) {
	rotating = p_rotating;
	_update_scroll();
}

// Runs on each camera in the group. The one passed in becomes current and updates the view; the
// rest only drop their flag. A null argument matches no camera, so all of them drop it.
void Camera2D::_make_current(Object *p_which) {
	if (p_which == this) {
		current = true;
		_update_scroll();
	} else {
		current = false;
	}
}

// Setter behind the "current" property. False clears this camera's flag alone, whereas
// clear_current reaches the whole group.
void Camera2D::_set_current(bool p_current) {
	if (p_current) {
		make_current();
	}
	current = p_current;
}

void Camera2D::make_current() {
	if (!is_inside_tree()) {
		// Outside the tree there is no group to call, so the flag just waits until
		// NOTIFICATION_ENTER_TREE runs _update_scroll.
		current = true;
	} else {
		get_tree()->call_group(SceneTree::GROUP_CALL_REALTIME, group_name, "_make_current", this);
	}
}

void Camera2D::clear_current() {
	current = false;
	if (is_inside_tree()) {
		get_tree()->call_group(SceneTree::GROUP_CALL_REALTIME, group_name, "_make_current", (Object *)nullptr);
	}
}

// Only stores the value; the view follows at the next computation, or at once through
// force_update_scroll.
void Camera2D::set_limit(int p_margin, int p_limit) {
	CHECK_INDEX(p_margin, 4);
	limit[p_margin] = p_limit;
}

int Camera2D::get_limit(int p_margin) const {
	CHECK_INDEX_V(p_margin, 4, 0);
	return limit[p_margin];
}

void Camera2D::set_drag_margin(int p_margin, float p_drag_margin) {
	CHECK_INDEX(p_margin, 4);
	drag_margin[p_margin] = p_drag_margin;
}

float Camera2D::get_drag_margin(int p_margin) const {
	CHECK_INDEX_V(p_margin, 4, 0);
	return drag_margin[p_margin];
}

void Camera2D::set_follow_smoothing(float p_speed) {
	smoothing = p_speed;
	// Selects what drives the view: fixed steps while smoothing is on, transform changes
	// otherwise.
	set_fixed_process(smoothing > 0);
}

// Neither component may be 0, as get_camera_transform inverts a matrix scaled by them.
void Camera2D::set_zoom(const Vector2 &p_zoom) {
	zoom = p_zoom;
	_update_scroll();
}

Camera2D::Camera2D() {
}

void Camera2D::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_offset", "offset"), &Camera2D::set_offset);
	ObjectTypeDB::bind_method(_MD("get_offset"), &Camera2D::get_offset);
	ObjectTypeDB::bind_method(_MD("set_anchor_mode", "anchor_mode"), &Camera2D::set_anchor_mode);
	ObjectTypeDB::bind_method(_MD("get_anchor_mode"), &Camera2D::get_anchor_mode);
	ObjectTypeDB::bind_method(_MD("set_rotating", "rotating"), &Camera2D::set_rotating);
	ObjectTypeDB::bind_method(_MD("is_rotating"), &Camera2D::is_rotating);
	ObjectTypeDB::bind_method(_MD("make_current"), &Camera2D::make_current);
	ObjectTypeDB::bind_method(_MD("clear_current"), &Camera2D::clear_current);
	// Bound because the group call reaches it by name.
	ObjectTypeDB::bind_method(_MD("_make_current"), &Camera2D::_make_current);
	ObjectTypeDB::bind_method(_MD("_update_scroll"), &Camera2D::_update_scroll);
	ObjectTypeDB::bind_method(_MD("_set_current", "current"), &Camera2D::_set_current);
	ObjectTypeDB::bind_method(_MD("is_current"), &Camera2D::is_current);
	ObjectTypeDB::bind_method(_MD("set_limit", "margin", "limit"), &Camera2D::set_limit);
	ObjectTypeDB::bind_method(_MD("get_limit", "margin"), &Camera2D::get_limit);
	ObjectTypeDB::bind_method(_MD("set_v_drag_enabled", "enabled"), &Camera2D::set_v_drag_enabled);
	ObjectTypeDB::bind_method(_MD("is_v_drag_enabled"), &Camera2D::is_v_drag_enabled);
	ObjectTypeDB::bind_method(_MD("set_h_drag_enabled", "enabled"), &Camera2D::set_h_drag_enabled);
	ObjectTypeDB::bind_method(_MD("is_h_drag_enabled"), &Camera2D::is_h_drag_enabled);
	ObjectTypeDB::bind_method(_MD("set_v_offset", "ofs"), &Camera2D::set_v_offset);
	ObjectTypeDB::bind_method(_MD("get_v_offset"), &Camera2D::get_v_offset);
	ObjectTypeDB::bind_method(_MD("set_h_offset", "ofs"), &Camera2D::set_h_offset);
	ObjectTypeDB::bind_method(_MD("get_h_offset"), &Camera2D::get_h_offset);
	ObjectTypeDB::bind_method(_MD("set_drag_margin", "margin", "drag_margin"), &Camera2D::set_drag_margin);
	ObjectTypeDB::bind_method(_MD("get_drag_margin", "margin"), &Camera2D::get_drag_margin);
	ObjectTypeDB::bind_method(_MD("get_camera_pos"), &Camera2D::get_camera_pos);
	ObjectTypeDB::bind_method(_MD("get_camera_screen_center"), &Camera2D::get_camera_screen_center);
	ObjectTypeDB::bind_method(_MD("set_zoom"), &Camera2D::set_zoom);
	ObjectTypeDB::bind_method(_MD("get_zoom"), &Camera2D::get_zoom);
	ObjectTypeDB::bind_method(_MD("set_follow_smoothing", "follow_smoothing"), &Camera2D::set_follow_smoothing);
	ObjectTypeDB::bind_method(_MD("get_follow_smoothing"), &Camera2D::get_follow_smoothing);
	ObjectTypeDB::bind_method(_MD("force_update_scroll"), &Camera2D::force_update_scroll);

	const StringName cls = get_type_static();
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::VECTOR2, "offset", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_DEFAULT | PROPERTY_USAGE_SKIP_IF_ZERO), "set_offset", "get_offset");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::INT, "anchor_mode", PROPERTY_HINT_ENUM, "Fixed TopLeft,Drag Center"), "set_anchor_mode", "get_anchor_mode");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::BOOL, "rotating"), "set_rotating", "is_rotating");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::BOOL, "current"), "_set_current", "is_current");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::REAL, "smoothing"), "set_follow_smoothing", "get_follow_smoothing");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::VECTOR2, "zoom"), "set_zoom", "get_zoom");

	// The last argument is passed on as the margin index, so four properties share one setter and
	// getter pair.
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::INT, "limit/left"), "set_limit", "get_limit", MARGIN_LEFT);
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::INT, "limit/top"), "set_limit", "get_limit", MARGIN_TOP);
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::INT, "limit/right"), "set_limit", "get_limit", MARGIN_RIGHT);
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::INT, "limit/bottom"), "set_limit", "get_limit", MARGIN_BOTTOM);

	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::BOOL, "drag_margin/h_enabled"), "set_h_drag_enabled", "is_h_drag_enabled");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::BOOL, "drag_margin/v_enabled"), "set_v_drag_enabled", "is_v_drag_enabled");

	// The range is only a property hint: set_drag_margin stores values outside 0 to 1 unchanged.
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::REAL, "drag_margin/left", PROPERTY_HINT_RANGE, "0,1,0.01"), "set_drag_margin", "get_drag_margin", MARGIN_LEFT);
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::REAL, "drag_margin/top", PROPERTY_HINT_RANGE, "0,1,0.01"), "set_drag_margin", "get_drag_margin", MARGIN_TOP);
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::REAL, "drag_margin/right", PROPERTY_HINT_RANGE, "0,1,0.01"), "set_drag_margin", "get_drag_margin", MARGIN_RIGHT);
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::REAL, "drag_margin/bottom", PROPERTY_HINT_RANGE, "0,1,0.01"), "set_drag_margin", "get_drag_margin", MARGIN_BOTTOM);

	BIND_CONSTANT(ANCHOR_MODE_DRAG_CENTER);
	BIND_CONSTANT(ANCHOR_MODE_FIXED_TOP_LEFT);
}
