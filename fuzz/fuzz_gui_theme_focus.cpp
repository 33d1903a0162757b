// Theme chains, focus graphs and containers over generated control trees.
// Controls of a few kinds (plain, panels, boxes, grids, splits, nine-patch
// frames) and a node that is no control are made, reparented, hidden and
// freed; three themes are given to them and taken away, overrides added;
// focus neighbours point anywhere (a cycle, a missing path, a node that is
// no control, themselves); grids get columns <= 0, splits offsets of
// INT_MIN and INT_MAX, frames any patch margin.
//
// Oracles (model):
// - theme chain: for each control and a few names, get_color, get_constant
//   and has_color answer what an independent lookup answers: the control's
//   own override, else the nearest theme holding the item found by walking
//   the control and its control parents, else the default (none here);
// - focus: find_next_valid_focus and find_prev_valid_focus return, and give
//   null or a visible, focusable control in the tree; a neighbour through
//   _get_focus_neighbour is null or a control in the tree;
// - boxes: after a flush, the shown children of a box follow one another
//   along its axis without overlapping.
// Nothing may crash, hang or touch freed memory.
//
// Input: one operation per byte followed by its operand bytes; control
// picks are one byte each, modulo the pool.

#include "fuzz/fuzz_gui_setup.h"
#include "scene/gui/box_container.h"
#include "scene/gui/grid_container.h"
#include "scene/gui/panel.h"
#include "scene/gui/patch_9_frame.h"
#include "scene/gui/split_container.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"
#include "scene/resources/theme.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

void tf_check(bool p_cond, const char *p_what) {
	if (!p_cond) {
		fprintf(stderr, "GUI theme and focus: %s\n", p_what);
		abort();
	}
}

std::vector<uint32_t> tf_pool; // every node made, alive or not
Ref<Theme> tf_themes[3];
const char *const tf_names[] = { "a", "b", "c" };
const char *const tf_types[] = { "Control", "Panel", "VBoxContainer" };

template <class T>
T *tf_as(Node *p_node) {
	return p_node ? p_node->cast_to<T>() : nullptr;
}

Node *tf_pick_live(uint8_t p_byte) {
	if (tf_pool.empty()) {
		return nullptr;
	}
	Object *o = ObjectDB::get_instance(tf_pool[p_byte % tf_pool.size()]);
	return o ? o->cast_to<Node>() : nullptr;
}

// The theme lookup, written from its rule rather than from the code.
template <class T>
bool tf_model(const Control *p_c, const StringName &p_name, const StringName &p_type, bool (Theme::*p_has)(const StringName &, const StringName &) const, T (Theme::*p_get)(const StringName &, const StringName &) const, T &r_value) {
	for (const Node *n = p_c; n; n = n->get_parent()) {
		const Control *c = n->cast_to<Control>();
		if (!c) {
			break;
		}
		const Ref<Theme> t = c->get_theme();
		if (t.is_valid() && (t.ptr()->*p_has)(p_name, p_type)) {
			r_value = (t.ptr()->*p_get)(p_name, p_type);
			return true;
		}
	}
	return false;
}

void tf_check_theme(Control *p_c, const Color *p_color_override, const int *p_constant_override) {
	for (const char *name : tf_names) {
		const StringName n = name;
		const StringName type = p_c->get_type_name();
		Color color;
		bool found = tf_model(p_c, n, type, &Theme::has_color, &Theme::get_color, color);
		// Overrides are stored per control; the fuzz keeps one each, on "a".
		if (p_color_override && n == StringName("a")) {
			color = *p_color_override;
			found = true;
		}
		tf_check(p_c->has_color(n) == found, "has_color differs from the theme chain");
		tf_check(p_c->get_color(n) == (found ? color : Color(0, 0, 0, 1)), "get_color differs from the theme chain");
		int constant = 0;
		bool cfound = tf_model(p_c, n, type, &Theme::has_constant, &Theme::get_constant, constant);
		if (p_constant_override && n == StringName("a")) {
			constant = *p_constant_override;
			cfound = true;
		}
		tf_check(p_c->get_constant(n) == (cfound ? constant : 0), "get_constant differs from the theme chain");
	}
}

bool tf_focusable(const Control *p_c, const Node *p_root) {
	return p_c && p_c->is_inside_tree() && p_c->is_visible() && p_c->get_focus_mode() == Control::FOCUS_ALL && (p_c == p_root || p_root->is_a_parent_of(p_c));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
	fuzz_gui_tree_setup();
	for (int i = 0; i < 3; i++) {
		tf_themes[i].instance();
		for (int j = 0; j < 3; j++) {
			if ((i + j) % 2 == 0) {
				tf_themes[i]->set_color(tf_names[j], tf_types[(i + j) % 3], Color(i / 4.0, j / 4.0, 0.5));
				tf_themes[i]->set_constant(tf_names[j], tf_types[(i * 2 + j) % 3], i * 10 + j);
			}
		}
	}
	atexit([]() {
		for (Ref<Theme> &t : tf_themes) {
			t = Ref<Theme>();
		}
	});
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	FuzzReader r(p_data, p_size);
	SceneTree *tree = memnew(SceneTree);
	tree->init();
	Viewport *root = tree->get_root();
	root->set_rect(Rect2(0, 0, 320, 240));
	Control *top = memnew(Control);
	top->set_end(Point2(320, 240));
	root->add_child(top);
	tf_pool.clear();
	tf_pool.push_back(top->get_instance_ID());
	// The one override of each kind per control, by instance ID.
	struct Override {
		uint32_t id = 0;
		bool has_color = false, has_constant = false;
		Color color;
		int constant = 0;
	};
	std::vector<Override> overrides;
	auto override_of = [&](uint32_t p_id) -> Override & {
		for (Override &o : overrides) {
			if (o.id == p_id) {
				return o;
			}
		}
		Override o;
		o.id = p_id;
		overrides.push_back(o);
		return overrides.back();
	};

	for (int step = 0; step < 96 && r.remaining(); step++) {
		switch (r.u8() % 11) {
			case 0: { // a node under a live pool node
				if (tf_pool.size() >= 24) {
					break;
				}
				Node *parent = tf_pick_live(r.u8());
				const uint8_t k = r.u8();
				Node *n = nullptr;
				switch (k % 8) {
					case 0: n = memnew(Control); break;
					case 1: n = memnew(Panel); break;
					case 2: n = memnew(VBoxContainer); break;
					case 3: n = memnew(HBoxContainer); break;
					case 4: n = memnew(GridContainer); break;
					case 5: n = memnew(HSplitContainer); break;
					case 6: n = memnew(Patch9Frame); break;
					case 7: n = memnew(Node); break;
				}
				if (Control *c = n->cast_to<Control>()) {
					c->set_focus_mode(Control::FocusMode(((k >> 3) & 3) % 3));
					c->set_custom_minimum_size(Size2(k >> 4, k >> 5) * 4);
				}
				(parent ? parent : static_cast<Node *>(top))->add_child(n);
				tf_pool.push_back(n->get_instance_ID());
			} break;
			case 1: { // reparent, with the node out of the tree for a while
				Node *n = tf_pick_live(r.u8());
				Node *p = tf_pick_live(r.u8());
				if (!n || !p || n == top || n == p || n->is_a_parent_of(p)) {
					break;
				}
				n->get_parent()->remove_child(n);
				if (Control *c = n->cast_to<Control>()) {
					c->set_theme(tf_themes[r.u8() % 3]); // a theme set while outside
				}
				p->add_child(n);
			} break;
			case 2: { // a theme given or taken away
				Control *c = tf_as<Control>(tf_pick_live(r.u8()));
				const uint8_t k = r.u8();
				if (c) {
					c->set_theme(k % 4 == 3 ? Ref<Theme>() : tf_themes[k % 4]);
				}
			} break;
			case 3: { // an override
				Control *c = tf_as<Control>(tf_pick_live(r.u8()));
				const uint8_t k = r.u8();
				if (!c) {
					break;
				}
				Override &o = override_of(c->get_instance_ID());
				if (k & 1) {
					o.has_color = true;
					o.color = Color(k / 255.0, 0, 0);
					c->add_color_override("a", o.color);
				} else {
					o.has_constant = true;
					o.constant = int(k) - 128;
					c->add_constant_override("a", o.constant);
				}
			} break;
			case 4: { // a focus neighbour to anywhere
				Control *c = tf_as<Control>(tf_pick_live(r.u8()));
				Node *to = tf_pick_live(r.u8());
				const uint8_t k = r.u8();
				if (!c) {
					break;
				}
				NodePath path;
				if (k & 4) {
					path = NodePath(k & 8 ? "../missing" : "..");
				} else if (to && to->is_inside_tree() && c->is_inside_tree()) {
					path = c->get_path_to(to);
				}
				c->set_focus_neighbour(Margin(k % 4), path);
			} break;
			case 5: { // walk the focus from a control
				Control *c = tf_as<Control>(tf_pick_live(r.u8()));
				const uint8_t k = r.u8();
				if (!c || !c->is_inside_tree()) {
					break;
				}
				Control *next = c->find_next_valid_focus();
				tf_check(!next || tf_focusable(next, top), "the next focus is no focusable control of the tree");
				Control *prev = c->find_prev_valid_focus();
				tf_check(!prev || tf_focusable(prev, top), "the previous focus is no focusable control of the tree");
				Control *n = c->_get_focus_neighbour(Margin(k % 4));
				tf_check(!n || (n->is_inside_tree() && (n == top || top->is_a_parent_of(n))), "a focus neighbour outside the tree");
				if (next && (k & 8)) {
					next->grab_focus();
				}
			} break;
			case 6: { // hide, show or free
				Node *n = tf_pick_live(r.u8());
				const uint8_t k = r.u8();
				if (!n || n == top) {
					break;
				}
				if (k % 3 == 0) {
					memdelete(n);
				} else if (Control *c = n->cast_to<Control>()) {
					if (k % 3 == 1) {
						c->hide();
					} else {
						c->show();
					}
				}
			} break;
			case 7: { // container settings with bad values
				Node *n = tf_pick_live(r.u8());
				const uint8_t k = r.u8();
				const int ints[] = { 0, -1, 1, 3, INT_MIN, INT_MAX, 100000, -100000 };
				const int v = ints[k % 8];
				if (GridContainer *g = tf_as<GridContainer>(n)) {
					g->set_columns(v);
				} else if (SplitContainer *s = tf_as<SplitContainer>(n)) {
					s->set_split_offset(v);
					s->set_collapsed(k & 8);
				} else if (Patch9Frame *f = tf_as<Patch9Frame>(n)) {
					f->set_patch_margin(Margin((k >> 3) % 4), v);
				} else if (Control *c = tf_as<Control>(n)) {
					c->set_stretch_ratio(k & 8 ? NAN : float(v));
					c->set_h_size_flags(k >> 4);
					c->set_v_size_flags(k >> 5);
				}
			} break;
			case 8: { // a drag on a split
				InputEvent ev;
				ev.type = (r.u8() & 1) ? InputEvent::MOUSE_BUTTON : InputEvent::MOUSE_MOTION;
				const int x = r.u8() * 320 / 255;
				const int y = r.u8() * 240 / 255;
				if (ev.type == InputEvent::MOUSE_BUTTON) {
					ev.mouse_button.x = x;
					ev.mouse_button.y = y;
					ev.mouse_button.button_index = 1;
					ev.mouse_button.pressed = r.u8() & 1;
				} else {
					ev.mouse_motion.x = x;
					ev.mouse_motion.y = y;
					ev.mouse_motion.button_mask = 1;
					ev.mouse_motion.relative_x = int8_t(r.u8());
				}
				tree->input_event(ev);
			} break;
			case 9: { // the top's size, zero too
				const float w[] = { 0, 1, 320, 1e30f };
				top->set_size(Size2(w[r.u8() % 4], 240));
			} break;
			case 10:
				tree->iteration(1 / 60.0f);
				MessageQueue::get_singleton()->flush();
				tree->idle(1 / 60.0f);
				MessageQueue::get_singleton()->flush();
				break;
		}
		// The theme chain of every live control.
		for (uint32_t id : tf_pool) {
			Object *o = ObjectDB::get_instance(id);
			Control *c = o ? o->cast_to<Control>() : nullptr;
			if (!c) {
				continue;
			}
			Override &ov = override_of(id);
			tf_check_theme(c, ov.has_color ? &ov.color : nullptr, ov.has_constant ? &ov.constant : nullptr);
		}
	}
	MessageQueue::get_singleton()->flush();
	// Boxes after a flush: shown children in order along the axis.
	for (uint32_t id : tf_pool) {
		Object *o = ObjectDB::get_instance(id);
		BoxContainer *box = o ? o->cast_to<BoxContainer>() : nullptr;
		if (!box || !box->is_inside_tree() || !std::isfinite(box->get_size().x) || box->get_size().x > 1e6) {
			continue;
		}
		const bool vertical = box->cast_to<VBoxContainer>() != nullptr;
		float end = -INFINITY;
		for (int i = 0; i < box->get_child_count(); i++) {
			Control *c = box->get_child(i)->cast_to<Control>();
			if (!c || !c->is_visible() || c->is_set_as_toplevel()) {
				continue;
			}
			const Rect2 rc = c->get_rect();
			const float from = vertical ? rc.pos.y : rc.pos.x;
			const float len = vertical ? rc.size.y : rc.size.x;
			tf_check(from >= end, "box children overlap");
			end = from + len;
		}
	}
	tree->finish();
	memdelete(tree);
	MessageQueue::get_singleton()->flush();
	return 0;
}
