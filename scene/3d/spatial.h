#pragma once

// Spatial: the base of 3D nodes. A place (a local transform, composed with
// the Spatial ancestors' into the global one) and membership of the 3D
// world of the nearest Viewport ancestor, announced to the node by
// NOTIFICATION_ENTER_WORLD and NOTIFICATION_EXIT_WORLD.
//
// FIXME: only what viewports and cameras use so far; the transform-change
// notifications, visibility, gizmos and the script interface join with the
// full 3D node base.

#include "core/math/transform.h"
#include "scene/main/node.h"
#include "scene/resources/world.h"

class Viewport;

class Spatial : public Node {
	OV_CLASS(Spatial, Node);

	Transform local_transform;
	Viewport *viewport = nullptr; // while inside a world
	bool inside_world = false;

protected:
	void _notification(int p_what);

public:
	enum {
		NOTIFICATION_ENTER_WORLD = 41,
		NOTIFICATION_EXIT_WORLD = 42,
	};

	void set_transform(const Transform &p_transform);
	Transform get_transform() const { return local_transform; }
	Transform get_global_transform() const;

	bool is_inside_world() const { return inside_world; }
	Ref<World> get_world() const;

	Spatial() {}
};
