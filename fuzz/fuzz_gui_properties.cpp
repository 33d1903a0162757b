// The script surface of every control class: each instantiable class that
// inherits Control (the buttons, ranges, popups and dialogs among them) is
// made by name inside a running scene tree, its properties set to values of
// any type (NaN, infinities, 1e300, negative and huge integers, odd strings,
// nulls, resources, nodes, arrays of junk), Control's own "custom_*/" names
// too, and its bound methods called with any number of arguments of any
// type, with frames (draw, layout, input) between them.
//
// Oracles:
// - round trip: right after a property is set to the value it read, it
//   reads back the same value (reals bit for bit, a NaN equal to itself);
// - nothing may crash, hang, leak or touch freed memory (the sanitizers).
// Methods that reach the disk (the file dialogs), free the object, or only
// exist on Node and Object are left out of the calls.
//
// Input: one operation per byte followed by its operand bytes.

#include "core/os/keyboard.h"
#include "fuzz/fuzz_gui_setup.h"
#include "fuzz/fuzz_same_value.h"
#include "scene/gui/control.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"
#include "scene/resources/texture.h"
#include "scene/resources/theme.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

void gp_check(bool p_cond, const char *p_what, const String &p_detail = String()) {
	if (!p_cond) {
		fprintf(stderr, "GUI properties: %s %s\n", p_what, p_detail.utf8().get_data());
		abort();
	}
}

std::vector<StringName> gp_classes; // instantiable Control classes, by name
std::vector<uint32_t> gp_pool;      // controls made by this input
Ref<ImageTexture> gp_texture;
Ref<Theme> gp_theme;

double gp_real(FuzzReader &r) {
	const double special[] = { 0.0, -0.0, 1.0, -1.0, 0.5, 3.0, 100.0, 1e300, -1e300, 1e30, INFINITY, -INFINITY, NAN, 4097.0, -5.0 };
	return special[r.u8() % 15];
}

int64_t gp_int(FuzzReader &r) {
	const int64_t ints[] = { 0, 1, -1, 2, 3, 7, 100, 4096, 4097, -4097, INT32_MAX, INT32_MIN, INT64_MAX, INT64_MIN, 1 << 20 };
	return ints[r.u8() % 15];
}

Variant gp_value(FuzzReader &r, int p_depth = 0) {
	const char *strings[] = { "", "a", "..", "res://", "button//text", "custom_colors/", "\xc3\xa9\xe2\x82\xac", "%s%d", "[b]x", "1e99999", "nan", "-" };
	const int k = r.u8() % 15;
	switch (k) {
		case 0: return Variant();
		case 1: return Variant(bool(r.u8() & 1));
		case 2: return Variant(gp_int(r));
		case 3: return Variant(gp_real(r));
		case 4: return Variant(String(strings[r.u8() % 12]));
		case 5:
		case 6:
		case 7: {
			// Read in order: the order of a call's arguments is unspecified.
			double v[4];
			for (double &x : v) {
				x = gp_real(r);
			}
			if (k == 5) {
				return Variant(Vector2(v[0], v[1]));
			}
			return k == 6 ? Variant(Rect2(v[0], v[1], v[2], v[3])) : Variant(Color(v[0], v[1], v[2], v[3]));
		}
		case 8: return Variant(gp_texture);
		case 9: return Variant(gp_theme);
		case 10: {
			// A control of the pool, alive or freed (then null).
			if (gp_pool.empty()) {
				return Variant();
			}
			return Variant(ObjectDB::get_instance(gp_pool[r.u8() % gp_pool.size()]));
		}
		case 11: {
			Array a;
			const int n = p_depth < 2 ? r.u8() % 12 : 0;
			for (int i = 0; i < n; i++) {
				a.push_back(gp_value(r, p_depth + 1));
			}
			return a;
		}
		case 12: {
			Dictionary d;
			if (p_depth < 2) {
				d[gp_value(r, p_depth + 1)] = gp_value(r, p_depth + 1);
			}
			return d;
		}
		case 13: {
			DVector<String> s;
			s.push_back(strings[r.u8() % 12]);
			return s;
		}
		default: return Variant(NodePath(r.u8() & 1 ? ".." : "x/y"));
	}
}

Control *gp_pick(FuzzReader &r) {
	if (gp_pool.empty()) {
		return nullptr;
	}
	Object *o = ObjectDB::get_instance(gp_pool[r.u8() % gp_pool.size()]);
	return o ? o->cast_to<Control>() : nullptr;
}

bool gp_reaches_disk(const StringName &p_class) {
	const String c = p_class;
	return c == "FileDialog" || c == "LineEditFileChooser";
}

bool gp_callable(const StringName &p_class, const MethodInfo &p_method) {
	const String name = p_method.name;
	if (ObjectTypeDB::has_method("Node", p_method.name)) {
		return false; // the tree's own surface, fuzzed elsewhere
	}
	return !gp_reaches_disk(p_class) && name != "free" && name != "queue_free";
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
	fuzz_gui_tree_setup();
	List<StringName> types;
	ObjectTypeDB::get_inheriters_from("Control", &types);
	types.push_back("Control");
	for (List<StringName>::Element *E = types.front(); E; E = E->next()) {
		if (ObjectTypeDB::can_instance(E->get())) {
			gp_classes.push_back(E->get());
		}
	}
	std::sort(gp_classes.begin(), gp_classes.end(), [](const StringName &a, const StringName &b) { return String(a) < String(b); });
	Image img;
	img.create(4, 4, false, Image::FORMAT_RGBA);
	gp_texture.instance();
	gp_texture->create_from_image(img, 0);
	gp_theme.instance();
	atexit([]() {
		gp_texture = Ref<ImageTexture>();
		gp_theme = Ref<Theme>();
	});
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	FuzzReader r(p_data, p_size);
	SceneTree *tree = memnew(SceneTree);
	tree->init();
	Viewport *root = tree->get_root();
	root->set_rect(Rect2(0, 0, 320, 240));
	gp_pool.clear();
	auto frame = [&]() {
		tree->iteration(1 / 60.0f);
		MessageQueue::get_singleton()->flush();
		tree->idle(1 / 60.0f);
		MessageQueue::get_singleton()->flush();
	};

	for (int step = 0; step < 64 && r.remaining(); step++) {
		switch (r.u8() % 7) {
			case 0: { // a control of any class, under the root or another one
				if (gp_pool.size() >= 12) {
					break;
				}
				Object *o = ObjectTypeDB::instance(gp_classes[r.u16() % gp_classes.size()]);
				Control *c = o ? o->cast_to<Control>() : nullptr;
				gp_check(c, "a Control class made no control");
				Control *parent = (r.u8() & 1) ? gp_pick(r) : nullptr;
				(parent ? static_cast<Node *>(parent) : root)->add_child(c);
				gp_pool.push_back(c->get_instance_ID());
			} break;
			case 1: { // a property set to anything
				Control *c = gp_pick(r);
				if (!c) {
					break;
				}
				List<PropertyInfo> props;
				c->get_property_list(&props);
				if (props.empty()) {
					break;
				}
				int k = r.u8() % props.size();
				const PropertyInfo *p = nullptr;
				for (List<PropertyInfo>::Element *E = props.front(); E; E = E->next(), k--) {
					if (k == 0) {
						p = &E->get();
						break;
					}
				}
				const String name = p->name;
				const uint32_t id = c->get_instance_ID();
				c->set(name, gp_value(r));
				if (ObjectDB::get_instance(id) != c) {
					break;
				}
				// The round trip.
				if (p->usage & PROPERTY_USAGE_STORAGE) {
					const Variant v = c->get(name);
					c->set(name, v);
					if (ObjectDB::get_instance(id) == c) {
						gp_check(fuzz_same_value(c->get(name), v), "a property changed when set to its own value:", String(c->get_type()) + "." + name);
					}
				}
			} break;
			case 2: { // Control's own override names, odd ones too
				Control *c = gp_pick(r);
				if (!c) {
					break;
				}
				const char *kinds[] = { "custom_colors/", "custom_constants/", "custom_fonts/", "custom_icons/", "custom_styles/", "custom_shaders/", "custom_" };
				const char *names[] = { "", "font_color", "/", "hseparation", "normal", "x/y", "\xe2\x82\xac" };
				const String kind = kinds[r.u8() % 7];
				const String name = kind + names[r.u8() % 7];
				c->set(name, gp_value(r));
				c->get(name);
			} break;
			case 3: { // a bound method with any arguments
				Control *c = gp_pick(r);
				if (!c) {
					break;
				}
				List<MethodInfo> methods;
				ObjectTypeDB::get_method_list(c->get_type_name(), &methods);
				std::vector<const MethodInfo *> callable;
				for (List<MethodInfo>::Element *E = methods.front(); E; E = E->next()) {
					if (gp_callable(c->get_type_name(), E->get())) {
						callable.push_back(&E->get());
					}
				}
				if (callable.empty()) {
					break;
				}
				const MethodInfo &m = *callable[r.u16() % callable.size()];
				const int argc = r.u8() % 6;
				Variant args[5];
				const Variant *argp[5];
				for (int i = 0; i < argc && i < 5; i++) {
					args[i] = gp_value(r);
					argp[i] = &args[i];
				}
				Variant::CallError ce;
				c->call(m.name, argp, MIN(argc, 5), ce);
			} break;
			case 4: { // an event through the tree
				InputEvent ev;
				const uint8_t k = r.u8();
				if (k & 1) {
					ev.type = InputEvent::MOUSE_BUTTON;
					ev.mouse_button.x = r.u8() * 320 / 255;
					ev.mouse_button.y = r.u8() * 240 / 255;
					ev.mouse_button.button_index = 1 + (k >> 1) % 5;
					ev.mouse_button.pressed = k & 0x40;
				} else {
					ev.type = InputEvent::KEY;
					const uint32_t keys[] = { KEY_ENTER, KEY_ESCAPE, KEY_UP, KEY_DOWN, KEY_TAB, KEY_A, KEY_SPACE, KEY_BACKSPACE };
					ev.key.scancode = keys[(k >> 1) % 8];
					ev.key.unicode = ev.key.scancode == KEY_A ? 'a' : 0;
					ev.key.pressed = k & 0x40;
				}
				tree->input_event(ev);
			} break;
			case 5: { // free, hide or reparent a control
				Control *c = gp_pick(r);
				const uint8_t k = r.u8();
				if (!c) {
					break;
				}
				if (k % 3 == 0) {
					memdelete(c);
				} else if (k % 3 == 1) {
					if (c->is_hidden()) {
						c->show();
					} else {
						c->hide();
					}
				} else if (Control *p = gp_pick(r)) {
					if (p != c && !c->is_a_parent_of(p)) {
						c->get_parent()->remove_child(c);
						p->add_child(c);
					}
				}
			} break;
			case 6:
				frame();
				break;
		}
	}
	frame();
	tree->finish();
	memdelete(tree);
	MessageQueue::get_singleton()->flush();
	return 0;
}
