/*
 * Changes object properties and method arguments over time along easing curves, and calls
 * callbacks after a set time. The interpolate, follow and targeting methods check their input and
 * append a record to the interpolations list; the frame notifications then drive _tween_process,
 * which advances each running record, computes its value and writes it to the object. Setters,
 * getters and signal handlers can call back into the tween, so walk_depth counts the walks in
 * progress: while it is above zero the list keeps its shape, new commands wait in pending_commands
 * and removals are deferred. Objects are held by instance id and looked up again on use, and a
 * walk that finds its own tween gone returns without touching a member.
 */
#include "scene/animation/tween.h"

#include "core/message_queue.h"
#include "core/object_type_db.h"

#include <cmath>

namespace {

// Whether p_object has p_property (its value in r_value); when not, the
// detail of the report that follows names the object's class and the
// property.
bool tween_has_property(const Object *p_object, const String &p_property, Variant *r_value = nullptr) {
	bool valid = false;
	const Variant value = p_object->get(p_property, &valid);
	// The value is handed out even when the property is missing, so a caller must test the
	// returned flag before using it.
	if (r_value) {
		*r_value = value;
	}
	if (!valid) {
		EXPLAIN("The " + p_object->get_type() + " has no property '" + p_property + "'.");
	}
	return valid;
}

// The real components of a value of one of the eased types, after converting
// it to p_type. Returns the count, 0 for a type that is not eased component
// by component.
int tween_components(const Variant &p_value, Variant::Type p_type, real_t *r_out) {
	// The order of components in each case must match the one tween_from_components reads back,
	// since values are split here, eased as plain numbers and rebuilt there. A new type needs a
	// case in both switches.
	switch (p_type) {
		case Variant::REAL:
			r_out[0] = p_value;
			return 1;
		case Variant::VECTOR2: {
			Vector2 v = p_value;
			r_out[0] = v.x;
			r_out[1] = v.y;
			return 2;
		}
		case Variant::VECTOR3: {
			Vector3 v = p_value;
			r_out[0] = v.x;
			r_out[1] = v.y;
			r_out[2] = v.z;
			return 3;
		}
		case Variant::MATRIX32: {
			Matrix32 m = p_value;
			// Columns are flattened one after another, giving x and y of column 0, then of column
			// 1, then of column 2. So cols[2].y lands at index 2 * 2 + 1 = 5.
			for (int i = 0; i < 3; i++) {
				r_out[i * 2] = m.cols[i].x;
				r_out[i * 2 + 1] = m.cols[i].y;
			}
			return 6;
		}
		case Variant::QUAT: {
			Quat q = p_value;
			r_out[0] = q.x;
			r_out[1] = q.y;
			r_out[2] = q.z;
			r_out[3] = q.w;
			return 4;
		}
		case Variant::_AABB: {
			AABB a = p_value;
			r_out[0] = a.pos.x;
			r_out[1] = a.pos.y;
			r_out[2] = a.pos.z;
			r_out[3] = a.size.x;
			r_out[4] = a.size.y;
			r_out[5] = a.size.z;
			return 6;
		}
		case Variant::MATRIX3: {
			Matrix3 m = p_value;
			for (int i = 0; i < 3; i++) {
				r_out[i * 3] = m.rows[i].x;
				r_out[i * 3 + 1] = m.rows[i].y;
				r_out[i * 3 + 2] = m.rows[i].z;
			}
			return 9;
		}
		case Variant::TRANSFORM: {
			Transform t = p_value;
			// The basis fills indices 0 to 8 row by row, the same layout as MATRIX3, and the
			// origin follows at 9 to 11.
			for (int i = 0; i < 3; i++) {
				r_out[i * 3] = t.basis.rows[i].x;
				r_out[i * 3 + 1] = t.basis.rows[i].y;
				r_out[i * 3 + 2] = t.basis.rows[i].z;
			}
			r_out[9] = t.origin.x;
			r_out[10] = t.origin.y;
			r_out[11] = t.origin.z;
			return 12;
		}
		case Variant::COLOR: {
			Color c = p_value;
			r_out[0] = c.r;
			r_out[1] = c.g;
			r_out[2] = c.b;
			r_out[3] = c.a;
			return 4;
		}
		default:
			return 0;
	}
}

// Inverse of tween_components: p_in must hold as many values as that function returns for p_type.
// A type it does not split gives a NIL Variant.
Variant tween_from_components(Variant::Type p_type, const real_t *p_in) {
	switch (p_type) {
		case Variant::REAL:
			return p_in[0];
		case Variant::VECTOR2:
			return Vector2(p_in[0], p_in[1]);
		case Variant::VECTOR3:
			return Vector3(p_in[0], p_in[1], p_in[2]);
		case Variant::MATRIX32:
			return Matrix32(Vector2(p_in[0], p_in[1]), Vector2(p_in[2], p_in[3]), Vector2(p_in[4], p_in[5]));
		case Variant::QUAT:
			return Quat(p_in[0], p_in[1], p_in[2], p_in[3]);
		case Variant::_AABB:
			return AABB(Vector3(p_in[0], p_in[1], p_in[2]), Vector3(p_in[3], p_in[4], p_in[5]));
		case Variant::MATRIX3:
			return Matrix3(p_in[0], p_in[1], p_in[2], p_in[3], p_in[4], p_in[5], p_in[6], p_in[7], p_in[8]);
		case Variant::TRANSFORM:
			return Transform(Matrix3(p_in[0], p_in[1], p_in[2], p_in[3], p_in[4], p_in[5], p_in[6], p_in[7], p_in[8]), Vector3(p_in[9], p_in[10], p_in[11]));
		case Variant::COLOR:
			return Color(p_in[0], p_in[1], p_in[2], p_in[3]);
		default:
			return Variant();
	}
}

// Size of the component buffers, set by the largest type, TRANSFORM, with 9 basis values and 3 for
// the origin. tween_components does no bounds check, so a type with more components needs a larger
// value here.
constexpr int TWEEN_MAX_COMPONENTS = 12;

// Integers are widened so that mixed numbers pass the type checks of the commands: a start of 0
// and an end of 1.5 would otherwise be INT against REAL and be refused. It also lets a change from
// 0 to 10 pass through fractions. Other types are left as they are.
void tween_int_to_real(Variant &r_value) {
	if (r_value.get_type() == Variant::INT) {
		r_value = real_t(r_value);
	}
}

} // namespace

// Commands.

void Tween::_add_pending_command(const StringName &p_method, const Variant &p_arg1, const Variant &p_arg2, const Variant &p_arg3, const Variant &p_arg4, const Variant &p_arg5, const Variant &p_arg6, const Variant &p_arg7, const Variant &p_arg8, const Variant &p_arg9, const Variant &p_arg10) {
	// Pointers to the parameters let the loops below treat the ten arguments as an array; the
	// values themselves are copied into the command, which outlives this call.
	const Variant *args[10] = { &p_arg1, &p_arg2, &p_arg3, &p_arg4, &p_arg5, &p_arg6, &p_arg7, &p_arg8, &p_arg9, &p_arg10 };
	PendingCommand cmd;
	cmd.method = p_method;
	cmd.arg_count = 0;
	// The count ends at the last argument that is not NIL, so a NIL between two values is kept and
	// only trailing ones are dropped. For a callback queued with object, time, name, 5, NIL and 7,
	// the count is 6. When the call is replayed, the defaults given in _bind_methods fill the
	// dropped places.
	for (int i = 0; i < 10; i++) {
		if (args[i]->get_type() != Variant::NIL) {
			cmd.arg_count = i + 1;
		}
	}
	for (int i = 0; i < cmd.arg_count; i++) {
		cmd.args[i] = *args[i];
	}
	pending_commands.push_back(cmd);
}

// Replays the queued commands in the order they were made, through their bound method names.
// Returns false when the tween was freed on the way, in which case the caller must not touch any
// member.
bool Tween::_process_pending_commands() {
	if (pending_commands.empty()) {
		return true;
	}
	const uint32_t self_id = get_instance_ID();
	// The queue is copied and emptied before the first call. Anything queued during the replay
	// then goes to the fresh list instead of the one being walked, and the local copy stays valid
	// even if the tween is freed.
	List<PendingCommand> commands = pending_commands;
	pending_commands.clear();
	for (const List<PendingCommand>::Element *E = commands.front(); E; E = E->next()) {
		const PendingCommand &cmd = E->get();
		const Variant *args[10];
		for (int i = 0; i < cmd.arg_count; i++) {
			args[i] = &cmd.args[i];
		}
		Variant::CallError error;
		call(cmd.method, args, cmd.arg_count, error);
		// The command read the other objects' properties: their getters may
		// have freed this tween.
		if (!ObjectDB::get_instance(self_id)) {
			return false;
		}
	}
	return true;
}

// Computes final minus initial in the type of the initial value, and returns false with an error
// for a type that cannot be eased. For vectors, (1, 2) to (4, 0) gives (3, -2).
bool Tween::_calc_delta_val(const Variant &p_initial_val, const Variant &p_final_val, Variant &r_delta_val) {
	Variant::Type type = p_initial_val.get_type();
	// Flags become whole numbers so that a change has a sign: true to false is 0 - 1 = -1. The
	// commands turn INT into REAL beforehand, so it is BOOL that comes through here from them.
	if (type == Variant::BOOL || type == Variant::INT) {
		r_delta_val = int(p_final_val) - int(p_initial_val);
		return true;
	}
	real_t initial[TWEEN_MAX_COMPONENTS];
	real_t final[TWEEN_MAX_COMPONENTS];
	int count = tween_components(p_initial_val, type, initial);
	if (count == 0) {
		PRINT_ERROR("Invalid param type, except(int/real/vector2/vector/matrix/matrix32/quat/aabb/transform/color)");
		return false;
	}
	// The final value is read as the initial value's type, so both buffers hold the same count of
	// components in the same order.
	tween_components(p_final_val, type, final);
	for (int i = 0; i < count; i++) {
		final[i] -= initial[i];
	}
	r_delta_val = tween_from_components(type, final);
	return true;
}

// The fields every timed command fills alike: what it changes, on which
// object, for how long and along which curve.
Tween::InterpolateData Tween::_timed_record(InterpolationKind p_kind, Object *p_object, const StringName &p_key, float p_times_in_sec, TransitionType p_trans_type, EaseType p_ease_type, float p_delay) {
	InterpolateData data;
	data.kind = p_kind;
	// The id is stored rather than the pointer, so a later lookup can tell that the object has
	// been freed.
	data.object_id = p_object->get_instance_ID();
	data.key = p_key;
	data.times_in_sec = p_times_in_sec;
	data.trans_type = p_trans_type;
	data.ease_type = p_ease_type;
	data.delay = p_delay;
	return data;
}

bool Tween::_check_easing(float p_times_in_sec, TransitionType p_trans_type, EaseType p_ease_type, float p_delay) {
	// NaN passes both comparisons below: refused first.
	CHECK_COND_V(!std::isfinite(p_times_in_sec) || !std::isfinite(p_delay), false);
	// A duration must be above zero because it is the length the curve runs over. Callbacks have
	// no curve and do their own check, which accepts zero.
	CHECK_COND_V(p_times_in_sec <= 0, false);
	CHECK_COND_V(p_trans_type < 0 || p_trans_type >= TRANS_COUNT, false);
	CHECK_COND_V(p_ease_type < 0 || p_ease_type >= EASE_COUNT, false);
	CHECK_COND_V(p_delay < 0, false);
	return true;
}

// Eases a property between two fixed values. Both ends are known now, so the change is computed
// once here and reused on every step.
bool Tween::interpolate_property(Object *p_object, const String &p_property, Variant p_initial_val, Variant p_final_val, float p_times_in_sec, TransitionType p_trans_type, EaseType p_ease_type, float p_delay) {
	// During a walk the command is queued as given and true is returned before any check. Wrong
	// arguments are then reported only when the command is replayed at the start of a later step,
	// and the caller does not see that result.
	if (walk_depth > 0) {
		_add_pending_command("interpolate_property", p_object, p_property, p_initial_val, p_final_val, p_times_in_sec, p_trans_type, p_ease_type, p_delay);
		return true;
	}
	tween_int_to_real(p_initial_val);
	tween_int_to_real(p_final_val);
	CHECK_COND_V(p_object == __null, false);
	// Compared after the widening above, so the types must match exactly except that INT and REAL
	// mix freely.
	CHECK_COND_V(p_initial_val.get_type() != p_final_val.get_type(), false);
	if (!_check_easing(p_times_in_sec, p_trans_type, p_ease_type, p_delay)) {
		return false;
	}
	const bool prop_valid = tween_has_property(p_object, p_property);
	CHECK_COND_V(!prop_valid, false);

	InterpolateData data = _timed_record(KIND_INTERPOLATE_PROPERTY, p_object, p_property, p_times_in_sec, p_trans_type, p_ease_type, p_delay);
	data.initial_val = p_initial_val;
	data.final_val = p_final_val;
	// Also serves as the last check: a type without components, such as a string, is refused here
	// and no record is added.
	if (!_calc_delta_val(data.initial_val, data.final_val, data.delta_val)) {
		return false;
	}
	interpolations.push_back(data);
	return true;
}

// Same as interpolate_property, except that each eased value is passed as the single argument of a
// method.
bool Tween::interpolate_method(Object *p_object, const String &p_method, Variant p_initial_val, Variant p_final_val, float p_times_in_sec, TransitionType p_trans_type, EaseType p_ease_type, float p_delay) {
	if (walk_depth > 0) {
		_add_pending_command("interpolate_method", p_object, p_method, p_initial_val, p_final_val, p_times_in_sec, p_trans_type, p_ease_type, p_delay);
		return true;
	}
	tween_int_to_real(p_initial_val);
	tween_int_to_real(p_final_val);
	CHECK_COND_V(p_object == __null, false);
	CHECK_COND_V(p_initial_val.get_type() != p_final_val.get_type(), false);
	if (!_check_easing(p_times_in_sec, p_trans_type, p_ease_type, p_delay)) {
		return false;
	}
	EXPLAIN("Object has no method named: " + p_method);
	CHECK_COND_V(!p_object->has_method(p_method), false);

	InterpolateData data = _timed_record(KIND_INTERPOLATE_METHOD, p_object, p_method, p_times_in_sec, p_trans_type, p_ease_type, p_delay);
	data.initial_val = p_initial_val;
	data.final_val = p_final_val;
	if (!_calc_delta_val(data.initial_val, data.final_val, data.delta_val)) {
		return false;
	}
	interpolations.push_back(data);
	return true;
}

// Shared body of the immediate and the deferred callback. The record has no start or end value; it
// only waits until its time has run out.
bool Tween::_interpolate_callback(bool p_deferred, Object *p_object, float p_times_in_sec, const String &p_callback, const Variant &p_arg1, const Variant &p_arg2, const Variant &p_arg3, const Variant &p_arg4, const Variant &p_arg5) {
	if (walk_depth > 0) {
		// Queued under the public name, because the replay goes through bound methods and this
		// helper is not bound.
		_add_pending_command(p_deferred ? "interpolate_deferred_callback" : "interpolate_callback", p_object, p_times_in_sec, p_callback, p_arg1, p_arg2, p_arg3, p_arg4, p_arg5);
		return true;
	}
	CHECK_COND_V(p_object == __null, false);
	CHECK_COND_V(!std::isfinite(p_times_in_sec), false);
	CHECK_COND_V(p_times_in_sec < 0, false);
	EXPLAIN("Object has no callback named: " + p_callback);
	CHECK_COND_V(!p_object->has_method(p_callback), false);

	InterpolateData data;
	data.kind = KIND_CALLBACK;
	data.deferred = p_deferred;
	data.object_id = p_object->get_instance_ID();
	data.key = p_callback;
	data.times_in_sec = p_times_in_sec;
	const Variant *args[5] = { &p_arg1, &p_arg2, &p_arg3, &p_arg4, &p_arg5 };
	// All five values are stored, and arg_count ends at the last one that is not NIL. With 5, NIL,
	// 7 the callback gets three arguments, the middle one NIL.
	for (int i = 0; i < 5; i++) {
		data.args[i] = *args[i];
		if (args[i]->get_type() != Variant::NIL) {
			data.arg_count = i + 1;
		}
	}
	interpolations.push_back(data);
	return true;
}

bool Tween::interpolate_callback(Object *p_object, float p_times_in_sec, const String &p_callback, const Variant &p_arg1, const Variant &p_arg2, const Variant &p_arg3, const Variant &p_arg4, const Variant &p_arg5) {
	return _interpolate_callback(false, p_object, p_times_in_sec, p_callback, p_arg1, p_arg2, p_arg3, p_arg4, p_arg5);
}

bool Tween::interpolate_deferred_callback(Object *p_object, float p_times_in_sec, const String &p_callback, const Variant &p_arg1, const Variant &p_arg2, const Variant &p_arg3, const Variant &p_arg4, const Variant &p_arg5) {
	return _interpolate_callback(true, p_object, p_times_in_sec, p_callback, p_arg1, p_arg2, p_arg3, p_arg4, p_arg5);
}

// Eases from a fixed start towards a property of another object that may change meanwhile. No
// final value or change is stored, since _get_delta_val reads the target afresh on each step.
bool Tween::follow_property(Object *p_object, const String &p_property, Variant p_initial_val, Object *p_target, const String &p_target_property, float p_times_in_sec, TransitionType p_trans_type, EaseType p_ease_type, float p_delay) {
	if (walk_depth > 0) {
		_add_pending_command("follow_property", p_object, p_property, p_initial_val, p_target, p_target_property, p_times_in_sec, p_trans_type, p_ease_type, p_delay);
		return true;
	}
	tween_int_to_real(p_initial_val);
	CHECK_COND_V(p_object == __null, false);
	CHECK_COND_V(p_target == __null, false);
	if (!_check_easing(p_times_in_sec, p_trans_type, p_ease_type, p_delay)) {
		return false;
	}
	const bool prop_valid = tween_has_property(p_object, p_property);
	CHECK_COND_V(!prop_valid, false);
	// The target is read here just to learn its type, so that a mismatch is refused now; the value
	// itself is dropped.
	Variant target_val;
	const bool target_prop_valid = tween_has_property(p_target, p_target_property, &target_val);
	CHECK_COND_V(!target_prop_valid, false);
	tween_int_to_real(target_val);
	CHECK_COND_V(target_val.get_type() != p_initial_val.get_type(), false);

	InterpolateData data = _timed_record(KIND_FOLLOW_PROPERTY, p_object, p_property, p_times_in_sec, p_trans_type, p_ease_type, p_delay);
	data.initial_val = p_initial_val;
	data.target_id = p_target->get_instance_ID();
	data.target_key = p_target_property;
	interpolations.push_back(data);
	return true;
}

// Like follow_property, with methods in place of properties: one receives the eased value, the
// other, called without arguments, supplies the end.
bool Tween::follow_method(Object *p_object, const String &p_method, Variant p_initial_val, Object *p_target, const String &p_target_method, float p_times_in_sec, TransitionType p_trans_type, EaseType p_ease_type, float p_delay) {
	if (walk_depth > 0) {
		_add_pending_command("follow_method", p_object, p_method, p_initial_val, p_target, p_target_method, p_times_in_sec, p_trans_type, p_ease_type, p_delay);
		return true;
	}
	tween_int_to_real(p_initial_val);
	CHECK_COND_V(p_object == __null, false);
	CHECK_COND_V(p_target == __null, false);
	if (!_check_easing(p_times_in_sec, p_trans_type, p_ease_type, p_delay)) {
		return false;
	}
	EXPLAIN("Object has no method named: " + p_method);
	CHECK_COND_V(!p_object->has_method(p_method), false);
	EXPLAIN("Target has no method named: " + p_target_method);
	CHECK_COND_V(!p_target->has_method(p_target_method), false);
	Variant::CallError error;
	// The target method really runs at this point, once, to find out the type it returns. It will
	// run again on every step, so its side effects repeat.
	Variant target_val = p_target->call(p_target_method, nullptr, 0, error);
	CHECK_COND_V(error.error != Variant::CallError::CALL_OK, false);
	tween_int_to_real(target_val);
	CHECK_COND_V(target_val.get_type() != p_initial_val.get_type(), false);

	InterpolateData data = _timed_record(KIND_FOLLOW_METHOD, p_object, p_method, p_times_in_sec, p_trans_type, p_ease_type, p_delay);
	data.initial_val = p_initial_val;
	data.target_id = p_target->get_instance_ID();
	data.target_key = p_target_method;
	interpolations.push_back(data);
	return true;
}

// The reverse of follow_property: the end is fixed and the start is read from another object,
// again on each step.
bool Tween::targeting_property(Object *p_object, const String &p_property, Object *p_initial, const String &p_initial_property, Variant p_final_val, float p_times_in_sec, TransitionType p_trans_type, EaseType p_ease_type, float p_delay) {
	if (walk_depth > 0) {
		_add_pending_command("targeting_property", p_object, p_property, p_initial, p_initial_property, p_final_val, p_times_in_sec, p_trans_type, p_ease_type, p_delay);
		return true;
	}
	tween_int_to_real(p_final_val);
	CHECK_COND_V(p_object == __null, false);
	CHECK_COND_V(p_initial == __null, false);
	if (!_check_easing(p_times_in_sec, p_trans_type, p_ease_type, p_delay)) {
		return false;
	}
	const bool prop_valid = tween_has_property(p_object, p_property);
	CHECK_COND_V(!prop_valid, false);
	Variant initial_val;
	const bool initial_prop_valid = tween_has_property(p_initial, p_initial_property, &initial_val);
	CHECK_COND_V(!initial_prop_valid, false);
	tween_int_to_real(initial_val);
	CHECK_COND_V(initial_val.get_type() != p_final_val.get_type(), false);

	InterpolateData data = _timed_record(KIND_TARGETING_PROPERTY, p_object, p_property, p_times_in_sec, p_trans_type, p_ease_type, p_delay);
	// The value read now is kept as the one written when the record starts or is reset, and as the
	// fallback when the source object can no longer be read.
	data.initial_val = initial_val;
	data.final_val = p_final_val;
	data.target_id = p_initial->get_instance_ID();
	data.target_key = p_initial_property;
	if (!_calc_delta_val(data.initial_val, data.final_val, data.delta_val)) {
		return false;
	}
	interpolations.push_back(data);
	return true;
}

// Like targeting_property, with the start supplied by a method called without arguments. That
// method runs once here, and its result is stored as the first start value.
bool Tween::targeting_method(Object *p_object, const String &p_method, Object *p_initial, const String &p_initial_method, Variant p_final_val, float p_times_in_sec, TransitionType p_trans_type, EaseType p_ease_type, float p_delay) {
	if (walk_depth > 0) {
		_add_pending_command("targeting_method", p_object, p_method, p_initial, p_initial_method, p_final_val, p_times_in_sec, p_trans_type, p_ease_type, p_delay);
		return true;
	}
	tween_int_to_real(p_final_val);
	CHECK_COND_V(p_object == __null, false);
	CHECK_COND_V(p_initial == __null, false);
	if (!_check_easing(p_times_in_sec, p_trans_type, p_ease_type, p_delay)) {
		return false;
	}
	EXPLAIN("Object has no method named: " + p_method);
	CHECK_COND_V(!p_object->has_method(p_method), false);
	EXPLAIN("Initial Object has no method named: " + p_initial_method);
	CHECK_COND_V(!p_initial->has_method(p_initial_method), false);
	Variant::CallError error;
	Variant initial_val = p_initial->call(p_initial_method, nullptr, 0, error);
	CHECK_COND_V(error.error != Variant::CallError::CALL_OK, false);
	tween_int_to_real(initial_val);
	CHECK_COND_V(initial_val.get_type() != p_final_val.get_type(), false);

	InterpolateData data = _timed_record(KIND_TARGETING_METHOD, p_object, p_method, p_times_in_sec, p_trans_type, p_ease_type, p_delay);
	data.initial_val = initial_val;
	data.final_val = p_final_val;
	data.target_id = p_initial->get_instance_ID();
	data.target_key = p_initial_method;
	if (!_calc_delta_val(data.initial_val, data.final_val, data.delta_val)) {
		return false;
	}
	interpolations.push_back(data);
	return true;
}

// Values.

Variant Tween::_get_initial_val(InterpolateData &p_data) {
	// Only the targeting kinds look the start up live. When their source object, property or
	// method fails, the error is reported and the start recorded with the command is used, so the
	// tween goes on.
	switch (p_data.kind) {
		case KIND_TARGETING_PROPERTY: {
			Object *object = ObjectDB::get_instance(p_data.target_id);
			CHECK_COND_V(object == __null, p_data.initial_val);
			bool valid = false;
			Variant initial_val = object->get(p_data.target_key, &valid);
			CHECK_COND_V(!valid, p_data.initial_val);
			return initial_val;
		}
		case KIND_TARGETING_METHOD: {
			Object *object = ObjectDB::get_instance(p_data.target_id);
			CHECK_COND_V(object == __null, p_data.initial_val);
			Variant::CallError error;
			Variant initial_val = object->call(p_data.target_key, nullptr, 0, error);
			CHECK_COND_V(error.error != Variant::CallError::CALL_OK, p_data.initial_val);
			return initial_val;
		}
		case KIND_CALLBACK:
			return p_data.delta_val;
		default:
			return p_data.initial_val;
	}
}

Variant Tween::_get_delta_val(InterpolateData &p_data) {
	// Returns the change from start to end for the present step. The interpolate kinds return the
	// stored change, while the follow and targeting kinds recompute it and overwrite delta_val.
	switch (p_data.kind) {
		case KIND_FOLLOW_PROPERTY:
		case KIND_FOLLOW_METHOD: {
			Object *target = ObjectDB::get_instance(p_data.target_id);
			if (!target) {
				// The followed object is gone: hold the start (a zero change)
				// rather than running on by the start value itself.
				PRINT_ERROR("Condition ' target == __null ' is true. returned: p_data.initial_val");
				_calc_delta_val(p_data.initial_val, p_data.initial_val, p_data.delta_val);
				return p_data.delta_val;
			}
			Variant final_val;
			if (p_data.kind == KIND_FOLLOW_PROPERTY) {
				bool valid = false;
				final_val = target->get(p_data.target_key, &valid);
				CHECK_COND_V(!valid, p_data.initial_val);
			} else {
				Variant::CallError error;
				final_val = target->call(p_data.target_key, nullptr, 0, error);
				CHECK_COND_V(error.error != Variant::CallError::CALL_OK, p_data.initial_val);
			}
			// The followed value may be an INT while the recorded start was widened, so it is
			// widened too before the subtraction.
			tween_int_to_real(final_val);
			// Measured from the fixed start to where the target is now. With a start of 10 and a
			// target at 30 the change is 20; if the target moves to 50 it becomes 40, so the tween
			// ends where the target then is.
			_calc_delta_val(p_data.initial_val, final_val, p_data.delta_val);
			return p_data.delta_val;
		}
		case KIND_TARGETING_PROPERTY:
		case KIND_TARGETING_METHOD: {
			// The start is read a second time, after _run_equation has already read it, so a
			// targeting method is called twice per step. If the source reads 4 and the end is 10
			// the change is 6; once it reads 7 the change is 3, and both reach 10.
			Variant initial_val = _get_initial_val(p_data);
			tween_int_to_real(initial_val);
			_calc_delta_val(initial_val, p_data.final_val, p_data.delta_val);
			return p_data.delta_val;
		}
		case KIND_CALLBACK:
			return p_data.initial_val;
		default:
			return p_data.delta_val;
	}
}

Variant Tween::_run_equation(InterpolateData &p_data) {
	Variant initial_val = _get_initial_val(p_data);
	Variant delta_val = _get_delta_val(p_data);
	// The curve's time starts at zero when the delay is over. With a delay of 1 and an elapsed
	// time of 1.5, t is 0.5.
	const float t = p_data.elapsed - p_data.delay;
	const float d = p_data.times_in_sec;
	auto ease = [&](float b, float c) -> float {
		return _run_equation(p_data.trans_type, p_data.ease_type, t, b, c, d);
	};
	Variant::Type type = initial_val.get_type();
	if (type == Variant::BOOL) {
		// A flag is eased as a number and switches at one half. From false to true the start is 0
		// and the change 1, so it turns true once the eased value reaches 0.5.
		return ease(float(initial_val), float(delta_val)) >= 0.5f;
	}
	// Reached when a targeting source returns an INT, since that start is used as read. The result
	// stays an INT and loses its fraction: an eased 6.8 gives 6.
	if (type == Variant::INT) {
		return int(ease(float(int(initial_val)), float(int(delta_val))));
	}
	real_t b[TWEEN_MAX_COMPONENTS];
	real_t c[TWEEN_MAX_COMPONENTS];
	int count = tween_components(initial_val, type, b);
	if (count == 0) {
		return Variant();
	}
	tween_components(delta_val, type, c);
	// Each component runs along the same curve at the same time, with its own start and change.
	// The result replaces the start in b.
	for (int i = 0; i < count; i++) {
		b[i] = ease(b[i], c[i]);
	}
	return tween_from_components(type, b);
}

// Writes one value to the record's object, through a property or a method according to its kind.
// This can run foreign code, which may free the object or the tween itself, so the walks check the
// tween after calling it. False means that the object is gone or the write failed.
bool Tween::_apply_tween_value(InterpolateData &p_data, Variant &p_value) {
	Object *object = ObjectDB::get_instance(p_data.object_id);
	CHECK_COND_V(object == __null, false);
	switch (p_data.kind) {
		case KIND_INTERPOLATE_PROPERTY:
		case KIND_FOLLOW_PROPERTY:
		case KIND_TARGETING_PROPERTY: {
			bool valid = false;
			object->set(p_data.key, p_value, &valid);
			return valid;
		}
		case KIND_INTERPOLATE_METHOD:
		case KIND_FOLLOW_METHOD:
		case KIND_TARGETING_METHOD: {
			Variant::CallError error;
			// A NIL value calls the method with no argument at all rather than with one NIL
			// argument.
			if (p_value.get_type() != Variant::NIL) {
				const Variant *args[1] = { &p_value };
				object->call(p_data.key, args, 1, error);
			} else {
				object->call(p_data.key, nullptr, 0, error);
			}
			return error.error == Variant::CallError::CALL_OK;
		}
		case KIND_CALLBACK:
			break;
	}
	return true;
}

// Stepping.

void Tween::_tween_process(float p_delta) {
	// Comes before the speed test, so queued commands are added even while the speed is zero, and
	// before walk_depth is raised, since otherwise they would be queued again.
	if (!_process_pending_commands()) {
		return;
	}
	if (speed == 0) {
		return;
	}
	p_delta *= speed;
	const uint32_t self_id = get_instance_ID();
	// From here on the list must not change shape, as the loop holds an element and a reference
	// into it. It is a counter and not a flag because reset_all, called below, starts a walk of
	// its own.
	walk_depth++;

	// Repeating restarts all records together, on the step after the last one has finished. With
	// records of 1 and 3 seconds, the first holds its end value for 2 seconds. A record that is
	// stopped before its end holds back the restart.
	if (repeat) {
		bool all_finished = true;
		for (const List<InterpolateData>::Element *E = interpolations.front(); E; E = E->next()) {
			if (!E->get().finished) {
				all_finished = false;
				break;
			}
		}
		if (all_finished) {
			reset_all();
			if (!ObjectDB::get_instance(self_id)) {
				return;
			}
		}
	}

	for (List<InterpolateData>::Element *E = interpolations.front(); E; E = E->next()) {
		InterpolateData &data = E->get();
		if (!data.active || data.finished) {
			continue;
		}
		Object *object = ObjectDB::get_instance(data.object_id);
		if (!object) {
			continue;
		}
		const float prev_elapsed = data.elapsed;
		data.elapsed += p_delta;
		if (data.elapsed < data.delay) {
			continue;
		}
		// The step that reaches the delay starts the record. A step that
		// begins exactly at the delay began after the start already (only a
		// record without delay starts from there, on its first step).
		if (prev_elapsed < data.delay || prev_elapsed == 0) {
			// With a delay of 1 and steps of 0.4, elapsed goes 0.4, 0.8, 1.2. The third step has
			// 0.8 behind it and starts the record; the fourth begins at 1.2 and does not.
			emit_signal("tween_start", object, String(data.key));
			// A handler may have freed the tween, or the object.
			if (!ObjectDB::get_instance(self_id)) {
				return;
			}
			_apply_tween_value(data, data.initial_val);
			if (!ObjectDB::get_instance(self_id)) {
				return;
			}
		}
		// Cutting elapsed back to the end makes the last value the curve's end point, however long
		// the step was. With a delay of 1 and a time of 2, an elapsed 3.1 becomes 3. Landing
		// exactly on 3 does not finish yet; the next forward step does.
		if (data.elapsed > data.delay + data.times_in_sec) {
			data.elapsed = data.delay + data.times_in_sec;
			data.finished = true;
		}

		if (data.kind == KIND_CALLBACK) {
			if (data.finished) {
				// Looked up again because the signal handler above may have freed the object since
				// the start of this step.
				object = ObjectDB::get_instance(data.object_id);
				if (!object) {
					continue;
				}
				if (data.deferred) {
					// The queued call takes a fixed five arguments, so places beyond arg_count
					// stay NIL. It runs later, which is why no check of the tween follows here,
					// unlike after the direct call.
					Variant args[5];
					for (int i = 0; i < data.arg_count; i++) {
						args[i] = data.args[i];
					}
					MessageQueue::get_singleton()->push_call(data.object_id, data.key, args[0], args[1], args[2], args[3], args[4]);
				} else {
					const Variant *args[5];
					for (int i = 0; i < data.arg_count; i++) {
						args[i] = &data.args[i];
					}
					Variant::CallError error;
					object->call(data.key, args, data.arg_count, error);
					if (!ObjectDB::get_instance(self_id)) {
						return;
					}
				}
			}
			continue;
		}

		Variant result = _run_equation(data);
		// Computing the value may have called getters of other objects. The tween is checked
		// first, as data lives in its list, and the record's object is then fetched anew for the
		// signal.
		if (!ObjectDB::get_instance(self_id)) {
			return;
		}
		object = ObjectDB::get_instance(data.object_id);
		emit_signal("tween_step", object, String(data.key), data.elapsed, result);
		if (!ObjectDB::get_instance(self_id)) {
			return;
		}
		_apply_tween_value(data, result);
		if (!ObjectDB::get_instance(self_id)) {
			return;
		}
		if (data.finished) {
			object = ObjectDB::get_instance(data.object_id);
			emit_signal("tween_complete", object, String(data.key));
			if (!ObjectDB::get_instance(self_id)) {
				return;
			}
			// Deferred because the list is being walked. A repeating tween keeps its finished
			// records, since reset_all needs them for the next round.
			if (!repeat) {
				call_deferred("remove", object, String(data.key));
			}
		}
	}
	walk_depth--;
}

// Moves every record, stopped ones included, to the same point in time and writes the value there.
// No signals are sent and no callbacks are called. With a delay of 1 and a time of 2, seek(2)
// gives a curve time of 1, and seek(5) is cut back to 3 and finishes the record.
bool Tween::seek(float p_time) {
	CHECK_COND_V(!std::isfinite(p_time), false);
	const uint32_t self_id = get_instance_ID();
	walk_depth++;
	for (List<InterpolateData>::Element *E = interpolations.front(); E; E = E->next()) {
		InterpolateData &data = E->get();
		data.elapsed = p_time;
		// Before its delay a record has no value to show, so the object is left as it is.
		if (data.elapsed < data.delay) {
			data.finished = false;
			continue;
		}
		if (data.elapsed >= data.delay + data.times_in_sec) {
			data.elapsed = data.delay + data.times_in_sec;
			data.finished = true;
		} else {
			data.finished = false;
		}
		// A callback moved past its time is marked as finished without being called, and later
		// steps skip it until it is reset or moved back.
		if (data.kind == KIND_CALLBACK) {
			continue;
		}
		Variant result = _run_equation(data);
		_apply_tween_value(data, result);
		if (!ObjectDB::get_instance(self_id)) {
			return true;
		}
	}
	walk_depth--;
	return true;
}

// Rewinds every record of this object and key. Whether a record is stopped or running is not
// changed.
bool Tween::reset(Object *p_object, const String &p_key) {
	const uint32_t self_id = get_instance_ID();
	walk_depth++;
	for (List<InterpolateData>::Element *E = interpolations.front(); E; E = E->next()) {
		InterpolateData &data = E->get();
		Object *object = ObjectDB::get_instance(data.object_id);
		// The null test keeps records of freed objects from matching a null p_object.
		if (!object || object != p_object || String(data.key) != p_key) {
			continue;
		}
		data.elapsed = 0;
		data.finished = false;
		// The start value is written at once only when there is no delay. With one, _tween_process
		// writes it when the delay has passed. As elapsed is back at zero, tween_start is sent
		// again as well.
		if (data.delay == 0) {
			_apply_tween_value(data, data.initial_val);
			if (!ObjectDB::get_instance(self_id)) {
				return true;
			}
		}
	}
	walk_depth--;
	return true;
}

bool Tween::reset_all() {
	const uint32_t self_id = get_instance_ID();
	walk_depth++;
	for (List<InterpolateData>::Element *E = interpolations.front(); E; E = E->next()) {
		InterpolateData &data = E->get();
		data.elapsed = 0;
		data.finished = false;
		if (data.delay == 0) {
			_apply_tween_value(data, data.initial_val);
			if (!ObjectDB::get_instance(self_id)) {
				return true;
			}
		}
	}
	walk_depth--;
	return true;
}

// Activation and control.

void Tween::_set_process(bool p_process, bool p_force) {
	// processing holds what was asked for, and the engine's callback is on only while active is
	// true too. Forcing skips the early return, so that a change of active can be applied with the
	// request unchanged.
	if (processing == p_process && !p_force) {
		return;
	}
	switch (process_mode) {
		case TWEEN_PROCESS_FIXED:
			set_fixed_process(p_process && active);
			break;
		case TWEEN_PROCESS_IDLE:
			set_process(p_process && active);
			break;
	}
	processing = p_process;
}

void Tween::set_active(bool p_active) {
	if (active == p_active) {
		return;
	}
	active = p_active;
	// Passes the current request again: a tween that was started and then deactivated resumes as
	// soon as it is active, while one that was never started stays idle.
	_set_process(processing, true);
}

void Tween::set_tween_process_mode(TweenProcessMode p_mode) {
	if (process_mode == p_mode) {
		return;
	}
	// The old mode's callback has to be switched off before the mode changes, because _set_process
	// picks the callback by process_mode. In the other order the old one would stay on.
	bool was_processing = processing;
	if (was_processing) {
		_set_process(false);
	}
	process_mode = p_mode;
	if (was_processing) {
		_set_process(true);
	}
}

void Tween::set_speed(float p_speed) {
	// A speed that is not finite would spoil every elapsed time it is multiplied into. Zero and
	// negative speeds are accepted.
	CHECK_COND(!std::isfinite(p_speed));
	speed = p_speed;
}

// Switches stepping on but leaves the records' own flags alone. Records halted by stop or stop_all
// need resume or resume_all to move again.
bool Tween::start() {
	if (!active) {
		set_active(true);
	}
	_set_process(true);
	return true;
}

// Pauses the matching records where they are; their elapsed time is kept for resume. The tween
// itself goes on stepping the others.
bool Tween::stop(Object *p_object, const String &p_key) {
	walk_depth++;
	for (List<InterpolateData>::Element *E = interpolations.front(); E; E = E->next()) {
		InterpolateData &data = E->get();
		Object *object = ObjectDB::get_instance(data.object_id);
		if (object && object == p_object && String(data.key) == p_key) {
			data.active = false;
		}
	}
	walk_depth--;
	return true;
}

bool Tween::stop_all() {
	if (active) {
		set_active(false);
	}
	_set_process(false);
	walk_depth++;
	// Each record is paused as well as the tween, so a later start alone does not set them moving.
	for (List<InterpolateData>::Element *E = interpolations.front(); E; E = E->next()) {
		E->get().active = false;
	}
	walk_depth--;
	return true;
}

bool Tween::resume(Object *p_object, const String &p_key) {
	// Resuming even a single record switches the whole tween on, so other records that were not
	// stopped move as well.
	if (!active) {
		set_active(true);
	}
	_set_process(true);
	walk_depth++;
	for (List<InterpolateData>::Element *E = interpolations.front(); E; E = E->next()) {
		InterpolateData &data = E->get();
		Object *object = ObjectDB::get_instance(data.object_id);
		if (object && object == p_object && String(data.key) == p_key) {
			data.active = true;
		}
	}
	walk_depth--;
	return true;
}

bool Tween::resume_all() {
	if (!active) {
		set_active(true);
	}
	_set_process(true);
	walk_depth++;
	for (List<InterpolateData>::Element *E = interpolations.front(); E; E = E->next()) {
		E->get().active = true;
	}
	walk_depth--;
	return true;
}

// Removes the first record that matches the object and key; a duplicate behind it stays and needs
// another call.
bool Tween::remove(Object *p_object, const String &p_key) {
	// Erasing during a walk would pull the element from under the loop, so the call is put off and
	// tried again later.
	if (walk_depth > 0) {
		call_deferred("remove", p_object, p_key);
		return true;
	}
	for (List<InterpolateData>::Element *E = interpolations.front(); E; E = E->next()) {
		InterpolateData &data = E->get();
		Object *object = ObjectDB::get_instance(data.object_id);
		if (object && object == p_object && String(data.key) == p_key) {
			interpolations.erase(E);
			// E is no longer valid after the erase, so the loop must not go on to E->next().
			break;
		}
	}
	return true;
}

bool Tween::remove_all() {
	if (walk_depth > 0) {
		call_deferred("remove_all");
		return true;
	}
	// Stepping is switched off along with clearing the list, so records added afterwards wait for
	// start.
	if (active) {
		set_active(false);
	}
	_set_process(false);
	interpolations.clear();
	return true;
}

// The furthest elapsed time among the records, delays included, and 0 for an empty list. Records
// removed after finishing no longer count.
float Tween::tell() const {
	float pos = 0;
	for (const List<InterpolateData>::Element *E = interpolations.front(); E; E = E->next()) {
		if (E->get().elapsed > pos) {
			pos = E->get().elapsed;
		}
	}
	return pos;
}

// The time at which the last record ends. With one of delay 1 and time 2 and another of time 2.5,
// the result is 3. Speed is not taken into account.
float Tween::get_runtime() const {
	float runtime = 0;
	for (const List<InterpolateData>::Element *E = interpolations.front(); E; E = E->next()) {
		const InterpolateData &data = E->get();
		float t = data.delay + data.times_in_sec;
		if (t > runtime) {
			runtime = t;
		}
	}
	return runtime;
}

void Tween::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_ENTER_TREE:
			// A tween that was not started gets both callbacks switched off on entering the tree;
			// one that was started keeps its setting.
			if (!processing) {
				set_fixed_process(false);
				set_process(false);
			}
			break;
		case NOTIFICATION_EXIT_TREE:
			// Leaving the tree pauses every record too, so coming back needs resume_all and not
			// just start.
			stop_all();
			break;
		case NOTIFICATION_FIXED_PROCESS:
			// Both conditions are tested again here, so a notification for the other mode or for a
			// tween that is not started does no stepping.
			if (process_mode != TWEEN_PROCESS_IDLE && processing) {
				_tween_process(get_fixed_process_delta_time());
			}
			break;
		case NOTIFICATION_PROCESS:
			if (process_mode != TWEEN_PROCESS_FIXED && processing) {
				_tween_process(get_process_delta_time());
			}
			break;
	}
}

// Properties.

bool Tween::_set(const StringName &p_name, const Variant &p_value) {
	// Values go through the setters where there is one, so their checks and side effects apply.
	// The return value says whether the name is known, not whether the value was accepted. The
	// short name "speed" is understood for writing only.
	String name = p_name;
	if (name == "playback/speed" || name == "speed") {
		set_speed(p_value);
	} else if (name == "playback/active") {
		set_active(p_value);
	} else if (name == "playback/repeat") {
		repeat = p_value;
	} else {
		return false;
	}
	return true;
}

bool Tween::_get(const StringName &p_name, Variant &r_ret) const {
	String name = p_name;
	if (name == "playback/speed") {
		r_ret = speed;
	} else if (name == "playback/active") {
		r_ret = active;
	} else if (name == "playback/repeat") {
		r_ret = repeat;
	} else {
		return false;
	}
	return true;
}

void Tween::_get_property_list(List<PropertyInfo> *p_list) const {
	p_list->push_back(PropertyInfo(Variant::BOOL, "playback/active"));
	p_list->push_back(PropertyInfo(Variant::BOOL, "playback/repeat"));
	// The range is a hint for editing. set_speed itself accepts any finite number.
	p_list->push_back(PropertyInfo(Variant::REAL, "playback/speed", PROPERTY_HINT_RANGE, "-64,64,0.01"));
}

void Tween::_bind_methods() {
	// The names bound here are also used as strings inside this class: queued commands are
	// replayed by name, and remove and remove_all are deferred by name. Renaming one means
	// changing those strings too, as the compiler will not notice.
	ObjectTypeDB::bind_method(_MD("is_active"), &Tween::is_active);
	ObjectTypeDB::bind_method(_MD("set_active", "active"), &Tween::set_active);
	ObjectTypeDB::bind_method(_MD("is_repeat"), &Tween::is_repeat);
	ObjectTypeDB::bind_method(_MD("set_repeat", "repeat"), &Tween::set_repeat);
	ObjectTypeDB::bind_method(_MD("set_speed", "speed"), &Tween::set_speed);
	ObjectTypeDB::bind_method(_MD("get_speed"), &Tween::get_speed);
	ObjectTypeDB::bind_method(_MD("set_tween_process_mode", "mode"), &Tween::set_tween_process_mode);
	ObjectTypeDB::bind_method(_MD("get_tween_process_mode"), &Tween::get_tween_process_mode);
	ObjectTypeDB::bind_method(_MD("start"), &Tween::start);
	ObjectTypeDB::bind_method(_MD("reset", "object", "key"), &Tween::reset);
	ObjectTypeDB::bind_method(_MD("reset_all"), &Tween::reset_all);
	ObjectTypeDB::bind_method(_MD("stop", "object", "key"), &Tween::stop);
	ObjectTypeDB::bind_method(_MD("stop_all"), &Tween::stop_all);
	ObjectTypeDB::bind_method(_MD("resume", "object", "key"), &Tween::resume);
	ObjectTypeDB::bind_method(_MD("resume_all"), &Tween::resume_all);
	ObjectTypeDB::bind_method(_MD("remove", "object", "key"), &Tween::remove);
	ObjectTypeDB::bind_method(_MD("remove_all"), &Tween::remove_all);
	ObjectTypeDB::bind_method(_MD("seek", "time"), &Tween::seek);
	ObjectTypeDB::bind_method(_MD("tell"), &Tween::tell);
	ObjectTypeDB::bind_method(_MD("get_runtime"), &Tween::get_runtime);
	// The default covers the delay, so scripts may leave it out. Object and key names in the other
	// commands follow the same order as their C++ parameters.
	ObjectTypeDB::bind_method(_MD("interpolate_property", "object", "property", "initial_val", "final_val", "times_in_sec", "trans_type", "ease_type", "delay"), &Tween::interpolate_property, DEFVAL(0));
	ObjectTypeDB::bind_method(_MD("interpolate_method", "object", "method", "initial_val", "final_val", "times_in_sec", "trans_type", "ease_type", "delay"), &Tween::interpolate_method, DEFVAL(0));
	// The five NIL defaults are what allows a queued callback to be replayed with its trailing NIL
	// arguments dropped.
	ObjectTypeDB::bind_method(_MD("interpolate_callback", "object", "times_in_sec", "callback", "arg1", "arg2", "arg3", "arg4", "arg5"), &Tween::interpolate_callback, DEFVAL(Variant()), DEFVAL(Variant()), DEFVAL(Variant()), DEFVAL(Variant()), DEFVAL(Variant()));
	ObjectTypeDB::bind_method(_MD("interpolate_deferred_callback", "object", "times_in_sec", "callback", "arg1", "arg2", "arg3", "arg4", "arg5"), &Tween::interpolate_deferred_callback, DEFVAL(Variant()), DEFVAL(Variant()), DEFVAL(Variant()), DEFVAL(Variant()), DEFVAL(Variant()));
	ObjectTypeDB::bind_method(_MD("follow_property", "object", "property", "initial_val", "target", "target_property", "times_in_sec", "trans_type", "ease_type", "delay"), &Tween::follow_property, DEFVAL(0));
	ObjectTypeDB::bind_method(_MD("follow_method", "object", "method", "initial_val", "target", "target_method", "times_in_sec", "trans_type", "ease_type", "delay"), &Tween::follow_method, DEFVAL(0));
	ObjectTypeDB::bind_method(_MD("targeting_property", "object", "property", "initial", "initial_val", "final_val", "times_in_sec", "trans_type", "ease_type", "delay"), &Tween::targeting_property, DEFVAL(0));
	ObjectTypeDB::bind_method(_MD("targeting_method", "object", "method", "initial", "initial_method", "final_val", "times_in_sec", "trans_type", "ease_type", "delay"), &Tween::targeting_method, DEFVAL(0));

	// Bound to a setter and getter directly, unlike the other playback properties, which go
	// through _set and _get.
	ObjectTypeDB::add_property(get_type_static(), PropertyInfo(Variant::INT, "playback/process_mode", PROPERTY_HINT_ENUM, "Fixed,Idle"), "set_tween_process_mode", "get_tween_process_mode");

	// For an eased record the signals come in the order start, step, complete, and the last step
	// and complete fall in the same frame. A callback record sends just the start.
	ObjectTypeDB::add_signal(get_type_static(), MethodInfo("tween_start", PropertyInfo(Variant::OBJECT, "object"), PropertyInfo(Variant::STRING, "key")));
	ObjectTypeDB::add_signal(get_type_static(), MethodInfo("tween_step", PropertyInfo(Variant::OBJECT, "object"), PropertyInfo(Variant::STRING, "key"), PropertyInfo(Variant::REAL, "elapsed"), PropertyInfo(Variant::OBJECT, "value")));
	ObjectTypeDB::add_signal(get_type_static(), MethodInfo("tween_complete", PropertyInfo(Variant::OBJECT, "object"), PropertyInfo(Variant::STRING, "key")));

	BIND_CONSTANT(TWEEN_PROCESS_FIXED);
	BIND_CONSTANT(TWEEN_PROCESS_IDLE);
	BIND_CONSTANT(TRANS_LINEAR);
	BIND_CONSTANT(TRANS_SINE);
	BIND_CONSTANT(TRANS_QUINT);
	BIND_CONSTANT(TRANS_QUART);
	BIND_CONSTANT(TRANS_QUAD);
	BIND_CONSTANT(TRANS_EXPO);
	BIND_CONSTANT(TRANS_ELASTIC);
	BIND_CONSTANT(TRANS_CUBIC);
	BIND_CONSTANT(TRANS_CIRC);
	BIND_CONSTANT(TRANS_BOUNCE);
	BIND_CONSTANT(TRANS_BACK);
	BIND_CONSTANT(EASE_IN);
	BIND_CONSTANT(EASE_OUT);
	BIND_CONSTANT(EASE_IN_OUT);
	BIND_CONSTANT(EASE_OUT_IN);
}
