// Grid maps on the raster visual server (over the recording renderer, which
// draws nothing) and the null 3D physics server, so the figures are the
// grid map's own cost plus the servers' bookkeeping.
//
// - set_cell_item for N cells (a 64-wide slab, row order) into a map outside
//   the world, with 0, 10 and 100 areas elsewhere on the grid (every placed
//   cell walks them). Reference: a std::map from the same packed 64-bit
//   keys to the same cell words, the least an ordered sparse grid does.
// - One deferred rebuild of N dirty cells at octant sizes 4, 8 and 16, of
//   an item with a box shape (third argument 0) or without one (1, so the
//   physics server's share is left out): the map is in the world, every
//   octant dirty, and the timed part is the message-queue flush that
//   rebuilds them. Counters: server calls per cell.
// - A load of N cells of an item without a shape: "data" written into a
//   new map, which then enters the world (where the octants are filled).
//   Second argument 1: the cells in key order, as a save writes them; 0: in
//   the order they were placed, which the load sorts first. Reference: the
//   same multimeshes built directly through the visual server (one
//   multimesh and instance per octant, one transform and colour per cell,
//   the bounds per multimesh).
// - The same load with the cells spread over 2, 4 or 8 item kinds of
//   different meshes (a level of floors, walls and props side by side), so
//   an octant holds a multimesh for each kind it has, beside the same
//   multimeshes built directly.
// - The "BesideDirect" rows time a load and the direct build of the same
//   multimeshes in every iteration, one after the other, so that both meet
//   the machine in one state; the separate rows run at other moments, and
//   each meets its own last iteration's memory warm.
// - The heap each side of a "BesideDirect" row meets: the C library keeps
//   the small blocks freed since its last merge on their own lists and
//   merges them all at the next request above its small-block sizes (or
//   the next free of a large block). Between the timed parts the bench
//   frees thousands of server objects (a map's, or a direct build's), and
//   whoever asks for a large block first pays for merging them. The
//   deletion of a map loaded out of key order frees its sorted copy of the
//   cells, a large block, and so merges its own frees before the direct
//   build starts; one loaded in key order leaves them to the direct build;
//   the direct build's frees are left to the next load. These rows merge
//   them after every untimed free, so that each timed part starts from a
//   merged heap; "load_unmerged_kb" and "direct_unmerged_kb" are what the
//   load and the direct build met unmerged on the small blocks' lists (0
//   here). The "Unmerged" rows are the same iterations without the merge,
//   as these rows ran before.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <malloc.h>
#include <limits>
#include <map>
#include <vector>

#include "core/core_string_names.h"
#include "core/globals.h"
#include "core/message_queue.h"
#include "core/object_type_db.h"
#include "modules/gridmap/grid_map.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"
#include "scene/resources/box_shape.h"
#include "scene/resources/world.h"
#include "scene/scene_string_names.h"
#include "servers/physics/physics_server_sw.h"
#include "servers/physics_2d/physics_2d_server_sw.h"
#include "servers/spatial_sound/spatial_sound_server_sw.h"
#include "servers/spatial_sound_2d/spatial_sound_2d_server_sw.h"
#include "servers/visual/visual_server_raster.h"
#include "tests/support/recording_rasterizer.h"

namespace {

template <class T>
void register_grid_bench_type() {
	if (!ObjectTypeDB::type_exists(T::get_type_static()))
		ObjectTypeDB::register_type<T>();
}

// Counts the calls that a rebuild makes of each server.
class GridBenchVisualServer : public VisualServerRaster {
public:
	int64_t calls = 0;
	void multimesh_instance_set_transform(RID p_multimesh, int p_index, const Transform &p_transform) override {
		calls++;
		VisualServerRaster::multimesh_instance_set_transform(p_multimesh, p_index, p_transform);
	}
	void multimesh_instance_set_color(RID p_multimesh, int p_index, const Color &p_color) override {
		calls++;
		VisualServerRaster::multimesh_instance_set_color(p_multimesh, p_index, p_color);
	}
	explicit GridBenchVisualServer(Rasterizer *p_rasterizer)
	    : VisualServerRaster(p_rasterizer) {}
};

class GridBenchPhysicsServer : public PhysicsServerSW {
public:
	int64_t calls = 0;
	void body_add_shape(RID p_body, RID p_shape, const Transform &p_transform) override {
		calls++;
		PhysicsServerSW::body_add_shape(p_body, p_shape, p_transform);
	}
};

struct GridBench {
	RecordingRasterizer rasterizer;
	GridBenchVisualServer *vs;
	GridBenchPhysicsServer *ps;
	Physics2DServerSW *ps2;
	SpatialSoundServerSW *ss;
	SpatialSound2DServerSW *ss2;
	SceneTree *tree;
	Ref<MeshLibrary> lib;
	GridBench() {
		if (!CoreStringNames::singleton) {
			ObjectTypeDB::init();
			RID_OwnerBase::init_rid();
			CoreStringNames::create();
			ObjectTypeDB::register_type<Object>();
			ObjectTypeDB::register_type<Reference>();
			ObjectTypeDB::register_type<Resource>();
			register_variant_methods();
		}
		if (!Globals::get_singleton())
			memnew(Globals);
		if (!MessageQueue::get_singleton())
			memnew(MessageQueue);
		if (!SceneStringNames::get_singleton())
			SceneStringNames::create();
		Node::init_node_hrcr();
		// No call lists: they would grow through every run and weigh on
		// both sides of each comparison.
		rasterizer.recording = false;
		vs = memnew(GridBenchVisualServer(&rasterizer));
		vs->init();
		ps = memnew(GridBenchPhysicsServer);
		ps2 = memnew(Physics2DServerSW);
		ss = memnew(SpatialSoundServerSW);
		ss2 = memnew(SpatialSound2DServerSW);
		register_grid_bench_type<Node>();
		register_grid_bench_type<Viewport>();
		register_grid_bench_type<SceneTree>();
		register_grid_bench_type<::World>();
		register_grid_bench_type<Spatial>();
		register_grid_bench_type<Mesh>();
		register_grid_bench_type<MultiMesh>();
		register_grid_bench_type<MeshLibrary>();
		register_grid_bench_type<GridMap>();
		tree = memnew(SceneTree);
		tree->init();

		DVector<Vector3> v;
		for (const Vector3 &p : { Vector3(-1, 0, -1), Vector3(1, 0, -1), Vector3(1, 0, 1) })
			v.push_back(p);
		Array arr;
		arr.resize(Mesh::ARRAY_MAX);
		arr[Mesh::ARRAY_VERTEX] = v;
		Ref<Mesh> mesh = memnew(Mesh);
		mesh->add_surface(Mesh::PRIMITIVE_TRIANGLES, arr);
		lib = Ref<MeshLibrary>(memnew(MeshLibrary));
		lib->create_item(0);
		lib->set_item_mesh(0, mesh);
		lib->set_item_shape(0, Ref<BoxShape>(memnew(BoxShape)));
		// Item 1: the same mesh without a shape, for the load beside the
		// multimeshes made directly (which have no bodies).
		lib->create_item(1);
		lib->set_item_mesh(1, mesh);
		// Items 2 to 8: the kinds of the mixed load, each a mesh of its own
		// size, without a shape.
		for (int item = 2; item <= 8; item++) {
			DVector<Vector3> kv;
			for (const Vector3 &p : { Vector3(-1, 0, -1), Vector3(1, 0, -1), Vector3(1, 0, 1) })
				kv.push_back(p * (0.5f + 0.125f * item));
			Array karr;
			karr.resize(Mesh::ARRAY_MAX);
			karr[Mesh::ARRAY_VERTEX] = kv;
			Ref<Mesh> kind = memnew(Mesh);
			kind->add_surface(Mesh::PRIMITIVE_TRIANGLES, karr);
			lib->create_item(item);
			lib->set_item_mesh(item, kind);
		}
	}
};

GridBench &bench() {
	static GridBench *b = new GridBench;
	return *b;
}

// Cell i of a slab 64 wide (x) and 64 deep (z), filled row by row along x,
// then along z, then layer by layer up y. Not key order (z leads it).
void cell_of(int p_i, int &r_x, int &r_y, int &r_z) {
	r_x = p_i % 64;
	r_z = (p_i / 64) % 64;
	r_y = p_i / 4096;
}

void add_areas(GridMap *p_map, int p_count) {
	// Boxes beside the slab (x from 1000), so every cell walks all of them.
	for (int a = 0; a < p_count; a++)
		p_map->create_area(a + 1, AABB(Vector3(1000 + a * 4, 0, 0), Vector3(2, 2, 2)));
}

void BM_GridMap_SetCellItem(benchmark::State &state) {
	GridBench &b = bench();
	const int n = int(state.range(0));
	for (auto _ : state) {
		state.PauseTiming();
		GridMap *map = memnew(GridMap);
		map->set_theme(b.lib);
		add_areas(map, int(state.range(1)));
		state.ResumeTiming();
		for (int i = 0; i < n; i++) {
			int x, y, z;
			cell_of(i, x, y, z);
			map->set_cell_item(x, y, z, 0);
		}
		state.PauseTiming();
		memdelete(map);
		state.ResumeTiming();
	}
	state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_GridMap_SetCellItem)->ArgsProduct({ { 10000, 100000 }, { 0, 10, 100 } })->Unit(benchmark::kMillisecond);

void BM_StdMap_SetCellItem(benchmark::State &state) {
	const int n = int(state.range(0));
	for (auto _ : state) {
		std::map<uint64_t, uint32_t> cells;
		for (int i = 0; i < n; i++) {
			int x, y, z;
			cell_of(i, x, y, z);
			cells[GridMap::IndexKey::make(x, y, z).key] = GridMap::Cell::make(0, 0).cell;
		}
		benchmark::DoNotOptimize(cells.size());
	}
	state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_StdMap_SetCellItem)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_GridMap_DeferredRebuild(benchmark::State &state) {
	GridBench &b = bench();
	const int n = int(state.range(0));
	int64_t calls = 0;
	for (auto _ : state) {
		state.PauseTiming();
		GridMap *map = memnew(GridMap);
		map->set_theme(b.lib);
		map->set_octant_size(int(state.range(1)));
		b.tree->get_root()->add_child(map);
		const int item = int(state.range(2));
		for (int i = 0; i < n; i++) {
			int x, y, z;
			cell_of(i, x, y, z);
			map->set_cell_item(x, y, z, item);
		}
		b.vs->calls = 0;
		b.ps->calls = 0;
		state.ResumeTiming();
		MessageQueue::get_singleton()->flush();
		state.PauseTiming();
		calls = b.vs->calls + b.ps->calls;
		b.tree->get_root()->remove_child(map);
		memdelete(map);
		state.ResumeTiming();
	}
	state.SetItemsProcessed(state.iterations() * n);
	state.counters["calls_per_cell"] = double(calls) / n;
}
BENCHMARK(BM_GridMap_DeferredRebuild)->ArgsProduct({ { 10000, 100000 }, { 4, 8, 16 }, { 0, 1 } })->Unit(benchmark::kMillisecond);

// The item of the cell at p_key among p_kinds kinds: item 1 for one kind,
// else one of items 1 to p_kinds drawn from the key.
int kind_of(uint64_t p_key, int p_kinds) {
	if (p_kinds <= 1)
		return 1;
	return 1 + int(((p_key * 0x9E3779B97F4A7C15ull) >> 40) % uint64_t(p_kinds));
}

// The stored "data" of cells of one item at the given keys, in that order.
Dictionary cells_data(const std::vector<uint64_t> &p_keys, int p_item, int p_kinds = 0) {
	const int count = int(p_keys.size());
	DVector<int> cells;
	cells.resize(count * 3);
	DVector<int>::Write w = cells.write();
	for (int i = 0; i < count; i++) {
		w[i * 3] = int32_t(uint32_t(p_keys[i]));
		w[i * 3 + 1] = int32_t(uint32_t(p_keys[i] >> 32));
		w[i * 3 + 2] = p_kinds ? kind_of(p_keys[i], p_kinds) : p_item;
	}
	w = DVector<int>::Write();
	Dictionary d;
	d["cells"] = cells;
	return d;
}

Dictionary load_data(int p_count, bool p_key_order, int p_kinds = 1) {
	std::vector<uint64_t> keys;
	for (int i = 0; i < p_count; i++) {
		int x, y, z;
		cell_of(i, x, y, z);
		keys.push_back(GridMap::IndexKey::make(x, y, z).key);
	}
	if (p_key_order) {
		std::sort(keys.begin(), keys.end());
	}
	return cells_data(keys, 1, p_kinds);
}

// Times loads of p_data into a new grid map entering the tree, one an
// iteration (the map's removal and deletion untimed). With r_data_s, the
// seconds spent reading the stored data are added to it.
void load_each_iteration(benchmark::State &state, GridBench &b, const Dictionary &p_data, double *r_data_s = nullptr) {
	for (auto _ : state) {
		const auto t0 = std::chrono::steady_clock::now();
		GridMap *map = memnew(GridMap);
		map->set_theme(b.lib);
		map->set("data", p_data);
		if (r_data_s)
			*r_data_s += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
		b.tree->get_root()->add_child(map);
		state.PauseTiming();
		b.tree->get_root()->remove_child(map);
		memdelete(map);
		state.ResumeTiming();
	}
}

void BM_GridMap_Load(benchmark::State &state) {
	GridBench &b = bench();
	const int n = int(state.range(0));
	load_each_iteration(state, b, load_data(n, state.range(1) != 0));
	state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_GridMap_Load)->ArgsProduct({ { 10000, 100000 }, { 1, 0 } })->Unit(benchmark::kMillisecond);

// The same octants of 4 cells a side as multimeshes made directly. The
// cells come grouped by octant and item, each group in key order (checked
// once against a grid map's load of the same cells); each cell's transform
// and each multimesh's bounds are worked out from the keys in the build, as
// the load works them out from the stored keys, and every server call goes
// through the VisualServer interface, as any caller's does. build_made() is
// the same build from transforms and bounds made beforehand.
struct DirectMultimeshes {
	struct Kind {
		RID mesh;
		AABB box;
	};
	std::map<int, Kind> kinds; // by item
	RID scenario;
	// Each octant's cells of each item in key order, as the grid map's
	// instances are: by octant key, then item.
	std::map<std::pair<uint64_t, int>, std::vector<uint64_t>> groups;
	std::vector<Kind> group_kinds;                  // each group's, in the groups' order
	std::vector<std::vector<Transform>> transforms; // for build_made
	std::vector<AABB> bounds;                        // each multimesh's, as the grid map sets them
	std::vector<RID> made;

	// Empty when the grid map's load of the same cells makes other
	// multimeshes.
	const char *error = nullptr;

	static Transform cell_transform(uint64_t p_key) {
		GridMap::IndexKey k;
		k.key = p_key;
		return Transform(Matrix3(), Vector3(k.x() * 2 + 1, k.y() * 2 + 1, k.z() * 2 + 1));
	}

	DirectMultimeshes(GridBench &b, int p_count, int p_kinds = 1) {
		scenario = b.tree->get_root()->get_world()->get_scenario();
		std::vector<uint64_t> keys;
		for (int i = 0; i < p_count; i++) {
			int x, y, z;
			cell_of(i, x, y, z);
			keys.push_back(GridMap::IndexKey::make(x, y, z).key);
		}
		std::sort(keys.begin(), keys.end());
		for (const uint64_t key : keys) {
			GridMap::IndexKey k;
			k.key = key;
			const int item = kind_of(key, p_kinds);
			if (!kinds.count(item))
				kinds[item] = Kind{ b.lib->get_item_mesh(item)->get_rid(), b.lib->get_item_mesh(item)->get_aabb() };
			groups[{ GridMap::IndexKey::make(k.x() / 4, k.y() / 4, k.z() / 4).key, item }].push_back(key);
		}
		for (const auto &g : groups) {
			group_kinds.push_back(kinds[g.first.second]);
			const AABB &mesh_box = group_kinds.back().box;
			std::vector<Transform> t;
			for (const uint64_t key : g.second)
				t.push_back(cell_transform(key));
			AABB box = t[0].xform(mesh_box);
			for (const Transform &c : t)
				box.merge_with(c.xform(mesh_box));
			bounds.push_back(box);
			transforms.push_back(std::move(t));
		}
		// The grid map's load of the same cells makes these multimeshes,
		// and both builds give them the same transforms and bounds.
		GridMap *map = memnew(GridMap);
		map->set_theme(b.lib);
		map->set("data", load_data(p_count, true, p_kinds));
		b.tree->get_root()->add_child(map);
		build();
		std::map<std::pair<uint64_t, int>, std::pair<RID, RID>> direct; // group: multimesh from build, from build_made
		{
			size_t k = 0;
			for (const auto &g : groups) {
				direct[g.first].first = made[k * 2 + 1];
				k++;
			}
		}
		const std::vector<RID> first = made;
		made.clear();
		build_made();
		{
			size_t k = 0;
			for (const auto &g : groups) {
				direct[g.first].second = made[k * 2 + 1];
				k++;
			}
		}
		made.insert(made.end(), first.begin(), first.end());
		int multimeshes = 0, instances = 0;
		for (const GridMap::OctantMap::Element *O = map->get_octant_map().front(); O; O = O->next())
			for (const GridMap::Octant::ItemMap::Element *I = O->get().items.front(); I; I = I->next()) {
				multimeshes++;
				const RID mm = I->get().multimesh;
				const int count = b.vs->multimesh_get_instance_count(mm);
				instances += count;
				const auto D = direct.find({ O->key().key, I->key() });
				bool same = D != direct.end();
				for (const RID other : { same ? D->second.first : RID(), same ? D->second.second : RID() }) {
					same = same && b.vs->multimesh_get_instance_count(other) == count && b.vs->multimesh_get_aabb(other, AABB()) == b.vs->multimesh_get_aabb(mm, AABB());
					for (int c = 0; same && c < count; c++)
						same = b.vs->multimesh_instance_get_transform(other, c) == b.vs->multimesh_instance_get_transform(mm, c) && b.vs->multimesh_instance_get_color(other, c) == b.vs->multimesh_instance_get_color(mm, c);
				}
				if (!same)
					error = "the direct multimeshes differ from the grid map's";
			}
		free(b.vs);
		b.tree->get_root()->remove_child(map);
		memdelete(map);
		if (multimeshes != int(groups.size()) || instances != p_count)
			error = "the direct build makes other multimeshes than the grid map";
	}

	// Out of line and through the interface: the bench's own server type
	// must not let the compiler turn the calls into direct ones here, which
	// the grid map's calls cannot be.
	__attribute__((noinline)) void build() {
		VisualServer *vs = VisualServer::get_singleton();
		const float inf = std::numeric_limits<float>::infinity();
		std::vector<Transform> xforms;
		size_t k = 0;
		for (const auto &g : groups) {
			const Kind &kind = group_kinds[k++];
			const int count = int(g.second.size());
			const RID mm = vs->multimesh_create();
			vs->multimesh_set_mesh(mm, kind.mesh);
			vs->multimesh_set_instance_count(mm, count);
			Vector3 from(inf, inf, inf), to(-inf, -inf, -inf);
			for (int i = 0; i < count; i++) {
				const Transform t = cell_transform(g.second[i]);
				from = Vector3(MIN(from.x, t.origin.x), MIN(from.y, t.origin.y), MIN(from.z, t.origin.z));
				to = Vector3(MAX(to.x, t.origin.x), MAX(to.y, t.origin.y), MAX(to.z, t.origin.z));
				vs->multimesh_instance_set_transform(mm, i, t);
				vs->multimesh_instance_set_color(mm, i, Color(1, 1, 1, 1));
			}
			// Every cell's box is the mesh's moved by the cell's origin.
			from += kind.box.pos;
			to += kind.box.pos + kind.box.size;
			vs->multimesh_set_aabb(mm, AABB(from, to - from));
			const RID inst = vs->instance_create();
			vs->instance_set_base(inst, mm);
			vs->instance_set_scenario(inst, scenario);
			made.push_back(inst);
			made.push_back(mm);
		}
	}
	__attribute__((noinline)) void build_made() {
		VisualServer *vs = VisualServer::get_singleton();
		for (size_t k = 0; k < groups.size(); k++) {
			const std::vector<Transform> &t = transforms[k];
			const RID mm = vs->multimesh_create();
			vs->multimesh_set_mesh(mm, group_kinds[k].mesh);
			vs->multimesh_set_instance_count(mm, int(t.size()));
			for (int i = 0; i < int(t.size()); i++) {
				vs->multimesh_instance_set_transform(mm, i, t[i]);
				vs->multimesh_instance_set_color(mm, i, Color(1, 1, 1, 1));
			}
			vs->multimesh_set_aabb(mm, bounds[k]);
			const RID inst = vs->instance_create();
			vs->instance_set_base(inst, mm);
			vs->instance_set_scenario(inst, scenario);
			made.push_back(inst);
			made.push_back(mm);
		}
	}
	void free(VisualServer *vs) {
		for (const RID &r : made)
			vs->free(r);
		made.clear();
	}
};

// Times the direct build of p_direct's multimeshes, freeing them between
// iterations outside the clock.
void build_each_iteration(benchmark::State &state, GridBench &b, DirectMultimeshes &p_direct) {
	if (p_direct.error)
		state.SkipWithError(p_direct.error);
	for (auto _ : state) {
		p_direct.build();
		state.PauseTiming();
		p_direct.free(b.vs);
		state.ResumeTiming();
	}
}

void BM_VisualServer_Multimeshes(benchmark::State &state) {
	GridBench &b = bench();
	DirectMultimeshes direct(b, int(state.range(0)));
	build_each_iteration(state, b, direct);
	state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_VisualServer_Multimeshes)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// Loads of N cells of K kinds (third argument 1: in key order, 0: in the
// order placed), beside the direct build of the same multimeshes. Counter
// "data_ms": the stored data read, before the world entry.
void BM_GridMap_LoadKinds(benchmark::State &state) {
	GridBench &b = bench();
	const int n = int(state.range(0));
	const Dictionary d = load_data(n, state.range(2) != 0, int(state.range(1)));
	double data_s = 0;
	load_each_iteration(state, b, d, &data_s);
	state.SetItemsProcessed(state.iterations() * n);
	state.counters["data_ms"] = benchmark::Counter(data_s * 1e3 / double(state.iterations()));
}
BENCHMARK(BM_GridMap_LoadKinds)->ArgsProduct({ { 10000, 100000 }, { 2, 4, 8 }, { 1, 0 } })->Unit(benchmark::kMillisecond);

void BM_VisualServer_MultimeshesKinds(benchmark::State &state) {
	GridBench &b = bench();
	DirectMultimeshes direct(b, int(state.range(0)), int(state.range(1)));
	build_each_iteration(state, b, direct);
	state.counters["multimeshes"] = double(direct.groups.size());
	state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_VisualServer_MultimeshesKinds)->ArgsProduct({ { 10000, 100000 }, { 2, 4, 8 } })->Unit(benchmark::kMillisecond);

// The bytes of freed small blocks the C library has not merged yet.
double unmerged_bytes() {
	return double(mallinfo2().fsmblks);
}

// Merges the small blocks freed since the C library's last merge, as its
// next large request would: a block of a few pages, asked for and given
// back.
void merge_freed_blocks() {
	void *block = malloc(16 << 10);
	benchmark::DoNotOptimize(block);
	free(block);
}

// Times loads of p_data as load_each_iteration does, each followed in the
// same iteration by the direct build of the same multimeshes, so that both
// meet the core, its caches and the machine's other work in the same state:
// the time is the load's ("data_ms" of it the stored data read before the
// world entry), "direct_ms" the direct build's and "ratio" the one over the
// other, summed over the iterations. "made_ms" is the direct build from
// transforms and bounds made beforehand, "made_ratio" the load over it.
// p_merge: the freed blocks merged after each untimed free (see the top of
// the file); "load_unmerged_kb" and "direct_unmerged_kb" the unmerged bytes
// the load and the direct build met in one iteration.
void load_beside_direct(benchmark::State &state, GridBench &b, const Dictionary &p_data, DirectMultimeshes &p_direct, bool p_merge = true) {
	if (p_direct.error)
		state.SkipWithError(p_direct.error);
	double load_s = 0, data_s = 0, direct_s = 0, made_s = 0;
	// Read in the first two iterations only, the second's kept (the first's
	// when there is one): the count walks every free block, which before
	// every iteration would stir the caches both sides meet.
	double load_unmerged = 0, direct_unmerged = 0;
	int iteration = 0;
	const auto freed = [p_merge]() {
		if (p_merge) {
			merge_freed_blocks();
		}
	};
	freed();
	for (auto _ : state) {
		const bool count_unmerged = iteration++ < 2;
		if (count_unmerged) {
			load_unmerged = unmerged_bytes();
		}
		const auto t0 = std::chrono::steady_clock::now();
		GridMap *map = memnew(GridMap);
		map->set_theme(b.lib);
		map->set("data", p_data);
		const auto t_data = std::chrono::steady_clock::now();
		b.tree->get_root()->add_child(map);
		const auto t1 = std::chrono::steady_clock::now();
		b.tree->get_root()->remove_child(map);
		memdelete(map);
		freed();
		if (count_unmerged) {
			direct_unmerged = unmerged_bytes();
		}
		const auto t2 = std::chrono::steady_clock::now();
		p_direct.build();
		const auto t3 = std::chrono::steady_clock::now();
		p_direct.free(b.vs);
		freed();
		const auto t4 = std::chrono::steady_clock::now();
		p_direct.build_made();
		const auto t5 = std::chrono::steady_clock::now();
		p_direct.free(b.vs);
		freed();
		const double l = std::chrono::duration<double>(t1 - t0).count();
		load_s += l;
		data_s += std::chrono::duration<double>(t_data - t0).count();
		direct_s += std::chrono::duration<double>(t3 - t2).count();
		made_s += std::chrono::duration<double>(t5 - t4).count();
		state.SetIterationTime(l);
	}
	const double iterations = double(state.iterations());
	state.counters["data_ms"] = benchmark::Counter(data_s * 1e3 / iterations);
	state.counters["direct_ms"] = benchmark::Counter(direct_s * 1e3 / iterations);
	state.counters["ratio"] = direct_s > 0 ? load_s / direct_s : 0;
	state.counters["made_ms"] = benchmark::Counter(made_s * 1e3 / iterations);
	state.counters["made_ratio"] = made_s > 0 ? load_s / made_s : 0;
	state.counters["load_unmerged_kb"] = load_unmerged / 1024;
	state.counters["direct_unmerged_kb"] = direct_unmerged / 1024;
}

// A load of N cells in key order (as BM_GridMap_Load/N/1) beside the direct
// build of the same multimeshes (as BM_VisualServer_Multimeshes/N).
void BM_GridMap_LoadBesideDirect(benchmark::State &state) {
	GridBench &b = bench();
	const int n = int(state.range(0));
	const Dictionary d = load_data(n, true);
	DirectMultimeshes direct(b, n);
	load_beside_direct(state, b, d, direct);
	state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_GridMap_LoadBesideDirect)->Arg(10000)->Arg(100000)->Arg(200000)->UseManualTime()->Unit(benchmark::kMillisecond);

// A load of N cells of K kinds (third argument 1: in key order, 0: in the
// order placed, as BM_GridMap_LoadKinds) beside the direct build of the same
// multimeshes (as BM_VisualServer_MultimeshesKinds/N/K). The two rows run
// apart, at other moments of a busy machine; here each iteration times both.
void BM_GridMap_LoadKindsBesideDirect(benchmark::State &state) {
	GridBench &b = bench();
	const int n = int(state.range(0));
	const Dictionary d = load_data(n, state.range(2) != 0, int(state.range(1)));
	DirectMultimeshes direct(b, n, int(state.range(1)));
	load_beside_direct(state, b, d, direct);
	state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_GridMap_LoadKindsBesideDirect)->ArgsProduct({ { 10000, 100000 }, { 2, 4, 8 }, { 1, 0 } })->UseManualTime()->Unit(benchmark::kMillisecond);

// The same without merging the freed blocks between the timed parts.
void BM_GridMap_LoadKindsBesideDirectUnmerged(benchmark::State &state) {
	GridBench &b = bench();
	const int n = int(state.range(0));
	const Dictionary d = load_data(n, state.range(2) != 0, int(state.range(1)));
	DirectMultimeshes direct(b, n, int(state.range(1)));
	load_beside_direct(state, b, d, direct, false);
	state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_GridMap_LoadKindsBesideDirectUnmerged)->ArgsProduct({ { 10000, 100000 }, { 2, 4, 8 }, { 1, 0 } })->UseManualTime()->Unit(benchmark::kMillisecond);

// The memory a scattered map holds: N cells of the shaped item (second
// argument 0) or of the item without a shape (1), each in an octant of its
// own (8 cells apart on every axis, octant size 4), loaded from "data" into
// a map in the world. Counter: the heap bytes in use
// (mallinfo2, everything the engine, its servers and the library hold)
// after the load beyond those before it, per cell, plus the slots the map
// holds in the grid map's own pools. The reference is the same cells in the
// grid map's own cell map alone, a map outside the world whose octants hold
// nothing in the servers.
//
// Pools and tables that keep their blocks and capacity once grown would
// count in full on a row's first iteration and not at all on the next ones
// (a row of one iteration after a smaller row counted most of them, one of
// many none): a map of the same size is loaded and freed first, so every
// iteration of every row meets them grown, and the pools' slots are counted
// by what the map holds of them.
Dictionary scattered_data(int p_count, int p_item) {
	std::vector<uint64_t> keys;
	for (int i = 0; i < p_count; i++)
		keys.push_back(GridMap::IndexKey::make((i % 64) * 8, ((i / 64) % 64) * 8, (i / 4096) * 8).key);
	std::sort(keys.begin(), keys.end());
	return cells_data(keys, p_item);
}

void scattered_memory(benchmark::State &state, bool p_in_world) {
	GridBench &b = bench();
	const int n = int(state.range(0));
	const Dictionary d = scattered_data(n, int(state.range(1)));
	const auto load = [&]() {
		GridMap *map = memnew(GridMap);
		map->set_theme(b.lib);
		map->set("data", d);
		if (p_in_world)
			b.tree->get_root()->add_child(map);
		MessageQueue::get_singleton()->flush();
		return map;
	};
	const auto unload = [&](GridMap *p_map) {
		if (p_in_world)
			b.tree->get_root()->remove_child(p_map);
		memdelete(p_map);
	};
	const auto pool_bytes = []() {
		return double(GridMapCellAllocator::get_live_slots()) * GridMapCellPolicy::SLOT_SIZE + double(GridMapRecordAllocator::get_live_slots()) * GridMapRecordPolicy::SLOT_SIZE;
	};
	unload(load());
	double per_cell = 0;
	for (auto _ : state) {
		const size_t before = mallinfo2().uordblks;
		const double pool_before = pool_bytes();
		GridMap *map = load();
		state.PauseTiming();
		if (map->get_octant_map().size() != n)
			state.SkipWithError("the cells do not lie in an octant each");
		per_cell = (double(mallinfo2().uordblks) - double(before) + pool_bytes() - pool_before) / n;
		unload(map);
		state.ResumeTiming();
	}
	state.SetItemsProcessed(state.iterations() * n);
	state.counters["bytes_per_cell"] = per_cell;
}

void BM_GridMap_ScatteredCellsMemory(benchmark::State &state) {
	scattered_memory(state, true);
}
BENCHMARK(BM_GridMap_ScatteredCellsMemory)->ArgsProduct({ { 1000, 10000, 100000 }, { 0, 1 } })->Unit(benchmark::kMillisecond);

// The physics server's share of the shaped rows: N static bodies of one box
// shape each, placed as the scattered octants are, in the world's space.
// Counter: heap bytes per body.
void BM_PhysicsServer_ScatteredStaticBodiesMemory(benchmark::State &state) {
	GridBench &b = bench();
	const int n = int(state.range(0));
	const RID shape = b.lib->get_item_shape(0)->get_rid();
	const RID space = b.tree->get_root()->get_world()->get_space();
	double per_body = 0;
	std::vector<RID> bodies(n);
	for (auto _ : state) {
		const size_t before = mallinfo2().uordblks;
		for (int i = 0; i < n; i++) {
			bodies[i] = b.ps->body_create(PhysicsServer::BODY_MODE_STATIC, false);
			b.ps->body_set_state(bodies[i], PhysicsServer::BODY_STATE_TRANSFORM, Transform());
			b.ps->body_set_space(bodies[i], space);
			b.ps->body_add_shape(bodies[i], shape, Transform(Matrix3(), Vector3((i % 64) * 16 + 1, ((i / 64) % 64) * 16 + 1, (i / 4096) * 16 + 1)));
		}
		state.PauseTiming();
		per_body = double(mallinfo2().uordblks - before) / n;
		for (const RID &r : bodies)
			b.ps->free(r);
		state.ResumeTiming();
	}
	state.SetItemsProcessed(state.iterations() * n);
	state.counters["bytes_per_body"] = per_body;
}
BENCHMARK(BM_PhysicsServer_ScatteredStaticBodiesMemory)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_GridMapOutsideTheWorld_ScatteredCellsMemory(benchmark::State &state) {
	scattered_memory(state, false);
}
BENCHMARK(BM_GridMapOutsideTheWorld_ScatteredCellsMemory)->ArgsProduct({ { 1000, 10000, 100000 }, { 0, 1 } })->Unit(benchmark::kMillisecond);

} // namespace
