/*
 * Counts a node's wait time down from the idle or fixed process notifications and emits "timeout"
 * when it runs out. start() loads the time left and switches on the processing that the current
 * mode uses; each notification of that kind then passes its delta to _countdown(), which stops or
 * reloads the timer before emitting. Whether the timer runs is held in the node's own processing
 * flags, so a change of mode has to move the flag from one kind to the other.
 */
#include "scene/main/timer.h"

#include "core/object_type_db.h"

void Timer::_countdown(double p_delta) {
	time_left -= p_delta;
	if (time_left >= 0) {
		return;
	}
	if (one_shot) {
		stop();
	} else {
		// With a wait of 1.0 and steps of 0.3, the fourth step leaves -0.2; the next period starts
		// from 1.0, not 0.8.
		time_left = wait_time;
	}
	// Stopped or reloaded first, so that a handler's start, stop or new wait
	// time stands.
	emit_signal("timeout");
}

void Timer::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_READY: {
			if (autostart) {
				start();
			}
		} break;
		case NOTIFICATION_PROCESS: {
			// A tree walk works on a copied member list, so a timer stopped earlier in the same
			// walk may still be notified; the processing check drops that step.
			if (process_mode == TIMER_PROCESS_FIXED || !is_processing()) {
				return;
			}
			_countdown(get_process_delta_time());
		} break;
		case NOTIFICATION_FIXED_PROCESS: {
			if (process_mode == TIMER_PROCESS_IDLE || !is_fixed_processing()) {
				return;
			}
			_countdown(get_fixed_process_delta_time());
		} break;
	}
}

void Timer::set_wait_time(float p_time) {
	// The explanation only goes with a failing check: stored on every call,
	// as a script setting the time each frame makes it, it cost more than
	// the setter (a passing check drops it anyway).
	if (p_time <= 0) {
		EXPLAIN("time should be greater than zero.");
	}
	// clang-format off
	CHECK_COND(p_time<=0);
	// clang-format on
	wait_time = p_time;
}

void Timer::start() {
	time_left = wait_time;
	_set_process(true);
}

void Timer::stop() {
	time_left = -1;
	_set_process(false);
	// This also runs when a one-shot timer expires, so such a timer does not start by itself at a
	// later ready notification.
	autostart = false;
}

void Timer::set_timer_process_mode(TimerProcessMode p_mode) {
	if (process_mode == p_mode) {
		return;
	}
	// The switch tests the old mode, so process_mode is assigned after it. A stopped timer has
	// neither flag to move.
	switch (process_mode) {
		case TIMER_PROCESS_FIXED:
			if (is_fixed_processing()) {
				set_fixed_process(false);
				set_process(true);
			}
			break;
		case TIMER_PROCESS_IDLE:
			if (is_processing()) {
				set_process(false);
				set_fixed_process(true);
			}
			break;
	}
	process_mode = p_mode;
}

void Timer::_set_process(bool p_process) {
	switch (process_mode) {
		case TIMER_PROCESS_FIXED:
			set_fixed_process(p_process);
			break;
		case TIMER_PROCESS_IDLE:
			set_process(p_process);
			break;
	}
}

void Timer::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_wait_time", "time_sec"), &Timer::set_wait_time);
	ObjectTypeDB::bind_method(_MD("get_wait_time"), &Timer::get_wait_time);
	ObjectTypeDB::bind_method(_MD("set_one_shot", "enable"), &Timer::set_one_shot);
	ObjectTypeDB::bind_method(_MD("is_one_shot"), &Timer::is_one_shot);
	ObjectTypeDB::bind_method(_MD("set_autostart", "enable"), &Timer::set_autostart);
	ObjectTypeDB::bind_method(_MD("has_autostart"), &Timer::has_autostart);
	ObjectTypeDB::bind_method(_MD("start"), &Timer::start);
	ObjectTypeDB::bind_method(_MD("stop"), &Timer::stop);
	ObjectTypeDB::bind_method(_MD("get_time_left"), &Timer::get_time_left);
	ObjectTypeDB::bind_method(_MD("set_timer_process_mode", "mode"), &Timer::set_timer_process_mode);
	ObjectTypeDB::bind_method(_MD("get_timer_process_mode"), &Timer::get_timer_process_mode);

	// The hint's names stand for the enum values 0 and 1, in that order.
	ObjectTypeDB::add_property(get_type_static(), PropertyInfo(Variant::INT, "process_mode", PROPERTY_HINT_ENUM, "Fixed,Idle"), "set_timer_process_mode", "get_timer_process_mode");
	ObjectTypeDB::add_property(get_type_static(), PropertyInfo(Variant::REAL, "wait_time", PROPERTY_HINT_EXP_RANGE, "0.01,4096,0.01"), "set_wait_time", "get_wait_time");
	ObjectTypeDB::add_property(get_type_static(), PropertyInfo(Variant::BOOL, "one_shot"), "set_one_shot", "is_one_shot");
	ObjectTypeDB::add_property(get_type_static(), PropertyInfo(Variant::BOOL, "autostart"), "set_autostart", "has_autostart");

	ObjectTypeDB::add_signal(get_type_static(), MethodInfo("timeout"));

	BIND_CONSTANT(TIMER_PROCESS_FIXED);
	BIND_CONSTANT(TIMER_PROCESS_IDLE);
}
