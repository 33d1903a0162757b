#pragma once

// The project settings store: one process-wide object mapping setting names
// ("section/key", or a bare key in the empty section) to values.
//
// Each setting carries an order number (listings and saved files follow it;
// handed out from `last_order`, never reused), a persisting mark (the setting
// is written back by `save`; every key read from a settings file has it) and
// an `overridden` mark: a key written as "section.X11/key" on the platform
// whose OS name is X11 also sets "section/key" and pins it, so later writes of
// the plain key leave it alone.
//
// Besides the settings the store holds the resource directory that "res://"
// stands for, the path conversions between the two forms, and the named
// singleton objects that scripts see as globals. Reads and writes go through
// the object model (`Object::set`/`get` reach `_set`/`_get`) under the store's
// recursive mutex: a platform-qualified write re-enters `_set` while holding it.

#include "core/list.h"
#include "core/map.h"
#include "core/object.h"
#include "core/set.h"
#include "core/string_db.h"
#include "core/ustring.h"
#include "core/variant.h"
#include "core/vector.h"

class Mutex;

class Globals : public Object {
	OV_CLASS(Globals, Object);

public:
	struct Singleton {
		StringName name;
		Object *ptr = nullptr; // not owned
		Singleton(const StringName &p_name = StringName(), Object *p_ptr = nullptr) :
				name(p_name), ptr(p_ptr) {}
	};

	struct VariantContainer {
		int order = 0;
		bool persist = false;
		Variant variant;
		bool overridden = false;
		VariantContainer() {}
		VariantContainer(const Variant &p_variant, int p_order, bool p_persist = false) :
				order(p_order), persist(p_persist), variant(p_variant) {}
	};

	// Listing and saving order: by order number, then by name.
	struct _VCSort {
		String name;
		Variant::Type type = Variant::NIL;
		int order = 0;
		int flags = 0;
		bool operator<(const _VCSort &p_vcs) const { return order == p_vcs.order ? name < p_vcs.name : order < p_vcs.order; }
	};

	// Order given to custom values by save_custom: after every stored setting.
	static const int CUSTOM_ORDER = (1 << 28) - 1;

private:
	static Globals *singleton;

	Mutex *mutex = nullptr; // null without thread support: then unlocked
	int last_order = 0;
	Map<StringName, VariantContainer> props;
	String resource_path;
	Map<StringName, PropertyInfo> custom_prop_info;
	bool disable_platform_override = false;
	bool using_datapack = false;
	List<Singleton> singletons;

	bool _load_resource_pack(const String &p_pack);
	// Loads D + "engine.cfg" (or else D + "engine.cfb"), then D +
	// "override.cfg" when one of the first two loaded. True when found.
	bool _load_settings_trio(const String &p_prefix);

	Variant _saved_value(const String &p_name, const Map<String, Variant> &p_custom);
	Error _save_settings_text(const String &p_file, const Map<String, List<String>> &p_props, const Map<String, Variant> &p_custom);
	Error _save_settings_binary(const String &p_file, const Map<String, List<String>> &p_props, const Map<String, Variant> &p_custom);
	Error _save_custom_bnd(const String &p_file);

protected:
	bool _set(const StringName &p_name, const Variant &p_value);
	bool _get(const StringName &p_name, Variant &r_ret) const;
	void _get_property_list(List<PropertyInfo> *p_list) const;

	static void _bind_methods();

public:
	static Globals *get_singleton() { return singleton; }

	bool has(const String &p_name) const;
	// The read-with-default behind _GLOBAL_DEF: one locked lookup when the
	// setting exists, else the default written through Object::set.
	Variant get_or_define(const StringName &p_name, const Variant &p_default);

	void set_persisting(const String &p_name, bool p_persist);
	bool is_persisting(const String &p_name) const;
	void set_order(const String &p_name, int p_order);
	int get_order(const String &p_name) const;
	void clear(const String &p_name);
	void set_custom_property_info(const String &p_prop, const PropertyInfo &p_info);

	String get_resource_path() const { return resource_path; }
	// Mainly for tests and tools: the directory behind "res://".
	void set_resource_path(const String &p_path) { resource_path = p_path; }
	bool is_using_datapack() const { return using_datapack; }
	void set_disable_platform_override(bool p_disable) { disable_platform_override = p_disable; }

	// A file-system path inside the resource directory as a "res://" path; a
	// path outside it (or with a scheme already) comes back as given
	// (simplified).
	String localize_path(const String &p_path) const;
	// "res://" paths as file-system paths; every other path unchanged.
	String globalize_path(const String &p_path) const;

	void add_singleton(const Singleton &p_singleton);
	void get_singletons(List<Singleton> *p_singletons) const;
	Object *get_singleton_object(const String &p_name) const;
	bool has_singleton(const String &p_name) const;

	// Finds the project and loads its settings (see globals.cpp).
	Error setup(const String &p_path, const String &p_main_pack);

	Error _load_settings(const String &p_path);
	Error _load_settings_binary(const String &p_path);

	Error save();
	Error save_custom(const String &p_path = "", const Map<String, Variant> &p_custom = Map<String, Variant>(), const Set<String> &p_ignore_masks = Set<String>());

	Vector<String> get_optimizer_presets() const;

	// Defaults of other platforms' builds (global_defaults.cpp).
	void register_global_defaults();

	Globals();
	~Globals();
};

// The value text form of settings and configuration files. Errors are
// reported under p_file: "core/globals.cpp" for the settings files,
// "core/io/config_file.cpp" for configuration files.
String _encode_variant(const Variant &p_variant);
// The writer of configuration files, which must read back what was stored:
// vectors at the top of a value take the "x, y" and "x, y, z" forms the
// reader knows, and where a value (or one inside it) has no form that reads
// back to it, *r_unheld describes the first such ("a value of type Rect2");
// it is empty when the text is whole.
String _encode_variant_held(const Variant &p_variant, String *r_unheld);
// Whether the settings text reader takes p_line, one line of a file, back as
// the header of section p_name (p_header), or as key p_name with the value
// text p_value.
bool _settings_line_reads_back(const String &p_line, bool p_header, const String &p_name, const String &p_value);
// p_depth: nesting level of the text inside an enclosing array or dictionary.
Variant _decode_variant(const String &p_string, const char *p_file = "core/globals.cpp", int p_depth = 0);
// Cuts the next element of an array or dictionary body out of p_str, from
// r_pos (advanced past the element and its separators) up to p_limit.
String _get_chunk(const String &p_str, int &r_pos, int p_limit, const char *p_file = "core/globals.cpp");
// The comma-separated texts between the first "(" and the first ")".
Vector<String> _decode_params(const String &p_string, const char *p_file = "core/globals.cpp");

// Reads a settings-style text file line by line: "[section]" headers,
// "key=value" assignments (key and value text stripped), ";" comments
// outside double quotes, blank lines. Malformed lines are reported under
// p_function and p_src_file and skipped; only a file that cannot be opened
// fails (with the open error).
typedef void (*SettingsTextHandler)(void *p_userdata, bool p_header, const String &p_name, const String &p_value);
Error _read_settings_text(const String &p_path, const char *p_function, const char *p_src_file, SettingsTextHandler p_handler, void *p_userdata);

class FileAccess;
// Writing a file in place of another: the content goes to a temporary file
// created new (never through an existing name or link) in p_path's folder,
// named in r_temp_path; _close_file_replacing flushes it to the disk and
// renames it over p_path only when p_content_error is OK and every write, the
// flush and the close succeeded; otherwise the temporary file is removed, the
// target keeps its old content and the error is returned. A failed open
// returns null with the error and leaves nothing behind. A writer that wraps
// a file (a configured FileAccessCompressed) is given as p_wrapper: it is
// reopened on the temporary name and returned instead of a plain file.
FileAccess *_open_file_replacing(const String &p_path, String *r_temp_path, Error *r_error, FileAccess *p_wrapper = nullptr);
Error _close_file_replacing(FileAccess *p_file, const String &p_temp_path, const String &p_path, Error p_content_error);
// The parts of it a file class replacing files by itself uses: a fresh
// temporary name for p_path, and the removal of the temporary files for p_path
// that processes no longer running left behind (the next save of a target
// cleans up after a save that was killed).
String _replacing_temp_name(const String &p_path);
void _remove_stale_replacing_files(const String &p_path);

// The value stored under p_var, or p_default after storing it (with the next
// order number, not persisting) when the setting is missing.
Variant _GLOBAL_DEF(const String &p_var, const Variant &p_default);
// The same for a key written in the source: the name is looked up from the
// 8-bit text, without building a String first.
Variant _GLOBAL_DEF(const char *p_var, const Variant &p_default);
// The same for a name interned already (a StaticStringName read every
// frame, say): no lookup of the text at all.
Variant _GLOBAL_DEF(const StringName &p_var, const Variant &p_default);
#define GLOBAL_DEF(m_var, m_value) _GLOBAL_DEF(m_var, m_value)
