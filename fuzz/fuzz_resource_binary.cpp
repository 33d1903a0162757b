// The binary resource reader on arbitrary bytes: the staged load (every
// poll), the type query, the dependency list, a single value read and
// dependency renaming.
//
// Oracles: the readers agree with each other. A file whose staged load
// completes, or whose dependency list has entries, has a header the type
// query accepts; a completed load hands out its resource; no file lists more
// dependencies than its bytes can hold. A loaded resource saved, loaded and
// saved again gives the same bytes the second time. A rename is all or
// nothing and leaves no temporary file. Sanitizers catch overruns; the
// per-count checks keep allocations bounded by the input size. The input
// lives in memory ("res://"); saves and renames go to a folder on disk.

#include <cstdint>
#include <cstdlib>

#include "core/core_string_names.h"
#include "core/io/resource_format_binary.h"
#include "core/io/resource_loader.h"
#include "core/object_type_db.h"
#include "fuzz/fuzz_pack_setup.h"
#include "fuzz/fuzz_resource_setup.h"
#include "tests/support/bin_test_resource.h"

namespace {

ResourceFormatLoaderBinary *loader = nullptr;

void setup() {
	fuzz_core_setup();
	FileAccess::make_default<FileAccessMemory>(FileAccess::ACCESS_RESOURCES);
	if (!CoreStringNames::singleton)
		CoreStringNames::create();
	ObjectTypeDB::register_type<Object>();
	ObjectTypeDB::register_type<Reference>();
	BinTestResource::setup();
	loader = new ResourceFormatLoaderBinary;
	fuzz_resource_dir_setup("resource_binary");
	atexit([]() {
		BinTestResource::teardown();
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

	RES loaded;
	Error err;
	Ref<ResourceInteractiveLoader> ril = loader->load_interactive(path, &err);
	if (ril.is_valid()) {
		ril->set_local_path(path);
		Error e = OK;
		// Stages are bounded by the tables, which are bounded by the input.
		for (int i = 0; i < 1 << 20 && e == OK; i++)
			e = ril->poll();
		if (e == ERR_FILE_EOF) {
			loaded = ril->get_resource();
			if (loaded.is_null() || !header_ok)
				abort();
		}
	}
	ril = Ref<ResourceInteractiveLoader>();

	if (loaded.is_valid()) {
		// The first save normalises; from there a save and a load are
		// each other's inverse.
		loaded->set_path("");
		if (save(loaded, "a.res").empty())
			abort();
		RES again = ResourceLoader::load(spath("a.res"), "", true);
		if (again.is_null())
			abort();
		std::string second = save(again, "b.res");
		RES third_res = ResourceLoader::load(spath("b.res"), "", true);
		if (third_res.is_null() || save(third_res, "c.res") != second)
			abort();
	}
	loaded = RES();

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

	fuzz_rename_all_or_nothing(loader, "r.res", p_data, p_size);

	FileAccessMemory::cleanup();
	return 0;
}
