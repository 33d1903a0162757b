#pragma once

// TestGeometry: the smallest drawable geometry node, for the 3D node tests:
// its box and the faces it offers for a usage flag are plain fields.
// register_3d_test_types registers it and the 3D node classes under test.

#include "scene/3d/visual_instance.h"

class TestGeometry : public GeometryInstance {
	OV_CLASS(TestGeometry, GeometryInstance);

public:
	AABB aabb;
	DVector<Face3> faces;  // answered for FACES_SOLID
	uint32_t faces_mask = FACES_SOLID;

	AABB get_aabb() const override { return aabb; }
	DVector<Face3> get_faces(uint32_t p_usage_flags) const override { return (p_usage_flags & faces_mask) ? faces : DVector<Face3>(); }

	TestGeometry() {}
};

void register_3d_test_types();
