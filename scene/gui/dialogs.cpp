/*
 * Builds the stock dialogs out of ordinary child controls: a draggable titled window, a plain
 * panel, a message box with an OK button and a variant that adds a cancel button. The title bar
 * lies above the dialog's rectangle, at negative local y, so drawing, hit testing and dragging
 * must agree on that. Children are held by instance ID and looked up at each use, since scripts
 * may free them. Button presses come back through handlers connected by name; these check that the
 * dialog still exists after each call that may free it.
 */
#include "scene/gui/dialogs.h"

#include "core/object_type_db.h"
#include "scene/gui/box_container.h"
#include "scene/gui/button.h"
#include "scene/gui/label.h"
#include "scene/gui/line_edit.h"
#include "scene/gui/texture_button.h"
#include "scene/resources/font.h"
#include "scene/resources/style_box.h"

// Passing this type explicitly makes derived dialogs share the same theme entries instead of
// looking under their own class name. It also bypasses overrides set on the control, which are
// read only for a null type.
static const char *const WINDOW_DIALOG_THEME = "WindowDialog";

TextureButton *WindowDialog::get_close_button() const {
	Object *o = close_button_id ? ObjectDB::get_instance(close_button_id) : nullptr;
	return o ? o->cast_to<TextureButton>() : nullptr;
}

void WindowDialog::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_ENTER_TREE:
		case NOTIFICATION_THEME_CHANGED: {
			TextureButton *close = get_close_button();
			if (!close) {
				return;
			}
			close->set_normal_texture(get_icon("close", WINDOW_DIALOG_THEME));
			close->set_pressed_texture(get_icon("close", WINDOW_DIALOG_THEME));
			close->set_hover_texture(get_icon("close_hilite", WINDOW_DIALOG_THEME));
			close->set_anchor(MARGIN_LEFT, ANCHOR_END);
			// The vertical offset is negated, so a positive close_v_ofs raises the button above
			// the top edge, into the title bar.
			close->set_begin(Point2(get_constant("close_h_ofs", WINDOW_DIALOG_THEME), -get_constant("close_v_ofs", WINDOW_DIALOG_THEME)));
		} break;
		case NOTIFICATION_DRAW: {
			const Size2 s = get_size();
			Ref<StyleBox> panel = get_stylebox("panel", WINDOW_DIALOG_THEME);
			if (panel.is_valid()) {
				draw_style_box(panel, Rect2(Point2(), s));
			}
			Ref<Font> font = get_font("title_font", WINDOW_DIALOG_THEME);
			if (font.is_null()) {
				return;
			}
			const float w = font->get_string_size(title).width;
			// Centres the title and truncates to a whole pixel: width 300 and text 101 give 99.5,
			// hence 99. A title wider than the dialog starts at a negative x.
			const int x = control_float_to_int((s.x - w) * 0.5f);
			const int clip = control_float_to_int(s.x - (panel.is_valid() ? panel->get_minimum_size().width : 0));
			// A title_height above the font's ascent puts the baseline over the top edge: ascent
			// 14 and height 20 give y = -6.
			const float y = font->get_ascent() - get_constant("title_height", WINDOW_DIALOG_THEME);
			draw_string(font, Point2(x, y), title, get_color("title_color", WINDOW_DIALOG_THEME), clip);
		} break;
	}
}

// Extends the hit area upwards by the title bar. With a height of 20, y = -20 is inside and y =
// -21 is not; the right and bottom edges are excluded. Without this, title bar presses would miss
// the dialog.
bool WindowDialog::has_point(const Point2 &p_point) const {
	const int t = get_constant("titlebar_height", WINDOW_DIALOG_THEME);
	const Size2 s = get_size();
	return p_point.x >= 0 && p_point.y >= -t && p_point.x < s.x && p_point.y < s.y;
}

void WindowDialog::_input_event(const InputEvent &p_event) {
	if (p_event.type == InputEvent::MOUSE_BUTTON && p_event.mouse_button.button_index == BUTTON_LEFT) {
		// Negative y means the title bar, so a press on the body starts no drag. The release is
		// not tested for position, so a drag ends wherever the button comes up.
		if (p_event.mouse_button.pressed && p_event.mouse_button.y < 0) {
			dragging = true;
		} else if (!p_event.mouse_button.pressed && dragging) {
			dragging = false;
		}
	} else if (p_event.type == InputEvent::MOUSE_MOTION && dragging) {
		Point2 pos = get_pos() + Point2(p_event.mouse_motion.relative_x, p_event.mouse_motion.relative_y);
		// At y = 5 a motion of -8 gives 0, not -3. The excess is dropped, so the dialog moves down
		// again as soon as the pointer reverses.
		if (pos.y < 0) {
			pos.y = 0;
		}
		set_pos(pos);
	}
}

void WindowDialog::_closed() {
	// The ID is taken first because _close_pressed may free the dialog, after which no member may
	// be touched.
	const uint32_t id = get_instance_ID();
	_close_pressed();
	if (ObjectDB::get_instance(id)) {
		hide();
	}
}

void WindowDialog::set_title(const String &p_title) {
	title = XL_MESSAGE(p_title);
	update();
}

void WindowDialog::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("_input_event"), &WindowDialog::_input_event);
	ObjectTypeDB::bind_method(_MD("set_title", "title"), &WindowDialog::set_title);
	ObjectTypeDB::bind_method(_MD("get_title"), &WindowDialog::get_title);
	ObjectTypeDB::bind_method(_MD("_closed"), &WindowDialog::_closed);
	ObjectTypeDB::bind_method(_MD("get_close_button:TextureButton"), &WindowDialog::get_close_button);
	ObjectTypeDB::add_property(get_type_static(), PropertyInfo(Variant::STRING, "window/title", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_DEFAULT | PROPERTY_USAGE_TRANSLATABLE), "set_title", "get_title");
}

WindowDialog::WindowDialog() {
	// The pointer search tests the plain rectangle itself unless this flag is set or a script is
	// attached, and would then skip has_point.
	_set_custom_has_point();
	TextureButton *close = memnew(TextureButton);
	add_child(close);
	close_button_id = close->get_instance_ID();
	close->connect("pressed", this, "_closed");
}

void PopupDialog::_notification(int p_what) {
	if (p_what == NOTIFICATION_DRAW) {
		Ref<StyleBox> panel = get_stylebox("panel", "PopupMenu");
		if (panel.is_valid()) {
			draw_style_box(panel, Rect2(Point2(), get_size()));
		}
	}
}

// Read when a cancel button is added: false places it left of the existing buttons, true right.
// Changing it later does not move existing buttons.
bool AcceptDialog::swap_ok_cancel = false;

// Looks a child up by ID; null once a script freed it or moved it away.
template <class T>
static T *dialog_child(const Node *p_dialog, uint32_t p_id) {
	Object *o = p_id ? ObjectDB::get_instance(p_id) : nullptr;
	T *c = o ? o->cast_to<T>() : nullptr;
	// An ancestor test rather than a get_parent comparison, because the OK button sits inside the
	// button box, not directly under the dialog.
	return c && p_dialog->is_a_parent_of(c) ? c : nullptr;
}

HBoxContainer *AcceptDialog::_button_box() const {
	return dialog_child<HBoxContainer>(this, button_box_id);
}

Button *AcceptDialog::get_ok() const {
	return dialog_child<Button>(this, ok_id);
}

Label *AcceptDialog::get_label() const {
	return dialog_child<Label>(this, label_id);
}

void AcceptDialog::_post_popup() {
	WindowDialog::_post_popup();
	if (Button *ok = get_ok()) {
		ok->grab_focus();
	}
}

void AcceptDialog::_notification(int p_what) {
	if (p_what == NOTIFICATION_MODAL_CLOSE) {
		cancel_pressed();
	}
}

// Each step may run handlers that free the dialog.
void AcceptDialog::_ok() {
	const uint32_t id = get_instance_ID();
	// Hiding comes before ok_pressed and the signal, so a handler that shows the dialog again is
	// not undone afterwards.
	if (hide_on_ok) {
		hide();
		if (!ObjectDB::get_instance(id)) {
			return;
		}
	}
	ok_pressed();
	if (ObjectDB::get_instance(id)) {
		emit_signal("confirmed");
	}
}

void AcceptDialog::_builtin_text_entered(const String &) {
	_ok();
}

void AcceptDialog::_custom_action(const String &p_action) {
	const uint32_t id = get_instance_ID();
	// Signal handlers run before the custom_action hook, the reverse of _ok, where the hook
	// precedes the signal.
	emit_signal("custom_action", p_action);
	if (ObjectDB::get_instance(id)) {
		custom_action(p_action);
	}
}

Button *AcceptDialog::add_button(const String &p_text, bool p_right, const String &p_action) {
	HBoxContainer *box = _button_box();
	CHECK_NULL_V(box, nullptr);
	Button *b = memnew(Button);
	b->set_text(p_text);
	box->add_child(b);
	// The row starts as spacer, OK, spacer. Adding on the right gives spacer, OK, spacer, new,
	// spacer; on the left, spacer, new, spacer, OK, spacer. Either way buttons and spacers keep
	// alternating.
	if (p_right) {
		box->add_spacer();
	} else {
		box->move_child(b, 0);
		box->add_spacer(true);
	}
	// Without an action nothing is connected, and the caller wires the returned button itself, as
	// add_cancel does.
	if (!p_action.empty()) {
		Vector<Variant> binds;
		binds.push_back(p_action);
		b->connect("pressed", this, "_custom_action", binds);
	}
	return b;
}

Button *AcceptDialog::add_cancel(const String &p_cancel) {
	Button *b = add_button(p_cancel.empty() ? String("Cancel") : p_cancel, swap_ok_cancel);
	if (b) {
		b->connect("pressed", this, "_closed");
	}
	return b;
}

void AcceptDialog::register_text_enter(Node *p_line_edit) {
	CHECK_NULL(p_line_edit);
	p_line_edit->connect("text_entered", this, "_builtin_text_entered");
}

void AcceptDialog::set_text(const String &p_text) {
	if (Label *l = get_label()) {
		l->set_text(p_text);
	}
}

String AcceptDialog::get_text() const {
	Label *l = get_label();
	return l ? l->get_text() : String();
}

void AcceptDialog::set_child_rect(Control *p_child) {
	CHECK_COND(p_child->get_parent() != this);
	const int m = get_constant("margin", "Dialogs");
	const int b = get_constant("button_margin", "Dialogs");
	p_child->set_area_as_parent_rect(m);
	// Must follow set_area_as_parent_rect, which sets this margin too. With margin 8,
	// button_margin 40 and a dialog 200 high, the child ends at y = 150 and the button box starts
	// at 160.
	p_child->set_margin(MARGIN_BOTTOM, b + 10);
}

// The underscore handlers must stay bound under these exact names, since the connect calls refer
// to them by string.
void AcceptDialog::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("_ok"), &AcceptDialog::_ok);
	ObjectTypeDB::bind_method(_MD("get_ok"), &AcceptDialog::get_ok);
	ObjectTypeDB::bind_method(_MD("get_label"), &AcceptDialog::get_label);
	ObjectTypeDB::bind_method(_MD("set_hide_on_ok", "enabled"), &AcceptDialog::set_hide_on_ok);
	ObjectTypeDB::bind_method(_MD("get_hide_on_ok"), &AcceptDialog::get_hide_on_ok);
	ObjectTypeDB::bind_method(_MD("add_button:Button", "text", "right", "action"), &AcceptDialog::add_button, DEFVAL(false), DEFVAL(""));
	ObjectTypeDB::bind_method(_MD("add_cancel:Button", "name"), &AcceptDialog::add_cancel);
	ObjectTypeDB::bind_method(_MD("_builtin_text_entered"), &AcceptDialog::_builtin_text_entered);
	ObjectTypeDB::bind_method(_MD("register_text_enter:LineEdit", "line_edit"), &AcceptDialog::register_text_enter);
	ObjectTypeDB::bind_method(_MD("_custom_action"), &AcceptDialog::_custom_action);
	ObjectTypeDB::bind_method(_MD("set_text", "text"), &AcceptDialog::set_text);
	ObjectTypeDB::bind_method(_MD("get_text"), &AcceptDialog::get_text);
	const StringName cls = get_type_static();
	ObjectTypeDB::add_signal(cls, MethodInfo("confirmed"));
	ObjectTypeDB::add_signal(cls, MethodInfo("custom_action", PropertyInfo(Variant::STRING, "action")));
}

AcceptDialog::AcceptDialog() {
	const int m = get_constant("margin", "Dialogs");
	const int b = get_constant("button_margin", "Dialogs");
	Label *label = memnew(Label);
	label->set_anchor(MARGIN_RIGHT, ANCHOR_END);
	label->set_anchor(MARGIN_BOTTOM, ANCHOR_END);
	label->set_begin(Point2(m, m));
	label->set_end(Point2(m, b + 10));
	add_child(label);
	label_id = label->get_instance_ID();

	HBoxContainer *box = memnew(HBoxContainer);
	add_child(box);
	box->set_area_as_parent_rect(m);
	// Moves only the top edge, turning the full-area box into a strip along the bottom; in the
	// reverse order the call above would overwrite it.
	box->set_anchor_and_margin(MARGIN_TOP, ANCHOR_END, b);
	button_box_id = box->get_instance_ID();

	box->add_spacer();
	Button *ok = memnew(Button);
	ok->set_text("OK");
	box->add_child(ok);
	box->add_spacer();
	ok->connect("pressed", this, "_ok");
	ok_id = ok->get_instance_ID();
	set_title("Alert!");
}

Button *ConfirmationDialog::get_cancel() const {
	return dialog_child<Button>(this, cancel_id);
}

void ConfirmationDialog::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("get_cancel:Button"), &ConfirmationDialog::get_cancel);
}

ConfirmationDialog::ConfirmationDialog() {
	set_title("Please Confirm...");
	// Relies on the base constructor having built the button box. The button leads to _closed, so
	// pressing it does not emit confirmed.
	Button *cancel = add_cancel();
	// ID 0 stands for no button, and get_cancel then returns null.
	cancel_id = cancel ? cancel->get_instance_ID() : 0;
}
