#include "core/io/file_access_pack.h"

#include <cstring>

#include "core/os/memory.h"

PackedData *PackedData::singleton = nullptr;

PackedData::PathMD5::PathMD5(const Vector<uint8_t> &p_buf) {
	if (p_buf.size() >= 16) {
		memcpy(&a, &p_buf[0], 8);
		memcpy(&b, &p_buf[8], 8);
	}
}

void PackedData::add_pack_source(PackSource *p_source) {
	CHECK_NULL(p_source);
	sources.push_back(p_source);
}

Error PackedData::add_pack(const String &p_path) {
	for (int i = 0; i < sources.size(); i++) {
		if (sources[i]->try_open_pack(p_path)) {
			return OK;
		}
	}
	return ERR_FILE_UNRECOGNIZED;
}

void PackedData::add_path(const String &p_pkg_path, const String &p_path, uint64_t p_ofs, uint64_t p_size, const uint8_t *p_md5, PackSource *p_src) {
	PackedFile pf;
	pf.pack = p_pkg_path;
	pf.offset = p_ofs;
	pf.size = p_size;
	if (p_md5) {
		memcpy(pf.md5, p_md5, 16);
	}
	pf.src = p_src;
	files[PathMD5(p_path.md5_buffer())] = pf;
}

bool PackedData::has_path(const String &p_path) const {
	return files.has(PathMD5(p_path.md5_buffer()));
}

FileAccess *PackedData::try_open_path(const String &p_path) const {
	const Map<PathMD5, PackedFile>::Element *E = files.find(PathMD5(p_path.md5_buffer()));
	if (!E || E->get().offset == 0 || !E->get().src) {
		return nullptr;
	}
	PackedFile pf = E->get();
	return pf.src->get_file(p_path, &pf);
}

PackedData::PackedData() {
	if (!singleton) {
		singleton = this;
	}
}

PackedData::~PackedData() {
	for (int i = 0; i < sources.size(); i++) {
		memdelete(sources[i]);
	}
	if (singleton == this) {
		singleton = nullptr;
	}
}
