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
	// The target as the last lookup found it, and ObjectDB::removals read
	// before that lookup: while the count is the same no object was freed,
	// so the pointer is still the target's. A language that calls the
	// method another way keeps what it resolved in `resolved` (its own
	// encoding; 0 for nothing). All three are dropped when the target or
	// the function changes. Atomic words, so that calls from several
	// threads only ever repeat a lookup.
	mutable std::atomic<Object *> _target_cache{ nullptr };
	mutable std::atomic<uint64_t> _target_removals{ 0 };
	mutable std::atomic<uint64_t> _resolved{ 0 };

	Object *_look_up_target() const;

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
	// The target, or null when there is none or it was freed; looked up by
	// ID only when an object was freed since the last lookup.
	Object *get_target() const {
		Object *const obj = _target_cache.load(std::memory_order_relaxed);
		if (obj && _target_removals.load(std::memory_order_relaxed) == ObjectDB::removals.load(std::memory_order_relaxed)) {
			return obj;
		}
		return _look_up_target();
	}
	// See _resolved.
	std::atomic<uint64_t> *get_resolved_cache() const { return &_resolved; }

	FuncRef() {}
};

#endif // ORVANE_CORE_FUNC_REF_H
