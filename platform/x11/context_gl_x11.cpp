#include "platform/x11/context_gl_x11.h"

#include <GL/gl.h>
#include <GL/glx.h>

#include "core/error_macros.h"
#include "core/os/memory.h"

#if defined(__SANITIZE_ADDRESS__)
#define ORVANE_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ORVANE_LEAK_CHECKED 1
#endif
#endif
#ifdef ORVANE_LEAK_CHECKED
#include <sanitizer/lsan_interface.h>
#endif

// The system GL driver keeps state from its one-time set-up (inside the first
// glXChooseFBConfig) that it never frees, and the driver is unloaded before the
// leak check runs, so the check can neither name nor suppress that block. The
// driver's set-up calls therefore run with the leak check paused on this
// thread; the engine allocates nothing of its own in between.
struct DriverSetupScope {
#ifdef ORVANE_LEAK_CHECKED
	DriverSetupScope() { __lsan_disable(); }
	~DriverSetupScope() { __lsan_enable(); }
#else
	// User-provided, so an unchecked build does not see an unused variable.
	DriverSetupScope() {}
	~DriverSetupScope() {}
#endif
};

struct ContextGL_X11_Private {
	GLXContext glx_context = nullptr;
	XVisualInfo *visual = nullptr; // of the chosen configuration; the window is made with it
};

typedef GLXContext (*GLXCreateContextAttribsARBProc)(::Display *, GLXFBConfig, GLXContext, Bool, const int *);

#ifndef GLX_CONTEXT_MAJOR_VERSION_ARB
#define GLX_CONTEXT_MAJOR_VERSION_ARB 0x2091
#define GLX_CONTEXT_MINOR_VERSION_ARB 0x2092
#endif

void ContextGL_X11::release_current() {
	glXMakeCurrent(x11_display, None, nullptr);
}

void ContextGL_X11::make_current() {
	glXMakeCurrent(x11_display, x11_window, p->glx_context);
}

void ContextGL_X11::swap_buffers() {
	glXSwapBuffers(x11_display, x11_window);
}

Error ContextGL_X11::create_context() {
	CHECK_COND_V(p->glx_context, ERR_ALREADY_IN_USE);
	GLXCreateContextAttribsARBProc glXCreateContextAttribsARB = (GLXCreateContextAttribsARBProc)glXGetProcAddress((const GLubyte *)"glXCreateContextAttribsARB");
	CHECK_COND_V(!glXCreateContextAttribsARB, ERR_UNCONFIGURED);

	static const int visual_attribs[] = {
		GLX_RENDER_TYPE, GLX_RGBA_BIT,
		GLX_DRAWABLE_TYPE, GLX_WINDOW_BIT,
		GLX_DOUBLEBUFFER, True,
		GLX_RED_SIZE, 1,
		GLX_GREEN_SIZE, 1,
		GLX_BLUE_SIZE, 1,
		GLX_DEPTH_SIZE, 24,
		None
	};

	int fbcount = 0;
	GLXFBConfig *fbc = nullptr;
	{
		DriverSetupScope driver_setup;
		fbc = glXChooseFBConfig(x11_display, DefaultScreen(x11_display), visual_attribs, &fbcount);
	}
	if (fbc && fbcount == 0) {
		XFree(fbc);
		fbc = nullptr;
	}
	CHECK_COND_V(!fbc, ERR_UNCONFIGURED);

	XVisualInfo *vi = glXGetVisualFromFBConfig(x11_display, fbc[0]);
	if (!vi) {
		XFree(fbc);
		CHECK_COND_V(!vi, ERR_UNCONFIGURED);
	}

	if (!opengl_3_context) {
		p->glx_context = glXCreateContext(x11_display, vi, nullptr, GL_TRUE);
	} else {
		static const int context_attribs[] = {
			GLX_CONTEXT_MAJOR_VERSION_ARB, 3,
			GLX_CONTEXT_MINOR_VERSION_ARB, 0,
			None
		};
		p->glx_context = glXCreateContextAttribsARB(x11_display, fbc[0], nullptr, true, context_attribs);
	}
	XFree(fbc);
	if (!p->glx_context) {
		XFree(vi);
		CHECK_COND_V(!p->glx_context, ERR_UNCONFIGURED);
	}
	p->visual = vi;

	// The limits, read on a 1 x 1 window that is never mapped: the driver
	// sizes its buffers for the drawable it is made current on.
	XSetWindowAttributes swa;
	swa.colormap = XCreateColormap(x11_display, RootWindow(x11_display, vi->screen), vi->visual, AllocNone);
	swa.border_pixel = 0;
	::Window probe = XCreateWindow(x11_display, RootWindow(x11_display, vi->screen), 0, 0, 1, 1, 0, vi->depth, InputOutput, vi->visual, CWBorderPixel | CWColormap, &swa);
	if (probe && glXMakeCurrent(x11_display, probe, p->glx_context)) {
		GLint viewport[2] = { 0, 0 };
		GLint texture = 0;
		glGetIntegerv(GL_MAX_VIEWPORT_DIMS, viewport);
		glGetIntegerv(GL_MAX_TEXTURE_SIZE, &texture);
		GLint size = viewport[0] < viewport[1] ? viewport[0] : viewport[1];
		max_drawable_size = texture < size ? texture : size;
		glXMakeCurrent(x11_display, None, nullptr);
	}
	if (probe)
		XDestroyWindow(x11_display, probe);
	XFreeColormap(x11_display, swa.colormap);
	return OK;
}

Error ContextGL_X11::create_window(int p_width, int p_height) {
	CHECK_COND_V(!p->glx_context || !p->visual, ERR_UNCONFIGURED);
	CHECK_COND_V(x11_window, ERR_ALREADY_IN_USE);
	XVisualInfo *vi = p->visual;

	XSetWindowAttributes swa;
	swa.colormap = XCreateColormap(x11_display, RootWindow(x11_display, vi->screen), vi->visual, AllocNone);
	swa.border_pixel = 0;
	swa.event_mask = StructureNotifyMask;

	x11_window = XCreateWindow(x11_display, RootWindow(x11_display, vi->screen), 0, 0, p_width, p_height, 0, vi->depth, InputOutput, vi->visual, CWBorderPixel | CWColormap | CWEventMask, &swa);
	CHECK_COND_V(!x11_window, ERR_UNCONFIGURED);

	XMapWindow(x11_display, x11_window);
	XEvent xevent;
	do {
		XNextEvent(x11_display, &xevent);
	} while (xevent.type != MapNotify || xevent.xmap.window != x11_window);

	glXMakeCurrent(x11_display, x11_window, p->glx_context);
	return OK;
}

Error ContextGL_X11::initialize() {
	Error err = create_context();
	if (err != OK)
		return err;
	return create_window(mode.width, mode.height);
}

int ContextGL_X11::get_window_width() {
	XWindowAttributes xwa;
	XGetWindowAttributes(x11_display, x11_window, &xwa);
	return xwa.width;
}

int ContextGL_X11::get_window_height() {
	XWindowAttributes xwa;
	XGetWindowAttributes(x11_display, x11_window, &xwa);
	return xwa.height;
}


bool ContextGL_X11::has_context() const {
	return p->glx_context != nullptr;
}

ContextGL_X11::ContextGL_X11(::Display *p_x11_display, ::Window &p_x11_window, const OS::VideoMode &p_mode, bool p_opengl_3_context) :
		x11_window(p_x11_window) {
	x11_display = p_x11_display;
	opengl_3_context = p_opengl_3_context;
	mode = p_mode;
	p = memnew(ContextGL_X11_Private);
}

ContextGL_X11::~ContextGL_X11() {
	// The context outlives nothing: a context still current when the display
	// closes keeps the GL driver's buffers for it alive for good.
	if (p->glx_context) {
		if (glXGetCurrentContext() == p->glx_context)
			glXMakeCurrent(x11_display, None, nullptr);
		glXDestroyContext(x11_display, p->glx_context);
	}
	if (p->visual)
		XFree(p->visual);
	memdelete(p);
}
