#include "core/method_bind.h"

// Plain counter: binds are made while classes register, under the
// process-wide lock.
int MethodBind::last_id = 0;

MethodBind::MethodBind() {
	method_id = last_id++;
}

MethodBind::~MethodBind() {
	if (argument_types)
		memdelete_arr(argument_types);
}

const Variant &MethodBind::_nil() {
	static const Variant nil;
	return nil;
}

void MethodBind::set_default_arguments(const Vector<Variant> &p_defargs) {
	default_arguments = p_defargs;
	default_argument_count = default_arguments.size();
}

Variant MethodBind::get_default_argument(int p_arg) const {
	int idx = argument_count - p_arg - 1;
	if (idx < 0 || idx >= default_arguments.size())
		return Variant();
	return default_arguments[idx];
}

Variant::Type MethodBind::get_argument_type(int p_argument) const {
	CHECK_COND_V(p_argument < -1 || p_argument >= argument_count, Variant::NIL);
	return argument_types[p_argument + 1];
}

void MethodBind::_set_argument_types(Variant::Type *p_types) {
	if (argument_types)
		memdelete_arr(argument_types);
	argument_types = p_types;
}

bool MethodBind::_check_args(const Variant **p_args, int p_arg_count, Variant::CallError &r_error) const {
	if (p_arg_count > argument_count) {
		r_error.error = Variant::CallError::CALL_TOO_MANY_ARGUMENTS;
		r_error.argument = argument_count;
		return false;
	}
	if (p_arg_count < (argument_count - default_argument_count)) {
		r_error.error = Variant::CallError::CALL_TOO_FEW_ARGUMENTS;
		r_error.argument = argument_count - default_argument_count;
		return false;
	}
	for (int i = 0; i < p_arg_count; i++) {
		const Variant::Type at = argument_types[i + 1];
		const Variant::Type given = p_args[i]->get_type();
		// A kind converts to itself: the common case without the call.
		if (at != Variant::NIL && at != given && !Variant::can_convert_strict(given, at)) {
			r_error.error = Variant::CallError::CALL_INVALID_ARGUMENT;
			r_error.argument = i;
			r_error.expected = at;
			return false;
		}
	}
	return true;
}

bool MethodBind::_args_exact(const Variant **p_args, int p_arg_count) const {
	if (p_arg_count != argument_count)
		return false;
	for (int i = 0; i < p_arg_count; i++) {
		if (!((exact_kinds_for(argument_types[i + 1]) >> p_args[i]->get_type()) & 1u))
			return false;
	}
	return true;
}

PropertyInfo MethodBind::get_argument_info(int p_argument) const {
	if (p_argument >= 0) {
		String name = (p_argument < arg_names.size()) ? String(arg_names[p_argument]) : String("arg" + itos(p_argument));
		PropertyInfo pi(get_argument_type(p_argument), name);
		if (pi.type == Variant::OBJECT && name.find(":") != -1) {
			pi.name = name.get_slicec(':', 0);
			pi.hint_string = name.get_slicec(':', 1);
			pi.hint = PROPERTY_HINT_RESOURCE_TYPE;
		}
		return pi;
	}
	Variant::Type at = get_argument_type(-1);
	if (at == Variant::OBJECT && ret_type)
		return PropertyInfo(at, "ret", PROPERTY_HINT_RESOURCE_TYPE, ret_type.operator String());
	return PropertyInfo(at, "ret");
}

MethodBindTyped::MethodBindTyped(const MethodBindSignature *p_signature, MethodBindAnyMember p_method) :
		signature(p_signature), method(p_method) {
	_set_const(p_signature->is_const);
	_set_instance_type(p_signature->instance_type);
	const int count = p_signature->argument_count;
	set_argument_count(count);
	Variant::Type *kinds = memnew_arr(Variant::Type, count + 1);
	for (int i = 0; i <= count; i++)
		kinds[i] = p_signature->kinds[i]();
	_set_argument_types(kinds);
	_set_exact(p_signature, p_method);
}

MethodBind *MethodBindTyped::create(const MethodBindSignature *p_signature, MethodBindAnyMember p_method) {
	return memnew(MethodBindTyped(p_signature, p_method));
}

// The order of the checks is the order of the reports: the object, the
// count, then the kinds.
Variant MethodBindTyped::call(Object *p_object, const Variant **p_args, int p_arg_count, Variant::CallError &r_error) {
	r_error.error = Variant::CallError::CALL_OK;
	Object *instance = p_object;
	if (!instance) {
		r_error.error = Variant::CallError::CALL_INSTANCE_IS_NULL;
		CHECK_COND_V(!instance, Variant());
	}
	if (_args_exact(p_args, p_arg_count))
		return signature->invoke(method, instance, p_args); // what the checks and the loop below pass unchanged
	if (!_check_args(p_args, p_arg_count, r_error))
		return Variant();
	// An object argument whose object was freed (a script kept the node in
	// an array) arrives as null: the member never sees the stale pointer,
	// whichever way the call came (a script, call, callv, a signal, a
	// funcref or the message queue all end here).
	const Variant *args[MAX_ARGUMENTS];
	const int count = get_argument_count();
	for (int i = 0; i < count; i++) {
		const Variant &a = _arg_or_default(p_args, p_arg_count, i);
		args[i] = a.is_stray_object() ? &_nil() : &a;
	}
	return signature->invoke(method, instance, args);
}

Variant MethodBindTyped::call_stable(Object *p_object, const Variant **p_args, int p_arg_count, Variant::CallError &r_error) {
	if (p_object && _args_exact(p_args, p_arg_count)) {
		r_error.error = Variant::CallError::CALL_OK;
		return signature->invoke_in_place(method, p_object, p_args);
	}
	return call(p_object, p_args, p_arg_count, r_error);
}
