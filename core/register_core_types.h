#pragma once

// Bringing the engine core into being and taking it down again.
//
// register_core_types: right after the class database is initialised; the
// process-wide lock first, then the interned names, the core classes.
// register_core_singletons: once the OS object made the input singleton;
// publishes the core objects to scripts through the settings store.
// unregister_core_types: the last step of shut-down; the lock last.

void register_core_types();
void register_core_singletons();
void unregister_core_types();
