// The narrow phase against an outside reference (Box2D 2.4, tests only):
// random convex pairs with no skin (m_radius 0 on polygons and edges) must get
// the same overlap verdict, and the same contact points within 1e-4 of the
// shapes' size, where both solvers take the same face as reference.
//
// Both report world contact points as the midpoint between the two surfaces;
// our pairs are turned into midpoints the same way. Where one solver reports
// more points than the other (Box2D clips the whole incident edge and keeps
// every penetrating end; we report the deepest support point unless two edges
// face each other), the smaller set must be found in the larger. Points are
// compared only where the reference face is clear: where two faces, or a face
// and a vertex, give the same depth to rounding, either is right and the
// contact points differ to first order.

#include "tests/servers/physics_2d/shape_2d_test_support.h"

#include <box2d/box2d.h>
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

namespace {

typedef Physics2DServer PS;

Matrix32 to_matrix(const b2Transform &p_xf) {
	return Matrix32(Vector2(p_xf.q.c, p_xf.q.s), Vector2(-p_xf.q.s, p_xf.q.c), Vector2(p_xf.p.x, p_xf.p.y));
}

// A convex polygon of 3 to 8 points on a circle, counter-clockwise.
b2PolygonShape random_polygon(std::mt19937 &p_rng, real_t &r_size) {
	std::uniform_real_distribution<float> unit(0, 1);
	int count = 3 + (int)(p_rng() % 6);
	float radius = 0.5f + unit(p_rng) * 1.5f;
	float step = 6.2831853f / count;
	b2Vec2 pts[b2_maxPolygonVertices];
	for (int i = 0; i < count; i++) {
		float angle = step * (i + 0.2f + 0.6f * unit(p_rng));
		pts[i].Set(radius * std::cos(angle), radius * std::sin(angle));
	}
	b2PolygonShape poly;
	poly.Set(pts, count);
	poly.m_radius = 0;
	r_size = radius * 2;
	return poly;
}

b2Transform random_transform(std::mt19937 &p_rng, float p_spread) {
	std::uniform_real_distribution<float> pos(-p_spread, p_spread);
	std::uniform_real_distribution<float> angle(-3.1415926f, 3.1415926f);
	b2Transform xf;
	xf.Set(b2Vec2(pos(p_rng), pos(p_rng)), angle(p_rng));
	return xf;
}

struct Outcome {
	bool overlap = false;
	std::vector<Vector2> points;
};

std::string str(const std::vector<Vector2> &p_points) {
	std::string s;
	for (const Vector2 &p : p_points) {
		s += "(" + std::to_string(p.x) + ", " + std::to_string(p.y) + ") ";
	}
	return s;
}

// The smaller set of points found in the larger one, within p_tol.
bool points_agree(const std::vector<Vector2> &p_ours, const std::vector<Vector2> &p_theirs, real_t p_tol) {
	const std::vector<Vector2> &small = p_ours.size() <= p_theirs.size() ? p_ours : p_theirs;
	const std::vector<Vector2> &large = p_ours.size() <= p_theirs.size() ? p_theirs : p_ours;
	if (small.empty() != large.empty()) {
		return false;
	}
	for (const Vector2 &p : small) {
		bool found = false;
		for (const Vector2 &q : large) {
			found = found || (p - q).length() <= p_tol;
		}
		if (!found) {
			return false;
		}
	}
	return true;
}

Outcome ours(const Shape2DSW *p_a, const Matrix32 &p_xa, const Shape2DSW *p_b, const Matrix32 &p_xb) {
	Outcome o;
	o.overlap = CollisionSolver2DSW::solve(p_a, p_xa, Vector2(), p_b, p_xb, Vector2(), nullptr, nullptr);
	ContactRecorder2D rec;
	CollisionSolver2DSW::solve(p_a, p_xa, Vector2(), p_b, p_xb, Vector2(), ContactRecorder2D::callback, &rec);
	for (const ContactPair2D &c : rec.contacts) {
		o.points.push_back((c.a + c.b) * 0.5f);
	}
	return o;
}

Outcome theirs(const b2Shape *p_a, const b2Transform &p_xa, const b2Shape *p_b, const b2Transform &p_xb, const b2Manifold &p_manifold) {
	Outcome o;
	o.overlap = b2TestOverlap(p_a, 0, p_b, 0, p_xa, p_xb);
	b2WorldManifold wm;
	wm.Initialize(&p_manifold, p_xa, p_a->m_radius, p_xb, p_b->m_radius);
	for (int i = 0; i < p_manifold.pointCount; i++) {
		o.points.push_back(Vector2(wm.points[i].x, wm.points[i].y));
	}
	return o;
}

// The deepest separation of any face of A against B's vertices minus the same
// for B's faces: near zero, either face may serve as reference and the two
// solvers may pick different ones.
float reference_margin(const b2PolygonShape &p_a, const b2Transform &p_xa, const b2PolygonShape &p_b, const b2Transform &p_xb) {
	auto max_separation = [](const b2PolygonShape &a, const b2Transform &xa, const b2PolygonShape &b, const b2Transform &xb) {
		float best = -1e30f;
		for (int i = 0; i < a.m_count; i++) {
			b2Vec2 n = b2Mul(xa.q, a.m_normals[i]);
			b2Vec2 v = b2Mul(xa, a.m_vertices[i]);
			float deepest = 1e30f;
			for (int j = 0; j < b.m_count; j++) {
				deepest = std::min(deepest, b2Dot(n, b2Mul(xb, b.m_vertices[j]) - v));
			}
			best = std::max(best, deepest);
		}
		return best;
	};
	return std::fabs(max_separation(p_a, p_xa, p_b, p_xb) - max_separation(p_b, p_xb, p_a, p_xa));
}

// Whether a circle's centre lies within p_band of the line between a
// vertex's region and an edge's region: there the vertex axis and the face
// normal give depths equal to rounding, and the two solvers may take either.
bool near_vertex_region_border(const b2PolygonShape &p_poly, const b2Transform &p_xf, const b2Vec2 &p_centre, float p_band) {
	b2Vec2 c = b2MulT(p_xf, p_centre);
	for (int i = 0; i < p_poly.m_count; i++) {
		b2Vec2 v1 = p_poly.m_vertices[i];
		b2Vec2 v2 = p_poly.m_vertices[(i + 1) % p_poly.m_count];
		b2Vec2 e = v2 - v1;
		e.Normalize();
		if (std::fabs(b2Dot(c - v1, e)) < p_band || std::fabs(b2Dot(c - v2, e)) < p_band) {
			return true;
		}
	}
	return false;
}

std::unique_ptr<Shape2DSW> from_b2(const b2PolygonShape &p_poly) {
	DVector<Vector2> pts;
	pts.resize(p_poly.m_count);
	for (int i = 0; i < p_poly.m_count; i++) {
		pts.set(i, Vector2(p_poly.m_vertices[i].x, p_poly.m_vertices[i].y));
	}
	return make_shape_2d(PS::SHAPE_CONVEX_POLYGON, pts);
}

const int PAIRS = 3000;

} // namespace

TEST(CollisionSolver2DBox2D, PolygonPairsAgree) {
	std::mt19937 rng(42);
	int overlaps = 0, compared = 0;
	for (int i = 0; i < PAIRS; i++) {
		real_t size_a, size_b;
		b2PolygonShape pa = random_polygon(rng, size_a);
		b2PolygonShape pb = random_polygon(rng, size_b);
		b2Transform xa = random_transform(rng, 1.5f);
		b2Transform xb = random_transform(rng, 1.5f);
		std::unique_ptr<Shape2DSW> a = from_b2(pa);
		std::unique_ptr<Shape2DSW> b = from_b2(pb);

		b2Manifold m;
		b2CollidePolygons(&m, &pa, xa, &pb, xb);
		Outcome ref = theirs(&pa, xa, &pb, xb, m);
		Outcome got = ours(a.get(), to_matrix(xa), b.get(), to_matrix(xb));
		SCOPED_TRACE("pair " + std::to_string(i));
		ASSERT_EQ(got.overlap, ref.overlap);
		overlaps += got.overlap;
		if (got.overlap && reference_margin(pa, xa, pb, xb) > 1e-3f) {
			compared++;
			EXPECT_TRUE(points_agree(got.points, ref.points, 1e-4f * std::max(size_a, size_b))) << "ours " << str(got.points) << " Box2D " << str(ref.points);
		}
	}
	// The random pairs must exercise both verdicts.
	EXPECT_GT(overlaps, PAIRS / 10);
	EXPECT_LT(overlaps, PAIRS * 9 / 10);
	EXPECT_GT(compared, overlaps / 2);
}

TEST(CollisionSolver2DBox2D, CirclePairsAgree) {
	std::mt19937 rng(7);
	std::uniform_real_distribution<float> unit(0, 1);
	int overlaps = 0;
	for (int i = 0; i < PAIRS; i++) {
		real_t size_p;
		b2PolygonShape poly = random_polygon(rng, size_p);
		b2CircleShape circle;
		circle.m_radius = 0.2f + unit(rng);
		b2CircleShape circle2;
		circle2.m_radius = 0.2f + unit(rng);
		b2Transform xa = random_transform(rng, 1.5f);
		b2Transform xb = random_transform(rng, 1.5f);
		std::unique_ptr<Shape2DSW> p = from_b2(poly);
		std::unique_ptr<Shape2DSW> c = make_shape_2d(PS::SHAPE_CIRCLE, circle.m_radius);
		std::unique_ptr<Shape2DSW> c2 = make_shape_2d(PS::SHAPE_CIRCLE, circle2.m_radius);
		real_t tol = 1e-4f * std::max(size_p, circle.m_radius * 2);
		SCOPED_TRACE("pair " + std::to_string(i));

		b2Manifold m;
		b2CollidePolygonAndCircle(&m, &poly, xa, &circle, xb);
		Outcome ref = theirs(&poly, xa, &circle, xb, m);
		Outcome got = ours(p.get(), to_matrix(xa), c.get(), to_matrix(xb));
		ASSERT_EQ(got.overlap, ref.overlap);
		overlaps += got.overlap;
		if (got.overlap && !near_vertex_region_border(poly, xa, xb.p, 0.01f)) {
			EXPECT_TRUE(points_agree(got.points, ref.points, tol)) << "ours " << str(got.points) << " Box2D " << str(ref.points);
		}

		// A box under the same placement, as a rectangle of ours.
		b2PolygonShape box;
		float hx = 0.3f + unit(rng), hy = 0.3f + unit(rng);
		box.SetAsBox(hx, hy);
		box.m_radius = 0;
		std::unique_ptr<Shape2DSW> rect = make_shape_2d(PS::SHAPE_RECTANGLE, Vector2(hx, hy));
		b2CollidePolygonAndCircle(&m, &box, xa, &circle, xb);
		ref = theirs(&box, xa, &circle, xb, m);
		got = ours(rect.get(), to_matrix(xa), c.get(), to_matrix(xb));
		ASSERT_EQ(got.overlap, ref.overlap);
		if (got.overlap && !near_vertex_region_border(box, xa, xb.p, 0.01f)) {
			EXPECT_TRUE(points_agree(got.points, ref.points, tol)) << "rectangle: ours " << str(got.points) << " Box2D " << str(ref.points);
		}

		b2CollideCircles(&m, &circle2, xa, &circle, xb);
		ref = theirs(&circle2, xa, &circle, xb, m);
		got = ours(c2.get(), to_matrix(xa), c.get(), to_matrix(xb));
		ASSERT_EQ(got.overlap, ref.overlap);
		if (got.overlap) {
			EXPECT_TRUE(points_agree(got.points, ref.points, tol)) << "ours " << str(got.points) << " Box2D " << str(ref.points);
		}
	}
	EXPECT_GT(overlaps, PAIRS / 10);
}

TEST(CollisionSolver2DBox2D, SegmentPairsAgree) {
	std::mt19937 rng(99);
	std::uniform_real_distribution<float> unit(-1, 1);
	int overlaps = 0;
	for (int i = 0; i < PAIRS; i++) {
		real_t size_p;
		b2PolygonShape poly = random_polygon(rng, size_p);
		b2EdgeShape edge;
		b2Vec2 v1(unit(rng) * 2, unit(rng) * 2), v2(unit(rng) * 2, unit(rng) * 2);
		edge.SetTwoSided(v1, v2);
		edge.m_radius = 0;
		b2CircleShape circle;
		circle.m_radius = 0.2f + (unit(rng) + 1) * 0.5f;
		b2Transform xa = random_transform(rng, 1.5f);
		b2Transform xb = random_transform(rng, 1.5f);
		std::unique_ptr<Shape2DSW> seg = make_shape_2d(PS::SHAPE_SEGMENT, Rect2(Vector2(v1.x, v1.y), Vector2(v2.x, v2.y)));
		std::unique_ptr<Shape2DSW> p = from_b2(poly);
		std::unique_ptr<Shape2DSW> c = make_shape_2d(PS::SHAPE_CIRCLE, circle.m_radius);
		SCOPED_TRACE("pair " + std::to_string(i));

		bool got = CollisionSolver2DSW::solve(seg.get(), to_matrix(xa), Vector2(), p.get(), to_matrix(xb), Vector2(), nullptr, nullptr);
		ASSERT_EQ(got, b2TestOverlap(&edge, 0, &poly, 0, xa, xb));
		overlaps += got;
		got = CollisionSolver2DSW::solve(seg.get(), to_matrix(xa), Vector2(), c.get(), to_matrix(xb), Vector2(), nullptr, nullptr);
		ASSERT_EQ(got, b2TestOverlap(&edge, 0, &circle, 0, xa, xb));

		// The contact point too, away from the borders of the ends'
		// regions and from the segment's line (where either side's normal
		// is right).
		b2Vec2 w1 = b2Mul(xa, v1), w2 = b2Mul(xa, v2), e = w2 - w1;
		float len = e.Normalize();
		float along = b2Dot(xb.p - w1, e);
		float across = b2Cross(e, xb.p - w1);
		if (got && len > 0.05f && std::fabs(along) > 0.01f && std::fabs(along - len) > 0.01f && std::fabs(across) > 0.01f) {
			b2Manifold m;
			b2CollideEdgeAndCircle(&m, &edge, xa, &circle, xb);
			Outcome ref = theirs(&edge, xa, &circle, xb, m);
			Outcome mine = ours(seg.get(), to_matrix(xa), c.get(), to_matrix(xb));
			EXPECT_TRUE(points_agree(mine.points, ref.points, 1e-4f * 4)) << "segment: ours " << str(mine.points) << " Box2D " << str(ref.points);
		}
	}
	EXPECT_GT(overlaps, PAIRS / 10);
}
