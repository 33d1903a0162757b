#ifndef ORVANE_CORE_FUNC_REF_H
#define ORVANE_CORE_FUNC_REF_H

// FuncRef: a callable value naming one method of one object. The target is
// held by instance ID, so a reference whose target was freed fails with
// CALL_INSTANCE_IS_NULL instead of touching freed memory.

#include "core/reference.h"

class FuncRef : public Reference {
	OV_CLASS(FuncRef, Reference);

	uint32_t id = 0; // target's instance ID, 0 for none
	StringName function;

protected:
	static void _bind_methods();

public:
	Variant call_func(const Variant **p_args, int p_argcount, Variant::CallError &r_error);
	void set_instance(Object *p_obj);
	void set_function(const StringName &p_func);
	// What call_func calls: the target's instance ID (0 for none) and the
	// method's name, for callers that reach the method another way.
	uint32_t get_target_id() const { return id; }
	const StringName &get_function() const { return function; }

	FuncRef() {}
};

#endif // ORVANE_CORE_FUNC_REF_H
