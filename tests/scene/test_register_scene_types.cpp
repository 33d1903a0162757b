// Scene registration: the shared names live from registration to
// unregistration, the two settings are recorded with their defaults (and a
// project's value wins), the scene classes are creatable by name.

#include "scene/register_scene_types.h"

#include "core/globals.h"
#include "core/io/resource_loader.h"
#include "core/object_type_db.h"
#include "scene/resources/packed_scene.h"
#include "scene/scene_string_names.h"
#include "scene/resources/theme.h"
#include "tests/scene/resources/resource_fixture.h"

namespace {

// The default theme's textures need a visual server.
class RegisterSceneTypesTest : public RenderResourceTest {
protected:
	static void clear_settings() {
		for (const char *name : { "display/swap_ok_cancel", "physics/remove_collision_helpers_at_runtime" }) {
			if (Globals::get_singleton()->has(name)) {
				Globals::get_singleton()->clear(name);
			}
		}
	}
	void SetUp() override {
		RenderResourceTest::SetUp();
		clear_settings();
	}
	void TearDown() override {
		clear_settings();
		RenderResourceTest::TearDown();
	}
};

TEST_F(RegisterSceneTypesTest, NamesLiveFromRegistrationToUnregistrationAndSettingsGetDefaults) {
	// Other tests' nodes made the table already: start without it.
	SceneStringNames::free();
	const int loaders = ResourceLoader::get_loader_count();
	register_scene_types();
	// Images, bitmaps, themes and shaders so far.
	EXPECT_EQ(ResourceLoader::get_loader_count(), loaders + 4);
	// The default theme and its fallbacks live as long as the registration.
	ASSERT_TRUE(Theme::get_default().is_valid());
	EXPECT_TRUE(Theme::get_default()->get_font("missing", "Nothing").is_valid());
	EXPECT_TRUE(Globals::get_singleton()->has("debug/image_load_times"));
	ASSERT_NE(SceneStringNames::singleton, nullptr);
	EXPECT_EQ(String(SceneStringNames::singleton->enter_tree), "enter_tree");

	Globals *g = Globals::get_singleton();
	EXPECT_TRUE(g->has("display/swap_ok_cancel"));
	EXPECT_EQ(g->get("display/swap_ok_cancel"), Variant(false));
	EXPECT_TRUE(g->has("physics/remove_collision_helpers_at_runtime"));
	EXPECT_EQ(g->get("physics/remove_collision_helpers_at_runtime"), Variant(false));

	Object *scene = ObjectTypeDB::instance("PackedScene");
	ASSERT_NE(scene, nullptr);
	EXPECT_NE(scene->cast_to<PackedScene>(), nullptr);
	memdelete(scene);
	List<String> extensions;
	ObjectTypeDB::get_extensions_for_type("PackedScene", &extensions);
	EXPECT_NE(extensions.find("scn"), nullptr);

	unregister_scene_types();
	EXPECT_TRUE(Theme::get_default().is_null());
	Ref<Theme> theme = memnew(Theme);
	EXPECT_TRUE(theme->get_font("missing", "Nothing").is_null());
	EXPECT_TRUE(theme->get_icon("missing", "Nothing").is_null());
	EXPECT_TRUE(theme->get_stylebox("missing", "Nothing").is_null());
	EXPECT_EQ(SceneStringNames::singleton, nullptr);
	EXPECT_EQ(ResourceLoader::get_loader_count(), loaders);
	SceneStringNames::create();
}

TEST_F(RegisterSceneTypesTest, ProjectValuesOfTheSettingsAreKept) {
	Globals::get_singleton()->set("display/swap_ok_cancel", true);
	Globals::get_singleton()->set("physics/remove_collision_helpers_at_runtime", true);
	ErrorCapture errors;
	register_scene_types();
	unregister_scene_types();
	SceneStringNames::create();
	EXPECT_EQ(Globals::get_singleton()->get("display/swap_ok_cancel"), Variant(true));
	// Disabling classes outside the build reports nothing.
	EXPECT_EQ(errors.count(), 0u);
}

} // namespace
