/*
 * Polygon partition: polygons with holes split into triangles or convex
 * pieces.
 *
 * TriangulatorPoly is one ring of points that owns its array. Outer polygons
 * are expected counter-clockwise (positive signed area with y up) and holes
 * clockwise with the hole flag set; nothing checks this, SetOrientation()
 * arranges it.
 *
 * TriangulatorPartition keeps no state. Every operation appends its pieces to
 * a caller-owned list, returns 1 on success and 0 on failure, and prints
 * nothing. Sign tests compare with zero exactly: there is no tolerance.
 *
 *   RemoveHoles          joins each hole to its outer polygon by a bridge.
 *   Triangulate_EC       ear clipping, sharpest ear first; O(n^2).
 *   ConvexPartition_HM   ear clipping, then removal of every diagonal whose
 *                        removal keeps both neighbours convex.
 *   Triangulate_OPT      least total diagonal length; O(n^3) time, O(n^2) space.
 *   ConvexPartition_OPT  fewest convex pieces; O(n^3) time, O(n^2) lists.
 *   MonotonePartition    sweep line from the largest y down into y-monotone
 *                        pieces; holes are told by orientation alone.
 *   Triangulate_MONO     monotone partition, then each piece by a stack.
 *
 * A point that is not finite makes an operation fail with 0 and append
 * nothing; so does an input list or polygon pointer that is null.
 */
#ifndef ORVANE_CORE_MATH_TRIANGULATOR_H
#define ORVANE_CORE_MATH_TRIANGULATOR_H

#include "core/list.h"
#include "core/math/math_2d.h"
#include "core/set.h"

#include <cstdint>

class TriangulatorPoly {
	Vector2 *points; // new[] array of num_points entries; null when empty.
	int num_points;
	bool hole;

public:
	enum Orientation {
		ORIENTATION_CW = -1,
		ORIENTATION_DEGENERATE = 0,
		ORIENTATION_CCW = 1,
	};

	TriangulatorPoly();
	~TriangulatorPoly();
	TriangulatorPoly(const TriangulatorPoly &p_src);
	TriangulatorPoly &operator=(const TriangulatorPoly &p_src);

	inline int GetNumPoints() const { return num_points; }
	inline bool IsHole() const { return hole; }
	inline void SetHole(bool p_hole) { hole = p_hole; }

	// No bounds check: i must be in 0 .. GetNumPoints() - 1.
	inline Vector2 &GetPoint(int i) { return points[i]; }
	inline const Vector2 &GetPoint(int i) const { return points[i]; }
	inline Vector2 &operator[](int i) { return points[i]; }
	inline const Vector2 &operator[](int i) const { return points[i]; }
	inline Vector2 *GetPoints() { return points; }
	inline const Vector2 *GetPoints() const { return points; }

	// Releases the points; count 0, hole flag false.
	void Clear();
	// Clear(), then p_num_points points at (0, 0). A negative count is refused
	// with a report and leaves the polygon empty.
	void Init(int p_num_points);
	void Triangle(const Vector2 &p1, const Vector2 &p2, const Vector2 &p3);

	// Reverses the point order.
	void Invert();
	// 1 counter-clockwise, -1 clockwise, 0 for zero area or no points.
	int GetOrientation() const;
	// Inverts when the orientation is non-zero and differs from p_orientation.
	void SetOrientation(int p_orientation);
};

class TriangulatorPartition {
public:
	// Working vertex of the ear-based algorithms. One array per polygon; the
	// previous and next pointers form a ring inside that array.
	struct PartitionVertex {
		bool active;
		bool convex;
		bool ear;
		Vector2 p;
		real_t angle; // Cosine of the corner angle: larger is sharper.
		PartitionVertex *previous;
		PartitionVertex *next;

		PartitionVertex();
	};

	// Vertex of the sweep; links are indices into one array per call.
	struct MonotoneVertex {
		Vector2 p;
		int previous;
		int next;
	};

	// Orders vertex indices for the sweep: larger y first, then larger x.
	class VertexSorter {
		const MonotoneVertex *vertices;

	public:
		explicit VertexSorter(const MonotoneVertex *p_vertices = nullptr) :
				vertices(p_vertices) {}
		bool operator()(int p_index1, int p_index2) const;
	};

	// A pair of point indices.
	struct Diagonal {
		int index1;
		int index2;
	};

	// Chord state of the optimal triangulation.
	struct DPTriangleState {
		bool visible;
		real_t weight; // Least total diagonal length inside the chord.
		int bestvertex; // Apex on the chord in the best solution; -1 none.
	};

	// Chord state of the optimal convex partition.
	struct DPState2 {
		bool visible;
		int weight; // Least number of diagonals inside the chord.
		List<Diagonal> pairs;
	};

	// Edge crossing the sweep line. The ordering says which edge lies left of
	// the other on the current sweep line; a point is looked up as (p, p).
	struct ScanLineEdge {
		mutable int index; // Vertex the edge starts at; follows the ring copies.
		Vector2 p1;
		Vector2 p2;

		static bool IsConvex(const Vector2 &p1, const Vector2 &p2, const Vector2 &p3);
		bool operator<(const ScanLineEdge &p_other) const;
	};

	enum VertexType {
		VERTEX_REGULAR = 0,
		VERTEX_START = 1,
		VERTEX_END = 2,
		VERTEX_SPLIT = 3,
		VERTEX_MERGE = 4,
	};

	typedef Set<ScanLineEdge>::Element *EdgeHandle;

	// Predicates. IsConvex: p1 -> p2 -> p3 turns counter-clockwise (strictly).
	bool IsConvex(const Vector2 &p1, const Vector2 &p2, const Vector2 &p3) const;
	bool IsReflex(const Vector2 &p1, const Vector2 &p2, const Vector2 &p3) const;
	// p inside or on the border of the counter-clockwise triangle p1 p2 p3.
	bool IsInside(const Vector2 &p1, const Vector2 &p2, const Vector2 &p3, const Vector2 &p) const;
	// p strictly inside the interior angle at p2 of a counter-clockwise ring.
	bool InCone(const Vector2 &p1, const Vector2 &p2, const Vector2 &p3, const Vector2 &p) const;
	bool InCone(const PartitionVertex *v, const Vector2 &p) const;
	// 1 when the segments meet; segments sharing an end point never do.
	int Intersects(const Vector2 &p11, const Vector2 &p12, const Vector2 &p21, const Vector2 &p22) const;
	Vector2 Normalize(const Vector2 &p) const;
	real_t Distance(const Vector2 &p1, const Vector2 &p2) const;

	// Straight corners count as convex here.
	void UpdateVertexReflexity(PartitionVertex *v);
	// Convex flag (straight corners are not convex), angle and ear flag.
	void UpdateVertex(PartitionVertex *v, PartitionVertex *vertices, int numvertices);

	// Optimal convex partition steps; i < j < k index the polygon's points.
	void UpdateState(int a, int b, int64_t w, int i, int j, DPState2 **dpstates);
	void TypeA(int i, int j, int k, PartitionVertex *vertices, DPState2 **dpstates);
	void TypeB(int i, int j, int k, PartitionVertex *vertices, DPState2 **dpstates);

	// Splits the vertex ring along index1-index2 with two new vertices at
	// *numvertices and *numvertices + 1. The caller guarantees room for them.
	void AddDiagonal(MonotoneVertex *vertices, int *numvertices, int index1, int index2,
			char *vertextypes, EdgeHandle *edgeTreeIterators, Set<ScanLineEdge> *edgeTree,
			int *helpers);

	bool Below(const Vector2 &p1, const Vector2 &p2) const;

	// Joins every hole to a polygon that encloses it. 0 when a hole sees no
	// bridge point (or has no points); nothing is appended then.
	int RemoveHoles(const List<TriangulatorPoly> *inpolys, List<TriangulatorPoly> *outpolys);

	int Triangulate_EC(const TriangulatorPoly *poly, List<TriangulatorPoly> *triangles);
	int Triangulate_EC(const List<TriangulatorPoly> *inpolys, List<TriangulatorPoly> *triangles);

	int ConvexPartition_HM(const TriangulatorPoly *poly, List<TriangulatorPoly> *parts);
	int ConvexPartition_HM(const List<TriangulatorPoly> *inpolys, List<TriangulatorPoly> *parts);

	int Triangulate_OPT(const TriangulatorPoly *poly, List<TriangulatorPoly> *triangles);
	int ConvexPartition_OPT(const TriangulatorPoly *poly, List<TriangulatorPoly> *parts);

	int MonotonePartition(const List<TriangulatorPoly> *inpolys, List<TriangulatorPoly> *monotonePolys);
	int TriangulateMonotone(const TriangulatorPoly *inPoly, List<TriangulatorPoly> *triangles);
	int Triangulate_MONO(const List<TriangulatorPoly> *inpolys, List<TriangulatorPoly> *triangles);
	int Triangulate_MONO(const TriangulatorPoly *poly, List<TriangulatorPoly> *triangles);
};

#endif // ORVANE_CORE_MATH_TRIANGULATOR_H
