#pragma once

// The separating-axis solver for two convex shapes (sphere, box, capsule,
// convex polygon and the face of a concave shape). See
// collision_solver_sat.cpp.

#include "servers/physics/collision_solver_sw.h"
#include "servers/physics_server.h"

// True when the shapes overlap. Planes, rays and concave shapes are refused
// with a message. With a callback every contact has been reported when it
// returns: (point on shape A, point on shape B), or the reverse when p_swap
// is set. p_cached_axis (may be null) is tested first by the pairs without
// a face and receives the axis of least overlap. p_reference_face (may be
// null) holds, from one query of the same pair to the next, which shape's
// face the other's was clipped against when two faces met (1 the first
// shape, as the caller orders them, 2 the second, 0 none yet).
// p_walk_starts (may be null) holds, from one query of the same pair to the
// next, four hull points where the climbs of large hulls start (the lowest
// and the highest point the first shape's last axis found, then the
// second's, as the pair test orders the shapes; -1 none): only where the
// climbs start, never what they find.
bool sat_calculate_penetration(const ShapeSW *p_shape_A, const Transform &p_transform_A, const ShapeSW *p_shape_B, const Transform &p_transform_B, ContactPairCallback p_result_callback, void *p_userdata, bool p_swap, Vector3 *p_cached_axis, float p_margin_A, float p_margin_B, int *p_reference_face = nullptr, int *p_walk_starts = nullptr);

// The same without the checks, for a caller that already knows both types
// and that neither shape is a plane, a ray or concave.
bool sat_solve_convex_pair(const ShapeSW *p_shape_A, PhysicsServer::ShapeType p_type_A, const Transform &p_transform_A, const ShapeSW *p_shape_B, PhysicsServer::ShapeType p_type_B, const Transform &p_transform_B, ContactPairCallback p_result_callback, void *p_userdata, bool p_swap, Vector3 *p_cached_axis, float p_margin_A, float p_margin_B, int *p_reference_face = nullptr, int *p_walk_starts = nullptr);

// Two boxes without margins, in the caller's order, unswapped: what
// sat_solve_convex_pair answers for them, without its dispatch.
bool sat_solve_box_pair(const ShapeSW *p_box_A, const Transform &p_transform_A, const ShapeSW *p_box_B, const Transform &p_transform_B, ContactPairCallback p_result_callback, void *p_userdata, Vector3 *p_cached_axis, int *p_reference_face);

// Two spheres, a sphere and a box, and a box and a sphere, without margins,
// in the caller's order, unswapped: what sat_solve_convex_pair answers for
// them, without its dispatch.
bool sat_solve_sphere_sphere(const ShapeSW *p_sphere_A, const Transform &p_transform_A, const ShapeSW *p_sphere_B, const Transform &p_transform_B, ContactPairCallback p_result_callback, void *p_userdata, Vector3 *p_cached_axis, int *p_reference_face);
bool sat_solve_sphere_box(const ShapeSW *p_sphere_A, const Transform &p_transform_A, const ShapeSW *p_box_B, const Transform &p_transform_B, ContactPairCallback p_result_callback, void *p_userdata, Vector3 *p_cached_axis, int *p_reference_face);
bool sat_solve_box_sphere(const ShapeSW *p_box_A, const Transform &p_transform_A, const ShapeSW *p_sphere_B, const Transform &p_transform_B, ContactPairCallback p_result_callback, void *p_userdata, Vector3 *p_cached_axis, int *p_reference_face);

// The test above of a pair of those kinds (boxes on boxes, balls on balls
// and on boxes, the commonest of a pile), or null for any other pair.
// solve_static begins with it when neither shape has a margin; the set-up
// of a pair of bodies, which has none, calls it without solve_static.
typedef bool (*SatPairTest)(const ShapeSW *p_shape_A, const Transform &p_transform_A, const ShapeSW *p_shape_B, const Transform &p_transform_B, ContactPairCallback p_result_callback, void *p_userdata, Vector3 *p_cached_axis, int *p_reference_face);
inline SatPairTest sat_pile_pair_test(PhysicsServer::ShapeType p_type_A, PhysicsServer::ShapeType p_type_B) {
	if (p_type_A == PhysicsServer::SHAPE_BOX) {
		if (p_type_B == PhysicsServer::SHAPE_BOX)
			return sat_solve_box_pair;
		if (p_type_B == PhysicsServer::SHAPE_SPHERE)
			return sat_solve_box_sphere;
	} else if (p_type_A == PhysicsServer::SHAPE_SPHERE) {
		if (p_type_B == PhysicsServer::SHAPE_SPHERE)
			return sat_solve_sphere_sphere;
		if (p_type_B == PhysicsServer::SHAPE_BOX)
			return sat_solve_sphere_box;
	}
	return nullptr;
}

// Two boxes without margins as sat_calculate_penetration answers them, but
// with all fifteen axes worked out exactly instead of only those the cheap
// pass leaves in doubt: the reference the cheap pass is checked against.
bool sat_box_box_every_axis(const ShapeSW *p_box_A, const Transform &p_transform_A, const ShapeSW *p_box_B, const Transform &p_transform_B, ContactPairCallback p_result_callback, void *p_userdata, Vector3 *p_cached_axis = nullptr, int *p_reference_face = nullptr);

// When set, the pair tests of walkable hulls take every run of a hull's
// faces and arcs one axis at a time instead of passing over a run whose
// bound shows none of them can matter, a box's edges and a hull's meet
// every arc of a hull's instead of those its grid of arcs files near them,
// and climbs go on from the last answers alone, not from a corner of the
// axis's face or edge, and start from the first hull point, not where the
// pair's last query left them: the reference those shortcuts are checked
// against.
// For tests; read on every pair test.
extern bool sat_debug_every_run;

class BoxShapeSW;

// A box's support points along the world direction p_dir, in the world, as
// the pair tests make them: the points of BoxShapeSW::get_supports along
// the direction brought into the box's frame and normalised, each carried
// out by p_transform. r_supports holds at least four points. Exposed for
// tests.
void sat_box_world_supports(const BoxShapeSW *p_box, const Transform &p_transform, const Vector3 &p_dir, Vector3 *r_supports, int &r_amount);

// The record of one query, handed through the pair test to contact
// generation. Exposed for tests of the generators.
struct _CollectorCallback {
	ContactPairCallback contact_callback = nullptr; // null: only the verdict is wanted
	void *user_data = nullptr;
	// Every pair goes out reversed: the first point set here is the caller's
	// second shape. Inverted by each level that exchanges the shapes.
	bool swapped = false;
	bool has_collision = false;
	// The axis of least overlap, from the second point set's shape towards
	// the first's; negated with every exchange of the sets.
	Vector3 contact_normal;
	Vector3 *cached_axis = nullptr; // the caller's, may be null
	int *reference_face = nullptr;  // the caller's, may be null
	int *walk_starts = nullptr;     // the caller's four, may be null

	_FORCE_INLINE_ void call(const Vector3 &p_point_A, const Vector3 &p_point_B) {
		if (swapped) {
			contact_callback(p_point_B, p_point_A, user_data);
		} else {
			contact_callback(p_point_A, p_point_B, user_data);
		}
	}
};

// Turns the world-space support points of both shapes along the axis of
// least overlap into contact pairs: point-point, point-edge, point-face,
// edge-edge, and face-face with polygon clipping. Each set holds at most 16
// points; the collector must have a callback.
void _generate_contacts_from_supports(const Vector3 *p_points_A, int p_point_count_A, const Vector3 *p_points_B, int p_point_count_B, _CollectorCallback *p_collector);
