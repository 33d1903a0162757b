/*
 * Serves files inside zip archives through minizip, with FileAccess objects as its streams.
 * try_open_pack reads an archive's directory, registers the usable names with PackedData and
 * records in its own map where each entry lies. get_file then builds a FileAccessZip, whose _open
 * asks get_file_handle for a separate handle on the archive, placed at that entry. Stored entries
 * are read by offset straight from the archive, deflated ones through minizip's running
 * decompression. A handle pairs a minizip object with its FileAccess; the minizip object must be
 * closed first.
 */
#include "core/io/file_access_zip.h"

#include <climits>
#include <cstring>

#include <minizip/unzip.h>

#include "core/error_macros.h"
#include "core/os/memory.h"

ZipArchive *ZipArchive::instance = nullptr;

static const int ZIP_METHOD_STORED = 0;
static const int ZIP_METHOD_DEFLATED = 8;
static const unsigned long ZIP_FLAG_ENCRYPTED = 1;

// --- I/O adapters: the zip reader's stream is the FileAccess in opaque ---

static voidpf orvane_open(voidpf opaque, const void *filename, int mode) {
	(void)filename;
	if (mode & ZLIB_FILEFUNC_MODE_WRITE) {
		return nullptr;
	}
	// The stream is a FileAccess opened beforehand, so the name is ignored and this only confirms
	// that it is open.
	FileAccess *f = (FileAccess *)opaque;
	return f && f->is_open() ? f : nullptr;
}

static uLong orvane_read(voidpf opaque, voidpf stream, void *buf, uLong size) {
	(void)stream;
	FileAccess *f = (FileAccess *)opaque;
	// get_buffer takes an int, so a larger request is cut to INT_MAX instead of turning negative.
	int count = size > (uLong)INT_MAX ? INT_MAX : (int)size;
	int got = f->get_buffer((uint8_t *)buf, count);
	return got > 0 ? (uLong)got : 0; // what was delivered, not what was asked
}

static uLong orvane_write(voidpf opaque, voidpf stream, const void *buf, uLong size) {
	(void)opaque;
	(void)stream;
	(void)buf;
	(void)size;
	return 0;
}

static ZPOS64_T orvane_tell(voidpf opaque, voidpf stream) {
	(void)stream;
	return ((FileAccess *)opaque)->get_pos();
}

static long orvane_seek(voidpf opaque, voidpf stream, ZPOS64_T offset, int origin) {
	(void)stream;
	FileAccess *f = (FileAccess *)opaque;
	uint64_t target = offset;
	switch (origin) {
		case ZLIB_FILEFUNC_SEEK_CUR:
			target = f->get_pos() + offset;
			break;
		case ZLIB_FILEFUNC_SEEK_END:
			target = f->get_len() + offset;
			break;
		default:
			break;
	}
	f->seek(target);
	return 0;
}

// Closes the FileAccess but does not free it; its owner deletes it after unzClose.
static int orvane_close(voidpf opaque, voidpf stream) {
	(void)stream;
	((FileAccess *)opaque)->close();
	return 0;
}

static int orvane_testerror(voidpf opaque, voidpf stream) {
	(void)stream;
	return ((FileAccess *)opaque)->get_error() != OK ? 1 : 0;
}

// p_file stays the caller's, also on failure, and must outlive the returned handle because the
// callbacks reach it through opaque.
static void *open_archive(const String &p_path, FileAccess *p_file) {
	zlib_filefunc64_def io;
	memset(&io, 0, sizeof(io));
	io.zopen64_file = orvane_open;
	io.zread_file = orvane_read;
	io.zwrite_file = orvane_write;
	io.ztell64_file = orvane_tell;
	io.zseek64_file = orvane_seek;
	io.zclose_file = orvane_close;
	io.zerror_file = orvane_testerror;
	io.opaque = p_file;
	return unzOpen2_64(p_path.utf8().get_data(), &io);
}

// --- The zip source ---

ZipArchive *ZipArchive::get_singleton() {
	if (!instance) {
		memnew(ZipArchive);
	}
	return instance;
}

bool ZipArchive::file_exists(const String &p_name) const {
	return files.has(p_name);
}

void ZipArchive::close_handle(Handle &r_handle) const {
	CHECK_COND(!r_handle.zfile);
	unzCloseCurrentFile(r_handle.zfile);
	// unzClose still calls orvane_close on r_handle.f, so f is deleted only afterwards. Resetting
	// the caller's handle then keeps it from being released twice.
	unzClose(r_handle.zfile);
	memdelete(r_handle.f);
	r_handle = Handle();
}

ZipArchive::Handle ZipArchive::get_file_handle(const String &p_file) const {
	const Map<String, File>::Element *E = files.find(p_file);
	CHECK_COND_V(!E, Handle());
	const File &file = E->get();
	const Package &pkg = packages[file.package];

	Handle h;
	// Each open file gets its own archive handle: a minizip handle has one current entry and one
	// read position, which two files could not share.
	h.f = PackedData::open_pack_file(pkg.filename);
	CHECK_COND_V(!h.f, Handle());
	h.zfile = open_archive(pkg.filename, h.f);
	if (!h.zfile) {
		memdelete(h.f);
		EXPLAIN("Zip archive no longer opens: " + pkg.filename);
		CHECK_COND_V(!h.zfile, Handle());
	}

	unz64_file_pos pos;
	// The position recorded at loading lets minizip jump to the entry without searching the
	// directory by name.
	pos.pos_in_zip_directory = file.directory_offset;
	pos.num_of_file = file.file_number;
	unz_file_info64 info;
	bool ok = unzGoToFilePos64(h.zfile, &pos) == UNZ_OK && unzGetCurrentFileInfo64(h.zfile, &info, nullptr, 0, nullptr, 0, nullptr, 0) == UNZ_OK;
	String why;
	if (ok && (info.flag & ZIP_FLAG_ENCRYPTED)) {
		why = "Encrypted zip entries are not supported: " + p_file;
	} else if (ok && info.compression_method != ZIP_METHOD_STORED && info.compression_method != ZIP_METHOD_DEFLATED) {
		why = "Zip entry compressed with unsupported method " + itos(info.compression_method) + ": " + p_file;
	}
	// The entry is opened only if the tests above passed. On failure both halves of the handle are
	// freed; why is empty when minizip itself failed.
	if (!ok || why != "" || unzOpenCurrentFile(h.zfile) != UNZ_OK) {
		unzClose(h.zfile);
		memdelete(h.f);
		if (why != "") {
			EXPLAIN(why);
		}
		FAIL_NOW_V(Handle());
	}
	return h;
}

bool ZipArchive::try_open_pack(const String &p_path) {
	String ext = p_path.extension();
	// Decided by extension with case ignored, so "DATA.ZIP" passes. Other names are refused
	// silently, leaving them to other sources.
	if (ext.nocasecmp_to("zip") != 0 && ext.nocasecmp_to("pcz") != 0) {
		return false;
	}
	FileAccess *f = FileAccess::open(p_path, FileAccess::READ);
	if (!f) {
		return false;
	}
	void *zfile = open_archive(p_path, f);
	if (!zfile) {
		memdelete(f);
		CHECK_COND_V(!zfile, false);
	}

	// The whole directory is read before anything registers: a damaged
	// archive is refused whole.
	struct Pending {
		String path;
		File file;
	};
	Vector<Pending> pending;
	unz_global_info64 gi;
	bool ok = unzGetGlobalInfo64(zfile, &gi) == UNZ_OK;
	Vector<char> name;
	for (uint64_t i = 0; ok && i < gi.number_entry; i++) {
		unz_file_info64 info;
		// The first call fetches the name's length, the second the name. A 20-byte name gets a
		// 21-byte buffer, with the closing zero written below.
		ok = unzGetCurrentFileInfo64(zfile, &info, nullptr, 0, nullptr, 0, nullptr, 0) == UNZ_OK;
		ok = ok && name.resize((int)info.size_filename + 1) == OK;
		ok = ok && unzGetCurrentFileInfo64(zfile, &info, name.ptr(), info.size_filename + 1, nullptr, 0, nullptr, 0) == UNZ_OK;
		unz64_file_pos pos;
		ok = ok && unzGetFilePos64(zfile, &pos) == UNZ_OK;
		if (!ok) {
			break;
		}
		name.ptr()[info.size_filename] = 0;
		Pending p;
		bool bad_name = p.path.parse_utf8(name.ptr(), (int)info.size_filename);
		p.file.directory_offset = pos.pos_in_zip_directory;
		p.file.file_number = pos.num_of_file;
		if (bad_name) {
			// One entry named in another encoding is left out, said so, and
			// does not cost the rest of the archive.
			PRINT_ERROR("Zip entry name is not UTF-8, entry left out: " + p_path + " (entry " + itos((int64_t)i) + ")");
		} else if (!p.path.ends_with("/")) {
			// Directory entries name no file: their directories appear
			// through the files inside them.
			pending.push_back(p);
		}
		// No step after the last entry: unzGoToNextFile does not return UNZ_OK there, and the
		// whole archive would count as damaged.
		if (i + 1 < gi.number_entry) {
			ok = unzGoToNextFile(zfile) == UNZ_OK;
		}
	}
	if (!ok) {
		unzClose(zfile);
		memdelete(f);
		EXPLAIN("Damaged zip directory: " + p_path);
		CHECK_COND_V(!ok, false);
	}

	Package pkg;
	pkg.filename = p_path;
	pkg.handle.zfile = zfile;
	pkg.handle.f = f;
	// The loading handle stays open until the destructor. Packages are only appended until then,
	// so the index kept in each File stays valid.
	packages.push_back(pkg);
	int index = packages.size() - 1;

	static const uint8_t no_md5[16] = {};
	for (int i = 0; i < pending.size(); i++) {
		File file = pending[i].file;
		file.package = index;
		String path = "res://" + pending[i].path;
		// Offset 1 only marks the entry as served, since 0 would not be; get_file ignores the
		// record and finds the entry through files. A refused path stays out of both tables.
		if (PackedData::get_singleton()->add_path(p_path, path, 1, 0, no_md5, this)) {
			files[path] = file;
		}
	}
	return true;
}

FileAccess *ZipArchive::get_file(const String &p_path, PackedData::PackedFile *p_file) {
	(void)p_file;
	FileAccessZip *fz = memnew(FileAccessZip(p_path));
	if (!fz->is_open()) {
		memdelete(fz);
		return nullptr;
	}
	return fz;
}

ZipArchive::ZipArchive() {
	instance = this;
}

ZipArchive::~ZipArchive() {
	for (int i = 0; i < packages.size(); i++) {
		unzClose(packages[i].handle.zfile);
		memdelete(packages[i].handle.f);
	}
	packages.clear();
	files.clear();
	if (instance == this) {
		instance = nullptr;
	}
}

// --- Files inside zip archives ---

FileAccessZip::FileAccessZip(const String &p_path) {
	_open(p_path, READ);
}

Error FileAccessZip::_open(const String &p_path, int p_mode_flags) {
	// Releases the handle of an earlier open first, so a failed open leaves the object closed.
	close();
	CHECK_COND_V(p_mode_flags & FileAccess::WRITE, FAILED);
	ZipArchive *arch = ZipArchive::get_singleton();
	ZipArchive::Handle h = arch->get_file_handle(p_path);
	CHECK_COND_V(!h.zfile, FAILED);

	unz_file_info64 info;
	if (unzGetCurrentFileInfo64(h.zfile, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) {
		arch->close_handle(h);
		FAIL_NOW_V(FAILED);
	}
	length = info.uncompressed_size;
	stored = info.compression_method == ZIP_METHOD_STORED;
	if (stored) {
		// Read straight from the archive: the entry's bytes must lie in it.
		data_start = unzGetCurrentFileZStreamPos64(h.zfile);
		uint64_t len = h.f->get_len();
		// Stored data has equal sizes, and the range is tested by subtraction to avoid overflow.
		// In a 1000-byte archive with data at 900, length 100 fits and 101 does not.
		bool fits = info.compressed_size == info.uncompressed_size && data_start <= len && length <= len - data_start;
		if (!fits) {
			arch->close_handle(h);
			EXPLAIN("Stored zip entry runs past the end of the archive: " + p_path);
			CHECK_COND_V(!fits, FAILED);
		}
	}
	// Assigned only after the checks, so is_open stays false for a refused entry.
	handle = h;
	stored_pos = 0;
	at_eof = false;
	return OK;
}

void FileAccessZip::close() {
	if (handle.zfile) {
		ZipArchive::get_singleton()->close_handle(handle);
	}
}

bool FileAccessZip::is_open() const {
	return handle.zfile != nullptr;
}

void FileAccessZip::_seek_deflated(uint64_t p_position) {
	uint64_t at = unztell64(handle.zfile);
	// Deflated data can only be read forwards, so going back reopens the entry at 0 and
	// decompresses up to the target. From 9000 to 5000 that means reading 4096 and then 904 bytes.
	if (p_position < at) {
		// Back: start the entry over.
		unzCloseCurrentFile(handle.zfile);
		if (unzOpenCurrentFile(handle.zfile) != UNZ_OK) {
			// With no entry open the handle is useless, so it is closed and later calls see a
			// closed file.
			ZipArchive::get_singleton()->close_handle(handle);
			FAIL_NOW();
		}
		at = 0;
	}
	uint8_t scratch[4096];
	while (at < p_position) {
		uint64_t want = p_position - at;
		int n = unzReadCurrentFile(handle.zfile, scratch, want < sizeof(scratch) ? (unsigned)want : (unsigned)sizeof(scratch));
		// Ended or damaged data stops the loop, leaving the position short of the target.
		if (n <= 0) {
			break;
		}
		at += (uint64_t)n;
	}
}

void FileAccessZip::seek(size_t p_position) {
	CHECK_COND(!handle.zfile);
	// Unlike FileAccessPack::seek, a position past the end is held at the length, which keeps
	// length - stored_pos in get_buffer from wrapping.
	uint64_t target = p_position < length ? p_position : length;
	if (stored) {
		stored_pos = target;
	} else {
		_seek_deflated(target);
	}
}

void FileAccessZip::seek_end(int64_t p_position) {
	CHECK_COND(!handle.zfile);
	int64_t target = (int64_t)length + p_position;
	seek(target < 0 ? 0 : (size_t)target);
}

size_t FileAccessZip::get_pos() const {
	CHECK_COND_V(!handle.zfile, 0);
	return stored ? (size_t)stored_pos : (size_t)unztell64(handle.zfile);
}

size_t FileAccessZip::get_len() const {
	CHECK_COND_V(!handle.zfile, 0);
	return (size_t)length;
}

bool FileAccessZip::eof_reached() const {
	CHECK_COND_V(!handle.zfile, true);
	return at_eof;
}

uint8_t FileAccessZip::get_8() const {
	uint8_t ret = 0;
	// ret stays 0 if nothing is read, so only eof_reached tells the end from a real zero byte.
	get_buffer(&ret, 1);
	return ret;
}

int FileAccessZip::get_buffer(uint8_t *p_dst, int p_length) const {
	CHECK_COND_V(!handle.zfile, -1);
	CHECK_COND_V(p_length < 0, -1);
	CHECK_COND_V(!p_dst && p_length > 0, -1);
	if (stored) {
		uint64_t left = length - stored_pos;
		int n = left < (uint64_t)p_length ? (int)left : p_length;
		if (n > 0) {
			// Seeks before each read, so stored_pos alone decides the place and advances only by
			// what arrived.
			handle.f->seek(data_start + stored_pos);
			n = handle.f->get_buffer(p_dst, n);
			n = n < 0 ? 0 : n;
			stored_pos += (uint64_t)n;
		}
		// At 8 of 10, asking for 4 returns 2 and sets at_eof; asking for 2 returns both and leaves
		// it clear.
		at_eof = n < p_length;
		return n;
	}
	at_eof = unzeof(handle.zfile) != 0;
	if (at_eof) {
		return 0;
	}
	int read = unzReadCurrentFile(handle.zfile, p_dst, (unsigned)p_length);
	// A decompression error goes to the caller as minizip's negative code, not as a short read.
	CHECK_COND_V(read < 0, read);
	if (read < p_length) {
		at_eof = true;
	}
	return read;
}

Error FileAccessZip::get_error() const {
	if (!handle.zfile) {
		return ERR_UNCONFIGURED;
	}
	return at_eof ? ERR_FILE_EOF : OK;
}

void FileAccessZip::store_8(uint8_t p_dest) {
	(void)p_dest;
	FAIL_NOW();
}

FileAccessZip::~FileAccessZip() {
	close();
}
