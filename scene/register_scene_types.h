#pragma once

// Makes the scene layer's node and resource classes, its resource loaders and
// its string-name table known to the engine. Start-up calls the first once,
// after the servers and core singletons exist; shutdown calls the second.
void register_scene_types();
void unregister_scene_types();
