#include "core/ref_ptr.h"

#include "core/reference.h"
#include "core/resource.h"

RefPtr::RefPtr(const RefPtr &p_other) {
	ref = p_other.ref;
	if (ref)
		ref->_reference_held(); // the source holds it: its count is not 0
}

RefPtr::RefPtr(Reference *p_ref) {
	if (p_ref && p_ref->init_ref())
		ref = p_ref;
}

RefPtr::~RefPtr() {
	unref();
}

RefPtr &RefPtr::operator=(const RefPtr &p_other) {
	if (ref == p_other.ref)
		return *this;
	unref();
	ref = p_other.ref;
	if (ref)
		ref->_reference_held(); // the source holds it: its count is not 0
	return *this;
}

RID RefPtr::get_rid() const {
	if (!ref)
		return RID();
	Resource *res = ref->cast_to<Resource>();
	if (!res)
		return RID();
	return res->get_rid();
}

void RefPtr::unref() {
	Reference *r = ref;
	ref = nullptr;
	if (r && r->unreference())
		memdelete(r);
}

RefPtr &RefPtr::operator=(RefPtr &&p_other) {
	if (this == &p_other)
		return *this;
	Reference *taken = p_other.ref;
	p_other.ref = nullptr;
	unref();
	ref = taken;
	return *this;
}

Object *RefPtr::get_object() const {
	return ref;
}
