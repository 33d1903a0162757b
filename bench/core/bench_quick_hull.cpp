// QuickHull against the qhull library (libqhull_r with its default options:
// facets in one plane merged, as the engine merges coplanar triangles)
// building the hull of the same cloud.
//
// Clouds of radius 100: points in a ball (most of them end up inside) and
// points on a sphere (every point on the hull, the worst case for the
// expansion steps), n from 10 to 10000. At radius 100 even the 10000-point
// sphere stands well clear of the engine's 0.0001 outside tolerance, so both
// keep every point.
//
// Before timing, each benchmark builds its cloud's hull once with the engine
// and with qhull and checks that both keep the same set of input points as
// hull vertices.

#include "core/math/quick_hull.h"

#include <benchmark/benchmark.h>

extern "C" {
#include <libqhull_r/qhull_ra.h>
}

#include <cmath>
#include <map>
#include <random>
#include <set>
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
		pts.push_back(p_surface ? p / l * 100 : p * 100);
	}
	return pts;
}

// qhull works in double precision: the cloud is converted once, outside the
// timed loop, as the engine's Vector is filled outside it.
std::vector<coordT> to_coords(const std::vector<Vector3> &p) {
	std::vector<coordT> c;
	for (const Vector3 &v : p) {
		c.push_back(v.x);
		c.push_back(v.y);
		c.push_back(v.z);
	}
	return c;
}

// Builds the hull with qhull; fills r_vertices (input indices) when given.
// Returns the facet count, -1 on failure.
int qhull_hull(std::vector<coordT> &p_coords, std::set<int> *r_vertices) {
	qhT qh_qh;
	qhT *qh = &qh_qh;
	qh_zero(qh, stderr);
	char options[] = "qhull";
	int exitcode = qh_new_qhull(qh, 3, (int)(p_coords.size() / 3), p_coords.data(), False, options, nullptr, stderr);
	int facets = -1;
	if (!exitcode) {
		facets = qh->num_facets;
		if (r_vertices) {
			vertexT *vertex;
			FORALLvertices {
				r_vertices->insert(qh_pointid(qh, vertex->point));
			}
		}
	}
	qh_freeqhull(qh, !qh_ALL);
	int curlong, totlong;
	qh_memfreeshort(qh, &curlong, &totlong);
	return facets;
}

std::set<int> engine_hull_vertices(const Vector<Vector3> &p_points) {
	std::set<int> used;
	Geometry::MeshData mesh;
	if (QuickHull::build(p_points, mesh) != OK) {
		return used;
	}
	for (int i = 0; i < mesh.faces.size(); i++) {
		for (int j = 0; j < mesh.faces[i].indices.size(); j++) {
			used.insert(mesh.faces[i].indices[j]);
		}
	}
	return used;
}

Vector<Vector3> to_vector(const std::vector<Vector3> &p_cloud) {
	Vector<Vector3> points;
	for (const Vector3 &v : p_cloud) {
		points.push_back(v);
	}
	return points;
}

// The engine's hull vertices against qhull's, once per cloud; an empty text
// when they agree.
std::string check_same_hull(int n, bool p_surface) {
	static std::map<std::pair<int, bool>, std::string> checked;
	const std::pair<int, bool> key = { n, p_surface };
	auto it = checked.find(key);
	if (it != checked.end()) {
		return it->second;
	}
	std::vector<Vector3> cloud = make_cloud(n, p_surface);
	std::set<int> engine = engine_hull_vertices(to_vector(cloud));
	std::set<int> reference;
	std::vector<coordT> coords = to_coords(cloud);
	qhull_hull(coords, &reference);
	std::string result;
	if (engine.empty() || engine != reference) {
		result = "hull vertices differ: engine " + std::to_string(engine.size()) + ", reference " + std::to_string(reference.size());
	}
	checked[key] = result;
	return result;
}

void BM_QuickHull(benchmark::State &state, bool p_surface) {
	const std::string mismatch = check_same_hull(state.range(0), p_surface);
	if (!mismatch.empty()) {
		state.SkipWithError(mismatch.c_str());
		return;
	}
	Vector<Vector3> points = to_vector(make_cloud(state.range(0), p_surface));
	for (auto _ : state) {
		Geometry::MeshData mesh;
		Error err = QuickHull::build(points, mesh);
		benchmark::DoNotOptimize(err);
		benchmark::DoNotOptimize(mesh.faces.size());
	}
	state.SetComplexityN(state.range(0));
}

void BM_Qhull(benchmark::State &state, bool p_surface) {
	const std::string mismatch = check_same_hull(state.range(0), p_surface);
	if (!mismatch.empty()) {
		state.SkipWithError(mismatch.c_str());
		return;
	}
	std::vector<coordT> coords = to_coords(make_cloud(state.range(0), p_surface));
	for (auto _ : state) {
		benchmark::DoNotOptimize(qhull_hull(coords, nullptr));
	}
	state.SetComplexityN(state.range(0));
}

} // namespace

#define HULL_SIZES RangeMultiplier(10)->Range(10, 10000)->Unit(benchmark::kMicrosecond)

BENCHMARK_CAPTURE(BM_QuickHull, sphere, true)->HULL_SIZES;
BENCHMARK_CAPTURE(BM_Qhull, sphere, true)->HULL_SIZES;
BENCHMARK_CAPTURE(BM_QuickHull, ball, false)->HULL_SIZES;
BENCHMARK_CAPTURE(BM_Qhull, ball, false)->HULL_SIZES;
