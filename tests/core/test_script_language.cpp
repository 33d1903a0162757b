// The script language registry and the base behaviour of the interfaces.

#include "core/script_language.h"
#include "tests/support/object_test_support.h"
#include "tests/support/string_test_util.h"
#include "tests/support/test_script_language.h"

namespace {

class ScriptServerTest : public ObjectTest {
protected:
	void TearDown() override {
		ScriptServer::_reset_for_tests();
		ObjectTest::TearDown();
	}
};

} // namespace

TEST_F(ScriptServerTest, AtMostFourLanguages) {
	ScriptServer::_reset_for_tests();
	TestScriptLanguage langs[5];
	ErrorCapture ec;
	for (TestScriptLanguage &l : langs)
		ScriptServer::register_language(&l);
	EXPECT_EQ(ScriptServer::get_language_count(), 4);
	ASSERT_EQ(ec.count(), 1u);
	EXPECT_EQ(ec.texts()[0], "Condition ' _language_count >= MAX_LANGUAGES ' is true.");
	EXPECT_EQ(ScriptServer::get_language(3), &langs[3]);
	EXPECT_EQ(ScriptServer::get_language(-1), nullptr);
	EXPECT_EQ(ScriptServer::get_language(4), nullptr);
	EXPECT_EQ(ec.texts().back(), "Index p_idx out of size (_language_count).");
	ScriptServer::init_languages();
	EXPECT_EQ(langs[0].init_count, 1);
	EXPECT_EQ(langs[4].init_count, 0);
}

TEST_F(ScriptServerTest, BaseBehaviour) {
	TestScriptLanguage lang;
	List<String> options;
	String hint = "unchanged";
	EXPECT_EQ(lang.ScriptLanguage::complete_code("", "", nullptr, &options, hint), ERR_UNAVAILABLE);
	EXPECT_EQ(options.size(), 0);
	EXPECT_EQ(hint, "unchanged");
	EXPECT_EQ(lang.debug_get_current_stack_info().size(), 0);

	// The five-argument call counts up to the first Nil.
	Ref<TestScript> s = memnew(TestScript);
	int seen = -1;
	s->add_method("m", [&](TestScriptInstance *, const Variant **, int p_argcount, Variant::CallError &) {
		seen = p_argcount;
		return Variant();
	});
	Object *o = memnew(Object);
	o->set_script(s.get_ref_ptr());
	o->get_script_instance()->call("m", 1, Variant(), 3, 4);
	EXPECT_EQ(seen, 1);
	memdelete(o);
}

//////////////////////////////////////////////////////////////////////////////
// PlaceHolderScriptInstance

namespace {

PropertyInfo prop(Variant::Type p_type, const char *p_name) {
	return PropertyInfo(p_type, p_name);
}

std::vector<std::string> property_names(const ScriptInstance &p_instance) {
	List<PropertyInfo> list;
	p_instance.get_property_list(&list);
	std::vector<std::string> names;
	for (const List<PropertyInfo>::Element *E = list.front(); E; E = E->next())
		names.push_back(u8(E->get().name));
	return names;
}

} // namespace

TEST_F(ScriptServerTest, PlaceholderUpdateKeepsTypedValues) {
	PlaceHolderScriptInstance pi(nullptr, Ref<Script>(), nullptr);

	List<PropertyInfo> first;
	first.push_back(prop(Variant::INT, "kept"));
	first.push_back(prop(Variant::STRING, "old_type"));
	first.push_back(prop(Variant::INT, "dropped"));
	first.push_back(prop(Variant::INT, "retyped"));
	Map<StringName, Variant> first_values;
	first_values["kept"] = 1;
	first_values["old_type"] = "x";
	first_values["dropped"] = 3;
	first_values["retyped"] = 4;
	pi.update(first, first_values);
	ASSERT_TRUE(pi.set("kept", 10)); // edited since

	List<PropertyInfo> second;
	second.push_back(prop(Variant::INT, "kept"));
	second.push_back(prop(Variant::INT, "old_type"));
	second.push_back(prop(Variant::REAL, "retyped"));
	second.push_back(prop(Variant::INT, "missing"));
	second.push_back(prop(Variant::INT, "added"));
	Map<StringName, Variant> second_values;
	second_values["kept"] = 2;
	second_values["retyped"] = 2.5;
	second_values["added"] = 7;
	second_values["undescribed"] = 8;
	pi.update(second, second_values);

	struct Case {
		const char *name;
		bool has_value;
		Variant value;
	};
	const Case cases[] = {
		{ "kept", true, 10 }, // stored value of the right type wins over the given one
		{ "old_type", true, "x" }, // wrong type, but nothing given: stays as it was
		{ "retyped", true, 2.5 }, // wrong type and a value given: replaced
		{ "missing", false, Variant() }, // described, never valued
		{ "added", true, 7 },
		{ "dropped", false, Variant() }, // no longer described: gone
		{ "undescribed", false, Variant() }, // given but not described: never stored
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		Variant got = "untouched";
		EXPECT_EQ(pi.get(c.name, got), c.has_value);
		if (c.has_value) {
			EXPECT_EQ(got.get_type(), c.value.get_type());
			EXPECT_EQ(got, c.value);
		} else {
			EXPECT_EQ(got, Variant("untouched"));
		}
	}
	EXPECT_EQ(property_names(pi), (std::vector<std::string>{ "kept", "old_type", "retyped", "missing", "added" }));

	// A described name without a value is not gained through set.
	EXPECT_FALSE(pi.set("missing", 1));
	Variant got;
	EXPECT_FALSE(pi.get("missing", got));
	EXPECT_FALSE(pi.set("nowhere", 1));
}

TEST_F(ScriptServerTest, PlaceholderPropertyListCopiesDescriptions) {
	PlaceHolderScriptInstance pi(nullptr, Ref<Script>(), nullptr);
	List<PropertyInfo> props;
	props.push_back(PropertyInfo(Variant::INT, "speed", PROPERTY_HINT_RANGE, "0,10", PROPERTY_USAGE_STORAGE));
	pi.update(props, Map<StringName, Variant>());
	List<PropertyInfo> out;
	out.push_back(prop(Variant::BOOL, "before")); // appended to, not replaced
	pi.get_property_list(&out);
	ASSERT_EQ(out.size(), 2);
	const PropertyInfo &p = out.back()->get();
	EXPECT_EQ(p.type, Variant::INT);
	EXPECT_EQ(p.name, "speed");
	EXPECT_EQ(p.hint, PROPERTY_HINT_RANGE);
	EXPECT_EQ(p.hint_string, "0,10");
	EXPECT_EQ(p.usage, (uint32_t)PROPERTY_USAGE_STORAGE);
}

TEST_F(ScriptServerTest, PlaceholderRefusesEveryCall) {
	TestScriptLanguage lang;
	PlaceHolderScriptInstance pi(&lang, Ref<Script>(), nullptr);
	ErrorCapture ec;
	for (const char *name : { "_ready", "get" }) {
		SCOPED_TRACE(name);
		EXPECT_FALSE(pi.has_method(name));
		Variant::CallError ce;
		Variant arg = 1;
		const Variant *args[1] = { &arg };
		EXPECT_EQ(pi.call(name, args, 1, ce).get_type(), Variant::NIL);
		EXPECT_EQ(ce.error, Variant::CallError::CALL_INVALID_METHOD);
		EXPECT_EQ(pi.call(name, 1, 2).get_type(), Variant::NIL);
		pi.call_multilevel(name, 1);
	}
	List<MethodInfo> methods;
	pi.get_method_list(&methods);
	EXPECT_EQ(methods.size(), 0);
	EXPECT_EQ(pi.get_language(), &lang);
	EXPECT_EQ(ec.count(), 0u);
}

// Attached to an object, the placeholder answers the object's property
// reads and writes; on deletion it tells the script, then lets it go.
TEST_F(ScriptServerTest, PlaceholderOnObjectAndErasure) {
	TestScriptLanguage lang;
	Ref<TestScript> s = memnew(TestScript);
	s->language = &lang;
	s->placeholder = true;
	s->add_member("hp", 10);
	Object *o = memnew(Object);
	o->set_script(s.get_ref_ptr());
	ScriptInstance *si = o->get_script_instance();
	ASSERT_NE(si, nullptr);
	EXPECT_EQ(o->get("hp"), Variant(10));
	o->set("hp", 3);
	EXPECT_EQ(o->get("hp"), Variant(3));
	EXPECT_EQ(si->get_script(), Ref<Script>(s));
	EXPECT_EQ(si->get_language(), &lang);
	PlaceHolderScriptInstance *pi = static_cast<PlaceHolderScriptInstance *>(si);
	EXPECT_EQ(pi->get_owner(), o);
	int refs = s->reference_get_count();
	memdelete(o);
	ASSERT_EQ(s->erased_placeholders.size(), 1u);
	EXPECT_EQ(s->erased_placeholders[0], pi);
	EXPECT_LT(s->reference_get_count(), refs);
}

//////////////////////////////////////////////////////////////////////////////
// ScriptDebugger base

namespace {

struct NullDebugger : ScriptDebugger {
	int debug_calls = 0;
	void debug(ScriptLanguage *p_language, bool p_can_continue) override { debug_calls++; }
	void send_message(const String &p_message, const Array &p_args) override {}
};

} // namespace

TEST_F(ScriptServerTest, DebuggerDefaults) {
	NullDebugger d;
	EXPECT_EQ(d.get_lines_left(), -1);
	EXPECT_EQ(d.get_depth(), -1);
	EXPECT_EQ(d.get_break_language(), nullptr);
	EXPECT_FALSE(d.is_remote());
	EXPECT_EQ(d.breakpoint_find_source("res://a.ovs"), "res://a.ovs");
}

TEST_F(ScriptServerTest, BreakpointStore) {
	NullDebugger d;
	// Twice in, once out: gone, and the line with it.
	d.insert_breakpoint(5, "player");
	d.insert_breakpoint(5, "player");
	EXPECT_TRUE(d.is_breakpoint(5, "player"));
	d.remove_breakpoint(5, "player");
	EXPECT_FALSE(d.is_breakpoint(5, "player"));
	EXPECT_FALSE(d.is_breakpoint_line(5));

	// Two sources on a line: removing one keeps the line for the other.
	d.insert_breakpoint(7, "player");
	d.insert_breakpoint(7, "enemy");
	d.remove_breakpoint(7, "player");
	EXPECT_TRUE(d.is_breakpoint_line(7));
	EXPECT_TRUE(d.is_breakpoint(7, "enemy"));
	EXPECT_FALSE(d.is_breakpoint(7, "player"));
	EXPECT_FALSE(d.is_breakpoint(8, "enemy"));

	// Names compare exactly; absent lines and sources are ignored.
	EXPECT_FALSE(d.is_breakpoint(7, "Enemy"));
	d.remove_breakpoint(99, "enemy");
	d.remove_breakpoint(7, "nobody");
	EXPECT_TRUE(d.is_breakpoint(7, "enemy"));

	d.insert_breakpoint(-3, "x");
	EXPECT_TRUE(d.is_breakpoint(-3, "x"));
	d.clear_breakpoints();
	EXPECT_FALSE(d.is_breakpoint_line(7));
	EXPECT_FALSE(d.is_breakpoint_line(-3));
}

TEST_F(ScriptServerTest, DebuggerSingletonIsTheNewest) {
	EXPECT_EQ(ScriptDebugger::get_singleton(), nullptr);
	NullDebugger *first = new NullDebugger;
	EXPECT_EQ(ScriptDebugger::get_singleton(), first);
	NullDebugger *second = new NullDebugger;
	EXPECT_EQ(ScriptDebugger::get_singleton(), second);
	delete second;
	EXPECT_EQ(ScriptDebugger::get_singleton(), nullptr); // even though first exists
	delete first;
	EXPECT_EQ(ScriptDebugger::get_singleton(), nullptr);
}

// The break language follows the newest script, only while a debugger runs.
TEST_F(ScriptServerTest, NewScriptSetsBreakLanguage) {
	TestScriptLanguage a, b;
	Ref<Script> without = Ref<Script>(a.create_script());
	{
		NullDebugger d;
		Ref<Script> sa = Ref<Script>(a.create_script());
		EXPECT_EQ(d.get_break_language(), &a);
		Ref<Script> sb = Ref<Script>(b.create_script());
		EXPECT_EQ(d.get_break_language(), &b);
	}
	NullDebugger later;
	EXPECT_EQ(later.get_break_language(), nullptr);
}
