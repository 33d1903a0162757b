/*
 * Edits one colour through sliders, spin boxes and an HTML field, and repaints a preview from it.
 * Data goes two ways: set_color, set_mode and a typed code go through _update_color, which pushes
 * the colour into the widgets, while a moved slider goes through _value_changed, which reads the
 * widgets back. The flag updating separates the two directions. ColorPickerButton keeps no colour
 * itself: it asks the picker inside its popup and relays the picker's signal.
 */
#include "scene/gui/color_picker.h"

#include <cmath>

#include "core/object_type_db.h"
#include "scene/gui/label.h"
#include "scene/gui/line_edit.h"
#include "scene/gui/option_button.h"
#include "scene/gui/popup.h"
#include "scene/gui/slider.h"
#include "scene/gui/spin_box.h"
#include "scene/resources/style_box.h"

namespace {

// Per mode: the row labels, and each row's maximum and step.
struct PickerModeRows {
	const char *labels[4];
	double max[4];
	double step;
};
const PickerModeRows picker_modes[] = {
	{ { "R", "G", "B", "A" }, { 255, 255, 255, 255 }, 1 },
	{ { "H", "S", "V", "A" }, { 359, 100, 100, 100 }, 0.01 },
	{ { "R", "G", "B", "A" }, { 255, 255, 255, 255 }, 0.01 },
};

} // namespace

// Turns a stored ID into a usable widget. The answer is null for ID 0, a freed object, one of
// another type, or one that was moved out of this picker, so callers test every result.
template <class T>
T *ColorPicker::_widget(uint32_t p_id) const {
	Object *o = p_id ? ObjectDB::get_instance(p_id) : nullptr;
	T *w = o ? o->cast_to<T>() : nullptr;
	return w && is_a_parent_of(w) ? w : nullptr;
}

HSlider *ColorPicker::get_slider(int p_row) const {
	CHECK_INDEX_V(p_row, 4, nullptr);
	return _widget<HSlider>(slider_ids[p_row]);
}

Label *ColorPicker::get_label(int p_row) const {
	CHECK_INDEX_V(p_row, 4, nullptr);
	return _widget<Label>(label_ids[p_row]);
}

LineEdit *ColorPicker::get_html_edit() const {
	return _widget<LineEdit>(html_edit_id);
}

void ColorPicker::_update_color() {
	updating = true;
	// Kept in a local because the member cannot be read once a handler has freed the picker.
	const uint32_t id = get_instance_ID();
	double values[4];
	// HSV rows show degrees and percents: a hue of 0.5 becomes 179.5 and an alpha of 0.25 becomes
	// 25.
	if (mode == MODE_HSV) {
		values[0] = color.get_h() * 359.0;
		values[1] = color.get_s() * 100.0;
		values[2] = color.get_v() * 100.0;
		values[3] = color.a * 100.0;
	} else {
		const double scale = mode == MODE_RGB ? 255.0 : 1.0;
		values[0] = color.r * scale;
		values[1] = color.g * scale;
		values[2] = color.b * scale;
		values[3] = color.a * scale;
	}
	const PickerModeRows &rows = picker_modes[mode];
	if (mode == MODE_HSV) {
		for (int i = 0; i < 4; i++) {
			if (Label *l = get_label(i)) {
				l->set_text(rows.labels[i]);
			}
		}
	}
	for (int i = 0; i < 4; i++) {
		HSlider *s = get_slider(i);
		if (s) {
			// Maximum and step go in before the value, so that the value is set against the range
			// of the current mode and not that of the previous one.
			s->set_max(rows.max[i]);
			s->set_step(rows.step);
			s->set_val(values[i]);
		}
		// Range handlers may run scripts.
		if (!ObjectDB::get_instance(id)) {
			// Leaves without resetting updating, since the object that holds the flag is gone.
			return;
		}
		if (mode != MODE_HSV) {
			if (Label *l = get_label(i)) {
				l->set_text(rows.labels[i]);
			}
		}
	}
	if (LineEdit *e = get_html_edit()) {
		// The code carries alpha only while alpha can be edited and the colour is not opaque.
		e->set_text(color.to_html(edit_alpha && color.a < 1));
	}
	if (Control *box = _widget<Control>(color_box_id)) {
		box->update();
	}
	updating = false;
}

void ColorPicker::_update_controls() {
	// Row 3 is the alpha row; its label, slider and spin box are shown or hidden together.
	Control *row[3] = { get_label(3), get_slider(3), _widget<Control>(spin_box_ids[3]) };
	for (Control *c : row) {
		if (!c) {
			continue;
		}
		if (edit_alpha) {
			c->show();
		} else {
			c->hide();
		}
	}
}

// The new value is ignored and all four sliders are read, so one handler serves every row. While
// _update_color is writing the rows it must do nothing, or a half-updated set of sliders would
// overwrite the colour.
void ColorPicker::_value_changed(double) {
	if (updating) {
		return;
	}
	double v[4];
	for (int i = 0; i < 4; i++) {
		HSlider *s = get_slider(i);
		v[i] = s ? s->get_val() : 0;
	}
	if (mode == MODE_HSV) {
		double h = v[0] / 359.0;
		// Written as a negation so that NaN, for which every comparison is false, also becomes 0.
		if (!(h >= 0)) {
			h = 0;
		}
		// Keeps the hue below 1, the point where the colour circle meets 0 again: the slider at
		// 359 gives 1.0, which is cut to 0.9972.
		h = MIN(h, 0.9972);
		// The colour is built opaque and the alpha row is applied afterwards.
		color.set_hsv(h, v[1] * 0.01, v[2] * 0.01, 1);
		color.a = v[3] * 0.01;
	} else {
		const double scale = mode == MODE_RGB ? 1.0 / 255.0 : 1.0;
		color = Color(v[0] * scale, v[1] * scale, v[2] * scale, v[3] * scale);
	}
	if (LineEdit *e = get_html_edit()) {
		e->set_text(color.to_html(edit_alpha && color.a < 1));
	}
	if (Control *box = _widget<Control>(color_box_id)) {
		box->update();
	}
	// Last, because a handler may free the picker; no member is touched after it.
	emit_signal("color_changed", color);
}

void ColorPicker::_html_entered(const String &p_text) {
	if (updating) {
		return;
	}
	color = Color::html(p_text);
	const uint32_t id = get_instance_ID();
	// Rewrites the sliders and also the field itself, so a typed code ends up in the form to_html
	// gives. The widgets' handlers may free the picker, hence the check before the signal.
	_update_color();
	if (ObjectDB::get_instance(id)) {
		emit_signal("color_changed", color);
	}
}

// Runs on the preview box's "draw" signal and paints onto that box, not onto the picker.
void ColorPicker::_color_box_draw() {
	if (Control *box = _widget<Control>(color_box_id)) {
		box->draw_rect(Rect2(Point2(), box->get_size()), color);
	}
}

void ColorPicker::set_color(const Color &p_color) {
	color = p_color;
	_update_color();
}

void ColorPicker::set_mode(Mode p_mode) {
	CHECK_INDEX(p_mode, 3);
	mode = p_mode;
	if (OptionButton *mb = _widget<OptionButton>(mode_box_id)) {
		// When the change came from the selector itself the item already matches, and it is not
		// selected a second time.
		if (mb->get_selected() != p_mode) {
			mb->select(p_mode);
		}
	}
	// Neither this nor set_color emits "color_changed"; that signal is kept for edits made in the
	// widgets.
	_update_controls();
	_update_color();
}

void ColorPicker::set_edit_alpha(bool p_show) {
	edit_alpha = p_show;
	_update_controls();
	_update_color();
	if (Control *box = _widget<Control>(color_box_id)) {
		box->update();
	}
}

void ColorPicker::_notification(int p_what) {
	if (p_what == NOTIFICATION_THEME_CHANGED) {
		_update_controls();
	}
}

void ColorPicker::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_color", "color"), &ColorPicker::set_color);
	ObjectTypeDB::bind_method(_MD("get_color"), &ColorPicker::get_color);
	ObjectTypeDB::bind_method(_MD("set_mode", "mode"), &ColorPicker::_set_mode_int);
	ObjectTypeDB::bind_method(_MD("get_mode"), &ColorPicker::get_mode);
	ObjectTypeDB::bind_method(_MD("set_edit_alpha", "show"), &ColorPicker::set_edit_alpha);
	ObjectTypeDB::bind_method(_MD("is_editing_alpha"), &ColorPicker::is_editing_alpha);
	ObjectTypeDB::bind_method(_MD("_value_changed"), &ColorPicker::_value_changed);
	ObjectTypeDB::bind_method(_MD("_html_entered"), &ColorPicker::_html_entered);
	ObjectTypeDB::bind_method(_MD("_color_box_draw"), &ColorPicker::_color_box_draw);
	ObjectTypeDB::add_signal(get_type_static(), MethodInfo("color_changed", PropertyInfo(Variant::COLOR, "color")));
}

// Builds the preview and selector on the left, the four rows and the HTML field on the right, and
// records the IDs the other methods look up. updating is true from the start, so _value_changed
// ignores slider signals until _update_color has filled the rows.
ColorPicker::ColorPicker() {
	VBoxContainer *left = memnew(VBoxContainer);
	add_child(left);
	Control *color_box = memnew(Control);
	color_box->set_v_size_flags(SIZE_EXPAND_FILL);
	left->add_child(color_box);
	color_box_id = color_box->get_instance_ID();
	color_box->connect("draw", this, "_color_box_draw");
	OptionButton *mode_box = memnew(OptionButton);
	for (const char *m : { "RGB", "HSV", "RAW" }) {
		mode_box->add_item(m);
	}
	left->add_child(mode_box);
	mode_box_id = mode_box->get_instance_ID();
	mode_box->connect("item_selected", this, "set_mode");

	VBoxContainer *right = memnew(VBoxContainer);
	right->set_h_size_flags(SIZE_EXPAND_FILL);
	add_child(right);
	for (int i = 0; i < 4; i++) {
		HBoxContainer *row = memnew(HBoxContainer);
		right->add_child(row);
		Label *label = memnew(Label);
		row->add_child(label);
		HSlider *slider = memnew(HSlider);
		slider->set_v_size_flags(0);
		slider->set_h_size_flags(SIZE_EXPAND_FILL);
		row->add_child(slider);
		SpinBox *spin = memnew(SpinBox);
		row->add_child(spin);
		// The spin box shares the slider's range, which is why only the slider's "value_changed"
		// is connected.
		slider->share(spin);
		slider->set_min(0);
		slider->set_page(0);
		slider->connect("value_changed", this, "_value_changed");
		label_ids[i] = label->get_instance_ID();
		slider_ids[i] = slider->get_instance_ID();
		spin_box_ids[i] = spin->get_instance_ID();
	}
	HBoxContainer *html_row = memnew(HBoxContainer);
	right->add_child(html_row);
	Label *html_label = memnew(Label);
	html_label->set_text("#");
	html_row->add_child(html_label);
	LineEdit *html_edit = memnew(LineEdit);
	html_edit->set_h_size_flags(SIZE_EXPAND_FILL);
	html_row->add_child(html_edit);
	html_edit_id = html_edit->get_instance_ID();
	html_edit->connect("text_entered", this, "_html_entered");

	mode = MODE_RGB;
	_update_controls();
	_update_color();
	updating = false;
}

ColorPicker *ColorPickerButton::get_picker() const {
	Object *o = picker_id ? ObjectDB::get_instance(picker_id) : nullptr;
	ColorPicker *p = o ? o->cast_to<ColorPicker>() : nullptr;
	// The picker sits inside the popup, so any depth below the button is accepted, while get_popup
	// wants a direct child.
	return p && is_a_parent_of(p) ? p : nullptr;
}

PopupPanel *ColorPickerButton::get_popup() const {
	Object *o = popup_id ? ObjectDB::get_instance(popup_id) : nullptr;
	PopupPanel *p = o ? o->cast_to<PopupPanel>() : nullptr;
	return p && p->get_parent() == this ? p : nullptr;
}

void ColorPickerButton::_color_changed(const Color &p_color) {
	const uint32_t id = get_instance_ID();
	update();
	if (ObjectDB::get_instance(id)) {
		emit_signal("color_changed", p_color);
	}
}

void ColorPickerButton::set_color(const Color &p_color) {
	if (ColorPicker *p = get_picker()) {
		// The picker sends no signal for this call, so the button has to ask for its own repaint.
		p->set_color(p_color);
	}
	update();
}

Color ColorPickerButton::get_color() const {
	ColorPicker *p = get_picker();
	return p ? p->get_color() : Color();
}

void ColorPickerButton::set_edit_alpha(bool p_show) {
	if (ColorPicker *p = get_picker()) {
		p->set_edit_alpha(p_show);
	}
}

bool ColorPickerButton::is_editing_alpha() const {
	ColorPicker *p = get_picker();
	return p && p->is_editing_alpha();
}

void ColorPickerButton::pressed() {
	PopupPanel *popup = get_popup();
	ColorPicker *picker = get_picker();
	if (!popup || !picker) {
		return;
	}
	// The popup's bottom edge meets the button's top: a picker 200 high gives h = 210, and a
	// button at y 500 opens the popup at y 290.
	const float h = picker->get_combined_minimum_size().height + 10;
	popup->set_global_pos(get_global_pos() - Size2(0, h));
	popup->set_size(Size2(350, h));
	popup->popup();
}

void ColorPickerButton::_notification(int p_what) {
	if (p_what != NOTIFICATION_DRAW) {
		return;
	}
	// The swatch fills what the "normal" style leaves free: a 100x30 button with a style minimum
	// of 10x6 and offset (5, 3) gets a 90x24 swatch at (5, 3).
	Ref<StyleBox> style = get_stylebox("normal");
	const Size2 inset = style.is_valid() ? style->get_minimum_size() : Size2();
	const Point2 ofs = style.is_valid() ? style->get_offset() : Point2();
	draw_rect(Rect2(ofs, get_size() - inset), get_color());
}

void ColorPickerButton::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_color", "color"), &ColorPickerButton::set_color);
	ObjectTypeDB::bind_method(_MD("get_color"), &ColorPickerButton::get_color);
	ObjectTypeDB::bind_method(_MD("set_edit_alpha", "show"), &ColorPickerButton::set_edit_alpha);
	ObjectTypeDB::bind_method(_MD("is_editing_alpha"), &ColorPickerButton::is_editing_alpha);
	ObjectTypeDB::bind_method(_MD("_color_changed"), &ColorPickerButton::_color_changed);
	const StringName cls = get_type_static();
	ObjectTypeDB::add_signal(cls, MethodInfo("color_changed", PropertyInfo(Variant::COLOR, "color")));
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::COLOR, "color"), "set_color", "get_color");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::BOOL, "edit_alpha"), "set_edit_alpha", "is_editing_alpha");
}

ColorPickerButton::ColorPickerButton() {
	PopupPanel *popup = memnew(PopupPanel);
	ColorPicker *picker = memnew(ColorPicker);
	popup->add_child(picker);
	// The popup is wired up completely before it joins the button, and the IDs are what get_popup
	// and get_picker resolve later.
	popup->set_child_rect(picker);
	picker->connect("color_changed", this, "_color_changed");
	add_child(popup);
	popup_id = popup->get_instance_ID();
	picker_id = picker->get_instance_ID();
}
