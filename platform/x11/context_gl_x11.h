#pragma once

// The engine's one X window and the GLX context that draws into it.
//
// Made in two steps, so that the window's size can be checked against what
// the GL can draw before the window exists (a driver sizes its buffers for
// the window it draws into, and some fail beyond their limits):
// `create_context` makes a GL context for a double-buffered RGBA
// configuration with a 24-bit depth buffer and reads the GL's size limits;
// `create_window` creates the window (writing its id through the reference
// the OS object gave), maps it, waits for it to be mapped and makes the
// context current on the calling thread. `initialize` runs both with the
// mode's size. The window and the context end with the display connection:
// closing the display frees them.

#include <X11/Xlib.h>

// X.h names a query class "CursorShape"; the engine's OS::CursorShape wins.
#undef CursorShape

#include "core/os/os.h"
#include "drivers/gl_context/context_gl.h"

struct ContextGL_X11_Private;

class ContextGL_X11 : public ContextGL {
	ContextGL_X11_Private *p;
	::Display *x11_display;
	::Window &x11_window;
	bool opengl_3_context;
	// initialize creates the window with this mode's size, in pixels.
	OS::VideoMode mode;
	int max_drawable_size = 0;

public:
	void release_current() override;
	void make_current() override;
	void swap_buffers() override;
	Error initialize() override;
	Error create_context();
	Error create_window(int p_width, int p_height);

	int get_window_width();
	int get_window_height();

	// Whether initialize made a GL context.
	bool has_context() const;
	// The largest window the context can draw, in pixels a side: the
	// smaller of the viewport and texture limits, read by create_context.
	// 0 when they could not be read.
	int get_max_drawable_size() const { return max_drawable_size; }

	ContextGL_X11(::Display *p_x11_display, ::Window &p_x11_window, const OS::VideoMode &p_mode, bool p_opengl_3_context);
	~ContextGL_X11();
};
