#pragma once

// Light: the base of the three 3D light nodes. The node owns a visual-server
// light of its kind, installed as its instance's base for its whole life,
// keeps its own copy of every setting (ten parameters, three colour slots,
// the shadow flag, the projector, the operator), sends each change at once
// and answers every getter from its copy. The bake mode and the enabled and
// editor-only flags stay in the node; the instance is lit while the node is
// visible and enabled.
//
// DirectionalLight adds the directional shadow mode and parameters;
// OmniLight and SpotLight are fixed configurations defined below.

#include "scene/3d/visual_instance.h"
#include "scene/resources/texture.h"

class Light : public VisualInstance {
	OV_CLASS(Light, VisualInstance);

public:
	enum Parameter : int {
		PARAM_SPOT_ATTENUATION = VisualServer::LIGHT_PARAM_SPOT_ATTENUATION,
		PARAM_SPOT_ANGLE = VisualServer::LIGHT_PARAM_SPOT_ANGLE,
		PARAM_RADIUS = VisualServer::LIGHT_PARAM_RADIUS,
		PARAM_ENERGY = VisualServer::LIGHT_PARAM_ENERGY,
		PARAM_ATTENUATION = VisualServer::LIGHT_PARAM_ATTENUATION,
		PARAM_SHADOW_DARKENING = VisualServer::LIGHT_PARAM_SHADOW_DARKENING,
		PARAM_SHADOW_Z_OFFSET = VisualServer::LIGHT_PARAM_SHADOW_Z_OFFSET,
		PARAM_SHADOW_Z_SLOPE_SCALE = VisualServer::LIGHT_PARAM_SHADOW_Z_SLOPE_SCALE,
		PARAM_SHADOW_ESM_MULTIPLIER = VisualServer::LIGHT_PARAM_SHADOW_ESM_MULTIPLIER,
		PARAM_SHADOW_BLUR_PASSES = VisualServer::LIGHT_PARAM_SHADOW_BLUR_PASSES,
		PARAM_MAX = VisualServer::LIGHT_PARAM_MAX,
	};

	enum LightColor : int {
		COLOR_DIFFUSE = VisualServer::LIGHT_COLOR_DIFFUSE,
		COLOR_SPECULAR = VisualServer::LIGHT_COLOR_SPECULAR,
	};

	enum BakeMode : int {
		BAKE_MODE_DISABLED,
		BAKE_MODE_INDIRECT,
		BAKE_MODE_INDIRECT_AND_SHADOWS,
		BAKE_MODE_FULL,
	};

	enum Operator : int {
		OPERATOR_ADD,
		OPERATOR_SUB,
	};

	// Colour slots the node keeps: the two named ones and a third without a
	// constant, forwarded like them.
	static constexpr int COLOR_SLOTS = 3;

private:
	Ref<Texture> projector;
	float vars[PARAM_MAX] = {};
	Color colors[COLOR_SLOTS];
	BakeMode bake_mode = BAKE_MODE_DISABLED;
	VisualServer::LightType type = VisualServer::LIGHT_DIRECTIONAL;
	bool shadows = false;
	bool enabled = true;
	bool editor_only = false;
	Operator op = OPERATOR_ADD;
	RID light; // owned; empty only for a Light made without a type

	void _update_visibility();

protected:
	void _notification(int p_what);
	static void _bind_methods();

	explicit Light(VisualServer::LightType p_type);

public:
	VisualServer::LightType get_light_type() const { return type; }
	RID get_light_rid() const { return light; }

	void set_parameter(Parameter p_param, float p_value);
	float get_parameter(Parameter p_param) const;

	void set_color(LightColor p_color, const Color &p_value);
	Color get_color(LightColor p_color) const;

	void set_project_shadows(bool p_enabled);
	bool has_project_shadows() const { return shadows; }

	void set_projector(const Ref<Texture> &p_projector);
	Ref<Texture> get_projector() const { return projector; }

	void set_operator(Operator p_op);
	Operator get_operator() const { return op; }

	void set_bake_mode(BakeMode p_bake_mode) { bake_mode = p_bake_mode; }
	BakeMode get_bake_mode() const { return bake_mode; }

	void set_enabled(bool p_enabled);
	bool is_enabled() const { return enabled; }

	void set_editor_only(bool p_editor_only);
	bool is_editor_only() const { return editor_only; }

	// Derives the radius from fixed-function attenuation factors: the
	// distance at which 1 / (constant + linear d + quadratic d^2) falls to
	// p_threshold; 100 when there is none or it is 10000 or beyond.
	void approximate_opengl_attenuation(float p_constant, float p_linear, float p_quadratic, float p_threshold);

	virtual bool _can_gizmo_scale() const { return false; }
	virtual RES _get_gizmo_geometry() const { return RES(); }

	AABB get_aabb() const override;
	DVector<Face3> get_faces(uint32_t p_usage_flags) const override { return DVector<Face3>(); }

	Light();
	~Light();
};

class DirectionalLight : public Light {
	OV_CLASS(DirectionalLight, Light);

public:
	enum ShadowMode : int {
		SHADOW_ORTHOGONAL,
		SHADOW_PERSPECTIVE,
		SHADOW_PARALLEL_2_SPLITS,
		SHADOW_PARALLEL_4_SPLITS,
	};
	enum ShadowParam : int {
		SHADOW_PARAM_MAX_DISTANCE,
		SHADOW_PARAM_PSSM_SPLIT_WEIGHT,
		SHADOW_PARAM_PSSM_ZOFFSET_SCALE,
	};
	static constexpr int SHADOW_PARAMS = 3;

private:
	ShadowMode shadow_mode = SHADOW_ORTHOGONAL;
	float shadow_param[SHADOW_PARAMS] = { 0.0f, 0.5f, 2.0f };

protected:
	static void _bind_methods();

public:
	void set_shadow_mode(ShadowMode p_mode);
	ShadowMode get_shadow_mode() const { return shadow_mode; }
	void set_shadow_param(ShadowParam p_param, float p_value);
	float get_shadow_param(ShadowParam p_param) const;

	DirectionalLight();
};

// Registers the parameter properties of the point-like kinds: radius and
// attenuation, and with p_spot the spot angle and attenuation too.
void light_bind_point_properties(const StringName &p_type, bool p_spot);

class OmniLight : public Light {
	OV_CLASS(OmniLight, Light);

protected:
	static void _bind_methods() { light_bind_point_properties(get_type_static(), false); }

public:
	OmniLight()
	    : Light(VisualServer::LIGHT_OMNI) { set_parameter(PARAM_SHADOW_Z_OFFSET, 0.001f); }
};

class SpotLight : public Light {
	OV_CLASS(SpotLight, Light);

protected:
	static void _bind_methods() { light_bind_point_properties(get_type_static(), true); }

public:
	SpotLight()
	    : Light(VisualServer::LIGHT_SPOT) {}
};
