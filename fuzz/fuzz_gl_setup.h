#pragma once

// What the GL-backed fuzz targets need before their first input: the core
// set-up, RIDs, a private Xvfb display (Mesa's software GL, one rasterizer
// thread), a 64x64 GLX window with a current context and an initialised
// GLES2 renderer. Everything lives for the whole process. GL errors other
// than refused GLSL are counted by a KHR_debug callback: the oracle of both
// targets is that accepted input never makes GL report one.

// The engine's headers come first: X11's headers define names (such as
// CursorShape) that the engine uses as identifiers.
#include "core/rid.h"
#include "drivers/gles2/rasterizer_gles2.h"
#include "fuzz/fuzz_core_setup.h"
#include "tests/support/x11_test_display.h"

#include <GL/glew.h>
#include <GL/glx.h>
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>

inline int &fuzz_gl_error_count() {
	static int count = 0;
	return count;
}

inline void GLAPIENTRY fuzz_gl_debug(GLenum p_source, GLenum p_type, GLuint, GLenum, GLsizei, const GLchar *p_message, const void *) {
	// Running out of memory for a huge (but allowed) texture is GL's answer
	// to a request, not a misuse.
	if (p_type == GL_DEBUG_TYPE_ERROR && p_source != GL_DEBUG_SOURCE_SHADER_COMPILER && !strstr(p_message, "GL_OUT_OF_MEMORY")) {
		fprintf(stderr, "GL error: %s\n", p_message);
		fuzz_gl_error_count()++;
	}
}

// Same size, format, mipmaps and bytes (Image::operator== compares buffer
// identity).
inline bool fuzz_same_image(const Image &p_a, const Image &p_b) {
	if (p_a.get_width() != p_b.get_width() || p_a.get_height() != p_b.get_height() || p_a.get_format() != p_b.get_format() || p_a.get_mipmaps() != p_b.get_mipmaps())
		return false;
	DVector<uint8_t> a = p_a.get_data(), b = p_b.get_data();
	if (a.size() != b.size())
		return false;
	DVector<uint8_t>::Read ra = a.read(), rb = b.read();
	return a.size() == 0 || memcmp(ra.ptr(), rb.ptr(), a.size()) == 0;
}

inline RasterizerGLES2 *fuzz_gl_setup() {
	static RasterizerGLES2 *rasterizer = nullptr;
	if (rasterizer)
		return rasterizer;
	fuzz_core_setup();
	RID_OwnerBase::init_rid();
	setenv("LP_NUM_THREADS", "1", 1);
	static X11TestDisplay *server = new X11TestDisplay;
	if (!server->start(64, 64)) {
		fprintf(stderr, "fuzz: no Xvfb display\n");
		abort();
	}
	static Display *display = XOpenDisplay(nullptr);
	int attributes[] = { GLX_RGBA, GLX_DOUBLEBUFFER, GLX_RED_SIZE, 8, GLX_GREEN_SIZE, 8, GLX_BLUE_SIZE, 8, GLX_DEPTH_SIZE, 16, None };
	XVisualInfo *visual = display ? glXChooseVisual(display, DefaultScreen(display), attributes) : nullptr;
	if (!visual) {
		fprintf(stderr, "fuzz: no GLX visual\n");
		abort();
	}
	const Window root = RootWindow(display, visual->screen);
	XSetWindowAttributes swa = {};
	swa.colormap = XCreateColormap(display, root, visual->visual, AllocNone);
	const Window window = XCreateWindow(display, root, 0, 0, 64, 64, 0, visual->depth, InputOutput, visual->visual, CWColormap, &swa);
	GLXContext context = glXCreateContext(display, visual, nullptr, True);
	XFree(visual);
	if (!context || !glXMakeCurrent(display, window, context)) {
		fprintf(stderr, "fuzz: no GL context\n");
		abort();
	}
	rasterizer = new RasterizerGLES2(false, true, true, false);
	rasterizer->init();
	glEnable(GL_DEBUG_OUTPUT);
	glEnable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
	glDebugMessageCallback(fuzz_gl_debug, nullptr);
	return rasterizer;
}
