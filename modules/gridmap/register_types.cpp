/*
 * Registers GridMap with ObjectTypeDB at start-up; the shutdown hook does nothing.
 */
#include "modules/gridmap/register_types.h"

#include "core/object_type_db.h"
#include "modules/gridmap/grid_map.h"

void register_gridmap_types() {
	ObjectTypeDB::register_type<GridMap>();
}

void unregister_gridmap_types() {
}
