/*
 * Paints the check or radio icon over what Button drew, choosing the pair again at each draw, so
 * that a CheckBox follows the tree it sits in.
 */
#include "scene/gui/check_box.h"

#include "scene/gui/button_group.h"

void check_icon_draw(Button *p_button, const Ref<Texture> &p_on, const Ref<Texture> &p_off, float p_at_x) {
	const Ref<Texture> &icon = p_button->is_pressed() ? p_on : p_off;
	if (icon.is_null()) {
		return;
	}
	// The height comes from p_on even when p_off is drawn, so toggling does not shift the icon:
	// height 30 and icon 17 give 6.
	const float on_h = p_on.is_valid() ? p_on->get_height() : 0;
	const Point2 pos(p_at_x, control_float_to_int((p_button->get_size().height - on_h) * 0.5f));
	icon->draw(p_button->get_canvas_item(), pos, Color(1, 1, 1, 1));
}

bool CheckBox::is_radio() const {
	for (Node *n = get_parent(); n; n = n->get_parent()) {
		if (n->cast_to<ButtonGroup>()) {
			return true;
		}
	}
	return false;
}

void CheckBox::_notification(int p_what) {
	if (p_what == NOTIFICATION_DRAW) {
		Ref<Texture> on = get_icon(is_radio() ? "radio_checked" : "checked");
		Ref<Texture> off = get_icon(is_radio() ? "radio_unchecked" : "unchecked");
		check_icon_draw(this, on, off, 0);
	}
}

CheckBox::CheckBox(const String &p_text) :
		Button(p_text) {
	set_toggle_mode(true);
	set_text_align(ALIGN_LEFT);
}
