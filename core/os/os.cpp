#include "core/os/os.h"

#include <atomic>
#include <cstdio>
#include <cstring>

#include "core/math/math_funcs.h"
#include "core/os/memory.h"
#include "core/os/memory_pool_static.h"
#include "core/globals.h"
#include "core/os/dir_access.h"
#include "core/os/input.h"
#include "core/os/mutex.h"
#include "core/object.h"
#include "core/os/file_access.h"
#include "core/print_string.h"
#include "core/resource.h"

OS *OS::singleton = nullptr;

OS *OS::get_singleton() {
	return singleton;
}

void OS::print_error(const char *p_function, const char *p_file, int p_line, const char *p_code, const char *p_rationale, ErrorType p_type) {
	if (p_rationale && *p_rationale) {
		print("**ERROR**: %s\n ", p_rationale);
	}
	print("**ERROR**: At: %s:%i:%s() - %s\n", p_file, p_line, p_function, p_code);
}

void OS::print(const char *p_format, ...) {
	va_list argp;
	va_start(argp, p_format);
	vprint(p_format, argp, false);
	va_end(argp);
}

void OS::printerr(const char *p_format, ...) {
	va_list argp;
	va_start(argp, p_format);
	vprint(p_format, argp, true);
	va_end(argp);
}

// Moved on, under the global lock, by every change of an OS object's text
// and by every new OS object; never 0.
static std::atomic<uint64_t> _last_error_serial{ 1 };

void OS::set_last_error(const char *p_error) {
	store_last_error(p_error);
}

uint64_t OS::store_last_error(const char *p_error) {
	_GlobalLock lock;
	if (!p_error) {
		p_error = "Unknown Error";
	}
	if (last_error && strcmp(last_error, p_error) == 0) {
		// the same text again, as a check explained on every call sets it
		return _last_error_serial.load(std::memory_order_relaxed);
	}
	if (last_error) {
		Memory::free_static(last_error);
	}
	size_t len = strlen(p_error) + 1;
	last_error = (char *)Memory::alloc_static(len, "");
	const uint64_t serial = _last_error_serial.fetch_add(1, std::memory_order_relaxed) + 1;
	if (!last_error) {
		return 0; // no text kept: nothing to find again
	}
	memcpy(last_error, p_error, len);
	return serial;
}

uint64_t OS::get_last_error_serial() {
	return _last_error_serial.load(std::memory_order_relaxed);
}

std::string OS::get_last_error() const {
	_GlobalLock lock;
	return last_error ? std::string(last_error) : std::string();
}

void OS::clear_last_error() {
	_GlobalLock lock;
	if (last_error) {
		Memory::free_static(last_error);
		last_error = nullptr;
		_last_error_serial.fetch_add(1, std::memory_order_relaxed);
	}
}

String OS::get_data_dir() const {
	return ".";
}

String OS::get_resource_dir() const {
	return Globals::get_singleton() ? Globals::get_singleton()->get_resource_path() : String();
}

void OS::_ensure_data_dir() {
	String dd = get_data_dir();
	DirAccess *da = DirAccess::open(dd);
	if (da) {
		memdelete(da);
		return;
	}

	da = DirAccess::create(DirAccess::ACCESS_FILESYSTEM);
	CHECK_NULL(da);
	Error err = da->make_dir_recursive(dd);
	memdelete(da);
	if (err != OK) {
		EXPLAIN("Error attempting to create data dir: " + dd);
	}
	CHECK_COND(err != OK);
}

void OS::set_cmdline(const char *p_execpath, const List<String> &p_args) {
	_execpath = p_execpath ? String::utf8(p_execpath) : String();
	_cmdline = p_args;
}

String OS::get_unique_ID() const {
	FAIL_NOW_V("");
}

Error OS::dialog_show(String p_title, String p_description, Vector<String> p_buttons, Object *p_obj, String p_callback) {
	int choice = -1;
	while (choice < 0) {
		print("%ls\n--------\n%ls\n", p_title.c_str(), p_description.c_str());
		for (int i = 0; i < p_buttons.size(); i++) {
			if (i > 0) {
				print(", ");
			}
			print("%i=%ls", i + 1, p_buttons[i].c_str());
		}
		print("\n");
		String res = get_stdin_string().strip_edges();
		if (res.is_numeric()) {
			int n = res.to_int();
			if (n >= 0 && n < p_buttons.size()) {
				choice = n;
				break;
			}
		}
		// Without more input (no terminal, as in batch runs) asking again
		// would never end.
		if (is_stdin_at_end()) {
			return FAILED;
		}
	}
	if (p_obj && p_callback != "") {
		p_obj->call_deferred(p_callback, choice);
	}
	return OK;
}

Error OS::dialog_input_text(String p_title, String p_description, String p_partial, Object *p_obj, String p_callback) {
	CHECK_COND_V(!p_obj, FAILED);
	CHECK_COND_V(p_callback == "", FAILED);
	print("%ls\n---------\n%ls\n[%ls]:\n", p_title.c_str(), p_description.c_str(), p_partial.c_str());
	String res = get_stdin_string().strip_edges();
	p_obj->call_deferred(p_callback, true, res == "" ? p_partial : res);
	return OK;
}

void OS::dump_memory_to_file(const char *p_file) {
	Memory::dump_static_mem_to_file(p_file);
}

void OS::dump_resources_to_file(const char *p_file) {
	ResourceCache::dump(p_file);
}

void OS::print_resources_in_use(bool p_short) {
	ResourceCache::dump(nullptr, p_short);
}

// The dump file of print_all_resources while it runs.
static FileAccess *_OSPRF = nullptr;

static void _OS_printres(Object *p_obj) {
	Resource *res = p_obj->cast_to<Resource>();
	if (!res)
		return;
	String str = itos(res->get_instance_ID()) + String(res->get_type()) + ":" + res->get_name() + " - " + res->get_path();
	if (_OSPRF)
		_OSPRF->store_line(str);
	else
		print_line(str);
}

void OS::print_all_resources(String p_to_file) {
	CHECK_COND(p_to_file!="" && _OSPRF);
	if (p_to_file != "") {
		Error err;
		_OSPRF = FileAccess::open(p_to_file, FileAccess::WRITE, &err);
		if (err != OK)
			_OSPRF = nullptr;
		CHECK_COND(err!=OK);
	}
	ObjectDB::debug_objects(_OS_printres);
	if (_OSPRF) {
		memdelete(_OSPRF);
		_OSPRF = nullptr;
	}
}

size_t OS::get_static_memory_usage() const {
	return Memory::get_static_mem_usage();
}

size_t OS::get_static_memory_peak_usage() const {
	return Memory::get_static_mem_max_usage();
}

size_t OS::get_dynamic_memory_usage() const {
	return Memory::get_dynamic_mem_usage();
}

size_t OS::get_free_static_memory() const {
	return Memory::get_static_mem_available();
}

OS::LatinKeyboardVariant OS::get_latin_keyboard_variant() const {
	return LATIN_KEYBOARD_QWERTY;
}

bool OS::has_touchscreen_ui_hint() const {
	Input *input = Input::get_singleton();
	return input ? input->is_emulating_touchscreen() : false;
}

bool OS::is_stdout_verbose() const {
	return verbose_stdout;
}

OS::OS() {
	last_error = nullptr;
	_last_error_serial.fetch_add(1, std::memory_order_relaxed);
	verbose_stdout = false;
	singleton = this;
	// A program that never seeds or randomizes gets the same sequence on
	// every run.
	Math::seed(1234567);
}

OS::~OS() {
	// The platform clears the text before it takes the pools down; a text
	// left over while a pool still exists goes back to it.
	if (last_error && MemoryPoolStatic::get_singleton()) {
		Memory::free_static(last_error);
	}
	last_error = nullptr;
	singleton = nullptr;
}
