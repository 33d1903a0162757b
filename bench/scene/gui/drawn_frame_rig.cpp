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
		if (!server->start(1280, 768)) { // room for a 1280x720 window
			fprintf(stderr, "drawn frames: no X display\n");
			return false;
		}
		drawn_display = XOpenDisplay(nullptr);
	}
	ready = drawn_display ? 1 : 0;
	return ready == 1;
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

extern "C" void glDrawArrays(GLenum p_mode, GLint p_first, GLsizei p_count) {
	static const auto next = drawn_next_gl<void (*)(GLenum, GLint, GLsizei)>("glDrawArrays");
	drawn_gl_draws++;
	drawn_gl_vertices += p_count > 0 ? p_count : 0;
	next(p_mode, p_first, p_count);
}

extern "C" void glDrawElements(GLenum p_mode, GLsizei p_count, GLenum p_type, const void *p_indices) {
	static const auto next = drawn_next_gl<void (*)(GLenum, GLsizei, GLenum, const void *)>("glDrawElements");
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

DrawnBareGlWindow::~DrawnBareGlWindow() {
	if (!glx)
		return;
	glx->close();
	delete glx;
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
