// The 3D narrow phase by hand: contact pairs of each pair kind in the
// caller's order, the dispatch and its refusals, the cached axis and the
// margins, the contact generators one by one, the plane, ray and concave
// routes, distances, and GJK/EPA's own cases.

#include "servers/physics/collision_solver_sat.h"
#include "servers/physics/gjk_epa.h"
#include "tests/servers/physics/shape_sw_test_support.h"
#include "tests/support/core_test_support.h"
#include "tests/support/hull_clouds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

typedef PhysicsServer PS;

std::string text(const Vector3 &p_v) {
	return "(" + std::to_string(p_v.x) + ", " + std::to_string(p_v.y) + ", " + std::to_string(p_v.z) + ")";
}

bool finite3(const Vector3 &p_v) {
	return std::isfinite(p_v.x) && std::isfinite(p_v.y) && std::isfinite(p_v.z);
}

bool close(const Vector3 &p_a, const Vector3 &p_b, real_t p_eps = 1e-4f) {
	return std::fabs(p_a.x - p_b.x) <= p_eps && std::fabs(p_a.y - p_b.y) <= p_eps && std::fabs(p_a.z - p_b.z) <= p_eps;
}

// Whether the recorded pairs are the expected ones, in any order.
::testing::AssertionResult same_pairs(const std::vector<ContactPair3D> &p_got, const std::vector<ContactPair3D> &p_expected, real_t p_eps = 1e-4f) {
	std::string listing;
	for (const ContactPair3D &c : p_got) {
		listing += " [" + text(c.a) + " " + text(c.b) + "]";
	}
	if (p_got.size() != p_expected.size()) {
		return ::testing::AssertionFailure() << p_got.size() << " pairs, expected " << p_expected.size() << ":" << listing;
	}
	std::vector<bool> used(p_got.size(), false);
	for (const ContactPair3D &e : p_expected) {
		bool found = false;
		for (size_t i = 0; i < p_got.size() && !found; i++) {
			if (!used[i] && close(p_got[i].a, e.a, p_eps) && close(p_got[i].b, e.b, p_eps)) {
				used[i] = true;
				found = true;
			}
		}
		if (!found) {
			return ::testing::AssertionFailure() << "missing [" << text(e.a) << " " << text(e.b) << "] in" << listing;
		}
	}
	return ::testing::AssertionSuccess();
}

// Contacts against a floor at y = 0: floor points on it, none deeper than
// p_depth, the deepest p_depth.
void expect_floor_contacts(const std::vector<ContactPair3D> &p_contacts, real_t p_depth) {
	ASSERT_FALSE(p_contacts.empty());
	real_t deepest = 0;
	for (const ContactPair3D &c : p_contacts) {
		EXPECT_NEAR(c.b.y, 0, 1e-4f) << text(c.b);
		real_t depth = (c.a - c.b).length();
		EXPECT_LE(depth, p_depth + 1e-4f);
		deepest = std::max(deepest, depth);
	}
	EXPECT_NEAR(deepest, p_depth, 1e-4f);
}

std::vector<ContactPair3D> reversed(std::vector<ContactPair3D> p_pairs) {
	for (ContactPair3D &c : p_pairs) {
		std::swap(c.a, c.b);
	}
	return p_pairs;
}

// A convex shape with a support point but no support features, as the
// space's swept query shape is: a unit sphere.
class PointSupportShape final : public ShapeSW {
public:
	void project_range(const Vector3 &p_normal, const Transform &p_transform, real_t &r_min, real_t &r_max) const override {
		real_t d = p_normal.dot(p_transform.origin);
		r_min = d - 1;
		r_max = d + 1;
	}
	Vector3 get_support(const Vector3 &p_normal) const override { return p_normal; }
	void get_supports(const Vector3 &, int, Vector3 *, int &r_amount) const override { r_amount = 0; }
	bool intersect_segment(const Vector3 &, const Vector3 &, Vector3 &, Vector3 &) const override { return false; }
	Vector3 get_moment_of_inertia(float) const override { return Vector3(); }
	void set_data(const Variant &) override {}
	Variant get_data() const override { return Variant(); }
	PointSupportShape() : ShapeSW(PS::SHAPE_CONVEX_POLYGON) { configure(AABB(Vector3(-1, -1, -1), Vector3(2, 2, 2))); }
};

struct Shapes {
	std::unique_ptr<SphereShapeSW> sphere = make_configured<SphereShapeSW>(1);
	std::unique_ptr<BoxShapeSW> box = make_configured<BoxShapeSW>(Vector3(1, 1, 1));
	std::unique_ptr<BoxShapeSW> small_box = make_configured<BoxShapeSW>(Vector3(0.5f, 0.5f, 0.5f));
	std::unique_ptr<CapsuleShapeSW> capsule = make_configured<CapsuleShapeSW>(capsule_data(1, 2));
	std::unique_ptr<CapsuleShapeSW> thin_capsule = make_configured<CapsuleShapeSW>(capsule_data(0.5f, 1));
	std::unique_ptr<ConvexPolygonShapeSW> cube = make_configured<ConvexPolygonShapeSW>(box_points(Vector3(1, 1, 1)));
	std::unique_ptr<PlaneShapeSW> floor = make_configured<PlaneShapeSW>(Plane(Vector3(0, 1, 0), 0));
	std::unique_ptr<RayShapeSW> ray = make_configured<RayShapeSW>(2);
	// Two triangles covering x, z in [-1, 1] at y = 0.
	std::unique_ptr<ConcavePolygonShapeSW> mesh_floor = make_configured<ConcavePolygonShapeSW>(vec3_array({
	    Vector3(-1, 0, -1),
	    Vector3(1, 0, -1),
	    Vector3(-1, 0, 1),
	    Vector3(1, 0, -1),
	    Vector3(1, 0, 1),
	    Vector3(-1, 0, 1),
	}));
	std::unique_ptr<HeightMapShapeSW> field = make_configured<HeightMapShapeSW>(heightmap_data(3, 3, 1, { 0, 0, 0, 0, 0, 0, 0, 0, 0 }));
	// One triangle at y = 0 that covers x, z in [-2, 2].
	FaceShapeSW ground;

	Shapes() {
		ground.vertex[0] = Vector3(-5, 0, -5);
		ground.vertex[1] = Vector3(5, 0, -5);
		ground.vertex[2] = Vector3(0, 0, 5);
		ground.normal = Vector3(0, 1, 0);
	}
};

struct Solved {
	bool result;
	std::vector<ContactPair3D> contacts;
};

Solved solve(const ShapeSW *p_a, const Transform &p_ta, const ShapeSW *p_b, const Transform &p_tb, Vector3 *p_axis = nullptr, real_t p_margin_a = 0, real_t p_margin_b = 0) {
	ContactRecorder3D rec;
	bool r = CollisionSolverSW::solve_static(p_a, p_ta, p_b, p_tb, ContactRecorder3D::callback, &rec, p_axis, p_margin_a, p_margin_b);
	// The verdict without a callback is the same.
	EXPECT_EQ(CollisionSolverSW::solve_static(p_a, p_ta, p_b, p_tb, nullptr, nullptr, nullptr, p_margin_a, p_margin_b), r);
	return { r, rec.contacts };
}

} // namespace

// The end-to-end table: shapes in the caller's order, identity rotations.
TEST(CollisionSolverSW, ContactPairsByKind) {
	Shapes s;
	Vector3 d = Vector3(1, 1, 1).normalized();
	struct {
		const char *name;
		const ShapeSW *a;
		Transform ta;
		const ShapeSW *b;
		Transform tb;
		bool result;
		std::vector<ContactPair3D> contacts;
	} cases[] = {
		{ "sphere, sphere", s.sphere.get(), Transform(), s.sphere.get(), at(1.5f, 0, 0), true, { { Vector3(1, 0, 0), Vector3(0.5f, 0, 0) } } },
		{ "spheres apart", s.sphere.get(), Transform(), s.sphere.get(), at(3, 0, 0), false, {} },
		// A ball turned and scaled alike on every axis reaches twice as far.
		{ "sphere turned and scaled by 2, sphere", s.sphere.get(), Transform(Matrix3(Vector3(0, 0, 1), 0.5f).scaled(Vector3(2, 2, 2)), Vector3()), s.sphere.get(), at(2.5f, 0, 0), true, { { Vector3(2, 0, 0), Vector3(1.5f, 0, 0) } } },
		{ "sphere scaled by 2, sphere apart", s.sphere.get(), Transform(Matrix3().scaled(Vector3(2, 2, 2)), Vector3()), s.sphere.get(), at(3.1f, 0, 0), false, {} },
		{ "sphere, box", s.sphere.get(), Transform(), s.box.get(), at(1.5f, 0, 0), true, { { Vector3(1, 0, 0), Vector3(0.5f, 0, 0) } } },
		{ "box, sphere", s.box.get(), at(1.5f, 0, 0), s.sphere.get(), Transform(), true, { { Vector3(0.5f, 0, 0), Vector3(1, 0, 0) } } },
		{ "box, box: four corners", s.box.get(), Transform(), s.box.get(), at(1.5f, 0, 0), true, { { Vector3(1, 1, 1), Vector3(0.5f, 1, 1) }, { Vector3(1, -1, 1), Vector3(0.5f, -1, 1) }, { Vector3(1, 1, -1), Vector3(0.5f, 1, -1) }, { Vector3(1, -1, -1), Vector3(0.5f, -1, -1) } } },
		{ "capsule, capsule side by side", s.capsule.get(), Transform(), s.capsule.get(), at(1.5f, 0, 0), true, { { Vector3(1, 0, 1), Vector3(0.5f, 0, 1) }, { Vector3(1, 0, -1), Vector3(0.5f, 0, -1) } } },
		{ "capsule, sphere", s.capsule.get(), Transform(), s.sphere.get(), at(1.5f, 0, 0), true, { { Vector3(1, 0, 0), Vector3(0.5f, 0, 0) } } },
		{ "hull cube, hull cube", s.cube.get(), Transform(), s.cube.get(), at(0, 1.8f, 0), true, { { Vector3(1, 1, 1), Vector3(1, 0.8f, 1) }, { Vector3(-1, 1, 1), Vector3(-1, 0.8f, 1) }, { Vector3(1, 1, -1), Vector3(1, 0.8f, -1) }, { Vector3(-1, 1, -1), Vector3(-1, 0.8f, -1) } } },
		{ "sphere on a hull edge", s.sphere.get(), at(1.5f, 1.5f, 0), s.cube.get(), Transform(), true, { { Vector3(1.5f, 1.5f, 0) - Vector3(1, 1, 0).normalized(), Vector3(1, 1, 0) } } },
		{ "sphere on a face", s.sphere.get(), at(0, 0.9f, 0), &s.ground, Transform(), true, { { Vector3(0, -0.1f, 0), Vector3(0, 0, 0) } } },
		{ "capsule lying on a face: its side", s.thin_capsule.get(), along_z(Vector3(1, 0, 0), Vector3(0, 0.4f, 0)), &s.ground, Transform(), true, { { Vector3(0.5f, -0.1f, 0), Vector3(0.5f, 0, 0) }, { Vector3(-0.5f, -0.1f, 0), Vector3(-0.5f, 0, 0) } } },
		{ "box on a face: four corners", s.small_box.get(), at(0, 0.45f, 0), &s.ground, Transform(), true, { { Vector3(0.5f, -0.05f, 0.5f), Vector3(0.5f, 0, 0.5f) }, { Vector3(-0.5f, -0.05f, 0.5f), Vector3(-0.5f, 0, 0.5f) }, { Vector3(0.5f, -0.05f, -0.5f), Vector3(0.5f, 0, -0.5f) }, { Vector3(-0.5f, -0.05f, -0.5f), Vector3(-0.5f, 0, -0.5f) } } },
		{ "hull cube on a face", s.cube.get(), at(0, 0.9f, 0), &s.ground, Transform(), true, { { Vector3(1, -0.1f, 1), Vector3(1, 0, 1) }, { Vector3(-1, -0.1f, 1), Vector3(-1, 0, 1) }, { Vector3(1, -0.1f, -1), Vector3(1, 0, -1) }, { Vector3(-1, -0.1f, -1), Vector3(-1, 0, -1) } } },
		{ "capsule standing on a box: its end", s.box.get(), Transform(), s.thin_capsule.get(), along_z(Vector3(0, 1, 0), Vector3(0, 1.9f, 0)), true, { { Vector3(0, 1, 0), Vector3(0, 0.9f, 0) } } },
		{ "hull cube on a box", s.box.get(), Transform(), s.cube.get(), at(0, 1.9f, 0), true, { { Vector3(1, 1, 1), Vector3(1, 0.9f, 1) }, { Vector3(-1, 1, 1), Vector3(-1, 0.9f, 1) }, { Vector3(1, 1, -1), Vector3(1, 0.9f, -1) }, { Vector3(-1, 1, -1), Vector3(-1, 0.9f, -1) } } },
		{ "plane, sunk box: four corners", s.floor.get(), Transform(), s.box.get(), at(0, 0.9f, 0), true, { { Vector3(1, 0, 1), Vector3(1, -0.1f, 1) }, { Vector3(-1, 0, 1), Vector3(-1, -0.1f, 1) }, { Vector3(1, 0, -1), Vector3(1, -0.1f, -1) }, { Vector3(-1, 0, -1), Vector3(-1, -0.1f, -1) } } },
		{ "sunk box, plane", s.box.get(), at(0, 0.9f, 0), s.floor.get(), Transform(), true, { { Vector3(1, -0.1f, 1), Vector3(1, 0, 1) }, { Vector3(-1, -0.1f, 1), Vector3(-1, 0, 1) }, { Vector3(1, -0.1f, -1), Vector3(1, 0, -1) }, { Vector3(-1, -0.1f, -1), Vector3(-1, 0, -1) } } },
		{ "plane, sphere touching: nothing", s.floor.get(), Transform(), s.sphere.get(), at(0, 1, 0), false, {} },
		{ "ray into a box: tip and entry", s.ray.get(), Transform(), s.box.get(), at(0, 0, 2.5f), true, { { Vector3(0, 0, 2), Vector3(0, 0, 1.5f) } } },
		{ "box, ray", s.box.get(), at(0, 0, 2.5f), s.ray.get(), Transform(), true, { { Vector3(0, 0, 1.5f), Vector3(0, 0, 2) } } },
		// A ray foot stands on a plane floor.
		{ "ray into a plane", s.ray.get(), along_z(Vector3(0, -1, 0), Vector3(0, 1.5f, 0)), s.floor.get(), Transform(), true, { { Vector3(0, -0.5f, 0), Vector3(0, 0, 0) } } },
		{ "plane, ray", s.floor.get(), Transform(), s.ray.get(), along_z(Vector3(0, -1, 0), Vector3(0, 1.5f, 0)), true, { { Vector3(0, 0, 0), Vector3(0, -0.5f, 0) } } },
		{ "ray above a plane", s.ray.get(), along_z(Vector3(0, -1, 0), Vector3(0, 2.5f, 0)), s.floor.get(), Transform(), false, {} },
		{ "small box on a mesh floor", s.small_box.get(), at(0, 0.45f, 0), s.mesh_floor.get(), Transform(), true, {} },
		// The lower ball's centre 0.55 from the cube's corner along the
		// diagonal: 0.05 clear of it, which only the axis from the ball's
		// centre to the corner shows.
		{ "capsule end near a hull corner", s.thin_capsule.get(), along_z(d, Vector3(1, 1, 1) + d * 1.05f), s.cube.get(), Transform(), false, {} },
		{ "capsule end into a hull corner", s.thin_capsule.get(), along_z(d, Vector3(1, 1, 1) + d * 0.95f), s.cube.get(), Transform(), true, { { Vector3(1, 1, 1) - d * 0.05f, Vector3(1, 1, 1) } } },
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.name);
		Solved r = solve(c.a, c.ta, c.b, c.tb);
		EXPECT_EQ(r.result, c.result);
		if (std::string(c.name) == "small box on a mesh floor") {
			// Each triangle reports its own contacts.
			expect_floor_contacts(r.contacts, 0.05f);
			continue;
		}
		EXPECT_TRUE(same_pairs(r.contacts, c.contacts));
	}
}

TEST(CollisionSolverSW, DispatchRefusals) {
	Shapes s;
	FaceShapeSW face;
	face.vertex[1] = Vector3(1, 0, 0);
	face.vertex[2] = Vector3(0, 1, 0);
	struct {
		const char *name;
		const ShapeSW *a, *b;
		const char *message;
	} cases[] = {
		{ "two faces", &face, &face, "Condition ' !collision_func ' is true. returned: false" },
		{ "plane first", s.floor.get(), s.sphere.get(), "Condition ' type_A==PhysicsServer::SHAPE_PLANE ' is true. returned: false" },
		{ "ray first", s.ray.get(), s.sphere.get(), "Condition ' type_A==PhysicsServer::SHAPE_RAY ' is true. returned: false" },
		{ "mesh first", s.mesh_floor.get(), s.sphere.get(), "Condition ' p_shape_A->is_concave() ' is true. returned: false" },
		{ "plane second", s.sphere.get(), s.floor.get(), "Condition ' type_B==PhysicsServer::SHAPE_PLANE ' is true. returned: false" },
		{ "ray second", s.sphere.get(), s.ray.get(), "Condition ' type_B==PhysicsServer::SHAPE_RAY ' is true. returned: false" },
		{ "height map second", s.sphere.get(), s.field.get(), "Condition ' p_shape_B->is_concave() ' is true. returned: false" },
		{ "both wrong: only A's message", s.ray.get(), s.floor.get(), "Condition ' type_A==PhysicsServer::SHAPE_RAY ' is true. returned: false" },
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.name);
		ErrorCapture errors;
		ContactRecorder3D rec;
		Vector3 axis(0, 0, 1);
		EXPECT_FALSE(sat_calculate_penetration(c.a, Transform(), c.b, Transform(), ContactRecorder3D::callback, &rec, false, &axis, 0, 0));
		ASSERT_EQ(errors.count(), 1u);
		EXPECT_EQ(errors.texts()[0], c.message);
		EXPECT_TRUE(rec.contacts.empty());
		EXPECT_EQ(axis, Vector3(0, 0, 1));
	}

	// The solver itself answers the combinations without a meaning quietly.
	ErrorCapture errors;
	EXPECT_FALSE(CollisionSolverSW::solve_static(s.floor.get(), Transform(), s.floor.get(), Transform(), nullptr, nullptr));
	EXPECT_FALSE(CollisionSolverSW::solve_static(s.ray.get(), Transform(), s.ray.get(), Transform(), nullptr, nullptr));
	EXPECT_FALSE(CollisionSolverSW::solve_static(s.mesh_floor.get(), Transform(), s.field.get(), Transform(), nullptr, nullptr));
	EXPECT_FALSE(CollisionSolverSW::solve_static(s.floor.get(), Transform(), s.mesh_floor.get(), Transform(), nullptr, nullptr));
	EXPECT_EQ(errors.count(), 0u);
}

TEST(CollisionSolverSW, SwapFlagsAndMargins) {
	Shapes s;
	// A box and a sphere given in that order still report (box, sphere);
	// with the swap flag, (sphere, box).
	ContactRecorder3D rec;
	ASSERT_TRUE(sat_calculate_penetration(s.box.get(), at(1.5f, 0, 0), s.sphere.get(), Transform(), ContactRecorder3D::callback, &rec, false, nullptr, 0, 0));
	EXPECT_TRUE(same_pairs(rec.contacts, { { Vector3(0.5f, 0, 0), Vector3(1, 0, 0) } }));
	rec.contacts.clear();
	ASSERT_TRUE(sat_calculate_penetration(s.box.get(), at(1.5f, 0, 0), s.sphere.get(), Transform(), ContactRecorder3D::callback, &rec, true, nullptr, 0, 0));
	EXPECT_TRUE(same_pairs(rec.contacts, { { Vector3(1, 0, 0), Vector3(0.5f, 0, 0) } }));

	// Margins travel with their shapes: 0.1 around the sphere (given second)
	// moves its contact point out by 0.1.
	rec.contacts.clear();
	ASSERT_TRUE(sat_calculate_penetration(s.box.get(), at(1.5f, 0, 0), s.sphere.get(), Transform(), ContactRecorder3D::callback, &rec, false, nullptr, 0, 0.1f));
	EXPECT_TRUE(same_pairs(rec.contacts, { { Vector3(0.5f, 0, 0), Vector3(1.1f, 0, 0) } }));

	// Two boxes 0.03 apart touch with a margin of 0.04, and their contacts
	// are the corners moved out by the margins.
	rec.contacts.clear();
	EXPECT_FALSE(sat_calculate_penetration(s.box.get(), Transform(), s.box.get(), at(2.03f, 0, 0), nullptr, nullptr, false, nullptr, 0, 0));
	ASSERT_TRUE(sat_calculate_penetration(s.box.get(), Transform(), s.box.get(), at(2.03f, 0, 0), ContactRecorder3D::callback, &rec, false, nullptr, 0, 0.04f));
	ASSERT_EQ(rec.contacts.size(), 4u);
	for (const ContactPair3D &c : rec.contacts) {
		EXPECT_NEAR(c.a.x, 1, 1e-5f);
		EXPECT_NEAR(c.b.x, 0.99f, 1e-5f);
	}

	// Hull pairs with a margin find the gap between their closest features.
	EXPECT_FALSE(CollisionSolverSW::solve_static(s.cube.get(), Transform(), s.cube.get(), turned(Vector3(1, 1, 0), 0.6f, Vector3(2.6f, 2.6f, 0)), nullptr, nullptr));
	Vector3 pa, pb;
	ASSERT_TRUE(CollisionSolverSW::solve_distance(s.cube.get(), Transform(), s.cube.get(), turned(Vector3(1, 1, 0), 0.6f, Vector3(2.6f, 2.6f, 0)), pa, pb));
	real_t gap = (pa - pb).length();
	EXPECT_FALSE(CollisionSolverSW::solve_static(s.cube.get(), Transform(), s.cube.get(), turned(Vector3(1, 1, 0), 0.6f, Vector3(2.6f, 2.6f, 0)), nullptr, nullptr, nullptr, gap * 0.45f, gap * 0.45f));
	EXPECT_TRUE(CollisionSolverSW::solve_static(s.cube.get(), Transform(), s.cube.get(), turned(Vector3(1, 1, 0), 0.6f, Vector3(2.6f, 2.6f, 0)), nullptr, nullptr, nullptr, gap * 0.55f, gap * 0.55f));
}

TEST(CollisionSolverSW, CachedAxis) {
	Shapes s;
	// A cached axis that separates ends the test unchanged.
	Vector3 axis(1, 0, 0);
	EXPECT_FALSE(CollisionSolverSW::solve_static(s.box.get(), Transform(), s.box.get(), at(0, 3, 0), nullptr, nullptr, &axis));
	EXPECT_EQ(axis, Vector3(1, 0, 0));
	// An overlap stores the axis of least overlap, from B towards A, also
	// without a callback.
	axis = Vector3();
	EXPECT_TRUE(CollisionSolverSW::solve_static(s.box.get(), Transform(), s.box.get(), at(0, 1.5f, 0), nullptr, nullptr, &axis));
	EXPECT_TRUE(close(axis, Vector3(0, -1, 0)));
	// A separating cached axis is tested first: it wins over the others.
	axis = Vector3(0, 1, 0);
	EXPECT_FALSE(CollisionSolverSW::solve_static(s.sphere.get(), Transform(), s.sphere.get(), at(0, 2.5f, 0.1f), nullptr, nullptr, &axis));
	EXPECT_EQ(axis, Vector3(0, 1, 0));
	// Balls apart along their centres' line only, and a flattened ball apart
	// from a ball along the cached axis only (the line finds an overlap):
	// either way they are apart and the axis stays.
	const Transform flattened(Matrix3().scaled(Vector3(3, 0.1f, 1)), Vector3());
	struct Apart {
		const char *name;
		Transform a;
		Transform b;
	} aparts[] = {
		{ "apart along the line", Transform(), at(3, 0, 0) },
		{ "apart along the cached axis", flattened, at(2.5f, 1.5f, 0) },
	};
	for (const Apart &c : aparts) {
		axis = Vector3(0, 1, 0);
		ContactRecorder3D apart;
		EXPECT_FALSE(CollisionSolverSW::solve_static(s.sphere.get(), c.a, s.sphere.get(), c.b, ContactRecorder3D::callback, &apart, &axis)) << c.name;
		EXPECT_TRUE(apart.contacts.empty()) << c.name;
		EXPECT_EQ(axis, Vector3(0, 1, 0)) << c.name;
	}
	// Without a cached axis the flattened ball meets the ball.
	EXPECT_TRUE(CollisionSolverSW::solve_static(s.sphere.get(), flattened, s.sphere.get(), at(2.5f, 1.5f, 0), nullptr, nullptr));
	// A face pair never tests the cached axis (it would separate here), but
	// writes it.
	FaceShapeSW face;
	face.vertex[0] = Vector3(-5, 0, -5);
	face.vertex[1] = Vector3(5, 0, -5);
	face.vertex[2] = Vector3(0, 0, 5);
	axis = Vector3(0, 0, 1);
	EXPECT_TRUE(sat_calculate_penetration(s.sphere.get(), at(0, 20, 0), &face, at(0, 19.5f, 0), nullptr, nullptr, false, &axis, 0, 0));
	EXPECT_TRUE(close(axis, Vector3(0, 1, 0)));
	// Two spheres with the same centre and no cached axis meet along Y.
	ContactRecorder3D rec;
	ASSERT_TRUE(CollisionSolverSW::solve_static(s.sphere.get(), Transform(), s.sphere.get(), Transform(), ContactRecorder3D::callback, &rec));
	ASSERT_EQ(rec.contacts.size(), 1u);
	EXPECT_TRUE(close((rec.contacts[0].a - rec.contacts[0].b).normalized().abs(), Vector3(0, 1, 0)));
}

// Two faces meeting: the contacts are the same pairs whichever shape comes
// first, and take the normal of the face square to the axis of least
// overlap (the slab's, under a tilted box; the lower box's, under a box
// tilted more). The first shape's face used to be clipped against the
// second's, whatever their tilt: with the slab first, the contacts leaned
// with the box, and a pile rested differently with its pairs swapped.
TEST(CollisionSolverSW, FacesGiveTheSameContactsEitherWayRound) {
	Shapes s;
	std::unique_ptr<BoxShapeSW> slab = make_configured<BoxShapeSW>(Vector3(10, 0.5f, 10));
	struct Case {
		const char *name;
		const BoxShapeSW *lower;
		Transform lower_xform;
		Transform upper_xform; // of s.small_box
		Vector3 normal;        // from the lower shape towards the upper
	} cases[] = {
		{ "a tilted box on a slab", slab.get(), at(0, -0.5f, 0), Transform(Matrix3(Vector3(0, 0, 1), 0.02f), Vector3(0, 0.495f, 0)), Vector3(0, 1, 0) },
		{ "two tilted boxes", s.small_box.get(), Transform(Matrix3(Vector3(1, 0, 0), 0.003f), Vector3()), Transform(Matrix3(Vector3(0, 0, 1), 0.01f), Vector3(0.1f, 0.995f, 0)),
		  Matrix3(Vector3(0, 0, 1), 0.01f).xform(Vector3(0, 1, 0)) },
	};
	for (const Case &c : cases) {
		Solved lower_first = solve(c.lower, c.lower_xform, s.small_box.get(), c.upper_xform);
		Solved upper_first = solve(s.small_box.get(), c.upper_xform, c.lower, c.lower_xform);
		ASSERT_TRUE(lower_first.result) << c.name;
		ASSERT_TRUE(upper_first.result) << c.name;
		std::vector<ContactPair3D> turned;
		for (const ContactPair3D &p : upper_first.contacts) {
			turned.push_back({ p.b, p.a });
			EXPECT_TRUE(close((p.b - p.a).normalized(), c.normal, 1e-3f)) << c.name << ": " << text(p.b - p.a);
		}
		EXPECT_TRUE(same_pairs(lower_first.contacts, turned, 1e-5f)) << c.name;
	}

	// A pair that remembers its choice keeps the face it had while the
	// other leans no clearly less, and takes the other once it does.
	Transform lower = Transform(Matrix3(Vector3(0, 0, 1), 0.0001f), Vector3());
	struct Memory {
		real_t upper_tilt;
		int before, after; // 1: the lower box's face, 2: the upper's
	} memories[] = { { 0.0002f, 2, 2 }, { 0.0002f, 1, 1 }, { 0.01f, 2, 1 }, { 0.01f, 0, 1 } };
	for (const Memory &m : memories) {
		int reference = m.before;
		ContactRecorder3D rec;
		ASSERT_TRUE(CollisionSolverSW::solve_static(s.small_box.get(), lower, s.small_box.get(), Transform(Matrix3(Vector3(0, 0, 1), m.upper_tilt), Vector3(0, 0.995f, 0)), ContactRecorder3D::callback, &rec, nullptr, 0, 0, &reference));
		EXPECT_EQ(reference, m.after) << m.upper_tilt << " from " << m.before;
	}
}

// Two boxes: the cheap pass over the fifteen axes leaves to the exact test
// only the axes whose overlap could be the least (or whose sign, or whose
// edge pair's cut, is in doubt). Whatever it leaves out, the answer must be
// the one every axis worked out exactly gives, to the bit: the verdict, the
// axis kept, the face remembered and every contact. Piles are where the
// overlaps of several axes nearly tie (a box's face axis, the one below's
// and the edge pairs across them), so most cases are nearly aligned boxes
// resting on each other; a bound on the rounding made too tight fails here.
TEST(CollisionSolverSW, BoxPairsDecideAsWithEveryAxisExact) {
	struct Outcome {
		bool result;
		Vector3 axis;
		int reference;
		std::vector<ContactPair3D> contacts;
	};
	auto bits_equal = [](const Vector3 &p_a, const Vector3 &p_b) { return memcmp(&p_a, &p_b, sizeof(Vector3)) == 0; };
	auto same = [&](const Outcome &p_a, const Outcome &p_b) {
		if (p_a.result != p_b.result || !bits_equal(p_a.axis, p_b.axis) || p_a.reference != p_b.reference || p_a.contacts.size() != p_b.contacts.size()) {
			return false;
		}
		for (size_t i = 0; i < p_a.contacts.size(); i++) {
			if (!bits_equal(p_a.contacts[i].a, p_b.contacts[i].a) || !bits_equal(p_a.contacts[i].b, p_b.contacts[i].b)) {
				return false;
			}
		}
		return true;
	};
	std::unique_ptr<BoxShapeSW> unit = make_configured<BoxShapeSW>(Vector3(0.5f, 0.5f, 0.5f));
	std::unique_ptr<BoxShapeSW> plank = make_configured<BoxShapeSW>(Vector3(1.2f, 0.1f, 0.4f));
	// mode 0: contacts; 1: the verdict and the axis; 2: the verdict only.
	auto check = [&](const char *p_name, const BoxShapeSW *p_a, const Transform &p_ta, const BoxShapeSW *p_b, const Transform &p_tb, const Vector3 &p_cached, int p_reference, int p_mode) {
		Outcome o[2];
		for (int route = 0; route < 2; route++) {
			ContactRecorder3D rec;
			o[route].axis = p_cached;
			o[route].reference = p_reference;
			ContactPairCallback cb = p_mode == 0 ? ContactRecorder3D::callback : nullptr;
			Vector3 *axis = p_mode == 2 ? nullptr : &o[route].axis;
			o[route].result = route == 0 ? CollisionSolverSW::solve_static(p_a, p_ta, p_b, p_tb, cb, &rec, axis, 0, 0, &o[route].reference)
			                             : sat_box_box_every_axis(p_a, p_ta, p_b, p_tb, cb, &rec, axis, &o[route].reference);
			o[route].contacts = rec.contacts;
		}
		EXPECT_TRUE(same(o[0], o[1])) << p_name << " (mode " << p_mode << "): " << o[0].result << " " << text(o[0].axis) << " " << o[0].contacts.size()
		                              << " against " << o[1].result << " " << text(o[1].axis) << " " << o[1].contacts.size();
	};

	Matrix3 quarter;
	quarter.rows[0] = Vector3(0, 0, 1);
	quarter.rows[1] = Vector3(0, 1, 0);
	quarter.rows[2] = Vector3(-1, 0, 0);
	Matrix3 mirrored;
	mirrored.rows[0] = Vector3(-1, 0, 0);
	struct Fixture {
		const char *name;
		const BoxShapeSW *a, *b;
		Transform ta, tb;
	} fixtures[] = {
		{ "a stack, aligned to the bit", unit.get(), unit.get(), Transform(), at(0, 0.99f, 0) },
		{ "a stack, just touching", unit.get(), unit.get(), Transform(), at(0, 1, 0) },
		{ "a stack turned a quarter", unit.get(), unit.get(), Transform(), Transform(quarter, Vector3(0.3f, 0.995f, 0)) },
		{ "a stack turned by 1e-6", unit.get(), unit.get(), Transform(), Transform(Matrix3(Vector3(0, 1, 0), 1e-6f), Vector3(0.5f, 0.995f, 0)) },
		{ "a stack tilted by 1e-3", unit.get(), unit.get(), Transform(), Transform(Matrix3(Vector3(1, 0, 1).normalized(), 1e-3f), Vector3(0.2f, 0.995f, -0.1f)) },
		{ "a plank across a plank", plank.get(), plank.get(), Transform(), Transform(Matrix3(Vector3(0, 1, 0), 1.5707964f), Vector3(0, 0.19f, 0)) },
		{ "edges across", unit.get(), unit.get(), Transform(Matrix3(Vector3(1, 0, 0), 0.785f), Vector3()), Transform(Matrix3(Vector3(0, 0, 1), 0.785f), Vector3(0, 1.4f, 0)) },
		{ "far out", unit.get(), unit.get(), at(1000, 20, -300), at(1000.2f, 20.999f, -300) },
		{ "a mirrored basis", unit.get(), plank.get(), Transform(mirrored, Vector3()), at(0.1f, 0.59f, 0) },
		{ "a scaled basis", unit.get(), unit.get(), Transform(Matrix3().scaled(Vector3(1, 2, 1)), Vector3()), at(0, 1.49f, 0) },
	};
	for (const Fixture &f : fixtures) {
		for (int mode = 0; mode < 3; mode++) {
			check(f.name, f.a, f.ta, f.b, f.tb, Vector3(), 0, mode);
			check(f.name, f.b, f.tb, f.a, f.ta, Vector3(0, 1, 0), 1, mode);
		}
	}

	// Piles: nearly aligned pairs at rest, with the axis and the face a
	// pair kept from a query a small move before; every fourth with bases
	// a little off rotations.
	std::mt19937 rng(71);
	std::uniform_real_distribution<real_t> u01(0, 1);
	const real_t turns[] = { 0, 1e-7f, 1e-6f, 1e-5f, 1e-4f, 1e-3f, 1e-2f };
	for (int i = 0; i < 4000; i++) {
		Matrix3 ra = Matrix3(Vector3(u01(rng) - 0.5f, u01(rng) - 0.5f, u01(rng) - 0.5f).normalized(), turns[rng() % 7]);
		Matrix3 rb = Matrix3(Vector3(u01(rng) - 0.5f, u01(rng) - 0.5f, u01(rng) - 0.5f).normalized(), turns[rng() % 7]) * ra;
		const BoxShapeSW *b = i % 3 ? unit.get() : plank.get();
		int up = rng() % 3;
		Vector3 off;
		off[up] = 0.5f + b->get_half_extents()[up] - 0.01f * u01(rng);
		off[(up + 1) % 3] = u01(rng) < 0.3f ? 0 : u01(rng) - 0.5f;
		off[(up + 2) % 3] = u01(rng) < 0.3f ? 0 : u01(rng) - 0.5f;
		if (i % 4 == 3) {
			// Bases a little off rotations, as scripts can set them.
			for (int r = 0; r < 3; r++) {
				for (int c = 0; c < 3; c++) {
					ra.rows[r][c] += 1e-4f * (u01(rng) - 0.5f);
					rb.rows[r][c] += 1e-4f * (u01(rng) - 0.5f);
				}
			}
		}
		Transform ta(ra, Vector3());
		Transform tb(rb, off);
		Vector3 axis;
		int reference = 0;
		ContactRecorder3D before;
		CollisionSolverSW::solve_static(unit.get(), ta, b, Transform(rb, off + Vector3(1e-4f, -1e-4f, 1e-4f) * u01(rng)), ContactRecorder3D::callback, &before, &axis, 0, 0, &reference);
		check("a pile", unit.get(), ta, b, tb, axis, reference, i % 3);
		check("a pile", b, tb, unit.get(), ta, Vector3(), 0, i % 3);
	}
}

// The supports the box pairs make in the world against the shape's own
// get_supports and Transform::xform, to the bit: directions on both sides
// of the face and edge thresholds, signed zeros, the zero vector and NaN,
// under turned, mirrored and scaled placements.
TEST(CollisionSolverSW, BoxSupportsInTheWorldAsTheShapeGivesThem) {
	std::unique_ptr<BoxShapeSW> box = make_configured<BoxShapeSW>(Vector3(0.5f, 1.25f, 0.1f));
	std::unique_ptr<BoxShapeSW> flat = make_configured<BoxShapeSW>(Vector3(2, 0, 0.3f));
	Matrix3 mirrored;
	mirrored.rows[1] = Vector3(0, -1, 0);
	const Transform placements[] = {
		Transform(),
		Transform(Matrix3(Vector3(1, 2, 3).normalized(), 0.7f), Vector3(3, -1, 20)),
		Transform(mirrored, Vector3(0.25f, 0, 0)),
		Transform(Matrix3().scaled(Vector3(1, 3, 0.5f)), Vector3(-7, 2, 1)),
		Transform(Matrix3(Vector3(0, 0, 1), 0.02f), Vector3(1000, 0, -300)),
	};
	std::vector<Vector3> dirs = { Vector3(0, 1, 0), Vector3(0, -1, 0), Vector3(-0.0f, 1, -0.0f), Vector3(1, 1, 0), Vector3(-1, 0.5f, -0.25f),
		Vector3(0, 0, 0), Vector3(-0.0f, -0.0f, -0.0f), Vector3(NAN, 0, 1), Vector3(1, -1, 1) };
	// Across the face threshold (a component near 0.9998) and the edge
	// threshold (one near 0.0002), a few float steps at a time.
	for (int k = -40; k <= 40; k++) {
		real_t c = 0.9998f + k * 6e-8f;
		real_t r = std::sqrt(std::max<real_t>(0, 1 - c * c));
		dirs.push_back(Vector3(r, c, 0));
		dirs.push_back(Vector3(-c, 0, r));
		dirs.push_back(Vector3(0, -r * 0.6f, -c));
		real_t e = 0.0002f + k * 2e-10f;
		dirs.push_back(Vector3(e, 0.6f, -0.8f));
		dirs.push_back(Vector3(0.8f, -e, 0.6f));
		dirs.push_back(Vector3(0.6f, 0.8f, -e));
	}
	auto bits_equal = [](const Vector3 &p_a, const Vector3 &p_b) { return memcmp(&p_a, &p_b, sizeof(Vector3)) == 0; };
	for (const BoxShapeSW *b : { box.get(), flat.get() }) {
		for (const Transform &t : placements) {
			for (const Vector3 &d : dirs) {
				Vector3 expected[16], got[16];
				int expected_count = 0, got_count = 0;
				b->get_supports(_sw3d_normalized(t.basis.xform_inv(d)), 16, expected, expected_count);
				sat_box_world_supports(b, t, d, got, got_count);
				ASSERT_EQ(got_count, expected_count) << text(d);
				for (int i = 0; i < got_count; i++) {
					EXPECT_TRUE(bits_equal(got[i], t.xform(expected[i]))) << text(d) << " point " << i << ": " << text(got[i]) << " against " << text(t.xform(expected[i]));
				}
			}
		}
	}
}

TEST(CollisionSolverSW, ContactGenerators) {
	auto run = [](std::vector<Vector3> p_a, std::vector<Vector3> p_b, const Vector3 &p_normal, bool p_swapped = false) {
		ContactRecorder3D rec;
		_CollectorCallback cc;
		cc.contact_callback = ContactRecorder3D::callback;
		cc.user_data = &rec;
		cc.swapped = p_swapped;
		cc.contact_normal = p_normal;
		_generate_contacts_from_supports(p_a.data(), (int)p_a.size(), p_b.data(), (int)p_b.size(), &cc);
		return rec.contacts;
	};
	// Two unit squares overlapping half-way, A sunk 0.1 into B's face (B's
	// face normal points along -Z, A lies behind it).
	std::vector<Vector3> square_b = { Vector3(0, 0, 0), Vector3(0, 1, 0), Vector3(1, 1, 0), Vector3(1, 0, 0) };
	std::vector<Vector3> square_a = { Vector3(0.5f, 0, 0.1f), Vector3(1.5f, 0, 0.1f), Vector3(1.5f, 1, 0.1f), Vector3(0.5f, 1, 0.1f) };
	EXPECT_TRUE(same_pairs(run(square_a, square_b, Vector3(0, 0, -1)),
	                       { { Vector3(0.5f, 0, 0.1f), Vector3(0.5f, 0, 0) }, { Vector3(1, 0, 0.1f), Vector3(1, 0, 0) }, { Vector3(1, 1, 0.1f), Vector3(1, 1, 0) }, { Vector3(0.5f, 1, 0.1f), Vector3(0.5f, 1, 0) } }));
	// A in front of B's face: nothing.
	EXPECT_TRUE(run(square_a, square_b, Vector3(0, 0, 1)).empty());
	// Faces side by side, overlapping along the normal but not across it
	// (two facets of dense round hulls): A's corner nearest B's face pairs
	// with its point on B's plane, for a square face and a triangle alike;
	// in front of the face, nothing.
	std::vector<Vector3> beside = { Vector3(1.2f, 0.4f, 0.1f), Vector3(2, 0.2f, 0.1f), Vector3(2, 0.8f, 0.1f) };
	EXPECT_TRUE(same_pairs(run(beside, square_b, Vector3(0, 0, -1)), { { Vector3(1.2f, 0.4f, 0.1f), Vector3(1.2f, 0.4f, 0) } }));
	std::vector<Vector3> triangle_b = { Vector3(0, 0, 0), Vector3(0, 1, 0), Vector3(1, 0.5f, 0) };
	EXPECT_TRUE(same_pairs(run(beside, triangle_b, Vector3(0, 0, -1)), { { Vector3(1.2f, 0.4f, 0.1f), Vector3(1.2f, 0.4f, 0) } }));
	EXPECT_TRUE(run(beside, triangle_b, Vector3(0, 0, 1)).empty());
	// An edge crossing one side: clipped to its inside part.
	EXPECT_TRUE(same_pairs(run({ Vector3(0.5f, 0.5f, 0.1f), Vector3(2, 0.5f, 0.1f) }, square_b, Vector3(0, 0, -1)),
	                       { { Vector3(0.5f, 0.5f, 0.1f), Vector3(0.5f, 0.5f, 0) }, { Vector3(1, 0.5f, 0.1f), Vector3(1, 0.5f, 0) } }));
	// Parallel edges overlapping from 0.5 to 1, and with a gap between them.
	EXPECT_TRUE(same_pairs(run({ Vector3(0, 0, 0), Vector3(1, 0, 0) }, { Vector3(0.5f, 1, 0), Vector3(2, 1, 0) }, Vector3(0, -1, 0)),
	                       { { Vector3(0.5f, 0, 0), Vector3(0.5f, 1, 0) }, { Vector3(1, 0, 0), Vector3(1, 1, 0) } }));
	EXPECT_TRUE(same_pairs(run({ Vector3(0, 0, 0), Vector3(1, 0, 0) }, { Vector3(2, 1, 0), Vector3(3, 1, 0) }, Vector3(0, -1, 0)),
	                       { { Vector3(1, 0, 0), Vector3(1, 1, 0) }, { Vector3(2, 0, 0), Vector3(2, 1, 0) } }));
	// Crossing edges whose nearest point lies beyond A's end: A[1].
	EXPECT_TRUE(same_pairs(run({ Vector3(0, 0, 0), Vector3(1, 0, 0) }, { Vector3(2, -1, 1), Vector3(2, 1, 1) }, Vector3(0, 0, -1)),
	                       { { Vector3(1, 0, 0), Vector3(2, 0, 1) } }));
	// A point and an edge shorter than 1e-10: the edge's first point.
	EXPECT_TRUE(same_pairs(run({ Vector3(5, 5, 5) }, { Vector3(1, 1, 1), Vector3(1, 1, 1) }, Vector3(0, 1, 0)), { { Vector3(5, 5, 5), Vector3(1, 1, 1) } }));
	// A point beyond the end of an edge pairs with the line beyond it.
	EXPECT_TRUE(same_pairs(run({ Vector3(3, 1, 0) }, { Vector3(0, 0, 0), Vector3(1, 0, 0) }, Vector3(0, 1, 0)), { { Vector3(3, 1, 0), Vector3(3, 0, 0) } }));
	// Counts (4, 1): the sets are exchanged, the point comes first inside,
	// and the callback still gets A's point first.
	EXPECT_TRUE(same_pairs(run(square_b, { Vector3(0.5f, 0.5f, 0.2f) }, Vector3(0, 0, -1)), { { Vector3(0.5f, 0.5f, 0), Vector3(0.5f, 0.5f, 0.2f) } }));
	// The swapped flag reverses every pair.
	EXPECT_TRUE(same_pairs(run({ Vector3(5, 5, 5) }, { Vector3(1, 1, 1) }, Vector3(0, 1, 0), true), { { Vector3(1, 1, 1), Vector3(5, 5, 5) } }));

	// A 32-gon whose first clip cuts off one corner and adds two crossing
	// points needs a 33rd point: the buffer message, and no pairs at all.
	std::vector<Vector3> polygon;
	for (int i = 0; i < 32; i++) {
		real_t t = 6.2831853f * i / 32;
		polygon.push_back(Vector3(std::cos(t), std::sin(t), 0.1f));
	}
	std::vector<Vector3> cutter = { Vector3(0.999f, -5, 0), Vector3(0.999f, 5, 0), Vector3(-5, 5, 0), Vector3(-5, -5, 0) };
	{
		ErrorCapture errors;
		EXPECT_TRUE(run(polygon, cutter, Vector3(0, 0, -1)).empty());
		ASSERT_EQ(errors.count(), 1u);
		EXPECT_EQ(errors.texts()[0], "Condition ' dst_idx >= max_clip ' is true.");
	}
	// One point fewer fits.
	polygon.pop_back();
	EXPECT_EQ(run(polygon, cutter, Vector3(0, 0, -1)).size(), 32u);
	// Counts below 1.
	ErrorCapture errors;
	EXPECT_TRUE(run({}, { Vector3() }, Vector3(0, 1, 0)).empty());
	ASSERT_EQ(errors.count(), 1u);
	EXPECT_EQ(errors.texts()[0], "Condition ' p_point_count_A <1 ' is true.");
}

TEST(CollisionSolverSW, ConcaveShapes) {
	Shapes s;
	// A convex shape against a mesh answers the same whichever comes first,
	// with the points in the caller's order.
	Solved ab = solve(s.sphere.get(), at(0.2f, 0.9f, 0.1f), s.mesh_floor.get(), Transform());
	Solved ba = solve(s.mesh_floor.get(), Transform(), s.sphere.get(), at(0.2f, 0.9f, 0.1f));
	ASSERT_TRUE(ab.result);
	ASSERT_TRUE(ba.result);
	EXPECT_TRUE(same_pairs(ba.contacts, reversed(ab.contacts)));
	// The triangle under the centre gives the depth 0.1 straight down; the
	// other meets the sphere across the shared edge, less deep.
	expect_floor_contacts(ab.contacts, 0.1f);
	// A ray and a box meet the height field's surface.
	Solved ray = solve(s.ray.get(), along_z(Vector3(0, -1, 0), Vector3(1, 1.5f, 1)), s.field.get(), Transform());
	ASSERT_TRUE(ray.result);
	EXPECT_TRUE(same_pairs(ray.contacts, { { Vector3(1, -0.5f, 1), Vector3(1, 0, 1) } }));
	Solved box = solve(s.small_box.get(), at(1, 0.4f, 1), s.field.get(), Transform());
	ASSERT_TRUE(box.result);
	// Triangles that only touch the box's side report contacts of depth 0.
	expect_floor_contacts(box.contacts, 0.1f);
	EXPECT_FALSE(solve(s.small_box.get(), at(1, 0.6f, 1), s.field.get(), Transform()).result);

	// A mesh scaled to nothing along an axis touches nothing.
	Transform flat(Matrix3().scaled(Vector3(1, 0, 1)), Vector3());
	EXPECT_FALSE(solve(s.sphere.get(), Transform(), s.mesh_floor.get(), flat).result);
	Vector3 pa(9, 9, 9), pb(9, 9, 9);
	EXPECT_TRUE(CollisionSolverSW::solve_distance(s.sphere.get(), at(0, 5, 0), s.mesh_floor.get(), flat, pa, pb));
	EXPECT_EQ(pa, Vector3());
	EXPECT_EQ(pb, Vector3());
}

// A capsule placed by a finite basis that folds it flat (a column the sum
// of the other two, or zero) and is large, against a ray in either order:
// GJK's simplex collapses and its sums overflow, and it gave NaN points.
// Every route answers nothing or finite points.
TEST(CollisionSolverSW, SingularPlacementsGiveNoPointThatIsNotFinite) {
	std::unique_ptr<RayShapeSW> ray = make_configured<RayShapeSW>(2.0f);
	std::unique_ptr<CapsuleShapeSW> capsule = make_configured<CapsuleShapeSW>(capsule_data(0.5f, 1));
	std::mt19937 rng(17);
	std::uniform_int_distribution<int> k(-8, 8);
	std::uniform_real_distribution<real_t> u(-4, 4);
	int answered = 0;
	for (int i = 0; i < 200; i++) {
		Vector3 c[3];
		for (int j = 0; j < 3; j++) {
			c[j] = Vector3(k(rng), k(rng), k(rng)) * 1e12f;
		}
		if (i % 2) {
			c[2] = c[0] + c[1];
		} else {
			c[i % 3] = Vector3();
		}
		Transform tb(Matrix3(c[0].x, c[1].x, c[2].x, c[0].y, c[1].y, c[2].y, c[0].z, c[1].z, c[2].z), Vector3(u(rng), u(rng), u(rng)));
		Transform ta(Matrix3(Vector3(u(rng), u(rng), 1).normalized(), u(rng)), Vector3(u(rng), u(rng), u(rng)));
		for (int order = 0; order < 2; order++) {
			const ShapeSW *first = order ? (const ShapeSW *)capsule.get() : ray.get();
			const ShapeSW *second = order ? (const ShapeSW *)ray.get() : capsule.get();
			const Transform &tf = order ? tb : ta;
			const Transform &ts = order ? ta : tb;
			ContactRecorder3D rec;
			CollisionSolverSW::solve_static(first, tf, second, ts, ContactRecorder3D::callback, &rec, nullptr, 0, 0);
			gjk_epa_calculate_penetration(first, tf, second, ts, ContactRecorder3D::callback, &rec, false);
			for (const ContactPair3D &p : rec.contacts) {
				EXPECT_TRUE(finite3(p.a) && finite3(p.b)) << i << " " << order;
			}
			Vector3 pa, pb;
			if (CollisionSolverSW::solve_distance(first, tf, second, ts, pa, pb)) {
				answered++;
				EXPECT_TRUE(finite3(pa) && finite3(pb)) << i << " " << order;
			}
		}
	}
	EXPECT_GT(answered, 0);
}

TEST(CollisionSolverSW, Distances) {
	Shapes s;
	Vector3 pa(9, 9, 9), pb(9, 9, 9);
	// Convex pairs: GJK.
	ASSERT_TRUE(CollisionSolverSW::solve_distance(s.sphere.get(), Transform(), s.sphere.get(), at(3, 0, 0), pa, pb));
	EXPECT_TRUE(close(pa, Vector3(1, 0, 0)));
	EXPECT_TRUE(close(pb, Vector3(2, 0, 0)));
	// Overlapping or touching: false, points untouched.
	pa = pb = Vector3(9, 9, 9);
	EXPECT_FALSE(CollisionSolverSW::solve_distance(s.box.get(), Transform(), s.box.get(), at(1.5f, 0, 0), pa, pb));
	EXPECT_EQ(pa, Vector3(9, 9, 9));
	EXPECT_FALSE(CollisionSolverSW::solve_distance(s.sphere.get(), at(0, 1, 0), s.floor.get(), Transform(), pa, pb));

	// A plane second: its own routine.
	ASSERT_TRUE(CollisionSolverSW::solve_distance(s.box.get(), at(0, 3, 0), s.floor.get(), Transform(), pa, pb));
	EXPECT_NEAR(pa.y, 2, 1e-5f);
	EXPECT_NEAR(pb.y, 0, 1e-5f);
	// A plane first too (GJK would overflow on its far support points).
	ASSERT_TRUE(CollisionSolverSW::solve_distance(s.floor.get(), Transform(), s.box.get(), at(0, 3, 0), pa, pb));
	EXPECT_NEAR(pa.y, 0, 1e-5f);
	EXPECT_NEAR(pb.y, 2, 1e-5f);
	EXPECT_FALSE(CollisionSolverSW::solve_distance(s.floor.get(), Transform(), s.box.get(), at(0, 0.5f, 0), pa, pb));
	// A convex shape without support features still meets the plane.
	PointSupportShape swept;
	EXPECT_TRUE(CollisionSolverSW::solve_distance(&swept, at(0, 3, 0), s.floor.get(), Transform(), pa, pb));
	EXPECT_NEAR(pa.y, 2, 1e-5f);
	EXPECT_FALSE(CollisionSolverSW::solve_distance(&swept, at(0, 0.5f, 0), s.floor.get(), Transform(), pa, pb));
	// Two planes: refused, both points at the origin.
	pa = pb = Vector3(9, 9, 9);
	EXPECT_TRUE(CollisionSolverSW::solve_distance(s.floor.get(), Transform(), s.floor.get(), Transform(), pa, pb));
	EXPECT_EQ(pa, Vector3());
	EXPECT_EQ(pb, Vector3());

	// A concave first shape: false.
	EXPECT_FALSE(CollisionSolverSW::solve_distance(s.mesh_floor.get(), Transform(), s.sphere.get(), at(0, 5, 0), pa, pb));
	// A concave second shape: the nearest face in the cull box, which is
	// the shape's own box unless a hint gives a wider one.
	pa = pb = Vector3(9, 9, 9);
	ASSERT_TRUE(CollisionSolverSW::solve_distance(s.sphere.get(), at(0.2f, 3, 0.1f), s.mesh_floor.get(), Transform(), pa, pb));
	EXPECT_EQ(pa, Vector3());
	EXPECT_EQ(pb, Vector3());
	AABB reach(Vector3(-2, -1, -2), Vector3(4, 5, 4));
	ASSERT_TRUE(CollisionSolverSW::solve_distance(s.sphere.get(), at(0.2f, 3, 0.1f), s.mesh_floor.get(), Transform(), pa, pb, reach));
	// GJK's accuracy is relative: a few 1e-4 along the face.
	EXPECT_TRUE(close(pa, Vector3(0.2f, 2, 0.1f), 2e-3f)) << text(pa);
	EXPECT_TRUE(close(pb, Vector3(0.2f, 0, 0.1f), 2e-3f)) << text(pb);
	EXPECT_FALSE(CollisionSolverSW::solve_distance(s.sphere.get(), at(0.2f, 0.5f, 0.1f), s.mesh_floor.get(), Transform(), pa, pb));
	// With a hint the cull box follows the hint: one far from the mesh finds
	// no face, and the answer is apart at the origin.
	ASSERT_TRUE(CollisionSolverSW::solve_distance(s.sphere.get(), at(0.2f, 0.5f, 0.1f), s.mesh_floor.get(), Transform(), pa, pb, AABB(Vector3(50, 50, 50), Vector3(1, 1, 1))));
	EXPECT_EQ(pa, Vector3());
	// A height field is a surface too.
	ASSERT_TRUE(CollisionSolverSW::solve_distance(s.sphere.get(), at(1, 3, 1), s.field.get(), Transform(), pa, pb, reach));
	EXPECT_TRUE(close(pb, Vector3(1, 0, 1), 2e-3f)) << text(pb);
}

TEST(GjkEpa, DistanceAndPenetration) {
	Shapes s;
	GjkEpa2::sResults res;
	ASSERT_TRUE(GjkEpa2::Distance(s.sphere.get(), Transform(), s.sphere.get(), at(3, 0, 0), Vector3(3, 0, 0), res));
	EXPECT_TRUE(close(res.normal, Vector3(-1, 0, 0)));
	EXPECT_NEAR(res.distance, 1, 1e-4f);
	// Coincident origins: a zero guess starts along +X and finds the overlap.
	EXPECT_FALSE(GjkEpa2::Distance(s.sphere.get(), Transform(), s.box.get(), Transform(), Vector3(), res));
	EXPECT_EQ(res.status, GjkEpa2::sResults::RESULT_PENETRATING);

	// Two overlapping boxes: one pair, A - B along the EPA normal by the
	// depth; reversed with the swap flag.
	ContactRecorder3D rec;
	Transform tb = turned(Vector3(0, 1, 0), 0.3f, Vector3(1.6f, 0.2f, 0.1f));
	ASSERT_TRUE(gjk_epa_calculate_penetration(s.box.get(), Transform(), s.box.get(), tb, ContactRecorder3D::callback, &rec, false));
	ASSERT_EQ(rec.contacts.size(), 1u);
	ASSERT_TRUE(GjkEpa2::Penetration(s.box.get(), Transform(), s.box.get(), tb, tb.origin, res));
	EXPECT_TRUE(close(rec.contacts[0].a - rec.contacts[0].b, -res.normal * -res.distance, 1e-4f));
	EXPECT_GT(-res.distance, 0);
	ContactRecorder3D swapped;
	ASSERT_TRUE(gjk_epa_calculate_penetration(s.box.get(), Transform(), s.box.get(), tb, ContactRecorder3D::callback, &swapped, true));
	EXPECT_TRUE(same_pairs(swapped.contacts, reversed(rec.contacts)));
	EXPECT_TRUE(gjk_epa_calculate_penetration(s.box.get(), Transform(), s.box.get(), tb, nullptr, nullptr, false));
	EXPECT_FALSE(gjk_epa_calculate_penetration(s.box.get(), Transform(), s.box.get(), at(5, 0, 0), nullptr, nullptr, false));

	// Touching spheres: GJK's first support point is the origin, so EPA
	// falls back: depth 0, both witnesses equal, the normal from B's origin
	// towards A's.
	ASSERT_TRUE(GjkEpa2::Penetration(s.sphere.get(), Transform(), s.sphere.get(), at(2, 0, 0), Vector3(2, 0, 0), res));
	EXPECT_EQ(res.distance, 0);
	EXPECT_TRUE(close(res.witnesses[0], res.witnesses[1], 1e-6f));
	EXPECT_TRUE(close(res.normal, Vector3(-1, 0, 0)));
	ASSERT_TRUE(GjkEpa2::Penetration(s.sphere.get(), Transform(), s.sphere.get(), at(2, 0, 0), Vector3(), res));
	EXPECT_TRUE(close(res.normal, Vector3(-1, 0, 0)));

	// The penetration depth of boxes overlapping by 0.5 along X.
	ASSERT_TRUE(GjkEpa2::Penetration(s.box.get(), Transform(), s.box.get(), at(1.5f, 0.1f, 0.2f), Vector3(1.5f, 0.1f, 0.2f), res));
	EXPECT_NEAR(-res.distance, 0.5f, 1e-3f);
	EXPECT_TRUE(close(res.normal, Vector3(-1, 0, 0), 1e-3f));
}

namespace {

// Points on an ellipsoid with half axes p_size, from a fixed seed.
DVector<Vector3> dense_cloud(int p_count, const Vector3 &p_size, uint32_t p_seed) {
	std::mt19937 rng(p_seed);
	std::normal_distribution<real_t> g;
	DVector<Vector3> points;
	for (int i = 0; i < p_count; i++) {
		Vector3 p(g(rng), g(rng), g(rng));
		points.push_back(p.normalized() * p_size);
	}
	return points;
}

// A hull's points in the world, for ranges over every one of them.
std::vector<Vector3> hull_world_points(const ConvexPolygonShapeSW &p_hull, const Transform &p_xform) {
	std::vector<Vector3> points;
	const Vector<Vector3> &v = p_hull.get_mesh().vertices;
	for (int i = 0; i < p_hull.get_hull_point_count(); i++) {
		points.push_back(p_xform.xform(v[p_hull.get_hull_indices()[i]]));
	}
	return points;
}

// The least overlap of two point sets along a unit axis.
double overlap_along(const std::vector<Vector3> &p_a, const std::vector<Vector3> &p_b, const Vector3 &p_axis) {
	double a0 = 1e300, a1 = -1e300, b0 = 1e300, b1 = -1e300;
	for (const Vector3 &p : p_a) {
		double d = double(p.x) * p_axis.x + double(p.y) * p_axis.y + double(p.z) * p_axis.z;
		a0 = std::min(a0, d);
		a1 = std::max(a1, d);
	}
	for (const Vector3 &p : p_b) {
		double d = double(p.x) * p_axis.x + double(p.y) * p_axis.y + double(p.z) * p_axis.z;
		b0 = std::min(b0, d);
		b1 = std::max(b1, d);
	}
	return std::min(a1 - b0, b1 - a0);
}

// The least overlap of two hulls over every face axis and every pair of
// edges, each range from every point; negative when an axis separates them.
double hull_pair_least_overlap(const ConvexPolygonShapeSW &p_a, const Transform &p_ta, const ConvexPolygonShapeSW &p_b, const Transform &p_tb) {
	const std::vector<Vector3> pa = hull_world_points(p_a, p_ta), pb = hull_world_points(p_b, p_tb);
	double least = 1e300;
	auto axis = [&](Vector3 p_axis) {
		if (p_axis.length() > 1e-6f) {
			least = std::min(least, overlap_along(pa, pb, p_axis.normalized()));
		}
	};
	const Geometry::MeshData &ma = p_a.get_mesh(), &mb = p_b.get_mesh();
	for (int i = 0; i < ma.faces.size(); i++) {
		axis(p_ta.basis.xform(ma.faces[i].plane.normal));
	}
	for (int i = 0; i < mb.faces.size(); i++) {
		axis(p_tb.basis.xform(mb.faces[i].plane.normal));
	}
	for (int i = 0; i < ma.edges.size(); i++) {
		Vector3 e1 = p_ta.basis.xform(ma.vertices[ma.edges[i].a] - ma.vertices[ma.edges[i].b]);
		for (int j = 0; j < mb.edges.size(); j++) {
			axis(e1.cross(p_tb.basis.xform(mb.vertices[mb.edges[j].a] - mb.vertices[mb.edges[j].b])));
		}
	}
	return least;
}

// The eight corners of the cube of half side 0.8.
DVector<Vector3> cube_corners() {
	DVector<Vector3> points;
	for (int i = 0; i < 8; i++) {
		points.push_back(Vector3(i & 4 ? 0.8f : -0.8f, i & 2 ? 0.8f : -0.8f, i & 1 ? 0.8f : -0.8f));
	}
	return points;
}

} // namespace

// Hulls of many points find their ranges by climbing across the hull from
// the last axis's extremes, leave out the far side of an axis and the axes
// their inner balls show cannot matter, and find the edge pairs whose arcs
// cross in a grid of arcs. Each pair must still decide as every axis
// projected through every point does, with the least overlap along the
// axis it reports, and give a contact whenever it collides: the small
// facets of dense round hulls often meet side by side, where clipping one
// face against the other keeps nothing.
TEST(CollisionSolverSW, DenseHullPairsDecideAsEveryAxisOverEveryPoint) {
	std::mt19937 rng(83);
	std::uniform_real_distribution<real_t> u(-1, 1);
	int collided = 0;
	for (int c = 0; c < 10; c++) {
		SCOPED_TRACE(c);
		const int n = ConvexPolygonShapeSW::WALK_MIN_POINTS + (c % 2) * 8;
		std::unique_ptr<ConvexPolygonShapeSW> a = make_configured<ConvexPolygonShapeSW>(dense_cloud(n, c % 3 ? Vector3(1, 1, 1) : Vector3(1, 0.5f, 2), 100 + c));
		std::unique_ptr<ConvexPolygonShapeSW> b = make_configured<ConvexPolygonShapeSW>(dense_cloud(n, c % 2 ? Vector3(1.5f, 1, 0.7f) : Vector3(1, 1, 1), 200 + c));
		ASSERT_TRUE(a->is_walkable());
		ASSERT_TRUE(b->is_walkable());
		Vector3 dir(u(rng), u(rng), u(rng));
		Transform ta(Matrix3(Vector3(u(rng), u(rng), 1).normalized(), u(rng) * 3), Vector3(u(rng), u(rng), u(rng)));
		Transform tb(Matrix3(Vector3(1, u(rng), u(rng)).normalized(), u(rng) * 3), ta.origin + dir.normalized() * (1.5f + u(rng)));
		if (c % 5 == 4) {
			tb.basis.scale(Vector3(1.5f, 1.5f, 1.5f)); // scaled alike on every axis
		}
		double least = hull_pair_least_overlap(*a, ta, *b, tb);
		for (int cached = 0; cached < 2; cached++) {
			ContactRecorder3D rec;
			Vector3 axis = cached ? Vector3(0, 1, 0) : Vector3();
			bool hit = CollisionSolverSW::solve_static(a.get(), ta, b.get(), tb, ContactRecorder3D::callback, &rec, &axis, 0, 0);
			if (std::fabs(least) > 1e-4) {
				EXPECT_EQ(hit, least > 0) << least;
			}
			if (!hit) {
				continue;
			}
			collided++;
			EXPECT_NEAR(overlap_along(hull_world_points(*a, ta), hull_world_points(*b, tb), axis.normalized()), least, 1e-3 * (1 + least));
			EXPECT_GE(rec.contacts.size(), 1u);
		}
	}
	EXPECT_GT(collided, 5);
}

// A placement that scales unevenly or skews (mirrored too) is the same pair
// as the hulls of the points it places, placed by their origins alone: the
// pair must decide as that one does over every face axis and edge pair,
// with the least overlap along the axis it reports. Its face axes are the
// placed faces' normals (not the normals carried as points), and the edge
// pairs left out are those whose placed arcs do not cross. Hulls: a cube's
// corners (faces whose carried normals stray far), a small round hull and
// dense ones that climb and look their arcs up in a grid.
TEST(CollisionSolverSW, HullsPlacedUnevenlyDecideAsTheirPlacedPoints) {
	const Matrix3 bases[] = {
		Matrix3(1.6f, 0, 0, 0, 0.7f, 0, 0, 0, 1.2f), // scaled unevenly
		Matrix3(1, 0.6f, 0, 0, 1, 0.3f, 0, 0, 1), // skewed
		Matrix3(-1.1f, 0.5f, 0, 0, 0.9f, 0, 0.4f, 0, 1.3f), // skewed and mirrored
	};
	const DVector<Vector3> cube = cube_corners();
	std::mt19937 rng(132);
	std::uniform_real_distribution<real_t> u(-1, 1);
	int collided = 0, apart = 0;
	for (int c = 0; c < 36; c++) {
		SCOPED_TRACE(c);
		const int kind = c % 3;
		auto points = [&](uint32_t p_seed) {
			return kind == 0 ? cube : dense_cloud(kind == 1 ? 40 : ConvexPolygonShapeSW::WALK_MIN_POINTS + 40, Vector3(1, 1, 1), p_seed);
		};
		const DVector<Vector3> pa = points(500 + c), pb = points(600 + c);
		std::unique_ptr<ConvexPolygonShapeSW> a = make_configured<ConvexPolygonShapeSW>(pa);
		std::unique_ptr<ConvexPolygonShapeSW> b = make_configured<ConvexPolygonShapeSW>(pb);
		Transform ta(Matrix3(Vector3(u(rng), u(rng), 1).normalized(), u(rng) * 3) * bases[(c / 3) % 3], Vector3(u(rng), u(rng), u(rng)));
		Transform tb(Matrix3(Vector3(1, u(rng), u(rng)).normalized(), u(rng) * 3), Vector3());
		if (c % 2) {
			tb.basis = tb.basis * bases[(c / 6) % 3];
		}
		const Vector3 dir(u(rng), u(rng), u(rng));
		tb.origin = ta.origin + dir.normalized() * (1.6f + 0.8f * u(rng));
		// The same points placed in the hulls' own frames.
		auto placed = [](const DVector<Vector3> &p_points, const Matrix3 &p_basis) {
			DVector<Vector3> out;
			for (int i = 0; i < p_points.size(); i++) {
				out.push_back(p_basis.xform(p_points[i]));
			}
			return make_configured<ConvexPolygonShapeSW>(out);
		};
		std::unique_ptr<ConvexPolygonShapeSW> a_placed = placed(pa, ta.basis), b_placed = placed(pb, tb.basis);
		const double least = hull_pair_least_overlap(*a_placed, Transform(Matrix3(), ta.origin), *b_placed, Transform(Matrix3(), tb.origin));
		for (int order = 0; order < 2; order++) {
			ContactRecorder3D rec;
			Vector3 axis;
			const bool hit = order ? CollisionSolverSW::solve_static(b.get(), tb, a.get(), ta, ContactRecorder3D::callback, &rec, &axis, 0, 0) : CollisionSolverSW::solve_static(a.get(), ta, b.get(), tb, ContactRecorder3D::callback, &rec, &axis, 0, 0);
			if (std::fabs(least) > 1e-3) {
				EXPECT_EQ(hit, least > 0) << least;
			}
			if (!hit) {
				apart++;
				continue;
			}
			collided++;
			EXPECT_NEAR(overlap_along(hull_world_points(*a, ta), hull_world_points(*b, tb), axis.normalized()), least, 1e-3 * (1 + least));
			EXPECT_GE(rec.contacts.size(), 1u);
		}
	}
	EXPECT_GT(collided, 10);
	EXPECT_GT(apart, 10);
}

// One pair solved with the run bounds and again with every run taken axis
// by axis from the same seed axis: the verdict (r_hit), the axis kept and
// each contact must be the same, bit for bit.
static void solve_with_bounds_and_axis_by_axis(const ShapeSW *p_a, const Transform &p_ta, const ShapeSW *p_b, const Transform &p_tb, const Vector3 &p_seed, real_t p_margin, bool &r_hit) {
	ContactRecorder3D fast, full;
	Vector3 axis_fast = p_seed, axis_full = p_seed;
	sat_debug_every_run = false;
	const bool hit_fast = CollisionSolverSW::solve_static(p_a, p_ta, p_b, p_tb, ContactRecorder3D::callback, &fast, &axis_fast, p_margin, p_margin);
	sat_debug_every_run = true;
	const bool hit_full = CollisionSolverSW::solve_static(p_a, p_ta, p_b, p_tb, ContactRecorder3D::callback, &full, &axis_full, p_margin, p_margin);
	sat_debug_every_run = false;
	r_hit = hit_fast;
	ASSERT_EQ(hit_fast, hit_full);
	EXPECT_EQ(0, memcmp(&axis_fast, &axis_full, sizeof(Vector3))) << text(axis_fast) << " " << text(axis_full);
	ASSERT_EQ(fast.contacts.size(), full.contacts.size());
	for (size_t k = 0; k < fast.contacts.size(); k++) {
		EXPECT_EQ(0, memcmp(&fast.contacts[k], &full.contacts[k], sizeof(ContactPair3D))) << k;
	}
}

// The same for the pair in both orders, counting the answers that meet and
// those that stand apart.
static void solve_both_orders_with_bounds_and_axis_by_axis(const ShapeSW *p_a, const Transform &p_ta, const ShapeSW *p_b, const Transform &p_tb, const Vector3 &p_seed, real_t p_margin, int &r_collided, int &r_apart) {
	for (int order = 0; order < 2; order++) {
		bool hit = false;
		if (order) {
			solve_with_bounds_and_axis_by_axis(p_b, p_tb, p_a, p_ta, p_seed, p_margin, hit);
		} else {
			solve_with_bounds_and_axis_by_axis(p_a, p_ta, p_b, p_tb, p_seed, p_margin, hit);
		}
		(hit ? r_collided : r_apart)++;
	}
}

// The pair tests pass over whole runs of a dense hull's face axes and arcs
// when the runs' bounds show that none of them can matter. Every pair must
// answer exactly as with every run taken axis by axis: the verdict, the
// axis kept and each contact, bit for bit. The same holds for the axes and
// runs passed over because the points the climbs found facing the other
// shape bound their overlap, which elongated hulls rely on (their inner
// balls are those of their shortest half axis). Clouds: round, snapped to a
// grid (coplanar patches), every point twice, nearly flat, rings of a round
// mesh, an ellipsoid and a long spindle; against a hull, a box, a sphere and
// a capsule, placed turned and scaled alike on every axis (two hulls also
// skewed), touching, overlapping and apart, with margins (some wider than
// the gap) and without.
TEST(CollisionSolverSW, HullRunBoundsAnswerAsEveryAxisOneByOne) {
	static constexpr int KINDS = 7;
	const Vector3 sizes[KINDS] = { Vector3(1, 1, 1), Vector3(1, 1, 1), Vector3(1, 1, 1), Vector3(1, 1, 1), Vector3(1, 1, 1), Vector3(1.6f, 1.1f, 1), Vector3(0.5f, 2.4f, 0.7f) };
	auto cloud = [&sizes](int p_kind, int p_count, uint32_t p_seed) {
		DVector<Vector3> pts = dense_cloud(p_count, sizes[p_kind], p_seed);
		DVector<Vector3> out;
		for (int i = 0; i < pts.size(); i++) {
			Vector3 p = pts[i];
			switch (p_kind) {
				case 1:
					p = Vector3(std::round(p.x * 8) / 8, std::round(p.y * 8) / 8, std::round(p.z * 8) / 8);
					break;
				case 2:
					out.push_back(p);
					break;
				case 3:
					p.y *= 0.05f;
					break;
				case 4: {
					const int rings = 12, per = p_count / (rings + 1);
					const real_t th = Math_PI * (i / per) / rings, ph = 2 * Math_PI * (i % per) / per;
					p = Vector3(std::sin(th) * std::cos(ph), std::cos(th), std::sin(th) * std::sin(ph));
				} break;
			}
			out.push_back(p);
		}
		return out;
	};
	std::mt19937 rng(132);
	std::uniform_real_distribution<real_t> u(-1, 1);
	std::unique_ptr<BoxShapeSW> box = make_configured<BoxShapeSW>(Vector3(1.2f, 0.4f, 0.8f));
	std::unique_ptr<SphereShapeSW> sphere = make_configured<SphereShapeSW>(0.7f);
	std::unique_ptr<CapsuleShapeSW> capsule = make_configured<CapsuleShapeSW>(capsule_data(0.4f, 1.5f));
	int collided = 0;
	for (int kind = 0; kind < KINDS; kind++) {
		std::unique_ptr<ConvexPolygonShapeSW> a = make_configured<ConvexPolygonShapeSW>(cloud(kind, 600 + kind * 200, 300 + kind));
		std::unique_ptr<ConvexPolygonShapeSW> b = make_configured<ConvexPolygonShapeSW>(cloud((kind + 1) % KINDS, 500, 400 + kind));
		// The centres drawn further apart for the longer hulls.
		const real_t reach = (1 + MAX(sizes[kind].x, MAX(sizes[kind].y, sizes[kind].z))) * 0.5f;
		ASSERT_TRUE(a->is_walkable()) << kind;
		const ShapeSW *others[] = { b.get(), box.get(), sphere.get(), capsule.get() };
		for (int c = 0; c < 80; c++) {
			SCOPED_TRACE("cloud " + std::to_string(kind) + " case " + std::to_string(c));
			const ShapeSW *other = others[c % 4];
			Transform ta(Matrix3(Vector3(u(rng), u(rng), 1).normalized(), u(rng) * 3), Vector3(u(rng), u(rng), u(rng)));
			Vector3 dir(u(rng), u(rng), u(rng));
			if (c % 8 == 5) {
				dir = Vector3(0, 1, 0); // straight above
			}
			Transform tb(Matrix3(Vector3(1, u(rng), u(rng)).normalized(), u(rng) * 3), ta.origin + dir.normalized() * (1.4f + 0.6f * u(rng)) * reach);
			if (c % 8 == 1) {
				// A box's edge pointing at the hull, where edge pairs decide.
				tb.basis = Matrix3(Vector3(1, 0, 1).normalized(), Math_PI / 4 + 0.1f * u(rng)) * Matrix3(Vector3(0, 0, 1), Math_PI / 4);
				tb.origin = ta.origin + Vector3(0.1f * u(rng), 1, 0.1f * u(rng)) * (1.6f + 0.3f * u(rng));
			}
			if (c % 5 == 4) {
				tb.basis.scale(Vector3(1.3f, 1.3f, 1.3f));
			}
			// Wide margins: shapes apart by less than both, where the bounds
			// of the axes' near sides fall below zero before the margins.
			const bool wide = c % 3 == 1 && c % 4 == 0;
			if (wide) {
				tb.origin = ta.origin + dir.normalized() * (2.3f + 0.3f * u(rng)) * reach;
			}
			const real_t margin = c % 3 == 2 ? 0.04f : (wide ? 0.6f : 0);
			// Two hulls also placed unevenly scaled and skewed, where the
			// Gauss maps' arcs are carried by the placements' inverses
			// transposed, and where the runs of axes are bounded through
			// those: mildly, and stretched three to one and mirrored, which
			// turns runs of normals much further than the mild placements.
			Transform ta_skewed = ta, tb_skewed = tb, ta_stretched = ta, tb_stretched = tb;
			ta_skewed.basis = ta.basis * Matrix3(1.3f, 0.4f, 0, 0, 0.8f, 0, 0.2f, 0, 1.1f);
			tb_skewed.basis = tb.basis * Matrix3(0.9f, 0, 0, 0.3f, 1.2f, 0, 0, -0.2f, 1);
			ta_stretched.basis = ta.basis * Matrix3(1.5f, 0.5f, 0, 0, 0.5f, 0.2f, 0, 0, 1);
			tb_stretched.basis = tb.basis * Matrix3(-0.6f, 0, 0, 0.4f, 1.4f, 0, 0, 0.3f, 0.8f);
			for (int variant = 0; variant < (other == b.get() ? 6 : 2); variant++) {
				const int order = variant & 1;
				const ShapeSW *s1 = order ? other : a.get();
				const ShapeSW *s2 = order ? a.get() : other;
				const Transform &ta_used = variant < 2 ? ta : (variant < 4 ? ta_skewed : ta_stretched), &tb_used = variant < 2 ? tb : (variant < 4 ? tb_skewed : tb_stretched);
				const Transform &t1 = order ? tb_used : ta_used;
				const Transform &t2 = order ? ta_used : tb_used;
				bool hit = false;
				solve_with_bounds_and_axis_by_axis(s1, t1, s2, t2, c % 2 ? Vector3(0, 1, 0) : Vector3(), margin, hit);
				collided += hit;
			}
		}
	}
	EXPECT_GT(collided, 100);
}

// Two dense hulls placed by bases that scale unevenly or skew pass over
// runs of axes by bounds carried through the placements' inverses
// transposed, whose stretch turns the runs' normals; the runs are short
// enough on these hulls for the bounds by the climbs' points to take part.
// Every pair must answer as with every run taken axis by axis, bit for bit,
// in both orders, near contact and apart, with and without margins.
TEST(CollisionSolverSW, DenseHullsPlacedUnevenlyAnswerAsEveryAxisOneByOne) {
	const struct {
		Matrix3 a, b;
	} placements[] = {
		{ Matrix3(1.6f, 0, 0, 0, 1.1f, 0, 0, 0, 1), Matrix3(1.6f, 0, 0, 0, 1.1f, 0, 0, 0, 1) }, // scaled alike
		{ Matrix3(1.6f, 0.3f, 0, 0, 1.1f, 0, 0.2f, 0, 1), Matrix3() }, // one skewed
		{ Matrix3(1.5f, 0.5f, 0, 0, 0.5f, 0.2f, 0, 0, 1), Matrix3(-0.6f, 0, 0, 0.4f, 1.4f, 0, 0, 0.3f, 0.8f) }, // stretched, mirrored
		{ Matrix3(2.5f, 0, 0, 0, 0.6f, 0, 0, 0, 1), Matrix3(1, 0, 0.4f, 0, 1, 0, 0, 0, 0.4f) }, // flattened
		{ Matrix3(4e-29f, 0, 0, 0, 1.5f, 0, 0, 0, 0.8f), Matrix3() }, // all but flat: normals carried past 1e28
	};
	std::unique_ptr<ConvexPolygonShapeSW> a = make_configured<ConvexPolygonShapeSW>(dense_cloud(2500, Vector3(1, 1, 1), 71));
	std::unique_ptr<ConvexPolygonShapeSW> b = make_configured<ConvexPolygonShapeSW>(dense_cloud(2000, Vector3(1.2f, 0.8f, 1), 72));
	ASSERT_TRUE(a->is_walkable() && b->is_walkable());
	std::mt19937 rng(132);
	std::uniform_real_distribution<real_t> u(-1, 1);
	int collided = 0, apart = 0;
	for (int p = 0; p < int(sizeof(placements) / sizeof(placements[0])); p++) {
		for (int c = 0; c < 24; c++) {
			SCOPED_TRACE("placement " + std::to_string(p) + " case " + std::to_string(c));
			const Transform ta(Matrix3(Vector3(u(rng), u(rng), 1).normalized(), u(rng) * 3) * placements[p].a, Vector3(u(rng), u(rng), u(rng)));
			Transform tb(Matrix3(Vector3(1, u(rng), u(rng)).normalized(), u(rng) * 3) * placements[p].b, Vector3());
			// Along a drawn direction, as far as the placed hulls touch
			// there, less an overlap of up to 0.3 or more a gap of up to 0.1.
			const Vector3 dir = Vector3(u(rng), u(rng), u(rng)).normalized();
			real_t min_a, max_a, min_b, max_b;
			a->project_range(dir, ta, min_a, max_a);
			b->project_range(dir, tb, min_b, max_b);
			tb.origin = dir * (max_a - min_b + 0.2f * u(rng) - 0.1f);
			const real_t margin = c % 4 == 3 ? 0.05f : 0;
			solve_both_orders_with_bounds_and_axis_by_axis(a.get(), ta, b.get(), tb, c % 2 ? dir : Vector3(), margin, collided, apart);
		}
	}
	EXPECT_GT(collided, 40);
	EXPECT_GT(apart, 10);
}

// Two dense hulls placed turned (and one scaled alike on every axis), B's
// lowest point along a drawn direction set on A's highest and moved along
// it, so that they stand just apart (by up to 0.01) or just overlap (by up
// to 0.015): with no cached axis, where the pair test first asks whether
// the face axes facing the other hull separate them, and with one. Round,
// flat and thin hulls: a thin one's arcs round its rim are long and gather
// more than a thousand of the other hull's edges. Every answer must be
// that of every run taken axis by axis, bit for bit, in both orders, with
// and without margins.
TEST(CollisionSolverSW, DenseHullsJustApartOrTouchingAnswerAsEveryAxisOneByOne) {
	const struct {
		Vector3 size_a, size_b;
		int count_a, count_b;
	} pairs[] = {
		{ Vector3(1, 1, 1), Vector3(1.2f, 0.8f, 1), 900, 700 }, // round
		{ Vector3(1.3f, 0.35f, 1.3f), Vector3(1.3f, 0.35f, 1.3f), 1000, 800 }, // flat discs
		{ Vector3(1.3f, 0.12f, 1.3f), Vector3(1.3f, 0.12f, 1.3f), 1200, 1200 }, // thin lenses
	};
	std::mt19937 rng(138);
	std::uniform_real_distribution<real_t> u(-1, 1);
	int collided = 0, apart = 0;
	for (int p = 0; p < int(sizeof(pairs) / sizeof(pairs[0])); p++) {
		std::unique_ptr<ConvexPolygonShapeSW> a = make_configured<ConvexPolygonShapeSW>(dense_cloud(pairs[p].count_a, pairs[p].size_a, 81 + p));
		std::unique_ptr<ConvexPolygonShapeSW> b = make_configured<ConvexPolygonShapeSW>(dense_cloud(pairs[p].count_b, pairs[p].size_b, 91 + p));
		ASSERT_TRUE(a->is_walkable() && b->is_walkable());
		for (int c = 0; c < 12; c++) {
			SCOPED_TRACE("pair " + std::to_string(p) + " case " + std::to_string(c));
			const Transform ta(Matrix3(Vector3(u(rng), u(rng), 1).normalized(), 0.3f * u(rng)), Vector3(u(rng), u(rng), u(rng)));
			Transform tb(Matrix3(Vector3(1, u(rng), u(rng)).normalized(), 0.3f * u(rng)), ta.origin);
			if (c % 3 == 2) {
				tb.basis.scale(Vector3(1.2f, 1.2f, 1.2f));
			}
			// Mostly stacked, the way a thin hull comes to rest on another.
			const Vector3 dir = (c % 4 == 3 ? Vector3(u(rng), u(rng), u(rng)) : Vector3(0.2f * u(rng), 1, 0.2f * u(rng))).normalized();
			auto extreme = [&dir](const std::vector<Vector3> &p_points, real_t p_sign) {
				Vector3 best = p_points[0];
				for (const Vector3 &q : p_points) {
					best = q.dot(dir) * p_sign > best.dot(dir) * p_sign ? q : best;
				}
				return best;
			};
			tb.origin += extreme(hull_world_points(*a, ta), 1) - extreme(hull_world_points(*b, tb), -1) + dir * (0.0125f * u(rng) - 0.0025f);
			const real_t margin = c % 4 == 1 ? 0.01f : 0;
			solve_both_orders_with_bounds_and_axis_by_axis(a.get(), ta, b.get(), tb, c % 2 ? dir : Vector3(), margin, collided, apart);
		}
	}
	EXPECT_GT(collided, 10);
	EXPECT_GT(apart, 10);
}

// A pair's memory of where the climbs start (what the last query left in
// it, or any stale ints: of a hull since rebuilt, of another shape, points
// inside the hull that no climb may start from, ints out of range) changes
// no answer: every pose of a hull rocking and sliding over another, and
// over a box, answers bit for bit as without a memory, in both orders,
// with and without margins. A memory read as it comes climbs from a point
// inside the hull, which has no neighbour to climb to, or past the end of
// the points.
TEST(CollisionSolverSW, PairMemoryOfClimbStartsChangesNoAnswer) {
	// Points on a ball, then points well inside it (kept among the mesh's
	// vertices, on none of its faces).
	DVector<Vector3> points = dense_cloud(600, Vector3(1, 1, 1), 71);
	const int inside = points.size();
	const DVector<Vector3> core = dense_cloud(40, Vector3(0.5f, 0.5f, 0.5f), 72);
	for (int i = 0; i < core.size(); i++) {
		points.push_back(core[i]);
	}
	std::unique_ptr<ConvexPolygonShapeSW> a = make_configured<ConvexPolygonShapeSW>(points);
	std::unique_ptr<ConvexPolygonShapeSW> b = make_configured<ConvexPolygonShapeSW>(dense_cloud(500, Vector3(1.3f, 0.4f, 1), 73));
	std::unique_ptr<ConvexPolygonShapeSW> big = make_configured<ConvexPolygonShapeSW>(dense_cloud(2000, Vector3(1, 1, 1), 74));
	std::unique_ptr<BoxShapeSW> box = make_configured<BoxShapeSW>(Vector3(2, 0.5f, 2));
	ASSERT_TRUE(a->is_walkable() && b->is_walkable() && big->is_walkable());
	const int *hull = a->get_hull_indices();
	ASSERT_LT(hull[a->get_hull_point_count() - 1], inside) << "an inner point is on the hull";
	const int vertices = a->get_mesh().vertices.size();
	// Memories each query of a sequence starts from (-2: the last query's).
	const struct {
		const char *name;
		int starts[4];
	} memories[] = {
		{ "carried", { -2, -2, -2, -2 } },
		{ "inside the hull", { inside, inside + 1, inside + 2, inside + 3 } },
		{ "past the points", { vertices, vertices + 7, 1 << 30, 0x7FFFFFFF } },
		{ "negative", { -1, -5, -1000, int(0x80000000u) } },
		{ "of a larger hull", { 1999, 1500, 1998, 1700 } },
	};
	const struct {
		const ShapeSW *other;
		real_t margin;
	} pairs[] = { { b.get(), 0 }, { b.get(), 0.01f }, { box.get(), 0 }, { big.get(), 0 } };
	int collided = 0, apart = 0;
	for (const auto &pair : pairs) {
		for (const auto &memory : memories) {
			for (int order = 0; order < 2; order++) {
				SCOPED_TRACE(std::string(memory.name) + (order ? ", B first" : ", A first") + ", margin " + std::to_string(pair.margin));
				int carried[4] = { -1, -1, -1, -1 };
				Vector3 axis_memo, axis_plain;
				for (int step = 0; step < 24; step++) {
					SCOPED_TRACE(step);
					const real_t t = step * 0.05f;
					const Transform ta(Matrix3(Vector3(0.2f, 1, 0.1f).normalized(), 0.4f * t), Vector3());
					const Transform tb(Matrix3(Vector3(1, 0.3f, 0.2f).normalized(), 0.15f * std::sin(3 * t)), Vector3(0.6f * t - 0.4f, 1.35f - 0.1f * std::cos(2 * t), 0.2f * t));
					int starts[4];
					for (int k = 0; k < 4; k++) {
						starts[k] = memory.starts[k] == -2 ? carried[k] : memory.starts[k];
					}
					const ShapeSW *first = order ? pair.other : a.get();
					const ShapeSW *second = order ? a.get() : pair.other;
					const Transform &t_first = order ? tb : ta;
					const Transform &t_second = order ? ta : tb;
					ContactRecorder3D memo, plain;
					const bool hit_memo = CollisionSolverSW::solve_static(first, t_first, second, t_second, ContactRecorder3D::callback, &memo, &axis_memo, pair.margin, pair.margin, nullptr, starts);
					const bool hit_plain = CollisionSolverSW::solve_static(first, t_first, second, t_second, ContactRecorder3D::callback, &plain, &axis_plain, pair.margin, pair.margin);
					memcpy(carried, starts, sizeof(carried));
					ASSERT_EQ(hit_memo, hit_plain);
					(hit_memo ? collided : apart)++;
					EXPECT_EQ(0, memcmp(&axis_memo, &axis_plain, sizeof(Vector3))) << text(axis_memo) << " " << text(axis_plain);
					ASSERT_EQ(memo.contacts.size(), plain.contacts.size());
					for (size_t k = 0; k < memo.contacts.size(); k++) {
						EXPECT_EQ(0, memcmp(&memo.contacts[k], &plain.contacts[k], sizeof(ContactPair3D))) << k;
					}
				}
			}
		}
	}
	EXPECT_GT(collided, 100);
	EXPECT_GT(apart, 50);
}

// A flat hull tipped onto another shape's broad side rests on its rim,
// where most axes lean across both: the hulls' own extreme points along a
// few fixed directions bound those axes' overlaps without climbs, and the
// axes so passed over must not change the answer. Lenses and discs tipped
// from a few degrees to steeply onto a lens and onto a box, and a spindle
// leaning on a flat hull; touching, just apart and sunk in, with margins
// and without, in both orders, each as with every run taken axis by axis.
TEST(CollisionSolverSW, FlatHullsTippedOntoBroadSidesAnswerAsEveryAxisOneByOne) {
	const struct {
		Vector3 size_top;
		int count_top;
		Vector3 size_under; // a hull's, or a box's half extents
		int count_under; // 0: a box
		real_t tilt_min, tilt_max;
		real_t sink; // how far the top hull is pushed in past touching, at most
	} pairs[] = {
		{ Vector3(1.3f, 0.12f, 1.3f), 1200, Vector3(1.3f, 0.12f, 1.3f), 1200, 0.02f, 0.3f, 0.01f }, // lens just tipped on a lens
		{ Vector3(1.3f, 0.12f, 1.3f), 1000, Vector3(1.3f, 0.12f, 1.3f), 900, 0.4f, 1.4f, 0.01f }, // on its rim
		{ Vector3(1.3f, 0.35f, 1.3f), 900, Vector3(1.3f, 0.12f, 1.3f), 1000, 0.05f, 1.2f, 0.01f }, // disc on a lens
		{ Vector3(1.3f, 0.12f, 1.3f), 1200, Vector3(3, 0.5f, 3), 0, 0.01f, 1.2f, 0.01f }, // lens on a box
		{ Vector3(0.2f, 1.4f, 0.2f), 800, Vector3(1.8f, 0.15f, 1.8f), 1000, 0.2f, 1.4f, 0.01f }, // spindle leaning
		// Deep in, where the least overlap may lie on an axis's far side.
		{ Vector3(0.2f, 1.4f, 0.2f), 800, Vector3(1.8f, 0.15f, 1.8f), 1000, 0.2f, 1.4f, 1.2f }, // spindle through
		{ Vector3(1.3f, 0.12f, 1.3f), 1000, Vector3(1.3f, 0.12f, 1.3f), 900, 0.3f, 1.5f, 0.9f }, // lenses crossing
	};
	std::mt19937 rng(145);
	std::uniform_real_distribution<real_t> u(-1, 1), t(0, 1);
	int collided = 0, apart = 0;
	for (int p = 0; p < int(sizeof(pairs) / sizeof(pairs[0])); p++) {
		std::unique_ptr<ConvexPolygonShapeSW> top = make_configured<ConvexPolygonShapeSW>(dense_cloud(pairs[p].count_top, pairs[p].size_top, 51 + p));
		std::unique_ptr<ConvexPolygonShapeSW> under_hull;
		std::unique_ptr<BoxShapeSW> under_box;
		if (pairs[p].count_under) {
			under_hull = make_configured<ConvexPolygonShapeSW>(dense_cloud(pairs[p].count_under, pairs[p].size_under, 61 + p));
			ASSERT_TRUE(under_hull->is_walkable());
		} else {
			under_box = make_configured<BoxShapeSW>(pairs[p].size_under);
		}
		ASSERT_TRUE(top->is_walkable());
		const ShapeSW *under = under_hull ? static_cast<const ShapeSW *>(under_hull.get()) : under_box.get();
		for (int c = 0; c < 10; c++) {
			SCOPED_TRACE("pair " + std::to_string(p) + " case " + std::to_string(c));
			const Transform tu(Matrix3(Vector3(0.2f * u(rng), 1, 0.2f * u(rng)).normalized(), 3 * u(rng)), Vector3(u(rng), u(rng), u(rng)));
			const real_t tilt = pairs[p].tilt_min + (pairs[p].tilt_max - pairs[p].tilt_min) * t(rng);
			Transform tt(Matrix3(Vector3(u(rng), 0, u(rng)).normalized(), tilt) * Matrix3(Vector3(0, 1, 0), 3 * u(rng)), tu.origin);
			// The top hull's lowest point along the under shape's up set on
			// the under shape's highest (a box's top face's middle), then
			// pushed in by up to the pair's sink or lifted by a hundredth.
			const Vector3 up = tu.basis.get_axis(1).normalized();
			auto extreme = [&up](const std::vector<Vector3> &p_points, real_t p_sign) {
				Vector3 best = p_points[0];
				for (const Vector3 &q : p_points) {
					best = q.dot(up) * p_sign > best.dot(up) * p_sign ? q : best;
				}
				return best;
			};
			const Vector3 under_top = under_hull ? extreme(hull_world_points(*under_hull, tu), 1) : tu.origin + up * pairs[p].size_under.y;
			tt.origin += under_top - extreme(hull_world_points(*top, tt), -1) + up * (t(rng) * (pairs[p].sink + 0.01f) - pairs[p].sink);
			const real_t margin = c % 4 == 1 ? 0.01f : 0;
			solve_both_orders_with_bounds_and_axis_by_axis(top.get(), tt, under, tu, c % 2 ? up : Vector3(), margin, collided, apart);
		}
	}
	EXPECT_GT(collided, 20);
	EXPECT_GT(apart, 10);
}

// A fuzzed hull whose underside folds by under a degree. Merged into one
// face with the flat one, the rising face's separating axis was gone, and a
// sphere 2.7 under it was found touching. Each face keeps its axis now; the
// sphere raised into the rising face touches it there.
TEST(CollisionSolverSW, AHullFoldedByUnderADegreeKeepsEachFacesAxis) {
	const Vector<Vector3> fold = folded_hull_points();
	DVector<Vector3> pts;
	for (int i = 0; i < fold.size(); i++) {
		pts.push_back(fold[i]);
	}
	auto hull = make_configured<ConvexPolygonShapeSW>(pts);
	auto sphere = make_configured<SphereShapeSW>(1.0f);
	const struct {
		real_t height;
		bool touching;
	} cases[] = { { 0, false }, { 2.5f, false }, { 3.0f, true } };
	for (const auto &c : cases) {
		SCOPED_TRACE("sphere at height " + std::to_string(c.height));
		const Transform ts(Matrix3(), Vector3(256, c.height, 16));
		ContactRecorder3D ab, ba;
		EXPECT_EQ(CollisionSolverSW::solve_static(sphere.get(), ts, hull.get(), Transform(), ContactRecorder3D::callback, &ab, nullptr, 0, 0), c.touching);
		EXPECT_EQ(CollisionSolverSW::solve_static(sphere.get(), ts, hull.get(), Transform(), nullptr, nullptr, nullptr, 0, 0), c.touching);
		EXPECT_EQ(CollisionSolverSW::solve_static(hull.get(), Transform(), sphere.get(), ts, ContactRecorder3D::callback, &ba, nullptr, 0, 0), c.touching);
		EXPECT_EQ(CollisionSolverSW::solve_static(hull.get(), Transform(), sphere.get(), ts, nullptr, nullptr, nullptr, 0, 0), c.touching);
		// On the rising face, not on the flat face's plane beside it, which
		// lies within the support threshold of the same direction.
		for (const ContactPair3D &p : ab.contacts) {
			EXPECT_NEAR(p.b.y, 256 * 15.0f / 1025, 0.05f) << text(p.a) << " " << text(p.b);
		}
		for (const ContactPair3D &p : ba.contacts) {
			EXPECT_NEAR(p.a.y, 256 * 15.0f / 1025, 0.05f) << text(p.a) << " " << text(p.b);
		}
	}
}

// A dense hull snapped to a grid and placed by a basis that flattens it (an
// axis scaled to zero) gives axes that are zero in the hull's frame, along
// which every point ties: each climb searched the whole hull as level
// ground, for every box edge crossed with a hull edge, and the query grew as
// the hull's edges times its points. The answers, with and without every
// axis tested one by one, are as recorded before the climb went straight to
// its answer on such axes: the verdict, the contact count and a hash of the
// cached axis and the contacts' bits, for each placement, other shape and
// order.
TEST(CollisionSolverSW, FlattenedSnappedHullsAnswerAsBefore) {
	// A cloud on a ball of radius 1.5 snapped to a grid of 1/16: flat faces
	// square to the axes on every side.
	std::mt19937 rng(7);
	std::normal_distribution<real_t> g;
	DVector<Vector3> pts;
	for (int i = 0; i < 2000; i++) {
		Vector3 p = Vector3(g(rng), g(rng), g(rng)).normalized() * 1.5f;
		pts.push_back(Vector3(std::round(p.x * 16) / 16, std::round(p.y * 16) / 16, std::round(p.z * 16) / 16));
	}
	auto hull = make_configured<ConvexPolygonShapeSW>(pts);
	ASSERT_TRUE(hull->is_walkable());
	auto box = make_configured<BoxShapeSW>(Vector3(0.5f, 0.5f, 0.5f));
	auto sphere = make_configured<SphereShapeSW>(0.6f);
	const struct {
		Vector3 scale;
		Vector3 axis;
		real_t angle;
	} placements[] = {
		{ Vector3(1, 0, 1), Vector3(0, 1, 0), 0 }, // flattened into y = 0
		{ Vector3(1, 0, 1), Vector3(0.3f, 1, 0.2f), 0.4f }, // flattened, then turned
		{ Vector3(0, 1, 1), Vector3(0, 0, 1), 0.2f },
		{ Vector3(0, 0, 1), Vector3(1, 0, 0), 0.3f }, // down to a segment
		{ Vector3(1, 1, 1), Vector3(0, 1, 0), 0 }, // whole, square to the box
	};
	const Transform others[] = {
		Transform(Matrix3(), Vector3(0.2f, 0.45f, 0.1f)), // the box face-down on the plane
		Transform(Matrix3(Vector3(1, 0.2f, 0.3f).normalized(), 0.3f), Vector3(-0.3f, 0.4f, 0.2f)),
		Transform(Matrix3(), Vector3(0.1f, 1.9f, 0)), // on the whole hull's top face
	};
	const struct {
		bool hit;
		int count;
		uint32_t hash;
	} recorded[] = {
		{ true, 1, 0x0cefd877u },
		{ true, 1, 0x043287ffu },
		{ true, 1, 0x68f9e99du },
		{ true, 1, 0x8a6b6905u },
		{ true, 1, 0x1140cd56u },
		{ true, 1, 0x22ed43e2u },
		{ true, 1, 0xe420517du },
		{ true, 1, 0x6a767305u },
		{ false, 0, 0xe23c62b5u },
		{ false, 0, 0xe23c62b5u },
		{ false, 0, 0xe23c62b5u },
		{ false, 0, 0xe23c62b5u },
		{ true, 0, 0x9bd807f5u },
		{ true, 0, 0x9bd807f5u },
		{ true, 1, 0x3f5d1f53u },
		{ true, 1, 0x28167603u },
		{ true, 1, 0xc7c92f6fu },
		{ true, 1, 0x2a5f0237u },
		{ true, 1, 0x9b243730u },
		{ true, 1, 0x9b243730u },
		{ false, 0, 0xe23c62b5u },
		{ false, 0, 0xe23c62b5u },
		{ false, 0, 0xe23c62b5u },
		{ false, 0, 0xe23c62b5u },
		{ true, 1, 0xed3a29bcu },
		{ true, 1, 0x3fc6152cu },
		{ true, 1, 0xf21c0481u },
		{ true, 1, 0xf21c0481u },
		{ true, 1, 0x1004fe06u },
		{ true, 1, 0x7c0307a2u },
		{ true, 1, 0x96040ea9u },
		{ true, 1, 0xbda2fbc5u },
		{ true, 0, 0x937331c8u },
		{ true, 0, 0x937331c8u },
		{ true, 1, 0x8ebc37eeu },
		{ true, 1, 0x8ebc37eeu },
		{ true, 1, 0xa5743d2cu },
		{ true, 1, 0xf838a99cu },
		{ true, 1, 0x807b4dc6u },
		{ true, 1, 0x736941e2u },
		{ true, 0, 0xb3bc0738u },
		{ true, 0, 0xb3bc0738u },
		{ true, 1, 0x17043acfu },
		{ true, 1, 0x7addd3efu },
		{ false, 0, 0xe23c62b5u },
		{ false, 0, 0xe23c62b5u },
		{ false, 0, 0xe23c62b5u },
		{ false, 0, 0xe23c62b5u },
		{ true, 7, 0x0ab92cbau },
		{ true, 7, 0x77735eeeu },
		{ true, 1, 0x0ab192f8u },
		{ true, 1, 0x6982a3b0u },
		{ true, 4, 0xc223be7cu },
		{ true, 4, 0xda2cbc64u },
		{ true, 1, 0x1a113a22u },
		{ true, 1, 0x5da17b42u },
		{ true, 6, 0xb047e70cu },
		{ true, 6, 0x459e0aacu },
		{ true, 1, 0x7104f162u },
		{ true, 1, 0x749bc81eu },
	};
	auto fnv = [](const void *p_data, size_t p_size, uint32_t p_h) {
		const uint8_t *b = static_cast<const uint8_t *>(p_data);
		for (size_t i = 0; i < p_size; i++) {
			p_h = (p_h ^ b[i]) * 16777619u;
		}
		return p_h;
	};
	size_t k = 0;
	for (const auto &pl : placements) {
		Transform th(Matrix3(pl.axis.normalized(), pl.angle), Vector3());
		th.basis.scale(pl.scale);
		for (const Transform &to : others) {
			for (const ShapeSW *other : { static_cast<const ShapeSW *>(box.get()), static_cast<const ShapeSW *>(sphere.get()) }) {
				for (int order = 0; order < 2; order++, k++) {
					ASSERT_LT(k, std::size(recorded));
					SCOPED_TRACE("case " + std::to_string(k));
					for (int every_axis = 0; every_axis < 2; every_axis++) {
						sat_debug_every_run = every_axis;
						ContactRecorder3D rec;
						Vector3 axis;
						const bool hit = order ? CollisionSolverSW::solve_static(hull.get(), th, other, to, ContactRecorder3D::callback, &rec, &axis)
											   : CollisionSolverSW::solve_static(other, to, hull.get(), th, ContactRecorder3D::callback, &rec, &axis);
						sat_debug_every_run = false;
						uint32_t h = fnv(&axis, sizeof(axis), 2166136261u);
						for (const ContactPair3D &c : rec.contacts) {
							h = fnv(&c, sizeof(c), h);
						}
						EXPECT_EQ(hit, recorded[k].hit);
						EXPECT_EQ(int(rec.contacts.size()), recorded[k].count);
						EXPECT_EQ(h, recorded[k].hash) << (every_axis ? "every axis one by one" : "");
					}
				}
			}
		}
	}
	EXPECT_EQ(k, std::size(recorded));
}

namespace {

// The least overlap of a hull placed by a basis that flattens it (its
// placed points p_flat, coplanar or on a line) and a hull placed rigidly,
// over a set of axes that holds every one a separation or the least
// overlap can need: the other hull's face normals; every pair of placed
// points' difference d crossed with each of its edges; and for a polygon
// its plane's normal n and each n x d (its outline's sides). Negative when
// an axis separates them.
double flat_pair_least_overlap(const std::vector<Vector3> &p_flat, const ConvexPolygonShapeSW &p_b, const Transform &p_tb) {
	const std::vector<Vector3> pb = hull_world_points(p_b, p_tb);
	double least = 1e300;
	auto axis = [&](Vector3 p_axis) {
		if (p_axis.length() > 1e-6f) {
			least = std::min(least, overlap_along(p_flat, pb, p_axis.normalized()));
		}
	};
	const Geometry::MeshData &mb = p_b.get_mesh();
	for (int i = 0; i < mb.faces.size(); i++) {
		axis(p_tb.basis.xform(mb.faces[i].plane.normal));
	}
	std::vector<Vector3> diffs;
	for (size_t i = 0; i < p_flat.size(); i++) {
		for (size_t j = i + 1; j < p_flat.size(); j++) {
			diffs.push_back(p_flat[i] - p_flat[j]);
		}
	}
	// The plane's normal: the longest cross of two points' offsets from the
	// first (of a line's points, only rounding: any axis may be added).
	Vector3 normal;
	for (size_t i = 1; i < p_flat.size(); i++) {
		for (size_t j = i + 1; j < p_flat.size(); j++) {
			const Vector3 n = (p_flat[i] - p_flat[0]).cross(p_flat[j] - p_flat[0]);
			normal = n.length_squared() > normal.length_squared() ? n : normal;
		}
	}
	axis(normal);
	for (const Vector3 &d : diffs) {
		axis(normal.cross(d));
		for (int j = 0; j < mb.edges.size(); j++) {
			axis(d.cross(p_tb.basis.xform(mb.vertices[mb.edges[j].a] - mb.vertices[mb.edges[j].b])));
		}
	}
	return least;
}

} // namespace

// A hull placed by a basis that takes a direction to zero is a polygon, a
// segment or a point, whose face axes carried by the basis are not its
// plane's normal: a square flattened along a direction that is none of its
// faces' normals, held just above a tetrahedron's apex with no level edge,
// was found touching. Its edge pairs are those of its outline alone (a
// dense hull tested every pair of its edges with every edge of the other,
// and one query took most of a minute). Hulls: a cube's corners, a small
// round one and dense ones that climb; flattened into a plane, turned
// flattened, skewed flat, down to a segment, to a point, and all but flat
// by a basis whose inverse is out of range; against a hull placed rigidly or skewed, in both orders, near contact and apart, with
// margins and without. Each answers as with every run taken axis by axis,
// bit for bit, and the small ones decide as their placed points do over
// every axis they can need, with the least overlap along the axis kept.
TEST(CollisionSolverSW, FlattenedHullPairsMeetAlongTheirOutline) {
	// The tetrahedron's apex at y = 1, its base tilted, no edge level.
	DVector<Vector3> tetra;
	tetra.push_back(Vector3(0, 1, 0));
	tetra.push_back(Vector3(1, -0.3f, 0.2f));
	tetra.push_back(Vector3(-0.6f, -0.5f, 0.9f));
	tetra.push_back(Vector3(-0.3f, -0.2f, -1));
	std::unique_ptr<ConvexPolygonShapeSW> apex = make_configured<ConvexPolygonShapeSW>(tetra);
	std::unique_ptr<ConvexPolygonShapeSW> square = make_configured<ConvexPolygonShapeSW>(cube_corners());
	// Corners x - y along x and z along z: a rectangle in y = 0.
	const Matrix3 skew_flat(1, -1, 0, 0, 0, 0, 0, 0, 1);
	for (real_t gap : { 0.05f, -0.05f }) {
		SCOPED_TRACE("square above the apex by " + std::to_string(gap));
		const Transform ts(skew_flat, Vector3(0.1f, 1 + gap, -0.2f));
		for (int order = 0; order < 2; order++) {
			bool hit = false;
			solve_with_bounds_and_axis_by_axis(order ? square.get() : apex.get(), order ? ts : Transform(), order ? apex.get() : square.get(), order ? Transform() : ts, Vector3(), 0, hit);
			EXPECT_EQ(hit, gap < 0) << order;
		}
	}

	const Matrix3 flattenings[] = {
		Matrix3(1, 0, 0, 0, 0, 0, 0, 0, 1), // into y = 0
		Matrix3(Vector3(0.3f, 1, 0.2f).normalized(), 0.7f) * Matrix3(1, 0, 0, 0, 0, 0, 0, 0, 1.3f), // turned after
		Matrix3(1, 0.5f, 1.5f, 0, 1, 1, 0.2f, 0.4f, 0.6f), // third column the sum of the others: skewed flat
		Matrix3(0.8f, 0, 0, 0.4f, 0, 0, -0.3f, 0, 0), // a segment
		Matrix3(0, 0, 0, 0, 0, 0, 0, 0, 0), // a point
		Matrix3(1, 0, 0, 0, 1e-39f, 0.5f, 0, 0, 1), // all but flat: its inverse out of range
	};
	std::unique_ptr<ConvexPolygonShapeSW> small = make_configured<ConvexPolygonShapeSW>(dense_cloud(24, Vector3(1, 0.8f, 1.2f), 31));
	std::unique_ptr<ConvexPolygonShapeSW> dense_a = make_configured<ConvexPolygonShapeSW>(dense_cloud(300, Vector3(1, 1, 1), 32));
	std::unique_ptr<ConvexPolygonShapeSW> dense_b = make_configured<ConvexPolygonShapeSW>(dense_cloud(260, Vector3(1.2f, 0.8f, 1), 33));
	ASSERT_TRUE(dense_a->is_walkable() && dense_b->is_walkable());
	const struct {
		const ConvexPolygonShapeSW *flat, *other;
		bool oracle;
	} pairs[] = {
		{ square.get(), small.get(), true },
		{ small.get(), square.get(), true },
		{ small.get(), small.get(), true },
		{ dense_a.get(), dense_b.get(), false },
	};
	std::mt19937 rng(132);
	std::uniform_real_distribution<real_t> u(-1, 1);
	int collided = 0, apart = 0;
	for (const auto &pair : pairs) {
		for (int f = 0; f < int(std::size(flattenings)); f++) {
			for (int c = 0; c < 6; c++) {
				SCOPED_TRACE("flattening " + std::to_string(f) + " case " + std::to_string(c));
				const Transform tf(flattenings[f], Vector3(u(rng), u(rng), u(rng)) * 0.3f);
				Transform to(Matrix3(Vector3(1, u(rng), u(rng)).normalized(), u(rng) * 3), Vector3());
				if (c == 5) {
					to.basis = to.basis * Matrix3(1.2f, 0.3f, 0, 0, 0.9f, 0, 0.2f, 0, 1); // skewed
				}
				// Along a drawn direction, as far as the two touch there, less
				// an overlap of up to 0.25 or more a gap of up to 0.15.
				const Vector3 dir = Vector3(u(rng), u(rng), u(rng)).normalized();
				real_t min_f, max_f, min_o, max_o;
				pair.flat->project_range(dir, tf, min_f, max_f);
				pair.other->project_range(dir, to, min_o, max_o);
				to.origin = dir * (max_f - min_o + 0.2f * u(rng) - 0.05f);
				const real_t margin = c % 3 == 2 ? 0.05f : 0;
				double least = 0;
				if (pair.oracle && margin == 0 && c != 5) {
					least = flat_pair_least_overlap(hull_world_points(*pair.flat, tf), *pair.other, to);
				}
				for (int order = 0; order < 2; order++) {
					const ShapeSW *s1 = order ? pair.other : pair.flat;
					const ShapeSW *s2 = order ? pair.flat : pair.other;
					bool hit = false;
					solve_with_bounds_and_axis_by_axis(s1, order ? to : tf, s2, order ? tf : to, c % 2 ? dir : Vector3(), margin, hit);
					(hit ? collided : apart)++;
					if (least == 0) {
						continue;
					}
					if (std::fabs(least) > 1e-3) {
						EXPECT_EQ(hit, least > 0) << least << " order " << order;
					}
					ContactRecorder3D rec;
					Vector3 axis;
					if (CollisionSolverSW::solve_static(s1, order ? to : tf, s2, order ? tf : to, ContactRecorder3D::callback, &rec, &axis, 0, 0) && least > 1e-3) {
						EXPECT_NEAR(overlap_along(hull_world_points(*pair.flat, tf), hull_world_points(*pair.other, to), axis.normalized()), least, 1e-3 * (1 + least)) << "order " << order;
					}
				}
			}
		}
	}
	EXPECT_GT(collided, 40);
	EXPECT_GT(apart, 40);
}

// The same square flattened along a direction that is none of its faces'
// normals, under a sphere, a box on a corner, a tilted capsule and a
// triangle standing on a corner: none of those pairs' own axes is the
// square's plane's normal, and each was found touching while 0.05 above
// it. Each is apart there and touching 0.05 lower, in both orders.
TEST(CollisionSolverSW, ShapesAboveAFlattenedHullAreApart) {
	std::unique_ptr<ConvexPolygonShapeSW> square = make_configured<ConvexPolygonShapeSW>(cube_corners());
	const Transform ts(Matrix3(1, -1, 0, 0, 0, 0, 0, 0, 1), Vector3(0.1f, 0, -0.2f));
	std::unique_ptr<SphereShapeSW> sphere = make_configured<SphereShapeSW>(0.5f);
	std::unique_ptr<BoxShapeSW> box = make_configured<BoxShapeSW>(Vector3(0.3f, 0.3f, 0.3f));
	std::unique_ptr<CapsuleShapeSW> capsule = make_configured<CapsuleShapeSW>(capsule_data(0.3f, 1));
	FaceShapeSW face;
	face.vertex[0] = Vector3(0, 0, 0);
	face.vertex[1] = Vector3(0.5f, 0.8f, 0.2f);
	face.vertex[2] = Vector3(-0.4f, 0.7f, -0.3f);
	face.normal = (face.vertex[0] - face.vertex[2]).cross(face.vertex[0] - face.vertex[1]).normalized();
	const Matrix3 on_corner = Matrix3(Vector3(0.2f, 1, 0.1f).normalized(), 0.37f) * Matrix3(Vector3(1, 0, 1).normalized(), 0.9553166f) * Matrix3(Vector3(0, 1, 0), 0.3f);
	const struct {
		const char *name;
		const ShapeSW *shape;
		Matrix3 basis;
	} others[] = {
		{ "sphere", sphere.get(), Matrix3() },
		{ "box", box.get(), on_corner },
		{ "capsule", capsule.get(), Matrix3(Vector3(1, 0.3f, 0.2f).normalized(), 0.6f) },
		{ "face", &face, Matrix3(Vector3(0, 1, 0), 0.4f) },
	};
	for (const auto &o : others) {
		for (real_t gap : { 0.05f, -0.05f }) {
			SCOPED_TRACE(std::string(o.name) + " " + std::to_string(gap) + " above");
			Transform to(o.basis, Vector3());
			real_t low, high;
			o.shape->project_range(Vector3(0, 1, 0), to, low, high);
			to.origin = Vector3(0, gap - low, 0);
			EXPECT_EQ(CollisionSolverSW::solve_static(o.shape, to, square.get(), ts, nullptr, nullptr, nullptr, 0, 0), gap < 0);
			EXPECT_EQ(CollisionSolverSW::solve_static(square.get(), ts, o.shape, to, nullptr, nullptr, nullptr, 0, 0), gap < 0);
		}
	}
}
