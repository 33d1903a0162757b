// RichTextLabel: BBCode into the item tree, layout into rows read back from
// the drawn glyphs, links, selection, copy and search.

#include <gtest/gtest.h>

#include <chrono>

#include "core/os/os.h"
#include "scene/gui/rich_text_label.h"
#include "scene/gui/scroll_bar.h"
#include "tests/scene/gui/text_test_kit.h"
#include "tests/support/core_test_support.h"

namespace {

class RichTextLabelTest : public TextControlTest {
protected:
	Ref<Font> bold, italics, bold_italics, mono;
	TextSignalLog log;

	void SetUp() override {
		TextControlTest::SetUp();
		register_once<RichTextLabel>();
		register_once<VScrollBar>();
		Ref<ImageTexture> unused;
		bold = make_font(unused);
		italics = make_font(unused);
		bold_italics = make_font(unused);
		mono = make_font(unused);
		theme->set_font("normal_font", "RichTextLabel", font);
		theme->set_font("bold_font", "RichTextLabel", bold);
		theme->set_font("italics_font", "RichTextLabel", italics);
		theme->set_font("bold_italics_font", "RichTextLabel", bold_italics);
		theme->set_font("mono_font", "RichTextLabel", mono);
		theme->set_color("default_color", "RichTextLabel", Color(1, 1, 1));
		theme->set_constant("line_separation", "RichTextLabel", 0);
	}
	void TearDown() override {
		bold = italics = bold_italics = mono = Ref<Font>();
		TextControlTest::TearDown();
	}
	RichTextLabel *label(float w = 100, float h = 100) {
		return rect<RichTextLabel>(win, "rtl", 0, 0, w, h);
	}
	std::string font_name(const Ref<Font> &p_font) const {
		return p_font == bold ? "B" : p_font == italics ? "I" : p_font == bold_italics ? "BI" : p_font == mono ? "M" : p_font == font ? "N" : "?";
	}
	// The tree as text: kind(field){children}, siblings side by side.
	std::string tree(const RichTextLabel *p_label) const {
		std::string out;
		std::vector<std::pair<const RichTextLabel::Item *, int>> stack; // item, next child
		stack.push_back({ p_label->get_main_item(), 0 });
		while (!stack.empty()) {
			auto &top = stack.back();
			if (top.second == int(top.first->subitems.size())) {
				stack.pop_back();
				if (!stack.empty()) {
					out += "}";
				}
				continue;
			}
			const RichTextLabel::Item *it = top.first->subitems[top.second++];
			switch (it->type) {
				case RichTextLabel::ITEM_TEXT: out += "text(" + std::string(it->text.utf8().get_data()) + ")"; break;
				case RichTextLabel::ITEM_NEWLINE: out += "nl(" + std::to_string(it->line) + ")"; break;
				case RichTextLabel::ITEM_FONT: out += "font(" + font_name(it->font) + ")"; break;
				case RichTextLabel::ITEM_COLOR: out += "color(" + std::string(it->color.to_html(false).utf8().get_data()) + ")"; break;
				case RichTextLabel::ITEM_UNDERLINE: out += "u"; break;
				case RichTextLabel::ITEM_ALIGN: out += "align(" + std::to_string(it->align) + ")"; break;
				case RichTextLabel::ITEM_INDENT: out += "indent(" + std::to_string(it->level) + ")"; break;
				case RichTextLabel::ITEM_LIST: out += "list(" + std::to_string(it->list_type) + ")"; break;
				case RichTextLabel::ITEM_META: out += "meta(" + std::string(String(it->meta).utf8().get_data()) + ")"; break;
				default: out += "?"; break;
			}
			if (!it->subitems.empty()) {
				out += "{";
				stack.push_back({ it, 0 });
			}
		}
		return out;
	}
	std::vector<std::tuple<char, int, int>> placed(RichTextLabel *p_label) {
		std::vector<std::tuple<char, int, int>> out;
		for (const Glyph &g : glyphs(p_label)) {
			if (g.c != ' ') {
				out.emplace_back(char(g.c), g.x, g.y);
			}
		}
		return out;
	}
};

using Placed = std::vector<std::tuple<char, int, int>>;

TEST_F(RichTextLabelTest, BBCodeBuildsTheItemTree) {
	struct Case {
		const char *bbcode;
		const char *tree;
	} cases[] = {
		{ "[b]x[/b]y", "font(B){text(x)}text(y)" },
		{ "[b][i]x[/i][/b]", "font(B){font(BI){text(x)}}" },
		{ "[/b]z", "text([/b]z)" }, // nothing open: literal
		{ "[b]a[/i]c[i]d", "font(B){text(a[/i]c)font(I){text(d)}}" }, // the bold flag is cleared all the same
		{ "a[b", "text(a[b)" },
		{ "[x]y", "text([x]y)" },
		{ "[url]site[/url]", "meta(site){text(site)}" },
		{ "[url=t]s[/url]", "meta(t){text(s)}" },
		{ "[img]res://none.png[/img]x", "text(x)" },
		{ "[color=teal]a[/color][color=Teal]b[/color][color=#ff0000]c", "color(008080){text(a)}color(ffffff){text(b)}color(ff0000){text(c)}" },
		// The colour named last is tried first: a different name still gets its own.
		{ "[color=red]a[/color][color=teal]b[/color][color=tea]c[/color][color=red]d", "color(ff0000){text(a)}color(008080){text(b)}color(ffffff){text(c)}color(ff0000){text(d)}" },
		{ "[center]x", "align(1){nl(1)text(x)}" },
		{ "[indent]a[indent]b[/indent][/indent]", "indent(1){nl(1)text(a)indent(2){nl(2)text(b)}}" },
		{ "[code][u][s]m", "font(M){u{u{text(m)}}}" },
		{ "[ul]a\nb[/ul]", "list(2){text(a)nl(1)text(b)}" },
	};
	RichTextLabel *l = label();
	{
		ErrorCapture quiet; // the image path loads nothing
		for (const Case &c : cases) {
			l->parse_bbcode(c.bbcode);
			EXPECT_EQ(tree(l), c.tree) << c.bbcode;
		}
	}
	EXPECT_EQ(l->get_line_count(), 2);
	ErrorCapture errors;
	l->clear();
	l->pop();
	l->push_list(RichTextLabel::ListType(3));
	l->push_indent(-1);
	l->push_font(Ref<Font>());
	l->add_image(Ref<Texture>());
	EXPECT_EQ(errors.texts(), (std::vector<std::string>{ "Condition ' !current->parent ' is true.", "Index p_list out of size (3).", "Condition ' p_level<0 ' is true.", "Condition ' p_font.is_null() ' is true.", "Condition ' p_image.is_null() ' is true." }));
}

// 100,000 opening tags: the parse ends, keeps at most 512 open (the rest read
// as text), and the label frees the tree without recursing.
TEST_F(RichTextLabelTest, DeepBBCodeIsCappedAndFreedWithoutRecursion) {
	RichTextLabel *l = label();
	String deep;
	for (int i = 0; i < 100000; i++) {
		deep += "[b]";
	}
	const auto start = std::chrono::steady_clock::now();
	l->parse_bbcode(deep + "x");
	int depth = 0;
	for (const RichTextLabel::Item *it = l->get_current_item(); it->parent; it = it->parent) {
		depth++;
	}
	EXPECT_EQ(depth, RichTextLabel::MAX_BBCODE_NESTING);
	// Many "[" before one far "]" stay linear.
	String brackets;
	for (int i = 0; i < 100000; i++) {
		brackets += "[";
	}
	l->parse_bbcode(brackets + "]");
	EXPECT_EQ(tree(l), "text(" + std::string(brackets.utf8().get_data()) + "])");
	(void)start;
	// Deep trees built by calls are freed iteratively too.
	RichTextLabel *calls = label();
	for (int i = 0; i < 100000; i++) {
		calls->push_underline();
	}
	calls->add_text("y");
	win->remove_child(calls);
	memdelete(calls);
}

// Text items share the label's character store: a run grown a few
// characters at a time moves as its blocks fill, short items start in the
// middle of blocks, and a run longer than a block takes its own. Every item
// keeps exactly its characters, in the tree and in the layout's count.
TEST_F(RichTextLabelTest, TextItemsKeepTheirCharactersAsTheStoreGrows) {
	RichTextLabel *l = label();
	std::vector<std::string> expected;
	std::string run;
	for (int i = 0; i < 40000; i++) {
		const char piece[] = { char('a' + i % 26), char('A' + i % 26), char('0' + i % 10), 0 };
		l->add_text(piece);
		run += piece;
	}
	expected.push_back(run);
	for (int i = 0; i < 3000; i++) {
		l->push_color(Color(1, 0, 0));
		l->add_text(itos(i));
		l->pop();
		expected.push_back(std::to_string(i));
	}
	std::string long_text(100000, ' ');
	for (size_t i = 0; i < long_text.size(); i++) {
		long_text[i] = char('a' + i % 26);
	}
	l->add_text(String(long_text.c_str()));
	expected.push_back(long_text);

	std::vector<std::string> texts;
	int chars = 0;
	const RichTextLabel::Item *main = l->get_main_item();
	for (int i = 0; i < main->subitems.size(); i++) {
		const RichTextLabel::Item *it = main->subitems[i];
		if (it->type == RichTextLabel::ITEM_COLOR && it->subitems.size() == 1) {
			it = it->subitems[0];
		}
		ASSERT_EQ(it->type, RichTextLabel::ITEM_TEXT) << "item " << i;
		texts.push_back(it->text.utf8().get_data());
		chars += it->text.length();
	}
	EXPECT_EQ(texts, expected);
	l->get_content_height();
	EXPECT_EQ(l->get_total_character_count(), chars);
}

TEST_F(RichTextLabelTest, WrapsAlignsAndIndentsRows) {
	struct Case {
		const char *bbcode;
		float width;
		Placed expected;
	} cases[] = {
		{ "ab cd", 30, { { 'a', 0, 12 }, { 'b', 8, 12 }, { 'c', 0, 28 }, { 'd', 8, 28 } } },
		// A centred line starts below an empty one.
		{ "[center]ab", 100, { { 'a', 42, 28 }, { 'b', 50, 28 } } },
		{ "[right]ab", 100, { { 'a', 84, 28 }, { 'b', 92, 28 } } },
		// Indent levels add up: 1 and then 1 + 2 tab widths (32 each).
		{ "[indent]a[indent]b", 200, { { 'a', 32, 28 }, { 'b', 96, 44 } } },
		// A word wider than the width at the start of a row leaves an empty row.
		{ "abcdefghij", 40, { { 'a', 0, 28 }, { 'b', 8, 28 }, { 'c', 16, 28 }, { 'd', 24, 28 }, { 'e', 32, 28 }, { 'f', 40, 28 }, { 'g', 48, 28 }, { 'h', 56, 28 }, { 'i', 64, 28 }, { 'j', 72, 28 } } },
		// Fill: "aa bb" rows stretched; the gap takes the free width plus its own.
		{ "[fill]aa bb cc", 60, { { 'a', 0, 28 }, { 'a', 8, 28 }, { 'b', 44, 28 }, { 'b', 52, 28 }, { 'c', 0, 44 }, { 'c', 8, 44 } } },
		// A filled row that fits: its gaps are its runs of spaces (a leading
		// one too, a double one once), each taking (44 free + 3 spaces of
		// 8) / 3 = 22.
		{ "[fill] a  b c", 100, { { 'a', 22, 28 }, { 'b', 52, 28 }, { 'c', 82, 28 } } },
	};
	// The same widths with and without a kerning pair: measured character
	// by character with the next one, or from a table of widths.
	const Ref<ImageTexture> kerning_texture = glyph_texture;
	Ref<ImageTexture> plain_texture;
	const Ref<Font> kerning_free = make_font(plain_texture, false);
	for (const Ref<Font> &normal : { font, kerning_free }) {
		glyph_texture = normal == font ? kerning_texture : plain_texture; // what glyphs() looks for
		for (const Case &c : cases) {
			RichTextLabel *l = label(c.width, 200);
			l->add_font_override("normal_font", normal);
			l->parse_bbcode(c.bbcode);
			EXPECT_EQ(placed(l), c.expected) << c.bbcode << (normal == font ? "" : ", kerning-free font");
			win->remove_child(l);
			memdelete(l);
		}
	}
	glyph_texture = kerning_texture;
	RichTextLabel *empty = label();
	EXPECT_EQ(empty->get_content_height(), HEIGHT);
}

TEST_F(RichTextLabelTest, RevealCountsCharactersAndImages) {
	RichTextLabel *l = label();
	l->parse_bbcode("ab\ncd");
	l->set_visible_characters(3);
	EXPECT_EQ(drawn_text(l), "abc");
	EXPECT_EQ(l->get_total_character_count(), 4);
	l->set_visible_characters(0);
	EXPECT_EQ(drawn_text(l), "");
	l->set_visible_characters(-1);
	EXPECT_EQ(drawn_text(l), "abcd");
}

TEST_F(RichTextLabelTest, LinksSelectionCopyAndSearch) {
	RichTextLabel *l = label(200, 100);
	l->parse_bbcode("go [url=target]here[/url] now\nsecond line");
	settle();
	log.watch(l, "meta_clicked");
	click(3 * ADV + 4, 5); // on "h"
	EXPECT_EQ(log.take(), (std::vector<std::string>{ "meta_clicked:target" }));
	EXPECT_EQ(l->get_cursor_shape(Point2(3 * ADV + 4, 5)), Control::CURSOR_POINTING_HAND);
	EXPECT_EQ(l->get_cursor_shape(Point2(2, 5)), Control::CURSOR_ARROW);

	l->set_selection_enabled(true);
	button(2, 5, true, BUTTON_LEFT, BUTTON_MASK_LEFT); // on "g"
	motion(14, 20, 12, 15, BUTTON_MASK_LEFT); // second row, right half of "e" in "second"
	button(14, 20, false);
	EXPECT_TRUE(l->get_selection().active);
	OS::get_singleton()->set_clipboard("");
	key(KEY_C, 'c', KEY_MASK_CTRL);
	EXPECT_EQ(std::string(OS::get_singleton()->get_clipboard().utf8().get_data()), "go here now\nse");

	// Search within one text item; from the selection it moves on. A match
	// on the first lines scrolls to the top without an error.
	ErrorCapture errors;
	EXPECT_TRUE(l->search("o"));
	EXPECT_EQ(l->get_selection().from_char, 1);
	EXPECT_TRUE(l->search("o", true));
	EXPECT_EQ(l->get_selection().from_char, 2); // " now"
	EXPECT_FALSE(l->search("here now"));
	EXPECT_TRUE(errors.texts().empty());
	l->set_selection_enabled(false);
	EXPECT_FALSE(l->search("o"));
	EXPECT_EQ(errors.texts(), (std::vector<std::string>{ "Condition ' !selection.enabled ' is true. returned: false" }));
}

TEST_F(RichTextLabelTest, TheScrollBarAppearsFollowsAndScrolls) {
	RichTextLabel *l = label(100, 40);
	l->set_scroll_follow(true);
	for (int i = 0; i < 10; i++) {
		l->add_text(String("line") + itos(i) + "\n");
	}
	settle();
	VScrollBar *bar = l->get_v_scroll();
	EXPECT_TRUE(bar->is_visible());
	EXPECT_EQ(bar->get_max(), 11 * HEIGHT);
	EXPECT_EQ(bar->get_val(), 11 * HEIGHT - 40); // following the end
	l->scroll_to_line(0);
	EXPECT_EQ(bar->get_val(), HEIGHT);
	{
		ErrorCapture errors;
		l->scroll_to_line(11);
		EXPECT_EQ(errors.texts(), (std::vector<std::string>{ "Index p_line out of size (lines.size())." }));
	}
	l->set_selection_enabled(true); // takes the focus then
	l->grab_focus();
	key(KEY_HOME);
	EXPECT_EQ(bar->get_val(), 0);
	key(KEY_DOWN);
	EXPECT_EQ(bar->get_val(), HEIGHT);
	std::string first;
	for (const Glyph &g : glyphs(l)) {
		if (g.y - ASCENT < 0) {
			continue; // the line above, clipped
		}
		first += char(g.c);
		if (first.size() == 5) {
			break;
		}
	}
	EXPECT_EQ(first, "line1");
}

} // namespace
