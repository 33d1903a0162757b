// ResourcePreloader: names that clash get the lowest free " N" suffix and
// never replace an entry; the stored form is sorted by String order whatever
// the key order; a malformed stored form leaves the table empty.

#include "scene/main/resource_preloader.h"

#include "tests/support/object_test_support.h"

namespace {

// The object goes straight into a RES, so the last reference frees it and no test has to call
// memdelete on it.
RES make_resource(const char *p_name) {
	RES r = RES(memnew(Resource));
	r->set_name(p_name);
	return r;
}

// The stored form is a pair, names at index 0 and resources at index 1. This reads the names in
// stored order, so the size of the result is also the number of entries in the table.
std::vector<std::string> stored_names(const ResourcePreloader &p) {
	const Array stored = p._get_resources();
	const DVector<String> names = stored[0];
	std::vector<std::string> out;
	for (int i = 0; i < names.size(); i++) {
		out.push_back(names[i].utf8().get_data());
	}
	return out;
}

class ResourcePreloaderTest : public ObjectTest {
protected:
	ResourcePreloader *pre = nullptr;
	void SetUp() override {
		ObjectTest::SetUp();
		pre = memnew(ResourcePreloader);
	}
	void TearDown() override {
		memdelete(pre);
		ObjectTest::TearDown();
	}
};

TEST_F(ResourcePreloaderTest, TakenNamesGetTheLowestFreeSuffix) {
	const RES a = make_resource("a"), b = make_resource("b");
	pre->add_resource("icon", a);
	pre->add_resource("icon", b);
	EXPECT_EQ(pre->get_resource("icon"), a);
	EXPECT_EQ(pre->get_resource("icon 2"), b);
	pre->add_resource("icon 3", a);
	// "icon", "icon 2" and "icon 3" are taken by now, so the search ends at "icon 4". A suffixed
	// name that was added directly counts as taken like one the table produced.
	pre->add_resource("icon", b);
	EXPECT_TRUE(pre->has_resource("icon 4"));
	// The suffix goes on the whole requested name. "icon 2" is not read as "icon" plus a number,
	// so the result is "icon 2 2" and not "icon 5".
	pre->add_resource("icon 2", a);
	EXPECT_TRUE(pre->has_resource("icon 2 2"));
	// The same resource twice under one name: two entries sharing it.
	pre->add_resource("shared", a);
	pre->add_resource("shared", a);
	EXPECT_EQ(pre->get_resource("shared 2"), a);
	// Seven entries: "icon", "icon 2", "icon 3", "icon 4", "icon 2 2", "shared" and "shared 2".
	EXPECT_EQ(stored_names(*pre).size(), 7u);
}

TEST_F(ResourcePreloaderTest, RenameMovesThroughAddAndOntoItselfChangesNothing) {
	const RES a = make_resource("a"), b = make_resource("b");
	pre->add_resource("x", a);
	pre->add_resource("y", b);
	pre->rename_resource("x", "y");
	EXPECT_FALSE(pre->has_resource("x"));
	EXPECT_EQ(pre->get_resource("y"), b);
	EXPECT_EQ(pre->get_resource("y 2"), a);
	// The old entry has to leave the table before the new name is sought. With "y" still present
	// and "y 2" taken, the entry would end up as "y 3".
	pre->rename_resource("y", "y");
	EXPECT_EQ(pre->get_resource("y"), b);
	EXPECT_EQ(stored_names(*pre), (std::vector<std::string>{ "y", "y 2" }));
}

TEST_F(ResourcePreloaderTest, MissingNamesAndNullResourcesReportAndChangeNothing) {
	ErrorCapture errors;
	pre->add_resource("n", RES());
	pre->remove_resource("n");
	pre->rename_resource("n", "m");
	EXPECT_TRUE(pre->get_resource("n").is_null());
	EXPECT_FALSE(pre->has_resource("n"));
	// Five calls give four messages, because has_resource answers false without a report. The
	// texts quote the conditions literally, so rewording a check in the class changes what is
	// expected here.
	EXPECT_EQ(errors.texts(), (std::vector<std::string>{
	                              "Condition ' p_resource.is_null() ' is true.",
	                              "Condition ' !resources.has(p_name) ' is true.",
	                              "Condition ' !resources.has(p_from_name) ' is true.",
	                              "Condition ' !resources.has(p_name) ' is true. returned: RES()",
	                          }));
	EXPECT_TRUE(stored_names(*pre).empty());
}

TEST_F(ResourcePreloaderTest, StoredFormIsSortedByStringOrderAndReadsBack) {
	const RES r[] = { make_resource("0"), make_resource("1"), make_resource("2"), make_resource("3") };
	pre->add_resource("zeta", r[0]);
	pre->add_resource("Alpha", r[1]);
	pre->add_resource("alpha", r[2]);
	pre->add_resource("al", r[3]);
	// Capitals sort before small letters, which puts "Alpha" first, and a prefix sorts before the
	// longer name, which puts "al" before "alpha".
	EXPECT_EQ(stored_names(*pre), (std::vector<std::string>{ "Alpha", "al", "alpha", "zeta" }));
	const Array stored = pre->_get_resources();
	// Both halves run in parallel: names[0] is "Alpha", so resource 0 must be r[1], the one added
	// under that name.
	EXPECT_EQ(RES(Array(stored[1])[0]), r[1]);

	ResourcePreloader *copy = memnew(ResourcePreloader);
	copy->_set_resources(stored);
	EXPECT_EQ(stored_names(*copy), stored_names(*pre));
	EXPECT_EQ(copy->get_resource("zeta"), r[0]);
	List<StringName> listed;
	copy->get_resource_list(&listed);
	EXPECT_EQ(listed.size(), 4);
	memdelete(copy);

	// Through the property, as scenes store it.
	ResourcePreloader *prop = memnew(ResourcePreloader);
	prop->set("resources", pre->get("resources"));
	EXPECT_EQ(stored_names(*prop), stored_names(*pre));
	memdelete(prop);
}

TEST_F(ResourcePreloaderTest, MalformedStoredFormsLeaveTheTableEmptyOrSkipBadElements) {
	const RES a = make_resource("a");
	auto filled = [&]() {
		pre->_set_resources(Array());
		pre->add_resource("keep", a);
	};
	DVector<String> two_names;
	two_names.push_back("p");
	two_names.push_back("q");
	Array one_res;
	one_res.push_back(a);
	Array with_bad;
	// The number pairs with "p" and the resource with "q", so skipping the bad element must leave
	// "q" alone.
	with_bad.push_back(Variant(5));
	with_bad.push_back(a);

	struct Case {
		const char *what;
		Array data;
		std::vector<std::string> errors;
		std::vector<std::string> names;
	};
	Array three;
	three.resize(3);
	Array lengths;
	lengths.push_back(two_names);
	lengths.push_back(one_res);
	Array bad_element;
	bad_element.push_back(two_names);
	bad_element.push_back(with_bad);
	DVector<String> same;
	same.push_back("d");
	same.push_back("d");
	Array dup_res;
	dup_res.push_back(make_resource("first"));
	dup_res.push_back(a);
	Array dup;
	dup.push_back(same);
	dup.push_back(dup_res);
	Array empty_form;
	empty_form.push_back(DVector<String>());
	empty_form.push_back(Array());

	const Case cases[] = {
		{ "three elements", three, { "Condition ' p_data.size()!=2 ' is true." }, {} },
		{ "lengths differ", lengths, { "Condition ' names.size()!=resdata.size() ' is true." }, {} },
		{ "a non-resource element", bad_element, { "Condition ' !resource.is_valid() ' is true. Continuing..:" }, { "q" } },
		{ "empty", empty_form, {}, {} },
		{ "a repeated name", dup, {}, { "d" } },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		filled();
		// The capture starts after filled(), whose reset passes an array of size 0 and so trips
		// the size check itself. "keep" has to be gone after every case, including those that fail
		// a check.
		ErrorCapture errors;
		pre->_set_resources(c.data);
		EXPECT_EQ(errors.texts(), c.errors);
		EXPECT_EQ(stored_names(*pre), c.names);
	}
	// This reads what the last case left behind, so "a repeated name" must stay last. When
	// loading, the later duplicate replaces the earlier one and gets no suffix, unlike in
	// add_resource.
	EXPECT_EQ(pre->get_resource("d"), a);
}

} // namespace
