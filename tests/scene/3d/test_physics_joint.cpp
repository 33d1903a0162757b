// The 3D joint nodes on the real physics engine, in a running scene tree
// stepped by fixed steps in the main loop's order: when the server joint is
// built, rebuilt and freed, the collision exception between the two bodies,
// the frames taken from the joint node, the parameters in the node and on the
// live joint, the degree properties through a saved scene, and each kind
// holding simulated bodies against hand-computed motion.

#include "scene/3d/physics_joint.h"

#include "core/io/resource_loader.h"
#include "core/io/resource_saver.h"
#include "core/os/file_access.h"
#include "scene/3d/physics_body.h"
#include "scene/resources/packed_scene.h"
#include "scene/resources/sphere_shape.h"
#include "scene/resources/box_shape.h"
#include "tests/scene/3d/physics_3d_nodes_test.h"
#include "tests/support/bin_test_resource.h"
#include "tests/support/temp_dir.h"

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

// A body the server simulates; the tests read its pose from the server.
class JointTestBody : public PhysicsBody {
	OV_CLASS(JointTestBody, PhysicsBody);

public:
	JointTestBody() :
			PhysicsBody(PhysicsServer::BODY_MODE_RIGID) {}
};

template <class T>
void joint_test_register() {
	if (!ObjectTypeDB::type_exists(T::get_type_static()))
		ObjectTypeDB::register_type<T>();
}

constexpr float STEP = 1 / 60.0f;

// The recording server, with the joint calls added to its record.
class JointRecordingPhysics : public RecordingPhysics3D {
public:
	RID joint_create_pin(RID p_a, const Vector3 &p_la, RID p_b, const Vector3 &p_lb) override {
		log("joint_create_pin", { p_a, p_la, p_b, p_lb });
		return PhysicsServerSW::joint_create_pin(p_a, p_la, p_b, p_lb);
	}
	RID joint_create_hinge(RID p_a, const Transform &p_fa, RID p_b, const Transform &p_fb) override {
		log("joint_create_hinge", { p_a, p_fa, p_b, p_fb });
		return PhysicsServerSW::joint_create_hinge(p_a, p_fa, p_b, p_fb);
	}
	RID joint_create_generic_6dof(RID p_a, const Transform &p_fa, RID p_b, const Transform &p_fb) override {
		log("joint_create_generic_6dof", { p_a, p_fa, p_b, p_fb });
		return PhysicsServerSW::joint_create_generic_6dof(p_a, p_fa, p_b, p_fb);
	}
	void joint_set_solver_priority(RID p_joint, int p_priority) override {
		log("joint_set_solver_priority", { p_joint, p_priority });
		PhysicsServerSW::joint_set_solver_priority(p_joint, p_priority);
	}
	void pin_joint_set_param(RID p_joint, PinJointParam p_param, float p_value) override {
		log("pin_joint_set_param", { p_joint, int(p_param), p_value });
		PhysicsServerSW::pin_joint_set_param(p_joint, p_param, p_value);
	}
	void hinge_joint_set_param(RID p_joint, HingeJointParam p_param, float p_value) override {
		log("hinge_joint_set_param", { p_joint, int(p_param), p_value });
		PhysicsServerSW::hinge_joint_set_param(p_joint, p_param, p_value);
	}
	void hinge_joint_set_flag(RID p_joint, HingeJointFlag p_flag, bool p_value) override {
		log("hinge_joint_set_flag", { p_joint, int(p_flag), p_value });
		PhysicsServerSW::hinge_joint_set_flag(p_joint, p_flag, p_value);
	}
	void generic_6dof_joint_set_param(RID p_joint, Vector3::Axis p_axis, G6DOFJointAxisParam p_param, float p_value) override {
		log("generic_6dof_joint_set_param", { p_joint, int(p_axis), int(p_param), p_value });
		PhysicsServerSW::generic_6dof_joint_set_param(p_joint, p_axis, p_param, p_value);
	}
	void generic_6dof_joint_set_flag(RID p_joint, Vector3::Axis p_axis, G6DOFJointAxisFlag p_flag, bool p_value) override {
		log("generic_6dof_joint_set_flag", { p_joint, int(p_axis), int(p_flag), p_value });
		PhysicsServerSW::generic_6dof_joint_set_flag(p_joint, p_axis, p_flag, p_value);
	}
};

class PhysicsJointTest : public Physics3DNodesTest {
protected:
	RID space;

	PhysicsServerSW *make_physics_server() override {
		rec = memnew(JointRecordingPhysics);
		return rec;
	}
	void SetUp() override {
		Physics3DNodesTest::SetUp();
		joint_test_register<PackedScene>();
		joint_test_register<JointTestBody>();
		joint_test_register<RigidBody>();
		joint_test_register<PinJoint>();
		joint_test_register<HingeJoint>();
		joint_test_register<SliderJoint>();
		joint_test_register<ConeTwistJoint>();
		joint_test_register<Generic6DOFJoint>();
		ps->init();
		space = root()->get_world()->get_space();
		// Plain gravity and no damping, so that motion has a hand value.
		ps->area_set_param(space, PhysicsServer::AREA_PARAM_GRAVITY, 9.8f);
		ps->area_set_param(space, PhysicsServer::AREA_PARAM_GRAVITY_VECTOR, Vector3(0, -1, 0));
		ps->area_set_param(space, PhysicsServer::AREA_PARAM_LINEAR_DAMP, 0.0f);
		ps->area_set_param(space, PhysicsServer::AREA_PARAM_ANGULAR_DAMP, 0.0f);
	}
	void TearDown() override {
		end_tree();
		ps->finish();
		Physics3DNodesTest::TearDown();
	}

	// Fixed steps as the main loop makes them.
	void step(int p_count = 1) {
		for (int i = 0; i < p_count; i++) {
			ps->sync();
			ps->flush_queries();
			tree->iteration(STEP);
			ps->step(STEP);
			MessageQueue::get_singleton()->flush();
		}
	}

	JointTestBody *ball(const char *p_name, const Vector3 &p_pos, float p_radius = 0.1f) {
		JointTestBody *b = add<JointTestBody>(root(), p_name, p_pos);
		Ref<SphereShape> s = memnew(SphereShape);
		s->set_radius(p_radius);
		b->add_shape(s);
		return b;
	}
	static Ref<BoxShape> box_shape(const Vector3 &p_extents) {
		Ref<BoxShape> s = memnew(BoxShape);
		s->set_extents(p_extents);
		return s;
	}
	JointTestBody *box(const char *p_name, const Vector3 &p_pos, const Vector3 &p_extents) {
		JointTestBody *b = add<JointTestBody>(root(), p_name, p_pos);
		b->add_shape(box_shape(p_extents));
		return b;
	}

	template <class T>
	T *joint(const char *p_a, const char *p_b, const Transform &p_xform = Transform()) {
		T *j = memnew(T);
		j->set_name("joint");
		j->set_transform(p_xform);
		j->set_node_a(NodePath(p_a));
		j->set_node_b(NodePath(p_b));
		root()->add_child(j);
		return j;
	}

	Transform pose(PhysicsBody *p_body) const { return ps->body_get_state(p_body->get_rid(), PhysicsServer::BODY_STATE_TRANSFORM); }
	Vector3 pos(PhysicsBody *p_body) const { return pose(p_body).origin; }
	Vector3 vel(PhysicsBody *p_body) const { return ps->body_get_state(p_body->get_rid(), PhysicsServer::BODY_STATE_LINEAR_VELOCITY); }
	void set_vel(PhysicsBody *p_body, const Vector3 &p_v) { ps->body_set_state(p_body->get_rid(), PhysicsServer::BODY_STATE_LINEAR_VELOCITY, p_v); }
	void set_ang(PhysicsBody *p_body, const Vector3 &p_w) { ps->body_set_state(p_body->get_rid(), PhysicsServer::BODY_STATE_ANGULAR_VELOCITY, p_w); }
	Vector3 ang(PhysicsBody *p_body) const { return ps->body_get_state(p_body->get_rid(), PhysicsServer::BODY_STATE_ANGULAR_VELOCITY); }

	std::vector<RID> exceptions(PhysicsBody *p_body) {
		List<RID> l;
		ps->body_get_collision_exceptions(p_body->get_rid(), &l);
		std::vector<RID> out;
		for (const List<RID>::Element *E = l.front(); E; E = E->next())
			out.push_back(E->get());
		return out;
	}
	// Whether the server still holds p_joint (asking a freed one prints).
	bool joint_alive(RID p_joint) {
		ErrorCapture errors;
		ps->joint_get_solver_priority(p_joint);
		return errors.count() == 0;
	}
};

// ---------------------------------------------------------------------------
// Building, rebuilding and freeing

TEST_F(PhysicsJointTest, PathsDecideBetweenNoJointAWorldJointAndATwoBodyJoint) {
	JointTestBody *a = ball("a", Vector3(0, 0, 0));
	JointTestBody *b = ball("b", Vector3(2, 0, 0));
	add<Spatial>(root(), "plain");

	ErrorCapture errors;
	// No path, a path to nothing, a path to a node that is no body: unbound, silently.
	PinJoint *none = joint<PinJoint>("", "");
	PinJoint *missing = joint<PinJoint>("../nothing", "../plain");
	EXPECT_FALSE(none->get_joint().is_valid());
	EXPECT_FALSE(missing->get_joint().is_valid());

	// One body, on either side (or beside a non-body): a joint with the world
	// and no collision exception.
	PinJoint *world_b = joint<PinJoint>("", "../b", Transform(Matrix3(), Vector3(2, 1, 0)));
	PinJoint *world_plain = joint<PinJoint>("../plain", "../b", Transform(Matrix3(), Vector3(2, 1, 0)));
	for (PinJoint *j : { world_b, world_plain }) {
		ASSERT_TRUE(j->get_joint().is_valid());
		EXPECT_EQ(ps->joint_get_type(j->get_joint()), PhysicsServer::JOINT_PIN);
		EXPECT_EQ(ps->pin_joint_get_local_A(j->get_joint()), Vector3(0, 1, 0)); // in b's space
		EXPECT_EQ(ps->pin_joint_get_local_B(j->get_joint()), Vector3(2, 1, 0)); // the world point
		EXPECT_EQ(ps->joint_get_solver_priority(j->get_joint()), 1);
	}
	EXPECT_TRUE(exceptions(b).empty());
	EXPECT_EQ(errors.count(), 0u);

	// Two bodies: the joint and an exception held by body A.
	HingeJoint *both = joint<HingeJoint>("../a", "../b", Transform(Matrix3(), Vector3(1, 0, 0)));
	const RID j = both->get_joint();
	ASSERT_TRUE(j.is_valid());
	EXPECT_EQ(exceptions(a), std::vector<RID>({ b->get_rid() }));
	EXPECT_TRUE(exceptions(b).empty());

	// Leaving the tree removes the exception and frees the joint, once and quietly.
	root()->remove_child(both);
	EXPECT_FALSE(both->get_joint().is_valid());
	EXPECT_TRUE(exceptions(a).empty());
	memdelete(both);
	root()->remove_child(world_b);
	memdelete(world_b); // its server joint went with the tree; deleting makes no call
	EXPECT_EQ(errors.count(), 0u);
	EXPECT_FALSE(joint_alive(j));
}

TEST_F(PhysicsJointTest, PathChangesRebuildAndReEntryTakesTheFramesOfThatMoment) {
	JointTestBody *a = ball("a", Vector3(0, 0, 0));
	JointTestBody *b = ball("b", Vector3(0, 4, 0));
	PinJoint *pin = joint<PinJoint>("../a", "", Transform(Matrix3(), Vector3(1, 0, 0)));
	const RID first = pin->get_joint();
	ASSERT_TRUE(first.is_valid());

	// The same path again: nothing happens (handles are never reused, so a
	// rebuild would show as a new one).
	pin->set_node_a(NodePath("../a"));
	pin->set_node_b(NodePath(""));
	EXPECT_EQ(pin->get_joint(), first);

	// Moving the node or the body leaves the live joint as built.
	pin->set_translation(Vector3(5, 5, 5));
	a->set_translation(Vector3(0, -3, 0));
	flush();
	EXPECT_EQ(pin->get_joint(), first);
	EXPECT_EQ(ps->pin_joint_get_local_A(first), Vector3(1, 0, 0));

	// A new path rebuilds at once, from the transforms of now.
	pin->set_node_a(NodePath("../b"));
	const RID second = pin->get_joint();
	ASSERT_TRUE(second.is_valid());
	EXPECT_NE(second, first);
	EXPECT_FALSE(joint_alive(first));
	EXPECT_EQ(ps->pin_joint_get_local_A(second), Vector3(5, 1, 5));

	// Outside the tree a path only stores; re-entry builds from the node's
	// place at that moment.
	root()->remove_child(pin);
	EXPECT_FALSE(joint_alive(second));
	pin->set_node_a(NodePath("../a"));
	pin->set_translation(Vector3(0, -2, 0));
	EXPECT_FALSE(pin->get_joint().is_valid());
	root()->add_child(pin);
	ASSERT_TRUE(pin->get_joint().is_valid());
	EXPECT_EQ(ps->pin_joint_get_local_A(pin->get_joint()), Vector3(0, 1, 0));
	EXPECT_EQ(ps->pin_joint_get_local_B(pin->get_joint()), Vector3(0, -2, 0));

	// A body added after the joint became ready is not joined until a path
	// changes.
	HingeJoint *late = joint<HingeJoint>("../later", "../a");
	EXPECT_TRUE(late->get_joint().is_valid()); // with the world, on a
	JointTestBody *later = ball("later", Vector3(3, 0, 0));
	EXPECT_TRUE(exceptions(later).empty());
	late->set_node_b(NodePath("../b"));
	EXPECT_EQ(exceptions(later), std::vector<RID>({ b->get_rid() }));
}

TEST_F(PhysicsJointTest, TheServerHearsEachStepInOrder) {
	JointTestBody *a = ball("a", Vector3(0, 0, 0));
	JointTestBody *b = ball("b", Vector3(2, 0, 0));
	const std::string ra = phys3d_text(a->get_rid());
	const std::string rb = phys3d_text(b->get_rid());
	auto joint_calls = [&]() {
		Phys3DLog out;
		for (const std::string &c : rec->take())
			if (c.find("joint") != std::string::npos || c.find("exception") != std::string::npos || c.compare(0, 5, "free(") == 0)
				out.push_back(c);
		return out;
	};

	// A six-degree joint between two bodies: the exception, the joint, the
	// parameters index by index (x, y, z each), the flags, the priority.
	rec->take();
	Generic6DOFJoint *six = joint<Generic6DOFJoint>("../a", "../b", Transform(Matrix3(), Vector3(1, 0, 0)));
	const std::string rj = phys3d_text(six->get_joint());
	Phys3DLog expected = { "body_add_collision_exception(" + ra + "," + rb + ")", "joint_create_generic_6dof(" + ra + ",(1,0,0)," + rb + ",(-1,0,0))" };
	const char *const defaults[Generic6DOFJoint::PARAM_MAX] = { "0", "0", "0.7", "0.5", "1", "0", "0", "0.5", "1", "0", "0", "0.5", "0", "300" };
	for (int i = 0; i < Generic6DOFJoint::PARAM_MAX; i++)
		for (int axis = 0; axis < 3; axis++)
			expected.push_back("generic_6dof_joint_set_param(" + rj + "," + std::to_string(axis) + "," + std::to_string(i) + "," + defaults[i] + ")");
	for (int f = 0; f < Generic6DOFJoint::FLAG_MAX; f++)
		for (int axis = 0; axis < 3; axis++)
			expected.push_back("generic_6dof_joint_set_flag(" + rj + "," + std::to_string(axis) + "," + std::to_string(f) + "," + (f < 2 ? "true" : "false") + ")");
	expected.push_back("joint_set_solver_priority(" + rj + ",1)");
	EXPECT_EQ(joint_calls(), expected);

	// The same path again makes no call; priorities out of the hint range
	// and a parameter go to the live joint as they are.
	six->set_node_a(NodePath("../a"));
	six->set_solver_priority(0);
	six->set_solver_priority(20);
	six->set("angular_limit_z/upper_angle", 90);
	EXPECT_EQ(joint_calls(), Phys3DLog({ "joint_set_solver_priority(" + rj + ",0)", "joint_set_solver_priority(" + rj + ",20)",
	                                     "generic_6dof_joint_set_param(" + rj + ",2,6,1.5708)" }));

	// Leaving the tree: the exception goes, then the joint.
	root()->remove_child(six);
	EXPECT_EQ(joint_calls(), Phys3DLog({ "body_remove_collision_exception(" + ra + "," + rb + ")", "free(" + rj + ")" }));
	memdelete(six);
	EXPECT_EQ(joint_calls(), Phys3DLog());

	// A refused hinge still pushes its values (to no joint), sets no
	// priority, and takes its exception back.
	{
		ErrorCapture errors;
		joint<HingeJoint>("../a", "../a");
	}
	Phys3DLog refused = { "body_add_collision_exception(" + ra + "," + ra + ")", "joint_create_hinge(" + ra + ",(0,0,0)," + ra + ",(0,0,0))" };
	const char *const hinge_defaults[HingeJoint::PARAM_MAX] = { "0.3", "1.5708", "-1.5708", "0.3", "0.9", "1", "1", "1" };
	for (int i = 0; i < HingeJoint::PARAM_MAX; i++)
		refused.push_back("hinge_joint_set_param(#0," + std::to_string(i) + "," + hinge_defaults[i] + ")");
	refused.push_back("hinge_joint_set_flag(#0,0,false)");
	refused.push_back("hinge_joint_set_flag(#0,1,false)");
	refused.push_back("body_remove_collision_exception(" + ra + "," + ra + ")");
	EXPECT_EQ(joint_calls(), refused);

	// A world pin: the body's point and the world's, no exception.
	joint<PinJoint>("", "../b", Transform(Matrix3(), Vector3(2, 1, 0)));
	const Phys3DLog pin = joint_calls();
	ASSERT_EQ(pin.size(), 5u);
	EXPECT_EQ(pin[0], "joint_create_pin(" + rb + ",(0,1,0),#0,(2,1,0))");
	EXPECT_EQ(pin[3].substr(0, 20), "pin_joint_set_param(");
	EXPECT_EQ(pin[4].substr(0, 26), "joint_set_solver_priority(");
}

TEST_F(PhysicsJointTest, ThePivotIsTakenInEachBodysSpace) {
	// Body a turned a quarter about y, its x axis onto world z. The pivot in
	// a's space: (1,2,4) - (1,2,3) = (0,0,1), along a's x: (1,0,0); in b's
	// space, (2,2,4).
	JointTestBody *a = ball("a", Vector3(1, 2, 3));
	a->set_transform(Transform(Matrix3(Vector3(0, 1, 0), Math_PI / 2), Vector3(1, 2, 3)));
	ball("b", Vector3(-1, 0, 0));
	PinJoint *pin = joint<PinJoint>("../a", "../b", Transform(Matrix3(Vector3(1, 0, 0), Math_PI / 2), Vector3(1, 2, 4)));
	ASSERT_TRUE(pin->get_joint().is_valid());
	const Vector3 la = ps->pin_joint_get_local_A(pin->get_joint());
	EXPECT_NEAR(la.x, 1, 1e-6);
	EXPECT_NEAR(la.y, 0, 1e-6);
	EXPECT_NEAR(la.z, 0, 1e-6);
	EXPECT_EQ(ps->pin_joint_get_local_B(pin->get_joint()), Vector3(2, 2, 4));
}

TEST_F(PhysicsJointTest, JoinedBodiesPassThroughEachOtherUntilTheJointLeaves) {
	// Two cubes overlapping by half their size, in no gravity, joined at
	// the middle of the overlap: the exception keeps them from pushing
	// apart. Without the joint, contact separates them.
	ps->area_set_param(space, PhysicsServer::AREA_PARAM_GRAVITY, 0.0f);
	JointTestBody *a = box("a", Vector3(0, 5, 0), Vector3(0.5f, 0.5f, 0.5f));
	JointTestBody *b = box("b", Vector3(0.5f, 5, 0), Vector3(0.5f, 0.5f, 0.5f));
	PinJoint *pin = joint<PinJoint>("../a", "../b", Transform(Matrix3(), Vector3(0.25f, 5, 0)));
	step(60);
	EXPECT_NEAR(pos(a).distance_to(pos(b)), 0.5f, 1e-3f);
	memdelete(pin);
	step(60);
	EXPECT_GT(pos(a).distance_to(pos(b)), 0.9f);
}

TEST_F(PhysicsJointTest, SolverPriorityIsStoredAndSentUnchecked) {
	ball("a", Vector3());
	HingeJoint *hinge = memnew(HingeJoint);
	hinge->set_solver_priority(3); // stored; nothing to send yet
	hinge->set_node_a(NodePath("../a"));
	root()->add_child(hinge);
	ASSERT_TRUE(hinge->get_joint().is_valid());
	EXPECT_EQ(ps->joint_get_solver_priority(hinge->get_joint()), 3);
	// Out of the hint range the node keeps the value and sends it; the
	// server keeps it within its own 1 to 64.
	const int cases[][2] = { { 8, 8 }, { 0, 1 }, { 20, 20 }, { -5, 1 }, { 100, 64 } };
	for (const auto &c : cases) {
		hinge->set_solver_priority(c[0]);
		EXPECT_EQ(hinge->get_solver_priority(), c[0]);
		EXPECT_EQ(ps->joint_get_solver_priority(hinge->get_joint()), c[1]) << c[0];
	}
}

TEST_F(PhysicsJointTest, ARefusedJointLeavesNoCollisionException) {
	JointTestBody *a = ball("a", Vector3());
	JointTestBody *b = ball("b", Vector3(1, 0, 0));
	ErrorCapture errors;
	// Both paths lead to one body: the server refuses, and says so.
	HingeJoint *hinge = joint<HingeJoint>("../a", "../a");
	EXPECT_FALSE(hinge->get_joint().is_valid());
	ASSERT_GE(errors.count(), 1u);
	EXPECT_NE(errors.texts()[0].find("body_A"), std::string::npos) << errors.texts()[0];
	// The exception added before the server was asked is gone again.
	EXPECT_TRUE(exceptions(a).empty());

	// A later valid path builds normally, with its own exception only.
	hinge->set_node_b(NodePath("../b"));
	ASSERT_TRUE(hinge->get_joint().is_valid());
	EXPECT_EQ(exceptions(a), std::vector<RID>({ b->get_rid() }));
}

TEST_F(PhysicsJointTest, AJointToAFreedBodyLetsTheOtherGoAndRebuildsLater) {
	StaticBody *frame = add<StaticBody>(root(), "frame", Vector3(0, 3, 0));
	JointTestBody *bob = ball("bob", Vector3(0, 2, 0));
	PinJoint *pin = joint<PinJoint>("../bob", "../frame", Transform(Matrix3(), Vector3(0, 3, 0)));
	ASSERT_TRUE(pin->get_joint().is_valid());
	step(10);
	EXPECT_NEAR(pos(bob).y, 2, 1e-3); // hanging from the frame

	// The frame goes: the server takes the joint with it, and the bob falls.
	memdelete(frame);
	const float y = pos(bob).y;
	step(30);
	EXPECT_LT(pos(bob).y, y - 1.0f);

	// The node drops the joint that went with the frame (the server knows
	// it no more) and builds a new one on the new path.
	JointTestBody *anchor = ball("anchor", Vector3(5, 5, 5));
	{
		ErrorCapture errors;
		pin->set_node_b(NodePath("../anchor"));
		EXPECT_EQ(errors.texts(), std::vector<std::string>());
	}
	ASSERT_TRUE(pin->get_joint().is_valid());
	EXPECT_EQ(exceptions(bob), std::vector<RID>({ anchor->get_rid() }));

	// Freeing body A (a limb knocked off), then the joint node, runs
	// clean: the exception's holder and the joint went with the body.
	memdelete(bob);
	{
		ErrorCapture errors;
		step(5);
		memdelete(pin);
		EXPECT_EQ(errors.texts(), std::vector<std::string>());
	}
	// So does a joint to the static world whose one body goes, with the
	// joint node leaving the tree after it.
	JointTestBody *limb = ball("limb", Vector3(0, 1, 0));
	HingeJoint *shoulder = joint<HingeJoint>("../limb", "", Transform(Matrix3(), Vector3(0, 2, 0)));
	ASSERT_TRUE(shoulder->get_joint().is_valid());
	step(2);
	memdelete(limb);
	{
		ErrorCapture errors;
		step(2);
		root()->remove_child(shoulder);
		memdelete(shoulder);
		EXPECT_EQ(errors.texts(), std::vector<std::string>());
	}
}

// ---------------------------------------------------------------------------
// Parameters

TEST_F(PhysicsJointTest, DegreePropertiesConvertAndDefaultsMatchTheServerIndices) {
	HingeJoint *hinge = memnew(HingeJoint);
	SliderJoint *slider = memnew(SliderJoint);
	ConeTwistJoint *cone = memnew(ConeTwistJoint);
	Generic6DOFJoint *six = memnew(Generic6DOFJoint);

	struct Case {
		Object *node;
		const char *property;
		double degrees; // read from a new node
	};
	const Case cases[] = {
		{ hinge, "angular_limit/upper", 90 },
		{ hinge, "angular_limit/lower", -90 },
		{ slider, "angular_limit/upper_angle", 0 },
		{ slider, "angular_limit/lower_angle", 0 },
		{ cone, "swing_span", 45 },
		{ cone, "twist_span", 180 },
		{ six, "angular_limit_z/upper_angle", 0 },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.property);
		EXPECT_NEAR(double(c.node->get(c.property)), c.degrees, 1e-5);
	}

	// Writing the default degrees stores exactly the default radians.
	hinge->set("angular_limit/upper", 90);
	EXPECT_EQ(hinge->get_param(HingeJoint::PARAM_LIMIT_UPPER), 1.5707963705062866f);
	cone->set("twist_span", 720);
	EXPECT_EQ(cone->get_param(ConeTwistJoint::PARAM_TWIST_SPAN), float(720 * 0.017453292519943295));
	six->set("angular_limit_z/upper_angle", 30);
	EXPECT_NEAR(double(six->get("angular_limit_z/upper_angle")), 30, 1e-5);
	EXPECT_EQ(six->get_param_z(Generic6DOFJoint::PARAM_ANGULAR_UPPER_LIMIT), float(30 * 0.017453292519943295));
	EXPECT_EQ(six->get_param_x(Generic6DOFJoint::PARAM_ANGULAR_UPPER_LIMIT), 0.0f);

	// Indexed properties go through the kind's setter with their index.
	slider->set("linear_ortho/damping", 3.5);
	EXPECT_EQ(slider->get_param(SliderJoint::PARAM_LINEAR_ORTHOGONAL_DAMPING), 3.5f);
	six->set("linear_limit_y/upper_distance", 2);
	EXPECT_EQ(six->get_param_y(Generic6DOFJoint::PARAM_LINEAR_UPPER_LIMIT), 2.0f);
	EXPECT_EQ(six->get_param_x(Generic6DOFJoint::PARAM_LINEAR_UPPER_LIMIT), 0.0f);
	six->set("angular_motor_x/enabled", true);
	EXPECT_TRUE(six->get_flag_x(Generic6DOFJoint::FLAG_ENABLE_MOTOR));
	EXPECT_FALSE(six->get_flag_y(Generic6DOFJoint::FLAG_ENABLE_MOTOR));
	hinge->set("motor/enable", true);
	EXPECT_TRUE(hinge->get_flag(HingeJoint::FLAG_ENABLE_MOTOR));

	memdelete(hinge);
	memdelete(slider);
	memdelete(cone);
	memdelete(six);
}

// The script interface and the stored properties, in registration order
// (the order scene files list them), with each property's type and hint.
TEST_F(PhysicsJointTest, ScriptInterfaceAndPropertiesInRegistrationOrder) {
	typedef std::vector<std::string> Names;
	EXPECT_EQ(registered_methods("Joint"), Names({ "set_node_a/1", "get_node_a/0", "set_node_b/1", "get_node_b/0", "set_solver_priority/1", "get_solver_priority/0" }));
	EXPECT_EQ(registered_methods("PinJoint"), Names({ "set_param/2", "get_param/1" }));
	EXPECT_EQ(registered_methods("HingeJoint"), Names({ "set_param/2", "get_param/1", "set_flag/2", "get_flag/1", "_set_upper_limit/1", "_get_upper_limit/0", "_set_lower_limit/1", "_get_lower_limit/0" }));
	EXPECT_EQ(registered_methods("SliderJoint"), Names({ "set_param/2", "get_param/1", "_set_upper_limit_angular/1", "_get_upper_limit_angular/0", "_set_lower_limit_angular/1", "_get_lower_limit_angular/0" }));
	EXPECT_EQ(registered_methods("ConeTwistJoint"), Names({ "set_param/2", "get_param/1", "_set_swing_span/1", "_get_swing_span/0", "_set_twist_span/1", "_get_twist_span/0" }));
	Names six;
	for (const char *axis : { "x", "y", "z" })
		for (const char *m : { "_set_angular_hi_limit_%s/1", "_get_angular_hi_limit_%s/0", "_set_angular_lo_limit_%s/1", "_get_angular_lo_limit_%s/0" }) {
			char buf[64];
			snprintf(buf, sizeof(buf), m, axis);
			six.push_back(buf);
		}
	for (const char *m : { "set_param_x/2", "get_param_x/1", "set_param_y/2", "get_param_y/1", "set_param_z/2", "get_param_z/1",
	                       "set_flag_x/2", "get_flag_x/1", "set_flag_y/2", "get_flag_y/1", "set_flag_z/2", "get_flag_z/1" })
		six.push_back(m);
	EXPECT_EQ(registered_methods("Generic6DOFJoint"), six);

	// "name type hint hint_text" per property of the class itself.
	auto props = [](const char *p_class) {
		List<PropertyInfo> list;
		ObjectTypeDB::get_property_list(p_class, &list, true);
		Names out;
		for (const List<PropertyInfo>::Element *E = list.front(); E; E = E->next()) {
			const PropertyInfo &p = E->get();
			EXPECT_EQ(p.usage, uint32_t(PROPERTY_USAGE_DEFAULT)) << p.name.utf8().get_data();
			out.push_back(std::string(p.name.utf8().get_data()) + " " + std::to_string(int(p.type)) + " " + std::to_string(int(p.hint)) + " " + p.hint_string.utf8().get_data());
		}
		return out;
	};
	const std::string range = " " + std::to_string(int(PROPERTY_HINT_RANGE)) + " ";
	EXPECT_EQ(props("Joint"), Names({ "nodes/node_a 16 0 ", "nodes/node_b 16 0 ", "solver/priority 2" + range + "1,8,1" }));
	EXPECT_EQ(props("PinJoint"), Names({ "params/bias 3" + range + "0.01,0.99,0.01", "params/damping 3" + range + "0.01,8.0,0.01", "params/impulse_clamp 3" + range + "0.0,64.0,0.01" }));
	EXPECT_EQ(props("HingeJoint"), Names({ "params/bias 3" + range + "0.01,0.99,0.01", "angular_limit/enable 1 0 ", "angular_limit/upper 3" + range + "-180,180,0.1",
	                                       "angular_limit/lower 3" + range + "-180,180,0.1", "angular_limit/bias 3" + range + "0.01,0.99,0.01",
	                                       "angular_limit/softness 3" + range + "0.01,16,0.01", "angular_limit/relaxation 3" + range + "0.01,16,0.01", "motor/enable 1 0 ",
	                                       "motor/target_velocity 3" + range + "0.01,4096,0.01", "motor/max_impulse 3" + range + "0.01,1024,0.01" }));
	EXPECT_EQ(props("ConeTwistJoint"), Names({ "swing_span 3" + range + "-180,180,0.1", "twist_span 3" + range + "-40000,40000,0.1", "bias 3" + range + "0.01,16.0,0.01",
	                                           "softness 3" + range + "0.01,16.0,0.01", "relaxation 3" + range + "0.01,16.0,0.01" }));
	const Names slider = props("SliderJoint");
	ASSERT_EQ(slider.size(), 22u);
	EXPECT_EQ(slider[0], "linear_limit/upper_distance 3" + range + "-1024,1024,0.01");
	EXPECT_EQ(slider[11], "angular_limit/upper_angle 3" + range + "-180,180,0.1");
	EXPECT_EQ(slider[21], "angular_ortho/damping 3" + range + "0,16.0,0.01");
	const Names dof = props("Generic6DOFJoint");
	ASSERT_EQ(dof.size(), 51u);
	const Names z_block(dof.begin() + 34, dof.end());
	EXPECT_EQ(z_block, Names({ "linear_limit_z/enabled 1 0 ", "linear_limit_z/upper_distance 3 0 ", "linear_limit_z/lower_distance 3 0 ",
	                           "linear_limit_z/softness 3" + range + "0.01,16,0.01", "linear_limit_z/restitution 3" + range + "0.01,16,0.01",
	                           "linear_limit_z/damping 3" + range + "0.01,16,0.01", "angular_limit_z/enabled 1 0 ",
	                           "angular_limit_z/upper_angle 3" + range + "-180,180,0.01", "angular_limit_z/lower_angle 3" + range + "-180,180,0.01",
	                           "angular_limit_z/softness 3" + range + "0.01,16,0.01", "angular_limit_z/restitution 3" + range + "0.01,16,0.01",
	                           "angular_limit_z/damping 3" + range + "0.01,16,0.01", "angular_limit_z/force_limit 3 0 ", "angular_limit_z/erp 3 0 ",
	                           "angular_motor_z/enabled 1 0 ", "angular_motor_z/target_velocity 3 0 ", "angular_motor_z/force_limit 3 0 " }));
	EXPECT_EQ(dof[0], "linear_limit_x/enabled 1 0 ");
	EXPECT_EQ(dof[17], "linear_limit_y/enabled 1 0 ");

	// Joint itself cannot be made by name; the kinds can.
	EXPECT_FALSE(ObjectTypeDB::can_instance("Joint"));
	EXPECT_TRUE(ObjectTypeDB::can_instance("Generic6DOFJoint"));
}

TEST_F(PhysicsJointTest, BadIndicesAreReportedAndChangeNothing) {
	PinJoint *pin = memnew(PinJoint);
	HingeJoint *hinge = memnew(HingeJoint);
	ConeTwistJoint *cone = memnew(ConeTwistJoint);
	Generic6DOFJoint *six = memnew(Generic6DOFJoint);
	ErrorCapture errors;

	struct Case {
		std::function<Variant()> call;
		const char *text;
		Variant result;
	};
	const Case cases[] = {
		{ [&] { pin->set_param(PinJoint::Param(3), 1.0f); return Variant(); }, "Index p_param out of size (3).", Variant() },
		{ [&] { return Variant(pin->get_param(PinJoint::Param(3))); }, "Index p_param out of size (3).", 0.0 },
		// From a script, the int reaches the node's own check.
		{ [&] { return hinge->call("set_param", -1, 1.0); }, "Index p_param out of size (PARAM_MAX).", Variant() },
		{ [&] { return hinge->call("get_flag", 2); }, "Index p_flag out of size (FLAG_MAX).", false },
		{ [&] { cone->set_param(ConeTwistJoint::PARAM_MAX, 1.0f); return Variant(); }, "Index p_param out of size (PARAM_MAX).", Variant() },
		{ [&] { six->set_param_x(Generic6DOFJoint::Param(14), 1.0f); return Variant(); }, "Index p_param out of size (PARAM_MAX).", Variant() },
		{ [&] { return Variant(six->get_flag_z(Generic6DOFJoint::Flag(3))); }, "Index p_flag out of size (FLAG_MAX).", false },
		{ [&] { six->set_flag_y(Generic6DOFJoint::Flag(-1), false); return Variant(); }, "Index p_flag out of size (FLAG_MAX).", Variant() },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.text);
		errors.clear();
		EXPECT_EQ(c.call(), c.result);
		EXPECT_EQ(errors.texts(), std::vector<std::string>({ c.text }));
	}
	// Nothing moved.
	EXPECT_EQ(pin->get_param(PinJoint::PARAM_BIAS), 0.3f);
	EXPECT_EQ(hinge->get_param(HingeJoint::PARAM_BIAS), 0.3f);
	EXPECT_EQ(cone->get_param(ConeTwistJoint::PARAM_RELAXATION), 1.0f);
	EXPECT_TRUE(six->get_flag_y(Generic6DOFJoint::FLAG_ENABLE_LINEAR_LIMIT));

	memdelete(pin);
	memdelete(hinge);
	memdelete(cone);
	memdelete(six);
}

TEST_F(PhysicsJointTest, StoredValuesReachANewJointAndChangesReachALiveOne) {
	ball("a", Vector3());
	HingeJoint *hinge = memnew(HingeJoint);
	hinge->set_node_a(NodePath("../a"));
	hinge->set_param(HingeJoint::PARAM_MOTOR_TARGET_VELOCITY, 2.5f);
	hinge->set_flag(HingeJoint::FLAG_USE_LIMIT, true);
	root()->add_child(hinge);
	const RID hj = hinge->get_joint();
	ASSERT_TRUE(hj.is_valid());
	// Every parameter and flag, defaults included.
	const float hinge_expected[HingeJoint::PARAM_MAX] = { 0.3f, 1.5707963705062866f, -1.5707963705062866f, 0.3f, 0.9f, 1.0f, 2.5f, 1.0f };
	for (int i = 0; i < HingeJoint::PARAM_MAX; i++)
		EXPECT_EQ(ps->hinge_joint_get_param(hj, PhysicsServer::HingeJointParam(i)), hinge_expected[i]) << i;
	EXPECT_TRUE(ps->hinge_joint_get_flag(hj, PhysicsServer::HINGE_JOINT_FLAG_USE_LIMIT));
	EXPECT_FALSE(ps->hinge_joint_get_flag(hj, PhysicsServer::HINGE_JOINT_FLAG_ENABLE_MOTOR));
	hinge->set("angular_limit/lower", -30);
	hinge->set_flag(HingeJoint::FLAG_ENABLE_MOTOR, true);
	EXPECT_EQ(hinge->get_joint(), hj); // no rebuild
	EXPECT_EQ(ps->hinge_joint_get_param(hj, PhysicsServer::HINGE_JOINT_LIMIT_LOWER), float(-30 * 0.017453292519943295));
	EXPECT_TRUE(ps->hinge_joint_get_flag(hj, PhysicsServer::HINGE_JOINT_FLAG_ENABLE_MOTOR));

	// A pin's damping outside its hint range is kept and sent as it is.
	PinJoint *pin = joint<PinJoint>("../a", "");
	pin->set("params/damping", 20);
	EXPECT_EQ(pin->get_param(PinJoint::PARAM_DAMPING), 20.0f);
	EXPECT_EQ(ps->pin_joint_get_param(pin->get_joint(), PhysicsServer::PIN_JOINT_DAMPING), 20.0f);

	// A six-degree joint sends each axis's block; a change reaches only its axis.
	Generic6DOFJoint *six = joint<Generic6DOFJoint>("../a", "");
	const RID sj = six->get_joint();
	for (int axis = 0; axis < 3; axis++) {
		SCOPED_TRACE(axis);
		const Vector3::Axis ax = Vector3::Axis(axis);
		EXPECT_EQ(ps->generic_6dof_joint_get_param(sj, ax, PhysicsServer::G6DOF_JOINT_ANGULAR_MOTOR_FORCE_LIMIT), 300.0f);
		EXPECT_EQ(ps->generic_6dof_joint_get_param(sj, ax, PhysicsServer::G6DOF_JOINT_LINEAR_LIMIT_SOFTNESS), 0.7f);
		EXPECT_EQ(ps->generic_6dof_joint_get_param(sj, ax, PhysicsServer::G6DOF_JOINT_ANGULAR_ERP), 0.5f);
		EXPECT_TRUE(ps->generic_6dof_joint_get_flag(sj, ax, PhysicsServer::G6DOF_JOINT_FLAG_ENABLE_LINEAR_LIMIT));
		EXPECT_TRUE(ps->generic_6dof_joint_get_flag(sj, ax, PhysicsServer::G6DOF_JOINT_FLAG_ENABLE_ANGULAR_LIMIT));
		EXPECT_FALSE(ps->generic_6dof_joint_get_flag(sj, ax, PhysicsServer::G6DOF_JOINT_FLAG_ENABLE_MOTOR));
	}
	six->set("linear_limit_y/upper_distance", 1.5);
	six->set("angular_limit_z/upper_angle", 30);
	EXPECT_EQ(ps->generic_6dof_joint_get_param(sj, Vector3::AXIS_Y, PhysicsServer::G6DOF_JOINT_LINEAR_UPPER_LIMIT), 1.5f);
	EXPECT_EQ(ps->generic_6dof_joint_get_param(sj, Vector3::AXIS_X, PhysicsServer::G6DOF_JOINT_LINEAR_UPPER_LIMIT), 0.0f);
	EXPECT_EQ(ps->generic_6dof_joint_get_param(sj, Vector3::AXIS_Z, PhysicsServer::G6DOF_JOINT_ANGULAR_UPPER_LIMIT), float(30 * 0.017453292519943295));

	// The slider and the cone send their whole tables too.
	SliderJoint *slider = memnew(SliderJoint);
	slider->set_param(SliderJoint::PARAM_ANGULAR_ORTHOGONAL_DAMPING, 0.25f);
	slider->set_node_a(NodePath("../a"));
	root()->add_child(slider);
	EXPECT_EQ(ps->slider_joint_get_param(slider->get_joint(), PhysicsServer::SLIDER_JOINT_LINEAR_LIMIT_LOWER), -1.0f);
	EXPECT_EQ(ps->slider_joint_get_param(slider->get_joint(), PhysicsServer::SLIDER_JOINT_ANGULAR_ORTHOGONAL_DAMPING), 0.25f);
	ConeTwistJoint *cone = joint<ConeTwistJoint>("../a", "");
	EXPECT_EQ(ps->cone_twist_joint_get_param(cone->get_joint(), PhysicsServer::CONE_TWIST_JOINT_SWING_SPAN), 0.7853981852531433f);
	EXPECT_EQ(ps->cone_twist_joint_get_param(cone->get_joint(), PhysicsServer::CONE_TWIST_JOINT_SOFTNESS), 0.8f);
	cone->set_param(ConeTwistJoint::PARAM_BIAS, 0.6f);
	EXPECT_EQ(ps->cone_twist_joint_get_param(cone->get_joint(), PhysicsServer::CONE_TWIST_JOINT_BIAS), 0.6f);
}

TEST_F(PhysicsJointTest, DegreePropertiesRoundTripThroughASavedScene) {
	BinTestResource::setup(true);
	TempDir dir;
	Spatial *scene = memnew(Spatial);
	scene->set_name("scene");
	auto own = [&](Node *p_node, const char *p_name) {
		p_node->set_name(p_name);
		scene->add_child(p_node);
		p_node->set_owner(scene);
	};
	HingeJoint *hinge = memnew(HingeJoint);
	hinge->set_node_a(NodePath("../a"));
	hinge->set("angular_limit/upper", 30);
	hinge->set("angular_limit/lower", -12.5);
	hinge->set("motor/enable", true);
	hinge->set("motor/max_impulse", 7);
	hinge->set_solver_priority(4);
	own(hinge, "hinge");
	Generic6DOFJoint *six = memnew(Generic6DOFJoint);
	six->set("angular_limit_y/lower_angle", -60);
	six->set("linear_limit_z/enabled", false);
	six->set("angular_motor_x/force_limit", 12);
	own(six, "six");
	ConeTwistJoint *cone = memnew(ConeTwistJoint);
	cone->set("swing_span", 20);
	own(cone, "cone");
	SliderJoint *slider = memnew(SliderJoint);
	slider->set("angular_limit/upper_angle", 15);
	own(slider, "slider");

	Ref<PackedScene> packed = memnew(PackedScene);
	ASSERT_EQ(packed->pack(scene), OK);
	memdelete(scene);

	for (const char *file : { "joints.scn", "joints.xscn" }) {
		SCOPED_TRACE(file);
		const String path = dir.path(file).c_str();
		ASSERT_EQ(ResourceSaver::save(path, packed), OK);
		Ref<PackedScene> loaded = ResourceLoader::load(path, "", true);
		ASSERT_TRUE(loaded.is_valid());
		Node *copy = loaded->instance();
		ASSERT_NE(copy, nullptr);
		HingeJoint *h = copy->get_node(NodePath("hinge"))->cast_to<HingeJoint>();
		Generic6DOFJoint *s = copy->get_node(NodePath("six"))->cast_to<Generic6DOFJoint>();
		ConeTwistJoint *c = copy->get_node(NodePath("cone"))->cast_to<ConeTwistJoint>();
		SliderJoint *sl = copy->get_node(NodePath("slider"))->cast_to<SliderJoint>();
		ASSERT_TRUE(h && s && c && sl);
		EXPECT_EQ(String(h->get_node_a()), "../a");
		EXPECT_EQ(h->get_solver_priority(), 4);
		EXPECT_NEAR(double(h->get("angular_limit/upper")), 30, 1e-4);
		EXPECT_NEAR(double(h->get("angular_limit/lower")), -12.5, 1e-4);
		EXPECT_NEAR(h->get_param(HingeJoint::PARAM_LIMIT_UPPER), 30 * Math_PI / 180, 1e-6);
		EXPECT_TRUE(h->get_flag(HingeJoint::FLAG_ENABLE_MOTOR));
		EXPECT_FALSE(h->get_flag(HingeJoint::FLAG_USE_LIMIT));
		EXPECT_EQ(h->get_param(HingeJoint::PARAM_MOTOR_MAX_IMPULSE), 7.0f);
		EXPECT_NEAR(s->get_param_y(Generic6DOFJoint::PARAM_ANGULAR_LOWER_LIMIT), -60 * Math_PI / 180, 1e-6);
		EXPECT_EQ(s->get_param_x(Generic6DOFJoint::PARAM_ANGULAR_LOWER_LIMIT), 0.0f);
		EXPECT_FALSE(s->get_flag_z(Generic6DOFJoint::FLAG_ENABLE_LINEAR_LIMIT));
		EXPECT_TRUE(s->get_flag_y(Generic6DOFJoint::FLAG_ENABLE_LINEAR_LIMIT));
		EXPECT_EQ(s->get_param_x(Generic6DOFJoint::PARAM_ANGULAR_MOTOR_FORCE_LIMIT), 12.0f);
		EXPECT_EQ(s->get_param_y(Generic6DOFJoint::PARAM_ANGULAR_MOTOR_FORCE_LIMIT), 300.0f);
		EXPECT_NEAR(double(c->get("swing_span")), 20, 1e-4);
		EXPECT_NEAR(double(sl->get("angular_limit/upper_angle")), 15, 1e-4);
		memdelete(copy);
	}
	// The text form shows the angles in degrees.
	{
		Error err;
		FileAccess *f = FileAccess::open(String(dir.path("joints.xscn").c_str()), FileAccess::READ, &err);
		ASSERT_NE(f, nullptr);
		String text;
		while (!f->eof_reached())
			text += f->get_line() + "\n";
		memdelete(f);
		EXPECT_NE(text.find("angular_limit/upper"), -1);
		EXPECT_NE(text.find("-12.5"), -1);
	}
	BinTestResource::teardown();
}

// ---------------------------------------------------------------------------
// The kinds holding simulated bodies

TEST_F(PhysicsJointTest, APinnedPendulumSwingsAboutItsPivot) {
	// A ball of radius 0.5 and mass 1 whose centre hangs 1 from a world
	// pivot, released level: a physical pendulum of moment I = 1 + 2/5 0.5^2
	// = 1.1 about the pivot. The pinned point stays put; the ball passes
	// under the pivot after a quarter period T/4 = sqrt(I / g) K(sin 45deg)
	// = 0.3350 * 1.8541 = 0.621 s (37.3 steps), at the speed
	// sqrt(2 g / I) = 4.221.
	const Vector3 pivot(0, 3, 0);
	JointTestBody *bob = ball("bob", Vector3(1, 3, 0), 0.5f);
	PinJoint *pin = joint<PinJoint>("../bob", "", Transform(Matrix3(), pivot));
	ASSERT_TRUE(pin->get_joint().is_valid());

	float lowest = 1e9f;
	int lowest_step = -1;
	float speed_at_lowest = 0;
	float worst_drift = 0;
	for (int i = 1; i <= 600; i++) {
		step();
		const Transform t = pose(bob);
		worst_drift = MAX(worst_drift, t.xform(Vector3(-1, 0, 0)).distance_to(pivot));
		if (i <= 60 && t.origin.y < lowest) {
			lowest = t.origin.y;
			lowest_step = i;
			speed_at_lowest = vel(bob).length();
		}
	}
	EXPECT_LT(worst_drift, 1e-2f);
	EXPECT_NEAR(lowest, 2.0f, 2e-2f);
	EXPECT_NEAR(lowest_step, 37.3, 1);
	EXPECT_NEAR(speed_at_lowest, 4.221f, 0.05f);
}

TEST_F(PhysicsJointTest, AHingedDoorTurnsByItsMotorAndStopsAtItsLimit) {
	// A door 1 wide, hinged on its left edge to a static frame about the
	// vertical (the joint frame's z turned onto y). Gravity runs along the
	// hinge, so only the motor turns it: at 1 rad/s, 0.5 rad after 30 steps.
	StaticBody *frame = add<StaticBody>(root(), "frame", Vector3(0, 1, 0));
	RigidBody *door = add<RigidBody>(root(), "door", Vector3(0.5f, 1, 0));
	door->add_shape(box_shape(Vector3(0.5f, 1, 0.05f)));
	HingeJoint *hinge = memnew(HingeJoint);
	hinge->set_transform(Transform(Matrix3(Vector3(1, 0, 0), Math_PI / 2), Vector3(0, 1, 0)));
	hinge->set_node_a(NodePath("../door"));
	hinge->set_node_b(NodePath("../frame"));
	hinge->set_param(HingeJoint::PARAM_MOTOR_TARGET_VELOCITY, 1.0f);
	hinge->set_param(HingeJoint::PARAM_MOTOR_MAX_IMPULSE, 50.0f);
	hinge->set_flag(HingeJoint::FLAG_ENABLE_MOTOR, true);
	root()->add_child(hinge);
	ASSERT_TRUE(hinge->get_joint().is_valid());
	EXPECT_EQ(exceptions(door), std::vector<RID>({ frame->get_rid() }));

	// The door's turn about y, from its own x axis.
	auto yaw = [&]() {
		const Vector3 x = pose(door).basis.get_axis(0);
		return std::atan2(-x.z, x.x);
	};
	step(30);
	EXPECT_NEAR(std::fabs(yaw()), 0.5, 0.02);
	// The node follows from the next query flush.
	ps->sync();
	ps->flush_queries();
	EXPECT_LT(door->get_global_transform().origin.distance_to(pos(door)), 1e-5f);
	EXPECT_NEAR(ang(door).length(), 1.0f, 0.02f);
	// The hinge edge stays where it was.
	EXPECT_LT(pose(door).xform(Vector3(-0.5f, 0, 0)).distance_to(Vector3(0, 1, 0)), 1e-2f);

	// With a limit of +-30 degrees switched on, the motor pushes the door
	// against it and the limit holds.
	hinge->set("angular_limit/upper", 30);
	hinge->set("angular_limit/lower", -30);
	hinge->set_param(HingeJoint::PARAM_MOTOR_MAX_IMPULSE, 0.05f);
	hinge->set_flag(HingeJoint::FLAG_USE_LIMIT, true);
	float widest = 0;
	for (int i = 0; i < 240; i++) {
		step();
		widest = MAX(widest, float(std::fabs(yaw())));
	}
	EXPECT_NEAR(std::fabs(yaw()), 30 * Math_PI / 180, 0.03);
	EXPECT_LT(widest, 0.5f + 0.02f); // it never went wider than when the limit came on
	EXPECT_LT(ang(door).length(), 0.05f);
}

TEST_F(PhysicsJointTest, ASliderHoldsItsAxisAndStopsAtItsLimits) {
	// The slide axis (the joint frame's x) turned to point down. The slide
	// is read as the world's frame seen from the carriage, so falling along
	// the axis reads negative: the lower limit, -1, stops it 1 unit down.
	JointTestBody *carriage = box("carriage", Vector3(0, 5, 0), Vector3(0.2f, 0.2f, 0.2f));
	SliderJoint *slider = joint<SliderJoint>("../carriage", "", Transform(Matrix3(Vector3(0, 0, 1), Math_PI / 2), Vector3(0, 5, 0)));
	ASSERT_TRUE(slider->get_joint().is_valid());
	set_vel(carriage, Vector3(2, 0, 1)); // across the axis: held
	step(120);
	EXPECT_NEAR(pos(carriage).y, 4.0f, 0.03f);
	EXPECT_NEAR(pos(carriage).x, 0.0f, 0.03f);
	EXPECT_NEAR(pos(carriage).z, 0.0f, 0.03f);

	// The limit moved on the live joint: it slides on to 2.5 down.
	slider->set_param(SliderJoint::PARAM_LINEAR_LIMIT_LOWER, -2.5f);
	step(120);
	EXPECT_NEAR(pos(carriage).y, 2.5f, 0.03f);
	EXPECT_NEAR(pos(carriage).x, 0.0f, 0.03f);
}

TEST_F(PhysicsJointTest, AConeTwistJointKeepsTheSwingInsideItsSpan) {
	// A bob hanging 1 below a world pivot, the cone's axis (frame x) turned
	// down onto it, and pushed sideways at 5 units/s: free, it would rise
	// v^2 / 2g = 1.28 and swing past level; the 20 degree span stops it.
	const Vector3 pivot(0, 3, 0);
	JointTestBody *bob = ball("bob", Vector3(0, 2, 0), 0.5f);
	ConeTwistJoint *cone = memnew(ConeTwistJoint);
	cone->set_transform(Transform(Matrix3(Vector3(0, 0, 1), Math_PI / 2), pivot));
	cone->set("swing_span", 20);
	cone->set_node_a(NodePath("../bob"));
	root()->add_child(cone);
	ASSERT_TRUE(cone->get_joint().is_valid());
	set_vel(bob, Vector3(5, 0, 0));
	float widest = 0;
	for (int i = 0; i < 120; i++) {
		step();
		const Vector3 d = pos(bob) - pivot;
		widest = MAX(widest, float(std::acos(CLAMP(-d.y / d.length(), -1.0f, 1.0f))));
		EXPECT_NEAR(d.length(), 1.0f, 2e-2f);
	}
	EXPECT_LT(widest, float(20 * Math_PI / 180) + 0.05f);
	EXPECT_GT(widest, float(20 * Math_PI / 180) - 0.05f);
}

TEST_F(PhysicsJointTest, ASixDegreeJointLimitsEachAxisByItsOwnFlags) {
	// New: every axis locked, linear and angular. Gravity and a spin move nothing.
	JointTestBody *body = box("body", Vector3(0, 5, 0), Vector3(0.2f, 0.2f, 0.2f));
	Generic6DOFJoint *six = joint<Generic6DOFJoint>("../body", "", Transform(Matrix3(), Vector3(0, 5, 0)));
	ASSERT_TRUE(six->get_joint().is_valid());
	set_ang(body, Vector3(0, 3, 0));
	step(60);
	EXPECT_NEAR(pos(body).distance_to(Vector3(0, 5, 0)), 0, 0.02);
	EXPECT_NEAR(pose(body).basis.get_axis(0).distance_to(Vector3(1, 0, 0)), 0, 0.02);

	// y may move within -1 .. 1: it falls 1 and stops; x and z stay held.
	six->set("linear_limit_y/lower_distance", -1);
	six->set("linear_limit_y/upper_distance", 1);
	set_vel(body, Vector3(1, 0, 1));
	step(90);
	EXPECT_NEAR(pos(body).y, 4.0f, 0.03f);
	EXPECT_NEAR(pos(body).x, 0.0f, 0.03f);
	EXPECT_NEAR(pos(body).z, 0.0f, 0.03f);

	// The y limit switched off: it falls freely, still only along y.
	six->set("linear_limit_y/enabled", false);
	step(30);
	EXPECT_LT(pos(body).y, 4.0f - 0.5f * 9.8f * 0.25f + 0.1f);
	EXPECT_NEAR(pos(body).x, 0.0f, 0.03f);

	// The x turn freed (lower above upper) and driven by its motor: it
	// turns at the motor's speed about x only.
	six->set("angular_limit_x/lower_angle", 10);
	six->set("angular_limit_x/upper_angle", -10);
	six->set("angular_motor_x/target_velocity", 2);
	six->set("angular_motor_x/enabled", true);
	step(30);
	EXPECT_NEAR(std::fabs(ang(body).x), 2.0f, 0.02f);
	EXPECT_NEAR(ang(body).y, 0.0f, 0.02f);
	EXPECT_NEAR(ang(body).z, 0.0f, 0.02f);
	EXPECT_NEAR(pos(body).x, 0.0f, 0.03f);
}

} // namespace
