/*
 * Runs image, atlas, large and cube map textures against a recording render server and checks both
 * what they report and what they send. The fixture's vs keeps texture records, a list of calls and
 * a list of draw commands, and a test acts on a texture, then compares these with its getters.
 * Tests that count calls or commands after some setup empty the list first, since creation and
 * earlier draws would be counted too. Refused input is observed through an ErrorCapture, which has
 * to exist before the refused call.
 */
#include "tests/scene/resources/resource_fixture.h"

#include <cstdint>
#include <limits>

namespace {

class TextureTest : public RenderResourceTest {
protected:
	// Stays a default RID: the tests look up draws in vs->commands and do not check which canvas
	// item they went to.
	RID item = RID();

	Ref<ImageTexture> texture_of(int p_width, int p_height, uint32_t p_flags = Texture::FLAGS_DEFAULT) {
		Ref<ImageTexture> t = memnew(ImageTexture);
		t->create_from_image(make_image(p_width, p_height), p_flags);
		return t;
	}
};

TEST_F(TextureTest, NewImageTextureIsEmptyAndDrawsNothing) {
	Ref<ImageTexture> t = memnew(ImageTexture);
	EXPECT_EQ(t->get_width(), 0);
	EXPECT_EQ(t->get_height(), 0);
	EXPECT_EQ(t->get_flags(), 7u);
	EXPECT_EQ(t->get_storage(), ImageTexture::STORAGE_RAW);
	EXPECT_FLOAT_EQ(t->get_lossy_storage_quality(), 0.7f);
	// Without an image there is no size to draw, so all three drawing routes must end before a
	// command reaches the server.
	t->draw(item, Point2());
	t->draw_rect(item, Rect2(0, 0, 4, 4), false);
	t->draw_rect_region(item, Rect2(0, 0, 4, 4), Rect2(0, 0, 1, 1));
	EXPECT_TRUE(vs->commands.empty());
	EXPECT_EQ(t->get_base_extension(), "tex");
	EXPECT_EQ(t->get_save_type(), "Texture");
	EXPECT_EQ(t->get_type(), "ImageTexture");
}

TEST_F(TextureTest, CreateFromImageAllocatesAndUploads) {
	// Width and height differ so that swapping them would show, and flags 5 differ from the
	// default 7 so that ignoring the argument would show.
	Ref<ImageTexture> t = texture_of(64, 32, 5);
	EXPECT_EQ(t->get_width(), 64);
	EXPECT_EQ(t->get_height(), 32);
	EXPECT_EQ(t->get_format(), Image::FORMAT_RGBA);
	EXPECT_EQ(t->get_flags(), 5u);
	EXPECT_EQ(t->get_size(), Size2(64, 32));
	const ResourceTestServer::TextureRec &rec = vs->textures[t->get_rid().get_id()];
	EXPECT_TRUE(rec.active);
	EXPECT_EQ(rec.flags, 5u);
	EXPECT_EQ(rec.images[0].get_width(), 64);
	EXPECT_EQ(t->get_data().get_height(), 32);

	t->draw(item, Point2(3, 4), Color(1, 0, 0));
	ASSERT_EQ(vs->commands.size(), 1u);
	// A plain draw takes its position from the point and its size from the texture: (3, 4) with
	// 64x32.
	EXPECT_EQ(vs->commands[0].rect, Rect2(3, 4, 64, 32));
	EXPECT_EQ(vs->commands[0].texture, t->get_rid());
	EXPECT_FALSE(vs->commands[0].tile);
	EXPECT_EQ(vs->commands[0].modulate, Color(1, 0, 0));
}

// The answer comes from the format alone, not from pixels. The two block-compressed formats listed
// answer false, although both can carry alpha.
TEST_F(TextureTest, HasAlphaFollowsTheFormat) {
	struct Case {
		Image::Format format;
		bool alpha;
	};
	const Case cases[] = {
		{ Image::FORMAT_GRAYSCALE, false },
		{ Image::FORMAT_INTENSITY, false },
		{ Image::FORMAT_GRAYSCALE_ALPHA, true },
		{ Image::FORMAT_RGB, false },
		{ Image::FORMAT_RGBA, true },
		{ Image::FORMAT_INDEXED, false },
		{ Image::FORMAT_INDEXED_ALPHA, true },
		{ Image::FORMAT_BC3, false },
		{ Image::FORMAT_PVRTC4_ALPHA, false },
	};
	for (const Case &c : cases) {
		Ref<ImageTexture> t = memnew(ImageTexture);
		t->create(4, 4, c.format, 0);
		EXPECT_EQ(t->has_alpha(), c.alpha) << c.format;
	}
}

TEST_F(TextureTest, SizeOverrideAndSizeProperty) {
	Ref<ImageTexture> t = texture_of(64, 32);
	// A zero component means "leave this side alone": (128, 0) changes the width to 128 and keeps
	// the height at 32.
	t->set_size_override(Size2(128, 0));
	EXPECT_EQ(t->get_width(), 128);
	EXPECT_EQ(t->get_height(), 32);
	EXPECT_EQ(vs->textures[t->get_rid().get_id()].override_w, 128);
	vs->clear_calls();
	// With both sides zero the call still goes to the server, but the stored size does not move.
	t->set_size_override(Size2());
	EXPECT_EQ(vs->count("texture_set_size_override"), 1);
	EXPECT_EQ(t->get_width(), 128);

	// The property truncates and keeps zeros.
	t->set("size", Vector2(0.9, 17.6));
	EXPECT_EQ(t->get_width(), 0);
	EXPECT_EQ(t->get_height(), 17);

	// A size no int or image can hold (from a file or a script) is
	// refused with a report, by both roads; the texture keeps its size.
	const Size2 bad[] = { Size2(NAN, 4), Size2(4, INFINITY), Size2(-INFINITY, 4), Size2(-1, 4), Size2(4, 16385), Size2(3e9, 3e9) };
	for (const Size2 &b : bad) {
		ErrorCapture errors;
		vs->clear_calls();
		t->set("size", b);
		t->set_size_override(b);
		EXPECT_EQ(t->get_width(), 0) << String(Variant(b)).utf8().get_data();
		EXPECT_EQ(t->get_height(), 17);
		// One report from the property and one from the method. The capture lives inside the loop,
		// so the count starts again for each value.
		EXPECT_EQ(errors.count(), 2u);
		EXPECT_EQ(vs->count("texture_set_size_override"), 0);
	}
	// A large texture's size saturates (NaN is 0) instead of converting
	// with undefined behaviour.
	const float nan = std::numeric_limits<float>::quiet_NaN();
	Ref<LargeTexture> l = memnew(LargeTexture);
	// -3e9 lies below the smallest 32-bit integer, -2147483648, and so stops there.
	l->set_size(Size2(-3e9f, nan));
	EXPECT_EQ(l->get_width(), INT32_MIN);
	EXPECT_EQ(l->get_height(), 0);
}

TEST_F(TextureTest, FlagsPropertyOnlyStoresOnAnEmptyTexture) {
	Ref<ImageTexture> empty = memnew(ImageTexture);
	// Drops whatever creating the texture sent, so that an empty list afterwards speaks for the
	// flags property alone.
	vs->clear_calls();
	empty->set("flags", 3);
	EXPECT_EQ(empty->get_flags(), 3u);
	EXPECT_TRUE(vs->calls.empty());

	Ref<ImageTexture> t = texture_of(8, 8);
	vs->clear_calls();
	t->set("flags", 3);
	EXPECT_EQ(vs->count("texture_set_flags"), 1);
	EXPECT_EQ(vs->textures[t->get_rid().get_id()].flags, 3u);

	bool valid = true;
	// An int is no image: the set must say it was not handled and leave the 8x8 image in place.
	t->set("image", 5, &valid);
	EXPECT_FALSE(valid);
	EXPECT_EQ(t->get_width(), 8);
}

TEST_F(TextureTest, ImagePropertyHintFollowsStorage) {
	Ref<ImageTexture> t = memnew(ImageTexture);
	t->set_storage(ImageTexture::STORAGE_COMPRESS_LOSSY);
	t->set_lossy_storage_quality(0.5);
	List<PropertyInfo> props;
	t->get_property_list(&props);
	std::vector<std::string> own;
	for (List<PropertyInfo>::Element *E = props.front(); E; E = E->next()) {
		if (E->get().name == "image") {
			EXPECT_EQ(E->get().hint, PROPERTY_HINT_IMAGE_COMPRESS_LOSSY);
			// The hint string carries the lossy quality as text, so it has to follow
			// set_lossy_storage_quality as the hint follows the storage kind.
			EXPECT_EQ(E->get().hint_string, "0.5");
		}
		if (E->get().usage == PROPERTY_USAGE_DEFAULT)
			own.push_back(E->get().name.utf8().get_data());
	}
	// Properties of the base classes come first in the list, so the last five are the texture's
	// own. Their order is checked along with their names.
	std::vector<std::string> tail(own.end() - 5, own.end());
	EXPECT_EQ(tail, (std::vector<std::string>{ "flags", "image", "size", "storage", "lossy_quality" }));

	// A stored storage kind that names none is refused before it becomes
	// the enum, in the image texture and the cube map.
	ErrorCapture errors;
	Ref<CubeMap> cube = memnew(CubeMap);
	// One value just below the first kind and one just above the last, which are the two edges of
	// the range test.
	for (int kind : { -1, 3 }) {
		bool valid = true;
		t->set("storage", kind, &valid);
		EXPECT_FALSE(valid);
		cube->set("storage", kind, &valid);
		EXPECT_FALSE(valid);
	}
	EXPECT_EQ(t->get_storage(), ImageTexture::STORAGE_COMPRESS_LOSSY);
	EXPECT_EQ(cube->get_storage(), CubeMap::STORAGE_RAW);
	// Two bad kinds on two objects give four equal reports.
	EXPECT_EQ(errors.texts(), std::vector<std::string>(4, "Condition ' kind < STORAGE_RAW || kind > STORAGE_COMPRESS_LOSSLESS ' is true. returned: false"));
}

TEST_F(TextureTest, AlphaEditsOnlyTouchRgbaAndDropTheReloadHook) {
	Ref<ImageTexture> rgb = memnew(ImageTexture);
	rgb->create_from_image(make_image(4, 4, Image::FORMAT_RGB));
	vs->clear_calls();
	rgb->fix_alpha_edges();
	rgb->premultiply_alpha();
	EXPECT_TRUE(vs->calls.empty());

	Ref<ImageTexture> rgba = texture_of(4, 4);
	// Plants a hook owner by hand, because otherwise the owner would be 0 already and the check
	// below would prove nothing.
	vs->textures[rgba->get_rid().get_id()].hook_owner = 99;
	rgba->premultiply_alpha();
	EXPECT_EQ(vs->textures[rgba->get_rid().get_id()].hook_owner, 0u);
	// 0x80 * 0x80 / 256 = 0x40 for every colour byte.
	DVector<uint8_t> px = rgba->get_data().get_data();
	EXPECT_EQ(px[0], 0x40);
	// Alpha is the factor and is not itself multiplied, so it keeps 0x80.
	EXPECT_EQ(px[3], 0x80);
}

TEST_F(TextureTest, ReloadHookFollowsThePath) {
	// Set before the first path, because the hook is placed or dropped while set_path runs.
	vs->wants_reload_hooks = true;
	Ref<ImageTexture> t = texture_of(4, 4);
	const ResourceTestServer::TextureRec &rec = vs->textures[t->get_rid().get_id()];
	t->set_path("res://icons/a.png");
	EXPECT_EQ(rec.hook_owner, t->get_instance_ID());
	EXPECT_EQ(String(rec.hook_method), "_reload_hook");
	// A path with "::" names a resource inside another file. There is no image file of its own to
	// reload, so the hook goes.
	t->set_path("res://scene.xml::3");
	EXPECT_EQ(rec.hook_owner, 0u);
	// Puts the hook back first, so that the unknown extension has something to drop.
	t->set_path("res://icons/a.png");
	t->set_path("res://icons/a.unknownext");
	EXPECT_EQ(rec.hook_owner, 0u);
	t->set_path("");
}

TEST_F(TextureTest, LoadOfAMissingFileLeavesAnEmptyTexture) {
	Ref<ImageTexture> t = memnew(ImageTexture);
	// Moves the flags away from 7, so that the 7 expected below shows that a failed load still
	// resets them.
	t->set_flags(1);
	ErrorCapture errors;
	t->load("/nonexistent/dir/x.png");
	EXPECT_EQ(t->get_flags(), 7u);
	EXPECT_EQ(t->get_width(), 0);
}

// --- AtlasTexture ---------------------------------------------------------

TEST_F(TextureTest, AtlasSizeAndDrawing) {
	Ref<ImageTexture> atlas = texture_of(64, 32);
	Ref<AtlasTexture> a = memnew(AtlasTexture);
	// With no atlas set, the width is 1 rather than 0, the flags are 0 and drawing does nothing.
	EXPECT_EQ(a->get_width(), 1);
	EXPECT_EQ(a->get_flags(), 0u);
	a->draw(item, Point2());
	EXPECT_TRUE(vs->commands.empty());

	a->set_atlas(atlas);
	// While the region is empty the whole atlas is used and the margin's size is not added: the
	// width is 64, not 70. The margin's position still shifts the drawing, from (10, 10) to (12,
	// 13).
	a->set_margin(Rect2(2, 3, 6, 8));
	EXPECT_EQ(a->get_width(), 64);
	EXPECT_EQ(a->get_height(), 32);
	a->draw(item, Point2(10, 10));
	ASSERT_EQ(vs->commands.size(), 1u);
	EXPECT_EQ(vs->commands[0].rect, Rect2(12, 13, 64, 32));
	EXPECT_EQ(vs->commands[0].src, Rect2(0, 0, 64, 32));
	Rect2 r, s;
	// The region is still empty here, and get_rect_region answers false for that.
	EXPECT_FALSE(a->get_rect_region(Rect2(0, 0, 10, 10), Rect2(0, 0, 10, 10), r, s));

	// With a region set, the size is region plus margin size: 30 + 6 = 36 and 40 + 8 = 48.
	a->set_region(Rect2(10, 20, 30, 40));
	EXPECT_EQ(a->get_width(), 36);
	EXPECT_EQ(a->get_height(), 48);
	vs->commands.clear();
	// 72x96 is twice the 36x48 size, so the margin offset (2, 3) becomes (4, 6) and the 30x40
	// region is drawn at 60x80.
	a->draw_rect(item, Rect2(0, 0, 72, 96), false);
	ASSERT_EQ(vs->commands.size(), 1u);
	EXPECT_EQ(vs->commands[0].rect, Rect2(4, 6, 60, 80));
	EXPECT_EQ(vs->commands[0].src, Rect2(10, 20, 30, 40));

	a->set_region(Rect2(10, 20, 30.9, 40));
	a->set_margin(Rect2());
	EXPECT_EQ(a->get_width(), 30);

	// An atlas texture passes its flags on to the atlas, so every other user of that atlas sees
	// them too.
	a->set_flags(3);
	EXPECT_EQ(atlas->get_flags(), 3u);
}

TEST_F(TextureTest, AtlasRectRegionClipsAndMirrors) {
	Ref<AtlasTexture> a = memnew(AtlasTexture);
	a->set_atlas(texture_of(64, 64));
	a->set_region(Rect2(10, 20, 30, 40));
	struct Case {
		Rect2 margin, rect, src;
		bool ok;
		Rect2 out_rect, out_src;
	};
	// The second row asks for columns 20 to 50 of a 30 wide region: 10 columns remain, read from x
	// = 10 + 20 = 30. The third is mirrored by a negative width: the right margin, 6 - 2 = 4, now
	// lies on the left, so drawing starts at 100 + 4 = 104.
	const Case cases[] = {
		{ Rect2(), Rect2(0, 0, 60, 80), Rect2(0, 0, 30, 40), true, Rect2(0, 0, 60, 80), Rect2(10, 20, 30, 40) },
		{ Rect2(), Rect2(0, 0, 30, 40), Rect2(20, 0, 30, 40), true, Rect2(0, 0, 10, 40), Rect2(30, 20, 10, 40) },
		{ Rect2(2, 0, 6, 0), Rect2(100, 0, -36, 40), Rect2(0, 0, 36, 40), true, Rect2(104, 0, -30, 40), Rect2(10, 20, 30, 40) },
		{ Rect2(), Rect2(0, 0, 10, 10), Rect2(30, 0, 10, 10), false, Rect2(), Rect2() }, // only touches
	};
	for (const Case &c : cases) {
		a->set_margin(c.margin);
		// Fresh for each case, so a refused one must leave both rectangles empty.
		Rect2 r, s;
		EXPECT_EQ(a->get_rect_region(c.rect, c.src, r, s), c.ok);
		EXPECT_EQ(r, c.out_rect);
		EXPECT_EQ(s, c.out_src);
	}
}

TEST_F(TextureTest, AtlasSetterEmitsChangedEvenForTheSameAtlas) {
	struct Counter : public Object {
		OV_CLASS(Counter, Object);

	public:
		int n = 0;
		void bump() { n++; }
		static void _bind_methods() { ObjectTypeDB::bind_method(_MD("bump"), &Counter::bump); }
	};
	// Binds "bump" by name; connect() below refers to the method by that name.
	ObjectTypeDB::register_type<Counter>();
	Counter *c = memnew(Counter);
	Ref<AtlasTexture> a = memnew(AtlasTexture);
	Ref<ImageTexture> atlas = texture_of(4, 4);
	a->connect("changed", c, "bump");
	a->set_atlas(atlas);
	a->set_atlas(atlas);
	EXPECT_EQ(c->n, 2);
	// Counter is a plain Object without reference counting, so it has to be freed by hand.
	memdelete(c);
}

TEST_F(TextureTest, AtlasAndLargeTexturesRefuseRings) {
	Ref<AtlasTexture> a = memnew(AtlasTexture);
	Ref<AtlasTexture> b = memnew(AtlasTexture);
	Ref<LargeTexture> l = memnew(LargeTexture);
	ErrorCapture errors;

	a->set_atlas(a);
	EXPECT_TRUE(a->get_atlas().is_null());

	b->set_atlas(a);
	a->set_atlas(b); // a -> b -> a
	EXPECT_TRUE(a->get_atlas().is_null());

	EXPECT_EQ(l->add_piece(Point2(), l), -1);
	EXPECT_EQ(l->add_piece(Point2(), Ref<Texture>()), -1);
	// Lengthens the chain to b -> a -> l, so the next call tests a ring that closes through two
	// atlas textures and not just directly.
	a->set_atlas(l);
	EXPECT_EQ(l->add_piece(Point2(), b), -1); // b -> a -> l
	EXPECT_EQ(l->get_piece_count(), 0);

	Ref<ImageTexture> plain = texture_of(4, 4);
	ASSERT_EQ(l->add_piece(Point2(), plain), 0);
	// Replacing a piece must pass the same checks as adding one; a refused replacement keeps the
	// old piece.
	l->set_piece_texture(0, b);
	l->set_piece_texture(0, Ref<Texture>());
	EXPECT_EQ(l->get_piece_texture(0), plain);
	EXPECT_GE(errors.count(), 6u);
	a->set_atlas(Ref<Texture>());
}

// --- LargeTexture ---------------------------------------------------------

TEST_F(TextureTest, LargePiecesAndSavedForm) {
	Ref<LargeTexture> l = memnew(LargeTexture);
	EXPECT_EQ(l->get_rid(), RID());
	EXPECT_FALSE(l->has_alpha());
	EXPECT_EQ(l->get_flags(), 0u);
	Ref<ImageTexture> p = texture_of(64, 64);
	EXPECT_EQ(l->add_piece(Point2(), p), 0);
	EXPECT_EQ(l->add_piece(Point2(64, 0), p), 1);
	EXPECT_EQ(l->add_piece(Point2(0, 64), p), 2);
	l->set_size(Size2(10.7, -3.2));
	EXPECT_EQ(l->get_width(), 10);
	EXPECT_EQ(l->get_height(), -3);
	// The saved form is position and texture for each piece, then the size: 3 * 2 + 1 = 7.
	EXPECT_EQ(l->_get_data().size(), 7);

	ErrorCapture errors;
	EXPECT_TRUE(l->get_piece_texture(5).is_null());
	Array bad;
	l->_set_data(bad);
	bad.push_back(Vector2());
	bad.push_back(p);
	// Two entries lack the closing size, and an even count gives that away. The three existing
	// pieces must survive both refused arrays.
	l->_set_data(bad);
	EXPECT_EQ(l->get_piece_count(), 3);
	ASSERT_EQ(errors.count(), 3u);
	EXPECT_EQ(errors.texts()[1], "Condition ' p_array.size()<1 ' is true.");
	EXPECT_EQ(errors.texts()[2], "Condition ' !(p_array.size()&1) ' is true.");

	Array good;
	good.push_back(Vector2());
	good.push_back(p);
	good.push_back(Vector2(64, 32));
	// An accepted array replaces the old pieces instead of adding to them, and its last entry
	// becomes the size.
	l->_set_data(good);
	EXPECT_EQ(l->get_piece_count(), 1);
	EXPECT_EQ(l->get_width(), 64);
	EXPECT_EQ(l->get_height(), 32);
}

TEST_F(TextureTest, LargeDrawsItsPieces) {
	Ref<LargeTexture> l = memnew(LargeTexture);
	Ref<ImageTexture> p0 = texture_of(64, 64);
	Ref<ImageTexture> p1 = texture_of(64, 64);
	l->add_piece(Point2(), p0);
	l->add_piece(Point2(64, 0), p1);
	l->set_size(Size2(128, 64));

	// Half of the 128x64 size, so the piece at x = 64 lands at 10 + 32 = 42. The tile request is
	// not handed on to the pieces.
	l->draw_rect(item, Rect2(10, 10, 64, 32), true);
	ASSERT_EQ(vs->commands.size(), 2u);
	EXPECT_EQ(vs->commands[0].rect, Rect2(10, 10, 32, 32));
	EXPECT_EQ(vs->commands[1].rect, Rect2(42, 10, 32, 32));
	EXPECT_FALSE(vs->commands[1].tile);

	vs->commands.clear();
	// The source spans x from 32 to 96 and is split at 64. Each part is converted to its own
	// piece's coordinates, so the second one starts at 0 again.
	l->draw_rect_region(item, Rect2(0, 0, 64, 64), Rect2(32, 0, 64, 64));
	ASSERT_EQ(vs->commands.size(), 2u);
	EXPECT_EQ(vs->commands[0].rect, Rect2(0, 0, 32, 64));
	EXPECT_EQ(vs->commands[0].src, Rect2(32, 0, 32, 64));
	EXPECT_EQ(vs->commands[1].rect, Rect2(32, 0, 32, 64));
	EXPECT_EQ(vs->commands[1].src, Rect2(0, 0, 32, 64));

	vs->commands.clear();
	l->draw_rect_region(item, Rect2(0, 0, 64, 64), Rect2(128, 0, 10, 10)); // touches p1's edge
	// A source of zero width covers no pixels and gives no scale to draw with.
	l->draw_rect_region(item, Rect2(0, 0, 64, 64), Rect2(0, 0, 0, 10));
	EXPECT_TRUE(vs->commands.empty());
}

// --- CubeMap --------------------------------------------------------------

TEST_F(TextureTest, CubeMapAllocatesOnTheFirstSide) {
	Ref<CubeMap> c = memnew(CubeMap);
	EXPECT_EQ(c->get_width(), 0);
	EXPECT_EQ(c->get_flags(), 7u);
	EXPECT_TRUE(c->get_side(CubeMap::SIDE_LEFT).empty());
	vs->clear_calls();
	// Before the first side there is no allocated texture to change, so the flags are only
	// remembered.
	c->set_flags(3);
	EXPECT_TRUE(vs->calls.empty());

	c->set_side(CubeMap::SIDE_TOP, make_image(16, 16));
	const ResourceTestServer::TextureRec &rec = vs->textures[c->get_rid().get_id()];
	// The remembered 3 plus a bit of 2048 that the cube map adds itself. The later set_flags(1)
	// must keep that bit, giving 2049.
	EXPECT_EQ(rec.flags, 2051u);
	EXPECT_EQ(c->get_width(), 16);
	EXPECT_FALSE(c->get_side(CubeMap::SIDE_TOP).empty());
	EXPECT_TRUE(c->get_side(CubeMap::SIDE_LEFT).empty());
	c->set_flags(1);
	EXPECT_EQ(rec.flags, 2049u);

	ErrorCapture errors;
	c->set_side(CubeMap::Side(6), make_image(16, 16));
	// Wrong in both ways at once: the report names the image, so the image is checked before the
	// side.
	c->set_side(CubeMap::Side(6), Image());
	EXPECT_TRUE(c->get_side(CubeMap::Side(-1)).empty());
	ASSERT_EQ(errors.count(), 3u);
	EXPECT_EQ(errors.texts()[0], "Index p_side out of size (6).");
	EXPECT_EQ(errors.texts()[1], "Condition ' p_image.empty() ' is true.");
}

TEST_F(TextureTest, CubeMapPropertiesCarryTheStorageHint) {
	Ref<CubeMap> c = memnew(CubeMap);
	c->set_storage(CubeMap::STORAGE_COMPRESS_LOSSY);
	c->set_lossy_storage_quality(0.5);
	List<PropertyInfo> props;
	c->get_property_list(&props);
	int sides = 0;
	for (List<PropertyInfo>::Element *E = props.front(); E; E = E->next()) {
		if (E->get().name.begins_with("side/")) {
			sides++;
			EXPECT_EQ(E->get().hint, PROPERTY_HINT_IMAGE_COMPRESS_LOSSY);
			EXPECT_EQ(E->get().hint_string, "0.5");
		}
		if (E->get().name == "storage") {
			// Unlike the image texture's storage, which is listed above with default usage, this
			// one has editor usage alone.
			EXPECT_EQ(E->get().usage, (uint32_t)PROPERTY_USAGE_EDITOR);
		}
	}
	// Without this count the checks inside the loop would pass even if no side were listed.
	EXPECT_EQ(sides, 6);
}

} // namespace
