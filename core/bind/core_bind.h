#pragma once

// The core's script-facing objects: the singletons "OS", "Geometry",
// "ResourceLoader", "ResourceSaver" and "Marshalls", and the classes scripts
// create themselves, File, Directory, Thread, Mutex and Semaphore. The class
// names carry a leading underscore, which the script language drops.
//
// Each is a thin front: it converts between script values and the engine's
// own types and forwards to the OS object, the file and directory accessors,
// the resource registries, the geometry library or the platform's threads.
// A File or Directory without its accessor reports the failed condition and
// answers a neutral value.

#include <atomic>
#include <mutex>

#include "core/io/resource_loader.h"
#include "core/io/resource_saver.h"
#include "core/os/dir_access.h"
#include "core/os/file_access.h"
#include "core/os/os.h"
#include "core/os/semaphore.h"
#include "core/os/thread.h"
#include "core/reference.h"

class Mutex;

// base64 of RFC 4648 (standard alphabet, "=" padding, no line breaks).
// Encoding writes 4 characters per started group of 3 bytes and a zero
// byte, and returns the characters written. Decoding needs a length that is a
// multiple of 4 and characters of the alphabet, with "=" only as the end
// of the last group ("xx==" or "xxx="); it writes 3
// bytes per group and a zero byte after them, and returns the decoded byte
// count, or -1.
extern "C" {
int base64_encode(char *dst, const unsigned char *src, unsigned len);
int base64_decode(unsigned char *dst, const char *src, unsigned len);
}

class _ResourceLoader : public Object {
	OV_CLASS(_ResourceLoader, Object);

	static _ResourceLoader *singleton;

protected:
	static void _bind_methods();

public:
	static _ResourceLoader *get_singleton() { return singleton; }

	Ref<ResourceInteractiveLoader> load_interactive(const String &p_path, const String &p_type_hint = "");
	RES load(const String &p_path, const String &p_type_hint = "", bool p_no_cache = false);
	DVector<String> get_recognized_extensions_for_type(const String &p_type);
	void set_abort_on_missing_resources(bool p_abort);
	DVector<String> get_dependencies(const String &p_path);
	bool has(const String &p_path);

	_ResourceLoader();
};

class _ResourceSaver : public Object {
	OV_CLASS(_ResourceSaver, Object);

	static _ResourceSaver *singleton;

protected:
	static void _bind_methods();

public:
	enum SaverFlags {
		FLAG_RELATIVE_PATHS = 1,
		FLAG_BUNDLE_RESOURCES = 2,
		FLAG_CHANGE_PATH = 4,
		FLAG_OMIT_EDITOR_PROPERTIES = 8,
		FLAG_SAVE_BIG_ENDIAN = 16,
		FLAG_COMPRESS = 32,
	};

	static _ResourceSaver *get_singleton() { return singleton; }

	Error save(const String &p_path, const RES &p_resource, uint32_t p_flags);
	DVector<String> get_recognized_extensions(const RES &p_resource);

	_ResourceSaver();
};

class _OS : public Object {
	OV_CLASS(_OS, Object);

	static _OS *singleton;

protected:
	static void _bind_methods();

public:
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

	// The OS layer's values, passed through unchanged.
	enum ScreenOrientation : int {
		SCREEN_ORIENTATION_LANDSCAPE,
		SCREEN_ORIENTATION_PORTRAIT,
		SCREEN_ORIENTATION_REVERSE_LANDSCAPE,
		SCREEN_ORIENTATION_REVERSE_PORTRAIT,
		SCREEN_ORIENTATION_SENSOR_LANDSCAPE,
		SCREEN_ORIENTATION_SENSOR_PORTRAIT,
		SCREEN_ORIENTATION_SENSOR,
	};

	enum SystemDir : int {
		SYSTEM_DIR_DESKTOP,
		SYSTEM_DIR_DCIM,
		SYSTEM_DIR_DOCUMENTS,
		SYSTEM_DIR_DOWNLOADS,
		SYSTEM_DIR_MOVIES,
		SYSTEM_DIR_MUSIC,
		SYSTEM_DIR_PICTURES,
		SYSTEM_DIR_RINGTONES,
	};

	static _OS *get_singleton() { return singleton; }

	Point2 get_mouse_pos() const;
	int get_mouse_button_state() const;

	void set_clipboard(const String &p_text);
	String get_clipboard() const;
	void set_window_title(const String &p_title);
	void set_icon(const Image &p_icon);

	void set_video_mode(const Size2 &p_size, bool p_fullscreen, bool p_resizable, int p_screen = 0);
	Size2 get_video_mode(int p_screen = 0) const;
	bool is_video_mode_fullscreen(int p_screen = 0) const;
	bool is_video_mode_resizable(int p_screen = 0) const;
	Array get_fullscreen_mode_list(int p_screen = 0) const;

	virtual int get_screen_count() const;
	virtual int get_current_screen() const;
	virtual void set_current_screen(int p_screen);
	virtual Point2 get_screen_position(int p_screen = 0) const;
	virtual Size2 get_screen_size(int p_screen = 0) const;
	virtual Point2 get_window_position() const;
	virtual void set_window_position(const Point2 &p_position);
	virtual Size2 get_window_size() const;
	virtual void set_window_size(const Size2 &p_size);
	virtual void set_window_fullscreen(bool p_enabled);
	virtual bool is_window_fullscreen() const;
	virtual void set_window_resizable(bool p_enabled);
	virtual bool is_window_resizable() const;
	virtual void set_window_minimized(bool p_enabled);
	virtual bool is_window_minimized() const;
	virtual void set_window_maximized(bool p_enabled);
	virtual bool is_window_maximized() const;

	void set_screen_orientation(ScreenOrientation p_orientation);
	ScreenOrientation get_screen_orientation() const;
	bool has_touchscreen_ui_hint() const;
	bool is_ok_left_and_cancel_right() const;

	void set_iterations_per_second(int p_ips);
	int get_iterations_per_second() const;
	void set_target_fps(int p_fps);
	float get_target_fps() const;
	void set_time_scale(float p_scale);
	float get_time_scale();
	void set_low_processor_usage_mode(bool p_enabled);
	bool is_in_low_processor_usage_mode() const;
	int get_frames_drawn();
	float get_frames_per_second() const;
	bool can_draw() const;
	Object *get_main_loop() const;

	Dictionary get_date(bool p_utc = false) const;
	Dictionary get_time(bool p_utc = false) const;
	Dictionary get_time_zone_info() const;
	uint64_t get_unix_time() const;
	uint64_t get_system_time_msec() const;
	uint32_t get_ticks_msec() const;
	uint32_t get_splash_tick_msec() const;
	void delay_usec(uint32_t p_usec) const;
	void delay_msec(uint32_t p_msec) const;

	int execute(const String &p_path, const DVector<String> &p_arguments, bool p_blocking, Array p_output = Array());
	Error kill(int p_pid);
	Error shell_open(String p_uri);
	int get_process_ID() const;
	String get_environment(const String &p_var) const;
	bool has_environment(const String &p_var) const;
	DVector<String> get_cmdline_args();
	String get_executable_path() const;
	void alert(const String &p_alert, const String &p_title = "Alert!");
	int get_processor_count() const;
	bool can_use_threads() const;

	String get_name() const;
	String get_model_name() const;
	String get_locale() const;
	String get_custom_level() const;
	String get_data_dir() const;
	String get_system_dir(SystemDir p_dir) const;
	String get_unique_ID() const;
	bool is_debug_build() const;
	bool is_stdout_verbose() const;

	String get_scancode_string(uint32_t p_code) const;
	bool is_scancode_unicode(uint32_t p_unicode) const;
	int find_scancode_from_string(const String &p_code) const;

	void set_use_file_access_save_and_swap(bool p_enable);

	// Diagnostic reports on memory and the loaded resources.
	void dump_memory_to_file(const String &p_file);
	void dump_resources_to_file(const String &p_file);
	void print_resources_in_use(bool p_short = false);
	void print_all_resources(const String &p_to_file = "");
	int get_static_memory_usage() const;
	int get_static_memory_peak_usage() const;
	int get_dynamic_memory_usage() const;
	// Every cached image texture by the size of its pixel data, largest
	// first, with a running total.
	void print_all_textures_by_size();
	// The cached resources of the named classes with their metadata, then a
	// count per class.
	void print_resources_by_type(const DVector<String> &p_types);

	Error native_video_play(String p_path, float p_volume, String p_audio_track, String p_subtitle_track);
	bool native_video_is_playing();
	void native_video_pause();
	void native_video_stop();

	_OS();
};


class _Geometry : public Object {
	OV_CLASS(_Geometry, Object);

	static _Geometry *singleton;

protected:
	static void _bind_methods();

public:
	static _Geometry *get_singleton() { return singleton; }

	Array build_box_planes(const Vector3 &p_extents);
	Array build_cylinder_planes(float p_radius, float p_height, int p_sides, int p_axis = 2);
	Array build_capsule_planes(float p_radius, float p_height, int p_sides, int p_lats, int p_axis = 2);
	real_t segment_intersects_circle(const Vector2 &p_from, const Vector2 &p_to, const Vector2 &p_circle_pos, real_t p_circle_radius);
	Variant segment_intersects_segment_2d(const Vector2 &p_from_a, const Vector2 &p_to_a, const Vector2 &p_from_b, const Vector2 &p_to_b);
	DVector<Vector2> get_closest_points_between_segments_2d(const Vector2 &p1, const Vector2 &q1, const Vector2 &p2, const Vector2 &q2);
	DVector<Vector3> get_closest_points_between_segments(const Vector3 &p1, const Vector3 &p2, const Vector3 &q1, const Vector3 &q2);
	Vector3 get_closest_point_to_segment(const Vector3 &p_point, const Vector3 &p_a, const Vector3 &p_b);
	int get_uv84_normal_bit(const Vector3 &p_vector);
	Variant ray_intersects_triangle(const Vector3 &p_from, const Vector3 &p_dir, const Vector3 &p_v0, const Vector3 &p_v1, const Vector3 &p_v2);
	Variant segment_intersects_triangle(const Vector3 &p_from, const Vector3 &p_to, const Vector3 &p_v0, const Vector3 &p_v1, const Vector3 &p_v2);
	DVector<Vector3> segment_intersects_sphere(const Vector3 &p_from, const Vector3 &p_to, const Vector3 &p_sphere_pos, real_t p_sphere_radius);
	DVector<Vector3> segment_intersects_cylinder(const Vector3 &p_from, const Vector3 &p_to, float p_height, float p_radius);
	DVector<Vector3> segment_intersects_convex(const Vector3 &p_from, const Vector3 &p_to, const Vector<Plane> &p_planes);
	bool point_is_inside_triangle(const Vector2 &s, const Vector2 &a, const Vector2 &b, const Vector2 &c) const;
	DVector<int> triangulate_polygon(const Vector<Vector2> &p_polygon);
	Dictionary make_atlas(const Vector<Size2> &p_rects);

	_Geometry();
};

class _File : public Reference {
	OV_CLASS(_File, Reference);

	FileAccess *f = nullptr;
	bool eswap = false;

	// Opens the plain file under an encrypted one; OK or its error.
	Error _open_base(const String &p_path, int p_mode_flags);

protected:
	static void _bind_methods();

public:
	enum ModeFlags {
		READ = 1,
		WRITE = 2,
		READ_WRITE = 3,
	};

	Error open_encrypted(const String &p_path, int p_mode_flags, const Vector<uint8_t> &p_key);
	Error open_encrypted_pass(const String &p_path, int p_mode_flags, const String &p_pass);
	Error open(const String &p_path, int p_mode_flags);
	void close();
	bool is_open() const;

	void seek(int64_t p_position);
	void seek_end(int64_t p_position = 0);
	int64_t get_pos() const;
	int64_t get_len() const;
	bool eof_reached() const;

	uint8_t get_8() const;
	uint16_t get_16() const;
	uint32_t get_32() const;
	uint64_t get_64() const;
	float get_float() const;
	double get_double() const;
	float get_real() const;
	Variant get_var() const;
	DVector<uint8_t> get_buffer(int p_length) const;
	String get_line() const;
	String get_as_text() const;

	void set_endian_swap(bool p_swap);
	bool get_endian_swap();

	Error get_error() const;

	void store_8(uint8_t p_dest);
	void store_16(uint16_t p_dest);
	void store_32(uint32_t p_dest);
	void store_64(uint64_t p_dest);
	void store_float(float p_dest);
	void store_double(double p_dest);
	void store_real(real_t p_real);
	void store_string(const String &p_string);
	void store_line(const String &p_string);
	virtual void store_pascal_string(const String &p_string);
	virtual String get_pascal_string();
	Vector<String> get_csv_line() const;
	void store_buffer(const DVector<uint8_t> &p_buffer);
	void store_var(const Variant &p_var);

	bool file_exists(const String &p_name) const;

	_File() {}
	~_File();
};

class _Directory : public Reference {
	OV_CLASS(_Directory, Reference);

	DirAccess *d;

protected:
	static void _bind_methods();

public:
	Error open(const String &p_path);

	bool list_dir_begin();
	String get_next();
	bool current_is_dir() const;
	void list_dir_end();

	int get_drive_count();
	String get_drive(int p_drive);

	Error change_dir(String p_dir);
	String get_current_dir();
	Error make_dir(String p_dir);
	Error make_dir_recursive(String p_dir);

	bool file_exists(String p_file);
	bool dir_exists(String p_dir);

	int get_space_left();

	Error copy(String p_from, String p_to);
	Error rename(String p_from, String p_to);
	Error remove(String p_name);

	_Directory();
	~_Directory();
};

class _Marshalls : public Reference {
	OV_CLASS(_Marshalls, Reference);

	static _Marshalls *singleton;

protected:
	static void _bind_methods();

public:
	static _Marshalls *get_singleton() { return singleton; }

	String variant_to_base64(const Variant &p_var);
	Variant base64_to_variant(const String &p_str);
	String raw_to_base64(const DVector<uint8_t> &p_arr);
	DVector<uint8_t> base64_to_raw(const String &p_str);
	String utf8_to_base64(const String &p_str);
	String base64_to_utf8(const String &p_str);

	_Marshalls();
};

class _Mutex : public Reference {
	OV_CLASS(_Mutex, Reference);

	Mutex *mutex;

protected:
	static void _bind_methods();

public:
	void lock();
	Error try_lock();
	void unlock();

	_Mutex();
	~_Mutex();
};

class _Semaphore : public Reference {
	OV_CLASS(_Semaphore, Reference);

	Semaphore *semaphore;

protected:
	static void _bind_methods();

public:
	Error wait();
	Error post();

	_Semaphore();
	~_Semaphore();
};

class _Thread : public Reference {
	OV_CLASS(_Thread, Reference);

protected:
	Variant ret;
	Variant userdata;
	volatile bool active = false;
	// Set by the thread as its run ends (a join that serves waits for it).
	std::atomic<bool> finished{ false };
	// The target by its instance ID, looked up when the run begins, so a
	// target freed before then is seen as gone; a reference-counted target is
	// also held, so it lives for the run.
	uint32_t target_instance_id = 0;
	Ref<Reference> target_ref;
	StringName target_method;
	// `start` stores the handle under this lock, and the new thread takes it
	// before it runs anything, so a target asking for the ID sees the handle.
	mutable std::mutex handle_lock;
	Thread *thread = nullptr;

	static void _bind_methods();
	static void _start_func(void *ud);

public:
	enum Priority {
		PRIORITY_LOW,
		PRIORITY_NORMAL,
		PRIORITY_HIGH
	};

	Error start(Object *p_instance, const StringName &p_method, const Variant &p_userdata = Variant(), int p_priority = PRIORITY_NORMAL);
	String get_id() const;
	bool is_active() const;
	Variant wait_to_finish();

	_Thread() {}
	~_Thread();
};
