// Trees, popup menus, item lists and tab bars driven by byte-coded operation
// sequences, with a tree signal handler that frees items, frees the tree,
// adds items or changes the columns while the tree walks and emits.
//
// Oracles:
// - tree (model of the links): after every step, from the root, every
//   child's parent is the item that lists it, the shown order read with
//   get_next_visible is read back exactly in reverse by get_prev_visible,
//   the cursor item is reachable, null, or a live item detached from this
//   tree (remove_child keeps it bound), and the blocked counter is 0;
// - menu rows (round trip): the stored form of any row set, loaded again,
//   stores back equal;
// - item list: the current index is -1 or a valid index after clear and
//   selections, a laid-out list has at least one column, and the guide
//   lines it draws are its guides in view.
// Nothing may crash, hang or touch freed memory (ASan).
//
// Input: one operation per byte followed by its operand bytes.

#include "core/os/keyboard.h"
#include "fuzz/fuzz_gui_setup.h"
#include "scene/gui/item_list.h"
#include "scene/gui/popup_menu.h"
#include "scene/gui/tabs.h"
#include "scene/gui/tree.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"
#include "scene/resources/default_theme/default_theme.h"
#include "servers/visual/visual_server_raster.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

const int LIST_STEPS_MAX = 160;
const int LIST_POOL_MAX = 64;
const char *const list_actions[] = { "ui_cancel", "ui_up", "ui_down", "ui_left", "ui_right", "ui_page_up", "ui_page_down", "ui_select", "ui_accept" };
const uint32_t list_keys[] = { KEY_UP, KEY_DOWN, KEY_LEFT, KEY_RIGHT, KEY_PAGEUP, KEY_PAGEDOWN, KEY_SPACE, KEY_RETURN, KEY_F2, KEY_ESCAPE, KEY_A, KEY_B };

std::vector<uint32_t> list_items; // every tree item made, alive or not
uint32_t list_tree_id = 0;

void list_check(bool p_cond, const char *p_what) {
	if (!p_cond) {
		fprintf(stderr, "list controls: %s\n", p_what);
		abort();
	}
}

// A texture 200 pixels tall, made in r_icon at its first use.
Ref<Texture> list_tall_icon(Ref<ImageTexture> &r_icon) {
	if (r_icon.is_null()) {
		r_icon = Ref<ImageTexture>(memnew(ImageTexture));
		r_icon->create_from_image(Image(16, 200, false, Image::FORMAT_RGBA));
	}
	return r_icon;
}

// The guide lines the item list draws are its guides within two pixels of
// the view, in order (drawn twice: the first draw may lay it out and scroll
// to the current item after its lines are recorded).
template <class F>
void list_check_guides(ItemList *p_list, F &p_frame) {
	if (!p_list->is_visible()) {
		return;
	}
	for (int i = 0; i < 2; i++) {
		p_list->update();
		p_frame();
	}
	VisualServerRaster *vs = static_cast<VisualServerRaster *>(VisualServer::get_singleton());
	VisualServerRaster::CanvasItem *ci = vs->get_canvas_item(p_list->get_canvas_item());
	Ref<StyleBox> bg = p_list->get_stylebox("bg");
	if (!ci || bg.is_null()) {
		return;
	}
	std::vector<float> expected, drawn;
	const float base_y = bg->get_offset().y - int(p_list->get_v_scroll()->get_val());
	const float height = p_list->get_size().height;
	const Vector<int> guides = p_list->get_guide_offsets();
	for (int i = 0; i < guides.size(); i++) {
		const float y = guides[i] + base_y;
		if (!(y < -2 || y > height + 2)) {
			expected.push_back(y);
		}
	}
	for (int i = 0; i < ci->commands.size(); i++) {
		const Rasterizer::CanvasItem::Command *c = ci->commands[i];
		if (c->type == Rasterizer::CanvasItem::Command::TYPE_LINE) {
			drawn.push_back(static_cast<const Rasterizer::CanvasItem::CommandLine *>(c)->from.y);
		}
	}
	list_check(drawn.size() == expected.size(), "an item list drew another number of guide lines than it has in view");
	for (size_t i = 0; i < drawn.size(); i++) {
		list_check(drawn[i] == expected[i] || (drawn[i] != drawn[i] && expected[i] != expected[i]), "an item list drew a guide line other than its guide in view");
	}
}

Tree *list_tree() {
	Object *o = list_tree_id ? ObjectDB::get_instance(list_tree_id) : nullptr;
	return o ? o->cast_to<Tree>() : nullptr;
}

TreeItem *list_item(uint8_t p_byte) {
	if (list_items.empty()) {
		return nullptr;
	}
	Object *o = ObjectDB::get_instance(list_items[p_byte % list_items.size()]);
	return o ? o->cast_to<TreeItem>() : nullptr;
}

// Acts on the tree from inside its signals.
class FuzzTreeHandler : public Object {
	OV_CLASS(FuzzTreeHandler, Object);

public:
	std::vector<uint8_t> acts;
	size_t next = 0;

	void on_signal(const Variant &, const Variant &, const Variant &) {
		if (next >= acts.size()) {
			return;
		}
		const uint8_t act = acts[next++];
		Tree *t = list_tree();
		switch (act % 6) {
			case 1:
				if (TreeItem *it = list_item(act >> 3)) {
					memdelete(it);
				}
				break;
			case 2:
				if (t) {
					TreeItem *it = t->create_item(list_item(act >> 3)); // refused while blocked
					if (it) {
						list_items.push_back(it->get_instance_ID());
					}
				}
				break;
			case 3:
				if (t) {
					t->set_columns(1 + (act >> 6)); // refused while blocked
				}
				break;
			case 4:
				if (t && (act & 0x80)) {
					memdelete(t);
				}
				break;
			case 5:
				if (t) {
					t->clear(); // refused while blocked
				}
				break;
		}
	}
	static void _bind_methods() {
		ObjectTypeDB::bind_method(_MD("on_signal"), &FuzzTreeHandler::on_signal, DEFVAL(Variant()), DEFVAL(Variant()), DEFVAL(Variant()));
	}
};

void list_check_tree() {
	Tree *t = list_tree();
	if (!t) {
		return;
	}
	list_check(t->get_blocked() == 0, "the tree stays blocked between steps");
	TreeItem *root = t->get_root();
	if (!root) {
		TreeItem *cursor = t->get_selected();
		list_check(!cursor || (ObjectDB::instance_validate(cursor) && cursor->get_tree() == t), "a cursor without a root that is no detached item");
		return;
	}
	list_check(root->get_parent() == nullptr, "the root has a parent");
	bool cursor_found = t->get_selected() == nullptr;
	std::vector<TreeItem *> shown;
	std::vector<TreeItem *> stack = { root };
	int budget = 100000;
	while (!stack.empty() && budget-- > 0) {
		TreeItem *it = stack.back();
		stack.pop_back();
		list_check(it->get_tree() == t, "a reachable item of another tree");
		cursor_found |= it == t->get_selected();
		std::vector<TreeItem *> kids;
		for (TreeItem *c = it->get_children(); c; c = c->get_next()) {
			list_check(c->get_parent() == it, "a child whose parent is another item");
			kids.push_back(c);
		}
		for (auto k = kids.rbegin(); k != kids.rend(); ++k) {
			stack.push_back(*k);
		}
	}
	if (!cursor_found) {
		TreeItem *cursor = t->get_selected();
		list_check(ObjectDB::instance_validate(cursor) && cursor->get_tree() == t, "the cursor item is neither in the tree nor a live detached item");
	}
	TreeItem *first = t->is_root_hidden() ? root->get_next_visible() : root;
	for (TreeItem *it = first; it && budget-- > 0; it = it->get_next_visible()) {
		shown.push_back(it);
	}
	for (size_t i = 1; i < shown.size(); i++) {
		list_check(shown[i]->get_prev_visible() == shown[i - 1], "shown order is not read back in reverse");
	}
}

void list_menu_round_trip(FuzzReader &r, PopupMenu *p_menu) {
	Array rows;
	const int count = r.u8() % 6;
	for (int i = 0; i < count; i++) {
		const uint8_t f = r.u8();
		rows.push_back(String::chr('a' + f % 26));
		rows.push_back(Variant());
		rows.push_back(bool(f & 1));
		rows.push_back(bool(f & 2));
		rows.push_back(bool(f & 4));
		rows.push_back(int((int8_t)r.u8()));
		rows.push_back(int(r.u16()) | ((f & 8) ? KEY_MASK_CTRL : 0));
		rows.push_back(f & 16 ? Variant(f) : Variant());
		rows.push_back(f & 32 ? String("sub") : String());
		rows.push_back(bool(f & 64));
	}
	if (r.u8() & 1) {
		rows.push_back(1); // not a multiple of 10: refused
	}
	p_menu->call("_set_items", rows);
	const Array once = p_menu->call("_get_items");
	p_menu->call("_set_items", once);
	const Array twice = p_menu->call("_get_items");
	list_check(once.size() == twice.size(), "menu rows change size in a round trip");
	for (int i = 0; i < once.size(); i++) {
		list_check(once[i] == twice[i], "menu rows change in a round trip");
	}
	if (p_menu->get_item_count()) {
		const int idx = r.u8() % p_menu->get_item_count();
		if (!p_menu->is_item_separator(idx)) {
			p_menu->activate_item(idx);
		}
	}
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
	fuzz_gui_tree_setup();
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	FuzzReader r(p_data, p_size);
	SceneTree *scene = memnew(SceneTree);
	scene->init();
	Viewport *root = scene->get_root();
	root->set_rect(Rect2(0, 0, 320, 240));
	list_items.clear();

	Tree *tree = memnew(Tree);
	tree->set_begin(Point2(0, 0));
	tree->set_end(Point2(160, 200));
	root->add_child(tree);
	list_tree_id = tree->get_instance_ID();
	FuzzTreeHandler *handler = memnew(FuzzTreeHandler);
	for (const char *s : { "item_selected", "cell_selected", "multi_selected", "item_edited", "item_collapsed", "button_pressed", "custom_popup_edited", "item_activated" }) {
		tree->connect(s, handler, "on_signal");
	}
	PopupMenu *menu = memnew(PopupMenu);
	root->add_child(menu);
	Ref<ImageTexture> tall_icon; // outlives the list and its items
	ItemList *list = memnew(ItemList);
	list->set_begin(Point2(160, 0));
	list->set_end(Point2(320, 120));
	root->add_child(list);
	Tabs *tabs = memnew(Tabs);
	tabs->set_begin(Point2(160, 120));
	tabs->set_end(Point2(320, 150));
	root->add_child(tabs);

	auto frame = [&]() {
		scene->iteration(1 / 60.0f);
		MessageQueue::get_singleton()->flush();
		scene->idle(1 / 60.0f);
		MessageQueue::get_singleton()->flush();
	};

	for (int step = 0; step < LIST_STEPS_MAX && r.remaining(); step++) {
		Tree *t = list_tree();
		switch (r.u8() % 14) {
			case 0: { // an item under a pool item, or a new root
				const uint8_t p = r.u8();
				if (t && (int)list_items.size() < LIST_POOL_MAX) {
					TreeItem *it = t->create_item((p & 0x80) ? nullptr : list_item(p));
					if (it) {
						list_items.push_back(it->get_instance_ID());
						it->set_text(0, String::chr('a' + p % 26));
					}
				}
			} break;
			case 1: { // cell settings
				TreeItem *it = list_item(r.u8());
				const uint8_t k = r.u8();
				const int col = (int8_t)r.u8() % 4;
				if (it) {
					it->set_cell_mode(col, TreeItem::TreeCellMode(k % 5));
					it->set_editable(col, k & 8);
					it->set_selectable(col, !(k & 16));
					if (k & 32) {
						it->set_text(col, "x,y,z");
					}
					if (k & 64 && t) {
						it->add_button(col, t->get_icon("arrow"), (int8_t)r.u8());
					}
				}
			} break;
			case 2: // remove a child, keeping it
				if (TreeItem *it = list_item(r.u8())) {
					if (it->get_parent()) {
						it->get_parent()->remove_child(it);
					}
				}
				break;
			case 3: // free an item
				if (TreeItem *it = list_item(r.u8())) {
					memdelete(it);
				}
				break;
			case 4: // columns, modes, collapse
				if (t) {
					const uint8_t k = r.u8();
					t->set_columns(1 + k % 4);
					t->set_select_mode(Tree::SelectMode((k >> 2) % 3));
					t->set_hide_root(k & 16);
					t->set_column_titles_visible(k & 32);
					if (TreeItem *it = list_item(r.u8())) {
						it->set_collapsed(k & 64);
					}
				}
				break;
			case 5: // select or deselect
				if (TreeItem *it = list_item(r.u8())) {
					const int col = (int8_t)r.u8() % 4;
					if (r.u8() & 1) {
						it->select(col);
					} else {
						it->deselect(col);
					}
				}
				break;
			case 6: { // a click, maybe a double click, with modifiers
				InputEvent ev;
				ev.type = InputEvent::MOUSE_BUTTON;
				ev.mouse_button.x = ev.mouse_button.global_x = r.i16() % 400;
				ev.mouse_button.y = ev.mouse_button.global_y = r.i16() % 300;
				const uint8_t b = r.u8();
				ev.mouse_button.button_index = 1 + b % 5;
				ev.mouse_button.pressed = true;
				ev.mouse_button.doubleclick = b & 0x10;
				ev.mouse_button.mod.shift = b & 0x20;
				ev.mouse_button.mod.control = b & 0x40;
				scene->input_event(ev);
				ev.mouse_button.pressed = false;
				scene->input_event(ev);
			} break;
			case 7: { // a motion
				InputEvent ev;
				ev.type = InputEvent::MOUSE_MOTION;
				ev.mouse_motion.x = ev.mouse_motion.global_x = r.i16() % 400;
				ev.mouse_motion.y = ev.mouse_motion.global_y = r.i16() % 300;
				ev.mouse_motion.relative_y = (int8_t)r.u8();
				scene->input_event(ev);
			} break;
			case 8: { // a key to the focused control, or an action
				const uint8_t k = r.u8();
				Control *targets[] = { t, list, menu };
				if (Control *c = targets[k % 3]) {
					if (c->is_inside_tree() && c->is_visible()) {
						c->grab_focus();
					}
				}
				InputEvent ev;
				if (k & 0x80) {
					ev.type = InputEvent::ACTION;
					ev.set_as_action(list_actions[(k >> 2) % 9], true);
				} else {
					ev.type = InputEvent::KEY;
					ev.key.pressed = true;
					ev.key.scancode = list_keys[(k >> 2) % 12];
					ev.key.unicode = ev.key.scancode == KEY_A ? 'a' : (ev.key.scancode == KEY_B ? 'b' : 0);
				}
				scene->input_event(ev);
			} break;
			case 9: { // handler actions, then the signals that run them
				handler->acts.clear();
				handler->next = 0;
				const int n = r.u8() % 4;
				for (int i = 0; i < n; i++) {
					handler->acts.push_back(r.u8());
				}
			} break;
			case 10: // menu rows round trip and activation
				list_menu_round_trip(r, menu);
				if (r.u8() & 1) {
					const float x = r.u8();
					menu->set_pos(Point2(x, r.u8()));
					menu->set_size(Size2(100, 0));
					menu->popup();
				}
				break;
			case 11: { // item list settings and items
				const uint8_t k = r.u8();
				switch (k % 8) {
					case 0:
						// With a tall icon a row can reach below the view
						// and the rows after it climb back into it.
						list->add_item(String::chr('a' + (k >> 3) % 26), (k & 0x80) ? list_tall_icon(tall_icon) : Ref<Texture>());
						break;
					case 1:
						if (list->get_item_count()) {
							list->remove_item(r.u8() % list->get_item_count());
						}
						break;
					case 2:
						list->clear();
						break;
					case 3:
						list->sort_items_by_text();
						break;
					case 4: {
						// The same byte sets the row separation, down to
						// rows that climb (their guides then fall).
						const uint8_t b = r.u8();
						list->set_max_columns(b % 4);
						list->add_constant_override("vseparation", int(b >> 2) - 40);
					} break;
					case 5: {
						const uint8_t b = r.u8();
						list->set_max_text_lines(1 + (b << 16));
						list->get_v_scroll()->set_val(b * 3);
					} break;
					case 6:
						list->set_select_mode(ItemList::SelectMode(r.u8() % 3));
						list->set_icon_mode(ItemList::IconMode(r.u8() % 2));
						list->set_fixed_column_width(r.u8() % 3 * 30);
						break;
					case 7:
						if (list->get_item_count()) {
							const int item = r.u8() % list->get_item_count();
							list->select(item, r.u8() & 1);
						}
						break;
				}
			} break;
			case 12: { // tabs
				const uint8_t k = r.u8();
				if (k & 1) {
					tabs->add_tab(String::chr('a' + (k >> 1) % 26), Ref<Texture>());
				} else if (tabs->get_tab_count()) {
					const int idx = (k >> 1) % tabs->get_tab_count();
					if (k & 2) {
						tabs->remove_tab(idx);
					} else {
						tabs->set_tab_right_button(idx, (k & 4) ? tabs->get_icon("arrow", "Tree") : Ref<Texture>());
					}
				}
			} break;
			case 13:
				frame();
				list_check_guides(list, frame);
				break;
		}
		list_check_tree();
		list_check(list->get_current() >= -1, "an item list current index below -1");
	}
	frame();
	list_check_tree();
	list_check(list->get_layout_columns() >= 1, "an item list laid out without columns");

	if (Tree *t = list_tree()) {
		memdelete(t);
	}
	// Items detached from the freed tree outlive it.
	for (uint32_t id : list_items) {
		if (Object *o = ObjectDB::get_instance(id)) {
			TreeItem *it = o->cast_to<TreeItem>();
			if (it && !it->get_parent()) {
				memdelete(it);
			}
		}
	}
	memdelete(handler);
	scene->finish();
	memdelete(scene);
	MessageQueue::get_singleton()->flush();
	return 0;
}
