// The script text tokenizer and the compiled buffer writer and reader, on
// arbitrary text.
// Oracles: the text tokenizer ends (EOF or an error that repeats) within
// one token per character plus one, with lines that never go back; and a
// text without a lexical error writes a buffer that the reader accepts and
// that replays the same tokens (kinds, payloads, lines). A string constant
// is stored in the value format, whose strings are read back up to their
// first zero byte like every UTF-8 text the engine decodes, so a literal
// holding "\u0000" comes back cut there.

#include "fuzz/fuzz_ovscript_setup.h"
#include "modules/ovscript/ov_tokenizer.h"

#include <cstdlib>

// The constant a buffer gives back for a text constant.
static Variant as_stored(const Variant &p_constant) {
	if (p_constant.get_type() != Variant::STRING) {
		return p_constant;
	}
	const String text = p_constant;
	for (int i = 0; i < text.length(); i++) {
		if (text[i] == 0) {
			return text.substr(0, i);
		}
	}
	return p_constant;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	fuzz_ovscript_setup();
	String code = fuzz_text(p_data, p_size);

	OVTokenizerText tt;
	tt.set_code(code);
	int last_line = 1;
	bool lexical_error = false;
	for (int i = 0;; i++) {
		if (i > code.length() + 1) {
			abort(); // more tokens than characters: the tokenizer does not advance
		}
		OVTokenizer::Token t = tt.get_token();
		if (tt.get_token_line() < last_line) {
			abort();
		}
		last_line = tt.get_token_line();
		if (t == OVTokenizer::TK_ERROR) {
			lexical_error = true;
			tt.advance();
			if (tt.get_token() != OVTokenizer::TK_ERROR) {
				abort(); // an error must repeat
			}
			break;
		}
		if (t == OVTokenizer::TK_EOF) {
			break;
		}
		if (t == OVTokenizer::TK_CURSOR || t == OVTokenizer::TK_EMPTY || t == OVTokenizer::TK_CASE) {
			abort(); // never made outside completion
		}
		tt.advance();
	}

	Vector<uint8_t> buf = OVTokenizerBuffer::parse_code_string(code);
	if (lexical_error) {
		if (!buf.empty()) {
			abort();
		}
		return 0;
	}
	if (buf.empty()) {
		return 0; // a table past 24 bits; refused with a report
	}

	OVTokenizerBuffer tb;
	if (tb.set_code_buffer(buf) != OK) {
		abort(); // the writer's own output must load
	}
	tt.set_code(code);
	while (true) {
		OVTokenizer::Token t = tt.get_token();
		if (tb.get_token() != t || tb.get_token_line() != tt.get_token_line()) {
			abort();
		}
		switch (t) {
			case OVTokenizer::TK_IDENTIFIER:
				if (tb.get_token_identifier() != tt.get_token_identifier()) {
					abort();
				}
				break;
			case OVTokenizer::TK_CONSTANT: {
				const Variant &a = tb.get_token_constant();
				const Variant b = as_stored(tt.get_token_constant());
				// NaN cannot come out of a literal, so values compare equal.
				if (a.get_type() != b.get_type() || !(a == b)) {
					abort();
				}
			} break;
			case OVTokenizer::TK_BUILT_IN_TYPE:
				if (tb.get_token_type() != tt.get_token_type()) {
					abort();
				}
				break;
			case OVTokenizer::TK_BUILT_IN_FUNC:
				if (tb.get_token_built_in_func() != tt.get_token_built_in_func()) {
					abort();
				}
				break;
			case OVTokenizer::TK_NEWLINE:
				if (tb.get_token_line_indent() != tt.get_token_line_indent()) {
					abort();
				}
				break;
			default:
				break;
		}
		if (t == OVTokenizer::TK_EOF) {
			break;
		}
		tt.advance();
		tb.advance();
	}
	return 0;
}
