// CollisionObject2D (through StaticBody2D and Area2D): the shape list and
// the server object's list kept identical index for index, the property form
// of the list, the transform, space and pickable state sent to the server.

#include "tests/scene/2d/physics_2d_nodes_test.h"

namespace {

// An alias instead of a subclass: the suite gets its own name in the results while sharing the
// fixture class, and a fresh fixture is built for each test.
typedef Physics2DNodesTest CollisionObject2DTest;

// Whether the object took the property.
bool set_valid(Object *p_object, const char *p_name, const Variant &p_value) {
	// Starts false, so a set() that never touches the flag also counts as refused.
	bool valid = false;
	p_object->set(p_name, p_value, &valid);
	return valid;
}

TEST_F(CollisionObject2DTest, ShapeIndicesMatchTheServerAfterEveryChange) {
	// One script for both node types, since bodies and areas reach the server through separate
	// calls; the trace names the failing pass.
	for (bool area : { false, true }) {
		SCOPED_TRACE(area ? "area" : "body");
		// The casts give both branches of the conditional one pointer type. The object never
		// enters the tree, so the list has to reach the server without it, and the test frees it
		// by hand.
		CollisionObject2D *co = area ? (CollisionObject2D *)memnew(Area2D) : (CollisionObject2D *)memnew(StaticBody2D);
		Ref<Shape2D> a = box(), b = box(), c = box();
		co->add_shape(a, Matrix32(0, Vector2(1, 0)));
		co->add_shape(b, Matrix32(0, Vector2(2, 0)));
		co->add_shape(c, Matrix32(0, Vector2(3, 0)));
		EXPECT_EQ(server_shapes(co, area), PhysLog({ sid(a) + "@(1,0)", sid(b) + "@(2,0)", sid(c) + "@(3,0)" }));

		// Marks the last entry, so removing index 0 moves the mark from 2 to 1 and a mark left at
		// the old index would show.
		co->set_shape_as_trigger(2, true);
		co->remove_shape(0);
		// The former indices 1 and 2 are 0 and 1 on both sides; a body's
		// trigger mark survives the re-push, an area keeps it to itself.
		EXPECT_EQ(co->get_shape(0), b);
		EXPECT_TRUE(co->is_shape_set_as_trigger(1));
		EXPECT_EQ(server_shapes(co, area), PhysLog({ sid(b) + "@(2,0)", sid(c) + "@(3,0)" + (area ? "" : "T") }));

		// Replacing a shape keeps the entry's transform, and moving an entry keeps its shape and
		// mark. Both entries now hold c, so only the positions (2,0) and (9,9) tell them apart.
		co->set_shape(0, c);
		co->set_shape_transform(1, Matrix32(0, Vector2(9, 9)));
		EXPECT_EQ(server_shapes(co, area), PhysLog({ sid(c) + "@(2,0)", sid(c) + "@(9,9)" + (area ? "" : "T") }));

		co->clear_shapes();
		EXPECT_EQ(co->get_shape_count(), 0);
		EXPECT_TRUE(server_shapes(co, area).empty());
		memdelete(co);
	}
	EXPECT_TRUE(rec->filtered("body_set_shape_as_trigger").size() >= 1);
}

TEST_F(CollisionObject2DTest, BadShapesAndIndicesAreRefusedAndChangeNothing) {
	StaticBody2D *body = memnew(StaticBody2D);
	// With one entry, 0 is the only good index and 1 the first bad one.
	body->add_shape(box());
	ErrorCapture errors;
	body->add_shape(Ref<Shape2D>());
	// Good index with a null shape, then a bad index with a good shape, so each check is hit on
	// its own.
	body->set_shape(0, Ref<Shape2D>());
	body->set_shape(1, box());
	body->set_shape_transform(-1, Matrix32());
	body->set_shape_as_trigger(5, true);
	body->remove_shape(1);
	// The getters report the bad index too, yet still return a usable default: null, identity,
	// false.
	EXPECT_TRUE(body->get_shape(1).is_null());
	EXPECT_EQ(body->get_shape_transform(1), Matrix32());
	EXPECT_FALSE(body->is_shape_set_as_trigger(1));
	const std::string null_shape = "Condition ' p_shape.is_null() ' is true.";
	const std::string index = "Index p_shape_idx out of size (shapes.size()).";
	// Two null shapes, then seven bad indices: four from the changing calls and three from the
	// getters.
	EXPECT_EQ(errors.texts(), PhysLog({ null_shape, null_shape, index, index, index, index, index, index, index }));
	EXPECT_EQ(body->get_shape_count(), 1);
	EXPECT_EQ(rec->body_get_shape_count(body->get_rid()), 1);
	memdelete(body);
}

TEST_F(CollisionObject2DTest, ThePropertyFormStoresAndRestoresTheList) {
	StaticBody2D *body = memnew(StaticBody2D);
	Ref<Shape2D> a = box(), b = box(), c = box();
	body->add_shape(a);
	body->add_shape(b);

	// An index at or past the count appends, whatever it says.
	EXPECT_TRUE(set_valid(body, "shapes/5/shape", c));
	// The count was 2, so the name with index 5 created entry 2; the lines below must address it
	// as 2.
	EXPECT_EQ(body->get_shape_count(), 3);
	EXPECT_EQ(body->get_shape(2), c);
	EXPECT_TRUE(set_valid(body, "shapes/2/transform", Matrix32(0, Vector2(4, 5))));
	EXPECT_TRUE(set_valid(body, "shapes/2/trigger", true));
	EXPECT_EQ(server_shapes(body, false).back(), sid(c) + "@(4,5)T");
	// Every name under "shapes/" is claimed; others are not.
	EXPECT_TRUE(set_valid(body, "shapes/0/colour", 3));
	EXPECT_FALSE(set_valid(body, "shape/0/shape", c));
	Variant v;
	bool valid = false;
	v = body->get("shapes/2/transform", &valid);
	EXPECT_TRUE(valid);
	EXPECT_EQ(Matrix32(v), Matrix32(0, Vector2(4, 5)));

	{
		ErrorCapture errors;
		// The value 42 gives a null shape, so the append at index 9 is refused with an error,
		// though the name is still claimed. Only "shape" can append: a transform past the end is
		// an index error.
		EXPECT_TRUE(set_valid(body, "shapes/9/shape", 42)); // not a shape
		EXPECT_TRUE(set_valid(body, "shapes/9/transform", Matrix32()));
		EXPECT_EQ(errors.texts(), PhysLog({ "Condition ' p_shape.is_null() ' is true.", "Index p_shape_idx out of size (shapes.size())." }));
	}

	List<PropertyInfo> props;
	body->get_property_list(&props);
	int shape_props = 0;
	for (const List<PropertyInfo>::Element *E = props.front(); E; E = E->next()) {
		if (String(E->get().name).begins_with("shapes/")) {
			shape_props++;
			EXPECT_EQ(E->get().usage, 2053u);
		}
	}
	// Three entries with three stored fields each: shape, transform and trigger.
	EXPECT_EQ(shape_props, 9);

	// A second body restored from the first one's stored properties.
	StaticBody2D *copy = memnew(StaticBody2D);
	// Relies on the list's order. Each "shape" has to come before the transform and trigger of its
	// index, because the copy starts empty and those two cannot create an entry.
	for (const List<PropertyInfo>::Element *E = props.front(); E; E = E->next()) {
		if (String(E->get().name).begins_with("shapes/")) {
			copy->set(E->get().name, body->get(E->get().name));
		}
	}
	EXPECT_EQ(server_shapes(copy, false), server_shapes(body, false));
	memdelete(copy);
	memdelete(body);
}

TEST_F(CollisionObject2DTest, TheServerObjectFollowsTheTreeAndTheTransform) {
	StaticBody2D *body = add<StaticBody2D>(root(), "body", Vector2(10, 20));
	Area2D *area = add<Area2D>(root(), "area", Vector2(-5, 5));
	const RID space = root()->find_world_2d()->get_space();
	EXPECT_EQ(rec->body_get_space(body->get_rid()), space);
	EXPECT_EQ(rec->area_get_space(area->get_rid()), space);
	// A body keeps its transform as a state value, while an area has a call of its own.
	EXPECT_EQ(Matrix32(rec->body_get_state(body->get_rid(), Physics2DServer::BODY_STATE_TRANSFORM)).get_origin(), Vector2(10, 20));
	EXPECT_EQ(rec->area_get_transform(area->get_rid()).get_origin(), Vector2(-5, 5));

	body->set_pos(Vector2(30, 40));
	area->set_pos(Vector2(1, 2));
	frame(); // the transform-changed notifications come in the step
	EXPECT_EQ(Matrix32(rec->body_get_state(body->get_rid(), Physics2DServer::BODY_STATE_TRANSFORM)).get_origin(), Vector2(30, 40));
	EXPECT_EQ(rec->area_get_transform(area->get_rid()).get_origin(), Vector2(1, 2));

	root()->remove_child(body);
	EXPECT_FALSE(rec->body_get_space(body->get_rid()).is_valid());
	// remove_child() only detaches the body, so the test still owns it.
	memdelete(body);
}

TEST_F(CollisionObject2DTest, PickableIsSentOnlyInTheTreeAndOnlyWhileVisible) {
	Node2D *parent = add<Node2D>(root(), "parent");
	StaticBody2D *body = memnew(StaticBody2D);
	EXPECT_FALSE(body->is_pickable());
	body->set_pickable(true); // outside the tree: nothing sent
	EXPECT_TRUE(rec->filtered("body_set_pickable").empty());
	parent->add_child(body);
	body->set_pickable(true); // unchanged: nothing sent
	parent->hide();
	parent->show();
	body->set_pickable(false);
	// In order: true on entering the tree, false from hide(), true from show(), false from the
	// last set_pickable().
	EXPECT_EQ(rec->filtered("body_set_pickable"), PhysLog({ "body_set_pickable(true)", "body_set_pickable(false)", "body_set_pickable(true)", "body_set_pickable(false)" }));

	Area2D *area = add<Area2D>(root(), "area");
	EXPECT_TRUE(area->is_pickable());
	// An area starts out pickable, so entering the tree is enough to send it.
	EXPECT_EQ(rec->filtered("area_set_pickable"), PhysLog({ "area_set_pickable(true)" }));
}

TEST_F(CollisionObject2DTest, RebuildingFromChildrenLeavesNoStaleShape) {
	StaticBody2D *body = add<StaticBody2D>(root(), "body");
	body->add_shape(box()); // not from a child: the rebuild drops it
	Ref<Shape2D> shapes[3] = { box(), box(), box() };
	CollisionShape2D *children[3];
	for (int i = 0; i < 3; i++) {
		children[i] = add<CollisionShape2D>(body, ("s" + std::to_string(i)).c_str(), Vector2(i, 0));
		children[i]->set_shape(shapes[i]);
	}
	// Called by hand, because at run time the children do not add their shapes themselves.
	body->_update_shapes_from_children();
	EXPECT_EQ(server_shapes(body, false), PhysLog({ sid(shapes[0]) + "@(0,0)", sid(shapes[1]) + "@(1,0)", sid(shapes[2]) + "@(2,0)" }));
	body->remove_child(children[1]);
	memdelete(children[1]);
	EXPECT_EQ(server_shapes(body, false), PhysLog({ sid(shapes[0]) + "@(0,0)", sid(shapes[2]) + "@(2,0)" }));
	// The last child's index has to drop from 2 to 1 with the rebuild, or its later changes would
	// go to an entry that is not its own.
	EXPECT_EQ(children[2]->get_collision_object_shape_index(), 1);
}

TEST_F(CollisionObject2DTest, FreeingABodyDoesNotRebuildItFromEachRemainingChild) {
	Node2D *holder = add<Node2D>(root(), "holder");
	StaticBody2D *body = add<StaticBody2D>(holder, "body");
	for (int i = 0; i < 50; i++) {
		add<CollisionShape2D>(body, ("s" + std::to_string(i)).c_str())->set_shape(box());
	}
	body->_update_shapes_from_children();
	EXPECT_EQ(rec->filtered("body_add_shape").size(), 50u);
	rec->calls.clear();
	// Deleting the holder takes the body down with its 50 children. A rebuild after each child
	// left would add 49 + 48 + ... + 0 = 1225 shapes.
	memdelete(holder);
	EXPECT_TRUE(rec->filtered("body_add_shape").empty());

	// Taking one child away still rebuilds.
	StaticBody2D *other = add<StaticBody2D>(root(), "other");
	CollisionShape2D *a = add<CollisionShape2D>(other, "a");
	add<CollisionShape2D>(other, "b")->set_shape(box());
	a->set_shape(box());
	other->_update_shapes_from_children();
	// Here the parent stays alive, so the rebuild must run and leave b's shape alone in the list.
	memdelete(a);
	EXPECT_EQ(other->get_shape_count(), 1);
}

} // namespace
