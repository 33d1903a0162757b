#pragma once

// Decoded pictures against golden files: the committed fixtures under
// tests/data/images/ (each made by a Debian tool, see make_fixtures.sh
// there) and netpbm goldens (P5, P6 or P7 with maxval 255).
//
// expect_golden compares an Image, converted to RGBA, pixel by pixel; on a
// mismatch it writes the actual picture and a difference picture (the
// absolute difference per channel, alpha forced opaque) as PAM files into
// a folder under /tmp and names them in the failure message.

#include "core/image.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

struct RGBAPicture {
	int width = 0;
	int height = 0;
	std::vector<uint8_t> rgba; // width * height * 4 bytes, rows top first
};

// Path of a fixture in tests/data/images/.
std::string image_fixture_path(const std::string &p_name);
std::vector<uint8_t> read_fixture_bytes(const std::string &p_name);

// Reads a netpbm file (greyscale, grey-alpha, RGB or RGBA) as RGBA.
bool read_netpbm(const std::string &p_path, RGBAPicture *r_picture);
void write_pam(const std::string &p_path, const RGBAPicture &p_picture);

// The base level of p_image as RGBA (through Image::convert).
RGBAPicture image_to_rgba(const Image &p_image);
// One pixel of the base level, each channel in [0, 1].
Color image_pixel(const Image &p_image, int p_x, int p_y);
// An RGBA Image of the picture.
Image rgba_to_image(const RGBAPicture &p_picture);

// Every channel of every pixel within p_tolerance of the golden fixture.
::testing::AssertionResult matches_golden(const Image &p_image, const std::string &p_golden, int p_tolerance = 0);
