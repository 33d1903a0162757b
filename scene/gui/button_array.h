#ifndef ORVANE_SCENE_GUI_BUTTON_ARRAY_H
#define ORVANE_SCENE_GUI_BUTTON_ARRAY_H

// ButtonArray: one control drawing a row (HButtonArray) or column
// (VButtonArray) of buttons with one selected. Invariant: with buttons,
// 0 <= selected < count; without, selected == -1. The hit test reads only the
// offsets and lengths that the last draw cached per button.

#include "scene/gui/control.h"

class ButtonArray : public Control {
	OV_CLASS(ButtonArray, Control);

public:
	enum Align {
		ALIGN_BEGIN,
		ALIGN_CENTER,
		ALIGN_END,
		ALIGN_FILL,
		ALIGN_EXPAND_FILL,
	};

	// Stored scenes give the count: more buttons than this are refused.
	static constexpr int MAX_BUTTONS = 4096;

private:
	struct Button {
		String text;
		Ref<Texture> icon;
		mutable int cached_min_length = 0;
		int cached_offset = 0;
		int cached_length = 0;
	};

	Orientation orientation;
	int align = ALIGN_CENTER; // any stored value; unknown ones lay out as ALIGN_BEGIN
	int selected = -1;
	int hovered = -1;
	double min_button_size = -1;
	Vector<Button> buttons;
	bool sub_enter_added = false; // the user signal "mouse_sub_enter", added when first ready

	int _button_at(int p_pos) const;

protected:
	bool _set(const StringName &p_name, const Variant &p_value);
	bool _get(const StringName &p_name, Variant &r_ret) const;
	void _get_property_list(List<PropertyInfo> *p_list) const;
	void _notification(int p_what);
	static void _bind_methods();

public:
	void _input_event(const InputEvent &p_event);

	void add_button(const String &p_text);
	void add_icon_button(const Ref<Texture> &p_icon, const String &p_text = String());
	void set_button_text(int p_button, const String &p_text);
	void set_button_icon(int p_button, const Ref<Texture> &p_icon);
	String get_button_text(int p_button) const;
	Ref<Texture> get_button_icon(int p_button) const;
	int get_button_count() const { return buttons.size(); }
	int get_selected() const { return selected; }
	int get_hovered() const { return hovered; }
	void set_selected(int p_selected);
	void erase_button(int p_button);
	void clear();
	void set_align(Align p_align);
	int get_align() const { return align; }

	Size2 get_minimum_size() const override;
	void get_translatable_strings(List<String> *p_strings) const override;

	ButtonArray(Orientation p_orientation = HORIZONTAL);
};

class HButtonArray : public ButtonArray {
	OV_CLASS(HButtonArray, ButtonArray);

public:
	HButtonArray() :
			ButtonArray(HORIZONTAL) {}
};

class VButtonArray : public ButtonArray {
	OV_CLASS(VButtonArray, ButtonArray);

public:
	VButtonArray() :
			ButtonArray(VERTICAL) {}
};

#endif // ORVANE_SCENE_GUI_BUTTON_ARRAY_H
