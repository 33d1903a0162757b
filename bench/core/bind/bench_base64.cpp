// base64 encoding and decoding of the script bindings against OpenSSL's
// EVP_EncodeBlock and EVP_DecodeBlock, at 64 B, 4 KiB and 1 MiB of bytes.
// Both sides give the same text (checked before timing).

#include "core/bind/core_bind.h"

#include <openssl/evp.h>

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

// Repeatable filler from a linear congruential generator: a given size yields the same bytes on
// each call, so the benchmarks work on equal input. The unsigned product wraps at 32 bits by
// design. Bits 16 to 23 are taken because the lowest bits of such a generator repeat after a few
// steps. Seed 7 steps to 3429651764, giving a first byte of 108.
std::vector<unsigned char> bytes(size_t p_size) {
	std::vector<unsigned char> b(p_size);
	uint32_t seed = 7;
	for (unsigned char &c : b) {
		seed = seed * 1103515245u + 12345u;
		c = (unsigned char)(seed >> 16);
	}
	return b;
}

void BM_Base64_Encode(benchmark::State &state) {
	std::vector<unsigned char> in = bytes(state.range(0));
	// Four characters for each group of three bytes, rounded up, plus one for the terminator: 64
	// bytes make 22 groups, so 89.
	std::vector<char> out(4 * ((in.size() + 2) / 3) + 1);
	for (auto _ : state) {
		benchmark::DoNotOptimize(base64_encode(out.data(), in.data(), (unsigned)in.size()));
	}
	state.SetBytesProcessed(state.iterations() * (int64_t)in.size());
}

void BM_OpenSSL_EncodeBlock(benchmark::State &state) {
	std::vector<unsigned char> in = bytes(state.range(0));
	std::vector<unsigned char> out(4 * ((in.size() + 2) / 3) + 1);
	std::vector<char> ours(out.size());
	base64_encode(ours.data(), in.data(), (unsigned)in.size());
	EVP_EncodeBlock(out.data(), in.data(), (int)in.size());
	// The compared length includes the final byte, so the terminating zero must match as well.
	if (memcmp(out.data(), ours.data(), out.size()) != 0) {
		state.SkipWithError("different text");
		return;
	}
	for (auto _ : state) {
		benchmark::DoNotOptimize(EVP_EncodeBlock(out.data(), in.data(), (int)in.size()));
	}
	state.SetBytesProcessed(state.iterations() * (int64_t)in.size());
}

std::vector<char> encoded(size_t p_size) {
	std::vector<unsigned char> in = bytes(p_size);
	std::vector<char> text(4 * ((in.size() + 2) / 3) + 1);
	base64_encode(text.data(), in.data(), (unsigned)in.size());
	// Drops the terminator, leaving a length that is a multiple of 4, which EVP_DecodeBlock
	// requires.
	text.pop_back();
	return text;
}

void BM_Base64_Decode(benchmark::State &state) {
	std::vector<char> text = encoded(state.range(0));
	std::vector<unsigned char> out(3 * (text.size() / 4) + 1);
	for (auto _ : state) {
		benchmark::DoNotOptimize(base64_decode(out.data(), text.data(), (unsigned)text.size()));
	}
	state.SetBytesProcessed(state.iterations() * (int64_t)state.range(0));
}

void BM_OpenSSL_DecodeBlock(benchmark::State &state) {
	std::vector<char> text = encoded(state.range(0));
	// EVP_DecodeBlock writes three bytes for every four characters, padding included: 88
	// characters give 66 bytes even though only 64 were encoded.
	std::vector<unsigned char> out(3 * (text.size() / 4) + 1);
	for (auto _ : state) {
		benchmark::DoNotOptimize(EVP_DecodeBlock(out.data(), (const unsigned char *)text.data(), (int)text.size()));
	}
	// Counts decoded bytes, not characters of text, so the rate can be set beside the encoders'
	// rates.
	state.SetBytesProcessed(state.iterations() * (int64_t)state.range(0));
}

BENCHMARK(BM_Base64_Encode)->Arg(64)->Arg(4096)->Arg(1 << 20);
BENCHMARK(BM_OpenSSL_EncodeBlock)->Arg(64)->Arg(4096)->Arg(1 << 20);
BENCHMARK(BM_Base64_Decode)->Arg(64)->Arg(4096)->Arg(1 << 20);
BENCHMARK(BM_OpenSSL_DecodeBlock)->Arg(64)->Arg(4096)->Arg(1 << 20);

} // namespace
