// The core's script-facing objects, called by name through the class
// database as scripts call them.

#include "core/bind/core_bind.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/io/marshalls.h"
#include "core/os/keyboard.h"
#include "core/object_type_db.h"
#include "tests/support/core_test_support.h"
#include "tests/support/object_test_support.h"
#include "tests/support/temp_dir.h"

namespace {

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
	T *object = memnew(T);
	~Made() { memdelete(object); }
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
		// Pads count across groups: two groups ending in "==" give 6 - 4.
		{ "Zg==Zg==", 2, "f\0\0f" },
		// "=" in the first positions decodes as 0 and sets no pad.
		{ "=Q==", 1, "\x01" },
		{ "Zm9", -1, "" },      // not a multiple of 4
		{ "Zm9v\n", -1, "" },   // a line break
		{ "Zm 9", -1, "" },     // a space
		{ "Zm9*", -1, "" },     // outside the alphabet
	};
	for (const Case &c : cases) {
		unsigned len = (unsigned)strlen(c.text);
		std::vector<unsigned char> out(3 * (len / 4) + 1, 0xaa);
		int n = base64_decode(out.data(), c.text, len);
		EXPECT_EQ(n, c.result) << c.text;
		if (n >= 0) {
			EXPECT_EQ(std::string((const char *)out.data(), n), std::string(c.bytes, n)) << c.text;
		}
	}
}

TEST_F(CoreBind, MarshallsRoundTripsValuesBytesAndText) {
	Ref<_Marshalls> ref(memnew(_Marshalls));
	_Marshalls &m = *ref.ptr();
	ErrorCapture errors;
	for (const Variant &v : { Variant(1), Variant(String::utf8("héllo")), Variant(Vector2(1.5, -2)), Variant(Array()) }) {
		String text = m.call("variant_to_base64", v);
		EXPECT_EQ(m.call("base64_to_variant", text), v);
	}
	// The integer 1: type word 2, value 1, both little-endian.
	EXPECT_EQ(String(m.call("variant_to_base64", 1)), "AgAAAAEAAAA=");

	for (size_t n : { 0, 1, 2, 3, 4, 255 }) {
		std::vector<uint8_t> b(n);
		for (size_t i = 0; i < n; i++) {
			b[i] = (uint8_t)(i * 37 + 11);
		}
		String text = m.call("raw_to_base64", raw(b));
		EXPECT_EQ(text.length(), (int)(4 * ((n + 2) / 3)));
		EXPECT_EQ(bytes_of(m.call("base64_to_raw", text)), b);
	}
	EXPECT_EQ(String(m.call("utf8_to_base64", String::utf8("héllo"))), "aMOpbGxv");
	EXPECT_EQ(String(m.call("base64_to_utf8", "aMOpbGxv")), String::utf8("héllo"));
	EXPECT_EQ(String(m.call("utf8_to_base64", "")), "");
	EXPECT_EQ(errors.count(), 0u);

	// Text that does not decode gives nothing, and no value.
	EXPECT_EQ(bytes_of(m.call("base64_to_raw", "Zm9")), std::vector<uint8_t>());
	EXPECT_EQ(String(m.call("base64_to_utf8", "Zm 9")), "");
	EXPECT_EQ(m.call("base64_to_variant", "AgAA AEAAAA="), Variant());
	// The decoder's -1 reaches the value decoder as a count, which it refuses.
	EXPECT_EQ(errors.texts(), std::vector<std::string>({ "Condition ' len<4 ' is true. returned: ERR_INVALID_DATA",
			"Condition ' err!=OK ' is true. returned: Variant()" }));
}

/* File */

TEST_F(CoreBind, FileWithoutAnOpenFileAnswersNeutrally) {
	Ref<_File> f(memnew(_File));
	ErrorCapture errors;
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
	f->call("store_16", 0x0102);
	f->call("set_endian_swap", false);
	f->call("store_16", 0x0102);
	f->call("store_var", 1);
	f->call("store_pascal_string", String::utf8("hé!ab")); // five characters, six bytes
	f->call("store_buffer", raw({ 9, 8, 7, 6 }));
	f->call("close");
	EXPECT_EQ(TempDir::read(path.utf8().get_data()),
			std::vector<uint8_t>({ 1, 2, 2, 1, 8, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 6, 0, 0, 0, 'h', 0xc3, 0xa9, '!', 'a', 'b', 9, 8, 7, 6 }));

	ASSERT_EQ(int(f->call("open", path, _File::READ)), OK);
	EXPECT_EQ(int(f->call("get_16")), 0x0201);
	EXPECT_EQ(int(f->call("get_16")), 0x0102);
	EXPECT_EQ(f->call("get_var"), Variant(1));
	EXPECT_EQ(String(f->call("get_pascal_string")), String::utf8("hé!ab"));
	EXPECT_EQ(bytes_of(f->call("get_buffer", 10)), std::vector<uint8_t>({ 9, 8, 7, 6 }));
	EXPECT_EQ(bytes_of(f->call("get_buffer", 0)), std::vector<uint8_t>());
	EXPECT_EQ(bytes_of(f->call("get_buffer", -1)), std::vector<uint8_t>());
	EXPECT_EQ(int(f->call("get_error")), ERR_FILE_EOF);

	// A stored value whose body was cut short.
	f->call("seek", 4);
	f->call("close");
	ASSERT_EQ(int(f->call("open", path, _File::READ_WRITE)), OK);
	f->call("seek", 16);
	f->call("store_32", 100); // the pascal string's length word now claims 100 bytes
	f->call("seek", 16);
	EXPECT_EQ(f->call("get_var"), Variant());
	EXPECT_EQ(errors.texts(), std::vector<std::string>({
			"Condition ' p_length<0 ' is true. returned: data",
			"Condition ' buff.size() != len ' is true. returned: Variant()",
	}));
}

TEST_F(CoreBind, FileTextAndEncryptedFiles) {
	TempDir dir;
	String path = dir.path("text.txt").c_str();
	Ref<_File> f(memnew(_File));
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
	String here = d->call("get_current_dir");
	EXPECT_NE(int(d->call("open", String(dir.path("missing").c_str()))), OK);
	EXPECT_EQ(String(d->call("get_current_dir")), here);

	EXPECT_EQ(int(d->call("make_dir", "sub")), OK);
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
	ASSERT_FALSE(d->call("list_dir_begin"));
	for (String n = d->call("get_next"); n != ""; n = d->call("get_next")) {
		if (n != "." && n != "..") {
			names.push_back(std::string(n.utf8().get_data()) + (bool(d->call("current_is_dir")) ? "/" : ""));
		}
	}
	EXPECT_EQ(String(d->call("get_next")), "");
	d->call("list_dir_end");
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
	int nothing() { return 1; }

protected:
	static void _bind_methods() {
		ObjectTypeDB::bind_method(_MD("twice", "value"), &ThreadTarget::twice);
		ObjectTypeDB::bind_method(_MD("nothing"), &ThreadTarget::nothing);
	}
};

TEST_F(CoreBind, ThreadRunsAMethodAndHandsBackItsValue) {
	ObjectTypeDB::register_type<ThreadTarget>();
	ThreadTarget target;
	Ref<_Thread> t(memnew(_Thread));
	ErrorCapture errors;
	EXPECT_EQ(String(t->call("get_id")), "");
	ASSERT_EQ(int(t->call("start", &target, "twice", 21)), OK);
	EXPECT_NE(String(t->call("get_id")), "");
	// A finished run that nobody waited on still holds the object.
	EXPECT_EQ(int(t->call("start", &target, "twice", 1)), ERR_ALREADY_IN_USE);
	EXPECT_EQ(t->call("wait_to_finish"), Variant(42));
	EXPECT_FALSE(t->call("is_active"));
	EXPECT_EQ(t->call("wait_to_finish"), Variant());

	EXPECT_EQ(int(t->call("start", &target, "twice", 1, 3)), ERR_INVALID_PARAMETER);
	EXPECT_EQ(int(t->call("start", &target, "twice", 1, -1)), ERR_INVALID_PARAMETER);
	EXPECT_FALSE(t->call("is_active"));
	EXPECT_EQ(errors.texts(), std::vector<std::string>({
			"Condition ' active ' is true. returned: ERR_ALREADY_IN_USE",
			"Condition ' !thread ' is true. returned: Variant()",
			"Index p_priority out of size (3).",
			"Index p_priority out of size (3).",
	}));

	// Call failures are reported on the worker; the result is Nil.
	errors.clear();
	ASSERT_EQ(int(t->call("start", &target, "missing", 1)), OK);
	EXPECT_EQ(t->call("wait_to_finish"), Variant());
	ASSERT_EQ(int(t->call("start", &target, "nothing", 1)), OK);
	EXPECT_EQ(t->call("wait_to_finish"), Variant());
	ASSERT_EQ(errors.count(), 2u);
	EXPECT_EQ(errors.get()[0].error, "Method/Function Failed.");
	EXPECT_NE(errors.get()[0].detail.find("Could not call function 'missing'' starting thread ID: "), std::string::npos);
	EXPECT_NE(errors.get()[0].detail.find(" Reason: Method Not Found"), std::string::npos);
	EXPECT_NE(errors.get()[1].detail.find(" Reason: Too Many Arguments"), std::string::npos);
}

TEST_F(CoreBind, MutexIsRecursiveAndSemaphoreCounts) {
	Ref<_Mutex> m(memnew(_Mutex));
	m->call("lock");
	EXPECT_EQ(int(m->call("try_lock")), OK); // the holder may take it again
	int other = -1;
	std::thread([&]() { other = int(m->call("try_lock")); }).join();
	EXPECT_EQ(other, ERR_BUSY);
	m->call("unlock");
	m->call("unlock");
	std::thread([&]() {
		other = int(m->call("try_lock"));
		m->call("unlock");
	}).join();
	EXPECT_EQ(other, OK);

	Ref<_Semaphore> s(memnew(_Semaphore));
	EXPECT_EQ(int(s->call("post")), OK);
	EXPECT_EQ(int(s->call("wait")), OK);
}

/* Geometry */

TEST_F(CoreBind, GeometryReshapesResultsForScripts) {
	GeometryBinding g;
	// Circle: a segment starting inside misses; one ending on the circle hits at 1.
	EXPECT_EQ(float(g.call("segment_intersects_circle", Vector2(0, 0), Vector2(5, 0), Vector2(0, 0), 1.0)), -1.0f);
	EXPECT_EQ(float(g.call("segment_intersects_circle", Vector2(-3, 0), Vector2(-1, 0), Vector2(0, 0), 1.0)), 1.0f);
	EXPECT_EQ(float(g.call("segment_intersects_circle", Vector2(-1, 0), Vector2(1, 0), Vector2(0, 0), 1.0)), 0.0f);
	EXPECT_EQ(g.call("segment_intersects_segment_2d", Vector2(0, 0), Vector2(2, 0), Vector2(1, -1), Vector2(1, 1)), Variant(Vector2(1, 0)));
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
	DVector<Vector3> hit = g.call("segment_intersects_convex", Vector3(-2, 0, 0), Vector3(2, 0, 0), planes);
	ASSERT_EQ(hit.size(), 2);
	EXPECT_EQ(hit[0], Vector3(-1, 0, 0));
	EXPECT_EQ(hit[1], Vector3(-1, 0, 0));
	EXPECT_EQ(DVector<Vector3>(g.call("segment_intersects_convex", Vector3(-2, 0, 0), Vector3(2, 0, 0), Array())).size(), 0);
	EXPECT_EQ(g.call("ray_intersects_triangle", Vector3(0.25, 0.25, 1), Vector3(0, 0, -1), Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0)),
			Variant(Vector3(0.25, 0.25, 0)));
	EXPECT_EQ(g.call("ray_intersects_triangle", Vector3(0.25, 0.25, 1), Vector3(0, 0, 1), Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0)), Variant());

	EXPECT_EQ(DVector<int>(g.call("triangulate_polygon", Vector<Vector2>())).size(), 0);
	Vector<Vector2> square;
	for (const Vector2 &v : { Vector2(0, 0), Vector2(1, 0), Vector2(1, 1), Vector2(0, 1) }) {
		square.push_back(v);
	}
	DVector<int> tri = g.call("triangulate_polygon", square);
	EXPECT_EQ(tri.size(), 6);

	Vector<Vector2> sizes;
	sizes.push_back(Vector2(2.9, 3.9));
	sizes.push_back(Vector2(2, 3));
	Dictionary atlas = g.call("make_atlas", sizes);
	DVector<Vector2> points = atlas["points"];
	EXPECT_EQ(points.size(), 2);
	Vector2 size = atlas["size"];
	EXPECT_GE(size.x * size.y, 12); // two 2-by-3 rectangles, the fractions cut off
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

	int fps = OS::get_singleton()->get_target_fps();
	os.call("set_target_fps", -5);
	EXPECT_EQ(float(os.call("get_target_fps")), 0.0f);
	OS::get_singleton()->set_target_fps(fps);

	// A non-blocking run returns the child and one empty String of output;
	// a shared array sees it.
	Array out(true);
	out.push_back("stale");
	int pid = os.call("execute", "/bin/true", DVector<String>(), false, out);
	EXPECT_GT(pid, 0);
	EXPECT_EQ(out.size(), 1);
	EXPECT_EQ(String(out[0]), "");
	DVector<String> hi;
	hi.push_back("hi");
	Array blocking_out(true);
	EXPECT_EQ(int(os.call("execute", "/bin/echo", hi, true, blocking_out)), 0);
	EXPECT_EQ(String(blocking_out[0]), "hi\n");
	EXPECT_EQ(int(os.call("kill", 0x7ffffff0)), ERR_INVALID_PARAMETER);

	EXPECT_EQ(String(os.call("get_scancode_string", KEY_MASK_SHIFT | KEY_A)), "Shift+A");
	EXPECT_EQ(int(os.call("find_scancode_from_string", "escape")), KEY_ESCAPE);
	EXPECT_TRUE(os.call("is_debug_build"));
	EXPECT_EQ(int(os.call("native_video_play", "a", 1.0, "b", "c")), FAILED);
	EXPECT_EQ(Array(os.call("get_fullscreen_mode_list")).size(), 0);
}

/* ResourceLoader and ResourceSaver */

TEST_F(CoreBind, ResourceSaverRefusesNullAndUnknownExtensions) {
	Made<_ResourceSaver> made_saver;
	Made<_ResourceLoader> made_loader;
	_ResourceSaver &saver = *made_saver.object;
	_ResourceLoader &loader = *made_loader.object;
	ErrorCapture errors;
	EXPECT_EQ(int(saver.save("res://x.res", RES(), 0)), ERR_INVALID_PARAMETER);
	EXPECT_EQ(saver.get_recognized_extensions(RES()).size(), 0);
	RES r(memnew(Resource));
	EXPECT_EQ(int(saver.save("/tmp/never.unknown_extension", r, 0)), ERR_FILE_UNRECOGNIZED);
	EXPECT_FALSE(loader.has("res://never_loaded.res"));
	EXPECT_EQ(errors.texts(), std::vector<std::string>({
			"Condition ' p_resource.is_null() ' is true. returned: ERR_INVALID_PARAMETER",
			"Condition ' p_resource.is_null() ' is true. returned: DVector<String>()",
	}));
}

} // namespace
