// Sequences of the pixel-editing calls with arguments from the input:
// rectangles and positions of any float value (NaN, infinite, huge),
// sides near and past the limits, every format. After each call the image
// is whole; blit_rect changes no pixel outside the destination rectangle
// it was given; get_rect never gives more than the picture holds.

#include "fuzz/fuzz_image_setup.h"

#include <cmath>

// The pick is the byte modulo the ten entries, so byte 13 gives entry 3, FORMAT_RGB. Grey, colour,
// indexed, YUV and block formats all come up.
static Image::Format pick_format(FuzzReader &p_in) {
	static const Image::Format formats[] = { Image::FORMAT_GRAYSCALE, Image::FORMAT_INTENSITY, Image::FORMAT_GRAYSCALE_ALPHA,
		                                     Image::FORMAT_RGB, Image::FORMAT_RGBA, Image::FORMAT_INDEXED, Image::FORMAT_INDEXED_ALPHA, Image::FORMAT_YUV_422,
		                                     Image::FORMAT_BC1, Image::FORMAT_BC3 };
	return formats[p_in.u8() % (sizeof(formats) / sizeof(formats[0]))];
}

// Gives 1 to 24, never zero or negative, so the pictures built in make() always have a real size.
static int small_side(FuzzReader &p_in) {
	return 1 + p_in.u8() % 24;
}

// Any side, now and then a huge or bad one.
static int any_side(FuzzReader &p_in) {
	switch (p_in.u8() & 7) {
		case 0:
			return 0;
		case 1:
			return -(int)p_in.u8();
		case 2:
			// Gives MAX_WIDTH - 1 to MAX_WIDTH + 2, which covers both sides of the limit.
			return Image::MAX_WIDTH + (p_in.u8() & 3) - 1;
		default:
			return small_side(p_in);
	}
}

static float any_float(FuzzReader &p_in) {
	switch (p_in.u8() & 7) {
		case 0:
			return p_in.f32(); // every bit pattern: NaN, infinities, huge
		case 1:
			return -(float)p_in.u8();
		default:
			// Gives -8 to 31.5 in steps of a half: near the small pictures, partly outside them,
			// and often between two pixels.
			return (float)(p_in.u8() % 40) - 8 + (p_in.u8() & 1) * 0.5f;
	}
}

static Image make(FuzzReader &p_in) {
	// This first image only supplies the data length for the shape, format and mipmap choice; the
	// return builds the real one from the filled bytes.
	Image img(small_side(p_in), small_side(p_in), (p_in.u8() & 1) != 0, pick_format(p_in));
	std::vector<uint8_t> bytes = fuzz_image_bytes(img);
	DVector<uint8_t> d = img.get_data();
	{
		// The inner block ends the write access before d is passed on.
		DVector<uint8_t>::Write w = d.write();
		for (int i = 0; i < d.size(); i++) {
			// The sum wraps to a byte: input 5 at index 100 gives 185 + 100 = 285, stored as 29.
			// The index makes a run of equal input bytes still vary.
			w[i] = p_in.u8() * 37 + i;
		}
	}
	return Image(img.get_width(), img.get_height(), img.get_mipmaps(), img.get_format(), d);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	fuzz_image_setup();
	FuzzReader in(p_data, p_size);
	Image img = make(in);
	Image other = make(in);
	for (int step = 0; step < 24 && in.remaining(); step++) {
		uint8_t op = in.u8() % 20;
		switch (op) {
			case 0:
				img.put_pixel((int)in.i16(), (int)in.i16(), Color(any_float(in), any_float(in), any_float(in), any_float(in)), in.u8() % 3);
				break;
			case 1:
				img.get_pixel((int)in.i16(), (int)in.i16(), in.u8() % 3);
				break;
			case 2: {
				Rect2 r(any_float(in), any_float(in), any_float(in), any_float(in));
				Point2 dest(any_float(in), any_float(in));
				Image before = img;
				img.blit_rect(other, r, dest);
				// Outside [dest, dest + the rectangle's size) nothing changes.
				if (!img.empty() && !before.empty() && img.get_format() < Image::FORMAT_YUV_422) {
					for (int y = 0; y < img.get_height(); y++) {
						for (int x = 0; x < img.get_width(); x++) {
							// The extra 1 leaves room for fractional positions: dest.x 2.5 with
							// width 3 lets columns 2 to 6 change. With a non-finite position or
							// size, or a negative size such as -3, no pixel counts as inside, so
							// the picture must stay as it was.
							bool inside = std::isfinite(dest.x) && std::isfinite(dest.y) && std::isfinite(r.size.x) && std::isfinite(r.size.y) &&
							              x >= std::floor(dest.x) && y >= std::floor(dest.y) && x < dest.x + r.size.x + 1 && y < dest.y + r.size.y + 1;
							if (!inside && img.get_format() < Image::FORMAT_INDEXED && img.get_pixel(x, y) != before.get_pixel(x, y)) {
								abort();
							}
						}
					}
				}
			} break;
			case 3: {
				Image r = img.get_rect(Rect2(any_float(in), any_float(in), any_float(in), any_float(in)));
				if (r.get_width() > img.get_width() || r.get_height() > img.get_height()) {
					abort();
				}
				// The check after the switch sees only img, so the cut-out is checked here.
				fuzz_image_check_whole(r);
			} break;
			case 4: {
				Image brush = make(in);
				img.brush_transfer(other, brush, Point2(any_float(in), any_float(in)));
			} break;
			case 5:
				img.crop(any_side(in), any_side(in));
				break;
			case 6:
				img.flip_x();
				break;
			case 7:
				img.flip_y();
				break;
			case 8:
				// The remainder keeps its sign, so -130 becomes -2: bad sides still get through
				// while positive ones stay below 64.
				img.resize(any_side(in) % 64, any_side(in) % 64, (Image::Interpolation)(in.u8() % 4));
				break;
			case 9:
				img.convert(pick_format(in));
				break;
			case 10:
				img.generate_mipmaps();
				break;
			case 11:
				img.clear_mipmaps();
				break;
			case 12:
				img.fix_alpha_edges();
				break;
			case 13:
				img.premultiply_alpha();
				img.srgb_to_linear();
				break;
			case 14:
				img.get_used_rect();
				img.detect_alpha();
				img.is_invisible();
				break;
			case 15:
				img.decompress();
				break;
			case 16:
				img.put_indexed_pixel((int)in.i16(), (int)in.i16(), in.u8(), in.u8() % 3);
				break;
			case 17:
				// Later steps then edit the former source, and the check below covers it too.
				std::swap(img, other);
				break;
			case 18:
				img.normalmap_to_xy();
				break;
			default:
				img.resize_to_po2();
				break;
		}
		fuzz_image_check_whole(img);
		// Tested after the check, so a picture that has just outgrown 64 is still checked before
		// the run ends.
		if (img.get_width() > 64 || img.get_height() > 64) {
			break; // keep a run quick
		}
	}
	return 0;
}
