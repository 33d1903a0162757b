// Comma-separated records read from a real file: the input is written to a
// scratch file and read back record by record with FileAccess::get_csv_line
// until the end, which must come (no hang) without a crash or overrun.

#include "core/os/file_access.h"
#include "core/os/memory.h"
#include "fuzz/fuzz_core_setup.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

namespace {

std::string scratch_path;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
	fuzz_core_setup();
	scratch_path = "/tmp/orvane_fuzz_csv_" + std::to_string(getpid());
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	if (p_size > 8192) {
		return 0;
	}
	FILE *out = fopen(scratch_path.c_str(), "wb");
	if (!out) {
		return 0;
	}
	fwrite(p_data, 1, p_size, out);
	fclose(out);

	FileAccess *f = FileAccess::open(String(scratch_path.c_str()), FileAccess::READ);
	if (!f) {
		abort();
	}
	// Every record consumes at least one byte or reaches the end.
	size_t records = 0;
	while (!f->eof_reached()) {
		Vector<String> fields = f->get_csv_line();
		if (fields.size() < 1) {
			abort();
		}
		if (++records > p_size + 1) {
			abort();
		}
	}
	memdelete(f);
	return 0;
}
