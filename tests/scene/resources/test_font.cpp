// Font: measuring with kerning, drawing (clipping, bad texture indices,
// alignment), the stored tables and the text font description reader.

#include "core/io/resource_loader.h"
#include "drivers/png/resource_saver_png.h"
#include "scene/io/resource_format_image.h"
#include "scene/resources/font.h"
#include "tests/scene/resources/resource_fixture.h"
#include "tests/support/temp_dir.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <random>

namespace {

class FontTest : public RenderResourceTest {
protected:
	Ref<Font> font;
	Ref<ImageTexture> tex;
	RID item;

	void SetUp() override {
		RenderResourceTest::SetUp();
		font.instance();
		tex.instance();
		tex->create(64, 64, Image::FORMAT_RGBA, 0);
		item = vs->canvas_item_create();
	}
	void TearDown() override {
		vs->free(item);
		font = Ref<Font>();
		tex = Ref<ImageTexture>();
		RenderResourceTest::TearDown();
	}
	// The destination rectangles drawn, in order.
	std::vector<Rect2> drawn() const {
		std::vector<Rect2> r;
		for (const ResourceTestServer::Command &c : vs->commands)
			r.push_back(c.rect);
		return r;
	}
	static String text(std::initializer_list<CharType> p_chars) {
		String s;
		for (CharType c : p_chars)
			s += String::chr(c);
		return s;
	}
};

TEST_F(FontTest, NewAndClearedFontsAreEmptyWithUnitHeight) {
	font->add_texture(tex);
	font->add_char('A', 0, Rect2(0, 0, 5, 7));
	font->add_kerning_pair('A', 'A', 1);
	font->set_height(20);
	font->set_ascent(15);
	font->set_distance_field_hint(true);
	font->clear();
	Ref<Font> fresh = memnew(Font);
	for (Font *f : { font.ptr(), fresh.ptr() }) {
		EXPECT_EQ(f->get_height(), 1);
		EXPECT_EQ(f->get_ascent(), 0);
		EXPECT_EQ(f->get_descent(), 1);
		EXPECT_EQ(f->get_texture_count(), 0);
		EXPECT_EQ(f->get_character_count(), 0);
		EXPECT_EQ(f->get_kerning_pair_keys().size(), 0);
		EXPECT_FALSE(f->is_distance_field_hint());
		EXPECT_EQ(f->get_string_size("Any"), Size2(0, 1));
	}
}

TEST_F(FontTest, KerningIsTakenOffTheFirstCharactersAdvance) {
	font->add_char('A', 0, Rect2(0, 0, 9, 14), Vector2(), 10);
	font->add_char('V', 0, Rect2(0, 0, 8, 12), Vector2(), 12);
	font->add_kerning_pair('A', 'V', 2);
	font->set_height(20);
	EXPECT_EQ(font->get_string_size("AV"), Size2(20, 20));
	EXPECT_EQ(font->get_string_size("VA"), Size2(22, 20));
	EXPECT_EQ(font->get_string_size("AxV"), Size2(22, 20)); // absent: 0 wide, no kerning across it
	EXPECT_EQ(font->get_string_size(""), Size2(0, 20));
	// The y of one character is its rectangle's height, not the line's.
	EXPECT_EQ(font->get_char_size('A', 'V'), Size2(8, 14));
	EXPECT_EQ(font->get_char_size('A'), Size2(10, 14));
	EXPECT_EQ(font->get_char_size('x'), Size2());
	// A negative advance takes the width; 0 stays 0.
	font->add_char('B', 0, Rect2(0, 0, 7, 1), Vector2(), -1);
	font->add_char('C', 0, Rect2(0, 0, 7, 1), Vector2(), 0);
	EXPECT_EQ(font->get_character('B').advance, 7);
	EXPECT_EQ(font->get_character('C').advance, 0);
}

TEST_F(FontTest, ZeroKerningRemovesAPresentPairAndKeepsAnAbsentOne) {
	font->add_kerning_pair('A', 'B', 3);
	font->add_kerning_pair('A', 'B', 0);
	EXPECT_EQ(font->get_kerning_pair_keys().size(), 0);
	font->add_kerning_pair('C', 'D', 0);
	ASSERT_EQ(font->get_kerning_pair_keys().size(), 1);
	EXPECT_EQ(font->get_kerning_pair('C', 'D'), 0);
}

TEST_F(FontTest, DrawClipsByUnkernedAdvanceAndSkipsBadCharacters) {
	font->add_texture(tex);
	font->add_char('a', 0, Rect2(1, 2, 5, 7), Vector2(1, 3), 6);
	font->set_ascent(10);
	struct Case {
		int clip_w;
		size_t glyphs;
	};
	for (const Case &c : { Case{ 12, 2 }, Case{ 11, 1 }, Case{ 0, 0 }, Case{ -1, 3 } }) {
		vs->commands.clear();
		font->draw(item, Point2(100, 50), "aaa", Color(1, 1, 1), c.clip_w);
		EXPECT_EQ(vs->commands.size(), c.glyphs) << c.clip_w;
	}
	// Pen on the baseline: top-left at (x + h_align + ofs, y - ascent + v_align).
	EXPECT_EQ(drawn(), (std::vector<Rect2>{ Rect2(101, 43, 5, 7), Rect2(107, 43, 5, 7), Rect2(113, 43, 5, 7) }));
	EXPECT_EQ(vs->commands[0].src, Rect2(1, 2, 5, 7));

	// An absent character leaves no gap; one without an image moves the pen;
	// one with a bad texture reports and takes no room.
	font->add_char('-', -1, Rect2(0, 0, 4, 4), Vector2(), 4);
	font->add_char('!', 5, Rect2(0, 0, 4, 4), Vector2(), 9);
	vs->commands.clear();
	ErrorCapture errors;
	font->draw(item, Point2(0, 10), "a?-a!a");
	EXPECT_EQ(drawn(), (std::vector<Rect2>{ Rect2(1, 3, 5, 7), Rect2(11, 3, 5, 7), Rect2(17, 3, 5, 7) }));
	ASSERT_EQ(errors.count(), 1u);
	EXPECT_EQ(errors.get()[0].error, "Condition ' c->texture_idx < -1 || c->texture_idx >= textures.size() ' is true. Continuing..:");
	EXPECT_EQ(font->get_string_size("a!").width, 15); // measuring counts it
}

TEST_F(FontTest, DrawCharGoesToTheServerAndAnswersTheKernedAdvance) {
	font->add_texture(tex);
	font->add_char('a', 0, Rect2(1, 2, 5, 7), Vector2(1, 3), 6);
	font->add_char('b', 1, Rect2(0, 0, 1, 1), Vector2(), 6);
	font->add_kerning_pair('a', 'b', 2);
	font->set_ascent(10);
	EXPECT_EQ(font->draw_char(item, Point2(20, 30), 'a', 'b'), 4);
	ASSERT_EQ(vs->commands.size(), 1u);
	EXPECT_EQ(vs->commands[0].rect, Rect2(21, 23, 5, 7));
	EXPECT_EQ(vs->commands[0].texture, tex->get_rid());
	EXPECT_EQ(font->draw_char(item, Point2(), 'z'), 0);
	ErrorCapture errors;
	EXPECT_EQ(font->draw_char(item, Point2(), 'b'), 0);
	EXPECT_EQ(errors.count(), 1u);
	EXPECT_EQ(vs->commands.size(), 1u);
	// From a script the default next is -1: no pair has it.
	EXPECT_EQ(font->call("draw_char", item, Point2(), (int)'a'), Variant(6.0f));
}

TEST_F(FontTest, DrawHalignCentresWithFloorAndRightAlignsExactly) {
	font->add_texture(tex);
	font->add_char('a', 0, Rect2(0, 0, 1, 1), Vector2(), 10); // five make 50
	struct Case {
		HAlign align;
		float width;
		const char *text;
		float x;
		size_t glyphs;
	};
	const Case cases[] = {
		{ HALIGN_CENTER, 101, "aaaaa", 25, 5 },
		{ HALIGN_RIGHT, 101, "aaaaa", 51, 5 },
		{ HALIGN_LEFT, 101, "aaaaa", 0, 5 },
		// Wider than the width: at pos, clipped at 101 (ten glyphs fit).
		{ HALIGN_CENTER, 101, "aaaaaaaaaaaa", 0, 10 },
	};
	for (const Case &c : cases) {
		vs->commands.clear();
		font->draw_halign(item, Point2(), c.align, c.width, c.text);
		ASSERT_EQ(vs->commands.size(), c.glyphs) << c.text;
		EXPECT_EQ(vs->commands[0].rect.pos.x, c.x);
	}
}

// Glyphs go to the server a run of one texture at a time: the commands are
// those of each glyph drawn on its own, in the same order, across texture
// changes, runs longer than one batch of glyphs, a texture that maps its
// regions (an atlas), one without an image and a bad index; and the glyphs of
// a run wait for flush() before anything else the caller adds.
TEST_F(FontTest, GlyphRunsAddWhatEachGlyphAddsInOrder) {
	Ref<ImageTexture> other, empty;
	other.instance();
	other->create(32, 32, Image::FORMAT_RGBA, 0);
	empty.instance();
	Ref<AtlasTexture> atlas;
	atlas.instance();
	atlas->set_atlas(tex);
	atlas->set_region(Rect2(16, 8, 32, 32));
	const Ref<Texture> textures[] = { tex, other, atlas, empty };
	for (const Ref<Texture> &t : textures)
		font->add_texture(t);
	font->set_ascent(10);
	font->add_char('a', 0, Rect2(1, 2, 5, 7), Vector2(1, 3), 6);
	font->add_char('b', 1, Rect2(3, 4, 6, 8), Vector2(0, 1), 7);
	font->add_char('c', 2, Rect2(2, 2, 4, 5), Vector2(1, 0), 5);
	font->add_char('d', 3, Rect2(0, 0, 4, 4), Vector2(), 4);
	font->add_char('!', 7, Rect2(0, 0, 4, 4), Vector2(), 9);
	font->add_char(' ', 0, Rect2(), Vector2(), 3);
	font->add_kerning_pair('a', 'b', 2);

	const auto same = [](const std::vector<ResourceTestServer::Command> &p_got, const std::vector<ResourceTestServer::Command> &p_want, const std::string &p_what) {
		ASSERT_EQ(p_got.size(), p_want.size()) << p_what;
		for (size_t i = 0; i < p_got.size(); i++) {
			EXPECT_EQ(p_got[i].what, p_want[i].what) << p_what << " " << i;
			EXPECT_EQ(p_got[i].item, p_want[i].item) << p_what << " " << i;
			EXPECT_EQ(p_got[i].rect, p_want[i].rect) << p_what << " " << i;
			EXPECT_EQ(p_got[i].src, p_want[i].src) << p_what << " " << i;
			EXPECT_EQ(p_got[i].texture, p_want[i].texture) << p_what << " " << i;
			EXPECT_EQ(p_got[i].modulate, p_want[i].modulate) << p_what << " " << i;
		}
	};
	std::string long_run(FontGlyphRun::MAX_GLYPHS + 5, 'a');
	const char *strings[] = { "abcabdab", "aaab aacc", long_run.c_str(), "cc", "dad", "" };
	const Color modulate(0.5, 1, 0.25, 0.75);
	for (const char *str : strings) {
		// Each glyph through its own texture's drawing, as Font::draw places it.
		vs->commands.clear();
		const String text = str;
		float ofs = 0;
		for (int i = 0; i < text.length(); i++) {
			const Font::Character ch = font->get_character(text[i]);
			if (ch.rect.size.width && ch.rect.size.height)
				textures[ch.texture_idx]->draw_rect_region(item, Rect2(Point2(7.5 + ch.h_align + ofs, 20 - 10 + ch.v_align), ch.rect.size), ch.rect, modulate, false);
			ofs += font->get_char_size(text[i], i + 1 < text.length() ? text[i + 1] : 0).width;
		}
		const std::vector<ResourceTestServer::Command> want = vs->commands;
		vs->commands.clear();
		font->draw(item, Point2(7.5, 20), text, modulate);
		same(vs->commands, want, str);
	}

	// draw_char's glyphs, one run with a rectangle and a bad index between.
	const RID second = vs->canvas_item_create();
	const auto glyphs = [&](bool p_run) {
		vs->commands.clear();
		std::vector<float> advances;
		FontGlyphRun run(font.ptr(), item);
		const CharType chars[] = { 'a', 'b', 'd', 'c', 'b', '!', 'a', ' ', 'z', 'a' };
		float x = 0.25;
		for (CharType c : chars) {
			if (c == 'c') {
				run.flush();
				vs->canvas_item_add_rect(second, Rect2(x, 0, 2, 2), Color(1, 0, 0));
			}
			advances.push_back(p_run ? run.add_char(Point2(x, 12), c, 'b', modulate) : font->draw_char(item, Point2(x, 12), c, 'b', modulate));
			x += advances.back();
		}
		return advances;
	};
	ErrorCapture errors;
	const std::vector<float> want_advances = glyphs(false);
	const std::vector<ResourceTestServer::Command> want = vs->commands;
	const std::vector<std::string> want_errors = errors.texts();
	errors.clear();
	EXPECT_EQ(glyphs(true), want_advances);
	same(vs->commands, want, "draw_char");
	EXPECT_EQ(errors.texts(), want_errors);
	EXPECT_EQ(want_errors.size(), 1u);
	vs->free(second);
}

// A glyph whose rectangle has no area draws nothing: it only moves the pen.
// A negative size is a flipped glyph and is drawn.
TEST_F(FontTest, GlyphsWithoutAreaMoveThePenAndSendNothing) {
	font->add_texture(tex);
	font->add_char('a', 0, Rect2(1, 2, 5, 7), Vector2(), 6);
	font->add_char(' ', 0, Rect2(0, 0, 0, 0), Vector2(), 3);
	font->add_char('|', 0, Rect2(8, 0, 0, 7), Vector2(), 2);
	font->add_char('_', 0, Rect2(8, 0, 4, 0), Vector2(), 4);
	font->add_char('v', 0, Rect2(8, 0, -4, 7), Vector2(), 5);
	font->draw(item, Point2(), "a |_va");
	EXPECT_EQ(drawn(), (std::vector<Rect2>{ Rect2(0, 0, 5, 7), Rect2(15, 0, -4, 7), Rect2(20, 0, 5, 7) }));
	vs->commands.clear();
	for (CharType c : { ' ', '|', '_' })
		EXPECT_EQ(font->draw_char(item, Point2(), c), font->get_character(c).advance) << (int)c;
	EXPECT_EQ(vs->commands.size(), 0u);
}

// Widths against a float sum of kerned advances taken from each case's own
// tables, over random strings: fonts whose advances are whole numbers (summed
// as integers inside the font up to 2^24), one that is not, sums past 2^24
// where floats round, advances past 16 bits, characters past 255, and kerning
// pairs whose codes share their low byte with other characters.
TEST_F(FontTest, WidthsEqualAFloatSumOfKernedAdvances) {
	struct Glyph {
		CharType code;
		float advance;
	};
	struct Pair {
		CharType a, b;
		int kerning;
	};
	struct Case {
		const char *name;
		std::vector<Glyph> glyphs;
		std::vector<Pair> pairs; // added in order; a 0 removes
		int max_length;
	};
	const CharType A1 = 0x161, A2 = 0x261, ALPHA = 0x3B1; // A1, A2 share 'a''s low byte
	const std::vector<Glyph> latin = { { 'a', 6 }, { 'b', 7 }, { ' ', 3 }, { 0xE9, 8 }, { 0xFF, 0 } };
	auto with = [&](std::vector<Glyph> p_more) {
		std::vector<Glyph> g = latin;
		g.insert(g.end(), p_more.begin(), p_more.end());
		return g;
	};
	const Case cases[] = {
		{ "whole, Latin-1", latin, {}, 40 },
		{ "whole, past 255", with({ { ALPHA, 9 }, { A1, 11 } }), {}, 40 },
		{ "a fraction", with({ { 'c', 6.5f }, { ALPHA, 9 } }), {}, 40 },
		{ "whole, sums past 2^24", { { 'W', 65535 }, { 'i', 3 }, { ALPHA, 65535 } }, {}, 2000 },
		{ "past 16 bits", { { 'W', 65536 }, { 'i', 1 } }, {}, 2000 },
		{ "kerning", with({ { A1, 11 }, { ALPHA, 9 } }), { { 'a', 'b', 2 }, { A1, 'a', -3 }, { 'b', ALPHA, 1 }, { ALPHA, A1, 4 } }, 40 },
		{ "kerning, a pair removed", with({ { A1, 11 } }), { { 'a', 'b', 2 }, { 'b', 'a', 1 }, { 'a', 'b', 0 } }, 40 },
	};
	std::mt19937 rng(7);
	for (const Case &c : cases) {
		font->clear();
		font->set_height(13);
		std::map<CharType, float> advance;
		std::map<std::pair<CharType, CharType>, int> kerning;
		std::vector<CharType> alphabet = { '?', A2 }; // absent ones
		for (const Glyph &g : c.glyphs) {
			font->add_char(g.code, 0, Rect2(0, 0, 1, 1), Vector2(), g.advance);
			advance[g.code] = g.advance;
			alphabet.push_back(g.code);
		}
		for (const Pair &p : c.pairs) {
			font->add_kerning_pair(p.a, p.b, p.kerning);
			if (p.kerning)
				kerning[{ p.a, p.b }] = p.kerning;
			else
				kerning.erase({ p.a, p.b });
		}
		auto kerned = [&](CharType p_a, CharType p_b) {
			float a = advance.at(p_a);
			auto k = kerning.find({ p_a, p_b });
			if (k != kerning.end())
				a -= k->second;
			return a;
		};
		for (int n = 0; n < 200; n++) {
			const int len = n == 0 ? c.max_length : std::uniform_int_distribution<int>(0, c.max_length)(rng);
			String text;
			for (int i = 0; i < len; i++)
				text += String::chr(alphabet[rng() % alphabet.size()]);
			float expected = 0;
			for (int i = 0; i < len; i++) {
				const CharType ch = text[i], next = i + 1 < len ? text[i + 1] : 0;
				if (!advance.count(ch))
					continue;
				expected += kerned(ch, next);
				ASSERT_EQ(font->get_char_size(ch, next).width, kerned(ch, next)) << c.name << " " << (int)ch << " " << (int)next;
			}
			ASSERT_EQ(font->get_string_size(text), Size2(expected, 13)) << c.name << " length " << len;
		}
	}
}

TEST_F(FontTest, StoredTablesTruncateAndOrderBySecondCharacter) {
	font->add_char('A', 0, Rect2(2.7, 3, 4, 5), Vector2(-1.5, 2.2), 6.9);
	font->add_kerning_pair(65, 66, 1);
	font->add_kerning_pair(66, 65, 2);
	const DVector<int> chars = font->get("chars");
	ASSERT_EQ(chars.size(), 9);
	const int expected_chars[9] = { 65, 0, 2, 3, 4, 5, -1, 2, 6 };
	for (int i = 0; i < 9; i++)
		EXPECT_EQ(chars[i], expected_chars[i]) << i;
	const DVector<int> kernings = font->get("kernings");
	ASSERT_EQ(kernings.size(), 6);
	const int expected_kernings[6] = { 66, 65, 2, 65, 66, 1 };
	for (int i = 0; i < 6; i++)
		EXPECT_EQ(kernings[i], expected_kernings[i]) << i;

	// Loading adds; a bad length adds nothing.
	Ref<Font> copy = memnew(Font);
	copy->set("chars", chars);
	copy->set("chars", chars);
	EXPECT_EQ(copy->get_character_count(), 1);
	EXPECT_EQ(copy->get_character('A').h_align, -1);
	ErrorCapture errors;
	DVector<int> ten = chars;
	ten.push_back(0);
	copy->set("chars", ten);
	DVector<int> four = kernings;
	four.resize(4);
	copy->set("kernings", four);
	EXPECT_EQ(errors.count(), 2u);
	EXPECT_EQ(copy->get_kerning_pair_keys().size(), 0);

	// A non-texture element is skipped: the next texture moves down.
	Array textures;
	textures.push_back(Variant(3));
	textures.push_back(tex);
	copy->set("textures", textures);
	ASSERT_EQ(copy->get_texture_count(), 1);
	EXPECT_EQ(copy->get_texture(0), Ref<Texture>(tex));
	Array back = copy->get("textures");
	EXPECT_EQ(back.size(), 1);
}

class FontDescriptionTest : public FontTest {
protected:
	TempDir dir{ "orvane_fnt" };
	ResourceFormatLoaderImage *images = nullptr;

	void SetUp() override {
		FontTest::SetUp();
		images = memnew(ResourceFormatLoaderImage);
		ResourceLoader::add_resource_format_loader(images);
		Image img = make_image(16, 16);
		ASSERT_EQ(ResourceSaverPNG::save_image(dir.spath("font_0.png"), img), OK);
		ASSERT_EQ(ResourceSaverPNG::save_image(dir.spath("a.png"), img), OK);
	}
	void TearDown() override {
		ResourceLoader::remove_resource_format_loader(images);
		memdelete(images);
		FontTest::TearDown();
	}
	String write(const std::string &p_name, const std::string &p_text) {
		std::ofstream(dir.path(p_name), std::ios::binary) << p_text;
		return dir.spath(p_name);
	}
};

TEST_F(FontDescriptionTest, ReadsMetricsPagesCharactersAndKerning) {
	const String path = write("ui.fnt",
	        "info face=\"Ui Sans\" size=11\r\n"
	        "common lineHeight=32 base=26 scaleW=256\r\n"
	        "page id=0 file=font_0.png\n"
	        "page file=missing.png id=1\n"
	        "page file=a.png id=2\n"
	        "chars count=3\n"
	        "char id=65 x=10 y=20 width=8 height=12 xoffset=1 yoffset=4 xadvance=9 page=0\n"
	        "char id=66 x=1.5 width=8 xoffset=-3\n"
	        "char id=67 bold x=3\n"
	        "char id=68 x = 5\n"
	        "char id=86 width=3 height=3 xadvance=5\n"
	        "kerning first=65 second=86 amount=-2\n"
	        "kerning first=65 second=87 amount=-1\n"
	        "kerning first=65 second=87 amount=0");
	font->add_char('Z', 0, Rect2(), Vector2(), 1);
	ErrorCapture errors;
	ASSERT_EQ(font->create_from_fnt(path), OK);
	EXPECT_EQ(font->get_name(), "Ui Sans");
	EXPECT_EQ(font->get_height(), 32);
	EXPECT_EQ(font->get_ascent(), 26);
	EXPECT_EQ(font->get_descent(), 6);
	// The missing page is skipped and reported: a.png moves to index 1.
	ASSERT_EQ(font->get_texture_count(), 2);
	EXPECT_EQ(errors.get().back().error, "Can't load font texture!");
	EXPECT_EQ(font->get_texture(1)->get_path(), dir.spath("a.png"));
	EXPECT_EQ(font->get_character_count(), 5); // cleared first: no 'Z'
	const Font::Character a = font->get_character(65);
	EXPECT_EQ(a.texture_idx, 0);
	EXPECT_EQ(a.rect, Rect2(10, 20, 8, 12));
	EXPECT_EQ(a.h_align, 1);
	EXPECT_EQ(a.v_align, 4);
	EXPECT_EQ(a.advance, 9);
	const Font::Character b = font->get_character(66);
	EXPECT_EQ(b.rect, Rect2(1, 0, 8, 0));
	EXPECT_EQ(b.h_align, -3);
	EXPECT_EQ(b.advance, 8); // no xadvance: the width
	EXPECT_EQ(font->get_character(67).rect.pos.x, 0); // "bold x" is one key
	EXPECT_EQ(font->get_character(68).rect.pos.x, 0);
	EXPECT_EQ(font->get_kerning_pair(65, 86), 2);
	EXPECT_EQ(font->get_kerning_pair_keys().size(), 1);
	// Drawn, V comes 2 pixels closer: A's advance 9 less 2.
	vs->commands.clear();
	font->draw(item, Point2(0, 40), "AV");
	ASSERT_EQ(vs->commands.size(), 2u);
	EXPECT_EQ(vs->commands[0].rect.pos, Point2(1, 40 - 26 + 4));
	EXPECT_EQ(vs->commands[1].rect.pos.x, 7);
	EXPECT_EQ(font->get_string_size("AV").x, 12);
}

TEST_F(FontDescriptionTest, PagesStayInTheDescriptionsFolderAndMissingFilesKeepTheFont) {
	// From sub/, "../font_0.png" names a file that exists.
	std::filesystem::create_directories(dir.path("sub"));
	const String path = write("sub/escape.fnt", "page id=0 file=../font_0.png\npage id=1 file=x/../../font_0.png\npage id=2 file=/etc/passwd\n");
	ErrorCapture errors;
	ASSERT_EQ(font->create_from_fnt(path), OK);
	EXPECT_EQ(font->get_texture_count(), 0);
	EXPECT_EQ(errors.count(), 3u);

	font->add_char('Q', -1, Rect2(), Vector2(), 3);
	font->set_height(9);
	EXPECT_EQ(font->create_from_fnt(dir.spath("none.fnt")), ERR_FILE_NOT_FOUND);
	EXPECT_EQ(errors.get().back().detail, std::string(String("Can't open font: " + dir.spath("none.fnt")).utf8().get_data()));
	EXPECT_EQ(font->get_character_count(), 1);
	EXPECT_EQ(font->get_height(), 9);

	// A quote left open drops that pair and the rest of the line.
	write("open.fnt", "char id=70 x=\"4 width=3\nchar id=71");
	ASSERT_EQ(font->create_from_fnt(dir.spath("open.fnt")), OK);
	EXPECT_EQ(font->get_character(70).rect, Rect2());
	EXPECT_EQ(font->get_character_count(), 2);
}

} // namespace
