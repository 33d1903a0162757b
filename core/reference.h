#ifndef ORVANE_CORE_REFERENCE_H
#define ORVANE_CORE_REFERENCE_H

// Reference: an object that lives as long as somebody counts it.
//
// A new Reference starts with count 1 and the first-reference marker 1. The
// starting count belongs to no holder: the first init_ref takes it over, so
// the first owner ends with exactly count 1. Raising the count is a
// conditional increment that never raises a count of 0, so an object whose
// deletion has begun cannot be revived. Whoever brings the count to 0
// deletes the object (memdelete: predelete_handler, which may refuse, then
// the virtual destructor).
//
// Ref<T> holds one counted reference; WeakRef names an object by instance ID
// without keeping it alive.

#include "core/object.h"
#include "core/ref_ptr.h"

class Reference : public Object {
	OV_CLASS(Reference, Object);

	std::atomic<uint32_t> refcount;
	std::atomic<int32_t> refcount_init; // 1 until the first init_ref

protected:
	static void _bind_methods();

	// For a class made only by code that holds the new object at once
	// (RefPtr::_take_made_held): the starting count is its maker's from the
	// start, so no first holder takes it over with an exchange. Set before
	// the object is handed to anybody; a holder found through ObjectDB
	// meanwhile raises the count like any other.
	struct MadeHeld {};
	explicit Reference(MadeHeld) :
			refcount(1), refcount_init(0) { _counted = true; }

public:
	bool init_ref();
	// Nothing happens when the count is 0.
	void reference() {
		uint32_t c = refcount.load(std::memory_order_relaxed);
		while (c != 0 && !refcount.compare_exchange_weak(c, c + 1)) {
		}
	}
	// For a holder copying a reference it holds: the count is at least 1,
	// so the plain increment is the conditional one.
	void _reference_held() { refcount.fetch_add(1); }
	// True when the count reached 0: the caller deletes the object.
	bool unreference() { return refcount.fetch_sub(1) == 1; }
	// The same for a holder making or ending p_count holds at once (one
	// atomic step where each hold would take one).
	void _reference_held(uint32_t p_count) { refcount.fetch_add(p_count); }
	bool _unreference(uint32_t p_count) { return refcount.fetch_sub(p_count) == p_count; }
	int reference_get_count() const { return (int)refcount.load(std::memory_order_relaxed); }
	// Whether a first holder has taken the starting count (init_ref ran):
	// only then may a new holder be added and dropped without deleting the
	// object.
	bool is_referenced() const { return refcount_init.load(std::memory_order_relaxed) < 1; }

	Reference();
	~Reference();
};

template <class T>
class Ref {
	T *reference = nullptr;

	void ref(const Ref &p_from) {
		if (p_from.reference == reference)
			return;
		unref();
		reference = p_from.reference;
		if (reference)
			reference->_reference_held(); // p_from holds it: its count is not 0
	}

	void ref_pointer(T *p_ref) {
		CHECK_COND(!p_ref);
		if (p_ref->init_ref())
			reference = p_ref;
	}

public:
	bool operator==(const T *p_ptr) const { return reference == p_ptr; }
	bool operator!=(const T *p_ptr) const { return reference != p_ptr; }
	bool operator<(const Ref<T> &p_r) const { return reference < p_r.reference; }
	bool operator==(const Ref<T> &p_r) const { return reference == p_r.reference; }
	bool operator!=(const Ref<T> &p_r) const { return reference != p_r.reference; }

	T *operator->() { return reference; }
	T *operator*() { return reference; }
	const T *operator->() const { return reference; }
	const T *ptr() const { return reference; }
	T *ptr() { return reference; }
	const T *operator*() const { return reference; }

	// A RefPtr holding one more counted reference to the object.
	RefPtr get_ref_ptr() const { return RefPtr(static_cast<Reference *>(reference)); }
	operator RefPtr() const { return get_ref_ptr(); }

	operator Variant() const { return Variant(get_ref_ptr()); }

	Ref &operator=(const Ref &p_from) {
		ref(p_from);
		return *this;
	}

	template <class T_Other>
	Ref &operator=(const Ref<T_Other> &p_from) {
		Reference *refb = const_cast<Reference *>(static_cast<const Reference *>(p_from.ptr()));
		if (!refb) {
			unref();
			return *this;
		}
		Ref r;
		r.reference = refb->template cast_to<T>();
		ref(r);
		r.reference = nullptr;
		return *this;
	}

	Ref &operator=(const RefPtr &p_refptr) {
		Reference *refb = p_refptr.get_reference();
		if (!refb) {
			unref();
			return *this;
		}
		Ref r;
		r.reference = refb->template cast_to<T>();
		ref(r);
		r.reference = nullptr;
		return *this;
	}

	Ref &operator=(const Variant &p_variant) {
		RefPtr refptr = p_variant;
		return operator=(refptr);
	}

	Ref(const Ref &p_from) {
		reference = p_from.reference;
		if (reference)
			reference->_reference_held();
	}

	template <class T_Other>
	Ref(const Ref<T_Other> &p_from) {
		operator=(p_from);
	}

	Ref(T *p_reference) { ref_pointer(p_reference); }

	Ref(const Variant &p_variant) { operator=(p_variant); }
	Ref(const RefPtr &p_refptr) { operator=(p_refptr); }

	bool is_valid() const { return reference != nullptr; }
	bool is_null() const { return reference == nullptr; }

	void unref() {
		if (reference && reference->unreference())
			memdelete(reference);
		reference = nullptr;
	}

	// Takes over a new object as its first owner.
	void instance() { ref(Ref(memnew(T))); }

	// Hands this holder's count to the caller, who must drop or pass it on;
	// the holder is empty after.
	T *_give_up_held() {
		T *const r = reference;
		reference = nullptr;
		return r;
	}
	// A holder of a count the caller gives it (one _give_up_held returned):
	// no count is taken or dropped.
	static Ref _take_held(T *p_reference) {
		Ref r;
		r.reference = p_reference;
		return r;
	}

	Ref() {}
	~Ref() { unref(); }
};

typedef Ref<Reference> REF;

class WeakRef : public Reference {
	OV_CLASS(WeakRef, Reference);

	uint32_t ref = 0; // target's instance ID, 0 for none

protected:
	static void _bind_methods();

public:
	Variant get_ref() const;
	void set_obj(Object *p_object);
	void set_ref(const REF &p_ref);

	WeakRef() {}
};

#endif // ORVANE_CORE_REFERENCE_H
