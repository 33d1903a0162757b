// The 3D forward pass. Two measures, each beside an outside reference doing
// the same work in the same run:
// - the opaque render-list sort of 4,096 and 64,000 elements (random light,
//   light kind, flags, material and geometry) beside std::sort with the
//   same order; the two orders are checked equal once;
// - ms per frame for N lit meshes (N = 100, 1000; one directional light,
//   fragment lighting) through begin_scene / add_mesh / end_scene into a
//   256x256 render target, beside a minimal hand-written forward loop over
//   the same quads (one program, one uniform per mesh, one draw call per
//   mesh); the two pictures are checked to agree within 3/255 once.
// Mesa's llvmpipe on a private Xvfb, one thread.

// The engine's headers come first: X11's headers define names that the
// engine uses as identifiers.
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
#include <random>
#include <vector>

namespace {

typedef VisualServer VS;
typedef RasterizerGLES2::RenderList RenderList;
typedef RenderList::Element Element;

/* RENDER-LIST SORT */

struct SortSet {
	RenderList list;
	std::vector<RasterizerGLES2::Shader> shaders;
	std::vector<RasterizerGLES2::Material> materials;
	std::vector<RasterizerGLES2::Geometry> geometries;
	std::vector<Element *> shuffled;

	explicit SortSet(int p_count)
	    : shaders(8), materials(32), geometries(64, RasterizerGLES2::Geometry(RasterizerGLES2::Geometry::GEOMETRY_SURFACE)) {
		RenderList::max_elements = p_count;
		list.init();
		std::mt19937 rng(1234);
		for (size_t i = 0; i < materials.size(); i++)
			materials[i].shader_cache = &shaders[i % shaders.size()];
		for (int i = 0; i < p_count; i++) {
			Element *e = list.add_element();
			e->material = &materials[rng() % materials.size()];
			e->geometry = e->geometry_key = &geometries[rng() % geometries.size()];
			e->light = rng() % 8;
			e->light_type = (rng() % 3) | (rng() % 2 ? 0x40 : 0);
			e->sort_flags = rng() % 4 == 0 ? RenderList::SORT_FLAG_SKELETON : 0;
			e->order = i;
		}
		shuffled.assign(list.elements, list.elements + p_count);
	}
	void reset() { std::copy(shuffled.begin(), shuffled.end(), list.elements); }
};

bool reference_less(const Element *A, const Element *B) {
	if (A->sort_key() != B->sort_key())
		return A->sort_key() < B->sort_key();
	if (A->material->shader_cache != B->material->shader_cache)
		return (uintptr_t)A->material->shader_cache < (uintptr_t)B->material->shader_cache;
	if (A->material != B->material)
		return (uintptr_t)A->material < (uintptr_t)B->material;
	if (A->geometry_key != B->geometry_key)
		return (uintptr_t)A->geometry_key < (uintptr_t)B->geometry_key;
	return A->order < B->order;
}

void BM_RenderList_SortOpaque(benchmark::State &state) {
	SortSet set((int)state.range(0));
	// Checked once: the renderer's sort and the reference give one order
	// (every key is unique through the order of addition).
	set.list.sort_mat_light_type_flags();
	std::vector<Element *> expected = set.shuffled;
	std::sort(expected.begin(), expected.end(), reference_less);
	if (!std::equal(expected.begin(), expected.end(), set.list.elements)) {
		state.SkipWithError("orders differ");
		return;
	}
	for (auto _ : state) {
		set.reset();
		set.list.sort_mat_light_type_flags();
		benchmark::DoNotOptimize(set.list.elements[0]);
	}
	state.SetItemsProcessed(state.iterations() * state.range(0));
	RenderList::max_elements = 4096;
}
BENCHMARK(BM_RenderList_SortOpaque)->Arg(4096)->Arg(64000)->Unit(benchmark::kMicrosecond);

void BM_StdSort_SortOpaque(benchmark::State &state) {
	SortSet set((int)state.range(0));
	for (auto _ : state) {
		set.reset();
		std::sort(set.list.elements, set.list.elements + set.list.element_count, reference_less);
		benchmark::DoNotOptimize(set.list.elements[0]);
	}
	state.SetItemsProcessed(state.iterations() * state.range(0));
	RenderList::max_elements = 4096;
}
BENCHMARK(BM_StdSort_SortOpaque)->Arg(4096)->Arg(64000)->Unit(benchmark::kMicrosecond);

/* FRAMES */

const int FRAME_SIZE = 256;
const int GRID = 32; // meshes are placed on a GRID x GRID lattice

struct SceneSetup {
	X11TestDisplay server;
	Display *display = nullptr;
	Window window = 0;
	GLXContext context = nullptr;
	RasterizerGLES2 *rasterizer = nullptr;
	RID target, material, mesh, light, light_instance;
	bool ok = false;

	SceneSetup() {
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
		rasterizer = new RasterizerGLES2(false, true, true, false);
		rasterizer->init();
		rasterizer->set_fragment_lighting(true);
		target = rasterizer->render_target_create();
		rasterizer->render_target_set_size(target, FRAME_SIZE, FRAME_SIZE);

		material = rasterizer->fixed_material_create();
		rasterizer->fixed_material_set_parameter(material, VS::FIXED_MATERIAL_PARAM_DIFFUSE, Color(0.9, 0.6, 0.3, 1));
		Array a;
		a.resize(VS::ARRAY_MAX);
		DVector<Vector3> v, n;
		DVector<int> idx;
		for (const Vector3 &c : { Vector3(-1, 1, 0), Vector3(1, 1, 0), Vector3(1, -1, 0), Vector3(-1, -1, 0) }) {
			v.push_back(c);
			n.push_back(Vector3(0, 0, 1));
		}
		for (int i : { 0, 1, 2, 0, 2, 3 })
			idx.push_back(i);
		a[VS::ARRAY_VERTEX] = v;
		a[VS::ARRAY_NORMAL] = n;
		a[VS::ARRAY_INDEX] = idx;
		mesh = rasterizer->mesh_create();
		rasterizer->mesh_add_surface(mesh, VS::PRIMITIVE_TRIANGLES, a, Array(), false);
		rasterizer->mesh_surface_set_material(mesh, 0, material, false);

		light = rasterizer->light_create(VS::LIGHT_DIRECTIONAL);
		light_instance = rasterizer->light_instance_create(light);
		rasterizer->light_instance_set_transform(light_instance, Transform(Matrix3(Vector3(1, 0, 0), 1.0), Vector3()));
		ok = true;
	}

	void make_current() { glXMakeCurrent(display, window, context); }

	static Transform placement(int i) {
		Transform t;
		t.basis.scale(Vector3(0.5 / GRID, 0.5 / GRID, 1));
		t.origin = Vector3(((i % GRID) + 0.5) * 2.0 / GRID - 1.0, (((i / GRID) % GRID) + 0.5) * 2.0 / GRID - 1.0, -0.001 * (i / (GRID * GRID)));
		return t;
	}
	static CameraMatrix projection() {
		CameraMatrix p;
		p.set_perspective(90, 1, 0.5, 10);
		return p;
	}
	static Transform camera() {
		Transform c;
		c.origin = Vector3(0, 0, 1);
		return c;
	}
};

SceneSetup &scene() {
	static SceneSetup *setup = new SceneSetup; // lives for the process
	setup->make_current();
	return *setup;
}

void draw_frame(SceneSetup &s, const std::vector<Rasterizer::InstanceData> &p_instances) {
	RasterizerGLES2 *r = s.rasterizer;
	r->begin_frame();
	// Upright in GL terms, as the reference draws (render targets are
	// otherwise drawn upside down, to be read as textures).
	r->set_render_target(s.target, false, true);
	VS::ViewportRect vr;
	vr.width = FRAME_SIZE;
	vr.height = FRAME_SIZE;
	r->set_viewport(vr);
	r->set_camera(SceneSetup::camera(), SceneSetup::projection(), false);
	r->begin_scene(RID(), RID(), VS::SCENARIO_DEBUG_DISABLED);
	r->set_viewport(vr);
	r->add_light(s.light_instance);
	for (const Rasterizer::InstanceData &inst : p_instances)
		r->add_mesh(s.mesh, &inst);
	r->end_scene();
	glFinish();
}

std::vector<uint8_t> read_target() {
	std::vector<uint8_t> px(FRAME_SIZE * FRAME_SIZE * 4);
	glReadPixels(0, 0, FRAME_SIZE, FRAME_SIZE, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
	return px;
}

// The reference: the same quads, the same view, the same Lambert term, with
// one hand-written program and nothing else.
struct ForwardReference {
	GLuint program = 0, vbo = 0, ibo = 0;
	GLint mvp = -1, world = -1, light_dir = -1, diffuse = -1;

	void init() {
		if (program)
			return;
		const char *vs = "#version 120\nattribute vec3 vertex; attribute vec3 normal; uniform mat4 mvp; uniform mat4 world; varying vec3 n;\n"
		                 "void main() { n = normalize((world * vec4(normal, 0.0)).xyz); gl_Position = mvp * (world * vec4(vertex, 1.0)); }\n";
		const char *fs = "#version 120\nuniform vec3 light_dir; uniform vec3 diffuse; varying vec3 n;\n"
		                 "void main() { gl_FragColor = vec4(diffuse * max(dot(normalize(n), light_dir), 0.0), 1.0); }\n";
		GLuint v = glCreateShader(GL_VERTEX_SHADER);
		glShaderSource(v, 1, &vs, nullptr);
		glCompileShader(v);
		GLuint f = glCreateShader(GL_FRAGMENT_SHADER);
		glShaderSource(f, 1, &fs, nullptr);
		glCompileShader(f);
		program = glCreateProgram();
		glAttachShader(program, v);
		glAttachShader(program, f);
		glBindAttribLocation(program, 0, "vertex");
		glBindAttribLocation(program, 1, "normal");
		glLinkProgram(program);
		mvp = glGetUniformLocation(program, "mvp");
		world = glGetUniformLocation(program, "world");
		light_dir = glGetUniformLocation(program, "light_dir");
		diffuse = glGetUniformLocation(program, "diffuse");
		const GLfloat verts[24] = { -1, 1, 0, 0, 0, 1, 1, 1, 0, 0, 0, 1, 1, -1, 0, 0, 0, 1, -1, -1, 0, 0, 0, 1 };
		const GLushort idx[6] = { 0, 1, 2, 0, 2, 3 };
		glGenBuffers(1, &vbo);
		glBindBuffer(GL_ARRAY_BUFFER, vbo);
		glBufferData(GL_ARRAY_BUFFER, sizeof(verts), verts, GL_STATIC_DRAW);
		glGenBuffers(1, &ibo);
		glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo);
		glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof(idx), idx, GL_STATIC_DRAW);
		glBindBuffer(GL_ARRAY_BUFFER, 0);
		glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
	}

	static void matrix(const CameraMatrix &p_m, GLfloat *r_out) {
		for (int c = 0; c < 4; c++)
			for (int k = 0; k < 4; k++)
				r_out[c * 4 + k] = p_m.columns[c][k];
	}

	void frame(SceneSetup &s, const std::vector<Rasterizer::InstanceData> &p_instances) {
		s.rasterizer->set_render_target(s.target, false, false);
		glViewport(0, 0, FRAME_SIZE, FRAME_SIZE);
		glDisable(GL_BLEND);
		glDisable(GL_SCISSOR_TEST);
		glEnable(GL_DEPTH_TEST);
		glDepthMask(GL_TRUE);
		glEnable(GL_CULL_FACE);
		glCullFace(GL_BACK);
		glClearColor(0.3, 0.3, 0.3, 0.0);
		glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
		// The renderer skips binding the program it believes is bound: give
		// it back its own after drawing, or its next frames draw with ours.
		GLint engine_program = 0;
		glGetIntegerv(GL_CURRENT_PROGRAM, &engine_program);
		glUseProgram(program);
		GLfloat m[16];
		matrix(SceneSetup::projection() * CameraMatrix(SceneSetup::camera().affine_inverse()), m);
		glUniformMatrix4fv(mvp, 1, GL_FALSE, m);
		// The light's -Z axis is its direction; the surface receives light
		// along its opposite (world and view axes agree here).
		const Vector3 l = Matrix3(Vector3(1, 0, 0), 1.0).get_axis(2);
		glUniform3f(light_dir, l.x, l.y, l.z);
		glUniform3f(diffuse, 0.9, 0.6, 0.3);
		glBindBuffer(GL_ARRAY_BUFFER, vbo);
		glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo);
		glEnableVertexAttribArray(0);
		glEnableVertexAttribArray(1);
		for (int i = 2; i < 8; i++)
			glDisableVertexAttribArray(i);
		glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 24, (void *)0);
		glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 24, (void *)12);
		for (const Rasterizer::InstanceData &inst : p_instances) {
			GLfloat w[16];
			matrix(CameraMatrix(inst.transform), w);
			glUniformMatrix4fv(world, 1, GL_FALSE, w);
			glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, nullptr);
		}
		glBindBuffer(GL_ARRAY_BUFFER, 0);
		glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
		glUseProgram(engine_program);
		glFinish();
	}
};

ForwardReference &forward_reference() {
	static ForwardReference ref;
	ref.init();
	return ref;
}

std::vector<Rasterizer::InstanceData> instances(int p_count) {
	std::vector<Rasterizer::InstanceData> list(p_count);
	for (int i = 0; i < p_count; i++)
		list[i].transform = SceneSetup::placement(i);
	return list;
}

// Checked once per size: the renderer's picture and the reference's agree.
bool same_picture(SceneSetup &s, const std::vector<Rasterizer::InstanceData> &p_instances) {
	draw_frame(s, p_instances);
	s.rasterizer->set_render_target(s.target, false, false);
	const std::vector<uint8_t> a = read_target();
	forward_reference().frame(s, p_instances);
	const std::vector<uint8_t> b = read_target();
	s.rasterizer->set_render_target(RID(), false, false);
	for (size_t i = 0; i < a.size(); i++) {
		if ((i & 3) == 3)
			continue; // alpha: the renderer keeps the clear alpha under opaque geometry
		if (std::abs(a[i] - b[i]) > 3) {
			fprintf(stderr, "pixel %d channel %d: renderer %d, reference %d\n", (int)(i / 4), (int)(i & 3), a[i], b[i]);
			return false;
		}
	}
	return true;
}

void BM_Scene_ForwardFrame(benchmark::State &state) {
	SceneSetup &s = scene();
	if (!s.ok) {
		state.SkipWithError("no GL");
		return;
	}
	const std::vector<Rasterizer::InstanceData> list = instances((int)state.range(0));
	if (!same_picture(s, list)) {
		state.SkipWithError("pictures differ from the reference");
		return;
	}
	for (auto _ : state)
		draw_frame(s, list);
	state.counters["draw_calls"] = s.rasterizer->get_render_info(VS::INFO_DRAW_CALLS_IN_FRAME);
	s.rasterizer->set_render_target(RID(), false, false);
}
BENCHMARK(BM_Scene_ForwardFrame)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_GL21_MinimalForwardLoop(benchmark::State &state) {
	SceneSetup &s = scene();
	if (!s.ok) {
		state.SkipWithError("no GL");
		return;
	}
	const std::vector<Rasterizer::InstanceData> list = instances((int)state.range(0));
	ForwardReference &ref = forward_reference();
	for (auto _ : state)
		ref.frame(s, list);
	state.counters["draw_calls"] = (double)list.size();
	s.rasterizer->set_render_target(RID(), false, false);
}
BENCHMARK(BM_GL21_MinimalForwardLoop)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

} // namespace
