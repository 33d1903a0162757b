// Frustum culling: 10,000 boxes against the six planes of a perspective
// camera, the engine's AABB::intersects_convex_shape beside the same test
// written with glm types (support corner against each outward plane).

#include <benchmark/benchmark.h>

#include <glm/glm.hpp>

#include <vector>

#include "core/math/camera_matrix.h"

namespace {

constexpr int BOX_COUNT = 10000;

struct Scene {
	std::vector<AABB> boxes;
	Plane planes[6];

	std::vector<glm::vec3> g_pos;
	std::vector<glm::vec3> g_size;
	glm::vec4 g_planes[6];

	Scene() {
		// get_projection_planes() returns a Vector: the pools come from
		// bench_core_setup.cpp.
		CameraMatrix cm;
		cm.set_perspective(70, 16.0 / 9.0, 0.1, 200);
		Transform cam;
		cam.set_look_at(Vector3(0, 5, 20), Vector3(10, 0, -40), Vector3(0, 1, 0));
		Vector<Plane> frustum = cm.get_projection_planes(cam);
		for (int i = 0; i < 6; i++) {
			planes[i] = frustum[i];
			g_planes[i] = glm::vec4(planes[i].normal.x, planes[i].normal.y, planes[i].normal.z, planes[i].d);
		}

		uint32_t seed = 777;
		auto rnd = [&seed](real_t lo, real_t hi) {
			return lo + (hi - lo) * (Math::rand_from_seed(&seed) * Math::RANDOM_MAX_INV);
		};
		for (int i = 0; i < BOX_COUNT; i++) {
			AABB box(Vector3(rnd(-150, 150), rnd(-20, 20), rnd(-250, 50)), Vector3(rnd(0.5, 8), rnd(0.5, 8), rnd(0.5, 8)));
			boxes.push_back(box);
			g_pos.push_back(glm::vec3(box.pos.x, box.pos.y, box.pos.z));
			g_size.push_back(glm::vec3(box.size.x, box.size.y, box.size.z));
		}
	}
};

const Scene &scene() {
	static Scene s;
	return s;
}

void BM_AABB_CullFrustum(benchmark::State &state) {
	const Scene &s = scene();
	int visible = 0;
	for (auto _ : state) {
		visible = 0;
		for (int i = 0; i < BOX_COUNT; i++) {
			visible += s.boxes[i].intersects_convex_shape(s.planes, 6);
		}
		benchmark::DoNotOptimize(visible);
	}
	state.counters["visible"] = visible;
	state.SetItemsProcessed(state.iterations() * BOX_COUNT);
}
BENCHMARK(BM_AABB_CullFrustum);

void BM_Glm_CullFrustum(benchmark::State &state) {
	const Scene &s = scene();
	int visible = 0;
	for (auto _ : state) {
		visible = 0;
		for (int i = 0; i < BOX_COUNT; i++) {
			// The same box form as the engine's: corner and size.
			const glm::vec3 half = s.g_size[i] * 0.5f;
			const glm::vec3 center = s.g_pos[i] + half;
			bool inside = true;
			for (int p = 0; p < 6; p++) {
				const glm::vec4 &plane = s.g_planes[p];
				glm::vec3 n(plane);
				// The corner furthest against the outward normal.
				glm::vec3 corner = center + glm::vec3(n.x > 0 ? -half.x : half.x, n.y > 0 ? -half.y : half.y, n.z > 0 ? -half.z : half.z);
				if (glm::dot(n, corner) - plane.w > 0) {
					inside = false;
					break;
				}
			}
			visible += inside;
		}
		benchmark::DoNotOptimize(visible);
	}
	state.counters["visible"] = visible;
	state.SetItemsProcessed(state.iterations() * BOX_COUNT);
}
BENCHMARK(BM_Glm_CullFrustum);

} // namespace
