/*
 * Keeps the whole plain content in data and converts it only at the two ends: open_and_parse
 * decrypts and verifies a file for reading, and close hashes, pads, encrypts and writes the
 * content of a writer. In between, seeks, reads and stores work on data and pos alone and do not
 * touch the base file. The writing flag decides which operations are accepted, and close_error
 * carries a failed store through to close and get_error.
 */
#include "core/io/file_access_encrypted.h"

#include <climits>
#include <cstring>

#include <openssl/evp.h>

#include "core/error_macros.h"
#include "core/md5.h"
#include "core/print_string.h"

// Whether the base file took every byte so far. End of file is no write
// error: a file written exactly to its end (a memory file) reports it.
static bool encrypted_write_ok(const FileAccess *p_file) {
	Error err = p_file->get_error();
	return err == OK || err == ERR_FILE_EOF;
}

static const uint32_t COMP_MAGIC = 0x4345564F; // "OVEC" read as a little-endian word

// AES-256 in ECB over whole 16-byte blocks, in place. False when the cipher
// cannot be set up.
static bool aes256_ecb(uint8_t *p_data, int p_size, const uint8_t *p_key, bool p_encrypt) {
	// Empty content has no blocks, so it needs no cipher.
	if (p_size == 0) {
		return true;
	}
	EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
	if (!ctx) {
		return false;
	}
	int out = 0;
	bool ok = EVP_CipherInit_ex(ctx, EVP_aes_256_ecb(), nullptr, p_key, nullptr, p_encrypt ? 1 : 0) == 1;
	// Padding is switched off because the caller already supplies whole blocks; otherwise
	// encryption would add a block and decryption would expect one. The output size must then
	// equal the input size, as the next line checks.
	ok = ok && EVP_CIPHER_CTX_set_padding(ctx, 0) == 1;
	ok = ok && EVP_CipherUpdate(ctx, p_data, &out, p_data, p_size) == 1 && out == p_size;
	EVP_CIPHER_CTX_free(ctx);
	return ok;
}

// Hashes the first p_len bytes. With a length of 0 the update is skipped and the digest is that of
// the empty message.
static void md5_of(const Vector<uint8_t> &p_data, int p_len, uint8_t r_digest[16]) {
	MD5_CTX md5;
	MD5Init(&md5);
	if (p_len > 0) {
		MD5Update(&md5, p_data.ptr(), (uint32_t)p_len);
	}
	MD5Final(&md5);
	memcpy(r_digest, md5.digest, 16);
}

// For writing, takes over p_base at once and leaves it untouched until close. For reading, file is
// set only after the digest has matched, so on any error return p_base still belongs to the
// caller.
Error FileAccessEncrypted::open_and_parse(FileAccess *p_base, const Vector<uint8_t> &p_key, Mode p_mode) {
	CHECK_COND_V(file != nullptr, ERR_ALREADY_IN_USE);
	CHECK_COND_V(!p_base, ERR_INVALID_PARAMETER);
	CHECK_COND_V(p_key.size() != 32, ERR_INVALID_PARAMETER);

	pos = 0;
	eofn = false;
	close_error = OK;

	if (p_mode == MODE_ENCRYPT_AES256) {
		data.clear();
		writing = true;
		file = p_base;
		mode = p_mode;
		key = p_key;
		return OK;
	}
	if (p_mode != MODE_DECRYPT) {
		return OK;
	}

	writing = false;
	key = p_key;
	uint32_t magic = p_base->get_32();
	print_line("MAGIC: " + itos(magic));
	CHECK_COND_V(magic != COMP_MAGIC, ERR_FILE_UNRECOGNIZED);
	uint32_t stored_mode = p_base->get_32();
	CHECK_INDEX_V(stored_mode, MODE_MAX, ERR_FILE_CORRUPT);
	// Mode 0 is the value that asks for reading and is not written to a file.
	CHECK_COND_V(stored_mode == 0, ERR_FILE_CORRUPT);
	mode = (Mode)stored_mode;
	print_line("MODE: " + itos(mode));

	uint8_t md5d[16];
	p_base->get_buffer(md5d, 16);
	uint64_t plain_len = p_base->get_64();
	base = p_base->get_pos();
	// In 64 bits: a length beyond what a vector holds, or beyond the file,
	// is damage, not a reason to allocate.
	uint64_t file_len = p_base->get_len();
	// The margin of 15 lets the rounding below stay within int. Testing base first keeps the
	// unsigned subtraction from wrapping.
	CHECK_COND_V(plain_len > (uint64_t)INT32_MAX - 15 || base > file_len || file_len - base < plain_len, ERR_FILE_CORRUPT);
	length = (uint32_t)plain_len;

	// A plain length of 20 is stored as 32 bytes; one that is already a multiple of 16 gets no
	// extra block.
	int ds = (int)((length + 15) / 16 * 16);
	Vector<uint8_t> body;
	CHECK_COND_V(body.resize(ds) != OK, ERR_OUT_OF_MEMORY);
	int blen = ds > 0 ? p_base->get_buffer(body.ptr(), ds) : 0;
	// The check above covers only the plain length, so a file cut off within the zero fill is
	// caught here.
	CHECK_COND_V(blen != ds, ERR_FILE_CORRUPT);
	CHECK_COND_V(!aes256_ecb(body.ptr(), ds, key.ptr(), false), ERR_BUG);
	// Drops the zero fill before hashing, since the stored digest covers the plain content only.
	body.resize((int)length);

	uint8_t digest[16];
	md5_of(body, (int)length, digest);
	CHECK_COND_V(memcmp(digest, md5d, 16) != 0, ERR_FILE_CORRUPT);

	data = body;
	file = p_base;
	return OK;
}

// Each of the 32 digits of the digest text becomes one key byte by its character code, which gives
// the 32 bytes open_and_parse asks for. Decoding the digits as hexadecimal would give 16.
Error FileAccessEncrypted::open_and_parse_password(FileAccess *p_base, const String &p_key, Mode p_mode) {
	String cs = p_key.md5_text();
	CHECK_COND_V(cs.length() != 32, ERR_INVALID_PARAMETER);
	Vector<uint8_t> key_md5;
	key_md5.resize(32);
	for (int i = 0; i < 32; i++) {
		key_md5.ptr()[i] = (uint8_t)cs[i];
	}
	return open_and_parse(p_base, key_md5, p_mode);
}

static int hex_digit(char c) {
	if (c >= '0' && c <= '9') {
		return c - '0';
	}
	if (c >= 'a' && c <= 'f') {
		return c - 'a' + 10;
	}
	if (c >= 'A' && c <= 'F') {
		return c - 'A' + 10;
	}
	return -1;
}

// Accepts exactly 64 hexadecimal digits, in either case, and leaves r_key unchanged when the check
// fails.
Error FileAccessEncrypted::get_script_encryption_key(Vector<uint8_t> *r_key) {
	CHECK_NULL_V(r_key, ERR_INVALID_PARAMETER);
#ifdef ORVANE_SCRIPT_ENCRYPTION_KEY
	const char *hex = ORVANE_SCRIPT_ENCRYPTION_KEY;
#else
	const char *hex = "";
#endif
	bool valid = strlen(hex) == 64;
	// Stops at the first bad digit; the length test comes first, so that no index passes the end
	// of the string.
	for (int i = 0; valid && i < 64; i++) {
		valid = hex_digit(hex[i]) >= 0;
	}
	if (!valid) {
		EXPLAIN("This build has no script encryption key, so encrypted scripts (\".ove\") cannot be loaded; configure with -DORVANE_SCRIPT_ENCRYPTION_KEY=<64 hexadecimal digits>.");
		FAIL_NOW_V(ERR_UNCONFIGURED);
	}
	r_key->resize(32);
	for (int i = 0; i < 32; i++) {
		// Two digits make one byte, high half first: "3f" becomes 3 * 16 + 15 = 63.
		r_key->ptr()[i] = (uint8_t)(hex_digit(hex[2 * i]) << 4 | hex_digit(hex[2 * i + 1]));
	}
	return OK;
}

// Does nothing when no file is open. A writer's header and body go out only here, and only if no
// store failed before and the encryption worked; otherwise the base file is closed without them
// and close_error is set.
void FileAccessEncrypted::close() {
	if (!file) {
		return;
	}
	if (writing) {
		int len = data.size();
		int padded = (len + 15) / 16 * 16;
		uint8_t digest[16];
		md5_of(data, len, digest);

		Vector<uint8_t> body;
		bool failed = close_error != OK || body.resize(padded) != OK;
		if (!failed && padded > 0) {
			// The fill bytes must be zero to match the layout, and they are encrypted along with
			// the content.
			memset(body.ptr(), 0, padded);
			if (len > 0) {
				memcpy(body.ptr(), data.ptr(), len);
			}
			failed = !aes256_ecb(body.ptr(), padded, key.ptr(), true);
		}
		if (!failed) {
			file->store_32(COMP_MAGIC);
			file->store_32(mode);
			file->store_buffer(digest, 16);
			file->store_64((uint64_t)len);
			file->store_buffer(body.ptr(), padded);
		}
		failed = failed || !encrypted_write_ok(file);
		file->close();
		// Checked on both sides of the close, for an error that appears only while closing.
		failed = failed || !encrypted_write_ok(file);
		close_error = failed ? ERR_FILE_CANT_WRITE : OK;
	} else {
		file->close();
	}
	memdelete(file);
	file = nullptr;
	data.clear();
}

bool FileAccessEncrypted::is_open() const {
	return file != nullptr;
}

// A position past the end is moved back to the end rather than refused, so a writer cannot leave a
// gap in the content.
void FileAccessEncrypted::seek(size_t p_position) {
	uint32_t len = (uint32_t)data.size();
	pos = p_position > len ? len : (uint32_t)p_position;
	eofn = false;
}

void FileAccessEncrypted::seek_end(int64_t p_position) {
	int64_t target = (int64_t)data.size() + p_position;
	// An offset reaching before the start lands on 0.
	seek(target < 0 ? 0 : (size_t)target);
}

size_t FileAccessEncrypted::get_pos() const {
	return pos;
}

size_t FileAccessEncrypted::get_len() const {
	return (size_t)data.size();
}

bool FileAccessEncrypted::eof_reached() const {
	return eofn;
}

uint8_t FileAccessEncrypted::get_8() const {
	CHECK_COND_V(writing, 0);
	// The end is flagged by a read that finds nothing, not by the one that takes the last byte.
	if (pos >= (uint32_t)data.size()) {
		eofn = true;
		return 0;
	}
	return data[pos++];
}

int FileAccessEncrypted::get_buffer(uint8_t *p_dst, int p_length) const {
	CHECK_COND_V(writing, 0);
	CHECK_COND_V(p_length < 0, 0);
	uint32_t left = (uint32_t)data.size() - pos;
	int to_copy = (uint32_t)p_length < left ? p_length : (int)left;
	if (to_copy > 0) {
		CHECK_NULL_V(p_dst, 0);
		memcpy(p_dst, data.ptr() + pos, to_copy);
		pos += (uint32_t)to_copy;
	}
	// A short read still delivers what was left and flags the end.
	if (to_copy < p_length) {
		eofn = true;
	}
	return to_copy;
}

// A failed write takes precedence over end of file, and it stays until the next open_and_parse.
Error FileAccessEncrypted::get_error() const {
	if (close_error != OK) {
		return close_error;
	}
	return eofn ? ERR_FILE_EOF : OK;
}

// Overwrites inside the content and appends at its end.
void FileAccessEncrypted::store_8(uint8_t p_dest) {
	CHECK_COND(!writing);
	if (pos < (uint32_t)data.size()) {
		data.ptr()[pos] = p_dest;
		pos++;
	} else if (pos == (uint32_t)data.size()) {
		if (data.push_back(p_dest)) {
			// close will see this and write nothing, as the content is missing a byte.
			close_error = ERR_FILE_CANT_WRITE;
			return;
		}
		pos++;
	}
}

void FileAccessEncrypted::store_buffer(const uint8_t *p_src, int p_length) {
	CHECK_COND(!writing);
	CHECK_COND(p_length < 0);
	CHECK_COND(!p_src && p_length > 0);
	if (pos < (uint32_t)data.size()) {
		// Byte by byte, because the data may run past the old end: with 10 bytes held and pos 8,
		// storing 5 overwrites 2 and appends 3.
		for (int i = 0; i < p_length; i++) {
			store_8(p_src[i]);
		}
	} else if (pos == (uint32_t)data.size()) {
		int64_t grown = (int64_t)data.size() + p_length;
		// The sum is made in 64 bits, and the limit leaves room for rounding up to 16 in close.
		if (grown > INT32_MAX - 15 || data.resize((int)grown) != OK) {
			close_error = ERR_FILE_CANT_WRITE;
			CHECK_COND(data.size() != grown);
		}
		if (p_length > 0) {
			memcpy(data.ptr() + pos, p_src, p_length);
		}
		pos += (uint32_t)p_length;
	}
}

bool FileAccessEncrypted::file_exists(const String &p_name) {
	FileAccess *fa = FileAccess::open(p_name, FileAccess::READ);
	if (!fa) {
		return false;
	}
	memdelete(fa);
	return true;
}

// An open writer is still encrypted and written here, but its result can no longer be read through
// get_error.
FileAccessEncrypted::~FileAccessEncrypted() {
	if (file) {
		close();
	}
}
