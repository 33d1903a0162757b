// One shadowed spot light at 1024 x 1024: shadow_allocate_near,
// begin_shadow_map, end_shadow_map (clear of the map and, with the ESM
// filter, the blur passes) and shadow_clear_near, finished with glFinish,
// beside a hand-written GL 2.1 loop doing the same GL work: a depth clear of
// a 1024 depth-texture framebuffer and per blur pass two full-map quads of a
// 7-tap depth blur into an intermediate depth map and back. Argument: the
// number of ESM blur passes (0 = the PCF filters, which only clear).
// The casters of the pass come with the forward pass; until then the figure
// is the fixed cost of one shadowed light. Mesa's llvmpipe on a private Xvfb,
// one thread.

// The engine's headers come first: X11's headers define names (such as
// CursorShape) that the engine uses as identifiers.
#include "core/core_string_names.h"
#include "core/globals.h"
#include "core/object_type_db.h"
#include "core/rid.h"
#include "drivers/gles2/rasterizer_gles2.h"
#include "tests/support/x11_test_display.h"

#include <GL/glew.h>
#include <GL/glx.h>
#include <X11/Xlib.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

const int MAP = 1024;

struct ShadowSetup {
	X11TestDisplay server;
	Display *display = nullptr;
	Window window = 0;
	GLXContext context = nullptr;
	RasterizerGLES2 *rasterizer = nullptr;
	RID light, instance;
	bool ok = false;

	ShadowSetup() {
		RID_OwnerBase::init_rid();
		setenv("LP_NUM_THREADS", "1", 1);
		if (!server.start(64, 64))
			return;
		display = XOpenDisplay(nullptr);
		int attributes[] = { GLX_RGBA, GLX_DOUBLEBUFFER, GLX_RED_SIZE, 8, GLX_GREEN_SIZE, 8, GLX_BLUE_SIZE, 8, GLX_DEPTH_SIZE, 16, None };
		XVisualInfo *visual = display ? glXChooseVisual(display, DefaultScreen(display), attributes) : nullptr;
		if (!visual)
			return;
		const Window root = RootWindow(display, visual->screen);
		XSetWindowAttributes swa = {};
		swa.colormap = XCreateColormap(display, root, visual->visual, AllocNone);
		window = XCreateWindow(display, root, 0, 0, 64, 64, 0, visual->depth, InputOutput, visual->visual, CWColormap, &swa);
		context = glXCreateContext(display, visual, nullptr, True);
		XFree(visual);
		if (!context || !glXMakeCurrent(display, window, context))
			return;
		// The settings store needs the class database.
		if (!CoreStringNames::singleton) {
			ObjectTypeDB::init();
			CoreStringNames::create();
			ObjectTypeDB::register_type<Object>();
		}
		if (!Globals::get_singleton())
			memnew(Globals); // lives for the process
		Globals::get_singleton()->set("rasterizer/shadow_filter", 3);
		Globals::get_singleton()->set("rasterizer/max_shadow_buffer_size", MAP);
		rasterizer = new RasterizerGLES2(false, true, true, false);
		rasterizer->init();
		light = rasterizer->light_create(VisualServer::LIGHT_SPOT);
		rasterizer->light_set_var(light, VisualServer::LIGHT_PARAM_RADIUS, 10);
		instance = rasterizer->light_instance_create(light);
		ok = rasterizer->get_near_shadow_buffers().size() > 0 && rasterizer->get_near_shadow_buffers()[0]->size == MAP;
	}

	// The canvas benchmark of the same executable has a context of its own.
	void make_current() { glXMakeCurrent(display, window, context); }
};

ShadowSetup &setup() {
	static ShadowSetup *s = new ShadowSetup; // lives for the process
	return *s;
}

void BM_Shadow_SpotLight1024(benchmark::State &state) {
	ShadowSetup &s = setup();
	if (!s.ok) {
		state.SkipWithError("no GL");
		return;
	}
	s.make_current();
	RasterizerGLES2 *r = s.rasterizer;
	r->light_set_var(s.light, VisualServer::LIGHT_PARAM_SHADOW_BLUR_PASSES, (float)state.range(0));
	for (auto _ : state) {
		r->shadow_clear_near();
		r->shadow_allocate_near(s.instance);
		r->begin_shadow_map(s.instance, 0);
		r->end_shadow_map();
		glFinish();
	}
}
BENCHMARK(BM_Shadow_SpotLight1024)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// The reference: the same clear and blur quads written straight in GL.
const char *ref_vertex = R"(#version 120
attribute vec2 pos;
varying vec2 uv;
void main() {
	uv = pos * 0.5 + 0.5;
	gl_Position = vec4(pos, 0.0, 1.0);
}
)";

const char *ref_fragment = R"(#version 120
uniform sampler2D source;
uniform vec2 step_dir;
varying vec2 uv;
void main() {
	float w[4];
	w[0] = 0.383;
	w[1] = 0.242;
	w[2] = 0.061;
	w[3] = 0.006;
	float depth = 0.0;
	for (int k = -3; k <= 3; k++)
		depth += texture2D(source, uv + step_dir * float(k)).r * w[k < 0 ? -k : k];
	gl_FragDepth = depth;
}
)";

struct RefMaps {
	GLuint fbo[2] = {}, tex[2] = {}, program = 0;
	GLint step_dir = -1;
	bool ok = false;

	RefMaps() {
		for (int i = 0; i < 2; i++) {
			glGenTextures(1, &tex[i]);
			glBindTexture(GL_TEXTURE_2D, tex[i]);
			glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT, MAP, MAP, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, nullptr);
			glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
			glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
			glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
			glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
			glGenFramebuffers(1, &fbo[i]);
			glBindFramebuffer(GL_FRAMEBUFFER, fbo[i]);
			glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, tex[i], 0);
			glDrawBuffer(GL_NONE);
		}
		glBindFramebuffer(GL_FRAMEBUFFER, 0);
		const GLuint vs = glCreateShader(GL_VERTEX_SHADER), fs = glCreateShader(GL_FRAGMENT_SHADER);
		glShaderSource(vs, 1, &ref_vertex, nullptr);
		glShaderSource(fs, 1, &ref_fragment, nullptr);
		glCompileShader(vs);
		glCompileShader(fs);
		program = glCreateProgram();
		glAttachShader(program, vs);
		glAttachShader(program, fs);
		glBindAttribLocation(program, 0, "pos");
		glLinkProgram(program);
		GLint linked = 0;
		glGetProgramiv(program, GL_LINK_STATUS, &linked);
		step_dir = glGetUniformLocation(program, "step_dir");
		ok = linked != 0;
	}
};

void BM_Shadow_SpotLight1024_ReferenceGL(benchmark::State &state) {
	ShadowSetup &s = setup();
	if (!s.ok) {
		state.SkipWithError("no GL");
		return;
	}
	s.make_current();
	static RefMaps *maps = new RefMaps;
	if (!maps->ok) {
		state.SkipWithError("reference program");
		return;
	}
	const int passes = (int)state.range(0);
	// Registered after the renderer's runs: the program it leaves bound is
	// not one the renderer's program cache knows of.
	static const float quad[8] = { -1, 1, 1, 1, 1, -1, -1, -1 };
	for (auto _ : state) {
		glBindFramebuffer(GL_FRAMEBUFFER, maps->fbo[0]);
		glViewport(0, 0, MAP, MAP);
		glColorMask(0, 0, 0, 0);
		glEnable(GL_DEPTH_TEST);
		glDepthMask(true);
		glClearDepth(1.0);
		glClear(GL_DEPTH_BUFFER_BIT);
		if (passes > 0) {
			glUseProgram(maps->program);
			glDepthFunc(GL_ALWAYS);
			glEnableVertexAttribArray(0);
			glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, quad);
			glActiveTexture(GL_TEXTURE0);
			for (int p = 0; p < passes; p++) {
				for (int axis = 0; axis < 2; axis++) {
					glBindFramebuffer(GL_FRAMEBUFFER, maps->fbo[axis == 0 ? 1 : 0]);
					glBindTexture(GL_TEXTURE_2D, maps->tex[axis == 0 ? 0 : 1]);
					glUniform2f(maps->step_dir, axis == 0 ? 0 : 1.0f / MAP, axis == 0 ? 1.0f / MAP : 0);
					glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
				}
			}
			glDisableVertexAttribArray(0);
			glDepthFunc(GL_LEQUAL);
			glUseProgram(0);
		}
		glColorMask(1, 1, 1, 1);
		glBindFramebuffer(GL_FRAMEBUFFER, 0);
		glFinish();
	}
	// Both leave the map at the far plane.
	float ref = -1, engine = -1;
	glBindFramebuffer(GL_FRAMEBUFFER, maps->fbo[0]);
	glReadPixels(MAP / 2, MAP / 2, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &ref);
	glBindFramebuffer(GL_FRAMEBUFFER, s.rasterizer->get_near_shadow_buffers()[0]->fbo);
	glReadPixels(MAP / 2, MAP / 2, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &engine);
	glBindFramebuffer(GL_FRAMEBUFFER, 0);
	if (std::fabs(ref - engine) > 1e-3)
		state.SkipWithError("the reference map differs from the renderer's");
}
BENCHMARK(BM_Shadow_SpotLight1024_ReferenceGL)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

} // namespace
