// Path remaps: choice by locale with the language and fallback steps, and
// loading from the three project settings.

#include "core/globals.h"
#include "core/os/os.h"
#include "core/path_remap.h"
#include "core/translation.h"
#include "tests/support/object_test_support.h"
#include "tests/support/string_test_util.h"

#include <string>

namespace {

// Builds one of the string lists the settings hold. Order matters: load_remaps reads a remap list
// as from, to, from, to.
StringArray strings(std::initializer_list<const char *> p_items) {
	StringArray a;
	for (const char *s : p_items) {
		a.push_back(s);
	}
	return a;
}

// Gives each test its own settings, translation server and remap table. The remap under test is
// looked up through the locale held by the translation server, so all three objects must exist
// together.
class PathRemapTest : public ObjectTest {
protected:
	Globals *g = nullptr;
	TranslationServer *ts = nullptr;
	PathRemap *pr = nullptr;

	void SetUp() override {
		ObjectTest::SetUp();
		ObjectTypeDB::register_type<TranslationServer>();
		ObjectTypeDB::register_type<PathRemap>();
		g = memnew(Globals);
		ts = memnew(TranslationServer);
		pr = memnew(PathRemap);
	}
	void TearDown() override {
		// Deleted in reverse order of creation, so the remap table goes while the server and the
		// settings still exist.
		memdelete(pr);
		memdelete(ts);
		memdelete(g);
		ObjectTest::TearDown();
	}

	// Sets the locale before the lookup, so a result depends on the arguments and not on an
	// earlier call. The locale stays set on the server afterwards.
	std::string remap(const char *p_locale, const char *p_path) {
		ts->set_locale(p_locale);
		return u8(pr->get_remap(p_path));
	}
};

TEST_F(PathRemapTest, ChoiceByLocale) {
	EXPECT_EQ(PathRemap::get_singleton(), pr);
	EXPECT_FALSE(pr->has_remap("res://a.png"));
	EXPECT_EQ(remap("en", "res://a.png"), "res://a.png");

	pr->add_remap("res://a.png", "res://a_es.png", "es");
	// es_AR has no entry of its own, so its language part "es" matches. For fr nothing matches and
	// no entry without a locale exists yet, so the path comes back unchanged.
	EXPECT_EQ(remap("es_AR", "res://a.png"), "res://a_es.png");
	EXPECT_EQ(remap("fr", "res://a.png"), "res://a.png");
	EXPECT_TRUE(pr->has_remap("res://a.png"));

	// An entry added without a locale is the fallback: fr now gets it, while es still prefers its
	// own entry.
	pr->add_remap("res://a.png", "res://a_any.png");
	EXPECT_EQ(remap("fr", "res://a.png"), "res://a_any.png");
	EXPECT_EQ(remap("es", "res://a.png"), "res://a_es.png");

	pr->add_remap("res://p.png", "res://p_pt.png", "pt");
	pr->add_remap("res://p.png", "res://p_br.png", "pt_BR");
	// The full locale is tried before the language: pt_BR finds its own entry although "pt" was
	// added first, and pt_PT falls back to "pt".
	EXPECT_EQ(remap("pt_BR", "res://p.png"), "res://p_br.png");
	EXPECT_EQ(remap("pt_PT", "res://p.png"), "res://p_pt.png");
	// Adding the same path and locale again replaces the earlier target.
	pr->add_remap("res://p.png", "res://p_br2.png", "pt_BR");
	EXPECT_EQ(remap("pt_BR", "res://p.png"), "res://p_br2.png");

	pr->erase_remap("res://a.png");
	EXPECT_FALSE(pr->has_remap("res://a.png"));
	{
		ErrorCapture errors;
		pr->erase_remap("res://a.png");
		ASSERT_EQ(errors.count(), 1u);
		// The message quotes the condition as written in erase_remap, so rewording that condition
		// changes this text.
		EXPECT_EQ(errors.get()[0].error, "Condition ' !remap.has(p_from) ' is true.");
		EXPECT_EQ(errors.get()[0].function, "erase_remap");
	}
	pr->clear_remaps();
	EXPECT_FALSE(pr->has_remap("res://p.png"));
}

TEST_F(PathRemapTest, VerboseOutput) {
	pr->add_remap("res://a.png", "res://b.png");
	TestOS *os = static_cast<TestOS *>(OS::get_singleton());
	object_test_set_verbose(true);
	os->begin_capture();
	pr->get_remap("res://a.png");
	pr->get_remap("res://c.png");
	std::string out = os->end_capture();
	object_test_set_verbose(false);
	EXPECT_EQ(out, "remap found: res://a.png -> res://b.png\nremap failed: res://c.png\n");
}

TEST_F(PathRemapTest, LoadFromSettings) {
	String platform = "remap/" + OS::get_singleton()->get_name();
	// Pairs for every platform: a.png to a_all.png and b.png to b_all.png. The platform list below
	// names only a.png, so it overrides that pair and leaves b.png alone.
	g->set("remap/all", strings({ "res://a.png", "res://a_all.png", "res://b.png", "res://b_all.png" }));
	g->set(platform, strings({ "res://a.png", "res://a_platform.png" }));
	Dictionary by_locale;
	by_locale["res://b.png"] = strings({ "res://img/b.png:de", "no colon", "res://c:x/b.png:fr" });
	g->set("locale/translation_remaps", by_locale);

	pr->load_remaps();
	EXPECT_EQ(remap("en", "res://a.png"), "res://a_platform.png");
	EXPECT_EQ(remap("en", "res://b.png"), "res://b_all.png");
	EXPECT_EQ(remap("de_CH", "res://b.png"), "res://img/b.png");
	EXPECT_EQ(remap("fr", "res://b.png"), "res://c:x/b.png");
}

TEST_F(PathRemapTest, OddPairListStopsLoading) {
	struct Case {
		const char *name;
		bool odd_all;
		bool odd_platform;
	} cases[] = {
		{ "odd all-platform list", true, false },
		{ "odd platform list", false, true },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		pr->clear_remaps();
		String platform = "remap/" + OS::get_singleton()->get_name();
		g->set("remap/all", c.odd_all ? strings({ "res://x", "res://y", "res://z" }) : strings({ "res://x", "res://y" }));
		g->set(platform, c.odd_platform ? strings({ "res://p" }) : strings({ "res://p", "res://q" }));
		Dictionary by_locale;
		by_locale["res://l"] = strings({ "res://l_de:de" });
		g->set("locale/translation_remaps", by_locale);

		ErrorCapture errors;
		pr->load_remaps();
		ASSERT_EQ(errors.count(), 1u);
		EXPECT_EQ(errors.get()[0].error, "Condition ' rlen%2 ' is true.");
		EXPECT_EQ(errors.get()[0].function, "load_remaps");
		// In the first case nothing of the odd list is added, not even its complete pair x, y. In
		// the second, the list for all platforms was already loaded when the odd platform list
		// stopped the work.
		EXPECT_EQ(pr->has_remap("res://x"), !c.odd_all);
		// The locale list is well formed in both cases, so its absence shows that loading ended
		// before reaching it.
		EXPECT_FALSE(pr->has_remap("res://l"));
	}
}

} // namespace
