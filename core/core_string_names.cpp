/*
 * Creates and destroys the one shared set of interned names: create() must run before
 * get_singleton() returns anything but null, and free() puts it back to null.
 */
#include "core/core_string_names.h"

#include "core/os/memory.h"

CoreStringNames *CoreStringNames::singleton = nullptr;

CoreStringNames::CoreStringNames()
    : free_func(StaticCString::create("free")),
      changed(StaticCString::create("changed")),
      meta(StaticCString::create("__meta__")),
      script(StaticCString::create("script/script")),
      script_changed(StaticCString::create("script_changed")),
      pdcdata(StaticCString::create("___pdcdata")),
      getvar(StaticCString::create("__getvar")),
      iter_init(StaticCString::create("_iter_init")),
      iter_next(StaticCString::create("_iter_next")),
      iter_get(StaticCString::create("_iter_get")),
      get_rid(StaticCString::create("get_rid")) {
}

void CoreStringNames::create() {
	if (singleton) {
		return;
	}
	singleton = memnew(CoreStringNames);
}

void CoreStringNames::free() {
	if (!singleton) {
		return;
	}
	memdelete(singleton);
	// Clearing the pointer makes a second free() do nothing and lets a later create() build a new
	// set.
	singleton = nullptr;
}
