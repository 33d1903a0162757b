// String storage, construction, encodings, hashes, comparison, case and
// search.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <utility>
#include <vector>

#include <cstring>

#include "core/dvector.h"
#include "core/ucaps.h"
#include "core/ustring.h"
#include "tests/core/ustring_test_util.h"

namespace {

// --- Storage and construction ---

TEST(StringStorage, EmptyFormsHoldNoBlock) {
	const char *null_text = nullptr;
	const String forms[] = { String(), String(""), String(null_text), String(L""), String(L"abc", 0), String(StrRange()) };
	for (const String &s : forms) {
		EXPECT_EQ(s.size(), 0);
		EXPECT_EQ(s.length(), 0);
		EXPECT_TRUE(s.empty());
		ASSERT_NE(s.c_str(), nullptr);
		EXPECT_EQ(s.c_str()[0], 0);
		EXPECT_EQ(s.hash(), 5381u);
	}
}

TEST(StringStorage, NonEmptyHoldsTerminator) {
	String s = "abc";
	EXPECT_EQ(s.length(), 3);
	EXPECT_EQ(s.size(), 4);
	EXPECT_EQ(s[3], 0);
}

TEST(StringStorage, EightBitBytesAreSignExtended) {
	String s = "\xE9";
	ASSERT_EQ(s.length(), 1);
	EXPECT_EQ(s[0], -23);
	EXPECT_TRUE(s.utf8().empty()); // A negative code has no UTF-8 form.
	CharString a = s.ascii();
	ASSERT_EQ(a.size(), 2);
	EXPECT_EQ((uint8_t)a[0], 0xE9);
	EXPECT_EQ(a[1], 0);
}

TEST(StringStorage, WideConstructorClips) {
	struct Case {
		int clip;
		const wchar_t *expected;
	} cases[] = { { 2, L"ab" }, { 10, L"abc" }, { 0, L"" }, { -1, L"abc" }, { 3, L"abc" } };
	for (const Case &c : cases) {
		EXPECT_EQ(String(L"abc", c.clip), String(c.expected)) << c.clip;
	}
	// A clipped source need not be terminated past the clip.
	const wchar_t unterminated[2] = { 'x', 'y' };
	EXPECT_EQ(String(unterminated, 2), "xy");
	EXPECT_EQ(String(StrRange(unterminated, 1)), "x");
}

TEST(StringStorage, OneCharacterForms) {
	String z;
	z.copy_from((wchar_t)0);
	EXPECT_EQ(z.length(), 1);
	EXPECT_EQ(z[0], 0);
	EXPECT_TRUE(String::chr(0).empty());
	EXPECT_EQ(String::chr(0x44F), String(L"\x44F"));
}

TEST(StringStorage, CopiesAreIndependentAfterAWrite) {
	String a = "hello";
	String b = a;
	EXPECT_EQ(a.ptr(), b.ptr()); // Shared until written.
	b[0] = 'j';
	EXPECT_EQ(a, "hello");
	EXPECT_EQ(b, "jello");
	String c = a;
	c += "!";
	EXPECT_EQ(a, "hello");
	EXPECT_EQ(c, "hello!");
}

TEST(StringStorage, AssignmentFromOwnCharacters) {
	String s = "abcdef";
	s = s.c_str() + 2;
	EXPECT_EQ(s, "cdef");
	s.copy_from(s.c_str(), 2);
	EXPECT_EQ(s, "cd");
}

// --- Concatenation ---

TEST(StringConcat, Operators) {
	String s;
	s += String("ab");
	s += "cd";
	s += L"ef";
	s += (wchar_t)'g';
	s += "";
	s += (const char *)nullptr;
	s += String();
	EXPECT_EQ(s, "abcdefg");
	EXPECT_EQ(String("x") + String("y"), "xy");
	EXPECT_EQ("x" + String("y"), "xy");
	EXPECT_EQ((wchar_t)'x' + String("y"), "xy");
	EXPECT_EQ((wchar_t)0 + String("y"), "y"); // chr(0) is empty.
	String e;
	e += "\xFF";
	ASSERT_EQ(e.length(), 1);
	EXPECT_EQ(e[0], -1);
}

// A temporary left operand is appended to in place; an 8-bit right operand
// is read straight in. Neither may write into a block another string
// shares, nor change an lvalue operand.
TEST(StringConcat, TemporaryAndEightBitOperands) {
	const String abc = "abc";
	struct Case {
		const char *name;
		String (*join)(const String &);
		const char *expected;
	} cases[] = {
		{ "chain of temporaries", [](const String &) { return String("line ") + itos(-42) + " of the log\n"; }, "line -42 of the log\n" },
		{ "temporary sharing the left block", [](const String &a) { return String(a) + "def"; }, "abcdef" },
		{ "temporary sharing both blocks", [](const String &a) { return String(a) + a; }, "abcabc" },
		{ "temporary plus itself", [](const String &a) { String t = a; return std::move(t) + t; }, "abcabc" },
		{ "empty temporary", [](const String &a) { return String() + a; }, "abc" },
		{ "temporary plus nothing", [](const String &a) { return String(a) + String() + "" + (const char *)nullptr; }, "abc" },
		{ "lvalue plus 8-bit", [](const String &a) { return a + "de"; }, "abcde" },
		{ "empty lvalue plus 8-bit", [](const String &) { const String e; return e + "de"; }, "de" },
		{ "growing past a block", [](const String &a) { String t = a; for (int i = 0; i < 40; i++) { t = std::move(t) + "0123456789"; } return std::move(t) + a; }, nullptr },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		const CharType *block = abc.ptr();
		const String r = c.join(abc);
		EXPECT_EQ(abc, "abc");
		EXPECT_EQ(abc.ptr(), block);
		if (c.expected) {
			EXPECT_EQ(r, c.expected);
			EXPECT_EQ(r.length(), (int)strlen(c.expected));
		} else {
			ASSERT_EQ(r.length(), 406);
			EXPECT_TRUE(r.begins_with("abc0123456789"));
			EXPECT_TRUE(r.ends_with("789abc"));
		}
		EXPECT_EQ(r.size(), r.length() + 1);
		EXPECT_EQ(r[r.length()], 0);
	}

	// Sign extension as for String(const char *).
	const String e = String("a") + "\xFF";
	ASSERT_EQ(e.length(), 2);
	EXPECT_EQ(e[1], -1);
	// A temporary joined with nothing hands its block on.
	String t = "xy";
	const CharType *block = t.ptr();
	EXPECT_EQ((std::move(t) + String()).ptr(), block);
}

TEST(StringConcat, EmptyPlusSharesTheOther) {
	String b = "shared";
	String a;
	a += b;
	EXPECT_EQ(a.ptr(), b.ptr());
}

// A join that cannot be stored is reported, never an empty result in
// silence.
TEST(StringConcat, FailureIsReported) {
	const String a = "abc", b = "def";
	const std::string why = "String concatenation failed: out of memory.";
	struct Case {
		const char *name;
		String (*join)(const String &, const String &);
		bool empty_result; // the + forms give the empty string
	} cases[] = {
		{ "+", [](const String &x, const String &y) { return x + y; }, true },
		{ "+ char *", [](const String &x, const String &) { return x + "xyz"; }, true },
		{ "temporary +", [](const String &x, const String &y) { return String(x) + y; }, true },
		{ "temporary + char *", [](const String &x, const String &) { return String(x) + "xyz"; }, true },
		{ "+= String", [](const String &x, const String &y) { String r = x; r += y; return r; }, false },
		{ "+= char *", [](const String &x, const String &) { String r = x; r += "xyz"; return r; }, false },
		{ "+= CharType", [](const String &x, const String &) { String r = x; r += (CharType)'q'; return r; }, false },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		ErrorCapture errors;
		String r;
		{
			ScopedAllocFailure fail;
			r = c.join(a, b);
		}
		std::vector<std::string> texts = errors.texts();
		EXPECT_NE(std::find(texts.begin(), texts.end(), why), texts.end());
		if (c.empty_result) {
			EXPECT_TRUE(r.empty());
		}
		EXPECT_EQ(a, "abc");
	}
}

TEST(StringConcat, SelfAppend) {
	String s = "ab";
	s += s;
	EXPECT_EQ(s, "abab");
	s = s + s;
	EXPECT_EQ(s, "abababab");
}

TEST(StringConcat, InnerZeroCharacter) {
	String s = "ab";
	s += (wchar_t)0;
	EXPECT_EQ(s.length(), 3);
	EXPECT_EQ(s.size(), 4);
	EXPECT_EQ(s.hash(), String("ab").hash()); // Hashing stops at the 0.
	CharString u = s.utf8();
	ASSERT_EQ(u.size(), 4);
	EXPECT_EQ(std::string(u.get_data(), 4), std::string("ab\0\0", 4));
	EXPECT_NE(s, String("ab"));
	EXPECT_FALSE(s == "ab");
}

// --- UTF-8 ---

struct Utf8DecodeCase {
	const char *bytes;
	int len;
	std::u32string expected; // Only checked on success.
	const char *error;       // Printed message after "unicode error: ", or null.
};

TEST(StringUtf8, DecodesOrReports) {
	const Utf8DecodeCase cases[] = {
		{ "\xC3\xA9", -1, U"\u00E9", nullptr },
		{ "\xEF\xBB\xBF\xC3\xA9", -1, U"\u00E9", nullptr },
		{ "\xEF\xBB\xBF\xC3\xA9", 5, U"\u00E9", nullptr },
		{ "\xEF\xBB\xBF", -1, U"", nullptr },
		{ "", -1, U"", nullptr },
		{ "abc", 0, U"", nullptr },
		{ "abc", 2, U"ab", nullptr },
		{ "ab\0cd", 5, U"ab", nullptr },
		{ "\xF4\x8F\xBF\xBF", -1, U"\U0010FFFF", nullptr },
		{ "\xED\xA0\x80", -1, std::u32string(1, (char32_t)0xD800), nullptr },
		{ "\xE0\x80\xBF", -1, U"\u003F", nullptr },
		{ "\xFD\xBF\xBF\xBF\xBF\xBF", -1, std::u32string(1, (char32_t)0x7FFFFFFF), nullptr },
		{ "\xC0\x80", -1, U"", "overlong rejected" },
		{ "\xC1\xBF", -1, U"", "overlong rejected" },
		{ "\x80", -1, U"", "invalid skip" },
		{ "a\xFE", -1, U"", "invalid skip" },
		{ "\xFF", -1, U"", "invalid skip" },
		{ "\xE2\x82", -1, U"", "no space left" },
		{ "\xE2\x82\xAC", 2, U"", "no space left" },
		{ "\xC3\x41", -1, U"", "invalid utf8" },
		{ "\xE0\x80\x80", -1, U"", "invalid utf8 overlong" },
	};
	for (const Utf8DecodeCase &c : cases) {
		String s = "previous";
		PrintCapture printed;
		bool failed = s.parse_utf8(c.bytes, c.len);
		std::string out = printed.finish();
		std::string name = testing::PrintToString(std::string(c.bytes)) + " len " + std::to_string(c.len);
		if (c.error) {
			EXPECT_TRUE(failed) << name;
			EXPECT_EQ(out, std::string("unicode error: ") + c.error + "\n") << name;
			continue;
		}
		EXPECT_FALSE(failed) << name;
		EXPECT_EQ(out, "") << name;
		ASSERT_EQ(s.length(), (int)c.expected.size()) << name;
		for (int i = 0; i < s.length(); i++) {
			EXPECT_EQ((uint32_t)s[i], (uint32_t)c.expected[i]) << name << " at " << i;
		}
	}
}

// After a fault the first pass leaves the previous text; the second keeps
// exactly the characters decoded before the fault, never the rest of the
// block it had sized.
TEST(StringUtf8, WhatAFailedDecodeLeaves) {
	const struct {
		const char *bytes;
		const char *left;
	} cases[] = {
		{ "\xC0\x80", "previous" },
		{ "ab\xE2\x82", "previous" },
		{ "\xC3\x41", "" },
		{ "ab\xC3\x41" "cdefgh", "ab" },
		{ "abc\xE0\x80\x80xyz", "abc" },
	};
	for (const auto &c : cases) {
		String s = "previous";
		PrintCapture printed;
		EXPECT_TRUE(s.parse_utf8(c.bytes, -1)) << c.bytes;
		printed.finish();
		EXPECT_EQ(s, String(c.left)) << c.bytes;
		EXPECT_EQ(s.length(), (int)strlen(c.left)) << c.bytes;
	}
}

TEST(StringUtf8, EncodesEveryLength) {
	struct Case {
		uint32_t code;
		const char *bytes;
	} cases[] = {
		{ 0x41, "\x41" },
		{ 0xE9, "\xC3\xA9" },
		{ 0x20AC, "\xE2\x82\xAC" },
		{ 0x10FFFF, "\xF4\x8F\xBF\xBF" },
		{ 0x3FFFFFF, "\xFB\xBF\xBF\xBF\xBF" },
		{ 0x7FFFFFFF, "\xFD\xBF\xBF\xBF\xBF\xBF" },
	};
	for (const Case &c : cases) {
		String s;
		s += (wchar_t)c.code;
		EXPECT_EQ(u8(s), std::string(c.bytes)) << std::hex << c.code;
		EXPECT_EQ(String::utf8(c.bytes), s) << std::hex << c.code;
	}
}

TEST(StringUtf8, NegativeCodesAreDropped) {
	String s = "a\xE9"
	           "b";
	EXPECT_EQ(u8(s), "ab");
}

TEST(StringUtf8, RoundTripsOverTheCodeRange) {
	String s;
	for (uint32_t c = 1; c < 0x110000; c += 97) {
		s += (wchar_t)c;
	}
	CharString bytes = s.utf8();
	String back;
	EXPECT_FALSE(back.parse_utf8(bytes.get_data(), bytes.length()));
	EXPECT_EQ(back, s);
}

// --- Hashes and MD5 ---

TEST(StringHash, Djb2WithSignedElements) {
	EXPECT_EQ(String("a").hash(), 5381u * 33u + 97u);
	EXPECT_EQ(String::hash("a"), 5381u * 33u + 97u);
	EXPECT_EQ(String::hash("abc", 0), 5381u);
	EXPECT_EQ(String::hash("abc", -4), 5381u);
	EXPECT_EQ(String::hash("abc", 2), String("ab").hash());
	EXPECT_EQ(String::hash(L"abc"), String("abc").hash());
	EXPECT_EQ(String::hash(L"abc", 1), String("a").hash());
	// Bytes 0x80-0xFF subtract, as the sign-extended elements of String do.
	EXPECT_EQ(String::hash("\xFF"), 5381u * 33u - 1u);
	EXPECT_EQ(String("\xFF").hash(), String::hash("\xFF"));
	EXPECT_EQ(String("a").hash64(), 5381ull * 33ull + 97ull);
	EXPECT_EQ(String("\xFF").hash64(), 5381ull * 33ull - 1ull);
}

// The hash a text keeps in its block once found must follow every write
// and belong to nothing else: each edit runs on a string whose hash was
// taken (alone and while shared with a copy), and the hash then is that of
// the text worked out afresh. A copy taken before the edit keeps the old
// text's hash.
TEST(StringHash, KnownHashFollowsEveryWrite) {
	struct Edit {
		const char *name;
		void (*run)(String &);
	};
	const Edit edits[] = {
		{ "append string", [](String &s) { s += String("xy"); } },
		{ "append char", [](String &s) { s += (CharType)'z'; } },
		{ "append 8-bit", [](String &s) { s += "q"; } },
		{ "append own text", [](String &s) { s += s; } },
		{ "set", [](String &s) { s.set(0, 'Q'); } },
		{ "index write", [](String &s) { s[1] = 'W'; } },
		{ "inner zero", [](String &s) { s[1] = 0; } },
		{ "erase", [](String &s) { s.erase(0, 2); } },
		{ "resize down", [](String &s) { s.resize(3); s[2] = 0; } },
		{ "assign", [](String &s) { s = "other text"; } },
		{ "copy_from", [](String &s) { s.copy_from(L"wide", 3); } },
		{ "temporary plus", [](String &s) { s = std::move(s) + "tail"; } },
		{ "clear", [](String &s) { s = String(); } },
	};
	for (const Edit &edit : edits) {
		for (bool shared : { false, true }) {
			SCOPED_TRACE(std::string(edit.name) + (shared ? ", shared" : ", alone"));
			String s = "hash me";
			s += "!"; // a block of its own, not a literal's
			const uint32_t before = s.hash();
			EXPECT_EQ(before, String::hash(s.c_str()));
			String copy;
			if (shared) {
				copy = s;
				EXPECT_EQ(copy.hash(), before);
			}
			edit.run(s);
			EXPECT_EQ(s.hash(), String::hash(s.c_str()));
			EXPECT_EQ(s.hash(), String(s.c_str()).hash());
			if (shared) {
				EXPECT_EQ(copy, "hash me!");
				EXPECT_EQ(copy.hash(), before);
				copy += "?"; // the copy, now alone, is written too
				EXPECT_EQ(copy.hash(), String("hash me!?").hash());
			}
		}
	}
}

// Sharers of one text on several threads all take its hash (the first ones
// fill the block's word at once) while each also writes a copy of its own.
TEST(StringHash, SharersOnSeveralThreadsHashAlike) {
	String source = "shared ";
	source += "text";
	const uint32_t expected = String::hash(source.c_str());
	std::vector<int> failures(4, 0);
	std::vector<std::thread> threads;
	for (int t = 0; t < 4; t++) {
		threads.emplace_back([&source, &failures, expected, t] {
			for (int round = 0; round < 200; round++) {
				String mine = source;
				if (mine.hash() != expected) {
					failures[t]++;
				}
				mine += (CharType)('a' + t);
				if (mine.hash() != String::hash(mine.c_str())) {
					failures[t]++;
				}
			}
		});
	}
	for (std::thread &th : threads) {
		th.join();
	}
	EXPECT_EQ(failures, (std::vector<int>{ 0, 0, 0, 0 }));
	EXPECT_EQ(source.hash(), expected);
}

// The pieces of one split, which share one allocation, copied, written and
// dropped on several threads at once: the allocation goes with the last
// piece whichever thread drops it.
TEST(StringStorage, SplitPiecesDroppedOnSeveralThreads) {
	String line;
	for (int i = 0; i < 40; i++) {
		line += "w" + itos(i) + " ";
	}
	std::vector<int> failures(4, 0);
	for (int round = 0; round < 50; round++) {
		Vector<String> pieces = line.split(" ", false);
		ASSERT_EQ(pieces.size(), 40);
		// Each thread takes its own ten pieces over and a share of two
		// more that the others hold.
		std::vector<String> shared;
		for (int t = 0; t < 4; t++) {
			shared.push_back(pieces[(t * 10 + 13) % 40]);
			shared.push_back(pieces[(t * 10 + 27) % 40]);
		}
		std::vector<std::thread> threads;
		for (int t = 0; t < 4; t++) {
			std::vector<String> own;
			for (int i = t * 10; i < t * 10 + 10; i++) {
				own.push_back(std::move(pieces.ptr()[i]));
			}
			String a = std::move(shared[t * 2]);
			String b = std::move(shared[t * 2 + 1]);
			threads.emplace_back([own = std::move(own), a = std::move(a), b = std::move(b), t, &failures]() mutable {
				for (int i = 0; i < 10; i++) {
					String copy = own[i];
					copy += (CharType)('a' + t);
					if (copy != "w" + itos(t * 10 + i) + String::chr('a' + t) || own[i] != "w" + itos(t * 10 + i)) {
						failures[t]++;
					}
					own[i] = String();
				}
				if (a.hash() != String::hash(a.c_str()) || a.length() < 2 || b.hash() != String::hash(b.c_str()) || b.length() < 2) {
					failures[t]++;
				}
				a = String();
				b = String();
			});
		}
		pieces = Vector<String>();
		for (std::thread &th : threads) {
			th.join();
		}
	}
	EXPECT_EQ(failures, (std::vector<int>{ 0, 0, 0, 0 }));
}

// Texts made lasting here are never freed: kept reachable to the end, as
// the engine keeps its own.
std::vector<String> &kept_lasting() {
	static std::vector<String> *kept = new std::vector<String>();
	return *kept;
}

// A lasting text is shared by its copies without a count and never freed:
// a copy outlives every other holder, a write goes to a private copy, and
// a piece of a split or the empty text cannot be made lasting.
TEST(StringStorage, LastingTextsShareOneBlockForever) {
	String text = "lasting ";
	text += "text";
	const CharType *const block = text.ptr();
	ASSERT_TRUE(text._make_lasting());
	kept_lasting().push_back(text);
	EXPECT_TRUE(text._is_lasting());
	EXPECT_TRUE(text._make_lasting()); // again: still the one block
	String copy = text;
	EXPECT_EQ(copy.ptr(), block);
	EXPECT_TRUE(copy._is_lasting());
	text = String();
	String later = copy;
	copy = String();
	EXPECT_EQ(later, "lasting text");
	EXPECT_EQ(later.ptr(), block);
	// Writes through any holder leave the block as it is.
	String written = later;
	written += "!";
	EXPECT_NE(written.ptr(), block);
	EXPECT_FALSE(written._is_lasting());
	String shortened = later;
	shortened.resize(3);
	shortened.set(1, 0);
	EXPECT_EQ(later, "lasting text");
	String set = later;
	set[0] = 'L';
	EXPECT_EQ(set, "Lasting text");
	EXPECT_EQ(later, "lasting text");
	EXPECT_EQ(later.hash(), String::hash(later.c_str()));

	EXPECT_FALSE(String()._make_lasting());
	Vector<String> pieces = String("a b c").split(" ");
	ASSERT_EQ(pieces.size(), 3);
	EXPECT_FALSE(pieces[1]._make_lasting());
	EXPECT_FALSE(pieces[1]._is_lasting());
	EXPECT_EQ(pieces[1], "b");
}

// A text made lasting while other threads copy, write and drop shares of
// it: every step under way before the change still leaves it lasting, no
// holder frees it, and every copy reads the text.
TEST(StringStorage, TextMadeLastingWhileSharedOnSeveralThreads) {
	for (int round = 0; round < 20; round++) {
		String source = "shared ";
		source += itos(round);
		const String expected = source;
		std::vector<int> failures(4, 0);
		std::vector<std::thread> threads;
		std::atomic<int> started{ 0 };
		for (int t = 0; t < 4; t++) {
			String mine = source;
			threads.emplace_back([mine, &failures, &expected, &started, t]() mutable {
				started++;
				for (int i = 0; i < 300; i++) {
					String copy = mine;
					String other = copy;
					copy = String();
					if (other != expected) {
						failures[t]++;
					}
					if (i % 50 == t) {
						other += "x";
						if (other != expected + "x") {
							failures[t]++;
						}
					}
				}
			});
		}
		while (started.load() < 4) {
			std::this_thread::yield();
		}
		ASSERT_TRUE(source._make_lasting());
		kept_lasting().push_back(source);
		for (std::thread &th : threads) {
			th.join();
		}
		EXPECT_EQ(failures, (std::vector<int>{ 0, 0, 0, 0 }));
		EXPECT_TRUE(source._is_lasting());
		EXPECT_EQ(source, expected);
	}
}

// Texts released as a run (the elements of a vector or a pooled array):
// neighbouring pieces of one split give their allocation back together,
// whatever lies between or around them, and every text still held
// elsewhere keeps reading right. Under the sanitizers a piece freed twice,
// an allocation freed while a piece of it is held, or one never freed
// fails here.
TEST(StringStorage, TextsReleasedAsARun) {
	String lasting = "kept for good";
	lasting += "!";
	ASSERT_TRUE(lasting._make_lasting());
	kept_lasting().push_back(lasting);
	String line;
	for (int i = 0; i < 120; i++) {
		line += "w" + itos(i) + (i % 7 == 3 ? ",," : ",");
	}
	struct Case {
		const char *name;
		int keep_every; // hold a copy of every n-th element elsewhere (0: none)
		bool mixed; // put other texts between the pieces
		bool pooled; // release from a pooled array rather than a vector
	};
	const Case cases[] = {
		{ "pieces alone", 0, false, false },
		{ "some pieces held elsewhere", 3, false, false },
		{ "pieces among other texts", 0, true, false },
		{ "held pieces among other texts", 4, true, false },
		{ "pooled pieces", 0, false, true },
		{ "pooled held pieces among other texts", 5, true, true },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		Vector<String> texts;
		Vector<String> pieces = line.split(",");
		ASSERT_GT(pieces.size(), 120);
		for (int i = 0; i < pieces.size(); i++) {
			texts.push_back(pieces[i]);
			if (c.mixed && i % 9 == 4) {
				texts.push_back(i % 2 ? lasting : String("own ") + itos(i));
				texts.push_back(String());
			}
		}
		std::vector<std::pair<String, String>> held;
		for (int i = 0; c.keep_every && i < texts.size(); i += c.keep_every) {
			held.emplace_back(texts[i], String(texts[i].c_str()));
		}
		DVector<String> pooled;
		if (c.pooled) {
			pooled.resize(texts.size());
			DVector<String>::Write w = pooled.write();
			for (int i = 0; i < texts.size(); i++) {
				w[i] = texts[i];
			}
		}
		pieces = Vector<String>();
		texts = Vector<String>();
		pooled = DVector<String>();
		for (const std::pair<String, String> &h : held) {
			EXPECT_EQ(h.first, h.second);
		}
	}
	EXPECT_EQ(lasting, "kept for good!");
}

TEST(StringMd5, DigestOfUtf8Bytes) {
	EXPECT_EQ(String().md5_text(), "d41d8cd98f00b204e9800998ecf8427e");
	EXPECT_EQ(String("abc").md5_text(), "900150983cd24fb0d6963f7d28e17f72");
	// The UTF-8 form is digested: U+00E9 is the two bytes C3 A9.
	EXPECT_EQ(String(L"\xE9").md5_text(), String::utf8("\xC3\xA9").md5_text());
	Vector<uint8_t> buf = String("abc").md5_buffer();
	ASSERT_EQ(buf.size(), 16);
	EXPECT_EQ(String::md5(buf.ptr()), "900150983cd24fb0d6963f7d28e17f72");
}

// --- Comparison ---

TEST(StringCompare, Equality) {
	String abc = "abc";
	EXPECT_TRUE(abc == "abc");
	EXPECT_TRUE("abc" == abc);
	EXPECT_TRUE(abc == L"abc");
	EXPECT_TRUE(abc == String(L"abc"));
	EXPECT_FALSE(abc == "ab");
	EXPECT_FALSE(abc == "abcd");
	EXPECT_TRUE(abc != "abd");
	EXPECT_TRUE(abc != L"ab");
	EXPECT_TRUE(String() == "");
	EXPECT_TRUE(String() == L"");
	EXPECT_TRUE(String() == String(""));
	EXPECT_TRUE(String("\xE9") == "\xE9");
	EXPECT_TRUE(String(L"\x00E9") != "\xE9"); // 233 is not -23.
}

// Equality where the blocks keep their hashes (or one does, or one was
// written after hashing): the same answer as comparing the texts, also for
// texts that hash alike because they differ only past an inner 0.
TEST(StringCompare, EqualityWithKnownHashes) {
	struct Case {
		const char *name;
		const wchar_t *a;
		const wchar_t *b;
		bool hash_a;
		bool hash_b;
		bool edit_a; // a's second element written after hashing: "?" in its place
	};
	const Case cases[] = {
		{ "same text, both hashed", L"item_37_x", L"item_37_x", true, true, false },
		{ "same length, both hashed", L"item_37_x", L"item_38_x", true, true, false },
		{ "same length, one hashed", L"item_37_x", L"item_38_x", true, false, false },
		{ "same text, one hashed", L"abc", L"abc", false, true, false },
		{ "written after hashing, now equal", L"abc", L"a?c", true, true, true },
		{ "written after hashing, now unequal", L"a?c", L"a?c", true, true, true },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		String a = c.a;
		String b = c.b;
		a += "!";
		b += "!"; // blocks of their own
		if (c.hash_a) {
			a.hash();
		}
		if (c.hash_b) {
			b.hash();
		}
		if (c.edit_a) {
			a[1] = c.a[1] == '?' ? 'b' : '?';
		}
		const bool same = std::wstring(a.c_str()) == std::wstring(b.c_str());
		EXPECT_EQ(a == b, same);
		EXPECT_EQ(b == a, same);
		EXPECT_EQ(a != b, !same);
	}
	// An inner 0 ends the hashed text: these hash alike and differ.
	String x = "ab";
	x += (CharType)0;
	x += "c";
	String y = "ab";
	y += (CharType)0;
	y += "d";
	ASSERT_EQ(x.hash(), y.hash());
	EXPECT_FALSE(x == y);
	EXPECT_TRUE(x != y);
}

// Texts of every length up to past the in-line comparison's limit, in
// blocks of their own, against copies that differ at one element only
// (the first, the middle, the last: the last of an odd length is compared
// with the terminator beside it), by a negative code, or by an inner 0.
TEST(StringCompare, EqualityAtEveryElement) {
	for (int len = 1; len <= 40; len++) {
		SCOPED_TRACE(len);
		String a;
		for (int i = 0; i < len; i++) {
			a += (CharType)('a' + i % 26);
		}
		String same = a + "";
		same.set(0, a[0]); // a block of its own, the same text
		ASSERT_NE(a.ptr(), same.ptr());
		EXPECT_TRUE(a == same);
		EXPECT_FALSE(a != same);
		for (int at : { 0, len / 2, len - 1 }) {
			for (CharType code : { (CharType)'#', (CharType)-5, (CharType)0 }) {
				SCOPED_TRACE(at);
				SCOPED_TRACE((int)code);
				String b = a + "";
				b.set(at, code);
				EXPECT_FALSE(a == b);
				EXPECT_FALSE(b == a);
				EXPECT_TRUE(a != b);
				String c = b + "";
				c.set(0, b[0]);
				EXPECT_TRUE(b == c); // equal past an inner 0 too
			}
		}
		// One element longer or shorter: never equal.
		EXPECT_FALSE(a == a + "a");
		if (len > 1) {
			EXPECT_FALSE(a == a.left(len - 1));
		}
	}
}

TEST(StringCompare, RangeEquality) {
	const wchar_t text[] = L"abcdef";
	EXPECT_TRUE(String("abc") == StrRange(text, 3));
	EXPECT_FALSE(String("abd") == StrRange(text, 3));
	EXPECT_FALSE(String("abc") == StrRange(text, 4));
	EXPECT_TRUE(String() == StrRange(text, 0));
	EXPECT_TRUE(String() == StrRange());
}

TEST(StringCompare, Ordering) {
	struct Case {
		const char *a;
		const char *b;
		bool less;
	} cases[] = {
		{ "abc", "abd", true },
		{ "ab", "abc", true },
		{ "", "a", true },
		{ "abc", "abc", false },
		{ "abd", "abc", false },
		{ "abc", "ab", false },
		{ "", "", false },
		{ "\xE9", "a", true }, // Negative codes sort first.
	};
	for (const Case &c : cases) {
		String a = c.a;
		String b = c.b;
		EXPECT_EQ(a < b, c.less) << c.a << " < " << c.b;
		EXPECT_EQ(a < c.b, c.less) << c.a << " < " << c.b;
		EXPECT_EQ(a < b.c_str(), c.less) << c.a << " < " << c.b;
		EXPECT_EQ(a <= b, c.less || a == b) << c.a << " <= " << c.b;
	}
}

TEST(StringCompare, ThreeWay) {
	struct Case {
		const char *a;
		const char *b;
		int cmp;
		int nocase;
	} cases[] = {
		{ "abc", "ABD", 1, -1 },
		{ "abc", "ABC", 1, 0 },
		{ "ab", "abc", -1, -1 },
		{ "abc", "ab", 1, 1 },
		{ "", "", 0, 0 },
		{ "", "a", -1, -1 },
		{ "a", "", 1, 1 },
		{ "abc", "abc", 0, 0 },
	};
	for (const Case &c : cases) {
		EXPECT_EQ(String(c.a).casecmp_to(c.b), c.cmp) << c.a << " vs " << c.b;
		EXPECT_EQ(String(c.a).nocasecmp_to(c.b), c.nocase) << c.a << " vs " << c.b;
	}
}

// --- Case ---

TEST(StringCase, TablesHaveTheirShape) {
	EXPECT_EQ(CAPS_TABLE_SIZE, 666);
	EXPECT_EQ(REVERSE_CAPS_TABLE_SIZE, 665);
	for (int i = 1; i < CAPS_TABLE_SIZE; i++) {
		EXPECT_LT(caps_table[i - 1][0], caps_table[i][0]) << i;
	}
	for (int i = 1; i < REVERSE_CAPS_TABLE_SIZE; i++) {
		EXPECT_LT(reverse_caps_table[i - 1][0], reverse_caps_table[i][0]) << i;
	}
	// Every pair but dotless i's comes back swapped.
	for (int i = 0; i < CAPS_TABLE_SIZE; i++) {
		if (caps_table[i][0] == 0x131) {
			continue;
		}
		EXPECT_EQ(String::char_lowercase(caps_table[i][1]), caps_table[i][0]) << std::hex << caps_table[i][0];
	}
}

TEST(StringCase, CharacterMappings) {
	struct Case {
		wchar_t c;
		wchar_t upper;
		wchar_t lower;
	} cases[] = {
		{ 'a', 'A', 'a' },
		{ 'A', 'A', 'a' },
		{ '5', '5', '5' },
		{ 0xDF, 0xDF, 0xDF },  // sharp s: no single upper case
		{ 0x131, 'I', 0x131 }, // dotless i
		{ 'I', 'I', 'i' },
		{ 0x42F, 0x42F, 0x44F },
		{ 0x100, 0x100, 0x101 },
		{ 0x178, 0x178, 0xFF },
		{ 0xFF, 0x178, 0xFF },
		{ 0x3AC, 0x386, 0x3AC },
		{ 0x1F80, 0x1F88, 0x1F80 },
		{ 0x24D0, 0x24B6, 0x24D0 },
		{ 0x258, 0x18E, 0x258 },
		{ 0x18E, 0x18E, 0x258 },
		{ 0x10D0, 0x10A0, 0x10D0 },
		{ 0xFF41, 0xFF21, 0xFF41 },
		{ -5, -5, -5 },
		{ 0x10FFFF, 0x10FFFF, 0x10FFFF },
	};
	for (const Case &c : cases) {
		EXPECT_EQ(String::char_uppercase(c.c), c.upper) << std::hex << c.c;
		EXPECT_EQ(String::char_lowercase(c.c), c.lower) << std::hex << c.c;
	}
}

TEST(StringCase, WholeStrings) {
	String s = L"a\x44F\xDF!";
	s += (wchar_t)0;
	s += (wchar_t)'z';
	String up = s.to_upper();
	ASSERT_EQ(up.length(), 6);
	EXPECT_EQ(up[0], 'A');
	EXPECT_EQ(up[1], 0x42F);
	EXPECT_EQ(up[2], 0xDF);
	EXPECT_EQ(up[3], '!');
	EXPECT_EQ(up[5], 'Z'); // Past the inner 0 too.
	EXPECT_EQ(up.to_lower(), s);
	EXPECT_EQ(s[0], 'a'); // The source is untouched.
	EXPECT_TRUE(String().to_upper().empty());
}

// --- Search ---

TEST(StringSearch, Find) {
	struct Case {
		const char *text;
		const char *what;
		int from;
		int find;
		int rfind;
	} cases[] = {
		{ "abc", "", 0, -1, -1 },
		{ "", "a", 0, -1, -1 },
		{ "abc", "c", 3, -1, 2 },
		{ "abc", "c", 2, 2, 2 },
		{ "abc", "abcd", 0, -1, -1 },
		{ "aXa", "a", 0, 0, 0 },
		{ "aXa", "a", 1, 2, 0 },
		{ "aXa", "a", -1, -1, 2 },
		{ "aXa", "a", 100, -1, 2 },
		{ "abab", "ab", 1, 2, 0 },
		{ "xxabcabc", "abc", 3, 5, 2 },
	};
	for (const Case &c : cases) {
		EXPECT_EQ(String(c.text).find(c.what, c.from), c.find) << c.text << " / " << c.what << " @" << c.from;
		EXPECT_EQ(String(c.text).rfind(c.what, c.from), c.rfind) << c.text << " / " << c.what << " @" << c.from;
	}
	EXPECT_EQ(String("aXa").rfind("a"), 2);
}

TEST(StringSearch, CaseInsensitive) {
	String s = L"Hello W\x3A9RLD";
	EXPECT_EQ(s.findn("hello"), 0);
	EXPECT_EQ(s.findn(L"\x3C9rld"), 7);
	EXPECT_EQ(s.find("hello"), -1);
	EXPECT_EQ(String("aAaA").rfindn("a"), 3);
	EXPECT_EQ(String("aAaA").rfindn("A", 2), 2);
	EXPECT_EQ(String("abc").findn("", 0), -1);
}

TEST(StringSearch, LastBeginsEnds) {
	EXPECT_EQ(String("aaaa").find_last("aa"), 2);
	EXPECT_EQ(String("abc").find_last("x"), -1);
	EXPECT_TRUE(String("aaa").ends_with("aa"));
	EXPECT_TRUE(String("abc").ends_with("abc"));
	EXPECT_FALSE(String("abc").ends_with(""));
	EXPECT_FALSE(String("abc").ends_with("b"));
	EXPECT_FALSE(String("bc").ends_with("abc"));

	EXPECT_TRUE(String().begins_with(String()));
	EXPECT_TRUE(String("x").begins_with(String()));
	EXPECT_FALSE(String().begins_with(""));
	EXPECT_TRUE(String("x").begins_with(""));
	EXPECT_TRUE(String("res://a").begins_with("res://"));
	EXPECT_TRUE(String("res://a").begins_with(String("res")));
	EXPECT_FALSE(String("res").begins_with("res://"));
	EXPECT_FALSE(String("res").begins_with(String("res://")));
	EXPECT_TRUE(String("\xE9x").begins_with("\xE9"));
}

TEST(StringSearch, FindMultipleKeys) {
	Vector<String> keys;
	keys.push_back("bc");
	keys.push_back("b");
	keys.push_back("cd");
	int key = -1;
	EXPECT_EQ(String("abcd").findmk(keys, 0, &key), 1);
	EXPECT_EQ(key, 0); // Keys are tried in order: "bc" before "b".
	EXPECT_EQ(String("abcd").findmk(keys, 2, &key), 2);
	EXPECT_EQ(key, 2);
	EXPECT_EQ(String("xyz").findmk(keys, 0, &key), -1);
	EXPECT_EQ(String("abcd").findmk(keys, -1), -1);
	EXPECT_EQ(String().findmk(keys), -1);
	EXPECT_EQ(String("abcd").findmk(Vector<String>()), -1);
	Vector<String> with_empty;
	with_empty.push_back("");
	EXPECT_EQ(String("abcd").findmk(with_empty, 2), 2);
	// A key running past the end does not match.
	Vector<String> long_key;
	long_key.push_back("de");
	EXPECT_EQ(String("abcd").findmk(long_key), -1);
}

TEST(StringSearch, OrdAt) {
	String s = "ab";
	EXPECT_EQ(s.ord_at(1), 'b');
	for (int bad : { -1, 2 }) {
		ErrorCapture errors;
		EXPECT_EQ(s.ord_at(bad), 0);
		ASSERT_EQ(errors.count(), 1u);
		EXPECT_EQ(errors.get()[0].error, "Index p_idx out of size (length()).");
		EXPECT_EQ(errors.get()[0].function, "ord_at");
	}
}

struct MatchCase {
	const char *text;
	const char *pattern;
	bool match;
	bool matchn;
};

TEST(StringMatch, Wildcards) {
	const MatchCase cases[] = {
		{ "a.png", "*.png", true, true },
		{ ".png", "?png", false, false },
		{ "xpng", "?png", true, true },
		{ "abc", "A*", false, true },
		{ "abc", "", false, false },
		{ "", "*", false, false },
		{ "abc", "*", true, true },
		{ "abc", "***", true, true },
		{ "abc", "a*c", true, true },
		{ "abc", "a*b", false, false },
		{ "a.b.c", "*.c", true, true },
		{ "a.b.c", "a?b?c", false, false },
		{ "abcabd", "*abd", true, true },
		{ "abcabd", "a*b*d", true, true },
		{ "abcabc", "a*b*d", false, false },
		{ "ab", "ab?", false, false },
		{ "ABC", "a?c", false, true },
		{ "mississippi", "m*iss*ppi", true, true },
		{ "mississippi", "m*iss*x", false, false },
	};
	for (const MatchCase &c : cases) {
		EXPECT_EQ(String(c.text).match(c.pattern), c.match) << c.text << " ~ " << c.pattern;
		EXPECT_EQ(String(c.text).matchn(c.pattern), c.matchn) << c.text << " ~ " << c.pattern;
	}
}

TEST(StringMatch, ManyStarsStayPolynomial) {
	// A recursive matcher takes exponential time on this; the iterative one
	// does about pattern length times text length steps.
	String text;
	for (int i = 0; i < 200; i++) {
		text += "a";
	}
	String pattern;
	for (int i = 0; i < 40; i++) {
		pattern += "*a";
	}
	pattern += "*b";
	EXPECT_FALSE(text.match(pattern));
	EXPECT_TRUE((text + "b").match(pattern));
}

} // namespace
