/*
 * Turns keys, mouse events, drops and script calls into changes of one string, one cursor and one
 * selection, then draws the part that fits. Input arrives in _input_event, which handles the mouse
 * itself and hands pressed keys to _key. Insertions go through append_at_cursor, which applies the
 * length limit and saves the undo text, while set_cursor_pos clamps the cursor and scrolls the
 * window. Code that shortens the text directly must bring cursor, window and selection back into
 * range itself, since later substr calls use them as they stand. clear, set_text and
 * append_at_cursor emit no text_changed; the key, cut and paste paths do.
 */
#include "scene/gui/line_edit.h"

#include "core/os/keyboard.h"
#include "core/os/os.h"
#include "scene/gui/label.h"
#include "servers/visual_server.h"

// Truncates per character, so scrolling and hit testing add up the same whole pixels: an advance
// of 7.9 counts 7. Without a font each character counts 0. p_idx must lie inside the text.
int LineEdit::_char_advance(const Ref<Font> &p_font, int p_idx) const {
	return p_font.is_valid() ? control_float_to_int(p_font->get_char_size(text[p_idx]).width) : 0;
}

// Empties the undo text too, so Ctrl+Z cannot bring back what stood here before a clear() or a
// set_text().
void LineEdit::clear() {
	cursor_pos = 0;
	window_pos = 0;
	undo_text = "";
	text = "";
	// A selection kept over a new text would name characters it lacks.
	selection_clear();
	update();
}

void LineEdit::set_text(const String &p_text) {
	const String new_text = p_text; // p_text may be our own text, which clear() empties
	clear();
	// Runs on an already emptied field, so a text over max_length is refused and leaves the field
	// empty. An accepted one leaves the cursor behind its last character, hence the reset to 0
	// below.
	append_at_cursor(new_text);
	update();
	cursor_pos = 0;
	window_pos = 0;
}

// Takes any integer and clamps it, so callers may pass cursor_pos - 1 or + 1 without testing the
// ends. The window then moves just far enough to keep the cursor in view.
void LineEdit::set_cursor_pos(int p_pos) {
	if (p_pos > text.length()) {
		p_pos = text.length();
	}
	if (p_pos < 0) {
		p_pos = 0;
	}
	cursor_pos = p_pos;

	// Outside the tree nothing is measured; the window simply starts at the cursor.
	if (!is_inside_tree()) {
		window_pos = cursor_pos;
		return;
	}
	Ref<StyleBox> style = get_stylebox("normal");
	Ref<Font> font = get_font("font");

	// A cursor at or left of the window start becomes the new start, so no widths need adding up.
	if (cursor_pos <= window_pos) {
		window_pos = cursor_pos;
		update();
		return;
	}
	const int available = control_float_to_int(get_size().width - (style.is_valid() ? style->get_minimum_size().width : 0));
	if (available < 0) {
		return;
	}
	int sum = 0;
	for (int i = window_pos; i < cursor_pos; i++) {
		sum += _char_advance(font, i);
	}
	// Drops characters from the left until the rest is narrower than the box. With 50 pixels and
	// characters 10 wide, a cursor at 5 gives a sum of 50, so the window goes from 0 to 1 and the
	// sum to 40. Equality scrolls as well, which leaves room for the cursor bar. The length test
	// ends the loop when the sum cannot drop below the width, as with 0 pixels and the cursor at
	// the end of the text.
	if (sum >= available) {
		int wp = window_pos;
		while (true) {
			sum -= _char_advance(font, wp);
			wp++;
			if (sum < available || wp >= text.length()) {
				break;
			}
		}
		window_pos = wp;
	}
	update();
}

// Holds the lower bound alone. A start past the end draws no characters, and the next
// set_cursor_pos pulls it back to the cursor.
void LineEdit::set_window_pos(int p_pos) {
	window_pos = MAX(p_pos, 0);
}

// Walks right edges from the window start and stops at the first one beyond p_x. For a character
// from 20 to 30, a press at 26 is 4 from the right edge, less than half of 10, and puts the cursor
// after it; a press at 25 puts it before. A press right of the last character keeps the default,
// the text's end.
void LineEdit::set_cursor_at_pixel_pos(int p_x) {
	Ref<StyleBox> style = get_stylebox("normal");
	Ref<Font> font = get_font("font");
	int i = window_pos;
	int right = style.is_valid() ? control_float_to_int(style->get_offset().x) : 0;
	int pos = text.length();
	for (; i < text.length(); i++) {
		const int w = _char_advance(font, i);
		right += w;
		if (right > p_x) {
			pos = (right - p_x < (w >> 1)) ? i + 1 : i;
			break;
		}
	}
	set_cursor_pos(pos);
}

// Setting the text again applies the new limit to what is already there: a longer text is dropped
// whole, not cut. It also resets the cursor, selection and undo text, even when the text fits.
void LineEdit::set_max_length(int p_max_length) {
	if (p_max_length < 0) {
		PRINT_ERROR("Condition ' p_max_length<0 ' is true.");
		return;
	}
	max_length = p_max_length;
	set_text(text);
}

// With a limit of 5 and "abc" present, inserting "xyz" changes nothing, neither the cursor nor the
// undo text. A limit of 0 skips the test.
void LineEdit::append_at_cursor(const String &p_text) {
	if (max_length > 0 && text.length() + p_text.length() > max_length) {
		return; // refused whole, never shortened
	}
	undo_text = text;
	text = text.substr(0, cursor_pos) + p_text + text.substr(cursor_pos, text.length() - cursor_pos);
	set_cursor_pos(cursor_pos + p_text.length());
	selection.shift_was_held = false; // the text moved under the anchor
}

void LineEdit::set_editable(bool p_editable) {
	editable = p_editable;
	update();
}

void LineEdit::set_secret(bool p_secret) {
	secret = p_secret;
	update();
}

// A negative or too large p_to means the end: on five characters, (2, -1) selects 2 to 5. The pair
// (0, 0) clears, while a range that comes out empty, such as (5, -1), keeps the old selection. The
// cursor does not move.
void LineEdit::select(int p_from, int p_to) {
	if (p_from == 0 && p_to == 0) {
		selection_clear();
		return;
	}
	const int len = text.length();
	if (p_from < 0) {
		p_from = 0;
	}
	if (p_from > len) {
		return;
	}
	if (p_to < 0 || p_to > len) {
		p_to = len;
	}
	if (p_from >= p_to) {
		return;
	}
	selection.begin = p_from;
	selection.end = p_to;
	selection.active = true;
	selection.mouse_selecting = false;
	selection.shift_was_held = false;
	selection.select_all_click = false;
	update();
}

void LineEdit::select_all() {
	if (text.empty()) {
		return;
	}
	selection.begin = 0;
	selection.end = text.length();
	selection.active = true;
	update();
}

// Leaves drag_pending alone; get_drag_data tests `active` as well, so a cleared selection cannot
// be dragged.
void LineEdit::selection_clear() {
	selection.begin = 0;
	selection.end = 0;
	selection.anchor = 0;
	selection.active = false;
	selection.mouse_selecting = false;
	selection.shift_was_held = false;
	selection.select_all_click = false;
	update();
}

// With nothing selected it changes no text and emits nothing, so typing can call it
// unconditionally.
void LineEdit::selection_delete() {
	if (selection.active) {
		const int len = text.length();
		const int begin = CLAMP(selection.begin, 0, len);
		const int end = CLAMP(selection.end, begin, len);
		undo_text = text;
		text = text.substr(0, begin) + text.substr(end, len - end);
		// Moves the cursor left by the number of removed characters that stood before it. With 1
		// to 4 removed, a cursor at 5 goes back by 3 to 2, and one at 2 goes back by 1 to 1, the
		// start of the gap.
		cursor_pos -= MIN(MAX(cursor_pos - begin, 0), end - begin);
		cursor_pos = MIN(cursor_pos, text.length());
		if (window_pos > cursor_pos) {
			window_pos = cursor_pos;
		}
		emit_signal("text_changed", text);
	}
	selection_clear();
}

// Removes the character before the cursor and does nothing at position 0. It does not save the
// undo text: _key does that before calling.
void LineEdit::delete_char() {
	if (text.empty() || cursor_pos <= 0) {
		return;
	}
	text = text.substr(0, cursor_pos - 1) + text.substr(cursor_pos, text.length() - cursor_pos);
	set_cursor_pos(cursor_pos - 1);
	selection.shift_was_held = false; // the text moved under the anchor
	emit_signal("text_changed", text);
}

void LineEdit::copy_text() {
	if (selection.active) {
		OS::get_singleton()->set_clipboard(text.substr(selection.begin, selection.end - selection.begin));
	}
}

void LineEdit::cut_text() {
	if (selection.active) {
		undo_text = text;
		// The copy must come first, because selection_delete zeroes the bounds it reads.
		OS::get_singleton()->set_clipboard(text.substr(selection.begin, selection.end - selection.begin));
		selection_delete();
	}
}

void LineEdit::paste_text() {
	const String paste = OS::get_singleton()->get_clipboard();
	if (paste.empty()) {
		return;
	}
	// The selection goes first, so the insertion lands at its start. This step emits its own
	// text_changed, before the one below.
	if (selection.active) {
		selection_delete();
	}
	append_at_cursor(paste);
	emit_signal("text_changed", text);
}

// Wide enough for "minimum_spaces" spaces and one font line high, plus the style's margins; with a
// constant of 10 and a space 4 wide that is 40 pixels of text. The current text has no influence,
// so typing never resizes the control.
Size2 LineEdit::get_minimum_size() const {
	Ref<StyleBox> style = get_stylebox("normal");
	Ref<Font> font = get_font("font");
	Size2 min = style.is_valid() ? style->get_minimum_size() : Size2();
	if (font.is_valid()) {
		min += Size2(get_constant("minimum_spaces") * font->get_char_size(' ').width, font->get_height());
	}
	return min;
}

// Offers a drag only if the last left press landed inside a selection that is still active;
// otherwise the empty Variant says there is nothing to drag.
Variant LineEdit::get_drag_data(const Point2 &p_point) {
	if (!selection.drag_pending || !selection.active) {
		return Variant();
	}
	const String s = text.substr(selection.begin, selection.end - selection.begin);
	Label *preview = memnew(Label);
	preview->set_text(s);
	set_drag_preview(preview);
	return s;
}

bool LineEdit::can_drop_data(const Point2 &p_point, const Variant &p_data) const {
	return p_data.get_type() == Variant::STRING;
}

void LineEdit::drop_data(const Point2 &p_point, const Variant &p_data) {
	if (p_data.get_type() != Variant::STRING) {
		return;
	}
	set_cursor_at_pixel_pos(control_float_to_int(p_point.x));
	// The dragged selection leaves first; the cursor, placed in the old text,
	// moves with what lies before it, so it stays inside the shortened text.
	int n = 0;
	// Moving "bc" in "abcdef" to position 5: the text becomes "adef", the cursor goes back by 2 to
	// 3, and the insertion gives "adebcf" with the cursor at 5. Stepping back by n then selects
	// the moved text, 3 to 5.
	if (selection.active) {
		const int len = text.length();
		const int begin = CLAMP(selection.begin, 0, len);
		const int end = CLAMP(selection.end, begin, len);
		n = end - begin;
		text = text.substr(0, begin) + text.substr(end, len - end);
		cursor_pos -= MIN(MAX(cursor_pos - begin, 0), n);
		cursor_pos = MIN(cursor_pos, text.length());
		window_pos = MIN(window_pos, cursor_pos);
	}
	append_at_cursor(p_data);
	selection.end = cursor_pos;
	selection.begin = MAX(cursor_pos - n, 0);
	// A Shift held before the drop anchored a selection in the old text:
	// the next Shift key starts a new one from the cursor.
	selection.anchor = selection.begin;
	selection.shift_was_held = false;
}

// Runs before a cursor move, with _shift_selection_check_post after it. The anchor is taken only
// on the first Shift move of a series: from 3, two Shift+Right give 3 to 4, then 3 to 5. A move
// without Shift drops the selection.
void LineEdit::_shift_selection_check_pre(bool p_shift) {
	if (p_shift) {
		if (!selection.shift_was_held) {
			selection.anchor = cursor_pos;
		}
	} else {
		selection_clear();
	}
}

void LineEdit::_shift_selection_check_post(bool p_shift) {
	if (p_shift) {
		// The cursor may have crossed the anchor, so the two are sorted; meeting at the same place
		// leaves the selection inactive.
		selection.begin = MIN(selection.anchor, cursor_pos);
		selection.end = MAX(selection.anchor, cursor_pos);
		selection.active = selection.begin != selection.end;
	}
}

// Leaves the cursor and the signal to the caller. Ctrl+K keeps the text up to the cursor, which is
// then already at the end; Ctrl+U removes what lies before it and must move it to 0.
void LineEdit::_set_text_edit(const String &p_text) {
	selection_clear();
	undo_text = text;
	text = p_text;
}

// Accepts the keys it handles and returns without accepting the others, so unknown Ctrl
// combinations, and anything with Alt or Meta alone, stay available to the rest of the interface.
void LineEdit::_key(const InputEventKey &p_key) {
	const uint32_t code = p_key.scancode;
	if (p_key.mod.control) {
		bool handled = true;
		switch (code) {
			case KEY_C: copy_text(); break;
			case KEY_V:
			case KEY_Y:
				if (editable) {
					paste_text();
				}
				break;
			case KEY_X:
				if (editable) {
					cut_text();
				}
				break;
			case KEY_K:
				if (editable) {
					_set_text_edit(text.substr(0, cursor_pos));
					emit_signal("text_changed", text);
				}
				break;
			case KEY_U:
				if (editable) {
					_set_text_edit(text.substr(cursor_pos, text.length() - cursor_pos));
					set_cursor_pos(0);
					emit_signal("text_changed", text);
				}
				break;
			case KEY_Z:
				if (editable) {
					const int old_cursor = cursor_pos;
					text = undo_text;
					// A selection that still fits the restored text is kept; one reaching past its
					// end would break later substr calls.
					if (selection.active && selection.end > text.length()) {
						selection_clear();
					}
					selection.shift_was_held = false; // the anchor was in the old text
					set_cursor_pos(MIN(old_cursor, text.length()));
				}
				emit_signal("text_changed", text);
				break;
			default: handled = false; break;
		}
		if (handled) {
			accept_event();
		}
		return;
	}
	if (p_key.mod.alt || p_key.mod.meta) {
		return;
	}

	const bool shift = p_key.mod.shift;
	switch (code) {
		case KEY_BACKSPACE:
			if (editable) {
				// Saved here because delete_char does not do it.
				undo_text = text;
				if (selection.active) {
					selection_delete();
				} else {
					delete_char();
				}
			}
			break;
		case KEY_DELETE:
			if (editable) {
				undo_text = text;
				if (selection.active) {
					selection_delete();
				} else if (cursor_pos < text.length()) {
					// Deleting forward is a step right and a delete backward: in "abc" with the
					// cursor at 1, it goes to 2, "b" is removed and the cursor returns to 1. The
					// length test above keeps this from removing the previous character at the end
					// of the text.
					set_cursor_pos(cursor_pos + 1);
					delete_char();
				}
			}
			break;
		case KEY_RETURN:
		case KEY_ENTER: {
			const uint32_t id = get_instance_ID();
			emit_signal("text_entered", text);
			// A handler may have freed the control.
			if (ObjectDB::get_instance(id) == this) {
				notification(NOTIFICATION_FOCUS_EXIT);
			}
			return; // travels on to the ancestors
		}
		case KEY_HOME:
		case KEY_END:
		case KEY_LEFT:
		case KEY_RIGHT: {
			_shift_selection_check_pre(shift);
			// May be -1 or one past the end; set_cursor_pos clamps it.
			const int to = code == KEY_HOME ? 0 : code == KEY_END ? text.length()
			                                 : code == KEY_LEFT   ? cursor_pos - 1
			                                                      : cursor_pos + 1;
			set_cursor_pos(to);
			_shift_selection_check_post(shift);
		} break;
		default:
			// Control characters and keys that produce no character are not text; they leave
			// unaccepted, before the anchor state below is touched.
			if (p_key.unicode < 32) {
				return;
			}
			if (editable) {
				selection_delete();
				append_at_cursor(String::chr(CharType(p_key.unicode)));
				emit_signal("text_changed", text);
			}
			break;
	}
	accept_event();
	// Only a move keeps a shift selection's anchor for the next one: after an
	// edit made with Shift held (a capital letter, Shift+Backspace), as after
	// any edit, the next Shift move anchors at the cursor.
	const bool moved = code == KEY_HOME || code == KEY_END || code == KEY_LEFT || code == KEY_RIGHT;
	selection.shift_was_held = shift && moved;
	update();
}

void LineEdit::_input_event(InputEvent p_event) {
	switch (p_event.type) {
		case InputEvent::MOUSE_BUTTON: {
			const InputEventMouseButton &b = p_event.mouse_button;
			if (b.button_index != BUTTON_LEFT) {
				break;
			}
			if (b.pressed) {
				set_cursor_at_pixel_pos(b.x);
				if (b.doubleclick) {
					selection.begin = 0;
					selection.end = text.length();
					selection.active = true;
					selection.select_all_click = true;
				}
				selection.drag_pending = false;
				// Both ends count as inside. Such a press keeps the selection so that it can be
				// dragged, and the release clears it if no drag took over. A press elsewhere
				// starts a new selection.
				if (selection.active && selection.begin <= cursor_pos && cursor_pos <= selection.end) {
					selection.drag_pending = true;
				} else {
					// Must precede the two lines below, since it resets both the flag and the
					// anchor.
					selection_clear();
					selection.mouse_selecting = true;
					selection.anchor = cursor_pos;
				}
				update();
			} else {
				// Spares a selection just made by dragging the mouse or by a double click; a plain
				// click inside an older selection ends it.
				if (!selection.mouse_selecting && !selection.select_all_click) {
					selection_clear();
				}
				selection.mouse_selecting = false;
				selection.select_all_click = false;
				const uint32_t id = get_instance_ID();
				notification(NOTIFICATION_FOCUS_ENTER);
				// The focus signal runs scripts, which may free the control.
				if (ObjectDB::get_instance(id) == this) {
					update();
				}
			}
		} break;
		case InputEvent::MOUSE_MOTION: {
			const InputEventMouseMotion &m = p_event.mouse_motion;
			if ((m.button_mask & BUTTON_MASK_LEFT) && selection.mouse_selecting) {
				set_cursor_at_pixel_pos(m.x);
				selection.begin = MIN(selection.anchor, cursor_pos);
				selection.end = MAX(selection.anchor, cursor_pos);
				selection.active = selection.begin != selection.end;
			}
		} break;
		case InputEvent::KEY:
			if (p_event.key.pressed) {
				_key(p_event.key);
			}
			break;
	}
}

// Draws back to front: box, focus frame, then for each character its selection background, glyph
// and cursor bar. Without a font it stops after the frames.
void LineEdit::_draw() {
	RID ci = get_canvas_item();
	VisualServer *vs = VisualServer::get_singleton();
	const Size2 size = get_size();
	const int w = control_float_to_int(size.width);
	const int h = control_float_to_int(size.height);

	Ref<StyleBox> style = get_stylebox(editable ? "normal" : "read_only");
	if (style.is_valid()) {
		draw_style_box(style, Rect2(Point2(), size));
	}
	const bool focused = has_focus();
	if (focused) {
		Ref<StyleBox> focus = get_stylebox("focus");
		if (focus.is_valid()) {
			draw_style_box(focus, Rect2(Point2(), size));
		}
	}
	Ref<Font> font = get_font("font");
	if (font.is_null()) {
		return;
	}

	const Point2 ofs = style.is_valid() ? style->get_offset() : Point2();
	const Size2 min = style.is_valid() ? style->get_minimum_size() : Size2();
	int x = control_float_to_int(ofs.x);
	// The text band is the box less both margins, starting at the left one;
	// set_cursor_pos scrolls by the same width.
	const int right = x + control_float_to_int(w - min.width);
	const int top = control_float_to_int(ofs.y);
	const int band = control_float_to_int(h - min.height);
	const int baseline = top + control_float_to_int(font->get_ascent());

	const Color font_color = get_color("font_color");
	const Color selected_color = get_color("font_color_selected");
	const Color selection_color = get_color("selection_color");
	const Color cursor_color = get_color("cursor_color");

	int i = window_pos;
	for (; i < text.length(); i++) {
		const CharType c = secret ? CharType('*') : text[i];
		const CharType next = secret ? CharType('*') : (i + 1 < text.length() ? text[i + 1] : CharType(0));
		const int cw = control_float_to_int(font->get_char_size(c, next).width);
		// Characters are drawn whole or not at all; the first that would cross the right edge ends
		// the line.
		if (x + cw > right) {
			break;
		}
		const bool selected = selection.active && i >= selection.begin && i < selection.end;
		if (selected) {
			vs->canvas_item_add_rect(ci, Rect2(x, top, cw, band), selection_color);
		}
		font->draw_char(ci, Point2(x, baseline), c, next, selected ? selected_color : font_color);
		if (i == cursor_pos && focused) {
			vs->canvas_item_add_rect(ci, Rect2(x, top, 1, band), cursor_color);
		}
		x += cw;
	}
	// Covers a cursor behind the last drawn character, at the text's end or where the loop stopped
	// for lack of room. The loop draws its bar only for characters it has drawn, so the bar never
	// appears twice.
	if (i == cursor_pos && focused) {
		vs->canvas_item_add_rect(ci, Rect2(x, top, 1, band), cursor_color);
	}
}

void LineEdit::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_DRAW: _draw(); break;
		// Setting the same position again scrolls for the new width. After a widening the window
		// stays put, as it moves back only for a cursor at or before its start.
		case NOTIFICATION_RESIZED: set_cursor_pos(cursor_pos); break;
		case NOTIFICATION_FOCUS_ENTER:
			if (OS::get_singleton()->has_virtual_keyboard()) {
				OS::get_singleton()->show_virtual_keyboard(text, get_global_rect());
			}
			break;
		case NOTIFICATION_FOCUS_EXIT:
			if (OS::get_singleton()->has_virtual_keyboard()) {
				OS::get_singleton()->hide_virtual_keyboard();
			}
			break;
	}
}

void LineEdit::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("_input_event"), &LineEdit::_input_event);
	ObjectTypeDB::bind_method(_MD("clear"), &LineEdit::clear);
	ObjectTypeDB::bind_method(_MD("select_all"), &LineEdit::select_all);
	ObjectTypeDB::bind_method(_MD("set_text", "text"), &LineEdit::set_text);
	ObjectTypeDB::bind_method(_MD("get_text"), &LineEdit::get_text);
	ObjectTypeDB::bind_method(_MD("set_cursor_pos", "pos"), &LineEdit::set_cursor_pos);
	ObjectTypeDB::bind_method(_MD("get_cursor_pos"), &LineEdit::get_cursor_pos);
	ObjectTypeDB::bind_method(_MD("set_max_length", "chars"), &LineEdit::set_max_length);
	ObjectTypeDB::bind_method(_MD("get_max_length"), &LineEdit::get_max_length);
	ObjectTypeDB::bind_method(_MD("append_at_cursor", "text"), &LineEdit::append_at_cursor);
	ObjectTypeDB::bind_method(_MD("set_editable", "enabled"), &LineEdit::set_editable);
	ObjectTypeDB::bind_method(_MD("is_editable"), &LineEdit::is_editable);
	ObjectTypeDB::bind_method(_MD("set_secret", "enabled"), &LineEdit::set_secret);
	ObjectTypeDB::bind_method(_MD("is_secret"), &LineEdit::is_secret);
	// The defaults repeat those in the class declaration and must change together with them; with
	// both left out, the whole text is selected.
	ObjectTypeDB::bind_method(_MD("select", "from", "to"), &LineEdit::select, DEFVAL(0), DEFVAL(-1));

	const StringName cls = get_type_static();
	ObjectTypeDB::add_signal(cls, MethodInfo("text_changed", PropertyInfo(Variant::STRING, "text")));
	ObjectTypeDB::add_signal(cls, MethodInfo("text_entered", PropertyInfo(Variant::STRING, "text")));
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::STRING, "text"), "set_text", "get_text");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::INT, "max_length"), "set_max_length", "get_max_length");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::BOOL, "editable"), "set_editable", "is_editable");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::BOOL, "secret"), "set_secret", "is_secret");
}

LineEdit::LineEdit() {
	update();
	set_focus_mode(FOCUS_ALL);
	set_default_cursor_shape(CURSOR_IBEAM);
	set_stop_mouse(true);
}
