#pragma once

// Drawn frames for the benchmarks that put a control beside an FLTK widget:
// both sides draw real pixels on one X display, so a frame's figure holds the
// rasterizer's work, the X server's, and the wait for both.
//
// The display is opened once and kept for the process (FLTK opens its
// connection once): the DISPLAY given (xvfb-run -a -s "-screen 0
// 1920x1080x24") or, when that is unset or cannot be opened, a private Xvfb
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

#include <initializer_list>
#include <vector>

class Control;
class Fl_Double_Window;
class SceneTree;
namespace benchmark {
class State;
}

// Whether the display is open, starting a private Xvfb at the first call when
// needed; false (with the reason on stderr) when there is none.
bool drawn_frame_display_ready();

// GL draw calls (glDrawArrays, glDrawElements and glDrawRangeElements, from
// the engine and from the outside references alike) made in this process so
// far, and the vertices they were given (the index count of an indexed draw).
// The rig defines the entry points itself, counts each call and hands it to the
// driver's, so a benchmark can give the draws of a frame beside its time and
// show that both sides draw as much.
struct DrawnGlCount {
	unsigned long long draws = 0;
	unsigned long long vertices = 0;
};
DrawnGlCount drawn_frame_gl_count();
// Sets p_state's counters "gl_draws" and "gl_vertices" to what a timed
// iteration drew, from the count taken before the timed loop.
void drawn_frame_report_draws(benchmark::State &p_state, const DrawnGlCount &p_before);

// Runs one timed frame. The timed loops of the 3D benchmarks call their
// frames through here and nothing else does, so that callgrind can count
// the instructions of those frames alone:
//   valgrind --tool=callgrind --smc-check=all --collect-atstart=no
//     --toggle-collect='*drawn_timed_frame*' bench_scene --benchmark_filter=...
// (the JIT code of Mesa's software renderer needs --smc-check=all).
template <class F>
__attribute__((noinline)) void drawn_timed_frame(F &p_frame) {
	p_frame();
	asm volatile("" ::: "memory"); // kept a call of its own
}

// Times p_frame once an iteration of p_state through drawn_timed_frame,
// then sets the draws of a frame (as drawn_frame_report_draws) and p_items
// items a frame. (A template on the state so that this header needs no
// benchmark header.)
template <class S, class F>
void drawn_timed_frames(S &p_state, F &p_frame, long long p_items) {
	const DrawnGlCount draws = drawn_frame_gl_count();
	for (auto _ : p_state) {
		(void)_;
		drawn_timed_frame(p_frame);
	}
	drawn_frame_report_draws(p_state, draws);
	p_state.SetItemsProcessed(p_state.iterations() * p_items);
}

// A linked GL program of the two sources (in the current context), each
// attribute bound to its slot first; 0 when a source does not compile or
// the program does not link.
struct DrawnGlAttribute {
	unsigned slot;
	const char *name;
};
unsigned drawn_gl_program(const char *p_vertex, const char *p_fragment, std::initializer_list<DrawnGlAttribute> p_attributes);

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
	// From now on the engine's clock (the renderer's frame time, which
	// particle systems advance by) moves 1/60 s a frame instead of with the
	// wall clock, as the scene tree's idle does: a frame does the same work
	// however fast it is drawn, here and under callgrind. The outside
	// references step their own timers alike.
	void use_frame_clock();
	void frame();
	// While set, every frame reads its picture back into r_pixels (RGBA,
	// bottom row first) before the swap.
	void read_back(std::vector<unsigned char> *r_pixels);
	~DrawnScene();
};

// The time a drawn frame advances a frame clock by, in microseconds.
const double DRAWN_FRAME_USEC = 1e6 / 60;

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
	// The swap and waits of a frame alone, after the caller's own drawing
	// in the window's context (current from open on).
	void present();
	~DrawnBareGlWindow();
};

// The floor under one of our frames: the GL work of a frame recorded as it
// is issued (every clear and draw with the state it draws under: vertices
// placed in clip space on the CPU, colours, texture coordinates, indices, the
// bound texture's level 0 and filters, blending, scissor, colour mask, line
// width) and replayed by a bare GL program: one plain program (the colour
// times the texture, as ours without custom code), one stream buffer, the
// same clears and draws with the same state set before each. What the replay
// costs is what any GL program pays on this display for those pixels; what
// ours costs above it is the engine's own work.
struct DrawnGlRecording;
// Records the GL calls of p_frame (run once) into a new recording; nullptr
// when the frame drew through state the replay does not know (a texture unit
// other than the first, a draw from a buffer it cannot read).
template <class F>
DrawnGlRecording *drawn_gl_record(F &p_frame);
void drawn_gl_record_begin();
DrawnGlRecording *drawn_gl_record_end();
void drawn_gl_recording_free(DrawnGlRecording *p_recording);

class DrawnGlReplay {
	DrawnGlxWindow *glx = nullptr;
	struct Private;
	Private *p = nullptr;

public:
	// Opens a window of the size the recording was made at and uploads its
	// textures; p_recording stays the caller's.
	bool open(int p_width, int p_height, const DrawnGlRecording *p_recording);
	void frame(std::vector<unsigned char> *r_pixels = nullptr);
	~DrawnGlReplay();
};

template <class F>
DrawnGlRecording *drawn_gl_record(F &p_frame) {
	drawn_gl_record_begin();
	p_frame();
	return drawn_gl_record_end();
}

// The picture of the current context's last frame, as 8-bit RGB rows from
// the bottom up, read from its back buffer (Mesa's software renderer keeps
// it through the swap).
void drawn_frame_read_back(int p_width, int p_height, unsigned char *r_rgb);
// The pixels of p_rgb (as drawn_frame_read_back gives them) other than the
// background colour p_background (RGB): what a frame's drawing covers.
int drawn_frame_covered(const std::vector<unsigned char> &p_rgb, const unsigned char p_background[3]);
// The same of the current context's last frame, read back.
int drawn_frame_covered(int p_width, int p_height, const unsigned char p_background[3]);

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
