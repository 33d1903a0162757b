#ifndef ORVANE_SCENE_GUI_MENU_BUTTON_H
#define ORVANE_SCENE_GUI_MENU_BUTTON_H

// MenuButton: a flat button of a menu bar that opens its owned PopupMenu
// below itself when the mouse button goes down on it, and answers the menu's
// accelerators from unhandled key input while visible and enabled.

#include "scene/gui/button.h"

class PopupMenu;

class MenuButton : public Button {
	OV_CLASS(MenuButton, Button);

	uint32_t popup_id = 0;

	void _unhandled_key_input(const InputEvent &p_event);
	void _set_items(const Array &p_items);
	Array _get_items() const;

protected:
	static void _bind_methods();

public:
	PopupMenu *get_popup() const;
	void pressed() override;
	void _input_event(const InputEvent &p_event) override { BaseButton::_input_event(p_event); }

	MenuButton();
};

#endif // ORVANE_SCENE_GUI_MENU_BUTTON_H
