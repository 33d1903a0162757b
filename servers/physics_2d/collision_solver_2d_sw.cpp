#include "servers/physics_2d/collision_solver_2d_sw.h"

#include "servers/physics_2d/collision_solver_2d_sat.h"
#include "servers/physics_2d/shape_2d_sw.h"

#include <cmath>

// A line is the half-plane normal . p < d of its own space. Its point on the
// line is normal * d / |normal|^2, whatever the normal's length, as in the
// shape's own point and segment queries; a zero normal bounds nothing.
bool CollisionSolver2DSW::solve_static_line(const Shape2DSW *p_shape_A, const Matrix32 &p_transform_A, const Shape2DSW *p_shape_B, const Matrix32 &p_transform_B, ContactCallback p_result_callback, void *p_userdata, bool p_swap_result) {
	const LineShape2DSW *line = static_cast<const LineShape2DSW *>(p_shape_A);
	if (p_shape_B->get_type() == Physics2DServer::SHAPE_LINE) {
		return false;
	}

	const Vector2 &lnormal = line->get_normal();
	real_t l2 = lnormal.length_squared();
	if (!(l2 > 0)) {
		return false;
	}
	Vector2 n = p_transform_A.basis_xform(lnormal).normalized();
	Vector2 p = p_transform_A.xform(lnormal * (line->get_d() / l2));
	real_t d = n.dot(p);

	// The direction into B's frame through the transposed basis: the
	// support that lies deepest along -n in world space, also under a
	// non-uniform scale.
	Vector2 supports[2];
	int support_count = 0;
	p_shape_B->get_supports(p_transform_B.basis_xform_inv(-n).normalized(), supports, support_count);

	bool found = false;
	for (int i = 0; i < support_count; i++) {
		Vector2 support = p_transform_B.xform(supports[i]);
		real_t pd = n.dot(support);
		if (pd >= d) {
			continue; // on the line or above it: no contact
		}
		found = true;
		if (p_result_callback) {
			Vector2 support_A = support - n * (pd - d);
			if (p_swap_result) {
				p_result_callback(support, support_A, p_userdata);
			} else {
				p_result_callback(support_A, support, p_userdata);
			}
		}
	}
	return found;
}

// The ray runs from its origin along its transform's y axis (not normalised:
// a scaled transform scales it) for its length. A hit reports (the ray's far
// end, the hit point).
bool CollisionSolver2DSW::solve_raycast(const Shape2DSW *p_shape_A, const Matrix32 &p_transform_A, const Shape2DSW *p_shape_B, const Matrix32 &p_transform_B, ContactCallback p_result_callback, void *p_userdata, bool p_swap_result, Vector2 *sep_axis) {
	const RayShape2DSW *ray = static_cast<const RayShape2DSW *>(p_shape_A);
	if (p_shape_B->get_type() == Physics2DServer::SHAPE_RAY) {
		return false;
	}

	Vector2 from = p_transform_A.cols[2];
	Vector2 to = from + p_transform_A.cols[1] * ray->get_length();
	Vector2 support_A = to;

	Matrix32 invb = p_transform_B.affine_inverse();
	from = invb.xform(from);
	to = invb.xform(to);

	Vector2 p, n;
	if (!p_shape_B->intersect_segment(from, to, p, n)) {
		if (sep_axis) {
			*sep_axis = p_transform_A.cols[1].normalized();
		}
		return false;
	}

	Vector2 support_B = p_transform_B.xform(p);
	if (p_result_callback) {
		if (p_swap_result) {
			p_result_callback(support_B, support_A, p_userdata);
		} else {
			p_result_callback(support_A, support_B, p_userdata);
		}
	}
	return true;
}

// What solve_concave hands each part through cull.
struct _ConcaveSolveState2D {
	const Matrix32 *transform_A;
	const Shape2DSW *shape_A;
	const Matrix32 *transform_B;
	Vector2 motion_A;
	Vector2 motion_B; // always zero: the concave shape's own motion is not used
	real_t margin_A;
	real_t margin_B;
	CollisionSolver2DSW::ContactCallback contact_callback;
	void *user_data;
	bool swapped; // the concave shape is the caller's first
	bool collided;
	Vector2 *cached_axis; // shared by all parts
};

void CollisionSolver2DSW::concave_callback(void *p_userdata, Shape2DSW *p_convex) {
	_ConcaveSolveState2D &cinfo = *(static_cast<_ConcaveSolveState2D *>(p_userdata));

	if (!cinfo.contact_callback && cinfo.collided) {
		return; // without contact reports one colliding part decides
	}
	if (sat_2d_calculate_penetration(cinfo.shape_A, *cinfo.transform_A, cinfo.motion_A, p_convex, *cinfo.transform_B, cinfo.motion_B, cinfo.contact_callback, cinfo.user_data, cinfo.swapped, cinfo.cached_axis, cinfo.margin_A, cinfo.margin_B)) {
		cinfo.collided = true;
	}
}

bool CollisionSolver2DSW::solve_concave(const Shape2DSW *p_shape_A, const Matrix32 &p_transform_A, const Vector2 &p_motion_A, const Shape2DSW *p_shape_B, const Matrix32 &p_transform_B, const Vector2 &, ContactCallback p_result_callback, void *p_userdata, bool p_swap_result, Vector2 *sep_axis, real_t p_margin_A, real_t p_margin_B) {
	const ConcaveShape2DSW *concave_B = static_cast<const ConcaveShape2DSW *>(p_shape_B);

	_ConcaveSolveState2D cinfo;
	cinfo.transform_A = &p_transform_A;
	cinfo.shape_A = p_shape_A;
	cinfo.transform_B = &p_transform_B;
	cinfo.motion_A = p_motion_A;
	cinfo.margin_A = p_margin_A;
	cinfo.margin_B = p_margin_B;
	cinfo.contact_callback = p_result_callback;
	cinfo.user_data = p_userdata;
	cinfo.swapped = p_swap_result;
	cinfo.collided = false;
	cinfo.cached_axis = sep_axis;

	// The cull box in the concave shape's local frame (exact for rotation and
	// uniform or axis-aligned scale): the convex shape's range along each
	// unit axis, swept along its motion and widened by both margins, so the
	// parts only the motion or the margins reach are tested too.
	Matrix32 rel_transform = p_transform_A;
	rel_transform.cols[2] -= p_transform_B.cols[2];
	real_t widen = p_margin_A + p_margin_B;

	Rect2 local_aabb;
	for (int i = 0; i < 2; i++) {
		Vector2 axis(p_transform_B.cols[i]);
		real_t len = axis.length();
		if (!(len > 0)) {
			return false; // a flattened concave shape has no local frame
		}
		real_t axis_scale = 1.0f / len;
		axis *= axis_scale;

		real_t smin, smax;
		p_shape_A->project_range_castv(p_motion_A, axis, rel_transform, smin, smax);
		smin = (smin - widen) * axis_scale;
		smax = (smax + widen) * axis_scale;

		local_aabb.pos[i] = smin;
		local_aabb.size[i] = smax - smin;
	}

	concave_B->cull(local_aabb, concave_callback, &cinfo);
	return cinfo.collided;
}

bool CollisionSolver2DSW::solve(const Shape2DSW *p_shape_A, const Matrix32 &p_transform_A, const Vector2 &p_motion_A, const Shape2DSW *p_shape_B, const Matrix32 &p_transform_B, const Vector2 &p_motion_B, ContactCallback p_result_callback, void *p_userdata, Vector2 *p_sep_axis, real_t p_margin_A, real_t p_margin_B) {
	// Non-finite placements, motions or margins turn every range into NaN,
	// where no verdict is meaningful: both roads below refuse them.
	// Two convex shapes of the separating-axis test: straight there, with
	// the arguments as they came; every other pair to solve_routes through
	// the same table, so that this is one jump with nothing to test. A
	// shape's type is one of the eight, fixed when it was made.
	return sat_2d_solve_table[p_shape_A->get_type() & 7][p_shape_B->get_type() & 7](p_shape_A, p_transform_A, p_motion_A, p_shape_B, p_transform_B, p_motion_B, p_result_callback, p_userdata, p_sep_axis, p_margin_A, p_margin_B);
}

// The line, ray and concave routes, and the pairs that never collide.
bool CollisionSolver2DSW::solve_routes(const Shape2DSW *p_shape_A, const Matrix32 &p_transform_A, const Vector2 &p_motion_A, const Shape2DSW *p_shape_B, const Matrix32 &p_transform_B, const Vector2 &p_motion_B, ContactCallback p_result_callback, void *p_userdata, Vector2 *p_sep_axis, real_t p_margin_A, real_t p_margin_B) {
	if (!_sw2d_finite(p_transform_A, p_transform_B) || !std::isfinite(p_motion_A.x + p_motion_A.y + p_motion_B.x + p_motion_B.y) || !std::isfinite(p_margin_A + p_margin_B)) {
		return false;
	}

	Physics2DServer::ShapeType type_A = p_shape_A->get_type();
	Physics2DServer::ShapeType type_B = p_shape_B->get_type();

	bool concave_A = p_shape_A->is_concave();
	bool concave_B = p_shape_B->is_concave();
	real_t margin_A = p_margin_A;
	real_t margin_B = p_margin_B;

	bool swap = false;
	if (type_A > type_B) {
		SWAP(type_A, type_B);
		SWAP(concave_A, concave_B);
		SWAP(margin_A, margin_B);
		swap = true;
	}
	const Shape2DSW *A = swap ? p_shape_B : p_shape_A;
	const Shape2DSW *B = swap ? p_shape_A : p_shape_B;
	const Matrix32 &transform_A = swap ? p_transform_B : p_transform_A;
	const Matrix32 &transform_B = swap ? p_transform_A : p_transform_B;
	const Vector2 &motion_A = swap ? p_motion_B : p_motion_A;
	const Vector2 &motion_B = swap ? p_motion_A : p_motion_B;

	if (type_A == Physics2DServer::SHAPE_LINE) {
		if (type_B == Physics2DServer::SHAPE_LINE || type_B == Physics2DServer::SHAPE_RAY) {
			return false;
		}
		return solve_static_line(A, transform_A, B, transform_B, p_result_callback, p_userdata, swap);
	}
	if (type_A == Physics2DServer::SHAPE_RAY) {
		if (type_B == Physics2DServer::SHAPE_RAY) {
			return false;
		}
		return solve_raycast(A, transform_A, B, transform_B, p_result_callback, p_userdata, swap, p_sep_axis);
	}
	if (concave_B) {
		if (concave_A) {
			return false;
		}
		return solve_concave(A, transform_A, motion_A, B, transform_B, motion_B, p_result_callback, p_userdata, swap, p_sep_axis, margin_A, margin_B);
	}
	return sat_2d_calculate_penetration(p_shape_A, p_transform_A, p_motion_A, p_shape_B, p_transform_B, p_motion_B, p_result_callback, p_userdata, false, p_sep_axis, p_margin_A, p_margin_B);
}
