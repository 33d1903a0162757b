/*
 * Keeps a list of text and icon items, lays them out in columns beside a vertical scroll bar,
 * draws those in view and turns mouse, arrow key and type-ahead input into selection changes and
 * signals. Edits that alter measurements set `layout_dirty`; the next draw then runs `_layout`,
 * which fills in the item rectangles, guide offsets, final column count and scroll range. Hit
 * tests and arrow keys read those results, so until that draw they work from the previous layout.
 * Rectangles are in content coordinates; the style box offset and the scroll value are applied
 * when drawing and when mapping the mouse.
 */
#include "scene/gui/item_list.h"

#include "core/globals.h"
#include "core/os/os.h"
#include "core/sort.h"

#include "scene/gui/scroll_bar.h"
#include <type_traits>

// ---- items ----------------------------------------------------------------

void ItemList::add_item(const String &p_item, const Ref<Texture> &p_texture, bool p_selectable) {
	Item item;
	item.icon = p_texture;
	item.text = p_item;
	item.selectable = p_selectable;
	items.push_back(item);
	update();
	layout_dirty = true;
}

// The empty text makes `_layout` leave out both the icon margin and the text block, so the cell is
// just the icon or the minimum icon size.
void ItemList::add_icon_item(const Ref<Texture> &p_item, bool p_selectable) {
	add_item(String(), p_item, p_selectable);
}

// Setters that change what the layout measures, and the plain ones.
#define ITEM_LIST_FIELD(m_type, m_setter, m_getter, m_field, m_neutral, m_relayout) \
	void ItemList::m_setter(int p_idx, m_type p_value) {                            \
		CHECK_INDEX(p_idx, items.size());                                           \
		items[p_idx].m_field = p_value;                                             \
		if (m_relayout) {                                                           \
			update();                                                               \
			layout_dirty = true;                                                    \
		}                                                                           \
	}                                                                               \
	std::decay_t<m_type> ItemList::m_getter(int p_idx) const {                      \
		CHECK_INDEX_V(p_idx, items.size(), m_neutral);                              \
		return items[p_idx].m_field;                                                \
	}

// The fifth argument is what the getter returns for an index out of range; the last says whether
// the setter marks the layout stale and asks for a redraw. `std::decay_t` turns a parameter type
// such as `const String &` into a return by value.
ITEM_LIST_FIELD(const String &, set_item_text, get_item_text, text, String(), true)
ITEM_LIST_FIELD(const Ref<Texture> &, set_item_icon, get_item_icon, icon, Ref<Texture>(), true)
ITEM_LIST_FIELD(const Ref<Texture> &, set_item_tag_icon, get_item_tag_icon, tag_icon, Ref<Texture>(), true)
ITEM_LIST_FIELD(const String &, set_item_tooltip, get_item_tooltip, tooltip, String(), true)
ITEM_LIST_FIELD(const Variant &, set_item_metadata, get_item_metadata, metadata, Variant(), true)
ITEM_LIST_FIELD(const Color &, set_item_custom_bg_color, get_item_custom_bg_color, custom_bg_color, Color(0, 0, 0, 1), false)
ITEM_LIST_FIELD(bool, set_item_selectable, is_item_selectable, selectable, false, false)
ITEM_LIST_FIELD(bool, set_item_disabled, is_item_disabled, disabled, false, false)
#undef ITEM_LIST_FIELD

void ItemList::select(int p_idx, bool p_single) {
	// With `p_single`, or in single mode, the item becomes the sole selection and the current
	// item; otherwise it joins the selection and `current` stays. With 1 and 3 selected in multi
	// mode, select(5, false) gives 1, 3 and 5, while select(5, true) leaves just 5. No signal is
	// emitted here; the input code reports changes itself.
	CHECK_INDEX(p_idx, items.size());
	if (p_single || select_mode == SELECT_SINGLE) {
		// Tested before the loop, so a refused item leaves the earlier selection whole.
		if (!items[p_idx].selectable) {
			return;
		}
		for (int i = 0; i < items.size(); i++) {
			items[i].selected = i == p_idx;
		}
		current = p_idx;
		// Drops a pending scroll request, so code that wants one must set it after selecting, as
		// `_move_to` does.
		scroll_to_current = false;
	} else if (items[p_idx].selectable) {
		items[p_idx].selected = true;
	}
	update();
}

void ItemList::unselect(int p_idx) {
	CHECK_INDEX(p_idx, items.size());
	items[p_idx].selected = false;
	// In multi mode the cursor stays on the item, so a later arrow key or shift range still starts
	// from it.
	if (select_mode != SELECT_MULTI) {
		current = -1;
	}
	update();
}

bool ItemList::is_selected(int p_idx) const {
	CHECK_INDEX_V(p_idx, items.size(), false);
	return items[p_idx].selected;
}

void ItemList::set_current(int p_current) {
	CHECK_INDEX(p_current, items.size());
	// In single mode the current item and the selection move together, so an item that is not
	// selectable changes neither. Multi mode moves the cursor alone.
	if (select_mode == SELECT_SINGLE) {
		select(p_current, true);
	} else {
		current = p_current;
		update();
	}
}

void ItemList::remove_item(int p_idx) {
	CHECK_INDEX(p_idx, items.size());
	items.remove(p_idx);
	update();
	layout_dirty = true;
}

void ItemList::clear() {
	items.clear();
	// Both the current index and a pending scroll refer to an item, so they go with the items.
	current = -1;
	scroll_to_current = false;
	update();
	layout_dirty = true;
}

void ItemList::sort_items_by_text() {
	if (items.size()) {
		items.sort();
	}
	update();
	layout_dirty = true;
	// `current` is an index and does not follow its item through the sort, but the selected flag
	// does. If the selected item moves from 4 to 1, the loop finds the flag at 1 and makes that
	// current.
	if (select_mode == SELECT_SINGLE) {
		for (int i = 0; i < items.size(); i++) {
			if (items[i].selected) {
				select(i, true);
				break;
			}
		}
	}
}

// Linear search from the front: among items with equal metadata the lowest index wins, and -1
// means no match.
int ItemList::find_metadata(const Variant &p_metadata) const {
	for (int i = 0; i < items.size(); i++) {
		if (items[i].metadata == p_metadata) {
			return i;
		}
	}
	return -1;
}

// ---- settings -----------------------------------------------------------

void ItemList::set_fixed_column_width(int p_size) {
	// Zero is allowed and turns the fixed width off: layout and drawing use the value only when it
	// is above zero.
	if (p_size < 0) {
		PRINT_ERROR("Condition ' p_size<0 ' is true.");
		return;
	}
	fixed_column_width = p_size;
	update();
	layout_dirty = true;
}

void ItemList::set_max_text_lines(int p_lines) {
	// `_draw_wrapped_text` sizes its line arrays by this setting and writes entry 0
	// unconditionally, so there must be at least one line.
	if (p_lines < 1) {
		PRINT_ERROR("Condition ' p_lines<1 ' is true.");
		return;
	}
	max_text_lines = p_lines;
	update();
	layout_dirty = true;
}

void ItemList::set_max_columns(int p_amount) {
	// Zero means no limit: `_layout` then starts from the largest int and lowers the count until
	// the rows fit.
	if (p_amount < 0) {
		PRINT_ERROR("Condition ' p_amount<0 ' is true.");
		return;
	}
	max_columns = p_amount;
	update();
}

void ItemList::set_select_mode(SelectMode p_mode) {
	select_mode = p_mode;
	update();
}

void ItemList::set_icon_mode(IconMode p_mode) {
	icon_mode = p_mode;
	update();
	layout_dirty = true;
}

void ItemList::set_min_icon_size(const Size2 &p_size) {
	min_icon_size = p_size;
	update();
}

void ItemList::ensure_current_is_visible() {
	// Only records the request. The item's rectangle may be stale now, so the scrolling is done at
	// the end of the next draw, after any layout.
	scroll_to_current = true;
	update();
}

void ItemList::_scroll_changed(double p_value) {
	// The scroll value enters when items are drawn, not in their rectangles, so a redraw is enough
	// and no layout is needed.
	update();
}

Rect2 ItemList::get_item_layout_rect(int p_idx) const {
	CHECK_INDEX_V(p_idx, items.size(), Rect2());
	// In content coordinates, as of the last layout: neither the scroll value nor the style box
	// offset is included.
	return items[p_idx].layout_rect;
}

// ---- layout ----------------------------------------------------------------

void ItemList::layout_now() {
	// Runs the layout at once, dirty or not, for callers that need rectangles before the next
	// draw. Width and page must be computed just as in the draw notification: `_layout` clears
	// `layout_dirty`, so the next draw takes these results as they are.
	Ref<StyleBox> bg = get_stylebox("bg");
	const int sb_width = control_float_to_int(scroll_bar->get_minimum_size().width);
	const Size2 size = get_size();
	const int fit_width = control_float_to_int(size.width - bg->get_minimum_size().width - sb_width);
	const float page = size.height - bg->get_minimum_size().height;
	scroll_bar->set_page(page);
	_layout(fit_width, page);
}

// Wrapped lines reserve space for `max_text_lines` lines; the product is
// taken in 64 bits and capped, so a huge line count cannot overflow.
static float item_list_text_block_height(int p_font_height, int p_line_separation, int p_lines) {
	// A font height of 14, a separation of 2 and 3 lines give 48. The cap of 1 << 24 is also the
	// bound up to which a float holds every whole number exactly.
	const int64_t h = int64_t(p_font_height + p_line_separation) * p_lines;
	return float(CLAMP(h, int64_t(-(1 << 24)), int64_t(1 << 24)));
}

// Measures every item, then places them row by row, starting over with fewer columns whenever a
// row overflows, and last sets the scroll range. With a fit width of 100, items 30 wide and a
// separation of 5, x runs 0, 35, 70; the fourth item would end at 135, so the second pass uses
// three columns.
void ItemList::_layout(float p_fit_width, float p_page) {
	Ref<Font> font = get_font("font");
	const int icon_margin = get_constant("icon_margin");
	const int line_separation = get_constant("line_separation");
	const int hseparation = get_constant("hseparation");
	const int vseparation = get_constant("vseparation");
	const int font_height = font.is_valid() ? control_float_to_int(font->get_height()) : 0;

	// A 16 by 16 icon, a margin of 4 and a text of 40 by 14 make 60 by 16 in left mode, where
	// widths add up. In top mode heights add up: with a font height of 14, a separation of 2 and
	// two lines the item is 40 by 16 + 4 + 32 = 52, whether or not the text fills both lines.
	for (int i = 0; i < items.size(); i++) {
		Item &it = items[i];
		Size2 minsize;
		if (it.icon.is_valid()) {
			minsize = it.icon->get_size();
			if (min_icon_size.x != 0) {
				minsize.x = MAX(minsize.x, min_icon_size.x);
			}
			if (min_icon_size.y != 0) {
				minsize.y = MAX(minsize.y, min_icon_size.y);
			}
			if (!it.text.empty()) {
				if (icon_mode == ICON_MODE_TOP) {
					minsize.y += icon_margin;
				} else {
					minsize.x += icon_margin;
				}
			}
		}
		if (!it.text.empty() && font.is_valid()) {
			const Size2 s = font->get_string_size(it.text);
			if (icon_mode == ICON_MODE_TOP) {
				minsize.x = MAX(minsize.x, s.width);
				minsize.y += item_list_text_block_height(font_height, line_separation, max_text_lines);
			} else {
				minsize.y = MAX(minsize.y, s.height);
				minsize.x += s.width;
			}
		}
		// Overrides the icon, minimum icon and text widths alike, so every column has the same
		// width; the height measured above stands.
		if (fixed_column_width > 0) {
			minsize.x = fixed_column_width;
		}
		it.layout_rect.size = minsize;
	}

	layout_columns = max_columns > 0 ? max_columns : 2147483647;
	Vector2 ofs;
	int col = 0;
	int max_h = 0;
	bool all_fit = false;
	// The loop ends because `col` returns to 0 on reaching `layout_columns`: at an overflow it is
	// smaller, so each restart lowers the count. At one column the width test is off, and an item
	// wider than the view is placed anyway.
	while (!all_fit) {
		guide_offsets.clear();
		ofs = Vector2();
		col = 0;
		max_h = 0;
		all_fit = true;
		// These flags tell the drawing code whether row and guide positions never step back, which
		// its searches by halving depend on. They are reset for each pass, since an abandoned pass
		// says nothing about the final rows.
		layout_rows_rise = true;
		layout_guides_rise = true;
		int last_guide = 0;
		for (int i = 0; i < items.size(); i++) {
			Item &it = items[i];
			if (layout_columns > 1 && ofs.x + it.layout_rect.size.x > p_fit_width) {
				// A row overflowed: fewer columns, from the start.
				layout_columns = MAX(col, 1);
				all_fit = false;
				break;
			}
			it.layout_rect.pos = ofs;
			const int h = control_float_to_int(it.layout_rect.size.y);
			if (max_h <= h) {
				max_h = h;
			}
			ofs.x += it.layout_rect.size.x + hseparation;
			col++;
			if (col == layout_columns) {
				// Guides lie between rows, so none follows the last item. A row at y 0 with height
				// 20 and a `vseparation` of 5 gets its guide at 0 + 2 + 20 = 22, and the next row
				// starts at 25.
				if (i < items.size() - 1) {
					const int guide = control_float_to_int(ofs.y + vseparation / 2 + max_h);
					if (!guide_offsets.empty() && guide < last_guide) {
						layout_guides_rise = false;
					}
					guide_offsets.push_back(guide);
					last_guide = guide;
				}
				ofs.x = 0;
				// A negative separation larger than the row height moves the next row up: height
				// 10 with -12 steps back by 2.
				if (max_h + vseparation < 0) {
					layout_rows_rise = false;
				}
				ofs.y += max_h + vseparation;
				col = 0;
				max_h = 0;
			}
		}
	}
	// Items in one row can differ in height, so their bottoms need not rise with the index; top
	// plus the tallest height does, and the draw search uses that sum. A NaN height, the one value
	// unequal to itself, would upset such comparisons, so it switches drawing to the full walk.
	layout_tallest = 0;
	for (int i = 0; i < items.size() && layout_rows_rise; i++) {
		const float h = items[i].layout_rect.size.y;
		if (h != h) {
			layout_rows_rise = false;
		} else if (h > layout_tallest) {
			layout_tallest = h;
		}
	}
	// A row that was filled has already added its height and separation to `ofs.y` and left
	// `max_h` at 0; an unfilled one still has its height in `max_h`. With two columns, items 20
	// high and a separation of 4, three items give 24 + 20 = 44 and four give 48 + 0.
	const float content_h = ofs.y + max_h;
	scroll_bar->set_max(MAX(p_page, content_h));
	// The maximum was just raised to at least one page, so this holds when the whole content fits;
	// the value then returns to 0 lest the list stay scrolled with its bar hidden.
	if (scroll_bar->get_max() <= p_page) {
		scroll_bar->set_val(0);
		scroll_bar->hide();
	} else {
		scroll_bar->show();
	}
	layout_dirty = false;
}

// Takes a point in content coordinates and returns the first item containing it, or else the one
// with the smallest distance as computed below, so a click on blank space can still pick an item.
// An empty list gives -1.
int ItemList::_hit_test(const Point2 &p_pos) const {
	int closest = -1;
	int closest_dist = 2147483647;
	for (int i = 0; i < items.size(); i++) {
		Rect2 rc = items[i].layout_rect;
		// An item in the last column is widened by the full control width, so the space to its
		// right belongs to its row. With three columns these are items 2, 5, 8 and so on; with one
		// column, every item.
		if (i % layout_columns == layout_columns - 1) {
			rc.size.width = get_size().width;
		}
		if (p_pos.x >= rc.pos.x && p_pos.x < rc.pos.x + rc.size.x && p_pos.y >= rc.pos.y && p_pos.y < rc.pos.y + rc.size.y) {
			return i;
		}
		float dist = 1e30f;
		if (p_pos.x < rc.pos.x) {
			dist = MIN(dist, rc.pos.x - p_pos.x);
		}
		if (p_pos.y < rc.pos.y) {
			dist = MIN(dist, rc.pos.y - p_pos.y);
		}
		if (p_pos.x >= rc.pos.x + rc.size.x) {
			dist = MIN(dist, p_pos.x - (rc.pos.x + rc.size.x));
		}
		if (p_pos.y >= rc.pos.y + rc.size.y) {
			dist = MIN(dist, p_pos.y - (rc.pos.y + rc.size.y));
		}
		// The strict comparison leaves an equal distance with the lower index.
		if (dist < closest_dist) {
			closest = i;
			closest_dist = control_float_to_int(dist);
		}
	}
	return closest;
}

// ---- drawing ------------------------------------------------------------

void ItemList::_draw_wrapped_text(const Item &p_item, const Ref<Font> &p_font, const Point2 &p_ofs, int p_width, int p_font_height, int p_line_separation, const Color &p_color, Vector<int> &r_line_ends, Vector<int> &r_line_widths) {
	// Works in two passes, because centring a line needs its width before its first character is
	// drawn. Breaks fall between characters, not words: five characters 10 wide in a width of 25
	// end their lines at 2, 4 and 5, and the last line starts at (25 - 10) / 2 = 7. The caller
	// passes the scratch arrays in so that one pair serves all items.
	const String &text = p_item.text;
	const int n = text.length();
	// At most one line per character (and one more): the scratch arrays
	// follow the text, not the setting.
	const int max_lines = MIN(max_text_lines, n + 1);
	r_line_ends.resize(max_lines);
	r_line_widths.resize(max_lines);
	int lines = 0;
	float w = 0;
	for (int j = 0; j <= n; j++) {
		const int c = j < n ? control_float_to_int(p_font->get_char_size(text[j], j + 1 < n ? text[j + 1] : 0).width) : 0;
		if (w + c > p_width || j == n) {
			r_line_ends[lines] = j;
			r_line_widths[lines] = control_float_to_int(w);
			lines++;
			w = c;
			if (lines >= max_lines) {
				break;
			}
		} else {
			w += c;
		}
	}
	int line = 0;
	float x = 0;
	RID ci = get_canvas_item();
	for (int j = 0; j < n; j++) {
		if (j == r_line_ends[line]) {
			line++;
			// Text cut by the line limit ends here: the last recorded end comes before n and no
			// further line was measured.
			if (line >= lines) {
				break;
			}
			x = 0;
		}
		const Point2 at = (p_ofs + Point2(int((p_width - r_line_widths[line]) / 2) + x, line * (p_font_height + p_line_separation))).floor();
		x += p_font->draw_char(ci, at, text[j], j + 1 < n ? text[j + 1] : 0, p_color);
	}
}

void ItemList::_notification(int p_what) {
	if (p_what == NOTIFICATION_RESIZED) {
		// The fit width follows the control's size, so the columns may change; the work itself
		// waits for the draw.
		layout_dirty = true;
		update();
		return;
	}
	if (p_what != NOTIFICATION_DRAW) {
		return;
	}
	RID ci = get_canvas_item();
	VisualServer::get_singleton()->canvas_item_set_clip(ci, true);
	Ref<StyleBox> bg = get_stylebox("bg");
	Ref<Font> font = get_font("font");
	if (bg.is_null() || font.is_null()) {
		return;
	}
	const int sb_width = control_float_to_int(scroll_bar->get_minimum_size().width);
	// Places the bar against the right edge, inside the margins of the style box.
	scroll_bar->set_anchor_and_margin(MARGIN_LEFT, ANCHOR_END, sb_width + bg->get_margin(MARGIN_RIGHT));
	scroll_bar->set_anchor_and_margin(MARGIN_RIGHT, ANCHOR_END, bg->get_margin(MARGIN_RIGHT));
	scroll_bar->set_anchor_and_margin(MARGIN_TOP, ANCHOR_BEGIN, bg->get_margin(MARGIN_TOP));
	scroll_bar->set_anchor_and_margin(MARGIN_BOTTOM, ANCHOR_END, bg->get_margin(MARGIN_BOTTOM));

	const Size2 size = get_size();
	const int fit_width = control_float_to_int(size.width - bg->get_minimum_size().width - sb_width);
	const float page = size.height - bg->get_minimum_size().height;
	scroll_bar->set_page(page);
	draw_style_box(bg, Rect2(Point2(), size));

	const int icon_margin = get_constant("icon_margin");
	const int line_separation = get_constant("line_separation");
	const bool focused = has_focus();
	Ref<StyleBox> sbsel = get_stylebox(focused ? "selected_focus" : "selected");
	Ref<StyleBox> cursor = get_stylebox(focused ? "cursor" : "cursor_unfocused");
	const Color guide_color = get_color("guide_color");
	const Color font_color = get_color("font_color");
	const Color font_color_selected = get_color("font_color_selected");
	const int font_height = control_float_to_int(font->get_height());
	Vector<int> line_ends;
	Vector<int> line_widths;

	if (focused) {
		Ref<StyleBox> focus = get_stylebox("bg_focus");
		// The focus box may reach outside the control, so the clip is lifted for it alone and
		// restored before the items are drawn.
		VisualServer::get_singleton()->canvas_item_add_clip_ignore(ci, true);
		draw_style_box(focus, Rect2(Point2(), size));
		VisualServer::get_singleton()->canvas_item_add_clip_ignore(ci, false);
	}
	// Must come before the scroll value is read below, since the layout can set it back to 0.
	if (layout_dirty) {
		_layout(fit_width, page);
	}

	Vector2 base_ofs = bg->get_offset();
	// `base_ofs` takes content to control coordinates, with the scroll cut to whole pixels. `clip`
	// stays in content coordinates: a page of 100 scrolled by 250 has its lower bound at 350, so
	// an item starting at 360 is not drawn.
	base_ofs.y -= int(scroll_bar->get_val());
	const Rect2 clip(Point2(), size - bg->get_minimum_size() + Vector2(0, scroll_bar->get_val()));
	// The canvas clip cuts everything above the control's top edge. What an
	// item draws stays within its row grown by the selection box's margins
	// and a line of text, so an item whose row ends that far above the top
	// draws nothing that shows and is skipped like the ones below the view:
	// the same picture, without a command per item scrolled past.
	const float reach = font_height + (sbsel.is_valid() ? sbsel->get_minimum_size().height : 0) + (cursor.is_valid() ? cursor->get_minimum_size().height : 0);
	const float above = -base_ofs.y - reach;

	// Read through const views: the walk passes every item and guide, and
	// the writable operator[] would ask each time whether to copy.
	const Vector<Item> &shown = items;
	const Vector<int> &guides = guide_offsets;
	// While the rows rise, the items whose rows end too far above (each at
	// most the tallest high) are a first stretch of the list, found by
	// halving: the walk starts after them.
	int first = 0;
	if (layout_rows_rise) {
		const float skipped_to = MAX(0.0f, above); // a bottom at or above it is skipped
		int hi = shown.size();
		while (first < hi) {
			const int mid = first + (hi - first) / 2;
			if (shown[mid].layout_rect.pos.y + layout_tallest <= skipped_to) {
				first = mid + 1;
			} else {
				hi = mid;
			}
		}
	}
	for (int i = first; i < shown.size(); i++) {
		const Item &it = shown[i];
		const Rect2 &lr = it.layout_rect;
		if (layout_rows_rise && lr.pos.y >= clip.size.y) {
			break; // this row and every one after it start below the view
		}
		if (lr.pos.x + lr.size.x <= 0 || lr.pos.x >= clip.size.x || lr.pos.y + lr.size.y <= 0 || lr.pos.y >= clip.size.y || lr.pos.y + lr.size.y <= above) {
			continue;
		}
		Rect2 rcache = lr;
		// In a single column the background, selection and cursor span the full fit width; icon
		// and text still use the item's own rectangle.
		if (layout_columns == 1) {
			rcache.size.width = fit_width - rcache.pos.x;
		}
		if (it.custom_bg_color.a > 0.001) {
			Rect2 r = rcache;
			r.pos += base_ofs;
			draw_rect(r, it.custom_bg_color);
		}
		// The box grows by its own margins so that its inner area matches the item: with side
		// margins of 4, an item at x 10 and 50 wide gets a box at x 6 and 58 wide. It is drawn
		// after the custom background and so covers it.
		if (it.selected && sbsel.is_valid()) {
			Rect2 r = rcache;
			r.pos += base_ofs;
			r.pos.x -= sbsel->get_margin(MARGIN_LEFT);
			r.size.x += sbsel->get_margin(MARGIN_LEFT) + sbsel->get_margin(MARGIN_RIGHT);
			r.pos.y -= sbsel->get_margin(MARGIN_TOP);
			r.size.y += sbsel->get_margin(MARGIN_TOP) + sbsel->get_margin(MARGIN_BOTTOM);
			draw_style_box(sbsel, r);
		}
		Vector2 text_ofs;
		if (it.icon.is_valid()) {
			Vector2 icon_ofs;
			if (min_icon_size != Vector2()) {
				icon_ofs = (min_icon_size - it.icon->get_size()) / 2;
			}
			Point2 centring;
			if (icon_mode == ICON_MODE_TOP) {
				centring = Point2(Math::floor(lr.size.width * 0.5 - it.icon->get_width() / 2), 0).floor();
				// The text starts after the larger of the icon and the minimum icon size, plus the
				// margin: the same space `_layout` set aside.
				text_ofs.y = MAX(it.icon->get_height(), min_icon_size.y) + icon_margin;
			} else {
				centring = Point2(0, Math::floor(lr.size.height * 0.5 - it.icon->get_height() / 2)).floor();
				text_ofs.x = MAX(it.icon->get_width(), min_icon_size.x) + icon_margin;
			}
			draw_texture(it.icon, icon_ofs + lr.pos + centring + base_ofs);
		}
		if (it.tag_icon.is_valid()) {
			draw_texture(it.tag_icon, lr.pos + base_ofs);
		}
		if (!it.text.empty()) {
			const Color c = it.selected ? font_color_selected : font_color;
			const Size2 ts = font->get_string_size(it.text);
			const int max_len = fixed_column_width > 0 ? fixed_column_width : control_float_to_int(ts.width);
			if (icon_mode == ICON_MODE_TOP) {
				text_ofs.y += font->get_ascent();
				text_ofs = text_ofs.floor() + base_ofs + lr.pos;
				_draw_wrapped_text(it, font, text_ofs, max_len, font_height, line_separation, c, line_ends, line_widths);
			} else {
				text_ofs.y += (lr.size.height - ts.height) * 0.5 + font->get_ascent();
				text_ofs = text_ofs.floor() + base_ofs + lr.pos;
				// `max_len` has lost its fraction: a text 40.6 wide gives 40, and the added pixel
				// raises the limit to 41 so that truncation alone does not cut the text.
				draw_string(font, text_ofs, it.text, c, max_len + 1);
			}
		}
		// Only multi mode needs a cursor box, as there the current item may be unselected.
		if (select_mode == SELECT_MULTI && i == current && cursor.is_valid()) {
			Rect2 r = rcache;
			r.pos += base_ofs;
			draw_style_box(cursor, r);
		}
	}
	// A line lights pixels within its half width (and a pixel of rounding)
	// of y: one farther outside the control is cut by its clip. While the
	// guides rise, those above are a first stretch, found by halving, and
	// the first below ends the walk.
	int first_guide = 0;
	if (layout_guides_rise) {
		int hi = guides.size();
		while (first_guide < hi) {
			const int mid = first_guide + (hi - first_guide) / 2;
			if (guides[mid] + base_ofs.y < -2) {
				first_guide = mid + 1;
			} else {
				hi = mid;
			}
		}
	}
	for (int i = first_guide; i < guides.size(); i++) {
		const float y = guides[i] + base_ofs.y;
		if (y > size.height + 2) {
			if (layout_guides_rise) {
				break;
			}
			continue;
		}
		if (y < -2) {
			continue;
		}
		draw_line(Vector2(bg->get_margin(MARGIN_LEFT), y), Vector2(size.width - bg->get_margin(MARGIN_LEFT), y), guide_color);
	}
	// Runs after any layout, so the rectangle is fresh. An item above the view is aligned to its
	// top, one below to its bottom: with a page of 100 at 50, an item at y 180 and 20 high gives
	// 200 - 100 = 100. The changed value comes back through `_scroll_changed`, which asks for
	// another draw. The request lasts for one draw, even without a valid current item.
	if (scroll_to_current && _current_valid()) {
		const Rect2 &r = items[current].layout_rect;
		const int from = int(scroll_bar->get_val());
		const int to = from + int(scroll_bar->get_page());
		if (r.pos.y < from) {
			scroll_bar->set_val(r.pos.y);
		} else if (r.pos.y + r.size.y > to) {
			scroll_bar->set_val(r.pos.y + r.size.y - (to - from));
		}
	}
	scroll_to_current = false;
}

String ItemList::get_tooltip(const Point2 &p_pos) const {
	// Maps the point as a click does, so blank space can show a nearby item's tip. The item's own
	// tooltip comes first, then its text, then the control's tooltip.
	Ref<StyleBox> bg = get_stylebox("bg");
	Point2 pos = p_pos - (bg.is_valid() ? bg->get_offset() : Point2());
	pos.y += scroll_bar->get_val();
	const int closest = _hit_test(pos);
	if (closest >= 0) {
		if (!items[closest].tooltip.empty()) {
			return items[closest].tooltip;
		}
		if (!items[closest].text.empty()) {
			return items[closest].text;
		}
	}
	return Control::get_tooltip(p_pos);
}

// ---- input --------------------------------------------------------------

// A keyboard or type-ahead move: the current item, scrolled into view. In
// single mode "item_selected" reports it only when it really was selected.
void ItemList::_move_to(int p_index, bool p_accept) {
	set_current(p_index);
	// Set after `set_current`, because `select` clears the request in single mode.
	scroll_to_current = true;
	update();
	if (p_accept) {
		accept_event();
	}
	// The signal comes last, so a handler that changes the list cannot disturb the steps above.
	if (select_mode == SELECT_SINGLE && _current_valid() && current == p_index && items[current].selected) {
		emit_signal("item_selected", current);
	}
}

void ItemList::_input_event(const InputEvent &p_event) {
	if (p_event.type == InputEvent::MOUSE_BUTTON && p_event.mouse_button.pressed) {
		const InputEventMouseButton &mb = p_event.mouse_button;
		if (mb.button_index == BUTTON_LEFT) {
			search_text = "";
			Ref<StyleBox> bg = get_stylebox("bg");
			Point2 pos = Point2(mb.x, mb.y) - (bg.is_valid() ? bg->get_offset() : Point2());
			pos.y += scroll_bar->get_val();
			const int closest = _hit_test(pos);
			if (closest >= 0) {
				// Signal handlers may free this list or shorten it. The saved id lets the code
				// look itself up before touching a member again, and indices are checked anew
				// against the size.
				const uint32_t id = get_instance_ID();
				if (select_mode == SELECT_MULTI && items[closest].selected && mb.mod.control) {
					unselect(closest);
					emit_signal("multi_selected", closest, false);
					return;
				}
				// Adds the range between the current and the clicked item. `select` without
				// `p_single` leaves `current` in place, so it stays the anchor: with current 2, a
				// shift click on 5 selects 2 to 5, and one on 0 then adds 0 and 1. Items already
				// selected are not reported again.
				if (select_mode == SELECT_MULTI && mb.mod.shift && _current_valid() && current != closest) {
					const int from = MIN(current, closest);
					const int to = MAX(current, closest);
					for (int i = from; i <= to; i++) {
						if (ObjectDB::get_instance(id) != this || i >= items.size()) {
							return;
						}
						const bool was = items[i].selected;
						select(i, false);
						if (!was && items[i].selected) {
							emit_signal("multi_selected", i, true);
						}
					}
					return;
				}
				const bool was = items[closest].selected;
				// In multi mode a plain click replaces the selection and moves the cursor; with
				// control held the item is added and the cursor stays.
				select(closest, select_mode == SELECT_SINGLE || !mb.mod.control);
				// Only an item that really became selected is reported.
				if (!was && items[closest].selected) {
					if (select_mode == SELECT_SINGLE) {
						emit_signal("item_selected", closest);
					} else {
						emit_signal("multi_selected", closest, true);
					}
					if (ObjectDB::get_instance(id) != this) {
						return;
					}
				}
				// The handler may have removed items, hence the size test. Activation does not
				// depend on the selection having changed, as the first click of a double click has
				// usually selected the item.
				if (mb.doubleclick && closest < items.size()) {
					emit_signal("item_activated", closest);
				}
				return;
			}
		} else if (mb.button_index == BUTTON_WHEEL_UP) {
			scroll_bar->set_val(scroll_bar->get_val() - scroll_bar->get_page() / 8);
		} else if (mb.button_index == BUTTON_WHEEL_DOWN) {
			scroll_bar->set_val(scroll_bar->get_val() + scroll_bar->get_page() / 8);
		}
	}
	if (!p_event.is_pressed() || items.size() == 0) {
		return;
	}
	// Taken in 64 bits because `layout_columns` stays at 2147483647 when everything fits in one
	// row, and the page keys multiply it by up to 4. In that case `count - cols` is negative, so
	// the down key does nothing.
	const int64_t count = items.size();
	const int64_t cols = layout_columns;
	const int64_t cur = current;
	const uint64_t interval = uint64_t(int64_t(GLOBAL_DEF("gui/incr_search_max_interval_msec", 2000)));
	// At the default of 2000 ms, up and down step between matches until 4000 ms after the last
	// typed character, while a character typed after 2000 ms starts a new search.
	const bool searching = !search_text.empty() && OS::get_singleton()->get_ticks_msec() - search_time_msec < interval * 2;

	if (p_event.is_action("ui_up")) {
		if (searching) {
			for (int64_t i = cur - 1; i >= 0; i--) {
				if (i < count && items[i].text.begins_with(search_text)) {
					_move_to(int(i), false);
					break;
				}
			}
			// Accepted even when nothing matched, so the key is not handled further during a
			// search.
			accept_event();
		} else if (cur >= cols) {
			_move_to(int(cur - cols), true);
		}
	} else if (p_event.is_action("ui_down")) {
		if (searching) {
			for (int64_t i = cur + 1; i < count; i++) {
				if (i >= 0 && items[i].text.begins_with(search_text)) {
					_move_to(int(i), false);
					break;
				}
			}
			accept_event();
		} else if (cur < count - cols) {
			_move_to(int(cur + cols), true);
		}
	} else if (p_event.is_action("ui_page_up") || p_event.is_action("ui_page_down")) {
		search_text = "";
		const int64_t dir = p_event.is_action("ui_page_up") ? -1 : 1;
		// Tries a jump of four rows, then three, two and one, so near an end it goes as far as the
		// list allows. With 3 columns, 12 items and current 4, page down rejects 16 and 13 and
		// lands on 10.
		for (int64_t k = 4; k > 0; k--) {
			const int64_t t = cur + dir * k * cols;
			if (t >= 0 && t < count) {
				_move_to(int(t), true);
				break;
			}
		}
	} else if (p_event.is_action("ui_left")) {
		search_text = "";
		// Stays within the row. The test for a negative index is needed because -1 % 3 is -1 in
		// C++, which would pass as a column other than the first.
		if (cur >= 0 && cur % cols != 0) {
			_move_to(int(cur - 1), true);
		}
	} else if (p_event.is_action("ui_right")) {
		search_text = "";
		if (cur % cols != cols - 1 && cur + 1 < count) {
			_move_to(int(cur + 1), true);
		}
	} else if (p_event.is_action("ui_cancel")) {
		search_text = "";
	} else if (p_event.is_action("ui_select")) {
		// Toggles the current item in multi mode; in single mode moving to an item already selects
		// it.
		if (select_mode == SELECT_MULTI && _current_valid()) {
			const int c = current;
			if (items[c].selectable && !items[c].selected) {
				select(c, false);
				emit_signal("multi_selected", c, true);
			} else if (items[c].selected) {
				unselect(c);
				emit_signal("multi_selected", c, false);
			}
		}
	} else if (p_event.is_action("ui_accept")) {
		search_text = "";
		if (_current_valid()) {
			emit_signal("item_activated", current);
		}
	} else if (p_event.type == InputEvent::KEY && p_event.key.unicode != 0) {
		const uint64_t now = OS::get_singleton()->get_ticks_msec();
		// Characters typed in quick succession build one prefix, so "a" then "b" looks for "ab".
		// The search starts from the top each time, so the first match wins; without a match the
		// current item stays and the prefix is kept.
		if (now - search_time_msec > interval) {
			search_text = "";
		}
		search_time_msec = now;
		search_text += String::chr(p_event.key.unicode);
		for (int i = 0; i < items.size(); i++) {
			if (items[i].text.begins_with(search_text)) {
				_move_to(i, false);
				break;
			}
		}
	}
}

// ---- script interface and life cycle ----------------------------------------

void ItemList::_bind_methods() {
	// The defaults let a script call `add_item` with a text alone and get a selectable item
	// without an icon.
	ObjectTypeDB::bind_method(_MD("add_item", "text", "icon:Texture", "selectable"), &ItemList::add_item, DEFVAL(Variant()), DEFVAL(true));
	ObjectTypeDB::bind_method(_MD("add_icon_item", "icon:Texture", "selectable"), &ItemList::add_icon_item, DEFVAL(true));
	ObjectTypeDB::bind_method(_MD("set_item_text", "idx", "text"), &ItemList::set_item_text);
	ObjectTypeDB::bind_method(_MD("get_item_text", "idx"), &ItemList::get_item_text);
	ObjectTypeDB::bind_method(_MD("set_item_icon", "idx", "icon:Texture"), &ItemList::set_item_icon);
	ObjectTypeDB::bind_method(_MD("get_item_icon:Texture", "idx"), &ItemList::get_item_icon);
	ObjectTypeDB::bind_method(_MD("set_item_selectable", "idx", "selectable"), &ItemList::set_item_selectable);
	ObjectTypeDB::bind_method(_MD("is_item_selectable", "idx"), &ItemList::is_item_selectable);
	ObjectTypeDB::bind_method(_MD("set_item_disabled", "idx", "disabled"), &ItemList::set_item_disabled);
	ObjectTypeDB::bind_method(_MD("is_item_disabled", "idx"), &ItemList::is_item_disabled);
	ObjectTypeDB::bind_method(_MD("set_item_metadata", "idx", "metadata"), &ItemList::set_item_metadata);
	ObjectTypeDB::bind_method(_MD("get_item_metadata", "idx"), &ItemList::get_item_metadata);
	ObjectTypeDB::bind_method(_MD("set_item_custom_bg_color", "idx", "custom_bg_color"), &ItemList::set_item_custom_bg_color);
	ObjectTypeDB::bind_method(_MD("get_item_custom_bg_color", "idx"), &ItemList::get_item_custom_bg_color);
	ObjectTypeDB::bind_method(_MD("set_item_tooltip", "idx", "tooltip"), &ItemList::set_item_tooltip);
	ObjectTypeDB::bind_method(_MD("get_item_tooltip", "idx"), &ItemList::get_item_tooltip);
	ObjectTypeDB::bind_method(_MD("select", "idx", "single"), &ItemList::select, DEFVAL(true));
	ObjectTypeDB::bind_method(_MD("unselect", "idx"), &ItemList::unselect);
	ObjectTypeDB::bind_method(_MD("is_selected", "idx"), &ItemList::is_selected);
	ObjectTypeDB::bind_method(_MD("get_item_count"), &ItemList::get_item_count);
	ObjectTypeDB::bind_method(_MD("remove_item", "idx"), &ItemList::remove_item);
	ObjectTypeDB::bind_method(_MD("clear"), &ItemList::clear);
	ObjectTypeDB::bind_method(_MD("sort_items_by_text"), &ItemList::sort_items_by_text);
	ObjectTypeDB::bind_method(_MD("set_fixed_column_width", "width"), &ItemList::set_fixed_column_width);
	ObjectTypeDB::bind_method(_MD("get_fixed_column_width"), &ItemList::get_fixed_column_width);
	ObjectTypeDB::bind_method(_MD("set_max_text_lines", "lines"), &ItemList::set_max_text_lines);
	ObjectTypeDB::bind_method(_MD("get_max_text_lines"), &ItemList::get_max_text_lines);
	ObjectTypeDB::bind_method(_MD("set_max_columns", "amount"), &ItemList::set_max_columns);
	ObjectTypeDB::bind_method(_MD("get_max_columns"), &ItemList::get_max_columns);
	ObjectTypeDB::bind_method(_MD("set_select_mode", "mode"), &ItemList::set_select_mode);
	ObjectTypeDB::bind_method(_MD("get_select_mode"), &ItemList::get_select_mode);
	ObjectTypeDB::bind_method(_MD("set_icon_mode", "mode"), &ItemList::set_icon_mode);
	ObjectTypeDB::bind_method(_MD("get_icon_mode"), &ItemList::get_icon_mode);
	ObjectTypeDB::bind_method(_MD("set_min_icon_size", "size"), &ItemList::set_min_icon_size);
	ObjectTypeDB::bind_method(_MD("get_min_icon_size"), &ItemList::get_min_icon_size);
	ObjectTypeDB::bind_method(_MD("ensure_current_is_visible"), &ItemList::ensure_current_is_visible);
	// Bound because the constructor connects the scroll bar's signal to this method by name.
	ObjectTypeDB::bind_method(_MD("_scroll_changed"), &ItemList::_scroll_changed);
	ObjectTypeDB::bind_method(_MD("_input_event"), &ItemList::_input_event);

	BIND_CONSTANT(ICON_MODE_TOP);
	BIND_CONSTANT(ICON_MODE_LEFT);
	BIND_CONSTANT(SELECT_SINGLE);
	BIND_CONSTANT(SELECT_MULTI);

	ObjectTypeDB::add_signal(get_type_static(), MethodInfo("item_selected", PropertyInfo(Variant::INT, "index")));
	ObjectTypeDB::add_signal(get_type_static(), MethodInfo("multi_selected", PropertyInfo(Variant::INT, "index"), PropertyInfo(Variant::BOOL, "selected")));
	ObjectTypeDB::add_signal(get_type_static(), MethodInfo("item_activated", PropertyInfo(Variant::INT, "index")));
}

ItemList::ItemList() {
	// Layout, drawing, tooltips and input use `scroll_bar` without a null check, relying on its
	// creation here.
	scroll_bar = memnew(VScrollBar);
	scroll_bar->set_h_size_flags(0);
	add_child(scroll_bar);
	layout_dirty = true;
	scroll_bar->connect("value_changed", this, "_scroll_changed");
	set_focus_mode(FOCUS_ALL);
}

ItemList::~ItemList() {}
