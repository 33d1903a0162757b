// GUI layout and dispatch costs.
//
// - Resize cascade: a chain of controls each filling its parent (depth 10,
//   100, 1000) and a fan of 10,000 children of one control; resizing the top
//   re-lays out every control synchronously. Cost must stay linear.
// - Container settle: a VBoxContainer of 20 HBoxContainers of 5 children,
//   resized, then the one message-queue flush in which every box sorts; the
//   counter "sorts_per_box" must be 1.
// - Motion dispatch over a window of 100 to 10,000 controls, the pointer over
//   empty space (the whole tree is searched).
// Reference: the same anchored layout on plain structs (parent index, four
// margins, one pass in parent-before-child order) and the same hit search over
// plain rectangles, the least any retained GUI does.

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "core/message_queue.h"
#include "scene/gui/box_container.h"
#include "scene/gui/control.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"
#include "scene/scene_string_names.h"
#include "servers/visual/visual_server_raster.h"
#include "tests/support/recording_rasterizer.h"

namespace {

struct GuiWorld {
	RecordingRasterizer rasterizer;
	VisualServerRaster *vs;
	SceneTree *tree;

	GuiWorld() {
		SceneStringNames::create();
		vs = memnew(VisualServerRaster(&rasterizer));
		tree = memnew(SceneTree);
		tree->init();
	}
	~GuiWorld() {
		tree->finish();
		memdelete(tree);
		MessageQueue::get_singleton()->flush();
		memdelete(vs);
	}
	// Runs what building the tree queued (redraws, minimum-size updates).
	void settle() {
		MessageQueue::get_singleton()->flush();
		tree->idle(0);
		MessageQueue::get_singleton()->flush();
	}
	Control *top(const Size2 &p_size) {
		Control *c = memnew(Control);
		tree->get_root()->add_child(c);
		c->set_size(p_size);
		return c;
	}
};

void resize_cascade(benchmark::State &state, bool p_chain) {
	GuiWorld w;
	Control *top = w.top(Size2(800, 600));
	const int n = (int)state.range(0);
	Control *last = top;
	std::vector<Control *> all;
	for (int i = 0; i < n; i++) {
		Control *c = memnew(Control);
		(p_chain ? last : top)->add_child(c);
		c->set_area_as_parent_rect(0);
		last = c;
		all.push_back(c);
	}
	w.settle();
	float width = 800;
	for (auto _ : state) {
		width = width == 800 ? 801 : 800;
		top->set_size(Size2(width, 600));
	}
	if (all.back()->get_size().x != width)
		state.SkipWithError("the cascade did not reach the last control");
	state.counters["controls"] = n;
}

void BM_Control_ResizeChain(benchmark::State &state) {
	resize_cascade(state, true);
}
BENCHMARK(BM_Control_ResizeChain)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

void BM_Control_ResizeFan(benchmark::State &state) {
	resize_cascade(state, false);
}
BENCHMARK(BM_Control_ResizeFan)->Arg(10000)->Unit(benchmark::kMicrosecond);

// Plain structs: each item fills its parent; one pass recomputes all rects.
void plain_cascade(benchmark::State &state, bool p_chain) {
	struct Item {
		int parent;
		float margins[4];
		float x, y, w, h;
	};
	const int n = (int)state.range(0) + 1;
	std::vector<Item> items(n);
	items[0] = { -1, { 0, 0, 0, 0 }, 0, 0, 800, 600 };
	for (int i = 1; i < n; i++)
		items[i] = { p_chain ? i - 1 : 0, { 0, 0, 0, 0 }, 0, 0, 0, 0 };
	float width = 800;
	for (auto _ : state) {
		width = width == 800 ? 801 : 800;
		items[0].w = width;
		for (int i = 1; i < n; i++) {
			Item &it = items[i];
			const Item &p = items[it.parent];
			it.x = std::floor(it.margins[0]);
			it.y = std::floor(it.margins[1]);
			it.w = std::floor(p.w - it.margins[2]) - it.x;
			it.h = std::floor(p.h - it.margins[3]) - it.y;
		}
		benchmark::DoNotOptimize(items.back().w);
	}
	if (items.back().w != width)
		state.SkipWithError("wrong width");
}

void BM_PlainStructs_ResizeChain(benchmark::State &state) {
	plain_cascade(state, true);
}
BENCHMARK(BM_PlainStructs_ResizeChain)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

void BM_PlainStructs_ResizeFan(benchmark::State &state) {
	plain_cascade(state, false);
}
BENCHMARK(BM_PlainStructs_ResizeFan)->Arg(10000)->Unit(benchmark::kMicrosecond);

int sorts = 0;

class CountingVBox : public VBoxContainer {
	OV_CLASS(CountingVBox, VBoxContainer);

protected:
	void _notification(int p_what) {
		if (p_what == NOTIFICATION_SORT_CHILDREN)
			sorts++;
	}
};

class CountingHBox : public HBoxContainer {
	OV_CLASS(CountingHBox, HBoxContainer);

protected:
	void _notification(int p_what) {
		if (p_what == NOTIFICATION_SORT_CHILDREN)
			sorts++;
	}
};

void BM_Container_SettleNestedBoxes(benchmark::State &state) {
	GuiWorld w;
	CountingVBox *outer = memnew(CountingVBox);
	w.tree->get_root()->add_child(outer);
	outer->set_size(Size2(800, 600));
	for (int r = 0; r < 20; r++) {
		CountingHBox *row = memnew(CountingHBox);
		row->set_v_size_flags(Control::SIZE_EXPAND_FILL);
		outer->add_child(row);
		for (int c = 0; c < 5; c++) {
			Control *k = memnew(Control);
			k->set_h_size_flags(Control::SIZE_EXPAND_FILL);
			k->set_custom_minimum_size(Size2(10, 10));
			row->add_child(k);
		}
	}
	MessageQueue::get_singleton()->flush();
	float width = 800;
	int rounds = 0;
	sorts = 0;
	for (auto _ : state) {
		width = width == 800 ? 801 : 800;
		outer->set_size(Size2(width, 600));
		MessageQueue::get_singleton()->flush();
		rounds++;
	}
	state.counters["sorts_per_box"] = rounds ? double(sorts) / (21.0 * rounds) : 0;
}
BENCHMARK(BM_Container_SettleNestedBoxes)->Unit(benchmark::kMicrosecond);

void BM_Control_MotionOverEmptySpace(benchmark::State &state) {
	GuiWorld w;
	Control *win = w.top(Size2(1000, 1000));
	const int n = (int)state.range(0);
	const int side = (int)std::ceil(std::sqrt((double)n));
	for (int i = 0; i < n; i++) {
		Control *c = memnew(Control);
		win->add_child(c);
		const float x = (i % side) * (900.0f / side), y = (i / side) * (900.0f / side);
		c->set_begin(Point2(x, y));
		c->set_end(Point2(x + 1, y + 1));
		c->set_ignore_mouse(false);
	}
	win->set_ignore_mouse(true); // the pointer finds nothing
	w.settle();
	InputEvent ev;
	ev.type = InputEvent::MOUSE_MOTION;
	int x = 950;
	for (auto _ : state) {
		ev.mouse_motion.x = x = x == 950 ? 951 : 950;
		ev.mouse_motion.y = 950;
		w.tree->input_event(ev);
	}
	state.counters["controls"] = n;
}
BENCHMARK(BM_Control_MotionOverEmptySpace)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// Plain rectangles: the same search, last drawn first, over every item.
void BM_PlainRects_HitSearch(benchmark::State &state) {
	const int n = (int)state.range(0);
	const int side = (int)std::ceil(std::sqrt((double)n));
	struct R {
		float x, y, w, h;
	};
	std::vector<R> rects;
	for (int i = 0; i < n; i++)
		rects.push_back({ (i % side) * (900.0f / side), (i / side) * (900.0f / side), 1, 1 });
	float px = 950;
	for (auto _ : state) {
		px = px == 950 ? 951 : 950;
		int hit = -1;
		for (int i = n - 1; i >= 0; i--) {
			const R &r = rects[i];
			if (px >= r.x && px < r.x + r.w && 950 >= r.y && 950 < r.y + r.h) {
				hit = i;
				break;
			}
		}
		benchmark::DoNotOptimize(hit);
	}
}
BENCHMARK(BM_PlainRects_HitSearch)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

} // namespace
