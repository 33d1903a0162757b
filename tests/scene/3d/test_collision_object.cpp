// CollisionObject against the recording software server: the shape list and
// its push, the stored form, the transform, space and pickability, and the
// picking hooks. StaticBody stands for the bodies, a bare area subclass for
// the areas.

#include "tests/scene/3d/physics_3d_nodes_test.h"
#include "tests/support/core_test_support.h"
#include "tests/support/test_script_language.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

// An area with nothing of its own: it hands the base class a freshly created area RID, and the
// `true` makes the base use the `area_*` server calls instead of the `body_*` ones.
class PlainArea3D : public CollisionObject {
	OV_CLASS(PlainArea3D, CollisionObject);

public:
	PlainArea3D() :
			CollisionObject(PhysicsServer::get_singleton()->area_create(), true) {}
};

// A child that adds what its callback says when the rebuild asks it.
class ShapeFeeder3D : public Spatial {
	OV_CLASS(ShapeFeeder3D, Spatial);

public:
	// Empty by default, so a feeder that is given no callback contributes no shape to the rebuild.
	std::function<void(CollisionObject *)> feed;
	void _add_to_collision_object(Object *p_obj) {
		if (feed) {
			feed(p_obj->cast_to<CollisionObject>());
		}
	}
	static void _bind_methods() {
		// The rebuild finds this method by its bound name. Left unbound, the node would be skipped
		// like any child without the method.
		ObjectTypeDB::bind_method(_MD("_add_to_collision_object"), &ShapeFeeder3D::_add_to_collision_object);
	}
};

class CollisionObjectTest : public Physics3DNodesTest {
protected:
	void SetUp() override {
		Physics3DNodesTest::SetUp();
		phys3d_register_once<PlainArea3D>();
		phys3d_register_once<ShapeFeeder3D>();
	}
	// The basis stays identity because the recorded calls show only the origin of a transform, as
	// in "(1,0,0)".
	static Transform at(float p_x, float p_y = 0, float p_z = 0) { return Transform(Matrix3(), Vector3(p_x, p_y, p_z)); }
};

// One body goes through the whole table, and a push is never incremental: the server list is
// cleared and then filled again in list order.
TEST_F(CollisionObjectTest, EveryListChangeClearsAndReaddsTheEntriesWithAShape) {
	StaticBody *body = memnew(StaticBody);
	const Ref<BoxShape> a = box(), b = box(2), c = box(3);
	const std::string A = sid(a), B = sid(b), C = sid(c);

	// Rows build on the state left by the rows above, so they cannot be reordered or dropped
	// alone. Trigger calls use the server's numbering: b is list entry 2, but the null entry 1 has
	// no server shape, so the call names 1. Once c fills that entry b becomes 2, and removing a
	// brings it back to 1.
	const struct {
		const char *what;
		std::function<void()> op;
		Phys3DLog calls;
		int count;
	} steps[] = {
		{ "add a", [&] { body->add_shape(a, at(1)); }, { "body_clear_shapes()", "body_add_shape(" + A + ",(1,0,0))" }, 1 },
		// A null shape is kept as an entry; the server never sees it.
		{ "add null", [&] { body->add_shape(Ref<Shape>()); }, { "body_clear_shapes()", "body_add_shape(" + A + ",(1,0,0))" }, 2 },
		{ "add b", [&] { body->add_shape(b, at(2)); }, { "body_clear_shapes()", "body_add_shape(" + A + ",(1,0,0))", "body_add_shape(" + B + ",(2,0,0))" }, 3 },
		// One trigger call, at once, and no push.
		{ "trigger b", [&] { body->set_shape_as_trigger(2, true); }, { "body_set_shape_as_trigger(1,true)" }, 3 },
		// The trigger flag is pushed again with its shape.
		{ "move a", [&] { body->set_shape_transform(0, at(5)); }, { "body_clear_shapes()", "body_add_shape(" + A + ",(5,0,0))", "body_add_shape(" + B + ",(2,0,0))", "body_set_shape_as_trigger(1,true)" }, 3 },
		{ "fill the null entry", [&] { body->set_shape(1, c); }, { "body_clear_shapes()", "body_add_shape(" + A + ",(5,0,0))", "body_add_shape(" + C + ",(0,0,0))", "body_add_shape(" + B + ",(2,0,0))", "body_set_shape_as_trigger(2,true)" }, 3 },
		{ "remove a", [&] { body->remove_shape(0); }, { "body_clear_shapes()", "body_add_shape(" + C + ",(0,0,0))", "body_add_shape(" + B + ",(2,0,0))", "body_set_shape_as_trigger(1,true)" }, 2 },
		// Bad indices: the error, no change, no call.
		{ "bad set_shape", [&] { body->set_shape(2, a); }, {}, 2 },
		{ "bad transform", [&] { body->set_shape_transform(-1, at(1)); }, {}, 2 },
		{ "bad trigger", [&] { body->set_shape_as_trigger(7, true); }, {}, 2 },
		{ "bad remove", [&] { body->remove_shape(2); }, {}, 2 },
		{ "clear", [&] { body->clear_shapes(); }, { "body_clear_shapes()" }, 0 },
	};
	// Constructing the body has already recorded a call, which would otherwise count against the
	// first row.
	rec->calls.clear();
	for (const auto &s : steps) {
		// A new capture for each step, so a report is charged to the row that caused it.
		ErrorCapture errors;
		s.op();
		EXPECT_EQ(rec->take(), s.calls) << s.what;
		EXPECT_EQ(body->get_shape_count(), s.count) << s.what;
		// The "bad " prefix of a row's label decides whether an index error is expected, so the
		// label is part of the test and not just a message.
		const bool bad = std::string(s.what).compare(0, 4, "bad ") == 0;
		EXPECT_EQ(errors.texts(), bad ? std::vector<std::string>{ "Index p_shape_idx out of size (shapes.size())." } : std::vector<std::string>{}) << s.what;
	}
	memdelete(body);
}

TEST_F(CollisionObjectTest, RemovingTheFirstEntryMovesTheOthersDownWithTheirFields) {
	StaticBody *body = memnew(StaticBody);
	const Ref<BoxShape> a = box(), b = box(2), c = box(3);
	body->add_shape(a, at(1));
	body->add_shape(b, at(2));
	body->add_shape(c, at(3));
	// Only the last entry is flagged. After the removal the flag must be found at index 1, and
	// index 0 must not pick it up.
	body->set_shape_as_trigger(2, true);
	body->remove_shape(0);
	ASSERT_EQ(body->get_shape_count(), 2);
	EXPECT_EQ(body->get_shape(0), Ref<Shape>(b));
	EXPECT_EQ(body->get_shape_transform(0), at(2));
	EXPECT_FALSE(body->is_shape_set_as_trigger(0));
	EXPECT_EQ(body->get_shape(1), Ref<Shape>(c));
	EXPECT_EQ(body->get_shape_transform(1), at(3));
	EXPECT_TRUE(body->is_shape_set_as_trigger(1));
	// Each server shape reads as id@origin, with a trailing T when it is a trigger.
	EXPECT_EQ(server_shapes(body), (Phys3DLog{ sid(b) + "@(2,0,0)", sid(c) + "@(3,0,0)T" }));

	// Reading outside the list: the neutral values.
	ErrorCapture errors;
	// Three reads, three reports: one index just past the end, one negative and one far beyond the
	// list.
	EXPECT_TRUE(body->get_shape(2).is_null());
	EXPECT_EQ(body->get_shape_transform(-1), Transform());
	EXPECT_FALSE(body->is_shape_set_as_trigger(5));
	EXPECT_EQ(errors.count(), 3u);
	memdelete(body);
}

// List indices and server indices differ as soon as an entry has no shape. This checks the
// conversion in both directions and that a trigger call uses the server's number.
TEST_F(CollisionObjectTest, TriggersNameTheServerShapeWhenEmptyEntriesComeFirst) {
	StaticBody *body = memnew(StaticBody);
	const Ref<BoxShape> a = box(), b = box(2);
	body->add_shape(Ref<Shape>());
	body->add_shape(Ref<Shape>());
	body->add_shape(a, at(1));
	body->add_shape(b, at(2));
	rec->calls.clear();

	// List entry 3 is the server's shape 1.
	body->set_shape_as_trigger(3, true);
	EXPECT_EQ(rec->take(), Phys3DLog{ "body_set_shape_as_trigger(1,true)" });
	EXPECT_EQ(server_shapes(body), (Phys3DLog{ sid(a) + "@(1,0,0)", sid(b) + "@(2,0,0)T" }));

	// An empty entry's flag is only stored: nothing in the server to name.
	body->set_shape_as_trigger(0, true);
	EXPECT_EQ(rec->take(), Phys3DLog{});
	EXPECT_TRUE(body->is_shape_set_as_trigger(0));
	EXPECT_EQ(server_shapes(body), (Phys3DLog{ sid(a) + "@(1,0,0)", sid(b) + "@(2,0,0)T" }));

	// The two numberings, both ways.
	const int server_of[] = { -1, -1, 0, 1 };
	// -1 means the entry has no counterpart in the server. The two empty entries get it, and a and
	// b then count from 0.
	for (int i = 0; i < 4; i++) {
		EXPECT_EQ(body->get_server_shape_index(i), server_of[i]) << i;
	}
	// The reverse lookup: the server holds two shapes, so its 0 and 1 are list entries 2 and 3,
	// while 2 and 3 name nothing.
	const int list_of[] = { 2, 3, -1, -1 };
	for (int i = 0; i < 4; i++) {
		EXPECT_EQ(body->get_list_shape_index(i), list_of[i]) << i;
	}
	EXPECT_EQ(body->get_list_shape_index(-1), -1);

	// Once it has a shape, the flag goes with it.
	body->set_shape(0, b);
	// The flag stored while entry 0 was empty shows up as the T on the first shape. Its origin is
	// (0,0,0) because the entry was added with the default transform. The same shape b may sit in
	// two entries, each with its own transform.
	EXPECT_EQ(server_shapes(body), (Phys3DLog{ sid(b) + "@(0,0,0)T", sid(a) + "@(1,0,0)", sid(b) + "@(2,0,0)T" }));
	memdelete(body);
}

// For an area the flag lives in the node's list only; no server call carries it.
TEST_F(CollisionObjectTest, AnAreaKeepsTriggerFlagsToItself) {
	PlainArea3D *area = memnew(PlainArea3D);
	const Ref<BoxShape> a = box();
	area->add_shape(a, at(1));
	rec->calls.clear();
	area->set_shape_as_trigger(0, true);
	EXPECT_TRUE(area->is_shape_set_as_trigger(0));
	EXPECT_EQ(rec->take(), Phys3DLog{});
	// Moving the shape forces a full push, which shows that the flag is left out there too and not
	// only when it is set.
	area->set_shape_transform(0, at(2));
	EXPECT_EQ(rec->take(), (Phys3DLog{ "area_clear_shapes()", "area_add_shape(" + sid(a) + ",(2,0,0))" }));
	memdelete(area);
}

// Saved scenes set the count first and then the fields of each entry, all through property names.
// The test covers which names the object claims, what bad names and values do, and the order in
// which the names are listed.
TEST_F(CollisionObjectTest, TheStoredFormSizesThenFillsTheList) {
	StaticBody *body = memnew(StaticBody);
	const Ref<BoxShape> a = box();
	const Ref<BoxShape> b = box(2);

	// What each name answers, the list it leaves and the report it makes.
	const std::string index_error = "Index p_shape_idx out of size (shapes.size()).";
	// Rows run in order on one body, and the first one makes the three entries that the rest rely
	// on. A claimed name can still end in an error: an index that is not a number, one outside the
	// list, or a refused count is reported and leaves the list at 3. A near miss such as
	// "shape_counts" or "shapesx/" is not claimed and reports nothing.
	const struct {
		const char *name;
		Variant value;
		bool claimed;
		int count;
		std::string error;
	} sets[] = {
		{ "shape_count", 3, true, 3, "" },
		{ "shapes/1/shape", a, true, 3, "" },
		{ "shapes/1/transform", at(4), true, 3, "" },
		{ "shapes/1/trigger", true, true, 3, "" },
		{ "shapes/0/foo", 1, true, 3, "" },
		{ "shapes/2", 1, true, 3, "" },
		{ "shapes/x/shape", b, true, 3, "Condition ' !index.is_valid_integer() ' is true. returned: false" },
		{ "shapes/-1/trigger", true, true, 3, index_error },
		{ "shapes/3/shape", b, true, 3, index_error },
		{ "shape_count", -1, true, 3, "Condition ' p_size<0 ' is true. returned: ERR_INVALID_PARAMETER" },
		{ "shape_count", 1000000000, true, 3, "Condition ' count>MAX_STORED_SHAPES ' is true." },
		{ "shape_counts", 1, false, 3, "" },
		{ "layers", 5, true, 3, "" }, // the class's own property
		{ "shapesx/0/shape", a, false, 3, "" },
	};
	for (const auto &s : sets) {
		ErrorCapture errors;
		// Starts false, so a true afterwards can only come from the set call.
		bool valid = false;
		body->set(s.name, s.value, &valid);
		EXPECT_EQ(valid, s.claimed) << s.name;
		EXPECT_EQ(body->get_shape_count(), s.count) << s.name;
		EXPECT_EQ(errors.texts(), s.error.empty() ? std::vector<std::string>{} : std::vector<std::string>{ s.error }) << s.name;
	}
	// Entries 0 and 2 must still be as the resize made them: the unknown field, the incomplete
	// path and the bad indices have written nothing.
	EXPECT_TRUE(body->get_shape(0).is_null());
	EXPECT_EQ(body->get_shape_transform(0), Transform());
	EXPECT_FALSE(body->is_shape_set_as_trigger(0));
	EXPECT_EQ(body->get_shape(1), Ref<Shape>(a));
	EXPECT_TRUE(body->get_shape(2).is_null());
	// Entry 1 is the only one with a shape, so the server holds a single shape although the list
	// has three entries.
	EXPECT_EQ(server_shapes(body), Phys3DLog{ sid(a) + "@(4,0,0)T" });

	// Read back through the same names.
	const struct {
		const char *name;
		bool claimed;
		Variant value;
	} gets[] = {
		{ "shape_count", true, 3 },
		{ "shapes/1/shape", true, a },
		{ "shapes/1/transform", true, at(4) },
		{ "shapes/1/trigger", true, true },
		{ "shapes/0/trigger", true, false },
		{ "shapes/0/foo", true, Variant() }, // claimed, value untouched
		{ "nothing", false, Variant() },
	};
	for (const auto &g : gets) {
		bool valid = false;
		const Variant v = body->get(g.name, &valid);
		EXPECT_EQ(valid, g.claimed) << g.name;
		EXPECT_EQ(v, g.value) << g.name;
	}

	// After the class's properties: the count, then three entries per shape,
	// in order, each stored but neither shown nor part of an instance's
	// state (the object's script property follows).
	body->set("shape_count", 2);
	List<PropertyInfo> list;
	body->get_property_list(&list);
	std::vector<PropertyInfo> props;
	for (const List<PropertyInfo>::Element *E = list.front(); E; E = E->next()) {
		props.push_back(E->get());
	}
	// Properties of the base classes come first and are of no interest here, so everything before
	// the count is dropped.
	auto first = std::find_if(props.begin(), props.end(), [](const PropertyInfo &p) { return p.name == "shape_count"; });
	ASSERT_NE(first, props.end());
	props.erase(props.begin(), first);
	// Seven is the count plus three fields for each of two shapes. The size is checked before the
	// resize, which would otherwise pad a short list with blank entries and hide the shortfall.
	ASSERT_GE(props.size(), 7u);
	props.resize(7);
	std::vector<std::string> names;
	for (const PropertyInfo &p : props) {
		names.push_back(String(p.name).utf8().get_data());
		EXPECT_EQ(p.usage, 2053u) << names.back();
	}
	EXPECT_EQ(names, (std::vector<std::string>{ "shape_count", "shapes/0/shape", "shapes/0/transform", "shapes/0/trigger", "shapes/1/shape",
	                                            "shapes/1/transform", "shapes/1/trigger" }));
	EXPECT_EQ(props[0].hint, PROPERTY_HINT_RANGE);
	EXPECT_EQ(props[0].hint_string, String("0,256,1"));
	EXPECT_EQ(props[1].hint, PROPERTY_HINT_RESOURCE_TYPE);
	EXPECT_EQ(props[1].hint_string, String("Shape"));
	memdelete(body);
}

// The server object must be in place before it joins the space; in the opposite order it would
// appear there for a moment at its old position.
TEST_F(CollisionObjectTest, EnteringTheWorldSendsTheTransformBeforeTheSpace) {
	Spatial *parent = add<Spatial>(root(), "Parent", Vector3(1, 0, 0));
	StaticBody *body = memnew(StaticBody);
	body->set_translation(Vector3(0, 2, 0));
	PlainArea3D *area = memnew(PlainArea3D);
	area->set_translation(Vector3(0, 0, 3));
	rec->calls.clear();

	parent->add_child(body);
	parent->add_child(area);
	// The transforms sent are global: the parent's (1,0,0) plus the body's (0,2,0) gives (1,2,0),
	// and plus the area's (0,0,3) gives (1,0,3).
	EXPECT_EQ(rec->take(), (Phys3DLog{
	                           "body_set_state(0,(1,2,0))",
	                           "body_set_space(" + space() + ")",
	                           "body_set_ray_pickable(true)",
	                           "area_set_transform((1,0,3))",
	                           "area_set_space(" + space() + ")",
	                           "area_set_ray_pickable(true)",
	                       }));
	EXPECT_EQ(rec->body_get_space(body->get_rid()), root()->get_world()->get_space());

	// Moving the parent moves the server object at the next flush.
	parent->set_translation(Vector3(5, 0, 0));
	// Transform changes are delivered by the flush, not by the setter. The body ends at (5,0,0) +
	// (0,2,0) = (5,2,0).
	flush();
	EXPECT_EQ(rec->filtered("body_set_state"), Phys3DLog{ "body_set_state(0,(5,2,0))" });
	rec->calls.clear();

	parent->remove_child(area);
	parent->remove_child(body);
	// #0 is the empty RID, meaning no space. Leaving the tree sends nothing else, and the calls
	// follow the order of removal.
	EXPECT_EQ(rec->take(), (Phys3DLog{ "area_set_space(#0)", "body_set_space(#0)" }));
	EXPECT_FALSE(rec->body_get_space(body->get_rid()).is_valid());
	// Once removed from their parent the nodes belong to nobody, so the test has to free them
	// itself.
	memdelete(body);
	memdelete(area);
}

TEST_F(CollisionObjectTest, PickabilityFollowsVisibilityInsideTheTreeOnly) {
	Spatial *parent = add<Spatial>(root(), "Parent");
	StaticBody *body = memnew(StaticBody);
	rec->calls.clear();
	body->set_ray_pickable(false); // outside the tree: stored only
	EXPECT_EQ(rec->take(), Phys3DLog{});
	body->set_ray_pickable(true);
	// The parent is hidden before the body enters, so the first value pushed is false although the
	// body's own flag is true.
	parent->hide();
	parent->add_child(body);
	EXPECT_EQ(rec->filtered("body_set_ray_pickable"), Phys3DLog{ "body_set_ray_pickable(false)" });
	EXPECT_FALSE(rec->body_is_ray_pickable(body->get_rid()));
	rec->calls.clear();

	// The value pushed is the body's own flag combined with its visibility in the tree. In
	// "pickable while hidden" the flag is true but the body is hidden, so false is sent; showing
	// the body then sends true without the flag being touched. Rows depend on those before them.
	const struct {
		const char *what;
		std::function<void()> op;
		Phys3DLog calls;
	} steps[] = {
		{ "show the parent", [&] { parent->show(); }, { "body_set_ray_pickable(true)" } },
		{ "not pickable", [&] { body->set_ray_pickable(false); }, { "body_set_ray_pickable(false)" } },
		{ "hide the body", [&] { body->hide(); }, { "body_set_ray_pickable(false)" } },
		{ "pickable while hidden", [&] { body->set_ray_pickable(true); }, { "body_set_ray_pickable(false)" } },
		{ "show the body", [&] { body->show(); }, { "body_set_ray_pickable(true)" } },
	};
	for (const auto &s : steps) {
		s.op();
		EXPECT_EQ(rec->filtered("body_set_ray_pickable"), s.calls) << s.what;
		rec->calls.clear();
	}
	// The getter returns the stored flag, not the combined value last sent.
	EXPECT_TRUE(body->is_ray_pickable());
}

TEST_F(CollisionObjectTest, ARayOfTheSpaceHitsTheBodyOnlyWhileItIsVisible) {
	rec->init();
	StaticBody *body = memnew(StaticBody);
	// This first shape lies at z = -5 + 10 = 5, away from the ray at z = -5. The ray can only meet
	// the second shape, so a correct hit reports shape 1 and not 0.
	body->add_shape(box(3), at(0, 0, 10));
	body->add_shape(box(), at(0, 0, 0));
	body->set_translation(Vector3(0, 0, -5));
	add<Spatial>(root(), "Level")->add_child(body);
	PhysicsDirectSpaceState *state = rec->space_get_direct_state(root()->get_world()->get_space());
	ASSERT_NE(state, nullptr);

	// Casts straight down through the body's origin from y = 5 to y = -5, excluding nothing and
	// accepting all layers. The second box reaches up to y = 1, which is where the hit is
	// expected.
	const auto cast = [&](PhysicsDirectSpaceState::RayResult &r_hit) {
		return state->intersect_ray(Vector3(0, 5, -5), Vector3(0, -5, -5), r_hit, Set<RID>(), 0xFFFFFFFF, PhysicsDirectSpaceState::TYPE_MASK_COLLISION);
	};
	PhysicsDirectSpaceState::RayResult hit;
	ASSERT_TRUE(cast(hit));
	EXPECT_EQ(hit.collider_id, body->get_instance_ID());
	EXPECT_EQ(hit.collider, body);
	EXPECT_EQ(hit.shape, 1);
	EXPECT_FLOAT_EQ(hit.position.y, 1.0f);

	// Hiding the parent is enough: the body loses its pickability in the server and the ray passes
	// through it.
	body->get_parent_spatial()->hide();
	EXPECT_FALSE(cast(hit));
	body->get_parent_spatial()->show();
	EXPECT_TRUE(cast(hit));
	// The body is visible again here, so this miss comes from its own flag alone.
	body->set_ray_pickable(false);
	EXPECT_FALSE(cast(hit));
	rec->finish();
}

TEST_F(CollisionObjectTest, PickingHooksCallTheScriptBeforeTheSignal) {
	StaticBody *body = add<StaticBody>(root(), "Body");
	// Script methods and signal handlers write to this one list, which is what makes their
	// relative order testable.
	PhysicsSignalLog3D *log = memnew(PhysicsSignalLog3D);
	Ref<TestScript> script = memnew(TestScript);
	script->add_method("_input_event", [&](TestScriptInstance *, const Variant **p_args, int p_argc, Variant::CallError &) {
		std::string s = "script _input_event";
		for (int i = 0; i < p_argc; i++) {
			s += " " + phys3d_text(*p_args[i]);
		}
		log->log.push_back(s);
		return Variant();
	});
	script->add_method("_mouse_enter", [&](TestScriptInstance *, const Variant **, int, Variant::CallError &) {
		log->log.push_back("script _mouse_enter");
		return Variant();
	});
	body->set_script(script.get_ref_ptr());
	body->connect("input_event", log, "on_input_event");
	// The bound argument carries the signal's name, so one handler can tell enter from exit.
	body->connect("mouse_enter", log, "on_mouse", varray("mouse_enter"));
	body->connect("mouse_exit", log, "on_mouse", varray("mouse_exit"));

	// A plain Spatial will do as the camera, since the hook only passes it on; the log shows it by
	// its name.
	Spatial *camera = add<Spatial>(root(), "Cam");
	InputEvent ev;
	ev.type = InputEvent::MOUSE_BUTTON;
	ErrorCapture errors;
	body->_input_event(camera, ev, Vector3(1, 2, 3), Vector3(0, 1, 0), 4);
	body->_mouse_enter();
	body->_mouse_exit(); // the script has no such method: no error, the signal still goes
	EXPECT_EQ(log->log, (Phys3DLog{
	                        "script _input_event Cam " + phys3d_text(ev) + " (1,2,3) (0,1,0) 4",
	                        "signal input_event Cam (1,2,3) (0,1,0) 4",
	                        "script _mouse_enter",
	                        "signal mouse_enter",
	                        "signal mouse_exit",
	                    }));
	EXPECT_EQ(errors.count(), 0u);
	// Detached before the log is deleted, because the script's callbacks write to that log.
	body->set_script(RefPtr());
	memdelete(log);
}

TEST_F(CollisionObjectTest, RebuildingFromChildrenAsksEachChildInOrder) {
	StaticBody *body = add<StaticBody>(root(), "Body");
	const Ref<BoxShape> a = box(), b = box(2);
	// A shape that no child supplied. The rebuild starts by emptying the list, so it must be gone
	// even when the children add nothing.
	body->add_shape(a, at(9));
	ShapeFeeder3D *first = add<ShapeFeeder3D>(body, "First");
	add<Spatial>(body, "Plain"); // no such method: skipped
	ShapeFeeder3D *second = add<ShapeFeeder3D>(body, "Second");

	// No child contributes: the list and the server are both empty.
	body->_update_shapes_from_children();
	EXPECT_EQ(body->get_shape_count(), 0);
	EXPECT_EQ(server_shapes(body), Phys3DLog{});

	first->feed = [&](CollisionObject *p_co) { p_co->add_shape(b, at(1)); };
	second->feed = [&](CollisionObject *p_co) {
		p_co->add_shape(a, at(2));
		// The flag must go to the entry just added. The first feeder has already put one shape in,
		// so the count is 2 and the index is 1.
		p_co->set_shape_as_trigger(p_co->get_shape_count() - 1, true);
	};
	body->_update_shapes_from_children();
	EXPECT_EQ(server_shapes(body), (Phys3DLog{ sid(b) + "@(1,0,0)", sid(a) + "@(2,0,0)T" }));
}

TEST_F(CollisionObjectTest, TheServerObjectIsNamedAtConstructionAndFreedWithTheNode) {
	rec->calls.clear();
	StaticBody *body = memnew(StaticBody);
	// Read while the node is alive, because the expected free call below needs the id after the
	// node is gone.
	const RID rid = body->get_rid();
	EXPECT_EQ(rec->take(), Phys3DLog{ "body_attach_object_instance_ID()" });
	EXPECT_EQ(rec->body_get_object_instance_ID(rid), body->get_instance_ID());
	memdelete(body);
	// Deleting a body that never entered the tree sends the free alone, with no clearing of shapes
	// or space first.
	EXPECT_EQ(rec->take(), Phys3DLog{ "free(#" + std::to_string(rid.get_id()) + ")" });

	PlainArea3D *area = memnew(PlainArea3D);
	EXPECT_EQ(rec->take(), Phys3DLog{ "area_attach_object_instance_ID()" });
	EXPECT_EQ(rec->area_get_object_instance_ID(area->get_rid()), area->get_instance_ID());
	memdelete(area);
	// The last take() emptied the log, so the single call counted here comes from deleting the
	// area.
	EXPECT_EQ(rec->calls.size(), 1u);
}

} // namespace
