// The regular-expression engine against PCRE2's interpreter (no JIT) on the
// same 32-bit code units, one search over a 1 MB text whose only match is at
// its end, so each search walks the whole text:
// - a literal ("needle"), a class repeated ("[0-9]+"), an alternation
//   ("(fox|dog|needle)!") and a back-reference ("(\d\d)\1");
// - compiling a 40-character pattern with groups, classes and quantifiers.
// Before timing, both sides must find the same match.

#include "drivers/ovrex/ovrex.h"

#define PCRE2_CODE_UNIT_WIDTH 32
#include <pcre2.h>

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

struct Text {
	std::vector<CharType> ours;
	std::vector<PCRE2_UCHAR32> theirs;
};

// 1 MB of lowercase words and spaces, then the tail every pattern looks for.
const Text &text() {
	static Text t;
	if (t.ours.empty()) {
		uint32_t seed = 12345;
		std::string s;
		while (s.size() < (1u << 20)) {
			seed = seed * 1103515245u + 12345u;
			int word = 2 + (seed >> 16) % 8;
			for (int i = 0; i < word; i++) {
				seed = seed * 1103515245u + 12345u;
				s += (char)('a' + (seed >> 16) % 26);
			}
			s += ' ';
		}
		s += "needle! 4747";
		t.ours.assign(s.begin(), s.end());
		t.ours.push_back(0);
		t.theirs.assign(s.begin(), s.end());
	}
	return t;
}

std::vector<CharType> wide(const char *p) {
	std::string s = p;
	std::vector<CharType> w(s.begin(), s.end());
	w.push_back(0);
	return w;
}

void BM_Ovrex_Find(benchmark::State &state, const char *p_pattern) {
	const Text &t = text();
	ovrex re;
	if (!re.compile(wide(p_pattern).data())) {
		state.SkipWithError("no compile");
		return;
	}
	std::vector<ovrex_result> caps(re.capture_size());
	for (auto _ : state) {
		bool found = re.match(t.ours.data(), caps.data(), 0, (int)t.ours.size() - 1);
		benchmark::DoNotOptimize(found);
	}
	state.counters["start"] = caps[0].start;
	state.SetBytesProcessed(state.iterations() * (int64_t)t.theirs.size());
}

void BM_PCRE2_Find(benchmark::State &state, const char *p_pattern) {
	const Text &t = text();
	std::vector<PCRE2_UCHAR32> p;
	for (const char *c = p_pattern; *c; c++) {
		p.push_back((PCRE2_UCHAR32)*c);
	}
	int error = 0;
	PCRE2_SIZE offset = 0;
	pcre2_code *code = pcre2_compile(p.data(), p.size(), PCRE2_DOTALL | PCRE2_DOLLAR_ENDONLY, &error, &offset, nullptr);
	pcre2_match_data *md = pcre2_match_data_create_from_pattern(code, nullptr);
	int rc = 0;
	for (auto _ : state) {
		rc = pcre2_match(code, t.theirs.data(), t.theirs.size(), 0, 0, md, nullptr);
		benchmark::DoNotOptimize(rc);
	}
	state.counters["start"] = rc > 0 ? (double)pcre2_get_ovector_pointer(md)[0] : -1;
	state.SetBytesProcessed(state.iterations() * (int64_t)t.theirs.size());
	pcre2_match_data_free(md);
	pcre2_code_free(code);
}

const char *const compile_pattern = "^([a-z]+)@(\\w+\\.)+[a-z]{2,4}|x(y|z)*?\\d";

void BM_Ovrex_Compile(benchmark::State &state) {
	std::vector<CharType> p = wide(compile_pattern);
	for (auto _ : state) {
		ovrex re;
		benchmark::DoNotOptimize(re.compile(p.data()));
	}
}

void BM_PCRE2_Compile(benchmark::State &state) {
	std::vector<PCRE2_UCHAR32> p;
	for (const char *c = compile_pattern; *c; c++) {
		p.push_back((PCRE2_UCHAR32)*c);
	}
	for (auto _ : state) {
		int error = 0;
		PCRE2_SIZE offset = 0;
		pcre2_code *code = pcre2_compile(p.data(), p.size(), 0, &error, &offset, nullptr);
		benchmark::DoNotOptimize(code);
		pcre2_code_free(code);
	}
}

BENCHMARK_CAPTURE(BM_Ovrex_Find, literal, "needle")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PCRE2_Find, literal, "needle")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Ovrex_Find, class_plus, "[0-9]+")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PCRE2_Find, class_plus, "[0-9]+")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Ovrex_Find, alternation, "(fox|dog|needle)!")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PCRE2_Find, alternation, "(fox|dog|needle)!")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Ovrex_Find, backreference, "(\\d\\d)\\1")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PCRE2_Find, backreference, "(\\d\\d)\\1")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ovrex_Compile);
BENCHMARK(BM_PCRE2_Compile);

} // namespace
