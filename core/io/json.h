#ifndef JSON_H
#define JSON_H

#include "core/variant.h"

// JSON text to and from Dictionary. parse() reads a text whose top level
// must be an object and adds its members to the given dictionary (which is
// not emptied first); every number comes back as a real. print() writes one
// line: ", " between items, ":" after keys, no other spacing; a real as the
// shortest text that parse() reads back to the same double, and a real that
// is not finite, which JSON has no text for, as null with a report.
class JSON {
public:
	enum TokenType {
		TK_CURLY_BRACKET_OPEN,
		TK_CURLY_BRACKET_CLOSE,
		TK_BRACKET_OPEN,
		TK_BRACKET_CLOSE,
		TK_IDENTIFIER,
		TK_STRING,
		TK_NUMBER,
		TK_COLON,
		TK_COMMA,
		TK_EOF,
		TK_MAX
	};

	// Objects and arrays nested deeper than this fail with ERR_PARSE_ERROR.
	// Reading recurses per level: 128 levels fit a script thread's 256 KiB
	// stack with room to spare (sanitized builds included), 512 did not.
	enum {
		MAX_DEPTH = 128
	};

	struct Token {
		TokenType type;
		Variant value;
	};

private:
	static const char *tk_name[TK_MAX];

	// The printed text as it grows: one buffer for the whole print.
	struct PrintBuffer;
	static void _print_var(const Variant &p_var, int p_depth, PrintBuffer &r_out);

	static Error _get_token(const CharType *p_str, int &idx, int p_len, Token &r_token, int &line, String &r_err_str);
	static Error _parse_value(Variant &value, Token &token, const CharType *p_str, int &index, int p_len, int &line, String &r_err_str, int p_depth);
	static Error _parse_array(Array &array, const CharType *p_str, int &index, int p_len, int &line, String &r_err_str, int p_depth);
	static Error _parse_object(Dictionary &object, const CharType *p_str, int &index, int p_len, int &line, String &r_err_str, int p_depth);

public:
	static String print(const Dictionary &p_dict);
	static Error parse(const String &p_json, Dictionary &r_ret, String &r_err_str, int &r_err_line);
};

#endif // JSON_H
