// The XML resource reader on arbitrary bytes: the staged load (every poll),
// the type query, the dependency list and dependency renaming.
//
// Oracles:
// - The readers agree: a document whose load completes, or that lists
//   dependencies, has a header the staged loader accepts; a completed load
//   has a type the type query reports.
// - Round trip: a loaded resource saved as XML, loaded and saved again gives
//   the same bytes the second time (the first save normalises what the input
//   wrote loosely); and the formats agree: XML -> binary -> XML gives the
//   same text.
// - Renaming is all or nothing: a failed rename leaves the file as it was,
//   and no temporary file is left in the folder either way.
// The input lives in memory ("res://"); saves and renames go to a private
// folder on disk, as they write through a temporary file and a rename.

#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/core_string_names.h"
#include "core/io/file_access_memory.h"
#include "core/io/resource_format_xml.h"
#include "core/io/resource_loader.h"
#include "core/object_type_db.h"
#include "fuzz/fuzz_pack_setup.h"
#include "fuzz/fuzz_resource_setup.h"
#include "tests/support/bin_test_resource.h"

namespace {

ResourceFormatLoaderXML *xml_loader = nullptr;

void setup() {
	fuzz_core_setup();
	FileAccess::make_default<FileAccessMemory>(FileAccess::ACCESS_RESOURCES);
	if (!CoreStringNames::singleton)
		CoreStringNames::create();
	ObjectTypeDB::register_type<Object>();
	ObjectTypeDB::register_type<Reference>();
	BinTestResource::setup(true);
	xml_loader = new ResourceFormatLoaderXML;
	fuzz_resource_dir_setup("resource_xml");
	atexit([]() {
		BinTestResource::teardown();
		delete xml_loader;
		ObjectTypeDB::cleanup();
		CoreStringNames::free();
	});
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	static bool ready = (setup(), true);
	(void)ready;

	fuzz_register("res://fuzz.xml", p_data, p_size);
	const String path = "res://fuzz.xml";

	String type = xml_loader->get_resource_type(path);

	// The header as the staged loader sees it; the type query only answers
	// its text, which may decode to nothing.
	bool header_ok = false;
	{
		FileAccessMemory *hf = memnew(FileAccessMemory);
		if (hf->open_custom(const_cast<uint8_t *>(p_data), (int)p_size) == OK) {
			Ref<ResourceInteractiveLoaderXML> probe = memnew(ResourceInteractiveLoaderXML);
			probe->set_paths(path);
			probe->open(hf);
			header_ok = probe->get_error() == OK;
		} else {
			memdelete(hf);
		}
	}

	List<String> deps;
	xml_loader->get_dependencies(path, &deps, true);
	if (deps.size() && !header_ok)
		abort();

	RES loaded;
	{
		Error err;
		Ref<ResourceInteractiveLoader> ril = xml_loader->load_interactive(path, &err);
		if (ril.is_valid()) {
			Error e = OK;
			// One top-level element per stage, each at least a few bytes.
			for (size_t i = 0; i <= p_size && e == OK; i++)
				e = ril->poll();
			if (e == OK)
				abort();
			if (e == ERR_FILE_EOF && ril->get_resource().is_valid()) {
				if (type == "" || !header_ok)
					abort();
				loaded = ril->get_resource();
			}
		}
	}

	if (loaded.is_valid()) {
		loaded->set_path("");
		std::string first = save(loaded, "a.xml");
		if (first.empty())
			abort();
		RES again = ResourceLoader::load(spath("a.xml"), "", true);
		if (again.is_null())
			abort();
		std::string second = save(again, "b.xml");
		RES third_res = ResourceLoader::load(spath("b.xml"), "", true);
		if (third_res.is_null())
			abort();
		std::string third = save(third_res, "c.xml");
		if (second != third)
			abort();

		// XML -> binary -> XML gives the same text, once the binary format
		// has normalised what it keeps differently (an empty image becomes
		// nil there). Compared as XML, whose dictionaries list their keys
		// sorted, where a binary file keeps the dictionary's own order.
		if (save(third_res, "d.res").empty())
			abort();
		RES from_binary = ResourceLoader::load(spath("d.res"), "", true);
		if (from_binary.is_null())
			abort();
		std::string text = save(from_binary, "e.xml");
		RES from_xml = ResourceLoader::load(spath("e.xml"), "", true);
		if (from_xml.is_null() || save(from_xml, "f.res").empty())
			abort();
		RES back = ResourceLoader::load(spath("f.res"), "", true);
		if (back.is_null() || save(back, "g.xml") != text)
			abort();
	}
	loaded = RES();

	// Renaming on a copy on disk: all or nothing, nothing left behind.
	fuzz_rename_all_or_nothing(xml_loader, "r.xml", p_data, p_size);

	FileAccessMemory::cleanup();
	return 0;
}
