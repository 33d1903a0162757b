#ifndef ORVANE_MODULES_OVSCRIPT_REGISTER_TYPES_H
#define ORVANE_MODULES_OVSCRIPT_REGISTER_TYPES_H

// Start-up and shutdown of the script language module: its classes, its
// language object and its resource loader and saver.
void register_ovscript_types();
void unregister_ovscript_types();

#endif // ORVANE_MODULES_OVSCRIPT_REGISTER_TYPES_H
