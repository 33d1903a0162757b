// TextEdit: the line store and its primitives, recorded edits and undo (with
// a random model test against a plain string), colouring data, search, the
// editing commands, key and mouse input through a running tree, drawing,
// and completion.

#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "core/globals.h"
#include "core/os/os.h"
#include "scene/gui/text_edit.h"
#include "tests/scene/gui/text_test_kit.h"
#include "tests/support/core_test_support.h"

namespace {

class TextEditTest : public TextControlTest {
protected:
	TextSignalLog log;

	void SetUp() override {
		TextControlTest::SetUp();
		register_once<TextEdit>();
		theme->set_stylebox("normal", "TextEdit", margins(2, 2, 2, 2));
		theme->set_stylebox("focus", "TextEdit", margins(0, 0, 0, 0));
		theme->set_constant("line_spacing", "TextEdit", 0);
		theme->set_color("font_color", "TextEdit", Color(1, 1, 1));
		theme->set_color("font_selected_color", "TextEdit", Color(0, 0, 0));
		theme->set_color("selection_color", "TextEdit", Color(0, 0, 1));
		theme->set_color("current_line_color", "TextEdit", Color(0.2, 0.2, 0.2));
		theme->set_color("mark_color", "TextEdit", Color(1, 0, 0));
		theme->set_constant("completion_lines", "TextEdit", 3);
		theme->set_constant("completion_max_width", "TextEdit", 20);
	}
	// A focused editor of 16-pixel rows: 200 x 100 gives 6 rows.
	TextEdit *editor(const String &p_text = "", float w = 200, float h = 100) {
		TextEdit *e = rect<TextEdit>(win, "edit", 0, 0, w, h);
		e->set_text(p_text);
		e->grab_focus();
		settle();
		return e;
	}
	// The editor's drawn rectangles in order, a mark each: a glyph by its
	// source x (followed by p_colour's letter for its colour, when given),
	// '[' a selected character's background, '#' the current row's, '|' the
	// caret.
	std::string rect_order(TextEdit *e, const std::function<char(const Color &)> &p_colour = nullptr) {
		VisualServerRaster::CanvasItem *ci = server->get_canvas_item(e->get_canvas_item());
		EXPECT_TRUE(ci);
		std::string order;
		for (int i = 0; ci && i < ci->commands.size(); i++) {
			if (ci->commands[i]->type != Rasterizer::CanvasItem::Command::TYPE_RECT) {
				continue;
			}
			const auto *r = static_cast<const Rasterizer::CanvasItem::CommandRect *>(ci->commands[i]);
			if (r->texture == glyph_texture->get_rid()) {
				order += char(r->source.pos.x);
				if (p_colour) {
					order += p_colour(r->modulate);
				}
			} else if (r->modulate == Color(0, 0, 1)) {
				order += '[';
			} else if (r->modulate == Color(0.2, 0.2, 0.2)) {
				order += '#';
			} else if (r->rect.size.width == 1) {
				order += '|';
			}
		}
		return order;
	}
	static std::string str(const String &p_s) { return p_s.utf8().get_data(); }
	static void backspace_at_cursor_is_safe(TextEdit *e) {
		const String before = e->get_text();
		e->backspace_at_cursor();
		EXPECT_LE(e->get_text().length(), before.length());
		EXPECT_LE(e->cursor_get_column(), e->get_line(e->cursor_get_line()).length());
	}
	static std::string text_of(TextEdit *e) { return str(e->get_text()); }
	// A line's width from the font, character by character: tabs stop every
	// four spaces.
	static int measure_line(const Ref<Font> &p_font, const String &p_line) {
		const int tab = 4 * int(p_font->get_char_size(' ').width);
		int w = 0;
		for (int i = 0; i < p_line.length(); i++) {
			const CharType next = i + 1 < p_line.length() ? p_line[i + 1] : CharType(0);
			w = p_line[i] == '\t' ? (w / tab + 1) * tab : w + int(p_font->get_char_size(p_line[i], next).width);
		}
		return w;
	}
	// A font without kerning: ASCII glyphs ADV wide, or when p_proportional
	// each of its own width (no two neighbours alike), and two CJK glyphs.
	Ref<Font> plain_font(Ref<ImageTexture> &r_texture, bool p_proportional) {
		Ref<Font> f = memnew(Font);
		r_texture = Ref<ImageTexture>(memnew(ImageTexture));
		r_texture->create(4, 4, Image::FORMAT_RGBA);
		f->add_texture(r_texture);
		f->set_height(HEIGHT);
		f->set_ascent(ASCENT);
		for (CharType c = 32; c < 127; c++) {
			const int adv = p_proportional ? 3 + c % 7 : (c == '~' ? ADV + 1 : ADV);
			f->add_char(c, 0, Rect2(0, 0, adv, HEIGHT), Vector2(), adv);
		}
		f->add_char(0x4E01, 0, Rect2(0, 0, 16, HEIGHT), Vector2(), 16);
		f->add_char(0xE9, 0, Rect2(0, 0, 7, HEIGHT), Vector2(), 7);
		return f;
	}
};

using Lines = std::vector<std::string>;

// ---------------------------------------------------------------------------
// model

TEST_F(TextEditTest, PrimitivesSplitPadJoinAndKeepLineBits) {
	TextEdit *e = editor();
	int line = -1, col = -1;
	e->_insert_text(0, 0, "a\r\nb", &line, &col);
	EXPECT_EQ(text_of(e), "a\nb");
	EXPECT_EQ(std::make_pair(line, col), std::make_pair(1, 1));

	e->set_text("ab");
	e->_insert_text(0, 5, "x", &line, &col);
	EXPECT_EQ(text_of(e), "ab   x");
	EXPECT_EQ(col, 6);

	e->set_text("abcd");
	e->set_line_as_breakpoint(0, true);
	e->_insert_text(0, 2, "1\n2", &line, &col);
	EXPECT_EQ(text_of(e), "ab1\n2cd");
	EXPECT_EQ(std::make_pair(line, col), std::make_pair(1, 1));
	EXPECT_TRUE(e->is_line_set_as_breakpoint(0));
	EXPECT_FALSE(e->is_line_set_as_breakpoint(1));

	e->set_text("abc\ndef\nghi");
	e->_remove_text(0, 2, 2, 1);
	EXPECT_EQ(text_of(e), "abhi");
	EXPECT_EQ(e->_base_get_text(0, 1, 0, 3), "bh");

	// CRs go wherever they stand; a NUL cuts its own line short (the text
	// after it up to the next line break is dropped). Inserted into "<>"
	// at column 1; '0' stands for a NUL.
	struct Case {
		const char *inserted;
		const char *result;
	} cases[] = {
		{ "\r", "<>" },
		{ "a\rb\r\n\rc", "<ab\nc>" },
		{ "a0b\nc", "<a\nc>" },
		{ "ab\nc0d\ne", "<ab\nc\ne>" },
		{ "ab\nc\r0d\r\r", "<ab\nc>" }, // the line's old tail still follows the cut
		{ "\n0\n", "<\n\n>" },
		{ "0\r\n", "<\n>" },
		{ "long line without any break or control character at all", "<long line without any break or control character at all>" },
	};
	for (const Case &c : cases) {
		String ins = String::utf8(c.inserted);
		for (int i = 0; i < ins.length(); i++) {
			if (ins[i] == '0') {
				ins[i] = 0;
			}
		}
		e->set_text("<>");
		e->_insert_text(0, 1, ins);
		EXPECT_EQ(text_of(e), c.result) << c.inserted;
	}
}

TEST_F(TextEditTest, RangeErrorsChangeNothing) {
	TextEdit *e = editor("abc\nde");
	struct Case {
		int fl, fc, tl, tc;
		const char *remove_error;
	} cases[] = {
		{ 5, 0, 0, 0, "Index p_from_line out of size (text.size())." },
		{ 0, 4, 0, 0, "Index p_from_column out of size (text[p_from_line].length()+1)." },
		{ 0, 0, -1, 0, "Index p_to_line out of size (text.size())." },
		{ 0, 0, 1, 3, "Index p_to_column out of size (text[p_to_line].length()+1)." },
		{ 1, 0, 0, 0, "Condition ' p_to_line < p_from_line ' is true." },
		{ 0, 2, 0, 1, "Condition ' p_to_line == p_from_line && p_to_column<p_from_column ' is true." },
	};
	ErrorCapture errors;
	for (const Case &c : cases) {
		errors.clear();
		e->_remove_text(c.fl, c.fc, c.tl, c.tc);
		ASSERT_FALSE(errors.texts().empty());
		EXPECT_EQ(errors.texts().back(), c.remove_error);
		EXPECT_EQ(e->_base_get_text(c.fl, c.fc, c.tl, c.tc), "");
	}
	errors.clear();
	e->_base_get_text(1, 0, 0, 0);
	EXPECT_EQ(errors.texts(), (Lines{ "Condition ' p_to_line < p_from_line ' is true. returned: String()" }));
	EXPECT_EQ(text_of(e), "abc\nde");
	errors.clear();
	e->_end_compex_operation();
	EXPECT_EQ(errors.texts(), (Lines{ "Condition ' undo_stack.size() == 0 ' is true." }));
}

// Refused edits record nothing: no phantom operation for undo to apply, no
// new version, and the end position of a refused insertion is its start.
TEST_F(TextEditTest, RefusedEditsRecordNothing) {
	TextEdit *e = editor("abc");
	e->_insert_text(0, 3, "d");
	const uint32_t version = e->get_version();
	ErrorCapture errors;
	int line = -7, col = -7;
	e->_insert_text(9, 0, "zz", &line, &col);
	e->_insert_text(0, -1, "zz");
	e->_remove_text(0, 2, 0, 99);
	EXPECT_EQ(errors.count(), 3u);
	EXPECT_EQ(std::make_pair(line, col), std::make_pair(9, 0));
	EXPECT_EQ(e->get_version(), version);
	e->undo();
	EXPECT_EQ(text_of(e), "abc");
	e->undo();
	EXPECT_EQ(text_of(e), "abc");
	// insert_at on a line past the end refuses as well.
	e->insert_at("x", 7);
	EXPECT_EQ(text_of(e), "abc");
}

// Undoing an insertion past the end of a line also takes away the spaces
// that padded the line out to it.
TEST_F(TextEditTest, UndoingAPaddedInsertionRemovesThePadding) {
	TextEdit *e = editor("ab");
	e->_insert_text(0, 5, "x");
	EXPECT_EQ(text_of(e), "ab   x");
	e->undo();
	EXPECT_EQ(text_of(e), "ab");
	e->redo();
	EXPECT_EQ(text_of(e), "ab   x");
}

// Edits that do not move the cursor keep it inside the text: reading or
// typing at it afterwards stays in range.
TEST_F(TextEditTest, EditsElsewhereKeepTheCursorInsideTheText) {
	TextEdit *e = editor("abcdef\nsecond\nthird");
	e->cursor_set_line(2);
	e->cursor_set_column(4);
	e->_remove_text(0, 3, 2, 5);
	EXPECT_EQ(text_of(e), "abc");
	EXPECT_EQ(std::make_pair(e->cursor_get_line(), e->cursor_get_column()), std::make_pair(0, 3));
	e->set_text("abcdef");
	e->cursor_set_column(6);
	e->_insert_text(0, 2, "\n");
	EXPECT_EQ(std::make_pair(e->cursor_get_line(), e->cursor_get_column()), std::make_pair(0, 2));
	type("x");
	EXPECT_EQ(text_of(e), "abx\ncdef");
	e->select(1, 0, 1, 4);
	e->_remove_text(0, 1, 1, 2);
	EXPECT_FALSE(e->is_selection_active());
	backspace_at_cursor_is_safe(e);
}

TEST_F(TextEditTest, KeystrokesMergeIntoOneOperation) {
	TextEdit *e = editor("abc");
	e->cursor_set_column(3);
	e->_insert_text_at_cursor("h");
	e->_insert_text_at_cursor("i");
	EXPECT_EQ(text_of(e), "abchi");
	e->undo();
	EXPECT_EQ(text_of(e), "abc");
	EXPECT_EQ(e->cursor_get_column(), 3);
	e->redo();
	EXPECT_EQ(text_of(e), "abchi");

	// Two backspaces: one removal of "hi" whose version is the second's.
	e->cursor_set_column(5);
	e->backspace_at_cursor();
	const uint32_t v1 = e->get_version();
	e->backspace_at_cursor();
	EXPECT_EQ(e->get_version(), v1 + 1);
	const int before = e->get_undo_stack_size();
	e->undo();
	EXPECT_EQ(e->get_undo_stack_size(), before + 1); // the pending removal went in whole
	EXPECT_EQ(text_of(e), "abchi");

	// Two forward deletes at one place are two operations.
	e->set_text("abcd");
	e->_remove_text(0, 1, 0, 2);
	e->_remove_text(0, 1, 0, 2);
	EXPECT_EQ(text_of(e), "ad");
	e->undo();
	EXPECT_EQ(text_of(e), "acd");
	// A new edit after an undo drops what could be redone.
	e->_insert_text(0, 0, "z");
	e->redo();
	EXPECT_EQ(text_of(e), "zacd");
}

// A burst of backspaces is one removal that grows backward over lines
// (each piece goes in front of the ones before it); its undo must give the
// text back whole and in order, and redo must take it away again.
TEST_F(TextEditTest, ALongBackspaceBurstUndoesWhole) {
	std::string line;
	for (int i = 0; i < 3000; i++) {
		line += char('a' + i % 26);
	}
	const std::string original = "keep\n" + line + "\n" + line + "é\nend";
	TextEdit *e = editor(String::utf8(original.c_str()));
	e->cursor_set_line(2);
	e->cursor_set_column(int(line.size()) + 1);
	const int burst = int(line.size()) * 2 + 2; // both long lines and one join
	for (int i = 0; i < burst; i++) {
		e->backspace_at_cursor();
	}
	EXPECT_EQ(text_of(e), "keep\n\nend");
	const int before = e->get_undo_stack_size();
	e->undo();
	EXPECT_EQ(e->get_undo_stack_size(), before + 1); // one operation
	EXPECT_EQ(text_of(e), original);
	EXPECT_EQ(std::make_pair(e->cursor_get_line(), e->cursor_get_column()), std::make_pair(1, 0));
	e->redo();
	EXPECT_EQ(text_of(e), "keep\n\nend");
	e->undo();
	EXPECT_EQ(text_of(e), original);
}

TEST_F(TextEditTest, ComplexOperationsUndoAsOne) {
	TextEdit *e = editor("abc");
	e->_begin_compex_operation();
	e->_insert_text(0, 0, "1");
	e->_insert_text(0, 4, "2");
	e->_remove_text(0, 1, 0, 2);
	e->_end_compex_operation();
	EXPECT_EQ(text_of(e), "1bc2");
	e->undo();
	EXPECT_EQ(text_of(e), "abc");
	e->redo();
	EXPECT_EQ(text_of(e), "1bc2");
	// A group of one keeps neither flag: undo takes just it.
	e->_begin_compex_operation();
	e->_insert_text(0, 0, "x");
	e->_insert_text(0, 1, "y"); // merges
	e->_end_compex_operation();
	e->undo();
	EXPECT_EQ(text_of(e), "1bc2");
}

TEST_F(TextEditTest, SetTextClearAndVersions) {
	TextEdit *e = editor();
	e->set_text("x");
	EXPECT_EQ(e->get_line_count(), 1);
	EXPECT_EQ(e->cursor_get_line(), 0);
	EXPECT_EQ(e->cursor_get_column(), 0);
	e->undo();
	EXPECT_EQ(text_of(e), "x");
	EXPECT_NE(e->get_version(), e->get_saved_version());
	EXPECT_EQ(e->get_saved_version(), 0u);
	e->tag_saved_version();
	EXPECT_EQ(e->get_version(), e->get_saved_version());
	e->_insert_text(0, 1, "y");
	EXPECT_NE(e->get_version(), e->get_saved_version());
	e->clear();
	EXPECT_EQ(text_of(e), "");
	EXPECT_EQ(e->get_char_count(), 0);
}

// A new text drops the old selection: a cut afterwards must not remove
// characters the new text never had.
TEST_F(TextEditTest, SetTextDropsTheSelection) {
	TextEdit *e = editor("abcdef\nghi");
	e->select_all();
	e->set_text("ab");
	EXPECT_FALSE(e->is_selection_active());
	OS::get_singleton()->set_clipboard("kept");
	e->cut();
	EXPECT_EQ(text_of(e), "ab");
	EXPECT_EQ(str(OS::get_singleton()->get_clipboard()), "kept");
}

TEST_F(TextEditTest, NoticesAreOnePerFlushAndWaitForTheTree) {
	TextEdit *e = editor("abc");
	log.watch(e, "text_changed", false);
	log.watch(e, "cursor_changed", false);
	settle();
	log.take();
	e->_insert_text(0, 0, "1");
	e->_insert_text(0, 0, "2");
	e->cursor_set_column(2);
	EXPECT_TRUE(log.take().empty());
	settle();
	EXPECT_EQ(log.take(), (Lines{ "text_changed", "cursor_changed" }));
	e->clear();
	settle();
	EXPECT_TRUE(log.take().empty());

	TextEdit *out = memnew(TextEdit);
	log.watch(out, "text_changed", false);
	out->_insert_text(0, 0, "a");
	out->_insert_text(0, 0, "b");
	settle();
	EXPECT_TRUE(log.take().empty());
	win->add_child(out);
	settle();
	EXPECT_EQ(log.take(), (Lines{ "text_changed" }));
}

// The history keeps its newest operations and drops whole groups.
TEST_F(TextEditTest, TheUndoHistoryIsBounded) {
	Globals *own_globals = Globals::get_singleton() ? nullptr : memnew(Globals);
	Globals::get_singleton()->set("display/text_edit_undo_max_ops", 4);
	TextEdit *e = editor();
	Globals::get_singleton()->set("display/text_edit_undo_max_ops", 10000);
	if (own_globals) {
		memdelete(own_globals);
	}
	e->_begin_compex_operation();
	e->_insert_text(0, 0, "a");
	e->_insert_text(0, 0, "b");
	e->_end_compex_operation();
	for (int i = 0; i < 6; i++) {
		e->_insert_text(0, 0, String::chr('0' + i));
		e->_push_current_op();
	}
	EXPECT_EQ(e->get_undo_stack_size(), 4);
	for (int i = 0; i < 10; i++) {
		e->undo();
	}
	EXPECT_EQ(text_of(e), "10ba"); // the group went whole, with 0 and 1 after it
}

// Random edits against a plain string: every state is checked, undoing
// everything restores the start text exactly, redoing everything the end.
TEST_F(TextEditTest, RandomEditsUndoAndRedoAgainstAStringModel) {
	TextEdit *e = editor();
	std::mt19937 rng(46);
	const char alphabet[] = "ab \n\t\r(x";
	for (int round = 0; round < 20; round++) {
		String start;
		for (int i = 0, n = rng() % 30; i < n; i++) {
			start += String::chr(alphabet[rng() % 8]);
		}
		e->set_text(start);
		String model = e->get_text();
		const String first = model;
		std::vector<String> states{ model };
		for (int step = 0; step < 40; step++) {
			const int line = rng() % e->get_line_count();
			const int col = rng() % (e->get_line(line).length() + 1);
			// Position of (line, col) in the model string.
			int pos = 0;
			for (int l = 0; l < line; l++) {
				pos += e->get_line(l).length() + 1;
			}
			pos += col;
			const int kind = rng() % 5;
			if (kind < 3) {
				String ins;
				for (int i = 0, n = 1 + rng() % 4; i < n; i++) {
					ins += String::chr(alphabet[rng() % 8]);
				}
				e->_insert_text(line, col, ins);
				model = model.substr(0, pos) + ins.replace("\r", "") + model.substr(pos, model.length() - pos);
			} else if (kind == 3) {
				const int tl = line + rng() % (e->get_line_count() - line);
				const int tc = tl == line ? col + rng() % (e->get_line(tl).length() - col + 1) : rng() % (e->get_line(tl).length() + 1);
				int tpos = 0;
				for (int l = 0; l < tl; l++) {
					tpos += e->get_line(l).length() + 1;
				}
				tpos += tc;
				e->_remove_text(line, col, tl, tc);
				model = model.substr(0, pos) + model.substr(tpos, model.length() - tpos);
			} else {
				e->_push_current_op(); // as the idle timer does
			}
			ASSERT_EQ(text_of(e), str(model)) << "round " << round << " step " << step;
		}
		for (int i = 0; i < 200; i++) {
			e->undo();
		}
		ASSERT_EQ(text_of(e), str(first)) << "round " << round;
		for (int i = 0; i < 200; i++) {
			e->redo();
		}
		ASSERT_EQ(text_of(e), str(model)) << "round " << round;
	}
}

// ---------------------------------------------------------------------------
// colouring data and search

TEST_F(TextEditTest, LineWidthsAndRegionMarks) {
	TextEdit *e = editor("\tx\n\t\t\nx\t\n\n");
	const TextEdit::Text &t = e->get_text_store();
	EXPECT_EQ(t.get_line_width(0), 32 + ADV);
	EXPECT_EQ(t.get_line_width(1), 64);
	EXPECT_EQ(t.get_line_width(2), 32);
	EXPECT_EQ(t.get_line_width(3), 0);
	EXPECT_EQ(t.get_max_width(), 64);
	{
		ErrorCapture errors;
		EXPECT_EQ(t.get_line_width(9), -1);
		EXPECT_EQ(errors.texts(), (Lines{ "Index p_line out of size (text.size())." }));
	}

	e->add_color_region("\"", "\"", Color(1, 0, 0));
	e->add_color_region("#", "", Color(0, 1, 0));
	e->add_color_region("/**/", "*/", Color(0, 0, 1));
	struct Case {
		const char *line;
		std::vector<std::tuple<int, int, bool>> marks; // column, region, is_end
	} cases[] = {
		{ "a \"bc\" d", { { 2, 0, false }, { 5, 0, false } } },
		{ "\\\"x\" \\#", { { 3, 0, false } } }, // escaped keys are skipped
		{ "x # y", { { 2, 1, false } } },
		{ "/**/ a */ bb", { { 0, 2, false }, { 7, 2, true } } },
		{ "/**/ a */", { { 0, 2, false } } }, // too near the end for the begin key's length
		{ "ab*/", {} }, // the end key within the begin key's length of the end
		{ "word", {} },
	};
	for (const Case &c : cases) {
		e->set_text(c.line);
		std::vector<std::tuple<int, int, bool>> got;
		for (const auto &m : e->get_text_store().get_color_region_info(0)) {
			got.emplace_back(m.first, m.second.region_index, m.second.is_end);
		}
		EXPECT_EQ(got, c.marks) << c.line;
	}
	EXPECT_EQ(e->get_text_store().get_line(0).cached_width, 4 * ADV);
	e->clear_colors();
	EXPECT_EQ(e->get_text_store().get_line(0).cached_width, -1);
}

// The widths kept edit by edit (and the widest, from a count of lines per
// width) against widths measured here from the font, with the kerned test
// font and with one without kerning pairs (whose advances come from a table).
// Lines past 65,536 pixels, characters the font lacks, tabs and kerned pairs
// (one of them making a negative advance) are among the edits, and a new
// colour region makes every width stale.
TEST_F(TextEditTest, KeptWidthsEqualFreshMeasurements) {
	Ref<ImageTexture> plain_texture;
	Ref<Font> plain = make_font(plain_texture);
	plain->add_kerning_pair('A', 'V', 0); // removes the only pair
	ASSERT_TRUE(plain->get_kerning_pair_keys().empty());
	const CharType pieces[] = { 'a', 'A', 'V', '\t', '\n', '~', 0x4E01, 0x1234, ' ' };
	String long_line; // 8,400 characters of 8 pixels, kerned or not
	for (int i = 0; i < 4200; i++) {
		long_line += "AV";
	}
	// A pair that pulls "Va" below 0: such a line is never the widest.
	font->add_kerning_pair('V', 'a', 20);
	for (const bool kerned : { true, false }) {
		const Ref<Font> f = kerned ? font : plain;
		theme->set_font("font", "TextEdit", f);
		TextEdit *e = editor("AV\tx\nshort");
		const TextEdit::Text &t = e->get_text_store();
		std::mt19937 rng(kerned ? 7 : 8);
		for (int step = 0; step < 300; step++) {
			const int line = rng() % e->get_line_count();
			const int col = rng() % (e->get_line(line).length() + 1);
			const int kind = rng() % 10;
			if (kind < 5) {
				String ins;
				for (int i = 0, n = 1 + rng() % 6; i < n; i++) {
					ins += String::chr(pieces[rng() % 9]);
				}
				e->_insert_text(line, col, ins);
			} else if (kind < 8) {
				const int tl = line + rng() % MIN(3, e->get_line_count() - line);
				const int tc = tl == line ? col + rng() % (e->get_line(tl).length() - col + 1) : rng() % (e->get_line(tl).length() + 1);
				e->_remove_text(line, col, tl, tc);
			} else if (kind == 8) {
				// A line past the direct counts, then gone again at times.
				e->set_line(line, rng() % 2 ? long_line : String("x"));
			} else if (step % 50 == 9) {
				e->add_color_region("\"", "\"", Color(1, 0, 0));
			} else {
				e->undo();
			}
			if (step == 299) {
				e->set_line(0, "Va");
				ASSERT_EQ(t.get_line_width(0), kerned ? -4 : 16);
			}
			int widest = 0;
			for (int l = 0; l < e->get_line_count(); l++) {
				const int w = measure_line(f, e->get_line(l));
				widest = MAX(widest, w);
				ASSERT_EQ(t.get_line_width(l), w) << "kerned " << kerned << " step " << step << " line " << l;
				ASSERT_EQ(e->get_column_x_offset(e->get_line(l).length(), e->get_line(l)), w);
			}
			ASSERT_EQ(t.get_max_width(), widest) << "kerned " << kerned << " step " << step;
		}
		memdelete(e);
	}
}

// Lines split from a long text are measured while their ends are found:
// eight characters at a time where all share one advance, else one by one.
// Each width must equal the font's, for a fixed-pitch font (with '~' left
// out of its run), one with no run of equal advances, and a kerned one;
// tabs, CRs, codes past the table and an LF at every place within a group
// of eight; the text set whole, and inserted inside a line (whose tail
// joins the last new line).
TEST_F(TextEditTest, WidthsFoundWhileSplittingEqualTheFont) {
	Ref<ImageTexture> fixed_texture, varied_texture;
	const Ref<Font> fonts[] = { plain_font(fixed_texture, false), plain_font(varied_texture, true), font };
	const CharType pieces[] = { 'a', 'W', ' ', '~', '\t', '\n', '\n', '\r', 0x1F, 0x7F, 0xE9, 0x4E01, 0x1234, '"' };
	std::mt19937 rng(4646);
	for (const Ref<Font> &f : fonts) {
		theme->set_font("font", "TextEdit", f);
		TextEdit *e = editor();
		const TextEdit::Text &t = e->get_text_store();
		for (int round = 0; round < 12; round++) {
			String text;
			for (int i = 0, n = 200 + rng() % 400; i < n; i++) {
				// Mostly runs of one kind, so that whole groups of eight
				// fall inside the fixed-pitch run.
				const CharType c = rng() % 3 ? CharType('a' + rng() % 26) : pieces[rng() % (sizeof(pieces) / sizeof(pieces[0]))];
				text += String::chr(c);
			}
			if (round % 2 == 0) {
				e->set_text(text);
			} else {
				const int line = rng() % e->get_line_count();
				e->_insert_text(line, rng() % (e->get_line(line).length() + 1), text);
			}
			int widest = 0;
			for (int l = 0; l < e->get_line_count(); l++) {
				const int w = measure_line(f, e->get_line(l));
				widest = MAX(widest, w);
				ASSERT_EQ(t.get_line_width(l), w) << "round " << round << " line " << l;
			}
			ASSERT_EQ(t.get_max_width(), widest) << "round " << round;
		}
		memdelete(e);
	}
}

// A kept width holds every width a line can have: 300,000 tabs are
// 9,600,000 pixels, past the 8,388,607 of a 24-bit field, and the widest
// line counts with its whole width.
TEST_F(TextEditTest, AWidthPastTwentyFourBitsIsKept) {
	const int tabs = 300000;
	String line;
	line.resize(tabs + 1);
	for (int i = 0; i < tabs; i++) {
		line.set(i, '\t');
	}
	line.set(tabs, 0);
	TextEdit *e = editor(line + "\nx");
	const TextEdit::Text &t = e->get_text_store();
	EXPECT_EQ(t.get_line_width(0), tabs * 32);
	EXPECT_EQ(t.get_line_width(1), ADV);
	EXPECT_EQ(t.get_max_width(), tabs * 32);
}

// New lines take the blocks of lines removed or replaced before them. Each
// step's text, widths and colour marks must equal a fresh editor's given
// the same text, and copies of old lines held outside (sharing their
// blocks) must keep what they held.
TEST_F(TextEditTest, ReusedLineBlocksNeverShowOldText) {
	const auto marks_of = [](TextEdit *p_e, int p_line) {
		std::vector<std::pair<int, int>> out;
		for (const auto &m : p_e->get_text_store().get_color_region_info(p_line)) {
			out.emplace_back(m.first, m.second.region_index * 2 + int(m.second.is_end));
		}
		return out;
	};
	const auto same_as_fresh = [&](TextEdit *p_e, const char *p_step) {
		TextEdit *fresh = editor(p_e->get_text());
		fresh->add_color_region("\"", "\"", Color(1, 0, 0));
		ASSERT_EQ(fresh->get_line_count(), p_e->get_line_count()) << p_step;
		for (int l = 0; l < p_e->get_line_count(); l++) {
			EXPECT_EQ(p_e->get_text_store().get_line_width(l), fresh->get_text_store().get_line_width(l)) << p_step << " line " << l;
			EXPECT_EQ(marks_of(p_e, l), marks_of(fresh, l)) << p_step << " line " << l;
		}
		EXPECT_EQ(p_e->get_text_store().get_max_width(), fresh->get_text_store().get_max_width()) << p_step;
		memdelete(fresh);
	};
	const char *texts[] = {
		"first \"line\"\nsecond line, longer than the first one\nthird\n\nfifth",
		"a much longer first line than before, past its old size class\nb\n\"c\"", // grows, shrinks, fewer lines
		"\n\n\n\n\n\n", // only empty lines
		"x\ny\nz\nw \"q\"\nv\nu\nt\ns", // more lines than blocks kept
		"",
	};
	TextEdit *e = editor();
	e->add_color_region("\"", "\"", Color(1, 0, 0));
	for (const char *t : texts) {
		std::vector<String> held;
		for (int l = 0; l < e->get_line_count(); l++) {
			held.push_back(e->get_line(l));
		}
		const std::vector<String> copies(held.begin(), held.end());
		e->set_text(t);
		EXPECT_EQ(text_of(e), t);
		same_as_fresh(e, t);
		for (size_t i = 0; i < held.size(); i++) {
			EXPECT_EQ(str(held[i]), str(copies[i])) << t;
		}
	}

	// Removed lines keep their blocks for the lines pasted next.
	e->set_text("keep\nold one \"a\"\nold two is a longer line\nold three\nend");
	const String held = e->get_line(2);
	e->_remove_text(0, 4, 3, 9);
	EXPECT_EQ(text_of(e), "keep\nend");
	e->_insert_text(0, 4, "\nnew \"b\"\n\nnew three, longer than any old line here");
	EXPECT_EQ(text_of(e), "keep\nnew \"b\"\n\nnew three, longer than any old line here\nend");
	EXPECT_EQ(str(held), "old two is a longer line");
	same_as_fresh(e, "after the paste");
	e->undo();
	e->undo();
	EXPECT_EQ(text_of(e), "keep\nold one \"a\"\nold two is a longer line\nold three\nend");
	same_as_fresh(e, "after the undo");
}

// Colour-region keys are found by skipping to the next character a key can
// start with, eight at a time while at most eight such characters exist;
// the states of lines not yet drawn are found without keeping their marks,
// stopping inside a line-only region. Marks and states must equal a plain
// scan's, character by character, with 3, 8 and 14 such characters (the
// backslash among them), states read before the marks and after them.
TEST_F(TextEditTest, RegionKeysAndStatesEqualAPlainScan) {
	struct Region {
		const char *begin, *end;
		bool line_only;
	};
	const std::vector<Region> all = {
		{ "\"", "\"", false }, { "#", "", true }, { "/*", "*/", false }, { "'", "'", false },
		{ "[[", "]]", false }, { "{", "}", false }, { "<!", ">", false }, { "@", "$", true }
	};
	const CharType alphabet[] = { '"', '#', '/', '*', '\'', '[', ']', '{', '}', '<', '!', '>', '@', '$', '\\', 'x', 'a', ' ', 0x4E01 };
	std::mt19937 rng(2546);
	for (const int region_count : { 2, 5, 8 }) {
		const std::vector<Region> regions(all.begin(), all.begin() + region_count);
		std::vector<String> lines;
		String text;
		for (int l = 0; l < 150; l++) {
			String line;
			for (int i = 0, n = rng() % 40; i < n; i++) {
				line += String::chr(rng() % 2 ? CharType('a') : alphabet[rng() % (sizeof(alphabet) / sizeof(alphabet[0]))]);
			}
			lines.push_back(line);
			text += (l ? "\n" : "") + line;
		}
		// The plain scan: marks as (column, region, is_end), then states.
		std::vector<std::vector<std::tuple<int, int, bool>>> want_marks;
		std::vector<int> want_states{ -1 };
		for (const String &line : lines) {
			std::vector<std::tuple<int, int, bool>> marks;
			const int len = line.length();
			for (int i = 0; i < len;) {
				if (line[i] == '\\') {
					i += 2;
					continue;
				}
				bool found = false;
				for (int r = 0; r < region_count && !found; r++) {
					const String b = regions[r].begin, e = regions[r].end;
					if (len - i < b.length()) {
						continue;
					}
					if (line.substr(i, b.length()) == b) {
						marks.emplace_back(i, r, false);
						i += b.length();
						found = true;
					} else if (!e.empty() && len - i >= e.length() && line.substr(i, e.length()) == e) {
						marks.emplace_back(i, r, true);
						i += e.length();
						found = true;
					}
				}
				i += found ? 0 : 1;
			}
			int state = want_states.back();
			if (state >= 0 && regions[state].line_only) {
				state = -1;
			}
			for (const auto &m : marks) {
				const int r = std::get<1>(m);
				const bool same = String(regions[r].begin) == String(regions[r].end);
				if (state == -1 && !std::get<2>(m)) {
					state = r;
				} else if (state == r && !regions[r].line_only && (std::get<2>(m) || same)) {
					state = -1;
				}
			}
			want_marks.push_back(marks);
			want_states.push_back(state);
		}
		for (const bool states_first : { true, false }) {
			TextEdit *e = editor(text);
			for (const Region &r : regions) {
				e->add_color_region(r.begin, r.end, Color(1, 0, 0), r.line_only);
			}
			const TextEdit::Text &t = e->get_text_store();
			ASSERT_EQ(t.size(), int(lines.size()));
			if (states_first) {
				t.get_region_state(t.size());
			}
			for (int l = 0; l < t.size(); l++) {
				std::vector<std::tuple<int, int, bool>> got;
				for (const auto &m : t.get_color_region_info(l)) {
					got.emplace_back(m.first, m.second.region_index, m.second.is_end);
				}
				ASSERT_EQ(got, want_marks[l]) << region_count << " regions, line " << l << ": " << str(lines[l]);
			}
			for (int l = 0; l <= t.size(); l++) {
				ASSERT_EQ(t.get_region_state(l), want_states[l]) << region_count << " regions, line " << l << (states_first ? ", states first" : ", marks first");
			}
			memdelete(e);
		}
	}
}

// The colour region open at each line's start, kept across edits (states
// found again only down to where they stop changing, some lines read early
// and others not at all), against a plain scan of the text and a fresh
// editor given the same text.
TEST_F(TextEditTest, KeptRegionStatesEqualAFreshCache) {
	const auto regions = [](TextEdit *p_e) {
		p_e->add_color_region("/*", "*/", Color(1, 0, 0));
		p_e->add_color_region("\"", "\"", Color(0, 1, 0));
		p_e->add_color_region("#", "", Color(0, 0, 1));
	};
	// The states by a plain scan of the editor's lines, keys tried in
	// region order at each column: "/*" to "*/", a quote to the next quote,
	// and "#" with no end key, which makes it open to its line's end only.
	const auto plain_states = [](TextEdit *p_e) {
		const char *begins[] = { "/*", "\"", "#" };
		const char *ends[] = { "*/", "\"", "" };
		std::vector<int> states{ -1 };
		for (int l = 0; l < p_e->get_line_count(); l++) {
			const String line = p_e->get_line(l);
			const int len = line.length();
			int state = states.back() == 2 ? -1 : states.back();
			for (int i = 0; i < len;) {
				if (line[i] == '\\') {
					i += 2;
					continue;
				}
				int step = 1;
				for (int r = 0; r < 3; r++) {
					const String b = begins[r], e = ends[r];
					if (len - i >= b.length() && line.substr(i, b.length()) == b) {
						if (state == -1) {
							state = r;
						} else if (state == r && b == e) {
							state = -1;
						}
						step = b.length();
						break;
					}
					if (!e.empty() && len - i >= e.length() && line.substr(i, e.length()) == e) {
						if (state == r) {
							state = -1;
						}
						step = e.length();
						break;
					}
				}
				i += step;
			}
			states.push_back(state);
		}
		return states;
	};
	std::mt19937 rng(46);
	const char alphabet[] = "/*\"#a \n";
	const auto random_text = [&](int p_len) {
		String t;
		for (int i = 0; i < p_len; i++) {
			t += String::chr(alphabet[rng() % 7]);
		}
		return t;
	};
	TextEdit *e = editor();
	regions(e);
	e->set_text(random_text(400));
	const TextEdit::Text &t = e->get_text_store();
	for (int step = 0; step < 400; step++) {
		const int line = rng() % e->get_line_count();
		const int col = rng() % (e->get_line(line).length() + 1);
		switch (rng() % 5) {
			case 0:
				e->set_line(line, random_text(rng() % 8).replace("\n", ""));
				break;
			case 1:
				e->_insert_text(line, col, random_text(1 + rng() % 12));
				break;
			case 2: {
				const int tl = line + rng() % MIN(4, e->get_line_count() - line);
				const int tc = tl == line ? col + rng() % (e->get_line(tl).length() - col + 1) : rng() % (e->get_line(tl).length() + 1);
				e->_remove_text(line, col, tl, tc);
			} break;
			case 3:
				e->undo();
				break;
			case 4:
				t.get_region_state(rng() % (e->get_line_count() + 1));
				break;
		}
		if (step % 7 != 6) {
			continue;
		}
		TextEdit *fresh = memnew(TextEdit);
		regions(fresh);
		fresh->set_text(e->get_text());
		ASSERT_EQ(fresh->get_line_count(), e->get_line_count());
		const std::vector<int> want = plain_states(e);
		for (int l = e->get_line_count(); l >= 0; l -= 1 + rng() % 3) {
			ASSERT_EQ(t.get_region_state(l), want[l]) << "step " << step << " line " << l;
			ASSERT_EQ(t.get_region_state(l), fresh->get_text_store().get_region_state(l)) << "step " << step << " line " << l;
		}
		memdelete(fresh);
	}
}

TEST_F(TextEditTest, SearchFindsWrapsAndHonoursItsFlags) {
	TextEdit *e = editor("Foo bar\nbanana a\nfoo");
	struct Case {
		const char *key;
		uint32_t flags;
		int line, column;
		std::pair<int, int> found;
	} cases[] = {
		{ "foo", TextEdit::SEARCH_MATCH_CASE, 0, 0, { 2, 0 } },
		{ "foo", 0, 0, 0, { 0, 0 } },
		{ "foo", 0, 2, 1, { 0, 0 } }, // wraps to line 0
		{ "bar", 0, 0, 4, { 0, 4 } }, // an occurrence starting at the column
		{ "bar", TextEdit::SEARCH_BACKWARDS, 0, 4, { 0, 4 } },
		{ "foo", TextEdit::SEARCH_BACKWARDS, 0, 0, { 0, 0 } },
		{ "foo", TextEdit::SEARCH_BACKWARDS | TextEdit::SEARCH_MATCH_CASE, 0, 0, { 2, 0 } }, // wraps up
		{ "zzz", 0, 1, 0, { -1, -1 } },
		// A rejected occurrence does not end its line: the standalone "a".
		{ "a", TextEdit::SEARCH_WHOLE_WORDS, 1, 0, { 1, 7 } },
		{ "a", TextEdit::SEARCH_WHOLE_WORDS | TextEdit::SEARCH_BACKWARDS, 1, 8, { 1, 7 } },
		// A wrapped forward search also sees its first line before the column.
		{ "Foo", TextEdit::SEARCH_MATCH_CASE, 0, 2, { 0, 0 } },
	};
	for (const Case &c : cases) {
		int line = 99, column = 99;
		const bool ok = e->search(c.key, c.flags, c.line, c.column, line, column);
		EXPECT_EQ(ok, c.found.first >= 0) << c.key << " " << c.flags;
		EXPECT_EQ(std::make_pair(line, column), c.found) << c.key << " " << c.flags << " from " << c.line << "," << c.column;
	}
	int line = 5, column = 5;
	EXPECT_FALSE(e->search("", 0, 0, 0, line, column));
	EXPECT_EQ(std::make_pair(line, column), std::make_pair(5, 5));
	ErrorCapture errors;
	EXPECT_FALSE(e->search("a", 0, 3, 0, line, column));
	EXPECT_FALSE(e->search("a", 0, 0, 8, line, column));
	EXPECT_EQ(errors.texts(), (Lines{ "Index p_from_line out of size (text.size()).", "Index p_from_column out of size (text[p_from_line].length()+1)." }));
	// From a script: an IntArray of the column and the line, or an empty one.
	Variant r = e->call("search", "bar", 0, 0, 0);
	ASSERT_EQ(r.get_type(), Variant::INT_ARRAY);
	IntArray found = r;
	ASSERT_EQ(found.size(), 2);
	EXPECT_EQ(found[0], 4);
	EXPECT_EQ(found[1], 0);
	Variant none = e->call("search", "absent", 0, 0, 0);
	EXPECT_EQ(none.get_type(), Variant::INT_ARRAY);
	EXPECT_EQ(IntArray(none).size(), 0);
}

// ---------------------------------------------------------------------------
// editing commands

TEST_F(TextEditTest, SelectionClampsOrdersAndReports) {
	TextEdit *e = editor("abcdef\nx\nyz");
	e->select(0, 3, 0, 1);
	EXPECT_EQ(str(e->get_selection_text()), "bc");
	e->select(2, 0, 2, 0);
	EXPECT_FALSE(e->is_selection_active());
	e->select(9, 99, 0, 0);
	EXPECT_EQ(e->get_selection_from_line(), 0);
	EXPECT_EQ(e->get_selection_to_line(), 2);
	EXPECT_EQ(e->get_selection_to_column(), 2);
	e->select(-4, -1, 1, 1); // negative values clamp to the start
	EXPECT_EQ(e->get_selection_from_column(), 0);
	e->deselect();
	ErrorCapture errors;
	EXPECT_EQ(e->get_selection_from_line(), -1);
	EXPECT_EQ(errors.texts(), (Lines{ "Condition ' !selection.active ' is true. returned: -1" }));

	e->set_text("");
	e->select_all();
	EXPECT_FALSE(e->is_selection_active());
	e->set_text("ab\nc");
	EXPECT_EQ(e->get_char_count(), 4);
	e->cursor_set_column(1);
	EXPECT_EQ(e->get_text_for_completion(), String("a") + String::chr(0xFFFF) + "b\nc");
}

TEST_F(TextEditTest, ClipboardBackspaceAndReadOnly) {
	TextEdit *e = editor("l0\nl1\nl2\nl3");
	OS::get_singleton()->set_clipboard("kept");
	e->copy();
	e->cut();
	EXPECT_EQ(str(OS::get_singleton()->get_clipboard()), "kept");
	e->select(0, 0, 0, 2);
	OS::get_singleton()->set_clipboard("P");
	e->paste();
	EXPECT_EQ(text_of(e), "P\nl1\nl2\nl3");
	e->undo();
	EXPECT_EQ(text_of(e), "\nl1\nl2\nl3");
	e->undo();
	EXPECT_EQ(text_of(e), "l0\nl1\nl2\nl3");

	e->cursor_set_line(3);
	e->cursor_set_column(0);
	e->backspace_at_cursor();
	EXPECT_EQ(text_of(e), "l0\nl1\nl2l3");
	EXPECT_EQ(std::make_pair(e->cursor_get_line(), e->cursor_get_column()), std::make_pair(2, 2));
	e->cursor_set_line(0);
	e->cursor_set_column(0);
	e->backspace_at_cursor();
	EXPECT_EQ(text_of(e), "l0\nl1\nl2l3");
	e->set_readonly(true);
	e->cursor_set_column(2);
	e->backspace_at_cursor();
	EXPECT_EQ(text_of(e), "l0\nl1\nl2l3");
	e->select(0, 0, 0, 1);
	e->cut(); // the script commands ignore read-only
	EXPECT_EQ(text_of(e), "0\nl1\nl2l3");

	e->set_line(1, "new");
	EXPECT_EQ(text_of(e), "0\nnew\nl2l3");
	e->set_line(7, "no");
	e->insert_at("ins", 1);
	EXPECT_EQ(text_of(e), "0\nins\nnew\nl2l3");
	e->set_line_as_marked(2, true);
	e->set_line_as_breakpoint(3, true);
	List<int> bps;
	e->get_breakpoints(&bps);
	ASSERT_EQ(bps.size(), 1);
	EXPECT_EQ(bps.front()->get(), 3);
	ErrorCapture errors;
	e->set_line_as_marked(9, true);
	EXPECT_FALSE(e->is_line_set_as_breakpoint(-1));
	EXPECT_EQ(errors.count(), 2u);
}

TEST_F(TextEditTest, BracesAndQuotesPairWhenEnabled) {
	TextEdit *e = editor();
	e->set_auto_brace_completion(true);
	type("(");
	EXPECT_EQ(text_of(e), "()");
	EXPECT_EQ(e->cursor_get_column(), 1);
	type(")");
	EXPECT_EQ(text_of(e), "()");
	EXPECT_EQ(e->cursor_get_column(), 2);
	e->set_text("a");
	e->cursor_set_column(1);
	type("\"");
	EXPECT_EQ(text_of(e), "a\"");
	e->set_text("abc");
	e->select_all();
	type("[");
	EXPECT_EQ(text_of(e), "[abc]");
	EXPECT_EQ(e->cursor_get_column(), 4);
	e->undo();
	EXPECT_EQ(text_of(e), "abc");
	e->set_text("()");
	e->cursor_set_column(1);
	key(KEY_BACKSPACE);
	EXPECT_EQ(text_of(e), "");
}

// ---------------------------------------------------------------------------
// input

TEST_F(TextEditTest, TypingEnterTabAndHomeThroughKeys) {
	TextEdit *e = editor("\t\tfoo");
	e->cursor_set_column(5);
	key(KEY_RETURN);
	EXPECT_EQ(text_of(e), "\t\tfoo\n\t\t");
	type(String::utf8("hé"));
	EXPECT_EQ(text_of(e), "\t\tfoo\n\t\th\xc3\xa9");

	e->set_text("\t\tabc");
	e->cursor_set_column(5);
	key(KEY_HOME);
	EXPECT_EQ(e->cursor_get_column(), 2);
	key(KEY_HOME);
	EXPECT_EQ(e->cursor_get_column(), 0);
	key(KEY_HOME);
	EXPECT_EQ(e->cursor_get_column(), 2);

	// Tab on a selection indents every line; Shift+Tab takes one leading
	// character off each.
	e->set_text(" \ta\n \tb");
	e->select_all();
	key(KEY_TAB, '\t', KEY_MASK_SHIFT);
	EXPECT_EQ(text_of(e), "\ta\n\tb");
	e->select_all();
	key(KEY_TAB, '\t');
	EXPECT_EQ(text_of(e), "\t\ta\n\t\tb");
	key(KEY_Z, 'z', KEY_MASK_CTRL);
	EXPECT_EQ(text_of(e), "\ta\n\tb");

	// Moving down to a short line and on to a long one keeps the pixel column.
	e->set_text("abcdef\nab\nabcdef");
	e->cursor_set_column(5);
	key(KEY_DOWN);
	EXPECT_EQ(e->cursor_get_column(), 2);
	key(KEY_DOWN);
	EXPECT_EQ(e->cursor_get_column(), 5);
	key(KEY_LEFT, 0, KEY_MASK_CTRL);
	EXPECT_EQ(e->cursor_get_column(), 0);
	key(KEY_RIGHT, 0, KEY_MASK_SHIFT);
	key(KEY_RIGHT, 0, KEY_MASK_SHIFT);
	EXPECT_EQ(str(e->get_selection_text()), "ab");
}

// A cursor key without Shift drops the selection whatever other modifier is
// held, so the letter typed next goes in at the new cursor instead of
// replacing everything Ctrl+A selected.
TEST_F(TextEditTest, CursorKeysWithoutShiftDropTheSelection) {
	struct Case {
		uint32_t key;
		uint32_t mods;
		const char *typed; // the text after typing "x" at the new cursor
	};
	const Case cases[] = {
		{ KEY_END, KEY_MASK_CTRL, "ab\ncd\nefx" },
		{ KEY_HOME, KEY_MASK_CTRL, "xab\ncd\nef" },
		{ KEY_END, 0, "ab\ncdx\nef" },
		{ KEY_HOME, 0, "ab\nxcd\nef" },
		{ KEY_LEFT, KEY_MASK_CTRL, "ab\nxcd\nef" },
		{ KEY_RIGHT, KEY_MASK_CTRL, "ab\ncdx\nef" },
		{ KEY_UP, KEY_MASK_CTRL, "axb\ncd\nef" },
		{ KEY_DOWN, KEY_MASK_CTRL, "ab\ncd\nexf" },
		{ KEY_PAGEUP, KEY_MASK_CTRL, "axb\ncd\nef" },
		{ KEY_PAGEDOWN, KEY_MASK_CTRL, "ab\ncd\nexf" },
		{ KEY_HOME, KEY_MASK_ALT, "ab\nxcd\nef" },
		{ KEY_END, KEY_MASK_ALT, "ab\ncdx\nef" },
		{ KEY_PAGEDOWN, KEY_MASK_ALT, "ab\ncd\nexf" },
		{ KEY_END, KEY_MASK_META, "ab\ncdx\nef" },
		{ KEY_END, KEY_MASK_CTRL | KEY_MASK_ALT, "ab\ncd\nefx" },
	};
	TextEdit *e = editor();
	for (const Case &c : cases) {
		e->set_text("ab\ncd\nef");
		e->cursor_set_line(1);
		e->cursor_set_column(1);
		key(KEY_A, 'a', KEY_MASK_CTRL);
		ASSERT_TRUE(e->is_selection_active());
		key(c.key, 0, c.mods);
		EXPECT_FALSE(e->is_selection_active()) << c.key << " mods " << c.mods;
		type("x");
		EXPECT_EQ(text_of(e), c.typed) << c.key << " mods " << c.mods;
	}
	// With Shift the same keys extend a selection instead.
	e->set_text("ab\ncd\nef");
	key(KEY_END, 0, KEY_MASK_CTRL | KEY_MASK_SHIFT);
	EXPECT_EQ(str(e->get_selection_text()), "ab\ncd\nef");
	key(KEY_LEFT, 0, KEY_MASK_CTRL | KEY_MASK_SHIFT);
	EXPECT_EQ(str(e->get_selection_text()), "ab\ncd\n");
}

TEST_F(TextEditTest, ClipboardKeysCopyWholeLinesAndUncomment) {
	TextEdit *e = editor("one\ntwo");
	key(KEY_C, 'c', KEY_MASK_CTRL); // no selection: the whole line
	e->cursor_set_line(1);
	e->cursor_set_column(2);
	key(KEY_V, 'v', KEY_MASK_CTRL);
	EXPECT_EQ(text_of(e), "one\none\ntwo");
	e->set_text("#a\n b#\n#c");
	e->select(0, 0, 2, 1);
	key(KEY_U, 'u', KEY_MASK_CTRL);
	EXPECT_EQ(text_of(e), "a\n b#\nc");
}

// Read-only text is never changed by keys, and a selection in it can still
// be copied.
TEST_F(TextEditTest, ReadOnlyKeysCopyButNeverEdit) {
	TextEdit *e = editor("#one\ntwo");
	e->_insert_text(1, 3, "!");
	e->set_readonly(true);
	OS::get_singleton()->set_clipboard("clip");
	for (uint32_t k : { KEY_X, KEY_V, KEY_U, KEY_Z }) {
		key(k, 0, KEY_MASK_CTRL);
		EXPECT_EQ(text_of(e), "#one\ntwo!") << k;
	}
	key(KEY_Z, 0, KEY_MASK_CTRL | KEY_MASK_SHIFT);
	type("q");
	key(KEY_RETURN);
	key(KEY_DELETE);
	EXPECT_EQ(text_of(e), "#one\ntwo!");
	e->select(1, 0, 1, 3);
	key(KEY_C, 'c', KEY_MASK_CTRL);
	EXPECT_EQ(str(OS::get_singleton()->get_clipboard()), "two");
}

TEST_F(TextEditTest, ClicksDoubleClicksAndTripleClicks) {
	TestOS::get()->use_fake_clock = true;
	TestOS::get()->fake_ticks_usec = 10000000;
	TextEdit *e = editor("foo.bar\nsecond");
	// Text starts at x = 2; row 0 spans y 2..17.
	click(2 + 4 * ADV + 5, 5); // right half of "b": after it
	EXPECT_EQ(e->cursor_get_column(), 5);
	click(2 + 4 * ADV + 1, 5, true); // double click on "b"
	EXPECT_EQ(str(e->get_selection_text()), "bar");
	click(2 + 3 * ADV + 1, 5, true); // on the period
	EXPECT_EQ(str(e->get_selection_text()), ".");
	TestOS::get()->fake_ticks_usec += 300000;
	click(2 + 1, 5);
	EXPECT_EQ(str(e->get_selection_text()), "foo.bar"); // triple click
	TestOS::get()->fake_ticks_usec += 1000000;
	click(2, 5);
	EXPECT_FALSE(e->is_selection_active());
	click(2 + 2 * ADV, 200); // below the rows: ignored
	EXPECT_EQ(e->cursor_get_line(), 0);
	TestOS::get()->use_fake_clock = false;
}

// ---------------------------------------------------------------------------
// drawing

TEST_F(TextEditTest, DrawsTheGutterTheCursorAndClipsAtTheRightMargin) {
	TextEdit *e = editor("a\nb\nc\nd\ne\nf\ng\nh\ni");
	e->set_show_line_numbers(true);
	e->cursor_set_line(1);
	e->cursor_set_column(1);
	std::string drawn;
	for (const Glyph &g : glyphs(e)) {
		drawn += char(g.c);
	}
	// Two digits for 9 lines (line count + 1 = 10); six rows fit.
	EXPECT_EQ(drawn, "01a02b03c04d05e06f");
	std::vector<Glyph> gs = glyphs(e);
	EXPECT_EQ(gs[2].x, 2 + 3 * ADV); // the gutter is (digits + 1) advances of "0"
	EXPECT_EQ(gs[2].y, ASCENT);
	bool cursor_found = false;
	for (const auto &r : plain_rects(e)) {
		if (r.first == Rect2(2 + 3 * ADV + ADV, 16, 1, 16)) {
			cursor_found = true;
		}
	}
	EXPECT_TRUE(cursor_found);

	// 40 pixels: the text area ends at 38; "e" would reach 2 + 32 + 8 = 42.
	TextEdit *narrow = rect<TextEdit>(win, "narrow", 0, 120, 40, 40);
	narrow->set_text("abcdefg");
	EXPECT_EQ(drawn_text(narrow), "abcd");
}

// The item's commands in drawing order: a selected character's rectangle
// just before its glyph, the cursor just after the glyph it stands at, a
// row's background before the row's glyphs; a tab draws no glyph.
TEST_F(TextEditTest, SelectionAndCursorRectanglesLieAmongTheirGlyphs) {
	TextEdit *e = editor("abc\tdef\nxyz\nuv");
	e->select(0, 1, 0, 5);
	e->cursor_set_line(1);
	e->cursor_set_column(1);
	settle();
	const std::string order = rect_order(e);
	EXPECT_EQ(order, "a[b[c[[def#xy|zuv");
}

// A long row scrolled sideways: the characters left of the view and past
// its right edge draw nothing, the colours hold across the row (a region
// reaching past column 256, a keyword and symbols after it), and the
// selected characters, the caret and the brackets' marks lie among the
// glyphs in drawing order. A character without an image and one of no area
// move the pen and draw nothing.
TEST_F(TextEditTest, ALongRowScrolledSidewaysKeepsItsColoursAndMarks) {
	const Color kw(1, 0, 0), sym(0, 1, 1), region(0, 1, 0), plain(1, 1, 1), selected(0, 0, 0);
	font->add_char('~', -1, Rect2(0, 0, ADV, HEIGHT), Vector2(), ADV);
	font->add_char(0x7F, 0, Rect2(0, 0, 0, HEIGHT), Vector2(), ADV);
	const String line = String(std::string(248, 'x').c_str()) + "a/*bcdefghijk*/ if(y)zz~" + String::chr(0x7F) + "zzzzzz";
	TextEdit *e = editor(line, 320);
	e->set_syntax_coloring(true);
	e->set_symbol_color(sym);
	e->add_keyword_color("if", kw);
	e->add_color_region("/*", "*/", region);
	e->set_brace_matching(true);
	e->cursor_set_column(266); // at "("
	e->select(0, 254, 0, 258); // "efgh", across column 256
	e->set_h_scroll(1900); // column 238 is the first that starts in the view
	settle();
	const std::string order = rect_order(e, [&](const Color &c) {
		return c == kw ? 'K' : c == sym ? 'S' : c == region ? 'R' : c == plain ? '.' : c == selected ? '0' : '?';
	});
	std::string xs;
	for (int i = 238; i < 248; i++) {
		xs += "x.";
	}
	// The region ends after its closing key; the row is clipped at column
	// 276 (275 ends at 2 - 1900 + 276 * 8 = 310, 276 would reach 318).
	const std::string expected = "#" + xs + "a./R*RbRcRdR[e0[f0[g0[h0iRjRkR*R/R .iKfK_S(S|y._S)Sz.z.z.z.z.";
	EXPECT_EQ(order, expected);
}

// A region opened above the view colours the first visible rows.
TEST_F(TextEditTest, ARegionOpenedAboveTheViewColoursTheFirstRows) {
	TextEdit *e = editor("x\n/*\nin\nmore\nlast */ y\nz\nzz\nzzz\nzzzz");
	e->set_syntax_coloring(true);
	e->add_color_region("/*", "*/", Color(0, 1, 0));
	e->set_v_scroll(2);
	settle();
	std::vector<Glyph> gs = glyphs(e);
	ASSERT_FALSE(gs.empty());
	EXPECT_EQ(char(gs[0].c), 'i');
	EXPECT_EQ(gs[0].color, Color(0, 1, 0));
	for (const Glyph &g : gs) {
		if (g.c == 'y' || g.c == 'z') {
			EXPECT_EQ(g.color, Color(1, 1, 1));
		}
	}
	// The region states kept per line follow edits: without its closing key
	// the region runs on; a new opening above the view starts one there.
	e->set_line(4, "last y");
	e->update();
	for (const Glyph &g : glyphs(e)) {
		EXPECT_EQ(g.color, Color(0, 1, 0)) << char(g.c);
	}
	e->set_line(1, "no region");
	e->update();
	for (const Glyph &g : glyphs(e)) {
		EXPECT_EQ(g.color, Color(1, 1, 1)) << char(g.c);
	}
	// The widest width follows lines growing and shrinking.
	const TextEdit::Text &t = e->get_text_store();
	e->set_line(0, "wider than the others");
	EXPECT_EQ(t.get_max_width(), 21 * ADV);
	e->set_line(0, "x");
	EXPECT_EQ(t.get_max_width(), 9 * ADV); // "no region"
}

// Keyword colours are decided word by word within a line: a line ending in a
// letter or in a keyword changes nothing for the first word of the next.
TEST_F(TextEditTest, KeywordColoursStartAfreshOnEveryLine) {
	const Color kw(1, 0, 0);
	const Color plain(1, 1, 1);
	TextEdit *e = editor("word\nif x\nx if\nzz\nifx if\nif");
	e->set_syntax_coloring(true);
	e->add_keyword_color("if", kw);
	settle();
	// Each line's letters, coloured as expected: K a keyword, . plain.
	const char *expected[] = { "....", "KK.", ".KK", "..", "...KK", "KK" };
	std::vector<std::string> got(6);
	for (const Glyph &g : glyphs(e)) {
		if (g.c == ' ') {
			continue;
		}
		const int row = g.y / e->get_row_height();
		ASSERT_GE(row, 0);
		ASSERT_LT(row, 6);
		got[row] += g.color == kw ? 'K' : (g.color == plain ? '.' : '?');
	}
	for (int i = 0; i < 6; i++) {
		EXPECT_EQ(got[i], expected[i]) << "line " << i;
	}
}

// What the colouring takes for a word or a symbol: letters, digits and '_'
// make words (a keyword inside a longer word is not one), the other printable
// marks and the tab are symbols (a region may open at a tab), and any other
// character, a wide one say, is neither.
TEST_F(TextEditTest, WordsAndSymbolsFollowTheirCharacterClasses) {
	const Color kw(1, 0, 0), sym(0, 0, 1), region(0, 1, 0), plain(1, 1, 1);
	struct Case {
		const char *name;
		const wchar_t *line;
		const char *colours; // of each drawn glyph but spaces: K keyword, S symbol, R region, . plain
	} cases[] = {
		{ "letters, digits and '_' join a word", L"if_ _if if9 9if ifA Aif", ".................." },
		{ "marks of every range end a word", L"if!if/if:if@if[if`if{if}if", "KKSKKSKKSKKSKKSKKSKKSKKSKK" },
		{ "every printable mark", L"!\"#$%&'()*+,-./:;<=>?@[\\]^`{|}", "SSSSSSSSSSSSSSSSSSSSSSSSSSSSSS" },
		{ "a wide character is neither", L"if\u4E00 \u4E01if \u4E02", "KK..KK." },
		{ "a region opens at a tab", L"a\tb c", ".RR" },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		TextEdit *e = editor(String(c.line), 600);
		e->set_syntax_coloring(true);
		e->set_symbol_color(sym);
		e->add_keyword_color("if", kw);
		e->add_color_region("\t", "", region, true);
		settle();
		std::string got;
		for (const Glyph &g : glyphs(e)) {
			if (g.c == ' ') {
				continue;
			}
			got += g.color == kw ? 'K' : g.color == sym ? 'S' : g.color == region ? 'R' : g.color == plain ? '.' : '?';
		}
		EXPECT_EQ(got, c.colours);
		memdelete(e);
	}
}

// Bracket matching underlines the bracket at the cursor and its partner,
// skipping quoted brackets; an unmatched one is drawn in the mismatch colour.
TEST_F(TextEditTest, BraceMatchingUnderlinesPartnersAndMismatches) {
	theme->set_color("brace_mismatch_color", "TextEdit", Color(1, 0, 1));
	TextEdit *e = editor("f(a[1], \")\")\nx");
	e->set_brace_matching(true);
	e->cursor_set_column(1);
	std::vector<int> underlines;
	for (const Glyph &g : glyphs(e)) {
		if (g.c == '_') {
			underlines.push_back((g.x - 2) / ADV);
		}
	}
	EXPECT_EQ(underlines, (std::vector<int>{ 1, 11 }));
	e->cursor_set_column(12); // after the closing parenthesis: matched backward
	underlines.clear();
	for (const Glyph &g : glyphs(e)) {
		if (g.c == '_') {
			underlines.push_back((g.x - 2) / ADV);
		}
	}
	EXPECT_EQ(underlines, (std::vector<int>{ 1, 11 }));

	e->set_text("((x");
	e->cursor_set_column(0);
	std::vector<Glyph> gs = glyphs(e);
	ASSERT_GE(gs.size(), 2u);
	EXPECT_EQ(gs[0].c, CharType('_'));
	EXPECT_EQ(gs[0].color, Color(1, 0, 1));
	EXPECT_EQ(gs[1].c, CharType('('));
	EXPECT_EQ(gs[1].color, Color(1, 0, 1));
}

// ---------------------------------------------------------------------------
// completion

TEST_F(TextEditTest, CompletionFiltersAndInsertsTheChosenOption) {
	TextEdit *e = editor("pri");
	e->cursor_set_column(3);
	Vector<String> prefixes;
	prefixes.push_back(".");
	e->set_completion(true, prefixes);
	log.watch(e, "request_completion", false);
	key(KEY_SPACE, ' ', KEY_MASK_CTRL);
	EXPECT_EQ(log.take(), (Lines{ "request_completion" }));
	Vector<String> options;
	options.push_back("print");
	options.push_back("private");
	options.push_back("other");
	e->code_complete(options);
	EXPECT_TRUE(e->is_completion_active());
	EXPECT_EQ(str(e->get_completion_current()), "print");
	key(KEY_DOWN);
	EXPECT_EQ(str(e->get_completion_current()), "private");
	type("v");
	EXPECT_EQ(str(e->get_completion_current()), "private");
	key(KEY_RETURN);
	EXPECT_EQ(text_of(e), "private");
	EXPECT_FALSE(e->is_completion_active());
	EXPECT_EQ(e->cursor_get_column(), 7);
}

} // namespace

// The tooltip source is asked for the word under the pointer while it lives;
// once it is freed the control's own tooltip answers.
TEST_F(TextEditTest, ATooltipSourceIsAskedOnlyWhileItLives) {
	TextEdit *e = editor("alpha beta");
	e->set_tooltip("own");
	TextSignalLog *source = memnew(TextSignalLog);
	e->set_tooltip_request_func(source, "on", "data");
	// "beta" starts at column 6: x = 2 + 6 advances, on the first row.
	const Point2 on_beta(2 + 6 * ADV + ADV / 2, HEIGHT / 2);
	e->get_tooltip(on_beta);
	EXPECT_EQ(source->take(), Lines{ "data:beta" });
	memdelete(source);
	EXPECT_EQ(str(e->get_tooltip(on_beta)), "own");
}

// A theme change is drawn by the next redraw, once: the item holds one frame,
// in the new colour.
TEST_F(TextEditTest, AThemeChangeRedrawsOnceInTheNewColour) {
	TextEdit *e = editor("ab");
	EXPECT_EQ(drawn_text(e), "ab");
	VisualServerRaster::CanvasItem *ci = server->get_canvas_item(e->get_canvas_item());
	ASSERT_NE(ci, nullptr);
	const int commands = ci->commands.size();
	const Color green(0, 1, 0);
	e->add_color_override("font_color", green);
	EXPECT_EQ(ci->commands.size(), commands); // nothing added before the redraw
	EXPECT_EQ(drawn_text(e), "ab");
	for (const Glyph &g : glyphs(e)) {
		EXPECT_EQ(g.color, green) << char(g.c);
	}
}
