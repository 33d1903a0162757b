/*
 * Supplies the GLSL and name tables that init registers for drawing occluder depth, with vertices
 * taken through the world, light and projection matrices in that order.
 */
#include "drivers/gles2/shaders/canvas_shadow_shader_gles2.h"

static const char *canvas_shadow_vertex = R"(#ifdef USE_GLES_OVER_GL
#define mediump
#define highp
#else
precision mediump float;
precision mediump int;
#endif

uniform highp mat4 projection_matrix;
uniform highp mat4 light_matrix;
uniform highp mat4 world_matrix;
attribute highp vec3 vertex;

#ifndef USE_DEPTH_SHADOWS
varying vec4 position_interp;
#endif

void main() {
	gl_Position = projection_matrix * (light_matrix * (world_matrix * vec4(vertex, 1.0)));
#ifndef USE_DEPTH_SHADOWS
	position_interp = gl_Position;
#endif
}
)";

static const char *canvas_shadow_fragment = R"(#ifdef USE_GLES_OVER_GL
#define mediump
#define highp
#else
precision mediump float;
precision mediump int;
#endif

#ifndef USE_DEPTH_SHADOWS
varying vec4 position_interp;
#endif

void main() {
#ifndef USE_DEPTH_SHADOWS
	highp float depth = ((position_interp.z / position_interp.w) + 1.0) * 0.5;
	highp vec4 comp = fract(depth * vec4(256.0 * 256.0 * 256.0, 256.0 * 256.0, 256.0, 1.0));
	comp -= comp.xxyz * vec4(0.0, 1.0 / 256.0, 1.0 / 256.0, 1.0 / 256.0);
	gl_FragColor = comp;
#endif
}
)";

static const char *canvas_shadow_conditionals[] = {
	"#define USE_GLES_OVER_GL\n",
	"#define USE_DEPTH_SHADOWS\n",
};

static const char *canvas_shadow_uniforms[] = {
	"projection_matrix",
	"light_matrix",
	"world_matrix",
};

static const ShaderGLES2::AttributePair canvas_shadow_attributes[] = {
	{ "vertex", 0 },
};

void CanvasShadowShaderGLES2::init() {
	setup(canvas_shadow_conditionals, CONDITIONAL_MAX, canvas_shadow_uniforms, UNIFORM_MAX, canvas_shadow_attributes, 1, nullptr, 0, canvas_shadow_vertex, canvas_shadow_fragment, 1, 1);
}
