// Style boxes: content margins against each kind's own margins, the
// nine-patch command, the flat box's rings and the image mask's point test.

#include "scene/resources/style_box.h"
#include "tests/scene/resources/scene_resource_test_util.h"
#include "tests/scene/resources/resource_fixture.h"

namespace {

// Each test gets a fresh canvas item from the recording server vs, so the commands a box sends can
// be read back in order.
class StyleBoxTest : public RenderResourceTest {
protected:
	RID item;
	void SetUp() override {
		RenderResourceTest::SetUp();
		// SetUp runs once per test, but the registry is global; without the guard each later test
		// would register the type again.
		if (!ObjectTypeDB::type_exists("ChangeCounter"))
			ObjectTypeDB::register_type<ChangeCounter>();
		item = vs->canvas_item_create();
	}
	void TearDown() override {
		// The item goes before the base TearDown, the reverse of SetUp, while vs can still be
		// used.
		vs->free(item);
		RenderResourceTest::TearDown();
	}
};

TEST_F(StyleBoxTest, UnsetContentMarginsFallBackToEachKindsOwnMargin) {
	Ref<StyleBoxEmpty> empty = memnew(StyleBoxEmpty);
	Ref<StyleBoxTexture> tex = memnew(StyleBoxTexture);
	Ref<StyleBoxFlat> flat = memnew(StyleBoxFlat);
	Ref<StyleBoxImageMask> mask = memnew(StyleBoxImageMask);
	// Four different margins, 2, 3, 4 and 5, so swapped sides show in the sums: the width is left
	// plus right, 6, the height top plus bottom, 8.
	for (int side = 0; side < 4; side++)
		tex->set_margin_size(Margin(side), 2 + side);
	flat->set_border_size(3);
	struct Case {
		// Borrowed: the four Refs above must outlive the table.
		StyleBox *box;
		Size2 minimum;
		Point2 offset;
	};
	const Case cases[] = {
		{ empty.ptr(), Size2(0, 0), Point2(0, 0) },
		{ tex.ptr(), Size2(2 + 4, 3 + 5), Point2(2, 3) },
		{ flat.ptr(), Size2(6, 6), Point2(3, 3) },
		{ mask.ptr(), Size2(0, 0), Point2(0, 0) },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(String(c.box->get_type()).utf8().get_data());
		for (int side = 0; side < 4; side++)
			EXPECT_EQ(c.box->get_default_margin(Margin(side)), -1);
		EXPECT_EQ(c.box->get_minimum_size(), c.minimum);
		EXPECT_EQ(c.box->get_offset(), c.offset);
		// 0 is a margin; -0.5 is unset.
		c.box->set_default_margin(MARGIN_LEFT, 4);
		c.box->set_default_margin(MARGIN_TOP, 0);
		c.box->set_default_margin(MARGIN_RIGHT, 6);
		c.box->set_default_margin(MARGIN_BOTTOM, -0.5);
		EXPECT_EQ(c.box->get_offset(), Point2(4, 0));
		// Only the width is compared here: 4 + 6 = 10 for every kind. The unset bottom margin
		// still falls back, so the height differs: 5 for the texture box, 3 for the flat one.
		EXPECT_EQ(c.box->get_minimum_size().x, 10);
		EXPECT_EQ(c.box->get_margin(MARGIN_BOTTOM), c.box->get_style_margin(MARGIN_BOTTOM));
		// Apart from the mask, a box accepts any point, even one far outside its rectangle.
		EXPECT_TRUE(c.box == mask.ptr() || c.box->test_mask(Point2(-100, -100), Rect2(0, 0, 1, 1)));
		// The property names reach the same margins.
		EXPECT_EQ(c.box->get("content_margin/right"), Variant(6.0f));
	}
	EXPECT_EQ(empty->get_minimum_size(), Size2(10, 0));
}

TEST_F(StyleBoxTest, SideIndicesOutsideFourAreRefused) {
	Ref<StyleBoxTexture> tex = memnew(StyleBoxTexture);
	Ref<StyleBoxImageMask> mask = memnew(StyleBoxImageMask);
	ErrorCapture errors;
	// -1 and 4 are the nearest values outside 0 to 3; the other two lie further out.
	for (int side : { -5, -1, 4, 9 }) {
		tex->set_default_margin(side, 3);
		tex->set_margin_size(side, 3);
		tex->set_expand_margin_size(side, 3);
		mask->set_expand_margin_size(side, 3);
		EXPECT_EQ(tex->get_margin(side), 0);
		EXPECT_EQ(tex->get_expand_margin_size(side), 0);
		EXPECT_EQ(mask->get_expand_margin_size(side), 0);
	}
	// Every one of the seven calls reports once, getters included, for each of the four indices:
	// 28 errors.
	EXPECT_EQ(errors.count(), 4u * 7u);
	// Entry 2 is the third call of the first pass, the texture box's expand setter.
	EXPECT_EQ(errors.get()[2].error, "Index p_expand_margin out of size (4).");
	EXPECT_EQ(tex->get_minimum_size(), Size2());
}

TEST_F(StyleBoxTest, TextureBoxSendsOneNinePatchGrownByTheExpandMargins) {
	Ref<ImageTexture> image = memnew(ImageTexture);
	image->create(64, 32, Image::FORMAT_RGBA, 0);
	Ref<StyleBoxTexture> box = memnew(StyleBoxTexture);
	EXPECT_EQ(box->get_center_size(), Size2());
	box->draw(item, Rect2(0, 0, 10, 10));
	EXPECT_TRUE(vs->commands.empty()); // nothing without a texture

	ChangeCounter changed(box.ptr());
	box->set_texture(image);
	box->set_margin_size(MARGIN_LEFT, 8);
	box->set_margin_size(MARGIN_TOP, 4);
	box->set_margin_size(MARGIN_RIGHT, 8);
	box->set_margin_size(MARGIN_BOTTOM, 4);
	EXPECT_EQ(box->get_minimum_size(), Size2(16, 8));
	EXPECT_EQ(box->get_offset(), Point2(8, 4));
	// The image less its margins: 64 - 8 - 8 by 32 - 4 - 4.
	EXPECT_EQ(box->get_center_size(), Size2(48, 24));
	for (int side = 0; side < 4; side++)
		box->set_expand_margin_size(Margin(side), 2);
	box->set_draw_center(false);
	// One signal per setter call: the texture, four margins, four expand margins and the centre
	// flag.
	EXPECT_EQ(changed.count, 10);
	// Expand margins enlarge only what is drawn; the space the box asks for is unchanged.
	EXPECT_EQ(box->get_minimum_size(), Size2(16, 8));
	box->draw(item, Rect2(10, 10, 100, 50));
	ASSERT_EQ(vs->commands.size(), 1u);
	const ResourceTestServer::Command &c = vs->commands[0];
	EXPECT_EQ(c.what, "style_box");
	// Grown by 2 on each side: the origin moves from 10 to 8 and the size gains 4 both ways.
	EXPECT_EQ(c.rect, Rect2(8, 8, 104, 54));
	EXPECT_EQ(c.texture, image->get_rid());
	EXPECT_EQ(c.topleft, Vector2(8, 4));
	EXPECT_EQ(c.bottomright, Vector2(8, 4));
	EXPECT_FALSE(c.draw_center);
	EXPECT_EQ(c.modulate, Color(1, 1, 1, 1));
	// Another class of resource holds no texture.
	box->set_texture(Ref<Resource>(memnew(StyleBoxFlat)));
	EXPECT_TRUE(box->get_texture().is_null());
}

TEST_F(StyleBoxTest, FlatBoxDrawsLightAfterDarkRingByRing) {
	Ref<StyleBoxFlat> box = memnew(StyleBoxFlat);
	// Fractions are dropped, not rounded: rounding would give x 11 and width 101. With no border
	// set, only the background rectangle is sent.
	box->draw(item, Rect2(10.7, 20.2, 100.9, 50.5));
	ASSERT_EQ(vs->commands.size(), 1u);
	EXPECT_EQ(vs->commands[0].rect, Rect2(10, 20, 100, 50));
	EXPECT_EQ(vs->commands[0].modulate, Color(0.6, 0.6, 0.6, 1));

	vs->commands.clear();
	box->set_border_size(1);
	box->set_dark_color(Color(0, 0, 0));
	box->set_light_color(Color(1, 1, 1));
	box->draw(item, Rect2(0, 0, 10, 10));
	struct Expected {
		Rect2 rect;
		Color color;
	};
	const Color dark(0, 0, 0), light(1, 1, 1), bg(0.6, 0.6, 0.6);
	// Bottom and right in dark, then top and left in light, then the centre. The strips run the
	// full length and overlap at the corners, so the order decides that light wins at the bottom
	// left and top right.
	const Expected one[] = { { Rect2(0, 9, 10, 1), dark }, { Rect2(9, 0, 1, 10), dark }, { Rect2(0, 0, 10, 1), light }, { Rect2(0, 0, 1, 10), light }, { Rect2(1, 1, 8, 8), bg } };
	ASSERT_EQ(vs->commands.size(), 5u);
	for (int i = 0; i < 5; i++) {
		EXPECT_EQ(vs->commands[i].rect, one[i].rect) << i;
		EXPECT_EQ(vs->commands[i].modulate, one[i].color) << i;
	}

	// Two blended rings fade one half of the way to the background; alpha
	// stays the border colour's.
	box->set_border_size(2);
	box->set_light_color(Color(0.8, 0.8, 0.8, 0.5));
	box->set_bg_color(Color(0.6, 0.6, 0.6, 0));
	for (bool blend : { true, false }) {
		vs->commands.clear();
		box->set_border_blend(blend);
		box->draw(item, Rect2(0, 0, 10, 10));
		// Two rings of four strips plus the centre, which is sent even though its alpha is 0 here.
		ASSERT_EQ(vs->commands.size(), 9u);
		EXPECT_NEAR(vs->commands[2].modulate.r, 0.8, 1e-6);
		// Command 6 is the second ring's top strip (4 + 2). Halfway from 0.8 to 0.6 is 0.7;
		// blending alpha too would give 0.25 instead of 0.5.
		EXPECT_NEAR(vs->commands[6].modulate.r, blend ? 0.7 : 0.8, 1e-6);
		EXPECT_EQ(vs->commands[6].modulate.a, 0.5);
		EXPECT_EQ(vs->commands[6].rect, Rect2(1, 1, 8, 1));
	}
	box->set_draw_center(false);
	vs->commands.clear();
	box->draw(item, Rect2(0, 0, 10, 10));
	EXPECT_EQ(vs->commands.size(), 8u);
}

TEST_F(StyleBoxTest, FlatBoxRingsAreBoundedAndNeverOverflow) {
	Ref<StyleBoxFlat> box = memnew(StyleBoxFlat);
	box->set_border_size(2000000000);
	// Twice the border is 4e9, more than a 32-bit int holds, so the sum has to be made in floating
	// point. The ring limit caps drawing but not this size.
	EXPECT_EQ(box->get_minimum_size(), Size2(4e9, 4e9));
	box->draw(item, Rect2(0, 0, 2e9, 2e9));
	EXPECT_EQ(vs->commands.size(), 4u * StyleBoxFlat::MAX_BORDER_RINGS + 1);
	// The centre begins inside the last ring drawn, not at the nominal border size: it loses one
	// unit per side for each ring.
	EXPECT_EQ(vs->commands.back().rect.size.x, 2e9f - 2 * StyleBoxFlat::MAX_BORDER_RINGS);
	vs->commands.clear();
	// A negative border draws as none, and the centre fills the whole rectangle.
	box->set_border_size(-3);
	box->draw(item, Rect2(1, 2, 3, 4));
	ASSERT_EQ(vs->commands.size(), 1u);
	EXPECT_EQ(vs->commands[0].rect, Rect2(1, 2, 3, 4));
}

TEST_F(StyleBoxTest, ImageMaskMapsPointsToPixelsByGreyValue) {
	Ref<StyleBoxImageMask> box = memnew(StyleBoxImageMask);
	EXPECT_FALSE(box->test_mask(Point2(5, 5), Rect2(0, 0, 10, 10))); // no image
	Image img;
	img.create(16, 16, false, Image::FORMAT_RGBA);
	img.put_pixel(0, 0, Color(1, 1, 1, 0)); // alpha plays no part
	img.put_pixel(15, 15, Color(1, 1, 1));
	// 128 and 127 lie on either side of the grey threshold: the first counts as inside, the second
	// does not.
	img.put_pixel(8, 8, Color(128 / 255.0f, 128 / 255.0f, 128 / 255.0f));
	img.put_pixel(9, 8, Color(127 / 255.0f, 127 / 255.0f, 127 / 255.0f));
	box->set_image(img);
	struct Case {
		Point2 point;
		Rect2 rect;
		bool expand;
		bool inside;
	};
	// When expanding over 32 units, a point is scaled by 16 / 32: 31 gives 15.5, pixel 15, and 16
	// gives pixel 8. Without expanding, point and pixel coordinates are the same, so 31 misses the
	// image.
	const Case cases[] = {
		{ Point2(-5, -5), Rect2(0, 0, 16, 16), true, true }, // before both edges: pixel (0, 0)
		{ Point2(40, 40), Rect2(0, 0, 16, 16), true, true }, // past both: the last pixel
		{ Point2(8, 8), Rect2(0, 0, 16, 16), true, true },
		{ Point2(9, 8), Rect2(0, 0, 16, 16), true, false },
		{ Point2(8, 8), Rect2(0, 0, 0.5, 16), true, false },
		{ Point2(31, 31), Rect2(0, 0, 32, 32), true, true }, // stretched: the last pixel
		{ Point2(16, 16), Rect2(0, 0, 32, 32), true, true }, // the middle, scaled
		{ Point2(31, 31), Rect2(0, 0, 32, 32), false, false }, // laid once: outside the image
		{ Point2(15, 15), Rect2(0, 0, 32, 32), false, true },
	};
	for (const Case &c : cases) {
		box->set_expand(c.expand);
		EXPECT_EQ(box->test_mask(c.point, c.rect), c.inside) << c.point.x << "," << c.point.y << " in " << c.rect.size.x;
	}
	// Fixed strips keep their pixels: with margins of 4 the pixel 2 columns
	// from the right edge is the image's column 14.
	box->set_expand(true);
	for (int side = 0; side < 4; side++)
		box->set_expand_margin_size(Margin(side), 4);
	img.put_pixel(14, 1, Color(1, 1, 1));
	box->set_image(img);
	// 98 is 2 from the right edge, so column 16 - 2 = 14; 97 gives column 13, which is not
	// painted. Plain stretching would put 98 in column 15.
	EXPECT_TRUE(box->test_mask(Point2(98, 1), Rect2(0, 0, 100, 100)));
	EXPECT_FALSE(box->test_mask(Point2(97, 1), Rect2(0, 0, 100, 100)));
	// A mask only answers point tests; it sends no command even with an image set.
	box->draw(item, Rect2(0, 0, 10, 10));
	EXPECT_TRUE(vs->commands.empty());
}

} // namespace
