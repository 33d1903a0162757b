#pragma once

// Timer: a node that counts a wait time down in the scene tree's idle frames
// or fixed steps and emits "timeout" when it runs out, once (one-shot) or
// every period (repeating).
//
// A timer is running exactly while the node's processing of the kind chosen
// by `process_mode` is on; `time_left` (seconds, -1.0 when stopped) means
// something only then. A period ends when the time left falls below zero (a
// step landing on exactly 0 does not end it); the overshoot is dropped, so
// one step ends at most one period. The countdown is kept in double precision
// although the wait time is a float: each step's time is subtracted without
// rounding the remainder to float.

#include "scene/main/node.h"

class Timer : public Node {
	OV_CLASS(Timer, Node);

public:
	enum TimerProcessMode : int {
		TIMER_PROCESS_FIXED = 0,
		TIMER_PROCESS_IDLE = 1,
	};

private:
	float wait_time = 1.0f; // seconds, always above 0
	bool one_shot = false;
	bool autostart = false;
	double time_left = -1.0; // seconds; -1.0 while stopped
	TimerProcessMode process_mode = TIMER_PROCESS_IDLE;

	void _set_process(bool p_process);
	void _countdown(double p_delta);

protected:
	void _notification(int p_what);
	static void _bind_methods();

public:
	// A value of 0 or less is refused; a running period keeps its time left
	// and the new length applies from the next start or repeat.
	void set_wait_time(float p_time);
	float get_wait_time() const { return wait_time; }
	void set_one_shot(bool p_one_shot) { one_shot = p_one_shot; }
	bool is_one_shot() const { return one_shot; }
	void set_autostart(bool p_start) { autostart = p_start; }
	bool has_autostart() const { return autostart; }

	// Starts a period of the full wait time, also on a running timer.
	void start();
	// Stops and clears autostart.
	void stop();
	// 0 while stopped.
	float get_time_left() const { return time_left > 0 ? float(time_left) : 0.0f; }

	// A running timer keeps running, with its time left, under the other kind
	// of processing.
	void set_timer_process_mode(TimerProcessMode p_mode);
	TimerProcessMode get_timer_process_mode() const { return process_mode; }

	Timer() {}
};
