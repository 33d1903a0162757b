// The binary resource reader on arbitrary bytes: the staged load (every
// poll), the type query, the dependency list and a single value read.
//
// Oracles: the readers agree with each other. A file whose staged load
// completes, or whose dependency list has entries, has a header the type
// query accepts; a completed load hands out its resource; no file lists more
// dependencies than its bytes can hold. Sanitizers catch overruns; the
// per-count checks keep allocations bounded by the input size.

#include <cstdint>
#include <cstdlib>

#include "core/core_string_names.h"
#include "core/io/resource_format_binary.h"
#include "core/io/resource_loader.h"
#include "core/object_type_db.h"
#include "fuzz/fuzz_pack_setup.h"

namespace {

class FuzzResource : public Resource {
	OV_CLASS(FuzzResource, Resource);
	Map<StringName, Variant> values;

protected:
	bool _set(const StringName &p_name, const Variant &p_value) {
		values[p_name] = p_value;
		return true;
	}
};

ResourceFormatLoaderBinary *loader = nullptr;

void setup() {
	fuzz_memory_files_setup();
	if (!CoreStringNames::singleton)
		CoreStringNames::create();
	_print_line_enabled = false;
	_print_error_enabled = false;
	ObjectTypeDB::register_type<Object>();
	ObjectTypeDB::register_type<Reference>();
	ObjectTypeDB::register_type<Resource>();
	ObjectTypeDB::register_type<ResourceImportMetadata>();
	ObjectTypeDB::register_type<FuzzResource>();
	loader = new ResourceFormatLoaderBinary;
	ResourceLoader::add_resource_format_loader(loader);
	atexit([]() {
		ResourceLoader::remove_all_resource_format_loaders();
		delete loader;
		ObjectTypeDB::cleanup();
		CoreStringNames::free();
	});
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	static bool ready = (setup(), true);
	(void)ready;

	fuzz_register("res://fuzz.res", p_data, p_size);
	const String path = "res://fuzz.res";

	String type = loader->get_resource_type(path);
	bool header_ok = false;
	{
		FileAccessMemory *hf = memnew(FileAccessMemory);
		if (hf->open_custom(const_cast<uint8_t *>(p_data), (int)p_size) == OK) {
			Ref<ResourceInteractiveLoaderBinary> probe = Ref<ResourceInteractiveLoaderBinary>(memnew(ResourceInteractiveLoaderBinary));
			probe->set_paths(path);
			String probe_type = probe->recognize(hf);
			header_ok = probe->get_error() == OK;
			if (probe_type != type)
				abort();
		} else {
			memdelete(hf);
		}
	}

	List<String> deps;
	loader->get_dependencies(path, &deps, true);
	if ((deps.size() && !header_ok) || (size_t)deps.size() * 8 > p_size)
		abort();

	Error err;
	Ref<ResourceInteractiveLoader> ril = loader->load_interactive(path, &err);
	if (ril.is_valid()) {
		ril->set_local_path(path);
		Error e = OK;
		// Stages are bounded by the tables, which are bounded by the input.
		for (int i = 0; i < 1 << 20 && e == OK; i++)
			e = ril->poll();
		if (e == ERR_FILE_EOF) {
			RES res = ril->get_resource();
			if (res.is_null() || !header_ok)
				abort();
		}
	}

	// One value read from the start of the bytes, as if a body held it.
	FileAccessMemory *f = memnew(FileAccessMemory);
	if (f->open_custom(const_cast<uint8_t *>(p_data), (int)p_size) == OK) {
		Ref<ResourceInteractiveLoaderBinary> value_reader = Ref<ResourceInteractiveLoaderBinary>(memnew(ResourceInteractiveLoaderBinary));
		value_reader->set_paths(path);
		value_reader->attach_for_values(f);
		Variant v;
		value_reader->parse_variant(v);
	} else {
		memdelete(f);
	}

	FileAccessMemory::cleanup();
	return 0;
}
