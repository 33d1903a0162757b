/*
 * Computes the margins and sizes of style boxes, draws the textured and flat kinds through the
 * visual server, and tests points against an image mask. StyleBox holds four content margins;
 * where one is negative it asks the kind through get_style_margin, and the minimum size and offset
 * build on that answer. StyleBoxTexture hands a texture and its border widths to the server,
 * StyleBoxFlat paints nested border rings around a filled centre, and StyleBoxImageMask maps a
 * point to a pixel. Setters that emit a change store the value first, so listeners read the new
 * one.
 */
#include "scene/resources/style_box.h"

#include "core/object_type_db.h"
#include "core/real_to_int.h"
#include "servers/visual_server.h"

#include <cmath>

// StyleBox

void StyleBox::set_default_margin(int p_margin, float p_value) {
	CHECK_INDEX(p_margin, 4);
	// A negative value is valid and hands the side back to the kind's own margin.
	margin[p_margin] = p_value;
	emit_changed();
}

// Gives the stored value, negative included; get_margin gives the effective one.
float StyleBox::get_default_margin(int p_margin) const {
	CHECK_INDEX_V(p_margin, 4, 0);
	return margin[p_margin];
}

// A stored margin of 0 or more wins over the kind's own. With left stored as -1 and a style margin
// of 6, the left margin is 6; stored as 0, it is 0.
float StyleBox::get_margin(int p_margin) const {
	CHECK_INDEX_V(p_margin, 4, 0);
	return margin[p_margin] < 0 ? get_style_margin(Margin(p_margin)) : margin[p_margin];
}

Size2 StyleBox::get_minimum_size() const {
	return Size2(get_margin(MARGIN_LEFT) + get_margin(MARGIN_RIGHT), get_margin(MARGIN_TOP) + get_margin(MARGIN_BOTTOM));
}

Point2 StyleBox::get_offset() const {
	return Point2(get_margin(MARGIN_LEFT), get_margin(MARGIN_TOP));
}

// The four sides' indexed properties of a kind, under one prefix.
static void add_side_properties(const StringName &p_cls, const char *p_prefix, const char *p_hint, const char *p_setter, const char *p_getter) {
	// The two tables run in parallel: the name at i belongs to the margin at i, which becomes the
	// index given to the shared setter and getter. A setter passed here therefore takes the side
	// first and the value second.
	static const char *const sides[4] = { "left", "right", "top", "bottom" };
	static const Margin order[4] = { MARGIN_LEFT, MARGIN_RIGHT, MARGIN_TOP, MARGIN_BOTTOM };
	for (int i = 0; i < 4; i++)
		ObjectTypeDB::add_property(p_cls, PropertyInfo(Variant::REAL, String(p_prefix) + "/" + sides[i], PROPERTY_HINT_RANGE, p_hint), p_setter, p_getter, order[i]);
}

void StyleBox::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("test_mask", "point", "rect"), &StyleBox::test_mask);
	ObjectTypeDB::bind_method(_MD("set_default_margin", "margin", "offset"), &StyleBox::set_default_margin);
	ObjectTypeDB::bind_method(_MD("get_default_margin", "margin"), &StyleBox::get_default_margin);
	ObjectTypeDB::bind_method(_MD("get_margin", "margin"), &StyleBox::get_margin);
	ObjectTypeDB::bind_method(_MD("get_minimum_size"), &StyleBox::get_minimum_size);
	ObjectTypeDB::bind_method(_MD("get_center_size"), &StyleBox::get_center_size);
	ObjectTypeDB::bind_method(_MD("get_offset"), &StyleBox::get_offset);
	ObjectTypeDB::bind_method(_MD("draw"), &StyleBox::draw);
	add_side_properties(get_type_static(), "content_margin", "-1,2048,1", "set_default_margin", "get_default_margin");
}

// StyleBoxTexture

float StyleBoxTexture::get_style_margin(Margin p_margin) const {
	CHECK_INDEX_V(p_margin, 4, 0);
	return texture_margin[p_margin];
}

// The minimum size uses the effective margins, so content margins count here. A 32 by 32 texture
// with texture margins of 8 gives 16 by 16; with content margins of 10 on every side it gives 12
// by 12.
Size2 StyleBoxTexture::get_center_size() const {
	if (texture.is_null())
		return Size2();
	return texture->get_size() - get_minimum_size();
}

void StyleBoxTexture::draw(RID p_canvas_item, const Rect2 &p_rect) const {
	if (texture.is_null())
		return;
	// The expand margins grow only the drawn rectangle, not the minimum size. A rectangle at x 10,
	// 50 wide, with expand margins of 4 left and 6 right is drawn from x 6, 60 wide.
	Rect2 r = p_rect;
	r.pos.x -= expand_margin[MARGIN_LEFT];
	r.pos.y -= expand_margin[MARGIN_TOP];
	r.size.x += expand_margin[MARGIN_LEFT] + expand_margin[MARGIN_RIGHT];
	r.size.y += expand_margin[MARGIN_TOP] + expand_margin[MARGIN_BOTTOM];
	VisualServer::get_singleton()->canvas_item_add_style_box(p_canvas_item, r, texture->get_rid(), Vector2(texture_margin[MARGIN_LEFT], texture_margin[MARGIN_TOP]), Vector2(texture_margin[MARGIN_RIGHT], texture_margin[MARGIN_BOTTOM]), draw_center, Color(1, 1, 1));
}

void StyleBoxTexture::set_texture(const Ref<Resource> &p_texture) {
	texture = Ref<Texture>(p_texture);
	emit_changed();
}

void StyleBoxTexture::set_margin_size(int p_side, float p_size) {
	CHECK_INDEX(p_side, 4);
	texture_margin[p_side] = p_size;
	emit_changed();
}

float StyleBoxTexture::get_margin_size(int p_side) const {
	CHECK_INDEX_V(p_side, 4, 0);
	return texture_margin[p_side];
}

void StyleBoxTexture::set_expand_margin_size(int p_expand_margin, float p_size) {
	CHECK_INDEX(p_expand_margin, 4);
	expand_margin[p_expand_margin] = p_size;
	emit_changed();
}

float StyleBoxTexture::get_expand_margin_size(int p_expand_margin) const {
	CHECK_INDEX_V(p_expand_margin, 4, 0);
	return expand_margin[p_expand_margin];
}

void StyleBoxTexture::set_draw_center(bool p_draw) {
	draw_center = p_draw;
	emit_changed();
}

void StyleBoxTexture::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_texture", "texture:Texture"), &StyleBoxTexture::set_texture);
	ObjectTypeDB::bind_method(_MD("get_texture:Texture"), &StyleBoxTexture::get_texture);
	ObjectTypeDB::bind_method(_MD("set_margin_size", "margin", "size"), &StyleBoxTexture::set_margin_size);
	ObjectTypeDB::bind_method(_MD("get_margin_size"), &StyleBoxTexture::get_margin_size);
	ObjectTypeDB::bind_method(_MD("set_expand_margin_size", "margin", "size"), &StyleBoxTexture::set_expand_margin_size);
	ObjectTypeDB::bind_method(_MD("get_expand_margin_size"), &StyleBoxTexture::get_expand_margin_size);
	ObjectTypeDB::bind_method(_MD("set_draw_center", "enable"), &StyleBoxTexture::set_draw_center);
	ObjectTypeDB::bind_method(_MD("get_draw_center"), &StyleBoxTexture::get_draw_center);

	const StringName cls = get_type_static();
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::OBJECT, "texture", PROPERTY_HINT_RESOURCE_TYPE, "Texture"), "set_texture", "get_texture");
	add_side_properties(cls, "margin", "0,2048,1", "set_margin_size", "get_margin_size");
	add_side_properties(cls, "expand_margin", "0,2048,1", "set_expand_margin_size", "get_expand_margin_size");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::BOOL, "draw_center"), "set_draw_center", "get_draw_center");
}

// StyleBoxFlat

void StyleBoxFlat::draw(RID p_canvas_item, const Rect2 &p_rect) const {
	VisualServer *vs = VisualServer::get_singleton();
	// In 64 bits: a huge rectangle or ring count must not overflow W - 2i.
	const int64_t x = real_to_int32(p_rect.pos.x);
	const int64_t y = real_to_int32(p_rect.pos.y);
	const int64_t w = real_to_int32(p_rect.size.x);
	const int64_t h = real_to_int32(p_rect.size.y);
	// A negative border counts as none, and the upper limit bounds the loop, which adds four
	// rectangles per ring.
	const int64_t n = border_size < 0 ? 0 : (border_size > MAX_BORDER_RINGS ? MAX_BORDER_RINGS : border_size);
	auto rect = [&](int64_t p_x, int64_t p_y, int64_t p_w, int64_t p_h, const Color &p_color) {
		vs->canvas_item_add_rect(p_canvas_item, Rect2((float)p_x, (float)p_y, (float)p_w, (float)p_h), p_color);
	};
	// Ring i is the outline inset by i pixels. For a 10 by 8 box with two rings, ring 0 spans 10
	// by 8, ring 1 spans 8 by 6, and the centre below gets 6 by 4 at offset (2, 2).
	for (int64_t i = 0; i < n; i++) {
		Color light = light_color;
		Color dark = dark_color;
		if (border_blend) {
			// Ring i takes (n - i) / n of the border colour and i / n of the background. With n =
			// 4 the border's share runs 1, 0.75, 0.5, 0.25 from the outside in, so the innermost
			// ring still differs from bg_color. Alpha is not mixed: light and dark keep their own.
			// Inside the loop n is at least 1, so the division is defined.
			const float inv = 1.0f / (float)n;
			const float a = (float)(n - i);
			const float b = (float)i;
			light.r = (light_color.r * a + bg_color.r * b) * inv;
			light.g = (light_color.g * a + bg_color.g * b) * inv;
			light.b = (light_color.b * a + bg_color.b * b) * inv;
			dark.r = (dark_color.r * a + bg_color.r * b) * inv;
			dark.g = (dark_color.g * a + bg_color.g * b) * inv;
			dark.b = (dark_color.b * a + bg_color.b * b) * inv;
		}
		// Light after dark: each ring's shared corners come out light, and
		// only its bottom-right pixel stays dark.
		rect(x + i, y + h - 1 - i, w - 2 * i, 1, dark);
		rect(x + w - 1 - i, y + i, 1, h - 2 * i, dark);
		rect(x + i, y + i, w - 2 * i, 1, light);
		rect(x + i, y + i, 1, h - 2 * i, light);
	}
	// The centre starts inside the last ring, so a translucent bg_color does not tint the border.
	if (draw_center)
		rect(x + n, y + n, w - 2 * n, h - 2 * n, bg_color);
}

void StyleBoxFlat::set_bg_color(const Color &p_color) {
	bg_color = p_color;
	emit_changed();
}

void StyleBoxFlat::set_light_color(const Color &p_color) {
	light_color = p_color;
	emit_changed();
}

void StyleBoxFlat::set_dark_color(const Color &p_color) {
	dark_color = p_color;
	emit_changed();
}

void StyleBoxFlat::set_border_size(int p_size) {
	border_size = p_size;
	emit_changed();
}

void StyleBoxFlat::set_border_blend(bool p_blend) {
	border_blend = p_blend;
	emit_changed();
}

void StyleBoxFlat::set_draw_center(bool p_draw) {
	draw_center = p_draw;
	emit_changed();
}

void StyleBoxFlat::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_bg_color", "color"), &StyleBoxFlat::set_bg_color);
	ObjectTypeDB::bind_method(_MD("get_bg_color"), &StyleBoxFlat::get_bg_color);
	ObjectTypeDB::bind_method(_MD("set_light_color", "color"), &StyleBoxFlat::set_light_color);
	ObjectTypeDB::bind_method(_MD("get_light_color"), &StyleBoxFlat::get_light_color);
	ObjectTypeDB::bind_method(_MD("set_dark_color", "color"), &StyleBoxFlat::set_dark_color);
	ObjectTypeDB::bind_method(_MD("get_dark_color"), &StyleBoxFlat::get_dark_color);
	ObjectTypeDB::bind_method(_MD("set_border_size", "size"), &StyleBoxFlat::set_border_size);
	ObjectTypeDB::bind_method(_MD("get_border_size"), &StyleBoxFlat::get_border_size);
	ObjectTypeDB::bind_method(_MD("set_border_blend", "blend"), &StyleBoxFlat::set_border_blend);
	ObjectTypeDB::bind_method(_MD("get_border_blend"), &StyleBoxFlat::get_border_blend);
	ObjectTypeDB::bind_method(_MD("set_draw_center", "enable"), &StyleBoxFlat::set_draw_center);
	ObjectTypeDB::bind_method(_MD("get_draw_center"), &StyleBoxFlat::get_draw_center);

	const StringName cls = get_type_static();
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::COLOR, "bg_color"), "set_bg_color", "get_bg_color");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::COLOR, "light_color"), "set_light_color", "get_light_color");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::COLOR, "dark_color"), "set_dark_color", "get_dark_color");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::INT, "border_size", PROPERTY_HINT_RANGE, "0,4096"), "set_border_size", "get_border_size");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::BOOL, "border_blend"), "set_border_blend", "get_border_blend");
	// The property is called draw_bg while its accessors say draw_center, so code that reaches it
	// by property name must use draw_bg.
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::BOOL, "draw_bg"), "set_draw_center", "get_draw_center");
}

// StyleBoxImageMask

void StyleBoxImageMask::set_expand_margin_size(int p_expand_margin, float p_size) {
	CHECK_INDEX(p_expand_margin, 4);
	expand_margin[p_expand_margin] = p_size;
}

float StyleBoxImageMask::get_expand_margin_size(int p_expand_margin) const {
	CHECK_INDEX_V(p_expand_margin, 4, 0);
	return expand_margin[p_expand_margin];
}

// One axis of the point-to-pixel mapping: the image index of a point at
// p_pos over a rectangle span [p_start, p_start + p_len), -1 when it falls
// outside the image. With expand on, the start and end strips (p_m0, p_m1
// wide) keep their size and the middle is scaled; off, the image is laid
// once from the start.
static int64_t mask_index(float p_pos, float p_start, float p_len, float p_m0, float p_m1, int p_image_len, int64_t p_mid, bool p_expand) {
	// Written as a negated comparison because NaN fails every ordered comparison; it leaves here
	// instead of reaching the integer conversion.
	if (!(p_pos >= p_start))
		return 0; // before the start edge (NaN too)
	// With expand on, a point past the end takes the last pixel. With it off, the point goes on
	// and yields -1 below once it is beyond the image.
	if (p_expand && p_pos >= p_start + p_len)
		return p_image_len - 1;
	// Example with expand on: p_start 10, p_len 100, both strips 8, p_image_len 32, p_mid 84. A
	// point at 14 has local 4 and gives pixel 4; at 60 it gives 8 + 42 * 16 / 84 = 16; at 106, in
	// the end strip, it gives 32 - 4 = 28.
	const double local = (double)p_pos - p_start;
	double index;
	if (!p_expand)
		index = local;
	else if (local < p_m0)
		index = local;
	else if (local >= (double)p_len - p_m1)
		index = (double)p_image_len - ((double)p_len - local);
	else
		index = p_m0 + (local - p_m0) * (double)real_to_int64((double)p_image_len - p_m0 - p_m1) / (double)p_mid;
	// Rounding down rather than toward zero turns an index such as -0.5 into -1, which is
	// rejected, instead of pixel 0.
	const int64_t i = real_to_int64(std::floor(index));
	return (i < 0 || i >= p_image_len) ? -1 : i;
}

// True where the mapped pixel's grey value is above 0.5; exactly 0.5 is a miss. An empty image, or
// a rectangle with a side below 1 or NaN, never hits. Column and row are mapped independently, and
// either one at -1 makes the test fail.
bool StyleBoxImageMask::test_mask(const Point2 &p_point, const Rect2 &p_rect) const {
	if (image.empty() || !(p_rect.size.x >= 1) || !(p_rect.size.y >= 1))
		return false;
	const int iw = image.get_width();
	const int ih = image.get_height();
	if (iw <= 0 || ih <= 0)
		return false;
	int64_t mid_w = real_to_int64((double)p_rect.size.x - expand_margin[MARGIN_LEFT] - expand_margin[MARGIN_RIGHT]);
	int64_t mid_h = real_to_int64((double)p_rect.size.y - expand_margin[MARGIN_TOP] - expand_margin[MARGIN_BOTTOM]);
	// The middle spans are divisors in mask_index, so strips that fill or exceed the rectangle
	// must not leave them at 0 or below.
	if (mid_w <= 0)
		mid_w = 1;
	if (mid_h <= 0)
		mid_h = 1;
	const int64_t col = mask_index(p_point.x, p_rect.pos.x, p_rect.size.x, expand_margin[MARGIN_LEFT], expand_margin[MARGIN_RIGHT], iw, mid_w, expand);
	const int64_t row = mask_index(p_point.y, p_rect.pos.y, p_rect.size.y, expand_margin[MARGIN_TOP], expand_margin[MARGIN_BOTTOM], ih, mid_h, expand);
	if (col < 0 || row < 0)
		return false;
	return image.get_pixel((int)col, (int)row).gray() > 0.5f;
}

void StyleBoxImageMask::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_image", "image"), &StyleBoxImageMask::set_image);
	ObjectTypeDB::bind_method(_MD("get_image"), &StyleBoxImageMask::get_image);
	ObjectTypeDB::bind_method(_MD("set_expand", "expand"), &StyleBoxImageMask::set_expand);
	ObjectTypeDB::bind_method(_MD("get_expand"), &StyleBoxImageMask::get_expand);
	ObjectTypeDB::bind_method(_MD("set_expand_margin_size", "margin", "size"), &StyleBoxImageMask::set_expand_margin_size);
	ObjectTypeDB::bind_method(_MD("get_expand_margin_size"), &StyleBoxImageMask::get_expand_margin_size);

	const StringName cls = get_type_static();
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::IMAGE, "image"), "set_image", "get_image");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::BOOL, "expand"), "set_expand", "get_expand");
	add_side_properties(cls, "expand_margin", "0,2048,1", "set_expand_margin_size", "get_expand_margin_size");
}
