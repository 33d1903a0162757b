// Buttons, ranges and spin-box text under event and setter streams. A small
// fixed scene (a button, a toggle in a radio group, a scroll bar, a slider, a
// spin box and a progress bar sharing one range, a button array) takes
// pointer, accept and key events, and setters with NaN, infinities, min above
// max, negative pages and zero sizes; the spin box reads arbitrary text
// ("", "-", "1e99999", "nan", long digit runs, with prefix and suffix).
//
// Ranges are shared and unshared in any grouping; an option button loads
// item lists of wrong types, wrong lengths and up to 100,000 records.
//
// Oracle (model): every draw mode is one of the four; a "pressed" emission
// needs a left-button or "ui_accept" event before it; whenever the shared
// range's limits
// are finite with max - page >= min, its value lies in [min, max - page]; the
// spin box's text is never empty; every range's unit value is finite;
// ranges a model of the share groups puts together report the same value
// and limits; the option button holds at most the records it was given (a
// list that is not whole records leaves its items as they were) and its
// selection is -1 or one of its items. Nothing may crash, hang or read
// freed memory (the sanitizers watch).
//
// Input: one operation per byte ([op u8]) followed by its operand bytes.

#include "core/os/keyboard.h"
#include "fuzz/fuzz_gui_setup.h"
#include "scene/gui/button.h"
#include "scene/gui/button_array.h"
#include "scene/gui/button_group.h"
#include "scene/gui/check_box.h"
#include "scene/gui/line_edit.h"
#include "scene/gui/option_button.h"
#include "scene/gui/progress_bar.h"
#include "scene/gui/scroll_bar.h"
#include "scene/gui/slider.h"
#include "scene/gui/spin_box.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

int buttons_presses_seen = 0; // left-button and accept events delivered
int buttons_pressed_emitted = 0;

void buttons_check(bool p_cond, const char *p_what) {
	if (!p_cond) {
		fprintf(stderr, "GUI buttons: %s\n", p_what);
		abort();
	}
}

class FuzzPressCounter : public Object {
	OV_CLASS(FuzzPressCounter, Object);

public:
	void _on_pressed() { buttons_pressed_emitted++; }
	static void _bind_methods() { ObjectTypeDB::bind_method(_MD("_on_pressed"), &FuzzPressCounter::_on_pressed); }
};

double buttons_real(FuzzReader &r) {
	const double special[] = { 0.0, -0.0, 1.0, -1.0, 0.5, 10.0, 100.0, 1e300, -1e300, INFINITY, -INFINITY, NAN };
	const uint8_t k = r.u8();
	return k < 128 ? special[k % 12] : double(k - 128) - 20;
}

template <class T>
T *buttons_add(Node *p_parent, float x, float y, float w, float h) {
	T *c = memnew(T);
	c->set_begin(Point2(x, y));
	c->set_end(Point2(x + w, y + h));
	p_parent->add_child(c);
	return c;
}

template <class T>
T *buttons_get(uint32_t p_id) {
	Object *o = ObjectDB::get_instance(p_id);
	return o ? o->cast_to<T>() : nullptr;
}

// Text for the spin box: special forms, or raw bytes (a few kept long).
String buttons_text(FuzzReader &r) {
	const char *special[] = { "", "-", "1e99999", "nan", "inf", "+", ".", "1e-99999", " 12kg", "--5" };
	const uint8_t k = r.u8();
	if (k < 100) {
		return special[k % 10];
	}
	if (k < 110) {
		return String(std::string(1 + r.u8() * 4000, '9').c_str()); // up to a million digits
	}
	String s;
	const int len = r.u8() % 24;
	for (int i = 0; i < len; i++) {
		s += CharType(" -+.e0123456789abx"[r.u8() % 18]);
	}
	return s;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
	fuzz_gui_tree_setup();
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	FuzzReader r(p_data, p_size);
	SceneTree *tree = memnew(SceneTree);
	tree->init();
	Viewport *root = tree->get_root();
	root->set_rect(Rect2(0, 0, 320, 240));
	Control *win = buttons_add<Control>(root, 0, 0, 320, 240);
	FuzzPressCounter *counter = memnew(FuzzPressCounter);
	buttons_presses_seen = 0;
	buttons_pressed_emitted = 0;

	Button *plain = buttons_add<Button>(win, 0, 0, 60, 20);
	ButtonGroup *group = buttons_add<ButtonGroup>(win, 0, 30, 200, 20);
	CheckBox *radio_a = buttons_add<CheckBox>(group, 0, 0, 60, 20);
	CheckBox *radio_b = buttons_add<CheckBox>(group, 70, 0, 60, 20);
	HScrollBar *bar = buttons_add<HScrollBar>(win, 0, 60, 200, 12);
	HSlider *slider = buttons_add<HSlider>(win, 0, 80, 200, 16);
	SpinBox *spin = buttons_add<SpinBox>(win, 0, 100, 100, 24);
	ProgressBar *progress = buttons_add<ProgressBar>(win, 0, 130, 200, 20);
	HButtonArray *array = buttons_add<HButtonArray>(win, 0, 160, 300, 24);
	VScrollBar *loose = buttons_add<VScrollBar>(win, 300, 0, 12, 150);
	OptionButton *option = buttons_add<OptionButton>(win, 200, 100, 100, 24);
	array->add_button("a");
	array->add_button("b");
	slider->share(spin);
	slider->share(progress);
	const uint32_t ids[] = { plain->get_instance_ID(), radio_a->get_instance_ID(), radio_b->get_instance_ID() };
	for (uint32_t id : ids) {
		buttons_get<BaseButton>(id)->connect("pressed", counter, "_on_pressed");
	}
	const uint32_t bar_id = bar->get_instance_ID(), slider_id = slider->get_instance_ID(), spin_id = spin->get_instance_ID(), array_id = array->get_instance_ID();
	const uint32_t option_id = option->get_instance_ID();
	// The ranges and their share groups: slider, spin box and progress bar
	// start in one.
	const uint32_t range_ids[] = { slider_id, spin_id, progress->get_instance_ID(), bar_id, loose->get_instance_ID() };
	int share_group[] = { 0, 0, 0, 3, 4 };
	int next_group = 5;
	auto frame = [&]() {
		tree->iteration(1 / 60.0f);
		MessageQueue::get_singleton()->flush();
		tree->idle(1 / 60.0f);
		MessageQueue::get_singleton()->flush();
	};

	for (int step = 0; step < 96 && r.remaining(); step++) {
		Slider *s = buttons_get<Slider>(slider_id);
		SpinBox *sb = buttons_get<SpinBox>(spin_id);
		switch (r.u8() % 11) {
			case 0: { // a mouse button
				InputEvent ev;
				ev.type = InputEvent::MOUSE_BUTTON;
				ev.mouse_button.x = r.i16() % 330;
				ev.mouse_button.y = r.i16() % 250;
				const uint8_t b = r.u8();
				ev.mouse_button.button_index = b % 8;
				ev.mouse_button.pressed = b & 0x80;
				ev.mouse_button.doubleclick = b & 0x40;
				buttons_presses_seen += ev.mouse_button.button_index == BUTTON_LEFT;
				tree->input_event(ev);
			} break;
			case 1: { // motion
				InputEvent ev;
				ev.type = InputEvent::MOUSE_MOTION;
				ev.mouse_motion.x = r.i16() % 330;
				ev.mouse_motion.y = r.i16() % 250;
				ev.mouse_motion.relative_x = (int8_t)r.u8();
				ev.mouse_motion.relative_y = (int8_t)r.u8();
				ev.mouse_motion.button_mask = r.u8() & 7;
				tree->input_event(ev);
			} break;
			case 2: { // accept, arrows and keys, echoes too
				InputEvent ev;
				const uint8_t k = r.u8();
				if (k < 128) {
					const char *actions[] = { "ui_accept", "ui_left", "ui_right", "ui_up", "ui_down", "ui_cancel" };
					ev.type = InputEvent::ACTION;
					ev.set_as_action(actions[k % 6], k & 0x40);
					buttons_presses_seen += k % 6 == 0;
				} else {
					const uint32_t keys[] = { KEY_HOME, KEY_END, KEY_LEFT, KEY_RIGHT, KEY_UP, KEY_DOWN, KEY_ENTER, KEY_S };
					ev.type = InputEvent::KEY;
					ev.key.scancode = keys[k % 8];
					ev.key.pressed = k & 0x20;
					ev.key.echo = k & 0x10;
				}
				tree->input_event(ev);
			} break;
			case 3: { // the shared range's setters
				if (!s) {
					break;
				}
				const double v = buttons_real(r);
				switch (r.u8() % 7) {
					case 0: s->set_min(v); break;
					case 1: s->set_max(v); break;
					case 2: s->set_page(v); break;
					case 3: s->set_step(v); break;
					case 4: s->set_val(v); break;
					case 5: s->set_unit_value(v); break;
					case 6: s->set_exp_unit_value(v > 0); break;
				}
			} break;
			case 4: { // the scroll bar's own range and sizes
				ScrollBar *b = buttons_get<ScrollBar>(bar_id);
				if (!b) {
					break;
				}
				switch (r.u8() % 5) {
					case 0: b->set_max(buttons_real(r)); break;
					case 1: b->set_page(buttons_real(r)); break;
					case 2: b->set_custom_step(buttons_real(r)); break;
					case 3: b->set_end(Point2(buttons_real(r), 72)); break;
					case 4: b->set_val(buttons_real(r)); break;
				}
			} break;
			case 5: { // spin box text
				if (sb) {
					if (r.u8() & 1) {
						sb->set_prefix(r.u8() & 1 ? "x" : "");
						sb->set_suffix(r.u8() & 1 ? "px" : "");
					}
					sb->_text_entered(buttons_text(r));
					LineEdit *le = sb->get_line_edit();
					buttons_check(!le || !le->get_text().empty(), "the spin box shows no text");
				}
			} break;
			case 6: { // slider ticks, button states, array properties
				const uint8_t k = r.u8();
				if (s && k % 4 == 0) {
					const double ticks = buttons_real(r) * 1e6;
					s->set_ticks(std::isfinite(ticks) ? int(CLAMP(ticks, double(INT_MIN), double(INT_MAX))) : INT_MAX);
					s->set_ticks_on_borders(k & 0x10);
				} else if (k % 4 == 1) {
					if (BaseButton *b = buttons_get<BaseButton>(ids[r.u8() % 3])) {
						b->set_disabled(r.u8() & 1);
						b->set_toggle_mode(r.u8() & 1);
					}
				} else if (ButtonArray *a = buttons_get<ButtonArray>(array_id)) {
					const char *names[] = { "button/count", "button/min_button_size", "button/align", "button/selected", "button/0/text", "button/-1/icon", "button/99999999999999999999/text", "button//text" };
					const char *name = names[r.u8() % 8];
					a->set(name, buttons_real(r));
				}
			} break;
			case 7: { // hide, show or free one control
				Control *c = buttons_get<Control>(ids[r.u8() % 3]);
				const uint8_t k = r.u8();
				if (c && k % 3 == 0) {
					memdelete(c);
				} else if (c) {
					if (k & 1) {
						c->hide();
					} else {
						c->show();
					}
				}
			} break;
			case 8:
				frame();
				break;
			case 9: { // share or unshare two ranges
				const int a = r.u8() % 5, b = r.u8() % 5;
				Range *ra = buttons_get<Range>(range_ids[a]);
				Range *rb = buttons_get<Range>(range_ids[b]);
				if (!ra || !rb) {
					break;
				}
				if (r.u8() & 1) {
					ra->unshare();
					share_group[a] = next_group++; // a group of its own
				} else {
					ra->share(rb);
					share_group[b] = share_group[a];
				}
			} break;
			case 10: { // option items of any shape
				OptionButton *o = buttons_get<OptionButton>(option_id);
				if (!o) {
					break;
				}
				Array items;
				const uint8_t k = r.u8();
				const int rows = k < 250 ? k % 7 : 100000;
				for (int i = 0; i < rows; i++) {
					const bool junk = k < 250 && (r.u8() & 1);
					items.push_back(junk ? Variant(Vector2(1, 2)) : Variant(String("x")));
					items.push_back(junk ? Variant(12) : Variant());
					items.push_back(junk ? Variant("yes") : Variant(false));
					items.push_back(junk ? Variant(buttons_real(r)) : Variant(i));
					items.push_back(Variant());
				}
				if (k & 0x80 && k < 250) {
					items.push_back(1); // not a multiple of five
				}
				if (r.u8() & 1) {
					o->select(int(r.u8() % 8) - 1);
				}
				// A list that is not whole records is refused and leaves
				// the items of the last list as they were.
				const int before = o->get_item_count();
				const bool whole = items.size() % 5 == 0;
				o->set("items", items);
				buttons_check(!whole || o->get_item_count() <= rows, "more option items than records");
				buttons_check(whole || o->get_item_count() == before, "a refused item list changed the items");
				const int sel = o->get_selected();
				buttons_check(sel >= -1 && sel < o->get_item_count(), "an option selection outside the items");
			} break;
		}
		for (int i = 0; i < 5; i++) {
			Range *ri = buttons_get<Range>(range_ids[i]);
			if (!ri) {
				continue;
			}
			buttons_check(std::isfinite(ri->get_unit_value()), "a unit value that is not finite");
			for (int j = 0; j < i; j++) {
				Range *rj = buttons_get<Range>(range_ids[j]);
				if (!rj || share_group[i] != share_group[j]) {
					continue;
				}
				const double vi[] = { ri->get_val(), ri->get_min(), ri->get_max(), ri->get_page() };
				const double vj[] = { rj->get_val(), rj->get_min(), rj->get_max(), rj->get_page() };
				buttons_check(memcmp(vi, vj, sizeof(vi)) == 0, "shared ranges disagree");
			}
		}
		for (uint32_t id : ids) {
			if (BaseButton *b = buttons_get<BaseButton>(id)) {
				const int m = b->get_draw_mode();
				buttons_check(m >= 0 && m <= 3, "a draw mode out of range");
			}
		}
		buttons_check(buttons_pressed_emitted <= buttons_presses_seen, "\"pressed\" without a press");
		if ((s = buttons_get<Slider>(slider_id))) {
			const double mn = s->get_min(), mx = s->get_max(), pg = s->get_page(), v = s->get_val();
			if (std::isfinite(mn) && std::isfinite(mx) && std::isfinite(pg) && mx - pg >= mn && std::isfinite(mx - pg)) {
				buttons_check(v >= mn && v <= mx - pg, "a range value outside [min, max - page]");
			}
		}
	}
	frame();
	tree->finish();
	memdelete(tree);
	MessageQueue::get_singleton()->flush();
	memdelete(counter);
	return 0;
}
