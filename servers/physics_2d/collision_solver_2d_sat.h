#pragma once

// The separating-axis solver for two convex shapes (segment, circle,
// rectangle, capsule, convex polygon). See collision_solver_2d_sat.cpp.

#include "servers/physics_2d/collision_solver_2d_sw.h"
#include "servers/physics_2d_server.h"

// p_swap_results: the caller already exchanged its two shapes, so reports are
// exchanged back. Lines and concave shapes are refused with a message.
bool sat_2d_calculate_penetration(const Shape2DSW *p_shape_A, const Matrix32 &p_transform_A, const Vector2 &p_motion_A, const Shape2DSW *p_shape_B, const Matrix32 &p_transform_B, const Vector2 &p_motion_B, CollisionSolver2DSW::ContactCallback p_result_callback, void *p_userdata, bool p_swap_results, Vector2 *sep_axis, real_t p_margin_A, real_t p_margin_B);

// The same for two shapes the caller has already checked and ordered: both
// between segment and convex polygon, the first's type (p_type_A) not above
// the second's (p_type_B).
bool sat_2d_calculate_penetration_ordered(const Shape2DSW *p_shape_A, const Matrix32 &p_transform_A, const Vector2 &p_motion_A, const Shape2DSW *p_shape_B, const Matrix32 &p_transform_B, const Vector2 &p_motion_B, CollisionSolver2DSW::ContactCallback p_result_callback, void *p_userdata, bool p_swap_results, Vector2 *sep_axis, real_t p_margin_A, real_t p_margin_B, Physics2DServer::ShapeType p_type_A, Physics2DServer::ShapeType p_type_B);

// CollisionSolver2DSW::solve's road for two shapes both between segment and
// convex polygon, by [type A][type B] in the caller's order over all eight
// types; each takes solve's own arguments. Every pair with a line, a ray or
// a concave shape holds CollisionSolver2DSW::solve_routes.
typedef bool (*Sat2DSolveFunc)(const Shape2DSW *p_shape_A, const Matrix32 &p_transform_A, const Vector2 &p_motion_A, const Shape2DSW *p_shape_B, const Matrix32 &p_transform_B, const Vector2 &p_motion_B, CollisionSolver2DSW::ContactCallback p_result_callback, void *p_userdata, Vector2 *sep_axis, real_t p_margin_A, real_t p_margin_B);
extern const Sat2DSolveFunc sat_2d_solve_table[8][8];

// The per-query record of the solver, and the contact generators it feeds.
// Exposed for tests of the generators.
struct _CollectorCallback2D {
	CollisionSolver2DSW::ContactCallback contact_callback = nullptr; // null: only the verdict is wanted
	void *user_data = nullptr;
	bool swapped = false; // the first shape here is the caller's second
	bool has_collided = false;
	// The axis of least penetration, pointing from the second shape toward the
	// first; set just before contacts are generated.
	Vector2 collision_normal;
	Vector2 *cached_axis = nullptr; // the caller's, may be null

	_FORCE_INLINE_ bool wants_contacts() const { return contact_callback != nullptr; }
	_FORCE_INLINE_ void set_collision_normal(const Vector2 &p_normal) { collision_normal = p_normal; }

	_FORCE_INLINE_ void call(const Vector2 &p_point_A, const Vector2 &p_point_B) {
		if (swapped) {
			contact_callback(p_point_B, p_point_A, user_data);
		} else {
			contact_callback(p_point_A, p_point_B, user_data);
		}
	}
};

// One or two world-space support points per shape; reports through the
// collector, which must have a callback.
void _generate_contacts_from_supports(const Vector2 *p_points_A, int p_point_count_A, const Vector2 *p_points_B, int p_point_count_B, _CollectorCallback2D *p_collector);
