#ifndef ORVANE_SCENE_2D_POSITION_2D_H
#define ORVANE_SCENE_2D_POSITION_2D_H

// Position2D: a marker. A fixed 20 by 20 item rectangle; a small cross drawn
// only while the scene tree's editor hint is on.

#include "scene/2d/node_2d.h"

class Position2D : public Node2D {
	OV_CLASS(Position2D, Node2D);

	void _draw_cross();

protected:
	void _notification(int p_what);

public:
	Rect2 get_item_rect() const override;

	Position2D() {}
};

#endif // ORVANE_SCENE_2D_POSITION_2D_H
