// The remote debugger client against a debugging host on a loopback port
// (tests/support/remote_debug_test_host.h). The game runs on a thread of its
// own, driven by the test language's runtime, so that the test can act as
// the host while the game is stopped; every wait has a time limit, and a
// game that does not finish in time is released by dropping the connection.

#include "core/script_debugger_remote.h"
#include "core/io/stream_peer_tcp.h"

#include "core/object_type_db.h"
#include "core/print_string.h"
#include "core/reference.h"
#include "tests/support/object_test_support.h"
#include "tests/support/remote_debug_test_host.h"
#include "tests/support/test_script_language.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace live_edit_test {

// Stand-ins for the scene classes, which this test binary does not link:
// the debugger asks the class database only by name.
class Node : public Object {
	OV_CLASS(Node, Object);
};

class Sprite : public Node {
	OV_CLASS(Sprite, Node);
};

class AbstractControl : public Node {
	OV_CLASS(AbstractControl, Node);
};

} // namespace live_edit_test

namespace {

typedef RemoteDebugTestHost::Message Message;

std::string str(const Variant &p_v) {
	return String(p_v).utf8().get_data();
}

// A live-edit hook that writes one line per call: the callback and its
// arguments in text form.
struct LiveEditRecorder {
	std::vector<std::string> calls;
	ScriptDebugger::LiveEditFuncs funcs;

	static LiveEditRecorder *self(void *p_ud) { return static_cast<LiveEditRecorder *>(p_ud); }
	static std::string t(const Variant &p_v) { return str(p_v); }

	LiveEditRecorder() {
		funcs.udata = this;
		funcs.node_path_func = [](void *u, const NodePath &p, int id) { self(u)->calls.push_back("node_path " + t(p) + " " + t(id)); };
		funcs.res_path_func = [](void *u, const String &p, int id) { self(u)->calls.push_back("res_path " + t(p) + " " + t(id)); };
		funcs.node_set_func = [](void *u, int id, const StringName &p, const Variant &v) {
			self(u)->calls.push_back("node_set " + t(id) + " " + t(p) + " " + t(v));
		};
		funcs.node_set_res_func = [](void *u, int id, const StringName &p, const String &v) {
			self(u)->calls.push_back("node_set_res " + t(id) + " " + t(p) + " " + t(v));
		};
		funcs.node_call_func = [](void *u, int id, const StringName &m, const Variant &a1, const Variant &a2, const Variant &a3,
		                          const Variant &a4, const Variant &a5) {
			self(u)->calls.push_back("node_call " + t(id) + " " + t(m) + " " + t(a1) + "," + t(a2) + "," + t(a3) + "," + t(a4) + "," + t(a5));
		};
		funcs.res_set_func = [](void *u, int id, const StringName &p, const Variant &v) {
			self(u)->calls.push_back("res_set " + t(id) + " " + t(p) + " " + t(v));
		};
		funcs.res_set_res_func = [](void *u, int id, const StringName &p, const String &v) {
			self(u)->calls.push_back("res_set_res " + t(id) + " " + t(p) + " " + t(v));
		};
		funcs.res_call_func = [](void *u, int id, const StringName &m, const Variant &a1, const Variant &a2, const Variant &a3,
		                         const Variant &a4, const Variant &a5) {
			self(u)->calls.push_back("res_call " + t(id) + " " + t(m) + " " + t(a1) + "," + t(a2) + "," + t(a3) + "," + t(a4) + "," + t(a5));
		};
		funcs.root_func = [](void *u, const NodePath &p, const String &f) { self(u)->calls.push_back("root " + t(p) + " " + t(f)); };
		funcs.tree_create_node_func = [](void *u, const NodePath &p, const String &c, const String &n) {
			self(u)->calls.push_back("create " + t(p) + " " + t(c) + " " + t(n));
		};
		funcs.tree_instance_node_func = [](void *u, const NodePath &p, const String &f, const String &n) {
			self(u)->calls.push_back("instance " + t(p) + " " + t(f) + " " + t(n));
		};
		funcs.tree_remove_node_func = [](void *u, const NodePath &p) { self(u)->calls.push_back("remove " + t(p)); };
		funcs.tree_remove_and_keep_node_func = [](void *u, const NodePath &p, uint32_t id) {
			self(u)->calls.push_back("remove_keep " + t(p) + " " + std::to_string(id));
		};
		funcs.tree_restore_node_func = [](void *u, uint32_t id, const NodePath &p, int pos) {
			self(u)->calls.push_back("restore " + std::to_string(id) + " " + t(p) + " " + t(pos));
		};
		funcs.tree_duplicate_node_func = [](void *u, const NodePath &p, const String &n) {
			self(u)->calls.push_back("duplicate " + t(p) + " " + t(n));
		};
		funcs.tree_reparent_node_func = [](void *u, const NodePath &p, const NodePath &np, const String &n, int pos) {
			self(u)->calls.push_back("reparent " + t(p) + " " + t(np) + " " + t(n) + " " + t(pos));
		};
	}
};

Array make_array(const std::vector<Variant> &p_values) {
	Array a;
	for (const Variant &v : p_values)
		a.push_back(v);
	return a;
}

// The game's thread. finish() waits for it up to a limit; a game still
// stopped then is released by dropping the host's connection.
class GameThread {
	std::thread thread;
	std::future<void> done;

public:
	void start(std::function<void()> p_body) {
		std::packaged_task<void()> task(p_body);
		done = task.get_future();
		thread = std::thread(std::move(task));
	}
	bool finish(RemoteDebugTestHost &p_host, double p_seconds = 10) {
		if (!thread.joinable())
			return true;
		bool ok = done.wait_for(std::chrono::milliseconds((int64_t)(p_seconds * 1000))) == std::future_status::ready;
		if (!ok)
			p_host.drop();
		thread.join();
		return ok;
	}
	~GameThread() {
		if (thread.joinable())
			thread.join();
	}
};

class RemoteDebuggerTest : public ObjectTest {
protected:
	std::unique_ptr<RemoteDebugTestHost> host;
	TestScriptLanguage lang;
	ScriptDebuggerRemote *debugger = nullptr;
	GameThread game;

	void SetUp() override {
		ObjectTest::SetUp();
		lang.error = "Breakpoint";
		host.reset(new RemoteDebugTestHost);
		ASSERT_NE(host->port(), 0);
		debugger = memnew(ScriptDebuggerRemote);
		ASSERT_EQ(debugger->connect_to_host("127.0.0.1", (uint16_t)host->port()), OK);
		ASSERT_TRUE(host->wait_connected());
	}

	void TearDown() override {
		if (host) {
			EXPECT_TRUE(game.finish(*host)) << "the game was still stopped";
		}
		if (debugger)
			memdelete(debugger);
		host.reset();
		ObjectTest::TearDown();
	}

	// Runs idle polls on this thread until p_done holds; false after 5 s.
	bool poll_until(std::function<bool()> p_done) {
		auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
		while (!p_done()) {
			if (std::chrono::steady_clock::now() > deadline)
				return false;
			debugger->idle_poll();
			std::this_thread::sleep_for(std::chrono::milliseconds(2));
		}
		return true;
	}

	// Waits for the game to stop; its "debug_enter" values.
	std::vector<Variant> wait_stop() {
		Message m;
		EXPECT_TRUE(host->wait_message("debug_enter", m)) << "the game did not stop";
		return m.values;
	}
};

} // namespace

// A breakpoint set by the host stops the game; the host reads the stack and
// a frame's variables (objects as "*name" and their instance ID: 0 for a
// freed one) and resumes with "continue", which ends step stops.
TEST_F(RemoteDebuggerTest, BreakpointStackVariablesAndContinue) {
	ASSERT_TRUE(host->send("breakpoint", { "res://player.ovs", 10, true }));
	ASSERT_TRUE(poll_until([&]() { return debugger->is_breakpoint(10, "res://player.ovs"); }));

	Object *target = memnew(Object);
	Object *gone = memnew(Object);
	Ref<Reference> counted = memnew(Reference);
	uint32_t target_id = target->get_instance_ID();
	uint32_t counted_id = counted->get_instance_ID();
	Variant gone_value = gone;
	memdelete(gone);

	debugger->set_lines_left(5); // a pending step that "continue" must end
	debugger->set_depth(2);
	game.start([&]() {
		lang.enter_function("res://main.ovs", "_ready");
		lang.run_line(3);
		lang.enter_function("res://player.ovs", "hit");
		TestScriptLanguage::Frame &f = lang.stack.back();
		f.member_names.push_back("hp");
		f.member_values.push_back(10);
		f.local_names.push_back("dmg");
		f.local_values.push_back(5);
		f.local_names.push_back("target");
		f.local_values.push_back(target);
		f.local_names.push_back("gone");
		f.local_values.push_back(gone_value);
		f.local_names.push_back("shield");
		f.local_values.push_back(counted);
		// Too large for one packet: sent as nil, so the count stays right.
		f.local_names.push_back("big");
		f.local_values.push_back(String(std::string(1 << 20, 'b').c_str()));
		debugger->set_lines_left(-1);
		lang.run_line(10);
		lang.run_line(11);
		lang.leave_function();
		lang.leave_function();
	});

	std::vector<Variant> enter = wait_stop();
	ASSERT_EQ(enter.size(), 2u);
	EXPECT_EQ(enter[0].get_type(), Variant::BOOL);
	EXPECT_TRUE((bool)enter[0]);
	EXPECT_EQ(str(enter[1]), "Breakpoint");

	Message m;
	ASSERT_TRUE(host->send("get_stack_dump"));
	ASSERT_TRUE(host->wait_message("stack_dump", m));
	ASSERT_EQ(m.values.size(), 2u);
	const char *files[2] = { "res://player.ovs", "res://main.ovs" };
	const char *functions[2] = { "hit", "_ready" };
	int lines[2] = { 10, 3 };
	for (int i = 0; i < 2; i++) {
		ASSERT_EQ(m.values[i].get_type(), Variant::DICTIONARY);
		Dictionary d = m.values[i];
		EXPECT_EQ(d.size(), 4);
		EXPECT_EQ(str(d["file"]), files[i]);
		EXPECT_EQ((int)d["line"], lines[i]);
		EXPECT_EQ(str(d["function"]), functions[i]);
		EXPECT_EQ(d["id"].get_type(), Variant::INT);
		EXPECT_EQ((int)d["id"], 0);
	}

	ASSERT_TRUE(host->send("get_stack_frame_vars", { 0 }));
	ASSERT_TRUE(host->wait_message("stack_frame_vars", m));
	std::vector<std::string> got;
	for (const Variant &v : m.values)
		got.push_back(str(v));
	std::vector<std::string> want = { "1", "hp", "10", "5", "dmg", "5", "*target", std::to_string(target_id), "*gone", "0",
		                              "*shield", std::to_string(counted_id), "big", "" };
	EXPECT_EQ(got, want);
	EXPECT_EQ(m.values.back().get_type(), Variant::NIL);

	ASSERT_TRUE(host->send("get_stack_frame_vars", { 1 }));
	ASSERT_TRUE(host->wait_message("stack_frame_vars", m));
	EXPECT_EQ(m.values.size(), 2u); // no members, no locals

	ASSERT_TRUE(host->send("continue"));
	ASSERT_TRUE(host->wait_message("debug_exit", m));
	EXPECT_TRUE(m.values.empty());
	ASSERT_TRUE(game.finish(*host));
	EXPECT_EQ(lang.stops, std::vector<int>({ 10 }));
	EXPECT_EQ(debugger->get_lines_left(), -1);
	EXPECT_EQ(debugger->get_depth(), -1);
	memdelete(target);
}

// "next" runs a called function without stopping in it; "step" stops at the
// first line inside the call.
TEST_F(RemoteDebuggerTest, StepAndNext) {
	debugger->insert_breakpoint(1, "res://f.ovs");
	game.start([&]() {
		lang.enter_function("res://f.ovs", "f");
		lang.run_line(1);
		for (int call = 0; call < 2; call++) {
			lang.enter_function("res://g.ovs", "g");
			lang.run_line(20);
			lang.run_line(21);
			lang.leave_function();
			lang.run_line(2 + call);
		}
		lang.leave_function();
	});
	wait_stop();
	ASSERT_TRUE(host->send("next"));
	wait_stop();
	ASSERT_TRUE(host->send("step"));
	wait_stop();
	ASSERT_TRUE(host->send("continue"));
	ASSERT_TRUE(game.finish(*host));
	EXPECT_EQ(lang.stops, std::vector<int>({ 1, 2, 20 }));
}

// Malformed and mistyped commands while stopped are reported and change
// nothing: the game stays stopped and the breakpoints stay as they were.
// "break" while stopped reports and resumes.
TEST_F(RemoteDebuggerTest, BadCommandsWhileStoppedAreRefused) {
	debugger->insert_breakpoint(7, "res://a.ovs");
	ErrorCapture errors;
	game.start([&]() {
		lang.enter_function("res://a.ovs", "a");
		lang.run_line(7);
		lang.leave_function();
	});
	wait_stop();
	const std::string long_source = "res://" + std::string(5000, 'x');
	struct Case {
		Variant command;
		const char *report; // exact text, or null for any refusal
	} cases[] = {
		{ 42, "Condition ' var.get_type()!=Variant::ARRAY ' is true. Continuing..:" },
		{ Array(), "Condition ' cmd.size()==0 ' is true. Continuing..:" },
		{ make_array({ 7 }), "Condition ' cmd[0].get_type()!=Variant::STRING ' is true. Continuing..:" },
		{ make_array({ "get_stack_frame_vars" }), "Condition ' cmd.size()!=1 ' is true. Continuing..:" },
		{ make_array({ "get_stack_frame_vars", 0, 1 }), "Condition ' cmd.size()!=1 ' is true. Continuing..:" },
		{ make_array({ "get_stack_frame_vars", 1 }), nullptr }, // one level only
		{ make_array({ "get_stack_frame_vars", -1 }), nullptr },
		{ make_array({ "get_stack_frame_vars", "0" }), nullptr },
		{ make_array({ "breakpoint", "res://a.ovs", 7 }), nullptr },
		{ make_array({ "breakpoint", "res://a.ovs", "7", false }), nullptr },
		{ make_array({ "breakpoint", "res://a.ovs", 7, 0 }), nullptr },
		{ make_array({ "breakpoint", 5, 7, false }), nullptr },
		{ make_array({ "breakpoint", "", 7, true }), nullptr },
		{ make_array({ "breakpoint", "res://b.ovs", -3, true }), nullptr },
		{ make_array({ "breakpoint", long_source.c_str(), 3, true }), nullptr },
		{ make_array({ "step", 1 }), nullptr },
		{ make_array({ "continue", "now" }), nullptr },
		{ make_array({ "get_stack_dump", 0 }), nullptr },
	};
	for (const Case &c : cases)
		ASSERT_TRUE(host->send_value(c.command));
	// Commands are handled in order: once this is answered, all were seen.
	Message m;
	ASSERT_TRUE(host->send("get_stack_dump"));
	ASSERT_TRUE(host->wait_message("stack_dump", m));

	std::vector<std::string> texts = errors.texts();
	ASSERT_EQ(texts.size(), sizeof(cases) / sizeof(cases[0]));
	for (size_t i = 0; i < texts.size(); i++) {
		if (cases[i].report)
			EXPECT_EQ(texts[i], cases[i].report) << i;
		else
			EXPECT_EQ(texts[i].find("Remote Debugger: refused \""), 0u) << i << ": " << texts[i];
	}
	EXPECT_TRUE(host->received("debug_exit").empty());
	EXPECT_TRUE(debugger->is_breakpoint(7, "res://a.ovs"));
	EXPECT_FALSE(debugger->is_breakpoint_line(3));
	EXPECT_FALSE(debugger->is_breakpoint_line(-3));
	// The reports reached the host as "error" messages too.
	EXPECT_GE(host->received("error").size(), 1u);

	// Depth -1: leaving the function after the stop does not count it down.
	debugger->set_lines_left(4);
	debugger->set_depth(-1);
	errors.clear();
	ASSERT_TRUE(host->send("break"));
	ASSERT_TRUE(host->wait_message("debug_exit", m));
	ASSERT_TRUE(game.finish(*host));
	ASSERT_EQ(errors.count(), 1u);
	EXPECT_EQ(errors.get()[0].error, "Got break when already broke!");
	EXPECT_EQ(debugger->get_lines_left(), 4);
	EXPECT_EQ(debugger->get_depth(), -1);
}

// "break" while running stops the game in the break language; commands are
// read once per idle poll and on every 512th script line.
TEST_F(RemoteDebuggerTest, BreakWhileRunningAndLinePollRhythm) {
	int calls = 0;
	ASSERT_TRUE(host->send("breakpoint", { "res://b.ovs", 4, true }));
	auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
	while (!debugger->is_breakpoint(4, "res://b.ovs") && std::chrono::steady_clock::now() < deadline) {
		debugger->line_poll();
		calls++;
		if (calls % 512 == 1)
			std::this_thread::sleep_for(std::chrono::milliseconds(2));
	}
	ASSERT_TRUE(debugger->is_breakpoint(4, "res://b.ovs"));
	EXPECT_EQ(calls % 512, 1); // the first, 513th, 1025th ... call reads

	// Without a break language "break" is ignored.
	ASSERT_TRUE(host->send("break"));
	ASSERT_TRUE(host->send("breakpoint", { "res://b.ovs", 4, false }));
	ASSERT_TRUE(poll_until([&]() { return !debugger->is_breakpoint_line(4); }));
	EXPECT_TRUE(host->received("debug_enter").empty());

	debugger->set_break_language(&lang);
	lang.enter_function("res://b.ovs", "b");
	lang.stack.back().line = 9;
	lang.error = "Paused";
	ASSERT_TRUE(host->send("break"));
	game.start([&]() {
		while (host->received("debug_exit").empty() && !host->saw_end())
			debugger->idle_poll();
	});
	std::vector<Variant> enter = wait_stop();
	ASSERT_EQ(enter.size(), 2u);
	EXPECT_EQ(str(enter[1]), "Paused");
	ASSERT_TRUE(host->send("continue"));
	ASSERT_TRUE(game.finish(*host));
	lang.leave_function();
}

// A host that goes away while the game is stopped, or that sends a frame
// longer than the packet limit, releases the game; the debugger stays off
// from then on.
class RemoteDebuggerLostTest : public RemoteDebuggerTest, public ::testing::WithParamInterface<bool> {};

TEST_P(RemoteDebuggerLostTest, LostConnectionResumesTheGame) {
	bool oversized = GetParam();
	debugger->insert_breakpoint(5, "res://c.ovs");
	ErrorCapture errors;
	game.start([&]() {
		lang.enter_function("res://c.ovs", "c");
		lang.run_line(5);
		lang.run_line(5); // no longer a breakpoint
		lang.leave_function();
	});
	wait_stop();
	if (oversized) {
		// Claims 2 MiB: more than the 1 MiB the game buffers.
		ASSERT_TRUE(host->send_raw(std::string("\x00\x00\x20\x00", 4) + "xyz"));
	} else {
		host->drop();
	}
	ASSERT_TRUE(game.finish(*host, 5));
	EXPECT_EQ(lang.stops, std::vector<int>({ 5 }));
	EXPECT_FALSE(debugger->is_connected());
	EXPECT_FALSE(debugger->is_breakpoint_line(5));
	EXPECT_EQ(debugger->get_lines_left(), -1);
	bool reported = false;
	for (const std::string &t : errors.texts())
		reported = reported || t.find("The game goes on without the debugger.") != std::string::npos;
	EXPECT_TRUE(reported);
	// Later stops return at once, quietly.
	errors.clear();
	lang.enter_function("res://c.ovs", "c");
	debugger->debug(&lang, true);
	debugger->idle_poll();
	lang.leave_function();
	EXPECT_EQ(errors.count(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Faults, RemoteDebuggerLostTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &p_info) { return p_info.param ? "OversizedFrame" : "ClosedConnection"; });

// Printed output (throttled to the per-second budget), error reports,
// messages from engine code and the quit request reach the host at the
// next flush.
TEST_F(RemoteDebuggerTest, OutputErrorsMessagesAndQuit) {
	TestOS *os = TestOS::get();
	os->use_fake_clock = true;
	os->fake_ticks_usec = 3723004000ull; // 1 h 2 min 3 s 4 ms
	bool print_was = _print_line_enabled;
	_print_line_enabled = true;
	os->begin_capture();

	print_line(String(std::string(3000, 'a').c_str()));
	print_line("dropped: the budget of this second is spent");
	os->fake_ticks_usec += 1001000;
	print_line("");
	print_line("again");

	{
		ErrorCapture quiet;
		_err_print_error("hit", "scene/enemy.cpp", 42, "Enemy lost", HANDLER_TYPE_WARNING);
		_err_print_error("ovs", "x.ovs", 1, "script error", HANDLER_TYPE_SCRIPT);
	}
	debugger->send_message("scene_tree", make_array({ 0, "root", "Viewport" }));
	debugger->request_quit();
	debugger->idle_poll();
	os->end_capture();
	_print_line_enabled = print_was;
	os->use_fake_clock = false;

	Message m;
	ASSERT_TRUE(host->wait_message("output", m));
	ASSERT_EQ(m.values.size(), 2u);
	EXPECT_EQ(str(m.values[0]), std::string(2048, 'a') + "\n[output overflow, print less text!]\n");
	EXPECT_EQ(str(m.values[1]), "again");

	ASSERT_TRUE(host->wait_message("message:scene_tree", m));
	ASSERT_EQ(m.values.size(), 3u);
	EXPECT_EQ((int)m.values[0], 0);
	EXPECT_EQ(str(m.values[1]), "root");
	EXPECT_EQ(str(m.values[2]), "Viewport");

	ASSERT_TRUE(host->wait_message("error", m));
	ASSERT_EQ(m.values.size(), 2u);
	ASSERT_EQ(m.values[0].get_type(), Variant::ARRAY);
	Array e = m.values[0];
	std::vector<std::string> fields;
	for (int i = 0; i < e.size(); i++)
		fields.push_back(str(e[i]));
	EXPECT_EQ(fields, std::vector<std::string>({ "1", "2", "4", "5", "hit", "scene/enemy.cpp", "42", "Enemy lost", "", "True" }));
	EXPECT_EQ((int)m.values[1], 0);

	ASSERT_TRUE(host->wait_message("kill_me", m));
	EXPECT_TRUE(m.values.empty());
	// Script errors are not forwarded: there was one "error" only.
	EXPECT_EQ(host->received("error").size(), 1u);
}

// A connection that cannot be made is tried three times, a second apart
// (the fake clock makes the seconds instant), then given up.
TEST(RemoteDebuggerConnect, UnreachableHostFailsAfterThreeTries) {
	object_test_setup();
	// A bound TCP socket that never listens: the port is held, and a
	// connection to it is refused.
	int fd = ::socket(AF_INET, SOCK_STREAM, 0);
	ASSERT_GE(fd, 0);
	struct sockaddr_in addr;
	memset(&addr, 0, sizeof(addr));
	addr.sin_family = AF_INET;
	addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	socklen_t len = sizeof(addr);
	ASSERT_EQ(::bind(fd, (struct sockaddr *)&addr, sizeof(addr)), 0);
	ASSERT_EQ(::getsockname(fd, (struct sockaddr *)&addr, &len), 0);
	int port = ntohs(addr.sin_port);
	TestOS *os = TestOS::get();
	os->use_fake_clock = true;
	uint64_t start = os->fake_ticks_usec;
	ScriptDebuggerRemote *d = memnew(ScriptDebuggerRemote);
	os->begin_capture();
	Error err = d->connect_to_host("127.0.0.1", (uint16_t)port);
	std::string out = os->end_capture();
	uint64_t waited = os->fake_ticks_usec - start;
	os->use_fake_clock = false;
	::close(fd);
	EXPECT_EQ(err, FAILED);
	EXPECT_EQ(waited, 3000000u);
	const std::string retry = "Remote Debugger: Connection failed with status: 3'', retrying in 1 sec.\n";
	EXPECT_EQ(out, retry + retry + retry + "Remote Debugger: Unable to connect\n");
	EXPECT_FALSE(d->is_connected());

	// Without a connection a stop reports and returns at once.
	TestScriptLanguage lang;
	ErrorCapture errors;
	d->debug(&lang, true);
	ASSERT_EQ(errors.count(), 1u);
	EXPECT_EQ(errors.get()[0].error, "Method/Function Failed.");
	EXPECT_EQ(errors.get()[0].detail, "Script Debugger failed to connect, but being used anyway.");
	memdelete(d);
}

// A host that accepts the connection and then never reads: once the socket
// buffers are full, a message waits a bounded time, then the connection is
// given up and the game goes on without the debugger.
TEST(RemoteDebuggerConnect, HostThatStopsReadingIsLeftBehind) {
	object_test_setup();
	int fd = ::socket(AF_INET, SOCK_STREAM, 0);
	ASSERT_GE(fd, 0);
	struct sockaddr_in addr;
	memset(&addr, 0, sizeof(addr));
	addr.sin_family = AF_INET;
	addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	socklen_t len = sizeof(addr);
	ASSERT_EQ(::bind(fd, (struct sockaddr *)&addr, sizeof(addr)), 0);
	ASSERT_EQ(::getsockname(fd, (struct sockaddr *)&addr, &len), 0);
	ASSERT_EQ(::listen(fd, 1), 0); // never accepted, never read
	ScriptDebuggerRemote *d = memnew(ScriptDebuggerRemote);
	TestOS::get()->begin_capture();
	ASSERT_EQ(d->connect_to_host("127.0.0.1", ntohs(addr.sin_port)), OK);
	TestOS::get()->end_capture();
	Array big;
	big.push_back(String(std::string(200000, 'x').c_str()));
	ErrorCapture errors;
	for (int i = 0; i < 200 && d->is_connected(); i++) {
		d->send_message("flood", big);
		d->idle_poll();
	}
	EXPECT_FALSE(d->is_connected());
	std::vector<std::string> texts = errors.texts();
	EXPECT_NE(std::find(texts.begin(), texts.end(), "The peer did not read for 3000 ms: disconnected."), texts.end());
	memdelete(d);
	::close(fd);
}

// A TCP peer that never reaches the network: it keeps the address it was
// sent to and never connects. Tests of hosts elsewhere use it, so that no
// packet leaves this machine.
class OfflineTCPPeer : public StreamPeerTCP {
	OV_CLASS(OfflineTCPPeer, StreamPeerTCP);

public:
	static IP_Address last_host;
	Error connect(const IP_Address &p_host, uint16_t p_port) override {
		last_host = p_host;
		return OK;
	}
	bool is_connected() const override { return false; }
	Status get_status() const override { return STATUS_ERROR; }
	void disconnect() override {}
	IP_Address get_connected_host() const override { return IP_Address(); }
	uint16_t get_connected_port() const override { return 0; }
	void set_nodelay(bool p_enabled) override {}
	void set_wait_limit_msec(int p_msec) override {}
	Error put_data(const uint8_t *p_data, int p_bytes) override { return FAILED; }
	Error put_partial_data(const uint8_t *p_data, int p_bytes, int &r_sent) override {
		r_sent = 0;
		return FAILED;
	}
	Error get_data(uint8_t *p_buffer, int p_bytes) override { return FAILED; }
	Error get_partial_data(uint8_t *p_buffer, int p_bytes, int &r_received) override {
		r_received = 0;
		return FAILED;
	}

	// Makes the platform's factory hand out offline peers while it lives.
	struct Install {
		StreamPeerTCP *(*saved)();
		Install() :
				saved(_create) { _create = []() -> StreamPeerTCP * { return memnew(OfflineTCPPeer); }; }
		~Install() { _create = saved; }
	};
};
IP_Address OfflineTCPPeer::last_host;

// A host that is not on this machine is warned about before connecting.
TEST(RemoteDebuggerConnect, WarnsAboutAHostElsewhere) {
	object_test_setup();
	OfflineTCPPeer::Install offline;
	TestOS *os = TestOS::get();
	os->use_fake_clock = true;
	ScriptDebuggerRemote *d = memnew(ScriptDebuggerRemote);
	ErrorCapture errors;
	os->begin_capture();
	Error err = d->connect_to_host("192.0.2.1", 6007);
	os->end_capture();
	os->use_fake_clock = false;
	EXPECT_EQ(err, FAILED);
	EXPECT_EQ(String(OfflineTCPPeer::last_host), "192.0.2.1");
	ASSERT_GE(errors.count(), 1u);
	EXPECT_EQ(errors.get()[0].type, HANDLER_TYPE_WARNING);
	EXPECT_EQ(errors.get()[0].error,
	          "The remote debugger at 192.0.2.1 is not on this machine: the game's output, variables and commands cross the network unencrypted.");
	memdelete(d);
}

// Live editing is refused unless enabled; accepted commands reach the scene
// tree's hook with their arguments converted, refused ones change nothing.
class RemoteDebuggerLiveEditTest : public RemoteDebuggerTest {
protected:
	LiveEditRecorder recorder;

	void SetUp() override {
		RemoteDebuggerTest::SetUp();
		static bool registered = false;
		if (!registered) {
			// Another test file may have a "Node" of its own registered.
			ErrorCapture quiet;
			ObjectTypeDB::register_type<live_edit_test::Sprite>();
			ObjectTypeDB::register_virtual_type<live_edit_test::AbstractControl>();
			registered = true;
		}
	}
};

TEST_F(RemoteDebuggerLiveEditTest, CommandsReachTheHook) {
	debugger->set_live_edit_funcs(&recorder.funcs);
	debugger->set_live_edit_enabled(true);
	struct Case {
		std::vector<Variant> command;
		const char *call;
	} cases[] = {
		{ { "live_set_root", NodePath("/root/Level"), "res://level.scn" }, "root /root/Level res://level.scn" },
		{ { "live_set_root", "/root/Level", "res://level.scn" }, "root /root/Level res://level.scn" },
		{ { "live_node_path", NodePath("Enemy"), 3 }, "node_path Enemy 3" },
		{ { "live_res_path", "res://tex/a..b.png", 4 }, "res_path res://tex/a..b.png 4" },
		{ { "live_node_prop_res", 3, "texture", "res://tex/a.png" }, "node_set_res 3 texture res://tex/a.png" },
		{ { "live_node_prop", 3, "speed", 2.5 }, "node_set 3 speed 2.5" },
		{ { "live_res_prop_res", 4, "normal", "res://tex/n.png" }, "res_set_res 4 normal res://tex/n.png" },
		{ { "live_res_prop", 4, "flags", 7 }, "res_set 4 flags 7" },
		{ { "live_node_call", 3, "hit", 1, "two", Variant(), Variant(), Variant() }, "node_call 3 hit 1,two,,," },
		{ { "live_res_call", 4, "reload", Variant(), Variant(), Variant(), Variant(), Variant() }, "res_call 4 reload ,,,," },
		{ { "live_create_node", NodePath("."), "Sprite", "Star" }, "create . Sprite Star" },
		{ { "live_instance_node", NodePath("."), "res://enemy.scn", "Enemy2" }, "instance . res://enemy.scn Enemy2" },
		{ { "live_remove_node", NodePath("Enemy") }, "remove Enemy" },
		{ { "live_remove_and_keep_node", NodePath("Enemy"), -2 }, "remove_keep Enemy 4294967294" },
		{ { "live_restore_node", 9, NodePath("."), 0 }, "restore 9 . 0" },
		{ { "live_duplicate_node", NodePath("Enemy"), "Enemy3" }, "duplicate Enemy Enemy3" },
		{ { "live_reparent_node", NodePath("Enemy"), NodePath("Group"), "E", -1 }, "reparent Enemy Group E -1" },
	};
	for (const Case &c : cases) {
		recorder.calls.clear();
		EXPECT_EQ(debugger->handle_command(make_array(c.command), nullptr), ScriptDebuggerRemote::COMMAND_DONE) << c.call;
		EXPECT_EQ(recorder.calls, std::vector<std::string>({ c.call }));
	}

	// Names that are not live-edit commands change nothing, running or not.
	recorder.calls.clear();
	EXPECT_EQ(debugger->handle_command(make_array({ "live_unknown", 1 }), nullptr), ScriptDebuggerRemote::COMMAND_IGNORED);
	EXPECT_EQ(debugger->handle_command(make_array({ "step" }), nullptr), ScriptDebuggerRemote::COMMAND_IGNORED);
	EXPECT_EQ(debugger->handle_command(make_array({ "fly" }), &lang), ScriptDebuggerRemote::COMMAND_IGNORED);
	EXPECT_EQ(debugger->get_lines_left(), -1);

	// A callback the tree did not set is skipped.
	recorder.funcs.tree_remove_node_func = nullptr;
	EXPECT_EQ(debugger->handle_command(make_array({ "live_remove_node", NodePath("Enemy") }), nullptr), ScriptDebuggerRemote::COMMAND_DONE);
	// Before the tree hands its hook over there is nothing to edit.
	debugger->set_live_edit_funcs(nullptr);
	EXPECT_EQ(debugger->handle_command(make_array({ "live_node_path", NodePath("Enemy"), 3 }), nullptr), ScriptDebuggerRemote::COMMAND_IGNORED);
	EXPECT_TRUE(recorder.calls.empty());
}

TEST_F(RemoteDebuggerLiveEditTest, UncheckedCommandsAreRefused) {
	debugger->set_live_edit_funcs(&recorder.funcs);
	ErrorCapture errors;
	EXPECT_EQ(debugger->handle_command(make_array({ "live_node_prop", 3, "speed", 2.5 }), nullptr), ScriptDebuggerRemote::COMMAND_REFUSED);
	ASSERT_EQ(errors.count(), 1u);
	EXPECT_EQ(errors.get()[0].error,
	          "Remote Debugger: refused \"live_node_prop\": live editing is disabled (project setting \"debug/remote_live_edit\").");

	debugger->set_live_edit_enabled(true);
	const std::vector<std::vector<Variant>> refused = {
		{ "live_res_path", "user://save.res", 1 },
		{ "live_res_path", "/etc/passwd", 1 },
		{ "live_res_path", "res://../outside.res", 1 },
		{ "live_res_path", "res://a/../../b.res", 1 },
		{ "live_res_path", "res://a\\..\\b.res", 1 },
		{ "live_res_path", "res://a/..", 1 },
		{ "live_set_root", NodePath("/root"), "res://../x.scn" },
		{ "live_instance_node", NodePath("."), "user://x.scn", "X" },
		{ "live_node_prop_res", 1, "texture", "res://../t.png" },
		{ "live_res_prop_res", 1, "texture", "file:///t.png" },
		{ "live_create_node", NodePath("."), "Object", "X" },
		{ "live_create_node", NodePath("."), "Reference", "X" },
		{ "live_create_node", NodePath("."), "NoSuchClass", "X" },
		{ "live_create_node", NodePath("."), "AbstractControl", "X" },
		{ "live_create_node", NodePath("."), "", "X" },
		{ "live_node_path", NodePath("Enemy") },
		{ "live_node_path", NodePath("Enemy"), 3, 4 },
		{ "live_node_path", 5, 3 },
		{ "live_node_prop", "3", "speed", 2.5 },
		{ "live_node_prop", 3, NodePath("speed"), 2.5 },
		{ "live_node_call", 3, "hit", 1 },
		{ "live_remove_and_keep_node", NodePath("Enemy"), 2.0 },
		{ "live_reparent_node", NodePath("Enemy"), NodePath("Group"), "E", true },
	};
	for (const std::vector<Variant> &c : refused) {
		errors.clear();
		EXPECT_EQ(debugger->handle_command(make_array(c), nullptr), ScriptDebuggerRemote::COMMAND_REFUSED) << str(make_array(c));
		EXPECT_EQ(errors.count(), 1u) << str(make_array(c));
	}
	EXPECT_TRUE(recorder.calls.empty());
}

// Over the wire, while running and while stopped: refused until enabled.
TEST_F(RemoteDebuggerLiveEditTest, OverTheWireRunningAndStopped) {
	debugger->set_live_edit_funcs(&recorder.funcs);
	ErrorCapture errors;
	ASSERT_TRUE(host->send("live_node_path", { NodePath("Enemy"), 3 }));
	ASSERT_TRUE(poll_until([&]() { return errors.count() > 0; }));
	EXPECT_TRUE(recorder.calls.empty());

	debugger->set_live_edit_enabled(true);
	ASSERT_TRUE(host->send("live_create_node", { NodePath("."), "Object", "X" })); // refused
	ASSERT_TRUE(host->send("live_node_path", { NodePath("Enemy"), 3 }));
	ASSERT_TRUE(poll_until([&]() { return !recorder.calls.empty(); }));
	EXPECT_EQ(recorder.calls, std::vector<std::string>({ "node_path Enemy 3" }));

	debugger->insert_breakpoint(2, "res://d.ovs");
	game.start([&]() {
		lang.enter_function("res://d.ovs", "d");
		lang.run_line(2);
		lang.leave_function();
	});
	wait_stop();
	ASSERT_TRUE(host->send("live_node_prop", { 3, "visible", false }));
	ASSERT_TRUE(host->send("live_create_node", { NodePath("."), "Sprite", "Star" }));
	ASSERT_TRUE(host->send("continue"));
	ASSERT_TRUE(game.finish(*host));
	EXPECT_EQ(recorder.calls, std::vector<std::string>({ "node_path Enemy 3", "node_set 3 visible False", "create . Sprite Star" }));
}
