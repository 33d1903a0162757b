/*
 * Loads and saves resources in a binary file format and renames the dependencies stored in such
 * files. Loading starts with open, which reads the header and tables; each poll then handles one
 * external or internal resource, and the last internal entry is taken as the main one. Saving
 * first walks the resource graph to fill the string, external and internal lists, then writes the
 * tables and bodies and patches the offsets in afterwards. write_variant and _parse_variant are
 * two halves of one layout and have to change together. Renaming copies a file with new external
 * paths and shifts the offsets that follow.
 */
#include "core/io/resource_format_binary.h"

#include "core/globals.h"
#include "core/image.h"
#include "core/io/file_access_compressed.h"
#include "core/os/dir_access.h"
#include "core/print_string.h"

// Value codes of the format; they differ from the Variant type numbers.
enum {
	// These numbers are stored in files, so changing one makes existing files decode as another
	// type.
	VARIANT_NIL = 1,
	VARIANT_BOOL = 2,
	VARIANT_INT = 3,
	VARIANT_REAL = 4,
	VARIANT_STRING = 5,
	VARIANT_VECTOR2 = 10,
	VARIANT_RECT2 = 11,
	VARIANT_VECTOR3 = 12,
	VARIANT_PLANE = 13,
	VARIANT_QUAT = 14,
	VARIANT_AABB = 15,
	VARIANT_MATRIX3 = 16,
	VARIANT_TRANSFORM = 17,
	VARIANT_MATRIX32 = 18,
	VARIANT_COLOR = 20,
	VARIANT_IMAGE = 21,
	VARIANT_NODE_PATH = 22,
	VARIANT_RID = 23,
	VARIANT_OBJECT = 24,
	VARIANT_INPUT_EVENT = 25,
	VARIANT_DICTIONARY = 26,
	VARIANT_ARRAY = 30,
	VARIANT_RAW_ARRAY = 31,
	VARIANT_INT_ARRAY = 32,
	VARIANT_REAL_ARRAY = 33,
	VARIANT_STRING_ARRAY = 34,
	VARIANT_VECTOR3_ARRAY = 35,
	VARIANT_COLOR_ARRAY = 36,
	VARIANT_VECTOR2_ARRAY = 37,

	// EMPTY has no further words. RAW is followed by the sizes, a format code and the pixel bytes,
	// while LOSSLESS and LOSSY are followed by one packed block that goes through the Image
	// unpackers.
	IMAGE_ENCODING_EMPTY = 0,
	IMAGE_ENCODING_RAW = 1,
	IMAGE_ENCODING_LOSSLESS = 2,
	IMAGE_ENCODING_LOSSY = 3,

	// EMPTY carries nothing more, EXTERNAL_RESOURCE a type and a path string, INTERNAL_RESOURCE a
	// subindex within the same file, and EXTERNAL_RESOURCE_INDEX a position in the external table.
	OBJECT_EMPTY = 0,
	OBJECT_EXTERNAL_RESOURCE = 1,
	OBJECT_INTERNAL_RESOURCE = 2,
	OBJECT_EXTERNAL_RESOURCE_INDEX = 3,

	// The loader refuses a file with a higher number. rename_dependencies loads and resaves a file
	// with a lower one instead of copying it.
	FORMAT_VERSION = 1,
	// The count word of a dictionary or array carries the shared flag in its top bit: 0x80000003
	// is a shared container with three entries.
	CONTAINER_SHARED_BIT = 0x80000000,
	CONTAINER_COUNT_MASK = 0x7FFFFFFF,
};

// Image format <-> stored code. The YUV formats have no code.
static const struct {
	// The code is written out here and not taken from the enum's value, so renumbering
	// Image::Format does not change what existing files mean.
	Image::Format format;
	uint32_t code;
} _image_formats[] = {
	{ Image::FORMAT_GRAYSCALE, 0 },
	{ Image::FORMAT_INTENSITY, 1 },
	{ Image::FORMAT_GRAYSCALE_ALPHA, 2 },
	{ Image::FORMAT_RGB, 3 },
	{ Image::FORMAT_RGBA, 4 },
	{ Image::FORMAT_INDEXED, 5 },
	{ Image::FORMAT_INDEXED_ALPHA, 6 },
	{ Image::FORMAT_BC1, 7 },
	{ Image::FORMAT_BC2, 8 },
	{ Image::FORMAT_BC3, 9 },
	{ Image::FORMAT_BC4, 10 },
	{ Image::FORMAT_BC5, 11 },
	{ Image::FORMAT_PVRTC2, 12 },
	{ Image::FORMAT_PVRTC2_ALPHA, 13 },
	{ Image::FORMAT_PVRTC4, 14 },
	{ Image::FORMAT_PVRTC4_ALPHA, 15 },
	{ Image::FORMAT_ETC, 16 },
	{ Image::FORMAT_ATC, 17 },
	{ Image::FORMAT_ATC_ALPHA_EXPLICIT, 18 },
	{ Image::FORMAT_ATC_ALPHA_INTERPOLATED, 19 },
	{ Image::FORMAT_CUSTOM, 30 },
};

// A code outside the table returns false and leaves r_format alone; _parse_variant then treats the
// file as corrupt.
static bool _image_format_from_code(uint32_t p_code, Image::Format *r_format) {
	for (const auto &e : _image_formats) {
		if (e.code == p_code) {
			*r_format = e.format;
			return true;
		}
	}
	return false;
}

// False means the format has no stored code, and write_variant then stores an empty image with a
// warning.
static bool _image_code_from_format(Image::Format p_format, uint32_t *r_code) {
	for (const auto &e : _image_formats) {
		if (e.format == p_format) {
			*r_code = e.code;
			return true;
		}
	}
	return false;
}

// A relative reference (no "://", relative by String's rule) is relative to
// the directory of the file that holds it.
static bool _is_relative_reference(const String &p_path) {
	return p_path.find("://") == -1 && p_path.is_rel_path();
}

// Without a Globals singleton the path is used as given.
static String _localize(const String &p_path) {
	Globals *g = Globals::get_singleton();
	return g ? g->localize_path(p_path) : p_path;
}

// Reverses the bytes of each 32-bit word in place, so 01 02 03 04 becomes 04 03 02 01. p_words
// counts words, not bytes.
static void _swap_words(uint8_t *p_data, int64_t p_words) {
	for (int64_t i = 0; i < p_words; i++) {
		uint8_t *w = p_data + i * 4;
		uint8_t t = w[0];
		w[0] = w[3];
		w[3] = t;
		t = w[1];
		w[1] = w[2];
		w[2] = t;
	}
}

//////////////////////////////////////////////////////////////////////////////
// Reading

int64_t ResourceInteractiveLoaderBinary::_remaining() const {
	// The length is asked once for a file object and kept. len_of records which object it came
	// from, because open may replace the plain file with a decompressing wrapper whose length
	// differs.
	if (len_of != f) {
		file_len = (int64_t)f->get_len();
		len_of = f;
	}
	int64_t len = file_len;
	int64_t pos = (int64_t)f->get_pos();
	// A position past the end counts as nothing left. A negative difference would turn into a huge
	// number in the unsigned comparison in _fits.
	return pos >= len ? 0 : len - pos;
}

// Tests that p_count items of at least p_min_size bytes can still follow, before a stored count
// drives an allocation or a loop. Three items of 8 bytes need 24, so with 23 left the call fails
// and sets error. Passing does not prove the items whole: strings and nested values can be longer
// than their minimum, and are checked again as they are read.
bool ResourceInteractiveLoaderBinary::_fits(uint64_t p_count, uint64_t p_min_size) {
	// p_count < 2^32 and p_min_size is small, so the product cannot wrap.
	if (p_count * p_min_size <= (uint64_t)_remaining())
		return true;
	error = ERR_FILE_CORRUPT;
	return false;
}

// A string is stored as a length that counts a closing zero, then its UTF-8 bytes: "ab" is the
// number 3 followed by a, b and 0. On failure r_string is empty and error is set.
bool ResourceInteractiveLoaderBinary::_read_string(String &r_string) {
	uint32_t len = f->get_32();
	if (!_fits(len, 1)) {
		r_string = String();
		return false;
	}
	// The buffer is reused between strings and only grows, so bytes of an earlier, longer string
	// may lie beyond len. The scan for the closing zero therefore stops at len.
	if (len > (uint32_t)string_buffer.size())
		string_buffer.resize(len);
	if (len == 0) {
		r_string = String();
		return true;
	}
	int got = f->get_buffer((uint8_t *)string_buffer.ptr(), len);
	if ((uint32_t)got != len) {
		error = ERR_FILE_CORRUPT;
		r_string = String();
		return false;
	}
	int text_len = 0;
	while ((uint32_t)text_len < len && string_buffer[text_len] != 0)
		text_len++;
	r_string = String::utf8(string_buffer.ptr(), text_len);
	return true;
}

// A failed read returns an empty string, just as a stored empty one does; only the error field
// tells them apart.
String ResourceInteractiveLoaderBinary::get_unicode_string() {
	String s;
	_read_string(s);
	return s;
}

void ResourceInteractiveLoaderBinary::_advance_padding(uint32_t p_len) {
	// A length of 5 gives 3 bytes to skip. A length of 8 gives 4, which the next test turns into
	// none. The count has to equal what _pad_buffer wrote, or the next word is read from the wrong
	// place.
	uint32_t extra = 4 - (p_len % 4);
	if (extra < 4) {
		for (uint32_t i = 0; i < extra; i++)
			f->get_8();
	}
}

String ResourceInteractiveLoaderBinary::_resolve_path(const String &p_path) const {
	if (_is_relative_reference(p_path))
		return _localize(resource_path.get_base_dir().plus_file(p_path).simplify_path());
	return p_path;
}

// Records the failure in the member before returning, so that the next poll returns the same error
// instead of reading on. It uses that member and returns an Error, so it fits only loader methods
// with that return type. The do-while lets it stand as the single statement of an if.
#define READ_CORRUPT()                 \
	do {                               \
		error = ERR_FILE_CORRUPT;      \
		FAIL_NOW_V(ERR_FILE_CORRUPT); \
	} while (0)

// Reads a block of p_count elements of p_size bytes, each made of 32-bit
// words, straight into the array's storage; words are swapped when the file
// is big-endian.
template <class T>
static Error _read_word_array(ResourceInteractiveLoaderBinary *p_loader, FileAccess *p_f, uint32_t p_count, Variant &r_v) {
	// Callers run _fits with the element size first, so p_count is already bounded by the file
	// when this allocates. r_v is assigned only after the whole block has been read.
	DVector<T> array;
	if (array.resize(p_count) != OK)
		return ERR_OUT_OF_MEMORY;
	if (p_count) {
		typename DVector<T>::Write w = array.write();
		uint8_t *bytes = (uint8_t *)w.ptr();
		int64_t total = (int64_t)p_count * (int64_t)sizeof(T);
		static_assert(sizeof(T) % 4 == 0, "stored elements are made of 32-bit words");
		// The total is computed in 64 bits and tested before the cast to int: 200,000,000 Vector3
		// elements would be 2,400,000,000 bytes, more than INT32_MAX.
		if (total > INT32_MAX || p_f->get_buffer(bytes, (int)total) != total)
			return ERR_FILE_CORRUPT;
		if (p_f->get_endian_swap())
			_swap_words(bytes, total / 4);
	}
	(void)p_loader;
	r_v = array;
	return OK;
}

// Bytes that must follow a value code before anything is decoded: the whole
// payload of fixed-size kinds, the first word of the others.
static uint32_t _min_payload(uint32_t p_code) {
	// A Transform is twelve 4-byte reals, hence 48. Unknown codes fall into the default and are
	// rejected later by the switch in _parse_variant. A new fixed-size kind larger than 4 bytes
	// needs its own case here, because its reads are not checked again.
	switch (p_code) {
		case VARIANT_NIL:
		case VARIANT_INPUT_EVENT:
			return 0;
		case VARIANT_VECTOR2:
			return 8;
		case VARIANT_VECTOR3:
			return 12;
		case VARIANT_RECT2:
		case VARIANT_PLANE:
		case VARIANT_QUAT:
		case VARIANT_COLOR:
			return 16;
		case VARIANT_AABB:
		case VARIANT_MATRIX32:
			return 24;
		case VARIANT_MATRIX3:
			return 36;
		case VARIANT_TRANSFORM:
			return 48;
		default:
			return 4;
	}
}

// Reads a type code and its payload, calling itself for the entries of containers. p_depth counts
// the containers around the value and is 0 for a property value. Callers pass a fresh r_v, because
// an empty object reference and an input event succeed without assigning it.
Error ResourceInteractiveLoaderBinary::_parse_variant(Variant &r_v, int p_depth) {
	if (!_fits(1, 4))
		READ_CORRUPT();
	uint32_t code = f->get_32();
	// For fixed-size kinds this one check covers the whole payload, so their cases below read the
	// reals without testing again. Kinds with a count or length run _fits once more when they know
	// it.
	if (f->eof_reached() || !_fits(1, _min_payload(code)))
		READ_CORRUPT();

	switch (code) {
		case VARIANT_NIL: {
			r_v = Variant();
		} break;
		case VARIANT_BOOL: {
			r_v = bool(f->get_32());
		} break;
		case VARIANT_INT: {
			r_v = int(f->get_32());
		} break;
		case VARIANT_REAL: {
			r_v = f->get_real();
		} break;
		case VARIANT_STRING: {
			String s;
			if (!_read_string(s))
				READ_CORRUPT();
			r_v = s;
		} break;
		case VARIANT_VECTOR2: {
			Vector2 v;
			v.x = f->get_real();
			v.y = f->get_real();
			r_v = v;
		} break;
		case VARIANT_RECT2: {
			Rect2 v;
			v.pos.x = f->get_real();
			v.pos.y = f->get_real();
			v.size.x = f->get_real();
			v.size.y = f->get_real();
			r_v = v;
		} break;
		case VARIANT_VECTOR3: {
			Vector3 v;
			v.x = f->get_real();
			v.y = f->get_real();
			v.z = f->get_real();
			r_v = v;
		} break;
		case VARIANT_PLANE: {
			Plane v;
			v.normal.x = f->get_real();
			v.normal.y = f->get_real();
			v.normal.z = f->get_real();
			v.d = f->get_real();
			r_v = v;
		} break;
		case VARIANT_QUAT: {
			Quat v;
			v.x = f->get_real();
			v.y = f->get_real();
			v.z = f->get_real();
			v.w = f->get_real();
			r_v = v;
		} break;
		case VARIANT_AABB: {
			AABB v;
			v.pos.x = f->get_real();
			v.pos.y = f->get_real();
			v.pos.z = f->get_real();
			v.size.x = f->get_real();
			v.size.y = f->get_real();
			v.size.z = f->get_real();
			r_v = v;
		} break;
		case VARIANT_MATRIX3: {
			Matrix3 v;
			for (int i = 0; i < 3; i++) {
				v.rows[i].x = f->get_real();
				v.rows[i].y = f->get_real();
				v.rows[i].z = f->get_real();
			}
			r_v = v;
		} break;
		case VARIANT_TRANSFORM: {
			Transform v;
			for (int i = 0; i < 3; i++) {
				v.basis.rows[i].x = f->get_real();
				v.basis.rows[i].y = f->get_real();
				v.basis.rows[i].z = f->get_real();
			}
			v.origin.x = f->get_real();
			v.origin.y = f->get_real();
			v.origin.z = f->get_real();
			r_v = v;
		} break;
		case VARIANT_MATRIX32: {
			Matrix32 v;
			for (int i = 0; i < 3; i++) {
				v.cols[i].x = f->get_real();
				v.cols[i].y = f->get_real();
			}
			r_v = v;
		} break;
		case VARIANT_COLOR: {
			Color v;
			v.r = f->get_real();
			v.g = f->get_real();
			v.b = f->get_real();
			v.a = f->get_real();
			r_v = v;
		} break;
		case VARIANT_IMAGE: {
			uint32_t encoding = f->get_32();
			if (encoding == IMAGE_ENCODING_EMPTY) {
				r_v = Variant();
				break;
			}
			if (encoding == IMAGE_ENCODING_RAW) {
				uint32_t width = f->get_32();
				uint32_t height = f->get_32();
				uint32_t mipmaps = f->get_32();
				uint32_t format_code = f->get_32();
				Image::Format format;
				if (!_image_format_from_code(format_code, &format))
					READ_CORRUPT();
				uint32_t len = f->get_32();
				// The sizes are stored unsigned; values above INT32_MAX are refused because they
				// would turn negative as 32-bit ints.
				if (!_fits(len, 1) || width > INT32_MAX || height > INT32_MAX || mipmaps > INT32_MAX)
					READ_CORRUPT();
				DVector<uint8_t> data;
				if (data.resize(len) != OK)
					READ_CORRUPT();
				if (len) {
					DVector<uint8_t>::Write w = data.write();
					if ((uint32_t)f->get_buffer(w.ptr(), len) != len)
						READ_CORRUPT();
				}
				_advance_padding(len);
				r_v = Image(width, height, mipmaps, format, data);
				break;
			}
			uint32_t len = f->get_32();
			if (!_fits(len, 1))
				READ_CORRUPT();
			DVector<uint8_t> data;
			if (data.resize(len) != OK)
				READ_CORRUPT();
			if (len) {
				DVector<uint8_t>::Write w = data.write();
				if ((uint32_t)f->get_buffer(w.ptr(), len) != len)
					READ_CORRUPT();
			}
			_advance_padding(len);
			// An unknown encoding, or a packer's format with no unpacker registered, gives a
			// default Image and not an error. The packed bytes and their padding are already
			// consumed, so the next value is still read from the right place.
			Image img;
			if (encoding == IMAGE_ENCODING_LOSSLESS && Image::lossless_unpacker)
				img = Image::lossless_unpacker(data);
			else if (encoding == IMAGE_ENCODING_LOSSY && Image::lossy_unpacker)
				img = Image::lossy_unpacker(data);
			r_v = img;
		} break;
		case VARIANT_NODE_PATH: {
			// Two 16-bit halves make up the first word: the name count, then the subname count
			// with the absolute flag in its top bit. A second half of 0x8001 means an absolute
			// path with one subname.
			uint32_t name_count = f->get_16();
			uint32_t subname_word = f->get_16();
			bool absolute = (subname_word & 0x8000) != 0;
			uint32_t subname_count = subname_word & 0x7FFF;
			// One more index than names and subnames follows, for the property: 2 names and 1
			// subname take 4 words.
			if (!_fits((uint64_t)name_count + subname_count + 1, 4))
				READ_CORRUPT();
			Vector<StringName> names;
			Vector<StringName> subnames;
			for (uint32_t i = 0; i < name_count + subname_count + 1; i++) {
				uint32_t idx = f->get_32();
				StringName s;
				if (idx < (uint32_t)string_table.size())
					s = string_table[idx];
				else
					READ_CORRUPT();
				// The indices come in the order names, subnames, property. The last turn of the
				// loop therefore has the other parts complete and can build the path.
				if (i < name_count)
					names.push_back(s);
				else if (i < name_count + subname_count)
					subnames.push_back(s);
				else
					r_v = NodePath(names, subnames, absolute, String(s));
			}
		} break;
		case VARIANT_RID: {
			// The value comes back as a plain int, not as an RID.
			r_v = int(f->get_32());
		} break;
		case VARIANT_OBJECT: {
			uint32_t kind = f->get_32();
			String path;
			String type;
			switch (kind) {
				case OBJECT_EMPTY:
					return OK;
				case OBJECT_EXTERNAL_RESOURCE: {
					if (!_read_string(type) || !_read_string(path))
						READ_CORRUPT();
					path = _resolve_path(path);
					// path_remaps is keyed by resolved paths, so this lookup has to follow
					// _resolve_path. rename_dependencies fills the map when it resaves an old
					// file.
					if (path_remaps.has(path))
						path = path_remaps[path];
				} break;
				case OBJECT_INTERNAL_RESOURCE: {
					uint32_t index = f->get_32();
					path = resource_path + "::" + itos(index);
					// The resource being read is cached already; holding
					// itself it would never be freed.
					if (path == reading_path) {
						EXPLAIN("Resource refers to itself: " + path);
						READ_CORRUPT();
					}
				} break;
				case OBJECT_EXTERNAL_RESOURCE_INDEX: {
					uint32_t index = f->get_32();
					// A bad index costs only this one reference, which becomes nil with a warning;
					// parsing goes on.
					if (index >= (uint32_t)external_resources.size()) {
						PRINT_WARNING("Broken external resource! (index out of size");
						r_v = Variant();
						return OK;
					}
					type = external_resources[index].type;
					path = _resolve_path(external_resources[index].path);
					if (path_remaps.has(path))
						path = path_remaps[path];
				} break;
				default:
					READ_CORRUPT();
			}
			RES res = ResourceLoader::load(path, type);
			// A reference that does not load is kept as null and the parse still succeeds. A
			// missing entry of the external table is stricter: poll can abort on it.
			if (res.is_null())
				PRINT_WARNING("Couldn't load resource: " + path);
			r_v = res;
		} break;
		case VARIANT_INPUT_EVENT: {
		} break;
		case VARIANT_DICTIONARY: {
			uint32_t word = f->get_32();
			uint32_t count = word & CONTAINER_COUNT_MASK;
			// An entry is a key and a value of at least one code word each, hence 8 bytes. The
			// depth test bounds the recursion, so deeply nested input fails instead of using up
			// the stack.
			if (p_depth >= MAX_DEPTH || !_fits(count, 8))
				READ_CORRUPT();
			Dictionary d(word & CONTAINER_SHARED_BIT);
			for (uint32_t i = 0; i < count; i++) {
				Variant key;
				Error err = _parse_variant(key, p_depth + 1);
				CHECK_COND_V(err, ERR_FILE_CORRUPT);
				Variant value;
				err = _parse_variant(value, p_depth + 1);
				CHECK_COND_V(err, ERR_FILE_CORRUPT);
				d[key] = value;
			}
			r_v = d;
		} break;
		case VARIANT_ARRAY: {
			uint32_t word = f->get_32();
			uint32_t count = word & CONTAINER_COUNT_MASK;
			// An element takes at least its 4-byte code. The check has to come before resize,
			// which allocates for the whole count at once.
			if (p_depth >= MAX_DEPTH || !_fits(count, 4))
				READ_CORRUPT();
			Array a(word & CONTAINER_SHARED_BIT);
			if (a.resize(count) != OK)
				READ_CORRUPT();
			for (uint32_t i = 0; i < count; i++) {
				Variant v;
				Error err = _parse_variant(v, p_depth + 1);
				CHECK_COND_V(err, ERR_FILE_CORRUPT);
				a[i] = v;
			}
			r_v = a;
		} break;
		case VARIANT_RAW_ARRAY: {
			uint32_t len = f->get_32();
			if (!_fits(len, 1))
				READ_CORRUPT();
			DVector<uint8_t> array;
			if (array.resize(len) != OK)
				READ_CORRUPT();
			if (len) {
				DVector<uint8_t>::Write w = array.write();
				if ((uint32_t)f->get_buffer(w.ptr(), len) != len)
					READ_CORRUPT();
			}
			_advance_padding(len);
			r_v = array;
		} break;
		case VARIANT_INT_ARRAY:
		case VARIANT_REAL_ARRAY:
		case VARIANT_VECTOR2_ARRAY:
		case VARIANT_VECTOR3_ARRAY:
		case VARIANT_COLOR_ARRAY: {
			// The sizes given to _fits are those of the element types: a Vector3 is three reals,
			// 12 bytes. _read_word_array returns its error without touching the member, so
			// READ_CORRUPT after the switch is what records it, failed allocations included.
			uint32_t len = f->get_32();
			Error err;
			switch (code) {
				case VARIANT_INT_ARRAY:
					err = _fits(len, 4) ? _read_word_array<int>(this, f, len, r_v) : ERR_FILE_CORRUPT;
					break;
				case VARIANT_REAL_ARRAY:
					err = _fits(len, 4) ? _read_word_array<real_t>(this, f, len, r_v) : ERR_FILE_CORRUPT;
					break;
				case VARIANT_VECTOR2_ARRAY:
					err = _fits(len, 8) ? _read_word_array<Vector2>(this, f, len, r_v) : ERR_FILE_CORRUPT;
					break;
				case VARIANT_VECTOR3_ARRAY:
					err = _fits(len, 12) ? _read_word_array<Vector3>(this, f, len, r_v) : ERR_FILE_CORRUPT;
					break;
				default:
					err = _fits(len, 16) ? _read_word_array<Color>(this, f, len, r_v) : ERR_FILE_CORRUPT;
					break;
			}
			if (err != OK)
				READ_CORRUPT();
		} break;
		case VARIANT_STRING_ARRAY: {
			uint32_t len = f->get_32();
			// Even an empty string has its length word, so 4 bytes is the least an element can
			// take.
			if (!_fits(len, 4))
				READ_CORRUPT();
			DVector<String> array;
			if (array.resize(len) != OK)
				READ_CORRUPT();
			for (uint32_t i = 0; i < len; i++) {
				String s;
				if (!_read_string(s))
					READ_CORRUPT();
				array.set(i, s);
			}
			r_v = array;
		} break;
		default: {
			READ_CORRUPT();
		}
	}
	return OK;
}

// _read_word_array copies file bytes over whole elements. Padding or wider reals in these types
// would put values in the wrong fields and would no longer match the sizes given to _fits.
static_assert(sizeof(Vector2) == 8 && sizeof(Vector3) == 12 && sizeof(Color) == 16 && sizeof(real_t) == 4,
		"typed arrays are read as their stored element blocks");

// Changes resource_path, the base for subresource names and relative references. local_path, which
// the messages use, stays as it was.
void ResourceInteractiveLoaderBinary::set_local_path(const String &p_local_path) {
	resource_path = p_local_path;
}

// Stays null until the poll that completes the main resource.
Ref<Resource> ResourceInteractiveLoaderBinary::get_resource() {
	return resource;
}

int ResourceInteractiveLoaderBinary::get_stage() const {
	return stage;
}

// The main resource is included, as the last stage.
int ResourceInteractiveLoaderBinary::get_stage_count() const {
	return external_resources.size() + internal_resources.size();
}

// Moves the read position to the metadata, so poll calls it only after the last body is parsed.
// r_md is assigned at the very end, and a failure part way leaves the caller's reference as it
// was.
Error ResourceInteractiveLoaderBinary::_read_import_metadata(Ref<ResourceImportMetadata> &r_md) {
	f->seek(import_metadata_offset);
	Ref<ResourceImportMetadata> md = Ref<ResourceImportMetadata>(memnew(ResourceImportMetadata));
	String s;
	if (!_read_string(s))
		return ERR_FILE_CORRUPT;
	md->set_editor(s);
	uint32_t sources = f->get_32();
	if (!_fits(sources, 8))
		return ERR_FILE_CORRUPT;
	for (uint32_t i = 0; i < sources; i++) {
		String path, md5;
		if (!_read_string(path) || !_read_string(md5))
			return ERR_FILE_CORRUPT;
		md->add_source(path, md5);
	}
	uint32_t options = f->get_32();
	// An option is at least the length word of its name and the code of its value, 4 bytes each.
	if (!_fits(options, 8))
		return ERR_FILE_CORRUPT;
	for (uint32_t i = 0; i < options; i++) {
		String name;
		if (!_read_string(name))
			return ERR_FILE_CORRUPT;
		Variant value;
		if (_parse_variant(value, 0) != OK)
			return ERR_FILE_CORRUPT;
		md->set_option(name, value);
	}
	r_md = md;
	return OK;
}

// Marks the resource path as being loaded on this thread for the length of
// one poll, unless an outer load already did.
struct _LoadingMark {
	String path;
	bool marked;
	explicit _LoadingMark(const String &p_path) :
			path(p_path), marked(ResourceLoader::begin_load(p_path)) {}
	// Runs however poll returns, so the mark is lifted after a failure too.
	~_LoadingMark() {
		if (marked)
			ResourceLoader::end_load(path);
	}
};

// Does one stage per call: first the external entries, then the internal ones. With 2 external and
// 3 internal entries, calls one and two load dependencies, three and four build subresources, the
// fifth builds the main resource and still returns OK, and the sixth returns ERR_FILE_EOF. Once
// error is set, by failure or by completion, later calls only return it.
Error ResourceInteractiveLoaderBinary::poll() {
	if (error != OK)
		return error;

	_LoadingMark mark(resource_path);

	int s = stage;
	if (s < external_resources.size()) {
		String path = _resolve_path(external_resources[s].path);
		if (path_remaps.has(path))
			path = path_remaps[path];
		RES res = ResourceLoader::load(path, external_resources[s].type);
		if (res.is_null()) {
			// Without abort_on_missing_resource the missing file is only reported, through the
			// callback if one is set, and the stage still advances. References to it are tried
			// again in _parse_variant and end up null.
			if (ResourceLoader::abort_on_missing_resource) {
				error = ERR_FILE_MISSING_DEPENDENCIES;
				EXPLAIN("Can't load dependency: " + path);
				FAIL_NOW_V(error);
			}
			if (ResourceLoader::dep_err_notify)
				ResourceLoader::dep_err_notify(ResourceLoader::dep_err_notify_ud, local_path, path, external_resources[s].type);
		} else {
			// Holding a reference keeps the dependency alive while the bodies that use it are
			// still to be parsed.
			loaded_resources.push_back(res);
		}
		stage++;
		return error;
	}

	// From here s counts within the internal table.
	s -= external_resources.size();
	if (s >= internal_resources.size()) {
		error = ERR_BUG;
		CHECK_COND_V(s>=internal_resources.size(), error);
	}

	bool main = s == (internal_resources.size() - 1);
	String path;
	int subindex = 0;
	if (!main) {
		path = internal_resources[s].path;
		if (path.begins_with("local://")) {
			String index = path.substr(8, path.length());
			subindex = index.to_int();
			path = resource_path + "::" + index;
		}
		// A subresource that is already cached is left as it is and its body skipped, so
		// references reach the existing object and not a second copy. The main resource is not
		// tested.
		if (ResourceCache::has(path)) {
			stage++;
			error = OK;
			return error;
		}
	} else {
		path = resource_path;
	}

	// Bodies are found through the offsets in the table, so a skipped stage leaves nothing to read
	// past.
	f->seek(internal_resources[s].offset);
	String type;
	if (!_read_string(type))
		READ_CORRUPT();

	Object *obj = ObjectTypeDB::instance(type);
	if (!obj) {
		error = ERR_FILE_CORRUPT;
		EXPLAIN(local_path + ":Resource of unrecognized type in file: " + type);
		CHECK_COND_V(!obj, ERR_FILE_CORRUPT);
	}
	Resource *r = obj->cast_to<Resource>();
	if (!r) {
		// The type name is fetched before the object is deleted, because the message below needs
		// it.
		String obj_type = obj->get_type();
		error = ERR_FILE_CORRUPT;
		memdelete(obj);
		EXPLAIN(local_path + ":Resoucre type in resource field not a resource, type is: " + obj_type);
		CHECK_COND_V(!r, ERR_FILE_CORRUPT);
	}

	// From here the reference owns the object, so the early returns below need no delete.
	RES res = RES(r);
	// The path is set before any property is parsed, so a body could look itself up by path.
	// reading_path, set below, lets _parse_variant refuse that.
	r->set_path(path);
	r->set_subindex(subindex);

	if (!_fits(1, 4))
		READ_CORRUPT();
	uint32_t pc = f->get_32();
	// A property takes at least a name index and a value code, 8 bytes.
	if (!_fits(pc, 8))
		READ_CORRUPT();
	reading_path = path;
	for (uint32_t i = 0; i < pc; i++) {
		uint32_t name_idx = f->get_32();
		if (name_idx >= (uint32_t)string_table.size())
			READ_CORRUPT();
		Variant value;
		// The result goes straight into the member, so a failed property also ends the polls that
		// follow.
		error = _parse_variant(value, 0);
		if (error != OK)
			return error;
		res->set(string_table[name_idx], value);
	}
	reading_path = String();
	if (f->eof_reached()) {
		error = ERR_FILE_CORRUPT;
		EXPLAIN("Premature End Of File: " + local_path);
		FAIL_NOW_V(error);
	}

	stage++;
	loaded_resources.push_back(res);

	if (!main) {
		error = OK;
		return OK;
	}

	if (import_metadata_offset) {
		Ref<ResourceImportMetadata> md;
		// Damaged metadata does not fail the load: the resource is returned without it, and
		// whatever error the attempt left in the member is overwritten below.
		if (_read_import_metadata(md) == OK)
			res->set_import_metadata(md);
	}
	// The file is closed while the loader still exists, so that rename_dependencies can save over
	// the same path right after its last poll.
	f->close();
	resource = res;
	// This poll still returns OK. The stored ERR_FILE_EOF is what the next one returns, and
	// rename_dependencies loops until it sees a result other than OK.
	error = ERR_FILE_EOF;
	return OK;
}

// Takes ownership of p_f, which the destructor deletes, and reads as far as the end of the
// internal table without parsing a body. It returns nothing: callers learn of a failure from error
// or from the first poll.
void ResourceInteractiveLoaderBinary::open(FileAccess *p_f) {
	error = OK;
	f = p_f;
	len_of = nullptr;
	uint8_t header[4];
	// Clearing the first byte is enough to fail both magic tests, since their && chains stop there
	// and never look at bytes that were not filled.
	if (f->get_buffer(header, 4) != 4)
		header[0] = 0;
	if (header[0] == 'R' && header[1] == 'S' && header[2] == 'C' && header[3] == 'C') {
		FileAccessCompressed *fac = memnew(FileAccessCompressed);
		Error err = fac->open_after_magic(f);
		f = fac; // the wrapper took the file over, or deleted it on failure
		if (err != OK) {
			error = ERR_FILE_CORRUPT;
			EXPLAIN("Corrupt compressed binary resource file: " + local_path);
			FAIL_NOW();
		}
	} else if (!(header[0] == 'R' && header[1] == 'S' && header[2] == 'R' && header[3] == 'C')) {
		error = ERR_FILE_UNRECOGNIZED;
		EXPLAIN("Unrecognized binary resource file: " + local_path);
		FAIL_NOW_V();
	}

	// The flag is read before swapping is turned on, because the saver also stores it unswapped. A
	// nonzero word means big-endian.
	bool big_endian = f->get_32();
	f->get_32(); // 64-bit reals: never written, reals are read as 32-bit
	f->set_endian_swap(big_endian);

	uint32_t ver_major = f->get_32();
	uint32_t ver_minor = f->get_32();
	uint32_t ver_format = f->get_32();
	if (ver_format > FORMAT_VERSION || ver_major > 2) {
		f->close();
		error = ERR_FILE_UNRECOGNIZED;
		EXPLAIN("File Format '" + itos(FORMAT_VERSION) + "." + itos(ver_major) + "." + itos(ver_minor) + "' is too new! Please upgrade to a a new engine version: " + local_path);
		FAIL_NOW();
	}

	if (!_read_string(resource_type))
		goto corrupt;
	import_metadata_offset = f->get_64();
	// The saver writes these fourteen words as zeros; they are read only to reach the string
	// table.
	for (int i = 0; i < 14; i++)
		f->get_32();

	{
		// The enclosing block ends the scope of these variables before the corrupt label. Without
		// it the earlier goto would jump over their initialisation, which C++ does not allow.
		uint32_t string_count = f->get_32();
		if (!_fits(string_count, 4) || string_table.resize(string_count) != OK)
			goto corrupt;
		for (uint32_t i = 0; i < string_count; i++) {
			String s;
			if (!_read_string(s))
				goto corrupt;
			string_table[i] = s;
		}

		uint32_t ext_count = f->get_32();
		// An entry is two strings, so at least two length words.
		if (!_fits(ext_count, 8))
			goto corrupt;
		for (uint32_t i = 0; i < ext_count; i++) {
			ExtResoucre er;
			if (!_read_string(er.type) || !_read_string(er.path))
				goto corrupt;
			external_resources.push_back(er);
		}

		uint32_t int_count = f->get_32();
		// An entry is a path string and a 64-bit offset, so at least 4 + 8 = 12 bytes.
		if (!_fits(int_count, 12))
			goto corrupt;
		for (uint32_t i = 0; i < int_count; i++) {
			IntResoucre ir;
			if (!_read_string(ir.path))
				goto corrupt;
			ir.offset = f->get_64();
			internal_resources.push_back(ir);
		}
	}

	// Success leaves here. The label below is reached by goto, or by falling through when a read
	// ran past the end of the file.
	if (!f->eof_reached())
		return;

corrupt:
	error = ERR_FILE_CORRUPT;
	EXPLAIN("Premature End Of File: " + local_path);
	FAIL_NOW();
}

// Reads only as far as the type name and returns an empty string on failure. On success the file
// is left at the metadata offset, which load_import_metadata reads next, so another read must not
// be added after the type.
String ResourceInteractiveLoaderBinary::recognize(FileAccess *p_f) {
	error = OK;
	f = p_f;
	len_of = nullptr;
	uint8_t header[4];
	if (f->get_buffer(header, 4) != 4)
		header[0] = 0;
	if (header[0] == 'R' && header[1] == 'S' && header[2] == 'C' && header[3] == 'C') {
		FileAccessCompressed *fac = memnew(FileAccessCompressed);
		Error err = fac->open_after_magic(f);
		// Assigned before err is tested: the plain file now belongs to the wrapper or is already
		// deleted, and the destructor deletes whatever f points to.
		f = fac;
		if (err != OK) {
			error = ERR_FILE_UNRECOGNIZED;
			return "";
		}
	} else if (!(header[0] == 'R' && header[1] == 'S' && header[2] == 'R' && header[3] == 'C')) {
		error = ERR_FILE_UNRECOGNIZED;
		return "";
	}

	bool big_endian = f->get_32();
	f->get_32();
	f->set_endian_swap(big_endian);
	uint32_t ver_major = f->get_32();
	f->get_32();
	uint32_t ver_format = f->get_32();
	if (ver_format > FORMAT_VERSION || ver_major > 2) {
		f->close();
		error = ERR_FILE_UNRECOGNIZED;
		return "";
	}
	String type;
	if (!_read_string(type)) {
		error = ERR_FILE_UNRECOGNIZED;
		return "";
	}
	return type;
}

void ResourceInteractiveLoaderBinary::get_dependencies(FileAccess *p_f, List<String> *p_dependencies, bool p_add_types) {
	open(p_f);
	if (error)
		return;
	for (int i = 0; i < external_resources.size(); i++) {
		String dep = external_resources[i].path;
		if (dep.ends_with("*"))
			dep = ResourceLoader::guess_full_filename(dep, external_resources[i].type);
		if (p_add_types && external_resources[i].type != "")
			dep += "::" + external_resources[i].type;
		p_dependencies->push_back(dep);
	}
}

// open and recognize both take the file over, so callers must not delete it themselves.
ResourceInteractiveLoaderBinary::~ResourceInteractiveLoaderBinary() {
	if (f)
		memdelete(f);
}

//////////////////////////////////////////////////////////////////////////////
// The format loader

Ref<ResourceInteractiveLoader> ResourceFormatLoaderBinary::load_interactive(const String &p_path, Error *r_error) {
	if (r_error)
		*r_error = ERR_FILE_CANT_OPEN;
	Error err;
	FileAccess *f = FileAccess::open(p_path, FileAccess::READ, &err);
	CHECK_COND_V(err!=OK, Ref<ResourceInteractiveLoader>());

	Ref<ResourceInteractiveLoaderBinary> ria = Ref<ResourceInteractiveLoaderBinary>(memnew(ResourceInteractiveLoaderBinary));
	// The paths are set before open because its messages name the file by them. When open fails
	// the loader is returned all the same, and its first poll gives the error.
	ria->set_paths(_localize(p_path));
	ria->open(f);
	return ria;
}

void ResourceFormatLoaderBinary::get_recognized_extensions_for_type(const String &p_type, List<String> *p_extensions) const {
	if (p_type == "") {
		get_recognized_extensions(p_extensions);
		return;
	}
	List<String> extensions;
	ObjectTypeDB::get_extensions_for_type(p_type, &extensions);
	extensions.sort_custom<Comparator<String>>();
	for (List<String>::Element *E = extensions.front(); E; E = E->next()) {
		String ext = E->get().to_lower();
		// "res" is left out of the sorted run and added once at the end, so it is offered even for
		// a type that brings no extension of its own.
		if (ext == "res")
			continue;
		p_extensions->push_back(ext);
	}
	p_extensions->push_back("res");
}

void ResourceFormatLoaderBinary::get_recognized_extensions(List<String> *p_extensions) const {
	List<String> extensions;
	ObjectTypeDB::get_resource_base_extensions(&extensions);
	extensions.sort_custom<Comparator<String>>();
	for (List<String>::Element *E = extensions.front(); E; E = E->next()) {
		String ext = E->get().to_lower();
		if (ext == "res")
			continue;
		p_extensions->push_back(ext);
	}
	p_extensions->push_back("res");
}

bool ResourceFormatLoaderBinary::handles_type(const String &) const {
	return true;
}

String ResourceFormatLoaderBinary::get_resource_type(const String &p_path) const {
	FileAccess *f = FileAccess::open(p_path, FileAccess::READ);
	if (!f)
		return "";
	Ref<ResourceInteractiveLoaderBinary> ria = Ref<ResourceInteractiveLoaderBinary>(memnew(ResourceInteractiveLoaderBinary));
	ria->set_paths(_localize(p_path));
	return ria->recognize(f);
}

void ResourceFormatLoaderBinary::get_dependencies(const String &p_path, List<String> *p_dependencies, bool p_add_types) {
	FileAccess *f = FileAccess::open(p_path, FileAccess::READ);
	CHECK_COND(!f);
	Ref<ResourceInteractiveLoaderBinary> ria = Ref<ResourceInteractiveLoaderBinary>(memnew(ResourceInteractiveLoaderBinary));
	ria->set_paths(_localize(p_path));
	ria->get_dependencies(f, p_dependencies, p_add_types);
}

Error ResourceFormatLoaderBinary::load_import_metadata(const String &p_path, Ref<ResourceImportMetadata> &r_var) const {
	FileAccess *f = FileAccess::open(p_path, FileAccess::READ);
	if (!f)
		return ERR_FILE_CANT_OPEN;
	Ref<ResourceInteractiveLoaderBinary> ria = Ref<ResourceInteractiveLoaderBinary>(memnew(ResourceInteractiveLoaderBinary));
	ria->set_paths(_localize(p_path));
	// Leaves the file at the metadata offset word, which get_64 below then reads. An offset of
	// zero means the file stores no metadata and is reported as ERR_UNAVAILABLE, distinct from an
	// unrecognized file.
	ria->recognize(f);
	if (ria->error != OK)
		return ERR_FILE_UNRECOGNIZED;
	ria->import_metadata_offset = ria->f->get_64();
	if (ria->import_metadata_offset == 0)
		return ERR_UNAVAILABLE;
	Ref<ResourceImportMetadata> md;
	Error err = ria->_read_import_metadata(md);
	if (err != OK)
		return err;
	r_var = md;
	return OK;
}

//////////////////////////////////////////////////////////////////////////////
// Strings shared by the renamer

String get_ustring(FileAccess *p_f) {
	// A length greater than what remains gives an empty string and leaves the reader just after
	// the length word. Callers that must tell this from a stored empty string test the length
	// first, as _copy_ustring does.
	uint32_t len = p_f->get_32();
	int64_t remaining = (int64_t)p_f->get_len() - (int64_t)p_f->get_pos();
	if (len == 0 || (int64_t)len > remaining)
		return String();
	Vector<char> buf;
	if (buf.resize(len) != OK)
		return String();
	p_f->get_buffer((uint8_t *)buf.ptr(), len);
	int text_len = 0;
	while ((uint32_t)text_len < len && buf[text_len] != 0)
		text_len++;
	return String::utf8(buf.ptr(), text_len);
}

void save_ustring(FileAccess *p_f, const String &p_string) {
	// The closing zero is counted and stored, so an empty string becomes the length 1 and one zero
	// byte. Nothing pads a string to a multiple of 4, unlike byte arrays and image data.
	CharString utf8 = p_string.utf8();
	p_f->store_32(utf8.length() + 1);
	p_f->store_buffer((const uint8_t *)utf8.get_data(), utf8.length() + 1);
}

// Saves write through _open_file_replacing / _close_file_replacing (the
// settings' mechanism): a temporary file created new beside the target,
// renamed over it only when every write succeeded. A failure is reported as
// ERR_CANT_CREATE and leaves the target as it was.
static Error _finish_temp_file(FileAccess *p_file, const String &p_temp_path, const String &p_path, Error p_error) {
	// An error passed in p_error makes this drop the temporary file, which is how
	// rename_dependencies gives up a copy it has begun.
	return _close_file_replacing(p_file, p_temp_path, p_path, p_error) == OK ? OK : ERR_CANT_CREATE;
}

//////////////////////////////////////////////////////////////////////////////
// Writing

void ResourceFormatSaverBinaryInstance::_pad_buffer(int p_bytes) {
	// Takes the unpadded length: 5 bytes are followed by 3 zeros, 8 bytes by none.
	// _advance_padding skips the same number when loading.
	int extra = 4 - (p_bytes % 4);
	if (extra < 4) {
		for (int i = 0; i < extra; i++)
			f->store_8(0);
	}
}

void ResourceFormatSaverBinaryInstance::save_unicode_string(const String &p_string) {
	save_ustring(f, p_string);
}

// Returns the position of the string in the table, adding it when it is new. Strings have to be
// added before _write stores the table; one added later would get an index that the file does not
// hold.
int ResourceFormatSaverBinaryInstance::get_string_index(const String &p_string) {
	StringName s = p_string;
	if (string_index_map.has(s))
		return string_index_map[s];
	int index = string_table.size();
	string_index_map[s] = index;
	string_table.push_back(s);
	return index;
}

// Writes the code and payload that _parse_variant reads back, with container entries written by
// recursion. p_hint matters for images only, where it chooses the packing. The resources met here
// must have been found by _find_resources beforehand.
void ResourceFormatSaverBinaryInstance::write_variant(const Variant &p_property, const PropertyInfo &p_hint) {
	switch (p_property.get_type()) {
		case Variant::NIL: {
			f->store_32(VARIANT_NIL);
		} break;
		case Variant::BOOL: {
			f->store_32(VARIANT_BOOL);
			f->store_32(bool(p_property) ? 1 : 0);
		} break;
		case Variant::INT: {
			f->store_32(VARIANT_INT);
			f->store_32((uint32_t)int(p_property));
		} break;
		case Variant::REAL: {
			f->store_32(VARIANT_REAL);
			f->store_real(real_t(p_property));
		} break;
		case Variant::STRING: {
			f->store_32(VARIANT_STRING);
			save_unicode_string(p_property);
		} break;
		case Variant::VECTOR2: {
			f->store_32(VARIANT_VECTOR2);
			Vector2 v = p_property;
			f->store_real(v.x);
			f->store_real(v.y);
		} break;
		case Variant::RECT2: {
			f->store_32(VARIANT_RECT2);
			Rect2 v = p_property;
			f->store_real(v.pos.x);
			f->store_real(v.pos.y);
			f->store_real(v.size.x);
			f->store_real(v.size.y);
		} break;
		case Variant::VECTOR3: {
			f->store_32(VARIANT_VECTOR3);
			Vector3 v = p_property;
			f->store_real(v.x);
			f->store_real(v.y);
			f->store_real(v.z);
		} break;
		case Variant::PLANE: {
			f->store_32(VARIANT_PLANE);
			Plane v = p_property;
			f->store_real(v.normal.x);
			f->store_real(v.normal.y);
			f->store_real(v.normal.z);
			f->store_real(v.d);
		} break;
		case Variant::QUAT: {
			f->store_32(VARIANT_QUAT);
			Quat v = p_property;
			f->store_real(v.x);
			f->store_real(v.y);
			f->store_real(v.z);
			f->store_real(v.w);
		} break;
		case Variant::_AABB: {
			f->store_32(VARIANT_AABB);
			AABB v = p_property;
			f->store_real(v.pos.x);
			f->store_real(v.pos.y);
			f->store_real(v.pos.z);
			f->store_real(v.size.x);
			f->store_real(v.size.y);
			f->store_real(v.size.z);
		} break;
		case Variant::MATRIX32: {
			f->store_32(VARIANT_MATRIX32);
			Matrix32 v = p_property;
			for (int i = 0; i < 3; i++) {
				f->store_real(v.cols[i].x);
				f->store_real(v.cols[i].y);
			}
		} break;
		case Variant::MATRIX3: {
			f->store_32(VARIANT_MATRIX3);
			Matrix3 v = p_property;
			for (int i = 0; i < 3; i++) {
				f->store_real(v.rows[i].x);
				f->store_real(v.rows[i].y);
				f->store_real(v.rows[i].z);
			}
		} break;
		case Variant::TRANSFORM: {
			f->store_32(VARIANT_TRANSFORM);
			Transform v = p_property;
			for (int i = 0; i < 3; i++) {
				f->store_real(v.basis.rows[i].x);
				f->store_real(v.basis.rows[i].y);
				f->store_real(v.basis.rows[i].z);
			}
			f->store_real(v.origin.x);
			f->store_real(v.origin.y);
			f->store_real(v.origin.z);
		} break;
		case Variant::COLOR: {
			f->store_32(VARIANT_COLOR);
			Color v = p_property;
			f->store_real(v.r);
			f->store_real(v.g);
			f->store_real(v.b);
			f->store_real(v.a);
		} break;
		case Variant::IMAGE: {
			f->store_32(VARIANT_IMAGE);
			Image val = p_property;
			uint32_t format_code = 0;
			if (val.empty() || !_image_code_from_format(val.get_format(), &format_code)) {
				if (!val.empty())
					PRINT_WARNING("Image format has no stored form; saved as an empty image");
				f->store_32(IMAGE_ENCODING_EMPTY);
				break;
			}
			int encoding = IMAGE_ENCODING_RAW;
			float quality = 0.7f;
			// Only formats up to FORMAT_INDEXED_ALPHA are offered to the packers, so this depends
			// on the order of Image::Format. Others are stored raw whatever the hint says, and so
			// is an image whose packer is not registered.
			if (val.get_format() <= Image::FORMAT_INDEXED_ALPHA) {
				if (p_hint.hint == PROPERTY_HINT_IMAGE_COMPRESS_LOSSY && Image::lossy_packer) {
					encoding = IMAGE_ENCODING_LOSSY;
					// The hint string holds the quality as text. A value of zero, which unreadable
					// text may also give, keeps the 0.7 set above.
					float qs = p_hint.hint_string.to_double();
					if (qs != 0.0f)
						quality = qs;
				} else if (p_hint.hint == PROPERTY_HINT_IMAGE_COMPRESS_LOSSLESS && Image::lossless_packer) {
					encoding = IMAGE_ENCODING_LOSSLESS;
				}
			}
			f->store_32(encoding);
			if (encoding == IMAGE_ENCODING_RAW) {
				f->store_32(val.get_width());
				f->store_32(val.get_height());
				f->store_32(val.get_mipmaps());
				f->store_32(format_code);
				DVector<uint8_t> data = val.get_data();
				int dlen = data.size();
				f->store_32(dlen);
				DVector<uint8_t>::Read r = data.read();
				f->store_buffer(r.ptr(), dlen);
				_pad_buffer(dlen);
			} else {
				DVector<uint8_t> data = encoding == IMAGE_ENCODING_LOSSY ? Image::lossy_packer(val, quality) : Image::lossless_packer(val);
				int dlen = data.size();
				f->store_32(dlen);
				if (dlen > 0) {
					DVector<uint8_t>::Read r = data.read();
					f->store_buffer(r.ptr(), dlen);
					_pad_buffer(dlen);
				}
			}
		} break;
		case Variant::NODE_PATH: {
			f->store_32(VARIANT_NODE_PATH);
			NodePath np = p_property;
			f->store_16(np.get_name_count());
			// Fifteen bits are left for the count, because the top one carries the absolute flag.
			uint16_t snc = np.get_subname_count();
			if (np.is_absolute())
				snc |= 0x8000;
			f->store_16(snc);
			// Discovery has already put these strings in the table, so the lookups only return
			// existing indices. The table is in the file by now and can no longer grow.
			for (int i = 0; i < np.get_name_count(); i++)
				f->store_32(get_string_index(np.get_name(i)));
			for (int i = 0; i < np.get_subname_count(); i++)
				f->store_32(get_string_index(np.get_subname(i)));
			f->store_32(get_string_index(np.get_property()));
		} break;
		case Variant::_RID: {
			f->store_32(VARIANT_RID);
			PRINT_WARNING("Can't save RIDs");
			RID val = p_property;
			f->store_32(val.get_id());
		} break;
		case Variant::OBJECT: {
			f->store_32(VARIANT_OBJECT);
			RES res = p_property;
			if (res.is_null()) {
				f->store_32(OBJECT_EMPTY);
				return;
			}
			// A path containing "::" names a subresource inside some file; only a path without it
			// counts as the resource's own.
			bool own_file = res->get_path().length() && res->get_path().find("::") == -1;
			if (resource_set.has(res)) {
				if (own_file) {
					// Stored here under its own path: the loader caches it under
					// that path, so the reference names the path.
					f->store_32(OBJECT_EXTERNAL_RESOURCE);
					save_unicode_string(res->get_save_type());
					save_unicode_string(res->get_path());
				} else {
					f->store_32(OBJECT_INTERNAL_RESOURCE);
					f->store_32(res->get_subindex());
				}
			} else if (external_resources.has(res)) {
				f->store_32(OBJECT_EXTERNAL_RESOURCE_INDEX);
				f->store_32(external_resources[res]);
			} else {
				// The kind word is written although the call fails, so the stored value is still
				// complete for a reader.
				f->store_32(OBJECT_EMPTY);
				EXPLAIN("Resource was not pre cached for the resource section, bug?");
				FAIL_NOW();
			}
		} break;
		case Variant::INPUT_EVENT: {
			f->store_32(VARIANT_INPUT_EVENT);
			PRINT_WARNING("Can't save InputEvent (maybe it could..)");
		} break;
		case Variant::DICTIONARY: {
			f->store_32(VARIANT_DICTIONARY);
			Dictionary d = p_property;
			f->store_32(uint32_t(d.size()) | (d.is_shared() ? (uint32_t)CONTAINER_SHARED_BIT : 0u));
			List<Variant> keys;
			d.get_key_list(&keys);
			for (List<Variant>::Element *E = keys.front(); E; E = E->next()) {
				// Keys and values are written with the default hint and not the property's, so a
				// packing hint does not reach images inside containers.
				write_variant(E->get());
				write_variant(d[E->get()]);
			}
		} break;
		case Variant::ARRAY: {
			f->store_32(VARIANT_ARRAY);
			Array a = p_property;
			f->store_32(uint32_t(a.size()) | (a.is_shared() ? (uint32_t)CONTAINER_SHARED_BIT : 0u));
			for (int i = 0; i < a.size(); i++)
				write_variant(a[i]);
		} break;
		case Variant::RAW_ARRAY: {
			f->store_32(VARIANT_RAW_ARRAY);
			DVector<uint8_t> arr = p_property;
			int len = arr.size();
			f->store_32(len);
			DVector<uint8_t>::Read r = arr.read();
			f->store_buffer(r.ptr(), len);
			_pad_buffer(len);
		} break;
		case Variant::INT_ARRAY: {
			f->store_32(VARIANT_INT_ARRAY);
			DVector<int> arr = p_property;
			int len = arr.size();
			f->store_32(len);
			DVector<int>::Read r = arr.read();
			for (int i = 0; i < len; i++)
				f->store_32(r[i]);
		} break;
		case Variant::REAL_ARRAY: {
			f->store_32(VARIANT_REAL_ARRAY);
			DVector<real_t> arr = p_property;
			int len = arr.size();
			f->store_32(len);
			DVector<real_t>::Read r = arr.read();
			for (int i = 0; i < len; i++)
				f->store_real(r[i]);
		} break;
		case Variant::STRING_ARRAY: {
			f->store_32(VARIANT_STRING_ARRAY);
			DVector<String> arr = p_property;
			int len = arr.size();
			f->store_32(len);
			DVector<String>::Read r = arr.read();
			for (int i = 0; i < len; i++)
				save_unicode_string(r[i]);
		} break;
		case Variant::VECTOR3_ARRAY: {
			f->store_32(VARIANT_VECTOR3_ARRAY);
			DVector<Vector3> arr = p_property;
			int len = arr.size();
			f->store_32(len);
			DVector<Vector3>::Read r = arr.read();
			for (int i = 0; i < len; i++) {
				f->store_real(r[i].x);
				f->store_real(r[i].y);
				f->store_real(r[i].z);
			}
		} break;
		case Variant::VECTOR2_ARRAY: {
			f->store_32(VARIANT_VECTOR2_ARRAY);
			DVector<Vector2> arr = p_property;
			int len = arr.size();
			f->store_32(len);
			DVector<Vector2>::Read r = arr.read();
			for (int i = 0; i < len; i++) {
				f->store_real(r[i].x);
				f->store_real(r[i].y);
			}
		} break;
		case Variant::COLOR_ARRAY: {
			f->store_32(VARIANT_COLOR_ARRAY);
			DVector<Color> arr = p_property;
			int len = arr.size();
			f->store_32(len);
			DVector<Color>::Read r = arr.read();
			for (int i = 0; i < len; i++) {
				f->store_real(r[i].r);
				f->store_real(r[i].g);
				f->store_real(r[i].b);
				f->store_real(r[i].a);
			}
		} break;
		default: {
			EXPLAIN("Invalid variant");
			FAIL_NOW();
		}
	}
}

// Walks everything reachable from a value before a byte is written, sorting resources into
// external ones, which are only referred to by path, and ones stored in this file. A failure goes
// into discovery_error, which makes the remaining calls return at once and save stop before it
// opens the target. p_main is true only for the resource being saved, so that its own path does
// not make it external.
void ResourceFormatSaverBinaryInstance::_find_resources(const Variant &p_variant, bool p_main, int p_depth) {
	if (discovery_error != OK)
		return;
	// The main resource's property values are walked at depth 1 but parsed at depth 0, so a
	// container accepted here at MAX_DEPTH is parsed at MAX_DEPTH - 1, inside the loader's limit.
	// The same test ends the walk of a container that holds itself.
	if (p_depth > ResourceInteractiveLoaderBinary::MAX_DEPTH) {
		discovery_error = ERR_INVALID_DATA;
		EXPLAIN("Containers nested too deep to save");
		FAIL_NOW();
	}

	switch (p_variant.get_type()) {
		case Variant::OBJECT: {
			RES res = p_variant;
			if (res.is_null() || external_resources.has(res))
				return;
			// walking holds the resources whose properties are being visited right now, so meeting
			// one again is a cycle. The test has to come before the external one: a child that
			// refers back to the main resource would otherwise file it as external under its own
			// path.
			if (walking.has(res.ptr())) {
				discovery_error = ERR_CYCLIC_LINK;
				EXPLAIN("Resources refer to each other in a cycle; cannot save: " + res->get_type() + " " + res->get_path());
				FAIL_NOW();
			}
			// A resource with its own file is not walked, only numbered in the order of discovery.
			// With bundle_resources set it is stored in this file like the others.
			if (!p_main && !bundle_resources && res->get_path().length() && res->get_path().find("::") == -1) {
				int idx = external_resources.size();
				external_resources[res] = idx;
				return;
			}
			// Reached again through a second user, which is allowed: a resource shared by two
			// others is stored once.
			if (resource_set.has(res))
				return;

			walking.insert(res.ptr());
			List<PropertyInfo> property_list;
			res->get_property_list(&property_list);
			for (List<PropertyInfo>::Element *E = property_list.front(); E; E = E->next()) {
				// _write picks properties by this same storage test. A property written there but
				// not walked here could hold resources or node path strings that the tables lack.
				if (E->get().usage & PROPERTY_USAGE_STORAGE || (bundle_resources && E->get().usage & PROPERTY_USAGE_BUNDLE))
					_find_resources(res->get(E->get().name), false, p_depth + 1);
			}
			walking.erase(res.ptr());

			// Added only after its properties were walked, so what a resource refers to comes
			// before it: if A uses B and B uses C, the order is C, B, A. The loader builds bodies
			// in that order and needs each target to exist first.
			resource_set.insert(res);
			saved_resources.push_back(res);
		} break;
		case Variant::ARRAY: {
			Array varray = p_variant;
			for (int i = 0; i < varray.size(); i++)
				_find_resources(varray[i], false, p_depth + 1);
		} break;
		case Variant::DICTIONARY: {
			Dictionary d = p_variant;
			List<Variant> keys;
			d.get_key_list(&keys);
			for (List<Variant>::Element *E = keys.front(); E; E = E->next()) {
				// Keys are walked as well as values, since either may hold a resource or a node
				// path.
				_find_resources(E->get(), false, p_depth + 1);
				_find_resources(d[E->get()], false, p_depth + 1);
			}
		} break;
		case Variant::NODE_PATH: {
			// Node path strings go in the string table, which is written
			// before any body that uses them.
			NodePath np = p_variant;
			for (int i = 0; i < np.get_name_count(); i++)
				get_string_index(np.get_name(i));
			for (int i = 0; i < np.get_subname_count(); i++)
				get_string_index(np.get_subname(i));
			get_string_index(np.get_property());
		} break;
		default: {
		}
	}
}

// Good for one save per instance: the tables and sets that discovery fills are not cleared here.
Error ResourceFormatSaverBinaryInstance::save(const String &p_path, const RES &p_resource, uint32_t p_flags) {
	CHECK_COND_V(p_resource.is_null(), ERR_INVALID_PARAMETER);

	relative_paths = p_flags & ResourceSaver::FLAG_RELATIVE_PATHS;
	bundle_resources = p_flags & ResourceSaver::FLAG_BUNDLE_RESOURCES;
	omit_editor_properties = p_flags & ResourceSaver::FLAG_OMIT_EDITOR_PROPERTIES;
	big_endian = p_flags & ResourceSaver::FLAG_SAVE_BIG_ENDIAN;
	take_over_paths = (p_flags & ResourceSaver::FLAG_TAKE_OVER_PATHS) && p_path.begins_with("res://");
	local_dir = p_path.get_base_dir();
	target_path = p_path;

	// Everything is discovered before the target is touched: a save that
	// cannot be laid out leaves the old file alone.
	_find_resources(p_resource, true);
	Ref<ResourceImportMetadata> imd = p_resource->get_import_metadata();
	if (imd.is_valid()) {
		List<String> options;
		imd->get_options(&options);
		// Options start at depth 1, the same depth as the property values of the main resource.
		for (List<String>::Element *E = options.front(); E; E = E->next())
			_find_resources(imd->get_option(E->get()), false, 1);
	}
	if (discovery_error != OK)
		return discovery_error;

	Error err;
	String temp_path;
	if (p_flags & ResourceSaver::FLAG_COMPRESS) {
		FileAccessCompressed *fac = memnew(FileAccessCompressed);
		// The wrapper stores the RSCC magic itself, which is why _write adds a header only for
		// plain files.
		fac->configure("RSCC", Compression::MODE_FASTLZ, 4096);
		f = _open_file_replacing(p_path, &temp_path, &err, fac);
		if (!f)
			memdelete(fac);
	} else {
		f = _open_file_replacing(p_path, &temp_path, &err);
	}
	CHECK_COND_V(err, err);

	Error werr = _write(p_path, p_resource);
	FileAccess *file = f;
	// _finish_temp_file disposes of the file, so the member is cleared and leaves no dangling
	// pointer in the instance.
	f = nullptr;
	return _finish_temp_file(file, temp_path, p_path, werr);
}

// Writes the header, tables, bodies and metadata in file order. Offsets are unknown while the
// tables are written, so zeros hold their places until the code seeks back to fill them in.
Error ResourceFormatSaverBinaryInstance::_write(const String &p_path, const RES &p_resource) {
	if (!dynamic_cast<FileAccessCompressed *>(f)) {
		static const uint8_t header[4] = { 'R', 'S', 'R', 'C' };
		f->store_buffer(header, 4);
	}
	if (big_endian) {
		// Stored before swapping is turned on, because the loader reads this word before it knows
		// the byte order.
		f->store_32(1);
		f->set_endian_swap(true);
	} else {
		f->store_32(0);
	}
	f->store_32(0); // 64-bit reals: never
	f->store_32(2); // major
	f->store_32(0); // minor
	f->store_32(FORMAT_VERSION);

	// ERR_FILE_EOF does not count as a failed write, here and at the end of the method.
	if (f->get_error() != OK && f->get_error() != ERR_FILE_EOF)
		return ERR_CANT_CREATE;

	save_unicode_string(p_resource->get_type());
	uint64_t md_at = f->get_pos();
	f->store_64(0); // import metadata offset, patched below
	for (int i = 0; i < 14; i++)
		f->store_32(0);

	// Values are collected before the string table goes out, because the property names must be in
	// it. The bodies are written later from this list, without asking the resources again.
	List<ResourceData> resources;
	for (List<RES>::Element *E = saved_resources.front(); E; E = E->next()) {
		ResourceData &rd = resources.push_back(ResourceData())->get();
		rd.type = E->get()->get_type();

		List<PropertyInfo> property_list;
		E->get()->get_property_list(&property_list);
		for (List<PropertyInfo>::Element *F = property_list.front(); F; F = F->next()) {
			if (omit_editor_properties && F->get().name.begins_with("__editor"))
				continue;
			if (!(F->get().usage & PROPERTY_USAGE_STORAGE || (bundle_resources && F->get().usage & PROPERTY_USAGE_BUNDLE)))
				continue;
			Property p;
			p.name_index = get_string_index(F->get().name);
			p.value = E->get()->get(F->get().name);
			// A skipped property is absent from the file, so after loading it keeps what a new
			// instance starts with. Its name has already entered the string table and stays there.
			if ((F->get().usage & PROPERTY_USAGE_SKIP_IF_ZERO && p.value.is_zero()) || (F->get().usage & PROPERTY_USAGE_SKIP_IF_ONE && p.value.is_one()))
				continue;
			p.info = F->get();
			rd.properties.push_back(p);
		}
	}

	// Node paths in import metadata options were met by discovery too, so the
	// string table is complete here.
	f->store_32(string_table.size());
	for (int i = 0; i < string_table.size(); i++)
		save_unicode_string(string_table[i]);

	f->store_32(external_resources.size());
	// The map is walked in key order, not by index. Bodies refer to these entries by position, so
	// they are first put back in index order.
	Vector<RES> save_order;
	save_order.resize(external_resources.size());
	for (Map<RES, int>::Element *E = external_resources.front(); E; E = E->next())
		save_order[E->get()] = E->key();
	for (int i = 0; i < save_order.size(); i++) {
		save_unicode_string(save_order[i]->get_save_type());
		String path = save_order[i]->get_path();
		// path_to_file measures from the directory of the path it is called
		// on, so it is called on the target file, not on its directory.
		if (relative_paths)
			path = target_path.path_to_file(path);
		save_unicode_string(path);
	}

	// Subresources keep their old subindex where they can. This pass reserves the numbers in use
	// and resets repeats to 0; the next gives each 0 a number one above the greatest. Subindices
	// 2, 2, 0 become 2, 3, 4. One pass would not do, since a new number could collide with one
	// further down the list.
	Set<int> used_indices;
	for (List<RES>::Element *E = saved_resources.front(); E; E = E->next()) {
		RES r = E->get();
		if (r->get_path() == "" || r->get_path().find("::") != -1) {
			if (r->get_subindex() != 0) {
				if (used_indices.has(r->get_subindex()))
					r->set_subindex(0);
				else
					used_indices.insert(r->get_subindex());
			}
		}
	}

	f->store_32(saved_resources.size());
	Vector<uint64_t> ofs_pos;
	for (List<RES>::Element *E = saved_resources.front(); E; E = E->next()) {
		RES r = E->get();
		if (r->get_path() == "" || r->get_path().find("::") != -1) {
			if (r->get_subindex() == 0) {
				int new_index = 1;
				if (used_indices.size())
					new_index = used_indices.back()->get() + 1;
				r->set_subindex(new_index);
				used_indices.insert(new_index);
			}
			save_unicode_string("local://" + itos(r->get_subindex()));
			// The live resource takes the path it will have once it is loaded from this file.
			if (take_over_paths)
				r->set_path(p_path + "::" + itos(r->get_subindex()), true);
		} else {
			save_unicode_string(r->get_path());
		}
		// Remembers where this entry's offset belongs; the zero is replaced once the body's
		// position is known.
		ofs_pos.push_back(f->get_pos());
		f->store_64(0);
	}

	Vector<uint64_t> ofs_table;
	for (List<ResourceData>::Element *E = resources.front(); E; E = E->next()) {
		ResourceData &rd = E->get();
		// resources was filled by walking saved_resources, so entry i here belongs to entry i of
		// ofs_pos. Sorting or filtering one list alone would attach offsets to the wrong bodies.
		ofs_table.push_back(f->get_pos());
		save_unicode_string(rd.type);
		f->store_32(rd.properties.size());
		for (List<Property>::Element *F = rd.properties.front(); F; F = F->next()) {
			f->store_32(F->get().name_index);
			write_variant(F->get().value, F->get().info);
		}
	}

	for (int i = 0; i < ofs_table.size(); i++) {
		f->seek(ofs_pos[i]);
		f->store_64(ofs_table[i]);
	}
	// Patching left the position inside the table, so it has to return to the end before anything
	// more is appended.
	f->seek_end();
	print_line("SAVING: " + p_path);

	Ref<ResourceImportMetadata> imd = p_resource->get_import_metadata();
	if (imd.is_valid()) {
		uint64_t md_pos = f->get_pos();
		save_unicode_string(imd->get_editor());
		f->store_32(imd->get_source_count());
		for (int i = 0; i < imd->get_source_count(); i++) {
			save_unicode_string(imd->get_source_path(i));
			save_unicode_string(imd->get_source_md5(i));
			print_line("SAVE PATH: " + imd->get_source_path(i));
			print_line("SAVE MD5: " + imd->get_source_md5(i));
		}
		List<String> options;
		imd->get_options(&options);
		f->store_32(options.size());
		for (List<String>::Element *E = options.front(); E; E = E->next()) {
			save_unicode_string(E->get());
			write_variant(imd->get_option(E->get()));
		}
		// A file without metadata keeps the zero written earlier, which readers take to mean there
		// is none.
		f->seek(md_at);
		f->store_64(md_pos);
		f->seek_end();
	}

	// The loader does not read these closing bytes; rename_dependencies copies them along with the
	// bodies.
	static const uint8_t trailer[4] = { 'R', 'S', 'R', 'C' };
	f->store_buffer(trailer, 4);

	if (f->get_error() != OK && f->get_error() != ERR_FILE_EOF)
		return ERR_CANT_CREATE;
	return OK;
}

ResourceFormatSaverBinary *ResourceFormatSaverBinary::singleton = nullptr;

Error ResourceFormatSaverBinary::save(const String &p_path, const RES &p_resource, uint32_t p_flags) {
	ResourceFormatSaverBinaryInstance saver;
	return saver.save(_localize(p_path), p_resource, p_flags);
}

bool ResourceFormatSaverBinary::recognize(const RES &) const {
	return true;
}

void ResourceFormatSaverBinary::get_recognized_extensions(const RES &p_resource, List<String> *p_extensions) const {
	String base = p_resource->get_base_extension().to_lower();
	if (base != "res")
		p_extensions->push_back(base);
	p_extensions->push_back("res");
}

ResourceFormatSaverBinary::ResourceFormatSaverBinary() {
	// rename_dependencies resaves old files through this pointer, so a saver has to exist for
	// those. The saver created last is the one used.
	singleton = this;
}

ResourceFormatSaverBinary::~ResourceFormatSaverBinary() {
	// Deleting an earlier saver must not clear the pointer to a later one.
	if (singleton == this)
		singleton = nullptr;
}

//////////////////////////////////////////////////////////////////////////////
// Dependency renaming

// Copies one string from p_reader to p_writer; false when the stored length
// cannot fit in what remains of the reader.
static bool _copy_ustring(FileAccess *p_reader, FileAccess *p_writer, String *r_string = nullptr) {
	// The length is tested here because get_ustring would answer an impossible one with an empty
	// string and no error. The reader then steps back over the 4-byte length so that get_ustring
	// can read the string whole.
	uint32_t len = p_reader->get_32();
	int64_t remaining = (int64_t)p_reader->get_len() - (int64_t)p_reader->get_pos();
	if ((int64_t)len > remaining)
		return false;
	p_reader->seek(p_reader->get_pos() - 4);
	String s = get_ustring(p_reader);
	save_ustring(p_writer, s);
	if (r_string)
		*r_string = s;
	return true;
}

// Writes a copy of the file beside the target with the external paths replaced through p_map,
// whose keys are full paths. Strings and tables are rewritten one by one, the bodies are copied as
// raw bytes, and offsets into them are shifted. Files of an older format are loaded and saved
// again instead.
Error ResourceFormatLoaderBinary::rename_dependencies(const String &p_path, const Map<String, String> &p_map) {
	FileAccess *f = FileAccess::open(p_path, FileAccess::READ);
	CHECK_COND_V(!f, ERR_CANT_OPEN);

	FileAccess *fw = nullptr;
	String temp_path;
	String local_path = p_path.get_base_dir();

	uint8_t header[4];
	if (f->get_buffer(header, 4) != 4)
		header[0] = 0;
	if (header[0] == 'R' && header[1] == 'S' && header[2] == 'C' && header[3] == 'C') {
		FileAccessCompressed *facr = memnew(FileAccessCompressed);
		// Takes f over, or deletes it on failure, so in the error branch only the wrapper is left
		// to delete.
		Error err = facr->open_after_magic(f);
		if (err != OK) {
			memdelete(facr);
			CHECK_COND_V(err, ERR_FILE_CORRUPT);
		}
		f = facr;

		FileAccessCompressed *facw = memnew(FileAccessCompressed);
		facw->configure("RSCC", Compression::MODE_FASTLZ, 4096);
		fw = _open_file_replacing(p_path, &temp_path, &err, facw);
		if (err != OK) {
			memdelete(facw);
			memdelete(f);
			CHECK_COND_V(err, ERR_FILE_CORRUPT);
		}
	} else if (header[0] == 'R' && header[1] == 'S' && header[2] == 'R' && header[3] == 'C') {
		fw = _open_file_replacing(p_path, &temp_path, nullptr);
		if (!fw) {
			memdelete(f);
			CHECK_COND_V(!fw, ERR_CANT_CREATE);
		}
		fw->store_buffer(header, 4);
	} else {
		memdelete(f);
		EXPLAIN("Unrecognized binary resource file: " + local_path);
		FAIL_NOW_V(ERR_FILE_UNRECOGNIZED);
	}

	bool big_endian = f->get_32();
	bool use_real64 = f->get_32();
	f->set_endian_swap(big_endian);
	// The flag goes out before the writer starts swapping, the same order as in the saver.
	fw->store_32(big_endian);
	fw->set_endian_swap(big_endian);
	fw->store_32(use_real64);

	uint32_t ver_major = f->get_32();
	uint32_t ver_minor = f->get_32();
	uint32_t ver_format = f->get_32();

	if (ver_format < FORMAT_VERSION) {
		// An old file cannot be rewritten in place: load it with the map as
		// path substitutions and save it again.
		memdelete(f);
		// The error passed in drops the unfinished copy, so the target is still the old file when
		// it is opened again below.
		_finish_temp_file(fw, temp_path, p_path, ERR_CANT_CREATE);
		PRINT_WARNING("This file is old, so it can't refactor dependencies, opening and resaving: " + p_path);

		Error err;
		f = FileAccess::open(p_path, FileAccess::READ, &err);
		CHECK_COND_V(err!=OK, ERR_FILE_CANT_OPEN);
		Ref<ResourceInteractiveLoaderBinary> ria = Ref<ResourceInteractiveLoaderBinary>(memnew(ResourceInteractiveLoaderBinary));
		ria->set_paths(_localize(p_path));
		ria->path_remaps = p_map;
		ria->open(f);
		err = ria->poll();
		// The last successful poll is followed by one returning ERR_FILE_EOF; a different result
		// means that the load failed.
		while (err == OK)
			err = ria->poll();
		CHECK_COND_V(err!=ERR_FILE_EOF, ERR_FILE_CORRUPT);
		RES res = ria->get_resource();
		CHECK_COND_V(!res.is_valid(), ERR_FILE_CORRUPT);
		CHECK_COND_V(!ResourceFormatSaverBinary::singleton, ERR_UNCONFIGURED);
		return ResourceFormatSaverBinary::singleton->save(p_path, res, 0);
	}

	if (ver_format > FORMAT_VERSION || ver_major > 2) {
		memdelete(f);
		_finish_temp_file(fw, temp_path, p_path, ERR_CANT_CREATE);
		EXPLAIN("File Format '" + itos(FORMAT_VERSION) + "." + itos(ver_major) + "." + itos(ver_minor) + "' is too new! Please upgrade to a a new engine version: " + local_path);
		FAIL_NOW_V(ERR_FILE_UNRECOGNIZED);
	}

	Error err = OK;
	uint64_t md_at = 0;
	uint64_t md_ofs = 0;
	int64_t size_diff = 0;

	// These words replace the three just read, so positions in the two files still agree.
	fw->store_32(2);
	fw->store_32(0);
	fw->store_32(FORMAT_VERSION);

	// The loader's _fits for a bare file: a stored count is tested against the bytes left before
	// it is used in a loop. A position past the end fails the test.
	auto fits = [&](uint64_t p_count, uint64_t p_min_size) {
		int64_t remaining = (int64_t)f->get_len() - (int64_t)f->get_pos();
		return remaining >= 0 && p_count * p_min_size <= (uint64_t)remaining;
	};

	// Runs once. A break leaves the layout code for the shared end below, which disposes of both
	// files whatever err is.
	do {
		if (!_copy_ustring(f, fw)) {
			err = ERR_FILE_CORRUPT;
			break;
		}
		// The reader's position is used later to seek in the writer, which holds as long as the
		// type string before it was written back at its stored length.
		md_at = f->get_pos();
		md_ofs = f->get_64();
		// Stays zero until the copy is done, when the shifted offset can be filled in.
		fw->store_64(0);
		for (int i = 0; i < 14; i++) {
			fw->store_32(0);
			f->get_32();
		}

		uint32_t string_count = f->get_32();
		if (!fits(string_count, 4)) {
			err = ERR_FILE_CORRUPT;
			break;
		}
		fw->store_32(string_count);
		for (uint32_t i = 0; i < string_count && err == OK; i++) {
			if (!_copy_ustring(f, fw))
				err = ERR_FILE_CORRUPT;
		}
		if (err != OK)
			break;

		uint32_t ext_count = f->get_32();
		if (!fits(ext_count, 8)) {
			err = ERR_FILE_CORRUPT;
			break;
		}
		fw->store_32(ext_count);
		for (uint32_t i = 0; i < ext_count && err == OK; i++) {
			String type = get_ustring(f);
			String path = get_ustring(f);
			if (f->eof_reached()) {
				err = ERR_FILE_CORRUPT;
				break;
			}
			// The loader's rule for relative references.
			bool relative = _is_relative_reference(path);
			// The map is keyed by full paths, so a relative path is expanded for the lookup and
			// made relative again afterwards, which keeps the style the file used.
			if (relative)
				path = local_path.plus_file(path).simplify_path();
			if (p_map.has(path))
				path = p_map[path];
			if (relative)
				path = p_path.path_to_file(path);
			save_ustring(fw, type);
			save_ustring(fw, path);
		}
		if (err != OK)
			break;

		size_diff = (int64_t)fw->get_pos() - (int64_t)f->get_pos();

		uint32_t int_count = f->get_32();
		if (!fits(int_count, 12)) {
			err = ERR_FILE_CORRUPT;
			break;
		}
		fw->store_32(int_count);
		for (uint32_t i = 0; i < int_count && err == OK; i++) {
			if (!_copy_ustring(f, fw)) {
				err = ERR_FILE_CORRUPT;
				break;
			}
			uint64_t offset = f->get_64();
			// The difference may be negative when paths got shorter; the unsigned sum wraps round
			// to the right smaller offset.
			fw->store_64(offset + size_diff);
		}
		if (err != OK || f->eof_reached()) {
			err = ERR_FILE_CORRUPT;
			break;
		}

		// The bodies and everything after them are copied unchanged.
		uint8_t buffer[4096];
		// References by external index need no rewriting, since the entry they point to now holds
		// the new path.
		while (true) {
			int got = f->get_buffer(buffer, sizeof(buffer));
			if (got <= 0)
				break;
			fw->store_buffer(buffer, got);
		}
	} while (false);

	if (err == OK) {
		// The error state is read before the seek below, so it reflects the copying itself.
		Error werr = fw->get_error();
		if (werr != OK && werr != ERR_FILE_EOF)
			err = ERR_CANT_CREATE;
		fw->seek(md_at);
		// Metadata lies behind the tables and moves with the bodies. Zero has to stay zero,
		// because it means that there is none.
		fw->store_64(md_ofs ? md_ofs + size_diff : 0);
		fw->seek_end();
	}

	// The reader still holds the old file. Windows can refuse to rename over an open file, so the
	// reader is released before the replacement.
	memdelete(f);
	// The new file replaces the old one only when every write succeeded and
	// the rename took; otherwise the old file stays as it was.
	return _finish_temp_file(fw, temp_path, p_path, err);
}
