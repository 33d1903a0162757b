/*
 * Registers the scene classes once for the whole process and gives tests a node that turns its
 * callbacks into text lines. Each LogNode callback appends its line to the vector behind
 * scene_log(), and some then run a std::function hook that the test has set. scene_test_setup()
 * has to run before the classes are looked up in the class database; SceneTest calls it in SetUp
 * and then empties the log, so entries do not carry over between tests.
 */
#include "tests/support/scene_test_support.h"

#include "core/method_bind.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"
#include "scene/scene_string_names.h"

#include <mutex>

void scene_test_setup() {
	static std::once_flag once;
	std::call_once(once, []() {
		SceneStringNames::create();
		Node::init_node_hrcr();
		ObjectTypeDB::register_type<Node>();
		ObjectTypeDB::register_type<Viewport>();
		ObjectTypeDB::register_type<SceneTree>();
		ObjectTypeDB::register_type<LogNode>();
	});
}

std::vector<std::string> &scene_log() {
	static std::vector<std::string> log;
	return log;
}

// The prefix is compared as plain text, not as a whole word: "unhandled" also picks up
// "unhandled_key A", while "unhandled " with the trailing space does not.
std::vector<std::string> scene_log_filter(const std::string &p_prefix) {
	std::vector<std::string> out;
	for (const std::string &s : scene_log()) {
		if (s.compare(0, p_prefix.size(), p_prefix) == 0) {
			out.push_back(s);
		}
	}
	return out;
}

static void _log(const char *p_what, const Node *p_node) {
	scene_log().push_back(std::string(p_what) + " " + String(p_node->get_name()).utf8().get_data());
}

// The log entry is written before the hooks run, so anything a hook causes to be logged comes
// after it.
void LogNode::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_ENTER_TREE:
			_log("enter", this);
			break;
		case NOTIFICATION_READY:
			_log("ready", this);
			break;
		case NOTIFICATION_EXIT_TREE:
			_log("exit", this);
			break;
		case NOTIFICATION_PROCESS:
			_log("process", this);
			if (on_process) {
				on_process(this);
			}
			break;
		case NOTIFICATION_FIXED_PROCESS:
			_log("fixed", this);
			if (on_fixed_process) {
				on_fixed_process(this);
			}
			break;
		case NOTIFICATION_PAUSED:
			_log("paused", this);
			break;
		case NOTIFICATION_UNPAUSED:
			_log("unpaused", this);
			break;
		case NOTIFICATION_MOVED_IN_PARENT:
			_log("moved", this);
			break;
		case NOTIFICATION_PARENTED:
			_log("parented", this);
			break;
		case NOTIFICATION_UNPARENTED:
			_log("unparented", this);
			break;
		case NOTIFICATION_PREDELETE:
			_log("predelete", this);
			break;
		default:
			break;
	}
	// Runs for every notification, including those the switch does not log, and after on_process
	// or on_fixed_process.
	if (on_notification) {
		on_notification(this, p_what);
	}
}

void LogNode::_input(const InputEvent &p_ev) {
	_log("input", this);
	if (on_input) {
		on_input(this, p_ev);
	}
}

void LogNode::_unhandled_input(const InputEvent &p_ev) {
	_log("unhandled", this);
}

void LogNode::_unhandled_key_input(const InputEvent &p_ev) {
	_log("unhandled_key", this);
}

void LogNode::_gui_input(const InputEvent &p_ev) {
	_log("gui", this);
}

// A nil argument is written as "nil", so an entry shows all three positions: ping(5) on node A
// logs "ping A 5 nil nil".
void LogNode::ping(const Variant &p_a, const Variant &p_b, const Variant &p_c) {
	std::string args;
	const Variant *all[3] = { &p_a, &p_b, &p_c };
	for (const Variant *v : all) {
		args += " ";
		args += v->get_type() == Variant::NIL ? std::string("nil") : std::string(String(*v).utf8().get_data());
	}
	scene_log().push_back("ping " + std::string(String(get_name()).utf8().get_data()) + args);
}

void LogNode::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("_input"), &LogNode::_input);
	ObjectTypeDB::bind_method(_MD("_unhandled_input"), &LogNode::_unhandled_input);
	ObjectTypeDB::bind_method(_MD("_unhandled_key_input"), &LogNode::_unhandled_key_input);
	ObjectTypeDB::bind_method(_MD("_gui_input"), &LogNode::_gui_input);
	// The three defaults let a call by name pass fewer than three arguments, as the C++ defaults
	// do.
	ObjectTypeDB::bind_method(_MD("ping"), &LogNode::ping, DEFVAL(Variant()), DEFVAL(Variant()), DEFVAL(Variant()));
	ObjectTypeDB::bind_method(_MD("set_value", "value"), &LogNode::set_value);
	ObjectTypeDB::bind_method(_MD("get_value"), &LogNode::get_value);
	ObjectTypeDB::add_property("LogNode", PropertyInfo(Variant::INT, "value"), "set_value", "get_value");
}

std::vector<std::string> registered_methods(const char *p_class) {
	List<MethodInfo> methods;
	ObjectTypeDB::get_method_list(p_class, &methods, true);
	std::vector<std::string> out;
	for (const List<MethodInfo>::Element *E = methods.front(); E; E = E->next()) {
		out.push_back(std::string(E->get().name.utf8().get_data()) + "/" + std::to_string(E->get().arguments.size()));
	}
	return out;
}
