#ifndef COLOR_H
#define COLOR_H

#include "core/ustring.h"

// Colour value: four 32-bit float channels r, g, b, a (16 bytes, held in
// place by Variant). Channels are nominally 0..1 but never clamped on
// storage; only the conversions say what they do outside that range.
//
// Packed words: hex() reads RRGGBBAA (red in the top byte); to_ARGB32() and
// to_32() write AARRGGBB. The HTML text form is RRGGBB or AARRGGBB in
// hexadecimal, optionally after one "#".
struct Color {
	float r = 0;
	float g = 0;
	float b = 0;
	float a = 1;

	uint32_t to_ARGB32() const;
	uint32_t to_32() const;
	float gray() const;
	float get_h() const;
	float get_s() const;
	float get_v() const;
	void set_hsv(float p_h, float p_s, float p_v, float p_alpha = 1.0);

	float &operator[](int p_idx) { return (&r)[p_idx & 3]; }
	const float &operator[](int p_idx) const { return (&r)[p_idx & 3]; }

	void invert();
	void contrast();
	Color inverted() const;
	Color contrasted() const;

	bool operator==(const Color &p_color) const { return r == p_color.r && g == p_color.g && b == p_color.b && a == p_color.a; }
	bool operator!=(const Color &p_color) const { return r != p_color.r || g != p_color.g || b != p_color.b || a != p_color.a; }

	static Color hex(uint32_t p_hex);
	static Color html(const String &p_color);
	static bool html_is_valid(const String &p_color);
	String to_html(bool p_alpha = true) const;

	operator String() const;

	Color(float p_r, float p_g, float p_b, float p_a = 1.0) :
			r(p_r), g(p_g), b(p_b), a(p_a) {}
	Color() {}
};

static_assert(sizeof(Color) == 16, "Color is four packed floats");

#endif // COLOR_H
