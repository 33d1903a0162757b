#ifndef ORVANE_SCENE_GUI_POPUP_MENU_H
#define ORVANE_SCENE_GUI_POPUP_MENU_H

// PopupMenu: a top-level popup showing a vertical list of rows (plain,
// checkable, with an icon, opening a submenu, or separators), each with an
// optional accelerator text, that reports the row picked through
// "item_pressed" with the row's ID.
//
// Rows are stacked from the "panel" offset, "vseparation" apart; the gap
// above a row belongs to it when hit testing. `mouse_over` and
// `submenu_over` index `items` and are reset whenever rows go, so no pending
// highlight or submenu names a row that no longer exists. Picking a row calls
// out ("item_pressed"), and a handler may free the menu: after every emission
// the menu looks itself up again by instance ID before touching its fields.

#include "scene/gui/popup.h"

class Timer;

class PopupMenu : public Popup {
	OV_CLASS(PopupMenu, Popup);

	struct Item {
		Ref<Texture> icon;
		String text;
		bool checked = false;
		bool checkable = false;
		bool separator = false;
		bool disabled = false;
		int ID = 0;
		Variant metadata;
		String submenu; // node path, relative to the menu, of a Popup
		String tooltip;
		uint32_t accel = 0; // key code with KEY_MASK_* bits; 0: none
	};

	Timer *submenu_timer = nullptr;
	List<Rect2> autohide_areas;
	Vector<Item> items;
	int id_counter = 0;
	int mouse_over = -1;
	int submenu_over = -1;
	Rect2 parent_rect;
	bool invalidated_click = false;
	Vector2 accumulated_motion;

	String _get_accel_text(uint32_t p_accel) const;
	float _row_height(const Item &p_item, float p_font_height) const;
	void _append(const Item &p_item, int p_ID);
	void _reset_hover();
	Array _get_items() const;
	void _set_items(const Array &p_items);

protected:
	void _notification(int p_what);
	static void _bind_methods();

public:
	void add_item(const String &p_label, int p_ID = -1, uint32_t p_accel = 0);
	void add_icon_item(const Ref<Texture> &p_icon, const String &p_label, int p_ID = -1, uint32_t p_accel = 0);
	void add_check_item(const String &p_label, int p_ID = -1, uint32_t p_accel = 0);
	void add_icon_check_item(const Ref<Texture> &p_icon, const String &p_label, int p_ID = -1, uint32_t p_accel = 0);
	void add_submenu_item(const String &p_label, const String &p_submenu, int p_ID = -1);
	void add_separator();

	void set_item_text(int p_idx, const String &p_text);
	void set_item_icon(int p_idx, const Ref<Texture> &p_icon);
	void set_item_checked(int p_idx, bool p_checked);
	void set_item_as_checkable(int p_idx, bool p_checkable);
	void set_item_as_separator(int p_idx, bool p_separator);
	void set_item_disabled(int p_idx, bool p_disabled);
	void set_item_ID(int p_idx, int p_ID);
	void set_item_metadata(int p_idx, const Variant &p_metadata);
	void set_item_submenu(int p_idx, const String &p_submenu);
	void set_item_tooltip(int p_idx, const String &p_tooltip);
	void set_item_accelerator(int p_idx, uint32_t p_accel);

	String get_item_text(int p_idx) const;
	Ref<Texture> get_item_icon(int p_idx) const;
	bool is_item_checked(int p_idx) const;
	bool is_item_checkable(int p_idx) const;
	bool is_item_separator(int p_idx) const;
	bool is_item_disabled(int p_idx) const;
	int get_item_ID(int p_idx) const;
	Variant get_item_metadata(int p_idx) const;
	String get_item_submenu(int p_idx) const;
	String get_item_tooltip(int p_idx) const;
	uint32_t get_item_accelerator(int p_idx) const;

	int get_item_count() const { return items.size(); }
	int get_item_index(int p_ID) const;
	int find_item_by_accelerator(uint32_t p_accel) const;
	void activate_item(int p_item);
	void remove_item(int p_idx);
	void clear();

	void set_parent_rect(const Rect2 &p_rect) { parent_rect = p_rect; }
	void add_autohide_area(const Rect2 &p_area) { autohide_areas.push_back(p_area); }
	void clear_autohide_areas() { autohide_areas.clear(); }
	void set_invalidate_click_until_motion();

	// For tests and owners: the highlighted row, -1 for none.
	int get_mouse_over() const { return mouse_over; }

	Size2 get_minimum_size() const override;
	bool has_point(const Point2 &p_point) const override;
	String get_tooltip(const Point2 &p_pos) const override;
	void get_translatable_strings(List<String> *p_strings) const override;

	int _get_mouse_over(const Point2 &p_pos) const;
	int _row_top(int p_idx) const;
	void _activate_submenu(int p_idx);
	void _submenu_timeout();
	void _input_event(const InputEvent &p_event);

	PopupMenu();
	~PopupMenu();
};

#endif // ORVANE_SCENE_GUI_POPUP_MENU_H
