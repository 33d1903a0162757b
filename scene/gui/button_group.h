#ifndef ORVANE_SCENE_GUI_BUTTON_GROUP_H
#define ORVANE_SCENE_GUI_BUTTON_GROUP_H

// ButtonGroup: the buttons below it in the tree form a radio group. Buttons
// join on entering the tree and leave on exiting (BaseButton does both); the
// group hears each member's "pressed" and leaves exactly that member pressed.
// Members are kept ordered by instance ID, so "set order" is deterministic.

#include "core/list.h"
#include "scene/gui/control.h"

class BaseButton;

class ButtonGroup : public Control {
	OV_CLASS(ButtonGroup, Control);

	// Sorted by instance ID; a button appears at most once.
	Vector<BaseButton *> buttons;

	int _find(BaseButton *p_button) const;
	void _tree_ordered(List<BaseButton *> *r_list) const;
	Array _get_button_list() const;
	void _pressed(Object *p_button);

protected:
	static void _bind_methods();

public:
	void _add_button(BaseButton *p_button);
	void _remove_button(BaseButton *p_button);
	void set_pressed_button(BaseButton *p_button);
	void get_button_list(List<BaseButton *> *r_buttons) const;
	BaseButton *get_pressed_button() const;
	int get_pressed_button_index() const;
	BaseButton *get_focused_button() const;
};

#endif // ORVANE_SCENE_GUI_BUTTON_GROUP_H
