#ifndef ORVANE_SCENE_GUI_SPIN_BOX_H
#define ORVANE_SCENE_GUI_SPIN_BOX_H

// SpinBox: a Range edited as text in an embedded LineEdit ("prefix number
// suffix"), stepped by an up/down icon at the right edge, the wheel, or a
// vertical drag that captures the pointer. The pointer is always given back:
// a drag ends on release, on hiding, on leaving the tree and on destruction.

#include "scene/gui/range.h"

class LineEdit;

class SpinBox : public Range {
	OV_CLASS(SpinBox, Range);

	uint32_t line_edit_id = 0;
	int last_w = 0;
	String prefix;
	String suffix;
	float drag_base = 0;
	bool drag_active = false;
	Vector2 last_pos;
	Vector2 capture_pos;

	void _line_edit_focus_exit();
	void _line_edit_input(const InputEvent &) {}
	void _end_drag(bool p_warp);

protected:
	void _value_changed(double) override;
	void _notification(int p_what);
	static void _bind_methods();

public:
	void _input_event(const InputEvent &p_event);
	void _text_entered(const String &p_text);
	LineEdit *get_line_edit() const;
	void set_prefix(const String &p_prefix);
	String get_prefix() const { return prefix; }
	void set_suffix(const String &p_suffix);
	String get_suffix() const { return suffix; }
	void set_editable(bool p_editable);
	bool is_editable() const;
	bool is_dragging() const { return drag_active; }
	Size2 get_minimum_size() const override;

	SpinBox();
	~SpinBox();
};

#endif // ORVANE_SCENE_GUI_SPIN_BOX_H
