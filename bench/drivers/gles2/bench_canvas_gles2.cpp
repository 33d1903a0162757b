// Canvas batch drawing: N sprites (8x8 textured rects, one item each) with
// one or two alternating textures and 0, 1 or 3 lights, drawn by
// canvas_render_items into a 256x256 render target and finished with
// glFinish, batched and unbatched (one draw per rect, the renderer's
// reference path), beside two hand-written GL 2.1 loops over the same quads
// with the same texture changes: one client-array fan per quad and one
// vertex buffer drawn with one call per texture (the ceiling of batching).
// Counters: draw calls per frame, and the canvas program variants compiled
// by the first frame.
//
// Whole frames through the visual server (walk, z lists, renderer) into a
// 256x256 viewport render target, N = 1,000 and 10,000 sprites of one
// texture moving every frame, batched and unbatched: as N canvas items (one
// per sprite node, each moved with canvas_item_set_transform) and as one
// item re-recording N texture rects (a node's _draw). Reference: the same
// moving quads built on the CPU each frame into one vertex buffer, one draw
// (a sprite batch). Mesa's llvmpipe on a private Xvfb, one thread.

// The engine's headers come first: X11's headers define names (such as
// CursorShape) that the engine uses as identifiers.
#include "core/rid.h"
#include "drivers/gles2/rasterizer_gles2.h"
#include "servers/visual/visual_server_raster.h"
#include "tests/support/x11_test_display.h"

#include <GL/glew.h>
#include <GL/glx.h>
#include <X11/Xlib.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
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
struct HandWrittenGL {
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

HandWrittenGL &reference() {
	static HandWrittenGL ref;
	ref.init();
	return ref;
}

void BM_GL21_ClientArrayFans(benchmark::State &state) {
	GLSetup &s = gl();
	if (!s.ok) {
		state.SkipWithError("no GL");
		return;
	}
	HandWrittenGL &ref = reference();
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
	HandWrittenGL &ref = reference();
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

/* WHOLE FRAMES THROUGH THE VISUAL SERVER */

// Sprite i at frame f: a fixed scatter, shifted by one pixel every other
// frame so every frame moves every sprite.
Vector2 moving_sprite(int i, int p_frame) {
	return sprite_rect(i).pos + Vector2(p_frame & 1, 0);
}

struct ServerScene {
	VisualServerRaster *vs = nullptr;
	RasterizerGLES2 *rasterizer = nullptr;
	RID viewport, canvas, texture, draw_item;
	std::vector<RID> items;

	ServerScene() {
		rasterizer = memnew(RasterizerGLES2(false, true, true, false));
		vs = memnew(VisualServerRaster(rasterizer));
		vs->init();
		viewport = vs->viewport_create();
		VisualServer::ViewportRect rect;
		rect.width = TARGET;
		rect.height = TARGET;
		vs->viewport_set_rect(viewport, rect);
		vs->viewport_set_as_render_target(viewport, true);
		vs->viewport_set_render_target_update_mode(viewport, VisualServer::RENDER_TARGET_UPDATE_ALWAYS);
		canvas = vs->canvas_create();
		vs->viewport_attach_canvas(viewport, canvas);
		Image img;
		img.create(8, 8, false, Image::FORMAT_RGBA);
		for (int y = 0; y < 8; y++)
			for (int x = 0; x < 8; x++)
				img.put_pixel(x, y, ((x + y) & 1) ? Color(1, 0.5, 0, 1) : Color(0, 0.5, 1, 0.5));
		texture = vs->texture_create();
		vs->texture_allocate(texture, 8, 8, Image::FORMAT_RGBA, 0);
		vs->texture_set_data(texture, img, VisualServer::CUBEMAP_LEFT);
	}

	~ServerScene() {
		for (RID item : items)
			vs->free(item);
		if (draw_item.is_valid())
			vs->free(draw_item);
		vs->free(texture);
		vs->free(canvas);
		vs->free(viewport);
		vs->finish();
		memdelete(vs);
		memdelete(rasterizer);
	}

	// One item per sprite, as sprite nodes make.
	void make_sprite_items(int p_count) {
		for (int i = 0; i < p_count; i++) {
			RID item = vs->canvas_item_create();
			vs->canvas_item_set_parent(item, canvas);
			vs->canvas_item_add_texture_rect(item, Rect2(0, 0, 8, 8), texture, false, Color(1, 1, 1), false);
			items.push_back(item);
		}
	}

	void move_sprite_items(int p_frame) {
		for (size_t i = 0; i < items.size(); i++)
			vs->canvas_item_set_transform(items[i], Matrix32(0, moving_sprite(i, p_frame)));
	}

	// One item drawing every sprite, as a node's _draw records them.
	void redraw_one_item(int p_count, int p_frame) {
		if (!draw_item.is_valid()) {
			draw_item = vs->canvas_item_create();
			vs->canvas_item_set_parent(draw_item, canvas);
		}
		vs->canvas_item_clear(draw_item);
		for (int i = 0; i < p_count; i++)
			vs->canvas_item_add_texture_rect(draw_item, Rect2(moving_sprite(i, p_frame), Size2(8, 8)), texture, false, Color(1, 1, 1), false);
	}
};

// Arguments: sprites, batching; range(2) picks items (0) or one item (1).
void server_frames(benchmark::State &state, bool p_one_item) {
	if (!gl().ok) {
		state.SkipWithError("no GL");
		return;
	}
	const int count = (int)state.range(0);
	ServerScene scene;
	scene.rasterizer->set_canvas_batching(state.range(1) != 0);
	if (!p_one_item)
		scene.make_sprite_items(count);
	int frame = 0;
	for (auto _ : state) {
		if (p_one_item)
			scene.redraw_one_item(count, frame);
		else
			scene.move_sprite_items(frame);
		scene.vs->draw();
		glFinish();
		frame++;
	}
	state.counters["draw_calls"] = scene.rasterizer->get_render_info(VisualServer::INFO_DRAW_CALLS_IN_FRAME);
	state.SetItemsProcessed(state.iterations() * count);
}

void BM_Frame_SpriteItems(benchmark::State &state) {
	server_frames(state, false);
}
BENCHMARK(BM_Frame_SpriteItems)->ArgsProduct({ { 1000, 10000 }, { 0, 1 } })->Unit(benchmark::kMillisecond);

void BM_Frame_OneItemDrawingAll(benchmark::State &state) {
	server_frames(state, true);
}
BENCHMARK(BM_Frame_OneItemDrawingAll)->ArgsProduct({ { 1000, 10000 }, { 0, 1 } })->Unit(benchmark::kMillisecond);

// The sprite batch: positions and UVs written per frame, one upload, one
// draw, into the fixture's render target.
void BM_GL21_MovingSpriteBatch(benchmark::State &state) {
	GLSetup &s = gl();
	if (!s.ok) {
		state.SkipWithError("no GL");
		return;
	}
	HandWrittenGL &ref = reference();
	const int count = (int)state.range(0);
	s.rasterizer->set_render_target(s.target, false, false);
	glViewport(0, 0, TARGET, TARGET);
	std::vector<GLfloat> data(count * 24);
	GLint engine_program = 0;
	glGetIntegerv(GL_CURRENT_PROGRAM, &engine_program);
	int frame = 0;
	for (auto _ : state) {
		ref.begin();
		GLfloat *v = data.data();
		for (int i = 0; i < count; i++, v += 24) {
			const Vector2 p = moving_sprite(i, frame);
			const GLfloat x0 = p.x, y0 = p.y, x1 = x0 + 8, y1 = y0 + 8;
			const GLfloat quad[24] = { x0, y0, 0, 0, x1, y0, 1, 0, x1, y1, 1, 1, x0, y0, 0, 0, x1, y1, 1, 1, x0, y1, 0, 1 };
			memcpy(v, quad, sizeof(quad));
		}
		glBindBuffer(GL_ARRAY_BUFFER, ref.vbo);
		glBufferData(GL_ARRAY_BUFFER, data.size() * sizeof(GLfloat), data.data(), GL_STREAM_DRAW);
		glEnableVertexAttribArray(0);
		glEnableVertexAttribArray(4);
		glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 16, (void *)0);
		glVertexAttribPointer(4, 2, GL_FLOAT, GL_FALSE, 16, (void *)8);
		glBindTexture(GL_TEXTURE_2D, s.gl_texture(0));
		glDrawArrays(GL_TRIANGLES, 0, count * 6);
		glFinish();
		frame++;
	}
	glUseProgram(engine_program);
	state.counters["draw_calls"] = 1;
	state.SetItemsProcessed(state.iterations() * count);
	glBindBuffer(GL_ARRAY_BUFFER, 0);
	glDisableVertexAttribArray(4);
	s.rasterizer->set_render_target(RID(), false, false);
}
BENCHMARK(BM_GL21_MovingSpriteBatch)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace
