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
// - Container settle of a 100x100 GridContainer, resized then flushed.
// - Many siblings entering at once (10,000, 30,000 and 100,000 children of one
//   control, then the flush): each queues a redraw and a minimum-size update;
//   the counter "drawn" is the share of them drawn by the flush (1 when no
//   deferred update was lost).
// References: the same anchored layout on plain structs (parent index, four
// margins, one pass in parent-before-child order) and the same hit search over
// plain rectangles, the least any retained GUI does; and the same trees in Qt 5
// widgets (bench_control_qt.cpp: nested QVBoxLayout/QHBoxLayout/QGridLayout and
// a QStackedLayout for the fan, resized then `QLayout::activate`; motion as
// `QWidget::childAt` plus the mouse event sent), each checked once to put the
// last control where ours is.

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "core/message_queue.h"
#include "scene/gui/box_container.h"
#include "scene/gui/control.h"
#include "scene/gui/grid_container.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"
#include "scene/scene_string_names.h"
#include "servers/visual/visual_server_raster.h"
#include "tests/support/recording_rasterizer.h"

void *bench_qt_cascade_make(bool p_chain, int p_count);
void *bench_qt_nested_boxes_make();
void *bench_qt_grid_make(int p_side);
void *bench_qt_motion_make(int p_count, int p_side);
void bench_qt_resize(void *p_tree, int p_width, int p_height);
void bench_qt_last_rect(void *p_tree, int *r_rect);
bool bench_qt_motion(void *p_tree, int p_x, int p_y);
void bench_qt_free(void *p_tree);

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

// A chain of p_count controls each filling its parent, or p_count children of
// one control each filling it; the last one made.
Control *cascade(GuiWorld &w, Control *p_top, bool p_chain, int p_count) {
	Control *last = p_top;
	for (int i = 0; i < p_count; i++) {
		Control *c = memnew(Control);
		(p_chain ? last : p_top)->add_child(c);
		c->set_area_as_parent_rect(0);
		last = c;
	}
	w.settle();
	return last;
}

// Whether the last control of our tree has the rectangle (in the top's
// coordinates) that the last widget of Qt's has.
bool same_last_rect(Control *p_top, Control *p_last, void *p_qt) {
	int qr[4];
	bench_qt_last_rect(p_qt, qr);
	const Point2 at = p_last->get_global_pos() - p_top->get_global_pos();
	const Size2 size = p_last->get_size();
	return int(at.x) == qr[0] && int(at.y) == qr[1] && int(size.x) == qr[2] && int(size.y) == qr[3];
}

void resize_cascade(benchmark::State &state, bool p_chain) {
	GuiWorld w;
	Control *top = w.top(Size2(800, 600));
	const int n = (int)state.range(0);
	Control *last = cascade(w, top, p_chain, n);
	float width = 800;
	for (auto _ : state) {
		width = width == 800 ? 801 : 800;
		top->set_size(Size2(width, 600));
	}
	if (last->get_size().x != width)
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

void qt_cascade(benchmark::State &state, bool p_chain) {
	const int n = (int)state.range(0);
	void *qt = bench_qt_cascade_make(p_chain, n);
	{
		GuiWorld w;
		Control *top = w.top(Size2(800, 600));
		Control *last = cascade(w, top, p_chain, n);
		top->set_size(Size2(801, 600));
		bench_qt_resize(qt, 801, 600);
		if (!same_last_rect(top, last, qt)) {
			state.SkipWithError("Qt's last widget and our last control differ");
		}
	}
	int width = 800;
	for (auto _ : state) {
		width = width == 800 ? 801 : 800;
		bench_qt_resize(qt, width, 600);
	}
	bench_qt_free(qt);
	state.counters["controls"] = n;
}

void BM_Qt_ResizeChain(benchmark::State &state) {
	qt_cascade(state, true);
}
BENCHMARK(BM_Qt_ResizeChain)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

void BM_Qt_ResizeFan(benchmark::State &state) {
	qt_cascade(state, false);
}
BENCHMARK(BM_Qt_ResizeFan)->Arg(10000)->Unit(benchmark::kMicrosecond);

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

// A VBox of 20 HBoxes of 5 expanding controls of minimum size 10x10; the
// last control made.
Control *nested_boxes(GuiWorld &w, Control **r_outer) {
	CountingVBox *outer = memnew(CountingVBox);
	w.tree->get_root()->add_child(outer);
	outer->set_size(Size2(800, 600));
	Control *last = nullptr;
	for (int r = 0; r < 20; r++) {
		CountingHBox *row = memnew(CountingHBox);
		row->set_v_size_flags(Control::SIZE_EXPAND_FILL);
		outer->add_child(row);
		for (int c = 0; c < 5; c++) {
			last = memnew(Control);
			last->set_h_size_flags(Control::SIZE_EXPAND_FILL);
			last->set_v_size_flags(Control::SIZE_EXPAND_FILL);
			last->set_custom_minimum_size(Size2(10, 10));
			row->add_child(last);
		}
	}
	MessageQueue::get_singleton()->flush();
	*r_outer = outer;
	return last;
}

void BM_Container_SettleNestedBoxes(benchmark::State &state) {
	GuiWorld w;
	Control *outer;
	nested_boxes(w, &outer);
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

// A 100x100 GridContainer of expanding controls of minimum size 4x4.
Control *grid(GuiWorld &w, Control **r_grid) {
	GridContainer *g = memnew(GridContainer);
	w.tree->get_root()->add_child(g);
	g->set_columns(100);
	g->set_size(Size2(800, 600));
	Control *last = nullptr;
	for (int i = 0; i < 100 * 100; i++) {
		last = memnew(Control);
		last->set_h_size_flags(Control::SIZE_EXPAND_FILL);
		last->set_v_size_flags(Control::SIZE_EXPAND_FILL);
		last->set_custom_minimum_size(Size2(4, 4));
		g->add_child(last);
	}
	MessageQueue::get_singleton()->flush();
	*r_grid = g;
	return last;
}

void BM_Container_SettleGrid100x100(benchmark::State &state) {
	GuiWorld w;
	Control *g;
	grid(w, &g);
	float width = 800;
	for (auto _ : state) {
		width = width == 800 ? 801 : 800;
		g->set_size(Size2(width, 600));
		MessageQueue::get_singleton()->flush();
	}
}
BENCHMARK(BM_Container_SettleGrid100x100)->Unit(benchmark::kMicrosecond);

int siblings_drawn = 0;

class DrawCountingControl : public Control {
	OV_CLASS(DrawCountingControl, Control);

protected:
	void _notification(int p_what) {
		if (p_what == NOTIFICATION_DRAW)
			siblings_drawn++;
	}
};

void BM_Control_ManySiblingsEnter(benchmark::State &state) {
	GuiWorld w;
	const int n = (int)state.range(0);
	double drawn = 0;
	for (auto _ : state) {
		state.PauseTiming();
		Control *top = w.top(Size2(800, 600));
		w.settle();
		std::vector<Control *> kids;
		for (int i = 0; i < n; i++) {
			kids.push_back(memnew(DrawCountingControl));
		}
		siblings_drawn = 0;
		state.ResumeTiming();
		for (Control *c : kids) {
			top->add_child(c);
		}
		MessageQueue::get_singleton()->flush();
		state.PauseTiming();
		drawn = double(siblings_drawn) / n;
		memdelete(top);
		w.settle();
		state.ResumeTiming();
	}
	state.counters["drawn"] = drawn;
}
BENCHMARK(BM_Control_ManySiblingsEnter)->Arg(10000)->Arg(30000)->Arg(100000)->Unit(benchmark::kMillisecond);

// Qt's side of the two settles, checked once at 800x600 against ours.
void qt_settle(benchmark::State &state, bool p_grid) {
	void *qt = p_grid ? bench_qt_grid_make(100) : bench_qt_nested_boxes_make();
	{
		GuiWorld w;
		Control *top;
		Control *last = p_grid ? grid(w, &top) : nested_boxes(w, &top);
		top->set_size(Size2(801, 600));
		MessageQueue::get_singleton()->flush();
		top->set_size(Size2(800, 600));
		MessageQueue::get_singleton()->flush();
		bench_qt_resize(qt, 801, 600);
		bench_qt_resize(qt, 800, 600);
		if (!same_last_rect(top, last, qt)) {
			state.SkipWithError("Qt's last widget and our last control differ");
		}
	}
	int width = 800;
	for (auto _ : state) {
		width = width == 800 ? 801 : 800;
		bench_qt_resize(qt, width, 600);
	}
	bench_qt_free(qt);
}

void BM_Qt_SettleNestedBoxes(benchmark::State &state) {
	qt_settle(state, false);
}
BENCHMARK(BM_Qt_SettleNestedBoxes)->Unit(benchmark::kMicrosecond);

void BM_Qt_SettleGrid100x100(benchmark::State &state) {
	qt_settle(state, true);
}
BENCHMARK(BM_Qt_SettleGrid100x100)->Unit(benchmark::kMicrosecond);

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

void BM_Qt_MotionOverEmptySpace(benchmark::State &state) {
	const int n = (int)state.range(0);
	const int side = (int)std::ceil(std::sqrt((double)n));
	void *qt = bench_qt_motion_make(n, side);
	// Checked once: both find nothing at the benchmark's point, and both find
	// the first control at (0, 0).
	if (bench_qt_motion(qt, 950, 950) || !bench_qt_motion(qt, 0, 0)) {
		state.SkipWithError("Qt's widgets are not where our controls are");
	}
	int x = 950;
	for (auto _ : state) {
		x = x == 950 ? 951 : 950;
		benchmark::DoNotOptimize(bench_qt_motion(qt, x, 950));
	}
	bench_qt_free(qt);
	state.counters["controls"] = n;
}
BENCHMARK(BM_Qt_MotionOverEmptySpace)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

} // namespace
