// HashMap against std::unordered_map with the same keys, hasher work
// included on both sides (djb2 for text keys, identity for integers).

#include "core/hash_map.h"
#include "core/ustring.h"

#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// The cast through uint32_t keeps negative keys from sign-extending into a 64-bit size_t: -1
// hashes to 4294967295, not to a value with all 64 bits set.
struct IdentityHash {
	size_t operator()(int p_key) const { return (size_t)(uint32_t)p_key; }
};

// The fixed seed gives every benchmark of the same size the same keys in the same order, so the
// two maps do equal work. Repeats are not filtered out: 100000 draws from 2^32 values give about
// one repeated pair on average, so a map may end up smaller than the key list.
std::vector<int> int_keys(int p_count) {
	std::mt19937 rng(1);
	std::vector<int> keys(p_count);
	for (int i = 0; i < p_count; i++) {
		keys[i] = (int)rng();
	}
	return keys;
}

// One template fills both map types, so insertion order and the operator[] path stay identical. A
// repeated key just overwrites its entry with the same value.
template <class Map>
void insert_ints(Map &m, const std::vector<int> &keys) {
	for (int k : keys) {
		m[k] = k;
	}
}

void BM_HashMap_Int_Insert(benchmark::State &state) {
	std::vector<int> keys = int_keys((int)state.range(0));
	for (auto _ : state) {
		// The map is created and destroyed inside the timed body, so the result includes growth
		// from empty and the final release of its entries.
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
		// Key values are summed in a long because 100000 of them can reach about 2.1e14 in
		// magnitude, far beyond a 32-bit int.
		long sum = 0;
		for (int k : keys) {
			// The result is dereferenced unchecked, which relies on every key having been inserted
			// before the loop.
			sum += *m.getptr(k);
		}
		// Handing over the sum keeps the compiler from dropping the lookups as unused work.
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
		// Erasing empties the map, so each iteration needs a fresh one; filling it is kept off the
		// clock. The destructor still runs with timing on, but by then the map holds no entries.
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
			// Erasing by key makes a repeated key harmless: the second call finds nothing and
			// returns 0.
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

namespace {

// Text keys: the engine's String with its djb2 hash against std::u32string
// with the same djb2 hash, so both sides hash and compare the same wide text.
struct U32Djb2 {
	size_t operator()(const std::u32string &p_s) const {
		// The hash stays in 32 bits and wraps modulo 2^32, widening only on return; a size_t
		// accumulator would give different values for longer keys. For "a" it is 5381 * 33 + 97 =
		// 177670.
		uint32_t h = 5381;
		for (char32_t c : p_s) {
			h = h * 33 + (uint32_t)c;
		}
		return h;
	}
};

std::vector<std::string> text_keys(int p_count) {
	std::mt19937 rng(3);
	std::vector<std::string> keys(p_count);
	for (int i = 0; i < p_count; i++) {
		// The index suffix keeps keys unique even when the random part repeats: 42 drawn at
		// indices 5 and 9 gives node_42_5 and node_42_9.
		keys[i] = "node_" + std::to_string(rng() % 1000000) + "_" + std::to_string(i);
	}
	return keys;
}

std::vector<String> engine_keys(const std::vector<std::string> &p_keys) {
	std::vector<String> out;
	for (const std::string &k : p_keys) {
		out.push_back(String(k.c_str()));
	}
	return out;
}

std::vector<std::u32string> std_keys(const std::vector<std::string> &p_keys) {
	std::vector<std::u32string> out;
	for (const std::string &k : p_keys) {
		// The range constructor widens each char to one char32_t without decoding, which suits
		// these keys because they are plain ASCII.
		out.push_back(std::u32string(k.begin(), k.end()));
	}
	return out;
}

void BM_HashMap_String_Insert(benchmark::State &state) {
	// Keys are converted before the loop, so building the strings is not timed.
	std::vector<String> keys = engine_keys(text_keys((int)state.range(0)));
	for (auto _ : state) {
		HashMap<String, int> m;
		for (const String &k : keys) {
			m[k] = 1;
		}
		benchmark::DoNotOptimize(m.size());
	}
	state.SetItemsProcessed(state.iterations() * keys.size());
}

void BM_StdUnorderedMap_String_Insert(benchmark::State &state) {
	std::vector<std::u32string> keys = std_keys(text_keys((int)state.range(0)));
	for (auto _ : state) {
		std::unordered_map<std::u32string, int, U32Djb2> m;
		for (const std::u32string &k : keys) {
			m[k] = 1;
		}
		benchmark::DoNotOptimize(m.size());
	}
	state.SetItemsProcessed(state.iterations() * keys.size());
}

void BM_HashMap_String_Lookup(benchmark::State &state) {
	std::vector<String> keys = engine_keys(text_keys((int)state.range(0)));
	HashMap<String, int> m;
	for (const String &k : keys) {
		m[k] = 1;
	}
	for (auto _ : state) {
		long sum = 0;
		for (const String &k : keys) {
			// Every stored value is 1 and the keys are unique, so the sum equals the key count.
			sum += *m.getptr(k);
		}
		benchmark::DoNotOptimize(sum);
	}
	state.SetItemsProcessed(state.iterations() * keys.size());
}

void BM_StdUnorderedMap_String_Lookup(benchmark::State &state) {
	std::vector<std::u32string> keys = std_keys(text_keys((int)state.range(0)));
	std::unordered_map<std::u32string, int, U32Djb2> m;
	for (const std::u32string &k : keys) {
		m[k] = 1;
	}
	for (auto _ : state) {
		long sum = 0;
		for (const std::u32string &k : keys) {
			// The map owns copies of its keys, so a hit has to compare the text as well as hash
			// it.
			sum += m.find(k)->second;
		}
		benchmark::DoNotOptimize(sum);
	}
	state.SetItemsProcessed(state.iterations() * keys.size());
}

void BM_HashMap_String_Erase(benchmark::State &state) {
	std::vector<String> keys = engine_keys(text_keys((int)state.range(0)));
	for (auto _ : state) {
		state.PauseTiming();
		HashMap<String, int> m;
		for (const String &k : keys) {
			m[k] = 1;
		}
		state.ResumeTiming();
		for (const String &k : keys) {
			// With unique keys each call removes one entry, leaving the map empty at the end.
			m.erase(k);
		}
		benchmark::DoNotOptimize(m.size());
	}
	state.SetItemsProcessed(state.iterations() * keys.size());
}

void BM_StdUnorderedMap_String_Erase(benchmark::State &state) {
	std::vector<std::u32string> keys = std_keys(text_keys((int)state.range(0)));
	for (auto _ : state) {
		state.PauseTiming();
		std::unordered_map<std::u32string, int, U32Djb2> m;
		for (const std::u32string &k : keys) {
			m[k] = 1;
		}
		state.ResumeTiming();
		for (const std::u32string &k : keys) {
			m.erase(k);
		}
		benchmark::DoNotOptimize(m.size());
	}
	state.SetItemsProcessed(state.iterations() * keys.size());
}

} // namespace

// Each pair shares its sizes, so results can be compared row by row; a size added to one side
// needs adding to the other.
BENCHMARK(BM_HashMap_String_Insert)->Arg(1000)->Arg(100000);
BENCHMARK(BM_StdUnorderedMap_String_Insert)->Arg(1000)->Arg(100000);
BENCHMARK(BM_HashMap_String_Lookup)->Arg(1000)->Arg(100000);
BENCHMARK(BM_StdUnorderedMap_String_Lookup)->Arg(1000)->Arg(100000);
BENCHMARK(BM_HashMap_String_Erase)->Arg(1000)->Arg(100000);
BENCHMARK(BM_StdUnorderedMap_String_Erase)->Arg(1000)->Arg(100000);
