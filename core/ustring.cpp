// String and CharString.
//
// Index of this file:
//   [SECTION] CharString
//   [SECTION] Construction and concatenation
//   [SECTION] Comparison
//   [SECTION] Case
//   [SECTION] Search and wildcard matching
//   [SECTION] Pieces, splitting and editing
//   [SECTION] Number parsing
//   [SECTION] Number formatting and number lists
//   [SECTION] Paths
//   [SECTION] sprintf
//   [SECTION] Escapes and validators
//   [SECTION] Encodings
//   [SECTION] Hashes and MD5
//
// Storage invariant (see ustring.h): no block for the empty string, else
// length + 1 elements with a 0 last. Every function that builds a result
// sizes it with resize() (which leaves the block private to it) and then
// fills it through _ptrw().
#include "core/ustring.h"

#include <cwchar>

#include <limits>

#include "core/color.h"
#include "core/md5.h"
#include "core/print_string.h"
#include "core/ucaps.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

static inline bool _is_digit(CharType c) {
	return c >= '0' && c <= '9';
}

// Byte read as a signed 8-bit number: 0x80..0xFF give -128..-1.
static inline CharType _sext(char c) {
	return (CharType)(signed char)c;
}

/**************************************************************************/
// [SECTION] CharString
/**************************************************************************/

const char *CharString::get_data() const {
	static const char empty = 0;
	return _cowdata.size() ? _cowdata.ptr() : &empty;
}

/**************************************************************************/
// [SECTION] Construction and concatenation
/**************************************************************************/

const CharType *String::c_str() const {
	static const CharType zero = 0;
	return _cowdata.size() ? _cowdata.ptr() : &zero;
}

String::String(const char *p_str) {
	copy_from(p_str);
}

String::String(const CharType *p_str, int p_clip_to) {
	copy_from(p_str, p_clip_to);
}

String::String(const StrRange &p_range) {
	if (!p_range.c_str) {
		return;
	}
	copy_from(p_range.c_str, p_range.len);
}

void String::operator=(const char *p_str) {
	copy_from(p_str);
}

void String::operator=(const CharType *p_str) {
	copy_from(p_str);
}

void String::copy_from(const char *p_cstr) {
	size_t len = p_cstr ? strlen(p_cstr) : 0;
	if (!empty()) {
		resize(0); // A fresh block, never a write into a shared one.
	}
	if (len == 0 || len >= (size_t)INT_MAX || resize((int)len + 1) != OK) {
		return;
	}
	CharType *dst = _ptrw();
	for (size_t i = 0; i < len; i++) {
		dst[i] = _sext(p_cstr[i]);
	}
	dst[len] = 0;
}

void String::copy_from(const CharType *p_cstr, int p_clip_to) {
	// Up to the first 0, or p_clip_to elements if none comes before: the
	// C library's scans.
	int len = 0;
	if (p_cstr && p_clip_to < 0) {
		len = (int)wcslen(p_cstr);
	} else if (p_cstr && p_clip_to > 0) {
		const CharType *const zero = wmemchr(p_cstr, 0, (size_t)p_clip_to);
		len = zero ? int(zero - p_cstr) : p_clip_to;
	}
	const CharType *own = ptr();
	if (own && p_cstr >= own && p_cstr < own + size()) {
		// The source lies in this string's own block: copy it out first.
		*this = String(p_cstr, len);
		return;
	}
	resize(0);
	if (len == 0 || resize(len + 1) != OK) {
		return;
	}
	CharType *dst = _ptrw();
	memcpy(dst, p_cstr, len * sizeof(CharType));
	dst[len] = 0;
}

void String::copy_from(const CharType &p_char) {
	CharType c = p_char; // p_char may be an element of this string.
	resize(0);
	if (resize(2) != OK) {
		return;
	}
	CharType *dst = _ptrw();
	dst[0] = c;
	dst[1] = 0;
}

String String::chr(CharType p_char) {
	CharType c[2] = { p_char, 0 };
	return String(c);
}

// The size of a joined string with its terminator, or -1 (reported) when it
// is past what a string can hold.
static int _joined_size(int p_a, int64_t p_b) {
	int64_t size = (int64_t)p_a + p_b + 1;
	if (size > INT_MAX) {
		PRINT_ERROR("String concatenation failed: the result would be longer than a string can be.");
		return -1;
	}
	return (int)size;
}

static void _join_failed() {
	PRINT_ERROR("String concatenation failed: out of memory.");
}

String String::operator+(const String &p_str) const & {
	if (empty()) {
		return p_str;
	}
	if (p_str.empty()) {
		return *this;
	}
	int la = length();
	int lb = p_str.length();
	String res;
	int size = _joined_size(la, lb);
	if (size < 0) {
		return res;
	}
	if (res.resize(size) != OK) {
		_join_failed();
		return res;
	}
	CharType *dst = res._ptrw();
	memcpy(dst, ptr(), la * sizeof(CharType));
	memcpy(dst + la, p_str.ptr(), lb * sizeof(CharType));
	dst[la + lb] = 0;
	return res;
}

String String::operator+(const String &p_str) && {
	if (empty()) {
		return p_str;
	}
	if (p_str.empty()) {
		return std::move(*this);
	}
	int la = length();
	int lb = p_str.length(); // Read before resizing: p_str may be *this.
	int size = _joined_size(la, lb);
	// A failed join gives the empty string, as the copying form does.
	if (size < 0) {
		return String();
	}
	if (resize(size) != OK) {
		_join_failed();
		return String();
	}
	CharType *dst = _ptrw();
	memcpy(dst + la, p_str.ptr(), lb * sizeof(CharType));
	dst[la + lb] = 0;
	return std::move(*this);
}

// The length of an 8-bit operand; 0 for null, and for a text no string
// could hold, which String(const char *) also reads as empty.
static int64_t _cstr_length(const char *p_str) {
	const size_t len = p_str ? strlen(p_str) : 0;
	return len >= (size_t)INT_MAX ? 0 : (int64_t)len;
}

String String::operator+(const char *p_str) const & {
	const int64_t lb = _cstr_length(p_str);
	if (lb == 0) {
		return *this;
	}
	int la = length();
	String res;
	int size = _joined_size(la, lb);
	if (size < 0) {
		return res;
	}
	if (res.resize(size) != OK) {
		_join_failed();
		return res;
	}
	CharType *dst = res._ptrw();
	if (la) {
		memcpy(dst, ptr(), la * sizeof(CharType));
	}
	for (int64_t i = 0; i < lb; i++) {
		dst[la + i] = _sext(p_str[i]);
	}
	dst[la + lb] = 0;
	return res;
}

String String::operator+(const char *p_str) && {
	const int64_t lb = _cstr_length(p_str);
	if (lb == 0) {
		return std::move(*this);
	}
	int la = length();
	int size = _joined_size(la, lb);
	if (size < 0) {
		return String();
	}
	if (resize(size) != OK) {
		_join_failed();
		return String();
	}
	CharType *dst = _ptrw();
	for (int64_t i = 0; i < lb; i++) {
		dst[la + i] = _sext(p_str[i]);
	}
	dst[la + lb] = 0;
	return std::move(*this);
}

String &String::operator+=(const String &p_str) {
	if (empty()) {
		*this = p_str;
		return *this;
	}
	if (p_str.empty()) {
		return *this;
	}
	int from = length();
	int add = p_str.length(); // Read before resizing: p_str may be *this.
	int size = _joined_size(from, add);
	if (size < 0) {
		return *this;
	}
	if (resize(size) != OK) {
		_join_failed();
		return *this;
	}
	CharType *dst = _ptrw();
	memcpy(dst + from, p_str.ptr(), add * sizeof(CharType));
	dst[from + add] = 0;
	return *this;
}

String &String::operator+=(CharType p_char) {
	int from = length();
	int size = _joined_size(from, 1);
	if (size < 0) {
		return *this;
	}
	if (resize(size) != OK) {
		_join_failed();
		return *this;
	}
	CharType *dst = _ptrw();
	dst[from] = p_char;
	dst[from + 1] = 0;
	return *this;
}

String &String::operator+=(const char *p_str) {
	if (!p_str || !p_str[0]) {
		return *this;
	}
	size_t add = strlen(p_str);
	int from = length();
	int size = _joined_size(from, add > (size_t)INT_MAX ? (int64_t)INT_MAX : (int64_t)add);
	if (size < 0) {
		return *this;
	}
	if (resize(size) != OK) {
		_join_failed();
		return *this;
	}
	CharType *dst = _ptrw() + from;
	for (size_t i = 0; i < add; i++) {
		dst[i] = _sext(p_str[i]);
	}
	dst[add] = 0;
	return *this;
}

String &String::operator+=(const CharType *p_str) {
	*this += String(p_str);
	return *this;
}

String operator+(const char *p_chr, const String &p_str) {
	String tmp = p_chr;
	tmp += p_str;
	return tmp;
}

String operator+(CharType p_chr, const String &p_str) {
	String tmp = String::chr(p_chr);
	tmp += p_str;
	return tmp;
}

/**************************************************************************/
// [SECTION] Comparison
/**************************************************************************/

bool String::_equal_text(const String &p_str) const {
	int len = length();
	if (len != p_str.length()) {
		return false;
	}
	// Two hashes the blocks already keep tell unequal texts apart without
	// reading them (equal texts always hash alike).
	const uint32_t h = _cowdata._get_known_hash();
	const uint32_t other_h = p_str._cowdata._get_known_hash();
	if (h && other_h && h != other_h) {
		return false;
	}
	if (len <= 32) {
		return len == 0 || _same_elements(ptr(), p_str.ptr(), len);
	}
	return memcmp(ptr(), p_str.ptr(), len * sizeof(CharType)) == 0;
}

bool String::operator!=(const String &p_str) const {
	return !(*this == p_str);
}

bool String::operator==(const char *p_str) const {
	if (!p_str) {
		p_str = "";
	}
	int len = length();
	const CharType *s = c_str();
	for (int i = 0; i < len; i++) {
		if (p_str[i] == 0 || _sext(p_str[i]) != s[i]) {
			return false;
		}
	}
	return p_str[len] == 0;
}

bool String::operator!=(const char *p_str) const {
	return !(*this == p_str);
}

bool String::operator==(const CharType *p_str) const {
	static const CharType zero = 0;
	if (!p_str) {
		p_str = &zero;
	}
	int len = length();
	const CharType *s = c_str();
	for (int i = 0; i < len; i++) {
		if (p_str[i] == 0 || p_str[i] != s[i]) {
			return false;
		}
	}
	return p_str[len] == 0;
}

bool String::operator!=(const CharType *p_str) const {
	return !(*this == p_str);
}

bool String::operator==(const StrRange &p_range) const {
	int len = p_range.len;
	if (len != length()) {
		return false;
	}
	if (len == 0) {
		return true;
	}
	if (!p_range.c_str) {
		return false;
	}
	return memcmp(ptr(), p_range.c_str, len * sizeof(CharType)) == 0;
}

bool operator==(const char *p_chr, const String &p_str) {
	return p_str == p_chr;
}

bool operator!=(const char *p_chr, const String &p_str) {
	return !(p_str == p_chr);
}

// Lexicographic order walking both texts up to their terminators; T is the
// other side's element type, read as a signed code.
template <class T>
static bool _less_than(const CharType *a, const T *b) {
	while (true) {
		CharType cb = (CharType)*b;
		if (*a == 0) {
			return cb != 0; // A proper prefix is smaller; equal is not.
		}
		if (cb == 0) {
			return false;
		}
		if (*a != cb) {
			return *a < cb;
		}
		a++;
		b++;
	}
}

bool String::operator<(const CharType *p_str) const {
	static const CharType zero = 0;
	return _less_than(c_str(), p_str ? p_str : &zero);
}

bool String::operator<(const char *p_str) const {
	const signed char *s = (const signed char *)(p_str ? p_str : "");
	return _less_than(c_str(), s);
}

bool String::operator<(const String &p_str) const {
	return _less_than(c_str(), p_str.c_str());
}

bool String::operator<=(const String &p_str) const {
	return (*this < p_str) || (*this == p_str);
}

template <bool FOLD>
static int _compare(const String &p_a, const String &p_b) {
	if (p_a.empty() && p_b.empty()) {
		return 0;
	}
	if (p_a.empty()) {
		return -1;
	}
	if (p_b.empty()) {
		return 1;
	}
	const CharType *a = p_a.c_str();
	const CharType *b = p_b.c_str();
	while (true) {
		if (*b == 0) {
			return *a == 0 ? 0 : 1;
		}
		if (*a == 0) {
			return -1;
		}
		CharType ca = FOLD ? String::char_uppercase(*a) : *a;
		CharType cb = FOLD ? String::char_uppercase(*b) : *b;
		if (ca < cb) {
			return -1;
		}
		if (ca > cb) {
			return 1;
		}
		a++;
		b++;
	}
}

int String::casecmp_to(const String &p_str) const {
	return _compare<false>(*this, p_str);
}

int String::nocasecmp_to(const String &p_str) const {
	return _compare<true>(*this, p_str);
}

/**************************************************************************/
// [SECTION] Case
/**************************************************************************/

static inline CharType _find_in_table(const int (*p_table)[2], int p_size, CharType p_char) {
	int low = 0;
	int high = p_size - 1;
	while (low <= high) {
		int middle = (low + high) / 2;
		if (p_char < p_table[middle][0]) {
			high = middle - 1;
		} else if (p_char > p_table[middle][0]) {
			low = middle + 1;
		} else {
			return p_table[middle][1];
		}
	}
	return p_char;
}

CharType String::char_uppercase(CharType p_char) {
	// Below 'a' nothing folds: spares the search for digits and punctuation.
	if (p_char < 'a') {
		return p_char;
	}
	if (p_char <= 'z') {
		return p_char - ('a' - 'A');
	}
	return _find_in_table(caps_table, CAPS_TABLE_SIZE, p_char);
}

CharType String::char_lowercase(CharType p_char) {
	if (p_char < 'A') {
		return p_char;
	}
	if (p_char <= 'Z') {
		return p_char + ('a' - 'A');
	}
	return _find_in_table(reverse_caps_table, REVERSE_CAPS_TABLE_SIZE, p_char);
}

String String::to_upper() const {
	String upper;
	int s = size();
	if (s == 0 || upper.resize(s) != OK) {
		return upper;
	}
	CharType *dst = upper._ptrw();
	const CharType *src = ptr();
	for (int i = 0; i < s; i++) {
		dst[i] = char_uppercase(src[i]);
	}
	return upper;
}

String String::to_lower() const {
	String lower;
	int s = size();
	if (s == 0 || lower.resize(s) != OK) {
		return lower;
	}
	CharType *dst = lower._ptrw();
	const CharType *src = ptr();
	for (int i = 0; i < s; i++) {
		dst[i] = char_lowercase(src[i]);
	}
	return lower;
}

/**************************************************************************/
// [SECTION] Search and wildcard matching
/**************************************************************************/

static inline bool _equal_at(const CharType *p_src, const CharType *p_what, int p_len) {
	return memcmp(p_src, p_what, p_len * sizeof(CharType)) == 0;
}

static inline bool _equal_at_nocase(const CharType *p_src, const CharType *p_what, int p_len) {
	for (int i = 0; i < p_len; i++) {
		if (String::char_lowercase(p_src[i]) != String::char_lowercase(p_what[i])) {
			return false;
		}
	}
	return true;
}

int String::find(const String &p_str, int p_from) const {
	if (p_from < 0) {
		return -1;
	}
	int src_len = p_str.length();
	int len = length();
	if (src_len == 0 || len == 0 || p_from > len - src_len) {
		return -1;
	}
	const CharType *src = ptr();
	const CharType *what = p_str.ptr();
	const CharType first = what[0];
	if (src_len == 1) {
		// One character (a separator, mostly): the C library's scan.
		const CharType *at = wmemchr(src + p_from, first, len - p_from);
		return at ? int(at - src) : -1;
	}
	const int last = len - src_len;
	for (int i = p_from; i <= last; i++) {
		if (src[i] != first) {
			continue;
		}
		int j = 1;
		while (j < src_len && src[i + j] == what[j]) {
			j++;
		}
		if (j == src_len) {
			return i;
		}
	}
	return -1;
}

int String::findn(const String &p_str, int p_from) const {
	if (p_from < 0) {
		return -1;
	}
	int src_len = p_str.length();
	int len = length();
	if (src_len == 0 || len == 0 || p_from > len - src_len) {
		return -1;
	}
	const CharType *src = ptr();
	const CharType *what = p_str.ptr();
	for (int i = p_from; i <= len - src_len; i++) {
		if (_equal_at_nocase(src + i, what, src_len)) {
			return i;
		}
	}
	return -1;
}

template <bool FOLD>
static int _rfind(const String &p_self, const String &p_str, int p_from) {
	int src_len = p_str.length();
	int len = p_self.length();
	int limit = len - src_len;
	if (limit < 0 || src_len == 0 || len == 0) {
		return -1;
	}
	if (p_from < 0 || p_from > limit) {
		p_from = limit;
	}
	const CharType *src = p_self.ptr();
	const CharType *what = p_str.ptr();
	for (int i = p_from; i >= 0; i--) {
		if (FOLD ? _equal_at_nocase(src + i, what, src_len) : _equal_at(src + i, what, src_len)) {
			return i;
		}
	}
	return -1;
}

int String::rfind(const String &p_str, int p_from) const {
	return _rfind<false>(*this, p_str, p_from);
}

int String::rfindn(const String &p_str, int p_from) const {
	return _rfind<true>(*this, p_str, p_from);
}

int String::find_last(const String &p_str) const {
	// The highest start among all (overlapping) occurrences: exactly what a
	// backward search from the last possible start finds first.
	return rfind(p_str);
}

int String::findmk(const Vector<String> &p_keys, int p_from, int *r_key) const {
	if (p_from < 0) {
		return -1;
	}
	int key_count = p_keys.size();
	int len = length();
	if (key_count == 0 || len == 0) {
		return -1;
	}
	const String *keys = p_keys.ptr();
	const CharType *src = ptr();
	for (int i = p_from; i < len; i++) {
		for (int k = 0; k < key_count; k++) {
			if (r_key) {
				*r_key = k;
			}
			int l = keys[k].length();
			if (l <= len - i && _equal_at(src + i, keys[k].c_str(), l)) {
				return i;
			}
		}
	}
	return -1;
}

bool String::begins_with(const String &p_string) const {
	int l = p_string.length();
	if (l == 0) {
		return true;
	}
	if (l > length()) {
		return false;
	}
	return _equal_at(ptr(), p_string.ptr(), l);
}

bool String::begins_with(const char *p_string) const {
	int len = length();
	if (len == 0) {
		return false;
	}
	if (!p_string) {
		return true;
	}
	const CharType *s = ptr();
	for (int i = 0; p_string[i]; i++) {
		if (i >= len || s[i] != _sext(p_string[i])) {
			return false;
		}
	}
	return true;
}

bool String::ends_with(const String &p_string) const {
	int pos = find_last(p_string);
	return pos != -1 && pos + p_string.length() == length();
}

// Glob matching over two zero-terminated texts: '*' matches any run (dots
// included), '?' any one character but '.', anything else itself (or, folded,
// the same upper-case letter). Greedy with one backtrack point: on a mismatch
// only the most recent '*' grows by one character, since whatever an earlier
// star could absorb the later one can absorb too. O(pattern * text) time, no
// recursion.
static bool _wildcard_match(const CharType *p_pattern, const CharType *p_string, bool p_case_sensitive) {
	const CharType *p = p_pattern;
	const CharType *s = p_string;
	const CharType *star_p = nullptr; // Pattern position just after the last '*'.
	const CharType *star_s = nullptr; // Text position that star currently ends at.
	while (true) {
		if (*p == '*') {
			star_p = ++p;
			star_s = s;
			continue;
		}
		if (*p == 0) {
			if (*s == 0) {
				return true;
			}
		} else if (*s != 0) {
			bool same;
			if (*p == '?') {
				same = *s != '.';
			} else if (p_case_sensitive) {
				same = *p == *s;
			} else {
				same = String::char_uppercase(*p) == String::char_uppercase(*s);
			}
			if (same) {
				p++;
				s++;
				continue;
			}
		}
		if (!star_p || *star_s == 0) {
			return false;
		}
		p = star_p;
		s = ++star_s;
	}
}

bool String::match(const String &p_wildcard) const {
	if (p_wildcard.empty() || empty()) {
		return false;
	}
	return _wildcard_match(p_wildcard.c_str(), c_str(), true);
}

bool String::matchn(const String &p_wildcard) const {
	if (p_wildcard.empty() || empty()) {
		return false;
	}
	return _wildcard_match(p_wildcard.c_str(), c_str(), false);
}

CharType String::ord_at(int p_idx) const {
	CHECK_INDEX_V(p_idx, length(), 0);
	return ptr()[p_idx];
}

/**************************************************************************/
// [SECTION] Pieces, splitting and editing
/**************************************************************************/

// Appends p_len elements (inner zeros kept) of a range that does not belong
// to this string's block.
static void _append_range(String &r_str, const CharType *p_src, int p_len) {
	if (p_len <= 0) {
		return;
	}
	int from = r_str.length();
	if (r_str.resize(from + p_len + 1) != OK) {
		return;
	}
	CharType *dst = &r_str[0];
	memcpy(dst + from, p_src, p_len * sizeof(CharType));
	dst[from + p_len] = 0;
}

String String::substr(int p_from, int p_chars) const {
	int len = length();
	if (len == 0 || p_from < 0 || p_from >= len || p_chars <= 0) {
		return String();
	}
	if (p_chars > len - p_from) {
		p_chars = len - p_from;
	}
	return String(ptr() + p_from, p_chars);
}

String String::left(int p_pos) const {
	if (p_pos <= 0) {
		return String();
	}
	if (p_pos >= length()) {
		return *this;
	}
	return substr(0, p_pos);
}

String String::right(int p_pos) const {
	int len = length();
	if (p_pos > len) {
		return *this;
	}
	if (p_pos < 0 || p_pos == len) {
		return String();
	}
	return substr(p_pos, len - p_pos);
}

int String::get_slice_count(String p_splitter) const {
	if (empty() || p_splitter.empty()) {
		return 0;
	}
	int pos = 0;
	int slices = 1;
	while ((pos = find(p_splitter, pos)) >= 0) {
		slices++;
		pos += p_splitter.length();
	}
	return slices;
}

String String::get_slice(String p_splitter, int p_slice) const {
	if (empty() || p_splitter.empty() || p_slice < 0) {
		return String();
	}
	int pos = find(p_splitter);
	if (pos == -1) {
		return *this;
	}
	int len = length();
	int prev = 0;
	pos = 0;
	for (int i = 0;; i++) {
		pos = find(p_splitter, pos);
		if (pos == -1) {
			pos = len;
		}
		if (i == p_slice) {
			return substr(prev, pos - prev);
		}
		if (pos == len) {
			return String();
		}
		pos += p_splitter.length();
		prev = pos;
	}
}

String String::get_slicec(CharType p_splitter, int p_slice) const {
	if (empty() || p_slice < 0) {
		return String();
	}
	const CharType *c = ptr();
	int len = length();
	int prev = 0;
	int count = 0;
	for (int i = 0;; i++) {
		if (i == len || c[i] == p_splitter) {
			if (count == p_slice) {
				return substr(prev, i - prev);
			}
			if (i == len) {
				return String();
			}
			count++;
			prev = i + 1;
		}
	}
}

// A run of a split's pieces, in order: each piece's start and length in the
// text (0 for an empty piece). Runs of two or more pieces that fit are made
// side by side in one allocation (Vector::_make_pieces) instead of one block
// each; the texts are those substr() gives, as the caller saw to it that the
// text holds no 0 before its end (substr's copy would stop there).
struct _SplitPieces {
	static constexpr int CAPACITY = 64;
	int from[CAPACITY];
	int chars[CAPACITY];
	int count = 0;

	static size_t bytes_of(int p_chars) {
		return p_chars ? Vector<CharType>::_piece_bytes(p_chars + 1) : 0;
	}

	void flush(const String &p_text, Vector<String> &r_ret) {
		const CharType *const text = p_text.ptr();
		const size_t limit = Vector<CharType>::PIECES_LIMIT;
		int i = 0;
		while (i < count) {
			// The longest run from i that fits, empty pieces included.
			size_t total = 16;
			int end = i;
			int made = 0;
			int sizes[CAPACITY];
			while (end < count && total + bytes_of(chars[end]) <= limit) {
				total += bytes_of(chars[end]);
				if (chars[end]) {
					sizes[made++] = chars[end] + 1;
				}
				end++;
			}
			CharType *elements[CAPACITY];
			if (made < 2 || !Vector<CharType>::_make_pieces(sizes, made, elements)) {
				// One piece alone (or one too long for a run) takes a block of
				// its own, as do the pieces of a run the memory was refused for.
				const int last = end > i ? end : i + 1;
				for (; i < last; i++) {
					r_ret.push_back(p_text.substr(from[i], chars[i]));
				}
				continue;
			}
			// Room for the run's pieces first, made once; they are then
			// put in place (a refused resize leaves them to push_back).
			const int at = r_ret.size();
			String *to = r_ret.resize(at + end - i) == OK ? r_ret.ptr() + at : nullptr;
			int k = 0;
			for (; i < end; i++) {
				String piece;
				if (chars[i]) {
					CharType *const dst = elements[k++];
					memcpy(dst, text + from[i], (size_t)chars[i] * sizeof(CharType));
					dst[chars[i]] = 0;
					piece._adopt_piece(dst);
				}
				if (to) {
					*to++ = std::move(piece);
				} else {
					r_ret.push_back(std::move(piece));
				}
			}
		}
		count = 0;
	}
};

void String::_adopt_piece(CharType *p_elements) {
	_cowdata._adopt_piece(p_elements);
}

void String::_destroy_run(String *p_texts, int p_count) {
	// In the texts' destructors' stead: the run ends their lives.
	Vector<CharType>::_release_run(p_count, [p_texts](int p_index) -> Vector<CharType> & { return p_texts[p_index]._cowdata; });
}

Vector<String> String::split(const String &p_splitter, bool p_allow_empty) const {
	Vector<String> ret;
	int from = 0;
	int len = length();
	// A 0 inside the text ends substr's copy of a piece: such a text takes
	// substr's path for every piece.
	const bool in_runs = len > 0 && !wmemchr(ptr(), 0, (size_t)len);
	_SplitPieces run;
	if (in_runs && p_splitter.length() == 1) {
		// One separator character (the common case): the pieces are found
		// in one pass over the text, with the pieces find() would give.
		const CharType sep = p_splitter[0];
		const CharType *const c = ptr();
		while (true) {
			int end = from;
			while (end < len && c[end] != sep) {
				end++;
			}
			if (p_allow_empty || end > from) {
				run.from[run.count] = from;
				run.chars[run.count] = end - from;
				if (++run.count == _SplitPieces::CAPACITY) {
					run.flush(*this, ret);
				}
			}
			if (end == len) {
				break;
			}
			from = end + 1;
		}
		run.flush(*this, ret);
		return ret;
	}
	while (true) {
		int end = find(p_splitter, from);
		if (end < 0) {
			end = len;
		}
		if (p_allow_empty || end > from) {
			if (in_runs) {
				run.from[run.count] = from;
				run.chars[run.count] = end - from;
				if (++run.count == _SplitPieces::CAPACITY) {
					run.flush(*this, ret);
				}
			} else {
				ret.push_back(substr(from, end - from));
			}
		}
		if (end == len) {
			break;
		}
		from = end + p_splitter.length();
	}
	run.flush(*this, ret);
	return ret;
}

Vector<String> String::split_spaces() const {
	Vector<String> ret;
	int len = length();
	const CharType *c = c_str();
	int from = -1; // Start of the current run, or -1 outside one.
	for (int i = 0; i <= len; i++) {
		bool blank = i == len || c[i] <= 32;
		if (!blank && from < 0) {
			from = i;
		} else if (blank && from >= 0) {
			ret.push_back(substr(from, i - from));
			from = -1;
		}
	}
	return ret;
}

// Removes every character whose code is at most p_bound from both ends.
static String _strip(const String &p_str, CharType p_bound) {
	int len = p_str.length();
	const CharType *c = p_str.c_str();
	int beg = 0;
	while (beg < len && c[beg] <= p_bound) {
		beg++;
	}
	if (beg == len) {
		return String();
	}
	int end = len;
	while (c[end - 1] <= p_bound) {
		end--;
	}
	if (beg == 0 && end == len) {
		return p_str;
	}
	return p_str.substr(beg, end - beg);
}

String String::strip_edges() const {
	return _strip(*this, 32);
}

String String::strip_escapes() const {
	return _strip(*this, 31);
}

void String::erase(int p_pos, int p_chars) {
	int64_t tail = (int64_t)p_pos + p_chars;
	if (tail > INT_MAX) {
		tail = INT_MAX;
	} else if (tail < INT_MIN) {
		tail = INT_MIN;
	}
	int64_t tail_len = (int64_t)length() - tail;
	*this = left(p_pos) + substr((int)tail, (int)MIN(MAX(tail_len, (int64_t)0), (int64_t)INT_MAX));
}

String String::insert(int p_at_pos, String p_string) const {
	if (p_at_pos < 0) {
		return *this;
	}
	int len = length();
	if (p_at_pos > len) {
		p_at_pos = len;
	}
	return substr(0, p_at_pos) + p_string + substr(p_at_pos, len - p_at_pos);
}

template <bool FOLD>
static String _replace(const String &p_self, const String &p_key, const String &p_with, bool p_only_first) {
	int key_len = p_key.length();
	int search_from = 0;
	int result = FOLD ? p_self.findn(p_key, 0) : p_self.find(p_key, 0);
	if (result < 0) {
		return p_self;
	}
	String new_string;
	const CharType *src = p_self.ptr();
	while (result >= 0) {
		_append_range(new_string, src + search_from, result - search_from);
		new_string += p_with;
		search_from = result + key_len;
		if (p_only_first) {
			break;
		}
		result = FOLD ? p_self.findn(p_key, search_from) : p_self.find(p_key, search_from);
	}
	_append_range(new_string, src + search_from, p_self.length() - search_from);
	return new_string;
}

String String::replace(String p_key, String p_with) const {
	return _replace<false>(*this, p_key, p_with, false);
}

String String::replace_first(String p_key, String p_with) const {
	return _replace<false>(*this, p_key, p_with, true);
}

String String::replacen(String p_key, String p_with) const {
	return _replace<true>(*this, p_key, p_with, false);
}

// p_count copies of p_pad, one after the other.
static String _repeat(const String &p_pad, int p_count) {
	String ret;
	int pl = p_pad.length();
	if (p_count <= 0 || pl == 0 || (int64_t)pl * p_count >= INT_MAX) {
		return ret;
	}
	if (ret.resize(pl * p_count + 1) != OK) {
		return ret;
	}
	CharType *dst = &ret[0];
	for (int i = 0; i < p_count; i++) {
		memcpy(dst + i * pl, p_pad.ptr(), pl * sizeof(CharType));
	}
	dst[pl * p_count] = 0;
	return ret;
}

String String::lpad(int p_min_length, const String &p_character) const {
	return _repeat(p_character, p_min_length - length()) + *this;
}

String String::rpad(int p_min_length, const String &p_character) const {
	return *this + _repeat(p_character, p_min_length - length());
}

String String::capitalize() const {
	String aux = replace("_", " ").to_lower();
	String cap;
	// The pieces between spaces, empty ones skipped; each gets its first
	// letter upper-cased and, after the first piece, one space in front.
	int len = aux.length();
	const CharType *c = aux.c_str();
	int from = 0;
	for (int i = 0; i <= len; i++) {
		if (i < len && c[i] != ' ') {
			continue;
		}
		String slice = aux.substr(from, i - from);
		if (slice.length() > 0) {
			slice[0] = char_uppercase(slice[0]);
			if (from > 0) {
				cap += " ";
			}
			cap += slice;
		}
		from = i + 1;
	}
	return cap;
}

String String::camelcase_to_underscore() const {
	const CharType *c = c_str();
	String new_string;
	int start = 0;
	int len = length();
	for (int i = 1; i < len; i++) {
		if (c[i] >= 'A' && c[i] <= 'Z') {
			new_string += "_";
			new_string += substr(start, i - start);
			start = i;
		}
	}
	new_string += "_";
	new_string += substr(start, len - start);
	return new_string;
}

String String::world_wrap(int p_chars_per_line) const {
	int len = length();
	const CharType *c = c_str();
	String ret;
	int from = 0;
	int last_space = -1;
	int i = 0;
	while (i < len) {
		if (i - from >= p_chars_per_line) {
			if (last_space == -1) {
				// No space on this line: cut it one character past the limit.
				ret += substr(from, i - from + 1);
				from = i + 1;
			} else {
				ret += substr(from, last_space - from);
				from = last_space + 1;
			}
			ret += "\n";
			last_space = -1;
			i = from;
			continue;
		}
		if (c[i] == ' ' || c[i] == '\t') {
			last_space = i;
		} else if (c[i] == '\n') {
			ret += substr(from, i - from);
			ret += "\n";
			from = i + 1;
			last_space = -1;
		}
		i++;
	}
	if (from < len) {
		ret += substr(from, len - from);
	}
	return ret;
}

/**************************************************************************/
// [SECTION] Number parsing
/**************************************************************************/

// Integer texts past the range of their type are clamped to its nearest
// limit, and the clamp is reported: a wrapped value would pass for a real one.
// The magnitude is gathered unsigned; the negative limit is one larger than
// the positive one.
template <class S, class U>
struct _IntReader {
	static constexpr U LIMIT = (U)std::numeric_limits<S>::max() + 1;
	U magnitude = 0;
	bool negative = false;
	bool overflow = false;

	void push(unsigned p_digit) {
		if (overflow || magnitude > (LIMIT - p_digit) / 10) {
			overflow = true;
			return;
		}
		magnitude = magnitude * 10 + p_digit;
	}
	S result() const {
		if (overflow || (!negative && magnitude == LIMIT)) {
			PRINT_ERROR("Integer text out of range: clamped to the nearest limit.");
			return negative ? std::numeric_limits<S>::min() : std::numeric_limits<S>::max();
		}
		return (S)(negative ? (U)0 - magnitude : magnitude);
	}
};

// Lenient reading: digits accumulate, a '-' before any non-zero digit flips
// the sign, everything else is skipped.
template <class S, class U>
static S _lenient_to_int(const CharType *p_str, int p_len) {
	_IntReader<S, U> r;
	for (int i = 0; i < p_len; i++) {
		CharType c = p_str[i];
		if (_is_digit(c)) {
			r.push((unsigned)(c - '0'));
		} else if (c == '-' && r.magnitude == 0 && !r.overflow) {
			r.negative = !r.negative;
		}
	}
	return r.result();
}

// Stop at the first '.', or the length.
static int _int_part_length(const String &p_str) {
	int len = p_str.length();
	const CharType *c = p_str.c_str();
	for (int i = 0; i < len; i++) {
		if (c[i] == '.') {
			return i;
		}
	}
	return len;
}

int String::to_int() const {
	int to = _int_part_length(*this);
	if (to == 0) {
		return 0;
	}
	return _lenient_to_int<int, uint32_t>(ptr(), to);
}

int64_t String::to_int64() const {
	int to = _int_part_length(*this);
	if (to == 0) {
		return 0;
	}
	return _lenient_to_int<int64_t, uint64_t>(ptr(), to);
}

int String::to_int(const char *p_str) {
	if (!p_str || !p_str[0] || p_str[0] == '.') {
		return 0;
	}
	_IntReader<int, uint32_t> r;
	for (int i = 0; p_str[i] && p_str[i] != '.'; i++) {
		char c = p_str[i];
		if (c >= '0' && c <= '9') {
			r.push((unsigned)(c - '0'));
		} else if (c == '-' && r.magnitude == 0 && !r.overflow) {
			r.negative = !r.negative;
		} else if (c != ' ') {
			break;
		}
	}
	return r.result();
}

int64_t String::to_int(const CharType *p_str, int p_len) {
	if (!p_str || p_len == 0 || !p_str[0]) {
		return 0;
	}
	_IntReader<int64_t, uint64_t> r;
	bool in_number = false;
	for (int i = 0; (p_len < 0 || i < p_len) && p_str[i]; i++) {
		CharType c = p_str[i];
		if (!in_number) {
			// Before the number: a digit or a sign starts it, the rest is
			// skipped.
			if (c == '-' || c == '+') {
				r.negative = c == '-';
				in_number = true;
				continue;
			}
			if (!_is_digit(c)) {
				continue;
			}
			in_number = true;
		}
		if (!_is_digit(c)) {
			break;
		}
		r.push((unsigned)(c - '0'));
	}
	return r.result();
}

int String::hex_to_int() const {
	int len = length();
	if (len < 3) {
		return 0;
	}
	const CharType *s = ptr();
	const CharType *end = s + len;
	bool negative = false;
	if (*s == '-') {
		negative = true;
		s++;
	}
	if (s[0] != '0' || s[1] != 'x') {
		return 0;
	}
	s += 2;
	uint32_t hex = 0;
	for (; s < end; s++) {
		CharType c = *s;
		if (c >= 'A' && c <= 'Z') {
			c += 'a' - 'A';
		}
		uint32_t n;
		if (_is_digit(c)) {
			n = c - '0';
		} else if (c >= 'a' && c <= 'f') {
			n = c - 'a' + 10;
		} else {
			return 0;
		}
		hex = hex * 16 + n;
	}
	return (int)(negative ? 0u - hex : hex);
}

// Decimal scanning independent of the locale. Up to 18 significant digits are
// used (leading zeros do not count) (as 1e9 * high + low, both below 1e9, so the integer is exact); the rest
// only move the decimal point. The power of ten is built from the binary digits
// of the shift, and the integer, the power and their product or quotient are
// all held in extended precision so that the result is rounded once.
template <class C>
static double built_in_strtod(const C *string, const C **endPtr) {
	static const int MAX_EXPONENT = 511; // 10^511 still fits an 80-bit float.
	static const long double powers_of_10[] = {
		10.0L, 100.0L, 1.0e4L, 1.0e8L, 1.0e16L, 1.0e32L, 1.0e64L, 1.0e128L, 1.0e256L
	};

	const C *p = string;
	while (*p == ' ' || *p == '\t' || *p == '\n') {
		p++;
	}
	bool negative = false;
	if (*p == '-') {
		negative = true;
		p++;
	} else if (*p == '+') {
		p++;
	}

	// Mantissa: mant_size digits, dec_pt of them before the point.
	int dec_pt = -1;
	int mant_size = 0;
	const C *mant_start = p;
	for (;; p++) {
		C c = *p;
		if (c >= '0' && c <= '9') {
			mant_size++;
		} else if (c == '.' && dec_pt < 0) {
			dec_pt = mant_size;
		} else {
			break;
		}
	}
	const C *exp_start = p;
	if (dec_pt < 0) {
		dec_pt = mant_size;
	}
	if (mant_size == 0) {
		if (endPtr) {
			*endPtr = string;
		}
		return negative ? -0.0 : 0.0;
	}

	// Leading zeros carry no value: skipping them keeps all 18 used digits
	// significant (so 0.000...0001 with many zeros does not read as 0).
	p = mant_start;
	for (; mant_size > 0; p++) {
		if (*p == '.') {
			continue;
		}
		if (*p != '0') {
			break;
		}
		mant_size--;
		dec_pt--;
	}

	int frac_exp;
	if (mant_size > 18) {
		frac_exp = dec_pt - 18;
		mant_size = 18;
	} else {
		frac_exp = dec_pt - mant_size;
	}

	uint32_t frac1 = 0;
	for (; mant_size > 9; mant_size--, p++) {
		if (*p == '.') {
			p++;
		}
		frac1 = frac1 * 10 + (uint32_t)(*p - '0');
	}
	uint32_t frac2 = 0;
	for (; mant_size > 0; mant_size--, p++) {
		if (*p == '.') {
			p++;
		}
		frac2 = frac2 * 10 + (uint32_t)(*p - '0');
	}
	long double fraction = 1.0e9L * frac1 + frac2;

	// Exponent: taken only when a digit follows the mark (and its sign).
	p = exp_start;
	int exp = 0;
	if (*p == 'E' || *p == 'e') {
		const C *q = p + 1;
		bool exp_negative = false;
		if (*q == '-') {
			exp_negative = true;
			q++;
		} else if (*q == '+') {
			q++;
		}
		if (*q >= '0' && *q <= '9') {
			// Saturates far above MAX_EXPONENT, so long digit runs cannot
			// overflow and still clamp below.
			while (*q >= '0' && *q <= '9') {
				if (exp < 100000000) {
					exp = exp * 10 + (int)(*q - '0');
				}
				q++;
			}
			if (exp_negative) {
				exp = -exp;
			}
			p = q;
		}
	}
	exp += frac_exp;

	bool divide = exp < 0;
	if (divide) {
		exp = -exp;
	}
	if (exp > MAX_EXPONENT) {
		PRINT_WARNING("Exponent too high");
		exp = MAX_EXPONENT;
		fraction = (double)fraction;
	}
	long double dbl_exp = 1.0L;
	for (const long double *d = powers_of_10; exp != 0; exp >>= 1, d++) {
		if (exp & 1) {
			dbl_exp *= *d;
		}
	}
	fraction = divide ? fraction / dbl_exp : fraction * dbl_exp;

	if (endPtr) {
		*endPtr = p;
	}
	double result = (double)fraction;
	return negative ? -result : result;
}

double String::to_double() const {
	if (empty()) {
		return 0;
	}
	return built_in_strtod<CharType>(c_str(), nullptr);
}

float String::to_float() const {
	return (float)to_double();
}

double String::to_double(const char *p_str) {
	if (!p_str) {
		return 0;
	}
	return built_in_strtod<char>(p_str, nullptr);
}

double String::to_double(const CharType *p_str, const CharType **r_end) {
	if (!p_str) {
		if (r_end) {
			*r_end = p_str;
		}
		return 0;
	}
	return built_in_strtod<CharType>(p_str, r_end);
}

bool String::is_numeric() const {
	int len = length();
	if (len == 0) {
		return false;
	}
	const CharType *c = ptr();
	int from = c[0] == '-' ? 1 : 0;
	if (from == len) {
		return false;
	}
	for (int i = from; i < len; i++) {
		if (!_is_digit(c[i])) {
			return false;
		}
	}
	return true;
}

bool String::is_valid_integer() const {
	int len = length();
	if (len == 0) {
		return false;
	}
	const CharType *c = ptr();
	int from = (c[0] == '-' || c[0] == '+') ? 1 : 0;
	if (from == len) {
		return false;
	}
	for (int i = from; i < len; i++) {
		if (!_is_digit(c[i])) {
			return false;
		}
	}
	return true;
}

bool String::is_valid_float() const {
	int len = length();
	if (len == 0) {
		return false;
	}
	const CharType *c = ptr();
	int from = (c[0] == '-' || c[0] == '+') ? 1 : 0;
	bool exponent_found = false;
	bool period_found = false;
	bool sign_found = false;
	bool exponent_values_found = false;
	bool numbers_found = false;
	for (int i = from; i < len; i++) {
		CharType ch = c[i];
		if (_is_digit(ch)) {
			if (exponent_found) {
				exponent_values_found = true;
			} else {
				numbers_found = true;
			}
		} else if (ch == 'e' && numbers_found && !exponent_found) {
			exponent_found = true;
		} else if (ch == '.' && !period_found && !exponent_found) {
			period_found = true;
		} else if ((ch == '-' || ch == '+') && exponent_found && !exponent_values_found && !sign_found) {
			sign_found = true;
		} else {
			return false;
		}
	}
	return numbers_found;
}

/**************************************************************************/
// [SECTION] Number formatting and number lists
/**************************************************************************/

// Large enough for any double in "%.12lf" form: 309 integer digits, the
// sign, the point and 12 decimals.
static const int NUM_BUFFER_SIZE = 512;

String String::num(double p_num, int p_decimals) {
	char buf[NUM_BUFFER_SIZE];
	if (p_decimals < 0) {
		snprintf(buf, sizeof(buf), "%lf", p_num);
	} else {
		snprintf(buf, sizeof(buf), "%.*lf", MIN(p_decimals, 12), p_num);
	}
	buf[sizeof(buf) - 1] = 0;

	if (strchr(buf, '.')) {
		// Trailing zeros go, then a point left last; the first character stays.
		int z = (int)strlen(buf) - 1;
		while (z > 0) {
			if (buf[z] == '0') {
				buf[z] = 0;
			} else if (buf[z] == '.') {
				buf[z] = 0;
				break;
			} else {
				break;
			}
			z--;
		}
	}
	return buf;
}

String String::num_scientific(double p_num) {
	char buf[NUM_BUFFER_SIZE];
	snprintf(buf, sizeof(buf), "%lg", p_num);
	return buf;
}

String String::num_real(double p_num) {
	// Non-finite values and integer parts of any size: the integer part is
	// kept as a double (exact, since a double at or above 2^52 has no
	// fraction) instead of a 32-bit integer that could not hold it.
	if (std::isnan(p_num)) {
		return "nan";
	}
	if (std::isinf(p_num)) {
		return p_num < 0 ? "-inf" : "inf";
	}
	bool neg = p_num < 0;
	double num = fabs(p_num);
	double intn = trunc(num);

	char decimal[16] = ".0";
	if (num != intn) {
		const int MAX_DIGITS = 6;
		double dec = num - intn;
		int digit = 0;
		int dec_int = 0; // The decimal digits produced, as one integer.
		int dec_max = 0; // As many 9s as digits produced.
		while (true) {
			dec *= 10.0;
			dec_int = dec_int * 10 + (int)((int64_t)dec % 10);
			dec_max = dec_max * 10 + 9;
			digit++;
			if (dec - trunc(dec) < 0.000001) {
				break;
			}
			if (digit == MAX_DIGITS) {
				break;
			}
		}
		// Round on the next digit; a 5 rounds down.
		dec *= 10;
		int last = (int)((int64_t)dec % 10);
		if (last > 5) {
			if (dec_int == dec_max) {
				dec_int = 0;
				intn += 1;
			} else {
				dec_int++;
			}
		}
		decimal[0] = '.';
		for (int i = digit; i > 0; i--) {
			decimal[i] = (char)('0' + dec_int % 10);
			dec_int /= 10;
		}
		decimal[digit + 1] = 0;
	}

	char buf[NUM_BUFFER_SIZE];
	snprintf(buf, sizeof(buf), "%s%.0f%s", neg ? "-" : "", intn, decimal);
	return buf;
}

String String::num_shortest(double p_num) {
	if (std::isnan(p_num)) {
		return "nan";
	}
	if (std::isinf(p_num)) {
		return p_num < 0 ? "-inf" : "inf";
	}

	// The C++ library's shortest digits, in one pass; they must also read
	// back through the engine's own reader, which can miss by a unit in the
	// last place where the C library's would not. Then "%.*e" with more
	// digits until it does; 17 digits always identify a double.
	char sci[40];
	std::to_chars_result tc = std::to_chars(sci, sci + sizeof(sci) - 1, p_num, std::chars_format::scientific);
	*tc.ptr = 0;
	if (to_double(sci) != p_num) {
		int digits = 0;
		for (const char *c = sci; *c && *c != 'e'; c++) {
			digits += *c >= '0' && *c <= '9';
		}
		for (digits++; digits <= 17; digits++) {
			snprintf(sci, sizeof(sci), "%.*e", digits - 1, p_num);
			if (digits == 17 || to_double(sci) == p_num) {
				break;
			}
		}
	}

	// Split "-d.ddde+XX" into its sign, its digits and its decimal exponent.
	const char *c = sci;
	bool neg = *c == '-';
	if (neg) {
		c++;
	}
	char digits[20];
	int ndigits = 0;
	for (; *c && *c != 'e'; c++) {
		if (*c >= '0' && *c <= '9') {
			digits[ndigits++] = *c;
		}
	}
	int exp10 = *c == 'e' ? atoi(c + 1) : 0;
	while (ndigits > 1 && digits[ndigits - 1] == '0') {
		ndigits--; // "%.*e" pads to the precision asked
	}

	char out[64];
	int o = 0;
	if (neg) {
		out[o++] = '-';
	}
	if (exp10 < -5 || exp10 >= 17) {
		out[o++] = digits[0];
		out[o++] = '.';
		if (ndigits == 1) {
			out[o++] = '0';
		}
		for (int i = 1; i < ndigits; i++) {
			out[o++] = digits[i];
		}
		snprintf(out + o, sizeof(out) - o, "e%c%02d", exp10 < 0 ? '-' : '+', exp10 < 0 ? -exp10 : exp10);
		return out;
	}
	if (exp10 < 0) {
		out[o++] = '0';
		out[o++] = '.';
		for (int i = -1; i > exp10; i--) {
			out[o++] = '0';
		}
		for (int i = 0; i < ndigits; i++) {
			out[o++] = digits[i];
		}
	} else {
		// exp10 + 1 digits before the point, zeros filling in past ndigits.
		for (int i = 0; i <= exp10; i++) {
			out[o++] = i < ndigits ? digits[i] : '0';
		}
		out[o++] = '.';
		if (ndigits <= exp10 + 1) {
			out[o++] = '0';
		}
		for (int i = exp10 + 1; i < ndigits; i++) {
			out[o++] = digits[i];
		}
	}
	out[o] = 0;
	return out;
}

// The count of decimal digits of p_n (1 for 0).
static int _decimal_digits(uint64_t p_n) {
	int digits = 1;
	for (; p_n >= 10000; p_n /= 10000) {
		digits += 4;
	}
	return digits + (p_n >= 10) + (p_n >= 100) + (p_n >= 1000);
}

String String::num_int64(int64_t p_num, int p_base, bool p_capitalize_hex) {
	CHECK_COND_V(p_base < 2 || p_base > 36, String());
	bool sign = p_num < 0;
	uint64_t n = sign ? (uint64_t)0 - (uint64_t)p_num : (uint64_t)p_num;
	if (p_base == 10) {
		// The common base: the digits go straight into the block, last
		// first, with a divisor the compiler turns into a multiply.
		const int len = _decimal_digits(n) + sign;
		String res;
		if (res.resize(len + 1) != OK) {
			return res;
		}
		CharType *dst = res._ptrw();
		dst[len] = 0;
		int pos = len;
		do {
			dst[--pos] = '0' + (int)(n % 10);
			n /= 10;
		} while (n);
		if (sign) {
			dst[0] = '-';
		}
		return res;
	}
	char a = p_capitalize_hex ? 'A' : 'a';
	CharType buf[66]; // 64 binary digits, the sign and the terminator.
	int pos = 65;
	buf[pos] = 0;
	do {
		int d = (int)(n % (uint64_t)p_base);
		buf[--pos] = d < 10 ? ('0' + d) : (a + d - 10);
		n /= (uint64_t)p_base;
	} while (n);
	if (sign) {
		buf[--pos] = '-';
	}
	return String(buf + pos, 65 - pos);
}

String itos(int64_t p_val) {
	return String::num_int64(p_val);
}

String rtos(double p_val) {
	return String::num(p_val);
}

String rtoss(double p_val) {
	return String::num_scientific(p_val);
}

String String::pad_decimals(int p_digits) const {
	String s = *this;
	int c = s.find(".");
	if (c == -1) {
		if (p_digits <= 0) {
			return s;
		}
		s += ".";
		c = s.length() - 1;
	} else if (p_digits <= 0) {
		return s.substr(0, c);
	}
	int have = s.length() - (c + 1);
	if (have > p_digits) {
		return s.substr(0, c + p_digits + 1);
	}
	return s + _repeat("0", p_digits - have);
}

String String::pad_zeros(int p_digits) const {
	int end = find(".");
	if (end == -1) {
		end = length();
	}
	if (end == 0) {
		return *this;
	}
	const CharType *c = ptr();
	int begin = 0;
	while (begin < end && !_is_digit(c[begin])) {
		begin++;
	}
	if (begin >= end) {
		return *this;
	}
	return insert(begin, _repeat("0", p_digits - (end - begin)));
}

String String::humanize_size(uint32_t p_size) {
	static const char *prefix[] = { " Bytes", " KB", " MB", " GB", "TB", " PB", "HB", "" };
	// 64 bits: the divisor reaches 2^40 on the way, which a 32-bit divisor
	// would wrap to 0 and then divide by.
	uint64_t size = p_size;
	uint64_t divisor = 1024;
	int prefix_idx = 1;
	if (size <= divisor) {
		return String::num((double)size, 0) + prefix[0];
	}
	while (divisor * 1024 < size && prefix[prefix_idx + 1][0]) {
		divisor *= 1024;
		prefix_idx++;
	}
	int digits = (size / divisor) >= 100 ? 1 : 2;
	return String::num((double)size / (double)divisor, digits) + prefix[prefix_idx];
}

// The pieces between splitters (found by p_find) handed to p_read at their
// start, with their length.
template <class T, class Find, class Read>
static Vector<T> _split_numbers(const String &p_str, bool p_allow_empty, Find p_find, Read p_read) {
	Vector<T> ret;
	int from = 0;
	int len = p_str.length();
	const CharType *c = p_str.c_str();
	while (true) {
		int splitter_len = 0;
		int end = p_find(from, &splitter_len);
		if (end < 0) {
			end = len;
		}
		if (p_allow_empty || end > from) {
			ret.push_back(p_read(c + from, end - from));
		}
		if (end == len) {
			break;
		}
		from = end + splitter_len;
	}
	return ret;
}

// The list forms ignore empty splitters: an empty splitter would match at
// once without advancing, and the single-splitter forms never match one.
static Vector<String> _non_empty(const Vector<String> &p_splitters) {
	Vector<String> ret;
	for (int i = 0; i < p_splitters.size(); i++) {
		if (!p_splitters[i].empty()) {
			ret.push_back(p_splitters[i]);
		}
	}
	return ret;
}

static float _read_float(const CharType *p_str, int p_len) {
	return (float)String::to_double(p_str);
}

static int _read_int(const CharType *p_str, int p_len) {
	return (int)String::to_int(p_str, p_len);
}

// The two ways of finding the next splitter, shared by the float and int forms.
template <class T, class Read>
static Vector<T> _split_numbers_by(const String &p_str, const String &p_splitter, bool p_allow_empty, Read p_read) {
	return _split_numbers<T>(
	    p_str, p_allow_empty, [&](int p_from, int *r_len) {
		    *r_len = p_splitter.length();
		    return p_str.find(p_splitter, p_from);
	    },
	    p_read);
}

template <class T, class Read>
static Vector<T> _split_numbers_by_mk(const String &p_str, const Vector<String> &p_splitters, bool p_allow_empty, Read p_read) {
	Vector<String> splitters = _non_empty(p_splitters);
	return _split_numbers<T>(
	    p_str, p_allow_empty, [&](int p_from, int *r_len) {
		    int key = 0;
		    int pos = p_str.findmk(splitters, p_from, &key);
		    *r_len = pos >= 0 ? splitters[key].length() : 0;
		    return pos;
	    },
	    p_read);
}

Vector<float> String::split_floats(const String &p_splitter, bool p_allow_empty) const {
	return _split_numbers_by<float>(*this, p_splitter, p_allow_empty, _read_float);
}

Vector<float> String::split_floats_mk(const Vector<String> &p_splitters, bool p_allow_empty) const {
	return _split_numbers_by_mk<float>(*this, p_splitters, p_allow_empty, _read_float);
}

Vector<int> String::split_ints(const String &p_splitter, bool p_allow_empty) const {
	return _split_numbers_by<int>(*this, p_splitter, p_allow_empty, _read_int);
}

Vector<int> String::split_ints_mk(const Vector<String> &p_splitters, bool p_allow_empty) const {
	return _split_numbers_by_mk<int>(*this, p_splitters, p_allow_empty, _read_int);
}

/**************************************************************************/
// [SECTION] Paths
/**************************************************************************/

bool String::is_abs_path() const {
	int len = length();
	if (len == 0) {
		return false;
	}
	const CharType *c = ptr();
	if (c[0] == '/' || c[0] == '\\') {
		return true;
	}
	return len > 1 && (find(":/") != -1 || find(":\\") != -1);
}

bool String::is_rel_path() const {
	return !is_abs_path();
}

bool String::is_resource_file() const {
	return begins_with("res://") && find("::") == -1;
}

String String::get_base_dir() const {
	String base;
	String rest;
	int p = find("://");
	if (p != -1) {
		base = substr(0, p + 3);
		rest = substr(p + 3, length());
	} else if (begins_with("/")) {
		base = "/";
		rest = substr(1, length());
	} else {
		rest = *this;
	}
	int sep = MAX(rest.find_last("/"), rest.find_last("\\"));
	if (sep == -1) {
		return base;
	}
	return base + rest.substr(0, sep);
}

String String::get_file() const {
	int sep = MAX(find_last("/"), find_last("\\"));
	if (sep == -1) {
		return *this;
	}
	return substr(sep + 1, length());
}

String String::extension() const {
	int pos = find_last(".");
	if (pos < 0) {
		return *this;
	}
	return substr(pos + 1, length());
}

String String::basename() const {
	int pos = find_last(".");
	if (pos < 0) {
		return *this;
	}
	return substr(0, pos);
}

String String::plus_file(const String &p_file) const {
	int len = length();
	if (len > 0 && ptr()[len - 1] == '/') {
		return *this + p_file;
	}
	return *this + "/" + p_file;
}

String String::simplify_path() const {
	String s = *this;
	String drive;
	static const char *schemes[] = { "local://", "res://", "user://" };
	bool found = false;
	for (const char *scheme : schemes) {
		if (s.begins_with(scheme)) {
			int l = (int)strlen(scheme);
			drive = scheme;
			s = s.substr(l, s.length());
			found = true;
			break;
		}
	}
	if (!found) {
		if (s.begins_with("/") || s.begins_with("\\")) {
			drive = s.substr(0, 1);
			s = s.substr(1, s.length() - 1);
		} else {
			int p = s.find(":/");
			if (p == -1) {
				p = s.find(":\\");
			}
			if (p != -1 && p < s.find("/")) {
				drive = s.substr(0, p + 2);
				s = s.substr(p + 2, s.length());
			}
		}
	}

	s = s.replace("\\", "/");
	Vector<String> dirs = s.split("/", false);
	for (int i = 0; i < dirs.size(); i++) {
		const String &d = dirs[i];
		if (d == ".") {
			dirs.remove(i);
			i--;
		} else if (d == "..") {
			if (i == 0) {
				dirs.remove(i);
				i--;
			} else {
				dirs.remove(i);
				dirs.remove(i - 1);
				i -= 2;
			}
		}
	}

	s = String();
	for (int i = 0; i < dirs.size(); i++) {
		if (i > 0) {
			s += "/";
		}
		s += dirs[i];
	}
	return drive + s;
}

String String::path_to(const String &p_path) const {
	String src = replace("\\", "/");
	String dst = p_path.replace("\\", "/");
	if (!src.ends_with("/")) {
		src += "/";
	}
	if (!dst.ends_with("/")) {
		dst += "/";
	}

	if (src.begins_with("res://") && dst.begins_with("res://")) {
		src = "/" + src.substr(6, src.length());
		dst = "/" + dst.substr(6, dst.length());
	} else if (src.begins_with("user://") && dst.begins_with("user://")) {
		src = "/" + src.substr(7, src.length());
		dst = "/" + dst.substr(7, dst.length());
	} else if (!(src.begins_with("/") && dst.begins_with("/"))) {
		// Drive-like first pieces ("C:") must match, or there is no
		// relative path.
		String src_begin = src.get_slicec('/', 0);
		String dst_begin = dst.get_slicec('/', 0);
		if (src_begin != dst_begin) {
			return p_path;
		}
		src = src.substr(src_begin.length(), src.length());
		dst = dst.substr(dst_begin.length(), dst.length());
	}

	// Both now start and end with '/': split what lies between.
	Vector<String> src_dirs = src.substr(1, src.length() - 2).split("/");
	Vector<String> dst_dirs = dst.substr(1, dst.length() - 2).split("/");

	int common = 0;
	while (common < src_dirs.size() && common < dst_dirs.size() && src_dirs[common] == dst_dirs[common]) {
		common++;
	}

	String dir;
	for (int i = common; i < src_dirs.size(); i++) {
		dir += "../";
	}
	for (int i = common; i < dst_dirs.size(); i++) {
		dir += dst_dirs[i] + "/";
	}
	if (dir.length() == 0) {
		dir = "./";
	}
	return dir;
}

String String::path_to_file(const String &p_path) const {
	String src = replace("\\", "/").get_base_dir();
	String dst = p_path.replace("\\", "/").get_base_dir();
	String rel = src.path_to(dst);
	if (rel == dst) {
		return p_path; // No common root.
	}
	return rel + p_path.get_file();
}

/**************************************************************************/
// [SECTION] sprintf
/**************************************************************************/

// Widths and precisions come from scripts; above this they are clamped, so a
// format cannot ask for gigabytes of padding (and digit runs cannot overflow).
static const int SPRINTF_MAX_FIELD = 16384;

// A format's result, gathered in place: in a buffer on the stack while it
// fits, then on the heap, doubling as it grows, and made into a text once,
// at the end, by one allocation. Numbers are written as digits and padding
// as characters straight into it, so a format costs one block however many
// pieces it has. A text that is the whole result (a format of just "%s")
// is handed over as it is, shared, not copied. Elements are copied as they
// are, a 0 among them included, as the text appends do.
class _FormatBuffer {
	static constexpr int LOCAL = 256;
	CharType local[LOCAL];
	CharType *buf = local;
	int cap = LOCAL;
	int len = 0;
	// The whole result while it is one text alone (buffer empty).
	String whole;

	// Room for p_more elements and the terminator; false (and an error
	// printed, as an append that fails prints it) when there is none.
	bool _room(int64_t p_more) {
		const int64_t need = (int64_t)len + p_more + 1;
		if (need > INT_MAX) {
			PRINT_ERROR("String concatenation failed: the result would be longer than a string can be.");
			return false;
		}
		if (need <= cap) {
			return true;
		}
		int64_t grown = (int64_t)cap * 2;
		while (grown < need) {
			grown *= 2;
		}
		if (grown > INT_MAX) {
			grown = INT_MAX;
		}
		CharType *mem = (CharType *)(buf == local ? memalloc((size_t)grown * sizeof(CharType)) : memrealloc(buf, (size_t)grown * sizeof(CharType)));
		if (!mem) {
			PRINT_ERROR("String concatenation failed: out of memory.");
			return false;
		}
		if (buf == local) {
			memcpy(mem, local, (size_t)len * sizeof(CharType));
		}
		buf = mem;
		cap = (int)grown;
		return true;
	}
	// The text held whole moves into the buffer before anything follows it.
	void _spill() {
		if (!whole.empty()) {
			String held = std::move(whole);
			whole = String();
			append(held.ptr(), held.length());
		}
	}

public:
	_FormatBuffer() {}
	_FormatBuffer(const _FormatBuffer &) = delete;
	_FormatBuffer &operator=(const _FormatBuffer &) = delete;
	~_FormatBuffer() {
		if (buf != local) {
			memfree(buf);
		}
	}

	bool empty() const { return len == 0 && whole.empty(); }

	void append(const CharType *p_chars, int p_count) {
		if (p_count <= 0) {
			return;
		}
		_spill();
		if (!_room(p_count)) {
			return;
		}
		memcpy(buf + len, p_chars, (size_t)p_count * sizeof(CharType));
		len += p_count;
	}
	void repeat(CharType p_char, int p_count) {
		if (p_count <= 0) {
			return;
		}
		_spill();
		if (!_room(p_count)) {
			return;
		}
		for (int i = 0; i < p_count; i++) {
			buf[len + i] = p_char;
		}
		len += p_count;
	}
	// p_count elements padded with p_pad to at least p_min: in front, or
	// behind when p_left.
	void padded(const CharType *p_chars, int p_count, int p_min, CharType p_pad, bool p_left) {
		const int pad = p_min - p_count;
		if (!p_left) {
			repeat(p_pad, pad);
		}
		append(p_chars, p_count);
		if (p_left) {
			repeat(p_pad, pad);
		}
	}
	// A text as padded() puts it; one that is the whole result so far and
	// needs no padding is kept shared.
	void text(String &&p_text, int p_min, CharType p_pad, bool p_left) {
		if (empty() && p_min <= p_text.length()) {
			whole = std::move(p_text);
			return;
		}
		padded(p_text.ptr(), p_text.length(), p_min, p_pad, p_left);
	}

	String take() {
		if (len == 0) {
			return std::move(whole);
		}
		String out;
		if (out.resize(len + 1) != OK) {
			PRINT_ERROR("String concatenation failed: out of memory.");
			return out;
		}
		CharType *dst = &out[0];
		memcpy(dst, buf, (size_t)len * sizeof(CharType));
		dst[len] = 0;
		return out;
	}
};

String String::sprintf(const SprintfValues &p_values, bool *r_error) const {
	bool error_sink;
	bool *error = r_error ? r_error : &error_sink;
	*error = true;

	_FormatBuffer formatted;
	const CharType *self = c_str();
	int len = length();
	int value_index = 0;
	int value_count = p_values.size();
	bool in_format = false;
	int min_chars = 0;
	int min_decimals = 0;
	bool in_decimals = false;
	bool pad_with_zeroes = false;
	bool left_justified = false;
	bool show_sign = false;

	// Literal text between conversions is appended in runs.
	int run_start = 0;

	// Appends a converted value, padded to min_chars with p_pad.
	auto put = [&](String p_str, CharType p_pad) {
		formatted.text(std::move(p_str), min_chars, p_pad, left_justified);
	};

	for (int i = 0; i < len; i++) {
		CharType c = self[i];
		if (!in_format) {
			if (c == '%') {
				formatted.append(self + run_start, i - run_start);
				in_format = true;
				min_chars = 0;
				min_decimals = 6;
				pad_with_zeroes = false;
				left_justified = false;
				show_sign = false;
				in_decimals = false;
			}
			continue;
		}

		switch (c) {
			case '%': {
				const CharType percent = '%';
				formatted.append(&percent, 1);
				in_format = false;
			} break;
			case 'd':
			case 'o':
			case 'x':
			case 'X': {
				if (value_index >= value_count) {
					return "not enough arguments for format string";
				}
				SprintfValues::Kind kind = p_values.get_kind(value_index);
				if (kind != SprintfValues::KIND_INT && kind != SprintfValues::KIND_REAL) {
					return "a number is required";
				}
				// The digits as num_int64() gives them, last first, with the
				// sign in front.
				const int64_t value = p_values.to_int(value_index);
				const bool negative = value < 0;
				uint64_t n = negative ? (uint64_t)0 - (uint64_t)value : (uint64_t)value;
				CharType digits[68];
				int at = 68;
				if (c == 'd') {
					do {
						digits[--at] = '0' + (int)(n % 10);
						n /= 10;
					} while (n);
				} else {
					const unsigned base = c == 'o' ? 8 : 16;
					const CharType a = c == 'X' ? 'A' : 'a';
					do {
						const int d = (int)(n % base);
						digits[--at] = d < 10 ? ('0' + d) : (a + d - 10);
						n /= base;
					} while (n);
				}
				if (negative) {
					digits[--at] = '-';
				} else if (show_sign) {
					digits[--at] = '+';
				}
				formatted.padded(digits + at, 68 - at, min_chars, pad_with_zeroes ? '0' : ' ', left_justified);
				value_index++;
				in_format = false;
			} break;
			case 'f': {
				if (value_index >= value_count) {
					return "not enough arguments for format string";
				}
				SprintfValues::Kind kind = p_values.get_kind(value_index);
				if (kind != SprintfValues::KIND_INT && kind != SprintfValues::KIND_REAL) {
					return "a number is required";
				}
				double value = p_values.to_real(value_index);
				String str = String::num(value, min_decimals).pad_decimals(min_decimals);
				if (show_sign && value >= 0) {
					str = "+" + str;
				}
				put(std::move(str), ' ');
				value_index++;
				in_format = false;
			} break;
			case 's': {
				if (value_index >= value_count) {
					return "not enough arguments for format string";
				}
				// A text value is read where it lies, not through
				// to_string()'s copy.
				const String *text = p_values.get_text(value_index);
				if (!text) {
					put(p_values.to_string(value_index), ' ');
				} else if (formatted.empty() && min_chars <= text->length()) {
					put(*text, ' ');
				} else {
					formatted.padded(text->ptr(), text->length(), min_chars, ' ', left_justified);
				}
				value_index++;
				in_format = false;
			} break;
			case 'c': {
				if (value_index >= value_count) {
					return "not enough arguments for format string";
				}
				String str;
				SprintfValues::Kind kind = p_values.get_kind(value_index);
				if (kind == SprintfValues::KIND_INT || kind == SprintfValues::KIND_REAL) {
					int64_t code = p_values.to_int(value_index);
					if (code < 0) {
						return "unsigned byte integer is lower than maximum";
					}
					if (code > 255) {
						return "unsigned byte integer is greater than maximum";
					}
					str = chr((CharType)code);
				} else if (kind == SprintfValues::KIND_STRING) {
					str = p_values.to_string(value_index);
					if (str.length() != 1) {
						return "%c requires number or single-character string";
					}
				} else {
					return "%c requires number or single-character string";
				}
				put(std::move(str), ' ');
				value_index++;
				in_format = false;
			} break;
			case '0':
			case '1':
			case '2':
			case '3':
			case '4':
			case '5':
			case '6':
			case '7':
			case '8':
			case '9': {
				int n = c - '0';
				if (in_decimals) {
					min_decimals = CLAMP(min_decimals * 10 + n, -SPRINTF_MAX_FIELD, SPRINTF_MAX_FIELD);
				} else if (c == '0' && min_chars == 0) {
					pad_with_zeroes = true;
				} else {
					min_chars = CLAMP(min_chars * 10 + n, -SPRINTF_MAX_FIELD, SPRINTF_MAX_FIELD);
				}
			} break;
			case '.': {
				if (in_decimals) {
					return "too many decimal points in format";
				}
				in_decimals = true;
				min_decimals = 0;
			} break;
			case '-': {
				left_justified = true;
			} break;
			case '+': {
				show_sign = true;
			} break;
			case '*': {
				if (value_index >= value_count) {
					return "not enough arguments for format string";
				}
				SprintfValues::Kind kind = p_values.get_kind(value_index);
				if (kind != SprintfValues::KIND_INT && kind != SprintfValues::KIND_REAL) {
					return "* wants number";
				}
				int64_t size = p_values.to_int(value_index);
				int clamped = (int)CLAMP(size, (int64_t)-SPRINTF_MAX_FIELD, (int64_t)SPRINTF_MAX_FIELD);
				if (in_decimals) {
					min_decimals = clamped;
				} else {
					min_chars = clamped;
				}
				value_index++;
			} break;
			default: {
				return "unsupported format character";
			}
		}
		if (!in_format) {
			run_start = i + 1;
		}
	}

	if (in_format) {
		return "incomplete format";
	}
	if (value_index != value_count) {
		return "not all arguments converted during string formatting";
	}
	formatted.append(self + run_start, len - run_start);
	*error = false;
	return formatted.take();
}

/**************************************************************************/
// [SECTION] Escapes and validators
/**************************************************************************/

String String::c_escape() const {
	String escaped = *this;
	escaped = escaped.replace("\\", "\\\\");
	escaped = escaped.replace("\a", "\\a");
	escaped = escaped.replace("\b", "\\b");
	escaped = escaped.replace("\f", "\\f");
	escaped = escaped.replace("\n", "\\n");
	escaped = escaped.replace("\r", "\\r");
	escaped = escaped.replace("\t", "\\t");
	escaped = escaped.replace("\v", "\\v");
	escaped = escaped.replace("\'", "\\'");
	escaped = escaped.replace("\"", "\\\"");
	escaped = escaped.replace("\?", "\\?");
	return escaped;
}

String String::c_unescape() const {
	// One pass per kind, in this order: so "\\\\n" (two backslashes and an n)
	// becomes a backslash and a line feed.
	String escaped = *this;
	escaped = escaped.replace("\\a", "\a");
	escaped = escaped.replace("\\b", "\b");
	escaped = escaped.replace("\\f", "\f");
	escaped = escaped.replace("\\n", "\n");
	escaped = escaped.replace("\\r", "\r");
	escaped = escaped.replace("\\t", "\t");
	escaped = escaped.replace("\\v", "\v");
	escaped = escaped.replace("\\'", "\'");
	escaped = escaped.replace("\\\"", "\"");
	escaped = escaped.replace("\\?", "\?");
	escaped = escaped.replace("\\\\", "\\");
	return escaped;
}

String String::xml_escape(bool p_escape_quotes) const {
	String str = *this;
	str = str.replace("&", "&amp;");
	str = str.replace("<", "&lt;");
	str = str.replace(">", "&gt;");
	if (p_escape_quotes) {
		str = str.replace("'", "&apos;");
		str = str.replace("\"", "&quot;");
	}
	return str;
}

static inline bool _has_entity(const CharType *p_src, int p_remaining, const char *p_entity) {
	int l = (int)strlen(p_entity);
	if (p_remaining < l) {
		return false;
	}
	for (int i = 0; i < l; i++) {
		if (p_src[i] != p_entity[i]) {
			return false;
		}
	}
	return true;
}

// Counts (p_dst null) or writes the unescaped characters of p_src.
static int _xml_unescape(const CharType *p_src, int p_srclen, CharType *p_dst) {
	static const struct {
		const char *entity;
		CharType chr;
	} entities[] = { { "&gt;", '>' }, { "&lt;", '<' }, { "&amp;", '&' }, { "&quot;", '"' }, { "&apos;", '\'' } };

	int len = 0;
	while (p_srclen > 0) {
		int eat = 1;
		CharType out = *p_src;
		if (*p_src == '&' && p_srclen >= 4) {
			if (p_src[1] == '#') {
				// Always base 16; characters other than hexadecimal digits
				// are skipped. Wraps (unsigned) on long digit runs.
				uint32_t code = 0;
				for (int i = 2; i < p_srclen; i++) {
					eat = i + 1;
					CharType ct = p_src[i];
					if (ct == ';') {
						break;
					}
					int v = hex_digit_value(ct);
					if (v >= 0) {
						code = (code << 4) | (uint32_t)v;
					}
				}
				out = (CharType)code;
			} else {
				for (const auto &e : entities) {
					if (_has_entity(p_src, p_srclen, e.entity)) {
						out = e.chr;
						eat = (int)strlen(e.entity);
						break;
					}
				}
			}
		}
		if (p_dst) {
			*(p_dst++) = out;
		}
		len++;
		p_src += eat;
		p_srclen -= eat;
	}
	return len;
}

String String::xml_unescape() const {
	String str;
	int l = length();
	int len = _xml_unescape(c_str(), l, nullptr);
	if (len == 0) {
		return String();
	}
	if (str.resize(len + 1) != OK) {
		return String();
	}
	CharType *dst = str._ptrw();
	_xml_unescape(c_str(), l, dst);
	dst[len] = 0;
	return str;
}

String String::percent_encode() const {
	static const char hex[] = "0123456789abcdef";
	CharString cs = utf8();
	int l = cs.length();
	const uint8_t *src = (const uint8_t *)cs.get_data();
	Vector<CharType> out;
	if (l == 0 || out.resize(l * 3 + 1) != OK) {
		return String();
	}
	CharType *dst = &out[0];
	int n = 0;
	for (int i = 0; i < l; i++) {
		uint8_t c = src[i];
		if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || c == '~') {
			dst[n++] = c;
		} else {
			dst[n++] = '%';
			dst[n++] = hex[c >> 4];
			dst[n++] = hex[c & 0xF];
		}
	}
	return String(dst, n);
}

String String::percent_decode() const {
	int l = length();
	const CharType *src = c_str();
	Vector<char> bytes;
	if (l == 0 || bytes.resize(l + 1) != OK) {
		return String();
	}
	char *dst = &bytes[0];
	int n = 0;
	for (int i = 0; i < l; i++) {
		uint8_t c = (uint8_t)src[i];
		if (c == '%' && i < l - 2) {
			int a = hex_digit_value((uint8_t)src[i + 1]);
			int b = hex_digit_value((uint8_t)src[i + 2]);
			if (a < 0 || b < 0) {
				continue; // The '%' goes; the pair is read as plain text.
			}
			c = (uint8_t)(a << 4 | b);
			i += 2;
		}
		dst[n++] = (char)c;
	}
	dst[n] = 0;
	return String::utf8(dst);
}

bool String::is_valid_identifier() const {
	int len = length();
	if (len == 0) {
		return false;
	}
	const CharType *c = ptr();
	if (_is_digit(c[0])) {
		return false;
	}
	for (int i = 0; i < len; i++) {
		CharType ch = c[i];
		bool ok = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || _is_digit(ch) || ch == '_';
		if (!ok) {
			return false;
		}
	}
	return true;
}

bool String::is_valid_ip_address() const {
	Vector<String> ip = split(".", true);
	if (ip.size() != 4) {
		return false;
	}
	for (int i = 0; i < ip.size(); i++) {
		const String &n = ip[i];
		if (!n.is_valid_integer()) {
			return false;
		}
		int val = n.to_int();
		if (val < 0 || val > 255) {
			return false;
		}
	}
	return true;
}

bool String::is_valid_html_color() const {
	return Color::html_is_valid(*this);
}

/**************************************************************************/
// [SECTION] Encodings
/**************************************************************************/

static inline int _utf8_length_of(CharType c) {
	uint32_t u = (uint32_t)c;
	if (u < 0x80) {
		return 1;
	}
	if (u < 0x800) {
		return 2;
	}
	if (u < 0x10000) {
		return 3;
	}
	if (u < 0x200000) {
		return 4;
	}
	if (u < 0x4000000) {
		return 5;
	}
	if (u < 0x80000000) {
		return 6;
	}
	return 0; // Negative codes have no UTF-8 form and are dropped.
}

CharString String::utf8() const {
	int l = length();
	if (l == 0) {
		return CharString();
	}
	const CharType *d = ptr();
	int64_t fl = 0;
	for (int i = 0; i < l; i++) {
		fl += _utf8_length_of(d[i]);
	}
	CharString utf8s;
	if (fl == 0 || fl >= INT_MAX || utf8s.resize((int)fl + 1) != OK) {
		return utf8s;
	}
	uint8_t *cdst = (uint8_t *)utf8s._ptrw();
#define UNI_CONT(m_c, m_shift) (uint8_t)(0x80 | (((m_c) >> (m_shift)) & 0x3F))
	for (int i = 0; i < l; i++) {
		uint32_t c = (uint32_t)d[i];
		switch (_utf8_length_of(d[i])) {
			case 1:
				*cdst++ = (uint8_t)c;
				break;
			case 2:
				*cdst++ = (uint8_t)(0xC0 | (c >> 6));
				*cdst++ = UNI_CONT(c, 0);
				break;
			case 3:
				*cdst++ = (uint8_t)(0xE0 | (c >> 12));
				*cdst++ = UNI_CONT(c, 6);
				*cdst++ = UNI_CONT(c, 0);
				break;
			case 4:
				*cdst++ = (uint8_t)(0xF0 | (c >> 18));
				*cdst++ = UNI_CONT(c, 12);
				*cdst++ = UNI_CONT(c, 6);
				*cdst++ = UNI_CONT(c, 0);
				break;
			case 5:
				*cdst++ = (uint8_t)(0xF8 | (c >> 24));
				*cdst++ = UNI_CONT(c, 18);
				*cdst++ = UNI_CONT(c, 12);
				*cdst++ = UNI_CONT(c, 6);
				*cdst++ = UNI_CONT(c, 0);
				break;
			case 6:
				*cdst++ = (uint8_t)(0xFC | ((c >> 30) & 1));
				*cdst++ = UNI_CONT(c, 24);
				*cdst++ = UNI_CONT(c, 18);
				*cdst++ = UNI_CONT(c, 12);
				*cdst++ = UNI_CONT(c, 6);
				*cdst++ = UNI_CONT(c, 0);
				break;
			default:
				break;
		}
	}
#undef UNI_CONT
	*cdst = 0;
	return utf8s;
}

// Length of the sequence a lead byte opens (1 to 6), 0 for 0xC0/0xC1 (no
// payload bit: always overlong), -1 for a byte that cannot lead.
static inline int _utf8_lead_length(uint8_t c) {
	if (c < 0x80) {
		return 1;
	}
	if ((c & 0xE0) == 0xC0) {
		return (c & 0x1E) ? 2 : 0;
	}
	if ((c & 0xF0) == 0xE0) {
		return 3;
	}
	if ((c & 0xF8) == 0xF0) {
		return 4;
	}
	if ((c & 0xFC) == 0xF8) {
		return 5;
	}
	if ((c & 0xFE) == 0xFC) {
		return 6;
	}
	return -1;
}

static bool _unicode_error(const char *p_message) {
	print_line(String("unicode error: ") + p_message);
	return true;
}

bool String::parse_utf8(const char *p_utf8, int p_len) {
	if (!p_utf8) {
		*this = String();
		return false;
	}
	const uint8_t *src = (const uint8_t *)p_utf8;
	if ((unsigned int)p_len > 2 && src[0] == 0xEF && src[1] == 0xBB && src[2] == 0xBF) {
		src += 3;
		if (p_len >= 0) {
			p_len -= 3;
		}
	}
	if (p_len == 0 || src[0] == 0) {
		*this = String();
		return false;
	}

	// First pass: count characters and find where the bytes end (p_len
	// bytes, or the first 0 byte). Only lead bytes are checked here.
	int count = 0;
	int used = 0;
	int open = 0; // Continuation slots still open in the current sequence.
	while ((p_len < 0 || used < p_len) && src[used] != 0) {
		uint8_t c = src[used++];
		if (open > 0) {
			open--;
			continue;
		}
		int l = _utf8_lead_length(c);
		if (l == 0) {
			return _unicode_error("overlong rejected");
		}
		if (l < 0) {
			return _unicode_error("invalid skip");
		}
		open = l - 1;
		count++;
		if (count == INT_MAX) {
			return _unicode_error("no space left");
		}
	}
	if (open > 0) {
		return _unicode_error("no space left");
	}
	if (count == 0) {
		*this = String();
		return false;
	}

	// Second pass: decode into a block of the counted size.
	if (resize(count + 1) != OK) {
		return true;
	}
	CharType *dst = _ptrw();
	dst[count] = 0;
	int decoded = 0;
	// A fault here keeps the characters decoded so far and nothing after
	// them: the block was sized for the whole count, and what it held past
	// them must never become text.
	const char *fault = nullptr;
	int pos = 0;
	while (pos < used && !fault) {
		uint8_t c = src[pos];
		int l = _utf8_lead_length(c);
		if (l == 1) {
			dst[decoded++] = c;
			pos++;
			continue;
		}
		if (used - pos < l) {
			fault = "no space left";
			break;
		}
		uint32_t unichar = c & (0xFF >> (l + 1));
		for (int i = 1; i < l; i++) {
			uint8_t b = src[pos + i];
			if ((b & 0xC0) != 0x80) {
				fault = "invalid utf8";
				break;
			}
			if (i == 2 && unichar == 0 && ((b & 0x7F) >> (7 - l)) == 0) {
				fault = "invalid utf8 overlong";
				break;
			}
			unichar = (unichar << 6) | (b & 0x3F);
		}
		if (!fault) {
			dst[decoded++] = (CharType)unichar;
			pos += l;
		}
	}
	if (!fault) {
		return false;
	}
	if (decoded == 0) {
		*this = String();
	} else if (resize(decoded + 1) == OK) {
		_ptrw()[decoded] = 0;
	}
	return _unicode_error(fault);
}

String String::utf8(const char *p_utf8, int p_len) {
	String ret;
	ret.parse_utf8(p_utf8, p_len);
	return ret;
}

CharString String::ascii(bool p_allow_extended) const {
	int s = size();
	CharString cs;
	if (s == 0 || cs.resize(s) != OK) {
		return cs;
	}
	char *dst = cs._ptrw();
	const CharType *src = ptr();
	for (int i = 0; i < s; i++) {
		dst[i] = (char)src[i];
	}
	return cs;
}

/**************************************************************************/
// [SECTION] Hashes and MD5
/**************************************************************************/

// djb2: h = h * 33 + c, the element read as a signed code (a negative code
// subtracts); 32 bits wrap around.

uint32_t String::hash(const char *p_cstr) {
	uint32_t hashv = 5381;
	if (!p_cstr) {
		return hashv;
	}
	for (const char *c = p_cstr; *c; c++) {
		hashv = ((hashv << 5) + hashv) + (uint32_t)_sext(*c);
	}
	return hashv;
}

uint32_t String::hash(const char *p_cstr, int p_len) {
	uint32_t hashv = 5381;
	for (int i = 0; i < p_len; i++) {
		hashv = ((hashv << 5) + hashv) + (uint32_t)_sext(p_cstr[i]);
	}
	return hashv;
}

uint32_t String::hash(const CharType *p_cstr) {
	uint32_t hashv = 5381;
	if (!p_cstr) {
		return hashv;
	}
	for (const CharType *c = p_cstr; *c; c++) {
		hashv = ((hashv << 5) + hashv) + (uint32_t)*c;
	}
	return hashv;
}

// Four elements per step: h * 33^4 + c0 * 33^3 + c1 * 33^2 + c2 * 33 + c3 is
// the same value modulo 2^32 as four single steps, with a shorter chain of
// dependent multiplications.
static inline uint32_t _hash_elements(uint32_t p_hash, const CharType *p_str, int p_len) {
	const uint32_t m1 = 33, m2 = 33 * 33, m3 = 33 * 33 * 33, m4 = 33u * 33u * 33u * 33u;
	int i = 0;
	for (; i + 4 <= p_len; i += 4) {
		p_hash = p_hash * m4 + (uint32_t)p_str[i] * m3 + (uint32_t)p_str[i + 1] * m2 + (uint32_t)p_str[i + 2] * m1 + (uint32_t)p_str[i + 3];
	}
	for (; i < p_len; i++) {
		p_hash = p_hash * 33 + (uint32_t)p_str[i];
	}
	return p_hash;
}

uint32_t String::hash(const CharType *p_cstr, int p_len) {
	if (!p_cstr || p_len <= 0) {
		return 5381;
	}
	return _hash_elements(5381, p_cstr, p_len);
}

uint32_t String::hash() const {
	// Once found, the hash stays in the block until the text is written
	// (core/vector.h): a key looked up again and again, or read and then
	// stored, is hashed once. 0 means not known, so a text whose hash is 0
	// is hashed every time.
	const uint32_t known = _cowdata._get_known_hash();
	if (known) {
		return known;
	}
	const uint32_t hashv = _hash_text();
	_cowdata._set_known_hash(hashv);
	return hashv;
}

uint32_t String::_hash_text() const {
	// Up to the first 0 element: four at a time while none of them is 0.
	const uint32_t m1 = 33, m2 = 33 * 33, m3 = 33 * 33 * 33, m4 = 33u * 33u * 33u * 33u;
	int len = length();
	const CharType *c = c_str();
	uint32_t hashv = 5381;
	int i = 0;
	for (; i + 4 <= len; i += 4) {
		if (!c[i] | !c[i + 1] | !c[i + 2] | !c[i + 3]) {
			break;
		}
		hashv = hashv * m4 + (uint32_t)c[i] * m3 + (uint32_t)c[i + 1] * m2 + (uint32_t)c[i + 2] * m1 + (uint32_t)c[i + 3];
	}
	for (; i < len && c[i]; i++) {
		hashv = hashv * 33 + (uint32_t)c[i];
	}
	return hashv;
}

uint64_t String::hash64() const {
	uint64_t hashv = 5381;
	for (const CharType *c = c_str(); *c; c++) {
		hashv = ((hashv << 5) + hashv) + (uint64_t)(int64_t)*c;
	}
	return hashv;
}

String String::md5(const uint8_t *p_md5) {
	static const char hex[] = "0123456789abcdef";
	CharType digits[33];
	for (int i = 0; i < 16; i++) {
		digits[i * 2] = hex[p_md5[i] >> 4];
		digits[i * 2 + 1] = hex[p_md5[i] & 0xF];
	}
	digits[32] = 0;
	return String(digits, 32);
}

static void _md5_of_utf8(const String &p_str, uint8_t r_digest[16]) {
	CharString cs = p_str.utf8();
	MD5_CTX ctx;
	MD5Init(&ctx);
	MD5Update(&ctx, (const uint8_t *)cs.get_data(), (uint32_t)cs.length());
	MD5Final(&ctx);
	memcpy(r_digest, ctx.digest, 16);
}

String String::md5_text() const {
	uint8_t digest[16];
	_md5_of_utf8(*this, digest);
	return md5(digest);
}

Vector<uint8_t> String::md5_buffer() const {
	uint8_t digest[16];
	_md5_of_utf8(*this, digest);
	Vector<uint8_t> ret;
	if (ret.resize(16) == OK) {
		memcpy(&ret[0], digest, 16);
	}
	return ret;
}
