// Compression of 4096-byte blocks (the compressed file's block size) in both
// modes, beside zlib's own deflate/inflate on the same blocks. Every codec is
// checked once, before timing, to give the block back unchanged.

#include "core/io/compression.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>
#include <vector>

#include <zlib.h>

namespace {

const int BLOCK = 4096;

// Text-like: words from a small vocabulary, as resource files mostly are.
std::vector<uint8_t> block() {
	// The modulus used to pick a word below must equal the number of entries here, 10.
	static const char *words[] = { "node", "transform", "position", "= ", "Vector3( ", "0.5, ", "1, ", "\"res://", "scene", "\n" };
	// The fixed seed makes each call return the same block, so the ratios and times of the
	// different codecs refer to identical input.
	std::mt19937 rng(11);
	std::vector<uint8_t> b;
	while (b.size() < BLOCK) {
		const char *w = words[rng() % 10];
		// The second condition cuts the last word short where needed, so the block ends at exactly
		// 4096 bytes.
		while (*w && b.size() < BLOCK) {
			b.push_back((uint8_t)*w++);
		}
	}
	return b;
}

std::vector<uint8_t> engine_pack(const std::vector<uint8_t> &p_plain, Compression::Mode p_mode) {
	// The buffer is first sized for the worst case, then cut to the length that compress returns.
	std::vector<uint8_t> out((size_t)Compression::get_max_compressed_buffer_size(BLOCK, p_mode));
	out.resize((size_t)Compression::compress(out.data(), p_plain.data(), BLOCK, p_mode));
	return out;
}

std::vector<uint8_t> zlib_pack(const std::vector<uint8_t> &p_plain) {
	std::vector<uint8_t> out(compressBound(BLOCK));
	z_stream s = {};
	deflateInit(&s, Z_DEFAULT_COMPRESSION);
	s.next_in = (Bytef *)p_plain.data();
	s.avail_in = BLOCK;
	s.next_out = out.data();
	s.avail_out = (uInt)out.size();
	// compressBound leaves enough room for the whole result, so a single call with Z_FINISH
	// completes the stream.
	deflate(&s, Z_FINISH);
	out.resize(s.total_out);
	deflateEnd(&s);
	return out;
}

// r_plain must already have the expected plain size, as that sets the output limit; it is not
// resized here. A stream that is cut short, damaged or too long for the buffer does not reach
// Z_STREAM_END and gives false. Callers still compare the bytes.
bool zlib_unpack(const std::vector<uint8_t> &p_packed, std::vector<uint8_t> &r_plain) {
	z_stream s = {};
	inflateInit(&s);
	s.next_in = (Bytef *)p_packed.data();
	s.avail_in = (uInt)p_packed.size();
	s.next_out = r_plain.data();
	s.avail_out = (uInt)r_plain.size();
	int r = inflate(&s, Z_FINISH);
	inflateEnd(&s);
	return r == Z_STREAM_END;
}

void check(bool p_ok) {
	if (!p_ok) {
		// Unlike an assert, this also stops builds that define NDEBUG.
		abort(); // the codecs disagree: the figures would mean nothing
	}
}

void BM_Compression_Compress(benchmark::State &state) {
	// The registered Arg carries the mode as an integer, so one function serves both codecs.
	Compression::Mode mode = (Compression::Mode)state.range(0);
	const std::vector<uint8_t> plain = block();
	std::vector<uint8_t> back(BLOCK);
	std::vector<uint8_t> packed = engine_pack(plain, mode);
	check(Compression::decompress(back.data(), BLOCK, packed.data(), (int)packed.size(), mode) == OK && back == plain);

	// Allocated once outside the loop, so the timing covers compress without this buffer's
	// allocation.
	std::vector<uint8_t> out((size_t)Compression::get_max_compressed_buffer_size(BLOCK, mode));
	for (auto _ : state) {
		benchmark::DoNotOptimize(Compression::compress(out.data(), plain.data(), BLOCK, mode));
	}
	state.SetBytesProcessed(state.iterations() * BLOCK);
	// Packed size over plain size, so smaller is better: 1024 bytes from 4096 would show as 0.25.
	state.counters["ratio"] = (double)packed.size() / BLOCK;
}
BENCHMARK(BM_Compression_Compress)->Arg(Compression::MODE_FASTLZ)->Arg(Compression::MODE_DEFLATE);

void BM_Compression_Decompress(benchmark::State &state) {
	Compression::Mode mode = (Compression::Mode)state.range(0);
	const std::vector<uint8_t> plain = block();
	const std::vector<uint8_t> packed = engine_pack(plain, mode);
	std::vector<uint8_t> back(BLOCK);
	check(Compression::decompress(back.data(), BLOCK, packed.data(), (int)packed.size(), mode) == OK && back == plain);
	for (auto _ : state) {
		// Each pass overwrites the same buffer, which keeps its allocation out of the figure.
		benchmark::DoNotOptimize(Compression::decompress(back.data(), BLOCK, packed.data(), (int)packed.size(), mode));
	}
	state.SetBytesProcessed(state.iterations() * BLOCK);
}
BENCHMARK(BM_Compression_Decompress)->Arg(Compression::MODE_FASTLZ)->Arg(Compression::MODE_DEFLATE);

void BM_Zlib_Deflate(benchmark::State &state) {
	const std::vector<uint8_t> plain = block();
	std::vector<uint8_t> back(BLOCK);
	std::vector<uint8_t> packed = zlib_pack(plain);
	check(zlib_unpack(packed, back) && back == plain);
	for (auto _ : state) {
		// The time includes allocating the output and setting up and tearing down the deflate
		// state for every block.
		benchmark::DoNotOptimize(zlib_pack(plain));
	}
	state.SetBytesProcessed(state.iterations() * BLOCK);
	state.counters["ratio"] = (double)packed.size() / BLOCK;
}
BENCHMARK(BM_Zlib_Deflate);

void BM_Zlib_Inflate(benchmark::State &state) {
	const std::vector<uint8_t> plain = block();
	const std::vector<uint8_t> packed = zlib_pack(plain);
	std::vector<uint8_t> back(BLOCK);
	check(zlib_unpack(packed, back) && back == plain);
	for (auto _ : state) {
		// Inflate state is likewise created and freed on each pass, but the output buffer is
		// reused.
		benchmark::DoNotOptimize(zlib_unpack(packed, back));
	}
	// Counts plain bytes rather than packed ones, so the rates for packing and unpacking share one
	// unit.
	state.SetBytesProcessed(state.iterations() * BLOCK);
}
BENCHMARK(BM_Zlib_Inflate);

} // namespace
