// Theme: the five tables with their fallbacks and signals, the item
// properties, copying the default theme, and the ".theme" text loader with
// its exact "path:N: message" errors.

#include "core/io/resource_loader.h"
#include "drivers/png/resource_saver_png.h"
#include "scene/io/resource_format_image.h"
#include "scene/resources/theme.h"
#include "tests/scene/resources/scene_resource_test_util.h"
#include "tests/scene/resources/resource_fixture.h"
#include "tests/support/temp_dir.h"

#include <fstream>

namespace {

// Gives each test an empty theme and one icon, style box and font to put into it. The theme
// defaults are static and would leak into the next test, so TearDown resets all four of them.
class ThemeTest : public RenderResourceTest {
protected:
	Ref<Theme> theme;
	Ref<ImageTexture> icon;
	Ref<StyleBox> style;
	Ref<Font> font;

	void SetUp() override {
		RenderResourceTest::SetUp();
		// The type registry outlasts a single test, so the counter class is registered by the
		// first test that needs it and found by the later ones.
		if (!ObjectTypeDB::type_exists("ChangeCounter"))
			ObjectTypeDB::register_type<ChangeCounter>();
		theme.instance();
		icon.instance();
		style = Ref<StyleBox>(memnew(StyleBoxEmpty));
		font.instance();
	}
	// Static defaults go first, then the members, then the base. The resources are thus released
	// while the fixture they were created under still stands.
	void TearDown() override {
		Theme::set_default(Ref<Theme>());
		Theme::set_default_icon(Ref<Texture>());
		Theme::set_default_style(Ref<StyleBox>());
		Theme::set_default_font(Ref<Font>());
		theme = Ref<Theme>();
		icon = Ref<ImageTexture>();
		style = Ref<StyleBox>();
		font = Ref<Font>();
		RenderResourceTest::TearDown();
	}
	// Sets an item through its property path and tells whether the theme handled the name. The
	// flag starts as false, so true can only come from set(). Handled does not mean stored: a
	// value refused by the setter still counts as handled.
	bool set_item(const char *p_name, const Variant &p_value) {
		bool valid = false;
		theme->set(p_name, p_value, &valid);
		return valid;
	}
	// The reading side of set_item. The value is handed out even when the name was not handled, so
	// callers look at the result first.
	bool get_item(const char *p_name, Variant &r_value) {
		bool valid = false;
		r_value = theme->get(p_name, &valid);
		return valid;
	}
	// Turns a name list into plain strings in list order, so that it can be compared with a
	// literal and printed when a test fails.
	static std::vector<std::string> names(const List<StringName> &p_list) {
		std::vector<std::string> r;
		for (const List<StringName>::Element *e = p_list.front(); e; e = e->next())
			r.push_back(String(e->get()).utf8().get_data());
		return r;
	}
};

TEST_F(ThemeTest, MissesAnswerTheFallbacksWithoutReporting) {
	// Separate objects from the fixture's icon and font, so that the checks can tell a
	// process-wide default from something set on the theme.
	Ref<ImageTexture> default_icon = memnew(ImageTexture);
	Ref<Font> default_font = memnew(Font);
	Theme::set_default_icon(default_icon);
	Theme::set_default_style(style);
	Theme::set_default_font(default_font);
	ErrorCapture errors;
	EXPECT_EQ(theme->get_icon("x", "Button"), Ref<Texture>(default_icon));
	EXPECT_EQ(theme->get_stylebox("x", "Button"), style);
	EXPECT_EQ(theme->get_font("x", "Button"), default_font);
	EXPECT_EQ(theme->get_color("x", "Button"), Color(0, 0, 0, 1));
	EXPECT_EQ(theme->get_constant("x", "Button"), 0);
	// The getters answered with defaults, but the has_ methods must still say that nothing is
	// stored.
	EXPECT_FALSE(theme->has_icon("x", "Button") || theme->has_stylebox("x", "Button") || theme->has_font("x", "Button") || theme->has_color("x", "Button") || theme->has_constant("x", "Button"));
	List<StringName> types;
	// Guards against a lookup that creates an entry for the type it asks about: after ten lookups
	// "Button" must not appear.
	theme->get_type_list(&types);
	EXPECT_TRUE(types.empty());
	// The theme's own default font comes before the process-wide one.
	theme->set_default_theme_font(font);
	EXPECT_EQ(theme->get_font("x", "Button"), font);
	// A null font is allowed here and means "none": lookups go back to the process-wide default.
	theme->set_default_theme_font(Ref<Font>());
	EXPECT_EQ(theme->get_font("x", "Button"), default_font);
	// Names are not interchangeable.
	theme->set_icon("a", "B", icon);
	// The item is "a" of type "B"; asking for "B" of type "a" must miss and give the default.
	EXPECT_EQ(theme->get_icon("B", "a"), Ref<Texture>(default_icon));
	EXPECT_EQ(errors.count(), 0u);
}

TEST_F(ThemeTest, LookupsAllocateNothing) {
	theme->set_color("c", "T", Color(1, 0, 0));
	theme->set_stylebox("s", "T", style);
	Theme::set_default_style(style);
	// Built before the recording starts, because making a StringName from text may allocate and
	// would be blamed on the lookups.
	const StringName c = "c", s = "s", t = "T", missing = "missing", other = "Other";
	TestMemoryPool::get()->begin_recording();
	EXPECT_EQ(theme->get_color(c, t), Color(1, 0, 0));
	EXPECT_EQ(theme->get_color(missing, t), Color(0, 0, 0, 1));
	EXPECT_EQ(theme->get_color(c, other), Color(0, 0, 0, 1));
	EXPECT_EQ(theme->get_stylebox(s, t), style);
	// Misses on both name and type and so takes the default style, which is the same object as the
	// stored one. The fallback route is thereby measured too.
	EXPECT_EQ(theme->get_stylebox(missing, other), style);
	EXPECT_TRUE(theme->has_color(c, t));
	// The recording returns the sizes of the allocations made since it began, so an empty list
	// means there were none.
	EXPECT_EQ(TestMemoryPool::get()->end_recording(), std::vector<size_t>{});
}

TEST_F(ThemeTest, SettersRefuseNullsAndStyleBoxesAlwaysSignal) {
	ChangeCounter changed(theme.ptr());
	struct Step {
		std::function<void()> act;
		// A running total, not the signals of this step alone: two rows with the same number mean
		// that the second step was silent.
		int signals; // after the step, in all
	};
	const Step steps[] = {
		{ [&] { theme->set_icon("i", "T", icon); }, 1 },
		{ [&] { theme->set_icon("i", "T", icon); }, 1 }, // overwritten: silent
		{ [&] { theme->set_font("f", "T", font); }, 2 },
		{ [&] { theme->set_font("f", "T", font); }, 2 },
		{ [&] { theme->set_color("c", "T", Color(1, 0, 0)); }, 3 },
		{ [&] { theme->set_color("c", "T", Color(0, 1, 0)); }, 3 },
		{ [&] { theme->set_constant("k", "T", 1); }, 4 },
		{ [&] { theme->set_constant("k", "T", 2); }, 4 },
		{ [&] { theme->set_stylebox("s", "T", style); }, 5 },
		{ [&] { theme->set_stylebox("s", "T", style); }, 6 }, // style boxes always
		{ [&] { theme->clear_constant("k", "T"); }, 7 },
	};
	// The steps build on each other. A repeated row overwrites what the row before it stored, so
	// their order cannot be changed freely.
	for (const Step &s : steps) {
		s.act();
		EXPECT_EQ(changed.count, s.signals);
	}
	// The overwrite that sent no signal must still have stored its value.
	EXPECT_EQ(theme->get_color("c", "T"), Color(0, 1, 0));

	ErrorCapture errors;
	theme->set_icon("i", "T", Ref<Texture>());
	theme->set_stylebox("s", "T", Ref<StyleBox>());
	theme->set_font("f", "T", Ref<Font>());
	// Clearing has two ways to miss: an unknown type, and a known type without that name. The type
	// has to be tested first, because the second test looks inside that type's table.
	theme->clear_color("c", "Other");
	theme->clear_color("missing", "T");
	const char *expected[] = {
		"Condition ' p_icon.is_null() ' is true.",
		"Condition ' p_style.is_null() ' is true.",
		"Condition ' p_font.is_null() ' is true.",
		"Condition ' !color_map.has(p_type) ' is true.",
		"Condition ' !color_map[p_type].has(p_name) ' is true.",
	};
	ASSERT_EQ(errors.count(), 5u);
	for (int i = 0; i < 5; i++)
		EXPECT_EQ(errors.get()[i].error, expected[i]);
	EXPECT_EQ(errors.get()[3].function, "clear_color");
	EXPECT_EQ(theme->get_icon("i", "T"), Ref<Texture>(icon));
	// The total is still 7, so none of the five refused calls sent a signal.
	EXPECT_EQ(changed.count, 7);
}

TEST_F(ThemeTest, ClearedTypesStayListedOnceInNameOrder) {
	theme->set_icon("i", "Zeta", icon);
	// "Alpha" gets entries in two different tables, to check that the merged type list names it
	// once.
	theme->set_color("c", "Alpha", Color());
	theme->set_constant("k", "Alpha", 3);
	theme->set_font("f", "Mid", font);
	// Removes the only icon of "Zeta". The type itself stays known with an empty icon list and
	// therefore remains in the type list below.
	theme->clear_icon("i", "Zeta");
	EXPECT_FALSE(theme->has_icon("i", "Zeta"));
	List<StringName> icons;
	theme->get_icon_list("Zeta", &icons);
	EXPECT_TRUE(icons.empty());
	List<StringName> types;
	theme->get_type_list(&types);
	EXPECT_EQ(names(types), (std::vector<std::string>{ "Alpha", "Mid", "Zeta" }));
	// The bound form of get_type_list takes an argument but does not use it, so any text gives the
	// same answer.
	EXPECT_EQ(theme->call("get_type_list", "ignored"), theme->call("get_type_list", ""));
	// "Alpha" has a color and a constant but no icon. The bound method returns an empty array for
	// it and not an error.
	const StringArray none = theme->call("get_icon_list", "Alpha");
	EXPECT_EQ(none.size(), 0);
}

TEST_F(ThemeTest, ItemsAreSortedPropertiesThatRoundTrip) {
	ErrorCapture errors;
	// An item property is named type/table/item, and the middle part picks one of the five tables.
	EXPECT_TRUE(set_item("Button/colors/font_color", Color(1, 0, 0)));
	EXPECT_TRUE(theme->has_color("font_color", "Button"));
	// The table name must match exactly: "color" is not "colors". The next name has no slashes at
	// all. Both are reported as not handled, and neither raises an error.
	EXPECT_FALSE(set_item("Button/color/font_color", Color(1, 0, 0)));
	EXPECT_FALSE(set_item("font_color", Color(1, 0, 0)));
	EXPECT_TRUE(set_item("Button/icons/x", 3)); // refused inside, still handled
	ASSERT_EQ(errors.count(), 1u);
	EXPECT_EQ(errors.get()[0].error, "Condition ' p_icon.is_null() ' is true.");
	EXPECT_TRUE(set_item("Button/constants/gap", 4));
	EXPECT_TRUE(set_item("Button/fonts/font", font));
	EXPECT_TRUE(set_item("Button/icons/icon", icon));
	EXPECT_TRUE(set_item("Button/styles/normal", style));
	// Parts after the third are ignored, so this stores "a" and not "a/b".
	EXPECT_TRUE(set_item("Button/icons/a/b", icon)); // the icon "a"
	EXPECT_TRUE(theme->has_icon("a", "Button"));

	Variant v;
	EXPECT_TRUE(get_item("Button/colors/font_color", v));
	EXPECT_EQ(v, Variant(Color(1, 0, 0)));
	// Reading a missing item counts as handled and gives the same fallback as the getter, here 0.
	EXPECT_TRUE(get_item("Button/constants/missing", v));
	EXPECT_EQ(v, Variant(0));
	Theme::set_default_icon(icon);
	EXPECT_TRUE(get_item("Button/icons/missing", v));
	EXPECT_EQ(Ref<Texture>(v), Ref<Texture>(icon));

	List<PropertyInfo> props;
	theme->get_property_list(&props);
	std::vector<std::string> listed;
	bool after_default_font = false;
	for (const List<PropertyInfo>::Element *e = props.front(); e; e = e->next()) {
		// Item names are collected only once "default_font" has been passed, so the comparison
		// also requires the items to follow that property.
		if (after_default_font && e->get().name.begins_with("Button/"))
			listed.push_back(e->get().name.utf8().get_data());
		if (e->get().name == "default_font")
			after_default_font = true;
	}
	// Sorted by table and then by item. "Button/icons/x" was refused and the "missing" names were
	// only read, so none of them may appear.
	EXPECT_EQ(listed, (std::vector<std::string>{ "Button/colors/font_color", "Button/constants/gap", "Button/fonts/font", "Button/icons/a", "Button/icons/icon", "Button/styles/normal" }));
}

TEST_F(ThemeTest, CopyingTheDefaultThemeSharesResourcesNotTables) {
	Ref<Theme> def = memnew(Theme);
	def->set_stylebox("normal", "Button", style);
	def->set_color("c", "Button", Color(1, 0, 0));
	// Without a default theme nothing changes.
	theme->set_constant("own", "X", 1);
	// Called while no default theme is set: the theme's own tables must survive.
	theme->copy_default_theme();
	EXPECT_TRUE(theme->has_constant("own", "X"));

	Theme::set_default(def);
	theme->set_default_theme_font(font);
	ChangeCounter changed(theme.ptr());
	// One signal for the whole copy, however many items it brings. The tables are replaced and not
	// merged, which is why "own" is gone afterwards.
	theme->copy_default_theme();
	EXPECT_EQ(changed.count, 1);
	EXPECT_FALSE(theme->has_constant("own", "X"));
	EXPECT_EQ(theme->get_stylebox("normal", "Button"), style);
	// The theme's own default font is not part of the tables and outlives the copy.
	EXPECT_EQ(theme->get_default_theme_font(), font);
	// Removing an item from the copy must not reach the default theme: the style box object is
	// shared, the tables are not.
	theme->clear_color("c", "Button");
	EXPECT_TRUE(def->has_color("c", "Button"));
	// On the default theme itself: the tables stay, the signal goes out.
	ChangeCounter def_changed(def.ptr());
	// Source and target are the same here. A copy that emptied its tables before reading would
	// lose everything.
	def->copy_default_theme();
	EXPECT_EQ(def_changed.count, 1);
	EXPECT_TRUE(def->has_stylebox("normal", "Button"));
}

// The ".theme" loader over real files: a PNG beside the theme, the image
// loader in the registry, and a small default theme for "default" values.
class ThemeLoaderTest : public ThemeTest {
protected:
	TempDir dir{ "orvane_theme" };
	// Owned by the fixture. The registry holds the pointer in between, so the loader has to be
	// removed there before it is deleted.
	ResourceFormatLoaderImage *images = nullptr;
	ResourceFormatLoaderTheme loader;
	Ref<Theme> def;

	void SetUp() override {
		ThemeTest::SetUp();
		images = memnew(ResourceFormatLoaderImage);
		// icon() and sboxt() values load their pictures through the registry, so the PNG beside
		// the theme can be found only after this call.
		ResourceLoader::add_resource_format_loader(images);
		Image img = make_image(8, 8);
		ASSERT_EQ(ResourceSaverPNG::save_image(dir.spath("i.png"), img), OK);
		def.instance();
		// These three items are all that the word "default" can resolve to. Other tests rely on
		// the rest being absent, as with "Button.nothing".
		def->set_font("font", "Button", font);
		def->set_color("font_color", "Button", Color(0.5, 0.5, 0.5));
		def->set_constant("hseparation", "Button", 2);
		Theme::set_default(def);
	}
	void TearDown() override {
		// Unregister first, delete second; the other way round the registry would hold a dangling
		// pointer.
		ResourceLoader::remove_resource_format_loader(images);
		memdelete(images);
		def = Ref<Theme>();
		ThemeTest::TearDown();
	}
	// Replaces t.theme with the given text and returns its path. The temporary stream closes at
	// the end of its statement, so the file is complete before it is read. Binary mode keeps the
	// line ends as written, and line numbers in the errors depend on them.
	String write(const std::string &p_text) {
		std::ofstream(dir.path("t.theme"), std::ios::binary) << p_text;
		return dir.spath("t.theme");
	}
	// Calls the loader directly instead of the registry, since every text goes to the same path
	// and must be parsed anew.
	Ref<Theme> load(const std::string &p_text, Error *r_err) {
		return loader.load(write(p_text), "", r_err);
	}
};

TEST_F(ThemeLoaderTest, ValuesOfEveryFormFillTheTheme) {
	// Lines before any section header count as theme items. Digits alone stay an integer even when
	// there are six of them, while a hex letter or a "#" makes a color. A library entry may be the
	// word "default" itself: it is resolved where it is used, so @mark gives the font of
	// Button.font. Text after a closing bracket is ignored, and so are the extra letters of
	// "defaultish".
	const std::string text =
	        "; a comment line\n"
	        "\n"
	        "Button.gap = 12 ; an integer, the comment cut\n"
	        "Button.six = 123456\n"
	        "Button.hex = #123456\n"
	        "Button.letters = AbCdEf\n"
	        "Button.alpha = 80ff0000\n"
	        "Button.neg = -7\n"
	        "[library]\n"
	        "flat = sboxf(2,#ff0000,#00ff00,#0000ff)\n"
	        "mark = default\n"
	        "[theme]\n"
	        "Button.a = @flat\n"
	        "Label.b = @flat\n"
	        "Button.font = @mark\n"
	        "Button.font_color = defaultish\n"
	        "Button.font_color = #ffffff\n"
	        "Button.icon = icon(i.png) trailing text\n"
	        "Button.nine = sboxt(i.png,1,2,3,4,5,6,7,8)\n"
	        "Button.one = sboxf(1,#102030)\n"
	        "Button.two = sboxf(1,#102030,#405060,0,0,0,0)\n";
	Error err;
	Ref<Theme> t = load(text, &err);
	ASSERT_EQ(err, OK);
	ASSERT_TRUE(t.is_valid());
	EXPECT_EQ(t->get_constant("gap", "Button"), 12);
	EXPECT_EQ(t->get_constant("six", "Button"), 123456);
	EXPECT_EQ(t->get_color("hex", "Button"), Color::html("123456"));
	EXPECT_EQ(t->get_color("letters", "Button"), Color::html("abcdef"));
	// Eight hex digits put alpha first: 80 is 128 of 255, followed by ff0000 for red.
	EXPECT_EQ(t->get_color("alpha", "Button"), Color(1, 0, 0, 128 / 255.0f));
	EXPECT_EQ(t->get_constant("neg", "Button"), -7);
	// One library box shared by two items.
	EXPECT_EQ(t->get_stylebox("a", "Button"), t->get_stylebox("b", "Label"));
	Ref<StyleBoxFlat> flat = t->get_stylebox("a", "Button");
	ASSERT_TRUE(flat.is_valid());
	EXPECT_EQ(flat->get_border_size(), 2);
	// sboxf takes the border size and then up to three colors, in the order background, light,
	// dark.
	EXPECT_EQ(flat->get_bg_color(), Color(1, 0, 0));
	EXPECT_EQ(flat->get_light_color(), Color(0, 1, 0));
	EXPECT_EQ(flat->get_dark_color(), Color(0, 0, 1));
	// "default" copies the default theme's object; a later line wins.
	EXPECT_EQ(t->get_font("font", "Button"), font);
	EXPECT_EQ(t->get_color("font_color", "Button"), Color(1, 1, 1));
	Ref<ImageTexture> tex = t->get_icon("icon", "Button");
	ASSERT_TRUE(tex.is_valid());
	EXPECT_EQ(tex->get_path(), dir.spath("i.png"));
	Ref<StyleBoxTexture> nine = t->get_stylebox("nine", "Button");
	ASSERT_TRUE(nine.is_valid());
	EXPECT_EQ(nine->get_texture(), Ref<Resource>(tex)); // cached: one texture
	// The first four numbers of sboxt are the expand margins and the last four are the content
	// margins.
	const float expand[4] = { 1, 2, 3, 4 }, margin[4] = { 5, 6, 7, 8 };
	for (int side = 0; side < 4; side++) {
		EXPECT_EQ(nine->get_expand_margin_size(Margin(side)), expand[side]);
		EXPECT_EQ(nine->get_margin_size(Margin(side)), margin[side]);
	}
	Ref<StyleBoxFlat> one = t->get_stylebox("one", "Button");
	// A single color serves for all three parts of the box.
	EXPECT_EQ(one->get_light_color(), Color::html("102030"));
	EXPECT_EQ(one->get_dark_color(), Color::html("102030"));
	Ref<StyleBoxFlat> two = t->get_stylebox("two", "Button");
	// With two colors the first is the background and the second is the dark edge.
	EXPECT_EQ(two->get_dark_color(), Color::html("405060"));
	EXPECT_EQ(two->get_bg_color(), Color::html("102030"));

	// A file without any assignment is still a valid theme, just an empty one.
	Ref<Theme> empty = load(";only\n\n  ; comments\n", &err);
	EXPECT_EQ(err, OK);
	ASSERT_TRUE(empty.is_valid());
	List<StringName> types;
	empty->get_type_list(&types);
	EXPECT_TRUE(types.empty());
}

// Each text breaks one rule and must fail as a whole, with an exact message that carries the file
// path and the line. Line numbers count from 1 and include blank lines and section headers.
TEST_F(ThemeLoaderTest, EachBadLineNamesItsFileLineAndFault) {
	struct Case {
		const char *text;
		// A "%" in the message is replaced by the directory of the theme file, which differs from
		// run to run.
		const char *message; // after "path:N"
	};
	// Spaces are kept where they matter: "@ a" looks for " a", and "icon (" is the type "icon ".
	// References look backwards only, so @later fails although the name follows. The library
	// survives a change of section, which makes the second "a" a duplicate. Parameters are
	// numbered from zero: in sboxf(1,#ff0000,1,2,3,x) the 1 is #0 and the x is #5.
	const Case cases[] = {
		{ "[library] ;c", "1: Unknown section type: '[library] '." },
		{ "\n[other]", "2: Unknown section type: '[other]'." },
		{ "Button.a", "1: Expected '='." },
		{ "Button.a =   ;", "1: Expected value after '='." },
		{ "Button.a = @later\n[library]\nlater = 1", "1: Invalid reference to 'later'." },
		{ "[library]\na = 1\n[theme]\nB.c = @ a", "4: Invalid reference to ' a'." },
		{ "Button.a = 1.5", "1: Invalid constructor syntax: 1.5" },
		{ "Button.a = #fff", "1: Invalid constructor syntax: #fff" },
		{ "Button.a = icon(x.png", "1: Invalid constructor parameter syntax: icon(x.png" },
		{ "Button.a = icon (x.png)", "1: Invalid constructor type: 'icon '." },
		{ "Button.a = picture(x.png)", "1: Invalid constructor type: 'picture'." },
		{ "Button.a = icon(none.png)", "1: Couldn't find icon at path: %/none.png" },
		{ "Button.a = icon( i.png)", "1: Couldn't find icon at path: %/ i.png" },
		{ "Button.a = sbox(i.png)", "1: Couldn't find stylebox at path: %/i.png" },
		{ "Button.a = icon(../t/i.png)", "1: Couldn't find icon at path: %/../t/i.png" },
		{ "Button.a = icon(/etc/i.png)", "1: Couldn't find icon at path: /etc/i.png" },
		{ "Button.a = sboxt(i.png,1,2,3)", "1: Invalid param count for sboxt(): 'sboxt(i.png,1,2,3)'." },
		{ "Button.a = sboxt(none.png,1,2,3,4)", "1: Could not open texture for sboxt at path: 'none.png'." },
		{ "Button.a = sboxt(i.png,1, 2,3,4)", "1: Invalid expand margin parameter for sboxt #2, expected integer constant, got: ' 2'." },
		{ "Button.a = sboxt(i.png,1,2,3,4,5,6,7,x)", "1: Invalid expand margin parameter for sboxt #8, expected integer constant, got: 'x'." },
		{ "Button.a = sboxf(1)", "1: Invalid param count for sboxf(): 'sboxf(1)'." },
		{ "Button.a = sboxf(x,#fff000)", "1: Expected integer numeric constant for parameter 0 (border size)." },
		{ "Button.a = sboxf(1,red)", "1: Expected at least 1, 2 or 3 html color codes." },
		{ "Button.a = sboxf(1,#ff0000,1,2,3,x)", "1: Invalid expand margin parameter for sboxf #5, expected integer constant, got: 'x'." },
		{ "Button.a = sboxf(1,#ff0000,1)", "1: Expected 0 or 4 integer parameters after the colors for sboxf(): 'sboxf(1,#ff0000,1)'." },
		{ "[library]\n1a = 1", "2: <LibraryItem> is not a valid identifier." },
		{ "[library]\na = 1\n[theme]\n[library]\na = 2", "5: Already in library: 'a'." },
		{ "Button = 1", "1: Expected 'control.item=..' assign syntax." },
		{ "Bu tton.a = 1", "1: <Control> is not a valid identifier." },
		{ "Button.a.b = 1", "1: <Item> is not a valid identifier." },
		{ "Button.nothing = default", "1: Default not present for: 'Button.nothing'." },
		// The value is worked out before the key is examined.
		{ "1.2 = 1.5", "1: Invalid constructor syntax: 1.5" },
	};
	const String base = dir.spath("");
	// Removes a trailing slash, because the messages bring their own after the "%"; otherwise the
	// expected path would hold two.
	const String dir_path = base.ends_with("/") ? base.substr(0, base.length() - 1) : base;
	for (const Case &c : cases) {
		// Adds the theme text to a failure message, since all cases share the same check lines.
		SCOPED_TRACE(c.text);
		ErrorCapture errors;
		Error err = OK;
		Ref<Theme> t = load(c.text, &err);
		// No half-filled theme may come back, even when the lines before the bad one were good.
		EXPECT_TRUE(t.is_null());
		EXPECT_EQ(err, ERR_FILE_CORRUPT);
		ASSERT_GE(errors.count(), 1u);
		const String expected = dir.spath("t.theme") + ":" + String(c.message).replace("%", dir_path);
		// Loading a picture can leave reports of its own first, so the loader's message is looked
		// for at the end and the count is only a minimum.
		EXPECT_EQ(errors.get().back().detail, std::string(String(expected).utf8().get_data()));
		EXPECT_EQ(errors.get().back().error, "Method/Function Failed, returning: RES()");
	}
}

TEST_F(ThemeLoaderTest, MissingFilesAndAMissingDefaultThemeFailCleanly) {
	ErrorCapture errors;
	Error err = OK;
	EXPECT_TRUE(loader.load(dir.spath("none.theme"), "", &err).is_null());
	// A file that cannot be opened has its own error code, apart from the ERR_FILE_CORRUPT given
	// for bad content.
	EXPECT_EQ(err, ERR_CANT_OPEN);
	EXPECT_EQ(errors.get().back().detail, std::string(String("Unable to open theme file: " + dir.spath("none.theme")).utf8().get_data()));
	// After shut-down there is no default theme: "default" finds nothing.
	Theme::set_default(Ref<Theme>());
	EXPECT_TRUE(load("Button.font = default", &err).is_null());
	// A missing default theme is reported with the same words as a missing item in it, so the
	// loader must not assume that one is set.
	EXPECT_EQ(errors.get().back().detail, std::string(String(dir.spath("t.theme") + ":1: Default not present for: 'Button.font'.").utf8().get_data()));
	// A theme naming itself as an icon ends.
	EXPECT_TRUE(load("Button.a = icon(t.theme)", &err).is_null());
	EXPECT_EQ(err, ERR_FILE_CORRUPT);
	// The extension is compared without regard to case, and other extensions give an empty type.
	EXPECT_EQ(loader.get_resource_type("x.THEME"), "Theme");
	EXPECT_EQ(loader.get_resource_type("x.thm"), "");
	EXPECT_TRUE(loader.handles_type("Theme"));
	EXPECT_FALSE(loader.handles_type("Resource"));
}

} // namespace

namespace {

// Fonts, style boxes and themes saved in both resource formats and loaded
// back without the cache hold what the originals held.
// Other tests may have made these classes known without a way to create
// them (by making objects of them first): register them with one here.
class ThemeFormatTest : public SceneResourceTest<> {
protected:
	// Loading creates objects from their class names. StyleBox is registered as virtual because it
	// serves only as a base, and it comes before its subclasses.
	void SetUp() override {
		SceneResourceTest<>::SetUp();
		ObjectTypeDB::register_type<Font>();
		ObjectTypeDB::register_virtual_type<StyleBox>();
		ObjectTypeDB::register_type<StyleBoxEmpty>();
		ObjectTypeDB::register_type<StyleBoxFlat>();
		ObjectTypeDB::register_type<Theme>();
	}
};

// Fills a theme with one example of each kind that needs no picture file, then checks the values
// after a round trip. Values differ from one another where possible, so that a swapped field would
// show.
TEST_F(ThemeFormatTest, SavedAndReloadedEqualTheOriginals) {
	Ref<Font> font = memnew(Font);
	font->set_height(13);
	font->set_ascent(11);
	font->add_char('A', -1, Rect2(1, 2, 3, 4), Vector2(-1, 2), 5);
	font->add_char('B', -1, Rect2(5, 6, 7, 8), Vector2(), 9);
	font->add_kerning_pair('A', 'B', 2);
	Ref<StyleBoxFlat> flat = memnew(StyleBoxFlat);
	flat->set_border_size(3);
	flat->set_bg_color(Color(0.25, 0.5, 0.75));
	flat->set_draw_center(false);
	// Only the top margin is set. The left one keeps -1, its mark for "not set", and must come
	// back as -1 and not as 0.
	flat->set_default_margin(MARGIN_TOP, 6);
	Ref<StyleBoxEmpty> empty = memnew(StyleBoxEmpty);
	empty->set_default_margin(MARGIN_LEFT, 4);
	Ref<Theme> theme = memnew(Theme);
	theme->set_stylebox("normal", "Button", flat);
	theme->set_stylebox("spacer", "Button", empty);
	theme->set_font("font", "Label", font);
	theme->set_color("font_color", "Button", Color(1, 0, 0));
	theme->set_constant("gap", "Button", 7);
	// The same font as the "Label" item, so the file has two references to one object.
	theme->set_default_theme_font(font);

	// The extension of the name selects the format, so both formats go through the same checks.
	for (const char *name : { "theme.res", "theme.xml" }) {
		SCOPED_TRACE(name);
		Ref<Theme> t = save_and_load(theme, name);
		ASSERT_TRUE(t.is_valid());
		EXPECT_EQ(t->get_color("font_color", "Button"), Color(1, 0, 0));
		EXPECT_EQ(t->get_constant("gap", "Button"), 7);
		Ref<StyleBoxFlat> f = t->get_stylebox("normal", "Button");
		ASSERT_TRUE(f.is_valid());
		EXPECT_EQ(f->get_border_size(), 3);
		EXPECT_EQ(f->get_bg_color(), Color(0.25, 0.5, 0.75));
		EXPECT_FALSE(f->get_draw_center());
		EXPECT_EQ(f->get_default_margin(MARGIN_TOP), 6);
		EXPECT_EQ(f->get_default_margin(MARGIN_LEFT), -1);
		Ref<StyleBoxEmpty> e = t->get_stylebox("spacer", "Button");
		ASSERT_TRUE(e.is_valid());
		// The left margin of 4 becomes the x offset, while the unset top margin counts as 0.
		EXPECT_EQ(e->get_offset(), Point2(4, 0));
		Ref<Font> lf = t->get_font("font", "Label");
		ASSERT_TRUE(lf.is_valid());
		EXPECT_EQ(t->get_default_theme_font(), lf); // one object, saved once
		EXPECT_EQ(lf->get_height(), 13);
		EXPECT_EQ(lf->get_ascent(), 11);
		EXPECT_EQ(lf->get_character_count(), 2);
		EXPECT_EQ(lf->get_character('A').rect, Rect2(1, 2, 3, 4));
		// The -1 is the x part of the Vector2 given to add_char.
		EXPECT_EQ(lf->get_character('A').h_align, -1);
		EXPECT_EQ(lf->get_kerning_pair('A', 'B'), 2);
		// Compared with the answer of the font that was saved, so this also covers glyph data that
		// is not read back one by one above.
		EXPECT_EQ(lf->get_string_size("AB"), font->get_string_size("AB"));
	}
}

} // namespace
