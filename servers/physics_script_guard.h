#pragma once

// The physics servers and their direct states belong to the engine: the main
// loop steps the server and each space frees its own state. A script's
// "free" on one of them would leave the engine with a dangling pointer, so
// these classes refuse it (with an error and CALL_INVALID_METHOD) and
// pass every other call on to Object.

#include "core/object.h"

// True (and r_error set) when p_method is the object model's deletion call.
bool physics_refuse_script_free(const StringName &p_method, Variant::CallError &r_error);

#define OV_PHYSICS_ENGINE_OWNED                                                                                      \
public:                                                                                                              \
	using Object::call;                                                                                              \
	using Object::call_multilevel;                                                                                   \
	Variant call(const StringName &p_method, const Variant **p_args, int p_argcount,                                 \
	             Variant::CallError &r_error) override {                                                             \
		if (physics_refuse_script_free(p_method, r_error))                                                           \
			return Variant();                                                                                        \
		return Object::call(p_method, p_args, p_argcount, r_error);                                                  \
	}                                                                                                                \
	void call_multilevel(const StringName &p_method, const Variant **p_args, int p_argcount) override {              \
		Variant::CallError err;                                                                                      \
		if (!physics_refuse_script_free(p_method, err))                                                              \
			Object::call_multilevel(p_method, p_args, p_argcount);                                                   \
	}                                                                                                                \
                                                                                                                     \
private:
