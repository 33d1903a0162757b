// FileAccessCompressed reading arbitrary bytes: refused headers leave the
// wrapper closed; an opened file reads to its end (or to a reported
// ERR_FILE_CORRUPT), and when it reads whole, seeks read the same bytes again
// and writing the plain bytes back with the file's mode and block size
// produces a file that reads back equal.

#include "core/io/file_access_compressed.h"
#include "fuzz/fuzz_pack_setup.h"

#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
	fuzz_memory_files_setup();
	return 0;
}

static uint32_t le32(const uint8_t *p) {
	return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	fuzz_register("/fuzz.cmp", p_data, p_size);
	FileAccessCompressed fc;
	if (fc.reopen("/fuzz.cmp", FileAccess::READ) != OK) {
		if (fc.is_open()) {
			abort();
		}
		return 0;
	}
	size_t len = fc.get_len();
	std::vector<uint8_t> plain(len);
	int got = fc.get_buffer(plain.data(), (int)len);
	if (fc.get_error() == ERR_FILE_CORRUPT) {
		return 0;
	}
	if ((size_t)got != len) {
		abort();
	}
	fuzz_check_seeks(&fc, p_data, p_size);
	fc.close();

	// Write the plain bytes back with the header's mode and block size.
	Compression::Mode mode = (Compression::Mode)le32(p_data + 4);
	int block = (int)le32(p_data + 8);
	size_t blocks = len / (size_t)block + 1;
	size_t room = 20 + 4 * blocks + blocks * (size_t)Compression::get_max_compressed_buffer_size(block, mode);
	if (room > (64u << 20)) {
		return 0;
	}
	Vector<uint8_t> space;
	space.resize((int)room);
	FileAccessMemory::register_file("/fuzz.out", space);
	FileAccessCompressed w;
	w.configure("OCMP", mode, block);
	if (w.reopen("/fuzz.out", FileAccess::WRITE) != OK) {
		abort();
	}
	for (uint8_t b : plain) {
		w.store_8(b);
	}
	w.close();
	FileAccessCompressed r;
	if (r.reopen("/fuzz.out", FileAccess::READ) != OK || r.get_len() != len) {
		abort();
	}
	std::vector<uint8_t> again(len);
	if ((size_t)r.get_buffer(again.data(), (int)len) != len || again != plain) {
		abort();
	}
	return 0;
}
