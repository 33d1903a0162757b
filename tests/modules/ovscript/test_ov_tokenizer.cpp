// The script tokenizers: source text and the compiled "OVSC" buffer.

#include "modules/ovscript/ov_tokenizer.h"
#include "tests/support/core_test_support.h"
#include "tests/support/string_test_util.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The tests render token streams as strings and compare them with expected text, so kind, payload
// and position are checked at once. Source goes through lex, which loads it into a text tokenizer;
// stream then calls describe on the current token and advances until EOF or an error. The buffer
// tests compile source with parse_code_string, load the bytes with set_code_buffer and read them
// through the same stream helper, so both tokenizers are held to one format. For damaged input,
// to_std and from_std move the bytes into a std::vector and back, so that they can be cut or
// patched.
typedef OVTokenizer T;

// One token as text: its display name, its payload and its position, e.g.
// "Identifier(foo)@1:0".
std::string describe(const OVTokenizer &p_tk, int p_offset, bool p_columns = true) {
	T::Token kind = p_tk.get_token(p_offset);
	std::string s = T::get_token_name(kind);
	// Each payload getter is called for its own kind only. On another kind the getter reports an
	// error and returns a default, as TextWindowAndMisuse shows, and that would upset the tests
	// that count errors.
	switch (kind) {
		case T::TK_IDENTIFIER:
			s += "(" + u8(p_tk.get_token_identifier(p_offset)) + ")";
			break;
		case T::TK_CONSTANT: {
			const Variant &v = p_tk.get_token_constant(p_offset);
			// The type name keeps values apart that could print alike, such as the int 1 and the
			// float 1. Null has no text of its own, which gives "Constant(Nil )" with the space
			// left in.
			s += "(" + u8(Variant::get_type_name(v.get_type())) + " " + u8(String(v)) + ")";
		} break;
		case T::TK_BUILT_IN_TYPE:
			s += "(" + u8(Variant::get_type_name(p_tk.get_token_type(p_offset))) + ")";
			break;
		case T::TK_BUILT_IN_FUNC:
			s += std::string("(") + OVFunctions::get_func_name(p_tk.get_token_built_in_func(p_offset)) + ")";
			break;
		case T::TK_NEWLINE:
			s += "(" + std::to_string(p_tk.get_token_line_indent(p_offset)) + ")";
			break;
		case T::TK_ERROR:
			s += "(" + u8(p_tk.get_token_error(p_offset)) + ")";
			break;
		default:
			break;
	}
	s += "@" + std::to_string(p_tk.get_token_line(p_offset));
	if (p_columns) {
		s += ":" + std::to_string(p_tk.get_token_column(p_offset));
	}
	return s;
}

// Every token of a stream up to and including EOF or the first error.
std::string stream(OVTokenizer &p_tk, bool p_columns = true) {
	std::string out;
	// The bound stops a tokenizer that never reaches EOF or an error from hanging the test. The
	// text returned then lacks its closing token, so a comparison with an expected stream fails.
	for (int guard = 0; guard < 100000; guard++) {
		T::Token kind = p_tk.get_token();
		if (!out.empty()) {
			out += " ";
		}
		out += describe(p_tk, 0, p_columns);
		// The check comes after the token was appended, so the closing EOF or error is part of the
		// result.
		if (kind == T::TK_EOF || kind == T::TK_ERROR) {
			break;
		}
		p_tk.advance();
	}
	return out;
}

std::string lex(const char *p_code, bool p_cursor = false) {
	OVTokenizerText tt;
	String code = from_u8(p_code);
	tt.set_code(code, p_cursor);
	return stream(tt);
}

std::vector<uint8_t> to_std(const Vector<uint8_t> &p_v) {
	return std::vector<uint8_t>(p_v.ptr(), p_v.ptr() + p_v.size());
}

Vector<uint8_t> from_std(const std::vector<uint8_t> &p_v) {
	Vector<uint8_t> out;
	out.resize(p_v.size());
	for (size_t i = 0; i < p_v.size(); i++) {
		out[i] = p_v[i];
	}
	return out;
}

// Scripts that exercise every token kind the text makes and the payload
// kinds of a buffer.
const char *const corpus[] = {
	"",
	"extends Node\n\nvar a = 1\nconst B = 2.5\nexport(int, 1, 10) var c = 3\n\nfunc _ready():\n\tvar x = [1, 2, {\"k\": 'v'}]\n\tif x and not a:\n\t\tprint(x, @\"path/to\")\n\telif a >= 2 || B != 3:\n\t\tpass\n\telse:\n\t\treturn sin(a) * Vector2(1, 2).x\n",
	"class Inner extends \"res://a.ovs\".Sub:\n  signal done(a, b)\n  static func f(a, b = 0x1F):\n    while a <<= 1:\n      a >>= b; a &= 3; a |= 4; a ^= 5; a %= 6\n    for i in range(3):\n      yield(self, \"x\")\n",
	"func g(): return \"\"\"long\n\"string\"\"\" + '\\u00e9\\n' + str(1e5-3, .5, 1.5e-3, ~1)\n",
	"tool\nfunc h():\n  a = b[1] - -2 % 3 / 4 + (5 \\\n    - 6) < 7 <= 8 > 9 == 10 != 11\n  a += 1; a -= 1; a *= 2; a /= 2\n  assert(a in [true, false, null]) # comment\n",
};

} // namespace

TEST(OVTokenizer, TokenNames) {
	EXPECT_STREQ(T::get_token_name(T::TK_NEWLINE), "'\\n'");
	EXPECT_STREQ(T::get_token_name(T::TK_CURSOR), "Cursor");
	EXPECT_STREQ(T::get_token_name(T::TK_EMPTY), "Empty");
	EXPECT_STREQ(T::get_token_name(T::TK_BUILT_IN_TYPE), "Built-In Type");
	ErrorCapture errors;
	// Both values lie outside 0 to TK_MAX - 1, and each lookup gives the fallback name plus one
	// report, hence the count of 2. New token kinds could raise TK_MAX past 78, and this number
	// would have to move with it.
	EXPECT_STREQ(T::get_token_name(T::Token(78)), "<error>");
	EXPECT_STREQ(T::get_token_name(T::Token(-1)), "<error>");
	ASSERT_EQ(errors.count(), 2u);
	EXPECT_EQ(errors.get()[0].error, "Index p_token out of size (TK_MAX).");
}

// Expected columns depend on the kind of token. Words and operators carry the column of their
// first character, a number the column just after its last digit, a string that of its closing
// quote. In "1e5-3" the number ends before column 3, where the minus starts, so both show 1:3. A
// newline is placed at column 0 of the line it opens, with that line's indentation in parentheses;
// a backslash at the end of a line yields no newline token at all.
TEST(OVTokenizer, TextStreams) {
	const struct {
		const char *code;
		const char *tokens;
	} cases[] = {
		{ "", "EOF@1:0" },
		{ "a\n\tb", "Identifier(a)@1:0 '\\n'(1)@2:0 Identifier(b)@2:1 EOF@2:2" },
		{ "a # note", "Identifier(a)@1:0 EOF@1:2" },
		{ "# c\n  x", "'\\n'(2)@2:0 Identifier(x)@2:2 EOF@2:3" },
		{ "a \\\n  b", "Identifier(a)@1:0 Identifier(b)@2:2 EOF@2:3" },
		{ "a \\\r\n b", "Identifier(a)@1:0 Identifier(b)@2:1 EOF@2:2" },
		{ "<<= <-1", "'<<='@1:0 '<'@1:4 '-'@1:5 Constant(int 1)@1:7 EOF@1:7" },
		{ "&& || ! and or not", "'and'@1:0 'or'@1:3 'not'@1:6 'and'@1:8 'or'@1:12 'not'@1:15 EOF@1:18" },
		{ "func function case self", "func@1:0 func@1:5 Identifier(case)@1:14 Self@1:19 EOF@1:23" },
		{ "0x1fA 0X1", "Constant(int 506)@1:5 Constant(int 0)@1:7 Identifier(X1)@1:7 EOF@1:9" },
		{ "1e5-3", "Constant(float 100000)@1:3 '-'@1:3 Constant(int 3)@1:5 EOF@1:5" },
		{ "2.5e-1 .5", "Constant(float 0.25)@1:6 Constant(float 0.5)@1:9 EOF@1:9" },
		{ "'a''b'", "Constant(String a)@1:2 Constant(String b)@1:5 EOF@1:6" },
		{ "\"\"\"x\"y\"\"\"", "Constant(String x\"y)@1:8 EOF@1:9" },
		{ "'\\u0041\\t'", "Constant(String A\t)@1:9 EOF@1:10" },
		{ "@\"a/b\"", "Constant(NodePath a/b)@1:5 EOF@1:6" },
		{ "Vector2 vec3 float sin instance_from_id null true", "Built-In Type(Vector2)@1:0 Built-In Type(Vector3)@1:8 Built-In Type(float)@1:13 Built-In Func(sin)@1:19 Built-In Func(instance_from_id)@1:23 Constant(Nil )@1:40 Constant(bool True)@1:45 EOF@1:49" },
	};
	for (const auto &c : cases) {
		EXPECT_EQ(lex(c.code), c.tokens) << c.code;
	}
	// A NUL character ends the text.
	OVTokenizerText nul;
	String with_nul = "a";
	// The text is put together piece by piece because a C string literal would already end at the
	// NUL, and the b behind it would never reach the tokenizer.
	with_nul += CharType(0);
	with_nul += CharType('b');
	nul.set_code(with_nul);
	EXPECT_EQ(stream(nul), "Identifier(a)@1:0 EOF@1:1");
	// An int constant past 32 bits is clamped, reported with its line.
	{
		ErrorCapture errors;
		// Leading zeros do not count towards the range: 0002147483647 is exactly the maximum and
		// passes without a report, while 2147483649 is two above it. That leaves two reports for
		// three constants.
		EXPECT_EQ(lex("a\nb = 99999999999999999999999 + 0002147483647 + 2147483649"),
				"Identifier(a)@1:0 '\\n'(0)@2:0 Identifier(b)@2:0 '='@2:2 Constant(int 2147483647)@2:27 '+'@2:28 Constant(int 2147483647)@2:43 '+'@2:44 Constant(int 2147483647)@2:56 EOF@2:56");
		EXPECT_EQ(errors.texts(), std::vector<std::string>({
				"Integer constant 99999999999999999999999 at line 2 is out of range: clamped to 2147483647.",
				"Integer constant 2147483649 at line 2 is out of range: clamped to 2147483647.",
		}));
	}
	// One tenth is stored as the 32-bit float nearest to it.
	OVTokenizerText tt;
	tt.set_code("0.1");
	// The expected value goes through float on purpose. 0.1f widened to double is about
	// 0.1000000015, so a comparison with the double 0.1 would fail.
	EXPECT_EQ((double)tt.get_token_constant(), (double)0.1f);
}

TEST(OVTokenizer, TextErrors) {
	const struct {
		const char *code;
		const char *message;
		int line, column;
	} cases[] = {
		{ "a @b", "Unexpected '@'", 1, 2 },
		{ "'abc", "Unterminated String", 1, 0 },
		{ "\"a\nb\"", "Unexpected EOL at String.", 1, 0 },
		{ "'\\q'", "Invalid escape sequence", 1, 0 },
		{ "'\\u12G4'", "Malformed hex constant in string", 1, 0 },
		{ "'\\u12", "Unterminated String", 1, 0 },
		{ "1.2.3", "Invalid numeric constant at '.'", 1, 0 },
		{ "1x", "Invalid numeric constant at 'x'", 1, 0 },
		{ "1e2e3", "Invalid numeric constant at 'e'", 1, 0 },
		{ "1e", "Invalid numeric constant: 1e", 1, 0 },
		{ "x = 1.", "Invalid numeric constant: 1.", 1, 4 },
		{ "0x", "Invalid numeric constant: 0x", 1, 0 },
		{ "a \\ b", "Expected newline after '\\'.", 1, 2 },
		{ "a \\", "Expected newline after '\\'.", 1, 2 },
		{ "\n  $", "Unknown character", 2, 2 },
		{ "a \xef\xbf\xbf", "Unknown character", 1, 2 },
		{ "'a\xef\xbf\xbf'", "Unknown character", 1, 0 },
	};
	for (const auto &c : cases) {
		OVTokenizerText tt;
		tt.set_code(from_u8(c.code));
		int guard = 0;
		// EOF also ends the loop, so a case that wrongly tokenizes without an error stops here and
		// fails at the assertion below instead of going round until the guard runs out.
		while (tt.get_token() != T::TK_ERROR && tt.get_token() != T::TK_EOF && guard++ < 100) {
			tt.advance();
		}
		ASSERT_EQ(tt.get_token(), T::TK_ERROR) << c.code;
		EXPECT_EQ(u8(tt.get_token_error()), c.message) << c.code;
		EXPECT_EQ(tt.get_token_line(), c.line) << c.code;
		// An error points at the start of the bad token: "x = 1." gives column 4, where the number
		// begins, although a well-formed number reports the column after its end.
		EXPECT_EQ(tt.get_token_column(), c.column) << c.code;
		// After an error every token repeats it.
		tt.advance(3);
		EXPECT_EQ(tt.get_token(), T::TK_ERROR);
		// Offset -1 is one of the tokens the advance stepped over, so the message is checked on a
		// repeat behind the current one.
		EXPECT_EQ(u8(tt.get_token_error(-1)), c.message);
	}
}

TEST(OVTokenizer, CursorOnlyWhileCompleting) {
	// The bytes EF BF BF are U+FFFF in UTF-8, a single character that takes one column, so the o
	// after it is at column 3. Without the cursor flag the same character is the "Unknown
	// character" error of TextErrors.
	EXPECT_EQ(lex("fo\xef\xbf\xbfo", true), "Identifier(fo)@1:0 Cursor@1:2 Identifier(o)@1:3 EOF@1:4");
	// Inside a string the cursor ends the string and stays to be read.
	EXPECT_EQ(lex("f('ab\xef\xbf\xbf)", true), "Identifier(f)@1:0 '('@1:1 Constant(String ab)@1:5 Cursor@1:5 ')'@1:6 EOF@1:7");
}

TEST(OVTokenizer, TextWindowAndMisuse) {
	OVTokenizerText tt;
	tt.set_code("a b c d e f g");
	// Nothing has been read before the first token, so looking back gives the Empty kind rather
	// than an error. Offsets from -3 to 3 are valid; after advance(4) the current token is e, b is
	// the oldest one still readable, and a has dropped out.
	EXPECT_EQ(tt.get_token(-1), T::TK_EMPTY);
	EXPECT_EQ(u8(tt.get_token_identifier(3)), "d");
	tt.advance(4);
	EXPECT_EQ(u8(tt.get_token_identifier(-3)), "b");
	EXPECT_EQ(u8(tt.get_token_identifier(0)), "e");

	ErrorCapture errors;
	EXPECT_EQ(tt.get_token(4), T::TK_ERROR);
	EXPECT_EQ(tt.get_token(-4), T::TK_ERROR);
	EXPECT_EQ(tt.get_token_line(4), -1);
	EXPECT_EQ(tt.get_token_identifier(4), StringName());
	// The current token is the identifier e, so the next four getters ask for a payload it does
	// not have. Each reports once and returns its default.
	EXPECT_EQ(tt.get_token_type(0), Variant::NIL);
	EXPECT_EQ(tt.get_token_built_in_func(0), OVFunctions::FUNC_MAX);
	EXPECT_EQ(tt.get_token_line_indent(0), 0);
	EXPECT_EQ(tt.get_token_error(0), String());
	tt.advance(0);
	// The refused advance(0) must leave the position alone, so e is still current.
	EXPECT_EQ(u8(tt.get_token_identifier(0)), "e");
	std::vector<std::string> texts = errors.texts();
	// One report for each of the nine bad calls, in call order: index 4 belongs to get_token_type
	// and index 8 to advance(0). A call added in between shifts these indices.
	ASSERT_EQ(texts.size(), 9u);
	EXPECT_EQ(texts[0], "Condition ' p_offset >= MAX_LOOKAHEAD ' is true. returned: TK_ERROR");
	EXPECT_EQ(texts[1], "Condition ' p_offset <= -MAX_LOOKAHEAD ' is true. returned: TK_ERROR");
	EXPECT_EQ(texts[4], "Condition ' tk_rb[ofs].type!=TK_BUILT_IN_TYPE ' is true. returned: Variant::NIL");
	EXPECT_EQ(texts[8], "Condition ' p_amount <=0 ' is true.");

	// Past the end every advance gives EOF again.
	tt.advance(3);
	// Three steps from e pass f and g and land exactly on EOF.
	EXPECT_EQ(tt.get_token(), T::TK_EOF);
	tt.advance();
	EXPECT_EQ(tt.get_token(), T::TK_EOF);
}

// The empty source's buffer, byte for byte: header with one line entry and
// one token, the entry (token 0, line 1), the EOF byte.
TEST(OVTokenizerBuffer, EmptySourceBytes) {
	// After the four magic bytes come five little-endian 32-bit fields: the version at 4, then the
	// counts of identifiers at 8, constants at 12, line entries at 16 and tokens at 20.
	// CorruptedBuffersRefused patches these same offsets, so a change of layout affects both
	// tests.
	std::vector<uint8_t> expected = {
		'O', 'V', 'S', 'C', 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0,
		0, 0, 0, 0, 1, 0, 0, 0,
		76
	};
	EXPECT_EQ(to_std(OVTokenizerBuffer::parse_code_string("")), expected);
}

TEST(OVTokenizerBuffer, RecordSizes) {
	// One-letter name: 4 + 4 bytes, XOR-ed, zero padding included.
	std::vector<uint8_t> b = to_std(OVTokenizerBuffer::parse_code_string("a"));
	// The sum is header 24, identifier record 8, one line entry 8, and one byte each for the name
	// token and EOF. The sums below follow the same order.
	ASSERT_EQ(b.size(), 24u + 8 + 8 + 2);
	EXPECT_EQ(b[24], 4);
	EXPECT_EQ(b[28], 'a' ^ OVTokenizerBuffer::IDENTIFIER_XOR);
	EXPECT_EQ(b[29], OVTokenizerBuffer::IDENTIFIER_XOR);
	EXPECT_EQ(b[31], OVTokenizerBuffer::IDENTIFIER_XOR);
	EXPECT_EQ(OVTokenizerBuffer::parse_code_string("abc").size(), 24 + 8 + 8 + 2);
	// The stored length counts a terminating zero and is rounded up to a multiple of four: "abc"
	// needs 4 bytes and fits a record of 8 with its length field, while "abcd" needs 5, is padded
	// to 8 and takes 12.
	EXPECT_EQ(OVTokenizerBuffer::parse_code_string("abcd").size(), 24 + 12 + 8 + 2);
	// The second distinct name takes a four-byte token; a repeated one is
	// stored once. A newline with indentation 1 takes four bytes.
	EXPECT_EQ(OVTokenizerBuffer::parse_code_string("a b a").size(), 24 + 16 + 8 + 1 + 4 + 1 + 1);
	// The source has three lines, hence three line entries. The first newline opens an empty line
	// with indentation 0 and fits in one byte; the second carries indentation 1 and takes four.
	EXPECT_EQ(OVTokenizerBuffer::parse_code_string("a\n\n a").size(), 24 + 8 + 8 * 3 + 1 + 1 + 4 + 1 + 1);
	// The int 1 and the float 1 are two constants.
	std::vector<uint8_t> c = to_std(OVTokenizerBuffer::parse_code_string("1 1.0 1"));
	// Offset 12 is the low byte of the constant count. The repeated 1 shares an entry, but 1.0
	// does not, so constants are matched by type as well as by value.
	EXPECT_EQ(c[12], 2);

	ErrorCapture errors;
	// The string is unterminated. A source with a lexical error gives no partial buffer, only an
	// empty one and a single report.
	EXPECT_TRUE(OVTokenizerBuffer::parse_code_string("a 'b").empty());
	ASSERT_EQ(errors.count(), 1u);
	EXPECT_EQ(errors.get()[0].error, "Method/Function Failed, returning: Vector<uint8_t>()");
}

// Text tokens equal buffer tokens (lines equal, columns 0) for the corpus.
TEST(OVTokenizerBuffer, RoundTripEqualsText) {
	for (const char *code : corpus) {
		OVTokenizerText tt;
		tt.set_code(from_u8(code));
		// The buffer reader reports column 0, so columns are left out on both sides. Lines stay
		// in, so a wrong line entry still shows up as a difference.
		std::string text = stream(tt, false);

		OVTokenizerBuffer tb;
		// A corpus script with a lexical error would compile to an empty buffer and be refused
		// here, so the streams compared below come from scripts that tokenize fully.
		ASSERT_EQ(tb.set_code_buffer(OVTokenizerBuffer::parse_code_string(from_u8(code))), OK) << code;
		EXPECT_EQ(stream(tb, false), text) << code;
		EXPECT_EQ(tb.get_token_column(), 0);
	}
}

TEST(OVTokenizerBuffer, ReaderAccessAndMisuse) {
	OVTokenizerBuffer tb;
	ASSERT_EQ(tb.set_code_buffer(OVTokenizerBuffer::parse_code_string("a\nvar b = 2\n")), OK);
	EXPECT_EQ(tb.get_token(-1), T::TK_EOF);
	tb.advance(2);
	// The tokens are a, newline, var, b, =, 2, newline, EOF, numbered from 0. From var at index 2,
	// offset 3 reaches the constant at 5 and offset 4 the newline at 6. Unlike the text tokenizer,
	// this reader can look further than three tokens ahead.
	EXPECT_EQ(describe(tb, 0), "var@2:0");
	EXPECT_EQ(describe(tb, 3), "Constant(int 2)@2:0");
	EXPECT_EQ(describe(tb, 4), "'\\n'(0)@3:0");
	EXPECT_EQ(tb.get_token(100), T::TK_EOF);

	ErrorCapture errors;
	tb.advance(100);
	// The advance past the end is refused as a whole, not cut short at EOF, so var is still
	// current.
	EXPECT_EQ(tb.get_token(), T::TK_VAR);
	// A buffer cannot hold error tokens, since loading refuses that kind, so asking for an error
	// text is reported as a failure.
	EXPECT_EQ(tb.get_token_error(), String());
	EXPECT_EQ(tb.get_token_identifier(100), StringName());
	std::vector<std::string> texts = errors.texts();
	ASSERT_EQ(texts.size(), 3u);
	EXPECT_EQ(texts[0], "Index p_amount+token out of size (tokens.size()).");
	EXPECT_EQ(texts[1], "Method/Function Failed, returning: String()");
	EXPECT_EQ(texts[2], "Index offset out of size (tokens.size()).");
}

// Every cut of a valid buffer is refused without reading past its end, and
// the refused reader holds no tokens.
TEST(OVTokenizerBuffer, TruncatedBuffersRefused) {
	// This script has names, int, float, string and node path constants, and several lines, so the
	// cuts fall inside every section of the buffer.
	std::vector<uint8_t> full = to_std(OVTokenizerBuffer::parse_code_string(from_u8(corpus[1])));
	ErrorCapture errors;
	// The loop stops one short of the full size, because the complete buffer is valid and would
	// load.
	for (size_t len = 0; len < full.size(); len++) {
		OVTokenizerBuffer tb;
		std::vector<uint8_t> cut(full.begin(), full.begin() + len);
		EXPECT_NE(tb.set_code_buffer(from_std(cut)), OK) << len;
		EXPECT_EQ(tb.get_token(), T::TK_EOF);
		EXPECT_EQ(tb.get_token(1), T::TK_EOF);
	}
}

TEST(OVTokenizerBuffer, CorruptedBuffersRefused) {
	std::vector<uint8_t> base = to_std(OVTokenizerBuffer::parse_code_string("a 'b' 1\n"));
	// Layout: header 24, identifier "a" 8, constant String "b" 12,
	// constant int 1 8, two line entries 16, then the tokens: a (1 byte),
	// 'b' (1), 1 (4), newline (1), EOF (1).
	auto patched = [&](size_t p_at, std::vector<uint8_t> p_bytes) {
		// Bytes are overwritten in place and the size stays the same, so a refusal comes from the
		// patched value and not from a missing tail.
		std::vector<uint8_t> b = base;
		for (size_t i = 0; i < p_bytes.size(); i++) {
			b[p_at + i] = p_bytes[i];
		}
		return b;
	};
	// Offset 44 is the type field of the int constant, after the header (24), the name (8) and the
	// string (12). Offset size() - 6 is the four-byte token of that constant, so a patched token
	// of four bytes leaves the ones after it in place. The line count 0x20000000 times 8 bytes per
	// entry is 2^32, which wraps to 0 in 32-bit arithmetic, so a size check has to survive that.
	const struct {
		const char *what;
		std::vector<uint8_t> bytes;
		Error expected;
	} cases[] = {
		{ "version 6", patched(4, { 6 }), ERR_INVALID_DATA },
		{ "negative identifier count", patched(8, { 0xff, 0xff, 0xff, 0xff }), ERR_INVALID_DATA },
		{ "huge constant count", patched(12, { 0xff, 0xff, 0xff, 0x7f }), ERR_INVALID_DATA },
		{ "huge line count", patched(16, { 0x00, 0x00, 0x00, 0x20 }), ERR_INVALID_DATA },
		{ "no tokens", patched(20, { 0, 0, 0, 0 }), ERR_INVALID_DATA },
		{ "identifier length 0", patched(24, { 0, 0, 0, 0 }), ERR_INVALID_DATA },
		{ "identifier length 5", patched(24, { 5, 0, 0, 0 }), ERR_INVALID_DATA },
		{ "constant of dictionary kind", patched(44, { 20 }), ERR_INVALID_DATA },
		{ "last token not EOF", patched(base.size() - 1, { OVTokenizer::TK_NEWLINE }), ERR_INVALID_DATA },
		{ "token kind 0", patched(base.size() - 1, { 0 }), ERR_INVALID_DATA },
		{ "token kind error", patched(base.size() - 1, { OVTokenizer::TK_ERROR }), ERR_INVALID_DATA },
		{ "token kind 90", patched(base.size() - 1, { 90 }), ERR_INVALID_DATA },
		{ "identifier index out of range", patched(base.size() - 6, { OVTokenizer::TK_IDENTIFIER | 0x80, 7, 0, 0 }), ERR_INVALID_DATA },
		{ "built-in function index 61", patched(base.size() - 6, { OVTokenizer::TK_BUILT_IN_FUNC | 0x80, 61, 0, 0 }), ERR_INVALID_DATA },
		{ "payload on a plain kind", patched(base.size() - 6, { OVTokenizer::TK_COMMA | 0x80, 1, 0, 0 }), ERR_INVALID_DATA },
	};
	{
		OVTokenizerBuffer tb;
		// The unpatched buffer has to load first; otherwise the refusals below would prove nothing
		// about the patches.
		ASSERT_EQ(tb.set_code_buffer(from_std(base)), OK);
	}
	ErrorCapture errors;
	for (const auto &c : cases) {
		OVTokenizerBuffer tb;
		EXPECT_EQ(tb.set_code_buffer(from_std(c.bytes)), c.expected) << c.what;
		EXPECT_EQ(tb.get_token(), T::TK_EOF) << c.what;
	}
	// The version check explains itself.
	errors.clear();
	// The capture was just cleared, so the first report belongs to this load and not to an earlier
	// case of the loop.
	OVTokenizerBuffer tb;
	tb.set_code_buffer(from_std(cases[0].bytes));
	ASSERT_GE(errors.count(), 1u);
	EXPECT_EQ(errors.get()[0].error, "Condition ' version>5 ' is true. returned: ERR_INVALID_DATA");
	EXPECT_EQ(errors.get()[0].detail, "Bytecode is too New! Please use a newer engine version.");

	// Any single corrupted byte is refused or read into a stream that still
	// ends with EOF.
	for (size_t i = 0; i < base.size(); i++) {
		for (int bit = 0; bit < 8; bit++) {
			std::vector<uint8_t> b = base;
			// Flipping one bit at a time gives 76 * 8 = 608 buffers. Some flips may leave a
			// readable buffer, for example one that only changes a letter of the name, so
			// acceptance is allowed as long as the stream can be walked to its end.
			b[i] ^= (uint8_t)(1 << bit);
			OVTokenizerBuffer t2;
			if (t2.set_code_buffer(from_std(b)) == OK) {
				std::string s = stream(t2);
				EXPECT_NE(s.find("EOF"), std::string::npos);
			}
		}
	}
}
