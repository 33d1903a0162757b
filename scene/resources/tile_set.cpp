/*
 * Keeps a tile set as a map from integer id to one record per tile, holding its name, texture,
 * material, region, collision shapes, occluder and navigation polygon. Callers reach a record
 * through typed accessors that refuse an unknown id, or through properties named "<id>/<word>".
 * The property path splits the name, turns the word into a Field value and switches on it; writes
 * then go through the same typed setters, so both routes apply the same checks and signals. A new
 * per-tile field needs an enum entry, its word at the same position in the table, a case in both
 * switches and a line in the property list.
 */
#include "scene/resources/tile_set.h"

#include "core/array.h"
#include "core/object_type_db.h"
#include "core/real_to_int.h"

namespace {

// The field words of the per-tile properties, in the order names are matched.
enum Field {
	F_NAME,
	F_TEXTURE,
	F_TEX_OFFSET,
	F_MATERIAL,
	F_SHAPE_OFFSET,
	F_REGION,
	F_SHAPE,
	F_SHAPES,
	F_OCCLUDER,
	F_OCCLUDER_OFFSET,
	F_NAVIGATION,
	F_NAVIGATION_OFFSET,
	// Not a field: it sizes the word table and bounds the search, so it has to stay last.
	F_COUNT,
};

// Indexed by Field, so the order must match the enum exactly. A word out of place would send a
// property to another field's setter, and an enum entry without a word would leave a null pointer
// at the end for the search to compare against.
const char *const FIELD_WORDS[F_COUNT] = {
	"name",
	"texture",
	"tex_offset",
	"material",
	"shape_offset",
	"region",
	"shape",
	"shapes",
	"occluder",
	"occluder_offset",
	"navigation",
	"navigation_offset",
};

// Compares whole words, so "shape" and "shapes" stay distinct. For example, "region" matches at
// index 5, which is F_REGION; a word outside the table gives -1, which no case label uses, so the
// switches fall to their default.
int find_field(const String &p_word) {
	for (int i = 0; i < F_COUNT; i++) {
		if (p_word == FIELD_WORDS[i]) {
			return i;
		}
	}
	return -1;
}

// Splits "<id>/<word>": false when there is no slash. The id is the integer
// read from the text before the slash, cut to 32 bits.
bool split_property(const StringName &p_name, int *r_id, String *r_word) {
	String n = p_name;
	// The name is cut at the slash found here: "12/tex_offset" has it at index 2, giving id 12 and
	// word "tex_offset". The word's length is passed as that of the whole name, more than is left,
	// which relies on substr stopping at the end of the text.
	int slash = n.find("/");
	if (slash == -1) {
		// The outputs are left unwritten here, so callers must not read the id after a false
		// result.
		return false;
	}
	*r_id = (int)(uint32_t)(uint64_t)String::to_int(n.c_str(), slash);
	*r_word = n.substr(slash + 1, n.length());
	return true;
}

} // namespace

void TileSet::create_tile(int p_id) {
	// CHECK_COND fails when its condition is true. An id already in use is refused, since the
	// assignment below would otherwise replace that tile's whole record with a blank one.
	CHECK_COND(tile_map.has(p_id));
	tile_map[p_id] = Data();
	emit_changed();
}

void TileSet::remove_tile(int p_id) {
	CHECK_COND(!tile_map.has(p_id));
	tile_map.erase(p_id);
	emit_changed();
}

void TileSet::clear() {
	tile_map.clear();
	emit_changed();
}

bool TileSet::has_tile(int p_id) const {
	return tile_map.has(p_id);
}

// Goes one past the largest id and does not look for gaps: with tiles 0, 1 and 5 the answer is 6,
// not 2. Nothing is reserved, so two calls without a create_tile between them return the same id.
int TileSet::get_last_unused_tile_id() const {
	// The last element gives the largest id because the map is ordered by key; an empty map has no
	// last element to read. The addition is done unsigned because overflowing a signed int is
	// undefined.
	if (tile_map.size()) {
		// The largest id plus one, wrapping at the top of the range.
		return (int)((uint32_t)tile_map.back()->key() + 1u);
	}
	return 0;
}

// Names need not be unique. The walk runs in ascending id order, so if tiles 2 and 7 share a name,
// 2 is returned; -1 means no tile matched. The cost grows with the number of tiles.
int TileSet::find_tile_by_name(const String &p_name) const {
	for (const Map<int, Data>::Element *E = tile_map.front(); E; E = E->next()) {
		if (p_name == E->get().name) {
			return E->key();
		}
	}
	return -1;
}

// Appends in ascending id order and leaves whatever the list already held, so a caller wanting
// just these ids must pass an empty list.
void TileSet::get_tile_list(List<int> *p_tiles) const {
	for (const Map<int, Data>::Element *E = tile_map.front(); E; E = E->next()) {
		p_tiles->push_back(E->key());
	}
}

Array TileSet::_get_tiles_ids() const {
	Array arr;
	for (const Map<int, Data>::Element *E = tile_map.front(); E; E = E->next()) {
		arr.push_back(E->key());
	}
	return arr;
}

// Each accessor pair checks the id the same way; the getters print the
// neutral value they return.

void TileSet::tile_set_name(int p_id, const String &p_name) {
	// The check must come before the access: indexing a non-const map with an absent key inserts
	// it, as create_tile relies on, so a setter without this check would quietly add a tile.
	CHECK_COND(!tile_map.has(p_id));
	tile_map[p_id].name = p_name;
	emit_changed();
}

String TileSet::tile_get_name(int p_id) const {
	CHECK_COND_V(!tile_map.has(p_id), String());
	return tile_map[p_id].name;
}

void TileSet::tile_set_texture(int p_id, const Ref<Texture> &p_texture) {
	CHECK_COND(!tile_map.has(p_id));
	// The reference is stored as given, so passing null takes the texture off the tile.
	tile_map[p_id].texture = p_texture;
	emit_changed();
}

Ref<Texture> TileSet::tile_get_texture(int p_id) const {
	CHECK_COND_V(!tile_map.has(p_id), Ref<Texture>());
	return tile_map[p_id].texture;
}

void TileSet::tile_set_texture_offset(int p_id, const Vector2 &p_offset) {
	CHECK_COND(!tile_map.has(p_id));
	tile_map[p_id].texture_offset = p_offset;
	emit_changed();
}

Vector2 TileSet::tile_get_texture_offset(int p_id) const {
	CHECK_COND_V(!tile_map.has(p_id), Vector2());
	return tile_map[p_id].texture_offset;
}

void TileSet::tile_set_material(int p_id, const Ref<CanvasItemMaterial> &p_material) {
	CHECK_COND(!tile_map.has(p_id));
	tile_map[p_id].material = p_material;
	emit_changed();
}

Ref<CanvasItemMaterial> TileSet::tile_get_material(int p_id) const {
	CHECK_COND_V(!tile_map.has(p_id), Ref<CanvasItemMaterial>());
	return tile_map[p_id].material;
}

void TileSet::tile_set_region(int p_id, const Rect2 &p_region) {
	CHECK_COND(!tile_map.has(p_id));
	// The region is kept as four 32-bit integers in the order x, y, width, height. Fractions are
	// lost in the conversion, so a rectangle with fractional values does not read back as it was
	// set.
	int32_t *r = tile_map[p_id].region;
	r[0] = real_to_int32(p_region.pos.x);
	r[1] = real_to_int32(p_region.pos.y);
	r[2] = real_to_int32(p_region.size.x);
	r[3] = real_to_int32(p_region.size.y);
	emit_changed();
}

Rect2 TileSet::tile_get_region(int p_id) const {
	CHECK_COND_V(!tile_map.has(p_id), Rect2());
	const int32_t *r = tile_map[p_id].region;
	return Rect2(r[0], r[1], r[2], r[3]);
}

// Replaces the whole list, not just its first entry: a tile with three shapes has one afterwards.
// A null shape is stored too, leaving a list with one null entry and not an empty one.
void TileSet::tile_set_shape(int p_id, const Ref<Shape2D> &p_shape) {
	CHECK_COND(!tile_map.has(p_id));
	Vector<Ref<Shape2D>> &shapes = tile_map[p_id].shapes;
	shapes.resize(1);
	// Resizing can fail, and writing entry 0 is valid just when the list really has one element.
	if (shapes.size() == 1) {
		shapes[0] = p_shape;
	}
	emit_changed();
}

// The first entry stands for the tile's single shape. A null result can mean an unknown id, an
// empty list or a stored null.
Ref<Shape2D> TileSet::tile_get_shape(int p_id) const {
	CHECK_COND_V(!tile_map.has(p_id), Ref<Shape2D>());
	const Vector<Ref<Shape2D>> &shapes = tile_map[p_id].shapes;
	if (shapes.size() > 0) {
		return shapes[0];
	}
	return Ref<Shape2D>();
}

// Takes the list as it is, null entries included; the array form below filters them out before
// calling this.
void TileSet::tile_set_shapes(int p_id, const Vector<Ref<Shape2D>> &p_shapes) {
	CHECK_COND(!tile_map.has(p_id));
	tile_map[p_id].shapes = p_shapes;
	emit_changed();
}

Vector<Ref<Shape2D>> TileSet::tile_get_shapes(int p_id) const {
	// clang-format off
	CHECK_COND_V(!tile_map.has(p_id), Vector<Ref<Shape2D> >());
	// clang-format on
	return tile_map[p_id].shapes;
}

void TileSet::_tile_set_shapes(int p_id, const Array &p_shapes) {
	// tile_set_shapes repeats this check, but testing here stops an unknown id before the array is
	// converted.
	CHECK_COND(!tile_map.has(p_id));
	Vector<Ref<Shape2D>> shapes;
	for (int i = 0; i < p_shapes.size(); i++) {
		Ref<Shape2D> s = p_shapes[i];
		// Entries that do not yield a shape are dropped and later ones move up: shape, null, shape
		// becomes a list of two. Indices in the stored list can therefore differ from those in the
		// array passed in.
		if (s.is_valid()) {
			shapes.push_back(s);
		}
	}
	tile_set_shapes(p_id, shapes);
}

Array TileSet::_tile_get_shapes(int p_id) const {
	CHECK_COND_V(!tile_map.has(p_id), Array());
	// A fresh array is filled on each call, so adding or removing entries in the result does not
	// change the tile. The shapes themselves are shared references.
	Array arr;
	const Vector<Ref<Shape2D>> &shapes = tile_map[p_id].shapes;
	for (int i = 0; i < shapes.size(); i++) {
		arr.push_back(shapes[i]);
	}
	return arr;
}

void TileSet::tile_set_shape_offset(int p_id, const Vector2 &p_offset) {
	CHECK_COND(!tile_map.has(p_id));
	tile_map[p_id].shape_offset = p_offset;
	emit_changed();
}

Vector2 TileSet::tile_get_shape_offset(int p_id) const {
	CHECK_COND_V(!tile_map.has(p_id), Vector2());
	return tile_map[p_id].shape_offset;
}

// The occluder and navigation setters emit nothing: a built tile map keeps
// its polygons until another change arrives.

void TileSet::tile_set_navigation_polygon(int p_id, const Ref<NavigationPolygon> &p_navigation_polygon) {
	CHECK_COND(!tile_map.has(p_id));
	tile_map[p_id].navigation_polygon = p_navigation_polygon;
}

Ref<NavigationPolygon> TileSet::tile_get_navigation_polygon(int p_id) const {
	CHECK_COND_V(!tile_map.has(p_id), Ref<NavigationPolygon>());
	return tile_map[p_id].navigation_polygon;
}

void TileSet::tile_set_navigation_polygon_offset(int p_id, const Vector2 &p_offset) {
	CHECK_COND(!tile_map.has(p_id));
	tile_map[p_id].navigation_polygon_offset = p_offset;
}

Vector2 TileSet::tile_get_navigation_polygon_offset(int p_id) const {
	CHECK_COND_V(!tile_map.has(p_id), Vector2());
	return tile_map[p_id].navigation_polygon_offset;
}

void TileSet::tile_set_light_occluder(int p_id, const Ref<OccluderPolygon2D> &p_light_occluder) {
	CHECK_COND(!tile_map.has(p_id));
	tile_map[p_id].occluder = p_light_occluder;
}

Ref<OccluderPolygon2D> TileSet::tile_get_light_occluder(int p_id) const {
	CHECK_COND_V(!tile_map.has(p_id), Ref<OccluderPolygon2D>());
	return tile_map[p_id].occluder;
}

void TileSet::tile_set_occluder_offset(int p_id, const Vector2 &p_offset) {
	CHECK_COND(!tile_map.has(p_id));
	tile_map[p_id].occluder_offset = p_offset;
}

Vector2 TileSet::tile_get_occluder_offset(int p_id) const {
	CHECK_COND_V(!tile_map.has(p_id), Vector2());
	return tile_map[p_id].occluder_offset;
}

bool TileSet::_set(const StringName &p_name, const Variant &p_value) {
	int id;
	String word;
	if (!split_property(p_name, &id, &word)) {
		return false;
	}
	// Tiles come into being on first mention, so a saved set can be restored from its properties
	// alone, with no separate list of ids. This has to happen before the switch, because every
	// setter there refuses an unknown id.
	if (!tile_map.has(id)) {
		create_tile(id);
	}
	// Each value is converted from Variant to the parameter type of the setter called. Going
	// through the setters also keeps their change signals, so writing a texture to a new id emits
	// "changed" twice: once for the creation and once for the texture.
	switch (find_field(word)) {
		case F_NAME:
			tile_set_name(id, p_value);
			return true;
		case F_TEXTURE:
			tile_set_texture(id, p_value);
			return true;
		case F_TEX_OFFSET:
			tile_set_texture_offset(id, p_value);
			return true;
		case F_MATERIAL:
			tile_set_material(id, p_value);
			return true;
		case F_SHAPE_OFFSET:
			tile_set_shape_offset(id, p_value);
			return true;
		case F_REGION:
			tile_set_region(id, p_value);
			return true;
		case F_SHAPE:
			tile_set_shape(id, p_value);
			return true;
		case F_SHAPES:
			// The value arrives as an array, so this uses the array form, which also drops null
			// entries.
			_tile_set_shapes(id, p_value);
			return true;
		case F_OCCLUDER:
			tile_set_light_occluder(id, p_value);
			return true;
		case F_OCCLUDER_OFFSET:
			tile_set_occluder_offset(id, p_value);
			return true;
		case F_NAVIGATION:
			tile_set_navigation_polygon(id, p_value);
			return true;
		case F_NAVIGATION_OFFSET:
			tile_set_navigation_polygon_offset(id, p_value);
			return true;
		default:
			return false;
	}
}

bool TileSet::_get(const StringName &p_name, Variant &r_ret) const {
	int id;
	String word;
	if (!split_property(p_name, &id, &word)) {
		return false;
	}
	// Reading never creates a tile, unlike _set. A name without a slash is turned down silently
	// above, whereas an id that is not in the map counts as an error.
	CHECK_COND_V(!tile_map.has(id), false);
	const Data &d = tile_map[id];
	switch (find_field(word)) {
		case F_NAME:
			r_ret = d.name;
			return true;
		case F_TEXTURE:
			r_ret = d.texture;
			return true;
		case F_TEX_OFFSET:
			r_ret = d.texture_offset;
			return true;
		case F_MATERIAL:
			r_ret = d.material;
			return true;
		case F_SHAPE_OFFSET:
			r_ret = d.shape_offset;
			return true;
		case F_REGION:
			r_ret = Rect2(d.region[0], d.region[1], d.region[2], d.region[3]);
			return true;
		case F_SHAPE:
			// Uses the accessor because the shape list may be empty, in which case the value is a
			// null reference.
			r_ret = tile_get_shape(id);
			return true;
		case F_SHAPES:
			r_ret = _tile_get_shapes(id);
			return true;
		case F_OCCLUDER:
			r_ret = d.occluder;
			return true;
		case F_OCCLUDER_OFFSET:
			r_ret = d.occluder_offset;
			return true;
		case F_NAVIGATION:
			r_ret = d.navigation_polygon;
			return true;
		case F_NAVIGATION_OFFSET:
			r_ret = d.navigation_polygon_offset;
			return true;
		default:
			return false;
	}
}

// Lists every tile in ascending id order under names that _set and _get can split again, such as
// "3/texture". Each word here must be spelled as in FIELD_WORDS, or the property would be listed
// but not handled.
void TileSet::_get_property_list(List<PropertyInfo> *p_list) const {
	for (const Map<int, Data>::Element *E = tile_map.front(); E; E = E->next()) {
		String pre = itos(E->key()) + "/";
		p_list->push_back(PropertyInfo(Variant::STRING, pre + "name"));
		p_list->push_back(PropertyInfo(Variant::OBJECT, pre + "texture", PROPERTY_HINT_RESOURCE_TYPE, "Texture"));
		p_list->push_back(PropertyInfo(Variant::VECTOR2, pre + "tex_offset"));
		p_list->push_back(PropertyInfo(Variant::OBJECT, pre + "material", PROPERTY_HINT_RESOURCE_TYPE, "CanvasItemMaterial"));
		p_list->push_back(PropertyInfo(Variant::RECT2, pre + "region"));
		p_list->push_back(PropertyInfo(Variant::VECTOR2, pre + "occluder_offset"));
		p_list->push_back(PropertyInfo(Variant::OBJECT, pre + "occluder", PROPERTY_HINT_RESOURCE_TYPE, "OccluderPolygon2D"));
		p_list->push_back(PropertyInfo(Variant::VECTOR2, pre + "navigation_offset"));
		p_list->push_back(PropertyInfo(Variant::OBJECT, pre + "navigation", PROPERTY_HINT_RESOURCE_TYPE, "NavigationPolygon"));
		p_list->push_back(PropertyInfo(Variant::VECTOR2, pre + "shape_offset"));
		// "shape" and "shapes" are two views of one list. The editor shows the single shape, while
		// storage and network use the full list. Saving "shape" as well would repeat the first
		// entry, and applying it after "shapes" would cut the list down to one.
		p_list->push_back(PropertyInfo(Variant::OBJECT, pre + "shape", PROPERTY_HINT_RESOURCE_TYPE, "Shape2D", PROPERTY_USAGE_EDITOR));
		p_list->push_back(PropertyInfo(Variant::ARRAY, pre + "shapes", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_STORAGE | PROPERTY_USAGE_NETWORK));
	}
}

void TileSet::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("create_tile", "id"), &TileSet::create_tile);
	ObjectTypeDB::bind_method(_MD("tile_set_name", "id", "name"), &TileSet::tile_set_name);
	ObjectTypeDB::bind_method(_MD("tile_get_name", "id"), &TileSet::tile_get_name);
	ObjectTypeDB::bind_method(_MD("tile_set_texture", "id", "texture:Texture"), &TileSet::tile_set_texture);
	ObjectTypeDB::bind_method(_MD("tile_get_texture:Texture", "id"), &TileSet::tile_get_texture);
	ObjectTypeDB::bind_method(_MD("tile_set_material", "id", "material:CanvasItemMaterial"), &TileSet::tile_set_material);
	ObjectTypeDB::bind_method(_MD("tile_get_material:CanvasItemMaterial", "id"), &TileSet::tile_get_material);
	ObjectTypeDB::bind_method(_MD("tile_set_texture_offset", "id", "texture_offset"), &TileSet::tile_set_texture_offset);
	ObjectTypeDB::bind_method(_MD("tile_get_texture_offset", "id"), &TileSet::tile_get_texture_offset);
	ObjectTypeDB::bind_method(_MD("tile_set_shape_offset", "id", "shape_offset"), &TileSet::tile_set_shape_offset);
	ObjectTypeDB::bind_method(_MD("tile_get_shape_offset", "id"), &TileSet::tile_get_shape_offset);
	ObjectTypeDB::bind_method(_MD("tile_set_region", "id", "region"), &TileSet::tile_set_region);
	ObjectTypeDB::bind_method(_MD("tile_get_region", "id"), &TileSet::tile_get_region);
	ObjectTypeDB::bind_method(_MD("tile_set_shape", "id", "shape:Shape2D"), &TileSet::tile_set_shape);
	ObjectTypeDB::bind_method(_MD("tile_get_shape:Shape2D", "id"), &TileSet::tile_get_shape);
	// Scripts get the array forms under the plain names, since the C++ versions work with a Vector
	// of references. The id list is bound the same way below, as "get_tiles_ids".
	ObjectTypeDB::bind_method(_MD("tile_set_shapes", "id", "shapes"), &TileSet::_tile_set_shapes);
	ObjectTypeDB::bind_method(_MD("tile_get_shapes", "id"), &TileSet::_tile_get_shapes);
	ObjectTypeDB::bind_method(_MD("tile_set_navigation_polygon", "id", "navigation_polygon:NavigationPolygon"), &TileSet::tile_set_navigation_polygon);
	ObjectTypeDB::bind_method(_MD("tile_get_navigation_polygon:NavigationPolygon", "id"), &TileSet::tile_get_navigation_polygon);
	ObjectTypeDB::bind_method(_MD("tile_set_navigation_polygon_offset", "id", "navigation_polygon_offset"), &TileSet::tile_set_navigation_polygon_offset);
	ObjectTypeDB::bind_method(_MD("tile_get_navigation_polygon_offset", "id"), &TileSet::tile_get_navigation_polygon_offset);
	ObjectTypeDB::bind_method(_MD("tile_set_light_occluder", "id", "light_occluder:OccluderPolygon2D"), &TileSet::tile_set_light_occluder);
	ObjectTypeDB::bind_method(_MD("tile_get_light_occluder:OccluderPolygon2D", "id"), &TileSet::tile_get_light_occluder);
	ObjectTypeDB::bind_method(_MD("tile_set_occluder_offset", "id", "occluder_offset"), &TileSet::tile_set_occluder_offset);
	ObjectTypeDB::bind_method(_MD("tile_get_occluder_offset", "id"), &TileSet::tile_get_occluder_offset);
	ObjectTypeDB::bind_method(_MD("remove_tile", "id"), &TileSet::remove_tile);
	ObjectTypeDB::bind_method(_MD("clear"), &TileSet::clear);
	ObjectTypeDB::bind_method(_MD("get_last_unused_tile_id"), &TileSet::get_last_unused_tile_id);
	ObjectTypeDB::bind_method(_MD("find_tile_by_name", "name"), &TileSet::find_tile_by_name);
	ObjectTypeDB::bind_method(_MD("get_tiles_ids"), &TileSet::_get_tiles_ids);
}
