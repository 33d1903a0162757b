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
//
// Nor are programs that could make a reference cycle (`d.k = d`): containers
// and references count their holders, and nothing in the language collects
// a cycle, so such a program leaks by the language's own rules, not by a
// fault of the interpreter. The leak check then reports only real leaks.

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

// Whether a parsed script could make a reference cycle. A cycle needs a store
// of a value that may already be held elsewhere into a container or an
// object: a variable that may hold a container or an object, self, a constant
// container or object, or what an expression makes of those. A variable may
// hold a container or an object when it is bound to anything but plain
// values (numbers, strings, vectors and their operators); that is followed
// through the script's bindings until nothing changes. Every assignment
// other than the binding of a function's local, and every argument of a
// method call, counts as a store.
class CycleCheck {
	typedef OVParser::Node Node;
	typedef OVParser::OperatorNode OperatorNode;

	Set<StringName> locals;
	Set<StringName> members;
	Set<StringName> may_hold; // variables that may hold a container or an object
	bool changed = false;
	bool cycle = false;

	// Operators whose result is a plain value whatever their operands:
	// numbers, booleans, vectors, strings. Only addition joins arrays.
	static bool plain_result(OperatorNode::Operator p_op) {
		switch (p_op) {
			case OperatorNode::OP_NEG:
			case OperatorNode::OP_NOT:
			case OperatorNode::OP_BIT_INVERT:
			case OperatorNode::OP_IN:
			case OperatorNode::OP_EQUAL:
			case OperatorNode::OP_NOT_EQUAL:
			case OperatorNode::OP_LESS:
			case OperatorNode::OP_LESS_EQUAL:
			case OperatorNode::OP_GREATER:
			case OperatorNode::OP_GREATER_EQUAL:
			case OperatorNode::OP_AND:
			case OperatorNode::OP_OR:
			case OperatorNode::OP_SUB:
			case OperatorNode::OP_MUL:
			case OperatorNode::OP_DIV:
			case OperatorNode::OP_MOD:
			case OperatorNode::OP_SHIFT_LEFT:
			case OperatorNode::OP_SHIFT_RIGHT:
			case OperatorNode::OP_BIT_AND:
			case OperatorNode::OP_BIT_OR:
			case OperatorNode::OP_BIT_XOR:
				return true;
			default:
				return false;
		}
	}

	// Whether the value may be, or hold, something already held elsewhere.
	bool shared(const Node *p_node) const {
		switch (p_node->type) {
			case Node::TYPE_SELF:
				return true;
			case Node::TYPE_IDENTIFIER:
				return may_hold.has(static_cast<const OVParser::IdentifierNode *>(p_node)->name);
			case Node::TYPE_CONSTANT:
				// A folded literal is its own value; an object (a preloaded
				// resource) is shared.
				return static_cast<const OVParser::ConstantNode *>(p_node)->value.get_type() == Variant::OBJECT;
			case Node::TYPE_ARRAY:
				for (int i = 0; i < static_cast<const OVParser::ArrayNode *>(p_node)->elements.size(); i++) {
					if (shared(static_cast<const OVParser::ArrayNode *>(p_node)->elements[i])) {
						return true;
					}
				}
				return false;
			case Node::TYPE_DICTIONARY: {
				const OVParser::DictionaryNode *dn = static_cast<const OVParser::DictionaryNode *>(p_node);
				for (int i = 0; i < dn->elements.size(); i++) {
					if (shared(dn->elements[i].key) || shared(dn->elements[i].value)) {
						return true;
					}
				}
				return false;
			}
			case Node::TYPE_OPERATOR: {
				const OperatorNode *on = static_cast<const OperatorNode *>(p_node);
				if (plain_result(on->op)) {
					return false;
				}
				for (int i = 0; i < on->arguments.size(); i++) {
					const Node *a = on->arguments[i];
					if (a->type == Node::TYPE_BUILT_IN_FUNCTION &&
					    static_cast<const OVParser::BuiltInFunctionNode *>(a)->function == OVFunctions::INSTANCE_FROM_ID) {
						return true;
					}
					if (shared(a)) {
						return true;
					}
				}
				return false;
			}
			case Node::TYPE_TYPE:
			case Node::TYPE_BUILT_IN_FUNCTION:
				return false;
			default:
				return true;
		}
	}

	// Whether the value may be a container or an object at all.
	bool maybe_container(const Node *p_node) const {
		switch (p_node->type) {
			case Node::TYPE_IDENTIFIER:
				return shared(p_node);
			case Node::TYPE_CONSTANT: {
				Variant::Type t = static_cast<const OVParser::ConstantNode *>(p_node)->value.get_type();
				return t == Variant::ARRAY || t == Variant::DICTIONARY || t == Variant::OBJECT;
			}
			case Node::TYPE_OPERATOR: {
				const OperatorNode *on = static_cast<const OperatorNode *>(p_node);
				if (plain_result(on->op)) {
					return false;
				}
				if (on->op == OperatorNode::OP_CALL || on->op == OperatorNode::OP_PARENT_CALL || on->op == OperatorNode::OP_INDEX ||
				    on->op == OperatorNode::OP_INDEX_NAMED) {
					return true;
				}
				for (int i = 0; i < on->arguments.size(); i++) {
					if (maybe_container(on->arguments[i])) {
						return true;
					}
				}
				return false;
			}
			default:
				return true;
		}
	}

	void bind(const StringName &p_name, const Node *p_value) {
		if (!may_hold.has(p_name) && maybe_container(p_value)) {
			may_hold.insert(p_name);
			changed = true;
		}
	}

	void assignment(const OperatorNode *p_op) {
		const Node *target = p_op->arguments[0];
		const Node *value = p_op->arguments[1];
		if (target->type == Node::TYPE_IDENTIFIER) {
			StringName name = static_cast<const OVParser::IdentifierNode *>(target)->name;
			bind(name, value);
			bool local = locals.has(name) && !members.has(name);
			if (local && p_op->op == OperatorNode::OP_ASSIGN) {
				return;
			}
		}
		if (shared(value)) {
			cycle = true;
		}
	}

	void walk(const Node *p_node) {
		if (!p_node || cycle) {
			return;
		}
		switch (p_node->type) {
			case Node::TYPE_CLASS: {
				const OVParser::ClassNode *cn = static_cast<const OVParser::ClassNode *>(p_node);
				for (int i = 0; i < cn->subclasses.size(); i++) {
					walk(cn->subclasses[i]);
				}
				for (int i = 0; i < cn->constant_expressions.size(); i++) {
					walk(cn->constant_expressions[i].expression);
				}
				for (int i = 0; i < cn->functions.size(); i++) {
					walk(cn->functions[i]);
				}
				for (int i = 0; i < cn->static_functions.size(); i++) {
					walk(cn->static_functions[i]);
				}
				walk(cn->initializer);
			} break;
			case Node::TYPE_FUNCTION: {
				const OVParser::FunctionNode *fn = static_cast<const OVParser::FunctionNode *>(p_node);
				for (int i = 0; i < fn->default_values.size(); i++) {
					walk(fn->default_values[i]);
				}
				walk(fn->body);
			} break;
			case Node::TYPE_BLOCK: {
				const OVParser::BlockNode *bn = static_cast<const OVParser::BlockNode *>(p_node);
				for (const List<Node *>::Element *e = bn->statements.front(); e; e = e->next()) {
					walk(e->get());
				}
			} break;
			case Node::TYPE_CONTROL_FLOW: {
				const OVParser::ControlFlowNode *cf = static_cast<const OVParser::ControlFlowNode *>(p_node);
				for (int i = 0; i < cf->arguments.size(); i++) {
					walk(cf->arguments[i]);
				}
				walk(cf->body);
				walk(cf->body_else);
			} break;
			case Node::TYPE_LOCAL_VAR:
				// Its value is the same node as that of the assignment the
				// parser puts after it, walked there.
				break;
			case Node::TYPE_ASSERT:
				walk(static_cast<const OVParser::AssertNode *>(p_node)->condition);
				break;
			case Node::TYPE_ARRAY: {
				const OVParser::ArrayNode *an = static_cast<const OVParser::ArrayNode *>(p_node);
				for (int i = 0; i < an->elements.size(); i++) {
					walk(an->elements[i]);
				}
			} break;
			case Node::TYPE_DICTIONARY: {
				const OVParser::DictionaryNode *dn = static_cast<const OVParser::DictionaryNode *>(p_node);
				for (int i = 0; i < dn->elements.size(); i++) {
					walk(dn->elements[i].key);
					walk(dn->elements[i].value);
				}
			} break;
			case Node::TYPE_OPERATOR: {
				const OperatorNode *on = static_cast<const OperatorNode *>(p_node);
				for (int i = 0; i < on->arguments.size(); i++) {
					walk(on->arguments[i]);
				}
				if (on->op >= OperatorNode::OP_INIT_ASSIGN && on->op <= OperatorNode::OP_ASSIGN_BIT_XOR && on->arguments.size() == 2) {
					assignment(on);
				} else if (on->op == OperatorNode::OP_CALL || on->op == OperatorNode::OP_PARENT_CALL) {
					// A method may keep its arguments (append, set_meta ...);
					// built-in functions and constructors keep none. A call
					// holds its callee and the method's name before them, a
					// call of the base's method only the name.
					int first = on->op == OperatorNode::OP_PARENT_CALL ? 1 : 2;
					const Node *callee = on->op == OperatorNode::OP_CALL && on->arguments.size() ? on->arguments[0] : nullptr;
					if (callee && (callee->type == Node::TYPE_TYPE || callee->type == Node::TYPE_BUILT_IN_FUNCTION)) {
						first = on->arguments.size();
					}
					for (int i = first; i < on->arguments.size(); i++) {
						if (shared(on->arguments[i])) {
							cycle = true;
						}
					}
				}
			} break;
			default:
				break;
		}
	}

	void collect_names(const Node *p_node, bool p_in_function) {
		if (!p_node) {
			return;
		}
		if (p_node->type == Node::TYPE_CLASS) {
			const OVParser::ClassNode *cn = static_cast<const OVParser::ClassNode *>(p_node);
			for (int i = 0; i < cn->variables.size(); i++) {
				members.insert(cn->variables[i].identifier);
			}
			for (int i = 0; i < cn->subclasses.size(); i++) {
				collect_names(cn->subclasses[i], false);
			}
			for (int i = 0; i < cn->functions.size(); i++) {
				collect_names(cn->functions[i], true);
			}
			for (int i = 0; i < cn->static_functions.size(); i++) {
				collect_names(cn->static_functions[i], true);
			}
		} else if (p_node->type == Node::TYPE_FUNCTION) {
			const OVParser::FunctionNode *fn = static_cast<const OVParser::FunctionNode *>(p_node);
			for (int i = 0; i < fn->arguments.size(); i++) {
				locals.insert(fn->arguments[i]);
			}
			collect_names(fn->body, true);
		} else if (p_node->type == Node::TYPE_BLOCK && p_in_function) {
			const OVParser::BlockNode *bn = static_cast<const OVParser::BlockNode *>(p_node);
			for (int i = 0; i < bn->variables.size(); i++) {
				locals.insert(bn->variables[i]);
			}
			for (const List<OVParser::BlockNode *>::Element *e = bn->nested_blocks.front(); e; e = e->next()) {
				collect_names(e->get(), true);
			}
		}
	}

public:
	bool could_make_cycle(const Node *p_tree) {
		collect_names(p_tree, false);
		// Each pass that changes something adds a variable, so this ends.
		do {
			changed = false;
			walk(p_tree);
		} while (changed && !cycle);
		return cycle;
	}
};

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
	if (CycleCheck().could_make_cycle(text_parser.get_parse_tree())) {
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
