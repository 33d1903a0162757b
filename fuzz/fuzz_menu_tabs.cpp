// Menu item sets with accelerators, and tab operations.
//
// A MenuButton's popup gets rows added (plain, check, separator; with or
// without an ID and an accelerator), removed, cleared, re-keyed, disabled
// and turned into separators; key presses of any scancode, character and
// modifiers reach the button's shortcut handler. A tab bar and a tab
// container get tabs added, removed and moved (pages that are controls, and
// children that are not), current tabs set to any number, right buttons,
// clicks and frames.
//
// Oracles (model):
// - the rows: a list of (ID, accelerator, disabled, separator) kept beside
//   the menu, IDs numbered from a counter that clear resets (separators
//   take -1), equals the menu after every step;
// - a key press activates (emits "item_pressed" with the row's ID, which
//   may be -1) exactly the first row whose accelerator equals the key's code
//   with its modifier bits, when that row is enabled and not a separator,
//   and nothing for a key that has no code;
// - the tab bar's current tab is a valid index, -1 (what removing the last
//   tab leaves, kept by the tabs added after it), or 0 when it has no tabs;
//   the container counts exactly its control pages, its current tab is a
//   valid index, and after a frame exactly that page is shown.
//
// Input: one operation per byte followed by its operand bytes.

#include "core/os/keyboard.h"
#include "fuzz/fuzz_gui_setup.h"
#include "scene/gui/menu_button.h"
#include "scene/gui/popup_menu.h"
#include "scene/gui/tab_container.h"
#include "scene/gui/tabs.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"

#include <cstdio>
#include <vector>

namespace {

void mt_check(bool p_cond, const char *p_what) {
	if (!p_cond) {
		fprintf(stderr, "menus and tabs: %s\n", p_what);
		abort();
	}
}

std::vector<int> mt_pressed; // IDs emitted since the last key

class FuzzMenuWatch : public Object {
	OV_CLASS(FuzzMenuWatch, Object);

public:
	void _on_item(int p_id) { mt_pressed.push_back(p_id); }
	static void _bind_methods() { ObjectTypeDB::bind_method(_MD("_on_item"), &FuzzMenuWatch::_on_item); }
};

struct MtRow {
	int id;
	uint32_t accel;
	bool disabled;
	bool separator;
};

uint32_t mt_accel(FuzzReader &r) {
	const uint32_t codes[] = { 0, KEY_S, KEY_MASK_CTRL | KEY_S, KEY_MASK_SHIFT | KEY_S, KEY_MASK_CTRL | KEY_MASK_ALT | KEY_A, KEY_A, 'a', KEY_F1, KEY_MASK_CTRL };
	return codes[r.u8() % 9];
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
	fuzz_gui_tree_setup();
	ObjectTypeDB::register_type<FuzzMenuWatch>();
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	FuzzReader r(p_data, p_size);
	SceneTree *tree = memnew(SceneTree);
	tree->init();
	Viewport *root = tree->get_root();
	root->set_rect(Rect2(0, 0, 320, 240));
	MenuButton *button = memnew(MenuButton);
	root->add_child(button);
	PopupMenu *menu = button->get_popup();
	FuzzMenuWatch *watch = memnew(FuzzMenuWatch);
	menu->connect("item_pressed", watch, "_on_item");
	Tabs *tabs = memnew(Tabs);
	tabs->set_begin(Point2(0, 40));
	tabs->set_end(Point2(320, 70));
	root->add_child(tabs);
	TabContainer *tc = memnew(TabContainer);
	tc->set_begin(Point2(0, 80));
	tc->set_end(Point2(320, 240));
	root->add_child(tc);
	std::vector<MtRow> rows;
	int id_counter = 0;
	int pages = 0;
	auto frame = [&]() {
		tree->iteration(1 / 60.0f);
		MessageQueue::get_singleton()->flush();
		tree->idle(1 / 60.0f);
		MessageQueue::get_singleton()->flush();
	};

	for (int step = 0; step < 96 && r.remaining(); step++) {
		const uint8_t op = r.u8();
		switch (op % 12) {
			case 0: { // a row
				const uint8_t k = r.u8();
				const int id = (k & 1) ? int(r.u8() % 8) : -1;
				const uint32_t accel = mt_accel(r);
				if (k & 2) {
					menu->add_separator(); // takes no ID
					rows.push_back({ -1, 0, false, true });
					break;
				}
				if (k & 4) {
					menu->add_check_item("c", id, accel);
				} else {
					menu->add_item("i", id, accel);
				}
				rows.push_back({ id < 0 ? id_counter++ : id, accel, false, false });
			} break;
			case 1: { // row settings, indices in and out of range
				const int idx = int(r.u8() % 10) - 1;
				const bool valid = idx >= 0 && idx < int(rows.size());
				const uint8_t k = r.u8();
				switch (k % 4) {
					case 0: {
						const uint32_t accel = mt_accel(r);
						menu->set_item_accelerator(idx, accel);
						if (valid) {
							rows[idx].accel = accel;
						}
					} break;
					case 1:
						menu->set_item_disabled(idx, k & 4);
						if (valid) {
							rows[idx].disabled = k & 4;
						}
						break;
					case 2:
						menu->set_item_as_separator(idx, k & 4);
						if (valid) {
							rows[idx].separator = k & 4;
						}
						break;
					case 3: {
						const int id = int(r.u8() % 8);
						menu->set_item_ID(idx, id);
						if (valid) {
							rows[idx].id = id;
						}
					} break;
				}
			} break;
			case 2: { // remove a row, or clear
				const int idx = int(r.u8() % 10) - 1;
				if (op & 0x80) {
					menu->clear();
					rows.clear();
					id_counter = 0;
				} else {
					menu->remove_item(idx);
					if (idx >= 0 && idx < int(rows.size())) {
						rows.erase(rows.begin() + idx);
					}
				}
			} break;
			case 3: { // a key press to the button's shortcuts
				InputEvent ev;
				ev.type = InputEvent::KEY;
				ev.key.pressed = true;
				const uint8_t k = r.u8();
				const uint32_t scancodes[] = { 0, KEY_S, KEY_A, KEY_F1, KEY_CONTROL };
				ev.key.scancode = scancodes[k % 5];
				ev.key.unicode = (k & 0x08) ? 'a' : 0;
				ev.key.mod.control = k & 0x10;
				ev.key.mod.alt = k & 0x20;
				ev.key.mod.shift = k & 0x40;
				ev.key.mod.meta = k & 0x80;
				uint32_t code = ev.key.scancode ? ev.key.scancode : ev.key.unicode;
				const bool has_code = code != 0;
				code |= (ev.key.mod.control ? KEY_MASK_CTRL : 0) | (ev.key.mod.alt ? KEY_MASK_ALT : 0) | (ev.key.mod.meta ? KEY_MASK_META : 0) | (ev.key.mod.shift ? KEY_MASK_SHIFT : 0);
				// Whether a row is activated, and its ID: any int, -1 too (a
				// separator turned back into a row keeps the separator's -1).
				bool activates = false;
				int expected = 0;
				if (has_code) {
					for (const MtRow &row : rows) {
						if (row.accel == code) {
							activates = !row.disabled && !row.separator;
							expected = row.id;
							break;
						}
					}
				}
				mt_pressed.clear();
				button->call("_unhandled_key_input", ev);
				mt_check(mt_pressed.size() == (activates ? 1u : 0u), activates ? "a shortcut did not activate its row" : "a key activated a row it is not the shortcut of");
				mt_check(!activates || mt_pressed[0] == expected, "a shortcut activated another row");
			} break;
			case 4: { // the tab bar
				const uint8_t k = r.u8();
				const int idx = int(r.u8() % 6) - 1;
				switch (k % 4) {
					case 0: tabs->add_tab(String::chr('a' + k % 26), Ref<Texture>()); break;
					case 1: tabs->remove_tab(idx); break;
					case 2: tabs->set_current_tab(idx); break;
					case 3: tabs->set_tab_right_button(idx, (k & 4) ? tabs->get_icon("close", "WindowDialog") : Ref<Texture>()); break;
				}
			} break;
			case 5: { // a click on the bar or the container's tabs
				InputEvent ev;
				ev.type = InputEvent::MOUSE_BUTTON;
				ev.mouse_button.button_index = BUTTON_LEFT;
				ev.mouse_button.pressed = r.u8() & 1;
				ev.mouse_button.x = r.u8() * 320 / 255;
				ev.mouse_button.y = (op & 0x80) ? 45 + r.u8() % 20 : 82 + r.u8() % 20;
				tree->input_event(ev);
			} break;
			case 6: { // a page, or a child that is no page
				Node *n = (op & 0x80) ? memnew(Node) : static_cast<Node *>(memnew(Control));
				tc->add_child(n);
			} break;
			case 7: { // remove or free a child
				if (tc->get_child_count() == 0) {
					break;
				}
				Node *n = tc->get_child(r.u8() % tc->get_child_count());
				if (op & 0x80) {
					memdelete(n);
				} else {
					tc->remove_child(n);
					memdelete(n);
				}
			} break;
			case 8: // move a child
				if (tc->get_child_count() > 0) {
					Node *n = tc->get_child(r.u8() % tc->get_child_count());
					tc->move_child(n, r.u8() % tc->get_child_count());
				}
				break;
			case 9:
				tc->set_current_tab(int(r.u8() % 6) - 1);
				break;
			case 10:
				tc->set_tabs_visible(r.u8() & 1);
				break;
			case 11:
				frame();
				break;
		}
		// The rows against the model.
		mt_check(menu->get_item_count() == int(rows.size()), "the menu has another row count than the model");
		for (int i = 0; i < int(rows.size()); i++) {
			mt_check(menu->get_item_ID(i) == rows[i].id, "a row's ID differs from the model");
			mt_check(menu->get_item_accelerator(i) == rows[i].accel, "a row's accelerator differs from the model");
			mt_check(menu->is_item_disabled(i) == rows[i].disabled, "a row's disabled flag differs from the model");
			mt_check(menu->is_item_separator(i) == rows[i].separator, "a row's separator flag differs from the model");
		}
		const int tab_count = tabs->get_tab_count();
		const int cur = tabs->get_current_tab();
		// -1 is left by removing the last tab, and adding a tab keeps it.
		mt_check(cur == -1 || (tab_count ? cur >= 0 && cur < tab_count : cur == 0), "the tab bar's current tab is out of range");
		pages = 0;
		for (int i = 0; i < tc->get_child_count(); i++) {
			const Control *c = tc->get_child(i)->cast_to<Control>();
			pages += c && !c->is_set_as_toplevel();
		}
		mt_check(tc->get_tab_count() == pages, "the container counts other pages than its controls (not top-level)");
		if (op % 12 == 11 && pages > 0) {
			const int current = tc->get_current_tab();
			mt_check(current >= 0 && current < pages, "the container's current tab is out of range");
			for (int i = 0; i < pages; i++) {
				mt_check(tc->get_tab_control(i)->is_visible() == (i == current), "the container shows another page than its current one");
			}
		}
	}
	frame();
	tree->finish();
	memdelete(tree);
	MessageQueue::get_singleton()->flush();
	memdelete(watch);
	return 0;
}
