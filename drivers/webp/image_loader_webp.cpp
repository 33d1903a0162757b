/*
 * Converts between WebP data and Image, both for "webp" files and for the engine's lossy packing
 * of pictures inside resources. Files are read whole into memory and go through
 * load_image_from_buffer, which the unpacker also uses after stripping its four-byte tag. The
 * packer and unpacker are static functions that reach the rest of the engine through hooks on
 * Image, and the two must agree on the tag. Constructing the loader is what installs them.
 */
#include "drivers/webp/image_loader_webp.h"

#include "core/error_macros.h"
#include "core/print_string.h"

#include <cmath>
#include <cstring>

#include <webp/decode.h>
#include <webp/encode.h>

Error ImageLoaderWEBP::load_image_from_buffer(Image *p_image, const uint8_t *p_data, int p_size, bool p_print_features) {
	CHECK_NULL_V(p_image, ERR_INVALID_PARAMETER);
	WebPBitstreamFeatures features;
	// WebPGetFeatures parses just the headers, so bad data is refused before any pixel memory is
	// allocated.
	if (!p_data || p_size <= 0 || WebPGetFeatures(p_data, p_size, &features) != VP8_STATUS_OK) {
		FAIL_NOW_V(ERR_FILE_CORRUPT);
	}
	if (p_print_features) {
		print_line("width: " + itos(features.width));
		print_line("height: " + itos(features.height));
		print_line("alpha: " + itos(features.has_alpha ? 1 : 0));
	}
	// libwebp's own limit is below the Image one; checked before sizing.
	CHECK_COND_V(features.width < 1 || features.height < 1 || features.width > Image::MAX_WIDTH || features.height > Image::MAX_HEIGHT, ERR_FILE_CORRUPT);

	int components = features.has_alpha ? 4 : 3;
	// The decoded size in bytes with no row padding: 640 x 480 with alpha is 640 * 480 * 4 =
	// 1228800.
	int size = features.width * features.height * components;
	DVector<uint8_t> out;
	CHECK_COND_V(out.resize(size) != OK, ERR_OUT_OF_MEMORY);
	{
		// The write access lives only in this block, so it is released before the buffer is handed
		// to the Image.
		DVector<uint8_t>::Write w = out.write();
		CHECK_NULL_V(w.ptr(), ERR_OUT_OF_MEMORY);
		uint8_t *res;
		if (features.has_alpha) {
			// The last argument is the row stride in bytes. libwebp also gets the buffer size and
			// returns null if the picture does not fit or the stream is damaged.
			res = WebPDecodeRGBAInto(p_data, p_size, w.ptr(), size, 4 * features.width);
		} else {
			res = WebPDecodeRGBInto(p_data, p_size, w.ptr(), size, 3 * features.width);
		}
		CHECK_NULL_V(res, ERR_FILE_CORRUPT);
	}
	Image img(features.width, features.height, 0, features.has_alpha ? Image::FORMAT_RGBA : Image::FORMAT_RGB, out);
	// The picture is built and checked in a local Image first; *p_image is assigned only once
	// nothing more can fail.
	CHECK_COND_V(img.empty(), ERR_FILE_CORRUPT);
	*p_image = img;
	return OK;
}

Error ImageLoaderWEBP::load_image(Image *p_image, FileAccess *p_file) {
	CHECK_NULL_V(p_file, ERR_INVALID_PARAMETER);
	size_t len = p_file->get_len();
	// An empty file fails the feature step below like any other non-WebP.
	CHECK_COND_V(len > INT32_MAX, ERR_FILE_CORRUPT);
	DVector<uint8_t> src;
	int got = 0;
	if (len) {
		CHECK_COND_V(src.resize((int)len) != OK, ERR_OUT_OF_MEMORY);
		// This access ends with the block, before the same vector is opened for reading below.
		DVector<uint8_t>::Write w = src.write();
		got = p_file->get_buffer(w.ptr(), (int)len);
	}
	// A short read is the end of the file coming early. The end-of-file flag
	// itself is no test: files in memory or in packs raise it on reading
	// their last byte.
	CHECK_COND_V(got != (int)len, ERR_FILE_EOF);
	DVector<uint8_t>::Read r = src.read();
	return load_image_from_buffer(p_image, r.ptr(), (int)len, true);
}

void ImageLoaderWEBP::get_recognized_extensions(List<String> *p_extensions) const {
	p_extensions->push_back("webp");
}

DVector<uint8_t> ImageLoaderWEBP::_webp_lossy_pack(const Image &p_image, float p_quality) {
	CHECK_COND_V(p_image.empty(), DVector<uint8_t>());
	// Only the uncompressed formats can be read as pixels; the binary
	// resource writer passes nothing else.
	CHECK_COND_V(p_image.get_format() > Image::FORMAT_INDEXED_ALPHA, DVector<uint8_t>());
	// One side over libwebp's 16383 is enough to go lossless: a 20000 x 10 picture takes this
	// path, and its quality setting is ignored.
	if (p_image.get_width() > WEBP_MAX_DIMENSION || p_image.get_height() > WEBP_MAX_DIMENSION) {
		CHECK_NULL_V(Image::lossless_packer, DVector<uint8_t>());
		return Image::lossless_packer(p_image);
	}

	// Work on a copy, as the caller's image is const. The encoder takes one picture, so mipmaps
	// go, and an image with an alpha channel but no alpha found in it is stored as RGB.
	Image img = p_image;
	img.clear_mipmaps();
	img.convert(img.detect_alpha() ? Image::FORMAT_RGBA : Image::FORMAT_RGB);
	CHECK_COND_V(img.get_format() != Image::FORMAT_RGBA && img.get_format() != Image::FORMAT_RGB, DVector<uint8_t>());

	float quality = p_quality * 100.0f;
	// Written as a negated comparison so that NaN, which fails every comparison, lands here too. A
	// quality of 0.7 passes through as 70.
	if (!(quality >= 0.0f)) {
		quality = 0.0f;
	}
	if (quality > 100.0f) {
		quality = 100.0f;
	}

	int w = img.get_width();
	int h = img.get_height();
	bool alpha = img.get_format() == Image::FORMAT_RGBA;
	DVector<uint8_t> data = img.get_data();
	// The encoder trusts the size and stride it is given, so the buffer must hold every row: 100 x
	// 50 RGBA needs 20000 bytes.
	CHECK_COND_V(data.size() < w * h * (alpha ? 4 : 3), DVector<uint8_t>());
	uint8_t *encoded = nullptr;
	size_t size;
	{
		DVector<uint8_t>::Read r = data.read();
		if (alpha) {
			size = WebPEncodeRGBA(r.ptr(), w, h, 4 * w, quality, &encoded);
		} else {
			size = WebPEncodeRGB(r.ptr(), w, h, 3 * w, quality, &encoded);
		}
	}
	// A size of 0 is how libwebp reports failure. The upper bound leaves room for the tag, keeping
	// 4 + size within an int.
	if (size == 0 || size > INT32_MAX - 4) {
		WebPFree(encoded);
		CHECK_COND_V(size == 0, DVector<uint8_t>());
		FAIL_NOW_V(DVector<uint8_t>());
	}
	DVector<uint8_t> out;
	if (out.resize(4 + (int)size) != OK) {
		WebPFree(encoded);
		FAIL_NOW_V(DVector<uint8_t>());
	}
	{
		DVector<uint8_t>::Write ow = out.write();
		memcpy(ow.ptr(), "WEBP", 4);
		memcpy(ow.ptr() + 4, encoded, size);
	}
	// The encoder allocated this buffer, so it goes back through WebPFree on every path, including
	// the early returns above.
	WebPFree(encoded);
	return out;
}

Image ImageLoaderWEBP::_webp_lossy_unpack(const DVector<uint8_t> &p_data) {
	// Four bytes or fewer, an empty vector included, leave no stream after the tag and give an
	// empty Image.
	int size = p_data.size() - 4;
	CHECK_COND_V(size <= 0, Image());
	DVector<uint8_t>::Read r = p_data.read();
	// The lossless unpacker gets the whole vector, tag included. With no such unpacker installed,
	// "PNG " data falls through to the tag check and gives an empty Image.
	if (r[0] == 'P' && r[1] == 'N' && r[2] == 'G' && r[3] == ' ' && Image::lossless_unpacker) {
		// What the packer wrote for a picture past libwebp's side limit.
		return Image::lossless_unpacker(p_data);
	}
	CHECK_COND_V(r[0] != 'W' || r[1] != 'E' || r[2] != 'B' || r[3] != 'P', Image());
	WebPBitstreamFeatures features;
	if (WebPGetFeatures(r.ptr() + 4, size, &features) != VP8_STATUS_OK) {
		EXPLAIN("Error unpacking WEBP image:");
		FAIL_NOW_V(Image());
	}
	Image img;
	Error err = load_image_from_buffer(&img, r.ptr() + 4, size);
	CHECK_COND_V(err != OK, Image());
	return img;
}

// The hooks are static functions and need no loader object, so they stay usable for as long as
// Image keeps them.
ImageLoaderWEBP::ImageLoaderWEBP() {
	Image::lossy_packer = _webp_lossy_pack;
	Image::lossy_unpacker = _webp_lossy_unpack;
}
