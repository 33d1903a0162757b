// StringName interning against a std::unordered_set<std::u32string> holding
// the same texts, over a table of 1024 distinct names of 12 to 20 characters
// (the shape of method and property names):
//
// - Lookup: a name made from a text that is already interned finds its entry
//   (hash the text, walk the bucket, compare, take a share), beside the set
//   finding the same text (form the u32string key, hash, compare).
// - Intern and release: names for 1024 texts not yet in the table are made
//   and then dropped (entry allocated, text copied, linked, later unlinked
//   and freed), beside the set inserting and erasing the same texts.
//
// Both sides of each pair are run once before timing and must agree on how
// many texts they found or added.

#include "core/string_db.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <unordered_set>
#include <vector>

namespace {

const int NAME_COUNT = 1024;

std::vector<std::string> make_texts(const char *p_prefix) {
	static const char *const words[] = { "transform", "position", "visible", "modulate", "rotation", "notification", "velocity", "scale" };
	std::vector<std::string> texts;
	for (int i = 0; i < NAME_COUNT; i++) {
		char buf[64];
		snprintf(buf, sizeof(buf), "%s%s_%d", p_prefix, words[i % 8], i);
		texts.push_back(buf);
	}
	return texts;
}

std::u32string u32_of(const std::string &p_text) {
	return std::u32string(p_text.begin(), p_text.end());
}

const std::vector<std::string> &held_texts() {
	static const std::vector<std::string> texts = make_texts("_");
	return texts;
}

const std::vector<std::string> &fresh_texts() {
	static const std::vector<std::string> texts = make_texts("_new");
	return texts;
}

// The interned names of held_texts(), alive for the whole run.
const std::vector<StringName> &held_names() {
	static const std::vector<StringName> names = [] {
		std::vector<StringName> n;
		for (const std::string &t : held_texts()) {
			n.push_back(StringName(t.c_str()));
		}
		return n;
	}();
	return names;
}

std::unordered_set<std::u32string> held_set() {
	std::unordered_set<std::u32string> set;
	for (const std::string &t : held_texts()) {
		set.insert(u32_of(t));
	}
	return set;
}

// Lookups -------------------------------------------------------------------

int engine_lookup_all(const std::vector<std::string> &p_texts) {
	const std::vector<StringName> &held = held_names();
	int found = 0;
	for (size_t i = 0; i < p_texts.size(); i++) {
		StringName n(p_texts[i].c_str());
		found += n == held[i];
	}
	return found;
}

int std_lookup_all(const std::unordered_set<std::u32string> &p_set, const std::vector<std::string> &p_texts) {
	int found = 0;
	for (const std::string &t : p_texts) {
		auto it = p_set.find(u32_of(t));
		found += it != p_set.end() && it->size() == t.size();
	}
	return found;
}

void BM_StringName_Lookup(benchmark::State &state) {
	const std::vector<std::string> &texts = held_texts();
	std::unordered_set<std::u32string> set = held_set();
	const int engine = engine_lookup_all(texts);
	const int reference = std_lookup_all(set, texts);
	if (engine != NAME_COUNT || engine != reference) {
		state.SkipWithError("the engine and the reference found different names");
		return;
	}
	for (auto _ : state) {
		benchmark::DoNotOptimize(engine_lookup_all(texts));
	}
	state.SetItemsProcessed(state.iterations() * NAME_COUNT);
}

void BM_StdUnorderedSet_Lookup(benchmark::State &state) {
	const std::vector<std::string> &texts = held_texts();
	std::unordered_set<std::u32string> set = held_set();
	if (std_lookup_all(set, texts) != engine_lookup_all(texts)) {
		state.SkipWithError("the engine and the reference found different names");
		return;
	}
	for (auto _ : state) {
		benchmark::DoNotOptimize(std_lookup_all(set, texts));
	}
	state.SetItemsProcessed(state.iterations() * NAME_COUNT);
}

// Intern and release ----------------------------------------------------------

// Interns every text (none is in the table yet), then drops them all; returns
// how many were new entries.
int engine_intern_release(const std::vector<std::string> &p_texts, std::vector<StringName> &r_scratch) {
	r_scratch.clear();
	int added = 0;
	for (const std::string &t : p_texts) {
		r_scratch.push_back(StringName(t.c_str()));
		added += r_scratch.back() != StringName();
	}
	r_scratch.clear();
	return added;
}

int std_insert_erase(std::unordered_set<std::u32string> &r_set, const std::vector<std::string> &p_texts) {
	int added = 0;
	for (const std::string &t : p_texts) {
		added += r_set.insert(u32_of(t)).second;
	}
	for (const std::string &t : p_texts) {
		r_set.erase(u32_of(t));
	}
	return added;
}

void BM_StringName_InternRelease(benchmark::State &state) {
	const std::vector<std::string> &texts = fresh_texts();
	held_names(); // the table holds the 1024 lookup names as well
	std::vector<StringName> scratch;
	scratch.reserve(NAME_COUNT);
	std::unordered_set<std::u32string> set = held_set();
	const int engine = engine_intern_release(texts, scratch);
	if (engine != NAME_COUNT || engine != std_insert_erase(set, texts) || StringName::search(texts[0].c_str()) != StringName()) {
		state.SkipWithError("the engine and the reference added different names");
		return;
	}
	for (auto _ : state) {
		benchmark::DoNotOptimize(engine_intern_release(texts, scratch));
	}
	state.SetItemsProcessed(state.iterations() * NAME_COUNT);
}

void BM_StdUnorderedSet_InsertErase(benchmark::State &state) {
	const std::vector<std::string> &texts = fresh_texts();
	std::unordered_set<std::u32string> set = held_set();
	std::vector<StringName> scratch;
	if (std_insert_erase(set, texts) != engine_intern_release(texts, scratch)) {
		state.SkipWithError("the engine and the reference added different names");
		return;
	}
	for (auto _ : state) {
		benchmark::DoNotOptimize(std_insert_erase(set, texts));
	}
	state.SetItemsProcessed(state.iterations() * NAME_COUNT);
}

} // namespace

BENCHMARK(BM_StringName_Lookup);
BENCHMARK(BM_StdUnorderedSet_Lookup);
BENCHMARK(BM_StringName_InternRelease);
BENCHMARK(BM_StdUnorderedSet_InsertErase);
