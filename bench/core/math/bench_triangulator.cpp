// Scaling of the triangulations and partitions with the point count.
//
// Input: a star-shaped polygon of n points, counter-clockwise, at angles
// 2*pi*i/n with radii in [500, 1500) from a fixed generator, so about half
// its corners are reflex and every algorithm has real work at every size.
// Coordinates are in game units (pixels), so the smallest ears stay well
// above the ear-clipping area limit even at n = 5000.
//
// The quadratic and n log n algorithms run at n = 10 ... 5000; the two
// dynamic programmes are cubic in time (and quadratic in memory) and stop at
// n = 640.
//
// Outside reference: BM_PlainEarClip, a textbook ear clipper written here
// with std containers (a ring of corners; a corner is an ear when it is
// convex and no reflex corner lies in its triangle), doing the work of the
// triangulations. Before timing, every benchmark checks its result once:
// each triangulation (engine and reference) must give n - 2 triangles whose
// areas add up to the polygon's, and each partition convex pieces that add up
// to it. The convex partitions have no reference of their own and read as a
// scaling table.

#include "core/math/triangulate.h"
#include "core/math/triangulator.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace {

Vector<Vector2> star_contour(int n) {
	Vector<Vector2> contour;
	uint32_t state = 0x2545F491u;
	for (int i = 0; i < n; i++) {
		state = state * 1664525u + 1013904223u;
		const double r = 500.0 + (double)(state >> 8) / (double)(1u << 24) * 1000.0;
		const double a = 2.0 * M_PI * (double)i / (double)n;
		contour.push_back(Vector2((real_t)(r * std::cos(a)), (real_t)(r * std::sin(a))));
	}
	return contour;
}

TriangulatorPoly star_poly(int n) {
	const Vector<Vector2> contour = star_contour(n);
	TriangulatorPoly poly;
	poly.Init(n);
	for (int i = 0; i < n; i++) {
		poly[i] = contour[i];
	}
	return poly;
}

double polygon_area(const Vector<Vector2> &p_contour) {
	double a = 0;
	for (int i = 0; i < p_contour.size(); i++) {
		const Vector2 &p = p_contour[i];
		const Vector2 &q = p_contour[(i + 1) % p_contour.size()];
		a += (double)p.x * q.y - (double)q.x * p.y;
	}
	return a / 2;
}

double triangle_area(const Vector2 &a, const Vector2 &b, const Vector2 &c) {
	return ((double)(b.x - a.x) * (c.y - a.y) - (double)(c.x - a.x) * (b.y - a.y)) / 2;
}

// The reference ------------------------------------------------------------

// Plain ear clipping of a counter-clockwise polygon into index triples.
// Corners live in a ring (prev/next); after an ear is cut the walk steps back
// to its left neighbour, whose ear status may have changed. Empty on failure.
std::vector<std::array<int, 3>> plain_ear_clip(const std::vector<Vector2> &p) {
	const int n = (int)p.size();
	std::vector<int> prev(n), next(n);
	for (int i = 0; i < n; i++) {
		prev[i] = (i + n - 1) % n;
		next[i] = (i + 1) % n;
	}
	auto cross = [&](int a, int b, int c) {
		return ((double)p[b].x - p[a].x) * ((double)p[c].y - p[a].y) - ((double)p[c].x - p[a].x) * ((double)p[b].y - p[a].y);
	};
	auto is_ear = [&](int b) {
		int a = prev[b], c = next[b];
		if (cross(a, b, c) <= 0) {
			return false;
		}
		for (int j = next[c]; j != a; j = next[j]) {
			if (cross(prev[j], j, next[j]) > 0) {
				continue; // only reflex corners can lie inside an ear
			}
			if (cross(a, b, j) >= 0 && cross(b, c, j) >= 0 && cross(c, a, j) >= 0) {
				return false;
			}
		}
		return true;
	};
	std::vector<std::array<int, 3>> tris;
	tris.reserve(n - 2);
	int remaining = n;
	int i = 0;
	int misses = 0;
	while (remaining > 3) {
		if (is_ear(i)) {
			tris.push_back({ prev[i], i, next[i] });
			next[prev[i]] = next[i];
			prev[next[i]] = prev[i];
			remaining--;
			i = prev[i];
			misses = 0;
		} else {
			i = next[i];
			if (++misses > remaining) {
				return {};
			}
		}
	}
	tris.push_back({ prev[i], i, next[i] });
	return tris;
}

// The checks ---------------------------------------------------------------

// Empty when p_areas are n - 2 positive triangle areas adding up to the
// polygon's area (to 1e-6 of it).
std::string check_triangles(const std::vector<double> &p_areas, int n, double p_polygon_area) {
	if ((int)p_areas.size() != n - 2) {
		return "expected " + std::to_string(n - 2) + " triangles, got " + std::to_string(p_areas.size());
	}
	double sum = 0;
	for (double a : p_areas) {
		if (!(a > 0)) {
			return "a triangle is flat or turned over";
		}
		sum += a;
	}
	if (std::fabs(sum - p_polygon_area) > 1e-6 * p_polygon_area) {
		return "the triangles do not cover the polygon";
	}
	return "";
}

// Empty when every piece is convex and counter-clockwise and the pieces add
// up to the polygon's area; p_triangles also asks for n - 2 triangles.
std::string check_pieces(const List<TriangulatorPoly> &p_out, int n, double p_polygon_area, bool p_triangles) {
	std::vector<double> areas;
	double sum = 0;
	for (const List<TriangulatorPoly>::Element *E = p_out.front(); E; E = E->next()) {
		const TriangulatorPoly &piece = E->get();
		const int m = piece.GetNumPoints();
		if (p_triangles && m != 3) {
			return "a piece is not a triangle";
		}
		double a = 0;
		for (int k = 0; k < m; k++) {
			if (triangle_area(piece[k], piece[(k + 1) % m], piece[(k + 2) % m]) < 0) {
				return "a piece is not convex";
			}
			a += triangle_area(piece[0], piece[k], piece[(k + 1) % m]);
		}
		areas.push_back(a);
		sum += a;
	}
	if (p_triangles) {
		return check_triangles(areas, n, p_polygon_area);
	}
	if (std::fabs(sum - p_polygon_area) > 1e-6 * p_polygon_area) {
		return "the pieces do not cover the polygon";
	}
	return "";
}

void sizes_to_5000(benchmark::internal::Benchmark *b) {
	for (int n : { 10, 20, 40, 80, 160, 320, 640, 1280, 2560, 5000 }) {
		b->Arg(n);
	}
}

void sizes_to_640(benchmark::internal::Benchmark *b) {
	for (int n : { 10, 20, 40, 80, 160, 320, 640 }) {
		b->Arg(n);
	}
}

void BM_Triangulate(benchmark::State &state) {
	const int n = (int)state.range(0);
	const Vector<Vector2> contour = star_contour(n);
	{
		Vector<int> result;
		std::vector<double> areas;
		if (Triangulate::triangulate(contour, result)) {
			for (int i = 0; i + 2 < result.size(); i += 3) {
				// Orientation-free: the output runs either way round.
				areas.push_back(std::fabs(triangle_area(contour[result[i]], contour[result[i + 1]], contour[result[i + 2]])));
			}
		}
		const std::string err = check_triangles(areas, n, polygon_area(contour));
		if (!err.empty()) {
			state.SkipWithError(err.c_str());
			return;
		}
	}
	for (auto _ : state) {
		Vector<int> result;
		if (!Triangulate::triangulate(contour, result)) {
			state.SkipWithError("triangulate failed");
			break;
		}
		benchmark::DoNotOptimize(result.ptr());
	}
	state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_Triangulate)->Apply(sizes_to_5000)->Unit(benchmark::kMicrosecond)->Complexity();

// Runs one partition operation on the star polygon per iteration. TRIANGLES:
// the operation is a triangulation.
template <int (TriangulatorPartition::*OP)(const TriangulatorPoly *, List<TriangulatorPoly> *), bool TRIANGLES>
void BM_Partition(benchmark::State &state) {
	const int n = (int)state.range(0);
	const TriangulatorPoly poly = star_poly(n);
	TriangulatorPartition tp;
	{
		List<TriangulatorPoly> out;
		const std::string err = (tp.*OP)(&poly, &out) ? check_pieces(out, n, polygon_area(star_contour(n)), TRIANGLES) : "partition failed";
		if (!err.empty()) {
			state.SkipWithError(err.c_str());
			return;
		}
	}
	for (auto _ : state) {
		List<TriangulatorPoly> out;
		if (!(tp.*OP)(&poly, &out)) {
			state.SkipWithError("partition failed");
			break;
		}
		benchmark::DoNotOptimize(out.front());
	}
	state.SetComplexityN(state.range(0));
}

void BM_MonotonePartition(benchmark::State &state) {
	const int n = (int)state.range(0);
	List<TriangulatorPoly> in;
	in.push_back(star_poly(n));
	TriangulatorPartition tp;
	{
		// Monotone pieces need not be convex: only their area is checked.
		List<TriangulatorPoly> out;
		double sum = 0;
		if (tp.MonotonePartition(&in, &out)) {
			for (const List<TriangulatorPoly>::Element *E = out.front(); E; E = E->next()) {
				for (int k = 1; k + 1 < E->get().GetNumPoints(); k++) {
					sum += triangle_area(E->get()[0], E->get()[k], E->get()[k + 1]);
				}
			}
		}
		const double area = polygon_area(star_contour(n));
		if (std::fabs(sum - area) > 1e-6 * area) {
			state.SkipWithError("the monotone pieces do not cover the polygon");
			return;
		}
	}
	for (auto _ : state) {
		List<TriangulatorPoly> out;
		if (!tp.MonotonePartition(&in, &out)) {
			state.SkipWithError("partition failed");
			break;
		}
		benchmark::DoNotOptimize(out.front());
	}
	state.SetComplexityN(state.range(0));
}

void BM_PlainEarClip(benchmark::State &state) {
	const int n = (int)state.range(0);
	const Vector<Vector2> contour = star_contour(n);
	std::vector<Vector2> points(contour.ptr(), contour.ptr() + n);
	{
		std::vector<double> areas;
		for (const std::array<int, 3> &t : plain_ear_clip(points)) {
			areas.push_back(triangle_area(points[t[0]], points[t[1]], points[t[2]]));
		}
		const std::string err = check_triangles(areas, n, polygon_area(contour));
		if (!err.empty()) {
			state.SkipWithError(err.c_str());
			return;
		}
	}
	for (auto _ : state) {
		std::vector<std::array<int, 3>> tris = plain_ear_clip(points);
		benchmark::DoNotOptimize(tris.data());
	}
	state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_PlainEarClip)->Apply(sizes_to_5000)->Unit(benchmark::kMicrosecond)->Complexity();

} // namespace

BENCHMARK_TEMPLATE(BM_Partition, &TriangulatorPartition::Triangulate_EC, true)
		->Name("BM_Triangulate_EC")
		->Apply(sizes_to_5000)
		->Unit(benchmark::kMicrosecond)
		->Complexity();
BENCHMARK_TEMPLATE(BM_Partition, &TriangulatorPartition::ConvexPartition_HM, false)
		->Name("BM_ConvexPartition_HM")
		->Apply(sizes_to_5000)
		->Unit(benchmark::kMicrosecond)
		->Complexity();
BENCHMARK(BM_MonotonePartition)->Apply(sizes_to_5000)->Unit(benchmark::kMicrosecond)->Complexity();
BENCHMARK_TEMPLATE(BM_Partition, &TriangulatorPartition::Triangulate_MONO, true)
		->Name("BM_Triangulate_MONO")
		->Apply(sizes_to_5000)
		->Unit(benchmark::kMicrosecond)
		->Complexity();
BENCHMARK_TEMPLATE(BM_Partition, &TriangulatorPartition::Triangulate_OPT, true)
		->Name("BM_Triangulate_OPT")
		->Apply(sizes_to_640)
		->Unit(benchmark::kMicrosecond)
		->Complexity();
BENCHMARK_TEMPLATE(BM_Partition, &TriangulatorPartition::ConvexPartition_OPT, false)
		->Name("BM_ConvexPartition_OPT")
		->Apply(sizes_to_640)
		->Unit(benchmark::kMicrosecond)
		->Complexity();
