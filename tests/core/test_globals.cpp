// The project settings store: order numbers, persisting marks, platform
// overrides, listing, defaults, singletons and _GLOBAL_DEF.

#include "core/globals.h"
#include "core/os/input_event.h"
#include "core/os/keyboard.h"
#include "core/os/os.h"
#include "tests/support/object_test_support.h"
#include "tests/support/string_test_util.h"

#include <string>
#include <vector>

namespace {

// Gives each test its own newly built settings store, so every test starts from the same fifteen
// defaults. The store is made after the base fixture is set up and freed before that one is torn
// down. Tests write through set and then check what get, the order number, the persisting mark and
// the property list say about it. The platform's name goes into keys that override a plain setting
// on the running system.
class GlobalsTest : public ObjectTest {
protected:
	Globals *g = nullptr;
	String os_name;

	void SetUp() override {
		ObjectTest::SetUp();
		g = memnew(Globals);
		os_name = OS::get_singleton()->get_name();
	}
	void TearDown() override {
		memdelete(g);
		ObjectTest::TearDown();
	}

	struct Listed {
		std::string name;
		int usage;
	};
	std::vector<Listed> listing() {
		List<PropertyInfo> list;
		g->get_property_list(&list);
		std::vector<Listed> out;
		for (List<PropertyInfo>::Element *E = list.front(); E; E = E->next()) {
			// Headings, such as the "Globals" entry that opens the raw list, are dropped here, so
			// index i of the result is the i-th setting.
			if (E->get().usage & PROPERTY_USAGE_SECTION) {
				continue;
			}
			out.push_back({ u8(E->get().name), (int)E->get().usage });
		}
		return out;
	}
};

TEST_F(GlobalsTest, DefaultsInOrder) {
	const char *names[] = { "application/name", "application/main_scene", "application/disable_stdout",
		"application/use_shared_user_dir", "input/ui_accept", "input/ui_select", "input/ui_cancel",
		"input/ui_focus_next", "input/ui_focus_prev", "input/ui_left", "input/ui_right", "input/ui_up",
		"input/ui_down", "input/ui_page_up", "input/ui_page_down" };
	std::vector<Listed> l = listing();
	ASSERT_EQ(l.size(), 15u);
	for (int i = 0; i < 15; i++) {
		EXPECT_EQ(l[i].name, names[i]);
		EXPECT_EQ(g->get_order(names[i]), i);
		EXPECT_FALSE(g->is_persisting(names[i]));
	}
	EXPECT_EQ(l[0].usage, 19);
	EXPECT_EQ(l[4].usage, 17);

	Array accept = g->get("input/ui_accept");
	ASSERT_EQ(accept.size(), 4);
	InputEvent ev = accept[1];
	EXPECT_EQ(ev.type, InputEvent::KEY);
	EXPECT_EQ(ev.key.scancode, (uint32_t)KEY_ENTER);
	ev = accept[3];
	EXPECT_EQ(ev.type, InputEvent::JOYSTICK_BUTTON);
	EXPECT_EQ(ev.joy_button.button_index, 0);
	Array prev = g->get("input/ui_focus_prev");
	ev = prev[0];
	EXPECT_EQ(ev.key.scancode, (uint32_t)KEY_TAB);
	EXPECT_TRUE(ev.key.mod.shift);
	EXPECT_EQ((bool)g->get("application/use_shared_user_dir"), true);
}

TEST_F(GlobalsTest, WritesKeepOrderAndMarkNilRemoves) {
	g->set("a/x", 1);
	int order = g->get_order("a/x");
	// The defaults take orders 0 to 14, so the first new setting gets 15.
	EXPECT_EQ(order, 15);
	g->set_persisting("a/x", true);
	// Overwriting keeps the order and the mark even when the type changes, here from a number to a
	// string.
	g->set("a/x", "two");
	EXPECT_EQ(g->get_order("a/x"), order);
	EXPECT_TRUE(g->is_persisting("a/x"));
	EXPECT_EQ(u8(g->get("a/x")), "two");

	g->set("a/x", Variant());
	EXPECT_FALSE(g->has("a/x"));
	g->set("a/x", 3);
	// The nil write removed the whole entry, so the same name comes back as a new setting: order
	// 16 instead of 15, and no mark.
	EXPECT_EQ(g->get_order("a/x"), order + 1);
	EXPECT_FALSE(g->is_persisting("a/x"));

	g->clear("a/x");
	EXPECT_FALSE(g->has("a/x"));
}

TEST_F(GlobalsTest, MissingSettingsReport) {
	ErrorCapture errors;
	EXPECT_EQ(g->get_order("no/such"), -1);
	EXPECT_FALSE(g->is_persisting("no/such"));
	g->set_persisting("no/such", true);
	g->set_order("no/such", 3);
	g->clear("no/such");
	g->set_custom_property_info("no/such", PropertyInfo());
	EXPECT_FALSE(g->has("no/such"));
	EXPECT_EQ(errors.texts(), (std::vector<std::string>{
									  "Condition ' !props.has(p_name) ' is true. returned: -1",
									  "Condition ' !props.has(p_name) ' is true. returned: false",
									  "Condition ' !props.has(p_name) ' is true.",
									  "Condition ' !props.has(p_name) ' is true.",
									  "Condition ' !props.has(p_name) ' is true.",
									  "Condition ' !props.has(p_prop) ' is true.",
							  }));
	bool valid = true;
	Variant v = g->get("no/such", &valid);
	EXPECT_FALSE(valid);
	// Reading a missing setting is not an error: it only clears the valid flag, so the count stays
	// at the six reports above.
	EXPECT_EQ(errors.count(), 6u);
}

TEST_F(GlobalsTest, GlobalDefReadsOrDefines) {
	EXPECT_EQ((int)_GLOBAL_DEF("t/def", 5), 5);
	EXPECT_TRUE(g->has("t/def"));
	EXPECT_FALSE(g->is_persisting("t/def"));
	int order = g->get_order("t/def");
	g->set("t/def", "text");
	// The stored value wins over the default whatever its type: the result is the string "text",
	// not 7.
	Variant v = GLOBAL_DEF("t/def", 7);
	EXPECT_EQ(v.get_type(), Variant::STRING);
	EXPECT_EQ(g->get_order("t/def"), order);
}

TEST_F(GlobalsTest, PlatformOverride) {
	String q = "display." + os_name + "/width";
	g->set("display/width", 640);
	g->set(q, 800);
	EXPECT_EQ((int)g->get("display/width"), 800);
	// Once overridden, the plain key ignores plain writes: 1024 is written and 800 is still read.
	g->set("display/width", 1024);
	EXPECT_EQ((int)g->get("display/width"), 800);
	g->set(q, 900); // the qualified key reaches the plain one only through itself
	EXPECT_EQ((int)g->get(q), 900);
	EXPECT_EQ((int)g->get("display/width"), 800);

	// Read in file order: the qualified key wins whichever comes first.
	g->set("display.Other." + os_name + "/height", 300);
	// The key above names two platforms, and a match on the second is enough to set display/height
	// to 300, which this plain write does not replace.
	g->set("display/height", 200);
	EXPECT_EQ((int)g->get("display/height"), 300);

	// With nothing before the dot, cutting out the platform name leaves "/w" as the plain key.
	g->set("." + os_name + "/w", 1);
	EXPECT_TRUE(g->has("/w"));
	g->set("a/b." + os_name, 1); // dot after the slash: a plain key
	EXPECT_FALSE(g->has("a/b"));
	g->set("x.NotThisOS/y", 1);
	EXPECT_FALSE(g->has("x/y"));

	// A nil write of the qualified key removes the plain one for good.
	g->set("q." + os_name + "/k", 1);
	g->set("q." + os_name + "/k", Variant());
	EXPECT_FALSE(g->has("q/k"));

	g->set_disable_platform_override(true);
	// With overrides disabled, a matching qualified key creates no plain one.
	g->set("video." + os_name + "/depth", 24);
	EXPECT_FALSE(g->has("video/depth"));
}

TEST_F(GlobalsTest, ListingOrderUsageAndHints) {
	g->set("z/first", 1);
	g->set("a/second", 2);
	g->set_order("z/first", 100);
	// Both settings now share order 100, and the tie is settled by name: a/second is listed before
	// z/first although it was created later.
	g->set_order("a/second", 100);
	g->set_persisting("a/second", true);
	g->set_persisting("input/ui_accept", true);
	g->set("application/main_scene", "res://main.scn");
	g->set_persisting("application/name", true);

	std::vector<Listed> l = listing();
	ASSERT_GE(l.size(), 2u);
	EXPECT_EQ(l[l.size() - 2].name, "a/second");
	// A persisting mark adds 32 to the usage, so 19 becomes 51 here and 17 becomes 49 for the
	// input action below.
	EXPECT_EQ(l[l.size() - 2].usage, 19 + 32);
	EXPECT_EQ(l.back().name, "z/first");
	EXPECT_EQ(l[4].usage, 17 + 32);
	EXPECT_EQ(l[0].usage, 19 + 32);

	List<PropertyInfo> list;
	g->get_property_list(&list);
	EXPECT_EQ(u8(list.front()->get().name), "Globals");
	bool seen = false;
	for (List<PropertyInfo>::Element *E = list.front(); E; E = E->next()) {
		if (E->get().name == "application/main_scene") {
			seen = true;
			// The hint came with the default; writing a new value leaves it and the usage in
			// place.
			EXPECT_EQ(E->get().hint, PROPERTY_HINT_FILE);
			EXPECT_EQ(u8(E->get().hint_string), "scn,res,xscn,xml");
			EXPECT_EQ(E->get().usage, 19u);
		}
	}
	EXPECT_TRUE(seen);
}

TEST_F(GlobalsTest, ObjectModelNamesCreateNoSetting) {
	// The same set call also serves names that belong to the object itself, and those must not
	// turn into settings.
	g->set("__meta__", Dictionary());
	EXPECT_FALSE(g->has("__meta__"));
}

TEST_F(GlobalsTest, RegisterGlobalDefaultsKeepsFileValues) {
	g->set("display.Android/driver", "GLES1");
	g->register_global_defaults();
	EXPECT_EQ(u8(g->get("display.Android/driver")), "GLES1");
	EXPECT_EQ(u8(g->get("display.iOS/driver")), "GLES2");
	EXPECT_FALSE((bool)g->get("rasterizer.iOS/fp16_framebuffer"));
	// Holds because the tests run on neither Android nor iOS, so no qualified driver key applies.
	EXPECT_FALSE(g->has("display/driver"));
}

TEST_F(GlobalsTest, Singletons) {
	Object a, b;
	g->add_singleton(Globals::Singleton("S", &a));
	g->add_singleton(Globals::Singleton("S", &b));
	g->add_singleton(Globals::Singleton("T", &b));
	// Names need not be unique: a lookup returns the first one registered, while the full list
	// below keeps all three entries in the order they were added.
	EXPECT_EQ(g->get_singleton_object("S"), &a);
	EXPECT_TRUE(g->has_singleton("T"));
	EXPECT_FALSE(g->has_singleton("U"));
	EXPECT_EQ(g->get_singleton_object("U"), nullptr);
	List<Globals::Singleton> all;
	g->get_singletons(&all);
	ASSERT_EQ(all.size(), 3);
	EXPECT_EQ(all.back()->get().ptr, &b);
}

} // namespace
