#ifndef ORVANE_SCENE_GUI_POPUP_H
#define ORVANE_SCENE_GUI_POPUP_H

// Popup: a top-level control that starts hidden and is shown on its window's
// modal stack. Every showing runs the same tail: show_modal, keep on screen,
// focus to the first focusable control inside, _post_popup,
// NOTIFICATION_POST_POPUP, then popped_up. Hiding a popped-up popup sends
// NOTIFICATION_POPUP_HIDE and "popup_hide" exactly once per showing.

#include "scene/gui/control.h"

class Popup : public Control {
	OV_CLASS(Popup, Control);

	bool exclusive = false;
	bool popped_up = false;

	Size2 _padded_children_minsize(const Size2 &p_from) const;
	bool _reference_size(Size2 &r_size) const;
	void _centered(const Size2 &p_size);

protected:
	virtual void _post_popup() {}
	void _popup_tail();
	void _notification(int p_what);
	static void _bind_methods();

public:
	enum {
		NOTIFICATION_POST_POPUP = 80,
		NOTIFICATION_POPUP_HIDE = 81,
	};

	virtual void popup();
	void popup_centered(const Size2 &p_size = Size2());
	void popup_centered_ratio(float p_ratio = 0.75);
	void popup_centered_minsize(const Size2 &p_minsize = Size2());
	void set_as_minsize();
	void _fix_size();
	void set_exclusive(bool p_exclusive) { exclusive = p_exclusive; }
	bool is_exclusive() const { return exclusive; }

	Popup();
};

class PopupPanel : public Popup {
	OV_CLASS(PopupPanel, Popup);

protected:
	void _notification(int p_what);

public:
	void set_child_rect(Control *p_child);
};

#endif // ORVANE_SCENE_GUI_POPUP_H
