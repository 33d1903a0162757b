#pragma once

// ProximityGroup: lets nodes near each other pass calls to one another.
// Space is cut into cubic cells of `cell_size` world units; at every move
// the node joins one scene-tree group for each cell of a box of
// 2 * grid_radius + 1 cells around its own, named
// "<prefix>|<x>|<y>|<z>" (an axis whose radius is 0 also joins the slot
// with that coordinate left empty). broadcast sends a queued call to every
// proximity group sharing a group with the sender, itself included: in
// dispatch mode 0 the receiver calls the named method of its parent, else
// it emits "broadcast".
//
// Groups still wanted are only re-stamped with the regrouping's version;
// the stale ones are left in batches of 16 names from a fixed buffer. The
// box is capped at MAX_RADIUS cells a side on each axis, so a huge radius
// cannot make one move join an unbounded number of groups, and a position
// that is not finite regroups nothing.

#include "core/map.h"
#include "scene/3d/spatial.h"

class ProximityGroup : public Spatial {
	OV_CLASS(ProximityGroup, Spatial);

public:
	// Cells joined on each side of the node's own, per axis, at most.
	static constexpr int MAX_RADIUS = 16;

private:
	int dispatch_mode = 0;
	Map<StringName, uint32_t> groups; // group -> version that last wanted it
	String group_name;
	float cell_size = 1.0f; // world units; always positive and finite
	Vector3 grid_radius = Vector3(1, 1, 1);
	uint32_t group_version = 0;

	void _new_group(const StringName &p_name);
	void _add_groups(const int *p_cell, const String &p_base, int p_axis);

protected:
	void _notification(int p_what);
	static void _bind_methods();

public:
	void set_group_name(const String &p_group_name) { group_name = p_group_name; }
	void set_dispatch_mode(int p_mode) { dispatch_mode = p_mode; }
	void set_grid_radius(const Vector3 &p_radius) { grid_radius = p_radius; }
	Vector3 get_grid_radius() const { return grid_radius; }
	// Refuses a size that is not positive and finite.
	void set_cell_size(float p_size);
	float get_cell_size() const { return cell_size; }

	void broadcast(const String &p_name, const Variant &p_params);
	void _proximity_group_broadcast(const String &p_name, const Variant &p_params);

	void update_groups();
	void clear_groups();

	// For tests: the groups joined, in name order.
	Vector<StringName> get_joined_groups() const;
	uint32_t get_group_version() const { return group_version; }

	ProximityGroup() {}
};
