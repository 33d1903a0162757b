// Scenario octree: 10,000 boxes spread over a 1000-unit world, culled with
// the six planes of a perspective camera (far plane at 200 and at 50 units),
// beside the brute-force reference
// that tests every box (a linear scan with the same AABB test); and moving
// every element a little each frame, beside rewriting the boxes of the
// linear array. Both culls are checked once to find the same boxes.

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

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

void BM_Octree_FrustumCull(benchmark::State &state) {
	World &w = world();
	Octree<Obj, true> tree;
	std::vector<OctreeElementID> ids;
	fill(tree, ids);
	std::vector<Obj *> result(BOX_COUNT);
	std::vector<Obj *> brute(BOX_COUNT);
	const Vector<Plane> &planes = w.frustum(state.range(0));
	int n = tree.cull_convex(planes, result.data(), BOX_COUNT);
	int m = brute_cull(w.boxes, planes, brute.data(), w.objs);
	// The octree tests cubes first and may keep a box the brute force keeps
	// too; the answers must be the same set.
	std::vector<bool> seen(BOX_COUNT);
	for (int i = 0; i < n; i++)
		seen[result[i]->index] = true;
	bool same = n == m;
	for (int i = 0; i < m && same; i++)
		same = seen[brute[i]->index];
	if (!same) {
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

} // namespace bench_octree
