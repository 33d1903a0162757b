#ifndef ORVANE_CORE_REF_PTR_H
#define ORVANE_CORE_REF_PTR_H

// RefPtr: one counted reference to a Reference whose class the holder does not
// know. Variant object values and an object's script are kept in one, so this
// header stays free of the object model: it names Reference and Object only
// as incomplete types, and every operation that needs them lives in
// ref_ptr.cpp.
//
// Invariant: a non-null `ref` stands for exactly one counted reference owned
// by this holder; the holder that brings the count to 0 deletes the object
// through predelete_handler, the virtual destructor and the static allocator.

#include "core/rid.h"

class Object;
class Reference;

class RefPtr {
	Reference *ref = nullptr;

public:
	RefPtr() {}
	RefPtr(const RefPtr &p_other);
	// Takes p_other's count over, leaving it empty: no count is taken or
	// dropped.
	RefPtr(RefPtr &&p_other) :
			ref(p_other.ref) { p_other.ref = nullptr; }
	// Takes a counted reference to p_ref through init_ref: a new object is
	// taken over (count 1), a held one gains one count. A null pointer, or an
	// object whose count already reached 0, leaves the holder empty.
	explicit RefPtr(Reference *p_ref);
	// Takes over a count the caller holds: the one count of an object made
	// held by its maker (a Reference built with Reference::MadeHeld, not
	// handed out yet), or one a Ref gave up (Ref::_give_up_held). No count
	// is taken or dropped.
	static RefPtr _take_made_held(Reference *p_ref) {
		RefPtr r;
		r.ref = p_ref;
		return r;
	}
	~RefPtr();

	RefPtr &operator=(const RefPtr &p_other);
	RefPtr &operator=(RefPtr &&p_other);
	// Identity of the held objects; two empty holders are equal.
	bool operator==(const RefPtr &p_other) const { return ref == p_other.ref; }
	bool operator!=(const RefPtr &p_other) const { return ref != p_other.ref; }

	bool is_null() const { return ref == nullptr; }
	// The handle of a held Resource (its virtual get_rid); an empty RID for
	// any other object and for an empty holder.
	RID get_rid() const;
	// Releases the held object as the destructor does, then holds nothing.
	void unref();

	// The held object, or null. The pointer stays valid while this holder
	// keeps its reference.
	Reference *get_reference() const { return ref; }
	Object *get_object() const;
};

#endif // ORVANE_CORE_REF_PTR_H
