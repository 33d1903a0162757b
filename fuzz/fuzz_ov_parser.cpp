// The script parser on arbitrary text in its three modes (normal,
// validate-only, completion), and the compiler over every tree it accepts.
// Oracles: a parse answers OK or a parse error with a message at a line
// that exists; every compiled function passes the bytecode verifier (END
// last, valid opcodes and address kinds, indices in range, jumps inside the
// code), and a failed compilation carries a message.

#include "fuzz/fuzz_ovscript_setup.h"
#include "modules/ovscript/ov_compiler.h"
#include "tests/support/ovscript_listing.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	fuzz_ovscript_setup();
	String code = fuzz_text(p_data, p_size);
	int lines = 1;
	for (int i = 0; i < code.length(); i++) {
		lines += code[i] == '\n';
	}

	const bool modes[3][2] = { { false, false }, { true, false }, { false, true } };
	for (const auto &m : modes) {
		OVParser parser;
		Error err = parser.parse(code, "res://", m[0], "res://self.ovs", m[1]);
		if (err != OK) {
			if (err != ERR_PARSE_ERROR || parser.get_error().empty() || parser.get_error_line() < 0 || parser.get_error_line() > lines + 1) {
				abort();
			}
			continue;
		}
		if (m[0] || m[1]) {
			continue;
		}
		Ref<OVScript> script = memnew(OVScript);
		OVCompiler compiler;
		if (compiler.compile(&parser, script.ptr()) != OK) {
			if (compiler.get_error().empty()) {
				abort();
			}
			continue;
		}
		std::string fault = ov_listing::verify(script.ptr());
		if (!fault.empty()) {
			fprintf(stderr, "%s\n", fault.c_str());
			abort();
		}
	}
	return 0;
}
