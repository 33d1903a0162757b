#ifndef ORVANE_SCENE_GUI_DIALOGS_H
#define ORVANE_SCENE_GUI_DIALOGS_H

// Dialogs: WindowDialog (a popup with a title band above its body, a close
// button and dragging by the title), PopupDialog (a plain panel), and the
// accept and confirmation dialogs built on WindowDialog. The title band lies
// at negative y, so WindowDialog widens its hit area to take it in.

#include "scene/gui/popup.h"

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

#endif // ORVANE_SCENE_GUI_DIALOGS_H
