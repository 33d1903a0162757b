/*
 * Turns a path into an open file and builds larger values, text and whole-file helpers on the
 * virtual byte operations. open first asks the loaded packs, unless writing is requested, then
 * create_for_path picks a kind by prefix, create makes the object through the registered function
 * and _open does the opening. The static create_func table must therefore be filled through
 * make_default before a disk path is opened. Wider reads and writes split down to get_8 and
 * store_8, and the text and record helpers use the same calls, so position and end flag are shared
 * by them all.
 */
#include "core/os/file_access.h"

#include <cstring>

#include "core/globals.h"
#include "core/io/file_access_pack.h"
#include "core/md5.h"
#include "core/os/os.h"

FileAccess::CreateFunc FileAccess::create_func[ACCESS_MAX] = { nullptr, nullptr, nullptr };

bool FileAccess::backup_save = false;

FileAccess *FileAccess::create(AccessType p_access) {
	CHECK_INDEX_V(p_access, ACCESS_MAX, nullptr);
	// An empty slot is refused here, so a kind that has no registered implementation yields null,
	// which open reports as ERR_UNAVAILABLE.
	CHECK_COND_V(!create_func[p_access], nullptr);

	FileAccess *ret = create_func[p_access]();
	ret->_set_access_type(p_access);
	return ret;
}

bool FileAccess::exists(const String &p_name) {
	if (PackedData::get_singleton() && PackedData::get_singleton()->has_packed_file(p_name)) {
		return true;
	}

	// Outside the packs, existing means that the file can be opened for reading; one that is there
	// but cannot be opened counts as absent.
	FileAccess *f = open(p_name, READ);
	if (!f) {
		return false;
	}
	memdelete(f);
	return true;
}

void FileAccess::_set_access_type(AccessType p_access) {
	_access_type = p_access;
}

FileAccess *FileAccess::create_for_path(const String &p_path) {
	if (p_path.begins_with("res://")) {
		return create(ACCESS_RESOURCES);
	} else if (p_path.begins_with("user://")) {
		return create(ACCESS_USERDATA);
	}
	return create(ACCESS_FILESYSTEM);
}

// Works on this same object, so the packs are not searched and the access kind stays as create set
// it.
Error FileAccess::reopen(const String &p_path, int p_mode_flags) {
	return _open(p_path, p_mode_flags);
}

FileAccess *FileAccess::open(const String &p_path, int p_mode_flags, Error *r_error) {
	// Packed files are read-only: a write, or a read-write open, always goes
	// to the disk.
	if (!(p_mode_flags & WRITE) && PackedData::get_singleton() && !PackedData::get_singleton()->is_disabled()) {
		FileAccess *ret = PackedData::get_singleton()->open_packed_file(p_path);
		// A null result means no pack served the path, and the search goes on to the disk.
		if (ret) {
			if (r_error) {
				*r_error = OK;
			}
			return ret;
		}
	}

	FileAccess *ret = create_for_path(p_path);
	if (!ret) {
		if (r_error) {
			*r_error = ERR_UNAVAILABLE;
		}
		return nullptr;
	}
	Error err = ret->_open(p_path, p_mode_flags);
	if (r_error) {
		*r_error = err;
	}
	if (err != OK) {
		// The object is freed on failure, so the caller never receives a file that did not open
		// and has nothing to release.
		memdelete(ret);
		ret = nullptr;
	}
	return ret;
}

FileAccess::CreateFunc FileAccess::get_create_func(AccessType p_access) {
	CHECK_INDEX_V(p_access, ACCESS_MAX, nullptr);
	return create_func[p_access];
}

String _map_engine_path(const String &p_path, int p_access) {
	if (p_access == FileAccess::ACCESS_RESOURCES) {
		if (Globals::get_singleton() && p_path.begins_with("res://")) {
			String resource_path = Globals::get_singleton()->get_resource_path();
			if (resource_path != "") {
				return p_path.replace("res:/", resource_path);
			}
			// Without a resource path the whole prefix goes, leaving the relative path "a.png".
			return p_path.replace("res://", "");
		}
	} else if (p_access == FileAccess::ACCESS_USERDATA) {
		if (p_path.begins_with("user://")) {
			String data_dir = OS::get_singleton()->get_data_dir();
			if (data_dir != "") {
				return p_path.replace("user:/", data_dir);
			}
			return p_path.replace("user://", "");
		}
	}
	return p_path;
}

String FileAccess::fix_path(const String &p_path) const {
	return _map_engine_path(p_path.replace("\\", "/"), _access_type);
}

// --- Multi-byte values ---

uint16_t FileAccess::get_16() const {
	uint8_t a = get_8();
	uint8_t b = get_8();
	// The bytes 12 34 (hexadecimal) give 0x3412 as they stand and 0x1234 after the swap.
	if (endian_swap) {
		SWAP(a, b);
	}
	return (uint16_t)(((uint16_t)b << 8) | a);
}

uint32_t FileAccess::get_32() const {
	uint16_t a = get_16();
	uint16_t b = get_16();
	// get_16 has already swapped the bytes inside each half, so exchanging the halves completes
	// the reversal: 12 34 56 78 gives 0x1234 and 0x5678, then 0x12345678.
	if (endian_swap) {
		SWAP(a, b);
	}
	return ((uint32_t)b << 16) | a;
}

uint64_t FileAccess::get_64() const {
	uint32_t a = get_32();
	uint32_t b = get_32();
	if (endian_swap) {
		SWAP(a, b);
	}
	return ((uint64_t)b << 32) | a;
}

float FileAccess::get_float() const {
	uint32_t bits = get_32();
	float f;
	// Copies the bit pattern; an assignment would convert the integer's numeric value instead.
	// Byte order was already settled in get_32.
	memcpy(&f, &bits, 4);
	return f;
}

double FileAccess::get_double() const {
	uint64_t bits = get_64();
	double d;
	memcpy(&d, &bits, 8);
	return d;
}

float FileAccess::get_real() const {
	if (real_is_double) {
		return (float)get_double();
	}
	return get_float();
}

void FileAccess::store_16(uint16_t p_dest) {
	uint8_t a = p_dest & 0xFF;
	uint8_t b = p_dest >> 8;
	// Mirrors get_16: 0x1234 is written as 34 12, or as 12 34 with the swap. Both sides must
	// change together or stored files no longer read back.
	if (endian_swap) {
		SWAP(a, b);
	}
	store_8(a);
	store_8(b);
}

void FileAccess::store_32(uint32_t p_dest) {
	uint16_t a = p_dest & 0xFFFF;
	uint16_t b = p_dest >> 16;
	if (endian_swap) {
		SWAP(a, b);
	}
	store_16(a);
	store_16(b);
}

void FileAccess::store_64(uint64_t p_dest) {
	uint32_t a = p_dest & 0xFFFFFFFF;
	uint32_t b = p_dest >> 32;
	if (endian_swap) {
		SWAP(a, b);
	}
	store_32(a);
	store_32(b);
}

void FileAccess::store_float(float p_dest) {
	uint32_t bits;
	memcpy(&bits, &p_dest, 4);
	store_32(bits);
}

void FileAccess::store_double(double p_dest) {
	uint64_t bits;
	memcpy(&bits, &p_dest, 8);
	store_64(bits);
}

void FileAccess::store_real(float p_real) {
	store_float(p_real);
}

// --- Buffers and text ---

int FileAccess::get_buffer(uint8_t *p_dst, int p_length) const {
	if (p_length <= 0) {
		return 0;
	}
	CHECK_NULL_V(p_dst, -1);
	// The end test comes before each read, so a read that fails and raises
	// the end flag is still counted.
	for (int i = 0; i < p_length; i++) {
		if (eof_reached()) {
			return i;
		}
		p_dst[i] = get_8();
	}
	return p_length;
}

String FileAccess::get_line() const {
	Vector<char> line;
	uint8_t c = get_8();
	// The flag is tested after each read and before the byte is used, so the value of a failed
	// read is never appended, while a last line without a break is kept. A blank line and the end
	// of the file both return ""; eof_reached tells them apart.
	while (!eof_reached()) {
		if (c == '\n' || c == '\0') {
			break;
		}
		if (c != '\r') {
			line.push_back((char)c);
		}
		c = get_8();
	}
	if (line.size() == 0) {
		return String();
	}
	return String::utf8(line.ptr(), line.size());
}

static int _count_quotes(const String &p_text) {
	int count = 0;
	const CharType *s = p_text.ptr();
	for (int i = 0; i < p_text.length(); i++) {
		if (s[i] == '"') {
			count++;
		}
	}
	return count;
}

Vector<String> FileAccess::get_csv_line() const {
	// A quoted field may span lines: keep appending lines (without their line
	// break) while the quote count is odd, but never past the end of the file.
	String line;
	int quotes = 0;
	do {
		String next = get_line();
		// The count runs over all joined lines. A doubled quote adds two and leaves the parity
		// alone, so only an unclosed field asks for another line.
		quotes += _count_quotes(next);
		line += next;
	} while ((quotes & 1) && !eof_reached());

	Vector<String> strings;
	bool in_quote = false;
	String current;
	const CharType *s = line.ptr();
	int len = line.length();
	for (int i = 0; i < len; i++) {
		CharType c = s[i];
		if (!in_quote && c == ',') {
			strings.push_back(current);
			current = String();
		} else if (c == '"') {
			// A doubled quote stands for one literal quote and the second is skipped: "say ""hi"""
			// becomes say "hi". A single quote only opens or closes quoting, which is what keeps
			// the comma in "b,c" from splitting.
			if (i + 1 < len && s[i + 1] == '"') {
				current += '"';
				i++;
			} else {
				in_quote = !in_quote;
			}
		} else {
			current += c;
		}
	}
	// The last field has no comma after it and is added here, so an empty line gives one empty
	// string, not an empty list.
	strings.push_back(current);
	return strings;
}

void FileAccess::store_string(const String &p_string) {
	if (p_string.length() == 0) {
		return;
	}
	CharString cs = p_string.utf8();
	store_buffer((const uint8_t *)cs.ptr(), cs.length());
}

void FileAccess::store_line(const String &p_line) {
	store_string(p_line);
	store_8('\n');
}

void FileAccess::store_pascal_string(const String &p_string) {
	CharString cs = p_string.utf8();
	// The prefix counts UTF-8 bytes, not characters, since the reader uses it as a byte count. An
	// empty string is stored as the prefix alone.
	store_32(cs.length());
	store_buffer((const uint8_t *)cs.ptr(), cs.length());
}

String FileAccess::get_pascal_string() {
	uint32_t sl = get_32();
	if (sl == 0 || eof_reached()) {
		return String();
	}
	// The length comes from the file: refuse one that claims more bytes than
	// are left before allocating anything.
	size_t pos = get_pos();
	size_t len = get_len();
	// pos > len is tested before the subtraction, which is unsigned and would wrap to a huge
	// value. At position 10 of 50 bytes, a length of up to 40 is accepted.
	CHECK_COND_V(sl > INT32_MAX || pos > len || (uint64_t)sl > (uint64_t)(len - pos), String());

	Vector<char> buf;
	CHECK_COND_V(buf.resize((int)sl) != OK, String());
	int got = get_buffer((uint8_t *)&buf[0], (int)sl);
	if (got <= 0) {
		return String();
	}
	String ret;
	ret.parse_utf8(buf.ptr(), got);
	return ret;
}

void FileAccess::store_buffer(const uint8_t *p_src, int p_length) {
	if (p_length <= 0) {
		return;
	}
	CHECK_NULL(p_src);
	for (int i = 0; i < p_length; i++) {
		store_8(p_src[i]);
	}
}

// --- Whole files ---

Vector<uint8_t> FileAccess::get_file_as_array(const String &p_file) {
	FileAccess *f = FileAccess::open(p_file, READ);
	CHECK_COND_V(!f, Vector<uint8_t>());
	Vector<uint8_t> data;
	size_t len = f->get_len();
	if (len > (size_t)INT32_MAX || data.resize((int)len) != OK) {
		// The error macro returns from the function, so the file has to be freed before it.
		memdelete(f);
		FAIL_NOW_V(Vector<uint8_t>());
	}
	if (len > 0) {
		int got = f->get_buffer(&data[0], (int)len);
		if (got >= 0 && got < (int)len) {
			data.resize(got);
		}
	}
	memdelete(f);
	return data;
}

String FileAccess::get_md5(const String &p_file) {
	FileAccess *f = FileAccess::open(p_file, READ);
	if (!f) {
		return String();
	}

	MD5_CTX md5;
	MD5Init(&md5);

	const int CHUNK = 32768;
	uint8_t *buf = (uint8_t *)Memory::alloc_static(CHUNK, "");
	if (!buf) {
		memdelete(f);
		return String();
	}
	while (true) {
		int br = f->get_buffer(buf, CHUNK);
		if (br > 0) {
			MD5Update(&md5, buf, br);
		}
		// A short chunk ends the loop, as do 0 and -1; a full one always leads to another read.
		if (br < CHUNK) {
			break;
		}
	}
	Memory::free_static(buf);
	MD5Final(&md5);
	memdelete(f);
	return String::md5(md5.digest);
}

uint64_t FileAccess::get_modified_time(const String &p_file) {
	// Asks the disk implementation directly, without opening the file or searching the packs; 0 is
	// returned when no object can be made.
	FileAccess *fa = create_for_path(p_file);
	CHECK_COND_V(!fa, 0);
	uint64_t mt = fa->_get_modified_time(p_file);
	memdelete(fa);
	return mt;
}

FileAccess::FileAccess() {}

FileAccessRef::~FileAccessRef() {
	// Null is allowed, so the result of a failed open can be wrapped and tested.
	if (f) {
		memdelete(f);
	}
}
