// ScrollContainer under setter and event streams: the content's minimum
// size (NaN, infinities, huge and negative values included), the container's
// size, both scroll positions (any integer), the scroll switches, wheel,
// button and drag events, fixed steps for the drag's inertia, and content
// children added and freed, in a small tree.
//
// Oracle: after every operation and flush the scroll bars' values and
// ranges are finite, the values lie within their ranges, and the content's
// rectangle is finite. Nothing may crash, hang or read freed memory (the
// sanitizers watch).
//
// Input: one operation per byte ([op u8]) followed by its operand bytes.

#include "fuzz/fuzz_gui_setup.h"
#include "scene/gui/scroll_bar.h"
#include "scene/gui/scroll_container.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

void scroll_check(bool p_cond, const char *p_what) {
	if (!p_cond) {
		fprintf(stderr, "ScrollContainer: %s\n", p_what);
		abort();
	}
}

bool scroll_finite(const Rect2 &p_r) {
	return std::isfinite(p_r.pos.x) && std::isfinite(p_r.pos.y) && std::isfinite(p_r.size.x) && std::isfinite(p_r.size.y);
}

void scroll_check_bar(const ScrollBar *p_bar) {
	if (!p_bar) {
		return;
	}
	const double v = p_bar->get_val(), lo = p_bar->get_min(), hi = p_bar->get_max();
	scroll_check(std::isfinite(v) && std::isfinite(lo) && std::isfinite(hi), "a scroll bar holds a value or limit that is not finite");
	scroll_check(v >= lo - 1e-6 && (hi < lo || v <= hi + 1e-6), "a scroll bar's value lies outside its range");
}

// A size from one byte: 0 to 2,550, or a value no layout can use.
float scroll_size(FuzzReader &r) {
	const uint8_t b = r.u8();
	switch (b % 16) {
		case 0:
			return NAN;
		case 1:
			return INFINITY;
		case 2:
			return -1e30f;
		case 3:
			return 1e30f;
		default:
			return float(b) * 10;
	}
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	fuzz_gui_tree_setup();
	FuzzReader r(p_data, p_size);
	SceneTree *tree = memnew(SceneTree);
	tree->init();
	Viewport *root = tree->get_root();
	root->set_rect(Rect2(0, 0, 320, 240));
	ScrollContainer *sc = memnew(ScrollContainer);
	sc->set_begin(Point2(10, 10));
	sc->set_end(Point2(110, 90));
	root->add_child(sc);
	const uint32_t sc_id = sc->get_instance_ID();
	Control *content = memnew(Control);
	content->set_custom_minimum_size(Size2(300, 200));
	sc->add_child(content);
	uint32_t content_id = content->get_instance_ID();
	int ops = 0;
	while (r.remaining() > 0 && ops++ < 96) {
		const uint8_t op = r.u8();
		content = static_cast<Control *>(ObjectDB::get_instance(content_id));
		switch (op % 10) {
			case 0:
				if (content) {
					const float w = scroll_size(r);
					content->set_custom_minimum_size(Size2(w, scroll_size(r)));
				}
				break;
			case 1:
				sc->set_h_scroll(int(int16_t(r.u16())) * ((op & 16) ? 65536 : 1));
				break;
			case 2:
				sc->set_v_scroll(int(int16_t(r.u16())) * ((op & 16) ? 65536 : 1));
				break;
			case 3:
				sc->set_enable_h_scroll(r.u8() & 1);
				sc->set_enable_v_scroll(r.u8() & 1);
				break;
			case 4: {
				const float w = float(r.u8());
				sc->set_size(Size2(w, float(r.u8())));
			} break;
			case 5:
			case 6: {
				InputEvent ev;
				ev.type = InputEvent::MOUSE_BUTTON;
				const uint8_t b = r.u8();
				ev.mouse_button.button_index = 1 + b % 7; // left, right, middle, the four wheel directions
				ev.mouse_button.pressed = (b & 8) != 0;
				ev.mouse_button.x = ev.mouse_button.global_x = r.u8() % 120;
				ev.mouse_button.y = ev.mouse_button.global_y = r.u8() % 100;
				sc->_input_event(ev);
			} break;
			case 7: {
				InputEvent ev;
				ev.type = InputEvent::MOUSE_MOTION;
				ev.mouse_motion.x = ev.mouse_motion.global_x = r.u8() % 120;
				ev.mouse_motion.y = ev.mouse_motion.global_y = r.u8() % 100;
				ev.mouse_motion.relative_x = int8_t(r.u8());
				ev.mouse_motion.relative_y = int8_t(r.u8());
				ev.mouse_motion.button_mask = r.u8() & 7;
				sc->_input_event(ev);
			} break;
			case 8:
				tree->iteration(1 / 60.0f);
				tree->idle(1 / 60.0f);
				break;
			default:
				if (content && (r.u8() & 1)) {
					memdelete(content);
				} else {
					Control *c = memnew(Control);
					const float w = float(r.u8()) * 4;
					c->set_custom_minimum_size(Size2(w, float(r.u8()) * 4));
					sc->add_child(c);
					content_id = c->get_instance_ID();
				}
				break;
		}
		MessageQueue::get_singleton()->flush();
		scroll_check(ObjectDB::get_instance(sc_id) == sc, "the container went away");
		scroll_check_bar(sc->get_h_scrollbar());
		scroll_check_bar(sc->get_v_scrollbar());
		content = static_cast<Control *>(ObjectDB::get_instance(content_id));
		if (content) {
			scroll_check(scroll_finite(content->get_rect()), "the content's rectangle is not finite");
		}
	}
	tree->finish();
	memdelete(tree);
	MessageQueue::get_singleton()->flush();
	return 0;
}
