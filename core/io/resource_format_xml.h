#pragma once

// The XML resource format: the text twin of the binary format. One document
// holds one main resource, the internal resources it owns and references to
// resources stored in other files:
//
//   <?xml version="1.0" encoding="UTF-8" ?>
//   <resource_file type="T" subresource_count="N" version="2.0" version_name="...">
//   	<ext_resource path="res://x" type="T" index="0"></ext_resource>
//   	<resource type="T" path="local://1">
//   		<int name="prop"> 5 </int>
//
//   	</resource>
//   	<main_resource>
//   		...property elements...
//
//   	</main_resource>
//   </resource_file>
//
// Every stored property is one element whose tag names the value's kind and
// whose `name` attribute names the property; containers nest nameless
// elements of the same form. Internal resources come before anything that
// refers to them, the main resource last.
//
// The text is kept byte for byte across a save and a load: the saver's tabs,
// blanks and line feeds, its number forms (rtos for reals, rtoss for
// components), the "&#00xx;" escape of control characters, the quaternion's
// trailing ", " and dictionary keys in Variant order.
//
// The reader reads the document one byte at a time and never rewinds. It
// trusts nothing it reads: nested containers stop at MAX_DEPTH, every count
// and image size is compared with the bytes left in the file before anything
// is allocated, and loads that would come back to a file being loaded fail
// through the loader registry's per-thread set.

#include "core/hash_map.h"
#include "core/io/resource_loader.h"
#include "core/io/resource_saver.h"
#include "core/os/file_access.h"

class ResourceInteractiveLoaderXML : public ResourceInteractiveLoader {
	OV_CLASS(ResourceInteractiveLoaderXML, ResourceInteractiveLoader);

public:
	struct Tag {
		String name; // one character per byte, as read
		HashMap<String, String> args; // values decoded from UTF-8
	};

private:
	struct ExtResource {
		String path; // resolved and remapped
		String type;
	};

	String local_path;
	String resource_path;

	FileAccess *f = nullptr;
	// Bytes read so far and the file's length: the end is where a read past
	// the last byte was tried, whatever the file kind's own rule.
	uint64_t read_pos = 0;
	uint64_t file_len = 0;
	bool at_end = false;

	Map<int, ExtResource> ext_resources;

	int stage_count = 0;
	int stage = 0;
	String resource_type;
	int line = 1;

	List<Tag> tag_stack;
	List<RES> loaded_resources;

	Error error = OK;
	RES resource;
	String reading_path; // the internal resource whose properties are being read

	friend class ResourceFormatLoaderXML;

	uint64_t _remaining() const { return read_pos >= file_len ? 0 : file_len - read_pos; }
	bool _fits(uint64_t p_count, uint64_t p_min_size) const;
	String _explain_prefix() const;
	Error _parse_property(Variant &r_v, String &r_name, int p_depth);
	Error _parse_list(const String &p_name, int p_len, int p_depth, Array &r_entries);
	Error _parse_array_element(Vector<char> &p_buff, bool p_number_only, FileAccess *p_f, bool *r_end);
	Error _read_hex(DVector<uint8_t> &r_bytes, int64_t p_len, bool p_image);
	String _resolve_path(const String &p_path) const;
	RES _load_value_resource(const String &p_path, const String &p_type, const char *p_warning);

public:
	enum {
		MAX_DEPTH = 128, // nested arrays, dictionaries and string arrays
		// Keeps the image size arithmetic (16 bytes a pixel at most, a third
		// more for mipmaps) inside 32 bits.
		MAX_IMAGE_PIXELS = 1 << 26,
	};

	// Substitutions for external paths; empty except when dependency renaming
	// re-saves an old file.
	Map<String, String> path_remaps;

	void set_local_path(const String &p_local_path) override;
	Ref<Resource> get_resource() override;
	Error poll() override;
	int get_stage() const override;
	int get_stage_count() const override;

	void set_paths(const String &p_local_path) {
		local_path = p_local_path;
		resource_path = p_local_path;
	}
	Error get_error() const { return error; }

	// Takes over p_f (deleted with the loader).
	void open(FileAccess *p_f);
	String recognize(FileAccess *p_f);
	void get_dependencies(FileAccess *p_f, List<String> *p_dependencies, bool p_add_types);
	Error rename_dependencies(FileAccess *p_f, const String &p_path, const Map<String, String> &p_map);

	Tag *parse_tag(bool *r_exit = nullptr, bool p_printerr = true, List<String> *r_order = nullptr);
	Error close_tag(const String &p_name);
	uint8_t get_char();
	int get_current_line() const { return line; }

	Error parse_property(Variant &r_v, String &r_name) { return _parse_property(r_v, r_name, 0); }
	Error parse_property_data(String &r_data);
	Error goto_end_of_tag();
	void unquote(String &r_str);

	ResourceInteractiveLoaderXML() {}
	~ResourceInteractiveLoaderXML();
};

class ResourceFormatLoaderXML : public ResourceFormatLoader {
public:
	Ref<ResourceInteractiveLoader> load_interactive(const String &p_path, Error *r_error = nullptr) override;
	void get_recognized_extensions_for_type(const String &p_type, List<String> *p_extensions) const override;
	void get_recognized_extensions(List<String> *p_extensions) const override;
	bool handles_type(const String &p_type) const override;
	String get_resource_type(const String &p_path) const override;
	void get_dependencies(const String &p_path, List<String> *p_dependencies, bool p_add_types = false) override;
	Error rename_dependencies(const String &p_path, const Map<String, String> &p_map) override;
};

class ResourceFormatSaverXMLInstance {
	// External resources in the order of their object IDs: a stable identity
	// that follows creation (and so load) order, where pointer order would
	// change from run to run.
	struct ByInstanceID {
		bool operator()(const RES &p_a, const RES &p_b) const { return p_a->get_instance_ID() < p_b->get_instance_ID(); }
	};

	String local_path;
	String target_path;

	bool relative_paths = false;
	bool bundle_resources = false;
	bool omit_editor_properties = false;
	bool take_over_paths = false;
	FileAccess *f = nullptr;
	int depth = 0;
	Error discovery_error = OK;
	Set<RES> resource_set;
	Set<const Resource *> walking; // resources whose properties are being walked
	List<RES> saved_resources;
	Map<RES, int, ByInstanceID> external_resources;

	void _find_resources(const Variant &p_variant, bool p_main = false, int p_depth = 0);
	void _write_property(const String &p_name, const Variant &p_property, bool *r_ok, int p_depth);
	Error _write(const RES &p_resource);

public:
	void write_tabs(int p_diff = 0);
	void enter_tag(const char *p_tag, const String &p_args = String());
	void exit_tag(const char *p_tag);
	void write_string(String p_str, bool p_escape = true);
	void escape(String &p_str);
	void write_property(const String &p_name, const Variant &p_property, bool *r_ok = nullptr) { _write_property(p_name, p_property, r_ok, 0); }

	Error save(const String &p_path, const RES &p_resource, uint32_t p_flags = 0);
};

class ResourceFormatSaverXML : public ResourceFormatSaver {
public:
	static ResourceFormatSaverXML *singleton;

	Error save(const String &p_path, const RES &p_resource, uint32_t p_flags = 0) override;
	bool recognize(const RES &p_resource) const override;
	void get_recognized_extensions(const RES &p_resource, List<String> *p_extensions) const override;

	ResourceFormatSaverXML();
	~ResourceFormatSaverXML();
};
