// CollisionShape under a StaticBody on the recording software server: the
// forward mode of the run time (the parent's stored list is the truth), the
// editor mode's rebuilds, the convex shape from a sibling mesh and the
// debug mesh child.

#include "scene/3d/area.h"
#include "scene/3d/body_shape.h"
#include "scene/3d/collision_polygon.h"
#include "scene/3d/mesh_instance.h"
#include "scene/resources/convex_polygon_shape.h"
#include "tests/scene/3d/physics_3d_nodes_test.h"
#include "tests/scene/3d/test_geometry.h"
#include "tests/support/core_test_support.h"

#include <gtest/gtest.h>

namespace {

class CollisionShapeTest : public Physics3DNodesTest {
protected:
	void SetUp() override {
		Physics3DNodesTest::SetUp();
		register_3d_test_types();
	}
	static Transform at(float p_x, float p_y = 0, float p_z = 0) { return Transform(Matrix3(), Vector3(p_x, p_y, p_z)); }
	// A mesh of one triangle with the given corners.
	static Ref<Mesh> triangle(const Vector3 &p_a, const Vector3 &p_b, const Vector3 &p_c) {
		Ref<Mesh> m = memnew(Mesh);
		DVector<Vector3> v;
		v.push_back(p_a);
		v.push_back(p_b);
		v.push_back(p_c);
		Array arrays;
		arrays.resize(VisualServer::ARRAY_MAX);
		arrays[VisualServer::ARRAY_VERTEX] = v;
		m->add_surface(Mesh::PRIMITIVE_TRIANGLES, arrays);
		return m;
	}
	static std::vector<MeshInstance *> debug_children(Node *p_node) {
		std::vector<MeshInstance *> out;
		for (int i = 0; i < p_node->get_child_count(); i++) {
			if (MeshInstance *mi = p_node->get_child(i)->cast_to<MeshInstance>()) {
				out.push_back(mi);
			}
		}
		return out;
	}
};

TEST_F(CollisionShapeTest, AtRunTimeTheNodeMovesItsEntryAndNothingElse) {
	// As a loaded scene has it: the body's stored list, then the child's
	// "shape", "trigger" and "_update_shape_index".
	StaticBody *body = add<StaticBody>(root(), "Body");
	const Ref<BoxShape> a = box(), b = box(2), c = box(3);
	body->add_shape(a, at(0));
	body->add_shape(b, at(1));
	body->add_shape(c, at(2));
	CollisionShape *cs = memnew(CollisionShape);
	cs->set("shape", c);
	cs->set("trigger", false);
	cs->set("_update_shape_index", 2);
	cs->set_translation(Vector3(2, 0, 0));
	body->add_child(cs);
	CollisionShape *unlinked = add<CollisionShape>(body, "Unlinked");
	rec->calls.clear();

	cs->set_translation(Vector3(7, 0, 0));
	EXPECT_EQ(body->get_shape_transform(2), at(7));
	EXPECT_EQ(server_shapes(body), (Phys3DLog{ sid(a) + "@(0,0,0)", sid(b) + "@(1,0,0)", sid(c) + "@(7,0,0)" }));
	rec->calls.clear();
	unlinked->set_translation(Vector3(9, 0, 0)); // index -1: nothing sent
	EXPECT_EQ(rec->take(), Phys3DLog{});

	// The shape and the trigger flag stay with the node.
	cs->set_shape(a);
	cs->set_trigger(true);
	EXPECT_EQ(rec->take(), Phys3DLog{});
	EXPECT_EQ(body->get_shape(2), Ref<Shape>(c));
	EXPECT_FALSE(body->is_shape_set_as_trigger(2));
	EXPECT_EQ(cs->get_shape(), Ref<Shape>(a));
	EXPECT_TRUE(cs->is_trigger());
	EXPECT_EQ(cs->get_collision_object_shape_index(), cs->_get_update_shape_index());

	// An index the list no longer has fails in the parent and changes nothing.
	body->remove_shape(2);
	ErrorCapture errors;
	cs->set_translation(Vector3(8, 0, 0));
	EXPECT_EQ(errors.texts(), std::vector<std::string>{ "Index p_shape_idx out of size (shapes.size())." });
	EXPECT_EQ(body->get_shape_count(), 2);
}

// Outside an editor a shape child adds nothing to its body, which then
// collides with nothing: the body is named once, however many such children
// it has; children tied to an entry of the list or holding a shape the list
// holds, children without a shape and the editor stay quiet.
TEST_F(CollisionShapeTest, ShapeChildrenNotOnTheBodyAreReportedOncePerBody) {
	const std::string first = "Body '/root/Crate' has a CollisionShape child ('Loose') whose shape is not on it: such children add no shape at run time; the shapes must be listed on the body itself.";
	const std::string second = "Body '/root/Floor' has a CollisionPolygon child ('Outline') whose shape is not on it: such children add no shape at run time; the shapes must be listed on the body itself.";
	const std::string third = "Area '/root/Zone' has a CollisionShape child ('Late') whose shape is not on it: such children add no shape at run time; the shapes must be listed on the area itself.";
	ErrorCapture errors;
	RigidBody *crate = add<RigidBody>(root(), "Crate");
	crate->add_shape(box(), at(0));
	CollisionShape *linked = memnew(CollisionShape);
	linked->set_shape(box());
	linked->set("_update_shape_index", 0);
	crate->add_child(linked);
	add<CollisionShape>(crate, "Empty"); // no shape: nothing to lose
	CollisionShape *same = memnew(CollisionShape); // the body holds its shape
	same->set_shape(crate->get_shape(0));
	crate->add_child(same);
	EXPECT_EQ(errors.count(), 0u);
	for (const char *name : { "Loose", "Loose2" }) {
		CollisionShape *loose = memnew(CollisionShape);
		loose->set_name(name);
		loose->set_shape(box());
		crate->add_child(loose);
	}
	EXPECT_EQ(crate->get_shape_count(), 1); // the behaviour stays
	EXPECT_EQ(errors.texts(), std::vector<std::string>{ first });
	EXPECT_EQ(errors.get()[0].type, HANDLER_TYPE_WARNING);

	StaticBody *floor = add<StaticBody>(root(), "Floor");
	CollisionPolygon *outline = add<CollisionPolygon>(floor, "Outline");
	Vector<Vector2> square;
	for (const Vector2 &p : { Vector2(0, 0), Vector2(1, 0), Vector2(1, 1) })
		square.push_back(p);
	outline->set_polygon(square);
	outline->set_polygon(square);
	// A shape given after entering counts too.
	Area *zone = add<Area>(root(), "Zone");
	CollisionShape *late = add<CollisionShape>(zone, "Late");
	late->set_shape(box());
	EXPECT_EQ(errors.texts(), (std::vector<std::string>{ first, second, third }));

	// Under the editor hint the children build the list: nothing to report.
	errors.clear();
	tree->set_editor_hint(true);
	StaticBody *edited = add<StaticBody>(root(), "Edited");
	CollisionShape *built = memnew(CollisionShape);
	built->set_shape(box());
	edited->add_child(built);
	tree->set_editor_hint(false);
	EXPECT_EQ(errors.count(), 0u);
}

TEST_F(CollisionShapeTest, AddingToACollisionObjectAppendsOneEntry) {
	StaticBody *body = memnew(StaticBody);
	for (int i = 0; i < 3; i++) {
		body->add_shape(box());
	}
	const Ref<SphereShape> s = sphere();
	CollisionShape *cs = memnew(CollisionShape);
	cs->set_shape(s);
	cs->set_trigger(true);
	cs->set_translation(Vector3(0, 4, 0));

	cs->_add_to_collision_object(body);
	EXPECT_EQ(cs->_get_update_shape_index(), 3);
	ASSERT_EQ(body->get_shape_count(), 4);
	EXPECT_EQ(body->get_shape(3), Ref<Shape>(s));
	EXPECT_EQ(body->get_shape_transform(3), at(0, 4));
	EXPECT_TRUE(body->is_shape_set_as_trigger(3));
	EXPECT_EQ(server_shapes(body).back(), sid(s) + "@(0,4,0)T");

	// Without a shape: nothing added, no index.
	CollisionShape *empty = memnew(CollisionShape);
	empty->_set_update_shape_index(5);
	empty->_add_to_collision_object(body);
	EXPECT_EQ(empty->_get_update_shape_index(), -1);
	EXPECT_EQ(body->get_shape_count(), 4);

	// Not a collision object: the error, nothing changed.
	ErrorCapture errors;
	Spatial *plain = memnew(Spatial);
	cs->_add_to_collision_object(plain);
	cs->_add_to_collision_object(nullptr);
	EXPECT_EQ(errors.texts(), (std::vector<std::string>{ "Condition ' !co ' is true.", "Condition ' !co ' is true." }));
	EXPECT_EQ(cs->_get_update_shape_index(), 3);
	memdelete(plain);
	memdelete(empty);
	memdelete(cs);
	memdelete(body);
}

TEST_F(CollisionShapeTest, AnUnparentedNodeIsNotAddedUntilItEntersATreeAgain) {
	StaticBody *body = add<StaticBody>(root(), "Body");
	CollisionShape *cs = add<CollisionShape>(body, "Shape");
	cs->set_shape(box());
	body->remove_child(cs);
	cs->_add_to_collision_object(body);
	EXPECT_EQ(body->get_shape_count(), 0);
	body->add_child(cs);
	cs->_add_to_collision_object(body);
	EXPECT_EQ(body->get_shape_count(), 1);
}

TEST_F(CollisionShapeTest, InTheEditorEveryChangeRebuildsTheParentFromItsChildren) {
	tree->set_editor_hint(true);
	StaticBody *body = add<StaticBody>(root(), "Body");
	const Ref<BoxShape> a = box(), b = box(2);
	CollisionShape *first = add<CollisionShape>(body, "First", Vector3(1, 0, 0));
	CollisionShape *second = add<CollisionShape>(body, "Second", Vector3(2, 0, 0));
	add<Spatial>(body, "Plain");

	first->set_shape(a);
	EXPECT_EQ(server_shapes(body), Phys3DLog{ sid(a) + "@(1,0,0)" });
	second->set_shape(b);
	second->set_trigger(true);
	EXPECT_EQ(server_shapes(body), (Phys3DLog{ sid(a) + "@(1,0,0)", sid(b) + "@(2,0,0)T" }));
	EXPECT_EQ(first->_get_update_shape_index(), 0);
	EXPECT_EQ(second->_get_update_shape_index(), 1);

	// Not updating the body: the new shape goes straight into the entry.
	second->set_updating_body(false);
	second->set_shape(a);
	EXPECT_EQ(body->get_shape(1), Ref<Shape>(a));
	EXPECT_EQ(server_shapes(body), (Phys3DLog{ sid(a) + "@(1,0,0)", sid(a) + "@(2,0,0)T" }));
	second->set_trigger(false);
	EXPECT_FALSE(body->is_shape_set_as_trigger(1));

	// Removing a child takes its entry away at the next rebuild.
	body->remove_child(first);
	second->set_updating_body(true);
	second->set_shape(b);
	EXPECT_EQ(server_shapes(body), Phys3DLog{ sid(b) + "@(2,0,0)" });
	EXPECT_EQ(second->_get_update_shape_index(), 0);
	memdelete(first);
}

TEST_F(CollisionShapeTest, AConvexShapeComesFromTheLastSiblingMesh) {
	StaticBody *body = add<StaticBody>(root(), "Body");
	CollisionShape *cs = add<CollisionShape>(body, "Shape");
	const Ref<BoxShape> kept = box();
	cs->set_shape(kept);

	// No mesh-instance sibling, or one without a mesh: unchanged.
	add<MeshInstance>(body, "NoMesh");
	cs->make_convex_from_brothers();
	EXPECT_EQ(cs->get_shape(), Ref<Shape>(kept));

	MeshInstance *near = add<MeshInstance>(body, "Near");
	near->set_mesh(triangle(Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0)));
	MeshInstance *far = add<MeshInstance>(body, "Far");
	far->set_mesh(triangle(Vector3(5, 0, 0), Vector3(6, 0, 0), Vector3(5, 1, 0)));
	cs->make_convex_from_brothers();
	const Ref<ConvexPolygonShape> convex = cs->get_shape();
	ASSERT_TRUE(convex.is_valid());
	const DVector<Vector3> points = convex->get_points();
	ASSERT_EQ(points.size(), 3);
	EXPECT_EQ(points[0], Vector3(5, 0, 0));

	CollisionShape *orphan = memnew(CollisionShape);
	orphan->make_convex_from_brothers(); // no parent: nothing
	EXPECT_TRUE(orphan->get_shape().is_null());
	memdelete(orphan);
	EXPECT_EQ(int(ObjectTypeDB::get_method(StringName("CollisionShape"), StringName("make_convex_from_brothers"))->get_hint_flags()), 3);
}

TEST_F(CollisionShapeTest, WithCollisionsDebuggedEachStayInTheTreeHasOneDebugMesh) {
	tree->set_debug_collisions_hint(true);
	StaticBody *body = add<StaticBody>(root(), "Body");
	Ref<BoxShape> a = box();
	CollisionShape *cs = memnew(CollisionShape);
	cs->set_shape(a);
	body->add_child(cs);
	std::vector<MeshInstance *> debug = debug_children(cs);
	ASSERT_EQ(debug.size(), 1u);
	EXPECT_EQ(debug[0]->get_mesh(), a->get_debug_mesh());

	// A later shape leaves the debug mesh as it was.
	cs->set_shape(sphere());
	EXPECT_EQ(debug_children(cs)[0]->get_mesh(), a->get_debug_mesh());

	for (int i = 0; i < 2; i++) {
		body->remove_child(cs);
		EXPECT_EQ(cs->get_child_count(), 0) << i; // freed at once, not left behind
		body->add_child(cs);
		EXPECT_EQ(debug_children(cs).size(), 1u) << i;
	}
	EXPECT_EQ(debug_children(cs)[0]->get_mesh(), cs->get_shape()->get_debug_mesh());

	// A script may free the debug child itself; the node does not touch it.
	memdelete(debug_children(cs)[0]);
	body->remove_child(cs);
	body->add_child(cs);
	EXPECT_EQ(debug_children(cs).size(), 1u);

	// Without a shape: none.
	CollisionShape *empty = add<CollisionShape>(body, "Empty");
	EXPECT_EQ(empty->get_child_count(), 0);

	// Freeing the whole body frees the debug children with it.
	memdelete(body);
}

} // namespace
