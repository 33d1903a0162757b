// Compound updates of an element (`a[y * w + x] += v`), out of the
// interpreter's batch: what is compiled beside the dispatch loop changes
// what the compiler inlines into it.

#include "modules/ovscript/ov_compiler.h"

namespace {

typedef OVParser::Node Node;
typedef OVParser::OperatorNode OperatorNode;

// The operator of a compound assignment (`a += b` adds), or OP_MAX for any
// other.
Variant::Operator compound_operator(OperatorNode::Operator p_op) {
	switch (p_op) {
		case OperatorNode::OP_ASSIGN_ADD:
			return Variant::OP_ADD;
		case OperatorNode::OP_ASSIGN_SUB:
			return Variant::OP_SUBTRACT;
		case OperatorNode::OP_ASSIGN_MUL:
			return Variant::OP_MULTIPLY;
		case OperatorNode::OP_ASSIGN_DIV:
			return Variant::OP_DIVIDE;
		case OperatorNode::OP_ASSIGN_MOD:
			return Variant::OP_MODULO;
		case OperatorNode::OP_ASSIGN_SHIFT_LEFT:
			return Variant::OP_SHIFT_LEFT;
		case OperatorNode::OP_ASSIGN_SHIFT_RIGHT:
			return Variant::OP_SHIFT_RIGHT;
		case OperatorNode::OP_ASSIGN_BIT_AND:
			return Variant::OP_BIT_AND;
		case OperatorNode::OP_ASSIGN_BIT_OR:
			return Variant::OP_BIT_OR;
		case OperatorNode::OP_ASSIGN_BIT_XOR:
			return Variant::OP_BIT_XOR;
		default:
			return Variant::OP_MAX;
	}
}

// How deep an index expression is looked into; a deeper one is compiled
// again for the read, as any other.
const int INDEX_DEPTH = 16;

} // namespace

// Whether p_node, compiled again right after it ran, would give the same
// value and run nothing on the way: constants, locals and members read from
// their slots, and arithmetic, shift and bit operators over those (none of
// which calls into a script, and each of which reports its error the first
// time if at all). Calls, indexing, named reads, `in`, the comparisons and
// the logical operators are left out.
bool OVCompiler::_reads_alike_again(const CodeGen &codegen, const OVParser::Node *p_node, int p_depth_left) const {
	if (!p_node || p_depth_left <= 0) {
		return false;
	}
	switch (p_node->type) {
		case Node::TYPE_CONSTANT:
			return true;
		case Node::TYPE_IDENTIFIER: {
			const StringName &name = static_cast<const OVParser::IdentifierNode *>(p_node)->name;
			if (codegen.stack_identifiers.has(name)) {
				return true;
			}
			return codegen.script && codegen.function_node && !codegen.function_node->is_static && codegen.script->member_indices.has(name);
		}
		case Node::TYPE_OPERATOR: {
			const OperatorNode *on = static_cast<const OperatorNode *>(p_node);
			switch (on->op) {
				case OperatorNode::OP_NEG:
				case OperatorNode::OP_BIT_INVERT:
					return on->arguments.size() == 1 && _reads_alike_again(codegen, on->arguments[0], p_depth_left - 1);
				case OperatorNode::OP_ADD:
				case OperatorNode::OP_SUB:
				case OperatorNode::OP_MUL:
				case OperatorNode::OP_DIV:
				case OperatorNode::OP_MOD:
				case OperatorNode::OP_SHIFT_LEFT:
				case OperatorNode::OP_SHIFT_RIGHT:
				case OperatorNode::OP_BIT_AND:
				case OperatorNode::OP_BIT_OR:
				case OperatorNode::OP_BIT_XOR:
					return on->arguments.size() == 2 && _reads_alike_again(codegen, on->arguments[0], p_depth_left - 1) && _reads_alike_again(codegen, on->arguments[1], p_depth_left - 1);
				default:
					return false;
			}
		}
		default:
			return false;
	}
}

// The value `base[index] op= v` writes, for a base read where it lies (a
// local or a member) and its index already compiled into p_index. When the
// index is an expression that reads alike again (see _reads_alike_again),
// the element is read at p_index rather than at the same expression
// compiled once more: the steps are those the second read would give (the
// GET into level p_stack_level, the operator over it into the same slot),
// less the index's, so the update is the GET, operator and SET at one index
// that the executed form takes in one step. Anything else as
// _parse_assign_right_expression compiles it.
int OVCompiler::_parse_element_update(CodeGen &codegen, const OVParser::OperatorNode *p_update, int p_base, int p_index, int p_stack_level) {
	const Variant::Operator op = compound_operator(p_update->op);
	const OVParser::Node *target = p_update->arguments[0];
	const OVParser::Node *index = target->type == Node::TYPE_OPERATOR ? static_cast<const OperatorNode *>(target)->arguments[1] : nullptr;
	if (op == Variant::OP_MAX || !index || index->type != Node::TYPE_OPERATOR || !_reads_alike_again(codegen, index, INDEX_DEPTH)) {
		return _parse_assign_right_expression(codegen, p_update, p_stack_level);
	}
	const int element = OVFunction::make_address(OVFunction::ADDR_STACK, p_stack_level);
	codegen.opcodes.push_back(OVFunction::OPCODE_GET);
	codegen.opcodes.push_back(p_base);
	codegen.opcodes.push_back(p_index);
	codegen.opcodes.push_back(element);
	codegen.alloc_stack(p_stack_level);
	const int operand = _parse_expression(codegen, p_update->arguments[1], p_stack_level + 1);
	if (operand < 0) {
		return -1;
	}
	codegen.opcodes.push_back(OVFunction::OPCODE_OPERATOR);
	codegen.opcodes.push_back(op);
	codegen.opcodes.push_back(element);
	codegen.opcodes.push_back(operand);
	codegen.opcodes.push_back(element);
	return element;
}
