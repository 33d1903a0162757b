// Scenario octree: 10,000 boxes spread over a 1000-unit world, culled with
// the six planes of a perspective camera (far plane at 200 and at 50 units),
// beside two references: the brute force that tests every box (a linear scan
// with the same AABB test) and Bullet's dynamic AABB tree (`btDbvt`, culled
// with `collideKDOP`, the frustum cull of its broadphase). Moving every
// element a little each frame runs beside rewriting the boxes of the linear
// array and beside `btDbvt::update` with a margin, as its broadphase moves
// proxies; creating 10k elements beside 10k `btDbvt::insert`. Every cull is
// checked once to find the same set of boxes as the brute force.

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include <BulletCollision/BroadphaseCollision/btDbvt.h>

#include "core/error_macros.h"
#include "core/math/camera_matrix.h"
#include "core/math/octree.h"

namespace bench_octree {

constexpr int BOX_COUNT = 10000;

struct Obj {
	int index;
};

struct World {
	std::vector<AABB> boxes;
	std::vector<Obj> objs;
	Vector<Plane> planes;      // far plane at 200: about 5% of the boxes in view
	Vector<Plane> near_planes; // far plane at 50: a handful in view

	World() {
		std::mt19937 rng(42);
		std::uniform_real_distribution<float> pos(-500, 500);
		std::uniform_real_distribution<float> size(0.5, 4);
		boxes.resize(BOX_COUNT);
		objs.resize(BOX_COUNT);
		for (int i = 0; i < BOX_COUNT; i++) {
			boxes[i] = AABB(Vector3(pos(rng), pos(rng) * 0.1f, pos(rng)), Vector3(size(rng), size(rng), size(rng)));
			objs[i].index = i;
		}
		CameraMatrix cm;
		cm.set_perspective(70, 16.0 / 9.0, 0.1, 200);
		Transform cam;
		cam.origin = Vector3(10, 5, 30);
		planes = cm.get_projection_planes(cam);
		CameraMatrix near_cm;
		near_cm.set_perspective(70, 16.0 / 9.0, 0.1, 50);
		near_planes = near_cm.get_projection_planes(cam);
	}
	const Vector<Plane> &frustum(int p_far) const { return p_far == 50 ? near_planes : planes; }
};

World &world() {
	static World w;
	return w;
}

void fill(Octree<Obj, true> &p_tree, std::vector<OctreeElementID> &r_ids) {
	World &w = world();
	r_ids.resize(BOX_COUNT);
	for (int i = 0; i < BOX_COUNT; i++)
		r_ids[i] = p_tree.create(&w.objs[i], w.boxes[i], 0, false, 2, 0);
}

int brute_cull(const std::vector<AABB> &p_boxes, const Vector<Plane> &p_planes, Obj **r_result, std::vector<Obj> &p_objs) {
	int n = 0;
	for (int i = 0; i < BOX_COUNT; i++) {
		if (p_boxes[i].intersects_convex_shape(&p_planes[0], p_planes.size()))
			r_result[n++] = &p_objs[i];
	}
	return n;
}

// The octree tests cubes first and the tree walks its own order; the answers
// must be the same set as the linear scan's.
bool same_as_brute_force(const Vector<Plane> &p_planes, Obj *const *p_result, int p_count) {
	World &w = world();
	std::vector<Obj *> brute(BOX_COUNT);
	int m = brute_cull(w.boxes, p_planes, brute.data(), w.objs);
	std::vector<bool> seen(BOX_COUNT);
	for (int i = 0; i < p_count; i++)
		seen[p_result[i]->index] = true;
	bool same = p_count == m;
	for (int i = 0; i < m && same; i++)
		same = seen[brute[i]->index];
	return same;
}

void BM_Octree_FrustumCull(benchmark::State &state) {
	World &w = world();
	Octree<Obj, true> tree;
	std::vector<OctreeElementID> ids;
	fill(tree, ids);
	std::vector<Obj *> result(BOX_COUNT);
	const Vector<Plane> &planes = w.frustum(state.range(0));
	int n = tree.cull_convex(planes, result.data(), BOX_COUNT);
	if (!same_as_brute_force(planes, result.data(), n)) {
		state.SkipWithError("octree and brute-force culls differ");
		return;
	}
	for (auto _ : state) {
		int count = tree.cull_convex(planes, result.data(), BOX_COUNT);
		benchmark::DoNotOptimize(count);
	}
	state.counters["visible"] = n;
}
BENCHMARK(BM_Octree_FrustumCull)->Arg(200)->Arg(50);

void BM_BruteForce_FrustumCull(benchmark::State &state) {
	World &w = world();
	std::vector<Obj *> result(BOX_COUNT);
	const Vector<Plane> &planes = w.frustum(state.range(0));
	for (auto _ : state) {
		int count = brute_cull(w.boxes, planes, result.data(), w.objs);
		benchmark::DoNotOptimize(count);
	}
}
BENCHMARK(BM_BruteForce_FrustumCull)->Arg(200)->Arg(50);

void BM_Octree_MoveAll(benchmark::State &state) {
	World &w = world();
	Octree<Obj, true> tree;
	std::vector<OctreeElementID> ids;
	fill(tree, ids);
	float step = 0.05;
	for (auto _ : state) {
		for (int i = 0; i < BOX_COUNT; i++) {
			AABB b = w.boxes[i];
			b.pos.x += step;
			tree.move(ids[i], b);
		}
		step = -step;
	}
	state.SetItemsProcessed(state.iterations() * BOX_COUNT);
}
BENCHMARK(BM_Octree_MoveAll);

void BM_BruteForce_MoveAll(benchmark::State &state) {
	World &w = world();
	std::vector<AABB> boxes = w.boxes;
	float step = 0.05;
	for (auto _ : state) {
		for (int i = 0; i < BOX_COUNT; i++)
			boxes[i].pos.x = w.boxes[i].pos.x + step;
		benchmark::DoNotOptimize(boxes.data());
		step = -step;
	}
	state.SetItemsProcessed(state.iterations() * BOX_COUNT);
}
BENCHMARK(BM_BruteForce_MoveAll);

void BM_Octree_Create(benchmark::State &state) {
	for (auto _ : state) {
		Octree<Obj, true> tree;
		std::vector<OctreeElementID> ids;
		fill(tree, ids);
		benchmark::DoNotOptimize(ids.data());
	}
	state.SetItemsProcessed(state.iterations() * BOX_COUNT);
}
BENCHMARK(BM_Octree_Create);

// Bullet's tree keeps the inside of a plane where n.x + o >= 0; the engine's
// planes point outward (outside where normal.x - d > 0), so each plane is
// handed over negated: the same boxes land on the same side.
struct DbvtFrustum {
	btVector3 normals[6];
	btScalar offsets[6];
	int count = 0;

	explicit DbvtFrustum(const Vector<Plane> &p_planes) {
		count = p_planes.size();
		for (int i = 0; i < count; i++) {
			const Plane &p = p_planes[i];
			normals[i] = btVector3(-p.normal.x, -p.normal.y, -p.normal.z);
			offsets[i] = p.d;
		}
	}
};

struct DbvtCollector : btDbvt::ICollide {
	Obj **result = nullptr;
	int count = 0;
	void Process(const btDbvtNode *p_leaf) override { result[count++] = static_cast<Obj *>(p_leaf->data); }
};

btDbvtVolume dbvt_volume(const AABB &p_box) {
	const Vector3 end = p_box.pos + p_box.size;
	return btDbvtVolume::FromMM(btVector3(p_box.pos.x, p_box.pos.y, p_box.pos.z), btVector3(end.x, end.y, end.z));
}

void fill(btDbvt &p_tree, std::vector<btDbvtNode *> &r_leaves) {
	World &w = world();
	r_leaves.resize(BOX_COUNT);
	for (int i = 0; i < BOX_COUNT; i++)
		r_leaves[i] = p_tree.insert(dbvt_volume(w.boxes[i]), &w.objs[i]);
}

void BM_Dbvt_FrustumCull(benchmark::State &state) {
	World &w = world();
	btDbvt tree;
	std::vector<btDbvtNode *> leaves;
	fill(tree, leaves);
	std::vector<Obj *> result(BOX_COUNT);
	const DbvtFrustum frustum(w.frustum(state.range(0)));
	DbvtCollector collector;
	collector.result = result.data();
	btDbvt::collideKDOP(tree.m_root, frustum.normals, frustum.offsets, frustum.count, collector);
	if (!same_as_brute_force(w.frustum(state.range(0)), result.data(), collector.count)) {
		state.SkipWithError("btDbvt and brute-force culls differ");
		return;
	}
	const int visible = collector.count;
	for (auto _ : state) {
		collector.count = 0;
		btDbvt::collideKDOP(tree.m_root, frustum.normals, frustum.offsets, frustum.count, collector);
		benchmark::DoNotOptimize(collector.count);
	}
	state.counters["visible"] = visible;
}
BENCHMARK(BM_Dbvt_FrustumCull)->Arg(200)->Arg(50);

void BM_Dbvt_MoveAll(benchmark::State &state) {
	World &w = world();
	btDbvt tree;
	std::vector<btDbvtNode *> leaves;
	fill(tree, leaves);
	// A leaf is re-inserted only when its box leaves the volume fattened by
	// the margin (argument, in hundredths of a unit). 5 is the broadphase's
	// default: the boxes swing 0.1 units, so every move re-inserts. 10 covers
	// the swing, as the octree's container cubes do: no move touches the tree.
	const btScalar margin = state.range(0) / 100.0f;
	float step = 0.05;
	for (auto _ : state) {
		for (int i = 0; i < BOX_COUNT; i++) {
			AABB b = w.boxes[i];
			b.pos.x += step;
			btDbvtVolume v = dbvt_volume(b);
			tree.update(leaves[i], v, margin);
		}
		step = -step;
	}
	state.SetItemsProcessed(state.iterations() * BOX_COUNT);
}
BENCHMARK(BM_Dbvt_MoveAll)->Arg(5)->Arg(10);

void BM_Dbvt_Create(benchmark::State &state) {
	for (auto _ : state) {
		btDbvt tree;
		std::vector<btDbvtNode *> leaves;
		fill(tree, leaves);
		benchmark::DoNotOptimize(leaves.data());
	}
	state.SetItemsProcessed(state.iterations() * BOX_COUNT);
}
BENCHMARK(BM_Dbvt_Create);

} // namespace bench_octree
