#ifndef ORVANE_SCENE_2D_ANIMATED_SPRITE_H
#define ORVANE_SCENE_2D_ANIMATED_SPRITE_H

// SpriteFrames: an ordered list of textures, the frames of a flip-book
// animation; entries may be empty. Adding, removing and clearing emit
// "changed"; replacing one entry and loading the list ("frames") do not.
//
// AnimatedSprite: a Node2D drawing one frame of a SpriteFrames, centred or
// offset, mirrored and tinted. The frame shown is chosen from outside
// (set_frame or the "frame" property); the node never advances it. While it
// holds a SpriteFrames it follows the list's "changed" and keeps the frame in
// 0 .. count-1 (0 for an empty list). A change that emits nothing may leave
// the frame past the end until the next "changed": drawing and the item
// rectangle treat such a frame as showing nothing.

#include "scene/2d/node_2d.h"
#include "scene/resources/texture.h"

class SpriteFrames : public Resource {
	OV_CLASS(SpriteFrames, Resource);

	Vector<Ref<Texture>> frames;

protected:
	Array _get_frames() const;
	void _set_frames(const Array &p_frames);
	static void _bind_methods();

public:
	// A position outside 0 .. count-1 (the default -1 among them) appends.
	void add_frame(const Ref<Texture> &p_frame, int p_at_pos = -1);
	int get_frame_count() const { return frames.size(); }
	Ref<Texture> get_frame(int p_idx) const;
	void set_frame(int p_idx, const Ref<Texture> &p_frame);
	void remove_frame(int p_idx);
	void clear();

	SpriteFrames() {}
};

class AnimatedSprite : public Node2D {
	OV_CLASS(AnimatedSprite, Node2D);

	Ref<SpriteFrames> frames;
	int frame = 0;
	bool centered = true;
	Point2 offset;
	bool hflip = false;
	bool vflip = false;
	Color modulate = Color(1, 1, 1, 1);

	// The texture shown, or null when nothing is (no list, an index outside
	// it, an empty entry).
	Ref<Texture> _shown() const;

protected:
	void _notification(int p_what);
	static void _bind_methods();

public:
	void _res_changed();

	void edit_set_pivot(const Point2 &p_pivot) override;
	Point2 edit_get_pivot() const override;
	bool edit_has_pivot() const override;

	void set_sprite_frames(const Ref<SpriteFrames> &p_frames);
	Ref<SpriteFrames> get_sprite_frames() const { return frames; }
	void set_frame(int p_frame);
	int get_frame() const { return frame; }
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

	Rect2 get_item_rect() const override;

	AnimatedSprite() {}
	~AnimatedSprite();
};

#endif // ORVANE_SCENE_2D_ANIMATED_SPRITE_H
