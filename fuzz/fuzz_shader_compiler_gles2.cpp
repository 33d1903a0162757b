// The shading-language to GLSL translation, on two kinds of input chosen by
// the first byte:
// - even: the rest is shader source (UTF-8) for ShaderCompilerGLES2::compile
//   (the second byte picks the shader type);
// - odd: the rest drives a generator of syntax trees, well-formed or (when
//   the second byte is odd) malformed: missing and surplus operands, null
//   children, operator, flow and type numbers out of range, constants whose
//   value does not match their type, chains deeper than any parsed tree.
// Oracles: no crash or overrun; translating the same input twice gives the
// same texts, flags and uniform table; for source that compiles and for
// well-formed trees, parentheses and braces of both texts balance (every
// construct writes its own pairs); a compiled program's uniforms all reach
// the table and the globals.

#include "core/math/transform.h"
#include "core/ustring.h"
#include "drivers/gles2/shader_compiler_gles2.h"
#include "fuzz/fuzz_core_setup.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

typedef ShaderLanguage SL;

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
	fuzz_core_setup();
	return 0;
}

static void fail(const char *p_what) {
	fprintf(stderr, "shader_compiler_gles2: %s\n", p_what);
	abort();
}

namespace {

const char *names[] = { "a", "b", "VERTEX", "COLOR", "UV", "TIME", "DIFFUSE_ALPHA", "NORMALMAP", "LIGHT", "SHADOW", "VAR1", "SRC_VERTEX", "WORLD_VERTEX", "f" };
const char *callees[] = { "sin", "vec3", "vec4", "tex", "texscreen", "texpos", "sinh", "cosh", "tanh", "round", "atan2", "texcube", "f", "mat4" };
const char *members[] = { "x", "xy", "rgba", "w", "q", "zz" };

// Takes one byte and wraps it to the list's length, which is deduced from the array, so a list can
// grow or shrink without a change here. Byte 16 against the 14 names gives index 2, "VERTEX".
template <class T, size_t N>
const T &pick(FuzzReader &r, const T (&p_list)[N]) {
	return p_list[r.u8() % N];
}

// Builds a tree depth first, each choice taken from the next bytes of the reader, so the order of
// the reads is the input format: a read added or moved changes the tree that a stored input stands
// for. The nodes are created through the parser and must not be used after it is gone.
struct Generator {
	FuzzReader &r;
	SL::Parser &owner;
	bool malformed;
	// Spent by expression() alone; statement() only tests it, and block() does neither.
	int budget = 4000; // nodes, so that every input ends quickly

	SL::DataType type() {
		const uint8_t t = r.u8();
		// A well-formed tree gets the type numbers 1 to 8 (byte 8 wraps to 1), a malformed one 0
		// to 12.
		return malformed ? SL::DataType(t % 13) : SL::DataType(1 + t % 8);
	}

	Variant value(SL::DataType p_type) {
		// The floats are read into an array first: a call's arguments are
		// evaluated in the compiler's order, and the same input must give
		// the same value in every build.
		float f[9];
		const auto read = [&](int p_count) {
			for (int i = 0; i < p_count; i++) {
				f[i] = r.f32();
			}
		};
		// Only malformed mode reads the extra byte. When it is odd, the next byte picks the kind
		// of value, whatever type the constant or uniform declares; a number with no case below
		// gives an empty Variant.
		switch (malformed && (r.u8() & 1) ? SL::DataType(r.u8() % 11) : p_type) {
			case SL::TYPE_BOOL: return bool(r.u8() & 1);
			case SL::TYPE_FLOAT: return r.f32();
			case SL::TYPE_VEC2: read(2); return Vector2(f[0], f[1]);
			case SL::TYPE_VEC3: read(3); return Vector3(f[0], f[1], f[2]);
			case SL::TYPE_VEC4: read(4); return Plane(f[0], f[1], f[2], f[3]);
			case SL::TYPE_MAT2: read(4); return Matrix32(Vector2(f[0], f[1]), Vector2(f[2], f[3]), Vector2());
			case SL::TYPE_MAT3: read(9); return Matrix3(f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7], f[8]);
			case SL::TYPE_MAT4: read(3); return Transform(Matrix3(), Vector3(f[0], f[1], f[2]));
			default: return Variant();
		}
	}

	SL::Node *expression(SL::Node *p_parent, int p_depth) {
		// Past either limit the operand is null, and the operator, call and member cases store it
		// as it comes, so a well-formed tree can hold null operands too. The depth limit also
		// bounds this function's own recursion.
		if (--budget < 0 || p_depth > 2000) {
			return nullptr;
		}
		// Once the input is used up the kind is 0, a variable, which has no operands; open
		// branches therefore end instead of growing.
		const uint8_t kind = r.remaining() ? r.u8() : 0;
		// 255 would otherwise be a variable, as 255 % 5 is 0.
		if (malformed && kind == 255) {
			return nullptr;
		}
		switch (kind % 5) {
			case 0: {
				SL::VariableNode *v = owner.create_node<SL::VariableNode>(p_parent);
				v->name = pick(r, names);
				v->datatype = type();
				return v;
			}
			case 1: {
				SL::ConstantNode *c = owner.create_node<SL::ConstantNode>(p_parent);
				c->datatype = type();
				c->value = value(c->datatype);
				return c;
			}
			case 2: {
				SL::OperatorNode *o = owner.create_node<SL::OperatorNode>(p_parent);
				o->op = SL::Operator(r.u8() % (malformed ? 25 : 19));
				o->datatype = type();
				// Negation and not are the unary operators here; the others drawn get two
				// operands. In malformed mode an odd byte replaces the count with 0 to 3.
				int count = (o->op == SL::OP_NEG || o->op == SL::OP_NOT) ? 1 : 2;
				if (malformed && (r.u8() & 1)) {
					count = r.u8() % 4;
				}
				for (int i = 0; i < count; i++) {
					o->arguments.push_back(expression(o, p_depth + 1));
				}
				return o;
			}
			case 3: {
				SL::OperatorNode *o = owner.create_node<SL::OperatorNode>(p_parent);
				o->op = (r.u8() & 1) ? SL::OP_CALL : SL::OP_CONSTRUCT;
				o->datatype = type();
				// The callee is the first argument and the operands follow it. Malformed mode
				// leaves it out when the byte's low two bits are zero, so an ordinary expression,
				// or nothing, stands in its place.
				if (!malformed || (r.u8() & 3)) {
					SL::VariableNode *callee = owner.create_node<SL::VariableNode>(o);
					callee->name = pick(r, callees);
					o->arguments.push_back(callee);
				}
				const int count = r.u8() % (malformed ? 6 : 4);
				for (int i = 0; i < count; i++) {
					o->arguments.push_back(expression(o, p_depth + 1));
				}
				return o;
			}
			default: {
				SL::MemberNode *m = owner.create_node<SL::MemberNode>(p_parent);
				// The base type, the result type, the member name and the owner are drawn
				// independently, so they need not agree even in a well-formed tree.
				m->basetype = type();
				m->datatype = type();
				m->name = pick(r, members);
				m->owner = expression(m, p_depth + 1);
				return m;
			}
		}
	}

	SL::Node *statement(SL::Node *p_parent, int p_depth) {
		const uint8_t kind = r.u8();
		// A nested block costs two levels of depth, its own and its statements'. Statements of a
		// body start at depth 2, so blocks nest at most 20 deep below it (2, 4, up to 40) before
		// only expressions are made.
		if (p_depth > 40 || budget <= 0 || kind % 5 == 0) {
			SL::Node *e = expression(p_parent, p_depth + 1);
			// Keeps the promise that a well-formed statement is never null: when expression() has
			// hit a limit, a bare variable node takes its place.
			return e || malformed ? e : owner.create_node<SL::VariableNode>(p_parent);
		}
		switch (kind % 5) {
			case 1: {
				SL::BlockNode *b = block(p_parent, p_depth + 1);
				return b;
			}
			case 2: {
				SL::ControlFlowNode *c = owner.create_node<SL::ControlFlowNode>(p_parent);
				c->flow_op = SL::FLOW_OP_IF;
				int count = 2 + (r.u8() & 1);
				if (malformed && (r.u8() & 1)) {
					count = r.u8() % 5;
				}
				for (int i = 0; i < count; i++) {
					// Entry 0 is the condition, the rest are the branches. A branch is null when
					// its byte is a multiple of 4, in well-formed trees as well.
					c->statements.push_back(i == 0 ? expression(c, p_depth + 1) : (r.u8() % 4 == 0 ? nullptr : statement(c, p_depth + 1)));
				}
				// The mode is tested first because a malformed count can be 0, which leaves no
				// entry 0 to look at.
				if (!malformed && !c->statements[0]) {
					c->statements.set(0, owner.create_node<SL::VariableNode>(c));
				}
				return c;
			}
			case 3: {
				SL::ControlFlowNode *c = owner.create_node<SL::ControlFlowNode>(p_parent);
				c->flow_op = malformed ? SL::FlowOperation(r.u8() % 4) : SL::FLOW_OP_RETURN;
				if (r.u8() & 1) {
					c->statements.push_back(expression(c, p_depth + 1));
				}
				return c;
			}
			default:
				return malformed ? nullptr : owner.create_node<SL::VariableNode>(p_parent);
		}
	}

	SL::BlockNode *block(SL::Node *p_parent, int p_depth) {
		SL::BlockNode *b = owner.create_node<SL::BlockNode>(p_parent);
		const int vars = r.u8() % 4;
		for (int i = 0; i < vars; i++) {
			// A name drawn twice overwrites its earlier entry, so the block may declare fewer
			// variables than were drawn.
			b->variables[pick(r, names)] = type();
		}
		const int count = r.u8() % 6;
		for (int i = 0; i < count; i++) {
			SL::Node *s = statement(b, p_depth + 1);
			if (s || malformed) {
				b->statements.push_back(s);
			}
		}
		return b;
	}

	SL::ProgramNode *program() {
		SL::ProgramNode *p = owner.create_node<SL::ProgramNode>(nullptr);
		const int uniforms = r.u8() % 4;
		for (int i = 0; i < uniforms; i++) {
			SL::Uniform u;
			// Malformed orders run from -1 to 4 and may repeat. Well-formed ones are distinct but
			// can have gaps: the names a, b, a leave b with order 1 and a with order 2, and
			// nothing with order 0.
			u.order = malformed ? int(r.u8() % 6) - 1 : i;
			u.type = type();
			u.default_value = value(u.type);
			p->uniforms[pick(r, names)] = u;
		}
		const int functions = r.u8() % 3;
		for (int i = 0; i < functions; i++) {
			SL::FunctionNode *f = owner.create_node<SL::FunctionNode>(p);
			// Drawn from the same list as the callees, so generated calls can name a function of
			// this program; two functions may also share a name.
			f->name = pick(r, callees);
			f->return_type = type();
			const int args = r.u8() % 3;
			for (int j = 0; j < args; j++) {
				SL::FunctionNode::Argument a;
				a.name = pick(r, names);
				a.type = type();
				f->arguments.push_back(a);
			}
			f->body = block(f, 1);
			SL::ProgramNode::Function entry;
			entry.name = f->name;
			entry.function = malformed && (r.u8() & 1) ? nullptr : f;
			p->functions.push_back(entry);
		}
		p->body = malformed && r.u8() == 0 ? nullptr : block(p, 1);
		// A long chain as the last statement, now and then.
		if (p->body && r.u8() == 7) {
			SL::OperatorNode *chain = owner.create_node<SL::OperatorNode>(p->body);
			chain->op = SL::OP_NEG;
			SL::OperatorNode *link = chain;
			// Built in a loop, since expression() stops at depth 2000. The chain is 5001 operators
			// deep, takes nothing from the budget, and its innermost link has no operand.
			for (int i = 0; i < 5000; i++) {
				SL::OperatorNode *next = owner.create_node<SL::OperatorNode>(link);
				next->op = SL::OP_NOT;
				link->arguments.push_back(next);
				link = next;
			}
			p->body->statements.push_back(chain);
		}
		return p;
	}
};

bool balanced(const String &p_text) {
	int paren = 0;
	int brace = 0;
	for (int i = 0; i < p_text.length(); i++) {
		const CharType c = p_text[i];
		paren += c == '(' ? 1 : c == ')' ? -1 : 0;
		brace += c == '{' ? 1 : c == '}' ? -1 : 0;
		// Catches a closer that comes before its opener: ")(" ends at zero but fails here.
		if (paren < 0 || brace < 0) {
			return false;
		}
	}
	return paren == 0 && brace == 0;
}

bool same_flags(const ShaderCompilerGLES2::Flags &p_a, const ShaderCompilerGLES2::Flags &p_b) {
	return memcmp(&p_a, &p_b, sizeof(p_a)) == 0;
}

bool same_table(const ShaderCompilerGLES2::UniformTable &p_a, const ShaderCompilerGLES2::UniformTable &p_b) {
	// With equal sizes, finding every key of one table in the other proves that the key sets
	// match. Default values are not compared.
	if (p_a.size() != p_b.size()) {
		return false;
	}
	for (const ShaderCompilerGLES2::UniformTable::Element *E = p_a.front(); E; E = E->next()) {
		const ShaderCompilerGLES2::UniformTable::Element *F = p_b.find(E->key());
		if (!F || F->value().order != E->value().order || F->value().type != E->value().type) {
			return false;
		}
	}
	return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	if (p_size < 2 || p_size > 8192) {
		return 0;
	}
	// Both rounds share this compiler, so state left over from the first translation shows up as a
	// difference in the second.
	ShaderCompilerGLES2 compiler;
	const bool tree_mode = p_data[0] & 1;
	const SL::ShaderType type = SL::ShaderType(p_data[1] % 7);
	String code[2];
	String globals[2];
	ShaderCompilerGLES2::Flags flags[2];
	ShaderCompilerGLES2::UniformTable table[2];
	Error err[2];

	if (!tree_mode) {
		String source;
		source.parse_utf8((const char *)p_data + 2, (int)p_size - 2);
		for (int round = 0; round < 2; round++) {
			err[round] = compiler.compile(source, type, code[round], globals[round], flags[round], &table[round]);
		}
		if (err[0] == OK) {
			if (!balanced(code[0]) || !balanced(globals[0])) {
				fail("unbalanced text from a compiled source");
			}
			for (const ShaderCompilerGLES2::UniformTable::Element *E = table[0].front(); E; E = E->next()) {
				// The leading space and the closing semicolon make the match exact: a uniform "a"
				// is not satisfied by the declaration of "ab".
				if (globals[0].find(" _" + String(E->key()) + ";\n") < 0) {
					fail("a uniform missing from the globals");
				}
			}
		}
	} else {
		// The second byte also picks the shader type. As 7 is odd, each type occurs in both modes:
		// 1 is type 1 malformed, 8 is type 1 well-formed.
		const bool malformed = p_data[1] & 1;
		for (int round = 0; round < 2; round++) {
			// A new reader and parser rebuild the same tree from the same bytes, so changes the
			// first translation made to its tree cannot reach the second.
			FuzzReader reader(p_data + 2, p_size - 2);
			SL::Parser owner; // frees the generated nodes
			Generator gen{ reader, owner, malformed };
			SL::ProgramNode *program = gen.program();
			err[round] = compiler.translate(program, type, code[round], globals[round], flags[round], &table[round]);
		}
		// Malformed trees are held to this too: translate() has to return OK for whatever the
		// generator builds.
		if (err[0] != OK) {
			fail("translation reported failure");
		}
		if (!malformed && (!balanced(code[0]) || !balanced(globals[0]))) {
			fail("unbalanced text from a well-formed tree");
		}
	}
	// Also covers source that was refused: both rounds must give the same error and leave the same
	// output.
	if (err[0] != err[1] || code[0] != code[1] || globals[0] != globals[1] || !same_flags(flags[0], flags[1]) || !same_table(table[0], table[1])) {
		fail("two translations of one input differ");
	}
	return 0;
}
