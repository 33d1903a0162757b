#pragma once

// The platform interface and keeper of a little process-wide state.
//
// There is one OS object; the platform constructs it before anything else and
// `OS::get_singleton()` finds it. This file holds the console side (print,
// error print, the pending error text); the rest of the interface joins it as
// the platform grows.

#include <cstdarg>
#include <cstdint>
#include <string>

#include "core/error_list.h"
#include "core/list.h"
#include "core/math/math_2d.h"
#include "core/typedefs.h"
#include "core/ustring.h"

class Image;
class MainLoop;
class Object;

class OS {
	static OS *singleton;

	String _execpath;
	List<String> _cmdline;
	int ips = 60; // fixed physics iterations per second
	bool _low_processor_usage_mode = false;
	String _local_clipboard;
	uint32_t _frame_delay = 0; // extra milliseconds per frame
	bool _no_window = false;
	int _orientation = 0;
	int _target_fps = 0; // 0: no cap
	float _time_scale = 1.0f;

	// Pending detailed error text, owned (static pool); null when none.
	// Read and written only under the global lock.
	char *last_error;

protected:
	friend class Main;

	// Verbose console output ("-v"); written by start-up.
	bool verbose_stdout;

	String _custom_level; // "-level"
	uint64_t frames_drawn = 0;
	uint64_t _msec_splash = 0; // get_ticks_msec() when the splash was shown
	int _exit_code = 0;
	float _fps = 1.0f; // frames counted in the last full second

public:
	enum RenderThreadMode {
		RENDER_THREAD_UNSAFE,
		RENDER_THREAD_SAFE,
		RENDER_SEPARATE_THREAD
	};

protected:
	RenderThreadMode _render_thread_mode = RENDER_THREAD_SAFE;

public:
	// Kind of an error report; same numbers as ErrorHandlerType.
	enum ErrorType {
		ERR_ERROR,
		ERR_WARNING,
		ERR_SCRIPT
	};

	// A time of day.
	struct Time {
		int hour;
		int minute;
		int second;
	};

	// Letter layouts the key mapping can follow (see keyboard.h).
	enum LatinKeyboardVariant {
		LATIN_KEYBOARD_QWERTY,
		LATIN_KEYBOARD_QWERTZ,
		LATIN_KEYBOARD_AZERTY,
		LATIN_KEYBOARD_QZERTY,
		LATIN_KEYBOARD_DVORAK,
		LATIN_KEYBOARD_NEO,
	};

	enum Weekday {
		DAY_SUNDAY,
		DAY_MONDAY,
		DAY_TUESDAY,
		DAY_WEDNESDAY,
		DAY_THURSDAY,
		DAY_FRIDAY,
		DAY_SATURDAY
	};

	enum Month {
		MONTH_JANUARY,
		MONTH_FEBRUARY,
		MONTH_MARCH,
		MONTH_APRIL,
		MONTH_MAY,
		MONTH_JUNE,
		MONTH_JULY,
		MONTH_AUGUST,
		MONTH_SEPTEMBER,
		MONTH_OCTOBER,
		MONTH_NOVEMBER,
		MONTH_DECEMBER
	};

	struct Date {
		int year; // the full year number
		Month month; // 0 = January
		int day; // of the month, from 1
		Weekday weekday; // 0 = Sunday
		bool dst; // daylight saving in effect
	};

	struct TimeZoneInfo {
		int bias; // minutes from UTC
		String name;
	};

	enum MouseMode {
		MOUSE_MODE_VISIBLE,
		MOUSE_MODE_HIDDEN,
		MOUSE_MODE_CAPTURED
	};

	// Pointer shapes the platform shows (its theme's nearest images).
	enum CursorShape {
		CURSOR_ARROW,
		CURSOR_IBEAM,
		CURSOR_POINTING_HAND,
		CURSOR_CROSS,
		CURSOR_WAIT,
		CURSOR_BUSY,
		CURSOR_DRAG,
		CURSOR_CAN_DROP,
		CURSOR_FORBIDDEN,
		CURSOR_VSIZE,
		CURSOR_HSIZE,
		CURSOR_BDIAGSIZE,
		CURSOR_FDIAGSIZE,
		CURSOR_MOVE,
		CURSOR_VSPLIT,
		CURSOR_HSPLIT,
		CURSOR_HELP,
		CURSOR_MAX
	};

	enum ScreenOrientation {
		SCREEN_ORIENTATION_LANDSCAPE,
		SCREEN_ORIENTATION_PORTRAIT,
		SCREEN_ORIENTATION_REVERSE_LANDSCAPE,
		SCREEN_ORIENTATION_REVERSE_PORTRAIT,
		SCREEN_ORIENTATION_SENSOR_LANDSCAPE,
		SCREEN_ORIENTATION_SENSOR_PORTRAIT,
		SCREEN_ORIENTATION_SENSOR,
	};

	enum SystemDir {
		SYSTEM_DIR_DESKTOP,
		SYSTEM_DIR_DCIM,
		SYSTEM_DIR_DOCUMENTS,
		SYSTEM_DIR_DOWNLOADS,
		SYSTEM_DIR_MOVIES,
		SYSTEM_DIR_MUSIC,
		SYSTEM_DIR_PICTURES,
		SYSTEM_DIR_RINGTONES,
	};

	typedef int64_t ProcessID;

	// A window request; 640 by 480, windowed, resizable by default.
	struct VideoMode {
		int width = 640;
		int height = 480;
		bool fullscreen = false;
		bool resizable = true;
		VideoMode() {}
		VideoMode(int p_width, int p_height, bool p_fullscreen = false, bool p_resizable = true) :
				width(p_width), height(p_height), fullscreen(p_fullscreen), resizable(p_resizable) {}
	};

	static OS *get_singleton();

	// Two lines through print: the detail text (when any) and the place.
	virtual void print_error(const char *p_function, const char *p_file, int p_line, const char *p_code, const char *p_rationale, ErrorType p_type = ERR_ERROR);

	virtual void print(const char *p_format, ...) __attribute__((format(printf, 2, 3)));
	virtual void printerr(const char *p_format, ...) __attribute__((format(printf, 2, 3)));
	virtual void vprint(const char *p_format, va_list p_list, bool p_stderr = false) = 0;

	// Stores a copy of p_error ("Unknown Error" for null) under the global
	// lock.
	virtual void set_last_error(const char *p_error);
	// A copy of the stored text, "" when none, taken under the global lock:
	// another thread may replace the text right after. The copy lives in a
	// std::string (plain heap) rather than the engine's pools, whose checks
	// would drop a pending error detail while the report reads it.
	virtual std::string get_last_error() const;
	virtual void clear_last_error();
	// set_last_error's store, answering the serial of the text it left:
	// every change of any OS object's text, and every new OS object, moves
	// get_last_error_serial on, so a caller that reads the serial it was
	// answered knows the text is still the one it stored (0: no text could
	// be kept).
	uint64_t store_last_error(const char *p_error);
	static uint64_t get_last_error_serial();

	virtual void initialize_core() = 0;
	virtual void finalize_core() = 0;

	bool is_stdout_verbose() const;

	// The time of day, local unless p_utc.
	virtual Time get_time(bool p_utc = false) const = 0;
	// Microseconds since the OS object started its clock.
	virtual uint64_t get_ticks_usec() const = 0;
	// The directory behind "user://"; "." in the base.
	virtual String get_data_dir() const;
	// The directory behind "res://" (the settings store's resource path).
	virtual String get_resource_dir() const;
	// Creates the user data directory when it does not exist yet.
	void _ensure_data_dir();

	virtual LatinKeyboardVariant get_latin_keyboard_variant() const;

	virtual String get_name() = 0;

	// --- Command line ---
	virtual void set_cmdline(const char *p_execpath, const List<String> &p_args);
	virtual List<String> get_cmdline_args() const { return _cmdline; }
	virtual String get_executable_path() const { return _execpath; }
	String get_custom_level() const { return _custom_level; }

	// --- Console ---
	// One line read from standard input ("" when not blocking or at its end).
	virtual String get_stdin_string(bool p_block = true) = 0;
	// Whether standard input has ended: the console dialogs stop asking then.
	virtual bool is_stdin_at_end() const { return false; }
	virtual void alert(const String &p_alert, const String &p_title = "ALERT!") = 0;
	// The console form of a message box: the buttons are shown numbered from
	// 1 and the reply is their index from 0, handed to p_obj's method
	// p_callback through a deferred call (none without a target or a
	// method). FAILED, and no call, when input ends before a valid reply.
	virtual Error dialog_show(String p_title, String p_description, Vector<String> p_buttons, Object *p_obj, String p_callback);
	// The console form of a text box: p_obj's method p_callback gets true and
	// the reply (p_partial for an empty one) through a deferred call. A null
	// target or an empty method is refused before anything is printed.
	virtual Error dialog_input_text(String p_title, String p_description, String p_partial, Object *p_obj, String p_callback);

	// --- Time ---
	uint64_t get_ticks_msec() const { return get_ticks_usec() / 1000; }
	uint64_t get_splash_tick_msec() const { return _msec_splash; }
	virtual Date get_date(bool p_utc = false) const = 0;
	virtual TimeZoneInfo get_time_zone_info() const = 0;
	virtual uint64_t get_unix_time() const { return 0; }
	virtual uint64_t get_system_time_msec() const { return 0; }
	virtual void delay_usec(uint32_t p_usec) const = 0;

	// --- Pacing and counters ---
	virtual void set_iterations_per_second(int p_ips) { ips = p_ips; }
	virtual int get_iterations_per_second() const { return ips; }
	// A negative cap is stored as 0 (none).
	virtual void set_target_fps(int p_fps) { _target_fps = p_fps > 0 ? p_fps : 0; }
	virtual float get_target_fps() const { return (float)_target_fps; }
	virtual float get_frames_per_second() const { return _fps; }
	virtual void set_low_processor_usage_mode(bool p_enabled) { _low_processor_usage_mode = p_enabled; }
	virtual bool is_in_low_processor_usage_mode() const { return _low_processor_usage_mode; }
	uint64_t get_frames_drawn() const { return frames_drawn; }
	void set_frame_delay(uint32_t p_msec) { _frame_delay = p_msec; }
	uint32_t get_frame_delay() const { return _frame_delay; }
	void set_time_scale(float p_scale) { _time_scale = p_scale; }
	float get_time_scale() const { return _time_scale; }
	virtual int get_exit_code() const { return _exit_code; }
	virtual void set_exit_code(int p_code) { _exit_code = p_code; }

	// --- Processes and environment ---
	virtual Error execute(const String &p_path, const List<String> &p_arguments, bool p_blocking, ProcessID *r_child_id = nullptr, String *r_pipe = nullptr, int *r_exitcode = nullptr) = 0;
	virtual Error kill(const ProcessID &p_pid) = 0;
	virtual int get_process_ID() const { return -1; }
	// False only when p_pid surely names no running process.
	virtual bool is_process_running(const ProcessID &p_pid) const { return true; }
	virtual Error shell_open(String p_uri) { return ERR_UNAVAILABLE; }
	virtual Error set_cwd(const String &p_cwd) { return ERR_CANT_OPEN; }
	virtual bool has_environment(const String &p_var) const = 0;
	virtual String get_environment(const String &p_var) const = 0;
	virtual String get_locale() const { return "en"; }
	virtual String get_model_name() const { return "GenericDevice"; }
	virtual String get_system_dir(SystemDir p_dir) const { return "."; }
	virtual int get_processor_count() const { return 1; }
	// No platform here has one: reported, "".
	virtual String get_unique_ID() const;
	virtual bool can_use_threads() const { return true; }
	virtual void debug_break() {}
	virtual void yield() {}

	// --- Drivers, window and main loop (the platform implements these) ---
	virtual int get_video_driver_count() const = 0;
	virtual const char *get_video_driver_name(int p_driver) const = 0;
	virtual VideoMode get_default_video_mode() const = 0;
	virtual int get_audio_driver_count() const = 0;
	virtual const char *get_audio_driver_name(int p_driver) const = 0;
	// Window, drivers, servers and the input singleton. A window that cannot
	// be made fails with nothing left behind.
	virtual Error initialize(const VideoMode &p_desired, int p_video_driver, int p_audio_driver) = 0;
	// The OS object owns the main loop from here until delete_main_loop or
	// finalize.
	virtual void set_main_loop(MainLoop *p_main_loop) = 0;
	virtual MainLoop *get_main_loop() const = 0;
	virtual void delete_main_loop() = 0;
	virtual void finalize() = 0;
	// Bit n-1 set while mouse button n is held.
	virtual int get_mouse_button_state() const = 0;
	// The last pointer position the platform saw, in window pixels.
	virtual Point2 get_mouse_pos() const = 0;
	// The window's mode; the screen index is the platform's to use or not.
	virtual void set_video_mode(const VideoMode &p_video_mode, int p_screen = 0) = 0;
	virtual VideoMode get_video_mode(int p_screen = 0) const = 0;
	virtual void get_fullscreen_mode_list(List<VideoMode> *p_list, int p_screen = 0) const = 0;
	virtual void set_window_title(const String &p_title) = 0;
	// False while the window cannot show a frame (minimised, unmapped).
	virtual bool can_draw() const = 0;
	// The input singleton's touch emulation; false without one.
	virtual bool has_touchscreen_ui_hint() const;
	virtual void set_icon(const Image &p_icon) {}

	// --- Window defaults (the windowed platform replaces them) ---
	virtual void set_mouse_mode(MouseMode p_mode) {}
	virtual MouseMode get_mouse_mode() const { return MOUSE_MODE_VISIBLE; }
	virtual void warp_mouse_pos(const Point2 &p_to) {}
	// Shapes past CURSOR_HELP are refused by the platform.
	virtual void set_cursor_shape(CursorShape p_shape) {}
	virtual void set_clipboard(const String &p_text) { _local_clipboard = p_text; }
	virtual String get_clipboard() const { return _local_clipboard; }
	virtual int get_screen_count() const { return 1; }
	virtual int get_current_screen() const { return 0; }
	virtual void set_current_screen(int p_screen) {}
	virtual Point2 get_screen_position(int p_screen = 0) const { return Point2(); }
	virtual Size2 get_screen_size(int p_screen = 0) const { return get_window_size(); }
	virtual Point2 get_window_position() const { return Point2(); }
	virtual void set_window_position(const Point2 &p_position) {}
	virtual Size2 get_window_size() const { return Size2(); }
	virtual void set_window_size(const Size2 p_size) {}
	virtual void set_window_fullscreen(bool p_enabled) {}
	virtual bool is_window_fullscreen() const { return true; }
	virtual void set_window_resizable(bool p_enabled) {}
	virtual bool is_window_resizable() const { return false; }
	virtual void set_window_minimized(bool p_enabled) {}
	virtual bool is_window_minimized() const { return false; }
	virtual void set_window_maximized(bool p_enabled) {}
	virtual bool is_window_maximized() const { return true; }
	virtual bool has_virtual_keyboard() const { return false; }
	virtual void show_virtual_keyboard(const String &p_existing_text, const Rect2 &p_screen_rect) {}
	virtual void hide_virtual_keyboard() {}
	virtual bool get_swap_ok_cancel() { return false; }
	virtual void set_no_window_mode(bool p_enable) { _no_window = p_enable; }
	virtual bool is_no_window_mode_enabled() const { return _no_window; }
	virtual void set_screen_orientation(ScreenOrientation p_orientation) { _orientation = p_orientation; }
	ScreenOrientation get_screen_orientation() const { return (ScreenOrientation)_orientation; }
	virtual void move_window_to_foreground() {}
	virtual void release_rendering_thread() {}
	virtual void make_rendering_thread() {}
	virtual void swap_buffers() {}
	virtual Error native_video_play(String p_path, float p_volume, String p_audio_track, String p_subtitle_track) { return FAILED; }
	virtual bool native_video_is_playing() const { return false; }
	virtual void native_video_pause() {}
	virtual void native_video_stop() {}
	RenderThreadMode get_render_thread_mode() const { return _render_thread_mode; }

	// --- Memory figures ---
	virtual void dump_memory_to_file(const char *p_file);
	// The resource cache: every entry and the per-type counts to a file, or
	// (only the counts with p_short) to standard output.
	virtual void dump_resources_to_file(const char *p_file);
	virtual void print_resources_in_use(bool p_short = false);
	// Every live resource ("<id><type>:<name> - <path>") to the console, or
	// to the file p_to_file when it is not empty.
	virtual void print_all_resources(String p_to_file = "");
	virtual size_t get_static_memory_usage() const;
	virtual size_t get_static_memory_peak_usage() const;
	virtual size_t get_dynamic_memory_usage() const;
	virtual size_t get_free_static_memory() const;

	OS();
	virtual ~OS();
};
