// Zip archives from arbitrary bytes through ZipArchive::try_open_pack, then
// every entry the registry's tree lists opened through FileAccessZip: the
// whole entry read once, then seeks and reads compared with that first read.
// A refused archive registers nothing.

#include "core/io/file_access_zip.h"
#include "fuzz/fuzz_pack_setup.h"

#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
	fuzz_memory_files_setup();
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	fuzz_register("/fuzz.zip", p_data, p_size);
	PackedData *pd = memnew(PackedData);
	pd->add_pack_source(ZipArchive::get_singleton());
	bool taken = pd->add_pack("/fuzz.zip") == OK;

	DirAccessPack d;
	std::vector<String> paths;
	fuzz_walk_pack_tree(d, "res://", paths);
	if (!taken && !paths.empty()) {
		abort();
	}
	for (const String &path : paths) {
		FileAccess *f = FileAccess::open(path, FileAccess::READ);
		if (!f) {
			continue; // an entry that does not open is not handed out
		}
		if (!f->is_open()) {
			abort();
		}
		fuzz_check_seeks(f, p_data, p_size);
		memdelete(f);
	}
	memdelete(pd);
	return 0;
}
