#ifndef ORVANE_SCENE_2D_LIGHT_OCCLUDER_2D_H
#define ORVANE_SCENE_2D_LIGHT_OCCLUDER_2D_H

// OccluderPolygon2D: the polygon a 2D light's shadow is cast from.
// FIXME: stand-in until the 2D lights land; tile sets only hold references
// to occluders, so the class carries nothing yet.

#include "core/resource.h"

class OccluderPolygon2D : public Resource {
	OV_CLASS(OccluderPolygon2D, Resource);

public:
	OccluderPolygon2D() {}
};

#endif // ORVANE_SCENE_2D_LIGHT_OCCLUDER_2D_H
