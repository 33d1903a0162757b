// SortArray::sort against std::sort on the same inputs.

#include "core/sort.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

enum InputKind {
	INPUT_RANDOM,
	INPUT_SORTED,
	INPUT_REVERSED,
	INPUT_EQUAL,
};

std::vector<int> make_input(int p_kind, int p_n) {
	// The fixed seed makes every call with the same arguments return the same numbers, so both
	// benchmarks sort identical input although each builds its own.
	std::mt19937 rng(2);
	std::vector<int> v(p_n);
	for (int i = 0; i < p_n; i++) {
		switch (p_kind) {
			case INPUT_RANDOM:
				// The generator yields unsigned 32-bit values, and the cast turns those above
				// INT_MAX into negative ints.
				v[i] = (int)rng();
				break;
			case INPUT_SORTED:
				v[i] = i;
				break;
			case INPUT_REVERSED:
				// Runs from p_n down to 1, strictly descending without duplicates.
				v[i] = p_n - i;
				break;
			default:
				v[i] = 42;
				break;
		}
	}
	return v;
}

void BM_SortArray_Sort(benchmark::State &state) {
	const std::vector<int> input = make_input((int)state.range(0), (int)state.range(1));
	std::vector<int> work(input.size());
	SortArray<int> sorter;
	for (auto _ : state) {
		state.PauseTiming();
		// Sorting happens in place, so the unsorted order has to be restored each time. Without
		// this copy every iteration after the first would measure sorted input.
		work = input;
		state.ResumeTiming();
		sorter.sort(work.data(), (int)work.size());
		benchmark::DoNotOptimize(work.data());
	}
	state.SetItemsProcessed(state.iterations() * input.size());
}

void BM_StdSort(benchmark::State &state) {
	const std::vector<int> input = make_input((int)state.range(0), (int)state.range(1));
	std::vector<int> work(input.size());
	for (auto _ : state) {
		state.PauseTiming();
		work = input;
		state.ResumeTiming();
		std::sort(work.begin(), work.end());
		benchmark::DoNotOptimize(work.data());
	}
	state.SetItemsProcessed(state.iterations() * input.size());
}

void sort_args(benchmark::internal::Benchmark *b) {
	for (int kind : { INPUT_RANDOM, INPUT_SORTED, INPUT_REVERSED, INPUT_EQUAL }) {
		// The order matters: the kind is read back as range(0) and the length as range(1).
		b->Args({ kind, 100000 });
	}
}

} // namespace

BENCHMARK(BM_SortArray_Sort)->Apply(sort_args);
BENCHMARK(BM_StdSort)->Apply(sort_args);
