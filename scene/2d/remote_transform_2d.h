#ifndef ORVANE_SCENE_2D_REMOTE_TRANSFORM_2D_H
#define ORVANE_SCENE_2D_REMOTE_TRANSFORM_2D_H

// RemoteTransform2D: gives another Node2D (found by path when this node
// becomes ready) its own global transform at each transform-change flush.
// The remote is held by instance ID; this node itself, its ancestors and
// descendants are refused as remotes. It pushes at most once per flush, so
// two of them driving each other's parents cannot keep a flush going.

#include "scene/2d/node_2d.h"

class RemoteTransform2D : public Node2D {
	OV_CLASS(RemoteTransform2D, Node2D);

	NodePath remote_node;
	uint32_t cache = 0;           // instance ID of the remote, 0 for none
	uint64_t last_push_flush = 0; // the transform flush of the last push, 0 for none

	void _update_remote();
	void _update_cache();

protected:
	void _notification(int p_what);
	static void _bind_methods();

public:
	void set_remote_node(const NodePath &p_remote_node);
	NodePath get_remote_node() const;

	RemoteTransform2D() {}
};

#endif // ORVANE_SCENE_2D_REMOTE_TRANSFORM_2D_H
