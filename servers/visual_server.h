#pragma once

// The rendering interface the rest of the engine draws through.
//
// Every object the server manages (texture, shader, material, mesh, light,
// instance, canvas item, viewport ...) lives inside the server and is reached
// only through the RID a `*_create` operation returned; `free` is the only
// way one dies. Callers never see the objects themselves.
//
// The class is abstract: the raster server implements it, and a thread
// wrapper implementing the same interface may stand in front of it and
// forward each call. Whatever was constructed last is the singleton.
//
// The base implements, once for every implementation, the operations that
// can be written in terms of the others (the mipmap policy, `instance_create2`,
// the built-in textures, 2D materials, sphere and test-cube meshes, surfaces
// from convex data): every call they make goes back through the virtual
// interface, so a wrapper gets the same results.
//
// Enumerations cross the script boundary as integers; their values are a
// contract with stored scenes and scripts and must not be renumbered.

#include "core/color.h"
#include "core/dvector.h"
#include "core/image.h"
#include "core/list.h"
#include "core/math/aabb.h"
#include "core/math/bsp_tree.h"
#include "core/math/geometry.h"
#include "core/math/math_2d.h"
#include "core/math/plane.h"
#include "core/math/transform.h"
#include "core/object.h"
#include "core/rid.h"
#include "core/variant.h"
#include "core/vector.h"

class Mutex;

class VisualServer : public Object {
	OV_CLASS(VisualServer, Object);

	static VisualServer *singleton;

	int mipmap_policy; // a MipMapPolicy value, range-checked at construction
	RID test_texture;
	RID white_texture;
	RID test_material;
	RID material_2d[16]; // indexed by the 4-bit version of material_2d_get

protected:
	static void _bind_methods();

	// Guards the caches above when the base bodies may run on several
	// threads at once (a server that takes calls from any thread sets it;
	// null: no locking).
	Mutex *cache_lock = nullptr;

	RID _make_test_cube();
	void _free_internal_rids();

	// Script-facing wrappers: the script side speaks Rect2 and real arrays.
	void _camera_set_orthogonal(RID p_camera, float p_size, float p_z_near, float p_z_far);
	void _viewport_set_rect(RID p_viewport, const Rect2 &p_rect);
	Rect2 _viewport_get_rect(RID p_viewport);
	void _canvas_item_add_style_box(RID p_item, const Rect2 &p_rect, RID p_texture, const Vector<float> &p_margins, const Color &p_modulate = Color(1, 1, 1));

public:
	static VisualServer *(*create_func)();

	static VisualServer *get_singleton() { return singleton; }
	// A new server from create_func; null when one exists already or no
	// factory is set.
	static VisualServer *create();

	enum MipMapPolicy {
		MIPMAPS_ALLOW,
		MIPMAPS_ALLOW_FOR_PO2,
		MIPMAPS_DISALLOW,
	};

	// Texture flags, a 32-bit set.
	enum {
		TEXTURE_FLAG_MIPMAPS = 1,
		TEXTURE_FLAG_REPEAT = 2,
		TEXTURE_FLAG_FILTER = 4,
		TEXTURE_FLAG_ANISOTROPIC_FILTER = 8,
		TEXTURE_FLAG_CONVERT_TO_LINEAR = 16,
		TEXTURE_FLAG_MIRRORED_REPEAT = 32,
		TEXTURE_FLAG_CUBEMAP = 2048,
		TEXTURE_FLAG_VIDEO_SURFACE = 4096,
		TEXTURE_FLAGS_DEFAULT = TEXTURE_FLAG_MIPMAPS | TEXTURE_FLAG_REPEAT | TEXTURE_FLAG_FILTER,
	};

	// A plain 2D texture uses side 0.
	enum CubeMapSide {
		CUBEMAP_LEFT,
		CUBEMAP_RIGHT,
		CUBEMAP_BOTTOM,
		CUBEMAP_TOP,
		CUBEMAP_FRONT,
		CUBEMAP_BACK,
	};

	enum ShaderMode : int {
		SHADER_MATERIAL,
		SHADER_CANVAS_ITEM,
		SHADER_POST_PROCESS,
	};

	enum MaterialFlag : int {
		MATERIAL_FLAG_VISIBLE,
		MATERIAL_FLAG_DOUBLE_SIDED,
		MATERIAL_FLAG_INVERT_FACES,
		MATERIAL_FLAG_UNSHADED,
		MATERIAL_FLAG_ONTOP,
		MATERIAL_FLAG_LIGHTMAP_ON_UV2,
		MATERIAL_FLAG_COLOR_ARRAY_SRGB,
		MATERIAL_FLAG_MAX,
	};

	// A missing material reads as MATERIAL_DEPTH_DRAW_ALWAYS.
	enum MaterialDepthDrawMode {
		MATERIAL_DEPTH_DRAW_ALWAYS,
		MATERIAL_DEPTH_DRAW_OPAQUE_ONLY,
		MATERIAL_DEPTH_DRAW_OPAQUE_PRE_PASS_ALPHA,
		MATERIAL_DEPTH_DRAW_NEVER,
	};

	// Also the blend modes of canvas items.
	enum MaterialBlendMode : int {
		MATERIAL_BLEND_MODE_MIX,
		MATERIAL_BLEND_MODE_ADD,
		MATERIAL_BLEND_MODE_SUB,
		MATERIAL_BLEND_MODE_MUL,
		MATERIAL_BLEND_MODE_PREMULT_ALPHA,
	};

	// Each parameter has a value and a texture slot.
	enum FixedMaterialParam {
		FIXED_MATERIAL_PARAM_DIFFUSE,
		FIXED_MATERIAL_PARAM_DETAIL,
		FIXED_MATERIAL_PARAM_SPECULAR,
		FIXED_MATERIAL_PARAM_EMISSION,
		FIXED_MATERIAL_PARAM_SPECULAR_EXP,
		FIXED_MATERIAL_PARAM_GLOW,
		FIXED_MATERIAL_PARAM_NORMAL,
		FIXED_MATERIAL_PARAM_SHADE_PARAM,
		FIXED_MATERIAL_PARAM_MAX,
	};

	enum FixedMaterialTexCoordMode {
		FIXED_MATERIAL_TEXCOORD_UV,
		FIXED_MATERIAL_TEXCOORD_UV_TRANSFORM,
		FIXED_MATERIAL_TEXCOORD_UV2,
		FIXED_MATERIAL_TEXCOORD_SPHERE,
	};

	enum FixedMaterialFlags {
		FIXED_MATERIAL_FLAG_USE_ALPHA,
		FIXED_MATERIAL_FLAG_USE_COLOR_ARRAY,
		FIXED_MATERIAL_FLAG_USE_POINT_SIZE,
		FIXED_MATERIAL_FLAG_DISCARD_ALPHA,
		FIXED_MATERIAL_FLAG_USE_XY_NORMALMAP,
	};

	enum FixedMaterialLightShader {
		FIXED_MATERIAL_LIGHT_SHADER_LAMBERT,
		FIXED_MATERIAL_LIGHT_SHADER_WRAP,
		FIXED_MATERIAL_LIGHT_SHADER_VELVET,
		FIXED_MATERIAL_LIGHT_SHADER_TOON,
	};

	// A mesh surface is an Array of exactly ARRAY_MAX entries indexed by
	// ArrayType, nil where the surface lacks the entry; its format is the set
	// of entries present, bit 1 << index.
	enum ArrayType {
		ARRAY_VERTEX, // Vector3 array, required
		ARRAY_NORMAL, // Vector3 array
		ARRAY_TANGENT, // reals, 4 per vertex: x, y, z, binormal sign
		ARRAY_COLOR, // Color array
		ARRAY_TEX_UV, // Vector2 or Vector3 array
		ARRAY_TEX_UV2, // Vector2 or Vector3 array
		ARRAY_BONES, // reals, ARRAY_WEIGHTS_SIZE per vertex
		ARRAY_WEIGHTS, // reals, ARRAY_WEIGHTS_SIZE per vertex
		ARRAY_INDEX, // integers: vertex indices in primitive order
		ARRAY_MAX,
	};

	enum ArrayFormat {
		ARRAY_FORMAT_VERTEX = 1 << ARRAY_VERTEX,
		ARRAY_FORMAT_NORMAL = 1 << ARRAY_NORMAL,
		ARRAY_FORMAT_TANGENT = 1 << ARRAY_TANGENT,
		ARRAY_FORMAT_COLOR = 1 << ARRAY_COLOR,
		ARRAY_FORMAT_TEX_UV = 1 << ARRAY_TEX_UV,
		ARRAY_FORMAT_TEX_UV2 = 1 << ARRAY_TEX_UV2,
		ARRAY_FORMAT_BONES = 1 << ARRAY_BONES,
		ARRAY_FORMAT_WEIGHTS = 1 << ARRAY_WEIGHTS,
		ARRAY_FORMAT_INDEX = 1 << ARRAY_INDEX,
	};

	enum {
		NO_INDEX_ARRAY = -1, // index length of a surface without indices
		ARRAY_WEIGHTS_SIZE = 4, // bones and weights per vertex
		CUSTOM_ARRAY_SIZE = 8,
	};

	enum PrimitiveType : int {
		PRIMITIVE_POINTS,
		PRIMITIVE_LINES,
		PRIMITIVE_LINE_STRIP,
		PRIMITIVE_LINE_LOOP,
		PRIMITIVE_TRIANGLES,
		PRIMITIVE_TRIANGLE_STRIP,
		PRIMITIVE_TRIANGLE_FAN,
		PRIMITIVE_MAX,
	};

	enum MorphTargetMode {
		MORPH_MODE_NORMALIZED, // the base weighs 1 minus the sum of the targets
		MORPH_MODE_RELATIVE, // the base keeps weight 1
	};

	enum ParticleVariable : int {
		PARTICLE_LIFETIME,
		PARTICLE_SPREAD,
		PARTICLE_GRAVITY,
		PARTICLE_LINEAR_VELOCITY,
		PARTICLE_ANGULAR_VELOCITY,
		PARTICLE_LINEAR_ACCELERATION,
		PARTICLE_RADIAL_ACCELERATION,
		PARTICLE_TANGENTIAL_ACCELERATION,
		PARTICLE_DAMPING,
		PARTICLE_INITIAL_SIZE,
		PARTICLE_FINAL_SIZE,
		PARTICLE_INITIAL_ANGLE,
		PARTICLE_HEIGHT,
		PARTICLE_HEIGHT_SPEED_SCALE,
		PARTICLE_VAR_MAX,
	};

	enum {
		MAX_PARTICLE_COLOR_PHASES = 4,
		MAX_PARTICLE_ATTRACTORS = 4,
	};

	enum LightType : int {
		LIGHT_DIRECTIONAL,
		LIGHT_OMNI,
		LIGHT_SPOT,
	};

	// A light stores three colour slots and the nodes pass all three, but
	// only the first two have names: the fixed type makes the third a value
	// the enum can hold.
	enum LightColor : int {
		LIGHT_COLOR_DIFFUSE,
		LIGHT_COLOR_SPECULAR,
	};

	enum LightParam : int {
		LIGHT_PARAM_SPOT_ATTENUATION,
		LIGHT_PARAM_SPOT_ANGLE, // degrees
		LIGHT_PARAM_RADIUS,
		LIGHT_PARAM_ENERGY,
		LIGHT_PARAM_ATTENUATION,
		LIGHT_PARAM_SHADOW_DARKENING,
		LIGHT_PARAM_SHADOW_Z_OFFSET,
		LIGHT_PARAM_SHADOW_Z_SLOPE_SCALE,
		LIGHT_PARAM_SHADOW_ESM_MULTIPLIER,
		LIGHT_PARAM_SHADOW_BLUR_PASSES,
		LIGHT_PARAM_MAX,
	};

	enum LightOp {
		LIGHT_OPERATOR_ADD,
		LIGHT_OPERATOR_SUB,
	};

	// Stored per omni light and read back; nothing interprets it.
	enum LightOmniShadowMode {
		LIGHT_OMNI_SHADOW_DEFAULT,
	};

	enum LightDirectionalShadowMode {
		LIGHT_DIRECTIONAL_SHADOW_ORTHOGONAL,
		LIGHT_DIRECTIONAL_SHADOW_PERSPECTIVE,
		LIGHT_DIRECTIONAL_SHADOW_PARALLEL_2_SPLITS,
		LIGHT_DIRECTIONAL_SHADOW_PARALLEL_4_SPLITS,
	};

	enum LightDirectionalShadowParam {
		LIGHT_DIRECTIONAL_SHADOW_PARAM_MAX_DISTANCE,
		LIGHT_DIRECTIONAL_SHADOW_PARAM_PSSM_SPLIT_WEIGHT,
		LIGHT_DIRECTIONAL_SHADOW_PARAM_PSSM_ZOFFSET_SCALE,
	};

	enum BakedLightMode {
		BAKED_LIGHT_OCTREE,
		BAKED_LIGHT_LIGHTMAPS,
	};

	enum BakedLightSamplerParam {
		BAKED_LIGHT_SAMPLER_RADIUS,
		BAKED_LIGHT_SAMPLER_STRENGTH,
		BAKED_LIGHT_SAMPLER_ATTENUATION,
		BAKED_LIGHT_SAMPLER_DETAIL_RATIO,
		BAKED_LIGHT_SAMPLER_MAX,
	};

	enum RenderTargetUpdateMode {
		RENDER_TARGET_UPDATE_DISABLED,
		RENDER_TARGET_UPDATE_ONCE,
		RENDER_TARGET_UPDATE_WHEN_VISIBLE,
		RENDER_TARGET_UPDATE_ALWAYS,
	};

	// A viewport's rectangle inside the window or render target, in pixels;
	// y is measured from the top.
	struct ViewportRect {
		int x = 0;
		int y = 0;
		int width = 0;
		int height = 0;

		bool operator==(const ViewportRect &p_other) const {
			return x == p_other.x && y == p_other.y && width == p_other.width && height == p_other.height;
		}
		bool operator!=(const ViewportRect &p_other) const { return !(*this == p_other); }
	};

	// A missing environment reads as ENV_BG_MAX.
	enum EnvironmentBG {
		ENV_BG_KEEP,
		ENV_BG_DEFAULT_COLOR,
		ENV_BG_COLOR,
		ENV_BG_TEXTURE,
		ENV_BG_CUBEMAP,
		ENV_BG_CANVAS,
		ENV_BG_MAX,
	};

	enum EnvironmentBGParam {
		ENV_BG_PARAM_CANVAS_MAX_LAYER, // integer
		ENV_BG_PARAM_COLOR, // Color
		ENV_BG_PARAM_TEXTURE, // texture RID
		ENV_BG_PARAM_CUBEMAP, // texture RID
		ENV_BG_PARAM_ENERGY, // real
		ENV_BG_PARAM_SCALE, // real
		ENV_BG_PARAM_GLOW, // real
		ENV_BG_PARAM_MAX,
	};

	enum EnvironmentFx {
		ENV_FX_AMBIENT_LIGHT,
		ENV_FX_FXAA,
		ENV_FX_GLOW,
		ENV_FX_DOF_BLUR,
		ENV_FX_HDR,
		ENV_FX_FOG,
		ENV_FX_BCS,
		ENV_FX_SRGB,
		ENV_FX_MAX,
	};

	enum EnvironmentFxBlurBlendMode {
		ENV_FX_BLUR_BLEND_MODE_ADDITIVE,
		ENV_FX_BLUR_BLEND_MODE_SCREEN,
		ENV_FX_BLUR_BLEND_MODE_SOFTLIGHT,
	};

	enum EnvironmentFxHDRToneMapper {
		ENV_FX_HDR_TONE_MAPPER_LINEAR,
		ENV_FX_HDR_TONE_MAPPER_LOG,
		ENV_FX_HDR_TONE_MAPPER_REINHARDT,
		ENV_FX_HDR_TONE_MAPPER_REINHARDT_AUTOWHITE,
	};

	enum EnvironmentFxParam {
		ENV_FX_PARAM_AMBIENT_LIGHT_COLOR,
		ENV_FX_PARAM_AMBIENT_LIGHT_ENERGY,
		ENV_FX_PARAM_GLOW_BLUR_PASSES,
		ENV_FX_PARAM_GLOW_BLUR_SCALE,
		ENV_FX_PARAM_GLOW_BLUR_STRENGTH,
		ENV_FX_PARAM_GLOW_BLUR_BLEND_MODE, // an EnvironmentFxBlurBlendMode
		ENV_FX_PARAM_GLOW_BLOOM,
		ENV_FX_PARAM_GLOW_BLOOM_TRESHOLD,
		ENV_FX_PARAM_DOF_BLUR_PASSES,
		ENV_FX_PARAM_DOF_BLUR_BEGIN,
		ENV_FX_PARAM_DOF_BLUR_RANGE,
		ENV_FX_PARAM_HDR_TONEMAPPER, // an EnvironmentFxHDRToneMapper
		ENV_FX_PARAM_HDR_EXPOSURE,
		ENV_FX_PARAM_HDR_WHITE,
		ENV_FX_PARAM_HDR_GLOW_TRESHOLD,
		ENV_FX_PARAM_HDR_GLOW_SCALE,
		ENV_FX_PARAM_HDR_MIN_LUMINANCE,
		ENV_FX_PARAM_HDR_MAX_LUMINANCE,
		ENV_FX_PARAM_HDR_EXPOSURE_ADJUST_SPEED,
		ENV_FX_PARAM_FOG_BEGIN,
		ENV_FX_PARAM_FOG_BEGIN_COLOR,
		ENV_FX_PARAM_FOG_END_COLOR,
		ENV_FX_PARAM_FOG_ATTENUATION,
		ENV_FX_PARAM_FOG_BG,
		ENV_FX_PARAM_BCS_BRIGHTNESS,
		ENV_FX_PARAM_BCS_CONTRAST,
		ENV_FX_PARAM_BCS_SATURATION,
		ENV_FX_PARAM_MAX,
	};

	enum ScenarioDebugMode : int {
		SCENARIO_DEBUG_DISABLED,
		SCENARIO_DEBUG_WIREFRAME,
		SCENARIO_DEBUG_OVERDRAW,
		SCENARIO_DEBUG_SHADELESS, // every material drawn as if unshaded
	};

	// The kind an instance takes from the RID given to instance_set_base.
	enum InstanceType {
		INSTANCE_NONE,
		INSTANCE_MESH,
		INSTANCE_MULTIMESH,
		INSTANCE_IMMEDIATE,
		INSTANCE_PARTICLES,
		INSTANCE_LIGHT,
		INSTANCE_ROOM,
		INSTANCE_PORTAL,
		INSTANCE_BAKED_LIGHT,
		INSTANCE_BAKED_LIGHT_SAMPLER,

		// One bit per geometry kind (mesh, multimesh, immediate, particles):
		// an instance is geometry when (1 << type) & INSTANCE_GEOMETRY_MASK.
		INSTANCE_GEOMETRY_MASK = (1 << INSTANCE_MESH) | (1 << INSTANCE_MULTIMESH) | (1 << INSTANCE_IMMEDIATE) | (1 << INSTANCE_PARTICLES),
	};

	// Flags of geometry instances.
	enum InstanceFlags {
		INSTANCE_FLAG_VISIBLE,
		INSTANCE_FLAG_BILLBOARD,
		INSTANCE_FLAG_BILLBOARD_FIX_Y, // turns about the vertical axis only
		INSTANCE_FLAG_CAST_SHADOW,
		INSTANCE_FLAG_RECEIVE_SHADOWS,
		INSTANCE_FLAG_DEPTH_SCALE,
		INSTANCE_FLAG_VISIBLE_IN_ALL_ROOMS,
		INSTANCE_FLAG_USE_BAKED_LIGHT,
		INSTANCE_FLAG_MAX,
	};

	// The canvas light, occluder and material nodes pass a script's number as
	// it is, and the server stores it: the fixed type makes a value past the
	// names one the enum holds (the renderer then picks none of its cases).
	enum CanvasLightMode : int {
		CANVAS_LIGHT_MODE_ADD,
		CANVAS_LIGHT_MODE_SUB,
		CANVAS_LIGHT_MODE_MIX,
	};

	enum CanvasOccluderPolygonCullMode : int {
		CANVAS_OCCLUDER_POLYGON_CULL_DISABLED,
		CANVAS_OCCLUDER_POLYGON_CULL_CLOCKWISE,
		CANVAS_OCCLUDER_POLYGON_CULL_COUNTER_CLOCKWISE,
	};

	enum CanvasItemShadingMode : int {
		CANVAS_ITEM_SHADING_NORMAL,
		CANVAS_ITEM_SHADING_UNSHADED,
		CANVAS_ITEM_SHADING_ONLY_LIGHT,
	};

	// canvas_item_set_z accepts the closed range.
	enum {
		CANVAS_ITEM_Z_MIN = -4096,
		CANVAS_ITEM_Z_MAX = 4096,
	};

	// Per-frame counters (0 to 5) and memory figures in bytes (6 to 9).
	enum RenderInfo : int {
		INFO_OBJECTS_IN_FRAME,
		INFO_VERTICES_IN_FRAME,
		INFO_MATERIAL_CHANGES_IN_FRAME,
		INFO_SHADER_CHANGES_IN_FRAME,
		INFO_SURFACE_CHANGES_IN_FRAME,
		INFO_DRAW_CALLS_IN_FRAME,
		INFO_USAGE_VIDEO_MEM_TOTAL,
		INFO_VIDEO_MEM_USED,
		INFO_TEXTURE_MEM_USED,
		INFO_VERTEX_MEM_USED,
	};

	enum Features {
		FEATURE_RESERVED_0, // custom shaders run
		FEATURE_RESERVED_1,
		FEATURE_NEEDS_RELOAD_HOOK, // textures want a reload hook
	};

	enum {
		// Software cursors drawn over the frame; the input state uses 0.
		MAX_CURSORS = 8
	};

	// The virtual operations, in their fixed order. A getter given a handle
	// that names no object of its kind reports the error and returns the
	// neutral value of its result type.

	// Mipmap policy
	virtual void set_mipmap_policy(MipMapPolicy p_policy);
	virtual MipMapPolicy get_mipmap_policy();

	// Textures
	virtual RID texture_create() = 0;
	virtual void texture_allocate(RID p_texture, int p_width, int p_height, Image::Format p_format, uint32_t p_flags = TEXTURE_FLAGS_DEFAULT) = 0;
	virtual void texture_set_data(RID p_texture, const Image &p_image, CubeMapSide p_side = CUBEMAP_LEFT) = 0;
	virtual Image texture_get_data(RID p_texture, CubeMapSide p_side = CUBEMAP_LEFT) = 0;
	virtual void texture_set_flags(RID p_texture, uint32_t p_flags) = 0;
	virtual uint32_t texture_get_flags(RID p_texture) = 0;
	virtual Image::Format texture_get_format(RID p_texture) = 0;
	virtual uint32_t texture_get_width(RID p_texture) = 0;
	virtual uint32_t texture_get_height(RID p_texture) = 0;
	virtual void texture_set_size_override(RID p_texture, int p_width, int p_height) = 0;
	virtual bool texture_can_stream(RID p_texture) = 0;
	virtual void texture_set_reload_hook(RID p_texture, uint32_t p_owner_id, const StringName &p_method) = 0;

	// Shaders
	virtual RID shader_create(ShaderMode p_mode = SHADER_MATERIAL) = 0;
	virtual void shader_set_mode(RID p_shader, ShaderMode p_mode) = 0;
	virtual ShaderMode shader_get_mode(RID p_shader) = 0;
	virtual void shader_set_code(RID p_shader, const String &p_vertex, const String &p_fragment, const String &p_light, int p_vertex_ofs, int p_fragment_ofs, int p_light_ofs) = 0;
	virtual String shader_get_fragment_code(RID p_shader) = 0;
	virtual String shader_get_vertex_code(RID p_shader) = 0;
	virtual String shader_get_light_code(RID p_shader) = 0;
	virtual void shader_get_param_list(RID p_shader, List<PropertyInfo> *p_out_list) = 0;
	virtual void shader_set_default_texture_param(RID p_shader, const StringName &p_name, RID p_texture) = 0;
	virtual RID shader_get_default_texture_param(RID p_shader, const StringName &p_name) = 0;

	// Materials
	virtual RID material_create() = 0;
	virtual void material_set_shader(RID p_material, RID p_shader) = 0;
	virtual RID material_get_shader(RID p_material) = 0;
	virtual void material_set_param(RID p_material, const StringName &p_name, const Variant &p_value) = 0;
	virtual Variant material_get_param(RID p_material, const StringName &p_name) = 0;
	virtual void material_set_flag(RID p_material, MaterialFlag p_flag, bool p_enabled) = 0;
	virtual bool material_get_flag(RID p_material, MaterialFlag p_flag) = 0;
	virtual void material_set_depth_draw_mode(RID p_material, MaterialDepthDrawMode p_mode) = 0;
	virtual MaterialDepthDrawMode material_get_depth_draw_mode(RID p_material) = 0;
	virtual void material_set_blend_mode(RID p_material, MaterialBlendMode p_mode) = 0;
	virtual MaterialBlendMode material_get_blend_mode(RID p_material) = 0;
	virtual void material_set_line_width(RID p_material, float p_width) = 0;
	virtual float material_get_line_width(RID p_material) = 0;

	// Fixed materials
	virtual RID fixed_material_create() = 0;
	virtual void fixed_material_set_flag(RID p_material, FixedMaterialFlags p_flag, bool p_enabled) = 0;
	virtual bool fixed_material_get_flag(RID p_material, FixedMaterialFlags p_flag) = 0;
	virtual void fixed_material_set_param(RID p_material, FixedMaterialParam p_param, const Variant &p_value) = 0;
	virtual Variant fixed_material_get_param(RID p_material, FixedMaterialParam p_param) = 0;
	virtual void fixed_material_set_texture(RID p_material, FixedMaterialParam p_param, RID p_texture) = 0;
	virtual RID fixed_material_get_texture(RID p_material, FixedMaterialParam p_param) = 0;
	virtual void fixed_material_set_light_shader(RID p_material, FixedMaterialLightShader p_shader) = 0;
	virtual FixedMaterialLightShader fixed_material_get_light_shader(RID p_material) = 0;
	virtual void fixed_material_set_texcoord_mode(RID p_material, FixedMaterialParam p_param, FixedMaterialTexCoordMode p_mode) = 0;
	virtual FixedMaterialTexCoordMode fixed_material_get_texcoord_mode(RID p_material, FixedMaterialParam p_param) = 0;
	virtual void fixed_material_set_uv_transform(RID p_material, const Transform &p_transform) = 0;
	virtual Transform fixed_material_get_uv_transform(RID p_material) = 0;
	virtual void fixed_material_set_point_size(RID p_material, float p_size) = 0;
	virtual float fixed_material_get_point_size(RID p_material) = 0;

	// Meshes
	virtual RID mesh_create() = 0;
	virtual void mesh_add_surface(RID p_mesh, PrimitiveType p_primitive, const Array &p_arrays, const Array &p_morph_arrays = Array(), bool p_alpha_sort = false) = 0;
	virtual Array mesh_get_surface_arrays(RID p_mesh, int p_surface) = 0;
	virtual Array mesh_get_surface_morph_arrays(RID p_mesh, int p_surface) = 0;
	virtual void mesh_add_custom_surface(RID p_mesh, const Variant &p_data) = 0;
	virtual void mesh_set_morph_target_count(RID p_mesh, int p_count) = 0;
	virtual int mesh_get_morph_target_count(RID p_mesh) = 0;
	virtual void mesh_set_morph_target_mode(RID p_mesh, MorphTargetMode p_mode) = 0;
	virtual MorphTargetMode mesh_get_morph_target_mode(RID p_mesh) = 0;
	virtual void mesh_surface_set_material(RID p_mesh, int p_surface, RID p_material, bool p_owned = false) = 0;
	virtual RID mesh_surface_get_material(RID p_mesh, int p_surface) = 0;
	virtual int mesh_surface_get_array_len(RID p_mesh, int p_surface) = 0;
	virtual int mesh_surface_get_array_index_len(RID p_mesh, int p_surface) = 0;
	virtual uint32_t mesh_surface_get_format(RID p_mesh, int p_surface) = 0;
	virtual PrimitiveType mesh_surface_get_primitive_type(RID p_mesh, int p_surface) = 0;
	virtual void mesh_remove_surface(RID p_mesh, int p_surface) = 0;
	virtual int mesh_get_surface_count(RID p_mesh) = 0;
	virtual void mesh_set_custom_aabb(RID p_mesh, const AABB &p_aabb) = 0;
	virtual AABB mesh_get_custom_aabb(RID p_mesh) = 0;
	virtual void mesh_clear(RID p_mesh) = 0;

	// Multimeshes
	virtual RID multimesh_create() = 0;
	virtual void multimesh_set_instance_count(RID p_multimesh, int p_count) = 0;
	virtual int multimesh_get_instance_count(RID p_multimesh) = 0;
	virtual void multimesh_set_mesh(RID p_multimesh, RID p_mesh) = 0;
	virtual void multimesh_set_aabb(RID p_multimesh, const AABB &p_aabb) = 0;
	virtual void multimesh_instance_set_transform(RID p_multimesh, int p_index, const Transform &p_transform) = 0;
	virtual void multimesh_instance_set_color(RID p_multimesh, int p_index, const Color &p_color) = 0;
	virtual RID multimesh_get_mesh(RID p_multimesh) = 0;
	virtual AABB multimesh_get_aabb(RID p_multimesh, const AABB &p_aabb) = 0;
	virtual Transform multimesh_instance_get_transform(RID p_multimesh, int p_index) = 0;
	virtual Color multimesh_instance_get_color(RID p_multimesh, int p_index) = 0;
	virtual void multimesh_set_visible_instances(RID p_multimesh, int p_visible) = 0;
	virtual int multimesh_get_visible_instances(RID p_multimesh) = 0;

	// Immediate geometry
	virtual RID immediate_create() = 0;
	virtual void immediate_begin(RID p_immediate, PrimitiveType p_primitive, RID p_texture) = 0;
	virtual void immediate_vertex(RID p_immediate, const Vector3 &p_vertex) = 0;
	virtual void immediate_normal(RID p_immediate, const Vector3 &p_normal) = 0;
	virtual void immediate_tangent(RID p_immediate, const Plane &p_tangent) = 0;
	virtual void immediate_color(RID p_immediate, const Color &p_color) = 0;
	virtual void immediate_uv(RID p_immediate, const Vector2 &p_uv) = 0;
	virtual void immediate_uv2(RID p_immediate, const Vector2 &p_uv2) = 0;
	virtual void immediate_end(RID p_immediate) = 0;
	virtual void immediate_clear(RID p_immediate) = 0;
	virtual void immediate_set_material(RID p_immediate, RID p_material) = 0;
	virtual RID immediate_get_material(RID p_immediate) = 0;

	// Particle systems
	virtual RID particles_create() = 0;
	virtual void particles_set_amount(RID p_particles, int p_amount) = 0;
	virtual int particles_get_amount(RID p_particles) = 0;
	virtual void particles_set_emitting(RID p_particles, bool p_emitting) = 0;
	virtual bool particles_is_emitting(RID p_particles) = 0;
	virtual void particles_set_visibility_aabb(RID p_particles, const AABB &p_aabb) = 0;
	virtual AABB particles_get_visibility_aabb(RID p_particles) = 0;
	virtual void particles_set_emission_half_extents(RID p_particles, const Vector3 &p_half_extents) = 0;
	virtual Vector3 particles_get_emission_half_extents(RID p_particles) = 0;
	virtual void particles_set_emission_base_velocity(RID p_particles, const Vector3 &p_velocity) = 0;
	virtual Vector3 particles_get_emission_base_velocity(RID p_particles) = 0;
	virtual void particles_set_emission_points(RID p_particles, const DVector<Vector3> &p_points) = 0;
	virtual DVector<Vector3> particles_get_emission_points(RID p_particles) = 0;
	virtual void particles_set_gravity_normal(RID p_particles, const Vector3 &p_normal) = 0;
	virtual Vector3 particles_get_gravity_normal(RID p_particles) = 0;
	virtual void particles_set_variable(RID p_particles, ParticleVariable p_variable, float p_value) = 0;
	virtual float particles_get_variable(RID p_particles, ParticleVariable p_variable) = 0;
	virtual void particles_set_randomness(RID p_particles, ParticleVariable p_variable, float p_randomness) = 0;
	virtual float particles_get_randomness(RID p_particles, ParticleVariable p_variable) = 0;
	virtual void particles_set_color_phases(RID p_particles, int p_phases) = 0;
	virtual int particles_get_color_phases(RID p_particles) = 0;
	virtual void particles_set_color_phase_pos(RID p_particles, int p_phase, float p_pos) = 0;
	virtual float particles_get_color_phase_pos(RID p_particles, int p_phase) = 0;
	virtual void particles_set_color_phase_color(RID p_particles, int p_phase, const Color &p_color) = 0;
	virtual Color particles_get_color_phase_color(RID p_particles, int p_phase) = 0;
	virtual void particles_set_attractors(RID p_particles, int p_attractors) = 0;
	virtual int particles_get_attractors(RID p_particles) = 0;
	virtual void particles_set_attractor_pos(RID p_particles, int p_attractor, const Vector3 &p_pos) = 0;
	virtual Vector3 particles_get_attractor_pos(RID p_particles, int p_attractor) = 0;
	virtual void particles_set_attractor_strength(RID p_particles, int p_attractor, float p_strength) = 0;
	virtual float particles_get_attractor_strength(RID p_particles, int p_attractor) = 0;
	virtual void particles_set_material(RID p_particles, RID p_material, bool p_owned = false) = 0;
	virtual RID particles_get_material(RID p_particles) = 0;
	virtual void particles_set_height_from_velocity(RID p_particles, bool p_enabled) = 0;
	virtual bool particles_has_height_from_velocity(RID p_particles) = 0;
	virtual void particles_set_use_local_coordinates(RID p_particles, bool p_enabled) = 0;
	virtual bool particles_is_using_local_coordinates(RID p_particles) = 0;

	// Lights
	virtual RID light_create(LightType p_type) = 0;
	virtual LightType light_get_type(RID p_light) = 0;
	virtual void light_set_color(RID p_light, LightColor p_kind, const Color &p_color) = 0;
	virtual Color light_get_color(RID p_light, LightColor p_kind) = 0;
	virtual void light_set_shadow(RID p_light, bool p_enabled) = 0;
	virtual bool light_has_shadow(RID p_light) = 0;
	virtual void light_set_volumetric(RID p_light, bool p_enabled) = 0;
	virtual bool light_is_volumetric(RID p_light) = 0;
	virtual void light_set_projector(RID p_light, RID p_texture) = 0;
	virtual RID light_get_projector(RID p_light) = 0;
	virtual void light_set_param(RID p_light, LightParam p_param, float p_value) = 0;
	virtual float light_get_param(RID p_light, LightParam p_param) = 0;
	virtual void light_set_operator(RID p_light, LightOp p_op) = 0;
	virtual LightOp light_get_operator(RID p_light) = 0;
	virtual void light_omni_set_shadow_mode(RID p_light, LightOmniShadowMode p_mode) = 0;
	virtual LightOmniShadowMode light_omni_get_shadow_mode(RID p_light) = 0;
	virtual void light_directional_set_shadow_mode(RID p_light, LightDirectionalShadowMode p_mode) = 0;
	virtual LightDirectionalShadowMode light_directional_get_shadow_mode(RID p_light) = 0;
	virtual void light_directional_set_shadow_param(RID p_light, LightDirectionalShadowParam p_param, float p_value) = 0;
	virtual float light_directional_get_shadow_param(RID p_light, LightDirectionalShadowParam p_param) = 0;

	// Skeletons
	virtual RID skeleton_create() = 0;
	virtual void skeleton_resize(RID p_skeleton, int p_bones) = 0;
	virtual int skeleton_get_bone_count(RID p_skeleton) = 0;
	virtual void skeleton_bone_set_transform(RID p_skeleton, int p_bone, const Transform &p_transform) = 0;
	virtual Transform skeleton_bone_get_transform(RID p_skeleton, int p_bone) = 0;

	// Rooms and portals
	virtual RID room_create() = 0;
	virtual void room_set_bounds(RID p_room, const BSP_Tree &p_bounds) = 0;
	virtual BSP_Tree room_get_bounds(RID p_room) = 0;
	virtual RID portal_create() = 0;
	virtual void portal_set_shape(RID p_portal, const Vector<Vector2> &p_shape) = 0;
	virtual Vector<Vector2> portal_get_shape(RID p_portal) = 0;
	virtual void portal_set_enabled(RID p_portal, bool p_enabled) = 0;
	virtual bool portal_is_enabled(RID p_portal) = 0;
	virtual void portal_set_disable_distance(RID p_portal, float p_distance) = 0;
	virtual float portal_get_disable_distance(RID p_portal) = 0;
	virtual void portal_set_disabled_color(RID p_portal, const Color &p_color) = 0;
	virtual Color portal_get_disabled_color(RID p_portal) = 0;
	virtual void portal_set_connect_range(RID p_portal, float p_range) = 0;
	virtual float portal_get_connect_range(RID p_portal) = 0;

	// Baked light and light samplers
	virtual RID baked_light_create() = 0;
	virtual void baked_light_set_mode(RID p_baked_light, BakedLightMode p_mode) = 0;
	virtual BakedLightMode baked_light_get_mode(RID p_baked_light) = 0;
	virtual void baked_light_set_octree(RID p_baked_light, const DVector<uint8_t> &p_octree) = 0;
	virtual DVector<uint8_t> baked_light_get_octree(RID p_baked_light) = 0;
	virtual void baked_light_set_light(RID p_baked_light, const DVector<uint8_t> &p_light) = 0;
	virtual DVector<uint8_t> baked_light_get_light(RID p_baked_light) = 0;
	virtual void baked_light_set_sampler_octree(RID p_baked_light, const DVector<int> &p_sampler_octree) = 0;
	virtual DVector<int> baked_light_get_sampler_octree(RID p_baked_light) = 0;
	virtual void baked_light_set_lightmap_multiplier(RID p_baked_light, float p_multiplier) = 0;
	virtual float baked_light_get_lightmap_multiplier(RID p_baked_light) = 0;
	virtual void baked_light_add_lightmap(RID p_baked_light, RID p_texture, int p_id) = 0;
	virtual void baked_light_clear_lightmaps(RID p_baked_light) = 0;
	virtual RID baked_light_sampler_create() = 0;
	virtual void baked_light_sampler_set_param(RID p_sampler, BakedLightSamplerParam p_param, float p_value) = 0;
	virtual float baked_light_sampler_get_param(RID p_sampler, BakedLightSamplerParam p_param) = 0;
	virtual void baked_light_sampler_set_resolution(RID p_sampler, int p_resolution) = 0;
	virtual int baked_light_sampler_get_resolution(RID p_sampler) = 0;

	// Cameras
	virtual RID camera_create() = 0;
	virtual void camera_set_perspective(RID p_camera, float p_fov_degrees, float p_z_near, float p_z_far) = 0;
	virtual void camera_set_orthogonal(RID p_camera, float p_size, float p_z_near, float p_z_far) = 0;
	virtual void camera_set_transform(RID p_camera, const Transform &p_transform) = 0;
	virtual void camera_set_visible_layers(RID p_camera, uint32_t p_layers) = 0;
	virtual uint32_t camera_get_visible_layers(RID p_camera) = 0;
	virtual void camera_set_environment(RID p_camera, RID p_environment) = 0;
	virtual RID camera_get_environment(RID p_camera) = 0;
	virtual void camera_set_use_vertical_aspect(RID p_camera, bool p_enabled) = 0;
	virtual bool camera_is_using_vertical_aspect(RID p_camera, bool p_ignored = false) = 0;

	// Viewports
	virtual RID viewport_create() = 0;
	virtual void viewport_attach_to_screen(RID p_viewport, int p_screen) = 0;
	virtual void viewport_detach(RID p_viewport) = 0;
	virtual void viewport_set_render_target_to_screen_rect(RID p_viewport, const Rect2 &p_rect) = 0;
	virtual void viewport_set_as_render_target(RID p_viewport, bool p_enabled) = 0;
	virtual void viewport_set_render_target_update_mode(RID p_viewport, RenderTargetUpdateMode p_mode) = 0;
	virtual RenderTargetUpdateMode viewport_get_render_target_update_mode(RID p_viewport) = 0;
	virtual RID viewport_get_render_target_texture(RID p_viewport) = 0;
	virtual void viewport_set_render_target_vflip(RID p_viewport, bool p_enabled) = 0;
	virtual bool viewport_get_render_target_vflip(RID p_viewport) = 0;
	virtual void viewport_set_render_target_clear_on_new_frame(RID p_viewport, bool p_enabled) = 0;
	virtual bool viewport_get_render_target_clear_on_new_frame(RID p_viewport) = 0;
	virtual void viewport_render_target_clear(RID p_viewport) = 0;
	virtual void viewport_queue_screen_capture(RID p_viewport) = 0;
	virtual Image viewport_get_screen_capture(RID p_viewport) = 0;
	virtual void viewport_set_rect(RID p_viewport, const ViewportRect &p_rect) = 0;
	virtual ViewportRect viewport_get_rect(RID p_viewport) = 0;
	virtual void viewport_set_hide_scenario(RID p_viewport, bool p_hide) = 0;
	virtual void viewport_set_hide_canvas(RID p_viewport, bool p_hide) = 0;
	virtual void viewport_set_disable_environment(RID p_viewport, bool p_disable) = 0;
	virtual void viewport_attach_camera(RID p_viewport, RID p_camera) = 0;
	virtual void viewport_set_scenario(RID p_viewport, RID p_scenario) = 0;
	virtual RID viewport_get_attached_camera(RID p_viewport) = 0;
	virtual RID viewport_get_scenario(RID p_viewport) = 0;
	virtual void viewport_attach_canvas(RID p_viewport, RID p_canvas) = 0;
	virtual void viewport_remove_canvas(RID p_viewport, RID p_canvas) = 0;
	virtual void viewport_set_canvas_transform(RID p_viewport, RID p_canvas, const Matrix32 &p_transform) = 0;
	virtual Matrix32 viewport_get_canvas_transform(RID p_viewport, RID p_canvas) = 0;
	virtual void viewport_set_transparent_background(RID p_viewport, bool p_enabled) = 0;
	virtual bool viewport_has_transparent_background(RID p_viewport) = 0;
	virtual void viewport_set_global_canvas_transform(RID p_viewport, const Matrix32 &p_transform) = 0;
	virtual Matrix32 viewport_get_global_canvas_transform(RID p_viewport) = 0;
	virtual void viewport_set_canvas_layer(RID p_viewport, RID p_canvas, int p_layer) = 0;

	// Environments
	virtual RID environment_create() = 0;
	virtual void environment_set_background(RID p_environment, EnvironmentBG p_bg) = 0;
	virtual EnvironmentBG environment_get_background(RID p_environment) = 0;
	virtual void environment_set_background_param(RID p_environment, EnvironmentBGParam p_param, const Variant &p_value) = 0;
	virtual Variant environment_get_background_param(RID p_environment, EnvironmentBGParam p_param) = 0;
	virtual void environment_set_enable_fx(RID p_environment, EnvironmentFx p_effect, bool p_enabled) = 0;
	virtual bool environment_is_fx_enabled(RID p_environment, EnvironmentFx p_effect) = 0;
	virtual void environment_fx_set_param(RID p_environment, EnvironmentFxParam p_param, const Variant &p_value) = 0;
	virtual Variant environment_fx_get_param(RID p_environment, EnvironmentFxParam p_param) = 0;

	// Scenarios
	virtual RID scenario_create() = 0;
	virtual void scenario_set_debug(RID p_scenario, ScenarioDebugMode p_mode) = 0;
	virtual void scenario_set_environment(RID p_scenario, RID p_environment) = 0;
	virtual RID scenario_get_environment(RID p_scenario, RID p_ignored = RID()) = 0;
	virtual void scenario_set_fallback_environment(RID p_scenario, RID p_environment) = 0;

	// Instances
	virtual RID instance_create2(RID p_base, RID p_scenario);
	virtual RID instance_create() = 0;
	virtual void instance_set_base(RID p_instance, RID p_base) = 0;
	virtual RID instance_get_base(RID p_instance) = 0;
	virtual void instance_set_scenario(RID p_instance, RID p_scenario) = 0;
	virtual RID instance_get_scenario(RID p_instance) = 0;
	virtual void instance_set_layer_mask(RID p_instance, uint32_t p_mask) = 0;
	virtual uint32_t instance_get_layer_mask(RID p_instance) = 0;
	virtual AABB instance_get_base_aabb(RID p_instance) = 0;
	virtual void instance_set_transform(RID p_instance, const Transform &p_transform) = 0;
	virtual Transform instance_get_transform(RID p_instance) = 0;
	virtual void instance_attach_object_instance_ID(RID p_instance, uint32_t p_object_id) = 0;
	virtual uint32_t instance_get_object_instance_ID(RID p_instance) = 0;
	virtual void instance_set_morph_target_weight(RID p_instance, int p_target, float p_weight) = 0;
	virtual float instance_get_morph_target_weight(RID p_instance, int p_target) = 0;
	virtual void instance_attach_skeleton(RID p_instance, RID p_skeleton) = 0;
	virtual RID instance_get_skeleton(RID p_instance) = 0;
	virtual void instance_set_exterior(RID p_instance, bool p_enabled) = 0;
	virtual bool instance_is_exterior(RID p_instance) = 0;
	virtual void instance_set_room(RID p_instance, RID p_room) = 0;
	virtual RID instance_get_room(RID p_instance) = 0;
	virtual void instance_set_extra_visibility_margin(RID p_instance, float p_margin) = 0;
	virtual float instance_get_extra_visibility_margin(RID p_instance) = 0;
	virtual Vector<RID> instances_cull_aabb(const AABB &p_aabb, RID p_scenario) = 0;
	// p_to is a direction from p_from: the segment reaches p_from + p_to * 10000.
	virtual Vector<RID> instances_cull_ray(const Vector3 &p_from, const Vector3 &p_to, RID p_scenario) = 0;
	virtual Vector<RID> instances_cull_convex(const Vector<Plane> &p_planes, RID p_scenario) = 0;
	virtual void instance_geometry_set_flag(RID p_instance, InstanceFlags p_flag, bool p_enabled) = 0;
	virtual bool instance_geometry_get_flag(RID p_instance, InstanceFlags p_flag) = 0;
	virtual void instance_geometry_set_material_override(RID p_instance, RID p_material) = 0;
	virtual RID instance_geometry_get_material_override(RID p_instance) = 0;
	virtual void instance_geometry_set_draw_range(RID p_instance, float p_min, float p_max) = 0;
	virtual float instance_geometry_get_draw_range_max(RID p_instance) = 0;
	virtual float instance_geometry_get_draw_range_min(RID p_instance) = 0;
	virtual void instance_geometry_set_baked_light(RID p_instance, RID p_baked_light_instance) = 0;
	virtual RID instance_geometry_get_baked_light(RID p_instance) = 0;
	virtual void instance_geometry_set_baked_light_sampler(RID p_instance, RID p_sampler_instance) = 0;
	virtual RID instance_geometry_get_baked_light_sampler(RID p_instance) = 0;
	virtual void instance_geometry_set_baked_light_texture_index(RID p_instance, int p_index) = 0;
	virtual int instance_geometry_get_baked_light_texture_index(RID p_instance) = 0;
	virtual void instance_light_set_enabled(RID p_instance, bool p_enabled) = 0;
	virtual bool instance_light_is_enabled(RID p_instance) = 0;

	// Canvases, canvas items, canvas lights, occluders and canvas item materials
	virtual RID canvas_create() = 0;
	virtual void canvas_set_item_mirroring(RID p_canvas, RID p_item, const Vector2 &p_mirroring) = 0;
	virtual Vector2 canvas_get_item_mirroring(RID p_canvas, RID p_item) = 0;
	virtual void canvas_set_modulate(RID p_canvas, const Color &p_color) = 0;
	virtual RID canvas_item_create() = 0;
	virtual void canvas_item_set_parent(RID p_item, RID p_parent) = 0;
	virtual RID canvas_item_get_parent(RID p_item) = 0;
	virtual void canvas_item_set_visible(RID p_item, bool p_visible) = 0;
	virtual bool canvas_item_is_visible(RID p_item) = 0;
	virtual void canvas_item_set_light_mask(RID p_item, int p_mask) = 0;
	virtual void canvas_item_set_blend_mode(RID p_item, MaterialBlendMode p_mode) = 0;
	virtual void canvas_item_attach_viewport(RID p_item, RID p_viewport) = 0;
	virtual void canvas_item_set_transform(RID p_item, const Matrix32 &p_transform) = 0;
	virtual void canvas_item_set_clip(RID p_item, bool p_clip) = 0;
	virtual void canvas_item_set_distance_field_mode(RID p_item, bool p_enabled) = 0;
	virtual void canvas_item_set_custom_rect(RID p_item, bool p_enabled, const Rect2 &p_rect) = 0;
	virtual void canvas_item_set_opacity(RID p_item, float p_opacity) = 0;
	virtual float canvas_item_get_opacity(RID p_item, float p_ignored = 1.0) = 0;
	virtual void canvas_item_set_self_opacity(RID p_item, float p_opacity) = 0;
	virtual float canvas_item_get_self_opacity(RID p_item, float p_ignored = 1.0) = 0;
	virtual void canvas_item_set_on_top(RID p_item, bool p_enabled) = 0;
	virtual bool canvas_item_is_on_top(RID p_item) = 0;
	virtual void canvas_item_add_line(RID p_item, const Vector2 &p_from, const Vector2 &p_to, const Color &p_color, float p_width = 1.0) = 0;
	virtual void canvas_item_add_rect(RID p_item, const Rect2 &p_rect, const Color &p_color) = 0;
	virtual void canvas_item_add_circle(RID p_item, const Vector2 &p_pos, float p_radius, const Color &p_color) = 0;
	virtual void canvas_item_add_texture_rect(RID p_item, const Rect2 &p_rect, RID p_texture, bool p_tile, const Color &p_modulate = Color(1, 1, 1), bool p_transpose = false) = 0;
	virtual void canvas_item_add_texture_rect_region(RID p_item, const Rect2 &p_rect, RID p_texture, const Rect2 &p_src_rect, const Color &p_modulate = Color(1, 1, 1), bool p_transpose = false) = 0;
	virtual void canvas_item_add_style_box(RID p_item, const Rect2 &p_rect, RID p_texture, const Vector2 &p_topleft, const Vector2 &p_bottomright, bool p_draw_center = true, const Color &p_modulate = Color(1, 1, 1)) = 0;
	// Regions of one texture, each added as canvas_item_add_texture_rect_region
	// (p_item, rect, p_texture, source, modulate, false) would add it, in
	// order: a run of a text's glyphs in one call.
	struct CanvasTextureRegion {
		Rect2 rect;
		Rect2 source;
		Color modulate;
	};
	virtual void canvas_item_add_texture_rect_regions(RID p_item, RID p_texture, const CanvasTextureRegion *p_regions, int p_count);
	virtual void canvas_item_add_primitive(RID p_item, const Vector<Vector2> &p_points, const Vector<Color> &p_colors, const Vector<Vector2> &p_uvs, RID p_texture, float p_width = 1.0) = 0;
	virtual void canvas_item_add_polygon(RID p_item, const Vector<Vector2> &p_points, const Vector<Color> &p_colors, const Vector<Vector2> &p_uvs = Vector<Vector2>(), RID p_texture = RID()) = 0;
	virtual void canvas_item_add_triangle_array(RID p_item, const Vector<int> &p_indices, const Vector<Vector2> &p_points, const Vector<Color> &p_colors, const Vector<Vector2> &p_uvs, RID p_texture, int p_count = -1) = 0;
	virtual void canvas_item_add_triangle_array_ptr(RID p_item, int p_count, const int *p_indices, const Vector2 *p_points, const Color *p_colors, const Vector2 *p_uvs, RID p_texture) = 0;
	virtual void canvas_item_add_set_transform(RID p_item, const Matrix32 &p_transform) = 0;
	virtual void canvas_item_add_set_blend_mode(RID p_item, MaterialBlendMode p_mode) = 0;
	virtual void canvas_item_add_clip_ignore(RID p_item, bool p_ignore) = 0;
	virtual void canvas_item_set_sort_children_by_y(RID p_item, bool p_enabled) = 0;
	virtual void canvas_item_set_z(RID p_item, int p_z) = 0;
	virtual void canvas_item_set_z_as_relative_to_parent(RID p_item, bool p_enabled) = 0;
	virtual void canvas_item_set_copy_to_backbuffer(RID p_item, bool p_enabled, const Rect2 &p_rect) = 0;
	virtual void canvas_item_clear(RID p_item) = 0;
	virtual void canvas_item_raise(RID p_item) = 0;
	virtual void canvas_item_set_material(RID p_item, RID p_material) = 0;
	virtual void canvas_item_set_use_parent_material(RID p_item, bool p_enabled) = 0;
	virtual RID canvas_light_create() = 0;
	virtual void canvas_light_attach_to_canvas(RID p_light, RID p_canvas) = 0;
	virtual void canvas_light_set_enabled(RID p_light, bool p_enabled) = 0;
	virtual void canvas_light_set_scale(RID p_light, float p_scale) = 0;
	virtual void canvas_light_set_transform(RID p_light, const Matrix32 &p_transform) = 0;
	virtual void canvas_light_set_texture(RID p_light, RID p_texture) = 0;
	virtual void canvas_light_set_texture_offset(RID p_light, const Vector2 &p_offset) = 0;
	virtual void canvas_light_set_color(RID p_light, const Color &p_color) = 0;
	virtual void canvas_light_set_height(RID p_light, float p_height) = 0;
	virtual void canvas_light_set_energy(RID p_light, float p_energy) = 0;
	virtual void canvas_light_set_z_range(RID p_light, int p_min_z, int p_max_z) = 0;
	virtual void canvas_light_set_layer_range(RID p_light, int p_min_layer, int p_max_layer) = 0;
	virtual void canvas_light_set_item_mask(RID p_light, int p_mask) = 0;
	virtual void canvas_light_set_item_shadow_mask(RID p_light, int p_mask) = 0;
	virtual void canvas_light_set_mode(RID p_light, CanvasLightMode p_mode) = 0;
	virtual void canvas_light_set_shadow_enabled(RID p_light, bool p_enabled) = 0;
	virtual void canvas_light_set_shadow_buffer_size(RID p_light, int p_size) = 0;
	virtual void canvas_light_set_shadow_esm_multiplier(RID p_light, float p_multiplier) = 0;
	virtual void canvas_light_set_shadow_color(RID p_light, const Color &p_color) = 0;
	virtual RID canvas_light_occluder_create() = 0;
	virtual void canvas_light_occluder_attach_to_canvas(RID p_occluder, RID p_canvas) = 0;
	virtual void canvas_light_occluder_set_enabled(RID p_occluder, bool p_enabled) = 0;
	virtual void canvas_light_occluder_set_polygon(RID p_occluder, RID p_polygon) = 0;
	virtual void canvas_light_occluder_set_transform(RID p_occluder, const Matrix32 &p_transform) = 0;
	virtual void canvas_light_occluder_set_light_mask(RID p_occluder, int p_mask) = 0;
	virtual RID canvas_occluder_polygon_create() = 0;
	virtual void canvas_occluder_polygon_set_shape(RID p_polygon, const DVector<Vector2> &p_shape, bool p_closed) = 0;
	virtual void canvas_occluder_polygon_set_shape_as_lines(RID p_polygon, const DVector<Vector2> &p_lines) = 0;
	virtual void canvas_occluder_polygon_set_cull_mode(RID p_polygon, CanvasOccluderPolygonCullMode p_mode) = 0;
	virtual RID canvas_item_material_create() = 0;
	virtual void canvas_item_material_set_shader(RID p_material, RID p_shader) = 0;
	virtual void canvas_item_material_set_shader_param(RID p_material, const StringName &p_name, const Variant &p_value) = 0;
	virtual Variant canvas_item_material_get_shader_param(RID p_material, const StringName &p_name) = 0;
	virtual void canvas_item_material_set_shading_mode(RID p_material, CanvasItemShadingMode p_mode) = 0;

	// Cursors and black bars
	virtual void cursor_set_rotation(float p_rotation, int p_cursor = 0) = 0;
	virtual void cursor_set_texture(RID p_texture, const Vector2 &p_hotspot, int p_cursor = 0) = 0;
	virtual void cursor_set_visible(bool p_visible, int p_cursor = 0) = 0;
	virtual void cursor_set_pos(const Vector2 &p_pos, int p_cursor = 0) = 0;
	virtual void black_bars_set_margins(int p_left, int p_top, int p_right, int p_bottom) = 0;
	virtual void black_bars_set_images(RID p_left, RID p_top, RID p_right, RID p_bottom) = 0;

	// Freeing and custom shade models
	virtual void free(RID p_rid) = 0;
	virtual void custom_shade_model_set_shader(int p_model, RID p_shader) = 0;
	virtual RID custom_shade_model_get_shader(int p_model) = 0;
	virtual void custom_shade_model_set_name(int p_model, const String &p_name) = 0;
	virtual String custom_shade_model_get_name(int p_model) = 0;
	virtual void custom_shade_model_set_param_info(int p_model, const List<PropertyInfo> &p_info) = 0;
	virtual void custom_shade_model_get_param_info(int p_model, List<PropertyInfo> *p_out_info) = 0;

	// Frame, lifecycle and built-in resources
	virtual void draw() = 0;
	virtual void sync() = 0;
	virtual bool has_changed() const = 0;
	virtual void init() = 0;
	virtual void finish() = 0;
	virtual int get_render_info(RenderInfo p_info) = 0;
	virtual RID get_test_cube() = 0;
	virtual RID get_test_texture();
	virtual RID get_white_texture();
	virtual RID make_sphere_mesh(int p_lats, int p_lons, float p_radius);
	virtual void mesh_add_surface_from_mesh_data(RID p_mesh, const Geometry::MeshData &p_mesh_data);
	virtual void mesh_add_surface_from_planes(RID p_mesh, const DVector<Plane> &p_planes);
	virtual void set_boot_image(const Image &p_image, const Color &p_color, bool p_scale) = 0;
	virtual void set_default_clear_color(const Color &p_color) = 0;
	virtual bool has_feature(Features p_feature) = 0;

	// Not virtual: written once on top of the operations above.
	RID texture_create_from_image(const Image &p_image, uint32_t p_flags = TEXTURE_FLAGS_DEFAULT);
	// One of 16 cached fixed materials for 2D-style geometry drawn in 3D.
	RID material_2d_get(bool p_shaded, bool p_transparent, bool p_cut_alpha, bool p_opaque_prepass);

	VisualServer();
	virtual ~VisualServer();
};
