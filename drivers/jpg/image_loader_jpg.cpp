#include "drivers/jpg/image_loader_jpg.h"

#include "core/error_macros.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>

// The decoder's error manager with the recovery point of the current
// guarded step.
struct JPGErrorManager {
	jpeg_error_mgr pub;
	jmp_buf recovery;
	char message[JMSG_LENGTH_MAX];
};

static void _jpg_error_exit(j_common_ptr p_cinfo) {
	JPGErrorManager *err = (JPGErrorManager *)p_cinfo->err;
	(*p_cinfo->err->format_message)(p_cinfo, err->message);
	longjmp(err->recovery, 1);
}

// A warning (data cut short, damaged entropy data) ends decoding like an
// error: the decoder would go on with made-up pixels, and a small file
// claiming a huge picture would cost the time of decoding all of it.
static void _jpg_emit_message(j_common_ptr p_cinfo, int p_level) {
	if (p_level < 0) {
		p_cinfo->err->num_warnings++;
		_jpg_error_exit(p_cinfo);
	}
}

struct JPGHeader {
	unsigned int width = 0;
	unsigned int height = 0;
	bool progressive = false;
	bool cmyk = false; // CMYK or YCCK: four components of ink
};

// Guarded steps: each recovery point sits in a frame holding only plain
// data, so the jump skips no destructor.
static bool _jpg_read_header(jpeg_decompress_struct *p_cinfo, JPGErrorManager *p_err, const uint8_t *p_data, int p_size, JPGHeader *r_header) {
	if (setjmp(p_err->recovery)) {
		return false;
	}
	jpeg_mem_src(p_cinfo, p_data, (unsigned long)p_size);
	if (jpeg_read_header(p_cinfo, TRUE) != JPEG_HEADER_OK) {
		return false;
	}
	r_header->width = p_cinfo->image_width;
	r_header->height = p_cinfo->image_height;
	r_header->progressive = p_cinfo->progressive_mode;
	r_header->cmyk = p_cinfo->jpeg_color_space == JCS_CMYK || p_cinfo->jpeg_color_space == JCS_YCCK;
	return true;
}

static bool _jpg_decode(jpeg_decompress_struct *p_cinfo, JPGErrorManager *p_err, uint8_t *p_out, unsigned int p_width) {
	if (setjmp(p_err->recovery)) {
		return false;
	}
	p_cinfo->out_color_space = JCS_RGB;
	jpeg_start_decompress(p_cinfo);
	if (p_cinfo->output_width != p_width || p_cinfo->output_components != 3) {
		return false;
	}
	while (p_cinfo->output_scanline < p_cinfo->output_height) {
		JSAMPROW row = p_out + (size_t)p_cinfo->output_scanline * p_width * 3;
		if (jpeg_read_scanlines(p_cinfo, &row, 1) != 1) {
			return false;
		}
	}
	jpeg_finish_decompress(p_cinfo);
	return true;
}

struct JPGDecoder {
	jpeg_decompress_struct cinfo;
	JPGErrorManager err;
	bool created = false;
	~JPGDecoder() {
		if (created) {
			jpeg_destroy_decompress(&cinfo);
		}
	}
};

static bool _jpg_create(JPGDecoder *p_dec) {
	p_dec->cinfo.err = jpeg_std_error(&p_dec->err.pub);
	p_dec->err.pub.error_exit = _jpg_error_exit;
	p_dec->err.pub.emit_message = _jpg_emit_message;
	if (setjmp(p_dec->err.recovery)) {
		return false;
	}
	jpeg_create_decompress(&p_dec->cinfo);
	p_dec->created = true;
	return true;
}

Error ImageLoaderJPG::load_image_from_buffer(Image *p_image, const uint8_t *p_data, int p_size) {
	CHECK_NULL_V(p_image, ERR_INVALID_PARAMETER);
	CHECK_COND_V(!p_data || p_size <= 0, ERR_FILE_CORRUPT);

	JPGDecoder dec;
	memset(&dec.cinfo, 0, sizeof(dec.cinfo));
	memset(&dec.err, 0, sizeof(dec.err));
	CHECK_COND_V(!_jpg_create(&dec), ERR_UNAVAILABLE);

	JPGHeader hdr;
	CHECK_COND_V(!_jpg_read_header(&dec.cinfo, &dec.err, p_data, p_size, &hdr), ERR_FILE_CORRUPT);
	// Sides are checked before anything is sized from them.
	CHECK_COND_V(hdr.width < 1 || hdr.height < 1 || hdr.width > Image::MAX_WIDTH || hdr.height > Image::MAX_HEIGHT, ERR_FILE_CORRUPT);
	// Sequential JPEGs of grey, YCbCr or RGB load; the two other kinds
	// common in files are named, so that the maker knows what to convert.
	if (hdr.progressive) {
		PRINT_ERROR("Progressive JPEG images are not supported: save the image as a baseline (sequential) JPEG.");
		return ERR_FILE_CORRUPT;
	}
	if (hdr.cmyk) {
		PRINT_ERROR("CMYK JPEG images are not supported: save the image as an RGB (YCbCr) JPEG.");
		return ERR_FILE_CORRUPT;
	}

	DVector<uint8_t> out;
	int size = (int)(hdr.width * hdr.height * 3);
	CHECK_COND_V(out.resize(size) != OK, ERR_OUT_OF_MEMORY);
	{
		DVector<uint8_t>::Write w = out.write();
		CHECK_NULL_V(w.ptr(), ERR_OUT_OF_MEMORY);
		// Every row is written or the buffer is dropped: no clearing, so a
		// stream that ends early costs no more than its own length.
		CHECK_COND_V(!_jpg_decode(&dec.cinfo, &dec.err, w.ptr(), hdr.width), ERR_FILE_CORRUPT);
	}

	Image img(hdr.width, hdr.height, 0, Image::FORMAT_RGB, out);
	CHECK_COND_V(img.empty(), ERR_FILE_CORRUPT);
	*p_image = img;
	return OK;
}

Error ImageLoaderJPG::load_image(Image *p_image, FileAccess *p_file) {
	CHECK_NULL_V(p_file, ERR_INVALID_PARAMETER);
	size_t len = p_file->get_len();
	CHECK_COND_V(len == 0, ERR_FILE_CORRUPT);
	CHECK_COND_V(len > INT32_MAX, ERR_FILE_CORRUPT);
	DVector<uint8_t> src;
	CHECK_COND_V(src.resize((int)len) != OK, ERR_OUT_OF_MEMORY);
	int got;
	{
		DVector<uint8_t>::Write w = src.write();
		got = p_file->get_buffer(w.ptr(), (int)len);
	}
	p_file->close();
	CHECK_COND_V(got != (int)len, ERR_FILE_CORRUPT);
	DVector<uint8_t>::Read r = src.read();
	return load_image_from_buffer(p_image, r.ptr(), (int)len);
}

void ImageLoaderJPG::get_recognized_extensions(List<String> *p_extensions) const {
	p_extensions->push_back("jpg");
	p_extensions->push_back("jpeg");
}
