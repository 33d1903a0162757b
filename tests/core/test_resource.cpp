/*
 * Runs resources through dumping, path caching, deep copying and import metadata, and checks the
 * results, the state left behind and the errors reported. The cache is reached through static
 * calls and keyed by path, so the tests work on one shared cache and each uses path strings of its
 * own. Setting a path enters a resource there, and lookups and take-overs then act on that entry.
 * Calls expected to fail run under an ErrorCapture, so that their reports can be counted and
 * compared.
 */
#include "core/resource.h"

#include <gtest/gtest.h>

#include <string>

#include "core/os/os.h"
#include "tests/support/core_test_support.h"
#include "tests/support/object_test_support.h"
#include "tests/support/resource_test_support.h"
#include "tests/support/temp_dir.h"

namespace {

class ResourceTest : public ObjectTest {
protected:
	void SetUp() override {
		ObjectTest::SetUp();
		BinTestResource::setup();
	}
	// Undoes SetUp in reverse, so BinTestResource is torn down while the base fixture is still in
	// place.
	void TearDown() override {
		BinTestResource::teardown();
		ObjectTest::TearDown();
	}
};

TEST_F(ResourceTest, DumpListsEntriesThenCountsByType) {
	Ref<BinTestResource> a = Ref<BinTestResource>(memnew(BinTestResource));
	Ref<BinTestResource> b = Ref<BinTestResource>(memnew(BinTestResource));
	Ref<Resource> c = Ref<Resource>(memnew(Resource));
	a->set_path("res://dump_a");
	b->set_path("res://dump_b");
	c->set_path("res://dump_c");

	TempDir dir;
	OS::get_singleton()->dump_resources_to_file(dir.path("dump.txt").c_str());
	std::vector<uint8_t> bytes = TempDir::read(dir.path("dump.txt"));
	std::string text(bytes.begin(), bytes.end());
	EXPECT_NE(text.find("BinTestResource: res://dump_a\n"), std::string::npos);
	EXPECT_NE(text.find("Resource: res://dump_c\n"), std::string::npos);
	// a and b make 2, c makes 1. Both lines are matched as one string, which also fixes their
	// order; another listed resource of either type would change the totals.
	EXPECT_NE(text.find("BinTestResource count: 2\nResource count: 1\n"), std::string::npos);

	TestOS::get()->begin_capture();
	// Passing true keeps the totals per type but leaves out the line for each path.
	OS::get_singleton()->print_resources_in_use(true);
	std::string shown = TestOS::get()->end_capture();
	EXPECT_EQ(shown.find("res://dump_a"), std::string::npos);
	EXPECT_NE(shown.find("BinTestResource count: 2\n"), std::string::npos);
}

TEST_F(ResourceTest, CacheGetGivesAReference) {
	Ref<BinTestResource> a = Ref<BinTestResource>(memnew(BinTestResource));
	a->set_path("res://cached_a");
	Ref<Resource> got = ResourceCache::get("res://cached_a");
	EXPECT_EQ(got.ptr(), a.ptr());
	EXPECT_TRUE(ResourceCache::get("res://not_cached").is_null());
	// The entry goes because the path changes: a still holds the resource here.
	a->set_path("");
	EXPECT_FALSE(ResourceCache::has("res://cached_a"));
}

// A path held by another resource: refused without take-over (the
// resource is left without a path), taken with it (the old one loses its
// name, keeps its path string, and no longer speaks for the cache entry).
TEST_F(ResourceTest, PathConflictsAndTakeOver) {
	Ref<Resource> old = Ref<Resource>(memnew(Resource));
	old->set_path("res://conflict");
	old->set_name("old");
	{
		Ref<Resource> other = Ref<Resource>(memnew(Resource));
		other->set_path("res://before");
		// Created after the first set_path, so only the conflicting call is counted.
		ErrorCapture errors;
		other->set_path("res://conflict");
		ASSERT_EQ(errors.count(), 1u);
		EXPECT_EQ(errors.get()[0].detail, "Another resource is loaded from path: res://conflict");
		EXPECT_EQ(errors.get()[0].error, "Condition ' ResourceCache::resources.has( p_path ) ' is true.");
		EXPECT_EQ(other->get_path(), "");
		// A refused call still has an effect: the entry under the earlier path is gone as well.
		EXPECT_FALSE(ResourceCache::has("res://before"));
		EXPECT_EQ(ResourceCache::get("res://conflict").ptr(), old.ptr());
	}

	Ref<Resource> taker = Ref<Resource>(memnew(Resource));
	taker->call("take_over_path", "res://conflict");
	EXPECT_EQ(taker->get_path(), "res://conflict");
	EXPECT_EQ(ResourceCache::get("res://conflict").ptr(), taker.ptr());
	EXPECT_EQ(old->get_name(), "");
	EXPECT_EQ(old->get_path(), "res://conflict");
	// The old resource moving on, or going, leaves the taker's entry alone.
	old->set_path("res://moved");
	EXPECT_EQ(ResourceCache::get("res://conflict").ptr(), taker.ptr());
	EXPECT_EQ(ResourceCache::get("res://moved").ptr(), old.ptr());
	Ref<Resource> second_old = Ref<Resource>(memnew(Resource));
	second_old->set_path("res://second");
	Ref<Resource> second_taker = Ref<Resource>(memnew(Resource));
	// The second argument asks for the same take-over as take_over_path above.
	second_taker->set_path("res://second", true);
	// Drops the test's only Ref to the old resource, whose destruction must not remove the entry
	// now held by second_taker.
	second_old = Ref<Resource>();
	EXPECT_EQ(ResourceCache::get("res://second").ptr(), second_taker.ptr());

	// Through the script interface "set_path" never takes over.
	{
		ErrorCapture errors;
		old->call("set_path", "res://conflict");
		EXPECT_EQ(errors.count(), 1u);
		EXPECT_EQ(ResourceCache::get("res://conflict").ptr(), taker.ptr());
	}
	taker->set_path("");
	EXPECT_FALSE(ResourceCache::has("res://conflict"));
}

TEST_F(ResourceTest, DeepDuplicateCopiesChainsAndRefusesCycles) {
	Ref<BinTestResource> a = Ref<BinTestResource>(memnew(BinTestResource));
	Ref<BinTestResource> b = Ref<BinTestResource>(memnew(BinTestResource));
	a->set("child", b);
	b->set("n", 4);
	Ref<Resource> copy = a->duplicate(true);
	ASSERT_TRUE(copy.is_valid());
	Ref<Resource> child = copy->get("child");
	ASSERT_TRUE(child.is_valid());
	// A different pointer shows that the child was copied too, not shared with the original.
	EXPECT_NE(child.ptr(), b.ptr());
	EXPECT_EQ(int(child->get("n")), 4);

	// Closes the loop a -> b -> a, which a deep copy could otherwise follow without end.
	b->set("back", a);
	{
		ErrorCapture capture;
		EXPECT_TRUE(a->duplicate(true).is_null());
		EXPECT_GE(capture.count(), 1u);
	}
	// Also breaks the reference cycle, which would keep a and b alive after the test.
	b->set("back", Variant());
	EXPECT_TRUE(a->duplicate(true).is_valid()); // no state left behind
}

TEST_F(ResourceTest, ImportMetadataRecord) {
	Ref<ResourceImportMetadata> md = Ref<ResourceImportMetadata>(memnew(ResourceImportMetadata));
	md->add_source("a.png", "m1");
	md->add_source("b.png");
	md->add_source("c.png", "m3");
	// Later entries move down: [a, b, c] becomes [b, c], so index 0 is now b.png.
	md->remove_source(0);
	ASSERT_EQ(md->get_source_count(), 2);
	EXPECT_EQ(md->get_source_path(0), "b.png");
	EXPECT_EQ(md->get_source_md5(0), "");
	{
		ErrorCapture capture;
		// With two sources the valid indexes are 0 and 1; one past the end and a negative one are
		// each reported.
		md->remove_source(2);
		md->remove_source(-1);
		EXPECT_EQ(md->get_source_count(), 2);
		ASSERT_EQ(capture.count(), 2u);
		EXPECT_EQ(capture.get()[0].error, "Index p_idx out of size (sources.size()).");
	}

	// Set as z, then a, so the a, z order expected below cannot come from insertion order.
	md->set_option("z", 1);
	md->set_option("a", "x");
	md->set_option("gone", Variant()); // absent key: nothing happens
	{
		ErrorCapture capture;
		// An object is refused as an option value, and the earlier "x" stays.
		md->set_option("a", Variant(Ref<Resource>(memnew(Resource))));
		EXPECT_EQ(capture.count(), 1u);
	}
	EXPECT_EQ(String(md->get_option("a")), "x");
	List<String> keys;
	md->get_options(&keys);
	ASSERT_EQ(keys.size(), 2);
	EXPECT_EQ(keys.front()->get(), "a");
	EXPECT_EQ(keys.back()->get(), "z");

	Ref<Resource> r = Ref<Resource>(memnew(Resource));
	r->set_import_metadata(md);
	// The getter gives null even though md was just set, so a caller cannot rely on reading the
	// record back from here.
	EXPECT_TRUE(r->get_import_metadata().is_null());
}

} // namespace
