/*
 * Lays out one row of tabs twice from the same theme items: get_minimum_size adds up the widths,
 * and the draw notification walks the tabs with a pen and records the spans and button rectangles
 * that _input_event tests. The two sums must change together, since alignment subtracts the
 * minimum width from the control's width. A left press on a button only arms it and the signal
 * waits for the release, while a press elsewhere on a tab selects it at once. Hover and current
 * tab are indices into the tab vector, so a removal has to repair them.
 */
#include "scene/gui/tabs.h"

int tabs_draw_tab_content(RID p_ci, int p_x, int p_h, const Ref<StyleBox> &p_style, const Ref<Texture> &p_icon, const String &p_title,
                          const Ref<Font> &p_font, const Color &p_color, int p_hseparation) {
	const float top = p_style->get_margin(MARGIN_TOP);
	const int inner_h = p_h - control_float_to_int(p_style->get_minimum_size().height);
	int x = p_x;
	if (p_icon.is_valid()) {
		// Centred in the height left between the style's margins: with p_h 30, a top margin of 4
		// and a minimum height of 10, inner_h is 20, and an icon 16 pixels high goes to y = 4 +
		// (20 - 16) * 0.5 = 6. An icon taller than inner_h gets a negative offset and starts above
		// the margin.
		p_icon->draw(p_ci, Point2(x, control_float_to_int(top + (inner_h - p_icon->get_height()) * 0.5)));
		x += p_icon->get_width();
		if (!p_title.empty()) {
			x += p_hseparation;
		}
	}
	if (p_font.is_valid()) {
		p_font->draw(p_ci, Point2(x, control_float_to_int(p_font->get_ascent() + top + (inner_h - p_font->get_height()) * 0.5)), p_title, p_color);
		x += control_float_to_int(p_font->get_string_size(p_title).width);
	}
	return x;
}

// Half-open: the left and top edges belong to the rectangle, the right and bottom ones do not, so
// two rectangles side by side share no point. A rectangle of size 0 holds no point at all, which
// is what makes a reset button rectangle impossible to hit.
static bool tabs_rect_has(const Rect2 &p_rect, const Point2 &p_pos) {
	return p_pos.x >= p_rect.pos.x && p_pos.y >= p_rect.pos.y && p_pos.x < p_rect.pos.x + p_rect.size.x && p_pos.y < p_rect.pos.y + p_rect.size.y;
}

Size2 Tabs::get_minimum_size() const {
	Ref<StyleBox> tab_bg = get_stylebox("tab_bg");
	Ref<StyleBox> tab_fg = get_stylebox("tab_fg");
	Ref<StyleBox> button = get_stylebox("button");
	Ref<Font> font = get_font("font");
	const int hsep = get_constant("hseparation");
	const Size2 bg_min = tab_bg.is_valid() ? tab_bg->get_minimum_size() : Size2();
	const Size2 fg_min = tab_fg.is_valid() ? tab_fg->get_minimum_size() : Size2();
	const Size2 button_min = button.is_valid() ? button->get_minimum_size() : Size2();

	// The height takes the taller of the two boxes, so it does not depend on which tab is current,
	// while each width uses the tab's own box. Two tabs with titles of 40 and 50 pixels and no
	// icons, the first current, with box widths 12 and 8, need 40 + 12 + 50 + 8 = 110.
	Size2 ms(0, MAX(bg_min.height, fg_min.height) + (font.is_valid() ? font->get_height() : 0));
	for (int i = 0; i < tabs.size(); i++) {
		const Tab &t = tabs[i];
		if (t.icon.is_valid()) {
			ms.height = MAX(ms.height, t.icon->get_size().height);
			ms.width += t.icon->get_size().width;
			if (!t.title.empty()) {
				ms.width += hsep;
			}
		}
		if (font.is_valid()) {
			ms.width += font->get_string_size(t.title).width;
		}
		ms.width += i == current_tab ? fg_min.width : bg_min.width;
		if (t.right_button.is_valid()) {
			const Size2 b = t.right_button->get_size() + button_min;
			ms.width += b.width + hsep;
			ms.height = MAX(ms.height, b.height + bg_min.height);
		}
	}
	return ms;
}

void Tabs::_notification(int p_what) {
	if (p_what == NOTIFICATION_MOUSE_EXIT) {
		right_button_hover = -1;
		update();
		return;
	}
	if (p_what != NOTIFICATION_DRAW) {
		return;
	}
	RID ci = get_canvas_item();
	Ref<StyleBox> tab_bg = get_stylebox("tab_bg");
	Ref<StyleBox> tab_fg = get_stylebox("tab_fg");
	Ref<StyleBox> button = get_stylebox("button");
	Ref<StyleBox> button_pressed = get_stylebox("button_pressed");
	Ref<Font> font = get_font("font");
	const Color color_fg = get_color("font_color_fg");
	const Color color_bg = get_color("font_color_bg");
	const int hsep = get_constant("hseparation");
	if (tab_bg.is_null() || tab_fg.is_null() || button.is_null() || button_pressed.is_null()) {
		return;
	}

	const int h = control_float_to_int(get_size().height);
	const int mw = control_float_to_int(get_minimum_size().width);
	int x = 0;
	// In a control 300 wide, a row of 200 starts at 50 when centred and at 100 when aligned right.
	// In a control 150 wide the same sums give -25 and -50, which the MAX below raises to 0: a row
	// that does not fit is cut at its right end only.
	if (tab_align == ALIGN_CENTER) {
		x = control_float_to_int((get_size().width - mw) * 0.5);
	} else if (tab_align == ALIGN_RIGHT) {
		x = control_float_to_int(get_size().width - mw);
	}
	x = MAX(x, 0);

	for (int i = 0; i < tabs.size(); i++) {
		Tab &t = tabs[i];
		t.draw_x = x;
		const int tw = font.is_valid() ? control_float_to_int(font->get_string_size(t.title).width) : 0;
		// The content width is needed before the content is drawn, because the style box goes
		// behind it. It must add the same parts as the pen does further down, or the box and its
		// content end at different places.
		int c = tw;
		if (t.icon.is_valid()) {
			c += t.icon->get_width();
			if (!t.title.empty()) {
				c += hsep;
			}
		}
		if (t.right_button.is_valid()) {
			c += hsep;
			c = control_float_to_int(c + button->get_margin(MARGIN_LEFT));
			c += t.right_button->get_width();
			c = control_float_to_int(c + button->get_margin(MARGIN_RIGHT));
		}
		const bool current = i == current_tab;
		const Ref<StyleBox> &sb = current ? tab_fg : tab_bg;
		const int sbw = control_float_to_int(sb->get_minimum_size().width);
		const int sbh = control_float_to_int(sb->get_minimum_size().height);
		sb->draw(ci, Rect2(x, 0, c + sbw, h));
		x = control_float_to_int(x + sb->get_margin(MARGIN_LEFT));
		x = tabs_draw_tab_content(ci, x, h, sb, t.icon, t.title, font, current ? color_fg : color_bg, hsep);

		if (t.right_button.is_valid()) {
			x += hsep;
			Rect2 r;
			r.size = t.right_button->get_size() + button->get_minimum_size();
			r.pos = Point2(x, sb->get_margin(MARGIN_TOP) + ((h - sbh) - r.size.height) * 0.5);
			if (i == right_button_hover) {
				(right_button_pressing ? button_pressed : button)->draw(ci, r);
			}
			x = control_float_to_int(x + button->get_margin(MARGIN_LEFT));
			t.right_button->draw(ci, Point2(x, control_float_to_int(r.pos.y + button->get_margin(MARGIN_TOP))));
			x += t.right_button->get_width();
			x = control_float_to_int(x + button->get_margin(MARGIN_RIGHT));
			t.right_button_rect = r;
		} else {
			t.right_button_rect = Rect2();
		}
		x = control_float_to_int(x + sb->get_margin(MARGIN_RIGHT));
		// The span runs from the box's left edge to its right edge and so includes the right
		// button. Input relies on that by testing a tab's button before its span.
		t.draw_width = x - t.draw_x;
	}
}

int Tabs::_find_right_button(const Point2 &p_pos) const {
	for (int i = 0; i < tabs.size(); i++) {
		if (tabs[i].right_button.is_valid() && tabs_rect_has(tabs[i].right_button_rect, p_pos)) {
			return i;
		}
	}
	return -1;
}

void Tabs::_input_event(const InputEvent &p_event) {
	if (p_event.type == InputEvent::MOUSE_MOTION) {
		const int hover = _find_right_button(Point2(p_event.mouse_motion.x, p_event.mouse_motion.y));
		if (hover != right_button_hover) {
			right_button_hover = hover;
			update();
		}
		return;
	}
	if (p_event.type != InputEvent::MOUSE_BUTTON) {
		return;
	}
	const InputEventMouseButton &mb = p_event.mouse_button;
	// While a button is armed, the release of the left button ends the press wherever the pointer
	// is. The index reported is the one hovered then, so dragging off the buttons first (hover -1)
	// cancels the click. The flag is cleared before the signal goes out, so a listener already
	// sees the press as over.
	if (right_button_pressing && !mb.pressed) {
		if (mb.button_index != BUTTON_LEFT) {
			return;
		}
		const int hover = right_button_hover;
		right_button_pressing = false;
		update();
		// The hover index was taken at the last motion; a tab removed since
		// then must not be reported.
		if (hover >= 0 && hover < tabs.size()) {
			emit_signal("right_button_pressed", hover);
		}
		return;
	}
	if (!mb.pressed || mb.button_index != BUTTON_LEFT) {
		return;
	}
	const Point2 pos(mb.x, mb.y);
	for (int i = 0; i < tabs.size(); i++) {
		if (tabs[i].right_button.is_valid() && tabs_rect_has(tabs[i].right_button_rect, pos)) {
			right_button_pressing = true;
			update();
			return;
		}
		if (pos.x >= tabs[i].draw_x && pos.x < tabs[i].draw_x + tabs[i].draw_width) {
			set_current_tab(i);
			// Sent for a click on the tab that is already current too. set_current_tab itself
			// emits nothing, so a change made from code reaches no listener.
			emit_signal("tab_changed", i);
			return;
		}
	}
}

void Tabs::set_current_tab(int p_current) {
	CHECK_INDEX(p_current, get_tab_count());
	current_tab = p_current;
	update();
}

void Tabs::set_tab_title(int p_tab, const String &p_title) {
	CHECK_INDEX(p_tab, tabs.size());
	tabs[p_tab].title = p_title;
	update();
	minimum_size_changed();
}

String Tabs::get_tab_title(int p_tab) const {
	CHECK_INDEX_V(p_tab, tabs.size(), String());
	return tabs[p_tab].title;
}

void Tabs::set_tab_icon(int p_tab, const Ref<Texture> &p_icon) {
	CHECK_INDEX(p_tab, tabs.size());
	tabs[p_tab].icon = p_icon;
	update();
	minimum_size_changed();
}

Ref<Texture> Tabs::get_tab_icon(int p_tab) const {
	CHECK_INDEX_V(p_tab, tabs.size(), Ref<Texture>());
	return tabs[p_tab].icon;
}

void Tabs::set_tab_right_button(int p_tab, const Ref<Texture> &p_right_button) {
	CHECK_INDEX(p_tab, tabs.size());
	tabs[p_tab].right_button = p_right_button;
	if (p_right_button.is_null()) {
		tabs[p_tab].right_button_rect = Rect2();
		if (right_button_hover == p_tab) {
			right_button_hover = -1;
			right_button_pressing = false;
		}
	}
	update();
	minimum_size_changed();
}

Ref<Texture> Tabs::get_tab_right_button(int p_tab) const {
	CHECK_INDEX_V(p_tab, tabs.size(), Ref<Texture>());
	return tabs[p_tab].right_button;
}

void Tabs::add_tab(const String &p_title, const Ref<Texture> &p_icon) {
	Tab t;
	t.title = p_title;
	t.icon = p_icon;
	tabs.push_back(t);
	update();
	minimum_size_changed();
}

void Tabs::remove_tab(int p_idx) {
	CHECK_INDEX(p_idx, tabs.size());
	tabs.remove(p_idx);
	// The hovered or pressed button may be the removed one, or have moved.
	right_button_hover = -1;
	right_button_pressing = false;
	// Keeps the same tab current when an earlier one goes. With three tabs and current 1, removing
	// tab 0 gives 0 (the same tab), removing tab 1 gives 0 (the one before it), and removing tab 2
	// changes nothing.
	if (p_idx <= current_tab) {
		current_tab--;
	}
	update();
	minimum_size_changed();
	if (current_tab < 0) {
		current_tab = 0;
	}
	// Runs after the test for a negative index: removing the current tab 0 gives -1, which is
	// raised to 0, and only an empty row then brings it back to -1. The other order would leave 0
	// for a row without tabs.
	if (current_tab >= tabs.size()) {
		current_tab = tabs.size() - 1;
	}
}

void Tabs::clear_tabs() {
	tabs.clear();
	current_tab = 0;
	right_button_hover = -1;
	right_button_pressing = false;
	update();
}

void Tabs::set_tab_align(TabAlign p_align) {
	tab_align = p_align;
	update();
}

void Tabs::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("_input_event"), &Tabs::_input_event);
	ObjectTypeDB::bind_method(_MD("get_tab_count"), &Tabs::get_tab_count);
	ObjectTypeDB::bind_method(_MD("set_current_tab", "tab_idx"), &Tabs::set_current_tab);
	ObjectTypeDB::bind_method(_MD("get_current_tab"), &Tabs::get_current_tab);
	ObjectTypeDB::bind_method(_MD("set_tab_title", "tab_idx", "title"), &Tabs::set_tab_title);
	ObjectTypeDB::bind_method(_MD("get_tab_title", "tab_idx"), &Tabs::get_tab_title);
	ObjectTypeDB::bind_method(_MD("set_tab_icon", "tab_idx", "icon:Texture"), &Tabs::set_tab_icon);
	ObjectTypeDB::bind_method(_MD("get_tab_icon:Texture", "tab_idx"), &Tabs::get_tab_icon);
	ObjectTypeDB::bind_method(_MD("remove_tab", "tab_idx"), &Tabs::remove_tab);
	ObjectTypeDB::bind_method(_MD("add_tab", "title", "icon:Texture"), &Tabs::add_tab);
	ObjectTypeDB::bind_method(_MD("set_tab_align", "align"), &Tabs::set_tab_align);
	ObjectTypeDB::bind_method(_MD("get_tab_align"), &Tabs::get_tab_align);

	ObjectTypeDB::add_signal(get_type_static(), MethodInfo("tab_changed", PropertyInfo(Variant::INT, "tab")));
	ObjectTypeDB::add_signal(get_type_static(), MethodInfo("right_button_pressed", PropertyInfo(Variant::INT, "tab")));

	ObjectTypeDB::add_property(get_type_static(), PropertyInfo(Variant::INT, "current_tab", PROPERTY_HINT_RANGE, "-1,4096,1", PROPERTY_USAGE_EDITOR), "set_current_tab", "get_current_tab");

	BIND_CONSTANT(ALIGN_LEFT);
	BIND_CONSTANT(ALIGN_CENTER);
	BIND_CONSTANT(ALIGN_RIGHT);
}

Tabs::Tabs() {}
