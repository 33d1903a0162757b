// Image hot paths beside outside references doing the same work, each pair
// checked once before timing:
//   PNG decode of a 4096 x 4096 RGBA picture: ImageLoaderPNG against
//     libpng's simplified reading API (same pixels);
//   RGBA -> RGB conversion and the mipmap chain of a 2048 x 2048 RGBA
//     picture: Image against a plain loop over the bytes (same bytes);
//   bilinear resize of 2048 x 2048 RGBA to 1024 x 768: Image against
//     stb_image_resize with its triangle filter. The two filters weigh
//     pixels differently, so they are checked for the same answer on a
//     uniform picture (every byte kept) and timed on a gradient.

#include "core/image.h"
#include "drivers/png/image_loader_png.h"

#include <benchmark/benchmark.h>

#include <png.h>
#include <stb/stb_image_resize.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

const int PNG_SIDE = 4096;
const int SIDE = 2048;

// A picture with some structure, so compression and filters have work.
Image make_rgba(int p_side, bool p_uniform = false) {
	DVector<uint8_t> d;
	d.resize(p_side * p_side * 4);
	{
		// The inner block ends the Write's lifetime before d is handed to the Image.
		DVector<uint8_t>::Write w = d.write();
		for (int y = 0; y < p_side; y++) {
			for (int x = 0; x < p_side; x++) {
				uint8_t *p = w.ptr() + ((size_t)y * p_side + x) * 4;
				if (p_uniform) {
					p[0] = 90, p[1] = 140, p[2] = 200, p[3] = 255;
				} else {
					// Red ramps across and green ramps down, from 0 to 254: at x = 2047 of 2048
					// the integer division gives 254.
					p[0] = (uint8_t)(x * 255 / p_side);
					p[1] = (uint8_t)(y * 255 / p_side);
					// Masking off the low four bits makes blue constant over tiles of 16 x 16
					// pixels, with sharp steps between them.
					p[2] = (uint8_t)((x ^ y) & 0xF0);
					// Alpha runs from 255 down to 192 along the diagonals, so it varies without
					// reaching zero.
					p[3] = (uint8_t)(255 - ((x + y) & 63));
				}
			}
		}
	}
	return Image(p_side, p_side, 0, Image::FORMAT_RGBA, d);
}

// Copies out all the image's data, including any mipmap levels, so that comparing two results
// compares whole chains.
std::vector<uint8_t> bytes_of(const Image &p_img) {
	DVector<uint8_t> d = p_img.get_data();
	DVector<uint8_t>::Read r = d.read();
	return std::vector<uint8_t>(r.ptr(), r.ptr() + d.size());
}

// Encodes the picture on the first call and keeps it for later ones. Both decode benchmarks call
// this ahead of their loops, so they read the same stream and the encoding stays out of the
// timing.
const std::vector<uint8_t> &png_stream() {
	static std::vector<uint8_t> stream;
	if (stream.empty()) {
		ImageLoaderPNG loader; // installs the packer
		DVector<uint8_t> packed = Image::lossless_packer(make_rgba(PNG_SIDE));
		DVector<uint8_t>::Read r = packed.read();
		// The packed data starts with a four-byte tag; the decoders need the stream to begin at
		// the PNG signature that follows it.
		stream.assign(r.ptr() + 4, r.ptr() + packed.size()); // past "PNG "
	}
	return stream;
}

bool reference_png_decode(const std::vector<uint8_t> &p_png, std::vector<uint8_t> &r_out) {
	png_image image;
	// libpng's simplified API expects a zeroed structure with its version set before the first
	// call.
	memset(&image, 0, sizeof(image));
	image.version = PNG_IMAGE_VERSION;
	if (!png_image_begin_read_from_memory(&image, p_png.data(), p_png.size())) {
		return false;
	}
	// Must follow the header read, which fills in the file's own format, and precede
	// PNG_IMAGE_SIZE, which computes the buffer size from this field. For 4096 x 4096 that is
	// 67108864 bytes.
	image.format = PNG_FORMAT_RGBA;
	r_out.resize(PNG_IMAGE_SIZE(image));
	// A row stride of 0 means tightly packed rows, matching the layout of the Image data it is
	// compared with. No background colour is needed because alpha is kept.
	return png_image_finish_read(&image, nullptr, r_out.data(), 0, nullptr) != 0;
}

void BM_ImageLoaderPNG_Decode4096(benchmark::State &state) {
	const std::vector<uint8_t> &png = png_stream();
	Image img;
	std::vector<uint8_t> ref;
	if (ImageLoaderPNG::load_image_from_buffer(&img, png.data(), (int)png.size()) != OK || !reference_png_decode(png, ref) ||
	    bytes_of(img) != ref) {
		state.SkipWithError("decoders disagree");
		return;
	}
	for (auto _ : state) {
		Image out;
		ImageLoaderPNG::load_image_from_buffer(&out, png.data(), (int)png.size());
		benchmark::DoNotOptimize(out);
	}
	// The rate is in decoded pixel bytes, not in bytes of the compressed stream.
	state.SetBytesProcessed(state.iterations() * (int64_t)PNG_SIDE * PNG_SIDE * 4);
}
BENCHMARK(BM_ImageLoaderPNG_Decode4096)->Unit(benchmark::kMillisecond);

void BM_LibpngSimplified_Decode4096(benchmark::State &state) {
	const std::vector<uint8_t> &png = png_stream();
	for (auto _ : state) {
		// A fresh buffer each time, as the engine's decoder makes one.
		std::vector<uint8_t> out;
		reference_png_decode(png, out);
		benchmark::DoNotOptimize(out.data());
	}
	state.SetBytesProcessed(state.iterations() * (int64_t)PNG_SIDE * PNG_SIDE * 4);
}
BENCHMARK(BM_LibpngSimplified_Decode4096)->Unit(benchmark::kMillisecond);

// Drops every fourth byte: pixel 1 is read from bytes 4 to 6 and written to bytes 3 to 5.
void plain_rgba_to_rgb(const uint8_t *p_src, uint8_t *p_dst, size_t p_pixels) {
	for (size_t i = 0; i < p_pixels; i++) {
		p_dst[i * 3] = p_src[i * 4];
		p_dst[i * 3 + 1] = p_src[i * 4 + 1];
		p_dst[i * 3 + 2] = p_src[i * 4 + 2];
	}
}

void BM_Image_ConvertRGBAToRGB(benchmark::State &state) {
	const Image src = make_rgba(SIDE);
	std::vector<uint8_t> ref((size_t)SIDE * SIDE * 3);
	plain_rgba_to_rgb(bytes_of(src).data(), ref.data(), (size_t)SIDE * SIDE);
	if (bytes_of(src.converted(Image::FORMAT_RGB)) != ref) {
		state.SkipWithError("conversions disagree");
		return;
	}
	for (auto _ : state) {
		// convert changes the image in place, so each pass needs a new RGBA copy; the cost of that
		// copy is part of the figure.
		Image img = src;
		img.convert(Image::FORMAT_RGB);
		benchmark::DoNotOptimize(img);
	}
}
BENCHMARK(BM_Image_ConvertRGBAToRGB)->Unit(benchmark::kMillisecond);

void BM_PlainLoop_ConvertRGBAToRGB(benchmark::State &state) {
	const std::vector<uint8_t> src = bytes_of(make_rgba(SIDE));
	for (auto _ : state) {
		// Allocating and zeroing the output is timed on every pass.
		std::vector<uint8_t> out((size_t)SIDE * SIDE * 3);
		plain_rgba_to_rgb(src.data(), out.data(), (size_t)SIDE * SIDE);
		benchmark::DoNotOptimize(out.data());
	}
}
BENCHMARK(BM_PlainLoop_ConvertRGBAToRGB)->Unit(benchmark::kMillisecond);

// The whole chain of 2 x 2 means, level after level, into one buffer.
void plain_mipmaps(std::vector<uint8_t> &r_buf, int p_side) {
	// The caller must have sized r_buf for the whole chain with level 0 at its start, since this
	// function writes past level 0 without growing the buffer.
	size_t ofs = 0;
	int w = p_side;
	while (w > 1) {
		const uint8_t *src = r_buf.data() + ofs;
		// Each level begins where the one before it ends: with w = 2048, level 1 starts at byte
		// 16777216.
		size_t next = ofs + (size_t)w * w * 4;
		uint8_t *dst = r_buf.data() + next;
		// Halving is exact only for a side that is a power of two, such as 2048, which takes 11
		// steps to reach 1 x 1.
		int h2 = w / 2;
		for (int y = 0; y < h2; y++) {
			for (int x = 0; x < h2; x++) {
				for (int c = 0; c < 4; c++) {
					int a = src[((size_t)(2 * y) * w + 2 * x) * 4 + c];
					int b = src[((size_t)(2 * y) * w + 2 * x + 1) * 4 + c];
					int d = src[((size_t)(2 * y + 1) * w + 2 * x) * 4 + c];
					int e = src[((size_t)(2 * y + 1) * w + 2 * x + 1) * 4 + c];
					// The sum is at most 1020, so it fits an int, and the shift rounds down: 1, 2,
					// 2, 2 sum to 7 and give 1. The check against Image compares exact bytes, so
					// the rounding matters.
					dst[((size_t)y * h2 + x) * 4 + c] = (uint8_t)((a + b + d + e) >> 2);
				}
			}
		}
		ofs = next;
		w = h2;
	}
}

void BM_Image_GenerateMipmaps(benchmark::State &state) {
	const Image src = make_rgba(SIDE);
	std::vector<uint8_t> ref = bytes_of(src);
	// Growing the vector keeps level 0 and adds room for the smaller levels; a full RGBA chain
	// from 2048 down to 1 takes 22369620 bytes.
	ref.resize(Image::get_image_data_size(SIDE, SIDE, Image::FORMAT_RGBA, -1));
	plain_mipmaps(ref, SIDE);
	Image check = src;
	check.generate_mipmaps();
	if (bytes_of(check) != ref) {
		state.SkipWithError("chains disagree");
		return;
	}
	for (auto _ : state) {
		Image img = src;
		img.generate_mipmaps();
		benchmark::DoNotOptimize(img);
	}
}
BENCHMARK(BM_Image_GenerateMipmaps)->Unit(benchmark::kMillisecond);

void BM_PlainLoop_GenerateMipmaps(benchmark::State &state) {
	const std::vector<uint8_t> src = bytes_of(make_rgba(SIDE));
	size_t total = Image::get_image_data_size(SIDE, SIDE, Image::FORMAT_RGBA, -1);
	for (auto _ : state) {
		std::vector<uint8_t> buf(total);
		// The chain is built in the buffer that holds level 0, so every pass starts by copying the
		// source in.
		memcpy(buf.data(), src.data(), src.size());
		plain_mipmaps(buf, SIDE);
		benchmark::DoNotOptimize(buf.data());
	}
}
BENCHMARK(BM_PlainLoop_GenerateMipmaps)->Unit(benchmark::kMillisecond);

const int RESIZE_W = 1024;
const int RESIZE_H = 768;

bool stb_resize(const std::vector<uint8_t> &p_src, std::vector<uint8_t> &r_out) {
	r_out.resize((size_t)RESIZE_W * RESIZE_H * 4);
	// Strides of 0 mean packed rows. With no alpha channel named, all four channels are filtered
	// alike, and the linear colour space avoids any gamma conversion.
	return stbir_resize_uint8_generic(p_src.data(), SIDE, SIDE, 0, r_out.data(), RESIZE_W, RESIZE_H, 0, 4, STBIR_ALPHA_CHANNEL_NONE, 0,
	                                  STBIR_EDGE_CLAMP, STBIR_FILTER_TRIANGLE, STBIR_COLORSPACE_LINEAR, nullptr) != 0;
}

void BM_Image_ResizeBilinear(benchmark::State &state) {
	const Image uniform = make_rgba(SIDE, true);
	std::vector<uint8_t> ref;
	// A weighted mean of equal values is that value whatever the weights, so exact equality can be
	// asked of two different filters here, though not on the gradient.
	if (!stb_resize(bytes_of(uniform), ref) || bytes_of(uniform.resized(RESIZE_W, RESIZE_H, Image::INTERPOLATE_BILINEAR)) != ref) {
		state.SkipWithError("resizers disagree");
		return;
	}
	const Image src = make_rgba(SIDE);
	for (auto _ : state) {
		Image img = src;
		img.resize(RESIZE_W, RESIZE_H, Image::INTERPOLATE_BILINEAR);
		benchmark::DoNotOptimize(img);
	}
}
BENCHMARK(BM_Image_ResizeBilinear)->Unit(benchmark::kMillisecond);

void BM_StbImageResize_Triangle(benchmark::State &state) {
	const std::vector<uint8_t> src = bytes_of(make_rgba(SIDE));
	std::vector<uint8_t> out;
	for (auto _ : state) {
		// out keeps its size between passes, so only the first one allocates.
		stb_resize(src, out);
		benchmark::DoNotOptimize(out.data());
	}
}
BENCHMARK(BM_StbImageResize_Triangle)->Unit(benchmark::kMillisecond);

} // namespace
