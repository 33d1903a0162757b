/*
 * Script-facing wrappers over engine services: resources, the OS, geometry, files, directories,
 * base64 text and threads. A call checks its arguments or its native handle, forwards to the core
 * class, and repacks the result into types scripts can hold, such as Array, Dictionary and
 * DVector. Static _bind_methods functions register the names scripts use. The service-like classes
 * record themselves in a singleton pointer when constructed, while files, directories, mutexes,
 * semaphores and threads own a native handle for each object and free it in their destructor.
 * Serving waits in the mutex, semaphore and thread classes depend on the wake-ups sent by unlock,
 * post and the end of a run.
 */
#include "core/bind/core_bind.h"

#include "core/globals.h"
#include "core/image.h"
#include "core/io/file_access_encrypted.h"
#include "core/io/marshalls.h"
#include "core/math/geometry.h"
#include "core/math/triangulate.h"
#include "core/object_type_db.h"
#include "core/os/keyboard.h"
#include "core/os/mutex.h"
#include "core/print_string.h"
#include "core/resource.h"

/* ResourceLoader */

_ResourceLoader *_ResourceLoader::singleton = nullptr;

Ref<ResourceInteractiveLoader> _ResourceLoader::load_interactive(const String &p_path, const String &p_type_hint) {
	// The third argument is fixed at false, as this binding offers scripts just the path and the
	// type hint.
	return ResourceLoader::load_interactive(p_path, p_type_hint, false);
}

RES _ResourceLoader::load(const String &p_path, const String &p_type_hint, bool p_no_cache) {
	return ResourceLoader::load(p_path, p_type_hint, p_no_cache);
}

// Copies a list front to back into the array type handed to scripts; an empty list gives an empty
// array. The extension, dependency and command line queries all end here.
static DVector<String> _to_string_array(const List<String> &p_list) {
	DVector<String> ret;
	for (const List<String>::Element *E = p_list.front(); E; E = E->next()) {
		ret.push_back(E->get());
	}
	return ret;
}

DVector<String> _ResourceLoader::get_recognized_extensions_for_type(const String &p_type) {
	List<String> exts;
	ResourceLoader::get_recognized_extensions_for_type(p_type, &exts);
	return _to_string_array(exts);
}

void _ResourceLoader::set_abort_on_missing_resources(bool p_abort) {
	// The flag is a static member of ResourceLoader, so one call changes the behaviour for the
	// whole process and not for a single load.
	ResourceLoader::abort_on_missing_resource = p_abort;
}

DVector<String> _ResourceLoader::get_dependencies(const String &p_path) {
	List<String> deps;
	ResourceLoader::get_dependencies(p_path, &deps);
	return _to_string_array(deps);
}

bool _ResourceLoader::has(const String &p_path) {
	// The lookup asks the resource cache, so a file that exists on disk but is not loaded gives
	// false. The path is localized first to match the form used as the cache key; when the Globals
	// singleton does not exist, the path is looked up as given.
	String local = Globals::get_singleton() ? Globals::get_singleton()->localize_path(p_path) : p_path;
	return ResourceCache::has(local);
}

// The strings are the names scripts call, so renaming one breaks scripts even though the C++ still
// compiles. Defaults fill the trailing parameters: load("a") runs with an empty type_hint and
// p_no_cache false.
void _ResourceLoader::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("load_interactive:ResourceInteractiveLoader", "path", "type_hint"), &_ResourceLoader::load_interactive, DEFVAL(""));
	ObjectTypeDB::bind_method(_MD("load:Resource", "path", "type_hint", "p_no_cache"), &_ResourceLoader::load, DEFVAL(""), DEFVAL(false));
	ObjectTypeDB::bind_method(_MD("get_recognized_extensions_for_type", "type"), &_ResourceLoader::get_recognized_extensions_for_type);
	ObjectTypeDB::bind_method(_MD("set_abort_on_missing_resources", "abort"), &_ResourceLoader::set_abort_on_missing_resources);
	ObjectTypeDB::bind_method(_MD("get_dependencies"), &_ResourceLoader::get_dependencies);
	ObjectTypeDB::bind_method(_MD("has"), &_ResourceLoader::has);
}

_ResourceLoader::_ResourceLoader() {
	singleton = this;
}

/* ResourceSaver */

_ResourceSaver *_ResourceSaver::singleton = nullptr;

Error _ResourceSaver::save(const String &p_path, const RES &p_resource, uint32_t p_flags) {
	// A null resource is refused here with an error, before the saver sees it.
	// get_recognized_extensions() below makes the same check and answers with an empty array.
	CHECK_COND_V(p_resource.is_null(), ERR_INVALID_PARAMETER);
	return ResourceSaver::save(p_path, p_resource, p_flags);
}

DVector<String> _ResourceSaver::get_recognized_extensions(const RES &p_resource) {
	CHECK_COND_V(p_resource.is_null(), DVector<String>());
	List<String> exts;
	ResourceSaver::get_recognized_extensions(p_resource, &exts);
	return _to_string_array(exts);
}

void _ResourceSaver::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("save", "path", "resource:Resource"), &_ResourceSaver::save, DEFVAL(0));
	ObjectTypeDB::bind_method(_MD("get_recognized_extensions", "type"), &_ResourceSaver::get_recognized_extensions);

	BIND_CONSTANT(FLAG_RELATIVE_PATHS);
	BIND_CONSTANT(FLAG_BUNDLE_RESOURCES);
	BIND_CONSTANT(FLAG_CHANGE_PATH);
	BIND_CONSTANT(FLAG_OMIT_EDITOR_PROPERTIES);
	BIND_CONSTANT(FLAG_SAVE_BIG_ENDIAN);
	BIND_CONSTANT(FLAG_COMPRESS);
}

_ResourceSaver::_ResourceSaver() {
	singleton = this;
}

/* OS */

_OS *_OS::singleton = nullptr;

// The OS singleton is looked up on each call and never stored here. It has to exist before a
// wrapper below is called, because the result is dereferenced with no check.
static OS *_os() {
	return OS::get_singleton();
}

Point2 _OS::get_mouse_pos() const { return _os()->get_mouse_pos(); }
int _OS::get_mouse_button_state() const { return _os()->get_mouse_button_state(); }

void _OS::set_clipboard(const String &p_text) { _os()->set_clipboard(p_text); }
String _OS::get_clipboard() const { return _os()->get_clipboard(); }
void _OS::set_window_title(const String &p_title) { _os()->set_window_title(p_title); }
void _OS::set_icon(const Image &p_icon) { _os()->set_icon(p_icon); }

void _OS::set_video_mode(const Size2 &p_size, bool p_fullscreen, bool p_resizable, int p_screen) {
	// Width and height are truncated toward zero, so 1024.7 becomes 1024. Fields of the mode that
	// are not assigned here keep whatever VideoMode's own construction gives them.
	OS::VideoMode vm;
	vm.width = (int)p_size.width;
	vm.height = (int)p_size.height;
	vm.fullscreen = p_fullscreen;
	vm.resizable = p_resizable;
	_os()->set_video_mode(vm, p_screen);
}

Size2 _OS::get_video_mode(int p_screen) const {
	OS::VideoMode vm = _os()->get_video_mode(p_screen);
	return Size2(vm.width, vm.height);
}

bool _OS::is_video_mode_fullscreen(int p_screen) const { return _os()->get_video_mode(p_screen).fullscreen; }
bool _OS::is_video_mode_resizable(int p_screen) const { return _os()->get_video_mode(p_screen).resizable; }

Array _OS::get_fullscreen_mode_list(int p_screen) const {
	List<OS::VideoMode> modes;
	_os()->get_fullscreen_mode_list(&modes, p_screen);
	Array ret;
	for (List<OS::VideoMode>::Element *E = modes.front(); E; E = E->next()) {
		// Just the size of each mode is kept, in the order the OS listed them. Modes that differ
		// in another field but share a size therefore show up as equal entries.
		ret.push_back(Size2(E->get().width, E->get().height));
	}
	return ret;
}

int _OS::get_screen_count() const { return _os()->get_screen_count(); }
int _OS::get_current_screen() const { return _os()->get_current_screen(); }
void _OS::set_current_screen(int p_screen) { _os()->set_current_screen(p_screen); }
Point2 _OS::get_screen_position(int p_screen) const { return _os()->get_screen_position(p_screen); }
Size2 _OS::get_screen_size(int p_screen) const { return _os()->get_screen_size(p_screen); }
Point2 _OS::get_window_position() const { return _os()->get_window_position(); }
void _OS::set_window_position(const Point2 &p_position) { _os()->set_window_position(p_position); }
Size2 _OS::get_window_size() const { return _os()->get_window_size(); }
void _OS::set_window_size(const Size2 &p_size) { _os()->set_window_size(p_size); }
void _OS::set_window_fullscreen(bool p_enabled) { _os()->set_window_fullscreen(p_enabled); }
bool _OS::is_window_fullscreen() const { return _os()->is_window_fullscreen(); }
void _OS::set_window_resizable(bool p_enabled) { _os()->set_window_resizable(p_enabled); }
bool _OS::is_window_resizable() const { return _os()->is_window_resizable(); }
void _OS::set_window_minimized(bool p_enabled) { _os()->set_window_minimized(p_enabled); }
bool _OS::is_window_minimized() const { return _os()->is_window_minimized(); }
void _OS::set_window_maximized(bool p_enabled) { _os()->set_window_maximized(p_enabled); }
bool _OS::is_window_maximized() const { return _os()->is_window_maximized(); }

void _OS::set_screen_orientation(ScreenOrientation p_orientation) {
	// The script-side enum and the OS enum are converted by number, here and in the getter below.
	// Their values must stay in step: reordering one of them alone would silently select a
	// different orientation.
	_os()->set_screen_orientation((OS::ScreenOrientation)p_orientation);
}
_OS::ScreenOrientation _OS::get_screen_orientation() const {
	return (ScreenOrientation)_os()->get_screen_orientation();
}
bool _OS::has_touchscreen_ui_hint() const { return _os()->has_touchscreen_ui_hint(); }
bool _OS::is_ok_left_and_cancel_right() const { return _os()->get_swap_ok_cancel(); }

void _OS::set_iterations_per_second(int p_ips) { _os()->set_iterations_per_second(p_ips); }
int _OS::get_iterations_per_second() const { return _os()->get_iterations_per_second(); }
void _OS::set_target_fps(int p_fps) { _os()->set_target_fps(p_fps); }
float _OS::get_target_fps() const { return _os()->get_target_fps(); }
void _OS::set_time_scale(float p_scale) { _os()->set_time_scale(p_scale); }
float _OS::get_time_scale() { return _os()->get_time_scale(); }
void _OS::set_low_processor_usage_mode(bool p_enabled) { _os()->set_low_processor_usage_mode(p_enabled); }
bool _OS::is_in_low_processor_usage_mode() const { return _os()->is_in_low_processor_usage_mode(); }
// The count is cut to its low 32 bits and then read as a signed int, so a count of 2147483648
// reads as -2147483648.
int _OS::get_frames_drawn() { return (int)(uint32_t)_os()->get_frames_drawn(); }
float _OS::get_frames_per_second() const { return _os()->get_frames_per_second(); }
bool _OS::can_draw() const { return _os()->can_draw(); }
Object *_OS::get_main_loop() const { return (Object *)_os()->get_main_loop(); }

Dictionary _OS::get_date(bool p_utc) const {
	// One OS query fills all the fields, so they describe the same moment; separate queries could
	// straddle midnight. The key strings are what scripts index by, here and in the two
	// dictionaries below.
	OS::Date date = _os()->get_date(p_utc);
	Dictionary dated;
	dated["year"] = date.year;
	dated["month"] = date.month;
	dated["day"] = date.day;
	dated["weekday"] = date.weekday;
	dated["dst"] = date.dst;
	return dated;
}

Dictionary _OS::get_time(bool p_utc) const {
	OS::Time time = _os()->get_time(p_utc);
	Dictionary timed;
	timed["hour"] = time.hour;
	timed["minute"] = time.minute;
	timed["second"] = time.second;
	return timed;
}

Dictionary _OS::get_time_zone_info() const {
	OS::TimeZoneInfo info = _os()->get_time_zone_info();
	Dictionary infod;
	infod["bias"] = info.bias;
	infod["name"] = info.name;
	return infod;
}

// Script integers are 32 bits: the wider clocks arrive as their low 32 bits.
uint64_t _OS::get_unix_time() const { return (uint32_t)_os()->get_unix_time(); }
uint64_t _OS::get_system_time_msec() const { return (uint32_t)_os()->get_system_time_msec(); }
// As a 32-bit count, this returns to 0 after 4294967296 ms, which is about 49.7 days.
uint32_t _OS::get_ticks_msec() const { return (uint32_t)_os()->get_ticks_msec(); }
uint32_t _OS::get_splash_tick_msec() const { return (uint32_t)_os()->get_splash_tick_msec(); }
void _OS::delay_usec(uint32_t p_usec) const { _os()->delay_usec(p_usec); }
// The conversion to microseconds is done in 32 bits, which holds delays of up to 4294967 ms, about
// 71 minutes.
void _OS::delay_msec(uint32_t p_msec) const { _os()->delay_usec(p_msec * 1000u); }

// Runs a program and returns its process ID, or -1 when the OS layer reports an error. p_output is
// taken by value, so the captured text reaches the caller when its array is a shared one; a copy
// of a non-shared array has a record of its own.
int _OS::execute(const String &p_path, const DVector<String> &p_arguments, bool p_blocking, Array p_output) {
	List<String> args;
	for (int i = 0; i < p_arguments.size(); i++) {
		args.push_back(p_arguments[i]);
	}
	// Starting from 0 means that a launch which succeeds without storing an ID returns 0, which
	// stays distinct from the -1 of a failure.
	OS::ProcessID pid = 0;
	String pipe;
	Error err = _os()->execute(p_path, args, p_blocking, &pid, &pipe);
	// The output is replaced before the error is looked at: after any call it holds exactly one
	// element, the captured text, and what it held earlier is gone even when the launch failed.
	p_output.clear();
	p_output.push_back(pipe);
	if (err != OK) {
		return -1;
	}
	return (int)pid;
}

// 0 would name the engine's own process group and -1 every process of the
// user: refused here, whatever the OS layer would do with them.
Error _OS::kill(int p_pid) {
	CHECK_COND_V(p_pid <= 0, ERR_INVALID_PARAMETER);
	return _os()->kill((OS::ProcessID)p_pid);
}
Error _OS::shell_open(String p_uri) { return _os()->shell_open(p_uri); }
int _OS::get_process_ID() const { return _os()->get_process_ID(); }
String _OS::get_environment(const String &p_var) const { return _os()->get_environment(p_var); }
bool _OS::has_environment(const String &p_var) const { return _os()->has_environment(p_var); }

DVector<String> _OS::get_cmdline_args() {
	return _to_string_array(_os()->get_cmdline_args());
}

String _OS::get_executable_path() const { return _os()->get_executable_path(); }
void _OS::alert(const String &p_alert, const String &p_title) { _os()->alert(p_alert, p_title); }
int _OS::get_processor_count() const { return _os()->get_processor_count(); }
bool _OS::can_use_threads() const { return _os()->can_use_threads(); }

String _OS::get_name() const { return _os()->get_name(); }
String _OS::get_model_name() const { return _os()->get_model_name(); }
String _OS::get_locale() const { return _os()->get_locale(); }
String _OS::get_custom_level() const { return _os()->get_custom_level(); }
String _OS::get_data_dir() const { return _os()->get_data_dir(); }
// SystemDir is converted by number, so its values must match those of the OS enum, as with the
// screen orientations.
String _OS::get_system_dir(SystemDir p_dir) const { return _os()->get_system_dir((OS::SystemDir)p_dir); }
String _OS::get_unique_ID() const { return _os()->get_unique_ID(); }
bool _OS::is_debug_build() const { return true; }
bool _OS::is_stdout_verbose() const { return _os()->is_stdout_verbose(); }

String _OS::get_scancode_string(uint32_t p_code) const { return keycode_get_string(p_code); }
bool _OS::is_scancode_unicode(uint32_t p_unicode) const { return keycode_has_unicode(p_unicode); }
int _OS::find_scancode_from_string(const String &p_code) const { return find_keycode(p_code); }

void _OS::set_use_file_access_save_and_swap(bool p_enable) {
	// backup_save is a static member of FileAccess, so the switch is process-wide and not tied to
	// one file object.
	FileAccess::backup_save = p_enable;
}

// The utf8() temporary lives until the end of the full expression, so the pointer is valid during
// the call and no longer. The same holds for the resource dump below.
void _OS::dump_memory_to_file(const String &p_file) { _os()->dump_memory_to_file(p_file.utf8().get_data()); }
void _OS::dump_resources_to_file(const String &p_file) { _os()->dump_resources_to_file(p_file.utf8().get_data()); }
void _OS::print_resources_in_use(bool p_short) { _os()->print_resources_in_use(p_short); }
void _OS::print_all_resources(const String &p_to_file) { _os()->print_all_resources(p_to_file); }
int _OS::get_static_memory_usage() const { return (int)_os()->get_static_memory_usage(); }
int _OS::get_static_memory_peak_usage() const { return (int)_os()->get_static_memory_peak_usage(); }
int _OS::get_dynamic_memory_usage() const { return (int)_os()->get_dynamic_memory_usage(); }

namespace {

// One row of the texture report. The vram figure is computed from the size and format rather than
// measured, and it is the main sort key.
struct _OSCoreBindImg {
	String path;
	Size2 size;
	int fmt = 0;
	uint32_t id = 0;
	int vram = 0;
	// Largest first; equal sizes by instance ID, so the order never depends
	// on the cache's layout.
	bool operator<(const _OSCoreBindImg &p_img) const {
		return vram == p_img.vram ? id < p_img.id : vram > p_img.vram;
	}
};

} // namespace

// Prints the cached image textures from the largest down. The total in a row covers that row and
// the ones after it: sizes 400, 300 and 100 print totals of 800, 400 and 100, so the list shows
// how much the remaining textures still take.
void _OS::print_all_textures_by_size() {
	List<_OSCoreBindImg> imgs;
	int total = 0;
	{
		// The references taken from the cache are confined to this block. They are released before
		// the sorting and printing, which work on the copied rows alone.
		List<Ref<Resource>> rsrc;
		ResourceCache::get_cached_resources(&rsrc);
		for (List<Ref<Resource>>::Element *E = rsrc.front(); E; E = E->next()) {
			if (!E->get()->is_type("ImageTexture")) {
				continue;
			}
			// The texture class is reached by its type name and by calls by method name, so this
			// core file needs no include of its header.
			Size2 size = E->get()->call("get_size");
			int fmt = E->get()->call("get_format");
			_OSCoreBindImg img;
			img.size = size;
			img.fmt = fmt;
			img.path = E->get()->get_path();
			img.vram = Image::get_image_data_size((int)img.size.width, (int)img.size.height, (Image::Format)fmt);
			// The ID is cut to 32 bits, which is enough for its one use, breaking ties between
			// rows of equal size.
			img.id = (uint32_t)E->get()->get_instance_ID();
			total += img.vram;
			imgs.push_back(img);
		}
	}
	imgs.sort();
	for (List<_OSCoreBindImg>::Element *E = imgs.front(); E; E = E->next()) {
		print_line(E->get().path + " - " + String::humanize_size(E->get().vram) + "  (" + String::num(E->get().size.width) + "," +
				String::num(E->get().size.height) + ") - total:" + String::humanize_size(total));
		// Subtracted after the row is printed, so the first row shows the full total and the last
		// one shows its own size.
		total -= E->get().vram;
	}
}

// Lists the cached resources that match one of the given type names, with their metadata, and then
// a count per type. With an empty p_types nothing matches and nothing is printed.
void _OS::print_resources_by_type(const DVector<String> &p_types) {
	Map<String, int> type_count;
	List<Ref<Resource>> resources;
	ResourceCache::get_cached_resources(&resources);
	for (List<Ref<Resource>>::Element *E = resources.front(); E; E = E->next()) {
		Ref<Resource> r = E->get();
		bool found = false;
		for (int i = 0; i < p_types.size(); i++) {
			if (r->is_type(p_types[i])) {
				found = true;
				// Stopping at the first match keeps a resource that fits several of the given
				// names from mattering more than once.
				break;
			}
		}
		if (!found) {
			continue;
		}
		// The count is kept under the resource's own type and not under the name that matched it,
		// so the summary can contain types the caller did not list.
		String type = r->get_type();
		if (!type_count.has(type)) {
			type_count[type] = 0;
		}
		type_count[type]++;
		print_line(type + ": " + r->get_path());
		List<String> metas;
		r->get_meta_list(&metas);
		for (List<String>::Element *M = metas.front(); M; M = M->next()) {
			print_line(" " + String(M->get()) + ": " + String(r->get_meta(M->get())));
		}
	}
	for (Map<String, int>::Element *E = type_count.front(); E; E = E->next()) {
		print_line(E->key() + " count: " + itos(E->get()));
	}
}

Error _OS::native_video_play(String p_path, float p_volume, String p_audio_track, String p_subtitle_track) {
	return _os()->native_video_play(p_path, p_volume, p_audio_track, p_subtitle_track);
}
bool _OS::native_video_is_playing() { return _os()->native_video_is_playing(); }
void _OS::native_video_pause() { _os()->native_video_pause(); }
void _OS::native_video_stop() { _os()->native_video_stop(); }

void _OS::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_clipboard", "clipboard"), &_OS::set_clipboard);
	ObjectTypeDB::bind_method(_MD("get_clipboard"), &_OS::get_clipboard);

	ObjectTypeDB::bind_method(_MD("set_video_mode", "size", "fullscreen", "resizable", "screen"), &_OS::set_video_mode, DEFVAL(0));
	// The script name ends in _size because the method returns just the dimensions; the two flags
	// of the mode have bound getters of their own below.
	ObjectTypeDB::bind_method(_MD("get_video_mode_size", "screen"), &_OS::get_video_mode, DEFVAL(0));
	ObjectTypeDB::bind_method(_MD("is_video_mode_fullscreen", "screen"), &_OS::is_video_mode_fullscreen, DEFVAL(0));
	ObjectTypeDB::bind_method(_MD("is_video_mode_resizable", "screen"), &_OS::is_video_mode_resizable, DEFVAL(0));
	ObjectTypeDB::bind_method(_MD("get_fullscreen_mode_list", "screen"), &_OS::get_fullscreen_mode_list, DEFVAL(0));

	ObjectTypeDB::bind_method(_MD("get_screen_count"), &_OS::get_screen_count);
	ObjectTypeDB::bind_method(_MD("get_current_screen"), &_OS::get_current_screen);
	ObjectTypeDB::bind_method(_MD("set_current_screen", "screen"), &_OS::set_current_screen);
	ObjectTypeDB::bind_method(_MD("get_screen_position", "screen"), &_OS::get_screen_position, DEFVAL(0));
	ObjectTypeDB::bind_method(_MD("get_screen_size", "screen"), &_OS::get_screen_size, DEFVAL(0));
	ObjectTypeDB::bind_method(_MD("get_window_position"), &_OS::get_window_position);
	ObjectTypeDB::bind_method(_MD("set_window_position", "position"), &_OS::set_window_position);
	ObjectTypeDB::bind_method(_MD("get_window_size"), &_OS::get_window_size);
	ObjectTypeDB::bind_method(_MD("set_window_size", "size"), &_OS::set_window_size);
	ObjectTypeDB::bind_method(_MD("set_window_fullscreen", "enabled"), &_OS::set_window_fullscreen);
	ObjectTypeDB::bind_method(_MD("is_window_fullscreen"), &_OS::is_window_fullscreen);
	ObjectTypeDB::bind_method(_MD("set_window_resizable", "enabled"), &_OS::set_window_resizable);
	ObjectTypeDB::bind_method(_MD("is_window_resizable"), &_OS::is_window_resizable);
	ObjectTypeDB::bind_method(_MD("set_window_minimized", "enabled"), &_OS::set_window_minimized);
	ObjectTypeDB::bind_method(_MD("is_window_minimized"), &_OS::is_window_minimized);
	ObjectTypeDB::bind_method(_MD("set_window_maximized", "enabled"), &_OS::set_window_maximized);
	ObjectTypeDB::bind_method(_MD("is_window_maximized"), &_OS::is_window_maximized);

	ObjectTypeDB::bind_method(_MD("set_screen_orientation", "orientation"), &_OS::set_screen_orientation);
	ObjectTypeDB::bind_method(_MD("get_screen_orientation"), &_OS::get_screen_orientation);

	ObjectTypeDB::bind_method(_MD("set_iterations_per_second", "iterations_per_second"), &_OS::set_iterations_per_second);
	ObjectTypeDB::bind_method(_MD("get_iterations_per_second"), &_OS::get_iterations_per_second);
	ObjectTypeDB::bind_method(_MD("set_target_fps", "target_fps"), &_OS::set_target_fps);
	ObjectTypeDB::bind_method(_MD("get_target_fps"), &_OS::get_target_fps);

	ObjectTypeDB::bind_method(_MD("set_time_scale", "time_scale"), &_OS::set_time_scale);
	ObjectTypeDB::bind_method(_MD("get_time_scale"), &_OS::get_time_scale);

	ObjectTypeDB::bind_method(_MD("has_touchscreen_ui_hint"), &_OS::has_touchscreen_ui_hint);

	ObjectTypeDB::bind_method(_MD("set_window_title", "title"), &_OS::set_window_title);

	ObjectTypeDB::bind_method(_MD("set_low_processor_usage_mode", "enable"), &_OS::set_low_processor_usage_mode);
	ObjectTypeDB::bind_method(_MD("is_in_low_processor_usage_mode"), &_OS::is_in_low_processor_usage_mode);

	ObjectTypeDB::bind_method(_MD("get_processor_count"), &_OS::get_processor_count);

	ObjectTypeDB::bind_method(_MD("get_executable_path"), &_OS::get_executable_path);
	// Leaving out the output argument uses this default. It is a non-shared array, so the copy
	// that execute() clears and fills has its own record, and text from one call does not pile up
	// in the stored default.
	ObjectTypeDB::bind_method(_MD("execute", "path", "arguments", "blocking", "output"), &_OS::execute, DEFVAL(Array()));
	ObjectTypeDB::bind_method(_MD("kill", "pid"), &_OS::kill);
	ObjectTypeDB::bind_method(_MD("shell_open", "uri"), &_OS::shell_open);
	ObjectTypeDB::bind_method(_MD("get_process_ID"), &_OS::get_process_ID);

	ObjectTypeDB::bind_method(_MD("get_environment", "environment"), &_OS::get_environment);
	ObjectTypeDB::bind_method(_MD("has_environment", "environment"), &_OS::has_environment);

	ObjectTypeDB::bind_method(_MD("get_name"), &_OS::get_name);
	ObjectTypeDB::bind_method(_MD("get_cmdline_args"), &_OS::get_cmdline_args);
	ObjectTypeDB::bind_method(_MD("get_main_loop"), &_OS::get_main_loop);

	ObjectTypeDB::bind_method(_MD("get_date", "utc"), &_OS::get_date, DEFVAL(false));
	ObjectTypeDB::bind_method(_MD("get_time", "utc"), &_OS::get_time, DEFVAL(false));
	ObjectTypeDB::bind_method(_MD("get_time_zone_info"), &_OS::get_time_zone_info);
	ObjectTypeDB::bind_method(_MD("get_unix_time"), &_OS::get_unix_time);
	ObjectTypeDB::bind_method(_MD("get_system_time_msec"), &_OS::get_system_time_msec);

	ObjectTypeDB::bind_method(_MD("set_icon"), &_OS::set_icon);

	ObjectTypeDB::bind_method(_MD("delay_usec", "usec"), &_OS::delay_usec);
	ObjectTypeDB::bind_method(_MD("delay_msec", "msec"), &_OS::delay_msec);
	ObjectTypeDB::bind_method(_MD("get_ticks_msec"), &_OS::get_ticks_msec);
	ObjectTypeDB::bind_method(_MD("get_splash_tick_msec"), &_OS::get_splash_tick_msec);
	ObjectTypeDB::bind_method(_MD("get_locale"), &_OS::get_locale);
	ObjectTypeDB::bind_method(_MD("get_model_name"), &_OS::get_model_name);

	ObjectTypeDB::bind_method(_MD("get_custom_level"), &_OS::get_custom_level);

	ObjectTypeDB::bind_method(_MD("can_draw"), &_OS::can_draw);
	ObjectTypeDB::bind_method(_MD("get_frames_drawn"), &_OS::get_frames_drawn);
	ObjectTypeDB::bind_method(_MD("is_stdout_verbose"), &_OS::is_stdout_verbose);

	ObjectTypeDB::bind_method(_MD("can_use_threads"), &_OS::can_use_threads);

	ObjectTypeDB::bind_method(_MD("is_debug_build"), &_OS::is_debug_build);

	ObjectTypeDB::bind_method(_MD("dump_memory_to_file", "file"), &_OS::dump_memory_to_file);
	ObjectTypeDB::bind_method(_MD("dump_resources_to_file", "file"), &_OS::dump_resources_to_file);
	ObjectTypeDB::bind_method(_MD("print_resources_in_use", "short"), &_OS::print_resources_in_use, DEFVAL(false));
	ObjectTypeDB::bind_method(_MD("print_all_resources", "tofile"), &_OS::print_all_resources, DEFVAL(""));

	ObjectTypeDB::bind_method(_MD("get_static_memory_usage"), &_OS::get_static_memory_usage);
	ObjectTypeDB::bind_method(_MD("get_static_memory_peak_usage"), &_OS::get_static_memory_peak_usage);
	ObjectTypeDB::bind_method(_MD("get_dynamic_memory_usage"), &_OS::get_dynamic_memory_usage);

	ObjectTypeDB::bind_method(_MD("get_data_dir"), &_OS::get_data_dir);
	ObjectTypeDB::bind_method(_MD("get_system_dir", "dir"), &_OS::get_system_dir);
	ObjectTypeDB::bind_method(_MD("get_unique_ID"), &_OS::get_unique_ID);

	ObjectTypeDB::bind_method(_MD("is_ok_left_and_cancel_right"), &_OS::is_ok_left_and_cancel_right);

	ObjectTypeDB::bind_method(_MD("get_frames_per_second"), &_OS::get_frames_per_second);

	ObjectTypeDB::bind_method(_MD("print_all_textures_by_size"), &_OS::print_all_textures_by_size);
	ObjectTypeDB::bind_method(_MD("print_resources_by_type"), &_OS::print_resources_by_type);

	ObjectTypeDB::bind_method(_MD("native_video_play"), &_OS::native_video_play);
	ObjectTypeDB::bind_method(_MD("native_video_is_playing"), &_OS::native_video_is_playing);
	ObjectTypeDB::bind_method(_MD("native_video_stop"), &_OS::native_video_stop);
	ObjectTypeDB::bind_method(_MD("native_video_pause"), &_OS::native_video_pause);

	ObjectTypeDB::bind_method(_MD("get_scancode_string", "code"), &_OS::get_scancode_string);
	ObjectTypeDB::bind_method(_MD("is_scancode_unicode", "code"), &_OS::is_scancode_unicode);
	ObjectTypeDB::bind_method(_MD("find_scancode_from_string", "string"), &_OS::find_scancode_from_string);

	ObjectTypeDB::bind_method(_MD("set_use_file_access_save_and_swap", "enabled"), &_OS::set_use_file_access_save_and_swap);

	ObjectTypeDB::bind_method(_MD("alert", "text", "title"), &_OS::alert, DEFVAL("Alert!"));

	BIND_CONSTANT(DAY_SUNDAY);
	BIND_CONSTANT(DAY_MONDAY);
	BIND_CONSTANT(DAY_TUESDAY);
	BIND_CONSTANT(DAY_WEDNESDAY);
	BIND_CONSTANT(DAY_THURSDAY);
	BIND_CONSTANT(DAY_FRIDAY);
	BIND_CONSTANT(DAY_SATURDAY);

	BIND_CONSTANT(MONTH_JANUARY);
	BIND_CONSTANT(MONTH_FEBRUARY);
	BIND_CONSTANT(MONTH_MARCH);
	BIND_CONSTANT(MONTH_APRIL);
	BIND_CONSTANT(MONTH_MAY);
	BIND_CONSTANT(MONTH_JUNE);
	BIND_CONSTANT(MONTH_JULY);
	BIND_CONSTANT(MONTH_AUGUST);
	BIND_CONSTANT(MONTH_SEPTEMBER);
	BIND_CONSTANT(MONTH_OCTOBER);
	BIND_CONSTANT(MONTH_NOVEMBER);
	BIND_CONSTANT(MONTH_DECEMBER);

	BIND_CONSTANT(SCREEN_ORIENTATION_LANDSCAPE);
	BIND_CONSTANT(SCREEN_ORIENTATION_PORTRAIT);
	BIND_CONSTANT(SCREEN_ORIENTATION_REVERSE_LANDSCAPE);
	BIND_CONSTANT(SCREEN_ORIENTATION_REVERSE_PORTRAIT);
	BIND_CONSTANT(SCREEN_ORIENTATION_SENSOR_LANDSCAPE);
	BIND_CONSTANT(SCREEN_ORIENTATION_SENSOR_PORTRAIT);
	BIND_CONSTANT(SCREEN_ORIENTATION_SENSOR);

	BIND_CONSTANT(SYSTEM_DIR_DESKTOP);
	BIND_CONSTANT(SYSTEM_DIR_DCIM);
	BIND_CONSTANT(SYSTEM_DIR_DOCUMENTS);
	BIND_CONSTANT(SYSTEM_DIR_DOWNLOADS);
	BIND_CONSTANT(SYSTEM_DIR_MOVIES);
	BIND_CONSTANT(SYSTEM_DIR_MUSIC);
	BIND_CONSTANT(SYSTEM_DIR_PICTURES);
	BIND_CONSTANT(SYSTEM_DIR_RINGTONES);
}

_OS::_OS() {
	singleton = this;
}

/* Geometry */

_Geometry *_Geometry::singleton = nullptr;

// Repacks typed planes as Variants in the same order, for the three plane builders below.
static Array _planes_to_array(const DVector<Plane> &p_planes) {
	Array ret;
	for (int i = 0; i < p_planes.size(); i++) {
		ret.push_back(p_planes[i]);
	}
	return ret;
}

Array _Geometry::build_box_planes(const Vector3 &p_extents) {
	return _planes_to_array(Geometry::build_box_planes(p_extents));
}

// An axis outside 0..2 would index past the planes' three-component
// normals: refused, with no planes.
Array _Geometry::build_cylinder_planes(float p_radius, float p_height, int p_sides, int p_axis) {
	CHECK_INDEX_V(p_axis, 3, Array());
	return _planes_to_array(Geometry::build_cylinder_planes(p_radius, p_height, p_sides, (Vector3::Axis)p_axis));
}

Array _Geometry::build_capsule_planes(float p_radius, float p_height, int p_sides, int p_lats, int p_axis) {
	// Same axis rule as for the cylinder: 0, 1 and 2 pass, while -1 or 3 reports an error and
	// returns an empty array. The check must come before the cast to Vector3::Axis.
	CHECK_INDEX_V(p_axis, 3, Array());
	return _planes_to_array(Geometry::build_capsule_planes(p_radius, p_height, p_sides, p_lats, (Vector3::Axis)p_axis));
}

real_t _Geometry::segment_intersects_circle(const Vector2 &p_from, const Vector2 &p_to, const Vector2 &p_circle_pos, real_t p_circle_radius) {
	return Geometry::segment_intersects_circle(p_from, p_to, p_circle_pos, p_circle_radius);
}

// Returns the crossing point, or a null Variant when there is none. Null keeps a miss distinct
// from a real crossing at (0, 0), which a plain Vector2 result could not do.
Variant _Geometry::segment_intersects_segment_2d(const Vector2 &p_from_a, const Vector2 &p_to_a, const Vector2 &p_from_b, const Vector2 &p_to_b) {
	Vector2 result;
	if (Geometry::segment_intersects_segment_2d(p_from_a, p_to_a, p_from_b, p_to_b, &result)) {
		return result;
	}
	return Variant();
}

// Returns two points, r1 at index 0 and r2 at index 1. The parameters are ordered p1, q1, p2, q2
// here but p1, p2, q1, q2 in the 3D version below, so an argument list cannot be moved from one to
// the other unchanged.
DVector<Vector2> _Geometry::get_closest_points_between_segments_2d(const Vector2 &p1, const Vector2 &q1, const Vector2 &p2, const Vector2 &q2) {
	Vector2 r1, r2;
	Geometry::get_closest_points_between_segments_2d(p1, q1, p2, q2, r1, r2);
	DVector<Vector2> r;
	r.resize(2);
	r.set(0, r1);
	r.set(1, r2);
	return r;
}

DVector<Vector3> _Geometry::get_closest_points_between_segments(const Vector3 &p1, const Vector3 &p2, const Vector3 &q1, const Vector3 &q2) {
	Vector3 r1, r2;
	Geometry::get_closest_points_between_segments(p1, p2, q1, q2, r1, r2);
	DVector<Vector3> r;
	r.resize(2);
	r.set(0, r1);
	r.set(1, r2);
	return r;
}

Vector3 _Geometry::get_closest_point_to_segment(const Vector3 &p_point, const Vector3 &p_a, const Vector3 &p_b) {
	// The core function takes the segment as an array of its two ends, so they are packed in the
	// order given.
	Vector3 s[2] = { p_a, p_b };
	return Geometry::get_closest_point_to_segment(p_point, s);
}

int _Geometry::get_uv84_normal_bit(const Vector3 &p_vector) {
	return Geometry::get_uv84_normal_bit(p_vector);
}

// A miss gives a null Variant, so it cannot be mistaken for a hit at the origin. The segment
// version below answers in the same way.
Variant _Geometry::ray_intersects_triangle(const Vector3 &p_from, const Vector3 &p_dir, const Vector3 &p_v0, const Vector3 &p_v1, const Vector3 &p_v2) {
	Vector3 res;
	if (Geometry::ray_intersects_triangle(p_from, p_dir, p_v0, p_v1, p_v2, &res)) {
		return res;
	}
	return Variant();
}

Variant _Geometry::segment_intersects_triangle(const Vector3 &p_from, const Vector3 &p_to, const Vector3 &p_v0, const Vector3 &p_v1, const Vector3 &p_v2) {
	Vector3 res;
	if (Geometry::segment_intersects_triangle(p_from, p_to, p_v0, p_v1, p_v2, &res)) {
		return res;
	}
	return Variant();
}

// Fixed layout of a hit: the point at index 0 and the surface normal at index 1. The sphere,
// cylinder and convex tests return this on a hit and an empty array on a miss, so callers must
// check the size before indexing.
static DVector<Vector3> _hit(const Vector3 &p_point, const Vector3 &p_normal) {
	DVector<Vector3> r;
	r.resize(2);
	r.set(0, p_point);
	r.set(1, p_normal);
	return r;
}

DVector<Vector3> _Geometry::segment_intersects_sphere(const Vector3 &p_from, const Vector3 &p_to, const Vector3 &p_sphere_pos, real_t p_sphere_radius) {
	Vector3 res, norm;
	if (!Geometry::segment_intersects_sphere(p_from, p_to, p_sphere_pos, p_sphere_radius, &res, &norm)) {
		return DVector<Vector3>();
	}
	return _hit(res, norm);
}

DVector<Vector3> _Geometry::segment_intersects_cylinder(const Vector3 &p_from, const Vector3 &p_to, float p_height, float p_radius) {
	Vector3 res, norm;
	if (!Geometry::segment_intersects_cylinder(p_from, p_to, p_height, p_radius, &res, &norm)) {
		return DVector<Vector3>();
	}
	return _hit(res, norm);
}

DVector<Vector3> _Geometry::segment_intersects_convex(const Vector3 &p_from, const Vector3 &p_to, const Vector<Plane> &p_planes) {
	Vector3 res, norm;
	// The planes are passed as a raw pointer and a count, borrowed for the length of this call.
	if (!Geometry::segment_intersects_convex(p_from, p_to, p_planes.ptr(), p_planes.size(), &res, &norm)) {
		return DVector<Vector3>();
	}
	return _hit(res, norm);
}

bool _Geometry::point_is_inside_triangle(const Vector2 &s, const Vector2 &a, const Vector2 &b, const Vector2 &c) const {
	return Geometry::point_is_inside_triangle(s, a, b, c);
}

DVector<int> _Geometry::triangulate_polygon(const Vector<Vector2> &p_polygon) {
	Vector<int> indices;
	DVector<int> ret;
	// A polygon that cannot be triangulated gives an empty array and no error from this method, so
	// an empty result is how a caller detects the failure.
	if (!Triangulate::triangulate(p_polygon, indices)) {
		return ret;
	}
	for (int i = 0; i < indices.size(); i++) {
		ret.push_back(indices[i]);
	}
	return ret;
}

// Packs rectangles and returns a dictionary with "points", the positions, and "size", the atlas
// dimensions. Both keys are set to empty values first, so a refused input returns the same shape
// of dictionary as a packed one.
Dictionary _Geometry::make_atlas(const Vector<Size2> &p_rects) {
	Dictionary ret;
	ret["points"] = DVector<Vector2>();
	ret["size"] = Size2();
	Vector<Point2i> rects;
	for (int i = 0; i < p_rects.size(); i++) {
		// No atlas is wider than 4096, so no layout holds a wider rectangle;
		// a NaN or a side past the int range has no integer size at all.
		// Negative sides go through, for the packer to refuse.
		const Size2 &s = p_rects[i];
		// The test is a negated in-range check because each comparison with NaN is false: NaN
		// fails the range and is refused, whereas a test for too small or too large would let it
		// through. A width of 4096.5 passes and becomes 4096, while 4097 is refused. The upper
		// bound 2147483648 is a power of two that a float holds exactly, hence the strict
		// less-than.
		bool size_out_of_range = !(s.x >= -2147483648.0f && s.x < 4097.0f && s.y >= -2147483648.0f && s.y < 2147483648.0f);
		// One refused rectangle ends the whole call with the empty dictionary; the others are not
		// packed without it.
		CHECK_COND_V(size_out_of_range, ret);
		rects.push_back(Point2i((int)s.x, (int)s.y));
	}
	Vector<Point2i> result;
	Point2i size;
	Geometry::make_atlas(rects, result, size);

	DVector<Vector2> points;
	for (int i = 0; i < result.size(); i++) {
		points.push_back(Vector2(result[i].x, result[i].y));
	}
	ret["points"] = points;
	ret["size"] = Size2(size.x, size.y);
	return ret;
}

void _Geometry::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("build_box_planes", "extents"), &_Geometry::build_box_planes);
	ObjectTypeDB::bind_method(_MD("build_cylinder_planes", "radius", "height", "sides", "axis"), &_Geometry::build_cylinder_planes, DEFVAL(Vector3::AXIS_Z));
	ObjectTypeDB::bind_method(_MD("build_capsule_planes", "radius", "height", "sides", "lats", "axis"), &_Geometry::build_capsule_planes, DEFVAL(Vector3::AXIS_Z));
	ObjectTypeDB::bind_method(_MD("segment_intersects_circle", "segment_from", "segment_to", "circle_pos", "circle_radius"), &_Geometry::segment_intersects_circle);
	ObjectTypeDB::bind_method(_MD("segment_intersects_segment_2d", "from_a", "to_a", "from_b", "to_b"), &_Geometry::segment_intersects_segment_2d);
	ObjectTypeDB::bind_method(_MD("get_closest_points_between_segments_2d", "p1", "q1", "p2", "q2"), &_Geometry::get_closest_points_between_segments_2d);
	ObjectTypeDB::bind_method(_MD("get_closest_points_between_segments", "p1", "p2", "q1", "q2"), &_Geometry::get_closest_points_between_segments);
	ObjectTypeDB::bind_method(_MD("get_closest_point_to_segment", "point", "s1", "s2"), &_Geometry::get_closest_point_to_segment);
	ObjectTypeDB::bind_method(_MD("get_uv84_normal_bit", "normal"), &_Geometry::get_uv84_normal_bit);
	ObjectTypeDB::bind_method(_MD("ray_intersects_triangle", "from", "dir", "a", "b", "c"), &_Geometry::ray_intersects_triangle);
	ObjectTypeDB::bind_method(_MD("segment_intersects_triangle", "from", "to", "a", "b", "c"), &_Geometry::segment_intersects_triangle);
	ObjectTypeDB::bind_method(_MD("segment_intersects_sphere", "from", "to", "spos", "sradius"), &_Geometry::segment_intersects_sphere);
	ObjectTypeDB::bind_method(_MD("segment_intersects_cylinder", "from", "to", "height", "radius"), &_Geometry::segment_intersects_cylinder);
	ObjectTypeDB::bind_method(_MD("segment_intersects_convex", "from", "to", "planes"), &_Geometry::segment_intersects_convex);
	ObjectTypeDB::bind_method(_MD("point_is_inside_triangle", "point", "a", "b", "c"), &_Geometry::point_is_inside_triangle);
	ObjectTypeDB::bind_method(_MD("triangulate_polygon", "polygon"), &_Geometry::triangulate_polygon);
	ObjectTypeDB::bind_method(_MD("make_atlas", "sizes"), &_Geometry::make_atlas);
}

_Geometry::_Geometry() {
	singleton = this;
}

/* File */

Error _File::_open_base(const String &p_path, int p_mode_flags) {
	// An object can be reused for another file: the old one is closed first, even when the new
	// open then fails. After such a failure f is null and the object counts as closed.
	close();
	Error err;
	f = FileAccess::open(p_path, p_mode_flags, &err);
	if (f) {
		// The byte order setting lives in this object and not in the file, so a choice made before
		// opening, or while an earlier file was open, is applied to the file opened here.
		f->set_endian_swap(eswap);
	}
	return err;
}

// Replaces an opened plain file with an encrypting or decrypting wrapper around it. Exactly one of
// p_key and p_pass is expected to be non-null: a key is used when present, otherwise the password
// is dereferenced. f is a reference to the caller's pointer, so the swap and the reset on failure
// both reach the _File object.
static Error _wrap_encrypted(FileAccess *&f, int p_mode_flags, const Vector<uint8_t> *p_key, const String *p_pass) {
	FileAccessEncrypted *fae = memnew(FileAccessEncrypted);
	// Encryption is chosen for exactly WRITE. Any other flag value, READ_WRITE included, selects
	// decryption.
	FileAccessEncrypted::Mode mode = p_mode_flags == _File::WRITE ? FileAccessEncrypted::MODE_ENCRYPT_AES256 : FileAccessEncrypted::MODE_DECRYPT;
	Error err = p_key ? fae->open_and_parse(f, *p_key, mode) : fae->open_and_parse_password(f, *p_pass, mode);
	if (err) {
		// On failure, such as a wrong password, both objects are freed here and f is reset.
		// Without the reset, close() and the destructor would delete the same file a second time.
		memdelete(fae);
		memdelete(f);
		f = nullptr;
		return err;
	}
	// From here on this object tracks just the wrapper; the plain file's pointer has been handed
	// over to it.
	f = fae;
	return OK;
}

Error _File::open_encrypted(const String &p_path, int p_mode_flags, const Vector<uint8_t> &p_key) {
	// The plain open must succeed first, since the wrapper needs an open file to parse. On an
	// error f is already null and nothing has to be undone.
	Error err = _open_base(p_path, p_mode_flags);
	if (err) {
		return err;
	}
	return _wrap_encrypted(f, p_mode_flags, &p_key, nullptr);
}

Error _File::open_encrypted_pass(const String &p_path, int p_mode_flags, const String &p_pass) {
	Error err = _open_base(p_path, p_mode_flags);
	if (err) {
		return err;
	}
	return _wrap_encrypted(f, p_mode_flags, nullptr, &p_pass);
}

Error _File::open(const String &p_path, int p_mode_flags) {
	return _open_base(p_path, p_mode_flags);
}

void _File::close() {
	if (f) {
		memdelete(f);
	}
	// Resetting the pointer makes a second close() do nothing and makes is_open() false, since a
	// null f is this class's one sign of having no file.
	f = nullptr;
}

bool _File::is_open() const {
	return f != nullptr;
}

void _File::seek(int64_t p_position) {
	CHECK_COND(!f);
	// The position is cut to 32 bits before it is passed on. seek_end() below keeps its full
	// signed 64-bit value instead.
	f->seek((uint32_t)p_position);
}

void _File::seek_end(int64_t p_position) {
	CHECK_COND(!f);
	f->seek_end(p_position);
}

int64_t _File::get_pos() const {
	CHECK_COND_V(!f, 0);
	// Passing through uint32_t before widening keeps the result from being negative: a position of
	// 3000000000 comes back as 3000000000. get_len() does the same.
	return (uint32_t)f->get_pos();
}

int64_t _File::get_len() const {
	CHECK_COND_V(!f, 0);
	return (uint32_t)f->get_len();
}

bool _File::eof_reached() const {
	CHECK_COND_V(!f, false);
	return f->eof_reached();
}

// Like the other numeric reads below, this reports an error and returns 0 when no file is open.
// That 0 looks the same as a stored 0, so callers who need to tell them apart should ask is_open()
// first.
uint8_t _File::get_8() const {
	CHECK_COND_V(!f, 0);
	return f->get_8();
}

uint16_t _File::get_16() const {
	CHECK_COND_V(!f, 0);
	return f->get_16();
}

uint32_t _File::get_32() const {
	CHECK_COND_V(!f, 0);
	return f->get_32();
}

uint64_t _File::get_64() const {
	CHECK_COND_V(!f, 0);
	return f->get_64();
}

float _File::get_float() const {
	CHECK_COND_V(!f, 0);
	return f->get_float();
}

double _File::get_double() const {
	CHECK_COND_V(!f, 0);
	return f->get_double();
}

float _File::get_real() const {
	CHECK_COND_V(!f, 0);
	return f->get_real();
}

// Returns up to p_length bytes. When the file ends early the array shrinks to what was read:
// asking for 100 bytes with 40 left gives an array of 40, so callers must check its size.
DVector<uint8_t> _File::get_buffer(int p_length) const {
	DVector<uint8_t> data;
	CHECK_COND_V(!f, data);
	// clang-format off
	CHECK_COND_V(p_length<0, data);
	// clang-format on
	if (p_length == 0) {
		// Leaves before the code below takes the address of element 0, which an empty array does
		// not have.
		return data;
	}
	Error err = data.resize(p_length);
	// clang-format off
	CHECK_COND_V(err!=OK, data);
	// clang-format on
	int len;
	{
		// The write access lives in its own block, so it is released before the array is resized
		// or returned below.
		DVector<uint8_t>::Write w = data.write();
		len = f->get_buffer(&w[0], p_length);
	}
	// A negative count from the file layer means the read failed; the buffer is dropped and an
	// empty array returned.
	CHECK_COND_V(len < 0, DVector<uint8_t>());
	if (len < p_length) {
		data.resize(len);
	}
	return data;
}

String _File::get_as_text() const {
	// Without a file each read below reports it; the answer is empty.
	if (!f) {
		// Called just so that its own check reports the missing file; its result is ignored.
		get_line();
		return String();
	}
	String text;
	// Reads from the current position, not from the start of the file. A line gets its "\n" back
	// only if the end was not reached while reading it, which keeps the text's ending as it was:
	// "a\nb" appends "a\n" in the loop, then "b" after it, while "a\nb\n" leaves an empty last
	// line and keeps the final break.
	String l = get_line();
	while (!eof_reached()) {
		text += l + "\n";
		l = get_line();
	}
	text += l;
	return text;
}

String _File::get_line() const {
	CHECK_COND_V(!f, String());
	return f->get_line();
}

Vector<String> _File::get_csv_line() const {
	CHECK_COND_V(!f, Vector<String>());
	return f->get_csv_line();
}

void _File::set_endian_swap(bool p_swap) {
	// The setting is stored even with no file open, ready for _open_base(), and is also applied at
	// once to a file that is open.
	eswap = p_swap;
	if (f) {
		f->set_endian_swap(p_swap);
	}
}

bool _File::get_endian_swap() {
	return eswap;
}

Error _File::get_error() const {
	if (!f) {
		// Having no file is an answer here and not an error to report, so a script can ask for the
		// state without causing a message.
		return ERR_UNCONFIGURED;
	}
	return f->get_error();
}

// Like the other store methods, this reports an error and writes nothing when no file is open.
// There is no return value, so get_error() is the place to learn how a write went.
void _File::store_8(uint8_t p_dest) {
	CHECK_COND(!f);
	f->store_8(p_dest);
}

void _File::store_16(uint16_t p_dest) {
	CHECK_COND(!f);
	f->store_16(p_dest);
}

void _File::store_32(uint32_t p_dest) {
	CHECK_COND(!f);
	f->store_32(p_dest);
}

void _File::store_64(uint64_t p_dest) {
	CHECK_COND(!f);
	f->store_64(p_dest);
}

void _File::store_float(float p_dest) {
	CHECK_COND(!f);
	f->store_float(p_dest);
}

void _File::store_double(double p_dest) {
	CHECK_COND(!f);
	f->store_double(p_dest);
}

void _File::store_real(real_t p_real) {
	CHECK_COND(!f);
	f->store_real(p_real);
}

void _File::store_string(const String &p_string) {
	CHECK_COND(!f);
	f->store_string(p_string);
}

void _File::store_pascal_string(const String &p_string) {
	CHECK_COND(!f);
	f->store_pascal_string(p_string);
}

String _File::get_pascal_string() {
	CHECK_COND_V(!f, "");
	return f->get_pascal_string();
}

void _File::store_line(const String &p_string) {
	CHECK_COND(!f);
	f->store_line(p_string);
}

void _File::store_buffer(const DVector<uint8_t> &p_buffer) {
	CHECK_COND(!f);
	int len = p_buffer.size();
	// An empty buffer has no element 0 to point at, so it returns before the address is taken, and
	// nothing is written.
	if (len == 0) {
		return;
	}
	DVector<uint8_t>::Read r = p_buffer.read();
	f->store_buffer(&r[0], len);
}

bool _File::file_exists(const String &p_name) const {
	return FileAccess::exists(p_name);
}

// Writes a value as a 32-bit length followed by that many encoded bytes, the layout get_var()
// reads back. The length passes through store_32() and is read with get_32(), so the writer and
// the reader need the same endian setting.
void _File::store_var(const Variant &p_var) {
	CHECK_COND(!f);
	int len;
	// The first pass has no buffer and just measures the encoding into len; the second pass below
	// fills a buffer of that size.
	Error err = encode_variant(p_var, nullptr, len);
	CHECK_COND(err != OK);

	DVector<uint8_t> buff;
	buff.resize(len);
	{
		DVector<uint8_t>::Write w = buff.write();
		err = encode_variant(p_var, &w[0], len);
	}
	// Both passes are checked before the first byte goes out, so a value that cannot be encoded
	// leaves no stray length word in the file.
	CHECK_COND(err != OK);

	store_32(len);
	store_buffer(buff);
}

Variant _File::get_var() const {
	CHECK_COND_V(!f, Variant());
	// The length word comes from the file: a length past the bytes that
	// remain is refused before anything is allocated for it.
	uint32_t stored_len = get_32();
	// The subtraction is signed and 64 bits wide, so a position past the end gives a negative
	// remainder that refuses any length instead of wrapping to a huge one. With a length of 100
	// and a position of 20 after the length word, 80 bytes remain and a stored length of 81 is
	// refused.
	int64_t left = (int64_t)f->get_len() - (int64_t)f->get_pos();
	bool longer_than_file = (int64_t)stored_len > left;
	CHECK_COND_V(longer_than_file, Variant());
	int len = (int)stored_len;
	DVector<uint8_t> buff = get_buffer(len);
	// The read can still come up short even though the length fits, so the size is compared before
	// decoding. On a refusal the file position is not moved back to the length word.
	CHECK_COND_V(buff.size() != len, Variant());

	DVector<uint8_t>::Read r = buff.read();
	Variant v;
	Error err = decode_variant(v, &r[0], len);
	// clang-format off
	CHECK_COND_V(err!=OK, Variant());
	// clang-format on
	return v;
}

void _File::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("open_encrypted", "path", "mode_flags", "key"), &_File::open_encrypted);
	// The script name differs from the C++ one: scripts call open_encrypted_with_pass to reach
	// open_encrypted_pass().
	ObjectTypeDB::bind_method(_MD("open_encrypted_with_pass", "path", "mode_flags", "pass"), &_File::open_encrypted_pass);

	ObjectTypeDB::bind_method(_MD("open", "path", "flags"), &_File::open);
	ObjectTypeDB::bind_method(_MD("close"), &_File::close);
	ObjectTypeDB::bind_method(_MD("is_open"), &_File::is_open);
	ObjectTypeDB::bind_method(_MD("seek", "pos"), &_File::seek);
	ObjectTypeDB::bind_method(_MD("seek_end", "pos"), &_File::seek_end, DEFVAL(0));
	ObjectTypeDB::bind_method(_MD("get_pos"), &_File::get_pos);
	ObjectTypeDB::bind_method(_MD("get_len"), &_File::get_len);
	ObjectTypeDB::bind_method(_MD("eof_reached"), &_File::eof_reached);
	ObjectTypeDB::bind_method(_MD("get_8"), &_File::get_8);
	ObjectTypeDB::bind_method(_MD("get_16"), &_File::get_16);
	ObjectTypeDB::bind_method(_MD("get_32"), &_File::get_32);
	ObjectTypeDB::bind_method(_MD("get_64"), &_File::get_64);
	ObjectTypeDB::bind_method(_MD("get_float"), &_File::get_float);
	ObjectTypeDB::bind_method(_MD("get_double"), &_File::get_double);
	ObjectTypeDB::bind_method(_MD("get_real"), &_File::get_real);
	ObjectTypeDB::bind_method(_MD("get_buffer", "len"), &_File::get_buffer);
	ObjectTypeDB::bind_method(_MD("get_line"), &_File::get_line);
	ObjectTypeDB::bind_method(_MD("get_as_text"), &_File::get_as_text);
	ObjectTypeDB::bind_method(_MD("get_endian_swap"), &_File::get_endian_swap);
	ObjectTypeDB::bind_method(_MD("set_endian_swap", "enable"), &_File::set_endian_swap);
	ObjectTypeDB::bind_method(_MD("get_error:Error"), &_File::get_error);
	ObjectTypeDB::bind_method(_MD("get_var"), &_File::get_var);
	ObjectTypeDB::bind_method(_MD("get_csv_line"), &_File::get_csv_line);

	ObjectTypeDB::bind_method(_MD("store_8", "value"), &_File::store_8);
	ObjectTypeDB::bind_method(_MD("store_16", "value"), &_File::store_16);
	ObjectTypeDB::bind_method(_MD("store_32", "value"), &_File::store_32);
	ObjectTypeDB::bind_method(_MD("store_64", "value"), &_File::store_64);
	ObjectTypeDB::bind_method(_MD("store_float", "value"), &_File::store_float);
	ObjectTypeDB::bind_method(_MD("store_double", "value"), &_File::store_double);
	ObjectTypeDB::bind_method(_MD("store_real", "value"), &_File::store_real);
	ObjectTypeDB::bind_method(_MD("store_buffer", "buffer"), &_File::store_buffer);
	ObjectTypeDB::bind_method(_MD("store_line", "line"), &_File::store_line);
	ObjectTypeDB::bind_method(_MD("store_string", "string"), &_File::store_string);
	ObjectTypeDB::bind_method(_MD("store_var", "value"), &_File::store_var);

	ObjectTypeDB::bind_method(_MD("store_pascal_string", "string"), &_File::store_pascal_string);
	ObjectTypeDB::bind_method(_MD("get_pascal_string"), &_File::get_pascal_string);

	ObjectTypeDB::bind_method(_MD("file_exists", "path"), &_File::file_exists);

	BIND_CONSTANT(READ);
	BIND_CONSTANT(WRITE);
	BIND_CONSTANT(READ_WRITE);
}

_File::~_File() {
	if (f) {
		memdelete(f);
	}
}

/* Directory */

Error _Directory::open(const String &p_path) {
	Error err = ERR_CANT_OPEN;
	// The new directory is opened before the old one is released, so after a failed open the
	// object still works on its earlier directory. _File::open() behaves differently and closes
	// its old file first.
	DirAccess *alt = DirAccess::open(p_path, &err);
	if (!alt) {
		return err;
	}
	if (d) {
		memdelete(d);
	}
	d = alt;
	return OK;
}

// Starts a listing. The usual order is this call, then get_next() until it returns an empty
// string, then list_dir_end(). With no directory get_next() also returns an empty string, so such
// a loop ends at once.
bool _Directory::list_dir_begin() {
	CHECK_COND_V(!d, false);
	return d->list_dir_begin();
}

String _Directory::get_next() {
	CHECK_COND_V(!d, "");
	return d->get_next();
}

// Refers to the entry that get_next() returned last, so ask before moving on to the next one.
bool _Directory::current_is_dir() const {
	CHECK_COND_V(!d, false);
	return d->current_is_dir();
}

void _Directory::list_dir_end() {
	CHECK_COND(!d);
	d->list_dir_end();
}

int _Directory::get_drive_count() {
	CHECK_COND_V(!d, 0);
	return d->get_drive_count();
}

String _Directory::get_drive(int p_drive) {
	CHECK_COND_V(!d, "");
	return d->get_drive(p_drive);
}

Error _Directory::change_dir(String p_dir) {
	// With no directory the Error-returning methods from here on report it and answer
	// ERR_UNCONFIGURED, which keeps that case apart from a failure of the operation itself.
	CHECK_COND_V(!d, ERR_UNCONFIGURED);
	return d->change_dir(p_dir);
}

String _Directory::get_current_dir() {
	CHECK_COND_V(!d, "");
	return d->get_current_dir();
}

Error _Directory::make_dir(String p_dir) {
	CHECK_COND_V(!d, ERR_UNCONFIGURED);
	return d->make_dir(p_dir);
}

Error _Directory::make_dir_recursive(String p_dir) {
	CHECK_COND_V(!d, ERR_UNCONFIGURED);
	return d->make_dir_recursive(p_dir);
}

bool _Directory::file_exists(String p_file) {
	CHECK_COND_V(!d, false);
	return d->file_exists(p_file);
}

bool _Directory::dir_exists(String p_dir) {
	CHECK_COND_V(!d, false);
	return d->dir_exists(p_dir);
}

int _Directory::get_space_left() {
	CHECK_COND_V(!d, 0);
	return (int)d->get_space_left();
}

Error _Directory::copy(String p_from, String p_to) {
	CHECK_COND_V(!d, ERR_UNCONFIGURED);
	return d->copy(p_from, p_to);
}

Error _Directory::rename(String p_from, String p_to) {
	CHECK_COND_V(!d, ERR_UNCONFIGURED);
	return d->rename(p_from, p_to);
}

Error _Directory::remove(String p_name) {
	CHECK_COND_V(!d, ERR_UNCONFIGURED);
	return d->remove(p_name);
}

void _Directory::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("open:Error", "path"), &_Directory::open);
	ObjectTypeDB::bind_method(_MD("list_dir_begin"), &_Directory::list_dir_begin);
	ObjectTypeDB::bind_method(_MD("get_next"), &_Directory::get_next);
	ObjectTypeDB::bind_method(_MD("current_is_dir"), &_Directory::current_is_dir);
	ObjectTypeDB::bind_method(_MD("list_dir_end"), &_Directory::list_dir_end);
	ObjectTypeDB::bind_method(_MD("get_drive_count"), &_Directory::get_drive_count);
	ObjectTypeDB::bind_method(_MD("get_drive", "idx"), &_Directory::get_drive);
	ObjectTypeDB::bind_method(_MD("change_dir:Error", "todir"), &_Directory::change_dir);
	ObjectTypeDB::bind_method(_MD("get_current_dir"), &_Directory::get_current_dir);
	ObjectTypeDB::bind_method(_MD("make_dir:Error", "name"), &_Directory::make_dir);
	ObjectTypeDB::bind_method(_MD("make_dir_recursive:Error", "name"), &_Directory::make_dir_recursive);
	ObjectTypeDB::bind_method(_MD("file_exists", "name"), &_Directory::file_exists);
	ObjectTypeDB::bind_method(_MD("dir_exists", "name"), &_Directory::dir_exists);
	ObjectTypeDB::bind_method(_MD("get_space_left"), &_Directory::get_space_left);
	ObjectTypeDB::bind_method(_MD("copy:Error", "from", "to"), &_Directory::copy);
	ObjectTypeDB::bind_method(_MD("rename:Error", "from", "to"), &_Directory::rename);
	ObjectTypeDB::bind_method(_MD("remove:Error", "file"), &_Directory::remove);
}

_Directory::_Directory() {
	// A directory in the resource space is created at once, so the methods work on a new object
	// before open() is called. open() replaces it on success.
	d = DirAccess::create(DirAccess::ACCESS_RESOURCES);
}

_Directory::~_Directory() {
	if (d) {
		memdelete(d);
	}
}

/* base64 */

static constexpr char b64string[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Writes the base64 text of len bytes plus a terminating zero, and returns the text length without
// that zero. dst needs 4 characters for each started group of 3 bytes, and one more: 4 input bytes
// need 9. An empty input writes just the zero and returns 0.
int base64_encode(char *dst, const unsigned char *src, unsigned len) {
	char *out = dst;
	unsigned i = 0;
	// The group is read into a word before the stores: stores through a
	// char pointer could alias the source and force it to be read again.
	for (; i + 3 <= len; i += 3) {
		// Three bytes form a 24-bit word that is cut into four 6-bit indexes, highest first. "Man"
		// is 0x4D616E, which gives 19, 22, 5 and 46, or "TWFu". The first shift needs no mask
		// because nothing lies above bit 23.
		const uint32_t v = ((uint32_t)src[i] << 16) | ((uint32_t)src[i + 1] << 8) | src[i + 2];
		out[0] = b64string[v >> 18];
		out[1] = b64string[(v >> 12) & 0x3f];
		out[2] = b64string[(v >> 6) & 0x3f];
		out[3] = b64string[v & 0x3f];
		out += 4;
	}
	// One or two bytes may remain. Their bits are padded with zeros to a whole number of 6-bit
	// indexes and "=" fills up the group: "M" becomes "TQ==" and "Ma" becomes "TWE=". When len is
	// a multiple of 3, neither branch runs.
	if (len - i == 1) {
		*out++ = b64string[src[i] >> 2];
		*out++ = b64string[(src[i] & 0x03) << 4];
		*out++ = '=';
		*out++ = '=';
	} else if (len - i == 2) {
		*out++ = b64string[src[i] >> 2];
		*out++ = b64string[((src[i] & 0x03) << 4) | (src[i + 1] >> 4)];
		*out++ = b64string[(src[i + 1] & 0x0f) << 2];
		*out++ = '=';
	}
	*out = 0;
	return (int)(out - dst);
}

// The value of each byte in the alphabet; -1 for every other byte, "="
// included (the decoder treats padding itself).
struct _B64Table {
	// The entries must be signed: the decoder finds bad characters by the sign of -1, which plain
	// char does not guarantee on every platform.
	signed char value[256];
	constexpr _B64Table() : value() {
		// All entries are set to -1 first, then the 64 alphabet characters overwrite theirs, so
		// 'A' maps to 0 and '/' to 63. The constructor is constexpr, so the table is built at
		// compile time and is ready before any code runs.
		for (int i = 0; i < 256; i++) {
			value[i] = -1;
		}
		for (int i = 0; i < 64; i++) {
			value[(unsigned char)b64string[i]] = (signed char)i;
		}
	}
};
static constexpr _B64Table _b64_table;

// "=" may only end the last group, as "xx==" or "xxx=": padding anywhere
// else would make the groups after it decode into the wrong bytes.
int base64_decode(unsigned char *dst, const char *src, unsigned len) {
	// Unpadded text, line breaks and spaces are not accepted. A length of 0 passes: the loop is
	// skipped, a zero is written and 0 is returned.
	if (len % 4 != 0) {
		return -1;
	}
	const unsigned char *in = (const unsigned char *)src;
	// Each group stores three bytes, padded or not, and a zero follows the last one, so dst needs
	// len / 4 * 3 + 1 bytes even when the returned count is smaller. After a -1 it may hold the
	// bytes of groups decoded before the bad one.
	unsigned char *out = dst;
	int pad = 0;
	for (unsigned i = 0; i < len; i += 4) {
		// Read as unsigned bytes, so that characters above 127 index the upper half of the table
		// instead of a negative position.
		const unsigned char *g = in + i;
		int v0 = _b64_table.value[g[0]];
		int v1 = _b64_table.value[g[1]];
		int v2 = _b64_table.value[g[2]];
		int v3 = _b64_table.value[g[3]];
		// Valid values are 0 to 63, so the combined value is negative exactly when at least one is
		// -1. A valid group costs a single test, and padding is sorted out in the rare branch.
		if ((v0 | v1 | v2 | v3) < 0) {
			// A group with a non-alphabet character is accepted only as the last group, with two
			// valid characters in front and "=" at the end. That refuses "T===" and also "TQ=A".
			if (i + 4 != len || v0 < 0 || v1 < 0 || g[3] != '=') {
				return -1;
			}
			if (g[2] == '=') {
				// For "TQ==" the values 19 and 16 give the word 0x4D0000. Three bytes are stored,
				// but 3 - 2 = 1 is counted, the letter "M".
				pad = 2;
				v2 = 0;
			} else if (v2 >= 0) {
				// The third character is valid and just the fourth is padding, so two bytes count:
				// "TWE=" gives "Ma".
				pad = 1;
			} else {
				return -1;
			}
			// The "=" was looked up as -1, which would set all the bits of the word when combined
			// below, so it is replaced by 0. v2 is cleared for the same reason in the "==" case.
			v3 = 0;
		}
		const uint32_t v = ((uint32_t)v0 << 18) | ((uint32_t)v1 << 12) | ((uint32_t)v2 << 6) | (uint32_t)v3;
		out[0] = (unsigned char)(v >> 16);
		out[1] = (unsigned char)(v >> 8);
		out[2] = (unsigned char)v;
		out += 3;
	}
	*out = 0;
	// Padding bytes were written but are not part of the data, so they are taken off the count.
	// This is also why the zero written above does not sit right behind the data when pad is not
	// 0.
	return (int)(out - dst) - pad;
}

/* Marshalls */

_Marshalls *_Marshalls::singleton = nullptr;

// Shared last step of the three encoders. An empty input returns before p_src is used, so the
// pointer may be null in that case.
static String _encode_bytes(const uint8_t *p_src, int p_len) {
	if (p_len <= 0) {
		return String();
	}
	Vector<char> b64;
	// Four characters for each full group, four more for a possible partial one, and one for the
	// terminating zero. Four bytes get 4 + 5 = 9, exactly the 8 characters and the zero; three
	// bytes also get 9 and use 5.
	b64.resize((p_len / 3) * 4 + 5);
	base64_encode(b64.ptr(), p_src, (unsigned)p_len);
	return String(b64.ptr());
}

// Decodes the low bytes of the text's characters into r_bytes, sized
// (length / 4) * 3 + p_extra; the decoder's count, or -1.
static int _decode_text(const String &p_str, Vector<uint8_t> &r_bytes, int p_extra) {
	// ascii() gives one byte per character, which lets the text's own length serve as the byte
	// count. The result is held in a variable so that its pointer stays valid during the decoding.
	CharString cstr = p_str.ascii();
	int strlen = p_str.length();
	// p_extra must be at least 1, for the zero the decoder writes after the last group: 8
	// characters need 6 + 1 bytes.
	r_bytes.resize((strlen / 4) * 3 + p_extra);
	return base64_decode(r_bytes.ptr(), cstr.get_data(), (unsigned)strlen);
}

String _Marshalls::variant_to_base64(const Variant &p_var) {
	int len;
	// As in _File::store_var(), the first encoding measures and the second one writes. The text
	// carries no length word, because its own length already tells how many bytes there are.
	Error err = encode_variant(p_var, nullptr, len);
	CHECK_COND_V(err != OK, "");

	Vector<uint8_t> buff;
	buff.resize(len);
	err = encode_variant(p_var, buff.ptr(), len);
	CHECK_COND_V(err != OK, "");

	return _encode_bytes(buff.ptr(), len);
}

Variant _Marshalls::base64_to_variant(const String &p_str) {
	Vector<uint8_t> buf;
	int len = _decode_text(p_str, buf, 1);

	Variant v;
	// Bytes that do not form a variant report an error and give a null Variant. An encoded null
	// decodes to the same result, so the return value alone does not show a failure.
	Error err = decode_variant(v, buf.ptr(), len);
	// clang-format off
	CHECK_COND_V(err!=OK, Variant());
	// clang-format on
	return v;
}

String _Marshalls::raw_to_base64(const DVector<uint8_t> &p_arr) {
	DVector<uint8_t>::Read r = p_arr.read();
	// An empty array has no element 0 to point at, so null is passed along with the size 0.
	return _encode_bytes(p_arr.size() ? &r[0] : nullptr, p_arr.size());
}

DVector<uint8_t> _Marshalls::base64_to_raw(const String &p_str) {
	Vector<uint8_t> buf;
	int len = _decode_text(p_str, buf, 1);
	DVector<uint8_t> ret;
	// Text that does not decode gives no bytes.
	for (int i = 0; i < len; i++) {
		ret.push_back(buf[i]);
	}
	return ret;
}

String _Marshalls::utf8_to_base64(const String &p_str) {
	CharString cstr = p_str.utf8();
	// The length leaves out the terminating zero, so that zero does not become part of the encoded
	// data.
	return _encode_bytes((const uint8_t *)cstr.get_data(), cstr.length());
}

String _Marshalls::base64_to_utf8(const String &p_str) {
	Vector<uint8_t> buf;
	int len = _decode_text(p_str, buf, 2);
	if (len < 0) {
		return String(); // text that does not decode gives no text
	}
	// The text has to end right after the counted bytes, but the decoder puts its zero after the
	// full group. "TR==" stores 0x4D, 0x10 and 0x00 with a count of 1; without this zero the 0x10
	// would be read as a second character after "M".
	buf.set(len, 0);
	String ret;
	ret.parse_utf8((const char *)buf.ptr());
	return ret;
}

void _Marshalls::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("variant_to_base64:String", "variant"), &_Marshalls::variant_to_base64);
	ObjectTypeDB::bind_method(_MD("base64_to_variant:Variant", "base64_str"), &_Marshalls::base64_to_variant);
	ObjectTypeDB::bind_method(_MD("raw_to_base64:String", "array"), &_Marshalls::raw_to_base64);
	ObjectTypeDB::bind_method(_MD("base64_to_raw:RawArray", "base64_str"), &_Marshalls::base64_to_raw);
	ObjectTypeDB::bind_method(_MD("utf8_to_base64:String", "utf8_str"), &_Marshalls::utf8_to_base64);
	ObjectTypeDB::bind_method(_MD("base64_to_utf8:String", "base64_str"), &_Marshalls::base64_to_utf8);
}

_Marshalls::_Marshalls() {
	singleton = this;
}

/* Mutex and Semaphore */

// A lock, a semaphore or a join a game waits for on a thread that answers
// other threads' waiting calls (Thread::serving_here) serves while it waits:
// the thread it waits for may be waiting for one of those answers.

void _Mutex::lock() {
	if (!mutex) {
		return;
	}
	if (Thread::serving_here()) {
		Thread::ServingWait serving;
		// Polls the lock and lets serve() run between attempts, so this thread keeps answering
		// others while it waits. When serve() returns false the loop falls back to a plain
		// blocking lock. Either way out of the loop, the mutex is held.
		while (mutex->try_lock() != OK) {
			if (!serving.serve()) {
				mutex->lock();
				break;
			}
		}
		return;
	}
	mutex->lock();
}

Error _Mutex::try_lock() {
	return mutex ? mutex->try_lock() : ERR_UNCONFIGURED;
}

void _Mutex::unlock() {
	if (mutex) {
		mutex->unlock();
		// The wake-up comes after the unlock, so a serving thread that looks again can take the
		// lock. Sent earlier, it could find the mutex still held and go back to waiting with no
		// further signal.
		Thread::wake_serving_waits();
	}
}

void _Mutex::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("lock"), &_Mutex::lock);
	ObjectTypeDB::bind_method(_MD("try_lock:Error"), &_Mutex::try_lock);
	ObjectTypeDB::bind_method(_MD("unlock"), &_Mutex::unlock);
}

_Mutex::_Mutex() {
	mutex = Mutex::create(true);
}

_Mutex::~_Mutex() {
	if (mutex) {
		memdelete(mutex);
	}
}

// Takes one count from the semaphore, blocking until there is one. ERR_UNCONFIGURED means that no
// native semaphore exists and nothing was waited for.
Error _Semaphore::wait() {
	if (!semaphore) {
		return ERR_UNCONFIGURED;
	}
	if (Thread::serving_here()) {
		Thread::ServingWait serving;
		// try_wait() takes the count itself when it succeeds, so the return after the loop must
		// not wait again. If serve() returns false, the ordinary blocking wait takes over.
		while (semaphore->try_wait() != OK) {
			if (!serving.serve()) {
				return semaphore->wait();
			}
		}
		return OK;
	}
	return semaphore->wait();
}

Error _Semaphore::post() {
	if (!semaphore) {
		return ERR_UNCONFIGURED;
	}
	Error err = semaphore->post();
	// Sent after the count was raised, so that a serving waiter that looks again finds it. The
	// result returned is that of the post, kept aside because this call comes in between.
	Thread::wake_serving_waits();
	return err;
}

void _Semaphore::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("wait:Error"), &_Semaphore::wait);
	ObjectTypeDB::bind_method(_MD("post:Error"), &_Semaphore::post);
}

_Semaphore::_Semaphore() {
	semaphore = Semaphore::create();
}

_Semaphore::~_Semaphore() {
	if (semaphore) {
		memdelete(semaphore);
	}
}

/* Thread */

void _Thread::_start_func(void *ud) {
	// ud is the heap-allocated reference made by start(), and this function owns it. It is copied
	// to a local and freed at once; the local t then keeps the _Thread object alive until the run
	// is over, even if the script drops its own reference.
	Ref<_Thread> *tud = (Ref<_Thread> *)ud;
	Ref<_Thread> t = *tud;
	memdelete(tud);
	// However the run ends, a serving join waiting for it looks again.
	struct Finished {
		_Thread *thread;
		~Finished() {
			thread->finished = true;
			Thread::wake_serving_waits();
		}
	} finished{ t.ptr() };
	{ // wait until `start` has stored the handle
		// start() holds this lock while it creates the thread and stores the handle, so getting
		// the lock here proves the handle is in place. The called method can then use get_id().
		// The lock is released at the brace, before script code runs.
		std::lock_guard<std::mutex> stored(t->handle_lock);
	}
	Variant::CallError ce;
	// The method is always called with exactly one argument, even when no userdata was given and
	// it is null, so it has to accept one.
	const Variant *arg[1] = { &t->userdata };
	// The target is looked up by ID instead of through a stored pointer: if it was freed between
	// start() and now, the lookup gives null and the run ends with an error instead of a call on a
	// dead object.
	Object *target = ObjectDB::get_instance(t->target_instance_id);
	if (target) {
		t->ret = target->call(t->target_method, arg, 1, ce);
	} else {
		ce.error = Variant::CallError::CALL_INSTANCE_IS_NULL;
	}
	if (ce.error != Variant::CallError::CALL_OK) {
		String reason;
		switch (ce.error) {
			case Variant::CallError::CALL_INVALID_ARGUMENT: {
				reason = "Invalid Argument #" + itos(ce.argument);
			} break;
			case Variant::CallError::CALL_TOO_MANY_ARGUMENTS:
			case Variant::CallError::CALL_TOO_FEW_ARGUMENTS: {
				reason = "Too Many Arguments";
			} break;
			case Variant::CallError::CALL_INVALID_METHOD: {
				reason = "Method Not Found";
			} break;
			// Other errors leave the reason empty. A target that no longer exists ends up here.
			default: {
			}
		}
		// The worker's own ID: `start` may not have stored `thread` yet.
		EXPLAIN("Could not call function '" + String(t->target_method) + "'' starting thread ID: " + String::num_int64((int64_t)Thread::get_caller_ID()) +
				" Reason: " + reason);
		FAIL_NOW();
	}
}

Error _Thread::start(Object *p_instance, const StringName &p_method, const Variant &p_userdata, int p_priority) {
	// active stays true after the method has returned, until wait_to_finish() clears it. A
	// finished thread must therefore be joined before the object can be started again.
	CHECK_COND_V(active, ERR_ALREADY_IN_USE);
	CHECK_COND_V(!p_instance, ERR_INVALID_PARAMETER);
	// A name made from an empty String has an entry of its own, so it is not
	// the null name; its truth value is false like the null name's.
	if (_ERR_UNLIKELY(!p_method)) {
		PRINT_ERROR("Condition ' p_method==StringName() ' is true. returned: ERR_INVALID_PARAMETER");
		return ERR_INVALID_PARAMETER;
	}
	// Priorities 0 to 2 are accepted. The check comes before any member is changed, so a refused
	// call leaves the object as it was.
	CHECK_INDEX_V(p_priority, 3, ERR_INVALID_PARAMETER);

	// Everything the worker reads is stored before Thread::create(), since the worker may begin
	// running at once. finished has to be reset as well, or a serving join of a second run would
	// see the flag of the first and stop serving early.
	ret = Variant();
	finished = false;
	target_method = p_method;
	target_instance_id = p_instance->get_instance_ID();
	Reference *counted = p_instance->cast_to<Reference>();
	// A reference-counted target is held for the whole run so that it cannot vanish under the
	// worker. A plain Object gets no such hold, and the lookup by ID in _start_func() covers its
	// absence at the start of the run.
	target_ref = counted ? Ref<Reference>(counted) : Ref<Reference>();
	userdata = p_userdata;
	active = true;

	// This extra reference belongs to the worker, which frees it in _start_func(). If no thread is
	// created there is no worker to do so, and the failure branch below deletes it.
	Ref<_Thread> *ud = memnew(Ref<_Thread>(this));

	Thread::Settings s;
	s.priority = (Thread::Priority)p_priority;
	{
		// Held across both the creation and the assignment, because the worker waits on this lock
		// before it calls the method. Locking just the assignment would let the method run while
		// thread is still null.
		std::lock_guard<std::mutex> storing(handle_lock);
		thread = Thread::create(_start_func, ud, s);
	}
	if (!thread) {
		// Puts the object back in its idle state, so the target and the userdata are released and
		// a later start() is not refused as already in use.
		active = false;
		target_method = StringName();
		target_instance_id = 0;
		target_ref = Ref<Reference>();
		userdata = Variant();
		memdelete(ud);
		return ERR_CANT_CREATE;
	}
	return OK;
}

String _Thread::get_id() const {
	// start() may be storing the handle on another thread at this moment. An empty string means
	// that there is no thread, either before a start or after the join.
	std::lock_guard<std::mutex> reading(handle_lock);
	if (!thread) {
		return String();
	}
	return String::num_int64((int64_t)thread->get_ID());
}

bool _Thread::is_active() const {
	// Tells whether a run has been started and not yet joined. It does not tell whether the method
	// is still executing.
	return active;
}

// Joins the worker and returns what the method returned. Calling it with nothing started, or a
// second time after a join, reports an error and returns null.
Variant _Thread::wait_to_finish() {
	CHECK_COND_V(!thread, Variant());
	CHECK_COND_V(!active, Variant());
	if (Thread::serving_here()) {
		Thread::ServingWait serving;
		// A thread that answers other threads' calls keeps doing so until the worker sets
		// finished, because the worker may itself be waiting for one of those answers. If serve()
		// returns false, the join below does the rest of the waiting.
		while (!finished.load() && serving.serve()) {
		}
	}
	// The join is needed even when finished is already true: the flag is set while the worker is
	// still leaving _start_func(), and the handle must not be freed before it is done.
	Thread::wait_to_finish(thread);
	// Read after the join, as the worker writes ret during the run. The member itself keeps its
	// value until the next start() resets it.
	Variant r = ret;
	active = false;
	target_method = StringName();
	target_instance_id = 0;
	target_ref = Ref<Reference>();
	userdata = Variant();
	memdelete(thread);
	// A null handle makes get_id() return an empty string and leaves the destructor nothing to
	// join or free.
	thread = nullptr;
	return r;
}

void _Thread::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("start:Error", "instance", "method", "userdata", "priority"), &_Thread::start, DEFVAL(Variant()), DEFVAL(PRIORITY_NORMAL));
	ObjectTypeDB::bind_method(_MD("get_id"), &_Thread::get_id);
	ObjectTypeDB::bind_method(_MD("is_active"), &_Thread::is_active);
	ObjectTypeDB::bind_method(_MD("wait_to_finish:var"), &_Thread::wait_to_finish);

	BIND_CONSTANT(PRIORITY_LOW);
	BIND_CONSTANT(PRIORITY_NORMAL);
	BIND_CONSTANT(PRIORITY_HIGH);
}

// Reports and nothing more: the destructor goes on with its cleanup whatever the outcome. The
// explanation is set only when the check after it will fire, so it does not attach itself to some
// unrelated later error.
static void _report_lost_thread(bool active) {
	if (active) {
		EXPLAIN("Reference to a Thread object object was lost while the thread is still running..");
	}
	// clang-format off
	CHECK_COND(active==true);
	// clang-format on
}

// The worker holds a reference for the whole run, so a thread object lost
// while active either ends on its own worker (the last reference was the
// worker's) or after the run, when the platform thread has finished and is
// joined here. A worker cannot join itself: its platform thread is freed
// and left unjoined.
_Thread::~_Thread() {
	_report_lost_thread(active);
	// After a normal wait_to_finish() the handle is already null and this block is skipped.
	if (thread) {
		// Compares the calling thread with the stored one to tell the two cases apart; waiting for
		// itself would block a worker forever.
		if (Thread::get_caller_ID() != thread->get_ID()) {
			Thread::wait_to_finish(thread);
		}
		memdelete(thread);
		thread = nullptr;
	}
}
