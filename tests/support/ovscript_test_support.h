#pragma once

// What the script compiler tests need before parsing: the object model set
// up as for every object test, and the built-in method, constructor and
// constant tables that constant folding uses, registered once as start-up
// registers them and freed at exit.

#include "core/variant.h"
#include "tests/support/object_test_support.h"

#include <cstdlib>
#include <mutex>

inline void ovscript_test_setup() {
	static std::once_flag once;
	object_test_setup();
	std::call_once(once, []() {
		register_variant_methods();
		atexit([]() { unregister_variant_methods(); });
	});
}

class OVScriptTest : public ObjectTest {
protected:
	void SetUp() override {
		ObjectTest::SetUp();
		ovscript_test_setup();
	}
};
