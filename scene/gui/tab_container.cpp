#include "scene/gui/tab_container.h"

#include "scene/gui/popup.h"
#include "scene/gui/tabs.h"

bool TabContainer::_is_tab(Node *p_node) {
	Control *c = p_node ? p_node->cast_to<Control>() : nullptr;
	return c && !c->is_set_as_toplevel();
}

Vector<Control *> TabContainer::_get_tabs() const {
	Vector<Control *> tabs;
	for (int i = 0; i < get_child_count(); i++) {
		if (_is_tab(get_child(i))) {
			tabs.push_back(get_child(i)->cast_to<Control>());
		}
	}
	return tabs;
}

int TabContainer::get_tab_count() const {
	int count = 0;
	for (int i = 0; i < get_child_count(); i++) {
		count += _is_tab(get_child(i));
	}
	return count;
}

Control *TabContainer::get_tab_control(int p_idx) const {
	if (p_idx < 0) {
		return nullptr;
	}
	int idx = 0;
	for (int i = 0; i < get_child_count(); i++) {
		if (_is_tab(get_child(i))) {
			if (idx == p_idx) {
				return get_child(i)->cast_to<Control>();
			}
			idx++;
		}
	}
	return nullptr;
}

Control *TabContainer::get_current_tab_control() const {
	return get_tab_control(current_tab);
}

static Ref<Texture> tab_container_icon_of(const Control *p_tab) {
	if (!p_tab->has_meta("_tab_icon")) {
		return Ref<Texture>();
	}
	Object *o = p_tab->get_meta("_tab_icon");
	return Ref<Texture>(o ? o->cast_to<Texture>() : nullptr);
}

int TabContainer::_get_top_margin() const {
	Ref<StyleBox> tab_bg = get_stylebox("tab_bg");
	Ref<StyleBox> tab_fg = get_stylebox("tab_fg");
	Ref<Font> font = get_font("font");
	const float s = MAX(tab_bg.is_valid() ? tab_bg->get_minimum_size().height : 0, tab_fg.is_valid() ? tab_fg->get_minimum_size().height : 0);
	int c = font.is_valid() ? control_float_to_int(font->get_height()) : 0;
	Vector<Control *> tabs = _get_tabs();
	for (int i = 0; i < tabs.size(); i++) {
		Ref<Texture> icon = tab_container_icon_of(tabs[i]);
		if (icon.is_valid()) {
			c = MAX(c, control_float_to_int(icon->get_size().height));
		}
	}
	return control_float_to_int(s) + c;
}

// The title drawn for a tab: the stored one translated, else the node name.
static String tab_container_title_of(const Control *p_tab) {
	if (p_tab->has_meta("_tab_name")) {
		return p_tab->XL_MESSAGE(String(p_tab->get_meta("_tab_name")));
	}
	return p_tab->get_name();
}

int TabContainer::_get_tab_width(Control *p_tab, int p_index) const {
	Ref<Font> font = get_font("font");
	const String title = tab_container_title_of(p_tab);
	int w = font.is_valid() ? control_float_to_int(font->get_string_size(title).width) : 0;
	Ref<Texture> icon = tab_container_icon_of(p_tab);
	if (icon.is_valid()) {
		w += icon->get_width();
		if (!title.empty()) {
			w += get_constant("hseparation");
		}
	}
	Ref<StyleBox> sb = get_stylebox(p_index == current_tab ? "tab_fg" : "tab_bg");
	if (sb.is_valid()) {
		w += control_float_to_int(sb->get_minimum_size().width);
	}
	return w;
}

void TabContainer::_layout_page(Control *p_tab) {
	p_tab->set_area_as_parent_rect(0);
	if (tabs_visible) {
		p_tab->set_margin(MARGIN_TOP, _get_top_margin());
	}
	Ref<StyleBox> panel = get_stylebox("panel");
	if (panel.is_null()) {
		return;
	}
	for (int m = 0; m < 4; m++) {
		p_tab->set_margin(Margin(m), p_tab->get_margin(Margin(m)) + panel->get_margin(Margin(m)));
	}
}

void TabContainer::_notification(int p_what) {
	if (p_what != NOTIFICATION_DRAW) {
		return;
	}
	RID ci = get_canvas_item();
	Ref<StyleBox> panel = get_stylebox("panel");
	const Size2 size = get_size();
	if (!tabs_visible) {
		if (panel.is_valid()) {
			panel->draw(ci, Rect2(Point2(), size));
		}
		return;
	}
	Ref<StyleBox> tab_bg = get_stylebox("tab_bg");
	Ref<StyleBox> tab_fg = get_stylebox("tab_fg");
	Ref<Texture> incr = get_icon("increment");
	Ref<Texture> decr = get_icon("decrement");
	Ref<Texture> menu = get_icon("menu");
	Ref<Texture> menu_hl = get_icon("menu_hl");
	Ref<Font> font = get_font("font");
	const Color color_fg = get_color("font_color_fg");
	const Color color_bg = get_color("font_color_bg");
	const int side_margin = get_constant("side_margin");
	const int hsep = get_constant("hseparation");
	if (tab_bg.is_null() || tab_fg.is_null() || panel.is_null()) {
		return;
	}
	const bool has_popup = get_popup() != nullptr;

	const int u = _get_top_margin();
	Vector<Control *> tabs = _get_tabs();
	int total = 0;
	for (int i = 0; i < tabs.size(); i++) {
		total += _get_tab_width(tabs[i], i);
	}
	int limit = control_float_to_int(size.width);
	if (has_popup && menu.is_valid()) {
		limit -= menu->get_width();
	}
	int x = 0;
	if (limit < total) {
		arrows_shown = true;
		limit -= (incr.is_valid() ? incr->get_width() : 0) + (decr.is_valid() ? decr->get_width() : 0);
	} else {
		arrows_shown = false;
		first_shown_tab = 0;
		if (tab_align == ALIGN_LEFT) {
			x = side_margin;
		} else if (tab_align == ALIGN_CENTER) {
			x = (limit - total) / 2;
		} else if (tab_align == ALIGN_RIGHT) {
			x = limit - total - side_margin;
		}
	}
	row_start_x = x;
	last_drawn_tab = -1;
	bool left_out = false;
	for (int i = MAX(first_shown_tab, 0); i < tabs.size(); i++) {
		const int w = _get_tab_width(tabs[i], i);
		if (x + w > limit) {
			left_out = true;
			break;
		}
		const bool current = i == current_tab;
		const Ref<StyleBox> &sb = current ? tab_fg : tab_bg;
		sb->draw(ci, Rect2(x, 0, w, u));
		tabs_draw_tab_content(ci, control_float_to_int(x + sb->get_margin(MARGIN_LEFT)), u, sb, tab_container_icon_of(tabs[i]),
		                      tab_container_title_of(tabs[i]), font, current ? color_fg : color_bg, hsep);
		last_drawn_tab = i;
		x += w;
	}
	if (arrows_shown && incr.is_valid() && decr.is_valid()) {
		const int y = (u - incr->get_height()) / 2;
		decr->draw(ci, Point2(limit, y), Color(1, 1, 1, first_shown_tab != 0 ? 1 : 0.5));
		incr->draw(ci, Point2(limit + decr->get_width(), y), Color(1, 1, 1, left_out ? 1 : 0.5));
	}
	if (has_popup && menu.is_valid()) {
		const int bx = control_float_to_int(size.width - menu->get_width());
		Ref<Texture> icon = bx < menu_hover_x && menu_hl.is_valid() ? menu_hl : menu;
		icon->draw(ci, Point2(bx, 0));
	}
	panel->draw(ci, Rect2(0, u, size.width, size.height - u));
}

void TabContainer::_input_event(const InputEvent &p_event) {
	if (p_event.type != InputEvent::MOUSE_BUTTON || !p_event.mouse_button.pressed || p_event.mouse_button.button_index != BUTTON_LEFT) {
		return;
	}
	const float x = p_event.mouse_button.x;
	const float y = p_event.mouse_button.y;
	const float w = get_size().width;
	if (y > _get_top_margin() || x < row_start_x) {
		return;
	}
	Ref<Texture> menu = get_icon("menu");
	const int menu_w = menu.is_valid() ? menu->get_width() : 0;
	if (get_popup() && x > w - menu_w) {
		emit_signal("pre_popup_pressed");
		// A listener may have freed the popup, or this container.
		Popup *p = get_popup();
		if (!p) {
			return;
		}
		p->set_global_pos(get_global_pos() + Point2(w - p->get_size().width, menu_w ? menu->get_height() : 0));
		p->popup();
		return;
	}

	Vector<Control *> tabs = _get_tabs();
	int s = row_start_x;
	int clicked = -1;
	bool left_out = false;
	for (int i = MAX(first_shown_tab, 0); i < tabs.size(); i++) {
		if (i > last_drawn_tab) {
			left_out = true;
			break;
		}
		const int tw = _get_tab_width(tabs[i], i);
		if (x >= s && x < s + tw) {
			clicked = i;
			break;
		}
		s += tw;
	}
	if (arrows_shown) {
		Ref<Texture> incr = get_icon("increment");
		Ref<Texture> decr = get_icon("decrement");
		const int m = get_popup() ? menu_w : 0;
		const int iw = incr.is_valid() ? incr->get_width() : 0;
		const int dw = decr.is_valid() ? decr->get_width() : 0;
		if (x > w - m - iw) {
			if (left_out) {
				first_shown_tab++;
				update();
			}
		} else if (x > w - m - iw - dw) {
			if (first_shown_tab > 0) {
				first_shown_tab--;
				update();
			}
		}
	}
	if (clicked >= 0) {
		set_current_tab(clicked);
	}
}

void TabContainer::set_current_tab(int p_current) {
	CHECK_INDEX(p_current, get_tab_count());
	current_tab = p_current;
	Vector<Control *> tabs = _get_tabs();
	for (int i = 0; i < tabs.size(); i++) {
		if (i == current_tab) {
			tabs[i]->show();
			_layout_page(tabs[i]);
		} else {
			tabs[i]->hide();
		}
	}
	emit_signal("tab_changed", current_tab);
	update();
}

void TabContainer::add_child_notify(Node *p_child) {
	Control::add_child_notify(p_child);
	if (!_is_tab(p_child)) {
		return;
	}
	Control *c = p_child->cast_to<Control>();
	const bool first = get_tab_count() == 1;
	if (first) {
		c->show();
		current_tab = 0;
	} else {
		c->hide();
	}
	_layout_page(c);
	update();
	c->connect("renamed", this, "_child_renamed_callback");
	if (first) {
		emit_signal("tab_changed", current_tab);
	}
}

void TabContainer::remove_child_notify(Node *p_child) {
	Control::remove_child_notify(p_child);
	// Only the departure of a page moves the current tab.
	if (!_is_tab(p_child)) {
		return;
	}
	// The page is still counted here. A page before the current one moves
	// the current index down with its page; the current page itself hands
	// over to the one now at its index (the one before it when it was
	// last), shown after the removal.
	const int n = get_tab_count();
	int removed = -1;
	for (int i = 0, idx = 0; i < get_child_count(); i++) {
		if (get_child(i) == p_child) {
			removed = idx;
			break;
		}
		idx += _is_tab(get_child(i));
	}
	if (removed >= 0 && removed < current_tab) {
		// The current page keeps being shown under its lower index. When it
		// was the last tab the change is announced as for any last tab: the
		// deferred set_current_tab emits "tab_changed" with the new index.
		current_tab--;
		if (current_tab == n - 2) {
			call_deferred("set_current_tab", current_tab);
		}
	} else if (removed == current_tab) {
		current_tab = MIN(current_tab, n - 2);
		if (current_tab < 0) {
			current_tab = 0;
		} else {
			call_deferred("set_current_tab", current_tab);
		}
	}
	if (p_child->is_connected("renamed", this, "_child_renamed_callback")) {
		p_child->disconnect("renamed", this, "_child_renamed_callback");
	}
	update();
}

// A page moved among the others: the page shown stays the current one,
// under its new index.
void TabContainer::move_child_notify(Node *p_child) {
	Control::move_child_notify(p_child);
	if (!_is_tab(p_child)) {
		return;
	}
	Vector<Control *> tabs = _get_tabs();
	for (int i = 0; i < tabs.size(); i++) {
		if (!tabs[i]->is_hidden()) {
			current_tab = i;
			break;
		}
	}
	update();
}

void TabContainer::_child_renamed_callback() {
	update();
}

Size2 TabContainer::get_minimum_size() const {
	Size2 ms;
	Vector<Control *> tabs = _get_tabs();
	for (int i = 0; i < tabs.size(); i++) {
		if (!tabs[i]->has_meta("_tab_name") || !tabs[i]->is_visible()) {
			continue;
		}
		const Size2 cms = tabs[i]->get_minimum_size();
		ms.width = MAX(ms.width, cms.width);
		ms.height = MAX(ms.height, cms.height);
	}
	Ref<StyleBox> tab_bg = get_stylebox("tab_bg");
	Ref<StyleBox> tab_fg = get_stylebox("tab_fg");
	Ref<Font> font = get_font("font");
	ms.height += MAX(tab_bg.is_valid() ? tab_bg->get_minimum_size().height : 0, tab_fg.is_valid() ? tab_fg->get_minimum_size().height : 0);
	ms.height += font.is_valid() ? font->get_height() : 0;
	return ms;
}

void TabContainer::get_translatable_strings(List<String> *p_strings) const {
	Vector<Control *> tabs = _get_tabs();
	for (int i = 0; i < tabs.size(); i++) {
		if (tabs[i]->has_meta("_tab_name")) {
			const String name = tabs[i]->get_meta("_tab_name");
			if (!name.empty()) {
				p_strings->push_back(name);
			}
		}
	}
}

void TabContainer::set_tab_title(int p_tab, const String &p_title) {
	Control *child = _get_tab(p_tab);
	CHECK_COND(!child);
	child->set_meta("_tab_name", p_title);
}

String TabContainer::get_tab_title(int p_tab) const {
	Control *child = _get_tab(p_tab);
	CHECK_COND_V(!child, "");
	if (child->has_meta("_tab_name")) {
		return child->get_meta("_tab_name");
	}
	return child->get_name();
}

void TabContainer::set_tab_icon(int p_tab, const Ref<Texture> &p_icon) {
	Control *child = _get_tab(p_tab);
	CHECK_COND(!child);
	child->set_meta("_tab_icon", p_icon);
}

Ref<Texture> TabContainer::get_tab_icon(int p_tab) const {
	Control *child = _get_tab(p_tab);
	CHECK_COND_V(!child, Ref<Texture>());
	return tab_container_icon_of(child);
}

void TabContainer::set_tab_align(TabAlign p_align) {
	if (uint32_t(p_align) >= 3u) {
		PRINT_ERROR("Index p_align out of size (3).");
		return;
	}
	tab_align = p_align;
	update();
}

void TabContainer::set_tabs_visible(bool p_visible) {
	if (p_visible == tabs_visible) {
		return;
	}
	tabs_visible = p_visible;
	const int top = p_visible ? _get_top_margin() : 0;
	for (int i = 0; i < get_child_count(); i++) {
		Control *c = get_child(i)->cast_to<Control>();
		if (c) {
			c->set_margin(MARGIN_TOP, top);
		}
	}
	update();
}

void TabContainer::set_popup(Node *p_popup) {
	CHECK_NULL(p_popup);
	popup = p_popup->cast_to<Popup>() ? p_popup->get_instance_ID() : 0;
	update();
}

Popup *TabContainer::get_popup() const {
	Object *o = popup ? ObjectDB::get_instance(popup) : nullptr;
	return o ? o->cast_to<Popup>() : nullptr;
}

void TabContainer::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("_input_event"), &TabContainer::_input_event);
	ObjectTypeDB::bind_method(_MD("get_tab_count"), &TabContainer::get_tab_count);
	ObjectTypeDB::bind_method(_MD("set_current_tab", "tab_idx"), &TabContainer::set_current_tab);
	ObjectTypeDB::bind_method(_MD("get_current_tab"), &TabContainer::get_current_tab);
	ObjectTypeDB::bind_method(_MD("get_current_tab_control:Control"), &TabContainer::get_current_tab_control);
	ObjectTypeDB::bind_method(_MD("get_tab_control:Control", "idx"), &TabContainer::get_tab_control);
	ObjectTypeDB::bind_method(_MD("set_tab_align", "align"), &TabContainer::set_tab_align);
	ObjectTypeDB::bind_method(_MD("get_tab_align"), &TabContainer::get_tab_align);
	ObjectTypeDB::bind_method(_MD("set_tabs_visible", "visible"), &TabContainer::set_tabs_visible);
	ObjectTypeDB::bind_method(_MD("are_tabs_visible"), &TabContainer::are_tabs_visible);
	ObjectTypeDB::bind_method(_MD("set_tab_title", "tab_idx", "title"), &TabContainer::set_tab_title);
	ObjectTypeDB::bind_method(_MD("get_tab_title", "tab_idx"), &TabContainer::get_tab_title);
	ObjectTypeDB::bind_method(_MD("set_tab_icon", "tab_idx", "icon:Texture"), &TabContainer::set_tab_icon);
	ObjectTypeDB::bind_method(_MD("get_tab_icon:Texture", "tab_idx"), &TabContainer::get_tab_icon);
	ObjectTypeDB::bind_method(_MD("set_popup", "popup:Popup"), &TabContainer::set_popup);
	ObjectTypeDB::bind_method(_MD("get_popup:Popup"), &TabContainer::get_popup);
	ObjectTypeDB::bind_method(_MD("_child_renamed_callback"), &TabContainer::_child_renamed_callback);

	ObjectTypeDB::add_signal(get_type_static(), MethodInfo("tab_changed", PropertyInfo(Variant::INT, "tab")));
	ObjectTypeDB::add_signal(get_type_static(), MethodInfo("pre_popup_pressed"));

	ObjectTypeDB::add_property(get_type_static(), PropertyInfo(Variant::INT, "tab_align", PROPERTY_HINT_ENUM, "Left,Center,Right"), "set_tab_align", "get_tab_align");
	ObjectTypeDB::add_property(get_type_static(), PropertyInfo(Variant::INT, "current_tab", PROPERTY_HINT_RANGE, "-1,4096,1", PROPERTY_USAGE_EDITOR), "set_current_tab", "get_current_tab");
	ObjectTypeDB::add_property(get_type_static(), PropertyInfo(Variant::BOOL, "tabs_visible"), "set_tabs_visible", "are_tabs_visible");
}

TabContainer::TabContainer() {}
