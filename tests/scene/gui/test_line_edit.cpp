// LineEdit through real key and mouse events in a running tree: typing,
// selection, the clipboard, one-step undo, scrolling, drag and drop, and
// what it draws.

#include <gtest/gtest.h>

#include "core/os/os.h"
#include "scene/gui/label.h"
#include "scene/gui/line_edit.h"
#include "tests/scene/gui/text_test_kit.h"
#include "tests/support/core_test_support.h"

namespace {

class LineEditTest : public TextControlTest {
protected:
	TextSignalLog log;

	void SetUp() override {
		TextControlTest::SetUp();
		register_once<Label>();
		register_once<LineEdit>();
	}
	// A focused edit 46 wide: 40 pixels (five characters) inside its margins.
	LineEdit *edit(const String &p_text = "", float w = 46) {
		LineEdit *e = rect<LineEdit>(win, "edit", 0, 0, w, 24);
		e->set_text(p_text);
		e->grab_focus();
		log.watch(e, "text_changed");
		log.watch(e, "text_entered");
		log.watch(e, "focus_exit", false);
		settle();
		return e;
	}
	static std::pair<int, int> sel(LineEdit *e) {
		const LineEdit::SelectionState &s = e->get_selection();
		return s.active ? std::make_pair(s.begin, s.end) : std::make_pair(-1, -1);
	}
	static String clipboard() { return OS::get_singleton()->get_clipboard(); }
};

using Lines = std::vector<std::string>;

TEST_F(LineEditTest, TypingEditingAndTheClipboardThroughKeys) {
	LineEdit *e = edit();
	type(String::utf8("héllo"));
	EXPECT_EQ(e->get_text(), String::utf8("héllo"));
	EXPECT_EQ(e->get_cursor_pos(), 5);
	EXPECT_EQ(log.take(), (Lines{ "text_changed:h", "text_changed:hé", "text_changed:hél", "text_changed:héll", "text_changed:héllo" }));

	key(KEY_BACKSPACE);
	EXPECT_EQ(e->get_text(), String::utf8("héll"));
	key(KEY_HOME, 0, KEY_MASK_SHIFT);
	EXPECT_EQ(sel(e), std::make_pair(0, 4));
	key(KEY_X, 'x', KEY_MASK_CTRL);
	EXPECT_EQ(e->get_text(), "");
	EXPECT_EQ(clipboard(), String::utf8("héll"));
	key(KEY_V, 'v', KEY_MASK_CTRL);
	key(KEY_V, 'v', KEY_MASK_CTRL);
	EXPECT_EQ(e->get_text(), String::utf8("héllhéll"));
	log.take();

	// One step of undo, the same text on a second Ctrl+Z.
	key(KEY_Z, 'z', KEY_MASK_CTRL);
	EXPECT_EQ(e->get_text(), String::utf8("héll"));
	key(KEY_Z, 'z', KEY_MASK_CTRL);
	EXPECT_EQ(e->get_text(), String::utf8("héll"));
	EXPECT_EQ(log.take(), (Lines{ "text_changed:héll", "text_changed:héll" }));

	// Ctrl+K keeps what is before the cursor, Ctrl+U what is after it.
	e->set_text("abcdef");
	e->set_cursor_pos(4);
	key(KEY_K, 'k', KEY_MASK_CTRL);
	EXPECT_EQ(e->get_text(), "abcd");
	e->set_cursor_pos(1);
	key(KEY_U, 'u', KEY_MASK_CTRL);
	EXPECT_EQ(e->get_text(), "bcd");
	EXPECT_EQ(e->get_cursor_pos(), 0);
	key(KEY_DELETE);
	EXPECT_EQ(e->get_text(), "cd");
	// Alt and Meta combinations are left alone.
	EXPECT_FALSE(key_accepted('Q', 'q', KEY_MASK_ALT));
	EXPECT_FALSE(key_accepted('Q', 'q', KEY_MASK_CTRL));
	EXPECT_FALSE(key_accepted(KEY_TAB, '\t'));
	EXPECT_EQ(e->get_text(), "cd");
}

TEST_F(LineEditTest, ShiftSelectionAndSelect) {
	LineEdit *e = edit("abcd");
	key(KEY_END);
	key(KEY_LEFT, 0, KEY_MASK_SHIFT);
	key(KEY_LEFT, 0, KEY_MASK_SHIFT);
	EXPECT_EQ(sel(e), std::make_pair(2, 4));
	key(KEY_RIGHT, 0, KEY_MASK_SHIFT);
	EXPECT_EQ(sel(e), std::make_pair(3, 4));
	key(KEY_LEFT);
	EXPECT_EQ(sel(e), std::make_pair(-1, -1));
	EXPECT_EQ(e->get_cursor_pos(), 2);
	key(KEY_HOME);
	key(KEY_LEFT, 0, KEY_MASK_SHIFT); // at 0: the anchor is fixed there
	EXPECT_EQ(e->get_cursor_pos(), 0);
	EXPECT_EQ(e->get_selection().anchor, 0);

	// {selection before, select(from, to), selection after}
	struct Case {
		int pre_from, pre_to, from, to;
		std::pair<int, int> expected;
	} cases[] = {
		{ 1, 3, 0, 0, { -1, -1 } },
		{ 0, 0, 2, -1, { 2, 4 } },
		{ 0, 0, -3, 2, { 0, 2 } },
		{ 0, 0, 1, 99, { 1, 4 } },
		{ 1, 3, 3, 2, { 1, 3 } }, // from >= to: refused
		{ 1, 3, 3, 3, { 1, 3 } },
		{ 1, 3, 5, 9, { 1, 3 } }, // from past the end: refused
	};
	for (const Case &c : cases) {
		e->select(c.pre_from, c.pre_to);
		e->select(c.from, c.to);
		EXPECT_EQ(sel(e), c.expected) << c.from << "," << c.to;
	}
}

TEST_F(LineEditTest, MaxLengthRefusesWholeStringsButStillSignals) {
	LineEdit *e = edit();
	e->set_max_length(3);
	type("abcd");
	EXPECT_EQ(e->get_text(), "abc");
	EXPECT_EQ(log.take().size(), 4u);
	e->set_text("abcdef");
	EXPECT_EQ(e->get_text(), "");
	e->set_max_length(0);
	e->set_text("abcde");
	e->set_max_length(3);
	EXPECT_EQ(e->get_text(), "");
	ErrorCapture errors;
	e->set_max_length(-1);
	EXPECT_EQ(errors.texts(), (Lines{ "Condition ' p_max_length<0 ' is true." }));
	EXPECT_EQ(e->get_max_length(), 3);
}

TEST_F(LineEditTest, ReadOnlyCopiesAndSwallowsTypingAndEnterTravelsOn) {
	LineEdit *e = edit("abc");
	e->set_editable(false);
	e->select(0, 2);
	key(KEY_C, 'c', KEY_MASK_CTRL);
	EXPECT_EQ(clipboard(), "ab");
	key(KEY_X, 'x', KEY_MASK_CTRL);
	key(KEY_Z, 'z', KEY_MASK_CTRL);
	EXPECT_TRUE(key_accepted('Q', 'q')); // consumed, not inserted
	EXPECT_EQ(e->get_text(), "abc");
	EXPECT_EQ(log.take(), (Lines{ "text_changed:abc" })); // Ctrl+Z signals even here

	EXPECT_FALSE(key_accepted(KEY_RETURN)); // travels on
	EXPECT_EQ(log.take(), (Lines{ "text_entered:abc", "focus_exit" }));
	EXPECT_TRUE(e->has_focus());
}

TEST_F(LineEditTest, TheWindowScrollsByWholeCharactersToKeepTheCursorVisible) {
	LineEdit *e = edit("abcdefghij");
	EXPECT_EQ(e->get_window_pos(), 0);
	e->set_cursor_pos(7); // 7 characters of 8 > 40: drop three
	EXPECT_EQ(e->get_window_pos(), 3);
	// The band holds five characters: "h" after the cursor still fits.
	EXPECT_EQ(drawn_text(e), "defgh");
	e->set_cursor_pos(1);
	EXPECT_EQ(e->get_window_pos(), 1);
	e->set_cursor_pos(99);
	EXPECT_EQ(e->get_cursor_pos(), 10);
	EXPECT_EQ(e->get_window_pos(), 6);

	LineEdit outside;
	outside.set_text("abcdef");
	outside.set_cursor_pos(4);
	EXPECT_EQ(outside.get_window_pos(), 4);
}

TEST_F(LineEditTest, ClicksMapThroughTheRealCharactersEvenInSecretMode) {
	LineEdit *e = edit("abcd", 100);
	e->set_secret(true);
	// The text starts at x = 2; a click lands after a character when it is
	// within half an advance of its right edge.
	struct Case {
		int x, cursor;
	} cases[] = { { 0, 0 }, { 5, 0 }, { 7, 1 }, { 14, 1 }, { 15, 2 }, { 60, 4 } };
	for (const Case &c : cases) {
		click(c.x, 5);
		EXPECT_EQ(e->get_cursor_pos(), c.cursor) << c.x;
	}
	EXPECT_EQ(drawn_text(e), "****");
}

TEST_F(LineEditTest, MouseSelectionDoubleClickAndAReleaseThatDeselects) {
	LineEdit *e = edit("abcdef", 100);
	button(3, 5, true, BUTTON_LEFT, BUTTON_MASK_LEFT);
	motion(27, 5, 24, 0, BUTTON_MASK_LEFT);
	button(27, 5, false);
	EXPECT_EQ(sel(e), std::make_pair(0, 3));
	// A click inside the selection without motion clears it.
	click(12, 5);
	EXPECT_EQ(sel(e), std::make_pair(-1, -1));
	click(12, 5, true);
	EXPECT_EQ(sel(e), std::make_pair(0, 6));
	// Every release tells the base control the focus entered.
	log.watch(e, "focus_enter", false);
	click(40, 5);
	EXPECT_EQ(log.take(), (Lines{ "focus_enter" }));
}

TEST_F(LineEditTest, DraggingTheSelectionToAnotherEditMovesAStringWithAPreview) {
	LineEdit *from = edit("abcdef", 100);
	LineEdit *to = rect<LineEdit>(win, "to", 0, 100, 100, 24);
	to->set_text("xy");
	from->select(1, 3);
	button(20, 5, true, BUTTON_LEFT, BUTTON_MASK_LEFT); // inside "bc"
	EXPECT_TRUE(from->get_selection().drag_pending);
	motion(40, 50, 20, 45, BUTTON_MASK_LEFT);
	motion(12, 110, -28, 60, BUTTON_MASK_LEFT);
	const Control::Window *w = win->get_window_record();
	ASSERT_NE(w, nullptr);
	Object *preview = ObjectDB::get_instance(w->drag_preview);
	ASSERT_NE(preview, nullptr);
	ASSERT_NE(preview->cast_to<Label>(), nullptr);
	EXPECT_EQ(preview->cast_to<Label>()->get_text(), "bc");
	button(12, 110, false);
	EXPECT_EQ(to->get_text(), "xbcy");
	EXPECT_TRUE(to->can_drop_data(Point2(), String("s")));
	EXPECT_FALSE(to->can_drop_data(Point2(), 5));
}

// A drop inside the same edit removes the dragged run first; the cursor,
// placed in the old text, moves left with it, so the string lands where it
// was dropped and stays selected.
TEST_F(LineEditTest, ADropToTheRightOfTheSelectionLandsWhereItWasDropped) {
	LineEdit *e = edit("abcdef", 100);
	e->select(1, 3);
	e->drop_data(Point2(2 + 4 * ADV, 5), String("bc")); // before "e"
	EXPECT_EQ(e->get_text(), "adbcef");
	EXPECT_EQ(sel(e), std::make_pair(2, 4));
	EXPECT_EQ(e->get_cursor_pos(), 4);

	// Refused by the length limit: nothing is inserted and the selection
	// never starts before the text.
	e->set_max_length(3);
	e->set_max_length(0);
	e->set_text("abcd");
	e->set_max_length(5);
	e->select(0, 2);
	e->drop_data(Point2(0, 5), String("zzzz"));
	EXPECT_EQ(e->get_text(), "cd") << e->get_text().utf8().get_data();
	EXPECT_GE(e->get_selection().begin, 0);
}

// A selection made with Shift, then a drop that shortens the text: the next
// Shift key starts from the dropped text, never from the old anchor.
TEST_F(LineEditTest, AShiftKeyAfterADropStartsFromTheCursor) {
	LineEdit *e = edit("abcdef", 100);
	key(KEY_END);
	for (int i = 0; i < 4; i++) {
		key(KEY_LEFT, 0, KEY_MASK_SHIFT);
	}
	EXPECT_EQ(sel(e), std::make_pair(2, 6));
	e->drop_data(Point2(0, 5), String("Z"));
	EXPECT_EQ(e->get_text(), "Zab");
	EXPECT_EQ(sel(e), std::make_pair(0, 1));
	key(KEY_LEFT, 0, KEY_MASK_SHIFT);
	EXPECT_EQ(e->get_cursor_pos(), 0);
	EXPECT_EQ(sel(e), std::make_pair(0, 1));
	EXPECT_LE(e->get_selection().end, e->get_text().length());
}

// An edit (a capital letter typed, Shift+Backspace, a paste, an undo) moves
// the text under a shift selection's anchor: the next Shift move starts a
// new selection from the cursor, never from the old anchor, which may lie
// past the end of the text by then.
TEST_F(LineEditTest, AShiftMoveAfterAnEditStartsFromTheCursor) {
	const uint32_t S = KEY_MASK_SHIFT, C = KEY_MASK_CTRL;
	const uint32_t DROP_X = 0; // drop "x" at the start instead of a key
	struct Key {
		uint32_t code, unicode, mods;
	};
	struct Case {
		const char *name;
		const char *text;
		std::vector<Key> keys; // each followed by a final Shift+Left
		const char *text_after;
		std::pair<int, int> selection;
	} cases[] = {
		{ "a capital typed", "abc", { { KEY_END, 0, 0 }, { KEY_W, 'W', S } }, "abcW", { 3, 4 } },
		{ "a drop into an empty edit, then Shift+Backspace", "", { { DROP_X, 0, 0 }, { KEY_BACKSPACE, 0, S } }, "", { -1, -1 } },
		{ "Shift+Backspace after a selection went back to its anchor", "abcdef",
				{ { KEY_END, 0, 0 }, { KEY_LEFT, 0, S }, { KEY_RIGHT, 0, S }, { KEY_BACKSPACE, 0, S }, { KEY_BACKSPACE, 0, S } },
				"abcd", { 3, 4 } },
		{ "a paste after a selection went back to its anchor", "ab",
				{ { KEY_END, 0, 0 }, { KEY_LEFT, 0, S }, { KEY_RIGHT, 0, S }, { KEY_V, 0, C } }, "abx", { 2, 3 } },
		{ "an undo of a paste after a shift move", "", { { KEY_V, 0, C }, { KEY_END, 0, S }, { KEY_Z, 0, C } }, "", { -1, -1 } },
	};
	for (const Case &c : cases) {
		LineEdit *e = edit(c.text, 100);
		OS::get_singleton()->set_clipboard("x");
		for (const Key &k : c.keys) {
			if (k.code == DROP_X) {
				e->drop_data(Point2(0, 5), String("x"));
			} else {
				key(k.code, k.unicode, k.mods);
			}
		}
		key(KEY_LEFT, 0, S);
		EXPECT_EQ(e->get_text(), c.text_after) << c.name;
		EXPECT_EQ(sel(e), c.selection) << c.name;
		EXPECT_LE(e->get_selection().end, e->get_text().length()) << c.name;
	}
}

// A new text drops the old selection: a cut afterwards must not remove
// characters the new text never had.
TEST_F(LineEditTest, SetTextAndClearDropTheSelection) {
	LineEdit *e = edit("abcdef");
	e->select_all();
	e->set_text("ab");
	EXPECT_EQ(sel(e), std::make_pair(-1, -1));
	OS::get_singleton()->set_clipboard("kept");
	key(KEY_X, 'x', KEY_MASK_CTRL);
	EXPECT_EQ(e->get_text(), "ab");
	EXPECT_EQ(clipboard(), "kept");
	e->select_all();
	e->clear();
	EXPECT_EQ(sel(e), std::make_pair(-1, -1));
}

TEST_F(LineEditTest, DrawsSelectionCursorAndStyleOffsets) {
	LineEdit *e = edit("abc", 100);
	e->set_cursor_pos(3);
	e->select(1, 2);
	const Color white(1, 1, 1), black(0, 0, 0);
	EXPECT_EQ(glyphs(e), (std::vector<Glyph>{ { 'a', 2, 15, white }, { 'b', 10, 15, black }, { 'c', 18, 15, white } }));
	// The band is the height less the style's top and bottom margins.
	EXPECT_EQ(plain_rects(e), (std::vector<std::pair<Rect2, Color>>{ { Rect2(10, 3, 8, 16), Color(0, 0, 1) }, { Rect2(26, 3, 1, 16), Color(1, 0, 0) } }));
	EXPECT_EQ(e->get_minimum_size(), Size2(6 + ADV, 8 + HEIGHT));
	e->release_focus();
	EXPECT_EQ(plain_rects(e).size(), 1u); // no cursor without the focus
}

} // namespace
