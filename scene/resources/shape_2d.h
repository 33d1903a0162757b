#ifndef ORVANE_SCENE_RESOURCES_SHAPE_2D_H
#define ORVANE_SCENE_RESOURCES_SHAPE_2D_H

// Shape2D: the base of the 2D collision shape resources.
// FIXME: stand-in until the collision shape resources land: it has no
// physics-server shape yet (get_rid answers an empty handle) and its debug
// drawing draws nothing.

#include "core/color.h"
#include "core/resource.h"

class Shape2D : public Resource {
	OV_CLASS(Shape2D, Resource);

public:
	// Draws the shape into a canvas item for collision debugging.
	virtual void draw(const RID &p_to_rid, const Color &p_color) {}

	Shape2D() {}
};

#endif // ORVANE_SCENE_RESOURCES_SHAPE_2D_H
