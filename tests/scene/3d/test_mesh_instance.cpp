// MeshInstance on the recording visual server: the morph properties and
// their weights, the skeleton binding, faces by usage, and the two
// collision builders' bodies and shapes.

#include "scene/3d/body_shape.h"
#include "scene/3d/mesh_instance.h"
#include "scene/3d/physics_body.h"
#include "scene/resources/concave_polygon_shape.h"
#include "scene/resources/convex_polygon_shape.h"
#include "tests/scene/3d/test_geometry.h"
#include "tests/scene/3d/tree_3d_test.h"
#include "tests/support/core_test_support.h"

namespace {

class MeshInstanceTest : public Tree3DTest {
protected:
	// Types are registered after the base setup and before any test creates a node.
	void SetUp() override {
		Tree3DTest::SetUp();
		register_3d_test_types();
	}
	// Two triangles of the unit square in the XY plane, or a lines-only mesh.
	static Ref<Mesh> square(bool p_lines = false) {
		Ref<Mesh> m = memnew(Mesh);
		DVector<Vector3> v;
		// There is no index array, so each three points form one triangle and the shared corners
		// (0,0,0) and (1,1,0) appear twice. That makes six vertices for four corners, a count the
		// collision tests rely on.
		for (const Vector3 &p : { Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(1, 1, 0), Vector3(0, 0, 0), Vector3(1, 1, 0), Vector3(0, 1, 0) })
			v.push_back(p);
		Array arrays;
		// The array needs a slot for every vertex attribute; those left nil are absent from the
		// surface.
		arrays.resize(VisualServer::ARRAY_MAX);
		arrays[VisualServer::ARRAY_VERTEX] = v;
		// As lines the same six points are three segments, so the mesh has vertices but no faces.
		m->add_surface(p_lines ? Mesh::PRIMITIVE_LINES : Mesh::PRIMITIVE_TRIANGLES, arrays);
		return m;
	}
	// Keeps the order of the property list, because the order is part of what the tests check.
	static std::vector<std::string> morph_names(Object *p_object) {
		List<PropertyInfo> props;
		p_object->get_property_list(&props);
		std::vector<std::string> out;
		for (const List<PropertyInfo>::Element *E = props.front(); E; E = E->next())
			if (String(E->get().name).begins_with("morph/"))
				out.push_back(String(E->get().name).utf8().get_data());
		return out;
	}
};

TEST_F(MeshInstanceTest, MorphPropertiesFollowTheMeshAndSendTheirWeights) {
	MeshInstance *mi = add<MeshInstance>(root(), "Face");
	EXPECT_EQ(mi->get_skeleton_path(), NodePath(".."));
	EXPECT_EQ(mi->get_aabb(), AABB());
	EXPECT_TRUE(morph_names(mi).empty());

	Ref<Mesh> m = memnew(Mesh);
	// Targets are added before the mesh is assigned, since the node builds its tracks in set_mesh.
	for (const char *name : { "smile", "blink" })
		m->add_morph_target(name);
	mi->set_mesh(m);
	// The list is sorted by name, while the server is addressed by the mesh's own order. "smile"
	// is listed second but was added first, so its weight goes to index 0 below.
	EXPECT_EQ(morph_names(mi), (std::vector<std::string>{ "morph/blink", "morph/smile" }));
	EXPECT_EQ(mi->get("morph/smile"), Variant(0.0f));

	vs->calls.clear();
	mi->set("morph/smile", 2.5f); // not clamped
	mi->set("morph/blink", 0.25f);
	EXPECT_EQ(vs->filtered("instance_set_morph_target_weight"), (std::vector<std::string>{
			"instance_set_morph_target_weight(" + vs->id(mi->get_instance()) + ",0,2.5)",
			"instance_set_morph_target_weight(" + vs->id(mi->get_instance()) + ",1,0.25)" }));
	EXPECT_EQ(mi->get("morph/smile"), Variant(2.5f));

	// The same mesh again resets the tracks without telling the server.
	vs->calls.clear();
	mi->set_mesh(m);
	// The node's value is back at 0 while the last weight the server received was 2.5.
	EXPECT_EQ(mi->get("morph/smile"), Variant(0.0f));
	EXPECT_EQ(vs->count("instance_set_morph_target_weight"), 0);

	// No mesh: no tracks, no base.
	mi->set_mesh(Ref<Mesh>());
	EXPECT_TRUE(morph_names(mi).empty());
	EXPECT_EQ(vs->instance_get_base(mi->get_instance()), RID());
	// Without its track the name is no longer a property, so the result is an empty Variant and
	// not 0.
	EXPECT_EQ(mi->get("morph/smile"), Variant());
}

TEST_F(MeshInstanceTest, SkeletonPathAndFacesByUsage) {
	Skeleton *sk = add<Skeleton>(root(), "Skeleton");
	MeshInstance *plain = add<MeshInstance>(root(), "Plain"); // parent is no skeleton
	// The default path ".." leads to the root, which is no skeleton, so nothing is bound.
	EXPECT_EQ(vs->instance_get_skeleton(plain->get_instance()), RID());

	vs->calls.clear();
	// Here ".." does find a skeleton, and entering the tree is enough to attach it, with one call.
	MeshInstance *skinned = add<MeshInstance>(sk, "Skinned");
	EXPECT_EQ(vs->filtered("instance_attach_skeleton"), (std::vector<std::string>{ "instance_attach_skeleton(" + vs->id(skinned->get_instance()) + "," + vs->id(sk->get_skeleton()) + ")" }));
	// The path starts at the mesh node itself, so ".." is needed to reach a sibling. Inside the
	// tree a new path takes effect at once.
	plain->set_skeleton_path(NodePath("../Skeleton"));
	EXPECT_EQ(vs->instance_get_skeleton(plain->get_instance()), sk->get_skeleton());

	skinned->set_mesh(square());
	EXPECT_EQ(skinned->get_aabb(), AABB(Vector3(0, 0, 0), Vector3(1, 1, 0)));
	// Usage values 1 and 2 both return the two triangles of the square, and 4 returns none.
	EXPECT_EQ(skinned->get_faces(1).size(), 2);
	EXPECT_EQ(skinned->get_faces(2).size(), 2);
	EXPECT_EQ(skinned->get_faces(4).size(), 0);
}

TEST_F(MeshInstanceTest, CollisionBuildersMakeABodyAndAShapeNode) {
	Spatial *owner = add<Spatial>(root(), "Owner");
	MeshInstance *floor = add<MeshInstance>(owner, "Floor");
	// The owner is set before the builder runs, because the builder passes it on to the body and
	// the shape node. Nodes without an owner are not saved with a scene.
	floor->set_owner(owner);
	floor->set_mesh(square());

	floor->create_trimesh_collision();
	// The body is a child of the mesh node, named after it with "_col" appended.
	StaticBody *body = floor->get_node(NodePath("Floor_col"))->cast_to<StaticBody>();
	ASSERT_NE(body, nullptr);
	EXPECT_EQ(body->get_owner(), owner);
	ASSERT_EQ(body->get_shape_count(), 1);
	EXPECT_EQ(body->get_shape_transform(0), Transform());
	Ref<ConcavePolygonShape> trimesh = body->get_shape(0);
	ASSERT_TRUE(trimesh.is_valid());
	const DVector<Vector3> corners = trimesh->get_faces();
	// Two triangles of three corners each, unindexed and in mesh order: corner 2 ends the first
	// triangle and corner 5 the second.
	ASSERT_EQ(corners.size(), 6);
	EXPECT_EQ(corners[2], Vector3(1, 1, 0));
	EXPECT_EQ(corners[5], Vector3(0, 1, 0));
	ASSERT_EQ(body->get_child_count(), 1);
	CollisionShape *cs = body->get_child(0)->cast_to<CollisionShape>();
	ASSERT_NE(cs, nullptr);
	// The shape node and the body's entry share one shape resource, and the count above shows that
	// it is registered once, not twice.
	EXPECT_EQ(cs->get_shape(), body->get_shape(0));
	EXPECT_EQ(cs->get_owner(), owner);

	// The convex builder: every vertex of every surface; no owner here.
	MeshInstance *rock = add<MeshInstance>(root(), "Rock");
	rock->set_mesh(square());
	rock->create_convex_collision();
	StaticBody *rock_body = rock->get_node(NodePath("Rock_col"))->cast_to<StaticBody>();
	ASSERT_NE(rock_body, nullptr);
	EXPECT_EQ(rock_body->get_owner(), nullptr);
	Ref<ConvexPolygonShape> convex = rock_body->get_shape(0);
	ASSERT_TRUE(convex.is_valid());
	// Vertices are taken over as they are: the repeated corners stay, so there are six points and
	// not four.
	EXPECT_EQ(convex->get_points().size(), 6);
	EXPECT_EQ(convex->get_points()[4], Vector3(1, 1, 0));

	// No mesh, or a mesh without triangles: the condition error, nothing added.
	const struct {
		Ref<Mesh> mesh;
		bool convex;
		bool adds;
	} cases[] = {
		{ Ref<Mesh>(), false, false },
		{ Ref<Mesh>(), true, false },
		{ square(true), false, false },
		{ Ref<Mesh>(memnew(Mesh)), true, true }, // an empty convex shape
	};
	for (const auto &c : cases) {
		MeshInstance *mi = add<MeshInstance>(root(), "Case");
		mi->set_mesh(c.mesh);
		ErrorCapture errors;
		if (c.convex)
			mi->create_convex_collision();
		else
			mi->create_trimesh_collision();
		EXPECT_EQ(mi->get_child_count(), c.adds ? 1 : 0);
		EXPECT_EQ(errors.count(), c.adds ? 0u : 1u);
		// The count is tested again because a failed expectation does not stop the test, and
		// reading entry 0 of an empty list would crash.
		if (!c.adds && errors.count()) {
			EXPECT_EQ(errors.get()[0].error, "Condition ' !static_body ' is true.");
		}
		// The node belongs to the tree, so its deletion is queued instead of done on the spot, and
		// its collision body goes with it.
		mi->queue_delete();
	}
}

} // namespace
