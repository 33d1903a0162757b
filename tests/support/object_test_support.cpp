#include "tests/support/object_test_support.h"

#include "core/core_string_names.h"
#include "core/func_ref.h"
#include "core/object_type_db.h"
#include "core/os/os.h"
#include "core/reference.h"
#include "core/resource.h"
#include "core/rid.h"

#include <cstdlib>
#include <mutex>

void object_test_setup() {
	static std::once_flag once;
	std::call_once(once, []() {
		ObjectTypeDB::init();
		RID_OwnerBase::init_rid();
		if (!CoreStringNames::singleton)
			CoreStringNames::create();
		ObjectTypeDB::register_type<Object>();
		ObjectTypeDB::register_type<Reference>();
		ObjectTypeDB::register_type<WeakRef>();
		ObjectTypeDB::register_type<FuncRef>();
		ObjectTypeDB::register_type<Resource>();
		memnew(MessageQueue);
		// Shut down as the engine does, so that nothing is left for the leak
		// checker: the queue, then the class database with its binds.
		atexit([]() {
			if (MessageQueue::get_singleton())
				memdelete(MessageQueue::get_singleton());
			ObjectTypeDB::cleanup();
		});
	});
}

// Reaches the OS object's protected verbose flag through a member pointer
// taken inside a derived class.
struct _OSVerboseAccess : public OS {
	static bool OS::*flag() { return &_OSVerboseAccess::verbose_stdout; }
};

void object_test_set_verbose(bool p_verbose) {
	OS::get_singleton()->*_OSVerboseAccess::flag() = p_verbose;
}
