#ifndef ORVANE_SCENE_2D_CANVAS_MODULATE_H
#define ORVANE_SCENE_2D_CANVAS_MODULATE_H

// CanvasModulate: tints the whole canvas it is on with its colour while on
// it, and puts the canvas back to white when it leaves. Several on one
// canvas: the last colour sent wins, the first to leave resets to white.

#include "scene/2d/node_2d.h"

class CanvasModulate : public Node2D {
	OV_CLASS(CanvasModulate, Node2D);

	Color color = Color(1, 1, 1, 1);

protected:
	void _notification(int p_what);
	static void _bind_methods();

public:
	void set_color(const Color &p_color);
	Color get_color() const;

	CanvasModulate() {}
};

#endif // ORVANE_SCENE_2D_CANVAS_MODULATE_H
