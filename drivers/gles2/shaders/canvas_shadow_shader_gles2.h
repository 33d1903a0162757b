#pragma once

// Occluder segments into the one-dimensional shadow maps of a 2D light:
// each segment is a quad standing across the canvas plane, seen from the
// light through a 90 degree projection. Without depth textures the depth is
// packed into RGBA8. Attribute "vertex" 0.

#include "drivers/gles2/shader_gles2.h"

class CanvasShadowShaderGLES2 : public ShaderGLES2 {
public:
	enum Conditionals {
		USE_GLES_OVER_GL,
		USE_DEPTH_SHADOWS,
		CONDITIONAL_MAX,
	};

	enum Uniforms {
		PROJECTION_MATRIX,
		LIGHT_MATRIX,
		WORLD_MATRIX,
		UNIFORM_MAX,
	};

	String get_shader_name() const override { return "CanvasShadowShaderGLES2"; }
	void init() override;

	void set_conditional(Conditionals p_which, bool p_value) { _set_conditional(p_which, p_value); }
	template <class T>
	void set_uniform(Uniforms p_which, const T &p_value) { _set_uniform(p_which, p_value); }
};
