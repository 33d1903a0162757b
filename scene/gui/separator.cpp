#include "scene/gui/separator.h"

Size2 Separator::get_minimum_size() const {
	Size2 ms(3, 3);
	const int sep = get_constant("separation");
	if (orientation == HORIZONTAL) {
		ms.x = sep;
	} else {
		ms.y = sep;
	}
	return ms;
}

void Separator::_notification(int p_what) {
	if (p_what != NOTIFICATION_DRAW) {
		return;
	}
	const int w = control_float_to_int(get_size().x);
	const int h = control_float_to_int(get_size().y);
	Ref<StyleBox> style = get_stylebox("separator");
	if (style.is_null()) {
		return;
	}
	const Size2 thickness = style->get_center_size() + style->get_minimum_size();
	Rect2 r;
	if (orientation == VERTICAL) {
		const int t = control_float_to_int(thickness.x);
		r = Rect2((w - t) / 2, 0, t, h);
	} else {
		const int t = control_float_to_int(thickness.y);
		r = Rect2(0, (h - t) / 2, w, t);
	}
	style->draw(get_canvas_item(), r);
}

Separator::Separator(Orientation p_orientation) {
	orientation = p_orientation;
}
