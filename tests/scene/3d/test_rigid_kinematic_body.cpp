// RigidBody and KinematicBody on the engine's 3D physics server, in a
// running scene tree stepped in the main loop's order (the server's query
// flush, the tree's fixed step, the server's step, the idle step), for a
// fixed number of steps, against hand values: a box falling onto a floor,
// contact monitoring with handlers that free bodies, a custom integrator,
// mode changes and the setters' refusals; kinematic moves against walls,
// slopes and steps, with what the moves report.

#include "core/method_bind.h"
#include "scene/3d/physics_body.h"
#include "scene/resources/box_shape.h"
#include "scene/resources/sphere_shape.h"
#include "tests/scene/3d/test_geometry.h"
#include "tests/scene/3d/tree_3d_test.h"
#include "tests/support/test_script_language.h"

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

typedef std::vector<std::string> BodyLog;

std::string node_name(Object *p_obj) {
	Node *n = p_obj ? p_obj->cast_to<Node>() : nullptr;
	return n ? std::string(String(n->get_name()).utf8().get_data()) : std::string("null");
}

// Logs the body signals of a rigid body as "<signal> <body> [<body_shape>
// <local_shape>]" (the instance ID is left out: it differs between runs),
// then runs the test's hook, which may free anything.
class RigidSignalLog : public Object {
	OV_CLASS(RigidSignalLog, Object);

protected:
	static void _bind_methods() {
		ObjectTypeDB::bind_method(_MD("on1", "body", "tag"), &RigidSignalLog::on1);
		ObjectTypeDB::bind_method(_MD("on4", "id", "body", "body_shape", "local_shape", "tag"), &RigidSignalLog::on4);
	}

public:
	BodyLog entries;
	std::function<void(const std::string &)> hook;

	void record(const std::string &p_text) {
		entries.push_back(p_text);
		if (hook) {
			hook(p_text);
		}
	}
	void on1(Object *p_body, const String &p_tag) { record(std::string(p_tag.utf8().get_data()) + " " + node_name(p_body)); }
	void on4(int64_t p_id, Object *p_body, int p_body_shape, int p_local_shape, const String &p_tag) {
		record(std::string(p_tag.utf8().get_data()) + " " + node_name(p_body) + " " + std::to_string(p_body_shape) + " " + std::to_string(p_local_shape));
	}
	void watch(Object *p_emitter) {
		for (const char *s : { "body_enter", "body_exit" }) {
			p_emitter->connect(s, this, "on1", varray(String(s)));
		}
		for (const char *s : { "body_enter_shape", "body_exit_shape" }) {
			p_emitter->connect(s, this, "on4", varray(String(s)));
		}
	}
	BodyLog take() {
		BodyLog out;
		out.swap(entries);
		return out;
	}
};

class PhysicsBody3DTest : public Tree3DTest {
protected:
	RigidSignalLog *signals = nullptr;

	void SetUp() override {
		Tree3DTest::SetUp();
		register_3d_test_types();
		if (!ObjectTypeDB::type_exists("RigidSignalLog")) {
			ObjectTypeDB::register_type<RigidSignalLog>();
		}
		// The engine answers space queries and steps only once started, as
		// the main loop starts it.
		ps->init();
		signals = memnew(RigidSignalLog);
	}
	void TearDown() override {
		memdelete(signals);
		end_tree();
		ps->finish();
		Tree3DTest::TearDown();
	}
	// One main-loop iteration: the server's query flush (the rigid bodies'
	// callbacks), the tree's fixed step, the server's step, the idle step.
	void step(int p_count = 1) {
		for (int i = 0; i < p_count; i++) {
			ps->sync();
			ps->flush_queries();
			tree->iteration(1 / 60.0f);
			ps->step(1 / 60.0f);
			MessageQueue::get_singleton()->flush();
			tree->idle(1 / 60.0f);
		}
	}
	static Ref<BoxShape> box(const Vector3 &p_extents) {
		Ref<BoxShape> s = memnew(BoxShape);
		s->set_extents(p_extents);
		return s;
	}
	static Ref<SphereShape> sphere(float p_radius) {
		Ref<SphereShape> s = memnew(SphereShape);
		s->set_radius(p_radius);
		return s;
	}
	template <class T>
	T *body(const char *p_name, const Ref<Shape> &p_shape, const Vector3 &p_pos, const Transform &p_shape_xform = Transform()) {
		T *b = memnew(T);
		b->set_name(p_name);
		b->set_translation(p_pos);
		b->add_shape(p_shape, p_shape_xform);
		root()->add_child(b);
		return b;
	}
	// A static floor whose top is y = 0.
	StaticBody *floor() { return body<StaticBody>("floor", box(Vector3(10, 1, 10)), Vector3(0, -1, 0)); }
	// A kinematic body's move from inside the tree's fixed step, where the
	// space answers queries.
	template <class F>
	void in_fixed_step(F p_action) {
		LogNode *driver = memnew(LogNode("driver"));
		root()->add_child(driver);
		driver->on_fixed_process = [&](LogNode *) { p_action(); };
		driver->set_fixed_process(true);
		step();
		memdelete(driver);
	}
	Vector3 origin(Spatial *p_node) { return p_node->get_global_transform().origin; }
};

// ---------------------------------------------------------------------------
// RigidBody

TEST_F(PhysicsBody3DTest, ANewRigidBodyHoldsItsDefaults) {
	RigidBody *b = memnew(RigidBody);
	EXPECT_EQ(b->get_mode(), RigidBody::MODE_RIGID);
	EXPECT_EQ(b->get_mass(), 1.0f);
	EXPECT_FLOAT_EQ(b->get_weight(), 9.8f);
	EXPECT_EQ(b->get_friction(), 1.0f);
	EXPECT_EQ(b->get_bounce(), 0.0f);
	EXPECT_EQ(b->get_gravity_scale(), 1.0f);
	EXPECT_EQ(b->get_linear_damp(), -1.0f);
	EXPECT_EQ(b->get_angular_damp(), -1.0f);
	EXPECT_TRUE(b->is_able_to_sleep());
	EXPECT_FALSE(b->is_sleeping());
	EXPECT_EQ(b->get_linear_velocity(), Vector3());
	EXPECT_EQ(b->get_angular_velocity(), Vector3());
	EXPECT_FALSE(b->is_contact_monitor_enabled());
	EXPECT_EQ(b->get_max_contacts_reported(), 0);
	EXPECT_EQ(b->get_axis_lock(), RigidBody::AXIS_LOCK_DISABLED);
	// The server body may sleep, as the node says.
	EXPECT_TRUE(bool(ps->body_get_state(b->get_rid(), PhysicsServer::BODY_STATE_CAN_SLEEP)));
	// The base's virtuals answer the rigid body's values.
	b->set_mass(4);
	b->set_linear_velocity(Vector3(1, 2, 3));
	PhysicsBody *base = b;
	EXPECT_EQ(base->get_inverse_mass(), 0.25f);
	EXPECT_EQ(base->get_linear_velocity(), Vector3(1, 2, 3));
	memdelete(b);
}

TEST_F(PhysicsBody3DTest, OutOfRangeParametersAreRefusedWithTheirMessages) {
	RigidBody *b = memnew(RigidBody);
	const RID rid = b->get_rid();
	b->set_mass(2);
	b->set_friction(0.5f);
	b->set_bounce(0.25f);
	b->set_linear_damp(0.5f);
	b->set_angular_damp(0.5f);
	b->set_gravity_scale(2);

	struct Refusal {
		std::function<void()> call;
		const char *message;
	} refusals[] = {
		{ [&] { b->set_mass(0); }, "Condition ' p_mass<=0 ' is true." },
		{ [&] { b->set_mass(-3); }, "Condition ' p_mass<=0 ' is true." },
		{ [&] { b->set_weight(0); }, "Condition ' p_mass<=0 ' is true." },
		{ [&] { b->set_mass(NAN); }, "Condition ' !std::isfinite(p_mass) || !std::isfinite(1.0f / p_mass) ' is true." },
		{ [&] { b->set_mass(INFINITY); }, "Condition ' !std::isfinite(p_mass) || !std::isfinite(1.0f / p_mass) ' is true." },
		{ [&] { b->set_mass(1e-45f); }, "Condition ' !std::isfinite(p_mass) || !std::isfinite(1.0f / p_mass) ' is true." },
		{ [&] { b->set_friction(1.0001f); }, "Condition ' p_friction<0 || p_friction>1 ' is true." },
		{ [&] { b->set_friction(-0.5f); }, "Condition ' p_friction<0 || p_friction>1 ' is true." },
		{ [&] { b->set_friction(NAN); }, "Condition ' std::isnan(p_friction) ' is true." },
		{ [&] { b->set_bounce(-0.01f); }, "Condition ' p_bounce<0 || p_bounce>1 ' is true." },
		{ [&] { b->set_bounce(NAN); }, "Condition ' std::isnan(p_bounce) ' is true." },
		{ [&] { b->set_linear_damp(-1.5f); }, "Condition ' p_linear_damp<-1 ' is true." },
		{ [&] { b->set_linear_damp(NAN); }, "Condition ' !std::isfinite(p_linear_damp) ' is true." },
		{ [&] { b->set_angular_damp(-2); }, "Condition ' p_angular_damp<-1 ' is true." },
		{ [&] { b->set_angular_damp(INFINITY); }, "Condition ' !std::isfinite(p_angular_damp) ' is true." },
		{ [&] { b->set_gravity_scale(NAN); }, "Condition ' !std::isfinite(p_gravity_scale) ' is true." },
		{ [&] { b->set_linear_velocity(Vector3(0, NAN, 0)); }, "Condition ' !_rigid_node_finite(p_velocity) ' is true." },
		{ [&] { b->set_axis_velocity(Vector3(INFINITY, 0, 0)); }, "Condition ' !_rigid_node_finite(p_axis) ' is true." },
	};
	for (const Refusal &r : refusals) {
		ErrorCapture errors;
		r.call();
		EXPECT_EQ(errors.texts(), BodyLog{ r.message });
	}
	// The node and its server body keep what they held.
	EXPECT_EQ(b->get_mass(), 2.0f);
	EXPECT_EQ(b->get_friction(), 0.5f);
	EXPECT_EQ(b->get_bounce(), 0.25f);
	EXPECT_EQ(b->get_linear_damp(), 0.5f);
	EXPECT_EQ(b->get_angular_damp(), 0.5f);
	EXPECT_EQ(b->get_gravity_scale(), 2.0f);
	EXPECT_EQ(b->get_linear_velocity(), Vector3());
	EXPECT_EQ(ps->body_get_param(rid, PhysicsServer::BODY_PARAM_MASS), 2.0f);
	EXPECT_EQ(ps->body_get_param(rid, PhysicsServer::BODY_PARAM_FRICTION), 0.5f);
	EXPECT_EQ(ps->body_get_param(rid, PhysicsServer::BODY_PARAM_BOUNCE), 0.25f);
	EXPECT_EQ(ps->body_get_param(rid, PhysicsServer::BODY_PARAM_LINEAR_DAMP), 0.5f);
	EXPECT_EQ(ps->body_get_param(rid, PhysicsServer::BODY_PARAM_GRAVITY_SCALE), 2.0f);

	// The edges of the ranges are accepted.
	ErrorCapture errors;
	b->set_weight(9.8f);
	EXPECT_FLOAT_EQ(b->get_mass(), 1.0f);
	b->set_friction(1);
	b->set_bounce(0);
	b->set_linear_damp(-1);
	b->set_gravity_scale(-128);
	EXPECT_EQ(errors.count(), 0u);
	EXPECT_EQ(ps->body_get_param(rid, PhysicsServer::BODY_PARAM_LINEAR_DAMP), -1.0f);
	EXPECT_EQ(ps->body_get_param(rid, PhysicsServer::BODY_PARAM_GRAVITY_SCALE), -128.0f);
	memdelete(b);
}

TEST_F(PhysicsBody3DTest, TheOtherSettersReachTheServerBody) {
	RigidBody *b = memnew(RigidBody);
	const RID rid = b->get_rid();
	b->set_use_continuous_collision_detection(true);
	b->set_axis_lock(RigidBody::AXIS_LOCK_Y);
	b->set_max_contacts_reported(3);
	b->set_can_sleep(false);
	b->set_use_custom_integrator(true);
	EXPECT_TRUE(ps->body_is_continuous_collision_detection_enabled(rid));
	EXPECT_EQ(ps->body_get_axis_lock(rid), PhysicsServer::BODY_AXIS_LOCK_Y);
	EXPECT_EQ(ps->body_get_max_contacts_reported(rid), 3);
	EXPECT_FALSE(bool(ps->body_get_state(rid, PhysicsServer::BODY_STATE_CAN_SLEEP)));
	EXPECT_TRUE(ps->body_is_omitting_force_integration(rid));
	EXPECT_TRUE(b->is_using_continuous_collision_detection());
	EXPECT_EQ(b->get_axis_lock(), RigidBody::AXIS_LOCK_Y);
	EXPECT_EQ(b->get_max_contacts_reported(), 3);
	EXPECT_FALSE(b->is_able_to_sleep());
	EXPECT_TRUE(b->is_using_custom_integrator());
	// An impulse at the centre changes the server body's velocity by
	// impulse / mass (1); the node's copy waits for the next report.
	b->apply_impulse(Vector3(), Vector3(4, 0, 0));
	EXPECT_EQ(Vector3(ps->body_get_state(rid, PhysicsServer::BODY_STATE_LINEAR_VELOCITY)), Vector3(4, 0, 0));
	EXPECT_EQ(b->get_linear_velocity(), Vector3());
	memdelete(b);
}

TEST_F(PhysicsBody3DTest, ModeChangesReachTheServerAndChangeTheSimulation) {
	RigidBody *b = body<RigidBody>("b", box(Vector3(0.5f, 0.5f, 0.5f)), Vector3(0, 10, 0));
	const RID rid = b->get_rid();
	struct Case {
		RigidBody::Mode mode;
		PhysicsServer::BodyMode server;
	} cases[] = {
		{ RigidBody::MODE_STATIC, PhysicsServer::BODY_MODE_STATIC },
		{ RigidBody::MODE_KINEMATIC, PhysicsServer::BODY_MODE_KINEMATIC },
		{ RigidBody::MODE_CHARACTER, PhysicsServer::BODY_MODE_CHARACTER },
		{ RigidBody::MODE_RIGID, PhysicsServer::BODY_MODE_RIGID },
	};
	for (const Case &c : cases) {
		b->set_mode(c.mode);
		EXPECT_EQ(b->get_mode(), c.mode);
		EXPECT_EQ(ps->body_get_mode(rid, PhysicsServer::BODY_MODE_RIGID), c.server);
	}
	// Another value is kept and nothing is sent; through a script call too.
	b->set_mode(RigidBody::MODE_STATIC);
	Variant::CallError ce;
	const Variant seven = 7;
	const Variant *args[] = { &seven };
	b->call("set_mode", args, 1, ce);
	EXPECT_EQ(ce.error, Variant::CallError::CALL_OK);
	EXPECT_EQ(int(b->get_mode()), 7);
	EXPECT_EQ(int(b->call("get_mode")), 7);
	EXPECT_EQ(ps->body_get_mode(rid, PhysicsServer::BODY_MODE_RIGID), PhysicsServer::BODY_MODE_STATIC);

	// Static: it stays where it is; rigid again: it falls, and the node
	// follows its server body.
	step(30);
	EXPECT_EQ(origin(b), Vector3(0, 10, 0));
	// The server leaves a body asleep across a change of mode: it is woken.
	b->set_mode(RigidBody::MODE_RIGID);
	b->set_sleeping(false);
	step(30);
	EXPECT_LT(origin(b).y, 9.0f);
	EXPECT_LT(b->get_linear_velocity().y, -4.0f);
	const Transform server_xform = ps->body_get_state(rid, PhysicsServer::BODY_STATE_TRANSFORM);
	// The node shows the state of the step before the last one: the last
	// step's result reaches it at the next query flush.
	EXPECT_GT(origin(b).y, server_xform.origin.y);
	step();
	EXPECT_EQ(origin(b), server_xform.origin);
}

TEST_F(PhysicsBody3DTest, ABoxFallsOntoAStaticFloorAndComesToRest) {
	floor();
	RigidBody *b = body<RigidBody>("box", box(Vector3(0.5f, 0.5f, 0.5f)), Vector3(0, 3, 0));
	// Free fall first: v <- v (1 - dt d) + g dt, y <- y + v dt, with the
	// space's default gravity 9.80665 and damping 0.1. The node receives
	// step n's result at the flush of step n + 1.
	float v = 0, y = 3;
	for (int n = 1; n <= 20; n++) {
		step();
		EXPECT_NEAR(origin(b).y, y, 1e-4) << n;
		EXPECT_NEAR(b->get_linear_velocity().y, v, 1e-4) << n;
		v = v * (1.0f - (1 / 60.0f) * 0.1f) + -9.80665f * (1 / 60.0f);
		y = y + v * (1 / 60.0f);
	}
	step(280);
	// Its half height above the floor's top, within the solver's allowed
	// penetration; asleep, as the node reports.
	EXPECT_NEAR(origin(b).y, 0.5f, 0.02f);
	EXPECT_NEAR(origin(b).x, 0, 1e-3);
	EXPECT_NEAR(origin(b).z, 0, 1e-3);
	EXPECT_TRUE(b->is_sleeping());
	EXPECT_LT(b->get_linear_velocity().length(), 0.1f);
}

TEST_F(PhysicsBody3DTest, AxisVelocityReplacesOneComponent) {
	RigidBody *b = memnew(RigidBody);
	b->set_linear_velocity(Vector3(3, -2, 0));
	b->set_axis_velocity(Vector3(0, 5, 0));
	EXPECT_EQ(b->get_linear_velocity(), Vector3(3, 5, 0));
	EXPECT_EQ(Vector3(ps->body_get_state(b->get_rid(), PhysicsServer::BODY_STATE_LINEAR_VELOCITY)), Vector3(3, 5, 0));
	b->set_axis_velocity(Vector3());
	EXPECT_EQ(b->get_linear_velocity(), Vector3(3, 5, 0));
	memdelete(b);
}

TEST_F(PhysicsBody3DTest, ACustomIntegratorDrivesTheBodyThroughTheDirectState) {
	RigidBody *b = body<RigidBody>("b", sphere(0.5f), Vector3(0, 5, 0));
	b->set_use_custom_integrator(true);
	EXPECT_TRUE(bool(ps->body_is_omitting_force_integration(b->get_rid())));
	int calls = 0;
	Ref<TestScript> script = memnew(TestScript);
	script->add_method("_integrate_forces", [&](TestScriptInstance *, const Variant **p_args, int p_argc, Variant::CallError &) {
		calls++;
		EXPECT_EQ(p_argc, 1);
		Object *state = *p_args[0];
		EXPECT_TRUE(state && state->cast_to<PhysicsDirectBodyState>());
		// Inside the callback the setters act on the step's direct state.
		b->set_linear_velocity(Vector3(0, 0, -6));
		b->set_axis_velocity(Vector3(3, 0, 0));
		return Variant();
	});
	b->set_script(script.get_ref_ptr());
	// Without gravity and damping, the server moves the body by the
	// script's velocity, (3, 0, -6) / 60 a step. The body is first reported
	// after its first step, and callback n sees the n - 1 moves made with
	// the velocities of the callbacks before it.
	step(31);
	EXPECT_EQ(calls, 30);
	EXPECT_NEAR(origin(b).x, 29 * 3 / 60.0f, 1e-4);
	EXPECT_NEAR(origin(b).y, 5, 1e-6);
	EXPECT_NEAR(origin(b).z, 29 * -6 / 60.0f, 1e-4);
	EXPECT_EQ(b->get_linear_velocity(), Vector3(3, 0, -6));
	// Outside the callback, the setter goes to the server body.
	b->set_script(RefPtr());
	b->set_linear_velocity(Vector3(1, 0, 0));
	EXPECT_EQ(Vector3(ps->body_get_state(b->get_rid(), PhysicsServer::BODY_STATE_LINEAR_VELOCITY)), Vector3(1, 0, 0));
}

TEST_F(PhysicsBody3DTest, TheDirectStateCallbackRefusesWhatIsNoDirectState) {
	RigidBody *b = body<RigidBody>("b", sphere(0.5f), Vector3(0, 5, 0));
	ErrorCapture errors;
	Object *other = memnew(Object);
	b->_direct_state_changed(other);
	b->_direct_state_changed(nullptr);
	Variant::CallError ce;
	const Variant arg = other;
	const Variant *args[] = { &arg };
	b->call("_direct_state_changed", args, 1, ce);
	EXPECT_EQ(errors.texts(), BodyLog(3, "Condition ' !direct ' is true."));
	EXPECT_EQ(origin(b), Vector3(0, 5, 0));
	memdelete(other);
}

class ContactMonitor3DTest : public PhysicsBody3DTest {
protected:
	StaticBody *ground = nullptr;
	RigidBody *box_body = nullptr;

	// A monitored box dropped from just above the floor: it touches from
	// the second step on.
	void drop_box(int p_contacts_reported) {
		ground = floor();
		box_body = body<RigidBody>("box", box(Vector3(0.5f, 0.5f, 0.5f)), Vector3(0, 0.52f, 0));
		box_body->set_contact_monitor(true);
		box_body->set_max_contacts_reported(p_contacts_reported);
		signals->watch(box_body);
	}
	// Steps until the first signal (at most p_max steps).
	BodyLog until_signal(int p_max = 60) {
		for (int i = 0; i < p_max && signals->entries.empty(); i++) {
			step();
		}
		return signals->take();
	}
};

TEST_F(ContactMonitor3DTest, OneEnterPerBodyThenOneShapeEnterPerContact) {
	drop_box(4);
	const BodyLog first = until_signal();
	// One "body_enter", then "body_enter_shape" for each contact of the
	// pair that step (the box's four bottom corners once it lies flat).
	ASSERT_GE(first.size(), 2u);
	EXPECT_EQ(first[0], "body_enter floor");
	for (size_t i = 1; i < first.size(); i++) {
		EXPECT_EQ(first[i], "body_enter_shape floor 0 0");
	}
	EXPECT_LE(first.size(), 5u);
	Array touching = box_body->get_colliding_bodies();
	ASSERT_EQ(touching.size(), 1);
	EXPECT_EQ(node_name(touching[0]), "floor");
	// Resting: the pair stays recorded, nothing more is emitted.
	step(30);
	EXPECT_EQ(signals->take(), BodyLog());

	// The floor leaves the tree: its exit comes at once through its
	// "exit_tree"; the next step drops the record without a signal.
	root()->remove_child(ground);
	EXPECT_EQ(signals->take(), (BodyLog{ "body_exit floor", "body_exit_shape floor 0 0" }));
	EXPECT_EQ(box_body->get_colliding_bodies().size(), 1); // still recorded while its contacts last
	step(3);
	EXPECT_EQ(signals->take(), BodyLog());
	EXPECT_EQ(box_body->get_colliding_bodies().size(), 0);
	memdelete(ground);
}

TEST_F(ContactMonitor3DTest, NoContactsReportedMeansNoSignals) {
	drop_box(0);
	step(60);
	EXPECT_EQ(signals->take(), BodyLog());
	EXPECT_EQ(box_body->get_colliding_bodies().size(), 0);
	ErrorCapture errors;
	box_body->set_contact_monitor(false);
	EXPECT_EQ(box_body->get_colliding_bodies().size(), 0);
	EXPECT_EQ(errors.texts(), BodyLog{ "Condition ' !contact_monitor ' is true. returned: Array()" });
}

TEST_F(ContactMonitor3DTest, AHandlerFreesTheOtherBody) {
	drop_box(4);
	const uint32_t ground_id = ground->get_instance_ID();
	signals->hook = [&](const std::string &p_entry) {
		if (p_entry == "body_enter floor") {
			memdelete(ground);
			ground = nullptr;
		}
	};
	// The floor's exit comes from its "exit_tree" inside the handler; its
	// pairs are then never reported as shapes.
	EXPECT_EQ(until_signal(), (BodyLog{ "body_enter floor", "body_exit floor" }));
	step();
	EXPECT_EQ(signals->take(), BodyLog());
	// The freed floor's record is dropped with its contacts (a report for
	// it finds none); the box falls.
	EXPECT_EQ(box_body->get_colliding_bodies().size(), 0);
	{
		ErrorCapture errors;
		box_body->_body_inout(0, ground_id, 0, 0);
		EXPECT_EQ(errors.texts(), BodyLog{ "Condition ' !body_in && !E ' is true." });
	}
	const float y = origin(box_body).y;
	step(10);
	EXPECT_LT(origin(box_body).y, y - 0.1f);
	EXPECT_EQ(signals->take(), BodyLog());
}

TEST_F(ContactMonitor3DTest, AHandlerFreesTheMonitoredBodyOrSwitchesMonitoringOff) {
	for (int variant = 0; variant < 2; variant++) {
		drop_box(4);
		signals->hook = [&](const std::string &p_entry) {
			if (p_entry != "body_enter floor") {
				return;
			}
			if (variant == 0) {
				memdelete(box_body);
				box_body = nullptr;
			} else {
				box_body->set_contact_monitor(false);
				EXPECT_FALSE(box_body->is_contact_monitor_enabled());
			}
		};
		EXPECT_EQ(until_signal(), BodyLog{ "body_enter floor" }) << variant;
		signals->hook = nullptr;
		step(5);
		EXPECT_EQ(signals->take(), BodyLog()) << variant;
		if (box_body) {
			ErrorCapture errors;
			EXPECT_EQ(box_body->get_colliding_bodies().size(), 0);
			EXPECT_EQ(errors.count(), 1u);
			// Monitoring switched on again starts from no records.
			box_body->set_contact_monitor(true);
			step(2);
			EXPECT_EQ(signals->take().front(), "body_enter floor");
			memdelete(box_body);
		}
		memdelete(ground);
	}
}

TEST_F(ContactMonitor3DTest, ATouchingBodyThatReentersTheTreeIsReportedAgain) {
	drop_box(4);
	until_signal();
	root()->remove_child(ground);
	root()->add_child(ground);
	// Out and back in at once: exit with its pair, enter with its pair.
	EXPECT_EQ(signals->take(), (BodyLog{ "body_exit floor", "body_exit_shape floor 0 0", "body_enter floor", "body_enter_shape floor 0 0" }));
	step(10);
	EXPECT_EQ(signals->take(), BodyLog());
}

// Calls the records cannot match are refused with their messages and
// change nothing.
TEST_F(ContactMonitor3DTest, InconsistentReportsAreRefused) {
	drop_box(4);
	until_signal();
	Spatial *stranger = memnew(Spatial);
	root()->add_child(stranger);
	Object *plain = memnew(Object);
	struct Case {
		std::function<void()> call;
		const char *message;
	} cases[] = {
		{ [&] { box_body->_body_inout(0, stranger->get_instance_ID(), 0, 0); }, "Condition ' !body_in && !E ' is true." },
		{ [&] { box_body->_body_enter_tree(plain->get_instance_ID()); }, "Condition ' !node ' is true." },
		{ [&] { box_body->_body_exit_tree(stranger->get_instance_ID()); }, "Condition ' !E ' is true." },
		{ [&] { box_body->_body_enter_tree(ground->get_instance_ID()); }, "Condition ' E->get().in_tree ' is true." },
	};
	for (const Case &c : cases) {
		ErrorCapture errors;
		c.call();
		EXPECT_EQ(errors.texts(), BodyLog{ c.message });
	}
	EXPECT_EQ(signals->take(), BodyLog());
	EXPECT_EQ(box_body->get_colliding_bodies().size(), 1);
	memdelete(plain);
}

// The server holds only the entries that have a shape; the signals and the
// kinematic collider name the nodes' own entries.
TEST_F(ContactMonitor3DTest, ShapeIndicesNameTheNodesEntries) {
	ground = memnew(StaticBody);
	ground->set_name("floor");
	ground->add_shape(Ref<Shape>());
	ground->add_shape(box(Vector3(10, 1, 10)));
	ground->set_translation(Vector3(0, -1, 0));
	root()->add_child(ground);
	box_body = memnew(RigidBody);
	box_body->set_name("box");
	box_body->add_shape(Ref<Shape>());
	box_body->add_shape(Ref<Shape>());
	box_body->add_shape(box(Vector3(0.5f, 0.5f, 0.5f)));
	box_body->set_translation(Vector3(0, 0.52f, 0));
	box_body->set_contact_monitor(true);
	box_body->set_max_contacts_reported(1);
	signals->watch(box_body);
	root()->add_child(box_body);
	EXPECT_EQ(until_signal(), (BodyLog{ "body_enter floor", "body_enter_shape floor 1 2" }));

	KinematicBody *k = body<KinematicBody>("k", sphere(0.5f), Vector3(3, 0.5f, 0));
	step();
	in_fixed_step([&] { k->move(Vector3(0, -1, 0)); });
	ASSERT_TRUE(k->is_colliding());
	EXPECT_EQ(k->get_collider_shape(), 1);
}

// ---------------------------------------------------------------------------
// KinematicBody

TEST_F(PhysicsBody3DTest, ANewKinematicBodyAndItsRefusalsOutsideTheTree) {
	KinematicBody *k = memnew(KinematicBody);
	k->add_shape(sphere(1));
	EXPECT_TRUE(k->can_collide_with_static_bodies());
	EXPECT_TRUE(k->can_collide_with_rigid_bodies());
	EXPECT_TRUE(k->can_collide_with_kinematic_bodies());
	EXPECT_TRUE(k->can_collide_with_character_bodies());
	EXPECT_EQ(k->get_collision_margin(), 0.001f);
	{
		ErrorCapture errors;
		EXPECT_EQ(k->move(Vector3(1, 0, 0)), Vector3());
		EXPECT_FALSE(k->can_move_to(Vector3(1, 0, 0), false));
		EXPECT_FALSE(k->is_colliding());
		EXPECT_EQ(k->get_translation(), Vector3());
		EXPECT_EQ(errors.texts(), (BodyLog{ "Condition ' !is_inside_tree() ' is true. returned: Vector3()",
		                                    "Condition ' !is_inside_tree() ' is true. returned: false",
		                                    "Condition ' !is_inside_tree() ' is true. returned: false" }));
	}
	root()->add_child(k);
	{
		// Outside the server's query window the space has no direct state.
		ErrorCapture errors;
		EXPECT_FALSE(k->is_colliding());
		ps->step(1 / 60.0f);
		EXPECT_EQ(k->move(Vector3(1, 0, 0)), Vector3());
		EXPECT_FALSE(k->can_move_to(Vector3(1, 0, 0), false));
		ASSERT_EQ(errors.count(), 4u);
		EXPECT_EQ(errors.texts()[1], "Condition ' !dss ' is true. returned: Vector3()");
		EXPECT_EQ(errors.texts()[3], "Condition ' !dss ' is true. returned: false");
		EXPECT_EQ(origin(k), Vector3());
	}
	{
		ErrorCapture errors;
		in_fixed_step([&] { EXPECT_EQ(k->move(Vector3(NAN, 0, 0)), Vector3()); });
		k->set_collision_margin(NAN);
		EXPECT_EQ(k->get_collision_margin(), 0.001f);
		EXPECT_EQ(errors.count(), 2u);
	}
}

TEST_F(PhysicsBody3DTest, AMoveInFreeSpaceGoesAllTheWay) {
	KinematicBody *k = body<KinematicBody>("k", sphere(1), Vector3(0, 0, 0));
	Vector3 rest(-1, -1, -1);
	in_fixed_step([&] { rest = k->move(Vector3(1, 0, 0)); });
	EXPECT_EQ(rest, Vector3());
	EXPECT_EQ(origin(k), Vector3(1, 0, 0));
	EXPECT_FALSE(k->is_colliding());
	ErrorCapture errors;
	EXPECT_EQ(k->get_collision_pos(), Vector3());
	EXPECT_EQ(k->get_collision_normal(), Vector3());
	EXPECT_EQ(k->get_collider(), 0u);
	EXPECT_EQ(k->get_collider_shape(), -1);
	EXPECT_EQ(k->call("get_collider"), Variant());
	EXPECT_EQ(errors.texts(), (BodyLog{ "Condition ' !colliding ' is true. returned: Vector3()", "Condition ' !colliding ' is true. returned: Vector3()",
	                                    "Condition ' !colliding ' is true. returned: 0", "Condition ' !colliding ' is true. returned: -1",
	                                    "Condition ' !colliding ' is true. returned: 0" }));
	// move_to: the difference to the global origin.
	in_fixed_step([&] { rest = k->move_to(Vector3(3, 0, 0)); });
	EXPECT_EQ(rest, Vector3());
	EXPECT_EQ(origin(k), Vector3(3, 0, 0));
}

// A sphere of radius 1 cast by 10 along x against a box of half size 1 at
// x = 5: the cast brackets the contact (at 0.3) by 1/256, safe 0.296875 and
// unsafe 0.30078125; the move goes 0.01 of the motion short of the safe
// fraction, 2.86875, and returns the rest.
TEST_F(PhysicsBody3DTest, AMoveStopsShortOfAWallAndReportsIt) {
	StaticBody *wall = body<StaticBody>("wall", box(Vector3(1, 1, 20)), Vector3(5, 0, 0));
	KinematicBody *k = body<KinematicBody>("k", sphere(1), Vector3());
	step();
	Vector3 rest;
	in_fixed_step([&] { rest = k->move(Vector3(10, 0, 0)); });
	EXPECT_NEAR(origin(k).x, 2.86875f, 1e-5);
	EXPECT_NEAR(rest.x, 7.13125f, 1e-5);
	EXPECT_EQ(rest.y, 0);
	EXPECT_EQ(rest.z, 0);
	EXPECT_TRUE(k->is_colliding());
	// From the rest query at the unsafe fraction: on the wall's face.
	EXPECT_NEAR(k->get_collision_pos().x, 4, 0.01f);
	EXPECT_NEAR(k->get_collision_normal().x, -1, 1e-3);
	EXPECT_EQ(k->get_collider(), wall->get_instance_ID());
	EXPECT_EQ(node_name(k->call("get_collider")), "wall");
	EXPECT_EQ(k->get_collider_shape(), 0);
	EXPECT_EQ(k->get_collider_velocity(), Vector3());

	// Diagonally into the wall, then slide the rest along the normal: the
	// first move stops at the same x, the slide runs along the wall.
	k->set_global_transform(Transform());
	step();
	Vector3 normal;
	in_fixed_step([&] {
		rest = k->move(Vector3(10, 0, 10));
		normal = k->get_collision_normal();
	});
	EXPECT_NEAR(origin(k).x, 2.86875f, 1e-5);
	EXPECT_NEAR(origin(k).z, 2.86875f, 1e-5);
	EXPECT_NEAR(rest.z, 7.13125f, 1e-5);
	in_fixed_step([&] { rest = k->move(rest - normal * normal.dot(rest)); });
	EXPECT_NEAR(rest.length(), 0, 1e-4);
	EXPECT_NEAR(origin(k).x, 2.86875f, 1e-3);
	EXPECT_NEAR(origin(k).z, 10, 1e-3);
	EXPECT_FALSE(k->is_colliding());

	// The collider freed: nil while the move is still recorded.
	in_fixed_step([&] { k->move(Vector3(10, 0, 0)); });
	ASSERT_TRUE(k->is_colliding());
	memdelete(wall);
	EXPECT_EQ(k->call("get_collider"), Variant());
	EXPECT_TRUE(k->is_colliding());
}

// A character walks into a 45-degree slope (a box of half size 10 turned
// about z, its top face on the plane y = x - 3, normal n = (-1, 1, 0)/√2)
// and slides each remainder along the reported normal: it climbs, its
// centre staying one radius off the slope, and every contact reports n.
TEST_F(PhysicsBody3DTest, ACharacterWalksUpASlopeBySlidingAlongIt) {
	const float r = 0.5f;
	const Vector3 n(-std::sqrt(0.5f), std::sqrt(0.5f), 0);
	const Vector3 t(std::sqrt(0.5f), std::sqrt(0.5f), 0);
	// The face's centre lies 5 up the slope from where it meets y = 0.
	Transform turned(Matrix3(Vector3(0, 0, 1), Math_PI / 4), n * (-3 * std::sqrt(0.5f) - 10) + t * 5);
	StaticBody *slope = memnew(StaticBody);
	slope->set_name("slope");
	slope->add_shape(box(Vector3(10, 10, 10)));
	slope->set_transform(turned);
	root()->add_child(slope);
	KinematicBody *k = body<KinematicBody>("k", sphere(r), Vector3(0, 0, 0));
	step();
	int contacts = 0;
	for (int frame = 0; frame < 60; frame++) {
		in_fixed_step([&] {
			Vector3 rest = k->move(Vector3(0.1f, 0, 0));
			if (k->is_colliding()) {
				contacts++;
				const Vector3 n = k->get_collision_normal();
				EXPECT_NEAR(n.x, -std::sqrt(0.5f), 1e-3) << frame;
				EXPECT_NEAR(n.y, std::sqrt(0.5f), 1e-3) << frame;
				EXPECT_EQ(k->get_collider(), slope->get_instance_ID());
				k->move(rest - n * n.dot(rest));
			}
		});
	}
	EXPECT_GT(contacts, 20);
	const Vector3 o = origin(k);
	// Above the foot and one radius from the surface x - y - 3 = 0.
	EXPECT_GT(o.y, 1.0f);
	EXPECT_NEAR((o.x - o.y - 3) / std::sqrt(2.0f), -r, 0.02f);
	EXPECT_NEAR(o.z, 0, 1e-4);
}

// A box character against a step taller than itself: the face contact's
// normal is straight back, so sliding the rest along it leaves nothing and
// the character stays put, frame after frame.
TEST_F(PhysicsBody3DTest, ACharacterStopsAtAStep) {
	StaticBody *step_body = body<StaticBody>("step", box(Vector3(1, 1, 5)), Vector3(3, 0.5f, 0));
	KinematicBody *k = body<KinematicBody>("k", box(Vector3(0.5f, 0.5f, 0.5f)), Vector3(0, 0.5f, 0));
	step();
	float stop = 0;
	for (int frame = 0; frame < 40; frame++) {
		in_fixed_step([&] {
			Vector3 rest = k->move(Vector3(0.2f, 0, 0));
			if (k->is_colliding()) {
				const Vector3 n = k->get_collision_normal();
				EXPECT_NEAR(n.x, -1, 1e-3);
				EXPECT_EQ(k->get_collider(), step_body->get_instance_ID());
				rest = k->move(rest - n * n.dot(rest));
				EXPECT_NEAR(rest.length(), 0, 1e-4);
			}
		});
		if (frame == 20) {
			stop = origin(k).x;
		}
	}
	// The step's face is at x = 2: the box's own face stops just short.
	EXPECT_LE(stop, 1.5f);
	EXPECT_GT(stop, 1.5f - 0.2f * 0.01f - 1.0f / 256 * 0.2f - 1e-3);
	EXPECT_NEAR(origin(k).x, stop, 1e-3);
	EXPECT_NEAR(origin(k).y, 0.5f, 1e-3);
}

TEST_F(PhysicsBody3DTest, TheCollideFlagsAndAreasDecideWhatBlocks) {
	body<StaticBody>("wall", box(Vector3(1, 1, 1)), Vector3(5, 0, 0));
	// An area straight ahead on the other side never blocks.
	RID area_shape = ps->shape_create(PhysicsServer::SHAPE_BOX);
	ps->shape_set_data(area_shape, Vector3(1, 1, 1));
	RID area = ps->area_create();
	ps->area_add_shape(area, area_shape, Transform());
	ps->area_set_transform(area, Transform(Matrix3(), Vector3(-5, 0, 0)));
	ps->area_set_space(area, root()->get_world()->get_space());
	KinematicBody *k = body<KinematicBody>("k", sphere(1), Vector3());
	step();
	Vector3 rest;
	in_fixed_step([&] { rest = k->move(Vector3(-10, 0, 0)); });
	EXPECT_EQ(rest, Vector3());
	EXPECT_FALSE(k->is_colliding());
	EXPECT_EQ(origin(k), Vector3(-10, 0, 0));

	// Static bodies off: through the wall.
	k->set_collide_with_static_bodies(false);
	in_fixed_step([&] { rest = k->move(Vector3(20, 0, 0)); });
	EXPECT_EQ(rest, Vector3());
	EXPECT_EQ(origin(k), Vector3(10, 0, 0));
	ps->free(area);
	ps->free(area_shape);
}

// The body starts inside the wall by 0.5 with its first shape, while its
// second shape, far behind, touches nothing: the push-out gathers the
// pairs of every shape, so the body gets out and the move goes on.
TEST_F(PhysicsBody3DTest, DepenetrationUsesThePairsOfEveryShapeAndSkipsEmptyEntries) {
	body<StaticBody>("wall", box(Vector3(1, 1, 20)), Vector3(5, 0, 0));
	KinematicBody *k = memnew(KinematicBody);
	k->set_name("k");
	k->add_shape(sphere(1));
	k->add_shape(Ref<Shape>()); // an entry without a shape takes no part
	k->add_shape(sphere(1), Transform(Matrix3(), Vector3(-5, 0, 0)));
	k->set_translation(Vector3(3.5f, 0, 0));
	root()->add_child(k);
	step();
	Vector3 rest;
	in_fixed_step([&] { rest = k->move(Vector3(0, 0, 1)); });
	// Out of the wall to within the margin, then the whole motion.
	EXPECT_NEAR(origin(k).x, 3, 0.002f);
	EXPECT_NEAR(origin(k).z, 1, 1e-4);
	EXPECT_NEAR(rest.length(), 0, 1e-4);
}

TEST_F(PhysicsBody3DTest, CanMoveToAsksWithoutMoving) {
	body<StaticBody>("wall", box(Vector3(1, 1, 1)), Vector3(5, 0, 0));
	KinematicBody *k = body<KinematicBody>("k", sphere(1), Vector3());
	step();
	bool inside = true, free_place = false;
	Variant::CallError ce;
	in_fixed_step([&] {
		inside = k->can_move_to(Vector3(4, 0, 0), false);
		free_place = k->can_move_to(Vector3(0, 5, 0), true);
		const Variant pos = Vector3(4, 0, 0);
		const Variant *args[] = { &pos };
		k->call("can_move_to", args, 1, ce);
	});
	EXPECT_FALSE(inside);
	EXPECT_TRUE(free_place);
	EXPECT_EQ(origin(k), Vector3());
	EXPECT_EQ(ce.error, Variant::CallError::CALL_TOO_FEW_ARGUMENTS);
}

// Exceptions live in the server's pairing: a box falling onto a kinematic
// platform rests on it, unless the platform holds an exception for it.
TEST_F(PhysicsBody3DTest, ACollisionExceptionLetsABodyFallThroughAPlatform) {
	for (int excepted = 0; excepted < 2; excepted++) {
		KinematicBody *platform = body<KinematicBody>("platform", box(Vector3(5, 0.5f, 5)), Vector3(0, -0.5f, 0));
		RigidBody *b = body<RigidBody>("box", box(Vector3(0.5f, 0.5f, 0.5f)), Vector3(0, 1.5f, 0));
		if (excepted) {
			platform->add_collision_exception_with(b);
		}
		step(120);
		if (excepted) {
			EXPECT_LT(origin(b).y, -2.0f);
		} else {
			EXPECT_NEAR(origin(b).y, 0.5f, 0.02f);
		}
		memdelete(b);
		memdelete(platform);
	}
}

} // namespace
