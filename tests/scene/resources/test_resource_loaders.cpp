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

	String png(const std::string &p_name, int p_width = 8, int p_height = 8, Image::Format p_format = Image::FORMAT_RGBA) {
		Image img = make_image(p_width, p_height, p_format);
		EXPECT_EQ(ResourceSaverPNG::save_image(dir.spath(p_name), img), OK);
		return dir.spath(p_name);
	}
	void text(const std::string &p_name, const std::string &p_text) {
		std::ofstream out(dir.path(p_name), std::ios::binary);
		out << p_text;
	}
	uint32_t flags_of(const String &p_path) {
		Error err;
		Ref<ImageTexture> t = loader().load(p_path, p_path, &err);
		EXPECT_EQ(err, OK);
		return t.is_valid() ? t->get_flags() : 0xffffffff;
	}
	void TearDown() override {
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
	EXPECT_EQ(t->get_flags(), 5u);
	EXPECT_EQ(t->get_name(), "a.png");
	EXPECT_EQ(t->get_width(), 8);

	struct Case {
		const char *flags_file;
		uint32_t flags;
	};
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

	Globals::get_singleton()->set("image_loader/repeat", true);
	String b = png("b.png");
	EXPECT_EQ(flags_of(b), 7u);
}

TEST_F(ImageLoaderTest, FailuresReturnNullAndCantOpen) {
	ErrorCapture errors;
	Error err = OK;
	EXPECT_TRUE(loader().load(dir.spath("missing.png"), "", &err).is_null());
	EXPECT_EQ(err, ERR_CANT_OPEN);
	ASSERT_GE(errors.count(), 1u);
	EXPECT_EQ(errors.get().back().detail, "Failed loading image: " + dir.path("missing.png"));

	text("broken.png", "not a png at all");
	EXPECT_TRUE(loader().load(dir.spath("broken.png"), "", &err).is_null());
	EXPECT_EQ(err, ERR_CANT_OPEN);
}

TEST_F(ImageLoaderTest, CubeListsLoadSixSquareSidesOfOneKind) {
	const char *names[6] = { "l.png", "r.png", "b.png", "t.png", "f.png", "k.png" };
	for (const char *n : names)
		png(n, 16, 16);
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
	EXPECT_EQ(ext.back()->get(), "cube");
	EXPECT_TRUE(Globals::get_singleton()->has("debug/max_texture_size_alert"));
}

TEST_F(ImageLoaderTest, DebugTimesPrintTheImageSize) {
	Globals::get_singleton()->set("debug/image_load_times", true);
	ResourceFormatLoaderImage timed;
	Globals::get_singleton()->set("debug/image_load_times", false);
	String a = png("a.png", 64, 32);
	TestOS::get()->begin_capture();
	Ref<ImageTexture> t = timed.load(a);
	std::string out = TestOS::get()->end_capture();
	EXPECT_EQ(out.rfind("IMAGE: 64x32\n  -load: ", 0), 0u) << out;
	EXPECT_NE(out.find("  -make texture: "), std::string::npos);
}

// --- BitMap loader --------------------------------------------------------

TEST_F(ImageLoaderTest, BitMapLoaderMasksTheAlpha) {
	ResourceFormatLoaderBitMap bl;
	Image img = make_image(3, 2, Image::FORMAT_RGBA, 0);
	{
		DVector<uint8_t> d = img.get_data();
		DVector<uint8_t>::Write w = d.write();
		w[3] = 1;           // pixel 0 alpha 1
		w[4 * 4 + 3] = 255; // pixel 4
		w = DVector<uint8_t>::Write();
		img = Image(3, 2, 0, Image::FORMAT_RGBA, d);
	}
	ASSERT_EQ(ResourceSaverPNG::save_image(dir.spath("m.png"), img), OK);
	Error err;
	Ref<BitMap> m = bl.load(dir.spath("m.png"), "", &err);
	ASSERT_TRUE(m.is_valid());
	EXPECT_EQ(err, OK);
	EXPECT_EQ(m->get_size(), Size2(3, 2));
	EXPECT_TRUE(m->get_bit(Point2(0, 0)));
	EXPECT_FALSE(m->get_bit(Point2(1, 0)));
	EXPECT_TRUE(m->get_bit(Point2(1, 1)));
	EXPECT_EQ(m->get_true_bit_count(), 2);

	ErrorCapture errors;
	EXPECT_TRUE(bl.load(dir.spath("none.png"), "", &err).is_null());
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

	Ref<Shader> load_text(const std::string &p_text, Error *r_err = nullptr) {
		text("s.shader", p_text);
		return shader_loader.load(dir.spath("s.shader"), "", r_err);
	}
	// The explanation of the last refused file, after "<path>:".
	std::string refusal(const std::string &p_text) {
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
	EXPECT_EQ(vs->shaders[s->get_rid().get_id()].ofs[1], 0);

	Ref<Shader> only_frag = load_text("[params]\n[fragment]\nA;\nB;\n");
	ASSERT_TRUE(only_frag.is_valid());
	EXPECT_EQ(only_frag->get_vertex_code(), "\n\n");
	EXPECT_EQ(only_frag->get_fragment_code(), "\n\nA;\nB;\n");

	// A header with leading spaces is a code line inside code.
	Ref<Shader> spaced = load_text("[vertex]\n  [fragment]\n");
	ASSERT_TRUE(spaced.is_valid());
	EXPECT_EQ(spaced->get_vertex_code(), "\n  [fragment]\n");
}

TEST_F(ShaderFileTest, ParameterLinesAreChecked) {
	png("icon.png");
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
	ResourceLoader::remove_all_resource_format_loaders();
	ResourceLoader::add_resource_format_loader(loader_ptr.get());
	ResourceLoader::add_resource_format_loader(&shader_loader);
	// A shader file naming itself as its texture must not load itself.
	EXPECT_EQ(refusal("[params]\nt = tex(s.shader)\n"), "2: Couldn't find icon at path: " + dir.path("s.shader"));
	png("icon.png");
	EXPECT_TRUE(load_text("[params]\nt = tex(icon.png)\n").is_valid());
	ResourceLoader::remove_all_resource_format_loaders();
}

TEST_F(ShaderFileTest, OpenFailureAndTypes) {
	ErrorCapture errors;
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
	SceneStringNames::free();
	register_scene_types();
	ASSERT_EQ(ResourceLoader::get_loader_count(), 4);
	// The first loader recognising an extension names its type.
	EXPECT_EQ(ResourceLoader::get_resource_type("a.png"), "ImageTexture");
	EXPECT_EQ(ResourceLoader::get_resource_type("a.Theme"), "Theme");
	EXPECT_EQ(ResourceLoader::get_resource_type("a.shader"), "Shader");
	// An image asked for as a mask reaches the bitmap loader.
	String p = png("m.png");
	Ref<BitMap> mask = ResourceLoader::load(p, "BitMap", true);
	EXPECT_TRUE(mask.is_valid());
	Ref<ImageTexture> tex = ResourceLoader::load(p, "", true);
	EXPECT_TRUE(tex.is_valid());
	unregister_scene_types();
	EXPECT_EQ(ResourceLoader::get_loader_count(), 0);
	SceneStringNames::create();
}

} // namespace
