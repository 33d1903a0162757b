#pragma once

// The program family that draws every 3D surface: opaque and transparent
// geometry of the forward pass (one light per pass), shadow-map passes, and
// the surfaces of user and fixed materials, whose translated code is spliced
// in at the insertion markers.
//
// Attributes: "vertex_attrib" 0, "normal_attrib" 1, "tangent_attrib" 2,
// "color_attrib" 3, "uv_attrib" 4, "uv2_attrib" 5, "bone_indices" 6,
// "bone_weights" 7, "instance_row0".."instance_row3" 8-11, "instance_uv" 6
// (texture instancing and skinning never meet in one variant). Samplers have
// no fixed units: callers set every sampler uniform.
//
// Custom code sees UV in uv_interp.xy and UV2 in uv_interp.zw in the vertex
// stage, and the locals "vertex", "normal", "diffuse", "specular",
// "emission", "specular_exp", "glow", "shade_param", "uv", "uv2", "color",
// "normalmap", "normaldepth", "discard_" in the fragment stage; light code
// sees "light_dir", "eye_vec", "mdiffuse" and writes "light".

#include "drivers/gles2/shader_gles2.h"

class MaterialShaderGLES2 : public ShaderGLES2 {
public:
	enum Conditionals {
		USE_GLES_OVER_GL,
		ENABLE_AMBIENT_LIGHTMAP,
		USE_LIGHTMAP_ON_UV2,
		USE_SKELETON,
		USE_ATTRIBUTE_INSTANCING,
		USE_TEXTURE_INSTANCING,
		USE_UNIFORM_INSTANCING,
		ENABLE_AMBIENT_OCTREE,
		USE_FOG,
		USE_VERTEX_LIGHTING,
		LIGHT_USE_SHADOW,
		LIGHT_USE_PSSM,
		LIGHT_USE_PSSM4,
		USE_SHADOW_PASS,
		USE_DUAL_PARABOLOID,
		USE_COLOR_ATTRIB_SRGB_TO_LINEAR,
		LIGHT_TYPE_DIRECTIONAL,
		LIGHT_TYPE_OMNI,
		LIGHT_TYPE_SPOT,
		SHADELESS,
		USE_FRAGMENT_LIGHTING,
		ENABLE_AMBIENT_DP_SAMPLER,
		USE_DEPTH_SHADOWS,
		USE_SHADOW_PCF,
		USE_SHADOW_PCF_HQ,
		USE_SHADOW_ESM,
		ENABLE_CLIP_ALPHA,
		USE_GLOW,
		USE_8BIT_HDR,
		NO_SPECULAR,
		LINEAR_ATTENUATION,
		USE_VIEW_SPACE_VERTICES,
		FLAT_DIFFUSE,
		UNIT_ENERGY,
		NO_AMBIENT,
		NO_EMISSION,
		DRAW_VALUES_FLAT,
		WHITE_DIFFUSE,
		FACE_NORMALS,
		ONE_SIDE_DRAWN,
		SIDE_FROM_CULLING,
		INSTANCE_IN_VIEW,
		PERSPECTIVE_ON_AXIS,
		AFFINE_PROJECTION,
		NORMAL_MULT_ONE,
		CONDITIONAL_MAX,
	};

	enum Uniforms {
		NORMAL_MULT,
		SKELETON_MATRICES,
		SKELTEX_PIXEL_SIZE,
		INSTANCE_MATRICES,
		WORLD_TRANSFORM,
		CAMERA_INVERSE_TRANSFORM,
		MODELVIEW_TRANSFORM,
		PROJECTION_TRANSFORM,
		INSTANCE_TRANSFORM,
		AMBIENT_OCTREE_INVERSE_TRANSFORM,
		FOG_PARAMS,
		FOG_COLOR_BEGIN,
		FOG_COLOR_END,
		LIGHT_POS,
		LIGHT_DIRECTION,
		LIGHT_ATTENUATION,
		LIGHT_SPOT_ATTENUATION,
		LIGHT_DIFFUSE,
		LIGHT_SPECULAR,
		TIME,
		INSTANCE_ID,
		AMBIENT_LIGHT,
		SHADOW_MATRIX,
		SHADOW_MATRIX2,
		SHADOW_MATRIX3,
		SHADOW_MATRIX4,
		SHADOW_Z_OFFSET,
		SHADOW_Z_SLOPE_SCALE,
		DUAL_PARABOLOID,
		LIGHT_PSSM_SPLIT,
		CONST_LIGHT_MULT,
		AMBIENT_OCTREE_LATTICE_SIZE,
		AMBIENT_OCTREE_PIX_SIZE,
		AMBIENT_OCTREE_LIGHT_PIX_SIZE,
		AMBIENT_OCTREE_LATTICE_DIVIDE,
		AMBIENT_OCTREE_TEX,
		AMBIENT_OCTREE_LIGHT_TEX,
		AMBIENT_OCTREE_MULTIPLIER,
		AMBIENT_OCTREE_STEPS,
		AMBIENT_LIGHTMAP,
		AMBIENT_LIGHTMAP_MULTIPLIER,
		AMBIENT_DP_SAMPLER,
		AMBIENT_DP_SAMPLER_MULTIPLIER,
		SHADOW_TEXTURE,
		SHADOW_TEXEL_SIZE,
		SHADOW_DARKENING,
		ESM_MULTIPLIER,
		TEXSCREEN_SCREEN_MULT,
		TEXSCREEN_SCREEN_CLAMP,
		TEXSCREEN_TEX,
		SCREEN_UV_MULT,
		FLAT_LIGHT_DIFFUSE,
		FLAT_AMBIENT,
		FLAT_EMISSION,
		FACE_SIDE,
		UNIFORM_MAX,
	};

	String get_shader_name() const override { return "MaterialShaderGLES2"; }
	void init() override;

	void set_conditional(Conditionals p_which, bool p_value) { _set_conditional(p_which, p_value); }
	template <class T>
	void set_uniform(Uniforms p_which, const T &p_value) { _set_uniform(p_which, p_value); }
	int get_uniform(Uniforms p_which) const { return _get_uniform(p_which); }
};
