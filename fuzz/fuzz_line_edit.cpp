// LineEdit under random input: key presses with any modifiers and any
// character (control codes, surrogates, values past Unicode), clicks,
// double clicks and drags at any x, pastes of random clipboard text, drops,
// selections, length limits and new texts.
//
// Oracle (invariants): after every step the cursor lies in [0, length], the
// window start is not negative, an active selection lies within the text
// (a double click on an empty text selects nothing, begin = end), a nonzero length limit is never exceeded, and Ctrl+Z brings
// back exactly the text kept for undo.
//
// Input: one operation per byte, followed by its operand bytes.

#include "core/os/keyboard.h"
#include "core/os/os.h"
#include "fuzz/fuzz_gui_setup.h"
#include "scene/gui/line_edit.h"

#include <cstdio>
#include <cstring>

namespace {

void le_fuzz_check(bool p_cond, const char *p_what) {
	if (!p_cond) {
		fprintf(stderr, "LineEdit: %s\n", p_what);
		abort();
	}
}

CharType le_fuzz_char(FuzzReader &r) {
	switch (r.u8() % 6) {
		case 0: return CharType(r.u8() % 32); // control codes
		case 1: return CharType(0xD800 + (r.u16() & 0x7FF)); // surrogates
		case 2: return CharType(0x110000 + r.u16()); // past Unicode
		case 3: return CharType(r.u16());
		default: return CharType('a' + r.u8() % 26);
	}
}

String le_fuzz_string(FuzzReader &r) {
	String s;
	for (int i = 0, n = r.u8() % 8; i < n; i++) {
		s += String::chr(le_fuzz_char(r));
	}
	return s;
}

const uint32_t le_keys[] = { KEY_C, KEY_V, KEY_Y, KEY_X, KEY_K, KEY_U, KEY_Z, KEY_BACKSPACE, KEY_DELETE, KEY_RETURN, KEY_ENTER, KEY_HOME, KEY_END, KEY_LEFT, KEY_RIGHT, KEY_TAB, KEY_A };

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
	fuzz_gui_setup();
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	fuzz_gui_setup();
	FuzzReader r(p_data, p_size);
	// The clipboard outlives the run: each input starts from an empty one,
	// so a text copied by an earlier input is not pasted (and doubled) here.
	OS::get_singleton()->set_clipboard(String());
	LineEdit *e = memnew(LineEdit);
	e->set_text(le_fuzz_string(r));
	// Select all, copy and paste double the text each time; every step is
	// linear in the text, so a text past 64K characters only slows the run.
	for (int step = 0; step < 200 && r.remaining() && e->get_text().length() < (1 << 16); step++) {
		InputEvent ev;
		memset(static_cast<void *>(&ev), 0, sizeof(ev));
		switch (r.u8() % 9) {
			case 0:
			case 1: { // a key
				ev.type = InputEvent::KEY;
				const uint8_t mods = r.u8();
				ev.key.mod.shift = mods & 1;
				ev.key.mod.control = mods & 2;
				ev.key.mod.alt = mods & 4;
				ev.key.mod.meta = mods & 8;
				ev.key.pressed = !(mods & 16);
				ev.key.scancode = le_keys[r.u8() % (sizeof(le_keys) / sizeof(le_keys[0]))];
				ev.key.unicode = uint32_t(le_fuzz_char(r));
				const String undo = e->get_undo_text();
				const bool undo_key = ev.key.pressed && ev.key.mod.control && ev.key.scancode == KEY_Z && e->is_editable();
				e->_input_event(ev);
				if (undo_key) {
					le_fuzz_check(e->get_text() == undo, "Ctrl+Z did not bring back the undo text");
				}
			} break;
			case 2: { // a click, maybe double, maybe dragged
				ev.type = InputEvent::MOUSE_BUTTON;
				ev.mouse_button.button_index = BUTTON_LEFT;
				ev.mouse_button.pressed = true;
				ev.mouse_button.x = int(r.i16());
				ev.mouse_button.doubleclick = r.u8() & 1;
				e->_input_event(ev);
				InputEvent mm;
				memset(static_cast<void *>(&mm), 0, sizeof(mm));
				mm.type = InputEvent::MOUSE_MOTION;
				mm.mouse_motion.x = int(r.i16());
				mm.mouse_motion.button_mask = BUTTON_MASK_LEFT;
				e->_input_event(mm);
				ev.mouse_button.pressed = false;
				ev.mouse_button.doubleclick = false;
				e->_input_event(ev);
			} break;
			case 3: // paste random clipboard text
				OS::get_singleton()->set_clipboard(le_fuzz_string(r));
				e->paste_text();
				break;
			case 4: { // drop a string at any x
				// Operands are read into locals: the order in which a call's
				// arguments are evaluated is the compiler's, and the same input
				// must drive the same calls in every build.
				const int x = r.i16();
				const String text = le_fuzz_string(r);
				e->drop_data(Point2(x, 0), text);
			} break;
			case 5: {
				const int from = int(r.i16()) % 20;
				const int to = int(r.i16()) % 20;
				e->select(from, to);
			} break;
			case 6:
				e->set_max_length(r.u8() % 12);
				break;
			case 7:
				e->set_text(le_fuzz_string(r));
				break;
			case 8:
				e->set_editable(r.u8() & 1);
				e->set_secret(r.u8() & 1);
				e->set_cursor_pos(int(r.i16()));
				break;
		}
		const int len = e->get_text().length();
		le_fuzz_check(e->get_cursor_pos() >= 0 && e->get_cursor_pos() <= len, "the cursor left the text");
		le_fuzz_check(e->get_window_pos() >= 0, "the window start is negative");
		const LineEdit::SelectionState &s = e->get_selection();
		if (s.active) {
			le_fuzz_check(s.begin >= 0 && s.begin <= s.end && s.end <= len, "the selection is outside the text");
		}
		le_fuzz_check(e->get_max_length() == 0 || len <= e->get_max_length(), "the text passed its length limit");
	}
	memdelete(e);
	MessageQueue::get_singleton()->flush();
	return 0;
}
