#ifndef BSP_TREE_H
#define BSP_TREE_H

// BSP_Tree: a closed solid as a binary space partition.
//
// Each node names a plane and two children: `over` for points strictly over
// the plane (n·p > d), `under` for the rest. A child is a node index or one
// of the leaf markers LEAF_OUTSIDE / LEAF_INSIDE; a point is inside when the
// walk from the root (the last node) ends at LEAF_INSIDE. A tree built from
// faces stores every child before its parent, and faces are used with their
// clockwise plane, so the solid lies under its faces.
//
// Trees handed in from outside (the parts, or the dictionary form that
// scripts and resources pass) must be acyclic below the root: a child that
// points at its own node or at an ancestor would make the walk run forever,
// so such trees are refused when they are made.
//
// Dictionary form, keys in this order:
//   "error_radius"  real
//   "planes"        real array, 4 values per plane: normal.x, normal.y, normal.z, d
//                   (an array of Plane values is read too)
//   "nodes"         integer array, 3 values per node: over, under, plane
//   "aabb"          the box

#include "core/dvector.h"
#include "core/math/aabb.h"
#include "core/math/face3.h"
#include "core/math/plane.h"
#include "core/variant.h"
#include "core/vector.h"

#include <cstdint>

class BSP_Tree {
public:
	enum {
		LEAF_INSIDE = 0xFFFF,
		LEAF_OUTSIDE = 0xFFFE,
		MAX_NODES = 0xFFFE, // every node index lies below the leaf markers
		MAX_PLANES = (1 << 16),
	};

	struct Node {
		uint16_t plane; // index into planes
		uint16_t under; // child when the point is not over the plane
		uint16_t over; // child when the point is over the plane
	};
	static_assert(sizeof(Node) == 6, "three packed 16-bit fields");

private:
	Vector<Node> nodes; // children before parents; the root is last
	Vector<Plane> planes; // shared between nodes, equal planes stored once
	AABB aabb; // quick rejection box of the solid
	real_t error_radius = 0; // kept for the tree's users; unused here

	static bool _is_acyclic(const Vector<Node> &p_nodes);

public:
	BSP_Tree() {}
	// Copies the parts; a tree whose root reaches a cycle is refused with a
	// report and the result is the empty tree.
	BSP_Tree(const Vector<Node> &p_nodes, const Vector<Plane> &p_planes, const AABB &p_aabb, real_t p_error_radius = 0);
	BSP_Tree(const DVector<Face3> &p_faces, real_t p_error_radius = 0);
	// Reads the dictionary form. A missing key, a node or plane array of the
	// wrong length, more than MAX_NODES nodes or a cyclic tree is reported
	// and gives the empty tree.
	BSP_Tree(const Variant &p_variant);
	// The dictionary form.
	operator Variant() const;

	// Replaces the tree by the six planes of a box (+x, −x, +y, −y, +z, −z).
	void from_aabb(const AABB &p_aabb);

	bool point_is_inside(const Vector3 &p_point) const;
	// Counts the points inside; 0 for the whole batch when a walk fails.
	int get_points_inside(const Vector3 *p_points, int p_point_count) const;

	Vector<Node> get_nodes() const { return nodes; }
	Vector<Plane> get_planes() const { return planes; }
	AABB get_aabb() const { return aabb; }
	real_t get_error_radius() const { return error_radius; }
};

#endif // BSP_TREE_H
