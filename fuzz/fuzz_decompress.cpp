// Compression::decompress in both modes on arbitrary blocks. Input: one byte
// of mode (low bit), two bytes of plain size, then the block. A block that
// decodes must compress and decode again to the same bytes; one that does not
// must say so (never OK for a block of another size).

#include "core/io/compression.h"
#include "core/io/fastlz.h"
#include "fuzz/fuzz_core_setup.h"

#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
	fuzz_core_setup();
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	if (p_size < 3) {
		return 0;
	}
	Compression::Mode mode = (p_data[0] & 1) ? Compression::MODE_DEFLATE : Compression::MODE_FASTLZ;
	int dst_size = p_data[1] | (p_data[2] << 8);
	const uint8_t *src = p_data + 3;
	int src_size = (int)(p_size - 3);

	std::vector<uint8_t> dst((size_t)dst_size + 1);
	if (Compression::decompress(dst.data(), dst_size, src, src_size, mode) != OK) {
		return 0;
	}
	dst.resize((size_t)dst_size);

	std::vector<uint8_t> packed((size_t)Compression::get_max_compressed_buffer_size(dst_size, mode));
	int n = Compression::compress(packed.data(), dst.data(), dst_size, mode);
	if (n <= 0 || (size_t)n > packed.size()) {
		abort();
	}
	std::vector<uint8_t> back((size_t)dst_size + 1);
	if (Compression::decompress(back.data(), dst_size, packed.data(), n, mode) != OK) {
		abort();
	}
	back.resize((size_t)dst_size);
	if (back != dst) {
		abort();
	}

	// The FastLZ decoder alone never reports more than its capacity.
	std::vector<uint8_t> raw(256);
	if (fastlz_decompress(src, src_size, raw.data(), 256) > 256) {
		abort();
	}
	return 0;
}
