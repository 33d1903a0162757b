#ifndef ORVANE_MODULES_OVSCRIPT_REGISTER_TYPES_H
#define ORVANE_MODULES_OVSCRIPT_REGISTER_TYPES_H

// Start-up and shutdown of the script language module: its classes, its
// language object and its resource loader and saver.

#include "core/io/resource_loader.h"
#include "core/io/resource_saver.h"

// Reads ".ov" source, ".ovc" compiled and ".ove" encrypted compiled scripts.
class ResourceFormatLoaderOVScript : public ResourceFormatLoader {
public:
	RES load(const String &p_path, const String &p_original_path = "", Error *r_error = nullptr) override;
	void get_recognized_extensions(List<String> *p_extensions) const override;
	bool handles_type(const String &p_type) const override;
	String get_resource_type(const String &p_path) const override;
};

// Writes a script's source text as a ".ov" file.
class ResourceFormatSaverOVScript : public ResourceFormatSaver {
public:
	Error save(const String &p_path, const RES &p_resource, uint32_t p_flags = 0) override;
	bool recognize(const RES &p_resource) const override;
	void get_recognized_extensions(const RES &p_resource, List<String> *p_extensions) const override;
};

void register_ovscript_types();
// Deletes the module's objects after taking them out of the script server
// and the resource registries, so nothing can reach them afterwards.
void unregister_ovscript_types();

#endif // ORVANE_MODULES_OVSCRIPT_REGISTER_TYPES_H
