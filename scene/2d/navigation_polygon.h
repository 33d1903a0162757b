#ifndef ORVANE_SCENE_2D_NAVIGATION_POLYGON_H
#define ORVANE_SCENE_2D_NAVIGATION_POLYGON_H

// NavigationPolygon: the walkable polygons of 2D navigation.
// FIXME: stand-in until 2D navigation lands; tile sets only hold references
// to navigation polygons, so the class carries nothing yet.

#include "core/resource.h"

class NavigationPolygon : public Resource {
	OV_CLASS(NavigationPolygon, Resource);

public:
	NavigationPolygon() {}
};

#endif // ORVANE_SCENE_2D_NAVIGATION_POLYGON_H
