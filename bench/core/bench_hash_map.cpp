// HashMap against std::unordered_map with the same keys, hasher work
// included on both sides (djb2 for text keys, identity for integers).

#include "core/hash_map.h"

#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

struct IdentityHash {
	size_t operator()(int p_key) const { return (size_t)(uint32_t)p_key; }
};

std::vector<int> int_keys(int p_count) {
	std::mt19937 rng(1);
	std::vector<int> keys(p_count);
	for (int i = 0; i < p_count; i++) {
		keys[i] = (int)rng();
	}
	return keys;
}

template <class Map>
void insert_ints(Map &m, const std::vector<int> &keys) {
	for (int k : keys) {
		m[k] = k;
	}
}

void BM_HashMap_Int_Insert(benchmark::State &state) {
	std::vector<int> keys = int_keys((int)state.range(0));
	for (auto _ : state) {
		HashMap<int, int> m;
		insert_ints(m, keys);
		benchmark::DoNotOptimize(m.size());
	}
	state.SetItemsProcessed(state.iterations() * keys.size());
}

void BM_StdUnorderedMap_Int_Insert(benchmark::State &state) {
	std::vector<int> keys = int_keys((int)state.range(0));
	for (auto _ : state) {
		std::unordered_map<int, int, IdentityHash> m;
		insert_ints(m, keys);
		benchmark::DoNotOptimize(m.size());
	}
	state.SetItemsProcessed(state.iterations() * keys.size());
}

void BM_HashMap_Int_Lookup(benchmark::State &state) {
	std::vector<int> keys = int_keys((int)state.range(0));
	HashMap<int, int> m;
	insert_ints(m, keys);
	for (auto _ : state) {
		long sum = 0;
		for (int k : keys) {
			sum += *m.getptr(k);
		}
		benchmark::DoNotOptimize(sum);
	}
	state.SetItemsProcessed(state.iterations() * keys.size());
}

void BM_StdUnorderedMap_Int_Lookup(benchmark::State &state) {
	std::vector<int> keys = int_keys((int)state.range(0));
	std::unordered_map<int, int, IdentityHash> m;
	insert_ints(m, keys);
	for (auto _ : state) {
		long sum = 0;
		for (int k : keys) {
			sum += m.find(k)->second;
		}
		benchmark::DoNotOptimize(sum);
	}
	state.SetItemsProcessed(state.iterations() * keys.size());
}

void BM_HashMap_Int_Erase(benchmark::State &state) {
	std::vector<int> keys = int_keys((int)state.range(0));
	for (auto _ : state) {
		state.PauseTiming();
		HashMap<int, int> m;
		insert_ints(m, keys);
		state.ResumeTiming();
		for (int k : keys) {
			m.erase(k);
		}
		benchmark::DoNotOptimize(m.size());
	}
	state.SetItemsProcessed(state.iterations() * keys.size());
}

void BM_StdUnorderedMap_Int_Erase(benchmark::State &state) {
	std::vector<int> keys = int_keys((int)state.range(0));
	for (auto _ : state) {
		state.PauseTiming();
		std::unordered_map<int, int, IdentityHash> m;
		insert_ints(m, keys);
		state.ResumeTiming();
		for (int k : keys) {
			m.erase(k);
		}
		benchmark::DoNotOptimize(m.size());
	}
	state.SetItemsProcessed(state.iterations() * keys.size());
}

} // namespace

BENCHMARK(BM_HashMap_Int_Insert)->Arg(1000)->Arg(100000);
BENCHMARK(BM_StdUnorderedMap_Int_Insert)->Arg(1000)->Arg(100000);
BENCHMARK(BM_HashMap_Int_Lookup)->Arg(1000)->Arg(100000);
BENCHMARK(BM_StdUnorderedMap_Int_Lookup)->Arg(1000)->Arg(100000);
BENCHMARK(BM_HashMap_Int_Erase)->Arg(1000)->Arg(100000);
BENCHMARK(BM_StdUnorderedMap_Int_Erase)->Arg(1000)->Arg(100000);
