#pragma once

// Set-up shared by the scene tests: the object-model set-up, the scene names,
// generated node names numbered from 2, and the scene classes in the class
// database. Also LogNode, a node that writes its life-cycle callbacks into
// one shared log, so that tests can compare the order of callbacks across
// nodes with a table.

#include "scene/main/node.h"
#include "tests/support/object_test_support.h"

#include <functional>
#include <string>
#include <vector>

void scene_test_setup();

// The shared callback log: "enter A", "ready A", "exit A", "process A",
// "fixed A", "paused A", "unpaused A", "input A", "unhandled A",
// "unhandled_key A", "gui A", "moved A", "parented A", "unparented A",
// "predelete A", "call A <method>".
std::vector<std::string> &scene_log();
// The entries of the log that begin with p_prefix, in order.
std::vector<std::string> scene_log_filter(const std::string &p_prefix);

class LogNode : public Node {
	OV_CLASS(LogNode, Node);

protected:
	void _notification(int p_what);
	static void _bind_methods();

public:
	// Called from _process / _fixed_process / _input when set (after logging).
	std::function<void(LogNode *)> on_process;
	std::function<void(LogNode *)> on_fixed_process;
	std::function<void(LogNode *, const InputEvent &)> on_input;
	std::function<void(LogNode *, int)> on_notification;

	void _input(const InputEvent &p_ev);
	void _unhandled_input(const InputEvent &p_ev);
	void _unhandled_key_input(const InputEvent &p_ev);
	void _gui_input(const InputEvent &p_ev);
	void ping(const Variant &p_a = Variant(), const Variant &p_b = Variant(), const Variant &p_c = Variant());
	int value = 0;
	void set_value(int p_value) { value = p_value; }
	int get_value() const { return value; }

	LogNode() {}
	explicit LogNode(const char *p_name) { set_name(p_name); }
};

// The methods a class registers itself, in registration order, each as
// "name/argument count", for comparing a class's script interface with a
// table.
std::vector<std::string> registered_methods(const char *p_class);

class SceneTest : public ObjectTest {
protected:
	void SetUp() override {
		ObjectTest::SetUp();
		scene_test_setup();
		scene_log().clear();
	}
};
