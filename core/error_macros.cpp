#include "core/error_macros.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/os/mutex.h"
#include "core/os/os.h"
#include "core/ustring.h"

__thread bool _err_error_exists = false;
bool _print_line_enabled = true;
bool _print_error_enabled = true;

// Newest first; guarded by the global lock.
static ErrorHandlerList *error_handler_list = nullptr;

void add_error_handler(ErrorHandlerList *p_handler) {
	_global_lock();
	p_handler->next = error_handler_list;
	error_handler_list = p_handler;
	_global_unlock();
}

void remove_error_handler(ErrorHandlerList *p_handler) {
	_global_lock();
	ErrorHandlerList *prev = nullptr;
	ErrorHandlerList *l = error_handler_list;
	while (l) {
		if (l == p_handler) {
			if (prev) {
				prev->next = l->next;
			} else {
				error_handler_list = l->next;
			}
			break;
		}
		prev = l;
		l = l->next;
	}
	_global_unlock();
}

void _err_set_last_error(const char *p_err) {
	OS *os = OS::get_singleton();
	if (os) {
		os->set_last_error(p_err);
	}
}

// The 7-bit text this thread stored last through _err_explain and the
// serial of the OS text it left (0: none): while the serial stands, the OS
// text is that text still. A setter that explains its check on every call
// then finds its text there and stores nothing, without the scan and the
// global lock.
static __thread uint64_t _err_explained_serial = 0;
static __thread char _err_explained[128];

void _err_explain(const char *p_text) {
	if (!p_text) {
		p_text = ""; // what a String made of it holds
	}
	if (_err_explained_serial && OS::get_last_error_serial() == _err_explained_serial && strcmp(p_text, _err_explained) == 0) {
		return;
	}
	for (const char *c = p_text; *c; c++) {
		if ((unsigned char)*c >= 0x80) {
			_err_set_last_error(String(p_text).utf8().get_data());
			return;
		}
	}
	OS *os = OS::get_singleton();
	if (!os) {
		return;
	}
	const uint64_t serial = os->store_last_error(p_text);
	const size_t len = strlen(p_text);
	if (len < sizeof(_err_explained)) {
		memcpy(_err_explained, p_text, len + 1);
		_err_explained_serial = serial;
	} else {
		_err_explained_serial = 0;
	}
}

void _err_clear_last_error() {
	OS *os = OS::get_singleton();
	if (os) {
		os->clear_last_error();
	}
}

// A private copy of the pending detail text: the OS object's text may be
// replaced or freed by another thread the moment its lock is released.
// get_last_error copies it into plain heap memory, not the static pool: a
// report must not recurse into the allocator's own error checks.
namespace {
struct DetailCopy {
	std::string text;

	DetailCopy() {
		if (!_err_error_exists) {
			return;
		}
		OS *os = OS::get_singleton();
		if (!os) {
			return;
		}
		text = os->get_last_error();
	}
	const char *get() const { return text.c_str(); }
};
} // namespace

// The source path relative to the source root. The compiler maps __FILE__
// already; this catches the paths it was handed in another form (absolute, or
// "../../core/x.h" from a build folder inside the tree).
static const char *relative_source_path(const char *p_file) {
	if (!p_file) {
		return "";
	}
#ifdef ORVANE_SOURCE_ROOT
	static const size_t root_len = strlen(ORVANE_SOURCE_ROOT);
	if (strncmp(p_file, ORVANE_SOURCE_ROOT, root_len) == 0 && p_file[root_len] == '/') {
		return p_file + root_len + 1;
	}
#endif
	while (true) {
		if (strncmp(p_file, "../", 3) == 0) {
			p_file += 3;
		} else if (strncmp(p_file, "./", 2) == 0) {
			p_file += 2;
		} else {
			return p_file;
		}
	}
}

void _err_print_error(const char *p_function, const char *p_file, int p_line, const char *p_error, ErrorHandlerType p_type) {
	if (!p_error) {
		p_error = "";
	}
	p_file = relative_source_path(p_file);
	OS *os = OS::get_singleton();
	// Taken once: printing may run checks of its own, whose passing would
	// drop the detail before the handlers see it.
	DetailCopy detail;
	if (os) {
		os->print_error(p_function, p_file, p_line, p_error, detail.get(), (OS::ErrorType)p_type);
	} else if (_print_error_enabled) {
		// Before the OS object exists (or after it is gone) there is no
		// printer; standard error keeps the report from vanishing.
		fprintf(stderr, "ERROR: %s: %s\n   At: %s:%i.\n", p_function, detail.get()[0] ? detail.get() : p_error, p_file, p_line);
	}

	_global_lock();
	for (ErrorHandlerList *l = error_handler_list; l; l = l->next) {
		l->callback(l->user_data, p_function, p_file, p_line, p_error, detail.get(), p_type);
	}
	_global_unlock();

	if (_err_error_exists) {
		_err_error_exists = false;
		_err_clear_last_error();
	}
}

void _err_print_error(const char *p_function, const char *p_file, int p_line, const String &p_error, ErrorHandlerType p_type) {
	// Encoding the text runs checks of its own; their passing must not drop
	// a detail set for this report.
	const bool pending = _err_error_exists;
	CharString text = p_error.utf8();
	_err_error_exists = pending;
	_err_print_error(p_function, p_file, p_line, text.get_data(), p_type);
}
