#ifndef ORVANE_SCENE_2D_SPRITE_H
#define ORVANE_SCENE_2D_SPRITE_H

// Sprite: a Node2D showing one texture: whole, a region of it, or one cell of
// a grid of equal frames (counted row by row). Centred or offset, mirrored,
// tinted. The grid has at least one row and one column, so cell sizes never
// divide by zero; a frame set before a smaller grid may name a cell outside
// the texture (drawn as such, never an error).
//
// ViewportSprite: a Node2D drawing the render target of a Viewport node found
// by path when it enters the tree.

#include "scene/2d/node_2d.h"
#include "scene/resources/texture.h"

class Sprite : public Node2D {
	OV_CLASS(Sprite, Node2D);

	Ref<Texture> texture;
	bool centered = true;
	Point2 offset;
	bool hflip = false;
	bool vflip = false;
	bool region = false;
	Rect2 region_rect;
	int frame = 0;
	int vframes = 1;
	int hframes = 1;
	Color modulate = Color(1, 1, 1, 1);

protected:
	void _notification(int p_what);
	static void _bind_methods();

public:
	void edit_set_pivot(const Point2 &p_pivot) override;
	Point2 edit_get_pivot() const override;
	bool edit_has_pivot() const override;

	void set_texture(const Ref<Texture> &p_texture);
	Ref<Texture> get_texture() const;
	void set_centered(bool p_center);
	bool is_centered() const;
	void set_offset(const Point2 &p_offset);
	Point2 get_offset() const;
	void set_flip_h(bool p_flip);
	bool is_flipped_h() const;
	void set_flip_v(bool p_flip);
	bool is_flipped_v() const;
	void set_region(bool p_region);
	bool is_region() const;
	void set_region_rect(const Rect2 &p_region_rect);
	Rect2 get_region_rect() const;
	void set_frame(int p_frame);
	int get_frame() const;
	void set_vframes(int p_amount);
	int get_vframes() const;
	void set_hframes(int p_amount);
	int get_hframes() const;
	void set_modulate(const Color &p_color);
	Color get_modulate() const;

	Rect2 get_item_rect() const override;

	Sprite() {}
	~Sprite();
};

class ViewportSprite : public Node2D {
	OV_CLASS(ViewportSprite, Node2D);

	Ref<Texture> texture;
	NodePath viewport_path;
	bool centered = true;
	Point2 offset;
	Color modulate = Color(1, 1, 1, 1);

	void _release_texture();
	void _resolve();

protected:
	void _notification(int p_what);
	static void _bind_methods();

public:
	void edit_set_pivot(const Point2 &p_pivot) override;
	Point2 edit_get_pivot() const override;
	bool edit_has_pivot() const override;

	void set_viewport_path(const NodePath &p_viewport);
	NodePath get_viewport_path() const;
	void set_centered(bool p_center);
	bool is_centered() const;
	void set_offset(const Point2 &p_offset);
	Point2 get_offset() const;
	void set_modulate(const Color &p_color);
	Color get_modulate() const;

	Rect2 get_item_rect() const override;

	ViewportSprite() {}
	~ViewportSprite();
};

#endif // ORVANE_SCENE_2D_SPRITE_H
