#pragma once

// GJK distance and EPA penetration between two convex shapes placed by world
// transforms, through nothing but the shapes' support points (no margins).
//
// GJK walks a simplex of at most four support points of the Minkowski
// difference A - B towards the origin: when it ends with the origin outside
// (GJK_VALID) the weights of its last simplex give the closest points of the
// shapes; when the origin is inside (GJK_INSIDE, which includes touching)
// EPA grows that simplex into a hull around the origin, face by face towards
// the nearest face of the difference, whose normal and offset are the
// penetration normal and depth.
//
// All storage is fixed: the 4 GJK vertex slots, and the 64 vertex and 128
// face slots of EPA, live in the solver objects on the caller's stack;
// discarded EPA faces go back to a spare list. GJK stops after 128
// reductions, EPA after 255 expansions, so both always end.

#include "servers/physics/collision_solver_sw.h"

// Closest points of two convex shapes that are apart: true with the points
// written; false (points untouched) when they touch, overlap, or GJK gave
// up.
bool gjk_epa_calculate_distance(const ShapeSW *p_shape_A, const Transform &p_transform_A, const ShapeSW *p_shape_B, const Transform &p_transform_B, Vector3 &r_result_A, Vector3 &r_result_B);

// The penetration of two overlapping convex shapes as one contact pair,
// (witness on A, witness on B), reversed when p_swap is set; true when they
// overlap, also without a callback.
bool gjk_epa_calculate_penetration(const ShapeSW *p_shape_A, const Transform &p_transform_A, const ShapeSW *p_shape_B, const Transform &p_transform_B, ContactPairCallback p_result_callback, void *p_userdata, bool p_swap);

namespace GjkEpa2 {

// The pair under test. The support of a shape along v: v taken into the
// shape's frame with the transposed basis and normalised, the shape's support
// point, carried back into the world.
struct MinkowskiDiff {
	const ShapeSW *shapes[2] = { nullptr, nullptr };
	Transform transform_A;
	Transform transform_B;

	Vector3 support_A(const Vector3 &p_dir) const;
	Vector3 support_B(const Vector3 &p_dir) const;
	// The support point of A - B along p_dir.
	Vector3 support(const Vector3 &p_dir) const { return support_A(p_dir) - support_B(-p_dir); }
};

struct sResults {
	enum eStatus {
		RESULT_SEPARATED,
		RESULT_PENETRATING,
		RESULT_GJK_FAILED,
	};
	eStatus status = RESULT_SEPARATED;
	Vector3 witnesses[2]; // on A, on B; world
	Vector3 normal;
	real_t distance = 0;
};

struct GJK {
	struct sSV {
		Vector3 dir;   // unit search direction
		Vector3 point; // support of the difference along dir
	};
	struct sSimplexRec {
		sSV *verts[4];
		real_t weights[4];
		unsigned rank;
	};
	enum eStatus {
		GJK_VALID,
		GJK_INSIDE,
		GJK_FAILED,
	};

	MinkowskiDiff difference;
	Vector3 closest; // the simplex's point nearest the origin
	real_t distance = 0;
	sSimplexRec simplex_pair[2];
	sSV vertex_slots[4];
	sSV *free_slots[4];
	unsigned free_count = 0;
	unsigned current_index = 0;
	sSimplexRec *result_simplex = nullptr;
	eStatus status = GJK_FAILED;
	// Reductions made by the last Evaluate (at most 128).
	unsigned iterations = 0;

	GJK();
	eStatus Evaluate(const MinkowskiDiff &p_difference, const Vector3 &p_guess);
	// Grows the final simplex into a tetrahedron around the origin.
	bool EncloseOrigin();

	void supportvertex(const Vector3 &p_dir, sSV &r_vertex) const;
	void pushvertex(sSimplexRec &r_simplex, const Vector3 &p_dir);
	void popvertex(sSimplexRec &r_simplex);
};

struct EPA {
	typedef GJK::sSV sSV;

	struct sFace {
		Vector3 normal; // unit, outward
		real_t offset;  // distance of the plane from the origin along normal
		real_t measure;
		sSV *verts[3];      // edge j runs from vertex j to vertex (j + 1) mod 3
		sFace *adjacent[3]; // neighbour j shares edge j
		sFace *links[2];    // previous, next in its list
		uint8_t adjacent_edge[3];
		uint8_t mark;
	};
	struct sFaceList {
		sFace *first = nullptr;
		unsigned count = 0;
	};
	struct sHorizon {
		sFace *newest = nullptr;
		sFace *first = nullptr;
		unsigned count = 0;
	};
	enum eStatus {
		EPA_VALID,
		EPA_DEGENERATED,
		EPA_NON_CONVEX,
		EPA_INVALID_HULL,
		EPA_OUT_OF_FACES,
		EPA_OUT_OF_VERTICES,
		EPA_ACCURACY_REACHED,
		EPA_FALLBACK,
		EPA_FAILED,
	};

	static constexpr int MAX_VERTICES = 64;
	static constexpr int MAX_FACES = 128;

	eStatus status = EPA_FAILED;
	GJK::sSimplexRec answer;
	Vector3 normal;
	real_t depth = 0;
	sSV vertex_slots[MAX_VERTICES];
	sFace face_slots[MAX_FACES];
	unsigned next_vertex = 0;
	sFaceList hull_faces;
	sFaceList spare_faces;
	// Expansion steps of the last Evaluate (at most 255).
	unsigned iterations = 0;

	EPA();
	eStatus Evaluate(GJK &r_gjk, const Vector3 &p_guess);
	bool expand(unsigned p_pass, sSV *p_w, sFace *p_face, unsigned p_edge, sHorizon &r_horizon);

private:
	sFace *makeface(sSV *p_a, sSV *p_b, sSV *p_c, bool p_forced);
	sFace *bestface();
};

bool Distance(const ShapeSW *p_shape_A, const Transform &p_transform_A, const ShapeSW *p_shape_B, const Transform &p_transform_B, const Vector3 &p_guess, sResults &r_results);
bool Penetration(const ShapeSW *p_shape_A, const Transform &p_transform_A, const ShapeSW *p_shape_B, const Transform &p_transform_B, const Vector3 &p_guess, sResults &r_results);

} // namespace GjkEpa2
