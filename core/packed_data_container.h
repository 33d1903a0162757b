#pragma once

// A tree of values (dictionaries, arrays, leaves) packed into one byte array
// that scripts index and iterate without unpacking it. The bytes are the
// resource's one stored property, "__data__", so the layout is a file format.
//
// Every integer is an unsigned little-endian 32-bit word; offsets count from
// the buffer's start; the root record is at offset 0. A record starts with a
// tag:
//
//   0xFFFFFFFF  dictionary: count n, then n entries {key hash, key offset,
//               value offset}, sorted by hash (equal hashes adjacent)
//   0xFFFFFFFE  array: count n, then n element offsets
//   0 .. 28     leaf: one value in the variant marshalling (the tag is its
//               type word)
//
// Records are laid out in pre-order, a container's header and table before
// its children; within one packing each distinct string is stored once and
// shared. Objects and RIDs are stored as nil.
//
// The bytes may come from a file: every read is bounded by the buffer, so a
// damaged buffer reads as failed lookups and nils, never outside the bytes.

#include <cstdint>

#include "core/array.h"
#include "core/dvector.h"
#include "core/map.h"
#include "core/reference.h"
#include "core/resource.h"
#include "core/variant.h"
#include "core/vector.h"

class PackedDataContainer : public Resource {
	OV_CLASS(PackedDataContainer, Resource);

	enum : uint32_t {
		TYPE_DICT = 0xFFFFFFFF,
		TYPE_ARRAY = 0xFFFFFFFE,
	};

	friend class PackedDataContainerRef;

	DVector<uint8_t> data;
	int datalen = 0;

	uint32_t _pack(const Variant &p_data, Vector<uint8_t> &tmpdata, Map<String, uint32_t> &string_cache, int p_depth, bool &r_too_deep);

	Variant _iter_init_ofs(const Array &p_iter, uint32_t p_offset);
	Variant _iter_next_ofs(const Array &p_iter, uint32_t p_offset);
	Variant _iter_get_ofs(const Variant &p_iter, uint32_t p_offset);

	Variant _iter_init(const Array &p_iter);
	Variant _iter_next(const Array &p_iter);
	Variant _iter_get(const Variant &p_iter);

	// Bounded reads of the buffer: false when the word lies outside it.
	static bool _read_u32(const uint8_t *p_buf, int p_len, uint64_t p_ofs, uint32_t *r_val);

	// The tag and count of a container record whose whole table fits in the
	// buffer; false for a leaf or a record that runs past the end.
	bool _container_at(const uint8_t *p_buf, uint32_t p_ofs, uint32_t *r_tag, uint32_t *r_count) const;

	Variant _get_at_ofs(uint32_t p_ofs, const uint8_t *p_buf, bool &err) const;
	Variant _key_at_ofs(uint32_t p_ofs, const Variant &p_key, bool &err) const;
	uint32_t _type_at_ofs(uint32_t p_ofs) const;
	int _size(uint32_t p_ofs) const;

protected:
	void _set_data(const DVector<uint8_t> &p_data);
	DVector<uint8_t> _get_data() const;
	static void _bind_methods();

public:
	// Arrays and dictionaries nested deeper than this are refused by pack:
	// it also ends a value that contains itself.
	static const int MAX_DEPTH = 256;

	Variant getvar(const Variant &p_key, bool *r_valid = nullptr) const override;
	// ERR_INVALID_DATA (content unchanged) for a tree deeper than MAX_DEPTH.
	Error pack(const Variant &p_data);

	int size() const;

	PackedDataContainer() {}
};

// A view of one nested array or dictionary of a container; it keeps the
// container alive and reads its current bytes.
class PackedDataContainerRef : public Reference {
	OV_CLASS(PackedDataContainerRef, Reference);

	friend class PackedDataContainer;
	uint32_t offset = 0;
	Ref<PackedDataContainer> from;

protected:
	static void _bind_methods();

public:
	Variant _iter_init(const Array &p_iter);
	Variant _iter_next(const Array &p_iter);
	Variant _iter_get(const Variant &p_iter);
	bool _is_dictionary() const;

	int size() const;
	Variant getvar(const Variant &p_key, bool *r_valid = nullptr) const override;

	PackedDataContainerRef() {}
};
