// Method binds and their registration: the argument checks, defaults,
// descriptions and the variable-argument binds.

#include "core/func_ref.h"
#include "core/message_queue.h"
#include "core/method_bind.h"
#include "core/object_type_db.h"
#include "core/reference.h"
#include "tests/support/object_test_support.h"
#include "tests/support/string_test_util.h"

#include <string>

namespace {

// Shares only Object with BindTarget, so passing one where a BindTarget is wanted exercises the
// failing cast.
class BindOther : public Object {
	OV_CLASS(BindOther, Object);
};

// Enums of bound parameters, with fixed underlying types: a plain one of
// three values and one reaching below zero.
struct BindEnums {
	// The int base matters: with it every int is a valid value of the enum, so casting 3 or
	// 214748364 to Mode is well defined even though no enumerator has that value.
	enum Mode : int {
		MODE_A,
		MODE_B,
		MODE_C,
	};
	enum Side : int {
		SIDE_LOW = -2,
		SIDE_HIGH = 1,
	};
};

} // namespace

namespace {

class BindTarget : public Object {
	OV_CLASS(BindTarget, Object);

public:
	// Counts the runs of nothing(), which has no result to check.
	int calls = 0;
	// Packs both enums into one number so that a single result shows how each arrived: MODE_C with
	// SIDE_HIGH gives 2 * 10 + 1 = 21.
	int mode_of(BindEnums::Mode m, BindEnums::Side s) { return int(m) * 10 + int(s); }
	// Written by note_type for calls whose result is lost, such as signals and deferred calls. A
	// test clears it first, so that a value from an earlier call can't pass for a new one.
	String last;

	int add(int a, int b) { return a + b; }
	// Spells out all three values, so the text shows which came from the caller and which from the
	// defaults: a call with only 1 gives "1,x,0.5".
	String three(int a, const String &b, double c) { return itos(a) + "," + b + "," + rtos(c); }
	Variant echo(const Variant &v) { return v; }
	String concat(const String &a, const String &b) const { return a + b; }
	bool is_null_obj(Object *o) { return o == nullptr; }
	// Answers "null" for a null pointer, which is how a test sees that a cast to BindTarget
	// failed.
	String target_type(BindTarget *t) { return t ? t->get_type() : String("null"); }
	// Records both parameters in one text: "null/nil" when neither arrived, "BindTarget/set" when
	// both did.
	void note_type(BindTarget *t, const Variant &v) { last = target_type(t) + "/" + (v.get_type() == Variant::NIL ? "nil" : "set"); }
	Error fail() { return ERR_BUSY; }
	void nothing() { calls++; }
	uint32_t flags(uint32_t f) { return f * 2; }
	// Nine parameters test a long argument list. Called with 1 to 9 it gives 45, and losing or
	// repeating one of them would change the sum.
	int sum9(int a, int b, int c, int d, int e, int f, int g, int h, int i) { return a + b + c + d + e + f + g + h + i; }
	bool negate(bool v) const { return !v; }
	int size_of(const Array &a) { return a.size(); }
	StringName name_of(const StringName &n) { return n; }
	Object *self() { return this; }

	// Returns the number of arguments without reading them, so a Nil or a mix of kinds among them
	// makes no difference. It has to report success through r_error itself.
	Variant varargs(const Variant **p_args, int p_argcount, Variant::CallError &r_error) {
		r_error.error = Variant::CallError::CALL_OK;
		return p_argcount;
	}

protected:
	static void _bind_methods() {
		// A default belongs to the last parameter, so 10 is for b and a must still be given.
		ObjectTypeDB::bind_method(_MD("add", "a", "b"), &BindTarget::add, DEFVAL(10));
		// Several defaults are written in parameter order and end at the last one: b gets "x" and
		// c gets 0.5.
		ObjectTypeDB::bind_method(_MD("three", "a", "b", "c"), &BindTarget::three, DEFVAL("x"), DEFVAL(0.5));
		ObjectTypeDB::bind_method(_MD("echo", "v"), &BindTarget::echo);
		ObjectTypeDB::bind_method(_MD("concat", "a", "b"), &BindTarget::concat);
		// For an object parameter, the text after the colon becomes the class hint and the text
		// before it the name.
		ObjectTypeDB::bind_method(_MD("is_null_obj", "o:Object"), &BindTarget::is_null_obj);
		ObjectTypeDB::bind_method(_MD("target_type", "t:BindTarget"), &BindTarget::target_type);
		ObjectTypeDB::bind_method(_MD("note_type", "t:BindTarget", "v"), &BindTarget::note_type);
		ObjectTypeDB::bind_method(_MD("fail"), &BindTarget::fail);
		ObjectTypeDB::bind_method(_MD("nothing"), &BindTarget::nothing);
		ObjectTypeDB::bind_method(_MD("flags", "f"), &BindTarget::flags);
		ObjectTypeDB::bind_method(_MD("sum9", "a", "b", "c", "d", "e", "f", "g", "h", "i"), &BindTarget::sum9);
		ObjectTypeDB::bind_method(_MD("negate", "v"), &BindTarget::negate);
		ObjectTypeDB::bind_method(_MD("size_of", "a"), &BindTarget::size_of);
		// The parameter is no object, so the colon is not split off and the whole of "n:Node"
		// stays its name. ArgumentInfo checks this.
		ObjectTypeDB::bind_method(_MD("name_of", "n:Node"), &BindTarget::name_of);
		// Here the colon follows the method's own name and gives the class of the returned object.
		// The method is still called as "self".
		ObjectTypeDB::bind_method(_MD("self:BindTarget"), &BindTarget::self);
		// The default 0 is no enumerator of Side, so even a call that leaves s out passes an
		// unnamed value.
		ObjectTypeDB::bind_method(_MD("mode_of", "m", "s"), &BindTarget::mode_of, DEFVAL(0));
		// This only describes the method. The INT argument named here is neither required nor
		// checked when varargs is called.
		MethodInfo mi("varargs", PropertyInfo(Variant::INT, "first"));
		ObjectTypeDB::bind_native_method(METHOD_FLAGS_DEFAULT, "varargs", &BindTarget::varargs, mi);
	}
};

// Gives each test fresh objects of its own. The base fixture is set up first and torn down last,
// so the objects live entirely within its lifetime.
class MethodBindTest : public ObjectTest {
protected:
	BindTarget *target = nullptr;
	BindTarget *other_target = nullptr;
	BindOther *other = nullptr;
	void SetUp() override {
		ObjectTest::SetUp();
		target = memnew(BindTarget);
		other_target = memnew(BindTarget);
		other = memnew(BindOther);
	}
	void TearDown() override {
		memdelete(target);
		memdelete(other_target);
		memdelete(other);
		ObjectTest::TearDown();
	}
};

} // namespace

// Runs each row through Object::call by method name and checks the error report as well as the
// result.
TEST_F(MethodBindTest, CallTable) {
	Array arr;
	arr.push_back(1);
	arr.push_back(2);

	// The order of the checks decides which error wins: count first, then
	// the kinds of the given arguments; defaults are never tested.
	struct Case {
		const char *method;
		std::vector<Variant> args;
		Variant::CallError::Error error;
		// The meaning depends on the error. With too few arguments it is the number required
		// (three has 3 parameters and 2 defaults, so 1), with too many it is the number accepted
		// (2 for add), and for an invalid argument it is the index of the bad one.
		int argument; // checked unless CALL_OK
		Variant::Type expected; // checked for CALL_INVALID_ARGUMENT
		Variant result; // checked for CALL_OK
	};
	const Variant NIL;
	// Reals lose their fraction on the way to an integer: mode_of gets 1.9 and -2.5 as 1 and -2
	// and returns 1 * 10 - 2 = 8, while flags gets 2.5 as 2 and returns 4. For a bool any nonzero
	// number counts as true, so negate turns -0.5 into false.
	Case cases[] = {
		{ "add", { 2, 3 }, Variant::CallError::CALL_OK, 0, Variant::NIL, 5 },
		{ "add", { 2 }, Variant::CallError::CALL_OK, 0, Variant::NIL, 12 }, // default b = 10
		{ "add", {}, Variant::CallError::CALL_TOO_FEW_ARGUMENTS, 1, Variant::NIL, NIL },
		{ "add", { 1, 2, 3 }, Variant::CallError::CALL_TOO_MANY_ARGUMENTS, 2, Variant::NIL, NIL },
		{ "add", { "s", 2 }, Variant::CallError::CALL_INVALID_ARGUMENT, 0, Variant::INT, NIL },
		{ "add", { 1, "s" }, Variant::CallError::CALL_INVALID_ARGUMENT, 1, Variant::INT, NIL },
		{ "add", { 1.5, 2 }, Variant::CallError::CALL_OK, 0, Variant::NIL, 3 }, // real -> int converts strictly
		{ "add", { "s", 2, 3 }, Variant::CallError::CALL_TOO_MANY_ARGUMENTS, 2, Variant::NIL, NIL }, // count wins
		{ "three", {}, Variant::CallError::CALL_TOO_FEW_ARGUMENTS, 1, Variant::NIL, NIL },
		{ "three", { 1 }, Variant::CallError::CALL_OK, 0, Variant::NIL, "1,x,0.5" },
		{ "three", { 1, "y" }, Variant::CallError::CALL_OK, 0, Variant::NIL, "1,y,0.5" },
		{ "three", { 1, "y", 2 }, Variant::CallError::CALL_OK, 0, Variant::NIL, "1,y,2" },
		{ "three", { 1, 2, 3, 4 }, Variant::CallError::CALL_TOO_MANY_ARGUMENTS, 3, Variant::NIL, NIL },
		{ "echo", { arr }, Variant::CallError::CALL_OK, 0, Variant::NIL, arr }, // nil kind accepts anything
		{ "echo", { NIL }, Variant::CallError::CALL_OK, 0, Variant::NIL, NIL },
		{ "concat", { "a", "b" }, Variant::CallError::CALL_OK, 0, Variant::NIL, "ab" },
		{ "is_null_obj", { NIL }, Variant::CallError::CALL_OK, 0, Variant::NIL, true }, // Nil arrives as null
		{ "is_null_obj", { 3 }, Variant::CallError::CALL_INVALID_ARGUMENT, 0, Variant::OBJECT, NIL },
		{ "fail", {}, Variant::CallError::CALL_OK, 0, Variant::NIL, (int)ERR_BUSY },
		{ "nothing", {}, Variant::CallError::CALL_OK, 0, Variant::NIL, NIL },
		{ "flags", { 21 }, Variant::CallError::CALL_OK, 0, Variant::NIL, 42 },
		{ "sum9", { 1, 2, 3, 4, 5, 6, 7, 8, 9 }, Variant::CallError::CALL_OK, 0, Variant::NIL, 45 },
		{ "sum9", { 1, 2, 3, 4, 5, 6, 7, 8 }, Variant::CallError::CALL_TOO_FEW_ARGUMENTS, 9, Variant::NIL, NIL },
		{ "negate", { false }, Variant::CallError::CALL_OK, 0, Variant::NIL, true },
		// Every number kind for every number parameter, converted by the
		// member's caster as any other admitted kind is.
		{ "negate", { 0 }, Variant::CallError::CALL_OK, 0, Variant::NIL, true },
		{ "negate", { -0.5 }, Variant::CallError::CALL_OK, 0, Variant::NIL, false },
		{ "three", { true, "y", 2 }, Variant::CallError::CALL_OK, 0, Variant::NIL, "1,y,2" },
		{ "three", { -2.9, "y", false }, Variant::CallError::CALL_OK, 0, Variant::NIL, "-2,y,0" },
		{ "flags", { 2.5 }, Variant::CallError::CALL_OK, 0, Variant::NIL, 4 },
		{ "mode_of", { 1.9, -2.5 }, Variant::CallError::CALL_OK, 0, Variant::NIL, 8 },
		{ "mode_of", { true, "s" }, Variant::CallError::CALL_INVALID_ARGUMENT, 1, Variant::INT, NIL },
		{ "size_of", { arr }, Variant::CallError::CALL_OK, 0, Variant::NIL, 2 },
		{ "size_of", { 5 }, Variant::CallError::CALL_INVALID_ARGUMENT, 0, Variant::ARRAY, NIL },
		{ "name_of", { "hello" }, Variant::CallError::CALL_OK, 0, Variant::NIL, "hello" },
		{ "varargs", { 1, "a", NIL, 4, 5, 6, 7 }, Variant::CallError::CALL_OK, 0, Variant::NIL, 7 }, // no checks at all
		{ "varargs", {}, Variant::CallError::CALL_OK, 0, Variant::NIL, 0 },
		{ "missing", {}, Variant::CallError::CALL_INVALID_METHOD, 0, Variant::NIL, NIL },
	};

	for (const Case &c : cases) {
		// The call takes pointers to its arguments. These point into the row itself, which
		// outlives the call.
		std::vector<const Variant *> ptrs;
		for (const Variant &v : c.args)
			ptrs.push_back(&v);
		Variant::CallError ce;
		Variant r = target->call(c.method, ptrs.data(), (int)ptrs.size(), ce);
		SCOPED_TRACE(std::string(c.method) + " with " + std::to_string(c.args.size()) + " arguments");
		EXPECT_EQ(ce.error, c.error);
		if (c.error == Variant::CallError::CALL_OK) {
			// The kind is compared apart from the value, so a real where an integer is expected
			// fails whatever == makes of the two.
			EXPECT_EQ(r.get_type(), c.result.get_type());
			EXPECT_TRUE(r == c.result) << u8(r);
		} else {
			// A refused call must give back Nil, not a leftover or partial result.
			EXPECT_EQ(r.get_type(), Variant::NIL);
			// An unknown method has no argument to blame, so that field is left unchecked for it.
			if (c.error != Variant::CallError::CALL_INVALID_METHOD) {
				EXPECT_EQ(ce.argument, c.argument);
			}
			if (c.error == Variant::CallError::CALL_INVALID_ARGUMENT) {
				EXPECT_EQ(ce.expected, c.expected);
			}
		}
	}
	// One row calls "nothing", so exactly one run must have reached the member.
	EXPECT_EQ(target->calls, 1);
}

TEST_F(MethodBindTest, ObjectArgumentsAreCheckedCasts) {
	Variant::CallError ce;
	Variant vo = other;
	const Variant *a1[1] = { &vo };
	// A BindOther is not a BindTarget: it arrives as null, never miscast.
	EXPECT_EQ(u8(target->call("target_type", a1, 1, ce)), "null");
	// The wrong class is not a call error: the argument is of the object kind, which is all the
	// check looks at, and the cast comes later.
	EXPECT_EQ(ce.error, Variant::CallError::CALL_OK);
	Variant vt = other_target;
	const Variant *a2[1] = { &vt };
	EXPECT_EQ(u8(target->call("target_type", a2, 1, ce)), "BindTarget");
	// The object comes back through a Variant and must be the very same one, not merely an equal
	// type.
	EXPECT_EQ((Object *)target->call("self"), target);
}

// A value made from a raw pointer outlives the object it names. Passed to a
// bound method after the object was freed, by any road to the bind, both the
// typed parameter and the Variant one arrive as null: the member never reads
// the freed object (AddressSanitizer would stop at the cast).
TEST_F(MethodBindTest, FreedObjectArgumentsArriveAsNull) {
	// One way of getting arguments to note_type. The lambdas capture nothing, which lets them
	// convert to a plain function pointer, so each gets all it needs as parameters.
	struct Road {
		const char *name;
		void (*send)(BindTarget *p_to, const Variant &p_stray);
	};
	const Road roads[] = {
		{ "call", [](BindTarget *p_to, const Variant &p_stray) {
			 const Variant *args[2] = { &p_stray, &p_stray };
			 Variant::CallError ce;
			 p_to->call("note_type", args, 2, ce);
			 EXPECT_EQ(ce.error, Variant::CallError::CALL_OK);
		 } },
		{ "call by name", [](BindTarget *p_to, const Variant &p_stray) {
			 Variant name = "note_type";
			 // The name of the inner method takes the first place, so two arguments for note_type
			 // need three pointers here.
			 const Variant *args[3] = { &name, &p_stray, &p_stray };
			 Variant::CallError ce;
			 p_to->call("call", args, 3, ce);
			 EXPECT_EQ(ce.error, Variant::CallError::CALL_OK);
		 } },
		{ "callv", [](BindTarget *p_to, const Variant &p_stray) {
			 Array args;
			 args.push_back(p_stray);
			 args.push_back(p_stray);
			 // No error is handed back on this road, so the recorded text alone shows whether the
			 // member ran.
			 p_to->callv("note_type", args);
		 } },
		{ "signal argument", [](BindTarget *p_to, const Variant &p_stray) {
			 p_to->add_user_signal(MethodInfo("fired_with"));
			 // On failure ASSERT_EQ leaves only this lambda. The signal is then not emitted, last
			 // stays empty and the check in the loop fails too.
			 ASSERT_EQ(p_to->connect("fired_with", p_to, "note_type"), OK);
			 p_to->emit_signal("fired_with", p_stray, p_stray);
		 } },
		{ "signal bind", [](BindTarget *p_to, const Variant &p_stray) {
			 // The target is shared by all the roads, so this signal needs a name different from
			 // the one added above.
			 p_to->add_user_signal(MethodInfo("fired_bound"));
			 Vector<Variant> binds;
			 binds.push_back(p_stray);
			 binds.push_back(p_stray);
			 ASSERT_EQ(p_to->connect("fired_bound", p_to, "note_type", binds), OK);
			 // Emitted without arguments: both parameters of note_type are filled from the binds.
			 p_to->emit_signal("fired_bound");
		 } },
		{ "funcref", [](BindTarget *p_to, const Variant &p_stray) {
			 Ref<FuncRef> f = memnew(FuncRef);
			 f->set_instance(p_to);
			 f->set_function("note_type");
			 const Variant *args[2] = { &p_stray, &p_stray };
			 Variant::CallError ce;
			 f->call_func(args, 2, ce);
			 EXPECT_EQ(ce.error, Variant::CallError::CALL_OK);
		 } },
		{ "deferred", [](BindTarget *p_to, const Variant &p_stray) {
			 p_to->call_deferred("note_type", p_stray, p_stray);
			 // The deferred call runs only when the queue is flushed. Without this, the loop would
			 // read last before note_type had run.
			 MessageQueue::get_singleton()->flush();
		 } },
	};
	for (const Road &road : roads) {
		SCOPED_TRACE(road.name);
		BindTarget *doomed = memnew(BindTarget);
		// Must be made while the object is alive, since the point is a value that once named a
		// real object.
		const Variant stray = doomed;
		memdelete(doomed);
		// Makes sure the value really is stray, or the roads below would prove nothing.
		ASSERT_TRUE(stray.is_stray_object());
		// Without the reset, the text left by the previous road would satisfy the check even if
		// this one never called the member.
		target->last = "";
		road.send(target, stray);
		EXPECT_EQ(u8(target->last), "null/nil");
	}
	// A live one still arrives as itself.
	Variant live = other_target;
	const Variant *args[2] = { &live, &live };
	Variant::CallError ce;
	target->call("note_type", args, 2, ce);
	EXPECT_EQ(u8(target->last), "BindTarget/set");
}

// Goes straight to the bind, because Object::call needs an object to be called on and could not
// pass a null instance.
TEST_F(MethodBindTest, NullInstanceReportsInstanceIsNull) {
	MethodBind *mb = ObjectTypeDB::get_method("BindTarget", "nothing");
	ASSERT_NE(mb, nullptr);
	// Has to exist before the failing call in order to collect its error.
	ErrorCapture ec;
	Variant::CallError ce;
	Variant r = mb->call(nullptr, nullptr, 0, ce);
	EXPECT_EQ(ce.error, Variant::CallError::CALL_INSTANCE_IS_NULL);
	EXPECT_EQ(r.get_type(), Variant::NIL);
	ASSERT_EQ(ec.count(), 1u);
	EXPECT_EQ(ec.texts()[0], "Condition ' !instance ' is true. returned: Variant()");
}

// The defaults were bound as "x", 0.5 but are stored as 0.5, "x". With three parameters, the one
// at index i has its default in slot 2 - i: index 1 finds "x" in slot 1, and index 0 would need
// slot 2, which does not exist.
TEST_F(MethodBindTest, DefaultsStoredReversed) {
	MethodBind *mb = ObjectTypeDB::get_method("BindTarget", "three");
	ASSERT_NE(mb, nullptr);
	EXPECT_EQ(mb->get_argument_count(), 3);
	EXPECT_EQ(mb->get_default_argument_count(), 2);
	EXPECT_EQ((double)mb->get_default_arguments()[0], 0.5); // the last argument's default first
	EXPECT_EQ(u8(mb->get_default_arguments()[1]), "x");
	EXPECT_EQ(mb->get_default_argument(0).get_type(), Variant::NIL); // past the end: Nil
	EXPECT_EQ(u8(mb->get_default_argument(1)), "x");
	EXPECT_EQ((double)mb->get_default_argument(2), 0.5);
}

// Index -1 asks for the return value, which is reported under the name "ret". A method returning
// nothing and a Variant parameter both show up as Nil.
TEST_F(MethodBindTest, ArgumentInfo) {
	struct Case {
		const char *method;
		int arg;
		const char *name;
		Variant::Type type;
		PropertyHint hint;
		const char *hint_string;
	} cases[] = {
		{ "self", -1, "ret", Variant::OBJECT, PROPERTY_HINT_RESOURCE_TYPE, "BindTarget" },
		{ "add", -1, "ret", Variant::INT, PROPERTY_HINT_NONE, "" },
		{ "nothing", -1, "ret", Variant::NIL, PROPERTY_HINT_NONE, "" },
		{ "is_null_obj", 0, "o", Variant::OBJECT, PROPERTY_HINT_RESOURCE_TYPE, "Object" },
		{ "name_of", 0, "n:Node", Variant::STRING, PROPERTY_HINT_NONE, "" }, // hints only on objects
		{ "echo", 0, "v", Variant::NIL, PROPERTY_HINT_NONE, "" },
		{ "three", 2, "c", Variant::REAL, PROPERTY_HINT_NONE, "" },
		{ "varargs", 0, "first", Variant::INT, PROPERTY_HINT_NONE, "" },
	};
	for (const Case &c : cases) {
		MethodBind *mb = ObjectTypeDB::get_method("BindTarget", c.method);
		ASSERT_NE(mb, nullptr) << c.method;
		PropertyInfo pi = mb->get_argument_info(c.arg);
		SCOPED_TRACE(std::string(c.method) + " " + std::to_string(c.arg));
		EXPECT_EQ(u8(pi.name), c.name);
		EXPECT_EQ(pi.type, c.type);
		EXPECT_EQ(pi.hint, c.hint);
		EXPECT_EQ(u8(pi.hint_string), c.hint_string);
		EXPECT_EQ(pi.usage, (uint32_t)PROPERTY_USAGE_DEFAULT);
	}

	// Unnamed arguments are "arg" plus their index.
	MethodBind *notif = ObjectTypeDB::get_method("Object", "notification");
	ASSERT_NE(notif, nullptr);
	EXPECT_EQ(u8(notif->get_argument_info(1).name), "arg1");
	// The const bit comes from the member function's own qualifier, not from anything said at
	// registration.
	EXPECT_TRUE(ObjectTypeDB::get_method("BindTarget", "concat")->is_const());
	EXPECT_FALSE(ObjectTypeDB::get_method("BindTarget", "add")->is_const());
}

TEST_F(MethodBindTest, RegistrationRules) {
	ErrorCapture ec;
	// These binds are never registered, so the test owns them and deletes them. Their ids are
	// consecutive only because no other bind is made in between.
	MethodBind *a = create_method_bind(&BindTarget::nothing);
	MethodBind *b = create_method_bind(&BindTarget::nothing);
	EXPECT_EQ(b->get_method_id(), a->get_method_id() + 1);
	memdelete(a);
	memdelete(b);

	// A second bind of the same name on one class is refused and deleted.
	MethodBind *first = ObjectTypeDB::get_method("BindTarget", "add");
	EXPECT_EQ(ObjectTypeDB::bind_method(_MD("add", "a", "b"), &BindTarget::add), nullptr);
	ASSERT_EQ(ec.count(), 1u);
	EXPECT_EQ(ec.get()[0].error, "Method/Function Failed, returning: __null");
	EXPECT_EQ(ec.get()[0].detail, "Method already bound: BindTarget::add");
	// The refused attempt must leave the first registration in place, as the same bind and not a
	// replacement.
	EXPECT_EQ(ObjectTypeDB::get_method("BindTarget", "add"), first);

	ec.clear();
	EXPECT_EQ(ObjectTypeDB::bind_native_method(METHOD_FLAGS_DEFAULT, "varargs", &BindTarget::varargs), nullptr);
	ASSERT_EQ(ec.count(), 1u);
	EXPECT_EQ(ec.get()[0].detail, "Method already bound: BindTarget::varargs");

	// The method list: flags, the const bit and the method id.
	List<MethodInfo> ml;
	ObjectTypeDB::get_method_list("BindTarget", &ml, true);
	// Guards against a list without "concat", for which the loop would check nothing and still
	// pass.
	bool seen = false;
	for (List<MethodInfo>::Element *E = ml.front(); E; E = E->next()) {
		if (E->get().name == "concat") {
			seen = true;
			// An exact comparison, so any additional flag would fail as well.
			EXPECT_EQ(E->get().flags, (uint32_t)(METHOD_FLAG_REGULAR | METHOD_FLAG_CONST));
			EXPECT_EQ(E->get().id, ObjectTypeDB::get_method("BindTarget", "concat")->get_method_id());
			EXPECT_EQ(E->get().return_val.type, Variant::STRING);
			EXPECT_EQ(E->get().default_arguments.size(), 0);
		}
	}
	EXPECT_TRUE(seen);
}

// An enum parameter takes every integer a script passes, whether it names
// an enumerator or not: the method's own checks answer for the rest, and
// the call itself is never refused for the value.
TEST_F(MethodBindTest, EnumArgumentsReachTheMethodWhateverTheirValue) {
	struct Case {
		std::vector<int> args;
		int result;
	};
	// Each result is first * 10 + second. The last two rows land exactly on the limits of int:
	// 214748364 * 10 + 7 is the largest value and -214748364 * 10 - 8 the smallest, so the
	// arithmetic never overflows.
	const Case cases[] = {
		{ { 0, 0 }, 0 },
		{ { 2, 1 }, 21 },
		{ { 3, -2 }, 28 }, // 3 names nothing
		{ { 4, 0 }, 40 },
		{ { -1, 0 }, -10 },
		{ { 1, -3 }, 7 },
		{ { 1 }, 10 }, // the default
		{ { 214748364, 7 }, 2147483647 },
		{ { -214748364, -8 }, -2147483647 - 1 },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(testing::PrintToString(c.args));
		// Filled completely before any address is taken, because a growing vector would move its
		// elements and leave the pointers dangling.
		std::vector<Variant> vs(c.args.begin(), c.args.end());
		std::vector<const Variant *> ptrs;
		for (const Variant &v : vs)
			ptrs.push_back(&v);
		ErrorCapture errors;
		Variant::CallError ce;
		Variant r = target->call("mode_of", ptrs.data(), (int)ptrs.size(), ce);
		EXPECT_EQ(ce.error, Variant::CallError::CALL_OK);
		EXPECT_EQ(r, Variant(c.result));
		// An unnamed enum value must not even print an error.
		EXPECT_EQ(errors.count(), 0u);
	}
}
