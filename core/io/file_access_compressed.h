#pragma once

// A file stored as independently compressed blocks; the wrapper owns the file
// it sits on. Layout, every integer a little-endian 32-bit word:
//
//   offset       size      content
//   0            4         magic ("OCMP" by default; "RSCC" for compressed
//                          binary resources)
//   4            4         mode (Compression::Mode of every block)
//   8            4         block size: plain bytes per block
//   12           4         total plain bytes
//   16           4 * N     compressed length of block 0 .. N-1
//   16 + 4 * N   sum       the blocks, back to back
//   end          4         the magic again (never read back)
//
// N = total / block size + 1: when the total is a multiple of the block size
// (0 included) the last block is empty and still stored. Block offsets follow
// from the lengths.
//
// A writer keeps the whole plain file in memory and compresses it on close;
// a reader holds one plain block and seeks anywhere. The reader checks the
// header and table against the file's size before it allocates anything, and
// a block that does not decode to its recorded size makes every later read
// fail with ERR_FILE_CORRUPT rather than hand out stale bytes. A writer whose
// output could not be written in full reports ERR_FILE_CANT_WRITE from
// get_error after close.

#include <cstdint>

#include "core/io/compression.h"
#include "core/os/file_access.h"
#include "core/ustring.h"
#include "core/vector.h"

class FileAccessCompressed : public FileAccess {
	struct ReadBlock {
		uint32_t compressed_size = 0;
		uint64_t offset = 0; // absolute, in the underlying file
	};

	Compression::Mode cmode = Compression::MODE_DEFLATE;
	bool writing = false;
	uint32_t block_size = 0;

	// Writing: the plain file so far.
	int64_t write_position = 0;
	int64_t write_max = 0;

	// Reading.
	mutable bool eof_flag = false;
	mutable bool end_reached = false;
	mutable Error read_error = OK; // sticky ERR_FILE_CORRUPT
	mutable Vector<uint8_t> compressed_block;
	mutable int current_block = 0;
	mutable uint32_t current_block_size = 0;
	mutable uint32_t block_position = 0;
	Vector<ReadBlock> block_table;
	uint32_t read_total = 0;

	Error close_error = OK; // what the last close of a writer found
	String magic = "OCMP";
	mutable Vector<uint8_t> plain_buffer;
	FileAccess *f = nullptr;

	bool _load_block(int p_block, bool p_seek) const;
	void _write_out();

protected:
	Error _open(const String &p_path, int p_mode_flags) override;
	uint64_t _get_modified_time(const String &p_file) override;

public:
	// Before opening: the magic (cut or space-padded to four characters), and
	// for a writer the mode and a block size of at least 1.
	void configure(const String &p_magic, Compression::Mode p_mode, int p_block_size);

	// Takes over p_file, positioned right after a magic its caller read, and
	// reads the header. On failure the file is deleted and the wrapper stays
	// closed.
	Error open_after_magic(FileAccess *p_file);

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

	bool file_exists(const String &p_name) override;

	FileAccessCompressed() {}
	~FileAccessCompressed() override;
};
