/*
 * Tests the OS object: defaults, command line, environment, clock, link reading, child processes
 * and the console dialogs. Most tests talk to the one OS singleton shared by the whole test
 * program, so whatever they change, such as the target frame rate, the arguments or LANG, they put
 * back. Programs are really started, and their output, exit status and process ids are checked.
 * The dialog tests replace standard input with a file of replies and then flush the message queue,
 * because answers arrive as deferred calls.
 */
#include "drivers/unix/os_unix.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "core/message_queue.h"
#include "core/object_type_db.h"
#include "tests/support/core_test_support.h"
#include "tests/support/object_test_support.h"
#include "tests/support/string_test_util.h"

namespace {

// Expects values as they are after start-up, so a test that changes one of them on the shared
// object has to restore it.
TEST(OSBase, FreshPacingAndDefaults) {
	OS *os = OS::get_singleton();
	EXPECT_EQ(os->get_iterations_per_second(), 60);
	EXPECT_EQ(os->get_time_scale(), 1.0f);
	EXPECT_EQ(os->get_target_fps(), 0.0f);
	EXPECT_EQ(os->get_frames_per_second(), 1.0f);
	EXPECT_EQ(os->get_frames_drawn(), 0u);
	EXPECT_EQ(os->get_exit_code(), 0);
	EXPECT_EQ(os->get_splash_tick_msec(), 0u);
	EXPECT_EQ(os->get_mouse_mode(), OS::MOUSE_MODE_VISIBLE);
	EXPECT_EQ(u8(os->get_model_name()), "GenericDevice");
	EXPECT_TRUE(os->is_window_fullscreen());
	EXPECT_TRUE(os->is_window_maximized());
	EXPECT_FALSE(os->is_window_resizable());
	EXPECT_EQ(os->get_render_thread_mode(), OS::RENDER_THREAD_SAFE);

	// A negative rate is stored as 0.
	os->set_target_fps(-5);
	EXPECT_EQ(os->get_target_fps(), 0.0f);
	os->set_target_fps(30);
	EXPECT_EQ(os->get_target_fps(), 30.0f);
	os->set_target_fps(0);

	os->set_clipboard("clip");
	EXPECT_EQ(u8(os->get_clipboard()), "clip");
	os->set_clipboard("");

	ErrorCapture errors;
	// This OS has no unique id: the call returns "" and reports one error.
	EXPECT_EQ(u8(os->get_unique_ID()), "");
	ASSERT_EQ(errors.count(), 1u);
	EXPECT_EQ(errors.get()[0].error, "Method/Function Failed, returning: \"\"");
}

TEST(OSBase, CommandLineIsReplacedWhole) {
	OS *os = OS::get_singleton();
	List<String> saved = os->get_cmdline_args();
	List<String> a;
	a.push_back("-x");
	a.push_back("scene");
	os->set_cmdline("/bin/game", a);
	EXPECT_EQ(os->get_cmdline_args().size(), 2);
	List<String> b;
	b.push_back("one");
	// The second list is shorter than the first, so arguments left over or appended would show in
	// the count.
	os->set_cmdline("/bin/other", b);
	EXPECT_EQ(os->get_cmdline_args().size(), 1);
	EXPECT_EQ(u8(os->get_cmdline_args().front()->get()), "one");
	os->set_cmdline("", saved);
}

TEST(OSUnix, ZoneBias) {
	struct Case {
		int hhmm;
		int bias;
	};
	// Offsets are written as hours times 100 plus minutes, and the bias is in minutes: 530 is 5 *
	// 60 + 30 = 330. The sign covers both parts: -930 is -(9 * 60 + 30) = -570.
	const Case cases[] = { { 530, 330 }, { -330, -210 }, { 100, 60 }, { -930, -570 }, { 0, 0 } };
	for (const Case &c : cases) {
		EXPECT_EQ(OS_Unix::zone_bias_from_offset(c.hhmm), c.bias) << c.hhmm;
	}
}

TEST(OSUnix, LocaleAndEnvironment) {
	OS *os = OS::get_singleton();
	const char *old = getenv("LANG");
	// Copied because setenv and unsetenv may invalidate the pointer that getenv returned.
	std::string saved = old ? old : "";
	struct Case {
		const char *lang;
		const char *locale;
	};
	// The encoding after the dot is cut off, and an unset LANG gives "en". The unset case comes
	// last, so when LANG was unset at the start nothing needs restoring.
	const Case cases[] = { { "de_DE.UTF-8", "de_DE" }, { "C", "C" }, { "pt_BR", "pt_BR" }, { nullptr, "en" } };
	for (const Case &c : cases) {
		if (c.lang) {
			setenv("LANG", c.lang, 1);
		} else {
			unsetenv("LANG");
		}
		EXPECT_EQ(u8(os->get_locale()), c.locale);
	}
	if (old) {
		setenv("LANG", saved.c_str(), 1);
	}
	EXPECT_FALSE(os->has_environment("ORVANE_SURELY_UNSET"));
	EXPECT_EQ(u8(os->get_environment("ORVANE_SURELY_UNSET")), "");
}

// Ticks count CLOCK_MONOTONIC microseconds from core set-up: origin plus
// ticks falls between two readings of that clock taken around them. Ticks
// from the wall clock would land decades away, and ticks from a clock that
// pauses or jumps would drift out of the window.
TEST(OSUnix, TicksFollowTheMonotonicClock) {
	TestOS *os = TestOS::get();
	// With the fake clock on, ticks would not follow the system clock and the window below would
	// mean nothing.
	ASSERT_FALSE(os->use_fake_clock);
	auto monotonic_usec = [] {
		timespec ts;
		clock_gettime(CLOCK_MONOTONIC, &ts);
		return (uint64_t)ts.tv_sec * 1000000u + (uint64_t)ts.tv_nsec / 1000;
	};
	for (int i = 0; i < 3; i++) {
		uint64_t before = monotonic_usec();
		uint64_t ticks = os->get_ticks_usec();
		uint64_t after = monotonic_usec();
		// For example, with an origin of 5000000 and 120 ticks, the sum 5000120 must lie between
		// readings such as 5000118 and 5000121.
		EXPECT_GE(os->get_ticks_origin_usec() + ticks, before);
		EXPECT_LE(os->get_ticks_origin_usec() + ticks, after);
		usleep(20000);
	}
}

TEST(OSUnix, DateAndMachine) {
	OS *os = OS::get_singleton();
	OS::Date d = os->get_date(true);
	EXPECT_GE(d.year, 2020);
	EXPECT_GE((int)d.month, 0);
	// Months count from 0, so December is 11.
	EXPECT_LE((int)d.month, 11);
	EXPECT_GE(os->get_processor_count(), 1);
}

// Link targets of every length come back whole: readlink fills its buffer
// without saying that it cut the target.
TEST(OSUnix, LinkTargetsAreReadWhole) {
	char tmpl[] = "/tmp/orvane_link_XXXXXX";
	ASSERT_NE(mkdtemp(tmpl), nullptr);
	const std::string link = std::string(tmpl) + "/link";
	// Lengths just below, at and above powers of two catch a target that exactly fills a buffer,
	// which looks the same as one that was cut.
	for (size_t length : { 1, 255, 256, 257, 511, 512, 1000, 4000 }) {
		SCOPED_TRACE(length);
		std::string target = "/";
		// Puts a slash at index 99, 199 and so on, which keeps each path component under 100
		// characters, below the usual limit of 255 for a name. The links dangle, which does not
		// matter for reading their text.
		while (target.size() < length)
			target += (target.size() % 100 == 99) ? '/' : 'a';
		ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
		EXPECT_EQ(u8(OS_Unix::read_link(link.c_str())), target);
		unlink(link.c_str());
	}
	// The link was unlinked in the loop, so this reads a name that does not exist.
	EXPECT_EQ(u8(OS_Unix::read_link(link.c_str())), "");
	rmdir(tmpl);
	// The running test program's own path.
	EXPECT_EQ(OS::get_singleton()->get_executable_path(), OS_Unix::read_link("/proc/self/exe"));
	EXPECT_NE(u8(OS::get_singleton()->get_executable_path()), "");
}

// The arguments reach the program unchanged, one each, with no shell.
TEST(OSUnix, ExecuteCapturesOutputWithoutAShell) {
	OS *os = OS::get_singleton();
	List<String> args;
	// printf repeats its format for each remaining argument, so the bars in the output show where
	// one argument ends. A shell would have split "a b" or expanded $HOME.
	args.push_back("%s|");
	args.push_back("a b");
	args.push_back("\"q\" $HOME;`x`");
	String out = "kept:";
	int status = -1;
	ASSERT_EQ(os->execute("printf", args, true, nullptr, &out, &status), OK);
	// The output is appended to the string passed in, so "kept:" stays in front.
	EXPECT_EQ(u8(out), "kept:a b|\"q\" $HOME;`x`|");
	EXPECT_EQ(status, 0);
}

TEST(OSUnix, ExecuteWaitsAndReportsExitStatus) {
	TestOS *os = TestOS::get();
	List<String> args;
	args.push_back("-c");
	args.push_back("exit 3");
	int code = -1;
	os->begin_capture();
	Error err = os->execute("/bin/sh", args, true, nullptr, nullptr, &code);
	std::string printed = os->end_capture();
	EXPECT_EQ(err, OK);
	EXPECT_EQ(code, 3);
	// Without a string to take the output, a waiting call prints a line of its own. rfind with
	// position 0 tests that the text starts with it.
	EXPECT_EQ(printed.rfind("returned: ", 0), 0u) << printed;
}

TEST(OSUnix, ExecuteOfAMissingProgramFails) {
	OS *os = OS::get_singleton();
	List<String> args;
	OS::ProcessID pid = 0;
	ErrorCapture errors;
	// stderr of the child carries its own line; the parent reports too.
	EXPECT_EQ(os->execute("/nonexistent/program", args, false, &pid), ERR_CANT_OPEN);
	EXPECT_EQ(pid, 0);
	EXPECT_EQ(errors.count(), 1u);
}

TEST(OSUnix, BackgroundProcessIsKilledAndReaped) {
	OS *os = OS::get_singleton();
	List<String> args;
	args.push_back("30");
	OS::ProcessID pid = 0;
	ASSERT_EQ(os->execute("/bin/sleep", args, false, &pid), OK);
	EXPECT_GT(pid, 0);
	// kill also collects the child, since the second call below finds no process to signal.
	EXPECT_EQ(os->kill(pid), OK);
	// Reaped: no such child remains.
	EXPECT_EQ(os->kill(pid), ERR_INVALID_PARAMETER);
}

// The console dialogs answer through a deferred call to this object's
// "record", which keeps the arguments it got.
class DialogTarget : public Object {
	OV_CLASS(DialogTarget, Object);

public:
	std::vector<std::string> calls;

	Variant record(const Variant **p_args, int p_argcount, Variant::CallError &r_error) {
		// Joins the arguments with spaces, so that a call with true and "typed" is recorded as
		// "True typed".
		std::string line;
		for (int i = 0; i < p_argcount; i++)
			line += (i ? " " : "") + u8(String(*p_args[i]));
		calls.push_back(line);
		r_error.error = Variant::CallError::CALL_OK;
		return Variant();
	}

protected:
	static void _bind_methods() {
		// The dialogs are given the method by name, so it must be registered under the same
		// "record" that the tests pass.
		ObjectTypeDB::bind_native_method(METHOD_FLAGS_DEFAULT, "record", &DialogTarget::record);
	}
};

class ConsoleDialogTest : public ObjectTest {
protected:
	std::string input_path;
	DialogTarget *target = nullptr;

	void SetUp() override {
		ObjectTest::SetUp();
		char tmpl[] = "/tmp/orvane_dialog_XXXXXX";
		int fd = mkstemp(tmpl);
		ASSERT_GE(fd, 0);
		// mkstemp is used here to reserve a unique name; type() opens the file again by path.
		close(fd);
		input_path = tmpl;
		target = memnew(DialogTarget);
	}
	void TearDown() override {
		ObjectTest::TearDown();
		memdelete(target);
		unlink(input_path.c_str());
		// Standard input belongs to the whole process. Later readers get an immediate end of input
		// instead of leftover replies.
		EXPECT_NE(freopen("/dev/null", "r", stdin), nullptr);
	}
	// Standard input becomes the replies typed.
	void type(const std::string &p_replies) {
		// Reopening stdin also clears its end-of-file state and buffered text, so each call starts
		// from the first reply.
		FILE *f = fopen(input_path.c_str(), "w");
		ASSERT_NE(f, nullptr);
		fputs(p_replies.c_str(), f);
		fclose(f);
		ASSERT_NE(freopen(input_path.c_str(), "r", stdin), nullptr);
	}
};

TEST_F(ConsoleDialogTest, ShowAsksUntilAButtonIndexIsGiven) {
	const std::string prompt = "Title\n--------\nText\n1=Yes, 2=No\n";
	struct Case {
		const char *replies;
		int prompts;
		Error result;
		const char *call; // "" when no call is made
	} cases[] = {
		{ "0\n", 1, OK, "0" },
		{ "  1  \n", 1, OK, "1" },
		// Not a number, negative, not below the button count: asked again.
		{ "x\n-1\n2\n1\n", 4, OK, "1" },
		// Input ends first (no terminal, as in batch runs): no endless asking.
		{ "7\n", 2, FAILED, "" },
		{ "", 1, FAILED, "" },
	};
	TestOS *os = TestOS::get();
	Vector<String> buttons;
	buttons.push_back("Yes");
	buttons.push_back("No");
	for (const Case &c : cases) {
		SCOPED_TRACE(c.replies);
		type(c.replies);
		target->calls.clear();
		os->begin_capture();
		Error err = os->dialog_show("Title", "Text", buttons, target, "record");
		std::string printed = os->end_capture();
		EXPECT_EQ(err, c.result);
		std::string expected;
		for (int i = 0; i < c.prompts; i++)
			expected += prompt;
		EXPECT_EQ(printed, expected);
		// The answer arrives deferred, not during the call.
		EXPECT_TRUE(target->calls.empty());
		// Runs the queued call; until then the target has recorded nothing.
		MessageQueue::get_singleton()->flush();
		EXPECT_EQ(target->calls, *c.call ? std::vector<std::string>{ c.call } : std::vector<std::string>{});
	}

	// Without a target or a method the reply is read and dropped.
	type("1\n");
	os->begin_capture();
	EXPECT_EQ(os->dialog_show("Title", "Text", buttons, nullptr, "record"), OK);
	// Typed again because the first dialog consumed its reply.
	type("1\n");
	EXPECT_EQ(os->dialog_show("Title", "Text", buttons, target, ""), OK);
	os->end_capture();
	MessageQueue::get_singleton()->flush();
	EXPECT_TRUE(target->calls.empty());
}

// Unlike dialog_show, this dialog returns OK when input has ended, and answers with the partial
// text just as for a blank line. Spaces and tabs around a reply are trimmed.
TEST_F(ConsoleDialogTest, InputTextAnswersTheReplyOrThePartialText) {
	struct Case {
		const char *reply;
		const char *call;
	} cases[] = {
		{ "typed\n", "True typed" },
		{ "  spaced out \t\n", "True spaced out" },
		{ "\n", "True partial" },
		{ "", "True partial" }, // input already at its end
	};
	TestOS *os = TestOS::get();
	for (const Case &c : cases) {
		SCOPED_TRACE(c.reply);
		type(c.reply);
		target->calls.clear();
		os->begin_capture();
		EXPECT_EQ(os->dialog_input_text("T", "D", "partial", target, "record"), OK);
		EXPECT_EQ(os->end_capture(), "T\n---------\nD\n[partial]:\n");
		MessageQueue::get_singleton()->flush();
		EXPECT_EQ(target->calls, std::vector<std::string>{ c.call });
	}
}

TEST_F(ConsoleDialogTest, InputTextRefusesAMissingTargetOrMethodBeforeAsking) {
	TestOS *os = TestOS::get();
	struct Case {
		Object *target;
		const char *method;
		const char *report;
	} cases[] = {
		{ nullptr, "record", "Condition ' !p_obj ' is true. returned: FAILED" },
		{ target, "", "Condition ' p_callback == \"\" ' is true. returned: FAILED" },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.report);
		ErrorCapture errors;
		os->begin_capture();
		EXPECT_EQ(os->dialog_input_text("T", "D", "partial", c.target, c.method), FAILED);
		// Nothing was printed, so the refusal comes before the prompt.
		EXPECT_EQ(os->end_capture(), "");
		EXPECT_EQ(errors.texts(), std::vector<std::string>{ c.report });
	}
	// Flushing first makes the check meaningful: a call queued by mistake would be recorded now.
	MessageQueue::get_singleton()->flush();
	EXPECT_TRUE(target->calls.empty());
}

} // namespace
