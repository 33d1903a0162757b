// ShaderLanguage::compile (tokenizer, parser, type checker) on arbitrary
// text. The first byte picks the shader type (7 is no valid type); the rest
// is read as UTF-8 source.
// Oracles:
// - a failure is one of the documented codes, and every failure but the
//   internal-consistency ones (ERR_BUG) carries a message; its line lies
//   within the source;
// - a success hands the callback a tree that keeps the documented shape:
//   no node reached twice, each expression's type equal to what
//   compute_node_type says, operators with the operand count of their
//   kind, calls led by the callee's name, if conditions of type bool,
//   member types that follow from their owners, uniform orders 0..n-1, and
//   a height within what the nesting and expression limits allow;
// - compiling the same text twice gives the same result, message and line.

#include "core/ustring.h"
#include "fuzz/fuzz_core_setup.h"
#include "servers/visual/shader_language.h"

#include <cstdio>
#include <cstdlib>
#include <set>

typedef ShaderLanguage SL;

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
	fuzz_core_setup();
	return 0;
}

static void fail(const char *p_what) {
	fprintf(stderr, "shader_language: %s\n", p_what);
	abort();
}

namespace {

struct TreeCheck {
	std::set<const SL::Node *> seen;
	int max_height = 0;

	bool is_expression(const SL::Node *p_node) {
		return p_node->type == SL::Node::TYPE_VARIABLE || p_node->type == SL::Node::TYPE_CONSTANT || p_node->type == SL::Node::TYPE_OPERATOR || p_node->type == SL::Node::TYPE_MEMBER;
	}

	void expression(SL::Node *p_node, int p_height) {
		if (!p_node || !is_expression(p_node)) {
			fail("an operand that is not an expression");
		}
		visit(p_node, p_height);
		const SL::DataType t = SL::compute_node_type(p_node);
		if (t != p_node->get_datatype() || t < SL::TYPE_VOID || t > SL::TYPE_CUBEMAP) {
			fail("expression type out of range or disagreeing");
		}
	}

	void statement(SL::Node *p_node, int p_height) {
		if (p_node && !is_expression(p_node)) {
			visit(p_node, p_height);
		} else if (p_node) {
			expression(p_node, p_height);
		}
	}

	void visit(SL::Node *p_node, int p_height) {
		if (!seen.insert(p_node).second) {
			fail("a node reached twice");
		}
		max_height = p_height > max_height ? p_height : max_height;
		switch (p_node->type) {
			case SL::Node::TYPE_BLOCK: {
				const SL::BlockNode *b = static_cast<SL::BlockNode *>(p_node);
				for (const List<SL::Node *>::Element *E = b->statements.front(); E; E = E->next()) {
					if (!E->get()) {
						fail("a null statement in a block");
					}
					statement(E->get(), p_height + 1);
				}
			} break;
			case SL::Node::TYPE_CONTROL_FLOW: {
				SL::ControlFlowNode *c = static_cast<SL::ControlFlowNode *>(p_node);
				if (c->flow_op == SL::FLOW_OP_IF) {
					if (c->statements.size() < 2 || c->statements.size() > 3) {
						fail("if with a wrong entry count");
					}
					expression(c->statements[0], p_height + 1);
					if (SL::compute_node_type(c->statements[0]) != SL::TYPE_BOOL) {
						fail("if condition not bool");
					}
					for (int i = 1; i < c->statements.size(); i++) {
						statement(c->statements[i], p_height + 1);
					}
				} else if (c->flow_op == SL::FLOW_OP_RETURN) {
					if (c->statements.size() > 1) {
						fail("return with more than one value");
					}
					for (int i = 0; i < c->statements.size(); i++) {
						expression(c->statements[i], p_height + 1);
					}
				} else {
					fail("unknown flow operation");
				}
			} break;
			case SL::Node::TYPE_OPERATOR: {
				SL::OperatorNode *o = static_cast<SL::OperatorNode *>(p_node);
				const int n = o->arguments.size();
				if (o->op == SL::OP_CALL || o->op == SL::OP_CONSTRUCT) {
					if (n < 1 || !o->arguments[0] || o->arguments[0]->type != SL::Node::TYPE_VARIABLE) {
						fail("call without its callee name");
					}
					visit(o->arguments[0], p_height + 1);
					for (int i = 1; i < n; i++) {
						expression(o->arguments[i], p_height + 1);
					}
					break;
				}
				const bool unary = o->op == SL::OP_NEG || o->op == SL::OP_NOT;
				if (o->op < SL::OP_ASSIGN || o->op >= SL::OP_CALL || n != (unary ? 1 : 2)) {
					fail("operator with a wrong operand count");
				}
				for (int i = 0; i < n; i++) {
					expression(o->arguments[i], p_height + 1);
				}
				const bool assign = o->op == SL::OP_ASSIGN || (o->op >= SL::OP_ASSIGN_ADD && o->op <= SL::OP_ASSIGN_DIV);
				const bool compare = o->op >= SL::OP_CMP_EQ && o->op <= SL::OP_CMP_AND;
				if ((assign && o->datatype != SL::TYPE_VOID) || (compare && o->datatype != SL::TYPE_BOOL) || (!assign && o->datatype == SL::TYPE_VOID)) {
					fail("operator result type");
				}
			} break;
			case SL::Node::TYPE_MEMBER: {
				SL::MemberNode *m = static_cast<SL::MemberNode *>(p_node);
				expression(m->owner, p_height + 1);
				if (m->basetype != SL::compute_node_type(m->owner) || m->basetype < SL::TYPE_VEC2 || m->basetype > SL::TYPE_MAT4 || m->datatype < SL::TYPE_FLOAT || m->datatype > SL::TYPE_VEC4) {
					fail("member types");
				}
			} break;
			case SL::Node::TYPE_VARIABLE:
				if (static_cast<SL::VariableNode *>(p_node)->uniform) {
					fail("a uniform declaration's node in the tree");
				}
				break;
			case SL::Node::TYPE_CONSTANT:
				break;
			default:
				fail("unexpected node kind in a body");
		}
	}
};

Error check_tree(void *p_userdata, SL::ProgramNode *p_program) {
	TreeCheck check;
	if (p_program->parent || !p_program->body || p_program->body->parent != p_program) {
		fail("program shape");
	}
	std::set<int> orders;
	for (const Map<StringName, SL::Uniform>::Element *E = p_program->uniforms.front(); E; E = E->next()) {
		orders.insert(E->value().order);
	}
	if ((int)orders.size() != p_program->uniforms.size() || (!orders.empty() && (*orders.begin() != 0 || *orders.rbegin() != p_program->uniforms.size() - 1))) {
		fail("uniform orders are not 0..n-1");
	}
	check.visit(p_program->body, 1);
	for (int i = 0; i < p_program->functions.size(); i++) {
		const SL::FunctionNode *f = p_program->functions[i].function;
		if (!f || f->parent != p_program || !f->body || f->body->parent != f) {
			fail("function shape");
		}
		check.visit(f->body, 1);
	}
	// Statement nesting adds a block and an if per level at most; an
	// expression adds its own bounded height, plus the member and call
	// wrappers counted there.
	if (check.max_height > 3 * SL::MAX_NESTING + SL::MAX_EXPRESSION_HEIGHT + 8) {
		fail("tree deeper than the limits allow");
	}
	*static_cast<int *>(p_userdata) += 1;
	return OK;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	if (p_size < 1 || p_size > 8192) {
		return 0;
	}
	const SL::ShaderType type = SL::ShaderType(p_data[0] % 8);
	String code;
	code.parse_utf8((const char *)p_data + 1, (int)p_size - 1);

	int lines = 0;
	for (int i = 0; i < code.length(); i++) {
		lines += code[i] == '\n';
	}

	String error[2];
	int line[2] = { -1, -1 };
	int col[2] = { -1, -1 };
	Error err[2];
	int calls = 0;
	for (int round = 0; round < 2; round++) {
		err[round] = SL::compile(code, type, check_tree, &calls, &error[round], &line[round], &col[round]);
	}
	if (err[0] != err[1] || error[0] != error[1] || line[0] != line[1] || col[0] != col[1]) {
		fail("two compiles of one text differ");
	}
	if (err[0] == OK) {
		if (calls != 2 || !error[0].empty()) {
			fail("success without the callback, or with a message");
		}
	} else {
		if (err[0] != ERR_COMPILATION_FAILED && err[0] != ERR_PARSE_ERROR && err[0] != SL::ERR_DUPLICATE_ARGUMENT && err[0] != ERR_BUG) {
			fail("undocumented error code");
		}
		if (err[0] != ERR_BUG && error[0].empty()) {
			fail("failure without a message");
		}
		if (calls != 0 || line[0] < 0 || line[0] > lines || col[0] != 0) {
			fail("failure line, column or callback");
		}
	}
	SL::lex_debug(code);
	return 0;
}
