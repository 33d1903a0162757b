/*
 * Gives the drawing code a typed front over the ShaderGLES2 base: the two enums name the switches
 * and uniforms of the copy programs, and the setters pass them on unchanged.
 */
#pragma once

// Full-screen quads that copy, blur, tone-map and reduce framebuffer
// images; the callers give clip-space corners. Attributes "vertex_attrib"
// 0, "uv_in" (or "cube_in" for cube-map sources) 4, "uv2_in" 5.

#include "drivers/gles2/shader_gles2.h"

class CopyShaderGLES2 : public ShaderGLES2 {
public:
	// The values count from 0, so CONDITIONAL_MAX is 28, the number of conditionals, as long as it
	// stays last.
	enum Conditionals {
		USE_GLES_OVER_GL,
		USE_CUBEMAP,
		HIGHP_SOURCE,
		USE_GLOW,
		USE_HDR,
		USE_BCS,
		USE_GLOW_COPY,
		USE_HDR_STORE,
		USE_FXAA,
		USE_ENERGY,
		USE_CUSTOM_ALPHA,
		USE_HIGHP_SOURCE,
		BLUR_V_PASS,
		BLUR_H_PASS,
		SHADOW_BLUR_V_PASS,
		USE_RGBA_DEPTH,
		SHADOW_BLUR_H_PASS,
		USE_8BIT_HDR,
		USE_AUTOWHITE,
		USE_REINHARDT_TONEMAPPER,
		USE_LOG_TONEMAPPER,
		USE_GLOW_SCREEN,
		USE_GLOW_SOFTLIGHT,
		USE_SRGB,
		USE_HDR_COPY,
		USE_HDR_REDUCE,
		USE_RGBE,
		USE_NO_ALPHA,
		CONDITIONAL_MAX,
	};

	enum Uniforms {
		SOURCE_CUBE,
		SOURCE,
		GLOW_SOURCE,
		HDR_GLOW_TRESHOLD,
		HDR_GLOW_SCALE,
		HDR_SOURCE,
		TONEMAP_EXPOSURE,
		TONEMAP_WHITE,
		BCS,
		BLOOM,
		BLOOM_TRESHOLD,
		PIXEL_SIZE,
		PIXEL_SCALE,
		BLUR_MAGNITUDE,
		HDR_TIME_DELTA,
		HDR_EXP_ADJ_SPEED,
		MIN_LUMINANCE,
		MAX_LUMINANCE,
		SOURCE_VD_LUM,
		ENERGY,
		CUSTOM_ALPHA,
		UNIFORM_MAX,
	};

	String get_shader_name() const override { return "CopyShaderGLES2"; }
	void init() override;

	// Taking the enum instead of an int stops a bare number or another shader's conditional from
	// compiling here.
	void set_conditional(Conditionals p_which, bool p_value) { _set_conditional(p_which, p_value); }
	template <class T>
	void set_uniform(Uniforms p_which, const T &p_value) { _set_uniform(p_which, p_value); }
};
