// Vector against std::vector: appends, copy followed by a first write (where
// Vector pays for its deferred copy), and indexed reads.

#include "core/vector.h"

#include <benchmark/benchmark.h>

#include <vector>

// Times three workloads on Vector<int>, each with a std::vector<int> twin running the same loop,
// so a gap between two figures comes from the container. The element count n is the Arg given at
// registration. The append and read pairs also report items per second, while the copy pair
// reports only time per iteration.
static void BM_Vector_PushBack(benchmark::State &state) {
	const int n = (int)state.range(0);
	for (auto _ : state) {
		Vector<int> v;
		for (int i = 0; i < n; i++) {
			v.push_back(i);
		}
		benchmark::DoNotOptimize(v.ptr());
	}
	state.SetItemsProcessed(state.iterations() * n);
}

static void BM_StdVector_PushBack(benchmark::State &state) {
	const int n = (int)state.range(0);
	for (auto _ : state) {
		// Starting empty with no reserve keeps regrowth inside the timing, and the destructor at
		// the end of the pass is timed too.
		std::vector<int> v;
		for (int i = 0; i < n; i++) {
			v.push_back(i);
		}
		benchmark::DoNotOptimize(v.data());
	}
	state.SetItemsProcessed(state.iterations() * n);
}

static void BM_Vector_CopyFirstWrite(benchmark::State &state) {
	const int n = (int)state.range(0);
	Vector<int> src;
	src.resize(n);
	for (int i = 0; i < n; i++) {
		src.set(i, i);
	}
	for (auto _ : state) {
		Vector<int> copy = src;
		// This write forces the copy to get its own elements; without it the loop would time
		// little more than sharing. Index 0 needs n to be at least 1.
		copy.set(0, 1);
		benchmark::DoNotOptimize(copy.ptr());
	}
}

static void BM_StdVector_CopyFirstWrite(benchmark::State &state) {
	const int n = (int)state.range(0);
	std::vector<int> src(n);
	for (int i = 0; i < n; i++) {
		src[i] = i;
	}
	for (auto _ : state) {
		std::vector<int> copy = src;
		copy[0] = 1;
		benchmark::DoNotOptimize(copy.data());
	}
}

static void BM_Vector_IndexedRead(benchmark::State &state) {
	const int n = (int)state.range(0);
	Vector<int> v;
	v.resize(n);
	for (int i = 0; i < n; i++) {
		v.set(i, i);
	}
	const Vector<int> &cv = v;
	for (auto _ : state) {
		// The sum needs 64 bits: for n = 100000 it reaches 4999950000, beyond a 32-bit int.
		long long sum = 0;
		for (int i = 0; i < n; i++) {
			sum += cv[i];
		}
		benchmark::DoNotOptimize(sum);
	}
	state.SetItemsProcessed(state.iterations() * n);
}

static void BM_StdVector_IndexedRead(benchmark::State &state) {
	const int n = (int)state.range(0);
	std::vector<int> v(n);
	for (int i = 0; i < n; i++) {
		v[i] = i;
	}
	for (auto _ : state) {
		long long sum = 0;
		for (int i = 0; i < n; i++) {
			sum += v[i];
		}
		benchmark::DoNotOptimize(sum);
	}
	state.SetItemsProcessed(state.iterations() * n);
}

BENCHMARK(BM_Vector_PushBack)->Arg(1000)->Arg(1000000);
BENCHMARK(BM_StdVector_PushBack)->Arg(1000)->Arg(1000000);
BENCHMARK(BM_Vector_CopyFirstWrite)->Arg(1000)->Arg(1000000);
BENCHMARK(BM_StdVector_CopyFirstWrite)->Arg(1000)->Arg(1000000);
BENCHMARK(BM_Vector_IndexedRead)->Arg(100000);
BENCHMARK(BM_StdVector_IndexedRead)->Arg(100000);
