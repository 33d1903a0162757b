#include "core/error_macros.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/os/os.h"
#include "core/ustring.h"
#include "tests/support/core_test_support.h"

namespace {

const char *const THIS_FILE = "tests/core/test_error_macros.cpp";

// One function per check form. Each returns a sentinel that tells whether the
// check let it through (1) or returned early (the check's value, or 0).
void fail_cond(bool *r_reached) {
	int p_size = -1;
	CHECK_COND(p_size<0);
	*r_reached = true;
}
void fail_cond_void(int *r) {
	CHECK_COND(r!=nullptr);
}
int fail_cond_v() {
	int p_size = -1;
	CHECK_COND_V(p_size<0, ERR_INVALID_PARAMETER);
	return 1;
}
int fail_index() {
	int p_idx = 7;
	auto length = []() { return 3; };
	CHECK_INDEX_V(p_idx, length(), -5);
	return 1;
}
void fail_index_void(unsigned int p_idx) {
	CHECK_INDEX(p_idx, 2u);
}
int fail_null() {
	const char *p_param = nullptr;
	CHECK_NULL_V(p_param, 9);
	return 1;
}
void fail_null_void(int *p_ptr) {
	CHECK_NULL(p_ptr);
}
int fail_now() {
	FAIL_NOW_V(ERR_BUG);
}
void fail_now_void() {
	FAIL_NOW();
}
void print_error_text() {
	PRINT_ERROR("plain text");
}
void print_warning_text() {
	PRINT_WARNING("careful");
}

struct ReportCase {
	const char *name;
	void (*call)();
	const char *function;
	const char *text;
	ErrorHandlerType type;
};

const ReportCase report_cases[] = {
	{ "cond", [] {
		 bool reached = false;
		 fail_cond(&reached);
		 EXPECT_FALSE(reached);
	 }, "fail_cond", "Condition ' p_size<0 ' is true.", HANDLER_TYPE_ERROR },
	{ "cond_v", [] { EXPECT_EQ(fail_cond_v(), ERR_INVALID_PARAMETER); }, "fail_cond_v", "Condition ' p_size<0 ' is true. returned: ERR_INVALID_PARAMETER", HANDLER_TYPE_ERROR },
	{ "index_v", [] { EXPECT_EQ(fail_index(), -5); }, "fail_index", "Index p_idx out of size (length()).", HANDLER_TYPE_ERROR },
	{ "index_unsigned", [] { fail_index_void(2u); }, "fail_index_void", "Index p_idx out of size (2u).", HANDLER_TYPE_ERROR },
	{ "null_v", [] { EXPECT_EQ(fail_null(), 9); }, "fail_null", "Parameter ' p_param ' is null.", HANDLER_TYPE_ERROR },
	{ "null", [] { fail_null_void(nullptr); }, "fail_null_void", "Parameter ' p_ptr ' is null.", HANDLER_TYPE_ERROR },
	{ "fail_now_v", [] { EXPECT_EQ(fail_now(), ERR_BUG); }, "fail_now", "Method/Function Failed, returning: ERR_BUG", HANDLER_TYPE_ERROR },
	{ "fail_now", [] { fail_now_void(); }, "fail_now_void", "Method/Function Failed.", HANDLER_TYPE_ERROR },
	{ "print_error", [] { print_error_text(); }, "print_error_text", "plain text", HANDLER_TYPE_ERROR },
	{ "print_warning", [] { print_warning_text(); }, "print_warning_text", "careful", HANDLER_TYPE_WARNING },
};

} // namespace

TEST(ErrorMacros, EachFormReportsItsTextFunctionAndFile) {
	for (const ReportCase &c : report_cases) {
		SCOPED_TRACE(c.name);
		ErrorCapture capture;
		c.call();
		ASSERT_GE(capture.count(), 1u);
		const CapturedError &e = capture.get()[0];
		EXPECT_EQ(e.function, c.function);
		EXPECT_EQ(e.file, THIS_FILE);
		EXPECT_GT(e.line, 0);
		EXPECT_EQ(e.error, c.text);
		EXPECT_EQ(e.detail, "");
		EXPECT_EQ(e.type, c.type);
	}
}

TEST(ErrorMacros, ReportCarriesTheLineOfTheCheck) {
	ErrorCapture capture;
	const int line = __LINE__ + 1;
	[] { CHECK_COND(true); }();
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.get()[0].line, line);
	EXPECT_EQ(capture.get()[0].function, "operator()");
}

TEST(ErrorMacros, PassingChecksReportNothingAndGoOn) {
	ErrorCapture capture;
	int x = 3;
	auto pass = [&]() -> int {
		CHECK_COND_V(x<0, -1);
		CHECK_INDEX_V(x, 4, -2);
		CHECK_NULL_V(&x, -3);
		return 42;
	};
	EXPECT_EQ(pass(), 42);
	fail_cond_void(nullptr);
	EXPECT_EQ(capture.count(), 0u);
}

TEST(ErrorMacros, IndexAcceptsAnyIntegerTypes) {
	ErrorCapture capture;
	auto check = [](long long p_i, unsigned int p_n) -> bool {
		CHECK_INDEX_V(p_i, p_n, false);
		return true;
	};
	EXPECT_TRUE(check(0, 1u));
	EXPECT_FALSE(check(-1, 1u));
	EXPECT_FALSE(check(1, 1u));
	EXPECT_FALSE(check(0, 0u));
	EXPECT_FALSE(check(1ll << 40, 5u));
	EXPECT_EQ(capture.count(), 4u);
}

TEST(ErrorMacros, LoopFormsContinueAndBreak) {
	ErrorCapture capture;
	std::vector<int> seen;
	for (int i = 0; i < 5; i++) {
		CHECK_CONTINUE(i==1 || i==3);
		seen.push_back(i);
	}
	EXPECT_EQ(seen, (std::vector<int>{ 0, 2, 4 }));

	seen.clear();
	for (int i = 0; i < 5; i++) {
		CHECK_BREAK(i==2);
		seen.push_back(i);
	}
	EXPECT_EQ(seen, (std::vector<int>{ 0, 1 }));

	EXPECT_EQ(capture.texts(), (std::vector<std::string>{
										"Condition ' i==1 || i==3 ' is true. Continuing..:",
										"Condition ' i==1 || i==3 ' is true. Continuing..:",
										"Condition ' i==2 ' is true. Breaking..:",
								}));
}

namespace {
struct Call {
	int handler;
	std::string function, file, error, detail;
	int line;
	ErrorHandlerType type;
};
std::vector<Call> calls;

void record_call(void *p_ud, const char *p_function, const char *p_file, int p_line, const char *p_error, const char *p_detail, ErrorHandlerType p_type) {
	calls.push_back({ *(int *)p_ud, p_function, p_file, p_error, p_detail, p_line, p_type });
}
} // namespace

TEST(ErrorMacros, HandlersAreCalledNewestFirstWithTheSameReport) {
	ErrorCapture silence; // oldest of the three, keeps the console clean
	int id_a = 1, id_b = 2;
	ErrorHandlerList a, b;
	a.callback = record_call;
	a.user_data = &id_a;
	b.callback = record_call;
	b.user_data = &id_b;
	calls.clear();
	add_error_handler(&a);
	add_error_handler(&b);
	_err_print_error("func", "core/x.cpp", 12, "boom", HANDLER_TYPE_WARNING);
	remove_error_handler(&b);
	remove_error_handler(&a);
	remove_error_handler(&a); // absent: silent

	ASSERT_EQ(calls.size(), 2u);
	EXPECT_EQ(calls[0].handler, 2);
	EXPECT_EQ(calls[1].handler, 1);
	for (const Call &c : calls) {
		EXPECT_EQ(c.function, "func");
		EXPECT_EQ(c.file, "core/x.cpp");
		EXPECT_EQ(c.line, 12);
		EXPECT_EQ(c.error, "boom");
		EXPECT_EQ(c.detail, "");
		EXPECT_EQ(c.type, HANDLER_TYPE_WARNING);
	}
	EXPECT_EQ(silence.count(), 1u);
}

// The detail text set before a check (what EXPLAIN stores) rides on the next
// report only.
TEST(ErrorMacros, PendingDetailGoesWithTheNextFailingCheckOnly) {
	ErrorCapture capture;
	_err_set_last_error("why it failed");
	_err_error_exists = true;
	fail_cond_v();
	EXPECT_FALSE(_err_error_exists);
	EXPECT_EQ(OS::get_singleton()->get_last_error(), "");
	fail_cond_v();
	ASSERT_EQ(capture.count(), 2u);
	EXPECT_EQ(capture.get()[0].detail, "why it failed");
	EXPECT_EQ(capture.get()[1].detail, "");
}

TEST(ErrorMacros, ExplainStoresTheUtf8FormOfItsText) {
	ErrorCapture capture;
	String why = String("caf") + String::chr(0xE9) + " closed";
	EXPLAIN(why);
	EXPECT_TRUE(_err_error_exists);
	EXPECT_EQ(OS::get_singleton()->get_last_error(), "caf\xC3\xA9 closed");
	fail_cond_v();
	PRINT_ERROR(String("built at ") + String::num(3));
	ASSERT_EQ(capture.count(), 2u);
	EXPECT_EQ(capture.get()[0].detail, "caf\xC3\xA9 closed");
	EXPECT_EQ(capture.get()[1].error, "built at 3");
	EXPECT_EQ(capture.get()[1].detail, "");
}

// An 8-bit text is stored as a String made of it encodes it, whether it is
// stored as it is (7-bit characters only) or through a String; the same
// text explained twice stays.
TEST(ErrorMacros, ExplainOf8BitTextStoresWhatAStringOfItEncodes) {
	const char *const texts[] = { "plain reason", "plain reason", "caf\xC3\xA9", "\xE9t\xE9", "", nullptr, "after null" };
	for (const char *t : texts) {
		EXPLAIN(t);
		EXPECT_TRUE(_err_error_exists);
		EXPECT_EQ(OS::get_singleton()->get_last_error(), std::string(String(t).utf8().get_data())) << (t ? t : "(null)");
		_err_error_exists = false;
	}
	_err_clear_last_error();
}

// A text explained again finds itself stored and stores nothing: whatever
// replaced the stored text meanwhile (a direct store, a clear, another
// thread's explanation, a String's) or a buffer whose text changed in place,
// the stored text is the one explained last.
TEST(ErrorMacros, ExplainedTextIsTheLastExplainedWhateverChangedItMeanwhile) {
	char buffer[32] = "first reason";
	struct Case {
		const char *name;
		std::function<void()> meanwhile;
		const char *again; // null: the buffer, after the step
		const char *stored;
	};
	const Case cases[] = {
		{ "nothing", [] {}, "first reason", "first reason" },
		{ "a direct store", [] { OS::get_singleton()->set_last_error("other"); }, "first reason", "first reason" },
		{ "a clear", [] { _err_clear_last_error(); }, "first reason", "first reason" },
		{ "another thread's explanation", [] { std::thread([] { EXPLAIN("other thread's reason"); _err_error_exists = false; }).join(); }, "first reason", "first reason" },
		{ "a String's explanation", [] { EXPLAIN(String("built ") + String::num(2)); }, "first reason", "first reason" },
		{ "an 8-bit text's explanation", [] { EXPLAIN("caf\xE9"); }, "first reason", "first reason" },
		{ "the buffer's text changed", [&buffer] { strcpy(buffer, "second reason"); }, nullptr, "second reason" },
		{ "a longer text than the one kept", [] { EXPLAIN(std::string(300, 'x').c_str()); }, "first reason", "first reason" },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		strcpy(buffer, "first reason");
		EXPLAIN(buffer);
		c.meanwhile();
		EXPLAIN(c.again ? c.again : buffer);
		EXPECT_EQ(OS::get_singleton()->get_last_error(), c.stored);
		_err_error_exists = false;
	}
	_err_clear_last_error();
}

// A check passing on another thread (as on the audio thread, all the time)
// leaves this thread's detail for this thread's report.
TEST(ErrorMacros, PendingDetailBelongsToItsThread) {
	ErrorCapture capture;
	EXPLAIN("main thread's reason");
	std::thread other([] {
		fail_cond_void(nullptr); // passes
	});
	other.join();
	EXPECT_TRUE(_err_error_exists);
	fail_cond_v();
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.get()[0].detail, "main thread's reason");
}

TEST(ErrorMacros, PassingCheckDropsThePendingDetail) {
	ErrorCapture capture;
	_err_set_last_error("stale");
	_err_error_exists = true;
	fail_cond_void(nullptr); // passes
	EXPECT_FALSE(_err_error_exists);
	fail_cond_v();
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.get()[0].detail, "");
	_err_clear_last_error();
}

TEST(ErrorMacros, UnixErrorPrintIsTwoColouredLinesOnStandardOutput) {
	struct Case {
		const char *detail;
		const char *expected;
	} cases[] = {
		{ nullptr, "\33[1;31;40mERROR: resize: \33[1;37;40mCondition ' x ' is true.\n\33[0;31;40m   At: core/vector.h:42.\33[0;0;37m\n" },
		{ "the reason", "\33[1;31;40mERROR: resize: \33[1;37;40mthe reason\n\33[0;31;40m   At: core/vector.h:42.\33[0;0;37m\n" },
	};
	for (const Case &c : cases) {
		if (c.detail) {
			_err_set_last_error(c.detail);
			_err_error_exists = true;
		}
		TestOS::get()->begin_capture();
		_err_print_error("resize", "core/vector.h", 42, "Condition ' x ' is true.");
		EXPECT_EQ(TestOS::get()->end_capture(), c.expected);
	}

	_print_error_enabled = false;
	TestOS::get()->begin_capture();
	_err_print_error("resize", "core/vector.h", 42, "quiet");
	EXPECT_EQ(TestOS::get()->end_capture(), "");
	_print_error_enabled = true;
}

TEST(ErrorMacros, BaseOsErrorPrintFormat) {
	TestOS::get()->begin_capture();
	TestOS::get()->OS::print_error("f", "a/b.cpp", 7, "code text", "detail");
	TestOS::get()->OS::print_error("f", "a/b.cpp", 8, "code text", "");
	EXPECT_EQ(TestOS::get()->end_capture(), "**ERROR**: detail\n **ERROR**: At: a/b.cpp:7:f() - code text\n**ERROR**: At: a/b.cpp:8:f() - code text\n");
}

TEST(ErrorMacros, LastErrorTextLifecycle) {
	OS *os = OS::get_singleton();
	os->set_last_error(nullptr);
	EXPECT_EQ(os->get_last_error(), "Unknown Error");
	os->set_last_error("abc");
	EXPECT_EQ(os->get_last_error(), "abc");
	os->clear_last_error();
	EXPECT_EQ(os->get_last_error(), "");

	// A copy: later changes do not reach it, and reading leaves a pending
	// detail pending.
	EXPLAIN("first");
	std::string copy = os->get_last_error();
	EXPECT_TRUE(_err_error_exists);
	os->set_last_error("second");
	EXPECT_EQ(copy, "first");
	_err_clear_last_error();
}

// One thread replaces the text while another reads it: each read is a whole
// copy of one of the texts (the sanitizer catches a read of a freed text).
TEST(ErrorMacros, LastErrorReadWhileReplaced) {
	OS *os = OS::get_singleton();
	std::atomic<bool> stop{ false };
	std::thread writer([&]() {
		for (int i = 0; i < 2000; i++) {
			os->set_last_error((i & 1) ? "odd text" : "even");
		}
		stop = true;
	});
	int bad = 0;
	while (!stop) {
		std::string t = os->get_last_error();
		if (t != "" && t != "odd text" && t != "even") {
			bad++;
		}
	}
	writer.join();
	os->clear_last_error();
	EXPECT_EQ(bad, 0);
}

namespace {
int reentry_depth = 0;
void reporting_handler(void *, const char *, const char *, int, const char *, const char *, ErrorHandlerType) {
	if (reentry_depth++ == 0) {
		PRINT_ERROR("from inside a handler");
	}
}
} // namespace

TEST(ErrorMacros, HandlerMayReportWithoutDeadlock) {
	ErrorCapture capture;
	ErrorHandlerList h;
	h.callback = reporting_handler;
	reentry_depth = 0;
	add_error_handler(&h);
	PRINT_ERROR("outer");
	remove_error_handler(&h);
	EXPECT_EQ(reentry_depth, 2);
	// The newer handler runs first, so the nested report reaches the capture
	// before the outer one does.
	EXPECT_EQ(capture.texts(), (std::vector<std::string>{ "from inside a handler", "outer" }));
}

// Many threads storing details and reporting at once: every report's detail
// is either empty or one whole text that some thread stored, and nothing is
// read after it was freed (ASan watches that).
TEST(ErrorMacros, ConcurrentReportsWithDetails) {
	ErrorCapture capture;
	std::atomic<bool> go{ false };
	std::vector<std::thread> threads;
	for (int t = 0; t < 4; t++) {
		threads.emplace_back([&go, t] {
			while (!go) {
			}
			std::string mine = "detail of thread " + std::to_string(t);
			for (int i = 0; i < 200; i++) {
				_err_set_last_error(mine.c_str());
				_err_error_exists = true;
				_err_print_error("worker", "w.cpp", t, "report");
			}
		});
	}
	go = true;
	for (std::thread &th : threads) {
		th.join();
	}
	ASSERT_EQ(capture.count(), 800u);
	for (const CapturedError &e : capture.get()) {
		if (!e.detail.empty()) {
			EXPECT_EQ(e.detail.rfind("detail of thread ", 0), 0u) << e.detail;
			EXPECT_EQ(e.detail.size(), std::string("detail of thread 0").size());
		}
	}
	_err_clear_last_error();
	_err_error_exists = false;
}
