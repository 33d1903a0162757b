// Trees and item lists at 10,000 items.
//
// - Tree, flat (10,000 children of one root) and deep (a chain of 10,000):
//   creation, one frame drawn with the view at the top and at the bottom,
//   1,000 Down keys through the tree's input handler, and collapsing and
//   expanding the root. Cost must grow linearly with the items.
// - ItemList: the layout pass over 10,000 items in one column and in as many
//   columns as fit, and over 1,000 and 100,000 items to show the growth.
// References: FLTK's Fl_Tree on the same items (creation, the cursor moved
// down 1,000 rows with the selection made the only one each time, as the
// tree's single mode does, and closing and opening the root; no display is
// opened, so FLTK draws nothing), and
// the same work on plain structs, the least any retained tree or list does:
// items in one vector with parent and child indices, a pre-order walk for the
// frame (height sum and rows in view), the cursor moved by the shown-order
// successor, and a row-packing pass over widths.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "core/message_queue.h"
#include "core/os/keyboard.h"
#include "scene/gui/item_list.h"
#include "scene/gui/tree.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"
#include "scene/resources/default_theme/default_theme.h"
#include "scene/scene_string_names.h"
#include "servers/visual/visual_server_raster.h"
#include "tests/support/recording_rasterizer.h"

void *bench_fltk_tree_make(bool p_deep, int p_count);
void bench_fltk_tree_free(void *p_tree);
std::string bench_fltk_tree_down(void *p_tree, int p_steps);
void bench_fltk_tree_collapse_root(void *p_tree, bool p_closed);
std::string bench_fltk_tree_row_after_root(void *p_tree);

namespace {

struct ListWorld {
	RecordingRasterizer rasterizer;
	VisualServerRaster *vs;
	SceneTree *scene;

	ListWorld() {
		SceneStringNames::create();
		vs = memnew(VisualServerRaster(&rasterizer));
		vs->init();
		make_default_theme();
		scene = memnew(SceneTree);
		scene->init();
	}
	~ListWorld() {
		clear_default_theme();
		scene->finish();
		memdelete(scene);
		MessageQueue::get_singleton()->flush();
		vs->finish();
		memdelete(vs);
	}
	void settle() {
		MessageQueue::get_singleton()->flush();
		scene->idle(0);
		MessageQueue::get_singleton()->flush();
	}
	// p_icons: every row also shows the theme's check icon, so its height
	// reads a texture's size.
	Tree *tree(bool p_deep, int p_count, bool p_icons = false) {
		Tree *t = memnew(Tree);
		scene->get_root()->add_child(t);
		t->set_size(Size2(400, 600));
		TreeItem *parent = t->create_item();
		TreeItem *root = parent;
		const Ref<Texture> icon = p_icons ? t->get_icon("checked") : Ref<Texture>();
		for (int i = 0; i < p_count; i++) {
			TreeItem *it = t->create_item(parent);
			it->set_text(0, "item");
			if (p_icons) {
				it->set_icon(0, icon);
			}
			if (p_deep) {
				parent = it;
			}
		}
		(void)root;
		return t;
	}
};

void tree_create(benchmark::State &state, bool p_deep) {
	ListWorld w;
	for (auto _ : state) {
		Tree *t = w.tree(p_deep, 10000);
		memdelete(t);
	}
	state.SetItemsProcessed(state.iterations() * 10000);
}

void tree_frame(benchmark::State &state, bool p_deep, bool p_bottom) {
	ListWorld w;
	Tree *t = w.tree(p_deep, 10000);
	w.settle();
	if (p_bottom) {
		t->get_last_item()->select(0);
		t->ensure_cursor_is_visible();
	}
	for (auto _ : state) {
		t->update();
		w.settle();
	}
}

void tree_down_keys(benchmark::State &state, bool p_deep) {
	ListWorld w;
	Tree *t = w.tree(p_deep, 10000);
	w.settle();
	InputEvent ev;
	ev.type = InputEvent::KEY;
	ev.key.pressed = true;
	ev.key.scancode = KEY_DOWN;
	for (auto _ : state) {
		t->get_root()->select(0);
		for (int i = 0; i < 1000; i++) {
			t->_input_event(ev);
		}
	}
	state.SetItemsProcessed(state.iterations() * 1000);
}

// One offset lookup at the bottom of 10,000 flat rows, with and without an
// icon on each row.
void tree_item_offset(benchmark::State &state, bool p_icons) {
	ListWorld w;
	Tree *t = w.tree(false, 10000, p_icons);
	w.settle();
	TreeItem *last = t->get_last_item();
	for (auto _ : state) {
		benchmark::DoNotOptimize(t->get_item_offset(last));
	}
}

void tree_collapse_root(benchmark::State &state, bool p_deep) {
	ListWorld w;
	Tree *t = w.tree(p_deep, 10000);
	w.settle();
	for (auto _ : state) {
		t->get_root()->set_collapsed(true);
		t->get_root()->set_collapsed(false);
	}
}

// The reference tree: parent, first and last child and next sibling as
// indices.
struct PlainTree {
	std::vector<int> first_child, last_child, next, parent;
	std::vector<bool> collapsed;

	int add(int p_parent) {
		const int id = (int)parent.size();
		parent.push_back(p_parent);
		first_child.push_back(-1);
		last_child.push_back(-1);
		next.push_back(-1);
		collapsed.push_back(false);
		if (p_parent >= 0) {
			(last_child[p_parent] >= 0 ? next[last_child[p_parent]] : first_child[p_parent]) = id;
			last_child[p_parent] = id;
		}
		return id;
	}
	int next_shown(int p_item) const {
		if (first_child[p_item] >= 0 && !collapsed[p_item]) {
			return first_child[p_item];
		}
		for (int it = p_item; it >= 0; it = parent[it]) {
			if (next[it] >= 0) {
				return next[it];
			}
		}
		return -1;
	}
	static PlainTree make(bool p_deep, int p_count) {
		PlainTree t;
		int parent = t.add(-1);
		for (int i = 0; i < p_count; i++) {
			const int it = t.add(parent);
			if (p_deep) {
				parent = it;
			}
		}
		return t;
	}
};

void plain_tree_create(benchmark::State &state, bool p_deep) {
	for (auto _ : state) {
		PlainTree t = PlainTree::make(p_deep, 10000);
		benchmark::DoNotOptimize(t.parent.data());
	}
	state.SetItemsProcessed(state.iterations() * 10000);
}

void plain_tree_frame(benchmark::State &state, bool p_deep) {
	PlainTree t = PlainTree::make(p_deep, 10000);
	for (auto _ : state) {
		int y = 0, drawn = 0;
		for (int it = 0; it >= 0; it = t.next_shown(it)) {
			drawn += y < 600;
			y += 18;
		}
		benchmark::DoNotOptimize(drawn);
	}
}

void plain_tree_down_keys(benchmark::State &state, bool p_deep) {
	PlainTree t = PlainTree::make(p_deep, 10000);
	for (auto _ : state) {
		int cursor = 0;
		for (int i = 0; i < 1000; i++) {
			cursor = t.next_shown(cursor);
		}
		benchmark::DoNotOptimize(cursor);
	}
	state.SetItemsProcessed(state.iterations() * 1000);
}

// Arguments: max columns (0: as many as fit), items.
void item_list_layout(benchmark::State &state) {
	ListWorld w;
	ItemList *list = memnew(ItemList);
	w.scene->get_root()->add_child(list);
	list->set_size(Size2(800, 600));
	list->set_max_columns((int)state.range(0));
	const int count = (int)state.range(1);
	for (int i = 0; i < count; i++) {
		list->add_item("item " + itos(i));
	}
	for (auto _ : state) {
		list->set_fixed_column_width(0); // marks the layout dirty
		list->layout_now();
	}
	state.SetItemsProcessed(state.iterations() * count);
	state.counters["columns"] = list->get_layout_columns();
}

void plain_list_layout(benchmark::State &state) {
	const size_t count = (size_t)state.range(1);
	std::vector<float> widths(count, 40), xs(count), ys(count);
	const int max_columns = (int)state.range(0) > 0 ? (int)state.range(0) : 1 << 30;
	for (auto _ : state) {
		int columns = max_columns;
		bool fit = false;
		while (!fit) {
			fit = true;
			float x = 0, y = 0;
			int col = 0;
			for (size_t i = 0; i < widths.size(); i++) {
				if (columns > 1 && x + widths[i] > 760) {
					columns = col ? col : 1;
					fit = false;
					break;
				}
				xs[i] = x;
				ys[i] = y;
				x += widths[i] + 4;
				if (++col == columns) {
					x = 0;
					y += 20;
					col = 0;
				}
			}
		}
		benchmark::DoNotOptimize(ys.data());
	}
	state.SetItemsProcessed(state.iterations() * count);
}

void fltk_tree_create(benchmark::State &state, bool p_deep) {
	for (auto _ : state) {
		bench_fltk_tree_free(bench_fltk_tree_make(p_deep, 10000));
	}
	state.SetItemsProcessed(state.iterations() * 10000);
}

void fltk_tree_down_keys(benchmark::State &state, bool p_deep) {
	void *t = bench_fltk_tree_make(p_deep, 10000);
	// Checked once: 1,000 rows down from the root both trees reach item 999.
	{
		ListWorld w;
		Tree *ours = w.tree(p_deep, 10000);
		int index = -1;
		for (TreeItem *it = ours->get_root(); it; it = it->get_next_visible()) {
			it->set_text(0, itos(index++));
		}
		w.settle();
		ours->get_root()->select(0);
		InputEvent ev;
		ev.type = InputEvent::KEY;
		ev.key.pressed = true;
		ev.key.scancode = KEY_DOWN;
		for (int i = 0; i < 1000; i++) {
			ours->_input_event(ev);
		}
		if (std::string(ours->get_selected()->get_text(0).utf8().get_data()) != bench_fltk_tree_down(t, 1000)) {
			state.SkipWithError("FLTK's tree and ours reached different rows");
		}
	}
	for (auto _ : state) {
		benchmark::DoNotOptimize(bench_fltk_tree_down(t, 1000));
	}
	bench_fltk_tree_free(t);
	state.SetItemsProcessed(state.iterations() * 1000);
}

void fltk_tree_collapse_root(benchmark::State &state, bool p_deep) {
	void *t = bench_fltk_tree_make(p_deep, 10000);
	// Checked once: closed, no row follows the root on either side; open
	// again, the first item does.
	{
		ListWorld w;
		Tree *ours = w.tree(p_deep, 10000);
		ours->get_root()->get_children()->set_text(0, "0");
		w.settle();
		ours->get_root()->set_collapsed(true);
		bench_fltk_tree_collapse_root(t, true);
		const bool closed_same = ours->get_root()->get_next_visible() == nullptr && bench_fltk_tree_row_after_root(t).empty();
		ours->get_root()->set_collapsed(false);
		bench_fltk_tree_collapse_root(t, false);
		TreeItem *after = ours->get_root()->get_next_visible();
		const bool open_same = after && std::string(after->get_text(0).utf8().get_data()) == bench_fltk_tree_row_after_root(t);
		if (!closed_same || !open_same) {
			state.SkipWithError("FLTK's tree and ours show different rows after collapsing the root");
		}
	}
	for (auto _ : state) {
		bench_fltk_tree_collapse_root(t, true);
		bench_fltk_tree_collapse_root(t, false);
	}
	bench_fltk_tree_free(t);
}

} // namespace

BENCHMARK_CAPTURE(fltk_tree_create, flat, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(fltk_tree_create, deep, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(fltk_tree_down_keys, flat, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(fltk_tree_down_keys, deep, true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(tree_create, flat, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(plain_tree_create, flat, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(tree_create, deep, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(plain_tree_create, deep, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(tree_frame, flat_top, false, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(tree_frame, flat_bottom, false, true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(tree_frame, deep_top, true, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(tree_frame, deep_bottom, true, true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(plain_tree_frame, flat, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(plain_tree_frame, deep, true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(tree_down_keys, flat, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(tree_down_keys, deep, true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(plain_tree_down_keys, flat, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(plain_tree_down_keys, deep, true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(tree_item_offset, flat, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(tree_item_offset, flat_icons, true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(tree_collapse_root, flat, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(tree_collapse_root, deep, true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(fltk_tree_collapse_root, flat, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(fltk_tree_collapse_root, deep, true)->Unit(benchmark::kMicrosecond);
BENCHMARK(item_list_layout)->ArgsProduct({ { 1, 0 }, { 1000, 10000, 100000 } })->Unit(benchmark::kMicrosecond);
BENCHMARK(plain_list_layout)->ArgsProduct({ { 1, 0 }, { 1000, 10000, 100000 } })->Unit(benchmark::kMicrosecond);
