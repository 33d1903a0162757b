// The 3D shape resources: what each sends to its server shape, the owner
// notices and "changed" signals of their setters, their outlines and debug
// meshes, and a round trip through both resource formats.

#include <set>

#include "scene/resources/box_shape.h"
#include "scene/resources/capsule_shape.h"
#include "scene/resources/concave_polygon_shape.h"
#include "scene/resources/convex_polygon_shape.h"
#include "scene/resources/plane_shape.h"
#include "scene/resources/ray_shape.h"
#include "scene/resources/sphere_shape.h"
#include "servers/physics/physics_server_sw.h"
#include "tests/scene/resources/resource_test_server.h"
#include "tests/scene/resources/scene_resource_test_util.h"

namespace {

// Counts the resource_changed notices of the resources it owns.
class ShapeOwner : public Object {
	OV_CLASS(ShapeOwner, Object);

public:
	// Never reset, so each test makes its own owner and compares the count from zero.
	int notices = 0;
	void resource_changed(const RES &p_res) { notices++; }
	// The class derives from plain Object, which has no resource_changed to override, so the
	// notice can only find the method by its bound name.
	static void _bind_methods() { ObjectTypeDB::bind_method(_MD("resource_changed", "res"), &ShapeOwner::resource_changed); }
};

// Brings up the physics server that holds the shapes and the visual server that holds their
// meshes. The shapes are locals of the test bodies, so they are released before TearDown deletes
// the servers.
class ShapeTest : public SceneResourceTest<ShapeOwner, RayShape, SphereShape, BoxShape, CapsuleShape, PlaneShape,
                                           ConvexPolygonShape, ConcavePolygonShape> {
protected:
	PhysicsServerSW *ps = nullptr;
	ResourceTestServer *vs = nullptr; // the debug meshes live in it

	void SetUp() override {
		SceneResourceTest::SetUp();
		// SetUp runs again for each test on a new fixture, while this flag lasts for the whole
		// process, so the extension is added a single time.
		static bool once = false;
		if (!once) {
			once = true;
			ObjectTypeDB::add_resource_base_extension("shp", "Shape");
		}
		ps = memnew(PhysicsServerSW);
		vs = memnew(ResourceTestServer);
	}
	void TearDown() override {
		// The servers go in the reverse of the order they were made, and before the base fixture
		// takes down what it set up.
		memdelete(vs);
		memdelete(ps);
		SceneResourceTest::TearDown();
	}
	// Answers what the server holds, which can differ from the resource's own field, as the
	// negative radius below shows. The capture keeps the "not configured" error of a shape without
	// data out of the test output; a test that counts those errors must therefore read the shape
	// another way.
	Variant sent(const Ref<Shape> &p_shape) {
		ErrorCapture quiet;
		return ps->shape_get_data(p_shape->get_rid());
	}
};

void expect_near(const Vector3 &p_got, const Vector3 &p_want) {
	EXPECT_NEAR(p_got.x, p_want.x, 1e-5);
	EXPECT_NEAR(p_got.y, p_want.y, 1e-5);
	EXPECT_NEAR(p_got.z, p_want.z, 1e-5);
}

TEST_F(ShapeTest, NewShapesSendTheirDefaultsAndOutlines) {
	// The round outlines advance one degree per step, so the second point of an arc of radius 1 is
	// (sin 1°, cos 1°) in that arc's plane.
	const double s1 = Math::sin(Math::deg2rad(1.0)), c1 = Math::cos(Math::deg2rad(1.0));
	// The outline field counts vertices, two per line, and first holds the leading ones to
	// compare. An empty first leaves only the count to check.
	struct Case {
		Ref<Shape> shape;
		PhysicsServer::ShapeType type;
		int outline;
		std::vector<Vector3> first;
	};
	// The order matters: the checks after the loop pick shapes by index. The sphere draws three
	// arcs, 6 vertices, at each step from 0 to 360 degrees, and 361 * 6 = 2166. The box has 12
	// edges, so 24 vertices. The plane has four sides and its normal, so 10.
	std::vector<Case> cases = {
		{ memnew(SphereShape), PhysicsServer::SHAPE_SPHERE, 2166,
		  { Vector3(0, 0, 1), Vector3(s1, 0, c1), Vector3(0, 0, 1), Vector3(0, s1, c1), Vector3(0, 1, 0), Vector3(s1, c1, 0) } },
		{ memnew(CapsuleShape), PhysicsServer::SHAPE_CAPSULE, 2888,
		  { Vector3(0, 1, 0.5), Vector3(s1, c1, 0.5), Vector3(0, 1, -0.5), Vector3(s1, c1, -0.5), Vector3(0, 1, 0.5),
		    Vector3(0, 1, -0.5), Vector3(0, 1, 0.5), Vector3(0, c1, 0.5 + s1) } },
		{ memnew(PlaneShape), PhysicsServer::SHAPE_PLANE, 10,
		  { Vector3(10, 0, -10), Vector3(10, 0, 10), Vector3(10, 0, 10), Vector3(-10, 0, 10), Vector3(-10, 0, 10),
		    Vector3(-10, 0, -10), Vector3(-10, 0, -10), Vector3(10, 0, -10), Vector3(0, 0, 0), Vector3(0, 3, 0) } },
		{ memnew(BoxShape), PhysicsServer::SHAPE_BOX, 24,
		  { Vector3(1, -1, -1), Vector3(-1, -1, -1), Vector3(1, -1, 1), Vector3(1, -1, -1) } },
		{ memnew(RayShape), PhysicsServer::SHAPE_RAY, 2, { Vector3(), Vector3(0, 0, 1) } },
		{ memnew(ConvexPolygonShape), PhysicsServer::SHAPE_CONVEX_POLYGON, 0, {} },
	};
	for (Case &c : cases) {
		SCOPED_TRACE(c.shape->get_type().utf8().get_data());
		EXPECT_EQ(ps->shape_get_type(c.shape->get_rid()), c.type);
		Vector<Vector3> lines = c.shape->_gen_debug_mesh_lines();
		// Fatal on purpose, since the loop below indexes the list and would run past the end of a
		// shorter one.
		ASSERT_EQ(lines.size(), c.outline);
		for (size_t i = 0; i < c.first.size(); i++)
			expect_near(lines[i], c.first[i]);
		EXPECT_EQ(c.shape->get_save_type(), "Shape");
		EXPECT_EQ(c.shape->get_base_extension(), "shp");
	}
	// The sphere's last step retraces its first.
	Vector<Vector3> sphere = cases[0].shape->_gen_debug_mesh_lines();
	for (int i = 0; i < 6; i++)
		expect_near(sphere[2160 + i], sphere[i]);

	EXPECT_EQ(double(sent(cases[0].shape)), 1.0);
	// The capsule is the one shape here whose data is a dictionary; both of its values are read by
	// key.
	Dictionary capsule = sent(cases[1].shape);
	EXPECT_EQ(double(capsule["radius"]), 1.0);
	EXPECT_EQ(double(capsule["height"]), 1.0);
	EXPECT_EQ(Plane(sent(cases[2].shape)), Plane(0, 1, 0, 0));
	EXPECT_EQ(Vector3(sent(cases[3].shape)), Vector3(1, 1, 1));
	// The polygon shapes send nothing until given points.
	EXPECT_EQ(sent(cases[5].shape).get_type(), Variant::NIL);
}

TEST_F(ShapeTest, SettersSendNotifyOwnersAndOnlyRaysAndHullsSignal) {
	struct Case {
		Ref<Shape> shape;
		const char *property;
		Variant value;
		int changed;
	};
	DVector<Vector3> three;
	three.push_back(Vector3());
	three.push_back(Vector3(1, 0, 0));
	three.push_back(Vector3(0, 1, 0));
	// The ray's length is already 1, so its row also shows that setting an equal value still
	// notifies and signals. The rows for the sphere and the hull are used again after the loop.
	std::vector<Case> cases = {
		{ memnew(RayShape), "length", 1.0, 1 },
		{ memnew(SphereShape), "radius", -1.0, 0 },
		{ memnew(BoxShape), "extents", Vector3(1, 2, 3), 0 },
		{ memnew(CapsuleShape), "height", 2.0, 0 },
		{ memnew(PlaneShape), "plane", Plane(0, 0, 1, 2), 0 },
		{ memnew(ConvexPolygonShape), "points", three, 1 },
	};
	for (Case &c : cases) {
		SCOPED_TRACE(c.property);
		ShapeOwner *owner = memnew(ShapeOwner);
		c.shape->register_owner(owner);
		// Made anew for each row, so the count starts at zero, and connected before the set so
		// that the signal is not missed.
		ChangeCounter counter(c.shape.ptr());
		c.shape->set(c.property, c.value);
		EXPECT_EQ(owner->notices, 1);
		EXPECT_EQ(counter.count, c.changed);
		// The shape lives on in the table after this pass, so the owner has to be taken off its
		// list before it is deleted.
		c.shape->unregister_owner(owner);
		memdelete(owner);
	}
	// A negative radius is kept and sent; the engine keeps its size.
	EXPECT_EQ(double(sent(cases[1].shape)), 1.0);
	// The outline is computed from the resource's own radius, not from the server's: the first
	// vertex (0, 0, 1) times -1 gives (0, 0, -1).
	expect_near(cases[1].shape->_gen_debug_mesh_lines()[0], Vector3(0, 0, -1));
	// Three points: sent, but no hull to outline.
	EXPECT_EQ(DVector<Vector3>(sent(cases[5].shape)).size(), 3);
	EXPECT_EQ(cases[5].shape->_gen_debug_mesh_lines().size(), 0);
}

TEST_F(ShapeTest, OutlinesOfPolygonShapes) {
	// A cube's hull: each of its 12 edges once.
	Ref<ConvexPolygonShape> cube = memnew(ConvexPolygonShape);
	DVector<Vector3> corners;
	// The three bits of i choose x, y and z, so i = 6 gives (0, 1, 1), and the eight corners of
	// the unit cube come out once each.
	for (int i = 0; i < 8; i++)
		corners.push_back(Vector3(i & 1, (i >> 1) & 1, (i >> 2) & 1));
	cube->set_points(corners);
	Vector<Vector3> hull = cube->_gen_debug_mesh_lines();
	// The loop reads hull[i + 1], which stays in range only for an even count.
	ASSERT_EQ(hull.size() % 2, 0);
	// Vectors of floats are used because they have an ordering the set can sort by. Putting the
	// smaller end first with minmax makes a-b and b-a the same key, so an edge drawn in both
	// directions counts as a repeat.
	std::set<std::pair<std::vector<float>, std::vector<float>>> edges;
	for (int i = 0; i < hull.size(); i += 2) {
		std::vector<float> a = { hull[i].x, hull[i].y, hull[i].z }, b = { hull[i + 1].x, hull[i + 1].y, hull[i + 1].z };
		EXPECT_TRUE(edges.insert(std::minmax(a, b)).second) << "an edge twice";
	}

	// One triangle: three sides, the greater point first, in key order.
	Ref<ConcavePolygonShape> tri = memnew(ConcavePolygonShape);
	ShapeOwner *owner = memnew(ShapeOwner);
	tri->register_owner(owner);
	DVector<Vector3> faces;
	faces.push_back(Vector3(0, 0, 0));
	faces.push_back(Vector3(1, 0, 0));
	faces.push_back(Vector3(0, 1, 0));
	tri->set_faces(faces);
	EXPECT_EQ(owner->notices, 1);
	Vector<Vector3> lines = tri->_gen_debug_mesh_lines();
	// Points compare by x first, so (1, 0, 0) is greater than (0, 1, 0). Sorted by the greater end
	// and then the lesser, the side ending in (0, 1, 0) comes first and the two from (1, 0, 0)
	// follow.
	const Vector3 want[] = { Vector3(0, 1, 0), Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0) };
	ASSERT_EQ(lines.size(), 6);
	for (int i = 0; i < 6; i++)
		EXPECT_EQ(lines[i], want[i]) << i;

	// A second triangle sharing a side (the other way round): five sides.
	faces.push_back(Vector3(0, 1, 0));
	faces.push_back(Vector3(1, 0, 0));
	faces.push_back(Vector3(1, 1, 0));
	tri->set("data", faces); // no notice through "data"
	EXPECT_EQ(owner->notices, 1);
	// Two triangles have six sides, less the shared one: five lines, ten vertices.
	EXPECT_EQ(tri->_gen_debug_mesh_lines().size(), 10);
	tri->unregister_owner(owner);
	memdelete(owner);

	// Seven vertices are refused by the server; the old faces stay.
	DVector<Vector3> seven = faces;
	seven.push_back(Vector3(5, 5, 5));
	{
		// Held in its own block so that the count covers this one call.
		ErrorCapture errors;
		tri->set_faces(seven);
		EXPECT_EQ(errors.count(), 1u);
	}
	EXPECT_EQ(tri->get_faces().size(), 6);

	Ref<ConcavePolygonShape> empty = memnew(ConcavePolygonShape);
	// Opened around direct calls instead of sent(), whose own capture would swallow the errors
	// counted here.
	ErrorCapture errors;
	EXPECT_EQ(empty->get_faces().size(), 0);
	EXPECT_EQ(empty->get("data").get_type(), Variant::NIL);
	EXPECT_EQ(empty->_gen_debug_mesh_lines().size(), 0);
	EXPECT_EQ(errors.count(), 3u); // the server's "not configured", once per read
}

TEST_F(ShapeTest, DebugMeshIsBuiltOnceAndVerticesAreAppended) {
	Ref<BoxShape> box = memnew(BoxShape);
	Ref<Mesh> mesh = box->get_debug_mesh();
	ASSERT_TRUE(mesh.is_valid());
	ASSERT_EQ(mesh->get_surface_count(), 1);
	EXPECT_EQ(mesh->surface_get_primitive_type(0), Mesh::PRIMITIVE_LINES);
	EXPECT_EQ(DVector<Vector3>(mesh->surface_get_arrays(0)[Mesh::ARRAY_VERTEX]).size(), 24);
	EXPECT_TRUE(mesh->surface_get_material(0).is_null()); // no scene tree runs
	box->set_extents(Vector3(5, 5, 5));
	// The mesh is cached at the first request, so a later change of the extents hands back the
	// same object.
	EXPECT_EQ(box->get_debug_mesh(), mesh);

	// An empty outline gives a mesh without surfaces, kept as it is.
	Ref<ConvexPolygonShape> hull = memnew(ConvexPolygonShape);
	// Asking before the points are set fixes the empty mesh in the cache; the hull given
	// afterwards does not fill it.
	Ref<Mesh> empty = hull->get_debug_mesh();
	EXPECT_EQ(empty->get_surface_count(), 0);
	DVector<Vector3> corners;
	for (int i = 0; i < 8; i++)
		corners.push_back(Vector3(i & 1, (i >> 1) & 1, (i >> 2) & 1));
	hull->set_points(corners);
	EXPECT_EQ(hull->get_debug_mesh(), empty);
	EXPECT_EQ(empty->get_surface_count(), 0);

	DVector<Vector3> array;
	for (int i = 0; i < 5; i++)
		array.push_back(Vector3(i, i, i));
	// The outline is computed afresh with the new extents, not taken from the cached mesh. Its 24
	// vertices go behind the 5 already there, and its first, (5, -5, -5), is moved up by 10 to (5,
	// 5, -5).
	box->add_vertices_to_array(array, Transform(Matrix3(), Vector3(0, 10, 0)));
	ASSERT_EQ(array.size(), 29);
	EXPECT_EQ(array[4], Vector3(4, 4, 4));
	EXPECT_EQ(array[5], Vector3(5, 5, -5));
	Ref<ConvexPolygonShape> none = memnew(ConvexPolygonShape);
	none->add_vertices_to_array(array, Transform());
	EXPECT_EQ(array.size(), 29);
}

TEST_F(ShapeTest, ShapesRoundTripThroughBothFormats) {
	for (const char *ext : { "res", "xml" }) {
		SCOPED_TRACE(ext);
		Ref<CapsuleShape> capsule = memnew(CapsuleShape);
		// Both values differ from the defaults of 1, so a loader that skipped them would be
		// noticed.
		capsule->set_radius(0.5);
		capsule->set_height(3);
		Ref<CapsuleShape> c2 = save_and_load(capsule, (String("capsule.") + ext).utf8().get_data());
		ASSERT_TRUE(c2.is_valid());
		EXPECT_FLOAT_EQ(c2->get_radius(), 0.5f);
		EXPECT_FLOAT_EQ(c2->get_height(), 3);

		Ref<PlaneShape> plane = memnew(PlaneShape);
		plane->set_plane(Plane(1, 0, 0, -4));
		Ref<PlaneShape> p2 = save_and_load(plane, (String("plane.") + ext).utf8().get_data());
		ASSERT_TRUE(p2.is_valid());
		EXPECT_EQ(p2->get_plane(), Plane(1, 0, 0, -4));

		Ref<ConvexPolygonShape> hull = memnew(ConvexPolygonShape);
		DVector<Vector3> pts;
		pts.push_back(Vector3(1, 2, 3));
		pts.push_back(Vector3(4, 5, 6));
		hull->set_points(pts);
		Ref<ConvexPolygonShape> h2 = save_and_load(hull, (String("hull.") + ext).utf8().get_data());
		ASSERT_TRUE(h2.is_valid());
		ASSERT_EQ(h2->get_points().size(), 2);
		EXPECT_EQ(h2->get_points()[1], Vector3(4, 5, 6));
		// Checks that loading also reached the new server shape, not just the resource's points.
		EXPECT_EQ(DVector<Vector3>(sent(h2)).size(), 2);

		// The faces go to the file through "data", from the server shape.
		Ref<ConcavePolygonShape> soup = memnew(ConcavePolygonShape);
		DVector<Vector3> faces;
		faces.push_back(Vector3(0, 0, 0));
		faces.push_back(Vector3(1, 0, 0));
		faces.push_back(Vector3(0, 0, 1));
		soup->set_faces(faces);
		Ref<ConcavePolygonShape> s2 = save_and_load(soup, (String("soup.") + ext).utf8().get_data());
		ASSERT_TRUE(s2.is_valid());
		ASSERT_EQ(s2->get_faces().size(), 3);
		EXPECT_EQ(s2->get_faces()[2], Vector3(0, 0, 1));
	}
}

} // namespace
