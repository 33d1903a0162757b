/*
 * Draws the themed background on a draw notification, if there is one, and stops the mouse.
 */
#include "scene/gui/panel.h"

void Panel::_notification(int p_what) {
	if (p_what != NOTIFICATION_DRAW) {
		return;
	}
	Ref<StyleBox> style = get_stylebox("panel");
	if (style.is_valid()) {
		style->draw(get_canvas_item(), Rect2(Point2(), get_size()));
	}
}

Panel::Panel() {
	set_stop_mouse(true);
}
