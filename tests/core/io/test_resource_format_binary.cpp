#include "core/io/resource_format_binary.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <algorithm>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "core/globals.h"
#include "core/image.h"
#include "core/io/resource_loader.h"
#include "core/io/resource_saver.h"
#include "core/os/file_access.h"
#include "core/path_remap.h"
#include "tests/support/core_test_support.h"
#include "tests/support/object_test_support.h"
#include "tests/support/resource_test_support.h"
#include "tests/support/temp_dir.h"

namespace {

typedef std::vector<uint8_t> Bytes;

void put32(Bytes &r_b, uint32_t p_v) {
	for (int i = 0; i < 4; i++)
		r_b.push_back((uint8_t)(p_v >> (8 * i)));
}

void put_string(Bytes &r_b, const std::string &p_s) {
	put32(r_b, (uint32_t)p_s.size() + 1);
	r_b.insert(r_b.end(), p_s.begin(), p_s.end());
	r_b.push_back(0);
}

class ResourceFormatBinaryTest : public ObjectTest {
protected:
	TempDir dir{ "orvane_resbin" };

	void SetUp() override {
		ObjectTest::SetUp();
		BinTestResource::setup();
	}
	void TearDown() override {
		BinTestResource::teardown();
		ObjectTest::TearDown();
	}
	String path(const char *p_name) { return dir.spath(p_name); }
};

struct SaveCase {
	const char *name;
	uint32_t flags;
	const char *magic;
};

class ResourceFormatBinaryRoundTrip : public ResourceFormatBinaryTest, public ::testing::WithParamInterface<SaveCase> {};

TEST_P(ResourceFormatBinaryRoundTrip, EveryKindLoadsBackAndResavesIdentically) {
	const SaveCase &c = GetParam();
	Scene s = build_scene(path("ext.res"));
	ASSERT_TRUE(s.main.is_valid());
	String file = path("main.res");
	// The loaded copy will carry the file's path, so the original carries it
	// while it is saved: both then store their main entry the same way.
	s.main->set_path(file);
	ASSERT_EQ(ResourceSaver::save(file, s.main, c.flags), OK);
	s.main->set_path("");

	Bytes bytes = TempDir::read(dir.path("main.res"));
	ASSERT_GE(bytes.size(), 8u);
	EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), c.magic);
	if (c.flags == ResourceSaver::FLAG_SAVE_BIG_ENDIAN) {
		// The flag word itself is little-endian.
		EXPECT_EQ(Bytes(bytes.begin() + 4, bytes.begin() + 8), (Bytes{ 1, 0, 0, 0 }));
	}

	Error err;
	RES loaded_res = ResourceLoader::load(file, "", true, &err);
	ASSERT_EQ(err, OK);
	Ref<BinTestResource> loaded = loaded_res;
	ASSERT_TRUE(loaded.is_valid());

	expect_scene_loaded(s, loaded);

	// Saving what was loaded gives the same bytes.
	ASSERT_EQ(loaded->get_path(), file);
	ASSERT_EQ(ResourceSaver::save(file, loaded, c.flags), OK);
	EXPECT_EQ(TempDir::read(dir.path("main.res")), bytes);
}

INSTANTIATE_TEST_SUITE_P(Forms, ResourceFormatBinaryRoundTrip,
		::testing::Values(SaveCase{ "plain", 0, "RSRC" },
				SaveCase{ "compressed", ResourceSaver::FLAG_COMPRESS, "RSCC" },
				SaveCase{ "big_endian", ResourceSaver::FLAG_SAVE_BIG_ENDIAN, "RSRC" },
				SaveCase{ "both", ResourceSaver::FLAG_COMPRESS | ResourceSaver::FLAG_SAVE_BIG_ENDIAN, "RSCC" }),
		[](const ::testing::TestParamInfo<SaveCase> &p_info) { return std::string(p_info.param.name); });

// The whole file of a resource with one property, built byte by byte.
TEST_F(ResourceFormatBinaryTest, MinimalFileMatchesHandBuiltBytes) {
	Ref<BinTestResource> r = make_res();
	r->set("s", "abc");
	ASSERT_EQ(ResourceSaver::save(path("min.res"), r), OK);
	EXPECT_EQ(r->get_subindex(), 1); // a resource without a path is local://1

	Bytes want = { 'R', 'S', 'R', 'C' };
	for (uint32_t w : { 0u, 0u, 2u, 0u, 1u })
		put32(want, w);
	put_string(want, "BinTestResource");
	for (int i = 0; i < 16; i++)
		put32(want, 0); // metadata offset (u64) and 14 reserved words
	// Every stored property name enters the table, even those left out
	// because they hold their default (an empty name, no script).
	put32(want, 3);
	put_string(want, "resource/name");
	put_string(want, "s");
	put_string(want, "script/script");
	put32(want, 0); // no external resources
	put32(want, 1);
	put_string(want, "local://1");
	uint32_t body = (uint32_t)want.size() + 8;
	put32(want, body);
	put32(want, 0);
	put_string(want, "BinTestResource");
	put32(want, 1); // one property
	put32(want, 1); // name "s"
	put32(want, 5);
	put32(want, 4);
	want.insert(want.end(), { 'a', 'b', 'c', 0 });
	want.insert(want.end(), { 'R', 'S', 'R', 'C' });
	Bytes got = TempDir::read(dir.path("min.res"));
	EXPECT_EQ(got.size(), want.size());
	EXPECT_EQ(std::string(got.begin(), got.end()), std::string(want.begin(), want.end()));
}

// Payload bytes of single values: the property is the last thing before the
// trailing magic.
TEST_F(ResourceFormatBinaryTest, ValueEncodings) {
	Dictionary shared(true);
	shared[1] = 2;
	shared[3] = 4;
	DVector<uint8_t> five, four;
	for (int i = 0; i < 5; i++)
		five.push_back(1);
	for (int i = 0; i < 4; i++)
		four.push_back(1);
	struct Case {
		const char *name;
		Variant value;
		Bytes payload;
	} cases[] = {
		{ "empty string", String(), { 5, 0, 0, 0, 1, 0, 0, 0, 0 } },
		{ "bytes padded", five, { 31, 0, 0, 0, 5, 0, 0, 0, 1, 1, 1, 1, 1, 0, 0, 0 } },
		{ "bytes aligned", four, { 31, 0, 0, 0, 4, 0, 0, 0, 1, 1, 1, 1 } },
		{ "shared dict", shared, { 26, 0, 0, 0, 2, 0, 0, 0x80, 3, 0, 0, 0, 1, 0, 0, 0, 3, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 3, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0 } },
		{ "empty array", Array(), { 30, 0, 0, 0, 0, 0, 0, 0 } },
		{ "bool", true, { 2, 0, 0, 0, 1, 0, 0, 0 } },
		{ "real", 1.0f, { 4, 0, 0, 0, 0, 0, 0x80, 0x3f } },
	};
	for (const Case &c : cases) {
		Ref<BinTestResource> r = make_res();
		r->set("v", c.value);
		ASSERT_EQ(ResourceSaver::save(path("v.res"), r), OK) << c.name;
		Bytes file = TempDir::read(dir.path("v.res"));
		Bytes want = c.payload;
		want.insert(want.end(), { 'R', 'S', 'R', 'C' });
		ASSERT_GE(file.size(), want.size());
		EXPECT_EQ(Bytes(file.end() - want.size(), file.end()), want) << c.name;
	}

	// An absolute node path of two names and one sub-name: counts 2, 0x8001.
	Vector<StringName> names, subnames;
	names.push_back("a");
	names.push_back("b");
	subnames.push_back("c");
	Ref<BinTestResource> r = make_res();
	r->set("np", NodePath(names, subnames, true));
	ASSERT_EQ(ResourceSaver::save(path("np.res"), r), OK);
	Bytes file = TempDir::read(dir.path("np.res"));
	Bytes counts = { 22, 0, 0, 0, 2, 0, 1, 0x80 };
	EXPECT_NE(std::search(file.begin(), file.end(), counts.begin(), counts.end()), file.end());
}

Bytes save_bytes(const String &p_path, const std::string &p_fs_path, const RES &p_res, uint32_t p_flags) {
	if (ResourceSaver::save(p_path, p_res, p_flags) != OK)
		return Bytes();
	return TempDir::read(p_fs_path);
}

Error load_bytes(const TempDir &p_dir, const Bytes &p_bytes) {
	TempDir::write(p_dir.path("bad.res"), p_bytes);
	Error err = OK;
	String p;
	p.parse_utf8(p_dir.path("bad.res").c_str());
	RES r = ResourceLoader::load(p, "", true, &err);
	if (r.is_valid() && err == OK)
		return OK;
	return err == OK ? FAILED : err;
}

// Every truncation and a byte flipped at every position: a clean error or a
// resource, never a crash, overrun or runaway allocation.
TEST_F(ResourceFormatBinaryTest, TruncatedAndCorruptedFilesFailCleanly) {
	ErrorCapture quiet;
	Ref<BinTestResource> r = make_res();
	r->set("s", "text");
	DVector<int> ints;
	ints.push_back(5);
	r->set("ints", ints);
	Array a;
	a.push_back(Dictionary());
	r->set("a", a);
	for (uint32_t flags : { 0u, (uint32_t)ResourceSaver::FLAG_SAVE_BIG_ENDIAN, (uint32_t)ResourceSaver::FLAG_COMPRESS }) {
		Bytes good = save_bytes(path("good.res"), dir.path("good.res"), r, flags);
		ASSERT_FALSE(good.empty());
		ASSERT_EQ(load_bytes(dir, good), OK);
		for (size_t n = 0; n + 4 < good.size(); n++) {
			Bytes cut(good.begin(), good.begin() + n);
			EXPECT_NE(load_bytes(dir, cut), OK) << "cut at " << n;
		}
		for (size_t i = 0; i < good.size(); i++) {
			Bytes bad = good;
			bad[i] ^= 0xA5;
			load_bytes(dir, bad);
		}
	}
}

TEST_F(ResourceFormatBinaryTest, HugeCountsAndDeepNestingAreCorrupt) {
	ErrorCapture quiet;
	Ref<BinTestResource> r = make_res();
	r->set("s", "x");
	Bytes good = save_bytes(path("good.res"), dir.path("good.res"), r, 0);
	ASSERT_FALSE(good.empty());
	// The string table count sits right after the reserved words.
	size_t table = 4 + 20 + 4 + 16 + 64;
	Bytes huge = good;
	huge[table + 0] = 0xff;
	huge[table + 1] = 0xff;
	huge[table + 2] = 0xff;
	huge[table + 3] = 0x7f;
	{
		ScopedAllocFailure no_big_alloc(1000000); // a runaway resize would still be caught by the check
		EXPECT_EQ(load_bytes(dir, huge), ERR_FILE_CORRUPT);
	}

	// Arrays nested past the limit.
	Variant v = Array();
	for (int i = 0; i < ResourceInteractiveLoaderBinary::MAX_DEPTH + 4; i++) {
		Array outer;
		outer.push_back(v);
		v = outer;
	}
	Ref<BinTestResource> deep = make_res();
	deep->set("deep", v);
	EXPECT_EQ(ResourceSaver::save(path("deep.res"), deep), ERR_INVALID_DATA);
	EXPECT_FALSE(FileAccess::exists(path("deep.res")));
}

TEST_F(ResourceFormatBinaryTest, CyclesFailCleanly) {
	ErrorCapture quiet;
	Ref<BinTestResource> a = make_res();
	Ref<BinTestResource> b = make_res();
	a->set("other", b);
	b->set("other", a);

	EXPECT_TRUE(a->duplicate(true).is_null());

	// The old file stays whole when a save cannot be laid out.
	Ref<BinTestResource> plain = make_res();
	plain->set("x", 1);
	ASSERT_EQ(ResourceSaver::save(path("c.res"), plain), OK);
	Bytes before = TempDir::read(dir.path("c.res"));
	EXPECT_EQ(ResourceSaver::save(path("c.res"), a), ERR_CYCLIC_LINK);
	EXPECT_EQ(TempDir::read(dir.path("c.res")), before);
	b->set("other", Variant()); // break the cycle so both can be freed

	// Two files that need each other: a -> b -> a.
	Ref<BinTestResource> fa = make_res();
	Ref<BinTestResource> fb = make_res();
	fb->set_path(path("b.res"));
	fa->set("dep", fb);
	ASSERT_EQ(ResourceSaver::save(path("a.res"), fa), OK);
	fb->set_path("");
	fa->set_path(path("a.res"));
	fb->set("dep", fa);
	ASSERT_EQ(ResourceSaver::save(path("b.res"), fb), OK);
	fa->set_path("");
	fa->set("dep", Variant());
	fb->set("dep", Variant());

	Error err;
	RES loaded = ResourceLoader::load(path("a.res"), "", false, &err);
	EXPECT_TRUE(loaded.is_null());
	EXPECT_NE(err, OK);

	// A stored resource whose value refers to itself (the saver never writes
	// one; patched in here) is corrupt, not a reference cycle that is never
	// freed.
	Ref<BinTestResource> sub = make_res();
	sub->set("v", Vector2(7, 7));
	Ref<BinTestResource> m = make_res();
	m->set("sub", sub);
	Bytes bytes = save_bytes(path("self.res"), dir.path("self.res"), m, 0);
	Bytes vec = { 10, 0, 0, 0, 0, 0, 0xe0, 0x40, 0, 0, 0xe0, 0x40 };
	auto at = std::search(bytes.begin(), bytes.end(), vec.begin(), vec.end());
	ASSERT_NE(at, bytes.end());
	const Bytes self = { 24, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0 }; // object, internal, local index 1
	std::copy(self.begin(), self.end(), at);
	EXPECT_EQ(load_bytes(dir, bytes), ERR_FILE_CORRUPT);
}

TEST_F(ResourceFormatBinaryTest, SubIndicesAndTakeOverPaths) {
	Ref<BinTestResource> s1 = make_res(), s2 = make_res(), s3 = make_res();
	s1->set_subindex(3);
	s2->set_subindex(3);
	Ref<BinTestResource> m = make_res();
	m->set("a", s1);
	m->set("b", s2);
	m->set("c", s3);
	ASSERT_EQ(ResourceSaver::save(path("idx.res"), m), OK);
	EXPECT_EQ(s1->get_subindex(), 3);
	EXPECT_EQ(s2->get_subindex(), 4);
	EXPECT_EQ(s3->get_subindex(), 5);

	RES loaded = ResourceLoader::load(path("idx.res"), "", true);
	ASSERT_TRUE(loaded.is_valid());
	RES la = loaded->get("a");
	ASSERT_TRUE(la.is_valid());
	EXPECT_EQ(la->get_path(), path("idx.res") + "::3");
	EXPECT_EQ(la->get_subindex(), 3);
}

TEST_F(ResourceFormatBinaryTest, LoaderAndSaverRegistries) {
	Ref<BinTestResource> r = make_res();
	r->set("x", 1);
	ASSERT_EQ(ResourceSaver::save(path("CAPS.RES"), r), OK); // extension case ignored
	EXPECT_EQ(ResourceSaver::save(path("x.png"), r), ERR_FILE_UNRECOGNIZED);

	Error err = FAILED;
	RES first = ResourceLoader::load(path("CAPS.RES"), "", false, &err);
	ASSERT_TRUE(first.is_valid());
	EXPECT_EQ(err, OK);
	err = FAILED;
	RES second = ResourceLoader::load(path("CAPS.RES"), "", false, &err);
	EXPECT_EQ(second, first);
	EXPECT_EQ(err, OK); // a cache hit is a success
	EXPECT_EQ(ResourceCache::get(path("CAPS.RES")), first);
	EXPECT_EQ(ResourceLoader::get_resource_type(path("CAPS.RES")), "BinTestResource");

	Ref<ResourceInteractiveLoader> ril = ResourceLoader::load_interactive(path("CAPS.RES"));
	ASSERT_TRUE(ril.is_valid());
	EXPECT_EQ(ril->poll(), ERR_FILE_EOF);
	EXPECT_EQ(ril->get_resource(), first);

	{
		ErrorCapture capture;
		EXPECT_TRUE(ResourceLoader::load(path("none.res")).is_null());
		EXPECT_TRUE(ResourceLoader::load(path("none.xyz")).is_null());
		std::vector<std::string> details;
		for (const CapturedError &e : capture.get())
			if (e.detail != "")
				details.push_back(e.detail);
		EXPECT_EQ(details, (std::vector<std::string>{ "Failed loading resource: " + std::string(path("none.res").utf8().get_data()),
									 "No loader found for resource: " + std::string(path("none.xyz").utf8().get_data()) }));
	}

	// A failed save with the change-path flag gives the resource its old path.
	Ref<BinTestResource> kept = make_res();
	kept->set_path(path("kept.res"));
	{
		ErrorCapture quiet;
		EXPECT_NE(ResourceSaver::save(path("no/such/dir/k.res"), kept, ResourceSaver::FLAG_CHANGE_PATH), OK);
	}
	EXPECT_EQ(kept->get_path(), path("kept.res"));
	EXPECT_TRUE(ResourceCache::has(path("kept.res")));
}

// A path that climbs out of res:// or user:// is refused before any format
// sees it (they simplify paths, and would write res://x.res for
// "res://../x.res"), with the report file access gives; nothing is written.
TEST_F(ResourceFormatBinaryTest, SavePathsThatLeaveTheRootAreRefused) {
	mkdir(dir.path("project").c_str(), 0755);
	mkdir(dir.path("project/sub").c_str(), 0755);
	Globals *g = memnew(Globals);
	g->set_resource_path(dir.spath("project"));
	Ref<BinTestResource> r = make_res();
	r->set("x", 1);
	for (const char *bad : { "res://../x.res", "res://sub/../../x.res", "res://..", "user://../../x.res", "user://a/../../x.res" }) {
		ErrorCapture errors;
		EXPECT_EQ(ResourceSaver::save(String::utf8(bad), r), ERR_FILE_BAD_PATH) << bad;
		ASSERT_EQ(errors.count(), 1u) << bad;
		EXPECT_EQ(errors.get()[0].error, "Condition ' outside_root ' is true. returned: ERR_FILE_BAD_PATH");
		EXPECT_EQ(errors.get()[0].detail, std::string("Path leaves the root: ") + bad);
	}
	EXPECT_FALSE(std::filesystem::exists(dir.path("project/x.res")));
	EXPECT_FALSE(std::filesystem::exists(dir.path("x.res")));
	EXPECT_FALSE(FileAccess::exists("user://x.res"));
	// Inside the root a ".." still saves.
	EXPECT_EQ(ResourceSaver::save("res://sub/../in.res", r), OK);
	EXPECT_TRUE(std::filesystem::exists(dir.path("project/in.res")));
	memdelete(g);
}

TEST_F(ResourceFormatBinaryTest, StagedLoadCountsStagesAndStopsOnMissingDependency) {
	Ref<BinTestResource> ext = make_res();
	ASSERT_EQ(ResourceSaver::save(path("gone.res"), ext), OK);
	ext->set_path(path("gone.res"));
	Ref<BinTestResource> m = make_res();
	m->set("e", ext);
	ASSERT_EQ(ResourceSaver::save(path("m.res"), m), OK);
	ext->set_path("");
	ext = Ref<BinTestResource>();
	ASSERT_EQ(unlink(dir.path("gone.res").c_str()), 0);

	ErrorCapture quiet;
	Ref<ResourceInteractiveLoader> ril = ResourceLoader::load_interactive(path("m.res"), "", true);
	ASSERT_TRUE(ril.is_valid());
	EXPECT_EQ(ril->get_stage_count(), 2);
	EXPECT_EQ(ril->poll(), ERR_FILE_MISSING_DEPENDENCIES);
	EXPECT_EQ(ril->poll(), ERR_FILE_MISSING_DEPENDENCIES);
	EXPECT_EQ(ril->get_stage(), 0);

	ResourceLoader::abort_on_missing_resource = false;
	ril = ResourceLoader::load_interactive(path("m.res"), "", true);
	EXPECT_EQ(ril->wait(), ERR_FILE_EOF);
	ResourceLoader::abort_on_missing_resource = true;
	ASSERT_TRUE(ril->get_resource().is_valid());
	EXPECT_TRUE(RES(ril->get_resource()->get("e")).is_null());
}

TEST_F(ResourceFormatBinaryTest, RenameDependenciesRewritesAbsoluteAndRelativePaths) {
	ASSERT_EQ(mkdir(dir.path("scenes").c_str(), 0700), 0);
	Ref<BinTestResource> tex = make_res();
	ASSERT_EQ(ResourceSaver::save(path("old.res"), tex), OK);
	ASSERT_EQ(ResourceSaver::save(path("new.res"), tex), OK);
	tex->set_path(path("old.res"));

	for (uint32_t flags : { (uint32_t)ResourceSaver::FLAG_RELATIVE_PATHS, (uint32_t)ResourceSaver::FLAG_COMPRESS }) {
		Ref<BinTestResource> m = make_res();
		m->set("t", tex);
		m->set("n", NodePath("a/b"));
		String scene = path("scenes/s.res");
		ASSERT_EQ(ResourceSaver::save(scene, m, flags), OK);
		Bytes before = TempDir::read(dir.path("scenes/s.res"));

		List<String> deps;
		ResourceLoader::get_dependencies(scene, &deps, true);
		ASSERT_EQ(deps.size(), 1);
		if (flags & ResourceSaver::FLAG_RELATIVE_PATHS) {
			EXPECT_EQ(deps.front()->get(), "../old.res::BinTestResource");
		}

		Map<String, String> map;
		map[path("old.res")] = path("new.res");
		ASSERT_EQ(ResourceLoader::rename_dependencies(scene, map), OK);
		Bytes after = TempDir::read(dir.path("scenes/s.res"));
		EXPECT_EQ(std::string(after.begin(), after.begin() + 4), std::string(before.begin(), before.begin() + 4));
		deps.clear();
		ResourceLoader::get_dependencies(scene, &deps, false);
		ASSERT_EQ(deps.size(), 1);
		EXPECT_EQ(deps.front()->get(), (flags & ResourceSaver::FLAG_RELATIVE_PATHS) ? String("../new.res") : path("new.res"));

		RES loaded = ResourceLoader::load(scene, "", true);
		ASSERT_TRUE(loaded.is_valid());
		RES t = loaded->get("t");
		ASSERT_TRUE(t.is_valid());
		EXPECT_EQ(t->get_path(), path("new.res"));
		EXPECT_EQ(String(loaded->get("n")), "a/b");
		// The temporary file the rename wrote through is gone.
		std::vector<std::string> left;
		for (const auto &e : std::filesystem::directory_iterator(dir.path("scenes")))
			left.push_back(e.path().filename().string());
		EXPECT_EQ(left, std::vector<std::string>{ "s.res" });
	}
}

// The locale's replacement file is what the loaders open; the resource keeps
// the path it was asked by, and a path ending in "*" completes to a remapped
// candidate that has no file of its own.
TEST_F(ResourceFormatBinaryTest, LocaleRemapOpensTheReplacementFile) {
	if (!ObjectTypeDB::type_exists("PathRemap"))
		ObjectTypeDB::register_type<PathRemap>();
	PathRemap *pr = memnew(PathRemap);
	Ref<BinTestResource> fr = make_res();
	fr->set("word", "bonjour");
	ASSERT_EQ(ResourceSaver::save(path("hello_fr.res"), fr), OK);
	pr->add_remap(path("hello.res"), path("hello_fr.res"));

	Error err;
	RES loaded = ResourceLoader::load(path("hello.res"), "", false, &err);
	ASSERT_TRUE(loaded.is_valid());
	EXPECT_EQ(err, OK);
	EXPECT_EQ(String(loaded->get("word")), "bonjour");
	EXPECT_EQ(loaded->get_path(), path("hello.res"));
	EXPECT_EQ(ResourceLoader::find_complete_path(path("hello.*"), ""), path("hello.res"));
	loaded = RES();
	memdelete(pr);
	ErrorCapture quiet;
	EXPECT_TRUE(ResourceLoader::load(path("hello.res"), "", true).is_null()); // no remap, no file
}

} // namespace
