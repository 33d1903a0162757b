// Tree and TreeItem (see tree.h for the ownership and re-entrancy rules).
//
// Index of this file: [SECTION] TreeItem; [SECTION] Tree: items, columns and
// re-entrancy (creation, columns, the selection walk, search, layout);
// [SECTION] Tree: scroll bars, theme cache and drawing; [SECTION] Tree:
// input (mouse, the press hit test, keys); [SECTION] Tree: in-place editors;
// [SECTION] Tree: script interface and life cycle.

#include "scene/gui/tree.h"

#include "core/globals.h"
#include "core/os/input.h"
#include "core/os/keyboard.h"
#include "core/os/os.h"
#include "scene/gui/line_edit.h"
#include "scene/gui/popup_menu.h"
#include "scene/gui/scroll_bar.h"
#include "scene/gui/slider.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"

#include <algorithm>

namespace {

// The theme item names a redraw asks for, interned once: every redraw
// refreshes the cache of them.
struct TreeThemeNames {
	StaticStringName font{ "font" };
	StaticStringName title_button_font{ "title_button_font" };
	StaticStringName bg{ "bg" };
	StaticStringName selected{ "selected" };
	StaticStringName selected_focus{ "selected_focus" };
	StaticStringName cursor{ "cursor" };
	StaticStringName cursor_unfocused{ "cursor_unfocused" };
	StaticStringName button_pressed{ "button_pressed" };
	StaticStringName title_button_normal{ "title_button_normal" };
	StaticStringName title_button_hover{ "title_button_hover" };
	StaticStringName title_button_pressed{ "title_button_pressed" };
	StaticStringName checked{ "checked" };
	StaticStringName unchecked{ "unchecked" };
	StaticStringName arrow_collapsed{ "arrow_collapsed" };
	StaticStringName arrow{ "arrow" };
	StaticStringName select_arrow{ "select_arrow" };
	StaticStringName updown{ "updown" };
	StaticStringName title_button_color{ "title_button_color" };
	StaticStringName font_color{ "font_color" };
	StaticStringName font_color_selected{ "font_color_selected" };
	StaticStringName guide_color{ "guide_color" };
	StaticStringName hseparation{ "hseparation" };
	StaticStringName vseparation{ "vseparation" };
	StaticStringName item_margin{ "item_margin" };
	StaticStringName guide_width{ "guide_width" };
	StaticStringName button_margin{ "button_margin" };
	// Not kept in the tree's cache like the others: the draw looks this style box up itself, and
	// only while the tree has focus.
	StaticStringName bg_focus{ "bg_focus" };
};
TreeThemeNames tree_names;

} // namespace

static inline Point2 tree_v(const Point2i &p_p) {
	return Point2(p_p.x, p_p.y);
}

// Drops the fraction, so pixel positions built from several parts stay on whole pixels. Drawing
// and hit testing both go through it for the scroll offset.
static inline Point2i tree_i(const Point2 &p_p) {
	return Point2i(control_float_to_int(p_p.x), control_float_to_int(p_p.y));
}

static inline Rect2 tree_r(const Rect2i &p_r) {
	return Rect2(p_r.pos.x, p_r.pos.y, p_r.size.x, p_r.size.y);
}

// The item after p_item in tree order (an item before its children), inside
// the subtree of p_top (null: the whole tree). Collapse is not considered.
static TreeItem *tree_walk_next(TreeItem *p_item, const TreeItem *p_top) {
	if (p_item->get_children()) {
		return p_item->get_children();
	}
	// The climb tests for p_top before it looks at a sibling, so a walk over a subtree does not
	// run on into the siblings of its top item.
	for (TreeItem *it = p_item; it && it != p_top; it = it->get_parent()) {
		if (it->get_next()) {
			return it->get_next();
		}
	}
	return nullptr;
}

// The item shown after p_item (skipping collapsed children), with the change
// of depth this move makes in r_depth.
static TreeItem *tree_walk_next_shown(TreeItem *p_item, int &r_depth) {
	if (p_item->get_children() && !p_item->is_collapsed()) {
		r_depth++;
		return p_item->get_children();
	}
	// Each step up takes one off the depth. From the last child of a branch at depth 2 to the
	// branch's next sibling the change is -1, giving depth 1. Callers that walk one subtree start
	// at 0 and stop as soon as the depth is back at 0 or below, since that item is no longer a
	// descendant.
	for (TreeItem *it = p_item; it; it = it->get_parent()) {
		if (it->get_next()) {
			return it->get_next();
		}
		r_depth--;
	}
	return nullptr;
}

// ===========================================================================
// [SECTION] TreeItem
// ===========================================================================

Size2 TreeItem::Cell::get_icon_size() const {
	// A region of four zeros stands for the whole icon. Otherwise the size of the region counts,
	// not that of the texture, so a 16x16 region of a 256x256 sheet measures 16x16.
	if (icon.is_null()) {
		return Size2();
	}
	if (icon_region[0] == 0 && icon_region[1] == 0 && icon_region[2] == 0 && icon_region[3] == 0) {
		return icon->get_size();
	}
	return Size2(icon_region[2], icon_region[3]);
}

void TreeItem::Cell::draw_icon(const RID &p_canvas_item, const Point2 &p_pos, const Size2 &p_size) const {
	if (icon.is_null()) {
		return;
	}
	// A zero p_size means the full size of the icon texture, even when a region is set. The region
	// then chooses the source pixels while the destination keeps the given size.
	const Point2i dsize = tree_i(p_size == Size2() ? icon->get_size() : p_size);
	Rect2 src;
	if (icon_region[0] == 0 && icon_region[1] == 0 && icon_region[2] == 0 && icon_region[3] == 0) {
		src = Rect2(Point2(), icon->get_size());
	} else {
		src = Rect2(icon_region[0], icon_region[1], icon_region[2], icon_region[3]);
	}
	icon->draw_rect_region(p_canvas_item, Rect2(p_pos, tree_v(dsize)), src);
}

// The first cell lives inside the object and the others in `more`, so an item of a one-column tree
// needs no array: a count of 3 keeps 2 in `more`. If the array cannot be resized the old count
// stays, so count does not promise cells that are not there.
void TreeItem::Cells::resize(int p_count) {
	CHECK_COND(p_count < 0);
	if (more.resize(p_count > 1 ? p_count - 1 : 0) != OK) {
		return;
	}
	// The inline cell is not destroyed by shrinking the array, so it is reset by hand; otherwise
	// its old content would come back when the count grows again.
	if (p_count == 0 && count > 0) {
		first = Cell();
	}
	count = p_count;
}

void TreeItem::_changed_notify(int p_cell) {
	if (tree) {
		tree->item_changed(p_cell, this);
	}
}

void TreeItem::_changed_notify() {
	if (tree) {
		tree->item_changed(-1, this);
	}
}

// Marks the tree's kept rows as out of date. It goes with changes that can alter a row's height or
// place, such as icons, buttons, modes and links; _changed_notify() alone asks for nothing more
// than a redraw.
void TreeItem::_rows_changed() {
	if (tree) {
		tree->_rows_changed();
	}
}

void TreeItem::_cell_selected(int p_cell) {
	if (tree) {
		tree->item_selected(p_cell, this);
	}
}

void TreeItem::_cell_deselected(int p_cell) {
	if (tree) {
		tree->item_deselected(p_cell, this);
	}
}

// Puts the value, range, text, check state and icon back to their defaults, so the mode has to be
// set before those. Buttons, colours, metadata, the icon region and the editable and selectable
// flags are kept.
void TreeItem::set_cell_mode(int p_column, TreeCellMode p_mode) {
	CHECK_INDEX(p_column, cells.size());
	Cell &c = cells[p_column];
	c.mode = p_mode;
	c.checked = false;
	c.min = 0;
	c.max = 100;
	c.step = 1;
	c.value = 0;
	c.icon = Ref<Texture>();
	c.text = "";
	c.icon_max_width = 0;
	_rows_changed();
	_changed_notify(p_column);
}

TreeItem::TreeCellMode TreeItem::get_cell_mode(int p_column) const {
	CHECK_INDEX_V(p_column, cells.size(), CELL_MODE_STRING);
	return cells[p_column].mode;
}

void TreeItem::set_checked(int p_column, bool p_checked) {
	CHECK_INDEX(p_column, cells.size());
	cells[p_column].checked = p_checked;
	_changed_notify(p_column);
}

bool TreeItem::is_checked(int p_column) const {
	CHECK_INDEX_V(p_column, cells.size(), false);
	return cells[p_column].checked;
}

// Text does not enter the height of a row, which comes from the font, icons and buttons, so the
// kept rows stay valid and a redraw is enough.
void TreeItem::set_text(int p_column, const String &p_text) {
	CHECK_INDEX(p_column, cells.size());
	Cell &c = cells[p_column];
	c.text = p_text;
	if (c.mode == CELL_MODE_RANGE) {
		// The text lists options: the value picks one of them.
		c.min = 0;
		c.max = p_text.empty() ? 0 : p_text.get_slice_count(",");
		c.step = 0;
	}
	_changed_notify(p_column);
}

String TreeItem::get_text(int p_column) const {
	CHECK_INDEX_V(p_column, cells.size(), "");
	return cells[p_column].text;
}

void TreeItem::set_icon(int p_column, const Ref<Texture> &p_icon) {
	CHECK_INDEX(p_column, cells.size());
	cells[p_column].icon = p_icon;
	_rows_changed();
	_changed_notify(p_column);
}

Ref<Texture> TreeItem::get_icon(int p_column) const {
	CHECK_INDEX_V(p_column, cells.size(), Ref<Texture>());
	return cells[p_column].icon;
}

void TreeItem::set_icon_region(int p_column, const Rect2 &p_icon_region) {
	CHECK_INDEX(p_column, cells.size());
	int *r = cells[p_column].icon_region;
	r[0] = control_float_to_int(p_icon_region.pos.x);
	r[1] = control_float_to_int(p_icon_region.pos.y);
	r[2] = control_float_to_int(p_icon_region.size.x);
	r[3] = control_float_to_int(p_icon_region.size.y);
	_rows_changed();
	_changed_notify(p_column);
}

Rect2 TreeItem::get_icon_region(int p_column) const {
	CHECK_INDEX_V(p_column, cells.size(), Rect2());
	const int *r = cells[p_column].icon_region;
	return Rect2(r[0], r[1], r[2], r[3]);
}

void TreeItem::set_icon_max_width(int p_column, int p_max) {
	CHECK_INDEX(p_column, cells.size());
	cells[p_column].icon_max_width = p_max;
	_rows_changed();
	_changed_notify(p_column);
}

int TreeItem::get_icon_max_width(int p_column) const {
	CHECK_INDEX_V(p_column, cells.size(), 0);
	return cells[p_column].icon_max_width;
}

// Snaps to the step first and clamps second, so the limits win over the step. With step 5 a value
// of 12 becomes 10 and 13 becomes 15; with a maximum of 12 that 15 ends as 12, which is no
// multiple of the step. A step of 0 skips the snapping.
void TreeItem::set_range(int p_column, double p_value) {
	CHECK_INDEX(p_column, cells.size());
	Cell &c = cells[p_column];
	if (c.step > 0) {
		p_value = c.step * Math::floor(p_value / c.step + 0.5);
	}
	if (p_value < c.min) {
		p_value = c.min;
	}
	if (p_value > c.max) {
		p_value = c.max;
	}
	c.value = p_value;
	_changed_notify(p_column);
}

double TreeItem::get_range(int p_column) const {
	CHECK_INDEX_V(p_column, cells.size(), 0);
	return cells[p_column].value;
}

// The stored value is not fitted to the new limits here; that happens at the next set_range().
// Configure the range first and set the value after it.
void TreeItem::set_range_config(int p_column, double p_min, double p_max, double p_step, bool p_exp) {
	CHECK_INDEX(p_column, cells.size());
	Cell &c = cells[p_column];
	c.min = p_min;
	c.max = p_max;
	c.step = p_step;
	c.expr = p_exp;
	_changed_notify(p_column);
}

// A bad column leaves the three outputs untouched, so the caller should give them a value
// beforehand, as _get_range_config() does.
void TreeItem::get_range_config(int p_column, double &r_min, double &r_max, double &r_step) const {
	CHECK_INDEX(p_column, cells.size());
	r_min = cells[p_column].min;
	r_max = cells[p_column].max;
	r_step = cells[p_column].step;
}

bool TreeItem::is_range_exponential(int p_column) const {
	CHECK_INDEX_V(p_column, cells.size(), false);
	return cells[p_column].expr;
}

Dictionary TreeItem::_get_range_config(int p_column) {
	// Out of range, the error is reported and every value reads 0.
	double min = 0, max = 0, step = 0;
	get_range_config(p_column, min, max, step);
	Dictionary d;
	d["min"] = min;
	d["max"] = max;
	d["step"] = step;
	d["expr"] = p_column >= 0 && p_column < cells.size() ? cells[p_column].expr : false;
	return d;
}

void TreeItem::set_metadata(int p_column, const Variant &p_meta) {
	CHECK_INDEX(p_column, cells.size());
	cells[p_column].metadata = p_meta;
}

Variant TreeItem::get_metadata(int p_column) const {
	CHECK_INDEX_V(p_column, cells.size(), Variant());
	return cells[p_column].metadata;
}

void TreeItem::set_tooltip(int p_column, const String &p_tooltip) {
	CHECK_INDEX(p_column, cells.size());
	cells[p_column].tooltip = p_tooltip;
}

String TreeItem::get_tooltip(int p_column) const {
	CHECK_INDEX_V(p_column, cells.size(), "");
	return cells[p_column].tooltip;
}

void TreeItem::set_editable(int p_column, bool p_editable) {
	CHECK_INDEX(p_column, cells.size());
	cells[p_column].editable = p_editable;
	_changed_notify(p_column);
}

bool TreeItem::is_editable(int p_column) const {
	CHECK_INDEX_V(p_column, cells.size(), false);
	return cells[p_column].editable;
}

void TreeItem::set_selectable(int p_column, bool p_selectable) {
	CHECK_INDEX(p_column, cells.size());
	cells[p_column].selectable = p_selectable;
	// The selection walk reads this flag. Raising the epoch tells a selection in progress that its
	// shortcut no longer holds and that it has to walk the remaining items.
	if (tree) {
		tree->select_epoch++;
	}
}

bool TreeItem::is_selectable(int p_column) const {
	CHECK_INDEX_V(p_column, cells.size(), false);
	return cells[p_column].selectable;
}

void TreeItem::set_custom_color(int p_column, const Color &p_color) {
	CHECK_INDEX(p_column, cells.size());
	cells[p_column].custom_color_set = true;
	cells[p_column].custom_color = p_color;
	_changed_notify(p_column);
}

void TreeItem::clear_custom_color(int p_column) {
	CHECK_INDEX(p_column, cells.size());
	cells[p_column].custom_color_set = false;
	cells[p_column].custom_color = Color(0, 0, 0, 1);
	_changed_notify(p_column);
}

void TreeItem::set_custom_bg_color(int p_column, const Color &p_color) {
	CHECK_INDEX(p_column, cells.size());
	cells[p_column].custom_bg_color_set = true;
	cells[p_column].custom_bg_color = p_color;
	_changed_notify(p_column);
}

void TreeItem::clear_custom_bg_color(int p_column) {
	CHECK_INDEX(p_column, cells.size());
	cells[p_column].custom_bg_color_set = false;
	cells[p_column].custom_bg_color = Color(0, 0, 0, 1);
	_changed_notify(p_column);
}

Color TreeItem::get_custom_bg_color(int p_column) const {
	CHECK_INDEX_V(p_column, cells.size(), Color(0, 0, 0, 1));
	return cells[p_column].custom_bg_color_set ? cells[p_column].custom_bg_color : Color(0, 0, 0, 1);
}

// Keeps the object's instance ID and not its pointer. The object may be freed at any time; drawing
// looks the ID up again and skips the call when nothing is found.
void TreeItem::set_custom_draw(int p_column, Object *p_object, const StringName &p_callback) {
	CHECK_INDEX(p_column, cells.size());
	CHECK_NULL(p_object);
	cells[p_column].custom_draw_object = p_object->get_instance_ID();
	cells[p_column].custom_draw_callback = p_callback;
}

void TreeItem::add_button(int p_column, const Ref<Texture> &p_button, int p_id) {
	CHECK_INDEX(p_column, cells.size());
	CHECK_COND(!p_button.is_valid());
	Cell::Button b;
	b.texture = p_button;
	// A negative ID becomes the button's index at this moment. IDs are not checked for duplicates:
	// with buttons 0, 1 and 2, erasing the first and adding another gives a second button with ID
	// 2, and get_button_by_id() returns the first match.
	b.id = p_id < 0 ? cells[p_column].buttons.size() : p_id;
	cells[p_column].buttons.push_back(b);
	_rows_changed();
	_changed_notify(p_column);
}

int TreeItem::get_button_count(int p_column) const {
	CHECK_INDEX_V(p_column, cells.size(), -1);
	return cells[p_column].buttons.size();
}

Ref<Texture> TreeItem::get_button(int p_column, int p_idx) const {
	CHECK_INDEX_V(p_column, cells.size(), Ref<Texture>());
	CHECK_INDEX_V(p_idx, cells[p_column].buttons.size(), Ref<Texture>());
	return cells[p_column].buttons[p_idx].texture;
}

int TreeItem::get_button_id(int p_column, int p_idx) const {
	CHECK_INDEX_V(p_column, cells.size(), -1);
	CHECK_INDEX_V(p_idx, cells[p_column].buttons.size(), -1);
	return cells[p_column].buttons[p_idx].id;
}

int TreeItem::get_button_by_id(int p_column, int p_id) const {
	CHECK_INDEX_V(p_column, cells.size(), -1);
	for (int i = 0; i < cells[p_column].buttons.size(); i++) {
		if (cells[p_column].buttons[i].id == p_id) {
			return i;
		}
	}
	return -1;
}

// Swaps the picture and keeps the button's ID. The rows are marked as changed because the new
// texture may be taller.
void TreeItem::set_button(int p_column, int p_idx, const Ref<Texture> &p_button) {
	CHECK_COND(p_button.is_null());
	CHECK_INDEX(p_column, cells.size());
	CHECK_INDEX(p_idx, cells[p_column].buttons.size());
	cells[p_column].buttons[p_idx].texture = p_button;
	_rows_changed();
	_changed_notify(p_column);
}

void TreeItem::erase_button(int p_column, int p_idx) {
	CHECK_INDEX(p_column, cells.size());
	CHECK_INDEX(p_idx, cells[p_column].buttons.size());
	cells[p_column].buttons.remove(p_idx);
	_rows_changed();
	_changed_notify(p_column);
}

// Siblings are linked forward only, so this scans the parent's children from the first one and
// costs time in proportion to their number. An item without a parent, such as the root, gives
// null.
TreeItem *TreeItem::get_prev() const {
	if (!parent || parent->first_child == this) {
		return nullptr;
	}
	TreeItem *prev = parent->first_child;
	while (prev && prev->next != this) {
		prev = prev->next;
	}
	return prev;
}

// Enters an open item's children first, otherwise climbs until some ancestor, or the item itself,
// has a next sibling. Null means that this is the last shown item.
TreeItem *TreeItem::get_next_visible() const {
	if (first_child && !collapsed) {
		return first_child;
	}
	for (const TreeItem *it = this; it; it = it->parent) {
		if (it->next) {
			return it->next;
		}
	}
	return nullptr;
}

TreeItem *TreeItem::get_prev_visible() const {
	TreeItem *prev = get_prev();
	if (!prev) {
		// A first child is preceded by its parent, except when that parent is the hidden root: it
		// takes no row, so the cursor must not land on it.
		if (!parent || (tree && parent == tree->root && tree->hide_root)) {
			return nullptr;
		}
		return parent;
	}
	// The row just above is the deepest last descendant of the previous sibling, found by
	// following last children down until a collapsed item or a leaf.
	while (prev->first_child && !prev->collapsed) {
		prev = prev->last_child;
	}
	return prev;
}

// Folds or unfolds the item and, if the cursor is on it or below it, moves the cursor to it. The
// tree is blocked while signals go out, so a handler that frees this item just queues its deletion
// and the members used here stay valid.
void TreeItem::set_collapsed(bool p_collapsed) {
	_rows_changed();
	if (collapsed == p_collapsed || !tree) {
		collapsed = p_collapsed;
		return;
	}
	collapsed = p_collapsed;
	Tree *t = tree;
	const uint32_t tree_id = t->get_instance_ID();
	t->_block();
	TreeItem *ci = t->selected_item;
	if (ci) {
		// Climbs from the cursor towards the root. It ends on this item when the cursor is this
		// item or a descendant, and on null otherwise.
		while (ci && ci != this) {
			ci = ci->parent;
		}
		if (ci) {
			// The cursor was inside: it comes here.
			if (t->select_mode == Tree::SELECT_MULTI) {
				// In multiple mode only the cursor moves and the selected cells stay as they are.
				// The other modes tie cursor and selection together and go through select().
				t->selected_item = this;
				t->emit_signal("cell_selected");
			} else {
				select(t->selected_col);
			}
			if (!Tree::_still_alive(tree_id)) {
				return;
			}
			t->update();
		}
	}
	t->update();
	t->emit_signal("item_collapsed", this);
	// Also covers the case that the item_collapsed handler freed the tree: _unblock() looks the ID
	// up before it touches the pointer.
	Tree::_unblock(t, tree_id);
}

void TreeItem::move_to_top() {
	if (!parent || parent->first_child == this) {
		return;
	}
	_rows_changed();
	// Not null here, because the first child has already returned above.
	TreeItem *prev = get_prev();
	prev->next = next;
	// When the last child moves away, its predecessor becomes the last one; without this,
	// last_child would point at the new first item and later appends would go to the wrong place.
	if (parent->last_child == this) {
		parent->last_child = prev;
	}
	next = parent->first_child;
	parent->first_child = this;
}

void TreeItem::move_to_bottom() {
	// Having no next sibling already means being last. Past this test the list has at least two
	// entries, so last_child below is another item.
	if (!parent || !next) {
		return;
	}
	_rows_changed();
	TreeItem *prev = get_prev();
	if (prev) {
		prev->next = next;
	} else {
		parent->first_child = next;
	}
	parent->last_child->next = this;
	parent->last_child = this;
	next = nullptr;
}

// Takes the child out of the list, repairs first_child and last_child, and clears the child's own
// links. Nothing is deleted, and false means that p_child is not a direct child.
bool TreeItem::_unlink_child(TreeItem *p_child) {
	TreeItem *prev = nullptr;
	for (TreeItem *c = first_child; c; prev = c, c = c->next) {
		if (c != p_child) {
			continue;
		}
		_rows_changed();
		if (prev) {
			prev->next = c->next;
		} else {
			first_child = c->next;
		}
		if (last_child == c) {
			last_child = prev;
		}
		c->parent = nullptr;
		c->next = nullptr;
		return true;
	}
	return false;
}

// Unlinks without deleting, so the item and everything below it live on. They still point at the
// tree, hence the ID noted in `detached`: the tree's destructor uses it to clear those pointers.
void TreeItem::remove_child(TreeItem *p_item) {
	CHECK_NULL(p_item);
	if (!_unlink_child(p_item)) {
		FAIL_NOW();
	}
	if (p_item->tree) {
		p_item->tree->detached.push_back(p_item->get_instance_ID());
	}
}

// Deletes every descendant, leaves first, each unlinked before it goes: no
// recursion however deep, and nothing allocated. The order is the tree order
// backwards (the last item shown goes first): each list of children is
// reversed as the walk enters it, so that its first entry is always the next
// to go, and an item goes once its (reversed) list is empty.
void TreeItem::_free_children() {
	if (first_child) {
		_rows_changed();
	}
	// The list is held by `it` alone from here on. With first_child and last_child already null,
	// this item shows no children while they are being deleted.
	TreeItem *it = _reverse_children(this);
	first_child = nullptr;
	last_child = nullptr;
	while (it) {
		while (it->first_child) {
			it = _reverse_children(it);
		}
		TreeItem *parent_of = it->parent;
		TreeItem *after = it->next;
		// Direct children of this item just move on to the next entry, and null ends the loop.
		// Deeper down the parent's list is shortened first, and when it runs empty the parent
		// itself is next. For a child with two leaves the order is leaf, leaf, child.
		if (parent_of != this) {
			parent_of->first_child = after;
			if (!after) {
				parent_of->last_child = nullptr;
				after = parent_of;
			}
		}
		// With its parent link cleared, the destructor of the item does not search the parent's
		// list to unlink itself.
		it->parent = nullptr;
		it->next = nullptr;
		memdelete(it);
		it = after;
	}
}

// Reverses p_item's list of children in place; the new first one.
TreeItem *TreeItem::_reverse_children(TreeItem *p_item) {
	TreeItem *reversed = nullptr;
	for (TreeItem *c = p_item->first_child; c;) {
		TreeItem *following = c->next;
		c->next = reversed;
		reversed = c;
		c = following;
	}
	// The old first child ends up last. This has to be read before first_child is overwritten on
	// the next line.
	p_item->last_child = p_item->first_child;
	p_item->first_child = reversed;
	return reversed;
}

void TreeItem::clear_children() {
	// A handler of the tree may not pull items from under its walk.
	CHECK_COND(tree && tree->blocked > 0);
	_free_children();
}

// What this does depends on the tree's mode. In multiple mode it sets the cell's flag and sends no
// signal; in the others it runs the selection walk, which clears the other cells and does send
// signals.
void TreeItem::select(int p_column) {
	CHECK_INDEX(p_column, cells.size());
	_cell_selected(p_column);
}

void TreeItem::deselect(int p_column) {
	CHECK_INDEX(p_column, cells.size());
	_cell_deselected(p_column);
}

// A cell that was selected and then made unselectable keeps its flag but reads as not selected
// here.
bool TreeItem::is_selected(int p_column) const {
	CHECK_INDEX_V(p_column, cells.size(), false);
	return cells[p_column].selectable && cells[p_column].selected;
}

// Moves the cursor without a signal and without touching the selection. In the other modes the
// cursor follows the selection, so the call does nothing.
void TreeItem::set_as_cursor(int p_column) {
	CHECK_INDEX(p_column, cells.size());
	if (!tree || tree->select_mode != Tree::SELECT_MULTI) {
		return;
	}
	tree->selected_item = this;
	tree->selected_col = p_column;
	tree->update();
}

void TreeItem::_notification(int p_what) {
	// Freed by a handler while the tree walks or emits: deleted once it is done.
	if (p_what == NOTIFICATION_PREDELETE && tree && tree->blocked > 0) {
		cancel_delete();
		const uint32_t id = get_instance_ID();
		// A handler may free the same item twice; the search keeps its ID in the list once.
		if (tree->pending_deletes.find(id) < 0) {
			tree->pending_deletes.push_back(id);
		}
	}
}

TreeItem::TreeItem(Tree *p_tree)
    : tree(p_tree) {}

// The order matters: the descendants go first, while the tree pointer is still set so that each
// can make the tree forget it, then the item leaves its parent's list, and last the tree drops its
// own pointers to it.
TreeItem::~TreeItem() {
	_free_children();
	if (parent) {
		parent->_unlink_child(this);
	}
	if (tree) {
		tree->_forget_item(this);
	}
}

// ===========================================================================
// [SECTION] Tree: items, columns and re-entrancy
// ===========================================================================

// Lowers `blocked`; at 0 the items freed meanwhile go. False when the tree
// itself is gone, in which case the caller returns at once.
bool Tree::_unblock(Tree *p_tree, uint32_t p_id) {
	if (!_still_alive(p_id)) {
		return false;
	}
	p_tree->blocked--;
	// Takes one ID at a time and tests again, because a deletion can run code that blocks the tree
	// or queues more items. An item that already went together with its parent is not found by its
	// ID and is passed over.
	while (p_tree->blocked == 0 && p_tree->pending_deletes.size()) {
		Vector<uint32_t> &pending = p_tree->pending_deletes;
		const uint32_t id = pending[pending.size() - 1];
		pending.remove(pending.size() - 1);
		Object *o = ObjectDB::get_instance(id);
		if (o) {
			memdelete(o);
		}
	}
	return true;
}

// An item is going: nothing of the tree may point at it any more.
void Tree::_forget_item(TreeItem *p_item) {
	// The kept rows hold plain item pointers, so they have to be rebuilt before anyone reads them
	// again.
	_rows_changed();
	if (p_item == root) {
		root = nullptr;
	}
	// Ending the pending press as well keeps the next mouse release from opening an editor for an
	// item that no longer exists.
	if (p_item == popup_edited_item) {
		popup_edited_item = nullptr;
		pressing_for_editor = false;
	}
	if (p_item == selected_item) {
		selected_item = nullptr;
	}
	if (p_item == edited_item) {
		edited_item = nullptr;
		pressing_for_editor = false;
	}
	// Without this, the mouse release would send button_pressed with a deleted item.
	if (p_item == cache.click_item) {
		cache.click_item = nullptr;
		cache.click_type = CLICK_NONE;
		cache.click_index = -1;
		cache.click_id = -1;
		cache.click_column = 0;
	}
}

TreeItem *Tree::create_item(TreeItem *p_parent) {
	// While the tree walks its items or emits signals, the links must not change under the walk,
	// so creation is refused with an error and a null result.
	if (blocked > 0) {
		PRINT_ERROR("Condition ' blocked>0 ' is true. returned: __null");
		return nullptr;
	}
	// An item of another tree (or one left without a tree) cannot take children here.
	CHECK_COND_V(p_parent && p_parent->tree != this, nullptr);
	TreeItem *ti = memnew(TreeItem(this));
	ti->cells.resize(columns.size());
	_rows_changed();
	if (p_parent) {
		// last_child makes appending independent of the number of siblings.
		if (p_parent->last_child) {
			p_parent->last_child->next = ti;
		} else {
			p_parent->first_child = ti;
		}
		p_parent->last_child = ti;
		ti->parent = p_parent;
	} else {
		// Called without a parent while a root exists, the new item becomes the root and the old
		// root its only child. Each existing item therefore moves one level down.
		if (root) {
			ti->first_child = root;
			ti->last_child = root;
			root->parent = ti;
		}
		root = ti;
	}
	return ti;
}

// Deleting the root deletes everything linked below it. Items taken out earlier with
// remove_child() are not reached and stay alive.
void Tree::clear() {
	if (blocked > 0) {
		PRINT_ERROR("Condition ' blocked>0 ' is true.");
		return;
	}
	if (root) {
		memdelete(root);
		root = nullptr;
	}
	_rows_changed();
	selected_item = nullptr;
	edited_item = nullptr;
	popup_edited_item = nullptr;
	pressing_for_editor = false;
	update();
}

// Follows last children without regard to folding, so the result can lie inside a collapsed
// branch.
TreeItem *Tree::get_last_item() const {
	TreeItem *last = root;
	while (last && last->last_child) {
		last = last->last_child;
	}
	return last;
}

void Tree::set_columns(int p_columns) {
	if (p_columns < 1) {
		PRINT_ERROR("Condition ' p_columns<1 ' is true.");
		return;
	}
	// Walks and drawing hold references to cells. Resizing the cell arrays under them would leave
	// those references dangling, so a handler cannot change the number of columns.
	if (blocked > 0) {
		PRINT_ERROR("Condition ' blocked>0 ' is true.");
		return;
	}
	columns.resize(p_columns);
	_rows_changed();
	if (root) {
		propagate_set_columns(root);
	}
	// Keeps the cursor column in range: going from 4 columns to 2 moves a cursor in column 3 to
	// column 1.
	if (selected_col >= p_columns) {
		selected_col = p_columns - 1;
	}
	update();
}

// Folded items are resized too. Detached ones are not reached and keep their old cell count, which
// is one reason why loops over columns also test cells.size().
void Tree::propagate_set_columns(TreeItem *p_item) {
	_rows_changed();
	for (TreeItem *it = p_item; it; it = tree_walk_next(it, p_item)) {
		it->cells.resize(columns.size());
	}
}

void Tree::set_column_min_width(int p_column, int p_min_width) {
	CHECK_INDEX(p_column, columns.size());
	// Widths below 1 are ignored without an error, so a caller cannot bring the sum of expanding
	// minimum widths down to zero, which get_column_width() divides by.
	if (p_min_width < 1) {
		return;
	}
	columns[p_column].min_width = p_min_width;
	update();
}

void Tree::set_column_expand(int p_column, bool p_expand) {
	CHECK_INDEX(p_column, columns.size());
	columns[p_column].expand = p_expand;
	update();
}

void Tree::set_column_title(int p_column, const String &p_title) {
	CHECK_INDEX(p_column, columns.size());
	columns[p_column].title = p_title;
	update();
}

String Tree::get_column_title(int p_column) const {
	CHECK_INDEX_V(p_column, columns.size(), "");
	return columns[p_column].title;
}

// A fixed column has its minimum width. Expanding columns share what is left after margins, the
// vertical scroll bar and fixed columns, in proportion to their minimum widths: with 300 pixels
// left and minimums of 1 and 2 they get 100 and 200.
int Tree::get_column_width(int p_column) const {
	CHECK_INDEX_V(p_column, columns.size(), -1);
	if (!columns[p_column].expand) {
		return columns[p_column].min_width;
	}
	Ref<StyleBox> bg = cache.bg;
	int expand_area = control_float_to_int(get_size().width - (bg.is_valid() ? bg->get_margin(MARGIN_LEFT) + bg->get_margin(MARGIN_RIGHT) : 0));
	if (_v_scroll_visible()) {
		expand_area = control_float_to_int(expand_area - _v_scroll_min_size().width);
	}
	int expanding_columns = 0;
	int64_t expanding_total = 0;
	for (int i = 0; i < columns.size(); i++) {
		if (!columns[i].expand) {
			expand_area -= columns[i].min_width;
		} else {
			expanding_total += columns[i].min_width;
			expanding_columns++;
		}
	}
	// When the expanding columns do not fit, each falls back to its minimum and the content
	// becomes wider than the view, which the horizontal scroll bar then covers.
	if (expand_area < expanding_total || expanding_total <= 0) {
		return columns[p_column].min_width;
	}
	// 64 bits: a wide control times a large minimum width overflows 32.
	return int(int64_t(expand_area) * columns[p_column].min_width / expanding_total);
}

void Tree::set_hide_root(bool p_enabled) {
	hide_root = p_enabled;
	_rows_changed();
	update();
}

void Tree::set_column_titles_visible(bool p_show) {
	show_column_titles = p_show;
	update();
}

// ---------------------------------------------------------------------------
// Selection
// ---------------------------------------------------------------------------

void Tree::item_selected(int p_column, TreeItem *p_item) {
	CHECK_INDEX(p_column, p_item->cells.size());
	// In multiple mode this sets one flag and leaves the other cells, the cursor and the signals
	// alone; callers such as the space key send multi_selected themselves.
	if (select_mode == SELECT_MULTI) {
		if (!p_item->cells[p_column].selectable) {
			return;
		}
		p_item->cells[p_column].selected = true;
		_note_selected(p_item);
		select_epoch++;
	} else if (root) {
		// False means that a handler freed the tree, so not even update() may be called.
		if (!select_single_item(p_item, root, p_column)) {
			return;
		}
	}
	update();
}

void Tree::item_deselected(int p_column, TreeItem *p_item) {
	CHECK_INDEX(p_column, p_item->cells.size());
	// Only multiple mode can take a selection back; the other modes just redraw.
	if (select_mode == SELECT_MULTI) {
		p_item->cells[p_column].selected = false;
		select_epoch++;
	}
	update();
}

void Tree::item_changed(int p_column, TreeItem *p_item) {
	update();
}

bool Tree::select_single_item(TreeItem *p_selected, TreeItem *p_current, int p_col, TreeItem *p_prev, bool *r_in_range) {
	// The ID is read up front, because after the walk `this` may be gone and the member could no
	// longer be read. The short-circuit order relies on this too: _unblock() runs only for a tree
	// that is still there.
	const uint32_t id = get_instance_ID();
	_block();
	const bool alive = _select_walk(p_selected, p_col, p_prev, r_in_range) && _still_alive(id);
	// The walk starts at p_current; the tree passes its root.
	(void)p_current;
	return alive && _unblock(this, id);
}

// Lists p_item among the items that may hold a selected cell. Freed items
// and items left with no selected cell are pruned once the list has doubled.
void Tree::_note_selected(TreeItem *p_item) {
	// The flag on the item avoids a search through the list, so noting an item again costs
	// nothing.
	if (p_item->in_select_holders) {
		return;
	}
	p_item->in_select_holders = true;
	select_holders.push_back(p_item->get_instance_ID());
	// Pruning waits for 64 entries and for twice the number kept last time. If 100 survived, the
	// next pass comes at 200, so its cost is spread over the additions in between.
	if (select_holders.size() < 64 || select_holders.size() < 2 * select_holders_pruned) {
		return;
	}
	size_t kept = 0;
	for (uint32_t hid : select_holders) {
		Object *o = ObjectDB::get_instance(hid);
		TreeItem *h = o ? o->cast_to<TreeItem>() : nullptr;
		if (!h) {
			continue;
		}
		bool any = false;
		for (int i = 0; i < h->cells.size() && !any; i++) {
			any = h->cells[i].selected;
		}
		h->in_select_holders = any;
		if (any) {
			// Kept entries move to the front while the loop reads on. The write position cannot
			// pass the read position, so one list is enough.
			select_holders[kept++] = hid;
		}
	}
	select_holders.resize(kept);
	select_holders_pruned = kept;
}

// The selection walk over every item in tree order, collapsed branches and a
// hidden root included; its signals come in that order. False when a handler
// freed the tree. The tree is looked up again after each signal, and only
// then: nothing else in the walk calls out.
bool Tree::_select_walk(TreeItem *p_selected, int p_col, TreeItem *p_prev, bool *r_in_range) {
	// Raised at each start, so that an outer selection can tell that a handler began another one
	// inside it.
	select_epoch++;
	// A range and the multiple mode report changes item by item, so they need the full walk. For
	// the other modes the list of holders is tried first, and a negative answer means it could not
	// be used.
	if (!r_in_range && select_mode != SELECT_MULTI) {
		const int fast = _select_single_from_holders(p_selected, p_col);
		if (fast >= 0) {
			return fast == 1;
		}
	}
	for (TreeItem *current = root; current; current = tree_walk_next(current, nullptr)) {
		if (!_select_walk_item(current, p_selected, p_col, p_prev, r_in_range)) {
			return false;
		}
	}
	return true;
}

// A single selection (no range, not the multiple mode) without the walk.
// There every item but the selected one only has its selectable cells
// cleared, with no signal, so only the listed holders need it: those before
// the selected item in tree order first, then the selected item takes the
// walk's own step with its signals, then the holders after it. When a
// handler changed anything the walk reads, the walk goes on from the
// selected item over the live links instead, as it would have. A holder is
// placed by its row, or when folded away by its nearest shown ancestor's (a
// folded subtree lies between its shown root and the next row); one not
// under the root is never met by the walk. Returns -1 when the selected
// item is not shown (the caller walks), 0 when a handler freed the tree,
// 1 when done.
int Tree::_select_single_from_holders(TreeItem *p_selected, int p_col) {
	const std::vector<Row> &rows = _rows();
	const int ps = p_selected->row_index;
	// row_index can be left over from an earlier build of the rows, so the row has to point back
	// at the item before the index is believed.
	if (p_selected->tree != this || ps < 0 || ps >= int(rows.size()) || rows[ps].item != p_selected) {
		return -1;
	}
	const int ncols = columns.size();
	// The walk's step for an item other than the selected one. An item left
	// with no selected cell (a cell that is not selectable keeps its flag)
	// leaves the list.
	auto clear = [ncols](TreeItem *p_item) {
		bool any = false;
		for (int i = 0; i < p_item->cells.size(); i++) {
			TreeItem::Cell &c = p_item->cells[i];
			if (i < ncols && c.selectable) {
				c.selected = false;
			}
			any = any || c.selected;
		}
		if (!any) {
			p_item->in_select_holders = false;
		}
	};
	std::vector<TreeItem *> after;
	for (uint32_t hid : select_holders) {
		Object *o = ObjectDB::get_instance(hid);
		TreeItem *h = o ? o->cast_to<TreeItem>() : nullptr;
		// Entries whose flag is already off were dropped earlier and are removed from the list at
		// the end.
		if (!h || h == p_selected || !h->in_select_holders) {
			continue;
		}
		const TreeItem *shown = h;
		while (shown && !(shown->row_index >= 0 && shown->row_index < int(rows.size()) && rows[shown->row_index].item == shown)) {
			shown = shown->parent;
		}
		if (!shown) {
			// Rows before the selected one are handled now, the rest after its signals, so
			// handlers see the state the walk would show. With row 5 selected, a holder on row 2
			// is cleared here, while one folded away below row 5 is placed at 5 itself and waits.
			h->in_select_holders = false; // detached: the walk never meets it
		} else if (shown->row_index < ps) {
			clear(h);
		} else {
			after.push_back(h);
		}
	}
	// Read after _select_walk() has raised it, so a difference further down can only come from a
	// handler.
	const uint64_t epoch = select_epoch;
	if (!_select_walk_item(p_selected, p_selected, p_col, nullptr, nullptr)) {
		return 0;
	}
	if (select_epoch != epoch) {
		// A handler changed what the walk reads: the rest is walked.
		for (TreeItem *current = tree_walk_next(p_selected, nullptr); current; current = tree_walk_next(current, nullptr)) {
			if (!_select_walk_item(current, p_selected, p_col, nullptr, nullptr)) {
				return 0;
			}
		}
	} else {
		for (TreeItem *h : after) {
			clear(h);
		}
	}
	// Entries whose item went, or holds nothing any more, leave the list.
	size_t kept = 0;
	for (uint32_t hid : select_holders) {
		Object *o = ObjectDB::get_instance(hid);
		TreeItem *h = o ? o->cast_to<TreeItem>() : nullptr;
		if (h && h->in_select_holders) {
			select_holders[kept++] = hid;
		}
	}
	select_holders.resize(kept);
	// An item cleared above and selected again by a handler was listed a second time. Sorting and
	// removing equal neighbours leaves each ID once.
	std::sort(select_holders.begin(), select_holders.end());
	select_holders.erase(std::unique(select_holders.begin(), select_holders.end()), select_holders.end());
	return 1;
}

// One item's step of the selection walk. False when a handler freed the tree.
bool Tree::_select_walk_item(TreeItem *current, TreeItem *p_selected, int p_col, TreeItem *p_prev, bool *r_in_range) {
	// Needed after each signal: a handler may free the tree, and then no member may be read, the
	// column count included.
	const uint32_t id = get_instance_ID();
	bool emitted = false;
	bool switched_on = false;
	// The range opens at whichever end the walk meets first, so it does not matter whether the
	// user went up or down. switched_on keeps the same item from closing it again below. With ends
	// on rows 3 and 7, rows 3 to 7 are covered.
	if (r_in_range && !*r_in_range && (current == p_selected || current == p_prev)) {
		*r_in_range = true;
		switched_on = true;
	}
	for (int i = 0; i < columns.size() && i < current->cells.size(); i++) {
		TreeItem::Cell &c = current->cells[i];
		if (!c.selectable) {
			continue;
		}
		// Row mode selects each selectable cell of the item and clears those of the others. The
		// cursor column is 0 whichever column was asked for.
		if (select_mode == SELECT_ROW) {
			if (current == p_selected) {
				if (!c.selected) {
					c.selected = true;
					_note_selected(current);
					selected_item = p_selected;
					selected_col = 0;
					emit_signal("item_selected");
					if (!_still_alive(id)) {
						return false;
					}
				}
			} else {
				c.selected = false;
			}
		} else if (!r_in_range && current == p_selected && i == p_col) {
			// The cursor moves before the signal goes out, so a handler that asks the tree for its
			// selected item and column gets the new ones.
			if (!c.selected) {
				c.selected = true;
				_note_selected(current);
				selected_item = p_selected;
				selected_col = i;
				emit_signal("cell_selected");
				if (!_still_alive(id)) {
					return false;
				}
				if (select_mode == SELECT_MULTI) {
					emit_signal("multi_selected", current, i, true);
					emitted = true;
				}
			} else if (select_mode == SELECT_MULTI && (selected_item != p_selected || selected_col != i)) {
				selected_item = p_selected;
				selected_col = i;
				emit_signal("cell_selected");
				emitted = true;
			}
		} else if (r_in_range) {
			// With a range, cells outside it keep their state instead of being cleared, so the
			// range adds to the selection. Cells inside that are already selected are not reported
			// again.
			if (*r_in_range && !c.selected) {
				c.selected = true;
				_note_selected(current);
				emit_signal("multi_selected", current, i, true);
				emitted = true;
			}
		} else {
			// The handler runs while the flag is still set; it is cleared just after, once the
			// tree is known to be alive.
			if (select_mode == SELECT_MULTI && c.selected) {
				emit_signal("multi_selected", current, i, false);
				if (!_still_alive(id)) {
					return false;
				}
			}
			c.selected = false;
		}
		if (emitted) {
			if (!_still_alive(id)) {
				return false;
			}
			emitted = false;
		}
	}
	// The closing end is tested after its cells were handled, so that item belongs to the range as
	// well.
	if (!switched_on && r_in_range && *r_in_range && (current == p_selected || current == p_prev)) {
		*r_in_range = false;
	}
	return true;
}

TreeItem *Tree::get_next_selected(TreeItem *p_item) {
	if (!root) {
		return nullptr;
	}
	// Starts behind p_item, so passing each result back in lists the selected items one after
	// another; null starts at the root, which is tested as well. Folded items are included.
	TreeItem *it = p_item ? tree_walk_next(p_item, nullptr) : root;
	for (; it; it = tree_walk_next(it, nullptr)) {
		for (int i = 0; i < it->cells.size(); i++) {
			if (it->cells[i].selected) {
				return it;
			}
		}
	}
	return nullptr;
}

void Tree::item_edited(int p_column, TreeItem *p_item) {
	// Stored before the signal, since item_edited carries no arguments and a handler has to ask
	// the tree which item and column it was.
	edited_item = p_item;
	edited_col = p_column;
	emit_signal("item_edited");
}

// ---------------------------------------------------------------------------
// Search
// ---------------------------------------------------------------------------

TreeItem *Tree::search_item_text(const String &p_find, int *r_col, bool p_selectable) {
	if (!root) {
		return nullptr;
	}
	return _search_item_text(root, p_find, r_col, p_selectable);
}

// Finds the first shown item, p_at included, with a cell whose text begins with p_find in any
// letter case. It does not wrap around at the end, and an empty search text finds nothing.
TreeItem *Tree::_search_item_text(TreeItem *p_at, const String &p_find, int *r_col, bool p_selectable, bool p_backwards) {
	if (p_find.empty()) {
		return nullptr;
	}
	const String find = p_find.to_lower();
	for (TreeItem *it = p_at; it; it = p_backwards ? it->get_prev_visible() : it->get_next_visible()) {
		for (int i = 0; i < columns.size() && i < it->cells.size(); i++) {
			if (it->cells[i].text.to_lower().begins_with(find) && (!p_selectable || it->cells[i].selectable)) {
				if (r_col) {
					*r_col = i;
				}
				return it;
			}
		}
	}
	return nullptr;
}

// Collects typed characters into one search text. With the default of 2000 ms, an "a" followed by
// a "b" one second later searches for "ab"; after a longer pause the search starts over with "b".
void Tree::_do_incr_search(const String &p_add) {
	const uint64_t now = OS::get_singleton()->get_ticks_usec() / 1000;
	const uint64_t interval = uint64_t(int64_t(GLOBAL_DEF("gui/incr_search_max_interval_msec", 2000)));
	if (now - last_keypress > interval) {
		incr_search = p_add;
	} else {
		incr_search += p_add;
	}
	last_keypress = now;
	if (!root) {
		return;
	}
	int col = 0;
	// Searches from the root each time, so a longer text can also lead back to an earlier item.
	TreeItem *item = _search_item_text(root, incr_search, &col, true);
	if (!item) {
		return;
	}
	const uint32_t id = get_instance_ID();
	item->select(col);
	// select() sends signals, and a handler may have freed the tree or taken it out of the scene.
	if (_still_alive(id) && is_inside_tree()) {
		ensure_cursor_is_visible();
	}
}

// ---------------------------------------------------------------------------
// Layout
// ---------------------------------------------------------------------------

int Tree::compute_item_height(TreeItem *p_item) const {
	// A hidden root has no height of its own, but the rows built in _rows() still add the
	// separation to it; see _first_drawn_row() for how that is taken off again.
	if (p_item == root && hide_root) {
		return 0;
	}
	int height = cache.font.is_valid() ? control_float_to_int(cache.font->get_height()) : 0;
	for (int i = 0; i < columns.size() && i < p_item->cells.size(); i++) {
		const TreeItem::Cell &c = p_item->cells[i];
		for (int j = 0; j < c.buttons.size(); j++) {
			height = MAX(height, control_float_to_int(c.buttons[j].texture->get_size().height));
		}
		switch (c.mode) {
			case TreeItem::CELL_MODE_CHECK:
				if (cache.checked.is_valid()) {
					height = MAX(height, cache.checked->get_height());
				}
				[[fallthrough]];
			case TreeItem::CELL_MODE_STRING:
			case TreeItem::CELL_MODE_ICON:
			case TreeItem::CELL_MODE_CUSTOM: {
				if (c.icon.is_valid()) {
					Point2i s = tree_i(c.get_icon_size());
					// The height shrinks along with a limited width: a 64x32 icon with a maximum
					// width of 16 counts as 8 high. The 64-bit product cannot overflow for 32-bit
					// factors.
					if (c.icon_max_width > 0 && s.x > c.icon_max_width) {
						s.y = int(int64_t(s.y) * c.icon_max_width / s.x);
					}
					height = MAX(height, s.y);
				}
			} break;
			default:
				break;
		}
	}
	return height + cache.vseparation;
}

// Whether p_item's height reads the size of a texture (an icon or a button
// in a shown column).
static bool tree_row_reads_textures(const TreeItem *p_item, int p_columns) {
	for (int i = 0; i < p_columns && i < p_item->get_cell_count(); i++) {
		if (p_item->get_button_count(i) > 0 || p_item->get_icon(i).is_valid()) {
			return true;
		}
	}
	return false;
}

// Returns the shown items in order with top, height and depth, and rebuilds the list when it is
// out of date. Drawing, offsets and selection share it. Changes to items and links mark it stale;
// what can change without such a call is compared here on each use.
const std::vector<Tree::Row> &Tree::_rows() const {
	RowCache &rc = row_cache;
	const int font_height = cache.font.is_valid() ? control_float_to_int(cache.font->get_height()) : 0;
	const int check_height = cache.checked.is_valid() ? cache.checked->get_height() : 0;
	if (rc.font_height != font_height || rc.check_height != check_height || rc.vseparation != cache.vseparation || rc.hide_root != hide_root) {
		rc.stale = true;
	}
	// A texture can change its size without the tree being told, so the sizes noted at the last
	// build are compared. The loop ends at the first difference.
	for (size_t i = 0; !rc.stale && i < rc.textures.size(); i++) {
		rc.stale = rc.textures[i].first->get_size() != rc.textures[i].second;
	}
	if (!rc.stale) {
		return rc.rows;
	}
	rc.rows.clear();
	rc.textured.clear();
	rc.total = 0;
	rc.ordered = true;
	int depth = 0;
	for (TreeItem *it = root; it; it = tree_walk_next_shown(it, depth)) {
		// The separation is added here on top of the one already inside compute_item_height().
		// Other code that steps from row to row adds it in the same way, and the sums have to
		// agree.
		const int pitch = compute_item_height(it) + cache.vseparation;
		it->row_index = int(rc.rows.size());
		if (tree_row_reads_textures(it, columns.size())) {
			rc.textured.push_back(it->row_index);
		}
		rc.rows.push_back(Row{ it, rc.total, pitch, depth });
		rc.total += pitch;
		// Theme constants can make a row's pitch negative. The tops then no longer grow from row
		// to row, and the bisection in _first_drawn_row() may not be used.
		rc.ordered = rc.ordered && pitch >= 0;
	}
	rc.font_height = font_height;
	rc.check_height = check_height;
	rc.vseparation = cache.vseparation;
	rc.hide_root = hide_root;
	rc.stale = false;
	// The distinct textures of the textured rows (icons and buttons of the
	// shown columns), usually a handful however many rows there are.
	rc.textures.clear();
	auto note = [&rc](const Ref<Texture> &p_texture) {
		if (p_texture.is_null()) {
			return;
		}
		for (const std::pair<Ref<Texture>, Size2> &t : rc.textures) {
			if (t.first == p_texture) {
				return;
			}
		}
		rc.textures.emplace_back(p_texture, p_texture->get_size());
	};
	for (int index : rc.textured) {
		TreeItem *it = rc.rows[index].item;
		for (int i = 0; i < columns.size() && i < it->cells.size(); i++) {
			const TreeItem::Cell &c = it->cells[i];
			note(c.icon);
			for (int j = 0; j < c.buttons.size(); j++) {
				note(c.buttons[j].texture);
			}
		}
	}
	return rc.rows;
}

// The draw walks rows from the root and skips each one above the view (a
// hidden root takes no room), stops at the first one below it. With no
// negative pitch both tests only turn true further down, so the first row
// that passes either is found by bisection; the tests are the draw's own
// expressions, in its types.
int Tree::_first_drawn_row(const std::vector<Row> &p_rows, float p_scroll, float p_height, int &r_y) const {
	// The kept tops include the pitch of a hidden root, while drawing gives it no room. With a
	// separation of 4 the first child has a top of 4 but is drawn at 0, so that pitch is taken off
	// every row after the root.
	const int skip = hide_root && !p_rows.empty() ? p_rows[0].pitch : 0;
	auto y_of = [&](size_t i) { return i == 0 ? 0 : p_rows[i].top - skip; };
	auto stops = [&](size_t i) {
		const int y = y_of(i);
		const bool hidden = i == 0 && hide_root;
		return y - p_scroll > p_height || (!hidden && y + p_rows[i].pitch - p_scroll > 0);
	};
	size_t lo = 0, hi = p_rows.size();
	if (row_cache.ordered) {
		while (lo < hi) {
			const size_t mid = lo + (hi - lo) / 2;
			if (stops(mid)) {
				hi = mid;
			} else {
				lo = mid + 1;
			}
		}
	} else {
		while (lo < hi && !stops(lo)) {
			lo++;
		}
	}
	// A result equal to the number of rows means that nothing is to be drawn; the position is 0
	// then.
	r_y = lo < p_rows.size() ? y_of(lo) : 0;
	return int(lo);
}

int Tree::get_item_height(TreeItem *p_item) const {
	// For the root the sum is already kept with the rows. Other subtrees are added up by walking
	// them, and a null item gives 0.
	if (p_item && p_item == root) {
		_rows();
		return row_cache.total;
	}
	int height = 0;
	int depth = 0;
	for (TreeItem *it = p_item; it; it = tree_walk_next_shown(it, depth)) {
		// Depth counts from p_item, so a child is at 1. Back at 0 or below the walk has left the
		// subtree.
		if (depth <= 0 && it != p_item) {
			break;
		}
		height += compute_item_height(it) + cache.vseparation;
	}
	return height;
}

Size2 Tree::get_internal_min_size() const {
	// Size of the whole content: left and top margin, the height of the shown rows, and the sum of
	// the minimum column widths. update_scrollbars() compares it with the control to decide which
	// bars are needed.
	Size2 size;
	if (cache.bg.is_valid()) {
		size = Size2(control_float_to_int(cache.bg->get_margin(MARGIN_LEFT)), control_float_to_int(cache.bg->get_margin(MARGIN_TOP)));
	}
	if (root) {
		size.height += get_item_height(root);
	}
	for (int i = 0; i < columns.size(); i++) {
		size.width += columns[i].min_width;
	}
	return size;
}

// Top of the item in content coordinates, title row included and scrolling not yet taken off.
int Tree::get_item_offset(TreeItem *p_item) const {
	if (!p_item || !root) {
		return -1;
	}
	const std::vector<Row> &rows = _rows();
	const int i = p_item->row_index;
	if (i < 0 || i >= int(rows.size()) || rows[i].item != p_item) {
		return -1; // not shown: under a collapsed item, detached or another tree's
	}
	return _get_title_button_height() + rows[i].top;
}

void Tree::ensure_cursor_is_visible() {
	if (!is_inside_tree() || !selected_item) {
		return;
	}
	const int ofs = get_item_offset(selected_item);
	if (ofs == -1) {
		return;
	}
	const int h = compute_item_height(selected_item) + cache.vseparation;
	const int screen = control_float_to_int(get_size().height - _h_scroll_min_size().height);
	const double v = _v_scroll_val();
	// An item below the view is brought to its bottom edge, one above it to the top. With an
	// offset of 500, a height of 20, a view of 200 and a scroll position of 100, 520 lies past 300
	// and the new position is 320.
	if (ofs + h > v + screen) {
		_set_v_scroll_val(ofs + h - screen);
	} else if (ofs < v) {
		_set_v_scroll_val(ofs);
	}
}

// The rectangle is in content coordinates, without scrolling. Column -1 means the full width of
// the control. For an item that is not shown, the y position is the -1 of get_item_offset().
Rect2 Tree::get_item_rect(TreeItem *p_item, int p_column) const {
	CHECK_NULL_V(p_item, Rect2());
	if (p_item->tree != this) {
		PRINT_ERROR("Condition ' p_item->tree!=this ' is true. returned: Rect2()");
		return Rect2();
	}
	const int ofs = get_item_offset(p_item);
	const int height = compute_item_height(p_item);
	if (p_column == -1) {
		return Rect2(0, ofs, get_size().width, height);
	}
	CHECK_INDEX_V(p_column, columns.size(), Rect2());
	int x = 0;
	for (int i = 0; i < p_column; i++) {
		x += get_column_width(i);
	}
	return Rect2(x, ofs, get_column_width(p_column), height);
}

// Expects a position with scrolling added and the title row taken off. r_height returns the
// heights of the rows passed over, and r_column is written only when a cell is hit.
TreeItem *Tree::_find_item_at_pos(TreeItem *p_item, const Point2 &p_pos, int &r_column, int &r_height) const {
	// Rows in shown order, each taking its height off the position.
	Point2 pos = p_pos;
	r_height = 0;
	int depth = 0;
	for (TreeItem *it = p_item; it; it = tree_walk_next_shown(it, depth)) {
		if (it != p_item && depth <= 0) {
			break;
		}
		if (it == root && hide_root) {
			continue;
		}
		const int h = compute_item_height(it) + cache.vseparation;
		if (pos.y < h) {
			pos.x = p_pos.x;
			for (int i = 0; i < columns.size(); i++) {
				const int w = get_column_width(i);
				if (pos.x < w) {
					r_column = i;
					return it;
				}
				pos.x -= w;
			}
			// Right row, but to the right of the last column: there is no item to report.
			return nullptr;
		}
		pos.y -= h;
		r_height += h;
	}
	return nullptr;
}

// Places both bars, shows those the content needs, and copies their positions into cache.offset,
// which the drawing and the mouse code read. A hidden bar gives an offset of 0, so an old scroll
// position cannot shift content that fits.
void Tree::update_scrollbars() {
	const Size2 size = get_size();
	const Size2 hmin = _h_scroll_min_size();
	const Size2 vmin = _v_scroll_min_size();
	const int tbh = _get_title_button_height();
	const float top = cache.bg.is_valid() ? cache.bg->get_margin(MARGIN_TOP) : 0;
	const float bottom = cache.bg.is_valid() ? cache.bg->get_margin(MARGIN_BOTTOM) : 0;
	const Size2 min = get_internal_min_size() + (cache.bg.is_valid() ? cache.bg->get_minimum_size() : Size2());
	// The vertical bar stands at the right edge and the horizontal one at the bottom, ending where
	// the vertical one begins so that they do not overlap in the corner.
	_layout_scrollbars(Rect2(size.width - vmin.width, top, vmin.width, size.height - top - bottom - top), Rect2(0, size.height - hmin.height, size.width - vmin.width, hmin.height));
	if (min.height < size.height - hmin.height) {
		_show_scrollbar(true, false, 0, 0);
		cache.offset.y = 0;
	} else {
		_show_scrollbar(true, true, min.height, size.height - hmin.height - tbh);
		cache.offset.y = _v_scroll_val();
	}
	if (min.width < size.width - vmin.width) {
		_show_scrollbar(false, false, 0, 0);
		cache.offset.x = 0;
	} else {
		_show_scrollbar(false, true, min.width, size.width - vmin.width);
		cache.offset.x = _h_scroll_val();
	}
}

Point2 Tree::get_scroll() const {
	return Point2(_h_scroll_visible() ? _h_scroll_val() : 0, _v_scroll_visible() ? _v_scroll_val() : 0);
}

// The content scrolls, so the tree does not ask its parent for room according to the number of
// items or columns.
Size2 Tree::get_minimum_size() const {
	return Size2(1, 1);
}

// ===========================================================================
// [SECTION] Tree: scroll bars, theme cache and drawing
// ===========================================================================

bool Tree::_v_scroll_visible() const {
	// The constructor makes the bars after the popup and both editors have been added. The null
	// tests here and in the functions below cover calls that come before that.
	return v_scroll && v_scroll->is_visible();
}

bool Tree::_h_scroll_visible() const {
	return h_scroll && h_scroll->is_visible();
}

double Tree::_v_scroll_val() const {
	return v_scroll ? v_scroll->get_val() : 0;
}

double Tree::_h_scroll_val() const {
	return h_scroll ? h_scroll->get_val() : 0;
}

void Tree::_set_v_scroll_val(double p_val) {
	if (v_scroll) {
		v_scroll->set_val(p_val);
	}
}

Size2 Tree::_v_scroll_min_size() const {
	return v_scroll ? v_scroll->get_combined_minimum_size() : Size2();
}

Size2 Tree::_h_scroll_min_size() const {
	return h_scroll ? h_scroll->get_combined_minimum_size() : Size2();
}

void Tree::_layout_scrollbars(const Rect2 &p_v_rect, const Rect2 &p_h_rect) {
	v_scroll->set_begin(p_v_rect.pos);
	v_scroll->set_end(p_v_rect.pos + p_v_rect.size);
	h_scroll->set_begin(p_h_rect.pos);
	h_scroll->set_end(p_h_rect.pos + p_h_rect.size);
}

void Tree::_show_scrollbar(bool p_vertical, bool p_show, double p_max, double p_page) {
	ScrollBar *bar = p_vertical ? (ScrollBar *)v_scroll : (ScrollBar *)h_scroll;
	if (!p_show) {
		bar->hide();
		return;
	}
	bar->show();
	bar->set_max(p_max);
	bar->set_page(p_page);
}

// Copies the theme items into the cache, so that layout, drawing and input work from the same set.
// Runs on entering the scene, on a theme change and before each draw; input fills it when no font
// has been read yet.
void Tree::update_cache() {
	cache.font = get_font(tree_names.font.get());
	cache.title_button_font = get_font(tree_names.title_button_font.get());
	cache.bg = get_stylebox(tree_names.bg.get());
	cache.selected = get_stylebox(tree_names.selected.get());
	cache.selected_focus = get_stylebox(tree_names.selected_focus.get());
	cache.cursor = get_stylebox(tree_names.cursor.get());
	cache.cursor_unfocused = get_stylebox(tree_names.cursor_unfocused.get());
	cache.button_pressed = get_stylebox(tree_names.button_pressed.get());
	cache.title_button = get_stylebox(tree_names.title_button_normal.get());
	cache.title_button_hover = get_stylebox(tree_names.title_button_hover.get());
	cache.title_button_pressed = get_stylebox(tree_names.title_button_pressed.get());
	cache.checked = get_icon(tree_names.checked.get());
	cache.unchecked = get_icon(tree_names.unchecked.get());
	cache.arrow_collapsed = get_icon(tree_names.arrow_collapsed.get());
	cache.arrow = get_icon(tree_names.arrow.get());
	cache.select_arrow = get_icon(tree_names.select_arrow.get());
	cache.updown = get_icon(tree_names.updown.get());
	cache.title_button_color = get_color(tree_names.title_button_color.get());
	cache.font_color = get_color(tree_names.font_color.get());
	cache.font_color_selected = get_color(tree_names.font_color_selected.get());
	cache.guide_color = get_color(tree_names.guide_color.get());
	cache.hseparation = get_constant(tree_names.hseparation.get());
	cache.vseparation = get_constant(tree_names.vseparation.get());
	cache.item_margin = get_constant(tree_names.item_margin.get());
	cache.guide_width = get_constant(tree_names.guide_width.get());
	cache.button_margin = get_constant(tree_names.button_margin.get());
	if (v_scroll && cache.font.is_valid()) {
		// One scroll step is one line of text.
		v_scroll->set_custom_step(cache.font->get_height());
	}
}

// Every theme item the drawing and input use is there: a theme that lacks
// one draws and handles nothing rather than reading a null reference.
static bool tree_cache_complete(const Ref<Font> &p_font, const Ref<StyleBox> &p_bg, const Ref<Texture> &p_checked) {
	return p_font.is_valid() && p_bg.is_valid() && p_checked.is_valid();
}

int Tree::_get_title_button_height() const {
	// Hidden titles, or a theme without the font or the title style, give a height of 0, so
	// callers can subtract the result without a test of their own.
	if (!show_column_titles || cache.font.is_null() || cache.title_button.is_null()) {
		return 0;
	}
	return control_float_to_int(cache.font->get_height() + cache.title_button->get_minimum_size().height);
}

static Point2i tree_scaled_icon_size(const Size2 &p_size, int p_max_width) {
	Point2i s = tree_i(p_size);
	// Keeps the proportions: 64x48 with a maximum of 32 becomes 32x24. A maximum of 0 or less
	// means no limit, and small icons are not enlarged.
	if (p_max_width > 0 && s.x > p_max_width) {
		s.y = int(int64_t(s.y) * p_max_width / s.x);
		s.x = p_max_width;
	}
	return s;
}

void Tree::_draw_item_rect(const TreeItem::Cell &p_cell, const Rect2i &p_rect, const Color &p_color) {
	Rect2i rect = p_rect;
	RID ci = get_canvas_item();
	if (p_cell.icon.is_valid()) {
		const Point2i s = tree_scaled_icon_size(p_cell.get_icon_size(), p_cell.icon_max_width);
		p_cell.draw_icon(ci, tree_v(rect.pos) + Point2(0, Math::floor((rect.size.y - s.y) / 2.0)), tree_v(s));
		// The icon and the gap behind it are taken off the left side, and the text gets what
		// remains as its maximum width.
		rect.pos.x += s.x + cache.hseparation;
		rect.size.x -= s.x + cache.hseparation;
	}
	// Centres the line and moves down to the baseline the font draws from: top 10, height 24, font
	// height 16 and ascent 12 give 10 + 4 + 12 = 26.
	const int baseline = control_float_to_int(rect.pos.y + Math::floor((rect.size.y - cache.font->get_height()) / 2.0) + cache.font->get_ascent());
	cache.font->draw(ci, Point2(rect.pos.x, baseline), p_cell.text, p_color, rect.size.x);
}

// Works out the column widths and text colours once per draw, since get_column_width() loops over
// the columns on each call and a row needs them all.
void Tree::_fill_draw_pass() {
	draw_pass.column_widths.resize(columns.size());
	for (int i = 0; i < columns.size(); i++) {
		draw_pass.column_widths[i] = get_column_width(i);
	}
	draw_pass.font_color = get_color(tree_names.font_color.get());
	draw_pass.font_color_selected = get_color(tree_names.font_color_selected.get());
}

// One row: fold arrow, then each column's buttons, guide, selection,
// background, content and cursor. A custom draw callback may free anything:
// the caller has raised `blocked`, and the row stops when the tree is gone.
void Tree::_draw_row(const Point2i &p_pos, const Point2 &p_draw_ofs, const Size2 &p_draw_size, TreeItem *p_item, int p_htotal) {
	const uint32_t id = get_instance_ID();
	RID ci = get_canvas_item();
	const Point2i ofs_i = tree_i(cache.offset);
	const Point2i dofs_i = tree_i(p_draw_ofs);
	const bool focused = has_focus();

	if (p_item->first_child) {
		Ref<Texture> arrow = p_item->collapsed ? cache.arrow_collapsed : cache.arrow;
		if (arrow.is_valid()) {
			arrow->draw(ci, tree_v(p_pos + dofs_i + Point2i(0, (p_htotal - arrow->get_height()) / 2) - ofs_i));
		}
	}
	const int font_ascent = control_float_to_int(cache.font->get_ascent());
	int x = p_pos.x + cache.item_margin;
	for (int i = 0; i < columns.size() && i < p_item->cells.size(); i++) {
		int w = draw_pass.column_widths[i];
		if (i == 0) {
			// The indentation eats into the first column. With a column of 100, an item margin of
			// 12 and level 2, the content starts at 36 and 64 remain. When nothing remains, the
			// cell is skipped and x moves to the end of the column.
			w -= x;
			if (w <= 0) {
				x = draw_pass.column_widths[0];
				continue;
			}
		} else {
			x += cache.hseparation;
			w -= cache.hseparation;
		}
		// The reference stays good through a custom draw callback: while the tree is blocked,
		// columns cannot be resized and freed items are kept.
		TreeItem::Cell &cell = p_item->cells[i];

		int bw = 0;
		// Buttons are placed from the right edge inwards, last one first. Each narrows w and
		// widens bw by the same amount: with w at 100 and two buttons of 20 plus a margin of 2, w
		// is 56 and bw 44, so x still advances by the full 100 below.
		for (int j = cell.buttons.size() - 1; j >= 0; j--) {
			Ref<Texture> b = cell.buttons[j].texture;
			const Size2 s = b->get_size() + cache.button_pressed->get_minimum_size();
			Point2i bp = Point2i(control_float_to_int(x + w - s.width), p_pos.y) - ofs_i + dofs_i;
			if (cache.click_type == CLICK_BUTTON && cache.click_item == p_item && cache.click_column == i && cache.click_index == j) {
				cache.button_pressed->draw(ci, Rect2(tree_v(bp), s));
			}
			bp.y = control_float_to_int(bp.y + (p_htotal - s.height) * 0.5);
			bp += tree_i(cache.button_pressed->get_offset());
			b->draw(ci, tree_v(bp));
			w = control_float_to_int(w - (s.width + cache.button_margin));
			bw = control_float_to_int(bw + s.width + cache.button_margin);
		}

		Rect2i item_rect = Rect2i(Point2i(x, p_pos.y) - ofs_i + dofs_i, Point2i(w, p_htotal));
		Rect2i cell_rect = item_rect;
		// The wider rectangle takes in the gap in front of the column, so that guide lines and
		// background colours join up without a break between columns.
		if (i != 0) {
			cell_rect.pos.x -= cache.hseparation;
			cell_rect.size.x += cache.hseparation;
		}
		VisualServer::get_singleton()->canvas_item_add_line(ci, Point2(cell_rect.pos.x, cell_rect.pos.y + cell_rect.size.y), Point2(cell_rect.pos.x + cell_rect.size.x, cell_rect.pos.y + cell_rect.size.y), cache.guide_color, 1);

		Ref<StyleBox> selected_box = focused ? cache.selected_focus : cache.selected;
		// A selected row gets one box across the whole control, drawn with the first column so
		// that the contents of the columns after it land on top.
		if (i == 0 && p_item->cells[0].selected && select_mode == SELECT_ROW && selected_box.is_valid()) {
			selected_box->draw(ci, Rect2(cache.bg->get_margin(MARGIN_LEFT), item_rect.pos.y, get_size().width - cache.bg->get_minimum_size().width, item_rect.size.y));
		}
		if (cell.selected && select_mode != SELECT_ROW && selected_box.is_valid()) {
			selected_box->draw(ci, tree_r(item_rect));
		}
		if (cell.custom_bg_color_set) {
			VisualServer::get_singleton()->canvas_item_add_rect(ci, tree_r(cell_rect), cell.custom_bg_color);
		}
		const Color col = cell.custom_color_set ? cell.custom_color : (cell.selected ? draw_pass.font_color_selected : draw_pass.font_color);
		// The same centring as in _draw_item_rect(), needed here because range cells write their
		// text straight from the value.
		const Point2i text_pos(item_rect.pos.x, control_float_to_int(item_rect.pos.y + font_ascent + Math::floor((item_rect.size.y - cache.font->get_height()) / 2.0)));

		switch (cell.mode) {
			case TreeItem::CELL_MODE_STRING:
				_draw_item_rect(cell, item_rect, col);
				break;
			case TreeItem::CELL_MODE_CHECK: {
				Ref<Texture> box = cell.checked ? cache.checked : cache.unchecked;
				box->draw(ci, Point2(item_rect.pos.x, item_rect.pos.y + (item_rect.size.y - cache.checked->get_height()) / 2));
				const int cw = cache.checked->get_width() + cache.hseparation;
				Rect2i label = item_rect;
				label.pos.x += cw;
				label.size.x -= cw;
				_draw_item_rect(cell, label, col);
			} break;
			case TreeItem::CELL_MODE_RANGE: {
				// A range cell with text shows one option out of a comma-separated list:
				// "Low,Mid,High" with a value of 1 shows "Mid". Without text it shows the number,
				// with decimals taken from the step.
				if (!cell.text.empty()) {
					if (!cell.editable || cache.select_arrow.is_null()) {
						break;
					}
					const String option = cell.text.get_slicec(',', int(cell.value));
					cache.font->draw(ci, tree_v(text_pos), option, col, item_rect.size.x - cache.select_arrow->get_width());
					cache.select_arrow->draw(ci, Point2(item_rect.pos.x + item_rect.size.x - cache.select_arrow->get_width(), item_rect.pos.y + Math::floor((item_rect.size.y - cache.select_arrow->get_height()) / 2.0)));
				} else {
					const String value = String::num(cell.value, Math::decimals(cell.step));
					const int updown_w = cache.updown.is_valid() ? cache.updown->get_width() : 0;
					cache.font->draw(ci, tree_v(text_pos), value, col, item_rect.size.x - updown_w);
					if (cell.editable && cache.updown.is_valid()) {
						cache.updown->draw(ci, Point2(item_rect.pos.x + item_rect.size.x - updown_w, item_rect.pos.y + Math::floor((item_rect.size.y - cache.updown->get_height()) / 2.0)));
					}
				}
			} break;
			case TreeItem::CELL_MODE_ICON: {
				if (cell.icon.is_null()) {
					break;
				}
				const Point2i s = tree_scaled_icon_size(cell.get_icon_size(), cell.icon_max_width);
				const Point2i at = item_rect.pos + Point2i((item_rect.size.x - s.x) / 2, (item_rect.size.y - s.y) / 2);
				draw_texture_rect(cell.icon, Rect2(tree_v(at), tree_v(s)), false);
			} break;
			case TreeItem::CELL_MODE_CUSTOM: {
				Object *cdo = cell.custom_draw_object ? ObjectDB::get_instance(cell.custom_draw_object) : nullptr;
				if (cdo) {
					// Copied before the call, because the callback may give the cell another
					// custom draw function while this one is still running.
					const StringName callback = cell.custom_draw_callback;
					cdo->call(callback, p_item, tree_r(item_rect));
					if (!_still_alive(id)) {
						return;
					}
					// The callback may have changed column widths or the theme, so the values for
					// the remaining cells are worked out again.
					_fill_draw_pass();
				}
				if (!cell.editable || cache.select_arrow.is_null()) {
					_draw_item_rect(cell, item_rect, col);
					break;
				}
				Rect2i ir = item_rect;
				ir.size.x -= cache.select_arrow->get_width();
				_draw_item_rect(cell, ir, col);
				cache.select_arrow->draw(ci, Point2(ir.pos.x + ir.size.x, ir.pos.y + Math::floor((ir.size.y - cache.select_arrow->get_height()) / 2.0)));
			} break;
		}

		x += w + bw;
		// The second column starts at the width of the first one, whatever the indentation and the
		// buttons have used up.
		if (i == 0) {
			x = draw_pass.column_widths[0];
		}
		// Drawn last, so the cursor frame lies over the content. The other modes do not need it,
		// as their cursor is the selected cell or row.
		if (select_mode == SELECT_MULTI && selected_item == p_item && selected_col == i) {
			Ref<StyleBox> cursor = focused ? cache.cursor : cache.cursor_unfocused;
			if (cursor.is_valid()) {
				cursor->draw(ci, tree_r(cell_rect));
			}
		}
	}
}

void Tree::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_ENTER_TREE:
		case NOTIFICATION_THEME_CHANGED:
			update_cache();
			break;
		case NOTIFICATION_FIXED_PROCESS: {
			// Runs the scrolling on after a finger was lifted from the list. While the finger is
			// still down, the motion events move the bar themselves.
			if (!drag_touching || !drag_touching_deaccel) {
				break;
			}
			const float dt = get_fixed_process_delta_time();
			float pos = _v_scroll_val() + drag_speed * dt;
			bool stop = false;
			if (pos < 0) {
				pos = 0;
				stop = true;
			}
			if (v_scroll && pos > v_scroll->get_max() - v_scroll->get_page()) {
				pos = v_scroll->get_max() - v_scroll->get_page();
				stop = true;
			}
			_set_v_scroll_val(pos);
			// The speed drops by 1000 per second in either direction: at 300 and a step of 0.016 s
			// it falls to 284, and -300 becomes -284. Once it would pass zero, or an end of the
			// list is reached, the processing is switched off.
			const float m = Math::abs(drag_speed) - 1000 * dt;
			drag_speed = drag_speed < 0 ? -m : m;
			if (m < 0 || stop) {
				drag_touching = false;
				drag_touching_deaccel = false;
				set_fixed_process(false);
			}
		} break;
		case NOTIFICATION_VISIBILITY_CHANGED:
			drag_touching = false;
			break;
		case NOTIFICATION_MOUSE_EXIT:
			if (cache.hover_type != CLICK_NONE) {
				cache.hover_type = CLICK_NONE;
				update();
			}
			break;
		case NOTIFICATION_FOCUS_ENTER:
			// Remembers the event that brought the focus. _press_cell() compares it to tell a
			// press that merely focused the tree from one meant for a cell.
			focus_in_id = get_tree() ? get_tree()->get_last_event_id() : 0;
			break;
		case NOTIFICATION_DRAW: {
			// Both calls come before any drawing: the scroll bar layout reads the cached style,
			// and the rows are placed with the offset it leaves in the cache.
			update_cache();
			update_scrollbars();
			if (!tree_cache_complete(cache.font, cache.bg, cache.checked) || cache.button_pressed.is_null() || cache.title_button.is_null()) {
				break;
			}
			RID ci = get_canvas_item();
			VisualServer::get_singleton()->canvas_item_set_clip(ci, true);
			Point2 draw_ofs = cache.bg->get_offset();
			Size2 draw_size = get_size() - cache.bg->get_minimum_size();
			cache.bg->draw(ci, Rect2(Point2(), get_size()));
			if (has_focus()) {
				Ref<StyleBox> focus = get_stylebox(tree_names.bg_focus.get());
				if (focus.is_valid()) {
					// The focus frame may reach outside the control, so clipping is lifted for it
					// and set again right after.
					VisualServer::get_singleton()->canvas_item_add_clip_ignore(ci, true);
					focus->draw(ci, Rect2(Point2(), get_size()));
					VisualServer::get_singleton()->canvas_item_add_clip_ignore(ci, false);
				}
			}
			const int tbh = _get_title_button_height();
			draw_ofs.y += tbh;
			draw_size.y -= tbh;

			if (root) {
				// The shown rows in order; rows above the view are skipped,
				// the first one below it ends the walk.
				const uint32_t id = get_instance_ID();
				const std::vector<Row> &rows = _rows();
				int y = 0;
				const int first = _first_drawn_row(rows, cache.offset.y, draw_size.y, y);
				// From here on the walk follows the live links: a custom
				// draw may change them. While nothing has marked the kept
				// rows stale they are those links in shown order, so the
				// next row is read from them (`index`: the drawn row's place
				// there) instead of walked: after the last item of a deep
				// branch the walk climbs every ancestor.
				TreeItem *from = first < int(rows.size()) ? rows[first].item : nullptr;
				int depth = from ? rows[first].depth : 0;
				size_t index = size_t(first);
				_fill_draw_pass();
				_block();
				for (TreeItem *it = from; it;) {
					if (y - cache.offset.y > draw_size.y) {
						break;
					}
					const bool hidden = it == root && hide_root;
					// A hidden root takes no room here, which matches the amount
					// _first_drawn_row() has taken off.
					const int htotal = hidden ? 0 : compute_item_height(it) + cache.vseparation;
					// With a hidden root its children are drawn without indentation, as if they
					// were at the top level.
					const int level = hide_root ? depth - 1 : depth;
					if (!hidden && y + htotal - cache.offset.y > 0) {
						_draw_row(Point2i(level * cache.item_margin, y), draw_ofs, draw_size, it, htotal);
						if (!_still_alive(id)) {
							return;
						}
					}
					y += htotal;
					// The comparison with the item catches rows that a callback caused to be
					// rebuilt. Once it fails, the index is set past the end and the rest of this
					// draw follows the links.
					if (!row_cache.stale && index < rows.size() && rows[index].item == it) {
						index++;
						it = index < rows.size() ? rows[index].item : nullptr;
						depth = it ? rows[index].depth : depth;
					} else {
						index = rows.size();
						it = tree_walk_next_shown(it, depth);
					}
				}
				if (!_unblock(this, id)) {
					return;
				}
			}

			if (show_column_titles) {
				int x = control_float_to_int(cache.bg->get_margin(MARGIN_LEFT));
				for (int i = 0; i < columns.size(); i++) {
					// A pressed title wins over a hovered one. Both are matched by column index,
					// so the state belongs to one title at a time.
					Ref<StyleBox> sb = (cache.click_type == CLICK_TITLE && cache.click_index == i) ? cache.title_button_pressed : ((cache.hover_type == CLICK_TITLE && cache.hover_index == i) ? cache.title_button_hover : cache.title_button);
					Ref<Font> f = cache.title_button_font;
					// Titles move sideways with the content but stay at the top when it scrolls
					// vertically.
					Rect2 tb(Point2(x - cache.offset.x, cache.bg->get_margin(MARGIN_TOP)), Size2(get_column_width(i), tbh));
					sb->draw(ci, tb);
					x = control_float_to_int(x + tb.size.width);
					if (f.is_null()) {
						continue;
					}
					const int clip_w = control_float_to_int(tb.size.width - sb->get_minimum_size().width);
					const Point2 tp = tb.pos + Point2(control_float_to_int(sb->get_offset().x), control_float_to_int((tb.size.height - f->get_height()) * 0.5 + f->get_ascent()));
					f->draw_halign(ci, tp, HALIGN_CENTER, clip_w, columns[i].title, cache.title_button_color);
				}
			}
		} break;
	}
}

String Tree::get_tooltip(const Point2 &p_pos) const {
	if (!root || cache.bg.is_null()) {
		return Control::get_tooltip(p_pos);
	}
	// Turns the mouse position into content coordinates: margins and title row off, scroll
	// position on. Over a title or beside the items the control's own tooltip is used.
	Point2 pos = p_pos - cache.bg->get_offset();
	pos.y -= _get_title_button_height();
	if (pos.y < 0) {
		return Control::get_tooltip(p_pos);
	}
	if (_h_scroll_visible()) {
		pos.x += _h_scroll_val();
	}
	if (_v_scroll_visible()) {
		pos.y += _v_scroll_val();
	}
	int col = 0, h = 0;
	TreeItem *it = _find_item_at_pos(root, pos, col, h);
	if (!it) {
		return Control::get_tooltip(p_pos);
	}
	const String tooltip = it->get_tooltip(col);
	// A cell without a tooltip shows its text, which helps when the column is too narrow for it.
	return tooltip.empty() ? it->get_text(col) : tooltip;
}

// ===========================================================================
// [SECTION] Tree: input
// ===========================================================================

void Tree::_input_event(const InputEvent &p_event) {
	if (p_event.type == InputEvent::KEY) {
		_key_event(p_event);
		return;
	}
	if (p_event.type != InputEvent::MOUSE_MOTION && p_event.type != InputEvent::MOUSE_BUTTON) {
		return;
	}
	// No font means the cache has not been filled so far, which can happen when input arrives
	// before the first draw.
	if (cache.font.is_null()) {
		update_cache();
	}
	if (!tree_cache_complete(cache.font, cache.bg, cache.checked) || cache.button_pressed.is_null()) {
		return;
	}
	const uint32_t id = get_instance_ID();

	if (p_event.type == InputEvent::MOUSE_MOTION) {
		const InputEventMouseMotion &mm = p_event.mouse_motion;
		const Point2 pos = Point2(mm.x, mm.y) - cache.bg->get_offset();
		const ClickType old_hover = cache.hover_type;
		const int old_index = cache.hover_index;
		cache.hover_type = CLICK_NONE;
		if (show_column_titles && pos.y < _get_title_button_height()) {
			// Adds the horizontal scroll and takes the first column whose right edge lies beyond
			// the mouse: with widths of 100 and 50, a position of 120 falls in column 1.
			const float mx = pos.x + cache.offset.x;
			int sum = 0;
			for (int i = 0; i < columns.size(); i++) {
				sum += get_column_width(i);
				if (sum > mx) {
					cache.hover_type = CLICK_TITLE;
					cache.hover_index = i;
					update();
					break;
				}
			}
		}
		if (cache.hover_type != old_hover || cache.hover_index != old_index) {
			update();
		}
		// Dragging with the button held over a number cell changes its value. The column is tested
		// again because the number of columns may have changed since the press.
		if (pressing_for_editor && popup_edited_item && popup_edited_item_col >= 0 && popup_edited_item_col < popup_edited_item->cells.size() && popup_edited_item->get_cell_mode(popup_edited_item_col) == TreeItem::CELL_MODE_RANGE) {
			if (!range_drag_enabled) {
				// Up to two pixels still count as a plain click, which opens the text editor on
				// release. Beyond that the mouse is captured, so the drag is not stopped by the
				// edge of the screen.
				if (Vector2(mm.x, mm.y).distance_to(pressing_pos) > 2.0) {
					range_drag_enabled = true;
					range_drag_capture_pos = Vector2(mm.x, mm.y);
					range_drag_base = popup_edited_item->get_range(popup_edited_item_col);
					if (Input::get_singleton()) {
						Input::get_singleton()->set_mouse_mode(Input::MOUSE_MODE_CAPTURED);
					}
				}
			} else {
				const TreeItem::Cell &c = popup_edited_item->cells[popup_edited_item_col];
				const float diff_y = -mm.relative_y;
				const float s = diff_y < 0 ? -1 : 1;
				// Faster movement changes the value more than in proportion. With step 1, moving
				// up 10 pixels in one event gives 0.1 * 10^1.8, about 6.3, while 1 pixel gives
				// 0.1.
				float v = range_drag_base + 0.1 * c.step * s * Math::pow(Math::abs(diff_y), 1.8f);
				if (v < c.min) {
					v = c.min;
				} else if (v > c.max) {
					v = c.max;
				}
				// Keeps the value before set_range() snaps it, so many small movements add up to a
				// step instead of each being rounded away.
				range_drag_base = v;
				popup_edited_item->set_range(popup_edited_item_col, v);
				item_edited(popup_edited_item_col, popup_edited_item);
				if (!_still_alive(id)) {
					return;
				}
			}
		}
		if (drag_touching && !drag_touching_deaccel) {
			// The content follows the finger: moving up makes the relative movement negative and
			// the scroll position larger.
			drag_accum -= mm.relative_y;
			_set_v_scroll_val(drag_from + drag_accum);
			drag_speed = -mm.speed_y;
		}
		return;
	}

	const InputEventMouseButton &b = p_event.mouse_button;
	if (!b.pressed) {
		if (b.button_index != BUTTON_LEFT) {
			return;
		}
		if (pressing_for_editor) {
			// After a drag the mouse is released and put back where the drag began; without one,
			// the press was a click and the editor opens now.
			if (range_drag_enabled) {
				range_drag_enabled = false;
				if (Input::get_singleton()) {
					Input::get_singleton()->set_mouse_mode(Input::MOUSE_MODE_VISIBLE);
				}
				warp_mouse(range_drag_capture_pos);
			} else {
				_open_text_editor(pressing_item_rect, pressing_for_editor_text);
			}
			pressing_for_editor = false;
		}
		// The signal goes out on release, while the press just marked the button. The item is
		// tested because it may have been deleted in between, which clears the pointer.
		if (cache.click_type == CLICK_BUTTON && cache.click_item) {
			emit_signal("button_pressed", cache.click_item, cache.click_column, cache.click_id);
			if (!_still_alive(id)) {
				return;
			}
		}
		cache.click_type = CLICK_NONE;
		cache.click_index = -1;
		cache.click_id = -1;
		cache.click_item = nullptr;
		cache.click_column = 0;
		if (drag_touching) {
			// A finger that was still when lifted ends the scrolling at once; otherwise the fixed
			// process carries on with the last speed and slows it down.
			if (drag_speed == 0) {
				drag_touching_deaccel = false;
				drag_touching = false;
				set_fixed_process(false);
			} else {
				drag_touching_deaccel = true;
			}
		}
		update();
		return;
	}

	if (b.button_index == BUTTON_WHEEL_UP || b.button_index == BUTTON_WHEEL_DOWN) {
		if (v_scroll) {
			const double dir = b.button_index == BUTTON_WHEEL_UP ? -1 : 1;
			// One notch of the wheel moves an eighth of the visible page, for example 50 for a
			// page of 400.
			v_scroll->set_val(v_scroll->get_val() + dir * v_scroll->get_page() * 0.125);
		}
		return;
	}
	if (b.button_index != BUTTON_LEFT) {
		return;
	}
	Point2 pos = Point2(b.x, b.y) - cache.bg->get_offset();
	cache.click_type = CLICK_NONE;
	if (show_column_titles) {
		pos.y -= _get_title_button_height();
		if (pos.y < 0) {
			const float mx = pos.x + cache.offset.x;
			int sum = 0;
			for (int i = 0; i < columns.size(); i++) {
				sum += get_column_width(i);
				if (sum > mx) {
					cache.click_type = CLICK_TITLE;
					cache.click_index = i;
					update();
					break;
				}
			}
			// A press on the title row stops here and does not reach the item that may be scrolled
			// beneath it.
			return;
		}
	}
	if (!root) {
		return;
	}
	// The hit test holds item and cell references while handlers run, so deletions have to wait
	// until _unblock().
	_block();
	click_handled = false;
	pressing_for_editor = false;
	const bool alive = _propagate_mouse_event(tree_i(pos + cache.offset), 0, 0, b.doubleclick, root, b.button_index, b.mod);
	if (!alive || !_unblock(this, id)) {
		return;
	}
	// The starting point from which the motion events measure whether a drag has begun.
	if (pressing_for_editor) {
		pressing_pos = Point2(b.x, b.y);
	}
	// A new press stops scrolling that is still running on from the previous one.
	if (drag_touching) {
		set_fixed_process(false);
		drag_touching_deaccel = false;
		drag_touching = false;
		drag_speed = 0;
		drag_from = 0;
	}
	// A press that no editor or value change claimed may start a drag of the list, but only on
	// systems that report a touch screen.
	if (!click_handled) {
		drag_speed = 0;
		drag_accum = 0;
		drag_from = _v_scroll_val();
		drag_touching = OS::get_singleton()->has_touchscreen_ui_hint();
		drag_touching_deaccel = false;
		if (drag_touching) {
			set_fixed_process(true);
		}
	}
}

// The press hit test over the shown rows in order. False when a handler
// freed the tree.
bool Tree::_propagate_mouse_event(const Point2i &p_pos, int p_x_ofs, int p_y_ofs, bool p_doubleclick, TreeItem *p_item, int p_button, const InputModifierState &p_mod) {
	int depth = 0;
	int y = p_y_ofs;
	for (TreeItem *it = p_item; it; it = tree_walk_next_shown(it, depth)) {
		if (it == root && hide_root) {
			continue;
		}
		const int item_h = compute_item_height(it) + cache.vseparation;
		// Rows above the press are passed over by adding up their heights, with the same pitch the
		// drawing uses.
		if (p_pos.y - y >= item_h) {
			y += item_h;
			continue;
		}
		// The same indentation as in the draw, so that the fold area lies where the arrow was
		// painted.
		const int x_ofs = p_x_ofs + (hide_root ? depth - 1 : depth) * cache.item_margin;
		const Point2i p(p_pos.x, p_pos.y - y);
		if (p.x >= x_ofs && p.x < x_ofs + cache.item_margin) {
			// The fold area: flips an item with children, selects nothing.
			if (it->first_child) {
				const uint32_t id = get_instance_ID();
				it->set_collapsed(!it->collapsed);
				return _still_alive(id);
			}
			return true;
		}
		int x = p.x;
		int col = -1;
		int col_ofs = 0;
		int col_width = 0;
		for (int i = 0; i < columns.size(); i++) {
			const int w = get_column_width(i);
			if (w >= x) {
				col = i;
				col_width = w;
				break;
			}
			col_ofs += w;
			x -= w;
		}
		if (col < 0 || col >= it->cells.size()) {
			// True only says that the tree is alive; a press to the right of the columns simply
			// does nothing.
			return true;
		}
		// Makes x relative to where the content of the cell starts, as _draw_row() places it:
		// after the indentation and the arrow in the first column, after the gap in the others.
		if (col == 0) {
			const int margin = x_ofs + cache.item_margin;
			col_ofs += margin;
			col_width -= margin;
			x -= margin;
		} else {
			col_width -= cache.hseparation;
			x -= cache.hseparation;
		}
		const uint32_t id = get_instance_ID();
		_press_cell(p, x_ofs, y, p_doubleclick, it, col, col_ofs, col_width, x, p_mod);
		return _still_alive(id);
	}
	return true;
}

void Tree::_press_cell(const Point2i &p_pos, int p_x_ofs, int p_y_ofs, bool p_doubleclick, TreeItem *p_item, int p_col, int p_col_ofs, int p_col_width, int p_x, const InputModifierState &p_mod) {
	const uint32_t id = get_instance_ID();
	const int item_h = compute_item_height(p_item) + cache.vseparation;
	// Noted before the selection below moves the cursor; a text cell in multiple mode needs to
	// know whether it already had it.
	const bool already_cursor = p_item == selected_item && p_col == selected_col;
	TreeItem::Cell &c = p_item->cells[p_col];

	int col_width = p_col_width;
	// Goes from the right like the drawing does, narrowing the width by each button passed. A hit
	// is only recorded, for the release to report, and the press neither selects nor edits.
	for (int j = c.buttons.size() - 1; j >= 0; j--) {
		const int bw = control_float_to_int(c.buttons[j].texture->get_size().width + cache.button_pressed->get_minimum_size().width);
		if (p_x > col_width - bw) {
			pressed_button = j;
			cache.click_type = CLICK_BUTTON;
			cache.click_index = j;
			cache.click_id = c.buttons[j].id;
			cache.click_item = p_item;
			cache.click_column = p_col;
			update();
			return;
		}
		col_width -= bw + cache.button_margin;
	}

	// Editable text and number cells are left out, since a press on them leads to their editor.
	// The first press of the double click has already done the selecting.
	if (p_doubleclick && (!c.editable || c.mode == TreeItem::CELL_MODE_CHECK || c.mode == TreeItem::CELL_MODE_ICON || c.mode == TreeItem::CELL_MODE_CUSTOM)) {
		emit_signal("item_activated");
		return;
	}

	if (c.selectable) {
		// Control flips one cell and leaves the cursor where it is. The signal is sent here
		// because select() and deselect() send none in this mode, and `was` is read before the
		// flip to report the new state.
		if (select_mode == SELECT_MULTI && p_mod.control) {
			const bool was = p_item->is_selected(p_col);
			if (was) {
				p_item->deselect(p_col);
			} else {
				p_item->select(p_col);
			}
			emit_signal("multi_selected", p_item, p_col, !was);
		} else if (select_mode == SELECT_MULTI && p_mod.shift && selected_item && selected_item != p_item) {
			// A pointer to this flag is what tells the walk to select a range. The cursor does not
			// move, so it stays the anchor for further presses with shift.
			bool in_range = false;
			select_single_item(p_item, root, p_col, selected_item, &in_range);
		} else {
			select_single_item(p_item, root, p_col);
		}
		if (!_still_alive(id)) {
			return;
		}
		update();
	}
	// A handler may have freed the cell's item: its deletion waits, but its
	// cells may have been resized by nothing else, so the reference holds.
	if (p_col >= p_item->cells.size() || !p_item->cells[p_col].editable) {
		return;
	}
	TreeItem::Cell &cell = p_item->cells[p_col];
	// Read after the selection step, so a cell that could not be selected does not open an editor.
	bool bring_up_editor = cell.selected;
	String editor_text = cell.text;
	const bool focus_press = get_tree() && get_tree()->get_last_event_id() == focus_in_id;
	const int tbh = _get_title_button_height();
	switch (cell.mode) {
		case TreeItem::CELL_MODE_STRING:
			// In multiple mode the first press just places the cursor. The editor needs a second
			// press on the same cell, and one that did not at the same time bring the focus.
			if (select_mode == SELECT_MULTI && (focus_press || !already_cursor)) {
				bring_up_editor = false;
			}
			break;
		case TreeItem::CELL_MODE_CHECK:
			bring_up_editor = false;
			// Only the box and the gap behind it flip the check; a press on the label selects and
			// nothing more.
			if (p_x >= 0 && p_x <= cache.checked->get_width() + cache.hseparation) {
				p_item->set_checked(p_col, !cell.checked);
				item_edited(p_col, p_item);
				if (!_still_alive(id)) {
					return;
				}
				click_handled = true;
			}
			break;
		case TreeItem::CELL_MODE_RANGE:
			if (!cell.text.empty()) {
				bring_up_editor = false;
				_open_option_popup(p_item, p_col, Rect2(get_global_pos() + Point2(p_col_ofs, tbh + p_y_ofs + item_h) - cache.offset, Size2(col_width, 0)));
				click_handled = true;
			} else if (p_x >= col_width - item_h / 2) {
				bring_up_editor = false;
				// The strip at the right edge, half a row wide, holds the up and down arrows. In a
				// row of 20 that is the last 10 pixels, where the upper half adds a step and the
				// lower half takes one off. set_range() keeps the result within the limits.
				const double step = cell.step;
				p_item->set_range(p_col, cell.value + (p_pos.y < item_h / 2 ? step : -step));
				item_edited(p_col, p_item);
				if (!_still_alive(id)) {
					return;
				}
				click_handled = true;
			} else {
				editor_text = String::num(cell.value, Math::decimals(cell.step));
				if (select_mode == SELECT_MULTI && focus_press) {
					bring_up_editor = false;
				}
				click_handled = true;
			}
			break;
		case TreeItem::CELL_MODE_ICON:
			bring_up_editor = false;
			break;
		case TreeItem::CELL_MODE_CUSTOM: {
			bring_up_editor = false;
			// Set before custom_popup_edited goes out, so that its handler can ask for the edited
			// item and for the rectangle to place a popup in.
			edited_item = p_item;
			edited_col = p_col;
			const Point2 gp = get_global_pos();
			custom_popup_rect = Rect2(control_float_to_int(gp.x + p_col_ofs), control_float_to_int(gp.y + tbh + p_y_ofs + item_h - cache.offset.y), get_column_width(p_col), item_h);
			emit_signal("custom_popup_edited", p_x >= col_width - item_h / 2);
			if (!_still_alive(id)) {
				return;
			}
			item_edited(p_col, p_item);
			if (!_still_alive(id)) {
				return;
			}
			click_handled = true;
		} break;
	}
	if (!bring_up_editor || !_still_alive(id)) {
		return;
	}
	click_handled = true;
	// Nothing opens yet. The release opens the text editor with this rectangle and text, unless a
	// drag over a number cell has begun by then.
	popup_edited_item = p_item;
	popup_edited_item_col = p_col;
	pressing_item_rect = Rect2(get_global_pos() + Point2(p_col_ofs, tbh + p_y_ofs) - cache.offset, Size2(col_width, item_h));
	pressing_for_editor_text = editor_text;
	pressing_for_editor = true;
}

// Selects, from p_from on in one direction, the first item whose cell is
// selectable; with none, the key goes on unless the exit check keeps it.
void Tree::_select_from(TreeItem *p_from, int p_col, bool p_backwards, bool p_exit_check) {
	const uint32_t id = get_instance_ID();
	for (TreeItem *it = p_from; it; it = p_backwards ? it->get_prev_visible() : it->get_next_visible()) {
		if (p_col < it->cells.size() && it->cells[p_col].selectable) {
			it->select(p_col);
			// The key is accepted only after the tree is known to be alive, because the selection
			// signal may have freed it.
			if (_still_alive(id)) {
				ensure_cursor_is_visible();
				accept_event();
			}
			return;
		}
	}
	if (p_exit_check && !cursor_can_exit_tree) {
		accept_event();
	}
}

void Tree::_key_event(const InputEvent &p_event) {
	const InputEventKey &k = p_event.key;
	// Shift alone, or with a key that yields no character, is ignored, while shift with a letter
	// still reaches the text search. Other modifiers leave the key to someone else.
	if (!k.pressed || k.mod.alt || k.mod.control || k.mod.meta || (k.mod.shift && k.unicode == 0) || !root) {
		return;
	}
	// With a hidden root and nothing shown below it, there is no item the keys could act on.
	if (hide_root && !root->get_next_visible()) {
		return;
	}
	const uint32_t id = get_instance_ID();
	const int c = MAX(selected_col, 0);
	// At an edge the key is kept unless the cursor may leave the tree; when it may, the event
	// stays unaccepted and can move the focus on.
	auto exit_check = [&]() {
		if (!cursor_can_exit_tree) {
			accept_event();
		}
	};
	// In multiple mode the arrow keys move the cursor and leave the selection alone; the space key
	// then flips the cell under it.
	auto multi_cursor_to = [&](TreeItem *p_to) {
		selected_item = p_to;
		emit_signal("cell_selected");
		if (!_still_alive(id)) {
			return;
		}
		update();
		ensure_cursor_is_visible();
		accept_event();
	};

	switch (k.scancode) {
		case KEY_SPACE: {
			// Space returns on each path, so it does not become part of the text search.
			if (select_mode != SELECT_MULTI) {
				accept_event();
				return;
			}
			if (!selected_item) {
				return;
			}
			accept_event();
			if (selected_col < 0 || selected_col >= selected_item->cells.size()) {
				return;
			}
			if (selected_item->is_selected(selected_col)) {
				selected_item->deselect(selected_col);
				emit_signal("multi_selected", selected_item, selected_col, false);
			} else if (selected_item->is_selectable(selected_col)) {
				selected_item->select(selected_col);
				emit_signal("multi_selected", selected_item, selected_col, true);
			}
			return;
		}
		case KEY_RETURN:
		case KEY_ENTER:
		case KEY_F2: {
			accept_event();
			if (!selected_item) {
				return;
			}
			// When the cell has no editor, the key activates the item instead. The tree is tested
			// first, as edit_selected() may have sent signals.
			if (!edit_selected() && _still_alive(id)) {
				emit_signal("item_activated");
			}
			return;
		}
		case KEY_LEFT:
		case KEY_RIGHT: {
			if (!selected_item) {
				return;
			}
			const bool left = k.scancode == KEY_LEFT;
			// No cursor movement past the first or last column. In row mode there is no cell
			// cursor, so left and right count as an edge as well.
			const bool edge = left ? selected_col <= 0 : selected_col >= columns.size() - 1;
			if (select_mode == SELECT_ROW || edge) {
				exit_check();
				return;
			}
			accept_event();
			if (select_mode == SELECT_MULTI) {
				selected_col += left ? -1 : 1;
				emit_signal("cell_selected");
				if (!_still_alive(id)) {
					return;
				}
				update();
			} else {
				selected_item->select(selected_col + (left ? -1 : 1));
				if (!_still_alive(id)) {
					return;
				}
				update();
			}
			if (!left) {
				ensure_cursor_is_visible();
			}
			return;
		}
		case KEY_UP: {
			TreeItem *t = nullptr;
			if (selected_item) {
				t = selected_item->get_prev_visible();
				// After typing, the arrow keys go to the previous or next match instead of the
				// neighbouring item. If there is none, the key is used up and the cursor stays.
				if (last_keypress != 0) {
					int col = 0;
					t = t ? _search_item_text(t, incr_search, &col, true, true) : nullptr;
					if (!t) {
						accept_event();
						return;
					}
				}
			} else {
				selected_col = 0;
				t = get_last_item();
			}
			if (select_mode == SELECT_MULTI) {
				if (t) {
					multi_cursor_to(t);
				}
				return;
			}
			if (t) {
				_select_from(t, MAX(selected_col, 0), true, false);
			}
			return;
		}
		case KEY_DOWN: {
			TreeItem *t = nullptr;
			if (selected_item) {
				t = selected_item->get_next_visible();
				if (last_keypress != 0) {
					int col = 0;
					t = t ? _search_item_text(t, incr_search, &col, true, false) : nullptr;
					if (!t) {
						accept_event();
						return;
					}
				}
			} else {
				// Without a cursor, down starts at the first shown item; a hidden root is passed
				// over.
				t = hide_root ? root->get_next_visible() : root;
			}
			if (select_mode == SELECT_MULTI) {
				if (!t) {
					exit_check();
					return;
				}
				if (selected_col < 0) {
					selected_col = 0;
				}
				multi_cursor_to(t);
				return;
			}
			if (!t) {
				exit_check();
				return;
			}
			_select_from(t, c, false, true);
			return;
		}
		case KEY_PAGEUP:
		case KEY_PAGEDOWN: {
			if (!selected_item) {
				return;
			}
			const bool up = k.scancode == KEY_PAGEUP;
			TreeItem *t = selected_item;
			// A page is ten shown items. With fewer left the walk ends on the last one it reached,
			// and if it could not move at all the key is left alone.
			for (int i = 0; i < 10; i++) {
				TreeItem *n = up ? t->get_prev_visible() : t->get_next_visible();
				if (!n) {
					break;
				}
				t = n;
			}
			if (t == selected_item) {
				return;
			}
			if (select_mode == SELECT_MULTI) {
				selected_item = t;
				emit_signal("cell_selected");
				if (!_still_alive(id)) {
					return;
				}
				update();
				ensure_cursor_is_visible();
				return;
			}
			// The item reached may not be selectable in this column, so the search goes on in the
			// same direction until one is.
			for (TreeItem *it = t; it; it = up ? it->get_prev_visible() : it->get_next_visible()) {
				if (selected_col >= 0 && selected_col < it->cells.size() && it->cells[selected_col].selectable) {
					it->select(selected_col);
					if (_still_alive(id)) {
						ensure_cursor_is_visible();
					}
					return;
				}
			}
			exit_check();
			return;
		}
		case KEY_SHIFT:
			if (k.unicode == 0) {
				return;
			}
			break;
		default:
			break;
	}
	if (k.unicode != 0) {
		// Anything that yields a character feeds the text search, unless a case above has already
		// returned.
		_do_incr_search(String::chr(k.unicode));
		if (_still_alive(id)) {
			accept_event();
		}
		return;
	}
	// Other keys without a character end the search, after which the arrow keys step from item to
	// item again.
	last_keypress = 0;
}

// ===========================================================================
// [SECTION] Tree: in-place editors
// ===========================================================================

void Tree::_open_text_editor(const Rect2 &p_rect, const String &p_text) {
	// The editor is a top-level child, so the rectangle is given in global coordinates. The text
	// is selected so that typing replaces it.
	text_editor->set_pos(p_rect.pos);
	text_editor->set_size(p_rect.size);
	text_editor->clear();
	text_editor->set_text(p_text);
	text_editor->select_all();
	text_editor->show_modal();
	text_editor->grab_focus();
}

void Tree::_open_option_popup(TreeItem *p_item, int p_col, const Rect2 &p_rect) {
	const String options = p_item->cells[p_col].text;
	popup_menu->clear();
	const int count = options.get_slice_count(",");
	for (int i = 0; i < count; i++) {
		// The ID of each entry is its position in the list, and _popup_select() stores that ID as
		// the value of the cell.
		popup_menu->add_item(options.get_slicec(',', i), i);
	}
	popup_menu->set_size(p_rect.size);
	popup_menu->set_pos(p_rect.pos);
	// Set before the popup opens, since the choice arrives later and _popup_select() finds the
	// cell through these two.
	popup_edited_item = p_item;
	popup_edited_item_col = p_col;
	popup_menu->popup();
}

// Opens the editor that fits the cell under the cursor. False means there was nothing to edit,
// which the key handler turns into an activation; true is also returned when a handler freed the
// tree.
bool Tree::edit_selected() {
	TreeItem *s = selected_item;
	EXPLAIN("No item selected!");
	CHECK_COND_V(!s, false);
	const uint32_t id = get_instance_ID();
	if (is_inside_tree()) {
		// Scrolls first, because the editor is placed with the scroll position read further down.
		ensure_cursor_is_visible();
	}
	const int col = selected_col;
	EXPLAIN("No item column selected!");
	CHECK_INDEX_V(col, columns.size(), false);
	if (col >= s->cells.size() || !s->cells[col].editable) {
		return false;
	}
	int x = 0;
	for (int i = 0; i < col; i++) {
		x += get_column_width(i);
	}
	const Rect2 rect(x, get_item_offset(s) - _v_scroll_val(), get_column_width(col), compute_item_height(s) + cache.vseparation);
	popup_edited_item = s;
	popup_edited_item_col = col;
	const TreeItem::Cell &c = s->cells[col];
	const Point2 gp = get_global_pos();
	switch (c.mode) {
		case TreeItem::CELL_MODE_CUSTOM: {
			edited_item = s;
			edited_col = col;
			custom_popup_rect = Rect2(tree_v(tree_i(gp + rect.pos)), tree_v(tree_i(rect.size)));
			emit_signal("custom_popup_edited", false);
			if (!_still_alive(id)) {
				return true;
			}
			// The handler may have freed the item or begun another edit. The edit is reported only
			// while this item is still the one being edited.
			if (popup_edited_item == s) {
				item_edited(col, s);
			}
			return true;
		}
		case TreeItem::CELL_MODE_RANGE:
			// A number cell with text is an option list and gets the popup; without text it goes
			// on to the text editor and adds a slider below it.
			if (!c.text.empty()) {
				_open_option_popup(s, col, Rect2(gp + rect.pos + Point2(0, control_float_to_int(rect.size.height)), Size2(rect.size.width, 0)));
				return true;
			}
			[[fallthrough]];
		case TreeItem::CELL_MODE_STRING: {
			const Point2 q = tree_v(tree_i(gp + rect.pos));
			text_editor->set_pos(q);
			text_editor->set_size(rect.size);
			text_editor->clear();
			text_editor->set_text(c.mode == TreeItem::CELL_MODE_STRING ? c.text : rtos(c.value));
			text_editor->select_all();
			if (c.mode == TreeItem::CELL_MODE_RANGE) {
				value_editor->set_pos(q + Point2(0, control_float_to_int(text_editor->get_size().height)));
				value_editor->set_size(Size2(rect.size.width, 1));
				value_editor->show_modal();
				// Setting up the slider can make it report changes. The flag makes
				// _value_editor_changed() ignore them, so the cell is not overwritten with a
				// half-configured value.
				updating_value_editor = true;
				value_editor->set_min(c.min);
				value_editor->set_max(c.max);
				value_editor->set_step(c.step);
				value_editor->set_val(c.value);
				value_editor->set_exp_unit_value(c.expr);
				updating_value_editor = false;
			}
			text_editor->show_modal();
			text_editor->grab_focus();
			return true;
		}
		default:
			return false;
	}
}

// The editors report back some time after they were opened, so the item and both column limits are
// tested again. Null tells the caller to drop the result.
TreeItem::Cell *Tree::_edited_cell() {
	if (!popup_edited_item || popup_edited_item_col < 0 || popup_edited_item_col >= columns.size() || popup_edited_item_col >= popup_edited_item->cells.size()) {
		return nullptr;
	}
	return &popup_edited_item->cells[popup_edited_item_col];
}

void Tree::_text_editor_enter(String p_text) {
	text_editor->hide();
	TreeItem::Cell *c = _edited_cell();
	if (!c) {
		return;
	}
	switch (c->mode) {
		case TreeItem::CELL_MODE_STRING:
			c->text = p_text;
			break;
		case TreeItem::CELL_MODE_RANGE: {
			// Typed numbers are snapped to the step and then clamped, as in set_range(): with step
			// 0.5 and a maximum of 12, a typed 12.6 becomes 12.5 and then 12.
			double v = p_text.to_double();
			if (c->step > 0) {
				v = Math::stepify(v, c->step);
			}
			if (v < c->min) {
				v = c->min;
			} else if (v > c->max) {
				v = c->max;
			}
			c->value = v;
		} break;
		default:
			FAIL_NOW();
	}
	// The handler of item_edited may free the tree, so the redraw is asked for only after a
	// look-up by ID.
	const uint32_t id = get_instance_ID();
	item_edited(popup_edited_item_col, popup_edited_item);
	if (_still_alive(id)) {
		update();
	}
}

void Tree::_value_editor_changed(double p_value) {
	if (updating_value_editor || !popup_edited_item) {
		return;
	}
	TreeItem::Cell *c = _edited_cell();
	if (!c) {
		return;
	}
	c->value = p_value;
	const uint32_t id = get_instance_ID();
	item_edited(popup_edited_item_col, popup_edited_item);
	if (_still_alive(id)) {
		update();
	}
}

void Tree::_popup_select(int p_option) {
	TreeItem::Cell *c = _edited_cell();
	if (!c) {
		return;
	}
	c->value = p_option;
	// The redraw is asked for before the signal, so nothing of the tree is touched after a handler
	// that may free it.
	update();
	item_edited(popup_edited_item_col, popup_edited_item);
}

// The new position is not used here: the redraw runs update_scrollbars(), which copies it into
// cache.offset.
void Tree::_scroll_moved(float p_value) {
	update();
}

// ===========================================================================
// [SECTION] Tree: script interface and life cycle
// ===========================================================================

void Tree::_bind_methods() {
	// The names with an underscore are bound so that the connections made in the constructor can
	// reach them by name; renaming one means changing both places.
	ObjectTypeDB::bind_method(_MD("_input_event"), &Tree::_input_event);
	ObjectTypeDB::bind_method(_MD("_popup_select"), &Tree::_popup_select);
	ObjectTypeDB::bind_method(_MD("_text_editor_enter"), &Tree::_text_editor_enter);
	ObjectTypeDB::bind_method(_MD("_value_editor_changed"), &Tree::_value_editor_changed);
	ObjectTypeDB::bind_method(_MD("_scroll_moved"), &Tree::_scroll_moved);
	ObjectTypeDB::bind_method(_MD("clear"), &Tree::clear);
	ObjectTypeDB::bind_method(_MD("create_item:TreeItem", "parent:TreeItem"), &Tree::_create_item, DEFVAL(Variant()));
	ObjectTypeDB::bind_method(_MD("get_root:TreeItem"), &Tree::get_root);
	ObjectTypeDB::bind_method(_MD("set_column_min_width"), &Tree::set_column_min_width);
	ObjectTypeDB::bind_method(_MD("set_column_expand"), &Tree::set_column_expand);
	ObjectTypeDB::bind_method(_MD("get_column_width"), &Tree::get_column_width);
	ObjectTypeDB::bind_method(_MD("set_hide_root"), &Tree::set_hide_root);
	ObjectTypeDB::bind_method(_MD("get_next_selected:TreeItem", "from:TreeItem"), &Tree::_get_next_selected);
	ObjectTypeDB::bind_method(_MD("get_selected:TreeItem"), &Tree::get_selected);
	ObjectTypeDB::bind_method(_MD("get_selected_column"), &Tree::get_selected_column);
	ObjectTypeDB::bind_method(_MD("get_pressed_button"), &Tree::get_pressed_button);
	ObjectTypeDB::bind_method(_MD("set_select_mode", "mode"), &Tree::set_select_mode);
	ObjectTypeDB::bind_method(_MD("set_columns", "amount"), &Tree::set_columns);
	ObjectTypeDB::bind_method(_MD("get_columns"), &Tree::get_columns);
	ObjectTypeDB::bind_method(_MD("get_edited:TreeItem"), &Tree::get_edited);
	ObjectTypeDB::bind_method(_MD("get_edited_column"), &Tree::get_edited_column);
	ObjectTypeDB::bind_method(_MD("get_custom_popup_rect"), &Tree::get_custom_popup_rect);
	ObjectTypeDB::bind_method(_MD("get_item_area_rect", "item:TreeItem", "column"), &Tree::_get_item_rect, DEFVAL(-1));
	ObjectTypeDB::bind_method(_MD("ensure_cursor_is_visible"), &Tree::ensure_cursor_is_visible);
	ObjectTypeDB::bind_method(_MD("set_column_titles_visible", "visible"), &Tree::set_column_titles_visible);
	ObjectTypeDB::bind_method(_MD("are_column_titles_visible"), &Tree::are_column_titles_visible);
	ObjectTypeDB::bind_method(_MD("set_column_title", "column", "title"), &Tree::set_column_title);
	ObjectTypeDB::bind_method(_MD("get_column_title", "column"), &Tree::get_column_title);
	ObjectTypeDB::bind_method(_MD("get_scroll"), &Tree::get_scroll);

	const StringName cls = get_type_static();
	ObjectTypeDB::add_signal(cls, MethodInfo("item_selected"));
	ObjectTypeDB::add_signal(cls, MethodInfo("cell_selected"));
	ObjectTypeDB::add_signal(cls, MethodInfo("multi_selected", PropertyInfo(Variant::OBJECT, "item"), PropertyInfo(Variant::INT, "column"), PropertyInfo(Variant::BOOL, "selected")));
	ObjectTypeDB::add_signal(cls, MethodInfo("item_edited"));
	ObjectTypeDB::add_signal(cls, MethodInfo("item_collapsed", PropertyInfo(Variant::OBJECT, "item")));
	ObjectTypeDB::add_signal(cls, MethodInfo("button_pressed", PropertyInfo(Variant::OBJECT, "item"), PropertyInfo(Variant::INT, "column"), PropertyInfo(Variant::INT, "id")));
	ObjectTypeDB::add_signal(cls, MethodInfo("custom_popup_edited", PropertyInfo(Variant::BOOL, "arrow_clicked")));
	ObjectTypeDB::add_signal(cls, MethodInfo("item_activated"));

	BIND_CONSTANT(SELECT_SINGLE);
	BIND_CONSTANT(SELECT_ROW);
	BIND_CONSTANT(SELECT_MULTI);
}

void TreeItem::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_cell_mode", "column", "mode"), &TreeItem::set_cell_mode);
	ObjectTypeDB::bind_method(_MD("get_cell_mode", "column"), &TreeItem::get_cell_mode);
	ObjectTypeDB::bind_method(_MD("set_checked", "column", "checked"), &TreeItem::set_checked);
	ObjectTypeDB::bind_method(_MD("is_checked", "column"), &TreeItem::is_checked);
	ObjectTypeDB::bind_method(_MD("set_text", "column", "text"), &TreeItem::set_text);
	ObjectTypeDB::bind_method(_MD("get_text", "column"), &TreeItem::get_text);
	ObjectTypeDB::bind_method(_MD("set_icon", "column", "texture:Texture"), &TreeItem::set_icon);
	ObjectTypeDB::bind_method(_MD("get_icon:Texture", "column"), &TreeItem::get_icon);
	ObjectTypeDB::bind_method(_MD("set_icon_region", "column", "region"), &TreeItem::set_icon_region);
	ObjectTypeDB::bind_method(_MD("get_icon_region", "column"), &TreeItem::get_icon_region);
	ObjectTypeDB::bind_method(_MD("set_icon_max_width", "column", "width"), &TreeItem::set_icon_max_width);
	ObjectTypeDB::bind_method(_MD("get_icon_max_width", "column"), &TreeItem::get_icon_max_width);
	ObjectTypeDB::bind_method(_MD("set_range", "column", "value"), &TreeItem::set_range);
	ObjectTypeDB::bind_method(_MD("get_range", "column"), &TreeItem::get_range);
	ObjectTypeDB::bind_method(_MD("set_range_config", "column", "min", "max", "step", "expr"), &TreeItem::set_range_config, DEFVAL(false));
	// Scripts get the version that returns a dictionary, because the other one hands its results
	// back through references.
	ObjectTypeDB::bind_method(_MD("get_range_config", "column"), &TreeItem::_get_range_config);
	ObjectTypeDB::bind_method(_MD("set_metadata", "column", "meta"), &TreeItem::set_metadata);
	ObjectTypeDB::bind_method(_MD("get_metadata", "column"), &TreeItem::get_metadata);
	ObjectTypeDB::bind_method(_MD("set_custom_draw", "column", "object", "callback"), &TreeItem::set_custom_draw);
	ObjectTypeDB::bind_method(_MD("set_collapsed", "enable"), &TreeItem::set_collapsed);
	ObjectTypeDB::bind_method(_MD("is_collapsed"), &TreeItem::is_collapsed);
	ObjectTypeDB::bind_method(_MD("get_next:TreeItem"), &TreeItem::get_next);
	ObjectTypeDB::bind_method(_MD("get_prev:TreeItem"), &TreeItem::get_prev);
	ObjectTypeDB::bind_method(_MD("get_parent:TreeItem"), &TreeItem::get_parent);
	ObjectTypeDB::bind_method(_MD("get_children:TreeItem"), &TreeItem::get_children);
	ObjectTypeDB::bind_method(_MD("get_next_visible:TreeItem"), &TreeItem::get_next_visible);
	ObjectTypeDB::bind_method(_MD("get_prev_visible:TreeItem"), &TreeItem::get_prev_visible);
	ObjectTypeDB::bind_method(_MD("remove_child:TreeItem", "child"), &TreeItem::_remove_child);
	ObjectTypeDB::bind_method(_MD("set_selectable", "column", "selectable"), &TreeItem::set_selectable);
	ObjectTypeDB::bind_method(_MD("is_selectable", "column"), &TreeItem::is_selectable);
	ObjectTypeDB::bind_method(_MD("is_selected", "column"), &TreeItem::is_selected);
	ObjectTypeDB::bind_method(_MD("select", "column"), &TreeItem::select);
	ObjectTypeDB::bind_method(_MD("deselect", "column"), &TreeItem::deselect);
	ObjectTypeDB::bind_method(_MD("set_editable", "column", "enabled"), &TreeItem::set_editable);
	ObjectTypeDB::bind_method(_MD("is_editable", "column"), &TreeItem::is_editable);
	ObjectTypeDB::bind_method(_MD("set_custom_color", "column", "color"), &TreeItem::set_custom_color);
	ObjectTypeDB::bind_method(_MD("clear_custom_color", "column"), &TreeItem::clear_custom_color);
	ObjectTypeDB::bind_method(_MD("set_custom_bg_color", "column", "color"), &TreeItem::set_custom_bg_color);
	ObjectTypeDB::bind_method(_MD("clear_custom_bg_color", "column"), &TreeItem::clear_custom_bg_color);
	ObjectTypeDB::bind_method(_MD("get_custom_bg_color", "column"), &TreeItem::get_custom_bg_color);
	ObjectTypeDB::bind_method(_MD("add_button", "column", "button:Texture"), &TreeItem::add_button);
	ObjectTypeDB::bind_method(_MD("get_button_count", "column"), &TreeItem::get_button_count);
	ObjectTypeDB::bind_method(_MD("get_button:Texture", "column", "button_idx"), &TreeItem::get_button);
	ObjectTypeDB::bind_method(_MD("erase_button", "column", "button_idx"), &TreeItem::erase_button);
	ObjectTypeDB::bind_method(_MD("set_tooltip", "column", "tooltip"), &TreeItem::set_tooltip);
	ObjectTypeDB::bind_method(_MD("get_tooltip", "column"), &TreeItem::get_tooltip);
	ObjectTypeDB::bind_method(_MD("move_to_top"), &TreeItem::move_to_top);
	ObjectTypeDB::bind_method(_MD("move_to_bottom"), &TreeItem::move_to_bottom);

	BIND_CONSTANT(CELL_MODE_STRING);
	BIND_CONSTANT(CELL_MODE_CHECK);
	BIND_CONSTANT(CELL_MODE_RANGE);
	BIND_CONSTANT(CELL_MODE_ICON);
	BIND_CONSTANT(CELL_MODE_CUSTOM);
}

Tree::Tree() {
	// A tree has at least one column from the start, which set_columns() also insists on.
	columns.resize(1);
	set_focus_mode(FOCUS_ALL);

	popup_menu = memnew(PopupMenu);
	popup_menu->hide();
	add_child(popup_menu);
	// Top-level children are placed in global coordinates, which is why the editor rectangles are
	// built from get_global_pos(). The same goes for the text editor and the slider.
	popup_menu->set_as_toplevel(true);
	text_editor = memnew(LineEdit);
	add_child(text_editor);
	text_editor->set_as_toplevel(true);
	text_editor->hide();
	value_editor = memnew(HSlider);
	add_child(value_editor);
	value_editor->set_as_toplevel(true);
	value_editor->hide();
	h_scroll = memnew(HScrollBar);
	v_scroll = memnew(VScrollBar);
	add_child(h_scroll);
	add_child(v_scroll);

	h_scroll->connect("value_changed", this, "_scroll_moved");
	v_scroll->connect("value_changed", this, "_scroll_moved");
	text_editor->connect("text_entered", this, "_text_editor_enter");
	popup_menu->connect("item_pressed", this, "_popup_select");
	value_editor->connect("value_changed", this, "_value_editor_changed");
	set_stop_mouse(true);
}

Tree::~Tree() {
	// Nothing waits on the counter any more, and items freed below must go.
	blocked = 0;
	if (root) {
		memdelete(root);
	}
	// Reaches queued items that are not linked under the root, such as detached ones. Those
	// already deleted with the root are not found by ID any more.
	for (int i = 0; i < pending_deletes.size(); i++) {
		Object *o = ObjectDB::get_instance(pending_deletes[i]);
		if (o) {
			memdelete(o);
		}
	}
	// Items detached from this tree outlive it: they stop pointing at it.
	for (int i = 0; i < detached.size(); i++) {
		Object *o = ObjectDB::get_instance(detached[i]);
		TreeItem *item = o ? o->cast_to<TreeItem>() : nullptr;
		// The item may have been deleted since it was detached, or may no longer belong to this
		// tree.
		if (!item || item->tree != this) {
			continue;
		}
		// The whole detached branch is walked, since each item in it has its own pointer to the
		// tree and would use it on its next change.
		for (TreeItem *it = item; it; it = tree_walk_next(it, item)) {
			it->tree = nullptr;
		}
	}
}
