#ifndef ORVANE_DRIVERS_REGISTER_DRIVER_TYPES_H
#define ORVANE_DRIVERS_REGISTER_DRIVER_TYPES_H

// The optional codecs and formats, plugged into the class database and the
// loader registries in two groups:
//   core driver types: the image codecs needed before any project loads;
//     registered right after the core types, unregistered just before them.
//   driver types: audio stream formats, texture loaders, compressors;
//     registered after the scene, server and module types, unregistered
//     first of all.
// Each register function runs once per process, each unregister function
// once, after its register function.

void register_core_driver_types();
void unregister_core_driver_types();

void register_driver_types();
void unregister_driver_types();

#endif // ORVANE_DRIVERS_REGISTER_DRIVER_TYPES_H
