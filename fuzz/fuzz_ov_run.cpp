// Scripts compiled and run: the input is script text whose single function
// "run" is called on a new instance. Oracle: the same script compiled from
// its compiled token buffer (the ".ovc" form) returns the same value and
// reports the same number of script errors.
//
// Only programs that end are run: no loops, no yield, no function besides
// "run", "run" named once, and no name that calls back into script code or
// grows values without bound (call, new, resize, range ...). What is left
// runs in time linear in its length, so the fuzzer sees no hang that is not
// a fault of the interpreter.

#include "core/globals.h"
#include "core/math/math_funcs.h"
#include "fuzz/fuzz_ovscript_setup.h"
#include "modules/ovscript/ov_compiler.h"
#include "modules/ovscript/ov_script.h"
#include "modules/ovscript/ov_tokenizer.h"
#include "modules/ovscript/register_types.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

static int script_errors = 0;

static void count_errors(void *, const char *, const char *, int, const char *, const char *, ErrorHandlerType p_type) {
	if (p_type == HANDLER_TYPE_SCRIPT) {
		script_errors++;
	}
}

static bool runnable(const String &p_code) {
	static const char *const refused[] = { "call", "callv", "call_deferred", "new", "resize", "connect",
		                                   "emit_signal", "set_script", "free", "funcref", "get_script", "set", "set_indexed", "notification",
		                                   "propagate_notification", nullptr };
	OVTokenizerText tk;
	tk.set_code(p_code);
	int funcs = 0;
	int runs = 0;
	for (int i = 0; i < 100000; i++) {
		OVTokenizer::Token t = tk.get_token();
		if (t == OVTokenizer::TK_EOF) {
			return funcs == 1 && runs == 1;
		}
		if (t == OVTokenizer::TK_ERROR || t == OVTokenizer::TK_FOR || t == OVTokenizer::TK_WHILE || t == OVTokenizer::TK_YIELD) {
			return false;
		}
		if (t == OVTokenizer::TK_FUNC) {
			funcs++;
		}
		if (t == OVTokenizer::TK_BUILT_IN_FUNC) {
			OVFunctions::Function f = tk.get_token_built_in_func();
			if (f == OVFunctions::GEN_RANGE || f == OVFunctions::RESOURCE_LOAD || f == OVFunctions::DICT2INST ||
			    f == OVFunctions::MATH_RANDOMIZE || f == OVFunctions::FUNC_FUNCREF || (f >= OVFunctions::TEXT_PRINT && f <= OVFunctions::TEXT_PRINTRAW) ||
			    f == OVFunctions::PRINT_STACK) {
				return false;
			}
		}
		if (t == OVTokenizer::TK_IDENTIFIER) {
			String id = tk.get_token_identifier();
			if (id == "run") {
				runs++;
			}
			for (const char *const *r = refused; *r; r++) {
				if (id == *r) {
					return false;
				}
			}
		}
		tk.advance();
	}
	return false;
}

// The value "run" returns, as text, and the script errors it reported;
// "<compile>" when the script does not compile.
static std::string run_once(OVParser &p_parser, int *r_errors) {
	Ref<OVScript> script = memnew(OVScript);
	OVCompiler compiler;
	if (compiler.compile(&p_parser, script.ptr()) != OK) {
		return "<compile>";
	}
	script->valid = true;
	script_errors = 0;
	Math::seed(1);
	Variant::CallError ce;
	Variant obj = script->_new(nullptr, 0, ce);
	Variant ret;
	if (obj.get_type() == Variant::OBJECT) {
		ret = obj.call("run");
	}
	*r_errors = script_errors;
	CharString cs = ret.get_construct_string().utf8();
	return std::string(cs.get_data() ? cs.get_data() : "");
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	static ErrorHandlerList handler;
	static bool ready = false;
	if (!ready) {
		ready = true;
		fuzz_ovscript_setup();
		memnew(Globals);
		register_ovscript_types();
		OVScriptLanguage::get_singleton()->init();
		handler.callback = count_errors;
		add_error_handler(&handler);
		_print_error_enabled = false;
	}
	String code = fuzz_text(p_data, p_size);
	if (!runnable(code)) {
		return 0;
	}
	OVParser text_parser;
	if (text_parser.parse(code, "res://", false, "res://fuzz.ov") != OK) {
		return 0;
	}
	int text_errors = 0;
	std::string from_text = run_once(text_parser, &text_errors);

	OVParser buffer_parser;
	if (buffer_parser.parse_bytecode(OVTokenizerBuffer::parse_code_string(code), "res://", "res://fuzz.ovc") != OK) {
		fprintf(stderr, "the compiled buffer of a parsed text does not parse\n");
		abort();
	}
	int buffer_errors = 0;
	std::string from_buffer = run_once(buffer_parser, &buffer_errors);
	if (from_text != from_buffer || text_errors != buffer_errors) {
		fprintf(stderr, "text: %s (%d errors)\nbuffer: %s (%d errors)\n", from_text.c_str(), text_errors,
		        from_buffer.c_str(), buffer_errors);
		abort();
	}
	return 0;
}
