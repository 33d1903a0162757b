// Variant values that hold objects: text forms, the instance check of raw
// pointers (made whether or not a debugger runs), counted references,
// script-driven iteration and Array::sort_custom with a comparator object.

#include "core/object.h"
#include "core/reference.h"
#include "core/variant.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/object_test_support.h"
#include "tests/support/string_test_util.h"

namespace {

// Answers calls by name without the class database: a comparator, the three
// iteration callbacks (counting to 3) and a method that frees the object.
class VariantTestTarget : public Object {
	OV_CLASS(VariantTestTarget, Object);

public:
	int calls = 0;
	bool free_on_call = false;

	Variant call(const StringName &p_method, const Variant **p_args, int p_argcount, Variant::CallError &r_error) override {
		r_error.error = Variant::CallError::CALL_OK;
		const String m = p_method;
		calls++;
		if (m == "less" && p_argcount == 2) {
			if (free_on_call) {
				memdelete(this);
				return false;
			}
			return (int)*p_args[0] < (int)*p_args[1];
		}
		if (m == "_iter_init" && p_argcount == 1) {
			Array a = *p_args[0];
			a[0] = 0;
			return true;
		}
		if (m == "_iter_next" && p_argcount == 1) {
			Array a = *p_args[0];
			a[0] = (int)a[0] + 1;
			return (int)a[0] < 3;
		}
		if (m == "_iter_get" && p_argcount == 1) {
			return (int)*p_args[0] * 10;
		}
		r_error.error = Variant::CallError::CALL_INVALID_METHOD;
		return Variant();
	}
};

class VariantObject : public ObjectTest {};

TEST_F(VariantObject, TextFormAndStrayPointers) {
	Object *o = memnew(Object);
	Variant v = o;
	EXPECT_EQ(u8(v), "[Object:" + std::to_string(o->get_instance_ID()) + "]");
	EXPECT_EQ(u8(v.get_construct_string()), "Object.new()");
	EXPECT_FALSE(v.is_ref());
	const uintptr_t address = (uintptr_t)o;
	memdelete(o);

	// The pointer is stale now: every use is refused without touching it.
	EXPECT_EQ(u8(v), "[Deleted Object]");
	bool valid = true;
	EXPECT_EQ(u8(v.get("x", &valid)), "Attempted get on stray pointer.");
	EXPECT_FALSE(valid);
	EXPECT_EQ(u8(v.get_named("x", &valid)), "Attempted use of stray pointer object.");
	EXPECT_FALSE(valid);
	valid = true;
	EXPECT_FALSE(v.in("x", &valid));
	EXPECT_FALSE(valid);
	Variant it;
	EXPECT_FALSE(v.iter_init(it, valid));
	EXPECT_FALSE(valid);
	Variant::CallError ce;
	v.call("anything", nullptr, 0, ce);
	EXPECT_EQ(ce.error, Variant::CallError::CALL_INSTANCE_IS_NULL);
	EXPECT_FALSE(v.has_method("free"));
	{
		ErrorCapture errors;
		v.set("x", 1, &valid);
		EXPECT_FALSE(valid);
		List<PropertyInfo> props;
		v.get_property_list(&props);
		EXPECT_EQ(props.size(), 0);
		ASSERT_EQ(errors.count(), 2u);
		EXPECT_EQ(errors.texts()[0], "Attempted use of stray pointer object.");
		EXPECT_EQ(errors.get()[0].type, HANDLER_TYPE_WARNING);
		EXPECT_EQ(errors.texts()[1], "Attempted get_property list on stray pointer.");
	}
	// Comparison and hashing only look at the pointer value: another holder
	// of the stale pointer is equal, a null object is not, and the hash is
	// one djb2 step over the address.
	Variant copy = v;
	EXPECT_TRUE(copy == v);
	EXPECT_FALSE(v == Variant((Object *)nullptr));
	EXPECT_EQ(v.hash(), 5381u * 33u + (uint32_t)address);
}

TEST_F(VariantObject, CountedReferencesKeepTheObjectAlive) {
	Reference *r = memnew(Reference);
	const uint32_t id = r->get_instance_ID();
	{
		Variant held = RefPtr(r);
		EXPECT_TRUE(held.is_ref());
		EXPECT_EQ((Object *)held, (Object *)r);
		Variant copy = held;
		held.clear();
		EXPECT_NE(ObjectDB::get_instance(id), nullptr);
		EXPECT_EQ(u8(copy), "[Reference:" + std::to_string(id) + "]");
	}
	EXPECT_EQ(ObjectDB::get_instance(id), nullptr);
	Variant empty = RefPtr();
	EXPECT_EQ(empty.get_type(), Variant::OBJECT);
	EXPECT_FALSE(empty.is_ref());
	EXPECT_EQ((Object *)empty, nullptr);
}

TEST_F(VariantObject, ScriptDrivenIteration) {
	VariantTestTarget *t = memnew(VariantTestTarget);
	Variant v = t;
	Variant it;
	bool valid = false;
	std::string seen;
	for (bool more = v.iter_init(it, valid); more; more = v.iter_next(it, valid)) {
		seen += u8(v.iter_get(it, valid)) + " ";
	}
	EXPECT_TRUE(valid);
	EXPECT_EQ(seen, "0 10 20 ");
	EXPECT_EQ(((RID)v).get_id(), 0u); // no get_rid method
	memdelete(t);
}

TEST_F(VariantObject, SortCustom) {
	VariantTestTarget *t = memnew(VariantTestTarget);
	Array a(false);
	for (int x : { 5, 3, 9, 1 }) {
		a.push_back(x);
	}
	a.sort_custom(t, "less");
	EXPECT_EQ(u8(Variant(a)), "1, 3, 5, 9");

	// A missing method counts as "not less" everywhere, silently.
	ErrorCapture errors;
	a.sort_custom(t, "nope");
	EXPECT_EQ(a.size(), 4);
	EXPECT_EQ(errors.count(), 0u);
	memdelete(t);
}

TEST_F(VariantObject, SortCustomSurvivesAComparatorThatFreesItself) {
	VariantTestTarget *t = memnew(VariantTestTarget);
	t->free_on_call = true;
	Array a(false);
	for (int i = 0; i < 50; i++) {
		a.push_back(50 - i);
	}
	a.sort_custom(t, "less"); // t is gone after the first comparison
	EXPECT_EQ(a.size(), 50);
	int sum = 0;
	for (int i = 0; i < a.size(); i++) {
		sum += (int)a[i];
	}
	EXPECT_EQ(sum, 50 * 51 / 2);
}

} // namespace
