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
// n = 640. Read the figures as a scaling table: time per call against n.

#include "core/math/triangulate.h"
#include "core/math/triangulator.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>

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
	const Vector<Vector2> contour = star_contour((int)state.range(0));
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

// Runs one partition operation on the star polygon per iteration.
template <int (TriangulatorPartition::*OP)(const TriangulatorPoly *, List<TriangulatorPoly> *)>
void BM_Partition(benchmark::State &state) {
	const TriangulatorPoly poly = star_poly((int)state.range(0));
	TriangulatorPartition tp;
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
	List<TriangulatorPoly> in;
	in.push_back(star_poly((int)state.range(0)));
	TriangulatorPartition tp;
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

} // namespace

BENCHMARK_TEMPLATE(BM_Partition, &TriangulatorPartition::Triangulate_EC)
		->Name("BM_Triangulate_EC")
		->Apply(sizes_to_5000)
		->Unit(benchmark::kMicrosecond)
		->Complexity();
BENCHMARK_TEMPLATE(BM_Partition, &TriangulatorPartition::ConvexPartition_HM)
		->Name("BM_ConvexPartition_HM")
		->Apply(sizes_to_5000)
		->Unit(benchmark::kMicrosecond)
		->Complexity();
BENCHMARK(BM_MonotonePartition)->Apply(sizes_to_5000)->Unit(benchmark::kMicrosecond)->Complexity();
BENCHMARK_TEMPLATE(BM_Partition, &TriangulatorPartition::Triangulate_MONO)
		->Name("BM_Triangulate_MONO")
		->Apply(sizes_to_5000)
		->Unit(benchmark::kMicrosecond)
		->Complexity();
BENCHMARK_TEMPLATE(BM_Partition, &TriangulatorPartition::Triangulate_OPT)
		->Name("BM_Triangulate_OPT")
		->Apply(sizes_to_640)
		->Unit(benchmark::kMicrosecond)
		->Complexity();
BENCHMARK_TEMPLATE(BM_Partition, &TriangulatorPartition::ConvexPartition_OPT)
		->Name("BM_ConvexPartition_OPT")
		->Apply(sizes_to_640)
		->Unit(benchmark::kMicrosecond)
		->Complexity();
