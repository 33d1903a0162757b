#ifndef ORVANE_SCENE_RESOURCES_SHAPE_2D_H
#define ORVANE_SCENE_RESOURCES_SHAPE_2D_H

// Shape2D: the base of the 2D collision shape resources.
// FIXME: stand-in until the collision shape resources land; tile sets only
// hold references to shapes, so the class carries nothing yet.

#include "core/resource.h"

class Shape2D : public Resource {
	OV_CLASS(Shape2D, Resource);

public:
	Shape2D() {}
};

#endif // ORVANE_SCENE_RESOURCES_SHAPE_2D_H
