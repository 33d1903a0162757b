#pragma once

// The narrow phase of the 3D physics engine: static functions without state
// that answer two questions about a pair of shapes placed by two world
// transforms.
//
// - solve_static: do they touch, and where? Every contact is reported as a
//   pair of world points through a ContactPairCallback.
// - solve_distance: where are the closest points of a convex shape and a
//   second shape that are apart?
//
// Planes, rays and concave shapes (triangle meshes, height maps) have
// routines of their own here; every pair of convex shapes goes on to the
// separating-axis test (collision_solver_sat) for contacts, or to GJK
// (gjk_epa) for distances. Nothing allocates: support points are gathered in
// fixed buffers on the stack, and concave shapes are visited face by face
// inside a box fitted to the convex shape.
//
// Contact pairs: (point on the caller's first shape, point on the caller's
// second shape). For a penetrating contact the vector from the second point
// to the first is the way the second shape must move to leave the first,
// and its length the depth. Routines that take the pair in the other order
// take a swap flag and exchange each pair back, so the callback always
// receives the caller's order.

#include "core/math/aabb.h"
#include "core/math/transform.h"

class ShapeSW;

// A contact: point on the first shape, point on the second, both in world
// space, valid only during the call. Null when only a yes/no answer is
// wanted.
typedef void (*ContactPairCallback)(const Vector3 &p_point_A, const Vector3 &p_point_B, void *p_userdata);

class CollisionSolverSW {
public:
	// The record solve_concave and solve_distance hand to a concave shape's
	// cull, on the caller's stack for one cull.
	struct ConcaveCullState {
		const Transform *transform_a = nullptr; // the convex shape's world transform
		const ShapeSW *shape_a = nullptr;
		const Transform *transform_b = nullptr; // the concave shape's: it places the faces
		ContactPairCallback callback = nullptr;
		void *userdata = nullptr;
		bool swap = false;
		// Contacts: a face overlapped. Distances: a face's query failed.
		bool hit = false;
		bool has_closest = false;
		real_t margin_a = 0;
		real_t margin_b = 0;
		Vector3 closest_a; // world; distance query only
		Vector3 closest_b;
	};

	// True when the shapes touch or overlap. p_sep_axis is the caller's
	// separating-axis cache (may be null), read and written only by the
	// separating-axis test. The margins widen shape A and shape B.
	// p_reference_face (may be null) is the pair's memory of which face
	// two faces were clipped against, p_walk_starts (may be null, else four
	// ints) its memory of where large hulls' climbs start (see both in
	// sat_calculate_penetration).
	static bool solve_static(const ShapeSW *p_shape_A, const Transform &p_transform_A, const ShapeSW *p_shape_B, const Transform &p_transform_B, ContactPairCallback p_result_callback, void *p_userdata, Vector3 *p_sep_axis = nullptr, float p_margin_A = 0, float p_margin_B = 0, int *p_reference_face = nullptr, int *p_walk_starts = nullptr);

	// True when the shapes are apart, with the closest points written to
	// r_point_A and r_point_B. p_concave_hint is a world box around where
	// the convex shape can be (all zero: no hint); p_sep_axis is not used.
	static bool solve_distance(const ShapeSW *p_shape_A, const Transform &p_transform_A, const ShapeSW *p_shape_B, const Transform &p_transform_B, Vector3 &r_point_A, Vector3 &r_point_B, const AABB &p_concave_hint = AABB(), Vector3 *p_sep_axis = nullptr);

	// The routines solve_static and solve_distance dispatch to. The first
	// shape of each is the one named first (a plane, a ray, the convex shape
	// of a concave pair).
	static bool solve_static_plane(const ShapeSW *p_shape_A, const Transform &p_transform_A, const ShapeSW *p_shape_B, const Transform &p_transform_B, ContactPairCallback p_result_callback, void *p_userdata, bool p_swap_result);
	static bool solve_ray(const ShapeSW *p_shape_A, const Transform &p_transform_A, const ShapeSW *p_shape_B, const Transform &p_transform_B, ContactPairCallback p_result_callback, void *p_userdata, bool p_swap_result);
	static bool solve_concave(const ShapeSW *p_shape_A, const Transform &p_transform_A, const ShapeSW *p_shape_B, const Transform &p_transform_B, ContactPairCallback p_result_callback, void *p_userdata, bool p_swap_result, float p_margin_A = 0, float p_margin_B = 0);
	// True when the other shape touches or crosses the plane; r_point_A on
	// the plane, r_point_B on the other shape.
	static bool solve_distance_plane(const ShapeSW *p_shape_A, const Transform &p_transform_A, const ShapeSW *p_shape_B, const Transform &p_transform_B, Vector3 &r_point_A, Vector3 &r_point_B);

	// The per-face functions handed to ConcaveShapeSW::cull; p_userdata is
	// the ConcaveCullState, p_convex a face in the concave shape's frame.
	static void concave_callback(void *p_userdata, ShapeSW *p_convex);
	static void concave_distance_callback(void *p_userdata, ShapeSW *p_convex);
};
