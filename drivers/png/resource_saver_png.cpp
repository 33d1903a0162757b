/*
 * Turns images into PNG streams through libpng, either into a file or into a growing byte array.
 * Both paths meet in _encode, which settles the pixel format, builds a table of row pointers and
 * leaves the libpng calls to one helper holding the recovery point; the callback and I/O pointer
 * passed in decide where the bytes go. save writes the picture first and then the side file of
 * sampling flags. The lossless pack hook declared by ImageLoaderPNG is defined here because it
 * uses the same encoder.
 */
#include "drivers/png/resource_saver_png.h"

#include "core/error_macros.h"
#include "core/globals.h"
#include "core/io/texture_hooks.h"
#include "core/os/file_access.h"
#include "servers/visual_server.h"
#include "drivers/png/image_loader_png.h"

#include <csetjmp>
#include <cstring>

// Raises no libpng error itself; save_image asks the file for its error state once encoding has
// returned.
static void _write_png_data(png_structp p_png, png_bytep p_data, png_size_t p_length) {
	FileAccess *f = (FileAccess *)png_get_io_ptr(p_png);
	f->store_buffer(p_data, (int)p_length);
}

// The packer's output: the byte array and how much of it is written. The
// array grows by at least half again each time it is full, so packing a
// large picture copies its bytes a bounded number of times in all, whatever
// the size of libpng's writes.
struct PNGPackerOutput {
	DVector<uint8_t> data;
	// While packing runs, data.size() is capacity and used is the length of the real output;
	// _lossless_pack_png trims one to the other at the end.
	int64_t used = 0;
};

// Appends to the packer's byte array. The array's accessors are gone before
// png_error jumps, so the jump skips no destructor.
static void _write_png_data_packer(png_structp p_png, png_bytep p_data, png_size_t p_length) {
	PNGPackerOutput *out = (PNGPackerOutput *)png_get_io_ptr(p_png);
	bool failed = false;
	{
		// Summed in 64 bits so the comparison with INT32_MAX sees the true length; DVector sizes
		// are int.
		int64_t end = out->used + (int64_t)p_length;
		if (end > INT32_MAX) {
			failed = true;
		} else if (end > out->data.size()) {
			// With 1000 bytes of room and 990 used, a write of 100 grows the array to 1500, while
			// a write of 900 needs 1890 and gets exactly that.
			int64_t room = MAX(end, (int64_t)out->data.size() + out->data.size() / 2);
			failed = out->data.resize((int)MIN(room, (int64_t)INT32_MAX)) != OK;
		}
		if (!failed) {
			DVector<uint8_t>::Write w = out->data.write();
			if (!w.ptr()) {
				failed = true;
			} else {
				memcpy(w.ptr() + out->used, p_data, p_length);
				out->used = end;
			}
		}
	}
	if (failed) {
		// Does not return: control resumes at the setjmp in _png_write_guarded, which returns
		// false, and _encode reports ERR_CANT_OPEN.
		png_error(p_png, "Out of memory");
	}
}

// The guarded step: the recovery point lives in this frame, which holds
// only plain data.
static bool _png_write_guarded(png_structp p_png, png_infop p_info, void *p_io, png_rw_ptr p_write, png_uint_32 p_width, png_uint_32 p_height, int p_color_type, png_bytepp p_rows) {
	// Zero on the direct call, nonzero when libpng jumps back. It has to run before the calls
	// below, since an error raised in them lands here.
	if (setjmp(png_jmpbuf(p_png))) {
		return false;
	}
	png_set_write_fn(p_png, p_io, p_write, nullptr);
	png_set_IHDR(p_png, p_info, p_width, p_height, 8, p_color_type, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
	png_write_info(p_png, p_info);
	png_write_image(p_png, p_rows);
	png_write_end(p_png, nullptr);
	return true;
}

// Releases the libpng state on each way out of _encode, including a failed info allocation, where
// png is set and info is still null. It belongs to _encode's frame, so a jump into the helper
// leaves it intact.
struct PNGWriteStructs {
	png_structp png = nullptr;
	png_infop info = nullptr;
	~PNGWriteStructs() {
		if (png) {
			png_destroy_write_struct(&png, info ? &info : nullptr);
		}
	}
};

Error ResourceSaverPNG::_encode(Image &p_image, void *p_io, png_rw_ptr p_write_func) {
	CHECK_COND_V(p_image.empty(), ERR_INVALID_PARAMETER);
	if (p_image.get_format() > Image::FORMAT_INDEXED_ALPHA) {
		p_image.decompress();
	}
	CHECK_COND_V(p_image.get_format() > Image::FORMAT_INDEXED_ALPHA, ERR_INVALID_PARAMETER);

	int color_type;
	int components;
	switch (p_image.get_format()) {
		case Image::FORMAT_GRAYSCALE:
			color_type = PNG_COLOR_TYPE_GRAY;
			components = 1;
			break;
		case Image::FORMAT_GRAYSCALE_ALPHA:
			color_type = PNG_COLOR_TYPE_GRAY_ALPHA;
			components = 2;
			break;
		case Image::FORMAT_RGB:
			color_type = PNG_COLOR_TYPE_RGB;
			components = 3;
			break;
		case Image::FORMAT_RGBA:
			color_type = PNG_COLOR_TYPE_RGB_ALPHA;
			components = 4;
			break;
		default:
			if (p_image.detect_alpha()) {
				p_image.convert(Image::FORMAT_RGBA);
				color_type = PNG_COLOR_TYPE_RGB_ALPHA;
				components = 4;
			} else {
				p_image.convert(Image::FORMAT_RGB);
				color_type = PNG_COLOR_TYPE_RGB;
				components = 3;
			}
			break;
	}
	int w = p_image.get_width();
	int h = p_image.get_height();
	DVector<uint8_t> data = p_image.get_data();
	// The row pointers below are computed from these numbers, so a shorter buffer would be read
	// past its end. A longer one is fine: smaller levels may follow the top one. A 3 x 2 RGB
	// picture needs 18 bytes.
	CHECK_COND_V(data.size() < (int64_t)w * h * components, ERR_INVALID_PARAMETER);

	PNGWriteStructs s;
	s.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
	CHECK_NULL_V(s.png, ERR_CANT_CREATE);
	s.info = png_create_info_struct(s.png);
	CHECK_NULL_V(s.info, ERR_CANT_CREATE);

	// Must stay alive until the guarded call returns, because the row table points into the memory
	// it gives access to.
	DVector<uint8_t>::Read r = data.read();
	Vector<png_bytep> rows;
	CHECK_COND_V(rows.resize(h) != OK, ERR_OUT_OF_MEMORY);
	for (int i = 0; i < h; i++) {
		// libpng's row type is not const, but it only reads the rows.
		rows.ptr()[i] = const_cast<png_bytep>(r.ptr() + (size_t)i * w * components);
	}
	bool ok = _png_write_guarded(s.png, s.info, p_io, p_write_func, w, h, color_type, rows.ptr());
	CHECK_COND_V(!ok, ERR_CANT_OPEN);
	return OK;
}

// Format and emptiness are tested before the file is opened, so a refused image does not touch a
// file already at p_path. An encoding error takes precedence over the file's own error, and the
// file is closed and deleted in both cases.
Error ResourceSaverPNG::save_image(const String &p_path, Image &p_image) {
	if (p_image.get_format() > Image::FORMAT_INDEXED_ALPHA) {
		p_image.decompress();
	}
	CHECK_COND_V(p_image.get_format() > Image::FORMAT_INDEXED_ALPHA, ERR_INVALID_PARAMETER);
	CHECK_COND_V(p_image.empty(), ERR_INVALID_PARAMETER);

	Error err;
	FileAccess *f = FileAccess::open(p_path, FileAccess::WRITE, &err);
	if (!f) {
		return err == OK ? ERR_CANT_OPEN : err;
	}
	err = _encode(p_image, f, _write_png_data);
	if (err == OK && f->get_error() != OK) {
		err = ERR_CANT_OPEN;
	}
	f->close();
	memdelete(f);
	return err;
}

// Encodes a copy, since decompression and _encode change the image they are given. An empty array
// means failure.
DVector<uint8_t> ImageLoaderPNG::_lossless_pack_png(const Image &p_image) {
	Image img = p_image;
	if (img.get_format() > Image::FORMAT_INDEXED_ALPHA) {
		img.decompress();
	}
	CHECK_COND_V(img.get_format() > Image::FORMAT_INDEXED_ALPHA, DVector<uint8_t>());
	CHECK_COND_V(img.empty(), DVector<uint8_t>());

	PNGPackerOutput out;
	CHECK_COND_V(out.data.resize(4) != OK, DVector<uint8_t>());
	{
		// This accessor's scope ends before encoding starts, because the write callback resizes
		// the same array.
		DVector<uint8_t>::Write w = out.data.write();
		memcpy(w.ptr(), "PNG ", 4);
	}
	// Makes the first callback append behind the tag instead of over it.
	out.used = 4;
	Error err = ResourceSaverPNG::_encode(img, &out, _write_png_data_packer);
	CHECK_COND_V(err != OK, DVector<uint8_t>());
	// Drops the spare room left by the growth steps, so the array ends with the PNG stream.
	CHECK_COND_V(out.data.resize((int)out.used) != OK, DVector<uint8_t>());
	return out.data;
}

// One line of the side file, in file order: a flag recorded when it differs
// from its setting, or, without a setting, when it is set.
struct PNGFlagLine {
	const char *key;
	uint32_t flag;
	const char *setting;
};

static const PNGFlagLine png_flag_lines[] = {
	{ "filter", VisualServer::TEXTURE_FLAG_FILTER, "image_loader/filter" },
	{ "gen_mipmaps", VisualServer::TEXTURE_FLAG_MIPMAPS, "image_loader/gen_mipmaps" },
	{ "repeat", VisualServer::TEXTURE_FLAG_REPEAT, "image_loader/repeat" },
	{ "anisotropic", VisualServer::TEXTURE_FLAG_ANISOTROPIC_FILTER, nullptr },
	{ "tolinear", VisualServer::TEXTURE_FLAG_CONVERT_TO_LINEAR, nullptr },
	{ "mirroredrepeat", VisualServer::TEXTURE_FLAG_MIRRORED_REPEAT, nullptr },
};

Error ResourceSaverPNG::save(const String &p_path, const RES &p_resource, uint32_t p_flags) {
	ImageTextureHooks::Contents texture;
	// The hook pointer is tested before the call, so saving without an installed hook is refused
	// like a resource that cannot be read.
	CHECK_COND_V(!ImageTextureHooks::read || !ImageTextureHooks::read(p_resource, &texture), ERR_INVALID_PARAMETER);
	EXPLAIN("Can't save empty texture as PNG");
	CHECK_COND_V(texture.width == 0 || texture.height == 0, ERR_INVALID_PARAMETER);

	Error err = save_image(p_path, texture.image);
	if (err != OK) {
		return err;
	}

	Globals *globals = Globals::get_singleton();
	String text;
	for (const PNGFlagLine &line : png_flag_lines) {
		bool set = (texture.flags & line.flag) != 0;
		bool record = set;
		if (line.setting) {
			// A setting that does not exist reads as false.
			bool setting = globals && globals->has(line.setting) && bool(globals->get(line.setting));
			// A set flag with a false setting gives "=true", a clear flag with a true setting
			// gives "=false", and equal values give no line. Entries without a setting can
			// therefore only produce "=true".
			record = set != setting;
		}
		if (record) {
			text += String(line.key) + (set ? "=true\n" : "=false\n");
		}
	}
	String flags_path = p_path + ".flags";
	// With nothing to record and no earlier side file, none is created.
	if (text != "" || FileAccess::exists(flags_path)) {
		FileAccess *f = FileAccess::open(flags_path, FileAccess::WRITE);
		if (f) {
			f->store_string(text);
			f->close();
			memdelete(f);
		}
	}
	return OK;
}

bool ResourceSaverPNG::recognize(const RES &p_resource) const {
	return p_resource.is_valid() && p_resource->is_type("ImageTexture");
}

void ResourceSaverPNG::get_recognized_extensions(const RES &p_resource, List<String> *p_extensions) const {
	if (p_resource.is_valid() && p_resource->is_type("Texture")) {
		p_extensions->push_back("png");
	}
}

ResourceSaverPNG::ResourceSaverPNG() {
	Image::save_png_func = save_image;
}
