// The outside reference for the engine's start-up time: the least a program
// must do before its first frame on this display. It opens the display,
// chooses a double-buffered RGBA frame-buffer configuration, opens a 640x480
// window, makes a GL context current, clears and swaps once, and prints how
// long each stage took. The engine does the same work (and its own set-up)
// before its first frame, so the two totals read as a ratio.

#include <GL/gl.h>
#include <GL/glx.h>
#include <X11/Xlib.h>

#include <cstdio>
#include <ctime>

static double now_ms() {
	timespec t;
	clock_gettime(CLOCK_MONOTONIC, &t);
	return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

int main() {
	double start = now_ms();
	Display *display = XOpenDisplay(nullptr);
	if (!display) {
		fprintf(stderr, "glx_first_frame: no display\n");
		return 1;
	}
	const int attribs[] = {
		GLX_RENDER_TYPE, GLX_RGBA_BIT,
		GLX_DRAWABLE_TYPE, GLX_WINDOW_BIT,
		GLX_DOUBLEBUFFER, True,
		GLX_RED_SIZE, 8, GLX_GREEN_SIZE, 8, GLX_BLUE_SIZE, 8,
		GLX_DEPTH_SIZE, 24,
		None
	};
	int count = 0;
	GLXFBConfig *configs = glXChooseFBConfig(display, DefaultScreen(display), attribs, &count);
	if (!configs || count == 0) {
		fprintf(stderr, "glx_first_frame: no frame-buffer configuration\n");
		return 1;
	}
	double chosen = now_ms();

	XVisualInfo *visual = glXGetVisualFromFBConfig(display, configs[0]);
	Window root = RootWindow(display, visual->screen);
	XSetWindowAttributes swa = {};
	swa.colormap = XCreateColormap(display, root, visual->visual, AllocNone);
	Window window = XCreateWindow(display, root, 0, 0, 640, 480, 0, visual->depth, InputOutput, visual->visual, CWColormap, &swa);
	XMapWindow(display, window);
	GLXContext context = glXCreateContext(display, visual, nullptr, True);
	glXMakeCurrent(display, window, context);
	double current = now_ms();

	glClearColor(0.5f, 0.5f, 0.5f, 1.0f);
	glClear(GL_COLOR_BUFFER_BIT);
	glXSwapBuffers(display, window);
	glFinish();
	double drawn = now_ms();

	printf("glx_first_frame: driver and configuration %.1f ms, window and context %.1f ms, first frame %.1f ms, total %.1f ms\n",
			chosen - start, current - chosen, drawn - current, drawn - start);

	glXMakeCurrent(display, None, nullptr);
	glXDestroyContext(display, context);
	XDestroyWindow(display, window);
	XFree(visual);
	XFree(configs);
	XCloseDisplay(display);
	return 0;
}
