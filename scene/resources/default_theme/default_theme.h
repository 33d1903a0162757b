#ifndef ORVANE_SCENE_RESOURCES_DEFAULT_THEME_H
#define ORVANE_SCENE_RESOURCES_DEFAULT_THEME_H

// The default theme: built in code once at start-up from images and three
// bitmap fonts compiled into the program, and installed as the process-wide
// default theme with the fallback icon, style box and font. 45 types, 333
// items. Needs the PNG-from-memory decoder and the visual server.

#include "core/ustring.h"
#include "scene/resources/font.h"
#include "scene/resources/style_box.h"
#include "scene/resources/texture.h"

#include <cstdint>

void make_default_theme();
// Sets the default theme and the three fallbacks to null.
void clear_default_theme();

// A font from its compiled-in arrays: one texture (grey+alpha, p_img_width x
// p_img_height, texture flags FLAGS_DEFAULT) and p_charcount records of eight
// ints {code, x, y, w, h, v_offset, h_offset, advance}. Kerning records are
// not read when p_kerning_count is 0.
Ref<Font> make_font2(int p_height, int p_ascent, int p_charcount, const int *p_chars, int p_kerning_count, const int *p_kernings, int p_img_width, int p_img_height, const unsigned char *p_img);

// One compiled-in image, as the tests and tools see it.
struct DefaultThemeImage {
	const char *name; // "button_normal_png"
	const unsigned char *png;
	int size; // bytes
	int width, height;
	uint32_t center_rgb; // 0xRRGGBB of the flat centre
};
const DefaultThemeImage *get_default_theme_images(int *r_count);

#endif // ORVANE_SCENE_RESOURCES_DEFAULT_THEME_H
