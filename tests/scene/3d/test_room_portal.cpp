#include "scene/3d/camera.h"
#include "scene/3d/mesh_instance.h"
#include "scene/3d/portal.h"
#include "scene/3d/room_instance.h"
#include "tests/scene/3d/test_geometry.h"
#include "tests/scene/3d/tree_3d_test.h"

#include <cmath>

namespace {

// The 12 triangles of the box [p_min, p_max].
DVector<Face3> box_faces(const Vector3 &p_min, const Vector3 &p_max) {
	Vector3 c[8];
	for (int i = 0; i < 8; i++)
		c[i] = Vector3(i & 1 ? p_max.x : p_min.x, i & 2 ? p_max.y : p_min.y, i & 4 ? p_max.z : p_min.z);
	const int quads[6][4] = { { 0, 1, 3, 2 }, { 4, 6, 7, 5 }, { 0, 4, 5, 1 }, { 2, 3, 7, 6 }, { 0, 2, 6, 4 }, { 1, 5, 7, 3 } };
	DVector<Face3> faces;
	for (const auto &q : quads) {
		faces.push_back(Face3(c[q[0]], c[q[1]], c[q[2]]));
		faces.push_back(Face3(c[q[0]], c[q[2]], c[q[3]]));
	}
	return faces;
}

class RoomPortalTest : public Tree3DTest {
protected:
	void SetUp() override {
		Tree3DTest::SetUp();
		register_3d_test_types();
	}
};

TEST_F(RoomPortalTest, RoomBoundsComeFromTheSubtreeInRoomSpace) {
	Room *room = add<Room>(root(), "Room", Vector3(100, 0, 0)); // the room's own place does not count
	EXPECT_EQ(room->get_aabb(), AABB());
	EXPECT_EQ(room->get_faces(0xffffffff).size(), 0);

	// Only lights, cameras and the like: nothing to build from.
	add<Spatial>(room, "Empty");
	room->compute_room_from_subtree();
	EXPECT_TRUE(room->get_room().is_null());

	// A 4 x 2 x 2 box placed at (1, 0, 0) in the room, below a plain Spatial
	// at (0, 1, 0), and a second box 1 x 1 x 1 at (-3, 0, 0).
	Spatial *mid = add<Spatial>(room, "Mid", Vector3(0, 1, 0));
	TestGeometry *a = add<TestGeometry>(mid, "A", Vector3(1, 0, 0));
	a->faces = box_faces(Vector3(-2, -1, -1), Vector3(2, 1, 1));
	TestGeometry *b = add<TestGeometry>(room, "B", Vector3(-3, 0, 0));
	b->faces = box_faces(Vector3(0, 0, 0), Vector3(1, 1, 1));
	b->faces_mask = 1; // offers nothing for solid faces
	room->compute_room_from_subtree();
	ASSERT_TRUE(room->get_room().is_valid());
	// The wrap grows the faces' box by 0.01 a side and snaps to a grid of
	// at most 20 cells an axis: the bounds hold the box, within one cell.
	AABB bounds = room->get_aabb();
	const AABB expected(Vector3(-1, 0, -1), Vector3(4, 2, 2));
	const float cell = 4.02f / 4; // the longest axis, 4 cells of about 1 unit
	for (int i = 0; i < 3; i++) {
		EXPECT_LE(bounds.pos[i], expected.pos[i] + 1e-3) << i;
		EXPECT_GE(bounds.pos[i], expected.pos[i] - cell) << i;
		EXPECT_GE(bounds.pos[i] + bounds.size[i], expected.pos[i] + expected.size[i] - 1e-3) << i;
		EXPECT_LE(bounds.pos[i] + bounds.size[i], expected.pos[i] + expected.size[i] + cell) << i;
	}
	EXPECT_GT(room->get_room()->get_geometry_hint().size(), 0);

	// Now B offers its faces too: the bounds reach x = -3.
	b->faces_mask = 2;
	room->compute_room_from_subtree();
	bounds = room->get_aabb();
	EXPECT_LE(bounds.pos.x, -3 + 1e-3);
	EXPECT_LE(bounds.pos.y, 0 + 1e-3);
}

TEST_F(RoomPortalTest, RoomSoundAndNesting) {
	Room *outer = add<Room>(root(), "Outer");
	Node *plain = memnew(Node);
	outer->add_child(plain);
	Room *inner = add<Room>(plain, "Inner");
	Room *innermost = add<Room>(inner, "Innermost");
	EXPECT_EQ(outer->get_level(), 0);
	EXPECT_EQ(inner->get_level(), 1);
	EXPECT_EQ(innermost->get_level(), 2);

	const RID sound_room = outer->get_sound_room();
	outer->set_simulate_acoustics(true);
	outer->set_simulate_acoustics(true);
	EXPECT_TRUE(outer->is_simulating_acoustics());
	outer->set_translation(Vector3(1, 2, 3));
	flush();
	EXPECT_EQ(outer->get_sound_room(), sound_room);
	root()->remove_child(outer);
	root()->add_child(outer);
	EXPECT_EQ(outer->get_sound_room(), sound_room);

	// Setting the bounds inside the tree tells the subtree.
	scene_log().clear();
	LogNode *watcher = memnew(LogNode("W"));
	innermost->add_child(watcher);
	Ref<RoomBounds> bounds = memnew(RoomBounds);
	int told = 0;
	watcher->on_notification = [&](LogNode *, int p_what) {
		if (p_what == Room::NOTIFICATION_ROOM_CHANGED)
			told++;
	};
	outer->set_room(bounds);
	outer->set_room(bounds);
	EXPECT_EQ(told, 2);
	EXPECT_EQ(vs->instance_get_base(outer->get_instance()), bounds->get_rid());
	outer->set_room(Ref<RoomBounds>());
	EXPECT_EQ(told, 3);
	EXPECT_EQ(vs->instance_get_base(outer->get_instance()), RID());
	watcher->on_notification = nullptr;
}

// A room's contents show when the camera stands in the room, however the
// bounds came: set before the contents entered, set after (at run time),
// computed from the contents, or cleared again (the contents then show as
// exterior geometry). No step reports anything.
TEST_F(RoomPortalTest, ContentsShowWhateverTheOrderOfBoundsAndChildren) {
	Camera *cam = add<Camera>(root(), "Cam", Vector3(0, 0, 5));
	cam->make_current();
	Ref<Mesh> box = memnew(Mesh);
	{
		DVector<Vector3> v;
		DVector<Face3> faces = box_faces(Vector3(-1, -1, -1), Vector3(1, 1, 1));
		for (int i = 0; i < faces.size(); i++)
			for (int j = 0; j < 3; j++)
				v.push_back(faces[i].vertices[j]);
		Array arrays;
		arrays.resize(VisualServer::ARRAY_MAX);
		arrays[VisualServer::ARRAY_VERTEX] = v;
		box->add_surface(Mesh::PRIMITIVE_TRIANGLES, arrays);
	}
	auto bounds_around_camera = [] {
		Ref<RoomBounds> b = memnew(RoomBounds);
		BSP_Tree tree;
		tree.from_aabb(AABB(Vector3(-10, -10, -10), Vector3(20, 20, 20)));
		b->set_bounds(tree);
		return b;
	};
	auto drawn = [&]() {
		frame();
		rasterizer.clear_frame();
		vs->draw();
		for (const RecordingRasterizer::GeometryAdd &g : rasterizer.geometry)
			if (g.rid == box->get_rid())
				return true;
		return false;
	};
	struct Case {
		const char *what;
		bool bounds_first;
		bool computed;
	};
	const Case cases[] = {
		{ "bounds before the contents", true, false },
		{ "bounds after the contents", false, false },
		{ "bounds computed from the contents", false, true },
	};
	for (const Case &c : cases) {
		ErrorCapture errors;
		Room *room = add<Room>(root(), "Room");
		if (c.bounds_first)
			room->set_room(bounds_around_camera());
		Spatial *mid = add<Spatial>(room, "Mid");
		MeshInstance *mi = add<MeshInstance>(mid, "Box");
		mi->set_mesh(box);
		if (c.computed) {
			// Walls all round: a box holding the camera, computed from a
			// second, hidden-from-view mesh around everything.
			MeshInstance *walls = add<MeshInstance>(room, "Walls");
			walls->set_scale(Vector3(10, 10, 10));
			walls->set_mesh(box);
			room->compute_room_from_subtree();
			ASSERT_TRUE(room->get_room().is_valid()) << c.what;
		} else if (!c.bounds_first) {
			room->set_room(bounds_around_camera());
		}
		EXPECT_EQ(vs->instance_get_room(mi->get_instance()), room->get_instance()) << c.what;
		EXPECT_TRUE(drawn()) << c.what;
		// New bounds for the room, and the same ones again: still held.
		room->set_room(bounds_around_camera());
		EXPECT_EQ(vs->instance_get_room(mi->get_instance()), room->get_instance()) << c.what << ", new bounds";
		room->set_room(room->get_room());
		EXPECT_EQ(vs->instance_get_room(mi->get_instance()), room->get_instance()) << c.what << ", same bounds";
		room->set_room(Ref<RoomBounds>());
		EXPECT_EQ(vs->instance_get_room(mi->get_instance()), RID()) << c.what;
		EXPECT_TRUE(drawn()) << c.what << ", cleared";
		EXPECT_EQ(errors.count(), 0u) << c.what << ": " << (errors.count() ? errors.get()[0].error : "");
		root()->remove_child(room);
		memdelete(room);
	}
}

TEST_F(RoomPortalTest, PortalOutlineFacesAndSavedForm) {
	Portal *p = add<Portal>(root(), "P");
	const Vector<Point2> square = p->get_shape();
	ASSERT_EQ(square.size(), 4);
	EXPECT_EQ(square[0], Point2(-1, 1));
	EXPECT_EQ(square[3], Point2(-1, -1));
	const DVector<float> saved = p->get("shape");
	const float expected[] = { -1, 1, 1, 1, 1, -1, -1, -1 };
	ASSERT_EQ(saved.size(), 8);
	for (int i = 0; i < 8; i++)
		EXPECT_EQ(saved[i], expected[i]);
	EXPECT_EQ(vs->instance_get_base(p->get_instance()).is_valid(), true);
	EXPECT_EQ(vs->portal_get_connect_range(vs->instance_get_base(p->get_instance())), 0.8f);

	// A triangle: three faces around its centre, for solid faces only.
	Vector<Point2> tri;
	tri.push_back(Point2(0, 0));
	tri.push_back(Point2(1, 0));
	tri.push_back(Point2(0, 1));
	p->set_shape(tri);
	EXPECT_EQ(p->get_faces(1).size(), 0);
	const DVector<Face3> faces = p->get_faces(3);
	ASSERT_EQ(faces.size(), 3);
	EXPECT_NEAR(faces[0].vertices[0].x, 1.0f / 3, 1e-6);
	EXPECT_NEAR(faces[0].vertices[0].y, 1.0f / 3, 1e-6);
	EXPECT_EQ(faces[2].vertices[1], Vector3(0, 1, 0));
	EXPECT_EQ(faces[2].vertices[2], Vector3(0, 0, 0));

	// An odd-length saved outline is refused and changes nothing.
	ErrorCapture errors;
	DVector<float> odd;
	odd.push_back(1);
	odd.push_back(2);
	odd.push_back(3);
	bool valid = true;
	p->set("shape", odd, &valid);
	EXPECT_EQ(p->get_shape().size(), 3);
	EXPECT_EQ(errors.texts(), (std::vector<std::string>{ "Condition ' src_coords_size%2 ' is true. returned: false" }));
	// An outline with a point that is not finite, a negative or non-finite
	// distance or range: refused, the old values kept.
	errors.clear();
	DVector<float> bad;
	for (float v : { 0.0f, 0.0f, NAN, 1.0f, 1.0f, 1.0f })
		bad.push_back(v);
	p->set("shape", bad);
	Vector<Point2> inf_tri = tri;
	inf_tri.set(1, Point2(INFINITY, 0));
	p->set_shape(inf_tri);
	EXPECT_EQ(p->get_shape().size(), 3);
	EXPECT_EQ(p->get_shape()[1], Point2(1, 0));
	p->set_disable_distance(-1);
	p->set_disable_distance(NAN);
	p->set_connect_range(-0.5f);
	p->set_connect_range(INFINITY);
	EXPECT_EQ(p->get_disable_distance(), 50);
	EXPECT_EQ(p->get_connect_range(), 0.8f);
	EXPECT_EQ(vs->portal_get_disable_distance(vs->instance_get_base(p->get_instance())), 50);
	EXPECT_EQ(vs->portal_get_connect_range(vs->instance_get_base(p->get_instance())), 0.8f);
	const std::string shape = "Condition ' !std::isfinite(p_shape[i].x) || !std::isfinite(p_shape[i].y) ' is true.";
	const std::string distance = "Condition ' !std::isfinite(p_distance) || p_distance < 0 ' is true.";
	const std::string range = "Condition ' !std::isfinite(p_range) || p_range < 0 ' is true.";
	EXPECT_EQ(errors.texts(), (std::vector<std::string>{ shape, shape, distance, distance, range, range }));
	p->set_disable_distance(0); // no limit
	EXPECT_EQ(p->get_disable_distance(), 0);

	p->set("shape", DVector<float>());
	EXPECT_EQ(p->get_shape().size(), 0);
	EXPECT_EQ(p->get_faces(2).size(), 0);
	EXPECT_EQ(p->get_aabb(), AABB());
}

} // namespace
