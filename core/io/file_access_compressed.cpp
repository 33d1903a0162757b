/*
 * Wraps a base file whose plain content is split into blocks compressed one by one. For writing,
 * store_8 fills plain_buffer and close has _write_out compress all of it; for reading,
 * open_after_magic checks the header and builds block_table, and _load_block decodes one block at
 * a time into plain_buffer for get_8 and get_buffer. Both directions share plain_buffer, cmode and
 * block_size, and the writing flag tells which is active. A failed block load stays in read_error
 * until the next open for reading.
 */
#include "core/io/file_access_compressed.h"

#include <cstring>

#include "core/error_macros.h"

// Whether the base file took every byte so far. End of file is no write
// error: a file written exactly to its end (a memory file) reports it.
static bool write_ok(const FileAccess *p_file) {
	Error err = p_file->get_error();
	return err == OK || err == ERR_FILE_EOF;
}

// Blocks above this many plain bytes are refused on both sides: a reader
// allocates one plain block up front, before any data says it is real.
static const uint32_t MAX_BLOCK_SIZE = 1 << 24;
static const int HEADER_SIZE = 16;
// The writer doubles its buffer up to this; larger files are refused.
static const int64_t MAX_WRITE_SIZE = (int64_t)1 << 30;

static bool valid_mode(int64_t p_mode) {
	return p_mode == Compression::MODE_FASTLZ || p_mode == Compression::MODE_DEFLATE;
}

// Leaves exactly four characters in magic, because _open compares four bytes and _write_out stores
// four: "AB" gains two spaces. A negative block size becomes 0, which _open refuses for a writer,
// instead of wrapping to a large unsigned value.
void FileAccessCompressed::configure(const String &p_magic, Compression::Mode p_mode, int p_block_size) {
	CharString cs = p_magic.ascii();
	String m;
	for (int i = 0; i < 4; i++) {
		m += i < cs.length() ? (CharType)(uint8_t)cs.get_data()[i] : (CharType)' ';
	}
	magic = m;
	cmode = p_mode;
	block_size = p_block_size > 0 ? (uint32_t)p_block_size : 0;
}

Error FileAccessCompressed::_open(const String &p_path, int p_mode_flags) {
	CHECK_COND_V(p_mode_flags == READ_WRITE, ERR_UNAVAILABLE);
	if (f) {
		close();
	}

	bool write = (p_mode_flags & WRITE) != 0;
	if (write) {
		// Refused before the target is touched: an unconfigured writer would
		// truncate the file and then have nothing valid to write.
		CHECK_COND_V(block_size < 1 || block_size > MAX_BLOCK_SIZE || !valid_mode(cmode), ERR_UNCONFIGURED);
	}

	Error err;
	FileAccess *fa = FileAccess::open(p_path, p_mode_flags, &err);
	if (!fa) {
		return err;
	}

	if (write) {
		f = fa;
		plain_buffer.clear();
		if (plain_buffer.resize(256) != OK) {
			memdelete(f);
			f = nullptr;
			return ERR_OUT_OF_MEMORY;
		}
		writing = true;
		write_position = 0;
		write_max = 0;
		close_error = OK;
		return OK;
	}

	uint8_t rmagic[4];
	CharString expected = magic.ascii();
	if (fa->get_buffer(rmagic, 4) != 4 || memcmp(rmagic, expected.get_data(), 4) != 0) {
		memdelete(fa);
		return ERR_FILE_UNRECOGNIZED;
	}
	// From here on open_after_magic owns fa and deletes it on failure, so this method must not.
	return open_after_magic(fa);
}

Error FileAccessCompressed::open_after_magic(FileAccess *p_file) {
	CHECK_NULL_V(p_file, ERR_INVALID_PARAMETER);
	if (f) {
		close();
	}
	f = p_file;
	writing = false;
	read_error = OK;
	close_error = OK;

	uint32_t mode_word = f->get_32();
	uint32_t bsize = f->get_32();
	uint32_t total = f->get_32();
	uint64_t table_start = f->get_pos();
	uint64_t file_len = f->get_len();

	// Everything is checked against the bytes the file holds, in 64 bits,
	// before the table or a block is allocated.
	bool bad = f->eof_reached() || !valid_mode(mode_word) || bsize < 1 || bsize > MAX_BLOCK_SIZE || total > (uint32_t)INT32_MAX;
	// A total of 10000 with blocks of 4096 gives 3 blocks, the last holding 1808 bytes; a total of
	// 8192 also gives 3, the last one empty.
	uint64_t count = bad ? 0 : (uint64_t)total / bsize + 1;
	// The first test keeps the unsigned subtraction in the second from wrapping.
	if (!bad && (table_start > file_len || count * 4 > file_len - table_start)) {
		bad = true;
	}
	if (!bad && block_table.resize((int)count) != OK) {
		bad = true;
	}

	// Blocks start right after the table, so each offset is the sum of the sizes before it. With
	// the header at the start of the file and 3 blocks, the first is at 16 + 12 = 28.
	uint64_t offset = table_start + count * 4;
	uint32_t largest = 0;
	for (uint64_t i = 0; !bad && i < count; i++) {
		uint32_t size = f->get_32();
		// A block may end exactly at the end of the file: the closing magic is not required here.
		if (size > file_len || offset + size > file_len) {
			bad = true;
			break;
		}
		ReadBlock &rb = block_table.ptr()[i];
		rb.compressed_size = size;
		rb.offset = offset;
		offset += size;
		// One buffer sized for the largest block serves every later load, so _load_block never
		// allocates it anew.
		if (size > largest) {
			largest = size;
		}
	}

	uint32_t plain_size = bsize < total ? bsize : total;
	if (!bad && (compressed_block.resize((int)largest) != OK || plain_buffer.resize((int)(plain_size > 0 ? plain_size : 1)) != OK)) {
		bad = true;
	}
	if (bad) {
		EXPLAIN("Corrupt compressed file header or block table.");
		block_table.clear();
		compressed_block.clear();
		plain_buffer.clear();
		memdelete(f);
		f = nullptr;
		CHECK_COND_V(bad, ERR_FILE_CORRUPT);
	}

	// The file's own mode and block size replace what configure set, and they stay in place after
	// close. Call configure again before using the same object to write.
	cmode = (Compression::Mode)mode_word;
	block_size = bsize;
	read_total = total;
	eof_flag = false;
	end_reached = false;
	block_position = 0;
	current_block = 0;
	if (!_load_block(0, true)) {
		// The header is sound; reads will report the bad block.
		return OK;
	}
	if (read_total == 0) {
		end_reached = true;
	}
	return OK;
}

// Decodes block p_block into plain_buffer and makes it current. Without p_seek the base file must
// already stand at the block's first byte, which holds when the block before it was the last one
// loaded, as the blocks lie back to back.
bool FileAccessCompressed::_load_block(int p_block, bool p_seek) const {
	const ReadBlock &rb = block_table[p_block];
	if (p_seek) {
		f->seek(rb.offset);
	}
	int n = (int)rb.compressed_size;
	bool last = p_block == block_table.size() - 1;
	// The last block holds only the remainder, which is 0 when the total is a multiple of the
	// block size.
	uint32_t plain = last ? read_total % block_size : block_size;

	current_block = p_block;
	current_block_size = plain;
	if (n > 0 && f->get_buffer(compressed_block.ptr(), n) != n) {
		read_error = ERR_FILE_CORRUPT;
	} else if (Compression::decompress(plain_buffer.ptr(), (int)plain, compressed_block.ptr(), n, cmode) != OK) {
		read_error = ERR_FILE_CORRUPT;
	}
	if (read_error != OK) {
		// With no bytes available, the readers stop at once instead of returning a partly decoded
		// block.
		current_block_size = 0;
		return false;
	}
	return true;
}

// Writes header, placeholder table, blocks and closing magic, then records in close_error whether
// all of it went well. An error already noted by store_8 skips the blocks, so that a shortened
// file is not reported as complete.
void FileAccessCompressed::_write_out() {
	bool failed = close_error != OK;
	CharString m = magic.ascii();
	f->store_buffer((const uint8_t *)m.get_data(), 4);
	f->store_32((uint32_t)cmode);
	f->store_32(block_size);
	f->store_32((uint32_t)write_max);

	int count = (int)(write_max / block_size + 1);
	// The compressed sizes are not known yet, so zeros hold their place until the blocks are
	// written.
	for (int i = 0; i < count; i++) {
		f->store_32(0);
	}

	Vector<uint32_t> sizes;
	Vector<uint8_t> scratch;
	failed = failed || sizes.resize(count) != OK;
	for (int i = 0; i < count && !failed; i++) {
		// For 10000 plain bytes in blocks of 4096, the blocks take 4096, 4096 and 1808 bytes.
		int plain = i == count - 1 ? (int)(write_max % block_size) : (int)block_size;
		int room = Compression::get_max_compressed_buffer_size(plain, cmode);
		if (room < 0 || scratch.resize(room) != OK) {
			failed = true;
			break;
		}
		int n = Compression::compress(scratch.ptr(), plain_buffer.ptr() + (int64_t)i * block_size, plain, cmode);
		if (n < 0) {
			failed = true;
			break;
		}
		f->store_buffer(scratch.ptr(), n);
		sizes.ptr()[i] = (uint32_t)n;
	}
	// A seek clears a disk file's error state: look before each one.
	failed = failed || !write_ok(f);

	if (!failed) {
		// Goes back over the zeros with the real sizes, then returns to the end for the closing
		// magic.
		f->seek(HEADER_SIZE);
		for (int i = 0; i < count; i++) {
			f->store_32(sizes[i]);
		}
		failed = !write_ok(f);
		f->seek_end();
		f->store_buffer((const uint8_t *)m.get_data(), 4);
		failed = failed || !write_ok(f);
	}
	f->close();
	// Looked at once more after closing, for an error that only shows up then.
	failed = failed || !write_ok(f);
	close_error = failed ? ERR_FILE_CANT_WRITE : OK;
}

// Does nothing when no file is open, so a second call is harmless. For a writer this is the point
// where the output is produced; its result stays in close_error, which get_error returns once f is
// null.
void FileAccessCompressed::close() {
	if (!f) {
		return;
	}
	if (writing) {
		_write_out();
		plain_buffer.clear();
		writing = false;
	} else {
		compressed_block.clear();
		plain_buffer.clear();
		block_table.clear();
	}
	memdelete(f);
	f = nullptr;
}

bool FileAccessCompressed::is_open() const {
	return f != nullptr;
}

void FileAccessCompressed::seek(size_t p_position) {
	CHECK_COND(!f);
	if (writing) {
		// A writer may go back to overwrite or stand at the end, but not beyond it, so the plain
		// data has no gaps.
		CHECK_COND(p_position > (uint64_t)write_max);
		write_position = (int64_t)p_position;
		return;
	}
	CHECK_COND(p_position > read_total);
	eof_flag = false;
	// The end needs no block: end_reached alone stops reads, and the loaded block stays current
	// for a later seek back.
	if (p_position == read_total) {
		end_reached = true;
		return;
	}
	end_reached = false;
	int block = (int)(p_position / block_size);
	// Moving within the current block only changes block_position. After a read error nothing is
	// loaded again.
	if (block != current_block || read_error != OK) {
		if (read_error == OK) {
			_load_block(block, true);
		}
	}
	block_position = (uint32_t)(p_position % block_size);
}

void FileAccessCompressed::seek_end(int64_t p_position) {
	CHECK_COND(!f);
	int64_t base = writing ? write_max : (int64_t)read_total;
	int64_t target = base + p_position;
	CHECK_COND(target < 0);
	// A positive offset passes the end and is refused by seek.
	seek((size_t)target);
}

size_t FileAccessCompressed::get_pos() const {
	CHECK_COND_V(!f, 0);
	if (writing) {
		return (size_t)write_position;
	}
	// A seek to the end leaves current_block where it was, so the block arithmetic below would
	// give a wrong position.
	if (end_reached) {
		return read_total;
	}
	return (size_t)current_block * block_size + block_position;
}

size_t FileAccessCompressed::get_len() const {
	CHECK_COND_V(!f, 0);
	return writing ? (size_t)write_max : (size_t)read_total;
}

bool FileAccessCompressed::eof_reached() const {
	CHECK_COND_V(!f, false);
	return writing ? false : eof_flag;
}

uint8_t FileAccessCompressed::get_8() const {
	CHECK_COND_V(writing, 0);
	CHECK_COND_V(!f, 0);
	// Only a read that finds no byte sets eof_flag; taking the last byte does not.
	if (end_reached || read_error != OK || block_position >= current_block_size) {
		eof_flag = true;
		return 0;
	}
	uint8_t ret = plain_buffer[block_position++];
	// The next block is loaded as soon as this one is used up, so a following read finds a byte,
	// an error or the end. If that load fails, the byte already taken is still returned and the
	// error shows on the next read.
	if (block_position == current_block_size) {
		if (current_block + 1 < block_table.size()) {
			block_position = 0;
			// An empty block can only be the last one, so reaching it means the end.
			if (_load_block(current_block + 1, false) && current_block_size == 0) {
				end_reached = true;
			}
		} else {
			end_reached = true;
		}
	}
	return ret;
}

int FileAccessCompressed::get_buffer(uint8_t *p_dst, int p_length) const {
	CHECK_COND_V(writing, 0);
	CHECK_COND_V(!f, 0);
	CHECK_COND_V(p_length < 0, 0);
	CHECK_COND_V(!p_dst && p_length > 0, 0);

	int done = 0;
	// Each pass copies what the current block still has. With 100 bytes left in a 4096-byte block,
	// a request for 5000 takes 100, 4096 and then 804, if the file is that long.
	while (done < p_length) {
		if (end_reached || read_error != OK || block_position >= current_block_size) {
			break;
		}
		uint32_t avail = current_block_size - block_position;
		uint32_t take = (uint32_t)(p_length - done) < avail ? (uint32_t)(p_length - done) : avail;
		memcpy(p_dst + done, plain_buffer.ptr() + block_position, take);
		done += (int)take;
		block_position += take;
		if (block_position == current_block_size) {
			if (current_block + 1 < block_table.size()) {
				block_position = 0;
				if (_load_block(current_block + 1, false) && current_block_size == 0) {
					end_reached = true;
				}
			} else {
				end_reached = true;
			}
		}
	}
	if (done < p_length) {
		eof_flag = true;
	}
	return done;
}

// While writing, or with no file open, the only result is close_error. While reading, corruption
// takes precedence over end of file.
Error FileAccessCompressed::get_error() const {
	if (!f || writing) {
		return close_error;
	}
	if (read_error != OK) {
		return read_error;
	}
	return eof_flag ? ERR_FILE_EOF : OK;
}

void FileAccessCompressed::store_8(uint8_t p_dest) {
	CHECK_COND(!f);
	CHECK_COND(!writing);
	if (write_position + 1 > write_max) {
		if (write_position + 1 > MAX_WRITE_SIZE) {
			// Recorded before the check returns, so that close still reports the lost byte.
			close_error = ERR_FILE_CANT_WRITE;
			CHECK_COND(write_position + 1 > MAX_WRITE_SIZE);
		}
		write_max = write_position + 1;
	}
	if (write_max > plain_buffer.size()) {
		// Starting at 256 and doubling, the capacity stays a power of two and reaches
		// MAX_WRITE_SIZE, 2^30, exactly, which fits the int passed to resize.
		int64_t cap = plain_buffer.size() > 0 ? plain_buffer.size() : 256;
		while (cap < write_max) {
			cap <<= 1;
		}
		if (plain_buffer.resize((int)cap) != OK) {
			close_error = ERR_FILE_CANT_WRITE;
			// Takes back the growth made above, since the byte was not stored.
			write_max = write_position;
			CHECK_COND(plain_buffer.size() < cap);
		}
	}
	plain_buffer.ptr()[write_position++] = p_dest;
}

bool FileAccessCompressed::file_exists(const String &p_name) {
	FileAccess *fa = FileAccess::open(p_name, READ);
	if (!fa) {
		return false;
	}
	memdelete(fa);
	return true;
}

uint64_t FileAccessCompressed::_get_modified_time(const String &p_file) {
	if (f) {
		return FileAccess::get_modified_time(p_file);
	}
	return 0;
}

// A writer destroyed while open still produces its file, but get_error can then no longer be asked
// for the result; call close first when it matters.
FileAccessCompressed::~FileAccessCompressed() {
	if (f) {
		close();
	}
}
