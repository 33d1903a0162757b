/*
 * Forwards calls to a named method of an object held by instance ID: the setters choose target and
 * method, and call_func resolves the ID on each call before dispatching by name.
 */
#include "core/func_ref.h"

Object *FuncRef::_look_up_target() const {
	if (id == 0) {
		return nullptr;
	}
	const uint64_t removals = ObjectDB::removals.load(std::memory_order_relaxed);
	// The count is read before the lookup: a removal after it moves the
	// count, so the next call looks again.
	Object *const obj = ObjectDB::get_instance(id);
	// A failed lookup stores null, which get_target treats as a miss, so a freed target is looked
	// up again on every call.
	_target_cache.store(obj, std::memory_order_relaxed);
	_target_removals.store(removals, std::memory_order_relaxed);
	return obj;
}

Variant FuncRef::call_func(const Variant **p_args, int p_argcount, Variant::CallError &r_error) {
	if (id == 0) {
		r_error.error = Variant::CallError::CALL_INSTANCE_IS_NULL;
		return Variant();
	}
	Object *obj = get_target();
	if (!obj) {
		r_error.error = Variant::CallError::CALL_INSTANCE_IS_NULL;
		return Variant();
	}
	return obj->call(function, p_args, p_argcount, r_error);
}

void FuncRef::set_instance(Object *p_obj) {
	// Null is rejected and the previous target stays in place.
	CHECK_NULL(p_obj);
	id = p_obj->get_instance_ID();
	// Clearing the pointer is enough: get_target tests it before comparing removal counts.
	_target_cache.store(nullptr, std::memory_order_relaxed);
	_resolved.store(0, std::memory_order_relaxed);
}

void FuncRef::set_function(const StringName &p_func) {
	function = p_func;
	// The cached target depends only on the ID, so it stays.
	_resolved.store(0, std::memory_order_relaxed);
}

void FuncRef::_bind_methods() {
	{
		MethodInfo mi;
		mi.name = "call_func";
		Vector<Variant> defargs;
		// Declares arg0 to arg9, each defaulting to Nil.
		for (int i = 0; i < 10; i++) {
			mi.arguments.push_back(PropertyInfo(Variant::NIL, "arg" + itos(i)));
			defargs.push_back(Variant());
		}
		ObjectTypeDB::bind_native_method(METHOD_FLAGS_DEFAULT, "call_func", &FuncRef::call_func, mi, defargs);
	}
	ObjectTypeDB::bind_method(_MD("set_instance", "instance"), &FuncRef::set_instance);
	ObjectTypeDB::bind_method(_MD("set_function", "name"), &FuncRef::set_function);
}
