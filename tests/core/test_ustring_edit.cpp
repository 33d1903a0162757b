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
	EXPECT_EQ(String("aaa").get_slice_count("aa"), 2);
	EXPECT_EQ(String("abc").get_slice_count(","), 1);
	EXPECT_EQ(String().get_slice_count(","), 0);
	EXPECT_EQ(String("abc").get_slice_count(""), 0);
}

TEST(StringPieces, Split) {
	EXPECT_EQ(u8_list(String(",a,,b,").split(",", false)), (List{ "a", "b" }));
	EXPECT_EQ(u8_list(String(",a,,b,").split(",", true)), (List{ "", "a", "", "b", "" }));
	EXPECT_EQ(u8_list(String("a--b").split("--")), (List{ "a", "b" }));
	EXPECT_EQ(u8_list(String("abc").split("")), (List{ "abc" }));
	EXPECT_EQ(u8_list(String().split(",", false)), (List{}));
	EXPECT_EQ(u8_list(String().split(",", true)), (List{ "" }));
	EXPECT_EQ(u8_list(String().split("", true)), (List{ "" }));
}

TEST(StringPieces, SplitSpaces) {
	String s = " a\tbb\n c  ";
	s += (wchar_t)-1; // Negative codes separate too.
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
	EXPECT_EQ(String("\x1b[ x ]\n").strip_escapes(), "[ x ]");
	EXPECT_EQ(String(" x ").strip_escapes(), " x ");
	String same = "ab c";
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
	s.erase(2, INT_MAX);
	EXPECT_EQ(s, "ab");
	EXPECT_EQ(String("abc").insert(10, "x"), "abcx");
	EXPECT_EQ(String("abc").insert(0, "x"), "xabc");
	EXPECT_EQ(String("abc").insert(1, "xy"), "axybc");
	EXPECT_EQ(String("abc").insert(-1, "x"), "abc");
	EXPECT_EQ(String().insert(0, "x"), "x");
}

TEST(StringEdit, Replace) {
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
	EXPECT_EQ(String("x").rpad(3, "ab"), "xabab");
	EXPECT_EQ(String("abc").lpad(2), "abc");
	EXPECT_EQ(String("a").lpad(3), "  a");
	EXPECT_EQ(String("a").rpad(3), "a  ");
	EXPECT_EQ(String("a").lpad(3, ""), "a");
}

// --- Case and words ---

TEST(StringWords, Capitalize) {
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
	EXPECT_EQ(String("CamelCase").camelcase_to_underscore(), "_Camel_Case");
	EXPECT_EQ(String("getNodeByID").camelcase_to_underscore(), "_get_Node_By_I_D");
	EXPECT_EQ(String("abc").camelcase_to_underscore(), "_abc");
	EXPECT_EQ(String().camelcase_to_underscore(), "_");
}

TEST(StringWords, WorldWrap) {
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
	EXPECT_EQ(String().plus_file("b"), "/b");
	EXPECT_EQ(String("a\\").plus_file("b"), "a\\/b");
}

TEST(StringPath, Simplify) {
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
	EXPECT_EQ(String("res://a/b.tscn").path_to_file("res://a/c/d.png"), "c/d.png");
	EXPECT_EQ(String("res://a/b.tscn").path_to_file("res://a/d.png"), "./d.png");
	EXPECT_EQ(String("C:/a/b.tscn").path_to_file("D:/c/d.png"), "D:/c/d.png");
}

} // namespace
