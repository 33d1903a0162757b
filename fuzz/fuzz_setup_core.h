// The core set-up every value-type fuzz target needs before its first input:
// the OS object with its pools, the global lock and the name table, as
// start-up installs them. Reports of refused input are kept off the console.
#pragma once

#include "core/os/mutex.h"
#include "core/string_db.h"
#include "drivers/unix/os_unix.h"

static inline void fuzz_setup_core() {
	OS_Unix *os = new OS_Unix;
	os->initialize_core();
	_global_mutex = Mutex::create(true);
	StringName::setup();
	_print_error_enabled = false;
}
