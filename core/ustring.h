#ifndef USTRING_H
#define USTRING_H

// String: the engine's one text type.
//
// A String is a copy-on-write Vector<CharType> of 32-bit signed code points,
// one element per code point (no surrogate pairs). Invariant: an empty string
// holds no block at all; a non-empty string of length n holds n + 1 elements,
// the last one 0. An element may be 0 inside the text too (appending the
// character 0 does that): length() counts it, while everything that walks the
// text up to its terminator (c_str() users, hashing, wildcard matching) stops
// there. Elements are carried as they are: negative codes (bytes 0x80..0xFF of
// an 8-bit literal, sign-extended) and codes beyond Unicode included.
//
// Copies share the block; the first write through a shared copy copies it.
// A move hands the block over and leaves the source empty.
// 8-bit texts given to the constructors and operators are read byte by byte,
// each byte sign-extended; UTF-8 text is read with parse_utf8()/utf8().

#include "core/typedefs.h"
#include "core/vector.h"

static_assert((CharType)-1 < 0, "the String element is a signed code point");

class Array;

// An 8-bit text produced by the conversions (ascii(), utf8()). A non-empty
// CharString ends with a 0 byte that size() counts; length() does not.
class CharString {
	friend class String;

	Vector<char> _cowdata;

	// Raw writable bytes, for filling a block that resize() just made
	// private; no copy-on-write check of its own.
	char *_ptrw() { return _cowdata.ptr(); }

public:
	int size() const { return _cowdata.size(); }
	int length() const { return _cowdata.size() ? _cowdata.size() - 1 : 0; }
	bool empty() const { return _cowdata.size() == 0; }
	Error resize(int p_size) { return _cowdata.resize(p_size); }
	char get(int p_index) const { return _cowdata.get(p_index); }
	void set(int p_index, char p_elem) { _cowdata.set(p_index, p_elem); }
	const char &operator[](int p_index) const { return _cowdata[p_index]; }
	char &operator[](int p_index) { return _cowdata[p_index]; }
	const char *ptr() const { return _cowdata.ptr(); }

	// The bytes, or a static empty text when there is no block; never null.
	const char *get_data() const;
};

// A view of wide characters, for looking a piece of a text up without
// copying it. c_str may be null; len is the number of characters.
struct StrRange {
	const CharType *c_str;
	int len;

	StrRange(const CharType *p_c_str = nullptr, int p_len = 0) {
		c_str = p_c_str;
		len = p_len;
	}
};

class SprintfValues;

class String {
	Vector<CharType> _cowdata;

	// Raw writable elements, for filling a block that resize() just made
	// private; no copy-on-write check of its own.
	CharType *_ptrw() { return _cowdata.ptr(); }

	// hash() worked out from the elements.
	uint32_t _hash_text() const;
	// operator== by length and elements.
	bool _equal_text(const String &p_str) const;

public:
	enum {
		npos = -1
	};

	// Element access is the vector's own; index size() - 1 is the terminator.
	int size() const { return _cowdata.size(); }
	bool empty() const { return _cowdata.size() == 0; }
	Error resize(int p_size) { return _cowdata.resize(p_size); }
	CharType get(int p_index) const { return _cowdata.get(p_index); }
	void set(int p_index, CharType p_elem) { _cowdata.set(p_index, p_elem); }
	const CharType &operator[](int p_index) const { return _cowdata[p_index]; }
	CharType &operator[](int p_index) { return _cowdata[p_index]; }
	const CharType *ptr() const { return _cowdata.ptr(); }

	// Element count minus the terminator; 0 for the empty string.
	int length() const {
		int s = _cowdata.size();
		return s ? s - 1 : 0;
	}
	// Pointer to the first element, or to a static 0 element; never null.
	const CharType *c_str() const;

	// --- Construction (each gives a fresh block, or none when empty) ---

	String() {}
	String(const char *p_str);
	// Copies up to the source's 0, or at most p_clip_to characters when that
	// is 0 or more (the source then need not be terminated past them).
	String(const CharType *p_str, int p_clip_to = -1);
	String(const StrRange &p_range);

	void operator=(const char *p_str);
	void operator=(const CharType *p_str);

	void copy_from(const char *p_cstr);
	void copy_from(const CharType *p_cstr, int p_clip_to = -1);
	// The one-character string holding p_char, also for the character 0.
	void copy_from(const CharType &p_char);

	// The string of one character; chr(0) is the empty string.
	static String chr(CharType p_char);

	// --- Concatenation ---

	// A temporary left operand (the `a + b + c` chain) is appended to in
	// place, its block growing as += grows it, rather than copied into a new
	// one. An 8-bit right operand is read straight into the result.
	String operator+(const String &p_str) const &;
	String operator+(const String &p_str) &&;
	String operator+(const char *p_str) const &;
	String operator+(const char *p_str) &&;
	String &operator+=(const String &p_str);
	String &operator+=(CharType p_char);
	String &operator+=(const char *p_str);
	String &operator+=(const CharType *p_str);

	// --- Comparison (codes compare as signed 32-bit values) ---

	// Whether p_len elements (p_len > 0) of two texts at least that long are
	// the same, read four at a time as two 64-bit words, the last four
	// read from p_len - 4 on (again, in part, when p_len is not a multiple
	// of four); below four elements, two at the start and the two from
	// p_len - 1, so element p_len (each text's terminator, for two texts of
	// length p_len) is read as well and must be the same. In line and
	// without a loop for texts of up to eight elements, as dictionary keys
	// mostly are: the library's comparison cost a call, and a loop of a
	// length that differs from key to key a mispredicted exit.
	static _FORCE_INLINE_ bool _same_elements(const CharType *p_a, const CharType *p_b, int p_len) {
		static_assert(sizeof(CharType) == 4, "two elements to a 64-bit word");
		if (p_len < 4) {
			return ((_pair_of(p_a) ^ _pair_of(p_b)) | (_pair_of(p_a + p_len - 1) ^ _pair_of(p_b + p_len - 1))) == 0;
		}
		for (int i = 0; i + 4 < p_len; i += 4) {
			if (((_pair_of(p_a + i) ^ _pair_of(p_b + i)) | (_pair_of(p_a + i + 2) ^ _pair_of(p_b + i + 2))) != 0) {
				return false;
			}
		}
		const int t = p_len - 4;
		return ((_pair_of(p_a + t) ^ _pair_of(p_b + t)) | (_pair_of(p_a + t + 2) ^ _pair_of(p_b + t + 2))) == 0;
	}
	// Two elements as one word, for _same_elements.
	static _FORCE_INLINE_ uint64_t _pair_of(const CharType *p_at) {
		uint64_t w;
		memcpy(&w, p_at, sizeof(w));
		return w;
	}

	// Copies sharing one buffer (a dictionary's key and the string it was
	// stored from), and two empty strings, are equal without a call.
	_FORCE_INLINE_ bool operator==(const String &p_str) const {
		return _cowdata.ptr() == p_str._cowdata.ptr() || _equal_text(p_str);
	}
	bool operator!=(const String &p_str) const;
	bool operator==(const char *p_str) const;
	bool operator!=(const char *p_str) const;
	bool operator==(const CharType *p_str) const;
	bool operator!=(const CharType *p_str) const;
	bool operator==(const StrRange &p_range) const;

	bool operator<(const CharType *p_str) const;
	bool operator<(const char *p_str) const;
	bool operator<(const String &p_str) const;
	bool operator<=(const String &p_str) const;

	// Three-way compares returning -1, 0 or 1; nocasecmp_to folds both sides
	// through char_uppercase.
	int casecmp_to(const String &p_str) const;
	int nocasecmp_to(const String &p_str) const;

	// --- Case ---

	static CharType char_uppercase(CharType p_char);
	static CharType char_lowercase(CharType p_char);
	String to_upper() const;
	String to_lower() const;

	// --- Search (positions are element indices; -1 when nothing is found) ---

	int find(const String &p_str, int p_from = 0) const;
	int findn(const String &p_str, int p_from = 0) const;
	int rfind(const String &p_str, int p_from = -1) const;
	int rfindn(const String &p_str, int p_from = -1) const;
	int find_last(const String &p_str) const;
	// Lowest position at which any key occurs, keys tried in order at each
	// position; r_key receives the index of the key that matched.
	int findmk(const Vector<String> &p_keys, int p_from = 0, int *r_key = nullptr) const;
	bool begins_with(const String &p_string) const;
	bool begins_with(const char *p_string) const;
	bool ends_with(const String &p_string) const;
	// Wildcard match of this text against a pattern of '*' (any run, dots
	// included) and '?' (any one character except '.').
	bool match(const String &p_wildcard) const;
	bool matchn(const String &p_wildcard) const;
	CharType ord_at(int p_idx) const;

	// --- Pieces, splitting and editing (all return new values but erase) ---

	String substr(int p_from, int p_chars) const;
	String left(int p_pos) const;
	String right(int p_pos) const;
	int get_slice_count(String p_splitter) const;
	String get_slice(String p_splitter, int p_slice) const;
	String get_slicec(CharType p_splitter, int p_slice) const;
	// The pieces between the splitter's occurrences, in order; pieces made
	// together share one allocation (see Vector::_make_pieces), which one
	// piece kept alive keeps, up to Vector::PIECES_LIMIT bytes.
	Vector<String> split(const String &p_splitter, bool p_allow_empty = true) const;
	// Takes over a piece Vector::_make_pieces made (for split).
	void _adopt_piece(CharType *p_elements);
	// Destroys p_count texts in a row, in their destructors' stead; the
	// pieces of one split among them give their allocation back together
	// (see Vector::_release_run).
	static void _destroy_run(String *p_texts, int p_count);
	Vector<String> split_spaces() const;
	Vector<float> split_floats(const String &p_splitter, bool p_allow_empty = true) const;
	Vector<float> split_floats_mk(const Vector<String> &p_splitters, bool p_allow_empty = true) const;
	Vector<int> split_ints(const String &p_splitter, bool p_allow_empty = true) const;
	Vector<int> split_ints_mk(const Vector<String> &p_splitters, bool p_allow_empty = true) const;

	String strip_edges() const;
	String strip_escapes() const;
	void erase(int p_pos, int p_chars);
	String insert(int p_at_pos, String p_string) const;
	String replace(String p_key, String p_with) const;
	String replace_first(String p_key, String p_with) const;
	String replacen(String p_key, String p_with) const;
	String lpad(int p_min_length, const String &p_character = " ") const;
	String rpad(int p_min_length, const String &p_character = " ") const;

	String capitalize() const;
	String camelcase_to_underscore() const;
	String world_wrap(int p_chars_per_line) const;

	// --- Number text ---

	int to_int() const;
	int64_t to_int64() const;
	static int to_int(const char *p_str);
	static int64_t to_int(const CharType *p_str, int p_len = -1);
	int hex_to_int() const;
	double to_double() const;
	float to_float() const;
	static double to_double(const char *p_str);
	static double to_double(const CharType *p_str, const CharType **r_end = nullptr);

	bool is_numeric() const;
	bool is_valid_integer() const;
	bool is_valid_float() const;

	// Fixed-point printf form with trailing zeros (and a bare '.') removed;
	// p_decimals below 0 means printf's default of 6, above 12 means 12.
	static String num(double p_num, int p_decimals = -1);
	static String num_real(double p_num);
	// The shortest decimal text that to_double reads back to exactly p_num,
	// always with a point so that readers which take a number without one
	// for an integer keep it a real: "0.1", "3.0", "-0.0", "1.0e-07",
	// "1.0e+300". Plain notation for magnitudes from 1e-5 up to below 1e17,
	// the exponent form outside. Non-finite values give "nan", "inf", "-inf".
	static String num_shortest(double p_num);
	static String num_scientific(double p_num);
	static String num_int64(int64_t p_num, int p_base = 10, bool p_capitalize_hex = false);

	String pad_decimals(int p_digits) const;
	String pad_zeros(int p_digits) const;
	static String humanize_size(uint32_t p_size);

	// --- Paths (purely textual; the slash and the backslash separate) ---

	bool is_abs_path() const;
	bool is_rel_path() const;
	bool is_resource_file() const;
	String get_base_dir() const;
	String get_file() const;
	String extension() const;
	String basename() const;
	String plus_file(const String &p_file) const;
	String simplify_path() const;
	String path_to(const String &p_path) const;
	String path_to_file(const String &p_path) const;

	// --- Formatting ---

	// printf-like formatting of p_values. *r_error is false only when the
	// whole format was used and every value consumed; on failure the result
	// is the error message alone.
	String sprintf(const Array &p_values, bool *r_error) const;
	String sprintf(const SprintfValues &p_values, bool *r_error) const;

	// --- Escapes and validators ---

	String c_escape() const;
	String c_unescape() const;
	String xml_escape(bool p_escape_quotes = false) const;
	String xml_unescape() const;
	String percent_encode() const;
	String percent_decode() const;

	bool is_valid_identifier() const;
	bool is_valid_ip_address() const;
	bool is_valid_html_color() const;

	// --- Encodings ---

	// UTF-8 form of the whole length (inner 0 characters give 0 bytes);
	// negative codes are dropped. Empty when no byte results.
	CharString utf8() const;
	// Replaces the content with the decoded bytes (p_len -1: up to the first
	// 0 byte). Returns true on error, after printing "unicode error: ...".
	bool parse_utf8(const char *p_utf8, int p_len = -1);
	static String utf8(const char *p_utf8, int p_len = -1);
	// Every character truncated to its low 8 bits, the terminator included.
	CharString ascii(bool p_allow_extended = false) const;

	// --- Hashes: djb2 (h = h * 33 + c from 5381), elements signed ---

	uint32_t hash() const;
	// hash() when the block already knows it, else 0 (see hash()).
	_FORCE_INLINE_ uint32_t _known_hash() const { return _cowdata._get_known_hash(); }
	uint64_t hash64() const;
	// The text's block made lasting (see core/vector.h: never freed, copied
	// and released without a step of its count), for a text kept for the
	// rest of the run; false for the empty text and for a piece of a split.
	_FORCE_INLINE_ bool _make_lasting() const { return _cowdata._make_lasting(); }
	_FORCE_INLINE_ bool _is_lasting() const { return _cowdata._is_lasting(); }
	// Whether the text lies in a piece of a split (see core/vector.h) that
	// no other text shares.
	_FORCE_INLINE_ bool _is_lone_piece() const { return _cowdata._is_lone_text_piece(); }
	static uint32_t hash(const char *p_cstr);
	static uint32_t hash(const char *p_cstr, int p_len);
	static uint32_t hash(const CharType *p_cstr);
	static uint32_t hash(const CharType *p_cstr, int p_len);

	// MD5 of the UTF-8 bytes: as 32 lower-case hexadecimal digits, or as the
	// 16 digest bytes. md5() writes 16 digest bytes as hexadecimal.
	String md5_text() const;
	Vector<uint8_t> md5_buffer() const;
	static String md5(const uint8_t *p_md5);
};

// The vectors and arrays of texts release their elements as a run.
template <>
struct ElementRun<String> {
	static void destroy(String *p_elements, int p_count) { String::_destroy_run(p_elements, p_count); }
};

// What String::sprintf reads of its values: their count, their kind and their
// integer, real and text conversions. The dynamic value type answers these
// questions for an Array: String::sprintf(const Array&, bool*) is defined
// with it and forwards to the overload taking this interface. Tests and
// fuzzers answer them directly.
class SprintfValues {
public:
	enum Kind {
		KIND_INT,
		KIND_REAL,
		KIND_STRING,
		KIND_OTHER, // Anything else: nil, bool, objects, containers...
	};

	virtual int size() const = 0;
	virtual Kind get_kind(int p_index) const = 0;
	// The value's integer conversion (a real truncates toward zero).
	virtual int64_t to_int(int p_index) const = 0;
	virtual double to_real(int p_index) const = 0;
	virtual String to_string(int p_index) const = 0;
	// A string value's text where it lies, which `%s` appends as it is
	// instead of through to_string()'s copy; null (the default) for any
	// value whose to_string() is not that text.
	virtual const String *get_text(int) const { return nullptr; }

protected:
	~SprintfValues() {}
};

bool operator==(const char *p_chr, const String &p_str);
bool operator!=(const char *p_chr, const String &p_str);
String operator+(const char *p_chr, const String &p_str);
String operator+(CharType p_chr, const String &p_str);

String itos(int64_t p_val);
String rtos(double p_val);
String rtoss(double p_val); // Scientific form.

// The value of one hexadecimal digit of either case, -1 for any other
// character.
inline int hex_digit_value(CharType p_c) {
	if (p_c >= '0' && p_c <= '9') {
		return p_c - '0';
	}
	if (p_c >= 'a' && p_c <= 'f') {
		return p_c - 'a' + 10;
	}
	if (p_c >= 'A' && p_c <= 'F') {
		return p_c - 'A' + 10;
	}
	return -1;
}

#endif // USTRING_H
