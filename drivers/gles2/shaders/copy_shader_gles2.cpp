/*
 * Provides the GLSL and name tables for passes that read a source texture and write a processed
 * copy: blurs, antialiasing, tone mapping, glow, luminance reduction and plain copies. The
 * fragment stage keeps a running colour, and each enabled conditional adds a step to it in a fixed
 * order, from sampling through filtering, exposure and glow to sRGB, luminance and alpha. The
 * order is part of the result, for example glow is added after tone mapping and before sRGB
 * encoding. init registers everything with the base class, which builds a program per combination
 * of conditionals.
 */
#include "drivers/gles2/shaders/copy_shader_gles2.h"

// Positions pass through untouched, so callers supply clip coordinates and no matrix is needed.
// With USE_CUBEMAP the first texture coordinate is a direction instead of a 2D position; the
// fragment stage normalizes it after interpolation. The second coordinate addresses the glow
// texture separately, so glow can cover a different region than the source.
static const char *copy_vertex = R"(#ifdef USE_GLES_OVER_GL
#define mediump
#define highp
#else
precision mediump float;
precision mediump int;
#endif

attribute highp vec4 vertex_attrib;
#ifdef USE_CUBEMAP
attribute vec3 cube_in;
varying vec3 cube_interp;
#else
attribute vec2 uv_in;
varying vec2 uv_interp;
#endif
attribute vec2 uv2_in;
varying vec2 uv2_interp;

void main() {
#ifdef USE_CUBEMAP
	cube_interp = cube_in;
#else
	uv_interp = uv_in;
#endif
	uv2_interp = uv2_in;
	gl_Position = vertex_attrib;
}
)";

// With USE_8BIT_HDR, stored values are a quarter of the real ones: tone mapping multiplies colour
// and luminance by 4, and the reduction divides its luminance limits by 4. pack_rgba keeps only
// fractions, so its input must stay below 1. USE_HDR_STORE moves the previous luminance towards
// the new 3x3 mean: from 0.2 towards 0.6 with time delta times speed 0.25 gives 0.3, then clamped.
// The plain blurs divide by 7 because colour already holds the centre tap. A shadow blur without
// USE_RGBA_DEPTH writes depth and returns, skipping every later step.
static const char *copy_fragment = R"(#ifdef USE_GLES_OVER_GL
#define mediump
#define highp
#else
precision mediump float;
precision mediump int;
#endif

#ifdef USE_CUBEMAP
varying vec3 cube_interp;
uniform samplerCube source_cube;
#else
varying vec2 uv_interp;
uniform sampler2D source;
#endif
varying vec2 uv2_interp;

#ifdef USE_GLOW
uniform sampler2D glow_source;
#endif
#if defined(USE_HDR) && defined(USE_GLOW_COPY)
uniform highp float hdr_glow_treshold;
uniform highp float hdr_glow_scale;
#endif
#ifdef USE_HDR
uniform sampler2D hdr_source;
uniform highp float tonemap_exposure;
uniform highp float tonemap_white;
#endif
#ifdef USE_BCS
uniform vec3 bcs;
#endif
#ifdef USE_GLOW_COPY
uniform float bloom;
uniform float bloom_treshold;
#endif
#if defined(BLUR_V_PASS) || defined(BLUR_H_PASS) || defined(SHADOW_BLUR_V_PASS) || defined(SHADOW_BLUR_H_PASS) || defined(USE_HDR_REDUCE)
#define ANY_BLUR_OR_REDUCE
uniform vec2 pixel_size;
uniform float pixel_scale;
uniform float blur_magnitude;
#ifdef USE_HDR_STORE
uniform highp float hdr_time_delta;
uniform highp float hdr_exp_adj_speed;
uniform highp float min_luminance;
uniform highp float max_luminance;
uniform sampler2D source_vd_lum;
#endif
#elif defined(USE_FXAA)
uniform vec2 pixel_size;
#endif
#ifdef USE_ENERGY
uniform highp float energy;
#endif
#ifdef USE_CUSTOM_ALPHA
uniform float custom_alpha;
#endif

highp float unpack_rgba(highp vec4 c) {
	return dot(c, vec4(1.0 / (256.0 * 256.0 * 256.0), 1.0 / (256.0 * 256.0), 1.0 / 256.0, 1.0));
}
highp vec4 pack_rgba(highp float v) {
	highp vec4 c = fract(v * vec4(256.0 * 256.0 * 256.0, 256.0 * 256.0, 256.0, 1.0));
	return c - c.xxyz * vec4(0.0, 1.0 / 256.0, 1.0 / 256.0, 1.0 / 256.0);
}
float luma(vec3 c) {
	return dot(c, vec3(0.299, 0.587, 0.114));
}

void main() {
#ifdef USE_CUBEMAP
	highp vec4 color = textureCube(source_cube, normalize(cube_interp));
#else
	highp vec4 color = texture2D(source, uv_interp);
#endif

#if defined(USE_FXAA) && !defined(USE_CUBEMAP)
	{
		float lNW = luma(texture2D(source, uv_interp + vec2(-1.0, -1.0) * pixel_size).rgb);
		float lNE = luma(texture2D(source, uv_interp + vec2(1.0, -1.0) * pixel_size).rgb);
		float lSW = luma(texture2D(source, uv_interp + vec2(-1.0, 1.0) * pixel_size).rgb);
		float lSE = luma(texture2D(source, uv_interp + vec2(1.0, 1.0) * pixel_size).rgb);
		float lM = luma(color.rgb);
		float lmin = min(lM, min(min(lNW, lNE), min(lSW, lSE)));
		float lmax = max(lM, max(max(lNW, lNE), max(lSW, lSE)));
		vec2 dir = vec2(-((lNW + lNE) - (lSW + lSE)), (lNW + lSW) - (lNE + lSE));
		float reduce = max((lNW + lNE + lSW + lSE) * (0.25 * (1.0 / 8.0)), 1.0 / 128.0);
		float rcp_min = 1.0 / (min(abs(dir.x), abs(dir.y)) + reduce);
		dir = clamp(dir * rcp_min, vec2(-8.0), vec2(8.0)) * pixel_size;
		vec3 rgbA = 0.5 * (texture2D(source, uv_interp + dir * (1.0 / 3.0 - 0.5)).rgb + texture2D(source, uv_interp + dir * (2.0 / 3.0 - 0.5)).rgb);
		vec3 rgbB = rgbA * 0.5 + 0.25 * (texture2D(source, uv_interp + dir * -0.5).rgb + texture2D(source, uv_interp + dir * 0.5).rgb);
		float lB = luma(rgbB);
		color.rgb = (lB < lmin || lB > lmax) ? rgbA : rgbB;
	}
#endif

#ifdef USE_BCS
	color.rgb = mix(vec3(0.0), color.rgb, bcs.x);
	color.rgb = mix(vec3(0.5), color.rgb, bcs.y);
	color.rgb = mix(vec3((color.r + color.g + color.b) * 0.33333), color.rgb, bcs.z);
#endif

#if !defined(USE_CUBEMAP)
#ifdef BLUR_V_PASS
	color += texture2D(source, uv_interp + vec2(0.0, -3.0) * pixel_size * pixel_scale);
	color += texture2D(source, uv_interp + vec2(0.0, -2.0) * pixel_size * pixel_scale);
	color += texture2D(source, uv_interp + vec2(0.0, -1.0) * pixel_size * pixel_scale);
	color += texture2D(source, uv_interp + vec2(0.0, 1.0) * pixel_size * pixel_scale);
	color += texture2D(source, uv_interp + vec2(0.0, 2.0) * pixel_size * pixel_scale);
	color += texture2D(source, uv_interp + vec2(0.0, 3.0) * pixel_size * pixel_scale);
	color *= (1.0 / 7.0) * blur_magnitude;
#endif
#ifdef BLUR_H_PASS
	color += texture2D(source, uv_interp + vec2(-3.0, 0.0) * pixel_size * pixel_scale);
	color += texture2D(source, uv_interp + vec2(-2.0, 0.0) * pixel_size * pixel_scale);
	color += texture2D(source, uv_interp + vec2(-1.0, 0.0) * pixel_size * pixel_scale);
	color += texture2D(source, uv_interp + vec2(1.0, 0.0) * pixel_size * pixel_scale);
	color += texture2D(source, uv_interp + vec2(2.0, 0.0) * pixel_size * pixel_scale);
	color += texture2D(source, uv_interp + vec2(3.0, 0.0) * pixel_size * pixel_scale);
	color *= (1.0 / 7.0) * blur_magnitude;
#endif
#if defined(SHADOW_BLUR_V_PASS) || defined(SHADOW_BLUR_H_PASS)
	{
#ifdef SHADOW_BLUR_V_PASS
		vec2 step_dir = vec2(0.0, 1.0) * pixel_size * pixel_scale;
#else
		vec2 step_dir = vec2(1.0, 0.0) * pixel_size * pixel_scale;
#endif
		float w[4];
		w[0] = 0.383;
		w[1] = 0.242;
		w[2] = 0.061;
		w[3] = 0.006;
		highp float depth = 0.0;
		for (int k = -3; k <= 3; k++) {
			highp vec4 tap = texture2D(source, uv_interp + step_dir * float(k));
#ifdef USE_RGBA_DEPTH
			depth += unpack_rgba(tap) * w[k < 0 ? -k : k];
#else
			depth += tap.r * w[k < 0 ? -k : k];
#endif
		}
#ifdef USE_RGBA_DEPTH
		color = pack_rgba(depth);
#else
		gl_FragDepth = depth;
		return;
#endif
	}
#endif
#endif

#ifdef USE_HDR
	{
#ifdef USE_8BIT_HDR
		highp float lum = unpack_rgba(texture2D(hdr_source, vec2(0.0))) * 4.0;
		color.rgb *= 4.0;
		float white_factor = 1.0;
#else
		highp vec4 hdr_texel = texture2D(hdr_source, vec2(0.0));
		highp float lum = hdr_texel.r;
#ifdef USE_AUTOWHITE
		float white_factor = hdr_texel.g;
#else
		float white_factor = 1.0;
#endif
#endif
#if defined(USE_REINHARDT_TONEMAPPER)
		float lp = tonemap_exposure / lum * dot(color.rgb, vec3(0.3, 0.58, 0.12));
		float white = tonemap_white;
#ifdef USE_AUTOWHITE
		white *= (white_factor + 1.0 * white_factor) * (white_factor + 1.0 * white_factor);
#endif
		lp = lp * (1.0 + lp / white) / (1.0 + lp);
		color.rgb *= lp;
#elif defined(USE_LOG_TONEMAPPER)
		color.rgb = tonemap_exposure * log(color.rgb + 1.0) / log(lum + 1.0);
#else
		color.rgb *= tonemap_exposure / lum;
#endif
	}
#endif

#ifdef USE_GLOW_COPY
	{
		highp vec3 g = color.rgb * color.a + step(bloom_treshold, dot(vec3(0.3333, 0.3333, 0.3333), color.rgb)) * bloom * color.rgb;
#ifdef USE_HDR
		g += color.rgb * max(max(max(color.r, color.g), color.b) - hdr_glow_treshold, 0.0) * hdr_glow_scale;
#endif
		color.rgb = g;
		color.a = 0.0;
	}
#endif

#ifdef USE_GLOW
	{
		vec4 glow = texture2D(glow_source, uv2_interp);
#if defined(USE_GLOW_SCREEN)
		color.rgb = clamp(color.rgb + glow.rgb - color.rgb * glow.rgb, 0.0, 1.0);
#elif defined(USE_GLOW_SOFTLIGHT)
		vec3 gl = glow.rgb * 0.5 + 0.5;
		vec3 c = color.rgb;
		for (int i = 0; i < 3; i++) {
			float gi = gl[i];
			float ci = c[i];
			if (gi <= 0.5)
				c[i] = ci - (1.0 - 2.0 * gi) * ci * (1.0 - ci);
			else if (ci <= 0.25)
				c[i] = ci + (2.0 * gi - 1.0) * (4.0 * ci * (4.0 * ci + 1.0) * (ci - 1.0) + 7.0 * ci);
			else
				c[i] = ci + (2.0 * gi - 1.0) * (sqrt(ci) - ci);
		}
		color.rgb = c;
#else
		color.rgb += glow.rgb;
#endif
	}
#endif

#ifdef USE_SRGB
	for (int i = 0; i < 3; i++) {
		float c = color[i];
		color[i] = c < 0.0031308 ? 12.92 * c : 1.055 * pow(c, 1.0 / 2.4) - 0.055;
	}
#endif

#ifdef USE_HDR_COPY
	{
		highp float lum = dot(color.rgb, vec3(0.3, 0.58, 0.12));
#ifdef USE_8BIT_HDR
		color = pack_rgba(lum);
#else
		color.rgb = vec3(lum);
#endif
	}
#endif

#if defined(USE_HDR_REDUCE) && !defined(USE_CUBEMAP)
	{
		highp float mean = 0.0;
		highp float maxg = 0.0;
		for (int y = -1; y <= 1; y++) {
			for (int x = -1; x <= 1; x++) {
				highp vec4 tap = texture2D(source, uv_interp + vec2(float(x), float(y)) * pixel_size);
#ifdef USE_8BIT_HDR
				mean += unpack_rgba(tap);
#else
				mean += tap.r;
				maxg = max(maxg, tap.g);
#endif
			}
		}
		mean /= 9.0;
#ifdef USE_HDR_STORE
#ifdef USE_8BIT_HDR
		highp float prev = unpack_rgba(texture2D(source_vd_lum, vec2(0.0)));
		highp float lo = min_luminance / 4.0;
		highp float hi = max_luminance / 4.0;
#else
		highp float prev = texture2D(source_vd_lum, vec2(0.0)).r;
		highp float lo = min_luminance;
		highp float hi = max_luminance;
#endif
		mean = clamp(prev + (mean - prev) * hdr_time_delta * hdr_exp_adj_speed, lo, hi);
#endif
#ifdef USE_8BIT_HDR
		color = pack_rgba(mean);
#elif defined(USE_AUTOWHITE)
		color.r = mean;
		color.g = maxg;
#else
		color.rgb = vec3(mean);
#endif
	}
#endif

#ifdef USE_ENERGY
	color.rgb *= energy;
#endif
#ifdef USE_NO_ALPHA
	color.a = 1.0;
#endif
#ifdef USE_CUSTOM_ALPHA
	color.a = custom_alpha;
#endif
	gl_FragColor = color;
}
)";

// Order must follow the Conditionals enum, as bit i enables entry i: USE_GLOW (3) with USE_HDR (4)
// is mask 24. Some entries only refine another. The tone mappers need USE_HDR, and Reinhardt wins
// over log; USE_GLOW_SCREEN and USE_GLOW_SOFTLIGHT need USE_GLOW, which otherwise adds;
// USE_HDR_STORE acts only inside USE_HDR_REDUCE. Screen glow of 0.5 over 0.5 gives 0.75 where
// adding gives 1. USE_CUBEMAP disables FXAA, the blurs and the reduction. USE_CUSTOM_ALPHA
// overrides USE_NO_ALPHA because it is assigned later.
static const char *copy_conditionals[] = {
	"#define USE_GLES_OVER_GL\n",
	"#define USE_CUBEMAP\n",
	"#define HIGHP_SOURCE\n",
	"#define USE_GLOW\n",
	"#define USE_HDR\n",
	"#define USE_BCS\n",
	"#define USE_GLOW_COPY\n",
	"#define USE_HDR_STORE\n",
	"#define USE_FXAA\n",
	"#define USE_ENERGY\n",
	"#define USE_CUSTOM_ALPHA\n",
	"#define USE_HIGHP_SOURCE\n",
	"#define BLUR_V_PASS\n",
	"#define BLUR_H_PASS\n",
	"#define SHADOW_BLUR_V_PASS\n",
	"#define USE_RGBA_DEPTH\n",
	"#define SHADOW_BLUR_H_PASS\n",
	"#define USE_8BIT_HDR\n",
	"#define USE_AUTOWHITE\n",
	"#define USE_REINHARDT_TONEMAPPER\n",
	"#define USE_LOG_TONEMAPPER\n",
	"#define USE_GLOW_SCREEN\n",
	"#define USE_GLOW_SOFTLIGHT\n",
	"#define USE_SRGB\n",
	"#define USE_HDR_COPY\n",
	"#define USE_HDR_REDUCE\n",
	"#define USE_RGBE\n",
	"#define USE_NO_ALPHA\n",
};
// Guards the length, not the order. A conditional inserted in the middle of the enum needs its
// define at the same position here, or later bits enable the wrong steps.
static_assert(sizeof(copy_conditionals) / sizeof(copy_conditionals[0]) == CopyShaderGLES2::CONDITIONAL_MAX, "one define per conditional");

// Indexed by the Uniforms enum. Spelling must equal the GLSL declaration, "treshold" included, or
// the location is not found. Many exist only in certain variants: the hdr_glow pair needs USE_HDR
// and USE_GLOW_COPY together, and pixel_size needs a blur, the reduction or FXAA. Samplers start
// at unit 0 in GL, so passes with several textures must assign units. A cube source and a 2D
// glow_source left on the same unit make the draw fail, since GL forbids two sampler types on one
// unit.
static const char *copy_uniforms[] = {
	"source_cube",
	"source",
	"glow_source",
	"hdr_glow_treshold",
	"hdr_glow_scale",
	"hdr_source",
	"tonemap_exposure",
	"tonemap_white",
	"bcs",
	"bloom",
	"bloom_treshold",
	"pixel_size",
	"pixel_scale",
	"blur_magnitude",
	"hdr_time_delta",
	"hdr_exp_adj_speed",
	"min_luminance",
	"max_luminance",
	"source_vd_lum",
	"energy",
	"custom_alpha",
};
// A matching count does not prove matching positions; check both lists when adding a uniform.
static_assert(sizeof(copy_uniforms) / sizeof(copy_uniforms[0]) == CopyShaderGLES2::UNIFORM_MAX, "one name per uniform");

// "cube_in" and "uv_in" share location 4: a variant declares only one.
static const ShaderGLES2::AttributePair copy_attributes[] = {
	{ "vertex_attrib", 0 },
	{ "cube_in", 4 },
	{ "uv_in", 4 },
	{ "uv2_in", 5 },
};

// Call it before the first bind. It only registers sources and tables, so errors in the GLSL show
// up when a variant using that code is first bound, not here.
void CopyShaderGLES2::init() {
	// The 4 counts the rows of copy_attributes, including both names sharing location 4, and has
	// to be kept in step by hand. A program reading position, first and second coordinates has
	// attribute mask 1 + 16 + 32 = 49. No texture-unit table is given, which leaves the sampler
	// units to the callers.
	setup(copy_conditionals, CONDITIONAL_MAX, copy_uniforms, UNIFORM_MAX, copy_attributes, 4, nullptr, 0, copy_vertex, copy_fragment, 1, 1);
}
