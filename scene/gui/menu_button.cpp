/*
 * Opens a child PopupMenu under the button and lets that menu's accelerators work from the
 * keyboard while it is closed. The menu is held by instance id and looked up through get_popup at
 * each use, since scripts run by signals may free or move it. The rows live in the menu itself;
 * the "items" property here only forwards to it.
 */
#include "scene/gui/menu_button.h"

#include "core/object_type_db.h"
#include "core/os/keyboard.h"
#include "scene/gui/popup_menu.h"

// Null once the menu is freed or has another parent, so callers must test the result.
PopupMenu *MenuButton::get_popup() const {
	Object *o = popup_id ? ObjectDB::get_instance(popup_id) : nullptr;
	PopupMenu *p = o ? o->cast_to<PopupMenu>() : nullptr;
	return p && p->get_parent() == this ? p : nullptr;
}

void MenuButton::pressed() {
	const uint32_t id = get_instance_ID();
	emit_signal("about_to_show");
	// A handler may have freed this button, so the id is checked before any member is touched.
	PopupMenu *popup = ObjectDB::get_instance(id) ? get_popup() : nullptr;
	if (!popup) {
		return;
	}
	const Point2 p = get_global_pos();
	popup->set_global_pos(p + Size2(0, get_size().height));
	popup->set_size(Size2(get_size().width, 0));
	popup->popup();
	// The parent rectangle is measured after popup() moved the menu back on
	// screen: measured before, a menu moved near an edge would take a press on
	// this button for a press outside it.
	if (!ObjectDB::get_instance(id) || !(popup = get_popup())) {
		return;
	}
	// Relative to the menu: a button at (100, 50) with its menu at (100, 70) gives the position
	// (0, -20).
	popup->set_parent_rect(Rect2(p - popup->get_global_pos(), get_size()));
	popup->call_deferred("grab_click_focus");
	popup->set_invalidate_click_until_motion();
}

void MenuButton::_unhandled_key_input(const InputEvent &p_event) {
	if (p_event.type != InputEvent::KEY || !p_event.key.pressed || !get_parent() || !is_visible() || is_disabled()) {
		return;
	}
	const InputEventKey &k = p_event.key;
	// Builds one number from key and modifier bits, so Ctrl+S becomes KEY_S with KEY_MASK_CTRL.
	// The character stands in when there is no scancode.
	uint32_t code = k.scancode ? k.scancode : k.unicode;
	if (k.mod.control) {
		code |= KEY_MASK_CTRL;
	}
	if (k.mod.alt) {
		code |= KEY_MASK_ALT;
	}
	if (k.mod.meta) {
		code |= KEY_MASK_META;
	}
	if (k.mod.shift) {
		code |= KEY_MASK_SHIFT;
	}
	// A key without a code (an unmapped key, a modifier alone) is nobody's
	// shortcut: rows without an accelerator hold 0.
	if ((code & KEY_CODE_MASK) == 0) {
		return;
	}
	PopupMenu *popup = get_popup();
	if (!popup) {
		return;
	}
	const int idx = popup->find_item_by_accelerator(code);
	if (idx < 0 || popup->is_item_disabled(idx)) {
		return;
	}
	popup->activate_item(idx);
}

void MenuButton::_set_items(const Array &p_items) {
	if (PopupMenu *popup = get_popup()) {
		popup->set("items", p_items);
	}
}

Array MenuButton::_get_items() const {
	PopupMenu *popup = get_popup();
	return popup ? Array(popup->get("items")) : Array();
}

void MenuButton::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("get_popup:PopupMenu"), &MenuButton::get_popup);
	ObjectTypeDB::bind_method(_MD("_unhandled_key_input"), &MenuButton::_unhandled_key_input);
	ObjectTypeDB::bind_method(_MD("_set_items"), &MenuButton::_set_items);
	ObjectTypeDB::bind_method(_MD("_get_items"), &MenuButton::_get_items);
	const StringName cls = get_type_static();
	// Stored with the scene, so the rows are saved through the button.
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::ARRAY, "items", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_STORAGE | PROPERTY_USAGE_NETWORK), "_set_items", "_get_items");
	ObjectTypeDB::add_signal(cls, MethodInfo("about_to_show"));
}

MenuButton::MenuButton() {
	set_flat(true);
	set_focus_mode(FOCUS_NONE);
	PopupMenu *popup = memnew(PopupMenu);
	popup->hide();
	add_child(popup);
	popup->set_as_toplevel(true);
	popup_id = popup->get_instance_ID();
	set_process_unhandled_key_input(true);
	set_click_on_press(true);
}
