#ifndef TRIANGLE_MESH_H
#define TRIANGLE_MESH_H

// TriangleMesh: a static triangle soup with merged vertices and a bounding
// volume hierarchy, for segment, ray and area-normal queries. A counted
// Reference (class "TriangleMesh"), held by its users through
// Ref<TriangleMesh>; it binds nothing of its own.
//
// Layout of `nodes`: the n leaves first, leaf i holding triangle i, then the
// inner nodes in the order they were finished, so every node comes after
// both of its children and the root is the last node (2n − 1 nodes). The
// hierarchy splits at the median of the longest axis, so its depth is
// ceil(log2 n) + 1.
//
// Queries walk the tree without recursion or heap memory: one 32-bit word
// per level, the top three bits the node's visit state and the low 29 bits
// its index. Hence at most 2^28 triangles (2^29 − 1 nodes), and at most 29
// levels.

#include "core/dvector.h"
#include "core/math/aabb.h"
#include "core/math/face3.h"
#include "core/math/vector3.h"
#include "core/reference.h"

#include <cstdint>

class TriangleMesh : public Reference {
	OV_CLASS(TriangleMesh, Reference);

public:
	struct Triangle {
		Vector3 unit_normal; // of the triangle as given (clockwise); zero when degenerate
		int corner_indices[3]; // into merged_vertices
	};

	struct BVH {
		AABB bounds;
		Vector3 middle; // bounds.pos + bounds.size * 0.5, the sort key of the split
		int lower_child; // -1 in leaves
		int upper_child; // -1 in leaves
		int triangle; // index into triangle_records for a leaf, -1 for an inner node
	};

	struct BVHCmpX {
		bool operator()(const BVH *p_left, const BVH *p_right) const { return p_left->middle.x < p_right->middle.x; }
	};
	struct BVHCmpY {
		bool operator()(const BVH *p_left, const BVH *p_right) const { return p_left->middle.y < p_right->middle.y; }
	};
	struct BVHCmpZ {
		bool operator()(const BVH *p_left, const BVH *p_right) const { return p_left->middle.z < p_right->middle.z; }
	};

	enum {
		MAX_TRIANGLES = 1 << 28,
		MAX_DEPTH = 29, // ceil(log2 MAX_TRIANGLES) + 1
	};

private:
	DVector<Triangle> triangle_records;
	DVector<Vector3> merged_vertices;
	DVector<BVH> nodes;
	int tree_depth = 0; // levels of the hierarchy; a lone root counts 1
	bool created = false;

	int _create_bvh(BVH *p_nodes, BVH **p_refs, int p_from, int p_count, int p_depth, int &r_node_counter);

public:
	TriangleMesh() {}

	// Three corners per triangle. Corners equal after snapping to 0.0001 share
	// one vertex. A count of 0 or not a multiple of 3 reports and keeps the
	// previous mesh.
	void create(const DVector<Vector3> &p_faces);
	bool is_valid() const { return created; }

	// The hit nearest to p_begin along the direction of travel; r_normal is
	// turned against that direction. Outputs untouched when nothing is hit.
	bool intersect_segment(const Vector3 &p_begin, const Vector3 &p_end, Vector3 &r_point, Vector3 &r_normal) const;
	bool intersect_ray(const Vector3 &p_begin, const Vector3 &p_dir, Vector3 &r_point, Vector3 &r_normal) const;

	// Plain average of the normals of the triangles whose leaf boxes overlap
	// p_aabb (strictly); zero when there is none.
	Vector3 get_area_normal(const AABB &p_aabb) const;

	DVector<Face3> get_faces() const;

	// Read access for tests and tools.
	int get_node_count() const { return nodes.size(); }
	int get_tree_depth() const { return tree_depth; }
	DVector<Vector3> get_merged_vertices() const { return merged_vertices; }
};

#endif // TRIANGLE_MESH_H
