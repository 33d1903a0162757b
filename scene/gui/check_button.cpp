/*
 * Paints the switch over what Button drew, with x taken from the "on" icon's width in both states.
 */
#include "scene/gui/check_button.h"

#include "scene/gui/check_box.h"

void CheckButton::_notification(int p_what) {
	if (p_what == NOTIFICATION_DRAW) {
		Ref<Texture> on = get_icon("on");
		Ref<Texture> off = get_icon("off");
		check_icon_draw(this, on, off, get_size().width - (on.is_valid() ? on->get_width() : 0));
	}
}

CheckButton::CheckButton() {
	set_toggle_mode(true);
	set_text_align(ALIGN_LEFT);
}
