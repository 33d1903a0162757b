// The default theme: its generated images and fonts (counts, sizes, PNG
// colour type, metrics within the fonts' ranges), its 333 items, the objects
// items share, and the fallbacks it installs and clears.

#include "scene/resources/default_theme/default_theme.h"
#include "scene/resources/theme.h"
#include "tests/scene/resources/resource_fixture.h"

#include <map>
#include <set>
#include <string>

namespace {

// Gives each test a newly made default theme on top of the base fixture. The theme is process-wide
// state, so it has to be cleared again before the next test makes its own.
class DefaultThemeTest : public RenderResourceTest {
protected:
	void SetUp() override {
		RenderResourceTest::SetUp();
		make_default_theme();
	}
	void TearDown() override {
		// Reverse order of SetUp: the theme goes while the base fixture still stands. One test has
		// already cleared the theme itself, so a second clear must do no harm.
		clear_default_theme();
		RenderResourceTest::TearDown();
	}
	// Asks for the default on every call, so it gives null once the theme has been cleared.
	static Ref<Theme> theme() { return Theme::get_default(); }
};

TEST_F(DefaultThemeTest, GeneratedImagesAreSeventyFiveRgbaPngsOfTheirSizes) {
	int count = 0;
	const DefaultThemeImage *images = get_default_theme_images(&count);
	ASSERT_EQ(count, 75);
	// Sizes by how many images have them.
	std::map<std::pair<int, int>, int> sizes;
	// A set drops duplicates, so it reaches the image count only if no two images share a centre
	// colour.
	std::set<uint32_t> centres;
	for (int i = 0; i < count; i++) {
		const DefaultThemeImage &img = images[i];
		SCOPED_TRACE(img.name);
		sizes[{ img.width, img.height }]++;
		centres.insert(img.center_rgb);
		// The signature takes 8 bytes and the IHDR chunk 25 (length 4, type 4, data 13, checksum
		// 4). Anything longer than 33 makes the fixed offsets read below valid; the header fields
		// start at 16, after signature, length and type.
		ASSERT_GT(img.size, 33);
		EXPECT_EQ(memcmp(img.png, "\x89PNG\r\n\x1a\n", 8), 0);
		// IHDR: width and height (big-endian), bit depth 8, colour type 6.
		const unsigned char *ihdr = img.png + 16;
		EXPECT_EQ((ihdr[0] << 24) | (ihdr[1] << 16) | (ihdr[2] << 8) | ihdr[3], img.width);
		EXPECT_EQ((ihdr[4] << 24) | (ihdr[5] << 16) | (ihdr[6] << 8) | ihdr[7], img.height);
		EXPECT_EQ(ihdr[8], 8);
		EXPECT_EQ(ihdr[9], 6);
		// Decoding covers the pixel data too, which the header bytes say nothing about.
		Image decoded(img.png, img.size);
		EXPECT_EQ(decoded.get_width(), img.width);
		EXPECT_EQ(decoded.get_format(), Image::FORMAT_RGBA);
	}
	const std::map<std::pair<int, int>, int> expected = {
		{ { 16, 16 }, 44 }, { { 8, 8 }, 11 }, { { 32, 16 }, 4 }, { { 12, 12 }, 3 }, { { 16, 64 }, 2 }, { { 32, 32 }, 2 },
		{ { 64, 32 }, 2 }, { { 4, 16 }, 1 }, { { 16, 4 }, 1 }, { { 8, 16 }, 1 }, { { 8, 64 }, 1 }, { { 64, 8 }, 1 },
		{ { 10, 10 }, 1 }, { { 128, 128 }, 1 }
	};
	// Comparing whole maps also fails on a size that is not in the table.
	EXPECT_EQ(sizes, expected);
	EXPECT_EQ(centres.size(), 75u); // a screenshot pixel names its image
}

TEST_F(DefaultThemeTest, BuiltInFontsHaveTheirMetricsAndOneGlyphPerCode) {
	// All ranges are inclusive. The advance and alignment ranges are checked on drawn glyphs only;
	// space is the exact advance of codes 32 and 160.
	struct Case {
		const char *name;
		float height, ascent;
		int width;
		int adv_min, adv_max, space;
		int v_min, v_max, h_min, h_max;
	};
	const Case cases[] = {
		{ "normal", 13, 11, 256, 2, 12, 3, -3, 11, -1, 1 },
		{ "source", 15, 11, 128, 8, 8, 8, -2, 11, -1, 3 },
		{ "large", 16, 13, 256, 3, 14, 4, -2, 13, -1, 1 },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		Ref<Font> font = theme()->get_font(c.name, "Fonts");
		ASSERT_TRUE(font.is_valid());
		EXPECT_EQ(font->get_height(), c.height);
		EXPECT_EQ(font->get_ascent(), c.ascent);
		ASSERT_EQ(font->get_texture_count(), 1);
		Ref<Texture> tex = font->get_texture(0);
		EXPECT_EQ(tex->get_width(), c.width);
		EXPECT_EQ(tex->get_height(), 256);
		EXPECT_EQ(tex->get_flags(), (uint32_t)Texture::FLAGS_DEFAULT);
		// 95 codes from 32 to 126 and 96 from 160 to 255.
		EXPECT_EQ(font->get_character_count(), 191);
		EXPECT_EQ(font->get_kerning_pair_keys().size(), 0);
		// Runs past 255 so that the gap at 127 to 159 and the codes above the last glyph are shown
		// to be uncovered.
		for (int code = 0; code < 300; code++) {
			const bool covered = (code >= 32 && code <= 126) || (code >= 160 && code <= 255);
			// The two blank codes count as covered, so they must report a positive width although
			// their rectangle is empty.
			EXPECT_EQ(font->get_char_size(code).x > 0, covered) << code;
			if (!covered)
				continue;
			const Font::Character ch = font->get_character(code);
			EXPECT_EQ(ch.texture_idx, 0);
			EXPECT_GE(ch.rect.pos.x, 0);
			EXPECT_GE(ch.rect.pos.y, 0);
			EXPECT_LE(ch.rect.pos.x + ch.rect.size.x, c.width) << code;
			EXPECT_LE(ch.rect.pos.y + ch.rect.size.y, 256) << code;
			// Space and no-break space draw nothing: they have an empty rectangle and only move
			// the pen.
			if (code == 32 || code == 160) {
				EXPECT_EQ(ch.rect, Rect2());
				EXPECT_EQ(ch.advance, c.space);
				continue;
			}
			EXPECT_GE(ch.advance, c.adv_min) << code;
			EXPECT_LE(ch.advance, c.adv_max) << code;
			EXPECT_GE(ch.v_align, c.v_min) << code;
			EXPECT_LE(ch.v_align, c.v_max) << code;
			EXPECT_GE(ch.h_align, c.h_min) << code;
			EXPECT_LE(ch.h_align, c.h_max) << code;
		}
	}
	// The normal font is the process-wide fallback, and only 3 items use
	// another font.
	Ref<Theme> empty = memnew(Theme);
	EXPECT_EQ(empty->get_font("x", "y"), theme()->get_font("normal", "Fonts"));
	EXPECT_EQ(theme()->get_font("title_font", "WindowDialog"), theme()->get_font("large", "Fonts"));
}

TEST_F(DefaultThemeTest, HoldsThreeHundredThirtyThreeItemsInFortyFiveTypes) {
	List<StringName> types;
	theme()->get_type_list(&types);
	EXPECT_EQ(types.size(), 45);
	int styles = 0, icons = 0, fonts = 0, colors = 0, constants = 0;
	for (const List<StringName>::Element *e = types.front(); e; e = e->next()) {
		// Declared inside the loop so that each list starts empty and its size is the count for
		// this type alone. An item name used by two types therefore counts twice.
		List<StringName> s, i, f, c, k;
		theme()->get_stylebox_list(e->get(), &s);
		theme()->get_icon_list(e->get(), &i);
		theme()->get_font_list(e->get(), &f);
		theme()->get_color_list(e->get(), &c);
		theme()->get_constant_list(e->get(), &k);
		styles += s.size();
		icons += i.size();
		fonts += f.size();
		colors += c.size();
		constants += k.size();
	}
	// The five totals add up to the 333 items: 107 + 47 + 32 + 76 + 71.
	EXPECT_EQ(styles, 107);
	EXPECT_EQ(icons, 47);
	EXPECT_EQ(fonts, 32);
	EXPECT_EQ(colors, 76);
	EXPECT_EQ(constants, 71);
}

TEST_F(DefaultThemeTest, SharedObjectsAndMarginsAreAsBuilt) {
	Ref<Theme> t = theme();
	Ref<StyleBox> focus = t->get_stylebox("focus", "Button");
	// Comparing Refs compares the objects they hold, so this proves sharing; two boxes that merely
	// look alike would fail.
	EXPECT_EQ(t->get_stylebox("focus", "VSlider"), focus);
	EXPECT_EQ(t->get_stylebox("bg_focus", "Tree"), focus);
	EXPECT_EQ(focus->get_minimum_size(), Size2(26, 9));
	EXPECT_EQ(t->get_stylebox("normal", "Button")->get_minimum_size(), Size2(16, 8));
	EXPECT_EQ(t->get_stylebox("pressed", "Button")->get_minimum_size(), Size2(8, 8));
	// An empty style box paints nothing but still keeps its margins, which the offset shows as
	// left 8 and top 4.
	Ref<StyleBox> tool = t->get_stylebox("normal", "ToolButton");
	EXPECT_TRUE(tool->cast_to<StyleBoxEmpty>() != nullptr);
	EXPECT_EQ(tool->get_offset(), Point2(8, 4));

	// One texture under every style box on button_normal_png; icons of one
	// image are textures of their own.
	const std::pair<const char *, const char *> on_button_normal[] = {
		{ "normal", "Button" }, { "normal", "ColorPickerButton" }, { "hover", "ToolButton" }, { "normal", "MenuButton" },
		{ "hover", "MenuButton" }, { "button", "Tabs" }, { "normal", "HButtonArray" }, { "normal", "VButtonArray" }
	};
	Ref<StyleBoxTexture> first = t->get_stylebox("normal", "Button");
	// The boxes may be separate objects; only the texture below them has to be the same. Assigning
	// to a Ref of StyleBoxTexture leaves it null for any other kind of box, which the validity
	// check catches before the texture is read.
	for (const auto &item : on_button_normal) {
		Ref<StyleBoxTexture> box = t->get_stylebox(item.first, item.second);
		ASSERT_TRUE(box.is_valid()) << item.first << " " << item.second;
		EXPECT_EQ(box->get_texture(), first->get_texture());
	}
	EXPECT_NE(t->get_icon("checked", "CheckBox"), t->get_icon("checked", "Tree"));
	// Scroll bar arrows of both directions share a single texture of zero width.
	Ref<Texture> empty_icon = t->get_icon("increment", "HScrollBar");
	EXPECT_EQ(t->get_icon("decrement_hilite", "VScrollBar"), empty_icon);
	EXPECT_EQ(empty_icon->get_width(), 0);
	Ref<StyleBoxTexture> panelnc = t->get_stylebox("panelnc", "Panel");
	EXPECT_FALSE(panelnc->get_draw_center());

	EXPECT_EQ(t->get_color("font_color", "Button"), Color(224 / 255.0f, 224 / 255.0f, 224 / 255.0f, 1));
	EXPECT_EQ(t->get_color("font_color_disabled", "Button"), Color(0.9, 0.9, 0.9, 0.2));

	// The fallbacks: the magenta error icon and a box on it.
	Ref<Theme> empty = memnew(Theme);
	// The theme is empty, so whatever it returns for this made-up name comes from the installed
	// fallback.
	Ref<Texture> fallback = empty->get_icon("x", "y");
	ASSERT_TRUE(fallback.is_valid());
	EXPECT_EQ(fallback->get_size(), Size2(32, 32));
	Ref<StyleBoxTexture> fallback_box = empty->get_stylebox("x", "y");
	ASSERT_TRUE(fallback_box.is_valid());
	EXPECT_EQ(fallback_box->get_margin_size(MARGIN_TOP), 2);
	// A missing colour or constant yields a plain default value instead.
	EXPECT_EQ(empty->get_color("x", "y"), Color());
	EXPECT_EQ(empty->get_constant("x", "y"), 0);

	// The same empty theme found fallbacks a moment ago and now finds none, so they are looked up
	// at each call and not kept in the theme. The Refs held above keep their own objects alive, so
	// what is tested here is the lookup, not the freeing.
	clear_default_theme();
	EXPECT_TRUE(Theme::get_default().is_null());
	EXPECT_TRUE(empty->get_icon("x", "y").is_null());
	EXPECT_TRUE(empty->get_stylebox("x", "y").is_null());
	EXPECT_TRUE(empty->get_font("x", "y").is_null());
}

// The icons tell their state by shape, not colour alone: a tick on the
// checked box, a dot in the checked radio button, arrows and crosses on a
// transparent ground. Light means the mark colour (0xF0 grey).
TEST_F(DefaultThemeTest, IconsShowTheirStateByShape) {
	// LIGHT demands the exact mark colour, CLEAR looks at alpha alone, and OPAQUE_DARK wants full
	// alpha with red below one half.
	enum Want { LIGHT, CLEAR, OPAQUE_DARK };
	struct Case {
		const char *icon, *type;
		int x, y;
		Want want;
	};
	const Case cases[] = {
		{ "checked", "CheckBox", 9, 7, LIGHT }, // on the tick's long stroke
		{ "checked", "CheckBox", 4, 3, OPAQUE_DARK },
		{ "unchecked", "CheckBox", 9, 7, OPAQUE_DARK },
		{ "radio_checked", "CheckBox", 8, 8, LIGHT },
		{ "radio_unchecked", "CheckBox", 8, 8, OPAQUE_DARK },
		{ "radio_unchecked", "CheckBox", 0, 0, CLEAR }, // a disc, not a box
		{ "arrow", "OptionButton", 8, 8, OPAQUE_DARK },
		{ "arrow", "OptionButton", 1, 4, CLEAR }, // beside the arrow's wide end
		{ "arrow", "OptionButton", 8, 13, CLEAR }, // below its point
		{ "close", "WindowDialog", 8, 8, OPAQUE_DARK },
		{ "close", "WindowDialog", 8, 3, CLEAR }, // between the cross's arms
		{ "folder", "FileDialog", 12, 2, CLEAR }, // right of the folder's tab
		{ "folder", "FileDialog", 8, 8, OPAQUE_DARK },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(std::string(c.icon) + " " + c.type + " at " + std::to_string(c.x) + "," + std::to_string(c.y));
		Ref<ImageTexture> tex = theme()->get_icon(c.icon, c.type);
		ASSERT_TRUE(tex.is_valid());
		const Image img = tex->get_data();
		// The probe coordinates are written for icons 16 pixels wide; a narrower one would be read
		// outside its columns.
		ASSERT_EQ(img.get_width(), 16);
		const Color px = img.get_pixel(c.x, c.y);
		switch (c.want) {
			case LIGHT:
				EXPECT_EQ(px, Color(0xF0 / 255.0f, 0xF0 / 255.0f, 0xF0 / 255.0f, 1));
				break;
			case CLEAR:
				EXPECT_EQ(px.a, 0.0f);
				break;
			case OPAQUE_DARK:
				EXPECT_EQ(px.a, 1.0f);
				// The mark colour has red 240 / 255, about 0.94, so no pixel can pass as both
				// LIGHT and OPAQUE_DARK.
				EXPECT_LT(px.r, 0.5f);
				break;
		}
	}
}

} // namespace
