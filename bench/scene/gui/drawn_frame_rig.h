#pragma once

// Drawn frames for the benchmarks that put a control beside an FLTK widget:
// both sides draw real pixels on one X display, so a frame's figure holds the
// rasterizer's work, the X server's, and the wait for both.
//
// The display is opened once and kept for the process (FLTK opens its
// connection once): the DISPLAY given (xvfb-run -a -s "-screen 0
// 1024x768x24") or, when that is unset or cannot be opened, a private Xvfb
// started at the first use. Every benchmark shows its own window at (0, 0)
// and closes it when done, so the two sides never overlap.
//
// A frame is measured to the point where the server has the picture:
// - ours: the scene tree's idle (queued redraws and layout), the visual
//   server's draw through RasterizerGLES2 (Mesa's llvmpipe, one thread
//   unless LP_NUM_THREADS says otherwise) and the buffer swap, which on
//   llvmpipe returns once the server has the picture (with another driver,
//   glFinish and XSync follow it);
// - FLTK: Fl::flush (the widgets' damaged parts drawn into the double
//   window's back buffer and copied to the window) and XSync.
// The X server runs in its own process, so these benchmarks report wall-clock
// time (UseRealTime).
//
// Neither header brings X11 or FLTK names in: the engine's bench files share
// unity batches, and X11's Font and Window clash with the engine's.

class Control;
class Fl_Double_Window;
class SceneTree;

// Whether the display is open, starting a private Xvfb at the first call when
// needed; false (with the reason on stderr) when there is none.
bool drawn_frame_display_ready();

// Our side: a window of the given size with an OpenGL context, the GLES2
// renderer, the raster visual server and a scene tree with the default theme;
// `root` is a full-window Control to put the measured control in.
class DrawnScene {
	struct Private;
	Private *p = nullptr;

public:
	bool open(int p_width, int p_height);
	SceneTree *tree() const;
	Control *root() const;
	void frame();
	~DrawnScene();
};

// The floor under our side: a window with an OpenGL context like ours and
// no engine, whose frame is what any GL program pays on this display for a
// picture of one colour: a clear to the engine's default colour, then the
// same swap and waits as our frames.
struct DrawnGlxWindow;
class DrawnBareGlWindow {
	DrawnGlxWindow *glx = nullptr;

public:
	bool open(int p_width, int p_height);
	void frame();
	~DrawnBareGlWindow();
};

// FLTK's side: an Fl_Double_Window of the given size. Widgets made between
// open and show go into it; show maps it and waits for its first exposure.
class DrawnFltkWindow {
	Fl_Double_Window *win = nullptr;

public:
	bool open(int p_width, int p_height);
	void show();
	Fl_Double_Window *window() const { return win; }
	void frame();
	~DrawnFltkWindow();
};

// What a pair shows, compared once per pair before it is timed: the first and
// last line (or row) in view, counted from 0, and the number of lines or rows
// the content has.
struct DrawnView {
	int first = -1;
	int last = -1;
	int count = 0;
};
