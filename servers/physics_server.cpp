#include "servers/physics_server.h"

PhysicsServer *PhysicsServer::singleton = nullptr;

PhysicsServer::PhysicsServer() {
	singleton = this;
}

PhysicsServer::~PhysicsServer() {
	if (singleton == this)
		singleton = nullptr;
}
