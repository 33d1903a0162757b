#pragma once

// Token sources of the script parser.
//
// The parser never sees characters: it reads tokens through OVTokenizer,
// looking at the current token and a few around it, and moves on with
// advance(). Two sources implement it:
//
// - OVTokenizerText lexes source text lazily, one token per advance, into a
//   ring of 9 records: the current token, the 4 after it and the 4 before it.
//   Offsets -3..3 are served.
// - OVTokenizerBuffer replays a compiled token buffer (".ovc", magic "OVSC")
//   and writes one from source text.
//
// The kind numbers below are stored in compiled buffers: they never change.
//
// Lexical errors are in-band: a TK_ERROR token carries the message, and
// every later token of a text tokenizer repeats it.
//
// The "OVSC" buffer, all numbers little-endian, nothing between sections:
//
//   header (24 bytes): "OVSC", u32 version (written 5), u32 identifier count,
//                      u32 constant count, u32 line-entry count, u32 token count
//   identifiers: per entry u32 L (a multiple of 4, at least 4), then L bytes:
//                the UTF-8 name, a 0 byte, 0 to 3 padding 0 bytes, each byte
//                XOR-ed with IDENTIFIER_XOR
//   constants:   per entry one value in the marshalling format (encode_variant)
//   lines:       per entry u32 token index, u32 line word (line in bits 0-23,
//                column bits 24-31, always written 0), ascending token index
//   tokens:      a token word is kind (bits 0-7) | payload << 8; a word below
//                256 is one byte, any other word four bytes with bit 7 of the
//                first byte set. The last token is TK_EOF.
//
// The reader takes nothing on trust: every count is checked against the
// bytes that remain (in 64 bits) before anything is allocated, and kinds,
// payload indices, built-in indices and constant kinds are validated, so a
// loaded buffer never hands the parser a token the text tokenizer could not
// have made.

#include "core/string_db.h"
#include "core/ustring.h"
#include "core/variant.h"
#include "core/vector.h"
#include "modules/ovscript/ov_functions.h"

#include <cstdint>

class OVTokenizer {
public:
	enum Token {
		TK_EMPTY,
		TK_IDENTIFIER,
		TK_CONSTANT,
		TK_SELF,
		TK_BUILT_IN_TYPE,
		TK_BUILT_IN_FUNC,
		TK_IN,
		TK_EQ,
		TK_NOT_EQ,
		TK_LESS,
		TK_LESS_EQ, // 10
		TK_GREATER,
		TK_GREATER_EQ,
		TK_AND,
		TK_OR,
		TK_NOT,
		TK_PLUS,
		TK_MINUS,
		TK_STAR,
		TK_SLASH,
		TK_PERCENT, // 20
		TK_SHIFT_LEFT,
		TK_SHIFT_RIGHT,
		TK_ASSIGN,
		TK_ASSIGN_PLUS,
		TK_ASSIGN_MINUS,
		TK_ASSIGN_STAR,
		TK_ASSIGN_SLASH,
		TK_ASSIGN_PERCENT,
		TK_ASSIGN_SHIFT_LEFT,
		TK_ASSIGN_SHIFT_RIGHT, // 30
		TK_ASSIGN_AMP,
		TK_ASSIGN_PIPE,
		TK_ASSIGN_CARET,
		TK_AMP,
		TK_PIPE,
		TK_CARET,
		TK_TILDE,
		TK_IF,
		TK_ELIF,
		TK_ELSE, // 40
		TK_FOR,
		TK_DO,
		TK_WHILE,
		TK_SWITCH,
		TK_CASE,
		TK_BREAK,
		TK_CONTINUE,
		TK_PASS,
		TK_RETURN,
		TK_FUNC, // 50
		TK_CLASS,
		TK_EXTENDS,
		TK_TOOL,
		TK_STATIC,
		TK_EXPORT,
		TK_SETGET,
		TK_CONST,
		TK_VAR,
		TK_PRELOAD,
		TK_ASSERT, // 60
		TK_YIELD,
		TK_SIGNAL,
		TK_BRACKET_OPEN,
		TK_BRACKET_CLOSE,
		TK_CURLY_OPEN,
		TK_CURLY_CLOSE,
		TK_PAREN_OPEN,
		TK_PAREN_CLOSE,
		TK_COMMA,
		TK_SEMICOLON, // 70
		TK_PERIOD,
		TK_QUESTION,
		TK_COLON,
		TK_NEWLINE,
		TK_ERROR,
		TK_EOF,
		TK_CURSOR,
		TK_MAX // 78
	};

protected:
	static const char *token_names[TK_MAX];

public:
	static const char *get_token_name(Token p_token);

	virtual const Variant &get_token_constant(int p_offset = 0) const = 0;
	virtual Token get_token(int p_offset = 0) const = 0;
	virtual StringName get_token_identifier(int p_offset = 0) const = 0;
	virtual OVFunctions::Function get_token_built_in_func(int p_offset = 0) const = 0;
	virtual Variant::Type get_token_type(int p_offset = 0) const = 0;
	virtual int get_token_line(int p_offset = 0) const = 0;
	virtual int get_token_column(int p_offset = 0) const = 0;
	virtual int get_token_line_indent(int p_offset = 0) const = 0;
	virtual String get_token_error(int p_offset = 0) const = 0;
	virtual void advance(int p_amount = 1) = 0;

	virtual ~OVTokenizer() {}
};

class OVTokenizerText : public OVTokenizer {
public:
	enum {
		MAX_LOOKAHEAD = 4,
		TK_RB_SIZE = MAX_LOOKAHEAD * 2 + 1
	};

private:
	struct TokenData {
		Token type = TK_EMPTY;
		StringName identifier;
		// The constant of TK_CONSTANT; the indentation (int) of TK_NEWLINE;
		// the message (String) of TK_ERROR.
		Variant constant;
		// Variant::Type of TK_BUILT_IN_TYPE, OVFunctions::Function of
		// TK_BUILT_IN_FUNC.
		int vtype = 0;
		int line = 0;
		int col = 0;
	};

	// Fills the record at the write position with a kind and the current
	// position, moves the position on, and returns the record for its payload.
	TokenData &_push_token(Token p_type);
	void _make_token(Token p_type);
	void _make_newline(int p_spaces);
	void _make_identifier(const StringName &p_identifier);
	void _make_built_in_func(OVFunctions::Function p_func);
	void _make_constant(const Variant &p_constant);
	void _make_type(Variant::Type p_type);
	void _make_error(const String &p_error);

	String code;
	int len = 0;
	int code_pos = 0;
	const CharType *_code = nullptr;
	int line = 0;
	int column = 0;
	TokenData tk_rb[TK_RB_SIZE];
	int tk_rb_pos = 0;
	String last_error;
	bool error_flag = false;
	// The cursor character U+FFFF is a token only while completing; in any
	// other text it is an unknown character.
	bool cursor_allowed = false;

	void _advance();
	void _read_word();
	void _read_number();
	// Reads a quoted string at code_pos; a NodePath after '@'.
	void _read_string(bool p_node_path);

	// The character at code_pos + p_ofs, 0 past the end of the text.
	_FORCE_INLINE_ CharType _peek(int p_ofs = 0) const {
		int i = code_pos + p_ofs;
		return (i >= 0 && i < len) ? _code[i] : 0;
	}

public:
	// The code-completion cursor, as callers write it into the text.
	static constexpr CharType CURSOR = 0xFFFF;

	void set_code(const String &p_code, bool p_allow_cursor = false);
	virtual Token get_token(int p_offset = 0) const override;
	virtual StringName get_token_identifier(int p_offset = 0) const override;
	virtual OVFunctions::Function get_token_built_in_func(int p_offset = 0) const override;
	virtual Variant::Type get_token_type(int p_offset = 0) const override;
	virtual int get_token_line(int p_offset = 0) const override;
	virtual int get_token_column(int p_offset = 0) const override;
	virtual int get_token_line_indent(int p_offset = 0) const override;
	virtual const Variant &get_token_constant(int p_offset = 0) const override;
	virtual String get_token_error(int p_offset = 0) const override;
	virtual void advance(int p_amount = 1) override;
};

class OVTokenizerBuffer : public OVTokenizer {
public:
	enum {
		// Format version written; readers accept this one and every older one.
		BYTECODE_VERSION = 5,
		HEADER_SIZE = 24,
		TOKEN_BYTE_MASK = 0x80,
		TOKEN_BITS = 8,
		TOKEN_MASK = (1 << TOKEN_BITS) - 1,
		// Payloads (table indices, indentations) and line numbers are 24-bit.
		PAYLOAD_MAX = (1 << 24) - 1,
		LINE_MASK = (1 << 24) - 1,
	};
	// Every identifier byte in a buffer, padding included, is stored XOR-ed
	// with this project constant, so that names do not stand out as plain
	// text in shipped files. It is part of the format: never change it.
	static constexpr uint8_t IDENTIFIER_XOR = 0xb6;

private:
	Vector<StringName> identifiers;
	Vector<Variant> constants;
	// Line entries sorted by token index (each index once): the token index
	// of the first token of a line, and its line word.
	Vector<uint32_t> line_tokens;
	Vector<uint32_t> line_words;
	Vector<uint32_t> tokens;
	Variant nil;
	int token = 0;

	void _clear();

public:
	// The "OVSC" buffer of a source text; empty when the text has a lexical
	// error or does not fit the format.
	static Vector<uint8_t> parse_code_string(const String &p_code);

	// Loads a buffer; anything but OK leaves no tokens (every offset reads
	// TK_EOF).
	Error set_code_buffer(const Vector<uint8_t> &p_buffer);

	virtual Token get_token(int p_offset = 0) const override;
	virtual StringName get_token_identifier(int p_offset = 0) const override;
	virtual OVFunctions::Function get_token_built_in_func(int p_offset = 0) const override;
	virtual Variant::Type get_token_type(int p_offset = 0) const override;
	virtual int get_token_line(int p_offset = 0) const override;
	virtual int get_token_column(int p_offset = 0) const override;
	virtual int get_token_line_indent(int p_offset = 0) const override;
	virtual const Variant &get_token_constant(int p_offset = 0) const override;
	virtual String get_token_error(int p_offset = 0) const override;
	virtual void advance(int p_amount = 1) override;
};
