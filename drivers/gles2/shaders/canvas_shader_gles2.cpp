/*
 * Holds the GLSL text and name tables for drawing 2D canvas geometry, and hands them to the base
 * class in init. The vertex stage places a vertex, optionally rounds it to whole pixels, and
 * derives the light coordinates from that final position, so lighting follows the snapped vertex.
 * The fragment stage samples the texture, runs custom code, modulates, then applies one light and
 * its shadow. Preprocessor switches choose the steps a variant contains. The tables are matched by
 * position to the enums in the header, so source, table and enum must change together.
 */
#include "drivers/gles2/shaders/canvas_shader_gles2.h"

// Custom canvas code reaches these sources through the shading-language
// translator, whose names are this program's locals: "outvec" (the vertex
// being placed, its xy is VERTEX), "src_vtx", "color", "normal",
// "normal_map", "normal_depth", "screen_uv", "light_vec", "light_height",
// "light" (the light colour), "light_uv", "light_out", "shadow_color".

static const char *canvas_vertex = R"(#ifdef USE_GLES_OVER_GL
#define mediump
#define highp
#else
precision mediump float;
precision mediump int;
#endif
// The shading language's round(), which GLSL ES 1.0 lacks.
#define roundfix(m_val) floor((m_val) + 0.5)

uniform highp mat4 projection_matrix;
uniform highp mat4 modelview_matrix;
uniform highp mat4 extra_matrix;
attribute highp vec3 vertex;
attribute vec4 color_attrib;
attribute highp vec2 uv_attrib;

varying vec2 uv_interp;
varying vec4 color_interp;

#if defined(ENABLE_VAR1_INTERP)
varying vec4 var1_interp;
#endif
#if defined(ENABLE_VAR2_INTERP)
varying vec4 var2_interp;
#endif
#if defined(USE_TIME)
uniform float time;
#endif

#ifdef USE_LIGHTING
uniform highp mat4 light_matrix;
uniform highp mat4 light_local_matrix;
uniform vec2 light_pos;
varying vec4 light_uv_interp;
#if defined(NORMAL_USED)
varying vec4 local_rot;
uniform vec2 normal_flip;
#endif
#ifdef USE_SHADOWS
varying highp vec2 pos;
#endif
#endif

VERTEX_SHADER_GLOBALS

void main() {
	color_interp = color_attrib;
	uv_interp = uv_attrib;
	highp vec4 outvec = vec4(vertex, 1.0);
	{
		vec2 src_vtx = outvec.xy;
VERTEX_SHADER_CODE
	}
#if !defined(USE_WORLD_VEC) && !defined(VERTEX_IN_CANVAS)
	outvec = modelview_matrix * (extra_matrix * outvec);
#endif
#ifdef USE_PIXEL_SNAP
	outvec.xy = floor(outvec.xy + 0.5);
#endif
#if defined(VERTEX_IN_CANVAS) && !defined(USE_PIXEL_SNAP) && !defined(USE_LIGHTING)
	// The canvas projection scales x and y and moves them, nothing else: of
	// its product with (x, y, 0, 1) only these terms are not zeros, which
	// adding leaves as they are (the same clip coordinates, bit for bit).
	gl_Position = vec4(outvec.x * projection_matrix[0].x + projection_matrix[3].x, outvec.y * projection_matrix[1].y + projection_matrix[3].y, 0.0, 1.0);
#else
	gl_Position = projection_matrix * outvec;
#endif
#ifdef USE_LIGHTING
	light_uv_interp.xy = (light_matrix * outvec).xy;
	light_uv_interp.zw = (light_local_matrix * outvec).xy;
#ifdef USE_SHADOWS
	pos = outvec.xy;
#endif
#if defined(NORMAL_USED)
	local_rot.xy = normalize((modelview_matrix * (extra_matrix * vec4(1.0, 0.0, 0.0, 0.0))).xy) * normal_flip.x;
	local_rot.zw = normalize((modelview_matrix * (extra_matrix * vec4(0.0, 1.0, 0.0, 0.0))).xy) * normal_flip.y;
#endif
#endif
}
)";

// The shadow map has four rows, one per 90 degree sector around the light. Each sector is turned
// so the light looks along +y, which lets one shadow_matrix serve all four: light_vec (10, 0) has
// angle -90 degrees, becomes point (0, 10) and reads row 0.875, while (0, 10) stays as it is and
// reads row 0.125. shadow_att 1 keeps the lit colour and 0 gives the shadow colour. Outside the
// light texture's 0 to 1 square (1 itself counts as outside) alpha becomes 0 and the shadow lookup
// is skipped. Insertion markers must stay at the start of their line.
static const char *canvas_fragment = R"(#ifdef USE_GLES_OVER_GL
#define mediump
#define highp
#else
precision mediump float;
precision mediump int;
#endif
// The shading language's round(), which GLSL ES 1.0 lacks.
#define roundfix(m_val) floor((m_val) + 0.5)

uniform sampler2D texture;
varying vec2 uv_interp;
varying vec4 color_interp;

#if defined(ENABLE_SCREEN_UV)
uniform vec2 screen_uv_mult;
#endif
#if defined(ENABLE_TEXSCREEN)
uniform vec2 texscreen_screen_mult;
uniform vec4 texscreen_screen_clamp;
uniform sampler2D texscreen_tex;
#endif
#if defined(ENABLE_VAR1_INTERP)
varying vec4 var1_interp;
#endif
#if defined(ENABLE_VAR2_INTERP)
varying vec4 var2_interp;
#endif
#if defined(USE_TIME)
uniform float time;
#endif
#ifdef USE_MODULATE
uniform vec4 modulate;
#endif
#if defined(USE_TEXPIXEL_SIZE)
uniform vec2 texpixel_size;
#endif

#ifdef USE_LIGHTING
uniform sampler2D light_texture;
uniform vec4 light_color;
uniform vec4 light_shadow_color;
uniform float light_height;
varying vec4 light_uv_interp;
#if defined(NORMAL_USED)
varying vec4 local_rot;
#endif
#ifdef USE_SHADOWS
uniform highp sampler2D shadow_texture;
uniform float shadow_attenuation;
uniform highp mat4 shadow_matrix;
varying highp vec2 pos;
uniform float shadowpixel_size;
#ifdef SHADOW_ESM
uniform float shadow_esm_multiplier;
#endif
// The stored depth of the shadow map at (x, row).
highp float shadow_stored(highp float x, highp float row) {
#ifdef USE_DEPTH_SHADOWS
	return texture2D(shadow_texture, vec2(x, row)).z;
#else
	return dot(texture2D(shadow_texture, vec2(x, row)), vec4(1.0 / (256.0 * 256.0 * 256.0), 1.0 / (256.0 * 256.0), 1.0 / 256.0, 1.0));
#endif
}
float shadow_tap(highp float x, highp float row, highp float z) {
	return shadow_stored(x, row) < z ? 0.0 : 1.0;
}
#endif
#endif

FRAGMENT_SHADER_GLOBALS

void main() {
	vec4 color = color_interp;
#if defined(NORMAL_USED)
	vec3 normal = vec3(0.0, 0.0, 1.0);
#endif
#ifdef USE_DISTANCE_FIELD
	color.a = smoothstep(0.5 - 1.0 / 32.0, 0.5 + 1.0 / 32.0, texture2D(texture, uv_interp).a);
#else
	color *= texture2D(texture, uv_interp);
#endif
#if defined(ENABLE_SCREEN_UV)
	vec2 screen_uv = gl_FragCoord.xy * screen_uv_mult;
#endif
	{
#if defined(USE_NORMALMAP)
		vec3 normal_map = vec3(0.0, 0.0, 1.0);
		float normal_depth = 1.0;
#endif
FRAGMENT_SHADER_CODE
#if defined(USE_NORMALMAP)
		normal = mix(vec3(0.0, 0.0, 1.0), normal_map * vec3(2.0, -2.0, 1.0) - vec3(1.0, -1.0, 0.0), normal_depth);
#endif
	}
#ifdef DEBUG_ENCODED_32
	highp float enc32 = dot(color, vec4(1.0 / (256.0 * 256.0 * 256.0), 1.0 / (256.0 * 256.0), 1.0 / 256.0, 1.0));
	color = vec4(vec3(enc32), 1.0);
#endif
#ifdef USE_MODULATE
	color *= modulate;
#endif
#ifdef USE_LIGHTING
	vec2 light_vec = light_uv_interp.zw;
	vec2 light_uv = light_uv_interp.xy;
#if defined(NORMAL_USED)
	normal.xy = mat2(local_rot.xy, local_rot.zw) * normal.xy;
#endif
	vec4 light = texture2D(light_texture, light_uv_interp.xy) * light_color;
#if defined(USE_LIGHT_SHADOW_COLOR)
	vec4 shadow_color = vec4(0.0, 0.0, 0.0, 0.0);
#endif
#if defined(USE_LIGHT_SHADER_CODE)
	{
		vec4 light_out = light * color;
LIGHT_SHADER_CODE
		color = light_out;
	}
#else
#if defined(NORMAL_USED)
	light *= max(dot(-normalize(vec3(light_vec, -light_height)), normal), 0.0);
#endif
	color *= light;
#endif
	if (light_uv_interp.x < 0.0 || light_uv_interp.x >= 1.0 || light_uv_interp.y < 0.0 || light_uv_interp.y >= 1.0) {
		color.a = 0.0;
	}
#ifdef USE_SHADOWS
	else {
		const float PI = 3.14159265358979323846264;
		float angle_to_light = -atan(light_vec.x, light_vec.y);
		vec2 point;
		float sh;
		if (abs(angle_to_light) < 45.0 * PI / 180.0) {
			point = light_vec;
			sh = 1.0 / 8.0;
		} else if (abs(angle_to_light) > 135.0 * PI / 180.0) {
			point = -light_vec;
			sh = 0.5 + 1.0 / 8.0;
		} else if (angle_to_light > 0.0) {
			point = vec2(light_vec.y, -light_vec.x);
			sh = 0.25 + 1.0 / 8.0;
		} else {
			point = vec2(-light_vec.y, light_vec.x);
			sh = 0.75 + 1.0 / 8.0;
		}
		highp vec4 s = shadow_matrix * vec4(point, 0.0, 1.0);
		s.xyz /= s.w;
		highp float su = s.x * 0.5 + 0.5;
		highp float sz = s.z * 0.5 + 0.5;
		float shadow_att;
#if defined(SHADOW_PCF5)
		shadow_att = (shadow_tap(su, sh, sz) + shadow_tap(su + shadowpixel_size, sh, sz) + shadow_tap(su + shadowpixel_size * 2.0, sh, sz) + shadow_tap(su - shadowpixel_size, sh, sz) + shadow_tap(su - shadowpixel_size * 2.0, sh, sz)) / 5.0;
#elif defined(SHADOW_PCF13)
		shadow_att = 0.0;
		for (int k = -6; k <= 6; k++) {
			shadow_att += shadow_tap(su + shadowpixel_size * float(k), sh, sz);
		}
		shadow_att /= 13.0;
#elif defined(SHADOW_ESM)
		highp float t = su / shadowpixel_size;
		highp float f = fract(t);
		t = floor(t);
		highp float a = shadow_stored((t - 0.5) * shadowpixel_size, sh);
		highp float b = shadow_stored((t + 0.5) * shadowpixel_size, sh);
		shadow_att = clamp(exp(shadow_esm_multiplier * (mix(a, b, f) - sz)), 0.0, 1.0);
#else
		shadow_att = shadow_tap(su + shadowpixel_size, sh, sz);
#endif
#if defined(USE_LIGHT_SHADOW_COLOR)
		color = mix(shadow_color, color, shadow_att);
#else
		color = mix(light_shadow_color, color, shadow_att);
#endif
	}
#endif
#endif
	gl_FragColor = color;
}
)";

// Entry i is switched by bit i of the variant mask, so the order must follow the Conditionals
// enum: USE_LIGHTING (1) with USE_SHADOWS (2) is mask 6. USE_SHADOWS takes effect only together
// with USE_LIGHTING, because both stages nest its blocks there. Of the shadow filters, SHADOW_PCF5
// wins over SHADOW_PCF13, which wins over SHADOW_ESM; with none set a single tap is taken. The
// newline closing each entry matters, since a preprocessor directive ends with its line.
static const char *canvas_conditionals[] = {
	"#define USE_GLES_OVER_GL\n",
	"#define USE_LIGHTING\n",
	"#define USE_SHADOWS\n",
	"#define USE_PIXEL_SNAP\n",
	"#define MOMO\n",
	"#define USE_MODULATE\n",
	"#define SHADOW_ESM\n",
	"#define USE_DISTANCE_FIELD\n",
	"#define DEBUG_ENCODED_32\n",
	"#define USE_NORMAL\n",
	"#define USE_DEPTH_SHADOWS\n",
	"#define SHADOW_PCF5\n",
	"#define SHADOW_PCF13\n",
	"#define VERTEX_IN_CANVAS\n",
};
// Checks the count only: two swapped entries still compile and would switch the wrong code. A
// table shorter than CONDITIONAL_MAX would make init announce more entries than exist.
static_assert(sizeof(canvas_conditionals) / sizeof(canvas_conditionals[0]) == CanvasShaderGLES2::CONDITIONAL_MAX, "one define per conditional");

// Indexed by the Uniforms enum, and spelled exactly as in the GLSL. A variant may lack a name:
// shadow_matrix is declared only with both USE_LIGHTING and USE_SHADOWS, and uploading to a
// missing uniform does nothing. Samplers are listed here too. GL starts them at texture unit 0, so
// a lit draw has to give light_texture and shadow_texture units of their own through set_uniform.
static const char *canvas_uniforms[] = {
	"projection_matrix",
	"modelview_matrix",
	"extra_matrix",
	"time",
	"light_matrix",
	"light_local_matrix",
	"light_pos",
	"normal_flip",
	"snap_pixels",
	"texture",
	"screen_uv_mult",
	"texscreen_screen_mult",
	"texscreen_screen_clamp",
	"texscreen_tex",
	"modulate",
	"light_texture",
	"light_color",
	"light_shadow_color",
	"light_height",
	"shadow_texture",
	"shadow_attenuation",
	"shadow_matrix",
	"shadowpixel_size",
	"shadow_esm_multiplier",
	"texpixel_size",
};
// As with the conditionals, this catches a missing or extra name but not a wrong order.
static_assert(sizeof(canvas_uniforms) / sizeof(canvas_uniforms[0]) == CanvasShaderGLES2::UNIFORM_MAX, "one name per uniform");

// These locations are what vertex arrays must be fed to; they are not consecutive. A program
// reading all three has attribute mask 1 + 8 + 16 = 25. GL fills absent components with (0, 0, 0,
// 1), so two-component positions get z 0.
static const ShaderGLES2::AttributePair canvas_attributes[] = {
	{ "vertex", 0 },
	{ "color_attrib", 3 },
	{ "uv_attrib", 4 },
};

// Must run before the first bind, as the base class has no sources or tables until then. It
// compiles nothing itself; variants are built when bound.
void CanvasShaderGLES2::init() {
	// The 3 is the number of canvas_attributes rows and no assertion guards it, so a new attribute
	// means changing it here as well. The null table with count 0 means no texture units are
	// assigned by name. The tables are held through raw pointers, which is why they have static
	// storage.
	setup(canvas_conditionals, CONDITIONAL_MAX, canvas_uniforms, UNIFORM_MAX, canvas_attributes, 3, nullptr, 0, canvas_vertex, canvas_fragment, 1, 1);
}
