/*
 * Supplies the GLSL text, define table, uniform names and attribute slots from which the material
 * programs are built. init() puts material_head before each stage, pastes light_terms over the
 * stage's LIGHT_TERMS line and gives the result to setup() with the tables. One pair of sources
 * serves scene and shadow drawing: the defines choose what main() holds in a variant. The vertex
 * stage passes view-space positions and normals on in varyings, which the fragment stage declares
 * again under the same names, so a varying's guard has to agree in both stages. The define and
 * uniform tables are matched to the enums of MaterialShaderGLES2 by position.
 */
#include "drivers/gles2/shaders/material_shader_gles2.h"

// Both stages share the light terms (LIGHT_TERMS below) so that vertex and
// fragment lighting agree; the UV and UV2 coordinates travel together in
// uv_interp (xy and zw), as the shading-language translator addresses them.

// The head both stages begin with: the switches that decide flat
// varyings and face lighting, the precision and the texture coordinates
// the lightmap needs.
static const char *material_head = R"(// DRAW_VALUES_FLAT (where flat varyings are offered): the per-pixel
// programs of flat colours take the light's and the draw's values from
// the vertex stage through flat varyings, which carry a vertex's value to
// every pixel unchanged, instead of reading the uniforms per pixel.
#if defined(DRAW_VALUES_FLAT) && defined(USE_GLES_OVER_GL) && defined(FLAT_DIFFUSE) && defined(USE_FRAGMENT_LIGHTING) && (defined(LIGHT_TYPE_DIRECTIONAL) || defined(LIGHT_TYPE_OMNI))
#extension GL_EXT_gpu_shader4 : enable
#define DRAW_VALUES_IN_VARYINGS
#endif
// FACE_NORMALS: the three corners of each triangle carry one normal, so a
// directional light's N.L is the same in every pixel of a triangle: the
// vertex stage works it out and the pixel takes it, turned by the side it
// is seen from, in place of normalizing the normal it is given.
#if defined(FACE_NORMALS) && defined(USE_FRAGMENT_LIGHTING) && defined(LIGHT_TYPE_DIRECTIONAL) && defined(NO_SPECULAR) && !defined(USE_LIGHT_SHADER_CODE) && !defined(ENABLE_NORMALMAP)
#define FACE_LIGHT
#ifdef DRAW_VALUES_IN_VARYINGS
flat varying float face_n_dot_l;
#else
varying float face_n_dot_l;
#endif
#endif
// FACE_COLOR: where culling leaves one side of the faces to be drawn
// (ONE_SIDE_DRAWN; face_side, 1 for the front, -1 for the back, is the
// side every drawn pixel is seen from) and nothing else changes the light
// across a triangle, the vertex stage works out the triangle's whole
// colour, the pixel's arithmetic in the pixel's order, and every pixel
// takes it as it is.
#if defined(FACE_LIGHT) && defined(DRAW_VALUES_IN_VARYINGS) && defined(FLAT_DIFFUSE) && defined(ONE_SIDE_DRAWN) && !defined(LIGHT_USE_SHADOW) && !defined(USE_FOG) && !defined(ENABLE_AMBIENT_LIGHTMAP)
#define FACE_COLOR
flat varying vec3 face_color;
#endif
// NORMALS_TO_DRAWN_SIDE: where culling leaves one side of the faces drawn
// (SIDE_FROM_CULLING; face_side as above) the vertex stage turns the
// normals to that side, and the pixel takes them as they come in place of
// turning its normal by the side it is seen from. A turn by -1 goes
// exactly through the interpolation and the normalizing: the same normals.
// Tangents (their binormal would not turn with them), a particle batch's
// camera-space corners and FACE_COLOR (its vertices turn N.L themselves)
// keep the pixel's turn.
#if defined(SIDE_FROM_CULLING) && defined(USE_FRAGMENT_LIGHTING) && !defined(FACE_COLOR) && !defined(ENABLE_TANGENT_INTERP) && !defined(USE_VIEW_SPACE_VERTICES)
#define NORMALS_TO_DRAWN_SIDE
#endif
// VERTEX_LIGHT_WHOLE: lit per vertex, a material of single colours under a
// light that casts no shadow has its corners carry its whole colour, the
// light's product with the ambient and emission products added.
#if defined(USE_VERTEX_LIGHTING) && defined(FLAT_DIFFUSE) && !defined(LIGHT_USE_SHADOW) && (defined(LIGHT_TYPE_DIRECTIONAL) || defined(LIGHT_TYPE_OMNI) || defined(LIGHT_TYPE_SPOT))
#define VERTEX_LIGHT_WHOLE
#endif
#ifdef USE_GLES_OVER_GL
#define mediump
#define highp
#else
precision mediump float;
precision mediump int;
#endif
// The shading language's round(), which GLSL ES 1.0 lacks.
#define roundfix(m_val) floor((m_val) + 0.5)

#if defined(ENABLE_AMBIENT_LIGHTMAP) && defined(USE_LIGHTMAP_ON_UV2) && !defined(ENABLE_UV2_INTERP)
#define ENABLE_UV2_INTERP
#endif
#if defined(ENABLE_AMBIENT_LIGHTMAP) && !defined(USE_LIGHTMAP_ON_UV2) && !defined(ENABLE_UV_INTERP)
#define ENABLE_UV_INTERP
#endif

)";

// main() skins first, then applies the instance and camera matrices, so vertex_interp is in view
// space. VERTEX_SHADER_CODE stands before the paraboloid, the shadow offset and coordinates, fog,
// gl_Position and lighting, so these see what it changes; the octree coordinates are already taken
// by then. With VERTEX_SHADER_WRITE_POSITION defined, that code has to set gl_Position itself. A
// bone takes three texels, one for each matrix row: row 2 of bone 5 is texel 5 * 3 + 2 = 17.
// Normals and tangents are skinned with w 0, which drops the translation held in each row's fourth
// component.
static const char *material_vertex = R"(attribute highp vec4 vertex_attrib;
#ifdef DRAW_VALUES_IN_VARYINGS
uniform vec3 flat_light_diffuse;
uniform vec3 flat_ambient;
uniform vec3 flat_emission;
uniform float shadow_darkening;
uniform float const_light_mult;
#ifdef FACE_COLOR
uniform float face_side;
#endif
flat varying vec4 draw_values0;
flat varying vec4 draw_values1;
flat varying vec4 draw_values2;
flat varying vec4 draw_values3;
#endif
#ifdef NORMALS_TO_DRAWN_SIDE
uniform float face_side;
#endif
attribute vec3 normal_attrib;
#if defined(ENABLE_TANGENT_INTERP)
attribute vec4 tangent_attrib;
varying vec3 tangent_interp;
varying vec3 binormal_interp;
#endif
#if defined(ENABLE_COLOR_INTERP)
attribute vec4 color_attrib;
varying vec4 color_interp;
#endif
#if defined(ENABLE_UV_INTERP)
attribute vec2 uv_attrib;
#endif
#if defined(ENABLE_UV2_INTERP)
attribute vec2 uv2_attrib;
#endif
#if defined(ENABLE_UV_INTERP) || defined(ENABLE_UV2_INTERP)
varying vec4 uv_interp;
#endif
#if defined(ENABLE_VAR1_INTERP)
varying vec4 var1_interp;
#endif
#if defined(ENABLE_VAR2_INTERP)
varying vec4 var2_interp;
#endif

uniform float normal_mult;

#ifdef USE_SKELETON
attribute vec4 bone_indices;
attribute vec4 bone_weights;
uniform highp sampler2D skeleton_matrices;
uniform highp float skeltex_pixel_size;
#endif

#ifdef USE_ATTRIBUTE_INSTANCING
attribute highp vec4 instance_row0;
attribute highp vec4 instance_row1;
attribute highp vec4 instance_row2;
attribute highp vec4 instance_row3;
#endif
#ifdef USE_TEXTURE_INSTANCING
attribute highp vec3 instance_uv;
uniform highp sampler2D instance_matrices;
#endif
#ifdef USE_UNIFORM_INSTANCING
uniform highp mat4 instance_transform;
#endif

uniform highp mat4 world_transform;
uniform highp mat4 camera_inverse_transform;
uniform highp mat4 modelview_transform;
uniform highp mat4 projection_transform;

#ifdef ENABLE_AMBIENT_OCTREE
uniform highp mat4 ambient_octree_inverse_transform;
varying highp vec3 ambient_octree_coords;
#endif

#ifdef USE_FOG
varying vec4 fog_interp;
uniform highp vec3 fog_params;
uniform vec3 fog_color_begin;
uniform vec3 fog_color_end;
#endif

uniform vec3 light_pos;
uniform vec3 light_direction;
uniform vec3 light_attenuation;
uniform vec3 light_spot_attenuation;
uniform vec3 light_diffuse;
uniform vec3 light_specular;
uniform float time;
uniform float instance_id;
uniform vec3 ambient_light;

#ifdef LIGHT_USE_SHADOW
uniform highp mat4 shadow_matrix;
varying highp vec4 shadow_coord;
#ifdef LIGHT_USE_PSSM
uniform highp mat4 shadow_matrix2;
varying highp vec4 shadow_coord2;
#endif
#ifdef LIGHT_USE_PSSM4
uniform highp mat4 shadow_matrix3;
uniform highp mat4 shadow_matrix4;
varying highp vec4 shadow_coord3;
varying highp vec4 shadow_coord4;
#endif
#endif

#ifdef USE_SHADOW_PASS
uniform highp float shadow_z_offset;
uniform highp float shadow_z_slope_scale;
#endif
#ifdef USE_DUAL_PARABOLOID
uniform highp vec2 dual_paraboloid;
varying float dp_clip;
#endif
#if defined(USE_SHADOW_PASS) && !defined(USE_DEPTH_SHADOWS)
varying vec4 position_interp;
#endif

#ifdef USE_VERTEX_LIGHTING
// The light's attenuation rides in diffuse_interp.a only where fog reads
// it, and the specular term only where the material has one: each
// varying component costs a software rasterizer its interpolation in
// every pixel.
#ifdef USE_FOG
varying vec4 diffuse_interp;
#else
varying vec3 diffuse_interp;
#endif
#ifndef NO_SPECULAR
varying vec3 specular_interp;
#endif
#ifdef FLAT_DIFFUSE
// The light's colour times the material's single diffuse colour, made on
// the CPU: the corners carry the lit colour itself.
uniform vec3 flat_light_diffuse;
#ifdef VERTEX_LIGHT_WHOLE
uniform vec3 flat_ambient;
uniform vec3 flat_emission;
#endif
#endif
#endif

varying vec3 vertex_interp;
varying vec3 normal_interp;

#ifdef USE_SKELETON
highp vec4 bone_row(float p_bone, float p_row) {
	return texture2D(skeleton_matrices, vec2((p_bone * 3.0 + p_row) * skeltex_pixel_size, 0.0));
}

highp vec3 skin_one(float p_bone, highp vec4 p_v) {
	return vec3(dot(bone_row(p_bone, 0.0), p_v), dot(bone_row(p_bone, 1.0), p_v), dot(bone_row(p_bone, 2.0), p_v));
}

highp vec4 skin(highp vec4 p_v) {
	highp vec3 r = skin_one(bone_indices.x, p_v) * bone_weights.x;
	r += skin_one(bone_indices.y, p_v) * bone_weights.y;
	r += skin_one(bone_indices.z, p_v) * bone_weights.z;
	r += skin_one(bone_indices.w, p_v) * bone_weights.w;
	return vec4(r, p_v.w * dot(bone_weights, vec4(1.0)));
}
#endif

VERTEX_SHADER_GLOBALS

void main() {
#if defined(USE_UNIFORM_INSTANCING)
	highp mat4 instance = instance_transform;
#elif defined(USE_ATTRIBUTE_INSTANCING)
	highp mat4 instance = mat4(instance_row0, instance_row1, instance_row2, instance_row3);
#elif defined(USE_TEXTURE_INSTANCING)
	highp vec2 ins_ofs = vec2(instance_uv.z, 0.0);
	highp mat4 instance = mat4(texture2D(instance_matrices, instance_uv.xy), texture2D(instance_matrices, instance_uv.xy + ins_ofs), texture2D(instance_matrices, instance_uv.xy + ins_ofs * 2.0), texture2D(instance_matrices, instance_uv.xy + ins_ofs * 3.0));
#else
	highp mat4 instance = mat4(1.0);
#endif
#ifdef USE_VIEW_SPACE_VERTICES
	// A particle system in one draw: its corners, normals and tangents come
	// in camera space, and world_transform is the camera's own transform.
	highp mat4 world = world_transform;
	highp mat4 modelview = mat4(1.0);
#elif defined(INSTANCE_IN_VIEW) && (defined(USE_UNIFORM_INSTANCING) || defined(USE_ATTRIBUTE_INSTANCING))
	// Each instance's matrix comes already turned into camera space (the
	// camera's inverse times the element's transform times the instance's,
	// made once an instance on the CPU), so no vertex repeats the products.
	highp mat4 modelview = instance;
#else
	highp mat4 world = world_transform * instance;
#if defined(USE_UNIFORM_INSTANCING) || defined(USE_ATTRIBUTE_INSTANCING) || defined(USE_TEXTURE_INSTANCING)
	highp mat4 modelview = camera_inverse_transform * world;
#else
	highp mat4 modelview = modelview_transform;
#endif
#endif

	// Every array binds its positions with two or three components, so w
	// is 1: as a constant, the products by it go.
	highp vec4 vertex_in = vec4(vertex_attrib.xyz, 1.0);
	// NORMAL_MULT_ONE: the element is not mirrored, normal_mult is 1 and
	// the products by it (each gives back what it takes) are left out.
#if defined(NORMALS_TO_DRAWN_SIDE) && defined(NORMAL_MULT_ONE)
	vec3 normal_in = normal_attrib * face_side;
#elif defined(NORMALS_TO_DRAWN_SIDE)
	vec3 normal_in = normal_attrib * (normal_mult * face_side);
#elif defined(NORMAL_MULT_ONE)
	vec3 normal_in = normal_attrib;
#else
	vec3 normal_in = normal_attrib * normal_mult;
#endif
#if defined(ENABLE_TANGENT_INTERP)
#ifdef NORMAL_MULT_ONE
	vec3 tangent_in = tangent_attrib.xyz;
#else
	vec3 tangent_in = tangent_attrib.xyz * normal_mult;
#endif
	float binormalf = tangent_attrib.w;
#endif

#ifdef USE_SKELETON
	vertex_in = skin(vertex_in);
	normal_in = skin(vec4(normal_in, 0.0)).xyz;
#if defined(ENABLE_TANGENT_INTERP)
	tangent_in = skin(vec4(tangent_in, 0.0)).xyz;
#endif
#endif

#ifdef ENABLE_AMBIENT_OCTREE
	ambient_octree_coords = (ambient_octree_inverse_transform * world * vertex_in).xyz;
#endif

#ifdef USE_VIEW_SPACE_VERTICES
	vertex_interp = vertex_in.xyz;
	normal_interp = normalize(normal_in);
#else
	vertex_interp = (modelview * vertex_in).xyz;
	normal_interp = normalize((modelview * vec4(normal_in, 0.0)).xyz);
#endif

#if defined(ENABLE_COLOR_INTERP)
#ifdef USE_COLOR_ATTRIB_SRGB_TO_LINEAR
	color_interp = vec4(
			color_attrib.r < 0.04045 ? color_attrib.r / 12.92 : pow((color_attrib.r + 0.055) / 1.055, 2.4),
			color_attrib.g < 0.04045 ? color_attrib.g / 12.92 : pow((color_attrib.g + 0.055) / 1.055, 2.4),
			color_attrib.b < 0.04045 ? color_attrib.b / 12.92 : pow((color_attrib.b + 0.055) / 1.055, 2.4),
			color_attrib.a);
#else
	color_interp = color_attrib;
#endif
#endif

#if defined(ENABLE_TANGENT_INTERP)
#ifdef USE_VIEW_SPACE_VERTICES
	tangent_interp = normalize(tangent_in);
#else
	tangent_interp = normalize((modelview * vec4(tangent_in, 0.0)).xyz);
#endif
	binormal_interp = normalize(cross(normal_interp, tangent_interp) * binormalf);
#endif
#if defined(ENABLE_UV_INTERP) || defined(ENABLE_UV2_INTERP)
	uv_interp = vec4(0.0);
#endif
#if defined(ENABLE_UV_INTERP)
	uv_interp.xy = uv_attrib;
#endif
#if defined(ENABLE_UV2_INTERP)
	uv_interp.zw = uv2_attrib;
#endif

	float vertex_specular_exp = 40.0;
	{
VERTEX_SHADER_CODE
	}

#ifdef USE_DUAL_PARABOLOID
	{
		highp vec3 v = vertex_interp;
		v.z *= dual_paraboloid.y;
		v.z += 0.01;
		dp_clip = v.z;
		highp float len = length(v);
		v = normalize(v);
		v.xy /= 1.0 + v.z;
		v.z = len * dual_paraboloid.x;
		v += normalize(v) * 0.025;
		v.z = v.z * 2.0 - 1.0;
		vertex_interp = v;
	}
#endif

#ifdef USE_SHADOW_PASS
	vertex_interp.z -= shadow_z_offset + (1.0 - abs(normal_interp.z)) * shadow_z_slope_scale;
#endif

#ifdef LIGHT_USE_SHADOW
	shadow_coord = shadow_matrix * vec4(vertex_interp, 1.0);
	shadow_coord.xyz /= shadow_coord.w;
#ifdef LIGHT_USE_PSSM
	shadow_coord.y = shadow_coord.y * 0.5 + 0.5;
	shadow_coord2 = shadow_matrix2 * vec4(vertex_interp, 1.0);
	shadow_coord2.xyz /= shadow_coord2.w;
	shadow_coord2.y = shadow_coord2.y * 0.5;
#endif
#ifdef LIGHT_USE_PSSM4
	shadow_coord.x *= 0.5;
	shadow_coord2.x *= 0.5;
	shadow_coord3 = shadow_matrix3 * vec4(vertex_interp, 1.0);
	shadow_coord3.xyz /= shadow_coord3.w;
	shadow_coord3.xy = shadow_coord3.xy * 0.5 + 0.5;
	shadow_coord4 = shadow_matrix4 * vec4(vertex_interp, 1.0);
	shadow_coord4.xyz /= shadow_coord4.w;
	shadow_coord4.x = shadow_coord4.x * 0.5 + 0.5;
	shadow_coord4.y = shadow_coord4.y * 0.5;
#endif
#endif

#ifdef USE_FOG
	fog_interp.a = pow(clamp((length(vertex_interp) - fog_params.x) / (fog_params.y - fog_params.x), 0.0, 1.0), fog_params.z);
	fog_interp.rgb = mix(fog_color_begin, fog_color_end, fog_interp.a);
#endif

#ifndef VERTEX_SHADER_WRITE_POSITION
#ifdef PERSPECTIVE_ON_AXIS
	// A perspective about the view axis: x and y each take one factor and
	// w is -z, the product's other terms are its zeros (each adds a zero,
	// the w row takes z once): left out, the same floats for finite
	// positions. z is the whole
	// product's.
	gl_Position = vec4(projection_transform[0].x * vertex_interp.x, projection_transform[1].y * vertex_interp.y, (projection_transform * vec4(vertex_interp, 1.0)).z, -vertex_interp.z);
#elif defined(AFFINE_PROJECTION)
	// A projection whose w row is (0, 0, 0, 1), an orthogonal one: w is 1
	// for a finite position, the x, y and z rows the whole product's.
	gl_Position = vec4((projection_transform * vec4(vertex_interp, 1.0)).xyz, 1.0);
#else
	gl_Position = projection_transform * vec4(vertex_interp, 1.0);
#endif
#endif
#if defined(USE_SHADOW_PASS) && !defined(USE_DEPTH_SHADOWS)
	position_interp = gl_Position;
#endif

#ifdef USE_VERTEX_LIGHTING
#if defined(LIGHT_TYPE_DIRECTIONAL) || defined(LIGHT_TYPE_OMNI) || defined(LIGHT_TYPE_SPOT)
	{
		vec3 light_pos_ofs = vertex_interp;
LIGHT_TERMS
		float NdotL = max(0.0, dot(normal_interp, light_dir));
#ifdef FLAT_DIFFUSE
		diffuse_interp.rgb = flat_light_diffuse * NdotL * attenuation;
#if defined(VERTEX_LIGHT_WHOLE) && !defined(NO_AMBIENT)
		diffuse_interp.rgb += flat_ambient;
#endif
#if defined(VERTEX_LIGHT_WHOLE) && !defined(NO_EMISSION)
		diffuse_interp.rgb += flat_emission;
#endif
#else
		diffuse_interp.rgb = light_diffuse * NdotL * attenuation;
#endif
#ifdef USE_FOG
		diffuse_interp.a = attenuation;
#endif
#ifndef NO_SPECULAR
		vec3 eye_vec = -normalize(vertex_interp);
		vec3 half_vec = normalize(light_dir + eye_vec);
		float eye_light = max(dot(normal_interp, half_vec), 0.0);
		if (NdotL > 0.0)
			specular_interp = light_specular * pow(eye_light, vertex_specular_exp) * attenuation;
		else
			specular_interp = vec3(0.0);
#endif
	}
#else
#ifdef SHADELESS
	diffuse_interp.rgb = vec3(1.0);
#else
	diffuse_interp.rgb = vec3(0.0);
#endif
#ifdef USE_FOG
	diffuse_interp.a = 0.0;
#endif
#ifndef NO_SPECULAR
	specular_interp = vec3(0.0);
#endif
#endif
#endif
#ifdef FACE_LIGHT
	face_n_dot_l = dot(normal_interp, -light_direction);
#endif
#ifdef FACE_COLOR
	{
		float NdotL = max(0.0, face_n_dot_l * face_side);
		float shadow_attenuation = 1.0;
		vec3 light = flat_light_diffuse * NdotL;
#ifdef UNIT_ENERGY
		vec3 lit = light * shadow_attenuation;
#else
		vec3 lit = light * light_attenuation.x * shadow_attenuation;
#endif
#if defined(NO_AMBIENT)
		face_color = lit;
#else
		face_color = flat_ambient + lit;
#endif
#ifndef NO_EMISSION
		face_color += flat_emission;
#endif
	}
#endif
#ifdef DRAW_VALUES_IN_VARYINGS
#ifdef LIGHT_TYPE_DIRECTIONAL
	draw_values0 = vec4(light_direction, shadow_darkening);
#else
	draw_values0 = vec4(light_pos, const_light_mult);
#endif
	draw_values1 = vec4(flat_light_diffuse, 0.0);
	draw_values2 = vec4(flat_ambient, 0.0);
	draw_values3 = vec4(flat_emission, 0.0);
	draw_values1.w = light_attenuation.x;
	draw_values2.w = light_attenuation.y;
	draw_values3.w = light_attenuation.z;
#endif
}
)";

// FRAGMENT_SHADER_CODE writes locals such as diffuse, specular and normal, so it runs before the
// alpha test, shadows and lighting that read them. Ambient-map light is multiplied by diffuse
// before lighting overwrites diffuse, and added afterwards. A shadow pass with depth shadows sets
// no gl_FragColor; without them it packs the depth into four channels, which SHADOW_DEPTH sums
// again. Depth 0.501953125 packs as (0, 0, 0.5, 0.5), and 0.5 / 256 + 0.5 gives it back, so the
// two sets of factors must change together. A uniform declared in both stages needs the same type
// and precision in each to link.
static const char *material_fragment = R"(uniform highp mat4 camera_inverse_transform;
uniform vec3 light_pos;
uniform vec3 light_direction;
uniform vec3 light_attenuation;
uniform vec3 light_spot_attenuation;
uniform vec3 light_diffuse;
uniform vec3 light_specular;
uniform float time;
uniform vec3 ambient_light;
uniform float const_light_mult;
#ifdef FLAT_DIFFUSE
// Made on the CPU for a material whose diffuse and emission are single
// colours: light_diffuse * diffuse, const_light_mult * ambient_light *
// diffuse and const_light_mult * emission, in that order of operations.
// NO_AMBIENT and NO_EMISSION (for any program) leave out the add of a
// product that is zero.
uniform vec3 flat_light_diffuse;
uniform vec3 flat_ambient;
uniform vec3 flat_emission;
#endif

varying vec3 vertex_interp;
varying vec3 normal_interp;
#if defined(ENABLE_TANGENT_INTERP)
varying vec3 tangent_interp;
varying vec3 binormal_interp;
#endif
#if defined(ENABLE_COLOR_INTERP)
varying vec4 color_interp;
#endif
#if defined(ENABLE_UV_INTERP) || defined(ENABLE_UV2_INTERP)
varying vec4 uv_interp;
#endif
#if defined(ENABLE_VAR1_INTERP)
varying vec4 var1_interp;
#endif
#if defined(ENABLE_VAR2_INTERP)
varying vec4 var2_interp;
#endif

#ifdef ENABLE_AMBIENT_LIGHTMAP
uniform highp sampler2D ambient_lightmap;
uniform float ambient_lightmap_multiplier;
#endif

#ifdef ENABLE_AMBIENT_OCTREE
varying highp vec3 ambient_octree_coords;
uniform highp float ambient_octree_lattice_size;
uniform highp vec2 ambient_octree_pix_size;
uniform highp vec2 ambient_octree_light_pix_size;
uniform highp float ambient_octree_lattice_divide;
uniform highp sampler2D ambient_octree_tex;
uniform highp sampler2D ambient_octree_light_tex;
uniform float ambient_octree_multiplier;
uniform int ambient_octree_steps;
#endif

#ifdef ENABLE_AMBIENT_DP_SAMPLER
uniform highp sampler2D ambient_dp_sampler;
uniform float ambient_dp_sampler_multiplier;
#endif

#ifdef USE_FOG
varying vec4 fog_interp;
#endif

#ifdef USE_VERTEX_LIGHTING
// The light's attenuation rides in diffuse_interp.a only where fog reads
// it, and the specular term only where the material has one: each
// varying component costs a software rasterizer its interpolation in
// every pixel.
#ifdef USE_FOG
varying vec4 diffuse_interp;
#else
varying vec3 diffuse_interp;
#endif
#ifndef NO_SPECULAR
varying vec3 specular_interp;
#endif
#endif

#ifdef USE_DUAL_PARABOLOID
varying float dp_clip;
#endif
#if defined(USE_SHADOW_PASS) && !defined(USE_DEPTH_SHADOWS)
varying vec4 position_interp;
#endif

#if defined(ENABLE_SCREEN_UV)
uniform vec2 screen_uv_mult;
#endif
#if defined(ENABLE_TEXSCREEN)
uniform vec2 texscreen_screen_mult;
uniform vec4 texscreen_screen_clamp;
uniform sampler2D texscreen_tex;
#endif

#ifdef LIGHT_USE_SHADOW
varying highp vec4 shadow_coord;
#ifdef LIGHT_USE_PSSM
varying highp vec4 shadow_coord2;
uniform vec3 light_pssm_split;
#endif
#ifdef LIGHT_USE_PSSM4
varying highp vec4 shadow_coord3;
varying highp vec4 shadow_coord4;
#endif
uniform highp sampler2D shadow_texture;
uniform highp vec2 shadow_texel_size;
uniform float shadow_darkening;
#ifdef USE_SHADOW_ESM
uniform float esm_multiplier;
#endif

#ifdef USE_DEPTH_SHADOWS
#define SHADOW_DEPTH(m_uv) (texture2D(shadow_texture, (m_uv)).z)
#else
#define SHADOW_DEPTH(m_uv) dot(texture2D(shadow_texture, (m_uv)), vec4(1.0 / (256.0 * 256.0 * 256.0), 1.0 / (256.0 * 256.0), 1.0 / 256.0, 1.0))
#endif

float sample_shadow(highp vec2 p_coord, highp float p_depth) {
#if defined(USE_SHADOW_PCF) && defined(USE_SHADOW_PCF_HQ)
	highp vec2 t = shadow_texel_size;
	float s = step(p_depth, SHADOW_DEPTH(p_coord));
	s += step(p_depth, SHADOW_DEPTH(p_coord + vec2(t.x, 0.0)));
	s += step(p_depth, SHADOW_DEPTH(p_coord + vec2(-t.x, 0.0)));
	s += step(p_depth, SHADOW_DEPTH(p_coord + vec2(0.0, t.y)));
	s += step(p_depth, SHADOW_DEPTH(p_coord + vec2(0.0, -t.y)));
	s += step(p_depth, SHADOW_DEPTH(p_coord + vec2(t.x, t.y)));
	s += step(p_depth, SHADOW_DEPTH(p_coord + vec2(-t.x, t.y)));
	s += step(p_depth, SHADOW_DEPTH(p_coord + vec2(t.x, -t.y)));
	s += step(p_depth, SHADOW_DEPTH(p_coord + vec2(-t.x, -t.y)));
	s += step(p_depth, SHADOW_DEPTH(p_coord + vec2(t.x * 2.0, 0.0)));
	s += step(p_depth, SHADOW_DEPTH(p_coord + vec2(-t.x * 2.0, 0.0)));
	s += step(p_depth, SHADOW_DEPTH(p_coord + vec2(0.0, t.y * 2.0)));
	s += step(p_depth, SHADOW_DEPTH(p_coord + vec2(0.0, -t.y * 2.0)));
	return s * (1.0 / 13.0);
#elif defined(USE_SHADOW_PCF)
	highp vec2 t = shadow_texel_size;
	float s = step(p_depth, SHADOW_DEPTH(p_coord));
	s += step(p_depth, SHADOW_DEPTH(p_coord + vec2(t.x, 0.0)));
	s += step(p_depth, SHADOW_DEPTH(p_coord + vec2(-t.x, 0.0)));
	s += step(p_depth, SHADOW_DEPTH(p_coord + vec2(0.0, t.y)));
	s += step(p_depth, SHADOW_DEPTH(p_coord + vec2(0.0, -t.y)));
	return s * 0.2;
#elif defined(USE_SHADOW_ESM)
#ifdef USE_DEPTH_SHADOWS
	highp float stored = SHADOW_DEPTH(p_coord);
#else
	highp vec2 texel = p_coord / shadow_texel_size;
	highp vec2 f = fract(texel);
	texel = floor(texel);
	highp float a = SHADOW_DEPTH((texel + vec2(-0.5, 0.5)) * shadow_texel_size);
	highp float b = SHADOW_DEPTH((texel + vec2(0.5, 0.5)) * shadow_texel_size);
	highp float c = SHADOW_DEPTH((texel + vec2(0.5, -0.5)) * shadow_texel_size);
	highp float d = SHADOW_DEPTH((texel + vec2(-0.5, -0.5)) * shadow_texel_size);
	highp float stored = mix(mix(d, c, f.x), mix(a, b, f.x), f.y);
#endif
	return clamp(exp(esm_multiplier * (stored - p_depth)), 0.0, 1.0);
#else
	return step(p_depth, SHADOW_DEPTH(p_coord));
#endif
}
#endif

// The shading language's texpos(): where a point of view space lands on
// the screen, x and y from 0 to 1 across the viewport (as SCREEN_UV), z the
// depth from 0 (near) to 1 (far). The projection is the vertex stage's
// uniform, which both stages share.
uniform highp mat4 projection_transform;
highp vec3 get_texpos(highp vec3 p_pos) {
	highp vec4 clip = projection_transform * vec4(p_pos, 1.0);
	return clip.xyz / clip.w * 0.5 + 0.5;
}

#ifdef DRAW_VALUES_IN_VARYINGS
flat varying vec4 draw_values0;
flat varying vec4 draw_values1;
flat varying vec4 draw_values2;
flat varying vec4 draw_values3;
#ifdef LIGHT_TYPE_DIRECTIONAL
#define light_direction draw_values0.xyz
#define shadow_darkening draw_values0.w
#else
#define light_pos draw_values0.xyz
#define const_light_mult draw_values0.w
#endif
#define flat_light_diffuse draw_values1.xyz
#define flat_ambient draw_values2.xyz
#define flat_emission draw_values3.xyz
#define light_attenuation vec3(draw_values1.w, draw_values2.w, draw_values3.w)
#endif
FRAGMENT_SHADER_GLOBALS
#ifdef WHITE_DIFFUSE
// A fixed material's diffuse colour that is exactly (1, 1, 1, 1): its code
// reads the constant in place of the uniform (declared just above, as the
// translator names it), so that its products by it, exactly the other
// factor, go.
#define _fmp_diffuse vec4(1.0)
#endif

void main() {
#ifdef USE_DUAL_PARABOLOID
	if (dp_clip < 0.0)
		discard;
#endif

	vec3 vertex = vertex_interp;
	vec4 diffuse = vec4(0.9, 0.9, 0.9, 1.0);
	vec3 specular = vec3(0.0, 0.0, 0.0);
	vec3 emission = vec3(0.0, 0.0, 0.0);
	float specular_exp = 1.0;
	float glow = 0.0;
	float shade_param = 0.0;
#ifdef NORMALS_TO_DRAWN_SIDE
	float side = 1.0;
#else
	float side = gl_FrontFacing ? 1.0 : -1.0;
#endif
	vec3 normal = normalize(normal_interp) * side;
#if defined(ENABLE_TANGENT_INTERP)
	vec3 tangent = normalize(tangent_interp) * side;
	vec3 binormal = normalize(binormal_interp) * side;
#endif
#if defined(ENABLE_SCREEN_UV)
	vec2 screen_uv = gl_FragCoord.xy * screen_uv_mult;
#endif
#if defined(ENABLE_UV_INTERP)
	vec2 uv = uv_interp.xy;
#endif
#if defined(ENABLE_UV2_INTERP)
	vec2 uv2 = uv_interp.zw;
#endif
#if defined(ENABLE_COLOR_INTERP)
	vec4 color = color_interp;
#endif
#if defined(ENABLE_NORMALMAP)
	vec3 normalmap = vec3(0.0);
#endif
	float normaldepth = 1.0;
#if defined(ENABLE_DISCARD)
	bool discard_ = false;
#endif

	{
FRAGMENT_SHADER_CODE
	}

#if defined(ENABLE_NORMALMAP)
	normal = normalize(mix(normal_interp, tangent_interp * normalmap.x + binormal_interp * normalmap.y + normal_interp * normalmap.z, normaldepth)) * side;
#endif
#if defined(ENABLE_DISCARD)
	if (discard_)
		discard;
#endif
#ifdef ENABLE_CLIP_ALPHA
	if (diffuse.a < 0.99)
		discard;
#endif

	float shadow_attenuation = 1.0;

#if defined(ENABLE_AMBIENT_LIGHTMAP) || defined(ENABLE_AMBIENT_OCTREE) || defined(ENABLE_AMBIENT_DP_SAMPLER)
	vec3 ambientmap_color = vec3(0.0);
#endif
#if defined(ENABLE_AMBIENT_LIGHTMAP)
	{
#ifdef USE_LIGHTMAP_ON_UV2
		vec4 lm = texture2D(ambient_lightmap, uv_interp.zw);
#else
		vec4 lm = texture2D(ambient_lightmap, uv_interp.xy);
#endif
		shadow_attenuation = lm.a;
		ambientmap_color = lm.rgb * ambient_lightmap_multiplier * diffuse.rgb;
	}
#elif defined(ENABLE_AMBIENT_OCTREE)
	{
		highp vec3 coords = ambient_octree_coords;
		highp vec3 cell = floor(coords * ambient_octree_lattice_size);
		highp vec2 pos = vec2(cell.x + ambient_octree_lattice_size * cell.z, cell.y) * vec2(2.0, 4.0) + vec2(0.0, 4.0);
		highp float d = 1.0 / ambient_octree_lattice_size;
		for (int i = 0; i < ambient_octree_steps; i++) {
			highp vec3 r = mod(coords, d);
			d *= 0.5;
			highp vec3 s = step(vec3(d), r);
			pos.xy += s.xy;
			pos.y += s.z * 2.0;
			pos = (pos + 0.5) * ambient_octree_pix_size;
			highp vec4 t = texture2D(ambient_octree_tex, pos);
			pos = floor(vec2(dot(t.xy, vec2(65280.0, 255.0)), dot(t.zw, vec2(65280.0, 255.0))) + 0.5);
		}
		pos = (pos + 0.5) * ambient_octree_light_pix_size;
		highp vec3 f = mod(coords, d) / d;
		pos.xy += f.xy * ambient_octree_light_pix_size;
		vec3 up = texture2D(ambient_octree_light_tex, pos).rgb;
		pos.y += 2.0 * ambient_octree_light_pix_size.y;
		vec3 down = texture2D(ambient_octree_light_tex, pos).rgb;
		ambientmap_color = mix(up, down, f.z) * ambient_octree_multiplier * diffuse.rgb;
	}
#elif defined(ENABLE_AMBIENT_DP_SAMPLER)
	{
		vec3 n = normalize((vec4(normal, 0.0) * camera_inverse_transform).xyz);
		vec2 dp_uv = (n.xy / (1.0 + abs(n.z))) * 0.5 + 0.5;
		dp_uv.y *= 0.5;
		if (n.z < 0.0)
			dp_uv.y = (0.5 - dp_uv.y) + 0.5;
		ambientmap_color = texture2D(ambient_dp_sampler, dp_uv).rgb * ambient_dp_sampler_multiplier * diffuse.rgb;
	}
#endif

#ifdef LIGHT_USE_SHADOW
#if defined(LIGHT_TYPE_DIRECTIONAL)
#if defined(LIGHT_USE_PSSM4)
	{
		highp float w = gl_FragCoord.w;
		highp float iw = 1.0 / w;
		if (w > light_pssm_split.y && w > light_pssm_split.x) {
			shadow_attenuation = sample_shadow(shadow_coord.xy, shadow_coord.z);
#ifdef USE_SHADOW_ESM
			shadow_attenuation = mix(shadow_attenuation, sample_shadow(shadow_coord2.xy, shadow_coord2.z), smoothstep(0.0, 1.0 / light_pssm_split.x, iw));
#endif
		} else if (w > light_pssm_split.y) {
			shadow_attenuation = sample_shadow(shadow_coord2.xy, shadow_coord2.z);
#ifdef USE_SHADOW_ESM
			shadow_attenuation = mix(shadow_attenuation, sample_shadow(shadow_coord3.xy, shadow_coord3.z), smoothstep(1.0 / light_pssm_split.x, 1.0 / light_pssm_split.y, iw));
#endif
		} else if (w > light_pssm_split.z) {
			shadow_attenuation = sample_shadow(shadow_coord3.xy, shadow_coord3.z);
#ifdef USE_SHADOW_ESM
			shadow_attenuation = mix(shadow_attenuation, sample_shadow(shadow_coord4.xy, shadow_coord4.z), smoothstep(1.0 / light_pssm_split.y, 1.0 / light_pssm_split.z, iw));
#endif
		} else {
			shadow_attenuation = sample_shadow(shadow_coord4.xy, shadow_coord4.z);
		}
	}
#elif defined(LIGHT_USE_PSSM)
	{
		highp float w = gl_FragCoord.w;
		if (w > light_pssm_split.x) {
			shadow_attenuation = sample_shadow(shadow_coord.xy, shadow_coord.z);
#ifdef USE_SHADOW_ESM
			shadow_attenuation = mix(shadow_attenuation, sample_shadow(shadow_coord2.xy, shadow_coord2.z), smoothstep(0.0, 1.0 / light_pssm_split.x, 1.0 / w));
#endif
		} else {
			shadow_attenuation = sample_shadow(shadow_coord2.xy, shadow_coord2.z);
		}
	}
#else
	shadow_attenuation = sample_shadow(shadow_coord.xy, shadow_coord.z);
#endif
#elif defined(LIGHT_TYPE_OMNI)
	{
		highp vec3 s = shadow_coord.xyz;
		highp float len = length(s);
		s = normalize(s);
		highp float row = 0.0;
		if (s.z >= 0.0) {
			s.z += 1.0;
		} else {
			s.z = 1.0 - s.z;
			row = 0.5;
		}
		s.xy = (s.xy / s.z) * 0.5 + 0.5;
		highp float depth = len / light_attenuation.y;
		shadow_attenuation = sample_shadow(vec2(s.x, clamp(s.y, 0.0, 1.0) * 0.5 + row), depth);
	}
#elif defined(LIGHT_TYPE_SPOT)
	shadow_attenuation = sample_shadow(shadow_coord.xy, shadow_coord.z);
#endif
	shadow_attenuation = mix(shadow_attenuation, 1.0, shadow_darkening);
#endif

#ifdef USE_FRAGMENT_LIGHTING
#if defined(FACE_COLOR)
	diffuse.rgb = face_color;
#elif defined(LIGHT_TYPE_DIRECTIONAL) || defined(LIGHT_TYPE_OMNI) || defined(LIGHT_TYPE_SPOT)
	{
		vec3 eye_vec = -normalize(vertex);
		vec3 light_pos_ofs = vertex;
LIGHT_TERMS
		vec3 mdiffuse = diffuse.rgb;
		vec3 light = vec3(0.0);
#if defined(USE_LIGHT_SHADER_CODE)
		{
LIGHT_SHADER_CODE
		}
#else
#ifdef FACE_LIGHT
		float NdotL = max(0.0, face_n_dot_l * side);
#else
		float NdotL = max(0.0, dot(normal, light_dir));
#endif
		vec3 half_vec = normalize(light_dir + eye_vec);
		float eye_light = max(dot(normal, half_vec), 0.0);
#ifdef FLAT_DIFFUSE
		light = flat_light_diffuse * NdotL;
#else
		light = light_diffuse * mdiffuse * NdotL;
#endif
#ifndef NO_SPECULAR
		// Skipped for materials known to have no specular colour: the
		// power is the dearest part of a software renderer's pixel.
		if (NdotL > 0.0)
			light += specular * light_specular * pow(eye_light, specular_exp);
#endif
#endif
		vec3 lit = light * attenuation * shadow_attenuation;
#if defined(NO_AMBIENT)
		// The ambient product is zero (an additive pass): adding it would
		// change no pixel.
		diffuse.rgb = lit;
#elif defined(FLAT_DIFFUSE)
		diffuse.rgb = flat_ambient + lit;
#else
		diffuse.rgb = const_light_mult * ambient_light * diffuse.rgb + lit;
#endif
#ifdef USE_FOG
		diffuse.rgb = mix(diffuse.rgb, fog_interp.rgb, fog_interp.a);
#if defined(LIGHT_TYPE_OMNI) || defined(LIGHT_TYPE_SPOT)
		diffuse.rgb = mix(mix(vec3(0.0), diffuse.rgb, attenuation), diffuse.rgb, const_light_mult);
#endif
#endif
	}
#else
#ifndef SHADELESS
	diffuse.rgb = ambient_light * diffuse.rgb;
#endif
#endif
#if defined(NO_EMISSION) || defined(FACE_COLOR)
	// No emission, or an additive pass: the product is zero; or the
	// vertices added it.
#elif defined(FLAT_DIFFUSE)
	diffuse.rgb += flat_emission;
#else
	diffuse.rgb += const_light_mult * emission;
#endif
#endif

#ifdef USE_VERTEX_LIGHTING
	{
		// FLAT_DIFFUSE: a light's corners already hold the diffuse colour
		// (without a light the corners' white or black multiplies it
		// here), and the ambient and emission products come made.
#if defined(FLAT_DIFFUSE) && (defined(LIGHT_TYPE_DIRECTIONAL) || defined(LIGHT_TYPE_OMNI) || defined(LIGHT_TYPE_SPOT))
		vec3 lit = diffuse_interp.rgb;
#else
		vec3 lit = diffuse.rgb * diffuse_interp.rgb;
#endif
#ifndef NO_SPECULAR
		// (Left out for a black specular colour: its product adds zero.)
		lit += specular * specular_interp;
#endif
		lit *= shadow_attenuation;
#if defined(NO_AMBIENT) || defined(VERTEX_LIGHT_WHOLE)
		diffuse.rgb = lit;
#elif defined(FLAT_DIFFUSE)
		diffuse.rgb = lit + flat_ambient;
#else
		diffuse.rgb = lit + const_light_mult * ambient_light * diffuse.rgb;
#endif
#if defined(NO_EMISSION) || defined(VERTEX_LIGHT_WHOLE)
#elif defined(FLAT_DIFFUSE)
		diffuse.rgb += flat_emission;
#else
		diffuse.rgb += emission * const_light_mult;
#endif
#ifdef USE_FOG
		diffuse.rgb = mix(diffuse.rgb, fog_interp.rgb, fog_interp.a);
#if defined(LIGHT_TYPE_OMNI) || defined(LIGHT_TYPE_SPOT)
		diffuse.rgb = mix(mix(vec3(0.0), diffuse.rgb, diffuse_interp.a), diffuse.rgb, const_light_mult);
#endif
#endif
	}
#endif

#if defined(ENABLE_AMBIENT_LIGHTMAP) || defined(ENABLE_AMBIENT_OCTREE) || defined(ENABLE_AMBIENT_DP_SAMPLER)
	diffuse.rgb += ambientmap_color;
#endif

#ifdef USE_SHADOW_PASS
#ifndef USE_DEPTH_SHADOWS
	highp float depth = ((position_interp.z / position_interp.w) + 1.0) * 0.5;
	highp vec4 comp = fract(depth * vec4(256.0 * 256.0 * 256.0, 256.0 * 256.0, 256.0, 1.0));
	comp -= comp.xxyz * vec4(0.0, 1.0 / 256.0, 1.0 / 256.0, 1.0 / 256.0);
	gl_FragColor = comp;
#endif
#else
#ifdef USE_GLOW
	diffuse.a = glow;
#endif
#ifdef USE_8BIT_HDR
	diffuse.rgb *= 0.25;
#endif
	gl_FragColor = diffuse;
#endif
}
)";

// The light direction and attenuation of the light type in force, at the
// point light_pos_ofs (view space); pasted into both stages in place of the
// LIGHT_TERMS line.
static const char *light_terms = R"(		vec3 light_dir;
		float attenuation;
#ifdef UNIT_ENERGY
		// A light of energy exactly 1: its products would change nothing.
		float light_energy = 1.0;
#else
		float light_energy = light_attenuation.x;
#endif
#if defined(LIGHT_TYPE_DIRECTIONAL)
		light_dir = -light_direction;
		attenuation = light_energy;
#else
		light_dir = light_pos - light_pos_ofs;
		float light_radius = light_attenuation.y;
		float light_dist = min(length(light_dir), light_radius);
		light_dir = normalize(light_dir);
#ifdef LINEAR_ATTENUATION
		// An exponent of 1: the power would only add its rounding.
		attenuation = max(1.0 - light_dist / light_radius, 0.0) * light_energy;
#else
		attenuation = pow(max(1.0 - light_dist / light_radius, 0.0), light_attenuation.z) * light_energy;
#endif
#if defined(LIGHT_TYPE_SPOT)
		float spot_cutoff = light_spot_attenuation.x;
		float scos = max(dot(-light_dir, light_direction), spot_cutoff);
		float spot_rim = (1.0 - scos) / (1.0 - spot_cutoff);
		attenuation *= 1.0 - pow(spot_rim, light_spot_attenuation.y);
#endif
#endif)";

// Some entries lean on others. USE_LIGHTMAP_ON_UV2 acts only with ENABLE_AMBIENT_LIGHTMAP,
// USE_SHADOW_PCF_HQ only with USE_SHADOW_PCF, and LIGHT_USE_PSSM4 needs LIGHT_USE_PSSM too, under
// which shadow_coord2 is declared. The four cascades share one texture by quarters: map point
// (0.5, 0.5) lands at (0.25, 0.75), (0.25, 0.25), (0.75, 0.75) and (0.75, 0.25) in turn.
// INSTANCE_IN_VIEW with uniform or attribute instancing declares no world matrix, so it cannot go
// with ENABLE_AMBIENT_OCTREE, which reads it. If several instancing defines are set, uniform wins
// over attribute and attribute over texture; sample_shadow() takes PCF before ESM.
static const char *material_conditionals[] = {
	"#define USE_GLES_OVER_GL\n",
	"#define ENABLE_AMBIENT_LIGHTMAP\n",
	"#define USE_LIGHTMAP_ON_UV2\n",
	"#define USE_SKELETON\n",
	"#define USE_ATTRIBUTE_INSTANCING\n",
	"#define USE_TEXTURE_INSTANCING\n",
	"#define USE_UNIFORM_INSTANCING\n",
	"#define ENABLE_AMBIENT_OCTREE\n",
	"#define USE_FOG\n",
	"#define USE_VERTEX_LIGHTING\n",
	"#define LIGHT_USE_SHADOW\n",
	"#define LIGHT_USE_PSSM\n",
	"#define LIGHT_USE_PSSM4\n",
	"#define USE_SHADOW_PASS\n",
	"#define USE_DUAL_PARABOLOID\n",
	"#define USE_COLOR_ATTRIB_SRGB_TO_LINEAR\n",
	"#define LIGHT_TYPE_DIRECTIONAL\n",
	"#define LIGHT_TYPE_OMNI\n",
	"#define LIGHT_TYPE_SPOT\n",
	"#define SHADELESS\n",
	"#define USE_FRAGMENT_LIGHTING\n",
	"#define ENABLE_AMBIENT_DP_SAMPLER\n",
	"#define USE_DEPTH_SHADOWS\n",
	"#define USE_SHADOW_PCF\n",
	"#define USE_SHADOW_PCF_HQ\n",
	"#define USE_SHADOW_ESM\n",
	"#define ENABLE_CLIP_ALPHA\n",
	"#define USE_GLOW\n",
	"#define USE_8BIT_HDR\n",
	"#define NO_SPECULAR\n",
	"#define LINEAR_ATTENUATION\n",
	"#define USE_VIEW_SPACE_VERTICES\n",
	"#define FLAT_DIFFUSE\n",
	"#define UNIT_ENERGY\n",
	"#define NO_AMBIENT\n",
	"#define NO_EMISSION\n",
	"#define DRAW_VALUES_FLAT\n",
	"#define WHITE_DIFFUSE\n",
	"#define FACE_NORMALS\n",
	"#define ONE_SIDE_DRAWN\n",
	"#define SIDE_FROM_CULLING\n",
	"#define INSTANCE_IN_VIEW\n",
	"#define PERSPECTIVE_ON_AXIS\n",
	"#define AFFINE_PROJECTION\n",
	"#define NORMAL_MULT_ONE\n",
};
// The array takes its size, 45, from its initializers, so without this check a forgotten entry
// would compile unnoticed. Only the count is compared: two swapped entries still pass, and setting
// one conditional would then switch on the other's define. Add a conditional at the same position
// here and in the enum. Defines that material_head derives, such as FACE_LIGHT,
// NORMALS_TO_DRAWN_SIDE or VERTEX_LIGHT_WHOLE, do not belong in the table, because they have to
// follow from the entries. ENABLE_NORMALMAP and ENABLE_DISCARD, which the fragment stage tests,
// have no conditional here either.
static_assert(sizeof(material_conditionals) / sizeof(material_conditionals[0]) == MaterialShaderGLES2::CONDITIONAL_MAX, "one define per conditional");
// With a bit for each position in the list, 45 conditionals take bits 0 to 44 and leave 19 free. A
// 65th would have no bit of its own, and two variants that differ only in it could not be told
// apart. Code that makes such a mask must shift a 64-bit one: FLAT_DIFFUSE, the 33rd entry, is
// already bit 32 and falls outside a 32-bit integer.
static_assert(MaterialShaderGLES2::CONDITIONAL_MAX <= 64, "a variant's conditionals are one 64-bit mask");

// Some of these vectors pack unlike values. light_attenuation holds energy, radius and falloff
// exponent: at distance 4 from an omni light with 2, 10 and 1 the attenuation is (1 - 4 / 10) * 2
// = 1.2. The radius divides, so it must not be 0. fog_params holds the begin distance, end
// distance and exponent; begin and end must differ, since their difference divides.
// light_pssm_split holds reciprocals of distances, to compare with gl_FragCoord.w: with x at 0.1,
// a pixel at depth 5 has w 0.2, which is greater, and takes the first cascade.
static const char *material_uniforms[] = {
	"normal_mult",
	"skeleton_matrices",
	"skeltex_pixel_size",
	"instance_matrices",
	"world_transform",
	"camera_inverse_transform",
	"modelview_transform",
	"projection_transform",
	"instance_transform",
	"ambient_octree_inverse_transform",
	"fog_params",
	"fog_color_begin",
	"fog_color_end",
	"light_pos",
	"light_direction",
	"light_attenuation",
	"light_spot_attenuation",
	"light_diffuse",
	"light_specular",
	"time",
	"instance_id",
	"ambient_light",
	"shadow_matrix",
	"shadow_matrix2",
	"shadow_matrix3",
	"shadow_matrix4",
	"shadow_z_offset",
	"shadow_z_slope_scale",
	"dual_paraboloid",
	"light_pssm_split",
	"const_light_mult",
	"ambient_octree_lattice_size",
	"ambient_octree_pix_size",
	"ambient_octree_light_pix_size",
	"ambient_octree_lattice_divide",
	"ambient_octree_tex",
	"ambient_octree_light_tex",
	"ambient_octree_multiplier",
	"ambient_octree_steps",
	"ambient_lightmap",
	"ambient_lightmap_multiplier",
	"ambient_dp_sampler",
	"ambient_dp_sampler_multiplier",
	"shadow_texture",
	"shadow_texel_size",
	"shadow_darkening",
	"esm_multiplier",
	"texscreen_screen_mult",
	"texscreen_screen_clamp",
	"texscreen_tex",
	"screen_uv_mult",
	"flat_light_diffuse",
	"flat_ambient",
	"flat_emission",
	"face_side",
};
// This ties the 55 names to the enum by number, not by order or spelling; a name that differs from
// the GLSL declaration still compiles. Many uniforms sit behind a define, so a variant may lack
// them: GL reports location -1 for an inactive name, and glUniform calls on -1 do nothing. The
// flat_ products have to be set again when either factor changes, as the shader does not derive
// them: a light_diffuse of 0.8 and a material diffuse of 0.5 need 0.4 in flat_light_diffuse.
// face_side must be 1 or -1, because normals are multiplied by it.
static_assert(sizeof(material_uniforms) / sizeof(material_uniforms[0]) == MaterialShaderGLES2::UNIFORM_MAX, "one name per uniform");

// The slot numbers have to match those the drawing code binds its arrays to. bone_indices and
// instance_uv share slot 6, so a variant must not combine USE_SKELETON with
// USE_TEXTURE_INSTANCING: both would read the same array. OpenGL ES 2.0 guarantees only eight
// slots, 0 to 7. Texture instancing stays within them, while attribute instancing uses 8 to 11 and
// needs a context that offers at least twelve. Despite their names, instance_row0 to instance_row3
// go into the mat4 constructor as columns, so instance_row3 carries the translation.
static const ShaderGLES2::AttributePair material_attributes[] = {
	{ "vertex_attrib", 0 },
	{ "normal_attrib", 1 },
	{ "tangent_attrib", 2 },
	{ "color_attrib", 3 },
	{ "uv_attrib", 4 },
	{ "uv2_attrib", 5 },
	{ "bone_indices", 6 },
	{ "bone_weights", 7 },
	{ "instance_row0", 8 },
	{ "instance_row1", 9 },
	{ "instance_row2", 10 },
	{ "instance_row3", 11 },
	{ "instance_uv", 6 },
};

// Returns the stage's source with its marker line replaced by light_terms. The pasted lines read
// light_pos_ofs, which the stage must declare above the marker, and leave light_dir (from the
// surface towards the light) and attenuation for the lines after it. For a spot light they also
// narrow the attenuation to the cone: with a cutoff cosine of 0.5, a cosine of 0.75 and a rim
// exponent of 1, spot_rim is 0.25 / 0.5 = 0.5 and the attenuation is halved. Outside the cone the
// cosine is clamped to the cutoff, spot_rim is 1 and nothing is left. A cutoff of 1 would divide
// by zero.
static String paste_light_terms(const char *p_source) {
	String src(p_source);
	// The newlines on both sides let only a line that holds this word and nothing else match, so
	// in both raw strings the marker has to start in the first column with no space after it. An
	// indented marker, or the word inside a comment, is passed over. A GLSL macro could not do
	// this job: the pasted text contains #if lines, and a macro cannot expand to directives.
	const String marker = "\nLIGHT_TERMS\n";
	// The index is that of the newline before the word, not of the word itself, and the cuts below
	// count from there. Only the first match is found, which is enough because each stage has one
	// marker: under USE_VERTEX_LIGHTING in the vertex source and under USE_FRAGMENT_LIGHTING in
	// the fragment source. A second marker in a stage would stay in the text.
	const int at = src.find(marker);
	// Without a marker the source goes back unchanged and no error is raised here. A misspelt
	// marker therefore shows up only when a lit variant is compiled, as a stray word and
	// undeclared names such as light_dir and attenuation.
	if (at < 0)
		return src;
	// Keeps the newline before the marker (hence at + 1) and drops the word with the newline after
	// it. For "a\nLIGHT_TERMS\nb", 15 characters long, at is 1 and the marker's length 13: the
	// first part is "a\n", the last starts at 14 and has 15 - 1 - 13 = 1 character, "b". The "\n"
	// put back between them is needed because light_terms ends in #endif with no newline of its
	// own; without it the stage's next statement would run on in the directive's line and be lost
	// as code.
	return src.substr(0, at + 1) + String(light_terms) + "\n" + src.substr(at + marker.length(), src.length() - at - marker.length());
}

// Each stage is made of material_head followed by its own text. The head has to come first: the
// stage text tests the defines it derives, and GLSL wants the #extension line ahead of
// declarations. Only LIGHT_TERMS is filled in here, as it does not depend on the material.
// VERTEX_SHADER_GLOBALS, VERTEX_SHADER_CODE, their fragment counterparts and LIGHT_SHADER_CODE are
// still bare words in what setup() receives, and have to be replaced with a material's code, or
// with nothing, before a program can compile.
void MaterialShaderGLES2::init() {
	// The sources are assembled once; setup copies what it keeps.
	const CharString vertex = (String(material_head) + paste_light_terms(material_vertex)).ascii();
	// Uses the same head and light terms as the vertex source, so that a given set of defines
	// derives the same names in both stages. If only the fragment stage had FACE_COLOR, it would
	// read a varying that the vertex stage does not write, and the program would not link. ascii()
	// suits the text as long as the raw strings, their comments included, stay plain ASCII. Both
	// results are kept in named locals because get_data() points into their buffers, which
	// therefore live until setup() has returned.
	const CharString fragment = (String(material_head) + paste_light_terms(material_fragment)).ascii();
	// The tables go in as bare pointers, so the counts beside them must be right. The asserts
	// above tie CONDITIONAL_MAX and UNIFORM_MAX to their arrays, but the 13 for
	// material_attributes is counted by hand: thirteen pairs for slots 0 to 11, as slot 6 is named
	// twice. A pair added to that table needs this number raised as well. Left at 13, the last
	// pair would not be passed on, and GL's linker would choose a slot for that attribute itself;
	// a number too high would read past the array's end.
	setup(material_conditionals, CONDITIONAL_MAX, material_uniforms, UNIFORM_MAX, material_attributes, 13, nullptr, 0, vertex.get_data(), fragment.get_data(), 1, 1);
}
