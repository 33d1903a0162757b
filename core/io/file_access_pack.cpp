#include "core/io/file_access_pack.h"

#include <cstring>

#include "core/os/memory.h"

PackedData *PackedData::singleton = nullptr;

static const uint32_t PACK_MAGIC = 0x4350564F; // "OVPC" read as a little-endian word
static const int PACK_HEADER_SIZE = 88;        // magic to the entry count, inclusive
static const int PACK_ENTRY_MIN_SIZE = 4 + 8 + 8 + 16;

// ---------------------------------------------------------------------------
// Registry
// ---------------------------------------------------------------------------

PackedData::PathMD5::PathMD5(const Vector<uint8_t> &p_buf) {
	// Fewer than 16 bytes leave both halves 0. Going down from byte 7 puts byte 0 in the lowest
	// bits: bytes 01 02 followed by zeros give a = 0x0201.
	if (p_buf.size() >= 16) {
		for (int i = 7; i >= 0; i--) {
			a = (a << 8) | p_buf[i];
			b = (b << 8) | p_buf[8 + i];
		}
	}
}

void PackedData::add_pack_source(PackSource *p_source) {
	if (p_source) {
		sources.push_back(p_source);
	}
}

Error PackedData::add_pack(const String &p_path) {
	left_out.clear();
	Error err = ERR_FILE_UNRECOGNIZED;
	for (int i = 0; i < sources.size(); i++) {
		if (sources[i]->try_open_pack(p_path)) {
			err = OK;
			break;
		}
	}
	// The list does not affect the result: a pack whose source accepted it returns OK even if all
	// its entries were left out.
	if (left_out.size()) {
		String names;
		for (int i = 0; i < left_out.size(); i++) {
			names += (i ? ", \"" : "\"") + left_out[i] + "\"";
		}
		PRINT_ERROR("Pack entries outside res:// or not normalised were left out of " + p_path + ": " + names);
		left_out.clear();
	}
	return err;
}

bool PackedData::is_servable_path(const String &p_path) {
	if (!p_path.begins_with("res://") || p_path.find("\\") != -1) {
		return false;
	}
	const int len = p_path.length();
	int start = 6; // after "res://"
	if (start == len) {
		return false;
	}
	while (start <= len) {
		int next = p_path.find("/", start);
		int end = next == -1 ? len : next;
		int n = end - start;
		if (n == 0 || (n == 1 && p_path[start] == '.') || (n == 2 && p_path[start] == '.' && p_path[start + 1] == '.')) {
			return false;
		}
		if (next == -1) {
			break;
		}
		start = next + 1;
	}
	return true;
}

bool PackedData::add_path(const String &p_pkg_path, const String &p_path, uint64_t p_ofs, uint64_t p_size, const uint8_t *p_md5, PackSource *p_src) {
	if (!is_servable_path(p_path)) {
		left_out.push_back(p_path);
		return false;
	}
	PathMD5 key(p_path.md5_buffer());
	// Must be asked before files[key] is assigned below: the assignment creates the entry, so each
	// path would look known and never reach the tree.
	bool known = files.has(key);

	PackedFile pf;
	pf.pack = p_pkg_path;
	pf.offset = p_ofs;
	pf.size = p_size;
	if (p_md5) {
		memcpy(pf.md5, p_md5, 16);
	}
	pf.src = p_src;
	files[key] = pf;

	if (known) {
		return true; // the tree holds the path already
	}

	String p = p_path.replace_first("res://", "");
	PackedDir *cd = root;
	if (p.find("/") != -1) {
		Vector<String> ds = p.get_base_dir().split("/", true);
		for (int j = 0; j < ds.size(); j++) {
			Map<String, PackedDir *>::Element *E = cd->subdirs.find(ds[j]);
			if (E) {
				cd = E->get();
				continue;
			}
			PackedDir *pd = memnew(PackedDir);
			pd->name = ds[j];
			pd->parent = cd;
			cd->subdirs[pd->name] = pd;
			cd = pd;
		}
	}
	cd->files.insert(p_path.get_file());
	return true;
}

bool PackedData::has_packed_file(const String &p_path) const {
	return files.has(PathMD5(p_path.md5_buffer()));
}

FileAccess *PackedData::open_packed_file(const String &p_path) const {
	const Map<PathMD5, PackedFile>::Element *E = files.find(PathMD5(p_path.md5_buffer()));
	if (!E || E->get().offset == 0 || !E->get().src) {
		return nullptr;
	}
	// The source gets a pointer to this local copy, so it must not keep the pointer after get_file
	// returns.
	PackedFile pf = E->get();
	return pf.src->get_file(p_path, &pf);
}

// Counted per thread, so threads opening packs at the same time do not use up each other's depth.
static thread_local int pack_open_depth = 0;
static const int MAX_PACK_NESTING = 8;

FileAccess *PackedData::open_pack_file(const String &p_pack) {
	const PackedData *pd = singleton;
	const Map<PathMD5, PackedFile>::Element *E = pd && !pd->disabled ? pd->files.find(PathMD5(p_pack.md5_buffer())) : nullptr;
	// The pack comparison rules out only a pack that holds itself. A longer loop, such as two
	// packs listing each other, is ended by the depth limit.
	bool nested = E && E->get().offset != 0 && E->get().src && E->get().pack != p_pack;
	if (!nested) {
		FileAccess *fa = FileAccess::create_for_path(p_pack);
		if (fa && fa->reopen(p_pack, FileAccess::READ) != OK) {
			memdelete(fa);
			fa = nullptr;
		}
		return fa;
	}
	if (pack_open_depth >= MAX_PACK_NESTING) {
		EXPLAIN("Packs nested too deep: " + p_pack);
		CHECK_COND_V(pack_open_depth >= MAX_PACK_NESTING, nullptr);
	}
	// Raised around the open because that leads to get_file and the FileAccessPack constructor,
	// which calls this method again for the outer pack.
	pack_open_depth++;
	FileAccess *fa = FileAccess::open(p_pack, FileAccess::READ);
	pack_open_depth--;
	return fa;
}

void PackedData::_free_packed_dirs(PackedDir *p_dir) {
	for (Map<String, PackedDir *>::Element *E = p_dir->subdirs.front(); E; E = E->next()) {
		// Children go first, since the map that lists them is destroyed with p_dir.
		_free_packed_dirs(E->get());
	}
	memdelete(p_dir);
}

PackedData::PackedData() {
	if (!singleton) {
		singleton = this;
	}
	root = memnew(PackedDir);
	add_pack_source(memnew(PackedSourcePCK));
}

PackedData::~PackedData() {
	// Each source is deleted here, so it must come from memnew, be added once and not be freed
	// elsewhere.
	for (int i = 0; i < sources.size(); i++) {
		memdelete(sources[i]);
	}
	_free_packed_dirs(root);
	files.clear();
	if (singleton == this) {
		singleton = nullptr;
	}
}

// ---------------------------------------------------------------------------
// Native packs
// ---------------------------------------------------------------------------

// Format version 0, written by engines up to 2.0 (any revision).
static Error check_pack_versions(uint32_t version, uint32_t ver_major, uint32_t ver_minor, uint32_t ver_rev) {
	bool too_new_format = version > 0;
	if (too_new_format) {
		EXPLAIN("Pack version newer than supported by engine: " + itos(version));
	}
	CHECK_COND_V(version > 0, ERR_INVALID_DATA);
	// The revision is not compared: 1.7 and 2.0.9 pass, 2.1.0 and 3.0.0 are refused.
	bool too_new_engine = ver_major > 2 || (ver_major == 2 && ver_minor > 0);
	if (too_new_engine) {
		EXPLAIN("Pack created with a newer version of the engine: " + itos(ver_major) + "." + itos(ver_minor) + "." + itos(ver_rev));
	}
	CHECK_COND_V(ver_major > 2 || (ver_major == 2 && ver_minor > 0), ERR_INVALID_DATA);
	return OK;
}

static Error corrupt_pack(const char *p_what, const String &p_path) {
	EXPLAIN(String(p_what) + p_path);
	FAIL_NOW_V(ERR_FILE_CORRUPT);
}

namespace {
// Holds an entry until the whole table has passed, so a bad entry near the end leaves nothing of
// the pack registered.
struct PendingEntry {
	String path;
	uint64_t ofs = 0;
	uint64_t size = 0;
	uint8_t md5[16] = {};
};
} // namespace

// Reads the table that starts at the file's position; every length, offset
// and size is checked against the file's size in 64 bits, so a table that
// ends early or points outside the file is refused whole.
static Error read_pack_table(FileAccess *f, const String &p_path, Vector<PendingEntry> *r_entries) {
	uint64_t len = f->get_len();
	int32_t count = (int32_t)f->get_32();
	if (count < 0) {
		return corrupt_pack("Pack entry count is negative: ", p_path);
	}
	for (int32_t i = 0; i < count; i++) {
		uint64_t at = f->get_pos();
		// Testing at > len first keeps the unsigned subtraction from wrapping. An entry needs at
		// least 36 bytes: with len 1000, one starting at 970 has 30 left and is refused.
		if (at > len || len - at < PACK_ENTRY_MIN_SIZE) {
			return corrupt_pack("Pack table ends before its last entry: ", p_path);
		}
		int32_t sl = (int32_t)f->get_32();
		// The check above guarantees that this subtraction cannot wrap. With len 1000 and at 900,
		// a path of up to 64 bytes still leaves room for the fields after it.
		if (sl < 0 || (uint64_t)sl > len - at - PACK_ENTRY_MIN_SIZE) {
			return corrupt_pack("Pack entry path runs past the end of the file: ", p_path);
		}
		Vector<uint8_t> name;
		if (name.resize(sl + 1) != OK) {
			return ERR_OUT_OF_MEMORY;
		}
		uint8_t *np = name.ptr();
		f->get_buffer(np, sl);
		np[sl] = 0;

		PendingEntry e;
		e.path.parse_utf8((const char *)np); // a zero byte ends the path
		e.ofs = f->get_64();
		e.size = f->get_64();
		f->get_buffer(e.md5, 16);
		// Compared by subtraction because ofs + size could overflow. With len 1000 and offset 900,
		// size 100 passes and 101 is refused.
		if (e.ofs > len || e.size > len - e.ofs) {
			return corrupt_pack("Pack entry data lies outside the file: ", p_path);
		}
		if (r_entries->push_back(e)) {
			return ERR_OUT_OF_MEMORY;
		}
	}
	return OK;
}

bool PackedSourcePCK::try_open_pack(const String &p_path) {
	FileAccess *f = FileAccess::open(p_path, FileAccess::READ);
	if (!f) {
		return false;
	}
	FileAccessRef fref(f);

	uint64_t len = f->get_len();
	uint32_t magic = f->get_32();
	if (magic != PACK_MAGIC) {
		// An appended pack: the trailer holds its size, then the magic.
		if (len < 12) {
			// These early exits report nothing, because the file may be in a format that a later
			// source reads.
			return false;
		}
		f->seek(len - 4);
		if (f->get_32() != PACK_MAGIC) {
			return false;
		}
		f->seek(len - 12);
		uint64_t ds = f->get_64();
		// Keeps the seek below from wrapping. In a 1000-byte file with a 200-byte pack, the
		// trailer starts at 988 and the pack at 788.
		if (ds > len - 12) {
			return false;
		}
		f->seek(len - 12 - ds);
		if (f->get_32() != PACK_MAGIC) {
			return false;
		}
	}
	// Both ways here leave the position just after the leading magic, so start is the pack's first
	// byte: 0, or 788 in the example above.
	uint64_t start = f->get_pos() - 4;
	if (len - start < PACK_HEADER_SIZE) {
		corrupt_pack("Pack header is truncated: ", p_path);
		return false;
	}

	uint32_t version = f->get_32();
	uint32_t ver_major = f->get_32();
	uint32_t ver_minor = f->get_32();
	uint32_t ver_rev = f->get_32();
	if (check_pack_versions(version, ver_major, ver_minor, ver_rev) != OK) {
		return false;
	}
	// Moves on to the entry count: 4 bytes of magic, 16 of versions and 64 reserved make 84.
	for (int i = 0; i < 16; i++) {
		f->get_32(); // reserved
	}

	Vector<PendingEntry> entries;
	if (read_pack_table(f, p_path, &entries) != OK) {
		return false;
	}
	// Entries register in table order, so the last of two equal paths wins. One that add_path
	// refuses does not fail the pack.
	for (int i = 0; i < entries.size(); i++) {
		const PendingEntry &e = entries[i];
		PackedData::get_singleton()->add_path(p_path, e.path, e.ofs, e.size, e.md5, this);
	}
	return true;
}

FileAccess *PackedSourcePCK::get_file(const String &p_path, PackedData::PackedFile *p_file) {
	// The object keeps its own copy of the entry and its own pack handle, so files from one pack
	// can be open together with separate positions.
	FileAccessPack *fa = memnew(FileAccessPack(p_path, *p_file));
	if (!fa->is_open()) {
		memdelete(fa);
		return nullptr;
	}
	return fa;
}

// ---------------------------------------------------------------------------
// Files inside native packs
// ---------------------------------------------------------------------------

FileAccessPack::FileAccessPack(const String &p_path, const PackedData::PackedFile &p_file)
    : pf(p_file) {
	(void)p_path;
	f = PackedData::open_pack_file(pf.pack);
	if (!f) {
		EXPLAIN("Can't open pack-referenced file: " + pf.pack);
	}
	CHECK_COND(!f);
	// Offsets count from the start of the pack's file, so an appended pack needs no base added.
	f->seek(pf.offset);
}

Error FileAccessPack::_open(const String &p_path, int p_mode_flags) {
	(void)p_path;
	(void)p_mode_flags;
	FAIL_NOW_V(ERR_UNAVAILABLE);
}

void FileAccessPack::close() {
	if (f) {
		memdelete(f);
		f = nullptr;
	}
}

bool FileAccessPack::is_open() const {
	return f && f->is_open();
}

void FileAccessPack::seek(size_t p_position) {
	CHECK_COND(!f);
	// A position equal to the size is valid and clears eof. Beyond it the pack handle stays where
	// it was and reads give nothing until a seek back.
	eof = p_position > pf.size;
	if (p_position <= pf.size) {
		f->seek(pf.offset + p_position);
	}
	pos = p_position;
}

void FileAccessPack::seek_end(int64_t p_position) {
	int64_t target = (int64_t)pf.size + p_position;
	// In a 100-byte entry, -10 gives 90 and -200 is held at 0; cast directly, a negative target
	// would become a huge position.
	seek(target < 0 ? 0 : (size_t)target);
}

size_t FileAccessPack::get_pos() const {
	return (size_t)pos;
}

size_t FileAccessPack::get_len() const {
	return (size_t)pf.size;
}

bool FileAccessPack::eof_reached() const {
	return eof;
}

uint8_t FileAccessPack::get_8() const {
	CHECK_COND_V(!f, 0);
	// Stops reads from running into whatever follows the entry in the pack. Reading the last byte
	// leaves eof clear; the next attempt sets it.
	if (pos >= pf.size) {
		eof = true;
		return 0;
	}
	pos++;
	return f->get_8();
}

int FileAccessPack::get_buffer(uint8_t *p_dst, int p_length) const {
	CHECK_COND_V(!f, 0);
	CHECK_COND_V(p_length < 0, 0);
	if (eof) {
		return 0;
	}
	int64_t to_read = p_length;
	// pos > size is tested first because the subtraction would wrap. At 8 of 10, asking for 4 sets
	// eof and reads 2; asking for 2 reads both and leaves eof clear.
	if (pos > pf.size || to_read > (int64_t)(pf.size - pos)) {
		eof = true;
		to_read = pos > pf.size ? 0 : (int64_t)(pf.size - pos);
	}
	pos += (uint64_t)p_length;
	if (to_read <= 0) {
		return 0;
	}
	CHECK_NULL_V(p_dst, 0);
	// The pack file may have changed since it was checked: report what it
	// actually delivered.
	return f->get_buffer(p_dst, (int)to_read);
}

void FileAccessPack::set_endian_swap(bool p_swap) {
	FileAccess::set_endian_swap(p_swap);
	if (f) {
		f->set_endian_swap(p_swap);
	}
}

Error FileAccessPack::get_error() const {
	return eof ? ERR_FILE_EOF : OK;
}

void FileAccessPack::store_8(uint8_t p_dest) {
	(void)p_dest;
	FAIL_NOW();
}

void FileAccessPack::store_buffer(const uint8_t *p_src, int p_length) {
	(void)p_src;
	(void)p_length;
	FAIL_NOW();
}

FileAccessPack::~FileAccessPack() {
	close();
}

// ---------------------------------------------------------------------------
// Directories of the packs
// ---------------------------------------------------------------------------

DirAccessPack::DirAccessPack() {
	current = PackedData::get_singleton() ? PackedData::get_singleton()->root : nullptr;
}

bool DirAccessPack::list_dir_begin() {
	list_dirs.clear();
	list_files.clear();
	// True means failure here, false that the listing is ready.
	CHECK_COND_V(!current, true);
	for (Map<String, PackedData::PackedDir *>::Element *E = current->subdirs.front(); E; E = E->next()) {
		list_dirs.push_back(E->key());
	}
	for (Set<String>::Element *E = current->files.front(); E; E = E->next()) {
		list_files.push_back(E->get());
	}
	return false;
}

String DirAccessPack::get_next() {
	if (list_dirs.size()) {
		// cdir describes the name being returned, so ask current_is_dir before the next call.
		cdir = true;
		String d = list_dirs.front()->get();
		list_dirs.pop_front();
		return d;
	}
	if (list_files.size()) {
		cdir = false;
		String f = list_files.front()->get();
		list_files.pop_front();
		return f;
	}
	return String();
}

void DirAccessPack::list_dir_end() {
	list_dirs.clear();
	list_files.clear();
}

Error DirAccessPack::change_dir(String p_dir) {
	CHECK_COND_V(!current, ERR_UNCONFIGURED);
	String nd = p_dir.replace("\\", "/");
	bool absolute = false;
	if (nd.begins_with("res://")) {
		nd = nd.replace_first("res://", "");
		absolute = true;
	}
	if (nd.begins_with("/")) {
		nd = nd.replace_first("/", "");
		absolute = true;
	}

	Vector<String> paths = nd.split("/");
	PackedData::PackedDir *pd = absolute ? PackedData::get_singleton()->root : current;
	for (int i = 0; i < paths.size(); i++) {
		const String &p = paths[i];
		if (p == "" || p == ".") {
			continue;
		}
		if (p == "..") {
			if (pd->parent) {
				pd = pd->parent;
			}
			continue;
		}
		Map<String, PackedData::PackedDir *>::Element *E = pd->subdirs.find(p);
		if (!E) {
			return ERR_INVALID_PARAMETER;
		}
		pd = E->get();
	}
	current = pd;
	return OK;
}

String DirAccessPack::get_current_dir() {
	String p;
	// Climbs from the current directory, putting each name in front: "b", then "a/b". The root has
	// no parent and adds nothing.
	for (PackedData::PackedDir *pd = current; pd && pd->parent; pd = pd->parent) {
		p = p == "" ? pd->name : pd->name + "/" + p;
	}
	return "res://" + p;
}

bool DirAccessPack::file_exists(String p_file) {
	return current && current->files.has(p_file);
}

bool DirAccessPack::dir_exists(String p_dir) {
	return current && current->subdirs.has(p_dir);
}
