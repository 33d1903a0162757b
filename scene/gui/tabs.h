#ifndef ORVANE_SCENE_GUI_TABS_H
#define ORVANE_SCENE_GUI_TABS_H

// Tabs: one row of tabs, each a title with an optional icon before it and an
// optional right button (a small clickable icon) at its right end. The
// control owns no pages: a listener of "tab_changed" shows whatever a tab
// stands for.
//
// Each tab's span (`draw_x`, `draw_width`) and right-button rectangle are
// written only by drawing and read only by input, so input before the first
// draw hits nothing. A tab that draws no right button has an empty button
// rectangle, and removing a tab forgets the hover and the press, so that no
// button that is no longer shown can fire.

#include "scene/gui/control.h"

class Tabs : public Control {
	OV_CLASS(Tabs, Control);

public:
	enum TabAlign : int {
		ALIGN_LEFT,
		ALIGN_CENTER,
		ALIGN_RIGHT,
	};

private:
	struct Tab {
		String title;
		Ref<Texture> icon;
		int draw_x = 0;     // left edge of the tab at the last draw
		int draw_width = 0; // clickable width at the last draw
		Ref<Texture> right_button;
		Rect2 right_button_rect; // control coordinates; empty: no button drawn
	};

	Vector<Tab> tabs;
	int current_tab = 0; // 0 after clear_tabs, -1 after the last remove_tab
	TabAlign tab_align = ALIGN_CENTER;
	int right_button_hover = -1;
	bool right_button_pressing = false;

	int _find_right_button(const Point2 &p_pos) const;

protected:
	void _input_event(const InputEvent &p_event);
	void _notification(int p_what);
	static void _bind_methods();

public:
	Size2 get_minimum_size() const override;

	int get_tab_count() const { return tabs.size(); }
	void set_current_tab(int p_current);
	int get_current_tab() const { return current_tab; }

	void set_tab_title(int p_tab, const String &p_title);
	String get_tab_title(int p_tab) const;
	void set_tab_icon(int p_tab, const Ref<Texture> &p_icon);
	Ref<Texture> get_tab_icon(int p_tab) const;
	void set_tab_right_button(int p_tab, const Ref<Texture> &p_right_button);
	Ref<Texture> get_tab_right_button(int p_tab) const;

	void add_tab(const String &p_title, const Ref<Texture> &p_icon);
	void remove_tab(int p_idx);
	void clear_tabs();

	void set_tab_align(TabAlign p_align);
	TabAlign get_tab_align() const { return tab_align; }

	Tabs();
};

// The content of one tab, shared by the tab bar and the tab container: the
// icon (when set) and the title, both centred vertically in a row of height
// p_h whose box is p_style (its left margin already added to p_x). Returns
// the pen x after the title.
int tabs_draw_tab_content(RID p_ci, int p_x, int p_h, const Ref<StyleBox> &p_style, const Ref<Texture> &p_icon, const String &p_title,
                          const Ref<Font> &p_font, const Color &p_color, int p_hseparation);

#endif // ORVANE_SCENE_GUI_TABS_H
