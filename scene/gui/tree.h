#ifndef ORVANE_SCENE_GUI_TREE_H
#define ORVANE_SCENE_GUI_TREE_H

// Tree: a hierarchy of TreeItems shown in one or more columns, with a
// selection in one of three modes, in-place editors, column titles and two
// scroll bars. TreeItem: one row, one cell per column.
//
// Index of this file: [SECTION] TreeItem, [SECTION] Tree.
//
// Items are linked parent -> first_child -> next; there is no back link to
// the previous sibling. The tree owns every item reachable from its root.
// An item detached with remove_child stays bound to its tree until the tree
// dies, which then unbinds it (its `tree` becomes null and it only holds
// data). Items are made only by their tree's create_item, and a parent must
// belong to the same tree.
//
// Re-entrancy: selection walks, collapsing, mouse presses and drawing call
// out (signals, custom draw callbacks). Around each such call the tree's
// `blocked` counter is raised: the item structure cannot change then
// (create_item, clear and set_columns are refused), and an item freed by a
// handler is only unlinked and deleted once the counter falls back to 0.
// A handler may still free the tree itself: after every call out the tree
// looks itself up again by instance ID and stops when it is gone.
//
// Every walk over items is a loop, never a recursion, so a tree as deep as it
// is long cannot overflow the stack.

#include "scene/gui/control.h"

#include <vector>

class Tree;
class LineEdit;
class HSlider;
class HScrollBar;
class VScrollBar;
class PopupMenu;

// [SECTION] TreeItem
class TreeItem : public Object {
	OV_CLASS(TreeItem, Object);

public:
	enum TreeCellMode : int {
		CELL_MODE_STRING,
		CELL_MODE_CHECK,
		CELL_MODE_RANGE,
		CELL_MODE_ICON,
		CELL_MODE_CUSTOM,
	};

private:
	friend class Tree;

	// What the walks read on every item (the flags, the icon and the
	// buttons, which decide the row height) comes first.
	struct Cell {
		struct Button {
			int id = 0;
			Ref<Texture> texture; // never null in a stored button
		};

		TreeCellMode mode = CELL_MODE_STRING;
		bool expr = false;
		bool checked = false;
		bool editable = false;
		bool selected = false;
		bool selectable = true;
		bool custom_color_set = false;
		bool custom_bg_color_set = false;
		Ref<Texture> icon;
		Vector<Button> buttons;
		int icon_region[4] = { 0, 0, 0, 0 }; // x, y, width, height; all 0: the whole texture
		String text;                         // in a range cell with options: the comma-separated options
		double min = 0;
		double max = 100;
		double step = 1; // 0 or less: no snapping
		double value = 0;
		int icon_max_width = 0; // 0 or less: no limit
		Color custom_color = Color(0, 0, 0, 1);
		Color custom_bg_color = Color(0, 0, 0, 1);
		Variant metadata;
		String tooltip;
		uint32_t custom_draw_object = 0; // instance ID
		StringName custom_draw_callback;

		Size2 get_icon_size() const;
		void draw_icon(const RID &p_canvas_item, const Point2 &p_pos, const Size2 &p_size = Size2()) const;
	};

	// The cells, one per column. The first column's cell lives in the item
	// itself, so that an item of a one-column tree is one allocation; the
	// other columns' cells are in `more`. Indexing out of range reports it as
	// a Vector does.
	struct Cells {
		int count = 0;
		Cell first;
		Vector<Cell> more;

		int size() const { return count; }
		Cell &operator[](int p_index) { return p_index == 0 && count > 0 ? first : more[p_index - 1]; }
		const Cell &operator[](int p_index) const { return p_index == 0 && count > 0 ? first : more[p_index - 1]; }
		void resize(int p_count);
	};

	// The links first, beside the first cell's flags: walks read both.
	TreeItem *parent = nullptr;
	TreeItem *next = nullptr;
	TreeItem *first_child = nullptr;
	// The last of the children, so that appending one does not walk them all.
	TreeItem *last_child = nullptr;
	Tree *tree = nullptr; // null once the tree is gone (detached items only)
	bool collapsed = false;
	// This item's index in its tree's row cache when it was last built; only
	// trusted when that row names this item (see Tree::_rows).
	mutable int row_index = -1;
	bool in_select_holders = false; // listed in the tree's select_holders
	Cells cells;

	void _free_children();
	static TreeItem *_reverse_children(TreeItem *p_item);
	// Unlinks p_child from the children (no checks); false when not there.
	bool _unlink_child(TreeItem *p_child);
	void _changed_notify(int p_cell);
	void _changed_notify();
	// The heights or the order of the shown rows may have changed.
	void _rows_changed();
	void _cell_selected(int p_cell);
	void _cell_deselected(int p_cell);
	Dictionary _get_range_config(int p_column);
	void _remove_child(Object *p_child) { remove_child(p_child ? p_child->cast_to<TreeItem>() : nullptr); }

	explicit TreeItem(Tree *p_tree);

protected:
	void _notification(int p_what);
	static void _bind_methods();

public:
	// Cells.
	void set_cell_mode(int p_column, TreeCellMode p_mode);
	TreeCellMode get_cell_mode(int p_column) const;
	void set_checked(int p_column, bool p_checked);
	bool is_checked(int p_column) const;
	void set_text(int p_column, const String &p_text);
	String get_text(int p_column) const;
	void set_icon(int p_column, const Ref<Texture> &p_icon);
	Ref<Texture> get_icon(int p_column) const;
	void set_icon_region(int p_column, const Rect2 &p_icon_region);
	Rect2 get_icon_region(int p_column) const;
	void set_icon_max_width(int p_column, int p_max);
	int get_icon_max_width(int p_column) const;
	void set_range(int p_column, double p_value);
	double get_range(int p_column) const;
	void set_range_config(int p_column, double p_min, double p_max, double p_step, bool p_exp = false);
	void get_range_config(int p_column, double &r_min, double &r_max, double &r_step) const;
	bool is_range_exponential(int p_column) const;
	void set_metadata(int p_column, const Variant &p_meta);
	Variant get_metadata(int p_column) const;
	void set_tooltip(int p_column, const String &p_tooltip);
	String get_tooltip(int p_column) const;
	void set_editable(int p_column, bool p_editable);
	bool is_editable(int p_column) const;
	void set_selectable(int p_column, bool p_selectable);
	bool is_selectable(int p_column) const;
	void set_custom_color(int p_column, const Color &p_color);
	void clear_custom_color(int p_column);
	void set_custom_bg_color(int p_column, const Color &p_color);
	void clear_custom_bg_color(int p_column);
	Color get_custom_bg_color(int p_column) const;
	void set_custom_draw(int p_column, Object *p_object, const StringName &p_callback);

	// Cell buttons.
	void add_button(int p_column, const Ref<Texture> &p_button, int p_id = -1);
	int get_button_count(int p_column) const;
	Ref<Texture> get_button(int p_column, int p_idx) const;
	int get_button_id(int p_column, int p_idx) const;
	int get_button_by_id(int p_column, int p_id) const;
	void set_button(int p_column, int p_idx, const Ref<Texture> &p_button);
	void erase_button(int p_column, int p_idx);

	// Hierarchy.
	TreeItem *get_parent() const { return parent; }
	TreeItem *get_next() const { return next; }
	TreeItem *get_children() const { return first_child; }
	TreeItem *get_prev() const;
	TreeItem *get_next_visible() const;
	TreeItem *get_prev_visible() const;
	void set_collapsed(bool p_collapsed);
	bool is_collapsed() const { return collapsed; }
	void move_to_top();
	void move_to_bottom();
	void remove_child(TreeItem *p_item);
	void clear_children();
	Tree *get_tree() const { return tree; }
	int get_cell_count() const { return cells.size(); }

	// Selection.
	void select(int p_column);
	void deselect(int p_column);
	bool is_selected(int p_column) const;
	void set_as_cursor(int p_column);

	~TreeItem();
};

// [SECTION] Tree
class Tree : public Control {
	OV_CLASS(Tree, Control);

public:
	enum SelectMode : int {
		SELECT_SINGLE,
		SELECT_ROW,
		SELECT_MULTI,
	};

private:
	friend class TreeItem;

	struct ColumnInfo {
		int min_width = 1; // never below 1
		bool expand = true;
		String title;
	};

	enum ClickType : int {
		CLICK_NONE,
		CLICK_TITLE,
		CLICK_BUTTON,
	};

	struct Cache {
		Ref<Font> font;
		Ref<Font> title_button_font;
		Ref<StyleBox> bg;
		Ref<StyleBox> selected;
		Ref<StyleBox> selected_focus;
		Ref<StyleBox> cursor;
		Ref<StyleBox> cursor_unfocused;
		Ref<StyleBox> button_pressed;
		Ref<StyleBox> title_button;
		Ref<StyleBox> title_button_hover;
		Ref<StyleBox> title_button_pressed;
		Color title_button_color = Color(0, 0, 0, 1);
		Ref<Texture> checked;
		Ref<Texture> unchecked;
		Ref<Texture> arrow_collapsed;
		Ref<Texture> arrow;
		Ref<Texture> select_arrow;
		Ref<Texture> updown;
		Color font_color = Color(0, 0, 0, 1);
		Color font_color_selected = Color(0, 0, 0, 1);
		Color guide_color = Color(0, 0, 0, 1);
		int hseparation = 0;
		int vseparation = 0;
		int item_margin = 0;
		int guide_width = 0;
		int button_margin = 0;
		Point2 offset; // (horizontal, vertical) scroll; 0 while a bar is hidden

		ClickType click_type = CLICK_NONE;
		ClickType hover_type = CLICK_NONE;
		int click_index = -1;
		int click_id = -1;
		TreeItem *click_item = nullptr;
		int click_column = 0;
		int hover_index = -1;
	};

	TreeItem *root = nullptr;
	TreeItem *popup_edited_item = nullptr;
	TreeItem *selected_item = nullptr;
	TreeItem *edited_item = nullptr;
	int pressed_button = -1;
	bool pressing_for_editor = false;
	String pressing_for_editor_text;
	Vector2 pressing_pos;
	Rect2 pressing_item_rect;
	float range_drag_base = 0;
	bool range_drag_enabled = false;
	Vector2 range_drag_capture_pos;
	Rect2 custom_popup_rect;
	int edited_col = -1;
	int selected_col = -1;
	int popup_edited_item_col = -1;
	bool hide_root = false;
	SelectMode select_mode = SELECT_SINGLE;
	int blocked = 0;
	bool show_column_titles = false;
	LineEdit *text_editor = nullptr;
	HSlider *value_editor = nullptr;
	bool updating_value_editor = false;
	uint32_t focus_in_id = 0;
	PopupMenu *popup_menu = nullptr;
	Vector<ColumnInfo> columns;
	Cache cache;
	HScrollBar *h_scroll = nullptr;
	VScrollBar *v_scroll = nullptr;
	uint64_t last_keypress = 0;
	String incr_search;
	bool cursor_can_exit_tree = true;
	float drag_speed = 0;
	float drag_from = 0;
	float drag_accum = 0;
	bool drag_touching = false;
	bool drag_touching_deaccel = false;
	bool click_handled = false;

	// The shown rows in order, kept between frames so that a frame, the
	// content height and an item's offset cost no walk over every item.
	// Built from the live links by the same walk and the same
	// compute_item_height as before, so every figure read from it is the one
	// the walk gives. Anything that can change a row's height or the shown
	// order marks it stale: links (create, free, detach, move), collapse,
	// column count, a cell's mode, icon, icon region or width, buttons. The
	// rest is checked each time it is read: the font and check box heights,
	// vseparation and hide_root it was built with, and the height of every
	// row that reads a texture's size (a texture can change size behind the
	// tree's back).
	struct Row {
		TreeItem *item;
		int top;   // pitches of the rows above, from the root's top
		int pitch; // compute_item_height + vseparation
		int depth; // the root 0
	};
	struct RowCache {
		std::vector<Row> rows;
		std::vector<int> textured; // rows whose height reads a texture size
		int total = 0;             // the sum of every pitch
		bool stale = true;
		bool ordered = true; // no pitch below 0: tops never fall
		int font_height = 0;
		int check_height = 0;
		int vseparation = 0;
		bool hide_root = false;
		// Each texture the textured rows read, with the size it had when
		// they were measured: a texture may change its size without the
		// tree knowing, so a lookup compares these few sizes instead of
		// measuring every textured row again.
		std::vector<std::pair<Ref<Texture>, Size2>> textures;
	};
	mutable RowCache row_cache;
	void _rows_changed() {
		row_cache.stale = true;
		select_epoch++;
	}
	const std::vector<Row> &_rows() const;
	// The first row a draw of the given scroll and height does not skip
	// (rows.size() when it draws none); r_y: its top as the draw counts it.
	int _first_drawn_row(const std::vector<Row> &p_rows, float p_scroll, float p_height, int &r_y) const;

	// Every item that may hold a selected cell, each listed once (instance
	// IDs; freed ones are dropped when met). A single selection clears only
	// these instead of every cell of the tree.
	std::vector<uint32_t> select_holders;
	size_t select_holders_pruned = 0; // the list's size after its last pruning
	// Raised by every change a selection walk reads that a signal handler
	// could make: links, columns, selectable flags, the mode, selections.
	uint64_t select_epoch = 0;
	void _note_selected(TreeItem *p_item);
	bool _select_walk_item(TreeItem *p_current, TreeItem *p_selected, int p_col, TreeItem *p_prev, bool *r_in_range);
	int _select_single_from_holders(TreeItem *p_selected, int p_col);

	// Items freed by a handler while `blocked` was raised (instance IDs), and
	// items detached with remove_child (unbound when the tree dies).
	Vector<uint32_t> pending_deletes;
	Vector<uint32_t> detached;

	// By instance ID only: no member may be called on a freed tree, not even
	// to compare its address.
	static bool _still_alive(uint32_t p_id) { return ObjectDB::get_instance(p_id) != nullptr; }
	void _block() { blocked++; }
	static bool _unblock(Tree *p_tree, uint32_t p_id);
	void _forget_item(TreeItem *p_item);

	// Scroll bar state, read through these so that layout reads one place.
	bool _v_scroll_visible() const;
	bool _h_scroll_visible() const;
	double _v_scroll_val() const;
	double _h_scroll_val() const;
	void _set_v_scroll_val(double p_val);
	Size2 _v_scroll_min_size() const;
	Size2 _h_scroll_min_size() const;
	void _layout_scrollbars(const Rect2 &p_v_rect, const Rect2 &p_h_rect);
	void _show_scrollbar(bool p_vertical, bool p_show, double p_max, double p_page);

	// What every row of a draw reads and only a custom draw callback could
	// change mid-draw (columns, the size, the scroll bar, the theme): the
	// column widths and the text colours. Filled when the rows start and
	// again after each callback, so each figure is the one a fresh lookup
	// gives at that point.
	struct DrawPass {
		std::vector<int> column_widths; // one per column, get_column_width
		Color font_color;
		Color font_color_selected;
	};
	DrawPass draw_pass;
	void _fill_draw_pass();

	int _get_title_button_height() const;
	void _draw_item_rect(const TreeItem::Cell &p_cell, const Rect2i &p_rect, const Color &p_color);
	void _draw_row(const Point2i &p_pos, const Point2 &p_draw_ofs, const Size2 &p_draw_size, TreeItem *p_item, int p_htotal);
	bool _select_walk(TreeItem *p_selected, int p_col, TreeItem *p_prev, bool *r_in_range);
	bool _propagate_mouse_event(const Point2i &p_pos, int p_x_ofs, int p_y_ofs, bool p_doubleclick, TreeItem *p_item, int p_button, const InputModifierState &p_mod);
	void _press_cell(const Point2i &p_pos, int p_x_ofs, int p_y_ofs, bool p_doubleclick, TreeItem *p_item, int p_col, int p_col_ofs, int p_col_width, int p_x, const InputModifierState &p_mod);
	void _key_event(const InputEvent &p_event);
	void _select_from(TreeItem *p_from, int p_col, bool p_backwards, bool p_exit_check);

	// The cell an editor works on, when its item and column still exist (a
	// detached item keeps the cells of the column count it had).
	TreeItem::Cell *_edited_cell();
	void _open_text_editor(const Rect2 &p_rect, const String &p_text);
	void _open_option_popup(TreeItem *p_item, int p_col, const Rect2 &p_rect);
	void _scroll_moved(float p_value);
	void _text_editor_enter(String p_text);
	void _value_editor_changed(double p_value);
	void _popup_select(int p_option);
	TreeItem *_create_item(Object *p_parent) { return create_item(p_parent ? p_parent->cast_to<TreeItem>() : nullptr); }
	TreeItem *_get_next_selected(Object *p_from) { return get_next_selected(p_from ? p_from->cast_to<TreeItem>() : nullptr); }
	Rect2 _get_item_rect(Object *p_item, int p_column) const { return get_item_rect(p_item ? p_item->cast_to<TreeItem>() : nullptr, p_column); }

	void item_selected(int p_column, TreeItem *p_item);
	void item_deselected(int p_column, TreeItem *p_item);
	void item_changed(int p_column, TreeItem *p_item);

protected:
	void _notification(int p_what);
	static void _bind_methods();

public:
	Size2 get_minimum_size() const override;
	String get_tooltip(const Point2 &p_pos) const override;

	void _input_event(const InputEvent &p_event);

	// Items and columns.
	TreeItem *create_item(TreeItem *p_parent = nullptr);
	void clear();
	TreeItem *get_root() const { return root; }
	TreeItem *get_last_item() const;
	void set_columns(int p_columns);
	int get_columns() const { return columns.size(); }
	void set_column_min_width(int p_column, int p_min_width);
	void set_column_expand(int p_column, bool p_expand);
	void set_column_title(int p_column, const String &p_title);
	String get_column_title(int p_column) const;
	int get_column_width(int p_column) const;
	void propagate_set_columns(TreeItem *p_item);
	void set_hide_root(bool p_enabled);
	bool is_root_hidden() const { return hide_root; }
	void set_column_titles_visible(bool p_show);
	bool are_column_titles_visible() const { return show_column_titles; }

	// Selection and editing.
	void set_select_mode(SelectMode p_mode) {
		select_mode = p_mode;
		select_epoch++;
	}
	SelectMode get_select_mode() const { return select_mode; }
	TreeItem *get_selected() const { return selected_item; }
	int get_selected_column() const { return selected_col; }
	TreeItem *get_next_selected(TreeItem *p_item);
	// False when a handler freed the tree.
	bool select_single_item(TreeItem *p_selected, TreeItem *p_current, int p_col, TreeItem *p_prev = nullptr, bool *r_in_range = nullptr);
	void item_edited(int p_column, TreeItem *p_item);
	TreeItem *get_edited() const { return edited_item; }
	int get_edited_column() const { return edited_col; }
	int get_pressed_button() const { return pressed_button; }
	bool edit_selected();
	Rect2 get_custom_popup_rect() const { return custom_popup_rect; }
	void set_cursor_can_exit_tree(bool p_enable) { cursor_can_exit_tree = p_enable; }
	bool can_cursor_exit_tree() const { return cursor_can_exit_tree; }

	// Search.
	TreeItem *search_item_text(const String &p_find, int *r_col = nullptr, bool p_selectable = false);
	TreeItem *_search_item_text(TreeItem *p_at, const String &p_find, int *r_col, bool p_selectable, bool p_backwards = false);
	void _do_incr_search(const String &p_add);

	// Layout, in pixels.
	int compute_item_height(TreeItem *p_item) const;
	int get_item_height(TreeItem *p_item) const;
	Size2 get_internal_min_size() const;
	void update_scrollbars();
	int get_item_offset(TreeItem *p_item) const;
	void ensure_cursor_is_visible();
	using Control::get_item_rect; // the control's own rectangle
	Rect2 get_item_rect(TreeItem *p_item, int p_column = -1) const;
	TreeItem *_find_item_at_pos(TreeItem *p_item, const Point2 &p_pos, int &r_column, int &r_height) const;
	Rect2 search_item_rect(TreeItem *p_from, TreeItem *p_item) { return Rect2(); }
	Point2 get_scroll() const;
	void update_cache();

	// For tests: the raised depth of the blocked counter.
	int get_blocked() const { return blocked; }

	Tree();
	~Tree();
};

#endif // ORVANE_SCENE_GUI_TREE_H
