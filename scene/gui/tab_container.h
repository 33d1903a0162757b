#ifndef ORVANE_SCENE_GUI_TAB_CONTAINER_H
#define ORVANE_SCENE_GUI_TAB_CONTAINER_H

// TabContainer: shows one of its child controls at a time, as the page of a
// tab in a row it draws along its top edge, over a "panel" style box that
// insets every page.
//
// The pages are the child Controls that are not top level, numbered in child
// order; other children take no index. The container keeps no list of its
// own: each page keeps its title ("_tab_name") and icon ("_tab_icon") in its
// metadata, so they travel with it. `row_start_x`, `last_drawn_tab` and
// `arrows_shown` are written only by a draw with the row shown and read only
// by input. The optional menu popup is held by instance ID: whoever owns it
// may free it, from a "pre_popup_pressed" listener too.

#include "scene/gui/control.h"

class Popup;

class TabContainer : public Control {
	OV_CLASS(TabContainer, Control);

public:
	enum TabAlign : int {
		ALIGN_LEFT,
		ALIGN_CENTER,
		ALIGN_RIGHT,
	};

private:
	int current_tab = 0;
	bool tabs_visible = true;
	TabAlign tab_align = ALIGN_CENTER;
	uint32_t popup = 0; // instance ID of a Popup; 0: no menu button
	int first_shown_tab = 0;
	int row_start_x = 0;
	int last_drawn_tab = -1;
	bool arrows_shown = false;
	// The menu button is drawn highlighted while its x is below this; nothing
	// tracks the pointer over it, so it stays 0.
	int menu_hover_x = 0;

	static bool _is_tab(Node *p_node);
	Vector<Control *> _get_tabs() const;
	int _get_tab_width(Control *p_tab, int p_index) const;
	void _layout_page(Control *p_tab);
	void _child_renamed_callback();

protected:
	void _input_event(const InputEvent &p_event);
	void _notification(int p_what);
	static void _bind_methods();

public:
	void get_translatable_strings(List<String> *p_strings) const override;
	void add_child_notify(Node *p_child) override;
	void remove_child_notify(Node *p_child) override;
	void move_child_notify(Node *p_child) override;
	Size2 get_minimum_size() const override;

	int get_tab_count() const;
	Control *get_tab_control(int p_idx) const;
	Control *get_current_tab_control() const;
	Control *_get_tab(int p_idx) const { return get_tab_control(p_idx); }
	int _get_top_margin() const;

	void set_current_tab(int p_current);
	int get_current_tab() const { return current_tab; }
	void set_tab_title(int p_tab, const String &p_title);
	String get_tab_title(int p_tab) const;
	void set_tab_icon(int p_tab, const Ref<Texture> &p_icon);
	Ref<Texture> get_tab_icon(int p_tab) const;
	void set_tab_align(TabAlign p_align);
	TabAlign get_tab_align() const { return tab_align; }
	void set_tabs_visible(bool p_visible);
	bool are_tabs_visible() const { return tabs_visible; }
	void set_popup(Node *p_popup);
	Popup *get_popup() const;

	TabContainer();
};

#endif // ORVANE_SCENE_GUI_TAB_CONTAINER_H
