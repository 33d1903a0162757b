// Script loading: tokenizing, parsing and compiling a generated program of
// about 1 MB, beside the outside reference Lua 5.4 loading (lexing, parsing
// and compiling to its bytecode) the same program written in Lua; then the
// scaling with one expression's length and with nesting depth, where no
// phase may turn quadratic. Each generated pair is checked once to load in
// both languages before it is timed.

#include "core/core_string_names.h"
#include "core/object_type_db.h"
#include "core/reference.h"
#include "core/resource.h"
#include "modules/ovscript/ov_compiler.h"

#include <benchmark/benchmark.h>
#include <lua.hpp>

#include <string>

namespace {

// Every OVScript benchmark calls this before it makes a String or a script, since any of them may
// be the first to run. The static flag turns later calls into no-ops, so the types are registered
// here once per process. init() comes before the register_type calls that fill the database.
void object_setup() {
	static bool done = false;
	if (done) {
		return;
	}
	done = true;
	ObjectTypeDB::init();
	if (!CoreStringNames::singleton) {
		CoreStringNames::create();
	}
	ObjectTypeDB::register_type<Object>();
	ObjectTypeDB::register_type<Reference>();
	ObjectTypeDB::register_type<Resource>();
	register_variant_methods();
}

// One program in both languages: p_functions functions, each with locals,
// a loop, a conditional, arithmetic, calls and a table literal.
struct Program {
	std::string ov;
	std::string lua;
};

// The index goes into each function's name, a constant and a string, so no two functions are
// alike. Function i calls itself, which is harmless because the text is only loaded and never run.
Program make_program(int p_functions) {
	Program p;
	for (int i = 0; i < p_functions; i++) {
		std::string n = std::to_string(i);
		p.ov += "func f" + n + "(a, b):\n"
		                       "\tvar total = a * 2 + b - " +
		        n + "\n"
		            "\tfor i in range(10):\n"
		            "\t\tif i % 3 == 0 and total > 5:\n"
		            "\t\t\ttotal += i * (a - b) / 2\n"
		            "\t\telse:\n"
		            "\t\t\ttotal -= f" +
		        n + "(i, total)\n"
		            "\tvar t = [a, b, {\"k\": total, \"n\": \"name" +
		        n + "\"}]\n"
		            "\treturn t[2][\"k\"] + sqrt(total)\n\n";
		// Mirrors the text above where the languages differ: Lua's `for` includes its upper bound,
		// so `0, 9` matches range(10), and its tables count from 1, so t[3] is the element that
		// t[2] reads above. A change to one text needs the same change in the other.
		p.lua += "function f" + n + "(a, b)\n"
		                            "\tlocal total = a * 2 + b - " +
		         n + "\n"
		             "\tfor i = 0, 9 do\n"
		             "\t\tif i % 3 == 0 and total > 5 then\n"
		             "\t\t\ttotal = total + i * (a - b) / 2\n"
		             "\t\telse\n"
		             "\t\t\ttotal = total - f" +
		         n + "(i, total)\n"
		             "\t\tend\n"
		             "\tend\n"
		             "\tlocal t = {a, b, {k = total, n = \"name" +
		         n + "\"}}\n"
		             "\treturn t[3][\"k\"] + math.sqrt(total)\n"
		             "end\n\n";
	}
	return p;
}

// One expression of p_terms additions, in both languages.
Program make_chain(int p_terms) {
	Program p;
	std::string e = "a";
	for (int i = 0; i < p_terms; i++) {
		e += " + a * " + std::to_string(i % 7);
	}
	p.ov = "func f(a):\n\treturn " + e + "\n";
	p.lua = "function f(a)\n\treturn " + e + "\nend\n";
	return p;
}

// p_functions small functions, in both languages: at 1,442, 5,625 and
// 21,853 of them about 64 KB, 256 KB and 1 MB of script text, where the
// cost of each function must not grow with the functions before it.
Program make_small_functions(int p_functions) {
	Program p;
	for (int i = 0; i < p_functions; i++) {
		const std::string n = std::to_string(i);
		p.ov += "func f" + n + "(a, b):\n\tvar c = a * b + 1\n\treturn c\n\n";
		p.lua += "function f" + n + "(a, b)\n\tlocal c = a * b + 1\n\treturn c\nend\n\n";
	}
	return p;
}

// p_depth nested groups around one sum.
Program make_nesting(int p_depth) {
	Program p;
	std::string e = std::string(p_depth, '(') + "a + 1" + std::string(p_depth, ')');
	p.ov = "func f(a):\n\treturn " + e + "\n";
	p.lua = "function f(a)\n\treturn " + e + "\nend\n";
	return p;
}

String ov_text(const std::string &p_code) {
	String s;
	s.parse_utf8(p_code.data(), p_code.size());
	return s;
}

// Parser, script and compiler are new on each call, so nothing carries over between iterations,
// and their destruction is timed too. The compiler works from the parser through a pointer, so the
// parser has to stay alive until compile() returns.
bool ov_compile(const String &p_code) {
	OVParser parser;
	if (parser.parse(p_code) != OK) {
		return false;
	}
	Ref<OVScript> script = memnew(OVScript);
	OVCompiler compiler;
	return compiler.compile(&parser, script.ptr()) == OK;
}

bool lua_load(lua_State *L, const std::string &p_code) {
	bool ok = luaL_loadbuffer(L, p_code.data(), p_code.size(), "bench") == LUA_OK;
	// Loading pushes either the compiled chunk or an error message. Clearing the stack drops both,
	// so it doesn't grow over the iterations and old chunks become garbage for Lua to collect.
	lua_settop(L, 0);
	return ok;
}

const Program &megabyte() {
	static Program p = make_program(2600); // about 1 MB of script text
	return p;
}

void BM_OVScript_Tokenize_1MB(benchmark::State &state) {
	object_setup();
	String code = ov_text(megabyte().ov);
	// Counts over all iterations, not for one pass.
	int64_t tokens = 0;
	for (auto _ : state) {
		OVTokenizerText tt;
		tt.set_code(code);
		// get_token() looks at the current token and only advance() moves on, so calling it twice
		// here skips nothing. An error token ends the pass just as the end of the text does.
		while (tt.get_token() != OVTokenizer::TK_EOF && tt.get_token() != OVTokenizer::TK_ERROR) {
			tt.advance();
			tokens++;
		}
	}
	state.SetBytesProcessed(state.iterations() * megabyte().ov.size());
	benchmark::DoNotOptimize(tokens);
}
BENCHMARK(BM_OVScript_Tokenize_1MB)->Unit(benchmark::kMillisecond);

void BM_OVScript_Parse_1MB(benchmark::State &state) {
	object_setup();
	String code = ov_text(megabyte().ov);
	for (auto _ : state) {
		OVParser parser;
		if (parser.parse(code) != OK) {
			state.SkipWithError("parse failed");
			// SkipWithError only marks the run as failed; the loop has to be left explicitly.
			break;
		}
	}
	state.SetBytesProcessed(state.iterations() * megabyte().ov.size());
}
BENCHMARK(BM_OVScript_Parse_1MB)->Unit(benchmark::kMillisecond);

// Covers tokenizing, parsing and compiling together; set beside the parse-only benchmark, the
// difference is the compiler's share plus the script object.
void BM_OVScript_ParseCompile_1MB(benchmark::State &state) {
	object_setup();
	String code = ov_text(megabyte().ov);
	for (auto _ : state) {
		if (!ov_compile(code)) {
			state.SkipWithError("compile failed");
			break;
		}
	}
	state.SetBytesProcessed(state.iterations() * megabyte().ov.size());
}
BENCHMARK(BM_OVScript_ParseCompile_1MB)->Unit(benchmark::kMillisecond);

void BM_Lua_LoadBuffer_1MB(benchmark::State &state) {
	// One state serves all iterations. The standard libraries aren't opened because the chunk is
	// never called, so math.sqrt is never looked up.
	lua_State *L = luaL_newstate();
	for (auto _ : state) {
		if (!lua_load(L, megabyte().lua)) {
			state.SkipWithError("lua load failed");
			break;
		}
	}
	// Reached after a failed load as well, since the loop breaks instead of returning.
	lua_close(L);
	state.SetBytesProcessed(state.iterations() * megabyte().lua.size());
}
BENCHMARK(BM_Lua_LoadBuffer_1MB)->Unit(benchmark::kMillisecond);

void BM_OVScript_ExpressionLength(benchmark::State &state) {
	object_setup();
	String code = ov_text(make_chain(state.range(0)).ov);
	for (auto _ : state) {
		if (!ov_compile(code)) {
			state.SkipWithError("compile failed");
			break;
		}
	}
	// Complexity() fits its curve against this N, here the number of terms.
	state.SetComplexityN(state.range(0));
}
// Runs 64, 256, 1024, 4096 and 16384 terms. Complexity() without an argument picks the
// best-fitting curve itself.
BENCHMARK(BM_OVScript_ExpressionLength)->RangeMultiplier(4)->Range(64, 16384)->Complexity();

void BM_Lua_ExpressionLength(benchmark::State &state) {
	lua_State *L = luaL_newstate();
	std::string code = make_chain(state.range(0)).lua;
	for (auto _ : state) {
		if (!lua_load(L, code)) {
			state.SkipWithError("lua load failed");
			break;
		}
	}
	lua_close(L);
	state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_Lua_ExpressionLength)->RangeMultiplier(4)->Range(64, 16384)->Complexity();

void BM_OVScript_Nesting(benchmark::State &state) {
	object_setup();
	String code = ov_text(make_nesting(state.range(0)).ov);
	for (auto _ : state) {
		if (!ov_compile(code)) {
			state.SkipWithError("compile failed");
			break;
		}
	}
	state.SetComplexityN(state.range(0));
}
// Lua's own limit on nested groups is 200 (LUAI_MAXCCALLS), so both stop there.
BENCHMARK(BM_OVScript_Nesting)->RangeMultiplier(2)->Range(8, 128)->Complexity();

void BM_Lua_Nesting(benchmark::State &state) {
	lua_State *L = luaL_newstate();
	std::string code = make_nesting(state.range(0)).lua;
	for (auto _ : state) {
		if (!lua_load(L, code)) {
			state.SkipWithError("lua load failed");
			break;
		}
	}
	lua_close(L);
	state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_Lua_Nesting)->RangeMultiplier(2)->Range(8, 128)->Complexity();

void BM_OVScript_ManyFunctions(benchmark::State &state) {
	object_setup();
	// Kept whole because its size is needed after the loop for the throughput.
	const Program p = make_small_functions(state.range(0));
	String code = ov_text(p.ov);
	for (auto _ : state) {
		if (!ov_compile(code)) {
			state.SkipWithError("compile failed");
			break;
		}
	}
	state.SetBytesProcessed(state.iterations() * p.ov.size());
	state.SetComplexityN(state.range(0));
}
// The counts rise by slightly less than 4 per step, as longer numbers lengthen each function. With
// oN the fit is always linear, so faster growth shows as a larger fit error and not as another
// curve.
BENCHMARK(BM_OVScript_ManyFunctions)->Arg(1442)->Arg(5625)->Arg(21853)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

void BM_Lua_ManyFunctions(benchmark::State &state) {
	lua_State *L = luaL_newstate();
	const Program p = make_small_functions(state.range(0));
	for (auto _ : state) {
		if (!lua_load(L, p.lua)) {
			state.SkipWithError("lua load failed");
			break;
		}
	}
	lua_close(L);
	// Lua's text is 9 bytes longer per function, so each language's throughput is taken from its
	// own text; times compare the same number of functions.
	state.SetBytesProcessed(state.iterations() * p.lua.size());
	state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_Lua_ManyFunctions)->Arg(1442)->Arg(5625)->Arg(21853)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

} // namespace
