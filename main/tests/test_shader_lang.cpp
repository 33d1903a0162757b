/*
 * Runs a shader source file through the shader language front end and prints what comes out.
 * test() reads the file into a string, dumps its tokens, compiles it once to find errors and a
 * second time with recreate_code as the callback, which turns the parsed program into text through
 * dump_node_code. That function recurses over the tree, handing operators to _operator and
 * constants to _constant, while two small tables supply type and operator names. The GLES2
 * compiler runs last, and only on source that passed the first compile.
 */
#include "main/tests/test_shader_lang.h"

#include "core/error_macros.h"
#include "core/math/matrix3.h"
#include "core/math/plane.h"
#include "core/math/transform.h"
#include "core/os/file_access.h"
#include "core/os/main_loop.h"
#include "core/os/os.h"
#include "core/print_string.h"
#include "drivers/gles2/shader_compiler_gles2.h"
#include "servers/visual/shader_language.h"

// The tree printer writes a parsed shader back as code: declarations and
// statements indented by depth, operators without spaces, two-operand ones
// in parentheses. It trusts nothing of the tree's shape: a node with fewer
// arguments or statements than its kind needs is reported and prints as
// nothing, so a malformed tree cannot make it read past a vector.

namespace TestShaderLang {

typedef ShaderLanguage SL;

namespace {

String _typestr(SL::DataType p_type) {
	// Indexed directly by the enum value, so the entries must stay in the order of SL::DataType; a
	// value outside the table gives an empty string.
	static const char *names[] = { "void", "bool", "float", "vec2", "vec3", "vec4", "mat2", "mat3", "mat4", "texture", "cubemap" };
	if (p_type < 0 || p_type > SL::TYPE_CUBEMAP) {
		return String();
	}
	return names[p_type];
}

String _opstr(SL::Operator p_op) {
	// Also indexed by enum value. The minus sign stands here twice on purpose: index 2 is the
	// subtraction of two operands, index 9 the negation of one.
	static const char *names[] = { "=", "+", "-", "*", "/", "+=", "-=", "*=", "/=", "-", "!", "==", "!=", "<=", ">=", "<", ">", "||", "&&" };
	if (p_op < 0 || p_op > SL::OP_CMP_AND) {
		return String();
	}
	return names[p_op];
}

String _mktab(int p_count) {
	String tab;
	for (int i = 0; i < p_count; i++) {
		tab += "\t";
	}
	return tab;
}

String _vec3(const Vector3 &p_v) {
	return rtos(p_v.x) + ", " + rtos(p_v.y) + ", " + rtos(p_v.z);
}

String _column(const Matrix3 &p_m, int p_col) {
	return _vec3(p_m.get_axis(p_col));
}

String _constant(const SL::ConstantNode *p_node) {
	switch (p_node->datatype) {
		case SL::TYPE_BOOL:
			return bool(p_node->value) ? "true" : "false";
		case SL::TYPE_FLOAT:
			return String(p_node->value);
		case SL::TYPE_VEC2: {
			Vector2 v = p_node->value;
			return "vec2(" + rtos(v.x) + ", " + rtos(v.y) + ")";
		}
		case SL::TYPE_VEC3:
			return "vec3(" + _vec3(p_node->value) + ")";
		// A vec4 constant travels in a Plane: the normal holds x, y and z, and d holds the fourth
		// component.
		case SL::TYPE_VEC4: {
			Plane p = p_node->value;
			return "vec4(" + _vec3(p.normal) + ", " + rtos(p.d) + ")";
		}
		case SL::TYPE_MAT3: {
			Matrix3 m = p_node->value;
			return "mat3( vec3(" + _column(m, 0) + "), vec3(" + _column(m, 1) + "), vec3(" + _column(m, 2) + "))";
		}
		// A mat4 constant travels in a Transform, so only the three basis columns and the origin
		// exist to print, each as a vec3.
		case SL::TYPE_MAT4: {
			Transform t = p_node->value;
			return "mat4( vec3(" + _column(t.basis, 0) + "), vec3(" + _column(t.basis, 1) + "), vec3(" + _column(t.basis, 2) +
				   "), vec3(" + _vec3(t.origin) + "))";
		}
		default:
			return "<error: " + Variant::get_type_name(p_node->value.get_type()) + " (" + itos(p_node->datatype) + ">";
	}
}

// Declared ahead because _operator and dump_node_code call each other: operands may be whole
// expressions of their own.
String dump_node_code(SL::Node *p_node, int p_tab);

String _operator(SL::OperatorNode *p_node, int p_tab) {
	const Vector<SL::Node *> &args = p_node->arguments;
	switch (p_node->op) {
		case SL::OP_ASSIGN:
		case SL::OP_ASSIGN_ADD:
		case SL::OP_ASSIGN_SUB:
		case SL::OP_ASSIGN_MUL:
		case SL::OP_ASSIGN_DIV:
			CHECK_COND_V(args.size() != 2, String());
			return dump_node_code(args[0], p_tab) + _opstr(p_node->op) + dump_node_code(args[1], p_tab);
		case SL::OP_ADD:
		case SL::OP_SUB:
		case SL::OP_MUL:
		case SL::OP_DIV:
		case SL::OP_CMP_EQ:
		case SL::OP_CMP_NEQ:
		case SL::OP_CMP_LEQ:
		case SL::OP_CMP_GEQ:
		case SL::OP_CMP_LESS:
		case SL::OP_CMP_GREATER:
		case SL::OP_CMP_OR:
		case SL::OP_CMP_AND:
			// The parentheses keep the tree's grouping without any precedence rules: a product
			// whose left operand is the sum of a and b prints as ((a+b)*c).
			CHECK_COND_V(args.size() != 2, String());
			return "(" + dump_node_code(args[0], p_tab) + _opstr(p_node->op) + dump_node_code(args[1], p_tab) + ")";
		case SL::OP_NEG:
		case SL::OP_NOT:
			CHECK_COND_V(args.size() < 1, String());
			return _opstr(p_node->op) + dump_node_code(args[0], p_tab);
		case SL::OP_CALL:
		case SL::OP_CONSTRUCT: {
			// The first argument is the node that names the function or type, the rest are what is
			// passed to it: three arguments f, a, b print as f(a, b), and f alone prints as f().
			CHECK_COND_V(args.size() < 1, String());
			String code = dump_node_code(args[0], p_tab) + "(";
			for (int i = 1; i < args.size(); i++) {
				if (i > 1) {
					code += ", ";
				}
				code += dump_node_code(args[i], p_tab);
			}
			return code + ")";
		}
		default:
			return String();
	}
}

String dump_node_code(SL::Node *p_node, int p_tab) {
	// Absent children, such as a missing body, print as nothing, so callers need not test for null
	// before they recurse.
	if (!p_node) {
		return String();
	}
	String code;
	switch (p_node->type) {
		case SL::Node::TYPE_PROGRAM: {
			SL::ProgramNode *pnode = static_cast<SL::ProgramNode *>(p_node);
			for (const Map<StringName, SL::Uniform>::Element *E = pnode->uniforms.front(); E; E = E->next()) {
				code += "uniform " + _typestr(E->get().type) + "=" + String(E->get().default_value) + "\n";
			}
			for (int i = 0; i < pnode->functions.size(); i++) {
				SL::FunctionNode *fnode = pnode->functions[i].function;
				if (!fnode) {
					continue;
				}
				String header = _typestr(fnode->return_type) + " " + String(fnode->name) + "(";
				for (int j = 0; j < fnode->arguments.size(); j++) {
					if (j > 0) {
						header += ", ";
					}
					header += _typestr(fnode->arguments[j].type) + " " + String(fnode->arguments[j].name);
				}
				code += header + ") {\n";
				code += dump_node_code(fnode->body, p_tab + 1);
				code += "}\n";
			}
			code += dump_node_code(pnode->body, p_tab);
		} break;
		// Prints nothing here, because the program case writes each function's header and body
		// from its own list.
		case SL::Node::TYPE_FUNCTION:
			break;
		case SL::Node::TYPE_BLOCK: {
			SL::BlockNode *bnode = static_cast<SL::BlockNode *>(p_node);
			// The block keeps its variables in a map apart from its statements, so every
			// declaration is printed before the first statement, in map order.
			for (const Map<StringName, SL::DataType>::Element *E = bnode->variables.front(); E; E = E->next()) {
				code += _mktab(p_tab) + _typestr(E->get()) + " " + String(E->key()) + ";\n";
			}
			for (const List<SL::Node *>::Element *E = bnode->statements.front(); E; E = E->next()) {
				code += _mktab(p_tab) + dump_node_code(E->get(), p_tab) + ";\n";
			}
		} break;
		case SL::Node::TYPE_VARIABLE:
			code = String(static_cast<SL::VariableNode *>(p_node)->name);
			break;
		case SL::Node::TYPE_CONSTANT:
			code = _constant(static_cast<SL::ConstantNode *>(p_node));
			break;
		case SL::Node::TYPE_OPERATOR:
			code = _operator(static_cast<SL::OperatorNode *>(p_node), p_tab);
			break;
		case SL::Node::TYPE_CONTROL_FLOW: {
			SL::ControlFlowNode *cfnode = static_cast<SL::ControlFlowNode *>(p_node);
			if (cfnode->flow_op == SL::FLOW_OP_IF) {
				// Statement 0 is the condition and statement 1 the branch taken; a third, when
				// there is one, is the else branch.
				CHECK_COND_V(cfnode->statements.size() < 2, String());
				code += "if (" + dump_node_code(cfnode->statements[0], p_tab) + ") {\n";
				code += dump_node_code(cfnode->statements[1], p_tab + 1);
				if (cfnode->statements.size() == 3) {
					code += "} else {\n";
					code += dump_node_code(cfnode->statements[2], p_tab + 1);
				}
				code += "}\n";
			} else if (cfnode->flow_op == SL::FLOW_OP_RETURN) {
				if (cfnode->statements.size()) {
					code = "return " + dump_node_code(cfnode->statements[0], p_tab);
				} else {
					code = "return";
				}
			}
		} break;
		case SL::Node::TYPE_MEMBER: {
			SL::MemberNode *mnode = static_cast<SL::MemberNode *>(p_node);
			code = dump_node_code(mnode->owner, p_tab) + "." + String(mnode->name);
		} break;
		default:
			break;
	}
	return code;
}

// Called by SL::compile with the parsed program. p_userdata must point to a String, which is
// overwritten with the whole text; test() passes its rcode.
Error recreate_code(void *p_userdata, SL::ProgramNode *p_program) {
	print_line("recr");
	*static_cast<String *>(p_userdata) = dump_node_code(p_program, 0);
	return OK;
}

} // namespace

MainLoop *test() {
	List<String> cmdlargs = OS::get_singleton()->get_cmdline_args();
	if (cmdlargs.empty()) {
		return nullptr;
	}
	// Only the last argument is looked at, so the shader path has to come at the end of the
	// command line.
	String test = cmdlargs.back()->get();
	FileAccess *fa = FileAccess::open(test, FileAccess::READ);
	if (!fa) {
		FAIL_NOW_V(nullptr);
	}

	String code;
	while (true) {
		// The end of the file shows only after a read has gone past it, so the test follows the
		// read and that last value is dropped. Each byte becomes one character; no UTF-8 decoding
		// takes place.
		CharType c = fa->get_8();
		if (fa->eof_reached()) {
			break;
		}
		code += c;
	}
	memdelete(fa);

	print_line(SL::lex_debug(code));

	String errortxt;
	int errline = 0, errcol = 0;
	// With no callback this pass only checks the source, so a faulty shader ends the test with its
	// line and column before any printing or GLES2 work.
	Error err = SL::compile(code, SL::SHADER_MATERIAL_FRAGMENT, nullptr, nullptr, &errortxt, &errline, &errcol);
	if (err) {
		print_line("Error: " + itos(errline) + ":" + itos(errcol) + " " + errortxt);
		return nullptr;
	}
	print_line("Compile OK! - pretty printing");

	String rcode;
	err = SL::compile(code, SL::SHADER_MATERIAL_FRAGMENT, recreate_code, &rcode, &errortxt, &errline, &errcol);
	if (!err) {
		print_line(rcode);
	}

	ShaderCompilerGLES2 comp;
	String codeline, globalsline;
	ShaderCompilerGLES2::Flags flags;
	// Runs even when the second compile returned an error. The generated code and globals stay in
	// local strings and are not printed.
	comp.compile(code, SL::SHADER_MATERIAL_FRAGMENT, codeline, globalsline, flags, nullptr);
	return nullptr;
}

} // namespace TestShaderLang
