// Driver registration as start-up runs it: the image loaders join the
// registry in order (PNG, WebP, JPEG), the texture loaders and saver the
// resource tables, the codec hooks of Image are set,
// and the built-in boot splash and window icon decode for real.

#include "drivers/register_driver_types.h"

#include "core/io/image_loader.h"
#include "core/io/resource_loader.h"
#include "core/object_type_db.h"
#include "core/os/mutex.h"
#include "core/register_core_types.h"
#include "drivers/zumel/zp_sample_manager.h"
#include "core/io/resource_saver.h"
#include "main/builtin_images.gen.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "tests/drivers/codec_test_util.h"
#include "tests/support/core_test_support.h"
#include "tests/support/image_golden.h"
#include "tests/support/object_test_support.h"

TEST(RegisterDriverTypes, ImageLoadersHooksAndBuiltInPictures) {
	// Driver registration adds classes (the TLS stream): the class database
	// must exist, and be torn down at exit, as at start-up.
	object_test_setup();
	const int loaders = ResourceLoader::get_loader_count();
	const int savers = ResourceSaver::get_saver_count();
	register_core_driver_types();
	register_driver_types();
	// The PNG texture saver and the Ogg Vorbis, Opus, DDS, PVR, Speex,
	// Musepack and tracker module loaders join the resource tables, and
	// leave them at unregistration.
	EXPECT_EQ(ResourceSaver::get_saver_count(), savers + 1);
	EXPECT_EQ(ResourceLoader::get_loader_count(), loaders + 7);
	EXPECT_EQ(ResourceLoader::get_resource_type("a/b.OGG"), "AudioStreamOGGVorbis");
	EXPECT_EQ(ResourceLoader::get_resource_type("a/b.opus"), "AudioStreamOpus");
	EXPECT_TRUE(ObjectTypeDB::can_instance("AudioStreamOGGVorbis"));
	EXPECT_TRUE(ObjectTypeDB::can_instance("AudioStreamOpus"));
	EXPECT_EQ(ObjectTypeDB::type_inherits_from("AudioStreamPlaybackOpus"), "AudioStreamPlayback");
	EXPECT_EQ(ResourceLoader::get_resource_type("a/b.Spx"), "AudioStreamSpeex");
	EXPECT_EQ(ResourceLoader::get_resource_type("a/b.mpc"), "AudioStreamMPC");
	EXPECT_TRUE(ObjectTypeDB::can_instance("AudioStreamSpeex"));
	EXPECT_TRUE(ObjectTypeDB::can_instance("AudioStreamMPC"));
	EXPECT_EQ(ObjectTypeDB::type_inherits_from("AudioStreamPlaybackSpeex"), "AudioStreamPlayback");
	EXPECT_EQ(ObjectTypeDB::type_inherits_from("AudioStreamPlaybackMPC"), "AudioStreamPlayback");
	EXPECT_EQ(ResourceLoader::get_resource_type("a/b.DDS"), "ImageTexture");
	EXPECT_EQ(ResourceLoader::get_resource_type("a/b.pvr"), "Texture");
	EXPECT_EQ(ResourceLoader::get_resource_type("a/b.IT"), "EventStreamZumel");
	EXPECT_TRUE(ObjectTypeDB::type_exists("EventStreamZumel"));
	EXPECT_NE(ZPSampleManager::get_singleton(), nullptr);

	List<String> ext;
	ImageLoader::get_recognized_extensions(&ext);
	std::vector<std::string> names;
	for (const List<String>::Element *E = ext.front(); E; E = E->next()) {
		names.push_back(E->get().utf8().get_data());
	}
	EXPECT_EQ(names, (std::vector<std::string>{ "png", "webp", "jpg", "jpeg" }));
	EXPECT_TRUE(ImageLoader::recognize("png"));
	EXPECT_TRUE(ImageLoader::recognize("res://a/b.PNG"));
	EXPECT_TRUE(ImageLoader::recognize("JPEG"));
	EXPECT_FALSE(ImageLoader::recognize("dds"));

	EXPECT_NE(Image::_png_mem_loader_func, nullptr);
	EXPECT_NE(Image::save_png_func, nullptr);
	EXPECT_NE(Image::lossless_packer, nullptr);
	EXPECT_NE(Image::lossy_packer, nullptr);
	EXPECT_NE(Image::_image_decompress_pvrtc, nullptr);
	EXPECT_EQ(Image::_image_compress_pvrtc2_func, Image::_image_compress_pvrtc4_func);
	EXPECT_NE(Image::_image_compress_etc_func, nullptr);
	EXPECT_EQ(Image::_image_compress_bc_func, nullptr);

	Image splash(boot_splash_png, (int)sizeof(boot_splash_png));
	EXPECT_EQ(splash.get_width(), 239);
	EXPECT_EQ(splash.get_height(), 259);
	EXPECT_EQ(splash.get_format(), Image::FORMAT_RGBA);
	Image icon(app_icon_png, (int)sizeof(app_icon_png));
	EXPECT_EQ(icon.get_width(), 128);
	EXPECT_EQ(icon.get_format(), Image::FORMAT_RGBA);

	// Files by extension through the registry.
	for (const char *name : { "rgba.png", "rgba_lossless.webp" }) {
		Image img;
		TestOS::get()->begin_capture();
		EXPECT_EQ(img.load(String(image_fixture_path(name).c_str())), OK) << name;
		TestOS::get()->end_capture();
		EXPECT_TRUE(matches_golden(img, "src_rgba.pam")) << name;
	}
	Image jpg;
	EXPECT_EQ(jpg.load(String(image_fixture_path("rgb.jpg").c_str())), OK);
	EXPECT_TRUE(matches_golden(jpg, "rgb_jpg.ppm"));

	unregister_driver_types();
	unregister_core_driver_types();
	EXPECT_EQ(ZPSampleManager::get_singleton(), nullptr);
	EXPECT_EQ(ResourceLoader::get_loader_count(), loaders);
	EXPECT_EQ(ResourceSaver::get_saver_count(), savers);
	// The image loaders left their table as they were freed.
	EXPECT_FALSE(ImageLoader::recognize("png"));
	ext.clear();
	ImageLoader::get_recognized_extensions(&ext);
	EXPECT_EQ(ext.size(), 0);
}

namespace {

// Every class with its parent, its own members and whether it can be made,
// then the image and resource tables: what a start-up has registered.
std::vector<std::string> registered_shape() {
	std::vector<std::string> shape;
	List<StringName> types;
	ObjectTypeDB::get_type_list(&types);
	for (const List<StringName>::Element *E = types.front(); E; E = E->next()) {
		List<MethodInfo> methods;
		ObjectTypeDB::get_method_list(E->get(), &methods, true);
		List<PropertyInfo> properties;
		ObjectTypeDB::get_property_list(E->get(), &properties, true);
		String line = String(E->get()) + " < " + String(ObjectTypeDB::type_inherits_from(E->get())) + ", " +
				itos(methods.size()) + " methods, " + itos(properties.size()) + " properties" +
				(ObjectTypeDB::can_instance(E->get()) ? ", made" : "");
		shape.push_back(line.utf8().get_data());
	}
	std::sort(shape.begin(), shape.end());
	List<String> ext;
	ImageLoader::get_recognized_extensions(&ext);
	std::string images = "images:";
	for (const List<String>::Element *E = ext.front(); E; E = E->next()) {
		images += std::string(" ") + E->get().utf8().get_data();
	}
	shape.push_back(images);
	shape.push_back("resource loaders " + std::to_string(ResourceLoader::get_loader_count()) + ", savers " +
			std::to_string(ResourceSaver::get_saver_count()));
	return shape;
}

// In a child process: the core and core driver registration, torn down and
// made again as a second start-up in one process does, must give the same
// classes and tables as the first.
void register_twice() {
	// The name table's report about being set up again is expected.
	ErrorCapture errors;
	// What the test binary made stays with the parent: the child starts from
	// an empty database and empty tables, as a fresh process does.
	_global_mutex = nullptr;
	ObjectTypeDB::cleanup();
	ResourceLoader::remove_all_resource_format_loaders();
	ResourceSaver::remove_all_resource_format_savers();
	std::vector<std::string> shapes[2];
	for (std::vector<std::string> &shape : shapes) {
		ObjectTypeDB::init();
		register_core_types();
		register_core_driver_types();
		shape = registered_shape();
		unregister_core_driver_types();
		unregister_core_types();
	}
	const std::vector<std::string> &first = shapes[0];
	const std::vector<std::string> &second = shapes[1];
	const bool has_regex = std::any_of(first.begin(), first.end(), [](const std::string &p_line) {
		return p_line.rfind("RegEx < Reference, ", 0) == 0 && p_line.find("made") != std::string::npos;
	});
	if (!has_regex || first.back() != "resource loaders 3, savers 3" || first[first.size() - 2] != "images: png webp jpg jpeg") {
		fprintf(stderr, "first start-up: %zu lines, ends with \"%s\" / \"%s\"\n", first.size(),
				first[first.size() - 2].c_str(), first.back().c_str());
		_exit(1);
	}
	for (size_t i = 0; i < std::max(first.size(), second.size()); i++) {
		const std::string a = i < first.size() ? first[i] : "(none)";
		const std::string b = i < second.size() ? second[i] : "(none)";
		if (a != b) {
			fprintf(stderr, "line %zu: first \"%s\", second \"%s\"\n", i, a.c_str(), b.c_str());
			_exit(2);
		}
	}
	_exit(0);
}

TEST(RegisterDriverTypes, SecondStartUpRegistersTheSameAsTheFirst) {
	EXPECT_EXIT(register_twice(), ::testing::ExitedWithCode(0), "");
}

} // namespace
