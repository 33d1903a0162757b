// Canvas batch drawing: N sprites (8x8 textured rects, one item each) with
// one or two alternating textures and 0, 1 or 3 lights, drawn by
// canvas_render_items into a 256x256 render target and finished with
// glFinish, batched and unbatched (one draw per rect, the renderer's
// reference path), beside two hand-written GL 2.1 loops over the same quads
// with the same texture changes: one client-array fan per quad and one
// vertex buffer drawn with one call per texture (the ceiling of batching).
// Counters: draw calls per frame, and the canvas program variants compiled
// by the first frame. Mesa's llvmpipe on a private Xvfb, one thread.

// The engine's headers come first: X11's headers define names (such as
// CursorShape) that the engine uses as identifiers.
#include "core/rid.h"
#include "drivers/gles2/rasterizer_gles2.h"
#include "tests/support/x11_test_display.h"

#include <GL/glew.h>
#include <GL/glx.h>
#include <X11/Xlib.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

typedef Rasterizer::CanvasItem CI;

const int TARGET = 256;

struct GLSetup {
	X11TestDisplay server;
	RasterizerGLES2 *rasterizer = nullptr;
	RID target;
	RID textures[2];
	bool ok = false;

	GLSetup() {
		RID_OwnerBase::init_rid();
		setenv("LP_NUM_THREADS", "1", 1);
		if (!server.start(64, 64))
			return;
		Display *display = XOpenDisplay(nullptr);
		int attributes[] = { GLX_RGBA, GLX_DOUBLEBUFFER, GLX_RED_SIZE, 8, GLX_GREEN_SIZE, 8, GLX_BLUE_SIZE, 8, GLX_DEPTH_SIZE, 16, None };
		XVisualInfo *visual = display ? glXChooseVisual(display, DefaultScreen(display), attributes) : nullptr;
		if (!visual)
			return;
		const Window root = RootWindow(display, visual->screen);
		XSetWindowAttributes swa = {};
		swa.colormap = XCreateColormap(display, root, visual->visual, AllocNone);
		const Window window = XCreateWindow(display, root, 0, 0, 64, 64, 0, visual->depth, InputOutput, visual->visual, CWColormap, &swa);
		GLXContext context = glXCreateContext(display, visual, nullptr, True);
		XFree(visual);
		if (!context || !glXMakeCurrent(display, window, context))
			return;
		rasterizer = new RasterizerGLES2(false, true, true, false);
		rasterizer->init();
		target = rasterizer->render_target_create();
		rasterizer->render_target_set_size(target, TARGET, TARGET);
		for (int t = 0; t < 2; t++) {
			Image img;
			img.create(8, 8, false, Image::FORMAT_RGBA);
			for (int y = 0; y < 8; y++)
				for (int x = 0; x < 8; x++)
					img.put_pixel(x, y, ((x + y + t) & 1) ? Color(1, 0.5, 0, 1) : Color(0, 0.5, 1, 0.5));
			textures[t] = rasterizer->texture_create();
			rasterizer->texture_allocate(textures[t], 8, 8, Image::FORMAT_RGBA, 0);
			rasterizer->texture_set_data(textures[t], img, VisualServer::CUBEMAP_LEFT);
		}
		ok = true;
	}

	unsigned int gl_texture(int p_index) { return rasterizer->get_texture(textures[p_index])->tex_id; }
};

GLSetup &gl() {
	static GLSetup *setup = new GLSetup; // lives for the process
	return *setup;
}

Rect2 sprite_rect(int i) {
	return Rect2((i * 37) % (TARGET - 8), (i * 101) % (TARGET - 8), 8, 8);
}

void begin_target(RasterizerGLES2 *r) {
	r->begin_frame();
	r->set_render_target(gl().target, false, false);
	VisualServer::ViewportRect vr;
	vr.width = TARGET;
	vr.height = TARGET;
	r->set_viewport(vr);
	r->clear_viewport(Color(0, 0, 0, 1));
	r->canvas_begin();
}

void BM_Canvas_Sprites(benchmark::State &state) {
	GLSetup &s = gl();
	if (!s.ok) {
		state.SkipWithError("no GL");
		return;
	}
	RasterizerGLES2 *r = s.rasterizer;
	const int count = (int)state.range(0);
	const int textures = (int)state.range(1);
	const int light_count = (int)state.range(2);
	r->set_canvas_batching(state.range(3) != 0);

	std::vector<CI *> items;
	for (int i = 0; i < count; i++) {
		CI *ci = new CI;
		ci->visible_rect = sprite_rect(i);
		CI::CommandRect *rect = memnew(CI::CommandRect);
		rect->rect = sprite_rect(i);
		rect->texture = s.textures[textures == 2 ? (i & 1) : 0];
		rect->modulate = Color(1, 1, 1, 1);
		ci->commands.push_back(rect);
		if (!items.empty())
			items.back()->next_in_z = ci;
		items.push_back(ci);
	}
	std::vector<Rasterizer::CanvasLight> lights(light_count);
	for (int l = 0; l < light_count; l++) {
		Rasterizer::CanvasLight &light = lights[l];
		light.texture = s.textures[0];
		light.light_rect = Rect2(-TARGET, -TARGET, TARGET * 2, TARGET * 2);
		light.light_transform = Matrix32(0, Vector2(TARGET / 2 + l * 10, TARGET / 2));
		light.shader_transform = Matrix32(Vector2(1.0 / TARGET, 0), Vector2(0, 1.0 / TARGET), Vector2());
		if (l + 1 < light_count)
			light.next_visible = &lights[l + 1];
	}
	Rasterizer::CanvasLight *first_light = light_count ? &lights[0] : nullptr;

	// The library runs this function more than once; the variants a light
	// count needs are compiled by its first frame in the process.
	static int first_frame_compiles[4] = { -1, -1, -1, -1 };
	const int compiles_before = r->get_canvas_compile_count();
	begin_target(r);
	r->canvas_render_items(items[0], 0, Color(1, 1, 1, 1), first_light);
	glFinish();
	if (first_frame_compiles[light_count] < 0)
		first_frame_compiles[light_count] = r->get_canvas_compile_count() - compiles_before;
	state.counters["first_frame_compiles"] = first_frame_compiles[light_count];

	for (auto _ : state) {
		begin_target(r);
		r->canvas_render_items(items[0], 0, Color(1, 1, 1, 1), first_light);
		glFinish();
	}
	state.counters["draw_calls"] = r->get_render_info(VisualServer::INFO_DRAW_CALLS_IN_FRAME);
	r->set_render_target(RID(), false, false);
	r->set_canvas_batching(true);
	for (CI *ci : items)
		delete ci;
}
// Arguments: sprites, textures, lights, batching.
BENCHMARK(BM_Canvas_Sprites)->ArgsProduct({ { 1000, 10000 }, { 1, 2 }, { 0, 1, 3 }, { 0, 1 } })->Unit(benchmark::kMillisecond);

// The hand-written references draw with their own minimal program: the
// texture times a constant colour through the same canvas projection.
struct Reference {
	GLuint program = 0;
	GLint projection = -1;
	GLuint vbo = 0;

	void init() {
		if (program)
			return;
		const char *vs = "#version 120\nattribute vec2 vertex; attribute vec2 uv; uniform mat4 projection; varying vec2 uv_interp;\n"
		                 "void main() { uv_interp = uv; gl_Position = projection * vec4(vertex, 0.0, 1.0); }\n";
		const char *fs = "#version 120\nuniform sampler2D tex; varying vec2 uv_interp;\nvoid main() { gl_FragColor = texture2D(tex, uv_interp); }\n";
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
		glBindAttribLocation(program, 4, "uv");
		glLinkProgram(program);
		projection = glGetUniformLocation(program, "projection");
		glGenBuffers(1, &vbo);
	}

	void begin() {
		glUseProgram(program);
		const GLfloat m[16] = { 2.0f / TARGET, 0, 0, 0, 0, 2.0f / TARGET, 0, 0, 0, 0, 1, 0, -1, -1, 0, 1 };
		glUniformMatrix4fv(projection, 1, GL_FALSE, m);
		glEnable(GL_BLEND);
		glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
		glClearColor(0, 0, 0, 1);
		glClear(GL_COLOR_BUFFER_BIT);
	}
};

Reference &reference() {
	static Reference ref;
	ref.init();
	return ref;
}

void BM_GL21_ClientArrayFans(benchmark::State &state) {
	GLSetup &s = gl();
	if (!s.ok) {
		state.SkipWithError("no GL");
		return;
	}
	Reference &ref = reference();
	const int count = (int)state.range(0);
	const int textures = (int)state.range(1);
	s.rasterizer->set_render_target(s.target, false, false);
	glViewport(0, 0, TARGET, TARGET);
	static const GLfloat uvs[8] = { 0, 0, 1, 0, 1, 1, 0, 1 };
	int draws = 0;
	// The renderer skips binding the program it believes is bound: it gets
	// its own back after the loop, or later engine runs draw with ours.
	GLint engine_program = 0;
	glGetIntegerv(GL_CURRENT_PROGRAM, &engine_program);
	for (auto _ : state) {
		ref.begin();
		glBindBuffer(GL_ARRAY_BUFFER, 0);
		glEnableVertexAttribArray(0);
		glEnableVertexAttribArray(4);
		glVertexAttribPointer(4, 2, GL_FLOAT, GL_FALSE, 0, uvs);
		GLuint bound = 0;
		draws = 0;
		for (int i = 0; i < count; i++) {
			const GLuint tex = s.gl_texture(textures == 2 ? (i & 1) : 0);
			if (tex != bound) {
				glBindTexture(GL_TEXTURE_2D, tex);
				bound = tex;
			}
			const Rect2 r = sprite_rect(i);
			const GLfloat quad[8] = { r.pos.x, r.pos.y, r.pos.x + 8, r.pos.y, r.pos.x + 8, r.pos.y + 8, r.pos.x, r.pos.y + 8 };
			glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, quad);
			glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
			draws++;
		}
		glFinish();
	}
	glUseProgram(engine_program);
	state.counters["draw_calls"] = draws;
	glDisableVertexAttribArray(4);
	s.rasterizer->set_render_target(RID(), false, false);
}
BENCHMARK(BM_GL21_ClientArrayFans)->ArgsProduct({ { 1000, 10000 }, { 1, 2 } })->Unit(benchmark::kMillisecond);

void BM_GL21_SingleVBO(benchmark::State &state) {
	GLSetup &s = gl();
	if (!s.ok) {
		state.SkipWithError("no GL");
		return;
	}
	Reference &ref = reference();
	const int count = (int)state.range(0);
	const int textures = (int)state.range(1);
	s.rasterizer->set_render_target(s.target, false, false);
	glViewport(0, 0, TARGET, TARGET);
	// Quads grouped by texture, 6 vertices (x, y, u, v) each.
	std::vector<GLfloat> data;
	int per_texture[2] = { 0, 0 };
	for (int t = 0; t < textures; t++) {
		for (int i = 0; i < count; i++) {
			if ((textures == 2 ? (i & 1) : 0) != t)
				continue;
			const Rect2 r = sprite_rect(i);
			const GLfloat x0 = r.pos.x, y0 = r.pos.y, x1 = x0 + 8, y1 = y0 + 8;
			const GLfloat v[24] = { x0, y0, 0, 0, x1, y0, 1, 0, x1, y1, 1, 1, x0, y0, 0, 0, x1, y1, 1, 1, x0, y1, 0, 1 };
			data.insert(data.end(), v, v + 24);
			per_texture[t]++;
		}
	}
	glBindBuffer(GL_ARRAY_BUFFER, ref.vbo);
	glBufferData(GL_ARRAY_BUFFER, data.size() * sizeof(GLfloat), data.data(), GL_STATIC_DRAW);
	int draws = 0;
	// The renderer skips binding the program it believes is bound: it gets
	// its own back after the loop, or later engine runs draw with ours.
	GLint engine_program = 0;
	glGetIntegerv(GL_CURRENT_PROGRAM, &engine_program);
	for (auto _ : state) {
		ref.begin();
		glBindBuffer(GL_ARRAY_BUFFER, ref.vbo);
		glEnableVertexAttribArray(0);
		glEnableVertexAttribArray(4);
		glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 16, (void *)0);
		glVertexAttribPointer(4, 2, GL_FLOAT, GL_FALSE, 16, (void *)8);
		int first = 0;
		draws = 0;
		for (int t = 0; t < textures; t++) {
			glBindTexture(GL_TEXTURE_2D, s.gl_texture(t));
			glDrawArrays(GL_TRIANGLES, first, per_texture[t] * 6);
			first += per_texture[t] * 6;
			draws++;
		}
		glFinish();
	}
	glUseProgram(engine_program);
	state.counters["draw_calls"] = draws;
	glBindBuffer(GL_ARRAY_BUFFER, 0);
	glDisableVertexAttribArray(4);
	s.rasterizer->set_render_target(RID(), false, false);
}
BENCHMARK(BM_GL21_SingleVBO)->ArgsProduct({ { 1000, 10000 }, { 1, 2 } })->Unit(benchmark::kMillisecond);

} // namespace
