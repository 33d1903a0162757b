// PhysicsBody and StaticBody against the recording software server.

#include "tests/scene/3d/physics_3d_nodes_test.h"
#include "tests/support/core_test_support.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Checks what static body nodes send to the physics server and what they keep themselves. Each
// test changes a body through setters, named properties or script-style calls, then compares the
// server's recorded calls, as text, with an exact list. Taking the record also empties it, so each
// comparison covers only the calls since the last one, and calls made during setup must be dropped
// first. The server's own getters then confirm that the values arrived.
class PhysicsBodyTest : public Physics3DNodesTest {};

TEST_F(PhysicsBodyTest, ANewStaticBodyHasTheDefaultsAndSendsNoneOfThem) {
	rec->calls.clear();
	StaticBody *body = memnew(StaticBody);
	// Construction records a single call. Friction, bounce, layers and velocities are readable
	// from the node below without having been sent.
	EXPECT_EQ(rec->take(), Phys3DLog{ "body_attach_object_instance_ID()" });
	EXPECT_EQ(rec->body_get_mode(body->get_rid(), PhysicsServer::BODY_MODE_RIGID), PhysicsServer::BODY_MODE_STATIC);
	EXPECT_FALSE(body->is_area());
	EXPECT_EQ(body->get_friction(), 1.0f);
	EXPECT_EQ(body->get_bounce(), 0.0f);
	EXPECT_EQ(body->get_constant_linear_velocity(), Vector3());
	EXPECT_EQ(body->get_constant_angular_velocity(), Vector3());
	EXPECT_EQ(body->get_layer_mask(), 1u);
	EXPECT_EQ(int(body->get("layers")), 1);
	EXPECT_TRUE(body->is_ray_pickable());
	EXPECT_FALSE(body->get_capture_input_on_drag());
	memdelete(body);
}

// The rows run in order on one body, so the friction and bounce columns carry the state left by
// earlier rows: after 0.25 is accepted, the refused 1.0001 still expects 0.25. Reordering rows
// breaks this. The first friction row and the first bounce row repeat the defaults yet expect a
// call, so an unchanged value is still sent.
TEST_F(PhysicsBodyTest, SettersSendAtOnceAndRefuseValuesOutOfRange) {
	StaticBody *body = memnew(StaticBody);
	// NaN compares false with everything, so the test for below 0 or above 1 lets it through; it
	// is refused by a check of its own with its own message.
	const float nan = std::nanf("");
	const struct {
		const char *name;
		Variant value;
		Phys3DLog calls;
		float friction, bounce;
		std::string error;
	} cases[] = {
		{ "friction", 1.0f, { "body_set_param(1,1)" }, 1, 0, "" },
		{ "friction", 0.25f, { "body_set_param(1,0.25)" }, 0.25f, 0, "" },
		{ "friction", 1.0001f, {}, 0.25f, 0, "Condition ' p_friction<0 || p_friction>1 ' is true." },
		{ "friction", -0.5f, {}, 0.25f, 0, "Condition ' p_friction<0 || p_friction>1 ' is true." },
		{ "friction", nan, {}, 0.25f, 0, "Condition ' std::isnan(p_friction) ' is true." },
		{ "bounce", 0.0f, { "body_set_param(0,0)" }, 0.25f, 0, "" },
		{ "bounce", 0.5f, { "body_set_param(0,0.5)" }, 0.25f, 0.5f, "" },
		{ "bounce", -0.01f, {}, 0.25f, 0.5f, "Condition ' p_bounce<0 || p_bounce>1 ' is true." },
		{ "bounce", 2.0f, {}, 0.25f, 0.5f, "Condition ' p_bounce<0 || p_bounce>1 ' is true." },
		{ "bounce", nan, {}, 0.25f, 0.5f, "Condition ' std::isnan(p_bounce) ' is true." },
		{ "layers", 6, { "body_set_layer_mask(6)" }, 0.25f, 0.5f, "" },
		{ "constant_linear_velocity", Vector3(1, 0, 0), { "body_set_state(1,(1,0,0))" }, 0.25f, 0.5f, "" },
		{ "constant_angular_velocity", Vector3(0, 2, 0), { "body_set_state(2,(0,2,0))" }, 0.25f, 0.5f, "" },
	};
	rec->calls.clear();
	for (const auto &c : cases) {
		// A new capture for each row keeps one row's error out of the next row's comparison.
		ErrorCapture errors;
		body->set(c.name, c.value);
		EXPECT_EQ(errors.texts(), c.error.empty() ? std::vector<std::string>{} : std::vector<std::string>{ c.error }) << c.name;
		EXPECT_EQ(rec->take(), c.calls) << c.name << " " << phys3d_text(c.value);
		EXPECT_EQ(body->get_friction(), c.friction) << c.name;
		EXPECT_EQ(body->get_bounce(), c.bounce) << c.name;
	}
	// The server holds the last accepted friction, untouched by the three refused values after it.
	EXPECT_FLOAT_EQ(rec->body_get_param(body->get_rid(), PhysicsServer::BODY_PARAM_FRICTION), 0.25f);
	EXPECT_EQ(body->get_layer_mask(), 6u);

	// The body's motion, as every physics body answers it, is not its
	// constant velocity.
	PhysicsBody *as_body = body;
	EXPECT_EQ(as_body->get_linear_velocity(), Vector3());
	EXPECT_EQ(as_body->get_angular_velocity(), Vector3());
	EXPECT_EQ(as_body->get_inverse_mass(), 0.0f);
	EXPECT_EQ(body->get_constant_linear_velocity(), Vector3(1, 0, 0));
	memdelete(body);
}

TEST_F(PhysicsBodyTest, CollisionExceptionsGoToTheCallingBodyOnlyAndOnlyWithBodies) {
	StaticBody *a = memnew(StaticBody);
	StaticBody *b = memnew(StaticBody);
	Spatial *plain = memnew(Spatial);
	// The log writes a body as # and its id, so the expected text is built from the ids at run
	// time.
	const std::string A = "#" + std::to_string(a->get_rid().get_id());
	const std::string B = "#" + std::to_string(b->get_rid().get_id());
	rec->calls.clear();

	a->call("add_collision_exception_with", b);
	EXPECT_EQ(rec->take(), Phys3DLog{ "body_add_collision_exception(" + A + "," + B + ")" });
	List<RID> held;
	rec->body_get_collision_exceptions(a->get_rid(), &held);
	EXPECT_EQ(held.size(), 1);
	// Emptied before the second query, so that a's entry cannot be counted as b's.
	held.clear();
	rec->body_get_collision_exceptions(b->get_rid(), &held);
	EXPECT_EQ(held.size(), 0);

	// Not a body, or none: the error and nothing sent.
	{
		ErrorCapture errors;
		a->add_collision_exception_with(plain);
		a->add_collision_exception_with(nullptr);
		a->remove_collision_exception_with(plain);
		EXPECT_EQ(rec->take(), Phys3DLog{});
		// An assert leaves the test here on a wrong count, before the lines below index the
		// captured errors.
		ASSERT_EQ(errors.count(), 3u);
		EXPECT_EQ(errors.get()[0].error, "Condition ' !physics_body ' is true.");
		EXPECT_EQ(errors.get()[0].detail, "Collision exception only works between two objects of PhysicsBody type");
		EXPECT_EQ(errors.get()[0].function, "add_collision_exception_with");
		// Null has its own check and message, apart from the one for a node that is not a body.
		EXPECT_EQ(errors.get()[1].error, "Parameter ' p_node ' is null.");
		EXPECT_EQ(errors.get()[2].function, "remove_collision_exception_with");
	}

	a->call("remove_collision_exception_with", b);
	EXPECT_EQ(rec->take(), Phys3DLog{ "body_remove_collision_exception(" + A + "," + B + ")" });
	held.clear();
	rec->body_get_collision_exceptions(a->get_rid(), &held);
	EXPECT_EQ(held.size(), 0);
	memdelete(plain);
	memdelete(b);
	memdelete(a);
}

TEST_F(PhysicsBodyTest, AStoredStaticBodyReachesTheServerWhenLoaded) {
	StaticBody *body = memnew(StaticBody);
	const Ref<BoxShape> a = box(2);
	body->set("friction", 0.5f);
	body->set("shape_count", 1);
	body->set("shapes/0/shape", a);
	body->set("shapes/0/transform", Transform(Matrix3(), Vector3(0, 1, 0)));
	body->set_translation(Vector3(3, 0, 0));
	// The body was configured outside the tree; entering it gives the body the root world's space.
	// Its parent now owns it, so this test does not delete it.
	add<Spatial>(root(), "Level")->add_child(body);
	const RID r = body->get_rid();
	// The shape's offset stays relative to the body: (0,1,0), not (3,1,0). The body's own (3,0,0)
	// travels separately as its transform state.
	EXPECT_EQ(server_shapes(body), Phys3DLog{ sid(a) + "@(0,1,0)" });
	EXPECT_EQ(Transform(rec->body_get_state(r, PhysicsServer::BODY_STATE_TRANSFORM)).origin, Vector3(3, 0, 0));
	EXPECT_EQ(rec->body_get_space(r), root()->get_world()->get_space());
	EXPECT_FLOAT_EQ(rec->body_get_param(r, PhysicsServer::BODY_PARAM_FRICTION), 0.5f);
}

} // namespace
