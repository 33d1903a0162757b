#ifndef ORVANE_MODULES_GRIDMAP_REGISTER_TYPES_H
#define ORVANE_MODULES_GRIDMAP_REGISTER_TYPES_H

// Start-up and shutdown of the grid map module: the GridMap class.

void register_gridmap_types();
void unregister_gridmap_types();

#endif // ORVANE_MODULES_GRIDMAP_REGISTER_TYPES_H
