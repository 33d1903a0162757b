// NodePath(const String&) on arbitrary text (read as UTF-8): parsing must
// never crash, and its text form must round-trip: parsing the text form gives
// a path with the same text form and the same names. The text form parses
// back to exactly the same path from the second round on; the first round may
// differ where the input ended in ":" ("a:s:" has the sub-name s and an empty
// property, and prints as "a:s", whose s is the property).

#include "core/node_path.h"
#include "core/ustring.h"
#include "fuzz/fuzz_core_setup.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
	fuzz_core_setup();
	// Refused texts are reported; keep the console quiet.
	return 0;
}

static void fail(const char *p_what) {
	fprintf(stderr, "node_path: %s\n", p_what);
	abort();
}

static bool same_names(const NodePath &p_a, const NodePath &p_b) {
	if (p_a.get_name_count() != p_b.get_name_count()) {
		return false;
	}
	for (int i = 0; i < p_a.get_name_count(); i++) {
		if (p_a.get_name(i) != p_b.get_name(i)) {
			return false;
		}
	}
	return true;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	if (p_size > 4096) {
		return 0;
	}
	String text = String::utf8((const char *)p_data, (int)p_size);
	NodePath path(text);
	String printed = path;
	if (path.is_empty() && printed.length() != 0) {
		fail("empty path with a text form");
	}

	NodePath again(printed);
	String reprinted = again;
	if (reprinted != printed) {
		fail("text form does not round-trip");
	}
	if (again.is_absolute() != path.is_absolute() || again.is_empty() != path.is_empty()) {
		fail("flags changed across the round trip");
	}
	if (!same_names(path, again)) {
		fail("names changed across the round trip");
	}

	NodePath third(reprinted);
	if (String(third) != reprinted || !same_names(third, again)) {
		fail("second round trip changed the text or the names");
	}
	if (third.hash() != again.hash() || third.get_subname_count() != again.get_subname_count()) {
		fail("second round trip changed the hash or the sub-names");
	}
	for (int i = 0; i < third.get_subname_count(); i++) {
		if (third.get_subname(i) != again.get_subname(i)) {
			fail("second round trip changed a sub-name");
		}
	}
	return 0;
}
