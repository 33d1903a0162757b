// The compiled script buffer reader ("OVSC") on arbitrary bytes, and the
// parser over whatever it accepts.
// Oracles: a refused buffer leaves no tokens (every offset reads EOF); an
// accepted one ends with EOF, and every payload accessor of every token
// answers without a report (indices in range, built-ins and types valid);
// the parser over the bytes answers OK or a parse error with a message.

#include "core/error_macros.h"
#include "fuzz/fuzz_ovscript_setup.h"
#include "modules/ovscript/ov_parser.h"

#include <cstdlib>

namespace {

int reports = 0;

void count_report(void *, const char *, const char *, int, const char *, const char *, ErrorHandlerType) {
	reports++;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	fuzz_ovscript_setup();
	static ErrorHandlerList handler;
	static bool added = false;
	if (!added) {
		handler.callback = count_report;
		add_error_handler(&handler);
		added = true;
	}

	Vector<uint8_t> buf;
	buf.resize(p_size);
	for (size_t i = 0; i < p_size; i++) {
		buf[i] = p_data[i];
	}

	OVTokenizerBuffer tb;
	if (tb.set_code_buffer(buf) != OK) {
		if (tb.get_token() != OVTokenizer::TK_EOF || tb.get_token(1) != OVTokenizer::TK_EOF) {
			abort();
		}
	} else {
		reports = 0;
		for (int i = 0; i < (int)p_size + 1; i++) {
			OVTokenizer::Token t = tb.get_token();
			switch (t) {
				case OVTokenizer::TK_IDENTIFIER:
					tb.get_token_identifier();
					break;
				case OVTokenizer::TK_CONSTANT:
					tb.get_token_constant();
					break;
				case OVTokenizer::TK_BUILT_IN_FUNC:
					if (tb.get_token_built_in_func() >= OVFunctions::FUNC_MAX) {
						abort();
					}
					break;
				case OVTokenizer::TK_BUILT_IN_TYPE:
					if (tb.get_token_type() <= Variant::NIL || tb.get_token_type() >= Variant::VARIANT_MAX) {
						abort();
					}
					break;
				case OVTokenizer::TK_ERROR:
				case OVTokenizer::TK_CURSOR:
				case OVTokenizer::TK_EMPTY:
					abort();
				default:
					break;
			}
			tb.get_token_line();
			if (t == OVTokenizer::TK_EOF && tb.get_token(1) == OVTokenizer::TK_EOF) {
				break;
			}
			tb.advance();
		}
		if (reports) {
			abort();
		}
	}

	OVParser parser;
	Error err = parser.parse_bytecode(buf);
	if (err != OK && (err != ERR_PARSE_ERROR || parser.get_error().empty())) {
		abort();
	}
	return 0;
}
