/*
 * Turns platform events into state that can be polled between events. parse_input_event records
 * keys, buttons and axes, then passes the event to main_loop, while pointer positions arrive
 * separately through set_mouse_pos, which also feeds the speed tracker and moves the drawn cursor.
 * Presses made by scripts are counted apart from the devices, and is_action_pressed joins both
 * sources through InputMap. The custom cursor swaps the system pointer for an image drawn by
 * VisualServer, so mouse mode and cursor visibility change together.
 */
#include "main/input_default.h"

#include "core/input_map.h"
#include "core/object_type_db.h"
#include "core/os/os.h"
#include "servers/visual_server.h"

// Mouse button indices outside the bit set are never held.
static const int HELD_BUTTON_BITS = 32;
static const int LEFT_BUTTON_INDEX = 1;

// Guards every shift by a button index: shifting a 32-bit value by a negative count, or by 32 or
// more, is undefined.
static bool _button_in_range(int p_button) {
	return p_button >= 0 && p_button < HELD_BUTTON_BITS;
}

bool InputDefault::is_key_pressed(int p_scancode) {
	_THREAD_SAFE_METHOD_
	return held_keys.has(p_scancode);
}

bool InputDefault::is_mouse_button_pressed(int p_button) {
	_THREAD_SAFE_METHOD_
	if (!_button_in_range(p_button)) {
		return false;
	}
	return (held_mouse_buttons & (1u << p_button)) != 0;
}

bool InputDefault::is_joy_button_pressed(int p_device, int p_button) {
	_THREAD_SAFE_METHOD_
	return held_joy_buttons.has(_joy_key(p_device, p_button));
}

// A script press wins before InputMap is consulted, so it counts even for an action the map does
// not list. Otherwise one held key or button among the action's events is enough.
bool InputDefault::is_action_pressed(const StringName &p_action) {
	if (custom_action_press.has(p_action)) {
		return true;
	}
	InputMap *map = InputMap::get_singleton();
	const List<InputEvent> *alist = map ? map->get_action_list(p_action) : nullptr;
	if (!alist) {
		return false;
	}
	for (const List<InputEvent>::Element *E = alist->front(); E; E = E->next()) {
		const InputEvent &ev = E->get();
		switch (ev.type) {
			case InputEvent::KEY:
				// Modifiers are not compared; the key may come from any device.
				if (held_keys.has((int)ev.key.scancode)) {
					return true;
				}
				break;
			case InputEvent::MOUSE_BUTTON:
				if (_button_in_range(ev.mouse_button.button_index) && (held_mouse_buttons & (1u << ev.mouse_button.button_index))) {
					return true;
				}
				break;
			case InputEvent::JOYSTICK_BUTTON:
				// Unlike keys, joystick buttons match only on the device named in the mapped
				// event, because the device is part of the key.
				if (held_joy_buttons.has(_joy_key(ev.device, ev.joy_button.button_index))) {
					return true;
				}
				break;
			default:
				break;
		}
	}
	return false;
}

float InputDefault::get_joy_axis(int p_device, int p_axis) {
	_THREAD_SAFE_METHOD_
	const Map<int, float>::Element *E = joy_axis_values.find(_joy_key(p_device, p_axis));
	return E ? E->get() : 0.0f;
}

String InputDefault::get_joy_name(int p_device) {
	_THREAD_SAFE_METHOD_
	return joystick_names[p_device];
}

void InputDefault::joy_connection_changed(int p_index, bool p_connected, String p_name) {
	_THREAD_SAFE_METHOD_
	joystick_names[p_index] = p_connected ? p_name : String();
	emit_signal("joy_connection_changed", p_index, p_connected);
}

Point2 InputDefault::get_mouse_pos() const {
	return mouse_position;
}

Point2 InputDefault::get_mouse_speed() const {
	return mouse_speed_tracker.speed;
}

// Asks the OS rather than held_mouse_buttons, so the answer does not depend on which events were
// parsed here.
int InputDefault::get_mouse_button_mask() const {
	return OS::get_singleton()->get_mouse_button_state();
}

void InputDefault::warp_mouse_pos(const Vector2 &p_to) {
	OS::get_singleton()->warp_mouse_pos(p_to);
}

Vector3 InputDefault::get_accelerometer() {
	_THREAD_SAFE_METHOD_
	return accelerometer;
}

// Presses are counted, so two presses of one action need two releases before it stops being held.
void InputDefault::action_press(const StringName &p_action) {
	Map<StringName, int>::Element *E = custom_action_press.find(p_action);
	if (E) {
		E->get()++;
	} else {
		custom_action_press.insert(p_action, 1);
	}
}

void InputDefault::action_release(const StringName &p_action) {
	CHECK_COND(!custom_action_press.has(p_action));
	Map<StringName, int>::Element *E = custom_action_press.find(p_action);
	E->get()--;
	if (E->get() == 0) {
		// The entry must go at zero because is_action_pressed tests only whether it exists, not
		// its count.
		custom_action_press.erase(E);
	}
}

bool InputDefault::is_emulating_touchscreen() const {
	return touch_emulation;
}

void InputDefault::set_custom_mouse_cursor(const Ref<Resource> &p_cursor, const Vector2 &p_hotspot) {
	if (custom_cursor == p_cursor) {
		return;
	}
	custom_cursor = p_cursor;
	VisualServer *vs = VisualServer::get_singleton();
	if (p_cursor.is_null()) {
		set_mouse_mode(MOUSE_MODE_VISIBLE);
		if (vs) {
			vs->cursor_set_visible(false, 0);
		}
		return;
	}
	// The system pointer hides; the visual server draws the image at the
	// pointer with its hotspot.
	set_mouse_mode(MOUSE_MODE_HIDDEN);
	if (vs) {
		vs->cursor_set_visible(true, 0);
		vs->cursor_set_texture(custom_cursor->get_rid(), p_hotspot, 0);
		vs->cursor_set_pos(get_mouse_pos(), 0);
	}
}

void InputDefault::set_mouse_in_window(bool p_in_window) {
	// Without a custom cursor the mouse mode is left as it is. With one, the system pointer
	// returns while the mouse is outside the window.
	if (custom_cursor.is_null()) {
		return;
	}
	set_mouse_mode(p_in_window ? MOUSE_MODE_HIDDEN : MOUSE_MODE_VISIBLE);
	if (VisualServer::get_singleton()) {
		VisualServer::get_singleton()->cursor_set_visible(p_in_window, 0);
	}
}

void InputDefault::set_main_loop(MainLoop *p_main_loop) {
	main_loop = p_main_loop;
}

void InputDefault::set_mouse_pos(const Point2 &p_posf) {
	// The movement is measured from the old position, so this must run before mouse_position is
	// overwritten.
	mouse_speed_tracker.update(p_posf - mouse_position);
	mouse_position = p_posf;
	if (custom_cursor.is_valid() && VisualServer::get_singleton()) {
		VisualServer::get_singleton()->cursor_set_pos(get_mouse_pos(), 0);
	}
}

void InputDefault::set_joy_axis(int p_device, int p_axis, float p_value) {
	_THREAD_SAFE_METHOD_
	joy_axis_values[_joy_key(p_device, p_axis)] = p_value;
}

void InputDefault::set_accelerometer(const Vector3 &p_accel) {
	_THREAD_SAFE_METHOD_
	accelerometer = p_accel;
}

void InputDefault::set_emulate_touch(bool p_emulate) {
	touch_emulation = p_emulate;
}

void InputDefault::parse_input_event(const InputEvent &p_event) {
	_THREAD_SAFE_METHOD_

	switch (p_event.type) {
		case InputEvent::KEY: {
			if (p_event.key.echo || p_event.key.scancode == 0) {
				// Leaves only the switch: repeats and keys without a scancode change no state but
				// still reach the main loop below.
				break;
			}
			if (p_event.key.pressed) {
				held_keys.insert((int)p_event.key.scancode);
			} else {
				held_keys.erase((int)p_event.key.scancode);
			}
		} break;
		case InputEvent::MOUSE_BUTTON: {
			const InputEventMouseButton &mb = p_event.mouse_button;
			if (mb.doubleclick) {
				break;
			}
			if (_button_in_range(mb.button_index)) {
				if (mb.pressed) {
					held_mouse_buttons |= (int)(1u << mb.button_index);
				} else {
					held_mouse_buttons &= ~(int)(1u << mb.button_index);
				}
			}
			// The emulated touch is sent before the mouse event itself, which is still delivered
			// at the end.
			if (main_loop && touch_emulation && mb.button_index == LEFT_BUTTON_INDEX) {
				InputEvent touch;
				touch.type = InputEvent::SCREEN_TOUCH;
				touch.screen_touch.index = 0;
				touch.screen_touch.x = mb.x;
				touch.screen_touch.y = mb.y;
				touch.screen_touch.pressed = mb.pressed;
				main_loop->input_event(touch);
			}
		} break;
		case InputEvent::MOUSE_MOTION: {
			const InputEventMouseMotion &mm = p_event.mouse_motion;
			// Bit 0 is the left button in this mask, so a drag is sent only while that button is
			// down.
			if (main_loop && touch_emulation && (mm.button_mask & 1)) {
				InputEvent drag;
				drag.type = InputEvent::SCREEN_DRAG;
				drag.screen_drag.index = 0;
				drag.screen_drag.x = mm.x;
				drag.screen_drag.y = mm.y;
				drag.screen_drag.relative_x = mm.relative_x;
				drag.screen_drag.relative_y = mm.relative_y;
				drag.screen_drag.speed_x = mm.speed_x;
				drag.screen_drag.speed_y = mm.speed_y;
				main_loop->input_event(drag);
			}
		} break;
		case InputEvent::JOYSTICK_MOTION: {
			// set_joy_axis takes the lock already held here, so the lock has to be recursive.
			set_joy_axis(p_event.device, p_event.joy_motion.axis, p_event.joy_motion.axis_value);
		} break;
		case InputEvent::JOYSTICK_BUTTON: {
			int key = _joy_key(p_event.device, p_event.joy_button.button_index);
			if (p_event.joy_button.pressed) {
				held_joy_buttons.insert(key);
			} else {
				held_joy_buttons.erase(key);
			}
		} break;
		default:
			break;
	}

	if (main_loop) {
		// Comes after the state update, so a handler that polls during the event already sees its
		// effect.
		main_loop->input_event(p_event);
	}
}

void InputDefault::SpeedTrack::update(const Vector2 &p_delta_p) {
	uint64_t tick = OS::get_singleton()->get_ticks_usec();
	// Low 32 bits on purpose: the difference wraps after about 71.6 minutes.
	uint32_t tdiff = (uint32_t)tick - (uint32_t)last_tick;
	float delta_t = tdiff / 1000000.0f;
	last_tick = tick;

	pending_motion += p_delta_p;
	pending_time += delta_t;

	const float max_pending = window_time * 10.0f;
	if (pending_time > max_pending) {
		// Only time is cut, not motion: after a long pause the whole movement is spread over at
		// most 3 seconds with the default window.
		pending_time = max_pending;
	}

	// With the defaults, 50 pixels over 0.25 s from rest run two steps. Each takes 20 pixels, a
	// sample of 200 pixels per second, and speed goes from 0 to about 133 and then 178. The
	// remaining 10 pixels and 0.05 s wait for the next update.
	while (pending_time >= step_time) {
		float share = step_time / pending_time;
		Vector2 slice = pending_motion * share;
		pending_motion -= slice;
		pending_time -= step_time;
		Vector2 sample = slice / step_time;
		speed = sample + (speed - sample) * (step_time / window_time);
	}
}

void InputDefault::SpeedTrack::reset() {
	last_tick = OS::get_singleton()->get_ticks_usec();
	speed = Vector2();
	pending_time = 0;
}

InputDefault::SpeedTrack::SpeedTrack() {
	reset();
}

InputDefault::InputDefault() {
}

InputDefault::~InputDefault() {
	custom_cursor = Ref<Resource>();
}
