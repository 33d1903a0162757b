#pragma once

// The 3D collision shapes of the physics engine's narrow phase.
//
// A shape is geometry in its own frame and has no position: every query that
// needs a placement receives the world Transform from the caller. The base
// class keeps what every shape shares: its own server handle, its local
// bounding box (all zero until the first configure), the configured flag
// (set by configure, never cleared), the custom solver bias (stored for the
// body pair; the shapes never read it) and the counted table of the
// collision objects that use it.
//
// Type numbers (PhysicsServer::ShapeType) order a pair in the collision
// solver: plane 0, ray 1, sphere 2, box 3, capsule 4, convex polygon 5,
// concave polygon 6 (also the face shape, which is convex), height map 7.
// Code that dispatches on the number tests is_concave first.
//
// Conventions shared by all shapes:
// - get_support, get_supports and intersect_segment work in the shape's own
//   frame; the caller carries directions and segments in. project_range
//   takes a world axis and the shape's world transform.
// - get_supports reports the support feature along a unit direction: 1 point
//   (a vertex), 2 (an edge, when |dot(n, edge direction)| <
//   SUPPORT_EDGE_THRESHOLD), 3 or more (a face, when dot(n, face normal) >
//   SUPPORT_FACE_THRESHOLD) or 0 (no support).
// - Every accepted set_data ends with configure, which tells every owner. A
//   refused one prints the reason and changes nothing. Non-finite numbers are
//   refused by every kind: they would spread NaN into boxes, broad phases
//   and sorted trees. Negative sizes (radii, lengths, heights, extents) are
//   stored as their absolute values, so boxes never have a negative size and
//   supports never point inward.
//
// The convex kinds are final and define their projections and supports in
// this header, so that the separating-axis tests, which hold typed pointers,
// call them without a virtual dispatch and can inline them.

#include "core/map.h"
#include "core/math/aabb.h"
#include "core/math/geometry.h"
#include "core/math/transform.h"
#include "core/rid.h"
#include "core/variant.h"
#include "core/vector.h"
#include "servers/physics_server.h"

#include <cmath>
#include <cstring>
#if defined(__SSE__)
#include <xmmintrin.h>
#endif

// Support thresholds, compared in double with single-precision dot products.
// An edge is the support feature when it is nearly square to the direction,
// a face when its normal is nearly the direction.
static constexpr double SUPPORT_EDGE_THRESHOLD = 0.0002;
static constexpr double SUPPORT_FACE_THRESHOLD = 0.9998;

// Four floats handled as one (SSE on x86-64, NEON on ARM); element-wise
// arithmetic rounds as the scalar operations do.
typedef float _sw3d_lane __attribute__((vector_size(16)));

_FORCE_INLINE_ _sw3d_lane _sw3d_splat(float p_v) {
	return _sw3d_lane{ p_v, p_v, p_v, p_v };
}

// Four floats from p_src, which need not be aligned to 16.
_FORCE_INLINE_ _sw3d_lane _sw3d_load(const float *p_src) {
	_sw3d_lane v;
	memcpy(&v, p_src, sizeof(v));
	return v;
}

// The correctly rounded float square root (the same value as the double
// square root rounded to float), without the branch that sets errno for a
// negative argument (the engine builds with math errno on, and the builtin
// keeps that branch and its call): one instruction.
_FORCE_INLINE_ real_t _sw3d_sqrt(real_t p_v) {
#if defined(__SSE__)
	return _mm_cvtss_f32(_mm_sqrt_ss(_mm_set_ss(p_v)));
#else
	return std::sqrt(p_v);
#endif
}

// Vector3::length as it makes it, without the errno branch of its double
// square root: the float square root of the same float sum is the double
// one rounded to float (a double has more than twice a float's bits), so
// the value is the same.
_FORCE_INLINE_ real_t _sw3d_length(const Vector3 &p_v) {
	return _sw3d_sqrt(p_v.length_squared());
}

// Vector3::normalize inlined for the query road: the same result, and a
// vector of length 0 stays zero.
_FORCE_INLINE_ Vector3 _sw3d_normalized(const Vector3 &p_v) {
	real_t l = _sw3d_sqrt(p_v.x * p_v.x + p_v.y * p_v.y + p_v.z * p_v.z);
	if (l == 0) {
		return Vector3();
	}
	real_t il = real_t(1.0) / l;
	return Vector3(p_v.x * il, p_v.y * il, p_v.z * il);
}

_FORCE_INLINE_ bool _sw3d_finite(real_t p_v) {
	return std::isfinite(p_v);
}

_FORCE_INLINE_ bool _sw3d_finite(const Vector3 &p_v) {
	return std::isfinite(p_v.x) && std::isfinite(p_v.y) && std::isfinite(p_v.z);
}

_FORCE_INLINE_ bool _sw3d_finite(const Transform &p_t) {
	return _sw3d_finite(p_t.basis.get_axis(0)) && _sw3d_finite(p_t.basis.get_axis(1)) && _sw3d_finite(p_t.basis.get_axis(2)) && _sw3d_finite(p_t.origin);
}

// For four arcs (c, d) of a hull's Gauss map, e = d x c, a bit each: whether
// the arc (a, b) of the other shape's map crosses it. The arcs cross when
// c and d lie on opposite sides of the plane of a and b, a and b on opposite
// sides of the plane of c and d, and the two arcs in one hemisphere; w is
// b x a, each of a, b and w given by its components in lanes of their own
// (p_s[0..8]: ax, ay, az, bx, by, bz, wx, wy, wz). A zero arc crosses
// nothing.
_FORCE_INLINE_ int _sw3d_arcs_cross4_splat(_sw3d_lane p_cx, _sw3d_lane p_cy, _sw3d_lane p_cz, _sw3d_lane p_dx, _sw3d_lane p_dy, _sw3d_lane p_dz, _sw3d_lane p_ex, _sw3d_lane p_ey, _sw3d_lane p_ez, const _sw3d_lane *p_s) {
	_sw3d_lane cba = p_cx * p_s[6] + p_cy * p_s[7] + p_cz * p_s[8];
	_sw3d_lane dba = p_dx * p_s[6] + p_dy * p_s[7] + p_dz * p_s[8];
	_sw3d_lane adc = p_ex * p_s[0] + p_ey * p_s[1] + p_ez * p_s[2];
	_sw3d_lane bdc = p_ex * p_s[3] + p_ey * p_s[4] + p_ez * p_s[5];
	_sw3d_lane zero = _sw3d_splat(0);
	auto cross = (cba * dba < zero) & (adc * bdc < zero) & (cba * bdc > zero);
#if defined(__SSE__)
	// Each lane all ones or zero: its sign bit is the lane's bit.
	return _mm_movemask_ps(reinterpret_cast<__m128>(cross));
#else
	return (cross[0] & 1) | (cross[1] & 2) | (cross[2] & 4) | (cross[3] & 8);
#endif
}

// _sw3d_arcs_cross4_splat of the arc (p_a, p_b), p_bxa = p_b x p_a.
_FORCE_INLINE_ int _sw3d_arcs_cross4(_sw3d_lane p_cx, _sw3d_lane p_cy, _sw3d_lane p_cz, _sw3d_lane p_dx, _sw3d_lane p_dy, _sw3d_lane p_dz, _sw3d_lane p_ex, _sw3d_lane p_ey, _sw3d_lane p_ez, const Vector3 &p_a, const Vector3 &p_b, const Vector3 &p_bxa) {
	const _sw3d_lane s[9] = { _sw3d_splat(p_a.x), _sw3d_splat(p_a.y), _sw3d_splat(p_a.z), _sw3d_splat(p_b.x), _sw3d_splat(p_b.y), _sw3d_splat(p_b.z), _sw3d_splat(p_bxa.x), _sw3d_splat(p_bxa.y), _sw3d_splat(p_bxa.z) };
	return _sw3d_arcs_cross4_splat(p_cx, p_cy, p_cz, p_dx, p_dy, p_dz, p_ex, p_ey, p_ez, s);
}

class ShapeSW;

// A collision object that uses shapes (a body or an area).
class ShapeOwnerSW {
public:
	// A shape this owner uses was reconfigured.
	virtual void _shape_changed() = 0;
	// The shape is being freed: drop every slot that holds it.
	virtual void remove_shape(ShapeSW *p_shape) = 0;

	virtual ~ShapeOwnerSW() {}
};

class ShapeSW {
	RID self;
	AABB aabb; // local bounds; set only by configure
	bool configured = false;
	const uint8_t type; // a PhysicsServer::ShapeType, fixed by the kind of shape
	real_t custom_bias = 0;
	// Each owner with the number of its slots that hold this shape (>= 1),
	// ordered by address.
	Map<ShapeOwnerSW *, int> owners;

protected:
	// Stores the bounds, marks the shape configured and tells every owner
	// once, in the order of the owner map.
	void configure(const AABB &p_aabb);

public:
	// Kept in the shape rather than asked of it: the collision solver reads
	// both kinds of every pair it is handed.
	_FORCE_INLINE_ PhysicsServer::ShapeType get_type() const { return PhysicsServer::ShapeType(type); }
	virtual bool is_concave() const { return false; }
	// The interval of dot(p_normal, p) over the shape placed by p_transform;
	// p_normal is a world direction.
	virtual void project_range(const Vector3 &p_normal, const Transform &p_transform, real_t &r_min, real_t &r_max) const = 0;
	// The point farthest along p_normal (own frame). The base asks
	// get_supports for one point; (0, 0, 0) when there is none.
	virtual Vector3 get_support(const Vector3 &p_normal) const;
	// Writes at most p_max points of the support feature along the unit
	// direction p_normal into r_supports (own frame).
	virtual void get_supports(const Vector3 &p_normal, int p_max, Vector3 *r_supports, int &r_amount) const = 0;
	// Own frame in and out. On a miss the outputs are left as they were.
	virtual bool intersect_segment(const Vector3 &p_begin, const Vector3 &p_end, Vector3 &r_result, Vector3 &r_normal) const = 0;
	// Principal moments about the shape's own axes for the mass.
	virtual Vector3 get_moment_of_inertia(float p_mass) const = 0;
	virtual void set_data(const Variant &p_data) = 0;
	virtual Variant get_data() const = 0;

	_FORCE_INLINE_ const AABB &get_aabb() const { return aabb; }
	_FORCE_INLINE_ bool is_configured() const { return configured; }
	_FORCE_INLINE_ void set_self(const RID &p_self) { self = p_self; }
	_FORCE_INLINE_ RID get_self() const { return self; }
	_FORCE_INLINE_ void set_custom_bias(real_t p_bias) { custom_bias = p_bias; }
	_FORCE_INLINE_ real_t get_custom_bias() const { return custom_bias; }

	void add_owner(ShapeOwnerSW *p_owner);
	void remove_owner(ShapeOwnerSW *p_owner);
	bool is_owner(ShapeOwnerSW *p_owner) const;
	const Map<ShapeOwnerSW *, int> &get_owners() const { return owners; }

	explicit ShapeSW(PhysicsServer::ShapeType p_type)
	    : type(uint8_t(p_type)) {}
	ShapeSW(const ShapeSW &) = delete;
	ShapeSW &operator=(const ShapeSW &) = delete;
	// Reports owners that are still registered.
	virtual ~ShapeSW();
};

// Shapes the collision solver never tests whole: it visits their convex
// pieces through cull.
class ConcaveShapeSW : public ShapeSW {
protected:
	explicit ConcaveShapeSW(PhysicsServer::ShapeType p_type)
	    : ShapeSW(p_type) {}

public:
	// p_convex is a temporary the concave shape owns, valid during the call.
	typedef void (*Callback)(void *p_userdata, ShapeSW *p_convex);

	bool is_concave() const override { return true; }
	void get_supports(const Vector3 &, int, Vector3 *, int &r_amount) const override { r_amount = 0; }
	// Calls p_callback once for every piece whose box overlaps p_local_aabb
	// (own frame; boxes that only touch do not overlap).
	virtual void cull(const AABB &p_local_aabb, Callback p_callback, void *p_userdata) const = 0;
};

// The box approximation of the moments of inertia for mass p_mass, with
// (x, y, z) the half extents of the box: m/3 (y² + z², x² + z², x² + y²).
Vector3 _sw3d_box_inertia(float p_mass, const Vector3 &p_half_extents);

// The support feature of a unit vector p_normal against the triangle
// (p_v0, p_v1, p_v2) with the unit normal p_face_normal: the whole face when
// the direction is within SUPPORT_FACE_THRESHOLD of the normal, an edge
// square to the direction through the support vertex, or that vertex.
void _sw3d_face_supports(const Vector3 *p_vertex, const Vector3 &p_face_normal, const Vector3 &p_normal, Vector3 *r_supports, int &r_amount);

// The normal a segment hit on the triangle (p_p, p_q, p_r) reports:
// cross(P - R, P - Q) brought to unit length (zero for a degenerate
// triangle), negated when it looks along p_dir, so that it faces the
// segment's start whichever way the triangle is wound.
Vector3 _sw3d_face_hit_normal(const Vector3 &p_p, const Vector3 &p_q, const Vector3 &p_r, const Vector3 &p_dir);

// A solid half-space: the points p with dot(normal, p) > d lie outside.
// The normal is used as given. Supports point to infinity (1e15), the
// projection is a fixed wide interval and the box a fixed cube of 20000
// around the origin: a plane farther out than 10000 pairs with nothing.
class PlaneShapeSW final : public ShapeSW {
	Plane plane;

	void _setup(const Plane &p_plane);

public:
	_FORCE_INLINE_ const Plane &get_plane() const { return plane; }

	PlaneShapeSW() : ShapeSW(PhysicsServer::SHAPE_PLANE) {}
	void project_range(const Vector3 &, const Transform &, real_t &r_min, real_t &r_max) const override {
		r_min = -10000000;
		r_max = 10000000;
	}
	Vector3 get_support(const Vector3 &p_normal) const override { return p_normal * 1e15f; }
	void get_supports(const Vector3 &, int, Vector3 *, int &r_amount) const override { r_amount = 0; }
	bool intersect_segment(const Vector3 &p_begin, const Vector3 &p_end, Vector3 &r_result, Vector3 &r_normal) const override;
	Vector3 get_moment_of_inertia(float) const override { return Vector3(); }
	void set_data(const Variant &p_data) override;
	Variant get_data() const override;
};

// A segment from the origin along +Z for length. It never hits a segment;
// the collision solver casts it against other shapes instead (solve_ray).
class RayShapeSW final : public ShapeSW {
	real_t length = 1;

	void _setup(real_t p_length);

public:
	_FORCE_INLINE_ real_t get_length() const { return length; }

	RayShapeSW() : ShapeSW(PhysicsServer::SHAPE_RAY) {}
	void project_range(const Vector3 &, const Transform &, real_t &r_min, real_t &r_max) const override {
		r_min = 0;
		r_max = 1;
	}
	Vector3 get_support(const Vector3 &p_normal) const override {
		return p_normal.z > 0 ? Vector3(0, 0, length) : Vector3();
	}
	void get_supports(const Vector3 &p_normal, int, Vector3 *r_supports, int &r_amount) const override {
		if (std::fabs(p_normal.z) < SUPPORT_EDGE_THRESHOLD) {
			r_supports[0] = Vector3();
			r_supports[1] = Vector3(0, 0, length);
			r_amount = 2;
			return;
		}
		r_supports[0] = get_support(p_normal);
		r_amount = 1;
	}
	bool intersect_segment(const Vector3 &, const Vector3 &, Vector3 &, Vector3 &) const override { return false; }
	Vector3 get_moment_of_inertia(float) const override { return Vector3(); }
	void set_data(const Variant &p_data) override;
	Variant get_data() const override;
};

class SphereShapeSW final : public ShapeSW {
	real_t radius = 0;

	void _setup(real_t p_radius);

public:
	_FORCE_INLINE_ real_t get_radius() const { return radius; }

	SphereShapeSW() : ShapeSW(PhysicsServer::SHAPE_SPHERE) {}
	void project_range(const Vector3 &p_normal, const Transform &p_transform, real_t &r_min, real_t &r_max) const override {
		project_range_inline(p_normal, p_transform, r_min, r_max);
	}
	// The same, for the separating-axis tests, which call it for every axis.
	_FORCE_INLINE_ void project_range_inline(const Vector3 &p_normal, const Transform &p_transform, real_t &r_min, real_t &r_max) const {
		real_t d = p_normal.dot(p_transform.origin);
		// The axis carried into the own frame: its length is the scale of
		// the placement along the axis.
		real_t s = _sw3d_sqrt(p_transform.basis.xform_inv(p_normal).length_squared());
		real_t r = radius * s;
		r_min = d - r;
		r_max = d + r;
	}
	// The direction is used as given, not normalised.
	Vector3 get_support(const Vector3 &p_normal) const override { return p_normal * radius; }
	void get_supports(const Vector3 &p_normal, int, Vector3 *r_supports, int &r_amount) const override {
		r_supports[0] = p_normal * radius;
		r_amount = 1;
	}
	bool intersect_segment(const Vector3 &p_begin, const Vector3 &p_end, Vector3 &r_result, Vector3 &r_normal) const override;
	Vector3 get_moment_of_inertia(float p_mass) const override;
	void set_data(const Variant &p_data) override;
	Variant get_data() const override;
};

class BoxShapeSW final : public ShapeSW {
	Vector3 half_extents;

	void _setup(const Vector3 &p_half_extents);

public:
	_FORCE_INLINE_ const Vector3 &get_half_extents() const { return half_extents; }

	BoxShapeSW() : ShapeSW(PhysicsServer::SHAPE_BOX) {}
	void project_range(const Vector3 &p_normal, const Transform &p_transform, real_t &r_min, real_t &r_max) const override {
		project_range_inline(p_normal, p_transform, r_min, r_max);
	}
	// The same, for the separating-axis tests, which call it for every axis.
	_FORCE_INLINE_ void project_range_inline(const Vector3 &p_normal, const Transform &p_transform, real_t &r_min, real_t &r_max) const {
		Vector3 l = p_transform.basis.xform_inv(p_normal);
		real_t e = std::fabs(l.x) * half_extents.x + std::fabs(l.y) * half_extents.y + std::fabs(l.z) * half_extents.z;
		real_t d = p_normal.dot(p_transform.origin);
		r_min = d - e;
		r_max = d + e;
	}
	// A component of exactly 0 takes the positive side.
	Vector3 get_support(const Vector3 &p_normal) const override {
		return Vector3(p_normal.x < 0 ? -half_extents.x : half_extents.x,
		               p_normal.y < 0 ? -half_extents.y : half_extents.y,
		               p_normal.z < 0 ? -half_extents.z : half_extents.z);
	}
	void get_supports(const Vector3 &p_normal, int p_max, Vector3 *r_supports, int &r_amount) const override;
	// The same, inline: a face (four corners in order around it), an edge
	// (two) or the corner towards p_normal. The separating-axis tests make
	// these points in the world themselves (sat_box_world_supports).
	_FORCE_INLINE_ void get_supports_inline(const Vector3 &p_normal, Vector3 *r_supports, int &r_amount) const {
		const real_t n[3] = { p_normal.x, p_normal.y, p_normal.z };
		const real_t e[3] = { half_extents.x, half_extents.y, half_extents.z };
		for (int i = 0; i < 3; i++) {
			if (std::fabs(n[i]) <= SUPPORT_FACE_THRESHOLD) {
				continue;
			}
			// The face square to axis i; seen from the other side the
			// corners are negated and the order reversed.
			static const real_t face_signs[4][2] = { { -1, 1 }, { 1, 1 }, { 1, -1 }, { -1, -1 } };
			const int i1 = i == 2 ? 0 : i + 1, i2 = i == 0 ? 2 : i - 1;
			const bool neg = n[i] < 0;
			for (int j = 0; j < 4; j++) {
				real_t p[3];
				p[i] = e[i];
				p[i1] = face_signs[j][0] * e[i1];
				p[i2] = face_signs[j][1] * e[i2];
				if (neg) {
					r_supports[3 - j] = Vector3(-p[0], -p[1], -p[2]);
				} else {
					r_supports[j] = Vector3(p[0], p[1], p[2]);
				}
			}
			r_amount = 4;
			return;
		}
		for (int i = 0; i < 3; i++) {
			if (std::fabs(n[i]) >= SUPPORT_EDGE_THRESHOLD) {
				continue;
			}
			// The edge along axis i through the corner facing the direction.
			const int i1 = i == 2 ? 0 : i + 1, i2 = i == 0 ? 2 : i - 1;
			real_t c[3] = { e[0], e[1], e[2] };
			if (n[i1] < 0) {
				c[i1] = -c[i1];
			}
			if (n[i2] < 0) {
				c[i2] = -c[i2];
			}
			r_supports[0] = Vector3(c[0], c[1], c[2]);
			c[i] = -c[i];
			r_supports[1] = Vector3(c[0], c[1], c[2]);
			r_amount = 2;
			return;
		}
		r_supports[0] = get_support(p_normal);
		r_amount = 1;
	}
	bool intersect_segment(const Vector3 &p_begin, const Vector3 &p_end, Vector3 &r_result, Vector3 &r_normal) const override;
	Vector3 get_moment_of_inertia(float p_mass) const override;
	void set_data(const Variant &p_data) override;
	Variant get_data() const override;
};

// Two balls of radius at z = +height/2 and z = -height/2 and the cylinder
// between them: height is the distance between the ball centres.
class CapsuleShapeSW final : public ShapeSW {
	real_t height = 0;
	real_t radius = 0;

	void _setup(real_t p_height, real_t p_radius);

public:
	_FORCE_INLINE_ real_t get_height() const { return height; }
	_FORCE_INLINE_ real_t get_radius() const { return radius; }

	CapsuleShapeSW() : ShapeSW(PhysicsServer::SHAPE_CAPSULE) {}
	void project_range(const Vector3 &p_normal, const Transform &p_transform, real_t &r_min, real_t &r_max) const override {
		Vector3 m = _sw3d_normalized(p_transform.basis.xform_inv(p_normal));
		real_t h = m.z > 0 ? height : -height;
		Vector3 p = m * radius;
		p.z += h * 0.5f;
		// dot(N, T(p)) and dot(N, T(-p)) share dot(N, origin).
		real_t o = p_normal.dot(p_transform.origin);
		real_t b = p_normal.dot(p_transform.basis.xform(p));
		r_max = b + o;
		r_min = o - b;
	}
	Vector3 get_support(const Vector3 &p_normal) const override {
		Vector3 s = p_normal * radius;
		s.z += p_normal.z > 0 ? height * 0.5f : -height * 0.5f;
		return s;
	}
	void get_supports(const Vector3 &p_normal, int, Vector3 *r_supports, int &r_amount) const override {
		if (std::fabs(p_normal.z) < SUPPORT_EDGE_THRESHOLD) {
			Vector3 m = _sw3d_normalized(Vector3(p_normal.x, p_normal.y, 0)) * radius;
			r_supports[0] = m + Vector3(0, 0, height * 0.5f);
			r_supports[1] = m - Vector3(0, 0, height * 0.5f);
			r_amount = 2;
			return;
		}
		r_supports[0] = get_support(p_normal);
		r_amount = 1;
	}
	bool intersect_segment(const Vector3 &p_begin, const Vector3 &p_end, Vector3 &r_result, Vector3 &r_normal) const override;
	Vector3 get_moment_of_inertia(float p_mass) const override;
	void set_data(const Variant &p_data) override;
	Variant get_data() const override;
};

// One triangle, handed out by the triangle mesh and the height map while
// they cull. It reports type 6 although it is convex; its fields are
// written directly by the shape that owns it and its box stays zero.
class FaceShapeSW final : public ShapeSW {
public:
	Vector3 normal; // unit, cross(v0 - v2, v0 - v1) normalised
	Vector3 vertex[3];

	void project_range(const Vector3 &p_normal, const Transform &p_transform, real_t &r_min, real_t &r_max) const override {
		real_t d = p_normal.dot(p_transform.xform(vertex[0]));
		r_min = d;
		r_max = d;
		for (int i = 1; i < 3; i++) {
			d = p_normal.dot(p_transform.xform(vertex[i]));
			if (d > r_max) {
				r_max = d;
			}
			if (d < r_min) {
				r_min = d;
			}
		}
	}
	// The first of equal vertices wins.
	Vector3 get_support(const Vector3 &p_normal) const override {
		int best = 0;
		real_t best_d = p_normal.dot(vertex[0]);
		for (int i = 1; i < 3; i++) {
			real_t d = p_normal.dot(vertex[i]);
			if (d > best_d) {
				best = i;
				best_d = d;
			}
		}
		return vertex[best];
	}
	void get_supports(const Vector3 &p_normal, int, Vector3 *r_supports, int &r_amount) const override {
		_sw3d_face_supports(vertex, normal, p_normal, r_supports, r_amount);
	}
	bool intersect_segment(const Vector3 &p_begin, const Vector3 &p_end, Vector3 &r_result, Vector3 &r_normal) const override;
	Vector3 get_moment_of_inertia(float) const override { return Vector3(); }
	void set_data(const Variant &) override {}
	Variant get_data() const override { return Variant(); }

	FaceShapeSW() : ShapeSW(PhysicsServer::SHAPE_CONCAVE_POLYGON) { configure(AABB()); }
};

// The convex hull of a point cloud, kept as a polygon mesh. The mesh's
// vertices are the points as given (interior and repeated ones included);
// its faces and edges refer to the points on the hull by index.
//
// Beside the mesh the shape keeps what the narrow phase reads on every query:
// the hull's own points (those a face refers to) as three float blocks
// x..., y..., z..., which projections and support scans walk instead of the
// whole cloud, so interior points cost nothing; for each vertex the faces
// and edges it belongs to (ascending), so get_supports looks only at the
// features around its support vertex; and for each edge its two faces, the
// arcs of the hull's Gauss map, with which the separating-axis tests skip
// the edge pairs whose cross product cannot separate.
class ConvexPolygonShapeSW final : public ShapeSW {
public:
	struct EdgeFaces {
		int face[2]; // -1 when the edge does not have exactly two faces
	};

	// A run of faces or edges in walk order: every normal of the run (an
	// edge's two faces' normals) lies within the chord spread of the unit
	// direction centre, and for edges least_half is the least of
	// |n0 + n1| / 2 over the run's edges (1 for faces). Made in float from
	// the normals as the tables hold them; spread is rounded up by 1e-5.
	struct NormalRun {
		Vector3 centre;
		real_t spread = 2;
		real_t least_half = 1;
		// The least and the greatest of each coordinate over the run's
		// normals (for edges, both ends of every arc): a box holding them.
		Vector3 low = Vector3(-2, -2, -2);
		Vector3 high = Vector3(2, 2, 2);
	};
	static constexpr int WALK_RUN = 16;
	// A few edges of the walk order: the least and the greatest of each
	// coordinate over both ends of their arcs, and the least of
	// |n0 + n1| / 2 over them, made in float as NormalRun's.
	struct NormalBox {
		Vector3 low;
		Vector3 high;
		real_t least_half = 1;
	};
	static constexpr int WALK_BOX = 4;
	static constexpr int SUPPORT_SAMPLES = 26;

private:
	friend struct ConvexPolygonTablesProbe; // tests read every table

	Geometry::MeshData mesh;

	Vector<int> hull_index; // ascending indices of the hull's points
	// The hull's points in blocks of four, each block x0..x3, y0..y3,
	// z0..z3; the last block is filled up with the first point.
	Vector<real_t> hull_lanes;
	int hull_blocks = 0;
	Vector<int> vertex_face_ofs; // vertex v's faces: vertex_faces[ofs[v] .. ofs[v + 1])
	Vector<int> vertex_faces;
	Vector<int> vertex_edge_ofs; // the same for edges
	Vector<int> vertex_edges;
	// For walks: vertex v's neighbours, every other corner of its faces, in
	// walk_neighbours[walk_ofs[v] .. walk_ofs[v + 1]). Corners across a face
	// that merged near-coplanar triangles count too: without them a corner of
	// such a face could stand higher than its edge neighbours without being
	// the highest point.
	Vector<int> walk_ofs;
	Vector<int> walk_neighbours;
	bool walkable = false; // see WALK_MIN_POINTS
	// The edges' arcs (arc_lanes) filed in a grid of cubes over the unit
	// ball, so that the arcs an arc may cross are found without testing all:
	// cube c lists the edges whose arcs may pass through it (by boxes about
	// pieces of each arc), ascending, in
	// arc_grid_edges[arc_grid_ofs[c] .. arc_grid_ofs[c + 1]).
	Vector<int> arc_grid_ofs;
	Vector<int> arc_grid_edges;
	int arc_grid_side = 0; // cubes along an axis
	// Beside the lists, the filed edges' arcs' ends, so that a cube's arcs
	// are tested against an arc eight at a time where they lie: six rows
	// (cx, cy, cz, dx, dy, dz; c and d as arc_lanes holds them) of one float
	// for each entry of arc_grid_edges and ARC_GRID_PAD more, cleared.
	static constexpr int ARC_GRID_PAD = 7;
	Vector<real_t> arc_grid_lanes;
	// The faces and the edges in an order in which neighbours on the hull
	// mostly follow each other (by their normals and their arcs' middles
	// along a curve through the cube around the unit ball), so that a walk
	// from one axis to the next is short.
	Vector<int> walk_face_order;
	Vector<int> walk_edge_order;
	// In those orders, beside them: each face's normal, each edge's two
	// faces' normals (the pair tests read them one after the other).
	Vector<Vector3> walk_face_normals;
	Vector<Vector3> walk_edge_normals;
	// In the faces' walk order, each face's first corner (-1 for a face of
	// none): the climbs of a face's axis start there, and the pair tests
	// read it without going through the face's own list.
	Vector<int> walk_face_corners;
	// In the edges' walk order, each edge's ends, as the mesh's edge holds
	// them: the edge pair tests read an edge of A from here.
	Vector<Geometry::MeshData::Edge> walk_edge_ends;
	// The walk orders cut into runs of WALK_RUN (the last may be shorter),
	// each with a bound on its normals (see NormalRun), so that a pair test
	// can pass over a run of axes at once.
	Vector<NormalRun> walk_face_runs;
	Vector<NormalRun> walk_edge_runs;
	// The runs in groups of WALK_RUN runs (the last may be shorter), each
	// with a bound on every normal of its runs, so that a pair test can pass
	// over a group at once.
	Vector<NormalRun> walk_face_groups;
	Vector<NormalRun> walk_edge_groups;
	// The edges' walk order cut into boxes of WALK_BOX (the last may be
	// shorter), so that a pair test can pass over a few arcs of a run that
	// may matter at once.
	Vector<NormalBox> walk_edge_boxes;
	// A ball inside the hull: the mean of its points and the least height of
	// that mean under a face.
	Vector3 inner_centre;
	real_t inner_radius = 0;
	// Of a walkable hull: its extreme points (mesh vertex indices, see
	// _support_index) along the directions from a cube's centre to its
	// faces', edges' and corners' middles, in the own frame. Every point of
	// the hull lies within its extremes, so their projections on any axis
	// bound the hull's sides there without a climb.
	int support_samples[SUPPORT_SAMPLES] = {};
	int support_sample_count = 0;
	Vector<EdgeFaces> edge_faces;
	bool gauss_map = false; // every edge has exactly two faces
	// Each edge's arc on the Gauss map as the subtracted shape of a pair
	// sees it: its faces' normals negated, c and d, and d x c; in blocks of
	// four edges, each block cx, cy, cz, dx, dy, dz, ex, ey, ez (e = d x c)
	// four floats each. Edges past the last are zero arcs, which cross
	// nothing.
	Vector<real_t> arc_lanes;
	int arc_blocks = 0;

	void _setup(const Vector<Vector3> &p_points);
	void _build_tables();
	// From the faces' loops one after another, face f's in
	// p_loop_corners[p_loop_ofs[f] .. p_loop_ofs[f + 1]).
	void _build_walk_tables(const int *p_loop_ofs, const int *p_loop_corners);

	// The hull point with the largest dot with p_normal, as an index into
	// the mesh's vertices; the lowest index among equal values. -1 when the
	// shape has no points.
	int _support_index(const Vector3 &p_normal) const;
	// _support_index of a walkable hull found by a climb; -1 where the scan
	// is to decide.
	int _support_index_by_climb(const Vector3 &p_normal) const;
	// For climb: from p_from, a hull point with no neighbour above it, the
	// highest point of the ground around it that stands at least p_floor
	// high (along p_axis, signed by p_sign), or p_from.
	int _climb_off_level(const Vector3 &p_axis, int p_from, real_t p_floor, int p_sign) const;

public:
	// A closed hull of at least this many points finds its extremes along an
	// axis by climbing its edges from the last extremes found, instead of
	// scanning every point: a linear function over a convex hull has no
	// other local extreme, so the climb ends where the scan would (a scan of
	// a smaller hull costs less).
	static constexpr int WALK_MIN_POINTS = 64;

	_FORCE_INLINE_ const Geometry::MeshData &get_mesh() const { return mesh; }
	_FORCE_INLINE_ bool is_walkable() const { return walkable; }
	// Of a walkable hull: the faces and edges in walk order.
	_FORCE_INLINE_ const int *get_walk_face_order() const { return walk_face_order.ptr(); }
	_FORCE_INLINE_ const int *get_walk_edge_order() const { return walk_edge_order.ptr(); }
	_FORCE_INLINE_ const Vector3 *get_walk_face_normals() const { return walk_face_normals.ptr(); }
	_FORCE_INLINE_ const int *get_walk_face_corners() const { return walk_face_corners.ptr(); }
	_FORCE_INLINE_ const Geometry::MeshData::Edge *get_walk_edge_ends() const { return walk_edge_ends.ptr(); }
	_FORCE_INLINE_ const Vector3 *get_walk_edge_normals() const { return walk_edge_normals.ptr(); }
	_FORCE_INLINE_ const NormalRun *get_walk_face_runs() const { return walk_face_runs.ptr(); }
	_FORCE_INLINE_ const NormalRun *get_walk_edge_runs() const { return walk_edge_runs.ptr(); }
	_FORCE_INLINE_ const NormalRun *get_walk_face_groups() const { return walk_face_groups.ptr(); }
	_FORCE_INLINE_ const NormalRun *get_walk_edge_groups() const { return walk_edge_groups.ptr(); }
	_FORCE_INLINE_ const NormalBox *get_walk_edge_boxes() const { return walk_edge_boxes.ptr(); }
	_FORCE_INLINE_ const Vector3 &get_inner_centre() const { return inner_centre; }
	_FORCE_INLINE_ real_t get_inner_radius() const { return inner_radius; }
	// Of a walkable hull: its sample points (see support_samples), none for
	// the others.
	_FORCE_INLINE_ const int *get_support_samples() const { return support_samples; }
	_FORCE_INLINE_ int get_support_sample_count() const { return support_sample_count; }
	// The edges (indices into the mesh's edges, ascending, each once) filed
	// in the cubes the arc from direction p_from to p_to (any lengths) may
	// pass through, written to r_edges up to p_max; returns how many there are
	// (more than p_max: some were left out). Every edge whose arc crosses
	// that arc is among them. p_stamps has room for one entry per edge and
	// p_stamp differs from every earlier call's with the same stamps.
	int arc_candidates(const Vector3 &p_from, const Vector3 &p_to, int *r_edges, int p_max, uint32_t *p_stamps, uint32_t p_stamp) const;
	// A corner (a mesh vertex index) of the first edge the arc grid files in
	// the cube that holds the arc point of the unit own-frame direction
	// p_dir (its normal negated): an edge whose faces' normals lie about
	// p_dir, so that the corner stands about on the hull's extreme along it,
	// found without a climb. -1 where that cube files no edge or there is no
	// grid.
	int corner_facing(const Vector3 &p_dir) const;
	// arc_candidates in the order the grid files them, not sorted: for
	// callers that drop most of them before putting the rest in order.
	int gather_arc_candidates(const Vector3 &p_from, const Vector3 &p_to, int *r_edges, int p_max, uint32_t *p_stamps, uint32_t p_stamp) const;
	// Of arc_candidates(p_a, p_b), those whose arcs _sw3d_arcs_cross4 finds
	// crossing the arc (p_a, p_b), p_bxa = p_b x p_a, each once and in no
	// order, in r_edges (room for every edge); returns how many. The stamps
	// as there.
	int crossing_arc_candidates(const Vector3 &p_a, const Vector3 &p_b, const Vector3 &p_bxa, int *r_edges, uint32_t *p_stamps, uint32_t p_stamp) const;

	// The hull point (a mesh vertex index) with the largest dot with p_axis
	// (p_sign > 0) or the smallest, climbing across edges from hull point
	// p_from, each step to the neighbour that gains most, or across level
	// ground (points of equal dot) to a higher one. The dots are the scan's
	// products in its order, so the extreme value is the scan's.
	int climb(const Vector3 &p_axis, int p_from, int p_sign) const;
	// project_range of a walkable hull, each extreme climbed from r_low and
	// r_high (-1: from the first hull point), which are left at the
	// extremes found. A hull point p_hint (-1: none) that stands nearer an
	// extreme than where its climb would start is started from instead.
	void project_walk(const Vector3 &p_normal, const Transform &p_transform, int &r_low, int &r_high, real_t &r_min, real_t &r_max, int p_hint = -1) const;
	// One side of project_walk: the highest (p_high) or lowest value,
	// climbed from r_from (-1: the first hull point) or p_hint as there,
	// left at the extreme.
	real_t project_side(const Vector3 &p_normal, const Transform &p_transform, int &r_from, bool p_high, int p_hint = -1) const;
	// Of a walkable hull: whether p_vertex (any int) is one of its points,
	// which a climb may start from.
	_FORCE_INLINE_ bool is_walk_start(int p_vertex) const {
		return uint32_t(p_vertex) < uint32_t(mesh.vertices.size()) && walk_ofs.ptr()[p_vertex] < walk_ofs.ptr()[p_vertex + 1];
	}
	_FORCE_INLINE_ int get_hull_point_count() const { return hull_index.size(); }
	_FORCE_INLINE_ const int *get_hull_indices() const { return hull_index.ptr(); }
	_FORCE_INLINE_ const EdgeFaces *get_edge_faces() const { return edge_faces.ptr(); }
	_FORCE_INLINE_ bool has_gauss_map() const { return gauss_map; }
	_FORCE_INLINE_ const real_t *get_arc_lanes() const { return arc_lanes.ptr(); }
	_FORCE_INLINE_ int get_arc_blocks() const { return arc_blocks; }

	// The smallest and largest of dot(p_axis, v) over the hull's points, in
	// the own frame, four points at a time; false (nothing written) when
	// there are none.
	_FORCE_INLINE_ bool project_local(const Vector3 &p_axis, real_t &r_min, real_t &r_max) const {
		if (hull_blocks == 0) {
			return false;
		}
		const real_t *l = hull_lanes.ptr();
		const _sw3d_lane ax = _sw3d_splat(p_axis.x), ay = _sw3d_splat(p_axis.y), az = _sw3d_splat(p_axis.z);
		_sw3d_lane mn = ax * _sw3d_load(l) + ay * _sw3d_load(l + 4) + az * _sw3d_load(l + 8);
		_sw3d_lane mx = mn;
		for (int b = 1; b < hull_blocks; b++) {
			const real_t *blk = l + b * 12;
			_sw3d_lane d = ax * _sw3d_load(blk) + ay * _sw3d_load(blk + 4) + az * _sw3d_load(blk + 8);
			mn = d < mn ? d : mn;
			mx = d > mx ? d : mx;
		}
		real_t lo = mn[0], hi = mx[0];
		for (int i = 1; i < 4; i++) {
			lo = mn[i] < lo ? mn[i] : lo;
			hi = mx[i] > hi ? mx[i] : hi;
		}
		r_min = lo;
		r_max = hi;
		return true;
	}

	ConvexPolygonShapeSW() : ShapeSW(PhysicsServer::SHAPE_CONVEX_POLYGON) {}
	// With no points nothing is written.
	void project_range(const Vector3 &p_normal, const Transform &p_transform, real_t &r_min, real_t &r_max) const override {
		real_t mn = 0, mx = 0;
		if (!project_local(p_transform.basis.xform_inv(p_normal), mn, mx)) {
			return;
		}
		real_t o = p_normal.dot(p_transform.origin);
		r_min = mn + o;
		r_max = mx + o;
	}
	Vector3 get_support(const Vector3 &p_normal) const override {
		int s = _support_index(p_normal);
		return s < 0 ? Vector3() : mesh.vertices[s];
	}
	void get_supports(const Vector3 &p_normal, int p_max, Vector3 *r_supports, int &r_amount) const override;
	bool intersect_segment(const Vector3 &p_begin, const Vector3 &p_end, Vector3 &r_result, Vector3 &r_normal) const override;
	Vector3 get_moment_of_inertia(float p_mass) const override;
	void set_data(const Variant &p_data) override;
	Variant get_data() const override;
};

// An unordered list of triangles with a bounding-volume tree over their
// boxes. The tree is stored flat in pre-order: a node's left child follows
// it, its right child follows the left subtree; a tree of n triangles has
// 2n - 1 nodes, sibling subtrees differ by at most one triangle, so its depth
// is at most 1 + ceil(log2 n). Queries walk it with a fixed stack of that
// depth and allocate nothing.
class ConcavePolygonShapeSW final : public ConcaveShapeSW {
public:
	struct Face {
		Vector3 normal; // unit, cross(P - R, P - Q)
		int indices[3];
	};

	struct BVH {
		AABB aabb;
		int left; // -1 in a leaf
		int right;
		int face_index; // -1 in an inner node
	};

	// Node indices (2n - 1) and vertex counts (3n) stay inside int.
	static constexpr int MAX_FACES = 1 << 28;
	// Levels of the deepest tree of MAX_FACES triangles, with room to spare.
	static constexpr int MAX_DEPTH = 64;

private:
	Vector<Face> faces;
	Vector<Vector3> vertices;
	Vector<BVH> bvh;

	void _setup(const DVector<Vector3> &p_faces);

public:
	_FORCE_INLINE_ const Vector<Face> &get_face_list() const { return faces; }
	_FORCE_INLINE_ const Vector<Vector3> &get_vertices() const { return vertices; }
	_FORCE_INLINE_ const Vector<BVH> &get_bvh() const { return bvh; }
	// Three vertices per triangle, in triangle order.
	DVector<Vector3> get_faces() const;

	ConcavePolygonShapeSW() : ConcaveShapeSW(PhysicsServer::SHAPE_CONCAVE_POLYGON) {}
	void project_range(const Vector3 &p_normal, const Transform &p_transform, real_t &r_min, real_t &r_max) const override;
	Vector3 get_support(const Vector3 &p_normal) const override;
	bool intersect_segment(const Vector3 &p_begin, const Vector3 &p_end, Vector3 &r_result, Vector3 &r_normal) const override;
	Vector3 get_moment_of_inertia(float p_mass) const override;
	void set_data(const Variant &p_data) override;
	Variant get_data() const override;
	void cull(const AABB &p_local_aabb, Callback p_callback, void *p_userdata) const override;
};

// A regular grid of heights: the point of column j and row i lies at
// (j * cell_size, heights[i * width + j], i * cell_size). Each cell of four
// neighbouring points is two triangles, (p00, p10, p01) and (p10, p11, p01)
// with normals facing +Y; cull hands them out as faces and segments hit them,
// so a height field collides like the triangle mesh of its surface.
class HeightMapShapeSW final : public ConcaveShapeSW {
	DVector<real_t> heights;
	int width = 0;
	int depth = 0;
	real_t cell_size = 0;

	void _setup(const DVector<real_t> &p_heights, int p_width, int p_depth, real_t p_cell_size);
	// The two triangles of cell (column p_x, row p_z).
	void _cell_faces(const real_t *p_heights, int p_x, int p_z, Vector3 r_tri[2][3]) const;

public:
	DVector<real_t> get_heights() const { return heights; }
	int get_width() const { return width; }
	int get_depth() const { return depth; }
	real_t get_cell_size() const { return cell_size; }

	HeightMapShapeSW() : ConcaveShapeSW(PhysicsServer::SHAPE_HEIGHTMAP) {}
	void project_range(const Vector3 &p_normal, const Transform &p_transform, real_t &r_min, real_t &r_max) const override;
	Vector3 get_support(const Vector3 &p_normal) const override;
	bool intersect_segment(const Vector3 &p_begin, const Vector3 &p_end, Vector3 &r_result, Vector3 &r_normal) const override;
	Vector3 get_moment_of_inertia(float p_mass) const override;
	void set_data(const Variant &p_data) override;
	Variant get_data() const override;
	void cull(const AABB &p_local_aabb, Callback p_callback, void *p_userdata) const override;
};
