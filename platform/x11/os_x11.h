#pragma once

// The OS object on a Linux desktop: one X display connection, one window with
// a GLX context, the rasterizer and every server, the input singleton, the
// ALSA driver and up to eight joysticks.
//
// Life cycle: constructed (no display) -> `initialize` (display, window,
// servers; an error leaves nothing behind and start-up stops) -> main loop set
// -> `run` (X events, joysticks, one frame iteration, until the iteration asks
// to quit) -> `finalize` (servers gone, display closed) -> destroyed.
//
// Every input event the platform makes (keys, mouse, joysticks) takes the next
// number of `event_id`, starting at 1, and goes synchronously to the input
// singleton. Window-manager notifications go straight to the main loop. The
// clipboard text lives in the OS base; while the window owns the PRIMARY and
// CLIPBOARD selections, event processing answers other programs' requests
// from it.
//
// Sections of os_x11.cpp: set-up, servers and run loop; event processing and
// keys; window, screens and cursors; clipboard; desktop programs.

#include <X11/Xcursor/Xcursor.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

// X.h names a query class "CursorShape"; the engine's OS::CursorShape wins.
#undef CursorShape

#include <string>
#include <vector>

#include "core/os/input_event.h"
#include "drivers/alsa/audio_driver_alsa.h"
#include "drivers/unix/os_unix.h"
#include "platform/x11/context_gl_x11.h"
#include "platform/x11/joystick_x11.h"

class InputDefault;
class MainLoop;
class Physics2DServer;
class PhysicsServer;
class Rasterizer;
class SampleManagerSW;
class AudioServerSW;
class SpatialSoundServer;
class SpatialSound2DServer;
class VisualServer;

class OS_X11 : public OS_Unix, private JoystickSink {
	::Atom wm_delete = 0;
	ContextGL_X11 *context_gl = nullptr;
	Rasterizer *rasterizer = nullptr;
	VisualServer *visual_server = nullptr;
	VideoMode current_videomode;
	::Window x11_window = 0;
	MainLoop *main_loop = nullptr;
	::Display *x11_display = nullptr;
	char *xmbstring = nullptr;
	int xmblen = 0;
	::XIC xic = nullptr;
	::XIM xim = nullptr;
	::XIMStyle xim_style = 0;
	Point2i last_mouse_pos;
	bool last_mouse_pos_valid = false;
	Point2i last_click_pos;
	uint64_t last_click_ms = 0; // get_ticks_usec() / 1000 of the last first click
	uint32_t event_id = 0; // the last ID handed out; the first event gets 1
	uint32_t last_button_state = 0;
	PhysicsServer *physics_server = nullptr;
	Physics2DServer *physics_2d_server = nullptr;
	MouseMode mouse_mode = MOUSE_MODE_VISIBLE;
	Point2i center; // where the captured pointer is warped back to
	AudioServerSW *audio_server = nullptr;
	SampleManagerSW *sample_manager = nullptr;
	SpatialSoundServer *spatial_sound_server = nullptr;
	SpatialSound2DServer *spatial_sound_2d_server = nullptr;
	bool minimized = false;
	bool do_mouse_warp = false;
	String cursor_theme;
	int cursor_size = 0;
	::Cursor cursors[CURSOR_MAX] = {};
	::Cursor null_cursor = 0;
	CursorShape current_cursor = CURSOR_ARROW;
	InputDefault *input = nullptr;
	AudioDriverALSA driver_alsa;
	::Atom net_wm_icon = 0;
	JoystickX11 joystick;

	// The programs shell_open tries, in order, by absolute path. Plain heap
	// strings: the object is made before the engine's memory pools and
	// outlives them.
	std::vector<std::string> shell_openers = { "/usr/bin/xdg-open", "/usr/bin/gnome-open", "/usr/bin/kde-open" };

	// How long get_clipboard waits for the selection owner, in milliseconds.
	uint32_t clipboard_timeout_msec = 2000;

	// The largest window side, in pixels: what X can carry until the GL
	// context tells how much less it can draw. Set by initialize.
	int max_window_size = 0;

	// JoystickSink: joystick records become numbered input events.
	void joy_connection_changed(int p_device, bool p_connected, const String &p_name) override;
	void joy_button(int p_device, int p_button, bool p_pressed) override;
	void joy_motion(int p_device, int p_axis, float p_value) override;

	InputEvent _new_event(InputEvent::Type p_type, unsigned int p_state);
	void _deliver(const InputEvent &p_event);
	void _notify_main_loop(int p_notification);

	void _handle_mouse_button(XEvent &p_event);
	void _handle_mouse_motion(XEvent &p_event);
	void _handle_selection_request(const XSelectionRequestEvent &p_request);
	String _get_selection(::Atom p_selection) const;
	void _grab_pointer();
	bool _define_cursor(CursorShape p_shape);
	void _send_wm_request(const char *p_type, long p_first, long p_second, long p_third = 0);
	bool _get_screen_rect(int p_screen, int *r_x, int *r_y, int *r_width, int *r_height) const;
	void _release_servers();
	bool _window_size_fits(int p_width, int p_height) const;
	// Puts the default size in place of the requested one; the report's text.
	String _fall_back_to_default_size();

public:
	// --- Set-up, servers and run loop ---
	// The video driver index is not used. A display, window or GL context
	// that cannot be made fails set-up with a message and leaves nothing
	// behind; start-up then stops.
	Error initialize(const VideoMode &p_desired, int p_video_driver, int p_audio_driver) override;
	void finalize() override;
	void set_main_loop(MainLoop *p_main_loop) override;
	MainLoop *get_main_loop() const override;
	void delete_main_loop() override;
	void run();

	String get_name() override { return "X11"; }
	int get_video_driver_count() const override { return 1; }
	const char *get_video_driver_name(int p_driver) const override { return "GLES2"; }
	VideoMode get_default_video_mode() const override { return VideoMode(800, 600, false); }
	int get_audio_driver_count() const override;
	const char *get_audio_driver_name(int p_driver) const override;

	// --- Event processing and keys ---
	void process_xevents();
	void handle_key_event(XKeyEvent *p_event, bool p_echo = false);
	static InputModifierState get_key_modifier_state(unsigned int p_x11_state);
	unsigned int get_mouse_button_state(unsigned int p_x11_state);
	int get_mouse_button_state() const override { return (int)last_button_state; }

	// --- Joysticks ---
	void probe_joystick(int p_id = -1) { joystick.probe_joystick(p_id); }
	void close_joystick(int p_id = -1) { joystick.close_joystick(p_id); }
	void process_joysticks() { joystick.process_joysticks(); }
	// Device path patterns for the joystick slots (tests use their own).
	void set_joystick_device_paths(const char *p_first, const char *p_second) { joystick.set_device_paths(p_first, p_second); }

	// --- Window, screens and cursors ---
	void set_mouse_mode(MouseMode p_mode) override;
	MouseMode get_mouse_mode() const override { return mouse_mode; }
	void warp_mouse_pos(const Point2 &p_to) override;
	Point2 get_mouse_pos() const override { return Point2(last_mouse_pos.x, last_mouse_pos.y); }
	void set_cursor_shape(CursorShape p_shape) override;
	CursorShape get_cursor_shape() const { return current_cursor; }
	void set_window_title(const String &p_title) override;
	void set_icon(const Image &p_icon) override;
	// The window's mode whatever the screen; setting one does nothing.
	void set_video_mode(const VideoMode &p_video_mode, int p_screen = 0) override {}
	VideoMode get_video_mode(int p_screen = 0) const override { return current_videomode; }
	void get_fullscreen_mode_list(List<VideoMode> *p_list, int p_screen = 0) const override {}
	bool can_draw() const override { return !minimized; }

	int get_screen_count() const override;
	int get_current_screen() const override;
	void set_current_screen(int p_screen) override;
	Point2 get_screen_position(int p_screen = 0) const override;
	Size2 get_screen_size(int p_screen = 0) const override;
	Point2 get_window_position() const override;
	void set_window_position(const Point2 &p_position) override;
	Size2 get_window_size() const override;
	void set_window_size(const Size2 p_size) override;
	void set_window_fullscreen(bool p_enabled) override;
	bool is_window_fullscreen() const override { return current_videomode.fullscreen; }
	void set_window_resizable(bool p_enabled) override;
	bool is_window_resizable() const override { return current_videomode.resizable; }
	void set_window_minimized(bool p_enabled) override;
	bool is_window_minimized() const override;
	void set_window_maximized(bool p_enabled) override;
	bool is_window_maximized() const override;
	void move_window_to_foreground() override;
	void set_wm_fullscreen(bool p_enabled);

	void make_rendering_thread() override;
	void release_rendering_thread() override;
	void swap_buffers() override;

	// --- Clipboard ---
	void set_clipboard(const String &p_text) override;
	// CLIPBOARD, then PRIMARY when that is empty. An owner that does not
	// answer within the time-out gives an empty text; events that arrive
	// meanwhile stay queued for process_xevents.
	String get_clipboard() const override;
	void set_clipboard_timeout_msec(uint32_t p_msec) { clipboard_timeout_msec = p_msec; }

	// --- Desktop programs ---
	// Starts the first opener program that can be started with the address
	// as its one argument, without waiting; the last attempt's error when
	// none can.
	Error shell_open(String p_uri) override;
	// The opener programs (tests plant their own).
	void set_shell_openers(const std::vector<std::string> &p_paths) { shell_openers = p_paths; }
	String get_system_dir(SystemDir p_dir) const override;
	// Prints "<title>: <text>" on standard error, then shows the message
	// window and waits until it is closed.
	void alert(const String &p_alert, const String &p_title = "ALERT!") override;

	// What tests and the frame loop read.
	::Display *get_x11_display() const { return x11_display; }
	::Window get_x11_window() const { return x11_window; }
	uint32_t get_last_event_id() const { return event_id; }
	InputDefault *get_input() const { return input; }
	VisualServer *get_visual_server() const { return visual_server; }

	OS_X11();
	~OS_X11();
};
