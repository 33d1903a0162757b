// Tile maps and particles.
//
// - set_cell for 1M cells (1024 x 1024) into an empty map, in row order and
//   in a shuffled order, quadrants (and their bodies on the null physics
//   server) made on the way. Reference: a std::map from the same packed
//   32-bit keys to the same cell words, the least an ordered sparse grid
//   does.
// - The update pass over 512 x 512 cells of one textured tile, at quadrant
//   sizes 16 and 64, every quadrant dirty. Reference: the same cells sent to
//   the visual server as one texture rectangle each through one canvas item,
//   the least any tile renderer asks of this server.
// - One step of 1,023 particles with 0, 4 and 16 attractors within reach.
//   The static pool's peak use must not grow over the steps (the step
//   allocates nothing). Reference: the same particles moved by gravity and
//   velocity in a plain array.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <random>
#include <vector>

#include "bench/scene/bench_scene_servers.h"
#include "core/message_queue.h"
#include "scene/2d/particles_2d.h"
#include "scene/2d/tile_map.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"
#include "scene/resources/texture.h"
#include "scene/resources/world_2d.h"
#include "scene/scene_string_names.h"

namespace {

template <class T>
void register_tile_bench_type() {
	if (!ObjectTypeDB::type_exists(T::get_type_static()))
		ObjectTypeDB::register_type<T>();
}

// The servers a scene tree needs (see bench_scene_servers) and the types.
void tile_bench_servers() {
	bench_scene_servers();
	static bool done = false;
	if (done)
		return;
	done = true;
	SceneStringNames::create();
	if (!ObjectTypeDB::type_exists("CanvasItem"))
		ObjectTypeDB::register_virtual_type<CanvasItem>();
	if (!ObjectTypeDB::type_exists("Texture"))
		ObjectTypeDB::register_virtual_type<Texture>();
	register_tile_bench_type<::World>();
	register_tile_bench_type<::World2D>();
	register_tile_bench_type<Node2D>();
	register_tile_bench_type<ImageTexture>();
	register_tile_bench_type<TileSet>();
	register_tile_bench_type<TileMap>();
	register_tile_bench_type<Particles2D>();
	register_tile_bench_type<ParticleAttractor2D>();
}

const int SET_CELL_SIDE = 1024;

std::vector<std::pair<int, int>> cell_order(bool p_shuffled) {
	std::vector<std::pair<int, int>> cells;
	cells.reserve(SET_CELL_SIDE * SET_CELL_SIDE);
	for (int y = 0; y < SET_CELL_SIDE; y++)
		for (int x = 0; x < SET_CELL_SIDE; x++)
			cells.push_back({ x, y });
	if (p_shuffled)
		std::shuffle(cells.begin(), cells.end(), std::mt19937(41));
	return cells;
}

void set_cells(benchmark::State &state, bool p_shuffled) {
	tile_bench_servers();
	const std::vector<std::pair<int, int>> cells = cell_order(p_shuffled);
	int quadrants = 0;
	for (auto _ : state) {
		TileMap *map = memnew(TileMap);
		for (const auto &c : cells)
			map->set_cell(c.first, c.second, 1);
		quadrants = map->get_quadrant_count();
		state.PauseTiming();
		memdelete(map);
		state.ResumeTiming();
	}
	state.counters["quadrants"] = quadrants;
	state.counters["cells/s"] = benchmark::Counter(double(cells.size()) * state.iterations(), benchmark::Counter::kIsRate);
}

void BM_TileMap_SetCell1MRowOrder(benchmark::State &state) {
	set_cells(state, false);
}
BENCHMARK(BM_TileMap_SetCell1MRowOrder)->Unit(benchmark::kMillisecond);

void BM_TileMap_SetCell1MRandom(benchmark::State &state) {
	set_cells(state, true);
}
BENCHMARK(BM_TileMap_SetCell1MRandom)->Unit(benchmark::kMillisecond);

void std_map_cells(benchmark::State &state, bool p_shuffled) {
	const std::vector<std::pair<int, int>> cells = cell_order(p_shuffled);
	for (auto _ : state) {
		std::map<uint32_t, uint32_t> m;
		for (const auto &c : cells)
			m[(uint32_t(uint16_t(c.second)) << 16) | uint16_t(c.first)] = 1;
		benchmark::DoNotOptimize(m.size());
		state.PauseTiming();
		m.clear();
		state.ResumeTiming();
	}
	state.counters["cells/s"] = benchmark::Counter(double(cells.size()) * state.iterations(), benchmark::Counter::kIsRate);
}

void BM_StdMap_SetCell1MRowOrder(benchmark::State &state) {
	std_map_cells(state, false);
}
BENCHMARK(BM_StdMap_SetCell1MRowOrder)->Unit(benchmark::kMillisecond);

void BM_StdMap_SetCell1MRandom(benchmark::State &state) {
	std_map_cells(state, true);
}
BENCHMARK(BM_StdMap_SetCell1MRandom)->Unit(benchmark::kMillisecond);

const int PASS_SIDE = 512;

// A tree holding a 512 x 512 map of one 16 x 16 tile.
struct TileWorld {
	SceneTree *tree;
	TileMap *map;
	explicit TileWorld(int p_quadrant_size) {
		tile_bench_servers();
		tree = memnew(SceneTree);
		tree->init();
		Ref<ImageTexture> tex = memnew(ImageTexture);
		tex->create(16, 16, Image::FORMAT_RGBA);
		Ref<TileSet> ts = memnew(TileSet);
		ts->create_tile(1);
		ts->tile_set_texture(1, tex);
		map = memnew(TileMap);
		map->set_tileset(ts);
		map->set_cell_size(Vector2(16, 16));
		map->set_quadrant_size(p_quadrant_size);
		for (int y = 0; y < PASS_SIDE; y++)
			for (int x = 0; x < PASS_SIDE; x++)
				map->set_cell(x, y, 1);
		tree->get_root()->add_child(map);
		MessageQueue::get_singleton()->flush();
	}
	~TileWorld() {
		tree->finish();
		memdelete(tree);
		MessageQueue::get_singleton()->flush();
	}
};

void BM_TileMap_UpdatePass512(benchmark::State &state) {
	TileWorld w((int)state.range(0));
	for (auto _ : state) {
		state.PauseTiming();
		w.map->_recreate_quadrants();
		state.ResumeTiming();
		w.map->_update_dirty_quadrants();
	}
	state.counters["quadrants"] = w.map->get_quadrant_count();
	state.counters["cells/s"] = benchmark::Counter(double(PASS_SIDE) * PASS_SIDE * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TileMap_UpdatePass512)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond);

void BM_CanvasItem_TextureRects512(benchmark::State &state) {
	tile_bench_servers();
	VisualServer *vs = VisualServer::get_singleton();
	Ref<ImageTexture> tex = memnew(ImageTexture);
	tex->create(16, 16, Image::FORMAT_RGBA);
	const RID item = vs->canvas_item_create();
	for (auto _ : state) {
		vs->canvas_item_clear(item);
		for (int y = 0; y < PASS_SIDE; y++)
			for (int x = 0; x < PASS_SIDE; x++)
				vs->canvas_item_add_texture_rect(item, Rect2(x * 16, y * 16, 16, 16), tex->get_rid(), false, Color(1, 1, 1), false);
	}
	vs->free(item);
	state.counters["cells/s"] = benchmark::Counter(double(PASS_SIDE) * PASS_SIDE * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CanvasItem_TextureRects512)->Unit(benchmark::kMillisecond);

void BM_Particles2D_Step1023(benchmark::State &state) {
	tile_bench_servers();
	SceneTree *tree = memnew(SceneTree);
	tree->init();
	Particles2D *p = memnew(Particles2D);
	p->set_amount(1023);
	p->set_lifetime(4);
	p->set_param(Particles2D::PARAM_LINEAR_VELOCITY, 40);
	p->set_param(Particles2D::PARAM_SPREAD, 180);
	p->set_param(Particles2D::PARAM_DAMPING, 1);
	tree->get_root()->add_child(p);
	for (int i = 0; i < state.range(0); i++) {
		ParticleAttractor2D *a = memnew(ParticleAttractor2D);
		a->set_pos(Vector2(40 * Math::cos(i), 40 * Math::sin(i)));
		a->set_radius(200);
		p->add_child(a);
	}
	// Warm up until every particle is alive.
	for (int i = 0; i < 300; i++)
		p->pre_process(1 / 60.0f);
	const size_t peak = Memory::get_static_mem_max_usage();
	for (auto _ : state)
		p->pre_process(1 / 60.0f);
	if (Memory::get_static_mem_max_usage() != peak)
		state.SkipWithError("a step allocated");
	state.counters["alive"] = p->get_active_count();
	state.counters["particles/s"] = benchmark::Counter(1023.0 * state.iterations(), benchmark::Counter::kIsRate);
	tree->finish();
	memdelete(tree);
	MessageQueue::get_singleton()->flush();
}
BENCHMARK(BM_Particles2D_Step1023)->Arg(0)->Arg(4)->Arg(16)->Unit(benchmark::kMicrosecond);

void BM_PlainParticles_Step1023(benchmark::State &state) {
	struct P {
		float x, y, vx, vy;
	};
	std::vector<P> ps(1023);
	for (int i = 0; i < 1023; i++)
		ps[i] = { 0, 0, 40 * std::cos(i * 0.1f), 40 * std::sin(i * 0.1f) };
	const float dt = 1 / 60.0f;
	for (auto _ : state) {
		for (P &q : ps) {
			q.vy += 9.8f * dt;
			q.x += q.vx * dt;
			q.y += q.vy * dt;
		}
		benchmark::DoNotOptimize(ps.data());
	}
	state.counters["particles/s"] = benchmark::Counter(1023.0 * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PlainParticles_Step1023)->Unit(benchmark::kMicrosecond);

} // namespace
