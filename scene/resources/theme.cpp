/*
 * Keeps a theme's icons, style boxes, fonts, colours and constants in five two-level tables, keyed
 * by type and then by item name, and builds such a theme from a text file. Setters, getters and
 * removals run through shared templates, and a getter answers a fallback where nothing is stored.
 * The same items appear as slash-separated properties, which are read and written through those
 * getters and setters. The loader turns each assignment into a Variant, then keeps it in a library
 * that lives for one load or stores it in the theme. Values marked as default need a default theme
 * to be set before loading.
 */
#include "scene/resources/theme.h"

#include "core/map.h"
#include "core/object_type_db.h"
#include "core/os/file_access.h"
#include "core/sort.h"

// Static references: each keeps its resource alive until another value, or a null one, is set in
// its place. All themes share them as the last fallback of the getters.
Ref<Theme> Theme::default_theme;
Ref<Texture> Theme::default_icon;
Ref<StyleBox> Theme::default_style;
Ref<Font> Theme::default_font;

// The five kinds share one body for each operation; a kind passes its table
// and, for reports, its table's name.
namespace {

// Answers a pointer into the table, or null when either the type or the item is missing. Looking
// up with getptr, not with [], keeps a read from inserting an empty entry. The pointer is good
// only until the table changes, so the getters copy the value out at once.
template <class T>
const T *theme_find(const Theme::Table<T> &p_map, const StringName &p_name, const StringName &p_type) {
	const HashMap<StringName, T, StringNameHasher> *items = p_map.getptr(p_type);
	return items ? items->getptr(p_name) : nullptr;
}

// Stores the item; answers whether it is new.
template <class T>
bool theme_store(Theme::Table<T> &p_map, const StringName &p_name, const StringName &p_type, const T &p_value) {
	HashMap<StringName, T, StringNameHasher> *items = p_map.getptr(p_type);
	// The first item of a type creates that type's inner table. Later items find it and go
	// straight to the lookup below.
	if (!items)
		items = &p_map[p_type];
	T *item = items->getptr(p_name);
	if (item) {
		*item = p_value;
		return false;
	}
	(*items)[p_name] = p_value;
	return true;
}

// Erases the item; reports and answers false when the type or the item is
// missing, with the check's text naming the kind's table.
template <class T>
bool theme_erase(Theme::Table<T> &p_map, const char *p_map_name, const StringName &p_name, const StringName &p_type, const char *p_function, int p_line) {
	HashMap<StringName, T, StringNameHasher> *items = p_map.getptr(p_type);
	if (!items) {
		_err_print_error(p_function, __FILE__, p_line, (String("Condition ' !") + p_map_name + ".has(p_type) ' is true.").utf8().get_data());
		return false;
	}
	// Only the item goes; the inner table stays even when this was its last item. The type is then
	// still listed by get_type_list, and a second removal reports the missing item, not the
	// missing type.
	if (!items->erase(p_name)) {
		_err_print_error(p_function, __FILE__, p_line, (String("Condition ' !") + p_map_name + "[p_type].has(p_name) ' is true.").utf8().get_data());
		return false;
	}
	_err_clear_pending();
	return true;
}

// Appends to whatever the list already holds, in the table's own order. An unknown type adds
// nothing and is not an error.
template <class T>
void theme_list(const Theme::Table<T> &p_map, const StringName &p_type, List<StringName> *p_list) {
	const HashMap<StringName, T, StringNameHasher> *items = p_map.getptr(p_type);
	if (!items)
		return;
	for (const StringName *k = items->next(nullptr); k; k = items->next(k))
		p_list->push_back(*k);
}

// A type found in several tables is added once for each of them; get_type_list removes the repeats
// after sorting.
template <class T>
void theme_add_types(const Theme::Table<T> &p_map, Vector<StringName> &r_types) {
	for (const StringName *k = p_map.next(nullptr); k; k = p_map.next(k))
		r_types.push_back(*k);
}

DVector<String> theme_names_to_strings(const List<StringName> &p_list) {
	DVector<String> strings;
	for (const List<StringName>::Element *e = p_list.front(); e; e = e->next())
		strings.push_back(e->get());
	return strings;
}

// Builds one property for each stored item, so an icon "close" of type "Button" becomes
// "Button/icons/close". The path must keep the form that _set and _get split. A null p_hint_type
// is for kinds that are plain values and have no resource class to hint at.
template <class T>
void theme_add_properties(const Theme::Table<T> &p_map, const char *p_word, Variant::Type p_type, const char *p_hint_type, List<PropertyInfo> *p_list) {
	for (const StringName *t = p_map.next(nullptr); t; t = p_map.next(t)) {
		// The key comes from this same table, so getptr cannot answer null here.
		const HashMap<StringName, T, StringNameHasher> &items = *p_map.getptr(*t);
		for (const StringName *k = items.next(nullptr); k; k = items.next(k)) {
			const String name = String(*t) + "/" + p_word + "/" + String(*k);
			if (p_hint_type)
				p_list->push_back(PropertyInfo(p_type, name, PROPERTY_HINT_RESOURCE_TYPE, p_hint_type));
			else
				p_list->push_back(PropertyInfo(p_type, name));
		}
	}
}

struct PropertyNameLess {
	bool operator()(const PropertyInfo &p_a, const PropertyInfo &p_b) const { return p_a.name < p_b.name; }
};

struct StringNameTextLess {
	bool operator()(const StringName &p_a, const StringName &p_b) const { return String(p_a) < String(p_b); }
};

} // namespace

// A macro, so that the report carries the function and line of the calling clear method, and the
// table's name as text. Clearing an icon of an unknown type thus reports " !icon_map.has(p_type)
// ".
#define THEME_ERASE(m_map, m_name, m_type) theme_erase(m_map, #m_map, m_name, m_type, __FUNCTION__, __LINE__)

// Defaults.

Ref<Theme> Theme::get_default() {
	return default_theme;
}

// Replaces the shared theme for later lookups and copies. Themes that already copied the earlier
// one keep their items.
void Theme::set_default(const Ref<Theme> &p_default) {
	default_theme = p_default;
}

void Theme::set_default_icon(const Ref<Texture> &p_icon) {
	default_icon = p_icon;
}

void Theme::set_default_style(const Ref<StyleBox> &p_style) {
	default_style = p_style;
}

void Theme::set_default_font(const Ref<Font> &p_font) {
	default_font = p_font;
}

// Icons.

void Theme::set_icon(const StringName &p_name, const StringName &p_type, const Ref<Texture> &p_icon) {
	// A null icon is refused and leaves the table as it was, so an item is removed with
	// clear_icon, not by setting null. Style boxes and fonts follow the same rule.
	CHECK_COND(p_icon.is_null());
	// Only a new item emits the changed signal; putting another icon under an existing name
	// updates the table quietly. Fonts, colours and constants do the same.
	if (theme_store(icon_map, p_name, p_type, p_icon))
		emit_changed();
}

// The answer does not tell whether the item exists, since a missing one gives the shared default
// icon, which may itself be null. Callers that need to know ask has_icon.
Ref<Texture> Theme::get_icon(const StringName &p_name, const StringName &p_type) const {
	const Ref<Texture> *icon = theme_find(icon_map, p_name, p_type);
	return icon && icon->is_valid() ? *icon : default_icon;
}

bool Theme::has_icon(const StringName &p_name, const StringName &p_type) const {
	return theme_find(icon_map, p_name, p_type) != nullptr;
}

void Theme::clear_icon(const StringName &p_name, const StringName &p_type) {
	if (THEME_ERASE(icon_map, p_name, p_type))
		emit_changed();
}

void Theme::get_icon_list(StringName p_type, List<StringName> *p_list) const {
	theme_list(icon_map, p_type, p_list);
}

// Style boxes.

void Theme::set_stylebox(const StringName &p_name, const StringName &p_type, const Ref<StyleBox> &p_style) {
	CHECK_COND(p_style.is_null());
	theme_store(style_map, p_name, p_type, p_style);
	// Emitted for a replaced style box as well as for a new one, as the answer of theme_store is
	// not used here.
	emit_changed();
}

Ref<StyleBox> Theme::get_stylebox(const StringName &p_name, const StringName &p_type) const {
	const Ref<StyleBox> *style = theme_find(style_map, p_name, p_type);
	return style && style->is_valid() ? *style : default_style;
}

bool Theme::has_stylebox(const StringName &p_name, const StringName &p_type) const {
	return theme_find(style_map, p_name, p_type) != nullptr;
}

void Theme::clear_stylebox(const StringName &p_name, const StringName &p_type) {
	if (THEME_ERASE(style_map, p_name, p_type))
		emit_changed();
}

void Theme::get_stylebox_list(StringName p_type, List<StringName> *p_list) const {
	theme_list(style_map, p_type, p_list);
}

// Fonts.

void Theme::set_font(const StringName &p_name, const StringName &p_type, const Ref<Font> &p_font) {
	CHECK_COND(p_font.is_null());
	if (theme_store(font_map, p_name, p_type, p_font))
		emit_changed();
}

Ref<Font> Theme::get_font(const StringName &p_name, const StringName &p_type) const {
	const Ref<Font> *font = theme_find(font_map, p_name, p_type);
	if (font && font->is_valid())
		return *font;
	// Fonts have one more fallback than the other kinds: this theme's own default font comes
	// before the one shared by all themes.
	return default_theme_font.is_valid() ? default_theme_font : default_font;
}

bool Theme::has_font(const StringName &p_name, const StringName &p_type) const {
	return theme_find(font_map, p_name, p_type) != nullptr;
}

void Theme::clear_font(const StringName &p_name, const StringName &p_type) {
	if (THEME_ERASE(font_map, p_name, p_type))
		emit_changed();
}

void Theme::get_font_list(StringName p_type, List<StringName> *p_list) const {
	theme_list(font_map, p_type, p_list);
}

// Colours.

void Theme::set_color(const StringName &p_name, const StringName &p_type, const Color &p_color) {
	if (theme_store(color_map, p_name, p_type, p_color))
		emit_changed();
}

// A missing colour reads as opaque black, the same as a stored opaque black; has_color tells them
// apart.
Color Theme::get_color(const StringName &p_name, const StringName &p_type) const {
	const Color *color = theme_find(color_map, p_name, p_type);
	return color ? *color : Color(0, 0, 0, 1);
}

bool Theme::has_color(const StringName &p_name, const StringName &p_type) const {
	return theme_find(color_map, p_name, p_type) != nullptr;
}

void Theme::clear_color(const StringName &p_name, const StringName &p_type) {
	if (THEME_ERASE(color_map, p_name, p_type))
		emit_changed();
}

void Theme::get_color_list(StringName p_type, List<StringName> *p_list) const {
	theme_list(color_map, p_type, p_list);
}

// Constants.

void Theme::set_constant(const StringName &p_name, const StringName &p_type, int p_constant) {
	if (theme_store(constant_map, p_name, p_type, p_constant))
		emit_changed();
}

// A missing constant reads as 0, the same as a stored 0; has_constant tells them apart.
int Theme::get_constant(const StringName &p_name, const StringName &p_type) const {
	const int *constant = theme_find(constant_map, p_name, p_type);
	return constant ? *constant : 0;
}

bool Theme::has_constant(const StringName &p_name, const StringName &p_type) const {
	return theme_find(constant_map, p_name, p_type) != nullptr;
}

void Theme::clear_constant(const StringName &p_name, const StringName &p_type) {
	if (THEME_ERASE(constant_map, p_name, p_type))
		emit_changed();
}

void Theme::get_constant_list(StringName p_type, List<StringName> *p_list) const {
	theme_list(constant_map, p_type, p_list);
}

#undef THEME_ERASE

// Whole-theme operations.

void Theme::get_type_list(List<StringName> *p_list) const {
	// Ordered by the names' text, so the order is the same in every run.
	Vector<StringName> types;
	theme_add_types(icon_map, types);
	theme_add_types(style_map, types);
	theme_add_types(font_map, types);
	theme_add_types(color_map, types);
	theme_add_types(constant_map, types);
	// Sorting puts equal names side by side, which the loop below relies on to drop repeats by
	// comparing neighbours. Button, Label, Button becomes Button, Button, Label, and the list
	// receives Button and Label.
	types.sort_custom<StringNameTextLess>();
	for (int i = 0; i < types.size(); i++)
		if (i == 0 || types[i] != types[i - 1])
			p_list->push_back(types[i]);
}

void Theme::copy_default_theme() {
	const Ref<Theme> from = default_theme;
	// Whole tables are replaced, so items that only this theme had are lost, while the resources
	// themselves are shared with the default theme. This theme's own default font is left alone. A
	// theme that is itself the default has nothing to copy.
	if (from.is_valid() && from.ptr() != this) {
		icon_map = from->icon_map;
		style_map = from->style_map;
		font_map = from->font_map;
		color_map = from->color_map;
		constant_map = from->constant_map;
	}
	// Emitted even when nothing was copied.
	emit_changed();
}

// Items as properties: "<type>/<kind word>/<item>".

bool Theme::_set(const StringName &p_name, const Variant &p_value) {
	const String sname = p_name;
	// A name without a slash is not an item. Answering false leaves "default_font" to the property
	// registered in _bind_methods.
	if (sname.find("/") == -1)
		return false;
	const Vector<String> parts = sname.split("/");
	// The path gives the type first and the item last, while the setters take the item name first.
	// "Button/colors/font_color" therefore calls set_color("font_color", "Button", value).
	const StringName type = parts[0];
	const String word = parts.size() > 1 ? parts[1] : String();
	const StringName name = parts.size() > 2 ? parts[2] : String();
	if (word == "icons")
		set_icon(name, type, Ref<Texture>(p_value));
	else if (word == "styles")
		set_stylebox(name, type, Ref<StyleBox>(p_value));
	else if (word == "fonts")
		set_font(name, type, Ref<Font>(p_value));
	else if (word == "colors")
		set_color(name, type, p_value);
	else if (word == "constants")
		set_constant(name, type, p_value);
	else
		return false;
	// True means that the kind word was recognised. A null resource refused by its setter still
	// ends here.
	return true;
}

// Splits the path as _set does. An item that is not stored still answers true, with the getter's
// fallback as its value.
bool Theme::_get(const StringName &p_name, Variant &r_ret) const {
	const String sname = p_name;
	if (sname.find("/") == -1)
		return false;
	const Vector<String> parts = sname.split("/");
	const StringName type = parts[0];
	const String word = parts.size() > 1 ? parts[1] : String();
	const StringName name = parts.size() > 2 ? parts[2] : String();
	if (word == "icons")
		r_ret = get_icon(name, type).get_ref_ptr();
	else if (word == "styles")
		r_ret = get_stylebox(name, type).get_ref_ptr();
	else if (word == "fonts")
		r_ret = get_font(name, type).get_ref_ptr();
	else if (word == "colors")
		r_ret = get_color(name, type);
	else if (word == "constants")
		r_ret = get_constant(name, type);
	else
		return false;
	return true;
}

void Theme::_get_property_list(List<PropertyInfo> *p_list) const {
	// Collected in a list of its own, so that sorting by path touches only the theme's items and
	// not the entries that p_list already holds. The sort also makes the result independent of the
	// order of the hash tables.
	List<PropertyInfo> list;
	theme_add_properties(icon_map, "icons", Variant::OBJECT, "Texture", &list);
	theme_add_properties(style_map, "styles", Variant::OBJECT, "StyleBox", &list);
	theme_add_properties(font_map, "fonts", Variant::OBJECT, "Font", &list);
	theme_add_properties(color_map, "colors", Variant::COLOR, nullptr, &list);
	theme_add_properties(constant_map, "constants", Variant::INT, nullptr, &list);
	list.sort_custom<PropertyNameLess>();
	for (const List<PropertyInfo>::Element *e = list.front(); e; e = e->next())
		p_list->push_back(e->get());
}

DVector<String> Theme::_get_icon_list(const String &p_type) const {
	List<StringName> list;
	get_icon_list(p_type, &list);
	return theme_names_to_strings(list);
}

DVector<String> Theme::_get_stylebox_list(const String &p_type) const {
	List<StringName> list;
	get_stylebox_list(p_type, &list);
	return theme_names_to_strings(list);
}

DVector<String> Theme::_get_font_list(const String &p_type) const {
	List<StringName> list;
	get_font_list(p_type, &list);
	return theme_names_to_strings(list);
}

DVector<String> Theme::_get_color_list(const String &p_type) const {
	List<StringName> list;
	get_color_list(p_type, &list);
	return theme_names_to_strings(list);
}

DVector<String> Theme::_get_constant_list(const String &p_type) const {
	List<StringName> list;
	get_constant_list(p_type, &list);
	return theme_names_to_strings(list);
}

DVector<String> Theme::_get_type_list(const String &p_type) const {
	List<StringName> list;
	get_type_list(&list);
	return theme_names_to_strings(list);
}

// Scripts reach the items through the underscored methods; the list ones defined above return
// string arrays in place of filling a caller's list.
void Theme::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("set_icon", "name", "type", "texture:Texture"), &Theme::_set_icon);
	ObjectTypeDB::bind_method(_MD("get_icon:Texture", "name", "type"), &Theme::_get_icon);
	ObjectTypeDB::bind_method(_MD("has_icon", "name", "type"), &Theme::_has_icon);
	ObjectTypeDB::bind_method(_MD("clear_icon", "name", "type"), &Theme::_clear_icon);
	ObjectTypeDB::bind_method(_MD("get_icon_list"), &Theme::_get_icon_list);
	ObjectTypeDB::bind_method(_MD("set_stylebox", "name", "type", "texture:StyleBox"), &Theme::_set_stylebox);
	ObjectTypeDB::bind_method(_MD("get_stylebox:StyleBox", "name", "type"), &Theme::_get_stylebox);
	ObjectTypeDB::bind_method(_MD("has_stylebox", "name", "type"), &Theme::_has_stylebox);
	ObjectTypeDB::bind_method(_MD("clear_stylebox", "name", "type"), &Theme::_clear_stylebox);
	ObjectTypeDB::bind_method(_MD("get_stylebox_list"), &Theme::_get_stylebox_list);
	ObjectTypeDB::bind_method(_MD("set_font", "name", "type", "font:Font"), &Theme::_set_font);
	ObjectTypeDB::bind_method(_MD("get_font:Font", "name", "type"), &Theme::_get_font);
	ObjectTypeDB::bind_method(_MD("has_font", "name", "type"), &Theme::_has_font);
	ObjectTypeDB::bind_method(_MD("clear_font", "name", "type"), &Theme::_clear_font);
	ObjectTypeDB::bind_method(_MD("get_font_list"), &Theme::_get_font_list);
	ObjectTypeDB::bind_method(_MD("set_color", "name", "type", "color"), &Theme::_set_color);
	ObjectTypeDB::bind_method(_MD("get_color", "name", "type"), &Theme::_get_color);
	ObjectTypeDB::bind_method(_MD("has_color", "name", "type"), &Theme::_has_color);
	ObjectTypeDB::bind_method(_MD("clear_color", "name", "type"), &Theme::_clear_color);
	ObjectTypeDB::bind_method(_MD("get_color_list"), &Theme::_get_color_list);
	ObjectTypeDB::bind_method(_MD("set_constant", "name", "type", "constant"), &Theme::_set_constant);
	ObjectTypeDB::bind_method(_MD("get_constant", "name", "type"), &Theme::_get_constant);
	ObjectTypeDB::bind_method(_MD("has_constant", "name", "type"), &Theme::_has_constant);
	ObjectTypeDB::bind_method(_MD("clear_constant", "name", "type"), &Theme::_clear_constant);
	ObjectTypeDB::bind_method(_MD("get_constant_list"), &Theme::_get_constant_list);
	// Under this script name lies the font of the single theme, not the static set_default_font
	// that serves all themes.
	ObjectTypeDB::bind_method(_MD("set_default_font", "font"), &Theme::set_default_theme_font);
	ObjectTypeDB::bind_method(_MD("get_default_font"), &Theme::get_default_theme_font);
	ObjectTypeDB::bind_method(_MD("get_type_list"), &Theme::_get_type_list);
	ObjectTypeDB::bind_method(_MD("copy_default_theme"), &Theme::copy_default_theme);

	ObjectTypeDB::add_property(get_type_static(), PropertyInfo(Variant::OBJECT, "default_font", PROPERTY_HINT_RESOURCE_TYPE, "Font"), "set_default_font", "get_default_font");
}

// The ".theme" text loader.
//
// A file is read top to bottom; each line is stripped, then cut at its first
// ";" (a comment), and not stripped again. A line is empty, a header
// ("[library]" or "[theme]"; the theme section is the start), or "key=value".
// Values, tested in this order: an integer, an HTML colour, "@name" (a copy
// of an earlier library entry), "default..." (the default theme's item of the
// same type and name), or a constructor: icon(path), sbox(path),
// sboxt(path,4 or 8 integers), sboxf(border,1-3 colours[,4 integers]).
// The first bad line ends the load: the explanation is "path:N: message",
// the result null and the error ERR_FILE_CORRUPT.
//
// Paths from the file are joined to the file's folder unless absolute. A path
// with a ".." step, or one that starts at the file-system root, is not loaded
// (it counts as not found), so a theme cannot reach outside the project; each
// resource is loaded with the class it must have as the type hint.

namespace {

// Whether a path named by a theme file may be loaded.
bool theme_path_allowed(const String &p_path) {
	if (p_path.begins_with("/") || p_path.begins_with("\\") || p_path.find(":\\") != -1)
		return false;
	// Backslashes become slashes first, so that a ".." step is found whichever separator is used.
	// Only a whole step counts: "a/../b.png" is refused, while "a..b.png" is a plain name and
	// passes.
	const Vector<String> parts = p_path.replace("\\", "/").split("/");
	for (int i = 0; i < parts.size(); i++)
		if (parts[i] == "..")
			return false;
	return true;
}

template <class T>
Ref<T> theme_load_resource(const String &p_base_dir, const String &p_path, const char *p_type) {
	if (!theme_path_allowed(p_path))
		return Ref<T>();
	return Ref<T>(ResourceLoader::load(p_path.is_abs_path() ? p_path : p_base_dir + "/" + p_path, p_type));
}

// For error messages: joins in the same way as theme_load_resource, so the text shows the path
// that was tried.
String theme_joined_path(const String &p_base_dir, const String &p_path) {
	return p_path.is_abs_path() ? p_path : p_base_dir + "/" + p_path;
}

// Works a constructor value out into r_value; answers the error message, or
// an empty text.
String theme_construct(const String &p_value, const String &p_base_dir, Variant &r_value) {
	const int open = p_value.find("(");
	if (open == -1)
		return ": Invalid constructor syntax: " + p_value;
	// The last ")" closes the list, so a path may itself hold brackets. For "icon(ok.png)", open
	// is 4 and close is 11, which gives the type "icon" and the 6 characters "ok.png".
	const int close = p_value.rfind(")");
	if (close == -1 || close < open)
		return ": Invalid constructor parameter syntax: " + p_value;
	const String type = p_value.substr(0, open);
	const String param = p_value.substr(open + 1, close - open - 1);

	if (type == "icon") {
		Ref<Texture> tex = theme_load_resource<Texture>(p_base_dir, param, "Texture");
		if (tex.is_null())
			return ": Couldn't find icon at path: " + theme_joined_path(p_base_dir, param);
		r_value = tex.get_ref_ptr();
		return String();
	}
	if (type == "sbox") {
		Ref<StyleBox> style = theme_load_resource<StyleBox>(p_base_dir, param, "StyleBox");
		if (style.is_null())
			return ": Couldn't find stylebox at path: " + theme_joined_path(p_base_dir, param);
		r_value = style.get_ref_ptr();
		return String();
	}
	if (type == "sboxt") {
		const Vector<String> params = param.split(",");
		if (params.size() != 5 && params.size() != 9)
			return ": Invalid param count for sboxt(): '" + p_value + "'.";
		Ref<Texture> tex = theme_load_resource<Texture>(p_base_dir, params[0], "Texture");
		if (tex.is_null())
			return ": Could not open texture for sboxt at path: '" + params[0] + "'.";
		Ref<StyleBoxTexture> style = memnew(StyleBoxTexture);
		style->set_texture(tex);
		static const Margin order[4] = { MARGIN_LEFT, MARGIN_TOP, MARGIN_RIGHT, MARGIN_BOTTOM };
		// Parameters 1 to 4 set the expand margins and 5 to 8 the margins, both as left, top,
		// right, bottom. In sboxt(b.png,1,2,3,4,5,6,7,8) the left expand margin is 1 and the left
		// margin is 5. With only four integers the margins keep the style's initial values.
		for (int i = 1; i < params.size(); i++) {
			if (!params[i].is_valid_integer())
				return ": Invalid expand margin parameter for sboxt #" + itos(i) + ", expected integer constant, got: '" + params[i] + "'.";
			const int v = params[i].to_int();
			if (i < 5)
				style->set_expand_margin_size(order[i - 1], v);
			else
				style->set_margin_size(order[i - 5], v);
		}
		r_value = style.get_ref_ptr();
		return String();
	}
	if (type == "sboxf") {
		const Vector<String> params = param.split(",");
		if (params.size() < 2)
			return ": Invalid param count for sboxf(): '" + p_value + "'.";
		Ref<StyleBoxFlat> style = memnew(StyleBoxFlat);
		if (!params[0].is_valid_integer())
			return ": Expected integer numeric constant for parameter 0 (border size).";
		style->set_border_size(params[0].to_int());
		int colors = 0;
		Color color[3];
		// Takes up to three colours and stops at the first parameter that is not one; the rest are
		// counted below. In sboxf(2,ff0000,1,2,3,4) the "1" ends the run after one colour.
		for (int i = 1; i < MIN(4, params.size()); i++) {
			if (!params[i].is_valid_html_color())
				break;
			color[colors++] = Color::html(params[i]);
		}
		if (colors == 0)
			return ": Expected at least 1, 2 or 3 html color codes.";
		// The file gives background, light, dark. A missing light colour takes the background's,
		// and a missing dark one takes the light's: one colour fills all three, and two leave
		// light and dark equal.
		const Color bg = color[0];
		const Color light = colors > 1 ? color[1] : color[0];
		const Color dark = colors > 2 ? color[2] : light;
		style->set_dark_color(dark);
		style->set_light_color(light);
		style->set_bg_color(bg);
		// Four integers may follow; they are checked and set nothing.
		const int rest = params.size() - 1 - colors;
		if (rest == 4) {
			for (int i = 1 + colors; i < params.size(); i++)
				if (!params[i].is_valid_integer())
					return ": Invalid expand margin parameter for sboxf #" + itos(i) + ", expected integer constant, got: '" + params[i] + "'.";
		} else if (rest != 0) {
			return ": Expected 0 or 4 integer parameters after the colors for sboxf(): '" + p_value + "'.";
		}
		r_value = style.get_ref_ptr();
		return String();
	}
	return ": Invalid constructor type: '" + type + "'.";
}

// The default theme's item of this type and name, tried kind by kind.
bool theme_default_item(const StringName &p_name, const StringName &p_type, Variant &r_value) {
	Ref<Theme> def = Theme::get_default();
	if (def.is_null())
		return false;
	// The has_ methods are asked first because a getter's fallback would hide a missing item. The
	// order decides when one name exists in several kinds: a style box wins over a colour of the
	// same name.
	if (def->has_stylebox(p_name, p_type))
		r_value = def->get_stylebox(p_name, p_type).get_ref_ptr();
	else if (def->has_font(p_name, p_type))
		r_value = def->get_font(p_name, p_type).get_ref_ptr();
	else if (def->has_icon(p_name, p_type))
		r_value = def->get_icon(p_name, p_type).get_ref_ptr();
	else if (def->has_color(p_name, p_type))
		r_value = def->get_color(p_name, p_type);
	else if (def->has_constant(p_name, p_type))
		r_value = def->get_constant(p_name, p_type);
	else
		return false;
	return true;
}

// The value's own type picks the kind of item, so the file never names it. A value of any other
// type or class sets nothing.
void theme_apply(Theme *p_theme, const StringName &p_name, const StringName &p_type, const Variant &p_value) {
	if (p_value.get_type() == Variant::OBJECT) {
		Object *o = p_value;
		if (!o)
			return;
		if (StyleBox *style = o->cast_to<StyleBox>())
			p_theme->set_stylebox(p_name, p_type, Ref<StyleBox>(style));
		else if (Font *font = o->cast_to<Font>())
			p_theme->set_font(p_name, p_type, Ref<Font>(font));
		else if (Texture *tex = o->cast_to<Texture>())
			p_theme->set_icon(p_name, p_type, Ref<Texture>(tex));
	} else if (p_value.get_type() == Variant::COLOR) {
		p_theme->set_color(p_name, p_type, p_value);
	} else if (p_value.get_type() == Variant::INT) {
		p_theme->set_constant(p_name, p_type, p_value);
	}
}

// One assignment line of either section; answers the error message, or an
// empty text.
String theme_line(Theme *p_theme, Map<StringName, Variant> &p_library, bool p_in_library, const String &p_line, const String &p_base_dir) {
	// The first "=" divides the line, so a value may contain more of them.
	const int eq = p_line.find("=");
	if (eq == -1)
		return ": Expected '='.";
	const String value = p_line.substr(eq + 1, p_line.length()).strip_edges();
	if (value == "")
		return ": Expected value after '='.";
	String key = p_line.substr(0, eq);

	// Stays nil only for a default value, as every other branch either fills it or returns a
	// message. The check near the end depends on this.
	Variant v;
	// Tested before colours, so an all-digit value such as 112233 becomes an integer and not a
	// colour.
	if (value.is_valid_integer()) {
		v = value.to_int();
	} else if (value.is_valid_html_color()) {
		v = Color::html(value);
	} else if (value.begins_with("@")) {
		const String ref = value.substr(1, value.length());
		// Only entries above this line are known, so a library entry may refer to an earlier one
		// but not to a later one.
		const Map<StringName, Variant>::Element *e = p_library.find(ref);
		if (!e)
			return ": Invalid reference to '" + ref + "'.";
		v = e->get();
	} else if (value.begins_with("default")) {
		// v stays nil: the marker.
	} else {
		const String message = theme_construct(value, p_base_dir, v);
		if (message != "")
			return message;
	}

	// A default value is stored as nil and worked out only where it is used. With "b = default" in
	// the library, "Button.normal = @b" takes the default theme's normal item of Button.
	if (p_in_library) {
		key = key.strip_edges();
		if (!key.is_valid_identifier())
			return ": <LibraryItem> is not a valid identifier.";
		if (p_library.has(key))
			return ": Already in library: '" + key + "'.";
		p_library[key] = v;
		return String();
	}

	const int dot = key.find(".");
	if (dot == -1)
		return ": Expected 'control.item=..' assign syntax.";
	const String type = key.substr(0, dot).strip_edges();
	const String name = key.substr(dot + 1, key.length()).strip_edges();
	// Both checks also keep "/" out of names, which would upset the property paths. A second dot
	// is caught here too: "a.b.c" gives the name "b.c", which is not an identifier.
	if (!type.is_valid_identifier())
		return ": <Control> is not a valid identifier.";
	if (!name.is_valid_identifier())
		return ": <Item> is not a valid identifier.";
	// Must come before theme_apply, which would drop a nil value without a word.
	if (v.get_type() == Variant::NIL && !theme_default_item(name, type, v))
		return ": Default not present for: '" + type + "." + name + "'.";
	theme_apply(p_theme, name, type, v);
	return String();
}

} // namespace

RES ResourceFormatLoaderTheme::load(const String &p_path, const String &p_original_path, Error *r_error) {
	// The error is set ahead for the stage that follows: cannot open until the file is open,
	// corrupt until the last line is read, then OK. An early return thus leaves the right code
	// behind.
	if (r_error)
		*r_error = ERR_CANT_OPEN;
	Error err;
	FileAccess *f = FileAccess::open(p_path, FileAccess::READ, &err);
	if (err || !f) {
		if (f)
			memdelete(f);
		EXPLAIN("Unable to open theme file: " + p_path);
		// Repeats the condition of the enclosing block, so it holds here and the function returns.
		CHECK_COND_V(err || !f, RES());
	}

	const String base_dir = p_path.get_base_dir();
	Ref<Theme> theme = memnew(Theme);
	Map<StringName, Variant> library;
	bool in_library = false;
	int line_no = 0;
	if (r_error)
		*r_error = ERR_FILE_CORRUPT;

	while (!f->eof_reached()) {
		// As stripping comes before the cut, an indented comment line ends up empty and is
		// skipped, while "[theme] ; x" keeps its space and is refused as an unknown section.
		String line = f->get_line().strip_edges();
		// Counted before any line is skipped, so that the number in a message matches the file.
		line_no++;
		const int comment = line.find(";");
		if (comment != -1)
			line = line.substr(0, comment);
		if (line == "")
			continue;

		String message;
		if (line.begins_with("[")) {
			if (line == "[library]")
				in_library = true;
			else if (line == "[theme]")
				in_library = false;
			else
				message = ": Unknown section type: '" + line + "'.";
		} else {
			message = theme_line(theme.ptr(), library, in_library, line, base_dir);
		}
		// Messages start with ": ", which joins them to the path and number: "a.theme:7: Expected
		// '='.". The file object has to be deleted on this way out too, while the half-filled
		// theme goes with its last reference.
		if (message != "") {
			memdelete(f);
			EXPLAIN(p_path + ":" + itos(line_no) + message);
			FAIL_NOW_V(RES());
		}
	}

	memdelete(f);
	if (r_error)
		*r_error = OK;
	return theme;
}

void ResourceFormatLoaderTheme::get_recognized_extensions(List<String> *p_extensions) const {
	p_extensions->push_back("theme");
}

bool ResourceFormatLoaderTheme::handles_type(const String &p_type) const {
	return p_type == "Theme";
}

String ResourceFormatLoaderTheme::get_resource_type(const String &p_path) const {
	// Lower-casing the extension lets "A.THEME" count as a theme.
	if (p_path.extension().to_lower() == "theme")
		return "Theme";
	return "";
}
