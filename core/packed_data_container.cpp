/*
 * Flattens a Variant tree into one byte buffer and reads single values back without unpacking the
 * rest. Values are addressed by offsets from the buffer's start, with the root at 0. An array is a
 * tag, a count and one offset per element; a dictionary is a tag, a count and 12 bytes per entry:
 * key hash, key offset, value offset. Lookups and iteration start from a container's offset, and a
 * nested container comes back as a view that calls the same readers with its own offset.
 */
#include "core/packed_data_container.h"

#include <cstring>

#include "core/dictionary.h"
#include "core/io/marshalls.h"
#include "core/object_type_db.h"

static void write_u32(Vector<uint8_t> &r_buf, uint32_t p_ofs, uint32_t p_val) {
	uint8_t *p = r_buf.ptr() + p_ofs;
	p[0] = (uint8_t)p_val;
	p[1] = (uint8_t)(p_val >> 8);
	p[2] = (uint8_t)(p_val >> 16);
	p[3] = (uint8_t)(p_val >> 24);
}

bool PackedDataContainer::_read_u32(const uint8_t *p_buf, int p_len, uint64_t p_ofs, uint32_t *r_val) {
	// Subtracting from p_len, known to be at least 4 here, avoids overflow. With 16 bytes, offset
	// 12 is the last accepted.
	if (!p_buf || p_len < 4 || p_ofs > (uint64_t)p_len - 4) {
		return false;
	}
	const uint8_t *p = p_buf + p_ofs;
	*r_val = (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
	return true;
}

// Succeeds only when the whole table lies inside the buffer, so callers may then read its slots
// without checking each result.
bool PackedDataContainer::_container_at(const uint8_t *p_buf, uint32_t p_ofs, uint32_t *r_tag, uint32_t *r_count) const {
	uint32_t tag = 0, count = 0;
	if (!_read_u32(p_buf, datalen, p_ofs, &tag) || (tag != TYPE_ARRAY && tag != TYPE_DICT)) {
		return false;
	}
	if (!_read_u32(p_buf, datalen, (uint64_t)p_ofs + 4, &count)) {
		return false;
	}
	uint64_t entry = tag == TYPE_ARRAY ? 4 : 12;
	// Summed in 64 bits, as a large count times 12 would wrap in 32. An array of 3 at offset 0
	// needs 8 + 4 * 3 = 20 bytes.
	if ((uint64_t)p_ofs + 8 + entry * count > (uint64_t)datalen) {
		return false; // the table runs past the buffer
	}
	*r_tag = tag;
	*r_count = count;
	return true;
}

Variant PackedDataContainer::getvar(const Variant &p_key, bool *r_valid) const {
	bool err = false;
	Variant ret = _key_at_ofs(0, p_key, err);
	if (r_valid) {
		*r_valid = !err;
	}
	return ret;
}

int PackedDataContainer::size() const {
	return _size(0);
}

Variant PackedDataContainer::_iter_init_ofs(const Array &p_iter, uint32_t p_offset) {
	// A leaf has no elements: its size, -1, must not start an iteration.
	int size = _size(p_offset);
	if (size <= 0 || p_iter.size() != 1) {
		return false;
	}
	// p_iter is const, so the position is written through a second handle; this relies on both
	// sharing the same elements.
	Array ref = p_iter;
	ref.set(0, 0);
	return true;
}

Variant PackedDataContainer::_iter_next_ofs(const Array &p_iter, uint32_t p_offset) {
	int size = _size(p_offset);
	if (p_iter.size() != 1 || size <= 0) {
		return false;
	}
	int64_t pos = (int64_t)p_iter.get(0);
	if (pos < 0 || pos >= size) {
		return false;
	}
	Array ref = p_iter;
	ref.set(0, pos + 1);
	// With 3 elements, positions 0 and 1 advance and answer true; from 2 the state becomes 3 and
	// false ends the loop.
	return pos + 1 != size;
}

// Yields the element for an array but the key for a dictionary; a decoding error gives nil.
Variant PackedDataContainer::_iter_get_ofs(const Variant &p_iter, uint32_t p_offset) {
	int size = _size(p_offset);
	int64_t pos = (int64_t)p_iter;
	if (pos < 0 || pos >= size) {
		return Variant();
	}

	DVector<uint8_t>::Read rd = data.read();
	const uint8_t *r = rd.ptr();
	uint32_t tag = 0, count = 0;
	if (!_container_at(r, p_offset, &tag, &count)) {
		FAIL_NOW_V(Variant());
	}
	bool err = false;
	uint32_t slot = 0;
	// The extra 4 skips the hash: entry 1 of a dictionary at 0 has its key offset at 8 + 12 + 4 =
	// 24.
	uint64_t at = tag == TYPE_ARRAY ? (uint64_t)p_offset + 8 + 4 * (uint64_t)pos : (uint64_t)p_offset + 8 + 12 * (uint64_t)pos + 4;
	if (!_read_u32(r, datalen, at, &slot)) {
		return Variant();
	}
	return _get_at_ofs(slot, r, err);
}

// Decodes a leaf at once but wraps a container in a view. The first word decides, so no encoded
// leaf may begin with a container tag.
Variant PackedDataContainer::_get_at_ofs(uint32_t p_ofs, const uint8_t *p_buf, bool &err) const {
	uint32_t type = 0;
	if (!_read_u32(p_buf, datalen, p_ofs, &type)) {
		err = true;
		return Variant();
	}
	if (type == TYPE_ARRAY || type == TYPE_DICT) {
		Ref<PackedDataContainerRef> pdcr = memnew(PackedDataContainerRef);
		// The view's reference keeps this container alive. It stores an offset and no copy, so it
		// fits the bytes only while they stay unchanged.
		Ref<PackedDataContainer> pdc = Ref<PackedDataContainer>(const_cast<PackedDataContainer *>(this));
		pdcr->from = pdc;
		pdcr->offset = p_ofs;
		return pdcr;
	}
	Variant v;
	Error rerr = decode_variant(v, p_buf + p_ofs, datalen - (int)p_ofs);
	if (rerr != OK) {
		err = true;
		CHECK_COND_V(rerr != OK, Variant());
	}
	return v;
}

uint32_t PackedDataContainer::_type_at_ofs(uint32_t p_ofs) const {
	DVector<uint8_t>::Read rd = data.read();
	uint32_t type = 0;
	if (!_read_u32(rd.ptr(), datalen, p_ofs, &type)) {
		return Variant::NIL;
	}
	return type;
}

// Gives 0 for an empty container and -1 for a leaf, a broken table or a count no int can hold.
int PackedDataContainer::_size(uint32_t p_ofs) const {
	DVector<uint8_t>::Read rd = data.read();
	uint32_t tag = 0, count = 0;
	if (!_container_at(rd.ptr(), p_ofs, &tag, &count)) {
		return -1;
	}
	return count > (uint32_t)INT32_MAX ? -1 : (int)count;
}

// Array keys are numeric positions; dictionary keys are found by hash, then compared by value. err
// tells a missing key from a stored nil; it is never cleared here, so callers start it at false.
Variant PackedDataContainer::_key_at_ofs(uint32_t p_ofs, const Variant &p_key, bool &err) const {
	DVector<uint8_t>::Read rd = data.read();
	const uint8_t *r = rd.ptr();
	uint32_t tag = 0, count = 0;
	if (!_container_at(r, p_ofs, &tag, &count)) {
		err = true;
		return Variant();
	}

	if (tag == TYPE_ARRAY) {
		if (p_key.get_type() != Variant::INT && p_key.get_type() != Variant::REAL) {
			err = true;
			return Variant();
		}
		int64_t idx = (int64_t)(int)p_key;
		if (idx < 0 || idx >= (int64_t)count) {
			err = true;
			return Variant();
		}
		uint32_t ofs = 0;
		_read_u32(r, datalen, (uint64_t)p_ofs + 8 + 4 * (uint64_t)idx, &ofs);
		return _get_at_ofs(ofs, r, err);
	}

	// A linear scan: entries with the key's hash are adjacent, and the scan
	// stops after their run.
	uint32_t hash = p_key.hash();
	bool found_run = false;
	for (uint32_t i = 0; i < count; i++) {
		uint64_t e = (uint64_t)p_ofs + 8 + 12 * (uint64_t)i;
		uint32_t h = 0, key_ofs = 0, value_ofs = 0;
		_read_u32(r, datalen, e, &h);
		if (h != hash) {
			if (found_run) {
				break;
			}
			continue;
		}
		_read_u32(r, datalen, e + 4, &key_ofs);
		_read_u32(r, datalen, e + 8, &value_ofs);
		bool key_err = false;
		Variant key = _get_at_ofs(key_ofs, r, key_err);
		if (key_err) {
			err = true;
			return Variant();
		}
		if (key == p_key) {
			return _get_at_ofs(value_ofs, r, err);
		}
		found_run = true;
	}
	err = true;
	return Variant();
}

namespace {
// Orders entries by hash alone, which puts equal hashes side by side for the lookup scan.
// Iterating a packed dictionary therefore follows hash order.
struct DictKey {
	uint32_t hash;
	Variant key;
	bool operator<(const DictKey &p_key) const { return hash < p_key.hash; }
};
} // namespace

// Appends p_data and returns the offset where it begins. A container reserves its table, packs its
// children behind it and fills each slot with the offset returned. r_too_deep is never cleared, so
// one flag covers the whole tree.
uint32_t PackedDataContainer::_pack(const Variant &p_data, Vector<uint8_t> &tmpdata, Map<String, uint32_t> &string_cache, int p_depth, bool &r_too_deep) {
	switch (p_data.get_type()) {
		case Variant::STRING: {
			String s = p_data;
			// Equal strings are stored once. For ["a", "a"] at offset 0 the table takes 16 bytes,
			// and both slots hold 16.
			if (string_cache.has(s)) {
				return string_cache[s];
			}
			// Must be recorded before the bytes are appended: the shared case below starts writing
			// at exactly this size.
			string_cache[s] = (uint32_t)tmpdata.size();
			[[fallthrough]];
		}
		case Variant::NIL:
		case Variant::BOOL:
		case Variant::INT:
		case Variant::REAL:
		case Variant::VECTOR2:
		case Variant::RECT2:
		case Variant::VECTOR3:
		case Variant::MATRIX32:
		case Variant::PLANE:
		case Variant::QUAT:
		case Variant::_AABB:
		case Variant::MATRIX3:
		case Variant::TRANSFORM:
		case Variant::IMAGE:
		case Variant::INPUT_EVENT:
		case Variant::RAW_ARRAY:
		case Variant::INT_ARRAY:
		case Variant::REAL_ARRAY:
		case Variant::STRING_ARRAY:
		case Variant::VECTOR2_ARRAY:
		case Variant::VECTOR3_ARRAY:
		case Variant::COLOR_ARRAY:
		case Variant::NODE_PATH:
		case Variant::COLOR: {
			uint32_t pos = (uint32_t)tmpdata.size();
			int len = 0;
			// The first call, with no buffer, only measures. The write pointer is taken after the
			// resize because growing may move the storage.
			encode_variant(p_data, nullptr, len);
			tmpdata.resize(tmpdata.size() + len);
			encode_variant(p_data, tmpdata.ptr() + pos, len);
			return pos;
		}
		case Variant::_RID:
		case Variant::OBJECT: {
			return _pack(Variant(), tmpdata, string_cache, p_depth, r_too_deep);
		}
		case Variant::DICTIONARY: {
			// A dictionary can contain itself; this limit ends the recursion then. A nil stands in
			// so the walk can finish, and pack() rejects the result.
			if (p_depth >= MAX_DEPTH) {
				r_too_deep = true;
				return _pack(Variant(), tmpdata, string_cache, p_depth, r_too_deep);
			}
			Dictionary d = p_data;
			List<Variant> keys;
			d.get_key_list(&keys);
			Vector<DictKey> sortk;
			for (List<Variant>::Element *E = keys.front(); E; E = E->next()) {
				DictKey dk;
				dk.hash = E->get().hash();
				dk.key = E->get();
				sortk.push_back(dk);
			}
			sortk.sort();

			uint32_t pos = (uint32_t)tmpdata.size();
			int n = sortk.size();
			// Reserved in one piece before any child is packed, as children append to the same
			// buffer. One entry at offset 0 takes 20 bytes, so its key lands at 20.
			tmpdata.resize(tmpdata.size() + 8 + n * 12);
			write_u32(tmpdata, pos, TYPE_DICT);
			write_u32(tmpdata, pos + 4, (uint32_t)n);
			for (int i = 0; i < n; i++) {
				write_u32(tmpdata, pos + 8 + i * 12, sortk[i].hash);
				uint32_t key_ofs = _pack(sortk[i].key, tmpdata, string_cache, p_depth + 1, r_too_deep);
				write_u32(tmpdata, pos + 8 + i * 12 + 4, key_ofs);
				uint32_t value_ofs = _pack(d[sortk[i].key], tmpdata, string_cache, p_depth + 1, r_too_deep);
				write_u32(tmpdata, pos + 8 + i * 12 + 8, value_ofs);
			}
			return pos;
		}
		case Variant::ARRAY: {
			if (p_depth >= MAX_DEPTH) {
				r_too_deep = true;
				return _pack(Variant(), tmpdata, string_cache, p_depth, r_too_deep);
			}
			Array a = p_data;
			uint32_t pos = (uint32_t)tmpdata.size();
			int n = a.size();
			tmpdata.resize(tmpdata.size() + 8 + n * 4);
			write_u32(tmpdata, pos, TYPE_ARRAY);
			write_u32(tmpdata, pos + 4, (uint32_t)n);
			for (int i = 0; i < n; i++) {
				uint32_t ofs = _pack(a[i], tmpdata, string_cache, p_depth + 1, r_too_deep);
				write_u32(tmpdata, pos + 8 + i * 4, ofs);
			}
			return pos;
		}
		default: {
		}
	}
	return _pack(Variant(), tmpdata, string_cache, p_depth, r_too_deep);
}

// A value nested too deep returns before data and datalen are touched, so the previous contents
// survive. A root that is no container packs without error, but size() then gives -1.
Error PackedDataContainer::pack(const Variant &p_data) {
	Vector<uint8_t> tmpdata;
	Map<String, uint32_t> string_cache;
	bool too_deep = false;
	_pack(p_data, tmpdata, string_cache, 0, too_deep);
	if (too_deep) {
		EXPLAIN("Value nested deeper than " + itos(MAX_DEPTH) + " levels, or containing itself.");
		CHECK_COND_V(too_deep, ERR_INVALID_DATA);
	}
	datalen = tmpdata.size();
	data.resize(datalen);
	DVector<uint8_t>::Write w = data.write();
	if (datalen > 0) {
		memcpy(w.ptr(), tmpdata.ptr(), datalen);
	}
	return OK;
}

// Takes the bytes as they come; the readers check offsets on use. datalen must change with data,
// because those checks rely on it.
void PackedDataContainer::_set_data(const DVector<uint8_t> &p_data) {
	data = p_data;
	datalen = data.size();
}

DVector<uint8_t> PackedDataContainer::_get_data() const {
	return data;
}

Variant PackedDataContainer::_iter_init(const Array &p_iter) {
	return _iter_init_ofs(p_iter, 0);
}

Variant PackedDataContainer::_iter_next(const Array &p_iter) {
	return _iter_next_ofs(p_iter, 0);
}

Variant PackedDataContainer::_iter_get(const Variant &p_iter) {
	return _iter_get_ofs(p_iter, 0);
}

void PackedDataContainer::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("_set_data"), &PackedDataContainer::_set_data);
	ObjectTypeDB::bind_method(_MD("_get_data"), &PackedDataContainer::_get_data);
	ObjectTypeDB::bind_method(_MD("_iter_init"), &PackedDataContainer::_iter_init);
	ObjectTypeDB::bind_method(_MD("_iter_get"), &PackedDataContainer::_iter_get);
	ObjectTypeDB::bind_method(_MD("_iter_next"), &PackedDataContainer::_iter_next);
	ObjectTypeDB::bind_method(_MD("pack:Error", "value"), &PackedDataContainer::pack);
	ObjectTypeDB::bind_method(_MD("size"), &PackedDataContainer::size);

	ObjectTypeDB::add_property(get_type_static(), PropertyInfo(Variant::RAW_ARRAY, "__data__"), "_set_data", "_get_data");
}

// --- Views ---

Variant PackedDataContainerRef::_iter_init(const Array &p_iter) {
	return from->_iter_init_ofs(p_iter, offset);
}

Variant PackedDataContainerRef::_iter_next(const Array &p_iter) {
	return from->_iter_next_ofs(p_iter, offset);
}

Variant PackedDataContainerRef::_iter_get(const Variant &p_iter) {
	return from->_iter_get_ofs(p_iter, offset);
}

// Tells whether iterating this view yields keys or elements.
bool PackedDataContainerRef::_is_dictionary() const {
	return from->_type_at_ofs(offset) == PackedDataContainer::TYPE_DICT;
}

int PackedDataContainerRef::size() const {
	return from->_size(offset);
}

// Lookups go one level at a time. For [[7, 8], 9], getvar(0) on the container gives a view at
// offset 16; getvar(1) on that view reads the slot at 16 + 8 + 4 = 28 and gives 8.
Variant PackedDataContainerRef::getvar(const Variant &p_key, bool *r_valid) const {
	bool err = false;
	Variant ret = from->_key_at_ofs(offset, p_key, err);
	if (r_valid) {
		*r_valid = !err;
	}
	return ret;
}

void PackedDataContainerRef::_bind_methods() {
	ObjectTypeDB::bind_method(_MD("size"), &PackedDataContainerRef::size);
	ObjectTypeDB::bind_method(_MD("_iter_init"), &PackedDataContainerRef::_iter_init);
	ObjectTypeDB::bind_method(_MD("_iter_get"), &PackedDataContainerRef::_iter_get);
	ObjectTypeDB::bind_method(_MD("_iter_next"), &PackedDataContainerRef::_iter_next);
	ObjectTypeDB::bind_method(_MD("_is_dictionary"), &PackedDataContainerRef::_is_dictionary);
}
