#pragma once

// The 2D collision shapes of the physics engine's narrow phase.
//
// A shape lives in its own local space and never knows where it is placed:
// every query hands it the Matrix32 that places it. The base class keeps what
// every shape shares (local bounds, the configured flag, the solver bias, the
// shape's handle and the counted table of the collision objects that use it).
//
// Type numbers (Physics2DServer::ShapeType) order a pair in the collision
// solver: line 0, ray 1, segment 2, circle 3, rectangle 4, capsule 5, convex
// polygon 6, concave polygon 7.
//
// Conventions shared by all shapes:
// - Directions handed to get_supports are unit vectors in local space. A
//   support is one point, or an edge of two points when the direction is
//   within a dot product of 0.99998 of the edge's normal.
// - Edge normals are (end - start) turned to (y, -x) and normalised: outward
//   for a polygon whose signed area is positive.
// - contains_point is strict: points on the outline are outside.
// - Every accepted set_data ends with configure; a refused one prints the
//   reason and changes nothing. Sizes that are negative, NaN or infinite are
//   refused: they would flip supports and bounds and break the orderings the
//   concave tree is sorted by.
//
// Besides the virtual projections, each convex class has non-virtual
// project_range and project_range_cast, which the separating-axis code calls
// on the concrete class so that the per-axis test is inlined. The segment,
// rectangle, capsule and convex polygon also have project_range4, the ranges
// along four axes at once, lane by lane the bits project_range gives.

#include "core/map.h"
#include "core/math/math_2d.h"
#include "core/rid.h"
#include "core/variant.h"
#include "core/vector.h"
#include "servers/physics_2d_server.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#if defined(__SSE__)
#include <xmmintrin.h>
#endif

class Shape2DSW;

// Four floats handled as one (SSE on x86-64, NEON on ARM); element-wise
// arithmetic rounds as the scalar operations do.
typedef float _sw2d_lane __attribute__((vector_size(16)));

// Four floats from p_src, which need not be aligned to 16.
_FORCE_INLINE_ _sw2d_lane _sw2d_load_lane(const float *p_src) {
	_sw2d_lane v;
	memcpy(&v, p_src, sizeof(v));
	return v;
}

// The correctly rounded square root std::sqrt gives, without the branch that
// sets errno for a negative argument (the engine builds with math errno on):
// one instruction on the query road.
_FORCE_INLINE_ real_t _sw2d_sqrt(real_t p_v) {
#if defined(__SSE__)
	return _mm_cvtss_f32(_mm_sqrt_ss(_mm_set_ss(p_v)));
#else
	return std::sqrt(p_v);
#endif
}

// Lane helpers for four axes at a time. Each rounds as the scalar operation
// does, lane by lane: _sw2d_max_lane(a, b) is a > b ? a : b and
// _sw2d_min_lane(a, b) is a < b ? a : b, NaN and signed zeros included (the
// second operand when they compare false), which is what a running extreme
// written with those tests keeps.
_FORCE_INLINE_ _sw2d_lane _sw2d_splat(float p_v) {
	return _sw2d_lane{ p_v, p_v, p_v, p_v };
}

_FORCE_INLINE_ _sw2d_lane _sw2d_max_lane(_sw2d_lane p_a, _sw2d_lane p_b) {
#if defined(__SSE__)
	return __builtin_ia32_maxps(p_a, p_b);
#else
	return p_a > p_b ? p_a : p_b;
#endif
}

_FORCE_INLINE_ _sw2d_lane _sw2d_min_lane(_sw2d_lane p_a, _sw2d_lane p_b) {
#if defined(__SSE__)
	return __builtin_ia32_minps(p_a, p_b);
#else
	return p_a < p_b ? p_a : p_b;
#endif
}

// std::fabs of each lane (the sign bit cleared).
_FORCE_INLINE_ _sw2d_lane _sw2d_abs_lane(_sw2d_lane p_v) {
	typedef int ilane __attribute__((vector_size(16)));
	ilane bits;
	memcpy(&bits, &p_v, sizeof(bits));
	bits &= ilane{ 0x7fffffff, 0x7fffffff, 0x7fffffff, 0x7fffffff };
	memcpy(&p_v, &bits, sizeof(bits));
	return p_v;
}

// Four correctly rounded square roots, as std::sqrt takes each.
_FORCE_INLINE_ _sw2d_lane _sw2d_sqrt_lane(_sw2d_lane p_v) {
#if defined(__SSE__)
	return __builtin_ia32_sqrtps(p_v);
#else
	return _sw2d_lane{ std::sqrt(p_v[0]), std::sqrt(p_v[1]), std::sqrt(p_v[2]), std::sqrt(p_v[3]) };
#endif
}

// Bit k set when lane k of p_mask (a lane comparison) is true.
_FORCE_INLINE_ int _sw2d_lane_mask(decltype(_sw2d_lane() < _sw2d_lane()) p_mask) {
#if defined(__SSE__)
	return __builtin_ia32_movmskps((_sw2d_lane)p_mask);
#else
	return (p_mask[0] & 1) | (p_mask[1] & 2) | (p_mask[2] & 4) | (p_mask[3] & 8);
#endif
}

// Math::abs takes and gives a double, so a scalar sum of such terms is
// formed in double and rounded to float once; the lanes do the same, two
// doubles at a time.
typedef double _sw2d_dpair __attribute__((vector_size(16)));

// p_a * p_s + p_b * p_t in double, rounded to float once, lane by lane.
_FORCE_INLINE_ _sw2d_lane _sw2d_double_sum(_sw2d_lane p_a, double p_s, _sw2d_lane p_b, double p_t) {
	_sw2d_dpair s = { p_s, p_s };
	_sw2d_dpair t = { p_t, p_t };
	_sw2d_dpair lo = _sw2d_dpair{ p_a[0], p_a[1] } * s + _sw2d_dpair{ p_b[0], p_b[1] } * t;
	_sw2d_dpair hi = _sw2d_dpair{ p_a[2], p_a[3] } * s + _sw2d_dpair{ p_b[2], p_b[3] } * t;
	return _sw2d_lane{ (float)lo[0], (float)lo[1], (float)hi[0], (float)hi[1] };
}

// n . p for the four axes (p_x, p_y), as Vector2::dot rounds it.
_FORCE_INLINE_ _sw2d_lane _sw2d_dot_lane(_sw2d_lane p_x, _sw2d_lane p_y, const Vector2 &p_p) {
	return p_x * _sw2d_splat(p_p.x) + p_y * _sw2d_splat(p_p.y);
}

// Vector2::length and Vector2::normalized, inlined for the query road (the
// same results: a float square root rounds the same as the double one, and a
// zero vector stays zero).
_FORCE_INLINE_ real_t _sw2d_length(const Vector2 &p_v) {
	return _sw2d_sqrt(p_v.x * p_v.x + p_v.y * p_v.y);
}

_FORCE_INLINE_ Vector2 _sw2d_normalized(const Vector2 &p_v) {
	real_t l = p_v.x * p_v.x + p_v.y * p_v.y;
	// A vector whose squared length is 1 exactly is its own normal form
	// (sqrt(1) = 1 and x / 1 = x): no square root and no division.
	if (l != 0 && l != 1) {
		l = _sw2d_sqrt(l);
		return Vector2(p_v.x / l, p_v.y / l);
	}
	return p_v;
}

// Matrix32's xform, basis_xform and basis_xform_inv, and the test against
// the zero vector, written out with the same operations in the same order
// and forced inline: in the solver's large pair routines the compiler
// otherwise leaves them as calls.
_FORCE_INLINE_ Vector2 _sw2d_basis_xform(const Matrix32 &p_xform, const Vector2 &p_v) {
	return Vector2(p_xform.cols[0].x * p_v.x + p_xform.cols[1].x * p_v.y, p_xform.cols[0].y * p_v.x + p_xform.cols[1].y * p_v.y);
}

_FORCE_INLINE_ Vector2 _sw2d_xform(const Matrix32 &p_xform, const Vector2 &p_v) {
	Vector2 b = _sw2d_basis_xform(p_xform, p_v);
	return Vector2(b.x + p_xform.cols[2].x, b.y + p_xform.cols[2].y);
}

// _sw2d_xform of the two points p_points[0] and p_points[1] (stored one
// after the other) in one pass, lane by lane the same operations.
_FORCE_INLINE_ void _sw2d_xform2(const Matrix32 &p_xform, const Vector2 *p_points, Vector2 &r_0, Vector2 &r_1) {
	static_assert(sizeof(Vector2) == 2 * sizeof(float), "two packed floats");
	_sw2d_lane m = _sw2d_load_lane(&p_xform.cols[0].x); // x.x, x.y, y.x, y.y
	_sw2d_lane p = _sw2d_load_lane(&p_points[0].x);
	const Vector2 &o = p_xform.cols[2];
	_sw2d_lane r = (__builtin_shufflevector(m, m, 0, 1, 0, 1) * __builtin_shufflevector(p, p, 0, 0, 2, 2) + __builtin_shufflevector(m, m, 2, 3, 2, 3) * __builtin_shufflevector(p, p, 1, 1, 3, 3)) + _sw2d_lane{ o.x, o.y, o.x, o.y };
	r_0 = Vector2(r[0], r[1]);
	r_1 = Vector2(r[2], r[3]);
}

_FORCE_INLINE_ Vector2 _sw2d_basis_xform_inv(const Matrix32 &p_xform, const Vector2 &p_v) {
	return Vector2(p_xform.cols[0].x * p_v.x + p_xform.cols[0].y * p_v.y, p_xform.cols[1].x * p_v.x + p_xform.cols[1].y * p_v.y);
}

_FORCE_INLINE_ bool _sw2d_is_zero(const Vector2 &p_v) {
	return p_v.x == 0 && p_v.y == 0;
}

// _sw2d_normalized of four vectors, lane by lane.
_FORCE_INLINE_ void _sw2d_normalized_lane(_sw2d_lane &r_x, _sw2d_lane &r_y) {
	_sw2d_lane l2 = r_x * r_x + r_y * r_y;
	auto keep = (l2 == _sw2d_splat(0)) | (l2 == _sw2d_splat(1));
	_sw2d_lane l = _sw2d_sqrt_lane(l2);
	r_x = keep ? r_x : r_x / l;
	r_y = keep ? r_y : r_y / l;
}

// _sw2d_normalized of an edge placed by a basis that is no rotation (a
// polygon's edge turned and scaled by its placement), but for an edge
// other than zero whose squared length leaves float's normal range (a
// length below 1.1e-19 or above 1.8e19): normalising in float leaves it as
// it is when the square underflows to 0, rounds it to a vector longer or
// shorter than a unit when the square is subnormal, and to zero when it
// overflows. Under a placement that shrank a triangle to 1e-23, every edge
// stayed that short, was taken for no axis, and the speck collided with a
// point 256 px away. Such an edge is normalised in double, where its square
// is normal: its direction is that of the basis times the edge, as exact as
// the edge is, however short (out of line: _sw2d_edge_axis_wide).
Vector2 _sw2d_edge_axis_wide(const Vector2 &p_v);

_FORCE_INLINE_ Vector2 _sw2d_edge_axis(const Vector2 &p_v) {
	const real_t l = p_v.x * p_v.x + p_v.y * p_v.y;
	if (_ERR_UNLIKELY((l < FLT_MIN || l > FLT_MAX) && !_sw2d_is_zero(p_v))) {
		return _sw2d_edge_axis_wide(p_v);
	}
	return _sw2d_normalized(p_v);
}

// _sw2d_edge_axis of four edges, lane by lane.
_FORCE_INLINE_ void _sw2d_edge_axis_lane(_sw2d_lane &r_x, _sw2d_lane &r_y) {
	const _sw2d_lane x = r_x, y = r_y;
	const _sw2d_lane l2 = x * x + y * y;
	const int wide = _sw2d_lane_mask(((l2 < _sw2d_splat(FLT_MIN)) | (l2 > _sw2d_splat(FLT_MAX))) & ((x != _sw2d_splat(0)) | (y != _sw2d_splat(0))));
	_sw2d_normalized_lane(r_x, r_y);
	if (_ERR_UNLIKELY(wide != 0)) {
		for (int k = 0; k < 4; k++) {
			if (wide & (1 << k)) {
				const Vector2 n = _sw2d_edge_axis_wide(Vector2(x[k], y[k]));
				r_x[k] = n.x;
				r_y[k] = n.y;
			}
		}
	}
}

// Whether two axes, each normalised (a unit vector, or what normalising left
// of a zero, underflowing or overflowing vector), span the plane: the sine
// of the angle between them is not below 1e-5.
_FORCE_INLINE_ bool _sw2d_unit_axes_span(const Vector2 &p_x, const Vector2 &p_y) {
	return std::fabs(p_x.x * p_y.y - p_x.y * p_y.x) > 1e-5f;
}

// Whether p_xform's basis is a rotation without scale, shear or mirroring,
// within float rounding: the second column is exactly the first turned a
// quarter counter-clockwise, and the first is of unit length to a few units
// in the last place. Such a basis keeps lengths, so a unit axis turned by it
// is unit again to the same rounding.
_FORCE_INLINE_ bool _sw2d_is_rotation(const Matrix32 &p_xform) {
	const Vector2 &x = p_xform.cols[0];
	const Vector2 &y = p_xform.cols[1];
	return y.x == -x.y && y.y == x.x && std::fabs(x.x * x.x + x.y * x.y - 1.0f) <= 1e-6f;
}

// Whether p_xform's basis flattens the plane onto a line or a point: a zero
// column, or two within the angle _sw2d_unit_axes_span allows of parallel
// (det^2 <= 1e-10 |x|^2 |y|^2, in double so that no square overflows). A
// shape it places has no area. A rotation, the common placement, is told at
// once; the rest is out of line, so that it is not worked out beside the
// test on the way.
bool _sw2d_flattens_slow(const Matrix32 &p_xform);
_FORCE_INLINE_ bool _sw2d_flattens(const Matrix32 &p_xform) {
	return !_sw2d_is_rotation(p_xform) && _sw2d_flattens_slow(p_xform);
}

// Whether a number, a vector or a placement is finite: every value a caller
// hands the server passes one of these before it is stored.
_FORCE_INLINE_ bool _sw2d_finite(real_t p_v) {
	return std::isfinite(p_v);
}

_FORCE_INLINE_ bool _sw2d_finite(const Vector2 &p_v) {
	return std::isfinite(p_v.x) && std::isfinite(p_v.y);
}

_FORCE_INLINE_ bool _sw2d_finite(const Matrix32 &p_t) {
	return _sw2d_finite(p_t.cols[0]) && _sw2d_finite(p_t.cols[1]) && _sw2d_finite(p_t.cols[2]);
}

// Whether the six numbers of both placements are all finite: x - x is 0 for
// a finite x and NaN for an infinite or NaN one, and NaN compares unequal.
// Two overlapping loads of four numbers cover each placement's six, and the
// twelve differences are tested side by side rather than summed one after
// another.
_FORCE_INLINE_ bool _sw2d_finite(const Matrix32 &p_A, const Matrix32 &p_B) {
	static_assert(sizeof(Matrix32) == 6 * sizeof(float), "a placement is six packed floats");
	const float *a = &p_A.cols[0].x;
	const float *b = &p_B.cols[0].x;
	_sw2d_lane la = _sw2d_load_lane(a), ha = _sw2d_load_lane(a + 2);
	_sw2d_lane lb = _sw2d_load_lane(b), hb = _sw2d_load_lane(b + 2);
	auto finite = ((la - la) == _sw2d_splat(0)) & ((ha - ha) == _sw2d_splat(0)) & ((lb - lb) == _sw2d_splat(0)) & ((hb - hb) == _sw2d_splat(0));
	return _sw2d_lane_mask(finite) == 0xf;
}

// _sw2d_is_rotation of both placements at once, lane by lane the same
// tests: the columns' turn compared exactly (the negation is exact) and both
// squared lengths summed in the same two products.
_FORCE_INLINE_ bool _sw2d_are_rotations(const Matrix32 &p_a, const Matrix32 &p_b) {
	static_assert(sizeof(Matrix32) == 6 * sizeof(float), "a placement is six packed floats");
	_sw2d_lane a = _sw2d_load_lane(&p_a.cols[0].x); // x.x, x.y, y.x, y.y
	_sw2d_lane b = _sw2d_load_lane(&p_b.cols[0].x);
	_sw2d_lane x = __builtin_shufflevector(a, b, 0, 1, 4, 5);
	_sw2d_lane y = __builtin_shufflevector(a, b, 2, 3, 6, 7);
	_sw2d_lane turned = __builtin_shufflevector(x, x, 1, 0, 3, 2) * _sw2d_lane{ -1, 1, -1, 1 };
	_sw2d_lane sq = x * x;
	_sw2d_lane len2 = sq + __builtin_shufflevector(sq, sq, 1, 0, 3, 2);
	// Constants written as whole lanes: a splat of a constant is otherwise
	// built at run time.
	auto ok = (y == turned) & (_sw2d_abs_lane(len2 - _sw2d_lane{ 1.0f, 1.0f, 1.0f, 1.0f }) <= _sw2d_lane{ 1e-6f, 1e-6f, 1e-6f, 1e-6f });
	return _sw2d_lane_mask(ok) == 0xf;
}

// A collision object that uses shapes (a body or an area).
class ShapeOwner2DSW {
public:
	// A shape the owner uses was reconfigured.
	virtual void _shape_changed() = 0;
	// The shape is being freed: drop every slot that holds it.
	virtual void remove_shape(Shape2DSW *p_shape) = 0;

	virtual ~ShapeOwner2DSW() {}
};

class Shape2DSW {
	const Physics2DServer::ShapeType type;
	RID self;
	Rect2 aabb; // local bounds; set by configure (a concave polygon's part: by its constructor)
	bool configured = false;
	real_t custom_bias = 0; // stored for the contact solver; the narrow phase never reads it
	// Each owner with the number of its slots that hold this shape (>= 1).
	Map<ShapeOwner2DSW *, int> owners;

protected:
	// Stores the bounds, marks the shape configured and tells every owner.
	void configure(const Rect2 &p_aabb);
	// Stores the bounds of a part made for one query, which has no owners
	// and stays unconfigured.
	void set_part_bounds(const Rect2 &p_aabb) { aabb = p_aabb; }

public:
	// Fixed at construction, so that the solver's dispatch reads a field
	// rather than making a virtual call.
	_FORCE_INLINE_ Physics2DServer::ShapeType get_type() const { return type; }
	virtual bool is_concave() const { return false; }
	virtual bool contains_point(const Vector2 &p_point) const = 0;
	virtual void project_rangev(const Vector2 &p_normal, const Matrix32 &p_transform, real_t &r_min, real_t &r_max) const = 0;
	virtual void project_range_castv(const Vector2 &p_cast, const Vector2 &p_normal, const Matrix32 &p_transform, real_t &r_min, real_t &r_max) const = 0;
	// The first support point along p_normal; (0, 0) for a shape without one.
	virtual Vector2 get_support(const Vector2 &p_normal) const;
	// r_supports has room for two points; r_amount is 0, 1 or 2.
	virtual void get_supports(const Vector2 &p_normal, Vector2 *r_supports, int &r_amount) const = 0;
	// Local space in and out.
	virtual bool intersect_segment(const Vector2 &p_begin, const Vector2 &p_end, Vector2 &r_point, Vector2 &r_normal) const = 0;
	// About the local origin, the shape scaled by p_scale.
	virtual real_t get_moment_of_inertia(real_t p_mass, const Vector2 &p_scale) const = 0;
	virtual void set_data(const Variant &p_data) = 0;
	virtual Variant get_data() const = 0;

	// World-space supports of the shape placed by p_transform and swept by
	// p_cast; p_normal is a world direction.
	void get_supports_transformed_cast(const Vector2 &p_cast, const Vector2 &p_normal, const Matrix32 &p_transform, Vector2 *r_supports, int &r_amount) const;

	// The second half of get_supports_transformed_cast, shared with the
	// separating-axis code (which gathers the local supports without a
	// virtual call): maps r_amount local supports to world space and sweeps
	// them by p_cast. A single point becomes an edge when the cast is square
	// to p_normal (a zero cast counts as square); otherwise it moves to the
	// end of the motion when the cast runs along p_normal.
	static void _sweep_supports(const Vector2 &p_cast, const Vector2 &p_normal, const Matrix32 &p_transform, Vector2 *r_supports, int &r_amount);

	_FORCE_INLINE_ const Rect2 &get_aabb() const { return aabb; }
	_FORCE_INLINE_ bool is_configured() const { return configured; }
	void set_self(const RID &p_self) { self = p_self; }
	RID get_self() const { return self; }
	void set_custom_bias(real_t p_bias) { custom_bias = p_bias; }
	real_t get_custom_bias() const { return custom_bias; }

	void add_owner(ShapeOwner2DSW *p_owner);
	void remove_owner(ShapeOwner2DSW *p_owner);
	bool is_owner(ShapeOwner2DSW *p_owner) const;
	const Map<ShapeOwner2DSW *, int> &get_owners() const { return owners; }

	explicit Shape2DSW(Physics2DServer::ShapeType p_type) :
			type(p_type) {}
	virtual ~Shape2DSW();
};

// Shapes the collision solver never tests whole: it visits their convex parts.
class ConcaveShape2DSW : public Shape2DSW {
public:
	typedef void (*Callback)(void *p_userdata, Shape2DSW *p_convex);

	explicit ConcaveShape2DSW(Physics2DServer::ShapeType p_type) :
			Shape2DSW(p_type) {}
	bool is_concave() const override { return true; }
	// Calls p_callback once for each convex part whose bounds overlap
	// p_local_aabb (boxes that only touch do not).
	virtual void cull(const Rect2 &p_local_aabb, Callback p_callback, void *p_userdata) const = 0;
};

// The projections shared by the convex shapes: the virtual forms forward to
// the class's own non-virtual project_range, and the swept range is the union
// of the ranges at the start and at the end of the motion.
template <class S>
class ConvexShape2DBase : public Shape2DSW {
public:
	// Whether the separating-axis test has a faster road for a transform
	// whose basis is a rotation (_sw2d_is_rotation), so that the test is
	// worth making.
	static constexpr bool TAKES_ROTATION = false;

	explicit ConvexShape2DBase(Physics2DServer::ShapeType p_type) :
			Shape2DSW(p_type) {}

	_FORCE_INLINE_ void project_range_cast(const Vector2 &p_cast, const Vector2 &p_normal, const Matrix32 &p_transform, real_t &r_min, real_t &r_max) const {
		real_t mina, maxa, minb, maxb;
		static_cast<const S *>(this)->project_range(p_normal, p_transform, mina, maxa);
		Matrix32 moved = p_transform;
		moved.cols[2] += p_cast;
		static_cast<const S *>(this)->project_range(p_normal, moved, minb, maxb);
		r_min = mina < minb ? mina : minb;
		r_max = maxa > maxb ? maxa : maxb;
	}
	void project_rangev(const Vector2 &p_normal, const Matrix32 &p_transform, real_t &r_min, real_t &r_max) const override {
		static_cast<const S *>(this)->project_range(p_normal, p_transform, r_min, r_max);
	}
	void project_range_castv(const Vector2 &p_cast, const Vector2 &p_normal, const Matrix32 &p_transform, real_t &r_min, real_t &r_max) const override {
		project_range_cast(p_cast, p_normal, p_transform, r_min, r_max);
	}
};

// An infinite line bounding a solid half-plane: the points p with
// normal . p < d are solid, so the normal points out of the solid. The normal
// is stored as given (not normalised); its point on the line is
// normal * d / |normal|^2.
class LineShape2DSW : public Shape2DSW {
	Vector2 normal;
	real_t d = 0;

public:
	_FORCE_INLINE_ const Vector2 &get_normal() const { return normal; }
	_FORCE_INLINE_ real_t get_d() const { return d; }

	LineShape2DSW() :
			Shape2DSW(Physics2DServer::SHAPE_LINE) {}
	bool contains_point(const Vector2 &p_point) const override;
	void project_rangev(const Vector2 &p_normal, const Matrix32 &p_transform, real_t &r_min, real_t &r_max) const override;
	void project_range_castv(const Vector2 &p_cast, const Vector2 &p_normal, const Matrix32 &p_transform, real_t &r_min, real_t &r_max) const override;
	void get_supports(const Vector2 &p_normal, Vector2 *r_supports, int &r_amount) const override;
	bool intersect_segment(const Vector2 &p_begin, const Vector2 &p_end, Vector2 &r_point, Vector2 &r_normal) const override;
	real_t get_moment_of_inertia(real_t p_mass, const Vector2 &p_scale) const override;
	void set_data(const Variant &p_data) override;
	Variant get_data() const override;
};

// A ray from the local origin to (0, length).
class RayShape2DSW : public ConvexShape2DBase<RayShape2DSW> {
	real_t length = 0;

public:
	_FORCE_INLINE_ real_t get_length() const { return length; }

	void project_range(const Vector2 &p_normal, const Matrix32 &p_transform, real_t &r_min, real_t &r_max) const;

	RayShape2DSW() :
			ConvexShape2DBase(Physics2DServer::SHAPE_RAY) {}
	bool contains_point(const Vector2 &p_point) const override;
	void get_supports(const Vector2 &p_normal, Vector2 *r_supports, int &r_amount) const override;
	bool intersect_segment(const Vector2 &p_begin, const Vector2 &p_end, Vector2 &r_point, Vector2 &r_normal) const override;
	real_t get_moment_of_inertia(real_t p_mass, const Vector2 &p_scale) const override;
	void set_data(const Variant &p_data) override;
	Variant get_data() const override;
};

class SegmentShape2DSW : public ConvexShape2DBase<SegmentShape2DSW> {
	Vector2 a;
	Vector2 b; // right after a: get_ends reads them as a pair
	Vector2 n; // unit ((b - a).y, -(b - a).x); zero when a == b

public:
	_FORCE_INLINE_ const Vector2 &get_a() const { return a; }
	_FORCE_INLINE_ const Vector2 &get_b() const { return b; }
	// a and b, one after the other.
	_FORCE_INLINE_ const Vector2 *get_ends() const { return &a; }
	_FORCE_INLINE_ const Vector2 &get_normal() const { return n; }

	// The unit normal of the segment as placed by p_transform.
	_FORCE_INLINE_ Vector2 get_xformed_normal(const Matrix32 &p_transform) const {
		Vector2 w = _sw2d_normalized(_sw2d_xform(p_transform, b) - _sw2d_xform(p_transform, a));
		return Vector2(w.y, -w.x);
	}

	_FORCE_INLINE_ void project_range(const Vector2 &p_normal, const Matrix32 &p_transform, real_t &r_min, real_t &r_max) const {
		r_max = p_normal.dot(_sw2d_xform(p_transform, a));
		r_min = p_normal.dot(_sw2d_xform(p_transform, b));
		if (r_max < r_min) {
			real_t t = r_max;
			r_max = r_min;
			r_min = t;
		}
	}

	// project_range along four axes at once, lane by lane the same values.
	_FORCE_INLINE_ void project_range4(_sw2d_lane p_x, _sw2d_lane p_y, const Matrix32 &p_transform, _sw2d_lane &r_min, _sw2d_lane &r_max) const {
		_sw2d_lane da = _sw2d_dot_lane(p_x, p_y, _sw2d_xform(p_transform, a));
		_sw2d_lane db = _sw2d_dot_lane(p_x, p_y, _sw2d_xform(p_transform, b));
		auto swapped = da < db;
		r_max = swapped ? db : da;
		r_min = swapped ? da : db;
	}

	SegmentShape2DSW() :
			ConvexShape2DBase(Physics2DServer::SHAPE_SEGMENT) {}
	bool contains_point(const Vector2 &p_point) const override;
	_FORCE_INLINE_ void get_supports_inline(const Vector2 &p_normal, Vector2 *r_supports, int &r_amount) const {
		if (Math::abs(p_normal.dot(n)) > 0.99998) {
			r_supports[0] = a;
			r_supports[1] = b;
			r_amount = 2;
			return;
		}
		r_supports[0] = p_normal.dot(b - a) > 0 ? b : a;
		r_amount = 1;
	}
	void get_supports(const Vector2 &p_normal, Vector2 *r_supports, int &r_amount) const override;
	bool intersect_segment(const Vector2 &p_begin, const Vector2 &p_end, Vector2 &r_point, Vector2 &r_normal) const override;
	real_t get_moment_of_inertia(real_t p_mass, const Vector2 &p_scale) const override;
	void set_data(const Variant &p_data) override;
	Variant get_data() const override;

	// The concave polygon's parts: not configured, no owners, but with the
	// bounds of their ends (p_aabb), which the solver reads as the reach of
	// the part's numbers.
	SegmentShape2DSW(const Vector2 &p_a, const Vector2 &p_b, const Vector2 &p_n, const Rect2 &p_aabb)
	    : ConvexShape2DBase(Physics2DServer::SHAPE_SEGMENT), a(p_a), b(p_b), n(p_n) {
		set_part_bounds(p_aabb);
	}
};

class CircleShape2DSW : public ConvexShape2DBase<CircleShape2DSW> {
	real_t radius = 0;

public:
	_FORCE_INLINE_ real_t get_radius() const { return radius; }

	// Exact under a non-uniform scale (an ellipse).
	_FORCE_INLINE_ void project_range(const Vector2 &p_normal, const Matrix32 &p_transform, real_t &r_min, real_t &r_max) const {
		real_t d = p_normal.dot(p_transform.cols[2]);
		real_t s = _sw2d_length(_sw2d_basis_xform_inv(p_transform, p_normal)) * radius;
		r_min = d - s;
		r_max = d + s;
	}

	// project_range along four axes at once, lane by lane the same values.
	_FORCE_INLINE_ void project_range4(_sw2d_lane p_x, _sw2d_lane p_y, const Matrix32 &p_transform, _sw2d_lane &r_min, _sw2d_lane &r_max) const {
		_sw2d_lane d = _sw2d_dot_lane(p_x, p_y, p_transform.cols[2]);
		_sw2d_lane lx = _sw2d_dot_lane(p_x, p_y, p_transform.cols[0]);
		_sw2d_lane ly = _sw2d_dot_lane(p_x, p_y, p_transform.cols[1]);
		_sw2d_lane s = _sw2d_sqrt_lane(lx * lx + ly * ly) * _sw2d_splat(radius);
		r_min = d - s;
		r_max = d + s;
	}

	CircleShape2DSW() :
			ConvexShape2DBase(Physics2DServer::SHAPE_CIRCLE) {}
	bool contains_point(const Vector2 &p_point) const override;
	_FORCE_INLINE_ void get_supports_inline(const Vector2 &p_normal, Vector2 *r_supports, int &r_amount) const {
		r_supports[0] = p_normal * radius;
		r_amount = 1;
	}
	void get_supports(const Vector2 &p_normal, Vector2 *r_supports, int &r_amount) const override;
	bool intersect_segment(const Vector2 &p_begin, const Vector2 &p_end, Vector2 &r_point, Vector2 &r_normal) const override;
	real_t get_moment_of_inertia(real_t p_mass, const Vector2 &p_scale) const override;
	void set_data(const Variant &p_data) override;
	Variant get_data() const override;
};

// A box from -extents to +extents.
class RectangleShape2DSW : public ConvexShape2DBase<RectangleShape2DSW> {
	Vector2 half_extents;

public:
	_FORCE_INLINE_ const Vector2 &get_extents() const { return half_extents; }

	// The two axes a separating-axis test takes from a rectangle placed by
	// p_xform: its columns, normalised. A placement that flattens the box (a
	// zero column, or two parallel ones: the rectangle is then a segment or
	// a point) leaves columns that no longer span the plane, and a shape
	// beside the segment, or any shape but the point itself, would overlap
	// it along both: the lost axis is then the perpendicular of the one
	// left (the segment's normal), or, when neither is left, the world's x
	// and y.
	static _FORCE_INLINE_ void get_box_axes(const Matrix32 &p_xform, Vector2 &r_x, Vector2 &r_y) {
		Vector2 x = _sw2d_normalized(p_xform.cols[0]);
		Vector2 y = _sw2d_normalized(p_xform.cols[1]);
		if (_ERR_UNLIKELY(!_sw2d_unit_axes_span(x, y))) {
			BoxAxes axes = _unspanned_box_axes(p_xform);
			x = axes.x;
			y = axes.y;
		}
		r_x = x;
		r_y = y;
	}
	// get_box_axes where the normalised columns do not span the plane, out
	// of line; returned by value, so that the axes the common case keeps in
	// registers never have their addresses taken.
	struct BoxAxes {
		Vector2 x, y;
	};
	static BoxAxes _unspanned_box_axes(const Matrix32 &p_xform);

	// The same range as projecting the four transformed corners, computed
	// from the centre and the two half axes, in float.
	_FORCE_INLINE_ void project_range(const Vector2 &p_normal, const Matrix32 &p_transform, real_t &r_min, real_t &r_max) const {
		real_t c = p_normal.dot(p_transform.cols[2]);
		real_t r = std::fabs(p_normal.dot(p_transform.cols[0])) * half_extents.x + std::fabs(p_normal.dot(p_transform.cols[1])) * half_extents.y;
		r_min = c - r;
		r_max = c + r;
	}

	_FORCE_INLINE_ void project_range4(_sw2d_lane p_x, _sw2d_lane p_y, const Matrix32 &p_transform, _sw2d_lane &r_min, _sw2d_lane &r_max) const {
		_sw2d_lane c = _sw2d_dot_lane(p_x, p_y, p_transform.cols[2]);
		_sw2d_lane r = _sw2d_abs_lane(_sw2d_dot_lane(p_x, p_y, p_transform.cols[0])) * _sw2d_splat(half_extents.x) + _sw2d_abs_lane(_sw2d_dot_lane(p_x, p_y, p_transform.cols[1])) * _sw2d_splat(half_extents.y);
		r_min = c - r;
		r_max = c + r;
	}

	RectangleShape2DSW() :
			ConvexShape2DBase(Physics2DServer::SHAPE_RECTANGLE) {}
	bool contains_point(const Vector2 &p_point) const override;
	_FORCE_INLINE_ void get_supports_inline(const Vector2 &p_normal, Vector2 *r_supports, int &r_amount) const {
		if (Math::abs(p_normal.x) >= 0.99998) {
			real_t s = p_normal.x > 0 ? 1 : -1;
			r_supports[0] = Vector2(s * half_extents.x, half_extents.y);
			r_supports[1] = Vector2(s * half_extents.x, -half_extents.y);
			r_amount = 2;
			return;
		}
		if (Math::abs(p_normal.y) >= 0.99998) {
			real_t s = p_normal.y > 0 ? 1 : -1;
			r_supports[0] = Vector2(half_extents.x, s * half_extents.y);
			r_supports[1] = Vector2(-half_extents.x, s * half_extents.y);
			r_amount = 2;
			return;
		}
		r_supports[0] = Vector2(p_normal.x < 0 ? -half_extents.x : half_extents.x, p_normal.y < 0 ? -half_extents.y : half_extents.y);
		r_amount = 1;
	}
	void get_supports(const Vector2 &p_normal, Vector2 *r_supports, int &r_amount) const override;
	bool intersect_segment(const Vector2 &p_begin, const Vector2 &p_end, Vector2 &r_point, Vector2 &r_normal) const override;
	real_t get_moment_of_inertia(real_t p_mass, const Vector2 &p_scale) const override;
	void set_data(const Variant &p_data) override;
	Variant get_data() const override;

	// The unit axis from p_point toward the corner on its side (a zero local
	// coordinate counts as positive).
	_FORCE_INLINE_ Vector2 get_circle_axis(const Matrix32 &p_xform, const Matrix32 &p_xform_inv, const Vector2 &p_point) const {
		Vector2 local = _sw2d_xform(p_xform_inv, p_point);
		Vector2 corner(local.x < 0 ? -half_extents.x : half_extents.x, local.y < 0 ? -half_extents.y : half_extents.y);
		return _sw2d_normalized(_sw2d_xform(p_xform, corner) - p_point);
	}
	// The unit axis between this rectangle's corner facing the other's centre
	// and the other's corner facing this one's centre.
	_FORCE_INLINE_ Vector2 get_box_axis(const Matrix32 &p_xform, const Matrix32 &p_xform_inv, const RectangleShape2DSW *p_other, const Matrix32 &p_other_xform, const Matrix32 &p_other_xform_inv) const {
		Vector2 p = _sw2d_xform(p_xform_inv, p_other_xform.cols[2]);
		Vector2 a = _sw2d_xform(p_xform, Vector2(p.x < 0 ? -half_extents.x : half_extents.x, p.y < 0 ? -half_extents.y : half_extents.y));
		Vector2 q = _sw2d_xform(p_other_xform_inv, p_xform.cols[2]);
		const Vector2 &oe = p_other->half_extents;
		Vector2 b = _sw2d_xform(p_other_xform, Vector2(q.x < 0 ? -oe.x : oe.x, q.y < 0 ? -oe.y : oe.y));
		return _sw2d_normalized(a - b);
	}
};

// Every point within radius of the segment from (0, -height/2) to
// (0, height/2).
class CapsuleShape2DSW : public ConvexShape2DBase<CapsuleShape2DSW> {
	real_t radius = 0;
	real_t height = 0;

public:
	_FORCE_INLINE_ real_t get_radius() const { return radius; }
	_FORCE_INLINE_ real_t get_height() const { return height; }

	_FORCE_INLINE_ void project_range(const Vector2 &p_normal, const Matrix32 &p_transform, real_t &r_min, real_t &r_max) const {
		// The extent of the core segment along the normal plus the radius
		// measured through the basis, as the circle does: the same range as
		// the support point and its mirror for a rotation, without the
		// normalisation.
		real_t c = p_normal.dot(p_transform.cols[2]);
		real_t r = Math::abs(p_normal.dot(p_transform.cols[1])) * height * 0.5f + _sw2d_length(_sw2d_basis_xform_inv(p_transform, p_normal)) * radius;
		r_min = c - r;
		r_max = c + r;
	}

	_FORCE_INLINE_ void project_range4(_sw2d_lane p_x, _sw2d_lane p_y, const Matrix32 &p_transform, _sw2d_lane &r_min, _sw2d_lane &r_max) const {
		_sw2d_lane c = _sw2d_dot_lane(p_x, p_y, p_transform.cols[2]);
		_sw2d_lane lx = _sw2d_dot_lane(p_x, p_y, p_transform.cols[0]);
		_sw2d_lane ly = _sw2d_dot_lane(p_x, p_y, p_transform.cols[1]);
		// (|ly| * height) * 0.5 is exact in double, as height * 0.5 is.
		_sw2d_lane r = _sw2d_double_sum(_sw2d_abs_lane(ly), double(height) * 0.5, _sw2d_sqrt_lane(lx * lx + ly * ly) * _sw2d_splat(radius), 1.0);
		r_min = c - r;
		r_max = c + r;
	}

	CapsuleShape2DSW() :
			ConvexShape2DBase(Physics2DServer::SHAPE_CAPSULE) {}
	bool contains_point(const Vector2 &p_point) const override;
	_FORCE_INLINE_ void get_supports_inline(const Vector2 &p_normal, Vector2 *r_supports, int &r_amount) const {
		if (Math::abs(p_normal.y) < 2.0000000000020002e-05) {
			Vector2 side = _sw2d_normalized(Vector2(p_normal.x, 0)) * radius;
			r_supports[0] = side + Vector2(0, height * 0.5f);
			r_supports[1] = side - Vector2(0, height * 0.5f);
			r_amount = 2;
			return;
		}
		r_supports[0] = p_normal * radius + Vector2(0, p_normal.y > 0 ? height * 0.5f : -height * 0.5f);
		r_amount = 1;
	}
	void get_supports(const Vector2 &p_normal, Vector2 *r_supports, int &r_amount) const override;
	bool intersect_segment(const Vector2 &p_begin, const Vector2 &p_end, Vector2 &r_point, Vector2 &r_normal) const override;
	real_t get_moment_of_inertia(real_t p_mass, const Vector2 &p_scale) const override;
	void set_data(const Variant &p_data) override;
	Variant get_data() const override;
};

// A convex polygon: its vertices, each with the outward unit normal of the
// edge that starts there (edge i runs from point i to point i + 1, the last
// back to point 0). The normals are made outward whatever the winding, so a
// clockwise list supports and hits the same side as the counter-clockwise
// one. Empty until the first accepted set_data; an empty polygon collides
// with nothing.
class ConvexPolygonShape2DSW : public ConvexShape2DBase<ConvexPolygonShape2DSW> {
public:
	static constexpr bool TAKES_ROTATION = true;

	struct Point {
		Vector2 pos;
		Vector2 normal;
	};

	// Past this many points a range comes from two support searches over
	// the points' convex hull (a binary search on the hull's edge normals,
	// then a step or two to the farthest vertex) instead of a pass over
	// every point: O(log n) per axis rather than O(n), so that the
	// separating-axis test of an n-point polygon, which tries O(n) axes,
	// stays O(n log n). The hull's extremes are the points' extremes.
	static constexpr int SEARCH_MIN_POINTS = 64;

private:
	Point *points = nullptr;
	int point_count = 0;
	// The convex hull of the points, counter-clockwise (a left turn has a
	// positive cross product), without collinear points: hull_count
	// vertices, stored as hull_count edge-normal angles, then the vertices'
	// x and y. Angle k (ascending; a pseudo-angle in (-2, 2], which orders
	// directions as their angles in (-pi, pi] do) is that of the outward normal
	// of the edge that ends at vertex k, so vertex k lies farthest along
	// every direction whose angle is from angle k up to angle k + 1.
	float *hull = nullptr;
	int hull_count = 0;
	// The positions again, four points per block of eight floats as x0..x3
	// then y0..y3, the last block filled up with the first point; kept for
	// project_range. After the blocks, each edge's unit axis (x, y), turned
	// as get_xformed_segment_normal turns it. Then, in blocks of eight floats
	// as the positions, those unit axes again and each edge's vector (next
	// point - point), for get_xformed_segment_normals4; lanes past the last
	// edge repeat it. Then, for project_range4, each position of the blocks
	// (the fill included) as x, x, x, x, y, y, y, y. Then the edge normals
	// in blocks, for get_supports_inline; the fill is NaN, which passes no
	// test and beats no distance. Then, for a convex outline, the point
	// farthest behind each edge (get_point_behind).
	// Then, for at most SEARCH_MIN_POINTS points, each edge's own range (see
	// get_own_ranges4) in blocks of eight floats as lo0..lo3 then hi0..hi3.
	// Last, for a convex outline of at most SEARCH_MIN_POINTS points whose
	// normals stand apart, each edge's face record (see get_face_record).
	float *lanes = nullptr;
	// The face records in the lanes, or null.
	const float *face_records = nullptr;
	// The edge normal blocks in the lanes (see get_normal_lanes).
	const float *normal_lanes = nullptr;
	// Whether the edges' own axes point outward (the points wound
	// counter-clockwise); for a convex outline.
	bool axes_outward = false;
	int lane_blocks = 0;
	// The points go once around a strictly convex outline (every turn to
	// one side, no three in a line) and the normals are the edges' own.
	bool convex_outline = false;
	// A convex outline whose neighbouring edge normals are more than
	// 0.0141 rad apart (a dot of at most 0.9999): a direction that passes
	// the support edge test on one edge passes it on no other.
	bool normals_apart = false;
	// No two of the edges' unit axes (see lanes) stand apart: a point, a
	// segment, or a sliver so thin that every edge's axis rounds to one
	// line. Its axes cannot tell apart two points along that line.
	bool flat = true;
	// Twice the sum of the magnitudes of the bounds' corner coordinates: a
	// scale above every coordinate of the points, for the solver's slack of
	// rounding.
	real_t extent_scale = 0;

	// For get_supports_inline: of the edges from lane block p_from on that
	// pass the support edge test along p_normal (block p_from's lanes do),
	// the one whose normal is the nearest to it (by the sine of the angle),
	// the first of equal ones.
	int _nearest_support_edge(const Vector2 &p_normal, int p_from) const;
	// The ends of the face edge p_edge lies on: with the neighbouring edges
	// of the same normal to rounding (an outline passing straight through a
	// point).
	// Edge p_edge alone stops short of the face, and an edge-against-edge
	// contact whose other edge lies beside the rest of the face was made
	// along the line beyond this polygon.
	void _face_of_edge(int p_edge, int &r_first, int &r_last) const;

public:
	_FORCE_INLINE_ int get_point_count() const { return point_count; }
	_FORCE_INLINE_ bool is_convex_outline() const { return convex_outline; }
	_FORCE_INLINE_ bool are_normals_apart() const { return normals_apart; }
	_FORCE_INLINE_ bool is_flat() const { return flat; }
	_FORCE_INLINE_ real_t get_extent_scale() const { return extent_scale; }
	// For a convex outline, the point farthest behind edge p_idx (least
	// along its outward normal); the lanes keep it after the normal blocks.
	_FORCE_INLINE_ int get_point_behind(int p_idx) const { return int(lanes[lane_blocks * 64 + point_count * 2 + p_idx]); }
	// Whether get_own_ranges4 holds the edges' ranges (a polygon of at most
	// SEARCH_MIN_POINTS points; a larger one searches its hull instead).
	_FORCE_INLINE_ bool has_own_ranges() const { return point_count <= SEARCH_MIN_POINTS; }
	// For the edges p_first (a multiple of 4) to p_first + 3, the least and
	// greatest of the points along each edge's own unit axis (the one
	// get_xformed_segment_normal turns by a rotation), local; lanes past the
	// last edge repeat it. Under a basis that is a rotation the placed
	// polygon's range along the turned axis u is this one moved by
	// u . origin, to rounding: two additions instead of a pass over the
	// points.
	_FORCE_INLINE_ void get_own_ranges4(int p_first, _sw2d_lane &r_lo, _sw2d_lane &r_hi) const {
		const float *own = lanes + lane_blocks * 64 + point_count * 3 + p_first * 2;
		r_lo = _sw2d_load_lane(own);
		r_hi = _sw2d_load_lane(own + 4);
	}
	// get_own_ranges4 for one edge; true when the edge's own axis is its
	// outward normal (the points wound counter-clockwise), so that the edge
	// lies at the range's greater end, else at its lesser end.
	_FORCE_INLINE_ bool get_own_range(int p_idx, real_t &r_lo, real_t &r_hi) const {
		unsigned idx = unsigned(p_idx);
		const float *own = lanes + lane_blocks * 64 + point_count * 3 + (idx / 4) * 8 + idx % 4;
		r_lo = own[0];
		r_hi = own[4];
		const float *axis = lanes + lane_blocks * 8 + p_idx * 2;
		return axis[0] * points[p_idx].normal.x + axis[1] * points[p_idx].normal.y > 0;
	}
	// For a convex outline of at most SEARCH_MIN_POINTS points whose normals
	// stand apart, edge p_idx's eight floats, local: its own unit axis (x, y;
	// see get_xformed_segment_normal) and its own range along it (lo, hi; see
	// get_own_ranges4); its vector e (next point - point, x, y) and e . point,
	// e . next point. Null for any other polygon.
	_FORCE_INLINE_ const float *get_face_record(int p_idx) const { return face_records ? face_records + p_idx * 8 : nullptr; }
	_FORCE_INLINE_ bool has_face_records() const { return face_records != nullptr; }
	_FORCE_INLINE_ bool are_axes_outward() const { return axes_outward; }
	// The greatest float not above 0.99998: a float passes d > 0.99998 (a
	// double comparison) exactly when it passes d > SUPPORT_EDGE_DOT.
	static constexpr float SUPPORT_EDGE_DOT = 0x1.fffd6p-1f;
	_FORCE_INLINE_ int get_hull_count() const { return hull_count; }

	// Hull vertex p_idx (see hull).
	_FORCE_INLINE_ Vector2 get_hull_point(int p_idx) const { return Vector2(hull[hull_count + p_idx * 2], hull[hull_count + p_idx * 2 + 1]); }
	// The least and greatest of p_x * x + p_y * y over the points, from the
	// hull search, with the products the pass over the points would take;
	// false (and nothing written) when the extremes are not finite, where
	// the pass decides how NaN and infinities combine.
	bool hull_range(real_t p_x, real_t p_y, real_t &r_min, real_t &r_max) const;
	_FORCE_INLINE_ const Point *get_points() const { return points; }
	_FORCE_INLINE_ const Vector2 &get_point(int p_idx) const { return points[p_idx].pos; }
	// The position lanes (see lanes below).
	_FORCE_INLINE_ const float *get_lanes() const { return lanes; }
	// The edge normals of the points in the same blocks (see lanes below).
	_FORCE_INLINE_ const float *get_normal_lanes() const { return normal_lanes; }

	_FORCE_INLINE_ Vector2 get_xformed_segment_normal(const Matrix32 &p_xform, int p_idx) const {
		// The transformed edge: the origin cancels out.
		Vector2 n = _sw2d_edge_axis(_sw2d_basis_xform(p_xform, points[(p_idx + 1) == point_count ? 0 : (p_idx + 1)].pos - points[p_idx].pos));
		return Vector2(n.y, -n.x);
	}
	// The same, p_rotation: the basis is a rotation (_sw2d_is_rotation), which
	// turns the unit axis kept at set_data without normalising it again (the
	// axis may then differ from the other form's in the last place).
	_FORCE_INLINE_ Vector2 get_xformed_segment_normal(const Matrix32 &p_xform, bool p_rotation, int p_idx) const {
		if (p_rotation) {
			const float *axis = lanes + lane_blocks * 8 + p_idx * 2;
			return _sw2d_basis_xform(p_xform, Vector2(axis[0], axis[1]));
		}
		return get_xformed_segment_normal(p_xform, p_idx);
	}

	// The unit direction of edge p_idx (from its point toward the next),
	// local: its own axis (see get_own_ranges4) turned a quarter back; (0, 0)
	// for an edge of no length.
	_FORCE_INLINE_ Vector2 get_edge_direction(int p_idx) const {
		const float *axis = lanes + lane_blocks * 8 + p_idx * 2;
		return Vector2(-axis[1], axis[0]);
	}

	// get_xformed_segment_normal(p_xform, p_rotation, i) for the edges i from
	// p_first (a multiple of 4) to p_first + 3, lane by lane the same axes.
	_FORCE_INLINE_ void get_xformed_segment_normals4(const Matrix32 &p_xform, bool p_rotation, int p_first, _sw2d_lane &r_x, _sw2d_lane &r_y) const {
		const Vector2 *c = p_xform.cols;
		if (p_rotation) {
			const float *axis = lanes + lane_blocks * 8 + point_count * 2 + p_first * 2;
			_sw2d_lane ax = _sw2d_load_lane(axis);
			_sw2d_lane ay = _sw2d_load_lane(axis + 4);
			r_x = _sw2d_splat(c[0].x) * ax + _sw2d_splat(c[1].x) * ay;
			r_y = _sw2d_splat(c[0].y) * ax + _sw2d_splat(c[1].y) * ay;
			return;
		}
		const float *edge = lanes + lane_blocks * 16 + point_count * 2 + p_first * 2;
		_sw2d_lane ex = _sw2d_load_lane(edge);
		_sw2d_lane ey = _sw2d_load_lane(edge + 4);
		_sw2d_lane nx = _sw2d_splat(c[0].x) * ex + _sw2d_splat(c[1].x) * ey;
		_sw2d_lane ny = _sw2d_splat(c[0].y) * ex + _sw2d_splat(c[1].y) * ey;
		_sw2d_edge_axis_lane(nx, ny);
		r_x = ny;
		r_y = -nx;
	}

	// The placed points p_first (a multiple of 4) to p_first + 3, as
	// _sw2d_xform(p_xform, get_point(i)); past the last point the lanes hold point 0.
	_FORCE_INLINE_ void get_xformed_points4(const Matrix32 &p_xform, int p_first, _sw2d_lane &r_x, _sw2d_lane &r_y) const {
		const Vector2 *c = p_xform.cols;
		_sw2d_lane px = _sw2d_load_lane(lanes + p_first * 2);
		_sw2d_lane py = _sw2d_load_lane(lanes + p_first * 2 + 4);
		r_x = (_sw2d_splat(c[0].x) * px + _sw2d_splat(c[1].x) * py) + _sw2d_splat(c[2].x);
		r_y = (_sw2d_splat(c[0].y) * px + _sw2d_splat(c[1].y) * py) + _sw2d_splat(c[2].y);
	}

	// project_range along four axes at once, lane by lane the same values:
	// each lane keeps the four running extremes project_range keeps (one per
	// point position in a block, in the same order) and merges them as it
	// does.
	_FORCE_INLINE_ void project_range4(_sw2d_lane p_x, _sw2d_lane p_y, const Matrix32 &p_transform, _sw2d_lane &r_min, _sw2d_lane &r_max) const {
		if (point_count == 0) {
			r_min = r_max = _sw2d_splat(0);
			return;
		}
		_sw2d_lane lx = _sw2d_dot_lane(p_x, p_y, p_transform.cols[0]);
		_sw2d_lane ly = _sw2d_dot_lane(p_x, p_y, p_transform.cols[1]);
		if (point_count > SEARCH_MIN_POINTS) {
			_sw2d_lane l, h;
			bool found = true;
			for (int k = 0; k < 4 && found; k++) {
				real_t lo_k, hi_k;
				found = hull_range(lx[k], ly[k], lo_k, hi_k);
				l[k] = lo_k;
				h[k] = hi_k;
			}
			if (found) {
				_sw2d_lane c = _sw2d_dot_lane(p_x, p_y, p_transform.cols[2]);
				r_min = l + c;
				r_max = h + c;
				return;
			}
		}
		const float *splats = lanes + lane_blocks * 24 + point_count * 2;
		_sw2d_lane hi[4], lo[4];
		for (int k = 0; k < 4; k++) {
			hi[k] = lo[k] = lx * _sw2d_load_lane(splats + k * 8) + ly * _sw2d_load_lane(splats + k * 8 + 4);
		}
		for (int b = 1; b < lane_blocks; b++) {
			const float *block = splats + b * 32;
			for (int k = 0; k < 4; k++) {
				_sw2d_lane d = lx * _sw2d_load_lane(block + k * 8) + ly * _sw2d_load_lane(block + k * 8 + 4);
				hi[k] = _sw2d_max_lane(d, hi[k]);
				lo[k] = _sw2d_min_lane(d, lo[k]);
			}
		}
		_sw2d_lane h = hi[0];
		_sw2d_lane l = lo[0];
		for (int k = 1; k < 4; k++) {
			h = _sw2d_max_lane(hi[k], h);
			l = _sw2d_min_lane(lo[k], l);
		}
		_sw2d_lane c = _sw2d_dot_lane(p_x, p_y, p_transform.cols[2]);
		r_min = l + c;
		r_max = h + c;
	}

	// Projects through the basis once and then dots the local points: the
	// same range as transforming every point. An empty polygon gives [0, 0].
	_FORCE_INLINE_ void project_range(const Vector2 &p_normal, const Matrix32 &p_transform, real_t &r_min, real_t &r_max) const {
		if (point_count == 0) {
			r_min = r_max = 0;
			return;
		}
		// Four points at a time over the lanes (see lanes below): the same
		// products and sums per point as one at a time, and the extremes of a
		// set do not depend on the order they are taken in. A NaN first point
		// fills every lane and wins, a later NaN is skipped, as one pair of
		// running extremes would do.
		Vector2 ln = _sw2d_basis_xform_inv(p_transform, p_normal);
		if (point_count > SEARCH_MIN_POINTS && hull_range(ln.x, ln.y, r_min, r_max)) {
			real_t c = p_normal.dot(p_transform.cols[2]);
			r_min += c;
			r_max += c;
			return;
		}
		_sw2d_lane nx = { ln.x, ln.x, ln.x, ln.x };
		_sw2d_lane ny = { ln.y, ln.y, ln.y, ln.y };
		_sw2d_lane hi4 = nx * _sw2d_load_lane(lanes) + ny * _sw2d_load_lane(lanes + 4);
		_sw2d_lane lo4 = hi4;
		for (int b = 1; b < lane_blocks; b++) {
			_sw2d_lane d = nx * _sw2d_load_lane(lanes + b * 8) + ny * _sw2d_load_lane(lanes + b * 8 + 4);
			hi4 = d > hi4 ? d : hi4;
			lo4 = d < lo4 ? d : lo4;
		}
		real_t hi = hi4[0];
		real_t lo = lo4[0];
		for (int k = 1; k < 4; k++) {
			hi = hi4[k] > hi ? hi4[k] : hi;
			lo = lo4[k] < lo ? lo4[k] : lo;
		}
		real_t c = p_normal.dot(p_transform.cols[2]);
		r_min = lo + c;
		r_max = hi + c;
	}

	ConvexPolygonShape2DSW() :
			ConvexShape2DBase(Physics2DServer::SHAPE_CONVEX_POLYGON) {}
	bool contains_point(const Vector2 &p_point) const override;
	// The edge whose normal is within 0.99998 of p_normal (of several, the
	// nearest to it, the first of equal ones), else the farthest vertex (the
	// first of equal ones, none beyond -1e10 or NaN); nothing for an empty
	// polygon. Four points at a time: the first edge whose lane passes
	// (where the normals stand apart no other edge can pass), else the
	// greatest distance (NaN never wins) and then the first point at it.
	// r_edge, when given, is set to the edge's index when an edge is found;
	// the supports are then the ends of its face (see _face_of_edge).
	// Two edges meeting at a corner 0.002 rad apart both pass; the first
	// need not be the face along p_normal, and on a long edge the contacts
	// it made lay far beyond the other shape.
	_FORCE_INLINE_ void get_supports_inline(const Vector2 &p_normal, Vector2 *r_supports, int &r_amount, int *r_edge = nullptr) const {
		static_assert(double(SUPPORT_EDGE_DOT) <= 0.99998 && double(SUPPORT_EDGE_DOT) + 0x1p-24 > 0.99998, "the edge test's bound");
		if (point_count == 0) {
			r_amount = 0;
			return;
		}
		_sw2d_lane nx = _sw2d_splat(p_normal.x);
		_sw2d_lane ny = _sw2d_splat(p_normal.y);
		const float *normals = get_normal_lanes();
		for (int b = 0; b < lane_blocks; b++) {
			_sw2d_lane dot = _sw2d_load_lane(normals + b * 8) * nx + _sw2d_load_lane(normals + b * 8 + 4) * ny;
			int edge = _sw2d_lane_mask(dot > _sw2d_splat(SUPPORT_EDGE_DOT));
			if (edge) {
				int i = b * 4 + __builtin_ctz(edge);
				int first = i;
				int last = (i + 1) == point_count ? 0 : (i + 1);
				if (_ERR_UNLIKELY(!normals_apart)) {
					int nearest = _nearest_support_edge(p_normal, b);
					i = nearest >= 0 ? nearest : i;
					_face_of_edge(i, first, last);
				}
				r_supports[0] = points[first].pos;
				r_supports[1] = points[last].pos;
				r_amount = 2;
				if (r_edge) {
					*r_edge = i;
				}
				return;
			}
		}
		_sw2d_lane hi = _sw2d_splat(-1e10f);
		for (int b = 0; b < lane_blocks; b++) {
			_sw2d_lane d = nx * _sw2d_load_lane(lanes + b * 8) + ny * _sw2d_load_lane(lanes + b * 8 + 4);
			hi = _sw2d_max_lane(d, hi);
		}
		real_t best = hi[0];
		for (int k = 1; k < 4; k++) {
			best = hi[k] > best ? hi[k] : best;
		}
		if (!(best > -1e10f)) {
			r_amount = 0;
			return;
		}
		for (int b = 0; b < lane_blocks; b++) {
			_sw2d_lane d = nx * _sw2d_load_lane(lanes + b * 8) + ny * _sw2d_load_lane(lanes + b * 8 + 4);
			int at = _sw2d_lane_mask(d == _sw2d_splat(best));
			if (at) {
				r_supports[0] = points[b * 4 + __builtin_ctz(at)].pos;
				r_amount = 1;
				return;
			}
		}
		r_amount = 0; // not reached: the same products give the same greatest one
	}
	void get_supports(const Vector2 &p_normal, Vector2 *r_supports, int &r_amount) const override;
	bool intersect_segment(const Vector2 &p_begin, const Vector2 &p_end, Vector2 &r_point, Vector2 &r_normal) const override;
	real_t get_moment_of_inertia(real_t p_mass, const Vector2 &p_scale) const override;
	void set_data(const Variant &p_data) override;
	Variant get_data() const override;

	~ConvexPolygonShape2DSW() override;
};

// Independent segments over a table of shared end points, under a bounding
// volume tree. The tree is stored in pre-order (an inner node, its left
// subtree, its right subtree); over n segments it has n leaves, each holding
// one segment, and n - 1 inner nodes. Walks keep a stack of at most bvh_depth
// node indices on the call stack. An empty shape has no tree: walks visit
// nothing.
class ConcavePolygonShape2DSW : public ConcaveShape2DSW {
public:
	struct Segment {
		int points[2];
	};

	struct BVH {
		Rect2 aabb;
		int left; // -1 for a leaf
		int right; // the right child, or in a leaf the segment's index
	};

	// At most 2^28 segments, so that node indices (2n - 1 nodes) stay well
	// inside 32-bit integers.
	static constexpr int MAX_SEGMENTS = 1 << 28;

private:
	Vector<Segment> segments;
	Vector<Vector2> points;
	Vector<BVH> bvh;
	int bvh_depth = 1; // levels of the tree; the root's level is 1

	int _generate_bvh(BVH *p_bvh, int p_len, int p_depth);

public:
	_FORCE_INLINE_ int get_segment_count() const { return segments.size(); }
	_FORCE_INLINE_ int get_bvh_depth() const { return bvh_depth; }
	const Vector<BVH> &get_bvh() const { return bvh; }
	const Vector<Vector2> &get_points() const { return points; }
	const Vector<Segment> &get_segments() const { return segments; }

	ConcavePolygonShape2DSW() :
			ConcaveShape2DSW(Physics2DServer::SHAPE_CONCAVE_POLYGON) {}
	bool contains_point(const Vector2 &p_point) const override;
	// A concave outline has no meaningful single range: both write nothing.
	void project_rangev(const Vector2 &p_normal, const Matrix32 &p_transform, real_t &r_min, real_t &r_max) const override;
	void project_range_castv(const Vector2 &p_cast, const Vector2 &p_normal, const Matrix32 &p_transform, real_t &r_min, real_t &r_max) const override;
	void get_supports(const Vector2 &p_normal, Vector2 *r_supports, int &r_amount) const override;
	bool intersect_segment(const Vector2 &p_begin, const Vector2 &p_end, Vector2 &r_point, Vector2 &r_normal) const override;
	real_t get_moment_of_inertia(real_t p_mass, const Vector2 &p_scale) const override;
	void set_data(const Variant &p_data) override;
	Variant get_data() const override;

	void cull(const Rect2 &p_local_aabb, Callback p_callback, void *p_userdata) const override;
};
