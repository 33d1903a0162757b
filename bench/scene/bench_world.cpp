// The 3D visibility indexer: one update of 10,000 notifier boxes spread over a
// 1000-unit world (the scenario octree benchmark's layout) for one camera
// whose view changed (far plane at 200 and at 50 units), beside the linear
// scan that tests every box with the same AABB test. Both are checked once to
// see the same notifiers.

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "core/math/camera_matrix.h"
#include "scene/resources/world.h"

namespace {

constexpr int BOX_COUNT = 10000;

class BenchCamera : public Object {
	OV_CLASS(BenchCamera, Object);

public:
	Vector<Plane> frustum;
	Vector<Plane> get_frustum() const { return frustum; }
};

class BenchNotifier : public Object {
	OV_CLASS(BenchNotifier, Object);

public:
	int seen = 0;
	void _enter_camera(BenchCamera *) { seen++; }
	void _exit_camera(BenchCamera *) { seen--; }
};

struct Layout {
	std::vector<AABB> boxes;

	Layout() {
		std::mt19937 rng(42);
		std::uniform_real_distribution<float> pos(-500, 500);
		std::uniform_real_distribution<float> size(0.5, 4);
		boxes.resize(BOX_COUNT);
		for (AABB &b : boxes)
			b = AABB(Vector3(pos(rng), pos(rng) * 0.1f, pos(rng)), Vector3(size(rng), size(rng), size(rng)));
	}
	static Vector<Plane> frustum(int p_far) {
		CameraMatrix cm;
		cm.set_perspective(70, 16.0 / 9.0, 0.1, p_far);
		Transform cam;
		cam.origin = Vector3(10, 5, 30);
		return cm.get_projection_planes(cam);
	}
};

int linear_scan(const std::vector<AABB> &p_boxes, const Vector<Plane> &p_planes) {
	int n = 0;
	for (const AABB &b : p_boxes)
		n += b.intersects_convex_shape(&p_planes[0], p_planes.size());
	return n;
}

void BM_SpatialIndexer_Update(benchmark::State &state) {
	Layout layout;
	SpatialIndexerT<BenchNotifier, BenchCamera> indexer;
	BenchCamera camera;
	camera.frustum = Layout::frustum(state.range(0));
	std::vector<BenchNotifier> notifiers(BOX_COUNT);
	for (int i = 0; i < BOX_COUNT; i++)
		indexer._notifier_add(&notifiers[i], layout.boxes[i]);
	indexer._add_camera(&camera);
	uint64_t frame = 1;
	indexer._update(frame++);
	int seen = 0;
	for (const BenchNotifier &n : notifiers)
		seen += n.seen;
	if (seen != linear_scan(layout.boxes, camera.frustum)) {
		state.SkipWithError("indexer and linear scan see different notifiers");
		return;
	}
	for (auto _ : state) {
		indexer._update_camera(&camera); // the view moved: every camera culls again
		indexer._update(frame++);
	}
	state.counters["visible"] = seen;
	indexer._remove_camera(&camera);
	for (BenchNotifier &n : notifiers)
		indexer._notifier_remove(&n);
}
BENCHMARK(BM_SpatialIndexer_Update)->Arg(200)->Arg(50);

void BM_LinearScan_Update(benchmark::State &state) {
	Layout layout;
	const Vector<Plane> planes = Layout::frustum(state.range(0));
	for (auto _ : state)
		benchmark::DoNotOptimize(linear_scan(layout.boxes, planes));
}
BENCHMARK(BM_LinearScan_Update)->Arg(200)->Arg(50);

} // namespace
