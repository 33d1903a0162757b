#pragma once

// SpriteBase3D: the base of the two 3D sprites. Its visual-server base is an
// immediate the sprite owns and refills with one textured quad (a fan of four
// vertices) whenever a setting changes; any number of changes between two
// message-queue flushes cost one redraw (`update_pending`). Modulate colours
// multiply down chains of nested sprites: `color_accum` caches the product
// and is recomputed only after a change above or at the sprite marked it
// dirty. Opacity scales the sprite's own alpha only.
//
// Sprite3D draws a texture, a region of it or one cell of a grid of frames;
// AnimatedSprite3D draws one frame of a SpriteFrames set. Both only choose
// the texture and the rectangles; the base builds the quad.

#include "core/list.h"
#include "scene/2d/animated_sprite.h"
#include "scene/3d/visual_instance.h"
#include "scene/resources/texture.h"

class SpriteBase3D : public GeometryInstance {
	OV_CLASS(SpriteBase3D, GeometryInstance);

public:
	enum DrawFlags : int {
		FLAG_TRANSPARENT,
		FLAG_SHADED,
		FLAG_MAX,
	};
	enum AlphaCutMode : int {
		ALPHA_CUT_DISABLED,
		ALPHA_CUT_DISCARD,
		ALPHA_CUT_OPAQUE_PREPASS,
	};

private:
	bool color_dirty = true;
	Color color_accum = Color(0, 0, 0, 1);
	SpriteBase3D *parent_sprite = nullptr;
	List<SpriteBase3D *> children;
	List<SpriteBase3D *>::Element *pI = nullptr;

	bool centered = true;
	Point2 offset;
	bool hflip = false;
	bool vflip = false;
	Color modulate = Color(1, 1, 1, 1);
	float opacity = 1.0f;
	Vector3::Axis axis = Vector3::AXIS_Z;
	float pixel_size = 0.01f;
	AABB aabb;
	RID immediate; // owned
	bool flags[FLAG_MAX] = { true, false };
	AlphaCutMode alpha_cut = ALPHA_CUT_DISABLED;
	bool pending_update = false;

	void _propagate_color_changed();

protected:
	Color _get_color_accum();
	void _notification(int p_what);
	static void _bind_methods();
	virtual void _draw() = 0;
	// Draws p_texture's p_src part (pixels) at p_dst (pixels, before the
	// pixel size); the immediate is already cleared.
	void _draw_quad(const Ref<Texture> &p_texture, const Rect2 &p_dst, const Rect2 &p_src);
	// The offset truncated and, when centered, moved back by half p_size.
	Point2 _pixel_offset(const Size2 &p_size) const;
	RID get_immediate() const { return immediate; }

public:
	void set_centered(bool p_center);
	bool is_centered() const { return centered; }
	void set_offset(const Point2 &p_offset);
	Point2 get_offset() const { return offset; }
	void set_flip_h(bool p_flip);
	bool is_flipped_h() const { return hflip; }
	void set_flip_v(bool p_flip);
	bool is_flipped_v() const { return vflip; }
	void set_modulate(const Color &p_color);
	Color get_modulate() const { return modulate; }
	void set_opacity(float p_amount);
	float get_opacity() const { return opacity; }
	void set_pixel_size(float p_amount);
	float get_pixel_size() const { return pixel_size; }
	// An axis outside X, Y, Z is refused with an index error.
	void set_axis(int p_axis);
	Vector3::Axis get_axis() const { return axis; }
	void set_draw_flag(DrawFlags p_flag, bool p_enable);
	bool get_draw_flag(DrawFlags p_flag) const;
	void set_alpha_cut_mode(AlphaCutMode p_mode);
	AlphaCutMode get_alpha_cut_mode() const { return alpha_cut; }

	virtual Rect2 get_item_rect() const = 0;

	void _queue_update();
	void _im_update();

	AABB get_aabb() const override { return aabb; }
	DVector<Face3> get_faces(uint32_t p_usage_flags) const override { return DVector<Face3>(); }

	SpriteBase3D();
	~SpriteBase3D();
};

class Sprite3D : public SpriteBase3D {
	OV_CLASS(Sprite3D, SpriteBase3D);

	Ref<Texture> texture;
	bool region = false;
	Rect2 region_rect;
	int frame = 0;
	int vframes = 1;
	int hframes = 1;

protected:
	void _draw() override;
	static void _bind_methods();

public:
	void set_texture(const Ref<Texture> &p_texture);
	Ref<Texture> get_texture() const { return texture; }
	void set_region(bool p_region);
	bool is_region() const { return region; }
	void set_region_rect(const Rect2 &p_region_rect);
	Rect2 get_region_rect() const { return region_rect; }
	// 0 <= frame < vframes * hframes, the product taken in 64 bits.
	void set_frame(int p_frame);
	int get_frame() const { return frame; }
	void set_vframes(int p_amount);
	int get_vframes() const { return vframes; }
	void set_hframes(int p_amount);
	int get_hframes() const { return hframes; }

	Rect2 get_item_rect() const override;

	Sprite3D() {}
};

class AnimatedSprite3D : public SpriteBase3D {
	OV_CLASS(AnimatedSprite3D, SpriteBase3D);

	Ref<SpriteFrames> frames;
	int frame = 0;

	// The texture of the current frame, or null.
	Ref<Texture> _current_texture() const;

protected:
	void _draw() override;
	static void _bind_methods();

public:
	void set_sprite_frames(const Ref<SpriteFrames> &p_sprite_frames);
	Ref<SpriteFrames> get_sprite_frames() const { return frames; }
	void set_frame(int p_frame);
	int get_frame() const { return frame; }

	Rect2 get_item_rect() const override;

	AnimatedSprite3D() {}
};
