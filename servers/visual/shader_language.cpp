// Index of this file:
// [SECTION] tokenizer
// [SECTION] tree helpers
// [SECTION] type tables (operators, built-in functions, built-in variables)
// [SECTION] validation and constant folding
// [SECTION] parser

#include "servers/visual/shader_language.h"

#include "core/color.h"
#include "core/error_macros.h"
#include "core/math/math_2d.h"
#include "core/math/matrix3.h"
#include "core/math/plane.h"
#include "core/math/transform.h"
#include "core/os/memory.h"
#include "core/print_string.h"
#include "core/rid.h"

#include <cmath>

//-----------------------------------------------------------------------------
// [SECTION] tokenizer
//-----------------------------------------------------------------------------

const char *ShaderLanguage::token_names[TK_MAX] = {
	"EMPTY",
	"INDENTIFIER",
	"TRUE",
	"FALSE",
	"REAL_CONSTANT",
	"TYPE_VOID",
	"TYPE_BOOL",
	"TYPE_FLOAT",
	"TYPE_VEC2",
	"TYPE_VEC3",
	"TYPE_VEC4",
	"TYPE_MAT2",
	"TYPE_MAT3",
	"TYPE_MAT4",
	"TYPE_TEXTURE",
	"TYPE_CUBEMAP",
	"TYPE_COLOR",
	"OP_EQUAL",
	"OP_NOT_EQUAL",
	"OP_LESS",
	"OP_LESS_EQUAL",
	"OP_GREATER",
	"OP_GREATER_EQUAL",
	"OP_AND",
	"OP_OR",
	"OP_NOT",
	"OP_ADD",
	"OP_SUB",
	"OP_MUL",
	"OP_DIV",
	"OP_NEG",
	"OP_ASSIGN",
	"OP_ASSIGN_ADD",
	"OP_ASSIGN_SUB",
	"OP_ASSIGN_MUL",
	"OP_ASSIGN_DIV",
	"CF_IF",
	"CF_ELSE",
	"CF_RETURN",
	"BRACKET_OPEN",
	"BRACKET_CLOSE",
	"CURLY_BRACKET_OPEN",
	"CURLY_BRACKET_CLOSE",
	"PARENTHESIS_OPEN",
	"PARENTHESIS_CLOSE",
	"COMMA",
	"SEMICOLON",
	"PERIOD",
	"UNIFORM",
	"ERROR",
};

namespace {

// Pairs a reserved word with the token type it yields. The lookup in read_token stops at the row
// whose text is null, so that row has to stay last and a new word goes above it.
struct KeyWord {
	ShaderLanguage::TokenType token;
	const char *text;
};

// Searched in this order; the entry of kind TK_ERROR ends it.
const KeyWord keyword_list[] = {
	{ ShaderLanguage::TK_TRUE, "true" },
	{ ShaderLanguage::TK_FALSE, "false" },
	{ ShaderLanguage::TK_TYPE_VOID, "void" },
	{ ShaderLanguage::TK_TYPE_BOOL, "bool" },
	{ ShaderLanguage::TK_TYPE_FLOAT, "float" },
	{ ShaderLanguage::TK_TYPE_VEC2, "vec2" },
	{ ShaderLanguage::TK_TYPE_VEC3, "vec3" },
	{ ShaderLanguage::TK_TYPE_VEC4, "vec4" },
	{ ShaderLanguage::TK_TYPE_TEXTURE, "texture" },
	{ ShaderLanguage::TK_TYPE_CUBEMAP, "cubemap" },
	{ ShaderLanguage::TK_TYPE_COLOR, "color" },
	{ ShaderLanguage::TK_TYPE_MAT2, "mat2" },
	{ ShaderLanguage::TK_TYPE_MAT3, "mat3" },
	{ ShaderLanguage::TK_TYPE_MAT4, "mat4" },
	{ ShaderLanguage::TK_CF_IF, "if" },
	{ ShaderLanguage::TK_CF_ELSE, "else" },
	{ ShaderLanguage::TK_CF_RETURN, "return" },
	{ ShaderLanguage::TK_UNIFORM, "uniform" },
	{ ShaderLanguage::TK_ERROR, nullptr },
};

// These character tests compare against ASCII ranges, so an accented or other non-ASCII letter
// can't be part of a name and falls through to the unknown character error in read_token.
bool is_digit(CharType c) {
	return c >= '0' && c <= '9';
}

bool is_letter(CharType c) {
	return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool is_hex_letter(CharType c) {
	return (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

} // namespace

// Reads one token from the start of p_text and sets r_chars to the number of characters it covers.
// tokenize moves on by that amount, so a new path must leave it at 1 or more, or the scan would
// never end. White space and comments come back as TK_EMPTY. r_line grows by one for each line
// feed consumed, also inside a block comment.
ShaderLanguage::Token ShaderLanguage::read_token(const CharType *p_text, int p_len, int &r_line, int &r_chars) {
	r_chars = 1;
	if (p_len < 1) {
		return Token(TK_ERROR, "Tokenizer: Unknown character #0");
	}
	const CharType c = p_text[0];
	// At the end of the text this is 0, so the comparisons with next below fail by themselves and
	// need no length test of their own.
	const CharType next = p_len > 1 ? p_text[1] : 0;

	// Two-character operators: the second character when it is "=".
	struct TwoChar {
		CharType c;
		TokenType with_equal;
		TokenType alone;
	};
	// '/' is missing because it can also start a comment, so the switch below handles it. '-'
	// gives TK_OP_SUB even in front of an operand: the tokenizer can't tell a sign from a
	// subtraction, and parse_expression_items makes that choice.
	static const TwoChar two_char[] = {
		{ '!', TK_OP_NOT_EQUAL, TK_OP_NOT },
		{ '*', TK_OP_ASSIGN_MUL, TK_OP_MUL },
		{ '+', TK_OP_ASSIGN_ADD, TK_OP_ADD },
		{ '-', TK_OP_ASSIGN_SUB, TK_OP_SUB },
		{ '<', TK_OP_LESS_EQUAL, TK_OP_LESS },
		{ '=', TK_OP_EQUAL, TK_OP_ASSIGN },
		{ '>', TK_OP_GREATER_EQUAL, TK_OP_GREATER },
	};
	for (const TwoChar &t : two_char) {
		if (c == t.c) {
			// The longer operator wins. "a<=b" holds one TK_OP_LESS_EQUAL, while "a< =b" holds
			// TK_OP_LESS and, after the blank, TK_OP_ASSIGN.
			if (next == '=') {
				r_chars = 2;
				return Token(t.with_equal);
			}
			return Token(t.alone);
		}
	}

	switch (c) {
		case '\t':
		case '\r':
		case ' ':
			return Token(TK_EMPTY);
		case '\n':
			r_line++;
			return Token(TK_EMPTY);
		case '&':
		case '|':
			// Only the doubled forms exist. A single '&' or '|' is an error, as the language has
			// no bitwise operators.
			if (next == c) {
				r_chars = 2;
				return Token(c == '&' ? TK_OP_AND : TK_OP_OR);
			}
			return Token(TK_ERROR, "Unknown character");
		case '(':
			return Token(TK_PARENTHESIS_OPEN);
		case ')':
			return Token(TK_PARENTHESIS_CLOSE);
		case ',':
			return Token(TK_COMMA);
		case ';':
			return Token(TK_SEMICOLON);
		case '{':
			return Token(TK_CURLY_BRACKET_OPEN);
		case '}':
			return Token(TK_CURLY_BRACKET_CLOSE);
		case '/': {
			if (p_len < 2 || (next != '/' && next != '=' && next != '*')) {
				return Token(TK_OP_DIV);
			}
			if (next == '=') {
				r_chars = 2;
				return Token(TK_OP_ASSIGN_DIV);
			}
			if (next == '/') {
				int i = 2;
				while (i < p_len && p_text[i] != '\n' && p_text[i] != 0) {
					i++;
				}
				r_chars = i; // the line feed is left for the line count
				return Token(TK_EMPTY);
			}
			// A block comment; an unterminated one swallows the rest.
			if (p_len == 2 || p_text[2] == 0) {
				r_chars = 2;
				return Token(TK_EMPTY);
			}
			int i = 1;
			while (true) {
				const CharType cc = p_text[i + 1];
				if (cc == '*' && i + 2 < p_len && p_text[i + 2] == '/') {
					r_chars = i + 3;
					return Token(TK_EMPTY);
				}
				if (cc == '\n') {
					// Line feeds inside the comment have to be counted here, because tokenize
					// skips the whole comment in one step and the lines reported after it would
					// come out too low.
					r_line++;
				}
				i++;
				if (i + 1 >= p_len || p_text[i + 1] == 0) {
					r_chars = i + 1;
					return Token(TK_EMPTY);
				}
			}
		}
		default:
			break;
	}

	// ".5" starts a number and is left for the branch below, while ".x" is a member access. A '.'
	// at the very end has next equal to 0 and is a period too.
	if (c == '.' && !is_digit(next)) {
		return Token(TK_PERIOD);
	}

	if (is_digit(c) || c == '.') {
		// These flags remember which parts of a number were already seen, so that a part can't
		// occur twice or out of order. "1.2.3" fails at the second period, "1e5.0" at the period
		// after the exponent, and "1x0" because an 'x' is accepted only at index 1 after a leading
		// '0'.
		bool period = false;
		bool exponent = false;
		bool hexa = false;
		int i = 0;
		for (; i < p_len; i++) {
			const CharType d = p_text[i];
			bool error = false;
			bool end = false;
			if (d == '.') {
				error = exponent || period || hexa; // no fractions in hexadecimal
				period = true;
			} else if (d == 'x') {
				error = hexa || !(i == 1 && p_text[0] == '0');
				hexa = true;
			} else if (d == 'e') {
				error = hexa || exponent;
				exponent = true;
			} else if (is_digit(d)) {
			} else if (is_hex_letter(d)) {
				// Outside a hexadecimal constant a letter ends the number without an error: "2a"
				// is read as the constant 2 followed by the identifier a.
				end = !hexa;
			} else if (d == '+' || d == '-') {
				// A sign belongs to the number only right after its "e": in
				// "1e5-2" the minus is the operator, not part of the constant.
				end = !(exponent && p_text[i - 1] == 'e');
			} else {
				end = true;
			}
			if (error) {
				return Token(TK_ERROR, "Invalid numeric constant");
			}
			if (end) {
				break;
			}
		}
		// The loop accepts forms that stop too early, so the last character is checked as well.
		// "1." and "1e" both end in something other than a digit and are turned away here.
		if (i == 0 || !is_digit(p_text[i - 1])) {
			return Token(TK_ERROR, "Invalid numeric constant");
		}
		r_chars = i;
		return Token(TK_REAL_CONSTANT, String(p_text, i));
	}

	if (is_letter(c) || c == '_') {
		int i = 1;
		while (i < p_len && (is_letter(p_text[i]) || is_digit(p_text[i]) || p_text[i] == '_')) {
			i++;
		}
		r_chars = i;
		const String name(p_text, i);
		// The comparison is made on the whole word after it has been read, so "iffy" stays an
		// identifier although it begins with "if". Case matters: "If" is an identifier.
		for (int k = 0; keyword_list[k].text; k++) {
			if (name == keyword_list[k].text) {
				return Token(keyword_list[k].token);
			}
		}
		return Token(TK_IDENTIFIER, name);
	}

	String message = "Tokenizer: Unknown character #" + itos(c);
	// Codes up to 32 are the blank and control characters, which would show nothing useful between
	// the quotes, so the message gives just their number.
	if (c > 32) {
		message += ": '";
		message += c;
		message += "'";
	}
	return Token(TK_ERROR, message);
}

// Splits the source into r_tokens, appending to what the list already holds. TK_EMPTY tokens are
// dropped, which lets the parser look ahead by plain offsets without stepping over blanks. With
// r_error set, the first error ends the scan, and the tokens read before it stay in the list.
Error ShaderLanguage::tokenize(const String &p_code, Vector<Token> *r_tokens, String *r_error, int *r_err_line, int *r_err_column) {
	(void)r_err_column; // the tokenizer knows no columns; callers preset it
	CHECK_NULL_V(r_tokens, ERR_INVALID_PARAMETER);
	const int len = p_code.length();
	const CharType *text = p_code.ptr();
	int pos = 0;
	int line = 0;
	while (pos < len) {
		// Taken before the read, since read_token moves line on when it consumes a line feed, and
		// a token belongs to the line it starts on. Lines count from 0.
		const int token_line = line;
		int chars = 1;
		Token tk = read_token(text + pos, len - pos, line, chars);
		tk.line = (uint16_t)token_line;
		if (tk.type == TK_ERROR && r_error) {
			*r_error = tk.text;
			if (r_err_line) {
				*r_err_line = line;
			}
			return ERR_COMPILATION_FAILED;
		}
		if (tk.type != TK_EMPTY) {
			r_tokens->push_back(tk);
		}
		pos += chars;
	}
	return OK;
}

// Lists the tokens one per row as name, line, column and text. If tokenizing fails, the result is
// the error message alone. The names come from token_names by index, so that table has to follow
// the order of the token enum.
String ShaderLanguage::lex_debug(const String &p_code) {
	Vector<Token> tokens;
	String error;
	int line = 0;
	int col = 0;
	if (tokenize(p_code, &tokens, &error, &line, &col) != OK) {
		return error;
	}
	String ret;
	for (int i = 0; i < tokens.size(); i++) {
		const Token &tk = tokens[i];
		ret += String(token_names[tk.type]) + ":" + itos(tk.line) + ":" + itos(tk.col) + ":" + String(tk.text) + "\n";
	}
	return ret;
}

//-----------------------------------------------------------------------------
// [SECTION] tree helpers
//-----------------------------------------------------------------------------

const char *ShaderLanguage::op_names[OP_MAX] = {
	"=", "+", "-", "*", "/", "+=", "-=", "*=", "/=", "-", "!",
	"==", "!=", "<=", ">=", "<", ">", "||", "&&", "call", "()"
};

// Frees nodes from one flat list and not by walking the tree. Folding replaces nodes and a failed
// parse leaves half-built branches, so some nodes can't be reached from the program node, yet they
// must be freed too.
ShaderLanguage::Parser::~Parser() {
	for (List<Node *>::Element *E = nodes.front(); E; E = E->next()) {
		memdelete(E->get());
	}
}

// p_ofs is relative to the current position and may be negative. Any place outside the list reads
// as TK_ERROR, so the parse methods can look ahead near the end, or back from the first token,
// without checking bounds. Running out of input then shows up as an unexpected token.
ShaderLanguage::Token ShaderLanguage::Parser::get_token(int p_ofs) const {
	const int idx = pos + p_ofs;
	if (idx < 0 || idx >= tokens.size()) {
		return Token(TK_ERROR);
	}
	return tokens[idx];
}

ShaderLanguage::TokenType ShaderLanguage::Parser::get_token_type(int p_ofs) const {
	const int idx = pos + p_ofs;
	if (idx < 0 || idx >= tokens.size()) {
		return TK_ERROR;
	}
	return tokens[idx].type;
}

// Reads the type stored in the node and computes nothing from its children. An operator or call
// therefore has to pass through validate_operator or validate_function_call before its type is
// asked for here. Programs, blocks and control flow have no type, and asking for one is reported
// as an error.
ShaderLanguage::DataType ShaderLanguage::compute_node_type(Node *p_node) {
	CHECK_NULL_V(p_node, TYPE_VOID);
	switch (p_node->type) {
		case Node::TYPE_FUNCTION:
			return static_cast<FunctionNode *>(p_node)->return_type;
		case Node::TYPE_VARIABLE:
			return static_cast<VariableNode *>(p_node)->datatype;
		case Node::TYPE_CONSTANT:
			return static_cast<ConstantNode *>(p_node)->datatype;
		case Node::TYPE_OPERATOR:
			return static_cast<OperatorNode *>(p_node)->datatype;
		case Node::TYPE_MEMBER:
			return static_cast<MemberNode *>(p_node)->datatype;
		case Node::TYPE_PROGRAM:
		case Node::TYPE_BLOCK:
		case Node::TYPE_CONTROL_FLOW:
			FAIL_NOW_V(TYPE_VOID);
	}
	return TYPE_VOID;
}

// Maps an operator token to the operator of the tree. TK_OP_NEG doesn't come from read_token; the
// parser puts it in place of a '-' that stands before an operand. For other tokens the result is
// OP_MAX, which the error messages in the parser test for before they index op_names.
ShaderLanguage::Operator ShaderLanguage::get_token_operator(TokenType p_type) {
	switch (p_type) {
		case TK_OP_ASSIGN: return OP_ASSIGN;
		case TK_OP_ADD: return OP_ADD;
		case TK_OP_SUB: return OP_SUB;
		case TK_OP_MUL: return OP_MUL;
		case TK_OP_DIV: return OP_DIV;
		case TK_OP_ASSIGN_ADD: return OP_ASSIGN_ADD;
		case TK_OP_ASSIGN_SUB: return OP_ASSIGN_SUB;
		case TK_OP_ASSIGN_MUL: return OP_ASSIGN_MUL;
		case TK_OP_ASSIGN_DIV: return OP_ASSIGN_DIV;
		case TK_OP_NEG: return OP_NEG;
		case TK_OP_NOT: return OP_NOT;
		case TK_OP_EQUAL: return OP_CMP_EQ;
		case TK_OP_NOT_EQUAL: return OP_CMP_NEQ;
		case TK_OP_LESS_EQUAL: return OP_CMP_LEQ;
		case TK_OP_GREATER_EQUAL: return OP_CMP_GEQ;
		case TK_OP_LESS: return OP_CMP_LESS;
		case TK_OP_GREATER: return OP_CMP_GREATER;
		case TK_OP_OR: return OP_CMP_OR;
		case TK_OP_AND: return OP_CMP_AND;
		default: break;
	}
	FAIL_NOW_V(OP_MAX);
}

String ShaderLanguage::get_datatype_name(DataType p_type) {
	// Indexed by the type's value, so the order has to follow the DataType enum. The range check
	// below keeps the index inside the array.
	static const char *names[] = { "void", "bool", "float", "vec2", "vec3", "vec4", "mat2", "mat3", "mat4", "texture", "cubemap" };
	if (p_type < TYPE_VOID || p_type > TYPE_CUBEMAP) {
		return String();
	}
	return names[p_type];
}

// A color becomes a plain vec4 here, so code that has to tell the two apart must look at the token
// itself, as parse_variable_declaration does. A token that names no type gives TYPE_VOID just as
// "void" does, so callers test the kind of token first.
ShaderLanguage::DataType ShaderLanguage::get_token_datatype(TokenType p_type) {
	switch (p_type) {
		case TK_TYPE_VOID: return TYPE_VOID;
		case TK_TYPE_BOOL: return TYPE_BOOL;
		case TK_TYPE_FLOAT: return TYPE_FLOAT;
		case TK_TYPE_VEC2: return TYPE_VEC2;
		case TK_TYPE_VEC3: return TYPE_VEC3;
		case TK_TYPE_VEC4: return TYPE_VEC4;
		case TK_TYPE_COLOR: return TYPE_VEC4;
		case TK_TYPE_MAT2: return TYPE_MAT2;
		case TK_TYPE_MAT3: return TYPE_MAT3;
		case TK_TYPE_MAT4: return TYPE_MAT4;
		case TK_TYPE_TEXTURE: return TYPE_TEXTURE;
		case TK_TYPE_CUBEMAP: return TYPE_CUBEMAP;
		default: return TYPE_VOID;
	}
}

//-----------------------------------------------------------------------------
// [SECTION] type tables (operators, built-in functions, built-in variables)
//-----------------------------------------------------------------------------

namespace {

typedef ShaderLanguage SL;

// Short names that keep the table rows below readable. They are undefined again after the last
// table, because names this short would otherwise replace unrelated identifiers further down.
#define V SL::TYPE_VOID
#define B SL::TYPE_BOOL
#define F SL::TYPE_FLOAT
#define V2 SL::TYPE_VEC2
#define V3 SL::TYPE_VEC3
#define V4 SL::TYPE_VEC4
#define M2 SL::TYPE_MAT2
#define M3 SL::TYPE_MAT3
#define M4 SL::TYPE_MAT4
#define TX SL::TYPE_TEXTURE
#define CM SL::TYPE_CUBEMAP

// One accepted combination of operator and operand types. A void arg2 marks an operator with one
// operand. Assignments have a void rval, and as no assignment row takes a void operand, "a = b =
// c" is rejected: it groups as (a = b) = c, whose left side is void. The row with OP_MAX ends the
// table.
struct OperatorDef {
	SL::Operator op;
	SL::DataType rval;
	SL::DataType arg1;
	SL::DataType arg2;
};

// The first row whose operator and operand types match types the node.
const OperatorDef operator_defs[] = {
	{ SL::OP_ASSIGN, V, B, B },
	{ SL::OP_ASSIGN, V, F, F },
	{ SL::OP_ASSIGN, V, V2, V2 },
	{ SL::OP_ASSIGN, V, V3, V3 },
	{ SL::OP_ASSIGN, V, V4, V4 },
	{ SL::OP_ASSIGN, V, M2, M2 },
	{ SL::OP_ASSIGN, V, M3, M3 },
	{ SL::OP_ASSIGN, V, M4, M4 },
	{ SL::OP_ADD, F, F, F },
	{ SL::OP_ADD, V2, V2, V2 },
	{ SL::OP_ADD, V3, V3, V3 },
	{ SL::OP_ADD, V4, V4, V4 },
	{ SL::OP_SUB, F, F, F },
	{ SL::OP_SUB, V2, V2, V2 },
	{ SL::OP_SUB, V3, V3, V3 },
	{ SL::OP_SUB, V4, V4, V4 },
	{ SL::OP_MUL, F, F, F },
	{ SL::OP_MUL, V2, V2, V2 },
	{ SL::OP_MUL, V2, V2, F },
	{ SL::OP_MUL, V2, F, V2 },
	{ SL::OP_MUL, V2, V2, M3 },
	{ SL::OP_MUL, V2, M2, V2 },
	{ SL::OP_MUL, V2, V2, M2 },
	{ SL::OP_MUL, V2, M3, V2 },
	{ SL::OP_MUL, V2, V2, M4 },
	{ SL::OP_MUL, V2, M4, V2 },
	{ SL::OP_MUL, V3, V3, V3 },
	{ SL::OP_MUL, V3, V3, F },
	{ SL::OP_MUL, V3, F, V3 },
	{ SL::OP_MUL, V3, M3, V3 },
	{ SL::OP_MUL, V3, M4, V3 },
	{ SL::OP_MUL, V3, V3, M3 },
	{ SL::OP_MUL, V4, V4, V4 },
	{ SL::OP_MUL, V4, V4, F },
	{ SL::OP_MUL, V4, F, V4 },
	{ SL::OP_MUL, V4, M4, V4 },
	{ SL::OP_MUL, V4, V4, M4 },
	{ SL::OP_MUL, M2, M2, M2 },
	{ SL::OP_MUL, M3, M3, M3 },
	{ SL::OP_MUL, M4, M4, M4 },
	{ SL::OP_DIV, F, F, F },
	{ SL::OP_DIV, V2, V2, V2 },
	{ SL::OP_DIV, V2, V2, F },
	{ SL::OP_DIV, V2, F, V2 },
	{ SL::OP_DIV, V3, V3, V3 },
	{ SL::OP_DIV, V3, V3, F },
	{ SL::OP_DIV, V3, F, V3 },
	{ SL::OP_DIV, V4, V4, V4 },
	{ SL::OP_DIV, V4, V4, F },
	{ SL::OP_DIV, V4, F, V4 },
	{ SL::OP_ASSIGN_ADD, V, F, F },
	{ SL::OP_ASSIGN_ADD, V, V2, V2 },
	{ SL::OP_ASSIGN_ADD, V, V3, V3 },
	{ SL::OP_ASSIGN_ADD, V, V4, V4 },
	{ SL::OP_ASSIGN_ADD, V, V2, F },
	{ SL::OP_ASSIGN_ADD, V, V3, F },
	{ SL::OP_ASSIGN_ADD, V, V4, F },
	{ SL::OP_ASSIGN_SUB, V, F, F },
	{ SL::OP_ASSIGN_SUB, V, V2, V2 },
	{ SL::OP_ASSIGN_SUB, V, V3, V3 },
	{ SL::OP_ASSIGN_SUB, V, V4, V4 },
	{ SL::OP_ASSIGN_SUB, V, V2, F },
	{ SL::OP_ASSIGN_SUB, V, V3, F },
	{ SL::OP_ASSIGN_SUB, V, V4, F },
	{ SL::OP_ASSIGN_MUL, V, F, F },
	{ SL::OP_ASSIGN_MUL, V, V2, V2 },
	{ SL::OP_ASSIGN_MUL, V, V2, F },
	{ SL::OP_ASSIGN_MUL, V, V2, M2 },
	{ SL::OP_ASSIGN_MUL, V, M2, M2 },
	{ SL::OP_ASSIGN_MUL, V, V3, M3 },
	{ SL::OP_ASSIGN_MUL, V, V3, V3 },
	{ SL::OP_ASSIGN_MUL, V, V3, F },
	{ SL::OP_ASSIGN_MUL, V, V3, M4 },
	{ SL::OP_ASSIGN_MUL, V, V4, V4 },
	{ SL::OP_ASSIGN_MUL, V, V4, F },
	{ SL::OP_ASSIGN_MUL, V, V4, M4 },
	{ SL::OP_ASSIGN_MUL, V, M3, M3 },
	{ SL::OP_ASSIGN_MUL, V, M4, M4 },
	{ SL::OP_ASSIGN_DIV, V, F, F },
	{ SL::OP_ASSIGN_DIV, V, V2, V2 },
	{ SL::OP_ASSIGN_DIV, V, V2, F },
	{ SL::OP_ASSIGN_DIV, V, V3, V3 },
	{ SL::OP_ASSIGN_DIV, V, V3, F },
	{ SL::OP_ASSIGN_DIV, V, V4, V4 },
	{ SL::OP_ASSIGN_DIV, V, V4, F },
	{ SL::OP_NEG, F, F, V },
	{ SL::OP_NEG, V2, V2, V },
	{ SL::OP_NEG, V3, V3, V },
	{ SL::OP_NEG, V4, V4, V },
	{ SL::OP_NOT, B, B, V },
	{ SL::OP_CMP_EQ, B, B, B },
	{ SL::OP_CMP_EQ, B, F, F },
	{ SL::OP_CMP_EQ, B, V2, V2 },
	{ SL::OP_CMP_EQ, B, V3, V3 },
	{ SL::OP_CMP_EQ, B, V4, V4 },
	{ SL::OP_CMP_NEQ, B, B, B },
	{ SL::OP_CMP_NEQ, B, F, F },
	{ SL::OP_CMP_NEQ, B, V2, V2 },
	{ SL::OP_CMP_NEQ, B, V3, V3 },
	{ SL::OP_CMP_NEQ, B, V4, V4 },
	{ SL::OP_CMP_LEQ, B, F, F },
	{ SL::OP_CMP_GEQ, B, F, F },
	{ SL::OP_CMP_LESS, B, F, F },
	{ SL::OP_CMP_GREATER, B, F, F },
	{ SL::OP_CMP_OR, B, B, B },
	{ SL::OP_CMP_AND, B, B, B },
	{ SL::OP_MAX, V, V, V },
};

// One signature of a built-in function or constructor. args has room for four types and the
// closing void, so a function with more than four arguments needs a larger array and a higher
// limit in validate_function_call.
struct BuiltinFuncDef {
	const char *name;
	SL::DataType rettype;
	SL::DataType args[5]; // ends at the first void
};

// One row per signature; "T" functions list float, vec2, vec3, vec4 in turn.
#define GEN1(m_name) { m_name, F, { F, V } }, { m_name, V2, { V2, V } }, { m_name, V3, { V3, V } }, { m_name, V4, { V4, V } }
#define GEN2(m_name) { m_name, F, { F, F, V } }, { m_name, V2, { V2, V2, V } }, { m_name, V3, { V3, V3, V } }, { m_name, V4, { V4, V4, V } }
#define GEN3(m_name) { m_name, F, { F, F, F, V } }, { m_name, V2, { V2, V2, V2, V } }, { m_name, V3, { V3, V3, V3, V } }, { m_name, V4, { V4, V4, V4, V } }

// Types are compared exactly, with no widening from float to vector, so each accepted mix needs
// its own row. clamp(vec2, float, float) works because it is listed; max(vec2, float) has no row
// and is refused. The constructors share the table with the functions, which also makes names such
// as vec3 unavailable to user variables. The row with a null name ends it.
const BuiltinFuncDef intrinsic_func_defs[] = {
	{ "bool", B, { B, V } },
	{ "float", F, { F, V } },
	{ "vec2", V2, { F, V } },
	{ "vec2", V2, { F, F, V } },
	{ "vec3", V3, { F, V } },
	{ "vec3", V3, { F, F, F, V } },
	{ "vec3", V3, { V2, F, V } },
	{ "vec3", V3, { F, V2, V } },
	{ "vec4", V4, { F, V } },
	{ "vec4", V4, { F, F, F, F, V } },
	{ "vec4", V4, { F, V2, F, V } },
	{ "vec4", V4, { V2, F, F, V } },
	{ "vec4", V4, { F, F, V2, V } },
	{ "vec4", V4, { F, V3, V } },
	{ "vec4", V4, { V3, F, V } },
	{ "vec4", V4, { V2, V2, V } },
	{ "mat2", M2, { V2, V2, V } },
	{ "mat3", M3, { V3, V3, V3, V } },
	{ "mat4", M4, { V4, V4, V4, V4, V } },
	{ "sin", F, { F, V } },
	{ "cos", F, { F, V } },
	{ "tan", F, { F, V } },
	{ "asin", F, { F, V } },
	{ "acos", F, { F, V } },
	{ "atan", F, { F, V } },
	{ "sinh", F, { F, V } },
	{ "cosh", F, { F, V } },
	{ "tanh", F, { F, V } },
	{ "atan2", F, { F, F, V } },
	{ "pow", F, { F, F, V } },
	{ "pow", V2, { V2, F, V } },
	{ "pow", V2, { V2, V2, V } },
	{ "pow", V3, { V3, F, V } },
	{ "pow", V3, { V3, V3, V } },
	{ "pow", V4, { V4, F, V } },
	{ "pow", V4, { V4, V4, V } },
	GEN1("exp"),
	GEN1("log"),
	GEN1("sqrt"),
	GEN1("abs"),
	GEN1("sign"),
	GEN1("floor"),
	GEN1("trunc"),
	GEN1("round"),
	GEN1("ceil"),
	GEN1("fract"),
	GEN2("mod"),
	GEN2("min"),
	GEN2("max"),
	GEN3("clamp"),
	{ "clamp", V2, { V2, F, F, V } },
	{ "clamp", V3, { V3, F, F, V } },
	{ "clamp", V4, { V4, F, F, V } },
	{ "mix", F, { F, F, F, V } },
	{ "mix", V2, { V2, V2, F, V } },
	{ "mix", V2, { V2, V2, V2, V } },
	{ "mix", V3, { V3, V3, F, V } },
	{ "mix", V3, { V3, V3, V3, V } },
	{ "mix", V4, { V4, V4, F, V } },
	{ "mix", V4, { V4, V4, V4, V } },
	GEN2("step"),
	{ "step", V2, { F, V2, V } },
	{ "step", V3, { F, V3, V } },
	{ "step", V4, { F, V4, V } },
	GEN3("smoothstep"),
	{ "smoothstep", V2, { F, F, V2, V } },
	{ "smoothstep", V3, { F, F, V3, V } },
	{ "smoothstep", V4, { F, F, V4, V } },
	{ "length", F, { V2, V } },
	{ "length", F, { V3, V } },
	{ "length", F, { V4, V } },
	{ "distance", F, { V2, V2, V } },
	{ "distance", F, { V3, V3, V } },
	{ "distance", F, { V4, V4, V } },
	{ "dot", F, { V2, V2, V } },
	{ "dot", F, { V3, V3, V } },
	{ "dot", F, { V4, V4, V } },
	{ "cross", V3, { V3, V3, V } },
	{ "normalize", V2, { V2, V } },
	{ "normalize", V3, { V3, V } },
	{ "normalize", V4, { V4, V } },
	{ "reflect", V3, { V3, V3, V } },
	{ "refract", V3, { V3, V3, F, V } },
	{ "tex", V4, { TX, V2, V } },
	{ "texcube", V4, { CM, V3, V } },
	{ "texscreen", V3, { V2, V } },
	{ "texpos", V3, { V3, V } },
	{ nullptr, V, { V } },
};

#undef GEN1
#undef GEN2
#undef GEN3

// A variable that a shader stage offers without a declaration. Each table of these ends with a
// null name, which the loops over them depend on.
struct BuiltinVarDef {
	const char *name;
	SL::DataType type;
};

const BuiltinVarDef vertex_builtins_defs[] = {
	{ "SRC_VERTEX", V3 }, { "SRC_NORMAL", V3 }, { "SRC_TANGENT", V3 }, { "SRC_BINORMALF", F },
	{ "VERTEX", V3 }, { "NORMAL", V3 }, { "TANGENT", V3 }, { "BINORMAL", V3 },
	{ "UV", V2 }, { "UV2", V2 }, { "COLOR", V4 }, { "BONES", V4 }, { "WEIGHTS", V4 },
	{ "VAR1", V4 }, { "VAR2", V4 }, { "SPEC_EXP", F }, { "POINT_SIZE", F },
	{ "WORLD_MATRIX", M4 }, { "INV_CAMERA_MATRIX", M4 }, { "PROJECTION_MATRIX", M4 },
	{ "MODELVIEW_MATRIX", M4 }, { "INSTANCE_ID", F }, { "TIME", F }, { nullptr, V }
};

// A name is reserved only in the stages that list it. GLOW, for example, can't be declared as a
// variable in this stage, but it can in the material vertex stage, whose table lacks it.
const BuiltinVarDef fragment_builtins_defs[] = {
	{ "VERTEX", V3 }, { "POSITION", V4 }, { "NORMAL", V3 }, { "TANGENT", V3 }, { "BINORMAL", V3 },
	{ "NORMALMAP", V3 }, { "NORMALMAP_DEPTH", F }, { "UV", V2 }, { "UV2", V2 }, { "COLOR", V4 },
	{ "VAR1", V4 }, { "VAR2", V4 }, { "DIFFUSE", V3 }, { "DIFFUSE_ALPHA", V4 }, { "SPECULAR", V3 },
	{ "EMISSION", V3 }, { "SPEC_EXP", F }, { "GLOW", F }, { "SHADE_PARAM", F }, { "DISCARD", B },
	{ "SCREEN_UV", V2 }, { "POINT_COORD", V2 }, { "INV_CAMERA_MATRIX", M4 }, { "TIME", F }, { nullptr, V }
};

const BuiltinVarDef light_builtins_defs[] = {
	{ "NORMAL", V3 }, { "LIGHT_DIR", V3 }, { "LIGHT_DIFFUSE", V3 }, { "LIGHT_SPECULAR", V3 },
	{ "EYE_VEC", V3 }, { "DIFFUSE", V3 }, { "SPECULAR", V3 }, { "SPECULAR_EXP", F },
	{ "SHADE_PARAM", F }, { "LIGHT", V3 }, { "POINT_COORD", V2 }, { "TIME", F }, { nullptr, V }
};

// The same name can have another type in another stage: VERTEX is a vec2 here and a vec3 in the
// material tables. A shader text that is valid for one type can thus fail for another.
const BuiltinVarDef ci_vertex_builtins_defs[] = {
	{ "SRC_VERTEX", V2 }, { "VERTEX", V2 }, { "WORLD_VERTEX", V2 }, { "UV", V2 }, { "COLOR", V4 },
	{ "VAR1", V4 }, { "VAR2", V4 }, { "POINT_SIZE", F }, { "WORLD_MATRIX", M4 },
	{ "PROJECTION_MATRIX", M4 }, { "EXTRA_MATRIX", M4 }, { "TIME", F }, { nullptr, V }
};

const BuiltinVarDef ci_fragment_builtins_defs[] = {
	{ "SRC_COLOR", V4 }, { "POSITION", V4 }, { "NORMAL", V3 }, { "NORMALMAP", V3 },
	{ "NORMALMAP_DEPTH", F }, { "UV", V2 }, { "COLOR", V4 }, { "TEXTURE", TX },
	{ "TEXTURE_PIXEL_SIZE", V2 }, { "VAR1", V4 }, { "VAR2", V4 }, { "SCREEN_UV", V2 },
	{ "POINT_COORD", V2 }, { "TIME", F }, { nullptr, V }
};

const BuiltinVarDef ci_light_builtins_defs[] = {
	{ "POSITION", V4 }, { "NORMAL", V3 }, { "UV", V2 }, { "COLOR", V4 }, { "TEXTURE", TX },
	{ "TEXTURE_PIXEL_SIZE", V2 }, { "VAR1", V4 }, { "VAR2", V4 }, { "SCREEN_UV", V2 },
	{ "LIGHT_VEC", V2 }, { "LIGHT_HEIGHT", F }, { "LIGHT_COLOR", V4 }, { "LIGHT_UV", V2 },
	{ "LIGHT", V4 }, { "SHADOW", V4 }, { "POINT_COORD", V2 }, { "TIME", F }, { nullptr, V }
};

const BuiltinVarDef postprocess_fragment_builtins_defs[] = {
	{ "IN_COLOR", V3 }, { "IN_POSITION", V3 }, { "OUT_COLOR", V3 }, { "SCREEN_POS", V2 },
	{ "SCREEN_TEXEL_SIZE", V2 }, { "TIME", F }, { nullptr, V }
};

#undef V
#undef B
#undef F
#undef V2
#undef V3
#undef V4
#undef M2
#undef M3
#undef M4
#undef TX
#undef CM

// Returns the table for a shader type, or null for a value outside the known range, so callers
// test the pointer before the loop. The array is indexed by the enum value: a new shader type
// needs its table at the matching place, and the upper bound below has to move with it.
const BuiltinVarDef *builtin_table(SL::ShaderType p_type) {
	static const BuiltinVarDef *tables[] = {
		vertex_builtins_defs,
		fragment_builtins_defs,
		light_builtins_defs,
		ci_vertex_builtins_defs,
		ci_fragment_builtins_defs,
		ci_light_builtins_defs,
		postprocess_fragment_builtins_defs,
	};
	if (p_type < SL::SHADER_MATERIAL_VERTEX || p_type > SL::SHADER_POST_PROCESS) {
		return nullptr;
	}
	return tables[p_type];
}

// The member's type of a swizzle or matrix column on p_base, or TYPE_VOID
// when the member is not valid there.
SL::DataType member_type(SL::DataType p_base, const String &p_member) {
	const int len = p_member.length();
	const char *letters = nullptr;
	switch (p_base) {
		case SL::TYPE_VEC2: letters = "xyrg"; break;
		case SL::TYPE_VEC3: letters = "xyzrgb"; break;
		case SL::TYPE_VEC4: letters = "xyzwrgba"; break;
		case SL::TYPE_MAT2:
			// On a matrix a member picks one whole column, so only a single letter is accepted and
			// the result is a vector of the matrix's size.
			return (p_member == "x" || p_member == "y") ? SL::TYPE_VEC2 : SL::TYPE_VOID;
		case SL::TYPE_MAT3:
			return (p_member == "x" || p_member == "y" || p_member == "z") ? SL::TYPE_VEC3 : SL::TYPE_VOID;
		case SL::TYPE_MAT4:
			return (p_member == "x" || p_member == "y" || p_member == "z" || p_member == "w") ? SL::TYPE_VEC4 : SL::TYPE_VOID;
		default:
			return SL::TYPE_VOID;
	}
	// Relies on vec2, vec3 and vec4 being consecutive in the enum: vec2 gives 0 + 2 = 2, vec4
	// gives 2 + 2 = 4. A swizzle can't be longer than its base, so "xyx" on a vec2 is refused.
	const int max_len = p_base - SL::TYPE_VEC2 + 2;
	if (len < 1 || len > max_len) {
		return SL::TYPE_VOID;
	}
	for (int i = 0; i < len; i++) {
		bool found = false;
		for (const char *l = letters; *l; l++) {
			// Only membership is tested, so letters may repeat and come in any order: "yx" and
			// "xx" are both valid on a vec2.
			found = found || p_member[i] == (CharType)*l;
		}
		if (!found) {
			return SL::TYPE_VOID;
		}
	}
	// The number of letters decides the type: "x" gives a float, "xy" on a vec3 gives a vec2.
	// Index 0 is never used, because empty members were refused above.
	static const SL::DataType by_length[] = { SL::TYPE_VOID, SL::TYPE_FLOAT, SL::TYPE_VEC2, SL::TYPE_VEC3, SL::TYPE_VEC4 };
	return by_length[len];
}

} // namespace

// Appends the words known to the language for one shader type, without clearing the list. For a
// shader type without a table only the general words and the functions are added.
void ShaderLanguage::get_keyword_list(ShaderType p_type, List<String> *r_keywords) {
	CHECK_NULL(r_keywords);
	static const char *words[] = { "uniform", "texture", "cubemap", "color", "if", "else" };
	for (const char *w : words) {
		r_keywords->push_back(w);
	}
	// The table has one row per signature, so an overloaded name is added once for each: vec3
	// appears four times.
	for (int i = 0; intrinsic_func_defs[i].name; i++) {
		r_keywords->push_back(intrinsic_func_defs[i].name);
	}
	const BuiltinVarDef *vars = builtin_table(p_type);
	for (int i = 0; vars && vars[i].name; i++) {
		r_keywords->push_back(vars[i].name);
	}
}

//-----------------------------------------------------------------------------
// [SECTION] validation and constant folding
//-----------------------------------------------------------------------------

namespace {

// How each language type is held in a ConstantNode; NIL for types that are
// never folded.
Variant::Type stored_type(SL::DataType p_type) {
	switch (p_type) {
		case SL::TYPE_BOOL: return Variant::BOOL;
		case SL::TYPE_FLOAT: return Variant::REAL;
		case SL::TYPE_VEC2: return Variant::VECTOR2;
		case SL::TYPE_VEC3: return Variant::VECTOR3;
		// Plane serves as the four-component value: normal holds the first three components and d
		// the fourth. Code that reads or writes a vec4 constant has to keep to this layout.
		case SL::TYPE_VEC4: return Variant::PLANE;
		default: return Variant::NIL;
	}
}

// A folded infinity or NaN has no GLSL literal; such an operation is left
// for the GPU, which has its own rules for it.
bool is_finite_value(const Variant &p_value) {
	switch (p_value.get_type()) {
		case Variant::REAL: return std::isfinite(double(p_value));
		case Variant::VECTOR2: {
			const Vector2 v = p_value;
			return std::isfinite(v.x) && std::isfinite(v.y);
		}
		case Variant::VECTOR3: {
			const Vector3 v = p_value;
			return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
		}
		case Variant::PLANE: {
			const Plane p = p_value;
			return std::isfinite(p.normal.x) && std::isfinite(p.normal.y) && std::isfinite(p.normal.z) && std::isfinite(p.d);
		}
		default: return true;
	}
}

} // namespace

// Types an operator node by its operands and folds it when they are all constants. The result is
// null when no row fits, p_func itself when the operation stays in the tree, or a new ConstantNode
// that takes its place. Callers must therefore go on with the returned node and not with the one
// they passed in.
ShaderLanguage::Node *ShaderLanguage::validate_operator(Parser &p_parser, OperatorNode *p_func) {
	CHECK_NULL_V(p_func, nullptr);
	const int argcount = p_func->arguments.size();
	CHECK_COND_V(argcount > 2, nullptr);
	CHECK_COND_V(argcount < 1, nullptr);

	// The second entry stays void for an operator with one operand, which is how it matches the
	// rows for OP_NEG and OP_NOT.
	DataType args[2] = { TYPE_VOID, TYPE_VOID };
	bool all_const = true;
	for (int i = 0; i < argcount; i++) {
		Node *arg = p_func->arguments[i];
		CHECK_NULL_V(arg, nullptr);
		args[i] = compute_node_type(arg);
		all_const = all_const && arg->type == Node::TYPE_CONSTANT;
	}

	const OperatorDef *row = operator_defs;
	while (row->op != OP_MAX && !(row->op == p_func->op && row->arg1 == args[0] && row->arg2 == args[1])) {
		row++;
	}
	if (row->op == OP_MAX) {
		return nullptr;
	}
	// Set before the folding is tried, so that each later return of p_func hands back a node with
	// its type already known.
	p_func->datatype = row->rval;
	if (!all_const) {
		return p_func;
	}

	Variant::Operator vop;
	switch (p_func->op) {
		case OP_ADD: vop = Variant::OP_ADD; break;
		case OP_SUB: vop = Variant::OP_SUBTRACT; break;
		case OP_MUL: vop = Variant::OP_MULTIPLY; break;
		case OP_DIV: vop = Variant::OP_DIVIDE; break;
		case OP_NEG: vop = Variant::OP_NEGATE; break;
		case OP_NOT: vop = Variant::OP_NOT; break;
		case OP_CMP_EQ: vop = Variant::OP_EQUAL; break;
		case OP_CMP_NEQ: vop = Variant::OP_NOT_EQUAL; break;
		case OP_CMP_LEQ: vop = Variant::OP_LESS_EQUAL; break;
		case OP_CMP_GEQ: vop = Variant::OP_GREATER_EQUAL; break;
		case OP_CMP_LESS: vop = Variant::OP_LESS; break;
		case OP_CMP_GREATER: vop = Variant::OP_GREATER; break;
		case OP_CMP_OR: vop = Variant::OP_OR; break;
		case OP_CMP_AND: vop = Variant::OP_AND; break;
		default: return p_func; // assignments are never folded
	}
	// The operands can be read as constants because all_const held above. An operator with one
	// operand passes an empty Variant as the second value.
	const Variant a = static_cast<ConstantNode *>(p_func->arguments[0])->value;
	const Variant b = argcount > 1 ? static_cast<ConstantNode *>(p_func->arguments[1])->value : Variant();
	Variant result;
	bool valid = false;
	Variant::evaluate(vop, a, b, result, valid);
	// The row already proved the types right, so an operation the value type
	// cannot fold (a vec4 sum, a division by zero) stays for the GPU to do
	// rather than failing a valid shader.
	if (!valid || result.get_type() != stored_type(row->rval) || !is_finite_value(result)) {
		return p_func;
	}
	// The constant takes over the operator's parent, so lookups that climb from it see the same
	// scopes. The replaced operator is not freed here; it stays with the parser until the parse
	// ends.
	ConstantNode *cn = p_parser.create_node<ConstantNode>(p_func->parent);
	cn->datatype = row->rval;
	cn->value = result;
	return cn;
}

// Resolves a call or constructor whose first argument is a VariableNode carrying the name and
// whose other arguments are the values. Built-in signatures are tried first, then the functions of
// the program. The result follows validate_operator: null when nothing fits, p_func with its type
// set, or a new constant for a constructor of constants.
ShaderLanguage::Node *ShaderLanguage::validate_function_call(Parser &p_parser, OperatorNode *p_func) {
	CHECK_NULL_V(p_func, nullptr);
	CHECK_COND_V(p_func->op != OP_CALL && p_func->op != OP_CONSTRUCT, nullptr);
	CHECK_COND_V(p_func->arguments.size() < 1, nullptr);
	CHECK_COND_V(!p_func->arguments[0] || p_func->arguments[0]->type != Node::TYPE_VARIABLE, nullptr);

	const StringName name = static_cast<VariableNode *>(p_func->arguments[0])->name;
	// The callee takes up the first place, so the arguments proper start at index 1.
	const int argcount = p_func->arguments.size() - 1;
	Vector<DataType> args;
	bool all_const = true;
	for (int i = 0; i < argcount; i++) {
		Node *arg = p_func->arguments[i + 1];
		CHECK_NULL_V(arg, nullptr);
		args.push_back(compute_node_type(arg));
		all_const = all_const && arg->type == Node::TYPE_CONSTANT;
	}

	// The built-in rows hold at most four arguments. Longer calls skip the table, which also keeps
	// args[argcount] below inside its five entries. They can still match a user function.
	if (argcount <= 4) {
		for (int i = 0; intrinsic_func_defs[i].name; i++) {
			const BuiltinFuncDef &def = intrinsic_func_defs[i];
			if (!(name == def.name)) {
				continue;
			}
			bool match = true;
			for (int j = 0; j < argcount && match; j++) {
				match = def.args[j] == args[j];
			}
			// The entry after the last argument must be the closing void, or a call with too few
			// arguments would pass. vec3(1.0, 2.0) agrees with the first two entries of the row of
			// three floats, but the third is float, so the row is refused.
			match = match && def.args[argcount] == TYPE_VOID;
			if (!match) {
				continue;
			}
			p_func->datatype = def.rettype;
			// bool and the matrix constructors are not folded: bool() of a
			// constant is its argument unchanged, and matrices stay calls.
			if (!all_const || p_func->op != OP_CONSTRUCT || stored_type(def.rettype) == Variant::NIL || def.rettype == TYPE_BOOL) {
				return p_func;
			}
			// Flattens the arguments into single components in call order. For vec3(vec2(1.0,
			// 2.0), 3.0) the first argument adds 1 and 2, the second adds 3, count ends at 3 and
			// the result is (1, 2, 3). Ordinary functions such as sin never get here, as only
			// constructors are folded.
			real_t comps[4] = { 0, 0, 0, 0 };
			int count = 0;
			for (int j = 0; j < argcount; j++) {
				const Variant &v = static_cast<ConstantNode *>(p_func->arguments[j + 1])->value;
				real_t vals[4];
				int n = 0;
				switch (v.get_type()) {
					case Variant::REAL: vals[n++] = (real_t)(double)v; break;
					case Variant::VECTOR2: {
						const Vector2 v2 = v;
						vals[n++] = v2.x;
						vals[n++] = v2.y;
					} break;
					case Variant::VECTOR3: {
						const Vector3 v3 = v;
						vals[n++] = v3.x;
						vals[n++] = v3.y;
						vals[n++] = v3.z;
					} break;
					case Variant::PLANE: {
						const Plane pl = v;
						vals[n++] = pl.normal.x;
						vals[n++] = pl.normal.y;
						vals[n++] = pl.normal.z;
						vals[n++] = pl.d;
					} break;
					default:
						FAIL_NOW_V(nullptr);
				}
				for (int k = 0; k < n && count < 4; k++) {
					comps[count++] = vals[k];
				}
			}
			// A single number fills the whole vector: vec3(0.5) becomes (0.5, 0.5, 0.5). For
			// float() the extra copies are simply not read.
			if (count == 1) {
				comps[1] = comps[2] = comps[3] = comps[0];
			}
			ConstantNode *cn = p_parser.create_node<ConstantNode>(p_func->parent);
			cn->datatype = def.rettype;
			switch (def.rettype) {
				case TYPE_FLOAT: cn->value = comps[0]; break;
				case TYPE_VEC2: cn->value = Vector2(comps[0], comps[1]); break;
				case TYPE_VEC3: cn->value = Vector3(comps[0], comps[1], comps[2]); break;
				// Only vec4 is left at this point, because bool and the matrices have already
				// returned p_func above.
				default: cn->value = Plane(comps[0], comps[1], comps[2], comps[3]); break;
			}
			return cn;
		}
	}

	// User functions, declared before this call; a function cannot call itself.
	Node *node = p_func;
	// Climbs to the root and notes the function that encloses the call on the way. current stays
	// null for a call in the main block. The climb needs unbroken parent links from the call up to
	// the program node.
	FunctionNode *current = nullptr;
	while (node->parent) {
		if (node->type == Node::TYPE_FUNCTION) {
			current = static_cast<FunctionNode *>(node);
		}
		node = node->parent;
	}
	CHECK_COND_V(node->type != Node::TYPE_PROGRAM, nullptr);
	const ProgramNode *program = static_cast<ProgramNode *>(node);
	for (int i = 0; i < program->functions.size(); i++) {
		const FunctionNode *f = program->functions[i].function;
		// parse_function registers a function before it parses the body, so the enclosing function
		// is already in this list and has to be skipped by hand. Without that test a function
		// could call itself.
		if (f == current || !(program->functions[i].name == name) || f->arguments.size() != argcount) {
			continue;
		}
		bool match = true;
		for (int j = 0; j < argcount && match; j++) {
			match = f->arguments[j].type == args[j];
		}
		if (match) {
			p_func->datatype = f->return_type;
			return p_func;
		}
	}
	return nullptr;
}

// Tells whether a name is taken at p_node: by a variable of an enclosing block, an argument, a
// function, a built-in variable, a uniform or a built-in function. As the search covers the outer
// scopes too, an inner block can't reuse a name from around it, while two blocks side by side can
// both use one.
bool ShaderLanguage::test_existing_identifier(Node *p_node, const StringName &p_identifier) {
	for (Node *node = p_node; node; node = node->parent) {
		if (node->type == Node::TYPE_BLOCK) {
			if (static_cast<BlockNode *>(node)->variables.has(p_identifier)) {
				return true;
			}
		} else if (node->type == Node::TYPE_FUNCTION) {
			const FunctionNode *f = static_cast<FunctionNode *>(node);
			for (int i = 0; i < f->arguments.size(); i++) {
				if (f->arguments[i].name == p_identifier) {
					return true;
				}
			}
		} else if (node->type == Node::TYPE_PROGRAM) {
			const ProgramNode *p = static_cast<ProgramNode *>(node);
			for (int i = 0; i < p->functions.size(); i++) {
				if (p->functions[i].name == p_identifier) {
					return true;
				}
			}
			if (p->builtin_variables.has(p_identifier) || p->uniforms.has(p_identifier)) {
				return true;
			}
		}
	}
	for (int i = 0; intrinsic_func_defs[i].name; i++) {
		if (p_identifier == intrinsic_func_defs[i].name) {
			return true;
		}
	}
	return false;
}

//-----------------------------------------------------------------------------
// [SECTION] parser
//-----------------------------------------------------------------------------

namespace {

// Bounds the recursion of one parse; the counter drops when the scope ends.
struct NestingGuard {
	// A reference to the parser's counter, so that expressions and statements nested in each other
	// count towards the same limit, and every early return gives its level back.
	int &depth;
	explicit NestingGuard(int &r_depth)
	    : depth(r_depth) { depth++; }
	~NestingGuard() { depth--; }
	// A copy would lower the counter a second time when it is destroyed, so copying is ruled out.
	NestingGuard(const NestingGuard &) = delete;
	NestingGuard &operator=(const NestingGuard &) = delete;
};

// The value of a numeric constant's text; false when the text is not a
// whole number the language can hold (a hexadecimal form with a fraction,
// a value beyond the double range, or trailing characters).
bool constant_value(const String &p_text, double &r_value) {
	const int len = p_text.length();
	if (len > 2 && p_text[0] == '0' && p_text[1] == 'x') {
		double value = 0;
		for (int i = 2; i < len; i++) {
			const CharType c = p_text[i];
			int digit;
			if (c >= '0' && c <= '9') {
				digit = c - '0';
			} else if (c >= 'a' && c <= 'f') {
				digit = c - 'a' + 10;
			} else if (c >= 'A' && c <= 'F') {
				digit = c - 'A' + 10;
			} else {
				return false;
			}
			// Builds the number digit by digit: "0x10" gives 0 * 16 + 1 = 1, then 1 * 16 + 0 = 16.
			// A very long constant can overflow the double to infinity, which the check after the
			// loop refuses.
			value = value * 16 + digit;
		}
		r_value = value;
		return std::isfinite(value);
	}
	if (len == 0) {
		return false;
	}
	const CharType *end = nullptr;
	r_value = String::to_double(p_text.ptr(), &end);
	// The conversion must have used the whole text. If it stopped early, the rest would otherwise
	// be dropped without a word.
	return end == p_text.ptr() + len && std::isfinite(r_value);
}

// The lower the number, the tighter the operator binds. Each value returned here must also be in
// the levels array of parse_expression_items; an operator with a value missing there would never
// be reduced and the expression would fail.
int operator_priority(SL::TokenType p_op) {
	switch (p_op) {
		case SL::TK_OP_NOT:
		case SL::TK_OP_NEG:
			return 0;
		case SL::TK_OP_MUL:
		case SL::TK_OP_DIV:
			return 1;
		case SL::TK_OP_ADD:
		case SL::TK_OP_SUB:
			return 2;
		case SL::TK_OP_LESS:
		case SL::TK_OP_LESS_EQUAL:
		case SL::TK_OP_GREATER:
		case SL::TK_OP_GREATER_EQUAL:
			return 4;
		case SL::TK_OP_EQUAL:
		case SL::TK_OP_NOT_EQUAL:
			return 5;
		case SL::TK_OP_AND:
			return 8;
		case SL::TK_OP_OR:
			return 9;
		default:
			return 11; // the assignments
	}
}

} // namespace

// A type and a name begin both a variable declaration and a function, so the third token decides:
// "float a =" declares a variable, "float a(" starts a function. Nothing is consumed.
bool ShaderLanguage::parser_is_at_function(Parser &p_parser) {
	return is_token_datatype(p_parser.get_token_type(0)) && p_parser.get_token_type(1) == TK_IDENTIFIER && p_parser.get_token_type(2) == TK_PARENTHESIS_OPEN;
}

// Entry point for callers that don't need the height of the resulting tree. The height only
// matters while expressions are nested in one another.
Error ShaderLanguage::parse_expression(Parser &p_parser, Node *p_parent, Node **r_expression) {
	int height = 0;
	return parse_expression_items(p_parser, p_parent, r_expression, height);
}

// Collects operands and operators, then reduces them by priority: the
// smallest priority first, leftmost on ties, so two-operand operators
// (assignments too) group from the left and prefixes apply inside out. Each
// priority level is one walk over a linked list of the items, which keeps a
// long expression linear in its length.
Error ShaderLanguage::parse_expression_items(Parser &p_parser, Node *p_parent, Node **r_expression, int &r_height) {
	NestingGuard guard(p_parser.depth);
	// Each parenthesis and each call argument enters this method again, so without a limit a
	// source full of "((((" could use up the stack.
	if (p_parser.depth > MAX_NESTING) {
		p_parser.error = "Nesting too deep";
		return ERR_PARSE_ERROR;
	}
	// One operand or operator in the order of the source. The prev and next indices form a linked
	// list inside the vector, with -1 at both ends, so reducing an operator removes items without
	// moving the others.
	struct Item {
		bool is_op = false;
		TokenType op = TK_EMPTY;
		Node *node = nullptr;
		int height = 0; // of the operand's subtree, a leaf being 1
		int prev = -1;
		int next = -1;
	};
	Vector<Item> items_vec;
	Parser &p = p_parser;

	while (true) {
		Node *operand = nullptr;
		int height = 1;
		const TokenType tt = p.get_token_type();
		if (tt == TK_PARENTHESIS_OPEN) {
			p.pos++;
			Error err = parse_expression_items(p, p_parent, &operand, height);
			if (err != OK) {
				return err;
			}
			if (p.get_token_type() != TK_PARENTHESIS_CLOSE) {
				p.error = "Expected ')' in expression";
				return ERR_PARSE_ERROR;
			}
			p.pos++;
		} else if (tt == TK_REAL_CONSTANT) {
			double value = 0;
			if (!constant_value(p.get_token().text, value)) {
				p.error = "Invalid numeric constant";
				return ERR_PARSE_ERROR;
			}
			ConstantNode *cn = p.create_node<ConstantNode>(p_parent);
			cn->datatype = TYPE_FLOAT;
			cn->value = value;
			operand = cn;
			p.pos++;
		} else if (tt == TK_TRUE || tt == TK_FALSE) {
			ConstantNode *cn = p.create_node<ConstantNode>(p_parent);
			cn->datatype = TYPE_BOOL;
			cn->value = tt == TK_TRUE;
			operand = cn;
			p.pos++;
		} else if (tt == TK_TYPE_VOID) {
			p.error = "Void value not allowed in Expression";
			return ERR_PARSE_ERROR;
		} else if ((is_token_nonvoid_datatype(tt) || tt == TK_IDENTIFIER) && p.get_token_type(1) == TK_PARENTHESIS_OPEN) {
			if (tt == TK_TYPE_TEXTURE || tt == TK_TYPE_CUBEMAP) {
				FAIL_NOW_V(ERR_BUG);
			}
			// A type name in front of a parenthesis is a constructor. Its name is taken from the
			// data type and not from the token text, so color(...) is looked up as vec4.
			const bool construct = tt != TK_IDENTIFIER;
			const StringName name = construct ? StringName(get_datatype_name(get_token_datatype(tt))) : p.get_token().text;
			if (!test_existing_identifier(p_parent, name)) {
				p.error = "Unknown identifier in expression: " + String(name);
				return ERR_PARSE_ERROR;
			}
			p.pos += 2;
			OperatorNode *func = p.create_node<OperatorNode>(p_parent);
			func->op = construct ? OP_CONSTRUCT : OP_CALL;
			// The callee goes in as the first argument, the layout validate_function_call expects.
			// Its data type is not set here; only the name is used for the lookup.
			VariableNode *callee = p.create_node<VariableNode>(func);
			callee->name = name;
			func->arguments.push_back(callee);
			if (p.get_token_type() != TK_PARENTHESIS_CLOSE) {
				while (true) {
					Node *arg = nullptr;
					int arg_height = 0;
					// The arguments get the call node as their parent, and the call has p_parent
					// as its own. The climb in validate_function_call and the search for names
					// therefore work from inside nested calls as well.
					Error err = parse_expression_items(p, func, &arg, arg_height);
					if (err != OK) {
						return err;
					}
					height = MAX(height, arg_height + 1);
					func->arguments.push_back(arg);
					if (p.get_token_type() == TK_PARENTHESIS_CLOSE) {
						break;
					}
					if (p.get_token_type() != TK_COMMA) {
						p.error = "Expected ',' or ')'";
						return ERR_PARSE_ERROR;
					}
					// Caught before the comma is passed, so that "f(a, )" gets a message of its
					// own instead of the general one about a misplaced token.
					if (p.get_token_type(1) == TK_PARENTHESIS_CLOSE) {
						p.error = "Expression expected";
						return ERR_PARSE_ERROR;
					}
					p.pos++;
				}
			}
			p.pos++;
			operand = validate_function_call(p, func);
			if (!operand) {
				p.error = "Invalid arguments to function/constructor: " + String(name);
				return ERR_PARSE_ERROR;
			}
		} else if (tt == TK_IDENTIFIER) {
			const StringName name = p.get_token().text;
			bool found = false;
			DataType type = TYPE_VOID;
			// Climbs from the innermost scope outwards and stops at the first hit. A function node
			// hangs from the program and not from the main block, so code in a function sees its
			// arguments, the built-in variables and the uniforms, but not variables declared in
			// the main block.
			for (Node *n = p_parent; n && !found; n = n->parent) {
				if (n->type == Node::TYPE_BLOCK) {
					const Map<StringName, DataType>::Element *E = static_cast<BlockNode *>(n)->variables.find(name);
					if (E) {
						found = true;
						type = E->value();
					}
				} else if (n->type == Node::TYPE_FUNCTION) {
					const FunctionNode *f = static_cast<FunctionNode *>(n);
					for (int i = 0; i < f->arguments.size() && !found; i++) {
						if (f->arguments[i].name == name) {
							found = true;
							type = f->arguments[i].type;
						}
					}
				} else if (n->type == Node::TYPE_PROGRAM) {
					const ProgramNode *prog = static_cast<ProgramNode *>(n);
					if (const Map<StringName, DataType>::Element *E = prog->builtin_variables.find(name)) {
						found = true;
						type = E->value();
					} else if (const Map<StringName, Uniform>::Element *U = prog->uniforms.find(name)) {
						found = true;
						type = U->value().type;
					}
				}
			}
			if (!found) {
				p.error = "Nonexistent identifier in expression: " + String(name);
				return ERR_PARSE_ERROR;
			}
			VariableNode *var = p.create_node<VariableNode>(p_parent);
			var->name = name;
			var->datatype = type;
			operand = var;
			p.pos++;
		} else if (tt == TK_OP_NOT || tt == TK_OP_SUB) {
			// An operand is still due here, so a '-' must be a sign. The loop goes round again
			// without a new operand, so any run of prefixes has to end in one; "a * - -b" is
			// collected as a, *, NEG, NEG, b.
			Item item;
			item.is_op = true;
			item.op = tt == TK_OP_NOT ? TK_OP_NOT : TK_OP_NEG;
			items_vec.push_back(item);
			p.pos++;
			continue;
		} else {
			print_line("found bug?");
			print_line(String("misplaced token: ") + token_names[tt]);
			p.error = String("Error parsing expression, misplaced: ") + token_names[tt];
			return ERR_PARSE_ERROR;
		}

		CHECK_NULL_V(operand, ERR_BUG);

		// The member is attached while collecting, before any operator is reduced, so "-a.x"
		// negates a.x. One suffix is read per operand; a second needs parentheses, as in
		// (a.xyz).x.
		if (p.get_token_type() == TK_PERIOD) {
			if (p.get_token_type(1) != TK_IDENTIFIER) {
				p.error = "Expected identifier as member";
				return ERR_PARSE_ERROR;
			}
			const StringName member = p.get_token(1).text;
			const DataType base = compute_node_type(operand);
			const DataType mt = member_type(base, member);
			if (mt == TYPE_VOID) {
				p.error = "Invalid member for expression: ." + String(member);
				return ERR_PARSE_ERROR;
			}
			MemberNode *mn = p.create_node<MemberNode>(p_parent);
			mn->basetype = base;
			mn->datatype = mt;
			mn->name = member;
			mn->owner = operand;
			operand = mn;
			height++;
			p.pos += 2;
		}

		Item item;
		item.node = operand;
		// A folded call or parenthesis leaves just one constant behind, so its earlier height no
		// longer applies.
		item.height = operand->type == Node::TYPE_CONSTANT ? 1 : height;
		items_vec.push_back(item);

		const TokenType next = p.get_token_type();
		// Whatever is not an operator ends the expression and is left in place. The caller then
		// decides whether a ')', ',' or ';' was due there.
		if (!is_token_operator(next)) {
			break;
		}
		Item op_item;
		op_item.is_op = true;
		op_item.op = next;
		items_vec.push_back(op_item);
		p.pos++;
	}

	const int count = items_vec.size();
	Item *items = &items_vec[0]; // never empty: collecting ends after an operand
	for (int i = 0; i < count; i++) {
		items[i].prev = i - 1;
		items[i].next = i + 1 < count ? i + 1 : -1;
	}
	int left = count;
	// Takes an item out of the list by joining its neighbours. The item's own links stay as they
	// were, and left counts the items that remain, which tells the loops below when one result is
	// reached.
	auto unlink = [&](int p_index) {
		const int pr = items[p_index].prev;
		const int nx = items[p_index].next;
		if (pr != -1) {
			items[pr].next = nx;
		}
		if (nx != -1) {
			items[nx].prev = pr;
		}
		left--;
	};

	// Lists the values operator_priority can return, in ascending order. For "1.0 - 2.0 * 3.0"
	// level 1 reduces items 2, 3 and 4 to the constant 6 in item 2, and level 2 then reduces 1 - 6
	// to -5 in item 0.
	static const int levels[] = { 0, 1, 2, 4, 5, 8, 9, 11 };
	for (int level : levels) {
		// Item 0 is never unlinked: it is either an operand (kept as a
		// binary operator's left side) or a prefix that becomes its result.
		for (int i = 0; i != -1 && left > 1;) {
			if (!items[i].is_op || operator_priority(items[i].op) != level) {
				i = items[i].next;
				continue;
			}
			if (level == 0) {
				// Finds the operand behind a run of prefixes, then applies them from the nearest
				// one back to the first. For "!!a" the operand is item 2: item 1 becomes !a, then
				// item 0 becomes !(!a), and each step unlinks the item it has used up.
				int j = items[i].next;
				while (j != -1 && items[j].is_op) {
					j = items[j].next;
				}
				if (j == -1) {
					p.error = "Unexpected end of expression..";
					return ERR_BUG;
				}
				Node *operand = items[j].node;
				int operand_height = items[j].height;
				int k = items[j].prev;
				while (true) {
					OperatorNode *op = p.create_node<OperatorNode>(p_parent);
					op->op = get_token_operator(items[k].op);
					op->arguments.push_back(operand);
					Node *res = validate_operator(p, op);
					if (!res) {
						const int opi = op->op < OP_MAX ? op->op : OP_NEG;
						p.error = String("Invalid argument to unary operator ") + op_names[opi] + ": " + get_datatype_name(compute_node_type(operand));
						return ERR_PARSE_ERROR;
					}
					operand = res;
					operand_height = res->type == Node::TYPE_CONSTANT ? 1 : operand_height + 1;
					unlink(j);
					items[k].is_op = false;
					items[k].node = operand;
					items[k].height = operand_height;
					// The item just filled is the operand of the next prefix to the left, so it is
					// the one to unlink in the next round.
					j = k;
					if (k == i) {
						break;
					}
					k = items[k].prev;
				}
				i = items[i].next;
				continue;
			}
			const int l = items[i].prev;
			const int r = items[i].next;
			// The prefixes were all reduced at level 0 and collecting puts an operand or a prefix
			// after each operator, so both neighbours should be operands. The check guards that
			// rule against changes to the collecting loop.
			if (l == -1 || r == -1 || items[l].is_op || items[r].is_op) {
				p.error = "Parser bug..";
				FAIL_NOW_V(ERR_BUG);
			}
			OperatorNode *op = p.create_node<OperatorNode>(p_parent);
			// The new node points to its operands, but their parent links still lead to the
			// enclosing scope. Climbing the parents thus finds scopes and not the operator above
			// an operand.
			op->op = get_token_operator(items[i].op);
			op->arguments.push_back(items[l].node);
			op->arguments.push_back(items[r].node);
			Node *res = validate_operator(p, op);
			if (!res) {
				const int opi = op->op < OP_MAX ? op->op : OP_ASSIGN;
				p.error = String("Invalid arguments to operator ") + op_names[opi] + ": " + get_datatype_name(compute_node_type(items[l].node)) + " and " + get_datatype_name(compute_node_type(items[r].node));
				return ERR_PARSE_ERROR;
			}
			// The left item receives the result, and its height is one more than the taller side.
			// Chains group from the left, so "a + b + c" has height 3 and grows by one with each
			// term. A folded result counts as a single leaf again.
			items[l].height = res->type == Node::TYPE_CONSTANT ? 1 : MAX(items[l].height, items[r].height) + 1;
			items[l].node = res;
			unlink(i);
			unlink(r);
			// Goes on after the result, so the next operator of the same level takes it as its
			// left side. This makes "a - b - c" mean (a - b) - c.
			i = items[l].next;
		}
	}
	// Two operands left side by side, as in "a ! b".
	CHECK_COND_V(left != 1, ERR_BUG);
	CHECK_COND_V(items[0].is_op || !items[0].node, ERR_BUG);
	// Consumers walk the tree recursively: a long chain such as a+a+...+a
	// must not become a tree deeper than their stack allows.
	r_height = items[0].height;
	if (r_height > MAX_EXPRESSION_HEIGHT) {
		p.error = "Nesting too deep";
		return ERR_PARSE_ERROR;
	}
	*r_expression = items[0].node;
	return OK;
}

// Parses one variable or uniform from its type up to the ';', which is checked but not consumed:
// the next round in parse_block takes it as an empty statement. For a uniform the caller must
// already have stepped past the "uniform" word, as the look back by one token is what tells the
// two apart.
Error ShaderLanguage::parse_variable_declaration(Parser &p_parser, BlockNode *p_block) {
	Parser &p = p_parser;
	const bool uniform = p.get_token_type(-1) == TK_UNIFORM;
	const TokenType tt = p.get_token_type();
	if (!is_token_nonvoid_datatype(tt)) {
		p.error = "Cannot Declare a 'void' Variable";
		return ERR_PARSE_ERROR;
	}
	if (!uniform && tt == TK_TYPE_TEXTURE) {
		p.error = "Cannot Declare a Non-Uniform Texture";
		return ERR_PARSE_ERROR;
	}
	if (!uniform && tt == TK_TYPE_CUBEMAP) {
		p.error = "Cannot Declare a Non-Uniform Cubemap";
		return ERR_PARSE_ERROR;
	}
	// Noted from the token, because the data type is vec4 for both and the default value below
	// depends on the difference.
	const bool is_color = tt == TK_TYPE_COLOR;
	const DataType type = get_token_datatype(tt);
	p.pos++;

	if (p.get_token_type() != TK_IDENTIFIER) {
		p.error = "Identifier Expected";
		return ERR_PARSE_ERROR;
	}
	const StringName name = p.get_token().text;
	// Refuses names visible from this block, built-in ones included, so a declaration can't hide
	// another.
	if (test_existing_identifier(p_block, name)) {
		p.error = "Duplicate Identifier (existing variable/function): " + String(name);
		return ERR_PARSE_ERROR;
	}
	p.pos++;

	OperatorNode *assign = p.create_node<OperatorNode>(p_block);
	VariableNode *var = p.create_node<VariableNode>(assign);
	var->name = name;
	var->datatype = type;
	var->uniform = uniform;
	assign->op = OP_ASSIGN;

	Variant value;
	if (p.get_token_type() == TK_OP_ASSIGN) {
		p.pos++;
		Node *init = nullptr;
		// The name is registered only after its initializer has been parsed, so "float a = a;"
		// fails with a nonexistent identifier.
		Error err = parse_expression(p, p_block, &init);
		if (err != OK) {
			return err;
		}
		if (uniform) {
			// Expressions of constants pass too, because folding has already reduced them: "1.0 /
			// 2.0" arrives here as the constant 0.5. An operation that folding left in the tree is
			// refused.
			if (init->type != Node::TYPE_CONSTANT) {
				p.error = "Uniform can only be initialized to a constant.";
				return ERR_PARSE_ERROR;
			}
			const ConstantNode *cn = static_cast<ConstantNode *>(init);
			// A default of another type would reach the renderer as a value
			// of the wrong kind for the uniform.
			if (cn->datatype != type) {
				p.error = "Invalid initializer for uniform: " + String(name);
				return ERR_PARSE_ERROR;
			}
			value = cn->value;
			if (is_color && value.get_type() == Variant::PLANE) {
				const Plane pl = value;
				// A color uniform keeps its default as a Color and not as the Plane used for vec4
				// constants, so the kind of the default value still shows what was declared.
				value = Color(pl.normal.x, pl.normal.y, pl.normal.z, pl.d);
			}
		} else {
			assign->arguments.push_back(var);
			assign->arguments.push_back(init);
			// The assignment rows list equal types on both sides, so this call is also the type
			// check of the initializer.
			Node *res = validate_operator(p, assign);
			if (!res) {
				p.error = "Invalid initializer for variable: " + String(name);
				return ERR_PARSE_ERROR;
			}
			p_block->statements.push_back(res);
			p_block->variables[name] = type;
		}
	} else {
		switch (type) {
			case TYPE_BOOL: value = false; break;
			case TYPE_FLOAT: value = 0.0; break;
			case TYPE_VEC2: value = Vector2(); break;
			case TYPE_VEC3: value = Vector3(); break;
			// The two vec4 forms differ here as well: a color starts as opaque black, a plain vec4
			// as zeros.
			case TYPE_VEC4: value = is_color ? Variant(Color(0, 0, 0, 1)) : Variant(Plane()); break;
			case TYPE_MAT2: value = Matrix32(); break;
			case TYPE_MAT3: value = Matrix3(); break;
			case TYPE_MAT4: value = Transform(); break;
			default: value = RID(); break;
		}
		ConstantNode *cn = p.create_node<ConstantNode>(assign);
		cn->datatype = type;
		cn->value = value;
		// A local variable without an initializer becomes an assignment of the default, so it
		// never starts undefined. No type check is needed, as the constant carries the declared
		// type. A uniform adds no statement; its default goes into the uniform table below.
		if (!uniform) {
			assign->arguments.push_back(var);
			assign->arguments.push_back(cn);
			p_block->statements.push_back(assign);
			p_block->variables[name] = type;
		}
	}

	if (uniform) {
		Uniform u;
		// The size is read before this uniform is inserted, so the first gets 0 and the next 1.
		// The map is sorted by its own keys, and this number is what preserves the order of
		// declaration.
		u.order = p.program->uniforms.size();
		u.type = type;
		u.default_value = value;
		p.program->uniforms[name] = u;
	}

	// A list such as "float a, b;" is not supported; the comma is caught for a clearer message
	// than the one about the missing ';'.
	if (p.get_token_type() == TK_COMMA) {
		p.error = "Identifier Expected";
		return ERR_PARSE_ERROR;
	}
	if (p.get_token_type() != TK_SEMICOLON) {
		p.error = "Expected ';'";
		return ERR_PARSE_ERROR;
	}
	return OK;
}

// Parses a function whose type, name and '(' have already been recognised by
// parser_is_at_function. It belongs directly under the program, so a definition inside another
// function or a nested block is refused.
Error ShaderLanguage::parse_function(Parser &p_parser, BlockNode *p_block) {
	Parser &p = p_parser;
	if (!p_block->parent || p_block->parent->type != Node::TYPE_PROGRAM) {
		p.error = "Misplaced function";
		return ERR_PARSE_ERROR;
	}
	ProgramNode *program = static_cast<ProgramNode *>(p_block->parent);
	const StringName name = p.get_token(1).text;
	if (test_existing_identifier(p_block, name)) {
		p.error = "Duplicate Identifier (existing variable/builtin/function): " + String(name);
		return ERR_PARSE_ERROR;
	}

	// The parent is the program and not p_block, which keeps the variables of the main block out
	// of the function's sight.
	FunctionNode *function = p.create_node<FunctionNode>(program);
	function->name = name;
	function->return_type = get_token_datatype(p.get_token_type());
	function->body = p.create_node<BlockNode>(function);
	ProgramNode::Function entry;
	entry.name = name;
	entry.function = function;
	// Registered before the body is parsed, so the function's own name is already taken in there.
	// It also means that a later error leaves an incomplete function in the program, which does no
	// harm because parse then never calls the compile callback.
	program->functions.push_back(entry);

	// Offsets 0 to 2 are the type, the name and the '('. In "float f(vec2 a, float b) {" ofs goes
	// 3, 5, 6, 8 and finds the ')' there, so pos moves on by 9 to the '{'. Until then pos stays on
	// the return type, so errors in the arguments are reported at that line.
	int ofs = 3;
	while (true) {
		const TokenType tt = p.get_token_type(ofs);
		if (tt == TK_PARENTHESIS_CLOSE) {
			p.pos += ofs + 1;
			if (p.get_token_type() != TK_CURLY_BRACKET_OPEN) {
				p.error = "Expected '{'";
				return ERR_PARSE_ERROR;
			}
			p.pos++;
			Error err = parse_block(p, function->body);
			if (err != OK) {
				return err;
			}
			if (function->return_type != TYPE_VOID) {
				bool has_return = false;
				// Only a return at the top level of the body counts. A function that returns from
				// inside an if or a nested block still needs one of its own at this level.
				for (const List<Node *>::Element *E = function->body->statements.front(); E && !has_return; E = E->next()) {
					const Node *s = E->get();
					has_return = s && s->type == Node::TYPE_CONTROL_FLOW && static_cast<const ControlFlowNode *>(s)->flow_op == FLOW_OP_RETURN;
				}
				if (!has_return) {
					p.error = "Function must return a value (use the main block)";
					return ERR_PARSE_ERROR;
				}
			}
			return OK;
		}
		if (tt == TK_COMMA) {
			ofs++;
			if (!is_token_nonvoid_datatype(p.get_token_type(ofs))) {
				p.error = "Expected Identifier or ')' following ','";
				return ERR_PARSE_ERROR;
			}
			continue;
		}
		if (!is_token_nonvoid_datatype(tt)) {
			p.error = "Invalid Argument Type";
			return ERR_PARSE_ERROR;
		}
		if (p.get_token_type(ofs + 1) != TK_IDENTIFIER) {
			p.error = "Expected Argument Identifier";
			return ERR_PARSE_ERROR;
		}
		const StringName arg_name = p.get_token(ofs + 1).text;
		// Searched from the function node, which covers the earlier arguments, functions, built-in
		// names and uniforms.
		if (test_existing_identifier(function, arg_name)) {
			p.error = "Duplicate Argument Identifier: " + String(arg_name);
			return ERR_DUPLICATE_ARGUMENT;
		}
		FunctionNode::Argument arg;
		arg.name = arg_name;
		arg.type = get_token_datatype(tt);
		function->arguments.push_back(arg);
		ofs += 2;
	}
}

// Builds the node for an if. Its statements are the condition at 0, the branch at 1 and, if there
// is an else, the other branch at 2. A branch written as a lone ';' is stored as a null entry, so
// the positions keep their meaning.
Error ShaderLanguage::parse_flow_if(Parser &p_parser, Node *p_parent, Node **r_statement) {
	Parser &p = p_parser;
	ControlFlowNode *cf = p.create_node<ControlFlowNode>(p_parent);
	cf->flow_op = FLOW_OP_IF;
	p.pos++;
	if (p.get_token_type() != TK_PARENTHESIS_OPEN) {
		p.error = "Expected '(' after 'if'";
		return ERR_PARSE_ERROR;
	}
	p.pos++;
	Node *cond = nullptr;
	Error err = parse_expression(p, cf, &cond);
	if (err != OK) {
		return err;
	}
	// Numbers are not converted to bool, so "if (1.0)" is refused and a comparison has to be
	// written out.
	if (compute_node_type(cond) != TYPE_BOOL) {
		p.error = "Expression for 'if' is not boolean";
		return ERR_PARSE_ERROR;
	}
	cf->statements.push_back(cond);
	if (p.get_token_type() != TK_PARENTHESIS_CLOSE) {
		p.error = "Expected ')' after expression";
		return ERR_PARSE_ERROR;
	}
	p.pos++;
	Node *then_statement = nullptr;
	err = parse_statement(p, cf, &then_statement);
	if (err != OK) {
		return err;
	}
	cf->statements.push_back(then_statement);
	if (p.get_token_type() == TK_CF_ELSE) {
		p.pos++;
		Node *else_statement = nullptr;
		err = parse_statement(p, cf, &else_statement);
		if (err != OK) {
			return err;
		}
		cf->statements.push_back(else_statement);
	}
	*r_statement = cf;
	return OK;
}

// Parses a return and checks it against the nearest enclosing function. The main block has none,
// so a return there is an error. In a void function the next token must be the ';'; otherwise an
// expression of the exact return type has to follow and becomes the node's only statement.
Error ShaderLanguage::parse_flow_return(Parser &p_parser, Node *p_parent, Node **r_statement) {
	Parser &p = p_parser;
	FunctionNode *function = nullptr;
	for (Node *n = p_parent; n && !function; n = n->parent) {
		if (n->type == Node::TYPE_FUNCTION) {
			function = static_cast<FunctionNode *>(n);
		}
	}
	if (!function) {
		p.error = "'return' must be inside a function";
		return ERR_PARSE_ERROR;
	}
	ControlFlowNode *cf = p.create_node<ControlFlowNode>(p_parent);
	cf->flow_op = FLOW_OP_RETURN;
	p.pos++;
	if (function->return_type != TYPE_VOID) {
		Node *value = nullptr;
		Error err = parse_expression(p, cf, &value);
		if (err != OK) {
			return err;
		}
		if (compute_node_type(value) != function->return_type) {
			p.error = "Invalid type for 'return' expression";
			return ERR_PARSE_ERROR;
		}
		cf->statements.push_back(value);
	}
	*r_statement = cf;
	if (p.get_token_type() != TK_SEMICOLON) {
		p.error = "Expected ';'";
		return ERR_PARSE_ERROR;
	}
	return OK;
}

// Parses one statement and hands its node back through r_statement, which is null for an empty
// one. Declarations are not handled here but in parse_block, so a variable can't be the unbraced
// body of an if.
Error ShaderLanguage::parse_statement(Parser &p_parser, Node *p_parent, Node **r_statement) {
	Parser &p = p_parser;
	NestingGuard guard(p.depth);
	// Nested blocks and ifs recurse through this method, so the check here bounds them as
	// parse_expression_items bounds parentheses.
	if (p.depth > MAX_NESTING) {
		p.error = "Nesting too deep";
		return ERR_PARSE_ERROR;
	}
	*r_statement = nullptr;
	switch (p.get_token_type()) {
		case TK_CF_IF:
			return parse_flow_if(p, p_parent, r_statement);
		case TK_CF_RETURN:
			return parse_flow_return(p, p_parent, r_statement);
		case TK_CURLY_BRACKET_OPEN: {
			p.pos++;
			BlockNode *block = p.create_node<BlockNode>(p_parent);
			*r_statement = block;
			return parse_block(p, block);
		}
		// Besides a lone ';', this takes the one that declarations, returns and expression
		// statements check for but leave in place. It yields no node, and parse_block adds nothing
		// for it.
		case TK_SEMICOLON:
			p.pos++;
			return OK;
		default:
			break;
	}
	Error err = parse_expression(p, p_parent, r_statement);
	if (err != OK) {
		return err;
	}
	if (p.get_token_type() != TK_SEMICOLON) {
		p.error = "Expected ';'";
		return ERR_PARSE_ERROR;
	}
	return OK;
}

// Parses statements up to the '}' of a block whose '{' the caller has already consumed. The main
// block is the one directly under the program: it has no braces, so the end of the tokens finishes
// it and a '}' is an error, while for other blocks it is the other way round.
Error ShaderLanguage::parse_block(Parser &p_parser, BlockNode *p_block) {
	Parser &p = p_parser;
	const bool main_block = p_block->parent && p_block->parent->type == Node::TYPE_PROGRAM;
	while (true) {
		if (p.pos >= p.tokens.size()) {
			if (main_block) {
				return OK;
			}
			p.error = "Unexpected End of File";
			return ERR_PARSE_ERROR;
		}
		const TokenType tt = p.get_token_type();
		Error err = OK;
		if (tt == TK_CURLY_BRACKET_CLOSE) {
			if (main_block) {
				p.error = "Unexpected '}'";
				return ERR_PARSE_ERROR;
			}
			p.pos++;
			return OK;
		} else if (tt == TK_UNIFORM) {
			// Compared with the program's own body, so uniforms are refused in functions and
			// nested blocks. They end up in one table of the program, whatever block holds them.
			if (p_block != p.program->body) {
				p.error = "Uniform only allowed in main program body.";
				return ERR_PARSE_ERROR;
			}
			p.pos++;
			err = parse_variable_declaration(p, p_block);
		} else if (is_token_datatype(tt)) {
			// Functions are told from variables here, but it is parse_function that refuses one
			// outside the main block.
			err = parser_is_at_function(p) ? parse_function(p, p_block) : parse_variable_declaration(p, p_block);
		} else {
			Node *statement = nullptr;
			err = parse_statement(p, p_block, &statement);
			if (err == OK && statement) {
				p_block->statements.push_back(statement);
			}
		}
		if (err != OK) {
			return err;
		}
	}
}

// Builds the tree, runs p_compile_func on it and returns that function's result. The tree exists
// only during this call, as the Parser is a local object, so the callback must copy what it wants
// to keep. Without a callback the source is only checked.
Error ShaderLanguage::parse(const Vector<Token> &p_tokens, ShaderType p_type, CompileFunc p_compile_func, void *p_userdata, String *r_error, int *r_err_line, int *r_err_column) {
	Parser parser;
	parser.tokens = p_tokens;
	parser.program = parser.create_node<ProgramNode>(nullptr);
	parser.program->body = parser.create_node<BlockNode>(parser.program);

	const BuiltinVarDef *vars = builtin_table(p_type);
	// Filled in before parsing, since lookups and duplicate checks both use this map. An unknown
	// shader type leaves it empty.
	for (int i = 0; vars && vars[i].name; i++) {
		parser.program->builtin_variables[vars[i].name] = vars[i].type;
	}

	// On failure the parser stays at the token where it gave up, and the reported position below
	// is taken from there.
	Error err = parse_block(parser, parser.program->body);
	if (err != OK) {
		if (r_error) {
			*r_error = parser.error;
		}
		if (r_err_line) {
			*r_err_line = parser.get_token().line; // line 0 past the end
		}
		if (r_err_column) {
			*r_err_column = parser.get_token().col;
		}
		return err;
	}
	if (p_compile_func) {
		err = p_compile_func(p_userdata, parser.program);
	}
	return err; // the parser's destructor frees every node
}

// Tokenizes and parses a source in one go. The outputs are reset first, so after a success they
// read as an empty message at position 0. Each of them may be null.
Error ShaderLanguage::compile(const String &p_code, ShaderType p_type, CompileFunc p_compile_func, void *p_userdata, String *r_error, int *r_err_line, int *r_err_column) {
	if (r_error) {
		*r_error = String();
	}
	if (r_err_line) {
		*r_err_line = 0;
	}
	if (r_err_column) {
		*r_err_column = 0;
	}
	Vector<Token> tokens;
	// The tokenizer reports errors only when it has somewhere to put them.
	String error;
	int line = 0;
	// Uses a local message and line so that a failure is detected even when the caller passed no
	// r_error; the results are copied out afterwards if wanted.
	Error err = tokenize(p_code, &tokens, &error, &line, r_err_column);
	if (err != OK) {
		print_line("tokenizer error!");
		if (r_error) {
			*r_error = error;
		}
		if (r_err_line) {
			*r_err_line = line;
		}
		return err;
	}
	return parse(tokens, p_type, p_compile_func, p_userdata, r_error, r_err_line, r_err_column);
}
