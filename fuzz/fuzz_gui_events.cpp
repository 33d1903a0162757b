// GUI event streams over generated control trees. Controls are made in any
// shape (windows, subwindows, containers, top-level popups), and some carry a
// handler that, when an event reaches them, frees a control, hides or
// reparents itself, grabs the focus for another, opens a modal, forces a
// drag or accepts the event. Pointer, button, key and action events of any
// type, button and position then run through the tree with frames between
// them; geometry setters get bad sides, bad modes, NaN, infinities and 1e30.
//
// Oracle (model): after every step, in every window record reachable from a
// live window: at most one keyboard focus owner over all windows, and every
// control a record points at (mouse focus, keyboard focus, hover, tooltip
// control) is a live control inside the tree. Nothing may crash, hang or
// touch freed memory.
//
// Input: one operation per byte ([op u8]) followed by its operand bytes;
// control picks are one byte each, modulo the pool.

#include "fuzz/fuzz_gui_setup.h"
#include "scene/gui/control.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <vector>

namespace {

const char *const gui_class_names[] = {
	"Control", "Panel", "HBoxContainer", "VBoxContainer", "CenterContainer", "MarginContainer",
	"PanelContainer", "Container", "HSeparator", "TextureFrame", "Patch9Frame", "ReferenceFrame",
	"GridContainer", "HSplitContainer", "VSplitContainer",
};
const char *const gui_actions[] = { "ui_cancel", "ui_focus_next", "ui_focus_prev", "ui_up", "ui_down", "ui_left", "ui_right" };
const int GUI_POOL_MAX = 16;
const int GUI_STEPS_MAX = 128;

std::vector<uint32_t> gui_pool; // every control made, alive or not

void gui_check(bool p_cond, const char *p_what) {
	if (!p_cond) {
		fprintf(stderr, "GUI events: %s\n", p_what);
		abort();
	}
}

Control *gui_pick(uint8_t p_byte) {
	if (gui_pool.empty()) {
		return nullptr;
	}
	Object *o = ObjectDB::get_instance(gui_pool[p_byte % gui_pool.size()]);
	return o ? o->cast_to<Control>() : nullptr;
}

// A control whose handler acts on the tree while the event is dispatched.
class FuzzGuiHandler : public Control {
	OV_CLASS(FuzzGuiHandler, Control);

public:
	uint8_t act = 0;
	uint8_t arg = 0;

	void _input_event(const InputEvent &p_ev) {
		Control *other = gui_pick(arg);
		switch (act % 9) {
			case 1:
				if (other) {
					memdelete(other);
				}
				break;
			case 2:
				hide();
				break;
			case 3:
				if (other && other != this && !is_a_parent_of(other) && get_parent()) {
					get_parent()->remove_child(this);
					other->add_child(this);
					if (!get_parent()) {
						memdelete(this); // the new parent refused it (busy)
					}
				}
				break;
			case 4:
				if (other && other->is_inside_tree()) {
					other->set_focus_mode(FOCUS_ALL);
					other->grab_focus();
				}
				break;
			case 5:
				if (other && other->is_inside_tree()) {
					other->show_modal(arg & 1);
				}
				break;
			case 6:
				force_drag(arg, nullptr);
				break;
			case 7:
				accept_event();
				break;
			case 8:
				queue_delete();
				break;
		}
	}
	Variant get_drag_data(const Point2 &p_point) override { return (act & 1) ? Variant(1) : Variant(); }
	static void _bind_methods() { ObjectTypeDB::bind_method(_MD("_input_event"), &FuzzGuiHandler::_input_event); }
};

float gui_real(FuzzReader &r) {
	const float special[] = { 0.0f, -0.0f, 1.0f, -1.0f, 0.5f, 10.0f, 100.0f, 1e30f, -1e30f, INFINITY, -INFINITY, NAN };
	const uint8_t k = r.u8();
	return k < 128 ? special[k % 12] : float(k - 128) * 4;
}

// The oracle: see the top of this file.
void gui_check_records(SceneTree *p_tree) {
	std::set<Control *> live;
	for (uint32_t id : gui_pool) {
		Object *o = ObjectDB::get_instance(id);
		if (Control *c = o ? o->cast_to<Control>() : nullptr) {
			live.insert(c);
		}
	}
	int focus_owners = 0;
	for (Control *c : live) {
		const Control::Window *w = c->get_window_record();
		if (!w) {
			continue;
		}
		for (Control *p : { w->mouse_focus, w->key_focus, w->mouse_over, w->tooltip_control }) {
			if (!p) {
				continue;
			}
			// Tooltip panels and labels are not pool members but are never
			// targets; every target is a pool control.
			gui_check(live.count(p) == 1, "a window record points at a freed control");
			gui_check(p->is_inside_tree(), "a window record points outside the tree");
		}
		focus_owners += w->key_focus != nullptr;
	}
	gui_check(focus_owners <= 1, "more than one keyboard focus owner");
	(void)p_tree;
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
	gui_pool.clear();
	auto frame = [&]() {
		tree->iteration(1 / 60.0f);
		MessageQueue::get_singleton()->flush();
		tree->idle(1 / 60.0f);
		MessageQueue::get_singleton()->flush();
	};

	for (int step = 0; step < GUI_STEPS_MAX && r.remaining(); step++) {
		switch (r.u8() % 10) {
			case 0: { // a control, under a pool control or the root
				if ((int)gui_pool.size() >= GUI_POOL_MAX) {
					break;
				}
				const uint8_t kind = r.u8();
				Control *c;
				if (kind & 0x80) {
					FuzzGuiHandler *h = memnew(FuzzGuiHandler);
					h->act = r.u8();
					h->arg = r.u8();
					c = h;
				} else {
					Object *o = ObjectTypeDB::instance(gui_class_names[kind % (sizeof(gui_class_names) / sizeof(gui_class_names[0]))]);
					c = o ? o->cast_to<Control>() : nullptr;
					gui_check(c, "GUI classes make controls");
				}
				c->set_name("c" + itos(gui_pool.size()));
				gui_pool.push_back(c->get_instance_ID());
				const uint8_t flags = r.u8();
				c->set_focus_mode(Control::FocusMode(flags % 3));
				c->set_as_toplevel(flags & 4);
				c->set_stop_mouse(flags & 8);
				c->set_ignore_mouse((flags & 48) == 48);
				const float x = r.u8(), y = r.u8();
				c->set_begin(Point2(x, y));
				const float w = r.u8();
				c->set_end(Point2(x + w, y + r.u8()));
				Node *parent = (flags & 64) ? (Node *)gui_pick(r.u8()) : (Node *)root;
				if (parent == c) {
					parent = root;
				}
				if (parent) {
					parent->add_child(c);
				} else {
					memdelete(c);
				}
			} break;
			case 1: { // a button event
				InputEvent ev;
				ev.type = InputEvent::MOUSE_BUTTON;
				ev.mouse_button.x = r.i16() % 400;
				ev.mouse_button.y = r.i16() % 300;
				const uint8_t b = r.u8();
				ev.mouse_button.button_index = b % 32;
				ev.mouse_button.pressed = b & 0x80;
				ev.mouse_button.button_mask = r.u8();
				tree->input_event(ev);
			} break;
			case 2: { // a motion
				InputEvent ev;
				ev.type = InputEvent::MOUSE_MOTION;
				ev.mouse_motion.x = r.i16() % 400;
				ev.mouse_motion.y = r.i16() % 300;
				ev.mouse_motion.relative_x = (int8_t)r.u8();
				ev.mouse_motion.relative_y = (int8_t)r.u8();
				ev.mouse_motion.button_mask = r.u8() & 7;
				tree->input_event(ev);
			} break;
			case 3: { // an action or a key, or an event of any type
				InputEvent ev;
				const uint8_t k = r.u8();
				if (k < 200) {
					ev.type = InputEvent::ACTION;
					ev.set_as_action(gui_actions[k % 7], true);
				} else {
					ev.type = k % 10;
					ev.key.pressed = true;
				}
				tree->input_event(ev);
			} break;
			case 4: { // free a control
				if (Control *c = gui_pick(r.u8())) {
					memdelete(c);
				}
			} break;
			case 5: { // hide or show
				if (Control *c = gui_pick(r.u8())) {
					if (c->is_hidden()) {
						c->show();
					} else {
						c->hide();
					}
				}
			} break;
			case 6: { // open a modal, grab or release the focus
				Control *c = gui_pick(r.u8());
				const uint8_t k = r.u8();
				if (c && c->is_inside_tree()) {
					if (k % 3 == 0) {
						c->show_modal(k & 4);
					} else if (k % 3 == 1) {
						c->grab_focus();
					} else {
						c->release_focus();
					}
				}
			} break;
			case 7: { // geometry with bad sides, modes and values
				Control *c = gui_pick(r.u8());
				const int side = (int8_t)r.u8() % 6;
				const int mode = (int8_t)r.u8() % 6;
				if (!c) {
					break;
				}
				switch (r.u8() % 6) {
					case 0: c->set_margin(Margin(side), gui_real(r)); break;
					case 1: c->set_anchor(Margin(side), Control::AnchorType(mode)); break;
					case 2: c->set_anchor_and_margin(Margin(side), Control::AnchorType(mode), gui_real(r)); break;
					case 3: {
						const float x = gui_real(r);
						c->set_pos(Point2(x, gui_real(r)));
					} break;
					case 4: {
						const float w = gui_real(r);
						c->set_size(Size2(w, gui_real(r)));
					} break;
					case 5: c->set_stretch_ratio(gui_real(r)); break;
				}
			} break;
			case 8: { // reparent
				Control *c = gui_pick(r.u8());
				Control *to = gui_pick(r.u8());
				if (c && to && c != to && !c->is_a_parent_of(to) && c->get_parent()) {
					c->get_parent()->remove_child(c);
					to->add_child(c);
					if (!c->get_parent()) {
						memdelete(c);
					}
				}
			} break;
			case 9:
				frame();
				break;
		}
		gui_check_records(tree);
	}
	frame();
	gui_check_records(tree);
	tree->finish();
	memdelete(tree);
	MessageQueue::get_singleton()->flush();
	for (uint32_t id : gui_pool) {
		gui_check(ObjectDB::get_instance(id) == nullptr, "a control outlives its tree");
	}
	return 0;
}
