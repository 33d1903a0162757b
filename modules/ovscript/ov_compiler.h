#pragma once

// The bytecode compiler: a parse tree (OVParser) in, a filled OVScript out.
//
// One OVCompiler compiles one tree. Each function (and the implicit "_init"
// of a class that declares none) gets a CodeGen: the code words, the tables
// that turn constants and names into dense operand indices, the scope stack
// of local variables, and the two size counters. At the end of a function
// the CodeGen is copied into a new OVFunction of the script.
//
// Stack levels: every expression compiles at a level L, the lowest stack
// slot it may write; a compound expression leaves its result in the
// temporary (ADDR_STACK, L). Arguments take slots 0..n-1; a local declared
// at level L takes slot L and the rest of its block compiles at L+1.
//
// Only the first error is kept, with the line and column of the node it was
// found at. Every operand index is checked against the 24 bits an address
// holds, so an oversized function fails to compile instead of addressing
// the wrong slot or constant.

#include "core/hash_map.h"
#include "core/list.h"
#include "core/map.h"
#include "core/string_db.h"
#include "core/variant.h"
#include "modules/ovscript/ov_parser.h"
#include "modules/ovscript/ov_script.h"

class OVCompiler {
	const OVParser *parser = nullptr;

	struct CodeGen {
		OVScript *script = nullptr;
		const OVParser::ClassNode *class_node = nullptr;
		const OVParser::FunctionNode *function_node = nullptr;
		bool debug_stack = false;

		List<Map<StringName, int>> stack_id_stack;
		Map<StringName, int> stack_identifiers;

		List<OVFunction::StackDebug> stack_debug;
		List<Map<StringName, int>> block_identifier_stack;
		Map<StringName, int> block_identifiers;

		HashMap<Variant, int, VariantHasher> constant_map;
		// The constants in index order. A constant holding NaN never finds
		// itself in the map (NaN != NaN): each use gets its own slot, and
		// the function's table is written from this list, not the map.
		Vector<Variant> constant_list;
		Map<StringName, int> name_map;
		// The compiler's texts kept interned (see get_constant_pos).
		List<StringName> *interned_texts = nullptr;
		// Set when a table outgrew the 24 bits of an operand index.
		bool index_overflow = false;

		int get_name_map_pos(const StringName &p_identifier);
		int get_constant_pos(const Variant &p_constant);

		void add_stack_identifier(const StringName &p_id, int p_stackpos);
		void push_stack_identifiers();
		void pop_stack_identifiers();

		Vector<int> opcodes;
		void alloc_stack(int p_level);
		void alloc_call(int p_params);

		int current_line = 0;
		int stack_max = 0;
		int call_max = 0;
	};

	bool _create_unary_operator(CodeGen &codegen, const OVParser::OperatorNode *on, Variant::Operator op, int p_stack_level);
	bool _create_binary_operator(CodeGen &codegen, const OVParser::OperatorNode *on, Variant::Operator op, int p_stack_level, bool p_initializer = false);

	int _parse_assign_right_expression(CodeGen &codegen, const OVParser::OperatorNode *p_expression, int p_stack_level);
	// The value a compound update of an element writes (ov_compiler_update.cpp).
	int _parse_element_update(CodeGen &codegen, const OVParser::OperatorNode *p_update, int p_base, int p_index, int p_stack_level);
	bool _reads_alike_again(const CodeGen &codegen, const OVParser::Node *p_node, int p_depth_left) const;
	int _parse_expression(CodeGen &codegen, const OVParser::Node *p_expression, int p_stack_level, bool p_root = false, bool p_initializer = false);
	// Compiles operands left to right with advancing level into r_addresses.
	bool _parse_operands(CodeGen &codegen, const OVParser::Node *const *p_nodes, int p_count, int &r_level, Vector<int> &r_addresses);
	int _parse_binary_chain(CodeGen &codegen, const OVParser::OperatorNode *p_expression, int p_stack_level, bool p_initializer);
	// The test of an `if` or `while`: jumps to the places whose words it adds
	// to r_jumps when the condition's truth is p_jump_when, falls through
	// otherwise.
	bool _parse_condition(CodeGen &codegen, const OVParser::Node *p_condition, int p_stack_level, bool p_jump_when, Vector<int> &r_jumps);
	bool _parse_branches(CodeGen &codegen, const OVParser::Node *p_condition, int p_stack_level, bool p_jump_when, Vector<int> &r_jumps);
	bool _parse_jump(CodeGen &codegen, const OVParser::Node *p_condition, int p_stack_level, bool p_jump_when, Vector<int> &r_jumps);
	int _parse_operator(CodeGen &codegen, const OVParser::OperatorNode *on, int p_stack_level, bool p_root, bool p_initializer);
	int _parse_identifier(CodeGen &codegen, const OVParser::IdentifierNode *in, bool p_initializer);
	Error _parse_block(CodeGen &codegen, const OVParser::BlockNode *p_block, int p_stack_level = 0, int p_break_addr = -1, int p_continue_addr = -1);
	Error _parse_function(OVScript *p_script, const OVParser::ClassNode *p_class, const OVParser::FunctionNode *p_func);
	Error _parse_class(OVScript *p_script, OVScript *p_owner, const OVParser::ClassNode *p_class);
	void _find_constant_members(OVScript *p_script, const OVParser::ClassNode *p_class);

	void _set_error(const String &p_error, const OVParser::Node *p_node);

	// Expressions nested inside one another right now; deep trees that are
	// not left-assoc chains are refused past a bound instead of exhausting
	// the native stack.
	int expression_depth = 0;

	int error_line = 0;
	int error_column = 0;
	StringName source;
	String error;
	// The names of the text constants compiled so far, held so that every
	// later literal and name of the same text takes the same buffer.
	List<StringName> interned_texts;

public:
	enum {
		MAX_EXPRESSION_DEPTH = 2048
	};

	Error compile(const OVParser *p_parser, OVScript *p_script);

	String get_error() const;
	int get_error_line() const;
	int get_error_column() const;

	OVCompiler();
};
