// Transform propagation and redraw of many canvas items.
//
// - Moving the root of 10k Node2Ds, as chains (strands of 2000 below the
//   root, each node the child of the last) and as a fan (all children of the
//   root), then one flush of the scene tree's transform-change list: time per move and flush, and the number of
//   transform notifications per item (must be exactly 1).
// - Redrawing 10k items of 10 rectangles each per frame.
// - 10k Sprites under one Node2D, each moved and turned per frame through
//   the calls a script makes (`set_pos` and `set_rot` by name with Variant
//   arguments, as Variant::call does), then the tree's flush of transform
//   changes. Reference: the same positions and angles written into plain
//   structs with the local transform rebuilt (a cosine and a sine each).
// Reference: the same work on plain structs (a parent index and a cached
// global transform per item, marked stale and recomputed in one pass), the
// least any retained 2D scene graph does.

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "core/message_queue.h"
#include "scene/2d/node_2d.h"
#include "scene/2d/sprite.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"
#include "scene/scene_string_names.h"
#include "servers/visual/visual_server_raster.h"
#include "tests/support/recording_rasterizer.h"

namespace {

int notifications = 0;

class CountingNode : public Node2D {
	OV_CLASS(CountingNode, Node2D);

protected:
	void _notification(int p_what) {
		if (p_what == NOTIFICATION_TRANSFORM_CHANGED)
			notifications++;
		else if (p_what == NOTIFICATION_DRAW && rects)
			for (int i = 0; i < rects; i++)
				draw_rect(Rect2(i, i, 4, 4), Color(1, 1, 1));
	}

public:
	int rects = 0;
};

// A chain hangs from the moved node in strands of this many nodes: the visual
// server keeps canvas item trees no deeper than MAX_CANVAS_PARENT_DEPTH.
constexpr int CHAIN_STRAND = 2000;
static_assert(CHAIN_STRAND + 1 <= VisualServerRaster::MAX_CANVAS_PARENT_DEPTH, "strands too deep for the server");

struct World {
	RecordingRasterizer rasterizer;
	VisualServerRaster *vs;
	SceneTree *tree;
	std::vector<CountingNode *> nodes;

	World(int p_count, bool p_chain, int p_rects) {
		SceneStringNames::create();
		vs = memnew(VisualServerRaster(&rasterizer));
		tree = memnew(SceneTree);
		tree->init();
		for (int i = 0; i < p_count; i++) {
			CountingNode *n = memnew(CountingNode);
			n->rects = p_rects;
			Node *parent = tree->get_root();
			if (i > 0)
				parent = p_chain && (i - 1) % CHAIN_STRAND != 0 ? nodes.back() : nodes[0];
			parent->add_child(n);
			nodes.push_back(n);
		}
		flush();
	}
	void flush() {
		tree->iteration(0);
		MessageQueue::get_singleton()->flush();
	}
	~World() {
		tree->finish();
		memdelete(tree);
		MessageQueue::get_singleton()->flush();
		memdelete(vs);
	}
};

void move_and_flush(benchmark::State &state, bool p_chain) {
	World w((int)state.range(0), p_chain, 0);
	float x = 0;
	bool exact = true;
	for (auto _ : state) {
		notifications = 0;
		w.nodes[0]->set_pos(Vector2(x += 1, 0));
		w.tree->iteration(0);
		exact = exact && notifications == (int)w.nodes.size();
	}
	if (!exact)
		state.SkipWithError("not exactly one transform notification per item");
	state.counters["items"] = (double)w.nodes.size();
}

void BM_Node2D_MoveRootChain(benchmark::State &state) {
	move_and_flush(state, true);
}
BENCHMARK(BM_Node2D_MoveRootChain)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_Node2D_MoveRootFan(benchmark::State &state) {
	move_and_flush(state, false);
}
BENCHMARK(BM_Node2D_MoveRootFan)->Arg(10000)->Unit(benchmark::kMicrosecond);

// Plain structs: mark the subtree stale, then recompute every global
// transform in parent-before-child order.
void BM_PlainStructs_MoveRootChain(benchmark::State &state) {
	int n = (int)state.range(0);
	struct Item {
		int parent;
		Matrix32 local, global;
		bool stale;
	};
	std::vector<Item> items(n);
	for (int i = 0; i < n; i++)
		items[i] = { i - 1, Matrix32(), Matrix32(), true };
	float x = 0;
	for (auto _ : state) {
		items[0].local.cols[2] = Vector2(x += 1, 0);
		for (Item &it : items)
			it.stale = true;
		for (Item &it : items) {
			it.global = it.parent >= 0 ? items[it.parent].global * it.local : it.local;
			it.stale = false;
		}
		benchmark::DoNotOptimize(items.back().global);
	}
}
BENCHMARK(BM_PlainStructs_MoveRootChain)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_CanvasItem_Redraw10Rects(benchmark::State &state) {
	World w((int)state.range(0), false, 10);
	for (auto _ : state) {
		for (CountingNode *n : w.nodes)
			n->update();
		MessageQueue::get_singleton()->flush();
	}
	state.counters["rects/s"] = benchmark::Counter(10.0 * w.nodes.size() * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CanvasItem_Redraw10Rects)->Arg(10000)->Unit(benchmark::kMicrosecond);

struct SpriteWorld {
	RecordingRasterizer rasterizer;
	VisualServerRaster *vs;
	SceneTree *tree;
	std::vector<Variant> sprites;

	explicit SpriteWorld(int p_count) {
		SceneStringNames::create();
		rasterizer.recording = false;
		vs = memnew(VisualServerRaster(&rasterizer));
		tree = memnew(SceneTree);
		tree->init();
		Node2D *top = memnew(Node2D);
		tree->get_root()->add_child(top);
		for (int i = 0; i < p_count; i++) {
			Sprite *s = memnew(Sprite);
			top->add_child(s);
			sprites.push_back(Variant(s));
		}
		tree->iteration(0);
		MessageQueue::get_singleton()->flush();
	}
	~SpriteWorld() {
		sprites.clear();
		tree->finish();
		memdelete(tree);
		MessageQueue::get_singleton()->flush();
		memdelete(vs);
	}
};

void BM_Sprite_MovedAndTurnedByCalls(benchmark::State &state) {
	SpriteWorld w((int)state.range(0));
	const StringName set_pos("set_pos"), set_rot("set_rot");
	const int n = (int)w.sprites.size();
	float step = 0;
	bool ok = true;
	for (auto _ : state) {
		step += 0.05f;
		for (int i = 0; i < n; i++) {
			Variant pos(Vector2(i % 800 + step, i / 800 + step));
			Variant rot(step + i);
			const Variant *pos_arg = &pos, *rot_arg = &rot;
			Variant::CallError err;
			w.sprites[i].call(set_pos, &pos_arg, 1, err);
			ok = ok && err.error == Variant::CallError::CALL_OK;
			w.sprites[i].call(set_rot, &rot_arg, 1, err);
			ok = ok && err.error == Variant::CallError::CALL_OK;
		}
		w.tree->iteration(0);
	}
	Object *last_object = w.sprites.back();
	Sprite *last = last_object ? last_object->cast_to<Sprite>() : nullptr;
	if (!ok || !last || last->get_rot() != step + (n - 1))
		state.SkipWithError("a call failed or did not reach the sprite");
	state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_Sprite_MovedAndTurnedByCalls)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_PlainStructs_MovedAndTurned(benchmark::State &state) {
	const int n = (int)state.range(0);
	struct Item {
		Vector2 pos;
		float rot;
		Matrix32 local;
		bool stale;
	};
	std::vector<Item> items(n);
	float step = 0;
	for (auto _ : state) {
		step += 0.05f;
		for (int i = 0; i < n; i++) {
			Item &it = items[i];
			it.pos = Vector2(i % 800 + step, i / 800 + step);
			it.rot = step + i;
			const double a = it.rot;
			it.local = Matrix32(Vector2(std::cos(a), -std::sin(a)), Vector2(std::sin(a), std::cos(a)), it.pos);
			it.stale = true;
		}
		benchmark::DoNotOptimize(items.data());
	}
	state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_PlainStructs_MovedAndTurned)->Arg(10000)->Unit(benchmark::kMicrosecond);

} // namespace
