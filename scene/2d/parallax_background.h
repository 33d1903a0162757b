#ifndef ORVANE_SCENE_2D_PARALLAX_BACKGROUND_H
#define ORVANE_SCENE_2D_PARALLAX_BACKGROUND_H

// ParallaxBackground: a canvas layer (layer -1, behind the viewport's own
// canvas) whose ParallaxLayer children scroll at rates of their own as the
// current camera of its viewport moves.
//
// While in the tree it is in the group "__cameras_" + the viewport's handle
// id, through which the current Camera2D calls "_camera_moved" with its
// canvas transform. The transform's origin becomes the scroll offset and
// the mean length of its axes the scroll scale; the scroll scale is stored
// after the layers are placed, so they get the one of the previous call.
//
// Placement: o = -(base_offset + scroll_offset * base_scale), per axis held
// inside [limit_begin, limit_end - viewport size] where limit_end is greater
// than limit_begin (the end wins when the span is narrower than the view),
// then negated and handed to every direct ParallaxLayer child with the
// scroll scale.

#include "scene/main/canvas_layer.h"

class ParallaxBackground : public CanvasLayer {
	OV_CLASS(ParallaxBackground, CanvasLayer);

	Vector2 offset;
	float scale = 1.0;
	Vector2 base_offset;
	Vector2 base_scale = Vector2(1, 1);
	Vector2 limit_begin;
	Vector2 limit_end;
	String group_name;

protected:
	void _notification(int p_what);
	static void _bind_methods();

public:
	void _camera_moved(const Matrix32 &p_transform);
	// Places the layers; nothing outside the tree.
	void _update_scroll();

	void set_scroll_offset(const Vector2 &p_ofs);
	Vector2 get_scroll_offset() const { return offset; }
	// Not for scripts; stored without placing the layers.
	void set_scroll_scale(float p_scale) { scale = p_scale; }
	float get_scroll_scale() const { return scale; }
	void set_scroll_base_offset(const Vector2 &p_ofs);
	Vector2 get_scroll_base_offset() const { return base_offset; }
	void set_scroll_base_scale(const Vector2 &p_scale);
	Vector2 get_scroll_base_scale() const { return base_scale; }
	void set_limit_begin(const Vector2 &p_ofs);
	Vector2 get_limit_begin() const { return limit_begin; }
	void set_limit_end(const Vector2 &p_ofs);
	Vector2 get_limit_end() const { return limit_end; }

	ParallaxBackground();
};

#endif // ORVANE_SCENE_2D_PARALLAX_BACKGROUND_H
