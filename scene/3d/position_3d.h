#pragma once

// Position3D: a Spatial that marks a point and an orientation in a scene.
// It adds nothing at run time; an editor draws it as a small three-axis
// cross.

#include "scene/3d/spatial.h"

class Position3D : public Spatial {
	OV_CLASS(Position3D, Spatial);

public:
	Position3D() {}
};
