#pragma once

// A file kept on disk encrypted with AES-256, read and written in the clear.
//
// This is obfuscation, not protection: the format is fixed and uses ECB (equal
// plain blocks give equal cipher blocks, and blocks can be moved around) with
// an unkeyed MD5 of the plain content stored in the clear, which tells a wrong
// key from a right one but authenticates nothing. Anyone holding the key, for
// instance from a shipped executable, reads the content.
//
// Layout, integers little-endian:
//
//   0    4    "OVEC"
//   4    4    mode word, 1
//   8    16   MD5 of the plain content
//   24   8    plain length L
//   32   P    the content zero-filled to P (L rounded up to 16), each
//             16-byte block encrypted on its own under the 32-byte key
//
// The caller opens the base file and hands it over with open_and_parse; the
// wrapper then owns it. A reader decrypts and checks everything at open; a
// writer keeps the content in memory and encrypts and writes it at close,
// after which get_error reports ERR_FILE_CANT_WRITE when the base file did
// not take all of it. The key is never printed.

#include <cstdint>

#include "core/os/file_access.h"
#include "core/ustring.h"
#include "core/vector.h"

class FileAccessEncrypted : public FileAccess {
public:
	enum Mode : int32_t {
		MODE_DECRYPT,
		MODE_ENCRYPT_AES256,
		MODE_MAX
	};

private:
	Mode mode = MODE_MAX;
	Vector<uint8_t> key;
	bool writing = false;
	FileAccess *file = nullptr;
	uint64_t base = 0;
	uint32_t length = 0;
	Vector<uint8_t> data;
	mutable uint32_t pos = 0;
	mutable bool eofn = false;
	Error close_error = OK;

protected:
	Error _open(const String &, int) override { return OK; }
	uint64_t _get_modified_time(const String &) override { return 0; }

public:
	Error open_and_parse(FileAccess *p_base, const Vector<uint8_t> &p_key, Mode p_mode);
	// The key is the 32 hexadecimal digits of the password's MD5, as text.
	Error open_and_parse_password(FileAccess *p_base, const String &p_key, Mode p_mode);

	// The key of encrypted compiled scripts (".ove"), set when the engine is
	// configured (ORVANE_SCRIPT_ENCRYPTION_KEY, 64 hexadecimal digits); no
	// default is built in. ERR_UNCONFIGURED, reported, in a build without it.
	static Error get_script_encryption_key(Vector<uint8_t> *r_key);

	void close() override;
	bool is_open() const override;

	void seek(size_t p_position) override;
	void seek_end(int64_t p_position = 0) override;
	size_t get_pos() const override;
	size_t get_len() const override;

	bool eof_reached() const override;

	uint8_t get_8() const override;
	int get_buffer(uint8_t *p_dst, int p_length) const override;

	Error get_error() const override;

	void store_8(uint8_t p_dest) override;
	void store_buffer(const uint8_t *p_src, int p_length) override;

	bool file_exists(const String &p_name) override;

	FileAccessEncrypted() {}
	~FileAccessEncrypted() override;
};
