#pragma once

// The binary resource format: one main resource, the resources stored with
// it and references to resources kept in other files.
//
//   "RSRC" | u32 big-endian flag (always little-endian) | u32 64-bit reals (0)
//   | u32 major 2 | u32 minor 0 | u32 format 1 | string main type
//   | u64 import metadata offset (0: none) | 14 x u32 reserved
//   | u32 N, N strings                     string table
//   | u32 E, E x (type, path)              external resources
//   | u32 I, I x (path, u64 offset)        internal resources, main last
//   | bodies | import metadata | "RSRC"
//
// After the flag word every number follows the flag's byte order. A string is
// a u32 byte count that includes a terminating zero, then UTF-8 and the zero.
// Byte blocks are padded with zeros to a multiple of 4 of their own length.
// A compressed file starts with "RSCC" and the compressed-file header; the
// plain stream then starts at the flag word and every stored offset counts
// from there.
//
// The reader never trusts a count: each one is compared, in 64 bits, with the
// bytes that remain before anything is allocated, nested containers stop at
// MAX_DEPTH, and a failure leaves the loader in ERR_FILE_CORRUPT.

#include "core/io/resource_loader.h"
#include "core/io/resource_saver.h"
#include "core/os/file_access.h"

class ResourceInteractiveLoaderBinary : public ResourceInteractiveLoader {
	OV_CLASS(ResourceInteractiveLoaderBinary, ResourceInteractiveLoader);

	String local_path;
	String resource_path;
	String resource_type;
	Ref<Resource> resource;

	FileAccess *f = nullptr;
	uint64_t import_metadata_offset = 0;
	// The length of `f`, asked once: every count check needs it, and a
	// file's length can cost seeks (on disk, a seek to the end and back).
	mutable const FileAccess *len_of = nullptr;
	mutable int64_t file_len = 0;

	Vector<char> string_buffer; // reused by get_unicode_string; only grows
	List<RES> loaded_resources;
	Vector<StringName> string_table;

	struct ExtResoucre {
		String path;
		String type;
	};
	struct IntResoucre {
		String path;
		uint64_t offset = 0;
	};
	Vector<ExtResoucre> external_resources;
	Vector<IntResoucre> internal_resources;

	Error error = OK;
	int stage = 0;
	String reading_path; // the internal resource whose properties are being read

	friend class ResourceFormatLoaderBinary;

	int64_t _remaining() const;
	// False (and error ERR_FILE_CORRUPT) when p_count items of at least
	// p_min_size bytes each cannot fit in what remains of the file.
	bool _fits(uint64_t p_count, uint64_t p_min_size);
	bool _read_string(String &r_string);
	String _resolve_path(const String &p_path) const;
	Error _read_import_metadata(Ref<ResourceImportMetadata> &r_md);
	Error _parse_variant(Variant &r_v, int p_depth);

public:
	enum {
		MAX_DEPTH = 128 // nested arrays and dictionaries
	};

	// Substitutions for external paths (dependency renaming re-saves old
	// files through them).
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

	String get_unicode_string();
	void _advance_padding(uint32_t p_len);
	Error parse_variant(Variant &r_v) { return _parse_variant(r_v, 0); }

	// Takes over p_f (deleted with the loader).
	void open(FileAccess *p_f);
	// Takes over p_f without reading a header, for reading bare values
	// (an empty string table and no external resources).
	void attach_for_values(FileAccess *p_f) {
		f = p_f;
		len_of = nullptr;
	}
	String recognize(FileAccess *p_f);
	void get_dependencies(FileAccess *p_f, List<String> *p_dependencies, bool p_add_types);

	ResourceInteractiveLoaderBinary() {}
	~ResourceInteractiveLoaderBinary();
};

class ResourceFormatLoaderBinary : public ResourceFormatLoader {
public:
	Ref<ResourceInteractiveLoader> load_interactive(const String &p_path, Error *r_error = nullptr) override;
	void get_recognized_extensions_for_type(const String &p_type, List<String> *p_extensions) const override;
	void get_recognized_extensions(List<String> *p_extensions) const override;
	bool handles_type(const String &p_type) const override;
	String get_resource_type(const String &p_path) const override;
	void get_dependencies(const String &p_path, List<String> *p_dependencies, bool p_add_types = false) override;
	Error load_import_metadata(const String &p_path, Ref<ResourceImportMetadata> &r_var) const override;
	Error rename_dependencies(const String &p_path, const Map<String, String> &p_map) override;
};

class ResourceFormatSaverBinaryInstance {
	String local_dir;
	String target_path;

	bool relative_paths = false;
	bool bundle_resources = false;
	bool omit_editor_properties = false;
	bool big_endian = false;
	bool take_over_paths = false;
	FileAccess *f = nullptr;
	Error discovery_error = OK;
	Set<RES> resource_set;
	Set<const Resource *> walking; // resources whose properties are being walked
	Map<StringName, int> string_index_map;
	Vector<StringName> string_table;

	Map<RES, int> external_resources;
	List<RES> saved_resources;

	struct Property {
		int name_index = 0;
		Variant value;
		PropertyInfo info;
	};

	struct ResourceData {
		String type;
		List<Property> properties;
	};

	void _find_resources(const Variant &p_variant, bool p_main = false, int p_depth = 0);
	Error _write(const String &p_path, const RES &p_resource);

public:
	int get_string_index(const String &p_string);
	void save_unicode_string(const String &p_string);
	void _pad_buffer(int p_bytes);
	void write_variant(const Variant &p_property, const PropertyInfo &p_hint = PropertyInfo());

	Error save(const String &p_path, const RES &p_resource, uint32_t p_flags = 0);
};

class ResourceFormatSaverBinary : public ResourceFormatSaver {
public:
	static ResourceFormatSaverBinary *singleton;

	Error save(const String &p_path, const RES &p_resource, uint32_t p_flags = 0) override;
	bool recognize(const RES &p_resource) const override;
	void get_recognized_extensions(const RES &p_resource, List<String> *p_extensions) const override;

	ResourceFormatSaverBinary();
	~ResourceFormatSaverBinary();
};

String get_ustring(FileAccess *p_f);
void save_ustring(FileAccess *p_f, const String &p_string);

