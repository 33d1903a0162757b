#pragma once

// BakedLightInstance: places a BakedLight resource in the world; its
// instance takes the resource's server baked light as its base, and
// geometry below it with FLAG_USE_BAKED_LIGHT binds to its instance.
// "baked_light_changed" tells that geometry to read
// get_baked_light_instance again.
//
// BakedLightSampler: owns a server baked-light sampler (four parameters and
// a resolution), its instance's base; geometry below it samples through it.
// The resolution is kept to 4..32: the server allocates 2 r^2 entries for it.

#include "scene/3d/visual_instance.h"
#include "scene/resources/baked_light.h"

class BakedLightInstance : public VisualInstance {
	OV_CLASS(BakedLightInstance, VisualInstance);

	Ref<BakedLight> baked_light;

protected:
	static void _bind_methods();

public:
	void set_baked_light(const Ref<BakedLight> &p_baked_light);
	Ref<BakedLight> get_baked_light() const { return baked_light; }

	// The node's instance while a baked light is held, else an empty handle.
	RID get_baked_light_instance() const;

	AABB get_aabb() const override { return AABB(Vector3(0, 0, 0), Vector3(1, 1, 1)); }
	DVector<Face3> get_faces(uint32_t p_usage_flags) const override { return DVector<Face3>(); }

	BakedLightInstance() {}
};

class BakedLightSampler : public VisualInstance {
	OV_CLASS(BakedLightSampler, VisualInstance);

public:
	enum Param : int {
		PARAM_RADIUS = VisualServer::BAKED_LIGHT_SAMPLER_RADIUS,
		PARAM_STRENGTH = VisualServer::BAKED_LIGHT_SAMPLER_STRENGTH,
		PARAM_ATTENUATION = VisualServer::BAKED_LIGHT_SAMPLER_ATTENUATION,
		PARAM_DETAIL_RATIO = VisualServer::BAKED_LIGHT_SAMPLER_DETAIL_RATIO,
		PARAM_MAX = VisualServer::BAKED_LIGHT_SAMPLER_MAX,
	};

	static constexpr int MIN_RESOLUTION = 4;
	static constexpr int MAX_RESOLUTION = 32;

private:
	RID base; // owned
	float params[PARAM_MAX] = { 1.0f, 1.0f, 1.0f, 0.1f };
	int resolution = 16;

protected:
	static void _bind_methods();

public:
	void set_param(Param p_param, float p_value);
	float get_param(Param p_param) const;
	// Clamped to MIN_RESOLUTION..MAX_RESOLUTION.
	void set_resolution(int p_resolution);
	int get_resolution() const { return resolution; }

	AABB get_aabb() const override;
	DVector<Face3> get_faces(uint32_t p_usage_flags) const override { return DVector<Face3>(); }

	BakedLightSampler();
	~BakedLightSampler();
};
