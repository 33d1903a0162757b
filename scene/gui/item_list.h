#ifndef ORVANE_SCENE_GUI_ITEM_LIST_H
#define ORVANE_SCENE_GUI_ITEM_LIST_H

// ItemList: a flat list of items (icon, text, tag icon, flags) laid out in
// rows of one or more columns over a vertical scroll bar, with single or
// multiple selection.
//
// Item rectangles are in list coordinates (before scrolling) and are written
// only by the layout pass, which runs inside a draw while `layout_dirty` is
// set; clicks, keys and tooltips use the rectangles of the last layout. The
// current index is not kept in range by every operation (remove_item leaves
// it): every reader checks it against the item count. Column arithmetic on
// keyboard moves is done in 64 bits, since without a column limit
// `layout_columns` is the largest int.

#include "scene/gui/control.h"

class VScrollBar;

class ItemList : public Control {
	OV_CLASS(ItemList, Control);

public:
	enum IconMode : int {
		ICON_MODE_TOP,
		ICON_MODE_LEFT,
	};

	enum SelectMode : int {
		SELECT_SINGLE,
		SELECT_MULTI,
	};

private:
	struct Item {
		Ref<Texture> icon;
		Ref<Texture> tag_icon;
		String text;
		bool selectable = true;
		bool selected = false;
		bool disabled = false;
		Variant metadata;
		String tooltip;
		Color custom_bg_color = Color(0, 0, 0, 0);
		Rect2 layout_rect;

		bool operator<(const Item &p_another) const { return text < p_another.text; }
	};

	int current = -1;
	bool layout_dirty = true;
	// Set by the layout pass: no row starts above the one before it, so the
	// items' layout_rect.pos.y never falls from one item to the next, and no
	// item's height is NaN; layout_tallest is then the greatest height.
	bool layout_rows_rise = true;
	float layout_tallest = 0;
	// Set by the layout pass: no guide offset is below the one before it.
	bool layout_guides_rise = true;
	bool scroll_to_current = false;
	Vector<Item> items;
	Vector<int> guide_offsets;
	SelectMode select_mode = SELECT_SINGLE;
	IconMode icon_mode = ICON_MODE_LEFT;
	VScrollBar *scroll_bar = nullptr;
	uint64_t search_time_msec = 0;
	String search_text;
	int layout_columns = 1;
	int fixed_column_width = 0;
	int max_text_lines = 1;
	int max_columns = 1;
	Size2 min_icon_size;

	void _layout(float p_fit_width, float p_page);
	int _hit_test(const Point2 &p_pos) const;
	bool _current_valid() const { return current >= 0 && current < items.size(); }
	void _move_to(int p_index, bool p_accept);
	void _scroll_changed(double p_value);
	void _draw_wrapped_text(const Item &p_item, const Ref<Font> &p_font, const Point2 &p_ofs, int p_width, int p_font_height, int p_line_separation, const Color &p_color, Vector<int> &r_line_ends, Vector<int> &r_line_widths);

protected:
	void _notification(int p_what);
	static void _bind_methods();

public:
	void _input_event(const InputEvent &p_event);
	String get_tooltip(const Point2 &p_pos) const override;

	void add_item(const String &p_item, const Ref<Texture> &p_texture = Ref<Texture>(), bool p_selectable = true);
	void add_icon_item(const Ref<Texture> &p_item, bool p_selectable = true);

	void set_item_text(int p_idx, const String &p_text);
	String get_item_text(int p_idx) const;
	void set_item_icon(int p_idx, const Ref<Texture> &p_icon);
	Ref<Texture> get_item_icon(int p_idx) const;
	void set_item_tag_icon(int p_idx, const Ref<Texture> &p_tag_icon);
	Ref<Texture> get_item_tag_icon(int p_idx) const;
	void set_item_tooltip(int p_idx, const String &p_tooltip);
	String get_item_tooltip(int p_idx) const;
	void set_item_metadata(int p_idx, const Variant &p_metadata);
	Variant get_item_metadata(int p_idx) const;
	void set_item_custom_bg_color(int p_idx, const Color &p_custom_bg_color);
	Color get_item_custom_bg_color(int p_idx) const;
	void set_item_selectable(int p_idx, bool p_selectable);
	bool is_item_selectable(int p_idx) const;
	void set_item_disabled(int p_idx, bool p_disabled);
	bool is_item_disabled(int p_idx) const;

	void select(int p_idx, bool p_single = true);
	void unselect(int p_idx);
	bool is_selected(int p_idx) const;
	void set_current(int p_current);
	int get_current() const { return current; }
	int get_item_count() const { return items.size(); }
	void remove_item(int p_idx);
	void clear();
	void sort_items_by_text();
	int find_metadata(const Variant &p_metadata) const;

	void set_fixed_column_width(int p_size);
	int get_fixed_column_width() const { return fixed_column_width; }
	void set_max_text_lines(int p_lines);
	int get_max_text_lines() const { return max_text_lines; }
	void set_max_columns(int p_amount);
	int get_max_columns() const { return max_columns; }
	void set_select_mode(SelectMode p_mode);
	SelectMode get_select_mode() const { return select_mode; }
	void set_icon_mode(IconMode p_mode);
	IconMode get_icon_mode() const { return icon_mode; }
	void set_min_icon_size(const Size2 &p_size);
	Size2 get_min_icon_size() const { return min_icon_size; }
	void ensure_current_is_visible();

	// For tests and benchmarks: the layout of the last draw.
	Rect2 get_item_layout_rect(int p_idx) const;
	int get_layout_columns() const { return layout_columns; }
	Vector<int> get_guide_offsets() const { return guide_offsets; }
	VScrollBar *get_v_scroll() const { return scroll_bar; }
	// Runs the layout pass now, as a draw would.
	void layout_now();

	ItemList();
	~ItemList();
};

#endif // ORVANE_SCENE_GUI_ITEM_LIST_H
