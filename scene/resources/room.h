#pragma once

// RoomBounds: the volume of a room for the visual server's room culling.
//
// The bounds (a solid BSP tree) live only in the server room: set_bounds
// hands the tree over, get_bounds (and saving) reads it back. The geometry
// hint, the triangles the tree can be rebuilt from, is kept here and never
// sent. A tree is taken only when every child lies below its parent (node
// indices smaller than the parent's) and every plane index is in range, so
// the server's walks always end.

#include "core/math/bsp_tree.h"
#include "core/resource.h"

class RoomBounds : public Resource {
	OV_CLASS(RoomBounds, Resource);

	RID room; // owned
	DVector<Face3> geometry_hint;

	void _regenerate_bsp();
	void _regenerate_bsp_cubic();

protected:
	static void _bind_methods();

public:
	// True when the tree's children all come before their parents and its
	// plane indices are all valid.
	static bool is_tree_well_formed(const BSP_Tree &p_tree);

	RID get_rid() const override { return room; }

	void set_bounds(const BSP_Tree &p_bounds);
	BSP_Tree get_bounds() const;

	void set_geometry_hint(const DVector<Face3> &p_geometry_hint);
	DVector<Face3> get_geometry_hint() const { return geometry_hint; }

	void regenerate_bsp() { _regenerate_bsp(); }
	void regenerate_bsp_cubic() { _regenerate_bsp_cubic(); }

	String get_base_extension() const override { return "room"; }

	RoomBounds();
	~RoomBounds();
};
