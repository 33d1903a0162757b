/*
 * Brings netpbm files and engine Images to one form, RGBAPicture with four bytes a pixel, so that
 * comparing them is a walk over two byte arrays. matches_golden ties the parts together: it finds
 * and decodes the golden, converts the actual Image, and on differing pixels saves both the
 * picture and the difference with write_pam. Fixture paths hang on ORVANE_SOURCE_DIR or, when that
 * is unset, on the current directory.
 */
#include "tests/support/image_golden.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include <sys/stat.h>

std::string image_fixture_path(const std::string &p_name) {
	const char *root = getenv("ORVANE_SOURCE_DIR");
	std::string base = root ? root : ".";
	return base + "/tests/data/images/" + p_name;
}

std::vector<uint8_t> read_fixture_bytes(const std::string &p_name) {
	std::ifstream in(image_fixture_path(p_name), std::ios::binary);
	return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The next word of a header, skipping comments: a word that starts with '#' drops the rest of its
// line, so "P6 # note" followed by "4 2" gives P6, 4, 2. Empty at the end of input.
static std::string _token(std::istream &p_in) {
	std::string t;
	while (p_in >> t) {
		if (t[0] != '#') {
			return t;
		}
		std::string rest;
		std::getline(p_in, rest);
	}
	return "";
}

bool read_netpbm(const std::string &p_path, RGBAPicture *r_picture) {
	std::ifstream in(p_path, std::ios::binary);
	if (!in) {
		return false;
	}
	std::string magic = _token(in);
	int depth = 0;
	int maxval = 0;
	if (magic == "P5" || magic == "P6") {
		r_picture->width = std::stoi(_token(in));
		r_picture->height = std::stoi(_token(in));
		maxval = std::stoi(_token(in));
		depth = magic == "P5" ? 1 : 3;
		// Takes exactly the one whitespace byte that ends the header. Skipping all whitespace
		// would also eat leading pixel bytes such as 10 or 32.
		in.get();
	} else if (magic == "P7") {
		for (std::string t = _token(in); t != "ENDHDR" && !t.empty(); t = _token(in)) {
			if (t == "WIDTH") {
				r_picture->width = std::stoi(_token(in));
			} else if (t == "HEIGHT") {
				r_picture->height = std::stoi(_token(in));
			} else if (t == "DEPTH") {
				depth = std::stoi(_token(in));
			} else if (t == "MAXVAL") {
				maxval = std::stoi(_token(in));
			} else if (t == "TUPLTYPE") {
				// The value is read off so that the loop does not take it for a field name; DEPTH
				// alone decides the layout.
				_token(in);
			}
		}
		in.get();
	} else {
		return false;
	}
	// A P7 header that lacks DEPTH or MAXVAL left it at 0 and is turned away here.
	if (maxval != 255 || depth < 1 || depth > 4) {
		return false;
	}
	size_t n = (size_t)r_picture->width * r_picture->height;
	std::vector<uint8_t> raw(n * depth);
	in.read((char *)raw.data(), raw.size());
	// Too few pixel bytes fail, extra ones are ignored. Width and height are already stored by
	// now, so r_picture counts only when the result is true.
	if ((size_t)in.gcount() != raw.size()) {
		return false;
	}
	r_picture->rgba.resize(n * 4);
	for (size_t i = 0; i < n; i++) {
		const uint8_t *s = &raw[i * depth];
		uint8_t *d = &r_picture->rgba[i * 4];
		switch (depth) {
			case 1:
				d[0] = d[1] = d[2] = s[0];
				d[3] = 255;
				break;
			case 2:
				d[0] = d[1] = d[2] = s[0];
				d[3] = s[1];
				break;
			case 3:
				d[0] = s[0], d[1] = s[1], d[2] = s[2], d[3] = 255;
				break;
			default:
				d[0] = s[0], d[1] = s[1], d[2] = s[2], d[3] = s[3];
				break;
		}
	}
	return true;
}

void write_pam(const std::string &p_path, const RGBAPicture &p_picture) {
	std::ofstream out(p_path, std::ios::binary | std::ios::trunc);
	out << "P7\nWIDTH " << p_picture.width << "\nHEIGHT " << p_picture.height
	    << "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
	out.write((const char *)p_picture.rgba.data(), p_picture.rgba.size());
}

RGBAPicture image_to_rgba(const Image &p_image) {
	Image img = p_image;
	img.clear_mipmaps();
	img.convert(Image::FORMAT_RGBA);
	RGBAPicture p;
	// An image that is empty or did not become RGBA gives a 0 x 0 picture.
	if (img.get_format() != Image::FORMAT_RGBA || img.empty()) {
		return p;
	}
	p.width = img.get_width();
	p.height = img.get_height();
	DVector<uint8_t> d = img.get_data();
	DVector<uint8_t>::Read r = d.read();
	p.rgba.assign(r.ptr(), r.ptr() + (size_t)p.width * p.height * 4);
	return p;
}

// Converts the whole image for one pixel, so use image_to_rgba once to read many. The coordinates
// must lie inside the image.
Color image_pixel(const Image &p_image, int p_x, int p_y) {
	const RGBAPicture pic = image_to_rgba(p_image);
	const uint8_t *p = &pic.rgba[((size_t)p_y * pic.width + p_x) * 4];
	return Color(p[0] / 255.0, p[1] / 255.0, p[2] / 255.0, p[3] / 255.0);
}

Image rgba_to_image(const RGBAPicture &p_picture) {
	DVector<uint8_t> d;
	d.resize((int)p_picture.rgba.size());
	{
		DVector<uint8_t>::Write w = d.write();
		memcpy(w.ptr(), p_picture.rgba.data(), p_picture.rgba.size());
	}
	return Image(p_picture.width, p_picture.height, 0, Image::FORMAT_RGBA, d);
}

::testing::AssertionResult matches_golden(const Image &p_image, const std::string &p_golden, int p_tolerance) {
	RGBAPicture golden;
	if (!read_netpbm(image_fixture_path(p_golden), &golden)) {
		return ::testing::AssertionFailure() << "cannot read golden " << image_fixture_path(p_golden);
	}
	RGBAPicture actual = image_to_rgba(p_image);
	std::ostringstream why;
	if (actual.width != golden.width || actual.height != golden.height) {
		why << "size " << actual.width << "x" << actual.height << ", golden " << golden.width << "x" << golden.height;
	} else {
		int bad = 0, worst = 0, first = -1;
		RGBAPicture diff = actual;
		for (size_t i = 0; i < actual.rgba.size(); i++) {
			int d = abs((int)actual.rgba[i] - (int)golden.rgba[i]);
			// Scaled by 8 to make small differences visible: 3 shows as 24, and 32 or more as 255.
			// Alpha differences still count below but do not show in this picture.
			diff.rgba[i] = (i % 4 == 3) ? 255 : (uint8_t)MIN(255, d * 8);
			if (d > p_tolerance) {
				if (first < 0) {
					first = (int)i;
				}
				bad++;
			}
			worst = MAX(worst, d);
		}
		if (!bad) {
			return ::testing::AssertionSuccess();
		}
		// Undoes the byte index: at width 10, first 93 is pixel 23, so (3, 2), channel 1.
		int px = first / 4;
		why << bad << " channel values differ by more than " << p_tolerance << " (worst " << worst << "); first at pixel ("
		    << px % actual.width << ", " << px / actual.width << ") channel " << first % 4 << ": "
		    << (int)actual.rgba[first] << ", golden " << (int)golden.rgba[first];
		std::string dir = "/tmp/orvane-image-failures";
		mkdir(dir.c_str(), 0755);
		std::string stem = dir + "/" + p_golden.substr(0, p_golden.find('.'));
		write_pam(stem + ".actual.pam", actual);
		write_pam(stem + ".diff.pam", diff);
		why << "; wrote " << stem << ".actual.pam and .diff.pam";
	}
	return ::testing::AssertionFailure() << p_golden << ": " << why.str();
}
