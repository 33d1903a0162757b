/*
 * Turns a parsed class tree into bytecode functions and lookup tables stored on an OVScript.
 * compile starts at the root class; _parse_class settles the base, members, constants, signals and
 * inner classes before _parse_function compiles the bodies through _parse_block, _parse_expression
 * and _parse_operator. Expressions return an operand address, and a negative one means failure,
 * which callers pass up. One CodeGen per function gathers opcodes, constants, names and stack
 * depth, which end up in an OVFunction. The error text, its position and the nesting counter live
 * on the compiler and are reset by compile.
 */
#include "modules/ovscript/ov_compiler.h"

#include "core/error_macros.h"
#include "core/io/resource_loader.h"
#include "core/object_type_db.h"
#include "core/script_language.h"

#include <vector>

namespace {

typedef OVParser::Node Node;
typedef OVParser::OperatorNode OperatorNode;

// An operand word carries its kind in the bits from OVFunction::ADDR_BITS up and its index below
// them, so a right shift gives the kind back. An index above ADDR_MAX_INDEX does not fit; CodeGen
// notes that in index_overflow.
constexpr int32_t addr(int32_t p_type, int32_t p_index) {
	return OVFunction::make_address(p_type, p_index);
}

// Whether an operand address makes the next operand of the same instruction
// move one stack level up: the test is on bits 24 and 26, which holds for
// the kinds class, class constant, constant, stack, local and global.
inline bool occupies(int p_address) {
	return (p_address & addr(OVFunction::ADDR_STACK, 0)) != 0;
}

// Temporaries and locals share one run of slots, so a temporary has to be placed at or above the
// first level that no live local holds.
inline int stack_addr(int p_level) {
	return addr(OVFunction::ADDR_STACK, p_level);
}

// Whether p_node reads a variable named p_name: an identifier anywhere but
// in the name of a call, a base-class call or a named index (`o.name`),
// which names no variable. Past p_depth_left levels the answer is no: the
// expression is then refused as nested too deeply when it is compiled.
bool reads_variable(const Node *p_node, const StringName &p_name, int p_depth_left) {
	// Null counts as reading nothing, so a caller may pass an absent initial value.
	if (!p_node || p_depth_left <= 0) {
		return false;
	}
	switch (p_node->type) {
		case Node::TYPE_IDENTIFIER:
			return static_cast<const OVParser::IdentifierNode *>(p_node)->name == p_name;
		case Node::TYPE_ARRAY: {
			const OVParser::ArrayNode *an = static_cast<const OVParser::ArrayNode *>(p_node);
			for (int i = 0; i < an->elements.size(); i++) {
				if (reads_variable(an->elements[i], p_name, p_depth_left - 1)) {
					return true;
				}
			}
			return false;
		}
		case Node::TYPE_DICTIONARY: {
			const OVParser::DictionaryNode *dn = static_cast<const OVParser::DictionaryNode *>(p_node);
			for (int i = 0; i < dn->elements.size(); i++) {
				if (reads_variable(dn->elements[i].key, p_name, p_depth_left - 1) || reads_variable(dn->elements[i].value, p_name, p_depth_left - 1)) {
					return true;
				}
			}
			return false;
		}
		case Node::TYPE_OPERATOR: {
			const OperatorNode *on = static_cast<const OperatorNode *>(p_node);
			for (int i = 0; i < on->arguments.size(); i++) {
				// In `o.f(x)` the arguments are o, f and x, so index 1 is a method name and is
				// skipped. When the first argument is a type or a built-in function, index 1 is
				// already a value and must be searched.
				const bool name_only = (on->op == OperatorNode::OP_CALL && i == 1 && on->arguments[0]->type != Node::TYPE_TYPE && on->arguments[0]->type != Node::TYPE_BUILT_IN_FUNCTION) ||
				                       (on->op == OperatorNode::OP_PARENT_CALL && i == 0) || (on->op == OperatorNode::OP_INDEX_NAMED && i == 1);
				if (!name_only && reads_variable(on->arguments[i], p_name, p_depth_left - 1)) {
					return true;
				}
			}
			return false;
		}
		default:
			return false;
	}
}

} // namespace

/* ---------------------------------------------------------------------- */
/* Code generator state                                                    */
/* ---------------------------------------------------------------------- */

int OVCompiler::CodeGen::get_name_map_pos(const StringName &p_identifier) {
	Map<StringName, int>::Element *E = name_map.find(p_identifier);
	if (E) {
		return E->get();
	}
	// The size is read before the insert, so the first name gets 0 and the indices have no gaps.
	// An index that does not fit is still handed out; index_overflow then makes _parse_function
	// refuse the whole function.
	int ret = name_map.size();
	if (ret > OVFunction::ADDR_MAX_INDEX) {
		index_overflow = true;
	}
	name_map[p_identifier] = ret;
	return ret;
}

// Gives equal constants one entry: constant_map finds the index of a value already seen, and a new
// one goes to the end of constant_list. With two entries stored, the next new constant gets 2. Map
// and list must grow together, since the bytecode carries the list position.
int OVCompiler::CodeGen::get_constant_pos(const Variant &p_constant) {
	int *found = constant_map.getptr(p_constant);
	if (found) {
		return *found;
	}
	int pos = constant_list.size();
	if (pos > OVFunction::ADDR_MAX_INDEX) {
		index_overflow = true;
	}
	if (p_constant.get_type() == Variant::STRING && interned_texts && !p_constant._string_unchecked().empty()) {
		// A text literal takes its interned name's buffer, as every name and
		// literal of the same text does while that name is held: a
		// dictionary key stored from one is then found by another (and by
		// `d["text"]`, whose key is the name's text) with the buffers
		// compared, not the texts. A short one is made lasting there (see
		// StringName::lasting_text): copies of the literal then take no
		// locked count step.
		StringName name(p_constant._string_unchecked());
		const String text = name.lasting_text();
		// The interned text replaces the literal only when the two compare equal; otherwise the
		// literal itself is stored below. interned_texts belongs to the compiler, so the name
		// stays held after this CodeGen is gone.
		if (text == p_constant._string_unchecked()) {
			interned_texts->push_back(name);
			constant_list.push_back(text);
			constant_map[text] = pos;
			return pos;
		}
	}
	constant_list.push_back(p_constant);
	constant_map[p_constant] = pos;
	return pos;
}

// Binds a name to a slot for the current block. A binding of the same name from an outer block is
// replaced here and comes back when pop_stack_identifiers restores the saved map.
void OVCompiler::CodeGen::add_stack_identifier(const StringName &p_id, int p_stackpos) {
	stack_identifiers[p_id] = p_stackpos;
	if (debug_stack) {
		block_identifiers[p_id] = p_stackpos;
		OVFunction::StackDebug sd;
		sd.added = true;
		sd.line = current_line;
		sd.identifier = p_id;
		sd.pos = p_stackpos;
		stack_debug.push_back(sd);
	}
}

// Saves the whole map, so leaving a block takes one matching pop. block_identifiers starts empty
// again because it lists what this block alone declares. An error return may skip the pop, since
// the CodeGen is then dropped.
void OVCompiler::CodeGen::push_stack_identifiers() {
	stack_id_stack.push_back(stack_identifiers);
	if (debug_stack) {
		block_identifier_stack.push_back(block_identifiers);
		block_identifiers.clear();
	}
}

void OVCompiler::CodeGen::pop_stack_identifiers() {
	stack_identifiers = stack_id_stack.back()->get();
	stack_id_stack.pop_back();

	// The removals are logged before the outer block's list comes back; in the other order the
	// outer block's names would be logged as gone.
	if (debug_stack) {
		for (Map<StringName, int>::Element *E = block_identifiers.front(); E; E = E->next()) {
			OVFunction::StackDebug sd;
			sd.added = false;
			sd.identifier = E->key();
			sd.line = current_line;
			sd.pos = E->get();
			stack_debug.push_back(sd);
		}
		block_identifiers = block_identifier_stack.back()->get();
		block_identifier_stack.pop_back();
	}
}

// p_level is a slot index while stack_max is a size, hence the plus one: level 4 needs five slots.
// A slot that an instruction writes must be reserved here, because stack_max becomes the
// function's _stack_size.
void OVCompiler::CodeGen::alloc_stack(int p_level) {
	if (p_level >= stack_max) {
		stack_max = p_level + 1;
	}
	if (p_level > OVFunction::ADDR_MAX_INDEX) {
		index_overflow = true;
	}
}

// Keeps the largest argument count seen so far. This is a count already, so nothing is added:
// calls with 2, 5 and 3 arguments leave call_max at 5.
void OVCompiler::CodeGen::alloc_call(int p_params) {
	if (p_params >= call_max) {
		call_max = p_params;
	}
}

/* ---------------------------------------------------------------------- */
/* Errors                                                                  */
/* ---------------------------------------------------------------------- */

void OVCompiler::_set_error(const String &p_error, const OVParser::Node *p_node) {
	// The first error wins: the innermost failing call reports first, and a message set while its
	// callers unwind must not hide it.
	if (error != "") {
		return;
	}
	error = p_error;
	if (p_node) {
		error_line = p_node->line;
		error_column = p_node->column;
	} else {
		error_line = 0;
		error_column = 0;
	}
}

String OVCompiler::get_error() const {
	return error;
}

// After compile, -1 means that no message was recorded, and 0 an error without a position.
int OVCompiler::get_error_line() const {
	return error_line;
}

int OVCompiler::get_error_column() const {
	return error_column;
}

OVCompiler::OVCompiler() {
}

/* ---------------------------------------------------------------------- */
/* Expressions                                                             */
/* ---------------------------------------------------------------------- */

bool OVCompiler::_create_unary_operator(CodeGen &codegen, const OVParser::OperatorNode *on, Variant::Operator op, int p_stack_level) {
	// Emits all but the last word of the instruction; the caller must append the destination.
	// OPCODE_OPERATOR has two operand words, so a unary operator puts its one operand in both to
	// keep the length the same.
	CHECK_COND_V(on->arguments.size() != 1, false);
	int src_address_a = _parse_expression(codegen, on->arguments[0], p_stack_level);
	if (src_address_a < 0) {
		return false;
	}
	codegen.opcodes.push_back(OVFunction::OPCODE_OPERATOR);
	codegen.opcodes.push_back(op);
	codegen.opcodes.push_back(src_address_a);
	codegen.opcodes.push_back(src_address_a);
	return true;
}

bool OVCompiler::_create_binary_operator(CodeGen &codegen, const OVParser::OperatorNode *on, Variant::Operator op, int p_stack_level, bool p_initializer) {
	CHECK_COND_V(on->arguments.size() != 2, false);

	int src_address_a = _parse_expression(codegen, on->arguments[0], p_stack_level, false, p_initializer);
	if (src_address_a < 0) {
		return false;
	}
	// The left value must survive while the right one is computed, so when it takes a level the
	// right side goes one higher. For `a += f()` at level 4, with `a` a local, the call's result
	// goes to slot 5.
	if (occupies(src_address_a)) {
		p_stack_level++;
	}
	int src_address_b = _parse_expression(codegen, on->arguments[1], p_stack_level, false, p_initializer);
	if (src_address_b < 0) {
		return false;
	}
	codegen.opcodes.push_back(OVFunction::OPCODE_OPERATOR);
	codegen.opcodes.push_back(op);
	codegen.opcodes.push_back(src_address_a);
	codegen.opcodes.push_back(src_address_b);
	return true;
}

// Compiles the value an assignment will store and returns its address. A compound form such as
// `+=` reads the target as the left operand and puts the result in a temporary at p_stack_level;
// the plain forms return the address of the right side itself, with no copy.
int OVCompiler::_parse_assign_right_expression(CodeGen &codegen, const OVParser::OperatorNode *p_expression, int p_stack_level) {
	Variant::Operator var_op = Variant::OP_MAX;
	switch (p_expression->op) {
		case OperatorNode::OP_ASSIGN_ADD:
			var_op = Variant::OP_ADD;
			break;
		case OperatorNode::OP_ASSIGN_SUB:
			var_op = Variant::OP_SUBTRACT;
			break;
		case OperatorNode::OP_ASSIGN_MUL:
			var_op = Variant::OP_MULTIPLY;
			break;
		case OperatorNode::OP_ASSIGN_DIV:
			var_op = Variant::OP_DIVIDE;
			break;
		case OperatorNode::OP_ASSIGN_MOD:
			var_op = Variant::OP_MODULO;
			break;
		case OperatorNode::OP_ASSIGN_SHIFT_LEFT:
			var_op = Variant::OP_SHIFT_LEFT;
			break;
		case OperatorNode::OP_ASSIGN_SHIFT_RIGHT:
			var_op = Variant::OP_SHIFT_RIGHT;
			break;
		case OperatorNode::OP_ASSIGN_BIT_AND:
			var_op = Variant::OP_BIT_AND;
			break;
		case OperatorNode::OP_ASSIGN_BIT_OR:
			var_op = Variant::OP_BIT_OR;
			break;
		case OperatorNode::OP_ASSIGN_BIT_XOR:
			var_op = Variant::OP_BIT_XOR;
			break;
		case OperatorNode::OP_INIT_ASSIGN:
		case OperatorNode::OP_ASSIGN: {
			// Simple assignment: the value itself.
			return _parse_expression(codegen, p_expression->arguments[1], p_stack_level, false, p_expression->op == OperatorNode::OP_INIT_ASSIGN);
		}
		default: {
			PRINT_ERROR("Bug in bytecode compiler, unexpected operator in assignment.");
			return -1;
		}
	}

	if (!_create_binary_operator(codegen, p_expression, var_op, p_stack_level)) {
		return -1;
	}
	// This word completes the instruction that _create_binary_operator left open, so nothing may
	// be pushed between the two.
	int dst_addr = stack_addr(p_stack_level);
	codegen.opcodes.push_back(dst_addr);
	codegen.alloc_stack(p_stack_level);
	return dst_addr;
}

// Resolves a bare name to an address without emitting code. The search goes from locals to
// members, class constants and language globals, so a local hides a member of the same name.
// p_initializer skips the locals: when `_init(hp)` runs the initial value of a member `hp`, the
// target must be the member and not the argument.
int OVCompiler::_parse_identifier(CodeGen &codegen, const OVParser::IdentifierNode *in, bool p_initializer) {
	StringName identifier = in->name;

	// Locals and arguments.
	if (!p_initializer && codegen.stack_identifiers.has(identifier)) {
		int pos = codegen.stack_identifiers[identifier];
		return addr(OVFunction::ADDR_VAR_STACK, pos);
	}

	// Members (of this script and, through the copied table, its bases).
	if (!codegen.function_node || !codegen.function_node->is_static) {
		// A static function has no instance to read members from, so there the name falls through
		// to constants and globals. A null function_node is the generated initializer, which does
		// run on an instance.
		Map<StringName, OVScript::MemberInfo>::Element *E = codegen.script->member_indices.find(identifier);
		if (E) {
			return addr(OVFunction::ADDR_MEMBER, E->get().index);
		}
	}

	// Class constants: of this script and its bases, then of the enclosing
	// scripts and theirs; the engine class at the end of a chain answers
	// its integer constants.
	OVScript *owner = codegen.script;
	// The outer loop climbs the enclosing classes, the inner one the bases of each. native_name
	// keeps the last engine class met on the way, and its constants are tried after those of the
	// scripts in the same chain, so a script constant wins over an engine one.
	while (owner) {
		OVScript *scr = owner;
		StringName native_name;
		while (scr) {
			if (scr->constants.has(identifier)) {
				// The operand holds the index of the name, not of a value; an engine constant is
				// instead copied into the function's own constant table.
				return addr(OVFunction::ADDR_CLASS_CONST, codegen.get_name_map_pos(identifier));
			}
			if (scr->native_class.is_valid()) {
				native_name = scr->native_class->get_name();
			}
			scr = scr->_base;
		}
		if (native_name != StringName()) {
			bool success = false;
			int constant = ObjectTypeDB::get_integer_constant(native_name, identifier, &success);
			if (success) {
				return addr(OVFunction::ADDR_CONST, codegen.get_constant_pos(Variant(constant)));
			}
		}
		owner = owner->owner_script;
	}

	// Globals of the language.
	OVScriptLanguage *lang = OVScriptLanguage::get_singleton();
	if (lang && lang->get_global_map().has(identifier)) {
		int idx = lang->get_global_map()[identifier];
		return addr(OVFunction::ADDR_GLOBAL, idx);
	}

	_set_error("Identifier not found: " + String(identifier), in);
	return -1;
}

// Compiles one expression node and returns the address where its value can be read, or -1.
// Temporaries go from p_stack_level upward, so the caller must pass a level above the values it
// still needs. p_root marks an expression whose value is not used, and p_initializer a member's
// initial assignment.
int OVCompiler::_parse_expression(CodeGen &codegen, const OVParser::Node *p_expression, int p_stack_level, bool p_root, bool p_initializer) {
	// The guard returns before the counter is raised, and the cases below leave by break and not
	// by return, so that each increment meets its decrement. A return inside a case would leak one
	// level and make later expressions fail too soon.
	if (expression_depth >= MAX_EXPRESSION_DEPTH) {
		_set_error("Expression nested too deeply.", p_expression);
		return -1;
	}
	expression_depth++;

	int ret = -1;
	switch (p_expression->type) {
		case Node::TYPE_IDENTIFIER:
			ret = _parse_identifier(codegen, static_cast<const OVParser::IdentifierNode *>(p_expression), p_initializer);
			break;
		case Node::TYPE_CONSTANT: {
			const OVParser::ConstantNode *cn = static_cast<const OVParser::ConstantNode *>(p_expression);
			ret = addr(OVFunction::ADDR_CONST, codegen.get_constant_pos(cn->value));
		} break;
		case Node::TYPE_SELF: {
			if (codegen.function_node && codegen.function_node->is_static) {
				_set_error("'self' not present in static function!", p_expression);
				break;
			}
			ret = addr(OVFunction::ADDR_SELF, 0);
		} break;
		case Node::TYPE_ARRAY:
		case Node::TYPE_DICTIONARY: {
			// Elements, or keys and values alternating.
			std::vector<const Node *> parts;
			int count;
			if (p_expression->type == Node::TYPE_ARRAY) {
				const OVParser::ArrayNode *an = static_cast<const OVParser::ArrayNode *>(p_expression);
				count = an->elements.size();
				for (int i = 0; i < count; i++) {
					parts.push_back(an->elements[i]);
				}
			} else {
				const OVParser::DictionaryNode *dn = static_cast<const OVParser::DictionaryNode *>(p_expression);
				count = dn->elements.size();
				for (int i = 0; i < count; i++) {
					parts.push_back(dn->elements[i].key);
					parts.push_back(dn->elements[i].value);
				}
			}
			Vector<int> values;
			int slevel = p_stack_level;
			if (!_parse_operands(codegen, parts.data(), parts.size(), slevel, values)) {
				break;
			}
			codegen.opcodes.push_back(p_expression->type == Node::TYPE_ARRAY ? OVFunction::OPCODE_MAKE_ARRAY : OVFunction::OPCODE_MAKE_DICT);
			// The count is of elements or pairs, not of addresses: `{a: 1, b: 2}` gives a count of
			// 2 followed by four addresses.
			codegen.opcodes.push_back(count);
			for (int i = 0; i < values.size(); i++) {
				codegen.opcodes.push_back(values[i]);
			}
			// The result takes the starting level, not the advanced slevel, so for the caller the
			// whole literal uses up a single slot.
			ret = stack_addr(p_stack_level);
			codegen.opcodes.push_back(ret);
			codegen.alloc_stack(p_stack_level);
		} break;
		case Node::TYPE_OPERATOR:
			ret = _parse_operator(codegen, static_cast<const OperatorNode *>(p_expression), p_stack_level, p_root, p_initializer);
			break;
		default:
			PRINT_ERROR("Bug in bytecode compiler, unexpected node in parse tree while parsing expression.");
			break;
	}

	expression_depth--;
	return ret;
}

// Compiles the nodes left to right and appends their addresses. r_level moves past each one that
// occupies a level, so results do not overwrite each other: from level 3, a constant moves it to
// 4, a member leaves it there, and a call that follows puts its result in slot 4. On failure
// r_addresses keeps what was gathered so far.
bool OVCompiler::_parse_operands(CodeGen &codegen, const OVParser::Node *const *p_nodes, int p_count, int &r_level, Vector<int> &r_addresses) {
	for (int i = 0; i < p_count; i++) {
		int ret = _parse_expression(codegen, p_nodes[i], r_level);
		if (ret < 0) {
			return false;
		}
		// An operand held in a slot or a table moves the next one up.
		if (occupies(ret)) {
			r_level++;
			codegen.alloc_stack(r_level);
		}
		r_addresses.push_back(ret);
	}
	return true;
}

// A left-assoc chain of binary operators (a + b - c ...) hangs down the
// first operands: compiled in a loop, innermost first, with exactly the
// code the recursive form gives.
int OVCompiler::_parse_binary_chain(CodeGen &codegen, const OVParser::OperatorNode *p_expression, int p_stack_level, bool p_initializer) {
	// For `a + b - c` the tree is `(a + b) - c`: spine collects `-` and then `+`, and n ends at
	// `a`. The loop below walks spine from its back, so `+` is emitted before `-`. An inner node
	// with a wrong operand count ends the walk and is refused when _parse_expression reaches it.
	std::vector<const OperatorNode *> spine;
	const Node *n = p_expression;
	while (n->type == Node::TYPE_OPERATOR && OVParser::is_binary_operator(static_cast<const OperatorNode *>(n)->op) && static_cast<const OperatorNode *>(n)->arguments.size() == 2) {
		spine.push_back(static_cast<const OperatorNode *>(n));
		n = static_cast<const OperatorNode *>(n)->arguments[0];
	}

	// The operators on the spine do not pass through _parse_expression one by one, so the length
	// of a chain does not count toward MAX_EXPRESSION_DEPTH.
	int left = _parse_expression(codegen, n, p_stack_level);
	if (left < 0) {
		return -1;
	}

	for (int i = (int)spine.size() - 1; i >= 0; i--) {
		const OperatorNode *on = spine[i];
		int dst = stack_addr(p_stack_level);

		if (on->op == OperatorNode::OP_AND || on->op == OperatorNode::OP_OR) {
			// Short-circuit: both operands at the same level.
			int jump = on->op == OperatorNode::OP_AND ? OVFunction::OPCODE_JUMP_IF_NOT : OVFunction::OPCODE_JUMP_IF;
			// The left value is tested at once and not read again, so the right operand may reuse
			// its level. `and` leaves on a false operand, `or` on a true one. Both target words
			// stay 0 until the position of the early exit is known.
			codegen.opcodes.push_back(jump);
			codegen.opcodes.push_back(left);
			int jump_fail_pos = codegen.opcodes.size();
			codegen.opcodes.push_back(0);

			int right = _parse_expression(codegen, on->arguments[1], p_stack_level);
			if (right < 0) {
				return -1;
			}
			codegen.opcodes.push_back(jump);
			codegen.opcodes.push_back(right);
			int jump_fail2_pos = codegen.opcodes.size();
			codegen.opcodes.push_back(0);

			codegen.alloc_stack(p_stack_level);
			codegen.opcodes.push_back(on->op == OperatorNode::OP_AND ? OVFunction::OPCODE_ASSIGN_TRUE : OVFunction::OPCODE_ASSIGN_FALSE);
			codegen.opcodes.push_back(dst);
			codegen.opcodes.push_back(OVFunction::OPCODE_JUMP);
			// The size is taken before this word is added, so it is the word's own index. With
			// JUMP at 10 and its target at 11, the value is 14, just past the two-word assignment
			// at 12 and 13.
			codegen.opcodes.push_back(codegen.opcodes.size() + 3);
			// Both early exits land on the assignment of the opposite value. The result is
			// therefore the constant true or false, not the value of an operand.
			codegen.opcodes[jump_fail_pos] = codegen.opcodes.size();
			codegen.opcodes[jump_fail2_pos] = codegen.opcodes.size();
			codegen.opcodes.push_back(on->op == OperatorNode::OP_AND ? OVFunction::OPCODE_ASSIGN_FALSE : OVFunction::OPCODE_ASSIGN_TRUE);
			codegen.opcodes.push_back(dst);
		} else {
			Variant::Operator vop;
			OVParser::get_variant_operator(on->op, vop);
			// The operator still needs the left value, so the right side goes one level up when
			// left occupies one. From level 2, `a * f()` with `a` a local puts the call in slot 3
			// and the product in slot 2.
			int right = _parse_expression(codegen, on->arguments[1], occupies(left) ? p_stack_level + 1 : p_stack_level);
			if (right < 0) {
				return -1;
			}
			codegen.opcodes.push_back(OVFunction::OPCODE_OPERATOR);
			codegen.opcodes.push_back(vop);
			codegen.opcodes.push_back(left);
			codegen.opcodes.push_back(right);
			codegen.opcodes.push_back(dst);
			codegen.alloc_stack(p_stack_level);
		}
		// Each result lands in the same slot and becomes the next operator's left operand, so a
		// chain does not need more stack for being longer.
		left = dst;
	}
	return left;
}

// Whether p_node is an `and` or `or` of comparisons, or of such `and`s and
// `or`s, nested at most p_depth deep. Compiled at one level, every part
// leaves its result in that level's slot, a bool; so an `if` or `while` can
// jump on the parts straight away: the bool the whole expression would
// have put over that slot, then tested, is never read again, and writing a
// bool over a bool releases nothing a script could see.
static bool _ov_branchable(const OVParser::Node *p_node, int p_depth) {
	// The depth counts the comparison itself. Starting from 8, a left-leaning chain of `and`s is
	// accepted with up to eight comparisons: the leftmost then sits seven `and`s down, with a
	// depth of 1 left. A ninth makes the answer no.
	if (p_node->type != OVParser::Node::TYPE_OPERATOR || p_depth <= 0) {
		return false;
	}
	const OVParser::OperatorNode *on = static_cast<const OVParser::OperatorNode *>(p_node);
	if (on->arguments.size() != 2) {
		return false;
	}
	// This relies on the comparisons standing together in the enum; an operator added between
	// OP_EQUAL and OP_GREATER_EQUAL would have to give a bool too.
	if (on->op >= OVParser::OperatorNode::OP_EQUAL && on->op <= OVParser::OperatorNode::OP_GREATER_EQUAL) {
		return true;
	}
	return (on->op == OVParser::OperatorNode::OP_AND || on->op == OVParser::OperatorNode::OP_OR) &&
	       _ov_branchable(on->arguments[0], p_depth - 1) && _ov_branchable(on->arguments[1], p_depth - 1);
}

// Compiles a test that jumps when the condition equals p_jump_when and falls through otherwise.
// r_jumps collects the indices of target words that still hold 0, and the caller must write a
// target into each. `if` and `while` pass false, so they jump away when the condition fails.
bool OVCompiler::_parse_condition(CodeGen &codegen, const OVParser::Node *p_condition, int p_stack_level, bool p_jump_when, Vector<int> &r_jumps) {
	// A few levels of `and` and `or`; deeper ones take the expression's code
	// (its chains compiled in a loop).
	constexpr int MAX_DEPTH = 8;
	if (_ov_branchable(p_condition, MAX_DEPTH)) {
		return _parse_branches(codegen, p_condition, p_stack_level, p_jump_when, r_jumps);
	}
	return _parse_jump(codegen, p_condition, p_stack_level, p_jump_when, r_jumps);
}

// p_condition's value, then a jump on it (JUMP_IF when p_jump_when, else
// JUMP_IF_NOT) whose target's word is added to r_jumps.
bool OVCompiler::_parse_jump(CodeGen &codegen, const OVParser::Node *p_condition, int p_stack_level, bool p_jump_when, Vector<int> &r_jumps) {
	const int ret = _parse_expression(codegen, p_condition, p_stack_level, false);
	if (ret < 0) {
		return false;
	}
	codegen.opcodes.push_back(p_jump_when ? OVFunction::OPCODE_JUMP_IF : OVFunction::OPCODE_JUMP_IF_NOT);
	codegen.opcodes.push_back(ret);
	r_jumps.push_back(codegen.opcodes.size());
	codegen.opcodes.push_back(0);
	return true;
}

// The parts of a condition _ov_branchable accepts, in the expression's
// order: each comparison, then its jump.
bool OVCompiler::_parse_branches(CodeGen &codegen, const OVParser::Node *p_condition, int p_stack_level, bool p_jump_when, Vector<int> &r_jumps) {
	const OVParser::OperatorNode *on = static_cast<const OVParser::OperatorNode *>(p_condition);
	if (on->op != OVParser::OperatorNode::OP_AND && on->op != OVParser::OperatorNode::OP_OR) {
		return _parse_jump(codegen, p_condition, p_stack_level, p_jump_when, r_jumps);
	}
	// `a and b` is false as soon as a is, `a or b` true as soon as a is.
	const bool decides = on->op == OVParser::OperatorNode::OP_OR;
	// When the deciding value is the one jumped on, both parts can leave for the same target: for
	// `a and b` with p_jump_when false, either one being false is enough.
	if (decides == p_jump_when) {
		return _parse_branches(codegen, on->arguments[0], p_stack_level, p_jump_when, r_jumps) &&
		       _parse_branches(codegen, on->arguments[1], p_stack_level, p_jump_when, r_jumps);
	}
	// Otherwise a deciding left part must skip the right part and fall through. For `a == 1 or b
	// == 2` with p_jump_when false, JUMP_IF on the first test goes past the second one into the
	// body, and JUMP_IF_NOT on the second goes to the caller's target.
	Vector<int> past;
	if (!_parse_branches(codegen, on->arguments[0], p_stack_level, decides, past) ||
	    !_parse_branches(codegen, on->arguments[1], p_stack_level, p_jump_when, r_jumps)) {
		return false;
	}
	for (int i = 0; i < past.size(); i++) {
		codegen.opcodes[past[i]] = codegen.opcodes.size();
	}
	return true;
}

// Compiles an operator node and returns the address of its result, or -1. A case must compile its
// operands before it pushes its opcode, or their code would land inside the instruction. Results
// go to the slot at p_stack_level; assignments instead return the address of the target or of its
// root.
int OVCompiler::_parse_operator(CodeGen &codegen, const OVParser::OperatorNode *on, int p_stack_level, bool p_root, bool p_initializer) {
	// Operand counts that do not fit the kind are faults of the tree, not of
	// the script: reported to the engine log with no compile message.
	auto bad_count = [&](bool p_bad) {
		if (p_bad) {
			PRINT_ERROR("Bug in bytecode compiler, wrong argument count for operator in parse tree.");
		}
		return p_bad;
	};

	// Compiles arguments [p_from, end) with advancing level into r_args.
	auto compile_args = [&](int p_from, int &r_level, Vector<int> &r_args) -> bool {
		int n = on->arguments.size() - p_from;
		// With no arguments left, &on->arguments[p_from] would index past the end, so the count is
		// tested first.
		return n <= 0 || _parse_operands(codegen, &on->arguments[p_from], n, r_level, r_args);
	};

	// Ends an instruction with its destination word and reserves that slot, so it must be the last
	// thing a case pushes.
	auto result_tail = [&]() {
		int dst = stack_addr(p_stack_level);
		codegen.opcodes.push_back(dst);
		codegen.alloc_stack(p_stack_level);
		return dst;
	};

	if (OVParser::is_binary_operator(on->op)) {
		if (bad_count(on->arguments.size() != 2)) {
			return -1;
		}
		return _parse_binary_chain(codegen, on, p_stack_level, p_initializer);
	}

	switch (on->op) {
		case OperatorNode::OP_CALL: {
			if (bad_count(on->arguments.size() < 1)) {
				return -1;
			}
			const Node *callee = on->arguments[0];
			// A constructor or built-in call has its arguments from index 1 on. A method call
			// holds the base, the name and then the arguments, so those start at 2: `o.f(1, 2)`
			// has four entries and an argument count of 2.
			if (callee->type == Node::TYPE_TYPE || callee->type == Node::TYPE_BUILT_IN_FUNCTION) {
				Vector<int> arguments;
				int slevel = p_stack_level;
				if (!compile_args(1, slevel, arguments)) {
					return -1;
				}
				if (callee->type == Node::TYPE_TYPE) {
					codegen.opcodes.push_back(OVFunction::OPCODE_CONSTRUCT);
					codegen.opcodes.push_back(static_cast<const OVParser::TypeNode *>(callee)->vtype);
				} else {
					codegen.opcodes.push_back(OVFunction::OPCODE_CALL_BUILT_IN);
					codegen.opcodes.push_back(static_cast<const OVParser::BuiltInFunctionNode *>(callee)->function);
				}
				codegen.opcodes.push_back(on->arguments.size() - 1);
				codegen.alloc_call(on->arguments.size() - 1);
				for (int i = 0; i < arguments.size(); i++) {
					codegen.opcodes.push_back(arguments[i]);
				}
				return result_tail();
			}

			if (bad_count(on->arguments.size() < 2)) {
				return -1;
			}
			Vector<int> arguments;
			int slevel = p_stack_level;

			// The base: a call without one (a SelfNode) inside a static
			// function is a call on the script itself.
			int base;
			if (callee->type == Node::TYPE_SELF && codegen.function_node && codegen.function_node->is_static) {
				base = addr(OVFunction::ADDR_CLASS, 0);
			} else {
				base = _parse_expression(codegen, callee, slevel);
				if (base < 0) {
					return -1;
				}
				// The base has to stay readable until the call is made, so the arguments start
				// above it.
				if (occupies(base)) {
					slevel++;
					codegen.alloc_stack(slevel);
				}
			}

			if (on->arguments[1]->type != Node::TYPE_IDENTIFIER) {
				_set_error("Attempt to call a non-identifier.", on);
				return -1;
			}
			// The method name goes into the name table and is not looked up here, so a call to an
			// unknown method still compiles.
			int name = codegen.get_name_map_pos(static_cast<const OVParser::IdentifierNode *>(on->arguments[1])->name);
			if (!compile_args(2, slevel, arguments)) {
				return -1;
			}

			// A call whose value is not used takes OPCODE_CALL. It still gets a destination word
			// from result_tail, so both forms have the same length.
			codegen.opcodes.push_back(p_root ? OVFunction::OPCODE_CALL : OVFunction::OPCODE_CALL_RET);
			codegen.opcodes.push_back(on->arguments.size() - 2);
			codegen.alloc_call(on->arguments.size() - 2);
			codegen.opcodes.push_back(base);
			codegen.opcodes.push_back(name);
			for (int i = 0; i < arguments.size(); i++) {
				codegen.opcodes.push_back(arguments[i]);
			}
			return result_tail();
		}
		case OperatorNode::OP_PARENT_CALL: {
			if (bad_count(on->arguments.size() < 1 || on->arguments[0]->type != Node::TYPE_IDENTIFIER)) {
				return -1;
			}
			const OVParser::IdentifierNode *in = static_cast<const OVParser::IdentifierNode *>(on->arguments[0]);
			Vector<int> arguments;
			int slevel = p_stack_level;
			if (!compile_args(1, slevel, arguments)) {
				return -1;
			}
			// Here the name comes before the count, unlike in OPCODE_CALL. The base `_init` call
			// that _parse_function emits itself must follow the same order.
			codegen.opcodes.push_back(OVFunction::OPCODE_CALL_SELF_BASE);
			codegen.opcodes.push_back(codegen.get_name_map_pos(in->name));
			codegen.opcodes.push_back(arguments.size());
			codegen.alloc_call(arguments.size());
			for (int i = 0; i < arguments.size(); i++) {
				codegen.opcodes.push_back(arguments[i]);
			}
			return result_tail();
		}
		case OperatorNode::OP_YIELD: {
			if (bad_count(on->arguments.size() != 0 && on->arguments.size() != 2)) {
				return -1;
			}
			Vector<int> arguments;
			int slevel = p_stack_level;
			if (!compile_args(0, slevel, arguments)) {
				return -1;
			}
			if (arguments.size() == 0) {
				codegen.opcodes.push_back(OVFunction::OPCODE_YIELD);
			} else {
				codegen.opcodes.push_back(OVFunction::OPCODE_YIELD_SIGNAL);
				codegen.opcodes.push_back(arguments[0]);
				codegen.opcodes.push_back(arguments[1]);
			}
			// The destination word follows YIELD_RESUME and not the yield opcode, so both forms of
			// yield receive their result in the same way.
			codegen.opcodes.push_back(OVFunction::OPCODE_YIELD_RESUME);
			return result_tail();
		}
		case OperatorNode::OP_EXTENDS: {
			if (bad_count(on->arguments.size() != 2)) {
				return -1;
			}
			int slevel = p_stack_level;
			int src_address_a = _parse_expression(codegen, on->arguments[0], slevel);
			if (src_address_a < 0) {
				return -1;
			}
			if (occupies(src_address_a)) {
				slevel++;
			}
			int src_address_b = _parse_expression(codegen, on->arguments[1], slevel);
			if (src_address_b < 0) {
				return -1;
			}
			codegen.opcodes.push_back(OVFunction::OPCODE_EXTENDS_TEST);
			codegen.opcodes.push_back(src_address_a);
			codegen.opcodes.push_back(src_address_b);
			return result_tail();
		}
		case OperatorNode::OP_INDEX:
		case OperatorNode::OP_INDEX_NAMED: {
			if (bad_count(on->arguments.size() != 2)) {
				return -1;
			}
			int slevel = p_stack_level;
			// named decides what the index word means: a position in the name table for GET_NAMED,
			// an operand address for GET. A name needs no code and no slot of its own.
			bool named = on->op == OperatorNode::OP_INDEX_NAMED;

			int from = _parse_expression(codegen, on->arguments[0], slevel);
			if (from < 0) {
				return -1;
			}

			int index;
			if (named) {
				if (on->arguments[1]->type != Node::TYPE_IDENTIFIER) {
					bad_count(true);
					return -1;
				}
				StringName name = static_cast<const OVParser::IdentifierNode *>(on->arguments[1])->name;
				if (on->arguments[0]->type == Node::TYPE_SELF && codegen.script && codegen.function_node && !codegen.function_node->is_static) {
					Map<StringName, OVScript::MemberInfo>::Element *MI = codegen.script->member_indices.find(name);
					// In the getter of `x`, `self.x` is refused, while the bare `x` compiles to
					// the member's own address. The test compares the current function's name with
					// the member's getter, so `self.x` passes in other functions.
					if (MI && MI->get().getter == codegen.function_node->name) {
						String n = name;
						_set_error("Must use '" + n + "' instead of 'self." + n + "' in getter.", on);
						return -1;
					}
				}
				index = codegen.get_name_map_pos(name);
			} else if (on->arguments[1]->type == Node::TYPE_CONSTANT && static_cast<const OVParser::ConstantNode *>(on->arguments[1])->value.get_type() == Variant::STRING) {
				// A constant text key is a named access.
				named = true;
				index = codegen.get_name_map_pos(StringName(String(static_cast<const OVParser::ConstantNode *>(on->arguments[1])->value)));
			} else {
				if (occupies(from)) {
					slevel++;
					codegen.alloc_stack(slevel);
				}
				index = _parse_expression(codegen, on->arguments[1], slevel);
				if (index < 0) {
					return -1;
				}
			}

			codegen.opcodes.push_back(named ? OVFunction::OPCODE_GET_NAMED : OVFunction::OPCODE_GET);
			codegen.opcodes.push_back(from);
			codegen.opcodes.push_back(index);
			return result_tail();
		}
		case OperatorNode::OP_NEG:
		case OperatorNode::OP_NOT:
		case OperatorNode::OP_BIT_INVERT: {
			if (bad_count(on->arguments.size() != 1)) {
				return -1;
			}
			Variant::Operator vop;
			OVParser::get_variant_operator(on->op, vop);
			if (!_create_unary_operator(codegen, on, vop, p_stack_level)) {
				return -1;
			}
			return result_tail();
		}
		case OperatorNode::OP_INIT_ASSIGN:
		case OperatorNode::OP_ASSIGN:
		case OperatorNode::OP_ASSIGN_ADD:
		case OperatorNode::OP_ASSIGN_SUB:
		case OperatorNode::OP_ASSIGN_MUL:
		case OperatorNode::OP_ASSIGN_DIV:
		case OperatorNode::OP_ASSIGN_MOD:
		case OperatorNode::OP_ASSIGN_SHIFT_LEFT:
		case OperatorNode::OP_ASSIGN_SHIFT_RIGHT:
		case OperatorNode::OP_ASSIGN_BIT_AND:
		case OperatorNode::OP_ASSIGN_BIT_OR:
		case OperatorNode::OP_ASSIGN_BIT_XOR: {
			if (bad_count(on->arguments.size() != 2)) {
				return -1;
			}
			const Node *target = on->arguments[0];
			bool indexed = target->type == Node::TYPE_OPERATOR && (static_cast<const OperatorNode *>(target)->op == OperatorNode::OP_INDEX || static_cast<const OperatorNode *>(target)->op == OperatorNode::OP_INDEX_NAMED);

			if (!indexed) {
				int slevel = p_stack_level;
				int dst_address_a = _parse_expression(codegen, target, slevel, false, on->op == OperatorNode::OP_INIT_ASSIGN);
				if (dst_address_a < 0) {
					return -1;
				}
				// Only a local, an argument or a member can be written;
				// a global, a constant or `self` never.
				int kind = dst_address_a >> OVFunction::ADDR_BITS;
				// A call used as a target comes out as a temporary of kind ADDR_STACK, so it is
				// refused here as well.
				if (kind != OVFunction::ADDR_VAR_STACK && kind != OVFunction::ADDR_MEMBER) {
					_set_error("Can't assign to constant", on);
					return -1;
				}
				if (occupies(dst_address_a)) {
					slevel++;
					codegen.alloc_stack(slevel);
				}
				int src_address_b = _parse_assign_right_expression(codegen, on, slevel);
				if (src_address_b < 0) {
					return -1;
				}
				codegen.opcodes.push_back(OVFunction::OPCODE_ASSIGN);
				codegen.opcodes.push_back(dst_address_a);
				codegen.opcodes.push_back(src_address_b);
				return dst_address_a;
			}

			const OperatorNode *op = static_cast<const OperatorNode *>(target);
			// The same rule for setters: in the setter of `x`, `self.x = v` is refused, and `x =
			// v` compiles to a plain ASSIGN to the member.
			if (op->op == OperatorNode::OP_INDEX_NAMED && op->arguments.size() == 2 && op->arguments[0]->type == Node::TYPE_SELF && op->arguments[1]->type == Node::TYPE_IDENTIFIER && codegen.script && codegen.function_node && !codegen.function_node->is_static) {
				StringName name = static_cast<const OVParser::IdentifierNode *>(op->arguments[1])->name;
				Map<StringName, OVScript::MemberInfo>::Element *MI = codegen.script->member_indices.find(name);
				if (MI && MI->get().setter == codegen.function_node->name) {
					String n = name;
					_set_error("Must use '" + n + "' instead of 'self." + n + "' in setter.", op);
					return -1;
				}
			}

			// The chain of gets from the root value down to the target, so
			// that a value inside a value is written back at every level.
			std::vector<const OperatorNode *> chain;
			// For `a.b[c].d = v` the chain holds `.d`, `[c]` and `.b`, target first, and the root
			// is `a`.
			chain.push_back(op);
			while (true) {
				const OperatorNode *last = chain.back();
				if (bad_count(last->arguments.size() != 2)) {
					return -1;
				}
				const Node *base = last->arguments[0];
				if (base->type == Node::TYPE_OPERATOR && (static_cast<const OperatorNode *>(base)->op == OperatorNode::OP_INDEX || static_cast<const OperatorNode *>(base)->op == OperatorNode::OP_INDEX_NAMED)) {
					chain.push_back(static_cast<const OperatorNode *>(base));
				} else {
					break;
				}
			}

			int slevel = p_stack_level;
			// Comparing the code size before and after shows whether reading the root emitted
			// code; a bare local or member emits none.
			const int root_code_start = codegen.opcodes.size();
			int prev_pos = _parse_expression(codegen, chain.back()->arguments[0], slevel);
			if (prev_pos < 0) {
				return -1;
			}
			// The root is read where it lies (a local or a member).
			const bool root_in_place = codegen.opcodes.size() == root_code_start;
			// A function constant or nil is a value of its own: writing
			// into it would change the constant for every later run.
			int root_kind = prev_pos >> OVFunction::ADDR_BITS;
			if (root_kind == OVFunction::ADDR_CONST || root_kind == OVFunction::ADDR_NIL) {
				_set_error("Can't assign to constant", on);
				return -1;
			}
			int retval = prev_pos;
			if (occupies(prev_pos)) {
				slevel++;
				codegen.alloc_stack(slevel);
			}

			struct WriteBack {
				bool named;
				int base;
				int key;
				int value;
			};
			// One entry per get, in the order emitted: the base read from, the key, and the slot
			// the value was read into. Replayed backwards, they store each changed value in its
			// parent.
			std::vector<WriteBack> setchain;

			// Runs from the root toward the target and stops before chain[0], which is set and not
			// read. With p_stack_level 3 and `a` a local, `a.b[c].d = v` reads `a.b` into slot 5,
			// compiles `c` at level 6 and reads `a.b[c]` into slot 7.
			for (int i = (int)chain.size() - 1; i >= 1; i--) {
				const OperatorNode *link = chain[i];
				bool named = link->op == OperatorNode::OP_INDEX_NAMED;
				int key;
				if (named) {
					if (link->arguments[1]->type != Node::TYPE_IDENTIFIER) {
						bad_count(true);
						return -1;
					}
					key = codegen.get_name_map_pos(static_cast<const OVParser::IdentifierNode *>(link->arguments[1])->name);
				} else {
					if (occupies(prev_pos)) {
						slevel++;
						codegen.alloc_stack(slevel);
					}
					key = _parse_expression(codegen, link->arguments[1], slevel);
					if (key < 0) {
						return -1;
					}
				}
				// One level above slevel, because a computed key may lie in the slot at slevel.
				// Sharing that slot would destroy the key, which the write-back reads again.
				int dst_pos = stack_addr(slevel + 1);
				codegen.opcodes.push_back(named ? OVFunction::OPCODE_GET_NAMED : OVFunction::OPCODE_GET);
				codegen.opcodes.push_back(prev_pos);
				codegen.opcodes.push_back(key);
				codegen.opcodes.push_back(dst_pos);
				codegen.alloc_stack(slevel + 1);
				slevel++;
				setchain.push_back({ named, prev_pos, key, dst_pos });
				prev_pos = dst_pos;
			}

			bool named = op->op == OperatorNode::OP_INDEX_NAMED;
			int set_index;
			if (named) {
				if (op->arguments[1]->type != Node::TYPE_IDENTIFIER) {
					bad_count(true);
					return -1;
				}
				set_index = codegen.get_name_map_pos(static_cast<const OVParser::IdentifierNode *>(op->arguments[1])->name);
			} else {
				// The key goes above prev_pos and the value above the key, as the final set reads
				// all three.
				set_index = _parse_expression(codegen, op->arguments[1], slevel + 1);
				if (set_index < 0) {
					return -1;
				}
				if (occupies(set_index)) {
					slevel++;
					codegen.alloc_stack(slevel);
				}
			}

			// A computed key on a bare variable, as in `list[i] += 1`, goes to
			// _parse_element_update, which gets the base and key addresses already at hand. Named
			// keys, longer chains and roots that needed code take the ordinary route.
			int set_value = !named && chain.size() == 1 && root_in_place ? _parse_element_update(codegen, on, prev_pos, set_index, slevel + 1) : _parse_assign_right_expression(codegen, on, slevel + 1);
			if (set_value < 0) {
				return -1;
			}

			// For `node.pos.x = 5` the get has read `pos` into a temporary, this sets `x` on it,
			// and the loop below sets `pos` on `node` again. Without that last step, a value such
			// as a vector would change in its temporary copy alone.
			codegen.opcodes.push_back(named ? OVFunction::OPCODE_SET_NAMED : OVFunction::OPCODE_SET);
			codegen.opcodes.push_back(prev_pos);
			codegen.opcodes.push_back(set_index);
			codegen.opcodes.push_back(set_value);

			for (int i = (int)setchain.size() - 1; i >= 0; i--) {
				codegen.opcodes.push_back(setchain[i].named ? OVFunction::OPCODE_SET_NAMED : OVFunction::OPCODE_SET);
				codegen.opcodes.push_back(setchain[i].base);
				codegen.opcodes.push_back(setchain[i].key);
				codegen.opcodes.push_back(setchain[i].value);
			}
			return retval;
		}
		default: {
			_err_print_error(__FUNCTION__, __FILE__, __LINE__, "Bug in bytecode compiler, unexpected operator #" + itos(on->op) + " in parse tree while parsing expression.");
			return -1;
		}
	}
}

/* ---------------------------------------------------------------------- */
/* Blocks and functions                                                    */
/* ---------------------------------------------------------------------- */

Error OVCompiler::_parse_block(CodeGen &codegen, const OVParser::BlockNode *p_block, int p_stack_level, int p_break_addr, int p_continue_addr) {
	// p_stack_level is a copy, so the slots taken by the block's locals are free again when it
	// ends, just as their names are, and a following block reuses them. A negative break or
	// continue address means that no loop surrounds the block.
	codegen.push_stack_identifiers();
	codegen.current_line = p_block->line;

	for (const List<Node *>::Element *E = p_block->statements.front(); E; E = E->next()) {
		const Node *s = E->get();

		switch (s->type) {
			case Node::TYPE_NEWLINE: {
				const OVParser::NewLineNode *nl = static_cast<const OVParser::NewLineNode *>(s);
				codegen.opcodes.push_back(OVFunction::OPCODE_LINE);
				codegen.opcodes.push_back(nl->line);
				codegen.current_line = nl->line;
			} break;
			case Node::TYPE_CONTROL_FLOW: {
				const OVParser::ControlFlowNode *cf = static_cast<const OVParser::ControlFlowNode *>(s);

				switch (cf->cf_type) {
					case OVParser::ControlFlowNode::CF_IF: {
						codegen.opcodes.push_back(OVFunction::OPCODE_LINE);
						codegen.opcodes.push_back(cf->line);
						codegen.current_line = cf->line;
						if (cf->arguments.size() != 1 || !cf->body) {
							PRINT_ERROR("Bug in bytecode compiler, malformed conditional in parse tree.");
							return ERR_BUG;
						}
						Vector<int> else_jumps;
						if (!_parse_condition(codegen, cf->arguments[0], p_stack_level, false, else_jumps)) {
							return ERR_PARSE_ERROR;
						}

						Error err = _parse_block(codegen, cf->body, p_stack_level, p_break_addr, p_continue_addr);
						if (err) {
							return err;
						}

						int end_addr = -1;
						if (cf->body_else) {
							// The jump over the else part must be in place before else_jumps are
							// filled in, so that a false condition lands after it, on the first
							// word of the else code.
							codegen.opcodes.push_back(OVFunction::OPCODE_JUMP);
							end_addr = codegen.opcodes.size();
							codegen.opcodes.push_back(0);
						}
						for (int i = 0; i < else_jumps.size(); i++) {
							codegen.opcodes[else_jumps[i]] = codegen.opcodes.size();
						}
						if (cf->body_else) {
							err = _parse_block(codegen, cf->body_else, p_stack_level, p_break_addr, p_continue_addr);
							if (err) {
								return err;
							}
							codegen.opcodes[end_addr] = codegen.opcodes.size();
						}
					} break;
					case OVParser::ControlFlowNode::CF_FOR: {
						if (cf->arguments.size() != 2 || cf->arguments[0]->type != Node::TYPE_IDENTIFIER || !cf->body) {
							PRINT_ERROR("Bug in bytecode compiler, malformed loop in parse tree.");
							return ERR_BUG;
						}
						// Three slots in a row hold the loop variable, the counter and the
						// container, and the body starts above them. From level 2 they are 2, 3
						// and 4, and the body gets 5.
						int slevel = p_stack_level;
						int iter_stack_pos = slevel;
						int iterator_pos = stack_addr(slevel++);
						int counter_pos = stack_addr(slevel++);
						int container_pos = stack_addr(slevel++);
						codegen.alloc_stack(slevel);

						// This extra scope holds just the loop variable, bound to the iterator
						// slot, so the body reads it like any other local.
						codegen.push_stack_identifiers();
						codegen.add_stack_identifier(static_cast<const OVParser::IdentifierNode *>(cf->arguments[0])->name, iter_stack_pos);

						// The container is compiled at the level where the body's own locals will
						// start. The copy into container_pos keeps it from being overwritten
						// during the loop.
						int ret = _parse_expression(codegen, cf->arguments[1], slevel, false);
						if (ret < 0) {
							return ERR_COMPILATION_FAILED;
						}

						// Assign the container to its own slot.
						codegen.opcodes.push_back(OVFunction::OPCODE_ASSIGN);
						codegen.opcodes.push_back(container_pos);
						codegen.opcodes.push_back(ret);

						// Begin: start the iteration or leave when empty.
						codegen.opcodes.push_back(OVFunction::OPCODE_FOR_INIT);
						codegen.opcodes.push_back(counter_pos);
						codegen.opcodes.push_back(container_pos);
						// Targets are counted from the word being pushed. With FOR_INIT at 20,
						// this word is at 23 and holds 27, the exit jump; the JUMP at 25 has its
						// target at 26, which holds 34, the first word of the body. The exit jump
						// takes 27 and 28, FOR_LOOP 29 to 33. Adding or removing a word in this
						// stretch means changing the 4 and the 8.
						codegen.opcodes.push_back(codegen.opcodes.size() + 4);
						codegen.opcodes.push_back(iterator_pos);
						codegen.opcodes.push_back(OVFunction::OPCODE_JUMP);
						codegen.opcodes.push_back(codegen.opcodes.size() + 8);
						// The exit jump: break lands here.
						int break_pos = codegen.opcodes.size();
						codegen.opcodes.push_back(OVFunction::OPCODE_JUMP);
						codegen.opcodes.push_back(0);
						// Next iteration: continue lands here.
						int continue_pos = codegen.opcodes.size();
						codegen.opcodes.push_back(OVFunction::OPCODE_FOR_LOOP);
						codegen.opcodes.push_back(counter_pos);
						codegen.opcodes.push_back(container_pos);
						codegen.opcodes.push_back(break_pos);
						codegen.opcodes.push_back(iterator_pos);

						Error err = _parse_block(codegen, cf->body, slevel, break_pos, continue_pos);
						if (err) {
							return err;
						}

						codegen.opcodes.push_back(OVFunction::OPCODE_JUMP);
						codegen.opcodes.push_back(continue_pos);
						// The end of the loop is known only now. `break`, an empty container and a
						// finished iteration all leave through the exit jump, so this one word
						// serves them all.
						codegen.opcodes[break_pos + 1] = codegen.opcodes.size();

						codegen.pop_stack_identifiers();
					} break;
					case OVParser::ControlFlowNode::CF_WHILE: {
						if (cf->arguments.size() != 1 || !cf->body) {
							PRINT_ERROR("Bug in bytecode compiler, malformed loop in parse tree.");
							return ERR_BUG;
						}
						// With this JUMP at 20, its target word at 21 holds 24, the start of the
						// condition, so entry steps over the exit jump at 22. Having the exit jump
						// ahead of the body gives `break` a fixed address before the loop's length
						// is known.
						codegen.opcodes.push_back(OVFunction::OPCODE_JUMP);
						codegen.opcodes.push_back(codegen.opcodes.size() + 3);
						int break_addr = codegen.opcodes.size();
						codegen.opcodes.push_back(OVFunction::OPCODE_JUMP);
						codegen.opcodes.push_back(0);
						int continue_addr = codegen.opcodes.size();

						Vector<int> exit_jumps;
						if (!_parse_condition(codegen, cf->arguments[0], p_stack_level, false, exit_jumps)) {
							return ERR_PARSE_ERROR;
						}
						for (int i = 0; i < exit_jumps.size(); i++) {
							codegen.opcodes[exit_jumps[i]] = break_addr;
						}
						Error err = _parse_block(codegen, cf->body, p_stack_level, break_addr, continue_addr);
						if (err) {
							return err;
						}
						// The condition's code starts at continue_addr, so both the end of the
						// body and `continue` test it again.
						codegen.opcodes.push_back(OVFunction::OPCODE_JUMP);
						codegen.opcodes.push_back(continue_addr);

						codegen.opcodes[break_addr + 1] = codegen.opcodes.size();
					} break;
					case OVParser::ControlFlowNode::CF_BREAK: {
						// An `if` hands on the addresses of the loop around it, so a `break`
						// nested in one still finds its loop.
						if (p_break_addr < 0) {
							_set_error("'break'' not within loop", cf);
							return ERR_COMPILATION_FAILED;
						}
						codegen.opcodes.push_back(OVFunction::OPCODE_JUMP);
						codegen.opcodes.push_back(p_break_addr);
					} break;
					case OVParser::ControlFlowNode::CF_CONTINUE: {
						if (p_continue_addr < 0) {
							_set_error("'continue' not within loop", cf);
							return ERR_COMPILATION_FAILED;
						}
						codegen.opcodes.push_back(OVFunction::OPCODE_JUMP);
						codegen.opcodes.push_back(p_continue_addr);
					} break;
					case OVParser::ControlFlowNode::CF_RETURN: {
						int ret;
						if (cf->arguments.size()) {
							ret = _parse_expression(codegen, cf->arguments[0], p_stack_level, false);
							if (ret < 0) {
								return ERR_PARSE_ERROR;
							}
						} else {
							// A bare `return` hands back nil, so RETURN has an operand in either
							// case.
							ret = addr(OVFunction::ADDR_NIL, 0);
						}
						codegen.opcodes.push_back(OVFunction::OPCODE_RETURN);
						codegen.opcodes.push_back(ret);
					} break;
					default: {
						PRINT_ERROR("Bug in bytecode compiler, unexpected control flow in parse tree.");
						return ERR_BUG;
					}
				}
			} break;
			case Node::TYPE_ASSERT: {
				const OVParser::AssertNode *as = static_cast<const OVParser::AssertNode *>(s);
				int ret = _parse_expression(codegen, as->condition, p_stack_level, false);
				if (ret < 0) {
					return ERR_PARSE_ERROR;
				}
				codegen.opcodes.push_back(OVFunction::OPCODE_ASSERT);
				codegen.opcodes.push_back(ret);
			} break;
			case Node::TYPE_LOCAL_VAR: {
				const OVParser::LocalVarNode *lv = static_cast<const OVParser::LocalVarNode *>(s);
				// slot keeps the variable's index, because p_stack_level moves on at once to keep
				// later temporaries above it. The declaration itself does not compile lv->assign;
				// it only looks for the variable in it.
				const int slot = p_stack_level;
				codegen.add_stack_identifier(lv->name, p_stack_level++);
				codegen.alloc_stack(p_stack_level);
				// An initial value that reads the variable itself (`var b =
				// f(b)`) finds it Nil, as a variable declared without one
				// is, not what an earlier expression left in its slot.
				if (reads_variable(lv->assign, lv->name, MAX_EXPRESSION_DEPTH)) {
					codegen.opcodes.push_back(OVFunction::OPCODE_ASSIGN);
					codegen.opcodes.push_back(addr(OVFunction::ADDR_VAR_STACK, slot));
					codegen.opcodes.push_back(addr(OVFunction::ADDR_NIL, 0));
				}
			} break;
			default: {
				// An expression statement; its value is not used.
				int ret = _parse_expression(codegen, s, p_stack_level, true);
				if (ret < 0) {
					return ERR_PARSE_ERROR;
				}
			} break;
		}
	}
	codegen.pop_stack_identifiers();
	return OK;
}

// Compiles one function, or a generated `_init` when p_func is null, and enters it in
// member_functions. The CodeGen lives for this call alone, and an error returns before an
// OVFunction is made, so a half-compiled function does not reach the table.
Error OVCompiler::_parse_function(OVScript *p_script, const OVParser::ClassNode *p_class, const OVParser::FunctionNode *p_func) {
	Vector<int> bytecode;
	CodeGen codegen;

	codegen.interned_texts = &interned_texts;
	codegen.class_node = p_class;
	codegen.script = p_script;
	codegen.function_node = p_func;
	codegen.stack_max = 0;
	codegen.current_line = 0;
	codegen.call_max = 0;
	codegen.debug_stack = ScriptDebugger::get_singleton() != nullptr;
	Vector<StringName> argnames;

	int stack_level = 0;

	if (p_func) {
		// Argument i sits in slot i, so with three arguments the first free level is 3.
		for (int i = 0; i < p_func->arguments.size(); i++) {
			codegen.add_stack_identifier(p_func->arguments[i], i);
		}
		stack_level = p_func->arguments.size();
	}

	codegen.alloc_stack(stack_level);

	bool is_initializer = false;
	if (!p_func || String(p_func->name) == "_init") {
		// The class's member initial values run first in its initializer.
		if (!p_func) {
			codegen.stack_max = 1;
			// extends_used without a native class means that the base is a script. Its `_init`
			// must run before this class's initial values, which may read or replace inherited
			// members. Slot 0 takes the unused result. An `_init` written in the script gets no
			// such call here.
			if (p_class->extends_used && p_script->native_class.is_null()) {
				// Call the base script's _init without arguments.
				codegen.opcodes.push_back(OVFunction::OPCODE_CALL_SELF_BASE);
				codegen.opcodes.push_back(codegen.get_name_map_pos("_init"));
				codegen.opcodes.push_back(0);
				codegen.opcodes.push_back(stack_addr(0));
			}
		}
		// In a written `_init` the initial values are compiled above the arguments and run before
		// the argument defaults and the body, so both find the members set.
		Error err = _parse_block(codegen, p_class->initializer, stack_level);
		if (err) {
			return err;
		}
		is_initializer = true;
	}

	// Default arguments: one entry point per number of omitted arguments.
	Vector<int> defarg_addr;
	StringName func_name;

	if (p_func) {
		// Take `f(a, b = 1, c = 2)` with the jump at word 0 and three words of code per default.
		// The entries are gathered as 1, 4 and 7 and inverted to 7, 4 and 1: index 0 is the body,
		// index 1 sets `c`, and index 2 sets `b` and runs on into `c`. The index is the number of
		// arguments left out.
		if (p_func->default_values.size()) {
			codegen.opcodes.push_back(OVFunction::OPCODE_JUMP_TO_DEFAULT_ARGUMENT);
			defarg_addr.push_back(codegen.opcodes.size());
			for (int i = 0; i < p_func->default_values.size(); i++) {
				// The returned address is dropped, so the default must store itself: the
				// expression has to be an assignment to its argument.
				int ret = _parse_expression(codegen, p_func->default_values[i], stack_level, true);
				if (ret < 0) {
					return ERR_PARSE_ERROR;
				}
				defarg_addr.push_back(codegen.opcodes.size());
			}
			defarg_addr.invert();
		}

		Error err = _parse_block(codegen, p_func->body, stack_level);
		if (err) {
			return err;
		}
		func_name = p_func->name;
	} else {
		func_name = "_init";
	}

	codegen.opcodes.push_back(OVFunction::OPCODE_END);

	// Checked at the end, since CodeGen goes on handing out indices after the first that does not
	// fit. Such code is thrown away here, before an existing function of the same name is touched.
	if (codegen.index_overflow) {
		_set_error("Function too large: a constant, name or stack index does not fit an operand.", p_func);
		return ERR_COMPILATION_FAILED;
	}

	OVFunction *gdfunc = memnew(OVFunction);
	Map<StringName, OVFunction *>::Element *old = p_script->member_functions.find(func_name);
	// A function of the same name is replaced and freed, for instance when a static function,
	// compiled later, shares the name of an ordinary one. The initializer pointer is cleared first
	// because it would otherwise point at freed memory.
	if (old) {
		if (p_script->initializer == old->get()) {
			p_script->initializer = nullptr;
		}
		memdelete(old->get());
	}
	// The function table is rebuilt once, when the class's functions are
	// all in (_parse_class): rebuilt here, per function, it made compiling
	// quadratic in the number of functions.
	p_script->member_functions[func_name] = gdfunc;

	if (p_func) {
		gdfunc->_static = p_func->is_static;
	}

	// Constants and names, each at its index.
	gdfunc->constants = codegen.constant_list;
	// The indices in name_map run from 0 to size - 1 without gaps, so each entry of the resized
	// list is filled. The map is not walked in index order, hence storing by index and not
	// appending.
	if (codegen.name_map.size()) {
		gdfunc->global_names.resize(codegen.name_map.size());
		for (Map<StringName, int>::Element *E = codegen.name_map.front(); E; E = E->next()) {
			gdfunc->global_names[E->get()] = E->key();
		}
	}

	gdfunc->code = codegen.opcodes;
	gdfunc->default_arguments = defarg_addr;
	gdfunc->_argument_count = p_func ? p_func->arguments.size() : 0;
	gdfunc->_stack_size = codegen.stack_max;
	gdfunc->_call_size = codegen.call_max;
	gdfunc->name = func_name;
	gdfunc->_script = p_script;
	gdfunc->source = source;
	gdfunc->_initial_line = p_func ? p_func->line : 0;
	if (codegen.debug_stack) {
		gdfunc->stack_debug = codegen.stack_debug;
	}
	gdfunc->_update_views();

	// Set for a written and a generated `_init` alike. _find_constant_members tests this pointer,
	// so it has to run after the initializer is compiled.
	if (is_initializer) {
		p_script->initializer = gdfunc;
	}
	return OK;
}

/* ---------------------------------------------------------------------- */
/* Classes                                                                 */
/* ---------------------------------------------------------------------- */

// Whether the class's initializer (one of its own, without _init) only gives
// members constant values, which it then lists for new instances to take.
// A base script's initializer runs first in a class that extends one, so
// such a class always runs its own.
void OVCompiler::_find_constant_members(OVScript *p_script, const OVParser::ClassNode *p_class) {
	// Cleared first, so that each early return below leaves the script marked as needing its
	// initializer to run.
	p_script->constant_members.clear();
	p_script->constant_block.clear();
	p_script->initializer_constant = false;
	if (!p_script->initializer || (p_class->extends_used && p_script->native_class.is_null())) {
		return;
	}
	Vector<OVScript::ConstantMember> members;
	const List<OVParser::Node *> &statements = p_class->initializer->statements;
	for (const List<OVParser::Node *>::Element *E = statements.front(); E; E = E->next()) {
		const OVParser::Node *n = E->get();
		if (n->type == OVParser::Node::TYPE_NEWLINE) {
			continue;
		}
		if (n->type != OVParser::Node::TYPE_OPERATOR) {
			return;
		}
		const OVParser::OperatorNode *op = static_cast<const OVParser::OperatorNode *>(n);
		// One statement other than a constant given to a plain name is enough to give up, and
		// nothing gathered so far is stored: `var a = 1` qualifies, `var b = a + 1` does not.
		if (op->op != OVParser::OperatorNode::OP_INIT_ASSIGN || op->arguments.size() != 2 || op->arguments[0]->type != OVParser::Node::TYPE_IDENTIFIER || op->arguments[1]->type != OVParser::Node::TYPE_CONSTANT) {
			return;
		}
		const Map<StringName, OVScript::MemberInfo>::Element *M = p_script->member_indices.find(static_cast<const OVParser::IdentifierNode *>(op->arguments[0])->name);
		if (!M) {
			return;
		}
		// A value of its own kind only: a shared one (a list, a dictionary,
		// an object) is left to the initializer's own copy.
		const Variant &value = static_cast<const OVParser::ConstantNode *>(op->arguments[1])->value;
		// Kinds up to Variant::REAL pass by their place in the enum, text by its own test, and the
		// rest only when _is_pod says yes.
		if ((uint32_t)value.get_type() > (uint32_t)Variant::REAL && value.get_type() != Variant::STRING && !value._is_pod()) {
			return;
		}
		members.push_back({ M->get().index, value });
	}
	p_script->constant_members = members;
	p_script->initializer_constant = true;
	// The block has one entry per member and is built only when the listed values are all plain;
	// with a text among them, constant_members is filled but the block stays empty. With three
	// members and values for 0 and 2, entry 1 stays as resize left it.
	const int count = p_script->member_indices.size();
	bool plain = count > 0;
	for (int i = 0; i < members.size() && plain; i++) {
		plain = members[i].value._is_pod() && members[i].index >= 0 && members[i].index < count;
	}
	if (plain) {
		Vector<Variant> block;
		block.resize(count);
		for (int i = 0; i < members.size(); i++) {
			block.set(members[i].index, members[i].value);
		}
		p_script->constant_block = block;
	}
}

// Fills p_script in an order that later steps depend on. The base comes first, as it supplies the
// member table, then members, constants and signals. Inner classes follow, since their code can
// use this class's constants, and then the functions, which need all of these to resolve names.
// Accessors are checked last. p_owner is the enclosing script, null for the root class.
Error OVCompiler::_parse_class(OVScript *p_script, OVScript *p_owner, const OVParser::ClassNode *p_class) {
	p_script->_clear();
	p_script->native_class = Ref<OVNativeClass>();
	p_script->base = Ref<OVScript>();
	p_script->_base = nullptr;
	p_script->owner_script = p_owner;
	p_script->tool = p_class->tool;
	p_script->name = String(p_class->name);

	Ref<OVNativeClass> native;

	if (p_class->extends_used) {
		Ref<OVScript> script;

		if (p_class->extends_file != StringName()) {
			String path = p_class->extends_file;
			// A relative path starts from this script's own folder: from `/game/units/tank`,
			// `../base` becomes `/game/base`. A script without an absolute path has no folder to
			// start from, hence the error.
			if (path.is_rel_path()) {
				String base = p_script->get_path();
				if (base == "" || base.is_rel_path()) {
					_set_error("Could not resolve relative path for parent class: " + path, p_class);
					return ERR_FILE_NOT_FOUND;
				}
				path = base.get_base_dir().plus_file(path).simplify_path();
			}
			script = ResourceLoader::load(path);
			if (script.is_null()) {
				_set_error("Could not load base class: " + path, p_class);
				return ERR_FILE_NOT_FOUND;
			}
			// The base's member table is copied further down, so a base that has not finished
			// compiling cannot be used.
			if (!script->valid) {
				_set_error("Script not fully loaded (cyclic preload?): " + path, p_class);
				return ERR_BUSY;
			}

			// With a file, the names in extends_class are inner classes from index 0 on. Without
			// one, index 0 is the class to search for, and the walk inward starts at 1.
			for (int i = 0; i < p_class->extends_class.size(); i++) {
				String sub = p_class->extends_class[i];
				if (script->subclasses.has(sub)) {
					Ref<OVScript> subclass = script->subclasses[sub];
					script = subclass;
				} else {
					_set_error("Could not find subclass: " + sub, p_class);
					return ERR_FILE_NOT_FOUND;
				}
			}
		} else {
			if (p_class->extends_class.size() == 0) {
				// clang-format off
				CHECK_COND_V(p_class->extends_class.size()==0, ERR_BUG);
				// clang-format on
			}
			String base = p_class->extends_class[0];
			OVScript *p = p_owner;
			Ref<OVScript> base_class;

			// Searches the inner classes of the enclosing scripts, nearest first, before the
			// globals, so an inner class hides a global one of the same name. The root class has
			// no owner and goes straight to the globals.
			while (p) {
				if (p->subclasses.has(base)) {
					base_class = p->subclasses[base];
					break;
				}
				p = p->owner_script;
			}

			if (base_class.is_valid()) {
				for (int i = 1; i < p_class->extends_class.size(); i++) {
					String subclass = p_class->extends_class[i];
					if (base_class->subclasses.has(subclass)) {
						Ref<OVScript> next = base_class->subclasses[subclass];
						base_class = next;
					} else {
						_set_error("Could not find subclass: " + subclass, p_class);
						return ERR_FILE_NOT_FOUND;
					}
				}
				script = base_class;
			} else {
				if (p_class->extends_class.size() > 1) {
					_set_error("Invalid inheritance (unknown class+subclasses)", p_class);
					return ERR_FILE_NOT_FOUND;
				}
				OVScriptLanguage *lang = OVScriptLanguage::get_singleton();
				if (lang && lang->get_global_map().has(base)) {
					int base_idx = lang->get_global_map()[base];
					// The global table may hold things other than classes; such an entry gives a
					// null reference here and is reported.
					native = lang->global_array[base_idx];
					if (native.is_null()) {
						_set_error("Global not a class: '" + base + "'", p_class);
						return ERR_FILE_NOT_FOUND;
					}
				} else {
					_set_error("Unknown class: '" + base + "'", p_class);
					return ERR_FILE_NOT_FOUND;
				}
			}
		}

		if (script.is_valid()) {
			p_script->base = script;
			// _base is the plain pointer that lookups walk, and base holds the reference that
			// keeps it alive, so the two must be set together.
			p_script->_base = p_script->base.ptr();
			// Starting from a copy keeps the base's indices: with three inherited members, this
			// class's first one gets 3. Functions compiled for the base then find their members at
			// the same indices here.
			p_script->member_indices = script->member_indices;
			p_script->_tables_changed();
		} else if (native.is_valid()) {
			p_script->native_class = native;
		} else {
			_set_error("Could not determine inheritance", p_class);
			return ERR_FILE_NOT_FOUND;
		}
	}

	for (int i = 0; i < p_class->variables.size(); i++) {
		StringName name = p_class->variables[i].identifier;
		if (p_script->member_indices.has(name)) {
			_set_error("Member '" + String(name) + "' already exists (in current or parent class)", p_class);
			return ERR_ALREADY_EXISTS;
		}

		if (p_class->variables[i].export_info.type != Variant::NIL) {
			p_script->member_exports[name] = p_class->variables[i].export_info;
		}

		OVScript::MemberInfo minfo;
		minfo.index = p_script->member_indices.size();
		minfo.setter = p_class->variables[i].setter;
		minfo.getter = p_class->variables[i].getter;
		p_script->member_indices[name] = minfo;
		// Holds this class's own names only, whereas member_indices also has the inherited ones.
		p_script->declared_members.insert(name);
		p_script->_tables_changed();
	}

	for (int i = 0; i < p_class->constant_expressions.size(); i++) {
		StringName name = p_class->constant_expressions[i].identifier;
		// clang-format off
		CHECK_CONTINUE(p_class->constant_expressions[i].expression->type!=OVParser::Node::TYPE_CONSTANT);
		// clang-format on
		const OVParser::ConstantNode *constant = static_cast<const OVParser::ConstantNode *>(p_class->constant_expressions[i].expression);
		p_script->constants.insert(name, constant->value);
	}

	for (int i = 0; i < p_class->signals.size(); i++) {
		StringName name = p_class->signals[i].name;

		// Starts at the class itself, so a signal declared twice in one class is caught too.
		for (OVScript *c = p_script; c; c = c->_base) {
			if (c->script_signals.has(name)) {
				_set_error("Signal '" + String(name) + "' redefined (in current or parent class)", p_class);
				return ERR_ALREADY_EXISTS;
			}
		}

		if (native.is_valid() && ObjectTypeDB::has_signal(native->get_name(), name)) {
			_set_error("Signal '" + String(name) + "' redefined (original in native class '" + String(native->get_name()) + "')", p_class);
			return ERR_ALREADY_EXISTS;
		}

		p_script->script_signals[name] = p_class->signals[i].arguments;
	}

	// Inner classes, each a script of its own, visible as constants.
	for (int i = 0; i < p_class->subclasses.size(); i++) {
		StringName name = p_class->subclasses[i]->name;

		Ref<OVScript> subclass = memnew(OVScript);
		// The inner class is registered once it has compiled. A later sibling can then extend it,
		// and this class's functions, compiled afterwards, find it as a constant. A failure inside
		// it ends the outer class as well.
		Error err = _parse_class(subclass.ptr(), p_script, p_class->subclasses[i]);
		if (err) {
			return err;
		}
		p_script->constants.insert(name, subclass);
		p_script->subclasses.insert(name, subclass);
	}

	// The function table follows member_functions once the functions are
	// compiled, whichever way this ends.
	struct TablesRefresh {
		OVScript *script;
		~TablesRefresh() { script->_tables_changed(); }
	} tables_refresh{ p_script };

	bool has_initializer = false;
	for (int i = 0; i < p_class->functions.size(); i++) {
		if (!has_initializer && String(p_class->functions[i]->name) == "_init") {
			has_initializer = true;
		}
		Error err = _parse_function(p_script, p_class, p_class->functions[i]);
		if (err) {
			return err;
		}
	}

	for (int i = 0; i < p_class->static_functions.size(); i++) {
		Error err = _parse_function(p_script, p_class, p_class->static_functions[i]);
		if (err) {
			return err;
		}
	}

	// The null function node asks for a generated `_init`. The scan for constant members belongs
	// to this case alone, since a written `_init` may do more than set members.
	if (!has_initializer) {
		Error err = _parse_function(p_script, p_class, nullptr);
		if (err) {
			return err;
		}
		_find_constant_members(p_script, p_class);
	}

	// Accessors, checked once every function exists.
	for (int i = 0; i < p_class->variables.size(); i++) {
		const OVParser::ClassNode::Member &m = p_class->variables[i];
		// The two arrays run the same checks on setter and getter and supply the word for the
		// message. An empty name means that the variable has no such accessor.
		const StringName *accessors[2] = { &m.setter, &m.getter };
		const char *kinds[2] = { "Setter", "Getter" };
		for (int k = 0; k < 2; k++) {
			if (*accessors[k] == StringName()) {
				continue;
			}
			Map<StringName, OVFunction *>::Element *E = p_script->member_functions.find(*accessors[k]);
			if (!E) {
				_set_error(String(kinds[k]) + " function '" + String(*accessors[k]) + "' not found in class.", nullptr);
				// _set_error gets no node here and sets the position to 0, so the variable's line
				// has to be written after the call; the column stays 0.
				error_line = m.line;
				return ERR_PARSE_ERROR;
			}
			if (E->get()->is_static()) {
				_set_error(String(kinds[k]) + " function '" + String(*accessors[k]) + "' is static.", nullptr);
				error_line = m.line;
				return ERR_PARSE_ERROR;
			}
		}
	}

	return OK;
}

// Compiles the parser's tree into p_script, in place. The error text is cleared first because
// _set_error keeps an existing message, so one left from an earlier run would hide a new one. A
// missing tree, or a root that is not a class, returns ERR_INVALID_DATA without a message.
Error OVCompiler::compile(const OVParser *p_parser, OVScript *p_script) {
	error = "";
	error_line = -1;
	error_column = -1;
	expression_depth = 0;
	parser = p_parser;

	const OVParser::Node *root = parser->get_parse_tree();
	CHECK_NULL_V(root, ERR_INVALID_DATA);
	// clang-format off
	CHECK_COND_V(root->type!=OVParser::Node::TYPE_CLASS, ERR_INVALID_DATA);
	// clang-format on

	source = p_script->get_path();

	// Finish the script itself (and its inner classes) from the class tree.
	Error err = _parse_class(p_script, nullptr, static_cast<const OVParser::ClassNode *>(root));
	if (err) {
		return err;
	}
	return OK;
}
