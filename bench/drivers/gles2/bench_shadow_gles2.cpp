// One shadowed spot light at 1024 x 1024: shadow_allocate_near,
// begin_shadow_map, end_shadow_map (clear of the map and, with the ESM
// filter, the blur passes) and shadow_clear_near, finished with glFinish,
// beside a hand-written GL 2.1 loop doing the same GL work: a depth clear of
// a 1024 depth-texture framebuffer and per blur pass two full-map quads of a
// 7-tap depth blur into an intermediate depth map and back. Argument: the
// number of ESM blur passes (0 = the PCF filters, which only clear).
// The map has no casters, so the figure is the fixed cost of one shadowed
// light.
//
// Frames of N cubes (100, 250 or 1000) lit by L omni lights (1 to 4) through
// begin_scene, add_light, add_mesh and end_scene into a render target of
// 256x256, 320x240 or 1280x720 (argument 0, 1, 2), beside a minimal forward loop over the same cubes in plain GL:
// one program computing the same Lambert term, one draw per cube and light
// from the same kind of buffers, additive blending after the first light.
// The two pictures are compared once (counter max_diff, in 1/255).
//
// Mesa's llvmpipe on a private Xvfb, one thread.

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

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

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
		// The pool is made on the first request.
		ok = rasterizer->shadow_allocate_near(instance) && rasterizer->get_near_shadow_buffers()[0]->size == MAP;
		rasterizer->shadow_clear_near();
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
			s.rasterizer->get_material_shader().unbind();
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

/* N CUBES UNDER L LIGHTS */

// The frame sizes, by the size argument.
const int FRAME_W[3] = { 256, 320, 1280 }, FRAME_H[3] = { 256, 240, 720 };

struct Cubes {
	std::vector<float> vertices; // position and normal, interleaved
	std::vector<uint16_t> indices;
	std::vector<Vector3> positions; // one per cube
	RID mesh, material, target[3], vd;
	std::vector<RID> lights, instances;
	GLuint vbo = 0, ibo = 0, program = 0;
	GLint u_mvp = -1, u_offset = -1, u_light_pos = -1, u_light = -1;

	// Cube faces, clockwise seen from outside.
	Cubes() {
		const Vector3 normals[6] = { Vector3(0, 0, 1), Vector3(0, 0, -1), Vector3(1, 0, 0), Vector3(-1, 0, 0), Vector3(0, 1, 0), Vector3(0, -1, 0) };
		for (const Vector3 &normal : normals) {
			const Vector3 up = std::fabs(normal.y) > 0.5 ? Vector3(0, 0, 1) : Vector3(0, 1, 0);
			const Vector3 right = up.cross(normal);
			const uint16_t base = vertices.size() / 6;
			for (const Vector3 &corner : { -right + up, right + up, right - up, -right - up }) {
				const Vector3 v = (normal + corner) * 0.1;
				vertices.insert(vertices.end(), { v.x, v.y, v.z, normal.x, normal.y, normal.z });
			}
			for (int k : { 0, 1, 2, 0, 2, 3 })
				indices.push_back(base + k);
		}
	}
};

const char *cube_vertex = R"(#version 120
attribute vec3 vertex;
attribute vec3 normal;
uniform mat4 mvp;
uniform vec3 offset;
varying vec3 world;
varying vec3 n;
void main() {
	world = vertex + offset;
	n = normal;
	gl_Position = mvp * vec4(world, 1.0);
}
)";

// The omni term of the material program: diffuse times light colour times
// N.L times (1 - d / radius)^attenuation times energy; radius 3, exponent 1,
// energy 1, diffuse 0.8.
const char *cube_fragment = R"(#version 120
uniform vec3 light_pos;
uniform vec3 light;
varying vec3 world;
varying vec3 n;
void main() {
	vec3 l = light_pos - world;
	float d = min(length(l), 3.0);
	float att = max(1.0 - d / 3.0, 0.0);
	gl_FragColor = vec4(vec3(0.8) * light * max(dot(normalize(n), normalize(l)), 0.0) * att, 1.0);
}
)";

CameraMatrix frame_projection(int p_size) {
	CameraMatrix p;
	p.set_perspective(60, float(FRAME_W[p_size]) / FRAME_H[p_size], 0.5, 50);
	return p;
}

Transform frame_camera() {
	Transform t;
	t.origin = Vector3(0, 0, 8);
	return t;
}

Cubes &cubes(RasterizerGLES2 *r, int p_count, int p_lights) {
	static Cubes *c = nullptr;
	if (!c) {
		c = new Cubes; // lives for the process
		Array a;
		a.resize(VisualServer::ARRAY_MAX);
		DVector<Vector3> v, n;
		DVector<int> idx;
		for (size_t i = 0; i < c->vertices.size(); i += 6) {
			v.push_back(Vector3(c->vertices[i], c->vertices[i + 1], c->vertices[i + 2]));
			n.push_back(Vector3(c->vertices[i + 3], c->vertices[i + 4], c->vertices[i + 5]));
		}
		for (uint16_t i : c->indices)
			idx.push_back(i);
		a[VisualServer::ARRAY_VERTEX] = v;
		a[VisualServer::ARRAY_NORMAL] = n;
		a[VisualServer::ARRAY_INDEX] = idx;
		c->material = r->fixed_material_create();
		r->fixed_material_set_parameter(c->material, VisualServer::FIXED_MATERIAL_PARAM_DIFFUSE, Color(0.8, 0.8, 0.8, 1));
		r->fixed_material_set_parameter(c->material, VisualServer::FIXED_MATERIAL_PARAM_SPECULAR, Color(0, 0, 0, 1));
		c->mesh = r->mesh_create();
		r->mesh_add_surface(c->mesh, VisualServer::PRIMITIVE_TRIANGLES, a, Array(), false);
		r->mesh_surface_set_material(c->mesh, 0, c->material, false);
		for (int k = 0; k < 3; k++) {
			c->target[k] = r->render_target_create();
			r->render_target_set_size(c->target[k], FRAME_W[k], FRAME_H[k]);
		}
		c->vd = r->viewport_data_create();

		glGenBuffers(1, &c->vbo);
		glBindBuffer(GL_ARRAY_BUFFER, c->vbo);
		glBufferData(GL_ARRAY_BUFFER, c->vertices.size() * sizeof(float), c->vertices.data(), GL_STATIC_DRAW);
		glGenBuffers(1, &c->ibo);
		glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, c->ibo);
		glBufferData(GL_ELEMENT_ARRAY_BUFFER, c->indices.size() * sizeof(uint16_t), c->indices.data(), GL_STATIC_DRAW);
		glBindBuffer(GL_ARRAY_BUFFER, 0);
		glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
		const GLuint vs = glCreateShader(GL_VERTEX_SHADER), fs = glCreateShader(GL_FRAGMENT_SHADER);
		glShaderSource(vs, 1, &cube_vertex, nullptr);
		glShaderSource(fs, 1, &cube_fragment, nullptr);
		glCompileShader(vs);
		glCompileShader(fs);
		c->program = glCreateProgram();
		glAttachShader(c->program, vs);
		glAttachShader(c->program, fs);
		glBindAttribLocation(c->program, 0, "vertex");
		glBindAttribLocation(c->program, 1, "normal");
		glLinkProgram(c->program);
		c->u_mvp = glGetUniformLocation(c->program, "mvp");
		c->u_offset = glGetUniformLocation(c->program, "offset");
		c->u_light_pos = glGetUniformLocation(c->program, "light_pos");
		c->u_light = glGetUniformLocation(c->program, "light");
	}
	// Cubes on a square grid filling the view; lights spread above them.
	const int side = (int)std::ceil(std::sqrt((double)p_count));
	c->positions.clear();
	for (int i = 0; i < p_count; i++)
		c->positions.push_back(Vector3((i % side + 0.5) / side * 8 - 4, (i / side + 0.5) / side * 8 - 4, 0));
	while ((int)c->lights.size() < p_lights) {
		const int k = c->lights.size();
		RID light = r->light_create(VisualServer::LIGHT_OMNI);
		r->light_set_var(light, VisualServer::LIGHT_PARAM_RADIUS, 3);
		r->light_set_color(light, VisualServer::LIGHT_COLOR_DIFFUSE, Color(0.25 * (k + 1), 0.5, 1.0 - 0.2 * k));
		r->light_set_color(light, VisualServer::LIGHT_COLOR_SPECULAR, Color(0, 0, 0));
		RID li = r->light_instance_create(light);
		Transform t;
		t.origin = Vector3(k % 2 ? 1.5 : -1.5, k / 2 ? 1.5 : -1.5, 1);
		r->light_instance_set_transform(li, t);
		c->lights.push_back(light);
		c->instances.push_back(li);
	}
	return *c;
}

VisualServer::ViewportRect frame_rect(int p_size) {
	VisualServer::ViewportRect vr;
	vr.x = vr.y = 0;
	vr.width = FRAME_W[p_size];
	vr.height = FRAME_H[p_size];
	return vr;
}

// The capture reads the viewport last set: the frame's own, whatever frame
// size an interleaved benchmark drew before.
Image read_target(RasterizerGLES2 *r, RID p_target, int p_size) {
	r->set_render_target(p_target, false, false);
	r->set_viewport(frame_rect(p_size));
	Image img;
	r->capture_viewport(&img);
	r->set_render_target(RID(), false, false);
	return img;
}

void engine_frame(RasterizerGLES2 *r, Cubes &c, int p_lights, int p_size, std::vector<Rasterizer::InstanceData> &r_data) {
	r->begin_frame();
	r->set_render_target(c.target[p_size], false, false);
	r->set_viewport(frame_rect(p_size));
	r->set_camera(frame_camera(), frame_projection(p_size), false);
	r->begin_scene(c.vd, RID(), VisualServer::SCENARIO_DEBUG_DISABLED);
	r->set_viewport(frame_rect(p_size));
	for (int l = 0; l < p_lights; l++)
		r->add_light(c.instances[l]);
	for (size_t i = 0; i < c.positions.size(); i++)
		r->add_mesh(c.mesh, &r_data[i]);
	r->end_scene();
	r->set_render_target(RID(), false, false);
}

void reference_frame(RasterizerGLES2 *r, Cubes &c, int p_lights, int p_size) {
	// The render target's framebuffer, as the renderer binds it.
	r->set_render_target(c.target[p_size], false, false);
	glViewport(0, 0, FRAME_W[p_size], FRAME_H[p_size]);
	glClearColor(0.3, 0.3, 0.3, 0);
	glClearDepth(1.0);
	glDepthMask(GL_TRUE);
	glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
	glEnable(GL_DEPTH_TEST);
	glDepthFunc(GL_LEQUAL);
	glEnable(GL_CULL_FACE);
	glCullFace(GL_BACK);
	glFrontFace(GL_CW);
	glUseProgram(c.program);
	// The renderer draws render targets upside down (capture reads them
	// back top row first): flip y the same way.
	CameraMatrix flip;
	flip.columns[1][1] = -1;
	const CameraMatrix mvp = flip * frame_projection(p_size) * CameraMatrix(frame_camera().affine_inverse());
	GLfloat m[16];
	for (int i = 0; i < 16; i++)
		m[i] = mvp.columns[i / 4][i % 4];
	glUniformMatrix4fv(c.u_mvp, 1, GL_FALSE, m);
	glFrontFace(GL_CCW); // the flip mirrors the winding
	glBindBuffer(GL_ARRAY_BUFFER, c.vbo);
	glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, c.ibo);
	glEnableVertexAttribArray(0);
	glEnableVertexAttribArray(1);
	glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 24, (void *)0);
	glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 24, (void *)12);
	glBlendFunc(GL_ONE, GL_ONE);
	// Light by light, as a multi-pass forward renderer sorts them.
	for (int l = 0; l < p_lights; l++) {
		const Color col = r->light_get_color(c.lights[l], VisualServer::LIGHT_COLOR_DIFFUSE);
		const Vector3 lp = r->get_light_instance(c.instances[l])->transform.origin;
		glUniform3f(c.u_light_pos, lp.x, lp.y, lp.z);
		glUniform3f(c.u_light, col.r, col.g, col.b);
		if (l == 0)
			glDisable(GL_BLEND);
		else
			glEnable(GL_BLEND);
		for (const Vector3 &p : c.positions) {
			glUniform3f(c.u_offset, p.x, p.y, p.z);
			glDrawElements(GL_TRIANGLES, c.indices.size(), GL_UNSIGNED_SHORT, nullptr);
		}
	}
	glDisable(GL_BLEND);
	glDisableVertexAttribArray(0);
	glDisableVertexAttribArray(1);
	glBindBuffer(GL_ARRAY_BUFFER, 0);
	glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
	glFrontFace(GL_CW);
	// The renderer's program cache must not take program 0 for its own.
	r->get_material_shader().unbind();
	r->set_render_target(RID(), false, false);
}

std::vector<Rasterizer::InstanceData> instance_data(Cubes &c, int p_lights) {
	std::vector<Rasterizer::InstanceData> data(c.positions.size());
	for (size_t i = 0; i < data.size(); i++) {
		data[i].transform.origin = c.positions[i];
		for (int l = 0; l < p_lights; l++)
			data[i].light_instances.push_back(c.instances[l]);
	}
	return data;
}

void BM_Frame_CubesUnderLights(benchmark::State &state) {
	ShadowSetup &s = setup();
	if (!s.ok) {
		state.SkipWithError("no GL");
		return;
	}
	s.make_current();
	RasterizerGLES2 *r = s.rasterizer;
	const int count = (int)state.range(0), lights = (int)state.range(1), size = (int)state.range(2);
	Cubes &c = cubes(r, count, lights);
	std::vector<Rasterizer::InstanceData> data = instance_data(c, lights);
	for (auto _ : state) {
		engine_frame(r, c, lights, size, data);
		glFinish();
	}
	state.counters["draw_calls"] = r->get_render_info(VisualServer::INFO_DRAW_CALLS_IN_FRAME);
}
BENCHMARK(BM_Frame_CubesUnderLights)->ArgsProduct({ { 100, 250, 1000 }, { 1, 2, 3, 4 }, { 0, 1, 2 } })->Unit(benchmark::kMillisecond);

void BM_Frame_CubesUnderLights_ReferenceGL(benchmark::State &state) {
	ShadowSetup &s = setup();
	if (!s.ok) {
		state.SkipWithError("no GL");
		return;
	}
	s.make_current();
	RasterizerGLES2 *r = s.rasterizer;
	const int count = (int)state.range(0), lights = (int)state.range(1), size = (int)state.range(2);
	Cubes &c = cubes(r, count, lights);
	for (auto _ : state) {
		reference_frame(r, c, lights, size);
		glFinish();
	}
	// The same picture, once: the reference now, the renderer's next.
	const Image ref = read_target(r, c.target[size], size);
	std::vector<Rasterizer::InstanceData> data = instance_data(c, lights);
	engine_frame(r, c, lights, size, data);
	const Image engine = read_target(r, c.target[size], size);
	int max_diff = 0;
	for (int y = 0; y < FRAME_H[size]; y += 3) {
		for (int x = 0; x < FRAME_W[size]; x += 3) {
			const Color a = ref.get_pixel(x, y), b = engine.get_pixel(x, y);
			max_diff = std::max(max_diff, (int)std::lround(std::max({ std::fabs(a.r - b.r), std::fabs(a.g - b.g), std::fabs(a.b - b.b) }) * 255));
		}
	}
	state.counters["max_diff"] = max_diff;
}
BENCHMARK(BM_Frame_CubesUnderLights_ReferenceGL)->ArgsProduct({ { 100, 250, 1000 }, { 1, 2, 3, 4 }, { 0, 1, 2 } })->Unit(benchmark::kMillisecond);

} // namespace
