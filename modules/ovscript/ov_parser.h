#pragma once

// The script parser: tokens in, a tree of nodes out.
//
// Ownership: every node of a parse is made by alloc_node and linked into one
// chain (Node::next, newest first from `list`); the chain owns the nodes, no
// node owns what it points to, so a node may be shared (a local's initial
// value is both its `assign` and the operand of the following assignment)
// and the whole tree goes in one walk of the chain at clear().
//
// Errors: the first message of a parse wins (_set_error) and every routine
// returns at once when one is recorded. A lexical error replaces it at the
// end with the tokenizer's message. Messages carry no prefix: the script
// adds "Parse Error: " when it reports one. Completion points (the
// cursor token, only while parsing for completion) are recorded and the
// statement holding them is skipped.
//
// Nesting: groups, literals, argument lists, subscripts, prefix and postfix
// chains, blocks and classes together may nest at most MAX_NESTING deep, so
// no input drives the recursive routines (here and in the compiler) past a
// bounded stack. Left-assoc chains of binary operators are not nesting: they
// are parsed, folded and compiled in loops, in time linear in their length.

#include "core/hash_map.h"
#include "core/list.h"
#include "core/map.h"
#include "core/object.h"
#include "core/string_db.h"
#include "core/ustring.h"
#include "core/variant.h"
#include "core/vector.h"
#include "modules/ovscript/ov_functions.h"
#include "modules/ovscript/ov_tokenizer.h"

class OVParser {
public:
	enum {
		MAX_NESTING = 512
	};

	struct Node {
		enum Type {
			TYPE_CLASS,
			TYPE_FUNCTION,
			TYPE_BUILT_IN_FUNCTION,
			TYPE_BLOCK,
			TYPE_IDENTIFIER,
			TYPE_TYPE,
			TYPE_CONSTANT,
			TYPE_ARRAY,
			TYPE_DICTIONARY,
			TYPE_SELF,
			TYPE_OPERATOR,
			TYPE_CONTROL_FLOW,
			TYPE_LOCAL_VAR,
			TYPE_ASSERT,
			TYPE_NEWLINE,
		};

		Node *next = nullptr;
		int line = 0;
		int column = 0;
		Type type = TYPE_CLASS;

		virtual ~Node() {}
	};

	struct FunctionNode;
	struct BlockNode;

	struct ClassNode : public Node {
		bool tool = false;
		StringName name;
		bool extends_used = false;
		StringName extends_file;
		Vector<StringName> extends_class;

		struct Member {
			PropertyInfo export_info;
			StringName identifier;
			StringName setter;
			StringName getter;
			int line = 0;
			Node *expression = nullptr;
		};
		struct Constant {
			StringName identifier;
			Node *expression = nullptr;
		};
		struct Signal {
			StringName name;
			Vector<StringName> arguments;
		};

		Vector<ClassNode *> subclasses;
		Vector<Member> variables;
		Vector<Constant> constant_expressions;
		Vector<FunctionNode *> functions;
		Vector<FunctionNode *> static_functions;
		// The declaration line of every function above, by name: the check
		// for a repeated name is one lookup, not a walk of the functions.
		HashMap<StringName, int, StringNameHasher> function_lines;
		Vector<Signal> signals;
		BlockNode *initializer = nullptr;
		ClassNode *owner = nullptr;
		int end_line = -1;

		ClassNode() { type = TYPE_CLASS; }
	};

	struct FunctionNode : public Node {
		bool is_static = false;
		StringName name;
		Vector<StringName> arguments;
		Vector<Node *> default_values;
		BlockNode *body = nullptr;

		FunctionNode() { type = TYPE_FUNCTION; }
	};

	struct BlockNode : public Node {
		ClassNode *parent_class = nullptr;
		BlockNode *parent_block = nullptr;
		List<Node *> statements;
		Vector<StringName> variables;
		Vector<int> variable_lines;
		List<BlockNode *> nested_blocks;
		int end_line = -1;

		BlockNode() { type = TYPE_BLOCK; }
	};

	struct TypeNode : public Node {
		Variant::Type vtype = Variant::NIL;
		TypeNode() { type = TYPE_TYPE; }
	};
	struct BuiltInFunctionNode : public Node {
		OVFunctions::Function function = OVFunctions::FUNC_MAX;
		BuiltInFunctionNode() { type = TYPE_BUILT_IN_FUNCTION; }
	};

	struct IdentifierNode : public Node {
		StringName name;
		IdentifierNode() { type = TYPE_IDENTIFIER; }
	};

	struct ConstantNode : public Node {
		Variant value;
		ConstantNode() { type = TYPE_CONSTANT; }
	};

	struct ArrayNode : public Node {
		Vector<Node *> elements;
		ArrayNode() { type = TYPE_ARRAY; }
	};

	struct DictionaryNode : public Node {
		struct Pair {
			Node *key = nullptr;
			Node *value = nullptr;
		};
		Vector<Pair> elements;
		DictionaryNode() { type = TYPE_DICTIONARY; }
	};

	struct SelfNode : public Node {
		SelfNode() { type = TYPE_SELF; }
	};

	struct OperatorNode : public Node {
		enum Operator : int32_t {
			OP_CALL,
			OP_PARENT_CALL,
			OP_YIELD,
			OP_EXTENDS,
			OP_INDEX,
			OP_INDEX_NAMED,
			OP_NEG,
			OP_NOT,
			OP_BIT_INVERT,
			OP_IN = 13,
			OP_EQUAL,
			OP_NOT_EQUAL,
			OP_LESS,
			OP_LESS_EQUAL,
			OP_GREATER,
			OP_GREATER_EQUAL,
			OP_AND,
			OP_OR,
			OP_ADD,
			OP_SUB,
			OP_MUL,
			OP_DIV,
			OP_MOD,
			OP_SHIFT_LEFT,
			OP_SHIFT_RIGHT,
			OP_INIT_ASSIGN,
			OP_ASSIGN,
			OP_ASSIGN_ADD,
			OP_ASSIGN_SUB,
			OP_ASSIGN_MUL,
			OP_ASSIGN_DIV,
			OP_ASSIGN_MOD,
			OP_ASSIGN_SHIFT_LEFT,
			OP_ASSIGN_SHIFT_RIGHT,
			OP_ASSIGN_BIT_AND,
			OP_ASSIGN_BIT_OR,
			OP_ASSIGN_BIT_XOR,
			OP_BIT_AND,
			OP_BIT_OR,
			OP_BIT_XOR,
		};

		Operator op = OP_CALL;
		Vector<Node *> arguments;
		OperatorNode() { type = TYPE_OPERATOR; }
	};

	struct LocalVarNode : public Node {
		StringName name;
		Node *assign = nullptr;
		LocalVarNode() { type = TYPE_LOCAL_VAR; }
	};

	struct ControlFlowNode : public Node {
		enum CFType : int32_t {
			CF_IF,
			CF_FOR,
			CF_WHILE,
			CF_BREAK = 4,
			CF_CONTINUE,
			CF_RETURN,
		};

		CFType cf_type = CF_IF;
		Vector<Node *> arguments;
		BlockNode *body = nullptr;
		BlockNode *body_else = nullptr;

		ControlFlowNode() { type = TYPE_CONTROL_FLOW; }
	};

	struct AssertNode : public Node {
		Node *condition = nullptr;
		AssertNode() { type = TYPE_ASSERT; }
	};
	struct NewLineNode : public Node {
		int line = 0;
		NewLineNode() { type = TYPE_NEWLINE; }
	};

	struct Expression {
		bool is_op = false;
		union {
			OperatorNode::Operator op;
			Node *node;
		};
	};

	enum CompletionType : int32_t {
		COMPLETION_NONE,
		COMPLETION_BUILT_IN_TYPE_CONSTANT,
		COMPLETION_FUNCTION,
		COMPLETION_IDENTIFIER,
		COMPLETION_PARENT_FUNCTION,
		COMPLETION_METHOD,
		COMPLETION_CALL_ARGUMENTS,
		COMPLETION_INDEX,
		COMPLETION_FUNCTION_DECLARATION,
	};

	// Whether an operator kind is one of the binary operators of the
	// expression table (the kinds that group from the left in long chains).
	static bool is_binary_operator(OperatorNode::Operator p_op);
	// The value type's operator for a unary or binary parse-tree operator;
	// false for any other kind.
	static bool get_variant_operator(OperatorNode::Operator p_op, Variant::Operator &r_op);

private:
	OVTokenizer *tokenizer = nullptr;

	Node *head = nullptr;
	Node *list = nullptr;
	template <class T>
	T *alloc_node();

	bool validating = false;
	bool for_completion = false;
	int parenthesis = 0;
	bool error_set = false;
	String error;
	int error_line = 0;
	int error_column = 0;

	int pending_newline = -1;

	List<int> tab_level;

	String base_path;
	String self_path;

	ClassNode *current_class = nullptr;
	FunctionNode *current_function = nullptr;
	BlockNode *current_block = nullptr;

	// Nested groups, literals, argument lists, blocks and classes open now.
	int nesting = 0;

	bool _get_completable_identifier(CompletionType p_type, StringName &identifier);
	void _make_completable_call(int p_arg);

	CompletionType completion_type = COMPLETION_NONE;
	StringName completion_cursor;
	Variant::Type completion_built_in_constant = Variant::NIL;
	Node *completion_node = nullptr;
	ClassNode *completion_class = nullptr;
	FunctionNode *completion_function = nullptr;
	BlockNode *completion_block = nullptr;
	int completion_line = 0;
	int completion_argument = 0;
	bool completion_found = false;

	PropertyInfo current_export;

	void _set_error(const String &p_error, int p_line = -1, int p_column = -1);
	// Enters one nesting level; false (with the error recorded) past the limit.
	bool _enter_nesting(int p_levels = 1);

	bool _parse_arguments(Node *p_parent, Vector<Node *> &p_args, bool p_static);
	bool _recover_from_completion();

	Node *_parse_expression(Node *p_parent, bool p_static, bool p_allow_assign = false);
	Node *_parse_expression_body(Node *p_parent, bool p_static, bool p_allow_assign);
	Node *_reduce_expression(Node *p_node, bool p_to_const);
	Node *_reduce_node(Node *p_node, bool p_to_const);
	Node *_reduce_operator(OperatorNode *p_op, bool p_to_const);
	Node *_parse_and_reduce_expression(Node *p_parent, bool p_static, bool p_reduce_const = false, bool p_allow_assign = false);

	void _parse_block(BlockNode *p_block, bool p_static);
	// A body or else block nested in p_parent.
	BlockNode *_new_nested_block(BlockNode *p_parent);
	// Enters and parses the indented body after a header's colon; false
	// when an error was recorded.
	bool _parse_nested_body(BlockNode *p_parent, BlockNode *p_body, bool p_static);
	void _parse_extends(ClassNode *p_class);
	void _parse_class(ClassNode *p_class);
	void _parse_export(ClassNode *p_class);
	void _parse_member(ClassNode *p_class);
	void _parse_function(ClassNode *p_class);
	bool _end_statement();
	bool _parse_newline();
	bool _enter_indent_block(BlockNode *p_block = nullptr);

	Error _parse(const String &p_base_path);

public:
	String get_error() const;
	int get_error_line() const;
	int get_error_column() const;
	Error parse(const String &p_code, const String &p_base_path = "", bool p_just_validate = false, const String &p_self_path = "", bool p_for_completion = false);
	Error parse_bytecode(const Vector<uint8_t> &p_bytecode, const String &p_base_path = "", const String &p_self_path = "");

	const Node *get_parse_tree() const;

	CompletionType get_completion_type();
	StringName get_completion_cursor();
	int get_completion_line();
	Variant::Type get_completion_built_in_constant();
	Node *get_completion_node();
	BlockNode *get_completion_block();
	ClassNode *get_completion_class();
	FunctionNode *get_completion_function();
	int get_completion_argument_index();

	void clear();
	OVParser();
	~OVParser();
};
