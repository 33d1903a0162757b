#ifndef ORVANE_SCENE_2D_VISIBILITY_NOTIFIER_2D_H
#define ORVANE_SCENE_2D_VISIBILITY_NOTIFIER_2D_H

// VisibilityNotifier2D: tells the game when a rectangle of its local space
// comes into and goes out of view.
//
// It tests nothing itself. While inside the tree its rectangle, carried into
// canvas space by the global transform (the bounds of the four corners), is
// registered with the visibility indexer of its World2D; the indexer calls
// back `_enter_viewport` and `_exit_viewport` during the scene tree's world
// updates. `viewports` is exactly the set of viewports entered and not yet
// exited; "enter_screen" and "exit_screen" mark it becoming non-empty and
// empty.
//
// VisibilityEnabler2D uses those two moments to switch off, while nothing
// sees it, the rigid bodies, animation players and particle emitters it
// collected from its scene on entering the tree, and optionally its
// parent's processing.

#include "core/map.h"
#include "core/set.h"
#include "scene/2d/node_2d.h"

class Viewport;

class VisibilityNotifier2D : public Node2D {
	OV_CLASS(VisibilityNotifier2D, Node2D);

	Set<Viewport *> viewports;
	Rect2 rect = Rect2(-10, -10, 20, 20);

	Rect2 _global_rect() const;

protected:
	virtual void _screen_enter() {}
	virtual void _screen_exit() {}

	void _notification(int p_what);
	static void _bind_methods();

public:
	// Called by the World2D's indexer; not for scripts.
	void _enter_viewport(Viewport *p_viewport);
	void _exit_viewport(Viewport *p_viewport);

	void set_rect(const Rect2 &p_rect);
	Rect2 get_rect() const { return rect; }
	Rect2 get_item_rect() const override { return rect; }

	bool is_on_screen() const { return !viewports.empty(); }

	VisibilityNotifier2D() {}
};

class VisibilityEnabler2D : public VisibilityNotifier2D {
	OV_CLASS(VisibilityEnabler2D, VisibilityNotifier2D);

public:
	enum Enabler : int {
		ENABLER_PAUSE_ANIMATIONS,
		ENABLER_FREEZE_BODIES,
		ENABLER_PAUSE_PARTICLES,
		ENABLER_PARENT_PROCESS,
		ENABLER_PARENT_FIXED_PROCESS,
		ENABLER_MAX
	};

private:
	bool on_screen = false;
	// The controlled nodes, keyed by instance ID so that every walk over
	// them has one fixed order. Each has its "exit_tree" connected one-shot
	// to _node_removed.
	Map<uint32_t, Node *> nodes;
	bool enabler[ENABLER_MAX] = { true, true, true, false, false };

	void _find_nodes(Node *p_node);
	void _change_node_state(Node *p_node, bool p_enabled);
	void _apply_state(Node *p_node, bool p_enabled);
	// Switches every controlled node and then the parent's processing kinds
	// named by the parent flags.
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

	VisibilityEnabler2D() {}
};

#endif // ORVANE_SCENE_2D_VISIBILITY_NOTIFIER_2D_H
