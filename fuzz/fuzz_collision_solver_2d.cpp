// The 2D narrow phase on random pairs: any two shapes (their data as the
// physics server would hand it over, degenerate polygons included), any
// placements, motions, margins and cached axes, with NaN, infinities and
// 1e30 among the numbers. Every call must end without a sanitizer report, and
// three calls must agree on the verdict: with a contact callback, without
// one, and (for values below 1e6, where no product overflows) with the two
// shapes given in the other order; and non-finite placements, motions or
// margins collide with nothing.
//
// Input: for each of the two shapes a type byte, then its data; then for
// each a placement, a motion and a margin; then the cached axis. A number is
// a mode byte and its value: a small integer step of 1/16, a raw float, or
// one of 0, NaN, +inf, -inf, 1e30, -1e30.

#include "core/array.h"
#include "core/dvector.h"
#include "fuzz/fuzz_core_setup.h"
#include "servers/physics_2d/collision_solver_2d_sw.h"
#include "servers/physics_2d/shape_2d_sw.h"

#include <cmath>
#include <cstdlib>
#include <memory>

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
	static void callback(const Vector2 &, const Vector2 &, void *p_ud) {
		static_cast<Recorder *>(p_ud)->count++;
	}
};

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
	Vector2 cached = fuzz_vector(r);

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
	return 0;
}
