// Path texts through the directory and file path mapping: normalize_path must
// terminate with a text that is a fixed point of itself, and the "res://" /
// "user://" mapping of files and directories must never crash, whatever the
// text holds.

#include "core/core_string_names.h"
#include "core/globals.h"
#include "core/os/dir_access.h"
#include "core/os/memory.h"
#include "drivers/unix/dir_access_unix.h"
#include "drivers/unix/file_access_unix.h"
#include "fuzz/fuzz_core_setup.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

struct PathFile : public FileAccessUnix {
	String fix(const String &p_path, AccessType p_kind) {
		_set_access_type(p_kind);
		return fix_path(p_path);
	}
};

struct PathDir : public DirAccessUnix {
	String fix(const String &p_path) const { return fix_path(p_path); }
};

Globals *globals = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
	fuzz_core_setup();
	CoreStringNames::create();
	globals = new Globals;
	globals->set_resource_path("/game");
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	if (p_size > 4096) {
		return 0;
	}
	String text = String::utf8((const char *)p_data, (int)p_size);

	String norm = DirAccess::normalize_path(text);
	if (DirAccess::normalize_path(norm) != norm) {
		fprintf(stderr, "paths: normalize_path is not idempotent\n");
		abort();
	}

	PathFile file;
	for (int kind = 0; kind < FileAccess::ACCESS_MAX; kind++) {
		String fixed = file.fix(text, (FileAccess::AccessType)kind);
		if (fixed.find("\\") != -1) {
			fprintf(stderr, "paths: a backslash survived fix_path\n");
			abort();
		}
	}
	PathDir dir;
	dir.fix(text);
	globals->globalize_path(text);
	return 0;
}
