/*
 * Keeps a list of rows and turns keys and mouse events on them into item_pressed signals or opened
 * submenus. mouse_over is the highlighted row, shared by keyboard, mouse and drawing; submenu_over
 * is the row whose submenu waits for the timer. Hit testing, drawing and submenu placement each
 * walk the rows with the same heights and gaps, so a change to one must be made in the others. An
 * opened submenu receives the areas of its parent's other rows, and hides itself when the pointer
 * moves onto them.
 */
#include "scene/gui/popup_menu.h"

#include "core/os/keyboard.h"
#include "scene/main/timer.h"

// The right and bottom edges are excluded, so of two touching rectangles only one contains a point
// on their common edge.
static bool popup_menu_rect_has(const Rect2 &p_rect, const Point2 &p_point) {
	return p_point.x >= p_rect.pos.x && p_point.y >= p_rect.pos.y && p_point.x < p_rect.pos.x + p_rect.size.x && p_point.y < p_rect.pos.y + p_rect.size.y;
}

String PopupMenu::_get_accel_text(uint32_t p_accel) const {
	return keycode_get_string(p_accel);
}

float PopupMenu::_row_height(const Item &p_item, float p_font_height) const {
	// The taller of text and icon. _get_mouse_over, _row_top and the draw share this, which keeps
	// the highlighted row under the pointer.
	return p_item.icon.is_valid() ? MAX(p_font_height, p_item.icon->get_height()) : p_font_height;
}

// ---- rows --------------------------------------------------------------

void PopupMenu::_append(const Item &p_item, int p_ID) {
	Item item = p_item;
	// A negative ID asks for the next one from the counter, and explicit IDs do not advance it:
	// adding with -1, 5 and -1 gives 0, 5 and 1.
	if (p_ID < 0) {
		item.ID = id_counter++;
	} else {
		item.ID = p_ID;
	}
	items.push_back(item);
	update();
}

void PopupMenu::add_item(const String &p_label, int p_ID, uint32_t p_accel) {
	Item item;
	item.text = XL_MESSAGE(p_label);
	item.accel = p_accel;
	_append(item, p_ID);
}

void PopupMenu::add_icon_item(const Ref<Texture> &p_icon, const String &p_label, int p_ID, uint32_t p_accel) {
	Item item;
	item.icon = p_icon;
	item.text = p_label;
	item.accel = p_accel;
	_append(item, p_ID);
}

void PopupMenu::add_check_item(const String &p_label, int p_ID, uint32_t p_accel) {
	Item item;
	item.text = XL_MESSAGE(p_label);
	item.checkable = true;
	item.accel = p_accel;
	_append(item, p_ID);
}

void PopupMenu::add_icon_check_item(const Ref<Texture> &p_icon, const String &p_label, int p_ID, uint32_t p_accel) {
	Item item;
	item.icon = p_icon;
	item.text = XL_MESSAGE(p_label);
	item.checkable = true;
	item.accel = p_accel;
	_append(item, p_ID);
}

void PopupMenu::add_submenu_item(const String &p_label, const String &p_submenu, int p_ID) {
	Item item;
	item.text = XL_MESSAGE(p_label);
	// Stored as a node path and resolved only when the submenu opens, so the node may be added
	// after the item.
	item.submenu = p_submenu;
	_append(item, p_ID);
}

void PopupMenu::add_separator() {
	Item item;
	item.separator = true;
	// Bypasses _append, which would replace the -1 with a counter value. Separators therefore use
	// up no automatic ID.
	item.ID = -1;
	items.push_back(item);
	update();
}

// One setter and one getter body per field: the index check, then the field.
#define POPUP_MENU_FIELD(m_type, m_setter, m_getter, m_field, m_neutral, m_store) \
	void PopupMenu::m_setter(int p_idx, m_type p_value) {                         \
		CHECK_INDEX(p_idx, items.size());                                         \
		items[p_idx].m_field = m_store;                                           \
		update();                                                                 \
	}                                                                             \
	m_type PopupMenu::m_getter(int p_idx) const {                                 \
		CHECK_INDEX_V(p_idx, items.size(), m_neutral);                            \
		return items[p_idx].m_field;                                              \
	}

// The fifth argument is what the getter returns for a bad index; the setter then leaves the rows
// alone. The indices are row positions, separators included, not IDs.
POPUP_MENU_FIELD(bool, set_item_checked, is_item_checked, checked, false, p_value)
POPUP_MENU_FIELD(bool, set_item_as_checkable, is_item_checkable, checkable, false, p_value)
POPUP_MENU_FIELD(bool, set_item_as_separator, is_item_separator, separator, false, p_value)
POPUP_MENU_FIELD(bool, set_item_disabled, is_item_disabled, disabled, false, p_value)
POPUP_MENU_FIELD(int, set_item_ID, get_item_ID, ID, 0, p_value)
POPUP_MENU_FIELD(uint32_t, set_item_accelerator, get_item_accelerator, accel, 0, p_value)
#undef POPUP_MENU_FIELD

#define POPUP_MENU_REF_FIELD(m_type, m_setter, m_getter, m_field, m_neutral, m_store) \
	void PopupMenu::m_setter(int p_idx, const m_type &p_value) {                      \
		CHECK_INDEX(p_idx, items.size());                                             \
		items[p_idx].m_field = m_store;                                               \
		update();                                                                     \
	}                                                                                 \
	m_type PopupMenu::m_getter(int p_idx) const {                                     \
		CHECK_INDEX_V(p_idx, items.size(), m_neutral);                                \
		return items[p_idx].m_field;                                                  \
	}

POPUP_MENU_REF_FIELD(String, set_item_text, get_item_text, text, String(), XL_MESSAGE(p_value))
POPUP_MENU_REF_FIELD(Ref<Texture>, set_item_icon, get_item_icon, icon, Ref<Texture>(), p_value)
POPUP_MENU_REF_FIELD(Variant, set_item_metadata, get_item_metadata, metadata, Variant(), p_value)
POPUP_MENU_REF_FIELD(String, set_item_submenu, get_item_submenu, submenu, String(), p_value)
POPUP_MENU_REF_FIELD(String, set_item_tooltip, get_item_tooltip, tooltip, String(), p_value)
#undef POPUP_MENU_REF_FIELD

int PopupMenu::get_item_index(int p_ID) const {
	// IDs need not be unique; the first row that carries the ID is returned, or -1 if none does.
	for (int i = 0; i < items.size(); i++) {
		if (items[i].ID == p_ID) {
			return i;
		}
	}
	return -1;
}

int PopupMenu::find_item_by_accelerator(uint32_t p_accel) const {
	// The whole value has to match, and 0 finds the first row that has no accelerator.
	for (int i = 0; i < items.size(); i++) {
		if (items[i].accel == p_accel) {
			return i;
		}
	}
	return -1;
}

void PopupMenu::activate_item(int p_item) {
	CHECK_INDEX(p_item, items.size());
	CHECK_COND(items[p_item].separator);
	// Taken before the signal because the menu may be gone afterwards, and then even reading its
	// ID would touch freed memory.
	const uint32_t id = get_instance_ID();
	// The signal goes out before the menu hides, so handlers run while it is still open. Its
	// argument is the ID, not the row index.
	emit_signal("item_pressed", items[p_item].ID);
	// A handler may have freed the menu.
	if (ObjectDB::get_instance(id) != this) {
		return;
	}
	hide();
}

void PopupMenu::_reset_hover() {
	// Both are row indices and mean nothing once rows have moved. A submenu timer still running
	// then finds -1 and opens nothing.
	mouse_over = -1;
	submenu_over = -1;
}

void PopupMenu::remove_item(int p_idx) {
	items.remove(p_idx); // reports a bad index itself
	_reset_hover();
	update();
}

void PopupMenu::clear() {
	items.clear();
	_reset_hover();
	// A refilled menu numbers its items from 0 again, so automatic IDs stay the same from one
	// filling to the next.
	id_counter = 0;
	update();
}

void PopupMenu::set_invalidate_click_until_motion() {
	// Makes the next left release have no effect unless the pointer first travels more than 4
	// units, so the click that opened a menu need not also pick a row. The sum restarts here so
	// earlier movement does not count.
	accumulated_motion = Vector2();
	invalidated_click = true;
}

void PopupMenu::get_translatable_strings(List<String> *p_strings) const {
	for (int i = 0; i < items.size(); i++) {
		if (!items[i].text.empty()) {
			p_strings->push_back(items[i].text);
		}
	}
}

// ---- stored rows: 10 entries per row ----------------------------------

Array PopupMenu::_get_items() const {
	Array a;
	for (int i = 0; i < items.size(); i++) {
		const Item &it = items[i];
		// The order of these ten entries is the stored format: _set_items reads each by its
		// offset, so adding or moving one changes both methods and breaks arrays already saved.
		a.push_back(it.text);
		a.push_back(it.icon.is_valid() ? Variant(it.icon) : Variant());
		a.push_back(it.checkable);
		a.push_back(it.checked);
		a.push_back(it.disabled);
		a.push_back(it.ID);
		a.push_back(it.accel);
		a.push_back(it.metadata);
		a.push_back(it.submenu);
		a.push_back(it.separator);
	}
	return a;
}

void PopupMenu::_set_items(const Array &p_items) {
	// An array that does not hold whole rows is refused before clear(), so the present rows
	// survive.
	CHECK_COND(p_items.size() % 10);
	clear();
	for (int i = 0; i + 9 < p_items.size(); i += 10) {
		const String text = p_items[i];
		Object *icon_object = p_items[i + 1];
		// An empty entry or an object that is not a texture becomes a null icon, and the row is
		// drawn without one.
		Ref<Texture> icon(icon_object ? icon_object->cast_to<Texture>() : nullptr);
		const int id = p_items[i + 5];
		const int idx = items.size();
		add_item(text, id, 0);
		set_item_icon(idx, icon);
		set_item_as_checkable(idx, p_items[i + 2]);
		set_item_checked(idx, p_items[i + 3]);
		set_item_disabled(idx, p_items[i + 4]);
		// Set again because add_item replaces a negative ID by a counter value, while a saved
		// separator must get its -1 back.
		set_item_ID(idx, id);
		set_item_metadata(idx, p_items[i + 7]);
		set_item_as_separator(idx, p_items[i + 9]);
		set_item_accelerator(idx, int(p_items[i + 6]));
		set_item_submenu(idx, p_items[i + 8]);
	}
}

// ---- layout -------------------------------------------------------------

Size2 PopupMenu::get_minimum_size() const {
	Ref<StyleBox> panel = get_stylebox("panel");
	Ref<Font> font = get_font("font");
	Ref<Texture> check = get_icon("checked");
	const int hsep = get_constant("hseparation");
	const int vsep = get_constant("vseparation");
	Size2 minsize = panel.is_valid() ? panel->get_minimum_size() : Size2();
	const float font_h = font.is_valid() ? control_float_to_int(font->get_height()) : 0;
	// One separation is included, as in the draw, which advances by the check icon's width plus
	// the same gap.
	const float check_w = (check.is_valid() ? check->get_width() : 0) + hsep;

	float max_w = 0;
	float accel_max_w = 0;
	for (int i = 0; i < items.size(); i++) {
		const Item &it = items[i];
		Size2 size;
		if (it.icon.is_valid()) {
			size.height = MAX(font_h, it.icon->get_height());
			size.width = it.icon->get_width() + hsep;
		} else {
			size.height = font_h;
		}
		if (it.checkable) {
			size.width += check_w;
		}
		if (font.is_valid()) {
			size.width += font->get_string_size(it.text).width;
		}
		// Gaps lie between rows, not before the first: three rows of 20 with a separation of 4
		// make 68.
		if (i > 0) {
			size.height += vsep;
		}
		if (it.accel && font.is_valid()) {
			// Two separations keep the accelerator text clear of the label to its left.
			const int accel_w = control_float_to_int(hsep * 2 + font->get_string_size(_get_accel_text(it.accel)).width);
			accel_max_w = MAX(accel_w, accel_max_w);
		}
		minsize.height += size.height;
		max_w = MAX(max_w, size.width);
	}
	// The widest row and the widest accelerator are added even if they belong to different rows,
	// because accelerators form one right-aligned column: a label of 120 and another row's
	// accelerator of 40 need 160.
	minsize.width += max_w + accel_max_w;
	return minsize;
}

int PopupMenu::_get_mouse_over(const Point2 &p_pos) const {
	// Tests the full width, so the panel's side borders belong to the row beside them. Separators
	// and disabled rows are returned too; callers filter them.
	if (p_pos.x < 0 || p_pos.x >= get_size().width) {
		return -1;
	}
	Ref<StyleBox> panel = get_stylebox("panel");
	Ref<Font> font = get_font("font");
	const int vsep = get_constant("vseparation");
	const float font_h = font.is_valid() ? font->get_height() : 0;
	float y = panel.is_valid() ? panel->get_offset().y : 0;
	if (p_pos.y < y) {
		return -1;
	}
	for (int i = 0; i < items.size(); i++) {
		// The gap is added before the test, so it belongs to the row below it. With a panel offset
		// of 4, rows of 20 and gaps of 4, row 0 ends at 24 and y 25 already gives row 1, which
		// ends at 48.
		if (i > 0) {
			y += vsep;
		}
		y += _row_height(items[i], font_h);
		if (y > p_pos.y) {
			return i;
		}
	}
	return -1;
}

// The top of row p_idx where the draw puts it; the menu need not have been
// drawn since its rows changed.
int PopupMenu::_row_top(int p_idx) const {
	Ref<StyleBox> panel = get_stylebox("panel");
	Ref<Font> font = get_font("font");
	const int vsep = get_constant("vseparation");
	const float font_h = font.is_valid() ? font->get_height() : 0;
	float y = panel.is_valid() ? panel->get_offset().y : 0;
	for (int i = 0; i < p_idx && i < items.size(); i++) {
		// Each row above adds its height and one gap: with an offset of 4, rows of 20 and gaps of
		// 4, row 2 starts at 4 + 24 + 24 = 52.
		y += _row_height(items[i], font_h) + vsep;
	}
	return control_float_to_int(y);
}

bool PopupMenu::has_point(const Point2 &p_point) const {
	// These rectangles can lie outside the menu. Claiming their points lets the menu receive the
	// motion events there, which the autohide test in _input_event depends on.
	if (popup_menu_rect_has(parent_rect, p_point)) {
		return true;
	}
	for (const List<Rect2>::Element *E = autohide_areas.front(); E; E = E->next()) {
		if (popup_menu_rect_has(E->get(), p_point)) {
			return true;
		}
	}
	return Control::has_point(p_point);
}

String PopupMenu::get_tooltip(const Point2 &p_pos) const {
	const int over = _get_mouse_over(p_pos);
	return over < 0 ? String() : items[over].tooltip;
}

// ---- drawing ------------------------------------------------------------

void PopupMenu::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_MOUSE_ENTER:
			// Key presses then reach the menu the pointer is in, so the arrow keys continue from
			// the hovered row.
			grab_focus();
			break;
		case NOTIFICATION_MOUSE_EXIT:
			// Also disarms a waiting submenu: the timeout compares mouse_over with submenu_over,
			// and -1 no longer matches.
			if (mouse_over >= 0) {
				mouse_over = -1;
				update();
			}
			break;
		case NOTIFICATION_DRAW: {
			RID ci = get_canvas_item();
			Ref<StyleBox> panel = get_stylebox("panel");
			Ref<StyleBox> hover = get_stylebox("hover");
			Ref<StyleBox> separator = get_stylebox("separator");
			Ref<Font> font = get_font("font");
			Ref<Texture> check = get_icon("checked");
			Ref<Texture> uncheck = get_icon("unchecked");
			Ref<Texture> submenu = get_icon("submenu");
			const Color font_color = get_color("font_color");
			const Color font_color_disabled = get_color("font_color_disabled");
			const Color font_color_accel = get_color("font_color_accel");
			const Color font_color_hover = get_color("font_color_hover");
			const int hsep = get_constant("hseparation");
			const int vsep = get_constant("vseparation");
			// The rows below use these resources without further checks, so one missing resource
			// leaves the whole menu undrawn.
			if (panel.is_null() || hover.is_null() || separator.is_null() || font.is_null() || check.is_null() || uncheck.is_null() || submenu.is_null()) {
				return;
			}
			const float font_h = font->get_height();
			const float width = get_size().width;
			const float inner_w = width - panel->get_minimum_size().width;
			panel->draw(ci, Rect2(Point2(), get_size()));

			Point2 ofs = panel->get_offset();
			for (int i = 0; i < items.size(); i++) {
				Item &it = items[i];
				if (i > 0) {
					ofs.y += vsep;
				}
				Point2 item_ofs = ofs;
				const float h = _row_height(it, font_h);
				if (i == mouse_over) {
					// Drawn before the row's content so it lies beneath it. It reaches one
					// separation past the row on each side: a row of 100 by 20 with both
					// separations at 4 gets a box of 108 by 28.
					hover->draw(ci, Rect2(ofs + Point2(-hsep, -vsep), Size2(inner_w + hsep * 2, h + vsep * 2)));
				}
				if (it.separator) {
					// The style box's own height, centre plus borders, is used, and the line is
					// centred in a row that is as high as a text row.
					const int sep_h = control_float_to_int(separator->get_center_size().height + separator->get_minimum_size().height);
					separator->draw(ci, Rect2(ofs + Point2(0, Math::floor((h - sep_h) * 0.5)), Size2(inner_w, sep_h)));
				}
				if (it.checkable) {
					(it.checked ? check : uncheck)->draw(ci, item_ofs + Point2(0, Math::floor((h - check->get_height()) * 0.5)));
					// Check, icon and text sit side by side; each part moves the start of the next
					// by its width and one gap, the same sums as in get_minimum_size.
					item_ofs.x += check->get_width() + hsep;
				}
				if (it.icon.is_valid()) {
					it.icon->draw(ci, item_ofs + Point2(0, Math::floor((h - it.icon->get_height()) * 0.5)));
					item_ofs.x += it.icon->get_width() + hsep;
				}
				if (!it.submenu.empty()) {
					// The floor comes before the halving: the arrow may sit on a half pixel.
					submenu->draw(ci, Point2(width - panel->get_margin(MARGIN_RIGHT) - submenu->get_width(), item_ofs.y + Math::floor(h - submenu->get_height()) * 0.5));
				}
				// Text is placed by its baseline, so the ascent is added to the row's top; text_dy
				// then centres it beside a taller icon.
				item_ofs.y += font->get_ascent();
				const float text_dy = Math::floor((h - font_h) * 0.5);
				if (!it.separator) {
					const Color c = it.disabled ? font_color_disabled : (i == mouse_over ? font_color_hover : font_color);
					font->draw(ci, item_ofs + Point2(0, text_dy), it.text, c);
				}
				if (it.accel) {
					const String accel = _get_accel_text(it.accel);
					// Aligned to the panel's inner right edge by subtracting the text's width, so
					// accelerators of different length end at the same x.
					const float accel_x = width - panel->get_margin(MARGIN_RIGHT) - font->get_string_size(accel).width;
					font->draw(ci, Point2(accel_x, item_ofs.y + text_dy), accel, i == mouse_over ? font_color_hover : font_color_accel);
				}
				ofs.y += h;
			}
		} break;
	}
}

// ---- input --------------------------------------------------------------

void PopupMenu::_input_event(const InputEvent &p_event) {
	switch (p_event.type) {
		case InputEvent::KEY: {
			if (!p_event.key.pressed) {
				break;
			}
			const uint32_t code = p_event.key.scancode;
			if (code == KEY_UP || code == KEY_DOWN) {
				const int dir = code == KEY_UP ? -1 : 1;
				// The minimum pulls a stale index back to the end of the list: with 3 rows and
				// mouse_over 5, UP starts at row 2. With nothing hovered, DOWN starts at row 0 and
				// UP finds no row.
				const int from = MIN(mouse_over, items.size()) + dir;
				// Skips separators and disabled rows and does not wrap; if no usable row lies that
				// way, the highlight stays where it is.
				for (int i = from; i >= 0 && i < items.size(); i += dir) {
					if (!items[i].separator && !items[i].disabled) {
						mouse_over = i;
						update();
						break;
					}
				}
			} else if (code == KEY_RETURN || code == KEY_ENTER) {
				if (mouse_over >= 0 && mouse_over < items.size() && !items[mouse_over].separator) {
					activate_item(mouse_over); // may free the menu: nothing after it
				}
			}
		} break;
		case InputEvent::MOUSE_BUTTON: {
			const InputEventMouseButton &b = p_event.mouse_button;
			// Rows react to the release, so a button can be pressed on one row and let go on
			// another, and the latter counts.
			if (b.pressed) {
				break;
			}
			if (b.button_index == BUTTON_WHEEL_UP || b.button_index == BUTTON_WHEEL_DOWN) {
				Ref<Font> font = get_font("font");
				// One wheel notch moves the menu by three text rows: a font height of 16 and a
				// separation of 4 give 60.
				const int step = control_float_to_int(((font.is_valid() ? font->get_height() : 0) + get_constant("vseparation")) * 3);
				int dy = 0;
				// The whole menu is moved, not its content, and only while an edge in that
				// direction is off the screen.
				if (b.button_index == BUTTON_WHEEL_UP && get_global_pos().y < 0) {
					dy = step;
				} else if (b.button_index == BUTTON_WHEEL_DOWN && get_global_pos().y + get_size().y > get_viewport_rect().size.y) {
					dy = -step;
				}
				if (dy) {
					set_pos(get_pos() + Point2(0, dy));
					InputEvent motion;
					motion.type = InputEvent::MOUSE_MOTION;
					motion.mouse_motion.x = b.x;
					// The pointer stood still while the menu moved under it, so its local position
					// changes the other way: y 100 after a move of 60 becomes 40. The made-up
					// motion event updates the highlight.
					motion.mouse_motion.y = b.y - dy;
					_input_event(motion);
				}
				break;
			}
			if (b.button_index != BUTTON_LEFT) {
				break;
			}
			const int over = _get_mouse_over(Point2(b.x, b.y));
			// Swallows just this one release; the flag is cleared so the next click works without
			// any motion.
			if (invalidated_click) {
				invalidated_click = false;
				break;
			}
			if (over < 0 || items[over].separator || items[over].disabled) {
				break;
			}
			// A click opens the submenu at once, without the timer, and the row emits no
			// item_pressed.
			if (!items[over].submenu.empty()) {
				_activate_submenu(over);
			} else {
				activate_item(over);
			}
		} break;
		case InputEvent::MOUSE_MOTION: {
			const InputEventMouseMotion &m = p_event.mouse_motion;
			if (invalidated_click) {
				accumulated_motion += Vector2(m.relative_x, m.relative_y);
				// Measures the length of the summed steps, not the path travelled, so a trembling
				// hand that goes back and forth does not enable the click.
				if (accumulated_motion.length() > 4) {
					invalidated_click = false;
				}
			}
			const Point2 pos(m.x, m.y);
			// A submenu may overlap its parent, for instance after being moved back onto the
			// screen; a point on the submenu itself must not hide it.
			const bool outside = pos.x < 0 || pos.y < 0 || pos.x >= get_size().width || pos.y >= get_size().height;
			for (const List<Rect2>::Element *E = autohide_areas.front(); E; E = E->next()) {
				if (outside && popup_menu_rect_has(E->get(), pos)) {
					// Deferred so the menu is not hidden in the middle of its own input event.
					call_deferred("hide");
					return;
				}
			}
			const int over = _get_mouse_over(pos);
			// Such rows leave the highlight on the last usable row instead of clearing it. A row
			// with a negative ID is skipped here as well.
			if (over < 0 || items[over].separator || items[over].disabled || items[over].ID < 0) {
				break;
			}
			// The timer starts on arrival at the row, not on each motion within it; restarting
			// each time would hold the submenu back while the pointer moves.
			if (!items[over].submenu.empty() && submenu_over != over) {
				submenu_over = over;
				submenu_timer->start();
			}
			if (over != mouse_over) {
				mouse_over = over;
				update();
			}
		} break;
		default:
			break;
	}
}

// ---- submenus -----------------------------------------------------------

void PopupMenu::_submenu_timeout() {
	// Opens only if the pointer is still on the row that started the timer; the range test covers
	// -1 on both sides and rows that have gone since.
	if (mouse_over == submenu_over && mouse_over >= 0 && mouse_over < items.size()) {
		const int over = mouse_over;
		// Reset before opening, so that hovering the same row later can start the timer again.
		submenu_over = -1;
		_activate_submenu(over);
	}
}

void PopupMenu::_activate_submenu(int p_idx) {
	CHECK_INDEX(p_idx, items.size());
	const String path = items[p_idx].submenu;
	// The path is resolved from this menu, so a plain name means one of its direct children.
	Node *n = get_node(NodePath(path));
	EXPLAIN("item subnode does not exist: " + path);
	CHECK_COND(!n);
	Popup *pm = n->cast_to<Popup>();
	EXPLAIN("item subnode is not a Popup: " + path);
	CHECK_COND(!pm);
	// An open submenu is left as it is, neither moved nor shown a second time.
	if (pm->is_visible()) {
		return;
	}
	// The parent's rectangle and row positions are measured before the popup call, since its
	// handlers may change the rows or free this menu.
	const Point2 global = get_global_pos();
	const Rect2 pr(global, get_size());
	Ref<StyleBox> panel = get_stylebox("panel");
	const int row_top = _row_top(p_idx);
	// For the last row the -1 means that there is nothing below it.
	const int next_top = p_idx + 1 < items.size() ? _row_top(p_idx + 1) : -1;
	const uint32_t id = get_instance_ID();
	const uint32_t sub_id = pm->get_instance_ID();
	// Starts at the parent's right edge, raised by the panel offset so the first submenu row lines
	// up with the parent's row. A parent at (100, 50), 120 wide, with row_top 28 and offset 4,
	// gives (220, 74).
	pm->set_pos(global + Point2(get_size().width, row_top - (panel.is_valid() ? panel->get_offset().y : 0)));
	pm->popup(); // "about_to_show" may free either menu
	if (ObjectDB::get_instance(id) != this || ObjectDB::get_instance(sub_id) != pm) {
		return;
	}
	// Any Popup can serve as a submenu, but only a PopupMenu has autohide areas; others are done
	// at this point.
	PopupMenu *sub = pm->cast_to<PopupMenu>();
	if (!sub) {
		return;
	}
	Rect2 r = pr;
	// Brings the parent's rectangle into the submenu's local coordinates, which its motion events
	// use. The submenu's position is read only now because showing it may have moved it.
	r.pos -= sub->get_global_pos();
	// Areas from an earlier opening were relative to another position or row.
	sub->clear_autohide_areas();
	// One area covers the parent above the row, the next one the part below; the row itself stays
	// free so the pointer can cross from it. For a parent 100 high with the row from 28 to 52,
	// they span 0 to 28 and 52 to 100.
	sub->add_autohide_area(Rect2(r.pos, Size2(r.size.width, row_top)));
	if (next_top >= 0) {
		sub->add_autohide_area(Rect2(r.pos.x, r.pos.y + next_top, r.size.width, r.size.height - next_top));
	}
}

// ---- script interface and life cycle ------------------------------------

void PopupMenu::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("_input_event"), &PopupMenu::_input_event);
	ObjectTypeDB::bind_method(_MD("add_icon_item", "texture", "label", "id", "accel"), &PopupMenu::add_icon_item, DEFVAL(-1), DEFVAL(0));
	ObjectTypeDB::bind_method(_MD("add_item", "label", "id", "accel"), &PopupMenu::add_item, DEFVAL(-1), DEFVAL(0));
	ObjectTypeDB::bind_method(_MD("add_icon_check_item", "texture", "label", "id", "accel"), &PopupMenu::add_icon_check_item, DEFVAL(-1), DEFVAL(0));
	ObjectTypeDB::bind_method(_MD("add_check_item", "label", "id", "accel"), &PopupMenu::add_check_item, DEFVAL(-1), DEFVAL(0));
	ObjectTypeDB::bind_method(_MD("add_submenu_item", "label", "submenu", "id"), &PopupMenu::add_submenu_item, DEFVAL(-1));
	ObjectTypeDB::bind_method(_MD("set_item_text", "idx", "text"), &PopupMenu::set_item_text);
	ObjectTypeDB::bind_method(_MD("set_item_icon", "idx", "icon"), &PopupMenu::set_item_icon);
	ObjectTypeDB::bind_method(_MD("set_item_accelerator", "idx", "accel"), &PopupMenu::set_item_accelerator);
	ObjectTypeDB::bind_method(_MD("set_item_metadata", "idx", "metadata"), &PopupMenu::set_item_metadata);
	// The macro-made setter takes a second argument, the new checked state, after the index.
	ObjectTypeDB::bind_method(_MD("set_item_checked", "idx"), &PopupMenu::set_item_checked);
	ObjectTypeDB::bind_method(_MD("set_item_disabled", "idx", "disabled"), &PopupMenu::set_item_disabled);
	ObjectTypeDB::bind_method(_MD("set_item_submenu", "idx", "submenu"), &PopupMenu::set_item_submenu);
	ObjectTypeDB::bind_method(_MD("set_item_as_separator", "idx", "enable"), &PopupMenu::set_item_as_separator);
	ObjectTypeDB::bind_method(_MD("set_item_as_checkable", "idx", "enable"), &PopupMenu::set_item_as_checkable);
	ObjectTypeDB::bind_method(_MD("set_item_ID", "idx", "id"), &PopupMenu::set_item_ID);
	ObjectTypeDB::bind_method(_MD("get_item_text", "idx"), &PopupMenu::get_item_text);
	ObjectTypeDB::bind_method(_MD("get_item_icon", "idx"), &PopupMenu::get_item_icon);
	ObjectTypeDB::bind_method(_MD("get_item_metadata", "idx"), &PopupMenu::get_item_metadata);
	ObjectTypeDB::bind_method(_MD("get_item_accelerator", "idx"), &PopupMenu::get_item_accelerator);
	ObjectTypeDB::bind_method(_MD("get_item_submenu", "idx"), &PopupMenu::get_item_submenu);
	ObjectTypeDB::bind_method(_MD("is_item_separator", "idx"), &PopupMenu::is_item_separator);
	ObjectTypeDB::bind_method(_MD("is_item_checkable", "idx"), &PopupMenu::is_item_checkable);
	ObjectTypeDB::bind_method(_MD("is_item_checked", "idx"), &PopupMenu::is_item_checked);
	ObjectTypeDB::bind_method(_MD("is_item_disabled", "idx"), &PopupMenu::is_item_disabled);
	ObjectTypeDB::bind_method(_MD("get_item_ID", "idx"), &PopupMenu::get_item_ID);
	ObjectTypeDB::bind_method(_MD("get_item_index", "id"), &PopupMenu::get_item_index);
	ObjectTypeDB::bind_method(_MD("get_item_count"), &PopupMenu::get_item_count);
	ObjectTypeDB::bind_method(_MD("add_separator"), &PopupMenu::add_separator);
	ObjectTypeDB::bind_method(_MD("remove_item", "idx"), &PopupMenu::remove_item);
	ObjectTypeDB::bind_method(_MD("clear"), &PopupMenu::clear);
	ObjectTypeDB::bind_method(_MD("_set_items"), &PopupMenu::_set_items);
	ObjectTypeDB::bind_method(_MD("_get_items"), &PopupMenu::_get_items);
	// Has to be bound because the constructor connects the timer to it by name.
	ObjectTypeDB::bind_method(_MD("_submenu_timeout"), &PopupMenu::_submenu_timeout);

	// Each load replaces all rows, as _set_items clears the menu first.
	ObjectTypeDB::add_property(get_type_static(), PropertyInfo(Variant::ARRAY, "items", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_STORAGE | PROPERTY_USAGE_NETWORK), "_set_items", "_get_items");
	ObjectTypeDB::add_signal(get_type_static(), MethodInfo("item_pressed", PropertyInfo(Variant::INT, "ID")));
}

PopupMenu::PopupMenu() {
	_set_custom_has_point();
	// Without focus the menu could not take the arrow and return keys handled in _input_event.
	set_focus_mode(FOCUS_ALL);
	set_as_toplevel(true);
	submenu_timer = memnew(Timer);
	// The delay before a hovered submenu opens; it keeps submenus shut while the pointer merely
	// passes over their rows. One-shot, so each start leads to at most one timeout.
	submenu_timer->set_wait_time(0.3);
	submenu_timer->set_one_shot(true);
	submenu_timer->connect("timeout", this, "_submenu_timeout");
	add_child(submenu_timer);
}

PopupMenu::~PopupMenu() {}
