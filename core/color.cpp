// Colour conversions. The byte of a packed word is the channel times 255,
// truncated to a 16-bit integer whose low 8 bits are kept (so channels out of
// 0..1 wrap); the HTML digits clamp instead. Both go through the one
// real-to-integer rule of the value type, so NaN channels give 0.
#include "core/color.h"

#include "core/error_macros.h"
#include "core/real_to_int.h"

#include <cmath>

static uint32_t _channel_byte(float p_c) {
	return (uint32_t)(uint8_t)real_to_int16_wrap((double)p_c * 255.0);
}

uint32_t Color::to_ARGB32() const {
	return (_channel_byte(a) << 24) | (_channel_byte(r) << 16) | (_channel_byte(g) << 8) | _channel_byte(b);
}

uint32_t Color::to_32() const {
	return to_ARGB32();
}

float Color::gray() const {
	return (r + g + b) * 0.3333333333333333;
}

float Color::get_h() const {
	float min = r < g ? r : g;
	min = min < b ? min : b;
	float max = r > g ? r : g;
	max = max > b ? max : b;
	float delta = max - min;
	if (delta == 0) {
		return 0;
	}
	float h;
	if (r == max) {
		h = (g - b) / delta;
	} else if (g == max) {
		h = 2 + (b - r) / delta;
	} else {
		h = 4 + (r - g) / delta;
	}
	h *= 1.0 / 6.0;
	if (h < 0) {
		h += 1.0;
	}
	return h;
}

float Color::get_s() const {
	float min = r < g ? r : g;
	min = min < b ? min : b;
	float max = r > g ? r : g;
	max = max > b ? max : b;
	if (max == 0) {
		return 0;
	}
	return (max - min) / max;
}

float Color::get_v() const {
	float max = r > g ? r : g;
	return max > b ? max : b;
}

void Color::set_hsv(float p_h, float p_s, float p_v, float p_alpha) {
	a = p_alpha;
	if (p_s == 0) {
		r = g = b = p_v;
		return;
	}
	float k = p_h * 6;
	int i = (int)real_to_int32(std::floor(k));
	float f = k - i;
	float p = p_v * (1 - p_s);
	float q = p_v * (1 - p_s * f);
	float t = p_v * (1 - p_s * (1 - f));
	switch (i) {
		case 0:
			r = p_v, g = t, b = p;
			break;
		case 1:
			r = q, g = p_v, b = p;
			break;
		case 2:
			r = p, g = p_v, b = t;
			break;
		case 3:
			r = p, g = q, b = p_v;
			break;
		case 4:
			r = t, g = p, b = p_v;
			break;
		default:
			r = p_v, g = p, b = q;
			break;
	}
}

void Color::invert() {
	r = 1.0 - r;
	g = 1.0 - g;
	b = 1.0 - b;
}

void Color::contrast() {
	r = std::fmod(r + 0.5, 1.0);
	g = std::fmod(g + 0.5, 1.0);
	b = std::fmod(b + 0.5, 1.0);
}

Color Color::inverted() const {
	Color c = *this;
	c.invert();
	return c;
}

Color Color::contrasted() const {
	Color c = *this;
	c.contrast();
	return c;
}

Color Color::hex(uint32_t p_hex) {
	const double k = 0.00392156862745098;
	float a = (p_hex & 0xFF) * k;
	float b = ((p_hex >> 8) & 0xFF) * k;
	float g = ((p_hex >> 16) & 0xFF) * k;
	float r = ((p_hex >> 24) & 0xFF) * k;
	return Color(r, g, b, a);
}

// Two hexadecimal digits at p_ofs, or -1 when either is not one.
static int _parse_col(const String &p_str, int p_ofs) {
	int ig = 0;
	for (int i = 0; i < 2; i++) {
		const int v = hex_digit_value(p_str[p_ofs + i]);
		if (v < 0) {
			return -1;
		}
		ig = ig * 16 + v;
	}
	return ig;
}

// Shared by html() and html_is_valid(): false for a malformed text.
static bool _parse_html(const String &p_color, int &r_r, int &r_g, int &r_b, int &r_a) {
	String color = p_color;
	if (color.length() == 0) {
		return false;
	}
	if (color[0] == '#') {
		color = color.substr(1, color.length() - 1);
	}
	int from;
	if (color.length() == 8) {
		r_a = _parse_col(color, 0);
		if (r_a < 0) {
			return false;
		}
		from = 2;
	} else if (color.length() == 6) {
		r_a = 255;
		from = 0;
	} else {
		return false;
	}
	r_r = _parse_col(color, from);
	if (r_r < 0) {
		return false;
	}
	r_g = _parse_col(color, from + 2);
	if (r_g < 0) {
		return false;
	}
	r_b = _parse_col(color, from + 4);
	if (r_b < 0) {
		return false;
	}
	return true;
}

Color Color::html(const String &p_color) {
	if (p_color.length() == 0) {
		return Color();
	}
	int r, g, b, a;
	if (!_parse_html(p_color, r, g, b, a)) {
		EXPLAIN("Invalid Color Code: " + p_color);
		FAIL_NOW_V(Color());
	}
	const double k = 0.00392156862745098;
	return Color(r * k, g * k, b * k, a * k);
}

bool Color::html_is_valid(const String &p_color) {
	int r, g, b, a;
	return _parse_html(p_color, r, g, b, a);
}

static String _to_hex(float p_val) {
	int64_t v = real_to_int64((double)p_val * 255.0);
	v = v < 0 ? 0 : (v > 255 ? 255 : v);
	static const char digits[] = "0123456789abcdef";
	String ret;
	ret += (wchar_t)digits[v >> 4];
	ret += (wchar_t)digits[v & 0xF];
	return ret;
}

String Color::to_html(bool p_alpha) const {
	String txt;
	if (p_alpha) {
		txt += _to_hex(a);
	}
	txt += _to_hex(r);
	txt += _to_hex(g);
	txt += _to_hex(b);
	return txt;
}

Color::operator String() const {
	return rtos(r) + ", " + rtos(g) + ", " + rtos(b) + ", " + rtos(a);
}
