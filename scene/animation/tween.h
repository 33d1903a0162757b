#ifndef ORVANE_SCENE_ANIMATION_TWEEN_H
#define ORVANE_SCENE_ANIMATION_TWEEN_H

// Tween: moves properties and method arguments of other objects from one
// value to another over time along an easing curve, and calls methods after
// a time.
//
// Each command appends one record; the records are stepped together on the
// process notifications of the tween's mode. Records refer to objects by
// instance ID only: a record whose object is gone stays in the list, is
// skipped by steps and never matches an operation by object. Handlers of the
// signals, setters and callbacks run inside walks over the records: commands
// they issue on the same tween are queued for the next step, removals are
// deferred, so a walk never sees the list change. A handler may free the
// tween itself: every walk stops at once when that happens.
//
// Each numeric component of a value is eased on its own by the equations of
// tween_interpolaters.cpp, plain functions of (t, b, c, d): t the time past
// the delay, b the start value, c the change and d the duration.
//
// Durations, delays, speeds and seek times must be finite: a NaN would never
// finish a record.

#include "core/list.h"
#include "scene/main/node.h"

class Tween : public Node {
	OV_CLASS(Tween, Node);

public:
	enum TweenProcessMode : int {
		TWEEN_PROCESS_FIXED,
		TWEEN_PROCESS_IDLE,
	};

	enum TransitionType : int {
		TRANS_LINEAR,
		TRANS_SINE,
		TRANS_QUINT,
		TRANS_QUART,
		TRANS_QUAD,
		TRANS_EXPO,
		TRANS_ELASTIC,
		TRANS_CUBIC,
		TRANS_CIRC,
		TRANS_BOUNCE,
		TRANS_BACK,

		TRANS_COUNT,
	};

	enum EaseType : int {
		EASE_IN,
		EASE_OUT,
		EASE_IN_OUT,
		EASE_OUT_IN,

		EASE_COUNT,
	};

	typedef float (*interpolater)(float t, float b, float c, float d);

	// Row by transition, column by ease. Never changed at run time.
	static interpolater interpolaters[TRANS_COUNT][EASE_COUNT];

	// The table's equation for (trans, ease) at (t, b, c, d). The caller has
	// checked both indices; an empty entry reports and gives b.
	static float _run_equation(TransitionType p_trans_type, EaseType p_ease_type, float t, float b, float c, float d);
	// The same dispatch over another table (the check for an empty entry).
	static float _run_equation_in(interpolater (*p_table)[EASE_COUNT], TransitionType p_trans_type, EaseType p_ease_type, float t, float b, float c, float d);

private:
	enum InterpolationKind : int {
		KIND_INTERPOLATE_PROPERTY,
		KIND_INTERPOLATE_METHOD,
		KIND_FOLLOW_PROPERTY,
		KIND_FOLLOW_METHOD,
		KIND_TARGETING_PROPERTY,
		KIND_TARGETING_METHOD,
		KIND_CALLBACK,
	};

	struct InterpolateData {
		bool active = true;
		InterpolationKind kind = KIND_INTERPOLATE_PROPERTY;
		bool finished = false;
		bool deferred = false;
		float elapsed = 0;
		uint32_t object_id = 0;
		StringName key;
		Variant initial_val;
		Variant delta_val;
		Variant final_val;
		uint32_t target_id = 0;
		StringName target_key;
		float times_in_sec = 0;
		TransitionType trans_type = TRANS_LINEAR;
		EaseType ease_type = EASE_IN;
		float delay = 0;
		int arg_count = 0;
		Variant args[5];
	};

	struct PendingCommand {
		StringName method;
		int arg_count = 0;
		Variant args[10];
	};

	TweenProcessMode process_mode = TWEEN_PROCESS_IDLE;
	bool processing = false;
	bool active = false;
	bool repeat = false;
	float speed = 1;
	int walk_depth = 0;
	List<InterpolateData> interpolations;
	List<PendingCommand> pending_commands;

	void _add_pending_command(const StringName &p_method, const Variant &p_arg1 = Variant(), const Variant &p_arg2 = Variant(), const Variant &p_arg3 = Variant(), const Variant &p_arg4 = Variant(), const Variant &p_arg5 = Variant(), const Variant &p_arg6 = Variant(), const Variant &p_arg7 = Variant(), const Variant &p_arg8 = Variant(), const Variant &p_arg9 = Variant(), const Variant &p_arg10 = Variant());
	// False when the tween was freed by a command it ran.
	bool _process_pending_commands();

	bool _calc_delta_val(const Variant &p_initial_val, const Variant &p_final_val, Variant &r_delta_val);
	Variant _get_initial_val(InterpolateData &p_data);
	Variant _get_delta_val(InterpolateData &p_data);
	Variant _run_equation(InterpolateData &p_data);
	bool _apply_tween_value(InterpolateData &p_data, Variant &p_value);
	// The checks shared by the six interpolation commands.
	bool _check_easing(float p_times_in_sec, TransitionType p_trans_type, EaseType p_ease_type, float p_delay);
	static InterpolateData _timed_record(InterpolationKind p_kind, Object *p_object, const StringName &p_key, float p_times_in_sec, TransitionType p_trans_type, EaseType p_ease_type, float p_delay);
	bool _interpolate_callback(bool p_deferred, Object *p_object, float p_times_in_sec, const String &p_callback, const Variant &p_arg1, const Variant &p_arg2, const Variant &p_arg3, const Variant &p_arg4, const Variant &p_arg5);

	void _tween_process(float p_delta);
	void _set_process(bool p_process, bool p_force = false);

protected:
	bool _set(const StringName &p_name, const Variant &p_value);
	bool _get(const StringName &p_name, Variant &r_ret) const;
	void _get_property_list(List<PropertyInfo> *p_list) const;
	void _notification(int p_what);

	static void _bind_methods();

public:
	bool is_active() const { return active; }
	void set_active(bool p_active);
	bool is_repeat() const { return repeat; }
	void set_repeat(bool p_repeat) { repeat = p_repeat; }
	void set_tween_process_mode(TweenProcessMode p_mode);
	TweenProcessMode get_tween_process_mode() const { return process_mode; }
	// A non-finite speed is refused.
	void set_speed(float p_speed);
	float get_speed() const { return speed; }

	bool start();
	bool reset(Object *p_object, const String &p_key);
	bool reset_all();
	bool stop(Object *p_object, const String &p_key);
	bool stop_all();
	bool resume(Object *p_object, const String &p_key);
	bool resume_all();
	bool remove(Object *p_object, const String &p_key);
	bool remove_all();
	bool seek(float p_time);
	float tell() const;
	float get_runtime() const;

	bool interpolate_property(Object *p_object, const String &p_property, Variant p_initial_val, Variant p_final_val, float p_times_in_sec, TransitionType p_trans_type, EaseType p_ease_type, float p_delay = 0);
	bool interpolate_method(Object *p_object, const String &p_method, Variant p_initial_val, Variant p_final_val, float p_times_in_sec, TransitionType p_trans_type, EaseType p_ease_type, float p_delay = 0);
	bool interpolate_callback(Object *p_object, float p_times_in_sec, const String &p_callback, const Variant &p_arg1 = Variant(), const Variant &p_arg2 = Variant(), const Variant &p_arg3 = Variant(), const Variant &p_arg4 = Variant(), const Variant &p_arg5 = Variant());
	bool interpolate_deferred_callback(Object *p_object, float p_times_in_sec, const String &p_callback, const Variant &p_arg1 = Variant(), const Variant &p_arg2 = Variant(), const Variant &p_arg3 = Variant(), const Variant &p_arg4 = Variant(), const Variant &p_arg5 = Variant());
	bool follow_property(Object *p_object, const String &p_property, Variant p_initial_val, Object *p_target, const String &p_target_property, float p_times_in_sec, TransitionType p_trans_type, EaseType p_ease_type, float p_delay = 0);
	bool follow_method(Object *p_object, const String &p_method, Variant p_initial_val, Object *p_target, const String &p_target_method, float p_times_in_sec, TransitionType p_trans_type, EaseType p_ease_type, float p_delay = 0);
	bool targeting_property(Object *p_object, const String &p_property, Object *p_initial, const String &p_initial_property, Variant p_final_val, float p_times_in_sec, TransitionType p_trans_type, EaseType p_ease_type, float p_delay = 0);
	bool targeting_method(Object *p_object, const String &p_method, Object *p_initial, const String &p_initial_method, Variant p_final_val, float p_times_in_sec, TransitionType p_trans_type, EaseType p_ease_type, float p_delay = 0);

	// For tests and tools: the number of records.
	int get_interpolation_count() const { return interpolations.size(); }

	Tween() {}
};

#endif // ORVANE_SCENE_ANIMATION_TWEEN_H
