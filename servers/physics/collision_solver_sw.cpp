#include "servers/physics/collision_solver_sw.h"

#include "servers/physics/collision_solver_sat.h"
#include "servers/physics/gjk_epa.h"
#include "servers/physics/shape_sw.h"

static constexpr int SOLVER_MAX_SUPPORTS = 16;

// The box around the convex shape (placed by p_transform_a), in the frame of
// a concave shape placed by p_transform_b, grown by p_margin on each side.
// One axis at a time: the shape's projection on the unit column, scaled
// back by the column's length. False when a column has no usable length: a
// concave shape scaled to nothing along an axis touches nothing.
static bool _concave_local_box(const ShapeSW *p_shape_a, const Transform &p_transform_a, const Transform &p_transform_b, const AABB *p_hint, real_t p_margin, AABB &r_box) {
	Transform rel = p_transform_a;
	rel.origin -= p_transform_b.origin;
	Vector3 hint_half, hint_centre;
	if (p_hint) {
		hint_half = p_hint->size * 0.5f;
		hint_centre = p_hint->pos - p_transform_b.origin + hint_half;
	}
	for (int i = 0; i < 3; i++) {
		Vector3 axis = p_transform_b.basis.get_axis(i);
		real_t axis_scale = 1.0f / axis.length();
		if (!std::isfinite(axis_scale)) {
			return false;
		}
		axis *= axis_scale;

		real_t smin, smax;
		if (p_hint) {
			real_t d = axis.dot(hint_centre);
			real_t r = std::fabs(axis.x) * hint_half.x + std::fabs(axis.y) * hint_half.y + std::fabs(axis.z) * hint_half.z;
			smin = d - r;
			smax = d + r;
		} else {
			p_shape_a->project_range(axis, rel, smin, smax);
		}
		smin = (smin - p_margin) * axis_scale;
		smax = (smax + p_margin) * axis_scale;
		r_box.pos[i] = smin;
		r_box.size[i] = smax - smin;
	}
	return true;
}

bool CollisionSolverSW::solve_static_plane(const ShapeSW *p_shape_A, const Transform &p_transform_A, const ShapeSW *p_shape_B, const Transform &p_transform_B, ContactPairCallback p_result_callback, void *p_userdata, bool p_swap_result) {
	const PlaneShapeSW *plane = static_cast<const PlaneShapeSW *>(p_shape_A);
	if (p_shape_B->get_type() == PhysicsServer::SHAPE_PLANE) {
		return false;
	}
	Plane p = p_transform_A.xform(plane->get_plane());

	Vector3 supports[SOLVER_MAX_SUPPORTS];
	int support_count = 0;
	p_shape_B->get_supports(_sw3d_normalized(p_transform_B.basis.xform_inv(-p.normal)), SOLVER_MAX_SUPPORTS, supports, support_count);
	if (support_count < 1) {
		return false;
	}

	// Each support point below the plane is one contact.
	bool found = false;
	for (int i = 0; i < support_count; i++) {
		Vector3 support = p_transform_B.xform(supports[i]);
		real_t d = p.distance_to(support);
		if (d >= 0) {
			continue;
		}
		found = true;
		if (p_result_callback) {
			Vector3 on_plane = support - p.normal * d;
			if (p_swap_result) {
				p_result_callback(support, on_plane, p_userdata);
			} else {
				p_result_callback(on_plane, support, p_userdata);
			}
		}
	}
	return found;
}

bool CollisionSolverSW::solve_ray(const ShapeSW *p_shape_A, const Transform &p_transform_A, const ShapeSW *p_shape_B, const Transform &p_transform_B, ContactPairCallback p_result_callback, void *p_userdata, bool p_swap_result) {
	const RayShapeSW *ray = static_cast<const RayShapeSW *>(p_shape_A);

	// The contact on the ray is its tip: the depth is the stretch of the ray
	// beyond the first surface it meets.
	Vector3 from = p_transform_A.origin;
	Vector3 to = from + p_transform_A.basis.get_axis(2) * ray->get_length();
	Vector3 support_A = to;

	Transform ai = p_transform_B.affine_inverse();
	from = ai.xform(from);
	to = ai.xform(to);

	Vector3 p, n;
	if (!p_shape_B->intersect_segment(from, to, p, n)) {
		return false;
	}
	Vector3 support_B = p_transform_B.xform(p);
	if (!_sw3d_finite(support_B)) {
		// A placement whose basis is (nearly) singular has no usable
		// inverse: nothing to report.
		return false;
	}
	if (p_result_callback) {
		if (p_swap_result) {
			p_result_callback(support_B, support_A, p_userdata);
		} else {
			p_result_callback(support_A, support_B, p_userdata);
		}
	}
	return true;
}

void CollisionSolverSW::concave_callback(void *p_userdata, ShapeSW *p_convex) {
	ConcaveCullState &cinfo = *static_cast<ConcaveCullState *>(p_userdata);
	// Every face in the box is tested and reports its own contacts.
	if (sat_calculate_penetration(cinfo.shape_a, *cinfo.transform_a, p_convex, *cinfo.transform_b, cinfo.callback, cinfo.userdata, cinfo.swap, nullptr, cinfo.margin_a, cinfo.margin_b)) {
		cinfo.hit = true;
	}
}

bool CollisionSolverSW::solve_concave(const ShapeSW *p_shape_A, const Transform &p_transform_A, const ShapeSW *p_shape_B, const Transform &p_transform_B, ContactPairCallback p_result_callback, void *p_userdata, bool p_swap_result, float p_margin_A, float p_margin_B) {
	const ConcaveShapeSW *concave_B = static_cast<const ConcaveShapeSW *>(p_shape_B);

	ConcaveCullState cinfo;
	cinfo.transform_a = &p_transform_A;
	cinfo.shape_a = p_shape_A;
	cinfo.transform_b = &p_transform_B;
	cinfo.callback = p_result_callback;
	cinfo.userdata = p_userdata;
	cinfo.swap = p_swap_result;
	cinfo.margin_a = p_margin_A;
	cinfo.margin_b = p_margin_B;

	// The first margin widens the convex shape (and the box), the second the
	// faces.
	AABB local_aabb;
	if (!_concave_local_box(p_shape_A, p_transform_A, p_transform_B, nullptr, p_margin_A, local_aabb)) {
		return false;
	}
	concave_B->cull(local_aabb, concave_callback, &cinfo);
	return cinfo.hit;
}

bool CollisionSolverSW::solve_static(const ShapeSW *p_shape_A, const Transform &p_transform_A, const ShapeSW *p_shape_B, const Transform &p_transform_B, ContactPairCallback p_result_callback, void *p_userdata, Vector3 *p_sep_axis, float p_margin_A, float p_margin_B, int *p_reference_face, int *p_walk_starts) {
	PhysicsServer::ShapeType type_A = p_shape_A->get_type();
	PhysicsServer::ShapeType type_B = p_shape_B->get_type();
	// The commonest pairs of a pile (boxes on boxes, balls on balls and on
	// boxes) without margins go straight to their tests.
	if (p_margin_A == 0 && p_margin_B == 0) {
		if (const SatPairTest test = sat_pile_pair_test(type_A, type_B))
			return test(p_shape_A, p_transform_A, p_shape_B, p_transform_B, p_result_callback, p_userdata, p_sep_axis, p_reference_face);
	}
	// Planes, rays, spheres, boxes and capsules are never concave: only
	// the kinds from the convex polygon on are asked.
	bool concave_A = type_A >= PhysicsServer::SHAPE_CONVEX_POLYGON && p_shape_A->is_concave();
	bool concave_B = type_B >= PhysicsServer::SHAPE_CONVEX_POLYGON && p_shape_B->is_concave();

	// The shape of the lower type goes first; equal types keep their order.
	bool swap = false;
	if (type_A > type_B) {
		PhysicsServer::ShapeType t = type_A;
		type_A = type_B;
		type_B = t;
		bool c = concave_A;
		concave_A = concave_B;
		concave_B = c;
		swap = true;
	}
	const ShapeSW *first = swap ? p_shape_B : p_shape_A;
	const Transform &first_xform = swap ? p_transform_B : p_transform_A;
	const ShapeSW *second = swap ? p_shape_A : p_shape_B;
	const Transform &second_xform = swap ? p_transform_A : p_transform_B;

	if (type_A == PhysicsServer::SHAPE_PLANE) {
		if (type_B == PhysicsServer::SHAPE_PLANE) {
			return false;
		}
		if (type_B == PhysicsServer::SHAPE_RAY) {
			// The ray cast against the plane's segment test, as against any
			// other shape, so a body standing on a ray meets a plane floor.
			return solve_ray(second, second_xform, first, first_xform, p_result_callback, p_userdata, !swap);
		}
		return solve_static_plane(first, first_xform, second, second_xform, p_result_callback, p_userdata, swap);
	}
	if (type_A == PhysicsServer::SHAPE_RAY) {
		if (type_B == PhysicsServer::SHAPE_RAY) {
			return false;
		}
		return solve_ray(first, first_xform, second, second_xform, p_result_callback, p_userdata, swap);
	}
	if (!concave_B) {
		// The separating-axis test orders the pair itself. A concave shape
		// first is refused there, with its message.
		if (concave_A) {
			return sat_calculate_penetration(p_shape_A, p_transform_A, p_shape_B, p_transform_B, p_result_callback, p_userdata, false, p_sep_axis, p_margin_A, p_margin_B, p_reference_face, p_walk_starts);
		}
		return sat_solve_convex_pair(p_shape_A, swap ? type_B : type_A, p_transform_A, p_shape_B, swap ? type_A : type_B, p_transform_B, p_result_callback, p_userdata, false, p_sep_axis, p_margin_A, p_margin_B, p_reference_face, p_walk_starts);
	}
	if (concave_A) {
		return false;
	}
	// The margins stay in the caller's order.
	return solve_concave(first, first_xform, second, second_xform, p_result_callback, p_userdata, swap, p_margin_A, p_margin_B);
}

void CollisionSolverSW::concave_distance_callback(void *p_userdata, ShapeSW *p_convex) {
	ConcaveCullState &cinfo = *static_cast<ConcaveCullState *>(p_userdata);
	if (cinfo.hit) {
		return; // an earlier face overlapped
	}
	Vector3 close_A, close_B;
	if (!gjk_epa_calculate_distance(cinfo.shape_a, *cinfo.transform_a, p_convex, *cinfo.transform_b, close_A, close_B)) {
		cinfo.hit = true;
		return;
	}
	// The first of equally near faces stays.
	if (!cinfo.has_closest || cinfo.closest_a.distance_squared_to(cinfo.closest_b) > close_A.distance_squared_to(close_B)) {
		cinfo.closest_a = close_A;
		cinfo.closest_b = close_B;
		cinfo.has_closest = true;
	}
}

bool CollisionSolverSW::solve_distance_plane(const ShapeSW *p_shape_A, const Transform &p_transform_A, const ShapeSW *p_shape_B, const Transform &p_transform_B, Vector3 &r_point_A, Vector3 &r_point_B) {
	const PlaneShapeSW *plane = static_cast<const PlaneShapeSW *>(p_shape_A);
	if (p_shape_B->get_type() == PhysicsServer::SHAPE_PLANE) {
		return false;
	}
	Plane p = p_transform_A.xform(plane->get_plane());

	Vector3 dir = _sw3d_normalized(p_transform_B.basis.xform_inv(-p.normal));
	Vector3 supports[SOLVER_MAX_SUPPORTS];
	int support_count = 0;
	p_shape_B->get_supports(dir, SOLVER_MAX_SUPPORTS, supports, support_count);
	if (support_count < 1 && !p_shape_B->is_concave()) {
		// A convex shape without support features (a swept query shape)
		// still has a support point.
		supports[0] = p_shape_B->get_support(dir);
		support_count = 1;
	}

	bool collided = false;
	Vector3 closest;
	real_t closest_d = 0;
	for (int i = 0; i < support_count; i++) {
		Vector3 support = p_transform_B.xform(supports[i]);
		real_t d = p.distance_to(support);
		if (i == 0 || d < closest_d) {
			closest = support;
			closest_d = d;
			if (d <= 0) {
				collided = true;
			}
		}
	}
	r_point_A = closest - p.normal * p.distance_to(closest);
	r_point_B = closest;
	return collided;
}

bool CollisionSolverSW::solve_distance(const ShapeSW *p_shape_A, const Transform &p_transform_A, const ShapeSW *p_shape_B, const Transform &p_transform_B, Vector3 &r_point_A, Vector3 &r_point_B, const AABB &p_concave_hint, Vector3 *p_sep_axis) {
	if (p_shape_A->is_concave()) {
		return false;
	}

	if (p_shape_B->get_type() == PhysicsServer::SHAPE_PLANE) {
		Vector3 a, b;
		bool col = solve_distance_plane(p_shape_B, p_transform_B, p_shape_A, p_transform_A, a, b);
		r_point_A = b;
		r_point_B = a;
		return !col;
	}
	if (p_shape_A->get_type() == PhysicsServer::SHAPE_PLANE) {
		// GJK would meet the plane's support points at 1e15, whose sums
		// overflow: the plane routine answers instead.
		if (p_shape_B->is_concave()) {
			return false;
		}
		Vector3 a, b;
		bool col = solve_distance_plane(p_shape_A, p_transform_A, p_shape_B, p_transform_B, a, b);
		r_point_A = a;
		r_point_B = b;
		return !col;
	}

	if (p_shape_B->is_concave()) {
		const ConcaveShapeSW *concave_B = static_cast<const ConcaveShapeSW *>(p_shape_B);
		ConcaveCullState cinfo;
		cinfo.transform_a = &p_transform_A;
		cinfo.shape_a = p_shape_A;
		cinfo.transform_b = &p_transform_B;

		AABB local_aabb;
		bool use_hint = p_concave_hint != AABB();
		if (_concave_local_box(p_shape_A, p_transform_A, p_transform_B, use_hint ? &p_concave_hint : nullptr, 0, local_aabb)) {
			concave_B->cull(local_aabb, concave_distance_callback, &cinfo);
		}
		if (!cinfo.hit) {
			r_point_A = cinfo.closest_a;
			r_point_B = cinfo.closest_b;
		}
		return !cinfo.hit;
	}

	return gjk_epa_calculate_distance(p_shape_A, p_transform_A, p_shape_B, p_transform_B, r_point_A, r_point_B);
}
