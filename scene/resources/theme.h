#ifndef ORVANE_SCENE_RESOURCES_THEME_H
#define ORVANE_SCENE_RESOURCES_THEME_H

// Theme: which icon, style box, font, colour or integer constant a control
// type uses under an item name.
//
// Five tables, one per kind, each two levels deep: type name, then item name,
// both interned names compared by identity. A lookup is two hash probes and
// allocates nothing. Every item operation takes the item name first and the
// type name second.
//
// Invariants:
// - A kind's outer table holds a type from the first item of that kind set
//   for it; clearing items never removes the type (it keeps an empty table,
//   and `get_type_list` still lists it).
// - Stored icons, style boxes and fonts are never null: the setters refuse a
//   null reference. Resources are shared, never copied.
// - A miss answers a fallback: the process-wide default icon or style box;
//   for fonts the theme's own default font, else the process-wide one; black
//   for colours; 0 for constants. A miss reports nothing.
// - Style box setters emit "changed" every time; the other kinds only when
//   the item is new.
//
// Items are also properties named "<type>/<kind word>/<item>" with the kind
// words "icons", "styles", "fonts", "colors" and "constants"; listed sorted by
// that name, after "default_font".
//
// The process-wide defaults (theme, icon, style box, font) are installed by
// the default theme at start-up and cleared at shut-down; they are null
// outside that span, and everything here copes with that.
//
// ResourceFormatLoaderTheme reads ".theme" text files (see theme.cpp).

#include "core/color.h"
#include "core/hash_map.h"
#include "core/io/resource_loader.h"
#include "core/resource.h"
#include "scene/resources/font.h"
#include "scene/resources/style_box.h"
#include "scene/resources/texture.h"

class Theme : public Resource {
	OV_CLASS(Theme, Resource);

public:
	template <class T>
	using Table = HashMap<StringName, HashMap<StringName, T, StringNameHasher>, StringNameHasher>;

private:
	Table<Ref<Texture>> icon_map;
	Table<Ref<StyleBox>> style_map;
	Table<Ref<Font>> font_map;
	Table<Color> color_map;
	Table<int> constant_map;
	Ref<Font> default_theme_font;

	static Ref<Theme> default_theme;
	static Ref<Texture> default_icon;
	static Ref<StyleBox> default_style;
	static Ref<Font> default_font;

	DVector<String> _get_icon_list(const String &p_type) const;
	DVector<String> _get_stylebox_list(const String &p_type) const;
	DVector<String> _get_font_list(const String &p_type) const;
	DVector<String> _get_color_list(const String &p_type) const;
	DVector<String> _get_constant_list(const String &p_type) const;
	DVector<String> _get_type_list(const String &p_type) const;

	// Script forms: names arrive as text.
	void _set_icon(const String &p_name, const String &p_type, const Ref<Texture> &p_icon) { set_icon(p_name, p_type, p_icon); }
	Ref<Texture> _get_icon(const String &p_name, const String &p_type) const { return get_icon(p_name, p_type); }
	bool _has_icon(const String &p_name, const String &p_type) const { return has_icon(p_name, p_type); }
	void _clear_icon(const String &p_name, const String &p_type) { clear_icon(p_name, p_type); }
	void _set_stylebox(const String &p_name, const String &p_type, const Ref<StyleBox> &p_style) { set_stylebox(p_name, p_type, p_style); }
	Ref<StyleBox> _get_stylebox(const String &p_name, const String &p_type) const { return get_stylebox(p_name, p_type); }
	bool _has_stylebox(const String &p_name, const String &p_type) const { return has_stylebox(p_name, p_type); }
	void _clear_stylebox(const String &p_name, const String &p_type) { clear_stylebox(p_name, p_type); }
	void _set_font(const String &p_name, const String &p_type, const Ref<Font> &p_font) { set_font(p_name, p_type, p_font); }
	Ref<Font> _get_font(const String &p_name, const String &p_type) const { return get_font(p_name, p_type); }
	bool _has_font(const String &p_name, const String &p_type) const { return has_font(p_name, p_type); }
	void _clear_font(const String &p_name, const String &p_type) { clear_font(p_name, p_type); }
	void _set_color(const String &p_name, const String &p_type, const Color &p_color) { set_color(p_name, p_type, p_color); }
	Color _get_color(const String &p_name, const String &p_type) const { return get_color(p_name, p_type); }
	bool _has_color(const String &p_name, const String &p_type) const { return has_color(p_name, p_type); }
	void _clear_color(const String &p_name, const String &p_type) { clear_color(p_name, p_type); }
	void _set_constant(const String &p_name, const String &p_type, int p_constant) { set_constant(p_name, p_type, p_constant); }
	int _get_constant(const String &p_name, const String &p_type) const { return get_constant(p_name, p_type); }
	bool _has_constant(const String &p_name, const String &p_type) const { return has_constant(p_name, p_type); }
	void _clear_constant(const String &p_name, const String &p_type) { clear_constant(p_name, p_type); }

protected:
	bool _set(const StringName &p_name, const Variant &p_value);
	bool _get(const StringName &p_name, Variant &r_ret) const;
	void _get_property_list(List<PropertyInfo> *p_list) const;
	static void _bind_methods();

public:
	String get_base_extension() const override { return "thm"; }

	static Ref<Theme> get_default();
	static void set_default(const Ref<Theme> &p_default);
	static void set_default_icon(const Ref<Texture> &p_icon);
	static void set_default_style(const Ref<StyleBox> &p_style);
	static void set_default_font(const Ref<Font> &p_font);

	void set_default_theme_font(const Ref<Font> &p_font) { default_theme_font = p_font; }
	Ref<Font> get_default_theme_font() const { return default_theme_font; }

	void set_icon(const StringName &p_name, const StringName &p_type, const Ref<Texture> &p_icon);
	Ref<Texture> get_icon(const StringName &p_name, const StringName &p_type) const;
	bool has_icon(const StringName &p_name, const StringName &p_type) const;
	void clear_icon(const StringName &p_name, const StringName &p_type);
	void get_icon_list(StringName p_type, List<StringName> *p_list) const;

	void set_stylebox(const StringName &p_name, const StringName &p_type, const Ref<StyleBox> &p_style);
	Ref<StyleBox> get_stylebox(const StringName &p_name, const StringName &p_type) const;
	bool has_stylebox(const StringName &p_name, const StringName &p_type) const;
	void clear_stylebox(const StringName &p_name, const StringName &p_type);
	void get_stylebox_list(StringName p_type, List<StringName> *p_list) const;

	void set_font(const StringName &p_name, const StringName &p_type, const Ref<Font> &p_font);
	Ref<Font> get_font(const StringName &p_name, const StringName &p_type) const;
	bool has_font(const StringName &p_name, const StringName &p_type) const;
	void clear_font(const StringName &p_name, const StringName &p_type);
	void get_font_list(StringName p_type, List<StringName> *p_list) const;

	void set_color(const StringName &p_name, const StringName &p_type, const Color &p_color);
	Color get_color(const StringName &p_name, const StringName &p_type) const;
	bool has_color(const StringName &p_name, const StringName &p_type) const;
	void clear_color(const StringName &p_name, const StringName &p_type);
	void get_color_list(StringName p_type, List<StringName> *p_list) const;

	void set_constant(const StringName &p_name, const StringName &p_type, int p_constant);
	int get_constant(const StringName &p_name, const StringName &p_type) const;
	bool has_constant(const StringName &p_name, const StringName &p_type) const;
	void clear_constant(const StringName &p_name, const StringName &p_type);
	void get_constant_list(StringName p_type, List<StringName> *p_list) const;

	// Every type with a table of any kind, once each, ordered by name.
	void get_type_list(List<StringName> *p_list) const;

	// Copies the default theme's tables (the resources are shared). Without a
	// default theme the tables stay as they are.
	void copy_default_theme();

	Theme() {}
};

class ResourceFormatLoaderTheme : public ResourceFormatLoader {
public:
	RES load(const String &p_path, const String &p_original_path = "", Error *r_error = nullptr) override;
	void get_recognized_extensions(List<String> *p_extensions) const override;
	bool handles_type(const String &p_type) const override;
	String get_resource_type(const String &p_path) const override;
};

#endif // ORVANE_SCENE_RESOURCES_THEME_H
