// FileAccessEncrypted::open_and_parse on arbitrary bytes under a fixed key.
// Whatever it accepts must write back, under the same key, to the bytes it
// read (the header and every block holding only content; the zero fill of a
// last partial block is not checked on reading), and must read to its length
// and then report the end.

#include "core/io/file_access_encrypted.h"
#include "fuzz/fuzz_pack_setup.h"

#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
	fuzz_memory_files_setup();
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	Vector<uint8_t> key;
	key.resize(32);
	for (int i = 0; i < 32; i++) {
		key.ptr()[i] = (uint8_t)(i * 7);
	}
	std::vector<uint8_t> input(p_data, p_data + p_size);
	FileAccessMemory *base = memnew(FileAccessMemory);
	base->open_custom(input.data(), (int)input.size());

	FileAccessEncrypted fe;
	if (fe.open_and_parse(base, key, FileAccessEncrypted::MODE_DECRYPT) != OK) {
		memdelete(base);
		return 0;
	}
	size_t len = fe.get_len();
	std::vector<uint8_t> plain(len);
	if ((size_t)fe.get_buffer(plain.data(), (int)len) != len || fe.eof_reached()) {
		abort();
	}
	fe.get_8();
	if (!fe.eof_reached() || fe.get_error() != ERR_FILE_EOF) {
		abort();
	}
	fe.close();

	size_t stored = 32 + (len + 15) / 16 * 16;
	std::vector<uint8_t> out(stored, 0xEE);
	FileAccessMemory *wbase = memnew(FileAccessMemory);
	wbase->open_custom(out.data(), (int)out.size());
	FileAccessEncrypted w;
	if (w.open_and_parse(wbase, key, FileAccessEncrypted::MODE_ENCRYPT_AES256) != OK) {
		abort();
	}
	w.store_buffer(plain.data(), (int)len);
	w.close();
	// The reader does not look at the zero fill of the last block, so only
	// the header and the whole blocks must match byte for byte.
	size_t whole = 32 + len / 16 * 16;
	if (w.get_error() != OK || memcmp(out.data(), p_data, whole) != 0) {
		abort();
	}
	return 0;
}
