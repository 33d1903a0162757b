#include "modules/ovscript/register_types.h"

#include "core/os/file_access.h"
#include "modules/ovscript/ov_script.h"

static OVScriptLanguage *script_language_ov = nullptr;
static ResourceFormatLoaderOVScript *resource_loader_ov = nullptr;
static ResourceFormatSaverOVScript *resource_saver_ov = nullptr;

RES ResourceFormatLoaderOVScript::load(const String &p_path, const String &p_original_path, Error *r_error) {
	if (r_error) {
		*r_error = ERR_FILE_CANT_OPEN;
	}
	OVScript *script = memnew(OVScript);
	Ref<OVScript> scriptres(script);
	if (p_path.ends_with(".ove") || p_path.ends_with(".ovc")) {
		script->path = p_original_path;
		script->set_path(p_original_path);
		Error err = script->load_byte_code(p_path);
		CHECK_COND_V(err != OK, RES());
	} else {
		Error err = script->load_source_code(p_path);
		CHECK_COND_V(err != OK, RES());
		script->path = p_original_path;
		script->set_path(p_original_path);
		script->reload();
	}
	if (r_error) {
		*r_error = OK;
	}
	return scriptres;
}

void ResourceFormatLoaderOVScript::get_recognized_extensions(List<String> *p_extensions) const {
	p_extensions->push_back("ov");
	p_extensions->push_back("ovc");
	p_extensions->push_back("ove");
}

bool ResourceFormatLoaderOVScript::handles_type(const String &p_type) const {
	return p_type == "Script" || p_type == "OVScript";
}

String ResourceFormatLoaderOVScript::get_resource_type(const String &p_path) const {
	String el = p_path.extension().to_lower();
	if (el == "ov" || el == "ovc" || el == "ove") {
		return "OVScript";
	}
	return "";
}

Error ResourceFormatSaverOVScript::save(const String &p_path, const RES &p_resource, uint32_t p_flags) {
	Ref<OVScript> sqscr = p_resource;
	CHECK_COND_V(sqscr.is_null(), ERR_INVALID_PARAMETER);
	String source = sqscr->get_source_code();
	Error err;
	FileAccess *file = FileAccess::open(p_path, FileAccess::WRITE, &err);
	if (err) {
		CHECK_COND_V(err, err);
	}
	file->store_string(source);
	if (file->get_error() != OK && file->get_error() != ERR_FILE_EOF) {
		memdelete(file);
		return ERR_CANT_CREATE;
	}
	file->close();
	memdelete(file);
	return OK;
}

bool ResourceFormatSaverOVScript::recognize(const RES &p_resource) const {
	return p_resource.is_valid() && p_resource->cast_to<OVScript>() != nullptr;
}

void ResourceFormatSaverOVScript::get_recognized_extensions(const RES &p_resource, List<String> *p_extensions) const {
	if (recognize(p_resource)) {
		p_extensions->push_back("ov");
	}
}

void register_ovscript_types() {
	ObjectTypeDB::register_type<OVScript>();
	ObjectTypeDB::register_virtual_type<OVFunctionState>();

	script_language_ov = memnew(OVScriptLanguage);
	ScriptServer::register_language(script_language_ov);
	resource_loader_ov = memnew(ResourceFormatLoaderOVScript);
	ResourceLoader::add_resource_format_loader(resource_loader_ov);
	resource_saver_ov = memnew(ResourceFormatSaverOVScript);
	ResourceSaver::add_resource_format_saver(resource_saver_ov);
}

void unregister_ovscript_types() {
	if (script_language_ov) {
		ScriptServer::unregister_language(script_language_ov);
		memdelete(script_language_ov);
		script_language_ov = nullptr;
	}
	if (resource_loader_ov) {
		ResourceLoader::remove_resource_format_loader(resource_loader_ov);
		memdelete(resource_loader_ov);
		resource_loader_ov = nullptr;
	}
	if (resource_saver_ov) {
		ResourceSaver::remove_resource_format_saver(resource_saver_ov);
		memdelete(resource_saver_ov);
		resource_saver_ov = nullptr;
	}
}
