// Filling a Dictionary of 10^4 and 10^5 String keys against
// std::unordered_map<std::u32string, int> doing the same inserts, once into a
// non-shared dictionary (the kind engine code makes: decoders, the JSON
// reader, metadata) and once into a shared one. Before timing, each pair
// checks that both maps end with the same keys and values.

#include "core/dictionary.h"
#include "core/variant.h"

#include <benchmark/benchmark.h>

#include <string>
#include <unordered_map>
#include <vector>

namespace {

struct Keys {
	std::vector<Variant> engine;
	std::vector<std::u32string> std;
};

const Keys &keys(int p_count) {
	static std::unordered_map<int, Keys> made;
	Keys &k = made[p_count];
	if (k.engine.empty()) {
		for (int i = 0; i < p_count; i++) {
			const std::string s = "key_" + std::to_string(i * 7919);
			k.engine.push_back(String(s.c_str()));
			k.std.emplace_back(s.begin(), s.end());
		}
	}
	return k;
}

Dictionary fill_dictionary(const Keys &p_keys, bool p_shared) {
	Dictionary d(p_shared);
	const int n = (int)p_keys.engine.size();
	for (int i = 0; i < n; i++) {
		d[p_keys.engine[i]] = i;
	}
	return d;
}

std::unordered_map<std::u32string, int> fill_std(const Keys &p_keys) {
	std::unordered_map<std::u32string, int> m;
	const int n = (int)p_keys.std.size();
	for (int i = 0; i < n; i++) {
		m[p_keys.std[i]] = i;
	}
	return m;
}

// Both sides hold every key with its index as value.
bool same_answer(const Keys &p_keys, bool p_shared) {
	const Dictionary d = fill_dictionary(p_keys, p_shared);
	const std::unordered_map<std::u32string, int> m = fill_std(p_keys);
	if (d.size() != (int)m.size()) {
		return false;
	}
	for (size_t i = 0; i < p_keys.std.size(); i++) {
		const Variant *v = d.getptr(p_keys.engine[i]);
		if (!v || (int)*v != m.at(p_keys.std[i])) {
			return false;
		}
	}
	return true;
}

void dictionary_fill(benchmark::State &state, bool p_shared) {
	const Keys &k = keys((int)state.range(0));
	if (!same_answer(k, p_shared)) {
		state.SkipWithError("Dictionary and std::unordered_map disagree");
		return;
	}
	for (auto _ : state) {
		Dictionary d = fill_dictionary(k, p_shared);
		benchmark::DoNotOptimize(d.size());
	}
	state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_Dictionary_FillNonShared(benchmark::State &state) { dictionary_fill(state, false); }
void BM_Dictionary_FillShared(benchmark::State &state) { dictionary_fill(state, true); }

void BM_StdUnorderedMap_Fill(benchmark::State &state) {
	const Keys &k = keys((int)state.range(0));
	if (!same_answer(k, false)) {
		state.SkipWithError("Dictionary and std::unordered_map disagree");
		return;
	}
	for (auto _ : state) {
		std::unordered_map<std::u32string, int> m = fill_std(k);
		benchmark::DoNotOptimize(m.size());
	}
	state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(BM_Dictionary_FillNonShared)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Dictionary_FillShared)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StdUnorderedMap_Fill)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace
