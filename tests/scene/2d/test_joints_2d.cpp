// The 2D joints: the server joint each kind makes from the joint node's
// global transform when it becomes ready, rebuilt on a path change, freed on
// leaving the tree, and the parameters sent to a live joint.

#include "scene/2d/joints_2d.h"

#include "tests/scene/2d/physics_2d_nodes_test.h"

namespace {

class Joints2DTest : public Physics2DNodesTest {
protected:
	RigidBody2D *a = nullptr;
	RigidBody2D *b = nullptr;
	void SetUp() override {
		Physics2DNodesTest::SetUp();
		a = add<RigidBody2D>(root(), "a");
		b = add<RigidBody2D>(root(), "b");
		add<RigidBody2D>(root(), "c");
		add<Node2D>(root(), "plain");
	}
	template <class T>
	T *joint(const char *p_a, const char *p_b, const Vector2 &p_pos = Vector2(100, 100)) {
		T *j = memnew(T);
		j->set_name("joint");
		j->set_pos(p_pos);
		j->set_node_a(NodePath(p_a));
		j->set_node_b(NodePath(p_b));
		rec->calls.clear();
		root()->add_child(j);
		return j;
	}
	PhysLog joint_calls() {
		PhysLog out;
		for (const std::string &c : rec->calls) {
			if (c.find("joint") != std::string::npos || c.find("exception") != std::string::npos) {
				out.push_back(c);
			}
		}
		rec->calls.clear();
		return out;
	}
};

TEST_F(Joints2DTest, EachKindMakesItsJointFromTheNodesTransform) {
	GrooveJoint2D *groove = joint<GrooveJoint2D>("../a", "../b");
	EXPECT_EQ(groove->get_length(), 50.0f);
	EXPECT_EQ(groove->get_initial_offset(), 25.0f);
	EXPECT_EQ(joint_calls(), PhysLog({ "body_add_collision_exception()", "groove_joint_create((100,100),(100,150),(100,125))", "joint_set_param(0,0)" }));
	memdelete(groove);
	EXPECT_EQ(joint_calls(), PhysLog({ "free_joint()" }));

	DampedSpringJoint2D *spring = memnew(DampedSpringJoint2D);
	spring->set_node_a(NodePath("../a"));
	spring->set_node_b(NodePath("../b"));
	spring->set_rest_length(30);
	spring->set_bias(0.5f);
	root()->add_child(spring);
	EXPECT_EQ(joint_calls(), PhysLog({ "body_add_collision_exception()", "damped_spring_joint_create((0,0),(0,50))", "damped_string_joint_set_param(0,30)",
	                                   "damped_string_joint_set_param(1,20)", "damped_string_joint_set_param(2,1)", "joint_set_param(0,0.5)" }));
	// A live spring takes stiffness, damping and rest length at once; a rest
	// length of 0 sends the length. Its length waits for the next rebuild.
	spring->set_stiffness(4);
	spring->set_rest_length(0);
	spring->set_length(80);
	EXPECT_EQ(joint_calls(), PhysLog({ "damped_string_joint_set_param(1,4)", "damped_string_joint_set_param(0,50)" }));

	// A lone second body is pinned alone, as the first.
	PinJoint2D *pin = joint<PinJoint2D>("", "../b", Vector2(5, 6));
	EXPECT_EQ(joint_calls(), PhysLog({ "pin_joint_create((5,6),false)", "joint_set_param(0,0)" }));
	EXPECT_TRUE(pin->get_joint().is_valid());
}

TEST_F(Joints2DTest, MissingBodiesMakeNoJointAndPathsRebuild) {
	ErrorCapture errors;
	GrooveJoint2D *groove = joint<GrooveJoint2D>("../a", "");
	DampedSpringJoint2D *spring = joint<DampedSpringJoint2D>("../a", "../plain");
	PinJoint2D *pin = joint<PinJoint2D>("../nothing", "../plain");
	EXPECT_FALSE(groove->get_joint().is_valid());
	EXPECT_FALSE(spring->get_joint().is_valid());
	EXPECT_FALSE(pin->get_joint().is_valid());
	EXPECT_EQ(errors.count(), 0u);

	rec->calls.clear();
	groove->set_node_a(NodePath("../a")); // unchanged: no rebuild
	EXPECT_TRUE(joint_calls().empty());
	groove->set_node_b(NodePath("../b"));
	EXPECT_TRUE(groove->get_joint().is_valid());
	joint_calls();
	groove->set_node_b(NodePath("../c"));
	EXPECT_EQ(joint_calls(), PhysLog({ "free_joint()", "body_add_collision_exception()", "groove_joint_create((100,100),(100,150),(100,125))", "joint_set_param(0,0)" }));

	// Leaving the tree frees the joint; the exception stays with the bodies.
	groove->set_node_b(NodePath("../b"));
	root()->remove_child(groove);
	EXPECT_FALSE(groove->get_joint().is_valid());
	List<RID> exceptions;
	rec->body_get_collision_exceptions(a->get_rid(), &exceptions);
	EXPECT_TRUE(exceptions.find(b->get_rid()) != nullptr);
	memdelete(groove);
}

} // namespace
