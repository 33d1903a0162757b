// Translations and the translation server: the stored form, locale checks,
// the choice among translations of one language, the fallback pass and the
// settings read at start-up.

#include "core/globals.h"
#include "core/os/os.h"
#include "core/translation.h"
#include "tests/support/object_test_support.h"
#include "tests/support/string_test_util.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Builds a translation from source and text pairs. The locale passes through set_locale(), so a
// code outside the list would be reported and the translation would stay at its default "en".
// Pairs are added in order; a source given twice keeps its last text.
Ref<Translation> make_translation(const char *p_locale, std::vector<std::pair<const char *, const char *>> p_pairs) {
	Ref<Translation> t;
	t.instance();
	t->set_locale(p_locale);
	for (const auto &p : p_pairs) {
		t->add_message(String(p.first), String(p.second));
	}
	return t;
}

// Each test gets its own settings object and its own server, so no locale, setting or loaded
// translation carries over from one test to the next. The types are registered after the base
// SetUp() and before any object of them is made.
class TranslationTest : public ObjectTest {
protected:
	Globals *g = nullptr;
	TranslationServer *ts = nullptr;

	void SetUp() override {
		ObjectTest::SetUp();
		ObjectTypeDB::register_type<Translation>();
		ObjectTypeDB::register_type<TranslationServer>();
		// The settings come first because the server reads them in setup(); TearDown() destroys
		// the two in reverse order.
		g = memnew(Globals);
		ts = memnew(TranslationServer);
	}
	void TearDown() override {
		memdelete(ts);
		memdelete(g);
		ObjectTest::TearDown();
	}
};

TEST_F(TranslationTest, TableAndStoredForm) {
	Ref<Translation> t;
	t.instance();
	EXPECT_EQ(u8(t->get_locale()), "en");
	EXPECT_EQ(t->get_save_type(), "Translation");
	EXPECT_EQ(t->get_base_extension(), "xl");
	EXPECT_EQ(t->get("messages").operator StringArray().size(), 0);

	// Adding a source again replaces its text, so the count stays at one.
	t->add_message("a", "x");
	t->add_message("a", "y");
	EXPECT_EQ(t->get_message_count(), 1);
	EXPECT_EQ(u8(t->get_message("a")), "y");
	EXPECT_FALSE(t->get_message("A"));

	{
		ErrorCapture errors;
		t->erase_message("absent");
		EXPECT_EQ(errors.count(), 0u);
	}

	// Setting "messages" merges into the table instead of replacing it. The table holds a and c;
	// the array a, x, b, y overwrites a and adds b, and c survives, which makes three.
	t->add_message("c", "z");
	StringArray four;
	for (const char *s : { "a", "x", "b", "y" }) {
		four.push_back(s);
	}
	t->set("messages", four);
	EXPECT_EQ(t->get_message_count(), 3);
	EXPECT_EQ(u8(t->get_message("a")), "x");

	// The stored form is pairs of source and translation, in table order.
	StringArray stored = t->get("messages");
	// Three messages give six strings: the source at each even index, its translation right after
	// it.
	ASSERT_EQ(stored.size(), 6);
	for (int i = 0; i < 6; i += 2) {
		EXPECT_EQ(u8(t->get_message(stored.get(i))), u8(stored.get(i + 1)));
	}

	// An odd number of strings cannot be split into pairs. The whole array is refused, so not even
	// the complete pair p, q gets in and the count stays at three.
	StringArray odd;
	for (const char *s : { "p", "q", "r" }) {
		odd.push_back(s);
	}
	ErrorCapture errors;
	t->set("messages", odd);
	ASSERT_EQ(errors.count(), 1u);
	EXPECT_EQ(errors.get()[0].error, "Condition ' msg_count%2 ' is true.");
	EXPECT_EQ(t->get_message_count(), 3);
}

TEST_F(TranslationTest, LocaleMustBeInTheList) {
	struct Case {
		const char *code;
		bool valid;
	} cases[] = {
		{ "es_AR", true },
		{ "pt_BR", true },
		{ "ja_JP_JP", true },
		{ "in", true },
		{ "iw_IL", true },
		{ "es-AR", false },
		{ "ES", false },
		{ "", false },
		{ "id", false },
		{ "C", false },
		{ "english", false },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.code);
		Ref<Translation> t;
		t.instance();
		// The server starts from "de" so that a refused code can be told from a reset: the server
		// must still say "de", while the new translation still says its default "en".
		ts->set_locale("de");
		ErrorCapture errors;
		t->set_locale(c.code);
		ts->set_locale(c.code);
		std::string expect = c.valid ? c.code : "en";
		EXPECT_EQ(u8(t->get_locale()), expect);
		EXPECT_EQ(u8(ts->get_locale()), c.valid ? c.code : "de");
		if (c.valid) {
			EXPECT_EQ(errors.count(), 0u);
		} else {
			// One report comes from the translation and one from the server, as both are given the
			// same bad code.
			ASSERT_EQ(errors.count(), 2u);
			EXPECT_EQ(errors.get()[0].error, "Condition ' !is_valid_locale(p_locale) ' is true.");
			EXPECT_EQ(errors.get()[0].detail, std::string("Invalid Locale: ") + c.code);
		}
	}
}

TEST_F(TranslationTest, LocaleList) {
	Vector<String> codes = TranslationServer::get_all_locales();
	Vector<String> names = TranslationServer::get_all_locale_names();
	ASSERT_EQ(codes.size(), 153);
	ASSERT_EQ(names.size(), 153);
	EXPECT_EQ(u8(codes[0]), "ar");
	EXPECT_EQ(u8(codes[152]), "zh_TW");
	struct Named {
		const char *code;
		const char *name;
	} named[] = {
		{ "es_AR", "Spanish (Argentina)" },
		{ "hi", "Hindi (India)" },
		{ "no_NO_NY", "Norwegian (Norway Nynorsk)" },
		{ "ar", "Arabic" },
		{ "zh_TW", "Chinese (Taiwan)" },
	};
	for (const Named &n : named) {
		// The two lists run in parallel: the index of a code in one is the index of its name in
		// the other.
		int idx = codes.find(n.code);
		ASSERT_GE(idx, 0) << n.code;
		EXPECT_EQ(u8(names[idx]), n.name);
	}
	// Every language is listed alone and with at least one region.
	for (int i = 0; i < codes.size(); i++) {
		// The first two characters are the language, so "no_NO_NY" requires an entry "no".
		String lang = codes[i].substr(0, 2);
		EXPECT_GE(codes.find(lang), 0) << u8(codes[i]);
	}
}

// One message, several translations: which text the server returns.
TEST_F(TranslationTest, ChoiceAmongTranslations) {
	struct Held {
		const char *locale;
		const char *text; // "" maps the message to the empty text; nullptr lacks it
	};
	struct Case {
		const char *name;
		const char *current;
		const char *fallback;
		std::vector<Held> held;
		const char *expect;
	} cases[] = {
		{ "no translations", "en", "", {}, "msg" },
		{ "exact locale", "fr", "", { { "fr", "fr text" } }, "fr text" },
		{ "language of the locale", "pt_BR", "", { { "pt", "pt text" } }, "pt text" },
		{ "another region of the language", "es", "", { { "es_AR", "ar text" } }, "ar text" },
		{ "another region ranks above the exact locale", "de_AT", "", { { "de_AT", "at text" }, { "de", "de text" } }, "de text" },
		{ "exact locale when alone in answering", "de_AT", "", { { "de_AT", "at text" }, { "de", nullptr } }, "at text" },
		{ "other languages are no candidates", "fr", "", { { "de", "de text" } }, "msg" },
		{ "fallback", "fr", "en", { { "fr", nullptr }, { "en", "en text" } }, "en text" },
		{ "an empty text does not hide the message", "fr", "en", { { "fr", "" }, { "en", "en text" } }, "en text" },
		{ "an empty text alone leaves the message", "fr", "", { { "fr", "" } }, "msg" },
		{ "one-character fallback is off", "fr", "e", { { "en", "en text" } }, "msg" },
		{ "fallback that is no code matches by language", "fr", "english", { { "en_US", "us text" } }, "us text" },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		g->set("locale/test", c.current);
		g->set("locale/fallback", c.fallback);
		// The settings must be in place before setup() reads them. clear() then drops the
		// translations of the previous case, which would otherwise still be candidates.
		ts->setup();
		ts->clear();
		for (const Held &h : c.held) {
			std::vector<std::pair<const char *, const char *>> pairs;
			// The filler message keeps the table from being empty, so a case with a null text
			// tests a loaded translation that merely lacks "msg".
			pairs.push_back({ "other", "other" });
			if (h.text) {
				pairs.push_back({ "msg", h.text });
			}
			ts->add_translation(make_translation(h.locale, pairs));
		}
		EXPECT_EQ(u8(ts->translate("msg")), c.expect);
	}
}

TEST_F(TranslationTest, SameRankGoesBySetOrder) {
	Ref<Translation> at = make_translation("de_AT", { { "msg", "at" } });
	Ref<Translation> ch = make_translation("de_CH", { { "msg", "ch" } });
	ts->set_locale("de");
	ts->add_translation(at);
	ts->add_translation(ch);
	// Both are other regions of "de" and rank the same, so the one that comes first in the
	// server's set answers. That order follows the objects' addresses, which differ between runs,
	// so the expected text is worked out here.
	const char *first = at.ptr() < ch.ptr() ? "at" : "ch";
	EXPECT_EQ(u8(ts->translate("msg")), first);
}

TEST_F(TranslationTest, AddRemoveAndObjects) {
	EXPECT_EQ(u8(ts->get_locale()), "en");
	EXPECT_EQ(u8(ts->get_fallback_locale()), "");
	Ref<Translation> t = make_translation("en", { { "hello", "hi" } });
	ts->add_translation(t);
	// A repeated add must not count twice: the single removal further down is enough to bring back
	// the untranslated text. The null reference must not disturb the lookups that follow.
	ts->add_translation(t);
	ts->add_translation(Ref<Translation>());
	EXPECT_EQ(u8(ts->translate("hello")), "hi");
	// The same method reached by name, through its registration with the type.
	EXPECT_EQ(u8(ts->call("translate", "hello")), "hi");

	// Objects translate their texts through the server unless told not to,
	// a text as a name.
	Object o;
	EXPECT_EQ(u8(o.XL_MESSAGE("hello")), "hi");
	EXPECT_EQ(u8(o.XL_MESSAGE(String("hello"))), "hi");
	EXPECT_EQ(u8(o.XL_MESSAGE(String("other"))), "other");
	// The switch belongs to the object: the server still holds the text, but this object returns
	// the source.
	o.set_message_translation(false);
	EXPECT_EQ(u8(o.XL_MESSAGE("hello")), "hello");
	EXPECT_EQ(u8(o.XL_MESSAGE(String("hello"))), "hello");
	o.set_message_translation(true);

	ts->remove_translation(t);
	EXPECT_EQ(u8(ts->translate("hello")), "hello");
	EXPECT_EQ(u8(o.XL_MESSAGE(String("hello"))), "hello");
	// Removing a translation that is no longer held must leave the server usable.
	ts->remove_translation(t);
	// Loaded again after none was, it answers texts again.
	ts->add_translation(t);
	EXPECT_EQ(u8(o.XL_MESSAGE(String("hello"))), "hi");
	ts->remove_translation(t);
}

TEST_F(TranslationTest, SetupReadsSettingsAndEnvironment) {
	OS *os = OS::get_singleton();
	// LANG belongs to the whole process, so it is saved and put back. had_lang keeps an unset
	// variable apart from one set to the empty text.
	String old_lang = os->get_environment("LANG");
	bool had_lang = os->has_environment("LANG");

	struct Case {
		const char *test_setting; // nullptr: not set
		const char *lang;         // nullptr: unset
		const char *expect;
		size_t errors;
	} cases[] = {
		{ nullptr, "en_GB.UTF-8", "en_GB", 0 },
		{ nullptr, nullptr, "en", 0 },
		// The standard default locale, under both its names, and an empty
		// LANG: the default, without a report.
		{ nullptr, "C", "en", 0 },
		{ nullptr, "C.UTF-8", "en", 0 },
		{ nullptr, "POSIX", "en", 0 },
		{ nullptr, "", "en", 0 },
		{ nullptr, "english", "en", 1 },
		{ "  fr_CA ", "en_GB.UTF-8", "fr_CA", 0 },
		{ "xx", "de_DE.UTF-8", "en", 1 },
	};
	// "en_GB.UTF-8" loses its encoding suffix and "  fr_CA " its spaces. The setting wins over
	// LANG even when it is bad: "xx" ends at "en" with one report, not at "de_DE".
	for (const Case &c : cases) {
		SCOPED_TRACE(c.expect);
		// A new server starts at "en". With the old one, a case that sets no locale would show the
		// locale of the case before it.
		memdelete(ts);
		ts = memnew(TranslationServer);
		for (const char *name : { "locale/test", "locale/fallback" }) {
			// The settings object outlives the cases, so values left by an earlier one are
			// cleared. With no fallback set, setup() has to supply "en" itself.
			if (g->has(name)) {
				g->clear(name);
			}
		}
		if (c.test_setting) {
			g->set("locale/test", c.test_setting);
		}
		if (c.lang) {
			setenv("LANG", c.lang, 1);
		} else {
			unsetenv("LANG");
		}
		ErrorCapture errors;
		ts->setup();
		EXPECT_EQ(u8(ts->get_locale()), c.expect);
		EXPECT_EQ(u8(ts->get_fallback_locale()), "en");
		EXPECT_EQ(errors.count(), c.errors);
	}
	// The loop only uses EXPECT checks, which do not leave the function, so a failed case still
	// gets here and LANG is restored.
	if (had_lang) {
		setenv("LANG", old_lang.utf8().get_data(), 1);
	} else {
		unsetenv("LANG");
	}
}

// The settings read for a locale, in order; each listed path is announced.
TEST_F(TranslationTest, LoadTranslationsReadsLanguageThenLocale) {
	auto list = [](const char *p_path) {
		StringArray a;
		a.push_back(p_path);
		return a;
	};
	g->set("locale/translations", list("all.po"));
	g->set("locale/translations_en", list("en.po"));
	g->set("locale/translations_en_US", list("en_US.po"));
	// Neither case below expects this path: the list of another region is not read.
	g->set("locale/translations_en_GB", list("en_GB.po"));
	struct Case {
		const char *locale;
		const char *printed;
	} cases[] = {
		{ "en", "Loading translation from all.po\nLoading translation from en.po\n" },
		{ "en_US", "Loading translation from all.po\nLoading translation from en.po\nLoading translation from en_US.po\n" },
	};
	// The cast is valid only while the running OS object is a TestOS.
	TestOS *os = static_cast<TestOS *>(OS::get_singleton());
	// For "en" the language and the locale are the same, so its list is read once, not twice.
	for (const Case &c : cases) {
		ts->set_locale(c.locale);
		ErrorCapture errors; // the paths do not exist
		os->begin_capture();
		ts->load_translations();
		EXPECT_EQ(os->end_capture(), c.printed);
	}
	// The result tells whether the setting was there to read, not whether its files loaded:
	// "en.po" does not exist, yet the second call returns true.
	EXPECT_FALSE(ts->_load_translations("locale/translations_fr"));
	EXPECT_TRUE(ts->_load_translations("locale/translations_en"));
}

} // namespace
