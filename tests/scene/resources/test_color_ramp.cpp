/*
 * Checks how a ColorRamp samples, sorts, resizes and survives saving. A new ramp has two points,
 * black at 0 and white at 1, and several tests build on them. Sampling sorts the stored points in
 * place, each colour moving with its offset, so getters called afterwards show the sorted order
 * and an index used before a sample may name another point after it.
 */
#include "scene/resources/color_ramp.h"

#include <cmath>
#include <limits>

#include "tests/scene/resources/scene_resource_test_util.h"

namespace {

using ColorRampTest = SceneResourceTest<ColorRamp>;

const float NaN = std::numeric_limits<float>::quiet_NaN();
const Color BLACK(0, 0, 0, 1);
const Color WHITE(1, 1, 1, 1);

TEST_F(ColorRampTest, DefaultRampSamplesBlackToWhite) {
	Ref<ColorRamp> r = memnew(ColorRamp);
	struct {
		float offset;
		Color expect;
	} cases[] = {
		{ -5, BLACK },
		{ 0, BLACK },
		{ 0.25f, Color(0.25, 0.25, 0.25, 1) },
		{ 1, WHITE },
		{ 3, WHITE },
		{ NaN, BLACK }, // point (count - 1) / 2 = 0
	};
	for (const auto &c : cases)
		EXPECT_EQ(r->get_color_at_offset(c.offset), c.expect) << c.offset;
}

TEST_F(ColorRampTest, SamplingSortsThePointsOnce) {
	Ref<ColorRamp> r = memnew(ColorRamp);
	RealArray ofs;
	ofs.push_back(1);
	ofs.push_back(0);
	ColorArray cols;
	cols.push_back(WHITE);
	cols.push_back(BLACK);
	r->set_offsets(ofs);
	r->set_colors(cols);
	EXPECT_EQ(r->get_color_at_offset(0.5f), Color(0.5, 0.5, 0.5, 1));
	EXPECT_EQ(r->get_offsets()[0], 0);
	EXPECT_EQ(r->get_colors()[0], BLACK);
	EXPECT_EQ(r->get_colors()[1], WHITE);
}

TEST_F(ColorRampTest, NaNOffsetsSortLast) {
	Ref<ColorRamp> r = memnew(ColorRamp);
	r->set_offset(0, NaN);
	r->set_color(0, Color(1, 0, 0, 1));
	r->set_offset(1, 1);
	r->set_offset(2, 0);
	r->set_offset(3, NaN);
	r->set_offset(4, 0.5f);
	r->set_color(4, Color(0, 0, 1, 1));
	// Sorted, the points are 0 black, 0.5 blue, 1 white, then the two NaN ones. 0.25 lies halfway
	// from black to blue, hence blue 0.5.
	EXPECT_EQ(r->get_color_at_offset(0.25f), Color(0, 0, 0.5, 1));
	RealArray o = r->get_offsets();
	EXPECT_EQ(o[0], 0);
	EXPECT_EQ(o[1], 0.5f);
	EXPECT_EQ(o[2], 1);
	EXPECT_TRUE(std::isnan(o[3]) && std::isnan(o[4]));
	EXPECT_EQ(r->get_color_at_offset(0.75f), Color(0.5, 0.5, 1, 1));
}

TEST_F(ColorRampTest, GrowthAddsOpaqueBlackAndShrinkingDrops) {
	Ref<ColorRamp> r = memnew(ColorRamp);
	EXPECT_EQ(r->get_offset(2), 0);
	EXPECT_EQ(r->get_color(2), BLACK);
	// Writing past the end grows the ramp: index 5 makes six points, and 2 to 4 are filled in.
	r->set_color(5, Color(0, 1, 0, 1));
	ASSERT_EQ(r->get_points_count(), 6);
	for (int i = 2; i < 5; i++)
		EXPECT_EQ(r->get_color(i), BLACK);
	EXPECT_EQ(r->get_color(5), Color(0, 1, 0, 1));

	ColorArray one;
	one.push_back(Color(1, 0, 0, 1));
	r->set_colors(one);
	EXPECT_EQ(r->get_points_count(), 1);
	EXPECT_EQ(r->get_color_at_offset(-100), Color(1, 0, 0, 1));
	EXPECT_EQ(r->get_color_at_offset(100), Color(1, 0, 0, 1));

	r->set_colors(ColorArray());
	r->set_offsets(RealArray());
	EXPECT_EQ(r->get_points_count(), 0);
	EXPECT_EQ(r->get_offset(0), 0);
	EXPECT_EQ(r->get_color_at_offset(0.5), BLACK);

	// Negative indices are reported and change nothing, unlike those past the end.
	ErrorCapture errors;
	EXPECT_EQ(r->get_offset(-1), 0);
	r->set_color(-3, WHITE);
	EXPECT_EQ(errors.count(), 2u);
	EXPECT_EQ(r->get_points_count(), 0);
}

TEST_F(ColorRampTest, SavedAndLoadedThroughBothFormats) {
	Ref<ColorRamp> r = memnew(ColorRamp);
	r->set_offset(2, 0.5);
	r->set_color(2, Color(0.1, 0.2, 0.3, 0.4));
	for (const char *name : { "ramp.res", "ramp.xml" }) {
		Ref<ColorRamp> l = save_and_load(r, name);
		ASSERT_TRUE(l.is_valid()) << name;
		ASSERT_EQ(l->get_offsets().size(), 3);
		EXPECT_EQ(l->get_offset(2), 0.5f);
		EXPECT_EQ(l->get_color(2), Color(0.1, 0.2, 0.3, 0.4));
		// Sampling a copy sorts the copy only.
		Color c = l->get_color_at_offset(0.75f);
		// Halfway between the points at 0.5 and 1: red is 0.1 + 0.9 / 2, alpha 0.4 + 0.6 / 2.
		EXPECT_FLOAT_EQ(c.r, 0.55f);
		EXPECT_FLOAT_EQ(c.a, 0.7f);
		// Sorting would have put offset 1 at index 2.
		EXPECT_EQ(r->get_offset(2), 0.5f);
	}
}

} // namespace
