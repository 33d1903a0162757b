// StringName: interning a text that is already in the table, and comparing
// two names. References: building a std::u32string of the same text (the
// allocation and copy a plain string key would cost) and comparing two equal
// std::u32strings.

#include "core/string_db.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

const char *const TEXT = "_notification_transform_changed";

void BM_StringName_FromExisting(benchmark::State &state) {
	StringName held(TEXT);
	for (auto _ : state) {
		StringName n(TEXT);
		benchmark::DoNotOptimize(n.hash());
	}
}

void BM_StdU32String_FromText(benchmark::State &state) {
	const std::string text(TEXT);
	for (auto _ : state) {
		std::u32string s(text.begin(), text.end());
		benchmark::DoNotOptimize(s.data());
	}
}

void BM_StringName_Equal(benchmark::State &state) {
	StringName a(TEXT);
	StringName b{ String(TEXT) };
	for (auto _ : state) {
		benchmark::DoNotOptimize(a);
		benchmark::DoNotOptimize(b);
		bool eq = a == b;
		benchmark::DoNotOptimize(eq);
	}
}

void BM_StdU32String_Equal(benchmark::State &state) {
	const std::string text(TEXT);
	std::u32string a(text.begin(), text.end());
	std::u32string b(text.begin(), text.end());
	for (auto _ : state) {
		benchmark::DoNotOptimize(a);
		benchmark::DoNotOptimize(b);
		bool eq = a == b;
		benchmark::DoNotOptimize(eq);
	}
}

} // namespace

BENCHMARK(BM_StringName_FromExisting);
BENCHMARK(BM_StdU32String_FromText);
BENCHMARK(BM_StringName_Equal);
BENCHMARK(BM_StdU32String_Equal);
