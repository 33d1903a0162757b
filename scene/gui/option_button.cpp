/*
 * Turns a press on the button into a choice from a menu and shows that choice on the button.
 * pressed() places and opens the menu; the menu's item_pressed signal brings an ID to _selected,
 * which finds the matching index and hands it to _select, where check marks, current, text and
 * icon change together. Selections made by code or by loading take the same _select path but stay
 * silent. Methods that touch the menu fetch it anew through get_popup and must cope with null.
 */
#include "scene/gui/option_button.h"

#include <cmath>

#include "core/object_type_db.h"
#include "scene/gui/popup_menu.h"

// Looks the menu up by instance ID on each call instead of keeping a pointer, so a freed menu
// yields null and not a dangling pointer. A menu that was moved to another parent counts as gone
// too.
PopupMenu *OptionButton::get_popup() const {
	Object *o = popup_id ? ObjectDB::get_instance(popup_id) : nullptr;
	PopupMenu *p = o ? o->cast_to<PopupMenu>() : nullptr;
	return p && p->get_parent() == this ? p : nullptr;
}

// A negative index or the current one returns silently, so choosing the same item twice in a row
// emits one signal. An index past the end is caught by the check before anything changes.
void OptionButton::_select(int p_idx, bool p_emit) {
	PopupMenu *popup = get_popup();
	if (!popup || p_idx < 0 || p_idx == current) {
		return;
	}
	CHECK_INDEX(p_idx, popup->get_item_count());
	// Rewriting the mark of each row clears whatever marks were there before: with three items and
	// p_idx 1 they become off, on, off.
	for (int i = 0; i < popup->get_item_count(); i++) {
		popup->set_item_checked(i, i == p_idx);
	}
	current = p_idx;
	set_text(popup->get_item_text(p_idx));
	set_icon(popup->get_item_icon(p_idx));
	// Emitted last, so a handler that asks for the selection already finds the new index, text and
	// icon.
	if (p_emit && is_inside_tree()) {
		emit_signal("item_selected", current);
	}
}

// The menu reports an ID while the selection is an index, hence the search. If several items share
// an ID, the first one is selected.
void OptionButton::_selected(int p_id) {
	PopupMenu *popup = get_popup();
	int selid = -1;
	// A missing menu skips the loop and leaves selid at -1, so the check below covers both that
	// case and an unknown ID.
	for (int i = 0; popup && i < popup->get_item_count(); i++) {
		if (popup->get_item_ID(i) == p_id) {
			selid = i;
			break;
		}
	}
	// clang-format off
	CHECK_COND(selid==-1);
	// clang-format on
	_select(selid, true);
}

// Setter of the "selected" property. An index that has no item yet is remembered for _set_items: 2
// arriving while the menu is empty goes to pending_select. A negative value also lands there and
// is ignored later.
void OptionButton::_select_int(int p_idx) {
	if (p_idx >= 0 && p_idx < get_item_count()) {
		pending_select = -1;
		_select(p_idx, false);
	} else {
		pending_select = p_idx;
	}
}

void OptionButton::add_item(const String &p_label, int p_ID) {
	PopupMenu *popup = get_popup();
	CHECK_NULL(popup);
	popup->add_check_item(p_label, p_ID);
	// The first item of an empty menu becomes the selection at once, without a signal, so a filled
	// button has something to show.
	if (popup->get_item_count() == 1) {
		_select(0, false);
	}
}

void OptionButton::add_icon_item(const Ref<Texture> &p_icon, const String &p_label, int p_ID) {
	PopupMenu *popup = get_popup();
	CHECK_NULL(popup);
	popup->add_icon_check_item(p_icon, p_label, p_ID);
	// Same rule as in add_item; the row already holds its icon here, so _select copies it to the
	// button as well.
	if (popup->get_item_count() == 1) {
		_select(0, false);
	}
}

// Item accessors forward to the menu, which checks the index.
#define OPTION_SET(m_name, m_type)                             \
	void OptionButton::m_name(int p_idx, m_type p_value) {     \
		if (PopupMenu *popup = get_popup()) {                   \
			popup->m_name(p_idx, p_value);                      \
		}                                                       \
	}
// The neutral value is returned only when the menu is gone; with a menu present, the result for a
// bad index is the menu's own.
#define OPTION_GET(m_name, m_type, m_neutral)                  \
	m_type OptionButton::m_name(int p_idx) const {             \
		PopupMenu *popup = get_popup();                         \
		return popup ? popup->m_name(p_idx) : m_neutral;        \
	}
OPTION_SET(set_item_text, const String &)
OPTION_SET(set_item_icon, const Ref<Texture> &)
OPTION_SET(set_item_disabled, bool)
OPTION_SET(set_item_ID, int)
OPTION_SET(set_item_metadata, const Variant &)
OPTION_GET(get_item_text, String, String())
OPTION_GET(get_item_icon, Ref<Texture>, Ref<Texture>())
OPTION_GET(get_item_ID, int, 0)
OPTION_GET(get_item_metadata, Variant, Variant())
OPTION_GET(is_item_disabled, bool, false)
#undef OPTION_SET
#undef OPTION_GET

int OptionButton::get_item_count() const {
	// Counts separators as well, since they are rows of the menu and take up an index.
	PopupMenu *popup = get_popup();
	return popup ? popup->get_item_count() : 0;
}

void OptionButton::add_separator() {
	if (PopupMenu *popup = get_popup()) {
		popup->add_separator();
	}
}

void OptionButton::clear() {
	if (PopupMenu *popup = get_popup()) {
		popup->clear();
	}
	set_text("");
	// Must be reset: if current stayed 0, the next first item would look already selected to
	// _select, which would return before copying its text.
	current = -1;
}

int OptionButton::get_selected_ID() const {
	// With no selection the result is 0, which can also be a real item's ID; get_selected() tells
	// the two apart by returning -1.
	return current < 0 ? 0 : get_item_ID(current);
}

Variant OptionButton::get_selected_metadata() const {
	return current < 0 ? Variant() : get_item_metadata(current);
}

// The selection follows its item: later items move down by one; removing the
// selected item leaves nothing selected.
void OptionButton::remove_item(int p_idx) {
	PopupMenu *popup = get_popup();
	CHECK_NULL(popup);
	// Checked here and not left to the menu, because the code below would still run: -1 is less
	// than a current of 0 and would shift the selection.
	CHECK_INDEX(p_idx, popup->get_item_count());
	popup->remove_item(p_idx);
	if (p_idx == current) {
		current = -1;
	} else if (p_idx < current) {
		// With item 3 selected, removing item 1 makes current 2, the new index of the same item.
		current--;
	}
}

Array OptionButton::_get_items() const {
	Array items(false);
	// Five entries per item in a fixed order; _set_items reads them back by offset, so both must
	// change together.
	for (int i = 0; i < get_item_count(); i++) {
		items.push_back(get_item_text(i));
		items.push_back(get_item_icon(i));
		items.push_back(is_item_disabled(i));
		items.push_back(get_item_ID(i));
		items.push_back(get_item_metadata(i));
	}
	return items;
}

void OptionButton::_set_items(const Array &p_items) {
	// A size that is not a multiple of five is rejected before clear(), which leaves the existing
	// items in place.
	CHECK_COND(p_items.size() % 5);
	const int pending = pending_select;
	clear();
	PopupMenu *popup = get_popup();
	CHECK_NULL(popup);
	for (int i = 0; i + 4 < p_items.size(); i += 5) {
		const String text = p_items[i];
		const Ref<Texture> icon = p_items[i + 1];
		const bool disabled = p_items[i + 2];
		const int id = p_items[i + 3];
		// The count before adding is the index the new row will get, so the setters below address
		// that row.
		const int idx = popup->get_item_count();
		add_item(text, id);
		popup->set_item_icon(idx, icon);
		popup->set_item_disabled(idx, disabled);
		popup->set_item_metadata(idx, p_items[i + 4]);
	}
	// Adding the first item has already selected index 0; a valid pending index now replaces it. A
	// pending 2 and 15 entries, thus three items, select the last one.
	if (pending >= 0 && pending < get_item_count()) {
		_select(pending, false);
	}
	// Dropped even when it did not fit, so that it cannot act on a later list.
	pending_select = -1;
}

void OptionButton::pressed() {
	PopupMenu *popup = get_popup();
	if (!popup) {
		return;
	}
	const Size2 size = get_size();
	// The menu's top edge meets the button's bottom edge: a button at (10, 20) that is 30 high
	// opens it at (10, 50). The width follows the button, and the height of 0 leaves the menu at
	// its minimum.
	popup->set_global_pos(get_global_pos() + Size2(0, size.height));
	popup->set_size(Size2(size.width, 0));
	popup->popup();
}

Size2 OptionButton::get_minimum_size() const {
	Size2 ms = Button::get_minimum_size();
	// Reserves room for the arrow beside the text and icon that Button measures.
	if (has_icon("arrow")) {
		ms.width += Control::get_icon("arrow")->get_width();
	}
	return ms;
}

void OptionButton::get_translatable_strings(List<String> *p_strings) const {
	if (PopupMenu *popup = get_popup()) {
		popup->get_translatable_strings(p_strings);
	}
}

void OptionButton::_notification(int p_what) {
	if (p_what != NOTIFICATION_DRAW || !has_icon("arrow")) {
		return;
	}
	Ref<Texture> arrow = Control::get_icon("arrow");
	const Size2 size = get_size();
	// Right-aligned and centred in height: on a 100 by 30 button, a 12 by 12 arrow with a margin
	// of 2 is drawn at x 86, y 9.
	const float x = size.width - arrow->get_width() - get_constant("arrow_margin");
	const int y = control_float_to_int(std::fabs((size.height - arrow->get_height()) * 0.5f));
	arrow->draw(get_canvas_item(), Point2(x, y), Color(1, 1, 1, 1));
}

void OptionButton::_bind_methods() {
	// Bound because the constructor connects the menu's signal to it by name.
	ObjectTypeDB::bind_method(_MD("_selected"), &OptionButton::_selected);
	ObjectTypeDB::bind_method(_MD("add_item", "label", "id"), &OptionButton::add_item, DEFVAL(-1));
	ObjectTypeDB::bind_method(_MD("add_icon_item", "texture:Texture", "label", "id"), &OptionButton::add_icon_item);
	ObjectTypeDB::bind_method(_MD("set_item_text", "idx", "text"), &OptionButton::set_item_text);
	ObjectTypeDB::bind_method(_MD("set_item_icon", "idx", "texture:Texture"), &OptionButton::set_item_icon);
	ObjectTypeDB::bind_method(_MD("set_item_disabled", "idx", "disabled"), &OptionButton::set_item_disabled);
	ObjectTypeDB::bind_method(_MD("set_item_ID", "idx", "id"), &OptionButton::set_item_ID);
	ObjectTypeDB::bind_method(_MD("set_item_metadata", "idx", "metadata"), &OptionButton::set_item_metadata);
	ObjectTypeDB::bind_method(_MD("get_item_text", "idx"), &OptionButton::get_item_text);
	ObjectTypeDB::bind_method(_MD("get_item_icon:Texture", "idx"), &OptionButton::get_item_icon);
	ObjectTypeDB::bind_method(_MD("get_item_ID", "idx"), &OptionButton::get_item_ID);
	ObjectTypeDB::bind_method(_MD("get_item_metadata", "idx"), &OptionButton::get_item_metadata);
	ObjectTypeDB::bind_method(_MD("is_item_disabled", "idx"), &OptionButton::is_item_disabled);
	ObjectTypeDB::bind_method(_MD("get_item_count"), &OptionButton::get_item_count);
	ObjectTypeDB::bind_method(_MD("add_separator"), &OptionButton::add_separator);
	ObjectTypeDB::bind_method(_MD("clear"), &OptionButton::clear);
	ObjectTypeDB::bind_method(_MD("select"), &OptionButton::select);
	ObjectTypeDB::bind_method(_MD("get_selected"), &OptionButton::get_selected);
	ObjectTypeDB::bind_method(_MD("get_selected_ID"), &OptionButton::get_selected_ID);
	ObjectTypeDB::bind_method(_MD("get_selected_metadata"), &OptionButton::get_selected_metadata);
	ObjectTypeDB::bind_method(_MD("remove_item", "idx"), &OptionButton::remove_item);
	ObjectTypeDB::bind_method(_MD("_select_int"), &OptionButton::_select_int);
	ObjectTypeDB::bind_method(_MD("_set_items"), &OptionButton::_set_items);
	ObjectTypeDB::bind_method(_MD("_get_items"), &OptionButton::_get_items);
	const StringName cls = get_type_static();
	// Listed ahead of "items", so a loaded index usually arrives before there are items to select;
	// _select_int keeps it until then.
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::INT, "selected"), "_select_int", "get_selected");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::ARRAY, "items", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_STORAGE | PROPERTY_USAGE_NETWORK), "_set_items", "_get_items");
	ObjectTypeDB::add_signal(cls, MethodInfo("item_selected", PropertyInfo(Variant::INT, "ID")));
}

OptionButton::OptionButton() {
	PopupMenu *popup = memnew(PopupMenu);
	popup->hide();
	popup->set_as_toplevel(true);
	add_child(popup);
	popup_id = popup->get_instance_ID();
	// Connected by name to the bound method; this is the route by which a user's choice reaches
	// the button.
	popup->connect("item_pressed", this, "_selected");
	set_text_align(ALIGN_LEFT);
}
