#pragma once

// POSIX layer of the OS object: installs the POSIX threads, locks and
// semaphores, creates the memory pools, and prints to the standard streams.

#include "core/os/os.h"

class OS_Unix : public OS {
	MainLoop *main_loop = nullptr; // owned; see set_main_loop

protected:
	// CLOCK_MONOTONIC microseconds at initialize_core: the origin of
	// get_ticks_usec().
	uint64_t ticks_start = 0;

public:
	// The user data directory for an application name: "<home>/.<name>", or
	// "<home>/.orvane/app_userdata/<name>" when shared; the resource
	// directory when the name or the home is empty. The name is one path
	// component: separators and control characters become "_", and a name of
	// only dots is refused (resource directory).
	static String user_data_dir_for(const String &p_home, const String &p_name, bool p_shared, const String &p_resource_dir);

	String get_data_dir() const override;

	void initialize_core() override;
	void finalize_core() override;

	// A window-less process (tools, tests, fuzz targets): one driver of each
	// kind named "Headless", no window, and a main loop it owns like the
	// windowed platform does. The X11 OS object replaces all of these.
	int get_video_driver_count() const override { return 1; }
	const char *get_video_driver_name(int p_driver) const override { return "Headless"; }
	VideoMode get_default_video_mode() const override { return VideoMode(); }
	int get_audio_driver_count() const override { return 1; }
	const char *get_audio_driver_name(int p_driver) const override { return "Headless"; }
	Error initialize(const VideoMode &p_desired, int p_video_driver, int p_audio_driver) override { return OK; }
	void set_main_loop(MainLoop *p_main_loop) override;
	MainLoop *get_main_loop() const override { return main_loop; }
	void delete_main_loop() override;
	void finalize() override { delete_main_loop(); }
	int get_mouse_button_state() const override { return 0; }
	Point2 get_mouse_pos() const override { return Point2(); }
	void set_video_mode(const VideoMode &p_video_mode, int p_screen = 0) override {}
	VideoMode get_video_mode(int p_screen = 0) const override { return VideoMode(); }
	void get_fullscreen_mode_list(List<VideoMode> *p_list, int p_screen = 0) const override {}
	void set_window_title(const String &p_title) override {}
	bool can_draw() const override { return true; }

	void print(const char *p_format, ...) override __attribute__((format(printf, 2, 3)));
	void vprint(const char *p_format, va_list p_list, bool p_stderr = false) override;
	Time get_time(bool p_utc = false) const override;
	uint64_t get_ticks_usec() const override;

	String get_stdin_string(bool p_block = true) override;
	bool is_stdin_at_end() const override;
	void alert(const String &p_alert, const String &p_title = "ALERT!") override;
	String get_name() override { return "Unix"; }

	Date get_date(bool p_utc = false) const override;
	// The minutes east of UTC of a "%z" offset read as the integer hhmm
	// (+0530 is 530: 330 minutes).
	static int zone_bias_from_offset(int p_hhmm);
	TimeZoneInfo get_time_zone_info() const override;
	uint64_t get_unix_time() const override;
	uint64_t get_system_time_msec() const override;
	void delay_usec(uint32_t p_usec) const override;

	// Programs run without a shell: the path and every argument reach the
	// program unchanged, each as one argument. A program that cannot be
	// started is reported as ERR_CANT_OPEN (not started in the background as
	// if it ran); children started without waiting are reaped once they end.
	Error execute(const String &p_path, const List<String> &p_arguments, bool p_blocking, ProcessID *r_child_id = nullptr, String *r_pipe = nullptr, int *r_exitcode = nullptr) override;
	Error kill(const ProcessID &p_pid) override;
	int get_process_ID() const override;
	bool is_process_running(const ProcessID &p_pid) const override;
	int get_processor_count() const override;
	Error set_cwd(const String &p_cwd) override;
	bool has_environment(const String &p_var) const override;
	String get_environment(const String &p_var) const override;
	// "LANG" up to its first "."; "en" when unset.
	String get_locale() const override;
	// The target of /proc/self/exe, however long; the start-up path when
	// unreadable.
	String get_executable_path() const override;
	// The whole target of a symbolic link; "" when it cannot be read.
	static String read_link(const char *p_path);
	void debug_break() override;
	virtual Error unix_initialize_audio(int p_audio_driver) { return OK; }

	void print_error(const char *p_function, const char *p_file, int p_line, const char *p_code, const char *p_rationale, ErrorType p_type = ERR_ERROR) override;
};
