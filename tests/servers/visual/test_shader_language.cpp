// The shading language front end: the token dump, then whole programs
// through `compile`, each row giving either the tree printed back in a
// compact prefix form or the exact error code, message and line.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "core/color.h"
#include "core/math/plane.h"
#include "servers/visual/shader_language.h"
#include "tests/support/child_process.h"
#include "tests/support/core_test_support.h"
#include "tests/support/string_test_util.h"

namespace {

// Renders a compiled shader as one line of text so that tests can compare whole trees with plain
// string equality. Source goes through `run`, which hands `print_program` to `compile` as the
// callback; that walks the finished program with `dump` and `dump_value` and fills the string
// `run` returns. A failed compile yields a string too, with code, line and message, so a table row
// needs one expected value for either outcome. The remaining tests call the tokenizer, the type
// helpers or `compile` directly, for what the printed form can't show: tokens kept before an
// error, parent links, the callback's result and the keyword order.
typedef ShaderLanguage SL;

// Goes through the engine's own number formatting, so expected strings carry its spelling: a whole
// value keeps its fraction, as in "6.0" for 2.0 * 3.0.
std::string num(real_t p_value) {
	return u8(String::num_real(p_value));
}

// Declared ahead because `dump_list` and `dump` call each other.
std::string dump(SL::Node *p_node);

// Puts a space before each entry, not between entries, so the result can be appended straight
// after an operator or callee name. An empty range adds nothing, which is how a bare `return;`
// prints as "(return)". `p_from` lets a caller skip a callee it has already printed.
std::string dump_list(const Vector<SL::Node *> &p_nodes, int p_from) {
	std::string out;
	for (int i = p_from; i < p_nodes.size(); i++) {
		out += " " + dump(p_nodes[i]);
	}
	return out;
}

std::string dump_value(const Variant &p_value) {
	// The value's own type picks the form, not the declared shader type. Types without a case
	// print just their type name, so the default of a `mat3` shows as "Matrix3" and that of a
	// texture uniform as "RID"; the rows therefore check the kind of such a value, not its
	// contents.
	switch (p_value.get_type()) {
		case Variant::BOOL: return bool(p_value) ? "true" : "false";
		case Variant::REAL: return num(double(p_value));
		case Variant::VECTOR2: {
			const Vector2 v = p_value;
			return "v2(" + num(v.x) + "," + num(v.y) + ")";
		}
		case Variant::VECTOR3: {
			const Vector3 v = p_value;
			return "v3(" + num(v.x) + "," + num(v.y) + "," + num(v.z) + ")";
		}
		// A vec4 constant is carried as a plane: the normal holds the first three components and
		// `d` the fourth, so `vec4(vec2(1.0, 2.0), 3.0, 4.0)` prints as v4(1.0,2.0,3.0,4.0).
		case Variant::PLANE: {
			const Plane p = p_value;
			return "v4(" + num(p.normal.x) + "," + num(p.normal.y) + "," + num(p.normal.z) + "," + num(p.d) + ")";
		}
		// Keeps its own prefix because the declared type can't tell the two apart: a `color`
		// uniform prints as "uniform vec4", and only "color(" against "v4(" shows that its default
		// is a Color.
		case Variant::COLOR: {
			const Color c = p_value;
			return "color(" + num(c.r) + "," + num(c.g) + "," + num(c.b) + "," + num(c.a) + ")";
		}
		default: return u8(Variant::get_type_name(p_value.get_type()));
	}
}

// Prefix form: (op args), (call f args), {statements}, (if c a b), names
// and constants as themselves; a null branch is "_".
std::string dump(SL::Node *p_node) {
	// Has to come before `type` is read. A null reaches this point from an empty statement, as in
	// `if (true) ;`, which prints as "(if true _)".
	if (!p_node) {
		return "_";
	}
	switch (p_node->type) {
		case SL::Node::TYPE_BLOCK: {
			const SL::BlockNode *b = static_cast<SL::BlockNode *>(p_node);
			std::string out = "{";
			for (const List<SL::Node *>::Element *E = b->statements.front(); E; E = E->next()) {
				// The separator depends on being the first element, so an empty block prints as
				// "{}" and no block has a stray space after its brace.
				out += (E == b->statements.front() ? "" : " ") + dump(E->get());
			}
			return out + "}";
		}
		case SL::Node::TYPE_VARIABLE:
			return u8(static_cast<SL::VariableNode *>(p_node)->name);
		case SL::Node::TYPE_CONSTANT:
			return dump_value(static_cast<SL::ConstantNode *>(p_node)->value);
		case SL::Node::TYPE_OPERATOR: {
			SL::OperatorNode *o = static_cast<SL::OperatorNode *>(p_node);
			// For calls and constructors the first argument is the callee itself, so it takes the
			// place of the operator name: `f(y)` prints as "(f y)" and `vec3(x)` as "(vec3 x)".
			if (o->op == SL::OP_CALL || o->op == SL::OP_CONSTRUCT) {
				return "(" + dump(o->arguments[0]) + dump_list(o->arguments, 1) + ")";
			}
			// Unary and binary operators share this form and differ only in the number of
			// arguments: `-a * b` gives "(* (- a) b)", which also shows that the prefix binds
			// tighter.
			return std::string("(") + SL::op_names[o->op] + dump_list(o->arguments, 0) + ")";
		}
		case SL::Node::TYPE_CONTROL_FLOW: {
			SL::ControlFlowNode *c = static_cast<SL::ControlFlowNode *>(p_node);
			// Any flow operation other than `if` prints as "return", so a new kind of flow node
			// needs its own case here or it will be mistaken for one. The statements of an `if`
			// are the condition, the branch and, when present, the else branch.
			return std::string(c->flow_op == SL::FLOW_OP_IF ? "(if" : "(return") + dump_list(c->statements, 0) + ")";
		}
		case SL::Node::TYPE_MEMBER: {
			SL::MemberNode *m = static_cast<SL::MemberNode *>(p_node);
			// The owner can be any expression, not just a name: `tex(TEXTURE, UV).rgb` prints as
			// "(tex TEXTURE UV).rgb".
			return dump(m->owner) + "." + u8(m->name);
		}
		default:
			return "?";
	}
}

// Uniforms (in declaration order), functions, then the main block.
Error print_program(void *p_out, SL::ProgramNode *p_program) {
	// The callback signature passes user data untyped; this must be the `std::string` whose
	// address `run` gave to `compile`.
	std::string &out = *static_cast<std::string *>(p_out);
	// The map is walked in key order, which need not be declaration order, so each text goes into
	// the slot given by the uniform's `order` and the slots are joined afterwards. `at` throws if
	// an order falls outside 0 to size - 1, rather than writing past the end.
	std::vector<std::string> uniforms(p_program->uniforms.size());
	for (const Map<StringName, SL::Uniform>::Element *E = p_program->uniforms.front(); E; E = E->next()) {
		uniforms.at(E->value().order) = "uniform " + u8(SL::get_datatype_name(E->value().type)) + " " + u8(E->key()) + "=" + dump_value(E->value().default_value) + " ";
	}
	for (const std::string &u : uniforms) {
		out += u;
	}
	// Functions print in the order they are stored, each followed by a space, so the main block is
	// always the last item, even when it is just "{}".
	for (int i = 0; i < p_program->functions.size(); i++) {
		const SL::FunctionNode *f = p_program->functions[i].function;
		out += u8(SL::get_datatype_name(f->return_type)) + " " + u8(f->name) + "(";
		for (int j = 0; j < f->arguments.size(); j++) {
			out += (j ? "," : "") + u8(SL::get_datatype_name(f->arguments[j].type)) + " " + u8(f->arguments[j].name);
		}
		out += ")" + dump(f->body) + " ";
	}
	out += dump(p_program->body);
	// `compile` passes the callback's result on to its caller, so anything but OK here would make
	// `run` report a valid program as an error.
	return OK;
}

// The tree printed back, or "error <code> line <n>: <message>".
std::string run(const std::string &p_code, SL::ShaderType p_type = SL::SHADER_MATERIAL_FRAGMENT) {
	ErrorCapture errors;
	std::string out;
	String message;
	// Start at -1, a value no row expects, so a failure that left the line unset would show up in
	// the compared text.
	int line = -1;
	int col = -1;
	const Error err = SL::compile(from_u8(p_code), p_type, print_program, &out, &message, &line, &col);
	if (err != OK) {
		// On a failed compile the column is expected to be written as 0, whatever the line is.
		EXPECT_EQ(col, 0) << p_code;
		// The code is printed as a number, so the expected strings depend on the values of the
		// `Error` enum: renumbering it changes every error row.
		return "error " + std::to_string(err) + " line " + std::to_string(line) + ": " + u8(message);
	}
	return out;
}

std::string repeat(const std::string &p_text, int p_count) {
	std::string out;
	for (int i = 0; i < p_count; i++) {
		out += p_text;
	}
	return out;
}

} // namespace

TEST(ShaderLanguageTest, TokenDump) {
	struct Case {
		const char *code;
		const char *dump;
	};
	const Case cases[] = {
		{ "float x = 1.5;", "TYPE_FLOAT:0:0:\nINDENTIFIER:0:0:x\nOP_ASSIGN:0:0:\nREAL_CONSTANT:0:0:1.5\nSEMICOLON:0:0:\n" },
		{ "true", "TRUE:0:0:\n" },
		{ "a/**/b", "INDENTIFIER:0:0:a\nINDENTIFIER:0:0:b\n" },
		{ "a/*", "INDENTIFIER:0:0:a\n" },
		{ "a/* b\n c", "INDENTIFIER:0:0:a\n" },
		{ "/*\n\n*/b // c\nd", "INDENTIFIER:2:0:b\nINDENTIFIER:3:0:d\n" },
		{ "a+=b<=c!=d&&e||!f/=g", "INDENTIFIER:0:0:a\nOP_ASSIGN_ADD:0:0:\nINDENTIFIER:0:0:b\nOP_LESS_EQUAL:0:0:\nINDENTIFIER:0:0:c\nOP_NOT_EQUAL:0:0:\nINDENTIFIER:0:0:d\nOP_AND:0:0:\nINDENTIFIER:0:0:e\nOP_OR:0:0:\nOP_NOT:0:0:\nINDENTIFIER:0:0:f\nOP_ASSIGN_DIV:0:0:\nINDENTIFIER:0:0:g\n" },
		{ "1e-5 1.5e3 .5 0x1A0", "REAL_CONSTANT:0:0:1e-5\nREAL_CONSTANT:0:0:1.5e3\nREAL_CONSTANT:0:0:.5\nREAL_CONSTANT:0:0:0x1A0\n" },
		// The sign belongs to the exponent only right after its "e".
		{ "1e5-2", "REAL_CONSTANT:0:0:1e5\nOP_SUB:0:0:\nREAL_CONSTANT:0:0:2\n" },
		{ "1-2", "REAL_CONSTANT:0:0:1\nOP_SUB:0:0:\nREAL_CONSTANT:0:0:2\n" },
		{ "1.0f 1E5", "REAL_CONSTANT:0:0:1.0\nINDENTIFIER:0:0:f\nREAL_CONSTANT:0:0:1\nINDENTIFIER:0:0:E5\n" },
		{ "vec3.x a.5", "TYPE_VEC3:0:0:\nPERIOD:0:0:\nINDENTIFIER:0:0:x\nINDENTIFIER:0:0:a\nREAL_CONSTANT:0:0:.5\n" },
		{ "0x1F", "Invalid numeric constant" },
		{ "0xe1", "Invalid numeric constant" },
		{ "0x1.5", "Invalid numeric constant" },
		{ "1.2.3", "Invalid numeric constant" },
		{ "1e5.0", "Invalid numeric constant" },
		{ "10x", "Invalid numeric constant" },
		{ "1e", "Invalid numeric constant" },
		{ "1e+", "Invalid numeric constant" },
		{ "a[0]", "Tokenizer: Unknown character #91: '['" },
		{ "#", "Tokenizer: Unknown character #35: '#'" },
		{ "a & b", "Unknown character" },
		{ "a | b", "Unknown character" },
		{ "\x01", "Tokenizer: Unknown character #1" },
		{ "\xc3\xa9", "Tokenizer: Unknown character #233: '\xc3\xa9'" },
	};
	for (const Case &c : cases) {
		// The source is decoded from UTF-8 first, which is why the two bytes \xc3\xa9 are reported
		// as the single character 233.
		EXPECT_EQ(u8(SL::lex_debug(from_u8(c.code))), c.dump) << c.code;
	}
	// Built by hand because a C string in the table would end at the NUL. The message stops after
	// "#0", without the quoted character that printable ones get.
	String with_nul = "a";
	with_nul += CharType(0);
	with_nul += "b";
	EXPECT_EQ(u8(SL::lex_debug(with_nul)), "Tokenizer: Unknown character #0");
}

TEST(ShaderLanguageTest, TokenizerReportsLineAndKeepsTokensBeforeTheError) {
	Vector<SL::Token> tokens;
	String error;
	int line = -1;
	// Deliberately not 0 or -1, so that the check below can tell an untouched column from one that
	// was written.
	int col = 7;
	EXPECT_EQ(SL::tokenize(from_u8("a\nb\n%"), &tokens, &error, &line, &col), ERR_COMPILATION_FAILED);
	EXPECT_EQ(u8(error), "Tokenizer: Unknown character #37: '%'");
	// Zero-based: the offending character is on the third line.
	EXPECT_EQ(line, 2);
	EXPECT_EQ(col, 7); // never written
	// `a` and `b` stay in the output although the call failed.
	EXPECT_EQ(tokens.size(), 2);
	int chars = 0;
	// With no text and a length of 0 the reader has to answer with an error token, without
	// following the pointer.
	EXPECT_EQ(SL::read_token(nullptr, 0, line, chars).type, SL::TK_ERROR);
}

// Each row names its shader type because the built-in names depend on it: `float VERTEX;` is a
// duplicate identifier in a material fragment shader but an ordinary variable in a post-process
// one.
TEST(ShaderLanguageTest, Programs) {
	struct Case {
		const char *code;
		const char *result;
		SL::ShaderType type;
	};
	const SL::ShaderType FRAG = SL::SHADER_MATERIAL_FRAGMENT;
	// A declaration without an initializer still prints an assignment of its zero value, so `float
	// x;` gives "(= x 0.0)". Scalar arithmetic on constants is folded, as 1e5-2 becomes 99998.0,
	// while a sum of two vec4 constants and a division by zero stay as operator nodes. A vector
	// constructor with constant arguments becomes a constant, but a matrix constructor remains a
	// construct node.
	const Case cases[] = {
		{ "", "{}", FRAG },
		// Declarations, defaults and folding.
		{ "float x; x = x + 1.0;", "{(= x 0.0) (= x (+ x 1.0))}", FRAG },
		{ "uniform float k = 2.0 * 3.0; uniform float k2;", "uniform float k=6.0 uniform float k2=0.0 {}", FRAG },
		{ "uniform color c = vec4(1.0, 0.5, 0.25, 1.0); uniform color d; uniform texture t;", "uniform vec4 c=color(1.0,0.5,0.25,1.0) uniform vec4 d=color(0.0,0.0,0.0,1.0) uniform texture t=RID {}", FRAG },
		{ "bool a = 2.0 < 3.0; bool b = !true;", "{(= a true) (= b false)}", FRAG },
		{ "vec3 v = vec3(1.0); vec4 w = vec4(vec2(1.0, 2.0), 3.0, 4.0);", "{(= v v3(1.0,1.0,1.0)) (= w v4(1.0,2.0,3.0,4.0))}", FRAG },
		{ "mat2 m = mat2(vec2(1.0, 0.0), vec2(0.0, 1.0));", "{(= m (mat2 v2(1.0,0.0) v2(0.0,1.0)))}", FRAG },
		{ "color c = vec4(0.5);", "{(= c v4(0.5,0.5,0.5,0.5))}", FRAG },
		{ "float h = 0x1A0; float e = 1e5-2; float s = .5;", "{(= h 416.0) (= e 99998.0) (= s 0.5)}", FRAG },
		// Vector arithmetic on constants is valid, folded or not.
		{ "vec4 v = vec4(1.0) + vec4(2.0);", "{(= v (+ v4(1.0,1.0,1.0,1.0) v4(2.0,2.0,2.0,2.0)))}", FRAG },
		{ "float z = 1.0 / 0.0;", "{(= z (/ 1.0 0.0))}", FRAG },
		{ "bool b = bool(true);", "{(= b (bool true))}", FRAG },
		// Expressions: priorities, prefixes, members, calls.
		{ "float a; float b; a = -a * b;", "{(= a 0.0) (= b 0.0) (= a (* (- a) b))}", FRAG },
		{ "float a; float b; float c; a = b + c * a - b;", "{(= a 0.0) (= b 0.0) (= c 0.0) (= a (- (+ b (* c a)) b))}", FRAG },
		{ "bool a; bool b; a = !!b || a && b == a;", "{(= a false) (= b false) (= a (|| (! (! b)) (&& a (== b a))))}", FRAG },
		{ "vec3 v; vec2 w = v.xg; float f = -v.x;", "{(= v v3(0.0,0.0,0.0)) (= w v.xg) (= f (- v.x))}", FRAG },
		{ "mat3 m; vec3 c = m.y; c *= m;", "{(= m Matrix3) (= c m.y) (*= c m)}", FRAG },
		{ "vec3 x; mat4 m; x = m * x;", "{(= x v3(0.0,0.0,0.0)) (= m Transform) (= x (* m x))}", FRAG },
		{ "vec2 a; vec2 b; bool c = a == b;", "{(= a v2(0.0,0.0)) (= b v2(0.0,0.0)) (= c (== a b))}", FRAG },
		{ "COLOR = vec4(tex(TEXTURE, UV).rgb, 1.0);", "{(= COLOR (vec4 (tex TEXTURE UV).rgb 1.0))}", SL::SHADER_CANVAS_ITEM_FRAGMENT },
		{ "OUT_COLOR = IN_COLOR * TIME;", "{(= OUT_COLOR (* IN_COLOR TIME))}", SL::SHADER_POST_PROCESS },
		{ "float a; (a);", "{(= a 0.0) a}", FRAG },
		// Statements and functions.
		{ "if (true) ;", "{(if true _)}", FRAG },
		{ "float a; float b; float c; if (a < b) { c = 1.0; } else c = 2.0;", "{(= a 0.0) (= b 0.0) (= c 0.0) (if (< a b) {(= c 1.0)} (= c 2.0))}", FRAG },
		{ "{ float a; { a = 1.0; } }", "{{(= a 0.0) {(= a 1.0)}}}", FRAG },
		{ "float f(, float x) { return x; } float g(float x float y) { return f(y); }", "float f(float x){(return x)} float g(float x,float y){(return (f y))} {}", FRAG },
		{ "float a(float x) { return x; } vec3 b(float x) { return vec3(x); } vec3 v = b(1.0);", "float a(float x){(return x)} vec3 b(float x){(return (vec3 x))} {(= v (b 1.0))}", FRAG },
		{ "void f() { return; }", "void f(){(return)} {}", FRAG },
		// Errors: the message and the line of the token at the failure.
		{ "uniform float k = 1.0; uniform float k2 = k;", "error 43 line 0: Uniform can only be initialized to a constant.", FRAG },
		{ "uniform float u = vec2(1.0);", "error 43 line 0: Invalid initializer for uniform: u", FRAG },
		{ "uniform vec4 u = true;", "error 43 line 0: Invalid initializer for uniform: u", FRAG },
		{ "float a, b;", "error 43 line 0: Identifier Expected", FRAG },
		{ "\n\nfloat a, b;", "error 43 line 2: Identifier Expected", FRAG },
		{ "texture t;", "error 43 line 0: Cannot Declare a Non-Uniform Texture", FRAG },
		{ "cubemap t;", "error 43 line 0: Cannot Declare a Non-Uniform Cubemap", FRAG },
		{ "void v;", "error 43 line 0: Cannot Declare a 'void' Variable", FRAG },
		{ "float a float b;", "error 43 line 0: Expected ';'", FRAG },
		{ "float x; if (x) { }", "error 43 line 0: Expression for 'if' is not boolean", FRAG },
		{ "float a; float b; float c; if (a < b) c = 1.0;\nelse c = 2.0;", "error 43 line 1: Error parsing expression, misplaced: CF_ELSE", FRAG },
		{ "float f(float x) { if (x > 0.0) { return x; } }", "error 43 line 0: Function must return a value (use the main block)", FRAG },
		{ "float f(float x, float x) { return x; }", "error 42 line 0: Duplicate Argument Identifier: x", FRAG },
		{ "float f(float x,) { return x; }", "error 43 line 0: Expected Identifier or ')' following ','", FRAG },
		{ "float f(void x) { return x; }", "error 43 line 0: Invalid Argument Type", FRAG },
		{ "float f(float) { return 1.0; }", "error 43 line 0: Expected Argument Identifier", FRAG },
		{ "float f(float x) return x;", "error 43 line 0: Expected '{'", FRAG },
		{ "float f(float x) { return true; }", "error 43 line 0: Invalid type for 'return' expression", FRAG },
		{ "float sin(float x) { return x; }", "error 43 line 0: Duplicate Identifier (existing variable/builtin/function): sin", FRAG },
		{ "{ float f(float x) { return x; } }", "error 43 line 0: Misplaced function", FRAG },
		{ "float f(float x) { return f(x); }", "error 43 line 0: Invalid arguments to function/constructor: f", FRAG },
		{ "float y = f(1.0); float f(float x) { return x; }", "error 43 line 0: Unknown identifier in expression: f", FRAG },
		{ "return 1.0;", "error 43 line 0: 'return' must be inside a function", FRAG },
		{ "void f() { return x; }", "error 43 line 0: Expected ';'", FRAG },
		{ "float s = sin(1.0, 2.0);", "error 43 line 0: Invalid arguments to function/constructor: sin", FRAG },
		{ "vec3 v = vec3(1.0, 2.0);", "error 43 line 0: Invalid arguments to function/constructor: vec3", FRAG },
		{ "float s = sin(1.0,);", "error 43 line 0: Expression expected", FRAG },
		{ "float s = sin(1.0;", "error 43 line 0: Expected ',' or ')'", FRAG },
		{ "bool b = -true;", "error 43 line 0: Invalid argument to unary operator -: bool", FRAG },
		{ "float f = 1.0 + true;", "error 43 line 0: Invalid arguments to operator +: float and bool", FRAG },
		{ "vec3 x; mat4 m; x = x * m;", "error 43 line 0: Invalid arguments to operator *: vec3 and mat4", FRAG },
		{ "float a; float b; float c; a = b = c;", "error 43 line 0: Invalid arguments to operator =: void and float", FRAG },
		{ "float x = x;", "error 43 line 0: Nonexistent identifier in expression: x", FRAG },
		{ "float sin;", "error 43 line 0: Duplicate Identifier (existing variable/function): sin", FRAG },
		{ "float VERTEX;", "error 43 line 0: Duplicate Identifier (existing variable/function): VERTEX", FRAG },
		{ "float VERTEX;", "{(= VERTEX 0.0)}", SL::SHADER_POST_PROCESS },
		{ "vec3 v; vec3 f = v.xyz.x;", "error 43 line 0: Expected ';'", FRAG },
		{ "vec3 v; float f = v.w;", "error 43 line 0: Invalid member for expression: .w", FRAG },
		{ "mat3 m; vec3 c = m.xy;", "error 43 line 0: Invalid member for expression: .xy", FRAG },
		{ "vec3 v; float f = v.;", "error 43 line 0: Expected identifier as member", FRAG },
		{ "float f = (1.0;", "error 43 line 0: Expected ')' in expression", FRAG },
		{ "float f = void;", "error 43 line 0: Void value not allowed in Expression", FRAG },
		{ "if (true {", "error 43 line 0: Expected ')' after expression", FRAG },
		{ "if true", "error 43 line 0: Expected '(' after 'if'", FRAG },
		{ "{ uniform float u; }", "error 43 line 0: Uniform only allowed in main program body.", FRAG },
		{ "{", "error 43 line 0: Unexpected End of File", FRAG },
		{ "}", "error 43 line 0: Unexpected '}'", FRAG },
		{ "float f = 1.0 +;", "error 43 line 0: Error parsing expression, misplaced: SEMICOLON", FRAG },
		{ "float f = 0x1F;", "error 36 line 0: Invalid numeric constant", FRAG },
		{ "float f = 1e999;", "error 43 line 0: Invalid numeric constant", FRAG },
		
		{ "\n%", "error 36 line 1: Tokenizer: Unknown character #37: '%'", FRAG },
		// Internal-consistency failures carry no message.
		{ "bool a; bool b; a ! b;", "error 47 line 0: ", FRAG },
		{ "vec4 t = texture(1.0);", "error 47 line 0: ", FRAG },
	};
	for (const Case &c : cases) {
		EXPECT_EQ(run(c.code, c.type), c.result) << c.code;
	}
	// The literal is 16 to the power 300, or 2 to the power 1200, beyond the largest double (just
	// under 2 to the power 1024). It is well formed as a token, so the refusal comes with the
	// parser's code 43, not with the 36 that a malformed number such as 0x1F gets.
	EXPECT_EQ(run("float f = 0x1" + repeat("0", 300) + ";"), "error 43 line 0: Invalid numeric constant");
}

// Hostile nesting is refused before it can exhaust the stack of the parser
// or of a consumer walking the tree; ordinary depths pass.
TEST(ShaderLanguageTest, NestingLimits) {
	const std::string deep = "error 43 line 0: Nesting too deep";
	EXPECT_EQ(run("float x = " + repeat("(", 200) + "1.0" + repeat(")", 200) + ";"), deep);
	// The braces are never closed, so this also requires the depth check to fire before the parser
	// reaches the end and reports an unexpected end of file.
	EXPECT_EQ(run(repeat("{", 200)), deep);
	EXPECT_EQ(run(repeat("if (true) ", 200) + ";"), deep);
	EXPECT_EQ(run("float x = " + repeat("sin(", 200) + "1.0" + repeat(")", 200) + ";"), deep);
	// The source has no nesting at all, but a left-associative chain makes a tree one level deeper
	// with every `+`, so the height of the tree has to be limited as well as the parser's
	// recursion.
	EXPECT_EQ(run("float x; x = x" + repeat(" + x", 300) + ";"), deep);
	// Prefix operators stack one node per sign, so a run of them deepens the tree without a single
	// bracket.
	EXPECT_EQ(run("float x; x = " + repeat("-", 600) + "x;"), deep);
	// Parentheses leave no node behind: forty pairs reduce to the bare constant.
	EXPECT_EQ(run("float x = " + repeat("(", 40) + "1.0" + repeat(")", 40) + ";"), "{(= x 1.0)}");
	// Only the start is compared, which is enough to tell nested blocks from the "error" text a
	// refusal would give.
	EXPECT_EQ(run(repeat("{", 40) + repeat("}", 40)).substr(0, 3), "{{{");
	// Constant chains fold as they go and stay one leaf high.
	EXPECT_EQ(run("float x = 1.0" + repeat(" + 1.0", 2000) + ";"), "{(= x 2001.0)}");
	// The accepted counterpart of the 300-term chain above. The text searched for is the innermost
	// part of a left-leaning tree, so this checks the grouping too; a refusal would return an
	// error string that doesn't contain it.
	EXPECT_NE(run("float x; x = x" + repeat(" + x", 200) + ";").find("(+ (+ x x) x)"), std::string::npos);
}

// Checks what the printed form can't show: the parent links, the computed types and the way
// `compile` treats its callback.
TEST(ShaderLanguageTest, CallbackResultAndTreeInvariants) {
	struct Check {
		static Error callback(void *p_ud, SL::ProgramNode *p_program) {
			// The callback is a static function and can't capture, so the counter in the test body
			// arrives through the user data pointer.
			int &calls = *static_cast<int *>(p_ud);
			calls++;
			// The program is the root. The main block points to it and a function's body points to
			// its function, so walking up from either one ends here.
			EXPECT_EQ(p_program->parent, nullptr);
			EXPECT_EQ(p_program->body->parent, p_program);
			EXPECT_TRUE(p_program->builtin_variables.has("TIME"));
			const SL::FunctionNode *f = p_program->functions[0].function;
			// The type of a function node is its return type. The cast is needed because the
			// program holds the function as const while the helper takes a plain pointer.
			EXPECT_EQ(SL::compute_node_type(const_cast<SL::FunctionNode *>(f)), SL::TYPE_VEC3);
			EXPECT_EQ(f->body->parent, f);
			{
				// Scoped tightly so that the count covers this one call: a block has no type, and
				// asking for it gives void along with exactly one reported error.
				ErrorCapture errors;
				EXPECT_EQ(SL::compute_node_type(p_program->body), SL::TYPE_VOID);
				EXPECT_EQ(errors.count(), 1u);
			}
			EXPECT_EQ(p_program->body->variables["v"], SL::TYPE_VEC4); // "color" is vec4
			// An arbitrary failure code that a good parse would not produce, so seeing it come
			// back from `compile` proves that the callback's result is returned unchanged.
			return ERR_ALREADY_IN_USE;
		}
	};
	int calls = 0;
	String error;
	int line = 0;
	int col = 0;
	EXPECT_EQ(SL::compile(from_u8("vec3 f() { return vec3(1.0); } color v;"), SL::SHADER_MATERIAL_VERTEX, Check::callback, &calls, &error, &line, &col), ERR_ALREADY_IN_USE);
	EXPECT_EQ(calls, 1);
	// No callback for a failed parse, and none needed for a good one.
	EXPECT_EQ(SL::compile(from_u8("x;"), SL::SHADER_MATERIAL_VERTEX, Check::callback, &calls, &error, &line, &col), ERR_PARSE_ERROR);
	// Still 1: the unknown identifier ended the parse before the callback could run a second time.
	EXPECT_EQ(calls, 1);
	// The callback and every output pointer may be null when the program is valid. A lone built-in
	// name is a valid expression statement.
	EXPECT_EQ(SL::compile(from_u8("TIME;"), SL::SHADER_MATERIAL_VERTEX, nullptr, nullptr, nullptr, nullptr, nullptr), OK);
}

TEST(ShaderLanguageTest, NamesAndKeywords) {
	EXPECT_EQ(u8(SL::get_datatype_name(SL::TYPE_CUBEMAP)), "cubemap");
	// 11 has no name in the table, and the lookup answers with an empty string.
	EXPECT_EQ(u8(SL::get_datatype_name(SL::DataType(11))), "");
	// `color` is another spelling of vec4 as far as types go, which is why color uniforms print as
	// "uniform vec4" in the program rows.
	EXPECT_EQ(SL::get_token_datatype(SL::TK_TYPE_COLOR), SL::TYPE_VEC4);
	EXPECT_EQ(SL::get_token_operator(SL::TK_OP_OR), SL::OP_CMP_OR);
	{
		ErrorCapture errors;
		// A comma is a token but not an operator: the result is the `OP_MAX` sentinel, together
		// with one reported error.
		EXPECT_EQ(SL::get_token_operator(SL::TK_COMMA), SL::OP_MAX);
		EXPECT_EQ(errors.count(), 1u);
	}
	List<String> words;
	// The shader type decides which built-in variable names close the list.
	SL::get_keyword_list(SL::SHADER_POST_PROCESS, &words);
	std::vector<std::string> list;
	for (const List<String>::Element *E = words.front(); E; E = E->next()) {
		list.push_back(u8(E->get()));
	}
	// Has to be an assertion that stops the test: the ranges below take the first 7 and the last 6
	// entries, and the iterators would leave a shorter list.
	ASSERT_GT(list.size(), 10u);
	EXPECT_EQ(std::vector<std::string>(list.begin(), list.begin() + 7), (std::vector<std::string>{ "uniform", "texture", "cubemap", "color", "if", "else", "bool" }));
	// The built-in variables of the post-process type come last, in alphabetical order.
	EXPECT_EQ(std::vector<std::string>(list.end() - 6, list.end()), (std::vector<std::string>{ "IN_COLOR", "IN_POSITION", "OUT_COLOR", "SCREEN_POS", "SCREEN_TEXEL_SIZE", "TIME" }));
	// The list isn't free of duplicates: "vec4" turns up eight times, so a consumer that wants
	// unique words has to filter them itself.
	EXPECT_EQ(std::count(list.begin(), list.end(), "vec4"), 8);
	// `return` is missing from the list although the parser accepts it inside functions.
	EXPECT_EQ(std::count(list.begin(), list.end(), "return"), 0);
}

// The fuzz target's seeds are a table of valid programs, one per shader type
// and feature (first byte: the shader type); they must stay valid.
TEST(ShaderLanguageTest, FuzzSeedsCompile) {
	// The seeds are numbered 0 to 8, and the bound is fixed here: a file added as program_9 would
	// not be checked until it is raised.
	for (int i = 0; i < 9; i++) {
		const std::string path = test_source_dir() + "/fuzz/corpus/shader_language/program_" + std::to_string(i);
		// Binary mode keeps the bytes as they are, which matters because the first one is a raw
		// enum value, not text.
		std::ifstream in(path, std::ios::binary);
		ASSERT_TRUE(in.good()) << path;
		std::stringstream bytes;
		bytes << in.rdbuf();
		const std::string seed = bytes.str();
		// Protects the two accesses that follow, since both the type byte and the code after it
		// assume at least one byte.
		ASSERT_FALSE(seed.empty());
		const std::string result = run(seed.substr(1), SL::ShaderType(seed[0]));
		// The prefix alone is enough to tell the outcomes apart: the text of a valid program
		// begins with "uniform", a return type or an opening brace. The full result is printed on
		// failure, so the message and line can be read from the log.
		EXPECT_NE(result.substr(0, 6), "error ") << path << ": " << result;
	}
}
