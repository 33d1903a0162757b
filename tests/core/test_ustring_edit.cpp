// String pieces, splitting, editing, words and paths.
#include <gtest/gtest.h>

#include <climits>

#include "core/ustring.h"
#include "tests/core/ustring_test_util.h"

namespace {

using List = std::vector<std::string>;

// --- Pieces ---

TEST(StringPieces, ByPosition) {
	String abc = "abc";
	// The got strings are worked out while the table is being filled, so the loop below only
	// compares. right() takes a start position here, not a count: right(1) of "abc" skips one
	// character and gives "bc". A position past the length gives the whole text, while a negative
	// one gives an empty text.
	struct Case {
		String got;
		const char *expected;
	} cases[] = {
		{ abc.substr(1, 100), "bc" },
		{ abc.substr(3, 1), "" },
		{ abc.substr(-1, 2), "" },
		{ abc.substr(0, 0), "" },
		{ abc.substr(1, INT_MAX), "bc" },
		{ String().substr(0, 1), "" },
		{ abc.right(3), "" },
		{ abc.right(4), "abc" },
		{ abc.right(1), "bc" },
		{ abc.right(0), "abc" },
		{ abc.right(-1), "" },
		{ abc.left(5), "abc" },
		{ abc.left(2), "ab" },
		{ abc.left(0), "" },
		{ abc.left(-3), "" },
	};
	for (const Case &c : cases) {
		EXPECT_EQ(c.got, c.expected);
	}
}

TEST(StringPieces, BySeparator) {
	// get_slice() treats an index past the last piece in two ways. If the separator occurs, the
	// result is empty; if it never occurs, the whole text comes back whatever the index, as for
	// "abc" at 5. get_slicec() differs in the second case: "ab" at 1 is empty.
	EXPECT_EQ(String("a,b,c").get_slice(",", 1), "b");
	EXPECT_EQ(String("a,b,c").get_slice(",", 2), "c");
	EXPECT_EQ(String("a,b,c").get_slice(",", 5), "");
	EXPECT_EQ(String("abc").get_slice(",", 5), "abc");
	EXPECT_EQ(String("a::b").get_slice("::", 1), "b");
	EXPECT_EQ(String("a,b").get_slice(",", -1), "");
	EXPECT_EQ(String("a,b").get_slice("", 0), "");
	EXPECT_EQ(String("a,b").get_slicec(',', 3), "");
	EXPECT_EQ(String("a,b").get_slicec(',', 1), "b");
	EXPECT_EQ(String("ab").get_slicec(',', 0), "ab");
	EXPECT_EQ(String("ab").get_slicec(',', 1), "");
	EXPECT_EQ(String(",b").get_slicec(',', 0), "");
	EXPECT_EQ(String("a,,b").get_slice_count(","), 3);
	// Matches do not overlap: in "aaa" the first "aa" is used up and "a" remains, which makes 2
	// pieces. Counting overlapping matches would give 3.
	EXPECT_EQ(String("aaa").get_slice_count("aa"), 2);
	EXPECT_EQ(String("abc").get_slice_count(","), 1);
	EXPECT_EQ(String().get_slice_count(","), 0);
	EXPECT_EQ(String("abc").get_slice_count(""), 0);
}

TEST(StringPieces, Split) {
	// With empty pieces kept, n splitters give n + 1 pieces, so the four commas here give five. An
	// empty splitter never cuts, and an empty text still counts as one empty piece when those are
	// kept.
	EXPECT_EQ(u8_list(String(",a,,b,").split(",", false)), (List{ "a", "b" }));
	EXPECT_EQ(u8_list(String(",a,,b,").split(",", true)), (List{ "", "a", "", "b", "" }));
	EXPECT_EQ(u8_list(String("a--b").split("--")), (List{ "a", "b" }));
	EXPECT_EQ(u8_list(String("abc").split("")), (List{ "abc" }));
	EXPECT_EQ(u8_list(String().split(",", false)), (List{}));
	EXPECT_EQ(u8_list(String().split(",", true)), (List{ "" }));
	EXPECT_EQ(u8_list(String().split("", true)), (List{ "" }));
}

// The pieces of a split against the text cut by a plain loop over its
// characters: runs of many pieces (past the 64 a run is gathered in), pieces
// too long to share an allocation, empty ones, non-ASCII text and a text
// with a 0 inside, whose pieces end at the 0 as substr's do.
TEST(StringPieces, SplitPiecesAreTheTextsBetweenSplitters) {
	// The reference result is built on std::wstring alone, so a mistake in String's own searching
	// or cutting cannot hide in both sides of the comparison.
	auto cut = [](const std::wstring &p_text, const std::wstring &p_by, bool p_allow_empty) {
		std::vector<std::wstring> out;
		size_t from = 0;
		while (true) {
			// An empty splitter counts as not found. Searching for it would match at from each
			// time and the loop would never move on.
			size_t end = p_by.empty() ? std::wstring::npos : p_text.find(p_by, from);
			if (end == std::wstring::npos) {
				end = p_text.size();
			}
			// Whether a piece is empty is judged before it is cut at an inner 0, so a piece that
			// begins with a 0 would be kept as an empty text even when empty pieces are left out.
			if (p_allow_empty || end > from) {
				std::wstring piece = p_text.substr(from, end - from);
				// In the case with a 0 inside, the cut by spaces gives "ab", "c\0d", "e" and "f"
				// with the literal's closing 0, as its length of 11 takes that in. Ending each at
				// its first 0 leaves "ab", "c", "e", "f". Without a 0, find() gives npos and the
				// piece stays whole.
				out.push_back(piece.substr(0, piece.find(L'\0')));
			}
			// A match starts before the end of the text, so end equals the size only when no
			// splitter was left. After a trailing splitter, from equals the size and one more
			// round adds the last empty piece: ",,,," gives five pieces, or none when empty ones
			// are left out.
			if (end == p_text.size()) {
				return out;
			}
			from = end + p_by.size();
		}
	};
	std::wstring many;
	for (int i = 0; i < 150; i++) {
		// Each piece is zero to six letters and an é, so none of these 150 is empty. The comma
		// after the last one adds a 151st piece, which is.
		many += std::wstring(i % 7, (wchar_t)(L'a' + i % 26)) + L"\u00e9,";
	}
	const std::wstring long_piece(300, L'x');
	struct Case {
		const char *name;
		std::wstring text;
		std::wstring by;
	} cases[] = {
		{ "words", L"alpha beta gamma delta", L" " },
		{ "many pieces, empty ones among them", many, L"," },
		{ "long pieces between short ones", L"a," + long_piece + L",b,c," + long_piece + long_piece + L",d", L"," },
		{ "empty pieces only", L",,,,", L"," },
		{ "a splitter of two characters", L"x--y----z--", L"--" },
		{ "no splitter in the text", L"just one", L";" },
		{ "a 0 inside", std::wstring(L"ab c\0d e f", 11), L" " },
	};
	for (const Case &c : cases) {
		for (bool allow_empty : { true, false }) {
			SCOPED_TRACE(std::string(c.name) + (allow_empty ? ", empty pieces kept" : ", empty pieces left out"));
			String text; // character by character: an inner 0 is kept so
			for (wchar_t ch : c.text) {
				text += (CharType)ch;
			}
			// Stops here if an inner 0 shortened the text, since the comparison below would then
			// run on a different input than cut() gets.
			ASSERT_EQ(text.length(), (int)c.text.size());
			const Vector<String> pieces = text.split(String(c.by.c_str()), allow_empty);
			const std::vector<std::wstring> expected = cut(c.text, c.by, allow_empty);
			ASSERT_EQ(pieces.size(), (int)expected.size());
			for (int i = 0; i < pieces.size(); i++) {
				// Building the wide string from pointer and length checks the stored length too,
				// not only the characters up to the first 0.
				EXPECT_EQ(std::wstring(pieces[i].c_str(), pieces[i].length()), expected[i]) << i;
				EXPECT_EQ(pieces[i].empty(), expected[i].empty()) << i;
				// A piece must hash like the same characters read through a plain pointer, or
				// equal texts could land in different places of a hash table.
				EXPECT_EQ(pieces[i].hash(), String::hash(pieces[i].c_str())) << i;
			}
		}
	}
}

// Pieces of one split lie side by side in one allocation. Each edit of one
// piece gives what it gives on a text of its own and leaves every other
// piece as it was; the pieces are then dropped in different orders.
TEST(StringPieces, SplitPiecesEditedOneByOne) {
	struct Edit {
		const char *name;
		// Lambdas without captures convert to this plain function pointer. The edit "grow" on
		// "alpha" shows that size() counts the closing 0: 6 becomes 11, the new 0 goes to index
		// 10, and 'z' fills 5 to 9, over the old 0, for "alphazzzzz".
		void (*edit)(String &);
	} edits[] = {
		{ "append a text", [](String &s) { s += "-appended-text"; } },
		{ "append a character", [](String &s) { s += (CharType)'!'; } },
		{ "append itself", [](String &s) { s += s; } },
		{ "append through +", [](String &s) { s = std::move(s) + String("++"); } },
		{ "erase", [](String &s) { s.erase(1, 2); } },
		{ "shrink", [](String &s) { s.resize(3); } },
		{ "grow", [](String &s) { s.resize(s.size() + 5); s[s.size() - 1] = 0; for (int i = s.size() - 6; i < s.size() - 1; i++) { s[i] = 'z'; } } },
		{ "write a character", [](String &s) { s[0] = 'Q'; } },
		{ "set a character", [](String &s) { s.set(1, 'R'); } },
		{ "copy, then write the copy", [](String &s) { String c = s; c[0] = 'W'; s = c + s; } },
		{ "assign another", [](String &s) { s = "other"; } },
		{ "clear", [](String &s) { s = String(); } },
	};
	const char *const words[] = { "alpha", "beta", "gamma", "delta", "epsilon" };
	for (const Edit &e : edits) {
		for (int at = 0; at < 5; at++) {
			SCOPED_TRACE(std::string(e.name) + " of piece " + std::to_string(at));
			// Split afresh for each edit and position, because the round changes one piece and
			// then drops all five.
			Vector<String> pieces = String("alpha beta gamma delta epsilon").split(" ");
			ASSERT_EQ(pieces.size(), 5);
			// One allocation: the pieces' elements lie within a few hundred
			// bytes of each other, in order.
			for (int i = 1; i < 5; i++) {
				// The cast to char pointers makes the gap a count of bytes, whatever the width of
				// CharType.
				const intptr_t gap = (const char *)pieces[i].ptr() - (const char *)pieces[i - 1].ptr();
				EXPECT_GT(gap, 0);
				EXPECT_LT(gap, 128);
			}
			// The same edit runs on a text that was never part of a split, which gives the
			// expected result without spelling it out for each edit.
			String plain = String(words[at]);
			e.edit(plain);
			// A reference into the vector, so the edit works on the piece itself and not on a copy
			// that shares its text.
			String &piece = pieces.ptr()[at];
			e.edit(piece);
			EXPECT_EQ(piece, plain);
			// Also catches a hash that was kept from before the edit.
			EXPECT_EQ(piece.hash(), plain.hash());
			for (int i = 0; i < 5; i++) {
				if (i != at) {
					EXPECT_EQ(pieces[i], String(words[i])) << i;
				}
			}
			// Dropped from the edited one on, wrapping round.
			for (int k = 0; k < 5; k++) {
				// With at = 3 the order is 3, 4, 0, 1, 2. Over the five positions each piece is
				// once the first and once the last to go, so the shared allocation has to outlast
				// whichever piece remains.
				pieces.ptr()[(at + k) % 5] = String();
			}
		}
	}
}

TEST(StringPieces, SplitSpaces) {
	String s = " a\tbb\n c  ";
	s += (wchar_t)-1; // Negative codes separate too.
	// If the code before it did not separate, the last piece would be two characters long instead
	// of "d".
	s += "d";
	EXPECT_EQ(u8_list(s.split_spaces()), (List{ "a", "bb", "c", "d" }));
	EXPECT_EQ(u8_list(String("   ").split_spaces()), (List{}));
	EXPECT_EQ(u8_list(String("x").split_spaces()), (List{ "x" }));
}

// --- Trimming and editing ---

TEST(StringEdit, Strip) {
	EXPECT_EQ(String("\t  a b \t").strip_edges(), "a b");
	EXPECT_EQ(String(" \t ").strip_edges(), "");
	EXPECT_EQ(String().strip_edges(), "");
	String neg = "\xE9x\xE9"; // Negative codes count as blank.
	EXPECT_EQ(neg.strip_edges(), "x");
	// strip_escapes() takes out the escape code and the line feed but leaves spaces alone, even at
	// the edges, which is where strip_edges() removes them.
	EXPECT_EQ(String("\x1b[ x ]\n").strip_escapes(), "[ x ]");
	EXPECT_EQ(String(" x ").strip_escapes(), " x ");
	String same = "ab c";
	// Equal pointers mean that no new text was allocated. The temporary lives until the end of the
	// statement, so its pointer is still valid in the comparison.
	EXPECT_EQ(same.strip_edges().ptr(), same.ptr()); // Nothing removed: shared.
}

TEST(StringEdit, EraseInsert) {
	String s = "abc";
	s.erase(1, 1);
	EXPECT_EQ(s, "ac");
	s = "abc";
	s.erase(0, 100);
	EXPECT_EQ(s, "");
	s = "abc";
	// The count is clipped to what is left. Adding position and count first would overflow an int
	// here.
	s.erase(2, INT_MAX);
	EXPECT_EQ(s, "ab");
	// A position past the end appends, while a negative one leaves the text unchanged.
	EXPECT_EQ(String("abc").insert(10, "x"), "abcx");
	EXPECT_EQ(String("abc").insert(0, "x"), "xabc");
	EXPECT_EQ(String("abc").insert(1, "xy"), "axybc");
	EXPECT_EQ(String("abc").insert(-1, "x"), "abc");
	EXPECT_EQ(String().insert(0, "x"), "x");
}

TEST(StringEdit, Replace) {
	// Replacing goes from left to right without overlaps: in "aaa" the first "aa" becomes "b" and
	// the single "a" stays, giving "ba". An empty search text changes nothing, and replacen()
	// ignores case.
	struct Case {
		String got;
		const char *expected;
	} cases[] = {
		{ String("aaa").replace("aa", "b"), "ba" },
		{ String("a.b.c").replace(".", "::"), "a::b::c" },
		{ String("abc").replace("", "x"), "abc" },
		{ String("abc").replace("x", "y"), "abc" },
		{ String("abab").replace("ab", ""), "" },
		{ String("abab").replace_first("ab", "X"), "Xab" },
		{ String("abc").replace_first("z", "X"), "abc" },
		{ String("aAa").replacen("A", "x"), "xxx" },
		{ String("Hello").replacen("LL", "_"), "He_o" },
	};
	for (const Case &c : cases) {
		EXPECT_EQ(c.got, c.expected);
	}
}

TEST(StringEdit, Pad) {
	EXPECT_EQ(String("42").lpad(5, "0"), "00042");
	// The pad text is added once for each missing character, not cut to fit: "x" lacks 2 of 3, so
	// "ab" is added twice and the result has 5 characters.
	EXPECT_EQ(String("x").rpad(3, "ab"), "xabab");
	EXPECT_EQ(String("abc").lpad(2), "abc");
	EXPECT_EQ(String("a").lpad(3), "  a");
	EXPECT_EQ(String("a").rpad(3), "a  ");
	EXPECT_EQ(String("a").lpad(3, ""), "a");
}

// --- Case and words ---

TEST(StringWords, Capitalize) {
	// Underscores become spaces and the rest of each word is lowered, so an inner capital does not
	// start a new word. Double spaces shrink to one, but a leading underscore still leaves a space
	// in front.
	struct Case {
		const char *text;
		const char *expected;
	} cases[] = {
		{ "get_node", "Get Node" },
		{ "camelCase", "Camelcase" },
		{ "_x", " X" },
		{ "a  b", "A B" },
		{ "HELLO world", "Hello World" },
		{ "", "" },
	};
	for (const Case &c : cases) {
		EXPECT_EQ(String(c.text).capitalize(), c.expected) << c.text;
	}
}

TEST(StringWords, CamelcaseToUnderscore) {
	// One underscore goes in front of the text and one before each later capital; letters keep
	// their case. A run of capitals is split letter by letter, and an empty text still gets the
	// leading underscore.
	EXPECT_EQ(String("CamelCase").camelcase_to_underscore(), "_Camel_Case");
	EXPECT_EQ(String("getNodeByID").camelcase_to_underscore(), "_get_Node_By_I_D");
	EXPECT_EQ(String("abc").camelcase_to_underscore(), "_abc");
	EXPECT_EQ(String().camelcase_to_underscore(), "_");
}

TEST(StringWords, WorldWrap) {
	// A break replaces the blank it falls on. A word with no blank is cut after one character more
	// than the width, so width 5 gives "abcdef". In "ab\tcd ef" the break falls on the tab
	// although "ab\tcd" is five characters long.
	EXPECT_EQ(String("aaa bbb ccc").world_wrap(5), "aaa\nbbb\nccc");
	EXPECT_EQ(String("abcdefgh").world_wrap(5), "abcdef\ngh");
	EXPECT_EQ(String("ab\ncd").world_wrap(5), "ab\ncd");
	EXPECT_EQ(String("ab\tcd ef").world_wrap(5), "ab\ncd ef");
	EXPECT_EQ(String("short").world_wrap(10), "short");
	EXPECT_EQ(String().world_wrap(10), "");
	// A width of 0 or less puts each character on its own line.
	EXPECT_EQ(String("abc").world_wrap(0), "a\nb\nc\n");
}

// --- Paths ---

TEST(StringPath, Parts) {
	struct Case {
		const char *path;
		const char *base_dir;
		const char *file;
		const char *extension;
		const char *basename;
	} cases[] = {
		{ "res://a/b.png", "res://a", "b.png", "png", "res://a/b" },
		{ "res://b.png", "res://", "b.png", "png", "res://b" },
		{ "/a/b", "/a", "b", "/a/b", "/a/b" },
		{ "/b", "/", "b", "/b", "/b" },
		{ "a/b/c", "a/b", "c", "a/b/c", "a/b/c" },
		{ "c", "", "c", "c", "c" },
		{ "C:\\a\\b", "C:\\a", "b", "C:\\a\\b", "C:\\a\\b" },
		{ "a.tar.gz", "", "a.tar.gz", "gz", "a.tar" },
		{ "res://a.b/c", "res://a.b", "c", "b/c", "res://a" },
		{ "readme", "", "readme", "readme", "readme" },
		{ "", "", "", "", "" },
	};
	for (const Case &c : cases) {
		String p = c.path;
		EXPECT_EQ(p.get_base_dir(), c.base_dir) << c.path;
		EXPECT_EQ(p.get_file(), c.file) << c.path;
		EXPECT_EQ(p.extension(), c.extension) << c.path;
		EXPECT_EQ(p.basename(), c.basename) << c.path;
	}
}

TEST(StringPath, Tests) {
	// A "::" in the path rules out a resource file, though the path is still absolute.
	// is_rel_path() has no column because it must be the exact opposite of is_abs_path().
	struct Case {
		const char *path;
		bool abs;
		bool resource;
	} cases[] = {
		{ "res://x", true, true },
		{ "res://a.tres::1", true, false },
		{ "/x", true, false },
		{ "\\", true, false },
		{ "/", true, false },
		{ "C:\\x", true, false },
		{ "x", false, false },
		{ ":", false, false },
		{ "", false, false },
		{ "user://save", true, false },
	};
	for (const Case &c : cases) {
		EXPECT_EQ(String(c.path).is_abs_path(), c.abs) << c.path;
		EXPECT_EQ(String(c.path).is_rel_path(), !c.abs) << c.path;
		EXPECT_EQ(String(c.path).is_resource_file(), c.resource) << c.path;
	}
}

TEST(StringPath, PlusFile) {
	EXPECT_EQ(String("res://a").plus_file("b"), "res://a/b");
	EXPECT_EQ(String("res://a/").plus_file("b"), "res://a/b");
	// The slash is added unless the text already ends with one, so joining to an empty text gives
	// a path from the root. A trailing backslash does not count as a slash.
	EXPECT_EQ(String().plus_file("b"), "/b");
	EXPECT_EQ(String("a\\").plus_file("b"), "a\\/b");
}

TEST(StringPath, Simplify) {
	// A ".." removes the part before it and is dropped when none is left: "a/../../b" becomes "b".
	// Backslashes depend on the rest of the path: "C:\x\..\y" comes out with forward slashes,
	// while "C:\x/y" keeps the one after the drive.
	struct Case {
		const char *path;
		const char *simplified;
	} cases[] = {
		{ "res://a/./b/../c", "res://a/c" },
		{ "a/../../b", "b" },
		{ "/../x", "/x" },
		{ "user://a//b/", "user://a/b" },
		{ "local://x/./y", "local://x/y" },
		{ "C:/x/../y", "C:/y" },
		{ "C:\\x\\..\\y", "C:/y" },
		{ "C:\\x/y", "C:\\x/y" },
		{ "\\a\\b", "\\a/b" },
		{ "a/b/..", "a" },
		{ ".", "" },
		{ "", "" },
	};
	for (const Case &c : cases) {
		EXPECT_EQ(String(c.path).simplify_path(), c.simplified) << c.path;
	}
}

TEST(StringPath, RelativePaths) {
	struct Case {
		const char *from;
		const char *to;
		const char *rel;
	} cases[] = {
		{ "res://a/b", "res://a/c", "../c/" },
		{ "res://a", "res://a", "./" },
		{ "/a/b", "/a", "../" },
		{ "/a", "/a/b/c", "b/c/" },
		{ "C:/x", "D:/y", "D:/y" },
		{ "C:/x", "C:/y", "../y/" },
		{ "C:\\x", "C:\\x\\z", "z/" },
		{ "res://a", "/a", "/a" },
	};
	for (const Case &c : cases) {
		EXPECT_EQ(String(c.from).path_to(c.to), c.rel) << c.from << " -> " << c.to;
	}
	// Here both arguments are files: the way leads from one base directory to the other, and the
	// file name is added at the end, "c/" and "d.png".
	EXPECT_EQ(String("res://a/b.tscn").path_to_file("res://a/c/d.png"), "c/d.png");
	EXPECT_EQ(String("res://a/b.tscn").path_to_file("res://a/d.png"), "./d.png");
	EXPECT_EQ(String("C:/a/b.tscn").path_to_file("D:/c/d.png"), "D:/c/d.png");
}

} // namespace
