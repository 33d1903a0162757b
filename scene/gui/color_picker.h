#ifndef ORVANE_SCENE_GUI_COLOR_PICKER_H
#define ORVANE_SCENE_GUI_COLOR_PICKER_H

// ColorPicker: a preview, a mode selector (RGB, HSV, RAW), four channel rows
// of a label, a slider and a spin box sharing one range, and the colour as an
// HTML code. `color` is the single source of truth: _update_color rewrites
// every widget from it (with `updating` set, so the widgets' signals are
// ignored), and an edit in a widget rebuilds it. The widgets are held by
// instance ID: scripts can free them.
//
// ColorPickerButton: a button showing the colour as a swatch, opening a
// picker in a popup panel above itself.

#include "scene/gui/box_container.h"
#include "scene/gui/button.h"

class HSlider;
class Label;
class LineEdit;
class OptionButton;
class PopupPanel;
class SpinBox;

class ColorPicker : public HBoxContainer {
	OV_CLASS(ColorPicker, HBoxContainer);

public:
	enum Mode : int {
		MODE_RGB,
		MODE_HSV,
		MODE_RAW,
	};

private:
	Mode mode = MODE_RGB;
	Color color = Color(0, 0, 0, 1);
	bool edit_alpha = true;
	bool updating = true;
	uint32_t color_box_id = 0;
	uint32_t mode_box_id = 0;
	uint32_t label_ids[4] = {};
	uint32_t slider_ids[4] = {};
	uint32_t spin_box_ids[4] = {};
	uint32_t html_edit_id = 0;

	template <class T>
	T *_widget(uint32_t p_id) const;
	void _update_controls();
	void _value_changed(double);
	void _html_entered(const String &p_text);
	void _color_box_draw();
	void _set_mode_int(int p_mode) { set_mode(Mode(p_mode)); }

protected:
	void _notification(int p_what);
	static void _bind_methods();

public:
	void set_color(const Color &p_color);
	Color get_color() const { return color; }
	void set_mode(Mode p_mode);
	Mode get_mode() const { return mode; }
	void set_edit_alpha(bool p_show);
	bool is_editing_alpha() const { return edit_alpha; }
	void _update_color();

	HSlider *get_slider(int p_row) const;
	LineEdit *get_html_edit() const;
	Label *get_label(int p_row) const;

	ColorPicker();
};

class ColorPickerButton : public Button {
	OV_CLASS(ColorPickerButton, Button);

	uint32_t popup_id = 0;
	uint32_t picker_id = 0;

	void _color_changed(const Color &p_color);

protected:
	void _notification(int p_what);
	static void _bind_methods();

public:
	ColorPicker *get_picker() const;
	PopupPanel *get_popup() const;
	void set_color(const Color &p_color);
	Color get_color() const;
	void set_edit_alpha(bool p_show);
	bool is_editing_alpha() const;
	void pressed() override;

	ColorPickerButton();
};

#endif // ORVANE_SCENE_GUI_COLOR_PICKER_H
