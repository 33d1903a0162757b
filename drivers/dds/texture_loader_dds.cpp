/*
 * Reads a DDS texture from disk into an Image, and into a texture when asked for as a resource.
 * Control runs from load through load_image, which opens and frees the file, to load_from_file,
 * which parses the header, picks a layout from its flags and masks, and checks the sizes against
 * the file length before allocating. Three paths then fill one byte buffer with all levels,
 * largest first: block data is copied as stored, indexed data gets its palette moved behind the
 * indices, and plain pixels are read and then widened or swizzled in place. The layout enum and
 * its info table tie these steps together.
 */
#include "drivers/dds/texture_loader_dds.h"

#include "core/error_macros.h"
#include "core/io/texture_hooks.h"
#include "core/os/os.h"
#include "servers/visual_server.h"

#include <cstring>

enum {
	DDS_MAGIC = 0x20534444,
	DDSD_PITCH = 0x00000008,
	DDSD_LINEARSIZE = 0x00080000,
	DDSD_MIPMAPCOUNT = 0x00020000,
	DDPF_FOURCC = 0x00000004,
	DDPF_ALPHAPIXELS = 0x00000001,
	DDPF_INDEXED = 0x00000020,
	DDPF_RGB = 0x00000040,
	DDS_HEADER_BYTES = 128,
};

// The order matters twice: each value indexes dds_format_info, and the first five follow the list
// of codes in _dds_pick_layout, which adds the list index to DDS_DXT1.
enum DDSFormat {
	DDS_DXT1,
	DDS_DXT3,
	DDS_DXT5,
	DDS_ATI1,
	DDS_ATI2,
	DDS_BGRA8,
	DDS_BGR8,
	DDS_RGBA8,
	DDS_RGB8,
	DDS_BGR5A1,
	DDS_BGR565,
	DDS_BGR10A2,
	DDS_INDEXED,
	DDS_LUMINANCE,
	DDS_LUMINANCE_ALPHA,
	DDS_MAX
};

struct DDSFormatInfo {
	const char *name;
	bool compressed;
	bool palette;
	uint32_t divisor;
	uint32_t block_size; // bytes of a 4 x 4 block, or stored bytes of a pixel
	// What the image holds after conversion, not what the file stores: BGR565 takes 2 bytes a
	// pixel in the file and ends as 3-byte FORMAT_RGB. For the indexed layout the loader chooses
	// again once it has seen the palette's alpha.
	Image::Format format;
};

static const DDSFormatInfo dds_format_info[DDS_MAX] = {
	{ "DXT1", true, false, 4, 8, Image::FORMAT_BC1 },
	{ "DXT3", true, false, 4, 16, Image::FORMAT_BC2 },
	{ "DXT5", true, false, 4, 16, Image::FORMAT_BC3 },
	{ "ATI1", true, false, 4, 8, Image::FORMAT_BC4 },
	{ "ATI2", true, false, 4, 16, Image::FORMAT_BC5 },
	{ "BGRA8", false, false, 1, 4, Image::FORMAT_RGBA },
	{ "BGR8", false, false, 1, 3, Image::FORMAT_RGB },
	{ "RGBA8", false, false, 1, 4, Image::FORMAT_RGBA },
	{ "RGB8", false, false, 1, 3, Image::FORMAT_RGB },
	{ "BGR5A1", false, false, 1, 2, Image::FORMAT_RGBA },
	{ "BGR565", false, false, 1, 2, Image::FORMAT_RGB },
	{ "BGR10A2", false, false, 1, 4, Image::FORMAT_RGBA },
	{ "INDEXED", false, true, 1, 1, Image::FORMAT_INDEXED },
	{ "GRAYSCALE", false, false, 1, 1, Image::FORMAT_GRAYSCALE },
	{ "GRAYSCALE_ALPHA", false, false, 1, 2, Image::FORMAT_GRAYSCALE_ALPHA },
};

// Packs four characters with the first in the lowest byte, as a little-endian read of the file
// yields them: "DXT1" gives 0x31545844.
static inline uint32_t _fourcc(const char *p_s) {
	return (uint32_t)p_s[0] | ((uint32_t)p_s[1] << 8) | ((uint32_t)p_s[2] << 16) | ((uint32_t)p_s[3] << 24);
}

// The first layout rule that matches, or DDS_MAX.
static DDSFormat _dds_pick_layout(uint32_t p_flags, uint32_t p_fourcc, uint32_t p_bits, uint32_t p_r, uint32_t p_g, uint32_t p_b, uint32_t p_a) {
	if (p_flags & DDPF_FOURCC) {
		const char *codes[5] = { "DXT1", "DXT3", "DXT5", "ATI1", "ATI2" };
		for (int i = 0; i < 5; i++) {
			if (p_fourcc == _fourcc(codes[i])) {
				return (DDSFormat)(DDS_DXT1 + i);
			}
		}
	}
	// 0x41 is DDPF_RGB | DDPF_ALPHAPIXELS. A fourcc that matched none of the codes also arrives
	// here and is judged by its masks. Every mask has to match exactly, since the conversion has
	// fixed shifts for each layout.
	if ((p_flags & 0x41) == 0x41) {
		if (p_bits == 32 && p_r == 0xff0000 && p_g == 0xff00 && p_b == 0xff && p_a == 0xff000000) {
			return DDS_BGRA8;
		}
		if (p_bits == 32 && p_r == 0xff && p_g == 0xff00 && p_b == 0xff0000 && p_a == 0xff000000) {
			return DDS_RGBA8;
		}
		if (p_bits == 16 && p_r == 0x7c00 && p_g == 0x3e0 && p_b == 0x1f && p_a == 0x8000) {
			return DDS_BGR5A1;
		}
		if (p_bits == 32 && p_r == 0x3ff00000 && p_g == 0xffc00 && p_b == 0x3ff && p_a == 0xc0000000) {
			return DDS_BGR10A2;
		}
	} else if ((p_flags & 0x41) == 0x40) {
		if (p_bits == 24 && p_r == 0xff0000 && p_g == 0xff00 && p_b == 0xff) {
			return DDS_BGR8;
		}
		if (p_bits == 24 && p_r == 0xff && p_g == 0xff00 && p_b == 0xff0000) {
			return DDS_RGB8;
		}
		if (p_bits == 16 && p_r == 0xf800 && p_g == 0x7e0 && p_b == 0x1f) {
			return DDS_BGR565;
		}
	} else {
		if (p_flags & DDPF_ALPHAPIXELS) {
			if (p_bits == 16 && p_r == 0xff && p_g == 0xff && p_b == 0xff && p_a == 0xff00) {
				return DDS_LUMINANCE_ALPHA;
			}
		} else if (p_bits == 8 && p_r == 0xff && p_g == 0xff && p_b == 0xff) {
			return DDS_LUMINANCE;
		}
		// Reached with or without the alpha flag. Without it, an 8-bit file whose three colour
		// masks are all 0xff has already been taken as luminance, even if it also sets
		// DDPF_INDEXED.
		if (p_bits == 8 && (p_flags & DDPF_INDEXED)) {
			return DDS_INDEXED;
		}
	}
	return DDS_MAX;
}

// Widens the stored pixels of the uncompressed layouts in place. The 16-bit
// layouts grow, so they run from the last pixel backwards.
static void _dds_convert(DDSFormat p_layout, uint8_t *p_buf, int64_t p_stored) {
	switch (p_layout) {
		case DDS_BGRA8:
		case DDS_BGR8: {
			int ps = dds_format_info[p_layout].block_size;
			// Swaps the first and third byte of each pixel; green, and alpha where there is one,
			// stay put. The step is the stored pixel size, 4 or 3.
			for (int64_t i = 0; i + ps <= p_stored; i += ps) {
				uint8_t t = p_buf[i];
				p_buf[i] = p_buf[i + 2];
				p_buf[i + 2] = t;
			}
		} break;
		case DDS_BGR5A1: {
			for (int64_t i = p_stored / 2 - 1; i >= 0; i--) {
				// The whole pixel is fetched before anything is written, because source and target
				// overlap near the start: pixel 0 is read from bytes 0-1 and written to bytes 0-3.
				// Each 5-bit channel moves to the top of its byte, so 31 becomes 248.
				uint16_t v = p_buf[i * 2] | (p_buf[i * 2 + 1] << 8);
				uint8_t *o = p_buf + i * 4;
				o[3] = (v & 0x8000) ? 255 : 0;
				o[2] = (v & 31) << 3;
				o[1] = ((v >> 5) & 31) << 3;
				o[0] = ((v >> 10) & 31) << 3;
			}
		} break;
		case DDS_BGR565: {
			for (int64_t i = p_stored / 2 - 1; i >= 0; i--) {
				uint16_t v = p_buf[i * 2] | (p_buf[i * 2 + 1] << 8);
				uint8_t *o = p_buf + i * 3;
				o[2] = (v & 31) << 3;
				// Green has 6 bits here, so it shifts by 2 where the others shift by 3: 63 becomes
				// 252.
				o[1] = ((v >> 5) & 63) << 2;
				o[0] = ((v >> 11) & 31) << 3;
			}
		} break;
		case DDS_BGR10A2: {
			for (int64_t i = 0; i + 4 <= p_stored; i += 4) {
				uint32_t v = p_buf[i] | (p_buf[i + 1] << 8) | (p_buf[i + 2] << 16) | ((uint32_t)p_buf[i + 3] << 24);
				// Keeps the upper 8 of each channel's 10 bits. The 2-bit alpha maps 0, 1, 2, 3 to
				// 0, 64, 128, 255. Pixels stay 4 bytes, so the direction of the loop does not
				// matter.
				p_buf[i] = (v >> 22) & 255;
				p_buf[i + 1] = (v >> 12) & 255;
				p_buf[i + 2] = (v >> 2) & 255;
				p_buf[i + 3] = (v >> 30) == 3 ? 255 : (uint8_t)((v >> 30) << 6);
			}
		} break;
		default:
			break;
	}
}

// Parses from the file's current position, so the DDS data need not begin at byte 0. The caller
// keeps ownership of p_file. A failure returns an empty image.
Image ResourceFormatDDS::load_from_file(FileAccess *p_file, const String &p_path, Error *r_error) {
	// Set first so that every early return below reports a corrupt file; only the last step
	// changes it to OK.
	if (r_error) {
		*r_error = ERR_FILE_CORRUPT;
	}
	FileAccess *f = p_file;
	CHECK_NULL_V(f, Image());
	uint64_t file_len = f->get_len();
	uint64_t start = f->get_pos();

	uint32_t magic = f->get_32();
	uint32_t hsize = f->get_32();
	uint32_t hflags = f->get_32();
	uint32_t height = f->get_32();
	uint32_t width = f->get_32();
	uint32_t pitch = f->get_32();
	/* depth */ f->get_32();
	uint32_t mipmaps = f->get_32();
	for (int i = 0; i < 11; i++) {
		f->get_32();
	}
	// A header size of 124 leaves out the magic's 4 bytes: 4 + 124 = 128. The length test also
	// keeps the subtraction that yields `remaining` from wrapping below zero.
	if (file_len < start + DDS_HEADER_BYTES || magic != DDS_MAGIC || hsize != 124 || !(hflags & 0x1) || !(hflags & 0x1000)) {
		EXPLAIN("Invalid or Unsupported DDS texture file: " + p_path);
		FAIL_NOW_V(Image());
	}
	/* pixel format size */ f->get_32();
	uint32_t format_flags = f->get_32();
	uint32_t format_fourcc = f->get_32();
	uint32_t format_rgb_bits = f->get_32();
	uint32_t format_red_mask = f->get_32();
	uint32_t format_green_mask = f->get_32();
	uint32_t format_blue_mask = f->get_32();
	uint32_t format_alpha_mask = f->get_32();
	for (int i = 0; i < 5; i++) {
		f->get_32();
	}
	f->seek(start + DDS_HEADER_BYTES);

	DDSFormat layout = _dds_pick_layout(format_flags, format_fourcc, format_rgb_bits, format_red_mask, format_green_mask, format_blue_mask, format_alpha_mask);
	if (layout == DDS_MAX) {
		OS::get_singleton()->print("unrecognized fourcc %x format_flags: %x - rgbbits %i - red_mask %x green mask %x blue mask %x alpha mask %x\n",
		                           format_fourcc, format_flags, format_rgb_bits, format_red_mask, format_green_mask, format_blue_mask, format_alpha_mask);
		EXPLAIN("Unrecognized or Unsupported color layout in DDS: " + p_path);
		FAIL_NOW_V(Image());
	}
	const DDSFormatInfo &info = dds_format_info[layout];

	// Sides and level count are checked before any size is computed from
	// them: a count the image cannot hold would only drive a long loop.
	CHECK_COND_V(width < 1 || height < 1 || width > Image::MAX_WIDTH || height > Image::MAX_HEIGHT, Image());
	// The count includes the full-size level, and it is believed only when its flag is set.
	if (!(hflags & DDSD_MIPMAPCOUNT) || mipmaps == 0) {
		mipmaps = 1;
	}
	// Files store levels down to 1 x 1 at most.
	CHECK_COND_V(mipmaps > (uint32_t)Image::get_image_required_mipmaps(width, height, Image::FORMAT_RGBA) + 1, Image());
	// The block formats' chain ends at the smallest block (4 x 4), while
	// files go on to 2 x 2 and 1 x 1, each one block again: those last
	// levels are dropped, which the image could not hold.
	uint32_t kept = MIN(mipmaps, (uint32_t)Image::get_image_required_mipmaps(width, height, info.format) + 1);

	uint64_t remaining = file_len - (start + DDS_HEADER_BYTES);
	DVector<uint8_t> src;
	Image::Format format = info.format;
	uint32_t w = width;
	uint32_t h = height;

	if (info.compressed) {
		uint64_t size = (uint64_t)((MAX(w, 4u) / 4) * MAX(h, 4u)) / 4 * info.block_size;
		// For block formats the pitch field holds the byte size of the top level, so it is
		// compared before the smaller levels are added. A 16 x 8 DXT1 texture needs 4 * 2 blocks
		// of 8 bytes, 64 in all.
		CHECK_COND_V(size != pitch, Image());
		CHECK_COND_V(!(hflags & DDSD_LINEARSIZE), Image());
		// Sums every level the file claims, including those dropped later; a side below 4 still
		// costs a whole block. An 8 x 8 DXT1 file with 4 levels needs 32 + 8 + 8 + 8 = 56 bytes,
		// of which the first 40 are kept.
		for (uint32_t i = 1; i < mipmaps; i++) {
			w = MAX(1u, w >> 1);
			h = MAX(1u, h >> 1);
			size += (uint64_t)((MAX(w, 4u) / 4) * MAX(h, 4u)) / 4 * info.block_size;
		}
		CHECK_COND_V(size > remaining, Image());
		uint64_t kept_size = Image::get_image_data_size(width, height, format, kept - 1);
		CHECK_COND_V(kept_size > size, Image());
		CHECK_COND_V(src.resize((int)kept_size) != OK, Image());
		DVector<uint8_t>::Write wb = src.write();
		CHECK_COND_V(f->get_buffer(wb.ptr(), (int)kept_size) != (int)kept_size, Image());
		mipmaps = kept;
	} else if (info.palette) {
		CHECK_COND_V(!(hflags & DDSD_PITCH), Image());
		CHECK_COND_V(format_rgb_bits != 8, Image());
		// As h is at least 1, this demands a pitch equal to the width: rows without padding, which
		// can be read in one go.
		CHECK_COND_V((uint64_t)pitch * h != (uint64_t)w * h, Image());
		uint64_t size = (uint64_t)w * h;
		for (uint32_t i = 1; i < mipmaps; i++) {
			w = MAX(1u, w >> 1);
			h = MAX(1u, h >> 1);
			size += (uint64_t)w * h;
		}
		// The 1024-byte palette comes before the indices in the file, but behind the indices of
		// the last level in the image.
		CHECK_COND_V(size + 256 * 4 > remaining, Image());
		uint8_t palette[256 * 4];
		CHECK_COND_V(f->get_buffer(palette, 256 * 4) != 256 * 4, Image());
		// A single entry with alpha below 255 makes the whole palette 4 bytes an entry, 1024 bytes
		// instead of 768.
		int entry = 3;
		for (int i = 0; i < 256; i++) {
			if (palette[i * 4 + 3] != 255) {
				entry = 4;
			}
		}
		format = entry == 4 ? Image::FORMAT_INDEXED_ALPHA : Image::FORMAT_INDEXED;
		CHECK_COND_V(src.resize((int)size + 256 * entry) != OK, Image());
		DVector<uint8_t>::Write wb = src.write();
		CHECK_COND_V(f->get_buffer(wb.ptr(), (int)size) != (int)size, Image());
		for (int i = 0; i < 256; i++) {
			uint8_t *o = wb.ptr() + size + i * entry;
			// Stored entries are blue, green, red, alpha; the image wants red first.
			o[0] = palette[i * 4 + 2];
			o[1] = palette[i * 4 + 1];
			o[2] = palette[i * 4 + 0];
			if (entry == 4) {
				o[3] = palette[i * 4 + 3];
			}
		}
	} else {
		uint64_t size = (uint64_t)w * h * info.block_size;
		for (uint32_t i = 1; i < mipmaps; i++) {
			w = MAX(1u, w >> 1);
			h = MAX(1u, h >> 1);
			size += (uint64_t)w * h * info.block_size;
		}
		CHECK_COND_V(size > remaining, Image());
		// The buffer is sized for the widened pixels, while the read fills only its first `size`
		// bytes. A 4 x 4 BGR565 level grows from 32 to 48 bytes, a BGR5A1 one from 32 to 64.
		uint64_t out_size = size;
		if (layout == DDS_BGR565) {
			out_size = size * 3 / 2;
		} else if (layout == DDS_BGR5A1) {
			out_size = size * 2;
		}
		CHECK_COND_V(out_size > INT32_MAX, Image());
		CHECK_COND_V(src.resize((int)out_size) != OK, Image());
		DVector<uint8_t>::Write wb = src.write();
		CHECK_COND_V(f->get_buffer(wb.ptr(), (int)size) != (int)size, Image());
		// The levels lie back to back without padding, so one pass converts them all.
		_dds_convert(layout, wb.ptr(), (int64_t)size);
	}

	// The image counts only the levels below the full-size one, hence the minus 1.
	Image img(width, height, mipmaps - 1, format, src);
	CHECK_COND_V(img.empty(), Image());
	if (r_error) {
		*r_error = OK;
	}
	return img;
}

// When no file object comes back, the result is an empty image with ERR_CANT_OPEN and no report.
// Otherwise the file is freed here on both paths, whatever the parsing returns.
Image ResourceFormatDDS::load_image(const String &p_path, Error *r_error) const {
	if (r_error) {
		*r_error = ERR_CANT_OPEN;
	}
	Error err;
	FileAccess *f = FileAccess::open(p_path, FileAccess::READ, &err);
	if (!f) {
		return Image();
	}
	if (err != OK) {
		memdelete(f);
		if (r_error) {
			*r_error = ERR_FILE_CORRUPT;
		}
		EXPLAIN("Unable to open DDS texture file: " + p_path);
		FAIL_NOW_V(Image());
	}
	Image img = load_from_file(f, p_path, r_error);
	memdelete(f);
	return img;
}

RES ResourceFormatDDS::load(const String &p_path, const String &p_original_path, Error *r_error) {
	Image img = load_image(p_path, r_error);
	// The reason is already in r_error, so no texture is attempted.
	if (img.empty()) {
		return RES();
	}
	return ImageTextureHooks::make_texture(img, VisualServer::TEXTURE_FLAGS_DEFAULT, r_error);
}

bool ResourceFormatDDS::handles_type(const String &p_type) const {
	return ImageTextureHooks::is_texture_type(p_type);
}

void ResourceFormatDDS::get_recognized_extensions(List<String> *p_extensions) const {
	p_extensions->push_back("dds");
}

String ResourceFormatDDS::get_resource_type(const String &p_path) const {
	if (p_path.extension().to_lower() == "dds") {
		return "ImageTexture";
	}
	return "";
}
