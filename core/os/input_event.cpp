/*
 * Answers questions about one input event: whether it is pressed, which action it matches, whether
 * it equals another and how it reads as text. The type field decides which payload member is used,
 * so nearly every method branches on it first. Action matching and action names go through the
 * InputMap singleton, and each use copes with its absence.
 */
#include "core/os/input_event.h"

#include "core/input_map.h"
#include "core/os/keyboard.h"

bool InputEvent::is_pressed() const {
	switch (type) {
		case KEY:
			return key.pressed;
		case MOUSE_BUTTON:
			return mouse_button.pressed;
		case JOYSTICK_BUTTON:
			return joy_button.pressed;
		case SCREEN_TOUCH:
			return screen_touch.pressed;
		case ACTION:
			return action.pressed;
		// Motion and drag events, like NONE, have no pressed state and report false.
		default:
			return false;
	}
}

bool InputEvent::is_echo() const {
	// The type test comes first because the echo flag belongs to the key payload.
	return type == KEY && key.echo;
}

uint32_t InputEventKey::get_scancode_with_modifiers() const {
	// Works on a copy, so the event keeps its bare scancode. With Ctrl and Shift held the result
	// is scancode | KEY_MASK_CTRL | KEY_MASK_SHIFT; with no modifier it is the scancode itself.
	uint32_t sc = scancode;
	if (mod.control) {
		sc |= KEY_MASK_CTRL;
	}
	if (mod.alt) {
		sc |= KEY_MASK_ALT;
	}
	if (mod.shift) {
		sc |= KEY_MASK_SHIFT;
	}
	if (mod.meta) {
		sc |= KEY_MASK_META;
	}
	return sc;
}

bool InputEvent::is_action(const String &p_action) const {
	InputMap *im = InputMap::get_singleton();
	// Without an input map no event matches any action.
	return im && im->event_is_action(*this, StringName(p_action));
}

bool InputEvent::is_action_pressed(const String &p_action) const {
	// Key repeats are left out, so holding a key down reports the action once, on the first press,
	// and not again for each echo.
	return is_action(p_action) && is_pressed() && !is_echo();
}

bool InputEvent::is_action_released(const String &p_action) const {
	return is_action(p_action) && !is_pressed();
}

void InputEvent::set_as_action(const String &p_action, bool p_pressed) {
	InputMap *im = InputMap::get_singleton();
	type = ACTION;
	// The event stores the map's numeric id, not the name; -1 stands in when there is no map.
	// Device and ID keep their earlier values, and operator== compares those too.
	action.action = im ? im->get_action_id(StringName(p_action)) : -1;
	action.pressed = p_pressed;
}

static bool _mod_eq(const InputModifierState &a, const InputModifierState &b) {
	return a.shift == b.shift && a.alt == b.alt && a.control == b.control && a.meta == b.meta;
}

// Covers the part shared by motion and button events; the caller adds the fields particular to
// each type.
static bool _mouse_eq(const InputEventMouse &a, const InputEventMouse &b) {
	return _mod_eq(a.mod, b.mod) && a.button_mask == b.button_mask && a.x == b.x && a.y == b.y && a.global_x == b.global_x && a.global_y == b.global_y;
}

bool InputEvent::operator==(const InputEvent &p_event) const {
	// Equal types are required before the switch, which then reads the same payload from both
	// events. Events that match in content but differ in device or ID are unequal.
	if (type != p_event.type || device != p_event.device || ID != p_event.ID) {
		return false;
	}
	const InputEvent &o = p_event;
	switch (type) {
		case KEY:
			return _mod_eq(key.mod, o.key.mod) && key.pressed == o.key.pressed && key.scancode == o.key.scancode && key.unicode == o.key.unicode && key.echo == o.key.echo;
		case MOUSE_MOTION:
			return _mouse_eq(mouse_motion, o.mouse_motion) && mouse_motion.relative_x == o.mouse_motion.relative_x && mouse_motion.relative_y == o.mouse_motion.relative_y && mouse_motion.speed_x == o.mouse_motion.speed_x && mouse_motion.speed_y == o.mouse_motion.speed_y;
		case MOUSE_BUTTON:
			return _mouse_eq(mouse_button, o.mouse_button) && mouse_button.button_index == o.mouse_button.button_index && mouse_button.pressed == o.mouse_button.pressed && mouse_button.doubleclick == o.mouse_button.doubleclick;
		case JOYSTICK_MOTION:
			// Axis values are compared exactly, with no tolerance, so the smallest change makes
			// two events differ.
			return joy_motion.axis == o.joy_motion.axis && joy_motion.axis_value == o.joy_motion.axis_value;
		case JOYSTICK_BUTTON:
			return joy_button.button_index == o.joy_button.button_index && joy_button.pressed == o.joy_button.pressed && joy_button.pressure == o.joy_button.pressure;
		case SCREEN_TOUCH:
			return screen_touch.index == o.screen_touch.index && screen_touch.x == o.screen_touch.x && screen_touch.y == o.screen_touch.y && screen_touch.pressed == o.screen_touch.pressed;
		case SCREEN_DRAG:
			return screen_drag.index == o.screen_drag.index && screen_drag.x == o.screen_drag.x && screen_drag.y == o.screen_drag.y && screen_drag.relative_x == o.screen_drag.relative_x && screen_drag.relative_y == o.screen_drag.relative_y && screen_drag.speed_x == o.screen_drag.speed_x && screen_drag.speed_y == o.screen_drag.speed_y;
		case ACTION:
			return action.action == o.action.action && action.pressed == o.action.pressed;
		default:
			// Types without a case, such as NONE, have no payload to compare; matching type,
			// device and ID is enough.
			return true;
	}
}

// The letters come in a fixed order whatever was pressed first: Shift with Alt gives "SA", and no
// modifier gives "".
static String _mod_letters(const InputModifierState &p_mod) {
	String s;
	if (p_mod.shift) {
		s += "S";
	}
	if (p_mod.control) {
		s += "C";
	}
	if (p_mod.alt) {
		s += "A";
	}
	if (p_mod.meta) {
		s += "M";
	}
	return s;
}

static String _mask_digits(int p_mask) {
	String s;
	// Digit i stands for bit i - 1, so mask 5 (bits 0 and 2) gives "13". Bits above the eighth are
	// not shown.
	for (int i = 1; i <= 8; i++) {
		if (p_mask & (1 << (i - 1))) {
			s += itos(i);
		}
	}
	return s;
}

InputEvent::operator String() const {
	if (type == NONE) {
		return "Event: None";
	}
	// A type outside the enum gives an empty string, unlike NONE, which has its own text.
	if (type < 0 || type >= TYPE_MAX) {
		return "";
	}
	String str = "Device " + itos(device) + " ID " + itos((int64_t)ID) + " ";
	switch (type) {
		case KEY: {
			str += "Event: Key ";
			str += "Unicode: ";
			// A key that produces no character has unicode 0; nothing is appended then, which
			// keeps a zero character out of the string.
			if (key.unicode) {
				str += String::chr((wchar_t)key.unicode);
			}
			str += " Scan: " + itos((int64_t)key.scancode);
			str += String(" Echo: ") + (key.echo ? "True" : "False");
			str += String(" Pressed") + (key.pressed ? "True" : "False");
			str += " Mod: " + _mod_letters(key.mod);
		} break;
		case MOUSE_MOTION: {
			str += "Event: Motion ";
			str += " Pos: " + itos(mouse_motion.x) + "," + itos(mouse_motion.y);
			str += " Rel: " + itos(mouse_motion.relative_x) + "," + itos(mouse_motion.relative_y);
			str += " Mask: " + _mask_digits(mouse_motion.button_mask);
			str += " Mod: " + _mod_letters(mouse_motion.mod);
		} break;
		case MOUSE_BUTTON: {
			str += "Event: Button ";
			str += "Pressed: " + itos(mouse_button.pressed);
			str += " Pos: " + itos(mouse_button.x) + "," + itos(mouse_button.y);
			str += " Button: " + itos(mouse_button.button_index);
			str += " Mask: " + _mask_digits(mouse_button.button_mask);
			str += " Mod: " + _mod_letters(mouse_button.mod);
			str += String(" DoubleClick: ") + (mouse_button.doubleclick ? "Yes" : "No");
		} break;
		case JOYSTICK_MOTION: {
			str += "Event: JoyMotion ";
			str += "Axis: " + itos(joy_motion.axis) + " Value: " + rtos(joy_motion.axis_value);
		} break;
		case JOYSTICK_BUTTON: {
			str += "Event: JoyButton ";
			str += "Pressed: " + itos(joy_button.pressed) + " Index: " + itos(joy_button.button_index) + " pressure " + rtos(joy_button.pressure);
		} break;
		case SCREEN_TOUCH: {
			str += "Event: ScreenTouch ";
			str += "Pressed: " + itos(screen_touch.pressed) + " Index: " + itos(screen_touch.index) + " pos " + rtos(screen_touch.x) + "," + rtos(screen_touch.y);
		} break;
		case SCREEN_DRAG: {
			str += "Event: ScreenDrag ";
			str += " Index: " + itos(screen_drag.index) + " pos " + rtos(screen_drag.x) + "," + rtos(screen_drag.y);
		} break;
		case ACTION: {
			str += "Event: Action: ";
			InputMap *im = InputMap::get_singleton();
			// The id may be unknown to the map, for instance the -1 set by set_as_action without
			// one. The name is then left out and the pressed state still follows.
			if (im && im->has_id(action.action)) {
				str += String(im->get_action_from_id(action.action));
			}
			str += " Pressed: " + itos(action.pressed);
		} break;
	}
	return str;
}
