// QuickHull against a plain incremental hull written with std containers
// (every new point is tested against every current face, visible faces are
// dropped and the horizon is fanned to the point), n from 10 to 5000.
//
// Clouds: points in a ball (most of them end up inside) for the comparison,
// and points on a sphere (every point on the hull) for QuickHull's worst-case
// scaling alone: on a sphere the plain incremental hull's tolerance test
// finds visible regions that are not discs and its face count runs away, so
// it is no meaningful reference there.

#include "core/math/quick_hull.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <map>
#include <random>
#include <vector>

namespace {

std::vector<Vector3> make_cloud(int n, bool p_surface) {
	std::mt19937 rng(1234 + n);
	std::uniform_real_distribution<float> u(-1, 1);
	std::vector<Vector3> pts;
	while ((int)pts.size() < n) {
		Vector3 p(u(rng), u(rng), u(rng));
		real_t l = p.length();
		if (l > 1 || l < 1e-3) {
			continue;
		}
		pts.push_back(p_surface ? p / l * 10 : p * 10);
	}
	return pts;
}

// The reference: an incremental hull over std::vector and std::map.
struct RefFace {
	std::array<int, 3> v;
	Vector3 n;
	real_t d;
};

size_t reference_hull(const std::vector<Vector3> &p) {
	auto make = [&](int a, int b, int c, const Vector3 &inside) {
		RefFace f{ { a, b, c }, (p[b] - p[a]).cross(p[c] - p[a]).normalized(), 0 };
		f.d = f.n.dot(p[a]);
		if (f.n.dot(inside) > f.d) {
			std::swap(f.v[1], f.v[2]);
			f.n = -f.n;
			f.d = -f.d;
		}
		return f;
	};
	// Starting tetrahedron from the first four points that span a volume.
	int s[4] = { 0, 1, -1, -1 };
	for (int i = 2; i < (int)p.size() && s[2] < 0; i++) {
		if ((p[1] - p[0]).cross(p[i] - p[0]).length() > 1e-4) {
			s[2] = i;
		}
	}
	Vector3 n0 = (p[1] - p[0]).cross(p[s[2]] - p[0]);
	for (int i = 2; i < (int)p.size() && s[3] < 0; i++) {
		if (std::fabs(n0.dot(p[i] - p[0])) > 1e-4) {
			s[3] = i;
		}
	}
	Vector3 c = (p[s[0]] + p[s[1]] + p[s[2]] + p[s[3]]) * 0.25;
	std::vector<RefFace> faces = { make(s[0], s[1], s[2], c), make(s[0], s[1], s[3], c), make(s[0], s[2], s[3], c), make(s[1], s[2], s[3], c) };

	for (int i = 0; i < (int)p.size(); i++) {
		std::map<std::pair<int, int>, int> edges; // directed edge -> count
		std::vector<RefFace> kept;
		bool any = false;
		for (const RefFace &f : faces) {
			if (f.n.dot(p[i]) - f.d > 1e-4) {
				any = true;
				for (int k = 0; k < 3; k++) {
					edges[{ f.v[k], f.v[(k + 1) % 3] }]++;
				}
			} else {
				kept.push_back(f);
			}
		}
		if (!any) {
			continue;
		}
		for (const auto &e : edges) {
			if (!edges.count({ e.first.second, e.first.first })) {
				kept.push_back(make(i, e.first.first, e.first.second, c));
			}
		}
		faces.swap(kept);
	}
	return faces.size();
}

void BM_QuickHull(benchmark::State &state, bool p_surface) {
	std::vector<Vector3> cloud = make_cloud(state.range(0), p_surface);
	Vector<Vector3> points;
	for (const Vector3 &v : cloud) {
		points.push_back(v);
	}
	for (auto _ : state) {
		Geometry::MeshData mesh;
		Error err = QuickHull::build(points, mesh);
		benchmark::DoNotOptimize(err);
		benchmark::DoNotOptimize(mesh.faces.size());
	}
	state.SetComplexityN(state.range(0));
}

void BM_StdIncrementalHull(benchmark::State &state, bool p_surface) {
	std::vector<Vector3> cloud = make_cloud(state.range(0), p_surface);
	for (auto _ : state) {
		benchmark::DoNotOptimize(reference_hull(cloud));
	}
	state.SetComplexityN(state.range(0));
}

} // namespace

#define HULL_SIZES RangeMultiplier(10)->Range(10, 1000)->Arg(2000)->Arg(5000)->Unit(benchmark::kMicrosecond)

BENCHMARK_CAPTURE(BM_QuickHull, sphere, true)->HULL_SIZES;
BENCHMARK_CAPTURE(BM_QuickHull, ball, false)->HULL_SIZES;
BENCHMARK_CAPTURE(BM_StdIncrementalHull, ball, false)->HULL_SIZES;
