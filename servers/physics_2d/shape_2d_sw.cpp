#include "servers/physics_2d/shape_2d_sw.h"

#include "core/array.h"
#include "core/dvector.h"
#include "core/error_macros.h"
#include "core/math/geometry.h"
#include "core/sort.h"

#include <alloca.h>
#include <algorithm>
#include <cmath>
#include <vector>

// Condition texts of the shapes' data checks, printed as given.
#define SHAPE2D_REFUSE(m_cond, m_text)                                                                \
	do {                                                                                              \
		if (m_cond) {                                                                                 \
			_err_print_error(__FUNCTION__, __FILE__, __LINE__, "Condition ' " m_text " ' is true."); \
			return;                                                                                   \
		}                                                                                             \
	} while (0)

// 1/12 as a 32-bit float, for the box and rod inertia formulas.
static constexpr real_t SHAPE2D_ONE_TWELFTH = 0.083333336f;

/* Shape2DSW */

void Shape2DSW::configure(const Rect2 &p_aabb) {
	aabb = p_aabb;
	configured = true;
	for (Map<ShapeOwner2DSW *, int>::Element *E = owners.front(); E; E = E->next()) {
		E->key()->_shape_changed();
	}
}

Vector2 Shape2DSW::get_support(const Vector2 &p_normal) const {
	Vector2 res[2];
	int amount = 0;
	get_supports(p_normal, res, amount);
	return res[0];
}

void Shape2DSW::_sweep_supports(const Vector2 &p_cast, const Vector2 &p_normal, const Matrix32 &p_transform, Vector2 *r_supports, int &r_amount) {
	for (int i = 0; i < r_amount; i++) {
		r_supports[i] = p_transform.xform(r_supports[i]);
	}

	// Taken in single precision and compared with the double limit.
	real_t t = Math::abs(p_normal.dot(_sw2d_normalized(p_cast)));
	bool square = t < 2.0000000000020002e-05;

	if (r_amount == 1) {
		if (square) {
			// The moving point sweeps an edge that faces the normal.
			r_amount = 2;
			r_supports[1] = r_supports[0] + p_cast;
		} else if (p_cast.dot(p_normal) > 0) {
			r_supports[0] += p_cast;
		}
		return;
	}
	if (r_amount < 2) {
		return;
	}
	if (square) {
		// Lengthen the edge at the end that lies ahead of the motion.
		if ((r_supports[1] - r_supports[0]).dot(p_cast) > 0) {
			r_supports[1] += p_cast;
		} else {
			r_supports[0] += p_cast;
		}
	} else if (p_cast.dot(p_normal) > 0) {
		r_supports[0] += p_cast;
		r_supports[1] += p_cast;
	}
}

void Shape2DSW::get_supports_transformed_cast(const Vector2 &p_cast, const Vector2 &p_normal, const Matrix32 &p_transform, Vector2 *r_supports, int &r_amount) const {
	r_amount = 0;
	get_supports(p_transform.basis_xform_inv(p_normal).normalized(), r_supports, r_amount);
	_sweep_supports(p_cast, p_normal, p_transform, r_supports, r_amount);
}

void Shape2DSW::add_owner(ShapeOwner2DSW *p_owner) {
	Map<ShapeOwner2DSW *, int>::Element *E = owners.find(p_owner);
	if (E) {
		E->value()++;
	} else {
		owners[p_owner] = 1;
	}
}

void Shape2DSW::remove_owner(ShapeOwner2DSW *p_owner) {
	Map<ShapeOwner2DSW *, int>::Element *E = owners.find(p_owner);
	CHECK_COND(!E);
	E->value()--;
	if (E->value() == 0) {
		owners.erase(E);
	}
}

bool Shape2DSW::is_owner(ShapeOwner2DSW *p_owner) const {
	return owners.has(p_owner);
}

Shape2DSW::~Shape2DSW() {
	if (owners.size()) {
		_err_print_error(__FUNCTION__, __FILE__, __LINE__, "Condition ' owners.size() ' is true.");
	}
}

/* LineShape2DSW */

bool LineShape2DSW::contains_point(const Vector2 &p_point) const {
	return normal.dot(p_point) < d;
}

void LineShape2DSW::project_rangev(const Vector2 &, const Matrix32 &, real_t &r_min, real_t &r_max) const {
	r_min = -1e10f;
	r_max = 1e10f;
}

void LineShape2DSW::project_range_castv(const Vector2 &, const Vector2 &, const Matrix32 &, real_t &r_min, real_t &r_max) const {
	r_min = -1e10f;
	r_max = 1e10f;
}

void LineShape2DSW::get_supports(const Vector2 &, Vector2 *, int &r_amount) const {
	r_amount = 0;
}

bool LineShape2DSW::intersect_segment(const Vector2 &p_begin, const Vector2 &p_end, Vector2 &r_point, Vector2 &r_normal) const {
	Vector2 segment = p_begin - p_end;
	real_t den = normal.dot(segment);
	if (!(Math::abs(den) > 0.00001f)) {
		return false; // parallel (or a NaN)
	}
	real_t t = (normal.dot(p_begin) - d) / den;
	if (t < -0.00001f || t > 1.00001f) {
		return false;
	}
	r_point = p_begin + (p_end - p_begin) * t;
	r_normal = normal;
	return true;
}

real_t LineShape2DSW::get_moment_of_inertia(real_t, const Vector2 &) const {
	return 0;
}

void LineShape2DSW::set_data(const Variant &p_data) {
	SHAPE2D_REFUSE(p_data.get_type() != Variant::ARRAY, "p_data.get_type()!=Variant::ARRAY");
	Array arr = p_data;
	SHAPE2D_REFUSE(arr.size() != 2, "arr.size()!=2");
	Vector2 new_normal = arr[0];
	real_t new_d = arr[1];
	if (!_sw2d_finite(new_normal) || !_sw2d_finite(new_d)) {
		PRINT_ERROR("A line's normal and distance must be finite.");
		return;
	}
	normal = new_normal;
	d = new_d;
	// Bounds around the line's own point, so that a line far from the origin
	// still reaches the broad phase. A zero normal places it at the origin.
	real_t l2 = normal.length_squared();
	Vector2 on_line = l2 > 0 ? normal * (d / l2) : Vector2();
	if (!_sw2d_finite(on_line)) {
		on_line = Vector2();
	}
	configure(Rect2(on_line - Vector2(10000, 10000), Vector2(20000, 20000)));
}

Variant LineShape2DSW::get_data() const {
	Array arr;
	arr.resize(2);
	arr[0] = normal;
	arr[1] = d;
	return arr;
}

/* RayShape2DSW */

void RayShape2DSW::project_range(const Vector2 &p_normal, const Matrix32 &p_transform, real_t &r_min, real_t &r_max) const {
	r_max = p_normal.dot(p_transform.cols[2]);
	r_min = p_normal.dot(p_transform.xform(Vector2(0, length)));
	if (r_max < r_min) {
		real_t t = r_max;
		r_max = r_min;
		r_min = t;
	}
}

bool RayShape2DSW::contains_point(const Vector2 &) const {
	return false;
}

void RayShape2DSW::get_supports(const Vector2 &p_normal, Vector2 *r_supports, int &r_amount) const {
	r_amount = 1;
	r_supports[0] = p_normal.y > 0 ? Vector2(0, length) : Vector2();
}

bool RayShape2DSW::intersect_segment(const Vector2 &, const Vector2 &, Vector2 &, Vector2 &) const {
	return false; // nothing hits a ray
}

real_t RayShape2DSW::get_moment_of_inertia(real_t, const Vector2 &) const {
	return 0;
}

void RayShape2DSW::set_data(const Variant &p_data) {
	real_t new_length = p_data;
	if (!_sw2d_finite(new_length) || new_length < 0) {
		PRINT_ERROR("A ray's length must be finite and not negative.");
		return;
	}
	length = new_length;
	configure(Rect2(0, 0, 0.001f, length));
}

Variant RayShape2DSW::get_data() const {
	return length;
}

/* SegmentShape2DSW */

bool SegmentShape2DSW::contains_point(const Vector2 &) const {
	return false;
}

void SegmentShape2DSW::get_supports(const Vector2 &p_normal, Vector2 *r_supports, int &r_amount) const {
	get_supports_inline(p_normal, r_supports, r_amount);
}

bool SegmentShape2DSW::intersect_segment(const Vector2 &p_begin, const Vector2 &p_end, Vector2 &r_point, Vector2 &r_normal) const {
	if (!Geometry::segment_intersects_segment_2d(p_begin, p_end, a, b, &r_point)) {
		return false;
	}
	r_normal = n.dot(p_begin) > n.dot(a) ? n : -n;
	return true;
}

real_t SegmentShape2DSW::get_moment_of_inertia(real_t p_mass, const Vector2 &p_scale) const {
	Vector2 sa = a * p_scale;
	Vector2 sb = b * p_scale;
	real_t l = (sb - sa).length();
	Vector2 c = (sa + sb) * 0.5f;
	return p_mass * (l * l * SHAPE2D_ONE_TWELFTH + c.length_squared());
}

void SegmentShape2DSW::set_data(const Variant &p_data) {
	SHAPE2D_REFUSE(p_data.get_type() != Variant::RECT2, "p_data.get_type()!=Variant::RECT2");
	Rect2 r = p_data;
	if (!_sw2d_finite(r.pos) || !_sw2d_finite(r.size)) {
		PRINT_ERROR("A segment's end points must be finite.");
		return;
	}
	a = r.pos;
	b = r.size;
	n = (b - a).tangent().normalized();

	Rect2 aabb(a, Vector2());
	aabb.expand_to(b);
	if (aabb.size.x == 0) {
		aabb.size.x = 0.001f;
	}
	if (aabb.size.y == 0) {
		aabb.size.y = 0.001f;
	}
	configure(aabb);
}

Variant SegmentShape2DSW::get_data() const {
	return Rect2(a, b);
}

/* CircleShape2DSW */

bool CircleShape2DSW::contains_point(const Vector2 &p_point) const {
	return p_point.length_squared() < radius * radius;
}

void CircleShape2DSW::get_supports(const Vector2 &p_normal, Vector2 *r_supports, int &r_amount) const {
	get_supports_inline(p_normal, r_supports, r_amount);
}

// The entering root of |p_begin + t (p_end - p_begin)| = p_radius, t in
// [0, 1.00001]. A zero-length segment crosses nothing (its quadratic has no
// t), so it never gives a NaN point. The quadratic is taken in double: its
// discriminant b² - 4ac is the difference of two terms that grow with the
// square of the start's distance, and in float it was rounding alone once
// the start lay a few thousand radii away (a circle of radius 5 was missed
// 20,000 px down a ray, or hit on its side); a float also holds no squared
// length past 1.8e19.
static bool _shape2d_circle_hit(real_t p_radius, const Vector2 &p_begin, const Vector2 &p_end, Vector2 &r_point, Vector2 &r_normal) {
	Vector2 line_vec = p_end - p_begin;
	const double vx = line_vec.x, vy = line_vec.y;
	const double px = p_begin.x, py = p_begin.y;
	const double a = vx * vx + vy * vy;
	if (!(a > 0)) {
		return false;
	}
	const double b = 2 * (px * vx + py * vy);
	const double c = px * px + py * py - double(p_radius) * p_radius;
	const double sqrtterm = b * b - 4 * a * c;
	if (!(sqrtterm >= 0)) {
		return false;
	}
	const double res = (-b - std::sqrt(sqrtterm)) / (2 * a);
	if (!(res >= 0 && res <= double(1.00001f))) {
		return false;
	}
	r_point = p_begin + line_vec * real_t(res);
	r_normal = r_point.normalized();
	return true;
}

bool CircleShape2DSW::intersect_segment(const Vector2 &p_begin, const Vector2 &p_end, Vector2 &r_point, Vector2 &r_normal) const {
	return _shape2d_circle_hit(radius, p_begin, p_end, r_point, r_normal);
}

real_t CircleShape2DSW::get_moment_of_inertia(real_t p_mass, const Vector2 &p_scale) const {
	return p_mass * radius * radius * (p_scale.x + p_scale.y) * 0.5f;
}

void CircleShape2DSW::set_data(const Variant &p_data) {
	SHAPE2D_REFUSE(p_data.get_type() != Variant::INT && p_data.get_type() != Variant::REAL, "!p_data.is_num()");
	real_t new_radius = p_data;
	if (!_sw2d_finite(new_radius) || new_radius < 0) {
		PRINT_ERROR("A circle's radius must be finite and not negative.");
		return;
	}
	radius = new_radius;
	configure(Rect2(-radius, -radius, radius * 2, radius * 2));
}

Variant CircleShape2DSW::get_data() const {
	return radius;
}

/* RectangleShape2DSW */

Vector2 _sw2d_edge_axis_wide(const Vector2 &p_v) {
	const double x = p_v.x, y = p_v.y;
	const double l = std::sqrt(x * x + y * y);
	return Vector2(real_t(x / l), real_t(y / l));
}

bool _sw2d_flattens_slow(const Matrix32 &p_xform) {
	const Vector2 &x = p_xform.cols[0];
	const Vector2 &y = p_xform.cols[1];
	double det = double(x.x) * y.y - double(x.y) * y.x;
	double xx = double(x.x) * x.x + double(x.y) * x.y;
	double yy = double(y.x) * y.x + double(y.y) * y.y;
	return !(det * det > 1e-10 * xx * yy);
}

bool RectangleShape2DSW::contains_point(const Vector2 &p_point) const {
	return Math::abs(p_point.x) < half_extents.x && Math::abs(p_point.y) < half_extents.y;
}

void RectangleShape2DSW::get_supports(const Vector2 &p_normal, Vector2 *r_supports, int &r_amount) const {
	get_supports_inline(p_normal, r_supports, r_amount);
}

bool RectangleShape2DSW::intersect_segment(const Vector2 &p_begin, const Vector2 &p_end, Vector2 &r_point, Vector2 &r_normal) const {
	return get_aabb().intersects_segment(p_begin, p_end, &r_point, &r_normal);
}

real_t RectangleShape2DSW::get_moment_of_inertia(real_t p_mass, const Vector2 &p_scale) const {
	Vector2 s = half_extents * 2 * p_scale;
	return p_mass * (s.x * s.x + s.y * s.y) * SHAPE2D_ONE_TWELFTH;
}

void RectangleShape2DSW::set_data(const Variant &p_data) {
	SHAPE2D_REFUSE(p_data.get_type() != Variant::VECTOR2, "p_data.get_type()!=Variant::VECTOR2");
	Vector2 e = p_data;
	if (!_sw2d_finite(e) || e.x < 0 || e.y < 0) {
		PRINT_ERROR("A rectangle's extents must be finite and not negative.");
		return;
	}
	half_extents = e;
	configure(Rect2(-half_extents, half_extents * 2));
}

Variant RectangleShape2DSW::get_data() const {
	return half_extents;
}

/* CapsuleShape2DSW */

bool CapsuleShape2DSW::contains_point(const Vector2 &p_point) const {
	Vector2 p = p_point;
	p.y = Math::abs(p.y) - height * 0.5f;
	if (p.y < 0) {
		p.y = 0;
	}
	return p.length_squared() < radius * radius;
}

void CapsuleShape2DSW::get_supports(const Vector2 &p_normal, Vector2 *r_supports, int &r_amount) const {
	get_supports_inline(p_normal, r_supports, r_amount);
}

bool CapsuleShape2DSW::intersect_segment(const Vector2 &p_begin, const Vector2 &p_end, Vector2 &r_point, Vector2 &r_normal) const {
	real_t d = 1e10f;
	Vector2 dir = (p_end - p_begin).normalized();
	bool collided = false;

	// The two caps (the +height/2 one first), then the middle rectangle; on
	// equal distances the earlier candidate stays.
	for (int i = 0; i < 2; i++) {
		Vector2 centre(0, i == 0 ? height * 0.5f : -height * 0.5f);
		Vector2 p, nrm;
		if (_shape2d_circle_hit(radius, p_begin - centre, p_end - centre, p, nrm)) {
			Vector2 r = p + centre;
			real_t pd = dir.dot(r);
			if (pd < d) {
				r_point = r;
				r_normal = nrm;
				d = pd;
				collided = true;
			}
		}
	}

	Rect2 middle(-radius, -height * 0.5f, radius * 2, height);
	Vector2 rpos, rnorm;
	if (middle.intersects_segment(p_begin, p_end, &rpos, &rnorm)) {
		real_t pd = dir.dot(rpos);
		if (pd < d) {
			r_point = rpos;
			r_normal = rnorm;
			collided = true;
		}
	}
	return collided;
}

real_t CapsuleShape2DSW::get_moment_of_inertia(real_t p_mass, const Vector2 &p_scale) const {
	Vector2 he2 = Vector2(radius * 2, height + radius * 2) * p_scale;
	return p_mass * he2.dot(he2) * SHAPE2D_ONE_TWELFTH;
}

void CapsuleShape2DSW::set_data(const Variant &p_data) {
	SHAPE2D_REFUSE(p_data.get_type() != Variant::ARRAY && p_data.get_type() != Variant::VECTOR2, "p_data.get_type()!=Variant::ARRAY && p_data.get_type()!=Variant::VECTOR2");
	real_t new_radius;
	real_t new_height;
	if (p_data.get_type() == Variant::ARRAY) {
		Array arr = p_data;
		SHAPE2D_REFUSE(arr.size() != 2, "arr.size()!=2");
		new_height = arr[0];
		new_radius = arr[1];
	} else {
		Vector2 p = p_data;
		new_radius = p.x;
		new_height = p.y;
	}
	if (!_sw2d_finite(new_radius) || !_sw2d_finite(new_height) || new_radius < 0 || new_height < 0) {
		PRINT_ERROR("A capsule's radius and height must be finite and not negative.");
		return;
	}
	radius = new_radius;
	height = new_height;
	Vector2 he(radius, radius + height * 0.5f);
	configure(Rect2(-he, he * 2));
}

Variant CapsuleShape2DSW::get_data() const {
	return Vector2(radius, height);
}

/* ConvexPolygonShape2DSW */

bool ConvexPolygonShape2DSW::contains_point(const Vector2 &p_point) const {
	bool out = false;
	bool in = false;
	for (int i = 0; i < point_count; i++) {
		real_t d = points[i].normal.dot(p_point) - points[i].normal.dot(points[i].pos);
		if (d > 0) {
			out = true;
		} else {
			in = true; // a NaN counts as inside
		}
	}
	return in != out;
}

RectangleShape2DSW::BoxAxes RectangleShape2DSW::_unspanned_box_axes(const Matrix32 &p_xform) {
	// A column too long or too short to square in float normalises to zero
	// or to less than a unit there. Normalised again in double, where the
	// square of every finite float vector is finite and, but for the zero
	// vector, not zero, only a zero column (or a non-finite one) is left
	// unusable, with no component of half a unit. A rectangle stretched by
	// a column past 1.8e19 kept neither column's axis, and the world's axes
	// stood in for its own.
	Vector2 n[2];
	for (int i = 0; i < 2; i++) {
		const Vector2 &c = p_xform.cols[i];
		double l = std::sqrt(double(c.x) * c.x + double(c.y) * c.y);
		n[i] = l > 0 ? Vector2(real_t(c.x / l), real_t(c.y / l)) : c;
	}
	Vector2 x = n[0], y = n[1];
	if (!_sw2d_unit_axes_span(x, y)) {
		bool x_usable = std::fabs(x.x) >= 0.5f || std::fabs(x.y) >= 0.5f;
		bool y_usable = std::fabs(y.x) >= 0.5f || std::fabs(y.y) >= 0.5f;
		if (x_usable) {
			y = x.tangent();
		} else if (y_usable) {
			x = y.tangent();
		} else {
			x = Vector2(1, 0);
			y = Vector2(0, 1);
		}
	}
	return BoxAxes{ x, y };
}

int ConvexPolygonShape2DSW::_nearest_support_edge(const Vector2 &p_normal, int p_from) const {
	_sw2d_lane nx = _sw2d_splat(p_normal.x);
	_sw2d_lane ny = _sw2d_splat(p_normal.y);
	const float *normals = get_normal_lanes();
	int best = -1;
	real_t best_sine = 0;
	for (int b = p_from; b < lane_blocks; b++) {
		// The caller's products, so that its passing lane passes here.
		_sw2d_lane ex = _sw2d_load_lane(normals + b * 8), ey = _sw2d_load_lane(normals + b * 8 + 4);
		_sw2d_lane dot = ex * nx + ey * ny;
		// The passing edges are ranked by the sine of their angle to
		// p_normal: a cosine this near 1 rounds to 1 in float for normals
		// up to 2.4e-4 rad apart, and the first of them won. A short edge
		// 2.3e-4 rad off the axis won over the long edge square to it, and
		// made contacts 254 px beyond the other shape.
		_sw2d_lane sine = _sw2d_abs_lane(ex * ny - ey * nx);
		for (int edge = _sw2d_lane_mask(dot > _sw2d_splat(SUPPORT_EDGE_DOT)); edge; edge &= edge - 1) {
			int k = __builtin_ctz(edge);
			if (best < 0 || sine[k] < best_sine) {
				best = b * 4 + k;
				best_sine = sine[k];
			}
		}
	}
	return best;
}

// Whether two unit normals are one direction to the rounding of the points
// they were made from (at most 1e-6 rad apart): a point that lies on its
// neighbours' line only to rounding turns the outline by no more. A point
// 4e-39 off the line of a 512-pixel edge made a normal that differed from
// the rest of the face in its last bits, the face stopped at that point,
// and contacts against the face's other half lay along its line beyond.
static bool _sw2d_same_face_normal(const Vector2 &p_a, const Vector2 &p_b) {
	return p_a == p_b || (p_a.dot(p_b) > 0 && Math::abs(p_a.x * p_b.y - p_a.y * p_b.x) <= 1e-6f);
}

void ConvexPolygonShape2DSW::_face_of_edge(int p_edge, int &r_first, int &r_last) const {
	const Vector2 normal = points[p_edge].normal;
	r_first = p_edge;
	r_last = (p_edge + 1) == point_count ? 0 : (p_edge + 1);
	// At most point_count - 1 edges: the outline must turn somewhere.
	for (int edges = 1; edges < point_count - 1; edges++) {
		int before = r_first == 0 ? point_count - 1 : r_first - 1;
		if (_sw2d_same_face_normal(points[r_last].normal, normal)) {
			r_last = (r_last + 1) == point_count ? 0 : (r_last + 1);
		} else if (_sw2d_same_face_normal(points[before].normal, normal)) {
			r_first = before;
		} else {
			break;
		}
	}
}

void ConvexPolygonShape2DSW::get_supports(const Vector2 &p_normal, Vector2 *r_supports, int &r_amount) const {
	get_supports_inline(p_normal, r_supports, r_amount);
	if (r_amount == 0) {
		_err_print_error(__FUNCTION__, __FILE__, __LINE__, "Condition ' support_idx==-1 ' is true.");
	}
}

bool ConvexPolygonShape2DSW::intersect_segment(const Vector2 &p_begin, const Vector2 &p_end, Vector2 &r_point, Vector2 &r_normal) const {
	Vector2 dir = (p_end - p_begin).normalized();
	bool inters = false;
	real_t closest = 1e10f;
	for (int i = 0; i < point_count; i++) {
		Vector2 res;
		const Vector2 &a = points[i].pos;
		const Vector2 &b = points[(i + 1) == point_count ? 0 : (i + 1)].pos;
		if (!Geometry::segment_intersects_segment_2d(p_begin, p_end, a, b, &res)) {
			continue;
		}
		real_t nd = dir.dot(res);
		if (nd < closest) {
			closest = nd;
			r_point = res;
			r_normal = points[i].normal;
			inters = true;
		}
	}
	if (inters && dir.dot(r_normal) > 0) {
		r_normal = -r_normal;
	}
	return inters;
}

real_t ConvexPolygonShape2DSW::get_moment_of_inertia(real_t p_mass, const Vector2 &p_scale) const {
	if (point_count == 0) {
		return 0;
	}
	Rect2 aabb(points[0].pos * p_scale, Vector2());
	for (int i = 0; i < point_count; i++) {
		aabb.expand_to(points[i].pos * p_scale);
	}
	return p_mass * aabb.size.dot(aabb.size) * SHAPE2D_ONE_TWELFTH + p_mass * (aabb.pos + aabb.size * 0.5f).length_squared();
}

// A number that grows with the angle of (p_x, p_y) as atan2 does, over
// (-2, 2] instead of (-pi, pi], without the trigonometry: the hull search
// only compares angles. (0, 0) gives 0, as atan2 does.
static _FORCE_INLINE_ float _shape2d_pseudo_angle(float p_x, float p_y) {
	float d = std::fabs(p_x) + std::fabs(p_y);
	if (!(d > 0)) {
		return 0;
	}
	float t = p_y / d;
	return p_x >= 0 ? t : (p_y >= 0 ? 2 - t : -2 - t);
}

// The greatest of p_x * x + p_y * y over the hull (laid out as in
// ConvexPolygonShape2DSW::hull): the vertex the direction's (pseudo) angle falls to,
// then, as rounding of the angles may leave that a vertex short, a climb to
// whichever neighbour lies strictly farther while one does. A convex outline
// has one farthest run, so the climb ends there.
static _FORCE_INLINE_ real_t _shape2d_hull_max(const float *p_hull, int p_count, real_t p_x, real_t p_y) {
	const float *xy = p_hull + p_count;
	float angle = _shape2d_pseudo_angle(p_x, p_y);
	int lo = 0, hi = p_count;
	while (lo < hi) {
		int mid = (lo + hi) >> 1;
		if (p_hull[mid] <= angle) {
			lo = mid + 1;
		} else {
			hi = mid;
		}
	}
	int k = lo == 0 ? p_count - 1 : lo - 1; // below the first angle: the last vertex (the angles wrap)
	real_t best = p_x * xy[k * 2] + p_y * xy[k * 2 + 1];
	for (int step = 1; step >= -1; step -= 2) {
		for (int guard = 0; guard < p_count; guard++) {
			int n = k + step;
			n = n == p_count ? 0 : (n < 0 ? p_count - 1 : n);
			real_t d = p_x * xy[n * 2] + p_y * xy[n * 2 + 1];
			if (!(d > best)) {
				break;
			}
			best = d;
			k = n;
		}
	}
	return best;
}

bool ConvexPolygonShape2DSW::hull_range(real_t p_x, real_t p_y, real_t &r_min, real_t &r_max) const {
	if (hull_count == 0) {
		return false;
	}
	// The least along (x, y) is the greatest along (-x, -y), negated: the
	// same products, negated exactly.
	real_t hi = _shape2d_hull_max(hull, hull_count, p_x, p_y);
	real_t lo = -_shape2d_hull_max(hull, hull_count, -p_x, -p_y);
	if (!std::isfinite(hi) || !std::isfinite(lo)) {
		return false;
	}
	r_min = lo;
	r_max = hi;
	return true;
}

// The hull of p_points (Andrew's monotone chain, crosses in double),
// counter-clockwise without collinear points, laid out as
// ConvexPolygonShape2DSW::hull describes; its vertex count in r_count.
static float *_shape2d_make_hull(const ConvexPolygonShape2DSW::Point *p_points, int p_count, int &r_count) {
	std::vector<Vector2> sorted(p_count);
	for (int i = 0; i < p_count; i++) {
		sorted[i] = p_points[i].pos;
	}
	std::sort(sorted.begin(), sorted.end(), [](const Vector2 &a, const Vector2 &b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
	sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
	auto turn = [](const Vector2 &o, const Vector2 &a, const Vector2 &b) {
		return (double(a.x) - o.x) * (double(b.y) - o.y) - (double(a.y) - o.y) * (double(b.x) - o.x);
	};
	int n = int(sorted.size());
	std::vector<Vector2> chain(2 * n + 1);
	int k = 0;
	for (int i = 0; i < n; i++) { // the lower chain, left to right
		while (k >= 2 && turn(chain[k - 2], chain[k - 1], sorted[i]) <= 0) {
			k--;
		}
		chain[k++] = sorted[i];
	}
	for (int i = n - 2, low = k + 1; i >= 0; i--) { // the upper chain, back
		while (k >= low && turn(chain[k - 2], chain[k - 1], sorted[i]) <= 0) {
			k--;
		}
		chain[k++] = sorted[i];
	}
	int count = n == 1 ? 1 : k - 1; // the last repeats the first
	// The outward normal of the edge from vertex i - 1 to i is (e.y, -e.x);
	// start at the least angle, so that the angles ascend.
	std::vector<float> angle(count);
	int first = 0;
	for (int i = 0; i < count; i++) {
		Vector2 e = chain[i] - chain[i == 0 ? count - 1 : i - 1];
		angle[i] = _shape2d_pseudo_angle(e.y, -e.x);
		if (angle[i] < angle[first]) {
			first = i;
		}
	}
	float *hull = memnew_arr(float, count * 3);
	if (!hull) {
		r_count = 0;
		return nullptr;
	}
	for (int i = 0; i < count; i++) {
		int from = (first + i) % count;
		hull[i] = angle[from];
		hull[count + i * 2] = chain[from].x;
		hull[count + i * 2 + 1] = chain[from].y;
	}
	r_count = count;
	return hull;
}

void ConvexPolygonShape2DSW::set_data(const Variant &p_data) {
	SHAPE2D_REFUSE(p_data.get_type() != Variant::VECTOR2_ARRAY && p_data.get_type() != Variant::REAL_ARRAY, "p_data.get_type()!=Variant::VECTOR2_ARRAY && p_data.get_type()!=Variant::REAL_ARRAY");

	// The whole input is read and checked before the old polygon goes, so a
	// refused array leaves the shape, its bounds and its owners as they were.
	int new_count = 0;
	Point *new_points = nullptr;
	if (p_data.get_type() == Variant::VECTOR2_ARRAY) {
		DVector<Vector2> arr = p_data;
		SHAPE2D_REFUSE(arr.size() == 0, "arr.size()==0");
		new_count = arr.size();
		DVector<Vector2>::Read r = arr.read();
		for (int i = 0; i < new_count; i++) {
			if (!_sw2d_finite(r.ptr()[i])) {
				PRINT_ERROR("A convex polygon's points must be finite.");
				return;
			}
		}
		new_points = memnew_arr(Point, new_count);
		CHECK_COND(!new_points);
		for (int i = 0; i < new_count; i++) {
			new_points[i].pos = r.ptr()[i];
		}
		for (int i = 0; i < new_count; i++) {
			Vector2 e = new_points[(i + 1) % new_count].pos - new_points[i].pos;
			new_points[i].normal = e.tangent().normalized();
		}
	} else {
		DVector<real_t> arr = p_data;
		new_count = arr.size() / 4;
		SHAPE2D_REFUSE(new_count == 0, "point_count==0");
		DVector<real_t>::Read r = arr.read();
		for (int i = 0; i < new_count * 4; i++) {
			if (!_sw2d_finite(r.ptr()[i])) {
				PRINT_ERROR("A convex polygon's points and normals must be finite.");
				return;
			}
		}
		new_points = memnew_arr(Point, new_count);
		CHECK_COND(!new_points);
		for (int i = 0; i < new_count; i++) {
			new_points[i].pos = Vector2(r.ptr()[i * 4 + 0], r.ptr()[i * 4 + 1]);
			// Unit normals: the support test compares a dot product with
			// 0.99998, which a longer normal passes at wide angles.
			new_points[i].normal = Vector2(r.ptr()[i * 4 + 2], r.ptr()[i * 4 + 3]).normalized();
		}
	}

	// Clockwise input: turn the normals outward, so that supports and hits
	// land on the side facing the query. The positions keep their order.
	real_t area2 = 0;
	for (int i = 0; i < new_count; i++) {
		area2 += new_points[i].pos.cross(new_points[(i + 1) % new_count].pos);
	}
	if (area2 < 0) {
		for (int i = 0; i < new_count; i++) {
			new_points[i].normal = -new_points[i].normal;
		}
	}
	// Whether the outline is strictly convex and winds once: every turn to
	// the side of the area's sign, and the turns add up to one full turn
	// (a star whose turns all go one way winds twice or more).
	bool new_convex = p_data.get_type() == Variant::VECTOR2_ARRAY && new_count >= 3 && area2 != 0;
	double turning = 0;
	for (int i = 0; i < new_count && new_convex; i++) {
		const Vector2 &p0 = new_points[i].pos;
		const Vector2 &p1 = new_points[(i + 1) % new_count].pos;
		const Vector2 &p2 = new_points[(i + 2) % new_count].pos;
		double ux = double(p1.x) - p0.x, uy = double(p1.y) - p0.y;
		double vx = double(p2.x) - p1.x, vy = double(p2.y) - p1.y;
		double cross = ux * vy - uy * vx;
		new_convex = (area2 < 0 ? cross < 0 : cross > 0);
		turning += std::atan2(cross, ux * vx + uy * vy);
	}
	new_convex = new_convex && std::fabs(std::fabs(turning) - 6.283185307179586) < 0.5;
	// Non-convex input is kept (the solver treats it as its convex hull for
	// the edge axes only), but said.
	if (new_count > 3) {
		real_t sign = area2 < 0 ? -1 : 1;
		for (int i = 0; i < new_count; i++) {
			const Vector2 &p0 = new_points[i].pos;
			const Vector2 &p1 = new_points[(i + 1) % new_count].pos;
			const Vector2 &p2 = new_points[(i + 2) % new_count].pos;
			if ((p1 - p0).cross(p2 - p1) * sign < 0) {
				PRINT_ERROR("Convex polygon shape data is not convex: collisions with it will be wrong.");
				break;
			}
		}
	}

	int new_blocks = (new_count + 3) / 4;
	float *new_lanes = memnew_arr(float, new_blocks * 72 + new_count * 3 + (new_count <= SEARCH_MIN_POINTS ? new_count * 8 : 0));
	if (!new_lanes) {
		memdelete_arr(new_points);
		CHECK_COND(!new_lanes);
	}
	for (int i = 0; i < new_blocks * 4; i++) {
		const Vector2 &p = new_points[i < new_count ? i : 0].pos;
		new_lanes[(i / 4) * 8 + i % 4] = p.x;
		new_lanes[(i / 4) * 8 + 4 + i % 4] = p.y;
	}
	// The unit edge axes after the lanes, as get_xformed_segment_normal
	// makes them under the identity.
	for (int i = 0; i < new_count; i++) {
		Vector2 n = _sw2d_normalized(new_points[(i + 1) % new_count].pos - new_points[i].pos);
		new_lanes[new_blocks * 8 + i * 2] = n.y;
		new_lanes[new_blocks * 8 + i * 2 + 1] = -n.x;
	}
	// Flat unless two axes cross (an axis too short to normalise is none).
	bool new_flat = true;
	Vector2 first_axis;
	for (int i = 0; i < new_count && new_flat; i++) {
		Vector2 axis(new_lanes[new_blocks * 8 + i * 2], new_lanes[new_blocks * 8 + i * 2 + 1]);
		if (_sw2d_is_zero(first_axis)) {
			first_axis = axis;
		} else {
			new_flat = first_axis.cross(axis) == 0;
		}
	}
	// The same axes and the edge vectors in blocks, for four edges at a time.
	float *axis_blocks = new_lanes + new_blocks * 8 + new_count * 2;
	float *edge_blocks = axis_blocks + new_blocks * 8;
	for (int i = 0; i < new_blocks * 4; i++) {
		int edge = i < new_count ? i : new_count - 1;
		int at = (i / 4) * 8 + i % 4;
		axis_blocks[at] = new_lanes[new_blocks * 8 + edge * 2];
		axis_blocks[at + 4] = new_lanes[new_blocks * 8 + edge * 2 + 1];
		Vector2 e = new_points[(edge + 1) % new_count].pos - new_points[edge].pos;
		edge_blocks[at] = e.x;
		edge_blocks[at + 4] = e.y;
	}
	float *splats = edge_blocks + new_blocks * 8;
	for (int i = 0; i < new_blocks * 4; i++) {
		const Vector2 &p = new_points[i < new_count ? i : 0].pos;
		for (int k = 0; k < 4; k++) {
			splats[i * 8 + k] = p.x;
			splats[i * 8 + 4 + k] = p.y;
		}
	}
	float *normal_blocks = splats + new_blocks * 32;
	for (int i = 0; i < new_blocks * 4; i++) {
		Vector2 n = i < new_count ? new_points[i].normal : Vector2(NAN, NAN);
		normal_blocks[(i / 4) * 8 + i % 4] = n.x;
		normal_blocks[(i / 4) * 8 + 4 + i % 4] = n.y;
	}

	// Behind each edge of a convex outline, its farthest point: the first
	// edge's by a pass, the others by walking on from the one before (the
	// farthest point turns with the edge), so linear in the points.
	float *behind = normal_blocks + new_blocks * 8;
	bool new_apart = new_convex;
	int far = 0;
	for (int i = 0; i < new_count; i++) {
		const Vector2 &n = new_points[i].normal;
		if (i == 0) {
			for (int j = 1; j < new_count; j++) {
				if (n.dot(new_points[j].pos) < n.dot(new_points[far].pos)) {
					far = j;
				}
			}
		} else {
			for (int step = 0; step < new_count && n.dot(new_points[(far + 1) % new_count].pos) < n.dot(new_points[far].pos); step++) {
				far = (far + 1) % new_count;
			}
		}
		behind[i] = float(new_convex ? far : 0);
		const Vector2 &m = new_points[(i + 1) % new_count].normal;
		new_apart = new_apart && double(n.x) * m.x + double(n.y) * m.y <= 0.9999;
	}
	// Each edge's range along its own axis, over every point (they need not
	// be convex): quadratic, so only up to the size where ranges stop
	// coming from passes over the points.
	float *own = behind + new_count;
	for (int i = 0; i < new_blocks * 4; i++) {
		int edge = i < new_count ? i : new_count - 1;
		float lo = 0, hi = 0;
		if (new_count <= SEARCH_MIN_POINTS) {
			Vector2 axis(new_lanes[new_blocks * 8 + edge * 2], new_lanes[new_blocks * 8 + edge * 2 + 1]);
			lo = hi = axis.dot(new_points[0].pos);
			for (int j = 1; j < new_count; j++) {
				float d = axis.dot(new_points[j].pos);
				lo = d < lo ? d : lo;
				hi = d > hi ? d : hi;
			}
		}
		own[(i / 4) * 8 + i % 4] = lo;
		own[(i / 4) * 8 + 4 + i % 4] = hi;
	}
	float *faces = own + new_blocks * 8;
	bool new_faces = new_apart && new_count <= SEARCH_MIN_POINTS;
	for (int i = 0; i < new_count && new_faces; i++) {
		float *f = faces + i * 8;
		f[0] = new_lanes[new_blocks * 8 + i * 2];
		f[1] = new_lanes[new_blocks * 8 + i * 2 + 1];
		f[2] = own[(i / 4) * 8 + i % 4];
		f[3] = own[(i / 4) * 8 + 4 + i % 4];
		const Vector2 &p0 = new_points[i].pos;
		const Vector2 &p1 = new_points[(i + 1) % new_count].pos;
		Vector2 e = p1 - p0;
		f[4] = e.x;
		f[5] = e.y;
		f[6] = e.x * p0.x + e.y * p0.y;
		f[7] = e.x * p1.x + e.y * p1.y;
	}

	int new_hull_count = 0;
	float *new_hull = _shape2d_make_hull(new_points, new_count, new_hull_count);
	if (!new_hull) {
		memdelete_arr(new_points);
		memdelete_arr(new_lanes);
		CHECK_COND(!new_hull);
	}

	if (points) {
		memdelete_arr(points);
	}
	if (lanes) {
		memdelete_arr(lanes);
	}
	if (hull) {
		memdelete_arr(hull);
	}
	points = new_points;
	point_count = new_count;
	lanes = new_lanes;
	lane_blocks = new_blocks;
	hull = new_hull;
	hull_count = new_hull_count;
	convex_outline = new_convex;
	normals_apart = new_apart;
	flat = new_flat || new_hull_count < 3;
	face_records = new_faces ? faces : nullptr;
	normal_lanes = lanes + lane_blocks * 56 + point_count * 2;
	axes_outward = area2 > 0;

	Rect2 aabb(points[0].pos, Vector2());
	for (int i = 1; i < point_count; i++) {
		aabb.expand_to(points[i].pos);
	}
	extent_scale = (std::fabs(aabb.pos.x) + std::fabs(aabb.pos.y) + std::fabs(aabb.pos.x + aabb.size.x) + std::fabs(aabb.pos.y + aabb.size.y)) * 2;
	configure(aabb);
}

Variant ConvexPolygonShape2DSW::get_data() const {
	DVector<Vector2> dvr;
	dvr.resize(point_count);
	for (int i = 0; i < point_count; i++) {
		dvr.set(i, points[i].pos);
	}
	return dvr;
}

ConvexPolygonShape2DSW::~ConvexPolygonShape2DSW() {
	if (points) {
		memdelete_arr(points);
	}
	if (lanes) {
		memdelete_arr(lanes);
	}
	if (hull) {
		memdelete_arr(hull);
	}
}

/* ConcavePolygonShape2DSW */

bool ConcavePolygonShape2DSW::contains_point(const Vector2 &) const {
	return false;
}

void ConcavePolygonShape2DSW::project_rangev(const Vector2 &, const Matrix32 &, real_t &, real_t &) const {
}

void ConcavePolygonShape2DSW::project_range_castv(const Vector2 &, const Vector2 &, const Matrix32 &, real_t &, real_t &) const {
}

void ConcavePolygonShape2DSW::get_supports(const Vector2 &p_normal, Vector2 *r_supports, int &r_amount) const {
	// One point at most, the first of equal ones; none for an empty shape
	// (a phantom point at the origin would collide with a line).
	r_amount = 0;
	real_t best = -1e10f;
	int best_idx = -1;
	const Vector2 *pts = points.ptr();
	for (int i = 0; i < points.size(); i++) {
		real_t d = p_normal.dot(pts[i]);
		if (d > best) {
			best = d;
			best_idx = i;
		}
	}
	if (best_idx == -1) {
		return;
	}
	r_supports[0] = pts[best_idx];
	r_amount = 1;
}

real_t ConcavePolygonShape2DSW::get_moment_of_inertia(real_t, const Vector2 &) const {
	return 0;
}

// Both walks are depth first, left before right, so parts are met in the
// tree's leaf order. A node's left child is the node right after it (the tree
// is stored in pre-order), so the walk goes straight down the left side and
// keeps only the right children it still owes on its stack: at most one per
// level, bvh_depth entries on the call stack.

bool ConcavePolygonShape2DSW::intersect_segment(const Vector2 &p_begin, const Vector2 &p_end, Vector2 &r_point, Vector2 &r_normal) const {
	if (segments.size() == 0) {
		return false;
	}
	int32_t *stack = (int32_t *)alloca(sizeof(int32_t) * bvh_depth);

	const Segment *segmentptr = segments.ptr();
	const Vector2 *pointptr = points.ptr();
	const BVH *bvhptr = bvh.ptr();

	Vector2 n = _sw2d_normalized(p_end - p_begin);
	real_t d = 1e10f;
	bool inters = false;

	int sp = 0;
	int32_t node = 0;
	while (true) {
		const BVH &b = bvhptr[node];
		if (b.aabb.intersects_segment(p_begin, p_end)) {
			if (b.left >= 0) {
				stack[sp++] = b.right;
				node = b.left;
				continue;
			}
			const Segment &s = segmentptr[b.right];
			Vector2 a = pointptr[s.points[0]];
			Vector2 bb = pointptr[s.points[1]];
			Vector2 res;
			if (Geometry::segment_intersects_segment_2d(p_begin, p_end, a, bb, &res)) {
				real_t nd = n.dot(res);
				if (nd < d) {
					d = nd;
					r_point = res;
					r_normal = _sw2d_normalized((bb - a).tangent());
					inters = true;
				}
			}
		}
		if (sp == 0) {
			break;
		}
		node = stack[--sp];
	}

	if (inters && n.dot(r_normal) > 0) {
		r_normal = -r_normal;
	}
	return inters;
}

void ConcavePolygonShape2DSW::cull(const Rect2 &p_local_aabb, Callback p_callback, void *p_userdata) const {
	if (segments.size() == 0) {
		return;
	}
	int32_t *stack = (int32_t *)alloca(sizeof(int32_t) * bvh_depth);

	const Segment *segmentptr = segments.ptr();
	const Vector2 *pointptr = points.ptr();
	const BVH *bvhptr = bvh.ptr();

	int sp = 0;
	int32_t node = 0;
	while (true) {
		const BVH &b = bvhptr[node];
		if (b.aabb.intersects(p_local_aabb)) {
			if (b.left >= 0) {
				stack[sp++] = b.right;
				node = b.left;
				continue;
			}
			const Segment &s = segmentptr[b.right];
			Vector2 a = pointptr[s.points[0]];
			Vector2 bb = pointptr[s.points[1]];
			SegmentShape2DSW part(a, bb, _sw2d_normalized((bb - a).tangent()), b.aabb); // a leaf's bounds are its segment's
			p_callback(p_userdata, &part);
		}
		if (sp == 0) {
			return;
		}
		node = stack[--sp];
	}
}

struct _Concave2DCompareX {
	_FORCE_INLINE_ bool operator()(const ConcavePolygonShape2DSW::BVH &a, const ConcavePolygonShape2DSW::BVH &b) const {
		return (a.aabb.pos.x + a.aabb.size.x * 0.5f) < (b.aabb.pos.x + b.aabb.size.x * 0.5f);
	}
};

struct _Concave2DCompareY {
	_FORCE_INLINE_ bool operator()(const ConcavePolygonShape2DSW::BVH &a, const ConcavePolygonShape2DSW::BVH &b) const {
		return (a.aabb.pos.y + a.aabb.size.y * 0.5f) < (b.aabb.pos.y + b.aabb.size.y * 0.5f);
	}
};

int ConcavePolygonShape2DSW::_generate_bvh(BVH *p_bvh, int p_len, int p_depth) {
	if (p_len == 1) {
		bvh_depth = MAX(bvh_depth, p_depth);
		bvh.push_back(*p_bvh);
		return bvh.size() - 1;
	}

	Rect2 global_aabb = p_bvh[0].aabb;
	for (int i = 1; i < p_len; i++) {
		global_aabb = global_aabb.merge(p_bvh[i].aabb);
	}

	if (global_aabb.size.x > global_aabb.size.y) {
		SortArray<BVH, _Concave2DCompareX> sort;
		sort.sort(p_bvh, p_len);
	} else {
		SortArray<BVH, _Concave2DCompareY> sort;
		sort.sort(p_bvh, p_len);
	}

	int median = p_len / 2;

	BVH node;
	node.aabb = global_aabb;
	node.left = -1;
	node.right = -1;
	int node_idx = bvh.size();
	bvh.push_back(node);

	int l = _generate_bvh(p_bvh, median, p_depth + 1);
	int r = _generate_bvh(&p_bvh[median], p_len - median, p_depth + 1);
	bvh[node_idx].left = l;
	bvh[node_idx].right = r;

	return node_idx;
}

void ConcavePolygonShape2DSW::set_data(const Variant &p_data) {
	SHAPE2D_REFUSE(p_data.get_type() != Variant::VECTOR2_ARRAY && p_data.get_type() != Variant::REAL_ARRAY, "p_data.get_type()!=Variant::VECTOR2_ARRAY && p_data.get_type()!=Variant::REAL_ARRAY");

	Rect2 aabb;

	if (p_data.get_type() == Variant::VECTOR2_ARRAY) {
		DVector<Vector2> p2arr = p_data;
		int len = p2arr.size();
		// Checked before anything is emptied: an odd count would leave an end
		// without a partner, and the walk stacks pack node indices in 29 bits.
		SHAPE2D_REFUSE(len % 2, "len%2");
		SHAPE2D_REFUSE(len / 2 > MAX_SEGMENTS, "len/2>MAX_SEGMENTS");
		DVector<Vector2>::Read r = p2arr.read();
		for (int i = 0; i < len; i++) {
			if (!_sw2d_finite(r.ptr()[i])) {
				PRINT_ERROR("A concave polygon's points must be finite.");
				return;
			}
		}

		segments.clear();
		points.clear();
		bvh.clear();
		bvh_depth = 1;

		if (len == 0) {
			configure(aabb);
			return;
		}

		Map<Vector2, int> pointmap;
		for (int i = 0; i < len; i += 2) {
			Vector2 p1 = r.ptr()[i];
			Vector2 p2 = r.ptr()[i + 1];
			if (p1 == p2) {
				continue;
			}
			Segment s;
			Map<Vector2, int>::Element *E = pointmap.find(p1);
			if (E) {
				s.points[0] = E->value();
			} else {
				s.points[0] = pointmap.size();
				pointmap[p1] = s.points[0];
			}
			E = pointmap.find(p2);
			if (E) {
				s.points[1] = E->value();
			} else {
				s.points[1] = pointmap.size();
				pointmap[p2] = s.points[1];
			}
			segments.push_back(s);
		}

		if (segments.size() == 0) {
			configure(aabb);
			return;
		}

		points.resize(pointmap.size());
		aabb.pos = pointmap.front()->key();
		for (Map<Vector2, int>::Element *E = pointmap.front(); E; E = E->next()) {
			aabb.expand_to(E->key());
			points[E->value()] = E->key();
		}

		Vector<BVH> main_vbh;
		main_vbh.resize(segments.size());
		BVH *leaves = main_vbh.ptr();
		const Vector2 *pts = points.ptr();
		const Segment *segs = segments.ptr();
		for (int i = 0; i < main_vbh.size(); i++) {
			leaves[i].aabb = Rect2(pts[segs[i].points[0]], Vector2());
			leaves[i].aabb.expand_to(pts[segs[i].points[1]]);
			leaves[i].left = -1;
			leaves[i].right = i;
		}

		_generate_bvh(leaves, main_vbh.size(), 1);
	} else {
		// The packed real form carries no segments: the shape is emptied.
		segments.clear();
		points.clear();
		bvh.clear();
		bvh_depth = 1;
	}

	configure(aabb);
}

Variant ConcavePolygonShape2DSW::get_data() const {
	DVector<Vector2> rsegments;
	int len = segments.size();
	rsegments.resize(len * 2);
	{
		DVector<Vector2>::Write w = rsegments.write();
		for (int i = 0; i < len; i++) {
			w.ptr()[(i << 1) + 0] = points[segments[i].points[0]];
			w.ptr()[(i << 1) + 1] = points[segments[i].points[1]];
		}
	}
	return rsegments;
}
