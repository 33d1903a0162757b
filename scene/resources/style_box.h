#ifndef ORVANE_SCENE_RESOURCES_STYLE_BOX_H
#define ORVANE_SCENE_RESOURCES_STYLE_BOX_H

// StyleBox: how a GUI control draws a panel, frame or face into a rectangle,
// and how far its content keeps from that rectangle's edges.
//
// Every box holds four content margins, indexed by `Margin` (left, top,
// right, bottom). A content margin below 0 (strictly; 0 is a margin) is
// unset, and the kind's own margin (`get_style_margin`) answers for that side.
// Nothing is cached: every `get_margin` resolves again, so a change of a
// texture margin or a border size shows at once.
//
// The kinds:
// - StyleBoxEmpty: draws nothing, own margins 0.
// - StyleBoxTexture: a nine-patch of a texture; its texture margins are its
//   own margins; expand margins grow the drawn rectangle only.
// - StyleBoxFlat: a background and `border_size` one-pixel rings, light on
//   the top and left, dark on the bottom and right, optionally fading ring by
//   ring towards the background colour. Own margin: the border size.
// - StyleBoxImageMask: draws nothing; a grey-scale image answers `test_mask`.
//
// Side indices outside 0..3 are refused with an index error everywhere:
// each box keeps exactly four of each margin. Sides arrive as int (a Margin
// converts), so a script's out-of-range side is checked, never cast.

#include "core/color.h"
#include "core/image.h"
#include "core/math/math_2d.h"
#include "core/resource.h"
#include "scene/resources/texture.h"

class StyleBox : public Resource {
	OV_CLASS(StyleBox, Resource);

	float margin[4] = { -1, -1, -1, -1 }; // content margins; < 0: unset

protected:
	static void _bind_methods();

public:
	// The kind's own margin of a side, used where the content margin is unset.
	virtual float get_style_margin(Margin p_margin) const = 0;
	// Whether p_point counts as inside when the box is drawn into p_rect.
	virtual bool test_mask(const Point2 &p_point, const Rect2 &p_rect) const { return true; }
	// The natural size of the stretchable centre.
	virtual Size2 get_center_size() const { return Size2(); }
	virtual void draw(RID p_canvas_item, const Rect2 &p_rect) const = 0;

	String get_base_extension() const override { return "sbx"; }
	String get_save_type() const override { return "StyleBox"; }

	void set_default_margin(int p_margin, float p_value);
	float get_default_margin(int p_margin) const;
	float get_margin(int p_margin) const;
	Size2 get_minimum_size() const;
	Point2 get_offset() const;

	StyleBox() {}
};

class StyleBoxEmpty : public StyleBox {
	OV_CLASS(StyleBoxEmpty, StyleBox);

public:
	float get_style_margin(Margin p_margin) const override { return 0; }
	void draw(RID p_canvas_item, const Rect2 &p_rect) const override {}

	StyleBoxEmpty() {}
};

class StyleBoxTexture : public StyleBox {
	OV_CLASS(StyleBoxTexture, StyleBox);

	float expand_margin[4] = {}; // canvas units the drawing reaches past the rectangle
	float texture_margin[4] = {}; // texture pixels of each border strip
	Ref<Texture> texture;
	bool draw_center = true;

protected:
	static void _bind_methods();

public:
	float get_style_margin(Margin p_margin) const override;
	Size2 get_center_size() const override;
	void draw(RID p_canvas_item, const Rect2 &p_rect) const override;

	// Holds the resource when it is a texture, else no texture.
	void set_texture(const Ref<Resource> &p_texture);
	Ref<Resource> get_texture() const { return texture; }
	void set_margin_size(int p_side, float p_size);
	float get_margin_size(int p_side) const;
	void set_expand_margin_size(int p_expand_margin, float p_size);
	float get_expand_margin_size(int p_expand_margin) const;
	void set_draw_center(bool p_draw);
	bool get_draw_center() const { return draw_center; }

	StyleBoxTexture() {}
};

class StyleBoxFlat : public StyleBox {
	OV_CLASS(StyleBoxFlat, StyleBox);

	Color bg_color = Color(0.6, 0.6, 0.6);
	Color light_color = Color(0.8, 0.8, 0.8);
	Color dark_color = Color(0.8, 0.8, 0.8);
	int border_size = 0;
	bool draw_center = true;
	bool border_blend = true;

protected:
	static void _bind_methods();

public:
	// Rings drawn at most: the border size's range. A larger stored size
	// still counts as the box's own margin, but draws 4096 rings.
	static const int MAX_BORDER_RINGS = 4096;

	float get_style_margin(Margin p_margin) const override { return (float)border_size; }
	void draw(RID p_canvas_item, const Rect2 &p_rect) const override;

	void set_bg_color(const Color &p_color);
	Color get_bg_color() const { return bg_color; }
	void set_light_color(const Color &p_color);
	Color get_light_color() const { return light_color; }
	void set_dark_color(const Color &p_color);
	Color get_dark_color() const { return dark_color; }
	void set_border_size(int p_size);
	int get_border_size() const { return border_size; }
	void set_border_blend(bool p_blend);
	bool get_border_blend() const { return border_blend; }
	void set_draw_center(bool p_draw);
	bool get_draw_center() const { return draw_center; }

	StyleBoxFlat() {}
};

class StyleBoxImageMask : public StyleBox {
	OV_CLASS(StyleBoxImageMask, StyleBox);

	Image image;
	float expand_margin[4] = {};
	bool expand = true;

protected:
	static void _bind_methods();

public:
	float get_style_margin(Margin p_margin) const override { return 0; }
	bool test_mask(const Point2 &p_point, const Rect2 &p_rect) const override;
	void draw(RID p_canvas_item, const Rect2 &p_rect) const override {}

	void set_image(const Image &p_image) { image = p_image; }
	Image get_image() const { return image; }
	void set_expand(bool p_expand) { expand = p_expand; }
	bool get_expand() const { return expand; }
	void set_expand_margin_size(int p_expand_margin, float p_size);
	float get_expand_margin_size(int p_expand_margin) const;

	StyleBoxImageMask() {}
};

#endif // ORVANE_SCENE_RESOURCES_STYLE_BOX_H
