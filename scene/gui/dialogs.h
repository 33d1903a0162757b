#ifndef ORVANE_SCENE_GUI_DIALOGS_H
#define ORVANE_SCENE_GUI_DIALOGS_H

// Dialogs: WindowDialog (a popup with a title band above its body, a close
// button and dragging by the title), PopupDialog (a plain panel), and the
// accept and confirmation dialogs built on WindowDialog. The title band lies
// at negative y, so WindowDialog widens its hit area to take it in.

#include "scene/gui/popup.h"

class Button;
class HBoxContainer;
class Label;
class LineEdit;
class TextureButton;

class WindowDialog : public Popup {
	OV_CLASS(WindowDialog, Popup);

	uint32_t close_button_id = 0;
	String title;
	bool dragging = false;

	void _closed();

protected:
	void _post_popup() override { dragging = false; }
	virtual void _close_pressed() {}
	void _notification(int p_what);
	static void _bind_methods();

public:
	void _input_event(const InputEvent &p_event);
	void set_title(const String &p_title);
	String get_title() const { return title; }
	TextureButton *get_close_button() const;
	bool has_point(const Point2 &p_point) const override;
	bool is_dragging() const { return dragging; }

	WindowDialog();
};

class PopupDialog : public Popup {
	OV_CLASS(PopupDialog, Popup);

protected:
	void _notification(int p_what);
};

// AcceptDialog: a message label over a row of buttons (spacer, OK, spacer).
// Accepting hides (unless hide_on_ok is off), runs ok_pressed, then emits
// "confirmed"; cancelling runs cancel_pressed. The children are held by
// instance ID: scripts may free them.
class AcceptDialog : public WindowDialog {
	OV_CLASS(AcceptDialog, WindowDialog);

	uint32_t button_box_id = 0;
	uint32_t label_id = 0;
	uint32_t ok_id = 0;
	bool hide_on_ok = true;

	static bool swap_ok_cancel;

	HBoxContainer *_button_box() const;
	void _builtin_text_entered(const String &p_text);
	void _custom_action(const String &p_action);

protected:
	void _post_popup() override;
	void _close_pressed() override { cancel_pressed(); }
	virtual void ok_pressed() {}
	virtual void cancel_pressed() {}
	virtual void custom_action(const String &) {}
	void _notification(int p_what);
	static void _bind_methods();

public:
	void _ok();
	Button *get_ok() const;
	Label *get_label() const;
	void set_hide_on_ok(bool p_hide) { hide_on_ok = p_hide; }
	bool get_hide_on_ok() const { return hide_on_ok; }
	Button *add_button(const String &p_text, bool p_right = false, const String &p_action = String());
	Button *add_cancel(const String &p_cancel = String());
	void register_text_enter(Node *p_line_edit);
	void set_text(const String &p_text);
	String get_text() const;
	void set_child_rect(Control *p_child);

	static void set_swap_ok_cancel(bool p_swap) { swap_ok_cancel = p_swap; }
	static bool get_swap_ok_cancel() { return swap_ok_cancel; }

	AcceptDialog();
};

// ConfirmationDialog: an AcceptDialog with a cancel button.
class ConfirmationDialog : public AcceptDialog {
	OV_CLASS(ConfirmationDialog, AcceptDialog);

	uint32_t cancel_id = 0;

protected:
	static void _bind_methods();

public:
	Button *get_cancel() const;

	ConfirmationDialog();
};

#endif // ORVANE_SCENE_GUI_DIALOGS_H
