/*
 * Packs and unpacks whole buffers in one call, with FastLZ or zlib. A caller sizes its buffer with
 * get_max_compressed_buffer_size, calls compress, and later gives decompress the exact plain size,
 * which is checked against what the block yields. The bound and the compressor both start from
 * deflate_setup, so the bound is worked out for the settings really used.
 */
#include "core/io/compression.h"

#include <climits>
#include <cstring>

#include <zlib.h>

#include "core/error_macros.h"
#include "core/io/fastlz.h"
#include "core/os/memory.h"

// FastLZ is never handed fewer bytes than this.
static const int FASTLZ_MIN_INPUT = 16;

void *zipio_alloc(void *p_opaque, unsigned int p_items, unsigned int p_size) {
	(void)p_opaque;
	// Widened before multiplying, because 65536 items of 65536 bytes would wrap to 0 in 32 bits.
	// Where size_t is 32 bits wide, that request gets null, which zlib treats as out of memory.
	uint64_t bytes = (uint64_t)p_items * p_size;
	if (bytes > (uint64_t)SIZE_MAX) {
		return nullptr;
	}
	void *block = Memory::alloc_static((size_t)bytes, "");
	if (block) {
		memset(block, 0, (size_t)bytes);
	}
	return block;
}

void zipio_free(void *p_opaque, void *p_block) {
	(void)p_opaque;
	Memory::free_static(p_block);
}

// After success the stream owns memory, and the caller must release it with deflateEnd.
static bool deflate_setup(z_stream *r_stream) {
	memset(r_stream, 0, sizeof(*r_stream));
	r_stream->zalloc = zipio_alloc;
	r_stream->zfree = zipio_free;
	r_stream->opaque = Z_NULL;
	return deflateInit(r_stream, Z_DEFAULT_COMPRESSION) == Z_OK;
}

int Compression::compress(uint8_t *p_dst, const uint8_t *p_src, int p_src_size, Mode p_mode) {
	CHECK_COND_V(p_src_size < 0, -1);
	switch (p_mode) {
		case MODE_FASTLZ: {
			// A 5-byte input is compressed as those 5 bytes and 11 zeros. With size 0, p_src is
			// never read.
			if (p_src_size < FASTLZ_MIN_INPUT) {
				uint8_t src[FASTLZ_MIN_INPUT] = {};
				if (p_src_size > 0) {
					memcpy(src, p_src, p_src_size);
				}
				return fastlz_compress(src, FASTLZ_MIN_INPUT, p_dst);
			}
			return fastlz_compress(p_src, p_src_size, p_dst);
		}
		case MODE_DEFLATE: {
			z_stream strm;
			if (!deflate_setup(&strm)) {
				return -1;
			}
			int room = (int)deflateBound(&strm, (uLong)p_src_size);
			strm.avail_in = (uInt)p_src_size;
			strm.next_in = (Bytef *)p_src;
			strm.avail_out = (uInt)room;
			strm.next_out = p_dst;
			// One call can finish the stream because the output has at least deflateBound bytes of
			// room.
			deflate(&strm, Z_FINISH);
			int written = room - (int)strm.avail_out;
			deflateEnd(&strm);
			return written;
		}
	}
	FAIL_NOW_V(-1);
}

int Compression::get_max_compressed_buffer_size(int p_src_size, Mode p_mode) {
	CHECK_COND_V(p_src_size < 0, -1);
	switch (p_mode) {
		case MODE_FASTLZ: {
			// Computed in 64 bits, since the multiplication by 6 would overflow an int above
			// 357913941. For 1000 bytes the result is 1060.
			int64_t ss = (int64_t)p_src_size + (int64_t)p_src_size * 6 / 100;
			// The floor also covers padded inputs: an empty one is compressed as 16 bytes but
			// would otherwise get a bound of 0.
			if (ss < 66) {
				ss = 66;
			}
			return ss > INT_MAX ? -1 : (int)ss;
		}
		case MODE_DEFLATE: {
			z_stream strm;
			if (!deflate_setup(&strm)) {
				return -1;
			}
			uLong bound = deflateBound(&strm, (uLong)p_src_size);
			deflateEnd(&strm);
			return bound > (uLong)INT_MAX ? -1 : (int)bound;
		}
	}
	FAIL_NOW_V(-1);
}

Error Compression::decompress(uint8_t *p_dst, int p_dst_max, const uint8_t *p_src, int p_src_size, Mode p_mode) {
	CHECK_COND_V(p_dst_max < 0 || p_src_size < 0, ERR_INVALID_PARAMETER);
	switch (p_mode) {
		case MODE_FASTLZ: {
			int count;
			// The block holds 16 plain bytes, more than p_dst has room for, so it is decoded
			// locally and cut. For p_dst_max 5, the first 5 of 16 bytes are copied.
			if (p_dst_max < FASTLZ_MIN_INPUT) {
				uint8_t dst[FASTLZ_MIN_INPUT];
				count = fastlz_decompress(p_src, p_src_size, dst, FASTLZ_MIN_INPUT);
				CHECK_COND_V(count != FASTLZ_MIN_INPUT, ERR_FILE_CORRUPT);
				if (p_dst_max > 0) {
					memcpy(p_dst, dst, p_dst_max);
				}
				return OK;
			}
			count = fastlz_decompress(p_src, p_src_size, p_dst, p_dst_max);
			CHECK_COND_V(count != p_dst_max, ERR_FILE_CORRUPT);
			return OK;
		}
		case MODE_DEFLATE: {
			z_stream strm;
			memset(&strm, 0, sizeof(strm));
			strm.zalloc = zipio_alloc;
			strm.zfree = zipio_free;
			strm.opaque = Z_NULL;
			strm.avail_in = 0;
			strm.next_in = Z_NULL;
			int err = inflateInit(&strm);
			if (err != Z_OK) {
				PRINT_ERROR("Condition ' err!=0 ' is true.");
				return ERR_OUT_OF_MEMORY;
			}

			strm.avail_in = (uInt)p_src_size;
			strm.next_in = (Bytef *)p_src;
			strm.avail_out = (uInt)p_dst_max;
			strm.next_out = p_dst;
			err = inflate(&strm, Z_FINISH);
			// With p_dst_max 100, a stream of 120 plain bytes runs out of room before
			// Z_STREAM_END, and one of 80 ends with 20 bytes unused. Both are refused.
			bool whole = err == Z_STREAM_END && strm.avail_out == 0;
			// Comes before the checks so that the error returns release zlib's memory too.
			inflateEnd(&strm);
			if (err != Z_STREAM_END) {
				PRINT_ERROR("Condition ' err!=1 ' is true.");
				return ERR_FILE_CORRUPT;
			}
			// A stream that ends early is a block of another size than recorded.
			CHECK_COND_V(!whole, ERR_FILE_CORRUPT);
			return OK;
		}
	}
	PRINT_ERROR("Method/Function Failed.");
	return ERR_INVALID_PARAMETER;
}
