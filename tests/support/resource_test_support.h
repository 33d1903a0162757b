#pragma once

// Resource fixtures for the format tests: BinTestResource (see
// bin_test_resource.h), a scene holding every value kind and the check that a
// loaded copy of it matches.

#include <gtest/gtest.h>

#include "core/image.h"
#include "tests/support/bin_test_resource.h"

inline Ref<BinTestResource> make_res() {
	return Ref<BinTestResource>(memnew(BinTestResource));
}

// A resource holding every value kind the format stores, a sub-resource
// reached twice, an external reference and resources as dictionary values.
struct Scene {
	Ref<BinTestResource> main, sub, ext;
};

inline Scene build_scene(const String &p_ext_path) {
	Scene s;
	s.ext = make_res();
	s.ext->set("label", "external");
	CHECK_COND_V(ResourceSaver::save(p_ext_path, s.ext) != OK, s);
	s.ext->set_path(p_ext_path);

	s.sub = make_res();
	s.sub->set("weight", 2.5f);

	Ref<BinTestResource> m = make_res();
	m->set("nil", Variant());
	m->set("bool", true);
	m->set("int", -7);
	m->set("real", 0.25f);
	m->set("string", String::utf8("h\xc3\xa9llo"));
	m->set("empty", "");
	m->set("v2", Vector2(1, 2));
	m->set("rect", Rect2(1, 2, 3, 4));
	m->set("v3", Vector3(1, 2, 3));
	m->set("plane", Plane(Vector3(0, 1, 0), 5));
	m->set("quat", Quat(0.5, 0.5, 0.5, 0.5));
	m->set("aabb", AABB(Vector3(1, 2, 3), Vector3(4, 5, 6)));
	m->set("m3", Matrix3(1, 2, 3, 4, 5, 6, 7, 8, 9));
	Transform t;
	t.basis = Matrix3(1, 0, 0, 0, 0, -1, 0, 1, 0);
	t.origin = Vector3(7, 8, 9);
	m->set("xform", t);
	m->set("m32", Matrix32(Vector2(1, 2), Vector2(3, 4), Vector2(5, 6)));
	m->set("color", Color(0.1, 0.2, 0.3, 0.4));
	DVector<uint8_t> pixels;
	for (int i = 0; i < 2 * 2 * 3; i++)
		pixels.push_back((uint8_t)(i * 9));
	m->set("image", Image(2, 2, 0, Image::FORMAT_RGB, pixels));
	m->set("np", NodePath("/root/a:b"));
	m->set("np_rel", NodePath("x/y"));
	m->set("sub", s.sub);
	m->set("ext", s.ext);
	// One entry per dictionary: the order of several keys is the
	// dictionary's own business and may differ between a dictionary and its
	// reloaded copy, which would make the byte comparison meaningless.
	Dictionary d(true);
	d["res"] = s.sub;
	m->set("dict", d);
	Dictionary d_ext;
	d_ext["ext"] = s.ext;
	m->set("dict_ext", d_ext);
	Array a;
	a.push_back(s.sub);
	a.push_back("two");
	Array inner;
	inner.push_back(Vector3(1, 1, 1));
	a.push_back(inner);
	m->set("array", a);
	DVector<uint8_t> raw;
	for (int i = 0; i < 5; i++)
		raw.push_back((uint8_t)(250 + i));
	m->set("raw", raw);
	DVector<int> ints;
	ints.push_back(1);
	ints.push_back(-2);
	ints.push_back(0x12345678);
	m->set("ints", ints);
	DVector<real_t> reals;
	reals.push_back(1.5);
	reals.push_back(-0.125);
	m->set("reals", reals);
	DVector<String> strings;
	strings.push_back("a");
	strings.push_back("");
	strings.push_back("ccc");
	m->set("strings", strings);
	DVector<Vector2> v2s;
	v2s.push_back(Vector2(1, 2));
	m->set("v2s", v2s);
	DVector<Vector3> v3s;
	v3s.push_back(Vector3(1, 2, 3));
	v3s.push_back(Vector3(-1, -2, -3));
	m->set("v3s", v3s);
	DVector<Color> colors;
	colors.push_back(Color(1, 0, 0, 1));
	m->set("colors", colors);
	s.main = m;
	return s;
}

// Compared as values; images and node paths are compared field by field below.
inline const char *const plain_props[] = { "nil", "bool", "int", "real", "string", "empty", "v2", "rect", "v3", "plane",
	                                       "quat", "aabb", "m3", "xform", "m32", "color", "raw", "ints", "reals", "strings",
	                                       "v2s", "v3s", "colors" };

// The loaded copy of build_scene's main resource holds the same values, one
// object for the sub-resource however often it is referred to, and the
// cached external resource itself.
inline void expect_scene_loaded(const Scene &s, const Ref<BinTestResource> &loaded) {
	for (const char *p : plain_props) {
		EXPECT_TRUE(bool(Variant(loaded->get(p)) == s.main->get(p))) << p << ": " << String(Variant(loaded->get(p))).utf8().get_data() << " vs " << String(s.main->get(p)).utf8().get_data();
	}
	for (const char *p : { "np", "np_rel" }) {
		EXPECT_EQ(String(loaded->get(p)), String(s.main->get(p))) << p;
		EXPECT_EQ(NodePath(loaded->get(p)).is_absolute(), NodePath(s.main->get(p)).is_absolute()) << p;
	}
	Image img = loaded->get("image");
	Image want_img = s.main->get("image");
	EXPECT_EQ(img.get_width(), 2);
	EXPECT_EQ(img.get_format(), Image::FORMAT_RGB);
	EXPECT_TRUE(bool(Variant(img.get_data()) == Variant(want_img.get_data())));
	RES sub = loaded->get("sub");
	ASSERT_TRUE(sub.is_valid());
	EXPECT_EQ(float(sub->get("weight")), 2.5f);
	Array a = loaded->get("array");
	ASSERT_EQ(a.size(), 3);
	EXPECT_EQ(RES(a[0]), sub); // one object however often it is referred to
	EXPECT_EQ(String(a[1]), "two");
	Dictionary d = loaded->get("dict");
	EXPECT_TRUE(d.is_shared());
	EXPECT_EQ(RES(d["res"]), sub);
	Dictionary d_ext = loaded->get("dict_ext");
	EXPECT_FALSE(d_ext.is_shared());
	EXPECT_EQ(RES(d_ext["ext"]), RES(s.ext)); // the cached external resource itself
	EXPECT_EQ(RES(loaded->get("ext")), RES(s.ext));
}
