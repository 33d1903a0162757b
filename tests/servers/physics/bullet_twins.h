#pragma once

// Convex shapes of ours with their Bullet twins, for the differential tests
// and the benchmarks of the 3D narrow phase. Bullet is an outside reference
// only: the engine never links it.
//
// Twins describe the same solid. Boxes, hulls and triangles get Bullet's
// margin 0 (exact); a Bullet sphere is a point with its radius as margin, a
// Bullet Z capsule a segment with its radius as margin, so the signed
// distance below adds the margins back.

#include "servers/physics/shape_sw.h"
#include "tests/servers/physics/shape_sw_test_support.h"

#include <BulletCollision/CollisionShapes/btTriangleShape.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkEpa2.h>
#include <btBulletCollisionCommon.h>

#include <cmath>
#include <memory>
#include <random>

enum TwinKind {
	TWIN_SPHERE,
	TWIN_BOX,
	TWIN_CAPSULE,
	TWIN_HULL,
	TWIN_FACE,
	TWIN_KIND_MAX,
};

inline const char *twin_kind_name(TwinKind p_kind) {
	static const char *names[TWIN_KIND_MAX] = { "sphere", "box", "capsule", "hull", "face" };
	return names[p_kind];
}

struct ShapeTwin {
	TwinKind kind = TWIN_SPHERE;
	std::unique_ptr<ShapeSW> ours;
	std::unique_ptr<btConvexShape> theirs;
};

inline btVector3 to_bt(const Vector3 &p_v) {
	return btVector3(p_v.x, p_v.y, p_v.z);
}

inline Vector3 from_bt(const btVector3 &p_v) {
	return Vector3(p_v.x(), p_v.y(), p_v.z());
}

inline btTransform to_bt(const Transform &p_t) {
	const Matrix3 &b = p_t.basis;
	btMatrix3x3 m(b[0][0], b[0][1], b[0][2], b[1][0], b[1][1], b[1][2], b[2][0], b[2][1], b[2][2]);
	return btTransform(m, to_bt(p_t.origin));
}

// p_count points spread over an ellipsoid of half axes p_axes, jittered, so
// that nearly every point is a hull vertex (a Fibonacci lattice).
inline DVector<Vector3> hull_cloud(int p_count, const Vector3 &p_axes, std::mt19937 &r_rng) {
	std::uniform_real_distribution<real_t> jitter(-0.02f, 0.02f);
	DVector<Vector3> pts;
	for (int i = 0; i < p_count; i++) {
		real_t y = 1 - 2 * (i + 0.5f) / p_count;
		real_t r = std::sqrt(std::max<real_t>(0, 1 - y * y));
		real_t t = 2.3999632f * i;
		Vector3 p(std::cos(t) * r + jitter(r_rng), y + jitter(r_rng), std::sin(t) * r + jitter(r_rng));
		pts.push_back(p * p_axes);
	}
	return pts;
}

inline ShapeTwin make_twin(TwinKind p_kind, std::mt19937 &r_rng, int p_hull_points = 12) {
	std::uniform_real_distribution<real_t> size(0.4f, 1.5f);
	ShapeTwin t;
	t.kind = p_kind;
	switch (p_kind) {
		case TWIN_SPHERE: {
			real_t r = size(r_rng);
			t.ours = make_configured<SphereShapeSW>(r);
			t.theirs = std::make_unique<btSphereShape>(r);
		} break;
		case TWIN_BOX: {
			real_t x = size(r_rng), y = size(r_rng), z = size(r_rng);
			t.ours = make_configured<BoxShapeSW>(Vector3(x, y, z));
			t.theirs = std::make_unique<btBoxShape>(btVector3(x, y, z));
			t.theirs->setMargin(0);
		} break;
		case TWIN_CAPSULE: {
			real_t r = size(r_rng) * 0.6f, h = size(r_rng) * 1.5f;
			t.ours = make_configured<CapsuleShapeSW>(capsule_data(r, h));
			t.theirs = std::make_unique<btCapsuleShapeZ>(r, h);
		} break;
		case TWIN_HULL: {
			DVector<Vector3> pts = hull_cloud(p_hull_points, Vector3(size(r_rng), size(r_rng), size(r_rng)), r_rng);
			t.ours = make_configured<ConvexPolygonShapeSW>(pts);
			const Vector<Vector3> &v = static_cast<ConvexPolygonShapeSW *>(t.ours.get())->get_mesh().vertices;
			auto hull = std::make_unique<btConvexHullShape>();
			for (int i = 0; i < v.size(); i++) {
				hull->addPoint(to_bt(v[i]), false);
			}
			hull->recalcLocalAabb();
			hull->setMargin(0);
			t.theirs = std::move(hull);
		} break;
		default: {
			std::uniform_real_distribution<real_t> coord(-1.5f, 1.5f);
			auto face = std::make_unique<FaceShapeSW>();
			for (int i = 0; i < 3; i++) {
				face->vertex[i] = Vector3(coord(r_rng), coord(r_rng) * 0.3f, coord(r_rng));
			}
			face->normal = (face->vertex[0] - face->vertex[2]).cross(face->vertex[0] - face->vertex[1]).normalized();
			auto tri = std::make_unique<btTriangleShape>(to_bt(face->vertex[0]), to_bt(face->vertex[1]), to_bt(face->vertex[2]));
			tri->setMargin(0);
			t.ours = std::move(face);
			t.theirs = std::move(tri);
		} break;
	}
	return t;
}

inline Transform random_pose(std::mt19937 &r_rng, real_t p_reach) {
	std::uniform_real_distribution<real_t> coord(-p_reach, p_reach);
	std::uniform_real_distribution<real_t> angle(0, 6.2831853f);
	std::normal_distribution<real_t> dir(0, 1);
	Vector3 axis(dir(r_rng), dir(r_rng), dir(r_rng));
	if (axis.length_squared() < 1e-6f) {
		axis = Vector3(0, 1, 0);
	}
	Vector3 origin(coord(r_rng), coord(r_rng), coord(r_rng));
	return Transform(Matrix3(axis.normalized(), angle(r_rng)), origin);
}

// Bullet's signed distance of the twins: the gap when apart, minus the depth
// when they overlap, with its normal from B towards A (Bullet gives it in A's
// frame). False when Bullet's solver failed.
inline bool bullet_signed_distance(const ShapeTwin &p_a, const Transform &p_ta, const ShapeTwin &p_b, const Transform &p_tb, real_t &r_distance, Vector3 &r_normal) {
	btTransform ta = to_bt(p_ta), tb = to_bt(p_tb);
	btVector3 guess = tb.getOrigin() - ta.getOrigin();
	if (guess.length2() == 0) {
		guess = btVector3(1, 0, 0);
	}
	btGjkEpaSolver2::sResults r;
	if (btGjkEpaSolver2::Distance(p_a.theirs.get(), ta, p_b.theirs.get(), tb, guess, r)) {
		r_distance = r.distance - p_a.theirs->getMargin() - p_b.theirs->getMargin();
		r_normal = p_ta.basis.xform(from_bt(r.normal));
		return true;
	}
	if (btGjkEpaSolver2::Penetration(p_a.theirs.get(), ta, p_b.theirs.get(), tb, guess, r, true)) {
		r_distance = r.distance;
		r_normal = p_ta.basis.xform(from_bt(r.normal));
		return true;
	}
	return false;
}
