// The 2D narrow phase on random pairs: any two shapes (their data as the
// physics server would hand it over, degenerate polygons included), any
// placements, motions, margins and cached axes, with NaN, infinities and
// 1e30 among the numbers. Every call must end without a sanitizer report, and
// three calls must agree on the verdict: with a contact callback, without
// one, and (for values below 1e6, where no product overflows) with the two
// shapes given in the other order; non-finite placements, motions or
// margins collide with nothing; and two boxes held still give the same
// verdict, cached axis and contacts, to the bit, on solve's road for still
// boxes as through the general box pair routine.
//
// Beside that, for two convex shapes (segment, circle, rectangle, capsule,
// convex polygon) at moderate sizes, Box2D's GJK distance (b2Distance on the
// shapes' placed points, with the round shapes' radii) is the oracle:
// - shapes that overlap by more than a tolerance (still overlapping when
//   the second is moved by it in any of eight directions) collide, at the
//   start, or, for swept shapes, at any of 65 times along the motions;
// - unswept shapes farther apart than their margins (times a band for the
//   margin's corners, below) do not collide; for polygons only when the
//   points are a convex outline, the solver's edge axes being the hull's,
//   and for rectangles only when unskewed, their axes being the columns;
// - a collision with a callback reports finite contact pairs, at most two,
//   each point near its own shape.
// Rotated or scaled placements are applied to the points; round shapes are
// judged only under a rotation, where they stay round. The cached axis is a
// unit vector or zero, as the solver writes it back for its callers.
//
#include "core/array.h"
#include "core/dvector.h"
#include "fuzz/fuzz_core_setup.h"
#include "servers/physics_2d/collision_solver_2d_sat.h"
#include "servers/physics_2d/collision_solver_2d_sw.h"
#include "servers/physics_2d/shape_2d_sw.h"
#include "tests/servers/physics_2d/box2d_distance_2d.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

real_t fuzz_number(FuzzReader &r) {
	uint8_t mode = r.u8();
	switch (mode % 8) {
		case 0:
		case 1:
		case 2:
		case 3:
			return r.i16() / 16.0f;
		case 4:
			return r.f32();
		default: {
			static const real_t specials[] = { 0, NAN, INFINITY, -INFINITY, 1e30f, -1e30f };
			return specials[r.u8() % 6];
		}
	}
}

Vector2 fuzz_vector(FuzzReader &r) {
	real_t x = fuzz_number(r);
	return Vector2(x, fuzz_number(r));
}

std::unique_ptr<Shape2DSW> fuzz_shape(FuzzReader &r) {
	int type = r.u8() % 8;
	std::unique_ptr<Shape2DSW> s;
	Variant data;
	switch (type) {
		case Physics2DServer::SHAPE_LINE: {
			s = std::make_unique<LineShape2DSW>();
			Array arr;
			arr.resize(2);
			arr[0] = fuzz_vector(r);
			arr[1] = fuzz_number(r);
			data = arr;
		} break;
		case Physics2DServer::SHAPE_RAY:
			s = std::make_unique<RayShape2DSW>();
			data = fuzz_number(r);
			break;
		case Physics2DServer::SHAPE_SEGMENT: {
			s = std::make_unique<SegmentShape2DSW>();
			Vector2 a = fuzz_vector(r);
			data = Rect2(a, fuzz_vector(r));
		} break;
		case Physics2DServer::SHAPE_CIRCLE:
			s = std::make_unique<CircleShape2DSW>();
			data = fuzz_number(r);
			break;
		case Physics2DServer::SHAPE_RECTANGLE:
			s = std::make_unique<RectangleShape2DSW>();
			data = fuzz_vector(r);
			break;
		case Physics2DServer::SHAPE_CAPSULE:
			s = std::make_unique<CapsuleShape2DSW>();
			data = fuzz_vector(r);
			break;
		case Physics2DServer::SHAPE_CONVEX_POLYGON:
		case Physics2DServer::SHAPE_CONCAVE_POLYGON: {
			if (type == Physics2DServer::SHAPE_CONVEX_POLYGON) {
				s = std::make_unique<ConvexPolygonShape2DSW>();
			} else {
				s = std::make_unique<ConcavePolygonShape2DSW>();
			}
			int count = r.u8() % 24;
			DVector<Vector2> pts;
			pts.resize(count);
			for (int i = 0; i < count; i++) {
				pts.set(i, fuzz_vector(r));
			}
			data = pts;
		} break;
	}
	s->set_data(data);
	return s;
}

Matrix32 fuzz_transform(FuzzReader &r) {
	if (r.u8() % 2) {
		// A rotation, a scale and a position.
		real_t angle = r.i16() / 1000.0f;
		real_t sx = fuzz_number(r), sy = fuzz_number(r);
		Matrix32 m(angle, fuzz_vector(r));
		m.cols[0] *= sx;
		m.cols[1] *= sy;
		return m;
	}
	Vector2 x = fuzz_vector(r);
	Vector2 y = fuzz_vector(r);
	return Matrix32(x, y, fuzz_vector(r));
}

struct Recorder {
	int count = 0;
	Vector2 points[8]; // the first four pairs
	static void callback(const Vector2 &p_a, const Vector2 &p_b, void *p_ud) {
		Recorder *r = static_cast<Recorder *>(p_ud);
		if (r->count < 4) {
			r->points[r->count * 2] = p_a;
			r->points[r->count * 2 + 1] = p_b;
		}
		r->count++;
	}
};

// A convex shape as Box2D's distance routine sees it: placed points (their
// hull is the shape's core) and a radius.
struct Placed {
	std::vector<b2Vec2> points;
	float radius = 0;
	bool convex_outline = true; // the solver's axes are the outline's normals (a polygon's points are its hull, in order; a rectangle is not skewed)
	double extent = 0;          // the largest coordinate or radius
};

bool is_rotation(const Matrix32 &p_m) {
	return std::fabs(p_m.cols[0].length() - 1) < 1e-5f && std::fabs(p_m.cols[1].length() - 1) < 1e-5f && std::fabs(p_m.cols[0].dot(p_m.cols[1])) < 1e-5f &&
	       p_m.basis_determinant() > 0;
}

// Whether the points, in order, wind once around a convex outline (either
// way), turning the same way at every corner.
bool convex_outline(const std::vector<b2Vec2> &p_points) {
	int n = int(p_points.size());
	if (n < 3) {
		return true;
	}
	double turned = 0;
	int sign = 0;
	for (int i = 0; i < n; i++) {
		b2Vec2 a = p_points[i], b = p_points[(i + 1) % n], c = p_points[(i + 2) % n];
		double ux = double(b.x) - a.x, uy = double(b.y) - a.y;
		double vx = double(c.x) - b.x, vy = double(c.y) - b.y;
		if ((ux == 0 && uy == 0) || (vx == 0 && vy == 0)) {
			return false;
		}
		double cross = ux * vy - uy * vx;
		int s = cross > 0 ? 1 : (cross < 0 ? -1 : 0);
		if (s != 0 && sign != 0 && s != sign) {
			return false;
		}
		sign = sign ? sign : s;
		turned += std::atan2(cross, ux * vx + uy * vy);
	}
	return std::fabs(std::fabs(turned) - 2 * Math_PI) < 1e-3;
}

// The shape placed by p_xform, or false where the oracle has nothing to say
// (a line, a ray, a concave shape, a round shape under a scale).
bool place(const Shape2DSW *p_shape, const Matrix32 &p_xform, Placed &r_placed) {
	std::vector<Vector2> local;
	Variant data = p_shape->get_data();
	switch (p_shape->get_type()) {
		case Physics2DServer::SHAPE_SEGMENT: {
			Rect2 r = data;
			local = { r.pos, r.size };
		} break;
		case Physics2DServer::SHAPE_CIRCLE:
			if (!is_rotation(p_xform)) {
				return false;
			}
			local = { Vector2() };
			r_placed.radius = float(data);
			break;
		case Physics2DServer::SHAPE_RECTANGLE: {
			Vector2 e = data;
			local = { Vector2(-e.x, -e.y), Vector2(e.x, -e.y), Vector2(e.x, e.y), Vector2(-e.x, e.y) };
		} break;
		case Physics2DServer::SHAPE_CAPSULE: {
			if (!is_rotation(p_xform)) {
				return false;
			}
			Vector2 rh = data;
			local = { Vector2(0, -rh.y * 0.5f), Vector2(0, rh.y * 0.5f) };
			r_placed.radius = rh.x;
		} break;
		case Physics2DServer::SHAPE_CONVEX_POLYGON: {
			DVector<Vector2> pts = data;
			for (int i = 0; i < pts.size(); i++) {
				local.push_back(pts[i]);
			}
		} break;
		default:
			return false;
	}
	if (local.empty() || r_placed.radius < 0) {
		return false;
	}
	r_placed.extent = r_placed.radius;
	for (const Vector2 &p : local) {
		Vector2 w = p_xform.xform(p);
		if (!std::isfinite(w.x) || !std::isfinite(w.y)) {
			return false;
		}
		r_placed.points.push_back(b2Vec2(w.x, w.y));
		r_placed.extent = MAX(r_placed.extent, MAX(std::fabs(double(w.x)), std::fabs(double(w.y))));
	}
	if (p_shape->get_type() == Physics2DServer::SHAPE_CONVEX_POLYGON) {
		// The solver's axes are the normals of the polygon's own outline,
		// placed: a placement that flattens a polygon makes any outline look
		// convex, so the points it was given must be one too.
		std::vector<b2Vec2> given;
		for (const Vector2 &p : local) {
			given.push_back(b2Vec2(p.x, p.y));
		}
		r_placed.convex_outline = convex_outline(given) && convex_outline(r_placed.points);
	}
	// A rectangle is tested along its placement's columns, which are its
	// edges' normals only while they stay square to each other: a skewed
	// rectangle may be found colliding a little beyond its outline, and its
	// supports along a column, the points its contacts start from, need not
	// be its nearest to the other shape. Judged in double: a column near
	// 1e30 (with extents small enough to place the rectangle near the
	// origin) has an infinite length in float, and a rectangle skewed flat
	// onto a line passed for square.
	const Vector2 *c = p_xform.cols;
	if (p_shape->get_type() == Physics2DServer::SHAPE_RECTANGLE) {
		double dot = double(c[0].x) * c[1].x + double(c[0].y) * c[1].y;
		double len0 = std::hypot(double(c[0].x), double(c[0].y));
		double len1 = std::hypot(double(c[1].x), double(c[1].y));
		if (std::fabs(dot) > 1e-4 * len0 * len1) {
			r_placed.convex_outline = false;
		}
	}
	return true;
}

// The distance between the two shapes (0 when they overlap), B moved by
// p_offset.
float distance(const Placed &p_a, const Placed &p_b, const b2Vec2 &p_offset) {
	return box2d_distance_2d(p_a.points, p_a.radius, p_b.points, p_b.radius, p_offset);
}

// Overlapping still when B is moved by p_tolerance in any of eight
// directions.
bool deep_overlap(const Placed &p_a, const Placed &p_b, const b2Vec2 &p_offset, float p_tolerance) {
	for (int k = 0; k < 8; k++) {
		float angle = k * float(Math_PI) / 4;
		b2Vec2 at = p_offset + p_tolerance * b2Vec2(std::cos(angle), std::sin(angle));
		if (distance(p_a, p_b, at) > 0) {
			return false;
		}
	}
	return true;
}

// The distance from a point to a placed shape.
float distance_to(const Placed &p_shape, const Vector2 &p_point) {
	Placed point;
	point.points = { b2Vec2(p_point.x, p_point.y) };
	return distance(p_shape, point, b2Vec2(0, 0));
}

// The oracle's checks (see the head of the file); false on a fault.
bool oracle_agrees(const Shape2DSW *p_a, const Matrix32 &p_xa, const Vector2 &p_ma, real_t p_margin_a, const Shape2DSW *p_b, const Matrix32 &p_xb, const Vector2 &p_mb,
                   real_t p_margin_b, bool p_verdict, const Recorder &p_rec) {
	const double limit = 1e4;
	if (!(std::fabs(p_margin_a) < limit && std::fabs(p_margin_b) < limit && p_margin_a >= 0 && p_margin_b >= 0)) {
		return true;
	}
	if (!(std::fabs(p_ma.x) < limit && std::fabs(p_ma.y) < limit && std::fabs(p_mb.x) < limit && std::fabs(p_mb.y) < limit)) {
		return true;
	}
	Placed a, b;
	if (!place(p_a, p_xa, a) || !place(p_b, p_xb, b) || !(a.extent < limit) || !(b.extent < limit)) {
		return true;
	}
	double scale = 1 + a.extent + b.extent + p_ma.length() + p_mb.length() + p_margin_a + p_margin_b;
	float tolerance = float(scale * 1e-3);
	bool swept = p_ma != Vector2() || p_mb != Vector2();

	// Overlapping shapes collide, at any time along the motions.
	for (int k = 0; k <= (swept ? 64 : 0); k++) {
		float t = k / 64.0f;
		Placed at_a = a;
		for (b2Vec2 &p : at_a.points) {
			p += b2Vec2(p_ma.x * t, p_ma.y * t);
		}
		if (!p_verdict && deep_overlap(at_a, b, b2Vec2(p_mb.x * t, p_mb.y * t), tolerance)) {
			return false;
		}
	}
	if (swept) {
		return true;
	}
	// Shapes apart by more than their margins do not collide. A rectangle's
	// margin widens it into a larger rectangle, whose corners reach √2 times
	// the margin; the other shapes test the axes of their closest corners.
	bool rect = p_a->get_type() == Physics2DServer::SHAPE_RECTANGLE || p_b->get_type() == Physics2DServer::SHAPE_RECTANGLE;
	double reach = (p_margin_a + p_margin_b) * (rect ? std::sqrt(2.0) : 1.0);
	if (p_verdict && a.convex_outline && b.convex_outline && distance(a, b, b2Vec2(0, 0)) > reach + tolerance) {
		return false;
	}
	// Contacts: finite, at most two, each point near its own shape (within
	// the margins and the pair's own distance: a point on an edge's line).
	// A polygon that is not a convex outline takes supports along its own
	// normals, which need not face the other shape: no nearness there. Nor
	// under a placement whose columns pass 1e6: the solver works in the
	// shapes' own spaces, where such a column squeezes the other shape by a
	// factor past float precision (a slab of extents 1e-27 stretched by 1e30
	// into 15,000 pixels puts its supports anywhere along it), as for the
	// order check in the caller.
	auto moderate_columns = [](const Matrix32 &p_m) {
		for (int i = 0; i < 2; i++) {
			if (!(std::fabs(p_m.cols[i].x) <= 1e6f && std::fabs(p_m.cols[i].y) <= 1e6f)) {
				return false;
			}
		}
		return true;
	};
	const bool judge_nearness = moderate_columns(p_xa) && moderate_columns(p_xb);
	if (p_verdict && p_rec.count > 0) {
		if (p_rec.count > 2) {
			return false;
		}
		for (int i = 0; i < p_rec.count; i++) {
			const Vector2 &pa = p_rec.points[i * 2];
			const Vector2 &pb = p_rec.points[i * 2 + 1];
			if (!std::isfinite(pa.x) || !std::isfinite(pa.y) || !std::isfinite(pb.x) || !std::isfinite(pb.y)) {
				return false;
			}
			double near = p_margin_a + p_margin_b + pa.distance_to(pb) + tolerance;
			if (judge_nearness && a.convex_outline && b.convex_outline && (distance_to(a, pa) > near || distance_to(b, pb) > near)) {
				return false;
			}
		}
	}
	return true;
}

bool finite(const Matrix32 &m) {
	for (int i = 0; i < 3; i++) {
		if (!std::isfinite(m.cols[i].x) || !std::isfinite(m.cols[i].y)) {
			return false;
		}
	}
	return true;
}

bool moderate(const Vector2 &p_v) {
	return std::fabs(p_v.x) <= 1e6f && std::fabs(p_v.y) <= 1e6f;
}

bool moderate(const Matrix32 &p_m) {
	return moderate(p_m.cols[0]) && moderate(p_m.cols[1]) && moderate(p_m.cols[2]);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	fuzz_core_setup();
	FuzzReader r(p_data, p_size);

	std::unique_ptr<Shape2DSW> a = fuzz_shape(r);
	std::unique_ptr<Shape2DSW> b = fuzz_shape(r);
	Matrix32 xa = fuzz_transform(r);
	Vector2 ma = fuzz_vector(r);
	real_t margin_a = fuzz_number(r);
	Matrix32 xb = fuzz_transform(r);
	Vector2 mb = fuzz_vector(r);
	real_t margin_b = fuzz_number(r);
	// The engine's callers keep the axis the solver wrote back, a unit
	// vector or zero.
	Vector2 cached = fuzz_vector(r).normalized();

	Recorder rec;
	Vector2 axis1 = cached;
	bool with_callback = CollisionSolver2DSW::solve(a.get(), xa, ma, b.get(), xb, mb, Recorder::callback, &rec, &axis1, margin_a, margin_b);
	Vector2 axis2 = cached;
	bool quiet = CollisionSolver2DSW::solve(a.get(), xa, ma, b.get(), xb, mb, nullptr, nullptr, &axis2, margin_a, margin_b);
	Vector2 axis3 = cached;
	bool reversed = CollisionSolver2DSW::solve(b.get(), xb, mb, a.get(), xa, ma, nullptr, nullptr, &axis3, margin_b, margin_a);

	if (with_callback != quiet) {
		abort(); // the callback changed the verdict
	}
	// The order is checked below 1e6. Near 1e30 it still differs: every
	// axis can overlap by more than the deepest depth the solver records
	// (1e15), so no depth is kept, and the margin's closest-vertex search
	// picks different pairs in the two orders, so only one order meets an
	// axis with a depth. (Overflowed ranges, NaN ends included, give no
	// verdict in either order.)
	if (reversed != quiet && moderate(xa) && moderate(xb) && moderate(ma) && moderate(mb) && moderate(cached) && moderate(Vector2(margin_a, margin_b)) &&
	    moderate(a->get_aabb().pos) && moderate(a->get_aabb().size) && moderate(b->get_aabb().pos) && moderate(b->get_aabb().size)) {
		abort(); // the caller's order changed the verdict
	}
	bool finite_input = finite(xa) && finite(xb) && std::isfinite(ma.x) && std::isfinite(ma.y) && std::isfinite(mb.x) && std::isfinite(mb.y) &&
	                    std::isfinite(margin_a) && std::isfinite(margin_b);
	if (!finite_input && with_callback) {
		abort(); // non-finite placements collide with nothing
	}
	if (!oracle_agrees(a.get(), xa, ma, margin_a, b.get(), xb, mb, margin_b, quiet, rec)) {
		abort(); // the verdict or the contacts disagree with the distance
	}
	// Two boxes held still take solve's road for still boxes; the
	// separating-axis entry takes the general box pair routine. Both must
	// give the same verdict, cached axis and contacts, to the bit, for
	// finite placements (solve turns the others down before any routine).
	if (a->get_type() == Physics2DServer::SHAPE_RECTANGLE && b->get_type() == Physics2DServer::SHAPE_RECTANGLE && finite(xa) && finite(xb)) {
		Recorder road, routine;
		Vector2 road_axis = cached, routine_axis = cached;
		bool by_road = CollisionSolver2DSW::solve(a.get(), xa, Vector2(), b.get(), xb, Vector2(), Recorder::callback, &road, &road_axis);
		bool by_routine = sat_2d_calculate_penetration(a.get(), xa, Vector2(), b.get(), xb, Vector2(), Recorder::callback, &routine, false, &routine_axis, 0, 0);
		if (by_road != by_routine || road.count != routine.count || memcmp(&road_axis, &routine_axis, sizeof(Vector2)) != 0 ||
		        memcmp(road.points, routine.points, sizeof(Vector2) * 2 * std::min(road.count, 4)) != 0) {
			abort(); // the still boxes' road and the routine disagree
		}
	}
	return 0;
}
