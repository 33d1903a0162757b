#pragma once

// BakedLightInstance: the visual instance that shows a baked-light resource;
// geometry below it with FLAG_USE_BAKED_LIGHT links to its server instance.
// BakedLightSampler: the visual instance of a baked-light sampler; geometry
// below it is linked to it.
//
// FIXME: the least these classes need for the geometry instances to find
// them; the baked-light resource, the sampler's parameters and their
// scripting interface come with the 3D visuals.

#include "scene/3d/visual_instance.h"

class BakedLightInstance : public VisualInstance {
	OV_CLASS(BakedLightInstance, VisualInstance);

	RID baked_light_instance; // the server instance while a baked light is held

protected:
	static void _bind_methods();

public:
	AABB get_aabb() const override { return AABB(); }
	DVector<Face3> get_faces(uint32_t p_usage_flags) const override { return DVector<Face3>(); }

	// The instance when a baked light is held, else an empty handle.
	RID get_baked_light_instance() const { return baked_light_instance; }
	// Stands for setting a baked light: the instance shows it from now on,
	// and geometry linked to this node is told.
	void _set_baked_light_instance(const RID &p_instance);

	BakedLightInstance() {}
};

class BakedLightSampler : public VisualInstance {
	OV_CLASS(BakedLightSampler, VisualInstance);

public:
	AABB get_aabb() const override { return AABB(); }
	DVector<Face3> get_faces(uint32_t p_usage_flags) const override { return DVector<Face3>(); }

	BakedLightSampler() {}
};
