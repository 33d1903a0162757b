// The 3D collision shapes: data in and out with the refusals, owners,
// support features, projections, segment hits and moments, the triangle
// mesh's tree against brute force, and the height map's faces.

#include "core/array.h"
#include "core/math/math_funcs.h"
#include "tests/servers/physics/shape_sw_test_support.h"
#include "tests/support/core_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <string>

namespace {

typedef PhysicsServer PS;

struct CountingOwner : public ShapeOwnerSW {
	int changes = 0;
	void _shape_changed() override { changes++; }
	void remove_shape(ShapeSW *) override {}
};

std::string text(const Vector3 &p_v) {
	return "(" + std::to_string(p_v.x) + ", " + std::to_string(p_v.y) + ", " + std::to_string(p_v.z) + ")";
}

::testing::AssertionResult near(const Vector3 &p_a, const Vector3 &p_b, real_t p_eps = 1e-5f) {
	if (std::fabs(p_a.x - p_b.x) <= p_eps && std::fabs(p_a.y - p_b.y) <= p_eps && std::fabs(p_a.z - p_b.z) <= p_eps) {
		return ::testing::AssertionSuccess();
	}
	return ::testing::AssertionFailure() << text(p_a) << " is not " << text(p_b);
}

std::vector<Vector3> supports(const ShapeSW &p_shape, const Vector3 &p_normal, int p_max = 16) {
	Vector3 pts[16];
	int amount = -1;
	p_shape.get_supports(p_normal, p_max, pts, amount);
	return std::vector<Vector3>(pts, pts + std::max(amount, 0));
}

// The triangles of a height map as the test sees them, cell by cell.
std::vector<Face3> heightmap_triangles(int p_width, int p_depth, real_t p_cell, const std::vector<real_t> &p_h) {
	std::vector<Face3> out;
	for (int z = 0; z + 1 < p_depth; z++) {
		for (int x = 0; x + 1 < p_width; x++) {
			auto p = [&](int px, int pz) { return Vector3(px * p_cell, p_h[pz * p_width + px], pz * p_cell); };
			out.push_back(Face3(p(x, z), p(x + 1, z), p(x, z + 1)));
			out.push_back(Face3(p(x + 1, z), p(x + 1, z + 1), p(x, z + 1)));
		}
	}
	return out;
}

AABB face_box(const Face3 &p_f) {
	AABB b(p_f.vertices[0], Vector3());
	b.expand_to(p_f.vertices[1]);
	b.expand_to(p_f.vertices[2]);
	return b;
}

struct FaceCollector {
	std::vector<Face3> faces;
	std::vector<Vector3> normals;
	static void callback(void *p_ud, ShapeSW *p_shape) {
		FaceCollector *c = static_cast<FaceCollector *>(p_ud);
		FaceShapeSW *f = static_cast<FaceShapeSW *>(p_shape);
		EXPECT_EQ(f->get_type(), PS::SHAPE_CONCAVE_POLYGON);
		EXPECT_FALSE(f->is_concave());
		c->faces.push_back(Face3(f->vertex[0], f->vertex[1], f->vertex[2]));
		c->normals.push_back(f->normal);
	}
};

// Variant equality, with dictionaries compared by their entries (their ==
// compares identity).
bool same_data(const Variant &p_a, const Variant &p_b) {
	if (p_a.get_type() == Variant::DICTIONARY && p_b.get_type() == Variant::DICTIONARY) {
		Dictionary a = p_a, b = p_b;
		Array keys = a.keys();
		if (a.size() != b.size()) {
			return false;
		}
		for (int i = 0; i < keys.size(); i++) {
			if (!b.has(keys[i]) || !(a[keys[i]] == b[keys[i]])) {
				return false;
			}
		}
		return true;
	}
	return p_a == p_b;
}

bool same_face(const Face3 &p_a, const Face3 &p_b) {
	return p_a.vertices[0] == p_b.vertices[0] && p_a.vertices[1] == p_b.vertices[1] && p_a.vertices[2] == p_b.vertices[2];
}

// Sorts faces into one order so that two lists compare as multisets.
void sort_faces(std::vector<Face3> &r_faces) {
	std::sort(r_faces.begin(), r_faces.end(), [](const Face3 &a, const Face3 &b) {
		for (int i = 0; i < 3; i++) {
			if (a.vertices[i] != b.vertices[i]) {
				return a.vertices[i] < b.vertices[i];
			}
		}
		return false;
	});
}

Vector3 random_vector(std::mt19937 &r_rng, real_t p_lo, real_t p_hi) {
	std::uniform_real_distribution<real_t> d(p_lo, p_hi);
	real_t x = d(r_rng);
	real_t y = d(r_rng);
	return Vector3(x, y, d(r_rng));
}

} // namespace

TEST(ShapeSW, DataRoundTripsAndBounds) {
	DVector<Vector3> cube = box_points(Vector3(1, 1, 1));
	cube.push_back(Vector3());
	DVector<Vector3> tris = vec3_array({ Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(5, 5, 5), Vector3(6, 5, 5), Vector3(5, 7, 5) });
	struct {
		const char *name;
		PS::ShapeType type;
		Variant data;
		Variant expected;
		AABB aabb;
	} cases[] = {
		{ "plane: the box does not follow it", PS::SHAPE_PLANE, Plane(Vector3(0, 1, 0), 50), Plane(Vector3(0, 1, 0), 50), AABB(Vector3(-10000, -10000, -10000), Vector3(20000, 20000, 20000)) },
		{ "ray", PS::SHAPE_RAY, 2, 2.0f, AABB(Vector3(), Vector3(0.1f, 0.1f, 2)) },
		{ "ray of negative length", PS::SHAPE_RAY, -2, 2.0f, AABB(Vector3(), Vector3(0.1f, 0.1f, 2)) },
		{ "sphere", PS::SHAPE_SPHERE, 1.5, 1.5f, AABB(Vector3(-1.5f, -1.5f, -1.5f), Vector3(3, 3, 3)) },
		{ "sphere of negative radius", PS::SHAPE_SPHERE, -1.5, 1.5f, AABB(Vector3(-1.5f, -1.5f, -1.5f), Vector3(3, 3, 3)) },
		{ "box with negative extents", PS::SHAPE_BOX, Vector3(-1, 2, -3), Vector3(1, 2, 3), AABB(Vector3(-1, -2, -3), Vector3(2, 4, 6)) },
		{ "capsule", PS::SHAPE_CAPSULE, capsule_data(1, 2), capsule_data(1, 2), AABB(Vector3(-1, -1, -2), Vector3(2, 2, 4)) },
		{ "capsule of negative sizes", PS::SHAPE_CAPSULE, capsule_data(-1, -2), capsule_data(1, 2), AABB(Vector3(-1, -1, -2), Vector3(2, 2, 4)) },
		{ "convex polygon keeps its inner point", PS::SHAPE_CONVEX_POLYGON, cube, cube, AABB(Vector3(-1, -1, -1), Vector3(2, 2, 2)) },
		{ "concave polygon", PS::SHAPE_CONCAVE_POLYGON, tris, tris, AABB(Vector3(0, 0, 0), Vector3(6, 7, 5)) },
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.name);
		CountingOwner owner;
		std::unique_ptr<ShapeSW> s = make_shape_3d(c.type);
		EXPECT_FALSE(s->is_configured());
		EXPECT_EQ(s->get_aabb(), AABB());
		s->add_owner(&owner);
		ErrorCapture errors;
		s->set_data(c.data);
		EXPECT_EQ(errors.count(), 0u);
		EXPECT_TRUE(s->is_configured());
		EXPECT_EQ(owner.changes, 1);
		EXPECT_EQ(s->get_type(), c.type);
		EXPECT_EQ(s->is_concave(), c.type == PS::SHAPE_CONCAVE_POLYGON);
		EXPECT_EQ(s->get_aabb(), c.aabb) << String(s->get_aabb()).utf8().get_data();
		EXPECT_TRUE(same_data(s->get_data(), c.expected));
		s->remove_owner(&owner);
	}

	// The face reports the mesh's type number but is convex, and is
	// configured from the start with a zero box.
	FaceShapeSW face;
	EXPECT_EQ(face.get_type(), PS::SHAPE_CONCAVE_POLYGON);
	EXPECT_FALSE(face.is_concave());
	EXPECT_TRUE(face.is_configured());
	EXPECT_EQ(face.get_aabb(), AABB());
}

TEST(ShapeSW, BadDataIsRefusedAndChangesNothing) {
	Array not_a_dictionary;
	Dictionary no_height;
	no_height["radius"] = 1;
	Dictionary no_radius;
	no_radius["height"] = 1;
	DVector<Vector3> nan_cloud = box_points(Vector3(1, 1, 1));
	nan_cloud.set(3, Vector3(NAN, 0, 0));
	Variant hm = heightmap_data(2, 2, 1, { 0, 1, 2, 3 });
	Dictionary hm_missing[4];
	const char *hm_keys[4] = { "width", "depth", "cell_size", "heights" };
	for (int i = 0; i < 4; i++) {
		hm_missing[i] = Dictionary(hm);
		hm_missing[i].erase(hm_keys[i]);
	}

	struct {
		const char *name;
		PS::ShapeType type;
		Variant good, bad;
		const char *message; // null: any one message
	} cases[] = {
		{ "capsule without radius", PS::SHAPE_CAPSULE, capsule_data(1, 2), no_radius, "Condition ' !d.has(\"radius\") ' is true." },
		{ "capsule without height", PS::SHAPE_CAPSULE, capsule_data(1, 2), no_height, "Condition ' !d.has(\"height\") ' is true." },
		{ "capsule from a number sees an empty dictionary", PS::SHAPE_CAPSULE, capsule_data(1, 2), 5, "Condition ' !d.has(\"radius\") ' is true." },
		{ "concave polygon of 7 vectors", PS::SHAPE_CONCAVE_POLYGON, vec3_array({ Vector3(), Vector3(1, 0, 0), Vector3(0, 1, 0) }), vec3_array({ Vector3(), Vector3(), Vector3(), Vector3(), Vector3(), Vector3(), Vector3() }), "Condition ' src_face_count%3 ' is true." },
		{ "height map from an array", PS::SHAPE_HEIGHTMAP, hm, not_a_dictionary, "Condition ' p_data.get_type()!=Variant::DICTIONARY ' is true." },
		{ "height map without width", PS::SHAPE_HEIGHTMAP, hm, hm_missing[0], "Condition ' !d.has(\"width\") ' is true." },
		{ "height map without depth", PS::SHAPE_HEIGHTMAP, hm, hm_missing[1], "Condition ' !d.has(\"depth\") ' is true." },
		{ "height map without cell size", PS::SHAPE_HEIGHTMAP, hm, hm_missing[2], "Condition ' !d.has(\"cell_size\") ' is true." },
		{ "height map without heights", PS::SHAPE_HEIGHTMAP, hm, hm_missing[3], "Condition ' !d.has(\"heights\") ' is true." },
		{ "height map of width 0", PS::SHAPE_HEIGHTMAP, hm, heightmap_data(0, 2, 1, {}), "Condition ' width<= 0 ' is true." },
		{ "height map of depth 0", PS::SHAPE_HEIGHTMAP, hm, heightmap_data(2, 0, 1, {}), "Condition ' depth<= 0 ' is true." },
		{ "height map of cell size 0.00001", PS::SHAPE_HEIGHTMAP, hm, heightmap_data(2, 2, 0.00001f, { 0, 1, 2, 3 }), "Condition ' cell_size<= 0.00001 ' is true." },
		{ "height map with three heights", PS::SHAPE_HEIGHTMAP, hm, heightmap_data(2, 2, 1, { 0, 1, 2 }), "Condition ' heights.size() != (width*depth) ' is true." },
		// 65536 x 65536 wraps to 0 in 32 bits, which an empty array matched.
		{ "height map whose size wraps in 32 bits", PS::SHAPE_HEIGHTMAP, hm, heightmap_data(65536, 65536, 1, {}), "Condition ' heights.size() != (width*depth) ' is true." },
		{ "height map of NaN cell size", PS::SHAPE_HEIGHTMAP, hm, heightmap_data(2, 2, NAN, { 0, 1, 2, 3 }), nullptr },
		{ "height map of infinite cell size", PS::SHAPE_HEIGHTMAP, hm, heightmap_data(2, 2, INFINITY, { 0, 1, 2, 3 }), nullptr },
		{ "height map with a NaN height", PS::SHAPE_HEIGHTMAP, hm, heightmap_data(2, 2, 1, { 0, NAN, 2, 3 }), nullptr },
		{ "plane with a NaN normal", PS::SHAPE_PLANE, Plane(Vector3(0, 1, 0), 1), Plane(Vector3(NAN, 1, 0), 1), nullptr },
		{ "plane at infinity", PS::SHAPE_PLANE, Plane(Vector3(0, 1, 0), 1), Plane(Vector3(0, 1, 0), INFINITY), nullptr },
		{ "ray of NaN length", PS::SHAPE_RAY, 1.0f, NAN, nullptr },
		{ "sphere of infinite radius", PS::SHAPE_SPHERE, 1.0f, INFINITY, nullptr },
		{ "box of NaN extents", PS::SHAPE_BOX, Vector3(1, 1, 1), Vector3(1, NAN, 1), nullptr },
		{ "capsule of infinite height", PS::SHAPE_CAPSULE, capsule_data(1, 2), capsule_data(1, INFINITY), nullptr },
		// Finite numbers whose box overflows: twice 1.8e38 is past the float range.
		{ "sphere of a size past the float range", PS::SHAPE_SPHERE, 1.0f, 1.8e38f, "A sphere's size must be finite." },
		{ "box of a size past the float range", PS::SHAPE_BOX, Vector3(1, 1, 1), Vector3(1, 0, -1.8e38f), "A box's size must be finite." },
		{ "capsule of a length past the float range", PS::SHAPE_CAPSULE, capsule_data(1, 2), capsule_data(1e38f, 2e38f), "A capsule's size must be finite." },
		// Finite points whose box overflows: 2e38 to -2e38 is past the float range.
		{ "height map whose heights span past the float range", PS::SHAPE_HEIGHTMAP, hm, heightmap_data(2, 2, 1, { 2e38f, 0, -2e38f, 0 }), "A height map's size must be finite." },
		{ "height map whose far corner lies past the float range", PS::SHAPE_HEIGHTMAP, hm, heightmap_data(3, 2, 2e38f, { 0, 1, 2, 3, 4, 5 }), "A height map's size must be finite." },
		{ "convex polygon whose points span past the float range", PS::SHAPE_CONVEX_POLYGON, box_points(Vector3(1, 1, 1)), box_points(Vector3(1, 2e38f, 1)), "A convex polygon's size must be finite." },
		{ "concave polygon whose vertices span past the float range", PS::SHAPE_CONCAVE_POLYGON, vec3_array({ Vector3(), Vector3(1, 0, 0), Vector3(0, 1, 0) }), vec3_array({ Vector3(), Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(-2e38f, 0, 0), Vector3(2e38f, 0, 0), Vector3(0, 0, 1) }), "A concave polygon's size must be finite." },
		{ "convex polygon with a NaN point", PS::SHAPE_CONVEX_POLYGON, box_points(Vector3(1, 1, 1)), nan_cloud, nullptr },
		{ "concave polygon with an infinite vertex", PS::SHAPE_CONCAVE_POLYGON, vec3_array({ Vector3(), Vector3(1, 0, 0), Vector3(0, 1, 0) }), vec3_array({ Vector3(), Vector3(INFINITY, 0, 0), Vector3(0, 1, 0) }), nullptr },
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.name);
		std::unique_ptr<ShapeSW> s = make_shape_3d(c.type);
		s->set_data(c.good);
		AABB before = s->get_aabb();
		CountingOwner owner;
		s->add_owner(&owner);
		ErrorCapture errors;
		s->set_data(c.bad);
		ASSERT_EQ(errors.count(), 1u);
		if (c.message) {
			EXPECT_EQ(errors.texts()[0], c.message);
		}
		EXPECT_EQ(owner.changes, 0);
		EXPECT_EQ(s->get_aabb(), before);
		if (c.type != PS::SHAPE_HEIGHTMAP) {
			EXPECT_TRUE(same_data(s->get_data(), c.good));
		} else {
			// The height map has no data to give back: its grid is read.
			const HeightMapShapeSW *h = static_cast<const HeightMapShapeSW *>(s.get());
			EXPECT_EQ(h->get_width(), 2);
			EXPECT_EQ(h->get_depth(), 2);
			EXPECT_EQ(h->get_cell_size(), 1);
			DVector<real_t> heights = h->get_heights();
			ASSERT_EQ(heights.size(), 4);
			for (int i = 0; i < 4; i++) {
				EXPECT_EQ(heights[i], real_t(i));
			}
		}
		s->remove_owner(&owner);
	}
}

TEST(ShapeSW, OwnersAreCounted) {
	SphereShapeSW s;
	CountingOwner a, b;
	s.add_owner(&a);
	s.add_owner(&a);
	s.add_owner(&b);
	s.set_data(1);
	EXPECT_EQ(a.changes, 1);
	EXPECT_EQ(b.changes, 1);
	s.remove_owner(&a);
	EXPECT_TRUE(s.is_owner(&a));
	EXPECT_EQ(s.get_owners().size(), 2);
	s.remove_owner(&a);
	EXPECT_FALSE(s.is_owner(&a));

	ErrorCapture errors;
	s.remove_owner(&a);
	ASSERT_EQ(errors.count(), 1u);
	EXPECT_EQ(errors.texts()[0], "Condition ' !E ' is true.");
	EXPECT_TRUE(s.is_owner(&b));

	errors.clear();
	{
		BoxShapeSW doomed;
		doomed.add_owner(&b);
	}
	ASSERT_EQ(errors.count(), 1u);
	EXPECT_EQ(errors.texts()[0], "Condition ' owners.size() ' is true.");
	s.remove_owner(&b);

	// A refused hull cloud (no extent) keeps the hull and still tells the
	// owners.
	ConvexPolygonShapeSW hull;
	hull.set_data(box_points(Vector3(1, 1, 1)));
	hull.add_owner(&a);
	hull.set_data(DVector<Vector3>());
	EXPECT_EQ(a.changes, 2);
	EXPECT_EQ(hull.get_aabb(), AABB(Vector3(-1, -1, -1), Vector3(2, 2, 2)));
	EXPECT_EQ(hull.get_mesh().vertices.size(), 8);
	hull.remove_owner(&a);
}

TEST(ShapeSW, SupportFeatures) {
	auto plane = make_configured<PlaneShapeSW>(Plane(Vector3(0, 1, 0), 0));
	auto ray = make_configured<RayShapeSW>(2);
	auto sphere = make_configured<SphereShapeSW>(2);
	auto box = make_configured<BoxShapeSW>(Vector3(1, 2, 3));
	auto capsule = make_configured<CapsuleShapeSW>(capsule_data(1, 2));
	FaceShapeSW face;
	face.vertex[0] = Vector3(0, 0, 1);
	face.vertex[1] = Vector3(1, 0, 1);
	face.vertex[2] = Vector3(0, 1, 1);
	face.normal = Vector3(0, 0, 1);

	struct {
		const char *name;
		const ShapeSW *shape;
		Vector3 n;
		std::vector<Vector3> expected;
	} cases[] = {
		{ "plane: none", plane.get(), Vector3(0, 1, 0), {} },
		{ "ray square to the direction: the whole ray", ray.get(), Vector3(1, 0, 0), { Vector3(), Vector3(0, 0, 2) } },
		{ "ray along +z: its tip", ray.get(), Vector3(0, 0, 1), { Vector3(0, 0, 2) } },
		{ "ray along -z: its start", ray.get(), Vector3(0, 0, -1), { Vector3() } },
		{ "sphere", sphere.get(), Vector3(0, 0.6f, 0.8f), { Vector3(0, 1.2f, 1.6f) } },
		{ "box face +z", box.get(), Vector3(0, 0, 1), { Vector3(-1, 2, 3), Vector3(1, 2, 3), Vector3(1, -2, 3), Vector3(-1, -2, 3) } },
		{ "box face -z", box.get(), Vector3(0, 0, -1), { Vector3(1, 2, -3), Vector3(-1, 2, -3), Vector3(-1, -2, -3), Vector3(1, -2, -3) } },
		{ "box edge", box.get(), Vector3(0.6f, 0.8f, 0), { Vector3(1, 2, 3), Vector3(1, 2, -3) } },
		{ "box corner", box.get(), Vector3(-0.48f, 0.6f, -0.64f), { Vector3(-1, 2, -3) } },
		{ "capsule side: a segment", capsule.get(), Vector3(1, 0, 0), { Vector3(1, 0, 1), Vector3(1, 0, -1) } },
		{ "capsule end", capsule.get(), Vector3(0, 0, -1), { Vector3(0, 0, -2) } },
		{ "face along its normal: the face", &face, Vector3(0, 0, 1), { face.vertex[0], face.vertex[1], face.vertex[2] } },
		{ "face against its normal: all tie, the first edge", &face, Vector3(0, 0, -1), { face.vertex[0], face.vertex[1] } },
		{ "face vertex", &face, Vector3(0.6f, 0.8f, 0), { face.vertex[2] } },
		{ "face edge square to the direction", &face, Vector3(0, -1, 0), { face.vertex[0], face.vertex[1] } },
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.name);
		std::vector<Vector3> got = supports(*c.shape, c.n);
		ASSERT_EQ(got.size(), c.expected.size());
		for (size_t i = 0; i < got.size(); i++) {
			EXPECT_TRUE(near(got[i], c.expected[i]));
		}
	}

	EXPECT_EQ(plane->get_support(Vector3(0, 1, 0)), Vector3(0, 1e15f, 0));
	EXPECT_EQ(box->get_support(Vector3(0, 0, 0)), Vector3(1, 2, 3));
	EXPECT_EQ(capsule->get_support(Vector3(0, 0, 1)), Vector3(0, 0, 2));
	// The sphere scales the direction as given.
	EXPECT_EQ(sphere->get_support(Vector3(0, 2, 0)), Vector3(0, 4, 0));
}

// A face of more corners than the caller has room for (a dense round hull
// merges many near-coplanar triangles into one) gives corners spread round
// its loop, a polygon inside the face, not its first corners, a sliver
// along one side that contact clipping missed: no two chosen corners more
// than ceil(corners / room) apart along the loop.
TEST(ShapeSW, AFaceOfMoreCornersThanAskedGivesThemSpreadRoundIt) {
	DVector<Vector3> pts;
	for (int z = 0; z < 2; z++) {
		for (int i = 0; i < 40; i++) {
			real_t t = 6.2831853f * i / 40;
			pts.push_back(Vector3(std::cos(t), std::sin(t), z));
		}
	}
	ConvexPolygonShapeSW hull;
	hull.set_data(pts);
	const Geometry::MeshData &mesh = hull.get_mesh();
	const int room = 4;
	std::vector<Vector3> got = supports(hull, Vector3(0, 0, -1), room);
	ASSERT_EQ(got.size(), size_t(room));
	// The face the points come from: the largest bottom face holding them.
	const Geometry::MeshData::Face *face = nullptr;
	for (int f = 0; f < mesh.faces.size(); f++) {
		const Geometry::MeshData::Face &c = mesh.faces[f];
		if (c.plane.normal.z < -0.99f && c.indices.size() > room && (!face || c.indices.size() > face->indices.size())) {
			face = &c;
		}
	}
	ASSERT_TRUE(face);
	const int corners = face->indices.size();
	std::vector<int> at;
	for (const Vector3 &p : got) {
		int k = 0;
		while (k < corners && pts[face->indices[k]] != p) {
			k++;
		}
		ASSERT_LT(k, corners);
		at.push_back(k);
	}
	std::sort(at.begin(), at.end());
	const int widest = (corners + room - 1) / room;
	for (int i = 0; i < room; i++) {
		int gap = (i + 1 < room ? at[i + 1] : at[0] + corners) - at[i];
		EXPECT_LE(gap, widest) << i;
	}
}

TEST(ShapeSW, ConvexPolygonSupportsFollowItsMesh) {
	DVector<Vector3> pts = box_points(Vector3(1, 1, 1));
	pts.push_back(Vector3());
	ConvexPolygonShapeSW hull;
	hull.set_data(pts);
	const Geometry::MeshData &mesh = hull.get_mesh();
	for (int f = 0; f < mesh.faces.size(); f++) {
		for (int k = 0; k < mesh.faces[f].indices.size(); k++) {
			EXPECT_NE(mesh.faces[f].indices[k], 8) << "the inner point is on no face";
		}
	}
	EXPECT_EQ(hull.get_hull_point_count(), 8);

	const Geometry::MeshData::Face *top = nullptr;
	for (int f = 0; f < mesh.faces.size(); f++) {
		if (mesh.faces[f].plane.normal.z > 0.99f) {
			top = &mesh.faces[f];
		}
	}
	ASSERT_TRUE(top);
	std::vector<Vector3> got = supports(hull, Vector3(0, 0, 1));
	ASSERT_EQ((int)got.size(), top->indices.size());
	for (size_t i = 0; i < got.size(); i++) {
		EXPECT_EQ(got[i], pts[top->indices[i]]);
	}
	got = supports(hull, Vector3(0, 0, 1), 3);
	ASSERT_EQ(got.size(), 3u);
	EXPECT_EQ(got[2], pts[top->indices[2]]);
	EXPECT_TRUE(supports(hull, Vector3(0, 0, 1), 0).empty());

	// The edge between (1, 1, 1) and (1, 1, -1), ends in the order stored.
	got = supports(hull, Vector3(1, 1, 0).normalized());
	ASSERT_EQ(got.size(), 2u);
	bool found = false;
	for (int e = 0; e < mesh.edges.size(); e++) {
		if (pts[mesh.edges[e].a] == got[0] && pts[mesh.edges[e].b] == got[1]) {
			found = true;
		}
	}
	EXPECT_TRUE(found);
	EXPECT_EQ(std::min(got[0].z, got[1].z), -1);
	EXPECT_EQ(got[0].x + got[1].x + got[0].y + got[1].y, 4);

	got = supports(hull, Vector3(1, 1, 1).normalized());
	ASSERT_EQ(got.size(), 1u);
	EXPECT_EQ(got[0], Vector3(1, 1, 1));
	EXPECT_EQ(hull.get_support(Vector3(-1, -1, -1)), Vector3(-1, -1, -1));

	// Every edge of a closed hull has two faces.
	EXPECT_TRUE(hull.has_gauss_map());
	ConvexPolygonShapeSW empty;
	EXPECT_TRUE(supports(empty, Vector3(0, 1, 0)).empty());
	EXPECT_EQ(empty.get_support(Vector3(0, 1, 0)), Vector3());
}

// Dense clouds for the convex shape's tables, from Math::rand_from_seed and
// square roots only (the same floats everywhere): /0 a sphere, /1 the same
// stretched to half axes 1.6, 1.1 and 1, /2 snapped to a grid of 0.05, /3 a
// box's surface on a grid of 0.25 (coplanar rows, repeated points).
DVector<Vector3> table_cloud(int p_kind, int p_count, uint32_t p_seed) {
	DVector<Vector3> pts;
	while (pts.size() < p_count) {
		const real_t z = real_t(Math::rand_from_seed(&p_seed) % 20001) / 10000 - 1;
		const real_t y = real_t(Math::rand_from_seed(&p_seed) % 20001) / 10000 - 1;
		const real_t x = real_t(Math::rand_from_seed(&p_seed) % 20001) / 10000 - 1;
		Vector3 v(x, y, z);
		const real_t l = v.length();
		if (l > 1 || l < 0.1f) {
			continue;
		}
		v /= l;
		if (p_kind == 1) {
			v *= Vector3(1.6f, 1.1f, 1);
		} else if (p_kind == 2) {
			v = Vector3(Math::round(v.x * 20) / 20, Math::round(v.y * 20) / 20, Math::round(v.z * 20) / 20);
		} else if (p_kind == 3) {
			const real_t m = MAX(Math::abs(v.x), MAX(Math::abs(v.y), Math::abs(v.z)));
			v = Vector3(Math::round(v.x / m * 4) / 4, Math::round(v.y / m * 4) / 4, Math::round(v.z / m * 4) / 4);
		}
		pts.push_back(v);
	}
	return pts;
}

// get_support answers the first hull point (lowest vertex index) of the
// highest along the direction, as a plain scan in that order finds it, with
// the dots formed as x + y + z. Box surfaces on a grid and snapped clouds
// tie whole rows and faces along their normals and the axes; counts that
// leave the last block of four part full; a NaN direction answers the
// first hull point.
TEST(ShapeSW, ConvexPolygonSupportIsTheFirstOfTheHighest) {
	const struct {
		int kind;
		int count;
	} clouds[] = { { 3, 3000 }, { 3, 203 }, { 2, 3000 }, { 2, 401 }, { 0, 1001 }, { 1, 3000 }, { 3, 6 } };
	for (const auto &c : clouds) {
		SCOPED_TRACE("cloud " + std::to_string(c.kind) + " of " + std::to_string(c.count));
		ConvexPolygonShapeSW hull;
		hull.set_data(table_cloud(c.kind, c.count, 11 + c.count));
		const Geometry::MeshData &mesh = hull.get_mesh();
		ASSERT_GT(hull.get_hull_point_count(), 3);
		std::vector<Vector3> dirs;
		for (int f = 0; f < mesh.faces.size(); f += 1 + mesh.faces.size() / 300) {
			dirs.push_back(mesh.faces[f].plane.normal);
			dirs.push_back(-mesh.faces[f].plane.normal);
		}
		for (int a = 0; a < 3; a++) {
			Vector3 v;
			v[a] = 1;
			dirs.push_back(v);
			dirs.push_back(-v);
			v[(a + 1) % 3] = 1;
			dirs.push_back(v.normalized());
			dirs.push_back(-v.normalized());
		}
		uint32_t seed = 5;
		for (int k = 0; k < 100; k++) {
			dirs.push_back(Vector3(real_t(Math::rand_from_seed(&seed) % 2001) / 1000 - 1, real_t(Math::rand_from_seed(&seed) % 2001) / 1000 - 1, real_t(Math::rand_from_seed(&seed) % 2001) / 1000 - 1));
		}
		int wrong = 0;
		for (const Vector3 &n : dirs) {
			int first = -1;
			real_t best = 0;
			for (int h = 0; h < hull.get_hull_point_count(); h++) {
				const int v = hull.get_hull_indices()[h];
				const Vector3 &p = mesh.vertices[v];
				const real_t d = n.x * p.x + n.y * p.y + n.z * p.z;
				if (first < 0 || d > best) {
					first = v;
					best = d;
				}
			}
			wrong += hull.get_support(n) != mesh.vertices[first];
		}
		EXPECT_EQ(wrong, 0) << "of " << dirs.size();
		EXPECT_EQ(hull.get_support(Vector3(NAN, 0, 1)), mesh.vertices[hull.get_hull_indices()[0]]);
	}
}

// The faces on the two sides of every edge against a count of the faces'
// loop sides (an edge keeps its two faces, lowest first, only when exactly
// two sides run along it), and the walk orders, the arcs' grid and the
// climbs against recorded values: the pair tests read these tables, and
// the contacts follow from the order in which they meet axes.
TEST(ShapeSW, ConvexPolygonTablesFollowTheMesh) {
	struct Case {
		int kind;
		int count;
		uint64_t hash;
	} cases[] = {
		{ 0, 3000, 0xffe75e510cb76222ull },
		{ 1, 3000, 0x2034eaead62fbf97ull },
		{ 2, 3000, 0x857885db995313a2ull },
		{ 3, 3000, 0xa8c7f832281a39c5ull },
		{ 0, 200, 0x9c2cbd818b9d0850ull },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE("cloud " + std::to_string(c.kind) + " of " + std::to_string(c.count));
		ConvexPolygonShapeSW hull;
		hull.set_data(table_cloud(c.kind, c.count, 7 + c.kind));
		const Geometry::MeshData &mesh = hull.get_mesh();
		ASSERT_GT(mesh.faces.size(), 4);
		std::map<std::pair<int, int>, std::vector<int>> sides_of;
		for (int f = 0; f < mesh.faces.size(); f++) {
			const Vector<int> &loop = mesh.faces[f].indices;
			for (int k = 0; k < loop.size(); k++) {
				const int u = loop[k], w = loop[(k + 1) % loop.size()];
				sides_of[std::make_pair(std::min(u, w), std::max(u, w))].push_back(f);
			}
		}
		bool closed = true;
		const ConvexPolygonShapeSW::EdgeFaces *ef = hull.get_edge_faces();
		for (int e = 0; e < mesh.edges.size(); e++) {
			const int a = mesh.edges[e].a, b = mesh.edges[e].b;
			const std::vector<int> &sides = sides_of[std::make_pair(std::min(a, b), std::max(a, b))];
			const bool two = sides.size() == 2;
			closed = closed && two;
			EXPECT_EQ(ef[e].face[0], two ? sides[0] : -1) << "edge " << e;
			EXPECT_EQ(ef[e].face[1], two ? sides[1] : -1) << "edge " << e;
		}
		EXPECT_EQ(hull.has_gauss_map(), closed);

		uint64_t h = 0xcbf29ce484222325ull;
		auto mix = [&h](uint64_t v) {
			for (int i = 0; i < 8; i++) {
				h ^= (v >> (i * 8)) & 0xFF;
				h *= 0x100000001b3ull;
			}
		};
		mix(hull.is_walkable());
		if (!hull.is_walkable()) {
			EXPECT_EQ(h, c.hash) << std::hex << h;
			continue;
		}
		for (int k = 0; k < mesh.faces.size(); k++) {
			mix(hull.get_walk_face_order()[k]);
		}
		for (int k = 0; k < mesh.edges.size(); k++) {
			mix(hull.get_walk_edge_order()[k]);
		}
		std::vector<uint32_t> stamps(mesh.edges.size(), 0);
		std::vector<int> found(mesh.edges.size());
		uint32_t seed = 99;
		for (int q = 0; q < 64; q++) {
			Vector3 from(real_t(Math::rand_from_seed(&seed) % 2001) / 1000 - 1, real_t(Math::rand_from_seed(&seed) % 2001) / 1000 - 1, 1);
			Vector3 to = from + Vector3(0.05f, -0.03f, 0.02f);
			const int n = hull.arc_candidates(from, to, found.data(), int(found.size()), stamps.data(), uint32_t(q + 1));
			mix(n);
			for (int k = 0; k < n; k++) {
				mix(found[k]);
			}
			mix(hull.climb(from, hull.get_hull_indices()[0], q % 2 ? 1 : -1));
		}
		EXPECT_EQ(h, c.hash) << std::hex << h;
	}
}

// Every table a convex polygon builds beside its mesh, as one digest: the
// tables are made from the hull builder's adjacency in one pass, and must
// come out as they were made from the mesh alone, element for element and
// bit for bit (the pair tests and climbs read them in their order).
struct ConvexPolygonTablesProbe {
	static uint64_t digest(const ConvexPolygonShapeSW &p_hull) {
		uint64_t h = 0xcbf29ce484222325ull;
		auto bytes = [&h](const void *p_data, size_t p_size) {
			const uint8_t *b = static_cast<const uint8_t *>(p_data);
			for (size_t i = 0; i < p_size; i++) {
				h ^= b[i];
				h *= 0x100000001b3ull;
			}
		};
		auto table = [&bytes](const auto &p_vector) {
			const int n = p_vector.size();
			bytes(&n, sizeof(n));
			if (n) {
				bytes(p_vector.ptr(), sizeof(*p_vector.ptr()) * n);
			}
		};
		auto runs = [&bytes](const Vector<ConvexPolygonShapeSW::NormalRun> &p_runs) {
			const int n = p_runs.size();
			bytes(&n, sizeof(n));
			for (int k = 0; k < n; k++) {
				const ConvexPolygonShapeSW::NormalRun &r = p_runs[k];
				const real_t v[5] = { r.centre.x, r.centre.y, r.centre.z, r.spread, r.least_half };
				bytes(v, sizeof(v));
			}
		};
		const ConvexPolygonShapeSW &s = p_hull;
		table(s.hull_index);
		table(s.hull_lanes);
		bytes(&s.hull_blocks, sizeof(s.hull_blocks));
		table(s.vertex_face_ofs);
		table(s.vertex_faces);
		table(s.vertex_edge_ofs);
		table(s.vertex_edges);
		table(s.edge_faces);
		table(s.arc_lanes);
		bytes(&s.arc_blocks, sizeof(s.arc_blocks));
		const uint8_t flags[2] = { s.gauss_map, s.walkable };
		bytes(flags, sizeof(flags));
		table(s.walk_ofs);
		table(s.walk_neighbours);
		table(s.arc_grid_ofs);
		table(s.arc_grid_edges);
		bytes(&s.arc_grid_side, sizeof(s.arc_grid_side));
		table(s.walk_face_order);
		table(s.walk_edge_order);
		table(s.walk_face_normals);
		table(s.walk_edge_normals);
		runs(s.walk_face_runs);
		runs(s.walk_edge_runs);
		runs(s.walk_face_groups);
		runs(s.walk_edge_groups);
		const real_t ball[4] = { s.inner_centre.x, s.inner_centre.y, s.inner_centre.z, s.inner_radius };
		bytes(ball, sizeof(ball));
		return h;
	}
	// The faces' first corners in walk order, made beside the order, that
	// differ from the corners read through the order and the faces' loops
	// (-1 for a face of none), and one more if the table is not as long as
	// the order.
	static int corners_astray(const ConvexPolygonShapeSW &p_hull) {
		const Vector<int> &order = p_hull.walk_face_order;
		const Vector<int> &corners = p_hull.walk_face_corners;
		if (corners.size() != order.size()) {
			return 1 + order.size();
		}
		int astray = 0;
		for (int k = 0; k < order.size(); k++) {
			const Vector<int> &loop = p_hull.mesh.faces[order[k]].indices;
			astray += corners[k] != (loop.size() ? loop[0] : -1);
		}
		return astray;
	}
	// The same for the edges' ends in walk order against the mesh's edges.
	static int ends_astray(const ConvexPolygonShapeSW &p_hull) {
		const Vector<int> &order = p_hull.walk_edge_order;
		const Vector<Geometry::MeshData::Edge> &ends = p_hull.walk_edge_ends;
		if (ends.size() != order.size()) {
			return 1 + order.size();
		}
		int astray = 0;
		for (int k = 0; k < order.size(); k++) {
			const Geometry::MeshData::Edge &e = p_hull.mesh.edges[order[k]];
			astray += ends[k].a != e.a || ends[k].b != e.b;
		}
		return astray;
	}
};

// The digests of clouds of several kinds, recorded: round and long ones,
// rings of a round mesh (coplanar rings, repeated poles), clouds snapped to
// grids (merged faces of many corners, level ground), a cylinder (two large
// caps), one too small to be walked, and a flat one (no Gauss map). One
// shape is given one cloud after another, so tables left from a larger hull
// must not show through.
TEST(ShapeSW, ConvexPolygonTablesAreAsRecorded) {
	auto rings = [](int p_count) {
		DVector<Vector3> pts;
		const int count = int(std::sqrt(p_count / 2.0));
		const int segments = p_count / (count + 1);
		for (int r = 0; r <= count; r++) {
			for (int k = 0; k < segments; k++) {
				const real_t th = Math_PI * r / count, ph = 2 * Math_PI * k / segments;
				pts.push_back(Vector3(std::sin(th) * std::cos(ph), std::cos(th), std::sin(th) * std::sin(ph)));
			}
		}
		return pts;
	};
	auto cylinder = [](int p_count, uint32_t p_seed) {
		DVector<Vector3> pts;
		for (int i = 0; i < p_count; i++) {
			const real_t th = real_t(Math::rand_from_seed(&p_seed) % 10000) * real_t(Math_PI / 5000);
			const real_t u = real_t(Math::rand_from_seed(&p_seed) % 2001) / 1000 - 1;
			const real_t r = std::sqrt(real_t(Math::rand_from_seed(&p_seed) % 1001) / 1000);
			pts.push_back(i % 3 ? Vector3(std::cos(th), u, std::sin(th)) : Vector3(r * std::cos(th), i % 2 ? 1 : -1, r * std::sin(th)));
		}
		return pts;
	};
	auto flat = [](int p_count, uint32_t p_seed) {
		DVector<Vector3> pts;
		for (int i = 0; i < p_count; i++) {
			pts.push_back(Vector3(real_t(Math::rand_from_seed(&p_seed) % 1000) / 500 - 1, 0.5f, real_t(Math::rand_from_seed(&p_seed) % 1000) / 500 - 1));
		}
		return pts;
	};
	const struct {
		const char *name;
		DVector<Vector3> points;
		uint64_t digest;
	} cases[] = {
		{ "sphere 3000", table_cloud(0, 3000, 5), 0xbe65c42222f126aaull },
		{ "ellipsoid 3000", table_cloud(1, 3000, 6), 0x7ee44578188e8392ull },
		{ "snapped 3000", table_cloud(2, 3000, 7), 0x4cdaeb6714e8a6e3ull },
		{ "box surface 2000", table_cloud(3, 2000, 8), 0x6e7f1572e7b7ac84ull },
		{ "rings 3000", rings(3000), 0xf05e44d73ff1cb7aull },
		{ "cylinder 2000", cylinder(2000, 9), 0x3b9c6ae37b841599ull },
		{ "sphere 40", table_cloud(0, 40, 10), 0x9fcb42385c7666b1ull },
		{ "flat 300", flat(300, 11), 0xfa292a9601b12474ull },
		{ "sphere 10000", table_cloud(0, 10000, 12), 0x2cefb7da5b2a63bull },
		{ "sphere 200", table_cloud(0, 200, 13), 0xea76622cbd73f3bdull },
	};
	ConvexPolygonShapeSW hull;
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		hull.set_data(c.points);
		EXPECT_GT(hull.get_mesh().faces.size(), 0);
		EXPECT_EQ(ConvexPolygonTablesProbe::digest(hull), c.digest) << std::hex << "0x" << ConvexPolygonTablesProbe::digest(hull) << "ull";
		EXPECT_EQ(ConvexPolygonTablesProbe::corners_astray(hull), 0);
		EXPECT_EQ(ConvexPolygonTablesProbe::ends_astray(hull), 0);
	}
}

// arc_candidates must hold every edge whose arc crosses the arc asked for,
// as the pair tests' crossing test over the arc lanes decides it (c and d
// on opposite sides of the asked arc's plane, its ends on opposite sides of
// c and d's, one hemisphere): the grid files each arc in the cubes about
// pieces of it, and an edge left out would be an edge pair never tested.
// crossing_arc_candidates, which runs that test on the cubes' own copies of
// the arcs, must give exactly those crossing edges, each once.
// Hulls whose flat sides make long arcs (a cylinder's rims, a thin lens's
// and a disc's edges), a round one, and arcs asked for from a hundredth of
// a turn to nearly half of one (where the grid falls back to an arc's box).
TEST(ShapeSW, ConvexPolygonArcCandidatesHoldEveryCrossingArc) {
	auto cloud = [](int p_kind, int p_count, uint32_t p_seed) {
		std::mt19937 rng(p_seed);
		std::uniform_real_distribution<real_t> u(-1, 1);
		DVector<Vector3> pts;
		for (int i = 0; i < p_count; i++) {
			const real_t th = Math_PI * u(rng), r = std::sqrt(0.5f * (u(rng) + 1));
			switch (p_kind) {
				case 0: // a cylinder: its side, and its caps filled in
					pts.push_back(i % 3 ? Vector3(std::cos(th), u(rng), std::sin(th)) : Vector3(r * std::cos(th), i % 2 ? 1 : -1, r * std::sin(th)));
					break;
				case 1: // a thin lens
					pts.push_back(Vector3(u(rng), u(rng), u(rng)).normalized() * Vector3(1.3f, 0.12f, 1.3f));
					break;
				case 2: // a flat disc with a rim
					pts.push_back(Vector3(r * std::cos(th), i % 2 ? 0.03f : -0.03f, r * std::sin(th)));
					break;
				default:
					pts.push_back(Vector3(u(rng), u(rng), u(rng)).normalized());
			}
		}
		return pts;
	};
	for (int kind = 0; kind < 4; kind++) {
		SCOPED_TRACE("cloud " + std::to_string(kind));
		ConvexPolygonShapeSW hull;
		hull.set_data(cloud(kind, 1500, 40 + kind));
		ASSERT_TRUE(hull.is_walkable() && hull.has_gauss_map());
		const int edges = hull.get_mesh().edges.size();
		const real_t *lanes = hull.get_arc_lanes();
		std::vector<uint32_t> stamps(edges, 0), crossing_stamps(edges, 0);
		std::vector<int> found(edges), crossing_found(edges);
		std::mt19937 rng(7 + kind);
		std::uniform_real_distribution<real_t> u(-1, 1);
		int crossings = 0;
		for (int q = 0; q < 1500; q++) {
			const Vector3 a = Vector3(u(rng), u(rng), u(rng)).normalized();
			// The far end turned from a by up to 0.03, 0.5, 2 or 3.1 radians.
			const real_t turns[] = { 0.03f, 0.5f, 2, 3.1f };
			const Vector3 side = a.cross(Vector3(u(rng), u(rng), u(rng))).normalized();
			const real_t angle = turns[q % 4] * (0.5f + 0.5f * (u(rng) + 1) / 2);
			const Vector3 b = a * std::cos(angle) + side * std::sin(angle);
			const int n = hull.arc_candidates(a, b, found.data(), edges, stamps.data(), uint32_t(q + 1));
			ASSERT_LE(n, edges);
			const std::vector<int> candidates(found.begin(), found.begin() + n);
			const Vector3 bxa = b.cross(a);
			std::vector<int> crossing;
			for (int e = 0; e < edges; e++) {
				const real_t *l = lanes + (e / 4) * 36 + (e & 3);
				const real_t cba = l[0] * bxa.x + l[4] * bxa.y + l[8] * bxa.z;
				const real_t dba = l[12] * bxa.x + l[16] * bxa.y + l[20] * bxa.z;
				const real_t adc = l[24] * a.x + l[28] * a.y + l[32] * a.z;
				const real_t bdc = l[24] * b.x + l[28] * b.y + l[32] * b.z;
				if (cba * dba < 0 && adc * bdc < 0 && cba * bdc > 0) {
					crossings++;
					crossing.push_back(e);
					EXPECT_TRUE(std::binary_search(candidates.begin(), candidates.end(), e)) << "query " << q << " edge " << e;
				}
			}
			const int m = hull.crossing_arc_candidates(a, b, bxa, crossing_found.data(), crossing_stamps.data(), uint32_t(q + 1));
			std::vector<int> got(crossing_found.begin(), crossing_found.begin() + m);
			std::sort(got.begin(), got.end());
			EXPECT_EQ(got, crossing) << "query " << q;
		}
		EXPECT_GT(crossings, 1500);
	}
}

// Each run of a walkable hull's faces and of its edges keeps the least box
// of its normals (for an edge, both of its arc's ends): every normal within
// it, and each side of it met by one of them; so does each box of a few of
// its edges. The pair tests pass over a whole run or box by the box's
// corners, so a normal outside it would be an axis never tested. A round hull, a long one, a thin lens (long arcs round its
// rim, short ones crowding its broad sides) and a snapped cloud (faces of
// many corners, runs of a few normals).
TEST(ShapeSW, ConvexPolygonRunsKeepTheBoxOfTheirNormals) {
	DVector<Vector3> lens = table_cloud(0, 2000, 21);
	{
		DVector<Vector3>::Write w = lens.write();
		for (int i = 0; i < lens.size(); i++) {
			w[i] *= Vector3(1.3f, 0.12f, 1.3f);
		}
	}
	const struct {
		const char *name;
		DVector<Vector3> points;
	} cases[] = {
		{ "sphere 1500", table_cloud(0, 1500, 20) },
		{ "lens 2000", lens },
		{ "snapped 2000", table_cloud(2, 2000, 22) },
		{ "ellipsoid 1500", table_cloud(1, 1500, 23) },
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		ConvexPolygonShapeSW hull;
		hull.set_data(c.points);
		ASSERT_TRUE(hull.is_walkable());
		const int run = ConvexPolygonShapeSW::WALK_RUN;
		const struct {
			const Vector3 *normals;
			const ConvexPolygonShapeSW::NormalRun *runs;
			int count; // normals
			int per_item;
		} tables[] = {
			{ hull.get_walk_face_normals(), hull.get_walk_face_runs(), hull.get_mesh().faces.size(), 1 },
			{ hull.get_walk_edge_normals(), hull.get_walk_edge_runs(), hull.get_mesh().edges.size() * 2, 2 },
		};
		for (const auto &t : tables) {
			SCOPED_TRACE(t.per_item == 1 ? "faces" : "edges");
			const int per_run = run * t.per_item;
			for (int r = 0; r * per_run < t.count; r++) {
				const ConvexPolygonShapeSW::NormalRun &nr = t.runs[r];
				Vector3 low(INFINITY, INFINITY, INFINITY), high(-INFINITY, -INFINITY, -INFINITY);
				for (int k = r * per_run; k < MIN(t.count, (r + 1) * per_run); k++) {
					for (int a = 0; a < 3; a++) {
						low[a] = MIN(low[a], t.normals[k][a]);
						high[a] = MAX(high[a], t.normals[k][a]);
					}
				}
				ASSERT_EQ(nr.low, low) << "run " << r;
				ASSERT_EQ(nr.high, high) << "run " << r;
			}
		}
		// The edges' boxes of a few arcs each, with the least half of
		// their arcs: an arc outside its box, or shorter than its half says,
		// is an axis a pair test would pass over untested.
		const int box = ConvexPolygonShapeSW::WALK_BOX;
		const Vector3 *normals = hull.get_walk_edge_normals();
		const int edges = hull.get_mesh().edges.size();
		for (int b = 0; b * box < edges; b++) {
			const ConvexPolygonShapeSW::NormalBox &nb = hull.get_walk_edge_boxes()[b];
			Vector3 low(INFINITY, INFINITY, INFINITY), high(-INFINITY, -INFINITY, -INFINITY);
			real_t least_half = 1;
			for (int e = b * box; e < MIN(edges, (b + 1) * box); e++) {
				for (int k = e * 2; k < e * 2 + 2; k++) {
					for (int a = 0; a < 3; a++) {
						low[a] = MIN(low[a], normals[k][a]);
						high[a] = MAX(high[a], normals[k][a]);
					}
				}
				least_half = MIN(least_half, (normals[e * 2] + normals[e * 2 + 1]).length() * 0.5f);
			}
			ASSERT_EQ(nb.low, low) << "box " << b;
			ASSERT_EQ(nb.high, high) << "box " << b;
			ASSERT_EQ(nb.least_half, least_half) << "box " << b;
		}
	}
}

// A walkable hull's climbs must end where a scan of every hull point does,
// whichever hull point they start from. A cloud snapped to a grid has flat
// patches with points inside them: along the normal of such a patch their
// dots tie (or differ by rounding alone), so a climb started inside the
// patch towards the far side found no neighbour higher and stopped, a whole
// hull's height short. Every corner of every face starts a climb along the
// face's normal both ways; round clouds, snapped ones, and a cylinder,
// whose caps are level ground of a hundred corners and more.
TEST(ShapeSW, ConvexPolygonClimbsEndAtTheScansExtremes) {
	const struct {
		int count;
		real_t grid; // 0: not snapped
		uint32_t seed;
		bool cylinder = false;
	} clouds[] = { { 800, 0, 1 }, { 500, 0.25f, 2 }, { 1000, 0.1f, 1 }, { 3000, 0.05f, 1 }, { 2000, 0, 3, true } };
	for (const auto &c : clouds) {
		SCOPED_TRACE(std::to_string(c.count) + " points, grid " + std::to_string(c.grid) + (c.cylinder ? ", cylinder" : ""));
		std::mt19937 rng(c.seed);
		std::normal_distribution<real_t> g;
		std::uniform_real_distribution<real_t> u(0, 1);
		DVector<Vector3> pts;
		for (int i = 0; i < c.count; i++) {
			Vector3 p = Vector3(g(rng), g(rng), g(rng)).normalized();
			if (c.cylinder) {
				// Radius 1, caps at y = +-0.5, a third of the points on them.
				const real_t a = u(rng) * real_t(2 * Math_PI);
				const real_t r = i % 3 ? 1 : std::sqrt(u(rng));
				p = Vector3(std::cos(a) * r, i % 3 ? u(rng) - 0.5f : (i % 2 ? 0.5f : -0.5f), std::sin(a) * r);
			}
			if (c.grid > 0) {
				p = Vector3(std::round(p.x / c.grid) * c.grid, std::round(p.y / c.grid) * c.grid, std::round(p.z / c.grid) * c.grid);
			}
			pts.push_back(p);
		}
		ConvexPolygonShapeSW hull;
		hull.set_data(pts);
		ASSERT_TRUE(hull.is_walkable());
		const Geometry::MeshData &mesh = hull.get_mesh();
		int short_climbs = 0;
		for (int f = 0; f < mesh.faces.size(); f++) {
			const Vector3 axis = mesh.faces[f].plane.normal;
			real_t lo = 0, hi = 0;
			ASSERT_TRUE(hull.project_local(axis, lo, hi));
			for (int sign = -1; sign <= 1; sign += 2) {
				for (int k = 0; k < mesh.faces[f].indices.size(); k++) {
					const Vector3 &p = mesh.vertices[hull.climb(axis, mesh.faces[f].indices[k], sign)];
					const real_t d = axis.x * p.x + axis.y * p.y + axis.z * p.z;
					short_climbs += d != (sign > 0 ? hi : lo);
				}
			}
			// The projections started from the first hull point with a corner
			// of the face as the hint, and from the last answers.
			const int corner = mesh.faces[f].indices[0];
			int from = -1, low = -1, high = -1;
			real_t mn = 0, mx = 0;
			short_climbs += hull.project_side(axis, Transform(), from, f % 2 == 0, corner) != (f % 2 == 0 ? hi : lo);
			hull.project_walk(axis, Transform(), low, high, mn, mx, corner);
			short_climbs += (mn != lo) + (mx != hi);
		}
		EXPECT_EQ(short_climbs, 0);
	}
}

TEST(ShapeSW, Projections) {
	auto sphere = make_configured<SphereShapeSW>(1);
	auto box = make_configured<BoxShapeSW>(Vector3(1, 2, 3));
	auto capsule = make_configured<CapsuleShapeSW>(capsule_data(1, 2));
	auto hull = make_configured<ConvexPolygonShapeSW>(box_points(Vector3(1, 2, 3)));
	auto mesh = make_configured<ConcavePolygonShapeSW>(vec3_array({ Vector3(0, 0, 0), Vector3(4, 0, 0), Vector3(0, 5, 0) }));
	auto hmap = make_configured<HeightMapShapeSW>(heightmap_data(2, 2, 1, { 0, 1, 2, 3 }));
	FaceShapeSW face;
	face.vertex[0] = Vector3(0, 0, 0);
	face.vertex[1] = Vector3(1, 0, 0);
	face.vertex[2] = Vector3(0, 1, 0);
	Transform scaled(Matrix3().scaled(Vector3(2, 2, 2)), Vector3(0, 10, 0));
	Transform quarter = turned(Vector3(0, 0, 1), Math_PI / 2, Vector3(5, 0, 0));

	struct {
		const char *name;
		const ShapeSW *shape;
		Vector3 axis;
		Transform xf;
		real_t min, max;
	} cases[] = {
		{ "sphere scaled by 2", sphere.get(), Vector3(0, 1, 0), scaled, 8, 12 },
		{ "box turned a quarter about z", box.get(), Vector3(1, 0, 0), quarter, 3, 7 },
		{ "capsule along its axis", capsule.get(), Vector3(0, 0, 1), at(0, 0, 1), -1, 3 },
		{ "capsule across", capsule.get(), Vector3(1, 0, 0), at(0, 0, 1), -1, 1 },
		{ "hull turned", hull.get(), Vector3(1, 0, 0), quarter, 3, 7 },
		{ "face", &face, Vector3(1, 1, 0).normalized(), Transform(), 0, Math_SQRT12 },
		{ "mesh", mesh.get(), Vector3(0, 1, 0), at(0, -1, 0), -1, 4 },
		{ "height map from its box", hmap.get(), Vector3(0, 1, 0), Transform(), 0, 3 },
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.name);
		real_t mn = 99, mx = -99;
		c.shape->project_range(c.axis, c.xf, mn, mx);
		EXPECT_NEAR(mn, c.min, 1e-5f);
		EXPECT_NEAR(mx, c.max, 1e-5f);
	}

	real_t mn = 5, mx = 5;
	PlaneShapeSW plane;
	plane.project_range(Vector3(0, 1, 0), at(1, 2, 3), mn, mx);
	EXPECT_EQ(mn, -10000000);
	EXPECT_EQ(mx, 10000000);
	RayShapeSW ray;
	ray.project_range(Vector3(0, 1, 0), at(1, 2, 3), mn, mx);
	EXPECT_EQ(mn, 0);
	EXPECT_EQ(mx, 1);
	// Shapes without vertices: the mesh gives [0, 0], the hull writes nothing.
	ConcavePolygonShapeSW empty_mesh;
	empty_mesh.project_range(Vector3(0, 1, 0), Transform(), mn, mx);
	EXPECT_EQ(mn, 0);
	EXPECT_EQ(mx, 0);
	ConvexPolygonShapeSW empty_hull;
	mn = 7;
	empty_hull.project_range(Vector3(0, 1, 0), Transform(), mn, mx);
	EXPECT_EQ(mn, 7);
}

TEST(ShapeSW, SegmentHits) {
	auto plane = make_configured<PlaneShapeSW>(Plane(Vector3(0, 1, 0), 1));
	auto floor = make_configured<PlaneShapeSW>(Plane(Vector3(0, 1, 0), 0));
	auto wall = make_configured<PlaneShapeSW>(Plane(Vector3(1, 0, 0), 0.5f));
	auto ray = make_configured<RayShapeSW>(5);
	auto sphere = make_configured<SphereShapeSW>(1);
	auto box = make_configured<BoxShapeSW>(Vector3(1, 1, 1));
	auto capsule = make_configured<CapsuleShapeSW>(capsule_data(1, 2));
	auto hull = make_configured<ConvexPolygonShapeSW>(box_points(Vector3(1, 1, 1)));
	FaceShapeSW face;
	face.vertex[0] = Vector3(-1, -1, 0);
	face.vertex[1] = Vector3(1, -1, 0);
	face.vertex[2] = Vector3(0, 1, 0);
	face.normal = Vector3(0, 0, -1);

	struct {
		const char *name;
		const ShapeSW *shape;
		Vector3 from, to;
		bool hit;
		Vector3 point, normal;
	} cases[] = {
		{ "plane from above", plane.get(), Vector3(0, 5, 0), Vector3(0, -5, 0), true, Vector3(0, 1, 0), Vector3(0, 1, 0) },
		{ "plane from below: the plane's own normal", plane.get(), Vector3(0, -5, 0), Vector3(0, 5, 0), true, Vector3(0, 1, 0), Vector3(0, 1, 0) },
		{ "plane, parallel", plane.get(), Vector3(0, 5, 0), Vector3(5, 5, 0), false, Vector3(), Vector3() },
		// Ends whose difference passes the float range: the crossing was at
		// a NaN height, or a zero normal component times the infinite
		// difference hid it.
		{ "plane, segment past the float range", floor.get(), Vector3(1, -3e38f, 0.5f), Vector3(0.25f, 3e38f, 0.5f), true, Vector3(0.625f, 0, 0.5f), Vector3(0, 1, 0) },
		{ "plane, segment past the float range along the plane's zero normal component", wall.get(), Vector3(1, -3e38f, 0), Vector3(0, 3e38f, 0), true, Vector3(0.5f, 0, 0), Vector3(1, 0, 0) },
		{ "plane, segment past the float range, short of it", floor.get(), Vector3(-3e38f, 5, 0), Vector3(3e38f, 1, 0), false, Vector3(), Vector3() },
		{ "plane, segment past the float range, parallel", floor.get(), Vector3(-3e38f, 5, 0), Vector3(3e38f, 5, 0), false, Vector3(), Vector3() },
		{ "plane, segment to infinity", floor.get(), Vector3(0, 5, 0), Vector3(0, -INFINITY, 0), false, Vector3(), Vector3() },
		{ "ray never", ray.get(), Vector3(0, 0, -1), Vector3(0, 0, 9), false, Vector3(), Vector3() },
		{ "sphere", sphere.get(), Vector3(5, 0, 0), Vector3(-5, 0, 0), true, Vector3(1, 0, 0), Vector3(1, 0, 0) },
		{ "sphere from inside", sphere.get(), Vector3(0, 0, 0), Vector3(5, 0, 0), false, Vector3(), Vector3() },
		{ "sphere, segment too short", sphere.get(), Vector3(1.000001f, 0, 0), Vector3(1.000002f, 0, 0), false, Vector3(), Vector3() },
		// Longer than the float range: its length and direction are taken in double.
		{ "sphere, segment past the float range", sphere.get(), Vector3(-2e38f, -0.0625f, 0), Vector3(3e38f, -0.0625f, 0), true, Vector3(-std::sqrt(1 - 0.0625f * 0.0625f), -0.0625f, 0), Vector3(-std::sqrt(1 - 0.0625f * 0.0625f), -0.0625f, 0) },
		{ "sphere, segment past the float range, beside it", sphere.get(), Vector3(-2e38f, 5, 0), Vector3(3e38f, 5, 0), false, Vector3(), Vector3() },
		{ "box", box.get(), Vector3(5, 0, 0), Vector3(-5, 0, 0), true, Vector3(1, 0, 0), Vector3(1, 0, 0) },
		{ "box from inside: its start, no normal", box.get(), Vector3(0.5f, 0, 0), Vector3(5, 0, 0), true, Vector3(0.5f, 0, 0), Vector3() },
		{ "box, segment past the float range", box.get(), Vector3(-3e38f, 0.5f, 0.25f), Vector3(3e38f, 0.5f, 0.25f), true, Vector3(-1, 0.5f, 0.25f), Vector3(-1, 0, 0) },
		{ "box, segment past the float range, from above", box.get(), Vector3(0.5f, 3e38f, 0), Vector3(0.5f, -3e38f, 0), true, Vector3(0.5f, 1, 0), Vector3(0, 1, 0) },
		{ "box, segment past the float range, beside it", box.get(), Vector3(-3e38f, 5, 0), Vector3(3e38f, 5, 0), false, Vector3(), Vector3() },
		{ "capsule top ball", capsule.get(), Vector3(0, 0, 10), Vector3(0, 0, -10), true, Vector3(0, 0, 2), Vector3(0, 0, 1) },
		{ "capsule cylinder", capsule.get(), Vector3(5, 0, 0), Vector3(-5, 0, 0), true, Vector3(1, 0, 0), Vector3(1, 0, 0) },
		{ "capsule bottom ball", capsule.get(), Vector3(0, 5, -1.5f), Vector3(0, -5, -1.5f), true, Vector3(0, std::sqrt(0.75f), -1.5f), Vector3(0, std::sqrt(0.75f), -0.5f) },
		{ "hull", hull.get(), Vector3(0.5f, 0.25f, 5), Vector3(0.5f, 0.25f, -5), true, Vector3(0.5f, 0.25f, 1), Vector3(0, 0, 1) },
		{ "hull from inside", hull.get(), Vector3(0, 0, 0), Vector3(0, 0, 5), false, Vector3(), Vector3() },
		{ "face from the side its normal leaves", &face, Vector3(0, 0, 5), Vector3(0, 0, -5), true, Vector3(0, 0, 0), Vector3(0, 0, 1) },
		{ "face from the other side", &face, Vector3(0, 0, -5), Vector3(0, 0, 5), true, Vector3(0, 0, 0), Vector3(0, 0, -1) },
		{ "face, parallel", &face, Vector3(-5, 0, 0), Vector3(5, 0, 0), false, Vector3(), Vector3() },
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.name);
		Vector3 point(7, 7, 7), normal(7, 7, 7);
		ASSERT_EQ(c.shape->intersect_segment(c.from, c.to, point, normal), c.hit);
		if (c.hit) {
			EXPECT_TRUE(near(point, c.point));
			EXPECT_TRUE(near(normal, c.normal.normalized()));
		} else {
			EXPECT_EQ(point, Vector3(7, 7, 7));
			EXPECT_EQ(normal, Vector3(7, 7, 7));
		}
	}
}

TEST(ShapeSW, MomentsOfInertia) {
	auto sphere = make_configured<SphereShapeSW>(2);
	auto box = make_configured<BoxShapeSW>(Vector3(1, 2, 3));
	auto capsule = make_configured<CapsuleShapeSW>(capsule_data(1, 2));
	auto cube = make_configured<ConvexPolygonShapeSW>(box_points(Vector3(1, 1, 1)));
	auto hull = make_configured<ConvexPolygonShapeSW>(box_points(Vector3(1, 2, 3)));
	auto hmap = make_configured<HeightMapShapeSW>(heightmap_data(2, 2, 1, { 0, 1, 2, 3 }));
	// A flat hull has a zero moment about its normal and finite others: the
	// body inverts only components above zero. (The hull builder reports
	// its flat steps; the hull is built all the same.)
	std::unique_ptr<ConvexPolygonShapeSW> flat;
	{
		ErrorCapture hull_builder;
		flat = make_configured<ConvexPolygonShapeSW>(vec3_array({ Vector3(-1, 0, -1), Vector3(1, 0, -1), Vector3(1, 0, 1), Vector3(-1, 0, 1) }));
	}
	PlaneShapeSW plane;
	RayShapeSW ray;
	FaceShapeSW face;
	struct {
		const char *name;
		const ShapeSW *shape;
		float mass;
		Vector3 expected;
	} cases[] = {
		{ "sphere", sphere.get(), 5, Vector3(8, 8, 8) },
		{ "box", box.get(), 3, Vector3(13, 10, 5) },
		{ "capsule: its bounding box", capsule.get(), 3, Vector3(5, 5, 2) },
		{ "cube hull", cube.get(), 3, Vector3(2, 2, 2) },
		{ "box hull", hull.get(), 3, Vector3(13, 10, 5) },
		{ "height map: its box", hmap.get(), 3, Vector3(2.5f, 0.5f, 2.5f) },
		{ "flat hull", flat.get(), 3, Vector3(1, 2, 1) },
		{ "plane", &plane, 3, Vector3() },
		{ "ray", &ray, 3, Vector3() },
		{ "face", &face, 3, Vector3() },
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.name);
		EXPECT_TRUE(near(c.shape->get_moment_of_inertia(c.mass), c.expected));
	}
}

TEST(ShapeSW, MeshTreeLayout) {
	// One triangle: a single leaf.
	auto one = make_configured<ConcavePolygonShapeSW>(vec3_array({ Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0) }));
	ASSERT_EQ(one->get_bvh().size(), 1);
	EXPECT_EQ(one->get_bvh()[0].left, -1);
	EXPECT_EQ(one->get_bvh()[0].right, -1);
	EXPECT_EQ(one->get_bvh()[0].face_index, 0);
	EXPECT_EQ(one->get_bvh()[0].aabb, one->get_aabb());

	// Four triangles along x, given out of order: the root's right child
	// follows its whole left subtree, and the leaves run in x order.
	real_t xs[4] = { 30, 0, 20, 10 };
	DVector<Vector3> tris;
	for (real_t x : xs) {
		tris.push_back(Vector3(x, 0, 0));
		tris.push_back(Vector3(x + 1, 0, 0));
		tris.push_back(Vector3(x, 1, 0));
	}
	auto four = make_configured<ConcavePolygonShapeSW>(tris);
	const Vector<ConcavePolygonShapeSW::BVH> &bvh = four->get_bvh();
	ASSERT_EQ(bvh.size(), 7);
	EXPECT_EQ(bvh[0].face_index, -1);
	EXPECT_EQ(bvh[0].left, 1);
	EXPECT_EQ(bvh[0].right, 4);
	EXPECT_EQ(bvh[1].left, 2);
	EXPECT_EQ(bvh[1].right, 3);
	int leaves[4] = { bvh[2].face_index, bvh[3].face_index, bvh[5].face_index, bvh[6].face_index };
	EXPECT_EQ(leaves[0], 1);
	EXPECT_EQ(leaves[1], 3);
	EXPECT_EQ(leaves[2], 2);
	EXPECT_EQ(leaves[3], 0);
	EXPECT_TRUE(four->get_data() == Variant(tris));

	// Two triangles overlapped by one box come out left (smaller x) first,
	// each with its own vertices in the one reused face; a box that only
	// touches a triangle's box reports nothing.
	FaceCollector got;
	four->cull(AABB(Vector3(0.5f, 0, -1), Vector3(10, 1, 2)), FaceCollector::callback, &got);
	ASSERT_EQ(got.faces.size(), 2u);
	EXPECT_EQ(got.faces[0].vertices[0], Vector3(0, 0, 0));
	EXPECT_EQ(got.faces[1].vertices[0], Vector3(10, 0, 0));
	EXPECT_TRUE(near(got.normals[0], Vector3(0, 0, -1)));
	got.faces.clear();
	four->cull(AABB(Vector3(1, 0, -1), Vector3(2, 1, 2)), FaceCollector::callback, &got);
	EXPECT_TRUE(got.faces.empty());

	// An empty list clears the mesh: zero box, no tree, no hits.
	CountingOwner owner;
	four->add_owner(&owner);
	four->set_data(DVector<Vector3>());
	EXPECT_EQ(owner.changes, 1);
	EXPECT_EQ(four->get_aabb(), AABB());
	EXPECT_EQ(four->get_bvh().size(), 0);
	four->cull(AABB(Vector3(-100, -100, -100), Vector3(200, 200, 200)), FaceCollector::callback, &got);
	EXPECT_TRUE(got.faces.empty());
	Vector3 p, n;
	EXPECT_FALSE(four->intersect_segment(Vector3(0.2f, 0.2f, 5), Vector3(0.2f, 0.2f, -5), p, n));
	EXPECT_EQ(four->get_support(Vector3(1, 0, 0)), Vector3());
	four->remove_owner(&owner);
}

// A triangle from x = -1e30 to 5 has a box whose pos + size, in float,
// ends at 0: a cull at x from 1 to 2 missed it, and missed the triangle at
// 1 to 3 beside it too, under the tree node that merged both boxes.
TEST(ShapeSW, MeshCullFindsFacesReachingFromFarAway) {
	auto mesh = make_configured<ConcavePolygonShapeSW>(vec3_array({ Vector3(-1e30f, 0, 0), Vector3(5, 0, 0), Vector3(5, 1, 1),
			Vector3(1, 0, 0), Vector3(3, 0, 0), Vector3(3, 1, 1), Vector3(2, 0, 0), Vector3(2, 0, 0), Vector3(2, 0, 0) }));
	FaceCollector got;
	mesh->cull(AABB(Vector3(1.5f, 0, 0), Vector3(0.25f, 1, 1)), FaceCollector::callback, &got);
	ASSERT_EQ(got.faces.size(), 2u);
	EXPECT_EQ(got.faces[0].vertices[1], Vector3(5, 0, 0));
	EXPECT_EQ(got.faces[1].vertices[1], Vector3(3, 0, 0));
	// Past the small faces' ends only the long one is found: its box can
	// end no nearer to 5 than the next float after -1e30 + 1e30, 7.6e22.
	got.faces.clear();
	mesh->cull(AABB(Vector3(6, 0, 0), Vector3(1, 1, 1)), FaceCollector::callback, &got);
	ASSERT_EQ(got.faces.size(), 1u);
	EXPECT_EQ(got.faces[0].vertices[0], Vector3(-1e30f, 0, 0));
}

TEST(ShapeSW, MeshSegments) {
	// Two stacked triangles, the upper one wound the other way.
	auto mesh = make_configured<ConcavePolygonShapeSW>(vec3_array({
	    Vector3(-5, -5, 0),
	    Vector3(5, -5, 0),
	    Vector3(0, 5, 0),
	    Vector3(-5, -5, 1),
	    Vector3(0, 5, 1),
	    Vector3(5, -5, 1),
	}));
	Vector3 p, n;
	ASSERT_TRUE(mesh->intersect_segment(Vector3(0, 0, 5), Vector3(0, 0, -5), p, n));
	EXPECT_TRUE(near(p, Vector3(0, 0, 1)));
	EXPECT_TRUE(near(n, Vector3(0, 0, 1)));
	ASSERT_TRUE(mesh->intersect_segment(Vector3(0, 0, -5), Vector3(0, 0, 5), p, n));
	EXPECT_TRUE(near(p, Vector3(0, 0, 0)));
	EXPECT_TRUE(near(n, Vector3(0, 0, -1)));
	// Starting on the upper triangle: only the lower one.
	ASSERT_TRUE(mesh->intersect_segment(Vector3(0, 0, 1), Vector3(0, 0, -5), p, n));
	EXPECT_TRUE(near(p, Vector3(0, 0, 0)));
	EXPECT_FALSE(mesh->intersect_segment(Vector3(-9, 0, 0.5f), Vector3(9, 0, 0.5f), p, n));
}

// Random triangles against random boxes and segments: the tree's answers
// equal a scan of every triangle.
TEST(ShapeSW, MeshCullAndSegmentsMatchBruteForce) {
	std::mt19937 rng(24);
	std::vector<Face3> tris;
	DVector<Vector3> data;
	for (int i = 0; i < 300; i++) {
		Vector3 c = random_vector(rng, -20, 20);
		Face3 f(c + random_vector(rng, -2, 2), c + random_vector(rng, -2, 2), c + random_vector(rng, -2, 2));
		tris.push_back(f);
		for (int k = 0; k < 3; k++) {
			data.push_back(f.vertices[k]);
		}
	}
	auto mesh = make_configured<ConcavePolygonShapeSW>(data);

	for (int q = 0; q < 200; q++) {
		SCOPED_TRACE(q);
		AABB box(random_vector(rng, -25, 25), random_vector(rng, 0, 8));
		FaceCollector got;
		mesh->cull(box, FaceCollector::callback, &got);
		std::vector<Face3> expected;
		for (const Face3 &f : tris) {
			if (face_box(f).intersects(box)) {
				expected.push_back(f);
			}
		}
		sort_faces(got.faces);
		sort_faces(expected);
		ASSERT_EQ(got.faces.size(), expected.size());
		for (size_t i = 0; i < expected.size(); i++) {
			EXPECT_TRUE(same_face(got.faces[i], expected[i]));
		}

		Vector3 from = random_vector(rng, -30, 30), to = random_vector(rng, -30, 30);
		Vector3 dir = (to - from).normalized();
		real_t best = 1e20f;
		Vector3 best_point;
		for (const Face3 &f : tris) {
			Vector3 hit;
			if (Geometry::segment_cast_hits_triangle(from, to, f.vertices[0], f.vertices[1], f.vertices[2], &hit)) {
				real_t d = dir.dot(hit) - dir.dot(from);
				if (d > 0 && d < best) {
					best = d;
					best_point = hit;
				}
			}
		}
		Vector3 p, n;
		ASSERT_EQ(mesh->intersect_segment(from, to, p, n), best < 1e20f);
		if (best < 1e20f) {
			EXPECT_TRUE(near(p, best_point, 0));
			EXPECT_LE(n.dot(dir), 0);
		}
	}
}

TEST(ShapeSW, HeightMapBoxAndQueries) {
	HeightMapShapeSW h;
	h.set_data(heightmap_data(2, 2, 1, { 0, 1, 2, 3 }));
	EXPECT_EQ(h.get_aabb(), AABB(Vector3(0, 0, 0), Vector3(1, 3, 1)));
	EXPECT_EQ(h.get_support(Vector3(1, 1, 1)), Vector3(1, 3, 1));
	EXPECT_EQ(h.get_support(Vector3(-1, -1, -1)), Vector3(0, 0, 0));
	EXPECT_TRUE(supports(h, Vector3(0, 1, 0)).empty());
	EXPECT_EQ(h.get_width(), 2);
	EXPECT_EQ(h.get_cell_size(), 1);

	ErrorCapture errors;
	EXPECT_TRUE(h.get_data().get_type() == Variant::NIL);
	ASSERT_EQ(errors.count(), 1u);
	EXPECT_EQ(errors.texts()[0], "Method/Function Failed, returning: Variant()");
}

// A corner at a height of -1e29 beside heights of 1: the first triangle's
// box made as pos and size ended at 0, and a cull from 0.5 to 0.75 up missed
// the triangle that reaches to 1 there. The flat second one stays out.
TEST(ShapeSW, HeightMapCullFindsAFaceBesideADeepCorner) {
	HeightMapShapeSW h;
	h.set_data(heightmap_data(2, 2, 1, { -1e29f, 1, 1, 1 }));
	FaceCollector got;
	h.cull(AABB(Vector3(0.1f, 0.5f, 0.1f), Vector3(0.1f, 0.25f, 0.1f)), FaceCollector::callback, &got);
	ASSERT_EQ(got.faces.size(), 1u);
	EXPECT_EQ(got.faces[0].vertices[0], Vector3(0, -1e29f, 0));
}

// The height map hands out two faces per cell to cull and to segments, so
// it collides and blocks rays like the triangle mesh of its surface.
TEST(ShapeSW, HeightMapFacesMatchBruteForce) {
	std::mt19937 rng(7);
	const int w = 9, d = 6;
	const real_t cell = 1.5f;
	std::vector<real_t> heights;
	std::uniform_real_distribution<real_t> hd(-2, 2);
	for (int i = 0; i < w * d; i++) {
		heights.push_back(hd(rng));
	}
	HeightMapShapeSW h;
	h.set_data(heightmap_data(w, d, cell, heights));
	std::vector<Face3> tris = heightmap_triangles(w, d, cell, heights);

	FaceCollector all;
	h.cull(AABB(Vector3(-100, -100, -100), Vector3(200, 200, 200)), FaceCollector::callback, &all);
	ASSERT_EQ(all.faces.size(), tris.size());
	for (size_t i = 0; i < all.normals.size(); i++) {
		EXPECT_GT(all.normals[i].y, 0) << "faces look up";
	}

	for (int q = 0; q < 300; q++) {
		SCOPED_TRACE(q);
		AABB box(random_vector(rng, -3, 14), random_vector(rng, 0, 4));
		FaceCollector got;
		h.cull(box, FaceCollector::callback, &got);
		std::vector<Face3> expected;
		for (const Face3 &f : tris) {
			if (face_box(f).intersects(box)) {
				expected.push_back(f);
			}
		}
		sort_faces(got.faces);
		sort_faces(expected);
		ASSERT_EQ(got.faces.size(), expected.size());
		for (size_t i = 0; i < expected.size(); i++) {
			EXPECT_TRUE(same_face(got.faces[i], expected[i]));
		}

		// Segments from above the field to below it, and some along it.
		Vector3 from = random_vector(rng, -3, 15), to = random_vector(rng, -3, 15);
		from.y = q % 3 ? 4 : hd(rng);
		to.y = q % 3 ? -4 : hd(rng);
		Vector3 dir = (to - from).normalized();
		real_t best = 1e20f;
		Vector3 best_point;
		for (const Face3 &f : tris) {
			Vector3 hit;
			if (Geometry::segment_cast_hits_triangle(from, to, f.vertices[0], f.vertices[1], f.vertices[2], &hit)) {
				real_t dist = dir.dot(hit) - dir.dot(from);
				if (dist > 0 && dist < best) {
					best = dist;
					best_point = hit;
				}
			}
		}
		Vector3 p, n;
		bool hit = h.intersect_segment(from, to, p, n);
		ASSERT_EQ(hit, best < 1e20f) << text(from) << " -> " << text(to);
		if (hit) {
			EXPECT_TRUE(near(p, best_point, 1e-4f));
			EXPECT_LE(n.dot(dir), 0);
		}
	}

	// A vertical segment straight down onto a cell corner region.
	Vector3 p, n;
	ASSERT_TRUE(h.intersect_segment(Vector3(2, 10, 2), Vector3(2, -10, 2), p, n));
	EXPECT_NEAR(p.x, 2, 1e-5f);
	EXPECT_NEAR(p.z, 2, 1e-5f);
	// Beside the grid nothing is hit.
	EXPECT_FALSE(h.intersect_segment(Vector3(-1, 10, 2), Vector3(-1, -10, 2), p, n));
	// A single row of points has no cells.
	HeightMapShapeSW row;
	row.set_data(heightmap_data(3, 1, 1, { 0, 0, 0 }));
	FaceCollector none;
	row.cull(AABB(Vector3(-10, -10, -10), Vector3(20, 20, 20)), FaceCollector::callback, &none);
	EXPECT_TRUE(none.faces.empty());
	EXPECT_FALSE(row.intersect_segment(Vector3(1, 5, 0), Vector3(1, -5, 0), p, n));
}
