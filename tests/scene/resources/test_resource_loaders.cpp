/*
 * Loads small files written into a temporary directory and checks the textures, masks and shaders
 * they become, with the exact error code and text when they are refused. Image flags start from
 * the project settings and are then changed by a ".flags" file beside the image; the PNG saver is
 * tested as the reverse of this. Most tests call a loader directly, while the later ones go
 * through the global loader registry after register_scene_types. Those tests free the scene string
 * names first and create them again at the end, and take their own loaders and savers out of the
 * registry before these go out of scope.
 */
#include "core/io/resource_loader.h"
#include "drivers/png/resource_saver_png.h"
#include "scene/io/resource_format_image.h"
#include "tests/scene/resources/resource_fixture.h"
#include "tests/support/temp_dir.h"

#include <fstream>
#include <memory>

namespace {

class ImageLoaderTest : public RenderResourceTest {
protected:
	TempDir dir{ "orvane_rres" };
	// Made after the fixture's settings store: construction declares settings.
	std::unique_ptr<ResourceFormatLoaderImage> loader_ptr;
	ResourceFormatLoaderImage &loader() { return *loader_ptr; }

	void SetUp() override {
		RenderResourceTest::SetUp();
		loader_ptr = std::make_unique<ResourceFormatLoaderImage>();
	}

	// Uses EXPECT because ASSERT can't be used in a function that returns a value. The size and
	// format parameters let the cube tests make sides that don't fit together.
	String png(const std::string &p_name, int p_width = 8, int p_height = 8, Image::Format p_format = Image::FORMAT_RGBA) {
		Image img = make_image(p_width, p_height, p_format);
		EXPECT_EQ(ResourceSaverPNG::save_image(dir.spath(p_name), img), OK);
		return dir.spath(p_name);
	}
	// Opening truncates, so a test can write the same name again for each case. The stream is
	// closed on return, before a loader reads the file; binary mode keeps the line feeds as given.
	void text(const std::string &p_name, const std::string &p_text) {
		std::ofstream out(dir.path(p_name), std::ios::binary);
		out << p_text;
	}
	uint32_t flags_of(const String &p_path) {
		Error err;
		Ref<ImageTexture> t = loader().load(p_path, p_path, &err);
		EXPECT_EQ(err, OK);
		// A failed load gives a value that no expected flag set equals, so the caller's comparison
		// fails instead of crashing on null.
		return t.is_valid() ? t->get_flags() : 0xffffffff;
	}
	void TearDown() override {
		// Goes before the base class takes down the settings store, the reverse of the order in
		// SetUp.
		loader_ptr.reset();
		RenderResourceTest::TearDown();
	}
};

TEST_F(ImageLoaderTest, FlagsComeFromSettingsAndTheSideFile) {
	String a = png("a.png");
	Error err;
	Ref<ImageTexture> t = loader().load(a, a, &err);
	ASSERT_TRUE(t.is_valid());
	EXPECT_EQ(err, OK);
	// Mipmaps (1) and filter (4); repeat (2) is off by default.
	EXPECT_EQ(t->get_flags(), 5u);
	EXPECT_EQ(t->get_name(), "a.png");
	EXPECT_EQ(t->get_width(), 8);

	struct Case {
		const char *flags_file;
		uint32_t flags;
	};
	// Each row starts again from the default 5. The first drops filter and adds repeat: 5 - 4 + 2
	// = 3. Spaces round keys and values are ignored, "TRUE" and "1" count as true but "yes"
	// doesn't, the last of two equal keys wins, and a line without '=' is passed over.
	const Case cases[] = {
		{ "filter=false\n  repeat =  TRUE \n", 3 },
		{ "Filter=false\n", 5 }, // keys are exact
		{ "gen_mipmaps=1\ngen_mipmaps=0\n", 4 },
		{ "anisotropic=yes\n", 5 },
		{ "anisotropic=1\ntolinear=true\nmirroredrepeat=true\n", 5 | 8 | 16 | 32 },
		{ "no equals sign\n\nfilter\n", 5 },
		{ "filter=false", 1 }, // no final line feed
	};
	for (const Case &c : cases) {
		text("a.png.flags", c.flags_file);
		EXPECT_EQ(flags_of(a), c.flags) << c.flags_file;
	}

	// The loader already exists, so this shows that the setting is read at each load. b.png has no
	// side file, hence 5 + 2 = 7.
	Globals::get_singleton()->set("image_loader/repeat", true);
	String b = png("b.png");
	EXPECT_EQ(flags_of(b), 7u);
}

TEST_F(ImageLoaderTest, FailuresReturnNullAndCantOpen) {
	ErrorCapture errors;
	Error err = OK;
	EXPECT_TRUE(loader().load(dir.spath("missing.png"), "", &err).is_null());
	EXPECT_EQ(err, ERR_CANT_OPEN);
	// Lower layers may report errors of their own first, so only the last one is compared.
	ASSERT_GE(errors.count(), 1u);
	EXPECT_EQ(errors.get().back().detail, "Failed loading image: " + dir.path("missing.png"));

	// The file opens but can't be decoded; the caller gets the same code as for a missing file.
	text("broken.png", "not a png at all");
	EXPECT_TRUE(loader().load(dir.spath("broken.png"), "", &err).is_null());
	EXPECT_EQ(err, ERR_CANT_OPEN);
}

TEST_F(ImageLoaderTest, CubeListsLoadSixSquareSidesOfOneKind) {
	const char *names[6] = { "l.png", "r.png", "b.png", "t.png", "f.png", "k.png" };
	for (const char *n : names)
		png(n, 16, 16);
	// Names are relative to the list's own directory, spaces round them are dropped, and lines
	// after the sixth aren't read as sides.
	text("sky.cube", "l.png\n r.png \nb.png\nt.png\nf.png\nk.png\nignored\n");
	Error err;
	Ref<CubeMap> c = loader().load(dir.spath("sky.cube"), "", &err);
	ASSERT_TRUE(c.is_valid());
	EXPECT_EQ(err, OK);
	EXPECT_EQ(c->get_name(), "sky.cube");
	EXPECT_EQ(c->get_width(), 16);
	for (int i = 0; i < 6; i++)
		EXPECT_FALSE(c->get_side(CubeMap::Side(i)).empty()) << i;

	png("wide.png", 32, 16);
	png("big.png", 32, 32);
	png("rgb.png", 16, 16, Image::FORMAT_RGB);
	struct Case {
		const char *list;
		Error error;
	};
	// A short list or an unreadable side gives ERR_CANT_OPEN. Sides that load but don't fit give
	// ERR_FILE_CORRUPT: not square (32 x 16), of another size, or of another pixel format. The
	// wide image is used six times so that its shape is the only thing wrong.
	const Case cases[] = {
		{ "l.png\nr.png\nb.png\nt.png\nf.png\n", ERR_CANT_OPEN }, // five lines
		{ "l.png\nr.png\nnothere.png\nt.png\nf.png\nk.png\n", ERR_CANT_OPEN },
		{ "wide.png\nwide.png\nwide.png\nwide.png\nwide.png\nwide.png\n", ERR_FILE_CORRUPT },
		{ "l.png\nbig.png\nb.png\nt.png\nf.png\nk.png\n", ERR_FILE_CORRUPT },
		{ "l.png\nr.png\nb.png\nt.png\nf.png\nrgb.png\n", ERR_FILE_CORRUPT },
	};
	ErrorCapture errors;
	for (const Case &c : cases) {
		text("bad.cube", c.list);
		EXPECT_TRUE(loader().load(dir.spath("bad.cube"), "", &err).is_null()) << c.list;
		EXPECT_EQ(err, c.error) << c.list;
	}
	EXPECT_TRUE(loader().load(dir.spath("nothere.cube"), "", &err).is_null());
	EXPECT_EQ(err, ERR_CANT_OPEN);

	// The capitalised extension is typed a cube map but loaded as an image.
	text("SKY.CUBE", "l.png\n");
	EXPECT_EQ(loader().get_resource_type("x/SKY.CUBE"), "CubeMap");
	EXPECT_TRUE(loader().load(dir.spath("SKY.CUBE"), "", &err).is_null());
}

TEST_F(ImageLoaderTest, TypesAndExtensions) {
	EXPECT_EQ(loader().get_resource_type("a/b.PNG"), "ImageTexture");
	EXPECT_EQ(loader().get_resource_type("a/b.txt"), "");
	EXPECT_TRUE(loader().handles_type("AtlasTexture"));
	EXPECT_TRUE(loader().handles_type("ImageTexture"));
	EXPECT_TRUE(loader().handles_type("CubeMap"));
	EXPECT_FALSE(loader().handles_type("Image"));
	List<String> ext;
	loader().get_recognized_extensions(&ext);
	// "cube" is added after the image extensions.
	EXPECT_EQ(ext.back()->get(), "cube");
	EXPECT_TRUE(Globals::get_singleton()->has("debug/max_texture_size_alert"));
}

TEST_F(ImageLoaderTest, DebugTimesPrintTheImageSize) {
	// The switch is read when the loader is constructed: it is off again before the load below,
	// and the times are still printed.
	Globals::get_singleton()->set("debug/image_load_times", true);
	ResourceFormatLoaderImage timed;
	Globals::get_singleton()->set("debug/image_load_times", false);
	String a = png("a.png", 64, 32);
	TestOS::get()->begin_capture();
	Ref<ImageTexture> t = timed.load(a);
	std::string out = TestOS::get()->end_capture();
	// rfind with position 0 tests for a prefix. The times themselves vary, so only the size and
	// the labels are compared.
	EXPECT_EQ(out.rfind("IMAGE: 64x32\n  -load: ", 0), 0u) << out;
	EXPECT_NE(out.find("  -make texture: "), std::string::npos);
}

// --- BitMap loader --------------------------------------------------------

TEST_F(ImageLoaderTest, BitMapLoaderMasksTheAlpha) {
	ResourceFormatLoaderBitMap bl;
	// Filled with 0, so no pixel has any alpha until two are set by hand.
	Image img = make_image(3, 2, Image::FORMAT_RGBA, 0);
	{
		DVector<uint8_t> d = img.get_data();
		DVector<uint8_t>::Write w = d.write();
		// A pixel takes four bytes with alpha last, so pixel i has its alpha at 4 * i + 3. In a
		// row of three, pixel 4 is the cell (1, 1).
		w[3] = 1;           // pixel 0 alpha 1
		w[4 * 4 + 3] = 255; // pixel 4
		// Ends the write access before d is handed to the image.
		w = DVector<uint8_t>::Write();
		img = Image(3, 2, 0, Image::FORMAT_RGBA, d);
	}
	ASSERT_EQ(ResourceSaverPNG::save_image(dir.spath("m.png"), img), OK);
	Error err;
	Ref<BitMap> m = bl.load(dir.spath("m.png"), "", &err);
	ASSERT_TRUE(m.is_valid());
	EXPECT_EQ(err, OK);
	EXPECT_EQ(m->get_size(), Size2(3, 2));
	// An alpha of 1 out of 255 is enough to set a bit.
	EXPECT_TRUE(m->get_bit(Point2(0, 0)));
	EXPECT_FALSE(m->get_bit(Point2(1, 0)));
	EXPECT_TRUE(m->get_bit(Point2(1, 1)));
	EXPECT_EQ(m->get_true_bit_count(), 2);

	ErrorCapture errors;
	EXPECT_TRUE(bl.load(dir.spath("none.png"), "", &err).is_null());
	// Not the code the image loader gives for a missing file, which is ERR_CANT_OPEN.
	EXPECT_EQ(err, ERR_FILE_CANT_OPEN);
	EXPECT_EQ(bl.get_resource_type("a.PNG"), "BitMap");
	EXPECT_EQ(bl.get_resource_type("a.txt"), "");
	EXPECT_TRUE(bl.handles_type("BitMap"));
	EXPECT_FALSE(bl.handles_type("Texture"));
}

// --- ".shader" files ------------------------------------------------------

class ShaderFileTest : public ImageLoaderTest {
protected:
	ResourceFormatLoaderShader shader_loader;

	// Writes the same file each time, so error texts always carry the path of s.shader.
	Ref<Shader> load_text(const std::string &p_text, Error *r_err = nullptr) {
		text("s.shader", p_text);
		return shader_loader.load(dir.spath("s.shader"), "", r_err);
	}
	// The explanation of the last refused file, after "<path>:".
	std::string refusal(const std::string &p_text) {
		// Checks what refused files have in common, then cuts the path off the detail, leaving the
		// line number and the reason, such as "2: Expected '='.".
		ErrorCapture errors;
		Error err = OK;
		Ref<Shader> s = load_text(p_text, &err);
		EXPECT_TRUE(s.is_null());
		EXPECT_EQ(err, ERR_FILE_CORRUPT);
		if (errors.count() == 0)
			return "";
		std::string detail = errors.get().back().detail;
		std::string prefix = dir.path("s.shader") + ":";
		EXPECT_EQ(detail.rfind(prefix, 0), 0u) << detail;
		EXPECT_EQ(errors.get().back().error, "Method/Function Failed, returning: RES()");
		return detail.substr(prefix.size());
	}
};

TEST_F(ShaderFileTest, CodeKeepsItsLinesAndLineBreaks) {
	Error err;
	Ref<Shader> s = load_text("; comment\n[params]\nx = 1.5 ; note\n[vertex]\nvec3 a;\n\n  b = a;\n[fragment]\nCOLOR = vec4(1);\n", &err);
	ASSERT_TRUE(s.is_valid());
	EXPECT_EQ(err, OK);
	EXPECT_EQ(s->get_vertex_code(), "\n\n\n\nvec3 a;\n\n  b = a;\n");
	EXPECT_EQ(s->get_fragment_code(), "\n\n\n\n\n\n\n\nCOLOR = vec4(1);\n");
	EXPECT_EQ(s->get_light_code(), "");
	// The padding already puts the lines in place, so no line offset is given to the server as
	// well.
	EXPECT_EQ(vs->shaders[s->get_rid().get_id()].ofs[1], 0);

	Ref<Shader> only_frag = load_text("[params]\n[fragment]\nA;\nB;\n");
	ASSERT_TRUE(only_frag.is_valid());
	// There is no [vertex] section, yet the vertex code holds the two padding lines, not an empty
	// string.
	EXPECT_EQ(only_frag->get_vertex_code(), "\n\n");
	EXPECT_EQ(only_frag->get_fragment_code(), "\n\nA;\nB;\n");

	// A header with leading spaces is a code line inside code.
	Ref<Shader> spaced = load_text("[vertex]\n  [fragment]\n");
	ASSERT_TRUE(spaced.is_valid());
	EXPECT_EQ(spaced->get_vertex_code(), "\n  [fragment]\n");
}

TEST_F(ShaderFileTest, ParameterLinesAreChecked) {
	png("icon.png");
	// Only acceptance is checked here, not the values read. Colours may go without '#' and may
	// carry alpha, an empty component still counts as one, and a header may be indented when no
	// code section is open.
	const char *accepted[] = {
		"[params]\nc = #a0b0c0\n",
		"[params]\nc = a0b0c0ff\n",
		"[params]\nn = 123456\n",
		"[params]\nb = true\n",
		"[params]\nt = tex()\n",
		"[params]\nv = vec3(1,,3)\n",
		"[params]\nm = xform(1,0,0,0,1,0,0,0,1,5,6,7)\n",
		"  [params]\n",
	};
	for (const char *a : accepted)
		EXPECT_TRUE(load_text(a).is_valid()) << a;

	struct Case {
		const char *file;
		std::string explanation;
	};
	// The number is the file's line, counted from 1. A type name is what stands before the
	// bracket, spaces included, so "vec3 " is unknown. Sections have to come in the order params,
	// vertex, fragment, each at most once.
	const Case cases[] = {
		{ "[params]\nx 1\n", "2: Expected '='." },
		{ "[params]\nok = 1\nx =\n", "3: Expected value after '='." },
		{ "[params]\nx = nope\n", "2: Invalid constructor syntax: nope" },
		{ "[params]\nx = vec3(1,2\n", "2: Invalid constructor parameter syntax: vec3(1,2" },
		{ "[params]\nx = vec3(1,2)\n", "2: Invalid param count for vec3(): 'vec3(1,2)'." },
		{ "[params]\nx = xform(1,2,3)\n", "2: Invalid param count for xform(): 'xform(1,2,3)'." },
		{ "[params]\nx = vec4(1)\n", "2: Invalid constructor type: 'vec4'." },
		{ "[params]\nx = vec3 (1,2,3)\n", "2: Invalid constructor type: 'vec3 '." },
		{ "[params]\nx = tex(none.png)\n", "2: Couldn't find icon at path: " + dir.path("none.png") },
		{ "[vertex]\n[params]\n", "2: Misplaced [params] section." },
		{ "[fragment]\n[vertex]\n", "2: Misplaced [vertex] section." },
		{ "[fragment]\n[fragment]\n", "2: Misplaced [fragment] section." },
		{ "[vertex]\n[light]  \n", "2: Unknown section type: '[light]'." },
	};
	for (const Case &c : cases)
		EXPECT_EQ(refusal(c.file), c.explanation) << c.file;
}

TEST_F(ShaderFileTest, TextureParametersLoadOnlyTextures) {
	// Leaves only the two loaders under test in the registry, so nothing else can answer for the
	// texture path.
	ResourceLoader::remove_all_resource_format_loaders();
	ResourceLoader::add_resource_format_loader(loader_ptr.get());
	ResourceLoader::add_resource_format_loader(&shader_loader);
	// A shader file naming itself as its texture must not load itself.
	EXPECT_EQ(refusal("[params]\nt = tex(s.shader)\n"), "2: Couldn't find icon at path: " + dir.path("s.shader"));
	png("icon.png");
	EXPECT_TRUE(load_text("[params]\nt = tex(icon.png)\n").is_valid());
	// The registry was given pointers to this fixture's loaders, which end with the test.
	ResourceLoader::remove_all_resource_format_loaders();
}

TEST_F(ShaderFileTest, OpenFailureAndTypes) {
	ErrorCapture errors;
	// Preset to OK so that the failure code can only have come from the call.
	Error err = OK;
	EXPECT_TRUE(shader_loader.load(dir.spath("none.shader"), "", &err).is_null());
	EXPECT_EQ(err, ERR_FILE_CANT_OPEN);
	ASSERT_GE(errors.count(), 1u);
	EXPECT_EQ(errors.get().back().error, "Condition ' err ' is true. returned: RES()");
	EXPECT_EQ(errors.get().back().detail, "Unable to open shader file: " + dir.path("none.shader"));
	EXPECT_EQ(shader_loader.get_resource_type("a.SHADER"), "Shader");
	EXPECT_EQ(shader_loader.get_resource_type("a.shd"), "");
	EXPECT_TRUE(shader_loader.handles_type("Shader"));
	EXPECT_FALSE(shader_loader.handles_type("MaterialShader"));
}

} // namespace

#include "scene/register_scene_types.h"
#include "scene/scene_string_names.h"

namespace {

TEST_F(ImageLoaderTest, SceneRegistrationAddsTheLoadersInOrder) {
	ResourceLoader::remove_all_resource_format_loaders();
	// register_scene_types has to start without the names. They are created again at the end,
	// after unregister_scene_types.
	SceneStringNames::free();
	register_scene_types();
	ASSERT_EQ(ResourceLoader::get_loader_count(), 5);
	// The first loader recognising an extension names its type.
	EXPECT_EQ(ResourceLoader::get_resource_type("a.png"), "ImageTexture");
	// Extensions are matched without regard to case.
	EXPECT_EQ(ResourceLoader::get_resource_type("a.WAV"), "Sample");
	EXPECT_EQ(ResourceLoader::get_resource_type("a.Theme"), "Theme");
	EXPECT_EQ(ResourceLoader::get_resource_type("a.shader"), "Shader");
	// An image asked for as a mask reaches the bitmap loader.
	String p = png("m.png");
	// The type hint makes the registry pass over the image loader, which comes first for "png" and
	// would give a texture.
	Ref<BitMap> mask = ResourceLoader::load(p, "BitMap", true);
	EXPECT_TRUE(mask.is_valid());
	Ref<ImageTexture> tex = ResourceLoader::load(p, "", true);
	EXPECT_TRUE(tex.is_valid());
	unregister_scene_types();
	EXPECT_EQ(ResourceLoader::get_loader_count(), 0);
	SceneStringNames::create();
}

} // namespace

#include "core/io/resource_saver.h"
#include "drivers/dds/texture_loader_dds.h"
#include "drivers/pvr/texture_loader_pvr.h"

namespace {

// Writes each word low byte first, whatever the host's byte order: 0x20534444 goes out as 44 44 53
// 20.
void put_words(std::string &r_out, std::initializer_list<uint32_t> p_words) {
	for (uint32_t w : p_words) {
		for (int i = 0; i < 4; i++)
			r_out.push_back((char)((w >> (8 * i)) & 0xff));
	}
}

// A 2 x 1 DDS file, 24-bit BGR: blue-green-red bytes 1 2 3, then 4 5 6.
std::string bgr_dds() {
	// The header is 8 + 11 + 13 = 32 words, or 128 bytes. The six pixel bytes follow it directly.
	std::string out;
	put_words(out, { 0x20534444, 124, 0x1 | 0x1000, 1, 2, 0, 0, 0 });
	for (int i = 0; i < 11; i++)
		put_words(out, { 0 });
	put_words(out, { 32, 0x40, 0, 24, 0xff0000, 0xff00, 0xff, 0, 0, 0, 0, 0, 0 });
	out += std::string("\x01\x02\x03\x04\x05\x06", 6);
	return out;
}

// A 2 x 2 PVR file, 8-bit RGB (pixel type 4), no mipmaps.
std::string rgb_pvr() {
	// Eleven words, four letters and one more word make 52 bytes, the size given in the first
	// word. The data is 2 x 2 pixels of 3 bytes, 12 in all.
	std::string out;
	put_words(out, { 52, 2, 2, 0, 4, 12, 24, 0, 0, 0, 0 });
	out += "PVR!";
	put_words(out, { 1 });
	out += std::string("\x0a\x0b\x0c\x0d\x0e\x0f\x10\x11\x12\x13\x14\x15", 12);
	return out;
}

TEST_F(ImageLoaderTest, DriverTextureFilesBecomeImageTexturesThroughTheSceneHook) {
	text("t.dds", bgr_dds());
	text("t.pvr", rgb_pvr());
	String dds_path = dir.spath("t.dds");
	String pvr_path = dir.spath("t.pvr");
	ResourceFormatDDS dds;
	ResourceFormatPVR pvr;

	SceneStringNames::free();
	{
		// Below the scene layer nothing can make the texture.
		ErrorCapture errors;
		// Preset to OK, so ERR_UNAVAILABLE must have been set by the load.
		Error err = OK;
		EXPECT_TRUE(dds.load(dds_path, "", &err).is_null());
		EXPECT_EQ(err, ERR_UNAVAILABLE);
		EXPECT_EQ(errors.count(), 1u);
	}
	register_scene_types();
	// Added after the scene's own loaders. Both are locals of this test, so they are removed again
	// below.
	ResourceLoader::add_resource_format_loader(&dds);
	ResourceLoader::add_resource_format_loader(&pvr);

	struct Case {
		String path;
		int width, height;
		uint32_t flags;
		std::vector<uint8_t> bytes;
	};
	// The file's 1 2 3 is blue, green, red and so becomes 3 2 1, while the PVR bytes 0x0a to 0x15
	// keep their order. The flags differ as well: the mipmap flag is missing for the PVR file.
	const Case cases[] = {
		// The DDS rows arrive in RGB order.
		{ dds_path, 2, 1, Texture::FLAGS_DEFAULT, { 3, 2, 1, 6, 5, 4 } },
		// No mipmaps in the PVR file: none asked for.
		{ pvr_path, 2, 2, Texture::FLAG_REPEAT | Texture::FLAG_FILTER, { 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21 } },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.path.utf8().get_data());
		// Preset to a failure, so OK must have been set by the load.
		Error err = FAILED;
		Ref<ImageTexture> t = ResourceLoader::load(c.path, "", true, &err);
		ASSERT_TRUE(t.is_valid());
		EXPECT_EQ(err, OK);
		EXPECT_EQ(t->get_width(), c.width);
		EXPECT_EQ(t->get_height(), c.height);
		EXPECT_EQ(t->get_flags(), c.flags);
		DVector<uint8_t> data = t->get_data().get_data();
		ASSERT_EQ(data.size(), (int)c.bytes.size());
		DVector<uint8_t>::Read r = data.read();
		// The reader r has to stay alive while its pointer is used; the bytes are copied into a
		// vector to compare them in one step.
		EXPECT_EQ(std::vector<uint8_t>(r.ptr(), r.ptr() + data.size()), c.bytes);
	}
	// A type hint the texture loaders do not hand out skips them.
	EXPECT_TRUE(ResourceLoader::load(dds_path, "PackedScene", true).is_null());
	EXPECT_TRUE(dds.handles_type("ImageTexture"));
	EXPECT_TRUE(pvr.handles_type("Texture"));
	EXPECT_FALSE(pvr.handles_type("NoSuchType"));

	ResourceLoader::remove_resource_format_loader(&dds);
	ResourceLoader::remove_resource_format_loader(&pvr);
	unregister_scene_types();
	SceneStringNames::create();
}

TEST_F(ImageLoaderTest, PNGSaverWritesTheTextureAndTheFlagsThatDiffer) {
	SceneStringNames::free();
	register_scene_types();
	ResourceSaverPNG saver;
	ResourceSaver::add_resource_format_saver(&saver);
	Globals *g = Globals::get_singleton();
	// These three settings are the baseline: only flags that differ from filter and mipmaps on,
	// repeat off, belong in a side file.
	g->set("image_loader/filter", true);
	g->set("image_loader/gen_mipmaps", true);
	g->set("image_loader/repeat", false);

	const uint32_t FILTER = Texture::FLAG_FILTER, MIPMAPS = Texture::FLAG_MIPMAPS, REPEAT = Texture::FLAG_REPEAT;
	struct Case {
		uint32_t flags;
		bool stale_side_file; // a side file from an earlier save is there
		const char *side_file;  // nullptr: none written
	};
	// With nothing to say, no side file is made, but one already there is emptied so that its old
	// "filter=false" can't change the next load. 63 sets all six flags; filter and mipmaps match
	// the settings, which leaves four lines.
	const Case cases[] = {
		{ FILTER | MIPMAPS, false, nullptr },
		{ FILTER | MIPMAPS, true, "" },
		{ FILTER | MIPMAPS | Texture::FLAG_ANISOTROPIC_FILTER, false, "anisotropic=true\n" },
		{ MIPMAPS | REPEAT, false, "filter=false\nrepeat=true\n" },
		{ FILTER, false, "gen_mipmaps=false\n" },
		{ 63, false, "repeat=true\nanisotropic=true\ntolinear=true\nmirroredrepeat=true\n" },
	};
	int n = 0;
	for (const Case &c : cases) {
		SCOPED_TRACE(c.flags);
		// A name of its own for each case, so that a side file can't carry over to the next one.
		std::string name = "s" + std::to_string(n++) + ".png";
		String path = dir.spath(name);
		if (c.stale_side_file)
			text(name + ".flags", "filter=false\n");
		Ref<ImageTexture> t = memnew(ImageTexture);
		t->create_from_image(make_image(3, 2, Image::FORMAT_RGBA, 0x40), c.flags);
		ASSERT_TRUE(saver.recognize(t));
		ASSERT_EQ(ResourceSaver::save(path, t), OK);

		std::ifstream side(dir.path(name + ".flags"), std::ios::binary);
		EXPECT_EQ(side.is_open(), c.side_file != nullptr);
		if (c.side_file) {
			EXPECT_EQ(std::string(std::istreambuf_iterator<char>(side), {}), c.side_file);
		}
		// The image loader reads back what was saved.
		Ref<ImageTexture> back = loader().load(path, path);
		ASSERT_TRUE(back.is_valid());
		// The loader starts from the same settings and applies the side file, which has to give
		// back the saved flags exactly.
		EXPECT_EQ(back->get_flags(), c.flags);
		EXPECT_EQ(back->get_width(), 3);
		EXPECT_EQ(back->get_height(), 2);
	}

	// Only image textures are saved; any texture is offered "png".
	Ref<AtlasTexture> atlas = memnew(AtlasTexture);
	EXPECT_FALSE(saver.recognize(atlas));
	List<String> extensions;
	saver.get_recognized_extensions(atlas, &extensions);
	EXPECT_EQ(extensions.size(), 1);
	extensions.clear();
	saver.get_recognized_extensions(Ref<CubeMap>(memnew(CubeMap)), &extensions);
	EXPECT_EQ(extensions.size(), 0);
	{
		ErrorCapture errors;
		EXPECT_EQ(saver.save(dir.spath("atlas.png"), atlas), ERR_INVALID_PARAMETER);
		EXPECT_EQ(saver.save(dir.spath("empty.png"), Ref<ImageTexture>(memnew(ImageTexture))), ERR_INVALID_PARAMETER);
		ASSERT_EQ(errors.count(), 2u);
		EXPECT_EQ(errors.get()[1].detail, "Can't save empty texture as PNG");
		// The refusal comes before a file is created.
		EXPECT_FALSE(FileAccess::exists(dir.spath("empty.png")));
	}

	// The saver is a local of this test and must leave the registry before it ends.
	ResourceSaver::remove_resource_format_saver(&saver);
	unregister_scene_types();
	SceneStringNames::create();
}

} // namespace
