// The bytecode compiler: listings of compiled scripts against golden files,
// compile errors at line and column, text and buffer compiling alike, and
// every output kept within the instruction format's invariants.
//
// The golden listings live in tests/data/ovscript/<name>.txt beside the
// script <name>.ovs; they were written by this test with
// ORVANE_UPDATE_GOLDEN=1 and checked by hand against the code layouts.

#include "core/script_debugger_local.h"
#include "modules/ovscript/ov_compiler.h"
#include "tests/support/ovscript_listing.h"
#include "tests/support/ovscript_test_support.h"
#include "tests/support/string_test_util.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string data_path(const std::string &p_name) {
	const char *root = getenv("ORVANE_SOURCE_DIR");
	return std::string(root && root[0] ? root : "../..") + "/tests/data/ovscript/" + p_name;
}

std::string read_file(const std::string &p_path) {
	std::ifstream in(p_path, std::ios::binary);
	std::stringstream ss;
	ss << in.rdbuf();
	return ss.str();
}

class OVCompilerTest : public OVScriptTest {
protected:
	static OVScriptLanguage *language;

	static void SetUpTestSuite() {
		ovscript_test_setup();
		language = memnew(OVScriptLanguage);
		language->_add_global("Reference", Ref<OVNativeClass>(memnew(OVNativeClass("Reference"))));
		language->_add_global("NotAClass", 5);
	}
	static void TearDownTestSuite() {
		memdelete(language);
		language = nullptr;
	}

	OVParser parser;
	OVCompiler compiler;
	Ref<OVScript> script;

	void SetUp() override {
		OVScriptTest::SetUp();
		script = Ref<OVScript>(memnew(OVScript));
	}
	void TearDown() override {
		script = Ref<OVScript>();
		OVScriptTest::TearDown();
	}

	// "OK", or the parse or compile message with its line and column.
	std::string compile(const std::string &p_code) {
		if (parser.parse(from_u8(p_code)) != OK) {
			return "parse: " + u8(parser.get_error());
		}
		if (compiler.compile(&parser, script.ptr()) != OK) {
			return u8(compiler.get_error()) + " @" + std::to_string(compiler.get_error_line()) + ":" + std::to_string(compiler.get_error_column());
		}
		std::string v = ov_listing::verify(script.ptr());
		return v.empty() ? "OK" : "invalid code: " + v;
	}
};

OVScriptLanguage *OVCompilerTest::language = nullptr;

} // namespace

TEST_F(OVCompilerTest, GoldenListings) {
	for (const char *name : { "expressions", "control", "classes" }) {
		std::string source = read_file(data_path(std::string(name) + ".ovs"));
		ASSERT_FALSE(source.empty()) << name;
		ASSERT_EQ(compile(source), "OK") << name;
		std::string listing = ov_listing::dump(script.ptr());
		for (const auto *E : ov_listing::by_name(script->subclasses)) {
			listing += "class " + u8(E->key()) + "\n" + ov_listing::dump(E->get().ptr());
		}
		std::string golden_path = data_path(std::string(name) + ".txt");
		if (getenv("ORVANE_UPDATE_GOLDEN")) {
			std::ofstream(golden_path, std::ios::binary) << listing;
		}
		EXPECT_EQ(listing, read_file(golden_path)) << name;
	}
}

TEST_F(OVCompilerTest, Errors) {
	const struct {
		const char *source;
		const char *error;
	} cases[] = {
		{ "func f():\n\treturn nothing\n", "Identifier not found: nothing @3:0" },
		{ "func f():\n\tbreak\n", "'break'' not within loop @3:0" },
		{ "func f():\n\tcontinue\n", "'continue' not within loop @3:0" },
		{ "var a\nvar a\n", "Member 'a' already exists (in current or parent class) @1:0" },
		{ "signal s\nsignal s\n", "Signal 's' redefined (in current or parent class) @1:0" },
		{ "var a setget nope\n", "Setter function 'nope' not found in class. @1:0" },
		{ "var a setget , st\nstatic func st():\n\tpass\n", "Getter function 'st' is static. @1:0" },
		{ "var x setget sx\nfunc sx(v):\n\tself.x = v\n", "Must use 'x' instead of 'self.x' in setter. @3:5" },
		{ "var x setget , gx\nfunc gx():\n\treturn self.x\n", "Must use 'x' instead of 'self.x' in getter. @3:12" },
		{ "extends Nowhere\n", "Unknown class: 'Nowhere' @1:0" },
		{ "extends NotAClass\n", "Global not a class: 'NotAClass' @1:0" },
		{ "extends A.B\n", "Invalid inheritance (unknown class+subclasses) @1:0" },
		{ "extends \"base.ovs\"\n", "Could not resolve relative path for parent class: base.ovs @1:0" },
		{ "extends \"res://no/such/file.ovs\"\n", "Could not load base class: res://no/such/file.ovs @1:0" },
		{ "class A:\n\tvar x\nclass B extends A.C:\n\tvar y\n", "Could not find subclass: C @3:8" },
		// Only locals, arguments and members are written: never a global,
		// a class constant or a constant of the function.
		{ "func f():\n\tReference = 1\n", "Can't assign to constant @3:0" },
		{ "class C:\n\tvar x\nfunc f():\n\tC = 1\n", "Can't assign to constant @5:0" },
		{ "func f(a):\n\t'abc'[a] = 1\n", "Can't assign to constant @3:0" },
	};
	ErrorCapture errors; // the resource loader reports the missing base
	for (const auto &c : cases) {
		EXPECT_EQ(compile(c.source), c.error) << c.source;
	}
}

// The compiled buffers of the scripts, byte for byte: the format is stored
// in shipped files and must not drift.
TEST_F(OVCompilerTest, GoldenBuffers) {
	for (const char *name : { "expressions", "control", "classes" }) {
		String source = from_u8(read_file(data_path(std::string(name) + ".ovs")));
		Vector<uint8_t> buf = OVTokenizerBuffer::parse_code_string(source);
		std::string bytes(buf.size() ? (const char *)buf.ptr() : "", buf.size());
		std::string golden_path = data_path(std::string(name) + ".ovc");
		if (getenv("ORVANE_UPDATE_GOLDEN")) {
			std::ofstream(golden_path, std::ios::binary) << bytes;
		}
		EXPECT_EQ(bytes, read_file(golden_path)) << name;
	}
}

// Compiling the parse of the compiled buffer gives the same code as
// compiling the parse of the text.
TEST_F(OVCompilerTest, BufferCompilesLikeText) {
	for (const char *name : { "expressions", "control", "classes" }) {
		String source = from_u8(read_file(data_path(std::string(name) + ".ovs")));
		ASSERT_EQ(parser.parse(source), OK);
		ASSERT_EQ(compiler.compile(&parser, script.ptr()), OK);
		std::string from_text = ov_listing::dump(script.ptr());

		ASSERT_EQ(parser.parse_bytecode(OVTokenizerBuffer::parse_code_string(source)), OK);
		Ref<OVScript> s2 = memnew(OVScript);
		ASSERT_EQ(compiler.compile(&parser, s2.ptr()), OK);
		// Lines agree; only the column-free initial lines could differ.
		EXPECT_EQ(ov_listing::dump(s2.ptr()), from_text) << name;
	}
}

TEST_F(OVCompilerTest, RecompileGivesSameTables) {
	const char *code = "signal s\nvar a = 1\nfunc f():\n\treturn a\n";
	ASSERT_EQ(compile(code), "OK");
	std::string first = ov_listing::dump(script.ptr());
	ASSERT_EQ(compile(code), "OK");
	EXPECT_EQ(ov_listing::dump(script.ptr()), first);
}

// A constant that holds NaN never equals itself: each use keeps its own
// slot, and the function's table is complete.
TEST_F(OVCompilerTest, NaNConstantsCompile) {
	const struct {
		const char *source;
		int nan_constants;
	} cases[] = {
		{ "func f():\n\treturn [0.0 / 0.0]\n", 1 },
		{ "func f():\n\tvar a = fmod(1, 0)\n\treturn fposmod(1, 0) + a + fmod(1, 0)\n", 3 },
		{ "func f():\n\treturn Vector2(0.0 / 0.0, 1)\n", 1 },
	};
	for (const auto &c : cases) {
		ASSERT_EQ(compile(c.source), "OK") << c.source;
		const Map<StringName, OVFunction *>::Element *E = script->member_functions.find("f");
		ASSERT_NE(E, nullptr);
		int nans = 0;
		for (int i = 0; i < E->get()->constants.size(); i++) {
			const Variant &v = E->get()->constants[i];
			if (v.get_type() == Variant::NIL) {
				ADD_FAILURE() << "empty constant slot " << i << " in " << c.source;
			}
			// A NaN anywhere in the value makes it unequal to itself.
			nans += v != v;
		}
		EXPECT_EQ(nans, c.nan_constants) << c.source;
	}
}

TEST_F(OVCompilerTest, LongChainsCompileInLinearSpace) {
	std::string code = "func f(a):\n\treturn a";
	for (int i = 0; i < 20000; i++) {
		code += i % 2 ? " + a" : " and a";
	}
	code += "\n";
	ASSERT_EQ(compile(code), "OK");
	const OVFunction *f = script->member_functions["f"];
	// Slot 0 holds a; every link of the chain works in slot 1.
	EXPECT_EQ(f->_stack_size, 2);
}

// The function table the interpreter's call sites check against is built
// once per compile, however many functions the script has: built again for
// each function, as it once was, compiling N functions cost N^2.
TEST_F(OVCompilerTest, FunctionTableIsBuiltOncePerCompile) {
	// The serial is the newest of all scripts' once this one has compiled:
	// the steps between its compiles count the rebuilds.
	ASSERT_EQ(compile("func f():\n\tpass\n"), "OK");
	std::vector<uint32_t> serial_steps;
	for (int functions : { 1, 10, 300 }) {
		std::string code;
		for (int i = 0; i < functions; i++) {
			code += "func f" + std::to_string(i) + "(a):\n\treturn a + " + std::to_string(i) + "\n";
		}
		const uint32_t before = script->_tables_serial;
		ASSERT_EQ(compile(code), "OK") << functions;
		EXPECT_EQ((int)script->_function_table.size(), functions + 1) << functions; // and the implicit _init
		serial_steps.push_back(script->_tables_serial - before);
	}
	EXPECT_EQ(serial_steps[1], serial_steps[0]);
	EXPECT_EQ(serial_steps[2], serial_steps[0]);
}

// Local variables' lifetime records exist only when a debugger does: one
// record when a name comes into scope, one when its block ends.
TEST_F(OVCompilerTest, StackDebugRecords) {
	const char *code = "func f(a):\n\tif a:\n\t\tvar x = 1\n\t\tvar y = 2\n\treturn a\n";
	ASSERT_EQ(compile(code), "OK");
	EXPECT_EQ(script->member_functions["f"]->stack_debug.size(), 0);

	{
		ScriptDebuggerLocal debugger;
		ASSERT_EQ(compile(code), "OK");
	}
	std::string records;
	for (const List<OVFunction::StackDebug>::Element *E = script->member_functions["f"]->stack_debug.front(); E; E = E->next()) {
		const OVFunction::StackDebug &sd = E->get();
		records += u8(sd.identifier) + (sd.added ? "+" : "-") + std::to_string(sd.pos) + "@" + std::to_string(sd.line) + " ";
	}
	// The argument at the start (it never leaves scope: the function's own
	// level is never closed); x and y come with their lines and go when the
	// if's body closes, at the line current then, in the names' map order.
	EXPECT_EQ(records.substr(0, 18), "a+0@0 x+1@3 y+2@4 ") << records;
	EXPECT_EQ(records.size(), std::string("a+0@0 x+1@3 y+2@4 x-1@4 y-2@4 ").size()) << records;
	EXPECT_NE(records.find("x-1@4"), std::string::npos) << records;
	EXPECT_NE(records.find("y-2@4"), std::string::npos) << records;
}
