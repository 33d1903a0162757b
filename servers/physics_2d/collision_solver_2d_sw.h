#pragma once

// The narrow-phase entry of the 2D physics engine.
//
// solve() decides whether two shapes, each placed by a world transform, swept
// along a motion and grown by a margin, collide, and reports contact pairs
// through a callback while it runs. Routes by type number (line 0, ray 1,
// segment 2 ... convex polygon 6, concave polygon 7), after ordering the pair
// so the lower type comes first:
//
//   line    against anything but a line or ray  -> solve_static_line
//   ray     against anything but a ray          -> solve_raycast
//   convex  against concave                     -> solve_concave (part by part)
//   convex  against convex                      -> sat_2d_calculate_penetration
//   line/line, line/ray, ray/ray, concave/concave never collide.
//
// Contacts always arrive as (point on the caller's first shape, point on the
// caller's second shape), world space; no normal or depth. Nothing is
// allocated and nothing outlives a call except the caller's cached separating
// axis: the separating-axis path tests it first, overwrites it with the axis
// that separated the shapes and clears it to (0, 0) once contacts were
// reported to a callback; a ray that misses writes its direction into it; all
// parts of a concave shape share it.

#include "core/math/math_2d.h"
#include "core/typedefs.h"

class Shape2DSW;
class LineShape2DSW;
class RayShape2DSW;

class CollisionSolver2DSW {
public:
	// (point on the first shape, point on the second shape, user data).
	typedef void (*ContactCallback)(const Vector2 &p_point_A, const Vector2 &p_point_B, void *p_userdata);

private:
	static bool solve_static_line(const Shape2DSW *p_shape_A, const Matrix32 &p_transform_A, const Shape2DSW *p_shape_B, const Matrix32 &p_transform_B, ContactCallback p_result_callback, void *p_userdata, bool p_swap_result);
	static void concave_callback(void *p_userdata, Shape2DSW *p_convex);
	static bool solve_concave(const Shape2DSW *p_shape_A, const Matrix32 &p_transform_A, const Vector2 &p_motion_A, const Shape2DSW *p_shape_B, const Matrix32 &p_transform_B, const Vector2 &p_motion_B, ContactCallback p_result_callback, void *p_userdata, bool p_swap_result, Vector2 *sep_axis, real_t p_margin_A, real_t p_margin_B);
	static bool solve_raycast(const Shape2DSW *p_shape_A, const Matrix32 &p_transform_A, const Shape2DSW *p_shape_B, const Matrix32 &p_transform_B, ContactCallback p_result_callback, void *p_userdata, bool p_swap_result, Vector2 *sep_axis);

public:
	// True when the shapes collide. p_result_callback may be null (then no
	// contact is computed, and a concave shape stops at its first colliding
	// part); p_sep_axis may be null. Non-finite transforms, motions or
	// margins collide with nothing.
	static bool solve(const Shape2DSW *p_shape_A, const Matrix32 &p_transform_A, const Vector2 &p_motion_A, const Shape2DSW *p_shape_B, const Matrix32 &p_transform_B, const Vector2 &p_motion_B, ContactCallback p_result_callback, void *p_userdata, Vector2 *p_sep_axis = nullptr, real_t p_margin_A = 0, real_t p_margin_B = 0);
	// solve for every pair that is not two convex shapes (a line, a ray or
	// a concave shape in it): the entry of solve's table for those pairs.
	static __attribute__((noinline)) bool solve_routes(const Shape2DSW *p_shape_A, const Matrix32 &p_transform_A, const Vector2 &p_motion_A, const Shape2DSW *p_shape_B, const Matrix32 &p_transform_B, const Vector2 &p_motion_B, ContactCallback p_result_callback, void *p_userdata, Vector2 *p_sep_axis, real_t p_margin_A, real_t p_margin_B);
};
