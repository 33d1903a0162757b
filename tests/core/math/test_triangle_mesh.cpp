#include "core/math/triangle_mesh.h"

#include "core/object_type_db.h"
#include "tests/support/core_test_support.h"
#include "tests/support/object_test_support.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// n triangles in a row along x, each in the plane z = 0.
DVector<Vector3> row_of_triangles(int n, real_t z = 0) {
	DVector<Vector3> v;
	for (int i = 0; i < n; i++) {
		v.push_back(Vector3(i * 2, 0, z));
		v.push_back(Vector3(i * 2 + 1, 0, z));
		v.push_back(Vector3(i * 2, 1, z));
	}
	return v;
}

void add_triangle(DVector<Vector3> &v, const Vector3 &a, const Vector3 &b, const Vector3 &c) {
	v.push_back(a);
	v.push_back(b);
	v.push_back(c);
}

} // namespace

TEST(TriangleMesh, BadCornerCountsReportAndStayInvalid) {
	for (int corners : { 0, 4, 5 }) {
		ErrorCapture errors;
		DVector<Vector3> v;
		for (int i = 0; i < corners; i++) {
			v.push_back(Vector3(i, i * i, 0));
		}
		TriangleMesh m;
		m.create(v);
		EXPECT_FALSE(m.is_valid());
		EXPECT_EQ(m.get_faces().size(), 0);
		ASSERT_EQ(errors.count(), 1u);
		EXPECT_EQ(errors.texts()[0], "Condition ' !fc || ((fc%3) != 0) ' is true.");
	}
}

TEST(TriangleMesh, HierarchyShape) {
	struct Case {
		int triangles, nodes, depth;
	};
	const Case cases[] = {
		{ 1, 1, 1 }, // the leaf is the root
		{ 2, 3, 2 },
		{ 3, 5, 3 },
		{ 4, 7, 3 },
		{ 5, 9, 4 },
		{ 100, 199, 8 },
	};
	for (const Case &c : cases) {
		TriangleMesh m;
		m.create(row_of_triangles(c.triangles));
		EXPECT_TRUE(m.is_valid());
		EXPECT_EQ(m.get_node_count(), c.nodes) << c.triangles;
		EXPECT_EQ(m.get_tree_depth(), c.depth) << c.triangles;
		EXPECT_EQ(m.get_faces().size(), c.triangles);
	}
}

TEST(TriangleMesh, SnappedCornersShareVertices) {
	DVector<Vector3> v;
	add_triangle(v, Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0));
	add_triangle(v, Vector3(1.00001f, 0, 0), Vector3(1, 1, 0), Vector3(0, 1.00002f, 0));
	TriangleMesh m;
	m.create(v);
	EXPECT_EQ(m.get_merged_vertices().size(), 4);
	DVector<Face3> faces = m.get_faces();
	ASSERT_EQ(faces.size(), 2);
	// The snapped positions come back, not the input values.
	EXPECT_EQ(faces[1].vertices[0], faces[0].vertices[1]);
	EXPECT_EQ(faces[1].vertices[2], faces[0].vertices[2]);
}

TEST(TriangleMesh, SegmentAndRayFindTheNearestHit) {
	// Two parallel squares of two triangles, at z = 0 and z = 5.
	DVector<Vector3> v;
	for (real_t z : { 0.0f, 5.0f }) {
		add_triangle(v, Vector3(-1, -1, z), Vector3(1, -1, z), Vector3(1, 1, z));
		add_triangle(v, Vector3(1, 1, z), Vector3(-1, 1, z), Vector3(-1, -1, z));
	}
	TriangleMesh m;
	m.create(v);

	struct Case {
		Vector3 from, to;
		bool hit;
		Vector3 at;
	};
	const Case segments[] = {
		{ Vector3(0.2, 0.3, 10), Vector3(0.2, 0.3, -10), true, Vector3(0.2, 0.3, 5) },
		{ Vector3(0.2, 0.3, -10), Vector3(0.2, 0.3, 10), true, Vector3(0.2, 0.3, 0) },
		{ Vector3(0.2, 0.3, 3), Vector3(0.2, 0.3, 4), false, Vector3() },
		{ Vector3(3, 3, 10), Vector3(3, 3, -10), false, Vector3() },
	};
	for (const Case &c : segments) {
		Vector3 p(7, 7, 7), n(7, 7, 7);
		EXPECT_EQ(m.intersect_segment(c.from, c.to, p, n), c.hit);
		if (c.hit) {
			EXPECT_NEAR(p.x, c.at.x, 1e-5);
			EXPECT_NEAR(p.y, c.at.y, 1e-5);
			EXPECT_NEAR(p.z, c.at.z, 1e-5);
			EXPECT_LE(n.dot(c.to - c.from), 0); // against the travel
			EXPECT_NEAR(n.length(), 1, 1e-5);
		} else {
			EXPECT_EQ(p, Vector3(7, 7, 7)); // untouched
			EXPECT_EQ(n, Vector3(7, 7, 7));
		}

		Vector3 rp, rn;
		EXPECT_EQ(m.intersect_ray(c.from, c.to - c.from, rp, rn), c.hit || c.from.z == 3);
	}

	Vector3 rp, rn;
	ASSERT_TRUE(m.intersect_ray(Vector3(0.5, -0.5, 3), Vector3(0, 0, 1), rp, rn));
	EXPECT_NEAR(rp.z, 5, 1e-5);
	EXPECT_LE(rn.z, 0);
}

// Found by fuzzing: a triangle some 4e34 across, whose float cross product
// overflows, and a segment 7e-41 long through it, whose float square is
// zero. The hit's normal was NaN, and with the plane made in double it faced
// along the travel, as the segment's direction had come out zero.
TEST(TriangleMesh, ATinySegmentThroughAHugeTriangleGetsANormalAgainstIt) {
	DVector<Vector3> v;
	add_triangle(v, Vector3(0, 0, 9.4326534e-38f), Vector3(0, 9.58884815e21f, -4.05648192e31f), Vector3(-4.18628984e34f, 1.87292508e-39f, -33574912.0f));
	TriangleMesh m;
	m.create(v);
	const Vector3 from(2.23479079e-41f, 6.86972559e-41f, 0), to;
	Vector3 p, n;
	ASSERT_TRUE(m.intersect_segment(from, to, p, n));
	EXPECT_NEAR(n.length(), 1, 1e-5);
	EXPECT_LE(n.dot(to - from), 0);
}

TEST(TriangleMesh, AreaNormal) {
	DVector<Vector3> v;
	add_triangle(v, Vector3(0, 0, 0), Vector3(0, 0, 1), Vector3(1, 0, 0)); // clockwise normal (0, -1, 0)
	add_triangle(v, Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 0, 1)); // the opposite
	add_triangle(v, Vector3(10, 0, 0), Vector3(10, 0, 1), Vector3(11, 0, 0)); // (0, -1, 0) again, far away
	TriangleMesh m;
	m.create(v);

	// Opposite faces inside the box cancel out.
	EXPECT_EQ(m.get_area_normal(AABB(Vector3(-1, -1, -1), Vector3(3, 2, 3))), Vector3());
	// A box that only touches the far triangle's box does not count it.
	EXPECT_EQ(m.get_area_normal(AABB(Vector3(11, -1, -1), Vector3(1, 2, 3))), Vector3());
	EXPECT_EQ(m.get_area_normal(AABB(Vector3(10.5, -1, -1), Vector3(1, 2, 3))), Vector3(0, -1, 0));
	// Two of the same and one opposite: the plain average, shorter than 1.
	Vector3 avg = m.get_area_normal(AABB(Vector3(-1, -1, -1), Vector3(13, 2, 3)));
	EXPECT_NEAR(avg.y, -1.0 / 3.0, 1e-6);
}

TEST(TriangleMesh, RecreateReplacesEverything) {
	TriangleMesh m;
	m.create(row_of_triangles(10));
	EXPECT_EQ(m.get_node_count(), 19);
	m.create(row_of_triangles(2, 3));
	EXPECT_EQ(m.get_node_count(), 3);
	EXPECT_EQ(m.get_tree_depth(), 2);
	EXPECT_EQ(m.get_merged_vertices().size(), 6);
	DVector<Face3> f = m.get_faces();
	ASSERT_EQ(f.size(), 2);
	EXPECT_EQ(f[1].vertices[0], Vector3(2, 0, 3));

	// A failed create leaves the arrays of the last good one for the queries.
	{
		ErrorCapture errors;
		m.create(DVector<Vector3>());
	}
	EXPECT_FALSE(m.is_valid());
	EXPECT_EQ(m.get_faces().size(), 0);
	Vector3 p, n;
	EXPECT_TRUE(m.intersect_segment(Vector3(0.2, 0.2, 5), Vector3(0.2, 0.2, -5), p, n));
}

TEST(TriangleMesh, NeverCreatedMeshAnswersNothing) {
	TriangleMesh m;
	Vector3 p(1, 2, 3), n(4, 5, 6);
	EXPECT_FALSE(m.intersect_segment(Vector3(0, 0, 5), Vector3(0, 0, -5), p, n));
	EXPECT_FALSE(m.intersect_ray(Vector3(0, 0, 5), Vector3(0, 0, -1), p, n));
	EXPECT_EQ(m.get_area_normal(AABB(Vector3(-1, -1, -1), Vector3(2, 2, 2))), Vector3());
	EXPECT_EQ(p, Vector3(1, 2, 3));
	EXPECT_EQ(n, Vector3(4, 5, 6));
	EXPECT_EQ(m.get_faces().size(), 0);

	ErrorCapture errors;
	m.create(DVector<Vector3>());
	EXPECT_FALSE(m.intersect_segment(Vector3(0, 0, 5), Vector3(0, 0, -5), p, n));
}

TEST(TriangleMesh, DegenerateTriangleHasZeroNormal) {
	DVector<Vector3> v;
	add_triangle(v, Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(2, 0, 0));
	TriangleMesh m;
	m.create(v);
	EXPECT_TRUE(m.is_valid());
	EXPECT_EQ(m.get_area_normal(AABB(Vector3(-1, -1, -1), Vector3(4, 2, 2))), Vector3());
}

// Users hold meshes through Ref<TriangleMesh>: a counted Reference, known to
// the class database, with nothing bound of its own.
TEST(TriangleMesh, IsACountedReference) {
	object_test_setup();
	Ref<TriangleMesh> m = memnew(TriangleMesh);
	EXPECT_EQ(m->get_type(), "TriangleMesh");
	EXPECT_TRUE(ObjectTypeDB::type_exists("TriangleMesh"));
	EXPECT_EQ(ObjectTypeDB::type_inherits_from("TriangleMesh"), StringName("Reference"));
	List<MethodInfo> methods;
	ObjectTypeDB::get_method_list("TriangleMesh", &methods, true);
	EXPECT_EQ(methods.size(), 0);

	m->create(row_of_triangles(2));
	Ref<TriangleMesh> other = m;
	EXPECT_EQ(m->reference_get_count(), 2);
	m = Ref<TriangleMesh>();
	EXPECT_EQ(other->reference_get_count(), 1);
	EXPECT_TRUE(other->is_valid());
	EXPECT_EQ(other->get_faces().size(), 2);
}
