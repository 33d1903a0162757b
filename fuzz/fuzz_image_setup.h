// Set-up of the image fuzz targets: the core, every image codec (their
// constructors install the Image hooks), and each input held as a memory
// file, since the loaders read files.
#pragma once

#include "core/image.h"
#include "core/io/file_access_memory.h"
#include "drivers/dds/texture_loader_dds.h"
#include "drivers/etc1/image_etc.h"
#include "drivers/jpg/image_loader_jpg.h"
#include "drivers/png/image_loader_png.h"
#include "drivers/png/resource_saver_png.h"
#include "drivers/pvr/texture_loader_pvr.h"
#include "drivers/webp/image_loader_webp.h"
#include "fuzz/fuzz_core_setup.h"

#include <cstdlib>
#include <string>
#include <vector>

// Inputs are capped so a run stays fast; the formats' own headers still
// claim pictures up to the Image limits.
static const size_t FUZZ_IMAGE_MAX_INPUT = 256 * 1024;

struct FuzzImageCodecs {
	ImageLoaderPNG png;
	ResourceSaverPNG png_saver;
	ImageLoaderWEBP webp;
	ImageLoaderJPG jpg;
	ResourceFormatDDS dds;
	ResourceFormatPVR pvr;
};

// The bytes of the current input, which the memory files read.
static inline std::vector<uint8_t> &fuzz_image_input() {
	static std::vector<uint8_t> input;
	return input;
}

static inline FuzzImageCodecs &fuzz_image_setup() {
	static FuzzImageCodecs *codecs = nullptr;
	if (!codecs) {
		fuzz_core_setup();
		codecs = new FuzzImageCodecs; // lives for the whole process
		_register_etc1_compress_func();
	}
	return *codecs;
}

// Keeps the input for fuzz_image_open; false when it is too large.
static inline bool fuzz_image_write(const uint8_t *p_data, size_t p_size) {
	if (p_size > FUZZ_IMAGE_MAX_INPUT) {
		return false;
	}
	fuzz_image_input().assign(p_data, p_data + p_size);
	return true;
}

// A file over the input, at its start. The caller deletes it.
static inline FileAccess *fuzz_image_open() {
	FileAccessMemory *f = memnew(FileAccessMemory);
	std::vector<uint8_t> &in = fuzz_image_input();
	if (f->open_custom(in.data(), (int)in.size()) != OK) {
		abort();
	}
	return f;
}

static inline std::vector<uint8_t> fuzz_image_bytes(const Image &p_image) {
	DVector<uint8_t> d = p_image.get_data();
	DVector<uint8_t>::Read r = d.read();
	return std::vector<uint8_t>(r.ptr(), r.ptr() + d.size());
}

// A decoded image is whole: sides within the limits, the level count
// within the chain and exactly the bytes the size rule asks for.
static inline void fuzz_image_check_whole(const Image &p_image) {
	if (p_image.empty()) {
		return;
	}
	int w = p_image.get_width();
	int h = p_image.get_height();
	Image::Format f = p_image.get_format();
	if (w < 1 || h < 1 || w > Image::MAX_WIDTH || h > Image::MAX_HEIGHT) {
		abort();
	}
	if (p_image.get_mipmaps() < 0 || p_image.get_mipmaps() > Image::get_image_required_mipmaps(w, h, f)) {
		abort();
	}
	if (f != Image::FORMAT_CUSTOM && p_image.get_data().size() != Image::get_image_data_size(w, h, f, p_image.get_mipmaps())) {
		abort();
	}
}

// The base level as RGBA, for comparing pictures across formats.
static inline std::vector<uint8_t> fuzz_image_rgba(const Image &p_image) {
	Image img = p_image;
	img.clear_mipmaps();
	img.convert(Image::FORMAT_RGBA);
	if (img.get_format() != Image::FORMAT_RGBA) {
		return std::vector<uint8_t>();
	}
	std::vector<uint8_t> all = fuzz_image_bytes(img);
	all.resize((size_t)img.get_width() * img.get_height() * 4);
	return all;
}

// Lossless packing must give back exactly the picture it was given.
static inline void fuzz_image_check_lossless_round_trip(const Image &p_image) {
	if (p_image.empty() || p_image.is_compressed()) {
		return;
	}
	Image back = Image::lossless_unpacker(Image::lossless_packer(p_image));
	if (back.empty() || fuzz_image_rgba(back) != fuzz_image_rgba(p_image)) {
		abort();
	}
}
