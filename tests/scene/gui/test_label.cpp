// Label: the word cache (lines, counts, minimum size), wrapping, alignment,
// the reveal and the drawn glyphs, read back from the canvas server.

#include <gtest/gtest.h>

#include "scene/gui/label.h"
#include "tests/scene/gui/text_test_kit.h"
#include "tests/support/core_test_support.h"

namespace {

class LabelTest : public TextControlTest {
protected:
	void SetUp() override {
		TextControlTest::SetUp();
		register_once<Label>();
	}
	Label *label(const String &p_text, float w = 200, float h = 100) {
		Label *l = rect<Label>(win, "label", 0, 0, w, h);
		l->set_text(p_text);
		return l;
	}
	// (character, pen x, baseline y) of every drawn glyph.
	std::vector<std::tuple<char, int, int>> placed(Label *p_label) {
		std::vector<std::tuple<char, int, int>> out;
		for (const Glyph &g : glyphs(p_label)) {
			out.emplace_back(char(g.c), g.x, g.y);
		}
		return out;
	}
};

using Placed = std::vector<std::tuple<char, int, int>>;

// Lines and character counts: two virtual spaces close the text, spaces and
// line feeds do not count, other control characters do.
TEST_F(LabelTest, CountsLinesAndCharacters) {
	struct Case {
		const char *text;
		int lines, chars;
	} cases[] = {
		{ "", 1, 1 },
		{ "Hello", 1, 7 },
		{ "a\n\nb", 3, 4 },
		{ "a b  c", 1, 5 },
		{ "a\tb\rc", 1, 7 },
		{ "\n", 2, 2 },
	};
	for (const Case &c : cases) {
		Label *l = label(String::utf8(c.text));
		SCOPED_TRACE(c.text);
		EXPECT_EQ(l->get_line_count(), c.lines);
		EXPECT_EQ(l->get_total_character_count(), c.chars);
		win->remove_child(l);
		memdelete(l);
	}
	Label outside("a\nb");
	EXPECT_EQ(outside.get_line_count(), 1);
	EXPECT_EQ(outside.get_total_character_count(), 4);
}

TEST_F(LabelTest, MinimumSizeIsTheWidestLineByTheLines) {
	Label *l = label("");
	EXPECT_EQ(l->get_minimum_size(), Size2(0, HEIGHT));
	l->set_text("ab\ncde f");
	EXPECT_EQ(l->get_minimum_size(), Size2(5 * ADV, 2 * HEIGHT));
	l->set_max_lines_visible(1);
	EXPECT_EQ(l->get_minimum_size(), Size2(5 * ADV, 2 * HEIGHT)); // not rebuilt yet
	l->set_uppercase(true);
	EXPECT_EQ(l->get_minimum_size(), Size2(5 * ADV, HEIGHT));
	l->set_clip_text(true);
	EXPECT_EQ(l->get_minimum_size(), Size2(1, HEIGHT));
	l->set_autowrap(true);
	EXPECT_EQ(l->get_minimum_size(), Size2(1, 1));
}

TEST_F(LabelTest, WrapsAtTheWidthAndDropsSpacesAfterAWrap) {
	struct Case {
		const char *text;
		float width;
		Placed expected;
	} cases[] = {
		// A word reaching the width moves whole to the next line.
		{ "aaa bbb ccc", 40, { { 'a', 0, 12 }, { 'a', 8, 12 }, { 'a', 16, 12 }, { 'b', 0, 28 }, { 'b', 8, 28 }, { 'b', 16, 28 }, { 'c', 0, 44 }, { 'c', 8, 44 }, { 'c', 16, 44 } } },
		// The spaces after the wrap are dropped: "b" starts its line.
		{ "aaaaa   b", 40, { { 'a', 0, 12 }, { 'a', 8, 12 }, { 'a', 16, 12 }, { 'a', 24, 12 }, { 'a', 32, 12 }, { 'b', 0, 28 } } },
		// A word wider than the control is not split: its line holds it
		// whole, drawn up to the clip at the right edge.
		{ "aaaaaaa b", 24, { { 'a', 0, 12 }, { 'a', 8, 12 }, { 'a', 16, 12 }, { 'b', 0, 28 } } },
		// Spaces after a line feed stay.
		{ "a\n  b", 40, { { 'a', 0, 12 }, { 'b', 16, 28 } } },
	};
	for (const Case &c : cases) {
		Label *l = label(c.text, c.width, 100);
		l->set_autowrap(true);
		SCOPED_TRACE(c.text);
		EXPECT_EQ(placed(l), c.expected);
		win->remove_child(l);
		memdelete(l);
	}
}

TEST_F(LabelTest, BreakableCharactersSplitInsideAWord) {
	String text;
	for (CharType c = 0x4E00; c < 0x4E06; c++) {
		text += String::chr(c);
	}
	Label *l = label(text, 25, 100);
	l->set_autowrap(true);
	std::vector<std::pair<int, int>> pos;
	std::vector<CharType> chars;
	for (const Glyph &g : glyphs(l)) {
		pos.emplace_back(g.x, g.y);
		chars.push_back(g.c);
	}
	EXPECT_EQ(pos, (std::vector<std::pair<int, int>>{ { 0, 12 }, { 8, 12 }, { 16, 12 }, { 0, 28 }, { 8, 28 }, { 16, 28 } }));
	EXPECT_EQ(chars, (std::vector<CharType>{ 0x4E00, 0x4E01, 0x4E02, 0x4E03, 0x4E04, 0x4E05 }));
	EXPECT_EQ(l->get_line_count(), 2);
}

TEST_F(LabelTest, AlignsEachLineAndFillsOnlyWrappedLines) {
	struct Case {
		Label::Align align;
		const char *text;
		bool wrap;
		Placed expected;
	} cases[] = {
		{ Label::ALIGN_RIGHT, "ab\nc", false, { { 'a', 44, 12 }, { 'b', 52, 12 }, { 'c', 52, 28 } } },
		// (60 - 16) / 2 = 22; (60 - 8) / 2 = 26
		{ Label::ALIGN_CENTER, "ab\nc", false, { { 'a', 22, 12 }, { 'b', 30, 12 }, { 'c', 26, 28 } } },
		// First line "aa bb" ends in a wrap: its one space grows by
		// 60 - (32 + 8) = 20. The last line keeps its spaces.
		{ Label::ALIGN_FILL, "aa bb cc dd", true, { { 'a', 0, 12 }, { 'a', 8, 12 }, { 'b', 44, 12 }, { 'b', 52, 12 }, { 'c', 0, 28 }, { 'c', 8, 28 }, { 'd', 24, 28 }, { 'd', 32, 28 } } },
		// A line ended by a line feed is not spread.
		{ Label::ALIGN_FILL, "a b\nc", true, { { 'a', 0, 12 }, { 'b', 16, 12 }, { 'c', 0, 28 } } },
	};
	for (const Case &c : cases) {
		Label *l = label(c.text, 60, 100);
		l->set_align(c.align);
		l->set_autowrap(c.wrap);
		SCOPED_TRACE(c.text);
		EXPECT_EQ(placed(l), c.expected);
		win->remove_child(l);
		memdelete(l);
	}
}

TEST_F(LabelTest, VerticalAlignmentSkippedLinesAndTheLineLimit) {
	struct Case {
		Label::VAlign valign;
		int skipped, max_lines;
		std::vector<int> baselines;
	} cases[] = {
		{ Label::VALIGN_TOP, 0, -1, { 12, 28, 44 } },
		{ Label::VALIGN_CENTER, 0, -1, { 38, 54, 70 } }, // (100 - 48) / 2 = 26
		{ Label::VALIGN_BOTTOM, 0, -1, { 64, 80, 96 } },
		{ Label::VALIGN_FILL, 0, -1, { 12, 54, 96 } }, // gaps of 52 / 2
		{ Label::VALIGN_TOP, 1, -1, { 12, 28 } },
		{ Label::VALIGN_TOP, 0, 0, { 12 } }, // at least one line
		{ Label::VALIGN_TOP, 3, -1, {} },
		// Skipped lines still add their fill gaps: n = 2, gap 68.
		{ Label::VALIGN_FILL, 1, 2, { 12 + 68, 28 + 2 * 68 } },
	};
	for (const Case &c : cases) {
		Label *l = label("a\nb\nc", 60, 100);
		l->set_valign(c.valign);
		l->set_lines_skipped(c.skipped);
		l->set_max_lines_visible(c.max_lines);
		std::vector<int> ys;
		for (const Glyph &g : glyphs(l)) {
			ys.push_back(g.y);
		}
		SCOPED_TRACE(testing::Message() << c.valign << " skip " << c.skipped << " max " << c.max_lines);
		EXPECT_EQ(ys, c.baselines);
		win->remove_child(l);
		memdelete(l);
	}
}

TEST_F(LabelTest, RevealsACountOrAFractionOfTheCharacters) {
	Label *l = label("Hello");
	l->set_percent_visible(0.5);
	EXPECT_EQ(l->get_visible_characters(), 3);
	EXPECT_EQ(drawn_text(l), "Hel");
	// The fraction survives a text change.
	l->set_text("ab cd ef");
	EXPECT_EQ(l->get_visible_characters(), 4); // 8 * 0.5
	EXPECT_EQ(drawn_text(l), "abcd");
	l->set_visible_characters(0);
	EXPECT_EQ(drawn_text(l), "");
	EXPECT_FLOAT_EQ(l->get_percent_visible(), 0);
	for (float p : { 1.0f, -0.5f, 7.0f }) {
		l->set_percent_visible(0.25);
		l->set_percent_visible(p);
		EXPECT_EQ(l->get_visible_characters(), -1);
		EXPECT_EQ(l->get_percent_visible(), 1);
	}
	EXPECT_EQ(drawn_text(l), "abcdef");
}

// A clipped label sends no glyph that starts at or past its right edge: one
// word of 2,000,000 letters draws what fits and no more, with its shadow,
// and the next line still counts the letters the clip hid.
TEST_F(LabelTest, AClippedLabelDrawsOnlyWhatFallsInsideItsWidth) {
	String word;
	ASSERT_EQ(word.resize(2000001), OK);
	for (int i = 0; i < 2000000; i++) {
		word[i] = 'a' + (i % 26);
	}
	word[2000000] = 0;
	Label *l = label(word + "\nxyz", 50, 100);
	l->set_clip_text(true);
	std::vector<Glyph> gs = glyphs(l);
	int line0 = 0;
	std::string line1;
	for (const Glyph &g : gs) {
		if (g.c == 'x' || g.c == 'y' || g.c == 'z') {
			line1 += char(g.c);
		} else {
			EXPECT_LT(g.x, 50);
			line0++;
		}
	}
	EXPECT_EQ(line0, (50 + ADV - 1) / ADV);
	EXPECT_EQ(line1, "xyz");
	// The reveal counts the hidden letters: the second line shows from the
	// 2,000,002nd character on.
	l->set_visible_characters(2000001);
	std::string shown;
	for (const Glyph &g : glyphs(l)) {
		if (g.c >= 'x') {
			shown += char(g.c);
		}
	}
	EXPECT_EQ(shown, "x");
}

TEST_F(LabelTest, ShadowAsOutlineDrawsFourTimesBeforeTheText) {
	Label *l = label("a");
	l->add_color_override("font_color_shadow", Color(0, 1, 0));
	l->add_constant_override("shadow_offset_x", 1);
	l->add_constant_override("shadow_offset_y", 2);
	l->add_constant_override("shadow_as_outline", 1);
	const Color green(0, 1, 0), white(1, 1, 1);
	EXPECT_EQ(glyphs(l), (std::vector<Glyph>{ { 'a', 1, 14, green }, { 'a', -1, 14, green }, { 'a', 1, 10, green }, { 'a', -1, 10, green }, { 'a', 0, 12, white } }));
	l->add_constant_override("shadow_as_outline", 0);
	l->update();
	EXPECT_EQ(glyphs(l), (std::vector<Glyph>{ { 'a', 1, 14, green }, { 'a', 0, 12, white } }));
}

TEST_F(LabelTest, UppercaseTabsAndMissingCharacters) {
	Label *l = label("ab\tc");
	l->set_uppercase(true);
	EXPECT_EQ(placed(l), (Placed{ { 'A', 0, 12 }, { 'B', 8, 12 }, { 'C', 16, 12 } })); // the tab adds no space
	EXPECT_EQ(l->get_text(), "ab\tc");
	l->set_uppercase(false);
	l->set_text("~~ab ~~");
	EXPECT_EQ(placed(l), (Placed{ { 'a', 0, 12 }, { 'b', 8, 12 } }));
	EXPECT_EQ(l->get_total_character_count(), 8);
	// Kerning applies when drawing: "AV" moves V left by 2.
	l->set_text("AV");
	EXPECT_EQ(placed(l), (Placed{ { 'A', 0, 12 }, { 'V', 6, 12 } }));
}

TEST_F(LabelTest, BadAlignmentsAreRefusedAndTheSameTextDoesNotRedraw) {
	Label *l = label("x");
	TextSignalLog log;
	log.watch(l, "draw", false);

	settle();
	log.take();
	{
		ErrorCapture errors;
		l->set_align(Label::Align(4));
		l->set_valign(Label::VAlign(-1));
		EXPECT_EQ(errors.texts(), (std::vector<std::string>{ "Index p_align out of size (4).", "Index p_align out of size (4)." }));
	}
	EXPECT_EQ(l->get_align(), Label::ALIGN_LEFT);
	EXPECT_EQ(l->get_valign(), Label::VALIGN_TOP);
	settle();
	l->set_text("x");
	settle();
	EXPECT_TRUE(log.take().empty());
	l->set_text("y");
	settle();
	EXPECT_EQ(log.take(), (std::vector<std::string>{ "draw" }));
}

// A font of height 0 still lays lines out one row each, and no font draws
// nothing; neither divides by zero.
TEST_F(LabelTest, FontsOfNoHeightOrNoFontAtAllDrawSafely) {
	Ref<Font> flat = make_font(glyph_texture);
	flat->set_height(0);
	flat->set_ascent(0);
	Label *l = label("a\nb", 60, 3);
	l->add_font_override("font", flat);
	l->set_valign(Label::VALIGN_FILL);
	settle();
	EXPECT_EQ(l->get_line_height(), 0);
	EXPECT_EQ(l->get_minimum_size(), Size2(ADV, 0));
	std::vector<int> ys;
	for (const Glyph &g : glyphs(l)) {
		ys.push_back(g.y - ASCENT); // this font's ascent is 0
	}
	EXPECT_EQ(ys, (std::vector<int>{ 0, 2 }));

	Label *bare = rect<Label>(root(), "bare", 0, 0, 60, 30); // outside the theme
	bare->set_text("a\nb");
	EXPECT_EQ(bare->get_minimum_size(), Size2(0, 0));
	EXPECT_TRUE(glyphs(bare).empty());
}

} // namespace
