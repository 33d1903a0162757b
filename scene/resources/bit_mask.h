#pragma once

// BitMap: a width x height mask of one bit per cell.
//
// Cell (x, y) is number n = y * width + x; rows follow each other without a
// gap, so a row may begin inside a byte. Cell n is bit n % 8 (bit 0 the least
// significant) of byte n / 8. `create` makes width * height / 8 + 1 bytes
// (integer division), which is also the length of the saved "data" bytes.
//
// ResourceFormatLoaderBitMap turns any image file into a mask of the pixels
// whose alpha is not 0, for loads that ask for the type "BitMap".

#include "core/image.h"
#include "core/io/resource_loader.h"
#include "core/math/math_2d.h"
#include "core/resource.h"

class BitMap : public Resource {
	OV_CLASS(BitMap, Resource);

	Vector<uint8_t> bitmask; // copy on write
	int width = 0;
	int height = 0;

	void _set_data(const Dictionary &p_d);
	Dictionary _get_data() const;

protected:
	static void _bind_methods();

public:
	// Cells a mask may have: cell numbers stay within 32 bits.
	static constexpr int64_t MAX_CELLS = 0x7fffffff;

	void create(const Size2 &p_size);
	void create_from_image_alpha(const Image &p_image);

	void set_bit(const Point2 &p_pos, bool p_value);
	bool get_bit(const Point2 &p_pos) const;
	void set_bit_rect(const Rect2 &p_rect, bool p_value);
	int get_true_bit_count() const;

	Size2 get_size() const { return Size2(width, height); }

	BitMap() {}
};

class ResourceFormatLoaderBitMap : public ResourceFormatLoader {
public:
	RES load(const String &p_path, const String &p_original_path = "", Error *r_error = nullptr) override;
	void get_recognized_extensions(List<String> *p_extensions) const override;
	bool handles_type(const String &p_type) const override;
	String get_resource_type(const String &p_path) const override;
};
