// ConfigFile: sections and keys, the saved layout, loading (merging,
// malformed lines, truncated files) and saving through a temporary file.

#include "core/image.h"
#include "core/io/config_file.h"
#include "core/math/math_2d.h"
#include "core/math/transform.h"
#include "core/os/input_event.h"
#include "fuzz/fuzz_same_value.h"
#include "tests/support/object_test_support.h"
#include "tests/support/string_test_util.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Gives each test an empty ConfigFile and a directory of its own. The helpers take bare file names
// and resolve them inside that directory, p() for the C library and sp() for the engine's String,
// so both sides address the same file.
class ConfigFileTest : public ObjectTest {
protected:
	std::string dir;
	Ref<ConfigFile> cf;

	void SetUp() override {
		ObjectTest::SetUp();
		// mkdtemp replaces the X's in place, so this must be a writable array and not a pointer to
		// a literal.
		char tmpl[] = "/tmp/orvane_config_XXXXXX";
		ASSERT_NE(mkdtemp(tmpl), nullptr);
		dir = tmpl;
		cf = Ref<ConfigFile>(memnew(ConfigFile));
	}
	void TearDown() override {
		// The fixture object outlives TearDown, so the reference is dropped by hand here, before
		// the base class tears down.
		cf = Ref<ConfigFile>();
		std::string cmd = "rm -rf '" + dir + "'";
		EXPECT_EQ(system(cmd.c_str()), 0);
		ObjectTest::TearDown();
	}
	std::string p(const std::string &p_name) const { return dir + "/" + p_name; }
	String sp(const std::string &p_name) const { return String(p(p_name).c_str()); }
	// A file that cannot be opened reads as an empty string, the same as an empty file. Tests that
	// need to know a file survived therefore give it some content first.
	std::string read(const std::string &p_name) const {
		std::ifstream in(p(p_name), std::ios::binary);
		std::stringstream ss;
		ss << in.rdbuf();
		return ss.str();
	}
	void write(const std::string &p_name, const std::string &p_data) const {
		std::ofstream out(p(p_name), std::ios::binary | std::ios::trunc);
		out << p_data;
	}
	std::vector<std::string> sections() const {
		List<String> l;
		cf->get_sections(&l);
		std::vector<std::string> out;
		for (List<String>::Element *E = l.front(); E; E = E->next()) {
			out.push_back(u8(E->get()));
		}
		return out;
	}
};

TEST_F(ConfigFileTest, SectionsAndKeys) {
	ErrorCapture errors;
	cf->set_value("s", "k", 1);
	EXPECT_TRUE(cf->has_section("s"));
	EXPECT_TRUE(cf->has_section_key("s", "k"));
	EXPECT_FALSE(cf->has_section_key("none", "k"));
	cf->set_value("none", "k", Variant()); // nothing there: nothing happens, no report
	// Storing nil erases a key. Erasing one that is absent is silent, whether or not its section
	// exists.
	cf->set_value("s", "other", Variant());
	EXPECT_EQ(errors.count(), 0u);
	// "k" was the only key left, so the section goes with it; an empty section is not kept.
	cf->set_value("s", "k", Variant());
	EXPECT_FALSE(cf->has_section("s"));

	cf->set_value("b", "y", 1);
	cf->set_value("a", "x", 2);
	cf->set_value("a", "w", 3);
	// Sections and keys come out sorted by name, not in the order they were set: "b" was stored
	// before "a", and "x" before "w".
	EXPECT_EQ(sections(), (std::vector<std::string>{ "a", "b" }));
	List<String> keys;
	cf->get_section_keys("a", &keys);
	ASSERT_EQ(keys.size(), 2);
	EXPECT_EQ(u8(keys.front()->get()), "w");

	EXPECT_EQ(cf->get_value("a", "nokey").get_type(), Variant::NIL);
	EXPECT_EQ(cf->get_value("nosection", "x").get_type(), Variant::NIL);
	// For an unknown section the list is left as it was, so it still holds the two keys fetched
	// from "a". The call reports an error but has no return value to signal it.
	cf->get_section_keys("nosection", &keys);
	EXPECT_EQ(keys.size(), 2);
	EXPECT_EQ(errors.texts(), (std::vector<std::string>{
									  "Condition ' !values[p_section].has(p_key) ' is true. returned: Variant()",
									  "Condition ' !values.has(p_section) ' is true. returned: Variant()",
									  "Condition ' !values.has(p_section) ' is true.",
							  }));
}

TEST_F(ConfigFileTest, SaveLayoutAndRoundTrip) {
	cf->set_value("b", "y", 1);
	cf->set_value("a", "x", 2);
	ASSERT_EQ(cf->save(sp("a.cfg")), OK);
	// A header is followed by a blank line, and another blank line separates sections, but none
	// comes before the first header or after the last key.
	EXPECT_EQ(read("a.cfg"), "[a]\n\nx=2\n\n[b]\n\ny=1\n");

	// The empty section name is written as "[]" and sorts first, while "global" is a name like
	// others with no special meaning.
	cf->set_value("", "top", "v");
	cf->set_value("global", "g", true);
	cf->set_value("b", "list", Array());
	cf->set_value("b", "vec", Vector2(1, 2.5));
	ASSERT_EQ(cf->save(sp("b.cfg")), OK);
	std::string saved = read("b.cfg");
	EXPECT_EQ(saved, "[]\n\ntop=\"v\"\n\n[a]\n\nx=2\n\n[b]\n\nlist=[]\nvec=1.0, 2.5\ny=1\n\n[global]\n\ng=true\n");

	Ref<ConfigFile> back = memnew(ConfigFile);
	ASSERT_EQ(back->load(sp("b.cfg")), OK);
	EXPECT_EQ(u8(back->get_value("", "top")), "v");
	EXPECT_TRUE(back->has_section("global"));
	EXPECT_EQ((Vector2)back->get_value("b", "vec"), Vector2(1, 2.5));
	// Saving what was just loaded must give the same bytes, which catches a value that reads back
	// nearly right but is then written differently.
	ASSERT_EQ(back->save(sp("c.cfg")), OK);
	EXPECT_EQ(read("c.cfg"), read("b.cfg"));

	// Files written before vectors had a form still read: the nil leaves
	// no key.
	write("old.cfg", "[b]\nvec=nil\npos=3, 4\n");
	// `back` still holds "vec" from b.cfg, so this shows that a nil in a file erases a key loaded
	// earlier, not merely that it adds none.
	ASSERT_EQ(back->load(sp("old.cfg")), OK);
	EXPECT_FALSE(back->has_section_key("b", "vec"));
	EXPECT_EQ((Vector2)back->get_value("b", "pos"), Vector2(3, 4));
}

// Every kind of value either comes back from a save and a load as it was
// stored, or the save refuses it, names it and leaves the old file alone:
// no key is lost to a "nil" written with OK.
TEST_F(ConfigFileTest, EveryKindRoundTripsOrIsRefused) {
	DVector<uint8_t> pixel;
	pixel.push_back(255);
	pixel.push_back(0);
	pixel.push_back(7);
	InputEvent key;
	key.type = InputEvent::KEY;
	key.key.scancode = 'A';
	key.key.mod.shift = true;
	InputEvent motion;
	motion.type = InputEvent::MOUSE_MOTION;
	Dictionary dict;
	dict[1] = "one";
	dict["two"] = Array();
	Array arr;
	arr.push_back(1);
	arr.push_back(0.1);
	arr.push_back(dict);
	DVector<int> ints;
	ints.push_back(3);
	ints.push_back(-4);
	// The file has a single list form, so typed arrays of ints, reals and strings return as a
	// plain Array. The *_back arrays hold that expected result.
	Array ints_back;
	ints_back.push_back(3);
	ints_back.push_back(-4);
	DVector<real_t> reals;
	reals.push_back(0.5);
	Array reals_back;
	reals_back.push_back(0.5);
	DVector<String> strings;
	strings.push_back("s");
	Array strings_back;
	strings_back.push_back("s");
	// A vector is held as a direct value, written bare as "1.0, 2.5", but refused inside a
	// container, where commas already separate the elements. Rect2 is refused in either place, so
	// its message lacks the "inside an array" part.
	Array with_vector;
	with_vector.push_back(1);
	with_vector.push_back(Vector2(1, 2));
	Dictionary dict_with_vector;
	dict_with_vector["p"] = Vector3(1, 2, 3);
	Array with_rect;
	with_rect.push_back(Rect2(1, 2, 3, 4));
	// Arrays of n levels, the outermost holding a dictionary at the bottom.
	auto nested = [](int p_levels) {
		Variant v = Dictionary();
		// Counting starts at 1 because the dictionary is itself a level: nested(64) is 63 arrays
		// around it and is still held, while nested(65), with 64 arrays, is the first to be
		// refused.
		for (int i = 1; i < p_levels; i++) {
			Array outer;
			outer.push_back(v);
			v = outer;
		}
		return v;
	};

	struct Case {
		Variant value;
		Variant back; // Nil: the same value
		const char *refused; // the kind the refusal names; null when held
	};
	const Case cases[] = {
		{ true, Variant(), nullptr },
		{ -7, Variant(), nullptr },
		{ 0.1, Variant(), nullptr },
		{ String("a \"b\"\n[c]"), Variant(), nullptr },
		{ Vector2(0.1f, -3e-20f), Variant(), nullptr },
		{ Vector2(16777215.0f, 1e38f), Variant(), nullptr },
		{ Vector3(1, -2.75f, 1.0f / 3.0f), Variant(), nullptr },
		{ Color(1, 0, 0, 1), Variant(), nullptr },
		{ Image(1, 1, 0, Image::FORMAT_RGB, pixel), Variant(), nullptr },
		{ key, Variant(), nullptr },
		{ dict, Variant(), nullptr },
		{ arr, Variant(), nullptr },
		{ ints, ints_back, nullptr },
		{ reals, reals_back, nullptr },
		{ strings, strings_back, nullptr },
		{ Rect2(1, 2, 3, 4), Variant(), "a value of type Rect2" },
		{ Matrix32(), Variant(), "a value of type Matrix32" },
		{ Plane(0, 1, 0, 2), Variant(), "a value of type Plane" },
		{ Quat(), Variant(), "a value of type Quat" },
		{ AABB(), Variant(), "a value of type AABB" },
		{ Matrix3(), Variant(), "a value of type Matrix3" },
		{ Transform(), Variant(), "a value of type Transform" },
		{ NodePath("a/b"), Variant(), "a value of type NodePath" },
		{ DVector<uint8_t>(pixel), Variant(), "a value of type RawArray" },
		{ DVector<Vector2>(), Variant(), "a value of type Vector2Array" },
		{ DVector<Vector3>(), Variant(), "a value of type Vector3Array" },
		{ DVector<Color>(), Variant(), "a value of type ColorArray" },
		{ motion, Variant(), "an InputEvent of a type other than key, mouse button, joystick motion and joystick button" },
		{ INFINITY, Variant(), "a real that is not finite" },
		{ Vector2(NAN, 0), Variant(), "a value of type Vector2 that is not finite" },
		{ with_vector, Variant(), "a value of type Vector2 inside an array or a dictionary" },
		{ dict_with_vector, Variant(), "a value of type Vector3 inside an array or a dictionary" },
		{ with_rect, Variant(), "a value of type Rect2" },
		{ nested(64), Variant(), nullptr },
		{ nested(65), Variant(), "arrays and dictionaries nested more than 64 levels deep" },
		{ nested(5000), Variant(), "arrays and dictionaries nested more than 64 levels deep" },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(u8(Variant::get_type_name(c.value.get_type())) + " " + u8(c.value));
		// The old content lets a refused save prove that it did not truncate the file before
		// checking the value.
		write("kind.cfg", "old");
		Ref<ConfigFile> out = memnew(ConfigFile);
		out->set_value("s", "k", c.value);
		ErrorCapture errors;
		Error err = out->save(sp("kind.cfg"));
		if (c.refused) {
			EXPECT_EQ(err, ERR_INVALID_DATA);
			EXPECT_EQ(errors.texts(), (std::vector<std::string>{ "Cannot save key \"k\" of section \"s\" to " + p("kind.cfg") + ": a configuration file cannot hold " + c.refused + "; nothing was written." }));
			EXPECT_EQ(read("kind.cfg"), "old");
			continue;
		}
		ASSERT_EQ(err, OK);
		Ref<ConfigFile> in = memnew(ConfigFile);
		ASSERT_EQ(in->load(sp("kind.cfg")), OK);
		EXPECT_EQ(errors.count(), 0u);
		ASSERT_TRUE(in->has_section_key("s", "k")) << read("kind.cfg");
		// A nil `back` stands for "unchanged", which keeps the table short; only the typed arrays
		// need a different expected value.
		const Variant &expected = c.back.get_type() == Variant::NIL ? c.value : c.back;
		EXPECT_TRUE(fuzz_same_value(in->get_value("s", "k"), expected)) << read("kind.cfg");
	}
}

// A section or key name the reader would take as something else is refused
// like a value, before the file is touched; every other name comes back.
TEST_F(ConfigFileTest, NamesReadBackOrAreRefused) {
	struct Case {
		const char *section;
		const char *key;
		const char *value; // a string value
		const char *refused; // "section" or "key"; null when held
	};
	// The refused keys would be cut at "=", split by a newline, taken for a header or a comment,
	// or trimmed at the ends. Spaces inside a section name survive because the brackets mark its
	// limits. A quote in a key depends on the value: in q"uote="v;w" the key's quote pairs with
	// the value's opening one, leaving the ";" outside quotes, whereas with "v" there is no ";" to
	// misread.
	const Case cases[] = {
		{ "s", "a b", "v", nullptr },
		{ " s ", "x\ty", "v", nullptr },
		{ "sec]x", "", "v", nullptr },
		{ "[s]", "q\"uote", "v", nullptr },
		{ "", "\xc3\xa9", "v;w", nullptr },
		{ "s", "k=eq", "v", "key" },
		{ "s", "a\nb", "v", "key" },
		{ "s", "[x]", "v", "key" },
		{ "s", ";c", "v", "key" },
		{ "s", " pad", "v", "key" },
		{ "s", "pad ", "v", "key" },
		{ "s", "q\"uote", "v;w", "key" },
		{ "a;b", "k", "v", "section" },
		{ "a\nb", "k", "v", "section" },
	};
	for (const Case &c : cases) {
		const String section = String::utf8(c.section);
		const String key = String::utf8(c.key);
		SCOPED_TRACE(std::string("[") + c.section + "] " + c.key);
		write("names.cfg", "old");
		Ref<ConfigFile> out = memnew(ConfigFile);
		out->set_value(section, key, String(c.value));
		// A second, harmless section shows that an odd name does not spill into its neighbours.
		// When the save is refused, this valid key must not reach the file either.
		out->set_value("other", "z", 1);
		ErrorCapture errors;
		Error err = out->save(sp("names.cfg"));
		if (c.refused) {
			EXPECT_EQ(err, ERR_INVALID_DATA);
			// A bad key is reported together with its section, and a bad section by itself, since
			// the fault then does not depend on a key.
			const std::string where = std::string(c.refused) == "key" ? "key \"" + u8(key) + "\" of section \"" + u8(section) + "\"" : "section \"" + u8(section) + "\"";
			const std::string what = std::string(c.refused) == "key" ? "that key name beside its value" : "that section name";
			EXPECT_EQ(errors.texts(), (std::vector<std::string>{ "Cannot save " + where + " to " + p("names.cfg") + ": a configuration file cannot hold " + what + "; nothing was written." }));
			EXPECT_EQ(read("names.cfg"), "old");
			continue;
		}
		ASSERT_EQ(err, OK);
		Ref<ConfigFile> in = memnew(ConfigFile);
		ASSERT_EQ(in->load(sp("names.cfg")), OK);
		EXPECT_EQ(errors.count(), 0u);
		EXPECT_TRUE(in->has_section_key(section, key)) << read("names.cfg");
		EXPECT_EQ(u8(in->get_value(section, key)), c.value);
		EXPECT_TRUE(in->has_section_key("other", "z")) << read("names.cfg");
	}
}

// Reals that a float or six decimals cannot hold come back as the same
// double, sign of zero included.
TEST_F(ConfigFileTest, RealsKeepTheirValue) {
	// 1e-7 would become zero at six decimals, 16777217 is 2^24 + 1, the first whole number a float
	// cannot hold, 5000000000 does not fit 32 bits, and -2.5e-310 is below the smallest normal
	// double.
	const double reals[] = { 1e-7, 0.1, 1.0 / 3.0, 0.123456789, 16777217.0, 5000000000.0, 1e300, -0.0, -2.5e-310 };
	const int count = (int)(sizeof(reals) / sizeof(reals[0]));
	for (int i = 0; i < count; i++) {
		cf->set_value("r", "k" + itos(i), reals[i]);
	}
	ASSERT_EQ(cf->save(sp("reals.cfg")), OK);
	Ref<ConfigFile> back = memnew(ConfigFile);
	ASSERT_EQ(back->load(sp("reals.cfg")), OK);
	for (int i = 0; i < count; i++) {
		Variant v = back->get_value("r", "k" + itos(i));
		// Whole-numbered reals such as 5000000000.0 must not come back as integers, so the type is
		// checked before the conversion to double could hide it.
		ASSERT_EQ(v.get_type(), Variant::REAL) << i;
		double d = v;
		// Compared byte by byte because == treats -0.0 and 0.0 as equal.
		EXPECT_EQ(memcmp(&d, &reals[i], sizeof(double)), 0) << reals[i] << " read back as " << d;
	}
}

TEST_F(ConfigFileTest, LoadMergesAndReports) {
	// "top" stands before any header, so it belongs to the section with the empty name.
	write("one.cfg", "top=1\n[s]\na=1\nb=2\n");
	write("two.cfg", "[s]\nb=3\na=word\nbad line\n[x] ;c\n");
	ErrorCapture errors;
	ASSERT_EQ(cf->load(sp("one.cfg")), OK);
	// Loading adds to what is already there, so a second load of the same file changes nothing and
	// reports nothing.
	ASSERT_EQ(cf->load(sp("one.cfg")), OK);
	ASSERT_EQ(cf->load(sp("two.cfg")), OK);
	EXPECT_EQ((int)cf->get_value("", "top"), 1);
	EXPECT_EQ((int)cf->get_value("s", "b"), 3);
	// The second file's a=word therefore erases the a=1 loaded from the first.
	EXPECT_FALSE(cf->has_section_key("s", "a")); // an unquoted word reads as nil
	ASSERT_EQ(errors.count(), 2u);
	// Both faulty lines are reported and skipped while load still returns OK. "bad line" is the
	// fourth line and has no "="; in "[x] ;c" the bracket is not the last character, which the
	// second message reports.
	EXPECT_EQ(errors.texts()[0], "Syntax error on line 4 of file " + p("two.cfg"));
	EXPECT_EQ(errors.texts()[1], "Condition ' end!=line.length()-1 ' is true. Continuing..:");
	EXPECT_EQ(errors.get()[0].function, "load");
	EXPECT_EQ(errors.get()[0].file, "core/io/config_file.cpp");

	// A file that cannot be opened is signalled by the return value alone, with no report, so the
	// count stays at 2.
	EXPECT_EQ(cf->load(sp("missing.cfg")), ERR_FILE_CANT_OPEN);
	EXPECT_EQ(errors.count(), 2u);
}

TEST_F(ConfigFileTest, TruncatedAndCorruptedFiles) {
	const std::string text = "[s]\nstr=\"a;b\"\nlist=[1, [2, {\"k\":3}], \"x\"]\nimg=img(rgb, 0, 1, 1, FF00FF)\nkey=key(A, CS)\n";
	ErrorCapture errors;
	// The bound includes the full length, so the run goes from an empty file to the complete one.
	// A new ConfigFile per cut keeps values from an earlier cut from merging in. Reports are
	// captured but not counted, as a cut may leave a malformed line.
	for (size_t cut = 0; cut <= text.size(); cut++) {
		Ref<ConfigFile> c = memnew(ConfigFile);
		write("cut.cfg", text.substr(0, cut));
		EXPECT_EQ(c->load(sp("cut.cfg")), OK);
	}
	std::string bytes = text;
	for (size_t i = 0; i < bytes.size(); i += 5) {
		std::string bad = bytes;
		// XOR with a non-zero mask always changes the byte; the first one turns "[" (0x5B) into
		// 0x01. Each round starts from the intact text, so a single byte is wrong at a time.
		bad[i] = (char)(bad[i] ^ 0x5a);
		Ref<ConfigFile> c = memnew(ConfigFile);
		write("bad.cfg", bad);
		EXPECT_EQ(c->load(sp("bad.cfg")), OK);
	}
	// The length is given because the data starts with a NUL, where a plain C string would end.
	write("bin.cfg", std::string("\0\xff[\x01]\n=\0\n", 9));
	EXPECT_EQ(cf->load(sp("bin.cfg")), OK);
}

// A failed save leaves the old file whole and no temporary file behind; a
// link planted under the old temporary name is not written through.
TEST_F(ConfigFileTest, FailedSaveKeepsOldFile) {
	write("keep.cfg", "old");
	write("victim", "precious");
	ASSERT_EQ(symlink(p("victim").c_str(), p("keep.cfg.tmp").c_str()), 0);
	// Far larger than the 4096-byte limit set below, so the write has to fail partway.
	cf->set_value("a", "b", String(std::string(100000, 'x').c_str()));

	struct rlimit old_limit;
	ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
	// SIGXFSZ ends the process by default. It is ignored before the limit drops, so that an
	// oversized write returns an error instead, and restored only once the limit is back.
	void (*old_handler)(int) = signal(SIGXFSZ, SIG_IGN);
	struct rlimit small = old_limit;
	// Only the soft limit is lowered; with the hard limit untouched, an unprivileged process can
	// raise it again.
	small.rlim_cur = 4096;
	ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
	// The result is kept and checked after the limit is restored, so that test output written to a
	// file is not cut off by it.
	Error err = cf->save(sp("keep.cfg"));
	setrlimit(RLIMIT_FSIZE, &old_limit);
	signal(SIGXFSZ, old_handler);
	EXPECT_NE(err, OK);
	EXPECT_EQ(read("keep.cfg"), "old");
	EXPECT_EQ(read("victim"), "precious");

	EXPECT_EQ(cf->save(sp("no/such/dir/x.cfg")), ERR_FILE_CANT_OPEN);

	DIR *d = opendir(dir.c_str());
	ASSERT_NE(d, nullptr);
	std::vector<std::string> names;
	while (struct dirent *e = readdir(d)) {
		if (e->d_name[0] != '.') {
			names.push_back(e->d_name);
		}
	}
	closedir(d);
	// readdir gives no fixed order, so the names are sorted before the comparison. The planted
	// link is expected in the list; any further name would be a leftover from one of the failed
	// saves.
	std::sort(names.begin(), names.end());
	EXPECT_EQ(names, (std::vector<std::string>{ "keep.cfg", "keep.cfg.tmp", "victim" }));

	// With room to write, the save goes through and the link stays a link.
	ASSERT_EQ(cf->save(sp("keep.cfg")), OK);
	EXPECT_EQ(read("victim"), "precious");
	// The 10 extra bytes are 5 for the header and its blank line, 3 for b=" and 2 for the closing
	// quote and newline.
	EXPECT_EQ(read("keep.cfg").size(), 100000u + 10u); // "[a]\n\nb=\"...\"\n"
}

} // namespace
