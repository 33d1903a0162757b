#ifndef ORVANE_SCENE_GUI_BASE_BUTTON_H
#define ORVANE_SCENE_GUI_BASE_BUTTON_H

// BaseButton: the press, hover and toggle state of every button, and the
// signals "pressed", "released" and "toggled". It draws nothing; subclasses
// draw what get_draw_mode() says.
//
// A press is either a mouse press (press_active with accept_hold_count 0) or
// an accept press (press_active with accept_hold_count > 0, one per
// "ui_accept" event held down). Each activation is a fixed sequence of steps
// (flip, hooks, script calls, emissions); any step may free the button, so
// the sequence stops as soon as the button's instance ID no longer resolves.

#include "scene/gui/control.h"

class ButtonGroup;

class BaseButton : public Control {
	OV_CLASS(BaseButton, Control);

public:
	enum DrawMode {
		DRAW_NORMAL,
		DRAW_PRESSED,
		DRAW_HOVER,
		DRAW_DISABLED,
	};

	// The activation sequences, one per input route.
	enum ActivationRoute {
		ROUTE_PLAIN_ACCEPT,
		ROUTE_PLAIN_MOUSE,
		ROUTE_TOGGLE_ACCEPT,
		ROUTE_TOGGLE_MOUSE_RELEASE,
		ROUTE_TOGGLE_MOUSE_PRESS,
	};

private:
	bool toggle_mode = false;
	bool toggled_on = false;
	bool hover = false;
	bool press_active = false;
	bool pointer_inside = false;
	bool disabled = false;
	bool click_on_press = false;
	int accept_hold_count = 0;
	ButtonGroup *group = nullptr;

	// Runs one route's sequence; false when the button was freed on the way.
	bool _activate(ActivationRoute p_route);
	void _reset_press();

protected:
	void _notification(int p_what);
	static void _bind_methods();

public:
	virtual void pressed();
	virtual void toggled(bool p_pressed);
	virtual void _input_event(const InputEvent &p_event);

	void set_pressed(bool p_pressed);
	bool is_pressed() const;
	bool is_hovered() const { return hover; }
	void set_toggle_mode(bool p_enabled) { toggle_mode = p_enabled; }
	bool is_toggle_mode() const { return toggle_mode; }
	void set_disabled(bool p_disabled);
	bool is_disabled() const { return disabled; }
	void set_click_on_press(bool p_enable) { click_on_press = p_enable; }
	bool get_click_on_press() const { return click_on_press; }
	bool is_pressing() const { return press_active; }
	DrawMode get_draw_mode() const;
	ButtonGroup *get_button_group() const { return group; }

	BaseButton();
};

#endif // ORVANE_SCENE_GUI_BASE_BUTTON_H
