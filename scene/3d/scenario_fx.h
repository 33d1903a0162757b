#pragma once

// WorldEnvironment: gives its World an Environment while the node is inside
// a world and holds one. An environment the world already had, from another
// such node or from a script, is overridden with a warning and is not
// restored when this node leaves; leaving clears the world's environment
// only when it is still this node's.

#include "scene/3d/spatial.h"
#include "scene/resources/environment.h"

class WorldEnvironment : public Spatial {
	OV_CLASS(WorldEnvironment, Spatial);

	Ref<Environment> environment;
	// The world entered, from entering to leaving: the one this node clears,
	// whatever its viewport's world is by the time it is told it left.
	Ref<World> entered_world;

	void _apply(Ref<World> p_world);

protected:
	void _notification(int p_what);
	static void _bind_methods();

public:
	void set_environment(const Ref<Environment> &p_environment);
	Ref<Environment> get_environment() const { return environment; }

	WorldEnvironment() {}
};
