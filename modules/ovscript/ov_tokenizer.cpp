/*
 * Splits script text into tokens, packs a token stream into a byte buffer, and reads such a buffer
 * back. The text side scans one token at a time into a ring of recent tokens, which set_code fills
 * ahead so that its getters can look forward and back around the current token. parse_code_string
 * runs that scanner to the end of the text and writes name, constant, line and token tables.
 * set_code_buffer checks those tables and loads them, after which the buffer's getters answer the
 * same questions by index. On both sides set_code or set_code_buffer comes first, then the
 * getters, with advance moving the current token.
 */
#include "modules/ovscript/ov_tokenizer.h"

#include "core/error_macros.h"
#include "core/io/marshalls.h"
#include "core/map.h"
#include "core/node_path.h"

#include "core/hash_map.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

// Indexed by the Token value itself, so the rows must stay in the order of the enum. A token added
// in the middle of the enum needs its row at the same place here, or every later name shifts by
// one.
const char *OVTokenizer::token_names[TK_MAX] = {
	"Empty",
	"Identifier",
	"Constant",
	"Self",
	"Built-In Type",
	"Built-In Func",
	"In",
	"'=='",
	"'!='",
	"'<'",
	"'<='",
	"'>'",
	"'>='",
	"'and'",
	"'or'",
	"'not'",
	"'+'",
	"'-'",
	"'*'",
	"'/'",
	"'%'",
	"'<<'",
	"'>>'",
	"'='",
	"'+='",
	"'-='",
	"'*='",
	"'/='",
	"'%='",
	"'<<='",
	"'>>='",
	"'&='",
	"'|='",
	"'^='",
	"'&'",
	"'|'",
	"'^'",
	"'~'",
	"if",
	"elif",
	"else",
	"for",
	"do",
	"while",
	"switch",
	"case",
	"break",
	"continue",
	"pass",
	"return",
	"func",
	"class",
	"extends",
	"tool",
	"static",
	"export",
	"setget",
	"const",
	"var",
	"preload",
	"assert",
	"yield",
	"signal",
	"'['",
	"']'",
	"'{'",
	"'}'",
	"'('",
	"')'",
	"','",
	"';'",
	"'.'",
	"'?'",
	"':'",
	"'\\n'",
	"Error",
	"EOF",
	"Cursor",
};

const char *OVTokenizer::get_token_name(Token p_token) {
	CHECK_INDEX_V(p_token, TK_MAX, "<error>");
	return token_names[p_token];
}

namespace {

// One spelling of a built-in type. Two rows may give one type, as vec2 and Vector2 do; the token
// keeps the type, so the spelling used in the text is lost.
struct NamedType {
	const char *name;
	Variant::Type type;
};

// Several types have two names; the three word tables share no name.
const NamedType built_in_types[] = {
	{ "bool", Variant::BOOL },
	{ "int", Variant::INT },
	{ "float", Variant::REAL },
	{ "String", Variant::STRING },
	{ "vec2", Variant::VECTOR2 },
	{ "Vector2", Variant::VECTOR2 },
	{ "Rect2", Variant::RECT2 },
	{ "vec3", Variant::VECTOR3 },
	{ "Vector3", Variant::VECTOR3 },
	{ "Matrix32", Variant::MATRIX32 },
	{ "mat32", Variant::MATRIX32 },
	{ "Plane", Variant::PLANE },
	{ "Quat", Variant::QUAT },
	{ "AABB", Variant::_AABB },
	{ "Rect3", Variant::_AABB },
	{ "mat3", Variant::MATRIX3 },
	{ "Matrix3", Variant::MATRIX3 },
	{ "trn", Variant::TRANSFORM },
	{ "Transform", Variant::TRANSFORM },
	{ "Color", Variant::COLOR },
	{ "Image", Variant::IMAGE },
	{ "NodePath", Variant::NODE_PATH },
	{ "RID", Variant::_RID },
	{ "Object", Variant::OBJECT },
	{ "InputEvent", Variant::INPUT_EVENT },
	{ "dict", Variant::DICTIONARY },
	{ "Dictionary", Variant::DICTIONARY },
	{ "Array", Variant::ARRAY },
	{ "RawArray", Variant::RAW_ARRAY },
	{ "IntArray", Variant::INT_ARRAY },
	{ "FloatArray", Variant::REAL_ARRAY },
	{ "StringArray", Variant::STRING_ARRAY },
	{ "Vector2Array", Variant::VECTOR2_ARRAY },
	{ "Vector3Array", Variant::VECTOR3_ARRAY },
	{ "ColorArray", Variant::COLOR_ARRAY },
};

// One spelling of a reserved word. _read_word compares whole words and case counts, so "func" and
// "function" both give TK_FUNC while "Func" falls through to an identifier.
struct Keyword {
	const char *text;
	OVTokenizer::Token token;
};

const Keyword keywords[] = {
	{ "in", OVTokenizer::TK_IN },
	{ "not", OVTokenizer::TK_NOT },
	{ "or", OVTokenizer::TK_OR },
	{ "and", OVTokenizer::TK_AND },
	{ "func", OVTokenizer::TK_FUNC },
	{ "function", OVTokenizer::TK_FUNC },
	{ "class", OVTokenizer::TK_CLASS },
	{ "extends", OVTokenizer::TK_EXTENDS },
	{ "tool", OVTokenizer::TK_TOOL },
	{ "static", OVTokenizer::TK_STATIC },
	{ "export", OVTokenizer::TK_EXPORT },
	{ "setget", OVTokenizer::TK_SETGET },
	{ "var", OVTokenizer::TK_VAR },
	{ "preload", OVTokenizer::TK_PRELOAD },
	{ "assert", OVTokenizer::TK_ASSERT },
	{ "yield", OVTokenizer::TK_YIELD },
	{ "signal", OVTokenizer::TK_SIGNAL },
	{ "const", OVTokenizer::TK_CONST },
	{ "if", OVTokenizer::TK_IF },
	{ "elif", OVTokenizer::TK_ELIF },
	{ "else", OVTokenizer::TK_ELSE },
	{ "for", OVTokenizer::TK_FOR },
	{ "while", OVTokenizer::TK_WHILE },
	{ "do", OVTokenizer::TK_DO },
	{ "switch", OVTokenizer::TK_SWITCH },
	{ "break", OVTokenizer::TK_BREAK },
	{ "continue", OVTokenizer::TK_CONTINUE },
	{ "return", OVTokenizer::TK_RETURN },
	{ "pass", OVTokenizer::TK_PASS },
	{ "self", OVTokenizer::TK_SELF },
};

// An operator or delimiter with its length written out. The length must equal that of the text:
// match_punctuation compares exactly that many characters, and _advance moves the scan by it. The
// lone '.' has no row, because _advance must first see whether a digit follows it.
struct Punctuation {
	const char *text;
	int length;
	OVTokenizer::Token token;
};

// Operators and delimiters, longest first where one begins another, so the
// first match is the longest.
const Punctuation punctuation[] = {
	{ "<<=", 3, OVTokenizer::TK_ASSIGN_SHIFT_LEFT },
	{ ">>=", 3, OVTokenizer::TK_ASSIGN_SHIFT_RIGHT },
	{ "==", 2, OVTokenizer::TK_EQ },
	{ "!=", 2, OVTokenizer::TK_NOT_EQ },
	{ "<=", 2, OVTokenizer::TK_LESS_EQ },
	{ ">=", 2, OVTokenizer::TK_GREATER_EQ },
	{ "<<", 2, OVTokenizer::TK_SHIFT_LEFT },
	{ ">>", 2, OVTokenizer::TK_SHIFT_RIGHT },
	{ "+=", 2, OVTokenizer::TK_ASSIGN_PLUS },
	{ "-=", 2, OVTokenizer::TK_ASSIGN_MINUS },
	{ "*=", 2, OVTokenizer::TK_ASSIGN_STAR },
	{ "/=", 2, OVTokenizer::TK_ASSIGN_SLASH },
	{ "%=", 2, OVTokenizer::TK_ASSIGN_PERCENT },
	{ "^=", 2, OVTokenizer::TK_ASSIGN_CARET },
	{ "&&", 2, OVTokenizer::TK_AND },
	{ "&=", 2, OVTokenizer::TK_ASSIGN_AMP },
	{ "||", 2, OVTokenizer::TK_OR },
	{ "|=", 2, OVTokenizer::TK_ASSIGN_PIPE },
	{ "=", 1, OVTokenizer::TK_ASSIGN },
	{ "!", 1, OVTokenizer::TK_NOT },
	{ "<", 1, OVTokenizer::TK_LESS },
	{ ">", 1, OVTokenizer::TK_GREATER },
	{ "+", 1, OVTokenizer::TK_PLUS },
	{ "-", 1, OVTokenizer::TK_MINUS },
	{ "*", 1, OVTokenizer::TK_STAR },
	{ "/", 1, OVTokenizer::TK_SLASH },
	{ "%", 1, OVTokenizer::TK_PERCENT },
	{ "^", 1, OVTokenizer::TK_CARET },
	{ "&", 1, OVTokenizer::TK_AMP },
	{ "|", 1, OVTokenizer::TK_PIPE },
	{ "(", 1, OVTokenizer::TK_PAREN_OPEN },
	{ ")", 1, OVTokenizer::TK_PAREN_CLOSE },
	{ "[", 1, OVTokenizer::TK_BRACKET_OPEN },
	{ "]", 1, OVTokenizer::TK_BRACKET_CLOSE },
	{ "{", 1, OVTokenizer::TK_CURLY_OPEN },
	{ "}", 1, OVTokenizer::TK_CURLY_CLOSE },
	{ ",", 1, OVTokenizer::TK_COMMA },
	{ ";", 1, OVTokenizer::TK_SEMICOLON },
	{ ":", 1, OVTokenizer::TK_COLON },
	{ "?", 1, OVTokenizer::TK_QUESTION },
	{ "~", 1, OVTokenizer::TK_TILDE },
};

// The punctuation token at p_text (p_remaining characters left), or null.
const Punctuation *match_punctuation(const CharType *p_text, int p_remaining) {
	for (const Punctuation &p : punctuation) {
		// A row longer than the rest of the text is passed over before any character is compared,
		// so nothing past the end is read. With just "<<" left, "<<=" is skipped here and the "<<"
		// row matches.
		if (p.length > p_remaining) {
			continue;
		}
		int i = 0;
		while (i < p.length && p_text[i] == (CharType)p.text[i]) {
			i++;
		}
		if (i == p.length) {
			return &p;
		}
	}
	return nullptr;
}

_FORCE_INLINE_ bool is_digit(CharType c) {
	return c >= '0' && c <= '9';
}

_FORCE_INLINE_ bool is_hex_digit(CharType c) {
	return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Digits count here, so this test suits the characters after the first. _advance tests the first
// character itself, without digits, before it calls _read_word.
_FORCE_INLINE_ bool is_word_char(CharType c) {
	return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || is_digit(c) || c == '_';
}

// Whether the p_len characters at p_text spell the 8-bit text p_word.
bool word_equals(const CharType *p_text, int p_len, const char *p_word) {
	// The end of p_word is tested before its character is compared, so a text longer than the word
	// stops at the word's 0 byte: "int" against "in" fails at index 2.
	for (int i = 0; i < p_len; i++) {
		if (p_word[i] == 0 || (CharType)(uint8_t)p_word[i] != p_text[i]) {
			return false;
		}
	}
	// Without this a prefix would match: the text "in" agrees with "int" on both its characters,
	// but p_word[2] is 't', not 0.
	return p_word[p_len] == 0;
}

} // namespace

/* ---------------------------------------------------------------------- */
/* Source text tokenizer                                                   */
/* ---------------------------------------------------------------------- */

OVTokenizerText::TokenData &OVTokenizerText::_push_token(Token p_type) {
	// Line and column are taken as they stand at the call, so a caller that moves them first
	// stamps the token with the later position. The slot is reused: its identifier, constant and
	// vtype keep what an older token left there until the caller sets the one its kind uses. That
	// is why the getters test the type before they hand out a value.
	TokenData &tk = tk_rb[tk_rb_pos];
	tk.type = p_type;
	tk.line = line;
	tk.col = column;
	tk_rb_pos = (tk_rb_pos + 1) % TK_RB_SIZE;
	return tk;
}

void OVTokenizerText::_make_token(Token p_type) {
	_push_token(p_type);
}

void OVTokenizerText::_make_identifier(const StringName &p_identifier) {
	_push_token(TK_IDENTIFIER).identifier = p_identifier;
}

void OVTokenizerText::_make_built_in_func(OVFunctions::Function p_func) {
	// vtype carries either a function or a Variant type; the token's type tells which one it is.
	_push_token(TK_BUILT_IN_FUNC).vtype = p_func;
}

void OVTokenizerText::_make_constant(const Variant &p_constant) {
	_push_token(TK_CONSTANT).constant = p_constant;
}

void OVTokenizerText::_make_type(Variant::Type p_type) {
	_push_token(TK_BUILT_IN_TYPE).vtype = p_type;
}

void OVTokenizerText::_make_error(const String &p_error) {
	// The flag makes the error final: from here on each _advance pushes this same message again
	// and the scan position stays put. Only set_code clears it.
	error_flag = true;
	last_error = p_error;
	_push_token(TK_ERROR).constant = p_error;
}

void OVTokenizerText::_make_newline(int p_spaces) {
	// The indentation travels in the constant field as an int, where get_token_line_indent reads
	// it back.
	_push_token(TK_NEWLINE).constant = p_spaces;
}

// Makes one token per call. Inside the switch, "continue" scans on without having made a token,
// "return" ends after a branch that moved the position itself or failed, and "break" reaches the
// code below the switch, which moves past the advance_chars characters of the token just made.
void OVTokenizerText::_advance() {
	if (error_flag) {
		_make_error(last_error);
		return;
	}

	while (true) {
		if (code_pos >= len) {
			// The position does not move here, so further calls keep giving TK_EOF. This lets
			// set_code fill its lookahead even when the text is shorter than that.
			_make_token(TK_EOF);
			return;
		}

		CharType c = _code[code_pos];
		int advance_chars = 1; // Characters an operator token consumes.

		switch (c) {
			case ' ':
			case '\t':
			case '\r':
				code_pos++;
				column++;
				continue;
			case '\n': {
				code_pos++;
				// The line is raised before the token is made, so a newline token carries the
				// number of the line it opens, not of the one it ends.
				line++;
				column = 0;
				int spaces = 0;
				// The indentation is counted but not consumed; the blank-skipping case passes over
				// it on the next call and brings the column up. A tab counts as one, like a space:
				// a line feed, two tabs and "x" give a newline of indentation 2, then "x" at
				// column 2.
				while (_peek(spaces) == ' ' || _peek(spaces) == '\t') {
					spaces++;
				}
				_make_newline(spaces);
				return;
			}
			case '#': {
				// The column is left alone while the comment is skipped, since the line feed that
				// ends it sets the column to 0.
				while (code_pos < len && _code[code_pos] != '\n' && _code[code_pos] != 0) {
					code_pos++;
				}
				if (code_pos >= len || _code[code_pos] == 0) {
					_make_token(TK_EOF);
					return;
				}
				continue; // The line feed makes the newline token.
			}
			case 0:
				code_pos++;
				_make_token(TK_EOF);
				return;
			case '\\': {
				// skip is the distance from the backslash to the line feed: 1, or 2 when a
				// carriage return stands between. Anything else after the backslash, a trailing
				// space included, is an error.
				int skip = 1;
				if (_peek(1) == '\r') {
					skip = 2;
				}
				if (code_pos + skip >= len || _peek(skip) != '\n') {
					_make_error("Expected newline after '\\'.");
					return;
				}
				// Passes the backslash and the line end without a newline token, so the statement
				// goes on. The line is still counted, and the indentation of the continued line is
				// consumed here, so it does not appear as an indentation change.
				code_pos += skip + 1;
				line++;
				column = 0;
				while (code_pos < len && (_code[code_pos] == ' ' || _code[code_pos] == '\t')) {
					code_pos++;
					column++;
				}
				continue;
			}
			case '@':
				if (_peek(1) != '\'' && _peek(1) != '"') {
					_make_error("Unexpected '@'");
					return;
				}
				// Steps onto the quote, because _read_string takes the character at code_pos as
				// the opening quote.
				code_pos++;
				column++;
				_read_string(true);
				return;
			case '\'':
			case '"':
				_read_string(false);
				return;
			default: {
				// Punctuation is tried before numbers, so a sign is a token of its own: "-5" gives
				// TK_MINUS and then the constant 5.
				const Punctuation *p = match_punctuation(_code + code_pos, len - code_pos);
				if (p) {
					_make_token(p->token);
					advance_chars = p->length;
					break;
				}
				if (c == CURSOR) {
					if (!cursor_allowed) {
						_make_error("Unknown character");
						return;
					}
					_make_token(TK_CURSOR);
					break;
				}
				// ".5" is a number, while "." before anything but a digit falls through to
				// TK_PERIOD below.
				if (is_digit(c) || (c == '.' && is_digit(_peek(1)))) {
					_read_number();
					return;
				}
				if (c == '.') {
					_make_token(TK_PERIOD);
					break;
				}
				if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_') {
					_read_word();
					return;
				}
				_make_error("Unknown character");
				return;
			}
		}

		code_pos += advance_chars;
		column += advance_chars;
		return;
	}
}

void OVTokenizerText::_read_word() {
	int n = 0;
	// There is no length test in this loop; it ends when _peek gives a character that cannot be
	// part of a word. The caller has already seen a letter or '_' here, so n is at least 1.
	while (is_word_char(_peek(n))) {
		n++;
	}
	const CharType *w = &_code[code_pos];

	bool found = false;
	// null, true and false become constants here, ahead of the tables. Each later search runs only
	// while nothing has been found, so one word makes exactly one token, and a word found nowhere
	// becomes an identifier.
	if (word_equals(w, n, "null")) {
		_make_constant(Variant());
		found = true;
	} else if (word_equals(w, n, "true")) {
		_make_constant(true);
		found = true;
	} else if (word_equals(w, n, "false")) {
		_make_constant(false);
		found = true;
	}
	for (size_t i = 0; !found && i < sizeof(built_in_types) / sizeof(built_in_types[0]); i++) {
		if (word_equals(w, n, built_in_types[i].name)) {
			_make_type(built_in_types[i].type);
			found = true;
		}
	}
	for (int i = 0; !found && i < OVFunctions::FUNC_MAX; i++) {
		if (word_equals(w, n, OVFunctions::get_func_name(OVFunctions::Function(i)))) {
			_make_built_in_func(OVFunctions::Function(i));
			found = true;
		}
	}
	for (size_t i = 0; !found && i < sizeof(keywords) / sizeof(keywords[0]); i++) {
		if (word_equals(w, n, keywords[i].text)) {
			_make_token(keywords[i].token);
			found = true;
		}
	}
	if (!found) {
		_make_identifier(StringName(String(w, n)));
	}
	// Moved after the token is made, so the token keeps the column where the word starts.
	code_pos += n;
	column += n;
}

// Scans the longest run that can be a number, checks how it ends, and only then picks hex, real or
// int. i counts from code_pos, which stays where it is until the text is accepted.
void OVTokenizerText::_read_number() {
	bool period_found = false;
	bool exponent_found = false;
	bool hexa_found = false;
	int i = 0;
	while (true) {
		CharType c = _peek(i);
		if (code_pos + i >= len) {
			break;
		}
		if (c == '.') {
			if (exponent_found || period_found) {
				_make_error("Invalid numeric constant at '.'");
				return;
			}
			period_found = true;
		} else if (c == 'x') {
			// The 'x' is accepted only as the second character after a '0', so "12x" and "0x1x"
			// are errors rather than a number followed by a name.
			if (hexa_found || i != 1 || _peek(0) != '0') {
				_make_error("Invalid numeric constant at 'x'");
				return;
			}
			// From here on 'e' is a hex digit and not an exponent, so the sign rule below cannot
			// apply: "0xe+1" reads as 0xe, then '+', then 1.
			hexa_found = true;
		} else if (!hexa_found && c == 'e') {
			if (exponent_found) {
				_make_error("Invalid numeric constant at 'e'");
				return;
			}
			exponent_found = true;
		} else if (is_digit(c)) {
		} else if (hexa_found && is_hex_digit(c)) {
		} else if ((c == '+' || c == '-') && exponent_found && _peek(i - 1) == 'e') {
			// The sign belongs to the exponent only right after its 'e':
			// "1e5-3" is a subtraction.
		} else {
			break;
		}
		i++;
	}

	CharType last = _peek(i - 1);
	String text(&_code[code_pos], i);
	// Refuses a number cut off after a mark that needs a digit: "1.", "1e", "1e-" and "0x" all end
	// in a character that fails this test.
	if (!(hexa_found ? is_hex_digit(last) : is_digit(last))) {
		_make_error("Invalid numeric constant: " + text);
		return;
	}
	code_pos += i;
	column += i;
	if (hexa_found) {
		_make_constant(text.hex_to_int());
	} else if (period_found || exponent_found) {
		// The value passes through a float, so a real constant has single precision even though it
		// is kept as a double: 0.1 becomes about 0.100000001.
		_make_constant((double)(float)text.to_double());
	} else if (text == "2147483648") {
		// Only ever written as "-2147483648": the negation of the wrapped
		// value gives the smallest int.
		_make_constant((int)INT32_MIN);
	} else {
		// An int constant is 32 bits: a larger one is clamped, and reported
		// here, with its line (the text reader's own report names none).
		int digits = 0;
		// Leading zeros do not count towards the size, but one digit is left in any case: "007"
		// gives "7" and "000" gives "0".
		while (digits < text.length() - 1 && text[digits] == '0') {
			digits++;
		}
		const String significant = text.substr(digits, text.length());
		// With the zeros gone, more than ten digits is too large at once. At ten digits the order
		// of the texts is the order of the numbers, so "2147483650" is found too large without
		// being converted, which could overflow.
		if (significant.length() > 10 || (significant.length() == 10 && String("2147483647") < significant)) {
			PRINT_ERROR("Integer constant " + text + " at line " + itos(line) + " is out of range: clamped to 2147483647.");
			_make_constant((int)INT32_MAX);
		} else {
			_make_constant(text.to_int());
		}
	}
}

// Reads from the opening quote at code_pos and makes a String constant, or a NodePath when
// p_node_path is set. i is the offset of the character being looked at; code_pos stays put until
// the end is found.
void OVTokenizerText::_read_string(bool p_node_path) {
	const CharType begin = _code[code_pos];
	// Only double quotes open a long string. An empty "" has no third quote, so it stays a short
	// one and ends at offset 1.
	const bool long_str = begin == '"' && _peek(1) == '"' && _peek(2) == '"';
	int i = long_str ? 3 : 1;
	String str;
	bool at_cursor = false;

	while (true) {
		if (code_pos + i >= len || _peek(i) == 0) {
			_make_error("Unterminated String");
			return;
		}
		CharType c = _peek(i);
		if (long_str) {
			if (c == '"' && _peek(i + 1) == '"' && _peek(i + 2) == '"') {
				// Leaves i on the last of the three closing quotes, as a short string leaves it on
				// its one quote, so the same step at the end consumes it. For a long string
				// holding ab, i goes from 6 to 8 at most only if a character more is held; with ab
				// alone it goes from 5 to 7, and 8 characters are consumed.
				i += 2;
				break;
			}
		} else if (c == begin) {
			break;
		}
		if (c == '\n') {
			if (!long_str) {
				_make_error("Unexpected EOL at String.");
				return;
			}
			// The lines inside a long string are counted, so the string's token carries the line
			// on which it ends.
			line++;
			column = 0;
		} else if (c == CURSOR) {
			if (!cursor_allowed) {
				_make_error("Unknown character");
				return;
			}
			// In completion the string ends where the cursor stands, and the text read so far
			// becomes the constant. The cursor character is not consumed below, so the next call
			// makes TK_CURSOR from it.
			at_cursor = true;
			break;
		} else if (c == '\\') {
			// Moves onto the character after the backslash. Each case replaces c with the
			// character meant, and the common append below adds it, so an escaped quote never
			// reaches the test for the closing quote.
			i++;
			CharType e = _peek(i);
			if (code_pos + i >= len || e == 0) {
				_make_error("Unterminated String");
				return;
			}
			switch (e) {
				case 'n':
					c = '\n';
					break;
				case 't':
					c = '\t';
					break;
				case 'r':
					c = '\r';
					break;
				case 'a':
					c = 7;
					break;
				case 'b':
					c = 8;
					break;
				case 'f':
					c = 12;
					break;
				case 'v':
					c = 11;
					break;
				case '"':
				case '\'':
				case '/':
				case '\\':
					c = e;
					break;
				case 'u': {
					CharType code = 0;
					for (int j = 1; j <= 4; j++) {
						CharType h = _peek(i + j);
						if (code_pos + i + j >= len || h == 0) {
							_make_error("Unterminated String");
							return;
						}
						if (!is_hex_digit(h)) {
							_make_error("Malformed hex constant in string");
							return;
						}
						int v = h <= '9' ? h - '0' : (h >= 'a' ? h - 'a' : h - 'A') + 10;
						code = (code << 4) | v;
					}
					// Leaves i on the last hex digit; the shared i++ below then steps past the
					// escape.
					i += 4;
					c = code;
					break;
				}
				default:
					_make_error("Invalid escape sequence");
					return;
			}
		}
		str += c;
		i++;
	}

	code_pos += i;
	column += i;
	if (p_node_path) {
		_make_constant(NodePath(str));
	} else {
		_make_constant(str);
	}
	if (!at_cursor) {
		code_pos++;
		column++;
	}
}

void OVTokenizerText::set_code(const String &p_code, bool p_allow_cursor) {
	// The copy is taken before the pointer: _code points into the member string, so it stays good
	// after the caller's string is gone.
	code = p_code;
	len = p_code.length();
	_code = len ? code.ptr() : nullptr;
	code_pos = 0;
	line = 1;
	column = 0;
	tk_rb_pos = 0;
	error_flag = false;
	last_error = "";
	cursor_allowed = p_allow_cursor;
	// One token more than the lookahead is made, so that offset 0 names the first token. tk_rb_pos
	// is then MAX_LOOKAHEAD + 1, and the getters' formula gives slot 0 for offset 0.
	for (int i = 0; i < MAX_LOOKAHEAD + 1; i++) {
		_advance();
	}
}

// clang-format off
#define OFFSET_CHECKS(m_retval)                             \
	CHECK_COND_V(p_offset <= -MAX_LOOKAHEAD, m_retval);     \
	CHECK_COND_V(p_offset >= MAX_LOOKAHEAD, m_retval);      \
	int ofs = (TK_RB_SIZE + tk_rb_pos + p_offset - MAX_LOOKAHEAD - 1) % TK_RB_SIZE
// clang-format on

OVTokenizer::Token OVTokenizerText::get_token(int p_offset) const {
	// The newest token lies just before tk_rb_pos and the current one MAX_LOOKAHEAD places before
	// that. Adding TK_RB_SIZE keeps the sum from going negative before the remainder is taken.
	// Offsets must lie strictly between -MAX_LOOKAHEAD and MAX_LOOKAHEAD.
	OFFSET_CHECKS(TK_ERROR);
	return tk_rb[ofs].type;
}

int OVTokenizerText::get_token_line(int p_offset) const {
	OFFSET_CHECKS(-1);
	return tk_rb[ofs].line;
}

int OVTokenizerText::get_token_column(int p_offset) const {
	OFFSET_CHECKS(-1);
	return tk_rb[ofs].col;
}

const Variant &OVTokenizerText::get_token_constant(int p_offset) const {
	// The result is a reference, so the failing case needs something that outlives the call and
	// names slot 0. A reference handed out points into the ring and changes once that slot is
	// reused; copy the value to keep it across advances.
	OFFSET_CHECKS(tk_rb[0].constant);
	// clang-format off
	CHECK_COND_V(tk_rb[ofs].type!=TK_CONSTANT, tk_rb[0].constant);
	// clang-format on
	return tk_rb[ofs].constant;
}

StringName OVTokenizerText::get_token_identifier(int p_offset) const {
	OFFSET_CHECKS(StringName());
	// clang-format off
	CHECK_COND_V(tk_rb[ofs].type!=TK_IDENTIFIER, StringName());
	// clang-format on
	return tk_rb[ofs].identifier;
}

OVFunctions::Function OVTokenizerText::get_token_built_in_func(int p_offset) const {
	OFFSET_CHECKS(OVFunctions::FUNC_MAX);
	// clang-format off
	CHECK_COND_V(tk_rb[ofs].type!=TK_BUILT_IN_FUNC, OVFunctions::FUNC_MAX);
	// clang-format on
	return OVFunctions::Function(tk_rb[ofs].vtype);
}

Variant::Type OVTokenizerText::get_token_type(int p_offset) const {
	OFFSET_CHECKS(Variant::NIL);
	// clang-format off
	CHECK_COND_V(tk_rb[ofs].type!=TK_BUILT_IN_TYPE, Variant::NIL);
	// clang-format on
	return Variant::Type(tk_rb[ofs].vtype);
}

int OVTokenizerText::get_token_line_indent(int p_offset) const {
	OFFSET_CHECKS(0);
	// clang-format off
	CHECK_COND_V(tk_rb[ofs].type!=TK_NEWLINE, 0);
	// clang-format on
	return tk_rb[ofs].constant;
}

String OVTokenizerText::get_token_error(int p_offset) const {
	OFFSET_CHECKS(String());
	// clang-format off
	CHECK_COND_V(tk_rb[ofs].type!=TK_ERROR, String());
	// clang-format on
	return tk_rb[ofs].constant;
}

void OVTokenizerText::advance(int p_amount) {
	// clang-format off
	CHECK_COND(p_amount <=0);
	// clang-format on
	for (int i = 0; i < p_amount; i++) {
		// Each step scans one more token at the far end of the lookahead, which moves every offset
		// on by one. An error in the text is therefore met MAX_LOOKAHEAD tokens before it becomes
		// the current one.
		_advance();
	}
}

#undef OFFSET_CHECKS

/* ---------------------------------------------------------------------- */
/* Compiled token buffer                                                   */
/* ---------------------------------------------------------------------- */

namespace {

// The low byte goes first whatever the machine's own order, so a buffer reads the same everywhere:
// 0x01020304 is stored as 04 03 02 01.
void encode_u32(uint32_t p_value, uint8_t *p_dst) {
	p_dst[0] = p_value & 0xff;
	p_dst[1] = (p_value >> 8) & 0xff;
	p_dst[2] = (p_value >> 16) & 0xff;
	p_dst[3] = (p_value >> 24) & 0xff;
}

uint32_t decode_u32(const uint8_t *p_src) {
	// Each byte is widened to unsigned before its shift; as a plain int, a top byte of 0x80 or
	// more would be shifted into the sign bit.
	return (uint32_t)p_src[0] | ((uint32_t)p_src[1] << 8) | ((uint32_t)p_src[2] << 16) | ((uint32_t)p_src[3] << 24);
}

void append_u32(std::vector<uint8_t> &r_buf, uint32_t p_value) {
	uint8_t b[4];
	encode_u32(p_value, b);
	r_buf.insert(r_buf.end(), b, b + 4);
}

// The kinds of value a constant token can carry.
bool is_token_constant_type(Variant::Type p_type) {
	// Matches what the text scanner passes to _make_constant. A new kind of literal has to be
	// added here too, or set_code_buffer refuses the buffers that hold it.
	switch (p_type) {
		case Variant::NIL:
		case Variant::BOOL:
		case Variant::INT:
		case Variant::REAL:
		case Variant::STRING:
		case Variant::NODE_PATH:
			return true;
		default:
			return false;
	}
}

// A constant-table key: two constants are one entry only when they have
// the same type and compare equal (the int 1 and the float 1 are two).
struct ConstantKey {
	Variant value;
	bool operator==(const ConstantKey &p_other) const {
		return value.get_type() == p_other.value.get_type() && value == p_other.value;
	}
};

struct ConstantKeyHasher {
	static uint32_t hash(const ConstantKey &p_key) {
		// The type is mixed in because it is part of equality: the int 1 and the real 1 are
		// separate entries and should not depend on the value's hash alone to be told apart.
		return p_key.value.hash() ^ ((uint32_t)p_key.value.get_type() * 0x9e3779b1u);
	}
};

} // namespace

// Scans the whole text into tables first and writes them out afterwards, since the header holds
// their sizes. An error token, a number too wide for its field or a constant that cannot be
// encoded gives an empty result.
Vector<uint8_t> OVTokenizerBuffer::parse_code_string(const String &p_code) {
	Vector<uint8_t> fail;

	OVTokenizerText tt;
	tt.set_code(p_code);

	Map<StringName, int> identifier_map;
	std::vector<StringName> identifier_list;
	HashMap<ConstantKey, int, ConstantKeyHasher> constant_map;
	std::vector<Variant> constant_list;
	std::vector<std::pair<uint32_t, uint32_t>> line_list; // token index, line
	std::vector<uint32_t> token_list;
	int last_line = -1;

	bool payload_overflow = false;
	while (true) {
		Token tk = tt.get_token();
		int line = tt.get_token_line();
		if (line != last_line) {
			last_line = line;
			line_list.push_back({ (uint32_t)token_list.size(), (uint32_t)line });
		}

		uint32_t payload = 0;
		switch (tk) {
			case TK_IDENTIFIER: {
				StringName id = tt.get_token_identifier();
				Map<StringName, int>::Element *E = identifier_map.find(id);
				if (E) {
					payload = E->get();
				} else {
					// A new name gets the next free index, which is its place in identifier_list;
					// map and list must grow together. A repeated name reuses its index, so each
					// is written once.
					payload = identifier_list.size();
					identifier_map.insert(id, payload);
					identifier_list.push_back(id);
				}
			} break;
			case TK_CONSTANT: {
				ConstantKey key{ tt.get_token_constant() };
				int *found = constant_map.getptr(key);
				if (found) {
					payload = *found;
				} else {
					payload = constant_list.size();
					constant_map.set(key, payload);
					constant_list.push_back(key.value);
				}
			} break;
			case TK_BUILT_IN_TYPE:
				payload = tt.get_token_type();
				break;
			case TK_BUILT_IN_FUNC:
				payload = tt.get_token_built_in_func();
				break;
			case TK_NEWLINE:
				payload = tt.get_token_line_indent();
				break;
			case TK_ERROR:
				FAIL_NOW_V(Vector<uint8_t>());
			default:
				break;
		}
		if (payload > (uint32_t)PAYLOAD_MAX || (uint32_t)line > (uint32_t)LINE_MASK) {
			payload_overflow = true;
			break;
		}
		// The kind sits in the low bits and the payload above it. Kinds without a payload keep 0
		// there, which set_code_buffer insists on.
		token_list.push_back((uint32_t)tk | (payload << TOKEN_BITS));
		// Tested after the push, so the end token is stored as the last one, where the reader
		// requires it.
		if (tk == TK_EOF) {
			break;
		}
		tt.advance();
	}
	// A table index, an indentation or a line number past 24 bits would be
	// cut short in its word and read back as another one.
	CHECK_COND_V(payload_overflow, fail);

	std::vector<uint8_t> buf;
	// Header of 24 bytes: four of signature, the version, then the four counts in the order in
	// which the tables follow. The reader takes them at offsets 4 to 20.
	buf.insert(buf.end(), { 'O', 'V', 'S', 'C' });
	append_u32(buf, BYTECODE_VERSION);
	append_u32(buf, identifier_list.size());
	append_u32(buf, constant_list.size());
	append_u32(buf, line_list.size());
	append_u32(buf, token_list.size());

	for (const StringName &id : identifier_list) {
		CharString cs = String(id).utf8();
		// Counts the closing 0 byte and rounds up to a multiple of 4: "speed" needs 6 and takes 8,
		// "abc" takes exactly 4. The padded size is what gets written, and the filler bytes are
		// XORed like the rest, so they read back as 0.
		int len = cs.length() + 1;
		int padded = (len + 3) & ~3;
		append_u32(buf, padded);
		for (int i = 0; i < padded; i++) {
			uint8_t b = i < cs.length() ? (uint8_t)cs[i] : 0;
			buf.push_back(b ^ IDENTIFIER_XOR);
		}
	}

	for (const Variant &c : constant_list) {
		int len = 0;
		// The first call, with no buffer, only measures; the second writes into the space made for
		// it. The address is taken after the resize, which may move the storage.
		Error err = encode_variant(c, nullptr, len);
		// clang-format off
		CHECK_COND_V(err!=OK, Vector<uint8_t>());
		// clang-format on
		size_t pos = buf.size();
		buf.resize(pos + len, 0);
		encode_variant(c, &buf[pos], len);
	}

	for (const std::pair<uint32_t, uint32_t> &l : line_list) {
		append_u32(buf, l.first);
		append_u32(buf, l.second & LINE_MASK);
	}

	for (uint32_t word : token_list) {
		// A word below 256 has no payload and takes one byte. Others take four, with
		// TOKEN_BYTE_MASK set in the first, which is how the reader tells them apart; a kind's
		// number must therefore leave those bits free. Identifier 0 takes one byte, identifier 1
		// four.
		if (word < 256) {
			buf.push_back((uint8_t)word);
		} else {
			uint8_t b[4];
			encode_u32(word, b);
			b[0] |= TOKEN_BYTE_MASK;
			buf.insert(buf.end(), b, b + 4);
		}
	}

	Vector<uint8_t> out;
	out.resize(buf.size());
	if (!buf.empty()) {
		memcpy(&out[0], buf.data(), buf.size());
	}
	return out;
}

void OVTokenizerBuffer::_clear() {
	identifiers.clear();
	constants.clear();
	line_tokens.clear();
	line_words.clear();
	tokens.clear();
	token = 0;
}

Error OVTokenizerBuffer::set_code_buffer(const Vector<uint8_t> &p_buffer) {
	// Cleared before any check, so a refused buffer leaves an empty stream, for which get_token
	// gives TK_EOF, and not the tokens of the one before.
	_clear();

	const uint8_t *buf = p_buffer.ptr();
	// clang-format off
	CHECK_COND_V(p_buffer.size()<24 || p_buffer[0]!='O' || p_buffer[1]!='V' || p_buffer[2]!='S' || p_buffer[3]!='C', ERR_INVALID_DATA);
	// clang-format on

	int version = (int)decode_u32(&buf[4]);
	if (version > BYTECODE_VERSION) {
		EXPLAIN("Bytecode is too New! Please use a newer engine version.");
	}
	// clang-format off
	CHECK_COND_V(version>5, ERR_INVALID_DATA);
	// clang-format on

	int identifier_count = (int)decode_u32(&buf[8]);
	int constant_count = (int)decode_u32(&buf[12]);
	int line_count = (int)decode_u32(&buf[16]);
	int token_count = (int)decode_u32(&buf[20]);

	const uint8_t *b = &buf[HEADER_SIZE];
	int64_t total_len = (int64_t)p_buffer.size() - HEADER_SIZE;

	// Every record takes at least 4 bytes (an identifier), 1 byte (a constant
	// or a token) or 8 bytes (a line entry): a count the remaining bytes
	// cannot hold is refused before anything is sized by it.
	CHECK_COND_V(identifier_count < 0 || constant_count < 0 || line_count < 0 || token_count < 0, ERR_INVALID_DATA);
	// A name counts as 8: its length word and at least four bytes, since empty and unpadded names
	// are refused below. With 3 names, 1 line entry and 2 tokens, 24 + 8 + 2 = 34 bytes must
	// follow the header. The sum is made in 64 bits so that large counts cannot wrap.
	CHECK_COND_V((int64_t)identifier_count * 8 + constant_count + (int64_t)line_count * 8 + token_count > total_len, ERR_INVALID_DATA);
	// The last token must be the end of the stream.
	CHECK_COND_V(token_count < 1, ERR_INVALID_DATA);

	// Everything is read into locals, and the members are set only after the last check, so a
	// buffer that fails halfway leaves nothing half loaded.
	Vector<StringName> ids;
	ids.resize(identifier_count);
	for (int i = 0; i < identifier_count; i++) {
		if (total_len < 4) {
			CHECK_COND_V(total_len < 4, ERR_INVALID_DATA);
		}
		uint32_t len = decode_u32(b);
		b += 4;
		total_len -= 4;
		// clang-format off
		CHECK_COND_V(len>total_len, ERR_INVALID_DATA);
		// clang-format on
		// The writer always ends a name with at least one 0 byte and pads to 4.
		CHECK_COND_V(len == 0 || (len & 3) != 0, ERR_INVALID_DATA);
		std::vector<char> cs(len);
		for (uint32_t j = 0; j < len; j++) {
			cs[j] = (char)(b[j] ^ IDENTIFIER_XOR);
		}
		// Forces an end inside the array whatever the bytes held, because parse_utf8 is given no
		// length and stops at the 0.
		cs[len - 1] = 0;
		String s;
		s.parse_utf8(cs.data());
		ids[i] = s;
		b += len;
		total_len -= len;
	}

	Vector<Variant> consts;
	consts.resize(constant_count);
	for (int i = 0; i < constant_count; i++) {
		Variant v;
		int used = 0;
		// The entries carry no length of their own; decode_variant reports in used how far to
		// move. The bytes left are capped because it takes them as an int.
		Error err = decode_variant(v, b, total_len > INT32_MAX ? INT32_MAX : (int)total_len, &used);
		if (err != OK) {
			return err;
		}
		CHECK_COND_V(used <= 0 || used > total_len, ERR_INVALID_DATA);
		// A token constant is a literal of the text: nothing else may come
		// out of a buffer (no objects, no containers).
		CHECK_COND_V(!is_token_constant_type(v.get_type()), ERR_INVALID_DATA);
		consts[i] = v;
		b += used;
		total_len -= used;
	}

	// clang-format off
	CHECK_COND_V(line_count*8>total_len, ERR_INVALID_DATA);
	// clang-format on
	std::vector<std::pair<uint32_t, uint32_t>> line_list;
	line_list.reserve(line_count);
	for (int i = 0; i < line_count; i++) {
		line_list.push_back({ decode_u32(b), decode_u32(b + 4) });
		b += 8;
		total_len -= 8;
	}
	// Sorted by token index; of entries with one index the later replaces the
	// earlier.
	std::stable_sort(line_list.begin(), line_list.end(), [](const std::pair<uint32_t, uint32_t> &a, const std::pair<uint32_t, uint32_t> &c) { return a.first < c.first; });

	Vector<uint32_t> toks;
	toks.resize(token_count);
	for (int i = 0; i < token_count; i++) {
		// clang-format off
		CHECK_COND_V(total_len < 1, ERR_INVALID_DATA);
		// clang-format on
		uint32_t word;
		if (*b & TOKEN_BYTE_MASK) {
			CHECK_COND_V(total_len < 4, ERR_INVALID_DATA);
			word = decode_u32(b) & ~(uint32_t)TOKEN_BYTE_MASK;
			b += 4;
			total_len -= 4;
		} else {
			word = *b;
			b += 1;
			total_len -= 1;
		}

		uint32_t kind = word & TOKEN_MASK;
		uint32_t payload = word >> TOKEN_BITS;
		// Only what the text tokenizer makes outside completion, with a
		// payload in range for its kind.
		CHECK_COND_V(kind == TK_EMPTY || kind >= TK_MAX || kind == TK_ERROR || kind == TK_CURSOR, ERR_INVALID_DATA);
		switch (kind) {
			case TK_IDENTIFIER:
				CHECK_COND_V(payload >= (uint32_t)identifier_count, ERR_INVALID_DATA);
				break;
			case TK_CONSTANT:
				CHECK_COND_V(payload >= (uint32_t)constant_count, ERR_INVALID_DATA);
				break;
			case TK_BUILT_IN_TYPE:
				// No type name stands for nil, so the writer cannot have made that payload.
				CHECK_COND_V(payload == Variant::NIL || payload >= Variant::VARIANT_MAX, ERR_INVALID_DATA);
				break;
			case TK_BUILT_IN_FUNC:
				CHECK_COND_V(payload >= OVFunctions::FUNC_MAX, ERR_INVALID_DATA);
				break;
			case TK_NEWLINE:
				break;
			default:
				CHECK_COND_V(payload != 0, ERR_INVALID_DATA);
				break;
		}
		toks[i] = word;
	}
	// Readers can rely on the stream ending in TK_EOF, which is also what get_token gives beyond
	// it.
	CHECK_COND_V((toks[token_count - 1] & TOKEN_MASK) != TK_EOF, ERR_INVALID_DATA);

	identifiers = ids;
	constants = consts;
	for (const std::pair<uint32_t, uint32_t> &l : line_list) {
		if (line_tokens.size() && line_tokens[line_tokens.size() - 1] == l.first) {
			line_words[line_words.size() - 1] = l.second;
		} else {
			line_tokens.push_back(l.first);
			line_words.push_back(l.second);
		}
	}
	tokens = toks;
	token = 0;
	return OK;
}

OVTokenizer::Token OVTokenizerBuffer::get_token(int p_offset) const {
	// Any offset is accepted here, unlike in the text tokenizer with its lookahead limits; outside
	// the stream the answer is TK_EOF.
	int offset = token + p_offset;
	if (offset < 0 || offset >= tokens.size()) {
		return TK_EOF;
	}
	return Token(tokens[offset] & TOKEN_MASK);
}

StringName OVTokenizerBuffer::get_token_identifier(int p_offset) const {
	int offset = token + p_offset;
	CHECK_INDEX_V(offset, tokens.size(), StringName());
	// The kind is not tested, so ask get_token first: the payload of another kind would be taken
	// as an index into the names.
	uint32_t identifier = tokens[offset] >> TOKEN_BITS;
	CHECK_INDEX_V(identifier, (uint32_t)identifiers.size(), StringName());
	return identifiers[identifier];
}

OVFunctions::Function OVTokenizerBuffer::get_token_built_in_func(int p_offset) const {
	int offset = token + p_offset;
	CHECK_INDEX_V(offset, tokens.size(), OVFunctions::FUNC_MAX);
	// For a function token the payload was checked against FUNC_MAX when the buffer was loaded, so
	// the cast gives a real function.
	return OVFunctions::Function(tokens[offset] >> TOKEN_BITS);
}

Variant::Type OVTokenizerBuffer::get_token_type(int p_offset) const {
	int offset = token + p_offset;
	CHECK_INDEX_V(offset, tokens.size(), Variant::NIL);
	return Variant::Type(tokens[offset] >> TOKEN_BITS);
}

int OVTokenizerBuffer::get_token_line(int p_offset) const {
	int offset = token + p_offset;
	if (line_tokens.empty()) {
		return 0; // No line section: every token is on no line.
	}
	// The entry with the greatest token index not above offset; the first
	// one when there is none.
	const uint32_t *lt = line_tokens.ptr();
	int n = line_tokens.size();
	int pos = 0;
	// A negative offset keeps the first entry; cast to unsigned it would compare as a huge index
	// and pick the last. With indices 0, 3, 9 and offset 5, upper_bound stops at 9, place 2, and
	// one less gives the entry for 3.
	if (offset >= 0) {
		pos = int(std::upper_bound(lt, lt + n, (uint32_t)offset) - lt) - 1;
		if (pos < 0) {
			pos = 0;
		}
	}
	return line_words[pos] & LINE_MASK;
}

int OVTokenizerBuffer::get_token_column(int p_offset) const {
	int offset = token + p_offset;
	if (line_tokens.empty()) {
		return 0;
	}
	const uint32_t *lt = line_tokens.ptr();
	int n = line_tokens.size();
	int pos = 0;
	if (offset >= 0) {
		pos = int(std::upper_bound(lt, lt + n, (uint32_t)offset) - lt) - 1;
		if (pos < 0) {
			pos = 0;
		}
	}
	// The same entry as in get_token_line, but its top 8 bits. parse_code_string masks the line to
	// LINE_MASK and stores no column, so its buffers give 0 here.
	return line_words[pos] >> 24;
}

int OVTokenizerBuffer::get_token_line_indent(int p_offset) const {
	int offset = token + p_offset;
	CHECK_INDEX_V(offset, tokens.size(), 0);
	return tokens[offset] >> TOKEN_BITS;
}

const Variant &OVTokenizerBuffer::get_token_constant(int p_offset) const {
	int offset = token + p_offset;
	// nil is returned by reference when the index is out of range. A reference into constants
	// holds until the table is replaced or cleared by the next set_code_buffer.
	CHECK_INDEX_V(offset, tokens.size(), nil);
	uint32_t constant = tokens[offset] >> TOKEN_BITS;
	CHECK_INDEX_V(constant, (uint32_t)constants.size(), nil);
	return constants[constant];
}

String OVTokenizerBuffer::get_token_error(int p_offset) const {
	// set_code_buffer refuses error tokens, so a loaded stream has no message to give and any call
	// counts as a failure.
	FAIL_NOW_V(String());
}

// The target must be an existing token, so the position cannot pass the final TK_EOF. A negative
// amount steps back as long as the index stays at 0 or above, which the text tokenizer's advance
// refuses.
void OVTokenizerBuffer::advance(int p_amount) {
	// clang-format off
	CHECK_INDEX(p_amount+token, tokens.size());
	// clang-format on
	token += p_amount;
}
