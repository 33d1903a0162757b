// The separating-axis solver for two convex shapes.
//
// Shape order and tables: the entry orders the pair by type number (sphere
// 2, box 3, capsule 4, convex polygon 5, face 6), so the first shape of every
// pair test never has a higher type than the second; a face is always the
// second. Two 5 x 5 tables hold a pair test per ordered pair, one without
// margins and one with (a template flag, so the plain tests carry no margin
// code).
//
// A pair test only lists its candidate axes, in a fixed order: the caller's
// cached axis (pairs without a face), then its own. SeparatorAxisTest
// projects both shapes on each one and the test returns at the first axis
// that separates them. The order matters: among equal overlaps the axis
// tested first stays recorded. An axis whose components are all below
// 0.00001 is tested as (0, 1, 0).
//
// Axis sense: the axis of least overlap is kept pointing from shape B towards
// shape A, the way A would move to separate by the least distance. A's
// support points are taken along its negation and B's along it, and the two
// point sets (a vertex, an edge or a face on each side) become the contacts.
//
// Two families of axes grow with the product of a hull's features, and both
// are cut down here without changing what the test decides:
// - Edge pairs of two hulls (and a box's edges against a hull's): only the
//   cross products that are face normals of the Minkowski difference can
//   separate it or give its least overlap, and those are the pairs whose
//   arcs cross on the two Gauss maps. With both hulls closed and both
//   placements free of shear and uneven scale, the other pairs are skipped.
// - With margins, the vertex-vertex and edge-vertex axes of a hull pair only
//   stand for the direction between the shapes' closest features. GJK gives
//   that direction at once, so it is tested instead of them.
// With a large hull in the pair, the axes, arcs and runs of axes that bounds
// show cannot separate the shapes nor overlap least are passed over: the
// balls inside the shapes bound every overlap from below, and so does any
// point of each shape (see SeparatorAxisTest's support bounds), which for
// elongated hulls, whose inner balls are those of their shortest half axis,
// is far the closer bound.
// A hull's axes and projections use only the points on the hull, never the
// points inside it.

#include "servers/physics/collision_solver_sat.h"

#include "core/error_macros.h"
#include "core/sort.h"
#include "servers/physics/gjk_epa.h"
#include "servers/physics/lanes_sw.h"
#include "servers/physics/shape_sw.h"

#include <cmath>
#include <cstddef>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#elif defined(__SSE__)
#include <xmmintrin.h>
#endif

// The condition texts of the failed checks, printed as given.
#define SAT_CHECK(m_cond, m_text)                                                                    \
	do {                                                                                             \
		if (_ERR_UNLIKELY(m_cond)) {                                                                 \
			_err_print_error(__FUNCTION__, __FILE__, __LINE__, "Condition ' " m_text " ' is true."); \
			return;                                                                                  \
		}                                                                                            \
	} while (0)

#define SAT_CHECK_FALSE(m_cond, m_text)                                                                              \
	do {                                                                                                             \
		if (_ERR_UNLIKELY(m_cond)) {                                                                                 \
			_err_print_error(__FUNCTION__, __FILE__, __LINE__, "Condition ' " m_text " ' is true. returned: false"); \
			return false;                                                                                            \
		}                                                                                                            \
	} while (0)

// The busiest steps of two boxes meeting (the box-box pair test, its cheap
// pass over the axes, the clip of a face against a four-sided face) and
// the ball pairs' tests are also built with the three-operand (AVX)
// encoding of the same operations.
#define SAT_CLONES _TARGET_CLONES_("avx")

bool sat_debug_every_run = false;

/* Contact generation */

// Room for points without clearing it first (a Vector3 made by default is
// zero, and clearing the buffers cost more than filling them); a point is
// only read after it was written.
template <int N>
struct _SatPoints {
	alignas(Vector3) unsigned char raw[N * sizeof(Vector3)];
	_FORCE_INLINE_ Vector3 *ptr() { return reinterpret_cast<Vector3 *>(raw); }
};

// Vectors in lanes (the fourth float zero) with Vector3's operations, each
// component the same operations in the same order.
static _FORCE_INLINE_ _sw3d_lane _sat_vec_lane(const Vector3 &p_v) {
#if defined(__SSE2__)
	// x and y in one load, z in another.
	double xy;
	memcpy(&xy, &p_v.x, sizeof(xy));
	return reinterpret_cast<_sw3d_lane>(_mm_movelh_ps(_mm_castpd_ps(_mm_set_sd(xy)), _mm_set_ss(p_v.z)));
#else
	return _sw3d_lane{ p_v.x, p_v.y, p_v.z, 0 };
#endif
}

static _FORCE_INLINE_ Vector3 _sat_lane_vec(_sw3d_lane p_v) {
	return Vector3(p_v[0], p_v[1], p_v[2]);
}

// (y b.z - z b.y, z b.x - x b.z, x b.y - y b.x)
static _FORCE_INLINE_ _sw3d_lane _sat_lane_cross(_sw3d_lane p_a, _sw3d_lane p_b) {
	return __builtin_shufflevector(p_a, p_a, 1, 2, 0, 3) * __builtin_shufflevector(p_b, p_b, 2, 0, 1, 3) - __builtin_shufflevector(p_a, p_a, 2, 0, 1, 3) * __builtin_shufflevector(p_b, p_b, 1, 2, 0, 3);
}

// (x b.x + y b.y) + z b.z
static _FORCE_INLINE_ real_t _sat_lane_dot(_sw3d_lane p_a, _sw3d_lane p_b) {
	_sw3d_lane m = p_a * p_b;
	return (m[0] + m[1]) + m[2];
}

typedef void (*ContactGeneratorFunc)(const Vector3 *, int, const Vector3 *, int, _CollectorCallback *);

// The point of the line through p_b0 and p_b1 nearest p_p, not clamped to
// the segment; p_b0 when the two are closer than 1e-10.
static _FORCE_INLINE_ Vector3 _closest_on_line(const Vector3 &p_p, const Vector3 &p_b0, const Vector3 &p_b1) {
	Vector3 e = p_b1 - p_b0;
	real_t l = _sw3d_sqrt(e.length_squared());
	if (l < 1e-10f) {
		return p_b0;
	}
	Vector3 u = e / l;
	return p_b0 + u * u.dot(p_p - p_b0);
}

static void _generate_contacts_point_point(const Vector3 *p_points_A, int p_point_count_A, const Vector3 *p_points_B, int p_point_count_B, _CollectorCallback *p_collector) {
	SAT_CHECK(p_point_count_A != 1, "p_point_count_A != 1");
	SAT_CHECK(p_point_count_B != 1, "p_point_count_B != 1");
	p_collector->call(p_points_A[0], p_points_B[0]);
}

static void _generate_contacts_point_edge(const Vector3 *p_points_A, int p_point_count_A, const Vector3 *p_points_B, int p_point_count_B, _CollectorCallback *p_collector) {
	SAT_CHECK(p_point_count_A != 1, "p_point_count_A != 1");
	SAT_CHECK(p_point_count_B != 2, "p_point_count_B != 2");
	p_collector->call(p_points_A[0], _closest_on_line(p_points_A[0], p_points_B[0], p_points_B[1]));
}

// The point projected on the plane of B's first three points.
static void _generate_contacts_point_face(const Vector3 *p_points_A, int p_point_count_A, const Vector3 *p_points_B, int p_point_count_B, _CollectorCallback *p_collector) {
	SAT_CHECK(p_point_count_A != 1, "p_point_count_A != 1");
	SAT_CHECK(p_point_count_B < 3, "p_point_count_B < 3");
	Vector3 n = _sw3d_normalized((p_points_B[0] - p_points_B[2]).cross(p_points_B[0] - p_points_B[1]));
	const Vector3 &p = p_points_A[0];
	p_collector->call(p, p - n * (n.dot(p) - n.dot(p_points_B[0])));
}

static void _generate_contacts_edge_edge(const Vector3 *p_points_A, int p_point_count_A, const Vector3 *p_points_B, int p_point_count_B, _CollectorCallback *p_collector) {
	SAT_CHECK(p_point_count_A != 2, "p_point_count_A != 2");
	SAT_CHECK(p_point_count_B != 2, "p_point_count_B != 2");

	const _sw3d_lane a0 = _sat_vec_lane(p_points_A[0]), b0 = _sat_vec_lane(p_points_B[0]);
	const _sw3d_lane rel_A = _sat_vec_lane(p_points_A[1]) - a0;
	const _sw3d_lane rel_B = _sat_vec_lane(p_points_B[1]) - b0;
	// n is square to edge B, in the plane of both edge directions.
	const _sw3d_lane n = _sat_lane_cross(_sat_lane_cross(rel_A, rel_B), rel_B);
	real_t dot = _sat_lane_dot(n, rel_A);

	if (std::fabs(dot) < CMP_EPSILON) {
		// Parallel: the two ends of the edges' overlap along their
		// direction (the facing ends of the gap when they do not overlap).
		Vector3 axis = _sw3d_normalized(_sat_lane_vec(rel_A));
		Vector3 base_A = p_points_A[0] - axis * axis.dot(p_points_A[0]);
		Vector3 base_B = p_points_B[0] - axis * axis.dot(p_points_B[0]);
		real_t dvec[4] = { axis.dot(p_points_A[0]), axis.dot(p_points_A[1]), axis.dot(p_points_B[0]), axis.dot(p_points_B[1]) };
		SortArray<real_t> sa;
		sa.sort(dvec, 4);
		for (int i = 1; i <= 2; i++) {
			p_collector->call(base_A + axis * dvec[i], base_B + axis * dvec[i]);
		}
		return;
	}

	real_t t = _sat_lane_dot(n, b0 - a0) / dot;
	t = t > 1 ? 1 : t;
	t = t < 0 ? 0 : t;
	const _sw3d_lane p = a0 + rel_A * _sw3d_splat(t);
	// The point of line B nearest p, as _closest_on_line finds it.
	_sw3d_lane q = b0;
	real_t l = _sw3d_sqrt(_sat_lane_dot(rel_B, rel_B));
	if (!(l < 1e-10f)) {
		_sw3d_lane u = rel_B / _sw3d_splat(l);
		q = b0 + u * _sw3d_splat(_sat_lane_dot(u, p - b0));
	}
	p_collector->call(_sat_lane_vec(p), _sat_lane_vec(q));
}

// A point of A's polygon clipped against B's face pairs with its projection
// on the face when it passed through the face into B, as seen along the
// contact normal.
static _FORCE_INLINE_ void _sat_clipped_point_contact(const Vector3 &p, const Vector3 &plane_n, real_t plane_d, _CollectorCallback *p_collector) {
	const Vector3 &n = p_collector->contact_normal;
	Vector3 q = p - plane_n * (plane_n.dot(p) - plane_d);
	if (n.dot(p) < n.dot(q)) {
		p_collector->call(p, q);
	}
}

// After a clip that kept nothing: the faces overlap along the axis but not
// across it, as the small facets of two dense round hulls meet side by
// side. A's point nearest B's face across the axis stands for the touch,
// so that the collision has a contact (when that point lies behind the
// face, as any clipped point must).
static void _sat_side_by_side_contact(const Vector3 *p_points_A, int p_point_count_A, const Vector3 *p_points_B, int p_point_count_B, const Vector3 &plane_n, real_t plane_d, _CollectorCallback *p_collector) {
	Vector3 centre_B;
	for (int i = 0; i < p_point_count_B; i++) {
		centre_B += p_points_B[i];
	}
	centre_B /= real_t(p_point_count_B);
	int nearest = 0;
	real_t nearest_d = 0;
	for (int i = 0; i < p_point_count_A; i++) {
		Vector3 off = p_points_A[i] - centre_B;
		real_t d = (off - plane_n * plane_n.dot(off)).length_squared();
		if (i == 0 || d < nearest_d) {
			nearest = i;
			nearest_d = d;
		}
	}
	_sat_clipped_point_contact(p_points_A[nearest], plane_n, plane_d, p_collector);
}

// A point being clipped against a four-sided face, with its heights over
// the face's four side planes (positive outside), worked out once when the
// point is made.
struct _SatClipPoint {
	Vector3 p;
	alignas(16) real_t h[4];

	_FORCE_INLINE_ explicit _SatClipPoint(const Vector3 &p_p)
	    : p(p_p) {}
};

template <int N>
struct _SatClipRoom {
	alignas(16) unsigned char raw[N * sizeof(_SatClipPoint)];
	_FORCE_INLINE_ _SatClipPoint *ptr() { return reinterpret_cast<_SatClipPoint *>(raw); }
};

// The four side planes of a four-sided face in lanes: each lane the
// operations of the one-plane-at-a-time clip below, in its order.
struct _SatQuadSides {
	_sw3d_lane x, y, z, d;

	// Also a mask of the planes the point is within (height <= 0; NaN is
	// within none).
	_FORCE_INLINE_ _sw3d_ilane heights(const Vector3 &p_p, real_t *r_h) const {
		_sw3d_lane h = ((x * _sw3d_splat(p_p.x) + y * _sw3d_splat(p_p.y)) + z * _sw3d_splat(p_p.z)) - d;
		memcpy(r_h, &h, sizeof(h));
		return h <= _sw3d_splat(0);
	}
};

// _generate_contacts_face_face for B with four points (a box's face, the
// common case): the same points, from the same operations, but each point's
// height over every side plane is worked out once, four planes at a time,
// instead of twice for each plane it meets, and a plane that every point is
// within is passed over (the clip would copy them all, in order).
SAT_CLONES static void _generate_contacts_face_quad(const Vector3 *p_points_A, int p_point_count_A, const Vector3 *p_points_B, _CollectorCallback *p_collector) {
	static const int max_clip = 32;
	_SatClipRoom<max_clip> room_src, room_dst;
	_SatClipPoint *src = room_src.ptr();
	_SatClipPoint *dst = room_dst.ptr();

	Vector3 plane_n = _sw3d_normalized((p_points_B[0] - p_points_B[2]).cross(p_points_B[0] - p_points_B[1]));
	real_t plane_d = plane_n.dot(p_points_B[0]);

	// Side plane i is square to B's edge from point i to point i + 1 and
	// points out of the face for either winding, as plane_n follows it.
	_SatQuadSides sides;
	{
		// B's points by component (lane i point i), and its edges from
		// point i to point i + 1.
		const _sw3d_lane b0 = _sat_vec_lane(p_points_B[0]), b1 = _sat_vec_lane(p_points_B[1]), b2 = _sat_vec_lane(p_points_B[2]), b3 = _sat_vec_lane(p_points_B[3]);
		const _sw3d_lane xy01 = __builtin_shufflevector(b0, b1, 0, 4, 1, 5), xy23 = __builtin_shufflevector(b2, b3, 0, 4, 1, 5);
		const _sw3d_lane z01 = __builtin_shufflevector(b0, b1, 2, 6, 3, 7), z23 = __builtin_shufflevector(b2, b3, 2, 6, 3, 7);
		const _sw3d_lane px = __builtin_shufflevector(xy01, xy23, 0, 1, 4, 5);
		const _sw3d_lane py = __builtin_shufflevector(xy01, xy23, 2, 3, 6, 7);
		const _sw3d_lane pz = __builtin_shufflevector(z01, z23, 0, 1, 4, 5);
		_sw3d_lane ex = px - __builtin_shufflevector(px, px, 1, 2, 3, 0);
		_sw3d_lane ey = py - __builtin_shufflevector(py, py, 1, 2, 3, 0);
		_sw3d_lane ez = pz - __builtin_shufflevector(pz, pz, 1, 2, 3, 0);
		_sw3d_lane nx = _sw3d_splat(plane_n.x), ny = _sw3d_splat(plane_n.y), nz = _sw3d_splat(plane_n.z);
		_sw3d_lane cx = ey * nz - ez * ny;
		_sw3d_lane cy = ez * nx - ex * nz;
		_sw3d_lane cz = ex * ny - ey * nx;
		_sw3d_lane l = _sw3d_lane_sqrt((cx * cx + cy * cy) + cz * cz);
		_sw3d_ilane nonzero = l != _sw3d_splat(0);
		_sw3d_lane il = _sw3d_splat(1) / l;
		sides.x = reinterpret_cast<_sw3d_lane>(reinterpret_cast<_sw3d_ilane>(cx * il) & nonzero);
		sides.y = reinterpret_cast<_sw3d_lane>(reinterpret_cast<_sw3d_ilane>(cy * il) & nonzero);
		sides.z = reinterpret_cast<_sw3d_lane>(reinterpret_cast<_sw3d_ilane>(cz * il) & nonzero);
		sides.d = (sides.x * px + sides.y * py) + sides.z * pz;
	}

	int src_count = p_point_count_A;
	_sw3d_ilane within = _sw3d_ilane{ -1, -1, -1, -1 };
	for (int i = 0; i < p_point_count_A; i++) {
		new (&src[i]) _SatClipPoint(p_points_A[i]);
		within &= sides.heights(src[i].p, src[i].h);
	}

	for (int i = 0; i < 4; i++) {
		if (within[i]) {
			continue;
		}
		within = _sw3d_ilane{ -1, -1, -1, -1 };
		const Vector3 side_n(sides.x[i], sides.y[i], sides.z[i]);
		int dst_idx = 0;
		bool edge = src_count == 2;
		for (int j = 0; j < src_count; j++) {
			int j_n = j + 1 < src_count ? j + 1 : 0;
			const _SatClipPoint &a = src[j];
			const _SatClipPoint &b = src[j_n];
			real_t dist_a = a.h[i];
			real_t dist_b = b.h[i];
			if (dist_a <= 0) {
				SAT_CHECK(dst_idx >= max_clip, "dst_idx >= max_clip");
				new (&dst[dst_idx++]) _SatClipPoint(a);
				within &= _sw3d_load(a.h) <= _sw3d_splat(0);
			}
			// The closing edge of a segment is the segment itself.
			if (dist_a * dist_b < 0 && !(edge && j > 0)) {
				SAT_CHECK(dst_idx >= max_clip, "dst_idx >= max_clip");
				Vector3 rel = b.p - a.p;
				real_t den = side_n.dot(rel);
				// -dist_a is side_d - side_n . a to the bit.
				real_t t = -dist_a / den;
				_SatClipPoint *c = new (&dst[dst_idx++]) _SatClipPoint(a.p + rel * t);
				within &= sides.heights(c->p, c->h);
			}
		}
		_SatClipPoint *swap = src;
		src = dst;
		dst = swap;
		src_count = dst_idx;
	}

	for (int i = 0; i < src_count; i++) {
		_sat_clipped_point_contact(src[i].p, plane_n, plane_d, p_collector);
	}
	if (src_count == 0) {
		_sat_side_by_side_contact(p_points_A, p_point_count_A, p_points_B, 4, plane_n, plane_d, p_collector);
	}
}

// A's polygon (or segment) clipped against the side planes of B's convex
// face; every clipped point behind B's face, as seen along the contact
// normal, pairs with its projection on the face.
static void _generate_contacts_face_face(const Vector3 *p_points_A, int p_point_count_A, const Vector3 *p_points_B, int p_point_count_B, _CollectorCallback *p_collector) {
	SAT_CHECK(p_point_count_A < 2, "p_point_count_A <2");
	SAT_CHECK(p_point_count_B < 3, "p_point_count_B <3");

	static const int max_clip = 32;
	SAT_CHECK(p_point_count_A > max_clip, "p_point_count_A > max_clip");
	if (p_point_count_B == 4) {
		_generate_contacts_face_quad(p_points_A, p_point_count_A, p_points_B, p_collector);
		return;
	}
	_SatPoints<max_clip> room_src, room_dst;
	Vector3 *src = room_src.ptr();
	Vector3 *dst = room_dst.ptr();
	int src_count = p_point_count_A;
	for (int i = 0; i < p_point_count_A; i++) {
		new (&src[i]) Vector3(p_points_A[i]);
	}

	Vector3 plane_n = _sw3d_normalized((p_points_B[0] - p_points_B[2]).cross(p_points_B[0] - p_points_B[1]));
	real_t plane_d = plane_n.dot(p_points_B[0]);

	for (int i = 0; i < p_point_count_B; i++) {
		const Vector3 &e0 = p_points_B[i];
		const Vector3 &e1 = p_points_B[i + 1 < p_point_count_B ? i + 1 : 0];
		// Points out of the face for either winding, as plane_n follows it.
		Vector3 side_n = _sw3d_normalized((e0 - e1).cross(plane_n));
		real_t side_d = side_n.dot(e0);

		int dst_idx = 0;
		bool edge = src_count == 2;
		for (int j = 0; j < src_count; j++) {
			int j_n = j + 1 < src_count ? j + 1 : 0;
			const Vector3 &a = src[j];
			const Vector3 &b = src[j_n];
			real_t dist_a = side_n.dot(a) - side_d;
			real_t dist_b = side_n.dot(b) - side_d;
			if (dist_a <= 0) {
				SAT_CHECK(dst_idx >= max_clip, "dst_idx >= max_clip");
				new (&dst[dst_idx++]) Vector3(a);
			}
			// The closing edge of a segment is the segment itself.
			if (dist_a * dist_b < 0 && !(edge && j > 0)) {
				SAT_CHECK(dst_idx >= max_clip, "dst_idx >= max_clip");
				Vector3 rel = b - a;
				real_t den = side_n.dot(rel);
				real_t t = (side_d - side_n.dot(a)) / den;
				new (&dst[dst_idx++]) Vector3(a + rel * t);
			}
		}
		Vector3 *swap = src;
		src = dst;
		dst = swap;
		src_count = dst_idx;
	}

	for (int i = 0; i < src_count; i++) {
		_sat_clipped_point_contact(src[i], plane_n, plane_d, p_collector);
	}
	if (src_count == 0) {
		_sat_side_by_side_contact(p_points_A, p_point_count_A, p_points_B, p_point_count_B, plane_n, plane_d, p_collector);
	}
}

// Indexed by (min(count A, 3) - 1) * 3 + (min(count B, 3) - 1); the smaller
// set always comes first, so nothing lies below the diagonal.
static const ContactGeneratorFunc contact_generator_table[3][3] = {
	{ _generate_contacts_point_point, _generate_contacts_point_edge, _generate_contacts_point_face },
	{ nullptr, _generate_contacts_edge_edge, _generate_contacts_face_face },
	{ nullptr, nullptr, _generate_contacts_face_face },
};

// How far the face through the first three points leans from square to
// p_axis (unit): the squared sine of the angle between its normal and the
// axis, which tells small angles apart where their cosines round to 1.
// r_size is the squared length of the unnormalised normal (the face's
// size, for equal leans).
static _FORCE_INLINE_ real_t _face_lean(const Vector3 *p_points, const Vector3 &p_axis, real_t &r_size) {
	Vector3 n = (p_points[0] - p_points[2]).cross(p_points[0] - p_points[1]);
	r_size = n.length_squared();
	return r_size > 0 ? n.cross(p_axis).length_squared() / r_size : 1;
}

void _generate_contacts_from_supports(const Vector3 *p_points_A, int p_point_count_A, const Vector3 *p_points_B, int p_point_count_B, _CollectorCallback *p_collector) {
	SAT_CHECK(p_point_count_A < 1, "p_point_count_A <1");
	SAT_CHECK(p_point_count_B < 1, "p_point_count_B <1");

	// The second set is the face the first is clipped against, whose
	// normal every contact takes. Between two faces of as many points, it
	// is the one square to the axis of least overlap, whichever shape came
	// first (the larger face on equal leans, so that the smaller one's
	// corners are the contacts): taking the second shape's face always made
	// the contacts follow the tilt of whichever body happened to be second,
	// and a pile rested differently with its pairs the other way round.
	// Once a pair has chosen, its face stays until the other leans clearly
	// less: two nearly parallel faces would otherwise trade places from
	// step to step, and every trade moves the contacts by the depth and
	// costs them their warm start.
	bool exchange = p_point_count_A > p_point_count_B;
	if (p_point_count_A == p_point_count_B && p_point_count_A >= 3) {
		real_t size_A, size_B;
		real_t lean_A = _face_lean(p_points_A, p_collector->contact_normal, size_A);
		real_t lean_B = _face_lean(p_points_B, p_collector->contact_normal, size_B);
		const int role_A = p_collector->swapped ? 2 : 1; // in the caller's order
		const int previous = p_collector->reference_face ? *p_collector->reference_face : 0;
		// About 0.3 milliradians of lean (its squared sine).
		static constexpr real_t SAT_LEAN_SLACK = 1e-7f;
		if (previous == role_A) {
			exchange = !(lean_B + SAT_LEAN_SLACK < lean_A);
		} else if (previous == 3 - role_A) {
			exchange = lean_A + SAT_LEAN_SLACK < lean_B;
		} else {
			exchange = lean_A < lean_B || (lean_A == lean_B && size_A > size_B);
		}
		if (p_collector->reference_face) {
			*p_collector->reference_face = exchange ? role_A : 3 - role_A;
		}
	}
	if (exchange) {
		p_collector->swapped = !p_collector->swapped;
		p_collector->contact_normal = -p_collector->contact_normal;
		const Vector3 *pts = p_points_A;
		int count = p_point_count_A;
		p_points_A = p_points_B;
		p_point_count_A = p_point_count_B;
		p_points_B = pts;
		p_point_count_B = count;
	}

	int version_A = (p_point_count_A > 3 ? 3 : p_point_count_A) - 1;
	int version_B = (p_point_count_B > 3 ? 3 : p_point_count_B) - 1;
	ContactGeneratorFunc contacts_func = contact_generator_table[version_A][version_B];
	SAT_CHECK(!contacts_func, "!contacts_func");
	contacts_func(p_points_A, p_point_count_A, p_points_B, p_point_count_B, p_collector);
}

/* The separating-axis test */

static constexpr int SAT_MAX_SUPPORTS = 16;

// A shape's projection on an axis: inline for the kinds whose form is a
// few operations, the shape's own call for the others.
template <class S>
static _FORCE_INLINE_ void _sat_project_range(const S *p_shape, const Vector3 &p_axis, const Transform &p_transform, real_t &r_min, real_t &r_max) {
	p_shape->project_range(p_axis, p_transform, r_min, r_max);
}
// The box's project_range_inline with the axis carried into its frame in
// lanes: the same products and sums in the same order.
static _FORCE_INLINE_ void _sat_project_range(const BoxShapeSW *p_shape, const Vector3 &p_axis, const Transform &p_transform, real_t &r_min, real_t &r_max) {
	static_assert(sizeof(Transform) == 12 * sizeof(real_t) && offsetof(Transform, origin) == 9 * sizeof(real_t), "a transform is twelve floats, the basis row by row first");
	const real_t *f = &p_transform.basis.rows[0].x;
	// Lane j: (m[0][j] x + m[1][j] y) + m[2][j] z, as Matrix3::xform_inv; the
	// last row's fourth float is the origin's x, and its lane is not read.
	_sw3d_lane l = (_sw3d_load(f) * _sw3d_splat(p_axis.x) + _sw3d_load(f + 3) * _sw3d_splat(p_axis.y)) + _sw3d_load(f + 6) * _sw3d_splat(p_axis.z);
	const Vector3 &he = p_shape->get_half_extents();
	_sw3d_lane w = _sw3d_lane_abs(l) * _sat_vec_lane(he);
	real_t e = (w[0] + w[1]) + w[2];
	real_t d = p_axis.dot(p_transform.origin);
	r_min = d - e;
	r_max = d + e;
}
// The sphere's project_range_inline with the axis carried into its frame in
// lanes, as the box's below.
static _FORCE_INLINE_ void _sat_project_range(const SphereShapeSW *p_shape, const Vector3 &p_axis, const Transform &p_transform, real_t &r_min, real_t &r_max) {
	const real_t *f = &p_transform.basis.rows[0].x;
	_sw3d_lane l = (_sw3d_load(f) * _sw3d_splat(p_axis.x) + _sw3d_load(f + 3) * _sw3d_splat(p_axis.y)) + _sw3d_load(f + 6) * _sw3d_splat(p_axis.z);
	_sw3d_lane l2 = l * l;
	real_t d = p_axis.dot(p_transform.origin);
	real_t r = p_shape->get_radius() * _sw3d_sqrt((l2[0] + l2[1]) + l2[2]);
	r_min = d - r;
	r_max = d + r;
}

// Where a walkable hull's extremes lay on the last axis tested (-1: none
// yet); the next axis climbs from there, which on a pair test's runs of
// neighbouring axes costs a few steps instead of a scan of every point.
// hint: a hull point for the next axis alone (-1: none), a corner of the
// face or edge the axis comes from, which stands at or near the extreme on
// that feature's side; a climb starts there when it stands nearer.
struct _SatWalk {
	int low = -1;
	int high = -1;
	int hint = -1;
};

template <class S>
static _FORCE_INLINE_ void _sat_project_walk(const S *p_shape, _SatWalk &, const Vector3 &p_axis, const Transform &p_transform, real_t &r_min, real_t &r_max) {
	_sat_project_range(p_shape, p_axis, p_transform, r_min, r_max);
}
static _FORCE_INLINE_ void _sat_project_walk(const ConvexPolygonShapeSW *p_shape, _SatWalk &r_walk, const Vector3 &p_axis, const Transform &p_transform, real_t &r_min, real_t &r_max) {
	if (p_shape->is_walkable()) {
		p_shape->project_walk(p_axis, p_transform, r_walk.low, r_walk.high, r_min, r_max, r_walk.hint);
	} else {
		p_shape->project_range(p_axis, p_transform, r_min, r_max);
	}
}

// The highest (p_high) or lowest of a shape's projection on an axis: one
// climb for a walkable hull, which needs only the side asked for.
template <class S>
static _FORCE_INLINE_ real_t _sat_project_side(const S *p_shape, _SatWalk &r_walk, const Vector3 &p_axis, const Transform &p_transform, bool p_high) {
	real_t mn = 0, mx = 0;
	_sat_project_walk(p_shape, r_walk, p_axis, p_transform, mn, mx);
	return p_high ? mx : mn;
}
static _FORCE_INLINE_ real_t _sat_project_side(const ConvexPolygonShapeSW *p_shape, _SatWalk &r_walk, const Vector3 &p_axis, const Transform &p_transform, bool p_high) {
	if (!p_shape->is_walkable()) {
		real_t mn = 0, mx = 0;
		p_shape->project_range(p_axis, p_transform, mn, mx);
		return p_high ? mx : mn;
	}
	return p_shape->project_side(p_axis, p_transform, p_high ? r_walk.high : r_walk.low, p_high, r_walk.hint);
}

template <class S>
static _FORCE_INLINE_ bool _sat_is_walkable(const S *) {
	return false;
}
static _FORCE_INLINE_ bool _sat_is_walkable(const ConvexPolygonShapeSW *p_shape) {
	return p_shape->is_walkable();
}

// A ball inside the shape, in the world, for a placement that turns and
// scales alike on every axis: its centre and a radius no larger than the
// true one. False for shapes without one at hand.
template <class S>
static _FORCE_INLINE_ bool _sat_inner_ball(const S *, const Transform &, Vector3 &, real_t &) {
	return false;
}
static _FORCE_INLINE_ real_t _sat_least_scale(const Transform &p_transform) {
	const Matrix3 &m = p_transform.basis;
	real_t l = MIN(MIN(_sw3d_length(m.get_axis(0)), _sw3d_length(m.get_axis(1))), _sw3d_length(m.get_axis(2)));
	return l * (1 - 1e-3f);
}
static _FORCE_INLINE_ bool _sat_inner_ball(const BoxShapeSW *p_shape, const Transform &p_transform, Vector3 &r_centre, real_t &r_radius) {
	const Vector3 e = p_shape->get_half_extents().abs();
	r_centre = p_transform.origin;
	r_radius = MIN(MIN(e.x, e.y), e.z) * _sat_least_scale(p_transform);
	return true;
}
static _FORCE_INLINE_ bool _sat_inner_ball(const SphereShapeSW *p_shape, const Transform &p_transform, Vector3 &r_centre, real_t &r_radius) {
	r_centre = p_transform.origin;
	r_radius = std::fabs(p_shape->get_radius()) * _sat_least_scale(p_transform);
	return true;
}
static _FORCE_INLINE_ bool _sat_inner_ball(const CapsuleShapeSW *p_shape, const Transform &p_transform, Vector3 &r_centre, real_t &r_radius) {
	r_centre = p_transform.origin;
	r_radius = std::fabs(p_shape->get_radius()) * _sat_least_scale(p_transform);
	return true;
}
static _FORCE_INLINE_ bool _sat_inner_ball(const ConvexPolygonShapeSW *p_shape, const Transform &p_transform, Vector3 &r_centre, real_t &r_radius) {
	if (!p_shape->is_walkable()) {
		return false;
	}
	r_centre = p_transform.xform(p_shape->get_inner_centre());
	r_radius = p_shape->get_inner_radius() * _sat_least_scale(p_transform);
	return true;
}

// Support bounds (see SeparatorAxisTest): a shape takes part when it is a
// walkable hull, whose points facing the other shape its climbs find, or a
// shape whose side along an axis is a few operations.
template <class S>
static _FORCE_INLINE_ bool _sat_bounds_shape(const S *) {
	return false;
}
static _FORCE_INLINE_ bool _sat_bounds_shape(const BoxShapeSW *) {
	return true;
}
static _FORCE_INLINE_ bool _sat_bounds_shape(const SphereShapeSW *) {
	return true;
}
static _FORCE_INLINE_ bool _sat_bounds_shape(const CapsuleShapeSW *) {
	return true;
}
static _FORCE_INLINE_ bool _sat_bounds_shape(const ConvexPolygonShapeSW *p_shape) {
	return p_shape->is_walkable();
}

// A value no larger than the shape's highest (p_high) or lowest projection
// on the unit world axis p_axis, negated for the lowest so that larger is
// nearer the other shape: the side itself for the shapes of a few
// operations; for a hull, its point p_point's projection (every point of
// the hull lies within its extremes).
template <class S>
static _FORCE_INLINE_ real_t _sat_side_floor(const S *p_shape, _SatWalk &r_walk, const Vector3 &, const Vector3 &p_axis, const Transform &p_transform, bool p_high) {
	const real_t v = _sat_project_side(p_shape, r_walk, p_axis, p_transform, p_high);
	return p_high ? v : -v;
}
static _FORCE_INLINE_ real_t _sat_side_floor(const ConvexPolygonShapeSW *, _SatWalk &, const Vector3 &p_point, const Vector3 &p_axis, const Transform &, bool p_high) {
	const real_t v = p_point.dot(p_axis);
	return p_high ? v : -v;
}

// For a walkable hull whose walk has a hint (a corner of the face or edge
// the axis comes from, which for an edge pair whose arcs cross stands on
// the extreme on that edge's side), the hint's projection on the unit
// world axis p_axis as _sat_side_floor signs it, in r_floor; false for
// other shapes and without a hint.
template <class S>
static _FORCE_INLINE_ bool _sat_hint_floor(const S *, const _SatWalk &, const Vector3 &, const Transform &, bool, real_t &) {
	return false;
}
static _FORCE_INLINE_ bool _sat_hint_floor(const ConvexPolygonShapeSW *p_shape, const _SatWalk &p_walk, const Vector3 &p_axis, const Transform &p_transform, bool p_high, real_t &r_floor) {
	if (p_walk.hint < 0 || !p_shape->is_walkable()) {
		return false;
	}
	const real_t v = p_transform.xform(p_shape->get_mesh().vertices.ptr()[p_walk.hint]).dot(p_axis);
	r_floor = p_high ? v : -v;
	return true;
}

// A hull's vertex p_vertex in the world as r_point, made again only when
// the vertex is not r_cached's; nothing for other shapes.
template <class S>
static _FORCE_INLINE_ void _sat_track_point(const S *, const Transform &, int, int &, Vector3 &) {}
static _FORCE_INLINE_ void _sat_track_point(const ConvexPolygonShapeSW *p_shape, const Transform &p_transform, int p_vertex, int &r_cached, Vector3 &r_point) {
	if (p_vertex != r_cached && p_vertex >= 0) {
		r_cached = p_vertex;
		r_point = p_transform.xform(p_shape->get_mesh().vertices.ptr()[p_vertex]);
	}
}

// The start the pair's memory gives a walk's climbs: p_vertex when it is a
// point of the walkable hull (a stale memory, of a shape since rebuilt or
// of another one, may hold any int), else -1, the first hull point.
template <class S>
static _FORCE_INLINE_ int _sat_walk_start(const S *, int) {
	return -1;
}
static _FORCE_INLINE_ int _sat_walk_start(const ConvexPolygonShapeSW *p_shape, int p_vertex) {
	return p_shape->is_walkable() && p_shape->is_walk_start(p_vertex) ? p_vertex : -1;
}

// The first vertex of a hull on the hull (-1 for other shapes).
template <class S>
static _FORCE_INLINE_ int _sat_first_vertex(const S *) {
	return -1;
}
static _FORCE_INLINE_ int _sat_first_vertex(const ConvexPolygonShapeSW *p_shape) {
	return p_shape->get_hull_point_count() ? p_shape->get_hull_indices()[0] : -1;
}

// A point of the shape for the support bounds along the world direction
// p_dir: a hull's held one, a box's corner furthest along p_dir. False for
// the other shapes.
template <class S>
static _FORCE_INLINE_ bool _sat_held_point(const S *, const Transform &, const Vector3 &, const Vector3 &, Vector3 &) {
	return false;
}
static _FORCE_INLINE_ bool _sat_held_point(const BoxShapeSW *p_box, const Transform &p_transform, const Vector3 &p_dir, const Vector3 &, Vector3 &r_point) {
	const Vector3 l = p_transform.basis.xform_inv(p_dir);
	const Vector3 &e = p_box->get_half_extents();
	r_point = p_transform.xform(Vector3(l.x < 0 ? -e.x : e.x, l.y < 0 ? -e.y : e.y, l.z < 0 ? -e.z : e.z));
	return true;
}
static _FORCE_INLINE_ bool _sat_held_point(const ConvexPolygonShapeSW *, const Transform &, const Vector3 &, const Vector3 &p_held, Vector3 &r_point) {
	r_point = p_held;
	return true;
}

// The support bound's side of a shape along a unit world axis m, as a
// point r_point and half axes r_half: r_point . m plus the sum over the half
// axes of he_j |r_half_j . m| (the box's projection, its half extents as
// they are) for the shapes whose side is that: a hull's held point p_held
// with none, a box's centre with its three. False for the other shapes.
template <class S>
static _FORCE_INLINE_ bool _sat_side_form(const S *, const Transform &, const Vector3 &, Vector3 &, Vector3 *, real_t *, int &) {
	return false;
}
static _FORCE_INLINE_ bool _sat_side_form(const ConvexPolygonShapeSW *, const Transform &, const Vector3 &p_held, Vector3 &r_point, Vector3 *, real_t *, int &r_halves) {
	r_point = p_held;
	r_halves = 0;
	return true;
}
static _FORCE_INLINE_ bool _sat_side_form(const BoxShapeSW *p_box, const Transform &p_transform, const Vector3 &, Vector3 &r_point, Vector3 *r_half, real_t *r_extent, int &r_halves) {
	r_point = p_transform.origin;
	const Vector3 &he = p_box->get_half_extents();
	for (int j = 0; j < 3; j++) {
		r_half[j] = p_transform.basis.get_axis(j);
		r_extent[j] = he[j];
	}
	r_halves = 3;
	return true;
}

// A hull's vertex p_seed as its held point and where its walk r_slot goes
// on from; nothing for other shapes.
template <class S>
static _FORCE_INLINE_ void _sat_seed_point(const S *, const Transform &, int, int &, int &, Vector3 &) {}
static _FORCE_INLINE_ void _sat_seed_point(const ConvexPolygonShapeSW *p_shape, const Transform &p_transform, int p_seed, int &r_slot, int &r_cached, Vector3 &r_point) {
	r_slot = p_seed;
	_sat_track_point(p_shape, p_transform, p_seed, r_cached, r_point);
}

// For a walkable hull, a corner standing about on its extreme along the
// world direction p_dir (see ConvexPolygonShapeSW::corner_facing), as a
// vertex index and in the world; false where its arc grid files none
// there, and for other shapes. A direction carried into the hull's frame by
// its basis transposed is the normal there of the world normal p_dir, for
// any placement.
template <class S>
static _FORCE_INLINE_ bool _sat_corner_facing(const S *, const Transform &, const Vector3 &, int &, Vector3 &) {
	return false;
}
static _FORCE_INLINE_ bool _sat_corner_facing(const ConvexPolygonShapeSW *p_shape, const Transform &p_transform, const Vector3 &p_dir, int &r_vertex, Vector3 &r_point) {
	if (!p_shape->is_walkable()) {
		return false;
	}
	const Vector3 own = p_transform.basis.xform_inv(p_dir);
	const real_t length = _sw3d_length(own);
	if (!(length > 0) || !std::isfinite(length)) {
		return false;
	}
	r_vertex = p_shape->corner_facing(own / length);
	if (r_vertex < 0) {
		return false;
	}
	r_point = p_transform.xform(p_shape->get_mesh().vertices.ptr()[r_vertex]);
	return true;
}

// A walkable hull's sample points (see ConvexPolygonShapeSW's support
// samples) placed by p_transform, in blocks of four, each block x0..x3,
// y0..y3, z0..z3, the last filled up with the first point; returns the
// blocks written, none for other shapes (whose sides are few operations
// or which have no samples).
static constexpr int SAT_SAMPLE_BLOCKS = (ConvexPolygonShapeSW::SUPPORT_SAMPLES + 3) / 4;
template <class S>
static _FORCE_INLINE_ int _sat_sample_lanes(const S *, const Transform &, real_t *) {
	return 0;
}
static _FORCE_INLINE_ int _sat_sample_lanes(const ConvexPolygonShapeSW *p_shape, const Transform &p_transform, real_t *r_lanes) {
	const int count = p_shape->get_support_sample_count();
	const int *samples = p_shape->get_support_samples();
	const Vector3 *vertices = p_shape->get_mesh().vertices.ptr();
	const int blocks = (count + 3) / 4;
	for (int k = 0; k < blocks * 4; k++) {
		const Vector3 p = p_transform.xform(vertices[samples[k < count ? k : 0]]);
		real_t *blk = r_lanes + (k / 4) * 12 + (k % 4);
		blk[0] = p.x;
		blk[4] = p.y;
		blk[8] = p.z;
	}
	return blocks;
}

// The largest projection of the points of p_blocks blocks of lanes on the
// unit world axis p_axis, negated for the lowest (p_high false) as
// _sat_side_floor signs it: no larger than that side of the shape they
// are points of. r_at is the first point with it (of the lanes' order);
// a lane's NaN is never taken (-INFINITY and r_at 0 when every one is).
static _FORCE_INLINE_ real_t _sat_sample_floor(const real_t *p_lanes, int p_blocks, const Vector3 &p_axis, bool p_high, int &r_at) {
	const real_t sign = p_high ? 1 : -1;
	const _sw3d_lane ax = _sw3d_splat(p_axis.x * sign), ay = _sw3d_splat(p_axis.y * sign), az = _sw3d_splat(p_axis.z * sign);
	_sw3d_lane mx = _sw3d_splat(-INFINITY);
	_sw3d_ilane at = _sw3d_ilane{ 0, 1, 2, 3 };
	_sw3d_ilane here = at; // the block's points
	const _sw3d_ilane step = _sw3d_ilane{ 4, 4, 4, 4 };
	for (int b = 0; b < p_blocks; b++) {
		const real_t *blk = p_lanes + b * 12;
		const _sw3d_lane d = ax * _sw3d_load(blk) + ay * _sw3d_load(blk + 4) + az * _sw3d_load(blk + 8);
		const _sw3d_ilane rise = d > mx;
		mx = rise ? d : mx;
		at = rise ? here : at;
		here += step;
	}
	real_t best = mx[0];
	r_at = at[0];
	for (int i = 1; i < 4; i++) {
		if (mx[i] > best || (mx[i] == best && at[i] < r_at)) {
			best = mx[i];
			r_at = at[i];
		}
	}
	return best;
}

// How far a point of the placed shape may lie from the world's origin, at
// most: what the rounding of its projections scales with.
static _FORCE_INLINE_ real_t _sat_reach(const ShapeSW *p_shape, const Transform &p_transform) {
	const AABB &box = p_shape->get_aabb();
	const Matrix3 &m = p_transform.basis;
	const real_t scale = MAX(MAX(_sw3d_length(m.get_axis(0)), _sw3d_length(m.get_axis(1))), _sw3d_length(m.get_axis(2)));
	return _sw3d_length(p_transform.origin) + scale * (_sw3d_length(box.pos) + _sw3d_length(box.size));
}

// An upper bound on the largest stretch |M x| / |x| of p_m, within 2% of
// it: the largest eigenvalue of the symmetric A = M^T M is at most
// trace(A^32)^(1/32), and at least that over 3^(1/32). A is scaled by its
// trace first, so that its powers neither overflow nor vanish (its largest
// eigenvalue is then at least 1/3), and worked in doubles, whose rounding
// the last factor covers many times over.
static real_t _sat_stretch_bound(const Matrix3 &p_m) {
	double a[3][3];
	double trace = 0;
	for (int i = 0; i < 3; i++) {
		for (int j = 0; j < 3; j++) {
			a[i][j] = double(p_m.rows[0][i]) * p_m.rows[0][j] + double(p_m.rows[1][i]) * p_m.rows[1][j] + double(p_m.rows[2][i]) * p_m.rows[2][j];
		}
		trace += a[i][i];
	}
	if (!(trace > 0) || !std::isfinite(trace)) {
		return trace == 0 ? 0 : INFINITY;
	}
	for (int i = 0; i < 3; i++) {
		for (int j = 0; j < 3; j++) {
			a[i][j] /= trace;
		}
	}
	for (int k = 0; k < 5; k++) {
		double b[3][3];
		for (int i = 0; i < 3; i++) {
			for (int j = 0; j < 3; j++) {
				b[i][j] = a[i][0] * a[0][j] + a[i][1] * a[1][j] + a[i][2] * a[2][j];
			}
		}
		memcpy(a, b, sizeof(a));
	}
	const double power = a[0][0] + a[1][1] + a[2][2];
	return real_t(std::sqrt(trace * std::pow(power, 1.0 / 32)) * (1 + 1e-5));
}

// _sat_inner_ball for a placement by any invertible basis, p_normals its
// inverse transposed: the radius over N's stretch bound, r_norm. False
// for shapes without one at hand.
template <class S>
static _FORCE_INLINE_ bool _sat_inner_ball_uneven(const S *, const Transform &, const Matrix3 &, Vector3 &, real_t &, real_t &) {
	return false;
}
static _FORCE_INLINE_ bool _sat_inner_ball_uneven(const ConvexPolygonShapeSW *p_shape, const Transform &p_transform, const Matrix3 &p_normals, Vector3 &r_centre, real_t &r_radius, real_t &r_norm) {
	if (!p_shape->is_walkable()) {
		return false;
	}
	r_norm = _sat_stretch_bound(p_normals);
	r_centre = p_transform.xform(p_shape->get_inner_centre());
	r_radius = p_shape->get_inner_radius() / r_norm * (1 - 1e-3f);
	return r_norm > 0 && std::isfinite(r_norm) && std::isfinite(r_radius) && _sw3d_finite(r_centre);
}

// _sat_reach for a placement by any basis.
static _FORCE_INLINE_ real_t _sat_reach_uneven(const ShapeSW *p_shape, const Transform &p_transform) {
	const AABB &box = p_shape->get_aabb();
	return _sw3d_length(p_transform.origin) + _sat_stretch_bound(p_transform.basis) * (_sw3d_length(box.pos) + _sw3d_length(box.size));
}

static bool _is_conformal(const Matrix3 &p_basis);

// Whether a basis's condition (its largest stretch over its least) is at
// most p_limit, by the product of its and its normals matrix's Frobenius
// norms, which is at least the condition.
static _FORCE_INLINE_ bool _sat_condition_within(const Matrix3 &p_basis, const Matrix3 &p_normals, real_t p_limit) {
	real_t m = 0, n = 0;
	for (int i = 0; i < 3; i++) {
		m += p_basis.rows[i].length_squared();
		n += p_normals.rows[i].length_squared();
	}
	return m * n <= p_limit * p_limit;
}

// A shape's support points along the world direction p_dir, in the world:
// the direction brought into the shape's frame and normalised, the shape's
// supports, each carried out by the placement.
template <class S>
static _FORCE_INLINE_ void _sat_world_supports(const S *p_shape, const Transform &p_xform, const Vector3 &p_dir, Vector3 *r_supports, int &r_amount) {
	p_shape->get_supports(_sw3d_normalized(p_xform.basis.xform_inv(p_dir)), SAT_MAX_SUPPORTS, r_supports, r_amount);
	for (int i = 0; i < r_amount; i++) {
		r_supports[i] = p_xform.xform(r_supports[i]);
	}
}

// The float forms of the support thresholds: a float compared with them
// decides as its double compared with the double threshold.
static constexpr float SAT_ULP_BELOW_1 = 5.9604645e-8f; // 2^-24, the spacing in [0.5, 1)
static constexpr float SAT_FACE_FLOAT = double(float(SUPPORT_FACE_THRESHOLD)) > SUPPORT_FACE_THRESHOLD ? float(SUPPORT_FACE_THRESHOLD) - SAT_ULP_BELOW_1 : float(SUPPORT_FACE_THRESHOLD);
static_assert(double(SAT_FACE_FLOAT) <= SUPPORT_FACE_THRESHOLD && double(SAT_FACE_FLOAT + SAT_ULP_BELOW_1) > SUPPORT_FACE_THRESHOLD, "the face threshold's float");
static constexpr float SAT_ULP_NEAR_EDGE = 1.4551915e-11f; // 2^-36, the spacing in [2^-13, 2^-12)
static constexpr float SAT_EDGE_FLOAT = double(float(SUPPORT_EDGE_THRESHOLD)) < SUPPORT_EDGE_THRESHOLD ? float(SUPPORT_EDGE_THRESHOLD) + SAT_ULP_NEAR_EDGE : float(SUPPORT_EDGE_THRESHOLD);
static_assert(double(SAT_EDGE_FLOAT) >= SUPPORT_EDGE_THRESHOLD && double(SAT_EDGE_FLOAT - SAT_ULP_NEAR_EDGE) < SUPPORT_EDGE_THRESHOLD, "the edge threshold's float");

// The box's: the same feature and corners as get_supports_inline, in its
// order. Every corner has components +-e, so a row of the basis times a
// corner is a sum of the products basis[r][c] * e[c] with their signs
// (negating a factor negates the rounded product): those nine products
// are made once, and the corners' world points four at a time.
static _FORCE_INLINE_ void _sat_world_supports(const BoxShapeSW *p_box, const Transform &p_xform, const Vector3 &p_dir, Vector3 *r_supports, int &r_amount) {
	const Matrix3 &m = p_xform.basis;
	const Vector3 n = _sw3d_normalized(Vector3((m.rows[0][0] * p_dir.x) + (m.rows[1][0] * p_dir.y) + (m.rows[2][0] * p_dir.z),
			(m.rows[0][1] * p_dir.x) + (m.rows[1][1] * p_dir.y) + (m.rows[2][1] * p_dir.z),
			(m.rows[0][2] * p_dir.x) + (m.rows[1][2] * p_dir.y) + (m.rows[2][2] * p_dir.z)));
	const real_t nc[3] = { n.x, n.y, n.z };
	// Lane k of sign[c]: the sign of component c of corner k.
	_sw3d_lane sign[3];
	int face = -1;
	for (int i = 0; i < 3; i++) {
		if (!(std::fabs(nc[i]) <= SAT_FACE_FLOAT)) { // NaN takes the face, as there
			face = i;
			break;
		}
	}
	if (face >= 0) {
		// Corners k = 0..3 around the face; seen from the other side
		// negated and in reverse order, which negates the first of the
		// other two components and leaves the second.
		const int i1 = face == 2 ? 0 : face + 1, i2 = face == 0 ? 2 : face - 1;
		const real_t s = nc[face] < 0 ? -1 : 1;
		sign[face] = _sw3d_splat(s);
		sign[i1] = _sw3d_lane{ -s, s, s, -s };
		sign[i2] = _sw3d_lane{ 1, 1, -1, -1 };
		r_amount = 4;
	} else {
		int edge = -1;
		for (int i = 0; i < 3; i++) {
			if (!(std::fabs(nc[i]) >= SAT_EDGE_FLOAT)) {
				edge = i;
				break;
			}
		}
		// -1 where the component is below 0 (not for -0 or NaN), else 1.
		const _sw3d_lane below = reinterpret_cast<_sw3d_lane>((reinterpret_cast<_sw3d_ilane>(_sw3d_lane{ n.x, n.y, n.z, 0 }) & reinterpret_cast<_sw3d_ilane>(_sw3d_splat(-0.0f))) & (_sw3d_lane{ n.x, n.y, n.z, 0 } < _sw3d_splat(0)));
		const _sw3d_lane signs = reinterpret_cast<_sw3d_lane>(reinterpret_cast<_sw3d_ilane>(_sw3d_splat(1)) | reinterpret_cast<_sw3d_ilane>(below));
		sign[0] = __builtin_shufflevector(signs, signs, 0, 0, 0, 0);
		sign[1] = __builtin_shufflevector(signs, signs, 1, 1, 1, 1);
		sign[2] = __builtin_shufflevector(signs, signs, 2, 2, 2, 2);
		if (edge >= 0) {
			// The edge along that axis through the corner facing the
			// direction: its positive end first.
			sign[edge] = _sw3d_lane{ 1, -1, 1, 1 };
			r_amount = 2;
		} else {
			r_amount = 1;
		}
	}
	const Vector3 &e = p_box->get_half_extents();
	_sw3d_lane w[3];
	for (int r = 0; r < 3; r++) {
		w[r] = ((sign[0] * _sw3d_splat(m.rows[r][0] * e.x) + sign[1] * _sw3d_splat(m.rows[r][1] * e.y)) + sign[2] * _sw3d_splat(m.rows[r][2] * e.z)) + _sw3d_splat(p_xform.origin[r]);
	}
	for (int k = 0; k < r_amount; k++) {
		r_supports[k] = Vector3(w[0][k], w[1][k], w[2][k]);
	}
}

// A box's interval along four axes at once (p_x, p_y, p_z hold their
// components): the centre's projection, less and plus the extents' reach.
static _FORCE_INLINE_ void _sat_box_lane_interval(const Matrix3 &p_basis, const Vector3 &p_extents, const Vector3 &p_origin,
		_sw3d_lane p_x, _sw3d_lane p_y, _sw3d_lane p_z, _sw3d_lane &r_min, _sw3d_lane &r_max) {
	_sw3d_lane lx = _sw3d_splat(p_basis.rows[0][0]) * p_x + _sw3d_splat(p_basis.rows[1][0]) * p_y + _sw3d_splat(p_basis.rows[2][0]) * p_z;
	_sw3d_lane ly = _sw3d_splat(p_basis.rows[0][1]) * p_x + _sw3d_splat(p_basis.rows[1][1]) * p_y + _sw3d_splat(p_basis.rows[2][1]) * p_z;
	_sw3d_lane lz = _sw3d_splat(p_basis.rows[0][2]) * p_x + _sw3d_splat(p_basis.rows[1][2]) * p_y + _sw3d_splat(p_basis.rows[2][2]) * p_z;
	_sw3d_lane e = _sw3d_lane_abs(lx) * _sw3d_splat(p_extents.x) + _sw3d_lane_abs(ly) * _sw3d_splat(p_extents.y) + _sw3d_lane_abs(lz) * _sw3d_splat(p_extents.z);
	_sw3d_lane d = p_x * _sw3d_splat(p_origin.x) + p_y * _sw3d_splat(p_origin.y) + p_z * _sw3d_splat(p_origin.z);
	r_min = d - e;
	r_max = d + e;
}

// The smallest float not below CMP_EPSILON, so that a float compared with
// it decides as the double comparison with CMP_EPSILON does.
static real_t _sat_epsilon_float() {
	real_t f = real_t(CMP_EPSILON);
	return double(f) < CMP_EPSILON ? std::nextafter(f, real_t(1)) : f;
}
static const real_t sat_epsilon_float = _sat_epsilon_float();

// Each lane's vector (r_x, r_y, r_z) divided by its length p_l, as
// _sw3d_normalized does it: a zero vector stays zero.
static _FORCE_INLINE_ void _sat_lane_divide(_sw3d_lane p_l, _sw3d_lane &r_x, _sw3d_lane &r_y, _sw3d_lane &r_z) {
	const _sw3d_ilane nonzero = p_l != _sw3d_splat(0);
	const _sw3d_lane il = _sw3d_splat(1) / p_l;
	r_x = reinterpret_cast<_sw3d_lane>(reinterpret_cast<_sw3d_ilane>(r_x * il) & nonzero);
	r_y = reinterpret_cast<_sw3d_lane>(reinterpret_cast<_sw3d_ilane>(r_y * il) & nonzero);
	r_z = reinterpret_cast<_sw3d_lane>(reinterpret_cast<_sw3d_ilane>(r_z * il) & nonzero);
}

// A lane's axis with every component below CMP_EPSILON becomes (0, 1, 0),
// the axis test_axis tests in its place.
static _FORCE_INLINE_ void _sat_lane_tiny_as_up(_sw3d_lane &r_x, _sw3d_lane &r_y, _sw3d_lane &r_z) {
	const _sw3d_lane eps = _sw3d_splat(sat_epsilon_float);
	const _sw3d_ilane tiny = (_sw3d_lane_abs(r_x) < eps) & (_sw3d_lane_abs(r_y) < eps) & (_sw3d_lane_abs(r_z) < eps);
	r_x = reinterpret_cast<_sw3d_lane>(reinterpret_cast<_sw3d_ilane>(r_x) & ~tiny);
	r_y = _sw3d_lane_select(tiny, _sw3d_splat(1), r_y);
	r_z = reinterpret_cast<_sw3d_lane>(reinterpret_cast<_sw3d_ilane>(r_z) & ~tiny);
}

// A bit for each of the four lanes whose mask is set.
static _FORCE_INLINE_ uint32_t _sat_lane_bits4(_sw3d_ilane p_m) {
#if defined(__SSE__)
	return uint32_t(_mm_movemask_ps(reinterpret_cast<__m128>(p_m)));
#else
	return uint32_t((p_m[0] & 1) | (p_m[1] & 2) | (p_m[2] & 4) | (p_m[3] & 8));
#endif
}

// Up to four vectors p_v[0 .. p_count) in lanes, one coordinate a lane
// (p_count 1 to 4; the lanes past them repeat the first). Four are moved
// from the three blocks of four floats they fill, by shuffles, instead of
// float by float.
static_assert(sizeof(Vector3) == 3 * sizeof(real_t), "a vector's coordinates lie together");
static _FORCE_INLINE_ void _sat_lanes_of(const Vector3 *p_v, int p_count, _sw3d_lane &r_x, _sw3d_lane &r_y, _sw3d_lane &r_z) {
	if (p_count == 4) {
		const real_t *f = &p_v[0].x;
		const _sw3d_lane a0 = _sw3d_load(f), a1 = _sw3d_load(f + 4), a2 = _sw3d_load(f + 8);
		// a0 = x0 y0 z0 x1, a1 = y1 z1 x2 y2, a2 = z2 x3 y3 z3.
		r_x = __builtin_shufflevector(__builtin_shufflevector(a0, a1, 0, 3, 6, 7), a2, 0, 1, 2, 5);
		r_y = __builtin_shufflevector(__builtin_shufflevector(a0, a1, 1, 4, 7, 7), a2, 0, 1, 2, 6);
		r_z = __builtin_shufflevector(__builtin_shufflevector(a0, a1, 2, 5, 5, 5), a2, 0, 1, 4, 7);
		return;
	}
	for (int k = 0; k < 4; k++) {
		const Vector3 &v = p_v[k < p_count ? k : 0];
		r_x[k] = v.x;
		r_y[k] = v.y;
		r_z[k] = v.z;
	}
}

// The ends of up to four arcs, p_ends[2 k] and p_ends[2 k + 1] (k below
// p_count, 1 to 4; the lanes past them repeat the first arc), in lanes as
// _sat_lanes_of puts them.
static _FORCE_INLINE_ void _sat_arc_lanes_of(const Vector3 *p_ends, int p_count, _sw3d_lane &r_ax, _sw3d_lane &r_ay, _sw3d_lane &r_az, _sw3d_lane &r_bx, _sw3d_lane &r_by, _sw3d_lane &r_bz) {
	if (p_count == 4) {
		_sw3d_lane x01, y01, z01, x23, y23, z23; // a0 b0 a1 b1, a2 b2 a3 b3
		_sat_lanes_of(p_ends, 4, x01, y01, z01);
		_sat_lanes_of(p_ends + 4, 4, x23, y23, z23);
		r_ax = __builtin_shufflevector(x01, x23, 0, 2, 4, 6);
		r_ay = __builtin_shufflevector(y01, y23, 0, 2, 4, 6);
		r_az = __builtin_shufflevector(z01, z23, 0, 2, 4, 6);
		r_bx = __builtin_shufflevector(x01, x23, 1, 3, 5, 7);
		r_by = __builtin_shufflevector(y01, y23, 1, 3, 5, 7);
		r_bz = __builtin_shufflevector(z01, z23, 1, 3, 5, 7);
		return;
	}
	for (int k = 0; k < 4; k++) {
		const int at = k < p_count ? k : 0;
		const Vector3 &a = p_ends[at * 2];
		const Vector3 &b = p_ends[at * 2 + 1];
		r_ax[k] = a.x;
		r_ay[k] = a.y;
		r_az[k] = a.z;
		r_bx[k] = b.x;
		r_by[k] = b.y;
		r_bz[k] = b.z;
	}
}

// Four normals in lanes (p_nx, p_ny, p_nz) carried by p_basis and
// normalised, as _sw3d_normalized(p_basis.xform(n)) makes each.
static _FORCE_INLINE_ void _sat_lane_carry(const Matrix3 &p_basis, _sw3d_lane p_nx, _sw3d_lane p_ny, _sw3d_lane p_nz, _sw3d_lane &r_x, _sw3d_lane &r_y, _sw3d_lane &r_z) {
	r_x = _sw3d_splat(p_basis.rows[0][0]) * p_nx + _sw3d_splat(p_basis.rows[0][1]) * p_ny + _sw3d_splat(p_basis.rows[0][2]) * p_nz;
	r_y = _sw3d_splat(p_basis.rows[1][0]) * p_nx + _sw3d_splat(p_basis.rows[1][1]) * p_ny + _sw3d_splat(p_basis.rows[1][2]) * p_nz;
	r_z = _sw3d_splat(p_basis.rows[2][0]) * p_nx + _sw3d_splat(p_basis.rows[2][1]) * p_ny + _sw3d_splat(p_basis.rows[2][2]) * p_nz;
	_sat_lane_divide(_sw3d_lane_sqrt(r_x * r_x + r_y * r_y + r_z * r_z), r_x, r_y, r_z);
}

// Up to four unit normals p_normals[0 .. p_count) (p_count 1 to 4; the
// lanes past them repeat the first) carried by p_basis and normalised, in
// lanes, as _sw3d_normalized(p_basis.xform(n)) makes each.
static _FORCE_INLINE_ void _sat_lane_carried_normals(const Matrix3 &p_basis, const Vector3 *p_normals, int p_count, _sw3d_lane &r_x, _sw3d_lane &r_y, _sw3d_lane &r_z) {
	_sw3d_lane nx, ny, nz;
	_sat_lanes_of(p_normals, p_count, nx, ny, nz);
	_sat_lane_carry(p_basis, nx, ny, nz, r_x, r_y, r_z);
}

// A capsule's interval along four axes at once, as its project_range
// makes it lane by lane: the axis carried into the capsule's frame and
// normalised (zero stays zero), the ball centre on that side, its point
// along the axis carried back out.
static _FORCE_INLINE_ void _sat_capsule_lane_interval(const CapsuleShapeSW *p_capsule, const Transform &p_xform,
		_sw3d_lane p_x, _sw3d_lane p_y, _sw3d_lane p_z, _sw3d_lane &r_min, _sw3d_lane &r_max) {
	const Matrix3 &m = p_xform.basis;
	_sw3d_lane mx = _sw3d_splat(m.rows[0][0]) * p_x + _sw3d_splat(m.rows[1][0]) * p_y + _sw3d_splat(m.rows[2][0]) * p_z;
	_sw3d_lane my = _sw3d_splat(m.rows[0][1]) * p_x + _sw3d_splat(m.rows[1][1]) * p_y + _sw3d_splat(m.rows[2][1]) * p_z;
	_sw3d_lane mz = _sw3d_splat(m.rows[0][2]) * p_x + _sw3d_splat(m.rows[1][2]) * p_y + _sw3d_splat(m.rows[2][2]) * p_z;
	_sat_lane_divide(_sw3d_lane_sqrt(mx * mx + my * my + mz * mz), mx, my, mz);
	const real_t half_height = p_capsule->get_height() * 0.5f;
	const _sw3d_lane radius = _sw3d_splat(p_capsule->get_radius());
	_sw3d_lane px = mx * radius;
	_sw3d_lane py = my * radius;
	_sw3d_lane pz = mz * radius + _sw3d_lane_select(mz > _sw3d_splat(0), _sw3d_splat(half_height), _sw3d_splat(-half_height));
	_sw3d_lane qx = _sw3d_splat(m.rows[0][0]) * px + _sw3d_splat(m.rows[0][1]) * py + _sw3d_splat(m.rows[0][2]) * pz;
	_sw3d_lane qy = _sw3d_splat(m.rows[1][0]) * px + _sw3d_splat(m.rows[1][1]) * py + _sw3d_splat(m.rows[1][2]) * pz;
	_sw3d_lane qz = _sw3d_splat(m.rows[2][0]) * px + _sw3d_splat(m.rows[2][1]) * py + _sw3d_splat(m.rows[2][2]) * pz;
	_sw3d_lane b = p_x * qx + p_y * qy + p_z * qz;
	_sw3d_lane o = p_x * _sw3d_splat(p_xform.origin.x) + p_y * _sw3d_splat(p_xform.origin.y) + p_z * _sw3d_splat(p_xform.origin.z);
	r_max = b + o;
	r_min = o - b;
}

// A sphere's interval along four axes at once, as its project_range
// makes it lane by lane: the radius scaled by the length of the axis
// carried into its frame, about the centre's distance along the axis.
static _FORCE_INLINE_ void _sat_lane_interval(const SphereShapeSW *p_sphere, const Transform &p_xform, _sw3d_lane p_x, _sw3d_lane p_y, _sw3d_lane p_z, _sw3d_lane &r_min, _sw3d_lane &r_max) {
	const Matrix3 &m = p_xform.basis;
	_sw3d_lane lx = _sw3d_splat(m.rows[0][0]) * p_x + _sw3d_splat(m.rows[1][0]) * p_y + _sw3d_splat(m.rows[2][0]) * p_z;
	_sw3d_lane ly = _sw3d_splat(m.rows[0][1]) * p_x + _sw3d_splat(m.rows[1][1]) * p_y + _sw3d_splat(m.rows[2][1]) * p_z;
	_sw3d_lane lz = _sw3d_splat(m.rows[0][2]) * p_x + _sw3d_splat(m.rows[1][2]) * p_y + _sw3d_splat(m.rows[2][2]) * p_z;
	_sw3d_lane r = _sw3d_splat(p_sphere->get_radius()) * _sw3d_lane_sqrt(lx * lx + ly * ly + lz * lz);
	_sw3d_lane d = p_x * _sw3d_splat(p_xform.origin.x) + p_y * _sw3d_splat(p_xform.origin.y) + p_z * _sw3d_splat(p_xform.origin.z);
	r_min = d - r;
	r_max = d + r;
}
static _FORCE_INLINE_ void _sat_lane_interval(const BoxShapeSW *p_box, const Transform &p_xform, _sw3d_lane p_x, _sw3d_lane p_y, _sw3d_lane p_z, _sw3d_lane &r_min, _sw3d_lane &r_max) {
	_sat_box_lane_interval(p_xform.basis, p_box->get_half_extents(), p_xform.origin, p_x, p_y, p_z, r_min, r_max);
}
static _FORCE_INLINE_ void _sat_lane_interval(const CapsuleShapeSW *p_capsule, const Transform &p_xform, _sw3d_lane p_x, _sw3d_lane p_y, _sw3d_lane p_z, _sw3d_lane &r_min, _sw3d_lane &r_max) {
	_sat_capsule_lane_interval(p_capsule, p_xform, p_x, p_y, p_z, r_min, r_max);
}

// Where B's interval lies, lane by lane, against A's widened by its own
// width on each side (the margins added first where they count): the two
// are apart along a lane's axis where r_dmin > 0 or r_dmax < 0.
template <bool with_margin>
static _FORCE_INLINE_ void _sat_lane_gaps(_sw3d_lane p_min_A, _sw3d_lane p_max_A, _sw3d_lane p_min_B, _sw3d_lane p_max_B,
		real_t p_margin_A, real_t p_margin_B, _sw3d_lane &r_dmin, _sw3d_lane &r_dmax) {
	if (with_margin) {
		p_min_A -= _sw3d_splat(p_margin_A);
		p_max_A += _sw3d_splat(p_margin_A);
		p_min_B -= _sw3d_splat(p_margin_B);
		p_max_B += _sw3d_splat(p_margin_B);
	}
	const _sw3d_lane half = _sw3d_splat(0.5f);
	_sw3d_lane half_A = (p_max_A - p_min_A) * half;
	_sw3d_lane centre_A = (p_min_A + p_max_A) * half;
	r_dmin = (p_min_B - half_A) - centre_A;
	r_dmax = (p_max_B + half_A) - centre_A;
}

// Room for a pair test's axes, component by component, in whole groups of
// four (the unused lanes zero), for SeparatorAxisTest::test_axes.
template <int N>
struct _SatAxisList {
	static_assert(N % 4 == 0, "whole groups of four");
	alignas(16) real_t x[N], y[N], z[N];
	int count = 0;
	uint32_t given = 0; // bit k: axis k is tested as it is, not normalised first

	_FORCE_INLINE_ void add(const Vector3 &p_v) {
		x[count] = p_v.x;
		y[count] = p_v.y;
		z[count] = p_v.z;
		count++;
	}
	_FORCE_INLINE_ void add_given(const Vector3 &p_v) {
		given |= 1u << count;
		add(p_v);
	}
	_FORCE_INLINE_ void pad() {
		for (int k = count; k & 3; k++) {
			x[k] = y[k] = z[k] = 0;
		}
	}
};

template <class ShapeA, class ShapeB, bool with_margin>
class SeparatorAxisTest {
	const ShapeA *shape_A;
	const ShapeB *shape_B;
	const Transform *transform_A;
	const Transform *transform_B;
	real_t best_depth = 1e15f;
	Vector3 best_axis; // zero: no axis yet
	_CollectorCallback *callback;
	real_t margin_A;
	real_t margin_B;
	_SatWalk walk_A, walk_B;
	// With a large hull in the pair, an axis is first tested on its near
	// side only (A's top against B's bottom, or the other way round, as
	// the shapes' inner balls lie along it): the far side's overlap is at
	// least the balls' distance along the axis plus their radii, and while
	// the near one is smaller by a margin the far one neither separates nor
	// is the least, so its two climbs are left out.
	bool near_side_first = false;
	Vector3 ball_A, ball_B;
	real_t ball_radius_A = 0, ball_radius_B = 0;
	// Support bounds, with near_side_first when both shapes take part (see
	// _sat_bounds_shape): for any point p of A and q of B, an axis m
	// pointing from A towards B overlaps on its near side by at least
	// (p - q) . m, since A reaches at least p's height along m and B
	// reaches down at least to q's. With the points each hull's climbs last
	// found facing the other one (a tangent plane of the support function
	// where they were found) and a box's corner, an axis whose bound is
	// above the least overlap is passed over without its climbs, and so are
	// a hull's arc, a box's arc piece and a run of axes whose bound over all
	// of them is (see run_may_matter_at). Every axis so passed over overlaps
	// by more than one already recorded: it could neither separate the
	// shapes nor be kept, and the walks only set where the next climbs
	// start.
	bool support_bounds = false;
	Vector3 near_A, near_B; // the points, in the world
	int near_vertex_A = -1, near_vertex_B = -1; // of the hulls: their vertices
	// Above the rounding of a bound and of the projections it stands for.
	real_t bound_slack = 0;
	// Two hulls placed by bases that scale unevenly or skew (see
	// place_unevenly): each hull's face normals are carried into the world
	// by its normals matrix N (the basis's inverse transposed), whose
	// largest stretch is at most norm. The runs' bounds are made from these
	// instead of in the hull's own frame, which holds for conformal bases
	// only (see uneven_run_may_matter).
	bool uneven = false;
	Matrix3 normals_A, normals_B;
	real_t norm_A = 0, norm_B = 0;
	// With support bounds: each walkable hull's sample points in the world
	// (see _sat_sample_lanes), made at the first axis that asks for them
	// (sample_blocks -1 until then), whose projections bound the hulls'
	// sides as the held points do, from many directions at once: a flat
	// hull's held point on its broad side says little about an axis that
	// leans across it, its rim's samples do.
	int sample_blocks_A = -1, sample_blocks_B = 0;
	real_t samples_A[SAT_SAMPLE_BLOCKS * 12];
	real_t samples_B[SAT_SAMPLE_BLOCKS * 12];

	// Whether either shape has sample points, made on the first call.
	_FORCE_INLINE_ bool have_samples() {
		if (sample_blocks_A < 0) {
			sample_blocks_A = _sat_sample_lanes(shape_A, *transform_A, samples_A);
			sample_blocks_B = _sat_sample_lanes(shape_B, *transform_B, samples_B);
		}
		return sample_blocks_A || sample_blocks_B;
	}

	// Whether the sides' floors p_floor_A and p_floor_B (as _sat_side_floor
	// gives them, for the near sides of a unit axis facing B when
	// p_b_above), raised to the sample points' where those stand higher,
	// put the near side above the least overlap by the bounds' slack. When
	// they do, a sample point that stood higher becomes its hull's held
	// point and the start of that side's next climb (in place of the
	// extreme the skipped climb would have found, about where it lies), so
	// that the support bounds keep points facing where the axes go.
	_FORCE_INLINE_ bool samples_pass_over(const Vector3 &p_axis, bool p_b_above, real_t p_floor_A, real_t p_floor_B) {
		if (!have_samples()) {
			return false;
		}
		int at_A = -1, at_B = -1;
		if (sample_blocks_A) {
			const real_t v = _sat_sample_floor(samples_A, sample_blocks_A, p_axis, p_b_above, at_A);
			if (v > p_floor_A) {
				p_floor_A = v;
			} else {
				at_A = -1;
			}
		}
		if (sample_blocks_B) {
			const real_t v = _sat_sample_floor(samples_B, sample_blocks_B, p_axis, !p_b_above, at_B);
			if (v > p_floor_B) {
				p_floor_B = v;
			} else {
				at_B = -1;
			}
		}
		real_t floor = p_floor_A + p_floor_B;
		if (with_margin) {
			floor += margin_A + margin_B;
		}
		if (!(floor - bound_slack > best_depth)) {
			return false;
		}
		if (at_A >= 0) {
			hold_sample(shape_A, *transform_A, at_A, p_b_above ? walk_A.high : walk_A.low, near_vertex_A, near_A);
		}
		if (at_B >= 0) {
			hold_sample(shape_B, *transform_B, at_B, p_b_above ? walk_B.low : walk_B.high, near_vertex_B, near_B);
		}
		return true;
	}
	// For an axis whose far side the balls leave unbounded: both sides'
	// floors from the held points and the sample points (a shape's side as
	// it is for the shapes of a few operations), near and far; true when
	// both are above the least overlap by the bounds' slack, so that the
	// axis neither separates the shapes nor overlaps least. The near
	// sides' samples that stood higher are held as in samples_pass_over.
	_FORCE_INLINE_ bool samples_pass_over_both(const Vector3 &p_axis, bool p_b_above) {
		if (!have_samples()) {
			return false;
		}
		int near_at_A = -1, near_at_B = -1, far_at = -1;
		const real_t near_A_side = side_with_samples(shape_A, walk_A, near_A, samples_A, sample_blocks_A, p_axis, *transform_A, p_b_above, near_at_A);
		const real_t near_B_side = side_with_samples(shape_B, walk_B, near_B, samples_B, sample_blocks_B, p_axis, *transform_B, !p_b_above, near_at_B);
		real_t near = near_A_side + near_B_side;
		real_t far = side_with_samples(shape_A, walk_A, near_A, samples_A, sample_blocks_A, p_axis, *transform_A, !p_b_above, far_at) + side_with_samples(shape_B, walk_B, near_B, samples_B, sample_blocks_B, p_axis, *transform_B, p_b_above, far_at);
		if (with_margin) {
			near += margin_A + margin_B;
			far += margin_A + margin_B;
		}
		if (!(near - bound_slack > best_depth) || !(far - bound_slack > best_depth)) {
			return false;
		}
		if (near_at_A >= 0) {
			hold_sample(shape_A, *transform_A, near_at_A, p_b_above ? walk_A.high : walk_A.low, near_vertex_A, near_A);
		}
		if (near_at_B >= 0) {
			hold_sample(shape_B, *transform_B, near_at_B, p_b_above ? walk_B.low : walk_B.high, near_vertex_B, near_B);
		}
		return true;
	}
	// A side's floor as _sat_side_floor gives it, raised to the shape's
	// sample points' (r_at the sample, -1 when none stood higher).
	template <class S>
	static _FORCE_INLINE_ real_t side_with_samples(const S *p_shape, _SatWalk &r_walk, const Vector3 &p_point, const real_t *p_lanes, int p_blocks, const Vector3 &p_axis, const Transform &p_transform, bool p_high, int &r_at) {
		real_t floor = _sat_side_floor(p_shape, r_walk, p_point, p_axis, p_transform, p_high);
		r_at = -1;
		if (p_blocks) {
			int at = -1;
			const real_t v = _sat_sample_floor(p_lanes, p_blocks, p_axis, p_high, at);
			if (v > floor) {
				floor = v;
				r_at = at;
			}
		}
		return floor;
	}
	template <class S>
	static _FORCE_INLINE_ void hold_sample(const S *, const Transform &, int, int &, int &, Vector3 &) {}
	static _FORCE_INLINE_ void hold_sample(const ConvexPolygonShapeSW *p_shape, const Transform &p_transform, int p_sample, int &r_slot, int &r_cached, Vector3 &r_point) {
		const int count = p_shape->get_support_sample_count();
		_sat_seed_point(p_shape, p_transform, p_shape->get_support_samples()[p_sample < count ? p_sample : 0], r_slot, r_cached, r_point);
	}

public:
	// test_unit_axis with a hull point of A (p_hint_A) and one of B to start
	// the climbs from where they stand nearer (-1: none).
	_FORCE_INLINE_ bool test_unit_axis_from(const Vector3 &p_axis, int p_hint_A, int p_hint_B) {
		walk_A.hint = sat_debug_every_run ? -1 : p_hint_A;
		walk_B.hint = sat_debug_every_run ? -1 : p_hint_B;
		const bool apart = !test_unit_axis(p_axis);
		walk_A.hint = walk_B.hint = -1;
		return !apart;
	}

	// Whether the unit axis separates the shapes as test_unit_axis_from
	// finds it, without keeping it as the least overlap (what it leaves
	// is only where the walks go on from). An axis the pair test takes
	// anyway may be asked early this way: if it separates, the test would
	// have stopped there or sooner with the same verdict, since no axis it
	// passes over separates.
	_FORCE_INLINE_ bool apart_along(const Vector3 &p_axis, int p_hint_A, int p_hint_B) {
		const real_t depth = best_depth;
		const Vector3 axis = best_axis;
		const bool apart = !test_unit_axis_from(p_axis, p_hint_A, p_hint_B);
		best_depth = depth;
		best_axis = axis;
		return apart;
	}

	// With the inner balls of a conformal placement at hand, their offset
	// from A's towards B's in r_offset.
	_FORCE_INLINE_ bool ball_offset(Vector3 &r_offset) const {
		if (!near_side_first || uneven) {
			return false;
		}
		r_offset = ball_B - ball_A;
		return true;
	}

	_FORCE_INLINE_ bool has_cached_axis() const {
		return callback && callback->cached_axis && *callback->cached_axis != Vector3();
	}

	_FORCE_INLINE_ bool test_cached_axis() {
		if (callback && callback->cached_axis && *callback->cached_axis != Vector3()) {
			return test_axis(*callback->cached_axis);
		}
		return true;
	}

	// The axis test_axis tests in place of p_axis: (0, 1, 0) for one with
	// every component below CMP_EPSILON.
	static _FORCE_INLINE_ Vector3 tested_axis(const Vector3 &p_axis) {
		Vector3 axis = p_axis;
		if (std::fabs(axis.x) < CMP_EPSILON && std::fabs(axis.y) < CMP_EPSILON && std::fabs(axis.z) < CMP_EPSILON) {
			axis = Vector3(0, 1, 0);
		}
		return axis;
	}

	// False when the axis separates the shapes.
	_FORCE_INLINE_ bool test_axis(const Vector3 &p_axis) {
		return test_unit_axis(tested_axis(p_axis));
	}

	// test_axis for an axis known not to be degenerate (a unit vector).
	_FORCE_INLINE_ bool test_unit_axis(const Vector3 &axis) {
		if (near_side_first) {
			const real_t side = axis.dot(ball_B - ball_A);
			// Each shape reaches its ball's radius past its centre on either
			// side, so the overlap is at least the radii less the centres'
			// distance along the axis: an axis with at least the least overlap
			// found so far can neither separate nor take its place.
			real_t least = ball_radius_A + ball_radius_B - std::fabs(side);
			if (with_margin) {
				least += margin_A + margin_B;
			}
			if (least - 1e-4f * (std::fabs(least) + std::fabs(side)) - 1e-6f > best_depth) {
				return true;
			}
			const bool b_above = side >= 0;
			real_t far_least = std::fabs(side) + ball_radius_A + ball_radius_B;
			if (with_margin) {
				far_least += margin_A + margin_B;
			}
			// Each side as _sat_project_side gives it (A's highest and B's
			// lowest when B lies above), once climbed.
			real_t value_A = 0, value_B = 0;
			bool have_A = false, have_B = false;
			if (support_bounds && far_floor(far_least) > best_depth) {
				real_t floor_A = _sat_side_floor(shape_A, walk_A, near_A, axis, *transform_A, b_above);
				real_t floor_B = _sat_side_floor(shape_B, walk_B, near_B, axis, *transform_B, !b_above);
				// A hint standing higher than the held point serves instead,
				// and where the axis is passed over it becomes the held point
				// and the start of that side's next climb: the climbs it
				// saves would have gone there.
				real_t hint_A = 0, hint_B = 0;
				const bool by_hint_A = _sat_hint_floor(shape_A, walk_A, axis, *transform_A, b_above, hint_A) && hint_A > floor_A;
				const bool by_hint_B = _sat_hint_floor(shape_B, walk_B, axis, *transform_B, !b_above, hint_B) && hint_B > floor_B;
				real_t floor = (by_hint_A ? hint_A : floor_A) + (by_hint_B ? hint_B : floor_B);
				if (with_margin) {
					floor += margin_A + margin_B;
				}
				if (floor - bound_slack > best_depth) {
					if (by_hint_A) {
						(b_above ? walk_A.high : walk_A.low) = walk_A.hint;
						_sat_track_point(shape_A, *transform_A, walk_A.hint, near_vertex_A, near_A);
					}
					if (by_hint_B) {
						(b_above ? walk_B.low : walk_B.high) = walk_B.hint;
						_sat_track_point(shape_B, *transform_B, walk_B.hint, near_vertex_B, near_B);
					}
					return true;
				}
				if (samples_pass_over(axis, b_above, by_hint_A ? hint_A : floor_A, by_hint_B ? hint_B : floor_B)) {
					return true;
				}
				// An axis of one hull's face has that hull's side at its hint,
				// to within rounding: the other side's climb alone, with the
				// hint's floor, may show the axis cannot matter, and the
				// hull's own climb (over the face's level corners) is left out.
				if (by_hint_A != by_hint_B) {
					if (by_hint_A) {
						value_B = _sat_project_side(shape_B, walk_B, axis, *transform_B, !b_above);
						have_B = true;
						floor = hint_A + (b_above ? -value_B : value_B);
					} else {
						value_A = _sat_project_side(shape_A, walk_A, axis, *transform_A, b_above);
						have_A = true;
						floor = hint_B + (b_above ? value_A : -value_A);
					}
					if (with_margin) {
						floor += margin_A + margin_B;
					}
					if (floor - bound_slack > best_depth) {
						if (by_hint_A) {
							(b_above ? walk_A.high : walk_A.low) = walk_A.hint;
							_sat_track_point(shape_A, *transform_A, walk_A.hint, near_vertex_A, near_A);
							_sat_track_point(shape_B, *transform_B, b_above ? walk_B.low : walk_B.high, near_vertex_B, near_B);
						} else {
							(b_above ? walk_B.low : walk_B.high) = walk_B.hint;
							_sat_track_point(shape_B, *transform_B, walk_B.hint, near_vertex_B, near_B);
							_sat_track_point(shape_A, *transform_A, b_above ? walk_A.high : walk_A.low, near_vertex_A, near_A);
						}
						return true;
					}
				}
			} else if (support_bounds && samples_pass_over_both(axis, b_above)) {
				return true;
			}
			if (!have_A) {
				value_A = _sat_project_side(shape_A, walk_A, axis, *transform_A, b_above);
			}
			if (!have_B) {
				value_B = _sat_project_side(shape_B, walk_B, axis, *transform_B, !b_above);
			}
			real_t near = b_above ? value_A - value_B : value_B - value_A;
			if (support_bounds) {
				_sat_track_point(shape_A, *transform_A, b_above ? walk_A.high : walk_A.low, near_vertex_A, near_A);
				_sat_track_point(shape_B, *transform_B, b_above ? walk_B.low : walk_B.high, near_vertex_B, near_B);
			}
			if (with_margin) {
				near += margin_A + margin_B;
			}
			if (near + 1e-4f * (std::fabs(near) + far_least) + 1e-6f < far_least) {
				if (near < 0) {
					return false;
				}
				if (near < best_depth) {
					best_depth = near;
					best_axis = b_above ? -axis : axis;
				}
				return true;
			}
		}
		real_t dmin, dmax;
		measure_axis(axis, dmin, dmax);
		return test_interval(axis, dmin, dmax);
	}

	// What test_unit_axis measures on an axis when it projects both shapes
	// whole, without recording it: B's interval grown by half of A's,
	// measured from A's centre. test_interval(axis, r_dmin, r_dmax) then
	// does what test_unit_axis would have done.
	_FORCE_INLINE_ void measure_axis(const Vector3 &axis, real_t &r_dmin, real_t &r_dmax) {
		real_t min_A = 0, max_A = 0, min_B = 0, max_B = 0;
		_sat_project_walk(shape_A, walk_A, axis, *transform_A, min_A, max_A);
		_sat_project_walk(shape_B, walk_B, axis, *transform_B, min_B, max_B);
		if (with_margin) {
			min_A -= margin_A;
			max_A += margin_A;
			min_B -= margin_B;
			max_B += margin_B;
		}

		real_t half_A = (max_A - min_A) * 0.5f;
		real_t centre_A = (min_A + max_A) * 0.5f;
		r_dmin = (min_B - half_A) - centre_A;
		r_dmax = (max_B + half_A) - centre_A;
	}

	// Whether the unit axis separates the shapes, measured as test_unit_axis
	// measures it whole, without keeping it as the least overlap.
	_FORCE_INLINE_ bool separates(const Vector3 &p_axis) {
		real_t dmin, dmax;
		measure_axis(p_axis, dmin, dmax);
		return dmin > 0 || dmax < 0;
	}

	// test_axis(_sw3d_normalized(axis)) for each axis of the list in turn,
	// or test_axis(axis) for those given as they are: four at a time in
	// lanes, each lane the operations of test_axis in the same order, so
	// the verdict and the axis kept are the same. For the pairs whose shapes
	// have lane intervals.
	template <int N>
	_FORCE_INLINE_ bool test_axes(_SatAxisList<N> &p_axes) {
		p_axes.pad();
		if (near_side_first) {
			for (int k = 0; k < p_axes.count; k++) {
				Vector3 v(p_axes.x[k], p_axes.y[k], p_axes.z[k]);
				if (!test_axis(p_axes.given & (1u << k) ? v : _sw3d_normalized(v))) {
					return false;
				}
			}
			return true;
		}
		for (int g = 0; g < p_axes.count; g += 4) {
			_sw3d_lane x = _sw3d_load(p_axes.x + g), y = _sw3d_load(p_axes.y + g), z = _sw3d_load(p_axes.z + g);
			const uint32_t bits = p_axes.given >> g;
			const _sw3d_ilane given = _sw3d_ilane{ -int32_t(bits & 1), -int32_t((bits >> 1) & 1), -int32_t((bits >> 2) & 1), -int32_t((bits >> 3) & 1) };
			_sw3d_lane ux = x, uy = y, uz = z;
			_sat_lane_divide(_sw3d_lane_sqrt(x * x + y * y + z * z), ux, uy, uz);
			x = _sw3d_lane_select(given, x, ux);
			y = _sw3d_lane_select(given, y, uy);
			z = _sw3d_lane_select(given, z, uz);
			_sat_lane_tiny_as_up(x, y, z);

			_sw3d_lane min_A, max_A, min_B, max_B;
			_sat_lane_interval(shape_A, *transform_A, x, y, z, min_A, max_A);
			_sat_lane_interval(shape_B, *transform_B, x, y, z, min_B, max_B);
			_sw3d_lane dmin, dmax;
			_sat_lane_gaps<with_margin>(min_A, max_A, min_B, max_B, margin_A, margin_B, dmin, dmax);
			for (int k = 0; k < 4 && g + k < p_axes.count; k++) {
				if (!test_interval(Vector3(x[k], y[k], z[k]), dmin[k], dmax[k])) {
					return false;
				}
			}
		}
		return true;
	}

	// test_axis after the projections: dmin..dmax is B's interval grown
	// by half of A's, from A's centre, on an axis already checked for
	// length. For tests that work the intervals out several at a time;
	// called in the order of the axes, it keeps the same one.
	_FORCE_INLINE_ bool test_interval(const Vector3 &axis, real_t dmin, real_t dmax) {
		if (dmin > 0 || dmax < 0) {
			return false; // intervals that only touch do not separate
		}

		dmin = std::fabs(dmin);
		if (dmax < dmin) {
			if (dmax < best_depth) {
				best_depth = dmax;
				best_axis = axis;
			}
		} else if (dmin < best_depth) {
			best_depth = dmin;
			best_axis = -axis;
		}
		return true;
	}

	// A bit for each of up to sixteen face normals p_normals[0 .. p_count)
	// whose axis, the normal carried by p_basis and normalised as
	// test_unit_axis takes it, test_unit_axis would pass over by the inner
	// balls' bound alone, before anything else (made lane by lane by the
	// same operations in the same order). The least overlap only falls, so
	// each such axis is passed over as well when its turn comes after
	// other axes; nothing is recorded. Every axis goes to r_axes (room for
	// sixteen), for the tests of those not passed over.
	_FORCE_INLINE_ uint32_t balls_pass_over_normals(const Matrix3 &p_basis, const Vector3 *p_normals, int p_count, Vector3 *r_axes) const {
		uint32_t bits = 0;
		for (int g = 0; g < p_count; g += 4) {
			const int n = MIN(4, p_count - g);
			_sw3d_lane x, y, z;
			_sat_lane_carried_normals(p_basis, p_normals + g, n, x, y, z);
			_sat_lane_tiny_as_up(x, y, z);
			for (int k = 0; k < 4; k++) {
				r_axes[g + k] = Vector3(x[k], y[k], z[k]);
			}
			if (near_side_first) {
				bits |= (balls_pass_over4(x, y, z) & ((1u << n) - 1)) << g;
			}
		}
		return bits;
	}

	// test_unit_axis's first bound for four unit axes in lanes: a bit for
	// each that it passes over there.
	_FORCE_INLINE_ uint32_t balls_pass_over4(_sw3d_lane p_x, _sw3d_lane p_y, _sw3d_lane p_z) const {
		const Vector3 d = ball_B - ball_A;
		const _sw3d_lane side = _sw3d_lane_abs(p_x * _sw3d_splat(d.x) + p_y * _sw3d_splat(d.y) + p_z * _sw3d_splat(d.z));
		_sw3d_lane least = _sw3d_splat(ball_radius_A + ball_radius_B) - side;
		if (with_margin) {
			least = least + _sw3d_splat(margin_A + margin_B);
		}
		return _sat_lane_bits4(least - _sw3d_splat(1e-4f) * (_sw3d_lane_abs(least) + side) - _sw3d_splat(1e-6f) > _sw3d_splat(best_depth));
	}

	// A bit for each of up to four arcs, their ends' normals p_normals[2 k]
	// and p_normals[2 k + 1] (k below p_count) carried by p_basis and
	// normalised, that arc_may_matter would pass over by the inner balls'
	// bound alone, before anything else (made lane by lane as it makes
	// it); each is passed over as well when its turn comes later, as in
	// balls_pass_over_normals. The carried ends go to r_a and r_b (room for
	// four each).
	_FORCE_INLINE_ uint32_t balls_pass_over_arcs(const Matrix3 &p_basis, const Vector3 *p_normals, int p_count, Vector3 *r_a, Vector3 *r_b) const {
		_sw3d_lane nax, nay, naz, nbx, nby, nbz;
		_sat_arc_lanes_of(p_normals, p_count, nax, nay, naz, nbx, nby, nbz);
		_sw3d_lane ax, ay, az, bx, by, bz;
		_sat_lane_carry(p_basis, nax, nay, naz, ax, ay, az);
		_sat_lane_carry(p_basis, nbx, nby, nbz, bx, by, bz);
		for (int k = 0; k < 4; k++) {
			r_a[k] = Vector3(ax[k], ay[k], az[k]);
			r_b[k] = Vector3(bx[k], by[k], bz[k]);
		}
		if (!near_side_first) {
			return 0;
		}
		const Vector3 d = ball_B - ball_A;
		const _sw3d_lane sx = ax + bx, sy = ay + by, sz = az + bz;
		const _sw3d_lane half = _sw3d_lane_sqrt(sx * sx + sy * sy + sz * sz) * _sw3d_splat(0.5f);
		const _sw3d_lane side_a = _sw3d_lane_abs(ax * _sw3d_splat(d.x) + ay * _sw3d_splat(d.y) + az * _sw3d_splat(d.z));
		const _sw3d_lane side_b = _sw3d_lane_abs(bx * _sw3d_splat(d.x) + by * _sw3d_splat(d.y) + bz * _sw3d_splat(d.z));
		const _sw3d_lane side = _sw3d_lane_select(side_a > side_b, side_a, side_b) / half;
		_sw3d_lane least = _sw3d_splat(ball_radius_A + ball_radius_B) - side;
		if (with_margin) {
			least = least + _sw3d_splat(margin_A + margin_B);
		}
		const _sw3d_ilane pass = (half > _sw3d_splat(0.1f)) & (least - _sw3d_splat(1e-4f) * (_sw3d_lane_abs(least) + side) - _sw3d_splat(1e-6f) > _sw3d_splat(best_depth));
		return _sat_lane_bits4(pass) & ((1u << p_count) - 1);
	}

	// Whether an axis on the arc between the world directions p_a and p_b
	// (unit) may separate the shapes or overlap less than the least overlap
	// so far; false only when the inner balls (see test_unit_axis) show it
	// cannot. An axis on the arc is a mix (1 - t) a + t b of length at least
	// |a + b| / 2, so its dot with the centres' offset is at most the
	// larger of a's and b's over that length.
	//
	// p_corner_A, when given, is a world point of A that stands on A's
	// extreme along every direction of the arc (a corner of the edge whose
	// faces' normals p_a and p_b are). Any point of A bounds A's side, and
	// where the arc faces B this one bounds it where it lies, while the held
	// point, found for some other axis, may stand far under it: the larger
	// of the two bounds is taken.
	_FORCE_INLINE_ bool arc_may_matter(const Vector3 &p_a, const Vector3 &p_b, const Vector3 *p_corner_A = nullptr) const {
		if (!near_side_first) {
			return true;
		}
		const Vector3 d = ball_B - ball_A;
		real_t half = _sw3d_length(p_a + p_b) * 0.5f;
		if (!(half > 0.1f)) {
			return true;
		}
		real_t side = MAX(std::fabs(p_a.dot(d)), std::fabs(p_b.dot(d))) / half;
		real_t least = ball_radius_A + ball_radius_B - side;
		if (with_margin) {
			least += margin_A + margin_B;
		}
		if (least - 1e-4f * (std::fabs(least) + side) - 1e-6f > best_depth) {
			return false;
		}
		// With a point of each shape: an axis on the arc is v / |v|, v a mix
		// of p_a and p_b, so its near side is bounded by the lesser of
		// theirs over |v| (the arc keeps to one side of the balls' offset
		// when both ends do). |v| is at most 1, which only raises a bound
		// above zero, and at least half: a bound below zero is divided by
		// that (margins added after it could otherwise lift it past the
		// least overlap while an axis inside the arc overlaps less).
		if (!support_bounds) {
			return true;
		}
		const real_t side_a = p_a.dot(d), side_b = p_b.dot(d);
		if (!(side_a * side_b > 0)) {
			return true;
		}
		real_t far_least = ball_radius_A + ball_radius_B;
		if (with_margin) {
			far_least += margin_A + margin_B;
		}
		const Vector3 m = side_a > 0 ? p_a + p_b : -(p_a + p_b);
		Vector3 p, q;
		if (!_sat_held_point(shape_A, *transform_A, m, near_A, p) || !_sat_held_point(shape_B, *transform_B, -m, near_B, q)) {
			return true;
		}
		const Vector3 w = side_a > 0 ? p - q : q - p;
		real_t floor = MIN(w.dot(p_a), w.dot(p_b));
		if (p_corner_A && side_a > 0) {
			const Vector3 wc = *p_corner_A - q;
			floor = MAX(floor, MIN(wc.dot(p_a), wc.dot(p_b)));
		}
		return !arc_floor_passes_over(floor, half, far_least);
	}

	// For arc_may_matter: whether the near side's bound p_floor (the lesser
	// of w . a and w . b, w the offset of a point of each shape) of an arc
	// whose ends' sum is 2 p_half long, and the far side's ball bound
	// p_far_least, pass over every axis of the arc.
	_FORCE_INLINE_ bool arc_floor_passes_over(real_t p_floor, real_t p_half, real_t p_far_least) const {
		if (p_floor < 0) {
			p_floor /= p_half * (1 - 1e-3f) - 1e-5f;
		}
		if (with_margin) {
			p_floor += margin_A + margin_B;
		}
		return far_floor(p_far_least) > best_depth && p_floor - bound_slack > best_depth;
	}

	// arc_may_matter for an arc of one of A's edges, p_corner_A the edge's
	// corner in the world. Where that leaves an arc that faces B, B's side
	// is bounded again by a corner of the edge B's arc grid files about the
	// arc's middle (see ConvexPolygonShapeSW::corner_facing), which stands
	// about on B's extreme there, while B's held point, found for some other
	// axis, may stand far off it across a flat hull's broad side. A corner
	// that shows the arc cannot matter becomes B's held point: the arcs that
	// follow in walk order lie about it. Any point of B bounds its side, so
	// nothing is passed over that could separate the shapes or overlap
	// least.
	_FORCE_INLINE_ bool arc_may_matter_at_corner(const Vector3 &p_a, const Vector3 &p_b, const Vector3 &p_corner_A) {
		if (!arc_may_matter(p_a, p_b, &p_corner_A)) {
			return false;
		}
		if (!near_side_first || !support_bounds) {
			return true;
		}
		const Vector3 d = ball_B - ball_A;
		if (!(p_a.dot(d) > 0) || !(p_b.dot(d) > 0)) {
			return true;
		}
		const real_t half = _sw3d_length(p_a + p_b) * 0.5f;
		if (!(half > 0.1f)) {
			return true;
		}
		int corner_B = -1;
		Vector3 o;
		if (!_sat_corner_facing(shape_B, *transform_B, -(p_a + p_b), corner_B, o)) {
			return true;
		}
		const Vector3 w = p_corner_A - o;
		real_t far_least = ball_radius_A + ball_radius_B;
		if (with_margin) {
			far_least += margin_A + margin_B;
		}
		if (!arc_floor_passes_over(MIN(w.dot(p_a), w.dot(p_b)), half, far_least)) {
			return true;
		}
		_sat_track_point(shape_B, *transform_B, corner_B, near_vertex_B, near_B);
		return false;
	}

	// A lower bound on the far side's overlap from its balls' bound.
	static _FORCE_INLINE_ real_t far_floor(real_t p_far_least) {
		return p_far_least - 1e-4f * std::fabs(p_far_least) - 1e-6f;
	}

	// Whether some axis of a run of a hull's walk order (see
	// ConvexPolygonShapeSW::NormalRun) may matter; p_centre is the run's
	// centre carried into the world by p_basis and normalised, p_seed a
	// corner of the run's first face or edge, on A (p_seed_of_A) or B (-1
	// for a group of runs, bounded by the points at hand alone).
	// False only when every axis of the run would be passed over one by
	// one: by test_unit_axis's bound for a face's axis, by arc_may_matter
	// for an edge's arc. Both bounds fall as |axis . d| grows (d the balls'
	// offset), and every axis of the run has |axis . d| at most
	// |centre . d| + spread |d| (over least_half for the arcs): the spread
	// is widened for a basis that is conformal only to 1e-4 and for the
	// rounding of the axes, and the verdict is asked by a margin above the
	// rounding of the bound itself. With support bounds, the run's own
	// bound by the shapes' points follows (run_may_matter_at).
	_FORCE_INLINE_ bool run_may_matter(const Matrix3 &p_basis, const ConvexPolygonShapeSW::NormalRun &p_run, int p_seed, bool p_seed_of_A) {
		if (!near_side_first || sat_debug_every_run) {
			return true;
		}
		const Vector3 d = ball_B - ball_A;
		const real_t dl = _sw3d_length(d);
		if (uneven) {
			return uneven_run_may_matter(p_run, d, dl, p_seed, p_seed_of_A);
		}
		const Vector3 centre = _sw3d_normalized(p_basis.xform(p_run.centre));
		const real_t centre_side = centre.dot(d);
		real_t side = std::fabs(centre_side) + (p_run.spread * 1.001f + 2e-5f) * dl;
		if (p_run.least_half < 1) {
			const real_t half = p_run.least_half * (1 - 1e-3f) - 1e-5f;
			if (!(half > 0.1f)) {
				return true;
			}
			side /= half;
		}
		side = side * (1 + 1e-5f) + 1e-6f;
		if (_balls_clear_by(side)) {
			return false;
		}
		return !support_bounds || run_may_matter_at(centre, centre_side, p_run.spread * 1.001f + 2e-5f, d, dl, p_seed, p_seed_of_A);
	}

	// The support bound of a run of axes within the chord p_spread of the
	// unit world direction p_centre (p_side its dot with the balls' offset
	// p_d): with a point p of A and q of B, w = p - q and m the centre
	// turned towards B, an axis n of the run turned alike overlaps on its
	// near side by at least w . n, which is at least w . m - |w - (w . m) m|
	// spread - |w . m| spread^2 / 2 (n leaves m by at most the spread across
	// it and by spread^2 / 2 along it). False when that and the far side's
	// ball bound are both above the least overlap: first with the points at
	// hand, then, where the run faces the other shape, with the run's own
	// hull's corner p_seed (of its first face or edge, which faces about the
	// run's way; its walk then goes on from there). A run that
	// reaches across the plane square to the offset may be on either side,
	// and is kept.
	_FORCE_INLINE_ bool run_may_matter_at(const Vector3 &p_centre, real_t p_side, real_t p_spread, const Vector3 &p_d, real_t p_dl, int p_seed, bool p_seed_of_A) {
		if (!(p_spread < 0.5f) || !(std::fabs(p_side) > p_spread * p_dl * (1 + 1e-5f) + 1e-6f)) {
			return true;
		}
		real_t far_least = std::fabs(p_side) - p_spread * p_dl + ball_radius_A + ball_radius_B;
		if (with_margin) {
			far_least += margin_A + margin_B;
		}
		if (!(far_floor(far_least) > best_depth)) {
			return true;
		}
		// The walks' sides the run's own axes climb from.
		const bool b_above = p_side >= 0;
		int &slot_A = b_above ? walk_A.high : walk_A.low;
		int &slot_B = b_above ? walk_B.low : walk_B.high;
		const Vector3 m = b_above ? p_centre : -p_centre;
		Vector3 p, q;
		if (!_sat_held_point(shape_A, *transform_A, m, near_A, p) || !_sat_held_point(shape_B, *transform_B, -m, near_B, q)) {
			return true;
		}
		if (!run_floor_may_matter(p - q, m, p_spread)) {
			return false;
		}
		if (p_seed < 0) {
			return true;
		}
		// The corner stands on its hull's side facing the other shape when
		// the run's normals face that way. Climbing the other shape (or, for
		// a run facing away, both) to the run's centre cost more than the
		// climbs of the axes it saved.
		if (p_seed_of_A && b_above) {
			_sat_seed_point(shape_A, *transform_A, p_seed, slot_A, near_vertex_A, near_A);
		} else if (!p_seed_of_A && !b_above) {
			_sat_seed_point(shape_B, *transform_B, p_seed, slot_B, near_vertex_B, near_B);
		} else {
			return true;
		}
		_sat_held_point(shape_A, *transform_A, m, near_A, p);
		_sat_held_point(shape_B, *transform_B, -m, near_B, q);
		return run_floor_may_matter(p - q, m, p_spread);
	}

	// run_may_matter for a hull placed unevenly. A normal or an arc point
	// n of the run (in the hull's frame: a mix of normals each within the
	// chord s of the centre c, so itself within s of it) becomes the world
	// axis N n / |N n|, and N n lies within norm s of N c: the axis makes
	// an angle of at most t with N c, sin t = norm s / |N c|. Its dot with
	// the balls' offset d is then at most |d| cos(f - t), f the angle
	// between N c and the nearer of d and -d (|d| when f < t); and it lies
	// within the chord 2 sin(t / 2) of N c's direction. The bounds of the
	// conformal case follow from those, the least_half of arcs not needed.
	_FORCE_INLINE_ bool uneven_run_may_matter(const ConvexPolygonShapeSW::NormalRun &p_run, const Vector3 &p_d, real_t p_dl, int p_seed, bool p_seed_of_A) {
		const Matrix3 &normals = p_seed_of_A ? normals_A : normals_B;
		const real_t norm = p_seed_of_A ? norm_A : norm_B;
		const Vector3 nc = normals.xform(p_run.centre);
		const real_t ncl = _sw3d_length(nc);
		const real_t s = p_run.spread * 1.001f + 2e-5f;
		const real_t sin_t = norm * s / ncl * (1 + 1e-4f) + 1e-6f;
		if (!(sin_t < 1) || !(p_dl > 0)) {
			return true;
		}
		const real_t cos_t = _sw3d_sqrt(1 - sin_t * sin_t);
		const real_t cos_f = MIN(std::fabs(nc.dot(p_d)) / (ncl * p_dl) * (1 + 1e-5f) + 1e-6f, real_t(1));
		real_t side = p_dl;
		if (cos_f < cos_t) {
			side = MIN(p_dl * (cos_f * cos_t + _sw3d_sqrt(1 - cos_f * cos_f) * sin_t), p_dl);
		}
		side = side * (1 + 1e-4f) + 1e-6f * (1 + p_dl);
		if (_balls_clear_by(side)) {
			return false;
		}
		if (!support_bounds) {
			return true;
		}
		const Vector3 centre = nc / ncl;
		const real_t chord = _sw3d_sqrt(2 - 2 * cos_t) * (1 + 1e-3f) + 2e-5f;
		return run_may_matter_at(centre, centre.dot(p_d), chord, p_d, p_dl, p_seed, p_seed_of_A);
	}

	// run_may_matter_at's bound for one pair of points, w = p - q.
	_FORCE_INLINE_ bool run_floor_may_matter(const Vector3 &p_w, const Vector3 &p_m, real_t p_spread) const {
		const real_t wm = p_w.dot(p_m);
		real_t floor = wm - _sw3d_length(p_w - p_m * wm) * p_spread - std::fabs(wm) * p_spread * p_spread * 0.5f;
		if (with_margin) {
			floor += margin_A + margin_B;
		}
		return !(floor - bound_slack > best_depth);
	}

	// The balls' offset seen from a hull's own frame (see ball_view), so
	// that a face normal or an arc of its Gauss map is known to be passed
	// over by the balls' bound before it is carried into the world: a
	// conformal basis s R takes a unit normal n to the axis R n, whose dot
	// with the offset d is n . (basis^T d) / s, to within the basis's 1e-4
	// and the rounding (side_slack, taken wide).
	struct BallView {
		Vector3 offset;
		real_t side_slack = 0;
		bool usable = false;
		// The offset of the two sides' points (a hull's held point, a
		// box's centre) seen alike, for the support bounds (see
		// passes_over_normal_by_points), made again whenever a climb moves
		// a held point; for a hull against a hull or a box.
		bool points = false;
		Matrix3 basis;
		real_t scale = 0;
		int vertex_A = -2, vertex_B = -2;
		Vector3 w;
		real_t w_slack = 0;
		// A box's half axes seen alike, with its half extents.
		int halves = 0;
		Vector3 half[3];
		real_t extent[3] = {};
	};
	_FORCE_INLINE_ BallView ball_view(const Matrix3 &p_basis) const {
		BallView v;
		if (!near_side_first || sat_debug_every_run || uneven) {
			return v;
		}
		const real_t s = _sw3d_length(p_basis.get_axis(0));
		if (!(s > 0)) {
			return v;
		}
		const Vector3 d = ball_B - ball_A;
		v.offset = p_basis.xform_inv(d) / s;
		v.side_slack = 1e-3f * _sw3d_length(d) + 1e-6f;
		v.usable = _sw3d_finite(v.offset) && _sw3d_finite(v.side_slack);
		// A scale far from 1 would leave the axes' normalisation and this
		// view's division to rounding of their own.
		v.points = v.usable && support_bounds && s > 1e-10f && s < 1e10f;
		v.basis = p_basis;
		v.scale = s;
		return v;
	}

	// The sides' offset w = p - q in p_view's frame (see _sat_side_form),
	// brought up to date with the held points, and a box's half axes h_j
	// alike. Against w . m + sum he_j |h_j . m| for the axis m a unit normal
	// n of the frame becomes, the same with basis^T w / s and basis^T h_j /
	// s against n stands within w_slack: the basis's 1e-4 taken wide (as
	// for the balls' offset) over |w| and the half axes' reach, and a
	// bound_slack for the rounding of the offset and of the projections on
	// either side (bound_slack covers a projection's rounding at the
	// shapes' reach, which holds these points).
	_FORCE_INLINE_ void points_view(BallView &r_view) const {
		if (r_view.vertex_A == near_vertex_A && r_view.vertex_B == near_vertex_B) {
			return;
		}
		r_view.vertex_A = near_vertex_A;
		r_view.vertex_B = near_vertex_B;
		Vector3 p, q, half_A[3], half_B[3];
		real_t extent_A[3] = {}, extent_B[3] = {};
		int halves_A = 0, halves_B = 0;
		if (!_sat_side_form(shape_A, *transform_A, near_A, p, half_A, extent_A, halves_A) || !_sat_side_form(shape_B, *transform_B, near_B, q, half_B, extent_B, halves_B) || (halves_A && halves_B)) {
			r_view.points = false;
			return;
		}
		const Vector3 w = p - q;
		r_view.w = r_view.basis.xform_inv(w) / r_view.scale;
		real_t reach = _sw3d_length(w);
		r_view.halves = halves_A + halves_B;
		for (int j = 0; j < r_view.halves; j++) {
			const Vector3 &h = halves_A ? half_A[j] : half_B[j];
			r_view.half[j] = r_view.basis.xform_inv(h) / r_view.scale;
			r_view.extent[j] = halves_A ? extent_A[j] : extent_B[j];
			reach += std::fabs(r_view.extent[j]) * _sw3d_length(h);
		}
		r_view.w_slack = 1e-3f * reach + bound_slack + 1e-6f;
		if (!_sw3d_finite(r_view.w) || !_sw3d_finite(r_view.w_slack)) {
			r_view.points = false;
		}
	}

	// Whether test_unit_axis surely passes over the axis of the unit normal
	// p_normal of the hull p_view was made for by its support bound, by the
	// held points or a box's side (so without side effects): the side the
	// axis faces is certain, the far side's ball bound is above the least
	// overlap, and so is the near side's bound by the points, by their
	// slack. The same
	// verdict as test_unit_axis's on that axis, made in the hull's frame
	// before the normal is carried into the world and normalised.
	_FORCE_INLINE_ bool passes_over_normal_by_points(BallView &r_view, const Vector3 &p_normal) const {
		if (!r_view.points) {
			return false;
		}
		const real_t side = p_normal.dot(r_view.offset);
		const real_t side_abs = std::fabs(side);
		if (!(side_abs > r_view.side_slack)) {
			return false;
		}
		real_t far_least = (side_abs - r_view.side_slack) + ball_radius_A + ball_radius_B;
		if (with_margin) {
			far_least += margin_A + margin_B;
		}
		if (!(far_floor(far_least) - 1e-6f * (std::fabs(far_least) + 1) > best_depth)) {
			return false;
		}
		points_view(r_view);
		if (!r_view.points) {
			return false;
		}
		real_t floor = side > 0 ? p_normal.dot(r_view.w) : -p_normal.dot(r_view.w);
		for (int j = 0; j < r_view.halves; j++) {
			floor += r_view.extent[j] * std::fabs(p_normal.dot(r_view.half[j]));
		}
		floor -= r_view.w_slack;
		if (with_margin) {
			floor += margin_A + margin_B;
		}
		return floor - bound_slack > best_depth;
	}

	// The same for arc_may_matter over the arc between the unit normals p_a
	// and p_b of the hull p_view was made for, against a hull (a box's
	// held corner changes along the arc): true only where it surely
	// answers false by its support bound (both ends on one certain side,
	// the points' bound above zero, so not divided, and above the least
	// overlap with the far side's).
	_FORCE_INLINE_ bool passes_over_arc_by_points(BallView &r_view, const Vector3 &p_a, const Vector3 &p_b) const {
		if (!r_view.points) {
			return false;
		}
		const real_t half = _sw3d_length(p_a + p_b) * 0.5f * (1 - 1e-3f) - 1e-5f;
		if (!(half > 0.1f)) {
			return false;
		}
		const real_t side_a = p_a.dot(r_view.offset), side_b = p_b.dot(r_view.offset);
		const bool above = side_a > r_view.side_slack && side_b > r_view.side_slack;
		if (!above && !(side_a < -r_view.side_slack && side_b < -r_view.side_slack)) {
			return false;
		}
		real_t far_least = ball_radius_A + ball_radius_B;
		if (with_margin) {
			far_least += margin_A + margin_B;
		}
		if (!(far_floor(far_least) > best_depth)) {
			return false;
		}
		points_view(r_view);
		if (!r_view.points || r_view.halves) {
			return false;
		}
		const real_t wa = p_a.dot(r_view.w), wb = p_b.dot(r_view.w);
		real_t floor = (above ? MIN(wa, wb) : MIN(-wa, -wb)) - r_view.w_slack;
		if (!(floor > 0)) {
			return false;
		}
		if (with_margin) {
			floor += margin_A + margin_B;
		}
		return floor - bound_slack > best_depth;
	}

	// The least and the greatest of p_v . n over the unit normals n of a
	// run's box (see ConvexPolygonShapeSW::NormalRun), each moved away by
	// more than the rounding of one normal's dot with p_v.
	static _FORCE_INLINE_ void box_dots(const Vector3 &p_low, const Vector3 &p_high, const Vector3 &p_v, real_t &r_least, real_t &r_most) {
		real_t least = 0, most = 0, reach = 0;
		for (int k = 0; k < 3; k++) {
			const real_t lo = p_low[k] * p_v[k], hi = p_high[k] * p_v[k];
			least += MIN(lo, hi);
			most += MAX(lo, hi);
			reach += std::fabs(p_v[k]);
		}
		const real_t slack = 1e-6f * reach;
		r_least = least - slack;
		r_most = most + slack;
	}

	// Whether passes_over_normal_by_points passes over every face of a
	// run of the hull p_view was made for (against a hull), by the box of
	// the run's normals: the side's dot and the points' bound least over
	// the box.
	_FORCE_INLINE_ bool passes_over_normals_by_points(BallView &r_view, const ConvexPolygonShapeSW::NormalRun &p_run) const {
		return passes_over_normals_by_points(r_view, p_run.low, p_run.high);
	}
	// The same over the normals within the box p_low..p_high.
	_FORCE_INLINE_ bool passes_over_normals_by_points(BallView &r_view, const Vector3 &p_low, const Vector3 &p_high) const {
		if (!r_view.points) {
			return false;
		}
		real_t side_least, side_most;
		box_dots(p_low, p_high, r_view.offset, side_least, side_most);
		const bool above = side_least > r_view.side_slack;
		if (!above && !(side_most < -r_view.side_slack)) {
			return false;
		}
		const real_t side_abs = above ? side_least : -side_most;
		real_t far_least = (side_abs - r_view.side_slack) + ball_radius_A + ball_radius_B;
		if (with_margin) {
			far_least += margin_A + margin_B;
		}
		if (!(far_floor(far_least) - 1e-6f * (std::fabs(far_least) + 1) > best_depth)) {
			return false;
		}
		points_view(r_view);
		if (!r_view.points || r_view.halves) {
			return false;
		}
		real_t w_least, w_most;
		box_dots(p_low, p_high, r_view.w, w_least, w_most);
		real_t floor = (above ? w_least : -w_most) - r_view.w_slack;
		if (with_margin) {
			floor += margin_A + margin_B;
		}
		return floor - bound_slack > best_depth;
	}

	// The same for passes_over_arc_by_points over every arc of a run of
	// the hull's edges (the box holds both ends of each).
	_FORCE_INLINE_ bool passes_over_arcs_by_points(BallView &r_view, const ConvexPolygonShapeSW::NormalRun &p_run) const {
		// Every arc's half as passes_over_arc_by_points makes it is at
		// least the run's least (kept only for a run with a centre).
		if (!(p_run.spread < 2) || !(p_run.least_half * (1 - 1e-3f) - 1e-5f > 0.1f * (1 + 1e-5f))) {
			return false;
		}
		return passes_over_arcs_by_points(r_view, p_run.low, p_run.high);
	}
	// The same for a box (see ConvexPolygonShapeSW::NormalBox).
	_FORCE_INLINE_ bool passes_over_arcs_by_points(BallView &r_view, const ConvexPolygonShapeSW::NormalBox &p_box) const {
		if (!(p_box.least_half * (1 - 1e-3f) - 1e-5f > 0.1f * (1 + 1e-5f))) {
			return false;
		}
		return passes_over_arcs_by_points(r_view, p_box.low, p_box.high);
	}
	// The same over arcs whose ends lie within the box p_low..p_high, each
	// with a half above passes_over_arc_by_points's least.
	_FORCE_INLINE_ bool passes_over_arcs_by_points(BallView &r_view, const Vector3 &p_low, const Vector3 &p_high) const {
		if (!r_view.points) {
			return false;
		}
		real_t side_least, side_most;
		box_dots(p_low, p_high, r_view.offset, side_least, side_most);
		const bool above = side_least > r_view.side_slack;
		if (!above && !(side_most < -r_view.side_slack)) {
			return false;
		}
		real_t far_least = ball_radius_A + ball_radius_B;
		if (with_margin) {
			far_least += margin_A + margin_B;
		}
		if (!(far_floor(far_least) > best_depth)) {
			return false;
		}
		points_view(r_view);
		if (!r_view.points || r_view.halves) {
			return false;
		}
		real_t w_least, w_most;
		box_dots(p_low, p_high, r_view.w, w_least, w_most);
		real_t floor = (above ? w_least : -w_most) - r_view.w_slack;
		if (!(floor > 0)) {
			return false;
		}
		if (with_margin) {
			floor += margin_A + margin_B;
		}
		return floor - bound_slack > best_depth;
	}

	// Whether test_unit_axis's ball bound surely passes over the axis of
	// the unit normal p_normal of the hull p_view was made for: the bound
	// with the largest |axis . d| the normal allows is above the least
	// overlap (the bound falls as |axis . d| grows).
	// A bit for each of up to sixteen normals p_normals[0 .. p_count) of the
	// hull's own frame that passes_over_normal passes over, made four at a
	// time in lanes as it makes each (each is passed over as well when its
	// turn comes later, the least overlap only falling).
	_FORCE_INLINE_ uint32_t view_passes_over_normals(const BallView &p_view, const Vector3 *p_normals, int p_count) const {
		if (!p_view.usable) {
			return 0;
		}
		uint32_t bits = 0;
		for (int g = 0; g < p_count; g += 4) {
			const int n = MIN(4, p_count - g);
			_sw3d_lane x, y, z;
			_sat_lanes_of(p_normals + g, n, x, y, z);
			const _sw3d_lane side = _sw3d_lane_abs(x * _sw3d_splat(p_view.offset.x) + y * _sw3d_splat(p_view.offset.y) + z * _sw3d_splat(p_view.offset.z)) + _sw3d_splat(p_view.side_slack);
			bits |= (passes_over_sides4(side) & ((1u << n) - 1)) << g;
		}
		return bits;
	}

	// A bit for each of up to four arcs, their ends' normals p_normals[2 k]
	// and p_normals[2 k + 1] (k below p_count) in the hull's own frame, that
	// passes_over_arc passes over, made in lanes as it makes each.
	_FORCE_INLINE_ uint32_t view_passes_over_arcs(const BallView &p_view, const Vector3 *p_normals, int p_count) const {
		if (!p_view.usable) {
			return 0;
		}
		_sw3d_lane ax, ay, az, bx, by, bz;
		_sat_arc_lanes_of(p_normals, p_count, ax, ay, az, bx, by, bz);
		const _sw3d_lane sx = ax + bx, sy = ay + by, sz = az + bz;
		const _sw3d_lane half = _sw3d_lane_sqrt(sx * sx + sy * sy + sz * sz) * _sw3d_splat(0.5f) * _sw3d_splat(1 - 1e-3f) - _sw3d_splat(1e-5f);
		const _sw3d_lane ox = _sw3d_splat(p_view.offset.x), oy = _sw3d_splat(p_view.offset.y), oz = _sw3d_splat(p_view.offset.z);
		const _sw3d_lane side_a = _sw3d_lane_abs(ax * ox + ay * oy + az * oz);
		const _sw3d_lane side_b = _sw3d_lane_abs(bx * ox + by * oy + bz * oz);
		const _sw3d_lane side = (_sw3d_lane_select(side_a > side_b, side_a, side_b) + _sw3d_splat(p_view.side_slack)) / half * _sw3d_splat(1 + 1e-5f);
		const _sw3d_ilane wide = half > _sw3d_splat(0.1f);
		return _sat_lane_bits4(wide) & passes_over_sides4(side) & ((1u << p_count) - 1);
	}

	// passes_over_side for four sides in lanes: a bit for each it passes.
	_FORCE_INLINE_ uint32_t passes_over_sides4(_sw3d_lane p_side) const {
		_sw3d_lane least = _sw3d_splat(ball_radius_A + ball_radius_B) - p_side;
		if (with_margin) {
			least = least + _sw3d_splat(margin_A + margin_B);
		}
		return _sat_lane_bits4(least - _sw3d_splat(1e-4f) * (_sw3d_lane_abs(least) + p_side) - _sw3d_splat(1e-6f) > _sw3d_splat(best_depth + 1e-6f * (1 + std::fabs(best_depth))));
	}

	_FORCE_INLINE_ bool passes_over_normal(const BallView &p_view, const Vector3 &p_normal) const {
		if (!p_view.usable) {
			return false;
		}
		return passes_over_side(std::fabs(p_normal.dot(p_view.offset)) + p_view.side_slack);
	}

	// The same for arc_may_matter's bound over the arc between the hull's
	// unit normals p_a and p_b.
	_FORCE_INLINE_ bool passes_over_arc(const BallView &p_view, const Vector3 &p_a, const Vector3 &p_b) const {
		if (!p_view.usable) {
			return false;
		}
		const real_t half = _sw3d_length(p_a + p_b) * 0.5f * (1 - 1e-3f) - 1e-5f;
		if (!(half > 0.1f)) {
			return false;
		}
		return passes_over_side((MAX(std::fabs(p_a.dot(p_view.offset)), std::fabs(p_b.dot(p_view.offset))) + p_view.side_slack) / half * (1 + 1e-5f));
	}

	// Whether passes_over_arc passes over every arc of a box (see
	// ConvexPolygonShapeSW::NormalBox): the box's largest |n . offset|
	// over the least half of its arcs (made as passes_over_arc makes each
	// arc's, from a half no larger), raised by more than the rounding
	// between two sides of nearly one value, bounds every arc's.
	_FORCE_INLINE_ bool passes_over_box_arcs(const BallView &p_view, const ConvexPolygonShapeSW::NormalBox &p_box) const {
		if (!p_view.usable) {
			return false;
		}
		const real_t half = (p_box.least_half * (1 - 1e-3f) - 1e-5f) * (1 - 1e-6f);
		if (!(half > 0.1f)) {
			return false;
		}
		real_t least, most;
		box_dots(p_box.low, p_box.high, p_view.offset, least, most);
		return passes_over_side((MAX(std::fabs(least), std::fabs(most)) + p_view.side_slack) / half * (1 + 1e-5f) * (1 + 1e-5f) + 1e-6f);
	}

	// Whether the balls' bound with |axis . d| at most p_side is above the
	// least overlap, by a margin above its own rounding.
	_FORCE_INLINE_ bool passes_over_side(real_t p_side) const {
		real_t least = ball_radius_A + ball_radius_B - p_side;
		if (with_margin) {
			least += margin_A + margin_B;
		}
		return least - 1e-4f * (std::fabs(least) + p_side) - 1e-6f > best_depth + 1e-6f * (1 + std::fabs(best_depth));
	}

	// The least overlap recorded so far (1e15 before the first axis).
	// Whether the two inner balls overlap more, along every axis whose near
	// side is at most p_side, than the least overlap found so far, by a
	// rounding slack: no such axis can give a smaller one, so each can be
	// passed over.
	_FORCE_INLINE_ bool _balls_clear_by(real_t p_side) const {
		real_t least = ball_radius_A + ball_radius_B - p_side;
		if (with_margin) {
			least += margin_A + margin_B;
		}
		const real_t bound = least - 1e-4f * (std::fabs(least) + p_side) - 1e-6f;
		const real_t slack = 1e-6f * (ball_radius_A + ball_radius_B + p_side + std::fabs(best_depth) + (with_margin ? margin_A + margin_B : 0));
		return bound > best_depth + slack;
	}

	_FORCE_INLINE_ real_t get_best_depth() const { return best_depth; }
	// The axis of least overlap so far, from B towards A (zero before the
	// first axis).
	_FORCE_INLINE_ const Vector3 &get_best_axis() const { return best_axis; }
	_FORCE_INLINE_ bool wants_axis() const { return callback->contact_callback || callback->cached_axis; }
	_FORCE_INLINE_ void set_collision() { callback->has_collision = true; }

	_FORCE_INLINE_ void generate_contacts() {
		if (best_axis == Vector3()) {
			return; // no axis was tested
		}
		if (!callback->contact_callback) {
			callback->has_collision = true;
			if (callback->cached_axis) {
				*callback->cached_axis = best_axis;
			}
			return;
		}

		_SatPoints<SAT_MAX_SUPPORTS> room_A, room_B;
		Vector3 *supports_A = room_A.ptr();
		Vector3 *supports_B = room_B.ptr();
		int support_count_A = 0;
		int support_count_B = 0;
		_sat_world_supports(shape_A, *transform_A, -best_axis, supports_A, support_count_A);
		_sat_world_supports(shape_B, *transform_B, best_axis, supports_B, support_count_B);
		if (with_margin) {
			for (int i = 0; i < support_count_A; i++) {
				supports_A[i] += -best_axis * margin_A;
			}
			for (int i = 0; i < support_count_B; i++) {
				supports_B[i] += best_axis * margin_B;
			}
		}

		callback->contact_normal = best_axis;
		if (callback->cached_axis) {
			*callback->cached_axis = best_axis;
		}
		if (support_count_A == 1 && support_count_B == 1) {
			// A point on each side (a ball on a ball, a ball on a corner):
			// the pair of points is the contact, as the generators make it.
			callback->call(supports_A[0], supports_B[0]);
		} else {
			_generate_contacts_from_supports(supports_A, support_count_A, supports_B, support_count_B, callback);
		}
		callback->has_collision = true;
	}

	// generate_contacts for a pair whose support points along the axis of
	// least overlap are one each and already known: A's along its negation,
	// B's along it.
	_FORCE_INLINE_ void generate_point_contact(const Vector3 &p_support_A, const Vector3 &p_support_B) {
		if (best_axis == Vector3()) {
			return;
		}
		if (callback->cached_axis) {
			*callback->cached_axis = best_axis;
		}
		if (callback->contact_callback) {
			callback->contact_normal = best_axis;
			callback->call(p_support_A, p_support_B);
		}
		callback->has_collision = true;
	}

	// With margins: the direction between the closest points of the shapes
	// when they are apart, which stands for every vertex-vertex and
	// edge-vertex axis of a hull pair. Nothing when they touch or overlap:
	// the plain axes then find the least overlap.
	_FORCE_INLINE_ bool test_closest_features() {
		Vector3 point_A, point_B;
		if (!gjk_epa_calculate_distance(shape_A, *transform_A, shape_B, *transform_B, point_A, point_B)) {
			return true;
		}
		return test_axis(_sw3d_normalized(point_A - point_B));
	}

	_FORCE_INLINE_ SeparatorAxisTest(const ShapeA *p_shape_A, const Transform &p_transform_A, const ShapeB *p_shape_B, const Transform &p_transform_B, _CollectorCallback *p_callback, real_t p_margin_A = 0, real_t p_margin_B = 0)
	    : shape_A(p_shape_A),
	      shape_B(p_shape_B),
	      transform_A(&p_transform_A),
	      transform_B(&p_transform_B),
	      callback(p_callback),
	      margin_A(p_margin_A),
	      margin_B(p_margin_B) {
		if ((_sat_is_walkable(p_shape_A) || _sat_is_walkable(p_shape_B)) && _is_conformal(p_transform_A.basis) && _is_conformal(p_transform_B.basis)) {
			near_side_first = _sat_inner_ball(p_shape_A, p_transform_A, ball_A, ball_radius_A) && _sat_inner_ball(p_shape_B, p_transform_B, ball_B, ball_radius_B);
		}
		start_support_bounds(_sat_reach(p_shape_A, p_transform_A), _sat_reach(p_shape_B, p_transform_B));
		// The climbs start where the pair's last query left them, which from
		// one step to the next lies a few points from this query's extremes
		// (a climb from any hull point ends on the same extreme value).
		if (callback && callback->walk_starts && !sat_debug_every_run) {
			const int *w = callback->walk_starts;
			walk_A.low = _sat_walk_start(p_shape_A, w[0]);
			walk_A.high = _sat_walk_start(p_shape_A, w[1]);
			walk_B.low = _sat_walk_start(p_shape_B, w[2]);
			walk_B.high = _sat_walk_start(p_shape_B, w[3]);
		}
	}
	_FORCE_INLINE_ ~SeparatorAxisTest() {
		if (callback && callback->walk_starts) {
			int *w = callback->walk_starts;
			w[0] = walk_A.low;
			w[1] = walk_A.high;
			w[2] = walk_B.low;
			w[3] = walk_B.high;
		}
	}

	// For two walkable hulls placed by bases of which one at least scales
	// unevenly or skews, p_normals_A and p_normals_B their normals matrices
	// (see _sat_normal_basis): the near side first, the runs passed over
	// and the support bounds as for conformal placements. A basis M takes
	// a hull's inner ball to an ellipsoid that holds the ball of the
	// radius over the largest stretch of M^-1 = N^T, which is N's. Before
	// any axis is tested; nothing when the balls are already in use, or
	// for a basis whose condition may pass a hundred, whose normals matrix
	// and carried normals are rounded past the bounds' slack (one with a
	// column of 4e-29 kept another axis than every axis one by one).
	_FORCE_INLINE_ void place_unevenly(const Matrix3 &p_normals_A, const Matrix3 &p_normals_B) {
		if (!_sat_condition_within(transform_A->basis, p_normals_A, 100) || !_sat_condition_within(transform_B->basis, p_normals_B, 100)) {
			return;
		}
		if (near_side_first || !_sat_inner_ball_uneven(shape_A, *transform_A, p_normals_A, ball_A, ball_radius_A, norm_A) || !_sat_inner_ball_uneven(shape_B, *transform_B, p_normals_B, ball_B, ball_radius_B, norm_B)) {
			return;
		}
		if (!_sw3d_finite(ball_B - ball_A)) {
			return;
		}
		normals_A = p_normals_A;
		normals_B = p_normals_B;
		uneven = true;
		near_side_first = true;
		start_support_bounds(_sat_reach_uneven(shape_A, *transform_A), _sat_reach_uneven(shape_B, *transform_B));
	}

private:
	// With near_side_first: support bounds for the shapes that take part,
	// p_reach_A and p_reach_B bounds on how far their points lie from the
	// world's origin.
	_FORCE_INLINE_ void start_support_bounds(real_t p_reach_A, real_t p_reach_B) {
		support_bounds = near_side_first && !sat_debug_every_run && _sat_bounds_shape(shape_A) && _sat_bounds_shape(shape_B);
		if (support_bounds) {
			// Any point of a hull serves until its climbs find nearer ones.
			_sat_track_point(shape_A, *transform_A, _sat_first_vertex(shape_A), near_vertex_A, near_A);
			_sat_track_point(shape_B, *transform_B, _sat_first_vertex(shape_B), near_vertex_B, near_B);
			bound_slack = 2e-5f * (p_reach_A + p_reach_B + (with_margin ? std::fabs(margin_A) + std::fabs(margin_B) : 0)) + 1e-6f;
		}
	}
};

/* Helpers of the pair tests */

static _FORCE_INLINE_ Vector3 _col(const Transform &p_xform, int p_axis) {
	return p_xform.basis.get_axis(p_axis);
}

// The corner of a box (half extents p_e, placed by p_xform) towards the world
// point p_target; a component of exactly 0 takes the positive side.
static _FORCE_INLINE_ Vector3 _box_corner_towards(const Vector3 &p_e, const Transform &p_xform, const Vector3 &p_target) {
	Vector3 l = p_xform.basis.xform_inv(p_target - p_xform.origin);
	return p_xform.xform(Vector3(l.x < 0 ? -p_e.x : p_e.x, l.y < 0 ? -p_e.y : p_e.y, l.z < 0 ? -p_e.z : p_e.z));
}

// Corner p_i (0..7) of a box in enumeration order: x outermost, z innermost.
static _FORCE_INLINE_ Vector3 _box_corner(const Vector3 &p_e, const Transform &p_xform, int p_i) {
	return p_xform.xform(Vector3(p_i & 4 ? p_e.x : -p_e.x, p_i & 2 ? p_e.y : -p_e.y, p_i & 1 ? p_e.z : -p_e.z));
}

// The face's vertices in the world and its normal axis.
struct _WorldFace {
	Vector3 v[3];
	Vector3 normal;

	_FORCE_INLINE_ _WorldFace(const FaceShapeSW *p_face, const Transform &p_xform) {
		for (int i = 0; i < 3; i++) {
			v[i] = p_xform.xform(p_face->vertex[i]);
		}
		normal = _sw3d_normalized((v[0] - v[2]).cross(v[0] - v[1]));
	}
	_FORCE_INLINE_ const Vector3 &operator[](int p_i) const { return v[p_i % 3]; }
};

// Whether the basis turns and scales by the same amount on every axis
// (mirroring allowed), to a relative 1e-4: then face normals carried by it
// stay face normals, which the Gauss-map test relies on.
static bool _is_conformal(const Matrix3 &p_basis) {
	Vector3 c0 = p_basis.get_axis(0), c1 = p_basis.get_axis(1), c2 = p_basis.get_axis(2);
	real_t l0 = c0.length_squared();
	if (!(l0 > 0)) {
		return false;
	}
	real_t tol = l0 * 1e-4f;
	return std::fabs(c1.length_squared() - l0) <= tol && std::fabs(c2.length_squared() - l0) <= tol &&
	       std::fabs(c0.dot(c1)) <= tol && std::fabs(c0.dot(c2)) <= tol && std::fabs(c1.dot(c2)) <= tol;
}

// The matrix that carries a hull's face normals to the normals of its faces
// as p_basis places them: the basis's inverse transposed, whose columns are
// the cross products of the basis's columns over its determinant. A linear
// map keeps planes through the origin and the cones between them, so a
// hull's Gauss map placed by any invertible basis is the map's image under
// this matrix, arcs included. False for a singular basis or one whose
// inverse overflows; such placements keep the plain edge pairs.
static bool _sat_normal_basis(const Matrix3 &p_basis, Matrix3 &r_normals) {
	const Vector3 c0 = p_basis.get_axis(0), c1 = p_basis.get_axis(1), c2 = p_basis.get_axis(2);
	const Vector3 x = c1.cross(c2), y = c2.cross(c0), z = c0.cross(c1);
	const real_t det = c0.dot(x);
	if (!(std::fabs(det) > 0) || !_sw3d_finite(det)) {
		return false;
	}
	r_normals.set_axis(0, x / det);
	r_normals.set_axis(1, y / det);
	r_normals.set_axis(2, z / det);
	return _sw3d_finite(r_normals.get_axis(0)) && _sw3d_finite(r_normals.get_axis(1)) && _sw3d_finite(r_normals.get_axis(2));
}

// What a finite basis without a normals matrix (see _sat_normal_basis:
// its determinant 0, or so small that the inverse is out of range)
// flattens a hull to: a polygon in a plane (rank 2), a segment (1) or a
// point (0), to within the placed hull's thickness, which is then below
// any float's reach. Rank 3 for any other basis: its hull keeps every
// edge.
struct _SatFlat {
	int rank = 3;
	Vector3 normal; // rank 2: the plane's unit normal in the world
	Vector3 kernel; // rank 2: the unit direction taken to zero, in the hull's frame
	Vector3 line; // rank 1: the segment's unit direction in the world
};

// The longest of three vectors (the first of equal ones).
static _FORCE_INLINE_ Vector3 _sat_longest(const Vector3 &p_a, const Vector3 &p_b, const Vector3 &p_c) {
	const real_t la = p_a.length_squared(), lb = p_b.length_squared(), lc = p_c.length_squared();
	return la >= lb && la >= lc ? p_a : (lb >= lc ? p_b : p_c);
}

// The columns' cross products are the plane's normal where two columns
// span it, and the rows' the direction every row is square to.
static _SatFlat _sat_flat(const Matrix3 &p_basis) {
	_SatFlat f;
	const Vector3 c0 = p_basis.get_axis(0), c1 = p_basis.get_axis(1), c2 = p_basis.get_axis(2);
	if (!_sw3d_finite(c0) || !_sw3d_finite(c1) || !_sw3d_finite(c2)) {
		return f;
	}
	Matrix3 normals;
	if (_sat_normal_basis(p_basis, normals)) {
		return f;
	}
	const Vector3 normal = _sat_longest(c1.cross(c2), c2.cross(c0), c0.cross(c1));
	if (normal != Vector3()) {
		const Vector3 kernel = _sat_longest(p_basis.rows[0].cross(p_basis.rows[1]), p_basis.rows[1].cross(p_basis.rows[2]), p_basis.rows[2].cross(p_basis.rows[0]));
		if (!_sw3d_finite(normal) || !_sw3d_finite(kernel) || kernel == Vector3()) {
			return f; // crosses out of range: every edge is kept
		}
		f.rank = 2;
		f.normal = _sw3d_normalized(normal);
		f.kernel = _sw3d_normalized(kernel);
		return f;
	}
	const Vector3 line = _sat_longest(c0, c1, c2);
	f.rank = line == Vector3() ? 0 : 1;
	f.line = _sw3d_normalized(line);
	return f;
}

// Whether a hull its placement flattens into a plane (see _SatFlat) lies
// apart from the other shape along the plane's normal, which none of its
// face normals carried by the basis is. Asked last, by pair tests whose
// other axes do not hold that normal, and never kept as the least overlap:
// a pair that meets answers as it did.
template <class Separator>
static _FORCE_INLINE_ bool _sat_flat_plane_apart(Separator &p_separator, const Transform &p_transform) {
	const _SatFlat flat = _sat_flat(p_transform.basis);
	return flat.rank == 2 && p_separator.separates(flat.normal);
}

// An arc's ends carried into the other hull's frame of normals scale with
// the placements (by the inverse of a basis that nearly flattens its hull),
// and the arc test's products of three of them overflow past 2^42 or so.
// Both ends are scaled alike by a power of two that brings the largest
// component near 1, which leaves every sign the test reads as it was
// wherever nothing overflowed or fell below the floats' range; ends near
// that size already are left as they are.
static _FORCE_INLINE_ void _sat_arc_in_range(Vector3 &r_a, Vector3 &r_b) {
	const real_t m = MAX(MAX(MAX(std::fabs(r_a.x), std::fabs(r_a.y)), MAX(std::fabs(r_a.z), std::fabs(r_b.x))), MAX(std::fabs(r_b.y), std::fabs(r_b.z)));
	if (!(m > 0x1p-20f && m < 0x1p20f) && m > 0 && _sw3d_finite(m)) {
		int e = 0;
		std::frexp(m, &e);
		const real_t scale = std::ldexp(real_t(1), -e);
		r_a *= scale;
		r_b *= scale;
	}
}

// For the four hull edges of arc block p_block (ConvexPolygonShapeSW's arc
// lanes), a bit each: whether the arc (p_a, p_b) of the other shape's Gauss
// map crosses the edge's arc (see _sw3d_arcs_cross4); p_bxa = p_b x p_a.
static _FORCE_INLINE_ int _arcs_cross4(const real_t *p_block, const Vector3 &p_a, const Vector3 &p_b, const Vector3 &p_bxa) {
	const real_t *l = p_block;
	return _sw3d_arcs_cross4(_sw3d_load(l), _sw3d_load(l + 4), _sw3d_load(l + 8), _sw3d_load(l + 12), _sw3d_load(l + 16), _sw3d_load(l + 20), _sw3d_load(l + 24), _sw3d_load(l + 28), _sw3d_load(l + 32), p_a, p_b, p_bxa);
}

// The world direction of hull edge p_edge (basis * a - basis * b).
static _FORCE_INLINE_ Vector3 _edge_dir(const Geometry::MeshData &p_mesh, int p_edge, const Matrix3 &p_basis) {
	const Geometry::MeshData::Edge &e = p_mesh.edges.ptr()[p_edge];
	const Vector3 *v = p_mesh.vertices.ptr();
	return p_basis.xform(v[e.a]) - p_basis.xform(v[e.b]);
}

// Every face axis of a hull placed by p_transform (the pair's A when
// p_of_A), in the order its pair tests take them; a walkable hull's runs
// of faces that cannot matter are passed over whole. False when an axis
// separates the shapes. The face normals are carried by p_normals where it
// is given (see _sat_normal_basis), else by the basis.
template <class Separator>
static _FORCE_INLINE_ bool _sat_test_hull_faces(Separator &p_separator, const ConvexPolygonShapeSW *p_convex, const Transform &p_transform, bool p_of_A, const Matrix3 *p_normals = nullptr) {
	const int count = p_convex->get_mesh().faces.size();
	const Matrix3 &basis = p_transform.basis;
	const Matrix3 &normal_basis = p_normals ? *p_normals : basis;
	if (!p_convex->is_walkable()) {
		const Geometry::MeshData::Face *faces = p_convex->get_mesh().faces.ptr();
		for (int i = 0; i < count; i++) {
			if (!p_separator.test_axis(_sw3d_normalized(normal_basis.xform(faces[i].plane.normal)))) {
				return false;
			}
		}
		return true;
	}
	const Vector3 *normals = p_convex->get_walk_face_normals();
	const ConvexPolygonShapeSW::NormalRun *runs = p_convex->get_walk_face_runs();
	const int run = ConvexPolygonShapeSW::WALK_RUN;
	const int *corners = p_convex->get_walk_face_corners();
	// Made once, at the first run that may matter (unusable for some pairs).
	typename Separator::BallView view;
	bool view_made = false;
	const ConvexPolygonShapeSW::NormalRun *groups = p_convex->get_walk_face_groups();
	for (int r = 0; r * run < count; r++) {
		// A group of runs of which none may matter is passed over whole.
		if (r % run == 0 && !p_separator.run_may_matter(basis, groups[r / run], -1, p_of_A)) {
			r += run - 1;
			continue;
		}
		if (!p_separator.run_may_matter(basis, runs[r], corners[r * run], p_of_A)) {
			continue;
		}
		if (!view_made) {
			view = p_separator.ball_view(basis);
			view_made = true;
		}
		if (p_separator.passes_over_normals_by_points(view, runs[r])) {
			continue;
		}
		const int end = MIN(count, (r + 1) * run);
		// Four at a time first: the faces the view passes over, or where it
		// passes over nothing, the run's axes and those of them the balls
		// pass over.
		const bool in_lanes = !view.usable && !sat_debug_every_run;
		Vector3 axes[ConvexPolygonShapeSW::WALK_RUN];
		uint32_t passed = 0;
		if (in_lanes) {
			passed = p_separator.balls_pass_over_normals(normal_basis, normals + r * run, end - r * run, axes);
		} else if (!sat_debug_every_run) {
			passed = p_separator.view_passes_over_normals(view, normals + r * run, end - r * run);
		}
		// While the least overlap stays as it was then, the view passes
		// over no other face of the run.
		const real_t passed_at = p_separator.get_best_depth();
		for (int i = r * run; i < end; i++) {
			if ((passed >> (i - r * run)) & 1) {
				continue;
			}
			const bool view_asked = !sat_debug_every_run && p_separator.get_best_depth() == passed_at;
			if ((!view_asked && p_separator.passes_over_normal(view, normals[i])) || p_separator.passes_over_normal_by_points(view, normals[i])) {
				continue;
			}
			// A corner of the face stands on its hull's extreme along it.
			const int corner = corners[i];
			const Vector3 axis = in_lanes ? axes[i - r * run] : Separator::tested_axis(_sw3d_normalized(normal_basis.xform(normals[i])));
			if (!p_separator.test_unit_axis_from(axis, p_of_A ? corner : -1, p_of_A ? -1 : corner)) {
				return false;
			}
		}
	}
	return true;
}

// Whether the placement's basis turns and scales alike on every axis, to a
// relative 1e-6, some ten units in the last place (mirroring allowed): a
// ball placed by it stays a ball. A body's own basis is orthonormal to a
// few units after every step. The columns' squared lengths and their dot
// products are made in lanes from the rows (the last row's fourth float is
// the origin's x, and that lane is not read).
static _FORCE_INLINE_ bool _sat_ball_placement(const Transform &p_transform) {
	const real_t *f = &p_transform.basis.rows[0].x;
	const _sw3d_lane r0 = _sw3d_load(f), r1 = _sw3d_load(f + 3), r2 = _sw3d_load(f + 6);
	// Lane j: column j's squared length; lanes 0, 1, 2: the dot products of
	// columns 0 and 1, 1 and 2, 2 and 0.
	const _sw3d_lane lengths = (r0 * r0 + r1 * r1) + r2 * r2;
	const _sw3d_lane dots = (r0 * __builtin_shufflevector(r0, r0, 1, 2, 0, 3) + r1 * __builtin_shufflevector(r1, r1, 1, 2, 0, 3)) + r2 * __builtin_shufflevector(r2, r2, 1, 2, 0, 3);
	const real_t l0 = lengths[0];
	const _sw3d_lane tol = _sw3d_splat(l0 * 1e-6f);
	const _sw3d_ilane within = (_sw3d_lane_abs(lengths - _sw3d_splat(l0)) <= tol) & (_sw3d_lane_abs(dots) <= tol);
	return l0 > 0 && (within[0] & within[1] & within[2]);
}

// The length of the unit axis p_axis carried into the frame of the
// placement's basis, its scale along the axis, as the sphere's projection
// makes it (the last row's fourth float is the origin's x, not read).
static _FORCE_INLINE_ real_t _sat_axis_scale(const Transform &p_transform, const Vector3 &p_axis) {
	const real_t *f = &p_transform.basis.rows[0].x;
	_sw3d_lane l = (_sw3d_load(f) * _sw3d_splat(p_axis.x) + _sw3d_load(f + 3) * _sw3d_splat(p_axis.y)) + _sw3d_load(f + 6) * _sw3d_splat(p_axis.z);
	_sw3d_lane l2 = l * l;
	return _sw3d_sqrt((l2[0] + l2[1]) + l2[2]);
}

/* The pair tests */

// The two ball pairs' tests are written once, inline, for their table
// entries and for the callers' own entries below (which build their
// collectors in place).
template <bool with_margin>
static _FORCE_INLINE_ void _sphere_sphere_test(const ShapeSW *p_a, const Transform &p_transform_a, const ShapeSW *p_b, const Transform &p_transform_b, _CollectorCallback *p_collector, real_t p_margin_a, real_t p_margin_b) {
	const SphereShapeSW *sphere_A = static_cast<const SphereShapeSW *>(p_a);
	const SphereShapeSW *sphere_B = static_cast<const SphereShapeSW *>(p_b);
	SeparatorAxisTest<SphereShapeSW, SphereShapeSW, with_margin> separator(sphere_A, p_transform_a, sphere_B, p_transform_b, p_collector, p_margin_a, p_margin_b);

	// The cached axis is tested before the centres' line, but when the line
	// separates the pair nothing is recorded either way: the line is
	// measured first, and the cached axis is tested only for a pair it does
	// not separate (most pairs apart are apart along it). Spheres with the
	// same centre are tested along (0, 1, 0).
	const Vector3 line = separator.tested_axis(_sw3d_normalized(p_transform_a.origin - p_transform_b.origin));
	if (_sat_ball_placement(p_transform_a) && _sat_ball_placement(p_transform_b)) {
		// Both placements keep a ball a ball: its extent along any axis is
		// its radius times the one scale, so the centres' line overlaps
		// least (another axis's overlap is larger by the radii's sum times
		// 1 - cos of its angle with the line), and each support point is the
		// centre moved along the line by its radius, which the projections
		// below make. The cached axis is not tested, and nothing is carried
		// into the shapes' frames and out again.
		const real_t radius_A = sphere_A->get_radius() * _sat_axis_scale(p_transform_a, line);
		const real_t radius_B = sphere_B->get_radius() * _sat_axis_scale(p_transform_b, line);
		const real_t centre_A = line.dot(p_transform_a.origin), centre_B = line.dot(p_transform_b.origin);
		real_t min_A = centre_A - radius_A, max_A = centre_A + radius_A, min_B = centre_B - radius_B, max_B = centre_B + radius_B;
		if (with_margin) {
			min_A -= p_margin_a;
			max_A += p_margin_a;
			min_B -= p_margin_b;
			max_B += p_margin_b;
		}
		// As measure_axis makes them.
		const real_t half_A = (max_A - min_A) * 0.5f;
		const real_t mid_A = (min_A + max_A) * 0.5f;
		const real_t dmin = (min_B - half_A) - mid_A, dmax = (max_B + half_A) - mid_A;
		if (dmin > 0 || dmax < 0) { // as test_interval decides it
			return;
		}
		separator.test_interval(line, dmin, dmax);
		const Vector3 &axis = separator.get_best_axis();
		real_t reach_A = radius_A, reach_B = radius_B;
		if (with_margin) {
			reach_A += p_margin_a;
			reach_B += p_margin_b;
		}
		separator.generate_point_contact(p_transform_a.origin - axis * reach_A, p_transform_b.origin + axis * reach_B);
		return;
	}
	real_t dmin, dmax;
	separator.measure_axis(line, dmin, dmax);
	if (dmin > 0 || dmax < 0) { // as test_interval decides it
		return;
	}
	if (!separator.test_cached_axis()) {
		return;
	}
	separator.test_interval(line, dmin, dmax);
	separator.generate_contacts();
}

template <bool with_margin>
static _FORCE_INLINE_ void _sphere_box_test(const ShapeSW *p_a, const Transform &p_transform_a, const ShapeSW *p_b, const Transform &p_transform_b, _CollectorCallback *p_collector, real_t p_margin_a, real_t p_margin_b) {
	const SphereShapeSW *sphere_A = static_cast<const SphereShapeSW *>(p_a);
	const BoxShapeSW *box_B = static_cast<const BoxShapeSW *>(p_b);
	SeparatorAxisTest<SphereShapeSW, BoxShapeSW, with_margin> separator(sphere_A, p_transform_a, box_B, p_transform_b, p_collector, p_margin_a, p_margin_b);

	if (!separator.test_cached_axis()) {
		return;
	}
	// Every axis is made first and then tested in this order, four at a
	// time: the box's axes, towards the box's nearest corner, and its parts
	// square to each box axis (towards the nearest edges).
	_SatAxisList<8> axes;
	for (int i = 0; i < 3; i++) {
		axes.add(_col(p_transform_b, i));
	}
	const Vector3 &a = p_transform_a.origin;
	Vector3 n = _sw3d_normalized(a - _box_corner_towards(box_B->get_half_extents(), p_transform_b, a));
	axes.add_given(n);
	for (int i = 0; i < 3; i++) {
		Vector3 bi = _col(p_transform_b, i);
		axes.add(n.cross(bi).cross(bi));
	}
	if (!separator.test_axes(axes)) {
		return;
	}
	separator.generate_contacts();
}

template <bool with_margin>
SAT_CLONES static void _collision_sphere_sphere(const ShapeSW *p_a, const Transform &p_transform_a, const ShapeSW *p_b, const Transform &p_transform_b, _CollectorCallback *p_collector, real_t p_margin_a, real_t p_margin_b) {
	_sphere_sphere_test<with_margin>(p_a, p_transform_a, p_b, p_transform_b, p_collector, p_margin_a, p_margin_b);
}

template <bool with_margin>
SAT_CLONES static void _collision_sphere_box(const ShapeSW *p_a, const Transform &p_transform_a, const ShapeSW *p_b, const Transform &p_transform_b, _CollectorCallback *p_collector, real_t p_margin_a, real_t p_margin_b) {
	_sphere_box_test<with_margin>(p_a, p_transform_a, p_b, p_transform_b, p_collector, p_margin_a, p_margin_b);
}

template <bool with_margin>
static void _collision_sphere_capsule(const ShapeSW *p_a, const Transform &p_transform_a, const ShapeSW *p_b, const Transform &p_transform_b, _CollectorCallback *p_collector, real_t p_margin_a, real_t p_margin_b) {
	const SphereShapeSW *sphere_A = static_cast<const SphereShapeSW *>(p_a);
	const CapsuleShapeSW *capsule_B = static_cast<const CapsuleShapeSW *>(p_b);
	SeparatorAxisTest<SphereShapeSW, CapsuleShapeSW, with_margin> separator(sphere_A, p_transform_a, capsule_B, p_transform_b, p_collector, p_margin_a, p_margin_b);

	if (!separator.test_cached_axis()) {
		return;
	}
	const Vector3 &a = p_transform_a.origin;
	const Vector3 &b = p_transform_b.origin;
	Vector3 half_B = _col(p_transform_b, 2) * (capsule_B->get_height() * 0.5f);
	if (!separator.test_axis(_sw3d_normalized(b + half_B - a))) {
		return;
	}
	if (!separator.test_axis(_sw3d_normalized(b - half_B - a))) {
		return;
	}
	if (!separator.test_axis(_sw3d_normalized((a - b).cross(half_B).cross(half_B)))) {
		return;
	}
	separator.generate_contacts();
}

template <bool with_margin>
static void _collision_sphere_convex_polygon(const ShapeSW *p_a, const Transform &p_transform_a, const ShapeSW *p_b, const Transform &p_transform_b, _CollectorCallback *p_collector, real_t p_margin_a, real_t p_margin_b) {
	const SphereShapeSW *sphere_A = static_cast<const SphereShapeSW *>(p_a);
	const ConvexPolygonShapeSW *convex_B = static_cast<const ConvexPolygonShapeSW *>(p_b);
	if (convex_B->get_hull_point_count() == 0) {
		return; // an empty hull collides with nothing
	}
	SeparatorAxisTest<SphereShapeSW, ConvexPolygonShapeSW, with_margin> separator(sphere_A, p_transform_a, convex_B, p_transform_b, p_collector, p_margin_a, p_margin_b);

	if (!separator.test_cached_axis()) {
		return;
	}
	const Geometry::MeshData &mesh = convex_B->get_mesh();
	const Geometry::MeshData::Edge *edges = mesh.edges.ptr();
	const Vector3 *vertices = mesh.vertices.ptr();
	const Vector3 &a = p_transform_a.origin;

	if (!_sat_test_hull_faces(separator, convex_B, p_transform_b, false)) {
		return;
	}
	// Square to each edge, towards the sphere's centre.
	for (int i = 0; i < mesh.edges.size(); i++) {
		Vector3 p = p_transform_b.xform(vertices[edges[i].a]);
		Vector3 q = p_transform_b.xform(vertices[edges[i].b]);
		Vector3 e = q - p;
		if (!separator.test_axis(_sw3d_normalized(e.cross(q - a).cross(e)))) {
			return;
		}
	}
	const int *hull = convex_B->get_hull_indices();
	for (int i = 0; i < convex_B->get_hull_point_count(); i++) {
		if (!separator.test_axis(_sw3d_normalized(a - p_transform_b.xform(vertices[hull[i]])))) {
			return;
		}
	}
	if (_sat_flat_plane_apart(separator, p_transform_b)) {
		return;
	}
	separator.generate_contacts();
}

template <bool with_margin>
static void _collision_sphere_face(const ShapeSW *p_a, const Transform &p_transform_a, const ShapeSW *p_b, const Transform &p_transform_b, _CollectorCallback *p_collector, real_t p_margin_a, real_t p_margin_b) {
	const SphereShapeSW *sphere_A = static_cast<const SphereShapeSW *>(p_a);
	const FaceShapeSW *face_B = static_cast<const FaceShapeSW *>(p_b);
	SeparatorAxisTest<SphereShapeSW, FaceShapeSW, with_margin> separator(sphere_A, p_transform_a, face_B, p_transform_b, p_collector, p_margin_a, p_margin_b);

	_WorldFace f(face_B, p_transform_b);
	if (!separator.test_axis(f.normal)) {
		return;
	}
	const Vector3 &a = p_transform_a.origin;
	for (int i = 0; i < 3; i++) {
		if (!separator.test_axis(_sw3d_normalized(f[i] - a))) {
			return;
		}
		Vector3 e = f[i + 1] - f[i];
		if (!separator.test_axis(_sw3d_normalized((f[i] - a).cross(e).cross(e)))) {
			return;
		}
	}
	separator.generate_contacts();
}

// The fifteen axes of two boxes in four-float lanes: lanes 0-2 A's face
// axes, 3-5 B's, 6-14 the edge pairs (A's axis i across B's axis j at
// 6 + 3i + j), lane 15 unused. Each lane runs the operations of
// _sw3d_normalized, test_axis and the boxes' project_range_inline in
// their order, so every value is the one the axis-by-axis test makes.
struct _SatBoxAxes {
	alignas(16) real_t x[16], y[16], z[16];
	alignas(16) real_t dmin[16], dmax[16];
	bool active[16]; // the edge pairs of parallel edges are skipped
};

// Fills the axes and their intervals; false when one of them separates
// the boxes (test_axis would have returned false at the first such axis).
template <bool with_margin>
static bool _box_box_intervals(_SatBoxAxes &r_axes, const Vector3 &p_extents_A, const Transform &p_transform_a, const Vector3 &p_extents_B, const Transform &p_transform_b, real_t p_margin_a, real_t p_margin_b) {
	const Matrix3 &a = p_transform_a.basis;
	const Matrix3 &b = p_transform_b.basis;
	for (int i = 0; i < 3; i++) {
		r_axes.x[i] = a.rows[0][i];
		r_axes.y[i] = a.rows[1][i];
		r_axes.z[i] = a.rows[2][i];
		r_axes.x[3 + i] = b.rows[0][i];
		r_axes.y[3 + i] = b.rows[1][i];
		r_axes.z[3 + i] = b.rows[2][i];
	}
	for (int i = 0; i < 3; i++) {
		for (int j = 0; j < 3; j++) {
			Vector3 c = _col(p_transform_a, i).cross(_col(p_transform_b, j));
			int k = 6 + 3 * i + j;
			r_axes.x[k] = c.x;
			r_axes.y[k] = c.y;
			r_axes.z[k] = c.z;
		}
	}
	r_axes.x[15] = r_axes.y[15] = r_axes.z[15] = 0;

	const _sw3d_lane zero = _sw3d_splat(0), eps = _sw3d_splat(sat_epsilon_float);
	_sw3d_ilane separated = _sw3d_ilane{ 0, 0, 0, 0 };
	for (int g = 0; g < 16; g += 4) {
		_sw3d_lane x = _sw3d_load(r_axes.x + g), y = _sw3d_load(r_axes.y + g), z = _sw3d_load(r_axes.z + g);
		_sw3d_lane l2 = x * x + y * y + z * z;
		// Edge pairs whose length squared is below CMP_EPSILON are not axes.
		_sw3d_ilane on = ~(l2 < eps);
		if (g < 6) {
			for (int k = g; k < 6 && k < g + 4; k++)
				on[k - g] = -1;
		}
		if (g == 12)
			on[3] = 0;
		_sat_lane_divide(_sw3d_lane_sqrt(l2), x, y, z);
		_sat_lane_tiny_as_up(x, y, z);

		_sw3d_lane min_A, max_A, min_B, max_B;
		_sat_box_lane_interval(a, p_extents_A, p_transform_a.origin, x, y, z, min_A, max_A);
		_sat_box_lane_interval(b, p_extents_B, p_transform_b.origin, x, y, z, min_B, max_B);
		_sw3d_lane dmin, dmax;
		_sat_lane_gaps<with_margin>(min_A, max_A, min_B, max_B, p_margin_a, p_margin_b, dmin, dmax);
		separated |= on & ((dmin > zero) | (dmax < zero));
		memcpy(r_axes.x + g, &x, sizeof(x));
		memcpy(r_axes.y + g, &y, sizeof(y));
		memcpy(r_axes.z + g, &z, sizeof(z));
		memcpy(r_axes.dmin + g, &dmin, sizeof(dmin));
		memcpy(r_axes.dmax + g, &dmax, sizeof(dmax));
		for (int k = 0; k < 4; k++)
			r_axes.active[g + k] = on[k] != 0;
	}
	return !(separated[0] | separated[1] | separated[2] | separated[3]);
}

// The cheap pass over the fifteen axes of two boxes turned by rotations.
// With R the matrix of the dot products a_i . b_j of the two bases' columns
// and t, u the offset between the centres in each box's frame, every
// axis's overlap is a few products of |R| entries with the half extents: a
// face axis a_i overlaps by eA_i + sum_j eB_j |R_ij| - |t_i|, an edge pair
// a_i x b_j by eA_i+1 |R_i+2,j| + eA_i+2 |R_i+1,j| + eB_j+1 |R_i,j+2| +
// eB_j+2 |R_i,j+1| - |t_i+2 R_i+1,j - t_i+1 R_i+2,j|, divided by the pair's
// length sqrt(1 - R_ij^2). No axis is normalised and no box projected.
//
// The exact test decides every axis that could matter, so the answer, the
// axis kept and the contacts are the ones the axis-by-axis test gives:
// each overlap here is known to within a bound on the rounding of both
// computations (and on how far the bases are from rotations), and only the
// axes whose overlap could be the least one, or whose sign or whose edge
// pair's cut (l^2 < CMP_EPSILON) is in doubt, go on to the exact test, in
// their order. An axis left out overlaps by more than one that is tested,
// so it could never have been kept.
//
// Returns a bit per axis (k as in _SatBoxAxes) for the exact test, or
// SAT_BOXES_APART when an axis surely separates the boxes, or
// SAT_BOXES_UNBOUNDED when the bounds do not hold (bases that scale,
// shear or are not finite, placements too far out): then every axis goes
// to the exact test.
static constexpr int SAT_BOXES_APART = -1;
static constexpr int SAT_BOXES_UNBOUNDED = -2;


// The three rows of a placement's basis as lanes, the fourth float zero:
// four floats read at each row (the last one's fourth is the origin's x,
// still inside the transform) and the fourth cleared.
static _FORCE_INLINE_ void _sat_basis_lanes(const Transform &p_xform, _sw3d_lane &r_0, _sw3d_lane &r_1, _sw3d_lane &r_2) {
	const _sw3d_ilane xyz = _sw3d_ilane{ -1, -1, -1, 0 };
	const real_t *f = &p_xform.basis.rows[0].x;
	r_0 = reinterpret_cast<_sw3d_lane>(reinterpret_cast<_sw3d_ilane>(_sw3d_load(f)) & xyz);
	r_1 = reinterpret_cast<_sw3d_lane>(reinterpret_cast<_sw3d_ilane>(_sw3d_load(f + 3)) & xyz);
	r_2 = reinterpret_cast<_sw3d_lane>(reinterpret_cast<_sw3d_ilane>(_sw3d_load(f + 6)) & xyz);
}

// Lane p_i of p_v in all four lanes.
static _FORCE_INLINE_ _sw3d_lane _sat_lane_splat(_sw3d_lane p_v, int p_i) {
	switch (p_i) {
		case 0:
			return __builtin_shufflevector(p_v, p_v, 0, 0, 0, 0);
		case 1:
			return __builtin_shufflevector(p_v, p_v, 1, 1, 1, 1);
		default:
			return __builtin_shufflevector(p_v, p_v, 2, 2, 2, 2);
	}
}

static _FORCE_INLINE_ _sw3d_lane _sat_lane_yzx(_sw3d_lane p_v) {
	return __builtin_shufflevector(p_v, p_v, 1, 2, 0, 3);
}

static _FORCE_INLINE_ _sw3d_lane _sat_lane_zxy(_sw3d_lane p_v) {
	return __builtin_shufflevector(p_v, p_v, 2, 0, 1, 3);
}

// A bit for each of the first three lanes whose mask is set.
static _FORCE_INLINE_ int _sat_lane_bits(_sw3d_ilane p_m) {
#if defined(__SSE__)
	return _mm_movemask_ps(reinterpret_cast<__m128>(p_m)) & 7;
#else
	return (p_m[0] & 1) | (p_m[1] & 2) | (p_m[2] & 4);
#endif
}

SAT_CLONES static int _box_box_candidates(const Vector3 &p_extents_A, const Transform &p_transform_a, const Vector3 &p_extents_B, const Transform &p_transform_b, real_t p_best, bool p_need_best) {
	const real_t ulp = 5.9604645e-8f; // 2^-24
	const Vector3 &oa = p_transform_a.origin;
	const Vector3 &ob = p_transform_b.origin;

	// Lane i of ar_r is row r of A: component r of column i.
	_sw3d_lane ar0, ar1, ar2, br0, br1, br2;
	_sat_basis_lanes(p_transform_a, ar0, ar1, ar2);
	_sat_basis_lanes(p_transform_b, br0, br1, br2);
	const _sw3d_lane ea = _sat_vec_lane(p_extents_A), eb = _sat_vec_lane(p_extents_B);

	// How far each basis is from a rotation (mirrored or not): the largest
	// entry of A^T A - I and of B^T B - I. NaN and infinities fail the
	// test, as does a placement past 1e12.
	const _sw3d_lane one3 = _sw3d_lane{ 1, 1, 1, 0 };
	_sw3d_lane d1 = _sw3d_lane_abs(ar0 * ar0 + ar1 * ar1 + ar2 * ar2 - one3);
	_sw3d_lane d2 = _sw3d_lane_abs(ar0 * _sat_lane_yzx(ar0) + ar1 * _sat_lane_yzx(ar1) + ar2 * _sat_lane_yzx(ar2));
	_sw3d_lane d3 = _sw3d_lane_abs(br0 * br0 + br1 * br1 + br2 * br2 - one3);
	_sw3d_lane d4 = _sw3d_lane_abs(br0 * _sat_lane_yzx(br0) + br1 * _sat_lane_yzx(br1) + br2 * _sat_lane_yzx(br2));
	const _sw3d_lane limit_defect = _sw3d_splat(1e-3f);
	// The size of the numbers both computations round (NaN or infinite
	// when a placement or an extent is).
	const _sw3d_lane mag3 = (ea + eb) + (_sw3d_lane_abs(_sat_vec_lane(oa)) + _sw3d_lane_abs(_sat_vec_lane(ob)));
	const real_t mag = (mag3[0] + mag3[1]) + mag3[2];
	if (_sat_lane_bits(~((d1 < limit_defect) & (d2 < limit_defect) & (d3 < limit_defect) & (d4 < limit_defect))) || !(mag < 1e12f)) {
		return SAT_BOXES_UNBOUNDED;
	}
	_sw3d_lane defect = _sw3d_lane_max(_sw3d_lane_max(d1, d2), _sw3d_lane_max(d3, d4));
	defect = _sw3d_lane_max(defect, _sw3d_lane_max(_sat_lane_yzx(defect), _sat_lane_zxy(defect)));
	const real_t E = defect[0] + 4 * ulp;

	// Row i of R (lanes j), and column j (lanes i) by transposing them.
	_sw3d_lane r[3];
	for (int i = 0; i < 3; i++) {
		r[i] = _sat_lane_splat(ar0, i) * br0 + _sat_lane_splat(ar1, i) * br1 + _sat_lane_splat(ar2, i) * br2;
	}
	const _sw3d_lane r01_lo = __builtin_shufflevector(r[0], r[1], 0, 4, 1, 5), r01_hi = __builtin_shufflevector(r[0], r[1], 2, 6, 3, 7);
	const _sw3d_lane c[3] = { __builtin_shufflevector(r01_lo, r[2], 0, 1, 4, 7), __builtin_shufflevector(r01_lo, r[2], 2, 3, 5, 7),
		__builtin_shufflevector(r01_hi, r[2], 0, 1, 6, 7) };
	const _sw3d_lane delta = _sat_vec_lane(ob) - _sat_vec_lane(oa);
	const _sw3d_lane dx = _sat_lane_splat(delta, 0), dy = _sat_lane_splat(delta, 1), dz = _sat_lane_splat(delta, 2);
	const _sw3d_lane t = ar0 * dx + ar1 * dy + ar2 * dz;
	const _sw3d_lane u = br0 * dx + br1 * dy + br2 * dz;
	const _sw3d_lane t_s[3] = { _sat_lane_splat(t, 0), _sat_lane_splat(t, 1), _sat_lane_splat(t, 2) };
	const _sw3d_lane ea_s[3] = { _sat_lane_splat(ea, 0), _sat_lane_splat(ea, 1), _sat_lane_splat(ea, 2) };
	const _sw3d_lane eb_s[3] = { _sat_lane_splat(eb, 0), _sat_lane_splat(eb, 1), _sat_lane_splat(eb, 2) };
	const _sw3d_lane abs_r[3] = { _sw3d_lane_abs(r[0]), _sw3d_lane_abs(r[1]), _sw3d_lane_abs(r[2]) };

	// Bounds: both computations round each product and sum by 2^-24 of
	// numbers no larger than mag; an edge pair's direction, and so its
	// overlap, is as uncertain as its length is small; a basis off a
	// rotation by E moves every entry by a few E (the rounding terms add
	// up to about 50 ulp of mag, those of E to about 10 E: both taken three
	// times over).
	const _sw3d_lane near = _sw3d_splat((128 * ulp + 32 * E) * mag);
	const real_t length_slack = 4 * E + 64 * ulp; // on 1 - R_ij^2 against the exact l^2
	const _sw3d_lane slack = _sw3d_splat(length_slack), one = _sw3d_splat(1), big = _sw3d_splat(1e30f);
	const _sw3d_ilane lanes3 = _sw3d_ilane{ -1, -1, -1, 0 };

	// Per group of three axes: the least overlap each could have (lo), and
	// which are surely tested (edge pairs surely not cut).
	_sw3d_lane lo[5];
	int live = 0;
	int doubtful = 0; // edge pairs whose cut is in doubt
	_sw3d_ilane apart = _sw3d_ilane{ 0, 0, 0, 0 };
	_sw3d_lane least = _sw3d_splat(p_best);
	auto fold = [&](int p_g, _sw3d_lane p_depth, _sw3d_lane p_bound, _sw3d_ilane p_live) {
		apart |= p_live & (p_depth < -p_bound);
		least = _sw3d_lane_min(least, _sw3d_lane_select(p_live, p_depth + p_bound, big));
		lo[p_g] = p_depth - p_bound;
		live |= _sat_lane_bits(p_live) << (3 * p_g);
	};

	fold(0, (ea + (eb_s[0] * _sw3d_lane_abs(c[0]) + eb_s[1] * _sw3d_lane_abs(c[1]) + eb_s[2] * _sw3d_lane_abs(c[2]))) - _sw3d_lane_abs(t), near, lanes3);
	fold(1, (eb + (ea_s[0] * abs_r[0] + ea_s[1] * abs_r[1] + ea_s[2] * abs_r[2])) - _sw3d_lane_abs(u), near, lanes3);
	// Surely apart along a face axis (neighbours in a pile mostly are):
	// the edge pairs could not change that.
	if (_sat_lane_bits(apart)) {
		return SAT_BOXES_APART;
	}
	const _sw3d_lane eb_yzx = _sat_lane_yzx(eb), eb_zxy = _sat_lane_zxy(eb);
	const _sw3d_lane cut_on = _sw3d_splat(sat_epsilon_float + length_slack), cut_off = _sw3d_splat(sat_epsilon_float - length_slack);
	for (int i = 0; i < 3; i++) {
		const int i1 = i == 2 ? 0 : i + 1, i2 = i == 0 ? 2 : i - 1;
		_sw3d_lane ra = ea_s[i1] * abs_r[i2] + ea_s[i2] * abs_r[i1];
		_sw3d_lane rb = eb_yzx * _sat_lane_zxy(abs_r[i]) + eb_zxy * _sat_lane_yzx(abs_r[i]);
		_sw3d_lane s = t_s[i2] * r[i1] - t_s[i1] * r[i2];
		_sw3d_lane num = (ra + rb) - _sw3d_lane_abs(s);
		_sw3d_lane l2 = one - r[i] * r[i];
		_sw3d_ilane on = (l2 > cut_on) & lanes3;
		_sw3d_ilane off = l2 < cut_off;
		doubtful |= _sat_lane_bits(~(on | off)) << (6 + 3 * i);
		_sw3d_lane safe_l2 = _sw3d_lane_select(on, l2, one);
		_sw3d_lane inv = one / _sw3d_lane_sqrt(safe_l2);
		_sw3d_lane depth = num * inv;
		fold(2 + i, depth, near * inv + _sw3d_lane_abs(depth) * (slack / safe_l2), on);
	}

	// Surely apart along one axis: apart.
	if (_sat_lane_bits(apart)) {
		return SAT_BOXES_APART;
	}
	// Without an axis to keep, only the axes in doubt of their sign.
	least = _sw3d_lane_min(least, _sw3d_lane_min(_sat_lane_yzx(least), _sat_lane_zxy(least)));
	const _sw3d_lane limit = p_need_best ? _sw3d_splat(least[0]) : _sw3d_splat(0);
	int near_least = 0;
	for (int g = 0; g < 5; g++) {
		near_least |= _sat_lane_bits(~(lo[g] > limit)) << (3 * g);
	}
	return doubtful | (live & near_least);
}

template <bool with_margin, bool cheap_pass = true>
SAT_CLONES static void _collision_box_box(const ShapeSW *p_a, const Transform &p_transform_a, const ShapeSW *p_b, const Transform &p_transform_b, _CollectorCallback *p_collector, real_t p_margin_a, real_t p_margin_b) {
	const BoxShapeSW *box_A = static_cast<const BoxShapeSW *>(p_a);
	const BoxShapeSW *box_B = static_cast<const BoxShapeSW *>(p_b);
	SeparatorAxisTest<BoxShapeSW, BoxShapeSW, with_margin> separator(box_A, p_transform_a, box_B, p_transform_b, p_collector, p_margin_a, p_margin_b);

	if (!separator.test_cached_axis()) {
		return;
	}
	// A's face axes, B's, then the edge pairs; parallel edges give nothing
	// new and are skipped, so two boxes turned alike are decided by the
	// six face axes.
	if (!with_margin && cheap_pass) {
		int bits = _box_box_candidates(box_A->get_half_extents(), p_transform_a, box_B->get_half_extents(), p_transform_b, separator.get_best_depth(), separator.wants_axis());
		if (bits == SAT_BOXES_APART) {
			return;
		}
		if (bits != SAT_BOXES_UNBOUNDED) {
			while (bits) {
				int k = __builtin_ctz(bits);
				bits &= bits - 1;
				Vector3 v;
				if (k < 3) {
					v = _col(p_transform_a, k);
				} else if (k < 6) {
					v = _col(p_transform_b, k - 3);
				} else {
					v = _col(p_transform_a, (k - 6) / 3).cross(_col(p_transform_b, (k - 6) % 3));
					if (v.x * v.x + v.y * v.y + v.z * v.z < sat_epsilon_float) {
						continue; // parallel edges
					}
				}
				// A column of a basis this near a rotation, or an edge pair
				// not cut, normalises to a unit vector.
				if (!separator.test_unit_axis(_sw3d_normalized(v))) {
					return;
				}
			}
			if (separator.wants_axis()) {
				separator.generate_contacts();
			} else {
				separator.set_collision();
			}
			return;
		}
	}
	_SatBoxAxes lanes;
	if (!_box_box_intervals<with_margin>(lanes, box_A->get_half_extents(), p_transform_a, box_B->get_half_extents(), p_transform_b, p_margin_a, p_margin_b)) {
		return;
	}
	for (int k = 0; k < 15; k++) {
		if (lanes.active[k]) {
			separator.test_interval(Vector3(lanes.x[k], lanes.y[k], lanes.z[k]), lanes.dmin[k], lanes.dmax[k]);
		}
	}
	Vector3 axes_A[3], axes_B[3];
	for (int i = 0; i < 3; i++) {
		axes_A[i] = _col(p_transform_a, i);
		axes_B[i] = _col(p_transform_b, i);
	}

	if (with_margin) {
		// Corner to corner, and its parts square to each box axis.
		Vector3 support_a = _box_corner_towards(box_A->get_half_extents(), p_transform_a, p_transform_b.origin);
		Vector3 support_b = _box_corner_towards(box_B->get_half_extents(), p_transform_b, p_transform_a.origin);
		Vector3 n = support_a - support_b;
		if (!separator.test_axis(_sw3d_normalized(n))) {
			return;
		}
		for (int i = 0; i < 3; i++) {
			if (!separator.test_axis(_sw3d_normalized(n.cross(axes_A[i]).cross(axes_A[i])))) {
				return;
			}
			if (!separator.test_axis(_sw3d_normalized(n.cross(axes_B[i]).cross(axes_B[i])))) {
				return;
			}
		}
	}
	separator.generate_contacts();
}

template <bool with_margin>
static void _collision_box_capsule(const ShapeSW *p_a, const Transform &p_transform_a, const ShapeSW *p_b, const Transform &p_transform_b, _CollectorCallback *p_collector, real_t p_margin_a, real_t p_margin_b) {
	const BoxShapeSW *box_A = static_cast<const BoxShapeSW *>(p_a);
	const CapsuleShapeSW *capsule_B = static_cast<const CapsuleShapeSW *>(p_b);
	SeparatorAxisTest<BoxShapeSW, CapsuleShapeSW, with_margin> separator(box_A, p_transform_a, capsule_B, p_transform_b, p_collector, p_margin_a, p_margin_b);

	if (!separator.test_cached_axis()) {
		return;
	}
	// Every axis is made first and then tested in this order, four at a time.
	_SatAxisList<24> axes;
	Vector3 axes_A[3];
	for (int i = 0; i < 3; i++) {
		axes_A[i] = _col(p_transform_a, i);
		axes.add(axes_A[i]);
	}
	Vector3 cyl_axis = _sw3d_normalized(_col(p_transform_b, 2));
	for (int i = 0; i < 3; i++) {
		Vector3 axis = axes_A[i].cross(cyl_axis);
		if (axis.length_squared() < CMP_EPSILON) {
			continue; // a box axis parallel to the capsule
		}
		axes.add(axis);
	}
	// From the capsule's axis line to each corner, square to the line.
	const Vector3 &b = p_transform_b.origin;
	const Vector3 &e = box_A->get_half_extents();
	for (int i = 0; i < 8; i++) {
		Vector3 d = _box_corner(e, p_transform_a, i) - b;
		axes.add(d - cyl_axis * cyl_axis.dot(d));
	}
	// Each ball centre towards the box's nearest corner, and its parts
	// square to each box axis.
	Vector3 half_B = _col(p_transform_b, 2) * (capsule_B->get_height() * 0.5f);
	for (int s = 0; s < 2; s++) {
		Vector3 centre = s == 0 ? b + half_B : b - half_B;
		Vector3 n = _sw3d_normalized(centre - _box_corner_towards(e, p_transform_a, centre));
		axes.add_given(n);
		for (int j = 0; j < 3; j++) {
			axes.add(n.cross(axes_A[j]).cross(axes_A[j]));
		}
	}
	if (!separator.test_axes(axes)) {
		return;
	}
	separator.generate_contacts();
}

// Edge indices put in ascending order; the lists are mostly a few long.
static _FORCE_INLINE_ void _sat_sort_edges(int *r_edges, int p_count) {
	if (p_count > 32) {
		SortArray<int> sorter;
		sorter.sort(r_edges, p_count);
		return;
	}
	for (int i = 1; i < p_count; i++) {
		const int e = r_edges[i];
		int k = i;
		for (; k > 0 && r_edges[k - 1] > e; k--) {
			r_edges[k] = r_edges[k - 1];
		}
		r_edges[k] = e;
	}
}

// Per thread, one stamp per edge of the largest hull met so far, for
// ConvexPolygonShapeSW::arc_candidates; returns the stamps with r_stamp new.
static uint32_t *_sat_edge_stamps(int p_edges, uint32_t &r_stamp) {
	static thread_local Vector<uint32_t> room;
	static thread_local uint32_t stamp = 0;
	if (room.size() < p_edges || ++stamp == 0) {
		if (room.size() < p_edges) {
			room.resize(p_edges);
		}
		uint32_t *fresh = &room[0];
		for (int k = 0; k < room.size(); k++) {
			fresh[k] = 0;
		}
		stamp = 1;
	}
	r_stamp = stamp;
	return &room[0];
}

// Per thread, one stamp and one arc-crossing mask per block of edges of
// the largest hull met so far; returns the stamps with r_stamp new.
static uint32_t *_sat_block_stamps(int p_blocks, uint32_t &r_stamp, uint8_t *&r_masks) {
	static thread_local Vector<uint32_t> room;
	static thread_local Vector<uint8_t> masks;
	static thread_local uint32_t stamp = 0;
	if (room.size() < p_blocks || ++stamp == 0) {
		if (room.size() < p_blocks) {
			room.resize(p_blocks);
			masks.resize(p_blocks);
		}
		uint32_t *fresh = &room[0];
		for (int k = 0; k < room.size(); k++) {
			fresh[k] = 0;
		}
		stamp = 1;
	}
	r_stamp = stamp;
	r_masks = &masks[0];
	return &room[0];
}

// The box's axes against a walkable hull's edges, as the arc test over
// every block of the hull's edges tests them (for each box axis, the hull
// edges whose arcs cross one of the four box edges' arcs along it,
// ascending), but with the arc test run only on the hull edges filed in its
// grid of arcs near those arcs. Each box arc is cut into eight, and a piece
// the inner balls show cannot matter (see arc_may_matter; the pair's axis
// lies where the arcs cross) looks nothing up. False when an axis separates
// the shapes.
template <class Separator>
SAT_CLONES static bool _sat_box_grid_edges(Separator &p_separator, const Vector3 *p_axes_A, const Matrix3 &p_to_B, const ConvexPolygonShapeSW *p_convex_B, const Transform &p_transform_b) {
	static constexpr int PIECES = 8, SPLITS = 3;
	const Geometry::MeshData &mesh = p_convex_B->get_mesh();
	const int edge_count = mesh.edges.size();
	const real_t *arcs = p_convex_B->get_arc_lanes();
	const int arc_blocks = p_convex_B->get_arc_blocks();
	static thread_local Vector<int> room;
	if (room.size() < edge_count) {
		room.resize(edge_count);
	}
	int *found = &room[0];
	for (int i = 0; i < 3; i++) {
		const int j = (i + 1) % 3, l = (i + 2) % 3;
		const Vector3 cj = p_to_B.get_axis(j), ck = p_to_B.get_axis(l);
		uint32_t stamp = 0;
		uint32_t *stamps = _sat_edge_stamps(edge_count, stamp);
		int count = 0;
		for (int s = 0; s < 4; s++) {
			const real_t sj = s & 1 ? -1 : 1, sk = s & 2 ? -1 : 1;
			// A piece that may matter is halved, down to SPLITS times, while
			// only one half may: where a flat hull lies on the box the axes
			// that matter are a sliver of the piece next to the face's
			// normal, whose arcs are many. A piece both of whose halves may
			// matter is looked up whole.
			auto may_matter = [&](real_t p_t0, real_t p_t1) {
				const Vector3 w0 = _sw3d_normalized(p_axes_A[j] * (sj * (1 - p_t0)) + p_axes_A[l] * (sk * p_t0));
				const Vector3 w1 = _sw3d_normalized(p_axes_A[j] * (sj * (1 - p_t1)) + p_axes_A[l] * (sk * p_t1));
				return p_separator.arc_may_matter(w0, w1);
			};
			for (int piece = 0; piece < PIECES; piece++) {
				real_t t0 = real_t(piece) / PIECES, t1 = real_t(piece + 1) / PIECES;
				if (!may_matter(t0, t1)) {
					continue;
				}
				for (int split = 0; split < SPLITS; split++) {
					const real_t mid = (t0 + t1) * 0.5f;
					const bool low = may_matter(t0, mid), high = may_matter(mid, t1);
					if (low && high) {
						break;
					}
					if (!low && !high) {
						t1 = t0;
						break;
					}
					(low ? t1 : t0) = mid;
				}
				if (t1 == t0) {
					continue;
				}
				const Vector3 f0 = cj * (sj * (1 - t0)) + ck * (sk * t0);
				const Vector3 f1 = cj * (sj * (1 - t1)) + ck * (sk * t1);
				count += p_convex_B->gather_arc_candidates(f0, f1, found + count, edge_count - count, stamps, stamp);
			}
		}
		// The edges whose arcs cross one of the four, each block's arc test
		// made once, then put in ascending order. The four arcs lie on one
		// great circle, and their planes' normals nb x na are one vector or
		// its negation, bit for bit (negating a factor negates each
		// product): the arc test's first condition, that the hull arc's
		// ends lie on either side of that plane, is the same for all four,
		// and a block where it holds for none of its edges is left there.
		Vector3 na[4], nb[4], nbxa[4];
		for (int s = 0; s < 4; s++) {
			na[s] = s & 1 ? -cj : cj;
			nb[s] = s & 2 ? -ck : ck;
			nbxa[s] = nb[s].cross(na[s]);
		}
		const _sw3d_lane wx = _sw3d_splat(nbxa[0].x), wy = _sw3d_splat(nbxa[0].y), wz = _sw3d_splat(nbxa[0].z);
		uint32_t block_stamp = 0;
		uint8_t *block_masks = nullptr;
		uint32_t *block_stamps = _sat_block_stamps(arc_blocks, block_stamp, block_masks);
		int crossing = 0;
		for (int c = 0; c < count; c++) {
			const int k = found[c];
			const int block = k / 4;
			if (block_stamps[block] != block_stamp) {
				block_stamps[block] = block_stamp;
				int cross_mask = 0;
				const real_t *lanes = arcs + block * 36;
				const _sw3d_lane cw = _sw3d_load(lanes) * wx + _sw3d_load(lanes + 4) * wy + _sw3d_load(lanes + 8) * wz;
				const _sw3d_lane dw = _sw3d_load(lanes + 12) * wx + _sw3d_load(lanes + 16) * wy + _sw3d_load(lanes + 20) * wz;
				const _sw3d_ilane sides = cw * dw < _sw3d_splat(0);
				if (sides[0] | sides[1] | sides[2] | sides[3]) {
					for (int s = 0; s < 4; s++) {
						cross_mask |= _arcs_cross4(lanes, na[s], nb[s], nbxa[s]);
					}
				}
				block_masks[block] = uint8_t(cross_mask);
			}
			if (block_masks[block] & (1 << (k & 3))) {
				found[crossing++] = k;
			}
		}
		_sat_sort_edges(found, crossing);
		for (int c = 0; c < crossing; c++) {
			const int k = found[c];
			Vector3 e = _edge_dir(mesh, k, p_transform_b.basis);
			if (!p_separator.test_axis(_sw3d_normalized(p_axes_A[i].cross(e)))) {
				return false;
			}
		}
	}
	return true;
}

template <bool with_margin>
SAT_CLONES static void _collision_box_convex_polygon(const ShapeSW *p_a, const Transform &p_transform_a, const ShapeSW *p_b, const Transform &p_transform_b, _CollectorCallback *p_collector, real_t p_margin_a, real_t p_margin_b) {
	const BoxShapeSW *box_A = static_cast<const BoxShapeSW *>(p_a);
	const ConvexPolygonShapeSW *convex_B = static_cast<const ConvexPolygonShapeSW *>(p_b);
	if (convex_B->get_hull_point_count() == 0) {
		return;
	}
	SeparatorAxisTest<BoxShapeSW, ConvexPolygonShapeSW, with_margin> separator(box_A, p_transform_a, convex_B, p_transform_b, p_collector, p_margin_a, p_margin_b);

	if (!separator.test_cached_axis()) {
		return;
	}
	const Geometry::MeshData &mesh = convex_B->get_mesh();
	const int edge_count = mesh.edges.size();
	int cross_mask = 0;

	Vector3 axes_A[3];
	for (int i = 0; i < 3; i++) {
		axes_A[i] = _col(p_transform_a, i);
		if (!separator.test_axis(_sw3d_normalized(axes_A[i]))) {
			return;
		}
	}
	if (!_sat_test_hull_faces(separator, convex_B, p_transform_b, false)) {
		return;
	}

	// Box axes against hull edges. With the Gauss maps usable, a pair is
	// tested only when one of the four box edges along the axis has an arc
	// that crosses the hull edge's; the test runs in the hull's frame.
	bool gauss = convex_B->get_arc_blocks() > 0 && _is_conformal(p_transform_a.basis) && _is_conformal(p_transform_b.basis);
	Matrix3 to_B = p_transform_b.basis.transposed() * p_transform_a.basis; // directions of A in B's frame, scaled
	const real_t *arcs = convex_B->get_arc_lanes();
	if (gauss && convex_B->is_walkable() && !sat_debug_every_run) {
		if (!_sat_box_grid_edges(separator, axes_A, to_B, convex_B, p_transform_b)) {
			return;
		}
		if (with_margin && !separator.test_closest_features()) {
			return;
		}
		if (_sat_flat_plane_apart(separator, p_transform_b)) {
			return;
		}
		separator.generate_contacts();
		return;
	}
	for (int i = 0; i < 3; i++) {
		Vector3 cj = to_B.get_axis((i + 1) % 3);
		Vector3 ck = to_B.get_axis((i + 2) % 3);
		for (int k = 0; k < edge_count; k++) {
			if (gauss) {
				if ((k & 3) == 0) {
					// The four box edges along axis i, for four hull edges.
					cross_mask = 0;
					for (int s = 0; s < 4; s++) {
						Vector3 na = s & 1 ? -cj : cj;
						Vector3 nb = s & 2 ? -ck : ck;
						cross_mask |= _arcs_cross4(arcs + (k / 4) * 36, na, nb, nb.cross(na));
					}
				}
				if (!(cross_mask & (1 << (k & 3)))) {
					continue;
				}
			}
			Vector3 e = _edge_dir(mesh, k, p_transform_b.basis);
			if (!separator.test_axis(_sw3d_normalized(axes_A[i].cross(e)))) {
				return;
			}
		}
	}

	if (with_margin && !separator.test_closest_features()) {
		return;
	}
	if (_sat_flat_plane_apart(separator, p_transform_b)) {
		return;
	}
	separator.generate_contacts();
}

template <bool with_margin>
static void _collision_box_face(const ShapeSW *p_a, const Transform &p_transform_a, const ShapeSW *p_b, const Transform &p_transform_b, _CollectorCallback *p_collector, real_t p_margin_a, real_t p_margin_b) {
	const BoxShapeSW *box_A = static_cast<const BoxShapeSW *>(p_a);
	const FaceShapeSW *face_B = static_cast<const FaceShapeSW *>(p_b);
	SeparatorAxisTest<BoxShapeSW, FaceShapeSW, with_margin> separator(box_A, p_transform_a, face_B, p_transform_b, p_collector, p_margin_a, p_margin_b);

	_WorldFace f(face_B, p_transform_b);
	if (!separator.test_axis(f.normal)) {
		return;
	}
	Vector3 axes_A[3];
	for (int i = 0; i < 3; i++) {
		axes_A[i] = _col(p_transform_a, i);
		if (!separator.test_axis(_sw3d_normalized(axes_A[i]))) {
			return;
		}
	}
	// Face edges against box axes; a parallel pair is tested as (0, 1, 0).
	for (int i = 0; i < 3; i++) {
		Vector3 e = f[i] - f[i + 1];
		for (int j = 0; j < 3; j++) {
			if (!separator.test_axis(_sw3d_normalized(e.cross(axes_A[j])))) {
				return;
			}
		}
	}

	if (with_margin) {
		const Vector3 &he = box_A->get_half_extents();
		for (int i = 0; i < 3; i++) {
			Vector3 n = _box_corner_towards(he, p_transform_a, f[i]) - f[i];
			if (!separator.test_axis(_sw3d_normalized(n))) {
				return;
			}
			for (int j = 0; j < 3; j++) {
				if (!separator.test_axis(_sw3d_normalized(n.cross(axes_A[j]).cross(axes_A[j])))) {
					return;
				}
			}
		}
		for (int c = 0; c < 8; c++) {
			Vector3 p = _box_corner(he, p_transform_a, c);
			for (int j = 0; j < 3; j++) {
				Vector3 m = f[j + 1] - f[j];
				if (!separator.test_axis(_sw3d_normalized((p - f[j + 1]).cross(m).cross(m)))) {
					return;
				}
			}
		}
	}
	separator.generate_contacts();
}

template <bool with_margin>
static void _collision_capsule_capsule(const ShapeSW *p_a, const Transform &p_transform_a, const ShapeSW *p_b, const Transform &p_transform_b, _CollectorCallback *p_collector, real_t p_margin_a, real_t p_margin_b) {
	const CapsuleShapeSW *capsule_A = static_cast<const CapsuleShapeSW *>(p_a);
	const CapsuleShapeSW *capsule_B = static_cast<const CapsuleShapeSW *>(p_b);
	SeparatorAxisTest<CapsuleShapeSW, CapsuleShapeSW, with_margin> separator(capsule_A, p_transform_a, capsule_B, p_transform_b, p_collector, p_margin_a, p_margin_b);

	if (!separator.test_cached_axis()) {
		return;
	}
	Vector3 half_A = _col(p_transform_a, 2) * (capsule_A->get_height() * 0.5f);
	Vector3 half_B = _col(p_transform_b, 2) * (capsule_B->get_height() * 0.5f);
	Vector3 a1 = p_transform_a.origin + half_A;
	Vector3 a2 = p_transform_a.origin - half_A;
	Vector3 b1 = p_transform_b.origin + half_B;
	Vector3 b2 = p_transform_b.origin - half_B;

	const Vector3 axes[9] = {
		a1 - b1,
		a1 - b2,
		a2 - b1,
		a2 - b2,
		(a1 - b1).cross(half_A).cross(half_A),
		(a1 - b2).cross(half_A).cross(half_A),
		(b1 - a1).cross(half_B).cross(half_B),
		(b1 - a2).cross(half_B).cross(half_B),
		half_A.cross(half_B), // tested as (0, 1, 0) when the capsules are parallel
	};
	_SatAxisList<12> list;
	for (int i = 0; i < 9; i++) {
		list.add(axes[i]);
	}
	if (!separator.test_axes(list)) {
		return;
	}
	separator.generate_contacts();
}

template <bool with_margin>
static void _collision_capsule_convex_polygon(const ShapeSW *p_a, const Transform &p_transform_a, const ShapeSW *p_b, const Transform &p_transform_b, _CollectorCallback *p_collector, real_t p_margin_a, real_t p_margin_b) {
	const CapsuleShapeSW *capsule_A = static_cast<const CapsuleShapeSW *>(p_a);
	const ConvexPolygonShapeSW *convex_B = static_cast<const ConvexPolygonShapeSW *>(p_b);
	if (convex_B->get_hull_point_count() == 0) {
		return;
	}
	SeparatorAxisTest<CapsuleShapeSW, ConvexPolygonShapeSW, with_margin> separator(capsule_A, p_transform_a, convex_B, p_transform_b, p_collector, p_margin_a, p_margin_b);

	if (!separator.test_cached_axis()) {
		return;
	}
	const Geometry::MeshData &mesh = convex_B->get_mesh();
	const Geometry::MeshData::Edge *edges = mesh.edges.ptr();
	const Vector3 *vertices = mesh.vertices.ptr();
	const int edge_count = mesh.edges.size();

	if (!_sat_test_hull_faces(separator, convex_B, p_transform_b, false)) {
		return;
	}
	Vector3 axis_A = _col(p_transform_a, 2);
	for (int i = 0; i < edge_count; i++) {
		if (!separator.test_axis(_sw3d_normalized(_edge_dir(mesh, i, p_transform_b.basis).cross(axis_A)))) {
			return;
		}
	}
	// From each ball centre, square to each edge; then towards each vertex
	// from each ball centre and from the axis line, without which a capsule
	// near a vertex finds every axis overlapping while it is still clear of
	// the hull.
	Vector3 half_A = axis_A * (capsule_A->get_height() * 0.5f);
	const int *hull = convex_B->get_hull_indices();
	for (int s = 0; s < 2; s++) {
		Vector3 centre = s == 0 ? p_transform_a.origin + half_A : p_transform_a.origin - half_A;
		for (int i = 0; i < edge_count; i++) {
			Vector3 p = p_transform_b.xform(vertices[edges[i].a]);
			Vector3 e = _edge_dir(mesh, i, p_transform_b.basis);
			if (!separator.test_axis(_sw3d_normalized((centre - p).cross(e).cross(e)))) {
				return;
			}
		}
	}
	for (int s = 0; s < 2; s++) {
		Vector3 centre = s == 0 ? p_transform_a.origin + half_A : p_transform_a.origin - half_A;
		for (int i = 0; i < convex_B->get_hull_point_count(); i++) {
			if (!separator.test_axis(_sw3d_normalized(centre - p_transform_b.xform(vertices[hull[i]])))) {
				return;
			}
		}
	}
	Vector3 line_dir = _sw3d_normalized(axis_A);
	for (int i = 0; i < convex_B->get_hull_point_count(); i++) {
		Vector3 d = p_transform_a.origin - p_transform_b.xform(vertices[hull[i]]);
		if (!separator.test_axis(_sw3d_normalized(d - line_dir * line_dir.dot(d)))) {
			return;
		}
	}
	if (_sat_flat_plane_apart(separator, p_transform_b)) {
		return;
	}
	separator.generate_contacts();
}

template <bool with_margin>
static void _collision_capsule_face(const ShapeSW *p_a, const Transform &p_transform_a, const ShapeSW *p_b, const Transform &p_transform_b, _CollectorCallback *p_collector, real_t p_margin_a, real_t p_margin_b) {
	const CapsuleShapeSW *capsule_A = static_cast<const CapsuleShapeSW *>(p_a);
	const FaceShapeSW *face_B = static_cast<const FaceShapeSW *>(p_b);
	SeparatorAxisTest<CapsuleShapeSW, FaceShapeSW, with_margin> separator(capsule_A, p_transform_a, face_B, p_transform_b, p_collector, p_margin_a, p_margin_b);

	_WorldFace f(face_B, p_transform_b);
	if (!separator.test_axis(f.normal)) {
		return;
	}
	const Vector3 &a = p_transform_a.origin;
	Vector3 half_A = _col(p_transform_a, 2) * (capsule_A->get_height() * 0.5f);
	for (int i = 0; i < 3; i++) {
		Vector3 e = f[i] - f[i + 1];
		Vector3 to_top = a + half_A - f[i];
		Vector3 to_bottom = a - half_A - f[i];
		const Vector3 axes[6] = {
			e.cross(half_A),
			(a - f[i]).cross(half_A).cross(half_A),
			to_top,
			to_top.cross(e).cross(e),
			to_bottom,
			to_bottom.cross(e).cross(e),
		};
		for (int k = 0; k < 6; k++) {
			if (!separator.test_axis(_sw3d_normalized(axes[k]))) {
				return;
			}
		}
	}
	separator.generate_contacts();
}

// The edge pairs of two walkable hulls whose Gauss-map arcs cross, tested
// as the arc test over every pair of blocks tests them (for each edge of A,
// in A's walk order, B's crossed edges ascending), but with the arc test run
// only on B's edges filed near A's arc in B's grid of arcs. An arc near too many of B's
// (a hull with a few very long arcs) is tested against all of them. False
// when an axis separates the hulls. p_normals_A carries A's face normals
// into the world (to a positive factor): its basis, or for a placement that
// scales unevenly or skews the basis's inverse transposed.
template <class Separator>
SAT_CLONES static bool _sat_grid_edge_pairs(Separator &p_separator, const ConvexPolygonShapeSW *p_convex_A, const Geometry::MeshData &p_mesh_A, const Transform &p_transform_a, const Matrix3 &p_normals_A, const ConvexPolygonShapeSW *p_convex_B, const Transform &p_transform_b, const Matrix3 &p_to_B, const ConvexPolygonShapeSW::EdgeFaces *p_edge_faces_A) {
	const Geometry::MeshData &mesh_B = p_convex_B->get_mesh();
	const real_t *arcs = p_convex_B->get_arc_lanes();
	const int arc_blocks = p_convex_B->get_arc_blocks();
	const int edge_count_A = p_mesh_A.edges.size();
	// Room for every edge of B: a long arc (round a thin hull's rim) may
	// cross thousands.
	const int max_near = mesh_B.edges.size();
	static thread_local Vector<int> near_room;
	if (near_room.size() < MAX(max_near, 1)) {
		near_room.resize(MAX(max_near, 1));
	}
	int *near = &near_room[0];
	const Vector3 *walk_normals = p_convex_A->get_walk_edge_normals();
	const ConvexPolygonShapeSW::NormalRun *runs = p_convex_A->get_walk_edge_runs();
	const int run = ConvexPolygonShapeSW::WALK_RUN;
	typename Separator::BallView view;
	bool view_made = false;
	const ConvexPolygonShapeSW::NormalRun *groups = p_convex_A->get_walk_edge_groups();
	const ConvexPolygonShapeSW::NormalBox *boxes = p_convex_A->get_walk_edge_boxes();
	const Geometry::MeshData::Edge *ends_A = p_convex_A->get_walk_edge_ends();
	const Vector3 *vertices_A = p_mesh_A.vertices.ptr();
	const int box = ConvexPolygonShapeSW::WALK_BOX;
	static_assert(ConvexPolygonShapeSW::WALK_RUN % ConvexPolygonShapeSW::WALK_BOX == 0, "a run is cut into whole boxes");
	// The current box's arcs' ends carried into the world, where made in
	// lanes, and which of its arcs the balls pass over.
	uint32_t box_passed = 0;
	real_t box_passed_at = 0;
	Vector3 box_a[ConvexPolygonShapeSW::WALK_BOX], box_b[ConvexPolygonShapeSW::WALK_BOX];
	for (int ii = 0; ii < edge_count_A; ii++) {
		// A group of runs, or a run, of A's arcs of which none may matter
		// is passed over whole.
		if (ii % (run * run) == 0 && !p_separator.run_may_matter(p_transform_a.basis, groups[ii / (run * run)], -1, true)) {
			ii += run * run - 1;
			continue;
		}
		if (ii % run == 0 && !p_separator.run_may_matter(p_transform_a.basis, runs[ii / run], ends_A[ii].a, true)) {
			ii += run - 1;
			continue;
		}
		if (!view_made) {
			view = p_separator.ball_view(p_transform_a.basis);
			view_made = true;
		}
		if (ii % run == 0 && p_separator.passes_over_arcs_by_points(view, runs[ii / run])) {
			ii += run - 1;
			continue;
		}
		// So is a box of the run's arcs each of which would be passed over
		// below (which changes nothing before the next arc).
		if (ii % box == 0 && (p_separator.passes_over_box_arcs(view, boxes[ii / box]) || p_separator.passes_over_arcs_by_points(view, boxes[ii / box]))) {
			ii += box - 1;
			continue;
		}
		// Four at a time first: the box's arcs the view passes over, or
		// where it passes over nothing, their ends carried into the world
		// and the arcs the balls pass over.
		const bool in_lanes = !view.usable && !sat_debug_every_run;
		if (ii % box == 0 && !sat_debug_every_run) {
			const int n = MIN(box, edge_count_A - ii);
			box_passed = in_lanes ? p_separator.balls_pass_over_arcs(p_normals_A, walk_normals + ii * 2, n, box_a, box_b) : p_separator.view_passes_over_arcs(view, walk_normals + ii * 2, n);
			box_passed_at = p_separator.get_best_depth();
		}
		if ((box_passed >> (ii % box)) & 1) {
			continue;
		}
		const Geometry::MeshData::Edge &edge_A = ends_A[ii];
		const Vector3 &na = walk_normals[ii * 2];
		const Vector3 &nb = walk_normals[ii * 2 + 1];
		// While the least overlap stays as it was then, the view passes over
		// no other arc of the box.
		const bool view_asked = !sat_debug_every_run && p_separator.get_best_depth() == box_passed_at;
		if ((!view_asked && p_separator.passes_over_arc(view, na, nb)) || p_separator.passes_over_arc_by_points(view, na, nb)) {
			continue;
		}
		// The pairs' axes lie on A's arc (where B's arcs cross it).
		const Vector3 world_a = in_lanes ? box_a[ii % box] : _sw3d_normalized(p_normals_A.xform(na));
		const Vector3 world_b = in_lanes ? box_b[ii % box] : _sw3d_normalized(p_normals_A.xform(nb));
		// The edge stands on A's extreme along every axis of its arc.
		const Vector3 corner_A = p_transform_a.xform(vertices_A[ends_A[ii].a]);
		if (!p_separator.arc_may_matter_at_corner(world_a, world_b, corner_A)) {
			continue;
		}
		Vector3 a = p_to_B.xform(na);
		Vector3 b = p_to_B.xform(nb);
		_sat_arc_in_range(a, b);
		Vector3 bxa = b.cross(a);
		Vector3 e1;
		bool have_e1 = false;
		auto test = [&](int j) {
			if (!have_e1) {
				e1 = p_transform_a.basis.xform(vertices_A[edge_A.a]) - p_transform_a.basis.xform(vertices_A[edge_A.b]);
				have_e1 = true;
			}
			// Where the arcs cross, each edge stands on its hull's extreme
			// along the axis on one side.
			return p_separator.test_unit_axis_from(Separator::tested_axis(_sw3d_normalized(e1.cross(_edge_dir(mesh_B, j, p_transform_b.basis)))), edge_A.a, mesh_B.edges.ptr()[j].a);
		};
		if (!sat_debug_every_run) {
			// The arcs that cross among those the grid files along A's arc,
			// tested by the cubes' own lanes, then in ascending order.
			uint32_t stamp = 0;
			uint32_t *stamps = _sat_edge_stamps(mesh_B.edges.size(), stamp);
			const int crossing = p_convex_B->crossing_arc_candidates(a, b, bxa, near, stamps, stamp);
			_sat_sort_edges(near, crossing);
			for (int c = 0; c < crossing; c++) {
				if (!test(near[c])) {
					return false;
				}
			}
			continue;
		}
		for (int blk = 0; blk < arc_blocks; blk++) {
			int mask = _arcs_cross4(arcs + blk * 36, a, b, bxa);
			while (mask) {
				int j = blk * 4 + __builtin_ctz(mask);
				mask &= mask - 1;
				if (!test(j)) {
					return false;
				}
			}
		}
	}
	return true;
}

// Whether an edge with faces of unit normals p_n0 and p_n1 may have an arc
// of its hull's Gauss map crossing the great circle square to p_dir (of any
// length): the normals' dots with it are not both clearly of one sign.
static _FORCE_INLINE_ bool _sat_arc_may_cross(const Vector3 &p_n0, const Vector3 &p_n1, const Vector3 &p_dir) {
	const real_t d0 = p_n0.dot(p_dir), d1 = p_n1.dot(p_dir);
	const real_t slack = 1e-5f * _sw3d_length(p_dir);
	return !(d0 * d1 > 0) || std::fabs(d0) <= slack || std::fabs(d1) <= slack;
}

// The edges of a hull under its placement's flattening that can take part
// in an edge pair, and their world directions. A polygon's edges are the
// outline of its hull seen along the kernel: the edges whose faces face
// either way along it (for a hull whose every edge has two faces; else
// every edge); a segment's is its direction alone, a point has none.
struct _SatFlatEdges {
	const ConvexPolygonShapeSW *convex;
	const Geometry::MeshData &mesh;
	const Matrix3 &basis;
	const _SatFlat &flat;
	const bool outline;

	_SatFlatEdges(const ConvexPolygonShapeSW *p_convex, const Matrix3 &p_basis, const _SatFlat &p_flat)
	    : convex(p_convex),
	      mesh(p_convex->get_mesh()),
	      basis(p_basis),
	      flat(p_flat),
	      outline(p_flat.rank == 2 && p_convex->has_gauss_map()) {}

	_FORCE_INLINE_ int count() const {
		return flat.rank == 3 || flat.rank == 2 ? mesh.edges.size() : flat.rank;
	}
	// Whether edge p_i (of count()) takes part.
	_FORCE_INLINE_ bool takes_part(int p_i) const {
		if (!outline) {
			return true;
		}
		const ConvexPolygonShapeSW::EdgeFaces &ef = convex->get_edge_faces()[p_i];
		const Geometry::MeshData::Face *faces = mesh.faces.ptr();
		return _sat_arc_may_cross(faces[ef.face[0]].plane.normal, faces[ef.face[1]].plane.normal, flat.kernel);
	}
	_FORCE_INLINE_ Vector3 dir(int p_i) const {
		return flat.rank == 1 ? flat.line : _edge_dir(mesh, p_i, basis);
	}
	// Whether edge p_i's arc, its faces' normals carried by p_normals (the
	// basis's inverse transposed), may cross the great circle square to
	// the world direction p_dir.
	_FORCE_INLINE_ bool arc_may_cross(int p_i, const Matrix3 &p_normals, const Vector3 &p_dir) const {
		const ConvexPolygonShapeSW::EdgeFaces &ef = convex->get_edge_faces()[p_i];
		const Geometry::MeshData::Face *faces = mesh.faces.ptr();
		return _sat_arc_may_cross(faces[ef.face[0]].plane.normal, faces[ef.face[1]].plane.normal, p_normals.xform_inv(p_dir));
	}
};

// A flattened hull's own faces: for a polygon its plane, and the sides of
// its outline (each edge's direction crossed with the plane's normal),
// which the face normals carried by the basis are not. False when one
// separates the hulls.
template <class Separator>
static bool _sat_test_flat_faces(Separator &p_separator, const _SatFlatEdges &p_edges) {
	if (p_edges.flat.rank != 2) {
		return true;
	}
	if (!p_separator.test_axis(p_edges.flat.normal)) {
		return false;
	}
	if (!p_edges.outline) {
		return true;
	}
	for (int i = 0; i < p_edges.count(); i++) {
		if (p_edges.takes_part(i) && !p_separator.test_axis(_sw3d_normalized(p_edges.flat.normal.cross(p_edges.dir(i))))) {
			return false;
		}
	}
	return true;
}

// The edge pairs of two hulls of which one at least is flattened by its
// placement (see _SatFlat): every pair of the edges that take part, for
// each edge of A those of B ascending. An edge pair's axis matters only
// where the edges' arcs cross; a flattened hull's outline arc runs from
// its plane's normal round to the normal's negation through the side's
// normal, square to the edge, and so can cross only arcs of the other
// (unflattened, with a normals matrix) hull that cross that great circle,
// whose other edges are left out. False when an axis separates the hulls.
template <class Separator>
static bool _sat_flat_edge_pairs(Separator &p_separator, const ConvexPolygonShapeSW *p_convex_A, const Transform &p_transform_a, const _SatFlat &p_flat_A, const ConvexPolygonShapeSW *p_convex_B, const Transform &p_transform_b, const _SatFlat &p_flat_B) {
	const _SatFlatEdges edges_A(p_convex_A, p_transform_a.basis, p_flat_A), edges_B(p_convex_B, p_transform_b.basis, p_flat_B);
	if (!_sat_test_flat_faces(p_separator, edges_A) || !_sat_test_flat_faces(p_separator, edges_B)) {
		return false;
	}
	Matrix3 normals_A, normals_B;
	const bool filter_B = p_flat_A.rank < 3 && p_flat_B.rank == 3 && p_convex_B->has_gauss_map() && _sat_normal_basis(p_transform_b.basis, normals_B);
	const bool filter_A = p_flat_B.rank < 3 && p_flat_A.rank == 3 && p_convex_A->has_gauss_map() && _sat_normal_basis(p_transform_a.basis, normals_A);
	const int count_A = edges_A.count(), count_B = edges_B.count();
	for (int i = 0; i < count_A; i++) {
		if (!edges_A.takes_part(i)) {
			continue;
		}
		const Vector3 e1 = edges_A.dir(i);
		for (int j = 0; j < count_B; j++) {
			if (!edges_B.takes_part(j)) {
				continue;
			}
			if (filter_B && !edges_B.arc_may_cross(j, normals_B, e1)) {
				continue;
			}
			const Vector3 e2 = edges_B.dir(j);
			if (filter_A && !edges_A.arc_may_cross(i, normals_A, e2)) {
				continue;
			}
			if (!p_separator.test_axis(_sw3d_normalized(e1.cross(e2)))) {
				return false;
			}
		}
	}
	return true;
}

// Whether the face axis of a walkable hull placed conformally by
// p_transform (the pair's A when p_of_A) that faces the world direction
// p_dir most squarely, by its runs' centres and then the best run's faces,
// separates the shapes (see apart_along). For a pair without a cached
// axis, whose hulls are often apart along the line between them: the
// first face axis to separate them in walk order may come after hundreds
// of climbs.
template <class Separator>
static bool _sat_facing_face_apart(Separator &p_separator, const ConvexPolygonShapeSW *p_convex, const Transform &p_transform, const Vector3 &p_dir, bool p_of_A) {
	const int count = p_convex->get_mesh().faces.size();
	if (!p_convex->is_walkable() || count == 0) {
		return false;
	}
	const Vector3 dir = p_transform.basis.xform_inv(p_dir);
	const int run = ConvexPolygonShapeSW::WALK_RUN;
	const ConvexPolygonShapeSW::NormalRun *runs = p_convex->get_walk_face_runs();
	int best_run = 0;
	real_t best_dot = -INFINITY;
	for (int r = 0; r * run < count; r++) {
		const real_t d = runs[r].centre.dot(dir);
		if (d > best_dot) {
			best_dot = d;
			best_run = r;
		}
	}
	const Vector3 *normals = p_convex->get_walk_face_normals();
	int best = best_run * run;
	best_dot = -INFINITY;
	for (int i = best_run * run; i < MIN(count, (best_run + 1) * run); i++) {
		const real_t d = normals[i].dot(dir);
		if (d > best_dot) {
			best_dot = d;
			best = i;
		}
	}
	const int corner = p_convex->get_walk_face_corners()[best];
	const Vector3 axis = Separator::tested_axis(_sw3d_normalized(p_transform.basis.xform(normals[best])));
	return p_separator.apart_along(axis, p_of_A ? corner : -1, p_of_A ? -1 : corner);
}

template <bool with_margin>
SAT_CLONES static void _collision_convex_polygon_convex_polygon(const ShapeSW *p_a, const Transform &p_transform_a, const ShapeSW *p_b, const Transform &p_transform_b, _CollectorCallback *p_collector, real_t p_margin_a, real_t p_margin_b) {
	const ConvexPolygonShapeSW *convex_A = static_cast<const ConvexPolygonShapeSW *>(p_a);
	const ConvexPolygonShapeSW *convex_B = static_cast<const ConvexPolygonShapeSW *>(p_b);
	if (convex_A->get_hull_point_count() == 0 || convex_B->get_hull_point_count() == 0) {
		return;
	}
	SeparatorAxisTest<ConvexPolygonShapeSW, ConvexPolygonShapeSW, with_margin> separator(convex_A, p_transform_a, convex_B, p_transform_b, p_collector, p_margin_a, p_margin_b);

	// A placement that scales unevenly or skews carries the face normals by
	// its inverse transposed, which keeps them the placed faces' normals and
	// the Gauss maps' arcs their arcs; a conformal one carries them as it
	// carries points (to a positive factor the same).
	const bool conformal = _is_conformal(p_transform_a.basis) && _is_conformal(p_transform_b.basis);
	Matrix3 normals_A, normals_B;
	const bool mapped = !conformal && _sat_normal_basis(p_transform_a.basis, normals_A) && _sat_normal_basis(p_transform_b.basis, normals_B);
	if (mapped) {
		separator.place_unevenly(normals_A, normals_B);
	}

	const bool cached = separator.has_cached_axis();
	if (!separator.test_cached_axis()) {
		return;
	}
	Vector3 offset;
	if (!cached && !sat_debug_every_run && conformal && separator.ball_offset(offset) && (_sat_facing_face_apart(separator, convex_A, p_transform_a, offset, true) || _sat_facing_face_apart(separator, convex_B, p_transform_b, -offset, false))) {
		return;
	}
	const Geometry::MeshData &mesh_A = convex_A->get_mesh();
	const Geometry::MeshData &mesh_B = convex_B->get_mesh();
	const Geometry::MeshData::Face *faces_A = mesh_A.faces.ptr();
	const int edge_count_A = mesh_A.edges.size();
	const int edge_count_B = mesh_B.edges.size();

	bool gauss = convex_A->has_gauss_map() && convex_B->get_arc_blocks() > 0 && (conformal || mapped);
	// Both hulls large: B's edges whose arcs may cross each of A's are
	// looked up in B's grid of arcs instead of testing every pair.
	const bool grid_edges = gauss && convex_A->is_walkable() && convex_B->is_walkable();

	if (!_sat_test_hull_faces(separator, convex_A, p_transform_a, true, mapped ? &normals_A : nullptr) || !_sat_test_hull_faces(separator, convex_B, p_transform_b, false, mapped ? &normals_B : nullptr)) {
		return;
	}

	// Edge pairs. With both Gauss maps usable only the pairs whose arcs
	// cross are tested, four edges of B at a time; the arcs are compared in
	// B's frame of normals, where a world normal w is basis_B^T w.
	Matrix3 to_B = p_transform_b.basis.transposed() * (mapped ? normals_A : p_transform_a.basis);
	const ConvexPolygonShapeSW::EdgeFaces *edge_faces_A = convex_A->get_edge_faces();
	const real_t *arcs = convex_B->get_arc_lanes();
	const int arc_blocks = convex_B->get_arc_blocks();
	if (grid_edges) {
		if (!_sat_grid_edge_pairs(separator, convex_A, mesh_A, p_transform_a, mapped ? normals_A : p_transform_a.basis, convex_B, p_transform_b, to_B, edge_faces_A)) {
			return;
		}
		if (with_margin && !separator.test_closest_features()) {
			return;
		}
		separator.generate_contacts();
		return;
	}
	if (!gauss) {
		// A hull flattened by its placement meets the other along its
		// outline only.
		const _SatFlat flat_A = _sat_flat(p_transform_a.basis), flat_B = _sat_flat(p_transform_b.basis);
		if (flat_A.rank < 3 || flat_B.rank < 3) {
			if (!_sat_flat_edge_pairs(separator, convex_A, p_transform_a, flat_A, convex_B, p_transform_b, flat_B)) {
				return;
			}
			if (with_margin && !separator.test_closest_features()) {
				return;
			}
			separator.generate_contacts();
			return;
		}
	}
	for (int i = 0; i < edge_count_A; i++) {
		Vector3 e1 = _edge_dir(mesh_A, i, p_transform_a.basis);
		if (!gauss) {
			for (int j = 0; j < edge_count_B; j++) {
				if (!separator.test_axis(_sw3d_normalized(e1.cross(_edge_dir(mesh_B, j, p_transform_b.basis))))) {
					return;
				}
			}
			continue;
		}
		Vector3 a = to_B.xform(faces_A[edge_faces_A[i].face[0]].plane.normal);
		Vector3 b = to_B.xform(faces_A[edge_faces_A[i].face[1]].plane.normal);
		_sat_arc_in_range(a, b);
		Vector3 bxa = b.cross(a);
		for (int blk = 0; blk < arc_blocks; blk++) {
			int mask = _arcs_cross4(arcs + blk * 36, a, b, bxa);
			while (mask) {
				int j = blk * 4 + __builtin_ctz(mask);
				mask &= mask - 1;
				if (!separator.test_axis(_sw3d_normalized(e1.cross(_edge_dir(mesh_B, j, p_transform_b.basis))))) {
					return;
				}
			}
		}
	}

	if (with_margin && !separator.test_closest_features()) {
		return;
	}
	separator.generate_contacts();
}

template <bool with_margin>
static void _collision_convex_polygon_face(const ShapeSW *p_a, const Transform &p_transform_a, const ShapeSW *p_b, const Transform &p_transform_b, _CollectorCallback *p_collector, real_t p_margin_a, real_t p_margin_b) {
	const ConvexPolygonShapeSW *convex_A = static_cast<const ConvexPolygonShapeSW *>(p_a);
	const FaceShapeSW *face_B = static_cast<const FaceShapeSW *>(p_b);
	if (convex_A->get_hull_point_count() == 0) {
		return;
	}
	SeparatorAxisTest<ConvexPolygonShapeSW, FaceShapeSW, with_margin> separator(convex_A, p_transform_a, face_B, p_transform_b, p_collector, p_margin_a, p_margin_b);

	_WorldFace f(face_B, p_transform_b);
	if (!separator.test_axis(f.normal)) {
		return;
	}
	const Geometry::MeshData &mesh = convex_A->get_mesh();
	if (!_sat_test_hull_faces(separator, convex_A, p_transform_a, true)) {
		return;
	}
	for (int i = 0; i < mesh.edges.size(); i++) {
		Vector3 e1 = _edge_dir(mesh, i, p_transform_a.basis);
		for (int j = 0; j < 3; j++) {
			Vector3 e2 = f[j] - f[j + 1];
			if (!separator.test_axis(_sw3d_normalized(e1.cross(e2)))) {
				return;
			}
		}
	}

	if (with_margin && !separator.test_closest_features()) {
		return;
	}
	if (_sat_flat_plane_apart(separator, p_transform_a)) {
		return;
	}
	separator.generate_contacts();
}

/* Dispatch */

typedef void (*PairTestFunc)(const ShapeSW *, const Transform &, const ShapeSW *, const Transform &, _CollectorCallback *, real_t, real_t);

// Rows: shape A, columns: shape B, both sphere (2) to face (6).
template <bool with_margin>
struct _PairTestTable {
	static constexpr PairTestFunc table[5][5] = {
		{ _collision_sphere_sphere<with_margin>, _collision_sphere_box<with_margin>, _collision_sphere_capsule<with_margin>, _collision_sphere_convex_polygon<with_margin>, _collision_sphere_face<with_margin> },
		{ nullptr, _collision_box_box<with_margin>, _collision_box_capsule<with_margin>, _collision_box_convex_polygon<with_margin>, _collision_box_face<with_margin> },
		{ nullptr, nullptr, _collision_capsule_capsule<with_margin>, _collision_capsule_convex_polygon<with_margin>, _collision_capsule_face<with_margin> },
		{ nullptr, nullptr, nullptr, _collision_convex_polygon_convex_polygon<with_margin>, _collision_convex_polygon_face<with_margin> },
		{ nullptr, nullptr, nullptr, nullptr, nullptr },
	};
};

bool sat_box_box_every_axis(const ShapeSW *p_box_A, const Transform &p_transform_A, const ShapeSW *p_box_B, const Transform &p_transform_B, ContactPairCallback p_result_callback, void *p_userdata, Vector3 *p_cached_axis, int *p_reference_face) {
	SAT_CHECK_FALSE(p_box_A->get_type() != PhysicsServer::SHAPE_BOX, "p_box_A->get_type() != PhysicsServer::SHAPE_BOX");
	SAT_CHECK_FALSE(p_box_B->get_type() != PhysicsServer::SHAPE_BOX, "p_box_B->get_type() != PhysicsServer::SHAPE_BOX");
	_CollectorCallback callback;
	callback.contact_callback = p_result_callback;
	callback.user_data = p_userdata;
	callback.cached_axis = p_cached_axis;
	callback.reference_face = p_reference_face;
	_collision_box_box<false, false>(p_box_A, p_transform_A, p_box_B, p_transform_B, &callback, 0, 0);
	return callback.has_collision;
}

void sat_box_world_supports(const BoxShapeSW *p_box, const Transform &p_transform, const Vector3 &p_dir, Vector3 *r_supports, int &r_amount) {
	_sat_world_supports(p_box, p_transform, p_dir, r_supports, r_amount);
}

bool sat_solve_box_pair(const ShapeSW *p_box_A, const Transform &p_transform_A, const ShapeSW *p_box_B, const Transform &p_transform_B, ContactPairCallback p_result_callback, void *p_userdata, Vector3 *p_cached_axis, int *p_reference_face) {
	_CollectorCallback callback;
	callback.contact_callback = p_result_callback;
	callback.user_data = p_userdata;
	callback.cached_axis = p_cached_axis;
	callback.reference_face = p_reference_face;
	_collision_box_box<false>(p_box_A, p_transform_A, p_box_B, p_transform_B, &callback, 0, 0);
	return callback.has_collision;
}

// The pair tests' collector for a caller without margins; the points come
// back in the caller's order (p_swapped: the pair test takes the caller's
// second shape first).
static _FORCE_INLINE_ _CollectorCallback _sat_pair_collector(ContactPairCallback p_result_callback, void *p_userdata, Vector3 *p_cached_axis, int *p_reference_face, bool p_swapped) {
	_CollectorCallback callback;
	callback.contact_callback = p_result_callback;
	callback.user_data = p_userdata;
	callback.swapped = p_swapped;
	callback.cached_axis = p_cached_axis;
	callback.reference_face = p_reference_face;
	return callback;
}

SAT_CLONES bool sat_solve_sphere_sphere(const ShapeSW *p_sphere_A, const Transform &p_transform_A, const ShapeSW *p_sphere_B, const Transform &p_transform_B, ContactPairCallback p_result_callback, void *p_userdata, Vector3 *p_cached_axis, int *p_reference_face) {
	_CollectorCallback callback = _sat_pair_collector(p_result_callback, p_userdata, p_cached_axis, p_reference_face, false);
	_sphere_sphere_test<false>(p_sphere_A, p_transform_A, p_sphere_B, p_transform_B, &callback, 0, 0);
	return callback.has_collision;
}

SAT_CLONES bool sat_solve_sphere_box(const ShapeSW *p_sphere_A, const Transform &p_transform_A, const ShapeSW *p_box_B, const Transform &p_transform_B, ContactPairCallback p_result_callback, void *p_userdata, Vector3 *p_cached_axis, int *p_reference_face) {
	_CollectorCallback callback = _sat_pair_collector(p_result_callback, p_userdata, p_cached_axis, p_reference_face, false);
	_sphere_box_test<false>(p_sphere_A, p_transform_A, p_box_B, p_transform_B, &callback, 0, 0);
	return callback.has_collision;
}

SAT_CLONES bool sat_solve_box_sphere(const ShapeSW *p_box_A, const Transform &p_transform_A, const ShapeSW *p_sphere_B, const Transform &p_transform_B, ContactPairCallback p_result_callback, void *p_userdata, Vector3 *p_cached_axis, int *p_reference_face) {
	// The sphere goes first.
	_CollectorCallback callback = _sat_pair_collector(p_result_callback, p_userdata, p_cached_axis, p_reference_face, true);
	_sphere_box_test<false>(p_sphere_B, p_transform_B, p_box_A, p_transform_A, &callback, 0, 0);
	return callback.has_collision;
}

bool sat_calculate_penetration(const ShapeSW *p_shape_A, const Transform &p_transform_A, const ShapeSW *p_shape_B, const Transform &p_transform_B, ContactPairCallback p_result_callback, void *p_userdata, bool p_swap, Vector3 *p_cached_axis, float p_margin_A, float p_margin_B, int *p_reference_face, int *p_walk_starts) {
	PhysicsServer::ShapeType type_A = p_shape_A->get_type();
	SAT_CHECK_FALSE(type_A == PhysicsServer::SHAPE_PLANE, "type_A==PhysicsServer::SHAPE_PLANE");
	SAT_CHECK_FALSE(type_A == PhysicsServer::SHAPE_RAY, "type_A==PhysicsServer::SHAPE_RAY");
	SAT_CHECK_FALSE(p_shape_A->is_concave(), "p_shape_A->is_concave()");
	PhysicsServer::ShapeType type_B = p_shape_B->get_type();
	SAT_CHECK_FALSE(type_B == PhysicsServer::SHAPE_PLANE, "type_B==PhysicsServer::SHAPE_PLANE");
	SAT_CHECK_FALSE(type_B == PhysicsServer::SHAPE_RAY, "type_B==PhysicsServer::SHAPE_RAY");
	SAT_CHECK_FALSE(p_shape_B->is_concave(), "p_shape_B->is_concave()");
	return sat_solve_convex_pair(p_shape_A, type_A, p_transform_A, p_shape_B, type_B, p_transform_B, p_result_callback, p_userdata, p_swap, p_cached_axis, p_margin_A, p_margin_B, p_reference_face, p_walk_starts);
}

bool sat_solve_convex_pair(const ShapeSW *p_shape_A, PhysicsServer::ShapeType p_type_A, const Transform &p_transform_A, const ShapeSW *p_shape_B, PhysicsServer::ShapeType p_type_B, const Transform &p_transform_B, ContactPairCallback p_result_callback, void *p_userdata, bool p_swap, Vector3 *p_cached_axis, float p_margin_A, float p_margin_B, int *p_reference_face, int *p_walk_starts) {
	PhysicsServer::ShapeType type_A = p_type_A;
	PhysicsServer::ShapeType type_B = p_type_B;
	_CollectorCallback callback;
	callback.contact_callback = p_result_callback;
	callback.user_data = p_userdata;
	callback.swapped = p_swap;
	callback.cached_axis = p_cached_axis;
	callback.reference_face = p_reference_face;
	callback.walk_starts = p_walk_starts;

	const ShapeSW *A = p_shape_A;
	const ShapeSW *B = p_shape_B;
	const Transform *transform_A = &p_transform_A;
	const Transform *transform_B = &p_transform_B;
	real_t margin_A = p_margin_A;
	real_t margin_B = p_margin_B;
	if (type_A > type_B) {
		A = p_shape_B;
		B = p_shape_A;
		transform_A = &p_transform_B;
		transform_B = &p_transform_A;
		margin_A = p_margin_B;
		margin_B = p_margin_A;
		PhysicsServer::ShapeType t = type_A;
		type_A = type_B;
		type_B = t;
		callback.swapped = !p_swap;
	}

	// Types outside sphere..face (a custom shape) have no entry either.
	int row = type_A - 2;
	int column = type_B - 2;
	PairTestFunc collision_func = nullptr;
	if (row >= 0 && row < 5 && column >= 0 && column < 5) {
		collision_func = (margin_A != 0 || margin_B != 0) ? _PairTestTable<true>::table[row][column] : _PairTestTable<false>::table[row][column];
	}
	SAT_CHECK_FALSE(!collision_func, "!collision_func");

	collision_func(A, *transform_A, B, *transform_B, &callback, margin_A, margin_B);
	return callback.has_collision;
}
