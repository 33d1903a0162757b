// Scene registration: the shared names live from registration to
// unregistration, the two settings are recorded with their defaults (and a
// project's value wins), the scene classes are creatable by name.

#include "scene/register_scene_types.h"

#include "core/globals.h"
#include "core/io/resource_loader.h"
#include "core/object_type_db.h"
#include "scene/main/node.h"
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
	// Images, WAV samples, bitmaps, themes and shaders so far.
	EXPECT_EQ(ResourceLoader::get_loader_count(), loaders + 5);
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
	// The shader graphs: two creatable variants of a base that is not.
	EXPECT_TRUE(ObjectTypeDB::can_instance("MaterialShaderGraph"));
	EXPECT_TRUE(ObjectTypeDB::can_instance("CanvasItemShaderGraph"));
	EXPECT_FALSE(ObjectTypeDB::can_instance("ShaderGraph"));
	List<String> graph_extensions;
	ObjectTypeDB::get_extensions_for_type("ShaderGraph", &graph_extensions);
	EXPECT_NE(graph_extensions.find("sgp"), nullptr);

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

// A stand-in for a collision helper class, not built yet: the setting that
// removes the helpers disables it.
class CollisionShape2D : public Node {
	OV_CLASS(CollisionShape2D, Node);
};

TEST_F(RegisterSceneTypesTest, ProjectValuesOfTheSettingsAreKept) {
	static bool registered = false;
	if (!registered) {
		registered = true;
		ObjectTypeDB::register_type<CollisionShape2D>();
	}
	const struct {
		const char *remove_helpers; // the project's value, or null for none
		bool helpers_enabled;
	} cases[] = {
		{ nullptr, true },
		{ "false", true },
		{ "true", false },
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.remove_helpers ? c.remove_helpers : "none");
		clear_settings();
		ObjectTypeDB::set_type_enabled("CollisionShape2D", true);
		if (c.remove_helpers) {
			Globals::get_singleton()->set("physics/remove_collision_helpers_at_runtime", std::string(c.remove_helpers) == "true");
			Globals::get_singleton()->set("display/swap_ok_cancel", true);
		}
		{
			// Disabling classes outside the build reports nothing.
			ErrorCapture errors;
			register_scene_types();
			EXPECT_EQ(errors.count(), 0u);
		}
		// The project's values stay; without them the defaults are recorded.
		EXPECT_EQ(Globals::get_singleton()->get("display/swap_ok_cancel"), Variant(c.remove_helpers != nullptr));
		EXPECT_EQ(bool(Globals::get_singleton()->get("physics/remove_collision_helpers_at_runtime")), !c.helpers_enabled);
		EXPECT_EQ(ObjectTypeDB::is_type_enabled("CollisionShape2D"), c.helpers_enabled);
		{
			ErrorCapture errors; // creating a disabled class is refused with a report
			Object *helper = ObjectTypeDB::instance("CollisionShape2D");
			EXPECT_EQ(helper != nullptr, c.helpers_enabled);
			if (helper)
				memdelete(helper);
		}
		unregister_scene_types();
		SceneStringNames::create();
	}
	ObjectTypeDB::set_type_enabled("CollisionShape2D", true);
}

} // namespace
