// print_line and the print handler list.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "core/os/mutex.h"
#include "core/print_string.h"
#include "tests/support/core_test_support.h"

namespace {

// A print handler that logs each text under its own name, so that several of them sharing one log
// show their calling order. It is registered by address and must be removed before it goes out of
// scope.
struct Recorder {
	std::string name;
	std::vector<std::string> *log;
	PrintHandlerList handler;

	Recorder(const char *p_name, std::vector<std::string> *p_log)
	    : name(p_name), log(p_log) {
		handler.callback = &Recorder::_on_print;
		// Points at this very object, so a copied Recorder would still log through the one it was
		// copied from.
		handler.user_data = this;
	}
	static void _on_print(void *p_self, const String &p_text) {
		Recorder *self = (Recorder *)p_self;
		// Keeps the UTF-8 buffer alive while get_data() is read.
		CharString cs = p_text.utf8();
		self->log->push_back(self->name + ":" + cs.get_data());
	}
};

TEST(PrintLine, ConsoleThenHandlersNewestFirst) {
	std::vector<std::string> log;
	Recorder older("older", &log);
	Recorder newer("newer", &log);
	add_print_handler(&older.handler);
	add_print_handler(&newer.handler);

	TestOS::get()->begin_capture();
	print_line(String::utf8("h\xC3\xA9llo"));
	std::string out = TestOS::get()->end_capture();
	EXPECT_EQ(out, "h\xC3\xA9llo\n");
	EXPECT_EQ(log, (std::vector<std::string>{ "newer:h\xC3\xA9llo", "older:h\xC3\xA9llo" }));

	// Removing a handler prints progress lines of its own; the capture keeps them out of the test
	// output.
	TestOS::get()->begin_capture();
	remove_print_handler(&newer.handler);
	remove_print_handler(&older.handler);
	TestOS::get()->end_capture();
}

TEST(PrintLine, DisabledPrintsNothing) {
	std::vector<std::string> log;
	Recorder r("r", &log);
	add_print_handler(&r.handler);
	// This one flag silences both the console and the handlers. It is shared by the whole process,
	// so it is set back before the checks.
	_print_line_enabled = false;
	TestOS::get()->begin_capture();
	print_line("quiet");
	std::string out = TestOS::get()->end_capture();
	_print_line_enabled = true;
	EXPECT_EQ(out, "");
	EXPECT_TRUE(log.empty());
	TestOS::get()->begin_capture();
	remove_print_handler(&r.handler);
	TestOS::get()->end_capture();
}

TEST(PrintLine, RemovingAnUnknownHandlerReportsAndFreesTheLock) {
	PrintHandlerList never_added;
	ErrorCapture errors;
	TestOS::get()->begin_capture();
	remove_print_handler(&never_added);
	std::string out = TestOS::get()->end_capture();
	// rfind from position 0 can match only at the start, so this checks the prefix and leaves the
	// rest of the output open.
	EXPECT_EQ(out.rfind("pre-removing print handler...\nremoving print handler...\nprint hanlder list is ", 0), 0u) << out;
	ASSERT_EQ(errors.count(), 1u);
	EXPECT_EQ(errors.get()[0].function, "remove_print_handler");
	EXPECT_EQ(errors.get()[0].error.rfind("Condition ' ", 0), 0u);
	// Another thread can take the global lock afterwards.
	std::thread t([] {
		_global_lock();
		_global_unlock();
	});
	// Had the failed removal kept the lock, the thread would block and this join would never
	// return.
	t.join();
}

TEST(PrintLine, HandlerMayPrintAgain) {
	struct Nested {
		PrintHandlerList handler;
		int depth = 0;
		static void _on_print(void *p_self, const String &p_text) {
			Nested *self = (Nested *)p_self;
			// Only the first call prints again. "outer" arrives at depth 0 and prints "inner",
			// which arrives at depth 1 and stops, leaving depth at 2. Without the guard the
			// recursion would not end.
			if (self->depth++ == 0) {
				print_line("inner");
			}
		}
	} nested;
	nested.handler.callback = &Nested::_on_print;
	nested.handler.user_data = &nested;
	add_print_handler(&nested.handler);
	TestOS::get()->begin_capture();
	print_line("outer");
	std::string out = TestOS::get()->end_capture();
	EXPECT_EQ(out, "outer\ninner\n");
	EXPECT_EQ(nested.depth, 2);
	TestOS::get()->begin_capture();
	remove_print_handler(&nested.handler);
	TestOS::get()->end_capture();
}

} // namespace
