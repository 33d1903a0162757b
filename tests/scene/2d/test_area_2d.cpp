// Area2D: the parameters it sends, and its monitor records driven through
// the two callbacks the server calls by name, with bodies that leave the
// tree, are freed or are no nodes, and handlers that free the area, switch
// monitoring or take the area out of the tree.

#include "scene/2d/area_2d.h"

#include "tests/scene/2d/physics_2d_nodes_test.h"

namespace {

class Area2DTest : public Physics2DNodesTest {
protected:
	Area2D *area = nullptr;
	StaticBody2D *body = nullptr;

	void SetUp() override {
		Physics2DNodesTest::SetUp();
		area = add<Area2D>(root(), "area");
		body = add<StaticBody2D>(root(), "body");
		signals->watch(area, "area", true);
	}
	// One report of the server: status 0 added, 1 removed.
	void report(int p_status, Object *p_object, int p_other_shape, int p_own_shape, bool p_area_report = false) {
		report_id(p_status, p_object->get_instance_ID(), p_other_shape, p_own_shape, p_area_report);
	}
	void report_id(int p_status, uint32_t p_id, int p_other_shape, int p_own_shape, bool p_area_report = false) {
		area->call(p_area_report ? "_area_inout" : "_body_inout", p_status, RID(), p_id, p_other_shape, p_own_shape);
	}
};

TEST_F(Area2DTest, ParametersAndMasksAreStoredAndSent) {
	EXPECT_EQ(rec->area_get_param(area->get_rid(), Physics2DServer::AREA_PARAM_GRAVITY), Variant(98.0f));
	EXPECT_EQ(Vector2(rec->area_get_param(area->get_rid(), Physics2DServer::AREA_PARAM_GRAVITY_VECTOR)), Vector2(0, 1));
	EXPECT_TRUE(area->is_monitoring_enabled());
	EXPECT_TRUE(area->is_monitorable());
	EXPECT_EQ(area->get_linear_damp(), 0.1f);

	rec->calls.clear();
	area->set_priority(2.7f);
	EXPECT_EQ(area->get_priority(), 2.0f);
	area->set_priority(-1.5f);
	EXPECT_EQ(area->get_priority(), -1.0f);
	area->set_layer_mask_bit(3, true);
	EXPECT_TRUE(area->get_layer_mask_bit(3));
	EXPECT_EQ(rec->calls, PhysLog({ "area_set_param(7,2.7)", "area_set_param(7,-1.5)" }));
	EXPECT_EQ(area->get_layer_mask(), 9u);
	area->set("space_override", 2);
	EXPECT_EQ(rec->area_get_space_override_mode(area->get_rid()), Physics2DServer::AREA_SPACE_OVERRIDE_REPLACE);

	ErrorCapture errors;
	area->set_priority(NAN);
	area->set_collision_mask_bit(40, true);
	EXPECT_EQ(errors.texts(), PhysLog({ "Condition ' !std::isfinite(p_priority) ' is true.", "Index p_bit out of size (32)." }));
	EXPECT_EQ(area->get_priority(), -1.0f);
	EXPECT_EQ(area->get_collision_mask(), 1u);

	// Nor does any other parameter that is not finite reach the server.
	errors.clear();
	rec->calls.clear();
	area->set_gravity(NAN);
	area->set_gravity_vector(Vector2(0, INFINITY));
	area->set_gravity_distance_scale(-INFINITY);
	area->set_linear_damp(NAN);
	area->set_angular_damp(INFINITY);
	EXPECT_EQ(errors.count(), 5u);
	EXPECT_EQ(rec->calls, PhysLog());
	EXPECT_EQ(area->get_gravity(), 98.0f);
	EXPECT_EQ(area->get_gravity_vector(), Vector2(0, 1));
	EXPECT_EQ(area->get_gravity_distance_scale(), 0.0f);
	EXPECT_EQ(area->get_linear_damp(), 0.1f);
	EXPECT_EQ(area->get_angular_damp(), 1.0f);
}

TEST_F(Area2DTest, ABodyWithTwoShapesEntersAndLeaves) {
	report(0, body, 0, 0);
	report(0, body, 1, 0);
	EXPECT_EQ(signals->take(), PhysLog({ "area body_enter body", "area body_enter_shape body 0 0", "area body_enter_shape body 1 0" }));
	EXPECT_TRUE(area->overlaps_body(body));
	report(1, body, 0, 0);
	report(1, body, 1, 0);
	EXPECT_EQ(signals->take(), PhysLog({ "area body_exit_shape body 0 0", "area body_exit body", "area body_exit_shape body 1 0" }));
	EXPECT_FALSE(area->overlaps_body(body));
	EXPECT_EQ(area->get_overlapping_bodies().size(), 0);

	// The same pair twice takes two removals.
	report(0, body, 0, 0);
	report(0, body, 0, 0);
	report(1, body, 0, 0);
	EXPECT_EQ(area->get_overlapping_bodies().size(), 1);
	report(1, body, 0, 0);
	EXPECT_EQ(area->get_overlapping_bodies().size(), 0);

	ErrorCapture errors;
	report(1, body, 0, 0);
	report(1, area, 0, 0, true);
	EXPECT_EQ(errors.texts(), PhysLog({ "Condition ' !body_in && !E ' is true.", "Condition ' !area_in && !E ' is true." }));
}

TEST_F(Area2DTest, BodiesLeavingTheTreeBeingFreedOrNoNodes) {
	report(0, body, 0, 0);
	signals->take();
	root()->remove_child(body);
	EXPECT_EQ(signals->take(), PhysLog({ "area body_exit body", "area body_exit_shape body 0 0" }));
	EXPECT_FALSE(area->overlaps_body(body));
	EXPECT_EQ(area->get_overlapping_bodies().size(), 1);
	root()->add_child(body);
	EXPECT_EQ(signals->take(), PhysLog({ "area body_enter body", "area body_enter_shape body 0 0" }));

	// Freed: the exits come as it leaves the tree, the removal later finds
	// no object.
	const uint32_t id = body->get_instance_ID();
	memdelete(body);
	body = nullptr;
	EXPECT_EQ(signals->take(), PhysLog({ "area body_exit body", "area body_exit_shape body 0 0" }));
	report_id(1, id, 0, 0);
	EXPECT_EQ(signals->take(), PhysLog({ "area body_exit_shape null 0 0" }));
	EXPECT_EQ(area->get_overlapping_bodies().size(), 0);

	// An object that is no node: shape signals only.
	Ref<RectangleShape2D> thing = box();
	report(0, thing.ptr(), 2, 0);
	report(1, thing.ptr(), 2, 0);
	EXPECT_EQ(signals->take(), PhysLog({ "area body_enter_shape null 2 0", "area body_exit_shape RectangleShape2D 2 0" }));
	EXPECT_EQ(area->get_overlapping_bodies().size(), 0);
}

TEST_F(Area2DTest, SwitchingMonitoringOffClearsTheRecords) {
	StaticBody2D *outside = memnew(StaticBody2D);
	outside->set_name("outside");
	report(0, body, 0, 0);
	report(0, outside, 0, 0);
	report(0, area, 0, 1, true); // another area's report (here the area itself)
	signals->take();
	area->set_enable_monitoring(false);
	EXPECT_EQ(signals->take(), PhysLog({ "area body_exit_shape body 0 0", "area body_exit body", "area area_exit_shape area 0 1", "area area_exit area" }));
	EXPECT_FALSE(outside->is_connected("enter_tree", area, "_body_enter_tree"));
	EXPECT_FALSE(body->is_connected("exit_tree", area, "_body_exit_tree"));
	EXPECT_FALSE(area->overlaps_body(body));
	{
		ErrorCapture errors;
		EXPECT_EQ(area->get_overlapping_bodies().size(), 0);
		EXPECT_EQ(errors.texts(), PhysLog({ "Condition ' !monitoring ' is true. returned: Array()" }));
	}
	EXPECT_EQ(rec->filtered("area_set_monitor_callback").back(), "area_set_monitor_callback()");
	area->set_enable_monitoring(true);
	EXPECT_EQ(rec->filtered("area_set_monitor_callback").back(), "area_set_monitor_callback(_body_inout)");
	memdelete(outside);
}

TEST_F(Area2DTest, MonitoringCannotBeSwitchedInsideItsOwnCallback) {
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
	signals->take();
	root()->remove_child(body);
	EXPECT_FALSE(area->is_monitoring_enabled());
	// The record went with the clearing: the callback sends nothing more.
	EXPECT_EQ(signals->take(), PhysLog({ "area body_exit body" }));
	EXPECT_EQ(errors.count(), 2u);
	root()->add_child(body);
}

TEST_F(Area2DTest, HandlersMayFreeTheAreaOrTakeItOutOfTheTree) {
	// Taken out of the tree by its own handler: the records are cleared as
	// soon as the callback ends, so the server's later reports start anew.
	signals->hook = [&](const std::string &p_text) {
		if (p_text == "area body_enter_shape body 0 0") {
			root()->remove_child(area);
		}
	};
	report(0, body, 0, 0);
	signals->hook = nullptr;
	EXPECT_EQ(signals->take(), PhysLog({ "area body_enter body", "area body_enter_shape body 0 0", "area body_exit_shape body 0 0", "area body_exit body" }));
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
			area = add<Area2D>(root(), "area");
			signals->watch(area, "area", true);
		}
		signals->hook = [&](const std::string &p_text) {
			if (p_text == trigger && area) {
				Area2D *gone = area;
				area = nullptr;
				memdelete(gone);
			}
		};
		ErrorCapture errors;
		Area2D *a = area;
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

} // namespace
