/*
 * Checks how a node path is read from text, printed, compared, hashed, rebuilt from its parts and
 * turned into a relative path. Small helpers convert names, subnames and text to standard strings,
 * so that table rows compare as a whole and failures print readably. Two paths may print alike and
 * still be unequal, which is why text and equality are tested apart. Refused input is observed
 * through ErrorCapture, which has to be alive before the failing call.
 */
#include "core/node_path.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/hash_map.h"
#include "tests/support/core_test_support.h"
#include "tests/support/string_test_util.h"

namespace {

// Collects only the parts between slashes. A leading slash shows up in is_absolute() instead.
std::vector<std::string> names_of(const NodePath &p_path) {
	std::vector<std::string> out;
	for (int i = 0; i < p_path.get_name_count(); i++) {
		out.push_back(u8(p_path.get_name(i)));
	}
	return out;
}

// Leaves out the property, which is kept apart: "a:b:c" gives only "b" here, and "c" comes from
// get_property().
std::vector<std::string> subnames_of(const NodePath &p_path) {
	std::vector<std::string> out;
	for (int i = 0; i < p_path.get_subname_count(); i++) {
		out.push_back(u8(p_path.get_subname(i)));
	}
	return out;
}

std::string text_of(const NodePath &p_path) {
	return u8(p_path);
}

} // namespace

// Empty parts between slashes are dropped, so "a//b/" becomes "a/b". After a colon a slash is
// ordinary text, and the last part behind a colon is the property, with those before it being
// subnames.
TEST(NodePath, Parsing) {
	struct Case {
		const char *text;
		// Not the same as having no names: "/" and ":p" have none and are not empty, while ":s:"
		// ends up empty because its property text is empty.
		bool empty;
		bool absolute;
		std::vector<std::string> names;
		std::vector<std::string> subnames;
		const char *property;
		const char *text_form;
	};
	const Case cases[] = {
		{ "", true, false, {}, {}, "", "" },
		{ "/", false, true, {}, {}, "", "/" },
		{ "a", false, false, { "a" }, {}, "", "a" },
		{ "a//b/", false, false, { "a", "b" }, {}, "", "a/b" },
		{ "//x//", false, true, { "x" }, {}, "", "/x" },
		{ "../x", false, false, { "..", "x" }, {}, "", "../x" },
		{ "./.", false, false, { ".", "." }, {}, "", "./." },
		{ "a:b", false, false, { "a" }, {}, "b", "a:b" },
		{ "a:b:c", false, false, { "a" }, { "b" }, "c", "a:b:c" },
		{ "a:", false, false, { "a" }, {}, "", "a" },
		{ ":p", false, false, {}, {}, "p", ":p" },
		{ ":s:", true, false, {}, {}, "", "" },
		{ "a:b/c:d/e", false, false, { "a" }, { "b/c" }, "d/e", "a:b/c:d/e" },
		{ "/root/Player/Sprite:texture:size", false, true, { "root", "Player", "Sprite" }, { "texture" }, "size", "/root/Player/Sprite:texture:size" },
		{ "/:x", false, true, {}, {}, "x", "/:x" },
	};
	for (const Case &c : cases) {
		NodePath p{ String(c.text) };
		EXPECT_EQ(p.is_empty(), c.empty) << c.text;
		EXPECT_EQ(p.is_absolute(), c.absolute) << c.text;
		EXPECT_EQ(names_of(p), c.names) << c.text;
		EXPECT_EQ(subnames_of(p), c.subnames) << c.text;
		EXPECT_EQ(u8(p.get_property()), c.property) << c.text;
		EXPECT_EQ(text_of(p), c.text_form) << c.text;
	}
}

TEST(NodePath, EmptySubnameIsRefused) {
	for (const char *text : { "a::b", "::", "x:y::", "/a:b::c" }) {
		ErrorCapture errors;
		// The braces are needed: with parentheses, NodePath p(String(text)) would declare a
		// function.
		NodePath p{ String(text) };
		EXPECT_TRUE(p.is_empty()) << text;
		// One error for each path, also for "::" and "x:y::", where more than one part is empty.
		ASSERT_EQ(errors.count(), 1u) << text;
		EXPECT_EQ(errors.texts()[0], "Method/Function Failed.");
		EXPECT_EQ(errors.get()[0].function, "NodePath");
		EXPECT_EQ(errors.get()[0].detail, std::string("Invalid NodePath: ") + text);
	}
}

TEST(NodePath, EqualityAndHash) {
	NodePath a{ String("/root/a:s:p") };
	NodePath b{ String("/root/a:s:p") };
	EXPECT_TRUE(a == b);
	EXPECT_EQ(a.hash(), b.hash());

	NodePath ab{ String("a/b") };
	NodePath ba{ String("b/a") };
	EXPECT_TRUE(ab != ba);
	// Xor ignores order, so swapped names collide. That is allowed, because equality still tells
	// the two paths apart.
	EXPECT_EQ(ab.hash(), ba.hash());

	// The hash: absolute flag xor the names' hashes xor the property's.
	EXPECT_EQ(a.hash(), 1u ^ StringName("root").hash() ^ StringName("a").hash() ^ StringName("s").hash() ^ StringName("p").hash());
	EXPECT_EQ(NodePath().hash(), 0u);

	// "a:" has a property interned from the empty text: it prints like "a"
	// and hashes like it, but is not equal to it.
	NodePath a_colon{ String("a:") };
	NodePath plain_a{ String("a") };
	EXPECT_EQ(text_of(a_colon), "a");
	EXPECT_TRUE(a_colon != plain_a);
	EXPECT_EQ(a_colon.hash(), plain_a.hash());

	// Differences in each part.
	const char *others[] = { "root/a:s:p", "/root/b:s:p", "/root/a:t:p", "/root/a:s:q", "/root:s:p", "/root/a:s:x:p" };
	// Each text changes one thing about a: the leading slash, a name, the subname, the property,
	// or the number of names or subnames.
	for (const char *o : others) {
		EXPECT_TRUE(a != NodePath(String(o))) << o;
	}
	EXPECT_TRUE(NodePath() == NodePath());
	EXPECT_TRUE(NodePath() != a);
	EXPECT_TRUE(a != NodePath());

	// Copies share, and compare equal.
	NodePath c = a;
	NodePath d;
	d = c;
	// Assigning a path to itself must not release the shared data before taking it again.
	d = d;
	EXPECT_TRUE(d == a);
}

TEST(NodePath, BuiltFromParts) {
	Vector<StringName> names;
	names.push_back(StringName("root"));
	names.push_back(StringName("x"));
	Vector<StringName> subs;
	subs.push_back(StringName("s"));

	NodePath p(names, subs, true, "prop");
	EXPECT_EQ(text_of(p), "/root/x:s:prop");
	EXPECT_TRUE(p == NodePath(String("/root/x:s:prop")));

	// An empty property text is a name interned from the empty text.
	NodePath q(names, false);
	EXPECT_EQ(text_of(q), "root/x");
	EXPECT_TRUE(q != NodePath(String("root/x")));
	// Shows which path q really is: a trailing colon gives the same empty-text property, while
	// plain "root/x" has no property at all.
	EXPECT_TRUE(q == NodePath(String("root/x:")));

	// No names: the empty path, whatever else is given.
	EXPECT_TRUE(NodePath(Vector<StringName>(), subs, true, "p").is_empty());
	EXPECT_TRUE(NodePath(Vector<StringName>(), false).is_empty());

	// from_parts gives back a path equal to the one the parts came from,
	// also without names and with no property at all.
	const char *texts[] = { "", "/", ":p", "/:p", ":s:p", "a", "a:", "/root/x:s:prop" };
	for (const char *t : texts) {
		SCOPED_TRACE(t);
		const NodePath src{ String(t) };
		// Unlike the constructor, from_parts keeps paths without names, such as "/" and ":p", and
		// does not turn a missing property into an empty-text one.
		const NodePath rebuilt = NodePath::from_parts(src.get_names(), src.get_subnames(), src.is_absolute(), src.get_property());
		EXPECT_TRUE(rebuilt == src);
		EXPECT_EQ(rebuilt.is_empty(), src.is_empty());
		EXPECT_EQ(text_of(rebuilt), text_of(src));
	}
	// A subname alone does not make a path: without names, a property or the absolute flag the
	// result is empty.
	EXPECT_TRUE(NodePath::from_parts(Vector<StringName>(), subs, false, StringName()).is_empty());
}

// Each name left in the starting path after the common part becomes one "..", and then the rest of
// the target follows. From /root/a/b to /root/a/c/d only b is left over, which gives "../c/d".
// Equal paths give ".".
TEST(NodePath, RelPathTo) {
	struct Case {
		const char *from;
		const char *to;
		const char *text;
	};
	const Case cases[] = {
		{ "/root/a/b", "/root/a/c/d", "../c/d" },
		{ "/root/a", "/root/a", "." },
		{ "/root/a", "/root/a/b:s:p", "b:s:p" },
		{ "/x", "/y", "../y" },
		{ "/root/a/b", "/root", "../.." },
	};
	for (const Case &c : cases) {
		NodePath r = NodePath(String(c.from)).rel_path_to(NodePath(String(c.to)));
		EXPECT_EQ(text_of(r), c.text) << c.from << " -> " << c.to;
		EXPECT_FALSE(r.is_absolute());
	}
	// Without a property in the operand the result has the empty-text one.
	NodePath r = NodePath(String("/root/a")).rel_path_to(NodePath(String("/root/a/c")));
	// The result prints as "c" but differs from that path in its property, so compare such results
	// by text.
	EXPECT_TRUE(r != NodePath(String("c")));

	ErrorCapture errors;
	// Both paths have to be absolute; the two calls break this rule on one side each.
	EXPECT_TRUE(NodePath(String("a")).rel_path_to(NodePath(String("/b"))).is_empty());
	EXPECT_TRUE(NodePath(String("/a")).rel_path_to(NodePath(String("b"))).is_empty());
	ASSERT_EQ(errors.count(), 2u);
	EXPECT_EQ(errors.texts()[0], "Condition ' !is_absolute() ' is true. returned: NodePath()");
	EXPECT_EQ(errors.texts()[1], "Condition ' !p_np.is_absolute() ' is true. returned: NodePath()");
	EXPECT_EQ(errors.get()[0].function, "rel_path_to");
}

TEST(NodePath, CheckedAccess) {
	NodePath empty;
	NodePath p{ String("a/b:s") };
	ErrorCapture errors;
	EXPECT_TRUE(empty.get_name(0) == StringName());
	EXPECT_TRUE(p.get_name(2) == StringName());
	EXPECT_TRUE(p.get_name(-1) == StringName());
	EXPECT_TRUE(empty.get_subname(0) == StringName());
	// In "a/b:s" the only part after the colon is the property, so there is no subname 0 to read.
	EXPECT_TRUE(p.get_subname(0) == StringName());
	const std::vector<std::string> expected = {
		"Condition ' !data ' is true. returned: StringName()",
		"Index p_idx out of size (data->path.size()).",
		"Index p_idx out of size (data->path.size()).",
		"Condition ' !data ' is true. returned: StringName()",
		"Index p_idx out of size (data->subpath.size()).",
	};
	// The errors stand in the order of the five calls above. An empty path is caught by the
	// missing data before its index is looked at.
	EXPECT_EQ(errors.texts(), expected);
	EXPECT_EQ(errors.get()[0].function, "get_name");
	EXPECT_EQ(errors.get()[4].function, "get_subname");

	EXPECT_EQ(empty.get_names().size(), 0);
	EXPECT_EQ(empty.get_subnames().size(), 0);
	EXPECT_EQ(empty.get_name_count(), 0);
	EXPECT_FALSE(empty.is_absolute());
	EXPECT_TRUE(empty.get_property() == StringName());
	EXPECT_EQ(p.get_names().size(), 2);
	EXPECT_TRUE(p.get_property() == "s");
}

TEST(NodePath, DefaultHasherUsesTheText) {
	NodePath p{ String("/a/b:c") };
	// This hash is taken from the printed text and is separate from NodePath::hash(), which
	// combines the hashes of the parts.
	EXPECT_EQ(HashMapHahserDefault::hash(p), String("/a/b:c").hash());
	HashMap<NodePath, int> m;
	m[p] = 3;
	// The key is a second path built from the same text, so it finds the entry by hash and
	// equality and not by shared data.
	EXPECT_EQ(m[NodePath(String("/a/b:c"))], 3);
	EXPECT_EQ(m.getptr(NodePath(String("/a/b"))), nullptr);
}
