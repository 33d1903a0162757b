#ifndef ORVANE_SCENE_RESOURCES_FONT_H
#define ORVANE_SCENE_RESOURCES_FONT_H

// Font: a bitmap font that measures and draws text into canvas items.
//
// A font is a list of glyph textures, a table of characters (each a
// rectangle of one texture, two placement offsets and an advance), a table
// of kerning pairs and two line metrics. Units are pixels. The pen of `draw`
// sits on the baseline: a glyph's top-left corner lands at
//   (pen.x + h_align, pen.y - ascent + v_align)
// and is drawn at the size of its source rectangle. The descent is not kept:
// it is height - ascent.
//
// Nothing ties the tables together while they are filled: a character may
// name a texture that does not exist (yet) and a kerning pair characters the
// font lacks. Texture indices are checked only when a character is drawn;
// measuring counts such a character's advance all the same.
//
// Kerning pairs are keyed (char_b, char_a), compared as unsigned numbers: the
// order of the 64-bit number with char_b in the high half. The value of a pair
// is subtracted from char_a's advance when char_b follows it.
//
// Stored form (the properties "chars", "kernings" and "textures"): nine
// integers per character {code, texture, x, y, w, h, h_align, v_align,
// advance}, the floats truncated toward zero; three per kerning pair
// {char_a, char_b, value} in key order; the textures in index order. The
// three setters add to what the font holds, they do not empty it.
//
// Measuring and drawing allocate nothing: a character below 256 is found in
// a direct table (`latin`, pointers to the map's entries, which never move),
// any other by one hash probe. Kerning costs one ordered-map search, and only
// while the font has pairs and both characters pass `kern_first` and
// `kern_second`, two 256-bit filters (bit code & 255) of the codes that have
// appeared in pairs; removing a pair leaves its bits, which costs no more
// than a search that misses.
//
// Measuring without kerning sums whole numbers when it can. While every
// advance ever added is a whole number from 0 to 65,535 (`whole_advances`;
// only clear() sets it again), `latin_whole` holds each code below 256's
// advance, 0 for an absent one, and a string's width is summed in 64-bit
// integers. Up to 2^24 every partial sum of such numbers is exact in a float,
// so the width is the float sum, bit for bit; a larger sum is summed again in
// floats, which rounds as the font always has.
//
// Characters whose rectangle has no area (a space in most fonts) move the pen
// and draw nothing: they are not sent to the server.

#include "core/color.h"
#include "core/hash_map.h"
#include "core/map.h"
#include "core/math/math_2d.h"
#include "core/resource.h"
#include "scene/resources/texture.h"
#include "servers/visual_server.h"

#include <new>

// Horizontal alignment of text inside a width.
enum HAlign {
	HALIGN_LEFT,
	HALIGN_CENTER,
	HALIGN_RIGHT,
};

class Font : public Resource {
	OV_CLASS(Font, Resource);

public:
	struct Character {
		int texture_idx = 0; // -1: no image, the character only moves the pen
		Rect2 rect; // source rectangle in texels; also the drawn size
		float v_align = 0; // from the top of the line (baseline - ascent) to the glyph's top
		float h_align = 0; // from the pen to the glyph's left edge
		float advance = 0; // how far the pen moves after the character
	};

	struct KerningPairKey {
		uint32_t char_a = 0;
		uint32_t char_b = 0;
		uint64_t order() const { return (uint64_t(char_b) << 32) | char_a; }
		bool operator<(const KerningPairKey &p_other) const { return order() < p_other.order(); }
	};

private:
	float height = 1;
	float ascent = 0;
	Vector<Ref<Texture>> textures;
	HashMap<CharType, Character> char_map;
	static constexpr int LATIN_SIZE = 256;
	const Character *latin[LATIN_SIZE] = {}; // char_map's entry of each code below 256, or null
	uint16_t latin_whole[LATIN_SIZE] = {}; // advances of codes below 256 while whole_advances
	bool whole_advances = true;
	Map<KerningPairKey, int> kerning_map;
	uint64_t kern_first[LATIN_SIZE / 64] = {}; // bit (char_a & 255) of every pair added
	uint64_t kern_second[LATIN_SIZE / 64] = {}; // bit (char_b & 255) of every pair added
	bool distance_field_hint = false;

	const Character *_find_char(CharType p_char) const {
		if ((uint32_t)p_char < (uint32_t)LATIN_SIZE)
			return latin[p_char];
		return char_map.getptr(p_char);
	}
	static bool _filter_has(const uint64_t *p_bits, CharType p_char) {
		const uint32_t b = (uint32_t)p_char & (LATIN_SIZE - 1);
		return (p_bits[b >> 6] >> (b & 63)) & 1;
	}
	static bool _draws_nothing(const Character &p_c) {
		return p_c.rect.size.width == 0 || p_c.rect.size.height == 0;
	}

	// The advance of a found character, less the kerning with p_next.
	// Inline up to the filters: most characters of most fonts stop there.
	float _kerned_advance(const Character &p_c, CharType p_char, CharType p_next) const {
		if (p_next && !kerning_map.empty() && _filter_has(kern_first, p_char) && _filter_has(kern_second, p_next))
			return _searched_advance(p_c, p_char, p_next);
		return p_c.advance;
	}
	float _searched_advance(const Character &p_c, CharType p_char, CharType p_next) const;

	void _set_chars(const DVector<int> &p_chars);
	DVector<int> _get_chars() const;
	void _set_kernings(const DVector<int> &p_kernings);
	DVector<int> _get_kernings() const;
	void _set_textures(const Array &p_textures);
	Array _get_textures() const;

	// Script forms: character codes arrive as integers.
	void _add_char(int p_char, int p_texture, const Rect2 &p_rect, const Vector2 &p_align, float p_advance);
	void _add_kerning_pair(int p_a, int p_b, int p_kerning);
	int _get_kerning_pair(int p_a, int p_b) const;
	Vector2 _get_char_size(int p_char, int p_next) const;
	float _draw_char(RID p_canvas_item, const Vector2 &p_pos, int p_char, int p_next, const Color &p_modulate) const;
	int _create_from_fnt(const String &p_path);

protected:
	static void _bind_methods();

public:
	String get_base_extension() const override { return "fnt"; }

	Error create_from_fnt(const String &p_path);

	void set_height(float p_height) { height = p_height; }
	float get_height() const { return height; }
	void set_ascent(float p_ascent) { ascent = p_ascent; }
	float get_ascent() const { return ascent; }
	float get_descent() const { return height - ascent; }

	void add_texture(const Ref<Texture> &p_texture);
	int get_texture_count() const { return textures.size(); }
	Ref<Texture> get_texture(int p_idx) const;

	// A negative advance takes the rectangle's width.
	void add_char(CharType p_char, int p_texture_idx, const Rect2 &p_rect, const Vector2 &p_align = Vector2(), float p_advance = -1);
	int get_character_count() const { return char_map.size(); }
	Character get_character(CharType p_char) const;
	Vector<CharType> get_char_keys() const;

	// A kerning of 0 removes a present pair and stores an absent one as 0.
	void add_kerning_pair(CharType p_a, CharType p_b, int p_kerning);
	int get_kerning_pair(CharType p_a, CharType p_b) const;
	Vector<KerningPairKey> get_kerning_pair_keys() const;

	// (kerned advance, rect height); (0, 0) for a character the font lacks.
	// Inline: text layout asks once per character.
	Size2 get_char_size(CharType p_char, CharType p_next = 0) const {
		const Character *c = _find_char(p_char);
		if (!c)
			return Size2();
		return Size2(_kerned_advance(*c, p_char, p_next), c->rect.size.height);
	}
	Size2 get_string_size(const String &p_string) const;

	void set_distance_field_hint(bool p_enabled);
	bool is_distance_field_hint() const { return distance_field_hint; }

	// p_pos is the pen on the baseline. With p_clip_w >= 0 drawing stops at
	// the first character whose unkerned advance would pass the width.
	void draw(RID p_canvas_item, const Point2 &p_pos, const String &p_text, const Color &p_modulate = Color(1, 1, 1), int p_clip_w = -1) const;
	void draw_halign(RID p_canvas_item, const Point2 &p_pos, HAlign p_align, float p_width, const String &p_text, const Color &p_modulate = Color(1, 1, 1)) const;
	// Draws straight from the texture handle (no region mapping) and
	// answers the kerned advance.
	float draw_char(RID p_canvas_item, const Point2 &p_pos, CharType p_char, CharType p_next = 0, const Color &p_modulate = Color(1, 1, 1)) const;

	void clear();

	Font();
	~Font();

	friend class FontGlyphRun;
};

// Glyphs of one font for one canvas item, gathered and handed to the visual
// server a run of one texture at a time (canvas_item_add_texture_rect_regions),
// the same commands in the same order as a call each. add_char is draw_char;
// add_region is what the glyph's texture's draw_rect_region adds when that is
// the plain one, and false (nothing gathered) otherwise. Whatever else is
// added to the canvas item must wait for flush(), which the destructor also
// does, so that the item's commands keep their order. The font must outlive
// the run.
class FontGlyphRun {
public:
	static constexpr int MAX_GLYPHS = 64;

private:
	const Font *font;
	RID item;
	RID texture;
	int texture_idx = -1; // of the gathered glyphs, -1 before the first
	int checked_idx = -1; // the texture add_region last asked about
	bool checked_plain = false;
	int count = 0;
	// Written a glyph at a time: left unmade until then (a run is made for
	// every string drawn, most of them a few glyphs long).
	alignas(VisualServer::CanvasTextureRegion) unsigned char storage[MAX_GLYPHS * sizeof(VisualServer::CanvasTextureRegion)];
	VisualServer::CanvasTextureRegion *regions() { return reinterpret_cast<VisualServer::CanvasTextureRegion *>(storage); }

	__attribute__((noinline)) void _start(int p_texture_idx) {
		flush();
		if (p_texture_idx != texture_idx) {
			texture = font->textures[p_texture_idx]->get_rid();
			texture_idx = p_texture_idx;
		}
	}
	void _gather(const Point2 &p_at, const Font::Character &p_c, const Color &p_modulate) {
		if (p_c.texture_idx != texture_idx || count == MAX_GLYPHS)
			_start(p_c.texture_idx);
		new (regions() + count++) VisualServer::CanvasTextureRegion{ Rect2(p_at, p_c.rect.size), p_c.rect, p_modulate };
	}

public:
	FontGlyphRun(const Font *p_font, RID p_item) :
			font(p_font), item(p_item) {}
	~FontGlyphRun() { flush(); }

	void flush() {
		if (count) {
			VisualServer::get_singleton()->canvas_item_add_texture_rect_regions(item, texture, regions(), count);
			count = 0;
		}
	}

	float add_char(const Point2 &p_pos, CharType p_char, CharType p_next, const Color &p_modulate) {
		const Font::Character *c = font->_find_char(p_char);
		if (!c)
			return 0;
		const int idx = c->texture_idx;
		if (idx < 0 || idx >= font->textures.size()) {
			if (idx == -1)
				return font->_kerned_advance(*c, p_char, p_next);
			flush();
			return font->draw_char(item, p_pos, p_char, p_next, p_modulate); // reports it
		}
		if (!Font::_draws_nothing(*c))
			_gather(Point2(p_pos.x + c->h_align, p_pos.y - font->ascent + c->v_align), *c, p_modulate);
		return font->_kerned_advance(*c, p_char, p_next);
	}

	// What add_char does with p_char, told once for many glyphs: gathers
	// r_char (one of the font's characters, with one of its textures and a
	// rectangle of some area), adds nothing and reports nothing, or else.
	enum CharUse {
		CHAR_GATHERED,
		CHAR_NOTHING,
		CHAR_OTHER,
	};
	CharUse char_use(CharType p_char, const Font::Character *&r_char) const {
		const Font::Character *c = font->_find_char(p_char);
		r_char = c;
		if (!c || c->texture_idx == -1)
			return CHAR_NOTHING;
		if (c->texture_idx < 0 || c->texture_idx >= font->textures.size())
			return CHAR_OTHER;
		return Font::_draws_nothing(*c) ? CHAR_NOTHING : CHAR_GATHERED;
	}
	// add_char of the character p_c stands for, when char_use finds it
	// gathered.
	void add_gathered(const Point2 &p_pos, const Font::Character &p_c, const Color &p_modulate) {
		_gather(Point2(p_pos.x + p_c.h_align, p_pos.y - font->ascent + p_c.v_align), p_c, p_modulate);
	}

	// p_c is a character of the font with a texture of its own, whose
	// region's top-left corner goes at p_at.
	bool add_region(const Point2 &p_at, const Font::Character &p_c, const Color &p_modulate) {
		if (p_c.texture_idx != checked_idx) {
			const Texture *t = font->textures[p_c.texture_idx].ptr();
			const ImageTexture *image = t ? t->cast_to<ImageTexture>() : nullptr;
			checked_plain = image && (image->get_width() != 0 || image->get_height() != 0);
			checked_idx = p_c.texture_idx;
		}
		if (!checked_plain)
			return false;
		_gather(p_at, p_c, p_modulate);
		return true;
	}
};

#endif // ORVANE_SCENE_RESOURCES_FONT_H
