// The console debugger: its command loop read from scripted input, its exact
// output, and the stepping it sets up, driven by the test language's runtime.

#include "core/script_debugger_local.h"
#include "tests/support/object_test_support.h"
#include "tests/support/test_script_language.h"

#include <string>
#include <vector>

namespace {

// Standard input as a list of chunks, each what one read hands over.
class ScriptedInput : public ScriptDebuggerLocal::Input {
	std::vector<std::string> chunks;
	size_t next = 0;

public:
	int reads = 0;

	void add_chunk(const std::string &p_chunk) { chunks.push_back(p_chunk); }
	void add_lines(const std::vector<std::string> &p_lines) {
		for (const std::string &l : p_lines)
			chunks.push_back(l + "\n");
	}
	size_t left() const { return chunks.size() - next; }

	String get_stdin_string() override {
		reads++;
		if (next >= chunks.size())
			return String();
		return String(chunks[next++].c_str());
	}
	bool is_stdin_at_end() const override { return next >= chunks.size(); }
};

void add_frame(TestScriptLanguage &p_lang, const char *p_source, const char *p_function, int p_line) {
	TestScriptLanguage::Frame f;
	f.source = p_source;
	f.function = p_function;
	f.line = p_line;
	p_lang.stack.push_back(f);
}

const char *const BANNER = "Debugger Break, Reason: 'Breakpoint'\n"
						   "*Frame 0 - res://enemy.ovs:30 in function 'hit'\n"
						   "Enter \"help\" for assistance.\n";

class ScriptDebuggerLocalTest : public ObjectTest {
protected:
	TestScriptLanguage lang;
	ScriptedInput input;
	ScriptDebuggerLocal *debugger = nullptr;

	void SetUp() override {
		ObjectTest::SetUp();
		// Level 2 (outermost) first: the stack lists outermost first.
		add_frame(lang, "res://main.ovs", "_ready", 4);
		add_frame(lang, "res://player.ovs", "_process", 12);
		add_frame(lang, "res://enemy.ovs", "hit", 30);
		lang.stack[0].local_names.push_back("scene");
		lang.stack[0].local_values.push_back("title");
		lang.stack[2].local_names.push_back("dmg");
		lang.stack[2].local_values.push_back(5);
		lang.stack[2].local_names.push_back("who");
		lang.stack[2].local_values.push_back("player");
		lang.stack[2].member_names.push_back("hp");
		lang.stack[2].member_values.push_back(10);
		lang.global_names.push_back("Game");
		lang.global_values.push_back(true);
		lang.error = "Breakpoint";
		debugger = memnew(ScriptDebuggerLocal);
		debugger->set_input(&input);
	}
	void TearDown() override {
		memdelete(debugger);
		ObjectTest::TearDown();
	}

	// Runs one stop with these input lines; returns what it printed.
	std::string stop(const std::vector<std::string> &p_lines) {
		input.add_lines(p_lines);
		TestOS::get()->begin_capture();
		debugger->debug(&lang, true);
		return TestOS::get()->end_capture();
	}
};

} // namespace

TEST_F(ScriptDebuggerLocalTest, BannerPromptAndContinue) {
	debugger->set_lines_left(0);
	debugger->set_depth(2);
	EXPECT_EQ(stop({ "  c \t" }), std::string(BANNER) + "debug> ");
	// "continue" leaves the step counters as they were.
	EXPECT_EQ(debugger->get_lines_left(), 0);
	EXPECT_EQ(debugger->get_depth(), 2);
	EXPECT_EQ(input.left(), 0u);
	EXPECT_FALSE(debugger->is_disabled());
}

// One command, then "c": what the command printed between the prompts.
TEST_F(ScriptDebuggerLocalTest, CommandOutput) {
	const std::string help = "Built-In Debugger command list:\n\n"
							 "\tc,continue :\t\t Continue execution.\n"
							 "\tbt,backtrace :\t\t Show stack trace (frames).\n"
							 "\tfr,frame <frame>:\t Change current frame.\n"
							 "\tlv,locals :\t\t Show local variables for current frame.\n"
							 "\tmv,members :\t\t Show member variables for \"this\" in frame.\n"
							 "\tgv,globals :\t\t Show global variables.\n"
							 "\tp,print <expr> :\t Execute and print variable in expression.\n"
							 "\ts,step :\t\t Step to next line.\n"
							 "\tn,next :\t\t Next line.\n"
							 "\tbr,break source:line :\t Place a breakpoint.\n"
							 "\tdelete [source:line]:\t\t Delete one/all breakpoints.\n";
	const std::string backtrace = "*Frame 0 - res://enemy.ovs:30 in function 'hit'\n"
								  " Frame 1 - res://player.ovs:12 in function '_process'\n"
								  " Frame 2 - res://main.ovs:4 in function '_ready'\n";
	const std::string invalid_command = "Error: Invalid command, enter \"help\" for assistance.\n";
	const std::string invalid_frame = "Error: Invalid frame.\n";
	const std::string invalid_breakpoint = "Error: Invalid breakpoint, expected source:line.\n";
	struct Case {
		const char *line;
		std::string output;
	};
	const Case cases[] = {
		{ "", BANNER },
		{ "bt", backtrace },
		{ "breakpoint", backtrace },
		{ "fr", "*Frame 0 - res://enemy.ovs:30 in function 'hit'\n" },
		{ "frame 1", "*Frame 1 - res://player.ovs:12 in function '_process'\n" },
		{ "fr 0", "*Frame 0 - res://enemy.ovs:30 in function 'hit'\n" },
		{ "fr 3", invalid_frame },
		{ "fr -1", invalid_frame },
		{ "fr abc", invalid_frame },
		{ "fr 1x", invalid_frame },
		{ "fr 4294967296", invalid_frame }, // would wrap to 0
		{ "fr 99999999999", invalid_frame },
		{ "lv", "dmg: 5\nwho: player\n" },
		{ "locals", "dmg: 5\nwho: player\n" },
		{ "mv", "hp: 10\n" },
		{ "gv", "Game: True\n" },
		{ "p", "Usage: print <expre>\n" },
		{ "print hp", "hp at level 0\n" },
		{ "p a b", "a at level 0\n" }, // only the first argument
		{ "pos", "Usage: print <expre>\n" }, // any line starting with p
		{ "br", "" },
		{ "br player:12", "BreakPoint at player:12\n" },
		{ "break  res://a.ovs:7", invalid_breakpoint }, // two spaces: the argument is the empty word
		{ "br res://a.ovs:7", "BreakPoint at res://a.ovs:7\n" }, // split at the last colon
		{ "br player", invalid_breakpoint },
		{ "br player:abc", invalid_breakpoint },
		{ "br player:-3", invalid_breakpoint },
		{ "br :12", invalid_breakpoint },
		{ "br player:2147483648", invalid_breakpoint },
		{ "delete", "" },
		{ "delete player:12", "Removed BreakPoint at player:12\n" },
		{ "delete player:x", invalid_breakpoint },
		{ "h", help },
		{ "help", help },
		{ "st", invalid_command },
		{ "backtrace", invalid_command },
		{ "cont", invalid_command },
		{ "\x01\x7f\xff", invalid_command },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.line);
		EXPECT_EQ(stop({ c.line, "c" }), BANNER + std::string("debug> ") + c.output + "debug> ");
	}
}

TEST_F(ScriptDebuggerLocalTest, BreakAndDeleteEditTheStore) {
	stop({ "br player:12", "break res://a.ovs:7", "c" });
	EXPECT_TRUE(debugger->is_breakpoint(12, "player"));
	EXPECT_TRUE(debugger->is_breakpoint(7, "res://a.ovs"));
	stop({ "delete player:12", "c" });
	EXPECT_FALSE(debugger->is_breakpoint_line(12));
	EXPECT_TRUE(debugger->is_breakpoint(7, "res://a.ovs"));
	stop({ "br player", "br player:abc", "delete", "c" }); // refused, then all cleared
	EXPECT_FALSE(debugger->is_breakpoint_line(0));
	EXPECT_FALSE(debugger->is_breakpoint_line(7));
}

// The current frame drives the backtrace mark, the locals and the repeated
// stop; a refused frame keeps it; each stop starts again at frame 0.
TEST_F(ScriptDebuggerLocalTest, CurrentFrame) {
	std::string out = stop({ "fr 2", "bt", "lv", "fr 7", "", "c" });
	EXPECT_EQ(out, std::string(BANNER) + "debug> " +
						   "*Frame 2 - res://main.ovs:4 in function '_ready'\n" + "debug> " +
						   " Frame 0 - res://enemy.ovs:30 in function 'hit'\n" +
						   " Frame 1 - res://player.ovs:12 in function '_process'\n" +
						   "*Frame 2 - res://main.ovs:4 in function '_ready'\n" + "debug> " +
						   "scene: title\n" + "debug> " +
						   "Error: Invalid frame.\n" + "debug> " +
						   "Debugger Break, Reason: 'Breakpoint'\n" +
						   "*Frame 2 - res://main.ovs:4 in function '_ready'\n" +
						   "Enter \"help\" for assistance.\n" + "debug> ");
	EXPECT_EQ(stop({ "fr", "c" }), std::string(BANNER) + "debug> " +
										   "*Frame 0 - res://enemy.ovs:30 in function 'hit'\n" + "debug> ");
}

TEST_F(ScriptDebuggerLocalTest, ResumingCommandsSetCounters) {
	struct Case {
		const char *line;
		int depth;
		int lines_left;
	};
	const Case cases[] = {
		{ "s", -1, 1 },
		{ "step", -1, 1 },
		{ "n", 0, 1 },
		{ "next", 0, 1 },
		{ "nonsense", 0, 1 }, // any line starting with n
		{ "c", 5, 9 }, // as they were
		{ "continue", 5, 9 },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.line);
		debugger->set_depth(5);
		debugger->set_lines_left(9);
		EXPECT_EQ(stop({ c.line }), std::string(BANNER) + "debug> ");
		EXPECT_EQ(debugger->get_depth(), c.depth);
		EXPECT_EQ(debugger->get_lines_left(), c.lines_left);
		EXPECT_EQ(input.left(), 0u);
	}
}

// A language answering name and value lists of different lengths gets
// its pairs printed up to the shorter list.
TEST_F(ScriptDebuggerLocalTest, UnequalVariableLists) {
	lang.stack[2].local_names.push_back("orphan");
	lang.stack[2].member_values.push_back(99);
	lang.global_names.clear();
	EXPECT_EQ(stop({ "lv", "mv", "gv", "c" }),
			std::string(BANNER) + "debug> dmg: 5\nwho: player\ndebug> hp: 10\ndebug> debug> ");
}

// A closed standard input: the stop resumes, the debugger disables itself
// (no breakpoints, no step stops) and later stops return at once.
TEST_F(ScriptDebuggerLocalTest, EndOfInputDisables) {
	debugger->insert_breakpoint(3, "main");
	debugger->set_lines_left(1);
	debugger->set_depth(0);
	EXPECT_EQ(stop({ "" }), std::string(BANNER) + "debug> " + BANNER + "debug> " +
									"Debugger: end of input, resuming with the debugger disabled.\n");
	EXPECT_TRUE(debugger->is_disabled());
	EXPECT_FALSE(debugger->is_breakpoint_line(3));
	EXPECT_EQ(debugger->get_lines_left(), -1);
	EXPECT_EQ(debugger->get_depth(), -1);

	int reads = input.reads;
	EXPECT_EQ(stop({}), "");
	EXPECT_EQ(input.reads, reads);
}

// Lines arrive in chunks: they are joined; one longer than the limit is
// refused whole (never run cut short); a last line without a newline runs.
TEST_F(ScriptDebuggerLocalTest, LinePieces) {
	input.add_chunk("b");
	input.add_chunk("r player");
	input.add_chunk(":5\n");
	std::string long_line = "br player:1" + std::string(ScriptDebuggerLocal::MAX_LINE_LENGTH, '0');
	input.add_chunk(long_line.substr(0, 1023));
	input.add_chunk(long_line.substr(1023) + "\n");
	input.add_chunk(std::string(ScriptDebuggerLocal::MAX_LINE_LENGTH, ' ') + "\n"); // at the limit: empty line
	input.add_chunk("c");
	TestOS::get()->begin_capture();
	debugger->debug(&lang, true);
	std::string out = TestOS::get()->end_capture();
	EXPECT_EQ(out, std::string(BANNER) + "debug> BreakPoint at player:5\n" +
						   "debug> Error: Line too long (more than 4096 characters), ignored.\n" +
						   "debug> " + BANNER + "debug> ");
	EXPECT_TRUE(debugger->is_breakpoint(5, "player"));
	EXPECT_FALSE(debugger->is_breakpoint_line(1));
	EXPECT_FALSE(debugger->is_disabled());
	EXPECT_EQ(input.left(), 0u);
}

TEST_F(ScriptDebuggerLocalTest, SendMessage) {
	Array args;
	args.push_back(1);
	args.push_back("two");
	TestOS::get()->begin_capture();
	debugger->send_message("hello", args);
	debugger->send_message("", Array());
	EXPECT_EQ(TestOS::get()->end_capture(), "MESSAGE: 'hello' - 1, two\nMESSAGE: '' - \n");
}

// Stepping through a small program with the runtime's rules:
//   main:1  main:2 (calls f: f:10, f:11)  main:3
TEST_F(ScriptDebuggerLocalTest, Stepping) {
	struct Case {
		const char *name;
		std::vector<std::pair<int, const char *>> breakpoints;
		std::vector<std::string> input;
		std::vector<int> stops;
	};
	const Case cases[] = {
		{ "next steps over the call", { { 2, "main" } }, { "n", "c" }, { 2, 3 } },
		{ "step enters the call", { { 2, "main" } }, { "s", "s", "s", "s" }, { 2, 10, 11, 3 } },
		{ "next inside the call returns to the caller", { { 11, "f" } }, { "n", "c" }, { 11, 3 } },
		{ "a breakpoint inside a next completes it", { { 2, "main" }, { 10, "f" } }, { "n", "c", "c" }, { 2, 10, 3 } },
		{ "continue after a step stop runs on", { { 1, "main" } }, { "s", "c" }, { 1, 2 } },
		{ "breakpoints match the source", { { 10, "main" }, { 3, "f" } }, {}, {} },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		TestScriptLanguage rt;
		rt.error = "Breakpoint";
		ScriptedInput in;
		in.add_lines(c.input);
		debugger->set_input(&in);
		debugger->clear_breakpoints();
		debugger->set_lines_left(-1);
		debugger->set_depth(-1);
		for (const auto &bp : c.breakpoints)
			debugger->insert_breakpoint(bp.first, bp.second);

		TestOS::get()->begin_capture();
		rt.enter_function("main", "_ready");
		rt.run_line(1);
		rt.run_line(2);
		rt.enter_function("f", "f");
		rt.run_line(10);
		rt.run_line(11);
		rt.leave_function();
		rt.run_line(3);
		rt.leave_function();
		TestOS::get()->end_capture();

		EXPECT_EQ(rt.stops, c.stops);
		EXPECT_EQ(in.left(), 0u);
		EXPECT_FALSE(debugger->is_disabled());
	}
	debugger->set_input(&input);
}
