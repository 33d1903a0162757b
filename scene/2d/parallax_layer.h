#ifndef ORVANE_SCENE_2D_PARALLAX_LAYER_H
#define ORVANE_SCENE_2D_PARALLAX_LAYER_H

// ParallaxLayer: one layer of a ParallaxBackground, its direct parent.
//
// Its home position is where it stood on entering the tree. At each
// placement its position becomes (home + offset) * motion_scale * scale and
// its scale (scale, scale); on each axis with a mirroring period
// P = mirroring * scale the position is wrapped into [-P, 0), and the visual
// server draws the layer's item repeated every mirroring units on its
// canvas. The wrap needs a finite positive period: a negative mirroring
// (scripts and scenes can set one) or a scroll scale of 0 leaves that axis
// unwrapped.

#include "scene/2d/node_2d.h"

class ParallaxLayer : public Node2D {
	OV_CLASS(ParallaxLayer, Node2D);

	Point2 orig_offset; // home position
	Vector2 motion_scale = Vector2(1, 1);
	Vector2 mirroring;

	void _update_mirroring();

protected:
	void _notification(int p_what);
	static void _bind_methods();

public:
	void set_motion_scale(const Vector2 &p_scale) { motion_scale = p_scale; }
	Vector2 get_motion_scale() const { return motion_scale; }
	void set_mirroring(const Vector2 &p_mirroring);
	Vector2 get_mirroring() const { return mirroring; }

	// Called by the parent background; nothing outside the tree or in the
	// editor.
	void set_base_offset_and_scale(const Point2 &p_offset, float p_scale);

	ParallaxLayer() {}
};

#endif // ORVANE_SCENE_2D_PARALLAX_LAYER_H
