#include "modules/ovscript/register_types.h"

#include "modules/ovscript/ov_script.h"

void register_ovscript_types() {
}

void unregister_ovscript_types() {
}
