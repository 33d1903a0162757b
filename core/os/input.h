#ifndef ORVANE_CORE_OS_INPUT_H
#define ORVANE_CORE_OS_INPUT_H

// Input: the abstract face of the input state. One process-wide object
// answers what is held now (keys, mouse buttons, joystick buttons, actions),
// joystick axes and names, the pointer's position, speed and buttons and the
// accelerometer. The state lives in the one implementation (InputDefault,
// main/input_default.h), which the platform creates and feeds; this class
// fixes the operations and the script interface ("Input").
//
// The singleton is the last object constructed; it is null before the first.
// The mouse mode is not state of this object: both mouse-mode calls go
// straight to the OS object.

#include "core/math/math_2d.h"
#include "core/math/vector3.h"
#include "core/object.h"
#include "core/resource.h"

class Input : public Object {
	OV_CLASS(Input, Object);

	static Input *singleton;

protected:
	static void _bind_methods();

public:
	// Same numbers as OS::MouseMode, passed to the OS object unchanged.
	enum MouseMode : int {
		MOUSE_MODE_VISIBLE,
		MOUSE_MODE_HIDDEN,
		MOUSE_MODE_CAPTURED
	};

	static Input *get_singleton() { return singleton; }

	// A mode above MOUSE_MODE_CAPTURED (negative ones included) is refused
	// with an index error and nothing changes.
	void set_mouse_mode(MouseMode p_mode);
	MouseMode get_mouse_mode() const;

	virtual bool is_key_pressed(int p_scancode) = 0;
	virtual bool is_mouse_button_pressed(int p_button) = 0;
	virtual bool is_joy_button_pressed(int p_device, int p_button) = 0;
	virtual bool is_action_pressed(const StringName &p_action) = 0;
	virtual float get_joy_axis(int p_device, int p_axis) = 0;
	virtual String get_joy_name(int p_device) = 0;
	virtual void joy_connection_changed(int p_index, bool p_connected, String p_name) = 0;
	virtual Point2 get_mouse_pos() const = 0;
	virtual Point2 get_mouse_speed() const = 0;
	virtual int get_mouse_button_mask() const = 0;
	virtual void warp_mouse_pos(const Vector2 &p_to) = 0;
	virtual Vector3 get_accelerometer() = 0;
	virtual void action_press(const StringName &p_action) = 0;
	virtual void action_release(const StringName &p_action) = 0;
	virtual bool is_emulating_touchscreen() const = 0;
	virtual void set_custom_mouse_cursor(const Ref<Resource> &p_cursor, const Vector2 &p_hotspot = Vector2()) = 0;
	virtual void set_mouse_in_window(bool p_in_window) = 0;

	// No argument completions are offered.
	void get_argument_options(const StringName &p_function, int p_idx, List<String> *r_options) const override {}

	Input();
	// Clears the singleton when it is this object.
	~Input();
};


#endif // ORVANE_CORE_OS_INPUT_H
