#include "core/io/resource_saver.h"

#include "core/os/dir_access.h"

#include "core/globals.h"

ResourceFormatSaver *ResourceSaver::saver[MAX_SAVERS];
int ResourceSaver::saver_count = 0;
ResourceSavedCallback ResourceSaver::save_callback = nullptr;

Error ResourceSaver::save(const String &p_path, const RES &p_resource, uint32_t p_flags) {
	CHECK_COND_V(p_resource.is_null(), ERR_INVALID_PARAMETER);
	// The format savers simplify the path they are given, so
	// "user://../../x.res" would be written as user://x.res: refuse it here,
	// as file access refuses it.
	bool outside_root = DirAccess::climbs_above_root(p_path);
	if (outside_root) {
		EXPLAIN("Path leaves the root: " + p_path);
	}
	CHECK_COND_V(outside_root, ERR_FILE_BAD_PATH);

	int dot = p_path.rfind(".");
	String extension = dot < 0 ? p_path : p_path.substr(dot + 1, p_path.length());
	Error err = ERR_FILE_UNRECOGNIZED;

	for (int i = 0; i < saver_count; i++) {
		if (!saver[i]->recognize(p_resource))
			continue;

		List<String> extensions;
		bool recognized = false;
		saver[i]->get_recognized_extensions(p_resource, &extensions);
		for (List<String>::Element *E = extensions.front(); E; E = E->next()) {
			if (E->get().nocasecmp_to(extension) == 0)
				recognized = true;
		}
		if (!recognized)
			continue;

		String old_path = p_resource->get_path();
		Globals *g = Globals::get_singleton();
		String local_path = g ? g->localize_path(p_path) : p_path;

		RES rwcopy = p_resource;
		if (p_flags & FLAG_CHANGE_PATH)
			rwcopy->set_path(local_path);

		err = saver[i]->save(p_path, p_resource, p_flags);

		// Success or not, the resource goes back to the path it came with: a
		// failed save must not leave it known by a file that was never
		// written.
		if (p_flags & FLAG_CHANGE_PATH)
			rwcopy->set_path(old_path);

		if (err == OK) {
			if (save_callback && p_path.begins_with("res://"))
				save_callback(p_path);
			return OK;
		}
	}
	return err;
}

void ResourceSaver::get_recognized_extensions(const RES &p_resource, List<String> *p_extensions) {
	for (int i = 0; i < saver_count; i++)
		saver[i]->get_recognized_extensions(p_resource, p_extensions);
}

void ResourceSaver::add_resource_format_saver(ResourceFormatSaver *p_format_saver) {
	CHECK_COND(saver_count >= MAX_SAVERS);
	saver[saver_count++] = p_format_saver;
}

void ResourceSaver::remove_resource_format_saver(ResourceFormatSaver *p_format_saver) {
	for (int i = 0; i < saver_count; i++) {
		if (saver[i] == p_format_saver) {
			for (int j = i + 1; j < saver_count; j++) {
				saver[j - 1] = saver[j];
			}
			saver_count--;
			return;
		}
	}
}

void ResourceSaver::remove_all_resource_format_savers() {
	saver_count = 0;
}
