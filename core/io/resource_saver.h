#pragma once

// ResourceSaver: saves a resource with the first registered format saver that
// accepts both the resource and the extension of the target path (compared
// without regard to case). With FLAG_CHANGE_PATH the resource carries the
// localised target path while its saver runs and gets its old path back
// afterwards, whether the save succeeded or not.
//
// The table of savers is written during start-up only and takes no lock.

#include "core/list.h"
#include "core/resource.h"

class ResourceFormatSaver {
public:
	virtual Error save(const String &p_path, const RES &p_resource, uint32_t p_flags = 0) = 0;
	virtual bool recognize(const RES &p_resource) const = 0;
	virtual void get_recognized_extensions(const RES &p_resource, List<String> *p_extensions) const = 0;

	virtual ~ResourceFormatSaver() {}
};

typedef void (*ResourceSavedCallback)(const String &p_path);

class ResourceSaver {
	enum {
		MAX_SAVERS = 64
	};

	static ResourceFormatSaver *saver[MAX_SAVERS];
	static int saver_count;
	static ResourceSavedCallback save_callback;

public:
	enum SaverFlags {
		FLAG_RELATIVE_PATHS = 1,
		FLAG_BUNDLE_RESOURCES = 2,
		FLAG_CHANGE_PATH = 4,
		FLAG_OMIT_EDITOR_PROPERTIES = 8,
		FLAG_SAVE_BIG_ENDIAN = 16,
		FLAG_COMPRESS = 32,
		FLAG_TAKE_OVER_PATHS = 64,
	};

	static Error save(const String &p_path, const RES &p_resource, uint32_t p_flags = 0);
	static void get_recognized_extensions(const RES &p_resource, List<String> *p_extensions);
	static void add_resource_format_saver(ResourceFormatSaver *p_format_saver);
	// Takes one saver out (the others keep their order); not freed.
	static void remove_resource_format_saver(ResourceFormatSaver *p_format_saver);
	// Empties the table (shutdown and tests); the savers are not freed.
	static void remove_all_resource_format_savers();
	static int get_saver_count() { return saver_count; }
	static void set_save_callback(ResourceSavedCallback p_callback) { save_callback = p_callback; }
};
