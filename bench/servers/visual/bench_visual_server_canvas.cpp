// Canvas item submission: one frame of the raster visual server over 10k
// canvas items of one rectangle each, spread over z -2..2 and over a 1280x720
// area seen through a 1024x600 screen viewport, handed to a rasterizer that
// keeps nothing (so the figure is the server's walk: transforms, rect
// culling, z lists and one canvas_render_items call per z). Two cases: a
// still scene (draw only) and every item moved by the game each frame
// (canvas_item_set_transform on all, then draw).
// Reference: the same work on plain structs (a local transform, a rect and a
// z per item; per frame the global rect, the clip test and a link into the
// per-z list, then one pass over each list), the least any retained 2D
// renderer does. Both are checked once to submit the same items per z.
//
// Siblings entering and sorted: N items (10,000 and 100,000) parented to one
// item, then raised one by one in the same order, as a parent sorting its
// children after they entered does, and one frame drawn. Reference: the same
// N pointers appended to a std::vector, the order written again in one pass,
// then one walk over it, the least any ordered child list does. The drawn
// order is checked once to be the order of entry.
//
// Command recording: one canvas item redrawn as a filled text view (a style
// box, then 25 lines of 80 glyphs as texture regions, 2,001 commands), the
// frame a text control records when it redraws. Reference: the same
// rectangles appended to a std::vector of plain records kept from frame to
// frame. Both are checked once to hold the same rectangles in order.

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "core/globals.h"
#include "servers/visual/visual_server_raster.h"
#include "tests/support/recording_rasterizer.h"

namespace {

constexpr int ITEM_COUNT = 10000;
constexpr int Z_SPREAD = 5; // z runs -2..2
const Rect2 ITEM_RECT(0, 0, 16, 16);
const VisualServer::ViewportRect VIEW = { 0, 0, 1024, 600 };

std::vector<Vector2> item_positions() {
	std::mt19937 rng(7);
	std::uniform_real_distribution<float> x(-8, 1280), y(-8, 720);
	std::vector<Vector2> pos(ITEM_COUNT);
	for (Vector2 &p : pos)
		p = Vector2(x(rng), y(rng));
	return pos;
}

int item_z(int p_index) {
	return p_index % Z_SPREAD - Z_SPREAD / 2;
}

// A raster server on a recording rasterizer that keeps no calls, with one
// canvas in a viewport on the screen; returns the canvas.
RID canvas_on_screen(RecordingRasterizer &p_rasterizer, VisualServerRaster *&r_vs) {
	if (!Globals::get_singleton())
		memnew(Globals);
	p_rasterizer.recording = false;
	r_vs = memnew(VisualServerRaster(&p_rasterizer));
	r_vs->init();
	RID viewport = r_vs->viewport_create();
	r_vs->viewport_set_rect(viewport, VIEW);
	r_vs->viewport_attach_to_screen(viewport, 0);
	RID canvas = r_vs->canvas_create();
	r_vs->viewport_attach_canvas(viewport, canvas);
	return canvas;
}

struct Server {
	RecordingRasterizer rasterizer;
	VisualServerRaster *vs;
	std::vector<RID> items;
	std::vector<Vector2> pos = item_positions();

	Server() {
		RID canvas = canvas_on_screen(rasterizer, vs);
		for (int i = 0; i < ITEM_COUNT; i++) {
			RID ci = vs->canvas_item_create();
			vs->canvas_item_set_parent(ci, canvas);
			vs->canvas_item_add_rect(ci, ITEM_RECT, Color(1, 1, 1));
			vs->canvas_item_set_z(ci, item_z(i));
			vs->canvas_item_set_transform(ci, Matrix32(0, pos[i]));
			items.push_back(ci);
		}
	}
	~Server() {
		vs->finish();
		memdelete(vs);
	}

	// Items submitted per z in one recorded frame.
	std::vector<int> submitted() {
		rasterizer.recording = true;
		rasterizer.clear_frame();
		vs->draw();
		std::vector<int> per_z(Z_SPREAD);
		for (const RecordingRasterizer::CanvasBatch &b : rasterizer.canvas_batches)
			per_z[b.z + Z_SPREAD / 2] += (int)b.items.size();
		rasterizer.recording = false;
		rasterizer.clear_frame();
		return per_z;
	}
};

// The reference scene: what the server keeps per item, as plain arrays.
struct Plain {
	struct Item {
		Matrix32 xform;
		Rect2 rect;
		int z;
		Item *next;
	};
	std::vector<Item> items;
	Item *z_first[Z_SPREAD];
	Item *z_last[Z_SPREAD];

	Plain() {
		std::vector<Vector2> pos = item_positions();
		items.resize(ITEM_COUNT);
		for (int i = 0; i < ITEM_COUNT; i++)
			items[i] = { Matrix32(0, pos[i]), ITEM_RECT, item_z(i), nullptr };
	}

	// Returns the items per z, as a renderer would draw them.
	void frame(std::vector<int> *r_per_z) {
		const Rect2 clip(VIEW.x, VIEW.y, VIEW.width, VIEW.height);
		for (int z = 0; z < Z_SPREAD; z++)
			z_first[z] = z_last[z] = nullptr;
		for (Item &it : items) {
			if (!it.xform.xform(it.rect).intersects(clip))
				continue;
			int z = it.z + Z_SPREAD / 2;
			it.next = nullptr;
			if (z_last[z])
				z_last[z]->next = &it;
			else
				z_first[z] = &it;
			z_last[z] = &it;
		}
		for (int z = 0; z < Z_SPREAD; z++) {
			int n = 0;
			for (Item *it = z_first[z]; it; it = it->next)
				n++;
			benchmark::DoNotOptimize(n);
			if (r_per_z)
				(*r_per_z)[z] = n;
		}
	}
};

bool same_submission(Server &p_server, benchmark::State &state) {
	Plain plain;
	std::vector<int> expected(Z_SPREAD);
	plain.frame(&expected);
	if (p_server.submitted() != expected) {
		state.SkipWithError("server and plain structs submit different items");
		return false;
	}
	int visible = 0;
	for (int n : expected)
		visible += n;
	state.counters["visible"] = visible;
	return true;
}

void BM_VisualServer_CanvasFrame(benchmark::State &state) {
	Server s;
	if (!same_submission(s, state))
		return;
	for (auto _ : state)
		s.vs->draw();
	state.SetItemsProcessed(state.iterations() * ITEM_COUNT);
}
BENCHMARK(BM_VisualServer_CanvasFrame)->Unit(benchmark::kMicrosecond);

void BM_VisualServer_CanvasFrameAllMoved(benchmark::State &state) {
	Server s;
	if (!same_submission(s, state))
		return;
	float dx = 1;
	for (auto _ : state) {
		for (int i = 0; i < ITEM_COUNT; i++)
			s.vs->canvas_item_set_transform(s.items[i], Matrix32(0, s.pos[i] + Vector2(dx, 0)));
		s.vs->draw();
		dx = -dx;
	}
	state.SetItemsProcessed(state.iterations() * ITEM_COUNT);
}
BENCHMARK(BM_VisualServer_CanvasFrameAllMoved)->Unit(benchmark::kMicrosecond);

void BM_PlainStructs_CanvasFrame(benchmark::State &state) {
	Plain p;
	for (auto _ : state)
		p.frame(nullptr);
	state.SetItemsProcessed(state.iterations() * ITEM_COUNT);
}
BENCHMARK(BM_PlainStructs_CanvasFrame)->Unit(benchmark::kMicrosecond);

void BM_PlainStructs_CanvasFrameAllMoved(benchmark::State &state) {
	Plain p;
	std::vector<Vector2> pos = item_positions();
	float dx = 1;
	for (auto _ : state) {
		for (int i = 0; i < ITEM_COUNT; i++)
			p.items[i].xform = Matrix32(0, pos[i] + Vector2(dx, 0));
		p.frame(nullptr);
		dx = -dx;
	}
	state.SetItemsProcessed(state.iterations() * ITEM_COUNT);
}
BENCHMARK(BM_PlainStructs_CanvasFrameAllMoved)->Unit(benchmark::kMicrosecond);

// ---------------------------------------------------------------------------
// Siblings entering and sorted

struct Siblings {
	RecordingRasterizer rasterizer;
	VisualServerRaster *vs;
	RID canvas;
	RID parent;
	std::vector<RID> children;

	explicit Siblings(int p_count) {
		canvas = canvas_on_screen(rasterizer, vs);
		children.resize(p_count);
	}
	~Siblings() {
		vs->finish();
		memdelete(vs);
	}
	void enter_and_sort() {
		parent = vs->canvas_item_create();
		vs->canvas_item_set_parent(parent, canvas);
		for (size_t i = 0; i < children.size(); i++) {
			children[i] = vs->canvas_item_create();
			vs->canvas_item_add_rect(children[i], Rect2(i % 1000, i / 1000 % 600, 1, 1), Color(1, 1, 1));
			vs->canvas_item_set_parent(children[i], parent);
		}
		for (RID c : children)
			vs->canvas_item_raise(c);
		vs->draw();
	}
	// The parent goes first, so its children leave no list.
	void free_all() {
		vs->free(parent);
		for (RID c : children)
			vs->free(c);
	}
	bool drawn_in_entry_order() {
		rasterizer.recording = true;
		rasterizer.clear_frame();
		enter_and_sort();
		std::vector<Rasterizer::CanvasItem *> drawn;
		for (const RecordingRasterizer::CanvasBatch &b : rasterizer.canvas_batches)
			drawn.insert(drawn.end(), b.items.begin(), b.items.end());
		bool same = drawn.size() == children.size();
		for (size_t i = 0; same && i < drawn.size(); i++)
			same = drawn[i] == vs->get_canvas_item(children[i]);
		rasterizer.recording = false;
		rasterizer.clear_frame();
		free_all();
		return same;
	}
};

void BM_VisualServer_SiblingsEnterAndSort(benchmark::State &state) {
	Siblings s((int)state.range(0));
	if (!s.drawn_in_entry_order()) {
		state.SkipWithError("siblings are not drawn in the order they entered");
		return;
	}
	for (auto _ : state) {
		s.enter_and_sort();
		state.PauseTiming();
		s.free_all();
		state.ResumeTiming();
	}
	state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_VisualServer_SiblingsEnterAndSort)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_PlainStructs_SiblingsEnterAndSort(benchmark::State &state) {
	const int n = (int)state.range(0);
	std::vector<int> items(n);
	for (auto _ : state) {
		std::vector<int *> list;
		for (int i = 0; i < n; i++)
			list.push_back(&items[i]);
		for (int i = 0; i < n; i++)
			list[i] = &items[i];
		int sum = 0;
		for (int *it : list)
			sum += *it;
		benchmark::DoNotOptimize(sum);
	}
	state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_PlainStructs_SiblingsEnterAndSort)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------------------
// Command recording

constexpr int GLYPH_LINES = 25;
constexpr int GLYPHS_PER_LINE = 80;
const Rect2 VIEW_BOX(0, 0, 800, 600);

Rect2 glyph_rect(int p_line, int p_column) {
	return Rect2(4 + p_column * 8, 4 + p_line * 16, 8, 16);
}

Rect2 glyph_source(int p_line, int p_column) {
	return Rect2((p_line * 7 + p_column) % 95 * 8, 0, 8, 16);
}

struct TextItem {
	RecordingRasterizer rasterizer;
	VisualServerRaster *vs;
	RID item;
	RID glyphs;

	TextItem() {
		if (!Globals::get_singleton())
			memnew(Globals);
		rasterizer.recording = false;
		vs = memnew(VisualServerRaster(&rasterizer));
		vs->init();
		item = vs->canvas_item_create();
		glyphs = vs->texture_create();
	}
	~TextItem() {
		vs->free(item);
		vs->free(glyphs);
		vs->finish();
		memdelete(vs);
	}
	void redraw() {
		vs->canvas_item_clear(item);
		vs->canvas_item_add_style_box(item, VIEW_BOX, glyphs, Vector2(2, 2), Vector2(2, 2), true, Color(1, 1, 1));
		const Color ink(0.9, 0.9, 0.9);
		for (int l = 0; l < GLYPH_LINES; l++)
			for (int c = 0; c < GLYPHS_PER_LINE; c++)
				vs->canvas_item_add_texture_rect_region(item, glyph_rect(l, c), glyphs, glyph_source(l, c), ink, false);
	}
};

struct PlainTextItem {
	struct Record {
		int kind; // 0: box, 1: glyph
		Rect2 rect;
		Rect2 source;
		uint32_t texture;
		Color modulate;
	};
	std::vector<Record> records;
	uint32_t glyphs = 1;

	void redraw() {
		records.clear();
		records.push_back({ 0, VIEW_BOX, Rect2(), glyphs, Color(1, 1, 1) });
		const Color ink(0.9, 0.9, 0.9);
		for (int l = 0; l < GLYPH_LINES; l++)
			for (int c = 0; c < GLYPHS_PER_LINE; c++)
				records.push_back({ 1, glyph_rect(l, c), glyph_source(l, c), glyphs, ink });
	}
};

bool same_records(TextItem &p_item, benchmark::State &state) {
	PlainTextItem plain;
	plain.redraw();
	p_item.redraw();
	const auto &commands = p_item.vs->get_canvas_item(p_item.item)->commands;
	bool same = commands.size() == (int)plain.records.size();
	for (int i = 0; same && i < commands.size(); i++) {
		const Rasterizer::CanvasItem::Command *c = commands[i];
		const Rect2 rect = c->type == Rasterizer::CanvasItem::Command::TYPE_STYLE ? static_cast<const Rasterizer::CanvasItem::CommandStyle *>(c)->rect : static_cast<const Rasterizer::CanvasItem::CommandRect *>(c)->rect;
		same = rect == plain.records[i].rect;
	}
	if (!same)
		state.SkipWithError("server and plain records hold different rectangles");
	return same;
}

void BM_VisualServer_RecordTextItem(benchmark::State &state) {
	TextItem t;
	if (!same_records(t, state))
		return;
	for (auto _ : state)
		t.redraw();
	state.SetItemsProcessed(state.iterations() * (GLYPH_LINES * GLYPHS_PER_LINE + 1));
}
BENCHMARK(BM_VisualServer_RecordTextItem)->Unit(benchmark::kMicrosecond);

void BM_PlainStructs_RecordTextItem(benchmark::State &state) {
	PlainTextItem p;
	for (auto _ : state) {
		p.redraw();
		benchmark::DoNotOptimize(p.records.data());
	}
	state.SetItemsProcessed(state.iterations() * (GLYPH_LINES * GLYPHS_PER_LINE + 1));
}
BENCHMARK(BM_PlainStructs_RecordTextItem)->Unit(benchmark::kMicrosecond);

} // namespace
