#include "drivers/png/image_loader_png.h"

#include "core/error_macros.h"
#include "core/os/memory.h"
#include "core/print_string.h"

#include <csetjmp>
#include <cstring>

// Source record of the memory read callback. A negative size means no
// bound.
struct PNGReadCursor {
	int32_t offset = 0; // bytes already handed out
	int32_t size = 0;   // bytes available
	const uint8_t *data = nullptr;
	int64_t padded = 0; // zeros handed out past the end
};

// Zeros handed out past the end at most: a chunk's checksum and the next
// chunk's header, where libpng stops.
static constexpr int64_t PNG_MAX_PADDING = 12;

// Hands out what is left and pads the rest of the request with zeros: a
// stream cut short then fails on its next chunk header, inside libpng. A
// chunk that claims more data than is left ends the read at once instead:
// fed zeros, libpng would read up to the length field's 2 GiB before the
// chunk's checksum failed.
static void user_read_data(png_structp p_png, png_bytep p_data, png_size_t p_length) {
	PNGReadCursor *cursor = (PNGReadCursor *)png_get_io_ptr(p_png);
	png_size_t avail = p_length;
	if (cursor->size >= 0) {
		int64_t left = (int64_t)cursor->size - cursor->offset;
		avail = left <= 0 ? 0 : MIN((png_size_t)left, p_length);
	}
	if (avail) {
		memcpy(p_data, cursor->data + cursor->offset, avail);
	}
	cursor->offset += (int32_t)avail;
	if (avail < p_length) {
		cursor->padded += int64_t(p_length - avail);
		if (cursor->padded > PNG_MAX_PADDING) {
			png_error(p_png, "Read Error");
		}
		memset(p_data + avail, 0, p_length - avail);
	}
}

void ImageLoaderPNG::_read_png_data(png_structp p_png, png_bytep p_data, png_size_t p_length) {
	FileAccess *f = (FileAccess *)png_get_io_ptr(p_png);
	// A request is at most one chunk of libpng's own reading, far below 2^31.
	int got = f->get_buffer(p_data, (int)p_length);
	if (got != (int)p_length) {
		png_error(p_png, "Read Error");
	}
}

static void _png_error_function(png_structp, png_const_charp p_text) {
	_err_print_error("_png_error_function", __FILE__, __LINE__, p_text);
}

static void _png_warn_function(png_structp, png_const_charp p_text) {
	_err_print_error("_png_warn_function", __FILE__, __LINE__, p_text);
}

// The memory pointer names the most one allocation may take; libpng meets
// a refusal as a chunk it has no room for.
static png_voidp _png_malloc_fn(png_structp p_png, png_alloc_size_t p_size) {
	const png_alloc_size_t *most = (const png_alloc_size_t *)png_get_mem_ptr(p_png);
	if (most && p_size > *most) {
		return nullptr;
	}
	return Memory::alloc_static(p_size, "");
}

static void _png_free_fn(png_structp, png_voidp p_ptr) {
	if (p_ptr) {
		Memory::free_static(p_ptr);
	}
}

// The most one of libpng's allocations may take for a stream of that many
// bytes (negative: unknown). No chunk is longer than the stream that holds
// it, and libpng allocates and clears a chunk's whole claimed length before
// it reads a byte: unbounded, a few hundred bytes claiming a 2 GiB text
// chunk cost 2 GiB and seconds before the read failed. The floor, libpng's
// own usual bound, leaves room for text and profiles that unpack larger
// than the stream; image data streams through in small pieces.
static png_alloc_size_t _png_chunk_bound(int64_t p_source_size) {
	return (png_alloc_size_t)MAX(p_source_size + 1, (int64_t)8000000);
}

// What the header step learns.
struct PNGHeader {
	png_uint_32 width = 0;
	png_uint_32 height = 0;
	int bit_depth = 0;
	int color_type = 0;
	int trns_count = 0;
	int palette_len = 0;
};

// The guarded steps: each sets the recovery point in its own frame, which
// holds only plain data, and answers false when libpng jumped back.
static bool _png_read_header(png_structp p_png, png_infop p_info, void *p_source, png_rw_ptr p_read, int64_t p_source_size, PNGHeader *r_header) {
	if (setjmp(png_jmpbuf(p_png))) {
		return false;
	}
	png_set_read_fn(p_png, p_source, p_read);
	// libpng refuses larger sides itself, before it allocates for them.
	png_set_user_limits(p_png, Image::MAX_WIDTH, Image::MAX_HEIGHT);
	// Says so of a chunk claiming more than the allocations may take (see
	// _png_chunk_bound); libpng only warns, and the allocation is refused.
	png_set_chunk_malloc_max(p_png, _png_chunk_bound(p_source_size));
	png_read_info(p_png, p_info);
	png_get_IHDR(p_png, p_info, &r_header->width, &r_header->height, &r_header->bit_depth, &r_header->color_type, nullptr, nullptr, nullptr);
	if (r_header->bit_depth < 8) {
		if (r_header->color_type == PNG_COLOR_TYPE_GRAY) {
			// Scaled to the full range, as a sample of 8 bits: white of one
			// bit is 255, not 1 (every writer makes 1-bit white pictures).
			png_set_expand_gray_1_2_4_to_8(p_png);
		} else {
			png_set_packing(p_png); // palette indices: one a byte, unscaled
		}
	}
	if (r_header->bit_depth > 8) {
		png_set_strip_16(p_png);
	}
	png_set_interlace_handling(p_png);
	png_read_update_info(p_png, p_info);
	if (r_header->color_type == PNG_COLOR_TYPE_PALETTE) {
		png_bytep trans = nullptr;
		int num_trans = 0;
		if (png_get_tRNS(p_png, p_info, &trans, &num_trans, nullptr) & PNG_INFO_tRNS) {
			r_header->trns_count = num_trans;
		}
		png_colorp palette = nullptr;
		int num_palette = 0;
		if (png_get_PLTE(p_png, p_info, &palette, &num_palette) & PNG_INFO_PLTE) {
			r_header->palette_len = num_palette;
		}
	}
	return true;
}

static bool _png_read_rows(png_structp p_png, png_bytepp p_rows) {
	if (setjmp(png_jmpbuf(p_png))) {
		return false;
	}
	png_read_image(p_png, p_rows);
	return true;
}

// Frees the library state whatever happened.
struct PNGReadStructs {
	png_structp png = nullptr;
	png_infop info = nullptr;
	~PNGReadStructs() {
		if (png) {
			png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
		}
	}
};

Error ImageLoaderPNG::_load_image(void *p_source, png_rw_ptr p_read_func, int64_t p_source_size, Image *p_image) {
	CHECK_NULL_V(p_image, ERR_INVALID_PARAMETER);
	const png_alloc_size_t most = _png_chunk_bound(p_source_size); // outlives s
	PNGReadStructs s;
	s.png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, nullptr, _png_error_function, _png_warn_function, (png_voidp)&most, _png_malloc_fn, _png_free_fn);
	CHECK_NULL_V(s.png, ERR_OUT_OF_MEMORY);
	s.info = png_create_info_struct(s.png);
	if (!s.info) {
		EXPLAIN("Out of Memory");
		FAIL_NOW_V(ERR_OUT_OF_MEMORY);
	}

	PNGHeader hdr;
	if (!_png_read_header(s.png, s.info, p_source, p_read_func, p_source_size, &hdr)) {
		print_line("PNG Corrupted");
		return ERR_FILE_CORRUPT;
	}
	// The user limits already refuse larger sides; checked again here since
	// the buffer below is sized from them.
	CHECK_COND_V(hdr.width < 1 || hdr.height < 1 || hdr.width > Image::MAX_WIDTH || hdr.height > Image::MAX_HEIGHT, ERR_FILE_CORRUPT);

	Image::Format fmt;
	int components;
	int palette_entry = 0;
	switch (hdr.color_type) {
		case PNG_COLOR_TYPE_GRAY:
			fmt = Image::FORMAT_GRAYSCALE;
			components = 1;
			break;
		case PNG_COLOR_TYPE_RGB:
			fmt = Image::FORMAT_RGB;
			components = 3;
			break;
		case PNG_COLOR_TYPE_PALETTE:
			fmt = hdr.trns_count > 0 ? Image::FORMAT_INDEXED_ALPHA : Image::FORMAT_INDEXED;
			components = 1;
			palette_entry = hdr.trns_count > 0 ? 4 : 3;
			break;
		case PNG_COLOR_TYPE_GRAY_ALPHA:
			fmt = Image::FORMAT_GRAYSCALE_ALPHA;
			components = 2;
			break;
		case PNG_COLOR_TYPE_RGB_ALPHA:
			fmt = Image::FORMAT_RGBA;
			components = 4;
			break;
		default:
			print_line("PNG Corrupted");
			return ERR_FILE_CORRUPT;
	}
	CHECK_COND_V(png_get_rowbytes(s.png, s.info) != (png_size_t)hdr.width * components, ERR_FILE_CORRUPT);

	int64_t pixels_size = (int64_t)hdr.width * hdr.height * components;
	int palette_size = palette_entry * 256;
	DVector<uint8_t> buffer;
	CHECK_COND_V(buffer.resize((int)(pixels_size + palette_size)) != OK, ERR_OUT_OF_MEMORY);
	{
		DVector<uint8_t>::Write w = buffer.write();
		CHECK_NULL_V(w.ptr(), ERR_OUT_OF_MEMORY);
		// libpng writes every row or fails, and then the buffer is dropped:
		// only the palette area is cleared (entries past the file's stay
		// zero), so a stream claiming a huge picture costs no more than its
		// own length.
		memset(w.ptr() + pixels_size, 0, palette_size);
		Vector<png_bytep> rows;
		CHECK_COND_V(rows.resize(hdr.height) != OK, ERR_OUT_OF_MEMORY);
		for (png_uint_32 i = 0; i < hdr.height; i++) {
			rows.ptr()[i] = w.ptr() + (size_t)i * hdr.width * components;
		}
		if (!_png_read_rows(s.png, rows.ptr())) {
			print_line("PNG Corrupted");
			return ERR_FILE_CORRUPT;
		}

		if (hdr.palette_len) {
			png_colorp palette = nullptr;
			int num_palette = 0;
			png_get_PLTE(s.png, s.info, &palette, &num_palette);
			uint8_t *pal = w.ptr() + pixels_size;
			for (int i = 0; i < MIN(num_palette, 256); i++) {
				pal[i * palette_entry] = palette[i].red;
				pal[i * palette_entry + 1] = palette[i].green;
				pal[i * palette_entry + 2] = palette[i].blue;
				if (palette_entry == 4) {
					pal[i * palette_entry + 3] = 255;
				}
			}
			if (fmt == Image::FORMAT_INDEXED_ALPHA) {
				png_bytep trans = nullptr;
				int num_trans = 0;
				png_get_tRNS(s.png, s.info, &trans, &num_trans, nullptr);
				for (int i = 0; i < MIN(num_trans, 256); i++) {
					pal[i * 4 + 3] = trans[i];
				}
			}
		}
	}

	Image img(hdr.width, hdr.height, 0, fmt, buffer);
	CHECK_COND_V(img.empty(), ERR_FILE_CORRUPT);
	*p_image = img;
	return OK;
}

Error ImageLoaderPNG::load_image(Image *p_image, FileAccess *p_file) {
	CHECK_NULL_V(p_file, ERR_INVALID_PARAMETER);
	Error err = _load_image(p_file, _read_png_data, (int64_t)p_file->get_len() - (int64_t)p_file->get_pos(), p_image);
	p_file->close();
	return err;
}

void ImageLoaderPNG::get_recognized_extensions(List<String> *p_extensions) const {
	p_extensions->push_back("png");
}

Error ImageLoaderPNG::load_image_from_buffer(Image *p_image, const uint8_t *p_png, int p_size) {
	PNGReadCursor cursor;
	cursor.offset = 0;
	cursor.size = p_png ? p_size : 0;
	cursor.data = p_png;
	return _load_image(&cursor, user_read_data, cursor.size, p_image);
}

Image ImageLoaderPNG::_load_mem_png(const uint8_t *p_png, int p_size) {
	Image img;
	Error err = load_image_from_buffer(&img, p_png, p_size);
	CHECK_COND_V(err, Image());
	return img;
}

Image ImageLoaderPNG::_lossless_unpack_png(const DVector<uint8_t> &p_data) {
	int len = p_data.size();
	DVector<uint8_t>::Read r = p_data.read();
	CHECK_COND_V(len < 4, Image());
	CHECK_COND_V(r[0] != 'P' || r[1] != 'N' || r[2] != 'G' || r[3] != ' ', Image());
	return _load_mem_png(r.ptr() + 4, len - 4);
}

ImageLoaderPNG::ImageLoaderPNG() {
	Image::_png_mem_loader_func = _load_mem_png;
	Image::lossless_unpacker = _lossless_unpack_png;
	Image::lossless_packer = _lossless_pack_png;
}
