/*
 * Fills the tables of a bitmap font from direct calls, stored properties or a text description,
 * then measures and draws strings from them. All three ways in end in the same add functions,
 * which keep the direct lookup tables and kerning filters in step with the maps, so nothing else
 * should insert into those maps. Measuring and drawing walk a string one character at a time and
 * pass over characters the font lacks. Loading a description empties the font first, whereas the
 * stored properties add to it.
 */
#include "scene/resources/font.h"

#include "core/io/resource_loader.h"
#include "core/object_type_db.h"
#include "core/os/file_access.h"
#include "core/real_to_int.h"
#include "servers/visual_server.h"

// Reached once both codes have passed the filters, which does not prove that the pair exists, so a
// miss returns the plain advance. With an advance of 10, a pair value of 2 gives 8 and a value of
// -1 gives 11.
float Font::_searched_advance(const Character &p_c, CharType p_char, CharType p_next) const {
	float advance = p_c.advance;
	KerningPairKey key;
	key.char_a = (uint32_t)p_char;
	key.char_b = (uint32_t)p_next;
	if (const Map<KerningPairKey, int>::Element *e = kerning_map.find(key))
		advance -= e->get();
	return advance;
}

void Font::add_texture(const Ref<Texture> &p_texture) {
	// Keeping null out of the list lets the drawing code call through a texture after checking
	// nothing but its index.
	CHECK_COND(p_texture.is_null());
	textures.push_back(p_texture);
}

Ref<Texture> Font::get_texture(int p_idx) const {
	CHECK_INDEX_V(p_idx, textures.size(), Ref<Texture>());
	return textures[p_idx];
}

void Font::add_char(CharType p_char, int p_texture_idx, const Rect2 &p_rect, const Vector2 &p_align, float p_advance) {
	Character c;
	c.texture_idx = p_texture_idx;
	c.rect = p_rect;
	c.h_align = p_align.x;
	c.v_align = p_align.y;
	// A rectangle 7 wide with an advance of -1 moves the pen by 7, while an explicit 0 stays 0.
	c.advance = p_advance < 0 ? p_rect.size.width : p_advance;
	char_map[p_char] = c;
	const bool whole = c.advance >= 0 && c.advance <= 65535 && c.advance == Math::floor(c.advance);
	// A single advance such as 7.5 turns integer summing off for the whole font, and replacing
	// that character later does not turn it back on.
	if (!whole)
		whole_advances = false;
	// The unsigned comparison turns away negative codes as well as those from 256 up, so the index
	// stays inside the table.
	if ((uint32_t)p_char < (uint32_t)LATIN_SIZE) {
		latin[p_char] = char_map.getptr(p_char); // null if the insertion ran out of memory
		// Converted only when whole and in range, because casting a float that does not fit
		// uint16_t is undefined.
		latin_whole[p_char] = whole && latin[p_char] ? (uint16_t)c.advance : 0;
	}
}

Font::Character Font::get_character(CharType p_char) const {
	if (const Character *c = _find_char(p_char))
		return *c;
	// The default answer has texture_idx 0, not -1, so the index alone does not tell a caller that
	// the character was missing.
	FAIL_NOW_V(Character());
}

Vector<CharType> Font::get_char_keys() const {
	Vector<CharType> keys;
	for (const CharType *k = char_map.next(nullptr); k; k = char_map.next(k))
		keys.push_back(*k);
	return keys;
}

void Font::add_kerning_pair(CharType p_a, CharType p_b, int p_kerning) {
	KerningPairKey key;
	key.char_a = (uint32_t)p_a;
	key.char_b = (uint32_t)p_b;
	// Removal returns before the filters are touched: their bits may be shared with other pairs,
	// so they cannot be cleared here.
	if (p_kerning == 0 && kerning_map.has(key)) {
		kerning_map.erase(key);
		return;
	}
	kerning_map[key] = p_kerning;
	// 'V' is 86, which sets bit 22 of word 1. Code 342 has the same low eight bits and shares that
	// bit, so a set bit means "perhaps" and only a clear one rules a pair out.
	const uint32_t a = key.char_a & (LATIN_SIZE - 1), b = key.char_b & (LATIN_SIZE - 1);
	kern_first[a >> 6] |= uint64_t(1) << (a & 63);
	kern_second[b >> 6] |= uint64_t(1) << (b & 63);
}

int Font::get_kerning_pair(CharType p_a, CharType p_b) const {
	KerningPairKey key;
	key.char_a = (uint32_t)p_a;
	key.char_b = (uint32_t)p_b;
	const Map<KerningPairKey, int>::Element *e = kerning_map.find(key);
	// 0 stands both for an absent pair and for one stored as 0; get_kerning_pair_keys tells them
	// apart.
	return e ? e->get() : 0;
}

// The map's order puts char_b first: the pair ('V', 'A') comes before ('A', 'V'), since 65 is less
// than 86.
Vector<Font::KerningPairKey> Font::get_kerning_pair_keys() const {
	Vector<KerningPairKey> keys;
	for (const Map<KerningPairKey, int>::Element *e = kerning_map.front(); e; e = e->next())
		keys.push_back(e->key());
	return keys;
}

// Treats the text as one line: a line break is looked up like any other code, and the height is
// the font's line height whatever the glyphs measure, even for an empty string.
Size2 Font::get_string_size(const String &p_string) const {
	const int len = p_string.length();
	if (len == 0)
		return Size2(0, height);
	const CharType *s = p_string.ptr();
	if (!kerning_map.empty()) {
		float w = 0;
		for (int i = 0; i < len; i++) {
			const Character *c = _find_char(s[i]);
			// The last character gets 0 as its successor, which means no kerning. A successor the
			// font lacks still counts for the pair, just as it does in draw.
			if (c)
				w += _kerned_advance(*c, s[i], i + 1 < len ? s[i + 1] : 0);
		}
		return Size2(w, height);
	}
	if (whole_advances) {
		uint64_t w = 0;
		for (int i = 0; i < len; i++) {
			const CharType ch = s[i];
			if ((uint32_t)ch < (uint32_t)LATIN_SIZE) {
				w += latin_whole[ch];
			} else if (const Character *c = char_map.getptr(ch)) {
				w += (uint32_t)c->advance;
			}
		}
		// The limit is 16,777,216, up to which a float holds every whole number. The integer sum
		// itself cannot overflow: fewer than 2^31 characters of at most 65,535 each stay below
		// 2^47.
		if (w <= (uint64_t(1) << 24))
			return Size2(float(w), height);
	}
	float w = 0;
	for (int i = 0; i < len; i++) {
		if (const Character *c = _find_char(s[i]))
			w += c->advance;
	}
	return Size2(w, height);
}

// Announces a change even when the value is the same as before.
void Font::set_distance_field_hint(bool p_enabled) {
	distance_field_hint = p_enabled;
	emit_changed();
}

// Makes one pass with ofs as the pen's distance from p_pos. Glyphs gather in the run while they
// share a texture, and whatever is left goes to the server when the run is destroyed on return.
void Font::draw(RID p_canvas_item, const Point2 &p_pos, const String &p_text, const Color &p_modulate, int p_clip_w) const {
	const int len = p_text.length();
	const CharType *s = p_text.ptr();
	const Ref<Texture> *tex = textures.ptr();
	FontGlyphRun run(this, p_canvas_item);
	float ofs = 0;
	for (int i = 0; i < len; i++) {
		const Character *c = _find_char(s[i]);
		if (!c)
			continue;
		// With a clip width of 20 and advances of 8, the first two characters end at 8 and 16 and
		// are drawn; the third would end at 24 and stops the loop.
		if (p_clip_w >= 0 && ofs + c->advance > p_clip_w)
			break;
		// Must come before the index is used below. A character that fails is skipped with the pen
		// left where it was, while -1 passes and still moves the pen.
		CHECK_CONTINUE(c->texture_idx < -1 || c->texture_idx >= textures.size());
		if (c->texture_idx != -1 && !_draws_nothing(*c)) {
			// With the pen at y 100, an ascent of 12 and a v_align of 3, the glyph's top lands at
			// 91.
			Point2 pos(p_pos.x + c->h_align + ofs, p_pos.y - ascent + c->v_align);
			if (!run.add_region(pos, *c, p_modulate)) {
				// The texture adds its own command next, so glyphs gathered earlier have to go out
				// first to keep the drawing order.
				run.flush();
				tex[c->texture_idx]->draw_rect_region(p_canvas_item, Rect2(pos, c->rect.size), c->rect, p_modulate, false);
			}
		}
		ofs += _kerned_advance(*c, s[i], i + 1 < len ? s[i + 1] : 0);
	}
}

void Font::draw_halign(RID p_canvas_item, const Point2 &p_pos, HAlign p_align, float p_width, const String &p_text, const Color &p_modulate) const {
	const float length = get_string_size(p_text).width;
	const int clip_w = real_to_int32(p_width);
	// Text that fills or exceeds the width starts at the left edge whatever the alignment, since
	// the offsets below would come out zero or negative.
	if (length >= p_width) {
		draw(p_canvas_item, p_pos, p_text, p_modulate, clip_w);
		return;
	}
	float ofs = 0;
	switch (p_align) {
		case HALIGN_CENTER:
			// Rounding down keeps centring from adding half a pixel: a width of 100 and a length
			// of 41 give 29.5, so the text starts at 29.
			ofs = Math::floor((p_width - length) * 0.5f);
			break;
		case HALIGN_RIGHT:
			ofs = p_width - length;
			break;
		default:
			break;
	}
	draw(p_canvas_item, p_pos + Point2(ofs, 0), p_text, p_modulate, clip_w);
}

// Places the glyph as draw does for its first character, but sends it at once. A missing character
// or an invalid texture index answers 0, so a caller that adds up the results leaves its pen in
// place.
float Font::draw_char(RID p_canvas_item, const Point2 &p_pos, CharType p_char, CharType p_next, const Color &p_modulate) const {
	const Character *c = _find_char(p_char);
	if (!c)
		return 0;
	CHECK_COND_V(c->texture_idx < -1 || c->texture_idx >= textures.size(), 0);
	if (c->texture_idx != -1 && !_draws_nothing(*c)) {
		Point2 pos(p_pos.x + c->h_align, p_pos.y - ascent + c->v_align);
		VisualServer::get_singleton()->canvas_item_add_texture_rect_region(p_canvas_item, Rect2(pos, c->rect.size), textures[c->texture_idx]->get_rid(), c->rect, p_modulate, false);
	}
	return _kerned_advance(*c, p_char, p_next);
}

void Font::clear() {
	height = 1;
	ascent = 0;
	char_map.clear();
	for (int i = 0; i < LATIN_SIZE; i++) {
		// These point into char_map, whose entries are gone by now, so each must be nulled before
		// the next lookup.
		latin[i] = nullptr;
		latin_whole[i] = 0;
	}
	whole_advances = true;
	textures.clear();
	kerning_map.clear();
	for (int i = 0; i < LATIN_SIZE / 64; i++)
		kern_first[i] = kern_second[i] = 0;
	distance_field_hint = false;
}

// Stored form.

void Font::_set_chars(const DVector<int> &p_chars) {
	const int len = p_chars.size();
	// Fields are told apart by position alone, so an array with a partial record is refused whole,
	// before anything is added.
	CHECK_COND(len % 9);
	DVector<int>::Read r = p_chars.read();
	for (int i = 0; i < len; i += 9) {
		const int *d = &r[i];
		// The record {65, 0, 2, 4, 7, 9, 1, 3, 8} is 'A' on texture 0, taken from (2, 4), 7 by 9
		// in size, offset by (1, 3), with an advance of 8.
		add_char(d[0], d[1], Rect2(d[2], d[3], d[4], d[5]), Vector2(d[6], d[7]), d[8]);
	}
}

DVector<int> Font::_get_chars() const {
	DVector<int> chars;
	if (chars.resize(char_map.size() * 9) != OK)
		return DVector<int>();
	DVector<int>::Write w = chars.write();
	int i = 0;
	for (const CharType *k = char_map.next(nullptr); k; k = char_map.next(k)) {
		const Character &c = *char_map.getptr(*k);
		// The order has to match what _set_chars reads. An advance of 7.6 is written as 7.
		const float fields[] = { c.rect.pos.x, c.rect.pos.y, c.rect.size.width, c.rect.size.height, c.h_align, c.v_align, c.advance };
		w[i++] = (int)*k;
		w[i++] = c.texture_idx;
		for (float f : fields)
			w[i++] = real_to_int32(f);
	}
	return chars;
}

void Font::_set_kernings(const DVector<int> &p_kernings) {
	const int len = p_kernings.size();
	CHECK_COND(len % 3);
	DVector<int>::Read r = p_kernings.read();
	// Stored values already carry the font's own sign, so unlike the amounts of a description they
	// are not negated.
	for (int i = 0; i < len; i += 3)
		add_kerning_pair(r[i], r[i + 1], r[i + 2]);
}

DVector<int> Font::_get_kernings() const {
	DVector<int> kernings;
	for (const Map<KerningPairKey, int>::Element *e = kerning_map.front(); e; e = e->next()) {
		kernings.push_back((int)e->key().char_a);
		kernings.push_back((int)e->key().char_b);
		kernings.push_back(e->get());
	}
	return kernings;
}

void Font::_set_textures(const Array &p_textures) {
	for (int i = 0; i < p_textures.size(); i++) {
		Ref<Texture> tex = p_textures[i];
		CHECK_CONTINUE(tex.is_null());
		add_texture(tex);
	}
}

Array Font::_get_textures() const {
	Array array;
	// A texture's place in the array is the index that characters refer to, so the order must be
	// kept.
	for (int i = 0; i < textures.size(); i++)
		array.push_back(textures[i].get_ref_ptr());
	return array;
}

// Font descriptions: "tag key=value key="quoted value" ..." lines.

namespace {

// The pairs of one description line, in the order read; a later key with
// the same name wins, so lookups search from the back.
struct FntLine {
	String tag;
	Vector<String> keys;
	Vector<String> values;

	bool has(const char *p_key) const { return find(p_key) >= 0; }
	int find(const char *p_key) const {
		for (int i = keys.size() - 1; i >= 0; i--)
			if (keys[i] == p_key)
				return i;
		return -1;
	}
	String get(const char *p_key) const {
		const int i = find(p_key);
		return i < 0 ? String() : values[i];
	}
	int get_int(const char *p_key, int p_default) const {
		const int i = find(p_key);
		// The default covers an absent key only; a key that is present goes through to_int()
		// whatever its text.
		return i < 0 ? p_default : values[i].to_int();
	}
};

// The line `page id=0 file="a b.png"` gives the tag "page", then id with "0" and file with "a
// b.png". Quotes are what allow a space inside a value. The result is emptied first, so one
// FntLine can serve for every line.
void parse_fnt_line(const String &p_line, FntLine &r_line) {
	r_line.tag = String();
	r_line.keys.clear();
	r_line.values.clear();
	const int len = p_line.length();
	const CharType *s = p_line.ptr();
	const int space = p_line.find(" ");
	int at = 0;
	// A line with no space, or one that begins with a space, keeps an empty tag, which
	// create_from_fnt ignores.
	if (space > 0) {
		r_line.tag = p_line.substr(0, space);
		at = space + 1;
	}
	while (at < len && s[at] == ' ')
		at++;
	while (at < len) {
		const int eq = p_line.find("=", at);
		if (eq < 0)
			break;
		String key = p_line.substr(at, eq - at);
		String value;
		if (eq + 1 < len && s[eq + 1] == '"') {
			const int close = p_line.find("\"", eq + 2);
			// An unclosed quote ends the parse; the pairs read before it are kept.
			if (close < 0)
				break;
			value = p_line.substr(eq + 2, close - eq - 2);
			at = close + 1;
		} else {
			int end = p_line.find(" ", eq + 1);
			if (end < 0)
				end = len;
			value = p_line.substr(eq + 1, end - eq - 1);
			// Both branches leave the position beyond the equals sign, so each round moves forward
			// and the loop ends even on empty values.
			at = end;
		}
		while (at < len && s[at] == ' ')
			at++;
		r_line.keys.push_back(key);
		r_line.values.push_back(value);
	}
}

// A page named by a description stays in the description's folder or below:
// no parent steps and no second scheme or root.
bool is_safe_page_name(const String &p_file) {
	if (p_file.is_abs_path() || p_file.begins_with("/") || p_file.begins_with("\\"))
		return false;
	// Backslashes become slashes first so that both kinds split alike. Only a whole part equal to
	// ".." is refused: "a/../b.png" fails, while "page..0.png" passes.
	Vector<String> parts = p_file.replace("\\", "/").split("/");
	for (int i = 0; i < parts.size(); i++)
		if (parts[i] == "..")
			return false;
	return true;
}

} // namespace

Error Font::create_from_fnt(const String &p_path) {
	// Opened before clear(), so a path that cannot be opened leaves the font as it was.
	FileAccess *f = FileAccess::open(p_path, FileAccess::READ);
	if (!f) {
		EXPLAIN("Can't open font: " + p_path);
		FAIL_NOW_V(ERR_FILE_NOT_FOUND);
	}
	clear();
	const String base_dir = p_path.get_base_dir();
	FntLine line;
	while (true) {
		parse_fnt_line(f->get_line(), line);
		if (line.tag == "info") {
			if (line.has("face"))
				set_name(line.get("face"));
		} else if (line.tag == "common") {
			if (line.has("lineHeight"))
				height = line.get_int("lineHeight", 1);
			if (line.has("base"))
				ascent = line.get_int("base", 0);
		} else if (line.tag == "page") {
			if (line.has("file")) {
				const String file = line.get("file");
				Ref<Texture> tex;
				if (is_safe_page_name(file))
					tex = ResourceLoader::load(base_dir + "/" + file, "Texture");
				if (tex.is_valid())
					add_texture(tex);
				else
					PRINT_ERROR("Can't load font texture!");
			}
		} else if (line.tag == "char") {
			const Rect2 rect(line.get_int("x", 0), line.get_int("y", 0), line.get_int("width", 0), line.get_int("height", 0));
			const Vector2 align(line.get_int("xoffset", 0), line.get_int("yoffset", 0));
			// Without xadvance the default of -1 makes add_char use the glyph's width.
			add_char(line.get_int("id", 0), line.get_int("page", 0), rect, align, line.get_int("xadvance", -1));
		} else if (line.tag == "kerning") {
			// The amount is added to the advance; a pair's value is taken
			// off it. Negating INT_MIN would overflow: it saturates.
			const int amount = line.get_int("amount", 0);
			// An amount of -2 is stored as 2 and shortens the advance by 2; an amount of 1 is
			// stored as -1 and lengthens it by 1.
			add_kerning_pair(line.get_int("first", 0), line.get_int("second", 0), amount == INT32_MIN ? INT32_MAX : -amount);
		}
		// Tested after the line is handled, so a last line without a line break still counts.
		if (f->eof_reached())
			break;
	}
	// The loop has no return in it, so the file is released here once. The result is OK even when
	// some lines were unknown or a page failed to load.
	memdelete(f);
	return OK;
}

// Script forms.

void Font::_add_char(int p_char, int p_texture, const Rect2 &p_rect, const Vector2 &p_align, float p_advance) {
	add_char(p_char, p_texture, p_rect, p_align, p_advance);
}

void Font::_add_kerning_pair(int p_a, int p_b, int p_kerning) {
	add_kerning_pair(p_a, p_b, p_kerning);
}

int Font::_get_kerning_pair(int p_a, int p_b) const {
	return get_kerning_pair(p_a, p_b);
}

Vector2 Font::_get_char_size(int p_char, int p_next) const {
	return get_char_size(p_char, p_next);
}

float Font::_draw_char(RID p_canvas_item, const Vector2 &p_pos, int p_char, int p_next, const Color &p_modulate) const {
	return draw_char(p_canvas_item, p_pos, p_char, p_next, p_modulate);
}

int Font::_create_from_fnt(const String &p_path) {
	return create_from_fnt(p_path);
}

// The properties at the end name their setters and getters as strings, so renaming a method here
// means changing it there too. DEFVAL values fill the last parameters of a method.
void Font::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("create_from_fnt", "path"), &Font::_create_from_fnt);
	ObjectTypeDB::bind_method(_MD("set_height", "px"), &Font::set_height);
	ObjectTypeDB::bind_method(_MD("get_height"), &Font::get_height);
	ObjectTypeDB::bind_method(_MD("set_ascent", "px"), &Font::set_ascent);
	ObjectTypeDB::bind_method(_MD("get_ascent"), &Font::get_ascent);
	ObjectTypeDB::bind_method(_MD("get_descent"), &Font::get_descent);
	ObjectTypeDB::bind_method(_MD("add_kerning_pair", "char_a", "char_b", "kerning"), &Font::_add_kerning_pair);
	ObjectTypeDB::bind_method(_MD("get_kerning_pair"), &Font::_get_kerning_pair);
	ObjectTypeDB::bind_method(_MD("add_texture", "texture:Texture"), &Font::add_texture);
	ObjectTypeDB::bind_method(_MD("add_char", "character", "texture", "rect", "align", "advance"), &Font::_add_char, DEFVAL(Vector2()), DEFVAL(-1));
	ObjectTypeDB::bind_method(_MD("get_texture_count"), &Font::get_texture_count);
	ObjectTypeDB::bind_method(_MD("get_texture:Texture", "idx"), &Font::get_texture);
	ObjectTypeDB::bind_method(_MD("get_char_size", "char", "next"), &Font::_get_char_size, DEFVAL(0));
	ObjectTypeDB::bind_method(_MD("get_string_size", "string"), &Font::get_string_size);
	ObjectTypeDB::bind_method(_MD("set_distance_field_hint", "enable"), &Font::set_distance_field_hint);
	ObjectTypeDB::bind_method(_MD("is_distance_field_hint"), &Font::is_distance_field_hint);
	ObjectTypeDB::bind_method(_MD("clear"), &Font::clear);
	ObjectTypeDB::bind_method(_MD("draw", "canvas_item", "pos", "string", "modulate", "clip_w"), &Font::draw, DEFVAL(Color(1, 1, 1)), DEFVAL(-1));
	ObjectTypeDB::bind_method(_MD("draw_char", "canvas_item", "pos", "char", "next", "modulate"), &Font::_draw_char, DEFVAL(-1), DEFVAL(Color(1, 1, 1)));
	ObjectTypeDB::bind_method(_MD("_set_chars"), &Font::_set_chars);
	ObjectTypeDB::bind_method(_MD("_get_chars"), &Font::_get_chars);
	ObjectTypeDB::bind_method(_MD("_set_kernings"), &Font::_set_kernings);
	ObjectTypeDB::bind_method(_MD("_get_kernings"), &Font::_get_kernings);
	ObjectTypeDB::bind_method(_MD("_set_textures"), &Font::_set_textures);
	ObjectTypeDB::bind_method(_MD("_get_textures"), &Font::_get_textures);

	const StringName cls = get_type_static();
	const int storage = PROPERTY_USAGE_STORAGE | PROPERTY_USAGE_NETWORK;
	// Saved fonts hold these property names, so renaming one would leave existing data unread.
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::ARRAY, "textures", PROPERTY_HINT_NONE, "", storage), "_set_textures", "_get_textures");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::INT_ARRAY, "chars", PROPERTY_HINT_NONE, "", storage), "_set_chars", "_get_chars");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::INT_ARRAY, "kernings", PROPERTY_HINT_NONE, "", storage), "_set_kernings", "_get_kernings");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::REAL, "height", PROPERTY_HINT_RANGE, "-1024,1024,1"), "set_height", "get_height");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::REAL, "ascent", PROPERTY_HINT_RANGE, "-1024,1024,1"), "set_ascent", "get_ascent");
	ObjectTypeDB::add_property(cls, PropertyInfo(Variant::BOOL, "distance_field"), "set_distance_field_hint", "is_distance_field_hint");
}

// Starts from the same state that create_from_fnt loads onto: height 1, ascent 0 and empty tables.
Font::Font() {
	clear();
}

Font::~Font() {
	clear();
}
