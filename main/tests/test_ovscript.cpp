/*
 * Loads the script named by the last command-line argument and prints or writes the view that the
 * test type selects. test() decodes the file and splits it into lines, which the token dump and
 * the bytecode listing use to show source text beside their output. The parser view walks the tree
 * from classes through functions and blocks down to expressions, with the expression helpers
 * calling one another recursively. The compiler view needs a successful parse first, then lists
 * the compiled class and its chain of bases. All the work is done inside test(), which returns
 * null on every path.
 */
#include "main/tests/test_ovscript.h"

#include "core/error_macros.h"
#include "core/os/file_access.h"
#include "core/os/main_loop.h"
#include "core/os/os.h"
#include "core/print_string.h"
#include "modules/ovscript/ov_compiler.h"
#include "modules/ovscript/ov_functions.h"
#include "modules/ovscript/ov_parser.h"
#include "modules/ovscript/ov_script.h"
#include "modules/ovscript/ov_tokenizer.h"

// Four views of one script: its tokens, its parse tree written back as
// script, its bytecode and its compiled token buffer. The printers read the
// parser's and the compiler's output as it is; they never assume more of a
// node's arguments or of an instruction's operands than are there: a node
// of the wrong shape is reported and prints as nothing, and an instruction
// that would reach past the end of the code ends its function's listing.

namespace TestOVScript {

typedef OVParser P;

namespace {

void _print_indent(int p_level, const String &p_text) {
	String txt;
	for (int i = 0; i < p_level; i++) {
		txt += "\t";
	}
	print_line(txt + p_text);
}

// The quotes keep the string "5" apart from the number 5 in the output. The text inside them is
// not escaped.
String _constant_text(const Variant &p_value) {
	if (p_value.get_type() == Variant::STRING) {
		return "\"" + String(p_value) + "\"";
	}
	return String(p_value);
}

// A file and a class path can occur together: file "base" with the names Inner and Deep gives
// extends "base".Inner.Deep, and without the file the result is extends Inner.Deep.
String _parser_extends(const P::ClassNode *p_class) {
	String txt = "extends ";
	if (String(p_class->extends_file) != "") {
		txt += "\"" + String(p_class->extends_file) + "\"";
		if (p_class->extends_class.size()) {
			txt += ".";
		}
	}
	for (int i = 0; i < p_class->extends_class.size(); i++) {
		if (i != 0) {
			txt += ".";
		}
		txt += String(p_class->extends_class[i]);
	}
	return txt;
}

// Declared ahead because the helpers below and this function call each other for nested
// expressions.
String _parser_expr(const P::Node *p_expr);

// p_from skips the leading nodes that name the callee. When it is not below the size, the result
// is an empty string, which is how a call without arguments gets its bare parentheses.
String _join_exprs(const Vector<P::Node *> &p_nodes, int p_from) {
	String txt;
	for (int i = p_from; i < p_nodes.size(); i++) {
		if (i > p_from) {
			txt += ", ";
		}
		txt += _parser_expr(p_nodes[i]);
	}
	return txt;
}

// Argument 0 tells the layout. A built-in function or a type is the callee itself, with its
// arguments from 1; otherwise argument 0 is the object, 1 the method's identifier and the call's
// arguments start at 2. So the nodes obj, move, 1 and 2 print as obj.move(1, 2).
String _call_text(const P::OperatorNode *c_node) {
	CHECK_COND_V(c_node->arguments.size() < 1, "");
	String func_name;
	int arg_ofs = 0;
	const P::Node *callee = c_node->arguments[0];
	if (callee->type == P::Node::TYPE_BUILT_IN_FUNCTION) {
		func_name = OVFunctions::get_func_name(static_cast<const P::BuiltInFunctionNode *>(callee)->function);
		arg_ofs = 1;
	} else if (callee->type == P::Node::TYPE_TYPE) {
		func_name = Variant::get_type_name(static_cast<const P::TypeNode *>(callee)->vtype);
		arg_ofs = 1;
	} else {
		CHECK_COND_V(c_node->arguments.size() < 2, "");
		const P::Node *nfunc = c_node->arguments[1];
		CHECK_COND_V(nfunc->type != P::Node::TYPE_IDENTIFIER, "");
		// A call on self is written without a prefix, so self and foo print as foo().
		if (callee->type != P::Node::TYPE_SELF) {
			func_name = _parser_expr(callee) + ".";
		}
		func_name += String(static_cast<const P::IdentifierNode *>(nfunc)->name);
		arg_ofs = 2;
	}
	return func_name + "(" + _join_exprs(c_node->arguments, arg_ofs) + ")";
}

String _operator_text(const P::OperatorNode *c_node) {
	typedef P::OperatorNode O;
	const Vector<P::Node *> &args = c_node->arguments;
	// These tables are indexed by the distance from the first operator of a range, so their order
	// and length must follow the operator enum. A new operator inside one of the ranges needs its
	// text at the same place here.
	static const char *compare[] = { "==", "!=", "<", "<=", ">", ">=" };
	static const char *arith[] = { "+", "-", "*", "/", "%", "<<", ">>" };
	static const char *assign[] = { "=", "+=", "-=", "*=", "/=", "%=", "<<=", ">>=", "&=", "|=", "^=" };
	static const char *bits[] = { "&", "|", "^" };
	const int op = c_node->op;
	if (op == O::OP_CALL) {
		return _call_text(c_node);
	}
	if (op == O::OP_PARENT_CALL) {
		// The parser gives the called name first and the arguments after it.
		CHECK_COND_V(args.size() < 1 || args[0]->type != P::Node::TYPE_IDENTIFIER, "");
		return "." + String(static_cast<const P::IdentifierNode *>(args[0])->name) + "(" + _join_exprs(args, 1) + ")";
	}
	// Unary operators are handled apart since they have one operand. Only "not" carries a space,
	// as it would otherwise run into the operand.
	if (op == O::OP_NEG || op == O::OP_NOT || op == O::OP_BIT_INVERT) {
		CHECK_COND_V(args.size() < 1, "");
		return String(op == O::OP_NEG ? "-" : op == O::OP_NOT ? "not " : "~") + _parser_expr(args[0]);
	}
	// Stays null for an operator that has no two-sided form, which the test further down relies
	// on.
	const char *infix = nullptr;
	if (op == O::OP_IN) {
		infix = " in ";
	} else if (op >= O::OP_EQUAL && op <= O::OP_GREATER_EQUAL) {
		infix = compare[op - O::OP_EQUAL];
	} else if (op == O::OP_AND) {
		infix = " and ";
	} else if (op == O::OP_OR) {
		infix = " or ";
	} else if (op >= O::OP_ADD && op <= O::OP_SHIFT_RIGHT) {
		infix = arith[op - O::OP_ADD];
	} else if (op >= O::OP_ASSIGN && op <= O::OP_ASSIGN_BIT_XOR) {
		infix = assign[op - O::OP_ASSIGN];
	} else if (op >= O::OP_BIT_AND && op <= O::OP_BIT_XOR) {
		infix = bits[op - O::OP_BIT_AND];
	}
	// Indexing has to be settled before the infix test, because it leaves infix null and would
	// otherwise print as nothing.
	if (op == O::OP_INDEX || op == O::OP_INDEX_NAMED) {
		CHECK_COND_V(c_node->arguments.size() != 2, "");
		if (op == O::OP_INDEX) {
			return _parser_expr(args[0]) + "[" + _parser_expr(args[1]) + "]";
		}
		return _parser_expr(args[0]) + "." + _parser_expr(args[1]);
	}
	if (!infix) {
		return String(); // yield, extends tests, the initialising assignment
	}
	CHECK_COND_V(args.size() < 2, "");
	return _parser_expr(args[0]) + infix + _parser_expr(args[1]);
}

String _parser_expr(const P::Node *p_expr) {
	if (!p_expr) {
		return String();
	}
	switch (p_expr->type) {
		case P::Node::TYPE_IDENTIFIER:
			return String(static_cast<const P::IdentifierNode *>(p_expr)->name);
		case P::Node::TYPE_CONSTANT:
			return _constant_text(static_cast<const P::ConstantNode *>(p_expr)->value);
		case P::Node::TYPE_ARRAY:
			return "[" + _join_exprs(static_cast<const P::ArrayNode *>(p_expr)->elements, 0) + "]";
		case P::Node::TYPE_DICTIONARY: {
			const P::DictionaryNode *dict = static_cast<const P::DictionaryNode *>(p_expr);
			String txt = "{";
			for (int i = 0; i < dict->elements.size(); i++) {
				if (i > 0) {
					txt += ", ";
				}
				txt += _parser_expr(dict->elements[i].key) + ":" + _parser_expr(dict->elements[i].value);
			}
			return txt + "}";
		}
		case P::Node::TYPE_SELF:
			return "self";
		case P::Node::TYPE_OPERATOR:
			return _operator_text(static_cast<const P::OperatorNode *>(p_expr));
		// A newline node yields empty text, so _parser_show_block() prints a line holding nothing
		// but the indent for it.
		case P::Node::TYPE_NEWLINE:
			return String();
		default: {
			String error = "Parser bug at " + itos(p_expr->line) + ", invalid expression type: " + itos(p_expr->type);
			EXPLAIN(error);
			FAIL_NOW_V("");
		}
	}
}

// Prints one line for each simple statement and recurses with one more level of indent for the
// body of an if, for or while. The argument counts are checked before the arguments are indexed,
// and a body is checked before it is followed.
void _parser_show_block(const P::BlockNode *p_block, int p_indent) {
	for (const List<P::Node *>::Element *E = p_block->statements.front(); E; E = E->next()) {
		const P::Node *statement = E->get();
		switch (statement->type) {
			case P::Node::TYPE_CONTROL_FLOW: {
				const P::ControlFlowNode *cf_node = static_cast<const P::ControlFlowNode *>(statement);
				switch (cf_node->cf_type) {
					case P::ControlFlowNode::CF_IF: {
						CHECK_COND(cf_node->arguments.size() != 1);
						_print_indent(p_indent, "if " + _parser_expr(cf_node->arguments[0]) + ":");
						CHECK_COND(!cf_node->body);
						_parser_show_block(cf_node->body, p_indent + 1);
						// The else branch is optional, unlike the body. An if statement held
						// inside it is listed one level deeper under "else:", not joined into an
						// elif.
						if (cf_node->body_else) {
							_print_indent(p_indent, "else:");
							_parser_show_block(cf_node->body_else, p_indent + 1);
						}
					} break;
					case P::ControlFlowNode::CF_FOR: {
						CHECK_COND(cf_node->arguments.size() != 2);
						_print_indent(p_indent, "for " + _parser_expr(cf_node->arguments[0]) + " in " + _parser_expr(cf_node->arguments[1]) + ":");
						CHECK_COND(!cf_node->body);
						_parser_show_block(cf_node->body, p_indent + 1);
					} break;
					case P::ControlFlowNode::CF_WHILE: {
						CHECK_COND(cf_node->arguments.size() != 1);
						_print_indent(p_indent, "while " + _parser_expr(cf_node->arguments[0]) + ":");
						CHECK_COND(!cf_node->body);
						_parser_show_block(cf_node->body, p_indent + 1);
					} break;
					case P::ControlFlowNode::CF_BREAK:
						_print_indent(p_indent, "break");
						break;
					case P::ControlFlowNode::CF_CONTINUE:
						_print_indent(p_indent, "continue");
						break;
					case P::ControlFlowNode::CF_RETURN:
						if (cf_node->arguments.size()) {
							_print_indent(p_indent, "return " + _parser_expr(cf_node->arguments[0]));
						} else {
							_print_indent(p_indent, "return ");
						}
						break;
					default:
						break;
				}
			} break;
			// Only the name is shown; a value given at the declaration is not part of this line.
			case P::Node::TYPE_LOCAL_VAR:
				_print_indent(p_indent, "var " + String(static_cast<const P::LocalVarNode *>(statement)->name));
				break;
			default:
				_print_indent(p_indent, _parser_expr(statement));
		}
	}
}

// p_initializer is a block to list ahead of the function's own body, and null when there is none.
// A function with an empty name gets a placeholder in brackets so that its header stays readable.
void _parser_show_function(const P::FunctionNode *p_func, int p_indent, P::BlockNode *p_initializer = nullptr) {
	String txt = p_func->is_static ? "static " : "";
	txt += "func ";
	if (String(p_func->name) == "") {
		txt += "[built-in-initializer]";
	} else {
		txt += String(p_func->name);
	}
	txt += "(";
	const int argc = p_func->arguments.size();
	const int defc = p_func->default_values.size();
	for (int i = 0; i < argc; i++) {
		if (i != 0) {
			txt += ", ";
		}
		txt += "var " + String(p_func->arguments[i]);
		// Default values belong to the last parameters. With 3 parameters and 1 default, def runs
		// -2, -1, 0, so only the third parameter shows a value.
		const int def = i - (argc - defc);
		if (def >= 0 && def < defc) {
			txt += "=" + _parser_expr(p_func->default_values[def]);
		}
	}
	txt += "):";
	_print_indent(p_indent, txt);
	if (p_initializer) {
		_parser_show_block(p_initializer, p_indent + 1);
	}
	if (p_func->body) {
		_parser_show_block(p_func->body, p_indent + 1);
	}
}

bool _has_extends(const P::ClassNode *p_class) {
	return String(p_class->extends_file) != "" || p_class->extends_class.size() > 0;
}

// Lists the inner classes first, then constants, variables, static functions and the other
// functions. Inner classes recurse with a deeper indent, so nesting in the script shows as nesting
// in the output.
void _parser_show_class(const P::ClassNode *p_class, int p_indent, const Vector<String> &p_code) {
	// Only the outermost class prints its extends line here. An inner class already has it on its
	// header line, written by the loop below before the recursion.
	if (p_indent == 0 && _has_extends(p_class)) {
		_print_indent(p_indent, _parser_extends(p_class));
		_print_indent(p_indent, "\n");
	}
	for (int i = 0; i < p_class->subclasses.size(); i++) {
		const P::ClassNode *subclass = p_class->subclasses[i];
		String line = "class " + String(subclass->name);
		if (_has_extends(subclass)) {
			line += " " + _parser_extends(subclass);
		}
		line += ":";
		_print_indent(p_indent, line);
		_parser_show_class(subclass, p_indent + 1, p_code);
		_print_indent(p_indent, "\n");
	}
	for (int i = 0; i < p_class->constant_expressions.size(); i++) {
		const P::ClassNode::Constant &constant = p_class->constant_expressions[i];
		_print_indent(p_indent, "const " + String(constant.identifier) + "=" + _parser_expr(constant.expression));
	}
	for (int i = 0; i < p_class->variables.size(); i++) {
		_print_indent(p_indent, "var " + String(p_class->variables[i].identifier));
	}
	_print_indent(p_indent, "\n");
	for (int i = 0; i < p_class->static_functions.size(); i++) {
		_parser_show_function(p_class->static_functions[i], p_indent);
		_print_indent(p_indent, "\n");
	}
	for (int i = 0; i < p_class->functions.size(); i++) {
		const P::FunctionNode *func = p_class->functions[i];
		// The class's initializer block is listed at the head of _init, before that function's own
		// statements.
		_parser_show_function(func, p_indent, String(func->name) == "_init" ? p_class->initializer : nullptr);
		_print_indent(p_indent, "\n");
	}
	_print_indent(p_indent, "\n");
}

// The listing of compiled functions.

String _disassemble_addr(const Ref<OVScript> &p_script, const OVFunction &p_func, int p_addr) {
	// An address packs its kind into the bits above ADDR_BITS and an index into those below. The
	// value (ADDR_STACK << ADDR_BITS) | 3 therefore prints as stack(3).
	const int addr = p_addr & OVFunction::ADDR_MAX_INDEX;
	switch (p_addr >> OVFunction::ADDR_BITS) {
		case OVFunction::ADDR_SELF:
			return "self";
		case OVFunction::ADDR_CLASS:
			return "class";
		case OVFunction::ADDR_MEMBER:
			// Member indexes are resolved through the script, while constants and names come from
			// the function's own tables, which is why both are passed in.
			return "member(" + String(p_script->debug_get_member_by_index(addr)) + ")";
		case OVFunction::ADDR_CLASS_CONST:
			return "class_const(" + String(p_func.get_global_name(addr)) + ")";
		case OVFunction::ADDR_CONST: {
			Variant v = p_func.get_constant(addr);
			// Strings and node paths are quoted to tell them from other constants with the same
			// text.
			if (v.get_type() == Variant::STRING || v.get_type() == Variant::NODE_PATH) {
				return "const(\"" + String(v) + "\")";
			}
			return "const(" + String(v) + ")";
		}
		case OVFunction::ADDR_STACK:
			return "stack(" + itos(addr) + ")";
		case OVFunction::ADDR_VAR_STACK:
			return "var_stack(" + itos(addr) + ")";
		case OVFunction::ADDR_GLOBAL:
			return "global(" + String(p_func.get_global_name(addr)) + ")";
		case OVFunction::ADDR_NIL:
			return "nil";
		default:
			return "<err>";
	}
}

// The words of the instruction at p_ip, or 0 for an opcode without a
// listing or an instruction whose words would not fit before p_size.
int _instruction_length(const int32_t *c, int p_ip, int p_size) {
	struct Shape {
		int words; // the opcode and its fixed operands
		int count_at; // the operand holding the count, 0 when fixed
		int per_count; // words each counted element adds
	};
	// Indexed by opcode, so the rows must stand in the order of the opcode enum; the assertion
	// below catches a wrong count but not a swapped pair. A call with 2 arguments takes 5 + 2 * 1
	// = 7 words, and a dictionary of 2 pairs takes 3 + 2 * 2 = 7.
	static const Shape shapes[] = {
		{ 5, 0, 0 }, // operator
		{ 0, 0, 0 }, // extends test: no listing
		{ 4, 0, 0 }, // set
		{ 4, 0, 0 }, // get
		{ 4, 0, 0 }, // set named
		{ 4, 0, 0 }, // get named
		{ 3, 0, 0 }, // assign
		{ 2, 0, 0 }, // assign true
		{ 2, 0, 0 }, // assign false
		{ 4, 2, 1 }, // construct
		{ 3, 1, 1 }, // make array
		{ 3, 1, 2 }, // make dictionary
		{ 5, 1, 1 }, // call
		{ 5, 1, 1 }, // call with result
		{ 4, 2, 1 }, // call a built-in
		{ 0, 0, 0 }, // call self: never emitted
		{ 4, 2, 1 }, // call self base
		{ 1, 0, 0 }, // yield
		{ 3, 0, 0 }, // yield signal
		{ 2, 0, 0 }, // yield resume
		{ 2, 0, 0 }, // jump
		{ 3, 0, 0 }, // jump if
		{ 3, 0, 0 }, // jump if not
		{ 1, 0, 0 }, // jump to default argument
		{ 2, 0, 0 }, // return
		{ 5, 0, 0 }, // for init
		{ 5, 0, 0 }, // for loop
		{ 2, 0, 0 }, // assert
		{ 2, 0, 0 }, // line
		{ 1, 0, 0 }, // end
	};
	static_assert(sizeof(shapes) / sizeof(shapes[0]) == OVFunction::OPCODE_MAX, "one shape per stored opcode");
	const int32_t opcode = c[p_ip];
	// The range is tested before the table is indexed, since the word comes straight from the
	// code.
	if (opcode < 0 || opcode >= OVFunction::OPCODE_MAX || shapes[opcode].words == 0) {
		return 0;
	}
	const Shape &s = shapes[opcode];
	// Kept in 64 bits so that a huge count cannot overflow the product or the sum before the
	// comparison with p_size.
	int64_t length = s.words;
	if (s.count_at) {
		// The count's own word has to lie inside the code before it is read. A negative count is
		// refused because it could make the length zero or less, and the listing would then stand
		// still or run backwards.
		if (p_ip + s.count_at >= p_size || c[p_ip + s.count_at] < 0) {
			return 0;
		}
		length += (int64_t)c[p_ip + s.count_at] * s.per_count;
	}
	// An instruction may end exactly at p_size; one word more and it is refused.
	return (int64_t)p_ip + length <= p_size ? (int)length : 0;
}

// Walks each function's code one instruction at a time. _instruction_length() vouches for all the
// words of an instruction before the switch reads them, so the cases index operands without checks
// of their own. A case that reads a further word needs the table there changed as well.
void _disassemble_class(const Ref<OVScript> &p_class, const Vector<String> &p_code) {
	const Map<StringName, OVFunction *> &mf = p_class->debug_get_member_functions();
	for (const Map<StringName, OVFunction *>::Element *E = mf.front(); E; E = E->next()) {
		const OVFunction &func = *E->get();
		const int32_t *code = func.get_code();
		const int codelen = func.get_code_size();
		String defargs;
		// The header lists the code positions of the default arguments, for comparison with the
		// positions printed at the start of the instructions.
		if (func.get_default_argument_count()) {
			defargs = "defarg at: ";
			for (int i = 0; i < func.get_default_argument_count(); i++) {
				if (i > 0) {
					defargs += ",";
				}
				defargs += itos(func.get_default_argument_addr(i));
			}
			defargs += " ";
		}
		print_line("== function " + String(func.get_name()) + "() :: stack size: " + itos(func.get_max_stack_size()) + " " + defargs + "==");

// Both macros read ip at the moment of use, with m_ip counted from the opcode, so ip may advance
// only after the text is complete.
#define DADDR(m_ip) (_disassemble_addr(p_class, func, code[ip + m_ip]))
#define GNAME(m_ip) ("\"" + String(func.get_global_name(code[ip + m_ip])) + "\"")
		int ip = 0;
		while (ip < codelen) {
			const int incr = _instruction_length(code, ip, codelen);
			if (incr == 0) {
				EXPLAIN("unhandled opcode: " + itos(code[ip]));
				// Without a length the next opcode cannot be found, so this function's listing
				// stops here and the loop goes on with the next function.
				CHECK_BREAK(incr == 0);
			}
			String txt = itos(ip) + " ";
			// Captures by reference, so it sees the current ip. p_from is an offset from the
			// opcode, and a count of 0 gives an empty list.
			auto list = [&](int p_from, int p_count) {
				String args;
				for (int i = 0; i < p_count; i++) {
					if (i > 0) {
						args += ", ";
					}
					args += DADDR(p_from + i);
				}
				return args;
			};
			switch (code[ip]) {
				case OVFunction::OPCODE_OPERATOR:
					// The words are operator, left operand, right operand and destination, but the
					// destination is printed first, as in an assignment.
					txt += "op " + DADDR(4) + " = " + DADDR(2) + " " + Variant::get_operator_name(Variant::Operator(code[ip + 1])) + " " + DADDR(3);
					break;
				case OVFunction::OPCODE_SET:
					txt += "set " + DADDR(1) + "[" + DADDR(2) + "]=" + DADDR(3);
					break;
				case OVFunction::OPCODE_GET:
					txt += " get " + DADDR(3) + "=" + DADDR(1) + "[" + DADDR(2) + "]";
					break;
				case OVFunction::OPCODE_SET_NAMED:
					txt += " set_named " + DADDR(1) + "[" + GNAME(2) + "]=" + DADDR(3);
					break;
				case OVFunction::OPCODE_GET_NAMED:
					txt += " get_named " + DADDR(3) + "=" + DADDR(1) + "[" + GNAME(2) + "]";
					break;
				case OVFunction::OPCODE_ASSIGN:
					txt += " assign " + DADDR(1) + "=" + DADDR(2);
					break;
				case OVFunction::OPCODE_ASSIGN_TRUE:
					txt += " assign " + DADDR(1) + "= true";
					break;
				case OVFunction::OPCODE_ASSIGN_FALSE:
					txt += " assign " + DADDR(1) + "= false";
					break;
				case OVFunction::OPCODE_CONSTRUCT: {
					const int argc = code[ip + 2];
					// The destination follows the variable part, so its place depends on argc:
					// with 2 arguments they sit at words 3 and 4 and the destination at 5, the
					// last of the 6 words.
					txt += " construct " + DADDR(3 + argc) + " = " + Variant::get_type_name(Variant::Type(code[ip + 1])) + "(" + list(3, argc) + ")";
				} break;
				case OVFunction::OPCODE_MAKE_ARRAY: {
					const int argc = code[ip + 1];
					txt += " make_array " + DADDR(2 + argc) + " = [ " + list(2, argc) + "]";
				} break;
				case OVFunction::OPCODE_MAKE_DICT: {
					const int argc = code[ip + 1];
					// Each pair takes two words, key then value, starting at word 2. With 2 pairs
					// the keys are at 2 and 4, the values at 3 and 5, and the destination at 6.
					txt += " make_dict " + DADDR(2 + argc * 2) + " = { ";
					for (int i = 0; i < argc; i++) {
						if (i > 0) {
							txt += ", ";
						}
						txt += DADDR(2 + i * 2 + 0) + ":" + DADDR(2 + i * 2 + 1);
					}
					txt += "}";
				} break;
				case OVFunction::OPCODE_CALL:
				case OVFunction::OPCODE_CALL_RET: {
					const int argc = code[ip + 1];
					// Both forms have the same length and layout. The word after the arguments is
					// printed only for the form that returns a result.
					if (code[ip] == OVFunction::OPCODE_CALL_RET) {
						txt += " call-ret " + DADDR(4 + argc) + "=";
					} else {
						txt += " call ";
					}
					txt += DADDR(2) + "." + String(func.get_global_name(code[ip + 3])) + "(" + list(4, argc) + ")";
				} break;
				case OVFunction::OPCODE_CALL_BUILT_IN: {
					const int argc = code[ip + 2];
					txt += " call-built-in " + DADDR(3 + argc) + "=" + OVFunctions::get_func_name(OVFunctions::Function(code[ip + 1])) + "(" + list(3, argc) + ")";
				} break;
				case OVFunction::OPCODE_CALL_SELF_BASE: {
					const int argc = code[ip + 2];
					txt += " call-self-base " + DADDR(3 + argc) + "=" + String(func.get_global_name(code[ip + 1])) + "(" + list(3, argc) + ")";
				} break;
				case OVFunction::OPCODE_YIELD:
					txt += " yield ";
					break;
				case OVFunction::OPCODE_YIELD_SIGNAL:
					txt += " yield_signal " + DADDR(1) + "," + DADDR(2);
					break;
				case OVFunction::OPCODE_YIELD_RESUME:
					txt += " yield resume: " + DADDR(1);
					break;
				case OVFunction::OPCODE_JUMP:
					// Jump targets are plain positions in the code, not packed addresses, so they
					// are printed as numbers that match the ones at the start of each listed
					// instruction.
					txt += " jump " + itos(code[ip + 1]);
					break;
				case OVFunction::OPCODE_JUMP_IF:
					txt += " jump-if " + DADDR(1) + " to " + itos(code[ip + 2]);
					break;
				case OVFunction::OPCODE_JUMP_IF_NOT:
					txt += " jump-if-not " + DADDR(1) + " to " + itos(code[ip + 2]);
					break;
				case OVFunction::OPCODE_JUMP_TO_DEFAULT_ARGUMENT:
					txt += " jump-to-default-argument ";
					break;
				case OVFunction::OPCODE_RETURN:
					txt += " return " + DADDR(1);
					break;
				case OVFunction::OPCODE_FOR_INIT:
				case OVFunction::OPCODE_FOR_LOOP:
					// The two loop opcodes share one layout: counter at word 1, container at 2, a
					// plain number at 3 and the loop variable at 4.
					txt += String(code[ip] == OVFunction::OPCODE_FOR_INIT ? " for-init " : " for-loop ") + DADDR(4) + " in " + DADDR(2) +
						   " counter " + DADDR(1) + " end " + itos(code[ip + 3]);
					break;
				case OVFunction::OPCODE_ASSERT:
					txt += " assert " + DADDR(1);
					break;
				// Replaces the text begun above instead of adding to it, so the source line stands
				// without a code position. Line numbers count from 1, hence the index of line - 1;
				// a number outside the source leaves the text empty and nothing is printed.
				case OVFunction::OPCODE_LINE: {
					const int line = code[ip + 1];
					if (line >= 1 && line <= p_code.size()) {
						txt = "\n" + itos(line) + ": " + p_code[line - 1] + "\n";
					} else {
						txt = "";
					}
				} break;
				case OVFunction::OPCODE_END:
					txt += " end";
					break;
			}
			// Advances only now, because the operand macros and the lambda above are relative to
			// ip. The step is at least 1 here, so the loop ends.
			ip += incr;
			if (txt != "") {
				print_line(txt);
			}
		}
#undef DADDR
#undef GNAME
	}
}

// Cuts at each newline and leaves the newline out.
Vector<String> _split_lines(const String &p_code) {
	Vector<String> lines;
	int last = 0;
	// Running one step past the last character treats the end of the text as a line end, so a last
	// line without a newline is kept. "a\nb" gives two lines, "a\n" gives "a" and an empty one,
	// and an empty text gives one empty line. The end is tested first, so no character is read
	// there.
	for (int i = 0; i <= p_code.length(); i++) {
		if (i == p_code.length() || p_code[i] == '\n') {
			lines.push_back(p_code.substr(last, i - last));
			last = i + 1;
		}
	}
	return lines;
}

String _token_text(const OVTokenizerText &p_tk) {
	switch (p_tk.get_token()) {
		case OVTokenizer::TK_IDENTIFIER:
			return "'" + String(p_tk.get_token_identifier()) + "' (identifier)";
		case OVTokenizer::TK_CONSTANT: {
			const Variant &c = p_tk.get_token_constant();
			String txt = c.get_type() == Variant::STRING ? "\"" + String(c) + "\"" : String(c);
			return txt + " (" + Variant::get_type_name(c.get_type()) + " constant)";
		}
		// The message takes the place of a token name, so the dump's last line tells what went
		// wrong.
		case OVTokenizer::TK_ERROR:
			return "ERROR: " + p_tk.get_token_error();
		case OVTokenizer::TK_NEWLINE:
			return "newline (" + itos(p_tk.get_token_line()) + ") + indent: " + itos(p_tk.get_token_line_indent());
		case OVTokenizer::TK_BUILT_IN_FUNC:
			return "'" + String(OVFunctions::get_func_name(p_tk.get_token_built_in_func())) + "' (built-in function)";
		default:
			return OVTokenizer::get_token_name(p_tk.get_token());
	}
}

// Prints each source line once the tokens reach it, followed by the tokens with their columns.
void _dump_tokens(const String &p_code, const Vector<String> &p_lines) {
	OVTokenizerText tk;
	tk.set_code(p_code);
	// Starts below any line number, so the first token also brings out the source lines before it.
	// The bounds test in the loop skips number 0, which has no source line.
	int line = -1;
	while (tk.get_token() != OVTokenizer::TK_EOF) {
		const String text = _token_text(tk);
		if (tk.get_token_line() != line) {
			const int from = line + 1;
			line = tk.get_token_line();
			for (int i = from; i <= line; i++) {
				const int l = i - 1;
				if (l >= 0 && l < p_lines.size()) {
					print_line("\n" + itos(i) + ": " + p_lines[l] + "\n");
				}
			}
		}
		print_line("\t(" + itos(tk.get_token_column()) + "): " + text);
		// Once in error the tokenizer repeats the error token and never
		// reaches the end: the first error line ends the dump.
		if (tk.get_token() == OVTokenizer::TK_ERROR) {
			OS::get_singleton()->set_exit_code(1);
			break;
		}
		tk.advance();
	}
}

} // namespace

MainLoop *test(TestType p_type) {
	List<String> cmdlargs = OS::get_singleton()->get_cmdline_args();
	if (cmdlargs.empty()) {
		return nullptr;
	}
	const String test = cmdlargs.back()->get();
	FileAccess *fa = FileAccess::open(test, FileAccess::READ);
	if (!fa) {
		// The exit code is set before the check, since the check leaves the function.
		OS::get_singleton()->set_exit_code(1);
		EXPLAIN("Could not open file: " + test);
		CHECK_COND_V(!fa, nullptr);
	}

	Vector<uint8_t> buf;
	const uint64_t flen = fa->get_len();
	// One byte is added for the terminator, so a length of INT32_MAX is already too much: adding 1
	// would overflow the int. A failed allocation takes the same way out, and the file is deleted
	// first because the return would leak it.
	if (flen >= (uint64_t)INT32_MAX || buf.resize((int)flen + 1) != OK) {
		memdelete(fa);
		OS::get_singleton()->set_exit_code(1);
		EXPLAIN("Could not read file: " + test);
		CHECK_COND_V(true, nullptr);
	}
	uint8_t *data = &buf[0];
	fa->get_buffer(data, (int)flen);
	// parse_utf8() gets a bare pointer, so the text needs its zero byte. An empty file still has
	// this one byte, which keeps buf[0] valid above.
	data[flen] = 0;
	memdelete(fa);
	String code;
	if (code.parse_utf8((const char *)data)) {
		// Running on the empty text left would report a clean script.
		OS::get_singleton()->set_exit_code(1);
		PRINT_ERROR("Script is not valid UTF-8: " + test);
		return nullptr;
	}
	const Vector<String> lines = _split_lines(code);

	switch (p_type) {
		case TEST_TOKENIZER:
			_dump_tokens(code, lines);
			break;
		case TEST_PARSER:
		case TEST_COMPILER: {
			// The parser stays in scope for the whole case, because the printing and the compiler
			// both work from its result.
			OVParser parser;
			Error err = parser.parse(code);
			if (err) {
				print_line("Parse Error:\n" + itos(parser.get_error_line()) + ":" + itos(parser.get_error_column()) + ":" + parser.get_error());
				OS::get_singleton()->set_exit_code(1);
				break;
			}
			const P::Node *root = parser.get_parse_tree();
			// The printer casts the root to a class node, so the type has to be checked before the
			// cast.
			if (!root || root->type != P::Node::TYPE_CLASS) {
				CHECK_COND_V(true, nullptr);
			}
			if (p_type == TEST_PARSER) {
				_parser_show_class(static_cast<const P::ClassNode *>(root), 0, lines);
				break;
			}
			OVScript *script = memnew(OVScript);
			OVCompiler oc;
			err = oc.compile(&parser, script);
			if (err) {
				print_line("Compile Error:\n" + itos(oc.get_error_line()) + ":" + itos(oc.get_error_column()) + ":" + oc.get_error());
				// No reference holds the script in this function yet, so it is deleted by hand.
				// After success the Ref below takes it over, and it must not be deleted directly
				// any more.
				memdelete(script);
				OS::get_singleton()->set_exit_code(1);
				break;
			}
			Ref<OVScript> cls = script;
			// Lists the script's own class first and then each base in turn, until get_base()
			// gives an empty reference.
			while (cls.is_valid()) {
				print_line("** CLASS **");
				_disassemble_class(cls, lines);
				cls = cls->get_base();
			}
		} break;
		case TEST_BYTECODE: {
			// Goes from the text straight to tokens without running the parser, so a script with
			// sound tokens but faulty grammar is still written.
			Vector<uint8_t> tokens = OVTokenizerBuffer::parse_code_string(code);
			const String out = test.basename() + ".ovc";
			if (tokens.empty()) {
				// A token error: the buffer is not written, so a good one
				// made earlier stays.
				OS::get_singleton()->set_exit_code(1);
				PRINT_ERROR("Token error in " + test + ", " + out + " not written");
				break;
			}
			FileAccess *fw = FileAccess::open(out, FileAccess::WRITE);
			if (fw) {
				fw->store_buffer(tokens.ptr(), tokens.size());
				// Deleting the file object closes it, so it is done only after the buffer has been
				// stored.
				memdelete(fw);
			} else {
				OS::get_singleton()->set_exit_code(1);
				EXPLAIN("Could not write file: " + out);
				PRINT_ERROR("Could not write file");
			}
		} break;
	}
	return nullptr;
}

} // namespace TestOVScript
