#pragma once

// POSIX layer of the OS object: installs the POSIX threads, locks and
// semaphores, creates the memory pools, and prints to the standard streams.

#include "core/os/os.h"

class OS_Unix : public OS {
	// Wall-clock microseconds at initialize_core: the origin of
	// get_ticks_usec().
	uint64_t ticks_start = 0;

public:
	void initialize_core() override;
	void finalize_core() override;

	void print(const char *p_format, ...) override __attribute__((format(printf, 2, 3)));
	void vprint(const char *p_format, va_list p_list, bool p_stderr = false) override;
	Time get_time(bool p_utc = false) const override;
	uint64_t get_ticks_usec() const override;

	void print_error(const char *p_function, const char *p_file, int p_line, const char *p_code, const char *p_rationale, ErrorType p_type = ERR_ERROR) override;
};
