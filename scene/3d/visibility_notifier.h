#pragma once

// VisibilityNotifier: tells the game when the cameras of its world start
// and stop seeing a box of its local space.
//
// It tests nothing itself. While inside a world its box, carried into world
// space by the global transform (the box of the eight corners), is
// registered with the visibility indexer of the World it entered (and taken
// out of that one on leaving); the indexer calls
// back `_enter_camera` and `_exit_camera` during its pass at the end of a
// frame step. `cameras` is exactly the set of cameras entered and not yet
// exited; "enter_screen" and "exit_screen" mark it becoming non-empty and
// empty.
//
// VisibilityEnabler uses those two moments to put to sleep the rigid bodies
// and deactivate the animation players it collected from its own scene on
// entering the tree, while no camera sees it.

#include "core/set.h"
#include "scene/3d/spatial.h"

class Camera;

class VisibilityNotifier : public Spatial {
	OV_CLASS(VisibilityNotifier, Spatial);

	Set<Camera *> cameras;
	AABB aabb = AABB(Vector3(-1, -1, -1), Vector3(2, 2, 2));
	// The world whose indexer holds the box, from entering a world to
	// leaving it: the node leaves that one, whatever its viewport's world is
	// by the time it is told.
	Ref<World> registered_world;

	void _leave_registered_world();

	AABB _world_box() const { return get_global_transform().xform(aabb); }

protected:
	virtual void _screen_enter() {}
	virtual void _screen_exit() {}

	void _notification(int p_what);
	static void _bind_methods();

public:
	// Called by the World's indexer; not for scripts.
	void _enter_camera(Camera *p_camera);
	void _exit_camera(Camera *p_camera);

	void set_aabb(const AABB &p_aabb);
	AABB get_aabb() const { return aabb; }
	bool is_on_screen() const { return cameras.size() != 0; }

	VisibilityNotifier() {}
	~VisibilityNotifier();
};

class VisibilityEnabler : public VisibilityNotifier {
	OV_CLASS(VisibilityEnabler, VisibilityNotifier);

public:
	enum Enabler : int {
		ENABLER_PAUSE_ANIMATIONS,
		ENABLER_FREEZE_BODIES,
		ENABLER_MAX
	};

private:
	bool visible = false; // on screen: from a _screen_enter to the next _screen_exit
	// The controlled nodes, keyed by instance ID so that every walk over
	// them has one fixed order. Each has its "exit_tree" connected one-shot
	// to _node_removed.
	Map<uint32_t, Node *> nodes;
	bool enabler[ENABLER_MAX] = { true, true };

	void _find_nodes(Node *p_node);
	void _change_node_state(Node *p_node, bool p_enabled);
	void _switch_all(bool p_enabled);

protected:
	void _screen_enter() override;
	void _screen_exit() override;

	void _notification(int p_what);
	static void _bind_methods();

public:
	void set_enabler(Enabler p_enabler, bool p_enable);
	bool is_enabler_enabled(Enabler p_enabler) const;

	void _node_removed(Node *p_node);

	// For tests: the number of nodes under control.
	int get_controlled_count() const { return nodes.size(); }

	VisibilityEnabler() {}
};
