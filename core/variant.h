#ifndef VARIANT_H
#define VARIANT_H

// Variant: the engine's single dynamic value, one of 29 kinds.
//
// Layout (24 bytes on this 64-bit platform):
//   type   4 bytes   the kind, a Variant::Type
//   (pad)  4 bytes
//   _data 16 bytes   the value area, 8-byte aligned
//
// The value area is large enough for four 32-bit floats (the largest kind
// held in place) and for the object record {Object *obj; RefPtr ref;}, and
// it also holds a double. What each kind keeps there:
//   in place, copied bit for bit: bool, int (32-bit), real (64-bit double),
//     Vector2, Rect2, Vector3, Plane, Quat, Color, RID;
//   a pointer to a private heap copy, reallocated on every copy:
//     Matrix32, AABB, Matrix3, Transform, Image, InputEvent
//     (an Image's pixel array is itself shared by the pool's counting);
//   in place and shared by reference count: String, NodePath and the seven
//     typed arrays (DVector);
//   containers with their own sharing rule: Dictionary, Array;
//   the object record: a raw Object* plus a RefPtr that is set only when
//     the value was made from a counted reference.
// Every payload is position-independent (no pointer back into the value
// area), so two Variants may be exchanged byte for byte (see swap()).

#include "core/array.h"
#include "core/color.h"
#include "core/dictionary.h"
#include "core/dvector.h"
#include "core/io/ip_address.h"
#include "core/list.h"
#include "core/math/aabb.h"
#include "core/math/face3.h"
#include "core/math/math_2d.h"
#include "core/math/matrix3.h"
#include "core/math/plane.h"
#include "core/math/quat.h"
#include "core/math/transform.h"
#include "core/math/vector3.h"
#include "core/node_path.h"
#include "core/ref_ptr.h"
#include "core/rid.h"
#include "core/string_db.h"
#include "core/ustring.h"
#include "core/vector.h"

#include <cstring>

class Object;
class Image;
struct InputEvent;
struct PropertyInfo;
struct MethodInfo;

typedef DVector<uint8_t> ByteArray;
typedef DVector<int> IntArray;
typedef DVector<real_t> RealArray;
typedef DVector<String> StringArray;
typedef DVector<Vector2> Vector2Array;
typedef DVector<Vector3> Vector3Array;
typedef DVector<Color> ColorArray;

class Variant {
public:
	// Both enumerations have a fixed 32-bit underlying type, so any number
	// read from outside (a file, a script) is a valid value to test.
	enum Type : int32_t {
		NIL,
		BOOL,
		INT,
		REAL,
		STRING,
		VECTOR2, // 5
		RECT2,
		VECTOR3,
		MATRIX32,
		PLANE,
		QUAT, // 10
		_AABB,
		MATRIX3,
		TRANSFORM,
		COLOR,
		IMAGE, // 15
		NODE_PATH,
		_RID,
		OBJECT,
		INPUT_EVENT,
		DICTIONARY, // 20
		ARRAY,
		RAW_ARRAY,
		INT_ARRAY,
		REAL_ARRAY,
		STRING_ARRAY, // 25
		VECTOR2_ARRAY,
		VECTOR3_ARRAY,
		COLOR_ARRAY,
		VARIANT_MAX
	};

	enum Operator : int32_t {
		OP_EQUAL,
		OP_NOT_EQUAL,
		OP_LESS,
		OP_LESS_EQUAL,
		OP_GREATER,
		OP_GREATER_EQUAL,
		OP_ADD,
		OP_SUBTRACT,
		OP_MULTIPLY,
		OP_DIVIDE,
		OP_NEGATE,
		OP_MODULO,
		OP_STRING_CONCAT,
		OP_SHIFT_LEFT,
		OP_SHIFT_RIGHT,
		OP_BIT_AND,
		OP_BIT_OR,
		OP_BIT_XOR,
		OP_BIT_NEGATE,
		OP_AND,
		OP_OR,
		OP_XOR,
		OP_NOT,
		OP_IN,
		OP_MAX
	};

	// The result record of every dynamic call in the engine.
	struct CallError {
		enum Error {
			CALL_OK,
			CALL_INVALID_METHOD,
			CALL_INVALID_ARGUMENT, // argument: index of the first bad one; expected: its kind
			CALL_TOO_MANY_ARGUMENTS, // argument: the largest accepted count
			CALL_TOO_FEW_ARGUMENTS, // argument: the smallest accepted count
			CALL_INSTANCE_IS_NULL,
		};
		Error error = CALL_OK;
		int argument = 0;
		Type expected = NIL;
	};

	// Nesting limit of the recursive walks over containers (text forms,
	// hash, construct string, marshalling, JSON): a container that holds
	// itself, or one nested deeper than this, is cut off instead of
	// recursing without end.
	enum {
		MAX_RECURSION_DEPTH = 256
	};

	// Builds an object from its construct-string text; see
	// construct_from_string.
	typedef void (*ObjectConstruct)(const String &p_text, void *p_ud, Variant &r_value);
	typedef String (*ObjectDeConstruct)(const Variant &p_object, void *p_ud);

private:
	friend struct _VariantCall;
	friend class _VariantOp;

	struct ObjData {
		Object *obj;
		RefPtr ref;
	};

	Type type;

	union {
		bool _bool;
		int32_t _int;
		double _real;
		Matrix32 *_matrix32;
		AABB *_aabb;
		Matrix3 *_matrix3;
		Transform *_transform;
		Image *_image;
		InputEvent *_input_event;
		void *_ptr;
		alignas(8) uint8_t _mem[sizeof(ObjData) > sizeof(real_t) * 4 ? sizeof(ObjData) : sizeof(real_t) * 4];
	} _data;

	template <class T>
	T *_as() { return reinterpret_cast<T *>(_data._mem); }
	template <class T>
	const T *_as() const { return reinterpret_cast<const T *>(_data._mem); }

	ObjData &_get_obj() { return *_as<ObjData>(); }
	const ObjData &_get_obj() const { return *_as<ObjData>(); }

	// The object behind an OBJECT value, checked: null when obj is null, or
	// when the value holds no counted reference and the instance is no
	// longer registered (a stray pointer). r_stray tells the two apart.
	Object *_get_object_checked(bool *r_stray = nullptr) const;
	bool _is_stray_object() const;

	void reference(const Variant &p_variant);
	void clear_internal();

	String _stringify(int p_depth) const;
	// hash() and operator== of every kind the inline forms leave out.
	uint32_t _hash_other() const;
	bool _equal_same_kind(const Variant &p_variant) const;
	String _construct_string(ObjectDeConstruct p_obj_deconstruct, void *p_deconstruct_ud, int p_depth) const;

public:
	Type get_type() const { return type; }
	static String get_type_name(Variant::Type p_type);
	static bool can_convert(Type p_from, Type p_to);
	static bool can_convert_strict(Type p_from, Type p_to);

	// Inline: the script interpreter asks both of every object operand.
	bool is_ref() const { return type == OBJECT && !_get_obj().ref.is_null(); }
	bool is_zero() const;
	bool is_one() const;
	bool is_shared() const;

	operator bool() const;
	operator signed int() const;
	operator unsigned int() const;
	operator signed short() const;
	operator unsigned short() const;
	operator signed char() const;
	operator unsigned char() const;
	operator long() const;
	operator unsigned long() const;
	operator long long() const;
	operator unsigned long long() const;
	operator wchar_t() const;
	operator float() const;
	operator double() const;
	operator String() const;
	operator StringName() const;
	operator Vector2() const;
	operator Rect2() const;
	operator Vector3() const;
	operator Plane() const;
	operator AABB() const;
	operator Quat() const;
	operator Matrix3() const;
	operator Matrix32() const;
	operator Transform() const;
	operator Color() const;
	operator Image() const;
	operator NodePath() const;
	operator RefPtr() const;
	operator RID() const;
	operator InputEvent() const;
	// The raw pointer, unchecked (null for any other kind).
	operator Object *() const { return type == OBJECT ? _get_obj().obj : nullptr; }
	// An object value made from a raw pointer whose object has been freed
	// since (a script that kept a node it freed). Such a value must never
	// reach native code as a pointer.
	bool is_stray_object() const { return type == OBJECT && _is_stray_object(); }
	operator Dictionary() const;
	operator Array() const;

	operator DVector<uint8_t>() const;
	operator DVector<int>() const;
	operator DVector<real_t>() const;
	operator DVector<String>() const;
	operator DVector<Vector3>() const;
	operator DVector<Color>() const;
	operator DVector<Plane>() const;
	operator DVector<Vector2>() const;
	// Three consecutive vectors of operator DVector<Vector3>() per face; one
	// or two vectors past the last whole face are left out.
	operator DVector<Face3>() const;

	operator Vector<Variant>() const;
	operator Vector<uint8_t>() const;
	operator Vector<int>() const;
	operator Vector<real_t>() const;
	operator Vector<String>() const;
	operator Vector<Vector3>() const;
	operator Vector<Color>() const;
	operator Vector<RID>() const;
	operator Vector<Vector2>() const;
	operator Vector<Plane>() const;

	operator IP_Address() const;

	Variant(bool p_bool);
	Variant(signed int p_int);
	Variant(unsigned int p_int);
	Variant(long p_int);
	Variant(unsigned long p_int);
	Variant(long long p_int);
	Variant(unsigned long long p_int);
	Variant(signed short p_short);
	Variant(unsigned short p_short);
	Variant(signed char p_char);
	Variant(unsigned char p_char);
	Variant(float p_float);
	Variant(double p_double);
	Variant(const String &p_string);
	// Takes the text over without touching its share count.
	Variant(String &&p_string);
	Variant(const StringName &p_string);
	Variant(const char *const p_cstring);
	Variant(const wchar_t *p_wstring);
	Variant(const Vector2 &p_vector2);
	Variant(const Rect2 &p_rect2);
	Variant(const Vector3 &p_vector3);
	Variant(const Plane &p_plane);
	Variant(const AABB &p_aabb);
	Variant(const Quat &p_quat);
	Variant(const Matrix3 &p_matrix);
	Variant(const Matrix32 &p_matrix);
	Variant(const Transform &p_transform);
	Variant(const Color &p_color);
	Variant(const Image &p_image);
	Variant(const NodePath &p_path);
	Variant(const RefPtr &p_resource);
	Variant(RefPtr &&p_resource); // takes the holder's count over
	Variant(const RID &p_rid);
	Variant(const Object *p_object);
	Variant(const InputEvent &p_input_event);
	Variant(const Dictionary &p_dictionary);
	Variant(const Array &p_array);

	Variant(const DVector<Plane> &p_array);
	Variant(const DVector<uint8_t> &p_raw_array);
	Variant(const DVector<int> &p_int_array);
	Variant(const DVector<real_t> &p_real_array);
	Variant(const DVector<String> &p_string_array);
	Variant(const DVector<Vector3> &p_vector3_array);
	Variant(const DVector<Color> &p_color_array);
	Variant(const DVector<Vector2> &p_vector2_array);
	// A Vector3Array of the vertices, face by face, in vertex order.
	Variant(const DVector<Face3> &p_face_array);

	Variant(const Vector<Variant> &p_array);
	Variant(const Vector<uint8_t> &p_raw_array);
	Variant(const Vector<int> &p_int_array);
	Variant(const Vector<real_t> &p_real_array);
	Variant(const Vector<String> &p_string_array);
	Variant(Vector<String> &&p_string_array);
	Variant(const Vector<Vector3> &p_vector3_array);
	Variant(const Vector<Color> &p_color_array);
	Variant(const Vector<Plane> &p_array);
	Variant(const Vector<RID> &p_array);
	Variant(const Vector<Vector2> &p_array);

	Variant(const IP_Address &p_address);

	static String get_operator_name(Operator p_op);
	static void evaluate(const Operator &p_op, const Variant &p_a, const Variant &p_b, Variant &r_ret, bool &r_valid);
	static inline Variant evaluate(const Operator &p_op, const Variant &p_a, const Variant &p_b) {
		bool valid = true;
		Variant res;
		evaluate(p_op, p_a, p_b, res, valid);
		return res;
	}

	// Calls the built-in method of this value's kind by name (an OBJECT
	// forwards to its object). Until the built-in method table is
	// registered, every kind but OBJECT answers CALL_INVALID_METHOD.
	Variant call(const StringName &p_method, const Variant **p_args, int p_argcount, CallError &r_error);
	Variant call(const StringName &p_method, const Variant &p_arg1 = Variant(), const Variant &p_arg2 = Variant(), const Variant &p_arg3 = Variant(), const Variant &p_arg4 = Variant(), const Variant &p_arg5 = Variant());
	bool has_method(const StringName &p_method) const;
	// One description per built-in method of this value's kind, in the
	// table's order (by name handle, not alphabetical); none for OBJECT.
	void get_method_list(List<MethodInfo> *p_list) const;

	// Builds a value of kind p_type: no arguments give its default value,
	// one a copy or conversion, more the registered constructor taking that
	// many. Any refusal answers Nil with r_error set.
	static Variant construct(const Variant::Type p_type, const Variant **p_args, int p_argcount, CallError &r_error);
	static void get_constructor_list(Variant::Type p_type, List<MethodInfo> *p_list);

	// The named integer constants of a kind (Vector3.AXIS_Y, Image.FORMAT_RGB).
	static void get_numeric_constants_for_type(Variant::Type p_type, List<StringName> *p_constants);
	static bool has_numeric_constant(Variant::Type p_type, const StringName &p_value);
	static int get_numeric_constant_value(Variant::Type p_type, const StringName &p_value);

	// The hook where the built-in method table of the value types plugs in:
	// it answers true when it handled the call (result and error filled in),
	// false when it has no method of that name for the kind.
	typedef bool (*BuiltinCallFunc)(Variant &p_self, const StringName &p_method, const Variant **p_args, int p_argcount, Variant &r_ret, CallError &r_error);
	static void set_builtin_call_func(BuiltinCallFunc p_func);

	// A built-in method of a kind found by name once, for a caller that
	// keeps it: 0 when the kind has none of that name (or the tables are not
	// registered), else a handle whose low byte is the kind. A handle names
	// the same method of the same kind across registrations, since the
	// tables are filled in one fixed order.
	static uint64_t find_builtin_method(Type p_type, const StringName &p_method);
	static Type get_builtin_method_type(uint64_t p_handle) { return Type(p_handle & 0xff); }
	// What call() does with the method p_handle names, for a receiver of
	// the handle's kind: the same checks, result (into r_ret, passed Nil)
	// and errors. False, with nothing done, when the tables hold no such
	// method now (the caller then calls by name). An error is only ever set
	// before the method runs, so a caller may report it by calling again by
	// name.
	bool call_builtin_method(uint64_t p_handle, const Variant **p_args, int p_argcount, Variant &r_ret, CallError &r_error);
	// One of the vectors' common methods of p_self, a Vector2 or a Vector3,
	// by p_which: length (0), length_squared (1), normalized (2), a
	// Vector2's floor or a Vector3's cross (3), distance_to (4),
	// distance_squared_to (5) and dot (6), the argument p_arg (of p_self's
	// kind, for the methods that take one) read where it lies. The result
	// as the method's row makes it (a real the float's value), put over
	// r_ret, which holds a value with nothing to release.
	static void _vector_method_over_plain(int p_which, const Variant &p_self, const Variant &p_arg, Variant &r_ret);

	void set_named(const StringName &p_index, const Variant &p_value, bool *r_valid = nullptr);
	Variant get_named(const StringName &p_index, bool *r_valid = nullptr) const;
	// The number of the member p_name of values of kind p_type (a vector's
	// x, a colour's r, a rectangle's end), -1 when the kind has none of
	// that name; the same for every value of the kind, so a caller may
	// keep it. _member_at(m) is get_named of that member.
	static int _member_index(Type p_type, const StringName &p_name);
	Variant _member_at(int p_member) const;

	void set(const Variant &p_index, const Variant &p_value, bool *r_valid = nullptr);
	Variant get(const Variant &p_index, bool *r_valid = nullptr) const;
	bool in(const Variant &p_index, bool *r_valid = nullptr) const;

	bool iter_init(Variant &r_iter, bool &r_valid) const;
	bool iter_next(Variant &r_iter, bool &r_valid) const;
	Variant iter_get(const Variant &r_iter, bool &r_valid) const;

	void get_property_list(List<PropertyInfo> *p_list) const;

	// Ints, the commonest dictionary key, are decided without a call.
	bool operator==(const Variant &p_variant) const {
		if (type != p_variant.type) {
			return false;
		}
		if (type == INT) {
			return _data._int == p_variant._data._int;
		}
		return _equal_same_kind(p_variant);
	}
	bool operator!=(const Variant &p_variant) const { return !(*this == p_variant); }
	bool operator<(const Variant &p_variant) const;
	// Values equal under operator== hash alike (the rule dictionary keys
	// rely on): a float component that is -0.0 hashes as 0.0. Every NaN
	// component hashes as one fixed NaN; a NaN equals nothing, so a key
	// holding one is never found again whatever its hash. An int hashes as
	// its own 32 bits.
	uint32_t hash() const { return type == INT ? (uint32_t)_data._int : _hash_other(); }

	bool booleanize(bool &valid) const;

	void static_assign(const Variant &p_variant);
	static void interpolate(const Variant &a, const Variant &b, float c, Variant &r_dst);

	String get_construct_string(ObjectDeConstruct p_obj_deconstruct = nullptr, void *p_deconstruct_ud = nullptr) const;
	// Reading the construct-string form back. Objects are made only through
	// p_obj_construct; without one an object text gives Nil. Text that does
	// not parse gives Nil.
	static void construct_from_string(const String &p_string, Variant &r_value, ObjectConstruct p_obj_construct = nullptr, void *p_construct_ud = nullptr);

	// The kinds held in place without a payload of their own (numbers, the
	// small math kinds, Color, RID) are copied and dropped without a call.
	// Unchecked reads and in-place writes of the number kinds, for the script
	// interpreter's int/real paths: the caller tested get_type() first. A
	// write releases a payload the value held before.
	int32_t _int_unchecked() const { return _data._int; }
	double _real_unchecked() const { return _data._real; }
	bool _bool_unchecked() const { return _data._bool; }
	// The same for the interpreter's index paths on a DICTIONARY or ARRAY
	// value.
	String &_string_unchecked() { return *_as<String>(); }
	const String &_string_unchecked() const { return *_as<String>(); }
	// The value of a kind kept in the value area as a T (not one held behind
	// a pointer), for a caller that tested get_type() first.
	template <class T>
	const T &_held_unchecked() const { return *_as<T>(); }
	Dictionary &_dictionary_unchecked() { return *_as<Dictionary>(); }
	const Dictionary &_dictionary_unchecked() const { return *_as<Dictionary>(); }
	Array &_array_unchecked() { return *_as<Array>(); }
	const Array &_array_unchecked() const { return *_as<Array>(); }
	// The same on an INT_ARRAY or REAL_ARRAY value.
	DVector<int> &_int_array_unchecked() { return *_as<DVector<int>>(); }
	const DVector<int> &_int_array_unchecked() const { return *_as<DVector<int>>(); }
	DVector<real_t> &_real_array_unchecked() { return *_as<DVector<real_t>>(); }
	const DVector<real_t> &_real_array_unchecked() const { return *_as<DVector<real_t>>(); }
	// The same on a STRING_ARRAY value.
	DVector<String> &_string_array_unchecked() { return *_as<DVector<String>>(); }
	// The counted reference an OBJECT value holds (null for a raw pointer).
	Reference *_reference_unchecked() const { return _get_obj().ref.get_reference(); }
	// Makes the raw value *p_at (constructed as nothing, or holding nothing
	// to release) an OBJECT value that keeps the one count of p_ref the
	// caller took for it, without a call: no count moves. p_obj is p_ref as
	// an Object (this header knows Reference only by name). With both null
	// it is the value a RefPtr left empty makes: an OBJECT holding nothing.
	static inline void _new_counted_unchecked(Variant *p_at, Object *p_obj, Reference *p_ref) {
		p_at->type = OBJECT;
		new (p_at->_data._mem) ObjData{ p_obj, RefPtr::_take_made_held(p_ref) };
	}
	inline void _set_int(int32_t p_int) {
		if (!_is_pod()) {
			clear();
		}
		type = INT;
		_data._int = p_int;
	}
	inline void _set_real(double p_real) {
		if (!_is_pod()) {
			clear();
		}
		type = REAL;
		_data._real = p_real;
	}
	inline void _set_bool(bool p_bool) {
		if (!_is_pod()) {
			clear();
		}
		type = BOOL;
		_data._bool = p_bool;
	}

	static constexpr uint32_t _POD_KINDS = (1u << NIL) | (1u << BOOL) | (1u << INT) | (1u << REAL) | (1u << VECTOR2) | (1u << RECT2) | (1u << VECTOR3) | (1u << PLANE) | (1u << QUAT) | (1u << COLOR) | (1u << _RID);
	// One bit test: the shift count is taken mod 32 (the kinds fit in 32, and
	// the bits past VARIANT_MAX are clear), so no range test is needed.
	static_assert(VARIANT_MAX <= 32, "every kind has a bit of _POD_KINDS");
	inline bool _is_pod() const { return (_POD_KINDS >> ((uint32_t)type & 31u)) & 1u; }

	// The bytes a kind does not use are unspecified, so copying all 16 of
	// them is intended: GCC's flow analysis would see reads of bytes a
	// constructor left unset.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
	inline void operator=(const Variant &p_variant) {
		if (_is_pod() && p_variant._is_pod()) {
			type = p_variant.type;
			memcpy((void *)&_data, (const void *)&p_variant._data, sizeof(_data));
		} else {
			reference(p_variant);
		}
	}
	inline Variant(const Variant &p_variant) {
		if (p_variant._is_pod()) {
			type = p_variant.type;
			memcpy((void *)&_data, (const void *)&p_variant._data, sizeof(_data));
		} else {
			type = NIL;
			reference(p_variant);
		}
	}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
	inline Variant() { type = NIL; }
	inline ~Variant() {
		if (!_is_pod()) {
			clear();
		}
	}

	void clear();

	// Exchanges two values without touching their payloads' counts.
	friend inline void swap(Variant &p_a, Variant &p_b) {
		alignas(Variant) unsigned char tmp[sizeof(Variant)];
		memcpy(tmp, (void *)&p_a, sizeof(Variant));
		memcpy((void *)&p_a, (void *)&p_b, sizeof(Variant));
		memcpy((void *)&p_b, tmp, sizeof(Variant));
	}
};

static_assert(sizeof(double) <= 16 && sizeof(real_t) * 4 <= 16, "the value area holds a double and four floats");
static_assert(sizeof(Variant) == 24, "Variant is a 4-byte kind word and a 16-byte value area, 8-byte aligned");

// The extra arguments bound to signal connections and the defaults of
// built-in methods.
Vector<Variant> varray();
Vector<Variant> varray(const Variant &p_arg1);
Vector<Variant> varray(const Variant &p_arg1, const Variant &p_arg2);
Vector<Variant> varray(const Variant &p_arg1, const Variant &p_arg2, const Variant &p_arg3);
Vector<Variant> varray(const Variant &p_arg1, const Variant &p_arg2, const Variant &p_arg3, const Variant &p_arg4);
Vector<Variant> varray(const Variant &p_arg1, const Variant &p_arg2, const Variant &p_arg3, const Variant &p_arg4, const Variant &p_arg5);

// Fill and free the built-in method, constructor and constant tables; core
// type registration calls them once each, around everything that may call.
void register_variant_methods();
void unregister_variant_methods();

struct VariantHasher {
	static inline uint32_t hash(const Variant &p_variant) { return p_variant.hash(); }
};

#endif // VARIANT_H
