// What the core benchmarks need before the first one runs: the OS object with
// its memory pools and factories, and the process-wide lock, installed the way
// start-up installs them. Never torn down (static objects may still free into
// the pool at exit).

#include "core/os/mutex.h"
#include "core/string_db.h"
#include "drivers/unix/os_unix.h"

namespace {
struct BenchCoreSetup {
	BenchCoreSetup() {
		OS_Unix *os = new OS_Unix;
		os->initialize_core();
		_global_mutex = Mutex::create(true);
		StringName::setup();
	}
};

__attribute__((init_priority(101))) BenchCoreSetup bench_core_setup;
} // namespace
