#pragma once

// One-shot buffer compression in two modes. No header of its own: callers
// store the mode and both sizes (the compressed file keeps them in its header
// and block table). No state between calls, so calls may run on any thread.
//
//   MODE_FASTLZ  a raw FastLZ block; inputs under 16 bytes are compressed as
//                16 bytes zero-padded, so every block holds at least 16 plain
//                bytes and decompress cuts them back to the size asked for.
//   MODE_DEFLATE a zlib stream (two-byte header, Deflate, Adler-32 trailer),
//                default level, 32 KiB window.
//
// zlib allocates through the engine's static allocator (zipio_alloc/free).

#include <cstdint>

#include "core/error_list.h"

class Compression {
public:
	enum Mode : int32_t {
		MODE_FASTLZ = 0,
		MODE_DEFLATE = 1,
	};

	// Bytes written to p_dst, or -1 for an unknown mode or a zlib set-up
	// failure. p_dst holds at least get_max_compressed_buffer_size bytes.
	static int compress(uint8_t *p_dst, const uint8_t *p_src, int p_src_size, Mode p_mode);
	// The worst-case compressed size, or -1.
	static int get_max_compressed_buffer_size(int p_src_size, Mode p_mode);
	// Decodes one block of exactly p_src_size bytes into exactly p_dst_max
	// plain bytes. ERR_FILE_CORRUPT when the block does not decode to that
	// size (truncated, corrupt, or another size than recorded); p_dst then
	// holds no trustworthy bytes. ERR_INVALID_PARAMETER for an unknown mode
	// or negative sizes, ERR_OUT_OF_MEMORY when zlib cannot be set up.
	static Error decompress(uint8_t *p_dst, int p_dst_max, const uint8_t *p_src, int p_src_size, Mode p_mode);
};

// zlib's allocation hooks: zero-filled blocks from the static allocator.
void *zipio_alloc(void *p_opaque, unsigned int p_items, unsigned int p_size);
void zipio_free(void *p_opaque, void *p_block);
