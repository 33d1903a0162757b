#include "core/reference.h"

#include "core/object_type_db.h"

// Conditional increment: never raises a count of 0, so an object whose
// deletion has begun cannot be taken again. Answers whether it raised.
static bool _ref_if_not_zero(std::atomic<uint32_t> &p_count) {
	uint32_t c = p_count.load();
	while (c != 0) {
		if (p_count.compare_exchange_weak(c, c + 1))
			return true;
	}
	return false;
}

Reference::Reference() :
		refcount(1), refcount_init(1) {
	_counted = true;
}

Reference::~Reference() {}

bool Reference::init_ref() {
	// A new object that nobody holds (count 1, the marker 1): the starting
	// count becomes the caller's in one step. Anything else, or a second
	// first holder that loses the exchange, takes the general way.
	int32_t fresh = 1;
	if (refcount_init.load(std::memory_order_relaxed) == 1 && refcount.load(std::memory_order_relaxed) == 1 &&
	    refcount_init.compare_exchange_strong(fresh, 0)) {
		return true;
	}
	if (!_ref_if_not_zero(refcount))
		return false;
	if (refcount_init.load(std::memory_order_relaxed) > 0) {
		// The first holder takes over the starting count instead of adding one.
		refcount_init.fetch_sub(1);
		refcount.fetch_sub(1);
	}
	return true;
}

void Reference::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("init_ref"), &Reference::init_ref);
	ObjectTypeDB::bind_method(_MD("reference"), &Reference::reference);
	ObjectTypeDB::bind_method(_MD("unreference"), &Reference::unreference);
}

Variant WeakRef::get_ref() const {
	if (ref == 0)
		return Variant();
	Object *obj = ObjectDB::get_instance(ref);
	if (!obj)
		return Variant();
	Reference *r = obj->cast_to<Reference>();
	if (r) {
		// The result counts the object (init_ref takes over one that nobody
		// holds yet). When init_ref refuses, the object is being deleted and
		// the value holds nothing.
		RefPtr rp(r);
		return Variant(rp);
	}
	return Variant(obj);
}

void WeakRef::set_obj(Object *p_object) {
	ref = p_object ? p_object->get_instance_ID() : 0;
}

void WeakRef::set_ref(const REF &p_ref) {
	ref = p_ref.is_valid() ? p_ref->get_instance_ID() : 0;
}

void WeakRef::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("get_ref:Object"), &WeakRef::get_ref);
}
