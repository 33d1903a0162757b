#include "drivers/etc1/image_etc.h"

#include "core/error_macros.h"

#include <cstring>

#include <android/ETC1/etc1.h>

static int nearest_power_of_2(int p_v) {
	return p_v < 1 ? 1 : (int)next_power_of_2((unsigned int)p_v);
}

// Tiles across a level side.
static inline int _etc_tiles(int p_side) {
	return p_side < 8 ? 1 : p_side / 4;
}

void _compress_etc(Image *p_img) {
	CHECK_NULL(p_img);
	Image img = *p_img;
	int imgw = img.get_width();
	int imgh = img.get_height();
	// clang-format off
	CHECK_COND(nearest_power_of_2(imgw)!=imgw || nearest_power_of_2(imgh)!=imgh);
	// clang-format on
	// Block data cannot be read as pixels; such an image stays as it is.
	CHECK_COND(img.get_format() > Image::FORMAT_INDEXED_ALPHA);
	CHECK_COND(img.empty());
	if (img.get_format() != Image::FORMAT_RGB) {
		img.convert(Image::FORMAT_RGB);
	}
	CHECK_COND(img.get_format() != Image::FORMAT_RGB);

	// The ETC1 chain ends at one tile (4 x 4); levels past it, each one tile
	// again, are not kept, as the image could not hold them.
	int levels = MIN(img.get_mipmaps(), Image::get_image_required_mipmaps(imgw, imgh, Image::FORMAT_ETC));
	int size = Image::get_image_data_size(imgw, imgh, Image::FORMAT_ETC, levels);
	DVector<uint8_t> out;
	CHECK_COND(out.resize(size) != OK);
	{
		DVector<uint8_t> src = img.get_data();
		DVector<uint8_t>::Read r = src.read();
		DVector<uint8_t>::Write w = out.write();
		int at = 0;
		int lw = imgw, lh = imgh;
		for (int i = 0; i <= levels; i++) {
			int ofs = img.get_mipmap_offset(i);
			CHECK_COND(ofs < 0);
			const uint8_t *level = r.ptr() + ofs;
			for (int ty = 0; ty < _etc_tiles(lh); ty++) {
				for (int tx = 0; tx < _etc_tiles(lw); tx++) {
					uint8_t tile[ETC1_DECODED_BLOCK_SIZE];
					memset(tile, 0, sizeof(tile));
					for (int y = 0; y < 4 && ty * 4 + y < lh; y++) {
						for (int x = 0; x < 4 && tx * 4 + x < lw; x++) {
							memcpy(tile + (y * 4 + x) * 3, level + ((ty * 4 + y) * lw + tx * 4 + x) * 3, 3);
						}
					}
					CHECK_COND(at + ETC1_ENCODED_BLOCK_SIZE > size);
					etc1_encode_block(tile, 0xFFFF, w.ptr() + at);
					at += ETC1_ENCODED_BLOCK_SIZE;
				}
			}
			lw = MAX(1, lw >> 1);
			lh = MAX(1, lh >> 1);
		}
		CHECK_COND(at != size);
	}
	Image result(imgw, imgh, levels, Image::FORMAT_ETC, out);
	CHECK_COND(result.empty());
	*p_img = result;
}

void _decompress_etc(Image *p_img) {
	CHECK_NULL(p_img);
	CHECK_COND(p_img->get_format() != Image::FORMAT_ETC);
	int imgw = p_img->get_width();
	int imgh = p_img->get_height();
	// The RGB chain ends at 1 x 1 where the ETC chain ends at one tile, so
	// a base below 4 x 4 keeps fewer levels (a 1 x 1 ETC image may have one).
	int levels = MIN(p_img->get_mipmaps(), Image::get_image_required_mipmaps(imgw, imgh, Image::FORMAT_RGB));
	DVector<uint8_t> src = p_img->get_data();
	int src_len = src.size();

	int size = Image::get_image_data_size(imgw, imgh, Image::FORMAT_RGB, levels);
	DVector<uint8_t> out;
	CHECK_COND(out.resize(size) != OK);
	{
		DVector<uint8_t>::Read r = src.read();
		DVector<uint8_t>::Write w = out.write();
		memset(w.ptr(), 0, size);
		int at = 0;
		int lw = imgw, lh = imgh;
		for (int i = 0; i <= levels; i++) {
			int ofs = p_img->get_mipmap_offset(i);
			CHECK_COND(ofs < 0);
			int tile = 0;
			for (int ty = 0; ty < _etc_tiles(lh); ty++) {
				for (int tx = 0; tx < _etc_tiles(lw); tx++, tile++) {
					int64_t block = (int64_t)ofs + (int64_t)tile * ETC1_ENCODED_BLOCK_SIZE;
					// Tiles past the data stay black.
					if (block + ETC1_ENCODED_BLOCK_SIZE > src_len) {
						continue;
					}
					uint8_t px[ETC1_DECODED_BLOCK_SIZE];
					etc1_decode_block(r.ptr() + block, px);
					for (int y = 0; y < 4 && ty * 4 + y < lh; y++) {
						for (int x = 0; x < 4 && tx * 4 + x < lw; x++) {
							memcpy(w.ptr() + at + ((ty * 4 + y) * lw + tx * 4 + x) * 3, px + (y * 4 + x) * 3, 3);
						}
					}
				}
			}
			at += lw * lh * 3;
			lw = MAX(1, lw >> 1);
			lh = MAX(1, lh >> 1);
		}
	}
	Image result(imgw, imgh, levels, Image::FORMAT_RGB, out);
	CHECK_COND(result.empty());
	if (levels > 0) {
		result.generate_mipmaps(-1, true);
	}
	*p_img = result;
}

void _register_etc1_compress_func() {
	Image::_image_compress_etc_func = _compress_etc;
	Image::_image_decompress_etc = _decompress_etc;
}
