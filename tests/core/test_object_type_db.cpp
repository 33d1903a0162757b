// The class database.

#include "core/object_type_db.h"
#include "core/reference.h"
#include "core/resource.h"
#include "tests/support/object_test_support.h"
#include "tests/support/string_test_util.h"

#include <string>

namespace {

// Builds a two-level class hierarchy with bound methods, properties, a signal and a constant, and
// checks what the class database answers about it. The fixture registers both classes, then the
// tests ask the database by name or go through call, set and get on an instance, which reach the
// same bound members. Refused registrations are checked twice: by the error text an ErrorCapture
// collects, and often by reading back that the earlier entry still stands. Some tests change
// database entries by name, so the order of steps within a test matters.
class DbBase : public Object {
	OV_CLASS(DbBase, Object);

public:
	int v = 0;
	int slots[4] = {};
	void set_v(int p_v) { v = p_v; }
	int get_v() const { return v; }
	// The mask keeps every index inside the four slots: 6 & 3 is 2, and -1 & 3 is 3.
	void set_slot(int p_idx, int p_v) { slots[p_idx & 3] = p_v; }
	int get_slot(int p_idx) const { return slots[p_idx & 3]; }
	int base_only() { return 1; }
	int shadowed() { return 1; }

	enum {
		KIND = 3,
	};

protected:
	static void _bind_methods() {
		ObjectTypeDB::bind_method(_MD("set_v", "v"), &DbBase::set_v);
		ObjectTypeDB::bind_method(_MD("get_v"), &DbBase::get_v);
		ObjectTypeDB::bind_method(_MD("set_slot", "idx", "v"), &DbBase::set_slot);
		ObjectTypeDB::bind_method(_MD("get_slot", "idx"), &DbBase::get_slot);
		ObjectTypeDB::bind_method(_MD("base_only"), &DbBase::base_only);
		ObjectTypeDB::bind_method(_MD("shadowed"), &DbBase::shadowed);
		// The accessors are looked up by name while the property is added, so their bind_method
		// calls have to come first; an unknown name is an error.
		ObjectTypeDB::add_property("DbBase", PropertyInfo(Variant::INT, "v"), "set_v", "get_v");
		// The index goes to the accessors as their first argument: setting "slot/2" to 8 runs
		// set_slot(2, 8), and reading it runs get_slot(2).
		ObjectTypeDB::add_property("DbBase", PropertyInfo(Variant::INT, "slot/2"), "set_slot", "get_slot", 2);
		ObjectTypeDB::add_property("DbBase", PropertyInfo(Variant::INT, "readonly"), StringName(), "get_v");
		ObjectTypeDB::add_property("DbBase", PropertyInfo(Variant::INT, "writeonly"), "set_v", StringName());
		ObjectTypeDB::add_signal("DbBase", MethodInfo("changed_v", PropertyInfo(Variant::INT, "to")));
		BIND_CONSTANT(KIND);
	}
};

class DbDerived : public DbBase {
	OV_CLASS(DbDerived, DbBase);

public:
	// Not virtual in C++, so a call that yields 2 shows that the name lookup found this class's
	// binding before the one in DbBase.
	int shadowed() { return 2; }

	enum {
		KIND = 4,
	};

protected:
	static void _bind_methods() {
		ObjectTypeDB::bind_method(_MD("shadowed"), &DbDerived::shadowed);
		BIND_CONSTANT(KIND);
	}
};

class DbObsolete : public Object {
	OV_CLASS(DbObsolete, Object);
};

class TypeDBTest : public ObjectTest {
protected:
	// GoogleTest runs this before each test, so every test finds both classes whichever runs first
	// or alone.
	void SetUp() override {
		ObjectTest::SetUp();
		ObjectTypeDB::register_type<DbBase>();
		ObjectTypeDB::register_type<DbDerived>();
	}
};

} // namespace

TEST_F(TypeDBTest, RegistrationAndChain) {
	EXPECT_TRUE(ObjectTypeDB::type_exists("DbDerived"));
	EXPECT_TRUE(ObjectTypeDB::is_type("DbDerived", "Object"));
	EXPECT_TRUE(ObjectTypeDB::is_type("Unregistered", "Unregistered")); // equality first
	EXPECT_FALSE(ObjectTypeDB::is_type("", ""));
	EXPECT_TRUE(ObjectTypeDB::can_instance("DbDerived"));

	ErrorCapture ec;
	ObjectTypeDB::_add_type2("DbDerived", "DbBase");
	EXPECT_EQ(ec.texts().back(), "Condition ' types.has(name) ' is true.");
	EXPECT_EQ(ObjectTypeDB::type_inherits_from("DbDerived"), StringName("DbBase"));

	// A class whose parent is unknown stays, without inherited members.
	ObjectTypeDB::_add_type2("DbOrphan", "DbMissingParent");
	EXPECT_EQ(ec.texts().back(), "Condition ' !types.has(ti.inherits) ' is true.");
	EXPECT_EQ(ObjectTypeDB::type_inherits_from("DbOrphan"), StringName("DbMissingParent"));
	// The chain is followed by name: the stored parent name matches here, but it has no entry of
	// its own, so the walk ends there and Object is not reached.
	EXPECT_TRUE(ObjectTypeDB::is_type("DbOrphan", "DbMissingParent"));
	EXPECT_FALSE(ObjectTypeDB::is_type("DbOrphan", "Object"));
	EXPECT_EQ(ObjectTypeDB::get_method("DbOrphan", "get_instance_ID"), nullptr);

	List<StringName> inh;
	ObjectTypeDB::get_inheriters_from("DbBase", &inh);
	// The list leaves out the class that was asked about.
	EXPECT_EQ(inh.size(), 1);
	EXPECT_EQ(inh.front()->get(), StringName("DbDerived"));
}

TEST_F(TypeDBTest, ShadowingAndConstants) {
	DbDerived *d = memnew(DbDerived);
	EXPECT_EQ((int)d->call("shadowed"), 2);
	EXPECT_EQ((int)d->call("base_only"), 1);
	bool ok = false;
	EXPECT_EQ(ObjectTypeDB::get_integer_constant("DbDerived", "KIND", &ok), 4);
	EXPECT_TRUE(ok);
	EXPECT_EQ(ObjectTypeDB::get_integer_constant("DbBase", "KIND", &ok), 3);
	// A missing constant gives 0, which could also be a real value, so only the flag tells them
	// apart. It is still true from the calls above, so the lookup has to write it on failure too.
	EXPECT_EQ(ObjectTypeDB::get_integer_constant("DbBase", "NOPE", &ok), 0);
	EXPECT_FALSE(ok);
	// Constants can also be read through an instance, and the nearest class wins: 4 from
	// DbDerived, not 3.
	EXPECT_EQ((int)d->get("KIND"), 4);

	ErrorCapture ec;
	ObjectTypeDB::bind_integer_constant("DbBase", "KIND", 9);
	EXPECT_EQ(ec.texts().back(), "Method/Function Failed.");
	EXPECT_EQ(ObjectTypeDB::get_integer_constant("DbBase", "KIND"), 3);

	// A subclass may not redeclare an ancestor's signal.
	ObjectTypeDB::add_signal("DbDerived", MethodInfo("changed_v"));
	EXPECT_EQ(ec.get().back().detail, "Type DbDerived already has signal: changed_v");
	// Still true after the refusal, because the lookup finds the signal inherited from DbBase.
	EXPECT_TRUE(ObjectTypeDB::has_signal("DbDerived", "changed_v"));
	memdelete(d);
}

TEST_F(TypeDBTest, PropertiesThroughAccessors) {
	DbDerived *d = memnew(DbDerived);
	d->set("v", 5);
	EXPECT_EQ(d->v, 5);
	d->set("slot/2", 8);
	EXPECT_EQ(d->slots[2], 8);
	EXPECT_EQ((int)d->get("slot/2"), 8);

	bool valid = false;
	d->set("readonly", 77, &valid); // accepted silently
	EXPECT_TRUE(valid);
	EXPECT_EQ(d->v, 5);
	EXPECT_EQ((int)d->get("readonly"), 5);
	// Reading a property without a getter reports success but writes nothing. The variable is
	// filled beforehand to make that visible; a true result does not mean a value was delivered.
	Variant untouched = "keep";
	EXPECT_TRUE(ObjectTypeDB::get_property(d, "writeonly", untouched));
	EXPECT_EQ(u8(untouched), "keep");

	StringName cls, setter;
	// Asked about the subclass, it reports the class that declared the property.
	EXPECT_TRUE(ObjectTypeDB::get_setter_and_type_for_property("DbDerived", "v", cls, setter));
	EXPECT_EQ(cls, StringName("DbBase"));
	EXPECT_EQ(setter, StringName("set_v"));
	memdelete(d);
}

TEST_F(TypeDBTest, PropertyRegistrationErrors) {
	ErrorCapture ec;
	// An index of -1 means none, while 0 is a real index that adds an argument. So p2 fails
	// because set_slot takes two arguments and would get one, and p4 because get_v takes none and
	// would get the index. The last row has valid accessors, which leaves the taken name as the
	// only reason to fail.
	struct Case {
		const char *name;
		const char *setter;
		const char *getter;
		int index;
		const char *error;
		const char *detail;
	} cases[] = {
		{ "p1", "no_setter", "", -1, "Condition ' !mb_set ' is true.", "Invalid Setter: DbBase::no_setter for property: p1" },
		{ "p2", "set_slot", "", -1, "Method/Function Failed.", "Invalid Function for Setter: DbBase::set_slot for property: p2" },
		{ "p3", "", "no_getter", -1, "Condition ' !mb_get ' is true.", "Invalid Getter: DbBase::no_getter for property: p3" },
		{ "p4", "", "get_v", 0, "Method/Function Failed.", "Invalid Function for Getter: DbBase::get_v for property: p4" },
		{ "v", "set_v", "get_v", -1, "Method/Function Failed.", "Object already has property: DbBase" },
	};
	for (const Case &c : cases) {
		ec.clear();
		// An empty table entry becomes StringName(), which leaves that accessor out instead of
		// looking it up.
		StringName setter = c.setter[0] ? StringName(c.setter) : StringName();
		StringName getter = c.getter[0] ? StringName(c.getter) : StringName();
		ObjectTypeDB::add_property("DbBase", PropertyInfo(Variant::INT, c.name), setter, getter, c.index);
		// The capture is cleared for each case, so this counts one registration's errors. It has
		// to be an ASSERT, since the next lines read element 0.
		ASSERT_EQ(ec.count(), 1u) << c.name;
		EXPECT_EQ(ec.get()[0].error, c.error);
		EXPECT_EQ(ec.get()[0].detail, c.detail);
	}
}

TEST_F(TypeDBTest, InstancingDisabledAndCompat) {
	ErrorCapture ec;
	Object *o = ObjectTypeDB::instance("DbDerived");
	ASSERT_NE(o, nullptr);
	EXPECT_EQ(u8(o->get_type()), "DbDerived");
	memdelete(o);

	EXPECT_EQ(ObjectTypeDB::instance("NoSuchClass"), nullptr);
	EXPECT_EQ(ec.texts().back(), "Condition ' !ti ' is true. returned: __null");

	ObjectTypeDB::register_type<DbObsolete>();
	ObjectTypeDB::set_type_enabled("DbObsolete", false);
	EXPECT_EQ(ObjectTypeDB::instance("DbObsolete"), nullptr);
	EXPECT_EQ(ec.texts().back(), "Condition ' ti->disabled ' is true. returned: __null");
	EXPECT_FALSE(ObjectTypeDB::is_type_enabled("DbObsolete"));

	// An obsolete name made with another class.
	ObjectTypeDB::add_compatibility_type("DbObsolete", "DbBase");
	// The class is still disabled here, so the object can only come from the compatibility entry,
	// and it reports the replacement's type.
	o = ObjectTypeDB::instance("DbObsolete");
	ASSERT_NE(o, nullptr);
	EXPECT_EQ(u8(o->get_type()), "DbBase");
	memdelete(o);

	// A disabled class hides its own methods from the list, not its parents'.
	List<MethodInfo> ml;
	ObjectTypeDB::get_method_list("DbObsolete", &ml);
	bool has_object_method = false;
	for (List<MethodInfo>::Element *E = ml.front(); E; E = E->next())
		has_object_method |= E->get().name == "get_instance_ID";
	EXPECT_TRUE(has_object_method);
	// The disabled flag is kept in the database, not in this test, so it is put back.
	ObjectTypeDB::set_type_enabled("DbObsolete", true);
}

TEST_F(TypeDBTest, ResourceExtensions) {
	ObjectTypeDB::add_resource_base_extension("res", "DbBase"); // the first owner stays
	List<String> ext;
	ObjectTypeDB::get_extensions_for_type("Resource", &ext);
	ASSERT_EQ(ext.size(), 1);
	EXPECT_EQ(u8(ext.front()->get()), "res");
	// Emptied so that the entry found for Resource cannot be counted in the next result.
	ext.clear();
	ObjectTypeDB::get_extensions_for_type("DbBase", &ext);
	EXPECT_EQ(ext.size(), 0);
}

TEST_F(TypeDBTest, VirtualMethodsAndFlags) {
	ObjectTypeDB::add_virtual_method("DbBase", MethodInfo("_on_thing"));
	List<MethodInfo> vm;
	ObjectTypeDB::get_virtual_methods("DbDerived", &vm);
	bool found = false;
	for (List<MethodInfo>::Element *E = vm.front(); E; E = E->next()) {
		if (E->get().name == "_on_thing") {
			found = true;
			// The method was described by its name alone; adding it as virtual is what sets the
			// overridable bit.
			EXPECT_EQ(E->get().flags, (uint32_t)(METHOD_FLAG_REGULAR | METHOD_FLAG_OVERRIDABLE));
		}
		if (E->get().name == "free") {
			EXPECT_EQ(E->get().flags, (uint32_t)METHOD_FLAG_REGULAR);
		}
	}
	EXPECT_TRUE(found);

	ErrorCapture ec;
	ObjectTypeDB::set_method_flags("DbDerived", "base_only", 3); // only the class itself is searched
	EXPECT_EQ(ec.texts().back(), "Condition ' !check->method_map.has(p_method) ' is true.");
	// DbDerived can call base_only through inheritance, but its flags can be changed only on the
	// class that bound it.
	ObjectTypeDB::set_method_flags("DbBase", "base_only", METHOD_FLAG_REGULAR | METHOD_FLAG_EDIT_ACTION);
	EXPECT_EQ(ObjectTypeDB::get_method("DbBase", "base_only")->get_hint_flags(), 3u);
}
