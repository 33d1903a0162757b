// Area: the parameters it sends; its monitor records driven through the two
// callbacks the server calls by name, with bodies that leave the tree, are
// freed or are no nodes, and handlers that free the body or the area,
// switch monitoring or take the area out of the tree; then the same on the
// real 3D physics server in a stepped tree, and the gravity and damping
// overrides as a rigid server body feels them.

#include "tests/scene/3d/area_ray_test.h"

#include <cmath>

namespace {

class AreaTest : public AreaRayTest {
protected:
	Area *area = nullptr;
	StaticBody *body = nullptr;

	void SetUp() override {
		AreaRayTest::SetUp();
		area = add<Area>(root(), "area");
		body = add<StaticBody>(root(), "body");
		signals->watch(area, "area");
	}
	// One report of the server: status 0 entered, 1 left.
	void report(int p_status, Object *p_object, int p_other_shape, int p_own_shape, bool p_area_report = false) {
		report_id(p_status, p_object->get_instance_ID(), p_other_shape, p_own_shape, p_area_report);
	}
	void report_id(int p_status, uint32_t p_id, int p_other_shape, int p_own_shape, bool p_area_report = false) {
		area->call(p_area_report ? "_area_inout" : "_body_inout", p_status, RID(), p_id, p_other_shape, p_own_shape);
	}
};

TEST_F(AreaTest, ParametersAreStoredAndSent) {
	// What a new area sends besides its base's attachment: the two gravity
	// values that differ from a new server area's, the monitor callbacks and
	// the monitorable flag. Out of the tree nothing else goes.
	rec->take();
	Area *fresh = memnew(Area);
	EXPECT_EQ(rec->take(), Phys3DLog({ "area_attach_object_instance_ID()", "area_set_param(0,9.8)", "area_set_param(1,(0,-1,0))",
	                                   "area_set_monitor_callback(,_body_inout)", "area_set_area_monitor_callback(,_area_inout)",
	                                   "area_set_monitorable(true)" }));
	EXPECT_FALSE(fresh->is_ray_pickable());
	memdelete(fresh);

	const RID r = area->get_rid();
	EXPECT_EQ(area->get_gravity(), 9.8f);
	EXPECT_EQ(float(ps->area_get_param(r, PhysicsServer::AREA_PARAM_GRAVITY)), 9.8f);
	EXPECT_EQ(Vector3(ps->area_get_param(r, PhysicsServer::AREA_PARAM_GRAVITY_VECTOR)), Vector3(0, -1, 0));
	EXPECT_EQ(area->get_linear_damp(), 0.1f);
	EXPECT_EQ(area->get_angular_damp(), 1.0f);
	EXPECT_EQ(area->get_priority(), 0.0f);
	EXPECT_FALSE(area->is_gravity_a_point());
	EXPECT_EQ(area->get_space_override_mode(), Area::SPACE_OVERRIDE_DISABLED);
	EXPECT_TRUE(area->is_monitoring_enabled());
	EXPECT_TRUE(area->is_monitorable());

	// Each setter through its property, read back from the node and from
	// the server.
	struct Case {
		const char *property;
		Variant value;
		PhysicsServer::AreaParameter param;
	} cases[] = {
		{ "gravity", 3.5f, PhysicsServer::AREA_PARAM_GRAVITY },
		{ "gravity_vec", Vector3(1, 2, 3), PhysicsServer::AREA_PARAM_GRAVITY_VECTOR },
		{ "gravity_point", true, PhysicsServer::AREA_PARAM_GRAVITY_IS_POINT },
		{ "gravity_distance_scale", 0.25f, PhysicsServer::AREA_PARAM_GRAVITY_DISTANCE_SCALE },
		{ "linear_damp", 0.5f, PhysicsServer::AREA_PARAM_LINEAR_DAMP },
		{ "angular_damp", 2.0f, PhysicsServer::AREA_PARAM_ANGULAR_DAMP },
		{ "priority", 5, PhysicsServer::AREA_PARAM_PRIORITY },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.property);
		area->set(c.property, c.value);
		EXPECT_EQ(area_test_text(area->get(c.property)), area_test_text(c.value));
		EXPECT_EQ(area_test_text(ps->area_get_param(r, c.param)), area_test_text(c.value));
	}
	area->set("space_override", 2);
	EXPECT_EQ(ps->area_get_space_override_mode(r), PhysicsServer::AREA_SPACE_OVERRIDE_REPLACE);
	EXPECT_EQ(int(area->get("space_override")), 2);

	// The node keeps the priority truncated toward zero, the server gets the
	// real value. Nothing is sent for an unchanged monitorable flag, an
	// unchanged gravity is sent again.
	rec->take();
	area->set_priority(2.7f);
	EXPECT_EQ(area->get_priority(), 2.0f);
	area->set_priority(-1.5f);
	EXPECT_EQ(area->get_priority(), -1.0f);
	area->set_monitorable(true);
	area->set_gravity(3.5f);
	{
		// A mode past the known ones is stored and sent; the server refuses it.
		ErrorCapture errors;
		area->set_space_override_mode(Area::SpaceOverride(3));
		EXPECT_EQ(errors.count(), 1u);
	}
	EXPECT_EQ(rec->take(), Phys3DLog({ "area_set_param(7,2.7)", "area_set_param(7,-1.5)", "area_set_param(0,3.5)", "area_set_space_override_mode(3)" }));
	EXPECT_EQ(int(area->get_space_override_mode()), 3);
	EXPECT_EQ(ps->area_get_space_override_mode(r), PhysicsServer::AREA_SPACE_OVERRIDE_REPLACE);
	{
		ErrorCapture errors;
		area->set_priority(NAN);
		area->set_priority(INFINITY);
		EXPECT_EQ(errors.texts(), SignalLog({ "Condition ' !std::isfinite(p_priority) ' is true.", "Condition ' !std::isfinite(p_priority) ' is true." }));
		EXPECT_EQ(area->get_priority(), -1.0f);
	}
	{
		// Nor does any other parameter that is not finite reach the server.
		ErrorCapture errors;
		rec->take();
		area->set_gravity(NAN);
		area->set_gravity_vector(Vector3(0, NAN, 0));
		area->set_gravity_distance_scale(INFINITY);
		area->set_linear_damp(NAN);
		area->set_angular_damp(-INFINITY);
		EXPECT_EQ(errors.count(), 5u);
		EXPECT_EQ(rec->take(), Phys3DLog());
		EXPECT_EQ(area->get_gravity(), 3.5f);
		EXPECT_TRUE(std::isfinite(area->get_gravity_vector().y));
		EXPECT_TRUE(std::isfinite(area->get_gravity_distance_scale()));
		EXPECT_TRUE(std::isfinite(area->get_linear_damp()));
		EXPECT_TRUE(std::isfinite(area->get_angular_damp()));
	}
	// Parameters live in the server area, in the tree or out of it.
	root()->remove_child(area);
	area->set_gravity(1.25f);
	root()->add_child(area);
	EXPECT_EQ(float(ps->area_get_param(r, PhysicsServer::AREA_PARAM_GRAVITY)), 1.25f);
}

TEST_F(AreaTest, ABodyWithTwoShapesEntersAndLeaves) {
	report(0, body, 0, 0);
	report(0, body, 1, 0);
	EXPECT_EQ(signals->take(), SignalLog({ "area body_enter body", "area body_enter_shape body 0 0", "area body_enter_shape body 1 0" }));
	EXPECT_TRUE(body->is_connected("enter_tree", area, "_body_enter_tree"));
	EXPECT_TRUE(area->overlaps_body(body));
	report(1, body, 0, 0);
	EXPECT_EQ(signals->take(), SignalLog({ "area body_exit_shape body 0 0" }));
	report(1, body, 1, 0);
	EXPECT_EQ(signals->take(), SignalLog({ "area body_exit body", "area body_exit_shape body 1 0" }));
	EXPECT_FALSE(body->is_connected("enter_tree", area, "_body_enter_tree"));
	EXPECT_FALSE(body->is_connected("exit_tree", area, "_body_exit_tree"));
	EXPECT_FALSE(area->overlaps_body(body));
	EXPECT_EQ(area->get_overlapping_bodies().size(), 0);

	// The same pair twice: two shape signals, and it takes two removals.
	report(0, body, 0, 0);
	report(0, body, 0, 0);
	EXPECT_EQ(signals->take(), SignalLog({ "area body_enter body", "area body_enter_shape body 0 0", "area body_enter_shape body 0 0" }));
	report(1, body, 0, 0);
	EXPECT_EQ(area->get_overlapping_bodies().size(), 1);
	report(1, body, 0, 0);
	EXPECT_EQ(area->get_overlapping_bodies().size(), 0);
	signals->take();

	ErrorCapture errors;
	report(1, body, 0, 0);
	report(1, area, 0, 0, true);
	EXPECT_EQ(errors.texts(), SignalLog({ "Condition ' !body_in && !E ' is true.", "Condition ' !area_in && !E ' is true." }));
	EXPECT_TRUE(signals->take().empty());
}

TEST_F(AreaTest, BodiesLeavingTheTreeBeingFreedOrNoNodes) {
	report(0, body, 0, 0);
	report(0, body, 1, 2);
	signals->take();
	root()->remove_child(body);
	EXPECT_EQ(signals->take(), SignalLog({ "area body_exit body", "area body_exit_shape body 0 0", "area body_exit_shape body 1 2" }));
	EXPECT_FALSE(area->overlaps_body(body));
	EXPECT_EQ(area->get_overlapping_bodies().size(), 1);
	// Reports while outside the tree count silently.
	report(1, body, 1, 2);
	EXPECT_TRUE(signals->take().empty());
	root()->add_child(body);
	EXPECT_EQ(signals->take(), SignalLog({ "area body_enter body", "area body_enter_shape body 0 0" }));

	// Freed: the exits come as it leaves the tree; the later report finds
	// no object and a body emits nothing then.
	const uint32_t id = body->get_instance_ID();
	memdelete(body);
	body = nullptr;
	EXPECT_EQ(signals->take(), SignalLog({ "area body_exit body", "area body_exit_shape body 0 0" }));
	report_id(1, id, 0, 0);
	EXPECT_TRUE(signals->take().empty());
	EXPECT_EQ(area->get_overlapping_bodies().size(), 0);

	// An object that is no node: counted, never signalled.
	Ref<BoxShape> thing = box(Vector3(1, 1, 1));
	report(0, thing.ptr(), 2, 0);
	EXPECT_EQ(area->get_overlapping_bodies().size(), 1);
	report(1, thing.ptr(), 2, 0);
	EXPECT_TRUE(signals->take().empty());
	EXPECT_EQ(area->get_overlapping_bodies().size(), 0);
}

TEST_F(AreaTest, AreaReportsAlsoSpeakOfObjectsThatAreNoLiveNodes) {
	Area *other = add<Area>(root(), "other");
	report(0, other, 1, 0, true);
	EXPECT_EQ(signals->take(), SignalLog({ "area area_enter other", "area area_enter_shape other 1 0" }));
	EXPECT_TRUE(area->overlaps_area(other));
	EXPECT_EQ(area_test_text(area->get_overlapping_areas()), "[other]");
	const uint32_t id = other->get_instance_ID();
	memdelete(other);
	EXPECT_EQ(signals->take(), SignalLog({ "area area_exit other", "area area_exit_shape other 1 0" }));
	report_id(1, id, 1, 0, true);
	EXPECT_EQ(signals->take(), SignalLog({ "area area_exit_shape null 1 0" }));

	Ref<BoxShape> thing = box(Vector3(1, 1, 1));
	report(0, thing.ptr(), 3, 0, true);
	report(1, thing.ptr(), 3, 0, true);
	EXPECT_EQ(signals->take(), SignalLog({ "area area_enter_shape null 3 0", "area area_exit_shape BoxShape 3 0" }));
	EXPECT_EQ(area->get_overlapping_areas().size(), 0);
}

TEST_F(AreaTest, SwitchingMonitoringOffOrLeavingTheTreeDropsTheRecords) {
	StaticBody *second = add<StaticBody>(root(), "second");
	StaticBody *outside = memnew(StaticBody);
	outside->set_name("outside");
	report(0, second, 0, 0);
	report(0, body, 0, 0);
	report(0, body, 1, 0);
	report(0, outside, 0, 0);
	signals->take();
	area->set_enable_monitoring(false);
	// Ascending instance ID (body was made first), the shapes before the
	// body's exit; the node outside the tree is disconnected silently.
	EXPECT_EQ(signals->take(), SignalLog({ "area body_exit_shape body 0 0", "area body_exit_shape body 1 0", "area body_exit body",
	                                       "area body_exit_shape second 0 0", "area body_exit second" }));
	EXPECT_FALSE(outside->is_connected("enter_tree", area, "_body_enter_tree"));
	EXPECT_FALSE(body->is_connected("exit_tree", area, "_body_exit_tree"));
	EXPECT_FALSE(area->overlaps_body(body));
	{
		ErrorCapture errors;
		EXPECT_EQ(area->get_overlapping_bodies().size(), 0);
		EXPECT_EQ(area->get_overlapping_areas().size(), 0);
		EXPECT_EQ(errors.texts(), SignalLog({ "Condition ' !monitoring ' is true. returned: Array()", "Condition ' !monitoring ' is true. returned: Array()" }));
		EXPECT_FALSE(area->overlaps_body(nullptr));
		EXPECT_EQ(errors.texts().back(), "Parameter ' p_body ' is null.");
	}
	root()->add_child(outside);
	EXPECT_TRUE(signals->take().empty());

	// Leaving the tree drops them the same way; monitoring stays on.
	area->set_enable_monitoring(true);
	report(0, body, 0, 0);
	signals->take();
	root()->remove_child(area);
	EXPECT_EQ(signals->take(), SignalLog({ "area body_exit_shape body 0 0", "area body_exit body" }));
	EXPECT_TRUE(area->is_monitoring_enabled());
	root()->add_child(area);
	ErrorCapture errors;
	report(1, body, 0, 0);
	EXPECT_EQ(errors.texts(), SignalLog({ "Condition ' !body_in && !E ' is true." }));
}

TEST_F(AreaTest, MonitoringCannotBeSwitchedInsideItsOwnCallback) {
	ErrorCapture errors;
	signals->hook = [&](const std::string &p_text) {
		if (p_text == "area body_enter body") {
			area->set_enable_monitoring(false);
			area->set_monitorable(false);
		}
		if (p_text == "area body_exit body") {
			area->set_enable_monitoring(false); // from a tree callback: accepted
		}
	};
	report(0, body, 0, 0);
	EXPECT_TRUE(area->is_monitoring_enabled());
	EXPECT_TRUE(area->is_monitorable());
	ASSERT_EQ(errors.count(), 2u);
	EXPECT_EQ(errors.get()[0].error, "Condition ' locked ' is true.");
	EXPECT_EQ(errors.get()[0].detail, "This function can't be used during the in/out signal.");
	EXPECT_EQ(signals->take(), SignalLog({ "area body_enter body", "area body_enter_shape body 0 0" }));
	root()->remove_child(body);
	EXPECT_FALSE(area->is_monitoring_enabled());
	// The handler dropped the record: the exit-tree walk sends no shape
	// signal after it.
	EXPECT_EQ(signals->take(), SignalLog({ "area body_exit body" }));
	EXPECT_EQ(errors.count(), 2u);
	root()->add_child(body);
	EXPECT_TRUE(signals->take().empty());
}

TEST_F(AreaTest, HandlersMayFreeTheBodyOrTheAreaOrTakeTheAreaOutOfTheTree) {
	// The body freed by the first signal of its entry: its exits come from
	// the tree callback, and no signal carries the freed node.
	signals->hook = [&](const std::string &p_text) {
		if (p_text == "area body_enter body" && body) {
			StaticBody *gone = body;
			body = nullptr;
			memdelete(gone);
		}
	};
	StaticBody *b = body;
	const uint32_t id = b->get_instance_ID();
	report(0, b, 0, 0);
	EXPECT_EQ(signals->take(), SignalLog({ "area body_enter body", "area body_exit body" }));
	report_id(1, id, 0, 0);
	EXPECT_TRUE(signals->take().empty());
	EXPECT_EQ(area->get_overlapping_bodies().size(), 0);

	// Freed by the last exit's first signal: its shape signal follows with
	// no body.
	signals->hook = nullptr;
	body = add<StaticBody>(root(), "body");
	report(0, body, 0, 0);
	signals->take();
	signals->hook = [&](const std::string &p_text) {
		if (p_text == "area body_exit body" && body) {
			StaticBody *gone = body;
			body = nullptr;
			memdelete(gone);
		}
	};
	report(1, body, 0, 0);
	EXPECT_EQ(signals->take(), SignalLog({ "area body_exit body", "area body_exit_shape null 0 0" }));

	// Taken out of the tree by its own handler: the records go as soon as
	// the callback ends, so the server's later reports start anew.
	signals->take();
	body = add<StaticBody>(root(), "body");
	signals->hook = [&](const std::string &p_text) {
		if (p_text == "area body_enter_shape body 0 0") {
			root()->remove_child(area);
		}
	};
	report(0, body, 0, 0);
	signals->hook = nullptr;
	EXPECT_EQ(signals->take(), SignalLog({ "area body_enter body", "area body_enter_shape body 0 0", "area body_exit_shape body 0 0", "area body_exit body" }));
	EXPECT_FALSE(body->is_connected("exit_tree", area, "_body_exit_tree"));
	root()->add_child(area);
	report(0, body, 0, 0);
	report(1, body, 0, 0);
	EXPECT_EQ(area->get_overlapping_bodies().size(), 0);
	signals->take();

	// Freed by its own handler, in each of its emitting paths.
	const char *triggers[] = { "area body_enter body", "area body_enter_shape body 0 0", "area body_exit body", "area body_exit_shape body 0 0" };
	for (const char *trigger : triggers) {
		SCOPED_TRACE(trigger);
		if (!area) {
			area = add<Area>(root(), "area");
			signals->watch(area, "area");
		}
		signals->hook = [&](const std::string &p_text) {
			if (p_text == trigger && area) {
				Area *gone = area;
				area = nullptr;
				memdelete(gone);
			}
		};
		ErrorCapture errors;
		Area *a = area;
		// Called directly: Object::call itself touches its object after the
		// method returns.
		a->_body_inout(0, RID(), body->get_instance_ID(), 0, 0);
		if (area) {
			a->_body_inout(1, RID(), body->get_instance_ID(), 0, 0);
		}
		signals->hook = nullptr;
		EXPECT_EQ(area, nullptr);
		EXPECT_EQ(errors.count(), 0u);
		signals->take();
	}
}

// ---------------------------------------------------------------------------
// On the real server

class AreaSceneTest : public AreaTest {
protected:
	// Steps until p_done or p_max steps; each log entry gets its step number.
	SignalLog run(int p_max, const std::function<void(int)> &p_before_step = nullptr) {
		SignalLog log;
		for (int s = 1; s <= p_max; s++) {
			if (p_before_step) {
				p_before_step(s);
			}
			step();
			for (const std::string &e : signals->take()) {
				log.push_back(std::to_string(s) + " " + e);
			}
		}
		return log;
	}
	// A static body with two spheres of radius 0.25, shape 0 at x = -1 and
	// shape 1 at x = 1; the area's box is 3 wide and moves along x over it,
	// a quarter unit per step from x = -5.1.
	void sweep_setup() {
		area->add_shape(box(Vector3(1.5f, 1, 1)));
		area->set_translation(Vector3(-5.1f, 0, 0));
		body->add_shape(sphere(0.25f), Transform(Matrix3(), Vector3(-1, 0, 0)));
		body->add_shape(sphere(0.25f), Transform(Matrix3(), Vector3(1, 0, 0)));
	}
	void sweep_move(int p_step) { area->set_translation(Vector3(-5.1f + 0.25f * p_step, 0, 0)); }
};

TEST_F(AreaSceneTest, ABodyPassingThroughReportsInOrder) {
	sweep_setup();
	// Shape 0 overlaps while the area's centre is in (-2.75, 0.75), shape 1
	// in (-0.75, 2.75). A move is sent to the server at the tree's fixed
	// step, tested in the server's step and reported at the next flush.
	bool both_seen = false;
	const SignalLog log = run(40, [&](int p_step) {
		sweep_move(p_step);
		if (area->get_translation().x > -0.5f && area->get_translation().x < 0.5f && !both_seen) {
			both_seen = true;
			EXPECT_TRUE(area->overlaps_body(body));
			EXPECT_EQ(area_test_text(area->get_overlapping_bodies()), "[body]");
		}
	});
	EXPECT_TRUE(both_seen);
	EXPECT_EQ(log, SignalLog({ "11 area body_enter body", "11 area body_enter_shape body 0 0", "19 area body_enter_shape body 1 0",
	                           "25 area body_exit_shape body 0 0", "33 area body_exit body", "33 area body_exit_shape body 1 0" }));
	EXPECT_FALSE(area->overlaps_body(body));
	EXPECT_EQ(area->get_overlapping_bodies().size(), 0);
}

TEST_F(AreaSceneTest, ABodyFreedByTheEnterHandlerOnTheServer) {
	sweep_setup();
	signals->hook = [&](const std::string &p_text) {
		if (p_text == "area body_enter body" && body) {
			StaticBody *gone = body;
			body = nullptr;
			memdelete(gone);
		}
	};
	const SignalLog log = run(40, [&](int p_step) { sweep_move(p_step); });
	EXPECT_EQ(log, SignalLog({ "11 area body_enter body", "11 area body_exit body" }));
	EXPECT_EQ(area->get_overlapping_bodies().size(), 0);
}

TEST_F(AreaSceneTest, AnAreaFreedByItsHandlerOnTheServer) {
	sweep_setup();
	signals->hook = [&](const std::string &p_text) {
		if (p_text == "area body_enter_shape body 0 0" && area) {
			Area *gone = area;
			area = nullptr;
			memdelete(gone);
		}
	};
	const SignalLog log = run(30, [&](int p_step) {
		if (area) {
			sweep_move(p_step);
		}
	});
	EXPECT_EQ(log, SignalLog({ "11 area body_enter body", "11 area body_enter_shape body 0 0" }));
	EXPECT_EQ(area, nullptr);
}

TEST_F(AreaSceneTest, AreasSeeEachOtherWhileMonitorable) {
	sweep_setup();
	Area *other = with_box<Area>(root(), "other", Vector3(0, 0, 0), Vector3(0.5f, 0.5f, 0.5f));
	signals->watch(other, "other");
	root()->remove_child(body);
	SignalLog log = run(40, [&](int p_step) {
		sweep_move(p_step);
		if (p_step == 22) {
			EXPECT_TRUE(area->overlaps_area(other));
			EXPECT_TRUE(other->overlaps_area(area));
			EXPECT_EQ(area_test_text(other->get_overlapping_areas()), "[area]");
		}
	});
	// The other area's box spans (-0.5, 0.5): overlapping while the
	// centre is in (-2, 2).
	EXPECT_EQ(log, SignalLog({ "14 area area_enter other", "14 area area_enter_shape other 0 0", "14 other area_enter area",
	                           "14 other area_enter_shape area 0 0", "30 area area_exit other", "30 area area_exit_shape other 0 0",
	                           "30 other area_exit area", "30 other area_exit_shape area 0 0" }));

	// An area that is not monitorable is seen by no other.
	other->set_monitorable(false);
	log = run(40, [&](int p_step) { sweep_move(p_step); });
	EXPECT_EQ(log, SignalLog({ "14 other area_enter area", "14 other area_enter_shape area 0 0", "30 other area_exit area",
	                           "30 other area_exit_shape area 0 0" }));
	root()->add_child(body);
}

// A rigid body falling through a slab: two spheres of radius 0.25, shape 0
// 0.6 below its origin and shape 1 0.6 above, from rest at y = 3. The slab
// is 2 thick, so the lower sphere enters first and leaves first.
class AreaFallTest : public AreaSceneTest {
protected:
	RigidBody *faller = nullptr;

	void SetUp() override {
		AreaSceneTest::SetUp();
		area_test_register<RigidBody>();
		root()->remove_child(body);
		area->add_shape(box(Vector3(2, 1, 2)));
		faller = add<RigidBody>(root(), "faller", Vector3(0, 3, 0));
		faller->add_shape(sphere(0.25f), Transform(Matrix3(), Vector3(0, -0.6f, 0)));
		faller->add_shape(sphere(0.25f), Transform(Matrix3(), Vector3(0, 0.6f, 0)));
	}
	void TearDown() override {
		root()->add_child(body);
		AreaSceneTest::TearDown();
	}
	// The log without step numbers, and whether they never go down.
	static SignalLog unnumbered(const SignalLog &p_log, bool *r_ordered) {
		SignalLog out;
		int last = 0;
		*r_ordered = true;
		for (const std::string &e : p_log) {
			const size_t sp = e.find(' ');
			const int n = std::stoi(e.substr(0, sp));
			*r_ordered = *r_ordered && n >= last;
			last = n;
			out.push_back(e.substr(sp + 1));
		}
		return out;
	}
};

TEST_F(AreaFallTest, AFallingBodyReportsInOrder) {
	bool ordered = false;
	bool both_seen = false;
	const SignalLog log = run(120, [&](int) {
		if (faller->get_translation().y < 0.5f && faller->get_translation().y > -0.5f) {
			both_seen = both_seen || area->overlaps_body(faller);
		}
	});
	EXPECT_EQ(unnumbered(log, &ordered), SignalLog({ "area body_enter faller", "area body_enter_shape faller 0 0", "area body_enter_shape faller 1 0",
	                                                 "area body_exit_shape faller 0 0", "area body_exit faller", "area body_exit_shape faller 1 0" }));
	EXPECT_TRUE(ordered);
	EXPECT_TRUE(both_seen);
	EXPECT_LT(faller->get_translation().y, -1.85f);
	// The four reports come at four different steps.
	ASSERT_EQ(log.size(), 6u);
	EXPECT_NE(log[1].substr(0, 3), log[2].substr(0, 3));
	EXPECT_NE(log[2].substr(0, 3), log[3].substr(0, 3));
	EXPECT_NE(log[3].substr(0, 3), log[4].substr(0, 3));
}

TEST_F(AreaFallTest, AFallingBodyFreedByEachHandler) {
	// Freed by each signal of its passage in turn: nothing after names it,
	// and a shape signal after the whole-body exit carries no body.
	const std::pair<const char *, SignalLog> cases[] = {
		{ "area body_enter faller", { "area body_enter faller", "area body_exit faller" } },
		{ "area body_enter_shape faller 0 0", { "area body_enter faller", "area body_enter_shape faller 0 0", "area body_exit faller", "area body_exit_shape faller 0 0" } },
		{ "area body_exit faller", { "area body_enter faller", "area body_enter_shape faller 0 0", "area body_enter_shape faller 1 0",
		                             "area body_exit_shape faller 0 0", "area body_exit faller", "area body_exit_shape null 1 0" } },
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.first);
		if (!faller) {
			faller = add<RigidBody>(root(), "faller", Vector3(0, 3, 0));
			faller->add_shape(sphere(0.25f), Transform(Matrix3(), Vector3(0, -0.6f, 0)));
			faller->add_shape(sphere(0.25f), Transform(Matrix3(), Vector3(0, 0.6f, 0)));
		}
		const std::string trigger = c.first;
		signals->hook = [&](const std::string &p_text) {
			if (p_text == trigger && faller) {
				RigidBody *gone = faller;
				faller = nullptr;
				memdelete(gone);
			}
		};
		bool ordered = false;
		EXPECT_EQ(unnumbered(run(120), &ordered), c.second);
		signals->hook = nullptr;
		EXPECT_EQ(faller, nullptr);
		EXPECT_EQ(area->get_overlapping_bodies().size(), 0);
	}
}

TEST_F(AreaSceneTest, EmptyShapeEntriesDoNotShiftTheReportedIndices) {
	// The server holds one shape of each; the signals name the entries of
	// the nodes' lists.
	area->add_shape(Ref<Shape>());
	area->add_shape(box(Vector3(1, 1, 1)));
	body->add_shape(Ref<Shape>());
	body->add_shape(sphere(0.25f));
	EXPECT_EQ(run(3), SignalLog({ "2 area body_enter body", "2 area body_enter_shape body 1 1" }));
	root()->remove_child(body);
	EXPECT_EQ(signals->take(), SignalLog({ "area body_exit body", "area body_exit_shape body 1 1" }));
}

// The gravity a rigid server body feels inside areas, measured from its
// velocity over one step once the overlap is known (v1 = v0 (1 - dt damp)
// + g dt).
class AreaGravityTest : public AreaRayTest {
protected:
	RID rigid;
	Ref<SphereShape> shape;

	void SetUp() override {
		AreaRayTest::SetUp();
		shape = sphere(0.1f);
		rigid = ps->body_create(PhysicsServer::BODY_MODE_RIGID, false);
		ps->body_add_shape(rigid, shape->get_rid(), Transform());
		ps->body_set_state(rigid, PhysicsServer::BODY_STATE_TRANSFORM, Transform(Matrix3(), Vector3(2, 0, 0)));
		ps->body_set_space(rigid, root()->get_world()->get_space());
	}
	void TearDown() override {
		ps->free(rigid);
		shape = Ref<SphereShape>();
		AreaRayTest::TearDown();
	}
	Area *make_area(const char *p_name, Area::SpaceOverride p_mode, float p_gravity, const Vector3 &p_vec, float p_damp) {
		Area *a = with_box<Area>(root(), p_name, Vector3(), Vector3(5, 5, 5));
		// The body has no node: its records would be dropped with an error.
		a->set_enable_monitoring(false);
		a->set_space_override_mode(p_mode);
		a->set_gravity(p_gravity);
		a->set_gravity_vector(p_vec);
		a->set_linear_damp(p_damp);
		return a;
	}
	Vector3 velocity() const { return ps->body_get_state(rigid, PhysicsServer::BODY_STATE_LINEAR_VELOCITY); }
	Vector3 felt_gravity(float p_damp) {
		for (int i = 0; i < 3; i++) {
			step();
		}
		const Vector3 v0 = velocity();
		step();
		const float dt = 1 / 60.0f;
		return (velocity() - v0 * (1 - dt * p_damp)) / dt;
	}
	static void expect_near(const Vector3 &p_got, const Vector3 &p_want, float p_tolerance = 1e-3f) {
		EXPECT_NEAR(p_got.x, p_want.x, p_tolerance);
		EXPECT_NEAR(p_got.y, p_want.y, p_tolerance);
		EXPECT_NEAR(p_got.z, p_want.z, p_tolerance);
	}
};

TEST_F(AreaGravityTest, OverrideModesReachTheBody) {
	const float g0 = 9.80665f; // the space's own area
	struct Case {
		Area::SpaceOverride mode;
		float gravity;
		Vector3 vec;
		float damp;
		float felt_damp;
		Vector3 want;
	} cases[] = {
		{ Area::SPACE_OVERRIDE_DISABLED, 5, Vector3(1, 0, 0), 0, 0.1f, Vector3(0, -g0, 0) },
		{ Area::SPACE_OVERRIDE_COMBINE, 5, Vector3(1, 0, 0), 0, 0, Vector3(5, -g0, 0) },
		{ Area::SPACE_OVERRIDE_REPLACE, 5, Vector3(1, 0, 0), 0, 0, Vector3(5, 0, 0) },
		{ Area::SPACE_OVERRIDE_REPLACE, 0, Vector3(0, -1, 0), 2, 2, Vector3() },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(int(c.mode));
		ps->body_set_state(rigid, PhysicsServer::BODY_STATE_LINEAR_VELOCITY, Vector3());
		ps->body_set_state(rigid, PhysicsServer::BODY_STATE_TRANSFORM, Transform(Matrix3(), Vector3(2, 0, 0)));
		Area *a = make_area("zone", c.mode, c.gravity, c.vec, c.damp);
		expect_near(felt_gravity(c.felt_damp), c.want);
		memdelete(a);
	}
	// Zero gravity, no damping: the body keeps its velocity for good. The
	// first step, before the overlap is known, still falls freely.
	ps->body_set_state(rigid, PhysicsServer::BODY_STATE_LINEAR_VELOCITY, Vector3());
	Area *still = make_area("still", Area::SPACE_OVERRIDE_REPLACE, 0, Vector3(0, -1, 0), 0);
	step();
	const Vector3 first = velocity();
	expect_near(first, Vector3(0, -g0 / 60, 0), 1e-5f);
	for (int i = 0; i < 60; i++) {
		step();
	}
	expect_near(velocity(), first, 1e-6f);
	memdelete(still);
}

TEST_F(AreaGravityTest, PointGravityAndPriority) {
	// Towards the area's origin, 10 / (d * scale + 1)^2 with d = 2, scale 1.
	Area *point = make_area("point", Area::SPACE_OVERRIDE_REPLACE, 10, Vector3(), 0);
	point->set_gravity_is_point(true);
	point->set_gravity_distance_scale(1);
	expect_near(felt_gravity(0), Vector3(-10 / 9.0f, 0, 0), 2e-2f);
	memdelete(point);

	// Two replacing areas: the higher priority wins, whichever came first.
	ps->body_set_state(rigid, PhysicsServer::BODY_STATE_LINEAR_VELOCITY, Vector3());
	Area *a = make_area("a", Area::SPACE_OVERRIDE_REPLACE, 3, Vector3(1, 0, 0), 0);
	Area *b = make_area("b", Area::SPACE_OVERRIDE_REPLACE, 4, Vector3(0, 0, 1), 0);
	a->set_priority(1);
	b->set_priority(2);
	expect_near(felt_gravity(0), Vector3(0, 0, 4));
	a->set_priority(3);
	expect_near(felt_gravity(0), Vector3(3, 0, 0));
	// Combining under a replacing one adds up to the replacing one.
	b->set_space_override_mode(Area::SPACE_OVERRIDE_COMBINE);
	b->set_priority(4);
	expect_near(felt_gravity(0), Vector3(3, 0, 4));
	memdelete(a);
	memdelete(b);
}

} // namespace
