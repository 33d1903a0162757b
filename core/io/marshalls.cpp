// encode_variant / decode_variant: one recursive pass each. The encoder with
// a null buffer only counts; the decoder builds each value aside and assigns
// it to the output only when the whole value decoded.
#include "core/io/marshalls.h"

#include "core/error_macros.h"
#include "core/image.h"
#include "core/os/input_event.h"

// Key modifier bits of the input-event form.
static const uint32_t _KEY_MASK_SHIFT = 0x2000000;
// These bit positions are part of the encoded form: _encode_plain sets them and _decode_plain
// tests them, so a changed value here misreads data that was encoded before the change.
static const uint32_t _KEY_MASK_ALT = 0x4000000;
static const uint32_t _KEY_MASK_META = 0x8000000;
static const uint32_t _KEY_MASK_CTRL = 0x10000000;

// Number of bytes that bring p_n up to a multiple of four. For 5 the low bits are 1, so 4 - 1
// gives 3; for 8 they are 0, and the outer mask turns the resulting 4 into 0.
static inline int _pad4(int64_t p_n) {
	return (int)((4 - (p_n & 3)) & 3);
}

// Every report of the decoder goes out under the name of the public entry,
// decode_variant, whichever helper made the check: a caller sees one name for
// one operation however deep the recursion went.
//
// A failed decoding check: the report reads as the condition given in
// m_text, while m_cond is the overflow-free test actually made.
#define DECODE_FAIL_V(m_cond, m_text, m_retval)                                                                         \
	do {                                                                                                                \
		if (m_cond) {                                                                                                   \
			_err_print_error("decode_variant", __FILE__, __LINE__, "Condition ' " m_text " ' is true. returned: " #m_retval); \
			_err_error_exists = false;                                                                                  \
			return m_retval;                                                                                            \
		}                                                                                                               \
	} while (0)

// The macro contains a return, so it fits only functions that return Error; the text after the
// condition is what the report shows.
#define DECODE_FAIL_IF(m_cond, m_text) DECODE_FAIL_V(m_cond, m_text, ERR_INVALID_DATA)

// A nested value that failed: its own error goes up unchanged.
#define DECODE_FAIL_NESTED(m_err)                                                                                \
	do {                                                                                                         \
		if (m_err != OK) {                                                                                       \
			_err_print_error("decode_variant", __FILE__, __LINE__, "Condition ' err ' is true. returned: err"); \
			_err_error_exists = false;                                                                           \
			return m_err;                                                                                        \
		}                                                                                                        \
	} while (0)

// Element readers of the typed arrays: each takes its words from p and
// moves p past them.
static inline void _get_elem(const uint8_t *&p, int &r_v) {
	// The cast to a signed 32-bit number restores negative values: the word 0xFFFFFFFF becomes -1.
	r_v = (int32_t)decode_uint32(p);
	p += 4;
}

// A real takes four bytes in the encoded form whatever the width of real_t, which is why the step
// is a fixed 4 and not sizeof(real_t). This overload and the int one must stand before _get_array:
// for built-in types a template finds just the overloads declared above it.
static inline void _get_elem(const uint8_t *&p, real_t &r_v) {
	r_v = decode_float(p);
	p += 4;
}

static inline void _get_elem(const uint8_t *&p, Vector2 &r_v) {
	_get_elem(p, r_v.x);
	_get_elem(p, r_v.y);
}

static inline void _get_elem(const uint8_t *&p, Vector3 &r_v) {
	_get_elem(p, r_v.x);
	_get_elem(p, r_v.y);
	_get_elem(p, r_v.z);
}

static inline void _get_elem(const uint8_t *&p, Color &r_v) {
	_get_elem(p, r_v.r);
	_get_elem(p, r_v.g);
	_get_elem(p, r_v.b);
	_get_elem(p, r_v.a);
}

// p_count elements from p_buf into a new array under one write lock; the
// caller has checked that they are all there. The count comes from the input,
// so the allocation may fail: that is an error, never a write through a null
// block.
template <class T>
static Error _get_array(const uint8_t *p_buf, uint32_t p_count, Variant &r_value) {
	DVector<T> data;
	// An empty array skips both the allocation and the lock, and r_value still receives an empty
	// array of the right type, not Nil.
	if (p_count) {
		const Error err = data.resize(p_count);
		DECODE_FAIL_V(err != OK, "data.resize(count) != OK", ERR_OUT_OF_MEMORY);
		// The write access ends with this block, so it is released before data is handed to
		// r_value below.
		typename DVector<T>::Write w = data.write();
		DECODE_FAIL_V(!w.ptr(), "!w.ptr()", ERR_OUT_OF_MEMORY);
		for (uint32_t i = 0; i < p_count; i++) {
			_get_elem(p_buf, w[i]);
		}
	}
	r_value = data;
	return OK;
}

// Reads a length word and that many bytes of UTF-8, then moves the caller's buf and len past them.
// The cursor may already have moved when a check fails, so a caller has to give up on an error and
// not retry from buf. r_string is set only on success.
static Error _decode_string(const uint8_t *&buf, int &len, int &r_used, String &r_string, bool p_pad_required) {
	DECODE_FAIL_IF(len < 4, "(int)len<4");
	const uint32_t strlen = decode_uint32(buf);
	buf += 4;
	len -= 4;
	const int pad = _pad4(strlen);
	if (p_pad_required) {
		// The sum is made in 64 bits because the length comes from the input: 0xFFFFFFFF taken as
		// an int would be -1 and pass the comparison. With 5 bytes of text and 5 left, this branch
		// refuses the string (5 + 3 > 5), while the other one accepts it.
		DECODE_FAIL_IF((int64_t)strlen + pad > (int64_t)len, "(int)strlen+pad>len");
	} else {
		DECODE_FAIL_IF((int64_t)strlen > (int64_t)len, "(int)strlen>len");
	}
	String str;
	str.parse_utf8((const char *)buf, (int)strlen);
	r_string = str;
	// The step is limited to what is left, so that buf stays inside the input when the final
	// padding is absent: 5 bytes of text with 5 left move it by 5, not 8.
	const int adv = MIN((int64_t)strlen + pad, (int64_t)len);
	buf += adv;
	len -= adv;
	r_used = 4 + (int)strlen + pad;
	return OK;
}

// Declared ahead because _decode and _decode_container call each other.
static Error _decode(Variant &r_variant, const uint8_t *p_buffer, int p_len, int *r_len, int p_depth);

// Every kind but the containers, after the type word. Its frame is large
// (sanitized builds keep a slot per local of every case), so it is kept out
// of the recursion: nesting costs a level of _decode and _decode_container
// only.
static __attribute__((noinline)) Error _decode_plain(uint32_t type, const uint8_t *buf, int len, int &used, Variant &value) {
	// buf and len already lie past the type word, and used arrives as 4 for that word. Each case
	// checks the length before it reads and adds the bytes of its own body to used, which the
	// container above relies on to find the next element. The layouts mirror the cases of
	// _encode_plain, so the two must change together.
	switch (type) {
		case Variant::NIL:
			break;
		case Variant::BOOL:
			DECODE_FAIL_IF(len < 4, "len<4");
			// Any nonzero word counts as true, though the encoder writes just 0 or 1.
			value = decode_uint32(buf) != 0;
			used += 4;
			break;
		case Variant::INT:
			DECODE_FAIL_IF(len < 4, "len<4");
			value = (int32_t)decode_uint32(buf);
			used += 4;
			break;
		case Variant::REAL:
			DECODE_FAIL_IF(len < 4, "len<(int)4");
			value = decode_float(buf);
			used += 4;
			break;
		case Variant::STRING: {
			String str;
			int su = 0;
			// Padding is not demanded here, so a string that ends the input without its filler
			// bytes still decodes.
			Error err = _decode_string(buf, len, su, str, false);
			if (err) {
				// The helper has already printed its report, so the error goes up without a second
				// one.
				return err;
			}
			value = str;
			used += su;
		} break;
		case Variant::VECTOR2:
			DECODE_FAIL_IF(len < 4 * 2, "len<(int)4*2");
			// The offsets are fixed instead of moving a cursor inside the call: C++ does not
			// define the order in which constructor arguments are evaluated, so a moving cursor
			// could swap the components.
			value = Vector2(decode_float(buf), decode_float(buf + 4));
			used += 8;
			break;
		case Variant::RECT2:
			DECODE_FAIL_IF(len < 4 * 4, "len<(int)4*4");
			value = Rect2(decode_float(buf), decode_float(buf + 4), decode_float(buf + 8), decode_float(buf + 12));
			used += 16;
			break;
		case Variant::VECTOR3:
			DECODE_FAIL_IF(len < 4 * 3, "len<(int)4*3");
			value = Vector3(decode_float(buf), decode_float(buf + 4), decode_float(buf + 8));
			used += 12;
			break;
		case Variant::MATRIX32: {
			DECODE_FAIL_IF(len < 4 * 6, "len<(int)4*6");
			Matrix32 m;
			for (int i = 0; i < 3; i++) {
				// Each column takes 8 bytes, x before y: column 2 is read from offsets 16 and 20.
				m.cols[i] = Vector2(decode_float(buf + i * 8), decode_float(buf + i * 8 + 4));
			}
			value = m;
			used += 24;
		} break;
		case Variant::PLANE:
			DECODE_FAIL_IF(len < 4 * 4, "len<(int)4*4");
			value = Plane(Vector3(decode_float(buf), decode_float(buf + 4), decode_float(buf + 8)), decode_float(buf + 12));
			used += 16;
			break;
		case Variant::QUAT:
			DECODE_FAIL_IF(len < 4 * 4, "len<(int)4*4");
			value = Quat(decode_float(buf), decode_float(buf + 4), decode_float(buf + 8), decode_float(buf + 12));
			used += 16;
			break;
		case Variant::_AABB:
			DECODE_FAIL_IF(len < 4 * 6, "len<(int)4*6");
			value = AABB(Vector3(decode_float(buf), decode_float(buf + 4), decode_float(buf + 8)), Vector3(decode_float(buf + 12), decode_float(buf + 16), decode_float(buf + 20)));
			used += 24;
			break;
		case Variant::MATRIX3: {
			DECODE_FAIL_IF(len < 4 * 9, "len<(int)4*9");
			Matrix3 m;
			for (int i = 0; i < 3; i++) {
				for (int j = 0; j < 3; j++) {
					// Stored row by row: rows[1][2] lies at (1 * 3 + 2) * 4 = 20.
					m.rows[i][j] = decode_float(buf + (i * 3 + j) * 4);
				}
			}
			value = m;
			used += 36;
		} break;
		case Variant::TRANSFORM: {
			DECODE_FAIL_IF(len < 4 * 12, "len<(int)4*12");
			Transform t;
			for (int i = 0; i < 3; i++) {
				for (int j = 0; j < 3; j++) {
					t.basis.rows[i][j] = decode_float(buf + (i * 3 + j) * 4);
				}
			}
			// The basis takes nine floats, 9 * 4 = 36 bytes, so the origin starts at offset 36 and
			// the whole body is 48 bytes.
			t.origin = Vector3(decode_float(buf + 36), decode_float(buf + 40), decode_float(buf + 44));
			value = t;
			used += 48;
		} break;
		case Variant::COLOR:
			DECODE_FAIL_IF(len < 4 * 4, "len<(int)4*4");
			value = Color(decode_float(buf), decode_float(buf + 4), decode_float(buf + 8), decode_float(buf + 12));
			used += 16;
			break;
		case Variant::IMAGE: {
			DECODE_FAIL_IF(len < 5 * 4, "len<(int)5*4");
			// Five header words in the order format, mipmaps, width, height, data length; the
			// encoder writes them in this same order.
			const uint32_t fmt = decode_uint32(buf);
			// Tested while still unsigned, before the cast to Image::Format below, so that one
			// comparison covers values that would be negative as an int.
			if (fmt >= Image::FORMAT_MAX) {
				_err_print_error("decode_variant", __FILE__, __LINE__, "Index fmt out of size (Image::FORMAT_MAX).");
				_err_error_exists = false;
				return ERR_INVALID_DATA;
			}
			const uint32_t mipmaps = decode_uint32(buf + 4);
			const uint32_t w = decode_uint32(buf + 8);
			const uint32_t h = decode_uint32(buf + 12);
			const uint32_t datalen = decode_uint32(buf + 16);
			buf += 20;
			len -= 20;
			Image img;
			// Without data the image stays as default constructed and the size and mipmap words
			// are ignored.
			if (datalen > 0) {
				DECODE_FAIL_IF((int64_t)len < (int64_t)datalen, "len < datalen");
				DVector<uint8_t> data;
				const Error err = data.resize(datalen);
				DECODE_FAIL_V(err != OK, "data.resize(datalen) != OK", ERR_OUT_OF_MEMORY);
				{
					// The inner block ends the write access before data is passed to the image.
					DVector<uint8_t>::Write wr = data.write();
					DECODE_FAIL_V(!wr.ptr(), "!wr.ptr()", ERR_OUT_OF_MEMORY);
					memcpy(wr.ptr(), buf, datalen);
				}
				// Out-of-range sizes and mismatched data are refused by the
				// image itself, which then stays empty.
				// Clamping keeps the words in int range; a clamped value is
				// still out of range for the image, so it refuses it.
				img = Image((int)MIN(w, 16385u), (int)MIN(h, 16385u), (int)MIN(mipmaps, 64u), (Image::Format)fmt, data);
			}
			value = img;
			used += 20 + (int)datalen + _pad4(datalen);
		} break;
		case Variant::NODE_PATH: {
			DECODE_FAIL_IF(len < 4, "len<4");
			const uint32_t strlen = decode_uint32(buf);
			// The top bit tells two forms apart. When set, the low 31 bits count the names and two
			// more words follow; when clear, the word is the byte length of a path written as
			// plain text. _encode_plain writes the first form only.
			if (strlen & 0x80000000) {
				DECODE_FAIL_IF(len < 12, "len<12");
				const uint32_t namecount = strlen & 0x7FFFFFFF;
				const uint32_t subnamecount = decode_uint32(buf + 4);
				const uint32_t flags = decode_uint32(buf + 8);
				buf += 12;
				len -= 12;
				used += 12;
				// Flag value 2 announces a property string after the names and subnames. With 2
				// names, 1 subname and a property the total is 4: strings 0 and 1 are names, 2 is
				// the subname and 3 the property.
				int64_t total = (int64_t)namecount + subnamecount + ((flags & 2) ? 1 : 0);
				// The count is summed as a signed 32-bit number.
				total = (int32_t)(uint32_t)total;
				Vector<StringName> names;
				Vector<StringName> subnames;
				// Without flag bit 1 the property is the empty name, not one
				// interned from the empty text: the path then compares equal
				// to the one encoded and encodes to the same bytes again.
				StringName prop;
				for (int64_t i = 0; i < total; i++) {
					String str;
					int su = 0;
					// Each string needs at least its length word, so large counts cannot keep the
					// loop running past the end of the input.
					DECODE_FAIL_IF(len < 4, "(int)len<4");
					Error err = _decode_string(buf, len, su, str, true);
					if (err) {
						return err;
					}
					used += su;
					if (i < namecount) {
						names.push_back(str);
					} else if (i < (int64_t)namecount + subnamecount) {
						subnames.push_back(str);
					} else {
						prop = StringName(str);
					}
				}
				// Flag value 1 marks an absolute path; the encoder sets it from is_absolute().
				value = NodePath::from_parts(names, subnames, flags & 1, prop);
			} else {
				buf += 4;
				len -= 4;
				DECODE_FAIL_IF((int64_t)strlen > (int64_t)len, "(int)strlen>len");
				String str;
				str.parse_utf8((const char *)buf, (int)strlen);
				value = NodePath(str);
				used += 4 + (int)strlen;
			}
		} break;
		case Variant::_RID:
			// An RID or an object has no body in the encoded form. Both come back empty, whatever
			// the sender held.
			value = RID();
			break;
		case Variant::OBJECT:
			// The cast makes this an object value holding null, and not some other conversion from
			// a null pointer.
			value = (Object *)nullptr;
			break;
		case Variant::INPUT_EVENT: {
			DECODE_FAIL_IF(len < 12, "len<12");
			InputEvent ie;
			ie.type = (int)decode_uint32(buf);
			ie.device = (int)decode_uint32(buf + 4);
			// Three words are skipped but two are read: the third is the size written by the
			// encoder. The layout of what follows is chosen by the event type alone.
			buf += 12;
			len -= 12;
			used += 12;
			switch (ie.type) {
				case InputEvent::KEY: {
					DECODE_FAIL_IF(len < 8, "len<8");
					// One word carries the four modifiers as separate bits, and the next one the
					// scancode.
					const uint32_t mods = decode_uint32(buf);
					ie.key.mod.shift = mods & _KEY_MASK_SHIFT;
					ie.key.mod.alt = mods & _KEY_MASK_ALT;
					ie.key.mod.control = mods & _KEY_MASK_CTRL;
					ie.key.mod.meta = mods & _KEY_MASK_META;
					ie.key.scancode = decode_uint32(buf + 4);
					used += 8;
				} break;
				case InputEvent::MOUSE_BUTTON:
					DECODE_FAIL_IF(len < 4, "len<4");
					ie.mouse_button.button_index = (int)decode_uint32(buf);
					used += 4;
					break;
				case InputEvent::JOYSTICK_BUTTON:
					DECODE_FAIL_IF(len < 4, "len<4");
					ie.joy_button.button_index = (int)decode_uint32(buf);
					used += 4;
					break;
				case InputEvent::SCREEN_TOUCH:
					DECODE_FAIL_IF(len < 4, "len<4");
					ie.screen_touch.index = (int)decode_uint32(buf);
					used += 4;
					break;
				case InputEvent::JOYSTICK_MOTION:
					DECODE_FAIL_IF(len < 4, "len<4");
					ie.joy_motion.axis = (int)decode_uint32(buf);
					used += 4;
					break;
				// Other event types carry nothing beyond the three header words, so just their
				// type and device survive the trip.
				default:
					break;
			}
			value = ie;
		} break;
		case Variant::RAW_ARRAY: {
			DECODE_FAIL_IF(len < 4, "len<4");
			const uint32_t count = decode_uint32(buf);
			buf += 4;
			len -= 4;
			// Compared in 64 bits so that a count above the int range is refused instead of
			// turning negative. Once it passes, count is at most len and the casts to int below
			// keep its value.
			DECODE_FAIL_IF((int64_t)count > (int64_t)len, "(int)count>len");
			DVector<uint8_t> data;
			if (count) {
				const Error err = data.resize(count);
				DECODE_FAIL_V(err != OK, "data.resize(count) != OK", ERR_OUT_OF_MEMORY);
				DVector<uint8_t>::Write w = data.write();
				DECODE_FAIL_V(!w.ptr(), "!w.ptr()", ERR_OUT_OF_MEMORY);
				memcpy(w.ptr(), buf, count);
			}
			value = data;
			// The padding is counted as well, since the encoder fills the bytes up to a multiple
			// of four: 6 bytes of data give 4 + 6 + 2 = 12.
			used += 4 + (int)count + _pad4(count);
		} break;
		case Variant::INT_ARRAY:
		case Variant::REAL_ARRAY: {
			DECODE_FAIL_IF(len < 4, "len<4");
			const uint32_t count = decode_uint32(buf);
			buf += 4;
			len -= 4;
			// The product needs 64 bits: a count of 0x40000000 times 4 is 2^32, which would wrap
			// to 0 in 32 bits and pass. Elements are whole words here, so no padding follows them.
			DECODE_FAIL_IF((int64_t)count * 4 > (int64_t)len, "(int)count*4>len");
			const Error err = type == Variant::INT_ARRAY ? _get_array<int>(buf, count, value) : _get_array<real_t>(buf, count, value);
			if (err != OK) {
				return err;
			}
			used += 4 + (int)count * 4;
		} break;
		case Variant::STRING_ARRAY: {
			DECODE_FAIL_IF(len < 4, "len<4");
			const uint32_t count = decode_uint32(buf);
			buf += 4;
			len -= 4;
			used += 4;
			DVector<String> strings;
			// A count of zero, or one with the top bit set, yields an empty array and reads no
			// strings.
			if (count != 0 && !(count & 0x80000000)) {
				// The strings are gathered in a growing list first and the final array is sized
				// from what was really read. A huge count in a short input therefore fails at a
				// length check below and does not cause a huge allocation up front.
				Vector<String> items;
				for (uint32_t i = 0; i < count; i++) {
					DECODE_FAIL_IF(len < 4, "len<4");
					const uint32_t strlen = decode_uint32(buf);
					buf += 4;
					len -= 4;
					DECODE_FAIL_IF((int64_t)strlen > (int64_t)len, "(int)strlen>len");
					String str;
					str.parse_utf8((const char *)buf, (int)strlen);
					DECODE_FAIL_V(items.push_back(str), "items.push_back(str)", ERR_OUT_OF_MEMORY);
					const int pad = _pad4(strlen);
					// As in _decode_string, the step stops at the end of the input when the last
					// string has no padding.
					const int adv = (int)MIN((int64_t)strlen + pad, (int64_t)len);
					buf += adv;
					len -= adv;
					used += 4 + (int)strlen + pad;
				}
				const Error err = strings.resize(items.size());
				DECODE_FAIL_V(err != OK, "strings.resize(items.size()) != OK", ERR_OUT_OF_MEMORY);
				DVector<String>::Write w = strings.write();
				DECODE_FAIL_V(!w.ptr(), "!w.ptr()", ERR_OUT_OF_MEMORY);
				for (int i = 0; i < items.size(); i++) {
					w[i] = items[i];
				}
			}
			value = strings;
		} break;
		case Variant::VECTOR2_ARRAY: {
			DECODE_FAIL_IF(len < 4, "len<4");
			const uint32_t count = decode_uint32(buf);
			buf += 4;
			len -= 4;
			// Two floats per element, 8 bytes; the vector and color cases differ from the int and
			// real ones just in this factor.
			DECODE_FAIL_IF((int64_t)count * 8 > (int64_t)len, "(int)count*4*2>len");
			const Error err = _get_array<Vector2>(buf, count, value);
			if (err != OK) {
				return err;
			}
			used += 4 + (int)count * 8;
		} break;
		case Variant::VECTOR3_ARRAY: {
			DECODE_FAIL_IF(len < 4, "len<4");
			const uint32_t count = decode_uint32(buf);
			buf += 4;
			len -= 4;
			DECODE_FAIL_IF((int64_t)count * 12 > (int64_t)len, "(int)count*4*3>len");
			const Error err = _get_array<Vector3>(buf, count, value);
			if (err != OK) {
				return err;
			}
			used += 4 + (int)count * 12;
		} break;
		case Variant::COLOR_ARRAY: {
			DECODE_FAIL_IF(len < 4, "len<4");
			const uint32_t count = decode_uint32(buf);
			buf += 4;
			len -= 4;
			DECODE_FAIL_IF((int64_t)count * 16 > (int64_t)len, "(int)count*4*4>len");
			const Error err = _get_array<Color>(buf, count, value);
			if (err != OK) {
				return err;
			}
			used += 4 + (int)count * 16;
		} break;
		// Containers are sent elsewhere by _decode and the type range is checked there, so this
		// catches a kind in range that has no case here.
		default:
			return ERR_INVALID_DATA;
	}
	return OK;
}

// Reads the body of an array or a dictionary: one word with the count, then the elements, or key
// and value in turn for a dictionary. Every element is decoded by _decode with its own type word,
// so kinds may be mixed and nested.
static __attribute__((noinline)) Error _decode_container(uint32_t type, const uint8_t *buf, int len, int &used, Variant &value, int p_depth) {
	DECODE_FAIL_IF(len < 4, "len<4");
	const uint32_t word = decode_uint32(buf);
	// The top bit carries the shared state of the container and the low 31 bits the count:
	// 0x80000003 is a shared container of 3.
	const bool shared = word & 0x80000000;
	const uint32_t count = word & 0x7FFFFFFF;
	buf += 4;
	len -= 4;
	used += 4;
	Array arr(shared);
	Dictionary d(shared);
	// Every element takes at least 4 bytes, so the loop ends with the
	// input whatever the count says.
	for (uint32_t i = 0; i < count; i++) {
		Variant key;
		int klen = 0;
		if (type == Variant::DICTIONARY) {
			// The depth grows by one per container, for keys as well as values, because a key can
			// itself be a container.
			Error err = _decode(key, buf, len, &klen, p_depth + 1);
			// Each level prints its own report on the way up, so a failure inside two nested
			// containers shows as several reports for one call.
			DECODE_FAIL_NESTED(err);
			// klen covers the type word, the body and its padding, so buf now stands on the type
			// word of the value.
			buf += klen;
			len -= klen;
			used += klen;
		}
		Variant v;
		int vlen = 0;
		Error err = _decode(v, buf, len, &vlen, p_depth + 1);
		DECODE_FAIL_NESTED(err);
		buf += vlen;
		len -= vlen;
		used += vlen;
		// Both containers drop an element they cannot allocate room
		// for; a decoded value that silently lost elements would be
		// taken for the one sent.
		if (type == Variant::DICTIONARY) {
			// The size alone cannot reveal a failed insert: a repeated key replaces its value and
			// leaves the size as it was. Only an unchanged size together with a missing key means
			// the entry was dropped. A key holding NaN is not found by lookup, but it does raise
			// the size and so passes.
			const int before = d.size();
			d[key] = v;
			DECODE_FAIL_V(d.size() == before && !d.has(key), "d.size() == before && !d.has(key)", ERR_OUT_OF_MEMORY);
		} else {
			arr.push_back(v);
			DECODE_FAIL_V(arr.size() != (int)i + 1, "arr.size() != (int)i + 1", ERR_OUT_OF_MEMORY);
		}
	}
	if (type == Variant::DICTIONARY) {
		value = d;
	} else {
		value = arr;
	}
	return OK;
}

// One level of decoding: checks the depth and the type word, hands the body to the plain or the
// container helper, and publishes the result. r_variant and r_len are written only after success,
// so an error leaves both as they were.
static Error _decode(Variant &r_variant, const uint8_t *p_buffer, int p_len, int *r_len, int p_depth) {
	const uint8_t *buf = p_buffer;
	int len = p_len;

	DECODE_FAIL_IF(len < 4, "len<4");
	// The top value has depth 0 and the limit itself is still allowed. The encoder makes the same
	// comparison, so nesting it accepts is not refused here.
	DECODE_FAIL_IF(p_depth > MARSHALLS_MAX_DEPTH, "depth>MARSHALLS_MAX_DEPTH");

	const uint32_t type = decode_uint32(buf);
	DECODE_FAIL_IF(type >= Variant::VARIANT_MAX, "type>=Variant::VARIANT_MAX");

	// Starts at 4 for the type word; the helpers add to it and do not set it.
	int used = 4;
	Variant value;
	const bool container = type == Variant::DICTIONARY || type == Variant::ARRAY;
	const Error err = container ? _decode_container(type, buf + 4, len - 4, used, value, p_depth) : _decode_plain(type, buf + 4, len - 4, used, value);
	if (err != OK) {
		return err;
	}
	if (r_len) {
		*r_len = used;
	}
	r_variant = value;
	return OK;
}

// The size is cleared first, so a caller that adds it to its position does not advance after a
// failure. r_len may be null when the size is not wanted.
Error decode_variant(Variant &r_variant, const uint8_t *p_buffer, int p_len, int *r_len) {
	if (r_len) {
		*r_len = 0;
	}
	// A null buffer with a positive length is a wrong call. With a length of zero it goes on and
	// fails as ERR_INVALID_DATA, just like an input too short for a type word.
	CHECK_COND_V(!p_buffer && p_len > 0, ERR_INVALID_PARAMETER);
	return _decode(r_variant, p_buffer, p_len, r_len, 0);
}

// Writes p_len bytes (or only counts them without a buffer).
static inline void _put_bytes(uint8_t *&buf, int &r_len, const uint8_t *p_bytes, int p_len) {
	if (buf) {
		memcpy(buf, p_bytes, p_len);
		buf += p_len;
	}
	r_len += p_len;
}

// The length grows whether or not there is a buffer. That is what lets a first call with a null
// buffer measure the size and a second one fill it: both run through the same code.
static inline void _put_u32(uint8_t *&buf, int &r_len, uint32_t p_v) {
	if (buf) {
		encode_uint32(p_v, buf);
		buf += 4;
	}
	r_len += 4;
}

// The parameter is a float, so a double passed in is narrowed here. A REAL such as 0.1 comes back
// as the nearest 32-bit float, not as the same double.
static inline void _put_f(uint8_t *&buf, int &r_len, float p_v) {
	if (buf) {
		encode_float(p_v, buf);
		buf += 4;
	}
	r_len += 4;
}

// Element writers of the typed arrays and the single math values.
static inline void _put_elem(uint8_t *&buf, int &r_len, int p_v) {
	_put_u32(buf, r_len, (uint32_t)p_v);
}

static inline void _put_elem(uint8_t *&buf, int &r_len, real_t p_v) {
	_put_f(buf, r_len, p_v);
}

static inline void _put_elem(uint8_t *&buf, int &r_len, const Vector2 &p_v) {
	_put_f(buf, r_len, p_v.x);
	_put_f(buf, r_len, p_v.y);
}

static inline void _put_elem(uint8_t *&buf, int &r_len, const Vector3 &p_v) {
	_put_f(buf, r_len, p_v.x);
	_put_f(buf, r_len, p_v.y);
	_put_f(buf, r_len, p_v.z);
}

static inline void _put_elem(uint8_t *&buf, int &r_len, const Color &p_v) {
	_put_f(buf, r_len, p_v.r);
	_put_f(buf, r_len, p_v.g);
	_put_f(buf, r_len, p_v.b);
	_put_f(buf, r_len, p_v.a);
}

// The count word, then every element.
template <class T>
static void _put_array(uint8_t *&buf, int &r_len, const DVector<T> &p_data) {
	// The element type picks the _put_elem overload. Those for int and real_t have to be declared
	// above this template, since built-in types are not looked up again where it is instantiated.
	const int n = p_data.size();
	_put_u32(buf, r_len, n);
	if (n) {
		typename DVector<T>::Read rd = p_data.read();
		for (int i = 0; i < n; i++) {
			_put_elem(buf, r_len, rd[i]);
		}
	}
}

// Padding bytes are zeroed so that encodings are reproducible.
static inline void _put_pad(uint8_t *&buf, int &r_len, int p_n) {
	const int pad = _pad4(p_n);
	if (buf) {
		memset(buf, 0, pad);
		buf += pad;
	}
	r_len += pad;
}

// Length word, UTF-8 bytes, padding. The length counts bytes and not characters, and leaves out
// the padding: "hello" writes 5, then 5 bytes and 3 zeros, 12 in all.
static void _put_string(uint8_t *&buf, int &r_len, const String &p_str) {
	CharString utf8 = p_str.utf8();
	const int n = utf8.length();
	_put_u32(buf, r_len, n);
	_put_bytes(buf, r_len, (const uint8_t *)utf8.get_data(), n);
	_put_pad(buf, r_len, n);
}

// Every kind but the containers, after the type word. Its frame is large
// (sanitized builds keep a slot per local of every case), so it is kept out
// of the recursion, as on the decoding side: nesting costs a level of
// _encode only.
static __attribute__((noinline)) void _encode_plain(const Variant &p_variant, Variant::Type type, uint8_t *&buf, int &r_len) {
	// The counterpart of _decode_plain: each case writes its words in the order read there. buf
	// and r_len are references, so they move on together for the caller, and each body ends on a
	// multiple of four bytes.
	switch (type) {
		case Variant::NIL:
		case Variant::_RID:
		case Variant::OBJECT:
			// Nothing follows the type word for these three; the identity of an object or RID is
			// not sent.
			break;
		case Variant::BOOL:
			_put_u32(buf, r_len, p_variant.operator bool() ? 1 : 0);
			break;
		case Variant::INT:
			_put_u32(buf, r_len, (uint32_t)p_variant.operator int());
			break;
		case Variant::REAL:
			_put_f(buf, r_len, p_variant.operator double());
			break;
		case Variant::STRING:
			_put_string(buf, r_len, p_variant.operator String());
			break;
		case Variant::VECTOR2:
			_put_elem(buf, r_len, p_variant.operator Vector2());
			break;
		case Variant::RECT2: {
			const Rect2 r = p_variant;
			_put_f(buf, r_len, r.pos.x);
			_put_f(buf, r_len, r.pos.y);
			_put_f(buf, r_len, r.size.x);
			_put_f(buf, r_len, r.size.y);
		} break;
		case Variant::VECTOR3:
			_put_elem(buf, r_len, p_variant.operator Vector3());
			break;
		case Variant::MATRIX32: {
			const Matrix32 m = p_variant;
			for (int i = 0; i < 3; i++) {
				_put_f(buf, r_len, m.cols[i].x);
				_put_f(buf, r_len, m.cols[i].y);
			}
		} break;
		case Variant::PLANE: {
			const Plane p = p_variant;
			_put_f(buf, r_len, p.normal.x);
			_put_f(buf, r_len, p.normal.y);
			_put_f(buf, r_len, p.normal.z);
			_put_f(buf, r_len, p.d);
		} break;
		case Variant::QUAT: {
			const Quat q = p_variant;
			_put_f(buf, r_len, q.x);
			_put_f(buf, r_len, q.y);
			_put_f(buf, r_len, q.z);
			_put_f(buf, r_len, q.w);
		} break;
		case Variant::_AABB: {
			const AABB b = p_variant;
			_put_f(buf, r_len, b.pos.x);
			_put_f(buf, r_len, b.pos.y);
			_put_f(buf, r_len, b.pos.z);
			_put_f(buf, r_len, b.size.x);
			_put_f(buf, r_len, b.size.y);
			_put_f(buf, r_len, b.size.z);
		} break;
		case Variant::MATRIX3: {
			const Matrix3 m = p_variant;
			for (int i = 0; i < 3; i++) {
				for (int j = 0; j < 3; j++) {
					_put_f(buf, r_len, m.rows[i][j]);
				}
			}
		} break;
		case Variant::TRANSFORM: {
			const Transform t = p_variant;
			for (int i = 0; i < 3; i++) {
				for (int j = 0; j < 3; j++) {
					_put_f(buf, r_len, t.basis.rows[i][j]);
				}
			}
			_put_f(buf, r_len, t.origin.x);
			_put_f(buf, r_len, t.origin.y);
			_put_f(buf, r_len, t.origin.z);
		} break;
		case Variant::COLOR:
			_put_elem(buf, r_len, p_variant.operator Color());
			break;
		case Variant::IMAGE: {
			const Image image = p_variant;
			DVector<uint8_t> data = image.get_data();
			_put_u32(buf, r_len, image.get_format());
			_put_u32(buf, r_len, image.get_mipmaps());
			_put_u32(buf, r_len, image.get_width());
			_put_u32(buf, r_len, image.get_height());
			const int n = data.size();
			_put_u32(buf, r_len, n);
			if (n) {
				DVector<uint8_t>::Read rd = data.read();
				_put_bytes(buf, r_len, rd.ptr(), n);
			}
			_put_pad(buf, r_len, n);
		} break;
		case Variant::NODE_PATH: {
			const NodePath np = p_variant;
			const int names = np.get_name_count();
			const int subnames = np.get_subname_count();
			// The property is written just when it is set, and the same test decides both the flag
			// and the string at the end. The two must agree, or the decoder would expect one
			// string too many or too few.
			const bool has_prop = np.get_property() != StringName();
			// The top bit marks the form that lists names separately, as opposed to a plain text
			// length.
			_put_u32(buf, r_len, (uint32_t)names | 0x80000000);
			_put_u32(buf, r_len, subnames);
			_put_u32(buf, r_len, (np.is_absolute() ? 1 : 0) | (has_prop ? 2 : 0));
			for (int i = 0; i < names; i++) {
				_put_string(buf, r_len, np.get_name(i));
			}
			for (int i = 0; i < subnames; i++) {
				_put_string(buf, r_len, np.get_subname(i));
			}
			if (has_prop) {
				_put_string(buf, r_len, np.get_property());
			}
		} break;
		case Variant::INPUT_EVENT: {
			const InputEvent ie = p_variant;
			_put_u32(buf, r_len, ie.type);
			_put_u32(buf, r_len, ie.device);
			switch (ie.type) {
				case InputEvent::KEY: {
					// The size word covers the event's own header and body: three words plus
					// modifiers and scancode, 12 + 8 = 20. The types with one extra word write 16,
					// the others 12.
					_put_u32(buf, r_len, 20);
					uint32_t mods = 0;
					mods |= ie.key.mod.shift ? _KEY_MASK_SHIFT : 0;
					mods |= ie.key.mod.alt ? _KEY_MASK_ALT : 0;
					mods |= ie.key.mod.meta ? _KEY_MASK_META : 0;
					mods |= ie.key.mod.control ? _KEY_MASK_CTRL : 0;
					_put_u32(buf, r_len, mods);
					_put_u32(buf, r_len, ie.key.scancode);
				} break;
				case InputEvent::MOUSE_BUTTON:
					_put_u32(buf, r_len, 16);
					_put_u32(buf, r_len, ie.mouse_button.button_index);
					break;
				case InputEvent::JOYSTICK_BUTTON:
					_put_u32(buf, r_len, 16);
					_put_u32(buf, r_len, ie.joy_button.button_index);
					break;
				case InputEvent::SCREEN_TOUCH:
					_put_u32(buf, r_len, 16);
					_put_u32(buf, r_len, ie.screen_touch.index);
					break;
				case InputEvent::JOYSTICK_MOTION:
					_put_u32(buf, r_len, 16);
					_put_u32(buf, r_len, ie.joy_motion.axis);
					break;
				default:
					_put_u32(buf, r_len, 12);
					break;
			}
		} break;
		case Variant::RAW_ARRAY: {
			DVector<uint8_t> data = p_variant;
			const int n = data.size();
			_put_u32(buf, r_len, n);
			if (n) {
				DVector<uint8_t>::Read rd = data.read();
				_put_bytes(buf, r_len, rd.ptr(), n);
			}
			_put_pad(buf, r_len, n);
		} break;
		case Variant::INT_ARRAY:
			_put_array(buf, r_len, p_variant.operator DVector<int>());
			break;
		case Variant::REAL_ARRAY:
			_put_array(buf, r_len, p_variant.operator DVector<real_t>());
			break;
		case Variant::STRING_ARRAY: {
			DVector<String> data = p_variant;
			const int n = data.size();
			_put_u32(buf, r_len, n);
			for (int i = 0; i < n; i++) {
				CharString utf8 = data[i].utf8();
				// Unlike _put_string, strings in an array include a closing zero byte in their
				// length. "abc" writes length 4 and needs no padding; "abcd" writes 5 and gets 3
				// bytes of it.
				const int sl = utf8.length() + 1;
				_put_u32(buf, r_len, sl);
				_put_bytes(buf, r_len, (const uint8_t *)utf8.get_data(), sl - 1);
				const uint8_t zero = 0;
				_put_bytes(buf, r_len, &zero, 1);
				// Padded from sl, with the closing zero included, to match the length the decoder
				// reads.
				_put_pad(buf, r_len, sl);
			}
		} break;
		case Variant::VECTOR2_ARRAY:
			_put_array(buf, r_len, p_variant.operator DVector<Vector2>());
			break;
		case Variant::VECTOR3_ARRAY:
			_put_array(buf, r_len, p_variant.operator DVector<Vector3>());
			break;
		case Variant::COLOR_ARRAY:
			_put_array(buf, r_len, p_variant.operator DVector<Color>());
			break;
		default:
			break;
	}
}

// Writes one value with everything nested in it and sets r_len to its size. The buffer pointer
// comes by value, so a nested call moves its own copy and the caller has to step past the written
// bytes itself.
static Error _encode(const Variant &p_variant, uint8_t *r_buffer, int &r_len, int p_depth) {
	uint8_t *buf = r_buffer;
	// Reset for this value alone; the level above adds it to its own total.
	r_len = 0;
	const Variant::Type type = p_variant.get_type();

	if ((int)type < 0 || type >= Variant::VARIANT_MAX) {
		_put_u32(buf, r_len, type);
		FAIL_NOW_V(ERR_BUG);
	}
	// Tested before the type word is written. It also ends the recursion for a container that
	// holds itself.
	CHECK_COND_V(p_depth > MARSHALLS_MAX_DEPTH, ERR_INVALID_DATA);

	_put_u32(buf, r_len, type);

	if (type != Variant::DICTIONARY && type != Variant::ARRAY) {
		_encode_plain(p_variant, type, buf, r_len);
		return OK;
	}

	const bool is_dict = type == Variant::DICTIONARY;
	Dictionary d;
	Array arr;
	List<Variant> keys;
	int count;
	if (is_dict) {
		d = p_variant;
		d.get_key_list(&keys);
		count = d.size();
		// The count shares its word with the shared flag in the top bit, as _decode_container
		// expects.
		_put_u32(buf, r_len, (uint32_t)count | (d.is_shared() ? 0x80000000 : 0));
	} else {
		arr = p_variant;
		count = arr.size();
		_put_u32(buf, r_len, (uint32_t)count | (arr.is_shared() ? 0x80000000 : 0));
	}
	const List<Variant>::Element *E = keys.front();
	// A key that never equals itself (a real or vector holding NaN)
	// is in the key list but no lookup finds its value: it gets Nil,
	// so that every key the count announces is followed by a value.
	const Variant nil;
	for (int i = 0; i < count; i++) {
		// Slot 0 is the key and slot 1 the value, so the key is written first. For an array slot 0
		// stays null and is skipped below.
		const Variant *items[2] = { nullptr, nullptr };
		if (is_dict) {
			if (!E) {
				break;
			}
			items[0] = &E->get();
			items[1] = d.getptr(E->get());
			if (!items[1]) {
				items[1] = &nil;
			}
			E = E->next();
		} else {
			items[1] = &arr.get(i);
		}
		for (int k = 0; k < 2; k++) {
			if (!items[k]) {
				continue;
			}
			int len = 0;
			Error err = _encode(*items[k], buf, len, p_depth + 1);
			// Nesting that is too deep anywhere below makes the whole encoding fail, since this
			// error is passed up through every level.
			if (err == ERR_INVALID_DATA) {
				return err;
			}
			// clang-format off
			CHECK_COND_V(len%4, ERR_BUG);
			// clang-format on
			if (buf) {
				// Skipped while counting: buf has to stay null, because a null pointer moved by
				// len would look like a real buffer to the next element.
				buf += len;
			}
			r_len += len;
		}
	}
	return OK;
}

// Call it with a null r_buffer to learn the size, then again with a buffer of at least r_len
// bytes. No capacity is passed in, so the value must not change between the two calls.
Error encode_variant(const Variant &p_variant, uint8_t *r_buffer, int &r_len) {
	return _encode(p_variant, r_buffer, r_len, 0);
}
