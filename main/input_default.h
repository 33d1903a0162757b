#ifndef ORVANE_MAIN_INPUT_DEFAULT_H
#define ORVANE_MAIN_INPUT_DEFAULT_H

// InputDefault: the input state behind the Input singleton. The platform
// feeds it (parse_input_event for every event, set_mouse_pos for every
// pointer movement, joy_connection_changed for joystick arrivals and losses);
// scripts, controls and viewports poll it between events. Every event is
// handed on to the main loop, under the lock.
//
// Joystick key: device << 20 | button-or-axis. Keys are unique while button
// and axis numbers lie in [0, 2^20) and device indices in [0, 2^12).
//
// Mouse buttons: bit n of held_mouse_buttons is button_index n (bit 1 for
// BUTTON_LEFT); the events' button_mask uses bit n-1 instead.

#include "core/map.h"
#include "core/os/input.h"
#include "core/os/main_loop.h"
#include "core/os/thread_safe.h"
#include "core/set.h"

class InputDefault : public Input {
	OV_CLASS(InputDefault, Input);
	_THREAD_SAFE_CLASS_

public:
	// Smoothed pointer speed: movement and time pile up as pending, and each
	// whole step of step_time seconds turns its share of the pending motion
	// into a sample that is blended into speed (weight step_time /
	// window_time for the old speed). Pending time is capped at ten windows,
	// so one update runs at most 30 steps and allocates nothing.
	struct SpeedTrack {
		uint64_t last_tick = 0; // microseconds, at the last update or reset
		Vector2 speed; // pixels per second
		Vector2 pending_motion; // pixels not yet turned into speed
		float pending_time = 0; // seconds not yet turned into speed
		float step_time = 0.1f; // seconds per smoothing step
		float window_time = 0.3f; // smoothing window, seconds

		void update(const Vector2 &p_delta_p);
		void reset();
		SpeedTrack();
	};

private:
	int held_mouse_buttons = 0;
	Set<int> held_keys;
	Set<int> held_joy_buttons;
	Map<int, float> joy_axis_values;
	// Presses by scripts without a release yet; no entry holds a zero count.
	Map<StringName, int> custom_action_press;
	Map<int, String> joystick_names;
	Vector3 accelerometer;
	Vector2 mouse_position;
	MainLoop *main_loop = nullptr; // not owned
	bool touch_emulation = false;
	SpeedTrack mouse_speed_tracker;
	Ref<Resource> custom_cursor;

	// Unsigned arithmetic: any device number gives a key (without undefined
	// shifts), unique only inside the ranges above.
	static int _joy_key(int p_device, int p_index) { return (int)(((uint32_t)p_device << 20) | (uint32_t)p_index); }

public:
	bool is_key_pressed(int p_scancode) override;
	bool is_mouse_button_pressed(int p_button) override;
	bool is_joy_button_pressed(int p_device, int p_button) override;
	bool is_action_pressed(const StringName &p_action) override;
	float get_joy_axis(int p_device, int p_axis) override;
	String get_joy_name(int p_device) override;
	void joy_connection_changed(int p_index, bool p_connected, String p_name) override;
	Point2 get_mouse_pos() const override;
	Point2 get_mouse_speed() const override;
	int get_mouse_button_mask() const override;
	void warp_mouse_pos(const Vector2 &p_to) override;
	Vector3 get_accelerometer() override;
	void action_press(const StringName &p_action) override;
	void action_release(const StringName &p_action) override;
	bool is_emulating_touchscreen() const override;
	void set_custom_mouse_cursor(const Ref<Resource> &p_cursor, const Vector2 &p_hotspot = Vector2()) override;
	void set_mouse_in_window(bool p_in_window) override;

	void set_main_loop(MainLoop *p_main_loop);
	// Called by the platform for every pointer movement, before it reads
	// get_mouse_speed() into the motion event.
	void set_mouse_pos(const Point2 &p_posf);
	void set_joy_axis(int p_device, int p_axis, float p_value);
	void set_accelerometer(const Vector3 &p_accel);
	void set_emulate_touch(bool p_emulate);
	void parse_input_event(const InputEvent &p_event);
	void iteration(float p_step) {}

	InputDefault();
	~InputDefault();
};

#endif // ORVANE_MAIN_INPUT_DEFAULT_H
