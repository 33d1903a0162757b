// Reference counting, Ref, RefPtr, WeakRef, FuncRef and handle numbering.

#include "core/func_ref.h"
#include "core/reference.h"
#include "core/resource.h"
#include "tests/support/object_test_support.h"

#include <thread>
#include <vector>

namespace {

// Counts its live instances, so a test can see when the last owner has freed the object. The
// counter carries over between tests and is compared with 0, so each test must free all it
// creates. It is a plain int: instances must not be created or destroyed on several threads at
// once.
class CountedThing : public Reference {
	OV_CLASS(CountedThing, Reference);

public:
	static int alive;
	int add(int a, int b) { return a + b; }
	CountedThing() { alive++; }
	~CountedThing() { alive--; }

protected:
	// Binding makes "add" callable by name, which the FuncRef test depends on.
	static void _bind_methods() { ObjectTypeDB::bind_method(_MD("add", "a", "b"), &CountedThing::add); }
};
int CountedThing::alive = 0;

// A sibling of CountedThing with no bound method of its own, used for conversions that must fail
// and for calls to a method the target lacks.
class OtherThing : public Reference {
	OV_CLASS(OtherThing, Reference);
};

class ReferenceTest : public ObjectTest {};

} // namespace

TEST_F(ReferenceTest, FirstOwnerTakesOverTheStartingCount) {
	CountedThing *raw = memnew(CountedThing);
	EXPECT_EQ(raw->reference_get_count(), 1);
	{
		// A new object starts at count 1 with no owner. The first Ref adopts that count instead of
		// adding to it; later ones add one each.
		Ref<CountedThing> a = raw;
		EXPECT_EQ(raw->reference_get_count(), 1);
		Ref<CountedThing> b = raw; // a second Ref from the plain pointer
		EXPECT_EQ(raw->reference_get_count(), 2);
		Ref<CountedThing> c = a;
		EXPECT_EQ(raw->reference_get_count(), 3);
	}
	EXPECT_EQ(CountedThing::alive, 0);
}

TEST_F(ReferenceTest, ZeroCountIsNeverRaised) {
	CountedThing *raw = memnew(CountedThing);
	ASSERT_TRUE(raw->init_ref());
	// init_ref took over the starting count, so this drops it from 1 to 0. The true result tells
	// the caller that the object is now his to delete.
	EXPECT_TRUE(raw->unreference());
	EXPECT_EQ(raw->reference_get_count(), 0);
	raw->reference();
	EXPECT_EQ(raw->reference_get_count(), 0);
	EXPECT_FALSE(raw->init_ref());
	Ref<CountedThing> r = raw; // refused: stays empty
	EXPECT_TRUE(r.is_null());
	// No Ref accepted the object, so nothing else will free it.
	memdelete(raw);
	EXPECT_EQ(CountedThing::alive, 0);
}

TEST_F(ReferenceTest, NullPointerIsReported) {
	ErrorCapture ec;
	Ref<CountedThing> r = (CountedThing *)nullptr;
	EXPECT_TRUE(r.is_null());
	ASSERT_EQ(ec.count(), 1u);
	EXPECT_EQ(ec.texts()[0], "Condition ' !p_ref ' is true.");
}

TEST_F(ReferenceTest, ConversionsCheckTheClass) {
	Ref<CountedThing> t = memnew(CountedThing);
	Ref<Reference> base = t;
	EXPECT_EQ(t->reference_get_count(), 2);
	// The class is checked at run time: base really holds a CountedThing, so the result is empty
	// and takes no count.
	Ref<OtherThing> wrong = base;
	EXPECT_TRUE(wrong.is_null());
	Variant v = t;
	EXPECT_TRUE(v.is_ref());
	// The three holders are t, base and v.
	EXPECT_EQ(t->reference_get_count(), 3);
	Ref<CountedThing> back = v;
	EXPECT_EQ(back.ptr(), t.ptr());
	Ref<OtherThing> wrong2 = v;
	EXPECT_TRUE(wrong2.is_null());
	v = Variant();
	back.unref();
	base.unref();
	// Back to t alone, which also shows that the two failed conversions hold nothing.
	EXPECT_EQ(t->reference_get_count(), 1);
	t.unref();
	EXPECT_EQ(CountedThing::alive, 0);
}

TEST_F(ReferenceTest, RefPtr) {
	RefPtr a, b;
	EXPECT_TRUE(a == b);
	EXPECT_TRUE(a.is_null());
	Ref<CountedThing> t = memnew(CountedThing);
	RefPtr p = t.get_ref_ptr();
	EXPECT_EQ(t->reference_get_count(), 2);
	RefPtr q = p;
	EXPECT_EQ(t->reference_get_count(), 3);
	EXPECT_TRUE(p == q);
	EXPECT_FALSE(p.get_rid().is_valid()); // not a Resource
	// Both unref and assigning an empty RefPtr give up a count: 3 falls to 1.
	q.unref();
	p = RefPtr();
	EXPECT_EQ(t->reference_get_count(), 1);

	// Moves hand the count on: the source is left empty, the count stays,
	// and a holder moved onto drops what it held.
	RefPtr m = t.get_ref_ptr();
	RefPtr n(static_cast<RefPtr &&>(m));
	EXPECT_TRUE(m.is_null());
	EXPECT_EQ(n.get_object(), t.ptr());
	EXPECT_EQ(t->reference_get_count(), 2);
	{
		// The Variant takes over n's count, so the total stays at 2 until v leaves the block and
		// drops it to 1.
		Variant v(static_cast<RefPtr &&>(n));
		EXPECT_TRUE(n.is_null());
		EXPECT_TRUE(v.is_ref());
		EXPECT_EQ((Object *)v, t.ptr());
		EXPECT_EQ(t->reference_get_count(), 2);
	}
	EXPECT_EQ(t->reference_get_count(), 1);
	Ref<CountedThing> other = memnew(CountedThing);
	RefPtr o = other.get_ref_ptr();
	// o gives up its count on other, 2 to 1, and takes one on t, 1 to 2.
	o = t.get_ref_ptr();
	EXPECT_EQ(other->reference_get_count(), 1);
	EXPECT_EQ(t->reference_get_count(), 2);
	o.unref();
	other.unref();
	t.unref();
	EXPECT_EQ(CountedThing::alive, 0);
}

TEST_F(ReferenceTest, WeakRef) {
	Ref<WeakRef> w = memnew(WeakRef);
	EXPECT_EQ(w->get_ref().get_type(), Variant::NIL);

	// A Reference nobody took over yet: the returned value becomes its owner.
	CountedThing *raw = memnew(CountedThing);
	// Setting the target takes no count, so the object still has its unclaimed starting count. The
	// Variant below adopts it, which is why the count reads 1 and the object dies with v.
	w->set_obj(raw);
	{
		Variant v = w->get_ref();
		EXPECT_TRUE(v.is_ref());
		EXPECT_EQ(raw->reference_get_count(), 1);
	}
	EXPECT_EQ(CountedThing::alive, 0);
	EXPECT_EQ(w->get_ref().get_type(), Variant::NIL);

	// A plain object is returned without counting; gone afterwards.
	Object *o = memnew(Object);
	w->set_obj(o);
	Variant v = w->get_ref();
	EXPECT_FALSE(v.is_ref());
	EXPECT_EQ((Object *)v, o);
	// Nothing counts a plain Object, so the test has to delete it. The WeakRef then yields nil
	// instead of a stale pointer.
	memdelete(o);
	EXPECT_EQ(w->get_ref().get_type(), Variant::NIL);

	w->set_obj(nullptr);
	EXPECT_EQ(w->get_ref().get_type(), Variant::NIL);
	w->set_ref(REF());
	EXPECT_EQ(w->get_ref().get_type(), Variant::NIL);
}

TEST_F(ReferenceTest, FuncRef) {
	Ref<FuncRef> f = memnew(FuncRef);
	Variant::CallError ce;
	// With no target set, the call returns nil and reports the reason through ce.
	EXPECT_EQ(f->call_func(nullptr, 0, ce).get_type(), Variant::NIL);
	EXPECT_EQ(ce.error, Variant::CallError::CALL_INSTANCE_IS_NULL);

	Ref<CountedThing> t = memnew(CountedThing);
	// The target is not kept alive by this; t remains its only owner.
	f->set_instance(t.ptr());
	f->set_function("add");
	Variant a = 2, b = 3, c = 4;
	const Variant *two[2] = { &a, &b };
	EXPECT_EQ((int)f->call_func(two, 2, ce), 5);
	EXPECT_EQ(ce.error, Variant::CallError::CALL_OK);
	const Variant *three[3] = { &a, &b, &c };
	f->call_func(three, 3, ce);
	EXPECT_EQ(ce.error, Variant::CallError::CALL_TOO_MANY_ARGUMENTS);

	f->set_function("nope");
	f->call_func(two, 2, ce);
	EXPECT_EQ(ce.error, Variant::CallError::CALL_INVALID_METHOD);

	// The target kept from the last call: still found after another object
	// was freed, and dropped for a new target, which lacks the method.
	f->set_function("add");
	memdelete(memnew(Object));
	EXPECT_EQ((int)f->call_func(two, 2, ce), 5);
	EXPECT_EQ(f->get_target(), t.ptr());
	Ref<OtherThing> other = memnew(OtherThing);
	f->set_instance(other.ptr());
	f->call_func(two, 2, ce);
	EXPECT_EQ(ce.error, Variant::CallError::CALL_INVALID_METHOD);
	EXPECT_EQ(f->get_target(), other.ptr());
	f->set_instance(t.ptr());
	f->set_function("nope");

	{
		ErrorCapture ec;
		f->set_instance(nullptr); // keeps the previous target
		EXPECT_EQ(ec.texts().back(), "Parameter ' p_obj ' is null.");
	}
	// Restores a valid name, so the failure below can only come from the missing instance and not
	// from the method.
	f->set_function("add");
	// Drops the last count and frees the target. The next call must notice that it is gone.
	t.unref();
	f->call_func(two, 2, ce);
	EXPECT_EQ(ce.error, Variant::CallError::CALL_INSTANCE_IS_NULL);

	// Through the class database and the variable-argument bind.
	Object *made = ObjectTypeDB::instance("FuncRef");
	ASSERT_NE(made, nullptr);
	// The Ref adopts the new object's starting count and so frees it at the end of the test.
	Ref<FuncRef> fr = made->cast_to<FuncRef>();
	// This FuncRef has no target, so nil is expected whatever the arguments are.
	Variant r = fr->call("call_func", 1, 2);
	EXPECT_EQ(r.get_type(), Variant::NIL);
}

TEST_F(ReferenceTest, CountsAcrossThreads) {
	Ref<CountedThing> t = memnew(CountedThing);
	std::vector<std::thread> threads;
	for (int i = 0; i < 4; i++) {
		threads.emplace_back([&t]() {
			for (int j = 0; j < 2000; j++) {
				// Each pass raises the count and lowers it again, 8000 times over the four
				// threads. A lost update would leave the final count off 1 or free the object
				// early.
				Ref<CountedThing> copy = t;
			}
		});
	}
	for (std::thread &th : threads)
		th.join();
	// Read only after every thread has been joined, when t is the sole holder again.
	EXPECT_EQ(t->reference_get_count(), 1);
}
