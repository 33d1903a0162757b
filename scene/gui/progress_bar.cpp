/*
 * Draws the bar in layers, background, fill and then percentage text, with the fraction taken from
 * the inherited range and the looks fetched from the theme at each draw. A style box or font that
 * is not valid drops out of both the drawing and the size request.
 */
#include "scene/gui/progress_bar.h"

#include "core/object_type_db.h"
#include "scene/resources/font.h"
#include "scene/resources/style_box.h"

Size2 ProgressBar::get_minimum_size() const {
	Ref<StyleBox> bg = get_stylebox("bg");
	Ref<Font> font = get_font("font");
	Size2 ms = bg.is_valid() ? bg->get_minimum_size() + bg->get_center_size() : Size2();
	const float text_h = (bg.is_valid() ? bg->get_minimum_size().height : 0) + (font.is_valid() ? font->get_height() : 0);
	// Raises the height to fit a line of text on top of the background's minimum; the negated test
	// also replaces a NaN height.
	if (!(ms.height > text_h)) {
		ms.height = text_h;
	}
	return ms;
}

void ProgressBar::_notification(int p_what) {
	if (p_what != NOTIFICATION_DRAW) {
		return;
	}
	Ref<StyleBox> bg = get_stylebox("bg");
	Ref<StyleBox> fg = get_stylebox("fg");
	Ref<Font> font = get_font("font");
	const Color color = get_color("font_color");
	const Size2 size = get_size();
	if (bg.is_valid()) {
		draw_style_box(bg, Rect2(Point2(), size));
	}
	// Clamped: a range whose min exceeds its max has unit values outside
	// [0, 1], which would draw outside the bar or overflow the conversion.
	const float r = (float)range_unit_clamped(get_unit_value());
	if (fg.is_valid()) {
		const float fg_min = fg->get_minimum_size().width;
		const int m = control_float_to_int(fg_min);
		// With width 200 and a fill minimum of 10, r = 0.25 gives p = 40 and a fill 50 wide; r =
		// 0.04 gives -2 and no fill.
		const int p = control_float_to_int(r * size.width - m);
		if (p > 0) {
			draw_style_box(fg, Rect2(0, 0, p + fg_min, size.height));
		}
	}
	if (percent_visible && font.is_valid()) {
		const String text = itos(control_float_to_int(r * 100)) + "%";
		font->draw_halign(get_canvas_item(), Point2(0, Math::floor((size.height - font->get_height()) * 0.5) + font->get_ascent()), HALIGN_CENTER, size.width, text, color);
	}
}

void ProgressBar::set_percent_visible(bool p_visible) {
	percent_visible = p_visible;
	// A redraw is enough, since get_minimum_size counts the font height even while the percentage
	// is hidden.
	update();
}

void ProgressBar::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_percent_visible", "visible"), &ProgressBar::set_percent_visible);
	ObjectTypeDB::bind_method(_MD("is_percent_visible"), &ProgressBar::is_percent_visible);
	ObjectTypeDB::add_property(get_type_static(), PropertyInfo(Variant::BOOL, "percent/visible"), "set_percent_visible", "is_percent_visible");
}

ProgressBar::ProgressBar() {
	set_v_size_flags(0);
}
