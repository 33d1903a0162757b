#pragma once

// The engine's one X window and the GLX context that draws into it.
//
// `initialize` creates the window (writing its id through the reference the
// OS object gave), maps it, waits for it to be mapped, then creates a GL
// context for a double-buffered RGBA configuration with a 24-bit depth
// buffer and makes it current on the calling thread. The window and the
// context end with the display connection: closing the display frees them.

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
	// The window is created with this mode's size, in pixels.
	OS::VideoMode mode;

public:
	void release_current() override;
	void make_current() override;
	void swap_buffers() override;
	Error initialize() override;

	int get_window_width();
	int get_window_height();

	// Whether initialize made a GL context.
	bool has_context() const;
	// The largest window the current context can draw, in pixels a side:
	// the smaller of the viewport and texture limits. 0 without a context.
	int get_max_drawable_size() const;

	ContextGL_X11(::Display *p_x11_display, ::Window &p_x11_window, const OS::VideoMode &p_mode, bool p_opengl_3_context);
	~ContextGL_X11();
};
