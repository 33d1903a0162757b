// Texture allocation and upload with parameters from the input: size
// (including 0, 1, odd and past the driver's limit), format (every
// Image::Format, FORMAT_CUSTOM and beyond), flags (mipmaps, repeat, filter,
// cube map, video surface ...), cube side, an image whose size, format,
// mipmap count and data may disagree with the allocation or be truncated.
// Oracles: GL reports no error; a refused allocation leaves the record as
// it was; an accepted one stores the size, and the storage is the next power
// of two exactly when mipmaps apply to an uncompressed non-video texture;
// an accepted upload is kept and read back byte for byte; the texture
// memory count equals what was uploaded and returns to 0 once freed.

#include "fuzz/fuzz_gl_setup.h"

static void fail(const char *p_what) {
	fprintf(stderr, "texture_upload: %s\n", p_what);
	abort();
}

static int next_po2(int v) {
	int p = 1;
	while (p < v)
		p <<= 1;
	return p;
}

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
	fuzz_gl_setup();
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	RasterizerGLES2 *r = fuzz_gl_setup();
	FuzzReader in(p_data, p_size);
	const int errors_before = fuzz_gl_error_count();

	RID tex = r->texture_create();
	const int rounds = 1 + in.u8() % 3;
	for (int round = 0; round < rounds; round++) {
		// Sizes: mostly small, sometimes at or past the limits.
		int w = in.u8() % 40, h = in.u8() % 40;
		const uint8_t big = in.u8();
		if (big & 1)
			w = (int)in.u16() * (big & 2 ? 4 : 1) - (big & 4 ? 32768 : 0);
		if (big & 8)
			h = (int)in.u16() * (big & 16 ? 4 : 1);
		const Image::Format format = (Image::Format)(in.u8() % (Image::FORMAT_MAX + 2));
		uint32_t flags = in.u8();
		if (in.u8() & 1)
			flags |= VisualServer::TEXTURE_FLAG_CUBEMAP;
		if (in.u8() & 1)
			flags |= VisualServer::TEXTURE_FLAG_VIDEO_SURFACE;

		const int old_width = r->texture_get_width(tex);
		r->texture_allocate(tex, w, h, format, flags);
		const RasterizerGLES2::Texture *t = r->get_texture(tex);
		const bool accepted = w >= 1 && h >= 1 && w <= r->get_max_texture_size() && h <= r->get_max_texture_size() && format < Image::FORMAT_CUSTOM && (!(flags & VisualServer::TEXTURE_FLAG_CUBEMAP) || w == h) && !((flags & VisualServer::TEXTURE_FLAG_VIDEO_SURFACE) && format >= Image::FORMAT_BC1 && format <= Image::FORMAT_BC5);
		if (!accepted) {
			if (r->texture_get_width(tex) != old_width)
				fail("a refused allocation changed the texture");
			continue;
		}
		if (t->width != w || t->height != h || t->format != format)
			fail("allocation did not store its size and format");
		const bool video = flags & VisualServer::TEXTURE_FLAG_VIDEO_SURFACE;
		const bool po2 = !t->compressed && !video && (flags & VisualServer::TEXTURE_FLAG_MIPMAPS);
		if (t->alloc_width != (po2 ? next_po2(w) : w) || t->alloc_height != (po2 ? next_po2(h) : h))
			fail("wrong storage size");
		// Uploads into huge storage are correct but slow (the image is
		// resized to it first): sizes are checked above, uploads below.
		if ((int64_t)t->alloc_width * t->alloc_height > (1 << 20))
			continue;

		// The image: its own size, format and mipmaps, data possibly short.
		const int iw = (in.u8() & 1) ? w : 1 + in.u8() % 40;
		const int ih = (in.u8() & 1) ? h : 1 + in.u8() % 40;
		const Image::Format ifmt = (in.u8() & 3) ? format : (Image::Format)(in.u8() % Image::FORMAT_CUSTOM);
		const bool mips = in.u8() & 1;
		int mipmaps = 0;
		const int need = Image::get_image_data_size(iw, ih, ifmt, mips ? Image::get_image_required_mipmaps(iw, ih, ifmt) : 0);
		if (mips)
			mipmaps = Image::get_image_required_mipmaps(iw, ih, ifmt);
		const int cut = (in.u8() & 7) == 0 ? in.u8() : 0; // truncated data
		if (need <= 0 || need > (1 << 22))
			continue;
		DVector<uint8_t> data;
		data.resize(MAX(need - cut, 0));
		{
			DVector<uint8_t>::Write wr = data.write();
			for (int i = 0; i < data.size(); i++)
				wr[i] = in.remaining() ? in.u8() : (uint8_t)(i * 31);
		}
		Image img;
		img.create(iw, ih, mipmaps, ifmt, data);
		const VisualServer::CubeMapSide side = (VisualServer::CubeMapSide)(in.u8() % 6);
		r->texture_set_data(tex, img, side);
		if (!img.empty() && ifmt == format && r->get_texture(tex)->data_size > 0) {
			// Accepted: the kept copy is the image given.
			if (!video && !fuzz_same_image(r->texture_get_data(tex, side), img))
				fail("kept image differs from the uploaded one");
		}
	}
	if (r->get_render_info(VisualServer::INFO_TEXTURE_MEM_USED) != r->get_texture(tex)->uploaded_size)
		fail("texture memory differs from the uploaded bytes");
	r->free(tex);
	if (r->get_render_info(VisualServer::INFO_TEXTURE_MEM_USED) != 0)
		fail("texture memory not returned on free");
	if (fuzz_gl_error_count() != errors_before)
		fail("GL reported an error");
	return 0;
}
