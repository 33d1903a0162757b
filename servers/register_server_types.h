#pragma once

// Registers the server interfaces in the class database (and, once they
// exist, their script-facing wrappers); unregistering undoes it.

void register_server_types();
void unregister_server_types();
