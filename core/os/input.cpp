/*
 * Publishes the input object to scripts, keeps the process-wide pointer and forwards the mouse
 * mode to the OS object. The constructor and destructor maintain the pointer, while _bind_methods
 * fixes the script names, constants and signal. The OS object must exist before either mouse-mode
 * call.
 */
#include "core/os/input.h"

#include "core/object_type_db.h"
#include "core/os/os.h"

Input *Input::singleton = nullptr;

void Input::set_mouse_mode(MouseMode p_mode) {
	// An enum is not a signed type to the check, so negative modes count as
	// above the range too.
	CHECK_INDEX(p_mode, 3);
	// The cast is a plain renumbering, so both enums have to keep the same order.
	OS::get_singleton()->set_mouse_mode((OS::MouseMode)p_mode);
}

Input::MouseMode Input::get_mouse_mode() const {
	return (MouseMode)OS::get_singleton()->get_mouse_mode();
}

void Input::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("is_key_pressed", "scancode"), &Input::is_key_pressed);
	ObjectTypeDB::bind_method(_MD("is_mouse_button_pressed", "button"), &Input::is_mouse_button_pressed);
	ObjectTypeDB::bind_method(_MD("is_joy_button_pressed", "device", "button"), &Input::is_joy_button_pressed);
	ObjectTypeDB::bind_method(_MD("is_action_pressed", "action"), &Input::is_action_pressed);
	ObjectTypeDB::bind_method(_MD("get_joy_axis", "device", "axis"), &Input::get_joy_axis);
	ObjectTypeDB::bind_method(_MD("get_joy_name", "device"), &Input::get_joy_name);
	ObjectTypeDB::bind_method(_MD("get_accelerometer"), &Input::get_accelerometer);
	ObjectTypeDB::bind_method(_MD("get_mouse_speed"), &Input::get_mouse_speed);
	ObjectTypeDB::bind_method(_MD("get_mouse_button_mask"), &Input::get_mouse_button_mask);
	ObjectTypeDB::bind_method(_MD("set_mouse_mode", "mode"), &Input::set_mouse_mode);
	ObjectTypeDB::bind_method(_MD("get_mouse_mode"), &Input::get_mouse_mode);
	ObjectTypeDB::bind_method(_MD("warp_mouse_pos", "to"), &Input::warp_mouse_pos);
	ObjectTypeDB::bind_method(_MD("action_press"), &Input::action_press);
	ObjectTypeDB::bind_method(_MD("action_release"), &Input::action_release);
	// The trailing Vector2() is the default for the last argument, so scripts may leave out the
	// hotspot.
	ObjectTypeDB::bind_method(_MD("set_custom_mouse_cursor", "image:Texture", "hotspot"), &Input::set_custom_mouse_cursor, Vector2());

	BIND_CONSTANT(MOUSE_MODE_VISIBLE);
	BIND_CONSTANT(MOUSE_MODE_HIDDEN);
	BIND_CONSTANT(MOUSE_MODE_CAPTURED);

	ObjectTypeDB::add_signal("Input", MethodInfo("joy_connection_changed", PropertyInfo(Variant::INT, "index"), PropertyInfo(Variant::BOOL, "connected")));
}

Input::Input() {
	singleton = this;
}

Input::~Input() {
	// A newer object may have taken over the pointer; destroying the older one must then leave it
	// alone.
	if (singleton == this) {
		singleton = nullptr;
	}
}
