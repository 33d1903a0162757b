#pragma once

// POSIX layer of the OS object: installs the POSIX threads, locks and
// semaphores, creates the memory pools, and prints to the standard streams.

#include "core/os/os.h"

class OS_Unix : public OS {
	// Wall-clock microseconds at initialize_core: the origin of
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

	void print(const char *p_format, ...) override __attribute__((format(printf, 2, 3)));
	void vprint(const char *p_format, va_list p_list, bool p_stderr = false) override;
	Time get_time(bool p_utc = false) const override;
	uint64_t get_ticks_usec() const override;

	void print_error(const char *p_function, const char *p_file, int p_line, const char *p_code, const char *p_rationale, ErrorType p_type = ERR_ERROR) override;
};
