#pragma once

// The platform interface and keeper of a little process-wide state.
//
// There is one OS object; the platform constructs it before anything else and
// `OS::get_singleton()` finds it. This file holds the console side (print,
// error print, the pending error text); the rest of the interface joins it as
// the platform grows.

#include <cstdarg>
#include <cstdint>

#include "core/error_list.h"
#include "core/typedefs.h"
#include "core/ustring.h"

class OS {
	static OS *singleton;

	// Pending detailed error text, owned (static pool); null when none.
	// Read and written only under the global lock.
	char *last_error;

protected:
	friend class Main;

	// Verbose console output ("-v"); written by start-up.
	bool verbose_stdout;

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

	static OS *get_singleton();

	// Two lines through print: the detail text (when any) and the place.
	virtual void print_error(const char *p_function, const char *p_file, int p_line, const char *p_code, const char *p_rationale, ErrorType p_type = ERR_ERROR);

	virtual void print(const char *p_format, ...) __attribute__((format(printf, 2, 3)));
	virtual void printerr(const char *p_format, ...) __attribute__((format(printf, 2, 3)));
	virtual void vprint(const char *p_format, va_list p_list, bool p_stderr = false) = 0;

	// Stores a copy of p_error ("Unknown Error" for null) under the global
	// lock.
	virtual void set_last_error(const char *p_error);
	// The stored text, "" when none. The pointer stays valid only while the
	// caller holds the global lock (another thread may replace the text).
	virtual const char *get_last_error() const;
	virtual void clear_last_error();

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

	OS();
	virtual ~OS();
};
