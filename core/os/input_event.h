#ifndef INPUT_EVENT_H
#define INPUT_EVENT_H

#include "core/typedefs.h"
#include "core/ustring.h"

#include <cstdint>
#include <cstring>

// One input event: a plain record copied as a whole. Layout, in order: the
// event ID (unsigned 32-bit), the type, the device, then one group of fields
// chosen by the type; the groups overlap in one union.
//
// The record is zero-filled on construction and copied byte for byte
// (padding included), so two events built the same way have the same bytes.
// Variant hashes an event over the fields operator== compares, not over its
// bytes.

struct InputModifierState {
	bool shift;
	bool alt;
	bool control;
	bool meta;
};

// Mouse button indices and their bits in a button mask.
enum {
	BUTTON_LEFT = 1,
	BUTTON_RIGHT = 2,
	BUTTON_MIDDLE = 3,
	BUTTON_WHEEL_UP = 4,
	BUTTON_WHEEL_DOWN = 5,
	BUTTON_MASK_LEFT = 1 << (BUTTON_LEFT - 1),
	BUTTON_MASK_RIGHT = 1 << (BUTTON_RIGHT - 1),
	BUTTON_MASK_MIDDLE = 1 << (BUTTON_MIDDLE - 1),
};

struct InputEventKey {
	InputModifierState mod;
	bool pressed;
	uint32_t scancode;
	uint32_t unicode;
	bool echo;

	// scancode with the KEY_MASK_* bits of the held modifiers.
	uint32_t get_scancode_with_modifiers() const;
};

struct InputEventMouse {
	InputModifierState mod;
	int button_mask;
	int x, y;
	int global_x, global_y;
};

struct InputEventMouseButton : public InputEventMouse {
	int button_index;
	bool pressed;
	bool doubleclick;
};

struct InputEventMouseMotion : public InputEventMouse {
	int relative_x, relative_y;
	float speed_x, speed_y;
};

struct InputEventJoystickMotion {
	int axis;
	float axis_value;
};

struct InputEventJoystickButton {
	int button_index;
	bool pressed;
	float pressure;
};

struct InputEventScreenTouch {
	int index;
	int x, y;
	bool pressed;
};

struct InputEventScreenDrag {
	int index;
	int x, y;
	int relative_x, relative_y;
	float speed_x, speed_y;
};

struct InputEventAction {
	int action;
	bool pressed;
};

struct InputEvent {
	enum Type {
		NONE,
		KEY,
		MOUSE_MOTION,
		MOUSE_BUTTON,
		JOYSTICK_MOTION,
		JOYSTICK_BUTTON,
		SCREEN_TOUCH,
		SCREEN_DRAG,
		ACTION,
		TYPE_MAX
	};

	uint32_t ID;
	int type;
	int device;

	union {
		InputEventMouseMotion mouse_motion;
		InputEventMouseButton mouse_button;
		InputEventJoystickMotion joy_motion;
		InputEventJoystickButton joy_button;
		InputEventKey key;
		InputEventScreenTouch screen_touch;
		InputEventScreenDrag screen_drag;
		InputEventAction action;
	};

	bool is_pressed() const;
	bool is_echo() const;

	// Action queries through the input actions map (core/input_map.h); with
	// no map, no event is any action.
	bool is_action(const String &p_action) const;
	// Pressed and not a key's auto-repeat.
	bool is_action_pressed(const String &p_action) const;
	bool is_action_released(const String &p_action) const;
	// Turns this event into an ACTION event for the named action (ID and
	// device kept); a name that is no action gives the action ID -1.
	void set_as_action(const String &p_action, bool p_pressed);

	// Same type, device, ID and the fields of that type's group. The fields
	// of other groups do not take part, so an event keeps comparing equal to
	// its copy whatever it held before its type was last changed.
	bool operator==(const InputEvent &p_event) const;
	bool operator!=(const InputEvent &p_event) const { return !(*this == p_event); }
	operator String() const;

	InputEvent() { memset((void *)this, 0, sizeof(InputEvent)); }
	InputEvent(const InputEvent &p_from) { memcpy((void *)this, (const void *)&p_from, sizeof(InputEvent)); }
	InputEvent &operator=(const InputEvent &p_from) {
		memcpy((void *)this, (const void *)&p_from, sizeof(InputEvent));
		return *this;
	}
};

#endif // INPUT_EVENT_H
