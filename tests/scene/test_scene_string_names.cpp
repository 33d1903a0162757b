// The shared table of interned scene names: every field is a distinct name
// (pairs that differ only by a leading underscore or a suffix stay apart),
// texts are exact, and the node path is the relative "..".

#include "scene/scene_string_names.h"

#include "tests/support/object_test_support.h"

#include <set>

namespace {

TEST(SceneStringNames, FieldsAreDistinctExactNamesAndThePathIsTheParent) {
	object_test_setup();
	SceneStringNames names;

	std::set<String> texts;
	int count = 0;
#define SCENE_STRING_NAME_COUNT(m_id, m_text) \
	texts.insert(String(names.m_id));         \
	count++;
	SCENE_STRING_NAME_LIST(SCENE_STRING_NAME_COUNT)
#undef SCENE_STRING_NAME_COUNT
	EXPECT_EQ(count, 114);
	EXPECT_EQ(texts.size(), 114u);

	const struct {
		const StringName &name;
		const char *text;
	} samples[] = {
		{ names.resized, "resized" },
		{ names.dot, "." },
		{ names.doubledot, ".." },
		{ names.input_event, "input_event" },
		{ names._input_event, "_input_event" },
		{ names.mouse_enter, "mouse_enter" },
		{ names._mouse_enter, "_mouse_enter" },
		{ names.enter_tree, "enter_tree" },
		{ names._enter_tree, "_enter_tree" },
		{ names.area_enter, "area_enter" },
		{ names.area_enter_shape, "area_enter_shape" },
		{ names.shader_shader, "shader/shader" },
		{ names.transform_scale, "transform/scale" },
		{ names.play_play, "play/play" },
		{ names.playback_speed, "playback/speed" },
		{ names.speed, "speed" },
	};
	for (const auto &s : samples) {
		EXPECT_EQ(s.name, StringName(s.text)) << s.text;
		EXPECT_EQ(String(s.name), String(s.text));
	}
	EXPECT_EQ(String(names.dot).length(), 1);
	EXPECT_EQ(String(names.doubledot).length(), 2);

	EXPECT_FALSE(names.path_pp.is_absolute());
	ASSERT_EQ(names.path_pp.get_name_count(), 1);
	EXPECT_EQ(names.path_pp.get_name(0), names.doubledot);
}

} // namespace
