// The 2D nodes and the theme's drawing primitives as real pixels, through
// the shared rig (tests/support/scene_pixel_rig.h): the root viewport 64x64,
// captured after a frame and compared with netpbm goldens under
// tests/data/images/scene/, with a few pixels per case checked by hand.

#include "core/message_queue.h"
#include "core/os/keyboard.h"
#include "scene/2d/animated_sprite.h"
#include "scene/2d/camera_2d.h"
#include "scene/2d/light_2d.h"
#include "scene/2d/light_occluder_2d.h"
#include "scene/2d/parallax_background.h"
#include "scene/2d/parallax_layer.h"
#include "scene/2d/particles_2d.h"
#include "scene/2d/polygon_2d.h"
#include "scene/2d/sprite.h"
#include "scene/2d/tile_map.h"
#include "scene/main/canvas_layer.h"
#include "tests/support/scene_pixel_rig.h"

#include <functional>
#include <string>
#include <vector>

namespace {

class Scene2DPixelsTest : public ScenePixelRig {
protected:
	// 16x16, quadrants of 8: red | green over blue | white.
	Ref<ImageTexture> quadrants;

	void SetUp() override {
		ScenePixelRig::SetUp();
		if (HasFatalFailure() || IsSkipped())
			return;
		pixel_rig_register<Sprite>();
		pixel_rig_register<Camera2D>();
		pixel_rig_register<CanvasLayer>();
		pixel_rig_register<ParallaxBackground>();
		pixel_rig_register<ParallaxLayer>();
		pixel_rig_register<SpriteFrames>();
		pixel_rig_register<AnimatedSprite>();
		pixel_rig_register<Polygon2D>();
		pixel_rig_register<TileSet>();
		pixel_rig_register<TileMap>();
		pixel_rig_register<Light2D>();
		pixel_rig_register<LightOccluder2D>();
		pixel_rig_register<OccluderPolygon2D>();
		pixel_rig_register<Particles2D>();
		Image img;
		img.create(16, 16, false, Image::FORMAT_RGBA);
		for (int y = 0; y < 16; y++)
			for (int x = 0; x < 16; x++)
				img.put_pixel(x, y, y < 8 ? (x < 8 ? Color(1, 0, 0) : Color(0, 1, 0)) : (x < 8 ? Color(0, 0, 1) : Color(1, 1, 1)));
		quadrants.instance();
		quadrants->create_from_image(img, 0); // nearest, no mipmaps
	}

	void TearDown() override {
		quadrants = Ref<ImageTexture>();
		ScenePixelRig::TearDown();
	}

	Sprite *sprite(Node *p_parent, const Vector2 &p_pos, const Vector2 &p_scale = Vector2(1, 1)) {
		Sprite *s = memnew(Sprite);
		s->set_texture(quadrants);
		s->set_centered(false);
		s->set_pos(p_pos);
		s->set_scale(p_scale);
		p_parent->add_child(s);
		return s;
	}

	// The lights' floor: mid grey over the whole 64x64 screen.
	void grey_floor() {
		Sprite *floor = memnew(Sprite);
		floor->set_texture(solid(4, 4, Color(0.5, 0.5, 0.5)));
		floor->set_centered(false);
		floor->set_scale(Vector2(16, 16));
		root()->add_child(floor);
	}
};

const int SIZE = 64;
const uint32_t BG = PIXEL_BG, RED = 0xFF0000, GREEN = 0x00FF00, BLUE = 0x0000FF, WHITE = 0xFFFFFF;

TEST_F(Scene2DPixelsTest, SpriteRegionFlipOffsetAndModulate) {
	struct Case {
		const char *name;
		std::function<void(Sprite *)> set;
		std::vector<PixelCheck> checks;
	};
	// Each sprite is at (8, 8), not centred, drawn at twice its size.
	const Case cases[] = {
		{ "sprite_plain", [](Sprite *) {}, { { 4, 4, BG }, { 10, 10, RED }, { 30, 10, GREEN }, { 10, 30, BLUE }, { 30, 30, WHITE }, { 41, 41, BG } } },
		// The right half only: green over white, 8 wide.
		{ "sprite_region", [](Sprite *s) { s->set_region(true); s->set_region_rect(Rect2(8, 0, 8, 16)); }, { { 10, 10, GREEN }, { 10, 30, WHITE }, { 30, 10, BG } } },
		{ "sprite_flip_h", [](Sprite *s) { s->set_flip_h(true); }, { { 10, 10, GREEN }, { 30, 10, RED }, { 10, 30, WHITE }, { 30, 30, BLUE } } },
		{ "sprite_flip_v", [](Sprite *s) { s->set_flip_v(true); }, { { 10, 10, BLUE }, { 30, 10, WHITE }, { 10, 30, RED }, { 30, 30, GREEN } } },
		// The offset is in the sprite's own units: (8, 4) moves it by (16, 8).
		{ "sprite_offset", [](Sprite *s) { s->set_offset(Vector2(8, 4)); }, { { 20, 14, BG }, { 26, 18, RED }, { 26, 38, BLUE }, { 46, 38, WHITE } } },
		{ "sprite_modulate", [](Sprite *s) { s->set_modulate(Color(1, 0.5, 0)); }, { { 10, 10, RED }, { 30, 10, 0x008000 }, { 10, 30, 0x000000 }, { 30, 30, 0xFF8000 } } },
	};
	for (const Case &c : cases) {
		Sprite *s = sprite(root(), Vector2(8, 8), Vector2(2, 2));
		c.set(s);
		check(frame(), c.name, c.checks);
		root()->remove_child(s);
		memdelete(s);
	}
}

// The world: the quadrant texture at 8 times its size, 128x128 from the
// origin, quadrants of 64.
TEST_F(Scene2DPixelsTest, CameraLimitsClampTheView) {
	sprite(root(), Vector2(), Vector2(8, 8));
	Camera2D *cam = memnew(Camera2D);
	// Far past the bottom right: the limits hold the view at 32..96 on both
	// axes, so the four quadrants meet in the middle of the screen.
	cam->set_pos(Vector2(400, 300));
	cam->set_limit(MARGIN_RIGHT, 96);
	cam->set_limit(MARGIN_BOTTOM, 96);
	cam->make_current();
	root()->add_child(cam);
	step();
	check(frame(), "camera_limits", { { 31, 31, RED }, { 32, 31, GREEN }, { 31, 32, BLUE }, { 32, 32, WHITE }, { 63, 63, WHITE }, { 0, 0, RED } });
}

TEST_F(Scene2DPixelsTest, CameraSmoothingLagsBehindAfterFixedSteps) {
	sprite(root(), Vector2(), Vector2(8, 8));
	Camera2D *cam = memnew(Camera2D);
	cam->set_pos(Vector2(64, 64));
	cam->set_follow_smoothing(5);
	cam->make_current();
	root()->add_child(cam);
	step(); // the first step after entering places it at once
	// 5 per second at 60 steps is a twelfth of the way per step: after 3
	// steps towards x 112 the centre is at 64 + 48 * (1 - (11/12)^3) = 75.03,
	// so the red/green edge (world x 64) shows at screen x 20.97 and not,
	// as without smoothing, off screen.
	cam->set_pos(Vector2(112, 64));
	for (int i = 0; i < 3; i++)
		step();
	check(frame(), "camera_smoothing", { { 16, 10, RED }, { 20, 10, RED }, { 21, 10, GREEN }, { 16, 40, BLUE }, { 26, 40, WHITE } });
}

TEST_F(Scene2DPixelsTest, ParallaxLayersMoveAtTheirOwnRate) {
	// A 16x16 red square on a slow layer (half the camera's motion) and a
	// green one on a layer that follows the camera, both at world x 24.
	ParallaxBackground *bg = memnew(ParallaxBackground);
	ParallaxLayer *slow = memnew(ParallaxLayer);
	slow->set_motion_scale(Vector2(0.5, 0.5));
	bg->add_child(slow);
	ParallaxLayer *full = memnew(ParallaxLayer);
	full->set_motion_scale(Vector2(1, 1));
	bg->add_child(full);
	Sprite *red = sprite(slow, Vector2(24, 8));
	red->set_region(true);
	red->set_region_rect(Rect2(0, 0, 8, 8));
	red->set_scale(Vector2(2, 2));
	Sprite *green = sprite(full, Vector2(24, 40));
	green->set_region(true);
	green->set_region_rect(Rect2(8, 0, 8, 8));
	green->set_scale(Vector2(2, 2));
	root()->add_child(bg);

	// A camera centred on (32, 32) shows the world as it is; moved 16 to the
	// right, the full layer goes 16 left and the slow one 8.
	Camera2D *cam = memnew(Camera2D);
	cam->set_pos(Vector2(32, 32));
	// Without drag margins the view follows the camera exactly.
	cam->set_h_drag_enabled(false);
	cam->set_v_drag_enabled(false);
	cam->make_current();
	root()->add_child(cam);
	step();
	cam->set_pos(Vector2(48, 32));
	step();
	check(frame(), "parallax_two_layers", { { 15, 16, BG }, { 16, 16, RED }, { 31, 16, RED }, { 32, 16, BG }, { 7, 48, BG }, { 8, 48, GREEN }, { 23, 48, GREEN }, { 24, 48, BG } });
}

// Text and style boxes. A node that draws what the test gives it.
class PixelDrawNode : public Node2D {
	OV_CLASS(PixelDrawNode, Node2D);

public:
	std::function<void(PixelDrawNode *)> on_draw;

protected:
	void _notification(int p_what) {
		if (p_what == NOTIFICATION_DRAW && on_draw)
			on_draw(this);
	}
};

class ThemePixelsTest : public ThemePixelRig {
protected:
	void SetUp() override {
		ThemePixelRig::SetUp();
		if (HasFatalFailure() || IsSkipped())
			return;
		pixel_rig_register<PixelDrawNode>();
	}
	PixelDrawNode *draw_node(std::function<void(PixelDrawNode *)> p_draw) {
		PixelDrawNode *n = memnew(PixelDrawNode);
		n->on_draw = p_draw;
		root()->add_child(n);
		return n;
	}
	// The bounding box of the pixels that differ from the background.
	static Rect2 ink_box(const RGBAPicture &p_pic) {
		int x0 = SIZE, y0 = SIZE, x1 = -1, y1 = -1;
		for (int y = 0; y < SIZE; y++)
			for (int x = 0; x < SIZE; x++)
				if (rgb_at(p_pic, x, y) != BG) {
					x0 = MIN(x0, x);
					y0 = MIN(y0, y);
					x1 = MAX(x1, x);
					y1 = MAX(y1, y);
				}
		return x1 < 0 ? Rect2() : Rect2(x0, y0, x1 - x0 + 1, y1 - y0 + 1);
	}
};

// Each built-in font draws "Hello" with its pen at (2, 24): the ink is the
// union of the glyph rectangles placed by the font's records, and lies within
// the box get_string_size gives from the top of the line.
TEST_F(ThemePixelsTest, BuiltInFontsDrawWithinTheirMeasuredSize) {
	const String text = "Hello";
	const Point2 pen(2, 24);
	for (const char *name : { "normal", "source", "large" }) {
		Ref<Font> font = Theme::get_default()->get_font(name, "Fonts");
		ASSERT_TRUE(font.is_valid());
		PixelDrawNode *n = draw_node([&](PixelDrawNode *p_n) { p_n->draw_string(font, pen, text); });
		const RGBAPicture pic = frame();
		root()->remove_child(n);
		memdelete(n);

		Rect2 expected;
		float x = 0;
		for (int i = 0; i < text.length(); i++) {
			const Font::Character c = font->get_character(text[i]);
			const Rect2 glyph(pen.x + x + c.h_align, pen.y - font->get_ascent() + c.v_align, c.rect.size.x, c.rect.size.y);
			expected = i == 0 ? glyph : expected.merge(glyph);
			x += c.advance;
		}
		const Size2 size = font->get_string_size(text);
		const Rect2 ink = ink_box(pic);
		SCOPED_TRACE(name);
		EXPECT_EQ(ink, expected);
		const Rect2 box(pen.x, pen.y - font->get_ascent(), size.x, size.y);
		EXPECT_GE(ink.pos.x, box.pos.x);
		EXPECT_GE(ink.pos.y, box.pos.y);
		EXPECT_LE(ink.pos.x + ink.size.x, box.pos.x + box.size.x);
		EXPECT_LE(ink.pos.y + ink.size.y, box.pos.y + box.size.y);
		EXPECT_EQ(x, size.x);
		check(pic, std::string("font_") + name, {});
	}
}

// A flat box with a 2-pixel blended border: rings 1.0 and 0.8 light, 0.2 and
// 0.4 dark over a 0.6 background; each ring is dark only in its bottom-right
// pixel.
TEST_F(ThemePixelsTest, FlatBoxBorderTwoIsDarkOnlyAtTheBottomRight) {
	Ref<StyleBoxFlat> box = memnew(StyleBoxFlat);
	box->set_border_size(2);
	box->set_light_color(Color(1, 1, 1));
	box->set_dark_color(Color(0.2, 0.2, 0.2));
	box->set_bg_color(Color(0.6, 0.6, 0.6));
	draw_node([&](PixelDrawNode *p_n) { p_n->draw_style_box(box, Rect2(8, 8, 40, 30)); });
	const uint32_t L0 = 0xFFFFFF, L1 = 0xCCCCCC, D0 = 0x333333, D1 = 0x666666, C = 0x999999;
	check(frame(), "style_box_flat_border_2", {
	                                                  { 7, 7, BG }, { 8, 8, L0 }, { 47, 8, L0 }, { 8, 37, L0 }, { 47, 37, D0 }, // ring 0 corners
	                                                  { 46, 37, D0 }, { 47, 36, D0 }, { 20, 8, L0 }, { 8, 20, L0 },
	                                                  { 9, 9, L1 }, { 46, 9, L1 }, { 9, 36, L1 }, { 46, 36, D1 }, // ring 1 corners
	                                                  { 10, 10, C }, { 45, 35, C }, { 48, 38, BG },
	                                          });
}

// A nine-patch of a 12x12 texture with 4-pixel margins drawn into 40x30:
// the corners keep their pixels 1:1, the edges stretch one way.
TEST_F(ThemePixelsTest, NinePatchCornersStayOneToOne) {
	Image img;
	img.create(12, 12, false, Image::FORMAT_RGBA);
	for (int y = 0; y < 12; y++)
		for (int x = 0; x < 12; x++) {
			const bool cx = x < 4 || x >= 8, cy = y < 4 || y >= 8;
			// Corners: red with a blue pixel at their outer corner; edges
			// green; the centre white.
			Color c = cx && cy ? Color(1, 0, 0) : (cx || cy ? Color(0, 1, 0) : Color(1, 1, 1));
			if ((x == 0 || x == 11) && (y == 0 || y == 11))
				c = Color(0, 0, 1);
			img.put_pixel(x, y, c);
		}
	Ref<ImageTexture> tex = memnew(ImageTexture);
	tex->create_from_image(img, 0);
	Ref<StyleBoxTexture> box = memnew(StyleBoxTexture);
	box->set_texture(tex);
	for (int side = 0; side < 4; side++)
		box->set_margin_size(Margin(side), 4);
	draw_node([&](PixelDrawNode *p_n) { p_n->draw_style_box(box, Rect2(8, 8, 40, 30)); });
	check(frame(), "style_box_nine_patch", {
	                                               { 8, 8, BLUE }, { 9, 9, RED }, { 11, 11, RED }, { 12, 8, GREEN }, { 43, 8, GREEN },
	                                               { 44, 8, RED }, { 47, 8, BLUE }, { 8, 37, BLUE }, { 47, 37, BLUE }, { 44, 34, RED },
	                                               { 43, 34, GREEN }, { 12, 12, WHITE }, { 43, 33, WHITE }, { 48, 8, BG },
	                                       });
}

// The default theme's Button "normal" box: its centre shows the image's own
// flat colour from the generated table.
TEST_F(ThemePixelsTest, DefaultButtonShowsItsImagesCentreColour) {
	int count = 0;
	const DefaultThemeImage *images = get_default_theme_images(&count);
	uint32_t centre = 0;
	for (int i = 0; i < count; i++)
		if (std::string(images[i].name) == "button_normal_png")
			centre = images[i].center_rgb;
	Ref<StyleBox> normal = Theme::get_default()->get_stylebox("normal", "Button");
	draw_node([&](PixelDrawNode *p_n) { p_n->draw_style_box(normal, Rect2(8, 8, 48, 24)); });
	const RGBAPicture pic = frame();
	EXPECT_EQ(rgb_at(pic, 32, 20), centre);
	EXPECT_EQ(rgb_at(pic, 9, 9), centre); // inside the one-pixel frame
	EXPECT_NE(rgb_at(pic, 8, 8), centre);
}

} // namespace

namespace {

// The colour of the quadrant texture at one of its four 8x8 quadrants
// (qx, qy in 0..1).
uint32_t quadrant_colour(int p_qx, int p_qy) {
	const uint32_t colours[2][2] = { { RED, GREEN }, { BLUE, WHITE } };
	return colours[p_qy][p_qx];
}

// Frames [red, quadrants, blue] showing the last; removing it moves the
// sprite back to the quadrants, mirrored here.
TEST_F(Scene2DPixelsTest, AnimatedSpriteShowsItsFrameAfterRemoveFrame) {
	Ref<SpriteFrames> frames = memnew(SpriteFrames);
	frames->add_frame(solid(16, 16, Color(1, 0, 0)));
	frames->add_frame(quadrants);
	frames->add_frame(solid(16, 16, Color(0, 0, 1)));
	AnimatedSprite *s = memnew(AnimatedSprite);
	s->set_sprite_frames(frames);
	s->set_frame(2);
	s->set_flip_h(true);
	s->set_pos(Vector2(32, 32));
	s->set_scale(Vector2(2, 2));
	root()->add_child(s);
	frames->remove_frame(2);
	ASSERT_EQ(s->get_frame(), 1);
	// Centred: 16..48 on both axes; mirrored: green | red over white | blue.
	check(frame(), "animated_sprite_remove_frame", { { 8, 8, BG }, { 20, 20, GREEN }, { 44, 20, RED }, { 20, 44, WHITE }, { 44, 44, BLUE }, { 15, 32, BG }, { 48, 32, BG } });
}

// A square 24..40 inverted with a border of 8: red from 16 to 48 around a
// hole of the background.
TEST_F(Scene2DPixelsTest, InvertedPolygonFillsTheBorderAroundAHole) {
	Polygon2D *p = memnew(Polygon2D);
	DVector<Vector2> square;
	square.push_back(Vector2(24, 24));
	square.push_back(Vector2(40, 24));
	square.push_back(Vector2(40, 40));
	square.push_back(Vector2(24, 40));
	p->set_polygon(square);
	p->set_color(Color(1, 0, 0));
	p->set_invert(true);
	p->set_invert_border(8);
	root()->add_child(p);
	check(frame(), "polygon_inverted", { { 10, 10, BG }, { 17, 17, RED }, { 32, 20, RED }, { 44, 32, RED }, { 32, 46, RED }, { 32, 32, BG }, { 25, 25, BG }, { 38, 38, BG }, { 50, 50, BG } });
}

// Square cells of 16 with odd rows half a cell to the right: the quadrant
// texture plain, flipped each way, transposed, and an 8x8 region of it.
// The colour of every quadrant of every cell is computed here.
TEST_F(Scene2DPixelsTest, TileMapSquareCellsWithHalfOffsetFlipsTransposeAndRegion) {
	Ref<TileSet> ts = memnew(TileSet);
	ts->create_tile(1);
	ts->tile_set_texture(1, quadrants);
	ts->create_tile(2);
	ts->tile_set_texture(2, quadrants);
	ts->tile_set_region(2, Rect2(8, 8, 8, 8)); // the white quadrant
	TileMap *map = memnew(TileMap);
	map->set_tileset(ts);
	map->set_cell_size(Vector2(16, 16));
	map->set_half_offset(TileMap::HALF_OFFSET_X);
	struct Cell {
		int x, y;
		bool fx, fy, tr;
	};
	const Cell cells[] = {
		{ 0, 0, false, false, false },
		{ 1, 0, true, false, false },
		{ 2, 0, false, true, false },
		{ 0, 1, false, false, true },
		{ 1, 1, true, false, true },
		{ 2, 1, true, true, false },
		{ 0, 2, false, true, true },
	};
	for (const Cell &c : cells)
		map->set_cell(c.x, c.y, 1, c.fx, c.fy, c.tr);
	map->set_cell(1, 2, 2);
	map->set_pos(Vector2(4, 4));
	root()->add_child(map);
	RGBAPicture pic = frame();

	std::vector<PixelCheck> checks;
	for (const Cell &c : cells) {
		const int ox = 4 + c.x * 16 + (c.y & 1 ? 8 : 0), oy = 4 + c.y * 16;
		for (int qy = 0; qy < 2; qy++) {
			for (int qx = 0; qx < 2; qx++) {
				// Transposition exchanges the axes first, then the flips
				// mirror the result.
				int sx = c.fx ? 1 - qx : qx, sy = c.fy ? 1 - qy : qy;
				if (c.tr)
					std::swap(sx, sy);
				checks.push_back({ ox + 4 + qx * 8, oy + 4 + qy * 8, quadrant_colour(sx, sy) });
			}
		}
	}
	// The region is 8x8 at the cell's corner; the rest of the cell is empty.
	checks.push_back({ 4 + 16 + 4, 4 + 32 + 4, WHITE });
	checks.push_back({ 4 + 16 + 12, 4 + 32 + 12, BG });
	check(pic, "tile_map_square", checks);
}

// Isometric cells 16 wide and 8 high, one colour per tile: each cell's own
// colour shows just up and left of its diamond's centre, which no later
// cell covers.
TEST_F(Scene2DPixelsTest, TileMapIsometricCellsDrawRowByRow) {
	const Color colours[] = { Color(1, 0, 0), Color(0, 1, 0), Color(0, 0, 1) };
	const uint32_t rgb[] = { RED, GREEN, BLUE };
	Ref<TileSet> ts = memnew(TileSet);
	for (int i = 0; i < 3; i++) {
		ts->create_tile(i);
		ts->tile_set_texture(i, solid(16, 8, colours[i]));
	}
	TileMap *map = memnew(TileMap);
	map->set_tileset(ts);
	map->set_mode(TileMap::MODE_ISOMETRIC);
	map->set_cell_size(Vector2(16, 8));
	map->set_pos(Vector2(32, 8));
	for (int y = 0; y < 4; y++)
		for (int x = 0; x < 4; x++)
			map->set_cell(x, y, (x + 2 * y) % 3);
	root()->add_child(map);
	std::vector<PixelCheck> checks;
	for (int y = 0; y < 4; y++) {
		for (int x = 0; x < 4; x++) {
			const Vector2 top = map->map_to_world(Vector2(x, y)) + Vector2(32, 8);
			checks.push_back({ (int)top.x - 1, (int)top.y + 3, rgb[(x + 2 * y) % 3] });
		}
	}
	check(frame(), "tile_map_isometric", checks);
}

// A grey floor lit by a white light with a 32x32 texture at (32, 32),
// half strength, added: brighter inside 16..48, the floor's grey outside.
TEST_F(Scene2DPixelsTest, Light2DBrightensItsArea) {
	grey_floor();
	Light2D *light = memnew(Light2D);
	light->set_texture(solid(32, 32, Color(1, 1, 1)));
	light->set_color(Color(0.5, 0.5, 0.5));
	light->set_pos(Vector2(32, 32));
	root()->add_child(light);
	step();
	RGBAPicture pic = frame();
	const uint32_t grey = 0x7F7F7F;
	// 0.5 + 0.5 * 0.5 = 0.75 of 255.
	const uint32_t lit = 0xBFBFBF;
	check(pic, "light_2d_area", { { 8, 8, grey }, { 15, 32, grey }, { 16, 32, lit }, { 32, 32, lit }, { 47, 47, lit }, { 48, 32, grey }, { 60, 60, grey } });
}

// A mode past the names, as a script may set it, is kept and drawn with: the
// renderer picks no blend for it, and the floor outside the light keeps its grey.
TEST_F(Scene2DPixelsTest, Light2DWithAModePastTheNamesDraws) {
	grey_floor();
	Light2D *light = memnew(Light2D);
	light->set_texture(solid(32, 32, Color(1, 1, 1)));
	light->set_pos(Vector2(32, 32));
	light->set("mode", 16356);
	root()->add_child(light);
	step();
	RGBAPicture pic = frame();
	EXPECT_EQ((int)light->get("mode"), 16356);
	for (const Vector2 &p : { Vector2(8, 8), Vector2(60, 60) }) {
		const uint8_t *px = &pic.rgba[((int)p.y * pic.width + (int)p.x) * 4];
		EXPECT_EQ(int(px[0]), 0x7F);
		EXPECT_EQ(int(px[1]), 0x7F);
		EXPECT_EQ(int(px[2]), 0x7F);
	}
}

// The light at the centre reaches the whole screen; four closed occluder
// bars 4 thick and 8 long, 12 away on each side, cast a shadow outwards on
// every side (one quarter of the shadow map each): the pixels behind them
// keep the floor's grey while the diagonals between them are lit.
TEST_F(Scene2DPixelsTest, Light2DShadowLeavesThePixelsBehindAnOccluderUnlit) {
	grey_floor();
	Light2D *light = memnew(Light2D);
	light->set_texture(solid(128, 128, Color(1, 1, 1)));
	light->set_color(Color(0.5, 0.5, 0.5));
	light->set_pos(Vector2(32, 32));
	light->set_shadow_enabled(true);
	light->set_shadow_buffer_size(256);
	light->set_item_shadow_mask(1);
	root()->add_child(light);
	const Rect2 bars[] = { Rect2(44, 28, 4, 8), Rect2(16, 28, 4, 8), Rect2(28, 16, 8, 4), Rect2(28, 44, 8, 4) };
	for (const Rect2 &r : bars) {
		Ref<OccluderPolygon2D> bar = memnew(OccluderPolygon2D);
		DVector<Vector2> points;
		points.push_back(Vector2(0, 0));
		points.push_back(Vector2(r.size.x, 0));
		points.push_back(r.size);
		points.push_back(Vector2(0, r.size.y));
		bar->set_polygon(points);
		LightOccluder2D *occ = memnew(LightOccluder2D);
		occ->set_occluder_polygon(bar);
		occ->set_pos(r.pos);
		root()->add_child(occ);
	}
	step();
	RGBAPicture pic = frame();
	const uint32_t grey = 0x7F7F7F, lit = 0xBFBFBF;
	check(pic, "light_2d_shadow", { { 32, 32, lit }, { 40, 32, lit }, { 56, 32, grey }, { 62, 32, grey }, { 8, 32, grey }, { 32, 8, grey }, { 32, 58, grey }, { 56, 56, lit }, { 8, 8, lit }, { 56, 8, lit }, { 8, 56, lit }, { 24, 32, lit }, { 32, 24, lit } });
}

} // namespace

namespace {

// One particle, a 4x4 white square, launched at (32, 32) and moving right at
// 60 pixels a second: each processed frame of 1/60 s moves its lit pixels
// one to the right.
TEST_F(Scene2DPixelsTest, ParticleMovesItsLitPixelsEachFrame) {
	Particles2D *p = memnew(Particles2D);
	p->set_amount(1);
	p->set_lifetime(1);
	p->set_explosiveness(0);
	p->set_param(Particles2D::PARAM_DIRECTION, 90);
	p->set_param(Particles2D::PARAM_SPREAD, 0);
	p->set_param(Particles2D::PARAM_LINEAR_VELOCITY, 60);
	p->set_param(Particles2D::PARAM_GRAVITY_STRENGTH, 0);
	p->set_param(Particles2D::PARAM_INITIAL_SIZE, 4);
	p->set_param(Particles2D::PARAM_FINAL_SIZE, 4);
	p->set_pos(Vector2(32, 32));
	root()->add_child(p);
	p->pre_process(0.95f);
	p->pre_process(0.1f); // the cycle wraps: launched at the node's origin
	ASSERT_TRUE(p->get_particles()[0].active);
	// The first frame's step moves it to x 33: lit from 31 to 34.
	RGBAPicture first = frame();
	EXPECT_EQ(rgb_at(first, 30, 31), BG);
	EXPECT_EQ(rgb_at(first, 31, 31), WHITE);
	EXPECT_EQ(rgb_at(first, 34, 33), WHITE);
	EXPECT_EQ(rgb_at(first, 35, 31), BG);
	EXPECT_EQ(rgb_at(first, 32, 29), BG);
	EXPECT_EQ(rgb_at(first, 32, 34), BG);
	check(frame(), "particles_second_frame", { { 31, 31, BG }, { 32, 31, WHITE }, { 35, 33, WHITE }, { 36, 31, BG } });
}

} // namespace
