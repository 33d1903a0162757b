#include "core/string_db.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "core/core_string_names.h"
#include "core/hash_map.h"
#include "core/os/os.h"
#include "tests/support/core_test_support.h"

namespace {

uint32_t djb2(const char *p_text) {
	uint32_t h = 5381;
	for (const char *c = p_text; *c; c++) {
		h = h * 33 + (uint32_t)(int32_t)(signed char)*c;
	}
	return h;
}

// Reaches the OS object's protected verbose flag through a member pointer.
struct VerboseAccess : public OS {
	static bool OS::*flag() { return &VerboseAccess::verbose_stdout; }
};

} // namespace

TEST(StringName, SameTextSharesOneEntry) {
	StringName a("sdb_shared_text");
	StringName b(String("sdb_shared_text"));
	StringName c(StaticCString::create("sdb_shared_text"));
	EXPECT_TRUE(a == b);
	EXPECT_TRUE(a == c);
	EXPECT_FALSE(a != b);
	EXPECT_EQ(a.hash(), djb2("sdb_shared_text"));
	EXPECT_TRUE(a == "sdb_shared_text");
	EXPECT_TRUE(a == String("sdb_shared_text"));
	EXPECT_TRUE(a != String("other"));
	EXPECT_EQ(String(a), String("sdb_shared_text"));
	EXPECT_TRUE((bool)a);

	StringName d("sdb_other_text");
	EXPECT_TRUE(a != d);
	EXPECT_NE(a < d, d < a);
}

TEST(StringName, EmptyForms) {
	ErrorCapture errors;
	StringName from_empty_cstr("");
	StringName from_null((const char *)nullptr);
	StringName from_empty_static(StaticCString::create(""));
	ASSERT_EQ(errors.count(), 3u);
	EXPECT_EQ(errors.texts()[0], "Condition ' !p_name || !p_name[0] ' is true.");
	EXPECT_EQ(errors.texts()[1], "Condition ' !p_name || !p_name[0] ' is true.");
	EXPECT_EQ(errors.texts()[2], "Condition ' !p_static_string.ptr || !p_static_string.ptr[0] ' is true.");
	EXPECT_EQ(errors.get()[0].function, "StringName");
	EXPECT_TRUE(from_empty_cstr == StringName());
	EXPECT_TRUE(from_null == StringName());
	EXPECT_EQ(from_empty_cstr.hash(), 0u);

	// _scs_create of an empty text is the empty name, without a report.
	errors.clear();
	EXPECT_TRUE(StringName::_scs_create("") == StringName());
	EXPECT_EQ(errors.count(), 0u);

	// An empty String is interned like any text: an entry, false in a truth
	// test, not the empty name, hash 5381.
	StringName from_empty_string{ String() };
	EXPECT_FALSE(from_empty_string == StringName());
	EXPECT_FALSE((bool)from_empty_string);
	EXPECT_EQ(from_empty_string.hash(), 5381u);
	EXPECT_TRUE(from_empty_string == String());
	EXPECT_TRUE(StringName() == String());
	EXPECT_TRUE(StringName() == "");
	EXPECT_FALSE(StringName() == "x");
	EXPECT_EQ(String(StringName()), String());
	EXPECT_FALSE((bool)StringName());
}

TEST(StringName, ReleaseRemovesTheEntry) {
	EXPECT_TRUE(StringName::search("sdb_transient") == StringName());
	uint32_t first_hash;
	{
		StringName a("sdb_transient");
		StringName copy = a;
		StringName assigned;
		assigned = copy;
		assigned = assigned;
		EXPECT_TRUE(assigned == a);
		first_hash = a.hash();
		EXPECT_TRUE(StringName::search("sdb_transient") == a);
		EXPECT_TRUE(StringName::search(String("sdb_transient")) == a);
		EXPECT_TRUE(StringName::search(L"sdb_transient") == a);
	}
	// Gone with its last holder; search never creates it.
	EXPECT_TRUE(StringName::search("sdb_transient") == StringName());
	EXPECT_TRUE(StringName::search(L"sdb_transient") == StringName());
	StringName again("sdb_transient");
	EXPECT_EQ(again.hash(), first_hash);
}

// The table grows with the names it holds: the bucket count keeps up with
// the entries, and every name, held before or after a growth, is still found
// as the same entry; releasing names across growths unlinks them cleanly.
TEST(StringName, TableGrowsAndNamesStayTheSame) {
	const int n = 40000;
	const uint32_t before = StringName::get_bucket_count();
	std::vector<StringName> names;
	names.reserve(n);
	for (int i = 0; i < n; i++)
		names.push_back(StringName(("sdb_grow_" + std::to_string(i)).c_str()));
	EXPECT_GE(StringName::get_bucket_count(), (uint32_t)n);
	EXPECT_GT(StringName::get_bucket_count(), before);
	for (int i = 0; i < n; i++) {
		const std::string text = "sdb_grow_" + std::to_string(i);
		ASSERT_TRUE(StringName::search(text.c_str()) == names[i]) << text;
		ASSERT_TRUE(StringName(String(text.c_str())) == names[i]) << text;
		ASSERT_EQ(names[i].hash(), djb2(text.c_str()));
	}
	// Every other name goes; the rest stay found, the gone ones are gone.
	for (int i = 0; i < n; i += 2)
		names[i] = StringName();
	for (int i = 0; i < n; i++) {
		const std::string text = "sdb_grow_" + std::to_string(i);
		EXPECT_EQ(StringName::search(text.c_str()) == StringName(), i % 2 == 0) << text;
	}
}

TEST(StringName, SearchRefusals) {
	ErrorCapture errors;
	EXPECT_TRUE(StringName::search((const char *)nullptr) == StringName());
	EXPECT_TRUE(StringName::search(String()) == StringName());
	EXPECT_TRUE(StringName::search("") == StringName());
	EXPECT_TRUE(StringName::search(L"") == StringName());
	ASSERT_EQ(errors.count(), 2u);
	EXPECT_EQ(errors.texts()[0], "Condition ' !p_name ' is true. returned: StringName()");
	EXPECT_EQ(errors.texts()[1], "Condition ' p_name==\"\" ' is true. returned: StringName()");
	EXPECT_EQ(errors.get()[1].function, "search");
}

TEST(StringName, SecondSetupReports) {
	ErrorCapture errors;
	StringName::setup();
	ASSERT_EQ(errors.count(), 1u);
	EXPECT_EQ(errors.texts()[0], "Condition ' configured ' is true.");
	EXPECT_EQ(errors.get()[0].function, "setup");
}

TEST(StringName, SharedBucketsAreToldApart) {
	// Find two texts whose hashes agree in the low 12 bits (one bucket) but
	// differ above them.
	std::vector<std::string> texts;
	uint32_t want = djb2("sdb_b0") & 0xFFF;
	texts.push_back("sdb_b0");
	for (int i = 1; texts.size() < 3 && i < 200000; i++) {
		std::string t = "sdb_b" + std::to_string(i);
		if ((djb2(t.c_str()) & 0xFFF) == want) {
			texts.push_back(t);
		}
	}
	ASSERT_EQ(texts.size(), 3u);
	StringName a(texts[0].c_str()), b(texts[1].c_str()), c(texts[2].c_str());
	EXPECT_TRUE(a != b);
	EXPECT_TRUE(b != c);
	EXPECT_TRUE(StringName(texts[1].c_str()) == b);
	// Release the middle of the chain and the others are still found.
	StringName *m = new StringName(texts[1].c_str());
	b = StringName();
	delete m;
	EXPECT_TRUE(StringName::search(texts[1].c_str()) == StringName());
	EXPECT_TRUE(StringName::search(texts[0].c_str()) == a);
	EXPECT_TRUE(StringName::search(texts[2].c_str()) == c);
}

TEST(StringName, HashersAndKeys) {
	StringName a("sdb_key_a");
	EXPECT_EQ(StringNameHasher::hash(a), djb2("sdb_key_a"));
	EXPECT_EQ(StringNameHasher::hash(StringName()), 0u);
	HashMap<StringName, int, StringNameHasher> m;
	m[a] = 1;
	m[StringName("sdb_key_b")] = 2;
	EXPECT_EQ(m[StringName("sdb_key_a")], 1);
	EXPECT_EQ(m.size(), 2);
	EXPECT_EQ(HashMapHahserDefault::hash(String("ab")), djb2("ab"));
}

TEST(StringName, ConcurrentInternAndRelease) {
	// Threads intern and drop the same few texts; every name they hold at a
	// time must compare equal to a fresh intern of its text.
	std::vector<std::thread> threads;
	std::atomic<int> mismatches{ 0 };
	for (int t = 0; t < 4; t++) {
		threads.emplace_back([&mismatches, t]() {
			for (int i = 0; i < 2000; i++) {
				std::string text = "sdb_mt_" + std::to_string((i + t) % 5);
				StringName a(text.c_str());
				StringName b = a;
				if (!(b == text.c_str()) || a.hash() != djb2(text.c_str())) {
					mismatches++;
				}
			}
		});
	}
	for (std::thread &th : threads) {
		th.join();
	}
	EXPECT_EQ(mismatches.load(), 0);
	EXPECT_TRUE(StringName::search("sdb_mt_0") == StringName());
}

TEST(StringName, StaticNamesHandOutOneText) {
	// A name made from a static text hands out one String, whose buffer
	// every conversion shares, as a name made from a String does; threads
	// converting it for the first time at once all get that one.
	static const char *const text = "sdb_static_once";
	const StringName name(StaticCString::create(text));
	std::vector<std::thread> threads;
	std::vector<String> got(4);
	for (int t = 0; t < 4; t++) {
		threads.emplace_back([&name, &got, t]() {
			for (int i = 0; i < 200; i++) {
				got[t] = name;
			}
		});
	}
	for (std::thread &th : threads) {
		th.join();
	}
	const String again = name;
	EXPECT_EQ(again, String(text));
	for (const String &g : got) {
		EXPECT_EQ(g, String(text));
		EXPECT_EQ(g.ptr(), again.ptr());
	}
	const StringName from_string(String("sdb_from_string"));
	EXPECT_EQ(String(from_string).ptr(), String(from_string).ptr());
}

// A literal's text: the name's own text made lasting, the same block for
// every name and literal of that text made after, a static name's too; the
// text as it is beyond the length bound, and for the empty name.
TEST(StringName, LastingTextsOfNames) {
	struct Case {
		const char *name;
		StringName made;
		bool lasting;
	};
	const String long_text = String("sdb_long_") + String("x").lpad(StringName::LASTING_TEXT_MAX, "x");
	const Case cases[] = {
		{ "from a text", StringName(String("sdb_lasting_a")), true },
		{ "from 8-bit characters", StringName("sdb_lasting_b"), true },
		{ "static", StringName(StaticCString::create("sdb_lasting_c")), true },
		{ "at the length bound", StringName(String("y").lpad(StringName::LASTING_TEXT_MAX, "y")), true },
		{ "past the length bound", StringName(long_text), false },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		const String before = c.made;
		const String text = c.made.lasting_text();
		EXPECT_EQ(text, before);
		EXPECT_EQ(text._is_lasting(), c.lasting);
		EXPECT_EQ(text.ptr(), before.ptr()); // the name's own block
		EXPECT_EQ(text.hash(), String::hash(text.c_str()));
		// Made again from its text, the name is the same entry with the
		// same block.
		const StringName again(String(text.c_str()));
		EXPECT_EQ(again, c.made);
		EXPECT_EQ(String(again).ptr(), text.ptr());
		EXPECT_EQ(again.lasting_text().ptr(), text.ptr());
	}
	EXPECT_TRUE(StringName().lasting_text().empty());
}

TEST(CoreStringNames, NamesAreInternedOnce) {
	CoreStringNames::create();
	const CoreStringNames *csn = CoreStringNames::singleton;
	ASSERT_NE(csn, nullptr);
	struct Case {
		const StringName *name;
		const char *text;
	};
	const Case cases[] = {
		{ &csn->free_func, "free" },
		{ &csn->changed, "changed" },
		{ &csn->meta, "__meta__" },
		{ &csn->script, "script/script" },
		{ &csn->script_changed, "script_changed" },
		{ &csn->pdcdata, "___pdcdata" },
		{ &csn->getvar, "__getvar" },
		{ &csn->iter_init, "_iter_init" },
		{ &csn->iter_next, "_iter_next" },
		{ &csn->iter_get, "_iter_get" },
		{ &csn->get_rid, "get_rid" },
	};
	for (const Case &c : cases) {
		EXPECT_TRUE(*c.name == StringName(c.text)) << c.text;
		EXPECT_TRUE(*c.name == c.text);
	}
	// A second create keeps the instance.
	CoreStringNames::create();
	EXPECT_EQ(CoreStringNames::singleton, csn);

	// free() releases every name: texts nobody else holds leave the table.
	CoreStringNames::free();
	EXPECT_EQ(CoreStringNames::singleton, nullptr);
	EXPECT_TRUE(StringName::search("___pdcdata") == StringName());
	EXPECT_TRUE(StringName::search("__getvar") == StringName());
	CoreStringNames::free();
	CoreStringNames::create();
	EXPECT_TRUE(CoreStringNames::singleton->getvar == "__getvar");
}

// Runs in a child process (the table is process-wide): exits 0 when every
// check holds.
static void cleanup_child() {
	// Only names made here, in a table emptied of everything else.
	CoreStringNames::free();
	StringName::cleanup();
	StringName *held[3] = {
		new StringName("sdb_orphan_a"),
		new StringName(String("sdb_orphan_b")),
		new StringName(StaticCString::create("sdb_orphan_c")),
	};
	StringName copy = *held[0];
	// A static name is released by cleanup(), not reported, and made again
	// at its next use.
	static StaticStringName kept("sdb_static_d");
	// A name kept for its lasting text is released by cleanup(), not
	// reported; its text stays.
	const String lasting = StringName("sdb_lasting_e").lasting_text();
	bool lasting_ok = lasting._is_lasting();
	const StringName *kept_name = &kept.get();
	bool ok = *kept_name == StringName("sdb_static_d");
	OS::get_singleton()->*VerboseAccess::flag() = true;
	TestOS::get()->begin_capture();
	StringName::cleanup();
	std::string out = TestOS::get()->end_capture();
	const std::string expected =
	    "Orphan StringName: sdb_orphan_a\n"
	    "Orphan StringName: sdb_orphan_b\n"
	    "Orphan StringName: sdb_orphan_c\n"
	    "StringName: 3 unclaimed string names at exit.\n";
	// Bucket order decides the line order; compare as a set of lines.
	ok = ok && out.size() == expected.size();
	ok = ok && StringName::search("sdb_static_d") == StringName();
	ok = ok && &kept.get() == kept_name && kept.get() == StringName::search("sdb_static_d") && String(kept.get()) == "sdb_static_d";
	for (const char *line : { "Orphan StringName: sdb_orphan_a\n", "Orphan StringName: sdb_orphan_b\n", "Orphan StringName: sdb_orphan_c\n" }) {
		ok = ok && out.find(line) != std::string::npos;
	}
	ok = ok && out.rfind("StringName: 3 unclaimed string names at exit.\n") == out.size() - 46;
	ok = ok && lasting_ok && lasting == "sdb_lasting_e" && StringName::search("sdb_lasting_e") == StringName();
	// Held names stay usable and release without touching the
	// table (ASan would catch a use after free here).
	ok = ok && copy == *held[0] && String(*held[1]) == String("sdb_orphan_b");
	for (StringName *n : held) {
		delete n;
	}
	copy = StringName();
	// The table keeps working for new names.
	StringName fresh("sdb_orphan_a");
	ok = ok && StringName::search("sdb_orphan_a") == fresh;
	// Not verbose: nothing printed.
	OS::get_singleton()->*VerboseAccess::flag() = false;
	TestOS::get()->begin_capture();
	StringName::cleanup();
	ok = ok && TestOS::get()->end_capture().empty();
	exit(ok ? 0 : 1);
}

TEST(StringNameDeathTest, CleanupReportsOrphansAndLeavesThemSafe) {
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	EXPECT_EXIT(cleanup_child(), ::testing::ExitedWithCode(0), "");
}
