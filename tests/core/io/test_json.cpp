#include "core/io/json.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstring>
#include <vector>
#include <string>

#include "core/io/marshalls.h"
#include "core/os/memory.h"
#include "core/os/thread.h"
#include "tests/support/core_test_support.h"
#include "tests/support/string_test_util.h"

namespace {

struct JsonCase {
	const char *name;
	const char *text;
	Error err;
	const char *message; // error text, or the printed dictionary on success
	int line;
};

TEST(Json, ParseTable) {
	const JsonCase cases[] = {
		{ "object", "{\"a\":1,\"b\":[true,false,null],\"c\":\"x\"}", OK, nullptr, 0 },
		{ "trailing comma object", "{\"a\":1,}", OK, nullptr, 0 },
		{ "trailing comma array", "{\"a\":[1,2,]}", OK, nullptr, 0 },
		{ "stops after colon", "{\"a\":", OK, nullptr, 0 },
		{ "stops after brace", "{", OK, nullptr, 0 },
		{ "not an object", "[1]", ERR_PARSE_ERROR, "Expected '{'", 0 },
		{ "empty text", "", ERR_PARSE_ERROR, "Expected '{'", 0 },
		{ "space before end", "{ ", ERR_PARSE_ERROR, "Expected key", 0 },
		{ "value missing", "{\"a\": ", ERR_PARSE_ERROR, "Expected value, got EOF.", 0 },
		{ "leading comma", "{\"a\":[,1]}", ERR_PARSE_ERROR, "Expected value, got ','.", 0 },
		{ "missing comma", "{\"a\":[1 2]}", ERR_PARSE_ERROR, "Expected ','", 0 },
		{ "missing object comma", "{\"a\":1 \"b\":2}", ERR_PARSE_ERROR, "Expected '}' or ','", 0 },
		{ "missing colon", "{\"a\" 1}", ERR_PARSE_ERROR, "Expected ':'", 0 },
		{ "key not string", "{1:2}", ERR_PARSE_ERROR, "Expected key", 0 },
		{ "True", "{\"a\":True}", ERR_PARSE_ERROR, "Expected 'true','false' or 'null', got 'True'.", 0 },
		{ "NULL", "{\"a\":NULL}", ERR_PARSE_ERROR, "Expected 'true','false' or 'null', got 'NULL'.", 0 },
		{ "lone minus", "{\"a\":[-]}", ERR_PARSE_ERROR, "Expected ','", 0 },
		{ "unexpected", "{\"a\":#}", ERR_PARSE_ERROR, "Unexpected character.", 0 },
		{ "unterminated", "{\"a\":\"abc", ERR_PARSE_ERROR, "Unterminated String", 0 },
		{ "unterminated escape", "{\"a\":\"abc\\", ERR_PARSE_ERROR, "Unterminated String", 0 },
		{ "bad escape", "{\"a\":\"\\q\"}", ERR_PARSE_ERROR, "Invalid escape sequence", 0 },
		{ "bad hex", "{\"a\":\"\\u12g4\"}", ERR_PARSE_ERROR, "Malformed hex constant in string", 0 },
		{ "cut hex", "{\"a\":\"\\u12", ERR_PARSE_ERROR, "Unterminated String", 0 },
		{ "lines counted", "\n\n{\"a\":1,\n\"b\" 2}", ERR_PARSE_ERROR, "Expected ':'", 3 },
		{ "line in string", "{\"a\":\"x\ny\",\n#", ERR_PARSE_ERROR, "Unexpected character.", 2 },
	};
	for (const JsonCase &c : cases) {
		SCOPED_TRACE(c.name);
		Dictionary d;
		String err_text;
		int line = -1;
		EXPECT_EQ(JSON::parse(c.text, d, err_text, line), c.err);
		if (c.err != OK) {
			EXPECT_EQ(u8(err_text), c.message);
			EXPECT_EQ(line, c.line);
		}
	}
}

TEST(Json, ValuesAndPrinting) {
	Dictionary d;
	d["keep"] = "me";
	String err;
	int line = 0;
	ASSERT_EQ(JSON::parse("{\"n\":12, \"s\":\"a\\\"b\\u0041\\/\", \"l\":[1,{\"x\":null}], \"n\":-2.5e1}", d, err, line), OK);
	EXPECT_EQ(d["n"].get_type(), Variant::REAL);
	EXPECT_EQ((double)d["n"], -25.0); // a repeated key replaces the earlier value
	EXPECT_EQ(u8(d["s"]), "a\"bA/");
	EXPECT_EQ(u8(d["keep"]), "me");

	Dictionary p;
	p[1] = 12.0;
	EXPECT_EQ(u8(JSON::print(p)), "{\"1\":12}");
	Dictionary q;
	q["t"] = "line\nbreak \"q\" it's?";
	EXPECT_EQ(u8(JSON::print(q)), "{\"t\":\"line\\nbreak \\\"q\\\" it's?\"}");
	Dictionary back;
	ASSERT_EQ(JSON::parse(JSON::print(q), back, err, line), OK);
	EXPECT_EQ(u8(back["t"]), "line\nbreak \"q\" it's?");
}

// "\u0000" reads as a NUL character; printing it back writes the escape, since
// the reader takes a raw NUL for the end of the text.
TEST(Json, NulCharacterPrintsAsAnEscape) {
	Dictionary d;
	String err;
	int line = 0;
	ASSERT_EQ(JSON::parse("{\"s\":\"x\\u0000y\"}", d, err, line), OK);
	const String s = d["s"];
	ASSERT_EQ(s.length(), 3);
	EXPECT_EQ(s[1], 0);
	const String printed = JSON::print(d);
	EXPECT_EQ(u8(printed), "{\"s\":\"x\\u0000y\"}");
	Dictionary back;
	ASSERT_EQ(JSON::parse(printed, back, err, line), OK) << u8(err);
	EXPECT_EQ(u8(JSON::print(back)), u8(printed));
}

// A pair of escaped surrogates is one character; a surrogate without its
// other half becomes U+FFFD, so the text is always whole UTF-8.
TEST(Json, SurrogatePairsJoin) {
	const struct {
		const char *json;
		std::vector<uint32_t> chars;
	} cases[] = {
		{ "\\ud83d\\ude39", { 0x1F639 } },
		{ "\\uD83D\\uDE39!", { 0x1F639, '!' } },
		{ "\\ud800\\udc00\\udbff\\udfff", { 0x10000, 0x10FFFF } },
		{ "\\ud83d", { 0xFFFD } },
		{ "\\ude39", { 0xFFFD } },
		{ "\\ude39\\ud83d", { 0xFFFD, 0xFFFD } },
		{ "\\ud83dx", { 0xFFFD, 'x' } },
		{ "\\ud83d\\u0041", { 0xFFFD, 'A' } },
		{ "\\ud83d\\ud83d\\ude39", { 0xFFFD, 0x1F639 } },
		{ "\\ud83d\\n", { 0xFFFD, '\n' } },
		{ "\\u00e9\\uffff", { 0xE9, 0xFFFF } },
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.json);
		Dictionary d;
		String err;
		int line = 0;
		ASSERT_EQ(JSON::parse(String("{\"s\":\"") + c.json + "\"}", d, err, line), OK) << u8(err);
		const String s = d["s"];
		std::vector<uint32_t> got;
		for (int i = 0; i < s.length(); i++) {
			got.push_back((uint32_t)s[i]);
		}
		EXPECT_EQ(got, c.chars);
		String back;
		const CharString utf8 = s.utf8();
		ASSERT_EQ(back.parse_utf8(utf8.get_data(), utf8.length()), false) << "not UTF-8";
		EXPECT_EQ(back, s);
	}

	Dictionary d;
	String err;
	int line = 0;
	ASSERT_EQ(JSON::parse("{\"s\":\"\\ud83d\\ude39\"}", d, err, line), OK);
	EXPECT_EQ(std::string(String(d["s"]).utf8().get_data()), "\xF0\x9F\x98\xB9");
	// A pair cut off inside its second escape is still an unfinished string.
	EXPECT_EQ(JSON::parse("{\"s\":\"\\ud83d\\ude3", d, err, line), ERR_PARSE_ERROR);
	EXPECT_EQ(u8(err), "Unterminated String");
}

// A real prints as the shortest text that reads back to the same double,
// whatever its size; one JSON cannot hold prints as null, with a report.
TEST(Json, RealsPrintShortestAndReadBackWhole) {
	std::vector<double> reals = { 0.1, 1e-10, 5e-324, -5e-324, DBL_MAX, -DBL_MAX, DBL_MIN, 1.0 / 3.0, -0.0, 0.0,
		9007199254740992.0, 9007199254740991.0, -9007199254740991.0, 1e6, -1e6, 123456.789, 1e21, 1e-7 };
	uint64_t state = 0x9E3779B97F4A7C15ull;
	auto next = [&state]() {
		state ^= state << 13;
		state ^= state >> 7;
		state ^= state << 17;
		return state;
	};
	while (reals.size() < 2000) {
		uint64_t bits = next();
		double d;
		memcpy(&d, &bits, sizeof(d));
		if (std::isfinite(d)) {
			reals.push_back(d);
		}
		reals.push_back(((double)(next() >> 11) / 9007199254740992.0 - 0.5) * 2e6); // within +-1e6
		reals.push_back((double)(next() >> 11)); // an integer below 2^53
	}
	for (double r : reals) {
		Dictionary d;
		d["r"] = r;
		const String printed = JSON::print(d);
		Dictionary back;
		String err;
		int line = 0;
		ASSERT_EQ(JSON::parse(printed, back, err, line), OK) << u8(printed);
		ASSERT_EQ(back["r"].get_type(), Variant::REAL);
		const double b = back["r"];
		ASSERT_EQ(memcmp(&b, &r, sizeof(double)), 0) << u8(printed);
		// No more digits than the shortest that identify the double.
		char shortest[64];
		*std::to_chars(shortest, shortest + sizeof(shortest) - 1, r, std::chars_format::scientific).ptr = 0;
		int want = 0;
		for (const char *c = shortest; *c && *c != 'e'; c++) {
			want += *c >= '0' && *c <= '9';
		}
		// Significant digits of the printed mantissa: the point and the
		// zeros on either side dropped.
		const std::string text = u8(printed);
		std::string mantissa = text.substr(5, text.size() - 6);
		mantissa = mantissa.substr(0, mantissa.find_first_of("eE"));
		mantissa.erase(std::remove(mantissa.begin(), mantissa.end(), '.'), mantissa.end());
		mantissa.erase(std::remove(mantissa.begin(), mantissa.end(), '-'), mantissa.end());
		mantissa.erase(0, mantissa.find_first_not_of('0') == std::string::npos ? mantissa.size() : mantissa.find_first_not_of('0'));
		while (!mantissa.empty() && mantissa.back() == '0') {
			mantissa.pop_back();
		}
		EXPECT_LE((int)mantissa.size(), want) << text << " for " << shortest;
	}

	const struct {
		double value;
		const char *printed;
	} texts[] = {
		{ 0.1, "{\"r\":0.1}" },
		{ 1e-10, "{\"r\":1e-10}" },
		{ 5e-324, "{\"r\":5e-324}" },
		{ DBL_MAX, "{\"r\":1.7976931348623157e+308}" },
		{ 12.0, "{\"r\":12}" },
		{ -0.0, "{\"r\":-0}" },
		{ 9007199254740992.0, "{\"r\":9007199254740992}" },
		{ 0.000123, "{\"r\":0.000123}" },
	};
	for (const auto &t : texts) {
		Dictionary d;
		d["r"] = t.value;
		EXPECT_EQ(u8(JSON::print(d)), t.printed);
	}

	const double bad[] = { INFINITY, -INFINITY, NAN };
	const char *names[] = { "inf", "-inf", "nan" };
	for (int i = 0; i < 3; i++) {
		ErrorCapture errors;
		Dictionary d;
		d["r"] = bad[i];
		EXPECT_EQ(u8(JSON::print(d)), "{\"r\":null}");
		EXPECT_EQ(errors.texts(), (std::vector<std::string>{ std::string("JSON cannot hold the real ") + names[i] + ": it is written as null." }));
	}
}

// Numbers past the double range saturate instead of becoming infinities,
// which print() could only write as text that is no JSON.
TEST(Json, OutOfRangeNumbersSaturate) {
	const struct {
		const char *text;
		double value;
	} cases[] = {
		{ "{\"n\":5e333}", DBL_MAX },
		{ "{\"n\":-5e333}", -DBL_MAX },
		{ "{\"n\":1.7976931348623157e308}", DBL_MAX },
		{ "{\"n\":1e-400}", 0.0 },
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.text);
		Dictionary d;
		String err;
		int line = 0;
		ASSERT_EQ(JSON::parse(c.text, d, err, line), OK);
		EXPECT_EQ((double)d["n"], c.value);
		const String printed = JSON::print(d);
		Dictionary back;
		ASSERT_EQ(JSON::parse(printed, back, err, line), OK) << u8(printed);
		EXPECT_EQ((double)back["n"], c.value);
		EXPECT_EQ(u8(JSON::print(back)), u8(printed));
	}
}

TEST(Json, NestingLimit) {
	std::string deep = "{\"a\":";
	for (int i = 0; i < 100000; i++) {
		deep += "[";
	}
	Dictionary d;
	String err;
	int line = 0;
	EXPECT_EQ(JSON::parse(deep.c_str(), d, err, line), ERR_PARSE_ERROR);
	EXPECT_EQ(u8(err), "Nesting too deep");
}

// A value nested deeper than the reader takes is printed as null, reported
// once, so that the text always reads back; at the limit it is kept whole.
TEST(Json, PrintingPastTheNestingLimitGivesTextThatReads) {
	for (int levels : { (int)JSON::MAX_DEPTH - 1, (int)JSON::MAX_DEPTH, (int)JSON::MAX_DEPTH + 40 }) {
		SCOPED_TRACE(levels);
		// The top dictionary is level 0; "a" holds levels 1 to `levels`, in
		// the middle of them two arrays side by side.
		Variant v = Array();
		for (int i = 1; i < levels; i++) {
			Array outer;
			outer.push_back(v);
			if (i == levels / 2) {
				outer.push_back(v);
			}
			v = outer;
		}
		Dictionary d;
		d["a"] = v;
		ErrorCapture errors;
		String printed = JSON::print(d);
		Dictionary back;
		String err;
		int line = 0;
		EXPECT_EQ(JSON::parse(printed, back, err, line), OK) << u8(err);
		int kept = 0;
		for (Variant at = back["a"]; at.get_type() == Variant::ARRAY;) {
			kept++;
			Array a = at;
			if (a.size() == 0) {
				break;
			}
			at = a[0];
		}
		if (levels < JSON::MAX_DEPTH) {
			EXPECT_EQ(kept, levels);
			EXPECT_EQ(errors.count(), 0u);
		} else {
			EXPECT_EQ(kept, JSON::MAX_DEPTH - 1);
			EXPECT_EQ(errors.texts(), (std::vector<std::string>{ "JSON nests arrays and dictionaries at most 128 deep: a deeper one is written as null." }));
		}
	}
}

// Script threads have 256 KiB stacks: the deepest text and the deepest
// packet the limits let through are read on such a thread, and printed and
// encoded there too.
struct DeepRead {
	String json;
	std::vector<uint8_t> packet;
	Error json_err = FAILED;
	Error packet_err = FAILED;
	int printed = 0;
	static void run(void *p_self) {
		DeepRead *self = (DeepRead *)p_self;
		Dictionary d;
		String err;
		int line = 0;
		self->json_err = JSON::parse(self->json, d, err, line);
		self->printed = JSON::print(d).length();
		Variant v;
		self->packet_err = decode_variant(v, self->packet.data(), (int)self->packet.size());
		int len = 0;
		if (self->packet_err == OK && encode_variant(v, nullptr, len) != OK) {
			self->packet_err = FAILED;
		}
	}
};

TEST(Json, DeepestTextsAndPacketsFitAScriptThreadsStack) {
	DeepRead read;
	const int depth = JSON::MAX_DEPTH - 2;
	std::string text = "{\"a\":" + std::string(depth, '[') + std::string(depth, ']') + "}";
	read.json = String(text.c_str());
	Array nested;
	for (int i = 0; i < MARSHALLS_MAX_DEPTH; i++) {
		Array outer;
		outer.push_back(nested);
		nested = outer;
	}
	int len = 0;
	ASSERT_EQ(encode_variant(nested, nullptr, len), OK);
	read.packet.resize(len);
	ASSERT_EQ(encode_variant(nested, read.packet.data(), len), OK);
	Thread *t = Thread::create(DeepRead::run, &read);
	ASSERT_NE(t, nullptr);
	Thread::wait_to_finish(t);
	memdelete(t);
	EXPECT_EQ(read.json_err, OK);
	EXPECT_GT(read.printed, depth);
	EXPECT_EQ(read.packet_err, OK);

	// One level more is refused both ways.
	Array deeper;
	deeper.push_back(nested);
	ErrorCapture errors;
	EXPECT_EQ(encode_variant(deeper, nullptr, len), ERR_INVALID_DATA);
	std::vector<uint8_t> packet = { (uint8_t)Variant::ARRAY, 0, 0, 0, 1, 0, 0, 0 }; // an Array of one element
	packet.insert(packet.end(), read.packet.begin(), read.packet.end());
	Variant v;
	EXPECT_EQ(decode_variant(v, packet.data(), (int)packet.size()), ERR_INVALID_DATA);
}

} // namespace
