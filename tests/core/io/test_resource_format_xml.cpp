/*
 * Checks the XML resource format by saving and loading small resources in a temporary folder, then
 * comparing values, whole texts or error codes. Documents are either written by hand and passed
 * through load_text(), or produced by ResourceSaver from a resource built in the test;
 * ResourceLoader reads both back. A path belongs to one living resource at a time, so several
 * tests clear it on one object before the next takes it. Saved texts are compared byte for byte,
 * which makes spacing and number printing part of what is checked. The truncation test skips the
 * disk and feeds ResourceInteractiveLoaderXML from memory.
 */
#include "core/io/resource_format_xml.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <filesystem>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "core/io/file_access_memory.h"
#include "core/io/resource_loader.h"
#include "core/io/resource_saver.h"
#include "tests/support/core_test_support.h"
#include "tests/support/object_test_support.h"
#include "tests/support/resource_test_support.h"
#include "tests/support/temp_dir.h"

namespace {

typedef std::vector<uint8_t> Bytes;

std::string text_of(const Bytes &p_b) {
	return std::string(p_b.begin(), p_b.end());
}

Bytes bytes_of(const std::string &p_s) {
	return Bytes(p_s.begin(), p_s.end());
}

std::string utf8(const String &p_s) {
	return p_s.utf8().get_data();
}

// The first line the saver must produce, and one the loader is strict about: the same line with
// "utf-8" in lower case is refused in the malformed cases below.
const std::string header = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n";
// The saver writes this text into the root tag, so the golden and rename tests must match it
// exactly; a change of engine version means changing it here. Loading does not need it, as
// doc_with() leaves it out.
const std::string version_name = "version_name=\"Orvane Engine v2.0.alpha.custom_build\"";

// A document whose main resource holds the given property elements.
std::string doc_with(const std::string &p_properties) {
	return header + "<resource_file type=\"BinTestResource\" subresource_count=\"1\" version=\"2.0\">\n\t<main_resource>\n" +
	       p_properties + "\n\t</main_resource>\n</resource_file>";
}

class ResourceFormatXMLTest : public ObjectTest {
protected:
	// gtest builds a new fixture object for each test, so each test has its own TempDir. The tests
	// that list the folder at their end expect only files they wrote themselves.
	TempDir dir{ "orvane_resxml" };

	void SetUp() override {
		// The base is set up before the test resource type and torn down after it, so the type is
		// in use only while ObjectTest's own setup is in force.
		ObjectTest::SetUp();
		BinTestResource::setup(true);
	}
	void TearDown() override {
		BinTestResource::teardown();
		ObjectTest::TearDown();
	}
	String path(const char *p_name) { return dir.spath(p_name); }
	std::string read(const char *p_name) { return text_of(TempDir::read(dir.path(p_name))); }

	// Writes p_text as p_name and loads it uncached.
	RES load_text(const char *p_name, const std::string &p_text, Error *r_err) {
		// Callers reuse one file name for many texts, so the load below has to bypass the cache or
		// a later case could get an earlier case's resource.
		TempDir::write(dir.path(p_name), bytes_of(p_text));
		*r_err = FAILED;
		return ResourceLoader::load(path(p_name), "", true, r_err);
	}
};

TEST_F(ResourceFormatXMLTest, EveryKindLoadsBackAndResavesIdentically) {
	Scene s = build_scene(path("ext.res"));
	ASSERT_TRUE(s.main.is_valid());
	String file = path("main.xml");
	s.main->set_path(file);
	ASSERT_EQ(ResourceSaver::save(file, s.main), OK);
	// The original lets go of the path so that the loaded copy can hold it; the get_path() check
	// below and the resave to the same file depend on that.
	s.main->set_path("");
	std::string text = read("main.xml");
	ASSERT_EQ(text.substr(0, header.size()), header);

	Error err;
	Ref<BinTestResource> loaded = ResourceLoader::load(file, "", true, &err);
	ASSERT_EQ(err, OK);
	ASSERT_TRUE(loaded.is_valid());
	expect_scene_loaded(s, loaded);

	ASSERT_EQ(loaded->get_path(), file);
	ASSERT_EQ(ResourceSaver::save(file, loaded), OK);
	EXPECT_EQ(read("main.xml"), text);

	// Through the binary format and back: the same text.
	ASSERT_EQ(ResourceSaver::save(path("main.res"), loaded), OK);
	Ref<BinTestResource> from_binary = ResourceLoader::load(path("main.res"), "", true, &err);
	ASSERT_EQ(err, OK);
	ASSERT_TRUE(from_binary.is_valid());
	// The path moves from one copy to the other before the save, so from_binary is saved under the
	// same conditions as the original was and the texts can be compared directly.
	loaded->set_path("");
	from_binary->set_path(file);
	ASSERT_EQ(ResourceSaver::save(file, from_binary), OK);
	EXPECT_EQ(read("main.xml"), text);
}

// The whole document of a small resource, written out by hand.
TEST_F(ResourceFormatXMLTest, GoldenDocument) {
	Ref<BinTestResource> ext = make_res();
	ASSERT_EQ(ResourceSaver::save(path("ext.res"), ext), OK);
	ext->set_path(path("ext.res"));
	Ref<BinTestResource> sub = make_res();
	sub->set("w", 0.5);
	Ref<BinTestResource> m = make_res();
	m->set("sub", sub);
	m->set("ext", ext);
	m->set("q", Quat(0, 0, 0, 1));
	Array a;
	a.push_back(1);
	// A null resource is written as an element with an empty name and no line break after it,
	// which is why the string that follows sits on the same line in the expected text.
	a.push_back(RES());
	a.push_back("x");
	m->set("a", a);
	Dictionary d;
	// Keys go in as 2, 1, 0.5 and are expected as 1, 2, 0.5. The saved order is thus neither
	// insertion order nor plain numeric order: the integers come sorted, then the real.
	d[2] = "b";
	// Covers both kinds of escape: "<" becomes the named entity &lt; and the line feed becomes
	// &#000a;, a reference with four hexadecimal digits.
	d[1] = "a<\n";
	d[0.5] = Vector2(0.1, 1e6);
	m->set("d", d);
	DVector<int> ia;
	ia.push_back(1);
	ia.push_back(-2);
	m->set("ia", ia);
	// Reals are printed with six significant digits, so one third is stored as 0.333333 and 1e6
	// above as 1e+06.
	m->set("r", 1.0 / 3.0);
	m->set("empty_ints", DVector<int>());
	// A property set to nil still gets its element, and so do the empty array before it and the
	// empty image after it.
	m->set("nil", Variant());
	m->set("img", Image());
	ASSERT_EQ(ResourceSaver::save(path("g.xml"), m), OK);

	// The subresource_count of 3 is one external resource, one stored sub-resource and the main
	// resource. Properties appear in the order they were set. Blanks are exact too, such as the
	// two spaces inside an element without text and the tabs before the numbers of an int_array.
	const std::string want = header +
	                         "<resource_file type=\"BinTestResource\" subresource_count=\"3\" version=\"2.0\" " + version_name + ">\n"
	                                                                                                                             "\t<ext_resource path=\"" +
	                         utf8(path("ext.res")) + "\" type=\"BinTestResource\" index=\"0\"></ext_resource>\n"
	                                                 "\t<resource type=\"BinTestResource\" path=\"local://1\">\n"
	                                                 "\t\t<real name=\"w\"> 0.5 </real>\n"
	                                                 "\n"
	                                                 "\t</resource>\n"
	                                                 "\t<main_resource>\n"
	                                                 "\t\t<resource name=\"sub\" resource_type=\"BinTestResource\" path=\"local://1\">  </resource>\n"
	                                                 "\t\t<resource name=\"ext\" external=\"0\">  </resource>\n"
	                                                 "\t\t<quaternion name=\"q\"> 0, 0, 0, 1,  </quaternion>\n"
	                                                 "\t\t<array name=\"a\" len=\"3\" shared=\"false\">\n"
	                                                 "\t\t\t<int> 1 </int>\n"
	                                                 "\t\t\t<resource name=\"\"></resource>\t\t\t<string> \"x\" </string>\n"
	                                                 "\t\t</array>\n"
	                                                 "\t\t<dictionary name=\"d\" shared=\"false\">\n"
	                                                 "\t\t\t<int> 1 </int>\n"
	                                                 "\t\t\t<string> \"a&lt;&#000a;\" </string>\n"
	                                                 "\t\t\t<int> 2 </int>\n"
	                                                 "\t\t\t<string> \"b\" </string>\n"
	                                                 "\t\t\t<real> 0.5 </real>\n"
	                                                 "\t\t\t<vector2> 0.1, 1e+06 </vector2>\n"
	                                                 "\t\t</dictionary>\n"
	                                                 "\t\t<int_array name=\"ia\" len=\"2\"> \t\t\t1, -2 </int_array>\n"
	                                                 "\t\t<real name=\"r\"> 0.333333 </real>\n"
	                                                 "\t\t<int_array name=\"empty_ints\" len=\"0\"> \t\t\t </int_array>\n"
	                                                 "\t\t<nil name=\"nil\">  </nil>\n"
	                                                 "\t\t<image name=\"img\"></image>\n"
	                                                 "\t</main_resource>\n"
	                                                 "</resource_file>";
	EXPECT_EQ(read("g.xml"), want);
	EXPECT_EQ(sub->get_subindex(), 1);
}

// One property element named "v" and the value it must load as.
struct ValueCase {
	const char *name;
	std::string element;
	Variant want;
};

TEST_F(ResourceFormatXMLTest, ValueTexts) {
	DVector<int> ints;
	ints.push_back(1);
	ints.push_back(2);
	ints.push_back(3);
	DVector<int> ints_short = ints;
	// An int_array with fewer numbers than its len keeps that length and is filled with zeros: "1,
	// 2" with len 3 gives 1, 2, 0.
	ints_short.set(2, 0);
	DVector<uint8_t> raw;
	raw.push_back(0x0a);
	raw.push_back(0xff);
	DVector<String> strings;
	strings.push_back(" a&b ");
	strings.push_back("");
	Array two;
	two.push_back(1);
	two.push_back(2);
	DVector<Color> colors;
	colors.push_back(Color(1, 0, 0, 1));
	colors.push_back(Color(0, 0.5, 0, 1));
	// These texts are irregular yet must load without an error. Where the count is off, numbers
	// missing from a vector3 become 0 and surplus ones are ignored, as are surplus array elements.
	// A bool is true for "TRUE" or "1" but false for "yes", and 12.7 read as an int is cut to 12.
	// Elements that yield no value, such as an undeclared external index, leave the property nil
	// and do not stop the load.
	const ValueCase cases[] = {
		{ "bool TRUE", "<bool name=\"v\"> TRUE </bool>", true },
		{ "bool 1", "<bool name=\"v\"> 1 </bool>", true },
		{ "bool False", "<bool name=\"v\"> False </bool>", false },
		{ "bool text", "<bool name=\"v\"> yes </bool>", false },
		{ "int 12.7", "<int name=\"v\"> 12.7 </int>", 12 },
		{ "int -5", "<int name=\"v\"> -5 </int>", -5 },
		{ "string blanks and entities", "<string name=\"v\"> \"  a &amp; b&#0009; \" </string>", String("  a & b\t ") },
		{ "string stray quote dropped", "<string name=\"v\"> \"a\"b\" </string>", String("ab") },
		{ "empty string", "<string name=\"v\"> \"\" </string>", String() },
		{ "vector3 short", "<vector3 name=\"v\"> 1, 2 </vector3>", Vector3(1, 2, 0) },
		{ "vector3 long", "<vector3 name=\"v\"> 1, 2, 3, 4 </vector3>", Vector3(1, 2, 3) },
		{ "int_array mixed separators", "<int_array name=\"v\" len=\"3\"> 1 2,\n\t3</int_array>", ints },
		{ "int_array short", "<int_array name=\"v\" len=\"3\"> 1, 2 </int_array>", ints_short },
		{ "color_array end tag right after", "<color_array name=\"v\" len=\"2\"> 1, 0, 0, 1, 0, 0.5, 0, 1</color_array>", colors },
		{ "raw_array either case", "<raw_array name=\"v\" len=\"2\"> 0aFf </raw_array>", raw },
		{ "string_array", "<string_array name=\"v\" len=\"2\">\n<string> \" a&amp;b \" </string>\n<string> \"\" </string>\n</string_array>", strings },
		{ "array surplus dropped", "<array name=\"v\" len=\"2\" shared=\"1\"><int> 1 </int><int> 2 </int><int> 3 </int></array>", two },
		{ "image without attributes", "<image name=\"v\"></image>", Variant() },
		{ "image of size zero", "<image name=\"v\" encoding=\"raw\" width=\"0\" height=\"0\" mipmaps=\"0\" format=\"rgb\"></image>", Image() },
		{ "input event", "<input_event name=\"v\"> Key </input_event>", Variant() },
		{ "external index undeclared", "<resource name=\"v\" external=\"7\">  </resource>", Variant() },
	};
	ErrorCapture quiet;
	for (const ValueCase &c : cases) {
		Error err;
		// The extra element comes after the one under test, so a reader that stops too early or
		// too late in "v" spoils "after" as well.
		Ref<BinTestResource> r = load_text("v.xml", doc_with(c.element + "\n\t\t<int name=\"after\"> 9 </int>"), &err);
		ASSERT_EQ(err, OK) << c.name;
		ASSERT_TRUE(r.is_valid()) << c.name;
		EXPECT_TRUE(bool(Variant(r->get("v")) == c.want)) << c.name << ": " << utf8(String(Variant(r->get("v"))));
		EXPECT_EQ(int(r->get("after")), 9) << c.name; // the element after it reads normally
	}
}

// NaN and the infinities are written as the C library prints them and read
// back as themselves in every kind that carries reals, whether one value or
// an array, as the binary format keeps them.
TEST_F(ResourceFormatXMLTest, NonFiniteNumbersReadBackAsWritten) {
	const double inf = std::numeric_limits<double>::infinity();
	const double nan = std::numeric_limits<double>::quiet_NaN();
	const real_t rinf = (real_t)inf, rnan = (real_t)nan;
	DVector<real_t> reals;
	DVector<Vector2> v2s;
	DVector<Vector3> v3s;
	DVector<Color> colors;
	// The negated NaN differs from the plain one only in its sign bit. The finite 1.5 at the end
	// shows that reading carries on correctly after the special words.
	for (real_t x : { rnan, -rnan, rinf, -rinf, (real_t)1.5 }) {
		reals.push_back(x);
	}
	v2s.push_back(Vector2(rinf, -rnan));
	v3s.push_back(Vector3(-rinf, rnan, 2));
	colors.push_back(Color(rnan, rinf, -rinf, 1));
	Ref<BinTestResource> r = make_res();
	r->set("nan", nan);
	r->set("neg_nan", -nan);
	r->set("inf", inf);
	r->set("neg_inf", -inf);
	r->set("v3", Vector3(rinf, -rinf, rnan));
	r->set("color", Color(-rinf, rnan, 0.25, rinf));
	// The special values sit on the matrix diagonal and in the origin, and the check below reads
	// back just those places.
	r->set("xform", Transform(Matrix3(rnan, 0, 0, 0, rinf, 0, 0, 0, -rinf), Vector3(1, -rnan, rinf)));
	r->set("reals", reals);
	r->set("v2s", v2s);
	r->set("v3s", v3s);
	r->set("colors", colors);
	ASSERT_EQ(ResourceSaver::save(path("nf.xml"), r), OK);
	Error err;
	Ref<BinTestResource> back = ResourceLoader::load(path("nf.xml"), "", true, &err);
	ASSERT_EQ(err, OK);
	ASSERT_TRUE(back.is_valid());

	// Each value as its kind: NaN, a sign and infinity kept apart.
	auto kind = [](double p_v) -> std::string {
		// NaN is unequal to itself, so the values cannot be compared directly and are turned into
		// words first. Both signs of NaN become "nan" here; the sign is checked on its own with
		// signbit.
		if (std::isnan(p_v)) {
			return "nan";
		}
		if (std::isinf(p_v)) {
			return p_v < 0 ? "-inf" : "inf";
		}
		// std::to_string prints six decimals, so 0.25 appears as "0.250000" in the expected
		// strings.
		return std::to_string(p_v);
	};
	auto kinds = [&](const std::vector<double> &p_vs) {
		std::string out;
		for (double v : p_vs) {
			// A space follows each word, the last one included, hence the trailing space in the
			// expected strings.
			out += kind(v) + " ";
		}
		return out;
	};
	EXPECT_EQ(kind(double(back->get("nan"))), "nan");
	EXPECT_EQ(kind(double(back->get("neg_nan"))), "nan");
	// kind() drops the sign of a NaN, so this line is what proves that the minus sign survives the
	// text.
	EXPECT_TRUE(std::signbit(double(back->get("neg_nan"))));
	EXPECT_EQ(kind(double(back->get("inf"))), "inf");
	EXPECT_EQ(kind(double(back->get("neg_inf"))), "-inf");
	Vector3 v3 = back->get("v3");
	EXPECT_EQ(kinds({ v3.x, v3.y, v3.z }), "inf -inf nan ");
	Color c = back->get("color");
	EXPECT_EQ(kinds({ c.r, c.g, c.b, c.a }), "-inf nan 0.250000 inf ");
	Transform t = back->get("xform");
	EXPECT_EQ(kinds({ t.basis.rows[0].x, t.basis.rows[1].y, t.basis.rows[2].z, t.origin.x, t.origin.y, t.origin.z }), "nan inf -inf 1.000000 nan inf ");
	DVector<real_t> rb = back->get("reals");
	// The size is asserted first because the next line indexes all five elements; a failed ASSERT
	// leaves the test before that.
	ASSERT_EQ(rb.size(), 5);
	EXPECT_EQ(kinds({ rb[0], rb[1], rb[2], rb[3], rb[4] }), "nan nan inf -inf 1.500000 ");
	DVector<Vector2> v2b = back->get("v2s");
	ASSERT_EQ(v2b.size(), 1);
	EXPECT_EQ(kinds({ v2b[0].x, v2b[0].y }), "inf nan ");
	DVector<Vector3> v3b = back->get("v3s");
	ASSERT_EQ(v3b.size(), 1);
	EXPECT_EQ(kinds({ v3b[0].x, v3b[0].y, v3b[0].z }), "-inf nan 2.000000 ");
	DVector<Color> cb = back->get("colors");
	ASSERT_EQ(cb.size(), 1);
	EXPECT_EQ(kinds({ cb[0].r, cb[0].g, cb[0].b, cb[0].a }), "nan inf -inf 1.000000 ");
}

// Each document must give a null resource together with its exact error code. Version 3.0 is the
// one case reported as unrecognized; the rest count as corrupt, even the odd version 2.0.1.
TEST_F(ResourceFormatXMLTest, MalformedDocumentsFailWithTheirError) {
	std::string deep;
	// Opens two arrays more than MAX_DEPTH, so the nesting goes past the limit and not merely up
	// to it.
	for (int i = 0; i < ResourceInteractiveLoaderXML::MAX_DEPTH + 2; i++)
		deep += "<array len=\"1\">";
	// Several cases sit next to tolerated ones in ValueTexts: an array with too few elements fails
	// although surplus ones are dropped, and a vector2_array with half a pair fails although a
	// short int_array is zero-filled. The two "beyond the file" cases claim far more data than the
	// text could hold: a 4000 by 4000 rgba image would need 64,000,000 bytes.
	const struct {
		const char *name;
		std::string text;
		Error want;
	} cases[] = {
		{ "array short", doc_with("<array name=\"v\" len=\"2\"><int> 1 </int></array>"), ERR_FILE_CORRUPT },
		{ "vector2_array odd", doc_with("<vector2_array name=\"v\" len=\"2\"> 1, 2, 3</vector2_array>"), ERR_FILE_CORRUPT },
		{ "dictionary key without value", doc_with("<dictionary name=\"v\" shared=\"false\"><int> 1 </int></dictionary>"), ERR_FILE_CORRUPT },
		{ "unknown tag", doc_with("<thing name=\"v\"> 1 </thing>"), ERR_FILE_CORRUPT },
		{ "< among image digits", doc_with("<image name=\"v\" encoding=\"raw\" width=\"2\" height=\"1\" format=\"rgb\"> 00<11 </image>"), ERR_FILE_CORRUPT },
		{ "image missing format", doc_with("<image name=\"v\" encoding=\"raw\" width=\"2\" height=\"1\"> 00 </image>"), ERR_FILE_CORRUPT },
		{ "len beyond the file", doc_with("<int_array name=\"v\" len=\"99999999\"> 1 </int_array>"), ERR_FILE_CORRUPT },
		{ "image beyond the file", doc_with("<image name=\"v\" encoding=\"raw\" width=\"4000\" height=\"4000\" format=\"rgba\"> 00 </image>"), ERR_FILE_CORRUPT },
		{ "negative len", doc_with("<raw_array name=\"v\" len=\"-4\"> 00 </raw_array>"), ERR_FILE_CORRUPT },
		{ "nested too deeply", doc_with(deep), ERR_FILE_CORRUPT },
		{ "resource holding itself", header + "<resource_file type=\"BinTestResource\" version=\"2.0\">\n<resource type=\"BinTestResource\" path=\"local://1\">\n<resource name=\"self\" resource_type=\"BinTestResource\" path=\"local://1\">  </resource>\n</resource>\n<main_resource></main_resource></resource_file>", ERR_FILE_CORRUPT },
		{ "lower-case encoding", "<?xml version=\"1.0\" encoding=\"utf-8\" ?><resource_file type=\"BinTestResource\" version=\"2.0\"><main_resource></main_resource></resource_file>", ERR_FILE_CORRUPT },
		{ "version 3", header + "<resource_file type=\"BinTestResource\" version=\"3.0\"><main_resource></main_resource></resource_file>", ERR_FILE_UNRECOGNIZED },
		{ "version of three parts", header + "<resource_file type=\"BinTestResource\" version=\"2.0.1\"><main_resource></main_resource></resource_file>", ERR_FILE_CORRUPT },
		{ "unexpected main tag", header + "<resource_file type=\"BinTestResource\" version=\"2.0\"><thing></thing></resource_file>", ERR_FILE_CORRUPT },
		{ "not a resource class", header + "<resource_file type=\"Object\" version=\"2.0\"><main_resource></main_resource></resource_file>", ERR_FILE_CORRUPT },
		{ "root closed early", header + "<resource_file type=\"BinTestResource\" version=\"1.9\"></resource_file>", ERR_FILE_CORRUPT },
	};
	for (const auto &c : cases) {
		ErrorCapture quiet;
		Error err;
		RES r = load_text("bad.xml", c.text, &err);
		EXPECT_TRUE(r.is_null()) << c.name;
		EXPECT_EQ(err, c.want) << c.name;
	}

	// The texts of a few reports.
	ErrorCapture capture;
	Error err;
	load_text("bad.xml", "<?xml version=\"1.0\" encoding=\"utf-8\" ?>", &err);
	load_text("bad.xml", doc_with("<array name=\"v\" len=\"2\"><int> 1 </int></array>"), &err);
	std::vector<std::string> details;
	// Reports without a detail text are skipped, so the list below holds just the messages, in the
	// order they were raised.
	for (const CapturedError &e : capture.get())
		if (e.detail != "")
			details.push_back(e.detail);
	const std::string file = utf8(path("bad.xml"));
	// The first load contributes two messages and the second three. Within each load the cause
	// comes first and the general "Failed loading resource" last.
	EXPECT_EQ(details, (std::vector<std::string>{ "Not a XML:UTF-8 File: " + file, "Failed loading resource: " + file,
	                                              file + ":4: Error loading array (size mismatch): v", file + ":4: XML Parsing aborted.",
	                                              "Failed loading resource: " + file }));
}

// Every truncation and a byte flipped at every position: a clean error or a
// resource, never a crash, overrun or runaway allocation.
TEST_F(ResourceFormatXMLTest, TruncatedAndCorruptedDocumentsFailCleanly) {
	ErrorCapture quiet;
	Ref<BinTestResource> sub = make_res();
	sub->set("s", "t");
	Ref<BinTestResource> r = make_res();
	r->set("sub", sub);
	DVector<Vector2> v2;
	v2.push_back(Vector2(1, 2));
	r->set("v2", v2);
	DVector<uint8_t> pixels;
	// A 1 by 1 RGB image without mipmaps takes exactly three bytes.
	pixels.resize(3);
	r->set("img", Image(1, 1, 0, Image::FORMAT_RGB, pixels));
	Array a;
	a.push_back(Dictionary());
	r->set("a", a);
	ASSERT_EQ(ResourceSaver::save(path("good.xml"), r), OK);
	Bytes good = TempDir::read(dir.path("good.xml"));
	// Read from memory: the loader itself, without the disk.
	const String file = path("x.xml");
	// The bytes are taken by value, so the buffer whose pointer goes to open_custom() lives until
	// the loader has finished and been released.
	auto load = [&file](Bytes p_bytes) {
		FileAccessMemory *fa = memnew(FileAccessMemory);
		if (fa->open_custom(p_bytes.data(), (int)p_bytes.size()) != OK) {
			// The file is deleted here because no loader has received it yet. After open(fa) the
			// lambda no longer frees it.
			memdelete(fa);
			return ERR_CANT_OPEN;
		}
		Ref<ResourceInteractiveLoaderXML> loader = memnew(ResourceInteractiveLoaderXML);
		loader->set_paths(file);
		loader->open(fa);
		Error e = loader->wait();
		// ERR_FILE_EOF is how wait() reports a normal end of loading. It is turned into OK, but
		// only if a resource really came out.
		if (e == ERR_FILE_EOF)
			return loader->get_resource().is_valid() ? OK : FAILED;
		return e;
	};
	// The undamaged text has to load; otherwise the truncation checks below would pass without
	// proving anything.
	ASSERT_EQ(load(good), OK);
	// The main resource ends loading, so only the root's end tag may go.
	size_t tail = std::string("\n</resource_file>").size();
	// The tail is 17 bytes. For a file of 300 bytes, n runs from 1 to 282; a cut at 283 would
	// leave </main_resource> whole and load successfully, so it is left out.
	for (size_t n = 1; n + tail < good.size(); n++)
		EXPECT_NE(load(Bytes(good.begin(), good.begin() + n)), OK) << "cut at " << n;
	for (size_t i = 0; i < good.size(); i++) {
		Bytes bad = good;
		// The mask is not zero, so the byte is sure to change, and its top bit is set, so an ASCII
		// character becomes a non-ASCII byte: "<" (0x3C) turns into 0x99.
		bad[i] ^= 0xA5;
		// The result is ignored on purpose: a changed byte inside a value may still load. What
		// counts is that the call returns.
		load(bad);
	}
}

TEST_F(ResourceFormatXMLTest, MendedPathsKeysCyclesAndAtomicSaves) {
	// A path holding characters the escape table changes loads back.
	ASSERT_EQ(mkdir(dir.path("a&b 'q'").c_str(), 0700), 0);
	Ref<BinTestResource> odd = make_res();
	odd->set("x", 1);
	String odd_path = dir.spath("a&b 'q'/o.res");
	ASSERT_EQ(ResourceSaver::save(odd_path, odd), OK);
	odd->set_path(odd_path);
	Ref<BinTestResource> m = make_res();
	m->set("o", odd);
	ASSERT_EQ(ResourceSaver::save(path("m.xml"), m, ResourceSaver::FLAG_BUNDLE_RESOURCES), OK);
	// In the saved path "&" must appear as &amp; and each single quote as &apos;. The checks after
	// the load show that they are turned back.
	EXPECT_NE(read("m.xml").find("a&amp;b &apos;q&apos;/o.res"), std::string::npos);
	// Clearing the path means the load cannot meet this living object under it, so the path and
	// value checked below must come from the loaded resource.
	odd->set_path("");
	Ref<BinTestResource> loaded = ResourceLoader::load(path("m.xml"), "", true);
	ASSERT_TRUE(loaded.is_valid());
	RES o = loaded->get("o");
	ASSERT_TRUE(o.is_valid());
	EXPECT_EQ(int(o->get("x")), 1);
	EXPECT_EQ(o->get_path(), odd_path);
	o = RES();
	loaded = Ref<BinTestResource>();

	// A resource used as a dictionary key is stored in the file.
	Ref<BinTestResource> key = make_res();
	key->set("k", 3);
	Dictionary d;
	d[key] = 1;
	Ref<BinTestResource> km = make_res();
	km->set("d", d);
	ASSERT_EQ(ResourceSaver::save(path("k.xml"), km), OK);
	loaded = ResourceLoader::load(path("k.xml"), "", true);
	ASSERT_TRUE(loaded.is_valid());
	Dictionary ld = loaded->get("d");
	ASSERT_EQ(ld.size(), 1);
	List<Variant> keys;
	// The loaded key is a new object, so looking up the old key would not serve; it is taken from
	// the key list and recognised by its property k.
	ld.get_key_list(&keys);
	RES lk = keys.front()->get();
	ASSERT_TRUE(lk.is_valid());
	EXPECT_EQ(int(lk->get("k")), 3);

	// A cycle cannot be laid out: the save fails and the old file stays.
	ErrorCapture quiet;
	Ref<BinTestResource> c1 = make_res(), c2 = make_res();
	c1->set("o", c2);
	c2->set("o", c1);
	std::string before = read("k.xml");
	EXPECT_EQ(ResourceSaver::save(path("k.xml"), c1), ERR_CYCLIC_LINK);
	EXPECT_EQ(read("k.xml"), before);
	// Breaking the cycle lets the two reference-counted objects be freed. It also makes c1
	// savable, so the next failure comes from the missing folder and not from the cycle.
	c2->set("o", Variant());
	EXPECT_NE(ResourceSaver::save(path("no/such/dir/k.xml"), c1), OK);
	std::vector<std::string> left;
	for (const auto &e : std::filesystem::directory_iterator(dir.path()))
		left.push_back(e.path().filename().string());
	// Directory iteration has no fixed order, so the names are sorted before comparing. The exact
	// list also proves that the failed saves left no extra file behind.
	std::sort(left.begin(), left.end());
	EXPECT_EQ(left, (std::vector<std::string>{ "a&b 'q'", "k.xml", "m.xml" }));
}

TEST_F(ResourceFormatXMLTest, RegistryQueriesStagesAndCache) {
	Ref<BinTestResource> sub = make_res();
	Ref<BinTestResource> m = make_res();
	m->set("s", sub);
	ASSERT_EQ(ResourceSaver::save(path("st.xml"), m), OK);
	EXPECT_EQ(ResourceLoader::get_resource_type(path("st.xml")), "BinTestResource");

	Ref<ResourceInteractiveLoader> ril = ResourceLoader::load_interactive(path("st.xml"), "", true);
	ASSERT_TRUE(ril.is_valid());
	// There are two stages, the sub-resource and the main resource. The first poll loads the
	// sub-resource and moves to stage 1, the second finishes with ERR_FILE_EOF, and polling again
	// after the end repeats that answer.
	EXPECT_EQ(ril->get_stage_count(), 2);
	EXPECT_EQ(ril->poll(), OK);
	EXPECT_EQ(ril->get_stage(), 1);
	EXPECT_EQ(ril->poll(), ERR_FILE_EOF);
	EXPECT_EQ(ril->poll(), ERR_FILE_EOF);
	RES first = ril->get_resource();
	ASSERT_TRUE(first.is_valid());
	RES first_sub = first->get("s");
	EXPECT_EQ(first_sub->get_path(), path("st.xml") + "::1");

	// While the sub-resource lives, a second load skips its element and
	// refers to the living one.
	ErrorCapture path_taken; // the main resource's path is held by the first
	RES second = ResourceLoader::load(path("st.xml"), "", true);
	ASSERT_TRUE(second.is_valid());
	EXPECT_EQ(RES(second->get("s")), first_sub);

	List<String> exts;
	ResourceFormatSaverXML saver;
	saver.get_recognized_extensions(m, &exts);
	ASSERT_EQ(exts.size(), 1);
	EXPECT_EQ(exts.front()->get(), "xml");
}

TEST_F(ResourceFormatXMLTest, DependenciesListAndRename) {
	ASSERT_EQ(mkdir(dir.path("scenes").c_str(), 0700), 0);
	Ref<BinTestResource> tex = make_res();
	// The same object is saved twice with a different name each time, so the name property later
	// tells which of the two files a scene referred to.
	tex->set("name", "old");
	ASSERT_EQ(ResourceSaver::save(path("old.res"), tex), OK);
	tex->set("name", "new");
	ASSERT_EQ(ResourceSaver::save(path("new.res"), tex), OK);
	tex = Ref<BinTestResource>();

	// A relative path, written by hand, resolves against the file's folder.
	const std::string scene_text = header + "<resource_file type=\"BinTestResource\" subresource_count=\"2\" version=\"2.0\">\n"
	                                        "\t<ext_resource path=\"../old.res\" type=\"BinTestResource\" index=\"0\"></ext_resource>\n"
	                                        "\t<main_resource>\n\t\t<resource name=\"t\" external=\"0\">  </resource>\n\n\t</main_resource>\n</resource_file>";
	TempDir::write(dir.path("scenes/s.xml"), bytes_of(scene_text));
	String scene = path("scenes/s.xml");

	List<String> deps;
	// With the last argument true, the type is added to each path after "::"; the later call with
	// false gives the bare path.
	ResourceLoader::get_dependencies(scene, &deps, true);
	ASSERT_EQ(deps.size(), 1);
	EXPECT_EQ(deps.front()->get(), path("old.res") + "::BinTestResource");

	Map<String, String> map;
	// The map uses full paths even though the scene refers to ../old.res. References are resolved
	// before the lookup, and the new one is written back in relative form as ../new.res.
	map[path("old.res")] = path("new.res");
	ASSERT_EQ(ResourceLoader::rename_dependencies(scene, map), OK);
	std::string renamed = read("scenes/s.xml");
	// The rewrite adds the version name to the root tag and puts the end tag of ext_resource on
	// its own line, while the main resource keeps its text unchanged.
	EXPECT_EQ(renamed, header + "<resource_file type=\"BinTestResource\" subresource_count=\"2\" version=\"2.0\" " + version_name + ">\n"
	                                                                                                                                "\t<ext_resource path=\"../new.res\" type=\"BinTestResource\" index=\"0\">\n"
	                                                                                                                                "\t</ext_resource>\n"
	                                                                                                                                "\t<main_resource>\n\t\t<resource name=\"t\" external=\"0\">  </resource>\n\n\t</main_resource>\n</resource_file>");
	RES loaded = ResourceLoader::load(scene, "", true);
	ASSERT_TRUE(loaded.is_valid());
	RES t = loaded->get("t");
	ASSERT_TRUE(t.is_valid());
	EXPECT_EQ(String(t->get("name")), "new");
	t = RES();
	loaded = RES();

	// A file with no external resources is left alone.
	Ref<BinTestResource> plain = make_res();
	ASSERT_EQ(ResourceSaver::save(path("plain.xml"), plain), OK);
	std::string plain_text = read("plain.xml");
	ASSERT_EQ(ResourceLoader::rename_dependencies(path("plain.xml"), map), OK);
	EXPECT_EQ(read("plain.xml"), plain_text);

	// An old file (no index) is loaded with the map and saved again.
	const std::string old_text = header + "<resource_file type=\"BinTestResource\" version=\"2.0\">\n"
	                                      "\t<ext_resource path=\"" +
	                             utf8(path("old.res")) + "\" type=\"BinTestResource\"></ext_resource>\n"
	                                                     "\t<main_resource>\n\t\t<resource name=\"t\" resource_type=\"BinTestResource\" path=\"" +
	                             utf8(path("old.res")) + "\">  </resource>\n\t</main_resource>\n</resource_file>";
	TempDir::write(dir.path("old.xml"), bytes_of(old_text));
	{
		ErrorCapture quiet;
		ASSERT_EQ(ResourceLoader::rename_dependencies(path("old.xml"), map), OK);
	}
	deps.clear();
	ResourceLoader::get_dependencies(path("old.xml"), &deps, false);
	ASSERT_EQ(deps.size(), 1);
	EXPECT_EQ(deps.front()->get(), path("new.res"));

	// Truncated sources fail and leave the file and the folder as they were.
	ErrorCapture quiet;
	// Tries every seventh length, starting with an empty file. The return value is not checked;
	// the test looks at what is on disk afterwards.
	for (size_t n = 0; n < scene_text.size(); n += 7) {
		std::string cut = scene_text.substr(0, n);
		TempDir::write(dir.path("scenes/s.xml"), bytes_of(cut));
		ResourceLoader::rename_dependencies(scene, map);
		std::string after = read("scenes/s.xml");
		if (after != cut) { // a rewrite happens only when the whole head was read
			// A changed file is accepted only if the cut lies beyond the start of <main_resource>,
			// which means the whole list of external resources was there to be rewritten.
			EXPECT_GT(n, scene_text.find("<main_resource>")) << n;
		}
	}
	std::vector<std::string> left;
	for (const auto &e : std::filesystem::directory_iterator(dir.path("scenes")))
		left.push_back(e.path().filename().string());
	// Any temporary file left by a failed rename would appear here next to s.xml. With one
	// expected name, no sorting is needed.
	EXPECT_EQ(left, std::vector<std::string>{ "s.xml" });
}

} // namespace
