// The core's script-facing objects, called by name through the class
// database as scripts call them.

#include "core/bind/core_bind.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/globals.h"
#include "core/image.h"
#include "core/resource.h"

#include "core/io/marshalls.h"
#include "core/os/keyboard.h"
#include "core/object_type_db.h"
#include "tests/support/core_test_support.h"
#include "tests/support/object_test_support.h"
#include "tests/support/temp_dir.h"

// Every kill() of this test program comes here first. A pid of 0 or below
// (the whole process group, or every process of the user) never reaches the
// system, whatever the code under test does: it is counted and refused.
static std::atomic<int> group_kills_stopped{ 0 };

// Because the program itself defines this symbol with C linkage, the dynamic linker finds it
// before the C library's, so calls made by the engine code under test arrive here as well as the
// test's own. Positive pids pass through unchanged, which the tests need in order to end their own
// processes.
extern "C" int kill(pid_t p_pid, int p_signal) noexcept {
	if (p_pid <= 0) {
		// The caller sees an ordinary failed call, -1 with errno set, while the counter lets a
		// test tell "refused by the code under test", where it stays 0, from "stopped here", where
		// it grows.
		group_kills_stopped++;
		errno = EPERM;
		return -1;
	}
	typedef int (*KillFunc)(pid_t, int);
	static KillFunc real = nullptr;
	// RTLD_NEXT looks for the next definition after this one, which is the real function; calling
	// kill() by name here would only recurse. The pointer is copied bytewise because a direct cast
	// from an object pointer to a function pointer is not portable C++.
	if (!real) {
		void *sym = dlsym(RTLD_NEXT, "kill");
		memcpy(&real, &sym, sizeof(real));
	}
	return real(p_pid, p_signal);
}

namespace {

// The registrations belong to the whole process while SetUp() runs before each test, so call_once
// lets the first test do the work and turns later calls into no-ops. object_test_setup() comes
// first, ahead of the registrations.
void bind_setup() {
	static std::once_flag once;
	std::call_once(once, []() {
		object_test_setup();
		ObjectTypeDB::register_type<_File>();
		ObjectTypeDB::register_type<_Directory>();
		ObjectTypeDB::register_type<_Thread>();
		ObjectTypeDB::register_type<_Mutex>();
		ObjectTypeDB::register_type<_Semaphore>();
	});
}

class CoreBind : public ::testing::Test {
protected:
	void SetUp() override { bind_setup(); }
};

// Copies into a standard vector, which gtest can compare with == and print element by element when
// an expectation fails. raw() goes the other way.
std::vector<uint8_t> bytes_of(const DVector<uint8_t> &p_array) {
	std::vector<uint8_t> out;
	for (int i = 0; i < p_array.size(); i++) {
		out.push_back(p_array[i]);
	}
	return out;
}

DVector<uint8_t> raw(const std::vector<uint8_t> &p_bytes) {
	DVector<uint8_t> out;
	for (uint8_t b : p_bytes) {
		out.push_back(b);
	}
	return out;
}

// The singletons' classes enter the class database when an object is made
// through memnew; these hold one for a test.
template <class T>
struct Made {
	// The destructor frees the object even when a failed ASSERT leaves the test early. The struct
	// owns a raw pointer, so it must not be copied: two copies would free the same object twice.
	T *object = memnew(T);
	~Made() { memdelete(object); }
	// Passes five arguments on, with those the caller left out as Nil Variants, so one helper
	// serves methods of up to five parameters.
	Variant call(const StringName &p_method, const Variant &p1 = Variant(), const Variant &p2 = Variant(), const Variant &p3 = Variant(),
			const Variant &p4 = Variant(), const Variant &p5 = Variant()) {
		return object->call(p_method, p1, p2, p3, p4, p5);
	}
};
typedef Made<_Geometry> GeometryBinding;
typedef Made<_OS> OSBinding;

/* base64 */

TEST_F(CoreBind, Base64DecodesTheStandardFormAndRefusesTheRest) {
	struct Case {
		const char *text;
		int result; // decoded bytes, or -1
		const char *bytes;
	};
	const Case cases[] = {
		{ "", 0, "" },
		{ "Zg==", 1, "f" },
		{ "Zm8=", 2, "fo" },
		{ "Zm9v", 3, "foo" },
		{ "Zm9vYmFy", 6, "foobar" },
		{ "Zg==Zm9v", -1, "" }, // padding only ends the last group
		{ "Zg==Zg==", -1, "" },
		{ "=Q==", -1, "" }, // nor the first two characters of a group
		{ "Z===", -1, "" },
		{ "Zm=v", -1, "" }, // "=" before a character
		{ "Zm9v====", -1, "" },
		{ "Zm9vYg==", 4, "foob" },
		{ "Zm9vYmE=", 5, "fooba" },
		{ "Zm9", -1, "" },      // not a multiple of 4
		{ "Zm9v\n", -1, "" },   // a line break
		{ "Zm 9", -1, "" },     // a space
		{ "Zm9*", -1, "" },     // outside the alphabet
	};
	for (const Case &c : cases) {
		unsigned len = (unsigned)strlen(c.text);
		// Room for three bytes per whole group of four characters, plus one so that data() is a
		// real buffer even for "". "Zm9vYg==" has 8 characters and gets 7 bytes, of which 4 are
		// expected to be filled. The 0xaa filler equals no expected character, so a byte counted
		// but not written shows up in the comparison.
		std::vector<unsigned char> out(3 * (len / 4) + 1, 0xaa);
		int n = base64_decode(out.data(), c.text, len);
		EXPECT_EQ(n, c.result) << c.text;
		// The bytes mean something just on success. Both strings are built with n as their length,
		// so the comparison covers exactly what the decoder said it wrote and does not depend on a
		// terminator.
		if (n >= 0) {
			EXPECT_EQ(std::string((const char *)out.data(), n), std::string(c.bytes, n)) << c.text;
		}
	}
}

TEST_F(CoreBind, MarshallsRoundTripsValuesBytesAndText) {
	Ref<_Marshalls> ref(memnew(_Marshalls));
	_Marshalls &m = *ref.ptr();
	ErrorCapture errors;
	// The one ErrorCapture spans these round trips and those below; the zero count checked after
	// them shows that valid input, the empty text included, reports nothing.
	for (const Variant &v : { Variant(1), Variant(String::utf8("héllo")), Variant(Vector2(1.5, -2)), Variant(Array()) }) {
		String text = m.call("variant_to_base64", v);
		EXPECT_EQ(m.call("base64_to_variant", text), v);
	}
	// The integer 1: type word 2, value 1, both little-endian.
	EXPECT_EQ(String(m.call("variant_to_base64", 1)), "AgAAAAEAAAA=");

	// The sizes cover each remainder modulo 3, hence no, one and two padding characters, and the
	// empty array. The pattern wraps modulo 256 (11, 48, 85, ...) and, 37 being odd, repeats no
	// value within 255 bytes, so a swapped or lost byte is noticed.
	for (size_t n : { 0, 1, 2, 3, 4, 255 }) {
		std::vector<uint8_t> b(n);
		for (size_t i = 0; i < n; i++) {
			b[i] = (uint8_t)(i * 37 + 11);
		}
		String text = m.call("raw_to_base64", raw(b));
		// Each started group of three bytes becomes four characters: 4 bytes give 4 * (6 / 3) = 8,
		// and 255 bytes give 4 * (257 / 3) = 340 by integer division.
		EXPECT_EQ(text.length(), (int)(4 * ((n + 2) / 3)));
		EXPECT_EQ(bytes_of(m.call("base64_to_raw", text)), b);
	}
	// The UTF-8 bytes are encoded, not the characters: the five letters take six bytes because "é"
	// needs two, which makes eight base64 characters without padding.
	EXPECT_EQ(String(m.call("utf8_to_base64", String::utf8("héllo"))), "aMOpbGxv");
	EXPECT_EQ(String(m.call("base64_to_utf8", "aMOpbGxv")), String::utf8("héllo"));
	EXPECT_EQ(String(m.call("utf8_to_base64", "")), "");
	EXPECT_EQ(errors.count(), 0u);

	// Text that does not decode gives nothing, and no value.
	EXPECT_EQ(bytes_of(m.call("base64_to_raw", "Zm9")), std::vector<uint8_t>());
	EXPECT_EQ(String(m.call("base64_to_utf8", "Zm 9")), "");
	// The two failures before this one stay silent, so both expected reports come from this single
	// call: first the value decoder refusing the count, then the binding turning that into Nil.
	EXPECT_EQ(m.call("base64_to_variant", "AgAA AEAAAA="), Variant());
	// The decoder's -1 reaches the value decoder as a count, which it refuses.
	EXPECT_EQ(errors.texts(), std::vector<std::string>({ "Condition ' len<4 ' is true. returned: ERR_INVALID_DATA",
			"Condition ' err!=OK ' is true. returned: Variant()" }));
}

/* File */

TEST_F(CoreBind, FileWithoutAnOpenFileAnswersNeutrally) {
	Ref<_File> f(memnew(_File));
	ErrorCapture errors;
	// The failed open leaves the object closed without a report of its own. The four texts at the
	// end therefore belong, in order, to get_8, get_var, get_pascal_string and store_8; get_error
	// and close accept a closed object silently.
	EXPECT_NE(int(f->call("open", "/nonexistent/dir/file", _File::READ)), OK);
	EXPECT_FALSE(f->call("is_open"));
	EXPECT_EQ(int(f->call("get_8")), 0);
	EXPECT_EQ(f->call("get_var"), Variant());
	EXPECT_EQ(String(f->call("get_pascal_string")), "");
	f->call("store_8", 1);
	EXPECT_EQ(int(f->call("get_error")), ERR_UNCONFIGURED);
	f->call("close");
	EXPECT_EQ(errors.texts(), std::vector<std::string>({
			"Condition ' !f ' is true. returned: 0",
			"Condition ' !f ' is true. returned: Variant()",
			"Condition ' !f ' is true. returned: \"\"",
			"Condition ' !f ' is true.",
	}));
}

TEST_F(CoreBind, FileNumbersStoredValuesAndBuffers) {
	TempDir dir;
	String path = dir.path("data.bin").c_str();
	Ref<_File> f(memnew(_File));
	ErrorCapture errors;

	// The swap is the object's: set before open, it applies to the file.
	f->call("set_endian_swap", true);
	ASSERT_EQ(int(f->call("open", path, _File::WRITE)), OK);
	// With the swap on, 0x0102 is written high byte first as 1, 2; once it is turned off, the same
	// number is written as 2, 1. The change takes effect on the file that is already open.
	f->call("store_16", 0x0102);
	f->call("set_endian_swap", false);
	f->call("store_16", 0x0102);
	f->call("store_var", 1);
	f->call("store_pascal_string", String::utf8("hé!ab")); // five characters, six bytes
	f->call("store_buffer", raw({ 9, 8, 7, 6 }));
	f->call("close");
	// Layout, which the seeks below depend on: the two numbers at 0 to 3; the stored value at 4,
	// with its length word 8 followed by type word and value; the string's length word at 16 and
	// its six bytes at 20 to 25; the buffer at 26 to 29. The file is 30 bytes long.
	EXPECT_EQ(TempDir::read(path.utf8().get_data()),
			std::vector<uint8_t>({ 1, 2, 2, 1, 8, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 6, 0, 0, 0, 'h', 0xc3, 0xa9, '!', 'a', 'b', 9, 8, 7, 6 }));

	ASSERT_EQ(int(f->call("open", path, _File::READ)), OK);
	// The swap was last set to false and that setting outlives the close, so the number written
	// swapped now reads back reversed, as 0x0201.
	EXPECT_EQ(int(f->call("get_16")), 0x0201);
	EXPECT_EQ(int(f->call("get_16")), 0x0102);
	EXPECT_EQ(f->call("get_var"), Variant(1));
	EXPECT_EQ(String(f->call("get_pascal_string")), String::utf8("hé!ab"));
	// Asking for more than is left gives a shorter array, not a failure: 4 bytes of the 10
	// requested. The end-of-file state this causes is still what get_error returns after the next
	// two calls.
	EXPECT_EQ(bytes_of(f->call("get_buffer", 10)), std::vector<uint8_t>({ 9, 8, 7, 6 }));
	EXPECT_EQ(bytes_of(f->call("get_buffer", 0)), std::vector<uint8_t>());
	EXPECT_EQ(bytes_of(f->call("get_buffer", -1)), std::vector<uint8_t>());
	EXPECT_EQ(int(f->call("get_error")), ERR_FILE_EOF);

	// A stored value whose body was cut short.
	f->call("seek", 4);
	f->call("close");
	// READ_WRITE keeps the contents, so overwriting one length word leaves the other 26 bytes as
	// they were.
	ASSERT_EQ(int(f->call("open", path, _File::READ_WRITE)), OK);
	f->call("seek", 16);
	f->call("store_32", 100); // the pascal string's length word now claims 100 bytes
	// store_32 moved the position to 20, so it has to go back for get_var to take the altered word
	// as its length. Only 10 bytes follow the word, far fewer than the 100 claimed.
	f->call("seek", 16);
	EXPECT_EQ(f->call("get_var"), Variant());
	// Length words claiming 2 GiB and 4 GiB - 1: refused before any
	// allocation, and the position stays after the word.
	for (uint32_t claim : { 0x80000000u, 0xffffffffu, 11u }) {
		f->call("seek", 16);
		f->call("store_32", claim);
		f->call("seek", 16);
		EXPECT_EQ(f->call("get_var"), Variant()) << claim;
		EXPECT_EQ(int64_t(f->call("get_pos")), 20);
	}
	// The first report is from the get_buffer call with -1; the other four are the claim of 100
	// and the three claims of the loop. The reads that merely came up short added nothing.
	EXPECT_EQ(errors.texts(), std::vector<std::string>({
			"Condition ' p_length<0 ' is true. returned: data",
			"Condition ' longer_than_file ' is true. returned: Variant()",
			"Condition ' longer_than_file ' is true. returned: Variant()",
			"Condition ' longer_than_file ' is true. returned: Variant()",
			"Condition ' longer_than_file ' is true. returned: Variant()",
	}));
	// A claim of exactly the bytes left reads them (and decodes what it can).
	f->call("seek", 16);
	// 10 is the largest claim that fits, so the read ends at 20 + 10 = 30, the end of the file.
	// Those bytes are string and buffer data, not a stored value, so the test looks at the
	// position and ignores the result.
	f->call("store_32", 10);
	f->call("seek", 16);
	errors.clear();
	f->call("get_var");
	EXPECT_EQ(int64_t(f->call("get_pos")), 30);
}

TEST_F(CoreBind, FileTextAndEncryptedFiles) {
	TempDir dir;
	String path = dir.path("text.txt").c_str();
	Ref<_File> f(memnew(_File));
	// The three texts show that a final line feed is neither lost nor added, and that "\r\n" comes
	// back as "\n". Expected values are derived by dropping the carriage returns.
	for (const char *text : { "a\nb", "a\nb\n", "a\r\nb" }) {
		TempDir::write(path.utf8().get_data(), std::vector<uint8_t>(text, text + strlen(text)));
		ASSERT_EQ(int(f->call("open", path, _File::READ)), OK);
		String expected = String(text).replace("\r", "");
		EXPECT_EQ(String(f->call("get_as_text")), expected) << text;
		f->call("close");
	}

	// A key must be 32 bytes; the object is closed afterwards.
	String secret = dir.path("secret.bin").c_str();
	ErrorCapture errors;
	std::vector<uint8_t> key31(31, 7);
	// One byte short of the required length. The refusal must also leave the object closed, since
	// the same object opens the file with a password right after.
	EXPECT_EQ(int(f->call("open_encrypted", secret, _File::WRITE, raw(key31))), ERR_INVALID_PARAMETER);
	EXPECT_FALSE(f->call("is_open"));

	ASSERT_EQ(int(f->call("open_encrypted_with_pass", secret, _File::WRITE, "pass")), OK);
	f->call("store_line", "hidden");
	f->call("close");
	EXPECT_EQ(TempDir::read(secret.utf8().get_data()).size() > 6, true);
	// READ_WRITE opens an encrypted file for reading.
	ASSERT_EQ(int(f->call("open_encrypted_with_pass", secret, _File::READ_WRITE, "pass")), OK);
	EXPECT_EQ(String(f->call("get_line")), "hidden");
	f->call("close");
	// A wrong password already fails at open, not at the first read, and leaves the object closed.
	// file_exists still answers, because it takes a path and needs no open file.
	EXPECT_NE(int(f->call("open_encrypted_with_pass", secret, _File::READ, "other")), OK);
	EXPECT_FALSE(f->call("is_open"));
	EXPECT_TRUE(f->call("file_exists", secret));
}

/* Directory */

TEST_F(CoreBind, DirectoryKeepsItsPlaceWhenAnOpenFails) {
	TempDir dir;
	Ref<_Directory> d(memnew(_Directory));
	ErrorCapture errors;
	ASSERT_EQ(int(d->call("open", String(dir.path().c_str()))), OK);
	// Remembered before the open that fails. The relative names used from here on depend on the
	// directory still being the old one.
	String here = d->call("get_current_dir");
	EXPECT_NE(int(d->call("open", String(dir.path("missing").c_str()))), OK);
	EXPECT_EQ(String(d->call("get_current_dir")), here);

	EXPECT_EQ(int(d->call("make_dir", "sub")), OK);
	// The two calls treat an existing directory differently: make_dir says so with an error,
	// make_dir_recursive counts it as done.
	EXPECT_EQ(int(d->call("make_dir", "sub")), ERR_ALREADY_EXISTS);
	EXPECT_EQ(int(d->call("make_dir_recursive", "sub")), OK);
	EXPECT_EQ(int(d->call("make_dir_recursive", "sub/a/b")), OK);
	EXPECT_TRUE(d->call("dir_exists", "sub/a/b"));
	TempDir::write(dir.path("f.txt"), { 'x' });
	EXPECT_TRUE(d->call("file_exists", "f.txt"));
	// Copies go through plain file opens: whole paths.
	EXPECT_EQ(int(d->call("copy", dir.spath("f.txt"), dir.spath("g.txt"))), OK);
	EXPECT_EQ(int(d->call("rename", "g.txt", "h.txt")), OK);

	std::vector<std::string> names;
	// A false value means the listing started; it is a failure flag, not a success flag.
	ASSERT_FALSE(d->call("list_dir_begin"));
	// An empty name ends the listing. current_is_dir speaks of the entry returned last, so it has
	// to be asked before the next get_next.
	for (String n = d->call("get_next"); n != ""; n = d->call("get_next")) {
		if (n != "." && n != "..") {
			names.push_back(std::string(n.utf8().get_data()) + (bool(d->call("current_is_dir")) ? "/" : ""));
		}
	}
	// Asking again after the end is allowed and gives the empty name once more.
	EXPECT_EQ(String(d->call("get_next")), "");
	d->call("list_dir_end");
	// The file system promises no order of entries, so the names are sorted before they are
	// compared.
	std::sort(names.begin(), names.end());
	EXPECT_EQ(names, std::vector<std::string>({ "f.txt", "h.txt", "sub/" }));
	EXPECT_EQ(int(d->call("remove", "h.txt")), OK);
	EXPECT_NE(int(d->call("remove", "h.txt")), OK);
	EXPECT_EQ(int(d->call("get_drive_count")), 0);
	EXPECT_EQ(errors.count(), 0u);
}

/* Threads */

class ThreadTarget : public Object {
	OV_CLASS(ThreadTarget, Object);

public:
	Variant twice(const Variant &p_value) { return int(p_value) * 2; }
	// Takes no parameter on purpose: a thread started with user data passes one argument, which
	// makes the call fail with too many. Had it run anyway, its 1 would show up where the test
	// expects Nil.
	int nothing() { return 1; }

protected:
	static void _bind_methods() {
		ObjectTypeDB::bind_method(_MD("twice", "value"), &ThreadTarget::twice);
		ObjectTypeDB::bind_method(_MD("nothing"), &ThreadTarget::nothing);
	}
};

TEST_F(CoreBind, ThreadRunsAMethodAndHandsBackItsValue) {
	ObjectTypeDB::register_type<ThreadTarget>();
	// The target lives on the stack and is not reference-counted, so nothing but the waits below
	// keeps it alive long enough: each run that starts must be waited for before the test returns.
	ThreadTarget target;
	Ref<_Thread> t(memnew(_Thread));
	ErrorCapture errors;
	EXPECT_EQ(String(t->call("get_id")), "");
	ASSERT_EQ(int(t->call("start", &target, "twice", 21)), OK);
	EXPECT_NE(String(t->call("get_id")), "");
	// A finished run that nobody waited on still holds the object.
	EXPECT_EQ(int(t->call("start", &target, "twice", 1)), ERR_ALREADY_IN_USE);
	// The wait joins the run, hands over 21 * 2 and makes the object inactive, which is what
	// allows the later starts. With nothing left to join, a second wait reports and gives Nil.
	EXPECT_EQ(t->call("wait_to_finish"), Variant(42));
	EXPECT_FALSE(t->call("is_active"));
	EXPECT_EQ(t->call("wait_to_finish"), Variant());

	// Priorities run from 0 to 2, so 3 and -1 lie just outside either end. No refused start may
	// leave the object active, as checked once after all five.
	EXPECT_EQ(int(t->call("start", &target, "twice", 1, 3)), ERR_INVALID_PARAMETER);
	EXPECT_EQ(int(t->call("start", &target, "twice", 1, -1)), ERR_INVALID_PARAMETER);
	// A script's "" is a name interned from an empty String, not the null name.
	EXPECT_EQ(int(t->call("start", &target, StringName(String()), 1)), ERR_INVALID_PARAMETER);
	EXPECT_EQ(int(t->call("start", &target, String(), 1)), ERR_INVALID_PARAMETER);
	EXPECT_EQ(int(t->call("start", &target, StringName(), 1)), ERR_INVALID_PARAMETER);
	EXPECT_FALSE(t->call("is_active"));
	EXPECT_EQ(errors.texts(), std::vector<std::string>({
			"Condition ' active ' is true. returned: ERR_ALREADY_IN_USE",
			"Condition ' !thread ' is true. returned: Variant()",
			"Index p_priority out of size (3).",
			"Index p_priority out of size (3).",
			"Condition ' p_method==StringName() ' is true. returned: ERR_INVALID_PARAMETER",
			"Condition ' p_method==StringName() ' is true. returned: ERR_INVALID_PARAMETER",
			"Condition ' p_method==StringName() ' is true. returned: ERR_INVALID_PARAMETER",
	}));

	// Call failures are reported on the worker; the result is Nil.
	errors.clear();
	// The start succeeds because the method is looked up when the worker calls it. Waiting before
	// reading the errors matters: only after the join is the worker's report sure to be there.
	ASSERT_EQ(int(t->call("start", &target, "missing", 1)), OK);
	EXPECT_EQ(t->call("wait_to_finish"), Variant());
	ASSERT_EQ(int(t->call("start", &target, "nothing", 1)), OK);
	EXPECT_EQ(t->call("wait_to_finish"), Variant());
	ASSERT_EQ(errors.count(), 2u);
	EXPECT_EQ(errors.get()[0].error, "Method/Function Failed.");
	// The message contains the thread's ID, which differs from run to run, so just the fixed parts
	// around it are searched for.
	EXPECT_NE(errors.get()[0].detail.find("Could not call function 'missing'' starting thread ID: "), std::string::npos);
	EXPECT_NE(errors.get()[0].detail.find(" Reason: Method Not Found"), std::string::npos);
	EXPECT_NE(errors.get()[1].detail.find(" Reason: Too Many Arguments"), std::string::npos);
}

// A reference-counted target that waits, inside its method, until the test
// has dropped its own reference, then touches itself.
class HeldTarget : public Reference {
	OV_CLASS(HeldTarget, Reference);

public:
	std::shared_future<void> go;
	int value = 7;
	Variant read(const Variant &) {
		// The worker is held here until the test has let go of its reference. Reading the member
		// afterwards touches the object itself, so a target that nobody kept alive would be read
		// after being freed.
		go.wait();
		return value;
	}

protected:
	static void _bind_methods() { ObjectTypeDB::bind_method(_MD("read", "userdata"), &HeldTarget::read); }
};

TEST_F(CoreBind, ThreadHoldsCountedTargetsAndJoinsWhenLost) {
	ObjectTypeDB::register_type<ThreadTarget>();
	ObjectTypeDB::register_type<HeldTarget>();
	// The thread holds a reference-counted target for the run.
	std::promise<void> dropped;
	Ref<_Thread> t(memnew(_Thread));
	{
		// The inner scope drops the test's reference before the promise is fulfilled. In the other
		// order the method could finish while the test still held the target, and the result would
		// say nothing about who keeps it alive.
		Ref<HeldTarget> target(memnew(HeldTarget));
		target->go = dropped.get_future().share();
		ASSERT_EQ(int(t->call("start", target, "read")), OK);
	}
	dropped.set_value();
	EXPECT_EQ(t->call("wait_to_finish"), Variant(7));

	ErrorCapture errors;
	// Declared outside the block below so that it outlives the thread object, and with it the
	// join.
	ThreadTarget stand_in;
	// A thread object lost after its run is joined when it goes (the leak
	// checker sees the platform thread freed).
	{
		Ref<_Thread> lost(memnew(_Thread));
		ASSERT_EQ(int(lost->call("start", &stand_in, "twice", 1)), OK);
		// Waits until "lost" is the one reference left. The closing brace then destroys the thread
		// object here, on the test's thread. Nobody called wait_to_finish, so it is still marked
		// active and its destruction reports that.
		while (lost->reference_get_count() > 1) {
			std::this_thread::yield();
		}
	}
	EXPECT_EQ(errors.texts(), std::vector<std::string>({ "Condition ' active==true ' is true." }));
}

TEST_F(CoreBind, MutexIsRecursiveAndSemaphoreCounts) {
	Ref<_Mutex> m(memnew(_Mutex));
	m->call("lock");
	EXPECT_EQ(int(m->call("try_lock")), OK); // the holder may take it again
	int other = -1;
	// Needs a second thread, since on this one the recursive lock would succeed again. The join
	// comes before "other" is read, so the access does not race.
	std::thread([&]() { other = int(m->call("try_lock")); }).join();
	EXPECT_EQ(other, ERR_BUSY);
	// Two successful locks need two unlocks; after just one the mutex would still be held.
	m->call("unlock");
	m->call("unlock");
	// The thread that takes the lock also gives it back, because a recursive mutex belongs to the
	// thread that locked it.
	std::thread([&]() {
		other = int(m->call("try_lock"));
		m->call("unlock");
	}).join();
	EXPECT_EQ(other, OK);

	Ref<_Semaphore> s(memnew(_Semaphore));
	// Posted before the wait: the count is then 1 and the wait returns at once. The other order
	// would block this single thread for good.
	EXPECT_EQ(int(s->call("post")), OK);
	EXPECT_EQ(int(s->call("wait")), OK);
}

/* Geometry */

TEST_F(CoreBind, GeometryReshapesResultsForScripts) {
	GeometryBinding g;
	// Circle: a segment starting inside misses; one ending on the circle hits at 1.
	EXPECT_EQ(float(g.call("segment_intersects_circle", Vector2(0, 0), Vector2(5, 0), Vector2(0, 0), 1.0)), -1.0f);
	EXPECT_EQ(float(g.call("segment_intersects_circle", Vector2(-3, 0), Vector2(-1, 0), Vector2(0, 0), 1.0)), 1.0f);
	// A start exactly on the circle is a hit at fraction 0, unlike the start inside it two checks
	// earlier.
	EXPECT_EQ(float(g.call("segment_intersects_circle", Vector2(-1, 0), Vector2(1, 0), Vector2(0, 0), 1.0)), 0.0f);
	EXPECT_EQ(g.call("segment_intersects_segment_2d", Vector2(0, 0), Vector2(2, 0), Vector2(1, -1), Vector2(1, 1)), Variant(Vector2(1, 0)));
	// A first segment of length zero gives Nil, not a point.
	EXPECT_EQ(g.call("segment_intersects_segment_2d", Vector2(0, 0), Vector2(0, 0), Vector2(1, -1), Vector2(1, 1)), Variant());

	struct Bit {
		Vector3 n;
		int bit;
	};
	for (const Bit &b : { Bit{ Vector3(0, 1, 0), 24 }, Bit{ Vector3(0, -1, 0), 25 }, Bit{ Vector3(0, 0, 1), 12 }, Bit{ Vector3(0, 0, -1), 8 } }) {
		EXPECT_EQ(int(g.call("get_uv84_normal_bit", b.n)), b.bit);
	}

	// Parallel segments: both fractions are not numbers and become 0.
	DVector<Vector3> c = g.call("get_closest_points_between_segments", Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(5, 1, 0), Vector3(6, 1, 0));
	ASSERT_EQ(c.size(), 2);
	EXPECT_EQ(c[0], Vector3(0, 0, 0));
	EXPECT_EQ(c[1], Vector3(5, 1, 0));

	Array planes = g.call("build_box_planes", Vector3(1, 1, 1));
	ASSERT_EQ(planes.size(), 6);
	// With half extents of 1 the box reaches from -1 to 1, so the segment from x = -2 enters
	// through the face at x = -1. The entry point and that face's outward normal are both (-1, 0,
	// 0), hence two equal entries.
	DVector<Vector3> hit = g.call("segment_intersects_convex", Vector3(-2, 0, 0), Vector3(2, 0, 0), planes);
	ASSERT_EQ(hit.size(), 2);
	EXPECT_EQ(hit[0], Vector3(-1, 0, 0));
	EXPECT_EQ(hit[1], Vector3(-1, 0, 0));
	EXPECT_EQ(DVector<Vector3>(g.call("segment_intersects_convex", Vector3(-2, 0, 0), Vector3(2, 0, 0), Array())).size(), 0);
	EXPECT_EQ(g.call("ray_intersects_triangle", Vector3(0.25, 0.25, 1), Vector3(0, 0, -1), Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0)),
			Variant(Vector3(0.25, 0.25, 0)));
	// The same ray as before but pointing away from the triangle: what lies behind the origin is
	// no hit.
	EXPECT_EQ(g.call("ray_intersects_triangle", Vector3(0.25, 0.25, 1), Vector3(0, 0, 1), Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0)), Variant());

	EXPECT_EQ(DVector<int>(g.call("triangulate_polygon", Vector<Vector2>())).size(), 0);
	Vector<Vector2> square;
	for (const Vector2 &v : { Vector2(0, 0), Vector2(1, 0), Vector2(1, 1), Vector2(0, 1) }) {
		square.push_back(v);
	}
	DVector<int> tri = g.call("triangulate_polygon", square);
	// Four corners make two triangles of three indices each. Just the count is checked, as the
	// square can be cut along either diagonal.
	EXPECT_EQ(tri.size(), 6);

	Vector<Vector2> sizes;
	// Cut down to 2 by 3, like the second size. The area is compared with a lower bound of 2 * (2
	// * 3) = 12 because the packer is free in how it arranges the rectangles.
	sizes.push_back(Vector2(2.9, 3.9));
	sizes.push_back(Vector2(2, 3));
	Dictionary atlas = g.call("make_atlas", sizes);
	DVector<Vector2> points = atlas["points"];
	EXPECT_EQ(points.size(), 2);
	Vector2 size = atlas["size"];
	EXPECT_GE(size.x * size.y, 12); // two 2-by-3 rectangles, the fractions cut off
}

TEST_F(CoreBind, GeometryRefusesAxesAndAtlasSizesItCannotUse) {
	GeometryBinding g;
	ErrorCapture errors;
	// Valid axes are 0 to 2, so -1 and 3 are the nearest wrong ones. Clearing at the start of each
	// pass leaves exactly two reports, one for each builder.
	for (int axis : { -1, 3, 1000 }) {
		errors.clear();
		EXPECT_EQ(Array(g.call("build_cylinder_planes", 1.0, 2.0, 8, axis)).size(), 0) << axis;
		EXPECT_EQ(Array(g.call("build_capsule_planes", 1.0, 2.0, 8, 4, axis)).size(), 0) << axis;
		EXPECT_EQ(errors.texts(), std::vector<std::string>(2, "Index p_axis out of size (3)."));
	}
	// Eight side planes plus one for each end.
	EXPECT_EQ(Array(g.call("build_cylinder_planes", 1.0, 2.0, 8, 2)).size(), 10);

	// Each coordinate is tried alone, with a size above the limit of 4096 or with values no int
	// can hold. Converting such a float to an integer is undefined in C++, and NaN makes ordinary
	// comparisons false, so a plain "greater than the limit" test would let it pass.
	const Vector2 refused[] = { Vector2(4097, 1), Vector2(1e30, 1), Vector2(NAN, 1), Vector2(1, NAN), Vector2(1, 1e30), Vector2(-1e30, 1) };
	for (const Vector2 &size : refused) {
		errors.clear();
		Vector<Size2> sizes;
		// A usable size goes first, showing that a single bad entry empties the whole result and
		// that no partial atlas is returned.
		sizes.push_back(Size2(2, 2));
		sizes.push_back(size);
		Dictionary atlas = g.call("make_atlas", sizes);
		EXPECT_EQ(DVector<Vector2>(atlas["points"]).size(), 0);
		EXPECT_EQ(Vector2(atlas["size"]), Vector2());
		EXPECT_EQ(errors.texts(), std::vector<std::string>({ "Condition ' size_out_of_range ' is true. returned: ret" })) << size.x << "," << size.y;
	}
	errors.clear();
	Vector<Size2> widest;
	// The upper edge: 4096.5 is cut to 4096 and accepted, while 4097 above was refused.
	widest.push_back(Size2(4096.5, 3));
	Dictionary atlas = g.call("make_atlas", widest);
	EXPECT_EQ(Vector2(atlas["size"]), Vector2(4096, 3));
	EXPECT_EQ(errors.count(), 0u);
}

/* OS */

TEST_F(CoreBind, OSForwardsAndConverts) {
	OSBinding os;
	Dictionary date = os.call("get_date", true);
	EXPECT_EQ(date.size(), 5);
	int month = date["month"];
	EXPECT_TRUE(month >= _OS::MONTH_JANUARY && month <= _OS::MONTH_DECEMBER);
	Dictionary time = os.call("get_time");
	EXPECT_EQ(time.size(), 3);

	// The frame rate belongs to the process-wide OS object, so it is saved here and put back after
	// the check. A negative rate is stored as 0.
	int fps = OS::get_singleton()->get_target_fps();
	os.call("set_target_fps", -5);
	EXPECT_EQ(float(os.call("get_target_fps")), 0.0f);
	OS::get_singleton()->set_target_fps(fps);

	// A non-blocking run returns the child and one empty String of output;
	// a shared array sees it.
	Array out(true);
	// Leftover content shows that execute empties the array before adding its output; otherwise
	// the size would be 2.
	out.push_back("stale");
	int pid = os.call("execute", "/bin/true", DVector<String>(), false, out);
	EXPECT_GT(pid, 0);
	EXPECT_EQ(out.size(), 1);
	EXPECT_EQ(String(out[0]), "");
	DVector<String> hi;
	hi.push_back("hi");
	Array blocking_out(true);
	// A blocking run returns the exit status where the non-blocking one returned a pid, so 0 means
	// that echo succeeded. Its output keeps the final line feed.
	EXPECT_EQ(int(os.call("execute", "/bin/echo", hi, true, blocking_out)), 0);
	EXPECT_EQ(String(blocking_out[0]), "hi\n");
	EXPECT_EQ(int(os.call("kill", 0x7ffffff0)), ERR_INVALID_PARAMETER);

	EXPECT_EQ(String(os.call("get_scancode_string", KEY_MASK_SHIFT | KEY_A)), "Shift+A");
	EXPECT_EQ(int(os.call("find_scancode_from_string", "escape")), KEY_ESCAPE);
	EXPECT_TRUE(os.call("is_debug_build"));
	EXPECT_EQ(int(os.call("native_video_play", "a", 1.0, "b", "c")), FAILED);
	EXPECT_EQ(Array(os.call("get_fullscreen_mode_list")).size(), 0);
}

TEST_F(CoreBind, KillSignalsOnlyTheEnginesOwnChildren) {
	OSBinding os;
	// A process of the test's own, which the engine did not start.
	pid_t own = 0;
	char sleep_path[] = "/bin/sleep";
	char sleep_time[] = "30";
	char *argv[] = { sleep_path, sleep_time, nullptr };
	// Started directly and not through execute, so the engine has no record of this process
	// although it is a child of the same program.
	ASSERT_EQ(posix_spawn(&own, sleep_path, nullptr, nullptr, argv, environ), 0);
	DVector<String> args;
	args.push_back("30");
	// Thirty seconds keep the process running well beyond the checks, yet let it end by itself
	// should the test stop early.
	int child = os.call("execute", "/bin/sleep", args, false, Array());
	ASSERT_GT(child, 0);

	struct Case {
		int pid;
		const char *names;
	};
	const Case cases[] = {
		{ -1, "every process of the user" },
		{ 0, "the engine's process group" },
		{ -(int)getpid(), "the group of the engine" },
		{ INT_MIN, "a group" },
		{ (int)own, "a process the engine did not start" },
		{ 0x7ffffff0, "no process" },
	};
	ErrorCapture errors;
	for (const Case &c : cases) {
		EXPECT_EQ(int(os.call("kill", c.pid)), ERR_INVALID_PARAMETER) << c.names;
	}
	// The OS layer refuses them itself too.
	EXPECT_EQ(OS::get_singleton()->kill(-1), ERR_INVALID_PARAMETER);
	EXPECT_EQ(OS::get_singleton()->kill(0), ERR_INVALID_PARAMETER);
	// As a 32-bit pid, 1 << 32 would become 0, the caller's own process group. The range therefore
	// has to be checked on the wide type, before narrowing.
	EXPECT_EQ(OS::get_singleton()->kill((OS::ProcessID)1 << 32), ERR_INVALID_PARAMETER);
	EXPECT_EQ(group_kills_stopped.load(), 0); // refused before any signal
	// With WNOHANG, 0 means the child exists and has not ended. A signal that got through would
	// make this return its pid.
	EXPECT_EQ(waitpid(own, nullptr, WNOHANG), 0); // both still run
	EXPECT_TRUE(OS::get_singleton()->is_process_running(child));
	const std::string binding = "Condition ' p_pid <= 0 ' is true. returned: ERR_INVALID_PARAMETER";
	const std::string layer = "Condition ' p_pid <= 0 || p_pid > INT_MAX ' is true. returned: ERR_INVALID_PARAMETER";
	// The binding reports only the four pids of 0 or below. The two positive ones pass that check
	// and are turned down without a report because they are not among the engine's children. The
	// last three reports are from the direct calls to the OS layer.
	EXPECT_EQ(errors.texts(), std::vector<std::string>({ binding, binding, binding, binding, layer, layer, layer }));

	EXPECT_EQ(int(os.call("kill", child)), OK);
	// Forgetting the child matters because the system may give its number to another process
	// later; a second kill must not reach that one.
	EXPECT_EQ(int(os.call("kill", child)), ERR_INVALID_PARAMETER); // reaped, forgotten
	// A positive pid passes through the replacement above to the real function. The waitpid after
	// it blocks until the process is gone and collects it, so no zombie remains.
	EXPECT_EQ(kill(own, SIGKILL), 0);
	EXPECT_EQ(waitpid(own, nullptr, 0), own);

	// The guard itself is in place: signal 0 (a harmless check, should the
	// guard ever be missing) to the group is stopped and counted.
	EXPECT_EQ(kill(0, 0), -1);
	// Reads and resets in one step, so that running this test again in the same process starts
	// with the counter at 0, as the earlier check requires.
	EXPECT_EQ(group_kills_stopped.exchange(0), 1);
}

// Arguments reach the program as they are: no shell reads them.
TEST_F(CoreBind, ExecutePassesArgumentsLiterally) {
	OSBinding os;
	DVector<String> args;
	// Each argument holds something a shell would expand, split or strip: quotes, command
	// substitution in both spellings, a separator, a wildcard and a variable. Echo joins its
	// arguments with single spaces, so the expected line shows each of them unchanged.
	for (const char *a : { "a\"b", "$(id)", "`id`", "x; echo y", "'q'", "*", "$HOME" }) {
		args.push_back(a);
	}
	// Run once by full path and once by bare name, so that the lookup along PATH is covered too
	// and treats the arguments alike.
	for (const char *program : { "/bin/echo", "echo" }) {
		Array out(true);
		EXPECT_EQ(int(os.call("execute", program, args, true, out)), 0) << program;
		ASSERT_EQ(out.size(), 1);
		EXPECT_EQ(String(out[0]), "a\"b $(id) `id` x; echo y 'q' * $HOME\n") << program;
	}
}

// Lists a directory with ls, independently of the Directory class being tested, so an error there
// cannot hide itself. -A leaves out "." and ".." but shows hidden names, and ls sorts its output.
// The path is put between single quotes and so must not contain one; names have to fit the
// 512-byte line buffer. If the command cannot be started, the list is empty.
std::vector<std::string> entries_of(const std::string &p_dir) {
	std::vector<std::string> names;
	std::string cmd = "ls -A '" + p_dir + "'";
	FILE *p = popen(cmd.c_str(), "r");
	char line[512];
	while (p && fgets(line, sizeof(line), p)) {
		std::string n = line;
		n.erase(n.find_last_not_of("\n") + 1);
		names.push_back(n);
	}
	if (p) {
		pclose(p);
	}
	return names;
}

// A Directory at "res://" and a File may not climb out of the project with
// "..": each hostile call is refused with its report and touches nothing.
TEST_F(CoreBind, DirectoryAndFileStayInsideTheirRoot) {
	TempDir dir;
	mkdir(dir.path("project").c_str(), 0755);
	mkdir(dir.path("project/sub").c_str(), 0755);
	TempDir::write(dir.path("project/sub/in.txt"), { 'i' });
	TempDir::write(dir.path("outside.txt"), { 'o' });
	Globals *g = memnew(Globals);
	g->set_resource_path(dir.spath("project"));

	Ref<_Directory> d(memnew(_Directory));
	ASSERT_EQ(int(d->call("open", "res://")), OK);
	struct Case {
		const char *method;
		const char *from;
		const char *to; // second argument, or null
	};
	const Case cases[] = {
		{ "make_dir", "../x", nullptr },
		{ "make_dir", "res://../x", nullptr },
		{ "make_dir", "sub/../../x", nullptr },
		{ "make_dir", "res://sub/../../x", nullptr },
		{ "make_dir_recursive", "../x/y", nullptr },
		{ "make_dir_recursive", "res://sub/../../x", nullptr },
		{ "rename", "../outside.txt", "moved.txt" },
		{ "rename", "sub/in.txt", "../in.txt" },
		{ "rename", "sub", "res://../sub" },
		{ "remove", "../outside.txt", nullptr },
		{ "remove", "res://../outside.txt", nullptr },
		{ "copy", "res://../outside.txt", "res://copy.txt" },
		{ "copy", "res://sub/in.txt", "res://../copy.txt" },
	};
	ErrorCapture errors;
	for (const Case &c : cases) {
		errors.clear();
		// A null second argument selects the one-argument call.
		Error err = c.to ? Error(int(d->call(c.method, c.from, c.to))) : Error(int(d->call(c.method, c.from)));
		EXPECT_EQ(err, ERR_INVALID_PARAMETER) << c.method << " " << c.from;
		ASSERT_EQ(errors.count(), 1u) << c.method << " " << c.from;
		EXPECT_EQ(errors.get()[0].error, "Condition ' outside_root ' is true. returned: ERR_INVALID_PARAMETER");
		EXPECT_EQ(errors.get()[0].detail.find("Path leaves the root: "), 0u);
	}
	errors.clear();
	// The file does exist, but queries outside the root answer false, and each of them reports.
	EXPECT_FALSE(d->call("file_exists", "../outside.txt"));
	EXPECT_FALSE(d->call("dir_exists", ".."));
	EXPECT_EQ(errors.count(), 2u);

	Ref<_File> f(memnew(_File));
	for (const char *path : { "res://../outside.txt", "res://sub/../../outside.txt", "user://../../x", "user://a/../../x" }) {
		errors.clear();
		EXPECT_EQ(int(f->call("open", path, _File::WRITE)), ERR_FILE_BAD_PATH) << path;
		EXPECT_FALSE(f->call("is_open"));
		EXPECT_FALSE(f->call("file_exists", path)) << path;
		// file_exists may add reports of its own, so just a minimum is required; the first one
		// comes from the open.
		EXPECT_GE(errors.count(), 1u);
		EXPECT_EQ(errors.get()[0].error, "Condition ' outside_root ' is true. returned: ERR_FILE_BAD_PATH");
	}
	EXPECT_EQ(TempDir::read(dir.path("outside.txt")), std::vector<uint8_t>({ 'o' }));
	EXPECT_EQ(entries_of(dir.path()), std::vector<std::string>({ "outside.txt", "project" }));
	EXPECT_EQ(entries_of(dir.path("project")), std::vector<std::string>({ "sub" }));
	EXPECT_EQ(entries_of(dir.path("project/sub")), std::vector<std::string>({ "in.txt" }));

	// Inside the root, and whole paths of the file system, still work.
	errors.clear();
	// A ".." is fine as long as the path it leads to stays inside: this one makes "made" next to
	// "sub". The steps that follow build on each other, so their order matters.
	EXPECT_EQ(int(d->call("make_dir", "sub/../made")), OK);
	EXPECT_EQ(int(d->call("make_dir_recursive", "res://made/a/b")), OK);
	// A whole path is not tied to the project: this directory appears beside it, as the listing
	// below confirms.
	EXPECT_EQ(int(d->call("make_dir", dir.spath("whole"))), OK);
	EXPECT_EQ(int(d->call("rename", "sub/in.txt", "made/in.txt")), OK);
	EXPECT_EQ(int(d->call("copy", "res://made/in.txt", "res://sub/../copy.txt")), OK);
	EXPECT_EQ(int(d->call("remove", "res://made/a/b")), OK);
	ASSERT_EQ(int(f->call("open", "res://sub/../made/in.txt", _File::READ)), OK);
	EXPECT_EQ(int(f->call("get_8")), 'i');
	f->call("close");
	EXPECT_EQ(errors.count(), 0u);
	EXPECT_EQ(entries_of(dir.path()), std::vector<std::string>({ "outside.txt", "project", "whole" }));
	EXPECT_EQ(entries_of(dir.path("project")), std::vector<std::string>({ "copy.txt", "made", "sub" }));
	memdelete(g);
}

/* OS diagnostic reports */

// Stands in for the scene's texture: the reports find textures by this class
// name and ask them for "get_size" and "get_format" by name.
class ImageTexture : public Resource {
	OV_CLASS(ImageTexture, Resource);

public:
	Vector2 size;
	int format = Image::FORMAT_RGBA;
	Vector2 get_size() const { return size; }
	int get_format() const { return format; }

protected:
	static void _bind_methods() {
		ObjectTypeDB::bind_method(_MD("get_size"), &ImageTexture::get_size);
		ObjectTypeDB::bind_method(_MD("get_format"), &ImageTexture::get_format);
	}
};

// Splits at line feeds without adding an empty last entry: "a\nb\n" and "a\nb" both give two
// lines, while empty lines in between are kept. For a last line without a line feed, nl is npos;
// the count passed to substr is then larger than the rest and is clipped to it.
std::vector<std::string> lines_of(const std::string &p_text) {
	std::vector<std::string> lines;
	size_t pos = 0;
	while (pos < p_text.size()) {
		size_t nl = p_text.find('\n', pos);
		lines.push_back(p_text.substr(pos, nl - pos));
		pos = nl == std::string::npos ? p_text.size() : nl + 1;
	}
	return lines;
}

// The utf8() result is a temporary. Returning a std::string copies its bytes before it is
// destroyed, where a char pointer would dangle.
std::string u8(const String &p_text) {
	return p_text.utf8().get_data();
}

TEST_F(CoreBind, DiagnosticReportsListTexturesAndResourcesByType) {
	ObjectTypeDB::register_type<ImageTexture>();
	OSBinding os;
	struct Made {
		const char *path;
		int w, h;
	};
	// Created in this order: the two equal ones list by instance ID, so "z"
	// before "y" although the names sort the other way.
	const Made made[] = { { "res://z.tex", 16, 16 }, { "res://y.tex", 16, 16 }, { "res://b.tex", 512, 1024 }, { "res://a.tex", 1024, 1024 }, { "res://c.tex", 256, 1024 } };
	std::vector<Ref<ImageTexture>> textures;
	for (const Made &m : made) {
		Ref<ImageTexture> t(memnew(ImageTexture));
		t->size = Vector2(m.w, m.h);
		t->set_path(m.path);
		textures.push_back(t);
	}
	textures[3]->set_meta("origin", "import");

	TestOS::get()->begin_capture();
	os.call("print_all_textures_by_size");
	std::vector<std::string> got = lines_of(TestOS::get()->end_capture());
	const uint32_t KiB = 1024, MiB = 1024 * 1024;
	// The total is a line's own size plus everything listed after it. RGBA takes four bytes per
	// pixel, so 16 by 16 is 1 KiB: y has a total of 1 KiB, z 2 KiB, c 1 MiB + 2 KiB, b 3 MiB + 2
	// KiB and a 7 MiB + 2 KiB.
	auto line = [](const char *p_path, uint32_t p_size, const char *p_dims, uint32_t p_total) {
		return std::string(p_path) + " - " + u8(String::humanize_size(p_size)) + "  (" + p_dims + ") - total:" + u8(String::humanize_size(p_total));
	};
	EXPECT_EQ(got, std::vector<std::string>({
			line("res://a.tex", 4 * MiB, "1024,1024", 7 * MiB + 2 * KiB),
			line("res://b.tex", 2 * MiB, "512,1024", 3 * MiB + 2 * KiB),
			line("res://c.tex", 1 * MiB, "256,1024", 1 * MiB + 2 * KiB),
			line("res://z.tex", 1 * KiB, "16,16", 2 * KiB),
			line("res://y.tex", 1 * KiB, "16,16", 1 * KiB),
	}));
	// The helper formats sizes with the engine's own function, so one line is also checked as
	// literal text. The extra 2 KiB vanishes in the rounding to "7 MB".
	EXPECT_EQ(got[0], "res://a.tex - 4 MB  (1024,1024) - total:7 MB");

	// Matched by several names, reported once, under its own class name.
	DVector<String> types;
	types.push_back("Resource");
	types.push_back("ImageTexture");
	types.push_back("NoSuchClass");
	TestOS::get()->begin_capture();
	os.call("print_resources_by_type", types);
	got = lines_of(TestOS::get()->end_capture());
	// Five textures, one metadata line and one count line. The unknown class name adds nothing.
	ASSERT_EQ(got.size(), 7u);
	EXPECT_EQ(got.back(), "ImageTexture count: 5");
	std::vector<std::string> listed(got.begin(), got.end() - 1);
	auto origin = std::find(listed.begin(), listed.end(), "ImageTexture: res://a.tex");
	ASSERT_NE(origin, listed.end());
	// Makes sure a line follows before origin[1] is read. The metadata line has to be checked in
	// place and removed first, since the sort after it would separate it from its texture.
	ASSERT_NE(origin + 1, listed.end());
	EXPECT_EQ(origin[1], " origin: import");
	listed.erase(origin + 1);
	std::sort(listed.begin(), listed.end());
	EXPECT_EQ(listed, std::vector<std::string>({ "ImageTexture: res://a.tex", "ImageTexture: res://b.tex", "ImageTexture: res://c.tex",
							  "ImageTexture: res://y.tex", "ImageTexture: res://z.tex" }));

	TestOS::get()->begin_capture();
	os.call("print_resources_by_type", DVector<String>());
	os.call("print_resources_in_use", true);
	// Both calls share one capture, so their whole combined output is this single line.
	EXPECT_EQ(TestOS::get()->end_capture(), "ImageTexture count: 5\n");

	// The live resource report: ID and class with no separator between.
	TestOS::get()->begin_capture();
	os.call("print_all_resources");
	got = lines_of(TestOS::get()->end_capture());
	const std::string a_line = std::to_string(textures[3]->get_instance_ID()) + "ImageTexture: - res://a.tex";
	EXPECT_NE(std::find(got.begin(), got.end(), a_line), got.end());

	ErrorCapture errors;
	os.call("print_all_resources", "/nonexistent/dir/report.txt");
	os.call("dump_resources_to_file", "/nonexistent/dir/report.txt");
	// One report for each call, in call order: a file that cannot be opened ends the report and
	// does not stop the program.
	EXPECT_EQ(errors.texts(), std::vector<std::string>({ "Condition ' err!=OK ' is true.", "Condition ' !f ' is true." }));
	EXPECT_EQ(int(os.call("get_static_memory_usage")), 0);
}

/* ResourceLoader and ResourceSaver */

TEST_F(CoreBind, ResourceSaverRefusesNullAndUnknownExtensions) {
	Made<_ResourceSaver> made_saver;
	Made<_ResourceLoader> made_loader;
	_ResourceSaver &saver = *made_saver.object;
	_ResourceLoader &loader = *made_loader.object;
	ErrorCapture errors;
	// These calls go straight to the C++ methods, so the null resource arrives as an empty RES and
	// not as a Nil Variant.
	EXPECT_EQ(int(saver.save("res://x.res", RES(), 0)), ERR_INVALID_PARAMETER);
	EXPECT_EQ(saver.get_recognized_extensions(RES()).size(), 0);
	RES r(memnew(Resource));
	// Here the error is only returned; like the query for a resource that was never loaded, it
	// leaves no report, so the list below holds just the two for the null resource.
	EXPECT_EQ(int(saver.save("/tmp/never.unknown_extension", r, 0)), ERR_FILE_UNRECOGNIZED);
	EXPECT_FALSE(loader.has("res://never_loaded.res"));
	EXPECT_EQ(errors.texts(), std::vector<std::string>({
			"Condition ' p_resource.is_null() ' is true. returned: ERR_INVALID_PARAMETER",
			"Condition ' p_resource.is_null() ' is true. returned: DVector<String>()",
	}));
}

} // namespace
