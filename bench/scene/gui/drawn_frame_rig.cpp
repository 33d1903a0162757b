// The two sides of the drawn-frame benchmarks (see drawn_frame_rig.h). This
// file meets the engine, GLX and FLTK at once, so it is compiled on its own
// (outside the unity batches), with the engine's headers first and X11's
// Font type renamed: the engine has a Font class of its own.

#include "bench/scene/gui/drawn_frame_rig.h"

#include "core/message_queue.h"
#include "drivers/gles2/rasterizer_gles2.h"
#include "drivers/png/image_loader_png.h"
#include "scene/gui/control.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"
#include "scene/resources/default_theme/default_theme.h"
#include "scene/scene_string_names.h"
#include "servers/physics/physics_server_sw.h"
#include "servers/physics_2d/physics_2d_server_sw.h"
#include "servers/spatial_sound/spatial_sound_server_sw.h"
#include "servers/spatial_sound_2d/spatial_sound_2d_server_sw.h"
#include "servers/visual/visual_server_raster.h"
#include "tests/support/x11_test_display.h"

#define Font XFont
#include <GL/glew.h>
#include <GL/glx.h>
#include <X11/Xlib.h>

#include <FL/Fl.H>
#include <FL/Fl_Double_Window.H>
#include <FL/x.H>
#undef Font

#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// Defined by the scene benchmarks' start-up (bench_scene_setup.cpp).
void bench_scene_set_video_mode(int p_width, int p_height);
void bench_scene_set_frame_clock(bool p_on);
void bench_scene_step_frame_clock(uint64_t p_usec);

namespace {

// Our side's connection, kept open for the process so that Mesa's driver is
// loaded once.
Display *drawn_display = nullptr;

} // namespace

bool drawn_frame_display_ready() {
	static int ready = -1;
	if (ready >= 0)
		return ready == 1;
	ready = 0;
	setenv("LP_NUM_THREADS", "1", 0);
	const char *given = getenv("DISPLAY");
	if (given && *given)
		drawn_display = XOpenDisplay(nullptr);
	if (!drawn_display) {
		// Lives as long as the process; the server goes with it.
		X11TestDisplay *server = new X11TestDisplay;
		if (!server->start(1920, 1080)) { // room for a 1280x720 window
			fprintf(stderr, "drawn frames: no X display\n");
			return false;
		}
		drawn_display = XOpenDisplay(nullptr);
	}
	ready = drawn_display ? 1 : 0;
	return ready == 1;
}

// [SECTION] the frame recorder (see DrawnGlRecording)

struct DrawnGlState {
	GLboolean blend = GL_FALSE;
	GLint blend_func[4] = { GL_ONE, GL_ZERO, GL_ONE, GL_ZERO }; // source and destination, RGB then alpha
	GLint blend_equation[2] = { GL_FUNC_ADD, GL_FUNC_ADD };
	GLboolean scissor = GL_FALSE;
	GLint scissor_box[4] = { 0, 0, 0, 0 };
	GLboolean color_mask[4] = { GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE };
	int texture = -1; // index into the recording's textures
	GLint filters[2] = { GL_NEAREST, GL_NEAREST }; // minification, magnification
	GLfloat line_width = 1;
};

// Eight floats a vertex: x and y in clip space, u, v, r, g, b, a.
struct DrawnGlOp {
	bool clear = false;
	GLbitfield mask = 0;
	GLfloat clear_color[4] = { 0, 0, 0, 0 };
	GLenum mode = GL_TRIANGLES;
	std::vector<float> vertices;
	std::vector<uint16_t> indices;
	bool indexed = false;
	DrawnGlState state;
};

struct DrawnGlTexture {
	GLuint name = 0; // in the recorded context
	int width = 0, height = 0;
	GLint wrap[2] = { GL_REPEAT, GL_REPEAT };
	GLenum format = GL_RGBA; // as stored, and of the texels read back
	std::vector<uint8_t> rgba;
	bool mipmaps = false; // some draw minified it through its mipmaps
};

struct DrawnGlRecording {
	std::vector<DrawnGlOp> ops;
	std::vector<DrawnGlTexture> textures;
	std::string failure; // why the frame cannot be replayed; empty when it can
};

namespace {

DrawnGlRecording *drawn_recording = nullptr; // while a frame is recorded

void drawn_record_state(DrawnGlState &r_state) {
	DrawnGlRecording &rec = *drawn_recording;
	r_state.blend = glIsEnabled(GL_BLEND);
	glGetIntegerv(GL_BLEND_SRC_RGB, &r_state.blend_func[0]);
	glGetIntegerv(GL_BLEND_DST_RGB, &r_state.blend_func[1]);
	glGetIntegerv(GL_BLEND_SRC_ALPHA, &r_state.blend_func[2]);
	glGetIntegerv(GL_BLEND_DST_ALPHA, &r_state.blend_func[3]);
	glGetIntegerv(GL_BLEND_EQUATION_RGB, &r_state.blend_equation[0]);
	glGetIntegerv(GL_BLEND_EQUATION_ALPHA, &r_state.blend_equation[1]);
	r_state.scissor = glIsEnabled(GL_SCISSOR_TEST);
	glGetIntegerv(GL_SCISSOR_BOX, r_state.scissor_box);
	glGetBooleanv(GL_COLOR_WRITEMASK, r_state.color_mask);
	glGetFloatv(GL_LINE_WIDTH, &r_state.line_width);
	GLint unit = 0, name = 0;
	glGetIntegerv(GL_ACTIVE_TEXTURE, &unit);
	if (unit != GL_TEXTURE0)
		rec.failure = "a draw through a texture unit other than the first";
	glGetIntegerv(GL_TEXTURE_BINDING_2D, &name);
	r_state.texture = -1;
	if (!name)
		return;
	glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &r_state.filters[0]);
	glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &r_state.filters[1]);
	const bool mipmapped = r_state.filters[0] != GL_NEAREST && r_state.filters[0] != GL_LINEAR;
	for (size_t i = 0; i < rec.textures.size(); i++) {
		if (rec.textures[i].name == GLuint(name)) {
			r_state.texture = int(i);
			rec.textures[i].mipmaps |= mipmapped;
			return;
		}
	}
	DrawnGlTexture t;
	t.name = name;
	glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &t.width);
	glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &t.height);
	glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &t.wrap[0]);
	glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &t.wrap[1]);
	t.mipmaps = mipmapped;
	// Read back in the layout it is stored in (a luminance texture read as
	// RGBA would give its luminance in red alone), and uploaded so again.
	GLint internal = GL_RGBA;
	glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &internal);
	switch (internal) {
		case GL_LUMINANCE:
		case GL_LUMINANCE8:
			t.format = GL_LUMINANCE;
			break;
		case GL_LUMINANCE_ALPHA:
		case GL_LUMINANCE8_ALPHA8:
			t.format = GL_LUMINANCE_ALPHA;
			break;
		case GL_ALPHA:
		case GL_ALPHA8:
			t.format = GL_ALPHA;
			break;
		case GL_RGB:
		case GL_RGB8:
			t.format = GL_RGB;
			break;
		case GL_RGBA:
		case GL_RGBA8:
			t.format = GL_RGBA;
			break;
		default:
			rec.failure = "a texture of a format the recorder does not read back";
			return;
	}
	const int channels = t.format == GL_RGBA ? 4 : t.format == GL_RGB ? 3 : t.format == GL_LUMINANCE_ALPHA ? 2 : 1;
	t.rgba.resize(size_t(t.width) * t.height * channels);
	glPixelStorei(GL_PACK_ALIGNMENT, 1);
	if (!t.rgba.empty())
		glGetTexImage(GL_TEXTURE_2D, 0, t.format, GL_UNSIGNED_BYTE, t.rgba.data());
	r_state.texture = int(rec.textures.size());
	rec.textures.push_back(t);
}

// The vertices p_count attribute p_index gives, four floats each (missing
// components as GL fills them: 0, 0, 0, 1); false when the array cannot be
// read.
bool drawn_record_attrib(GLuint p_index, int p_count, std::vector<float> &r_values) {
	r_values.assign(size_t(p_count) * 4, 0.0f);
	GLint enabled = 0;
	glGetVertexAttribiv(p_index, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
	if (!enabled) {
		GLfloat current[4] = { 0, 0, 0, 1 };
		glGetVertexAttribfv(p_index, GL_CURRENT_VERTEX_ATTRIB, current);
		for (int v = 0; v < p_count; v++)
			memcpy(&r_values[size_t(v) * 4], current, sizeof(current));
		return true;
	}
	GLint size = 4, type = GL_FLOAT, stride = 0, buffer = 0;
	glGetVertexAttribiv(p_index, GL_VERTEX_ATTRIB_ARRAY_SIZE, &size);
	glGetVertexAttribiv(p_index, GL_VERTEX_ATTRIB_ARRAY_TYPE, &type);
	glGetVertexAttribiv(p_index, GL_VERTEX_ATTRIB_ARRAY_STRIDE, &stride);
	glGetVertexAttribiv(p_index, GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING, &buffer);
	void *pointer = nullptr;
	glGetVertexAttribPointerv(p_index, GL_VERTEX_ATTRIB_ARRAY_POINTER, &pointer);
	if (type != GL_FLOAT || size < 1 || size > 4)
		return false;
	if (stride == 0)
		stride = size * 4;
	std::vector<uint8_t> data;
	const uint8_t *base = static_cast<const uint8_t *>(pointer);
	if (buffer) {
		GLint bound = 0, bytes = 0;
		glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &bound);
		glBindBuffer(GL_ARRAY_BUFFER, buffer);
		glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &bytes);
		data.resize(bytes);
		if (bytes)
			glGetBufferSubData(GL_ARRAY_BUFFER, 0, bytes, data.data());
		glBindBuffer(GL_ARRAY_BUFFER, bound);
		const uintptr_t offset = reinterpret_cast<uintptr_t>(pointer);
		if (p_count > 0 && offset + uintptr_t(p_count - 1) * stride + size * 4 > data.size())
			return false;
		base = data.data() + offset;
	}
	for (int v = 0; v < p_count; v++) {
		float *out = &r_values[size_t(v) * 4];
		out[3] = 1;
		memcpy(out, base + size_t(v) * stride, size_t(size) * 4);
	}
	return true;
}

// Column-major 4 x 4, as GL keeps uniforms.
void drawn_uniform_matrix(GLint p_program, const char *p_name, float *r_matrix) {
	for (int i = 0; i < 16; i++)
		r_matrix[i] = (i % 5 == 0) ? 1.0f : 0.0f;
	const GLint location = glGetUniformLocation(p_program, p_name);
	if (location >= 0)
		glGetUniformfv(p_program, location, r_matrix);
}

void drawn_transform(const float *p_matrix, float *r_vector) {
	float out[4];
	for (int row = 0; row < 4; row++)
		out[row] = p_matrix[row] * r_vector[0] + p_matrix[4 + row] * r_vector[1] + p_matrix[8 + row] * r_vector[2] + p_matrix[12 + row] * r_vector[3];
	memcpy(r_vector, out, sizeof(out));
}

// Records a draw of p_count vertices from p_first, or of p_count indices.
void drawn_record_draw(GLenum p_mode, GLint p_first, GLsizei p_count, GLenum p_type, const void *p_indices, bool p_indexed) {
	DrawnGlRecording &rec = *drawn_recording;
	if (!rec.failure.empty() || p_count <= 0)
		return;
	DrawnGlOp op;
	op.mode = p_mode;
	op.indexed = p_indexed;
	int vertex_count = p_first + p_count;
	if (p_indexed) {
		if (p_type != GL_UNSIGNED_SHORT) {
			rec.failure = "a draw with indices other than 16-bit";
			return;
		}
		op.indices.resize(p_count);
		GLint buffer = 0;
		glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &buffer);
		if (buffer)
			glGetBufferSubData(GL_ELEMENT_ARRAY_BUFFER, reinterpret_cast<GLintptr>(p_indices), GLsizeiptr(p_count) * 2, op.indices.data());
		else
			memcpy(op.indices.data(), p_indices, size_t(p_count) * 2);
		vertex_count = 0;
		for (uint16_t i : op.indices)
			vertex_count = i + 1 > vertex_count ? i + 1 : vertex_count;
	}
	std::vector<float> positions, colors, uvs;
	if (!drawn_record_attrib(0, vertex_count, positions) || !drawn_record_attrib(3, vertex_count, colors) || !drawn_record_attrib(4, vertex_count, uvs)) {
		rec.failure = "a vertex array the recorder cannot read";
		return;
	}
	GLint program = 0;
	glGetIntegerv(GL_CURRENT_PROGRAM, &program);
	float projection[16], modelview[16], extra[16];
	drawn_uniform_matrix(program, "projection_matrix", projection);
	drawn_uniform_matrix(program, "modelview_matrix", modelview);
	drawn_uniform_matrix(program, "extra_matrix", extra);
	const int from = p_indexed ? 0 : p_first;
	op.vertices.resize(size_t(vertex_count - from) * 8);
	for (int v = from; v < vertex_count; v++) {
		float pos[4];
		memcpy(pos, &positions[size_t(v) * 4], sizeof(pos));
		drawn_transform(extra, pos);
		drawn_transform(modelview, pos);
		drawn_transform(projection, pos);
		float *out = &op.vertices[size_t(v - from) * 8];
		out[0] = pos[0] / pos[3];
		out[1] = pos[1] / pos[3];
		out[2] = uvs[size_t(v) * 4];
		out[3] = uvs[size_t(v) * 4 + 1];
		memcpy(out + 4, &colors[size_t(v) * 4], 4 * sizeof(float));
	}
	drawn_record_state(op.state);
	rec.ops.push_back(std::move(op));
}

void drawn_record_clear(GLbitfield p_mask) {
	DrawnGlOp op;
	op.clear = true;
	op.mask = p_mask;
	glGetFloatv(GL_COLOR_CLEAR_VALUE, op.clear_color);
	drawn_record_state(op.state);
	drawn_recording->ops.push_back(std::move(op));
}

} // namespace

void drawn_gl_record_begin() {
	delete drawn_recording;
	drawn_recording = new DrawnGlRecording;
}

DrawnGlRecording *drawn_gl_record_end() {
	DrawnGlRecording *rec = drawn_recording;
	drawn_recording = nullptr;
	if (rec && !rec->failure.empty()) {
		fprintf(stderr, "drawn frames: the frame cannot be replayed: %s\n", rec->failure.c_str());
		delete rec;
		return nullptr;
	}
	return rec;
}

void drawn_gl_recording_free(DrawnGlRecording *p_recording) {
	delete p_recording;
}

// [SECTION] the draw counter
//
// The executable's definitions come first in the dynamic linker's search, so
// the engine's calls (linked in statically) and a shared library's (Irrlicht)
// both land here; the driver's entry points are found behind them.

namespace {
unsigned long long drawn_gl_draws = 0;
unsigned long long drawn_gl_vertices = 0; // vertices the draws were given (indices for glDrawElements)

template <class F>
F drawn_next_gl(const char *p_name) {
	void *f = dlsym(RTLD_NEXT, p_name);
	if (!f) {
		fprintf(stderr, "drawn frames: no %s in the GL library\n", p_name);
		abort();
	}
	return reinterpret_cast<F>(f);
}
} // namespace

DrawnGlCount drawn_frame_gl_count() {
	return { drawn_gl_draws, drawn_gl_vertices };
}

void drawn_frame_report_draws(benchmark::State &p_state, const DrawnGlCount &p_before) {
	const double iterations = p_state.iterations() ? double(p_state.iterations()) : 1.0;
	p_state.counters["gl_draws"] = double(drawn_gl_draws - p_before.draws) / iterations;
	p_state.counters["gl_vertices"] = double(drawn_gl_vertices - p_before.vertices) / iterations;
}

extern "C" void glClear(GLbitfield p_mask) {
	static const auto next = drawn_next_gl<void (*)(GLbitfield)>("glClear");
	if (drawn_recording)
		drawn_record_clear(p_mask);
	next(p_mask);
}

extern "C" void glDrawArrays(GLenum p_mode, GLint p_first, GLsizei p_count) {
	static const auto next = drawn_next_gl<void (*)(GLenum, GLint, GLsizei)>("glDrawArrays");
	if (drawn_recording)
		drawn_record_draw(p_mode, p_first, p_count, 0, nullptr, false);
	drawn_gl_draws++;
	drawn_gl_vertices += p_count > 0 ? p_count : 0;
	next(p_mode, p_first, p_count);
}

extern "C" void glDrawElements(GLenum p_mode, GLsizei p_count, GLenum p_type, const void *p_indices) {
	static const auto next = drawn_next_gl<void (*)(GLenum, GLsizei, GLenum, const void *)>("glDrawElements");
	if (drawn_recording)
		drawn_record_draw(p_mode, 0, p_count, p_type, p_indices, true);
	drawn_gl_draws++;
	drawn_gl_vertices += p_count > 0 ? p_count : 0;
	next(p_mode, p_count, p_type, p_indices);
}

// glDrawRangeElements is not linked but looked up through GLX, by GLEW (the
// engine's loader) and by Irrlicht alike: the look-ups hand out this one.
namespace {
using DrawnRangeElements = void (*)(GLenum, GLuint, GLuint, GLsizei, GLenum, const void *);
DrawnRangeElements drawn_next_range_elements = nullptr;

void drawn_range_elements(GLenum p_mode, GLuint p_start, GLuint p_end, GLsizei p_count, GLenum p_type, const void *p_indices) {
	if (drawn_recording)
		drawn_record_draw(p_mode, 0, p_count, p_type, p_indices, true);
	drawn_gl_draws++;
	drawn_gl_vertices += p_count > 0 ? p_count : 0;
	drawn_next_range_elements(p_mode, p_start, p_end, p_count, p_type, p_indices);
}

// Instanced draws count once, with the vertices of all their instances.
using DrawnElementsInstanced = void (*)(GLenum, GLsizei, GLenum, const void *, GLsizei);
using DrawnArraysInstanced = void (*)(GLenum, GLint, GLsizei, GLsizei);
DrawnElementsInstanced drawn_next_elements_instanced = nullptr;
DrawnArraysInstanced drawn_next_arrays_instanced = nullptr;

void drawn_elements_instanced(GLenum p_mode, GLsizei p_count, GLenum p_type, const void *p_indices, GLsizei p_instances) {
	drawn_gl_draws++;
	drawn_gl_vertices += p_count > 0 && p_instances > 0 ? (unsigned long long)p_count * p_instances : 0;
	drawn_next_elements_instanced(p_mode, p_count, p_type, p_indices, p_instances);
}

void drawn_arrays_instanced(GLenum p_mode, GLint p_first, GLsizei p_count, GLsizei p_instances) {
	drawn_gl_draws++;
	drawn_gl_vertices += p_count > 0 && p_instances > 0 ? (unsigned long long)p_count * p_instances : 0;
	drawn_next_arrays_instanced(p_mode, p_first, p_count, p_instances);
}

__GLXextFuncPtr drawn_look_up(const char *p_look_up, const GLubyte *p_name) {
	const auto next = drawn_next_gl<__GLXextFuncPtr (*)(const GLubyte *)>(p_look_up);
	const __GLXextFuncPtr f = next(p_name);
	const char *name = reinterpret_cast<const char *>(p_name);
	if (f && name && strcmp(name, "glDrawRangeElements") == 0) {
		drawn_next_range_elements = reinterpret_cast<DrawnRangeElements>(f);
		return reinterpret_cast<__GLXextFuncPtr>(&drawn_range_elements);
	}
	if (f && name && (strcmp(name, "glDrawElementsInstancedARB") == 0 || strcmp(name, "glDrawElementsInstanced") == 0)) {
		drawn_next_elements_instanced = reinterpret_cast<DrawnElementsInstanced>(f);
		return reinterpret_cast<__GLXextFuncPtr>(&drawn_elements_instanced);
	}
	if (f && name && (strcmp(name, "glDrawArraysInstancedARB") == 0 || strcmp(name, "glDrawArraysInstanced") == 0)) {
		drawn_next_arrays_instanced = reinterpret_cast<DrawnArraysInstanced>(f);
		return reinterpret_cast<__GLXextFuncPtr>(&drawn_arrays_instanced);
	}
	return f;
}
} // namespace

extern "C" __GLXextFuncPtr glXGetProcAddressARB(const GLubyte *p_name) {
	return drawn_look_up("glXGetProcAddressARB", p_name);
}

extern "C" __GLXextFuncPtr glXGetProcAddress(const GLubyte *p_name) {
	return drawn_look_up("glXGetProcAddress", p_name);
}

// [SECTION] a GLX window (ours, and the bare floor under it)

struct DrawnGlxWindow {
	Window window = 0;
	Colormap colormap = 0;
	GLXContext context = nullptr;
	// Whether the swap itself returns with the picture on the server. On
	// Mesa's software renderer (a direct context) it does: the swap waits for
	// the rasterizer, puts the image through shared memory and waits for the
	// server to take it before that memory is drawn again; and the first GL
	// call of the next frame asks the server for the window's size, a round
	// trip behind every request before it. A glFinish and an XSync after it
	// would only add an idle round trip that no game's frame makes. With any
	// other driver the swap may return early, and both stay.
	bool swap_waits = false;

	// Maps a double-buffered window at (0, 0) and makes its context current.
	bool open(int p_width, int p_height) {
		Display *display = drawn_display;
		int attributes[] = { GLX_RGBA, GLX_DOUBLEBUFFER, GLX_RED_SIZE, 8, GLX_GREEN_SIZE, 8, GLX_BLUE_SIZE, 8, GLX_DEPTH_SIZE, 16, None };
		XVisualInfo *visual = glXChooseVisual(display, DefaultScreen(display), attributes);
		if (!visual)
			return false;
		const Window root_window = RootWindow(display, visual->screen);
		colormap = XCreateColormap(display, root_window, visual->visual, AllocNone);
		XSetWindowAttributes swa = {};
		swa.colormap = colormap;
		window = XCreateWindow(display, root_window, 0, 0, p_width, p_height, 0, visual->depth, InputOutput, visual->visual, CWColormap, &swa);
		XMapWindow(display, window);
		context = glXCreateContext(display, visual, nullptr, True);
		XFree(visual);
		if (!context || !glXMakeCurrent(display, window, context))
			return false;
		const char *renderer = (const char *)glGetString(GL_RENDERER);
		swap_waits = glXIsDirect(display, context) && renderer && strstr(renderer, "llvmpipe");
		return true;
	}

	// The end of every frame on a GL side: the swap, and the waits that put
	// the picture on the server when the swap does not.
	void present() {
		glXSwapBuffers(drawn_display, window);
		if (swap_waits)
			return;
		glFinish();
		XSync(drawn_display, False);
	}

	void close() {
		glXMakeCurrent(drawn_display, None, nullptr);
		if (context)
			glXDestroyContext(drawn_display, context);
		if (window)
			XDestroyWindow(drawn_display, window);
		if (colormap)
			XFreeColormap(drawn_display, colormap);
		XSync(drawn_display, False);
		context = nullptr;
		window = 0;
		colormap = 0;
	}
};

bool DrawnBareGlWindow::open(int p_width, int p_height) {
	if (glx || !drawn_frame_display_ready())
		return false;
	glx = new DrawnGlxWindow;
	if (!glx->open(p_width, p_height))
		return false;
	glViewport(0, 0, p_width, p_height);
	glClearColor(0.25, 0.25, 0.25, 1.0);
	XSync(drawn_display, False);
	return true;
}

void DrawnBareGlWindow::frame() {
	glClear(GL_COLOR_BUFFER_BIT);
	glx->present();
}

void DrawnBareGlWindow::present() {
	glx->present();
}

void drawn_frame_read_back(int p_width, int p_height, unsigned char *r_rgb) {
	glFinish();
	glReadBuffer(GL_BACK);
	glPixelStorei(GL_PACK_ALIGNMENT, 1);
	glReadPixels(0, 0, p_width, p_height, GL_RGB, GL_UNSIGNED_BYTE, r_rgb);
}

int drawn_frame_covered(const std::vector<unsigned char> &p_rgb, const unsigned char p_background[3]) {
	int covered = 0;
	for (size_t i = 0; i + 2 < p_rgb.size(); i += 3)
		covered += p_rgb[i] != p_background[0] || p_rgb[i + 1] != p_background[1] || p_rgb[i + 2] != p_background[2];
	return covered;
}

int drawn_frame_covered(int p_width, int p_height, const unsigned char p_background[3]) {
	std::vector<unsigned char> rgb(size_t(p_width) * size_t(p_height) * 3);
	drawn_frame_read_back(p_width, p_height, rgb.data());
	return drawn_frame_covered(rgb, p_background);
}

DrawnBareGlWindow::~DrawnBareGlWindow() {
	if (!glx)
		return;
	glx->close();
	delete glx;
}

// [SECTION] the replay of a recorded frame

namespace {

const char *const DRAWN_REPLAY_VERTEX = "attribute vec2 vertex;\n"
										"attribute vec4 color_attrib;\n"
										"attribute vec2 uv_attrib;\n"
										"varying vec2 uv_interp;\n"
										"varying vec4 color_interp;\n"
										"void main() {\n"
										"	color_interp = color_attrib;\n"
										"	uv_interp = uv_attrib;\n"
										"	gl_Position = vec4(vertex, 0.0, 1.0);\n"
										"}\n";
const char *const DRAWN_REPLAY_FRAGMENT = "varying vec2 uv_interp;\n"
										  "varying vec4 color_interp;\n"
										  "uniform sampler2D texture;\n"
										  "void main() {\n"
										  "	gl_FragColor = color_interp * texture2D(texture, uv_interp);\n"
										  "}\n";

GLuint drawn_compile(GLenum p_kind, const char *p_source) {
	const GLuint shader = glCreateShader(p_kind);
	glShaderSource(shader, 1, &p_source, nullptr);
	glCompileShader(shader);
	GLint ok = 0;
	glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
	if (!ok)
		glDeleteShader(shader);
	return ok ? shader : 0;
}

} // namespace

unsigned drawn_gl_program(const char *p_vertex, const char *p_fragment, std::initializer_list<DrawnGlAttribute> p_attributes) {
	const GLuint vs = drawn_compile(GL_VERTEX_SHADER, p_vertex);
	const GLuint fs = drawn_compile(GL_FRAGMENT_SHADER, p_fragment);
	GLuint program = 0;
	if (vs && fs) {
		program = glCreateProgram();
		glAttachShader(program, vs);
		glAttachShader(program, fs);
		for (const DrawnGlAttribute &a : p_attributes)
			glBindAttribLocation(program, a.slot, a.name);
		glLinkProgram(program);
		GLint linked = 0;
		glGetProgramiv(program, GL_LINK_STATUS, &linked);
		if (!linked) {
			glDeleteProgram(program);
			program = 0;
		}
	}
	// A linked program keeps its shaders' code; deleted here, they go with it.
	if (vs)
		glDeleteShader(vs);
	if (fs)
		glDeleteShader(fs);
	return program;
}

struct DrawnGlReplay::Private {
	const DrawnGlRecording *recording = nullptr;
	int width = 0, height = 0;
	std::vector<GLuint> textures;
	GLuint program = 0, vbo = 0, ibo = 0;
};

bool DrawnGlReplay::open(int p_width, int p_height, const DrawnGlRecording *p_recording) {
	if (glx || !p_recording || !drawn_frame_display_ready())
		return false;
	glx = new DrawnGlxWindow;
	p = new Private;
	p->recording = p_recording;
	p->width = p_width;
	p->height = p_height;
	if (!glx->open(p_width, p_height))
		return false;
	// The engine's attribute slots: 0 position, 3 colour, 4 UV.
	p->program = drawn_gl_program(DRAWN_REPLAY_VERTEX, DRAWN_REPLAY_FRAGMENT, { { 0, "vertex" }, { 3, "color_attrib" }, { 4, "uv_attrib" } });
	if (!p->program)
		return false;
	glUseProgram(p->program);
	glUniform1i(glGetUniformLocation(p->program, "texture"), 0);
	for (const DrawnGlTexture &t : p_recording->textures) {
		GLuint name = 0;
		glGenTextures(1, &name);
		glBindTexture(GL_TEXTURE_2D, name);
		glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
		glTexImage2D(GL_TEXTURE_2D, 0, t.format, t.width, t.height, 0, t.format, GL_UNSIGNED_BYTE, t.rgba.data());
		glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, t.wrap[0]);
		glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, t.wrap[1]);
		if (t.mipmaps)
			glGenerateMipmap(GL_TEXTURE_2D);
		p->textures.push_back(name);
	}
	glGenBuffers(1, &p->vbo);
	glGenBuffers(1, &p->ibo);
	glViewport(0, 0, p_width, p_height);
	glDisable(GL_DEPTH_TEST);
	glDisable(GL_CULL_FACE);
	glClearDepth(1.0);
	XSync(drawn_display, False);
	return true;
}

namespace {
void drawn_read_back(int p_width, int p_height, std::vector<unsigned char> *r_pixels) {
	if (!r_pixels)
		return;
	r_pixels->resize(size_t(p_width) * p_height * 4);
	glPixelStorei(GL_PACK_ALIGNMENT, 1);
	glReadPixels(0, 0, p_width, p_height, GL_RGBA, GL_UNSIGNED_BYTE, r_pixels->data());
}
} // namespace

void DrawnGlReplay::frame(std::vector<unsigned char> *r_pixels) {
	for (const DrawnGlOp &op : p->recording->ops) {
		const DrawnGlState &st = op.state;
		if (st.blend)
			glEnable(GL_BLEND);
		else
			glDisable(GL_BLEND);
		glBlendFuncSeparate(st.blend_func[0], st.blend_func[1], st.blend_func[2], st.blend_func[3]);
		glBlendEquationSeparate(st.blend_equation[0], st.blend_equation[1]);
		if (st.scissor)
			glEnable(GL_SCISSOR_TEST);
		else
			glDisable(GL_SCISSOR_TEST);
		glScissor(st.scissor_box[0], st.scissor_box[1], st.scissor_box[2], st.scissor_box[3]);
		glColorMask(st.color_mask[0], st.color_mask[1], st.color_mask[2], st.color_mask[3]);
		if (op.clear) {
			glClearColor(op.clear_color[0], op.clear_color[1], op.clear_color[2], op.clear_color[3]);
			glClear(op.mask);
			continue;
		}
		glBindTexture(GL_TEXTURE_2D, st.texture >= 0 ? p->textures[st.texture] : 0);
		if (st.texture >= 0) {
			glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, st.filters[0]);
			glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, st.filters[1]);
		}
		glLineWidth(st.line_width);
		glBindBuffer(GL_ARRAY_BUFFER, p->vbo);
		glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(op.vertices.size() * sizeof(float)), op.vertices.data(), GL_STREAM_DRAW);
		const GLsizei stride = 8 * sizeof(float);
		glEnableVertexAttribArray(0);
		glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, stride, nullptr);
		glEnableVertexAttribArray(3);
		glVertexAttribPointer(3, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void *>(4 * sizeof(float)));
		glEnableVertexAttribArray(4);
		glVertexAttribPointer(4, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void *>(2 * sizeof(float)));
		if (op.indexed) {
			glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, p->ibo);
			glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(op.indices.size() * 2), op.indices.data(), GL_STREAM_DRAW);
			glDrawElements(op.mode, GLsizei(op.indices.size()), GL_UNSIGNED_SHORT, nullptr);
		} else {
			glDrawArrays(op.mode, 0, GLsizei(op.vertices.size() / 8));
		}
	}
	drawn_read_back(p->width, p->height, r_pixels);
	glx->present();
}

DrawnGlReplay::~DrawnGlReplay() {
	if (glx) {
		if (p && glXGetCurrentContext() == glx->context) {
			if (!p->textures.empty())
				glDeleteTextures(GLsizei(p->textures.size()), p->textures.data());
			glDeleteBuffers(1, &p->vbo);
			glDeleteBuffers(1, &p->ibo);
			if (p->program)
				glDeleteProgram(p->program);
		}
		glx->close();
		delete glx;
	}
	delete p;
}

// [SECTION] our side

struct DrawnScene::Private {
	int width = 0, height = 0;
	DrawnGlxWindow glx;
	ImageLoaderPNG png; // the default theme's images are PNG
	RasterizerGLES2 *rasterizer = nullptr;
	VisualServerRaster *vs = nullptr;
	// The worlds of the root viewport make their spaces in these.
	PhysicsServerSW *physics = nullptr;
	Physics2DServerSW *physics_2d = nullptr;
	SpatialSoundServerSW *sound = nullptr;
	SpatialSound2DServerSW *sound_2d = nullptr;
	SceneTree *tree = nullptr;
	Control *root = nullptr;
	bool theme = false;
	bool frame_clock = false;
	uint64_t frames = 0; // drawn with the frame clock
	std::vector<unsigned char> *pixels = nullptr; // read back when set
};

bool DrawnScene::open(int p_width, int p_height) {
	if (p || !drawn_frame_display_ready())
		return false;
	p = new Private;
	p->width = p_width;
	p->height = p_height;
	if (!p->glx.open(p_width, p_height))
		return false;

	bench_scene_set_video_mode(p_width, p_height);
	p->rasterizer = memnew(RasterizerGLES2(false, true, true, false));
	p->vs = memnew(VisualServerRaster(p->rasterizer));
	p->vs->init();
	if (!p->rasterizer->is_initialized())
		return false;
	p->vs->set_default_clear_color(Color(0.25, 0.25, 0.25));
	// Physics and sound servers of its own only where none is current (the
	// first of each stays the singleton; another benchmark's are kept).
	if (!PhysicsServer::get_singleton())
		p->physics = memnew(PhysicsServerSW);
	if (!Physics2DServer::get_singleton())
		p->physics_2d = memnew(Physics2DServerSW);
	if (!SpatialSoundServer::get_singleton())
		p->sound = memnew(SpatialSoundServerSW);
	if (!SpatialSound2DServer::get_singleton())
		p->sound_2d = memnew(SpatialSound2DServerSW);
	SceneStringNames::create();
	make_default_theme();
	p->theme = true;
	p->tree = memnew(SceneTree);
	p->tree->init();
	p->root = memnew(Control);
	p->root->set_size(Size2(p_width, p_height));
	p->tree->get_root()->add_child(p->root);
	XSync(drawn_display, False);
	return true;
}

SceneTree *DrawnScene::tree() const {
	return p ? p->tree : nullptr;
}

Control *DrawnScene::root() const {
	return p ? p->root : nullptr;
}

void DrawnScene::use_frame_clock() {
	bench_scene_set_frame_clock(true);
	p->frame_clock = true;
	p->frames = 0;
}

void DrawnScene::read_back(std::vector<unsigned char> *r_pixels) {
	p->pixels = r_pixels;
}

void DrawnScene::frame() {
	if (p->frame_clock) {
		// Whole microseconds that add up to 1/60 s a frame.
		const uint64_t before = uint64_t(p->frames * DRAWN_FRAME_USEC);
		p->frames++;
		bench_scene_step_frame_clock(uint64_t(p->frames * DRAWN_FRAME_USEC) - before);
	}
	p->tree->idle(1.0f / 60.0f);
	MessageQueue::get_singleton()->flush();
	p->vs->draw();
	drawn_read_back(p->width, p->height, p->pixels);
	p->glx.present();
}

DrawnScene::~DrawnScene() {
	if (!p)
		return;
	if (p->tree) {
		p->tree->finish();
		memdelete(p->tree);
	}
	if (p->theme)
		clear_default_theme();
	MessageQueue::get_singleton()->flush();
	if (p->sound_2d)
		memdelete(p->sound_2d);
	if (p->sound)
		memdelete(p->sound);
	if (p->physics_2d)
		memdelete(p->physics_2d);
	if (p->physics)
		memdelete(p->physics);
	if (p->vs) {
		p->vs->finish();
		memdelete(p->vs);
	}
	if (p->rasterizer)
		memdelete(p->rasterizer);
	bench_scene_set_video_mode(0, 0);
	if (p->frame_clock)
		bench_scene_set_frame_clock(false);
	p->glx.close();
	delete p;
}

// [SECTION] FLTK's side

bool DrawnFltkWindow::open(int p_width, int p_height) {
	if (win || !drawn_frame_display_ready())
		return false;
	fl_open_display();
	win = new Fl_Double_Window(0, 0, p_width, p_height);
	return true;
}

void DrawnFltkWindow::show() {
	win->end();
	win->show();
	win->wait_for_expose();
	frame();
}

void DrawnFltkWindow::frame() {
	Fl::flush();
	XSync(fl_display, False);
	// The copies from the back buffer leave events behind; a program's loop
	// reads them.
	Fl::check();
}

DrawnFltkWindow::~DrawnFltkWindow() {
	if (!win)
		return;
	win->hide();
	delete win;
	Fl::check();
}
