// The separating-axis solver for two convex shapes.
//
// Shape order and tables: the entry orders the pair by type number (segment 2,
// circle 3, rectangle 4, capsule 5, convex polygon 6), so the first shape of
// every pair routine never has a higher type than the second. One 5 x 5
// table holds a routine per pair; each reads three flags from its arguments
// (castA: the first shape is swept along its motion; castB: the second is;
// withMargin: both are widened by their margins). A template per flag set
// would skip those few branches at the price of eight copies of every
// routine, which made this file the slowest of the engine to compile.
//
// A routine only lists its candidate axes, in a fixed order: the caller's
// cached axis, the motion axes, then its own. SeparatorAxisTest2D tests each
// one and the routine returns at the first that separates the shapes; the
// order matters, because on equal depths the earlier axis stays recorded and
// the first separating axis is written back to the caller's cache. Most
// routines hand their axes over four at a time (test_axes4, queue_axis):
// both ranges along four axes come from one pass over each shape's data, and
// the four are then judged with the outcome of testing them one by one.
//
// Axis sense: the axis of least penetration is kept pointing from the second
// shape toward the first; the first shape's supports are taken along its
// negation and the second's along it. Point-to-point axes are (point of the
// first shape - point of the second) normalised; an axis whose components are
// both below 0.00001 is tested as (0, 1).
//
// Swept shapes: with both casts each shape's range is the union of its start
// and end ranges, so two bodies that cross the same spot at different times
// are found colliding. The callers (the body pair and the motion test) rely on
// that conservative answer.

#include "servers/physics_2d/collision_solver_2d_sat.h"

#include "core/error_macros.h"
#include "servers/physics_2d/shape_2d_sw.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

/* Contact generation */

static _FORCE_INLINE_ void _generate_contacts_point_point(const Vector2 *p_points_A, int p_point_count_A, const Vector2 *p_points_B, int p_point_count_B, _CollectorCallback2D *p_collector) {
	CHECK_COND(p_point_count_A != 1);
	CHECK_COND(p_point_count_B != 1);
	p_collector->call(*p_points_A, *p_points_B);
}

// The point on B is the foot of the perpendicular on B's infinite line, not
// clamped to the edge.
static _FORCE_INLINE_ void _generate_contacts_point_edge(const Vector2 *p_points_A, int p_point_count_A, const Vector2 *p_points_B, int p_point_count_B, _CollectorCallback2D *p_collector) {
	CHECK_COND(p_point_count_A != 1);
	CHECK_COND(p_point_count_B != 2);

	// Written out component by component (in the large pair routines the
	// compiler leaves Vector2's operators as calls): the same operations in
	// the same order.
	const Vector2 &a = p_points_A[0];
	const Vector2 &b0 = p_points_B[0];
	const Vector2 &b1 = p_points_B[1];
	real_t ex = b1.x - b0.x;
	real_t ey = b1.y - b0.y;
	real_t l = _sw2d_sqrt(ex * ex + ey * ey);
	Vector2 closest_B = b0;
	if (!(l < 1e-10f)) {
		real_t ux = ex / l;
		real_t uy = ey / l;
		real_t d = ux * (a.x - b0.x) + uy * (a.y - b0.y);
		closest_B = Vector2(b0.x + ux * d, b0.y + uy * d);
	}
	p_collector->call(a, closest_B);
}

// Two edges: the contacts are the two ends of the edges' overlap along the
// tangent t of the normal. Each end is an end point of one edge, paired with
// the point of the other edge's line at the same place along t, so each pair
// runs along the normal and both stay inside the overlap whatever the edges'
// winding. A pair is reported only when B's point lies farther along the
// normal than A's, by 0.00001 (inclusive when both ends belong to one edge).
static _FORCE_INLINE_ Vector2 _sat2d_edge_at(const Vector2 *p_edge, real_t p_d0, real_t p_d1, real_t p_at, const Vector2 &p_from) {
	real_t den = p_d1 - p_d0;
	if (Math::abs(den) < 1e-10f) {
		// An edge square to the tangent: the foot of the perpendicular. An
		// edge too short to have a direction (the two supports of a capsule
		// of no height, of a shape placed flat) is a point, as for
		// _generate_contacts_point_edge: p_from itself would pair a point
		// with itself, at no depth.
		const Vector2 e = p_edge[1] - p_edge[0];
		if (!(e.x * e.x + e.y * e.y >= 1e-20f)) {
			return p_edge[0];
		}
		Vector2 n = _sw2d_normalized(e).tangent();
		return n.plane_project(n.dot(p_edge[1]), p_from);
	}
	real_t f = (p_at - p_d0) / den;
	return Vector2(p_edge[0].x + (p_edge[1].x - p_edge[0].x) * f, p_edge[0].y + (p_edge[1].y - p_edge[0].y) * f);
}

static void _generate_contacts_edge_edge(const Vector2 *p_points_A, int p_point_count_A, const Vector2 *p_points_B, int p_point_count_B, _CollectorCallback2D *p_collector) {
	CHECK_COND(p_point_count_A != 2);
	CHECK_COND(p_point_count_B != 2);

	const Vector2 &n = p_collector->collision_normal;
	// The tangent (n.y, -n.x), and dot products with it and with n, written
	// out.
	const real_t tx = n.y;
	const real_t ty = -n.x;

	real_t dA[2] = { tx * p_points_A[0].x + ty * p_points_A[0].y, tx * p_points_A[1].x + ty * p_points_A[1].y };
	real_t dB[2] = { tx * p_points_B[0].x + ty * p_points_B[0].y, tx * p_points_B[1].x + ty * p_points_B[1].y };
	int loA = dA[0] <= dA[1] ? 0 : 1;
	int loB = dB[0] <= dB[1] ? 0 : 1;
	real_t minA = dA[loA], maxA = dA[1 - loA];
	real_t minB = dB[loB], maxB = dB[1 - loB];

	const real_t eps = 0.00001f;
	// Read once: the callback gets the points, not the collector.
	const real_t nx = n.x, ny = n.y;
	// An end of the overlap that is an end point of A (of B), paired with
	// the point of the other edge's line at the same place along t.
	auto report = [&](const Vector2 &pA, const Vector2 &pB, bool p_inclusive) {
		real_t a = nx * pA.x + ny * pA.y;
		real_t b = (nx * pB.x + ny * pB.y) - eps;
		if (p_inclusive ? a <= b : a < b) {
			p_collector->call(pA, pB);
		}
	};
	auto end_of_A = [&](int p_i, bool p_inclusive) {
		const Vector2 pA = p_points_A[p_i];
		report(pA, _sat2d_edge_at(p_points_B, dB[0], dB[1], dA[p_i], pA), p_inclusive);
	};
	auto end_of_B = [&](int p_i, bool p_inclusive) {
		const Vector2 pB = p_points_B[p_i];
		report(_sat2d_edge_at(p_points_A, dA[0], dA[1], dB[p_i], pB), pB, p_inclusive);
	};
	// The two ends in report order.
	if (minB > minA && maxB < maxA) {
		// B's span inside A's: B's ends in list order.
		end_of_B(0, true);
		end_of_B(1, true);
	} else if (minB <= minA && maxB > maxA) {
		// A's span inside B's.
		end_of_A(0, true);
		end_of_A(1, true);
	} else if (minB > minA) {
		// B's lower end, then A's upper end.
		end_of_B(loB, false);
		end_of_A(1 - loA, false);
	} else {
		// A's lower end, then B's upper end.
		end_of_A(loA, false);
		end_of_B(1 - loB, false);
	}
}

// The generator for the support counts, picked by a branch the compiler can
// inline through rather than by a table of function pointers.
static _FORCE_INLINE_ void _sat2d_generate_contacts(const Vector2 *p_points_A, int p_point_count_A, const Vector2 *p_points_B, int p_point_count_B, _CollectorCallback2D *p_collector) {
	CHECK_COND(p_point_count_A < 1);
	CHECK_COND(p_point_count_B < 1);
	CHECK_COND(p_point_count_A > 2);
	CHECK_COND(p_point_count_B > 2);

	if (p_point_count_A > p_point_count_B) {
		// The set with fewer points goes first; the normal keeps pointing
		// from the second set's shape toward the first's.
		const Vector2 *tmp = p_points_A;
		p_points_A = p_points_B;
		p_points_B = tmp;
		int tmp_count = p_point_count_A;
		p_point_count_A = p_point_count_B;
		p_point_count_B = tmp_count;
		p_collector->swapped = !p_collector->swapped;
		p_collector->collision_normal = -p_collector->collision_normal;
	}

	if (p_point_count_A == 2) {
		_generate_contacts_edge_edge(p_points_A, p_point_count_A, p_points_B, p_point_count_B, p_collector);
	} else if (p_point_count_B == 2) {
		_generate_contacts_point_edge(p_points_A, p_point_count_A, p_points_B, p_point_count_B, p_collector);
	} else {
		_generate_contacts_point_point(p_points_A, p_point_count_A, p_points_B, p_point_count_B, p_collector);
	}
}

void _generate_contacts_from_supports(const Vector2 *p_points_A, int p_point_count_A, const Vector2 *p_points_B, int p_point_count_B, _CollectorCallback2D *p_collector) {
	CHECK_COND(p_point_count_A < 1);
	CHECK_COND(p_point_count_B < 1);
	CHECK_COND(p_point_count_A > 2);
	CHECK_COND(p_point_count_B > 2);
	_sat2d_generate_contacts(p_points_A, p_point_count_A, p_points_B, p_point_count_B, p_collector);
}

/* SeparatorAxisTest2D */

// Whether a shape's own data has no area (a point, a segment, a sliver
// whose edges give one axis between them), and whether a placement can
// flatten it, for the pair routines whose axes are normals only. Circles
// and capsules are never counted: their routines also take the axes
// between their centres and the other shape's points, which tell points
// apart; and they are round only under a rotation.
static _FORCE_INLINE_ bool _sat2d_flat_data(const SegmentShape2DSW *) {
	return true;
}
static _FORCE_INLINE_ bool _sat2d_flat_data(const RectangleShape2DSW *p_rect) {
	return p_rect->get_extents().x == 0 || p_rect->get_extents().y == 0;
}
static _FORCE_INLINE_ bool _sat2d_flat_data(const ConvexPolygonShape2DSW *p_polygon) {
	return p_polygon->is_flat();
}
template <class S>
static _FORCE_INLINE_ bool _sat2d_flat_data(const S *) {
	return false;
}
template <class S>
struct _Sat2dFlattens {
	static constexpr bool CAN = true;
};
template <>
struct _Sat2dFlattens<CircleShape2DSW> {
	static constexpr bool CAN = false;
};
template <>
struct _Sat2dFlattens<CapsuleShape2DSW> {
	static constexpr bool CAN = false;
};

// The supports along p_dir of a shape that p_xform flattens onto a line or
// a point, from its outline's p_count points (p_point(i) local): the
// placed points farthest along p_dir (those within 1e-5 of the spread of
// the whole outline along it), as local points; of several, the two that
// lie farthest apart across p_dir. The local direction the other shapes'
// supports are taken along can be zero here, or pick corners that the
// placement puts at different depths.
//
// A line that lies square to p_dir within the angle the shapes' own
// supports take for an edge (|p_dir . normal| > 0.99998) gives its two
// ends, as a segment does: its depths then differ by rounding, or by a
// tilt that small, and the deepest end alone made a contact as far from
// the other shape as that end is.
template <class P>
static void _sat2d_flat_supports(int p_count, const P &p_point, const Matrix32 &p_xform, const Vector2 &p_dir, Vector2 *r_points, int &r_count) {
	Vector2 across = p_dir.tangent();
	real_t hi = -INFINITY, lo = INFINITY;
	real_t across_hi = -INFINITY, across_lo = INFINITY;
	for (int i = 0; i < p_count; i++) {
		Vector2 w = _sw2d_basis_xform(p_xform, p_point(i));
		real_t d = p_dir.dot(w);
		hi = MAX(hi, d);
		lo = MIN(lo, d);
		real_t at = across.dot(w);
		across_hi = MAX(across_hi, at);
		across_lo = MIN(across_lo, at);
	}
	double along_spread = double(hi) - lo;
	double across_spread = double(across_hi) - across_lo;
	bool square = across_spread * across_spread > 0.99998 * 0.99998 * (across_spread * across_spread + along_spread * along_spread);
	real_t floor = square ? -INFINITY : hi - (hi - lo) * 1e-5f;
	int first = -1, last = -1;
	real_t first_at = 0, last_at = 0;
	for (int i = 0; i < p_count; i++) {
		Vector2 w = _sw2d_basis_xform(p_xform, p_point(i));
		if (!(p_dir.dot(w) >= floor)) {
			continue;
		}
		real_t at = across.dot(w);
		if (first < 0 || at < first_at) {
			first = i;
			first_at = at;
		}
		if (last < 0 || at > last_at) {
			last = i;
			last_at = at;
		}
	}
	r_count = 0;
	if (first < 0) {
		return; // a NaN placement: nothing reaches the floor
	}
	r_points[r_count++] = p_point(first);
	if (last_at > first_at) {
		r_points[r_count++] = p_point(last);
	}
}

// The outline points (local) of the shapes a placement can flatten.
static _FORCE_INLINE_ int _sat2d_outline_count(const SegmentShape2DSW *) {
	return 2;
}
static _FORCE_INLINE_ Vector2 _sat2d_outline_point(const SegmentShape2DSW *p_segment, int p_i) {
	return p_i == 0 ? p_segment->get_a() : p_segment->get_b();
}
static _FORCE_INLINE_ int _sat2d_outline_count(const RectangleShape2DSW *) {
	return 4;
}
static _FORCE_INLINE_ Vector2 _sat2d_outline_point(const RectangleShape2DSW *p_rect, int p_i) {
	const Vector2 &e = p_rect->get_extents();
	return Vector2(p_i & 1 ? e.x : -e.x, p_i & 2 ? e.y : -e.y);
}
static _FORCE_INLINE_ int _sat2d_outline_count(const ConvexPolygonShape2DSW *p_polygon) {
	return p_polygon->get_hull_count();
}
static _FORCE_INLINE_ Vector2 _sat2d_outline_point(const ConvexPolygonShape2DSW *p_polygon, int p_i) {
	return p_polygon->get_hull_point(p_i);
}

// The face through a single support p_support (local) of a shape that
// p_xform scales or skews, from its outline's p_count points: the shapes
// take a face for their support when it lies square to the direction
// within an angle (|p_dir . normal| > 0.99998), but in their own space,
// which a scale bends: scaled 1e6 times more along one column than the
// other, a face level in the world to 1e-10 is a corner there. Where the
// rounding of the depths cannot tell that face's normal from the other
// shape's axis, the corner alone made a contact as far from the other
// shape as the corner is. The outline points that lie within that angle
// of square to p_dir from the support, in the world, make the face; its
// two ends, farthest apart across p_dir, are the supports.
template <class P>
static void _sat2d_level_face(int p_count, const P &p_point, const Matrix32 &p_xform, const Vector2 &p_dir, Vector2 *r_points, int &r_count) {
	const Vector2 support = r_points[0];
	const Vector2 w = _sw2d_basis_xform(p_xform, support);
	const Vector2 across = p_dir.tangent();
	Vector2 lo = support, hi = support;
	real_t lo_at = across.dot(w), hi_at = lo_at;
	for (int i = 0; i < p_count; i++) {
		const Vector2 q = _sw2d_basis_xform(p_xform, p_point(i));
		const double along = double(p_dir.dot(q)) - p_dir.dot(w);
		const double side = double(across.dot(q)) - across.dot(w);
		if (!(along * along <= (1 - 0.99998 * 0.99998) * (along * along + side * side))) {
			continue;
		}
		const real_t at = across.dot(q);
		if (at < lo_at) {
			lo = p_point(i);
			lo_at = at;
		}
		if (at > hi_at) {
			hi = p_point(i);
			hi_at = at;
		}
	}
	if (hi_at > lo_at) {
		r_points[0] = lo;
		r_points[1] = hi;
		r_count = 2;
	}
}

// The other way round: two supports p_points (local, a face in the shape's
// own space) of a shape that p_xform scales or skews, which in the world
// need not lie square to p_dir. Skewed 259 times more along one column than
// the other, a face square to the direction in its own space lay along it
// in the world, and the contacts came from its line: a circle's point 3 px
// beyond the end of a sliver. Unless the two placed points lie within the
// supports' angle of square to p_dir, the one farther along p_dir is the
// support, widened to its level face. Two points the placement puts on one
// (a width 1e38 times shorter than the length, or none) are no face: the
// direction turned back into the shape's own space may pick that end by
// the rounding of the other column alone, and it made the contact 100 px
// beside the other shape; either point is the support, widened likewise.
template <class P>
static void _sat2d_tilted_face(int p_count, const P &p_point, const Matrix32 &p_xform, const Vector2 &p_dir, Vector2 *r_points, int &r_count) {
	const Vector2 w0 = _sw2d_basis_xform(p_xform, r_points[0]);
	const Vector2 w1 = _sw2d_basis_xform(p_xform, r_points[1]);
	const double along = double(p_dir.dot(w1)) - p_dir.dot(w0);
	const double side = double(p_dir.tangent().dot(w1)) - p_dir.tangent().dot(w0);
	if (w0 != w1 && along * along <= (1 - 0.99998 * 0.99998) * (along * along + side * side)) {
		return;
	}
	if (along > 0) {
		r_points[0] = r_points[1];
	}
	r_count = 1;
	_sat2d_level_face(p_count, p_point, p_xform, p_dir, r_points, r_count);
}

// The supports of a shape that p_xform scales or skews, as its own space
// gives them (r_points, r_count), made its faces in the world. Out of line:
// the pair routines that inline the supports keep this rare road's code
// out of theirs.
template <class S>
static __attribute__((noinline)) void _sat2d_scaled_face(const S *p_shape, const Matrix32 &p_xform, const Vector2 &p_dir, Vector2 *r_points, int &r_count) {
	auto outline = [p_shape](int p_i) { return _sat2d_outline_point(p_shape, p_i); };
	if (r_count == 1) {
		_sat2d_level_face(_sat2d_outline_count(p_shape), outline, p_xform, p_dir, r_points, r_count);
	} else if (r_count == 2) {
		_sat2d_tilted_face(_sat2d_outline_count(p_shape), outline, p_xform, p_dir, r_points, r_count);
	}
}

// get_supports_inline along the placed direction p_dir (unit, world),
// through _sat2d_flat_supports where the placement flattens the shape
// (p_flattened; never for the round shapes), and under a placement that is
// no rotation (p_scaled), a single support widened to its level face
// (_sat2d_level_face) and a face narrowed to its deeper end where the
// placement tilts it (_sat2d_tilted_face).
template <class S>
static _FORCE_INLINE_ void _sat2d_local_supports(const S *p_shape, const Matrix32 &p_xform, bool p_flattened, bool p_scaled, const Vector2 &p_dir, Vector2 *r_points, int &r_count) {
	if constexpr (_Sat2dFlattens<S>::CAN) {
		if (_ERR_UNLIKELY(p_flattened)) {
			_sat2d_flat_supports(_sat2d_outline_count(p_shape), [p_shape](int p_i) { return _sat2d_outline_point(p_shape, p_i); }, p_xform, p_dir, r_points, r_count);
			return;
		}
	}
	p_shape->get_supports_inline(_sw2d_normalized(_sw2d_basis_xform_inv(p_xform, p_dir)), r_points, r_count);
	if constexpr (_Sat2dFlattens<S>::CAN) {
		if (_ERR_UNLIKELY(p_scaled)) {
			_sat2d_scaled_face(p_shape, p_xform, p_dir, r_points, r_count);
		}
	}
}

template <class ShapeA, class ShapeB, bool T_STILL = false>
class SeparatorAxisTest2D {
	const ShapeA *shape_A;
	const ShapeB *shape_B;
	const Matrix32 &transform_A;
	const Matrix32 &transform_B;
	real_t min_depth = 1e15f;
	Vector2 min_depth_axis; // (0, 0) until an overlapping axis is recorded; points from B toward A
	// For a still pair: the lane of the four axes test_groups4 took in a
	// single group that holds the record, and its sense; -1 while the
	// record is none or came from another test.
	int min_depth_lane = -1;
	real_t min_depth_sense = 0;
	Vector2 motion_A;
	Vector2 motion_B;
	real_t margin_A;
	real_t margin_B;
	_CollectorCallback2D *collector;
	// Which of the flags the pair's test needs: a shape swept along its
	// motion (castA, castB) and both widened by their margins (withMargin).
	// A still pair (T_STILL) has none of them, known at compile time, so
	// that none of their branches is left in its routine.
	bool castA;
	bool castB;
	bool withMargin;
	_FORCE_INLINE_ bool cast_A() const { return !T_STILL && castA; }
	_FORCE_INLINE_ bool cast_B() const { return !T_STILL && castB; }
	_FORCE_INLINE_ bool with_margin() const { return !T_STILL && withMargin; }
	// The axes queue_axis holds back (lanes 0 to queued - 1).
	_sw2d_lane queued_x = {};
	_sw2d_lane queued_y = {};
	int queued = 0;

	template <class S>
	_FORCE_INLINE_ static void _supports(bool cast, const S *p_shape, bool p_flattened, bool p_scaled, const Vector2 &p_motion, const Vector2 &p_dir, const Matrix32 &p_xform, Vector2 *r_points, int &r_count) {
		_sat2d_local_supports(p_shape, p_xform, p_flattened, p_scaled, p_dir, r_points, r_count);
		if (cast) {
			Shape2DSW::_sweep_supports(p_motion, p_dir, p_xform, r_points, r_count);
		} else {
			for (int i = 0; i < r_count; i++) {
				r_points[i] = _sw2d_xform(p_xform, r_points[i]);
			}
		}
	}

public:
	_FORCE_INLINE_ SeparatorAxisTest2D(const ShapeA *p_shape_A, const Matrix32 &p_transform_a, const ShapeB *p_shape_B, const Matrix32 &p_transform_b, _CollectorCallback2D *p_collector, const Vector2 &p_motion_A, const Vector2 &p_motion_B, real_t p_margin_A, real_t p_margin_B)
	    : shape_A(p_shape_A), shape_B(p_shape_B), transform_A(p_transform_a), transform_B(p_transform_b), motion_A(p_motion_A), motion_B(p_motion_B), margin_A(p_margin_A), margin_B(p_margin_B), collector(p_collector), castA(!_sw2d_is_zero(p_motion_A)), castB(!_sw2d_is_zero(p_motion_B)), withMargin(p_margin_A != 0 || p_margin_B != 0) {}

	_FORCE_INLINE_ const Vector2 &get_motion_A() const { return motion_A; }
	_FORCE_INLINE_ const Vector2 &get_motion_B() const { return motion_B; }
	// The axis of least penetration so far, from B toward A; (0, 0) while
	// none is recorded.
	_FORCE_INLINE_ const Vector2 &get_min_depth_axis() const { return min_depth_axis; }

	_FORCE_INLINE_ bool test_cached_axis() {
		if (collector && collector->cached_axis && !_sw2d_is_zero(*collector->cached_axis)) {
			return test_axis(*collector->cached_axis);
		}
		return true;
	}

	_FORCE_INLINE_ bool test_motion_axes() {
		if (cast_A()) {
			Vector2 m = _sw2d_normalized(motion_A);
			if (!test_axis(m)) {
				return false;
			}
			if (!test_axis(m.tangent())) {
				return false;
			}
		}
		if (cast_B()) {
			Vector2 m = _sw2d_normalized(motion_B);
			if (!test_axis(m)) {
				return false;
			}
			if (!test_axis(m.tangent())) {
				return false;
			}
		}
		return true;
	}

	// False when the shapes are apart along p_axis (ranges that only touch
	// overlap).
	_FORCE_INLINE_ bool test_axis(const Vector2 &p_axis) {
		Vector2 axis = p_axis;
		if (std::fabs(axis.x) < 0.00001f && std::fabs(axis.y) < 0.00001f) {
			axis = Vector2(0, 1);
		}

		// The swept ranges through the virtual call: casts are the rare
		// road, and inlining them too doubled every routine's code.
		real_t min_A, max_A;
		if (_ERR_UNLIKELY(cast_A())) {
			shape_A->project_range_castv(motion_A, axis, transform_A, min_A, max_A);
		} else {
			shape_A->project_range(axis, transform_A, min_A, max_A);
		}
		return test_axis_with_range_A(axis, min_A, max_A);
	}

	// test_axis for an axis already past the (0, 1) substitution whose range
	// of the first shape the caller has taken (unswept) along it.
	_FORCE_INLINE_ bool test_axis_with_range_A(const Vector2 &axis, real_t min_A, real_t max_A) {
		real_t min_B, max_B;
		if (_ERR_UNLIKELY(cast_B())) {
			shape_B->project_range_castv(motion_B, axis, transform_B, min_B, max_B);
		} else {
			shape_B->project_range(axis, transform_B, min_B, max_B);
		}
		return test_axis_with_ranges(axis, min_A, max_A, min_B, max_B);
	}

	// Four axes at a time. Without casts both shapes' ranges along four axes
	// come from one pass over each shape's data (project_range4); the axes
	// are then tested one by one in their order, so the verdict, the
	// recorded axis and the cache are those of testing them singly. With a
	// cast the lanes are only substituted and each axis goes through
	// test_axis.
	struct Axes4 {
		_sw2d_lane x, y, min_A, max_A, min_B, max_B;
	};

	_FORCE_INLINE_ void project_axes4(_sw2d_lane p_x, _sw2d_lane p_y, Axes4 &r_axes) {
		_sw2d_lane zero = _sw2d_splat(0);
		_sw2d_lane eps = _sw2d_splat(0.00001f);
		auto tiny = (_sw2d_abs_lane(p_x) < eps) & (_sw2d_abs_lane(p_y) < eps);
		r_axes.x = tiny ? zero : p_x;
		r_axes.y = tiny ? _sw2d_splat(1) : p_y;
		if (!cast_A() && !cast_B()) {
			shape_A->project_range4(r_axes.x, r_axes.y, transform_A, r_axes.min_A, r_axes.max_A);
			shape_B->project_range4(r_axes.x, r_axes.y, transform_B, r_axes.min_B, r_axes.max_B);
		}
	}

	// project_axes4 for four of p_polygon's own edge axes (edges p_first to
	// p_first + 3) turned by p_xform, a rotation: the polygon's ranges come
	// from its stored ones (get_own_ranges4). p_own_is_A: the polygon is the
	// pair's first shape.
	_FORCE_INLINE_ void project_own_axes4(_sw2d_lane p_x, _sw2d_lane p_y, bool p_own_is_A, const ConvexPolygonShape2DSW *p_polygon, const Matrix32 &p_xform, int p_first, Axes4 &r_axes) {
		_sw2d_lane eps = _sw2d_splat(0.00001f);
		if (cast_A() || cast_B() || _sw2d_lane_mask((_sw2d_abs_lane(p_x) < eps) & (_sw2d_abs_lane(p_y) < eps))) {
			project_axes4(p_x, p_y, r_axes);
			return;
		}
		r_axes.x = p_x;
		r_axes.y = p_y;
		_sw2d_lane lo, hi;
		p_polygon->get_own_ranges4(p_first, lo, hi);
		_sw2d_lane c = _sw2d_dot_lane(p_x, p_y, p_xform.cols[2]);
		if (p_own_is_A) {
			r_axes.min_A = lo + c;
			r_axes.max_A = hi + c;
			shape_B->project_range4(p_x, p_y, transform_B, r_axes.min_B, r_axes.max_B);
		} else {
			shape_A->project_range4(p_x, p_y, transform_A, r_axes.min_A, r_axes.max_A);
			r_axes.min_B = lo + c;
			r_axes.max_B = hi + c;
		}
	}

	// The lane p_k of axes from project_axes4, as test_axis tests it.
	_FORCE_INLINE_ bool test_axis_lane(const Axes4 &p_axes, int p_k) {
		Vector2 axis(p_axes.x[p_k], p_axes.y[p_k]);
		if (_ERR_UNLIKELY(cast_A() || cast_B())) {
			return test_axis(axis);
		}
		return test_axis_with_ranges(axis, p_axes.min_A[p_k], p_axes.max_A[p_k], p_axes.min_B[p_k], p_axes.max_B[p_k]);
	}

	// Tests p_group_count (1 to 3) groups from project_axes4 in the order
	// lane 0 of each group, lane 1 of each group, ..., up to lane p_count - 1
	// (p_count 1 to 4), with the outcome of testing them one by one in that
	// order. The first axis in that order that separates is the one
	// test_axis would stop at (the depths recorded before it no longer
	// matter); otherwise the record moves only to the first of the axes with
	// the least depth, and only when that depth beats it, as a run of
	// strict comparisons does.
	_FORCE_INLINE_ bool test_groups4(const Axes4 *p_groups, int p_group_count, int p_count) {
		if (_ERR_UNLIKELY(cast_A() || cast_B())) {
			for (int k = 0; k < p_count; k++) {
				for (int g = 0; g < p_group_count; g++) {
					if (!test_axis_lane(p_groups[g], k)) {
						return false;
					}
				}
			}
			return true;
		}
		// Bit k * p_group_count + g: lane k of group g.
		static const uint16_t spread[3][16] = {
			{ 0x0, 0x1, 0x2, 0x3, 0x4, 0x5, 0x6, 0x7, 0x8, 0x9, 0xa, 0xb, 0xc, 0xd, 0xe, 0xf },
			{ 0x0, 0x1, 0x4, 0x5, 0x10, 0x11, 0x14, 0x15, 0x40, 0x41, 0x44, 0x45, 0x50, 0x51, 0x54, 0x55 },
			{ 0x0, 0x1, 0x8, 0x9, 0x40, 0x41, 0x48, 0x49, 0x200, 0x201, 0x208, 0x209, 0x240, 0x241, 0x248, 0x249 },
		};
		const uint16_t *order = spread[p_group_count - 1];
		int live = (1 << p_count) - 1;
		_sw2d_lane depth[3];
		_sw2d_lane sense[3];
		int separating = 0;
		_sw2d_lane least = _sw2d_splat(INFINITY);
		for (int g = 0; g < p_group_count; g++) {
			const Axes4 &a = p_groups[g];
			_sw2d_lane min_A = a.min_A, max_A = a.max_A, min_B = a.min_B, max_B = a.max_B;
			if (with_margin()) {
				min_A -= _sw2d_splat(margin_A);
				max_A += _sw2d_splat(margin_A);
				min_B -= _sw2d_splat(margin_B);
				max_B += _sw2d_splat(margin_B);
			}
			_sw2d_lane dmin = min_B - max_A;
			_sw2d_lane dmax = max_B - min_A;
			// An overflowed range neither separates nor gives a depth (see
			// test_axis_with_ranges).
			auto valid = (dmin == dmin) & (dmax == dmax);
			auto apart = valid & ((dmax < _sw2d_splat(0)) | (dmin > _sw2d_splat(0)));
			int apart_bits = _sw2d_lane_mask(apart) & live;
			separating |= (p_group_count == 1 ? apart_bits : order[apart_bits]) << g;
			_sw2d_lane adm = _sw2d_abs_lane(dmin);
			auto far_side = dmax < adm;
			depth[g] = valid ? (far_side ? dmax : adm) : _sw2d_splat(INFINITY);
			sense[g] = far_side ? _sw2d_splat(1) : _sw2d_splat(-1);
			least = _sw2d_min_lane(depth[g], least);
		}
		if (separating) {
			int first = __builtin_ctz(separating);
			const Axes4 &a = p_groups[first % p_group_count];
			if (collector && collector->cached_axis) {
				*collector->cached_axis = Vector2(a.x[first / p_group_count], a.y[first / p_group_count]);
			}
			return false;
		}
		real_t m = least[0];
		for (int k = 1; k < p_count; k++) {
			m = least[k] < m ? least[k] : m;
		}
		if (m < min_depth) {
			int at = 0;
			for (int g = 0; g < p_group_count; g++) {
				int at_bits = _sw2d_lane_mask(depth[g] == _sw2d_splat(m)) & live;
				at |= (p_group_count == 1 ? at_bits : order[at_bits]) << g;
			}
			int first = __builtin_ctz(at);
			int g = first % p_group_count;
			int k = first / p_group_count;
			min_depth = depth[g][k];
			min_depth_axis.x = p_groups[g].x[k] * sense[g][k];
			min_depth_axis.y = p_groups[g].y[k] * sense[g][k];
			if constexpr (T_STILL) {
				min_depth_lane = p_group_count == 1 ? k : -1;
				min_depth_sense = sense[g][k];
			}
		}
		return true;
	}

	// The first p_count (1 to 4) lanes of (p_x, p_y), in lane order.
	_FORCE_INLINE_ bool test_axes4(_sw2d_lane p_x, _sw2d_lane p_y, int p_count) {
		Axes4 axes;
		project_axes4(p_x, p_y, axes);
		return test_groups4(&axes, 1, p_count);
	}

	// test_axes4 of four unit axes for a still pair: none is short enough
	// to be taken as (0, 1).
	_FORCE_INLINE_ bool test_unit_axes4(_sw2d_lane p_x, _sw2d_lane p_y) {
		static_assert(T_STILL, "unswept shapes");
		Axes4 axes;
		axes.x = p_x;
		axes.y = p_y;
		shape_A->project_range4(p_x, p_y, transform_A, axes.min_A, axes.max_A);
		shape_B->project_range4(p_x, p_y, transform_B, axes.min_B, axes.max_B);
		return test_groups4(&axes, 1, 4);
	}

	// Axes given one by one, tested four at a time: queue_axis holds an axis
	// back until four are waiting (with a cast it tests at once), and
	// flush_axes tests those waiting. False as soon as a tested axis
	// separates; every axis is a pure function of the placement, so holding
	// some back changes nothing but the work done past a separating one.
	_FORCE_INLINE_ bool queue_axis(const Vector2 &p_axis) {
		if (_ERR_UNLIKELY(cast_A() || cast_B())) {
			return test_axis(p_axis);
		}
		queued_x[queued] = p_axis.x;
		queued_y[queued] = p_axis.y;
		queued++;
		return queued < 4 || flush_axes();
	}

	_FORCE_INLINE_ bool flush_axes() {
		int count = queued;
		queued = 0;
		return count == 0 || test_axes4(queued_x, queued_y, count);
	}

	// test_point_pair's axes through the queue.
	_FORCE_INLINE_ bool queue_point_pair(const Vector2 &p_A, const Vector2 &p_B) {
		if (_ERR_UNLIKELY(cast_A() || cast_B())) {
			return test_point_pair(p_A, p_B);
		}
		return queue_axis(_sw2d_normalized(p_A - p_B));
	}

	// The separation test and the depth bookkeeping of one axis (past the
	// (0, 1) substitution) from both shapes' ranges along it.
	_FORCE_INLINE_ bool test_axis_with_ranges(const Vector2 &axis, real_t min_A, real_t max_A, real_t min_B, real_t max_B) {
		if (with_margin()) {
			min_A -= margin_A;
			max_A += margin_A;
			min_B -= margin_B;
			max_B += margin_B;
		}

		real_t dmin = min_B - max_A;
		real_t dmax = max_B - min_A;
		if (dmin != dmin || dmax != dmax) {
			// An overflowed range (a NaN end, or infinite ends on one side)
			// neither separates nor gives a depth. Tested before the
			// separation: a NaN end can survive at one end of a range in one
			// caller order and at the other in the other order, so letting
			// the finite side separate made the verdict depend on the order.
			return true;
		}
		if (dmax < 0 || dmin > 0) {
			if (collector && collector->cached_axis) {
				*collector->cached_axis = axis;
			}
			return false;
		}
		// Selects rather than branches: which side is shallower, and whether
		// it beats the record, follow the data and mispredict often.
		dmin = std::fabs(dmin);
		bool far_side = dmax < dmin;
		real_t depth = far_side ? dmax : dmin;
		real_t sense = far_side ? 1.0f : -1.0f;
		bool deeper = depth < min_depth;
		min_depth = deeper ? depth : min_depth;
		min_depth_axis.x = deeper ? axis.x * sense : min_depth_axis.x;
		min_depth_axis.y = deeper ? axis.y * sense : min_depth_axis.y;
		if constexpr (T_STILL) {
			min_depth_lane = deeper ? -1 : min_depth_lane;
		}
		return true;
	}

	// The point-to-point axes of one point pair: unmoved, the first point
	// moved by its motion, the second moved by its motion, both moved, as far
	// as the flags ask.
	_FORCE_INLINE_ bool test_point_pair(const Vector2 &p_A, const Vector2 &p_B) {
		if (!test_axis(_sw2d_normalized(p_A - p_B))) {
			return false;
		}
		if (cast_A() && !test_axis(_sw2d_normalized(p_A + motion_A - p_B))) {
			return false;
		}
		if (cast_B() && !test_axis(_sw2d_normalized(p_A - (p_B + motion_B)))) {
			return false;
		}
		if (cast_A() && cast_B() && !test_axis(_sw2d_normalized(p_A + motion_A - (p_B + motion_B)))) {
			return false;
		}
		return true;
	}

	_FORCE_INLINE_ void generate_contacts() {
		// Two shapes without area (segments, points, flattened rectangles
		// and polygons) may lie on one line, where every normal the routine
		// took sees them overlap: the world's two axes tell such shapes
		// apart.
		// (_sw2d_flattens, its rotation test kept for the supports.)
		const bool scaled_A = _Sat2dFlattens<ShapeA>::CAN && _ERR_UNLIKELY(!_sw2d_is_rotation(transform_A));
		const bool scaled_B = _Sat2dFlattens<ShapeB>::CAN && _ERR_UNLIKELY(!_sw2d_is_rotation(transform_B));
		const bool flattened_A = scaled_A && _sw2d_flattens_slow(transform_A);
		const bool flattened_B = scaled_B && _sw2d_flattens_slow(transform_B);
		if (_ERR_UNLIKELY((flattened_A || _sat2d_flat_data(shape_A)) && (flattened_B || _sat2d_flat_data(shape_B)))) {
			if (!test_axis(Vector2(1, 0)) || !test_axis(Vector2(0, 1))) {
				return;
			}
		}
		if (_sw2d_is_zero(min_depth_axis)) {
			return; // no axis gave a depth
		}
		collector->has_collided = true;
		if (!collector->contact_callback) {
			return; // only the verdict was wanted; the cached axis stays
		}

		Vector2 supports_A[2];
		Vector2 supports_B[2];
		int support_count_A = 0;
		int support_count_B = 0;

		_supports<ShapeA>(cast_A(), shape_A, flattened_A, scaled_A, motion_A, -min_depth_axis, transform_A, supports_A, support_count_A);
		_supports<ShapeB>(cast_B(), shape_B, flattened_B, scaled_B, motion_B, min_depth_axis, transform_B, supports_B, support_count_B);
		if (with_margin()) {
			for (int i = 0; i < support_count_A; i++) {
				supports_A[i] += -min_depth_axis * margin_A;
			}
			for (int i = 0; i < support_count_B; i++) {
				supports_B[i] += min_depth_axis * margin_B;
			}
		}

		collector->collision_normal = min_depth_axis;
		_sat2d_generate_contacts(supports_A, support_count_A, supports_B, support_count_B, collector);

		if (collector->cached_axis && !_sw2d_is_zero(*collector->cached_axis)) {
			*collector->cached_axis = Vector2();
		}
	}

	// generate_contacts out of line, for the still boxes' rare cases: their
	// routine keeps its code to the common one.
	__attribute__((noinline)) void generate_general_contacts() { generate_contacts(); }

	// generate_contacts for two still boxes whose four axes (both boxes'
	// columns, normalised, A's then B's) went through test_axes4. When both
	// placements are rotations and the record is one of those axes, the box
	// it belongs to has for its supports the face square to it: the local
	// direction its supports are taken along is its own unit column turned
	// back, (+-1, 0) or (0, +-1) to a few units in the last place, far
	// inside the 0.99998 that its supports take for a face, so the face
	// follows from the lane and the sense alone. The other box's supports,
	// and every other case, are worked out as generate_contacts does.
	// p_rotations: both placements are rotations (_sw2d_are_rotations).
	_FORCE_INLINE_ void generate_box_contacts(bool p_rotations) {
		static_assert(T_STILL && std::is_same<ShapeA, RectangleShape2DSW>::value && std::is_same<ShapeB, RectangleShape2DSW>::value, "two still boxes");
		if (min_depth_lane < 0 || !p_rotations || _sat2d_flat_data(shape_A) || _sat2d_flat_data(shape_B)) {
			generate_general_contacts();
			return;
		}
		collector->has_collided = true;
		if (!collector->contact_callback) {
			return;
		}
		const Vector2 n = min_depth_axis;
		Vector2 supports_A[2];
		Vector2 supports_B[2];
		int support_count_A = 2;
		int support_count_B = 2;
		// A's supports are taken along -n, B's along n.
		const bool own_A = min_depth_lane < 2;
		const real_t s = own_A ? -min_depth_sense : min_depth_sense;
		const Vector2 &e = own_A ? shape_A->get_extents() : shape_B->get_extents();
		Vector2 *own = own_A ? supports_A : supports_B;
		if ((min_depth_lane & 1) == 0) {
			own[0] = Vector2(s * e.x, e.y);
			own[1] = Vector2(s * e.x, -e.y);
		} else {
			own[0] = Vector2(e.x, s * e.y);
			own[1] = Vector2(-e.x, s * e.y);
		}
		if (own_A) {
			shape_B->get_supports_inline(_sw2d_normalized(_sw2d_basis_xform_inv(transform_B, n)), supports_B, support_count_B);
		} else {
			shape_A->get_supports_inline(_sw2d_normalized(_sw2d_basis_xform_inv(transform_A, -n)), supports_A, support_count_A);
		}
		for (int i = 0; i < support_count_A; i++) {
			supports_A[i] = _sw2d_xform(transform_A, supports_A[i]);
		}
		for (int i = 0; i < support_count_B; i++) {
			supports_B[i] = _sw2d_xform(transform_B, supports_B[i]);
		}

		// The owning box gives two points and the other box one or two:
		// the general generator's choice, made here from what is known. A
		// single point goes first, the collector's order turned when it is
		// B's; a point's contact reads no normal.
		if (support_count_A == 2 && support_count_B == 2) {
			collector->collision_normal = n;
			_generate_contacts_edge_edge(supports_A, 2, supports_B, 2, collector);
		} else if (own_A) {
			collector->swapped = !collector->swapped;
			_generate_contacts_point_edge(supports_B, 1, supports_A, 2, collector);
		} else {
			_generate_contacts_point_edge(supports_A, 1, supports_B, 2, collector);
		}

		if (collector->cached_axis && !_sw2d_is_zero(*collector->cached_axis)) {
			*collector->cached_axis = Vector2();
		}
	}
};

/* Pair routines */

typedef void (*CollisionFunc)(const Shape2DSW *, const Matrix32 &, const Shape2DSW *, const Matrix32 &, _CollectorCallback2D *p_collector, const Vector2 &, const Vector2 &, real_t, real_t);

// Expands to the signature every pair routine shares.
#define SAT2D_PAIR_ARGS const Shape2DSW *p_a, const Matrix32 &p_transform_a, const Shape2DSW *p_b, const Matrix32 &p_transform_b, _CollectorCallback2D *p_collector, const Vector2 &p_motion_a, const Vector2 &p_motion_b, real_t p_margin_A, real_t p_margin_B

// The test object of a routine, its cached-axis and motion-axis steps;
// m_still: the pair is known unswept and without margins.
#define SAT2D_BEGIN_AS(m_shape_A, m_shape_B, m_still)                                                                                                   \
	const m_shape_A *shape_A = static_cast<const m_shape_A *>(p_a);                                                                         \
	const m_shape_B *shape_B = static_cast<const m_shape_B *>(p_b);                                                                         \
	const bool castA = !_sw2d_is_zero(p_motion_a);                                                                                             \
	const bool castB = !_sw2d_is_zero(p_motion_b);                                                                                             \
	const bool withMargin = p_margin_A != 0 || p_margin_B != 0;                                                                              \
	const bool rotA = m_shape_A::TAKES_ROTATION && _sw2d_is_rotation(p_transform_a);                                                         \
	const bool rotB = m_shape_B::TAKES_ROTATION && _sw2d_is_rotation(p_transform_b);                                                         \
	(void)rotA;                                                                                                                             \
	(void)rotB;                                                                                                                             \
	(void)castA;                                                                                                                            \
	(void)castB;                                                                                                                            \
	(void)withMargin;                                                                                                                       \
	SeparatorAxisTest2D<m_shape_A, m_shape_B, m_still> separator(shape_A, p_transform_a, shape_B, p_transform_b, p_collector,                         \
	                                                                                p_motion_a, p_motion_b, p_margin_A, p_margin_B);          \
	if (!separator.test_cached_axis()) {                                                                                                    \
		return;                                                                                                                             \
	}                                                                                                                                       \
	if (!separator.test_motion_axes()) {                                                                                                    \
		return;                                                                                                                             \
	}                                                                                                                                       \
	(void)shape_A;                                                                                                                          \
	(void)shape_B

#define SAT2D_BEGIN(m_shape_A, m_shape_B) SAT2D_BEGIN_AS(m_shape_A, m_shape_B, false)

#define SAT2D_TEST(m_axis)              \
	do {                                \
		if (!separator.test_axis(m_axis)) { \
			return;                     \
		}                               \
	} while (0)

#define SAT2D_TEST_PAIR(m_p, m_q)                 \
	do {                                          \
		if (!separator.test_point_pair(m_p, m_q)) { \
			return;                               \
		}                                         \
	} while (0)

// The same through the separator's queue (see queue_axis): a routine that
// queues flushes before it generates contacts.
#define SAT2D_QUEUE(m_axis)                  \
	do {                                     \
		if (!separator.queue_axis(m_axis)) { \
			return;                          \
		}                                    \
	} while (0)

#define SAT2D_QUEUE_PAIR(m_p, m_q)                  \
	do {                                            \
		if (!separator.queue_point_pair(m_p, m_q)) { \
			return;                                 \
		}                                           \
	} while (0)

#define SAT2D_FLUSH()                   \
	do {                                \
		if (!separator.flush_axes()) {  \
			return;                     \
		}                               \
	} while (0)

static _FORCE_INLINE_ Vector2 _sat2d_capsule_centre(const Matrix32 &p_xform, real_t p_height, real_t p_side) {
	// The y axis is used as stored: a scaled transform scales the distance.
	return p_xform.cols[2] + p_xform.cols[1] * p_height * p_side;
}

// The edge normals of p_polygon (under p_xform) four at a time. With
// p_per_vertex each normal is followed by p_vertex_test on its edge's first
// vertex, transformed (the widened shapes' corner axes); without, the four
// normals go as one group. False as soon as an axis separates.
// p_own_is_A: the polygon is the separator's first shape.
template <class Sep, class VertexTest>
static _FORCE_INLINE_ bool _sat2d_test_polygon_edges(Sep &separator, const ConvexPolygonShape2DSW *p_polygon, const Matrix32 &p_xform, bool p_rot, bool p_own_is_A, bool p_per_vertex, const VertexTest &p_vertex_test) {
	int count = p_polygon->get_point_count();
	const bool own = p_rot && p_polygon->has_own_ranges();
	for (int i = 0; i < count; i += 4) {
		_sw2d_lane x, y;
		p_polygon->get_xformed_segment_normals4(p_xform, p_rot, i, x, y);
		typename Sep::Axes4 normals;
		if (own) {
			separator.project_own_axes4(x, y, p_own_is_A, p_polygon, p_xform, i, normals);
		} else {
			separator.project_axes4(x, y, normals);
		}
		if (!p_per_vertex) {
			if (!separator.test_groups4(&normals, 1, MIN(4, count - i))) {
				return false;
			}
			continue;
		}
		for (int k = 0; k < 4 && i + k < count; k++) {
			if (!separator.test_axis_lane(normals, k)) {
				return false;
			}
			if (!p_vertex_test(_sw2d_xform(p_xform, p_polygon->get_point(i + k)))) {
				return false;
			}
		}
	}
	return true;
}

static _FORCE_INLINE_ bool _sat2d_no_vertex_test(const Vector2 &) {
	return true;
}

// The corner axes of the rectangle (p_rect under p_xform) for the point p and
// its moved twins. The rectangle stays put: B's motion moves the point the
// other way. p_point_is_A: the point belongs to the pair's first shape.
template <class Sep>
static _FORCE_INLINE_ bool _sat2d_test_circle_axes(bool castA, bool castB, Sep &separator, const RectangleShape2DSW *p_rect, const Matrix32 &p_xform, const Matrix32 &p_inv, const Vector2 &p_point, const Vector2 &p_shift_1, const Vector2 &p_shift_2) {
	// p_shift_1 is applied with castA-like flag, p_shift_2 with castB-like.
	if (!separator.test_axis(p_rect->get_circle_axis(p_xform, p_inv, p_point))) {
		return false;
	}
	if (castA && !separator.test_axis(p_rect->get_circle_axis(p_xform, p_inv, p_point + p_shift_1))) {
		return false;
	}
	if (castB && !separator.test_axis(p_rect->get_circle_axis(p_xform, p_inv, p_point + p_shift_2))) {
		return false;
	}
	if (castA && castB && !separator.test_axis(p_rect->get_circle_axis(p_xform, p_inv, p_point + p_shift_2 + p_shift_1))) {
		return false;
	}
	return true;
}

/* Verdict-only queries with a circle */

// A query that wants only the verdict (no contact callback, no cached axis to
// test first) between two unswept shapes without margins, one of them a
// circle whose basis is a rotation, often has a sure answer measured in
// double without square roots:
// - when the circle reaches a point of the other shape with room to spare,
//   that point's projection lies in the other shape's range and inside the
//   circle's along any axis, farther from their ends than all the rounding of
//   the axis and the ranges: no axis the pair routine tests separates the
//   shapes, the first one records a depth, and the verdict is a collision;
//   nothing would be written (the cached axis changes only on a separation or
//   after contacts);
// - when the other shape is convex and its closest point lies beyond the
//   circle with room to spare, the axis toward that point (an edge's normal,
//   or the axis to a corner or end) separates the shapes, and the routine
//   tests it; as that first separating axis would be written back, this answer
//   is taken only without a cached axis.
// A case too close to call takes the pair routine's own road.
static _FORCE_INLINE_ bool _sat2d_verdict_only(const _CollectorCallback2D *p_collector, const Vector2 &p_motion_a, const Vector2 &p_motion_b, real_t p_margin_A, real_t p_margin_B) {
	return !p_collector->contact_callback && (!p_collector->cached_axis || _sw2d_is_zero(*p_collector->cached_axis)) &&
	       _sw2d_is_zero(p_motion_a) && _sw2d_is_zero(p_motion_b) && p_margin_A == 0 && p_margin_B == 0;
}

enum _Sat2dSure {
	SAT2D_UNSURE,
	SAT2D_SURE_HIT,
	SAT2D_SURE_MISS,
};

// The lesser and the greater of two numbers (std::fmin and std::fmax are
// calls).
static _FORCE_INLINE_ double _sat2d_lesser(double p_a, double p_b) {
	return p_a < p_b ? p_a : p_b;
}

static _FORCE_INLINE_ double _sat2d_greater(double p_a, double p_b) {
	return p_a < p_b ? p_b : p_a;
}

// Whether the bounds [p_lo_x, p_hi_x] x [p_lo_y, p_hi_y] and the bounds of
// the segment from p to q lie more than p_gap apart along x or y.
static _FORCE_INLINE_ bool _sat2d_bounds_apart(double p_gap, double p_lo_x, double p_hi_x, double p_lo_y, double p_hi_y, double p_px, double p_py, double p_qx, double p_qy) {
	return _sat2d_lesser(p_px, p_qx) - p_hi_x > p_gap || p_lo_x - _sat2d_greater(p_px, p_qx) > p_gap ||
	       _sat2d_lesser(p_py, p_qy) - p_hi_y > p_gap || p_lo_y - _sat2d_greater(p_py, p_qy) > p_gap;
}

// Squared distances from the circle's centre to the other shape's core (the
// shape less p_other_radius): below hit2 it surely collides, above miss2 it
// surely does not. hit2 is 0 when nothing is sure (a scaled circle, numbers
// too large). slack2 is the square of the rounding allowed for.
struct _Sat2dReach {
	double hit2 = 0;
	double miss2 = 0;
	double hit = 0;
	double miss = 0;
	double slack2 = 0;

	_FORCE_INLINE_ _Sat2dReach(const CircleShape2DSW *p_circle, const Matrix32 &p_circle_xform, const Shape2DSW *p_other, const Matrix32 &p_other_xform, real_t p_other_radius) {
		if (!_sw2d_is_rotation(p_circle_xform)) {
			return;
		}
		const Rect2 &box = p_other->get_aabb();
		// At least the bounds' largest coordinate.
		double extent = std::fabs(box.pos.x) + std::fabs(box.pos.y) + std::fabs(box.pos.x + box.size.x) + std::fabs(box.pos.y + box.size.y);
		const Vector2 *a = p_circle_xform.cols;
		const Vector2 *b = p_other_xform.cols;
		// Every number the routine's float steps meet is below this scale;
		// their rounding, and a rotation basis's departure from unit length,
		// stay far below 2^-14 of it.
		double scale = std::fabs(a[2].x) + std::fabs(a[2].y) + p_circle->get_radius() + std::fabs(b[2].x) + std::fabs(b[2].y) +
		               (std::fabs(b[0].x) + std::fabs(b[0].y) + std::fabs(b[1].x) + std::fabs(b[1].y)) * extent + p_other_radius;
		set(scale, (double)p_circle->get_radius() + p_other_radius);
	}

	// For shapes whose numbers stay below p_scale, reaching p_reach apart.
	_FORCE_INLINE_ _Sat2dReach(double p_scale, double p_reach) {
		set(p_scale, p_reach);
	}

	_FORCE_INLINE_ void set(double p_scale, double p_reach) {
		if (!(p_scale < 1e12)) {
			return;
		}
		double slack = p_scale * (1.0 / 16384);
		slack2 = slack * slack;
		if (p_reach > slack) {
			hit = p_reach - slack;
			hit2 = hit * hit;
		}
		miss = p_reach + slack;
		miss2 = miss * miss;
	}

	// Whether the bounds [p_lo_x, p_hi_x] x [p_lo_y, p_hi_y] and the bounds
	// of the segment from p to q lie farther apart along x or y than the
	// reach and its slack.
	_FORCE_INLINE_ bool bounds_apart(double p_lo_x, double p_hi_x, double p_lo_y, double p_hi_y, double p_px, double p_py, double p_qx, double p_qy) const {
		return _sat2d_bounds_apart(miss, p_lo_x, p_hi_x, p_lo_y, p_hi_y, p_px, p_py, p_qx, p_qy);
	}

	// Which side of an edge (p_ex, p_ey) a point lies on, from their cross
	// product: left, right, or, within the slack of the edge's line, either
	// (both flags), as its rounding could put it on either side. Only an
	// edge of no length says neither. An outline without area (its points
	// on one line, placed by a nearly singular basis) gives a point on that
	// line cross products that are rounding alone, whose signs can agree on
	// every edge and so put the point inside.
	_FORCE_INLINE_ void side(double p_cross, double p_ex, double p_ey, bool &r_left, bool &r_right) const {
		double ee = p_ex * p_ex + p_ey * p_ey;
		bool unclear = ee > 0 && p_cross * p_cross <= slack2 * ee;
		r_left = r_left || p_cross > 0 || unclear;
		r_right = r_right || p_cross < 0 || unclear;
	}

	_FORCE_INLINE_ _Sat2dSure point(double p_dx, double p_dy) const {
		double d2 = p_dx * p_dx + p_dy * p_dy;
		return d2 < hit2 ? SAT2D_SURE_HIT : (hit2 > 0 && d2 > miss2 ? SAT2D_SURE_MISS : SAT2D_UNSURE);
	}

	// The segment from p_a to p_b against the point p_c.
	_FORCE_INLINE_ _Sat2dSure segment(double p_cx, double p_cy, double p_ax, double p_ay, double p_bx, double p_by) const {
		double ex = p_bx - p_ax;
		double ey = p_by - p_ay;
		double wx = p_cx - p_ax;
		double wy = p_cy - p_ay;
		double t = wx * ex + wy * ey;
		double ee = ex * ex + ey * ey;
		if (t <= 0) {
			return point(wx, wy);
		}
		if (t >= ee) {
			return point(p_cx - p_bx, p_cy - p_by);
		}
		// The squared distance to the line is cross^2 / ee.
		double cross = wx * ey - wy * ex;
		double c2 = cross * cross;
		return c2 < hit2 * ee ? SAT2D_SURE_HIT : (hit2 > 0 && c2 > miss2 * ee ? SAT2D_SURE_MISS : SAT2D_UNSURE);
	}

	// (segments and segment_outline are for a reach with hit2 > 0.)
	// The segments from p to q and from a to b: a hit when they cross or come
	// within the reach, a miss when they do not cross and each end lies
	// beyond the reach of the other segment (then one of the ends is their
	// closest point).
	_FORCE_INLINE_ _Sat2dSure segments(double p_px, double p_py, double p_qx, double p_qy, double p_ax, double p_ay, double p_bx, double p_by) const {
		if (bounds_apart(_sat2d_lesser(p_ax, p_bx), _sat2d_greater(p_ax, p_bx), _sat2d_lesser(p_ay, p_by), _sat2d_greater(p_ay, p_by), p_px, p_py, p_qx, p_qy)) {
			return SAT2D_SURE_MISS;
		}
		double dx = p_qx - p_px;
		double dy = p_qy - p_py;
		double ex = p_bx - p_ax;
		double ey = p_by - p_ay;
		// The sides of a and b of the line through p and q, of p and q of the
		// line through a and b.
		double sa = dx * (p_ay - p_py) - dy * (p_ax - p_px);
		double sb = dx * (p_by - p_py) - dy * (p_bx - p_px);
		double sp = ex * (p_py - p_ay) - ey * (p_px - p_ax);
		double sq = ex * (p_qy - p_ay) - ey * (p_qx - p_ax);
		if (sa * sb < 0 && sp * sq < 0) {
			return SAT2D_SURE_HIT;
		}
		_Sat2dSure ends[4] = {
			segment(p_px, p_py, p_ax, p_ay, p_bx, p_by),
			segment(p_qx, p_qy, p_ax, p_ay, p_bx, p_by),
			segment(p_ax, p_ay, p_px, p_py, p_qx, p_qy),
			segment(p_bx, p_by, p_px, p_py, p_qx, p_qy),
		};
		bool missed = true;
		for (_Sat2dSure e : ends) {
			if (e == SAT2D_SURE_HIT) {
				return SAT2D_SURE_HIT;
			}
			missed = missed && e == SAT2D_SURE_MISS;
		}
		return missed ? SAT2D_SURE_MISS : SAT2D_UNSURE;
	}

	// The segment from p to q against the outline of p_count points
	// (p_point(i, x, y) gives point i): a hit when the segment crosses an
	// edge or comes within the reach of one, or p lies inside (as outline()
	// finds it); a miss when none of that holds and every point lies beyond
	// the reach of the segment and each end of the segment beyond the reach
	// of every edge it does not lie behind, which for a convex outline is the
	// caller's to take. p_winding: 1 for points wound counter-clockwise, -1
	// clockwise, 0 when unknown. An end outside a convex outline is closest
	// to a corner or to an edge it lies in front of, and the corners are
	// measured against the whole segment: the edges it lies behind are
	// skipped.
	template <class F>
	_FORCE_INLINE_ _Sat2dSure segment_outline(int p_count, const F &p_point, double p_px, double p_py, double p_qx, double p_qy, int p_winding) const {
		double dx = p_qx - p_px;
		double dy = p_qy - p_py;
		double first_x, first_y;
		p_point(0, first_x, first_y);
		double ax = first_x, ay = first_y;
		double sa = dx * (ay - p_py) - dy * (ax - p_px);
		_Sat2dSure first = segment(ax, ay, p_px, p_py, p_qx, p_qy);
		if (first == SAT2D_SURE_HIT) {
			return SAT2D_SURE_HIT;
		}
		bool left = false, right = false, all_missed = first == SAT2D_SURE_MISS;
		for (int i = 1; i <= p_count; i++) {
			double bx = first_x, by = first_y;
			_Sat2dSure at_b = first;
			if (i < p_count) {
				p_point(i, bx, by);
				at_b = segment(bx, by, p_px, p_py, p_qx, p_qy);
				if (at_b == SAT2D_SURE_HIT) {
					return SAT2D_SURE_HIT;
				}
			}
			double sb = dx * (by - p_py) - dy * (bx - p_px);
			double ex = bx - ax;
			double ey = by - ay;
			double cp = ex * (p_py - ay) - ey * (p_px - ax);
			double cq = ex * (p_qy - ay) - ey * (p_qx - ax);
			if (sa * sb < 0 && cp * cq < 0) {
				return SAT2D_SURE_HIT;
			}
			_Sat2dSure at_p = p_winding * cp <= 0 ? segment(p_px, p_py, ax, ay, bx, by) : SAT2D_SURE_MISS;
			_Sat2dSure at_q = p_winding * cq <= 0 ? segment(p_qx, p_qy, ax, ay, bx, by) : SAT2D_SURE_MISS;
			if (at_p == SAT2D_SURE_HIT || at_q == SAT2D_SURE_HIT) {
				return SAT2D_SURE_HIT;
			}
			all_missed = all_missed && at_b == SAT2D_SURE_MISS && at_p == SAT2D_SURE_MISS && at_q == SAT2D_SURE_MISS;
			side(cp, ex, ey, left, right);
			ax = bx;
			ay = by;
			sa = sb;
		}
		if (left != right) {
			return SAT2D_SURE_HIT;
		}
		return all_missed ? SAT2D_SURE_MISS : SAT2D_UNSURE;
	}

	// The outline of p_count points (p_point(i, x, y) gives point i) against
	// the point p_c: a hit when an edge passes close or when p_c lies inside
	// (on the same side of every edge, strictly of one, whichever the winding,
	// and beyond the slack of every edge's line but those of no length: then
	// it winds around p_c, which lies inside the points' hull). Misses are
	// the caller's to take, for a convex outline.
	template <class F>
	_FORCE_INLINE_ _Sat2dSure outline(int p_count, const F &p_point, double p_cx, double p_cy) const {
		double first_x, first_y;
		p_point(0, first_x, first_y);
		double ax = first_x, ay = first_y;
		bool left = false, right = false, all_missed = true;
		for (int i = 1; i <= p_count; i++) {
			double bx = first_x, by = first_y;
			if (i < p_count) {
				p_point(i, bx, by);
			}
			_Sat2dSure edge = segment(p_cx, p_cy, ax, ay, bx, by);
			if (edge == SAT2D_SURE_HIT) {
				return SAT2D_SURE_HIT;
			}
			all_missed = all_missed && edge == SAT2D_SURE_MISS;
			double ex = bx - ax;
			double ey = by - ay;
			side(ex * (p_cy - ay) - ey * (p_cx - ax), ex, ey, left, right);
			ax = bx;
			ay = by;
		}
		if (left != right) {
			return SAT2D_SURE_HIT;
		}
		return all_missed ? SAT2D_SURE_MISS : SAT2D_UNSURE;
	}
};

// Ends the routine with a sure answer: true when it was taken.
static _FORCE_INLINE_ bool _sat2d_take_sure(_Sat2dSure p_sure, _CollectorCallback2D *p_collector) {
	if (p_sure == SAT2D_SURE_HIT) {
		p_collector->has_collided = true;
		return true;
	}
	return p_sure == SAT2D_SURE_MISS && !p_collector->cached_axis;
}

// p_point placed by p_xform, in double.
#define SAT2D_XFORM_D(m_xform, m_point, r_x, r_y)                                                       \
	r_x = (double)(m_xform).cols[0].x * (m_point).x + (double)(m_xform).cols[1].x * (m_point).y + (m_xform).cols[2].x; \
	r_y = (double)(m_xform).cols[0].y * (m_point).x + (double)(m_xform).cols[1].y * (m_point).y + (m_xform).cols[2].y

/* Verdict-only queries with a capsule */

// A capsule whose basis is a rotation is its core segment widened by its
// radius along every axis, and margins widen both shapes of a pair the same
// way, so the sure answers above hold for a capsule against a segment, a
// rectangle, another capsule or a convex polygon, measured from the
// capsule's core to the other shape (its core for a capsule) against the
// radii and margins summed: a hit needs only a point of each closer than the
// reach, whatever the other's placement; a miss needs the routine's axes to
// include the one between the closest features, which they do for a segment
// (its normal, the capsule's, and the axes between their ends), a rectangle
// placed by a rotation (its own axes and its corners'), a capsule, and a
// polygon of convex outline placed by a rotation (its edges' normals and
// its vertices' axes).
static _FORCE_INLINE_ bool _sat2d_capsule_verdict_only(const _CollectorCallback2D *p_collector, const Vector2 &p_motion_a, const Vector2 &p_motion_b, real_t p_margin_A, real_t p_margin_B) {
	return !p_collector->contact_callback && (!p_collector->cached_axis || _sw2d_is_zero(*p_collector->cached_axis)) &&
	       _sw2d_is_zero(p_motion_a) && _sw2d_is_zero(p_motion_b) && p_margin_A >= 0 && p_margin_B >= 0;
}

// Above every coordinate p_shape takes under p_xform: its bounds' corners
// through the basis, and the placement.
static _FORCE_INLINE_ double _sat2d_placed_scale(const Shape2DSW *p_shape, const Matrix32 &p_xform) {
	const Rect2 &box = p_shape->get_aabb();
	double extent = std::fabs(box.pos.x) + std::fabs(box.pos.y) + std::fabs(box.pos.x + box.size.x) + std::fabs(box.pos.y + box.size.y);
	const Vector2 *b = p_xform.cols;
	return std::fabs(b[2].x) + std::fabs(b[2].y) + (std::fabs(b[0].x) + std::fabs(b[0].y) + std::fabs(b[1].x) + std::fabs(b[1].y)) * extent;
}

// Whether (p_qx, p_qy), in p_in's own frame, lies inside the bounds of its
// points and inside their hull farther than sqrt(p_room2) from every edge's
// line, all on one side.
static _FORCE_INLINE_ bool _sat2d_deep_inside_local(const ConvexPolygonShape2DSW *p_in, double p_room2, double p_qx, double p_qy) {
	// Outside the points' bounds it lies outside their hull.
	const Rect2 &box = p_in->get_aabb();
	if (p_qx < box.pos.x || p_qy < box.pos.y || p_qx > (double)box.pos.x + box.size.x || p_qy > (double)box.pos.y + box.size.y) {
		return false;
	}
	int count = p_in->get_point_count();
	const ConvexPolygonShape2DSW::Point *points = p_in->get_points();
	double ax = points[count - 1].pos.x, ay = points[count - 1].pos.y;
	// Every edge is judged, without early exits: the flags gather.
	bool far = true, left = false, right = false;
	for (int i = 0; i < count; i++) {
		double bx = points[i].pos.x, by = points[i].pos.y;
		double ex = bx - ax;
		double ey = by - ay;
		double cross = ex * (p_qy - ay) - ey * (p_qx - ax);
		// Distance to the line cross / |e|; a zero edge fails.
		far &= cross * cross > p_room2 * (ex * ex + ey * ey);
		left |= cross > 0;
		right |= cross < 0;
		ax = bx;
		ay = by;
	}
	return far && left != right;
}

// (p_x, p_y) taken into the frame of p_xf, a rotation (_sw2d_is_rotation),
// by its transposed basis. That basis is s R, R a rotation and s within 1e-6
// of 1: the point lies within 2.2e-6 of the scale of where the exact inverse
// takes it, and distances change by the factor s, so that farther than twice
// the room from every edge's line of the stored points it lies farther than
// the room from every placed one, on the same side.
static _FORCE_INLINE_ void _sat2d_to_rotated_frame(const Matrix32 &p_xf, double p_x, double p_y, double &r_qx, double &r_qy) {
	const Vector2 *c = p_xf.cols;
	double dx = p_x - c[2].x;
	double dy = p_y - c[2].y;
	r_qx = c[0].x * dx + c[0].y * dy;
	r_qy = c[1].x * dx + c[1].y * dy;
}

// Whether (p_x, p_y) lies inside the hull of p_in's points placed by p_xf
// farther than p_room from every edge's line, all on one side.
static _FORCE_INLINE_ bool _sat2d_deep_inside(const ConvexPolygonShape2DSW *p_in, const Matrix32 &p_xf, double p_room, double p_x, double p_y) {
	if (_sw2d_is_rotation(p_xf)) {
		double qx, qy;
		_sat2d_to_rotated_frame(p_xf, p_x, p_y, qx, qy);
		return _sat2d_deep_inside_local(p_in, 4 * p_room * p_room, qx, qy);
	}
	int count = p_in->get_point_count();
	double first_x, first_y;
	SAT2D_XFORM_D(p_xf, p_in->get_point(0), first_x, first_y);
	double ax = first_x, ay = first_y;
	double room2 = p_room * p_room;
	bool far = true, left = false, right = false;
	for (int i = 1; i <= count; i++) {
		double bx = first_x, by = first_y;
		if (i < count) {
			SAT2D_XFORM_D(p_xf, p_in->get_point(i), bx, by);
		}
		double ex = bx - ax;
		double ey = by - ay;
		double cross = ex * (p_y - ay) - ey * (p_x - ax);
		far &= cross * cross > room2 * (ex * ex + ey * ey);
		left |= cross > 0;
		right |= cross < 0;
		ax = bx;
		ay = by;
	}
	return far && left != right;
}

// The ends of the capsule's core under p_xform, in double.
struct _Sat2dCore {
	double px, py, qx, qy;
	_FORCE_INLINE_ _Sat2dCore(const CapsuleShape2DSW *p_capsule, const Matrix32 &p_xform) {
		const Vector2 *r = p_xform.cols;
		double h = p_capsule->get_height() * 0.5;
		px = r[2].x + r[1].x * h;
		py = r[2].y + r[1].y * h;
		qx = r[2].x - r[1].x * h;
		qy = r[2].y - r[1].y * h;
	}
};

// The reach of a capsule pair (shapes p_a and p_b, their radii and margins
// summed in p_reach).
static _FORCE_INLINE_ _Sat2dReach _sat2d_pair_reach(double p_reach, const Shape2DSW *p_a, const Matrix32 &p_xform_a, const Shape2DSW *p_b, const Matrix32 &p_xform_b) {
	return _Sat2dReach(_sat2d_placed_scale(p_a, p_xform_a) + _sat2d_placed_scale(p_b, p_xform_b) + p_reach, p_reach);
}

// Whether p_gap, measured along an axis of squared length p_nn, is more than
// p_reach.
static _FORCE_INLINE_ bool _sat2d_gap_beyond(double p_gap, double p_nn, double p_reach) {
	return p_gap > 0 && p_gap * p_gap > p_reach * p_reach * p_nn;
}

// The gap between the ranges [p_lo_a, p_hi_a] and [p_lo_b, p_hi_b], negative
// where they overlap.
static _FORCE_INLINE_ double _sat2d_gap(double p_lo_a, double p_hi_a, double p_lo_b, double p_hi_b) {
	return _sat2d_greater(p_lo_b - p_hi_a, p_lo_a - p_hi_b);
}

// Ends the routine with its first axis p_axis, which surely separates the
// shapes: written back as the routine writes it (a tiny one tested as
// (0, 1)).
static _FORCE_INLINE_ bool _sat2d_take_first_axis(const Vector2 &p_axis, _CollectorCallback2D *p_collector) {
	if (p_collector->cached_axis) {
		bool tiny = std::fabs(p_axis.x) < 0.00001f && std::fabs(p_axis.y) < 0.00001f;
		*p_collector->cached_axis = tiny ? Vector2(0, 1) : p_axis;
	}
	return true;
}

// The capsule's core (p_core) against the other shape of the pair (p_a or
// p_b), the outline of p_count points placed by p_xform, wound as p_winding
// (see segment_outline); a miss only when p_misses (the routine's axes are
// complete). p_local(i, x, y) gives point i in the shape's own frame, within
// p_bounds, and p_range(nx, ny, lo, hi) the outline's range along (nx, ny)
// there. Under a rotation the core is taken into that frame instead, which
// keeps distances, and a core beyond the bounds, or beyond the outline's
// range along the core's normal, misses without the walk. The routine's
// first axes, which a miss writes back: p_box, the outline's own two axes
// (a rectangle's), then the capsule's normal (the x column of
// p_capsule_xform); otherwise the capsule's normal.
template <class F, class R>
static _FORCE_INLINE_ bool _sat2d_core_outline(_CollectorCallback2D *p_collector, const _Sat2dCore &p_core, double p_reach, const Shape2DSW *p_a, const Matrix32 &p_xform_a, const Shape2DSW *p_b, const Matrix32 &p_xform_b, const Matrix32 &p_xform, const Matrix32 &p_capsule_xform, const Rect2 &p_bounds, int p_count, const F &p_local, const R &p_range, int p_winding, bool p_misses, bool p_box) {
	const Vector2 *r = p_xform.cols;
	if (_sw2d_is_rotation(p_xform)) {
		double dpx = p_core.px - r[2].x, dpy = p_core.py - r[2].y;
		double dqx = p_core.qx - r[2].x, dqy = p_core.qy - r[2].y;
		double px = r[0].x * dpx + r[0].y * dpy, py = r[1].x * dpx + r[1].y * dpy;
		double qx = r[0].x * dqx + r[0].y * dqy, qy = r[1].x * dqx + r[1].y * dqy;
		// The gaps along the frame's axes, and along the core's normal
		// n = (p - q) turned (|n| = |p - q|), where the core lies at n.p.
		double gap_x = _sat2d_gap(p_bounds.pos.x, (double)p_bounds.pos.x + p_bounds.size.x, _sat2d_lesser(px, qx), _sat2d_greater(px, qx));
		double gap_y = _sat2d_gap(p_bounds.pos.y, (double)p_bounds.pos.y + p_bounds.size.y, _sat2d_lesser(py, qy), _sat2d_greater(py, qy));
		double nx = qy - py, ny = px - qx;
		double nn = nx * nx + ny * ny;
		double at = nx * px + ny * py;
		double lo, hi;
		p_range(nx, ny, lo, hi);
		double gap_n = _sat2d_gap(lo, hi, at, at);
		bool out = gap_x > p_reach || gap_y > p_reach || _sat2d_gap_beyond(gap_n, nn, p_reach);
		// Whether one of the routine's first axes may separate them.
		bool lead = p_box ? out : _sat2d_gap_beyond(gap_n, nn, p_reach);
		if (out && !lead && (p_collector->cached_axis || !p_misses)) {
			return false; // no hit to be had, and no miss to take
		}
		_Sat2dReach sure = _sat2d_pair_reach(p_reach, p_a, p_xform_a, p_b, p_xform_b);
		if (!(sure.hit2 > 0)) {
			return false;
		}
		if (out) {
			if (p_box) {
				// The box's axes first, then the capsule's normal: each one
				// before the separating one must surely overlap.
				if (gap_x > sure.miss) {
					return _sat2d_take_first_axis(_sw2d_normalized(p_xform.cols[0]), p_collector);
				}
				if (gap_x < sure.hit && gap_y > sure.miss) {
					return _sat2d_take_first_axis(_sw2d_normalized(p_xform.cols[1]), p_collector);
				}
				if (gap_x < sure.hit && gap_y < sure.hit && _sat2d_gap_beyond(gap_n, nn, sure.miss)) {
					return _sat2d_take_first_axis(_sw2d_normalized(p_capsule_xform.cols[0]), p_collector);
				}
			} else if (_sat2d_gap_beyond(gap_n, nn, sure.miss)) {
				return _sat2d_take_first_axis(_sw2d_normalized(p_capsule_xform.cols[0]), p_collector);
			}
			return !p_collector->cached_axis && p_misses && (gap_x > sure.miss || gap_y > sure.miss || _sat2d_gap_beyond(gap_n, nn, sure.miss));
		}
		_Sat2dSure verdict = sure.segment_outline(p_count, p_local, px, py, qx, qy, p_winding);
		return _sat2d_take_sure(verdict == SAT2D_SURE_MISS && !p_misses ? SAT2D_UNSURE : verdict, p_collector);
	}
	auto placed = [&](int p_i, double &r_x, double &r_y) __attribute__((always_inline)) {
		double lx, ly;
		p_local(p_i, lx, ly);
		r_x = r[0].x * lx + r[1].x * ly + r[2].x;
		r_y = r[0].y * lx + r[1].y * ly + r[2].y;
	};
	_Sat2dReach sure = _sat2d_pair_reach(p_reach, p_a, p_xform_a, p_b, p_xform_b);
	if (sure.hit2 > 0 && sure.segment_outline(p_count, placed, p_core.px, p_core.py, p_core.qx, p_core.qy, 0) == SAT2D_SURE_HIT) {
		p_collector->has_collided = true;
		return true;
	}
	return false;
}

// Two segments, the first one's normal the routine's first axis p_axis (as
// the routine takes it; (p_nx, p_ny) unnormalised): p, q the first's ends,
// a, b the second's.
static _FORCE_INLINE_ bool _sat2d_core_segments(_CollectorCallback2D *p_collector, double p_reach, const Shape2DSW *p_a, const Matrix32 &p_xform_a, const Shape2DSW *p_b, const Matrix32 &p_xform_b, double p_px, double p_py, double p_qx, double p_qy, double p_ax, double p_ay, double p_bx, double p_by, double p_nx, double p_ny, const Vector2 &p_axis) {
	double nn = p_nx * p_nx + p_ny * p_ny;
	double at_p = p_nx * p_px + p_ny * p_py, at_q = p_nx * p_qx + p_ny * p_qy;
	double at_a = p_nx * p_ax + p_ny * p_ay, at_b = p_nx * p_bx + p_ny * p_by;
	double gap = _sat2d_gap(_sat2d_lesser(at_p, at_q), _sat2d_greater(at_p, at_q), _sat2d_lesser(at_a, at_b), _sat2d_greater(at_a, at_b));
	bool lead = _sat2d_gap_beyond(gap, nn, p_reach);
	bool out = lead || _sat2d_bounds_apart(p_reach, _sat2d_lesser(p_px, p_qx), _sat2d_greater(p_px, p_qx), _sat2d_lesser(p_py, p_qy), _sat2d_greater(p_py, p_qy), p_ax, p_ay, p_bx, p_by);
	if (out && !lead && p_collector->cached_axis) {
		return false; // no hit to be had, and the miss could not be taken
	}
	_Sat2dReach sure = _sat2d_pair_reach(p_reach, p_a, p_xform_a, p_b, p_xform_b);
	if (!(sure.hit2 > 0)) {
		return false;
	}
	if (lead && _sat2d_gap_beyond(gap, nn, sure.miss)) {
		return _sat2d_take_first_axis(p_axis, p_collector);
	}
	if (out && p_collector->cached_axis) {
		return false;
	}
	return _sat2d_take_sure(sure.segments(p_px, p_py, p_qx, p_qy, p_ax, p_ay, p_bx, p_by), p_collector);
}

/* Contacts with a circle by its closest feature */

// With contacts wanted, between an unswept circle whose basis is a rotation
// and an unswept convex shape, without margins and without a cached axis to
// test first, the axis of least penetration among a routine's candidates is
// the one toward the feature of the other shape closest to the circle's
// centre: an edge's normal, or the axis to a corner or an end (for a centre
// inside, the normal of the nearest edge). Along any axis the two overlap
// by at least the least distance that parts them, and that axis gives just
// that distance. These roads find the feature directly and take its axis
// alone through the routine's range, depth and support steps, so the
// contacts are the routine's to rounding (the circle's range and support use
// its radius as is, where the routine measures it through the basis).
// A depth along that axis within the slack of rounding (near touching, where
// another candidate might separate the shapes by a rounding), or numbers too
// large, take the routine's own road, which then gives the verdict and the
// separating axis written back.

// The slack of rounding for numbers below p_scale (every float step of a
// range rounds by less than 2^-22 of it); infinite, which no depth beats,
// when the scale is too large for the depth bookkeeping (or not finite).
static _FORCE_INLINE_ real_t _sat2d_feature_slack(real_t p_scale) {
	return p_scale < 1e13f ? p_scale * (1.0f / 65536) : INFINITY;
}

// The foot of the perpendicular from p_point on the edge from p_b0 to p_b1
// (p_b0 itself for an edge shorter than 1e-10), kept on the edge: an edge
// support is chosen in its shape's own space, and a placement that
// squeezes the shape (a zero column) can lay the edge along the normal,
// where the foot on its line would fall beyond both ends.
static _FORCE_INLINE_ Vector2 _sat2d_foot_on_edge(const Vector2 &p_point, const Vector2 &p_b0, const Vector2 &p_b1) {
	real_t ex = p_b1.x - p_b0.x;
	real_t ey = p_b1.y - p_b0.y;
	real_t ee = ex * ex + ey * ey;
	if (ee < 1e-20f) {
		return p_b0;
	}
	real_t t = (ex * (p_point.x - p_b0.x) + ey * (p_point.y - p_b0.y)) / ee;
	if (t < 0) {
		t = 0;
	} else if (t > 1) {
		t = 1;
	}
	return Vector2(p_b0.x + ex * t, p_b0.y + ey * t);
}

// The contacts of the circle (centre p_centre, radius p_radius; the pair's
// first shape when p_circle_first) and p_other along p_axis, as the
// separator gives them when p_axis is the axis of least depth. False, with
// nothing written, when the depth is within p_slack or not a number, the
// other shape has no support along it, or p_axis is no direction (a centre
// closer to a corner than a float's square can tell: the offset does not
// normalise, and the separator's stand-in axis across it says nothing of
// the gap). p_collector is the query's collector or a road's report
// (_Sat2dRoadReport), which keeps the pair until the road has decided.
template <class S, class C>
static _FORCE_INLINE_ bool _sat2d_circle_feature_contacts(const S *p_other, const Matrix32 &p_other_xform, bool p_other_rot, const Vector2 &p_centre, real_t p_radius, bool p_circle_first, const Vector2 &p_axis, real_t p_slack, C *p_collector) {
	const Vector2 &axis = p_axis;
	if (std::fabs(axis.x) < 0.00001f && std::fabs(axis.y) < 0.00001f) {
		return false;
	}
	real_t other_min, other_max;
	p_other->project_range(axis, p_other_xform, other_min, other_max);
	real_t d = axis.x * p_centre.x + axis.y * p_centre.y;
	real_t circle_min = d - p_radius;
	real_t circle_max = d + p_radius;
	real_t dmin = p_circle_first ? other_min - circle_max : circle_min - other_max;
	real_t dmax = p_circle_first ? other_max - circle_min : circle_max - other_min;
	dmin = -dmin;
	if (!(dmin > p_slack && dmax > p_slack)) {
		return false;
	}
	// The axis points from the second shape toward the first.
	Vector2 n = dmax < dmin ? axis : -axis;

	// The first shape's supports along -n, the second's along n.
	Vector2 other_points[2];
	int other_count = 0;
	Vector2 dir = _sw2d_basis_xform_inv(p_other_xform, p_circle_first ? n : -n);
	p_other->get_supports_inline(p_other_rot ? dir : _sw2d_normalized(dir), other_points, other_count);
	if (other_count != 1 && other_count != 2) {
		return false; // no support (an empty shape): the routine decides
	}
	p_collector->has_collided = true;
	p_collector->set_collision_normal(n);
	Vector2 circle_point = p_circle_first ? p_centre - n * p_radius : p_centre + n * p_radius;
	Vector2 other_point = _sw2d_xform(p_other_xform, other_points[0]);
	if (other_count == 2) {
		// The point against an edge: its foot on the edge, by the edge's
		// squared length rather than its normalised direction (one division
		// instead of a root and two). The generator takes the foot on the
		// edge's line; the two agree wherever that foot is on the edge.
		other_point = _sat2d_foot_on_edge(circle_point, other_point, _sw2d_xform(p_other_xform, other_points[1]));
	}
	if (p_circle_first) {
		p_collector->call(circle_point, other_point);
	} else {
		p_collector->call(other_point, circle_point);
	}
	return true;
}

// The circle (centre p_centre, radius p_radius; the pair's first shape when
// p_circle_first) against a face of the other shape along the unit axis
// p_axis, with the other's range [p_other_min, p_other_max] along it: what
// _sat2d_circle_feature_contacts gives when the other's support toward the
// circle is an edge square to p_axis lying at that end of the range (the
// foot of the circle's point on the edge's line is then the point that far
// along p_axis). p_faces: 1 when the face lies at the range's greater end
// only, -1 at its lesser end only, 0 at both. 1 when answered; 0, with
// nothing written, when the depth is within p_slack or not a number; -1,
// with nothing written, when the support toward the circle is not the face.
template <class C>
static _FORCE_INLINE_ int _sat2d_circle_face_contacts(const Vector2 &p_axis, real_t p_other_min, real_t p_other_max, int p_faces, const Vector2 &p_centre, real_t p_radius, bool p_circle_first, real_t p_slack, C *p_collector) {
	real_t d = p_axis.x * p_centre.x + p_axis.y * p_centre.y;
	// The overlap on each side, as the separator measures it.
	real_t dmin = p_circle_first ? (d + p_radius) - p_other_min : p_other_max - (d - p_radius);
	real_t dmax = p_circle_first ? p_other_max - (d - p_radius) : (d + p_radius) - p_other_min;
	if (!(dmin > p_slack && dmax > p_slack)) {
		return 0;
	}
	// The axis points from the second shape toward the first; the other
	// shape's support toward the circle lies at its greater end when the
	// axis points toward the circle.
	bool along = dmax < dmin;
	bool greater = along == p_circle_first;
	if (p_faces != 0 && greater != (p_faces > 0)) {
		return -1;
	}
	Vector2 n = along ? p_axis : -p_axis;
	p_collector->has_collided = true;
	p_collector->set_collision_normal(n);
	Vector2 circle_point = p_circle_first ? p_centre - n * p_radius : p_centre + n * p_radius;
	real_t past = (p_axis.x * circle_point.x + p_axis.y * circle_point.y) - (greater ? p_other_max : p_other_min);
	Vector2 foot(circle_point.x - p_axis.x * past, circle_point.y - p_axis.y * past);
	if (p_circle_first) {
		p_collector->call(circle_point, foot);
	} else {
		p_collector->call(foot, circle_point);
	}
	return 1;
}

// The segment (first) and the circle: the end the centre lies beyond, else
// the segment's normal. The segment may be placed by any transform.
template <class C>
static _FORCE_INLINE_ bool _sat2d_segment_circle_by_feature(const SegmentShape2DSW *p_segment, const Matrix32 &p_xform_a, const CircleShape2DSW *p_circle, const Matrix32 &p_xform_b, C *p_collector) {
	// Both placements tested at once on the common road.
	const bool segment_rot = _sw2d_are_rotations(p_xform_a, p_xform_b);
	if (!segment_rot && !_sw2d_is_rotation(p_xform_b)) {
		return false;
	}
	Vector2 a, b;
	_sw2d_xform2(p_xform_a, p_segment->get_ends(), a, b);
	const Vector2 &c = p_xform_b.cols[2];
	real_t r = p_circle->get_radius();
	real_t slack = _sat2d_feature_slack(std::fabs(a.x) + std::fabs(a.y) + std::fabs(b.x) + std::fabs(b.y) + std::fabs(c.x) + std::fabs(c.y) + r);
	real_t ex = b.x - a.x;
	real_t ey = b.y - a.y;
	real_t t = (c.x - a.x) * ex + (c.y - a.y) * ey;
	Vector2 axis;
	if (t <= 0) {
		axis = _sw2d_normalized(a - c);
	} else if (t >= ex * ex + ey * ey) {
		axis = _sw2d_normalized(b - c);
	} else if (segment_rot) {
		// Turned by a rotation, the unit normal kept at set_data is the
		// placed one to rounding, and the segment lies along its line: its
		// range is one value, and it is its own support on both sides.
		axis = _sw2d_basis_xform(p_xform_a, p_segment->get_normal());
		if (std::fabs(axis.x) >= 0.00001f || std::fabs(axis.y) >= 0.00001f) {
			real_t at = axis.x * a.x + axis.y * a.y;
			return _sat2d_circle_face_contacts(axis, at, at, 0, c, r, false, slack, p_collector) > 0;
		}
	} else {
		axis = _sw2d_normalized(Vector2(ey, -ex));
	}
	return _sat2d_circle_feature_contacts(p_segment, p_xform_a, segment_rot, c, r, false, axis, slack, p_collector);
}

// The circle (first) and the rectangle: the corner beyond both faces the
// centre lies beyond, else the box axis of the face it lies beyond or, from
// inside, of the nearest face (the first axis on a tie, as tested first).
template <class C>
static _FORCE_INLINE_ bool _sat2d_circle_rectangle_by_feature(const CircleShape2DSW *p_circle, const Matrix32 &p_xform_a, const RectangleShape2DSW *p_rect, const Matrix32 &p_xform_b, C *p_collector) {
	if (!_sw2d_are_rotations(p_xform_a, p_xform_b)) {
		return false;
	}
	const Vector2 &c = p_xform_a.cols[2];
	const Vector2 *r = p_xform_b.cols;
	const Vector2 &e = p_rect->get_extents();
	real_t radius = p_circle->get_radius();
	real_t slack = _sat2d_feature_slack(std::fabs(c.x) + std::fabs(c.y) + radius + std::fabs(r[2].x) + std::fabs(r[2].y) + (std::fabs(e.x) + std::fabs(e.y)) * 2);
	real_t dx = c.x - r[2].x;
	real_t dy = c.y - r[2].y;
	real_t lx = r[0].x * dx + r[0].y * dy;
	real_t ly = r[1].x * dx + r[1].y * dy;
	real_t ox = std::fabs(lx) - e.x;
	real_t oy = std::fabs(ly) - e.y;
	Vector2 axis;
	if (ox > 0 && oy > 0) {
		Vector2 corner(lx < 0 ? -e.x : e.x, ly < 0 ? -e.y : e.y);
		axis = _sw2d_normalized(_sw2d_xform(p_xform_b, corner) - c);
	} else {
		// A face: along a box axis of a rotation the box's range is its
		// centre's place give or take that half extent, and the face on
		// either side is its support.
		bool x_face = ox >= oy;
		axis = x_face ? r[0] : r[1];
		real_t at = axis.x * r[2].x + axis.y * r[2].y;
		real_t half = x_face ? e.x : e.y;
		return _sat2d_circle_face_contacts(axis, at - half, at + half, 0, c, radius, true, slack, p_collector) > 0;
	}
	return _sat2d_circle_feature_contacts(p_rect, p_xform_b, true, c, radius, true, axis, slack, p_collector);
}

// The circle (first) and the capsule: the axis to the end of the capsule's
// core the centre lies beyond, else the capsule's side axis.
template <class C>
static _FORCE_INLINE_ bool _sat2d_circle_capsule_by_feature(const CircleShape2DSW *p_circle, const Matrix32 &p_xform_a, const CapsuleShape2DSW *p_capsule, const Matrix32 &p_xform_b, C *p_collector) {
	if (!_sw2d_are_rotations(p_xform_a, p_xform_b)) {
		return false;
	}
	const Vector2 &c = p_xform_a.cols[2];
	const Vector2 *r = p_xform_b.cols;
	real_t radius = p_circle->get_radius();
	real_t height = p_capsule->get_height();
	real_t slack = _sat2d_feature_slack(std::fabs(c.x) + std::fabs(c.y) + radius + std::fabs(r[2].x) + std::fabs(r[2].y) + (height + p_capsule->get_radius()) * 2);
	// The centre's place along the core, from the capsule's centre.
	real_t along = r[1].x * (c.x - r[2].x) + r[1].y * (c.y - r[2].y);
	// With the centre near the capsule's middle along the axis, both senses
	// of it give the same depth to rounding, and the routine's rounding
	// picks the side (both shapes' ranges are symmetric about their
	// centres): the routine then decides.
	if (along > height * -0.5f && along < height * 0.5f) {
		// The side axis of a rotation, unit to rounding as it stands (the
		// routine normalises it): the core lies square to it, so the
		// capsule's range along it is its centre's place give or take the
		// radius, and the side line on either hand is its support.
		const Vector2 &axis = r[0];
		real_t at = axis.x * r[2].x + axis.y * r[2].y;
		if (!(std::fabs((axis.x * c.x + axis.y * c.y) - at) > slack)) {
			return false;
		}
		real_t reach = p_capsule->get_radius();
		return _sat2d_circle_face_contacts(axis, at - reach, at + reach, 0, c, radius, true, slack, p_collector) > 0;
	}
	Vector2 axis = _sw2d_normalized(c - _sat2d_capsule_centre(p_xform_b, height, along > 0 ? 0.5f : -0.5f));
	Vector2 test = std::fabs(axis.x) < 0.00001f && std::fabs(axis.y) < 0.00001f ? Vector2(0, 1) : axis;
	if (!(std::fabs(test.x * (c.x - r[2].x) + test.y * (c.y - r[2].y)) > slack)) {
		return false;
	}
	return _sat2d_circle_feature_contacts(p_capsule, p_xform_b, true, c, radius, true, axis, slack, p_collector);
}

// The circle (first) against edge p_edge of a convex outline whose normals
// stand apart, along the edge's axis: the outline's range along it is the
// edge's own range moved by the axis' place of the origin, and the edge is
// the support when the circle lies on its outer side (no other edge can
// pass the support test then). Otherwise _sat2d_circle_feature_contacts.
template <class C>
static _FORCE_INLINE_ bool _sat2d_circle_polygon_face(const ConvexPolygonShape2DSW *p_polygon, const Matrix32 &p_xform, int p_edge, const Vector2 &p_centre, real_t p_radius, real_t p_slack, C *p_collector) {
	Vector2 axis = p_polygon->get_xformed_segment_normal(p_xform, true, p_edge);
	if (p_polygon->are_normals_apart() && p_polygon->has_own_ranges() && (std::fabs(axis.x) >= 0.00001f || std::fabs(axis.y) >= 0.00001f)) {
		real_t lo, hi;
		bool outward = p_polygon->get_own_range(p_edge, lo, hi);
		real_t origin = axis.x * p_xform.cols[2].x + axis.y * p_xform.cols[2].y;
		int answer = _sat2d_circle_face_contacts(axis, lo + origin, hi + origin, outward ? 1 : -1, p_centre, p_radius, true, p_slack, p_collector);
		if (answer >= 0) {
			return answer > 0;
		}
	}
	return _sat2d_circle_feature_contacts(p_polygon, p_xform, true, p_centre, p_radius, true, axis, p_slack, p_collector);
}

// The circle (first) and a convex outline: the edge the centre lies farthest
// beyond (the first of equal ones), then the end of it the centre lies
// beyond, if any.
template <class C>
static _FORCE_INLINE_ bool _sat2d_circle_polygon_by_feature(const CircleShape2DSW *p_circle, const Matrix32 &p_xform_a, const ConvexPolygonShape2DSW *p_polygon, const Matrix32 &p_xform_b, C *p_collector) {
	if (!p_polygon->is_convex_outline() || !_sw2d_are_rotations(p_xform_a, p_xform_b)) {
		return false;
	}
	const Vector2 &c = p_xform_a.cols[2];
	const Vector2 *r = p_xform_b.cols;
	real_t dx = c.x - r[2].x;
	real_t dy = c.y - r[2].y;
	real_t lx = r[0].x * dx + r[0].y * dy;
	real_t ly = r[1].x * dx + r[1].y * dy;
	const ConvexPolygonShape2DSW::Point *points = p_polygon->get_points();
	int count = p_polygon->get_point_count();
	// Four edges at a time: each lane keeps its greatest separation (a NaN
	// never wins: maxps keeps its second operand, the lane's best, when
	// either is NaN), then the first edge, in edge order, that holds the
	// greatest of the lanes. The edges are walked again for it rather than
	// their indices carried along: the first block mostly holds it.
	const float *pos = p_polygon->get_lanes();
	const float *nrm = p_polygon->get_normal_lanes();
	_sw2d_lane cx = _sw2d_splat(lx), cy = _sw2d_splat(ly);
	auto separation4 = [&](int p_first) __attribute__((always_inline)) {
		return _sw2d_load_lane(nrm + p_first * 2) * (cx - _sw2d_load_lane(pos + p_first * 2)) + _sw2d_load_lane(nrm + p_first * 2 + 4) * (cy - _sw2d_load_lane(pos + p_first * 2 + 4));
	};
	_sw2d_lane best4 = _sw2d_splat(-INFINITY);
	for (int i = 0; i < count; i += 4) {
		best4 = _sw2d_max_lane(separation4(i), best4);
	}
	_sw2d_lane top = _sw2d_max_lane(best4, __builtin_shufflevector(best4, best4, 1, 0, 3, 2));
	top = _sw2d_max_lane(top, __builtin_shufflevector(top, top, 2, 3, 0, 1));
	real_t best_sep = top[0];
	if (!(best_sep > -INFINITY)) {
		return false;
	}
	int best = 0;
	for (int i = 0; i < count; i += 4) {
		int at = _sw2d_lane_mask(separation4(i) == top);
		if (at) {
			best = i + __builtin_ctz(at);
			break;
		}
	}
	real_t radius = p_circle->get_radius();
	real_t slack = _sat2d_feature_slack(std::fabs(c.x) + std::fabs(c.y) + radius + std::fabs(r[2].x) + std::fabs(r[2].y) + p_polygon->get_extent_scale());
	// A centre beyond an edge by more than the radius: that edge's normal
	// parts the shapes, whatever the corner beyond which the centre seems
	// to lie. On a sliver whose edges meet at an angle the rounding cannot
	// tell apart, the edge of greatest separation can be the one whose end
	// the centre passed while the outline runs on beside it, and the axis
	// toward that corner then finds the shapes overlapping: the axes decide.
	const bool beyond_radius = best_sep > radius;
	Vector2 axis;
	if (const float *face = p_polygon->get_face_record(best)) {
		// The edge's record: the centre's place along the edge against its
		// ends', then the face straight from the edge's own axis and range.
		real_t along = lx * face[4] + ly * face[5];
		if (best_sep > 0 && along <= face[6]) {
			if (beyond_radius) {
				return false;
			}
			axis = _sw2d_normalized(c - _sw2d_xform(p_xform_b, points[best].pos));
		} else if (best_sep > 0 && along >= face[7]) {
			if (beyond_radius) {
				return false;
			}
			axis = _sw2d_normalized(c - _sw2d_xform(p_xform_b, points[best + 1 == count ? 0 : best + 1].pos));
		} else {
			axis = _sw2d_basis_xform(p_xform_b, Vector2(face[0], face[1]));
			if (std::fabs(axis.x) >= 0.00001f || std::fabs(axis.y) >= 0.00001f) {
				real_t origin = axis.x * r[2].x + axis.y * r[2].y;
				int answer = _sat2d_circle_face_contacts(axis, face[2] + origin, face[3] + origin, p_polygon->are_axes_outward() ? 1 : -1, c, radius, true, slack, p_collector);
				if (answer >= 0) {
					return answer > 0;
				}
			}
		}
		return _sat2d_circle_feature_contacts(p_polygon, p_xform_b, true, c, radius, true, axis, slack, p_collector);
	}
	const Vector2 &v1 = points[best].pos;
	const Vector2 &v2 = points[best + 1 == count ? 0 : best + 1].pos;
	if (best_sep > 0 && (lx - v1.x) * (v2.x - v1.x) + (ly - v1.y) * (v2.y - v1.y) <= 0) {
		if (beyond_radius) {
			return false;
		}
		axis = _sw2d_normalized(c - _sw2d_xform(p_xform_b, v1));
	} else if (best_sep > 0 && (lx - v2.x) * (v1.x - v2.x) + (ly - v2.y) * (v1.y - v2.y) <= 0) {
		if (beyond_radius) {
			return false;
		}
		axis = _sw2d_normalized(c - _sw2d_xform(p_xform_b, v2));
	} else {
		return _sat2d_circle_polygon_face(p_polygon, p_xform_b, best, c, radius, slack, p_collector);
	}
	return _sat2d_circle_feature_contacts(p_polygon, p_xform_b, true, c, radius, true, axis, slack, p_collector);
}

/* Segment against segment, rectangle, convex polygon, circle, capsule */

static void _collision_segment_segment(SAT2D_PAIR_ARGS) {
	SAT2D_BEGIN(SegmentShape2DSW, SegmentShape2DSW);

	Vector2 aa = _sw2d_xform(p_transform_a, shape_A->get_a());
	Vector2 ab = _sw2d_xform(p_transform_a, shape_A->get_b());
	Vector2 ba = _sw2d_xform(p_transform_b, shape_B->get_a());
	Vector2 bb = _sw2d_xform(p_transform_b, shape_B->get_b());

	SAT2D_QUEUE(shape_A->get_xformed_normal(p_transform_a));
	SAT2D_QUEUE(shape_B->get_xformed_normal(p_transform_b));

	if (withMargin) {
		SAT2D_QUEUE_PAIR(aa, ba);
		SAT2D_QUEUE_PAIR(aa, bb);
		SAT2D_QUEUE_PAIR(ab, ba);
		SAT2D_QUEUE_PAIR(ab, bb);
	} else {
		// Two segments on one line project to a single value on both normals:
		// only their directions can tell them apart.
		SAT2D_QUEUE(_sw2d_normalized(ab - aa));
		SAT2D_QUEUE(_sw2d_normalized(bb - ba));
	}
	SAT2D_FLUSH();

	separator.generate_contacts();
}

// The axes in turn, for what the closest feature does not answer.
// The normal and the two end axes of the segment (a, b) against the centre
// c, in the lanes, unit.
static _FORCE_INLINE_ void _sat2d_segment_circle_lanes(const Vector2 &a, const Vector2 &b, const Vector2 &c, _sw2d_lane &r_x, _sw2d_lane &r_y) {
	Vector2 d = b - a;
	const Vector2 axes[3] = { Vector2(d.y, -d.x), a - c, b - c };
	r_x = _sw2d_lane{ axes[0].x, axes[1].x, axes[2].x, axes[0].x };
	r_y = _sw2d_lane{ axes[0].y, axes[1].y, axes[2].y, axes[0].y };
	_sw2d_normalized_lane(r_x, r_y);
}

static __attribute__((noinline)) void _collision_segment_circle_axes(SAT2D_PAIR_ARGS) {
	if (_sat2d_verdict_only(p_collector, p_motion_a, p_motion_b, p_margin_A, p_margin_B)) {
		// The routine's three axes at once, by a test whose flags are known
		// to be clear (no motion, no margin, no cached axis to try first):
		// the same steps as below, without their tests.
		const SegmentShape2DSW *segment = static_cast<const SegmentShape2DSW *>(p_a);
		SeparatorAxisTest2D<SegmentShape2DSW, CircleShape2DSW> still(segment, p_transform_a, static_cast<const CircleShape2DSW *>(p_b), p_transform_b, p_collector, Vector2(), Vector2(), 0, 0);
		_sw2d_lane x, y;
		_sat2d_segment_circle_lanes(_sw2d_xform(p_transform_a, segment->get_a()), _sw2d_xform(p_transform_a, segment->get_b()), p_transform_b.cols[2], x, y);
		if (still.test_axes4(x, y, 3)) {
			still.generate_contacts(); // the verdict only: no callback
		}
		return;
	}

	SAT2D_BEGIN(SegmentShape2DSW, CircleShape2DSW);

	Vector2 a = _sw2d_xform(p_transform_a, shape_A->get_a());
	Vector2 b = _sw2d_xform(p_transform_a, shape_A->get_b());
	const Vector2 &c = p_transform_b.cols[2];

	if (!castA && !castB) {
		_sw2d_lane x, y;
		_sat2d_segment_circle_lanes(a, b, c, x, y);
		if (!separator.test_axes4(x, y, 3)) {
			return;
		}
	} else {
		SAT2D_TEST(shape_A->get_xformed_normal(p_transform_a));
		SAT2D_TEST_PAIR(a, c);
		SAT2D_TEST_PAIR(b, c);
	}

	separator.generate_contacts();
}


// The foot of the perpendicular from p_point on the line through p_from
// along the unit direction p_unit (either sense), as
// _generate_contacts_point_edge finds it, with the edge's direction known.
static _FORCE_INLINE_ Vector2 _sat2d_foot_on_unit_line(const Vector2 &p_point, const Vector2 &p_from, const Vector2 &p_unit) {
	real_t d = p_unit.x * (p_point.x - p_from.x) + p_unit.y * (p_point.y - p_from.y);
	return Vector2(p_from.x + p_unit.x * d, p_from.y + p_unit.y * d);
}

// The end of a road for two shapes placed by rotations, unswept and
// without margins, once its axes are tested: the contacts, as
// generate_contacts makes them, from the recorded axis of least
// penetration. p_supports_a(direction, points, count, unit) gives the first
// shape's placed supports along the direction (-axis) and, for an edge, its
// placed unit direction; p_supports_b the second's along the axis. A
// rotation keeps the axis unit, so the supports need no normalised local
// direction, and a point against an edge of known direction takes the foot
// on it without a root. An edge too short for the generator's root gives
// (0, 0), whose foot is the edge's first point, as the generator's is.
template <class Sep, class SupportsA, class SupportsB>
static _FORCE_INLINE_ void _sat2d_rotated_contacts(const Sep &p_separator, const SupportsA &p_supports_a, const SupportsB &p_supports_b, _CollectorCallback2D *p_collector) {
	const Vector2 axis = p_separator.get_min_depth_axis();
	if (_sw2d_is_zero(axis)) {
		return; // no axis gave a depth
	}
	p_collector->has_collided = true;
	if (!p_collector->contact_callback) {
		return;
	}

	Vector2 sa[2];
	int count_a = 0;
	Vector2 unit_a;
	p_supports_a(-axis, sa, count_a, unit_a);
	Vector2 sb[2];
	int count_b = 0;
	Vector2 unit_b;
	p_supports_b(axis, sb, count_b, unit_b);

	if (count_a == 1 && count_b == 2) {
		p_collector->call(sa[0], _sat2d_foot_on_unit_line(sa[0], sb[0], unit_b));
	} else if (count_a == 2 && count_b == 1) {
		p_collector->call(_sat2d_foot_on_unit_line(sb[0], sa[0], unit_a), sb[0]);
	} else if (count_a > 0 && count_b > 0) {
		p_collector->collision_normal = axis;
		_sat2d_generate_contacts(sa, count_a, sb, count_b, p_collector);
	}

	if (p_collector->cached_axis && !_sw2d_is_zero(*p_collector->cached_axis)) {
		*p_collector->cached_axis = Vector2();
	}
}

// A polygon's placed supports along p_dir under p_xform, a rotation (the
// direction unit already), for _sat2d_rotated_contacts: an edge runs along
// its own direction turned.
static _FORCE_INLINE_ void _sat2d_rotated_polygon_supports(const ConvexPolygonShape2DSW *p_polygon, const Matrix32 &p_xform, const Vector2 &p_dir, Vector2 *r_points, int &r_count, Vector2 &r_unit) {
	int edge = 0;
	p_polygon->get_supports_inline(_sw2d_basis_xform_inv(p_xform, p_dir), r_points, r_count, &edge);
	for (int i = 0; i < r_count; i++) {
		r_points[i] = _sw2d_xform(p_xform, r_points[i]);
	}
	if (r_count == 2) {
		r_unit = _sw2d_basis_xform(p_xform, p_polygon->get_edge_direction(edge));
	}
}

// _sat2d_rotated_contacts with a segment first (its placed ends p_a and
// p_b, its turned normal p_n): its supports come from its ends, and its
// edge runs along its turned direction (the normal's quarter turn back).
template <class Sep, class Supports>
static _FORCE_INLINE_ void _sat2d_rotated_segment_contacts(const Sep &p_separator, const SegmentShape2DSW *p_segment, const Matrix32 &p_xform_a, const Vector2 &p_a, const Vector2 &p_b, const Vector2 &p_n, const Supports &p_supports, _CollectorCallback2D *p_collector) {
	// SegmentShape2DSW::get_supports_inline, placed.
	auto segment_supports = [&](const Vector2 &p_dir, Vector2 *r_points, int &r_count, Vector2 &r_unit) __attribute__((always_inline)) {
		Vector2 local = _sw2d_basis_xform_inv(p_xform_a, p_dir);
		if (Math::abs(local.dot(p_segment->get_normal())) > 0.99998) {
			r_points[0] = p_a;
			r_points[1] = p_b;
			r_count = 2;
			r_unit = Vector2(-p_n.y, p_n.x);
		} else {
			r_points[0] = local.dot(p_segment->get_b() - p_segment->get_a()) > 0 ? p_b : p_a;
			r_count = 1;
		}
	};
	_sat2d_rotated_contacts(p_separator, segment_supports, p_supports, p_collector);
}

// The segment pairs' roads for a segment and a rectangle or a polygon, both
// placed by rotations, unswept and without margins: the routine's steps (the
// cached axis, its axes, the contacts) with every direction taken from the
// placements, by a test whose flags are known to be clear. A rotation's
// columns are unit to rounding and the segment's stored normal is unit, so
// the segment's axis is its normal turned, without a root; for the
// rectangle its columns are its axes as they stand, along which its range
// is its centre's place give or take a half extent. The local directions of
// the supports are unit already, and a point-to-edge contact runs along the
// segment's turned direction, the rectangle's column or the polygon's edge
// direction turned. The results are the
// routine's to rounding: on a tie that rounding decides (two axes of equal
// depth, shapes that only touch) the answer may go the other way.
static __attribute__((noinline)) void _sat2d_segment_rectangle_rotated(const SegmentShape2DSW *p_segment, const Matrix32 &p_xform_a, const RectangleShape2DSW *p_rect, const Matrix32 &p_xform_b, _CollectorCallback2D *p_collector) {
	SeparatorAxisTest2D<SegmentShape2DSW, RectangleShape2DSW> separator(p_segment, p_xform_a, p_rect, p_xform_b, p_collector, Vector2(), Vector2(), 0, 0);
	if (!separator.test_cached_axis()) {
		return;
	}
	const Vector2 *r = p_xform_b.cols;
	const Vector2 &e = p_rect->get_extents();
	Vector2 a, b;
	_sw2d_xform2(p_xform_a, p_segment->get_ends(), a, b);
	const Vector2 n = _sw2d_basis_xform(p_xform_a, p_segment->get_normal());

	SeparatorAxisTest2D<SegmentShape2DSW, RectangleShape2DSW>::Axes4 axes;
	axes.x = _sw2d_lane{ n.x, r[0].x, r[1].x, r[1].x };
	axes.y = _sw2d_lane{ n.y, r[0].y, r[1].y, r[1].y };
	_sw2d_lane da = _sw2d_dot_lane(axes.x, axes.y, a);
	_sw2d_lane db = _sw2d_dot_lane(axes.x, axes.y, b);
	auto swapped = da < db;
	axes.max_A = swapped ? db : da;
	axes.min_A = swapped ? da : db;
	_sw2d_lane c = _sw2d_dot_lane(axes.x, axes.y, r[2]);
	real_t half_n = std::fabs(n.x * r[0].x + n.y * r[0].y) * e.x + std::fabs(n.x * r[1].x + n.y * r[1].y) * e.y;
	_sw2d_lane half = { half_n, e.x, e.y, e.y };
	axes.min_B = c - half;
	axes.max_B = c + half;
	if (!separator.test_groups4(&axes, 1, 3)) {
		return;
	}

	auto supports = [&](const Vector2 &p_axis, Vector2 *r_points, int &r_count, Vector2 &r_unit) __attribute__((always_inline)) {
		Vector2 local = _sw2d_basis_xform_inv(p_xform_b, p_axis);
		p_rect->get_supports_inline(local, r_points, r_count);
		for (int i = 0; i < r_count; i++) {
			r_points[i] = _sw2d_xform(p_xform_b, r_points[i]);
		}
		// A face's two corners run along -r[1] (an x face) or -r[0] (a y
		// face); an edge shorter than the generator's limit gives (0, 0)
		// (it stands for its first corner).
		if (r_count == 2) {
			bool x_face = Math::abs(local.x) >= 0.99998;
			r_unit = (x_face ? e.y : e.x) * 2 < 1e-10f ? Vector2() : (x_face ? r[1] : r[0]);
		}
	};
	_sat2d_rotated_segment_contacts(separator, p_segment, p_xform_a, a, b, n, supports, p_collector);
}

static __attribute__((noinline)) void _sat2d_segment_polygon_rotated(const SegmentShape2DSW *p_segment, const Matrix32 &p_xform_a, const ConvexPolygonShape2DSW *p_polygon, const Matrix32 &p_xform_b, _CollectorCallback2D *p_collector) {
	SeparatorAxisTest2D<SegmentShape2DSW, ConvexPolygonShape2DSW> separator(p_segment, p_xform_a, p_polygon, p_xform_b, p_collector, Vector2(), Vector2(), 0, 0);
	if (!separator.test_cached_axis()) {
		return;
	}
	Vector2 a, b;
	_sw2d_xform2(p_xform_a, p_segment->get_ends(), a, b);
	const Vector2 n = _sw2d_basis_xform(p_xform_a, p_segment->get_normal());
	if (!separator.test_axis(n)) {
		return;
	}
	if (!_sat2d_test_polygon_edges(separator, p_polygon, p_xform_b, true, false, false, _sat2d_no_vertex_test)) {
		return;
	}

	auto supports = [&](const Vector2 &p_axis, Vector2 *r_points, int &r_count, Vector2 &r_unit) __attribute__((always_inline)) {
		_sat2d_rotated_polygon_supports(p_polygon, p_xform_b, p_axis, r_points, r_count, r_unit);
	};
	_sat2d_rotated_segment_contacts(separator, p_segment, p_xform_a, a, b, n, supports, p_collector);
}

// The axes in turn, for what the rotated road does not take.
static __attribute__((noinline)) void _collision_segment_rectangle_axes(SAT2D_PAIR_ARGS) {
	SAT2D_BEGIN(SegmentShape2DSW, RectangleShape2DSW);

	Vector2 box_x, box_y;
	RectangleShape2DSW::get_box_axes(p_transform_b, box_x, box_y);
	SAT2D_QUEUE(shape_A->get_xformed_normal(p_transform_a));
	SAT2D_QUEUE(box_x);
	SAT2D_QUEUE(box_y);
	SAT2D_FLUSH();

	if (withMargin) {
		Matrix32 inv = p_transform_b.affine_inverse();
		Vector2 a = _sw2d_xform(p_transform_a, shape_A->get_a());
		Vector2 b = _sw2d_xform(p_transform_a, shape_A->get_b());

		SAT2D_TEST(shape_B->get_circle_axis(p_transform_b, inv, a));
		SAT2D_TEST(shape_B->get_circle_axis(p_transform_b, inv, b));
		if (castA) {
			SAT2D_TEST(shape_B->get_circle_axis(p_transform_b, inv, a + p_motion_a));
			SAT2D_TEST(shape_B->get_circle_axis(p_transform_b, inv, b + p_motion_a));
		}
		if (castB) {
			SAT2D_TEST(shape_B->get_circle_axis(p_transform_b, inv, a - p_motion_b));
			SAT2D_TEST(shape_B->get_circle_axis(p_transform_b, inv, b - p_motion_b));
		}
		if (castA && castB) {
			SAT2D_TEST(shape_B->get_circle_axis(p_transform_b, inv, a - p_motion_b + p_motion_a));
			SAT2D_TEST(shape_B->get_circle_axis(p_transform_b, inv, b - p_motion_b + p_motion_a));
		}
	}

	separator.generate_contacts();
}

static void _collision_segment_rectangle(SAT2D_PAIR_ARGS) {
	const SegmentShape2DSW *segment = static_cast<const SegmentShape2DSW *>(p_a);
	if (_sw2d_is_zero(p_motion_a) && _sw2d_is_zero(p_motion_b) && p_margin_A == 0 && p_margin_B == 0 && !_sw2d_is_zero(segment->get_normal()) && _sw2d_are_rotations(p_transform_a, p_transform_b) && static_cast<const RectangleShape2DSW *>(p_b)->get_extents().x != 0 && static_cast<const RectangleShape2DSW *>(p_b)->get_extents().y != 0) {
		_sat2d_segment_rectangle_rotated(segment, p_transform_a, static_cast<const RectangleShape2DSW *>(p_b), p_transform_b, p_collector);
	} else {
		_collision_segment_rectangle_axes(p_a, p_transform_a, p_b, p_transform_b, p_collector, p_motion_a, p_motion_b, p_margin_A, p_margin_B);
	}
}

// The sure verdicts of the capsule pairs (see above), out of line so that
// the routines keep their registers: true when the query is answered.
static __attribute__((noinline)) bool _sat2d_segment_capsule_sure(SAT2D_PAIR_ARGS) {
	const SegmentShape2DSW *segment = static_cast<const SegmentShape2DSW *>(p_a);
	const CapsuleShape2DSW *capsule = static_cast<const CapsuleShape2DSW *>(p_b);
	double ax, ay, bx, by;
	SAT2D_XFORM_D(p_transform_a, segment->get_a(), ax, ay);
	SAT2D_XFORM_D(p_transform_a, segment->get_b(), bx, by);
	_Sat2dCore core(capsule, p_transform_b);
	double reach = (double)capsule->get_radius() + p_margin_A + p_margin_B;
	// The first axis: the segment's normal.
	return _sat2d_core_segments(p_collector, reach, p_a, p_transform_a, p_b, p_transform_b, ax, ay, bx, by, core.px, core.py, core.qx, core.qy, by - ay, ax - bx, segment->get_xformed_normal(p_transform_a));
}

static void _collision_segment_capsule(SAT2D_PAIR_ARGS) {
	if (_sat2d_capsule_verdict_only(p_collector, p_motion_a, p_motion_b, p_margin_A, p_margin_B) && _sw2d_is_rotation(p_transform_b) && _sat2d_segment_capsule_sure(p_a, p_transform_a, p_b, p_transform_b, p_collector, p_motion_a, p_motion_b, p_margin_A, p_margin_B)) {
		return;
	}

	SAT2D_BEGIN(SegmentShape2DSW, CapsuleShape2DSW);

	Vector2 a = _sw2d_xform(p_transform_a, shape_A->get_a());
	Vector2 b = _sw2d_xform(p_transform_a, shape_A->get_b());
	Vector2 c_pos = _sat2d_capsule_centre(p_transform_b, shape_B->get_height(), 0.5f);
	Vector2 c_neg = _sat2d_capsule_centre(p_transform_b, shape_B->get_height(), -0.5f);

	SAT2D_QUEUE(shape_A->get_xformed_normal(p_transform_a));
	SAT2D_QUEUE(_sw2d_normalized(p_transform_b.cols[0]));
	SAT2D_QUEUE_PAIR(a, c_pos);
	SAT2D_QUEUE_PAIR(a, c_neg);
	SAT2D_QUEUE_PAIR(b, c_pos);
	SAT2D_QUEUE_PAIR(b, c_neg);
	SAT2D_FLUSH();

	separator.generate_contacts();
}

// A verdict-only query (see _sat2d_verdict_only) of a segment and a polygon
// surely collides when an end of the segment lies deep inside the polygon:
// the argument of _Sat2dPolygonsOverlap holds, as the segment's range along
// every axis the routine tests is taken over both its ends. Out of line, so
// that the routine keeps its registers.
static __attribute__((noinline)) bool _sat2d_segment_polygon_surely_overlap(const SegmentShape2DSW *p_segment, const Matrix32 &p_xform_a, const ConvexPolygonShape2DSW *p_polygon, const Matrix32 &p_xform_b) {
	if (!_sw2d_is_rotation(p_xform_b)) {
		return false;
	}
	double q[2][2];
	for (int i = 0; i < 2; i++) {
		double x, y;
		SAT2D_XFORM_D(p_xform_a, p_segment->get_ends()[i], x, y);
		_sat2d_to_rotated_frame(p_xform_b, x, y, q[i][0], q[i][1]);
	}
	const Rect2 &box = p_polygon->get_aabb();
	auto in_box = [&](const double *p_q) {
		return p_q[0] >= box.pos.x && p_q[1] >= box.pos.y && p_q[0] <= (double)box.pos.x + box.size.x && p_q[1] <= (double)box.pos.y + box.size.y;
	};
	bool in_0 = in_box(q[0]), in_1 = in_box(q[1]);
	if (!in_0 && !in_1) {
		return false; // neither end inside: the scale is not needed
	}
	double scale = _sat2d_placed_scale(p_segment, p_xform_a) + _sat2d_placed_scale(p_polygon, p_xform_b);
	if (!(scale < 1e12)) {
		return false;
	}
	double room = scale * (1.0 / 8192);
	return (in_0 && _sat2d_deep_inside_local(p_polygon, 4 * room * room, q[0][0], q[0][1])) || (in_1 && _sat2d_deep_inside_local(p_polygon, 4 * room * room, q[1][0], q[1][1]));
}

// The axes in turn, for what the rotated road does not take.
static __attribute__((noinline)) void _collision_segment_convex_polygon_axes(SAT2D_PAIR_ARGS) {
	SAT2D_BEGIN(SegmentShape2DSW, ConvexPolygonShape2DSW);

	SAT2D_TEST(shape_A->get_xformed_normal(p_transform_a));

	Vector2 a;
	Vector2 b;
	if (withMargin) {
		a = _sw2d_xform(p_transform_a, shape_A->get_a());
		b = _sw2d_xform(p_transform_a, shape_A->get_b());
	}
	auto vertex_test = [&](const Vector2 &v) __attribute__((always_inline)) {
		return separator.test_point_pair(a, v) && separator.test_point_pair(b, v);
	};
	if (!_sat2d_test_polygon_edges(separator, shape_B, p_transform_b, rotB, false, withMargin, vertex_test)) {
		return;
	}

	separator.generate_contacts();
}

static void _collision_segment_convex_polygon(SAT2D_PAIR_ARGS) {
	const SegmentShape2DSW *segment = static_cast<const SegmentShape2DSW *>(p_a);
	const ConvexPolygonShape2DSW *polygon = static_cast<const ConvexPolygonShape2DSW *>(p_b);
	if (_sat2d_verdict_only(p_collector, p_motion_a, p_motion_b, p_margin_A, p_margin_B) && _sat2d_segment_polygon_surely_overlap(segment, p_transform_a, polygon, p_transform_b)) {
		p_collector->has_collided = true;
		return;
	}
	if (_sw2d_is_zero(p_motion_a) && _sw2d_is_zero(p_motion_b) && p_margin_A == 0 && p_margin_B == 0 && !_sw2d_is_zero(segment->get_normal()) && _sw2d_are_rotations(p_transform_a, p_transform_b) && !polygon->is_flat()) {
		_sat2d_segment_polygon_rotated(segment, p_transform_a, polygon, p_transform_b, p_collector);
	} else {
		_collision_segment_convex_polygon_axes(p_a, p_transform_a, p_b, p_transform_b, p_collector, p_motion_a, p_motion_b, p_margin_A, p_margin_B);
	}
}

/* Circle against circle, rectangle, capsule, convex polygon */

// Two unswept circles without margins, the common road of body pairs, as
// the separator takes them with its steps written out for the pair: the same
// operations in the same order, so the same verdict, cached axis and
// contacts. What it saves: the square root each circle takes along the axis
// of least penetration for its range is the one its support along that axis
// divides by (the axis and its negation have the same squared length in the
// circle's frame), and nothing else is kept in memory between the steps.
struct _Sat2dCircleCircle {
	const Matrix32 &xform_A;
	const Matrix32 &xform_B;
	real_t radius_A;
	real_t radius_B;
	Vector2 *cached_axis;
	real_t min_depth = 1e15f;
	Vector2 min_depth_axis;
	real_t len_A = 0; // |axis| in each circle's frame, for the recorded axis
	real_t len_B = 0;

	_FORCE_INLINE_ _Sat2dCircleCircle(const Matrix32 &p_xform_A, const Matrix32 &p_xform_B, real_t p_radius_A, real_t p_radius_B, Vector2 *p_cached_axis) :
			xform_A(p_xform_A), xform_B(p_xform_B), radius_A(p_radius_A), radius_B(p_radius_B), cached_axis(p_cached_axis) {}

	// SeparatorAxisTest2D::test_axis for the pair.
	_FORCE_INLINE_ bool test_axis(const Vector2 &p_axis) {
		Vector2 axis = p_axis;
		if (std::fabs(axis.x) < 0.00001f && std::fabs(axis.y) < 0.00001f) {
			axis = Vector2(0, 1);
		}
		Vector2 la = _sw2d_basis_xform_inv(xform_A, axis);
		Vector2 lb = _sw2d_basis_xform_inv(xform_B, axis);
		real_t len_a = _sw2d_sqrt(la.x * la.x + la.y * la.y);
		real_t len_b = _sw2d_sqrt(lb.x * lb.x + lb.y * lb.y);
		real_t d_a = axis.dot(xform_A.cols[2]);
		real_t d_b = axis.dot(xform_B.cols[2]);
		real_t s_a = len_a * radius_A;
		real_t s_b = len_b * radius_B;
		real_t dmin = (d_b - s_b) - (d_a + s_a);
		real_t dmax = (d_b + s_b) - (d_a - s_a);
		if (dmin != dmin || dmax != dmax) {
			return true;
		}
		if (dmax < 0 || dmin > 0) {
			if (cached_axis) {
				*cached_axis = axis;
			}
			return false;
		}
		dmin = std::fabs(dmin);
		bool far_side = dmax < dmin;
		real_t depth = far_side ? dmax : dmin;
		real_t sense = far_side ? 1.0f : -1.0f;
		bool deeper = depth < min_depth;
		min_depth = deeper ? depth : min_depth;
		min_depth_axis.x = deeper ? axis.x * sense : min_depth_axis.x;
		min_depth_axis.y = deeper ? axis.y * sense : min_depth_axis.y;
		len_A = deeper ? len_a : len_A;
		len_B = deeper ? len_b : len_B;
		return true;
	}

	// A circle's support along p_dir in world space: the point
	// get_supports_inline gives along _sw2d_normalized(basis_xform_inv(p_dir)),
	// placed. p_len is the square root of that vector's squared length (a
	// length of 1 divides by 1, which changes nothing; a zero one stays).
	static _FORCE_INLINE_ Vector2 support(const Matrix32 &p_xform, real_t p_radius, const Vector2 &p_dir, real_t p_len) {
		Vector2 l = _sw2d_basis_xform_inv(p_xform, p_dir);
		if (p_len != 0) {
			l = Vector2(l.x / p_len, l.y / p_len);
		}
		return _sw2d_xform(p_xform, l * p_radius);
	}
};

static void _sat2d_circle_circle_unswept(const CircleShape2DSW *p_A, const Matrix32 &p_transform_a, const CircleShape2DSW *p_B, const Matrix32 &p_transform_b, _CollectorCallback2D *p_collector) {
	_Sat2dCircleCircle test(p_transform_a, p_transform_b, p_A->get_radius(), p_B->get_radius(), p_collector->cached_axis);
	if (test.cached_axis && !_sw2d_is_zero(*test.cached_axis) && !test.test_axis(*test.cached_axis)) {
		return;
	}
	if (!test.test_axis(_sw2d_normalized(p_transform_a.cols[2] - p_transform_b.cols[2]))) {
		return;
	}

	if (_sw2d_is_zero(test.min_depth_axis)) {
		return;
	}
	p_collector->has_collided = true;
	if (!p_collector->contact_callback) {
		return;
	}
	Vector2 point_A = _Sat2dCircleCircle::support(p_transform_a, test.radius_A, -test.min_depth_axis, test.len_A);
	Vector2 point_B = _Sat2dCircleCircle::support(p_transform_b, test.radius_B, test.min_depth_axis, test.len_B);
	p_collector->collision_normal = test.min_depth_axis;
	p_collector->call(point_A, point_B);
	if (test.cached_axis && !_sw2d_is_zero(*test.cached_axis)) {
		*test.cached_axis = Vector2();
	}
}

static __attribute__((noinline)) void _collision_circle_circle_full(SAT2D_PAIR_ARGS) {
	if (_sat2d_verdict_only(p_collector, p_motion_a, p_motion_b, p_margin_A, p_margin_B) && _sw2d_is_rotation(p_transform_b)) {
		_Sat2dReach reach(static_cast<const CircleShape2DSW *>(p_a), p_transform_a, p_b, p_transform_b, static_cast<const CircleShape2DSW *>(p_b)->get_radius());
		_Sat2dSure sure = reach.hit2 > 0 ? reach.point((double)p_transform_a.cols[2].x - p_transform_b.cols[2].x, (double)p_transform_a.cols[2].y - p_transform_b.cols[2].y) : SAT2D_UNSURE;
		if (_sat2d_take_sure(sure, p_collector)) {
			return;
		}
		if (sure == SAT2D_SURE_MISS) {
			// The routine's one axis separates: it is the one written back.
			Vector2 axis = _sw2d_normalized(p_transform_a.cols[2] - p_transform_b.cols[2]);
			if (std::fabs(axis.x) < 0.00001f && std::fabs(axis.y) < 0.00001f) {
				axis = Vector2(0, 1);
			}
			*p_collector->cached_axis = axis;
			return;
		}
	}
	if (_sw2d_is_zero(p_motion_a) && _sw2d_is_zero(p_motion_b) && p_margin_A == 0 && p_margin_B == 0) {
		_sat2d_circle_circle_unswept(static_cast<const CircleShape2DSW *>(p_a), p_transform_a, static_cast<const CircleShape2DSW *>(p_b), p_transform_b, p_collector);
		return;
	}

	SAT2D_BEGIN(CircleShape2DSW, CircleShape2DSW);

	SAT2D_TEST_PAIR(p_transform_a.cols[2], p_transform_b.cols[2]);

	separator.generate_contacts();
}

// Two circles whose bases are rotations, by their centres alone: the
// routine's one axis, each range and support from the radius as is (the
// routine measures it through the basis, which for a rotation is the same
// to rounding). There is no other axis to separate them, so this answers
// every query without a cached axis to test first, with or without
// contacts: the verdict, the separating axis written back, the contacts.
// Along the unit axis u = (ca - cb) / l the centres lie l apart, so the
// overlap on the near side is ra + rb - l and on the far side ra + rb + l:
// the routine's two range differences to rounding. False, with nothing
// written, for numbers that overflow or are not numbers.
template <class C>
static _FORCE_INLINE_ bool _sat2d_circle_circle_by_centres(const CircleShape2DSW *p_A, const Matrix32 &p_xform_a, const CircleShape2DSW *p_B, const Matrix32 &p_xform_b, C *p_collector) {
	if (!_sw2d_are_rotations(p_xform_a, p_xform_b)) {
		return false;
	}
	const Vector2 &ca = p_xform_a.cols[2];
	const Vector2 &cb = p_xform_b.cols[2];
	real_t ra = p_A->get_radius();
	real_t rb = p_B->get_radius();
	real_t dx = ca.x - cb.x;
	real_t dy = ca.y - cb.y;
	real_t l2 = dx * dx + dy * dy;
	real_t l = 0;
	Vector2 axis(0, 1); // coincident centres: the routine's axis for a zero one
	if (l2 != 0) {
		if (!(l2 < INFINITY)) {
			return false; // overflowed, or not a number
		}
		l = _sw2d_sqrt(l2);
		axis = Vector2(dx / l, dy / l);
	}
	real_t reach = ra + rb;
	real_t near_side = reach - l;
	if (near_side != near_side) {
		return false;
	}
	if (near_side < 0) {
		if (p_collector->cached_axis) {
			*p_collector->cached_axis = axis;
		}
		return true;
	}
	p_collector->has_collided = true;
	if (p_collector->wants_contacts()) {
		// The axis of least depth points from B toward A; for coincident
		// centres both sides tie and the routine keeps the negated one.
		Vector2 n = l > 0 ? axis : -axis;
		p_collector->set_collision_normal(n);
		p_collector->call(ca - n * ra, cb + n * rb);
	}
	return true;
}

// The axes in turn, for what the closest feature does not answer.
static __attribute__((noinline)) void _collision_circle_rectangle_axes(SAT2D_PAIR_ARGS) {
	if (_sat2d_verdict_only(p_collector, p_motion_a, p_motion_b, p_margin_A, p_margin_B)) {
		_Sat2dReach reach(static_cast<const CircleShape2DSW *>(p_a), p_transform_a, p_b, p_transform_b, 0);
		const Vector2 &e = static_cast<const RectangleShape2DSW *>(p_b)->get_extents();
		const Vector2 *r = p_transform_b.cols;
		const Vector2 &c = p_transform_a.cols[2];
		if (reach.hit2 > 0 && _sw2d_is_rotation(p_transform_b)) {
			// The centre in the rectangle's frame, and its offset from the
			// closest point of the box. The routine's axes there are the
			// rectangle's own and the corner's: any miss is found.
			double dx = (double)c.x - r[2].x;
			double dy = (double)c.y - r[2].y;
			double lx = r[0].x * dx + r[0].y * dy;
			double ly = r[1].x * dx + r[1].y * dy;
			double ox = lx - (lx > e.x ? e.x : (lx < -e.x ? -e.x : lx));
			double oy = ly - (ly > e.y ? e.y : (ly < -e.y ? -e.y : ly));
			if (_sat2d_take_sure(reach.point(ox, oy), p_collector)) {
				return;
			}
		} else if (reach.hit2 > 0) {
			// A skewed box: its corners, hits only.
			auto corner = [&](int p_i, double &r_x, double &r_y) {
				Vector2 local((p_i == 1 || p_i == 2) ? e.x : -e.x, p_i >= 2 ? e.y : -e.y);
				SAT2D_XFORM_D(p_transform_b, local, r_x, r_y);
			};
			if (reach.outline(4, corner, c.x, c.y) == SAT2D_SURE_HIT) {
				p_collector->has_collided = true;
				return;
			}
		}
	}

	SAT2D_BEGIN(CircleShape2DSW, RectangleShape2DSW);

	if (p_collector->contact_callback && !castA && !castB && p_transform_b.basis_determinant() != 0) {
		// With contacts wanted the shapes mostly overlap and every axis is
		// tested: the two box axes and the corner's axis in one group. The
		// inverse is taken before the box axes are judged, which is the same
		// but for the message a singular basis prints: that one keeps the
		// road below. A verdict alone keeps the road below too, which stops
		// at a separating box axis before taking the inverse.
		Matrix32 inv = p_transform_b.affine_inverse();
		Vector2 a0, a1;
		RectangleShape2DSW::get_box_axes(p_transform_b, a0, a1);
		Vector2 corner = shape_B->get_circle_axis(p_transform_b, inv, p_transform_a.cols[2]);
		if (!separator.test_axes4(_sw2d_lane{ a0.x, a1.x, corner.x, corner.x }, _sw2d_lane{ a0.y, a1.y, corner.y, corner.y }, 3)) {
			return;
		}
		separator.generate_contacts();
		return;
	}

	Vector2 box_x, box_y;
	RectangleShape2DSW::get_box_axes(p_transform_b, box_x, box_y);
	SAT2D_TEST(box_x);
	SAT2D_TEST(box_y);

	Matrix32 inv = p_transform_b.affine_inverse();
	// The rectangle stays put: B's motion moves the centre back.
	if (!_sat2d_test_circle_axes(castA, castB, separator, shape_B, p_transform_b, inv, p_transform_a.cols[2], p_motion_a, -p_motion_b)) {
		return;
	}

	separator.generate_contacts();
}


static void _collision_circle_capsule(SAT2D_PAIR_ARGS) {
	if (_sat2d_verdict_only(p_collector, p_motion_a, p_motion_b, p_margin_A, p_margin_B) && _sw2d_is_rotation(p_transform_b)) {
		const CapsuleShape2DSW *capsule = static_cast<const CapsuleShape2DSW *>(p_b);
		_Sat2dReach reach(static_cast<const CircleShape2DSW *>(p_a), p_transform_a, p_b, p_transform_b, capsule->get_radius());
		const Vector2 *r = p_transform_b.cols;
		double h = capsule->get_height() * 0.5;
		const Vector2 &c = p_transform_a.cols[2];
		if (reach.hit2 > 0 && _sat2d_take_sure(reach.segment(c.x, c.y, r[2].x + r[1].x * h, r[2].y + r[1].y * h, r[2].x - r[1].x * h, r[2].y - r[1].y * h), p_collector)) {
			return;
		}
	}

	SAT2D_BEGIN(CircleShape2DSW, CapsuleShape2DSW);

	SAT2D_TEST(_sw2d_normalized(p_transform_b.cols[0]));
	SAT2D_TEST_PAIR(p_transform_a.cols[2], _sat2d_capsule_centre(p_transform_b, shape_B->get_height(), 0.5f));
	SAT2D_TEST_PAIR(p_transform_a.cols[2], _sat2d_capsule_centre(p_transform_b, shape_B->get_height(), -0.5f));

	separator.generate_contacts();
}

// The axes in turn, for what the closest feature does not answer.
static __attribute__((noinline)) void _collision_circle_convex_polygon_axes(SAT2D_PAIR_ARGS) {
	if (_sat2d_verdict_only(p_collector, p_motion_a, p_motion_b, p_margin_A, p_margin_B)) {
		const ConvexPolygonShape2DSW *polygon = static_cast<const ConvexPolygonShape2DSW *>(p_b);
		_Sat2dReach reach(static_cast<const CircleShape2DSW *>(p_a), p_transform_a, p_b, p_transform_b, 0);
		const Vector2 &c = p_transform_a.cols[2];
		const Vector2 *r = p_transform_b.cols;
		if (reach.hit2 > 0 && _sw2d_is_rotation(p_transform_b)) {
			// In the polygon's frame. Its points need not be convex, so only
			// hits are taken; and when the centre lies beyond an edge's line
			// by the reach (a lower bound of the distance for a convex
			// outline), no hit is to be had and the walk is skipped.
			double dx = (double)c.x - r[2].x;
			double dy = (double)c.y - r[2].y;
			double lx = r[0].x * dx + r[0].y * dy;
			double ly = r[1].x * dx + r[1].y * dy;
			// The skip only saves work, so it is judged in float, four
			// edges at a time (the fill lanes' NaN normals never pass).
			const ConvexPolygonShape2DSW::Point *points = polygon->get_points();
			int count = polygon->get_point_count();
			const float *pos = polygon->get_lanes();
			const float *nrm = polygon->get_normal_lanes();
			_sw2d_lane cx = _sw2d_splat((float)lx), cy = _sw2d_splat((float)ly), hit = _sw2d_splat((float)reach.hit);
			int beyond4 = 0;
			for (int i = 0; i < count; i += 4) {
				_sw2d_lane s4 = _sw2d_load_lane(nrm + i * 2) * (cx - _sw2d_load_lane(pos + i * 2)) + _sw2d_load_lane(nrm + i * 2 + 4) * (cy - _sw2d_load_lane(pos + i * 2 + 4));
				beyond4 |= _sw2d_lane_mask(s4 > hit);
			}
			bool beyond = beyond4 != 0;
			auto vertex = [&](int p_i, double &r_x, double &r_y) {
				r_x = points[p_i].pos.x;
				r_y = points[p_i].pos.y;
			};
			if (!beyond && reach.outline(count, vertex, lx, ly) == SAT2D_SURE_HIT) {
				p_collector->has_collided = true;
				return;
			}
		} else if (reach.hit2 > 0) {
			auto vertex = [&](int p_i, double &r_x, double &r_y) {
				SAT2D_XFORM_D(p_transform_b, polygon->get_point(p_i), r_x, r_y);
			};
			if (reach.outline(polygon->get_point_count(), vertex, c.x, c.y) == SAT2D_SURE_HIT) {
				p_collector->has_collided = true;
				return;
			}
		}
	}

	SAT2D_BEGIN(CircleShape2DSW, ConvexPolygonShape2DSW);

	const Vector2 &c = p_transform_a.cols[2];
	int count = shape_B->get_point_count();
	if (castA || castB) {
		for (int i = 0; i < count; i++) {
			SAT2D_TEST_PAIR(c, _sw2d_xform(p_transform_b, shape_B->get_point(i)));
			SAT2D_TEST(shape_B->get_xformed_segment_normal(p_transform_b, rotB, i));
		}
	} else {
		// Per vertex: its axis from the centre, then its edge's normal.
		// The polygon's ranges along them four at a time too.
		for (int i = 0; i < count; i += 4) {
			int n = count - i < 4 ? count - i : 4;
			_sw2d_lane x, y;
			shape_B->get_xformed_points4(p_transform_b, i, x, y);
			x = _sw2d_splat(c.x) - x;
			y = _sw2d_splat(c.y) - y;
			_sw2d_normalized_lane(x, y);
			decltype(separator)::Axes4 groups[2];
			separator.project_axes4(x, y, groups[0]);
			if (rotB) {
				shape_B->get_xformed_segment_normals4(p_transform_b, true, i, x, y);
				if (shape_B->has_own_ranges()) {
					separator.project_own_axes4(x, y, false, shape_B, p_transform_b, i, groups[1]);
				} else {
					separator.project_axes4(x, y, groups[1]);
				}
				if (!separator.test_groups4(groups, 2, n)) {
					return;
				}
				continue;
			}
			for (int k = 0; k < n; k++) {
				if (!separator.test_axis_lane(groups[0], k)) {
					return;
				}
				SAT2D_TEST(shape_B->get_xformed_segment_normal(p_transform_b, false, i + k));
			}
		}
	}

	separator.generate_contacts();
}


/* Rectangle against rectangle, capsule, convex polygon */

template <bool T_STILL>
static _FORCE_INLINE_ void _sat2d_rectangle_rectangle(SAT2D_PAIR_ARGS) {
	SAT2D_BEGIN_AS(RectangleShape2DSW, RectangleShape2DSW, T_STILL);

	// The four box axes, get_box_axes of both placements normalised side
	// by side in lanes (the same operations, column by column).
	const Vector2 *ca = p_transform_a.cols, *cb = p_transform_b.cols;
	_sw2d_lane ax = _sw2d_lane{ ca[0].x, ca[1].x, cb[0].x, cb[1].x };
	_sw2d_lane ay = _sw2d_lane{ ca[0].y, ca[1].y, cb[0].y, cb[1].y };
	_sw2d_normalized_lane(ax, ay);
	// Two still rotations: their normalised columns are unit and square to
	// each other, so they span the plane and none is taken as (0, 1).
	if constexpr (T_STILL) {
		if (_sw2d_are_rotations(p_transform_a, p_transform_b)) {
			if (separator.test_unit_axes4(ax, ay)) {
				separator.generate_box_contacts(true);
			}
			return;
		}
	}
	for (int i = 0; i < 4; i += 2) {
		if (_ERR_UNLIKELY(!_sw2d_unit_axes_span(Vector2(ax[i], ay[i]), Vector2(ax[i + 1], ay[i + 1])))) {
			Vector2 x, y;
			RectangleShape2DSW::get_box_axes(i == 0 ? p_transform_a : p_transform_b, x, y);
			ax[i] = x.x;
			ay[i] = x.y;
			ax[i + 1] = y.x;
			ay[i + 1] = y.y;
		}
	}
	if (!separator.test_axes4(ax, ay, 4)) {
		return;
	}
	if constexpr (T_STILL) {
		separator.generate_box_contacts(false);
		return;
	}

	if (withMargin) {
		Matrix32 inv_A = p_transform_a.affine_inverse();
		Matrix32 inv_B = p_transform_b.affine_inverse();

		SAT2D_TEST(shape_A->get_box_axis(p_transform_a, inv_A, shape_B, p_transform_b, inv_B));

		if (castA || castB) {
			Matrix32 aofs = p_transform_a;
			aofs.cols[2] += p_motion_a;
			Matrix32 bofs = p_transform_b;
			bofs.cols[2] += p_motion_b;
			Matrix32 aofsinv = aofs.affine_inverse();
			Matrix32 bofsinv = bofs.affine_inverse();

			if (castA) {
				SAT2D_TEST(shape_A->get_box_axis(aofs, aofsinv, shape_B, p_transform_b, inv_B));
			}
			if (castB) {
				SAT2D_TEST(shape_A->get_box_axis(p_transform_a, inv_A, shape_B, bofs, bofsinv));
			}
			if (castA && castB) {
				SAT2D_TEST(shape_A->get_box_axis(aofs, aofsinv, shape_B, bofs, bofsinv));
			}
		}
	}

	separator.generate_contacts();
}

static void _collision_rectangle_rectangle(SAT2D_PAIR_ARGS) {
	_sat2d_rectangle_rectangle<false>(p_a, p_transform_a, p_b, p_transform_b, p_collector, p_motion_a, p_motion_b, p_margin_A, p_margin_B);
}

// The same for two unswept boxes without margins (both motions and margins
// zero, or minus zero): with the casts and margins known to be off, none of
// their tests and none of their work is left in the routine.
static void _collision_rectangle_rectangle_still(const Shape2DSW *p_a, const Matrix32 &p_transform_a, const Shape2DSW *p_b, const Matrix32 &p_transform_b, _CollectorCallback2D *p_collector) {
	const Vector2 unmoved;
	_sat2d_rectangle_rectangle<true>(p_a, p_transform_a, p_b, p_transform_b, p_collector, unmoved, unmoved, 0, 0);
}

static __attribute__((noinline)) bool _sat2d_rectangle_capsule_sure(SAT2D_PAIR_ARGS) {
	const RectangleShape2DSW *rect = static_cast<const RectangleShape2DSW *>(p_a);
	const CapsuleShape2DSW *capsule = static_cast<const CapsuleShape2DSW *>(p_b);
	const Vector2 &e = rect->get_extents();
	auto corner = [&](int p_i, double &r_x, double &r_y) __attribute__((always_inline)) {
		r_x = (p_i == 1 || p_i == 2) ? e.x : -e.x;
		r_y = p_i >= 2 ? e.y : -e.y;
	};
	auto range = [&](double p_nx, double p_ny, double &r_lo, double &r_hi) __attribute__((always_inline)) {
		r_hi = std::fabs(p_nx) * e.x + std::fabs(p_ny) * e.y;
		r_lo = -r_hi;
	};
	double reach = (double)capsule->get_radius() + p_margin_A + p_margin_B;
	return _sat2d_core_outline(p_collector, _Sat2dCore(capsule, p_transform_b), reach, p_a, p_transform_a, p_b, p_transform_b, p_transform_a, p_transform_b, rect->get_aabb(), 4, corner, range, 1, true, true);
}

static void _collision_rectangle_capsule(SAT2D_PAIR_ARGS) {
	if (_sat2d_capsule_verdict_only(p_collector, p_motion_a, p_motion_b, p_margin_A, p_margin_B) && _sw2d_is_rotation(p_transform_b) && _sat2d_rectangle_capsule_sure(p_a, p_transform_a, p_b, p_transform_b, p_collector, p_motion_a, p_motion_b, p_margin_A, p_margin_B)) {
		return;
	}

	SAT2D_BEGIN(RectangleShape2DSW, CapsuleShape2DSW);

	Vector2 box_x, box_y;
	RectangleShape2DSW::get_box_axes(p_transform_a, box_x, box_y);
	SAT2D_QUEUE(box_x);
	SAT2D_QUEUE(box_y);
	SAT2D_QUEUE(_sw2d_normalized(p_transform_b.cols[0]));

	Matrix32 inv = p_transform_a.affine_inverse();
	for (int i = 0; i < 2; i++) {
		Vector2 q = _sat2d_capsule_centre(p_transform_b, shape_B->get_height(), i == 0 ? 0.5f : -0.5f);
		// The rectangle stays put: its own motion moves the centre back.
		if (castA || castB) {
			if (!_sat2d_test_circle_axes(castA, castB, separator, shape_A, p_transform_a, inv, q, -p_motion_a, p_motion_b)) {
				return;
			}
		} else {
			SAT2D_QUEUE(shape_A->get_circle_axis(p_transform_a, inv, q));
		}
	}
	SAT2D_FLUSH();

	separator.generate_contacts();
}

static void _collision_rectangle_convex_polygon(SAT2D_PAIR_ARGS) {
	SAT2D_BEGIN(RectangleShape2DSW, ConvexPolygonShape2DSW);

	if (!castA && !castB && _sw2d_is_rotation(p_transform_a)) {
		// The box axes of a rotation are its unit columns, along which the
		// box's range is its centre's place give or take a half extent.
		const Vector2 *r = p_transform_a.cols;
		const Vector2 &e = shape_A->get_extents();
		decltype(separator)::Axes4 axes;
		axes.x = _sw2d_lane{ r[0].x, r[1].x, r[1].x, r[1].x };
		axes.y = _sw2d_lane{ r[0].y, r[1].y, r[1].y, r[1].y };
		_sw2d_lane c = _sw2d_dot_lane(axes.x, axes.y, r[2]);
		_sw2d_lane half = { e.x, e.y, e.y, e.y };
		axes.min_A = c - half;
		axes.max_A = c + half;
		shape_B->project_range4(axes.x, axes.y, p_transform_b, axes.min_B, axes.max_B);
		if (!separator.test_groups4(&axes, 1, 2)) {
			return;
		}
	} else {
		Vector2 box_x, box_y;
		RectangleShape2DSW::get_box_axes(p_transform_a, box_x, box_y);
		SAT2D_QUEUE(box_x);
		SAT2D_QUEUE(box_y);
		SAT2D_FLUSH();
	}

	Matrix32 inv;
	if (withMargin) {
		inv = p_transform_a.affine_inverse();
	}
	auto vertex_test = [&](const Vector2 &v) __attribute__((always_inline)) {
		return _sat2d_test_circle_axes(castA, castB, separator, shape_A, p_transform_a, inv, v, -p_motion_a, p_motion_b);
	};
	if (!_sat2d_test_polygon_edges(separator, shape_B, p_transform_b, rotB, false, withMargin, vertex_test)) {
		return;
	}

	separator.generate_contacts();
}

/* Capsule against capsule, convex polygon; convex polygon pairs */

static __attribute__((noinline)) bool _sat2d_capsule_capsule_sure(SAT2D_PAIR_ARGS) {
	const CapsuleShape2DSW *capsule_A = static_cast<const CapsuleShape2DSW *>(p_a);
	const CapsuleShape2DSW *capsule_B = static_cast<const CapsuleShape2DSW *>(p_b);
	_Sat2dCore core_A(capsule_A, p_transform_a);
	_Sat2dCore core_B(capsule_B, p_transform_b);
	double reach = (double)capsule_A->get_radius() + capsule_B->get_radius() + p_margin_A + p_margin_B;
	// The first axis: B's normal, its basis's x column.
	const Vector2 &n = p_transform_b.cols[0];
	return _sat2d_core_segments(p_collector, reach, p_a, p_transform_a, p_b, p_transform_b, core_B.px, core_B.py, core_B.qx, core_B.qy, core_A.px, core_A.py, core_A.qx, core_A.qy, n.x, n.y, _sw2d_normalized(n));
}

static void _collision_capsule_capsule(SAT2D_PAIR_ARGS) {
	if (_sat2d_capsule_verdict_only(p_collector, p_motion_a, p_motion_b, p_margin_A, p_margin_B) && _sw2d_are_rotations(p_transform_a, p_transform_b) && _sat2d_capsule_capsule_sure(p_a, p_transform_a, p_b, p_transform_b, p_collector, p_motion_a, p_motion_b, p_margin_A, p_margin_B)) {
		return;
	}

	SAT2D_BEGIN(CapsuleShape2DSW, CapsuleShape2DSW);

	SAT2D_QUEUE(_sw2d_normalized(p_transform_b.cols[0]));
	SAT2D_QUEUE(_sw2d_normalized(p_transform_a.cols[0]));

	for (int i = 0; i < 2; i++) {
		Vector2 capsule_endpoint_A = _sat2d_capsule_centre(p_transform_a, shape_A->get_height(), i == 0 ? 0.5f : -0.5f);
		for (int j = 0; j < 2; j++) {
			Vector2 capsule_endpoint_B = _sat2d_capsule_centre(p_transform_b, shape_B->get_height(), j == 0 ? 0.5f : -0.5f);
			SAT2D_QUEUE_PAIR(capsule_endpoint_A, capsule_endpoint_B);
		}
	}
	SAT2D_FLUSH();

	separator.generate_contacts();
}

static __attribute__((noinline)) bool _sat2d_capsule_polygon_sure(SAT2D_PAIR_ARGS) {
	const CapsuleShape2DSW *capsule = static_cast<const CapsuleShape2DSW *>(p_a);
	const ConvexPolygonShape2DSW *polygon = static_cast<const ConvexPolygonShape2DSW *>(p_b);
	const ConvexPolygonShape2DSW::Point *points = polygon->get_points();
	int count = polygon->get_point_count();
	auto vertex = [&](int p_i, double &r_x, double &r_y) __attribute__((always_inline)) {
		r_x = points[p_i].pos.x;
		r_y = points[p_i].pos.y;
	};
	auto range = [&](double p_nx, double p_ny, double &r_lo, double &r_hi) __attribute__((always_inline)) {
		r_lo = r_hi = p_nx * points[0].pos.x + p_ny * points[0].pos.y;
		for (int i = 1; i < count; i++) {
			double d = p_nx * points[i].pos.x + p_ny * points[i].pos.y;
			r_lo = _sat2d_lesser(r_lo, d);
			r_hi = _sat2d_greater(r_hi, d);
		}
	};
	bool convex = polygon->is_convex_outline();
	double reach = (double)capsule->get_radius() + p_margin_A + p_margin_B;
	return _sat2d_core_outline(p_collector, _Sat2dCore(capsule, p_transform_a), reach, p_a, p_transform_a, p_b, p_transform_b, p_transform_b, p_transform_a, polygon->get_aabb(), count, vertex, range, convex ? (polygon->are_axes_outward() ? 1 : -1) : 0, convex, false);
}

static void _collision_capsule_convex_polygon(SAT2D_PAIR_ARGS) {
	if (_sat2d_capsule_verdict_only(p_collector, p_motion_a, p_motion_b, p_margin_A, p_margin_B) && _sw2d_is_rotation(p_transform_a) && _sat2d_capsule_polygon_sure(p_a, p_transform_a, p_b, p_transform_b, p_collector, p_motion_a, p_motion_b, p_margin_A, p_margin_B)) {
		return;
	}

	SAT2D_BEGIN(CapsuleShape2DSW, ConvexPolygonShape2DSW);

	SAT2D_TEST(_sw2d_normalized(p_transform_a.cols[0]));

	Vector2 c_pos = _sat2d_capsule_centre(p_transform_a, shape_A->get_height(), 0.5f);
	Vector2 c_neg = _sat2d_capsule_centre(p_transform_a, shape_A->get_height(), -0.5f);
	int count = shape_B->get_point_count();
	if (castA || castB) {
		for (int i = 0; i < count; i++) {
			Vector2 v = _sw2d_xform(p_transform_b, shape_B->get_point(i));
			SAT2D_TEST_PAIR(c_pos, v);
			SAT2D_TEST_PAIR(c_neg, v);
			SAT2D_TEST(shape_B->get_xformed_segment_normal(p_transform_b, rotB, i));
		}
	} else {
		// Per vertex: its axes from the two centres, then its edge's normal,
		// four vertices at a time.
		decltype(separator)::Axes4 groups[3]; // centre + 0.5 height, centre - 0.5 height, edges
		for (int i = 0; i < count; i += 4) {
			_sw2d_lane vx, vy, x, y;
			shape_B->get_xformed_points4(p_transform_b, i, vx, vy);
			x = _sw2d_splat(c_pos.x) - vx;
			y = _sw2d_splat(c_pos.y) - vy;
			_sw2d_normalized_lane(x, y);
			separator.project_axes4(x, y, groups[0]);
			x = _sw2d_splat(c_neg.x) - vx;
			y = _sw2d_splat(c_neg.y) - vy;
			_sw2d_normalized_lane(x, y);
			separator.project_axes4(x, y, groups[1]);
			shape_B->get_xformed_segment_normals4(p_transform_b, rotB, i, x, y);
			if (rotB && shape_B->has_own_ranges()) {
				separator.project_own_axes4(x, y, false, shape_B, p_transform_b, i, groups[2]);
			} else {
				separator.project_axes4(x, y, groups[2]);
			}
			if (!separator.test_groups4(groups, 3, MIN(4, count - i))) {
				return;
			}
		}
	}

	separator.generate_contacts();
}

// The vertex pair of two polygons (A's vertices shifted by p_shift) that lie
// closest together; a rounded corner of the widened shapes can only separate
// them along that pair's axis, so it stands for all nA x nB pairs.
static void _sat2d_closest_vertices(const ConvexPolygonShape2DSW *p_A, const Matrix32 &p_xform_A, const ConvexPolygonShape2DSW *p_B, const Matrix32 &p_xform_B, const Vector2 &p_shift, Vector2 &r_A, Vector2 &r_B) {
	real_t best = 1e30f;
	bool found = false;
	for (int i = 0; i < p_A->get_point_count(); i++) {
		Vector2 a = _sw2d_xform(p_xform_A, p_A->get_point(i)) + p_shift;
		for (int j = 0; j < p_B->get_point_count(); j++) {
			Vector2 b = _sw2d_xform(p_xform_B, p_B->get_point(j));
			real_t d = (a - b).length_squared();
			if (!found || d < best) {
				best = d;
				r_A = a;
				r_B = b;
				found = true;
			}
		}
	}
}

// The same pair for large polygons, over their hulls in time linear in
// their sizes: the closest pair of vertices that matters is a vertex of the
// Minkowski difference A - B (the only place a rounded corner of the
// widened shapes can separate them is where the difference's closest point
// to the origin is a vertex), and those vertices come from merging the two
// hulls' edges by angle, as a Minkowski sum is built. Placements that
// mirror reverse a hull's turn; the merge takes each as counter-clockwise.
static void _sat2d_closest_hull_vertices(const ConvexPolygonShape2DSW *p_A, const Matrix32 &p_xform_A, const ConvexPolygonShape2DSW *p_B, const Matrix32 &p_xform_B, const Vector2 &p_shift, Vector2 &r_A, Vector2 &r_B) {
	static thread_local std::vector<Vector2> hull_a, hull_b; // reused: no allocation per query once grown
	auto place = [](const ConvexPolygonShape2DSW *p_polygon, const Matrix32 &p_xform, const Vector2 &p_shift, real_t p_sign, std::vector<Vector2> &r_hull) {
		int n = p_polygon->get_hull_count();
		r_hull.resize(n);
		bool mirrored = p_xform.basis_determinant() < 0;
		for (int i = 0; i < n; i++) {
			r_hull[mirrored ? n - 1 - i : i] = (_sw2d_xform(p_xform, p_polygon->get_hull_point(i)) + p_shift) * p_sign;
		}
		// Start at the lowest vertex (then the leftmost), where the first
		// edge's direction has the least angle in [0, 2 pi).
		int low = 0;
		for (int i = 1; i < n; i++) {
			if (r_hull[i].y < r_hull[low].y || (r_hull[i].y == r_hull[low].y && r_hull[i].x < r_hull[low].x)) {
				low = i;
			}
		}
		std::rotate(r_hull.begin(), r_hull.begin() + low, r_hull.end());
	};
	place(p_A, p_xform_A, p_shift, 1, hull_a);
	place(p_B, p_xform_B, Vector2(), -1, hull_b); // -B
	int na = int(hull_a.size()), nb = int(hull_b.size());
	int i = 0, j = 0;
	real_t best = 1e30f;
	bool found = false;
	// Each turn advances at least one of the two walks: n + m vertices.
	while (i < na || j < nb) {
		const Vector2 &a = hull_a[i % na];
		const Vector2 &q = hull_b[j % nb];
		real_t d = (a + q).length_squared();
		if (!found || d < best) {
			best = d;
			r_A = a;
			r_B = -q;
			found = true;
		}
		Vector2 ea = hull_a[(i + 1) % na] - a;
		Vector2 eq = hull_b[(j + 1) % nb] - q;
		real_t cross = ea.cross(eq);
		bool step_a = i < na && (j >= nb || cross >= 0);
		bool step_b = j < nb && (i >= na || cross <= 0);
		if (!step_a && !step_b) { // NaN
			step_a = i < na;
			step_b = !step_a;
		}
		i += step_a;
		j += step_b;
	}
}

/* Verdict-only queries between two convex polygons */

// Two unswept polygons without margins, when only the verdict is wanted (see
// _sat2d_verdict_only), surely collide when a vertex P of one lies inside the
// other's placed points' hull farther than `room` from its outline:
// - along any axis u the routine tests (a normalised edge normal, a turned
//   unit axis, or (0, 1)), P's projection is among those its own polygon's
//   range is taken over, and the other polygon's exact range holds
//   [u . P - room |u|, u . P + room |u|];
// - |u| lies between 1/2 and 2 (within 2^-20 of 1, but for an edge so short
//   that its squared length is subnormal), and every float step of a range
//   rounds by less than 2^-22 |u| of the scale below (the sum of the
//   magnitudes the steps meet), so the ranges' rounding and the subtraction
//   that compares them stay far below room = 2^-13 of it: no axis separates,
//   the first one records a depth below 1e15, the verdict is a collision and
//   nothing is written.
// Hull membership holds for points in any order: P strictly on one side of
// every edge's line, at least room from each, sees each edge under an angle
// of one sign, so the outline winds around P and around every point within
// room of it, and a point the outline winds around lies in the hull. The
// test runs in double, where placing a point rounds by about 2^-53 of the
// scale. Anything less certain takes the routine's own road.
struct _Sat2dPolygonsOverlap {
	const ConvexPolygonShape2DSW *polygon[2];
	const Matrix32 *xform[2];
	// Each polygon's placed bounds: the centre, and the square of a radius
	// about it that holds every placed point. They only reject early, so a
	// radius a rounding short is no fault: the routine's own road answers.
	double centre_x[2];
	double centre_y[2];
	double radius2[2];
	double room = 0;

	_FORCE_INLINE_ _Sat2dPolygonsOverlap(const ConvexPolygonShape2DSW *p_A, const Matrix32 &p_xform_A, const ConvexPolygonShape2DSW *p_B, const Matrix32 &p_xform_B) :
			polygon{ p_A, p_B }, xform{ &p_xform_A, &p_xform_B } {
		for (int s = 0; s < 2; s++) {
			const Rect2 &box = polygon[s]->get_aabb();
			const Vector2 *c = xform[s]->cols;
			double hx = box.size.x * 0.5;
			double hy = box.size.y * 0.5;
			double lx = box.pos.x + hx;
			double ly = box.pos.y + hy;
			centre_x[s] = c[0].x * lx + c[1].x * ly + c[2].x;
			centre_y[s] = c[0].y * lx + c[1].y * ly + c[2].y;
			// A box corner is the centre plus c0 * (+-hx) + c1 * (+-hy).
			double c00 = (double)c[0].x * c[0].x + (double)c[0].y * c[0].y;
			double c11 = (double)c[1].x * c[1].x + (double)c[1].y * c[1].y;
			double c01 = (double)c[0].x * c[1].x + (double)c[0].y * c[1].y;
			radius2[s] = c00 * hx * hx + c11 * hy * hy + 2 * std::fabs(c01) * hx * hy;
		}
	}

	// room from the scale every float step of the ranges stays below; 0 when
	// the numbers are too large to be sure of anything.
	_FORCE_INLINE_ void measure_room() {
		double scale = 0;
		for (int s = 0; s < 2; s++) {
			const Rect2 &box = polygon[s]->get_aabb();
			// At least the largest coordinate of the polygon's points.
			double extent = std::fabs(box.pos.x) + std::fabs(box.pos.y) + std::fabs((double)box.pos.x + box.size.x) + std::fabs((double)box.pos.y + box.size.y);
			const Vector2 *c = xform[s]->cols;
			scale += std::fabs(c[2].x) + std::fabs(c[2].y) + (std::fabs(c[0].x) + std::fabs(c[0].y) + std::fabs(c[1].x) + std::fabs(c[1].y)) * extent;
		}
		room = scale < 1e12 ? scale * (1.0 / 8192) : 0;
	}

	// The vertex of polygon p_from closest (in float) to the centre of
	// polygon p_to's bounds, placed in double; false when it lies outside
	// p_to's radius, where it cannot be inside.
	_FORCE_INLINE_ bool closest_vertex(int p_from, int p_to, double &r_x, double &r_y) const {
		const ConvexPolygonShape2DSW *from = polygon[p_from];
		const Matrix32 &xf = *xform[p_from];
		_sw2d_lane tx = _sw2d_splat((float)centre_x[p_to]);
		_sw2d_lane ty = _sw2d_splat((float)centre_y[p_to]);
		int count = from->get_point_count();
		_sw2d_lane best = _sw2d_splat(INFINITY);
		typedef int _ilane __attribute__((vector_size(16)));
		_ilane at = { 0, 0, 0, 0 };
		_ilane index = { 0, 1, 2, 3 };
		for (int i = 0; i < count; i += 4) {
			_sw2d_lane x, y;
			from->get_xformed_points4(xf, i, x, y);
			x -= tx;
			y -= ty;
			_sw2d_lane d = x * x + y * y;
			auto closer = d < best;
			best = closer ? d : best;
			at = closer ? index : at;
			index += 4;
		}
		int k = 0;
		for (int j = 1; j < 4; j++) {
			k = best[j] < best[k] ? j : k;
		}
		// The fill lanes repeat point 0.
		int i = at[k] < count ? at[k] : 0;
		SAT2D_XFORM_D(xf, from->get_point(i), r_x, r_y);
		double dx = r_x - centre_x[p_to];
		double dy = r_y - centre_y[p_to];
		return dx * dx + dy * dy < radius2[p_to];
	}

	_FORCE_INLINE_ bool deep_inside(int p_in, double p_x, double p_y) const {
		return _sat2d_deep_inside(polygon[p_in], *xform[p_in], room, p_x, p_y);
	}

	_FORCE_INLINE_ bool sure() {
		// Bounds apart: neither can hold a vertex of the other. The
		// distance is compared without roots against a bound of the sum of
		// the radii: (r0 + r1)^2 <= 2 (r0^2 + r1^2), equal for equal radii.
		double dx = centre_x[1] - centre_x[0];
		double dy = centre_y[1] - centre_y[0];
		if (!(dx * dx + dy * dy < 2 * (radius2[0] + radius2[1]))) {
			return false;
		}
		measure_room();
		if (!(room > 0)) {
			return false;
		}
		double x, y;
		if (closest_vertex(0, 1, x, y) && deep_inside(1, x, y)) {
			return true;
		}
		return closest_vertex(1, 0, x, y) && deep_inside(0, x, y);
	}
};

// Out of line, so that the pair routine's registers stay its own.
static __attribute__((noinline)) bool _sat2d_polygons_surely_overlap(const ConvexPolygonShape2DSW *p_A, const Matrix32 &p_xform_A, const ConvexPolygonShape2DSW *p_B, const Matrix32 &p_xform_B) {
	return _Sat2dPolygonsOverlap(p_A, p_xform_A, p_B, p_xform_B).sure();
}

// Two polygons placed by rotations, unswept and without margins: the
// routine's axes (each edge's stored unit axis turned, its range its own
// moved by the placement), then the contacts without roots (see
// _sat2d_rotated_contacts). The results are the routine's to rounding: on a
// tie that rounding decides (two axes of equal depth, shapes that only
// touch) the answer may go the other way.
static __attribute__((noinline)) void _sat2d_polygons_rotated(const ConvexPolygonShape2DSW *p_A, const Matrix32 &p_xform_a, const ConvexPolygonShape2DSW *p_B, const Matrix32 &p_xform_b, _CollectorCallback2D *p_collector) {
	SeparatorAxisTest2D<ConvexPolygonShape2DSW, ConvexPolygonShape2DSW> separator(p_A, p_xform_a, p_B, p_xform_b, p_collector, Vector2(), Vector2(), 0, 0);
	if (!separator.test_cached_axis()) {
		return;
	}
	// A large polygon's first axis alone first, as the routine does.
	if (p_A->get_point_count() > 8 && !separator.test_axis(p_A->get_xformed_segment_normal(p_xform_a, true, 0))) {
		return;
	}
	if (!_sat2d_test_polygon_edges(separator, p_A, p_xform_a, true, true, false, _sat2d_no_vertex_test)) {
		return;
	}
	if (p_B->get_point_count() > 8 && !separator.test_axis(p_B->get_xformed_segment_normal(p_xform_b, true, 0))) {
		return;
	}
	if (!_sat2d_test_polygon_edges(separator, p_B, p_xform_b, true, false, false, _sat2d_no_vertex_test)) {
		return;
	}

	auto supports_a = [&](const Vector2 &p_dir, Vector2 *r_points, int &r_count, Vector2 &r_unit) __attribute__((always_inline)) {
		_sat2d_rotated_polygon_supports(p_A, p_xform_a, p_dir, r_points, r_count, r_unit);
	};
	auto supports_b = [&](const Vector2 &p_dir, Vector2 *r_points, int &r_count, Vector2 &r_unit) __attribute__((always_inline)) {
		_sat2d_rotated_polygon_supports(p_B, p_xform_b, p_dir, r_points, r_count, r_unit);
	};
	_sat2d_rotated_contacts(separator, supports_a, supports_b, p_collector);
}

// The axes in turn, for what the rotated road does not take.
static __attribute__((noinline)) void _collision_convex_polygon_convex_polygon_axes(SAT2D_PAIR_ARGS) {
	SAT2D_BEGIN(ConvexPolygonShape2DSW, ConvexPolygonShape2DSW);

	// A large polygon's first axis alone first: a group costs four times
	// one axis, and testing an axis that overlapped again changes nothing
	// (an equal depth does not replace the record).
	int count_A = shape_A->get_point_count();
	if (count_A > 8) {
		SAT2D_TEST(shape_A->get_xformed_segment_normal(p_transform_a, rotA, 0));
	}
	if (!_sat2d_test_polygon_edges(separator, shape_A, p_transform_a, rotA, true, false, _sat2d_no_vertex_test)) {
		return;
	}
	int count_B = shape_B->get_point_count();
	if (count_B > 8) {
		SAT2D_TEST(shape_B->get_xformed_segment_normal(p_transform_b, rotB, 0));
	}
	if (!_sat2d_test_polygon_edges(separator, shape_B, p_transform_b, rotB, false, false, _sat2d_no_vertex_test)) {
		return;
	}

	if (withMargin && shape_A->get_point_count() && shape_B->get_point_count()) {
		// One vertex pair per placement (unmoved, A moved, B moved, both)
		// rather than every pair: the same verdict in time linear in each
		// axis test instead of cubic in the vertex counts.
		// Every vertex pair of two small polygons; the hulls' merge past
		// SEARCH_MIN_POINTS^2 pairs, where the pairs would cost more than
		// all the other axes.
		auto closest = (int64_t)shape_A->get_point_count() * shape_B->get_point_count() > (int64_t)ConvexPolygonShape2DSW::SEARCH_MIN_POINTS * ConvexPolygonShape2DSW::SEARCH_MIN_POINTS ? _sat2d_closest_hull_vertices : _sat2d_closest_vertices;
		Vector2 a, b;
		closest(shape_A, p_transform_a, shape_B, p_transform_b, Vector2(), a, b);
		SAT2D_TEST(_sw2d_normalized(a - b));
		if (castA) {
			closest(shape_A, p_transform_a, shape_B, p_transform_b, p_motion_a, a, b);
			SAT2D_TEST(_sw2d_normalized(a - b));
		}
		if (castB) {
			closest(shape_A, p_transform_a, shape_B, p_transform_b, -p_motion_b, a, b);
			SAT2D_TEST(_sw2d_normalized(a - b));
		}
		if (castA && castB) {
			closest(shape_A, p_transform_a, shape_B, p_transform_b, p_motion_a - p_motion_b, a, b);
			SAT2D_TEST(_sw2d_normalized(a - b));
		}
	}

	separator.generate_contacts();
}

static void _collision_convex_polygon_convex_polygon(SAT2D_PAIR_ARGS) {
	const ConvexPolygonShape2DSW *polygon_a = static_cast<const ConvexPolygonShape2DSW *>(p_a);
	const ConvexPolygonShape2DSW *polygon_b = static_cast<const ConvexPolygonShape2DSW *>(p_b);
	// Below nine points in all, the axes are tested about as fast as the
	// sure answer is found.
	if (polygon_a->get_point_count() + polygon_b->get_point_count() > 8 &&
	        _sat2d_verdict_only(p_collector, p_motion_a, p_motion_b, p_margin_A, p_margin_B) &&
	        _sat2d_polygons_surely_overlap(polygon_a, p_transform_a, polygon_b, p_transform_b)) {
		p_collector->has_collided = true;
		return;
	}
	if (_sw2d_is_zero(p_motion_a) && _sw2d_is_zero(p_motion_b) && p_margin_A == 0 && p_margin_B == 0 && _sw2d_are_rotations(p_transform_a, p_transform_b) && (!polygon_a->is_flat() || !polygon_b->is_flat())) {
		_sat2d_polygons_rotated(polygon_a, p_transform_a, polygon_b, p_transform_b, p_collector);
	} else {
		_collision_convex_polygon_convex_polygon_axes(p_a, p_transform_a, p_b, p_transform_b, p_collector, p_motion_a, p_motion_b, p_margin_A, p_margin_B);
	}
}

/* Tables */

// The 5 x 5 table of pair routines, by [first type - 2][second type - 2];
// below the diagonal is empty (the entry orders the pair by type). Each
// routine reads its flags (swept shapes, margins) from its arguments: one
// routine per pair rather than one per pair and flag set keeps this file's
// build time and code size down.
static const CollisionFunc sat2d_collision_table[5][5] = {
	{ _collision_segment_segment,
	        _collision_segment_circle_axes,
	        _collision_segment_rectangle,
	        _collision_segment_capsule,
	        _collision_segment_convex_polygon },
	{ nullptr,
	        _collision_circle_circle_full,
	        _collision_circle_rectangle_axes,
	        _collision_circle_capsule,
	        _collision_circle_convex_polygon_axes },
	{ nullptr,
	        nullptr,
	        _collision_rectangle_rectangle,
	        _collision_rectangle_capsule,
	        _collision_rectangle_convex_polygon },
	{ nullptr,
	        nullptr,
	        nullptr,
	        _collision_capsule_capsule,
	        _collision_capsule_convex_polygon },
	{ nullptr,
	        nullptr,
	        nullptr,
	        nullptr,
	        _collision_convex_polygon_convex_polygon },
};


// The closest-feature roads of the pairs with a circle (see the closest
// feature roads above), for two unswept shapes without margins whose query
// wants contacts and has no cached axis to test first; by
// [first type - 2][second type - 2] as the pair routines. A road answers
// (true) or leaves the query to the pair's axes, having written nothing.
typedef bool (*StillContactsFunc)(const Shape2DSW *, const Matrix32 &, const Shape2DSW *, const Matrix32 &, _CollectorCallback2D *);

template <class A, class B, bool (*F)(const A *, const Matrix32 &, const B *, const Matrix32 &, _CollectorCallback2D *)>
static bool _sat2d_still(const Shape2DSW *p_a, const Matrix32 &p_xform_a, const Shape2DSW *p_b, const Matrix32 &p_xform_b, _CollectorCallback2D *p_collector) {
	return F(static_cast<const A *>(p_a), p_xform_a, static_cast<const B *>(p_b), p_xform_b, p_collector);
}

static const StillContactsFunc sat2d_still_contacts_table[5][5] = {
	{ nullptr, _sat2d_still<SegmentShape2DSW, CircleShape2DSW, _sat2d_segment_circle_by_feature<_CollectorCallback2D>>, nullptr, nullptr, nullptr },
	{ nullptr, _sat2d_still<CircleShape2DSW, CircleShape2DSW, _sat2d_circle_circle_by_centres<_CollectorCallback2D>>, _sat2d_still<CircleShape2DSW, RectangleShape2DSW, _sat2d_circle_rectangle_by_feature<_CollectorCallback2D>>, _sat2d_still<CircleShape2DSW, CapsuleShape2DSW, _sat2d_circle_capsule_by_feature<_CollectorCallback2D>>, _sat2d_still<CircleShape2DSW, ConvexPolygonShape2DSW, _sat2d_circle_polygon_by_feature<_CollectorCallback2D>> },
	{ nullptr, nullptr, nullptr, nullptr, nullptr },
	{ nullptr, nullptr, nullptr, nullptr, nullptr },
	{ nullptr, nullptr, nullptr, nullptr, nullptr },
};


/* Entry */

// Condition texts of the entry's refusals, printed as given.
#define SAT2D_REFUSE(m_cond, m_text)                                                                                 \
	do {                                                                                                             \
		if (m_cond) {                                                                                                \
			_err_print_error(__FUNCTION__, __FILE__, __LINE__, "Condition ' " m_text " ' is true. returned: false"); \
			return false;                                                                                            \
		}                                                                                                            \
	} while (0)

// Two shapes already checked and ordered by type (see
// sat_2d_calculate_penetration_ordered). Unswept pairs without margins whose
// query wants contacts go to the pair's closest-feature road first, if it has
// one; everything else, and what the road leaves, to the pair routine.
static _FORCE_INLINE_ bool _sat2d_run(const Shape2DSW *p_shape_A, const Matrix32 &p_transform_A, const Vector2 &p_motion_A, const Shape2DSW *p_shape_B, const Matrix32 &p_transform_B, const Vector2 &p_motion_B, CollisionSolver2DSW::ContactCallback p_result_callback, void *p_userdata, bool p_swap_results, Vector2 *sep_axis, real_t p_margin_A, real_t p_margin_B, int p_type_A, int p_type_B, bool p_still) {
	// An empty polygon has nothing to collide with.
	if (_ERR_UNLIKELY((p_type_A == Physics2DServer::SHAPE_CONVEX_POLYGON && static_cast<const ConvexPolygonShape2DSW *>(p_shape_A)->get_point_count() == 0) ||
	                  (p_type_B == Physics2DServer::SHAPE_CONVEX_POLYGON && static_cast<const ConvexPolygonShape2DSW *>(p_shape_B)->get_point_count() == 0))) {
		return false;
	}

	_CollectorCallback2D callback;
	callback.contact_callback = p_result_callback;
	callback.user_data = p_userdata;
	callback.swapped = p_swap_results;
	callback.cached_axis = sep_axis;

	const bool verdicts = p_type_A == Physics2DServer::SHAPE_CIRCLE && p_type_B == Physics2DServer::SHAPE_CIRCLE;
	if (p_still && (p_result_callback || verdicts) && (!sep_axis || _sw2d_is_zero(*sep_axis))) {
		StillContactsFunc still = sat2d_still_contacts_table[p_type_A - 2][p_type_B - 2];
		if (still && still(p_shape_A, p_transform_A, p_shape_B, p_transform_B, &callback)) {
			return callback.has_collided;
		}
	}
	sat2d_collision_table[p_type_A - 2][p_type_B - 2](p_shape_A, p_transform_A, p_shape_B, p_transform_B, &callback, p_motion_A, p_motion_B, p_margin_A, p_margin_B);
	return callback.has_collided;
}

bool sat_2d_calculate_penetration(const Shape2DSW *p_shape_A, const Matrix32 &p_transform_A, const Vector2 &p_motion_A, const Shape2DSW *p_shape_B, const Matrix32 &p_transform_B, const Vector2 &p_motion_B, CollisionSolver2DSW::ContactCallback p_result_callback, void *p_userdata, bool p_swap_results, Vector2 *sep_axis, real_t p_margin_A, real_t p_margin_B) {
	Physics2DServer::ShapeType type_A = p_shape_A->get_type();
	Physics2DServer::ShapeType type_B = p_shape_B->get_type();

	// One test on the common road; the reports only when it fails.
	if (_ERR_UNLIKELY(type_A < Physics2DServer::SHAPE_SEGMENT || type_A > Physics2DServer::SHAPE_CONVEX_POLYGON ||
	                  type_B < Physics2DServer::SHAPE_SEGMENT || type_B > Physics2DServer::SHAPE_CONVEX_POLYGON)) {
		SAT2D_REFUSE(type_A == Physics2DServer::SHAPE_LINE, "type_A==Physics2DServer::SHAPE_LINE");
		SAT2D_REFUSE(p_shape_A->is_concave(), "p_shape_A->is_concave()");
		SAT2D_REFUSE(type_B == Physics2DServer::SHAPE_LINE, "type_B==Physics2DServer::SHAPE_LINE");
		SAT2D_REFUSE(p_shape_B->is_concave(), "p_shape_B->is_concave()");
		PRINT_ERROR("Only segments, circles, rectangles, capsules and convex polygons take the separating-axis test.");
		return false;
	}

	const bool still = _sw2d_is_zero(p_motion_A) && _sw2d_is_zero(p_motion_B) && p_margin_A == 0 && p_margin_B == 0;
	if (type_A > type_B) {
		return _sat2d_run(p_shape_B, p_transform_B, p_motion_B, p_shape_A, p_transform_A, p_motion_A, p_result_callback, p_userdata, !p_swap_results, sep_axis, p_margin_B, p_margin_A, type_B, type_A, still);
	}
	return _sat2d_run(p_shape_A, p_transform_A, p_motion_A, p_shape_B, p_transform_B, p_motion_B, p_result_callback, p_userdata, p_swap_results, sep_axis, p_margin_A, p_margin_B, type_A, type_B, still);
}

bool sat_2d_calculate_penetration_ordered(const Shape2DSW *p_shape_A, const Matrix32 &p_transform_A, const Vector2 &p_motion_A, const Shape2DSW *p_shape_B, const Matrix32 &p_transform_B, const Vector2 &p_motion_B, CollisionSolver2DSW::ContactCallback p_result_callback, void *p_userdata, bool p_swap_results, Vector2 *sep_axis, real_t p_margin_A, real_t p_margin_B, Physics2DServer::ShapeType p_type_A, Physics2DServer::ShapeType p_type_B) {
	const bool still = _sw2d_is_zero(p_motion_A) && _sw2d_is_zero(p_motion_B) && p_margin_A == 0 && p_margin_B == 0;
	return _sat2d_run(p_shape_A, p_transform_A, p_motion_A, p_shape_B, p_transform_B, p_motion_B, p_result_callback, p_userdata, p_swap_results, sep_axis, p_margin_A, p_margin_B, p_type_A, p_type_B, still);
}

// solve's road for two convex shapes: one function per pair kind in the
// caller's order, with solve's own arguments, so that solve hands them on
// as they came (a jump, not a call). Each knows its shapes' order and which
// of them can be an empty polygon; unswept pairs without margins whose query
// wants contacts and has no cached axis to test first take the pair's
// closest-feature road first, if it has one.
template <int T_FIRST, int T_SECOND>
struct _Sat2dRoad {
	static constexpr bool EXISTS = false;
	static constexpr bool VERDICTS = false; // also answers queries without contacts
	template <class C>
	static _FORCE_INLINE_ bool run(const Shape2DSW *, const Matrix32 &, const Shape2DSW *, const Matrix32 &, C *) { return false; }
};

// What a road answers, kept until it has decided: the one contact pair it
// finds is reported after the road, so that the road itself calls nothing
// and the pair routine's road behind it finds its arguments where they came.
struct _Sat2dRoadReport {
	// Left unset until written: a Vector2 would be zeroed first.
	union Point {
		Vector2 v;
		_FORCE_INLINE_ Point() {}
	};
	bool contacts; // a callback waits for them
	bool has_collided = false;
	bool reported = false;
	Vector2 *cached_axis;
	Point point_A;
	Point point_B;

	_FORCE_INLINE_ _Sat2dRoadReport(bool p_contacts, Vector2 *p_cached_axis) :
			contacts(p_contacts), cached_axis(p_cached_axis) {}
	_FORCE_INLINE_ bool wants_contacts() const { return contacts; }
	_FORCE_INLINE_ void set_collision_normal(const Vector2 &) {} // nobody reads it after a road
	_FORCE_INLINE_ void call(const Vector2 &p_point_A, const Vector2 &p_point_B) {
		point_A.v = p_point_A;
		point_B.v = p_point_B;
		reported = true;
	}
};

#define SAT2D_ROAD(m_first, m_second, m_class_first, m_class_second, m_road)                                                                                         \
	template <>                                                                                                                                                  \
	struct _Sat2dRoad<Physics2DServer::m_first, Physics2DServer::m_second> {                                                                                     \
		static constexpr bool EXISTS = true;                                                                                                                       \
		static constexpr bool VERDICTS = Physics2DServer::m_first == Physics2DServer::SHAPE_CIRCLE && Physics2DServer::m_second == Physics2DServer::SHAPE_CIRCLE; \
		static _FORCE_INLINE_ bool run(const Shape2DSW *p_a, const Matrix32 &p_xform_a, const Shape2DSW *p_b, const Matrix32 &p_xform_b, _Sat2dRoadReport *p_report) { \
			return m_road(static_cast<const m_class_first *>(p_a), p_xform_a, static_cast<const m_class_second *>(p_b), p_xform_b, p_report);                         \
		}                                                                                                                                                          \
	}

SAT2D_ROAD(SHAPE_SEGMENT, SHAPE_CIRCLE, SegmentShape2DSW, CircleShape2DSW, _sat2d_segment_circle_by_feature);
SAT2D_ROAD(SHAPE_CIRCLE, SHAPE_CIRCLE, CircleShape2DSW, CircleShape2DSW, _sat2d_circle_circle_by_centres);
SAT2D_ROAD(SHAPE_CIRCLE, SHAPE_RECTANGLE, CircleShape2DSW, RectangleShape2DSW, _sat2d_circle_rectangle_by_feature);
SAT2D_ROAD(SHAPE_CIRCLE, SHAPE_CAPSULE, CircleShape2DSW, CapsuleShape2DSW, _sat2d_circle_capsule_by_feature);
SAT2D_ROAD(SHAPE_CIRCLE, SHAPE_CONVEX_POLYGON, CircleShape2DSW, ConvexPolygonShape2DSW, _sat2d_circle_polygon_by_feature);

// _sw2d_is_zero by the bits: both components +0 or -0.
static _FORCE_INLINE_ bool _sat2d_bits_zero(const Vector2 &p_v) {
	uint64_t bits;
	memcpy(&bits, &p_v, sizeof(bits));
	return (bits & 0x7fffffff7fffffffull) == 0;
}

static _FORCE_INLINE_ bool _sat2d_empty_polygon(int p_type, const Shape2DSW *p_shape) {
	return p_type == Physics2DServer::SHAPE_CONVEX_POLYGON && static_cast<const ConvexPolygonShape2DSW *>(p_shape)->get_point_count() == 0;
}

// Both motions exactly zero (a NaN is not) and both margins zero: every bit
// but the signs clear, tested on the bits at once.
static _FORCE_INLINE_ bool _sat2d_unmoved(const Vector2 &p_motion_A, const Vector2 &p_motion_B, real_t p_margin_A, real_t p_margin_B) {
	static_assert(sizeof(Vector2) == sizeof(uint64_t) && sizeof(real_t) == sizeof(uint32_t), "two packed floats");
	uint64_t motion_a, motion_b;
	uint32_t margin_a, margin_b;
	memcpy(&motion_a, &p_motion_A, sizeof(motion_a));
	memcpy(&motion_b, &p_motion_B, sizeof(motion_b));
	memcpy(&margin_a, &p_margin_A, sizeof(margin_a));
	memcpy(&margin_b, &p_margin_B, sizeof(margin_b));
	return (((motion_a | motion_b) & 0x7fffffff7fffffffull) | ((margin_a | margin_b) & 0x7fffffffu)) == 0;
}

// Whether the cached axis still parts two still boxes, as the box pair
// routine's first test finds it (its separator's test_axis without casts or
// margins: the same operations in the same order), and the axis it then
// writes back. A pile's boxes have as many such pairs as touching ones,
// neighbours whose bounds overlap while their faces stand apart; this
// answers them without the routine's set-up. False leaves the routine to
// test the axis again, with the same outcome.
static _FORCE_INLINE_ bool _sat2d_boxes_kept_apart(const RectangleShape2DSW *p_A, const Matrix32 &p_xform_A, const RectangleShape2DSW *p_B, const Matrix32 &p_xform_B, Vector2 *r_axis) {
	Vector2 axis = *r_axis;
	if (std::fabs(axis.x) < 0.00001f && std::fabs(axis.y) < 0.00001f) {
		axis = Vector2(0, 1);
	}
	real_t min_A, max_A, min_B, max_B;
	p_A->project_range(axis, p_xform_A, min_A, max_A);
	p_B->project_range(axis, p_xform_B, min_B, max_B);
	real_t dmin = min_B - max_A;
	real_t dmax = max_B - min_A;
	// An overflowed range neither separates nor gives a depth.
	if (dmin != dmin || dmax != dmax || !(dmax < 0 || dmin > 0)) {
		return false;
	}
	*r_axis = axis;
	return true;
}

// The pair routine's road of _sat2d_solve_pair, out of line so that the
// closest-feature road before it keeps its registers to itself.
template <int T_A, int T_B>
static __attribute__((noinline)) bool _sat2d_solve_pair_axes(const Shape2DSW *p_shape_A, const Matrix32 &p_transform_A, const Vector2 &p_motion_A, const Shape2DSW *p_shape_B, const Matrix32 &p_transform_B, const Vector2 &p_motion_B, CollisionSolver2DSW::ContactCallback p_result_callback, void *p_userdata, Vector2 *sep_axis, real_t p_margin_A, real_t p_margin_B) {
	constexpr bool SWAPPED = T_A > T_B;
	constexpr int T_FIRST = SWAPPED ? T_B : T_A;
	constexpr int T_SECOND = SWAPPED ? T_A : T_B;
	const Shape2DSW *first = SWAPPED ? p_shape_B : p_shape_A;
	const Shape2DSW *second = SWAPPED ? p_shape_A : p_shape_B;

	// Non-finite placements, motions or margins: no verdict is meaningful.
	if (!_sw2d_finite(p_transform_A, p_transform_B) ||
	        (!_sat2d_unmoved(p_motion_A, p_motion_B, p_margin_A, p_margin_B) && (!std::isfinite(p_motion_A.x + p_motion_A.y + p_motion_B.x + p_motion_B.y) || !std::isfinite(p_margin_A + p_margin_B)))) {
		return false;
	}
	// An empty polygon has nothing to collide with.
	if (_ERR_UNLIKELY(_sat2d_empty_polygon(T_FIRST, first) || _sat2d_empty_polygon(T_SECOND, second))) {
		return false;
	}
	if (T_FIRST == Physics2DServer::SHAPE_RECTANGLE && T_SECOND == Physics2DServer::SHAPE_RECTANGLE && sep_axis && !_sw2d_is_zero(*sep_axis) &&
	        _sat2d_unmoved(p_motion_A, p_motion_B, p_margin_A, p_margin_B) &&
	        _sat2d_boxes_kept_apart(static_cast<const RectangleShape2DSW *>(first), SWAPPED ? p_transform_B : p_transform_A, static_cast<const RectangleShape2DSW *>(second), SWAPPED ? p_transform_A : p_transform_B, sep_axis)) {
		return false;
	}

	_CollectorCallback2D callback;
	callback.contact_callback = p_result_callback;
	callback.user_data = p_userdata;
	callback.swapped = SWAPPED;
	callback.cached_axis = sep_axis;
	if (T_FIRST == Physics2DServer::SHAPE_RECTANGLE && T_SECOND == Physics2DServer::SHAPE_RECTANGLE && _sat2d_unmoved(p_motion_A, p_motion_B, p_margin_A, p_margin_B)) {
		_collision_rectangle_rectangle_still(first, SWAPPED ? p_transform_B : p_transform_A, second, SWAPPED ? p_transform_A : p_transform_B, &callback);
		return callback.has_collided;
	}
	sat2d_collision_table[T_FIRST - 2][T_SECOND - 2](first, SWAPPED ? p_transform_B : p_transform_A, second, SWAPPED ? p_transform_A : p_transform_B, &callback, SWAPPED ? p_motion_B : p_motion_A, SWAPPED ? p_motion_A : p_motion_B, SWAPPED ? p_margin_B : p_margin_A, SWAPPED ? p_margin_A : p_margin_B);
	return callback.has_collided;
}

// T_A, T_B: the caller's types; the pair routine takes the lower first.
template <int T_A, int T_B>
static bool _sat2d_solve_pair(const Shape2DSW *p_shape_A, const Matrix32 &p_transform_A, const Vector2 &p_motion_A, const Shape2DSW *p_shape_B, const Matrix32 &p_transform_B, const Vector2 &p_motion_B, CollisionSolver2DSW::ContactCallback p_result_callback, void *p_userdata, Vector2 *sep_axis, real_t p_margin_A, real_t p_margin_B) {
	constexpr bool SWAPPED = T_A > T_B;
	typedef _Sat2dRoad<SWAPPED ? T_B : T_A, SWAPPED ? T_A : T_B> Road;

	// The roads take no empty polygon and no placement that is not finite
	// (their slack of rounding is infinite then): they come before those
	// checks.
	if (Road::EXISTS && (Road::VERDICTS || p_result_callback) && (!sep_axis || _sat2d_bits_zero(*sep_axis)) && _sat2d_unmoved(p_motion_A, p_motion_B, p_margin_A, p_margin_B)) {
		_Sat2dRoadReport report(p_result_callback != nullptr, sep_axis);
		if (Road::run(SWAPPED ? p_shape_B : p_shape_A, SWAPPED ? p_transform_B : p_transform_A, SWAPPED ? p_shape_A : p_shape_B, SWAPPED ? p_transform_A : p_transform_B, &report)) {
			if (report.reported) {
				// In the caller's order, from copies: the report itself
				// then stays in registers.
				Vector2 point_A = SWAPPED ? report.point_B.v : report.point_A.v;
				Vector2 point_B = SWAPPED ? report.point_A.v : report.point_B.v;
				p_result_callback(point_A, point_B, p_userdata);
				return true;
			}
			return report.has_collided;
		}
	}
	return _sat2d_solve_pair_axes<T_A, T_B>(p_shape_A, p_transform_A, p_motion_A, p_shape_B, p_transform_B, p_motion_B, p_result_callback, p_userdata, sep_axis, p_margin_A, p_margin_B);
}

#define SAT2D_SOLVE_ROW(m_type)                                                      \
	{ CollisionSolver2DSW::solve_routes, CollisionSolver2DSW::solve_routes,          \
		_sat2d_solve_pair<Physics2DServer::m_type, Physics2DServer::SHAPE_SEGMENT>,      \
		_sat2d_solve_pair<Physics2DServer::m_type, Physics2DServer::SHAPE_CIRCLE>,       \
		_sat2d_solve_pair<Physics2DServer::m_type, Physics2DServer::SHAPE_RECTANGLE>,    \
		_sat2d_solve_pair<Physics2DServer::m_type, Physics2DServer::SHAPE_CAPSULE>,      \
		_sat2d_solve_pair<Physics2DServer::m_type, Physics2DServer::SHAPE_CONVEX_POLYGON>, \
		CollisionSolver2DSW::solve_routes }

// A row whose first shape is a line, a ray or a concave shape.
#define SAT2D_ROUTES_ROW                                                                   \
	{ CollisionSolver2DSW::solve_routes, CollisionSolver2DSW::solve_routes,                \
		CollisionSolver2DSW::solve_routes, CollisionSolver2DSW::solve_routes,                  \
		CollisionSolver2DSW::solve_routes, CollisionSolver2DSW::solve_routes,                  \
		CollisionSolver2DSW::solve_routes, CollisionSolver2DSW::solve_routes }

static_assert(Physics2DServer::SHAPE_LINE == 0 && Physics2DServer::SHAPE_RAY == 1 && Physics2DServer::SHAPE_CONCAVE_POLYGON == 7, "the table's rows and columns by type");

const Sat2DSolveFunc sat_2d_solve_table[8][8] = {
	SAT2D_ROUTES_ROW,
	SAT2D_ROUTES_ROW,
	SAT2D_SOLVE_ROW(SHAPE_SEGMENT),
	SAT2D_SOLVE_ROW(SHAPE_CIRCLE),
	SAT2D_SOLVE_ROW(SHAPE_RECTANGLE),
	SAT2D_SOLVE_ROW(SHAPE_CAPSULE),
	SAT2D_SOLVE_ROW(SHAPE_CONVEX_POLYGON),
	SAT2D_ROUTES_ROW,
};
