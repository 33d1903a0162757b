// The check a script runtime makes on every executed line while a debugger
// runs: is_breakpoint(line, source). The store is a map of line -> set of
// interned source names; the outside reference is the same shape in std
// containers (std::map of std::set), with the same name keys.

#include "core/script_language.h"

#include <benchmark/benchmark.h>

#include <map>
#include <set>

namespace {

struct BenchDebugger : ScriptDebugger {
	void debug(ScriptLanguage *p_language, bool p_can_continue) override {}
	void send_message(const String &p_message, const Array &p_args) override {}
};

enum {
	SOURCE_COUNT = 10,
	BREAKPOINT_COUNT = 50,
	LINE_COUNT = 1000, // lines walked per iteration, almost all without a breakpoint
};

StringName source_name(int p_index) {
	return StringName(String("res://scripts/source_") + itos(p_index) + ".ovs");
}

void BM_ScriptDebugger_IsBreakpoint(benchmark::State &state) {
	BenchDebugger d;
	for (int i = 0; i < BREAKPOINT_COUNT; i++)
		d.insert_breakpoint(i * 37 % LINE_COUNT, source_name(i % SOURCE_COUNT));
	StringName running = source_name(3);
	for (auto _ : state) {
		int hits = 0;
		for (int line = 0; line < LINE_COUNT; line++)
			hits += d.is_breakpoint(line, running);
		benchmark::DoNotOptimize(hits);
	}
	state.SetItemsProcessed(state.iterations() * LINE_COUNT);
}
BENCHMARK(BM_ScriptDebugger_IsBreakpoint);

void BM_StdMapSet_IsBreakpoint(benchmark::State &state) {
	std::map<int, std::set<StringName>> store;
	StringName names[SOURCE_COUNT];
	for (int i = 0; i < SOURCE_COUNT; i++)
		names[i] = source_name(i);
	for (int i = 0; i < BREAKPOINT_COUNT; i++)
		store[i * 37 % LINE_COUNT].insert(names[i % SOURCE_COUNT]);
	const StringName running = names[3];
	for (auto _ : state) {
		int hits = 0;
		for (int line = 0; line < LINE_COUNT; line++) {
			auto it = store.find(line);
			hits += it != store.end() && it->second.count(running);
		}
		benchmark::DoNotOptimize(hits);
	}
	state.SetItemsProcessed(state.iterations() * LINE_COUNT);
}
BENCHMARK(BM_StdMapSet_IsBreakpoint);

} // namespace
