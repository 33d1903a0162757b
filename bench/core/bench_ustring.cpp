// String against std::u32string (the same 32-bit elements) for appends,
// search, equality and hashing, and the number conversions against the C
// and C++ libraries (snprintf, strtod, std::to_chars).

#include "core/ustring.h"

#include <benchmark/benchmark.h>

#include <charconv>
#include <cmath>

#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

// Lower-case words of 2 to 9 letters with spaces, deterministic.
std::u32string make_text(int p_length, unsigned p_seed) {
	std::mt19937 rng(p_seed);
	std::u32string s;
	while ((int)s.size() < p_length) {
		// The remainder is 0 to 7, which gives words of 2 to 9 letters.
		int word = 2 + rng() % 8;
		for (int i = 0; i < word; i++) {
			s += (char32_t)('a' + rng() % 26);
		}
		s += U' ';
	}
	// The loop adds whole words with their space, so it can overshoot by up to nine characters.
	// The cut makes the length exact and may split the last word.
	s.resize(p_length);
	return s;
}

String to_string(const std::u32string &p_s) {
	// The pointer cast relies on CharType having the size and layout of char32_t.
	return String((const CharType *)p_s.c_str(), (int)p_s.size());
}

// --- Appending ten-character pieces up to the range's length ---

void BM_String_Concat(benchmark::State &state) {
	String piece = to_string(U"abcdefghij");
	// Integer division: a range of 100 gives 10 appends and 10000 gives 1000. A range that is not
	// a multiple of ten would be rounded down.
	int count = (int)state.range(0) / 10;
	for (auto _ : state) {
		// Starts empty in each iteration, so growing the storage is part of the measured cost.
		String s;
		for (int i = 0; i < count; i++) {
			s += piece;
		}
		benchmark::DoNotOptimize(s.ptr());
	}
	state.SetItemsProcessed(state.iterations() * count);
}

void BM_StdU32String_Concat(benchmark::State &state) {
	std::u32string piece = U"abcdefghij";
	int count = (int)state.range(0) / 10;
	for (auto _ : state) {
		std::u32string s;
		for (int i = 0; i < count; i++) {
			s += piece;
		}
		benchmark::DoNotOptimize(s.data());
	}
	state.SetItemsProcessed(state.iterations() * count);
}

// --- Finding a word that occurs only at the end of the text ---

void BM_String_Find(benchmark::State &state) {
	std::u32string text = make_text((int)state.range(0), 1);
	// The extra x puts the match one character before the end. For a range of 64 the text has 71
	// characters.
	text += U"needlex";
	String s = to_string(text);
	String needle = to_string(U"needle");
	for (auto _ : state) {
		benchmark::DoNotOptimize(s.find(needle));
	}
	// text.size() includes the seven appended characters, so a range of 64 counts 71 * 4 = 284
	// bytes per iteration.
	state.SetBytesProcessed(state.iterations() * text.size() * sizeof(char32_t));
}

void BM_StdU32String_Find(benchmark::State &state) {
	std::u32string text = make_text((int)state.range(0), 1);
	text += U"needlex";
	std::u32string needle = U"needle";
	for (auto _ : state) {
		benchmark::DoNotOptimize(text.find(needle));
	}
	state.SetBytesProcessed(state.iterations() * text.size() * sizeof(char32_t));
}

// --- Equality of two equal texts in separate blocks ---

void BM_String_Equal(benchmark::State &state) {
	std::u32string text = make_text((int)state.range(0), 2);
	String a = to_string(text);
	String b = to_string(text);
	for (auto _ : state) {
		benchmark::DoNotOptimize(a == b);
	}
}

void BM_StdU32String_Equal(benchmark::State &state) {
	std::u32string a = make_text((int)state.range(0), 2);
	// Copying a std::u32string gives b a buffer of its own, so the comparison has to read the
	// characters.
	std::u32string b = a;
	for (auto _ : state) {
		benchmark::DoNotOptimize(a == b);
	}
}

// --- Hashing ---

void BM_String_Hash(benchmark::State &state) {
	String s = to_string(make_text((int)state.range(0), 3));
	for (auto _ : state) {
		benchmark::DoNotOptimize(s.hash());
	}
}

void BM_StdU32String_Hash(benchmark::State &state) {
	std::u32string s = make_text((int)state.range(0), 3);
	std::hash<std::u32string> hasher;
	for (auto _ : state) {
		benchmark::DoNotOptimize(hasher(s));
	}
}

// --- Number text ---

std::vector<double> number_values() {
	std::mt19937 rng(4);
	std::vector<double> v;
	for (int i = 0; i < 256; i++) {
		// The quotient lies in 0 to 1, so the values span -100000 to 100000: a draw of 0 gives
		// -100000 and the largest draw gives 100000.
		v.push_back(((double)rng() / rng.max() - 0.5) * 2e5);
	}
	return v;
}

void BM_String_Num(benchmark::State &state) {
	std::vector<double> values = number_values();
	size_t i = 0;
	for (auto _ : state) {
		// The mask cycles through the values and works because there are exactly 256, a power of
		// two. Index 256 wraps to 0.
		String s = String::num(values[i++ & 255]);
		benchmark::DoNotOptimize(s.ptr());
	}
}

// The same text with the C library: "%lf", then trailing zeros removed,
// into a std::string.
void BM_Snprintf_Num(benchmark::State &state) {
	std::vector<double> values = number_values();
	size_t i = 0;
	for (auto _ : state) {
		char buf[512];
		int n = snprintf(buf, sizeof(buf), "%lf", values[i++ & 255]);
		// "%lf" prints six decimals, so this loop stops at the point at the latest and leaves the
		// zeros of the whole part alone. 1.500000 becomes 1.5, while 100.000000 becomes "100." and
		// loses its point below.
		while (n > 1 && buf[n - 1] == '0') {
			n--;
		}
		if (n > 1 && buf[n - 1] == '.') {
			n--;
		}
		std::string s(buf, n);
		benchmark::DoNotOptimize(s.data());
	}
}

// Shortest round-trip text: random bit patterns (every exponent), so the
// digit search runs its whole range. The reference is std::to_chars, which
// gives the shortest text for a double in one pass; checked once that both
// texts read back to the value.
std::vector<double> shortest_values() {
	std::mt19937_64 rng(5);
	std::vector<double> v;
	while (v.size() < 256) {
		uint64_t bits = rng();
		double d;
		// Copying the bytes reinterprets the bits as a double without breaking the aliasing rules.
		memcpy(&d, &bits, sizeof(d));
		// Infinities and NaNs are dropped and drawn again until 256 finite values exist. A NaN
		// would also fail the read-back check, as it compares unequal to itself.
		if (std::isfinite(d)) {
			v.push_back(d);
		}
	}
	return v;
}

bool shortest_agree() {
	for (double v : shortest_values()) {
		char buf[64];
		// std::to_chars writes no terminator, so one byte is held back for the zero that strtod
		// needs.
		std::to_chars_result r = std::to_chars(buf, buf + sizeof(buf) - 1, v);
		*r.ptr = 0;
		// Compares the values read back, exactly and without a tolerance. The two texts themselves
		// are not compared, nor are their lengths.
		if (strtod(buf, nullptr) != v || String::num_shortest(v).to_double() != v) {
			return false;
		}
	}
	return true;
}

void BM_String_NumShortest(benchmark::State &state) {
	// Runs ahead of the timed loop, so the check adds nothing to the measurement.
	if (!shortest_agree()) {
		state.SkipWithError("a shortest text does not read back to its value");
		return;
	}
	std::vector<double> values = shortest_values();
	size_t i = 0;
	for (auto _ : state) {
		String s = String::num_shortest(values[i++ & 255]);
		benchmark::DoNotOptimize(s.ptr());
	}
}

void BM_StdToChars_Shortest(benchmark::State &state) {
	if (!shortest_agree()) {
		state.SkipWithError("a shortest text does not read back to its value");
		return;
	}
	std::vector<double> values = shortest_values();
	size_t i = 0;
	for (auto _ : state) {
		char buf[64];
		// The whole buffer can be used here, since the string is built from the pointer range and
		// needs no terminator.
		std::to_chars_result r = std::to_chars(buf, buf + sizeof(buf), values[i++ & 255]);
		std::string s(buf, r.ptr);
		benchmark::DoNotOptimize(s.data());
	}
}

std::vector<std::string> number_texts() {
	std::vector<std::string> texts;
	for (double v : number_values()) {
		char buf[64];
		// Nine significant digits may not identify the double exactly. That does not matter here,
		// because the texts serve only as parser input.
		snprintf(buf, sizeof(buf), "%.9g", v);
		texts.push_back(buf);
	}
	return texts;
}

void BM_String_ToDouble(benchmark::State &state) {
	std::vector<std::string> texts = number_texts();
	size_t i = 0;
	for (auto _ : state) {
		benchmark::DoNotOptimize(String::to_double(texts[i++ & 255].c_str()));
	}
}

void BM_Strtod(benchmark::State &state) {
	std::vector<std::string> texts = number_texts();
	size_t i = 0;
	for (auto _ : state) {
		benchmark::DoNotOptimize(strtod(texts[i++ & 255].c_str(), nullptr));
	}
}

} // namespace

// Both sides of a pair take the same ranges, which keeps their rows comparable.
BENCHMARK(BM_String_Concat)->Arg(100)->Arg(10000);
BENCHMARK(BM_StdU32String_Concat)->Arg(100)->Arg(10000);
BENCHMARK(BM_String_Find)->Arg(64)->Arg(4096);
BENCHMARK(BM_StdU32String_Find)->Arg(64)->Arg(4096);
BENCHMARK(BM_String_Equal)->Arg(16)->Arg(1024);
BENCHMARK(BM_StdU32String_Equal)->Arg(16)->Arg(1024);
BENCHMARK(BM_String_Hash)->Arg(16)->Arg(1024);
BENCHMARK(BM_StdU32String_Hash)->Arg(16)->Arg(1024);
// The number benchmarks take no range: each cycles through its fixed set of 256 inputs, one
// conversion per iteration.
BENCHMARK(BM_String_Num);
BENCHMARK(BM_Snprintf_Num);
BENCHMARK(BM_String_NumShortest);
BENCHMARK(BM_StdToChars_Shortest);
BENCHMARK(BM_String_ToDouble);
BENCHMARK(BM_Strtod);
