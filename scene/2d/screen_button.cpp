/*
 * Turns touch events into presses and releases of one button. _input decides from finger index and
 * position whether a hold begins or ends and hands over to _press or _release, which emit the
 * signal, update the Input singleton and send an action event through the tree. finger_pressed
 * carries the hold between events and also picks the texture to draw. action_id, looked up in the
 * input map on entering the tree and on set_action, decides whether an action takes part.
 */
#include "scene/2d/screen_button.h"

#include "core/input_map.h"
#include "core/object_type_db.h"
#include "core/os/input.h"
#include "core/os/os.h"
#include "scene/main/scene_main_loop.h"

TouchScreenButton::~TouchScreenButton() {
	if (pressed_action != StringName() && Input::get_singleton()) {
		Input::get_singleton()->action_release(pressed_action);
	}
}

void TouchScreenButton::set_texture(const Ref<Texture> &p_texture) {
	if (texture != p_texture) {
		texture = p_texture;
	}
	update();
}

void TouchScreenButton::set_texture_pressed(const Ref<Texture> &p_texture_pressed) {
	if (texture_pressed != p_texture_pressed) {
		texture_pressed = p_texture_pressed;
	}
	update();
}

// An action_id of -1 stands for no usable action: _press and _release then emit their signals and
// leave Input and the tree alone. Tree entry resolves again, so a name set before the map knew it
// can still be picked up there.
void TouchScreenButton::_resolve_action() {
	InputMap *map = InputMap::get_singleton();
	if (action != StringName() && map && map->has_action(action)) {
		action_id = map->get_action_id(action);
	} else {
		action_id = -1;
	}
}

void TouchScreenButton::set_action(const String &p_action) {
	action = p_action;
	_resolve_action();
}

void TouchScreenButton::set_visibility_mode(VisibilityMode p_mode) {
	visibility = p_mode;
	update();
}

// get_tree() is dereferenced without a test, so call this only inside the tree; the draw case
// checks is_inside_tree() first for that reason.
bool TouchScreenButton::_is_suppressed() const {
	if (get_tree()->is_editor_hint()) {
		return false;
	}
	return visibility == VISIBILITY_TOUCHSCREEN_ONLY && !OS::get_singleton()->has_touchscreen_ui_hint();
}

Rect2 TouchScreenButton::get_item_rect() const {
	if (texture.is_null()) {
		return Rect2(0, 0, 1, 1);
	}
	return Rect2(Point2(), texture->get_size());
}

void TouchScreenButton::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_ENTER_TREE: {
			if (_is_suppressed()) {
				return;
			}
			update();
			if (!get_tree()->is_editor_hint()) {
				set_process_input(true);
			}
			_resolve_action();
		} break;
		case NOTIFICATION_DRAW: {
			if (!is_inside_tree() || _is_suppressed()) {
				return;
			}
			if (finger_pressed != -1 && texture_pressed.is_valid()) {
				draw_texture(texture_pressed, Point2());
			} else if (texture.is_valid()) {
				draw_texture(texture, Point2());
			}
		} break;
	}
}

bool TouchScreenButton::_is_point_inside(const Point2 &p_point) const {
	// Undoes position, rotation and scale of the button: at (100, 50) with scale 2, a touch at
	// (110, 60) becomes q = (5, 5).
	const Point2 q = get_global_transform().affine_inverse().xform(p_point);
	// NaN coordinates fail every comparison and so lie outside.
	if (bitmask.is_valid()) {
		const Size2 s = bitmask->get_size();
		// The bounds come first so that get_bit is asked only for points on the mask. The ranges
		// are half-open: a mask 64 wide accepts x from 0 up to but not including 64.
		return q.x >= 0 && q.x < s.x && q.y >= 0 && q.y < s.y && bitmask->get_bit(q);
	}
	if (texture.is_valid()) {
		const Size2 s = texture->get_size();
		return q.x >= 0 && q.x < s.x && q.y >= 0 && q.y < s.y;
	}
	return false;
}

bool TouchScreenButton::_feed_action(bool p_pressed) {
	InputEvent ie; // cleared to zero: event ID 0, device 0
	ie.type = InputEvent::ACTION;
	ie.action.action = action_id;
	ie.action.pressed = p_pressed;
	SceneTree *tree = get_tree(); // reports a button outside the tree
	if (!tree) {
		return true;
	}
	const uint32_t id = get_instance_ID();
	tree->input_event(ie);
	return ObjectDB::get_instance(id) == this;
}

// Signal receivers and the nodes reached by the action event may free the
// button: each step after a call out first checks that it still exists.

void TouchScreenButton::_press(int p_finger) {
	const uint32_t id = get_instance_ID();
	// Set before the signal, so receivers see is_pressed() as true and a second finger arriving
	// meanwhile is refused.
	finger_pressed = p_finger;
	emit_signal("pressed");
	if (ObjectDB::get_instance(id) != this) {
		return;
	}
	if (action_id != -1) {
		if (Input::get_singleton()) {
			// Input is updated before the event goes out, so a node that handles the event and
			// polls Input finds the action down already.
			Input::get_singleton()->action_press(action);
			// Recorded before _feed_action, because the event may free the button and the
			// destructor releases what is recorded here.
			pressed_action = action;
		}
		if (!_feed_action(true)) {
			return;
		}
	}
	update();
}

void TouchScreenButton::_release() {
	const uint32_t id = get_instance_ID();
	emit_signal("released");
	// If the signal freed the button during a hold with an action, the destructor has released
	// that action, as pressed_action was still set.
	if (ObjectDB::get_instance(id) != this) {
		return;
	}
	if (action_id != -1) {
		if (Input::get_singleton()) {
			Input::get_singleton()->action_release(action);
		}
		// Cleared before the event, so a button freed by it does not release the action twice.
		pressed_action = StringName();
		if (!_feed_action(false)) {
			return;
		}
	}
	finger_pressed = -1;
	update();
}

void TouchScreenButton::_input(const InputEvent &p_event) {
	if (!get_tree()) {
		return; // reported by get_tree
	}
	if (p_event.device != 0) {
		return;
	}

	if (!passby_press) {
		if (p_event.type != InputEvent::SCREEN_TOUCH) {
			return;
		}
		const InputEventScreenTouch &st = p_event.screen_touch;
		if (st.pressed) {
			// Tested for touch-down only: a button hidden while held still releases when its
			// finger lifts.
			if (!is_visible() || finger_pressed != -1) {
				return;
			}
			if (_is_point_inside(Point2(st.x, st.y))) {
				_press(st.index);
			}
		} else if (st.index == finger_pressed) {
			_release();
		}
		return;
	}

	if (p_event.type == InputEvent::SCREEN_TOUCH && !p_event.screen_touch.pressed) {
		if (p_event.screen_touch.index == finger_pressed) {
			_release();
		}
		return;
	}
	int index;
	Point2 pos;
	if (p_event.type == InputEvent::SCREEN_TOUCH) {
		index = p_event.screen_touch.index;
		pos = Point2(p_event.screen_touch.x, p_event.screen_touch.y);
	} else if (p_event.type == InputEvent::SCREEN_DRAG) {
		index = p_event.screen_drag.index;
		pos = Point2(p_event.screen_drag.x, p_event.screen_drag.y);
	} else {
		return;
	}
	if (finger_pressed != -1 && finger_pressed != index) {
		return; // held by another finger
	}
	// In passby mode the position alone starts a hold and can end it: finger 0 sliding onto the
	// button presses, sliding off releases, and finger 1 may then take it. Inside while held and
	// outside while free change nothing.
	const bool inside = _is_point_inside(pos);
	if (inside && finger_pressed == -1) {
		_press(index);
	} else if (!inside && finger_pressed != -1) {
		_release();
	}
}

void TouchScreenButton::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_texture", "texture"), &TouchScreenButton::set_texture);
	ObjectTypeDB::bind_method(_MD("get_texture"), &TouchScreenButton::get_texture);
	ObjectTypeDB::bind_method(_MD("set_texture_pressed", "texture_pressed"), &TouchScreenButton::set_texture_pressed);
	ObjectTypeDB::bind_method(_MD("get_texture_pressed"), &TouchScreenButton::get_texture_pressed);
	ObjectTypeDB::bind_method(_MD("set_bitmask", "bitmask"), &TouchScreenButton::set_bitmask);
	ObjectTypeDB::bind_method(_MD("get_bitmask"), &TouchScreenButton::get_bitmask);
	ObjectTypeDB::bind_method(_MD("set_action", "action"), &TouchScreenButton::set_action);
	ObjectTypeDB::bind_method(_MD("get_action"), &TouchScreenButton::get_action);
	ObjectTypeDB::bind_method(_MD("set_visibility_mode", "mode"), &TouchScreenButton::set_visibility_mode);
	ObjectTypeDB::bind_method(_MD("get_visibility_mode"), &TouchScreenButton::get_visibility_mode);
	ObjectTypeDB::bind_method(_MD("set_passby_press", "enabled"), &TouchScreenButton::set_passby_press);
	ObjectTypeDB::bind_method(_MD("is_passby_press_enabled"), &TouchScreenButton::is_passby_press_enabled);
	ObjectTypeDB::bind_method(_MD("is_pressed"), &TouchScreenButton::is_pressed);
	ObjectTypeDB::bind_method(_MD("_input"), &TouchScreenButton::_input);

	const StringName cls = get_type_static();
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::OBJECT, "normal", PROPERTY_HINT_RESOURCE_TYPE, "Texture"), "set_texture", "get_texture");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::OBJECT, "pressed", PROPERTY_HINT_RESOURCE_TYPE, "Texture"), "set_texture_pressed", "get_texture_pressed");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::OBJECT, "bitmask", PROPERTY_HINT_RESOURCE_TYPE, "BitMap"), "set_bitmask", "get_bitmask");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::BOOL, "passby_press"), "set_passby_press", "is_passby_press_enabled");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::STRING, "action"), "set_action", "get_action");
	// The hint lists its names in the order of VisibilityMode: 0 is Always, 1 is TouchScreen Only.
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::INT, "visibility_mode", PROPERTY_HINT_ENUM, "Always,TouchScreen Only"), "set_visibility_mode", "get_visibility_mode");

	ObjectTypeDB::add_signal(cls, MethodInfo("pressed"));
	ObjectTypeDB::add_signal(cls, MethodInfo("released"));
}
