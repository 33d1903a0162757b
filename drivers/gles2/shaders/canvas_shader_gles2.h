#pragma once

// The program family that draws every piece of 2D canvas geometry: vertices
// in canvas pixels through modelview, extra and projection matrices, the
// item's texture times the vertex colour, the canvas modulate colour, and
// optionally one 2D light (a light texture placed by "light_matrix") with
// its one-dimensional occluder shadow map.
//
// Attributes: "vertex" 0, "color_attrib" 3, "uv_attrib" 4.

#include "drivers/gles2/shader_gles2.h"

class CanvasShaderGLES2 : public ShaderGLES2 {
public:
	enum Conditionals {
		USE_GLES_OVER_GL,
		USE_LIGHTING,
		USE_SHADOWS,
		USE_PIXEL_SNAP,
		MOMO,
		USE_MODULATE,
		SHADOW_ESM,
		USE_DISTANCE_FIELD,
		DEBUG_ENCODED_32,
		USE_NORMAL,
		USE_DEPTH_SHADOWS,
		SHADOW_PCF5,
		SHADOW_PCF13,
		VERTEX_IN_CANVAS, // positions placed in canvas space already: no modelview or extra
		CONDITIONAL_MAX,
	};

	enum Uniforms {
		PROJECTION_MATRIX,
		MODELVIEW_MATRIX,
		EXTRA_MATRIX,
		TIME,
		LIGHT_MATRIX,
		LIGHT_LOCAL_MATRIX,
		LIGHT_POS,
		NORMAL_FLIP,
		SNAP_PIXELS,
		TEXTURE,
		SCREEN_UV_MULT,
		TEXSCREEN_SCREEN_MULT,
		TEXSCREEN_SCREEN_CLAMP,
		TEXSCREEN_TEX,
		MODULATE,
		LIGHT_TEXTURE,
		LIGHT_COLOR,
		LIGHT_SHADOW_COLOR,
		LIGHT_HEIGHT,
		SHADOW_TEXTURE,
		SHADOW_ATTENUATION,
		SHADOW_MATRIX,
		SHADOWPIXEL_SIZE,
		SHADOW_ESM_MULTIPLIER,
		TEXPIXEL_SIZE,
		UNIFORM_MAX,
	};

	String get_shader_name() const override { return "CanvasShaderGLES2"; }
	void init() override;

	void set_conditional(Conditionals p_which, bool p_value) { _set_conditional(p_which, p_value); }
	template <class T>
	void set_uniform(Uniforms p_which, const T &p_value) { _set_uniform(p_which, p_value); }
};
