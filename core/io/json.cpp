// JSON reader and writer. The reader is a recursive descent over the wide
// characters of the text, counting line feeds for the error line; a fault
// returns ERR_PARSE_ERROR at once with its message, leaving in the target
// the members stored before it.
#include "core/io/json.h"

#include "core/error_macros.h"

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>

const char *JSON::tk_name[TK_MAX] = {
	"'{'",
	"'}'",
	"'['",
	"']'",
	"identifier",
	"string",
	"number",
	"':'",
	"','",
	"EOF",
};

// Grows by doubling, so printing is linear in the text it makes; a failed
// allocation is reported once and the rest of the text is dropped.
struct JSON::PrintBuffer {
	Vector<CharType> chars;
	int len = 0;
	bool failed = false;
	bool too_deep_reported = false;

	CharType *room(int p_more) {
		if (failed) {
			return nullptr;
		}
		int64_t need = (int64_t)len + p_more;
		if (need > chars.size()) {
			int64_t cap = chars.size() < 256 ? 256 : (int64_t)chars.size() * 2;
			while (cap < need) {
				cap *= 2;
			}
			if (cap > INT32_MAX - 1 || chars.resize((int)cap) != OK) {
				PRINT_ERROR("Out of memory while printing JSON: the text is cut short.");
				failed = true;
				return nullptr;
			}
		}
		CharType *at = chars.ptr() + len;
		len += p_more;
		return at;
	}
	void put(CharType p_char) {
		if (CharType *at = room(1)) {
			*at = p_char;
		}
	}
	void put(const char *p_ascii) {
		int n = (int)strlen(p_ascii);
		if (CharType *at = room(n)) {
			for (int i = 0; i < n; i++) {
				at[i] = (CharType)p_ascii[i];
			}
		}
	}
	void put(const String &p_text) {
		int n = p_text.length();
		if (n == 0) {
			return;
		}
		if (CharType *at = room(n)) {
			memcpy(at, p_text.ptr(), n * sizeof(CharType));
		}
	}
	// p_text between double quotes, escaped.
	void put_quoted(const String &p_text) {
		put('"');
		const CharType *c = p_text.ptr();
		const int n = p_text.length();
		for (int i = 0; i < n; i++) {
			switch (c[i]) {
				case '\\':
					put("\\\\");
					break;
				case '"':
					put("\\\"");
					break;
				case '\b':
					put("\\b");
					break;
				case '\f':
					put("\\f");
					break;
				case '\n':
					put("\\n");
					break;
				case '\r':
					put("\\r");
					break;
				case '\t':
					put("\\t");
					break;
				case 0:
					// The reader takes a raw NUL for the end of the text:
					// written as is, it would cut the printed text short.
					put("\\u0000");
					break;
				default:
					put(c[i]);
			}
		}
		put('"');
	}
};

void JSON::_print_var(const Variant &p_var, int p_depth, PrintBuffer &r_out) {
	const Variant::Type type = p_var.get_type();
	if (p_depth >= MAX_DEPTH && (type == Variant::ARRAY || type == Variant::INT_ARRAY || type == Variant::REAL_ARRAY || type == Variant::STRING_ARRAY || type == Variant::DICTIONARY)) {
		// The reader takes arrays and dictionaries nested at most MAX_DEPTH
		// deep: a deeper one is written as null, reported once for the
		// text, where an empty one there gave text the reader refuses.
		if (!r_out.too_deep_reported) {
			r_out.too_deep_reported = true;
			PRINT_ERROR("JSON nests arrays and dictionaries at most " + itos(MAX_DEPTH) + " deep: a deeper one is written as null.");
		}
		r_out.put("null");
		return;
	}
	switch (type) {
		case Variant::NIL:
			r_out.put("null");
			return;
		case Variant::BOOL:
			r_out.put(p_var.operator bool() ? "true" : "false");
			return;
		case Variant::INT:
			r_out.put(itos(p_var.operator int()));
			return;
		case Variant::REAL: {
			const double d = p_var;
			if (!std::isfinite(d)) {
				// JSON has no text for it that a reader takes.
				PRINT_ERROR(String("JSON cannot hold the real ") + (std::isnan(d) ? "nan" : (d < 0 ? "-inf" : "inf")) + ": it is written as null.");
				r_out.put("null");
				return;
			}
			// Every number reads back as a real, so the point an integral
			// real carries in the shortest text is dropped ("12", "1e+20").
			String text = String::num_shortest(d);
			int e = text.find("e");
			int mantissa_end = e == -1 ? text.length() : e;
			if (text.substr(mantissa_end - 2, 2) == ".0") {
				text = text.substr(0, mantissa_end - 2) + text.substr(mantissa_end, text.length() - mantissa_end);
			}
			r_out.put(text);
			return;
		}
		case Variant::INT_ARRAY:
		case Variant::REAL_ARRAY:
		case Variant::STRING_ARRAY:
		case Variant::ARRAY: {
			r_out.put('[');
			Array a = p_var;
			for (int i = 0; i < a.size(); i++) {
				if (i > 0) {
					r_out.put(", ");
				}
				_print_var(a.get(i), p_depth + 1, r_out);
			}
			r_out.put(']');
			return;
		}
		case Variant::DICTIONARY: {
			r_out.put('{');
			const Dictionary d = p_var;
			const Variant *key = nullptr;
			bool first = true;
			while ((key = d.next(key))) {
				if (!first) {
					r_out.put(", ");
				}
				first = false;
				r_out.put_quoted(*key);
				r_out.put(':');
				const Variant *v = d.getptr(*key);
				_print_var(v ? *v : Variant(), p_depth + 1, r_out);
			}
			r_out.put('}');
			return;
		}
		default:
			r_out.put_quoted(p_var);
	}
}

String JSON::print(const Dictionary &p_dict) {
	PrintBuffer out;
	_print_var(p_dict, 0, out);
	if (out.len == 0) {
		return String();
	}
	return String(out.chars.ptr(), out.len);
}

Error JSON::_get_token(const CharType *p_str, int &idx, int p_len, Token &r_token, int &line, String &r_err_str) {
	while (p_len > 0) {
		// The text is zero-terminated, so reading at idx == p_len sees 0.
		const CharType c = idx < p_len ? p_str[idx] : 0;
		switch (c) {
			case '\n':
				line++;
				idx++;
				break;
			case 0:
				r_token.type = TK_EOF;
				return OK;
			case '{':
				r_token.type = TK_CURLY_BRACKET_OPEN;
				idx++;
				return OK;
			case '}':
				r_token.type = TK_CURLY_BRACKET_CLOSE;
				idx++;
				return OK;
			case '[':
				r_token.type = TK_BRACKET_OPEN;
				idx++;
				return OK;
			case ']':
				r_token.type = TK_BRACKET_CLOSE;
				idx++;
				return OK;
			case ':':
				r_token.type = TK_COLON;
				idx++;
				return OK;
			case ',':
				r_token.type = TK_COMMA;
				idx++;
				return OK;
			case '"': {
				idx++;
				String str;
				for (;;) {
					if (idx >= p_len || p_str[idx] == 0) {
						r_err_str = "Unterminated String";
						return ERR_PARSE_ERROR;
					}
					CharType ch = p_str[idx];
					if (ch == '"') {
						break;
					}
					if (ch == '\\') {
						idx++;
						if (idx >= p_len || p_str[idx] == 0) {
							r_err_str = "Unterminated String";
							return ERR_PARSE_ERROR;
						}
						const CharType next = p_str[idx];
						CharType res = 0;
						switch (next) {
							case 'b':
								res = 8;
								break;
							case 't':
								res = 9;
								break;
							case 'n':
								res = 10;
								break;
							case 'f':
								res = 12;
								break;
							case 'r':
								res = 13;
								break;
							case '"':
							case '\\':
							case '/':
								res = next;
								break;
							case 'u': {
								for (int j = 0; j < 4; j++) {
									idx++;
									if (idx >= p_len || p_str[idx] == 0) {
										r_err_str = "Unterminated String";
										return ERR_PARSE_ERROR;
									}
									const int v = hex_digit_value(p_str[idx]);
									if (v < 0) {
										r_err_str = "Malformed hex constant in string";
										return ERR_PARSE_ERROR;
									}
									res = (res << 4) | v;
								}
								// Characters past the 16-bit range come as a
								// pair of escapes, high surrogate first: joined
								// into the one character. A surrogate without
								// its other half is no character, and would
								// make text no UTF-8 reader accepts: it becomes
								// U+FFFD, the replacement character.
								if (res >= 0xD800 && res <= 0xDBFF) {
									int low = -1;
									if (idx + 6 < p_len && p_str[idx + 1] == '\\' && p_str[idx + 2] == 'u') {
										low = 0;
										for (int j = 3; j < 7 && low >= 0; j++) {
											const int v = hex_digit_value(p_str[idx + j]);
											low = v < 0 ? -1 : (low << 4) | v;
										}
									}
									if (low >= 0xDC00 && low <= 0xDFFF) {
										res = 0x10000 + ((res - 0xD800) << 10) + (low - 0xDC00);
										idx += 6;
									} else {
										res = 0xFFFD;
									}
								} else if (res >= 0xDC00 && res <= 0xDFFF) {
									res = 0xFFFD;
								}
							} break;
							default:
								r_err_str = "Invalid escape sequence";
								return ERR_PARSE_ERROR;
						}
						str += res;
					} else {
						if (ch == '\n') {
							line++;
						}
						str += ch;
					}
					idx++;
				}
				idx++;
				r_token.type = TK_STRING;
				r_token.value = str;
				return OK;
			}
			default: {
				if (c <= 32) {
					idx++;
					break;
				}
				if (c == '-' || (c >= '0' && c <= '9')) {
					const CharType *end = nullptr;
					double v = String::to_double(p_str + idx, &end);
					// JSON has no text for the infinities, so a number past the
					// double range saturates at the largest finite one: what
					// print() writes for it then parses back to the same value.
					if (v > DBL_MAX) {
						v = DBL_MAX;
					} else if (v < -DBL_MAX) {
						v = -DBL_MAX;
					}
					r_token.type = TK_NUMBER;
					r_token.value = v;
					int consumed = end ? (int)(end - (p_str + idx)) : 0;
					if (consumed < 0 || consumed > p_len - idx) {
						consumed = 0;
					}
					idx += consumed;
					return OK;
				}
				if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
					String id;
					while (idx < p_len && ((p_str[idx] >= 'A' && p_str[idx] <= 'Z') || (p_str[idx] >= 'a' && p_str[idx] <= 'z'))) {
						id += p_str[idx];
						idx++;
					}
					r_token.type = TK_IDENTIFIER;
					r_token.value = id;
					return OK;
				}
				r_err_str = "Unexpected character.";
				return ERR_PARSE_ERROR;
			}
		}
	}
	r_token.type = TK_EOF;
	return OK;
}

Error JSON::_parse_value(Variant &value, Token &token, const CharType *p_str, int &index, int p_len, int &line, String &r_err_str, int p_depth) {
	if (token.type == TK_CURLY_BRACKET_OPEN || token.type == TK_BRACKET_OPEN) {
		if (p_depth >= MAX_DEPTH) {
			r_err_str = "Nesting too deep";
			return ERR_PARSE_ERROR;
		}
		if (token.type == TK_CURLY_BRACKET_OPEN) {
			Dictionary d(false);
			Error err = _parse_object(d, p_str, index, p_len, line, r_err_str, p_depth + 1);
			if (err) {
				return err;
			}
			value = d;
		} else {
			Array a(false);
			Error err = _parse_array(a, p_str, index, p_len, line, r_err_str, p_depth + 1);
			if (err) {
				return err;
			}
			value = a;
		}
		return OK;
	}
	if (token.type == TK_IDENTIFIER) {
		const String id = token.value;
		if (id == "true") {
			value = true;
		} else if (id == "false") {
			value = false;
		} else if (id == "null") {
			value = Variant();
		} else {
			r_err_str = "Expected 'true','false' or 'null', got '" + id + "'.";
			return ERR_PARSE_ERROR;
		}
		return OK;
	}
	if (token.type == TK_NUMBER || token.type == TK_STRING) {
		value = token.value;
		return OK;
	}
	r_err_str = "Expected value, got " + String(tk_name[token.type]) + ".";
	return ERR_PARSE_ERROR;
}

Error JSON::_parse_array(Array &array, const CharType *p_str, int &index, int p_len, int &line, String &r_err_str, int p_depth) {
	Token token;
	bool need_comma = false;
	while (index < p_len) {
		Error err = _get_token(p_str, index, p_len, token, line, r_err_str);
		if (err != OK) {
			return err;
		}
		if (token.type == TK_BRACKET_CLOSE) {
			return OK;
		}
		if (need_comma) {
			if (token.type != TK_COMMA) {
				r_err_str = "Expected ','";
				return ERR_PARSE_ERROR;
			}
			need_comma = false;
			continue;
		}
		Variant v;
		err = _parse_value(v, token, p_str, index, p_len, line, r_err_str, p_depth);
		if (err) {
			return err;
		}
		array.push_back(v);
		need_comma = true;
	}
	return OK;
}

Error JSON::_parse_object(Dictionary &object, const CharType *p_str, int &index, int p_len, int &line, String &r_err_str, int p_depth) {
	bool at_key = true;
	String key;
	Token token;
	bool need_comma = false;
	while (index < p_len) {
		if (at_key) {
			Error err = _get_token(p_str, index, p_len, token, line, r_err_str);
			if (err != OK) {
				return err;
			}
			if (token.type == TK_CURLY_BRACKET_CLOSE) {
				return OK;
			}
			if (need_comma) {
				if (token.type != TK_COMMA) {
					r_err_str = "Expected '}' or ','";
					return ERR_PARSE_ERROR;
				}
				need_comma = false;
				continue;
			}
			if (token.type != TK_STRING) {
				r_err_str = "Expected key";
				return ERR_PARSE_ERROR;
			}
			key = token.value;
			err = _get_token(p_str, index, p_len, token, line, r_err_str);
			if (err != OK) {
				return err;
			}
			if (token.type != TK_COLON) {
				r_err_str = "Expected ':'";
				return ERR_PARSE_ERROR;
			}
			at_key = false;
		} else {
			Error err = _get_token(p_str, index, p_len, token, line, r_err_str);
			if (err != OK) {
				return err;
			}
			Variant v;
			err = _parse_value(v, token, p_str, index, p_len, line, r_err_str, p_depth);
			if (err) {
				return err;
			}
			object[key] = v;
			need_comma = true;
			at_key = true;
		}
	}
	return OK;
}

Error JSON::parse(const String &p_json, Dictionary &r_ret, String &r_err_str, int &r_err_line) {
	const CharType *str = p_json.c_str();
	int idx = 0;
	const int len = p_json.length();
	Token token;
	r_err_line = 0;
	String aux_key;

	Error err = _get_token(str, idx, len, token, r_err_line, r_err_str);
	if (err) {
		return err;
	}
	if (token.type != TK_CURLY_BRACKET_OPEN) {
		r_err_str = "Expected '{'";
		return ERR_PARSE_ERROR;
	}
	return _parse_object(r_ret, str, idx, len, r_err_line, r_err_str, 1);
}
