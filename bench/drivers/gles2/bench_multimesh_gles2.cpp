// Multimesh drawing: N instances (N = 1,000 and 10,000) of one small quad
// on a grid, unshaded, drawn as one multimesh through begin_scene /
// add_multimesh / end_scene into a 256x256 render target, beside hand-written
// instanced drawing with ARB_instanced_arrays (the instance matrix as four
// per-instance attributes, one glDrawElementsInstanced: the ceiling, one
// call for all instances). The two pictures are checked to agree within
// 3/255 once. Counter: draw calls per frame. Mesa's llvmpipe on a private
// Xvfb, one thread.

// The engine's headers come first: X11's headers define names that the
// engine uses as identifiers.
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
#include <vector>

namespace {

typedef VisualServer VS;

const int MM_SIZE = 256;
const int MM_GRID = 100; // instances on a MM_GRID x MM_GRID lattice, filled row by row

struct MultiMeshSetup {
	X11TestDisplay server;
	Display *display = nullptr;
	Window window = 0;
	GLXContext context = nullptr;
	RasterizerGLES2 *rasterizer = nullptr;
	RID target, material, mesh, multimesh;
	bool ok = false;

	MultiMeshSetup() {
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
		target = rasterizer->render_target_create();
		rasterizer->render_target_set_size(target, MM_SIZE, MM_SIZE);

		material = rasterizer->fixed_material_create();
		rasterizer->fixed_material_set_parameter(material, VS::FIXED_MATERIAL_PARAM_DIFFUSE, Color(0.9, 0.6, 0.3, 1));
		rasterizer->material_set_flag(material, VS::MATERIAL_FLAG_UNSHADED, true);
		rasterizer->material_set_flag(material, VS::MATERIAL_FLAG_DOUBLE_SIDED, true);
		Array a;
		a.resize(VS::ARRAY_MAX);
		DVector<Vector3> v;
		DVector<int> idx;
		for (const Vector3 &c : { Vector3(-1, 1, 0), Vector3(1, 1, 0), Vector3(1, -1, 0), Vector3(-1, -1, 0) })
			v.push_back(c);
		for (int i : { 0, 1, 2, 0, 2, 3 })
			idx.push_back(i);
		a[VS::ARRAY_VERTEX] = v;
		a[VS::ARRAY_INDEX] = idx;
		mesh = rasterizer->mesh_create();
		rasterizer->mesh_add_surface(mesh, VS::PRIMITIVE_TRIANGLES, a, Array(), false);
		rasterizer->mesh_surface_set_material(mesh, 0, material, false);
		multimesh = rasterizer->multimesh_create();
		rasterizer->multimesh_set_mesh(multimesh, mesh);
		rasterizer->multimesh_set_aabb(multimesh, AABB(Vector3(-1, -1, -1), Vector3(2, 2, 2)));
		ok = glewIsSupported("GL_ARB_instanced_arrays") || glewIsSupported("GL_VERSION_3_3");
	}

	void make_current() { glXMakeCurrent(display, window, context); }

	static Transform placement(int i) {
		Transform t;
		t.basis.scale(Vector3(0.4 / MM_GRID, 0.4 / MM_GRID, 1));
		t.origin = Vector3(((i % MM_GRID) + 0.5) * 2.0 / MM_GRID - 1.0, ((i / MM_GRID) + 0.5) * 2.0 / MM_GRID - 1.0, 0);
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

	void set_count(int p_count) {
		rasterizer->multimesh_set_instance_count(multimesh, p_count);
		for (int i = 0; i < p_count; i++)
			rasterizer->multimesh_instance_set_transform(multimesh, i, placement(i));
	}

	void draw_engine() {
		RasterizerGLES2 *r = rasterizer;
		r->begin_frame();
		// Upright in GL terms, as the reference draws (render targets are
		// otherwise drawn upside down, to be read as textures).
		r->set_render_target(target, false, true);
		VS::ViewportRect vr;
		vr.width = MM_SIZE;
		vr.height = MM_SIZE;
		r->set_viewport(vr);
		r->set_camera(camera(), projection(), false);
		r->begin_scene(RID(), RID(), VS::SCENARIO_DEBUG_DISABLED);
		r->set_viewport(vr);
		Rasterizer::InstanceData instance;
		r->add_multimesh(multimesh, &instance);
		r->end_scene();
		glFinish();
	}
};

MultiMeshSetup &multimesh_setup() {
	static MultiMeshSetup *s = new MultiMeshSetup; // lives for the process
	s->make_current();
	return *s;
}

// The reference: the same quads and view, the instance matrices as
// per-instance attributes of one instanced draw.
struct InstancedReference {
	GLuint program = 0, vbo = 0, ibo = 0, instance_vbo = 0;
	GLint mvp = -1;
	int count = 0;

	void init() {
		if (program)
			return;
		const char *vs = "#version 120\nattribute vec3 vertex; attribute vec4 m0; attribute vec4 m1; attribute vec4 m2; attribute vec4 m3; uniform mat4 mvp;\n"
		                 "void main() { gl_Position = mvp * (mat4(m0, m1, m2, m3) * vec4(vertex, 1.0)); }\n";
		const char *fs = "#version 120\nvoid main() { gl_FragColor = vec4(0.9, 0.6, 0.3, 1.0); }\n";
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
		glBindAttribLocation(program, 8, "m0");
		glBindAttribLocation(program, 9, "m1");
		glBindAttribLocation(program, 10, "m2");
		glBindAttribLocation(program, 11, "m3");
		glLinkProgram(program);
		mvp = glGetUniformLocation(program, "mvp");
		const GLfloat verts[12] = { -1, 1, 0, 1, 1, 0, 1, -1, 0, -1, -1, 0 };
		const GLushort idx[6] = { 0, 1, 2, 0, 2, 3 };
		glGenBuffers(1, &vbo);
		glBindBuffer(GL_ARRAY_BUFFER, vbo);
		glBufferData(GL_ARRAY_BUFFER, sizeof(verts), verts, GL_STATIC_DRAW);
		glGenBuffers(1, &ibo);
		glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo);
		glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof(idx), idx, GL_STATIC_DRAW);
		glGenBuffers(1, &instance_vbo);
		glBindBuffer(GL_ARRAY_BUFFER, 0);
		glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
	}

	// Instance matrices uploaded once per count, as a static scene would.
	void set_count(int p_count) {
		std::vector<GLfloat> m((size_t)p_count * 16);
		for (int i = 0; i < p_count; i++) {
			const Transform t = MultiMeshSetup::placement(i);
			GLfloat *o = &m[(size_t)i * 16];
			for (int c = 0; c < 3; c++) {
				o[c * 4 + 0] = t.basis[0][c];
				o[c * 4 + 1] = t.basis[1][c];
				o[c * 4 + 2] = t.basis[2][c];
				o[c * 4 + 3] = 0;
			}
			o[12] = t.origin.x;
			o[13] = t.origin.y;
			o[14] = t.origin.z;
			o[15] = 1;
		}
		glBindBuffer(GL_ARRAY_BUFFER, instance_vbo);
		glBufferData(GL_ARRAY_BUFFER, m.size() * sizeof(GLfloat), m.data(), GL_STATIC_DRAW);
		glBindBuffer(GL_ARRAY_BUFFER, 0);
		count = p_count;
	}

	void frame(MultiMeshSetup &s) {
		s.rasterizer->set_render_target(s.target, false, false);
		glViewport(0, 0, MM_SIZE, MM_SIZE);
		glDisable(GL_BLEND);
		glDisable(GL_SCISSOR_TEST);
		glEnable(GL_DEPTH_TEST);
		glDepthMask(GL_TRUE);
		glDisable(GL_CULL_FACE);
		glClearColor(0.3, 0.3, 0.3, 0.0);
		glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
		// The renderer remembers which program it bound last and does not
		// bind it again: give it back, or its next frame draws with another
		// program (or none: all white, GL_INVALID_OPERATION).
		GLint engine_program = 0;
		glGetIntegerv(GL_CURRENT_PROGRAM, &engine_program);
		glUseProgram(program);
		const CameraMatrix pv = MultiMeshSetup::projection() * CameraMatrix(MultiMeshSetup::camera().affine_inverse());
		GLfloat m[16];
		for (int c = 0; c < 4; c++)
			for (int k = 0; k < 4; k++)
				m[c * 4 + k] = pv.columns[c][k];
		glUniformMatrix4fv(mvp, 1, GL_FALSE, m);
		for (int i = 1; i < 8; i++)
			glDisableVertexAttribArray(i);
		glBindBuffer(GL_ARRAY_BUFFER, vbo);
		glEnableVertexAttribArray(0);
		glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 12, nullptr);
		glBindBuffer(GL_ARRAY_BUFFER, instance_vbo);
		for (int i = 0; i < 4; i++) {
			glEnableVertexAttribArray(8 + i);
			glVertexAttribPointer(8 + i, 4, GL_FLOAT, GL_FALSE, 64, (void *)(uintptr_t)(i * 16));
			glVertexAttribDivisorARB(8 + i, 1);
		}
		glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo);
		glDrawElementsInstancedARB(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, nullptr, count);
		for (int i = 0; i < 4; i++) {
			glVertexAttribDivisorARB(8 + i, 0);
			glDisableVertexAttribArray(8 + i);
		}
		glBindBuffer(GL_ARRAY_BUFFER, 0);
		glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
		glUseProgram(engine_program);
		glFinish();
	}
};

InstancedReference &instanced_reference() {
	static InstancedReference ref;
	ref.init();
	return ref;
}

std::vector<uint8_t> mm_read_target() {
	std::vector<uint8_t> px(MM_SIZE * MM_SIZE * 4);
	glReadPixels(0, 0, MM_SIZE, MM_SIZE, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
	return px;
}

// Checked once per count: the renderer's picture and the reference's agree.
bool mm_same_picture(MultiMeshSetup &s) {
	s.draw_engine();
	s.rasterizer->set_render_target(s.target, false, false);
	const std::vector<uint8_t> a = mm_read_target();
	instanced_reference().frame(s);
	const std::vector<uint8_t> b = mm_read_target();
	s.rasterizer->set_render_target(RID(), false, false);
	for (size_t i = 0; i < a.size(); i++) {
		if ((i & 3) == 3)
			continue; // alpha: the renderer keeps the clear alpha under opaque geometry
		if (std::abs(a[i] - b[i]) > 3) {
			const size_t p = i & ~(size_t)3;
			fprintf(stderr, "pixel %d: renderer %d %d %d, reference %d\n", (int)(i / 4), a[p], a[p + 1], a[p + 2], b[i]);
			return false;
		}
	}
	return true;
}

void BM_MultiMesh_Frame(benchmark::State &state) {
	MultiMeshSetup &s = multimesh_setup();
	if (!s.ok) {
		state.SkipWithError("no GL with instanced arrays");
		return;
	}
	s.set_count((int)state.range(0));
	instanced_reference().set_count((int)state.range(0));
	if (!mm_same_picture(s)) {
		state.SkipWithError("pictures differ from the reference");
		return;
	}
	for (auto _ : state)
		s.draw_engine();
	if (glGetError() != GL_NO_ERROR)
		state.SkipWithError("GL error while timing"); // the timed frames were not the checked picture
	state.counters["draw_calls"] = s.rasterizer->get_render_info(VS::INFO_DRAW_CALLS_IN_FRAME);
	s.rasterizer->set_render_target(RID(), false, false);
}
BENCHMARK(BM_MultiMesh_Frame)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_GL_InstancedArrays(benchmark::State &state) {
	MultiMeshSetup &s = multimesh_setup();
	if (!s.ok) {
		state.SkipWithError("no GL with instanced arrays");
		return;
	}
	InstancedReference &ref = instanced_reference();
	ref.set_count((int)state.range(0));
	for (auto _ : state)
		ref.frame(s);
	state.counters["draw_calls"] = 1;
	s.rasterizer->set_render_target(RID(), false, false);
}
BENCHMARK(BM_GL_InstancedArrays)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace
