// What the scene benchmarks need before the first one runs: the core as
// start-up installs it (see bench/core/bench_core_setup.cpp) plus the class
// database and the core names that resources use for their "changed" signal.
// Never torn down.

#include "core/core_string_names.h"
#include "core/message_queue.h"
#include "core/object_type_db.h"
#include "core/os/mutex.h"
#include "core/rid.h"
#include "core/string_db.h"
#include "drivers/unix/os_unix.h"

namespace {
struct BenchSceneSetup {
	BenchSceneSetup() {
		OS_Unix *os = new OS_Unix;
		os->initialize_core();
		_global_mutex = Mutex::create(true);
		StringName::setup();
		ObjectTypeDB::init();
		RID_OwnerBase::init_rid();
		CoreStringNames::create();
		memnew(MessageQueue);
	}
};

__attribute__((init_priority(101))) BenchSceneSetup bench_scene_setup;
} // namespace
