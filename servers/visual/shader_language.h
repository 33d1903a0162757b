#pragma once

// The front end of the engine's shading language: tokens, the typed syntax
// tree, the type rules and the parser. `ShaderLanguage` is a static class: no
// instances, no state between calls, so two compiles share nothing.
//
// Shape of the data. `compile` turns source text into a flat token list, then
// parses it into a tree rooted in a `ProgramNode` and hands the root to a
// callback (the renderer's GLSL writer, a test's printer). The tree lives only
// during that one call:
// - every node is owned by the parse's `Parser::nodes` list, never by its
//   parent; no node deletes its children, and all of them are destroyed after
//   the callback returns (or after the failure);
// - every expression node (variable, constant, operator, member) carries its
//   value type, computed while parsing, so a consumer never re-types the tree;
// - nodes are never shared: each occurs at most once in the tree; some nodes
//   made while parsing (uniform declarations, operands of folded constants)
//   occur nowhere and die with the rest.
//
// Lines count from 0; columns are not counted (every token carries column 0).
// Nesting of blocks, statements and parenthesised expressions is bounded by
// MAX_NESTING so that hostile sources cannot exhaust the stack.

#include "core/error_list.h"
#include "core/list.h"
#include "core/map.h"
#include "core/os/memory.h"
#include "core/string_db.h"
#include "core/typedefs.h"
#include "core/ustring.h"
#include "core/variant.h"
#include "core/vector.h"

#include <cstdint>

class ShaderLanguage {
public:
	enum TokenType : int32_t {
		TK_EMPTY,
		TK_IDENTIFIER,
		TK_TRUE,
		TK_FALSE,
		TK_REAL_CONSTANT,
		TK_TYPE_VOID,
		TK_TYPE_BOOL,
		TK_TYPE_FLOAT,
		TK_TYPE_VEC2,
		TK_TYPE_VEC3,
		TK_TYPE_VEC4,
		TK_TYPE_MAT2,
		TK_TYPE_MAT3,
		TK_TYPE_MAT4,
		TK_TYPE_TEXTURE,
		TK_TYPE_CUBEMAP,
		TK_TYPE_COLOR,
		TK_OP_EQUAL,
		TK_OP_NOT_EQUAL,
		TK_OP_LESS,
		TK_OP_LESS_EQUAL,
		TK_OP_GREATER,
		TK_OP_GREATER_EQUAL,
		TK_OP_AND,
		TK_OP_OR,
		TK_OP_NOT,
		TK_OP_ADD,
		TK_OP_SUB,
		TK_OP_MUL,
		TK_OP_DIV,
		TK_OP_NEG, // never read; the parser's unary minus
		TK_OP_ASSIGN,
		TK_OP_ASSIGN_ADD,
		TK_OP_ASSIGN_SUB,
		TK_OP_ASSIGN_MUL,
		TK_OP_ASSIGN_DIV,
		TK_CF_IF,
		TK_CF_ELSE,
		TK_CF_RETURN,
		TK_BRACKET_OPEN, // never read: "[" is an unknown character
		TK_BRACKET_CLOSE,
		TK_CURLY_BRACKET_OPEN,
		TK_CURLY_BRACKET_CLOSE,
		TK_PARENTHESIS_OPEN,
		TK_PARENTHESIS_CLOSE,
		TK_COMMA,
		TK_SEMICOLON,
		TK_PERIOD,
		TK_UNIFORM,
		TK_ERROR, // the token's text is the message
		TK_MAX
	};

	// Display names by kind, for the token dump and parser messages.
	static const char *token_names[TK_MAX];

	struct Token {
		TokenType type = TK_EMPTY;
		StringName text; // an identifier or number as written, an error's message; else empty
		uint16_t line = 0; // 0-based
		uint16_t col = 0; // always 0

		Token() {}
		Token(TokenType p_type, const String &p_text = String())
		    : type(p_type), text(p_text) {}
	};

	enum DataType : int32_t {
		TYPE_VOID,
		TYPE_BOOL,
		TYPE_FLOAT,
		TYPE_VEC2,
		TYPE_VEC3,
		TYPE_VEC4,
		TYPE_MAT2,
		TYPE_MAT3,
		TYPE_MAT4,
		TYPE_TEXTURE,
		TYPE_CUBEMAP,
	};

	// Which shader is compiled; selects the built-in variables.
	enum ShaderType : int32_t {
		SHADER_MATERIAL_VERTEX,
		SHADER_MATERIAL_FRAGMENT,
		SHADER_MATERIAL_LIGHT,
		SHADER_CANVAS_ITEM_VERTEX,
		SHADER_CANVAS_ITEM_FRAGMENT,
		SHADER_CANVAS_ITEM_LIGHT,
		SHADER_POST_PROCESS,
	};

	enum Operator : int32_t {
		OP_ASSIGN,
		OP_ADD,
		OP_SUB,
		OP_MUL,
		OP_DIV,
		OP_ASSIGN_ADD,
		OP_ASSIGN_SUB,
		OP_ASSIGN_MUL,
		OP_ASSIGN_DIV,
		OP_NEG,
		OP_NOT,
		OP_CMP_EQ,
		OP_CMP_NEQ,
		OP_CMP_LEQ,
		OP_CMP_GEQ,
		OP_CMP_LESS,
		OP_CMP_GREATER,
		OP_CMP_OR,
		OP_CMP_AND,
		OP_CALL,
		OP_CONSTRUCT,
		OP_MAX
	};

	// Operator symbols by `Operator`, for messages.
	static const char *op_names[OP_MAX];

	enum FlowOperation : int32_t {
		FLOW_OP_IF,
		FLOW_OP_RETURN,
	};

	// Deepest nesting of blocks, statements and parenthesised expressions or
	// call arguments; deeper sources fail with "Nesting too deep".
	static constexpr int MAX_NESTING = 64;
	// Tallest expression tree (a leaf counts 1); taller ones, such as a chain
	// of a thousand sums, fail with "Nesting too deep" as well.
	static constexpr int MAX_EXPRESSION_HEIGHT = 256;
	// The code `parse` returns for a duplicate argument name.
	static constexpr Error ERR_DUPLICATE_ARGUMENT = Error(42);

	struct Node {
		enum Type : int32_t {
			TYPE_PROGRAM,
			TYPE_FUNCTION,
			TYPE_BLOCK,
			TYPE_VARIABLE,
			TYPE_CONSTANT,
			TYPE_OPERATOR,
			TYPE_CONTROL_FLOW,
			TYPE_MEMBER,
		};

		Node *parent = nullptr; // null only for the program
		Type type;

		virtual DataType get_datatype() const { return TYPE_VOID; }
		virtual ~Node() {}

	protected:
		explicit Node(Type p_type)
		    : type(p_type) {}
	};

	struct BlockNode;
	struct FunctionNode;

	struct Uniform {
		int order = 0; // how many uniforms were declared before this one
		DataType type = TYPE_VOID;
		Variant default_value;
	};

	struct ProgramNode : public Node {
		struct Function {
			StringName name;
			FunctionNode *function = nullptr;
		};

		Map<StringName, DataType> builtin_variables;
		Map<StringName, Uniform> uniforms;
		Vector<Function> functions; // in order of declaration
		BlockNode *body = nullptr; // the main block

		ProgramNode()
		    : Node(TYPE_PROGRAM) {}
	};

	struct FunctionNode : public Node {
		struct Argument {
			StringName name;
			DataType type = TYPE_VOID; // never void
		};

		StringName name;
		DataType return_type = TYPE_VOID;
		Vector<Argument> arguments;
		BlockNode *body = nullptr;

		FunctionNode()
		    : Node(TYPE_FUNCTION) {}
	};

	struct BlockNode : public Node {
		Map<StringName, DataType> variables; // declared here; uniforms excluded
		List<Node *> statements; // in order; empty statements are not stored

		BlockNode()
		    : Node(TYPE_BLOCK) {}
	};

	struct VariableNode : public Node {
		bool uniform = false; // only on the node of a uniform declaration, which is not in the tree
		DataType datatype = TYPE_VOID; // void when it names the callee of a call or constructor
		StringName name;

		VariableNode()
		    : Node(TYPE_VARIABLE) {}
		DataType get_datatype() const override { return datatype; }
	};

	// The value by type: bool, real, Vector2, Vector3, vec4 as a Plane (or a
	// Color for defaults of "color" declarations), mat2 Matrix32, mat3
	// Matrix3, mat4 Transform, texture and cubemap an empty RID.
	struct ConstantNode : public Node {
		DataType datatype = TYPE_VOID;
		Variant value;

		ConstantNode()
		    : Node(TYPE_CONSTANT) {}
		DataType get_datatype() const override { return datatype; }
	};

	// One operand for OP_NEG and OP_NOT; left then right for the others (an
	// assignment's target first); a call or construction holds a VariableNode
	// with the callee's name first, then the call's arguments.
	struct OperatorNode : public Node {
		DataType datatype = TYPE_VOID; // void for assignments
		Operator op = OP_MAX;
		Vector<Node *> arguments;

		OperatorNode()
		    : Node(TYPE_OPERATOR) {}
		DataType get_datatype() const override { return datatype; }
	};

	// An if holds the boolean condition, the then-statement and optionally
	// the else-statement (a null entry for an empty ";" branch); a return
	// holds nothing (void function) or the returned expression.
	struct ControlFlowNode : public Node {
		FlowOperation flow_op = FLOW_OP_IF;
		Vector<Node *> statements;

		ControlFlowNode()
		    : Node(TYPE_CONTROL_FLOW) {}
	};

	struct MemberNode : public Node {
		DataType basetype = TYPE_VOID; // the owner's type
		DataType datatype = TYPE_VOID; // the member's type
		StringName name; // a swizzle, or one column letter of a matrix
		Node *owner = nullptr;

		MemberNode()
		    : Node(TYPE_MEMBER) {}
		DataType get_datatype() const override { return datatype; }
	};

	// The state of one parse.
	struct Parser {
		Vector<Token> tokens;
		int pos = 0;
		String error;
		ProgramNode *program = nullptr;
		List<Node *> nodes; // every node made by this parse, in order of creation
		int depth = 0; // current nesting, bounded by MAX_NESTING

		Token get_token(int p_ofs = 0) const;
		TokenType get_token_type(int p_ofs = 0) const;

		template <class T>
		T *create_node(Node *p_parent) {
			T *node = memnew(T);
			node->parent = p_parent;
			nodes.push_back(node);
			return node;
		}

		~Parser();
	};

	typedef Error (*CompileFunc)(void *p_userdata, ProgramNode *p_program);

	// Tokenizer.
	static Token read_token(const CharType *p_text, int p_len, int &r_line, int &r_chars);
	static Error tokenize(const String &p_code, Vector<Token> *r_tokens, String *r_error, int *r_err_line, int *r_err_column);
	static String lex_debug(const String &p_code);

	static bool is_token_datatype(TokenType p_type) { return p_type >= TK_TYPE_VOID && p_type <= TK_TYPE_COLOR; }
	static bool is_token_nonvoid_datatype(TokenType p_type) { return p_type >= TK_TYPE_BOOL && p_type <= TK_TYPE_COLOR; }
	static bool is_token_operator(TokenType p_type) { return p_type >= TK_OP_EQUAL && p_type <= TK_OP_ASSIGN_DIV; }

	// Types and operators.
	static DataType compute_node_type(Node *p_node);
	static Operator get_token_operator(TokenType p_type);
	static String get_datatype_name(DataType p_type);
	static DataType get_token_datatype(TokenType p_type);
	static Node *validate_operator(Parser &p_parser, OperatorNode *p_func);
	static Node *validate_function_call(Parser &p_parser, OperatorNode *p_func);
	static bool test_existing_identifier(Node *p_node, const StringName &p_identifier);
	static void get_keyword_list(ShaderType p_type, List<String> *r_keywords);

	// Parser. The callback runs only after a successful parse, and its
	// result is returned unchanged.
	static Error compile(const String &p_code, ShaderType p_type, CompileFunc p_compile_func, void *p_userdata, String *r_error, int *r_err_line, int *r_err_column);
	static Error parse(const Vector<Token> &p_tokens, ShaderType p_type, CompileFunc p_compile_func, void *p_userdata, String *r_error, int *r_err_line, int *r_err_column);

private:
	static Error parse_block(Parser &p_parser, BlockNode *p_block);
	static Error parse_statement(Parser &p_parser, Node *p_parent, Node **r_statement);
	static Error parse_flow_if(Parser &p_parser, Node *p_parent, Node **r_statement);
	static Error parse_flow_return(Parser &p_parser, Node *p_parent, Node **r_statement);
	static Error parse_function(Parser &p_parser, BlockNode *p_block);
	static Error parse_variable_declaration(Parser &p_parser, BlockNode *p_block);
	static Error parse_expression(Parser &p_parser, Node *p_parent, Node **r_expression);
	static Error parse_expression_items(Parser &p_parser, Node *p_parent, Node **r_expression, int &r_height);
	static bool parser_is_at_function(Parser &p_parser);
};
