#ifndef ORVANE_SCENE_GUI_LINE_EDIT_H
#define ORVANE_SCENE_GUI_LINE_EDIT_H

// LineEdit: a single line of editable text.
//
// Invariants after every operation: 0 <= cursor_pos <= text length,
// window_pos >= 0, and an active selection satisfies
// 0 <= begin < end <= text length (an inactive one is all zero). The window
// is the first character drawn; moving the cursor scrolls it by whole
// characters until the characters from the window start to the cursor fit
// the width inside the "normal" style box. Widths are the font's advances
// without kerning, truncated toward zero, and measured on the real
// characters even in secret mode, where asterisks are drawn.
//
// One level of undo: every edit first copies the text to `undo_text`, and
// Ctrl+Z copies it back (a second Ctrl+Z restores the same text).

#include "scene/gui/control.h"

class LineEdit : public Control {
	OV_CLASS(LineEdit, Control);

public:
	struct SelectionState {
		int begin = 0;
		int end = 0; // one past the last selected character
		int anchor = 0; // where a mouse or shift selection started
		bool active = false;
		bool mouse_selecting = false;
		bool shift_was_held = false;
		bool select_all_click = false;
		bool drag_pending = false; // the last left press landed inside the selection
	};

private:
	bool editable = true;
	bool secret = false;
	String undo_text;
	String text;
	int cursor_pos = 0;
	int window_pos = 0;
	int max_length = 0; // 0: no limit
	SelectionState selection;

	int _char_advance(const Ref<Font> &p_font, int p_idx) const;
	void _shift_selection_check_pre(bool p_shift);
	void _shift_selection_check_post(bool p_shift);
	void _key(const InputEventKey &p_key);
	void _draw();
	void _set_text_edit(const String &p_text); // a key edit: undo, text, signal

protected:
	void _notification(int p_what);
	static void _bind_methods();

public:
	void _input_event(InputEvent p_event);

	Size2 get_minimum_size() const override;
	Variant get_drag_data(const Point2 &p_point) override;
	bool can_drop_data(const Point2 &p_point, const Variant &p_data) const override;
	void drop_data(const Point2 &p_point, const Variant &p_data) override;

	void clear();
	void select_all();
	void set_text(const String &p_text);
	String get_text() const { return text; }
	void set_cursor_pos(int p_pos);
	int get_cursor_pos() const { return cursor_pos; }
	void set_window_pos(int p_pos);
	int get_window_pos() const { return window_pos; }
	void set_max_length(int p_max_length);
	int get_max_length() const { return max_length; }
	void append_at_cursor(const String &p_text);
	void set_editable(bool p_editable);
	bool is_editable() const { return editable; }
	void set_secret(bool p_secret);
	bool is_secret() const { return secret; }
	void select(int p_from = 0, int p_to = -1);

	void selection_clear();
	void selection_delete();
	void delete_char();
	void copy_text();
	void cut_text();
	void paste_text();
	void set_cursor_at_pixel_pos(int p_x);

	const SelectionState &get_selection() const { return selection; }
	String get_undo_text() const { return undo_text; }

	LineEdit();
};

#endif // ORVANE_SCENE_GUI_LINE_EDIT_H
