// The settings value text form, engine.cfg / override.cfg / engine.cfb
// reading and writing, and finding the project over a temporary tree.

#include "core/color.h"
#include "core/globals.h"
#include "core/image.h"
#include "core/io/file_access_pack.h"
#include "core/os/input_event.h"
#include "core/os/keyboard.h"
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

// A file that cannot be opened yields an empty string, so comparing the result with non-empty text
// also catches a missing file.
std::string read_file(const std::string &p_path) {
	std::ifstream in(p_path, std::ios::binary);
	std::stringstream ss;
	ss << in.rdbuf();
	return ss.str();
}

// Binary mode keeps bytes such as "\r\n" as given, and truncation drops earlier content. The
// stream is flushed and closed on return, so the next reader sees the whole text.
void write_file(const std::string &p_path, const std::string &p_data) {
	std::ofstream out(p_path, std::ios::binary | std::ios::trunc);
	out << p_data;
}

// stat follows symbolic links, so this asks about the target of a link. Checking the link itself
// takes lstat, as SaveIgnoresPlantedLink does.
bool file_exists(const std::string &p_path) {
	struct stat st;
	return stat(p_path.c_str(), &st) == 0;
}

// The names in a folder, sorted: what a save left behind.
std::vector<std::string> folder_names(const std::string &p_dir) {
	std::vector<std::string> names;
	DIR *d = opendir(p_dir.c_str());
	if (!d) {
		// An unreadable folder looks like an empty one here; callers compare with a non-empty
		// list, so that still fails the test.
		return names;
	}
	while (struct dirent *e = readdir(d)) {
		std::string n = e->d_name;
		if (n != "." && n != "..") {
			names.push_back(n);
		}
	}
	closedir(d);
	// readdir gives no fixed order, and the callers compare whole vectors, so the names have to be
	// sorted first.
	std::sort(names.begin(), names.end());
	return names;
}

// Values a 32-bit float or six decimals would change: below the sixth
// decimal, not a binary fraction, past 2^24, past the float range, and a
// negative zero.
const double AWKWARD_REALS[] = { 1e-7, 0.1, 1.0 / 3.0, 0.123456789, 16777217.0, 5000000000.0, 1e300, -0.0, -2.5e-310 };

// Compares bits because == treats -0.0 and 0.0 as equal, which would hide a lost sign.
bool same_double(double p_a, double p_b) {
	return memcmp(&p_a, &p_b, sizeof(double)) == 0;
}

// ---------------------------------------------------------------------------
// Text form
// ---------------------------------------------------------------------------

class TextFormTest : public ObjectTest {};

// Each row is decoded, checked for its type, then encoded again. The written form can differ from
// the text read, since the writer has one spelling per value: "key(65)" comes back as "key(A)".
// The vector rows read as vectors but write as "nil", because the writer has no form for them.
TEST_F(TextFormTest, ReadThenWrite) {
	struct Case {
		const char *text;
		Variant::Type type;
		const char *written;
	};
	// Near-identical rows mark the edges of the syntax. "[]" has no elements, "[ ]" has one blank
	// element that reads as nil, and the trailing comma of "[1, 2, ]" adds none. A color without
	// alpha gets ff in front, and a repeated dictionary key keeps its last value.
	const Case cases[] = {
		{ "TRUE", Variant::BOOL, "true" },
		{ "False", Variant::BOOL, "false" },
		{ "NIL", Variant::NIL, "nil" },
		{ "  42 ", Variant::INT, "42" },
		{ "42.0", Variant::REAL, "42.0" },
		{ "-7", Variant::INT, "-7" },
		{ "#80ff0000", Variant::COLOR, "#80ff0000" },
		{ "#ff0000", Variant::COLOR, "#ffff0000" },
		{ "\"a;b\" trailing", Variant::STRING, "\"a;b\"" },
		{ "\"x&lt;y&quot;&#xA;\"", Variant::STRING, "\"x&lt;y&quot;&#xA;\"" },
		{ "[]", Variant::ARRAY, "[]" },
		{ "[ ]", Variant::ARRAY, "[nil]" },
		{ "[1, 2, ]", Variant::ARRAY, "[1, 2]" },
		{ "[[1, 2], \"a,b\", {\"k\":[3]}]", Variant::ARRAY, "[[1, 2], \"a,b\", {\"k\":[3]}]" },
		{ "{1:2}", Variant::DICTIONARY, "{1:2}" },
		{ "{1.5:#ff000000, nil:[1], [2]:\"a:b\", key(A, C):3}", Variant::DICTIONARY, "{nil:[1], 1.5:#ff000000, key(A, C):3, [2]:\"a:b\"}" }, // keys in hash order
		{ "{\"1\":2}", Variant::DICTIONARY, "{\"1\":2}" },
		{ "{\"a\":1, \"a\":2}", Variant::DICTIONARY, "{\"a\":2}" },
		{ "1,2", Variant::VECTOR2, "nil" },
		{ "1,2,3", Variant::VECTOR3, "nil" },
		{ "a,b", Variant::VECTOR2, "nil" },
		{ "hello", Variant::NIL, "nil" },
		{ "", Variant::NIL, "nil" },
		{ "key(5)", Variant::INPUT_EVENT, "key(5)" },
		{ "key(65)", Variant::INPUT_EVENT, "key(A)" },
		{ "key(a, cs)", Variant::INPUT_EVENT, "key(A, CS)" },
		{ "key(Tab, S)", Variant::INPUT_EVENT, "key(Tab, S)" },
		{ "mbutton(1, 2)", Variant::INPUT_EVENT, "mbutton(1, 2)" },
		{ "jaxis(0, 3)", Variant::INPUT_EVENT, "jaxis(0, 3)" },
		{ "jbutton(2, 4)", Variant::INPUT_EVENT, "jbutton(2, 4)" },
		{ "img()", Variant::IMAGE, "img()" },
		{ "img(rgba, 0, 0, 0, )", Variant::IMAGE, "img()" },
		{ "img(rgb, 0, 1, 1, FF00FF)", Variant::IMAGE, "img(rgb, 0, 1, 1, FF00FF)" },
		{ "img(rgb, 0, 1, 1, ff00ff)", Variant::IMAGE, "img(rgb, 0, 1, 1, FF00FF)" },
		{ "img(custom, 0, 1, 1, 0102)", Variant::IMAGE, "img(custom, 0, 1, 1, 0102)" },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.text);
		// A new capture per row ties the zero count below to this row alone.
		ErrorCapture errors;
		Variant v = _decode_variant(c.text);
		EXPECT_EQ(v.get_type(), c.type);
		EXPECT_EQ(u8(_encode_variant(v)), c.written);
		EXPECT_EQ(errors.count(), 0u);
	}

	// An unknown key name still gives a key event, with scancode 0, rather than nil.
	InputEvent ie = _decode_variant("key(nosuchkey)");
	EXPECT_EQ(ie.type, InputEvent::KEY);
	EXPECT_EQ(ie.key.scancode, 0u);
	// The table can only check the type of a vector, because its written form is "nil"; the
	// numbers are checked here.
	Vector2 v2 = _decode_variant("1.5,-2");
	EXPECT_EQ(v2, Vector2(1.5, -2));
	Image img = _decode_variant("img(rgb, 0, 1, 1, FF00FF)");
	DVector<uint8_t> data = img.get_data();
	// One rgb pixel is three bytes, so FF00FF must unpack to 255, 0, 255. The size is asserted
	// before the bytes are read.
	ASSERT_EQ(data.size(), 3);
	EXPECT_EQ(data.read()[0], 255);
	EXPECT_EQ(data.read()[1], 0);
}

// Bad text reports an error and still returns a value. Text whose outer form cannot be made out
// gives nil, while a bad element inside a closed array or dictionary leaves the container's type:
// "[1" is nil but "[[1]" is an array.
TEST_F(TextFormTest, Malformed) {
	struct Case {
		const char *text;
		Variant::Type type;
		// The first message reported for the row. More may follow it as outer levels react, which
		// is why the loop asks for at least one error and compares only the first.
		const char *error;
	};
	// The image rows set the stated size against the data given: 2 by 2 rgb needs 12 bytes and
	// FF00FF supplies 3. For 70000 by 70000 the pixel count is 4900000000, which no longer fits 32
	// bits, so a product that wrapped around could miss the mismatch. Format names are matched by
	// case, unlike the hex digits.
	const Case cases[] = {
		{ "\"", Variant::NIL, "Condition ' end==0 ' is true. returned: Variant()" },
		{ "[1", Variant::NIL, "Condition ' close_pos==-1 ' is true. returned: Variant()" },
		{ "{1", Variant::NIL, "Condition ' close_pos==-1 ' is true. returned: Variant()" },
		{ "[\"a]", Variant::ARRAY, "Condition ' end==-1 ' is true. returned: Variant()" },
		{ "[[1]", Variant::ARRAY, "Condition ' level!=0 ' is true. returned: Variant()" },
		{ "{\"a\":(1}", Variant::DICTIONARY, "Condition ' end==-1 ' is true. returned: Variant()" },
		{ "key", Variant::NIL, "Condition ' begin==-1 ' is true. returned: Vector<String>()" },
		{ "key)(", Variant::NIL, "Condition ' end<begin ' is true. returned: Vector<String>()" },
		{ "key(a, b, c)", Variant::NIL, "Condition ' params.size()!=1 && params.size()!=2 ' is true. returned: Variant()" },
		{ "mbutton(1)", Variant::NIL, "Condition ' params.size()!=2 ' is true. returned: Variant()" },
		{ "img(rgb, 0, 1)", Variant::IMAGE, "Condition ' params.size()!=5 ' is true. returned: Image()" },
		{ "img(RGB, 0, 1, 1, FF00FF)", Variant::IMAGE, "Method/Function Failed, returning: Image()" },
		{ "img(rgb, 0, 1, 1, FF<0FF)", Variant::IMAGE, "Condition ' c=='<' ' is true. returned: ERR_FILE_CORRUPT" },
		{ "img(rgb, 0, 2, 2, FF00FF)", Variant::IMAGE, "Image sizes do not match the image data." },
		{ "img(rgb, 0, -1, 1, FF00FF)", Variant::IMAGE, "Image sizes do not match the image data." },
		{ "img(rgb, 0, 70000, 70000, )", Variant::IMAGE, "Image sizes do not match the image data." },
		{ "img(rgb, 2000000000, 1, 1, FF00FF)", Variant::IMAGE, "Image sizes do not match the image data." },
		{ "1,2,3,4", Variant::NIL, "Method/Function Failed, returning: Variant()" },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.text);
		ErrorCapture errors;
		Variant v = _decode_variant(c.text);
		EXPECT_EQ(v.get_type(), c.type);
		ASSERT_GE(errors.count(), 1u);
		EXPECT_EQ(errors.texts()[0], c.error);
		EXPECT_EQ(errors.get()[0].file, "core/globals.cpp");
		// A failed image is still of type IMAGE, so the type check cannot tell it from a good one;
		// only its emptiness does.
		if (c.type == Variant::IMAGE) {
			EXPECT_TRUE(((Image)v).empty());
		}
	}
	// The second argument is the file name that errors are reported under, so that another
	// reader's bad values point to that reader. The valid "[1]" adds no error, so the single one
	// comes from "[1".
	ErrorCapture errors;
	_decode_variant("[1]", "core/io/config_file.cpp");
	_decode_variant("[1", "core/io/config_file.cpp");
	ASSERT_EQ(errors.count(), 1u);
	EXPECT_EQ(errors.get()[0].file, "core/io/config_file.cpp");
	EXPECT_EQ(errors.get()[0].function, "_decode_variant");
}

TEST_F(TextFormTest, NestingDepthIsBounded) {
	// Both texts are balanced, so an error can only come from the depth and not from a missing
	// bracket.
	std::string deep(40, '[');
	deep += std::string(40, ']');
	ErrorCapture errors;
	Variant ok = _decode_variant(deep.c_str());
	EXPECT_EQ(ok.get_type(), Variant::ARRAY);
	EXPECT_EQ(errors.count(), 0u);

	std::string too_deep(5000, '[');
	too_deep += std::string(5000, ']');
	Variant v = _decode_variant(too_deep.c_str());
	EXPECT_EQ(v.get_type(), Variant::ARRAY); // the outer levels, innermost cut to nil
	// The cut is reported once, not again by each level that encloses it.
	EXPECT_EQ(errors.count(), 1u);
}

// These values are built directly rather than decoded, which covers ones the text reader does not
// produce, such as a mouse motion event or a typed int array.
TEST_F(TextFormTest, WriteForms) {
	InputEvent all;
	all.type = InputEvent::KEY;
	all.key.scancode = 'A';
	// With the four modifiers set, the written letters show their fixed order: C, S, A, M.
	all.key.mod.control = all.key.mod.shift = all.key.mod.alt = all.key.mod.meta = true;
	InputEvent motion;
	motion.type = InputEvent::MOUSE_MOTION;
	DVector<int> ints;
	ints.push_back(1);
	ints.push_back(2);
	Dictionary d;
	d[1] = 2;

	struct Case {
		Variant value;
		const char *written;
	};
	// Whole reals keep a ".0", even in front of an exponent. The typed int array is written like a
	// plain array, so its element type is not kept in the text. Colors are written alpha first,
	// and 0.5 becomes 7f: 0.5 * 255 is 127.5, cut to 127.
	const Case cases[] = {
		{ 2.5, "2.5" },
		{ 3.0, "3.0" },
		{ -0.25, "-0.25" },
		{ 0.1, "0.1" },
		{ 0.0000001, "1.0e-07" },
		{ 5000000000.0, "5000000000.0" },
		{ all, "key(A, CSAM)" },
		{ motion, "nil" },
		{ ints, "[1, 2]" },
		{ d, "{1:2}" },
		{ Vector2(1, 2), "nil" },
		{ Color(1, 0, 0.5, 1), "#ffff007f" },
		{ String("a<b&c"), "\"a&lt;b&amp;c\"" },
	};
	for (const Case &c : cases) {
		EXPECT_EQ(u8(_encode_variant(c.value)), c.written);
	}
	// The decimal point is what separates the two number types on reading, so a real written
	// without it would come back as an int.
	EXPECT_EQ(_decode_variant("3.0").get_type(), Variant::REAL);
	EXPECT_EQ(_decode_variant("0").get_type(), Variant::INT);
}

// A string value can hold quotes, line breaks and brackets and still come
// back whole, alone or inside an array: it cannot end its line early.
TEST_F(TextFormTest, StringsCannotBreakOut) {
	const char *texts[] = { "say \"hi\"", "two\nlines\r\n[section]\nkey=1", "a;b", "]\"}", "", "[[", "}:{", "a],b" };
	for (const char *t : texts) {
		String s = from_u8(t);
		String enc = _encode_variant(s);
		// The settings reader works line by line, so a raw line break in a value would end its
		// setting early and let the rest pass for a header or another key.
		EXPECT_EQ(enc.find("\n"), -1);
		EXPECT_EQ(enc.find("\r"), -1);
		EXPECT_EQ(u8(_decode_variant(enc)), t);
		Array a;
		a.push_back(s);
		// The number after the string guards the element boundary: if a comma or bracket of the
		// string were taken as syntax, the size or the elements would change.
		a.push_back(1);
		Array back = _decode_variant(_encode_variant(a));
		ASSERT_EQ(back.size(), 2);
		EXPECT_EQ(u8(back[0]), t);
		// One level down, brackets inside the string must not close the
		// inner array or dictionary.
		Dictionary d;
		// The text is used both as the key and inside the value, so the scan for the colon and the
		// scan for the closing brace each have to step over it.
		d[s] = a;
		Array outer;
		outer.push_back(d);
		outer.push_back(2);
		Array outer_back = _decode_variant(_encode_variant(outer));
		ASSERT_EQ(outer_back.size(), 2);
		EXPECT_EQ((int)outer_back[1], 2);
		Dictionary d_back = outer_back[0];
		ASSERT_EQ(d_back.size(), 1);
		ASSERT_TRUE(d_back.has(s));
		Array inner_back = d_back[s];
		ASSERT_EQ(inner_back.size(), 2);
		EXPECT_EQ(u8(inner_back[0]), t);
	}
}

TEST_F(TextFormTest, GetChunkAndParams) {
	String text = "[ab, (1,2), \"x,y\", [1,[2]], z]";
	// Starting at 1 and stopping one short of the length leaves out the outer brackets.
	int pos = 1;
	int limit = text.length() - 1;
	std::vector<std::string> chunks;
	while (pos < limit) {
		// _get_chunk moves pos past the chunk and its comma; the loop ends only through that.
		// Commas within parentheses, quotes or inner brackets do not split, and the chunks come
		// back without the blanks around them.
		chunks.push_back(u8(_get_chunk(text, pos, limit)));
	}
	EXPECT_EQ(chunks, (std::vector<std::string>{ "ab", "(1,2)", "\"x,y\"", "[1,[2]]", "z" }));

	// Unlike _get_chunk, _decode_params keeps the blank after a comma, so its callers must cope
	// with " b". Empty parentheses give one empty parameter, not zero.
	Vector<String> p = _decode_params("key(a, b)");
	ASSERT_EQ(p.size(), 2);
	EXPECT_EQ(u8(p[1]), " b");
	p = _decode_params("img()");
	ASSERT_EQ(p.size(), 1);
	EXPECT_EQ(u8(p[0]), "");
}

// ---------------------------------------------------------------------------
// Settings files
// ---------------------------------------------------------------------------

class SettingsFilesTest : public ObjectTest {
protected:
	// Absolute path of this test's own folder, without a trailing slash. It stays empty until
	// mkdtemp has succeeded.
	std::string dir;
	// Owned by the fixture: renew() replaces it and TearDown deletes it, so a copy of this pointer
	// must not be used after renew().
	Globals *g = nullptr;

	void SetUp() override {
		ObjectTest::SetUp();
		// mkdtemp writes the chosen name over the X's, so this has to be a writable array and not
		// a pointer to a literal.
		char tmpl[] = "/tmp/orvane_settings_XXXXXX";
		ASSERT_NE(mkdtemp(tmpl), nullptr);
		dir = tmpl;
		g = memnew(Globals);
	}
	void TearDown() override {
		// Null when SetUp stopped at the failed mkdtemp, since the store is created after that
		// check.
		if (g) {
			memdelete(g);
		}
		std::string cmd = "rm -rf '" + dir + "'";
		EXPECT_EQ(system(cmd.c_str()), 0);
		ObjectTest::TearDown();
	}
	// The same path in two string types: p() for the file helpers here, sp() for the calls into
	// the store.
	std::string p(const std::string &p_name) const { return dir + "/" + p_name; }
	String sp(const std::string &p_name) const { return from_u8(p(p_name)); }

	// A fresh store (the old one deleted first: one store at a time).
	void renew() {
		memdelete(g);
		g = memnew(Globals);
	}
};

// As the writer lays it out: sections by name, the empty one first with no
// header, keys by order number.
const char *const CANONICAL_CFG =
		"top=1\n"
		"\n[application]\n\n"
		"name=\"Demo &quot;x&quot;\"\n"
		"main_scene=\"res://main.scn\"\n"
		"\n[display]\n\n"
		"width=800\n"
		"height=600\n"
		"fullscreen=false\n"
		"\n[input]\n\n"
		"jump=[key(Space), jbutton(0, 1)]\n"
		"\n[misc]\n\n"
		"color=#ff102030\n"
		"ratio=0.5\n"
		"list=[1, \"two\", {\"k\":3.5}]\n"
		"pic=img(rgb, 0, 1, 1, FF00FF)\n"
		"\n[\xC3\xBCmlaut]\n\n"
		"k\xC3\xA9y=\"v\"\n";

// Goes from text to the store and out as text and as binary, then from the binary into a fresh
// store and out in both forms again. Equal bytes at each end show that values, names, order and
// layout survive either route.
TEST_F(SettingsFilesTest, TextAndBinaryRoundTripByteForByte) {
	write_file(p("in.cfg"), CANONICAL_CFG);
	ErrorCapture errors;
	ASSERT_EQ(g->_load_settings(sp("in.cfg")), OK);
	// The stored value holds real quotes; the &quot; form exists only in the file.
	EXPECT_EQ(u8(g->get("application/name")), "Demo \"x\"");
	EXPECT_EQ((int)g->get("top"), 1);
	ASSERT_EQ(g->save_custom(sp("out.cfg")), OK);
	EXPECT_EQ(read_file(p("out.cfg")), CANONICAL_CFG);
	EXPECT_FALSE(file_exists(p("out.cfg.tmp")));

	ASSERT_EQ(g->save_custom(sp("out.cfb")), OK);
	std::string cfb = read_file(p("out.cfb"));
	ASSERT_GE(cfb.size(), 8u);
	EXPECT_EQ(cfb.substr(0, 4), "ECFG");
	// The count follows the four magic bytes, low byte first. The canonical text has 1 + 2 + 3 + 1
	// + 4 + 1 = 12 settings.
	EXPECT_EQ((uint8_t)cfb[4], 12); // entries

	// Without a new store, the settings loaded from in.cfg would still be there and could hide a
	// loss in the binary file.
	renew();
	ASSERT_EQ(g->_load_settings_binary(sp("out.cfb")), OK);
	ASSERT_EQ(g->save_custom(sp("again.cfb")), OK);
	EXPECT_EQ(read_file(p("again.cfb")), cfb);
	ASSERT_EQ(g->save_custom(sp("again.cfg")), OK);
	EXPECT_EQ(read_file(p("again.cfg")), CANONICAL_CFG);
	EXPECT_EQ(errors.count(), 0u);
}

// Reals that a float or six decimals cannot hold come back from the text
// file as the same double, sign of zero included.
TEST_F(SettingsFilesTest, RealsKeepTheirValue) {
	for (double value : AWKWARD_REALS) {
		SCOPED_TRACE(value);
		g->set("r/k", value);
		g->set_persisting("r/k", true);
		ASSERT_EQ(g->save_custom(sp("reals.cfg")), OK);
		renew();
		ASSERT_EQ(g->_load_settings(sp("reals.cfg")), OK);
		Variant back = g->get("r/k");
		// The type comes first because a value such as 16777217.0, written without its decimal
		// point, would be read as an int and could still convert to the same double.
		ASSERT_EQ(back.get_type(), Variant::REAL);
		EXPECT_TRUE(same_double((double)back, value)) << (double)back;
	}
}

TEST_F(SettingsFilesTest, WriterLayout) {
	g->set("application/disable_stdout", true);
	g->set_persisting("application/disable_stdout", true);
	g->set("display/width", 800);
	g->set_persisting("display/width", true);
	ASSERT_EQ(g->save_custom(sp("a.cfg")), OK);
	// The blank line in front of a header is left out for the first section when no keys come
	// before it, unlike in CANONICAL_CFG, where "top" does.
	EXPECT_EQ(read_file(p("a.cfg")), "[application]\n\ndisable_stdout=true\n\n[display]\n\nwidth=800\n");

	// Order numbers decide within a section, then names; custom values go
	// last; masks leave settings out; "global" keeps its header.
	g->set("display/b", 1);
	g->set("display/a", 2);
	g->set("input/x", 3);
	g->set("global/x", 4);
	for (const char *k : { "display/b", "display/a", "input/x", "global/x" }) {
		g->set_persisting(k, true);
	}
	// Without the custom value, b (20) would come before a and width, which tie at 21 and so fall
	// back to their names. As a custom value b moves to the end, giving a=2, width=800, b=9, with
	// 9 in place of the stored 1.
	g->set_order("display/b", 20);
	g->set_order("display/a", 21);
	g->set_order("display/width", 21);
	Map<String, Variant> custom;
	custom["display/b"] = 9;
	Set<String> masks;
	// The mask takes out the only key of its section, and the [input] header goes with it.
	masks.insert("input/*");
	ASSERT_EQ(g->save_custom(sp("b.cfg"), custom, masks), OK);
	EXPECT_EQ(read_file(p("b.cfg")),
			"[application]\n\ndisable_stdout=true\n"
			"\n[display]\n\na=2\nwidth=800\nb=9\n"
			"\n[global]\n\nx=4\n");

	renew();
	ASSERT_EQ(g->_load_settings(sp("b.cfg")), OK);
	// On reading, the [global] section adds no prefix, so the setting written from "global/x"
	// returns as plain "x".
	EXPECT_TRUE(g->has("x"));
	EXPECT_FALSE(g->has("global/x"));
}

TEST_F(SettingsFilesTest, TextReaderLines) {
	write_file(p("engine.cfg"),
			"; only a comment\n"
			"[display]; header then comment\n"
			"width=800 ; a comment\n"
			"title=\"a;b\" ; c\n"
			"bare\n"
			"[broken] ;x\n"
			"[other]\n"
			"\r\n"
			"gone=1\n"
			"gone=word\n"
			"k = [1, 2]\r\n");
	ErrorCapture errors;
	// Bad lines are reported one by one but do not fail the load, so the result is OK in spite of
	// the three errors expected below.
	ASSERT_EQ(g->_load_settings(sp("engine.cfg")), OK);
	EXPECT_EQ((int)g->get("display/width"), 800);
	EXPECT_EQ(u8(g->get("display/title")), "a;b");
	// Blanks around "=" and the carriage return are not part of the key or the value.
	EXPECT_EQ(((Array)g->get("other/k")).size(), 2);
	EXPECT_TRUE(g->is_persisting("other/k"));
	// The bare word reads as nil, and storing nil removes the value set by the line before.
	// Marking the name as persisting then finds no such setting, which is the third error below.
	EXPECT_FALSE(g->has("other/gone"));
	// Errors come in line order: the line without "=", the header "[broken] ;x", then the removed
	// key. The blank before that header's comment matters, as "[display]; header" is accepted.
	EXPECT_EQ(errors.texts(), (std::vector<std::string>{
									  "Syntax error on line 5 of file " + p("engine.cfg"),
									  "Condition ' end!=line.length()-1 ' is true. Continuing..:",
									  "Condition ' !props.has(p_name) ' is true.",
							  }));
	EXPECT_EQ(errors.get()[0].function, "_load_settings");

	// Only a file that cannot be opened makes the load itself fail here.
	EXPECT_EQ(g->_load_settings(sp("missing.cfg")), ERR_FILE_CANT_OPEN);
}

// Every error names the file and the line, and a header that cannot be read
// never lets the keys under it land in the section before it.
TEST_F(SettingsFilesTest, TextErrorsNameTheLineAndKeepSections) {
	const std::string skipped = ": the keys up to the next section header are skipped";
	struct Case {
		const char *name;
		std::string text;
		// Names that must and must not exist after the load. For a bad header "[b", the key y must
		// turn up neither in the section before (a/y), nor in the unreadable one (b/y), nor
		// without a section (y).
		std::vector<std::string> present, absent;
		std::string error, detail; // detail after "<file>:"
	} cases[] = {
		{ "unclosed header", "[a]\nx=1\n[b\ny=2\n[c]\nz=3\n", { "a/x", "c/z" }, { "a/y", "b/y", "y" },
		  "Condition ' end!=line.length()-1 ' is true. Continuing..:", "3" + skipped },
		{ "invalid UTF-8 in a header", "[a]\nx=1\n[b\xff]\ny=2\n[c]\nz=3\n", { "a/x", "c/z" }, { "a/y", "b/y", "y" },
		  "Invalid UTF-8 on line 3 of file " + p("engine.cfg"), "3" + skipped },
		{ "invalid UTF-8 in a key line", "[a]\nx=\"\xc3\"\ny=2\n", { "a/y" }, { "a/x" },
		  "Invalid UTF-8 on line 2 of file " + p("engine.cfg"), "2" },
		{ "unclosed quote", "[a]\nw=1\nx=\"abc\ny=2\n", { "a/w", "a/y" }, {},
		  "Condition ' end==0 ' is true. returned: Variant()", "3" },
		{ "syntax error", "[a]\nbare\ny=2\n", { "a/y" }, {},
		  "Syntax error on line 2 of file " + p("engine.cfg"), "2" },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		// Keys left from the row before could otherwise satisfy the checks of this one.
		renew();
		write_file(p("engine.cfg"), c.text);
		ErrorCapture errors;
		TestOS::get()->begin_capture(); // the UTF-8 decoder prints its own note
		ASSERT_EQ(g->_load_settings(sp("engine.cfg")), OK);
		TestOS::get()->end_capture();
		for (const std::string &k : c.present)
			EXPECT_TRUE(g->has(from_u8(k))) << k;
		for (const std::string &k : c.absent)
			EXPECT_FALSE(g->has(from_u8(k))) << k;
		// (A value that reads as nil also reports that nothing was stored.)
		ASSERT_GE(errors.count(), 1u);
		EXPECT_EQ(errors.texts()[0], c.error);
		EXPECT_EQ(errors.get()[0].detail, p("engine.cfg") + ":" + c.detail);
	}
}

// Every cut of a valid file loads without a crash; cuts inside the binary
// entries load nothing.
TEST_F(SettingsFilesTest, TruncatedAndCorruptedFiles) {
	write_file(p("in.cfg"), CANONICAL_CFG);
	ASSERT_EQ(g->_load_settings(sp("in.cfg")), OK);
	ASSERT_EQ(g->save_custom(sp("full.cfb")), OK);
	std::string cfb = read_file(p("full.cfb"));
	std::string cfg = CANONICAL_CFG;

	ErrorCapture errors;
	// The loop stops before the full size, so each file lacks at least one byte. Even when just
	// the last byte is gone no setting may appear, so entries must not be stored before the whole
	// file has proved readable.
	for (size_t cut = 0; cut < cfb.size(); cut++) {
		renew();
		write_file(p("cut.cfb"), cfb.substr(0, cut));
		EXPECT_EQ(g->_load_settings_binary(sp("cut.cfb")), ERR_FILE_CORRUPT) << cut;
		EXPECT_FALSE(g->has("top")) << cut;
	}
	// A cut text file still loads with OK, because a broken line is only reported and the lines
	// before it stay valid.
	for (size_t cut = 0; cut < cfg.size(); cut += 3) {
		renew();
		write_file(p("cut.cfg"), cfg.substr(0, cut));
		EXPECT_EQ(g->_load_settings(sp("cut.cfg")), OK);
	}

	struct Case {
		// A std::string, since the data holds zero bytes; the rows built from literals pass an
		// explicit length because a plain literal would end at the first zero.
		std::string bytes;
		Error result;
	};
	// The last row adds up to 21 bytes: magic 4, count 4, key length 4, the key "k" 1, value
	// length 4, value 4. Its lengths are consistent, so the reader can pass over the undecodable
	// value and still return OK.
	const Case cases[] = {
		{ "XCFG" + std::string(4, '\0'), ERR_FILE_CORRUPT },
		{ "ECFG" + std::string(4, '\0'), OK },
		{ std::string("ECFG\x05\0\0\0", 8), ERR_FILE_CORRUPT }, // count past the entries
		{ std::string("ECFG\x01\0\0\0\xff\xff\xff\xff", 12), ERR_FILE_CORRUPT }, // key length past the end
		{ std::string("ECFG\x01\0\0\0\x01\0\0\0k\x04\0\0\0\xff\xff\0\0", 21), OK }, // value that does not decode: skipped
	};
	for (const Case &c : cases) {
		renew();
		write_file(p("bad.cfb"), c.bytes);
		EXPECT_EQ(g->_load_settings_binary(sp("bad.cfb")), c.result);
		EXPECT_FALSE(g->has("k"));
	}
	renew();
	// The capture still holds the errors of the cuts and rows above, which would spoil the count
	// of one below.
	errors.clear();
	write_file(p("bad.cfb"), "XCFG1234");
	g->_load_settings_binary(sp("bad.cfb"));
	ASSERT_EQ(errors.count(), 1u);
	EXPECT_EQ(errors.texts()[0], "Method/Function Failed, returning: ERR_FILE_CORRUPT;");
	EXPECT_EQ(errors.get()[0].detail, "Corrupted header in binary engine.cfb (not ECFG)");
}

TEST_F(SettingsFilesTest, SaveRefusals) {
	ErrorCapture errors;
	EXPECT_EQ(g->save_custom(""), ERR_INVALID_PARAMETER);
	// The extension is matched by case, so "CFG" is not taken for "cfg".
	EXPECT_EQ(g->save_custom(sp("x.CFG")), ERR_FILE_UNRECOGNIZED);
	EXPECT_EQ(g->save(), ERR_UNCONFIGURED); // no resource directory: never "/engine.cfg"
	EXPECT_EQ(g->save_custom(sp("no/such/dir/engine.cfg")), ERR_FILE_CANT_OPEN);
	EXPECT_EQ(errors.texts(), (std::vector<std::string>{
									  "Condition ' p_path==\"\" ' is true. returned: ERR_INVALID_PARAMETER",
									  "Method/Function Failed, returning: ERR_FILE_UNRECOGNIZED",
									  "Condition ' resource_path==\"\" ' is true. returned: ERR_UNCONFIGURED",
									  "Condition ' err ' is true. returned: err",
							  }));
	EXPECT_EQ(errors.get()[3].detail, "Coudln't save engine.cfg - " + p("no/such/dir/engine.cfg"));

	// save() builds its path from the resource path, so the call refused above succeeds once this
	// is set.
	g->set_resource_path(from_u8(dir));
	g->set("a/b", 1);
	g->set_persisting("a/b", true);
	EXPECT_EQ(g->save(), OK);
	EXPECT_EQ(read_file(p("engine.cfg")), "[a]\n\nb=1\n");
}

// A failed save leaves the old file whole: a value that cannot be marshalled,
// or a write that fails partway (file size limit).
TEST_F(SettingsFilesTest, FailedSaveKeepsOldFile) {
	// "old" is valid in neither format, so a file that still holds it was not rewritten.
	write_file(p("engine.cfb"), "old");
	write_file(p("engine.cfg"), "old");
	Array deep;
	// Each pass wraps the previous array in a new one, giving 300 levels around an empty array,
	// deeper than the binary form accepts.
	for (int i = 0; i < 300; i++) {
		Array outer;
		outer.push_back(deep);
		deep = outer;
	}
	g->set("a/deep", deep);
	g->set_persisting("a/deep", true);
	{
		ErrorCapture errors;
		EXPECT_EQ(g->save_custom(sp("engine.cfb")), ERR_INVALID_DATA);
		EXPECT_EQ(errors.texts().back(), "Condition ' err != OK ' is true. returned: ERR_INVALID_DATA");
	}
	EXPECT_EQ(read_file(p("engine.cfb")), "old");
	const std::vector<std::string> only_old = { "engine.cfb", "engine.cfg" };
	// Also shows that the failed save left no temporary file beside the old ones.
	EXPECT_EQ(folder_names(dir), only_old);

	// Replaces the nested value by a flat one that both formats can encode, but at 100000
	// characters it is far over the 4096-byte limit, so this time the write itself fails.
	g->set("a/deep", String(std::string(100000, 'x').c_str()));
	struct rlimit old_limit;
	ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
	// Going over the file size limit raises SIGXFSZ, which ends the process by default. With the
	// signal ignored, the write returns an error that the save can handle. This must come before
	// the limit is lowered.
	void (*old_handler)(int) = signal(SIGXFSZ, SIG_IGN);
	struct rlimit small = old_limit;
	// Only the soft limit changes; an unprivileged process could not raise a lowered hard limit
	// again.
	small.rlim_cur = 4096;
	ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
	// Kept until the limit is restored, because it covers the whole process and so also test
	// output that goes to a file.
	Error text_err, bin_err;
	{
		ErrorCapture errors;
		text_err = g->save_custom(sp("engine.cfg"));
		bin_err = g->save_custom(sp("engine.cfb"));
	}
	setrlimit(RLIMIT_FSIZE, &old_limit);
	signal(SIGXFSZ, old_handler);
	EXPECT_NE(text_err, OK);
	EXPECT_NE(bin_err, OK);
	EXPECT_EQ(read_file(p("engine.cfg")), "old");
	EXPECT_EQ(read_file(p("engine.cfb")), "old");
	EXPECT_EQ(folder_names(dir), only_old);
}

// A save never writes one setting as another: a name that would be read
// back under another name fails the save before the file is touched. The
// first row's name comes from a file: the header "[a/x=y]" makes the
// setting "a/x=y/k", which the writer would split into the section "a" and
// the key "x=y/k", read back as "a/x". "global//x" would be read back as
// "/x", which no file holds (a header "[global/]" with the key "x" makes it).
TEST_F(SettingsFilesTest, NamesAFileCannotHoldFailTheSave) {
	struct Case {
		const char *name;
		const char *file;
		// The end of the expected message, which also tells the two checks apart. A name with its
		// slash at position 0, such as "/x", is refused in both formats; the "text settings file"
		// rows are names that only the text form cannot hold.
		const char *detail;
	};
	const Case cases[] = {
		{ "a/x=y/k", "engine.cfg", "text settings file" },
		{ "a/ k", "engine.cfg", "text settings file" },
		{ "a/[k]", "engine.cfg", "text settings file" },
		{ "a/k;note", "engine.cfg", "text settings file" },
		{ "a;b/k", "engine.cfg", "text settings file" },
		{ "a/k\nl", "engine.cfg", "text settings file" },
		{ "global//x", "engine.cfg", "text settings file" },
		{ "/x", "engine.cfg", "settings file" },
		{ "/x", "engine.cfb", "settings file" },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		renew();
		write_file(p("engine.cfg"), "old");
		write_file(p("engine.cfb"), "old");
		if (std::string(c.name) == "a/x=y/k") {
			write_file(p("in.cfg"), "[a/x=y]\nk=1\n");
			ASSERT_EQ(g->_load_settings(sp("in.cfg")), OK);
			ASSERT_TRUE(g->has("a/x=y/k"));
		} else {
			g->set(from_u8(c.name), 1);
			g->set_persisting(from_u8(c.name), true);
		}
		// A valid setting beside the bad one: the save has to fail as a whole, not write the part
		// it can.
		g->set("b/kept", 2);
		g->set_persisting("b/kept", true);
		ErrorCapture errors;
		EXPECT_EQ(g->save_custom(sp(c.file)), ERR_INVALID_DATA);
		// The save stops at the first name it cannot keep, so there is one error and not one per
		// setting.
		ASSERT_EQ(errors.count(), 1u);
		const bool text_only = std::string(c.detail) != "settings file";
		EXPECT_EQ(errors.get()[0].error, std::string("Condition ' ") + (text_only ? "!keeps_name" : "div == 0") + " ' is true. returned: ERR_INVALID_DATA");
		EXPECT_EQ(errors.get()[0].detail, "The setting \"" + std::string(c.name) + "\" cannot be written to a " + c.detail + ": it would be read back as another setting");
		EXPECT_EQ(read_file(p(c.file)), "old");
	}

	// Names a file holds as they are still save: a second slash stays in the
	// key, and "global" keeps its header (WriterLayout).
	renew();
	// The writer splits at the first slash only, giving the section "a" and the key "b/c"; the
	// reader joins them to the same name.
	g->set("a/b/c", 1);
	g->set_persisting("a/b/c", true);
	ASSERT_EQ(g->save_custom(sp("ok.cfg")), OK);
	EXPECT_EQ(read_file(p("ok.cfg")), "[a]\n\nb/c=1\n");
	renew();
	ASSERT_EQ(g->_load_settings(sp("ok.cfg")), OK);
	EXPECT_EQ((int)g->get("a/b/c"), 1);
}

// A project can ship "engine.cfg.tmp" (the name saves once wrote through) as
// a link to a file elsewhere: saving must not write through it.
TEST_F(SettingsFilesTest, SaveIgnoresPlantedLink) {
	write_file(p("victim"), "precious");
	g->set_resource_path(from_u8(dir));
	g->set("a/b", 1);
	g->set_persisting("a/b", true);
	for (const char *name : { "engine.cfg", "engine.cfb" }) {
		SCOPED_TRACE(name);
		std::string planted = p(name) + ".tmp";
		ASSERT_EQ(symlink(p("victim").c_str(), planted.c_str()), 0);
		ASSERT_EQ(g->save_custom(sp(name)), OK);
		EXPECT_EQ(read_file(p("victim")), "precious");
		struct stat st;
		// lstat looks at the link itself. stat would follow it to "victim" and could not show
		// whether the link is still there.
		ASSERT_EQ(lstat(planted.c_str(), &st), 0);
		EXPECT_TRUE(S_ISLNK(st.st_mode));
		renew();
		std::string n = name;
		ASSERT_EQ(n == "engine.cfg" ? g->_load_settings(sp(name)) : g->_load_settings_binary(sp(name)), OK);
		EXPECT_EQ((int)g->get("a/b"), 1);
		// The store was replaced, so the next round's save needs the mark and the resource path
		// set again.
		g->set_persisting("a/b", true);
		g->set_resource_path(from_u8(dir));
	}
	// Both links are still there, and no further temporary file was left behind.
	EXPECT_EQ(folder_names(dir), (std::vector<std::string>{ "engine.cfb", "engine.cfb.tmp", "engine.cfg", "engine.cfg.tmp", "victim" }));
}

TEST_F(SettingsFilesTest, OptimizerPresets) {
	g->set("optimizer_presets/b/x", 1);
	g->set("optimizer_presets/a/y", 1);
	g->set("optimizer_presets/a/z", 1);
	// Returns one name per setting, not per preset: "a" appears twice, for y and z. The names come
	// sorted, although b was set first.
	Vector<String> presets = g->get_optimizer_presets();
	ASSERT_EQ(presets.size(), 3);
	EXPECT_EQ(u8(presets[0]), "a");
	EXPECT_EQ(u8(presets[1]), "a");
	EXPECT_EQ(u8(presets[2]), "b");
}

// ---------------------------------------------------------------------------
// Finding the project
// ---------------------------------------------------------------------------

TEST_F(SettingsFilesTest, SearchUpwardFindsTheGame) {
	// mkdir creates only the last part of a path, so the levels are made from the top down.
	ASSERT_EQ(mkdir(p("game").c_str(), 0755), 0);
	ASSERT_EQ(mkdir(p("game/a").c_str(), 0755), 0);
	ASSERT_EQ(mkdir(p("game/a/b").c_str(), 0755), 0);
	ASSERT_EQ(mkdir(p("game/a/b/c").c_str(), 0755), 0);
	write_file(p("game/engine.cfg"), "[display]\nwidth=1\n");
	// Would raise a second error if it were read; the single error expected below shows that
	// engine.cfg is taken first and the binary file beside it is left alone.
	write_file(p("game/engine.cfb"), "ECFG garbage never read");
	write_file(p("game/override.cfg"), "[display]\nheight=2\n");
	// A damaged binary file counts as not found: the search goes on above.
	write_file(p("game/a/engine.cfb"), "XXXX1234");

	ErrorCapture errors;
	EXPECT_EQ(g->setup(sp("game/a/b/c/"), ""), OK);
	// The resource path is the folder where the file was found, not where the search began, and it
	// has no trailing slash.
	EXPECT_EQ(u8(g->get_resource_path()), p("game"));
	EXPECT_EQ((int)g->get("display/width"), 1);
	EXPECT_EQ((int)g->get("display/height"), 2);
	EXPECT_EQ(errors.count(), 1u); // the damaged engine.cfb
}

TEST_F(SettingsFilesTest, SearchBinaryThenOverride) {
	{
		Globals *first = g;
		first->set("k/v", 7);
		first->set_persisting("k/v", true);
		ASSERT_EQ(first->save_custom(sp("engine.cfb")), OK);
	}
	// The store that set k/v is gone, so the 7 below can only come from engine.cfb.
	renew();
	write_file(p("override.cfg"), "[k]\nw=8\n");
	// sp("") is the folder with a trailing slash, which the resource path below no longer has.
	// override.cfg is applied on top of a binary project file as well.
	EXPECT_EQ(g->setup(sp(""), ""), OK);
	EXPECT_EQ((int)g->get("k/v"), 7);
	EXPECT_EQ((int)g->get("k/w"), 8);
	EXPECT_EQ(u8(g->get_resource_path()), dir);
}

TEST_F(SettingsFilesTest, SearchFailures) {
	// Nothing from here to the root (a temp directory has no engine.cfg
	// above it).
	EXPECT_EQ(g->setup(from_u8(dir), ""), ERR_FILE_NOT_FOUND);
	// A failed search leaves the resource path at the folder where it started.
	EXPECT_EQ(u8(g->get_resource_path()), dir);

	// A main pack that cannot be loaded is the one reported failure.
	ErrorCapture errors;
	// The capture starts after the first setup call, so the list below holds just the errors of
	// this one.
	EXPECT_EQ(g->setup("", sp("nothing.pck")), ERR_CANT_OPEN);
	EXPECT_EQ(errors.texts(), (std::vector<std::string>{ "Condition ' !ok ' is true. returned: ERR_CANT_OPEN" }));
}

} // namespace
